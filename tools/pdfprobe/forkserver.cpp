// pdfprobe --serve: runs commands one after another in processes forked from this one, for
// tests that run thousands of commands. Each command runs as a fresh pdfprobe would (its own
// process, the same dispatch and exit), minus the start-up: loading and binding the shared
// libraries, which the fork inherits done. A command that crashes or hangs takes only its own
// process with it.
//
// Requests come on standard input, one at a time: NUL-terminated fields, ended by an empty
// field: the file for the command's standard output, the file for its standard error, then the
// command's arguments (as they follow the program's name). Answers go to standard output, one
// line each: "elsewhere" when this build does not run the command itself (the light tool: the
// client asks the full tool's server), otherwise "pid N" once the command runs and then
// "exit N" or "signal N" when it has ended. The server ends at the end of its input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/pdfprobe/pdfprobe.h"

namespace {

bool WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads one request's fields; false at the end of the input.
class RequestReader {
public:
    bool Next(std::vector<std::string>* fields) {
        fields->clear();
        std::string field;
        for (;;) {
            if (m_Pos == m_Size) {
                ssize_t n;
                do
                    n = read(STDIN_FILENO, m_Buffer, sizeof(m_Buffer));
                while (n < 0 && errno == EINTR);
                if (n <= 0)
                    return false;
                m_Pos = 0;
                m_Size = size_t(n);
            }
            const char c = m_Buffer[m_Pos++];
            if (c != '\0') {
                field += c;
                continue;
            }
            if (field.empty())
                return true;
            fields->push_back(field);
            field.clear();
        }
    }

private:
    char m_Buffer[4096];
    size_t m_Pos = 0;
    size_t m_Size = 0;
};

// In the forked process: standard input from /dev/null, output and errors into the request's
// files, then the command as main runs it.
[[noreturn]] void RunForked(const char* self, const std::vector<std::string>& fields) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(fields[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(fields[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0)
        _exit(kPdfProbeCannotHandOver);
    close(in);
    close(out);
    close(err);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self));
    for (size_t i = 2; i < fields.size(); ++i)
        argv.push_back(const_cast<char*>(fields[i].c_str()));
    argv.push_back(nullptr);
    // The end main gives a command: buffered output is written.
    PdfProbeExit(PdfProbeMain(int(argv.size()) - 1, argv.data()));
}

}  // namespace

int PdfProbeServe(const char* self) {
    // The client may start the server with every symbol bound at once, so that no forked
    // command binds them again; the commands themselves start nothing with that setting.
    unsetenv("LD_BIND_NOW");
#ifdef PDFPROBE_LIGHT
    // The light tool's drawing commands, loaded once for every command forked from here.
    PdfProbePreloadModule("pdfprobe-render.so");
#endif
    RequestReader reader;
    std::vector<std::string> fields;
    while (reader.Next(&fields)) {
        if (fields.size() < 3) {
            if (!WriteAll("exit " + std::to_string(kPdfProbeUsage) + "\n"))
                return 1;
            continue;
        }
        if (!PdfProbeRunsCommand(fields[2])) {
            if (!WriteAll("elsewhere\n"))
                return 1;
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0)
            RunForked(self, fields);
        if (pid < 0) {
            if (!WriteAll("signal 0\n"))
                return 1;
            continue;
        }
        if (!WriteAll("pid " + std::to_string(pid) + "\n"))
            return 1;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const std::string end = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit " + std::to_string(WEXITSTATUS(status));
        if (!WriteAll(end + "\n"))
            return 1;
    }
    return 0;
}
