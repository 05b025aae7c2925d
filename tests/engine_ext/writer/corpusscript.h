// Runs a corpus script of this folder (Python, over the shared corpus with pdfprobe and the
// shared render tools) and reads what it prints: "PREFIX {json}" lines per file and a last
// "RESULT name=value ..." line.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "engine/core/fx_cpucount.h"

// The shared corpus and tools; PARDEEL_SHARED_DIR names them for a checkout elsewhere.
inline QString CorpusSharedDir() {
    return qEnvironmentVariable("PARDEEL_SHARED_DIR", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/..")));
}

// Standard output of `script` run with pdfprobe, the corpus, the tools and a work folder below
// the build tree; empty when it does not finish within `seconds`.
inline QString RunCorpusScript(const QString& script, const QString& workName, int seconds) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            {(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/engine_ext/writer/")) + script,
             (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")), CorpusSharedDir() + "/corpus",
             CorpusSharedDir() + "/tools", (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/")) + workName,
             QStringLiteral("--jobs"), QString::number(qBound(1, FX_AllowedCoreCount(), 4))});
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The JSON objects of the lines "PREFIX {...}", by their "file".
inline QMap<QString, QJsonObject> CorpusScriptLines(const QString& output, const QString& prefix) {
    QMap<QString, QJsonObject> files;
    for (const QString& line : output.split('\n')) {
        if (!line.startsWith(prefix + ' '))
            continue;
        QJsonObject o = QJsonDocument::fromJson(line.mid(prefix.size() + 1).toUtf8()).object();
        files.insert(o.value("file").toString(), o);
    }
    return files;
}

// A number of the last "RESULT" line; -1 when missing.
inline double CorpusScriptResult(const QString& output, const QString& name) {
    QRegularExpression re("RESULT .*\\b" + name + "=([0-9.]+)");
    auto m = re.match(output);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}
