// pdfprobe fields FILE [--password P]: every terminal field of the form as a JSON array of
// objects with the full name, kind, value, field flags and the page (from 1) of its first widget.
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_document.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Maps the engine's field types to the words printed in the JSON, which the command builds by
// walking the interactive form once. Each field becomes one object, and the array is printed only
// after the walk is complete. Rich text and file fields are both reported as plain "text", and a
// type without a case becomes "unknown".
const char* KindName(CPDF_FormField::Type type) {
    switch (type) {
        case CPDF_FormField::PushButton:
            return "button";
        case CPDF_FormField::CheckBox:
            return "checkbox";
        case CPDF_FormField::RadioButton:
            return "radio";
        case CPDF_FormField::ComboBox:
            return "combo";
        case CPDF_FormField::ListBox:
            return "list";
        case CPDF_FormField::Text:
        case CPDF_FormField::RichText:
        case CPDF_FormField::File:
            return "text";
        case CPDF_FormField::Sign:
            return "signature";
        default:
            return "unknown";
    }
}

}  // namespace

int PdfProbe_fields(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe fields FILE [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    QJsonArray fields;
    {
        // The form works on the open document, so the enclosing block destroys it before
        // FPDF_CloseDocument runs.
        CPDF_InterForm form(doc);
        for (int i = 0; i < form.CountFields(); ++i) {
            CPDF_FormField* field = form.GetField(i);
            QJsonObject entry;
            entry["name"] = field->GetFullName().ToQString();
            entry["type"] = KindName(field->GetType());
            // Only a list box with two or more selected items gives an array; with one or none,
            // the value is a single string like that of other fields.
            if (field->GetType() == CPDF_FormField::ListBox && field->CountSelectedItems() > 1) {
                QJsonArray values;
                for (int j = 0; j < field->CountSelectedItems(); ++j)
                    values.append(field->GetOptionValue(field->GetSelectedIndex(j)).ToQString());
                entry["value"] = values;
            } else {
                entry["value"] = field->GetValue().ToQString();
            }
            entry["flags"] = static_cast<qint64>(field->GetFieldFlags());
            int page = -1;
            // Stops at the first widget that lies on a page; widgets with a negative page index
            // are passed over.
            for (int j = 0; j < field->CountControls() && page < 0; ++j)
                page = form.GetControlPageIndex(field->GetControl(j));
            // Index 0 is printed as page 1, and a field with no widget on a page gets null.
            entry["page"] = page >= 0 ? QJsonValue(page + 1) : QJsonValue();
            fields.append(entry);
        }
    }
    // A document without fields still prints a valid, empty array and returns 0.
    printf("%s", QJsonDocument(fields).toJson(QJsonDocument::Indented).constData());
    FPDF_CloseDocument(handle);
    return 0;
}
