// One long-lived run of the shared render comparison tool for a test that compares many folders:
// tests/support/compare-batch.py loads the tool once and runs it for each request, with the
// same arguments and the same report as a run of its own.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class CompareSession {
public:
    explicit CompareSession(const QString& tool) : tool_(tool) {}
    ~CompareSession() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(-1))
                process_.kill();
        }
    }

    // The tool's output for these arguments (what `compare-renders.py ARGS...` prints), or what
    // went wrong with the helper; empty when it gave no answer within `msecs`.
    QString Run(const QStringList& args, int msecs = 300000) {
        if (process_.state() == QProcess::NotRunning) {
            process_.setProcessChannelMode(QProcess::MergedChannels);
            // The tool makes arrays of several megabytes for every picture: kept in the heap
            // rather than mapped and unmapped each time, the kernel does not clear new pages for
            // each of them (a third of the helper's time otherwise).
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("MALLOC_MMAP_THRESHOLD_", "4000000000");
            env.insert("MALLOC_TRIM_THRESHOLD_", "4000000000");
            process_.setProcessEnvironment(env);
            process_.start("/usr/bin/python3",
                           {QString::fromUtf8(PARDEEL_SOURCE_DIR) + "/tests/support/compare-batch.py", tool_});
            if (!process_.waitForStarted(60000))
                return "compare-batch.py did not start: " + process_.errorString();
        }
        process_.write((args.join('\t') + '\n').toUtf8());
        QByteArray out;
        static const QByteArray kDone = "== compare-batch done\n";
        while (!out.endsWith(kDone)) {
            if (!process_.waitForReadyRead(msecs) && process_.bytesAvailable() == 0)
                return QString::fromUtf8(out) + "compare-batch.py stopped answering: " + process_.errorString();
            out += process_.readAll();
        }
        out.chop(kDone.size());
        return QString::fromUtf8(out);
    }

private:
    QString tool_;
    QProcess process_;
};
