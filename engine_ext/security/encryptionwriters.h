#pragma once

#include "engine/core/fx_string.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class CPDF_Document;
class PDFFileWriter;

// Writers of a document with new security. Both replace the security the document was loaded
// with, write a full save with object streams through the opened writer and end the writer's
// save: the target is replaced only when everything was written; on any failure (a cipher or
// envelope that cannot be made, a failed write) it stays as it was and nothing is in the clear.

// Password security. keyBits 256 gives AES-256 (revision 6); with `aes` any other length gives
// AES-128 (revision 4); otherwise 128 gives RC4 128-bit (revision 3) and 40 RC4 40-bit
// (revision 2). Passwords go in UTF-8 for AES-256; below it in Latin-1 when every character
// fits, else in UTF-8.
bool WriteStandardEncrypt(CPDF_Document* document,
                          PDFFileWriter* writer,
                          int permissions,
                          const QString& userPassword,
                          const QString& ownerPassword,
                          int keyBits,
                          bool aes);

// Certificate security for the certificates of the personal store with the given serial
// numbers (lower-case hexadecimal, most significant byte first): AES-256 for keyBits 256, else
// AES-128. False, with nothing written, when any recipient's envelope cannot be made.
bool WriteCertificateEncrypt(CPDF_Document* document,
                             PDFFileWriter* writer,
                             int permissions,
                             const QStringList& recipients,
                             int keyBits);

// The DER envelope (AES-256-CBC) of `content` for the personal-store certificate whose serial
// number equals `serialHex` exactly; empty when there is none or encryption fails.
QByteArray EncryptForRecipient(const QByteArray& content, const QString& serialHex);

// The bytes a password is used as for a revision.
QByteArray PasswordBytesForRevision(const QString& password, int revision);
// The standard handler's revision WriteStandardEncrypt writes for these settings.
int StandardRevision(int keyBits, bool aes);
// The password as the engine's parser takes it for a file WriteStandardEncrypt wrote with
// these settings (what the write guard opens the written file with).
CFX_ByteString StandardPasswordBytes(const QString& password, int keyBits, bool aes);
