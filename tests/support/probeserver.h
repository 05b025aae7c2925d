// Runs pdfprobe commands (and outside readers) for tests that run thousands of them, through "pdfprobe --serve": each
// command still gets a process of its own (forked from the server, so that a crash or a hang
// takes only that command) and runs as a pdfprobe started for it would, without loading and
// binding the shared libraries each time. The commands the light tool hands over go to a server
// of the full tool beside it. Thread-safe: each thread that runs a command at a time gets a pair
// of servers of its own; they end with the program and are waited for, so their time counts in
// the program's.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>
#include <vector>

extern char** environ;

struct ProbeRun {
    int code = -1;  // -1: crashed or did not start; -2: did not end
    QByteArray out, err;
};

// Runs program (looked up in PATH) with args and collects what it prints, as QProcess would,
// but started without copying the calling process (posix_spawn): a large test program starting
// thousands of outside readers pays for each copy. code: the exit code, -1 when it crashed or
// did not start, -2 when it did not end within timeoutMs (it is killed).
inline ProbeRun SpawnProgram(const QString& program, const QStringList& args, int timeoutMs) {
    ProbeRun r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    std::vector<QByteArray> strings{QFile::encodeName(program)};
    for (const QString& a : args)
        strings.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (started) {
        QElapsedTimer clock;
        clock.start();
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        QByteArray* sinks[2] = {&r.out, &r.err};
        bool late = false;
        while (fds[0].fd >= 0 || fds[1].fd >= 0) {
            const int left = timeoutMs < 0 ? -1 : int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
            const int ready = poll(fds, 2, left);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                late = true;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !fds[i].revents)
                    continue;
                char buffer[65536];
                const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
                if (n > 0) {
                    sinks[i]->append(buffer, int(n));
                } else if (n == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
        }
        if (late)
            kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.code = late ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        for (const pollfd& f : fds)
            if (f.fd >= 0)
                close(f.fd);
    } else {
        close(out[0]);
        close(err[0]);
    }
    return r;
}

// One "pdfprobe --serve" process and the socket it reads requests from and answers on.
class ProbeServer {
public:
    explicit ProbeServer(const QString& program) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        const QByteArray path = QFile::encodeName(program);
        char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>("--serve"), nullptr};
        // Every symbol bound once in the server instead of in each command's process.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "LD_BIND_NOW=", 12) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>("LD_BIND_NOW=1"));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
        const bool started = posix_spawn(&m_Pid, path.constData(), &actions, nullptr, argv, env.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        if (started)
            m_Socket = pair[0];
        else
            close(pair[0]);
    }
    ~ProbeServer() {
        if (m_Socket >= 0)
            close(m_Socket);  // the server ends at the end of its input
        if (m_Pid > 0)
            while (waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    ProbeServer(const ProbeServer&) = delete;
    ProbeServer& operator=(const ProbeServer&) = delete;

    enum class Answer { Ran, Elsewhere, Lost };
    // Runs the command args (pdfprobe's arguments) with its output and errors into the files
    // named; *code as ProbeRun's. Elsewhere: this tool does not run the command itself. Lost: the
    // server is gone (it is not to be asked again).
    Answer Run(const QStringList& args, const QString& outFile, const QString& errFile, int timeoutMs, int* code) {
        *code = -1;
        if (m_Socket < 0)
            return Answer::Lost;
        QByteArray request = QFile::encodeName(outFile) + '\0' + QFile::encodeName(errFile) + '\0';
        for (const QString& a : args)
            request += a.toLocal8Bit() + '\0';
        request += '\0';
        QByteArray line;
        if (!Send(request) || !ReadLine(&line, 60000))
            return Lost();
        if (line == "elsewhere")
            return Answer::Elsewhere;
        if (!line.startsWith("pid "))
            return Lost();
        const pid_t pid = line.mid(4).toInt();
        bool ended = ReadLine(&line, timeoutMs);
        if (!ended) {
            kill(pid, SIGKILL);
            if (!ReadLine(&line, -1))
                return Lost();
            *code = -2;
            return Answer::Ran;
        }
        if (line.startsWith("exit "))
            *code = line.mid(5).toInt();
        else if (!line.startsWith("signal "))
            return Lost();
        return Answer::Ran;
    }

private:
    Answer Lost() {
        close(m_Socket);
        m_Socket = -1;
        return Answer::Lost;
    }
    bool Send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(m_Socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // One answer line without its newline; false when none came within timeoutMs (-1: no limit)
    // or the server is gone.
    bool ReadLine(QByteArray* line, int timeoutMs) {
        for (;;) {
            const int newline = m_Pending.indexOf('\n');
            if (newline >= 0) {
                *line = m_Pending.left(newline);
                m_Pending.remove(0, newline + 1);
                return true;
            }
            pollfd p{m_Socket, POLLIN, 0};
            const int ready = poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            char buffer[256];
            const ssize_t n = read(m_Socket, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_Pending.append(buffer, int(n));
        }
    }

    pid_t m_Pid = -1;
    int m_Socket = -1;
    QByteArray m_Pending;
};

// The servers of one pdfprobe (the light tool and the full tool beside it), handed to one
// command at a time.
class ProbeServers {
public:
    explicit ProbeServers(const QString& probe) : m_Probe(probe) {}

    ProbeRun Run(const QStringList& args, int timeoutMs) {
        std::unique_ptr<Pair> pair = Take();
        const int n = m_Count.fetchAndAddRelaxed(1);
        const QString out = m_Dir.filePath(QString("%1.out").arg(n)), err = m_Dir.filePath(QString("%1.err").arg(n));
        ProbeRun r;
        ProbeServer::Answer answer = Ask(pair->light, m_Probe, args, out, err, timeoutMs, &r.code);
        if (answer == ProbeServer::Answer::Elsewhere)
            answer = Ask(pair->full, QFileInfo(m_Probe).dir().filePath("pdfprobe-full"), args, out, err, timeoutMs,
                         &r.code);
        r.out = Read(out);
        r.err = Read(err);
        Give(std::move(pair));
        return r;
    }

private:
    struct Pair {
        std::unique_ptr<ProbeServer> light, full;
    };

    static ProbeServer::Answer Ask(std::unique_ptr<ProbeServer>& server, const QString& program,
                                   const QStringList& args, const QString& out, const QString& err, int timeoutMs,
                                   int* code) {
        if (!server)
            server = std::make_unique<ProbeServer>(program);
        const ProbeServer::Answer answer = server->Run(args, out, err, timeoutMs, code);
        if (answer == ProbeServer::Answer::Lost)
            server.reset();  // the next command starts a new one
        return answer;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        QFile::remove(path);
        return bytes;
    }
    std::unique_ptr<Pair> Take() {
        QMutexLocker lock(&m_Mutex);
        if (m_Idle.empty())
            return std::make_unique<Pair>();
        std::unique_ptr<Pair> pair = std::move(m_Idle.back());
        m_Idle.pop_back();
        return pair;
    }
    void Give(std::unique_ptr<Pair> pair) {
        QMutexLocker lock(&m_Mutex);
        m_Idle.push_back(std::move(pair));
    }

    const QString m_Probe;
    QTemporaryDir m_Dir;
    QAtomicInteger<int> m_Count = 0;
    QMutex m_Mutex;
    std::vector<std::unique_ptr<Pair>> m_Idle;
};
