/*
 * Puts a detached signature into a PDF without touching the target until the signed bytes are
 * complete. A value dictionary with fixed-size placeholders is added and hung on a signature
 * field, found or new, and the document is saved in memory. The saved bytes are loaded again to
 * learn where that dictionary lies, then signed, compared with the original and written out. The
 * value's object number ties the steps together: it stays valid when the loaded document is
 * closed, which pointers into that document do not.
 */
#include "engine_ext/security/signatureplaceholder.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <limits>
#include <memory>

#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine_ext/security/qpdfsignature.h"
#include "platform/system/safefile.h"

namespace {

// Collects a save in memory.
struct MemoryRecord : FPDF_FILEWRITE_ {
    // The save hands its callback only the base pointer, so the cast back holds only while the
    // object passed is a MemoryRecord. Returning 1 reports the block as written.
    MemoryRecord() {
        version = 1;
        WriteBlock = [](FPDF_FILEWRITE_* self, const void* data, unsigned long size) {
            static_cast<MemoryRecord*>(self)->bytes.append(static_cast<const char*>(data), static_cast<int>(size));
            return 1;
        };
    }
    QByteArray bytes;
};

// The current time as a PDF date with the offset from UTC.
CFX_ByteString PdfDateNow() {
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds become minutes, and the sign is kept apart so that the remainder is not negative:
    // -12600 s gives -210, then 3 hours and 30 minutes, written "-03'30'".
    const int offset = now.offsetFromUtc() / 60;
    const int hours = qAbs(offset) / 60;
    const int minutes = qAbs(offset) % 60;
    const QString text = QStringLiteral("D:") + now.toString(QStringLiteral("yyyyMMddHHmmss")) +
                         (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
                         QStringLiteral("%1'%2'").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
    return CFX_ByteString(text.toLatin1().constData());
}

// The fully qualified name of a field dictionary, its parents followed up to a bound.
QString FullFieldName(CPDF_Dictionary* field) {
    QString name;
    // Each parent's name goes in front: "Sign" below "Form" gives "Form.Sign". A node without /T,
    // such as a bare widget of a field, adds nothing, and the bound ends a loop of parents.
    for (int depth = 0; field && depth < 32; ++depth, field = field->GetDictBy("Parent")) {
        if (!field->KeyExist("T"))
            continue;
        const QString partial = field->GetUnicodeTextBy("T").ToQString();
        name = name.isEmpty() ? partial : partial + QLatin1Char('.') + name;
    }
    return name;
}

// /FT can be inherited, so the nearest dictionary that has one decides: a widget without it below
// a "Sig" parent counts, a widget with another type of its own does not.
bool IsSignatureWidget(CPDF_Dictionary* annot) {
    if (!annot || annot->GetNameBy("Subtype") != "Widget")
        return false;
    for (int depth = 0; annot && depth < 32; ++depth, annot = annot->GetDictBy("Parent"))
        if (annot->KeyExist("FT"))
            return annot->GetNameBy("FT") == "Sig";
    return false;
}

// The field at the top of a widget's parents: the one /Fields lists.
CPDF_Dictionary* TopField(CPDF_Dictionary* field) {
    for (int depth = 0; field && field->GetDictBy("Parent") && depth < 32; ++depth)
        field = field->GetDictBy("Parent");
    return field;
}

}  // namespace

// The form's own list wins, and the pages are scanned only when it has no match. An empty name
// finds nothing, which makes AddSignaturePlaceholder create a field.
CPDF_Dictionary* FindSignatureField(CPDF_Document* document, const QString& fieldName) {
    if (!document || fieldName.isEmpty())
        return nullptr;
    for (const SignatureFieldEntry& entry : CollectSignatureFields(document))
        if (entry.name == fieldName)
            return entry.field;
    // A field the form does not list: its widget is still on its page, where the user clicked it.
    for (int i = 0, n = document->GetPageCount(); i < n; ++i) {
        CPDF_Dictionary* page = document->GetPage(i);
        CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
        for (int k = 0; annots && k < annots->GetCount(); ++k) {
            CPDF_Dictionary* annot = annots->GetDictAt(k);
            // The widget itself is returned even when its type or part of its name comes from a
            // parent; TopField climbs to the parent where that one is needed.
            if (IsSignatureWidget(annot) && FullFieldName(annot) == fieldName)
                return annot;
        }
    }
    return nullptr;
}

// Changes are not undone on failure: a 0 returned after the value was added leaves a half-prepared
// document, which the caller must not save.
FX_DWORD AddSignaturePlaceholder(CPDF_Document* document,
                                 const QString& fieldName,
                                 const QString& signerName,
                                 const QString& signerEmail,
                                 int hexBudget,
                                 const QString& reason,
                                 const QString& location) {
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    // Two hexadecimal digits make one byte, so an odd budget would lose a digit in the halving
    // below. A budget of 8 gives four "0" characters, written as the 8 digits 30303030.
    if (!root || hexBudget <= 0 || hexBudget % 2)
        return 0;

    auto value = std::make_unique<CPDF_Dictionary>();
    value->SetAtName("Type", "Sig");
    value->SetAtName("Filter", "Adobe.PPKLite");
    value->SetAtName("SubFilter", "adbe.pkcs7.detached");
    auto range = std::make_unique<CPDF_Array>();
    // The first range starts at byte 0. The other three numbers hold ten digits each, as wide as
    // the largest int, 2147483647, so that the real values fit in their place.
    range->AddInteger(0);
    for (int i = 0; i < 3; ++i)
        range->AddInteger(1234567890);
    value->SetAt("ByteRange", std::move(range));
    value->SetAt("Contents", std::make_unique<CPDF_String>(CFX_ByteString(std::string(hexBudget / 2, '0')), true));
    value->SetAtString("Name", CFX_WideString::FromQString(signerName));
    value->SetAtString("ContactInfo", CFX_WideString::FromQString(signerEmail));
    value->SetAtString("M", PdfDateNow());
    if (!reason.isEmpty())
        value->SetAtString("Reason", CFX_WideString::FromQString(reason));
    if (!location.isEmpty())
        value->SetAtString("Location", CFX_WideString::FromQString(location));
    // The document owns the dictionary from here on and `value` is empty, so the field can refer
    // to it only by this number.
    const FX_DWORD valueNum = document->AddIndirectObject(std::move(value));
    if (!valueNum)
        return 0;

    CPDF_Dictionary* form = root->GetDictBy("AcroForm");
    if (!form) {
        auto newForm = std::make_unique<CPDF_Dictionary>();
        newForm->SetAt("Fields", std::make_unique<CPDF_Array>());
        const FX_DWORD formNum = document->AddIndirectObject(std::move(newForm));
        // The form is read back through the root, because the local pointer gave its dictionary
        // away.
        root->SetAtReference("AcroForm", document, formNum);
        form = root->GetDictBy("AcroForm");
    }
    if (!form)
        return 0;
    // 3 is 1 (signatures exist) plus 2 (append only). /NeedAppearances goes because it asks
    // readers to rebuild the field appearances, which would alter the document after signing.
    form->SetAtInteger("SigFlags", 3);
    form->RemoveAt("NeedAppearances");

    CPDF_Dictionary* field = FindSignatureField(document, fieldName);
    if (field) {
        // A widget on its page that the form does not list joins the form, so that readers
        // find the signature in the field that shows it.
        CPDF_Dictionary* top = TopField(field);
        // The comparison is by dictionary, not by name, so a field that was found on a page is
        // recognized as missing from the form.
        bool listed = false;
        for (const SignatureFieldEntry& entry : CollectSignatureFields(document))
            listed = listed || entry.field == field;
        // /Fields lists top-level fields, hence the topmost parent and not the widget. It is added
        // by reference, which needs an object number.
        if (!listed && top && top->GetObjNum()) {
            CPDF_Array* fields = form->GetArrayBy("Fields");
            if (!fields) {
                form->SetAt("Fields", std::make_unique<CPDF_Array>());
                fields = form->GetArrayBy("Fields");
            }
            fields->AddReference(document, top->GetObjNum());
        }
    }
    // Field and widget are one dictionary here, listed both in the form's /Fields and in the
    // page's /Annots.
    if (!field) {
        CPDF_Dictionary* page = document->GetPage(0);
        if (!page || !page->GetObjNum())
            return 0;
        auto widget = std::make_unique<CPDF_Dictionary>();
        widget->SetAtName("FT", "Sig");
        widget->SetAtName("Type", "Annot");
        widget->SetAtName("Subtype", "Widget");
        // Without a name the value's number makes one: object 57 gives "Signature57".
        widget->SetAtString("T", CFX_WideString::FromQString(fieldName.isEmpty() ? QStringLiteral("Signature%1").arg(valueNum) : fieldName));
        widget->SetAtRect("Rect", CFX_FloatRect(0, 0, 0, 0));
        // 132 is 128 (locked) plus 4 (print). The empty rectangle above is what keeps the field
        // invisible.
        widget->SetAtInteger("F", 132);
        widget->SetAtReference("P", document, page->GetObjNum());
        const FX_DWORD widgetNum = document->AddIndirectObject(std::move(widget));
        CPDF_Array* fields = form->GetArrayBy("Fields");
        if (!fields) {
            form->SetAt("Fields", std::make_unique<CPDF_Array>());
            fields = form->GetArrayBy("Fields");
        }
        fields->AddReference(document, widgetNum);
        CPDF_Array* annots = page->GetArrayBy("Annots");
        if (!annots) {
            page->SetAt("Annots", std::make_unique<CPDF_Array>());
            annots = page->GetArrayBy("Annots");
        }
        annots->AddReference(document, widgetNum);
        // The widget was moved into the document, so it is fetched again by number.
        field = document->GetIndirectObject(widgetNum)->AsDictionary();
    }
    // An earlier /V of a field that already existed is replaced. SignDocumentFile recognizes the
    // field by this reference.
    field->SetAtReference("V", document, valueNum);
    return valueNum;
}

bool SignDocumentFile(QPDFSignature* signature,
                      const QString& inPath,
                      const QString& outPath,
                      const QString& fieldName,
                      const char* password,
                      QString* error,
                      const QString& reason,
                      const QString& location,
                      const SignatureFieldHook& prepareField) {
    // Gives every failing check one way out: the reason is stored if the caller wants it, and the
    // result is false.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!signature || signature->GetHexBudget() <= 0)
        return fail(QStringLiteral("no signing certificate selected"));
    const QByteArray in = QFile::encodeName(inPath);
    FPDF_DOCUMENT handle = FPDF_LoadDocument(in.constData(), password);
    if (!handle)
        return fail(QStringLiteral("cannot open the document (load code %1)").arg(FPDF_GetLastError()));
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    const FX_DWORD valueNum = AddSignaturePlaceholder(doc, fieldName, signature->GetSignerName(),
                                                      signature->GetSignerEmail(), signature->GetHexBudget(), reason,
                                                      location);
    if (valueNum && prepareField) {
        // The field is found by its /V and not by name, since an empty name led to a generated
        // one. The hook's changes are made before the save, so they become part of the signed
        // bytes.
        for (const SignatureFieldEntry& entry : CollectSignatureFields(doc)) {
            CPDF_Object* v = entry.field->GetElement("V");
            if (v && v->AsReference() && v->AsReference()->GetRefObjNum() == valueNum) {
                prepareField(doc, entry.field);
                break;
            }
        }
    }
    // The document with its placeholder is saved and signed in memory; the target is replaced
    // only by the signed file.
    MemoryRecord placeholder;
    // The write guard: the signed file keeps the pages and the form, the new field included.
    const CPDF_OutputCheck guard(doc, CPDF_OutputCheck::kSameContent);
    // Copied now because the parser goes away with the document, while the check that needs the
    // password runs after the signing.
    const CFX_ByteString guardPassword = doc->GetParser() ? doc->GetParser()->GetPassword() : CFX_ByteString();
    // Without a placeholder nothing is saved. The incremental save appends the changes, so the
    // bytes covered by earlier signatures stay as they are.
    const bool saved = valueNum && SaveDocumentAs(doc, &placeholder, FPDF_INCREMENTAL, 0, false);
    FPDF_CloseDocument(handle);
    // QPDFSignature keeps its byte ranges as int, so larger files are refused.
    if (!saved || placeholder.bytes.size() >= std::numeric_limits<int>::max())
        return fail(QStringLiteral("the signature field could not be added or the file not saved"));
    QByteArray bytes = std::move(placeholder.bytes);

    // Only the saved file tells where the value dictionary lies. The loaded document reads from
    // `bytes`, so it is closed before the signing changes them.
    FPDF_DOCUMENT reloaded = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), password);
    qint64 offset = -1;
    if (reloaded) {
        CPDF_Parser* parser = CPDFDocumentFromFPDFDocument(reloaded)->GetParser();
        offset = parser ? static_cast<qint64>(parser->GetObjectOffset(valueNum)) : -1;
        FPDF_CloseDocument(reloaded);
    }
    // The offset is still -1 when the reload failed or there was no parser.
    if (offset <= 0 || !signature->SignBytes(bytes, offset))
        return fail(QStringLiteral("the signature could not be written"));
    // The check sees the signed bytes, exactly those written below; an empty text means that they
    // pass.
    const std::string refused = guard.Check(bytes.toStdString(), guardPassword);
    if (!refused.empty())
        return fail(QString::fromStdString(refused));
    QString writeError;
    // The first and only use of the target path: a failure in any step above leaves that file as
    // it was.
    if (!WriteFileSafely(outPath, bytes, &writeError))
        return fail(QStringLiteral("the signed file could not replace the target: ") + writeError);
    return true;
}
