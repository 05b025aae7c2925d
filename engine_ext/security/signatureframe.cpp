// Whether a file holds a signature's bytes where its byte ranges leave room for them: read from
// the file alone, so a program may rule out a broken signature before it loads the cryptography
// library.
#include <QFile>

#include "engine_ext/security/signatureinputs.h"

bool SignatureBytesInFile(const QString& path, qint64 range1, qint64 range2, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.seek(range1 + 1);
    const QByteArray digits = contents.toHex().toUpper();
    for (char digit : digits) {
        char c = 0;
        if (!file.getChar(&c) ||
            QChar::toUpper(static_cast<uint>(static_cast<unsigned char>(c))) !=
                static_cast<uint>(static_cast<unsigned char>(digit)))
            return false;
    }
    return file.pos() + 1 == range2;
}
