// What an outside reader says of a test's input file (a corpus file, which no test writes), kept
// in one folder of the build: several corpus tests ask qpdf, pdftotext and pdfinfo the same
// question of the same corpus file, and in a run the reader then answers once. An answer is kept
// by the file's bytes, the reader program (its path, size and time) and the arguments, so a
// changed file or reader asks again; a reader that did not end or did not start is asked again
// the next time. Tests that run at the same time wait for one another's reading of the same
// question (a lock per answer). Never for a file a test wrote: what a reader says of our output
// is always asked afresh. input_readings.py keeps the same answers for the corpus scripts.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "tests/support/probeserver.h"

// The answer's key: the digest of the reader's identity, the arguments (the input's path in
// them as "\1IN") and the input's bytes; empty when the input or the reader cannot be read.
inline QByteArray InputReadingKey(const QString& program, const QStringList& args, const QString& input) {
    QFile file(input);
    QCryptographicHash bytes(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !bytes.addData(&file))
        return QByteArray();
    const QString found = QStandardPaths::findExecutable(program);
    const QFileInfo reader(found);
    if (found.isEmpty() || !reader.exists())
        return QByteArray();
    QByteArray key = reader.canonicalFilePath().toUtf8() + ':' + QByteArray::number(reader.size()) + ':' +
                     QByteArray::number(reader.lastModified().toSecsSinceEpoch());
    for (const QString& a : args)
        key += '\0' + (a == input ? QByteArray("\1IN") : a.toUtf8());
    key += '\0' + bytes.result().toHex();
    return QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
}

// An answer as kept: "CODE OUTSIZE\n", the standard output, then the standard error.
inline bool ParseInputReading(const QByteArray& data, ProbeRun* run) {
    const int eol = data.indexOf('\n');
    const QList<QByteArray> head = data.left(eol).split(' ');
    bool codeOk = false, sizeOk = false;
    const int code = head.value(0).toInt(&codeOk);
    const int outSize = head.value(1).toInt(&sizeOk);
    if (eol < 0 || head.size() != 2 || !codeOk || !sizeOk || outSize < 0 || data.size() - eol - 1 < outSize)
        return false;
    // Nothing printed reads back as SpawnProgram gives it: a null array.
    run->code = code;
    run->out = outSize > 0 ? data.mid(eol + 1, outSize) : QByteArray();
    run->err = data.size() > eol + 1 + outSize ? data.mid(eol + 1 + outSize) : QByteArray();
    return true;
}

// program (looked up in PATH) with args, of which `input` names the input file, as SpawnProgram
// runs it, answered from the build's folder of readings when a test asked it already.
inline ProbeRun InputReading(const QString& program, const QStringList& args, const QString& input,
                             int timeoutMs) {
    const QByteArray key = InputReadingKey(program, args, input);
    if (key.isEmpty())
        return SpawnProgram(program, args, timeoutMs);
    const QString folder = QString::fromUtf8(PARDEEL_BINARY_DIR) + "/input-readings/" + QString::fromLatin1(key.left(2));
    const QString entry = folder + "/" + QString::fromLatin1(key);
    ProbeRun run;
    QFile kept(entry);
    if (kept.open(QIODevice::ReadOnly) && ParseInputReading(kept.readAll(), &run))
        return run;
    kept.close();
    QDir().mkpath(folder);
    const int lock = open(QFile::encodeName(entry + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock >= 0)
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    // Another test may have read it while this one waited.
    if (kept.open(QIODevice::ReadOnly) && ParseInputReading(kept.readAll(), &run)) {
        if (lock >= 0)
            close(lock);
        return run;
    }
    kept.close();
    run = SpawnProgram(program, args, timeoutMs);
    if (run.code >= 0) {
        // Written under another name and moved in place: a reader of the folder never sees half.
        QSaveFile save(entry);
        if (save.open(QIODevice::WriteOnly)) {
            save.write(QByteArray::number(run.code) + ' ' + QByteArray::number(run.out.size()) + '\n');
            save.write(run.out);
            save.write(run.err);
            save.commit();
        }
    }
    if (lock >= 0)
        close(lock);
    return run;
}
