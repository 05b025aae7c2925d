/*
 * Judges a signature stored in a PDF and shows the result in a dialog. ComputeSignatureStatus
 * copies the texts of the signature dictionary, sets up a QPDFSignature with file name, byte range
 * and validation data, and then lets it verify; that order matters, as Verify works on what was
 * set before. With the strong check on, CheckRevisionChanges opens the file twice in memory, whole
 * and cut at the signed end, and can lower the result. The result number, revocation and the check
 * of the signature bytes in the file then select verdict and wording. The dialog runs all this
 * once in its constructor and keeps the QPDFSignature for the certificate view.
 */
#include "security/signaturestatus.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <QDateTime>
#include <QStringList>
#include <QFile>

#include <memory>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine_ext/security/qpdfsignature.h"
#include "platform/crypto/certificatedialog.h"

namespace {
// Free functions have no tr(), so they and the dialog look their strings up under this one
// context. The translations are keyed by it; another name here would show the source texts
// untranslated.
const char kContext[] = "SignatureDialog";

QString text(const char* source) {
    return QCoreApplication::translate(kContext, source);
}
// A document opened from bytes it does not own; closed with the holder.
struct MemoryDocument {
    // FPDF_LoadMemDocument reads from this buffer for as long as the document is open, so the
    // bytes must be neither changed nor released before handle is closed.
    QByteArray bytes;
    FPDF_DOCUMENT handle = nullptr;
    MemoryDocument(QByteArray data, const QByteArray& password) : bytes(std::move(data)) {
        // An empty password is passed as null. If loading fails, handle stays null and get()
        // returns null, which callers have to test.
        handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), password.isEmpty() ? nullptr : password.constData());
    }
    // The destructor body runs before the members are destroyed, so bytes still exists while the
    // document is being closed.
    ~MemoryDocument() {
        if (handle)
            FPDF_CloseDocument(handle);
    }
    CPDF_Document* get() const { return handle ? CPDFDocumentFromFPDFDocument(handle) : nullptr; }
};

// Where an object's bytes begin in the file: its own offset, or its object stream's.
qint64 StoredOffset(const CPDF_Parser* parser, FX_DWORD objnum) {
    // A compressed object has no offset of its own. If object 12 lies in object stream 40 and that
    // stream starts at byte 9000, the answer for 12 is 9000.
    if (parser->GetObjectType(objnum) == CPDF_Parser::OBJ_COMPRESSED)
        objnum = parser->GetObjectStreamNum(objnum);
    // Number 0 gives -1, which is below any positive end, so CheckRevisionChanges takes such an
    // object as part of the signed revision.
    return objnum ? qint64(parser->GetObjectOffset(objnum)) : -1;
}

// The type an object is judged by: its (stream dictionary's) Type; an annotation's Type is
// optional, so a dictionary with a Subtype and a Rect counts as one.
CFX_ByteString JudgedType(CPDF_Object* object) {
    CPDF_Dictionary* dict = object ? object->GetDict() : nullptr;
    if (!dict)
        return CFX_ByteString();
    CFX_ByteString type = dict->GetNameBy("Type");
    // Streams are left out, so a stream whose dictionary happens to hold both keys keeps its empty
    // type and is compared as a whole.
    if (type.IsEmpty() && dict->KeyExist("Subtype") && dict->KeyExist("Rect") && !object->AsStream())
        type = "Annot";
    return type;
}

// A missing object on either side counts as a difference.
bool Identical(const CPDF_Object* a, const CPDF_Object* b) {
    return a && b && a->IsIdentical(b);
}

// Every entry of the two dictionaries but the `free` ones must be the same in both: none added,
// none changed, none taken away.
bool SameEntries(CPDF_Dictionary* now, CPDF_Dictionary* then, std::initializer_list<const char*> free,
                 CFX_ByteString* which) {
    // Compares by content: key == k tests the characters of the name, not the pointers.
    auto isFree = [&free](const CFX_ByteString& key) {
        for (const char* k : free)
            if (key == k)
                return true;
        return false;
    };
    // This pass finds changed and added entries. An entry that resolves to nothing in the newer
    // dictionary is passed over here and left to the second pass.
    for (const CFX_ByteString& key : now->GetKeys()) {
        if (isFree(key))
            continue;
        // Both values are resolved first, so a value moved from the dictionary into an object of
        // its own still compares by its content.
        CPDF_Object* a = now->GetDirectObjectBy(key);
        CPDF_Object* b = then->GetDirectObjectBy(key);
        if (a && (!b || !a->IsIdentical(b))) {
            *which = key;
            return false;
        }
    }
    // Entries taken away cannot show up in the first pass, which walks the newer keys, so the
    // older keys are walked too. The key is written to which just before false is returned; on
    // true it is untouched.
    for (const CFX_ByteString& key : then->GetKeys()) {
        if (!isFree(key) && then->GetDirectObjectBy(key) && !now->GetDirectObjectBy(key)) {
            *which = key;
            return false;
        }
    }
    return true;
}

QString UtcText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QStringLiteral(" UTC");
}

// The lines on the time stamp, the time the signer was judged at and revocation.
QString VerificationDetails(const CmsVerification& v, bool documentTimeStamp) {
    // Each part adds at most one line, and with nothing to report the result is empty, which the
    // caller uses to leave out the paragraph. For a document time stamp the first line is dropped,
    // because there the signature is itself the time stamp.
    QStringList lines;
    const CmsTimeStamp& stamp = v.timeStamp;
    if (stamp.state == CmsTimeStamp::Checked && !documentTimeStamp)
        lines << text("The signing time %1 is time stamped by %2.").arg(UtcText(stamp.time), stamp.authority);
    else if (stamp.state == CmsTimeStamp::Refused)
        lines << text("The time stamp of the signature does not match it and was refused.");
    else if (stamp.state == CmsTimeStamp::Untrusted)
        lines << text("The time stamp by %1 is not from a trusted identity; its time was not used.").arg(stamp.authority);
    // A signer judged at the present time needs no remark. Otherwise the line names the time used
    // and where it came from: the time stamp's authority, or the signer's clock for the remaining
    // case.
    if (v.judgedAt != CmsVerification::Now) {
        const QString source = v.judgedAt == CmsVerification::TimeStampTime
                                   ? text("time stamped by %1").arg(stamp.authority)
                                   : text("the signer's own clock");
        // Both sentences take the time as %1 and the source as %2, so one arg call serves either;
        // a translation must keep both markers.
        lines << (v.expiredAtSigning
                      ? text("The signer's certificate was already outside its validity at the signing time %1 (%2).")
                      : text("The signer's certificate is outside its validity now; it was judged at the signing "
                             "time %1 (%2)."))
                     .arg(UtcText(v.signingTime), source);
    }
    if (v.revocation == CmsVerification::Revoked)
        lines << text("The signer's certificate has been revoked (%1 carried by the document).").arg(v.revocationSource);
    else if (v.revocation == CmsVerification::NotRevoked)
        lines << text("The signer's certificate is not revoked (%1 carried by the document).").arg(v.revocationSource);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool StrongVerificationEnabled() {
    // Read from the settings at each call, so a changed preference applies to the next dialog
    // opened.
    return GlobalSettings::Instance()->Value(QStringLiteral("strong_verification_sig"), false).toBool();
}

// Walks the objects of the current file that are stored at or after end and compares each with its
// signed form, stopping at the first difference. The result stays Unchanged if none is found.
RevisionCheck CheckRevisionChanges(const QString& filePath, qint64 end, const QByteArray& password) {
    RevisionCheck check;
    QFile file(filePath);
    // The end comes from the document and may be nonsense: a missing byte range gives -1 + -1 = -2
    // and is turned away here. The INT_MAX limit keeps the later casts to int exact.
    if (!file.open(QIODevice::ReadOnly) || end <= 0 || end > file.size() || file.size() >= INT_MAX) {
        check.result = RevisionCheck::Unopenable;
        return check;
    }
    QByteArray all = file.readAll();
    file.close();
    // The signed part has to be copied out before all is moved into the first document below,
    // since the move leaves all without its bytes.
    QByteArray signedBytes = all.left(int(end));
    const MemoryDocument current(std::move(all), password);
    const MemoryDocument revision(std::move(signedBytes), password);
    CPDF_Document* now = current.get();
    CPDF_Document* then = revision.get();
    // A damaged or wrongly cut file can open without a parser or a catalog; both are dereferenced
    // below, so their absence is reported as Unopenable rather than as a change.
    if (!now || !then || !now->GetParser() || !then->GetParser() || !now->GetRoot() || !then->GetRoot()) {
        check.result = RevisionCheck::Unopenable;
        return check;
    }
    const CPDF_Parser* nowParser = now->GetParser();
    const CPDF_Parser* thenParser = then->GetParser();
    // Exempt: the Info dictionary (read, never made) and the form dictionary.
    const FX_DWORD infoNum = nowParser->GetInfoObjNum();
    // GetElement is used so that a reference stays visible and its number can be exempted. A form
    // written directly into the catalog leaves formNum at 0 and is covered by the AcroForm
    // exemption in the catalog's comparison.
    CPDF_Object* form = now->GetRoot()->GetElement("AcroForm");
    const FX_DWORD formNum = form && form->AsReference() ? form->AsReference()->GetRefObjNum() : 0;
    const FX_DWORD rootNum = nowParser->GetRootObjNum();

    for (FX_DWORD n : nowParser->GetStoredObjNums()) {
        // With end at 50000, an object stored at 48000 belongs to the signed revision and is
        // skipped, while one at 61200 was written later and goes on to be compared.
        if (n == 0 || n == infoNum || n == formNum || StoredOffset(nowParser, n) < end)
            continue;
        // Written after signing; new objects count only through the ones that refer to them.
        if (n > thenParser->GetLastObjNum() || thenParser->IsObjectFree(n))
            continue;
        CPDF_Object* a = now->GetIndirectObject(n);
        CPDF_Object* b = then->GetIndirectObject(n);
        if (!a || !b)
            continue;
        // The root is recognised by its number, so it gets the catalog's rules whatever its Type
        // entry says.
        const CFX_ByteString type = n == rootNum ? CFX_ByteString("Catalog") : JudgedType(a);
        CFX_ByteString which;
        bool same = true;
        if (type == "Annot") {
            CPDF_Dictionary* ad = a->GetDict();
            CPDF_Dictionary* bd = b->AsDictionary();
            // Every annotation must keep its place on the page. Beyond that, one whose field type
            // is Sig, on itself or on its direct parent, is not compared further, while any other
            // has to be identical.
            if (!bd || ad->GetRectBy("Rect") != bd->GetRectBy("Rect")) {
                same = false;
                which = "Rect";
            } else if (ad->GetNameBy("FT") != "Sig" && !(ad->GetDictBy("Parent") && ad->GetDictBy("Parent")->GetNameBy("FT") == "Sig")) {
                same = Identical(a, b);
            }
        } else if (type == "Page") {
            CPDF_Dictionary* bd = b->AsDictionary();
            // The free list is empty, so even an added entry counts: a page that gains Annots
            // after signing is reported as changed, with Annots in which.
            same = bd && SameEntries(a->GetDict(), bd, {}, &which);
        } else if (type == "Catalog") {
            CPDF_Dictionary* bd = b->AsDictionary();
            // These four entries may be added, replaced or dropped after signing, for instance
            // when validation data is appended under DSS. Any other difference in the catalog
            // counts as a change.
            same = bd && SameEntries(a->GetDict(), bd, {"AcroForm", "Metadata", "DSS", "Perms"}, &which);
        } else if (type == "Metadata" || type == "Sig") {
            same = true;
        } else {
            // Covers the remaining types and objects without one, such as fonts, content streams
            // and plain arrays; they have no entries that may differ.
            same = Identical(a, b);
        }
        if (!same) {
            check.result = RevisionCheck::Changed;
            // Gives, for example, "object 7 (Page) changed: Annots". Where objects were compared
            // as a whole, which is empty and the text ends after "changed". The caller writes this
            // to the log, not into the summary.
            check.detail = QStringLiteral("object %1 (%2) changed").arg(n).arg(QString::fromLatin1(type.c_str()));
            if (!which.IsEmpty())
                check.detail += QStringLiteral(": ") + QString::fromLatin1(which.c_str());
            return check;
        }
    }
    return check;
}

QString SigningTimeText(const QString& stored) {
    // The inserts below use fixed positions, so the length must be exact: 2 for "D:", 14 digits
    // and 7 for the zone make 23. A date ending in Z has 17 characters and is returned as stored.
    if (!stored.startsWith(QLatin1String("D:")) || stored.size() != 23)
        return stored;
    QString t = stored.mid(2);
    // Each insert shifts the rest by one, so the positions count the separators already placed and
    // the order must stay. 20240131093015+01'00' becomes 2024/0131..., 2024/01/31..., and in the
    // end 2024/01/31 09:30:15+01'00'.
    t.insert(4, QLatin1Char('/'));
    t.insert(7, QLatin1Char('/'));
    t.insert(10, QLatin1Char(' '));
    t.insert(13, QLatin1Char(':'));
    t.insert(16, QLatin1Char(':'));
    return t;
}

SignatureStatus ComputeSignatureStatus(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                                       QPDFSignature& signature, bool strongCheck, const QByteArray& password) {
    SignatureStatus status;
    const QString altered = text("The document has been altered or corrupted since the signatures was applied.");
    // This sentence is also searched for near the end, where it is replaced if bytes follow the
    // signed revision. A branch that words it differently would escape that replacement.
    const QString unchanged = text("Document has not been changed since the signatures was applied.");
    const QString identityUnknown =
        text("The signers identity is unknown because it has not been include in your list of trusted identities "
             "and none of its parent certificates is trust identities.");
    const QString badRange = text("Details: The signature byte range is invalid");
    // Without a value dictionary the verdict keeps its default, Invalid, signerKnown stays false
    // and signature is not touched.
    if (!value) {
        status.label = text("Signature is INVALID");
        status.summary = altered;
        return status;
    }
    status.date = SigningTimeText(value->GetUnicodeTextBy("M").ToQString());
    status.location = value->GetUnicodeTextBy("Location").ToQString();
    status.reason = value->GetUnicodeTextBy("Reason").ToQString();
    status.signer = value->GetUnicodeTextBy("Name").ToQString();
    status.contact = value->GetUnicodeTextBy("ContactInfo").ToQString();

    CPDF_Array* range = value->GetArrayBy("ByteRange");
    // A missing array, one that is too short and an element that is not a number all give -1, so
    // malformed input reaches the checks as a negative number.
    auto element = [range](int i) {
        CPDF_Object* o = range && i < range->GetCount() ? range->GetElementValue(i) : nullptr;
        return o && o->IsNumber() ? o->GetInteger() : -1;
    };
    const CFX_ByteString raw = value->GetStringBy("Contents");
    // The signature is binary and may contain zero bytes, so its length is passed along; without
    // it the copy would stop at the first zero.
    const QByteArray contents(raw.c_str(), raw.GetLength());
    signature.SetFileName(filePath);
    // For a ByteRange of [0 1000 9000 500] this passes 1000, 9000 and 500: the first part's
    // length, then the second part's start and length.
    signature.SetByteRange(element(1), element(2), element(3));
    const bool documentTimeStamp = value->GetNameBy("SubFilter") == "ETSI.RFC3161";
    {
        // The security store is read from the catalog of the file as saved.
        QFile file(filePath);
        // A file that cannot be read, or is too large for a QByteArray, gives empty bytes and so
        // counts as having no security store.
        QByteArray bytes = file.open(QIODevice::ReadOnly) && file.size() < INT_MAX ? file.readAll() : QByteArray();
        const bool store = bytes.contains("/DSS");
        // The file is parsed here only if the name /DSS occurs in it. The document closes at the
        // end of this block, before Verify runs, so no pointer into it may be used after that.
        const MemoryDocument document(store ? std::move(bytes) : QByteArray(), password);
        signature.PrepareVerification(store ? document.get() : nullptr, value);
    }
    // As used below, 1 means verified with a trusted signer, 0 verified without that trust, and a
    // negative number failed.
    int r = signature.Verify(contents);
    const CmsVerification& verification = signature.GetVerification();
    const bool revoked = verification.revocation == CmsVerification::Revoked;
    // A revoked signer's certificate can still be shown, even where r is negative.
    status.signerKnown = r >= 0 || revoked;
    const CmsTimeStamp& stamp = verification.timeStamp;
    // A checked time stamp takes the place of the time in M, which is whatever the signing program
    // wrote there.
    if (stamp.state == CmsTimeStamp::Checked)
        status.date = UtcText(stamp.time) + QStringLiteral(" (") + text("time stamped by %1").arg(stamp.authority) +
                      QLatin1Char(')');
    QString revisionNote;
    if (r >= 0 && strongCheck) {
        // The signed revision ends where the second range ends, for example 9000 + 500 = 9500. The
        // first operand is widened so the sum cannot overflow an int.
        const RevisionCheck check = CheckRevisionChanges(filePath, qint64(element(2)) + element(3), password);
        if (check.result == RevisionCheck::Changed) {
            // Turns a signature that verified into an Invalid one in the branches below.
            r = -1;
            Logger::Instance()->Log(QStringLiteral("Signature"), check.detail);
        } else if (check.result == RevisionCheck::Unopenable) {
            // What changed after signing cannot be told: the signature is not trusted blindly.
            r = 0;
            revisionNote = text("The signed version of the document could not be opened, so the changes made "
                                "after signing could not be checked.");
        }
    }
    status.wholeFile = (r >= 0 || revoked) && signature.IsWholeFileSigned();
    // Has to come before the test for r < 0: with a revoked signer and intact signature bytes, the
    // verdict is Invalid but the summary must not blame the document for being altered.
    if (revoked && !xrefRebuilt && signature.CheckSignatureInFile(contents)) {
        status.verdict = SignatureStatus::Invalid;
        status.label = text("Signature is INVALID");
        status.summary = unchanged;
    } else if (xrefRebuilt || r < 0) {
        // A rebuilt cross-reference table leads here even if the signature itself verified with r
        // at 1.
        status.verdict = SignatureStatus::Invalid;
        status.label = text("Signature is INVALID");
        status.summary = altered;
    } else if (!signature.CheckSignatureInFile(contents)) {
        status.verdict = SignatureStatus::Invalid;
        status.label = r == 1 ? badRange : altered;
        status.summary = r == 1 ? altered : badRange;
    } else if (r == 1) {
        status.verdict = SignatureStatus::Valid;
        status.label = text("Signature is VALID");
        status.summary = unchanged;
    } else {
        status.verdict = SignatureStatus::Unknown;
        status.label = text("Signature validity is UNKNOWN");
        // A signer outside its validity at the signing time, or a refused time stamp, is told
        // by the details below; any other unknown signer is not trusted.
        const bool byTime = verification.expiredAtSigning || stamp.state == CmsTimeStamp::Refused;
        status.summary = unchanged;
        // The revision note takes precedence, because r may have been lowered to 0 for a signer
        // who is in fact trusted; the sentence on unknown identity would then be false.
        if (!revisionNote.isEmpty() || !byTime)
            status.summary += QStringLiteral("\n\n") + (revisionNote.isEmpty() ? identityUnknown : revisionNote);
    }
    // Bytes after the signed revision: the verdict stands for that revision, not for the file.
    if ((status.verdict != SignatureStatus::Invalid || revoked) && !status.wholeFile) {
        // Works by finding the unchanged sentence, so summaries that say altered stay as they are,
        // and whatever was appended to the sentence is kept.
        status.summary.replace(unchanged, text("The document has been changed since it was signed. The signed "
                                               "version opens from the Signatures panel."));
    }
    // After a failed check the verification data describes nothing proven, so it is left out,
    // except for a revoked signer, where it gives the reason for the verdict.
    const QString details = r >= 0 || revoked ? VerificationDetails(verification, documentTimeStamp) : QString();
    if (!details.isEmpty())
        status.summary += QStringLiteral("\n\n") + details;
    return status;
}

// The status is computed before any widget exists, so files are read and checked while the
// constructor runs. value is needed only during that call and is not kept.
SignatureStatusDialog::SignatureStatusDialog(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                                             QWidget* parent, const QByteArray& password)
    : QDialog(parent), signature_(new QPDFSignature) {
    setWindowTitle(QCoreApplication::translate(kContext, "Signature Properties"));
    status_ = ComputeSignatureStatus(value, filePath, xrefRebuilt, *signature_, StrongVerificationEnabled(), password);
    Logger::Instance()->Log(QStringLiteral("Signature"), status_.label + QStringLiteral(": ") + status_.summary);

    auto* layout = new QVBoxLayout(this);
    auto* verdictRow = new QHBoxLayout;
    auto* pix = new QLabel(this);
    pix->setObjectName(QStringLiteral("label_pix"));
    const QStyle::StandardPixmap icon = status_.verdict == SignatureStatus::Valid     ? QStyle::SP_DialogApplyButton
                                        : status_.verdict == SignatureStatus::Unknown ? QStyle::SP_MessageBoxQuestion
                                                                                      : QStyle::SP_MessageBoxCritical;
    pix->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    auto* label = new QLabel(status_.label, this);
    label->setObjectName(QStringLiteral("label_sig"));
    verdictRow->addWidget(pix);
    verdictRow->addWidget(label, 1);
    layout->addLayout(verdictRow);
    auto* summary = new QTextEdit(this);
    summary->setObjectName(QStringLiteral("textEdit_summary"));
    summary->setReadOnly(true);
    summary->setPlainText(status_.summary);
    layout->addWidget(summary);
    auto* form = new QFormLayout;
    // Each row holds the visible label, then the object name and the text of its field.
    const QList<QPair<QString, QPair<const char*, QString>>> rows = {
        {QCoreApplication::translate(kContext, "Signed by:"), {"le_signed", status_.signer}},
        {QCoreApplication::translate(kContext, "Date:"), {"le_date", status_.date}},
        {QCoreApplication::translate(kContext, "Reason:"), {"le_reason", status_.reason}},
        {QCoreApplication::translate(kContext, "Location:"), {"le_location", status_.location}},
        {QCoreApplication::translate(kContext, "Contact:"), {"le_contact", status_.contact}}};
    for (const auto& row : rows) {
        auto* edit = new QLineEdit(row.second.second, this);
        edit->setObjectName(QLatin1String(row.second.first));
        edit->setReadOnly(true);
        form->addRow(row.first, edit);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* info = buttons->addButton(QCoreApplication::translate(kContext, "Info"), QDialogButtonBox::ActionRole);
    info->setObjectName(QStringLiteral("pb_info_2"));
    // Info stays disabled unless a signer is known, so the handler below does not ask signature_
    // for a certificate after a failed check.
    info->setEnabled(status_.signerKnown);
    connect(info, &QPushButton::clicked, this, [this] {
        CertificateDialog dialog(signature_->GetSignerCertificate(), signature_->GetSignerChain(), this);
        dialog.exec();
    });
    // Close has the reject role in a QDialogButtonBox, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// signature_ is a plain pointer outside Qt's parent ownership. The header only declares its class,
// so the delete must stand here, where the type is complete.
SignatureStatusDialog::~SignatureStatusDialog() {
    delete signature_;
}
