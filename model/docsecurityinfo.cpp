#include "model/docsecurityinfo.h"

#include <QTextCodec>

#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"

namespace {

constexpr int32_t kPrint = 4, kModify = 8, kCopy = 16, kAnnotate = 32, kFillForms = 256, kAccessibility = 512,
                  kAssemble = 1024, kPrintHighQuality = 2048;

CFX_ByteString ToBytes(const QByteArray& bytes) {
    return CFX_ByteString(bytes.constData(), bytes.size());
}

}  // namespace

// The byte forms a password may have been written in: UTF-8 first; below revision 5 also
// Latin-1 and windows-1251 when the text converts to them without loss.
QList<QByteArray> PasswordForms(const QString& password, int revision) {
    QList<QByteArray> forms{password.toUtf8()};
    if (revision >= 5)
        return forms;
    for (const char* name : {"ISO-8859-1", "windows-1251"}) {
        QTextCodec* codec = QTextCodec::codecForName(name);
        if (!codec || !codec->canEncode(password))
            continue;
        QByteArray bytes = codec->fromUnicode(password);
        if (codec->toUnicode(bytes) == password && !forms.contains(bytes))
            forms.append(bytes);
    }
    return forms;
}

void DocumentPermissions::FromFlags(DocSecurityInfo& info) {
    const int32_t p = info.permissions;
    info.print = p & kPrint;
    info.modify = p & kModify;
    info.copy = p & kCopy;
    info.annotate = p & kAnnotate;
    info.fillForms = p & kFillForms;
    info.accessibility = p & kAccessibility;
    info.assemble = p & kAssemble;
    info.printHighQuality = (p & kPrint) && (p & kPrintHighQuality);
}

void DocumentPermissions::ToFlags(DocSecurityInfo& info) {
    int32_t p = 0;
    if (info.print)
        p |= kPrint;
    if (info.modify)
        p |= kModify;
    if (info.copy)
        p |= kCopy;
    if (info.annotate)
        p |= kAnnotate;
    if (info.fillForms)
        p |= kFillForms;
    if (info.accessibility)
        p |= kAccessibility;
    if (info.assemble)
        p |= kAssemble;
    if (info.printHighQuality && info.print)
        p |= kPrintHighQuality;
    info.permissions = p;
}

void ReadDocSecurity(CPDF_Document* doc, const QString& password, DocSecurityInfo& info) {
    // Nothing of an earlier document's record (recipients among it) carries over.
    info = DocSecurityInfo();
    info.fullAccess = true;
    info.permissions = -1;
    info.userPassword.clear();
    info.ownerPassword.clear();
    info.handlerKind = 0;
    CPDF_Parser* parser = doc ? doc->GetParser() : nullptr;
    CPDF_SecurityHandler* handler = parser ? parser->GetSecurityHandler() : nullptr;
    if (handler) {
        if (CPDF_StandardSecurityHandler* standard = handler->GetStandardHandler()) {
            const int revision = standard->GetRevision();
            info.handlerKind = 1;
            info.fullAccess = false;
            info.permissions = standard->GetPermissions();
            const QList<QByteArray> forms = PasswordForms(password, revision);
            for (int i = 0; i < forms.size(); ++i) {
                const QByteArray& form = forms.at(i);
                // For the form the document was opened with (the first), the handler knows whether
                // it passed as user password, and works out once whether it is the owner password
                // too (an AES-256 check costs as much as the opening) for everyone who asks.
                const bool opening = i == 0;
                const bool user = opening ? standard->OpenedWithUserPassword()
                                          : standard->CheckPassword(ToBytes(form), false);
                const bool owner =
                    opening ? standard->IsOwner() : standard->CheckPassword(ToBytes(form), true);
                if (user) {
                    info.userPassword = password;
                    info.fullAccess = owner;
                }
                if (owner) {
                    info.ownerPassword = password;
                    info.fullAccess = true;
                }
                if (user || owner)
                    break;
            }
            switch (revision) {
                case 2:
                    info.keyLength = 40;
                    info.aes = false;
                    break;
                case 3:
                    info.keyLength = 128;
                    info.aes = false;
                    break;
                case 4:
                    info.keyLength = 128;
                    info.aes = true;
                    break;
                default:
                    info.keyLength = 256;
                    info.aes = true;
                    break;
            }
        } else if (handler->GetPublicKeyHandler()) {
            info.handlerKind = 2;
            info.fullAccess = false;
            info.permissions = handler->GetPermissions();
            // The recipient of the opened envelope is recorded by the certificate layer.
            info.aes = true;
            CPDF_Dictionary* encrypt = parser->GetEncryptDict();
            info.keyLength = encrypt && encrypt->GetIntegerBy("V") == 5 ? 256 : 128;
        }
    }
    DocumentPermissions::FromFlags(info);
}
