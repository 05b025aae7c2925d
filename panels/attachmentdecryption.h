#pragma once

#include <QByteArray>
#include <QString>

class CPDF_Dictionary;
class CPDF_Document;

// The decoded bytes of a file specification's embedded file whose stream has its own crypt
// filter, decrypted with the password through a security handler made for this call alone:
// the document's parser and security state stay untouched. False for a wrong password, a
// document without encryption or a file specification without an embedded file.
bool DecryptEmbeddedFile(CPDF_Document* doc, CPDF_Dictionary* fileSpec, const QString& password, QByteArray& bytes);
