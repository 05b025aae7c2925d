// Running pardeel-thumbnailer the way a file manager's thumbnail factory runs an external
// thumbnailer: its command read from the .thumbnailer entry, the field codes expanded, inside
// bubblewrap with /usr and the font configuration read-only, a private /tmp holding only the
// input and the output, no network, no home, no display and no session bus. Where bubblewrap
// cannot run, the same command with a clean environment and a read-only home.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

struct ThumbnailerRun {
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    qint64 milliseconds = 0;
    QString output;        // the output path on the host
    QStringList leftInTmp;  // what the sandbox's /tmp held afterwards
    QByteArray errors;
};

// The Exec line of a .thumbnailer entry, split into words; empty when there is none.
inline QStringList ThumbnailerCommand(const QString& entryPath) {
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Thumbnailer Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

// Expands %s (size), %i (input path), %u (input URI), %o (output path) and %% as the
// thumbnailer convention says; each code is one whole argument, never re-split.
inline QStringList ExpandThumbnailerCommand(const QStringList& command, int size, const QString& input,
                                            const QString& output) {
    QStringList out;
    for (const QString& word : command) {
        QString expanded;
        for (int i = 0; i < word.size(); ++i) {
            if (word.at(i) != QLatin1Char('%') || i + 1 == word.size()) {
                expanded += word.at(i);
                continue;
            }
            const QChar code = word.at(++i);
            if (code == QLatin1Char('s'))
                expanded += QString::number(size);
            else if (code == QLatin1Char('i'))
                expanded += input;
            else if (code == QLatin1Char('u'))
                expanded += QString::fromLatin1(QUrl::fromLocalFile(input).toEncoded());
            else if (code == QLatin1Char('o'))
                expanded += output;
            else if (code == QLatin1Char('%'))
                expanded += QLatin1Char('%');
        }
        out << expanded;
    }
    return out;
}

inline bool BubblewrapWorks() {
    static const bool works = [] {
        const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        if (bwrap.isEmpty())
            return false;
        QProcess probe;
        probe.start(bwrap, {QStringLiteral("--ro-bind"), QStringLiteral("/usr"), QStringLiteral("/usr"),
                            QStringLiteral("--symlink"), QStringLiteral("usr/lib"), QStringLiteral("/lib"),
                            QStringLiteral("--symlink"), QStringLiteral("usr/lib64"), QStringLiteral("/lib64"),
                            QStringLiteral("--unshare-all"), QStringLiteral("/usr/bin/true")});
        return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return works;
}

// Runs the entry's command on input (copied into a fresh sandbox folder as the private /tmp)
// at size; the output lands in sandboxDir. limitMs ends a run that takes longer.
inline ThumbnailerRun RunThumbnailer(const QStringList& command, const QString& binDir, const QString& sandboxDir,
                                     const QString& input, int size, int limitMs, bool useUri = false) {
    ThumbnailerRun run;
    QDir().mkpath(sandboxDir);
    const QString inputName = QFileInfo(input).fileName();
    QFile::remove(sandboxDir + QLatin1Char('/') + inputName);
    QFileInfo info(input);
    struct stat st;
    const bool pipe = stat(QFile::encodeName(input).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (pipe)
        mkfifo(QFile::encodeName(sandboxDir + QLatin1Char('/') + inputName).constData(), 0600);
    else if (info.isFile())
        QFile::copy(input, sandboxDir + QLatin1Char('/') + inputName);
    else if (info.isDir())
        QDir().mkpath(sandboxDir + QLatin1Char('/') + inputName);
    const QString outputName = QStringLiteral("thumbnail.png");
    run.output = sandboxDir + QLatin1Char('/') + outputName;
    QFile::remove(run.output);

    const bool sandboxed = BubblewrapWorks();
    const QString tmp = sandboxed ? QStringLiteral("/tmp") : sandboxDir;
    QStringList words = ExpandThumbnailerCommand(command, size, tmp + QLatin1Char('/') + inputName,
                                                 tmp + QLatin1Char('/') + outputName);
    if (useUri)
        words = ExpandThumbnailerCommand(QStringList(command).replaceInStrings(QStringLiteral("%i"), QStringLiteral("%u")),
                                         size, tmp + QLatin1Char('/') + inputName, tmp + QLatin1Char('/') + outputName);
    if (words.isEmpty())
        return run;
    // The program is found through PATH, as the factory finds TryExec.
    words[0] = binDir + QLatin1Char('/') + words[0];

    QProcess process;
    QStringList arguments;
    QString program;
    if (sandboxed) {
        program = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
        arguments = QStringList{"--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
                     "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin",
                     "--ro-bind-try", "/etc/fonts", "/etc/fonts",
                     "--ro-bind-try", "/var/cache/fontconfig", "/var/cache/fontconfig",
                     "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache",
                     "--ro-bind", binDir, binDir,
                     // The test build links the thumbnailer against the build's shared libraries.
                     "--ro-bind-try", QStringLiteral(PARDEEL_BINARY_DIR "/lib"), QStringLiteral(PARDEEL_BINARY_DIR "/lib"),
                     "--proc", "/proc", "--dev", "/dev",
                     "--bind", sandboxDir, "/tmp", "--unshare-all", "--die-with-parent", "--clearenv",
                     "--setenv", "PATH", binDir + QStringLiteral(":/usr/bin")};
        // The sanitizer build's runtime options travel in.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                arguments << "--setenv" << QLatin1String(name) << qEnvironmentVariable(name);
        arguments << words;
    } else {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), binDir + QStringLiteral(":/usr/bin"));
        const QString home = sandboxDir + QStringLiteral("-home");
        QDir().mkpath(home);
        QFile::setPermissions(home, QFile::ReadOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), home);
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        process.setProcessEnvironment(env);
        program = words.takeFirst();
        arguments = words;
    }
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    run.started = process.waitForStarted(60000);
    if (!process.waitForFinished(limitMs)) {
        run.timedOut = true;
        process.kill();
        process.waitForFinished(60000);
    }
    run.milliseconds = timer.elapsed();
    run.crashed = process.exitStatus() == QProcess::CrashExit && !run.timedOut;
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    run.leftInTmp = QDir(sandboxDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    run.leftInTmp.removeAll(inputName);
    return run;
}
