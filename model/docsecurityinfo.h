// The security record of an open document.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class CPDF_Document;

struct DocSecurityInfo {
    bool print = true;              // P bit 3 (4)
    bool modify = true;             // P bit 4 (8)
    bool copy = true;               // P bit 5 (16)
    bool annotate = true;           // P bit 6 (32)
    bool fillForms = true;          // P bit 9 (256)
    bool accessibility = true;      // P bit 10 (512)
    bool assemble = true;           // P bit 11 (1024)
    bool printHighQuality = true;   // P bits 3 and 12 (4 and 2048)
    QString userPassword;
    QString ownerPassword;
    bool changed = false;           // edited since opening; the next save re-encrypts
    int32_t permissions = -1;       // the P value; -1 allows everything
    bool fullAccess = true;         // not encrypted, or opened with owner rights
    int keyLength = 128;            // bits: 40, 128 or 256
    bool aes = true;
    int handlerKind = 0;            // 0 none, 1 password, 2 certificate
    QStringList recipientNames;
    QStringList recipientTexts;
    QStringList recipientSerials;   // hexadecimal serial numbers of the recipients' certificates

    bool CanModify() const { return fullAccess || modify; }
    bool CanCopy() const { return fullAccess || copy; }
};

namespace DocumentPermissions {
// Sets the eight permission flags from the record's P value.
void FromFlags(DocSecurityInfo& info);
// Rebuilds the P value from the flags (only the eight permission bits).
void ToFlags(DocSecurityInfo& info);
}  // namespace DocumentPermissions

// The byte forms a password may have been written in: UTF-8 first; below revision 5 also
// Latin-1 and windows-1251 when the text converts to them without loss.
QList<QByteArray> PasswordForms(const QString& password, int revision);

// Fills the record from the document's security handler and the password that opened it (its
// UTF-8 form is the one the handler opened with).
// The password's byte forms are tried locally (UTF-8, Latin-1, windows-1251 below revision 5);
// nothing of the application's text codecs changes.
void ReadDocSecurity(CPDF_Document* doc, const QString& password, DocSecurityInfo& info);
