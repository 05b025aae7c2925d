#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "engine/core/fx_system.h"

class CPDF_Document;

// Prepares a document for signing: a signature value dictionary with the byte-range and
// /Contents placeholders that QPDFSignature::addData fills in after the save (hexBudget digits
// of "0" characters' hexadecimal form), /Filter /Adobe.PPKLite, /SubFilter
// /adbe.pkcs7.detached, /Name, /ContactInfo and /M. It becomes the /V of the signature field
// named `fieldName`, or, when the name is empty or no such field exists, of a new invisible
// signature field on the first page. The form gets /SigFlags 3 and loses /NeedAppearances.
// A reason and a location, when not empty, become /Reason and /Location.
// Returns the value dictionary's object number, 0 on failure.
FX_DWORD AddSignaturePlaceholder(CPDF_Document* document,
                                 const QString& fieldName,
                                 const QString& signerName,
                                 const QString& signerEmail,
                                 int hexBudget,
                                 const QString& reason = QString(),
                                 const QString& location = QString());

// Every signature field of the form (followed through /Kids, cycles ignored) with its fully
// qualified name, in form order.
struct SignatureFieldEntry {
    class CPDF_Dictionary* field = nullptr;
    QString name;
};
QList<SignatureFieldEntry> CollectSignatureFields(CPDF_Document* document);
// The signature field of that fully qualified name: one the form lists, else a signature
// widget on a page whose name it is (a field the form does not list). Null when none.
class CPDF_Dictionary* FindSignatureField(CPDF_Document* document, const QString& fieldName);

class QPDFSignature;

// The whole signing sequence for a file: loads `inPath` (with `password` when not null), adds
// the placeholder for the signature's selected certificate, saves incrementally to `outPath`
// (replaced only by a complete save), finds the value dictionary's offset in the saved file and
// has `signature` sign it. On failure `outPath` is removed when this call created it, and an
// existing file there is left as it was. Returns false with a reason in `error`.
// `prepareField`, when given, runs on the loaded document's signature field after the
// placeholder is in place and before the save (the field's appearance, its lock).
using SignatureFieldHook = std::function<void(CPDF_Document* document, class CPDF_Dictionary* field)>;
bool SignDocumentFile(QPDFSignature* signature,
                      const QString& inPath,
                      const QString& outPath,
                      const QString& fieldName,
                      const char* password,
                      QString* error,
                      const QString& reason = QString(),
                      const QString& location = QString(),
                      const SignatureFieldHook& prepareField = SignatureFieldHook());
