/*
 * Moves form field values between the open document and FDF or XFDF files, and enters field
 * dictionaries in the document's field list. Export and import both reach the form through the
 * model's form-fill handle, so neither does anything until a view has set one. An in-memory FDF
 * document stands between form and file in both directions, whichever format the path selects.
 * Import sorts that document's field names first and touches the form only once they pass.
 * ListFormField works on the dictionaries alone and needs no handle.
 */
#include "model/documentformdata.h"

#include <QFileInfo>

#include <memory>
#include <vector>

#include "app/settings/globalsettings.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "model/documentmodel.h"
#include "model/formdatafiles.h"
#include "model/pageedits.h"
#include "platform/system/safefile.h"

namespace {

// Null as soon as one link from the handle to the form is missing; both callers test the result
// before anything else.
CPDF_InterForm* InterFormOfModel(const DocumentModel& model) {
    auto* environment = reinterpret_cast<CPDFDoc_Environment*>(model.FormHandle());
    CPDFSDK_Document* sdk = environment ? environment->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* form = sdk ? sdk->GetInterForm() : nullptr;
    return form ? form->GetInterForm() : nullptr;
}

}  // namespace

QString FormDataExportName(const DocumentModel& model) {
    const bool fullPath = GlobalSettings::GetAddPathToExportForm(GlobalSettings::Instance());
    return fullPath ? model.FilePath() : QFileInfo(model.FilePath()).fileName();
}

bool ExportFormDataOf(const DocumentModel& model, const QString& path) {
    CPDF_InterForm* form = InterFormOfModel(model);
    if (!form)
        return false;
    std::vector<CPDF_FormField*> fields;
    for (int i = 0; i < form->CountFields(); ++i)
        if (CPDF_FormField* field = form->GetField(i))
            fields.push_back(field);
    std::unique_ptr<CFDF_Document> fdf =
        form->ExportToFDF(CFX_WideString::FromQString(FormDataExportName(model)), fields, true);
    if (!fdf)
        return false;
    if (IsXfdfPath(path)) {
        // XFDF is converted from the finished FDF, so both formats carry the same fields and the
        // same source name.
        const CFX_ByteString xfdf = FDF_ToXFDF(fdf.get());
        return WriteFileSafely(path, QByteArray(xfdf.c_str(), int(xfdf.GetLength())));
    }
    return fdf->WriteFile(CFX_WideString::FromQString(path));
}

FormDataImport ImportFormDataInto(DocumentModel& model, const QString& path, QStringList* unknownFields) {
    CPDF_InterForm* form = InterFormOfModel(model);
    if (!form)
        return FormDataImport::NoForm;
    std::unique_ptr<CFDF_Document> fdf =
        IsXfdfPath(path) ? ReadXfdfFormData(path) : CFDF_Document::ParseFile(CFX_WideString::FromQString(path));
    if (!fdf || !fdf->GetFDFDict())
        return FormDataImport::Unreadable;
    QStringList unknown;
    QStringList known;
    CollectFormDataNames(form, fdf->GetFields(), known, unknown);
    if (unknownFields)
        *unknownFields = unknown;
    // A single unknown name refuses the whole file. This has to come before ImportFromFDF, which
    // already changes the form.
    if (!unknown.isEmpty())
        return FormDataImport::UnknownFields;
    if (known.isEmpty() || !form->ImportFromFDF(fdf.get(), true))
        return FormDataImport::Empty;
    return FormDataImport::Done;
}

bool ListFormField(CPDF_Document* document, CPDF_Dictionary* field) {
    if (!document || !field)
        return false;
    FX_DWORD num = field->GetObjNum();
    // Number 0 means the dictionary is still a direct object. The unique_ptr hands it to the
    // document, so a caller must not go on owning it; a dictionary that has a number keeps its
    // owner.
    if (!num)
        num = document->AddIndirectObject(std::unique_ptr<CPDF_Object>(field));
    CPDF_Dictionary* root = document->GetRoot();
    if (!root)
        return false;
    CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
    if (!acroForm) {
        auto created = std::make_unique<CPDF_Dictionary>();
        acroForm = created.get();
        root->SetAt("AcroForm", std::move(created));
    }
    CPDF_Array* fields = ArrayOrNew(acroForm, "Fields");
    bool listed = false;
    // Entries are compared by object number, so listing the same field twice leaves one reference.
    for (int i = 0; i < fields->GetCount() && !listed; ++i) {
        CPDF_Object* entry = fields->GetElement(i);
        listed = entry && entry->IsReference() && entry->AsReference()->GetRefObjNum() == num;
    }
    if (!listed)
        fields->AddReference(document, num);
    return true;
}
