/*
 * Emulates a small set of Win32 and COM calls on Linux, so that code written for a Windows shell
 * host can run and leave results that a test can read back. Menus and drop lists keep their state
 * in the object behind the handle; the bitmap count, window moves, focus, launcher and
 * notification count sit in file-level variables behind atomics or mutexes. A drop goes from
 * WinDropDataObject::GetData through GlobalLock and DragQueryFileW to ReleaseStgMedium, which must
 * come last because it frees the list. Module lookup and process control use the dynamic loader,
 * /proc and signals.
 */
#include "platform/win/winshell.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>

// ---- Bounded strings ----

size_t WideLength(LPCWSTR text) {
    size_t n = 0;
    // Null counts as empty text and gives 0.
    if (text)
        while (text[n])
            ++n;
    return n;
}

namespace {
// Copies text into buffer (size > 0), cut to fit and terminated.
HRESULT PutBounded(WCHAR* buffer, size_t size, const std::u16string& text) {
    if (!buffer || size == 0)
        return E_INVALIDARG;
    // One place is kept for the terminator, so a text fits only when it is shorter than size. With
    // size 4, "abc" is copied whole, while "abcd" gives n = 3 and leaves "abc" with the
    // insufficient-buffer code.
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return n == text.size() ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}
}  // namespace

HRESULT StringCchCopyW(WCHAR* buffer, size_t size, LPCWSTR source) {
    // A null source leaves just the terminator. The temporary string also lets source and buffer
    // overlap.
    return PutBounded(buffer, size, std::u16string(source ? source : u""));
}

// The whole text is built first and cut only at the end by PutBounded. With the argument "a.pdf",
// the pattern "Open %s 100%%" becomes "Open a.pdf 100%".
HRESULT StringCchPrintfW(WCHAR* buffer, size_t size, LPCWSTR pattern, const std::vector<std::u16string>& args) {
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; pattern && pattern[i]; ++i) {
        // Looking one place ahead stays in bounds because the terminator follows the last
        // character; a lone % at the end is copied as it is.
        if (pattern[i] == u'%' && pattern[i + 1] == u's') {
            // A %s with no argument left adds nothing but is still consumed, and surplus arguments
            // are ignored.
            if (next < args.size())
                out += args[next++];
            ++i;
        } else if (pattern[i] == u'%' && pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return PutBounded(buffer, size, out);
}

// ---- Menus ----

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    // Only insertion by position is supported. A call refused here is not counted, so it does not
    // shift which insertion failAtInsertion hits.
    if (!menu || !info || !byPosition) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Insertions that are made to fail count too: with failAtInsertion at 1, the first call works,
    // the second fails and the third works again.
    const int attempt = menu->insertions++;
    if (attempt == menu->failAtInsertion) {
        SetLastError(menu->failError);
        return FALSE;
    }
    WinMenu::Item entry;
    entry.mask = info->fMask;
    entry.type = info->fType;
    entry.state = info->fState;
    entry.id = info->wID;
    // dwTypeData is read as text only when the mask announces it and the item is no separator. The
    // text is copied, so the caller may free its buffer afterwards.
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && !(info->fType & MFT_SEPARATOR))
        entry.text = std::u16string(info->dwTypeData);
    entry.bitmap = info->hbmpItem;
    // A position past the end appends: in a menu of 3 items, position 10 becomes 3.
    const size_t at = item < menu->items.size() ? item : menu->items.size();
    menu->items.insert(menu->items.begin() + long(at), entry);
    return TRUE;
}

// ---- Bitmaps ----

namespace {
std::atomic<int> g_liveBitmaps{0};
}

// Copies the rows into tightly packed storage; the caller owns the result and ends it with
// DeleteObject. stride is in bytes and may include padding: for width 3 and stride 16, each row
// copies 12 bytes and skips 4.
HBITMAP WinCreateBitmap(int width, int height, const uint32_t* pixels, int stride) {
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* bitmap = new WinBitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(&bitmap->pixels[size_t(y) * size_t(width)],
                    reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(stride), size_t(width) * 4);
    ++g_liveBitmaps;
    return bitmap;
}

BOOL DeleteObject(HBITMAP bitmap) {
    if (!bitmap)
        return FALSE;
    // The handle must come from WinCreateBitmap and be deleted once, or the live count no longer
    // matches the bitmaps that exist.
    delete bitmap;
    --g_liveBitmaps;
    return TRUE;
}

int WinLiveBitmapCount() {
    return g_liveBitmaps.load();
}

HBITMAP WinLoadBitmapResource(const QString& resourcePath) {
    // Conversion guarantees 4 bytes per pixel whatever the image's own format. A null image stays
    // null through it, so one check covers a failed load as well.
    const QImage image = QImage(resourcePath).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return nullptr;
    return WinCreateBitmap(image.width(), image.height(), reinterpret_cast<const uint32_t*>(image.constBits()),
                           image.bytesPerLine());
}

// ---- Drop lists ----

void* GlobalLock(HGLOBAL memory) {
    auto* drop = static_cast<WinDropFiles*>(memory);
    // A failed lock leaves the count alone, so it needs no matching unlock.
    if (!drop || drop->failLock) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++drop->locks;
    return drop;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    auto* drop = static_cast<WinDropFiles*>(memory);
    // The count cannot go below zero. After two locks the first unlock returns TRUE and the second
    // FALSE; an unlock with nothing locked also returns FALSE.
    if (!drop || drop->locks == 0)
        return FALSE;
    --drop->locks;
    return drop->locks > 0;
}

UINT DragQueryFileW(HGLOBAL memory, UINT index, WCHAR* buffer, UINT size) {
    auto* drop = static_cast<WinDropFiles*>(memory);
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return UINT(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const std::u16string& path = drop->paths[index];
    // The length excludes the terminator, so a caller sizing a buffer from it must add one.
    if (!buffer || size == 0)
        return UINT(path.size());
    const size_t n = path.size() < size ? path.size() : size - 1;
    std::memcpy(buffer, path.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    // This is the number of characters copied, not the full length: a path of 10 characters in a
    // buffer of 8 gives 7.
    return UINT(n);
}

// Frees the list whatever its lock count, so pointers from GlobalLock end here. Both fields are
// nulled, which makes a second call on the same medium do nothing.
void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    delete static_cast<WinDropFiles*>(medium->hGlobal);
    medium->hGlobal = nullptr;
    if (medium->pUnkForRelease) {
        // Counted before Release, which may drop the last reference and delete the object. The
        // cast relies on pUnkForRelease having been set by WinDropDataObject::GetData.
        if (auto* source = static_cast<WinDropDataObject*>(medium->pUnkForRelease))
            ++source->m_released;
        medium->pUnkForRelease->Release();
        medium->pUnkForRelease = nullptr;
    }
}

HRESULT WinDropDataObject::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IDataObject, static_cast<IDataObject*>(this)}};
    return QISearch(table, riid, object);
}

ULONG WinDropDataObject::AddRef() {
    return ++m_refs;
}

ULONG WinDropDataObject::Release() {
    // The new count is kept in a local because m_refs no longer exists after the delete.
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT WinDropDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium)
        return E_INVALIDARG;
    // tymed is a bit mask, so a caller may name other media too as long as global memory is among
    // them.
    if (failGetData || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
        return PARDEEL_HR(0x80040064u);  // DV_E_FORMATETC
    // Each medium gets its own list and its own failLock value, so changing the flag later affects
    // only media handed out after that.
    auto* drop = new WinDropFiles;
    drop->paths = m_paths;
    drop->failLock = failLock;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = drop;
    // The medium holds a reference, which keeps this object alive until ReleaseStgMedium gives it
    // back, even if the creator lets go first.
    AddRef();
    medium->pUnkForRelease = this;
    return S_OK;
}

// ---- Streams ----

WinTestStream* WinTestStream::FromBytes(std::string bytes) {
    // The stream starts with one reference, which belongs to the caller.
    return new WinTestStream(std::move(bytes));
}

WinTestStream* WinTestStream::FromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The file is read whole, so later changes on disk do not reach the stream.
    const QByteArray data = file.readAll();
    return new WinTestStream(std::string(data.constData(), size_t(data.size())));
}

HRESULT WinTestStream::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IStream, static_cast<IStream*>(this)},
                           {&IID_ISequentialStream, static_cast<ISequentialStream*>(this)}};
    return QISearch(table, riid, object);
}

ULONG WinTestStream::AddRef() {
    return ++m_refs;
}

ULONG WinTestStream::Release() {
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT WinTestStream::Read(void* buffer, ULONG size, ULONG* read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (read)
        *read = 0;
    // Only the starting position is tested: with failReadFrom at 4, a read of 10 bytes from
    // position 0 still succeeds, and the next one fails if the position has reached 4.
    if (failRead || (failReadFrom >= 0 && int64_t(m_position) >= failReadFrom))
        return E_FAIL;
    if (!buffer)
        return E_POINTER;
    const uint64_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    ULONG n = available < size ? ULONG(available) : size;
    // S_FALSE marks a read cut short by the end, S_OK one cut by readChunk. With 10 bytes, asking
    // for 4 at position 8 gives 2 and S_FALSE; with readChunk 3, asking for 8 at position 0 gives
    // 3 and S_OK, so callers must go by the count.
    const bool chunked = readChunk > 0 && n > readChunk;
    if (chunked)
        n = readChunk;
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read)
        *read = n;
    return n == size || chunked ? S_OK : S_FALSE;
}

HRESULT WinTestStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (failSeek)
        return E_FAIL;
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = int64_t(m_position);
    else if (origin == STREAM_SEEK_END)
        base = int64_t(m_bytes.size());
    else if (origin != STREAM_SEEK_SET)
        return E_INVALIDARG;
    const int64_t target = base + move.QuadPart;
    // A target before the start is refused and the position stays; one past the end is accepted.
    // Moving by -4 from the end of 10 bytes gives 6.
    if (target < 0)
        return PARDEEL_HR(0x80030019u);  // STG_E_INVALIDFUNCTION
    m_position = uint64_t(target);
    if (newPosition)
        newPosition->QuadPart = m_position;
    return S_OK;
}

HRESULT WinTestStream::Stat(STATSTG* stat, DWORD) {
    if (!stat)
        return E_POINTER;
    if (failStat)
        return E_FAIL;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    // A claimed size changes only this report; Read still works from the real bytes.
    stat->cbSize.QuadPart = claimedSize >= 0 ? uint64_t(claimedSize) : uint64_t(m_bytes.size());
    return S_OK;
}

// ---- Modules ----

namespace {
std::atomic<bool> g_failModulePath{false};

struct ModuleSearch {
    const void* base;
    std::string path;
    bool found = false;
};

// Callback for dl_iterate_phdr: returning 0 goes on to the next module, 1 stops the walk at the
// one whose load address equals the base.
int FindModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    if (reinterpret_cast<const void*>(info->dlpi_addr) != search->base)
        return 0;
    search->path = info->dlpi_name ? info->dlpi_name : "";
    search->found = true;
    return 1;
}
}  // namespace

HMODULE WinModuleOf(const void* address) {
    Dl_info info;
    if (!dladdr(address, &info))
        return nullptr;
    return info.dli_fbase;
}

void WinFailModulePath(bool fail) {
    g_failModulePath = fail;
}

DWORD GetModuleFileNameW(HMODULE module, WCHAR* buffer, DWORD size) {
    if (g_failModulePath || !buffer || size == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // dladdr names the file of any address inside the module, the main program included.
    Dl_info info;
    std::string path;
    if (module && dladdr(module, &info) && info.dli_fname && info.dli_fbase == module)
        path = info.dli_fname;
    // A name without a slash is no full path; dladdr can give the main program's name as it was
    // typed at start. The loader's list is asked next, then /proc/self/exe.
    if (path.empty() || path.find('/') == std::string::npos) {
        ModuleSearch search{module, std::string()};
        dl_iterate_phdr(FindModule, &search);
        if (search.found && !search.path.empty())
            path = search.path;
    }
    if (path.empty() || path.find('/') == std::string::npos) {
        char self[4096];
        // readlink does not terminate its result, so the text is taken by its length n.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n <= 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path.assign(self, size_t(n));
    }
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    const std::u16string wide = text.toStdU16String();
    const HRESULT hr = StringCchCopyW(buffer, size, wide.c_str());
    // A complete path returns at most size - 1, so a result equal to size tells the caller to
    // retry with a larger buffer.
    if (hr == STRSAFE_E_INSUFFICIENT_BUFFER) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return DWORD(wide.size());
}

BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}

// ---- Processes ----

namespace {
std::mutex g_launcherMutex;
WinProcessLauncher g_launcher;

int64_t StartDetached(const QString& program, const QStringList& arguments) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return 0;
    return pid;
}

// Gone, or only a zombie waiting for its parent.
bool ProcessGone(pid_t pid) {
    if (kill(pid, 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may contain some
    // itself, hence the search from the end. In "42 (a) b) Z" the last one is at 8 and the state
    // at 10.
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}
}  // namespace

void WinSetProcessLauncher(WinProcessLauncher launcher) {
    std::lock_guard<std::mutex> lock(g_launcherMutex);
    g_launcher = std::move(launcher);
}

int64_t WinStartProcess(const QString& program, const QStringList& arguments) {
    WinProcessLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(g_launcherMutex);
        // The launcher is copied so that it runs without the mutex held; it may then call
        // WinSetProcessLauncher without deadlock.
        launcher = g_launcher;
    }
    return launcher ? launcher(program, arguments) : StartDetached(program, arguments);
}

BOOL WinTerminateProcess(int64_t processId, DWORD) {
    // kill treats 0 and negative ids as process groups, so they must not get through, nor may
    // values too large for pid_t.
    if (processId <= 0 || processId > INT32_MAX)
        return FALSE;
    const pid_t pid = pid_t(processId);
    if (kill(pid, SIGTERM) != 0)
        return FALSE;
    // Ending is asynchronous; wait a bounded time so that whatever the process held (shared
    // memory attachments) is let go before the caller frees its side.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Checks every 5 ms. Once the deadline passes, SIGKILL is sent and the function returns
    // without waiting further.
    while (!ProcessGone(pid)) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TRUE;
}

// ---- Windows and notifications ----

namespace {
std::mutex g_windowMutex;
std::vector<WinWindowMove> g_moves;
HWND g_focus = nullptr;
std::atomic<int> g_notifications{0};
}  // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // The call is recorded even for a null window, which then returns FALSE.
    g_moves.push_back({window, insertAfter, x, y, width, height, flags});
    return window != nullptr;
}

std::vector<WinWindowMove> WinWindowMoves() {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    return g_moves;
}

void WinClearWindowMoves() {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_moves.clear();
}

HWND GetFocus() {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    // Having no focus window also sets the last error; otherwise the last error is left as it was.
    if (!g_focus)
        SetLastError(ERROR_INVALID_HANDLE);
    return g_focus;
}

void WinSetFocusWindow(HWND window) {
    std::lock_guard<std::mutex> lock(g_windowMutex);
    g_focus = window;
}

void SHChangeNotify(LONG event, UINT, const void*, const void*) {
    // event is a bit mask, so an association change counts even when combined with other events.
    if (event & SHCNE_ASSOCCHANGED)
        ++g_notifications;
}

int WinShellNotificationCount() {
    return g_notifications.load();
}

// ---- Interface language ----

QString WinUserInterfaceLanguage() {
    const QString languages = qEnvironmentVariable("LANGUAGE");
    // Takes the first entry that begins with two letters: "C:de_DE:en" skips "c", which is too
    // short, and gives "de".
    for (const QString& entry : languages.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString code = entry.left(2).toLower();
        if (code.size() == 2 && code.at(0).isLetter() && code.at(1).isLetter())
            return code;
    }
    // The plain "C" locale yields a single letter, fails the length test and ends in "en".
    const QString system = QLocale::system().name().left(2).toLower();
    if (system.size() == 2 && system != QLatin1String("c"))
        return system;
    return QStringLiteral("en");
}
