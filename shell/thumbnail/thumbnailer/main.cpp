// pardeel-thumbnailer SIZE INPUT OUTPUT: the first page of a PDF as a PNG picture for file
// managers, drawn by the program's engine, fitted within SIZE x SIZE.
//
// It runs on whatever the user downloaded, so it limits itself before it reads a byte: CPU
// time, address space and wall-clock time are bounded, no core file is written, the picture's
// size is bounded before the bitmap is made, nothing of the document runs (no form
// environment, no scripts) and a document that needs a password gives no thumbnail. On any
// failure it exits non-zero and leaves no output file, so the file manager records a failed
// thumbnail instead of showing a broken one. The output is written to a private temporary file
// beside it and renamed into place only when complete.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QUrl>

#include "engine/page/cpdf_contentfeed.h"
#include "engine/render/cpdf_renderoptions.h"
#include "shell/thumbnail/draw/thumbnaildraw.h"
#include "shell/thumbnail/thumbnailer/pngwriter.h"

namespace {

// Exit codes.
constexpr int kExitUsage = 2;
constexpr int kExitNoThumbnail = 1;
constexpr int kExitLimit = 3;

// Bounds. File managers ask for 128 to 1024 pixels; anything far beyond is no thumbnail.
constexpr long kMaxSize = 4096;
constexpr off_t kMaxFileBytes = off_t(1) << 30;
constexpr rlim_t kCpuSeconds = 8;
constexpr unsigned kWallSeconds = 9;
constexpr rlim_t kAddressSpace = rlim_t(3) << 30;
constexpr size_t kMaxContentBytes = size_t(8) << 20;

// The temporary output file, removed by the limit handlers (async-signal-safe: a fixed buffer
// and unlink).
char g_tempPath[PATH_MAX] = {0};
// Set once the thumbnail is in place: a limit that fires after that (in teardown) ends the run as
// the success it was.
volatile sig_atomic_t g_written = 0;

void RemoveTemp() {
    if (g_tempPath[0])
        unlink(g_tempPath);
}

// Says which bound stopped the run (write(2) of fixed text: safe in a signal handler).
void SayLimit(int signal) {
    const char* why = "pardeel-thumbnailer: stopped: ";
    const char* what = signal == SIGALRM  ? "drawing the first page took longer than the time allowed\n"
                       : signal == SIGXCPU ? "drawing the first page needed more processor time than allowed\n"
                       : signal == SIGXFSZ ? "the thumbnail grew larger than a file may\n"
                                           : "the thumbnailer was asked to stop\n";
    for (const char* text : {why, what}) {
        const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
        (void)ignored;
    }
}

extern "C" void OnLimit(int signal) {
    if (g_written)
        _exit(0);
    RemoveTemp();
    SayLimit(signal);
    _exit(kExitLimit);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void LimitSelf() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnLimit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigaction(SIGXCPU, &action, nullptr);
    sigaction(SIGXFSZ, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    rlimit current;
    if (getrlimit(RLIMIT_CPU, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < cpu.rlim_max)
        cpu = {current.rlim_max > 1 ? current.rlim_max - 1 : current.rlim_max, current.rlim_max};
    setrlimit(RLIMIT_CPU, &cpu);
    // The sanitizers reserve terabytes of address space for their shadow memory.
    if (!kSanitized) {
        rlimit space{kAddressSpace, kAddressSpace};
        if (getrlimit(RLIMIT_AS, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < kAddressSpace)
            space = {current.rlim_max, current.rlim_max};
        setrlimit(RLIMIT_AS, &space);
    }
    alarm(kWallSeconds);
}

// INPUT is a path or, from file managers that pass %u, a file URI.
std::string InputPath(const char* argument) {
    const QByteArray text(argument);
    if (text.startsWith("file://")) {
        const QUrl url = QUrl::fromEncoded(text);
        if (!url.isValid() || !url.isLocalFile())
            return std::string();
        return QFile::encodeName(url.toLocalFile()).toStdString();
    }
    return text.toStdString();
}

struct FileReader {
    int fd;
};

int ReadFileBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    const int fd = static_cast<FileReader*>(param)->fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, buffer + done, size - done, off_t(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        done += size_t(n);
    }
    return 1;
}

bool WritePng(const QImage& image, const std::string& output) {
    const std::string pattern = output + ".XXXXXX";
    if (pattern.size() >= sizeof(g_tempPath))
        return false;
    char name[PATH_MAX];
    std::memcpy(name, pattern.c_str(), pattern.size() + 1);
    // The limit handlers may remove the file from here on.
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        return false;
    std::memcpy(g_tempPath, name, pattern.size() + 1);
    bool ok = WriteRgbPng(fd, image);
    // No limit may fire between the rename and the flag: it would report a complete thumbnail as
    // a failure. The alarm stays armed, so teardown is still bounded.
    sigset_t limits, before;
    sigemptyset(&limits);
    for (int signal : {SIGALRM, SIGXCPU, SIGXFSZ, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&limits, signal);
    sigprocmask(SIG_BLOCK, &limits, &before);
    if (ok)
        ok = rename(name, output.c_str()) == 0;
    if (!ok)
        unlink(name);
    g_tempPath[0] = 0;
    g_written = ok ? 1 : 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

int Usage() {
    std::fputs("usage: pardeel-thumbnailer SIZE INPUT OUTPUT\n", stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    LimitSelf();
    if (argc != 4)
        return Usage();
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(argv[1], &end, 10);
    if (errno || !end || *end || size < 1 || size > kMaxSize)
        return Usage();
    const std::string input = InputPath(argv[2]);
    const std::string output = argv[3];
    if (input.empty() || output.empty())
        return Usage();

    // Not blocking: a named pipe or a device in the input's place is refused, not waited on.
    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "pardeel-thumbnailer: cannot read %s\n", input.c_str());
        return kExitNoThumbnail;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        std::fprintf(stderr, "pardeel-thumbnailer: not a readable file of a usable size: %s\n", input.c_str());
        close(fd);
        return kExitNoThumbnail;
    }

    // A thumbnail needs far less of a page's content than a viewer: content past this bound
    // is left out of it (one log line says so), so an inflating content stream costs about a
    // second instead of running into the time limit. Images keep the usual limit.
    CPDF_SetContentSizeLimit(kMaxContentBytes);
    InitThumbnailEngine(nullptr);
    FileReader reader{fd};
    FPDF_FILEACCESS access;
    access.m_FileLen = static_cast<unsigned long>(st.st_size);
    access.m_GetBlock = &ReadFileBlock;
    access.m_Param = &reader;
    int loadCode = 0;
    std::unique_ptr<ThumbnailDocument> document = ThumbnailDocument::Load(&access, &loadCode);
    close(fd);
    if (!document) {
        std::fprintf(stderr, "pardeel-thumbnailer: %s: %s\n", input.c_str(),
                     loadCode == FPDF_ERR_PASSWORD ? "the document needs a password"
                                                   : "the document cannot be read");
        return kExitNoThumbnail;
    }
    const ThumbnailSize fitted = FittedThumbnailSize(ThumbnailPoints(document->PageWidth()),
                                                     ThumbnailPoints(document->PageHeight()), unsigned(size));
    if (fitted.width <= 0 || fitted.height <= 0) {
        std::fprintf(stderr, "pardeel-thumbnailer: %s: the first page has no size\n", input.c_str());
        return kExitNoThumbnail;
    }
    // Drawn straight at the size asked, smoothly, with the annotations that are shown on
    // screen (a page may be nothing else).
    const QImage image = document->Render(fitted.width, fitted.height, FPDF_ANNOT, false);
    document.reset();
    if (image.isNull() || !WritePng(image, output)) {
        std::fprintf(stderr, "pardeel-thumbnailer: cannot write %s\n", output.c_str());
        return kExitNoThumbnail;
    }
    return 0;
}
