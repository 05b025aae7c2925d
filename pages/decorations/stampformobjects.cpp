/*
 * Turns a page of a stamp file into a form XObject inside another document. LoadDynamicStamp opens
 * the file, has FillStampFields write the two text fields and draws the widgets into the page.
 * CreateStampFormObject then joins the page's content, copies its resources and builds the object,
 * so filling has to come first for the texts to show. PageStampSource offers these steps to the
 * page view through the StampSource interface, and InstallStampSource registers it.
 */
#include "pages/decorations/stampformobjects.h"

#include <QDateTime>

#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/docutil/docutil.h"

// FieldNamed compares full names exactly, so both names must match those in the stamp file to the
// letter.
const char kStampFileNameField[] = "Text Field File_Name";
const char kStampUserNameField[] = "Text Field User_Name_and_Date";

namespace {

CPDF_FormField* FieldNamed(CPDF_InterForm& form, const char* name) {
    const CFX_WideString wide = CFX_WideString::FromQString(QString::fromLatin1(name));
    for (int i = 0, n = form.CountFields(wide); i < n; ++i) {
        // The lookup by name is not relied on to be exact; a field counts only when its full name
        // is equal.
        CPDF_FormField* field = form.GetField(i, wide);
        if (field && field->GetFullName() == wide)
            return field;
    }
    return nullptr;
}

// Sets the text field's value and draws its widgets anew; a missing field or one that refuses
// the value leaves the stamp as it is.
void FillField(CPDF_InterForm& form, const char* name, const QString& value) {
    CPDF_FormField* field = FieldNamed(form, name);
    if (!field || !field->SetValue(CFX_WideString::FromQString(value)))
        return;
    // Drawn only after the value is accepted, since the appearance shows the value.
    CPDF_AppearanceGenerator::GenerateField(field);
}

void AppendDecoded(QByteArray& buffer, const CPDF_Stream* stream) {
    // Each stream may be compressed in its own way, so the parts are decoded before they are
    // joined. The new stream therefore needs no filter entry.
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    buffer.append(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

}  // namespace

std::unique_ptr<CPDF_Document> LoadDynamicStamp(const QString& path, int pageIndex, const QString& fileNameText,
                                                const QString& userText) {
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), "");
    // Ownership is taken at once, so each early return below closes the file. A file that did not
    // open gives a null document.
    std::unique_ptr<CPDF_Document> document(CPDFDocumentFromFPDFDocument(handle));
    if (!document)
        return nullptr;
    int type = 0;
    // The pages of a dynamic XFA form are laid out from its template at run time, so there is no
    // page content to turn into a stamp.
    if (CPDF_GetXFAType(document.get(), &type) && type == DOCTYPE_DYNAMIC_XFA)
        return nullptr;
    CPDF_Dictionary* pageDict = pageIndex >= 0 ? document->GetPage(pageIndex) : nullptr;
    if (!pageDict)
        return nullptr;
    // No script runtime fills the fields here: the values are set the way the stamp's field
    // script would set them, as data, and the widgets are drawn into the page so that the
    // form made from its content shows them.
    if (!fileNameText.isEmpty() || !userText.isEmpty()) {
        // The form works on the document and is gone before the document is handed to the caller.
        // Flattening follows the filling because it draws the appearances made there. With both
        // texts empty the page stays as the file has it.
        CPDF_InterForm form(document.get());
        FillStampFields(form, fileNameText, userText);
        form.FlattenPage(pageDict);
    }
    return document;
}

void FillStampFields(CPDF_InterForm& form, const QString& fileNameText, const QString& userText) {
    form.LoadAllPages();
    if (!fileNameText.isEmpty())
        FillField(form, kStampFileNameField, fileNameText);
    if (!userText.isEmpty()) {
        // The new text is built from the field as it stands, so the field is looked up before
        // FillField overwrites it.
        CPDF_FormField* field = FieldNamed(form, kStampUserNameField);
        FillField(form, kStampUserNameField,
                  DynamicStampUserText(form.GetDocument(), field, userText, QDateTime::currentDateTime()));
    }
}

std::unique_ptr<CPDF_FormObject> CreateStampFormObject(CPDF_Document* stamp, const QRectF& rect, int pageIndex,
                                                       CPDF_Document* target, CPDF_Dictionary* pageResources,
                                                       DecorationKind kind, int rotation) {
    if (!stamp || !target)
        return nullptr;
    stamp->ReloadPages();
    CPDF_Dictionary* pageDict = pageIndex >= 0 ? stamp->GetPage(pageIndex) : nullptr;
    CPDF_Object* contents = pageDict ? pageDict->GetElementValue("Contents") : nullptr;
    if (!contents)
        return nullptr;
    QByteArray buffer;
    // Contents may be one stream or an array of streams. Array entries that are not streams are
    // skipped.
    if (CPDF_Array* parts = contents->AsArray()) {
        bool first = true;
        for (FX_DWORD i = 0; i < parts->GetCount(); ++i) {
            CPDF_Object* part = parts->GetElementValue(i);
            CPDF_Stream* stream = part ? part->AsStream() : nullptr;
            if (!stream)
                continue;
            // The break keeps the last token of one part from running into the first of the next:
            // "Q" followed by "q" would read as "Qq". A skipped entry adds no break.
            if (!first)
                buffer.append('\n');
            first = false;
            AppendDecoded(buffer, stream);
        }
    } else if (CPDF_Stream* stream = contents->AsStream()) {
        AppendDecoded(buffer, stream);
    }

    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    // Only the size of the rectangle counts, not its position: 200 x 100 at (50, 70) gives the box
    // 0 0 200 100.
    dict->SetAtRect("BBox", CFX_FloatRect(0, 0, float(rect.width()), float(rect.height())));
    dict->SetAt("Matrix", CreateRotationMatrixArray(rotation));
    auto pieceInfo = std::make_unique<CPDF_Dictionary>();
    pieceInfo->SetAt("ADBE_CompoundType", std::make_unique<CPDF_Dictionary>());
    SetDecorationKind(pieceInfo.get(), kind);
    SetDecorationLastModified(pieceInfo.get(), QString());
    dict->SetAt("PieceInfo", std::move(pieceInfo));

    // The stamp's resources come over with everything they reach, each object once: the
    // importer's number map ends cycles.
    CPDF_Object* ownResources = pageDict->GetElementValue("Resources");
    std::unique_ptr<CPDF_Object> resources;
    if (ownResources && ownResources->AsDictionary()) {
        CPDF_ObjectImporter importer(target, stamp);
        resources = importer.ImportDirectObject(ownResources);
    }
    // A page without a resource dictionary of its own still gets an empty one, so the form always
    // has its entry.
    if (!resources || !resources->AsDictionary())
        resources = std::make_unique<CPDF_Dictionary>();
    dict->SetAt("Resources", std::move(resources));
    // Fetched while dict is still at hand. The move into the stream passes on ownership without
    // moving the dictionary, so the pointer stays good.
    CPDF_Dictionary* copiedResources = dict->GetDictBy("Resources");

    auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(buffer.constData()),
                                                size_t(buffer.size()), std::move(dict));
    // The target document owns the stream from the next line on; this pointer is what the form is
    // built on, so the returned object must not outlive the target.
    CPDF_Stream* raw = stream.get();
    target->AddIndirectObject(std::move(stream));

    auto object = std::make_unique<CPDF_FormObject>();
    object->DefaultStates();
    object->SetDecorationKind(kind);
    object->m_pForm = std::make_shared<CPDF_Form>(target, pageResources, raw, copiedResources);
    // Read back from the dictionary so that the object and its stream carry the same rotation.
    object->m_FormMatrix = raw->GetDict()->GetMatrixBy("Matrix");
    return object;
}

std::unique_ptr<CPDF_Document> PageStampSource::LoadDynamicStamp(const QString& path, const QString& displayName,
                                                                 const QString& userText) {
    // The leading colons are needed because the method's own name hides the free function. Page 0
    // is the one checked and drawn into.
    return ::LoadDynamicStamp(path, 0, displayName, userText);
}

std::unique_ptr<CPDF_FormObject> PageStampSource::CreateStampFormObject(CPDF_Document* stamp, int pageIndex,
                                                                        const QRectF& area, CPDF_Document* target,
                                                                        int rotation) {
    // Kind zero keeps the stamp apart from decorations: the preview's PageKeys counts only kinds
    // above zero.
    return ::CreateStampFormObject(stamp, area, pageIndex, target, nullptr, DecorationKind(0), rotation);
}

QSizeF PageStampSource::PageSize(CPDF_Document* stamp, int pageIndex) {
    CPDF_Dictionary* pageDict = stamp && pageIndex >= 0 ? stamp->GetPage(pageIndex) : nullptr;
    // Without a stamp or page the result is the invalid size, -1 by -1, which a caller can tell
    // from a real page.
    if (!pageDict)
        return QSizeF();
    CPDF_Page page(stamp, pageDict);
    return QSizeF(page.GetPageWidth(), page.GetPageHeight());
}

void InstallStampSource() {
    // Built on the first call and kept until the program ends, so the installed pointer stays
    // good. A second call installs the same object.
    static PageStampSource source;
    SetStampSource(&source);
}
