// Form data files beside FDF: XFDF read into the engine's FDF form, the check of the field
// names a form data file sets, and the safe write of a file's bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "engine/core/fx_string.h"

class CFDF_Document;
class CPDF_Array;
class CPDF_InterForm;

// Whether a path names an XFDF file (suffix ".xfdf", any case).
bool IsXfdfPath(const QString& path);
// The fields of an XFDF file as an FDF form (/FDF /Fields, one entry per field with its full
// name); null when the file cannot be read, is too large or is no XFDF document.
std::unique_ptr<CFDF_Document> ReadXfdfFormData(const QString& path);
// Sorts the full names of the entries of an FDF /Fields array that carry a value: into known
// when the form has a field of exactly that name, into unknown otherwise.
void CollectFormDataNames(const CPDF_InterForm* form, const CPDF_Array* fields, QStringList& known,
                          QStringList& unknown);
