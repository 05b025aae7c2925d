/*
 * Runs outside programs for the XPS tests and makes their results searchable. Packages come from a
 * Python script that also receives the caller's extra arguments, other tools go through a common
 * runner, and the streams of a finished PDF can be unpacked into one text.
 */
#include "xpstestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <zlib.h>

bool GenerateXpsPackages(const QString& dir, const QStringList& extra, QString* error) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/convert/xps/make_xps.py")), dir} + extra);
    // The wait also fails when Python cannot start, so that case returns false too; the limit is
    // ten minutes.
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

QJsonObject XpsManifest(const QString& dir) {
    QFile f(QDir(dir).filePath(QStringLiteral("manifest.json")));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray RunTool(const QString& program, const QStringList& args, int* code, bool withErrors, int timeoutMs) {
    QProcess p;
    if (withErrors)
        p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(timeoutMs);
    // -1000 stands for no start, a timeout or a crash, apart from real exit codes.
    if (code)
        *code = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
    return p.readAllStandardOutput();
}

QByteArray InflateStreams(const QByteArray& pdf) {
    QByteArray out;
    int pos = 0;
    while ((pos = pdf.indexOf("/FlateDecode", pos)) >= 0) {
        const int start = pdf.indexOf("stream\n", pos);
        if (start < 0)
            break;
        const int end = pdf.indexOf("endstream", start);
        // Skips the 7 bytes of the keyword and its line end.
        const QByteArray data = pdf.mid(start + 7, end - start - 7);
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z.avail_in = uInt(data.size());
        char buf[65536];
        int rc;
        // Stops at the end of the data or at the first error, keeping what was unpacked so far.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof(buf);
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buf, int(sizeof(buf) - z.avail_out));
        } while (rc == Z_OK);
        inflateEnd(&z);
        out += '\n';
        pos = end;
    }
    return out;
}
