// The document's form data as FDF or XFDF files: the export of every field's value and the
// import that changes the form only when the whole file can be used.
#pragma once

#include <QString>
#include <QStringList>

class CPDF_Dictionary;
class CPDF_Document;
class DocumentModel;

// How an import went: Done changed the document; the others left it as it was.
enum class FormDataImport { Done, Unreadable, Empty, UnknownFields, NoForm };

// The name of the document an exported file gives as its source: the full path, or the file name
// alone, as the "add path to exported form data" setting says.
QString FormDataExportName(const DocumentModel& model);
// Writes the values of every field to path (XFDF by the suffix ".xfdf", FDF otherwise); false
// when the document has no form or the file could not be written.
bool ExportFormDataOf(const DocumentModel& model, const QString& path);
// Sets the fields from the file at path. A file that does not parse, sets nothing or names a
// field the form does not have changes nothing (the names of such fields go to unknownFields).
FormDataImport ImportFormDataInto(DocumentModel& model, const QString& path, QStringList* unknownFields);
// Makes the field dictionary an indirect object of the document (when it is not one yet) and
// lists it once in the catalog's /AcroForm /Fields, creating both when missing. False when the
// document has no catalog (the field is then not listed).
bool ListFormField(CPDF_Document* document, CPDF_Dictionary* field);
