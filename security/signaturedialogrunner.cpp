/*
 * Takes a PDF through signing and lets the user look at signatures already in it: their status,
 * and the document as it stood when one was made. Signing finds the field, derives its look from
 * the page and form, runs the dialog, asks for a target and has the file on disk signed into it.
 * The status and signed-version calls start from a field's object number and resolve it to the
 * signature's value dictionary first. Opening a signed version writes a temporary copy, whose path
 * stays in copies_ until the tab showing it is destroyed or the runner itself goes.
 */
#include "security/signaturedialogrunner.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "security/certificatemanager.h"
#include "security/securityprompts.h"
#include "security/signaturedialog.h"
#include "security/signaturestatus.h"
#include "model/filelocker.h"
#include "tabs/fileerrornotifier.h"
#include "tabs/qtabpage.h"

namespace {

// The value dictionary of a signature field that holds a signature; null otherwise.
CPDF_Dictionary* SignedValue(CPDF_Dictionary* field) {
    CPDF_Dictionary* value = field ? field->GetDictBy("V") : nullptr;
    // A value dictionary with a missing or empty Contents counts as unsigned, so such a field can
    // still be signed.
    return value && !value->GetStringBy("Contents").IsEmpty() ? value : nullptr;
}

// The password the document was opened with, as the engine takes it.
QByteArray OpenPassword(QPDFDocument* document) {
    const DocSecurityInfo security = document->GetSecurity();
    // The owner password wins when both are known; with neither set the result is an empty array.
    return (!security.ownerPassword.isEmpty() ? security.ownerPassword : security.userPassword).toUtf8();
}

// Without a parser the cross-reference table is reported as not rebuilt. The call returns only
// when the modal dialog is closed.
void ShowStatusOf(QWidget* parent, QPDFDocument* document, const QString& filePath, CPDF_Dictionary* value) {
    CPDF_Parser* parser = document->GetCPDFDocument() ? document->GetCPDFDocument()->GetParser() : nullptr;
    SignatureStatusDialog dialog(value, filePath, parser && parser->IsXRefRebuilt(), parent, OpenPassword(document));
    dialog.exec();
}

// The signed value of the field object `fieldObjNum` (or of its parent field).
CPDF_Dictionary* SignedValueOf(QPDFDocument* document, int fieldObjNum) {
    CPDF_Document* doc = document ? document->GetCPDFDocument() : nullptr;
    // Object numbers of zero or below are never looked up; they end as a null value, like an
    // object that is not a dictionary.
    CPDF_Object* object = doc && fieldObjNum > 0 ? doc->GetIndirectObject(FX_DWORD(fieldObjNum)) : nullptr;
    CPDF_Dictionary* field = object ? object->AsDictionary() : nullptr;
    // A widget of a field with several widgets carries its value on the parent.
    CPDF_Dictionary* value = SignedValue(field);
    // Only the direct parent is tried, not ancestors further up.
    if (!value && field)
        value = SignedValue(field->GetDictBy("Parent"));
    return value;
}

// How the field looks on its page: its displayed size, its page's rotation and the font and
// colour of its default appearance (the field's, else the form's).
SignatureFieldLook LookOf(CPDF_Document* document, CPDF_Dictionary* field) {
    SignatureFieldLook look;
    if (!field)
        return look;
    CFX_FloatRect rect = field->GetRectBy("Rect");
    // Rect may name its corners in any order; normalizing keeps width and height from being
    // negative, which the size test below relies on.
    rect.Normalize();
    CPDF_Dictionary* page = field->GetDictBy("P");
    int rotate = page ? page->GetIntegerBy("Rotate") : 0;
    // Brings any multiple of 90, negative or above a full turn, into 0 to 3: -90 gives -1, then 3,
    // and 450 gives 5, then 1.
    look.rotation = ((rotate / 90) % 4 + 4) % 4;
    const bool turned = look.rotation % 2 == 1;
    // An odd quarter turn swaps the sides: a 200 × 50 rectangle on a page with Rotate 90 is
    // displayed as 50 × 200.
    look.size = turned ? QSizeF(rect.Height(), rect.Width()) : QSizeF(rect.Width(), rect.Height());
    look.visible = rect.Width() >= 10 && rect.Height() >= 10;
    CFX_ByteString da = field->GetStringBy("DA");
    if (da.IsEmpty() && document && document->GetRoot() && document->GetRoot()->GetDictBy("AcroForm"))
        da = document->GetRoot()->GetDictBy("AcroForm")->GetStringBy("DA");
    const QString text = QString::fromLatin1(da.c_str());
    // In "/Helv 12 Tf 0 0 1 rg" this captures "Helv"; the size has to be there for a match but is
    // not kept.
    const QRegularExpressionMatch font = QRegularExpression(QStringLiteral("/([^\\s/]+)\\s+[-\\d.]+\\s+Tf")).match(text);
    if (font.hasMatch())
        look.fontName = font.captured(1);
    const QRegularExpressionMatch rgb =
        QRegularExpression(QStringLiteral("([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+rg")).match(text);
    const QRegularExpressionMatch grey = QRegularExpression(QStringLiteral("([\\d.]+)\\s+g\\b")).match(text);
    // An RGB colour takes precedence over a grey one, so "0 0 1 rg" gives blue and "0.5 g" a
    // medium grey. Components are clamped because QColor rejects values outside 0 to 1. With
    // neither operator the look keeps its default black.
    if (rgb.hasMatch())
        look.textColor = QColor::fromRgbF(qBound(0.0, rgb.captured(1).toDouble(), 1.0),
                                          qBound(0.0, rgb.captured(2).toDouble(), 1.0),
                                          qBound(0.0, rgb.captured(3).toDouble(), 1.0));
    else if (grey.hasMatch())
        look.textColor = QColor::fromRgbF(qBound(0.0, grey.captured(1).toDouble(), 1.0),
                                          qBound(0.0, grey.captured(1).toDouble(), 1.0),
                                          qBound(0.0, grey.captured(1).toDouble(), 1.0));
    return look;
}

}  // namespace

// Returns true only once the signed file is written, and sets signedPath only then. False covers a
// cancelled dialog as well as a refusal or failure, which has already been reported to the user,
// so callers need no message of their own.
bool SignatureDialogRunner::Sign(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                 const QString& fieldName, QString* signedPath) {
    if (!document)
        return false;
    // A field that is signed already shows its status.
    SignatureFieldLook look;
    // When no field is found, look keeps its defaults and is therefore invisible, and signing
    // still goes ahead.
    if (CPDF_Dictionary* field = FindSignatureField(document->GetCPDFDocument(), fieldName)) {
        if (CPDF_Dictionary* value = SignedValue(field)) {
            ShowStatusOf(parent, document, filePath, value);
            return false;
        }
        look = LookOf(document->GetCPDFDocument(), field);
    }
    // The signature covers the file as saved: unsaved changes would not be in it.
    if (!document->GetCPDFDocument() || filePath.isEmpty() || !QFileInfo(filePath).isFile() || document->IsModifiedFlag()) {
        SecurityPrompts::Message(QObject::tr("Please save the document before signing it."));
        return false;
    }
    // The dialog has to stay alive until SignDocumentAs is done, since its signature object holds
    // the unlocked key.
    SignatureDialog dialog(parent, look);
    dialog.LoadIdentities();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFileInfo info(filePath);
    // Only the last suffix is dropped: "contract.v2.pdf" suggests "contract.v2_signed.pdf" in the
    // same folder, so accepting the suggestion does not target the source file.
    const QString suggested = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                              QStringLiteral("_signed.pdf");
    QString target;
    if (!SecurityPrompts::AskSavePath(parent, QObject::tr("Save Signed Document"), suggested, target))
        return false;
    // A file another instance holds is not written under it, the document's own file included
    // (this process holding the lock of its own document may sign it in place).
    const std::shared_ptr<FileLocker> locker = FileLocker::Instance();
    if (locker->IsEnabled() && locker->IsLockedByOtherInstance(target)) {
        SecurityPrompts::Message(FileErrorNotifier::LockedByOtherInstanceText());
        return false;
    }
    const DocSecurityInfo security = document->GetSecurity();
    const QString password = !security.ownerPassword.isEmpty() ? security.ownerPassword : security.userPassword;
    QString error;
    if (!SignDocumentAs(dialog, filePath, password, target, fieldName, &error)) {
        SecurityPrompts::Message(QObject::tr("The document could not be signed: %1").arg(error));
        return false;
    }
    if (signedPath)
        *signedPath = target;
    return true;
}

void SignatureDialogRunner::ShowStatus(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                       int fieldObjNum) {
    ShowStatusOf(parent, document, filePath, SignedValueOf(document, fieldObjNum));
}

// Gives the status label without opening a dialog, or an empty string when the field holds no
// signature or the file is not on disk.
QString SignatureDialogRunner::StatusText(QPDFDocument* document, const QString& filePath, int fieldObjNum) {
    CPDF_Dictionary* value = SignedValueOf(document, fieldObjNum);
    if (!value || filePath.isEmpty() || !QFileInfo(filePath).isFile())
        return QString();
    // A non-null value implies a non-null document, because SignedValueOf returns null without
    // one.
    CPDF_Parser* parser = document->GetCPDFDocument() ? document->GetCPDFDocument()->GetParser() : nullptr;
    QPDFSignature signature;
    const SignatureStatus status = ComputeSignatureStatus(value, filePath, parser && parser->IsXRefRebuilt(), signature,
                                                          StrongVerificationEnabled(), OpenPassword(document));
    return status.label;
}

void SignatureDialogRunner::ShowSignedVersion(QWidget* parent, QPDFDocument* document, const QString& filePath,
                                              int fieldObjNum, int number) {
    CPDF_Dictionary* value = SignedValueOf(document, fieldObjNum);
    CPDF_Array* range = value ? value->GetArrayBy("ByteRange") : nullptr;
    // Yields -1 for a missing array, a short one or an entry that is not a number, so the range
    // check below turns all of these away.
    auto element = [range](int i) -> qint64 {
        CPDF_Object* o = range && i < range->GetCount() ? range->GetElementValue(i) : nullptr;
        return o && o->IsNumber() ? o->GetInteger() : -1;
    };
    // ByteRange holds two offset and length pairs; for [0 1000 5000 300] the second pair gives
    // 5000 + 300, so the revision is the first 5300 bytes. The sum is made in 64 bits so that it
    // cannot overflow before it is checked.
    const qint64 start = element(2), length = element(3);
    const qint64 end = start + length;
    // The signed revision ends where the second range ends, inside the file.
    if (start < 0 || length < 0 || end <= 0 || end > QFileInfo(filePath).size() || end >= INT_MAX) {
        SecurityPrompts::Message(QObject::tr("The signed version of this document cannot be shown: the signature's "
                                             "byte range does not lie inside the file."));
        return;
    }
    const QString copy = SaveDocumentRevision(filePath, int(end), number);
    auto* tab = qobject_cast<QTabPage*>(parent);
    // The parent has to be a QTabPage, as the copy is opened through its signal; a copy written
    // without one is deleted again here.
    if (copy.isEmpty() || !tab) {
        if (!copy.isEmpty())
            QFile::remove(copy);
        SecurityPrompts::Message(QObject::tr("The signed version of this document could not be written."));
        return;
    }
    // Recorded before the signal goes out, so the destructor still deletes the file if the queued
    // call never runs.
    copies_ << copy;
    // The window opens the copy after this call returns; the copy goes with the tab that shows
    // it, or at once when no tab took it.
    emit tab->openDocument(copy, 0);
    // Queued on the application object, so the search for the tab runs from the event loop and not
    // inside this call. The lambdas use the runner through this, so it must still exist when they
    // run.
    QMetaObject::invokeMethod(
        qApp,
        [this, copy] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* page = qobject_cast<QTabPage*>(widget);
                // Comparing QFileInfo objects matches the same file even where the two paths are
                // spelled differently.
                if (page && QFileInfo(page->GetFilePath()) == QFileInfo(copy)) {
                    QObject::connect(page, &QObject::destroyed, qApp, [this, copy] { RemoveCopy(copy); });
                    return;
                }
            }
            RemoveCopy(copy);
        },
        Qt::QueuedConnection);
}

// The file is deleted only while its path is still listed, so a repeated call for the same copy
// does nothing.
void SignatureDialogRunner::RemoveCopy(const QString& copy) {
    if (copies_.removeAll(copy))
        QFile::remove(copy);
}

// Deletes the copies whose tabs have not been destroyed by now.
SignatureDialogRunner::~SignatureDialogRunner() {
    for (const QString& copy : copies_)
        QFile::remove(copy);
}

void SignatureDialogRunner::ShowCertificateManager(QWidget* parent) {
    CertificateManagerDialog dialog(parent);
    dialog.exec();
}
