// Whether a file holds a signature's bytes where its byte ranges leave room for them, for the
// callers that hold the path and the bytes as Qt strings (signaturebytes.cpp reads the file).
#include <QFile>

#include "engine_ext/security/signatureinputs.h"

bool SignatureBytesInFile(const QString& path, qint64 range1, qint64 range2, const QByteArray& contents) {
    return SignatureBytesInFile(QFile::encodeName(path).toStdString(), range1, range2, contents.toStdString());
}
