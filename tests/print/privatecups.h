// A print server of the test's own: a CUPS scheduler on a socket in a temporary folder, with its
// configuration, spool, cache, state and logs there too, and queues that write each job into a
// file of that folder. Nothing of the machine's print system is read or changed, and the
// scheduler is stopped with the object.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

class PrivateCups {
public:
    ~PrivateCups() { Stop(); }

    // Starts the scheduler and points this process (and the tools it starts) at it through
    // CUPS_SERVER. False with the reason when the scheduler is missing or does not come up.
    bool Start(QString* why) {
        const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")};
        cupsd_ = QStandardPaths::findExecutable(QStringLiteral("cupsd"), sbin);
        lpadmin_ = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), sbin);
        lpstat_ = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
        const QString exec = QStringLiteral("/usr/lib/cups/daemon/cups-exec");
        if (cupsd_.isEmpty() || lpadmin_.isEmpty() || lpstat_.isEmpty() || !QFileInfo::exists(exec)) {
            *why = QStringLiteral("the CUPS scheduler and its tools (cups-daemon, cups-client) are not installed");
            return false;
        }
        if (!dir_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString base = dir_.path();
        // Filters run as the print user when the scheduler runs as root: it must reach them.
        chmod(QFile::encodeName(base).constData(), 0755);
        for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log", "bin/filter", "bin/daemon", "out"})
            QDir().mkpath(base + "/" + sub);
        // The scheduler copies a job to its device through a filter; this one passes the PDF on
        // unchanged, so the queue's file is what the program sent.
        const QString filter = base + "/bin/filter/passpdf";
        WriteText(filter, QByteArray("#!/bin/sh\nif [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n"));
        chmod(QFile::encodeName(filter).constData(), 0755);
        QFile::link(exec, base + "/bin/daemon/cups-exec");
        socket_ = base + "/cups.sock";
        WriteText(base + "/root/cupsd.conf",
                  QString("Listen " + socket_ +
                      "\nBrowsing No\nBrowseLocalProtocols none\nDefaultAuthType None\nWebInterface No\n"
                      "LogLevel info\nMaxJobs 0\nPreserveJobFiles No\n"
                      "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"
                      "<Location />\nOrder allow,deny\nAllow all\n</Location>\n").toUtf8());
        WriteText(base + "/root/cups-files.conf",
                  QString("ServerRoot " + base + "/root\nRequestRoot " + base + "/spool\nTempDir " + base +
                      "/spool/tmp\nCacheDir " + base + "/cache\nStateDir " + base + "/state\nErrorLog " + base +
                      "/log/error_log\nAccessLog " + base + "/log/access_log\nPageLog " + base +
                      "/log/page_log\nDataDir /usr/share/cups\nServerBin " + base +
                      "/bin\nFileDevice Yes\nSystemGroup root\n").toUtf8());
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start(cupsd_, {"-f", "-c", base + "/root/cupsd.conf", "-s", base + "/root/cups-files.conf"});
        if (!daemon_.waitForStarted(30000)) {
            *why = QStringLiteral("cupsd did not start: ") + daemon_.errorString();
            return false;
        }
        qputenv("CUPS_SERVER", QFile::encodeName(socket_));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (daemon_.state() != QProcess::Running) {
                *why = QStringLiteral("cupsd stopped at once: ") + QString::fromLocal8Bit(daemon_.readAll()) +
                       ErrorLogTail();
                return false;
            }
            if (QFileInfo::exists(socket_) && Run(lpstat_, {"-r"}).contains("is running"))
                return true;
            QThread::msleep(50);
        }
        *why = QStringLiteral("cupsd did not answer on its socket") + ErrorLogTail();
        Stop();
        return false;
    }

    void Stop() {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(30000)) {
            daemon_.kill();
            daemon_.waitForFinished(10000);
        }
    }

    // Adds a queue described by the PPD file that writes every job into the file OutFile(name);
    // the options are lpadmin's "-o" settings.
    bool AddQueue(const QString& name, const QString& ppdPath, const QStringList& options, QString* output) {
        QStringList args = {"-p", name, "-v", "file://" + OutFile(name), "-P", ppdPath, "-E"};
        for (const QString& option : options)
            args << "-o" << option;
        return Admin(args, output);
    }

    bool Admin(const QStringList& args, QString* output) {
        int code = -1;
        *output = Run(lpadmin_, args, &code);
        return code == 0;
    }

    QString OutFile(const QString& queue) const { return dir_.filePath("out/" + queue + ".pdf"); }

    // Waits until the queue has no job left to do; false when one is still pending at the end.
    bool WaitUntilIdle(const QString& queue, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            if (Run(lpstat_, {"-o", queue}).trimmed().isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The queue's completed jobs, as lpstat lists them.
    QString CompletedJobs(const QString& queue) { return Run(lpstat_, {"-W", "completed", "-o", queue}); }

    QString ErrorLogTail() const {
        QFile log(dir_.filePath("log/error_log"));
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray text = log.readAll();
        return "\n" + QString::fromLocal8Bit(text.right(2000));
    }

private:
    static void WriteText(const QString& path, const QByteArray& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text);
    }

    static QString Run(const QString& program, const QStringList& args, int* code = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool finished = p.waitForFinished(60000);
        if (code)
            *code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    QTemporaryDir dir_{QDir::tempPath() + "/cups-XXXXXX"};
    QProcess daemon_;
    QString cupsd_, lpadmin_, lpstat_, socket_;
};
