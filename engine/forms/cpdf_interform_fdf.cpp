// Form data export to and import from FDF.
#include <set>

#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Moves field values between the form and an FDF tree, matching fields by their full dotted names.
// Export walks m_Fields, copies each value and hangs it on a node of nested /Kids that is built
// from the name. Import runs in two passes: the whole /Fields tree is first flattened into a list
// of field and value pairs, and the values are set only after that list proves non-empty and the
// notify hook has agreed. That order is what lets a refused import leave the form untouched.
constexpr int kMaxImportDepth = 32;
// Bounds the pending values, not the entries read: the count is tested before each entry, and an
// entry that names no field adds nothing to it.
constexpr int kMaxImportEntries = 100000;

// The FDF value of a field: its /V as stored, or (password fields) the typed value.
std::unique_ptr<CPDF_Object> ExportValue(const CPDF_FormField* field) {
    CPDF_FormField::Type type = field->GetType();
    if (type == CPDF_FormField::PushButton || type == CPDF_FormField::Sign || type == CPDF_FormField::Unknown)
        return nullptr;
    if (type == CPDF_FormField::Text && (field->GetFieldFlags() & FORMTEXT_PASSWORD)) {
        CFX_WideString value = field->GetValue();
        return value.IsEmpty() ? nullptr : std::make_unique<CPDF_String>(value);
    }
    CPDF_Object* v = FPDF_GetFieldAttr(field->GetFieldDict(), "V");
    if (!v)
        return nullptr;
    if (v->IsString() || v->IsName())
        return v->Clone();
    // Items that are neither strings nor names are dropped. An array with nothing left is still
    // returned, not null, so the field gets an entry, and importing that entry clears a list box.
    if (CPDF_Array* array = v->AsArray()) {
        auto copy = std::make_unique<CPDF_Array>();
        for (int i = 0; i < array->GetCount(); ++i) {
            CPDF_Object* item = array->GetElementValue(i);
            if (item && (item->IsString() || item->IsName()))
                copy->Add(item->Clone());
        }
        return copy;
    }
    return nullptr;
}

// Finds or makes the node for a dotted name in a nested /Kids tree.
CPDF_Dictionary* NodeFor(CPDF_Array* fields, const CFX_WideString& fullName) {
    CPDF_Array* level = fields;
    CPDF_Dictionary* node = nullptr;
    FX_STRSIZE start = 0;
    while (start <= fullName.GetLength()) {
        FX_STRSIZE dot = fullName.Find(L'.', start);
        CFX_WideString part = fullName.Mid(start, dot < 0 ? -1 : dot - start);
        node = nullptr;
        for (int i = 0; i < level->GetCount(); ++i) {
            CPDF_Dictionary* kid = level->GetDictAt(i);
            if (kid && kid->GetUnicodeTextBy("T") == part) {
                node = kid;
                break;
            }
        }
        if (!node) {
            auto dict = std::make_unique<CPDF_Dictionary>();
            dict->SetAtString("T", part);
            // The raw pointer is taken before the move, after which the array owns the dictionary.
            node = dict.get();
            level->Add(std::move(dict));
        }
        if (dot < 0)
            break;
        CPDF_Array* kids = node->GetArrayBy("Kids");
        if (!kids) {
            node->SetAt("Kids", std::make_unique<CPDF_Array>());
            kids = node->GetArrayBy("Kids");
        }
        level = kids;
        start = dot + 1;
    }
    return node;
}

}  // namespace

std::unique_ptr<CFDF_Document> CPDF_InterForm::ExportToFDF(const CFX_WideString& pdfPath, bool simpleFileSpec) const {
    std::vector<CPDF_FormField*> none;
    // An empty list with include false selects every field, because no field is listed and so none
    // is excluded.
    return ExportToFDF(pdfPath, none, false, simpleFileSpec);
}

std::unique_ptr<CFDF_Document> CPDF_InterForm::ExportToFDF(const CFX_WideString& pdfPath,
                                                           const std::vector<CPDF_FormField*>& fields,
                                                           bool include,
                                                           bool simpleFileSpec) const {
    // Must come before the walk over m_Fields, which would otherwise miss fields reached only from
    // the /Annots of pages not yet read.
    LoadAllPages();
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::CreateNewDoc();
    CPDF_Dictionary* main = fdf->GetFDFDict();
    if (!pdfPath.IsEmpty()) {
        if (simpleFileSpec) {
            main->SetAtString("F", pdfPath);
        } else {
            auto spec = std::make_unique<CPDF_Dictionary>();
            spec->SetAtName("Type", "Filespec");
            spec->SetAtString("F", pdfPath);
            spec->SetAtString("UF", pdfPath);
            main->SetAt("F", std::move(spec));
        }
    }
    main->SetAt("Fields", std::make_unique<CPDF_Array>());
    CPDF_Array* out = main->GetArrayBy("Fields");
    std::set<const CPDF_FormField*> listed(fields.begin(), fields.end());
    for (const auto& field : m_Fields) {
        // Skips when membership and include differ: a listed field is kept with include true and
        // skipped with include false, and an unlisted one the other way round.
        if ((listed.count(field.get()) != 0) != include)
            continue;
        if (field->IsNoExport())
            continue;
        CFX_WideString name = field->GetFullName();
        // Import finds fields by name alone, so a value without one could not be matched again.
        if (name.IsEmpty())
            continue;
        std::unique_ptr<CPDF_Object> value = ExportValue(field.get());
        if (!value)
            continue;
        CPDF_Dictionary* node = NodeFor(out, name);
        node->SetAt("V", std::move(value));
    }
    return fdf;
}

namespace {

// Both pointers are borrowed, the value from the FDF and the field from the form, so neither may
// be destroyed until ApplyValue has run.
struct PendingValue {
    CPDF_FormField* field;
    CPDF_Object* value;
};

void CollectImport(const CPDF_InterForm* form,
                   const CPDF_Array* entries,
                   const CFX_WideString& prefix,
                   int depth,
                   std::set<const CPDF_Dictionary*>& visited,
                   std::vector<PendingValue>& out) {
    if (!entries || depth > kMaxImportDepth)
        return;
    for (int i = 0; i < entries->GetCount() && static_cast<int>(out.size()) < kMaxImportEntries; ++i) {
        CPDF_Dictionary* entry = entries->GetDictAt(i);
        // The visited set is shared by the whole walk, so a /Kids loop ends, and a dictionary
        // listed twice counts only under the name it is first reached by.
        if (!entry || !visited.insert(entry).second)
            continue;
        CFX_WideString partial = entry->GetUnicodeTextBy("T");
        // With prefix "A", a /T of "B.C" gives "A.B.C", and an entry without /T keeps "A" for
        // itself and its kids.
        CFX_WideString name = prefix.IsEmpty() ? partial : partial.IsEmpty() ? prefix : prefix + L"." + partial;
        CPDF_Object* value = entry->GetElementValue("V");
        if (value && !name.IsEmpty()) {
            // Only a field with exactly this name: a name that stands for a whole branch sets
            // nothing.
            for (int j = 0; j < form->CountFields(name); ++j) {
                CPDF_FormField* field = form->GetField(j, name);
                if (field && field->GetFullName() == name)
                    out.push_back({field, value});
            }
        }
        CollectImport(form, entry->GetArrayBy("Kids"), name, depth + 1, visited, out);
    }
}

void ApplyValue(CPDF_FormField* field, CPDF_Object* value, bool notify) {
    switch (field->GetType()) {
        case CPDF_FormField::ListBox: {
            std::vector<CFX_WideString> values;
            if (CPDF_Array* array = value->AsArray()) {
                for (int i = 0; i < array->GetCount(); ++i) {
                    if (CPDF_Object* item = array->GetElementValue(i))
                        values.push_back(item->GetUnicodeText());
                }
            } else {
                values.push_back(value->GetUnicodeText());
            }
            // Clearing first makes the imported values replace the selection instead of adding to
            // it. Values that match no option are skipped, so a list of unknown ones leaves
            // nothing selected.
            field->ClearSelection(notify);
            for (const CFX_WideString& v : values) {
                int index = field->FindOption(v);
                if (index >= 0)
                    field->SetItemSelection(index, true, notify);
            }
            break;
        }
        case CPDF_FormField::CheckBox:
        case CPDF_FormField::RadioButton:
        case CPDF_FormField::Text:
        case CPDF_FormField::RichText:
        case CPDF_FormField::File:
        case CPDF_FormField::ComboBox: {
            CPDF_Object* single = value;
            // These types take one value, so ["x", "y"] sets "x". An empty array gives null and
            // leaves the field as it was, unlike a list box, which it clears.
            if (CPDF_Array* array = value->AsArray())
                single = array->GetCount() > 0 ? array->GetElementValue(0) : nullptr;
            if (single && (single->IsString() || single->IsName()))
                field->SetValue(single->GetUnicodeText(), notify);
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool CPDF_InterForm::ImportFromFDF(const CFDF_Document* fdf, bool notify) {
    if (!fdf || !fdf->GetFDFDict())
        return false;
    CPDF_Array* entries = fdf->GetFields();
    if (!entries)
        return false;
    // Every value is found first: a file that names nothing changes nothing.
    std::vector<PendingValue> pending;
    std::set<const CPDF_Dictionary*> visited;
    CollectImport(this, entries, CFX_WideString(), 0, visited, pending);
    if (pending.empty())
        return false;
    // Asked only once there is something to apply and before the first value is set, so a veto
    // returns false with the form unchanged.
    if (notify && m_pNotify && !m_pNotify->BeforeFormImportData(this))
        return false;
    // Values go in the order the FDF lists them, so when a field is named twice the later value is
    // applied over the earlier one.
    for (const PendingValue& item : pending)
        ApplyValue(item.field, item.value, notify);
    if (notify && m_pNotify)
        m_pNotify->AfterFormImportData(this);
    // True means that at least one named field was found, not that a value changed: push buttons
    // and signature fields are collected too, but ApplyValue ignores them.
    return true;
}
