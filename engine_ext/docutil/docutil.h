// Utilities on the engine document's object model used by the document controller: copying
// dictionaries and object trees between documents, form-field surgery, comment export to FDF,
// quarter-turn matrices and the references that remain to an object.
#pragma once

#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/fx_system.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_IndirectObjectHolder;

// Every entry of `source` replaces the same key of `target`; then every object the target
// refers to is copied from the source's document into `targetDocument` once, with the source
// dictionary's own number mapped to the target's. No-op when a dictionary is null.
void ImportDictionaryEntries(const CPDF_Dictionary* source, CPDF_Dictionary* target, CPDF_Document* targetDocument);

// Source objects already rehomed by one import: (source holder, source number) to the number in
// the target. One map shared by the imports of several trees copies shared objects once.
using ImportVisitedMap = std::map<std::pair<const CPDF_IndirectObjectHolder*, FX_DWORD>, FX_DWORD>;

// Rehomes everything reachable from the dictionary (or array) into `target`: direct dictionaries
// and streams become indirect objects of the target, referenced objects are copied there once and
// re-pointed. "P", "Parent", "Prev", "Page" and "Root" are removed from every dictionary walked;
// a reference under "OC" stays as it is; a dictionary of Type Page or XRef is left untouched.
void ImportObjectTree(CPDF_Dictionary* dict, CPDF_IndirectObjectHolder* target);
void ImportObjectTree(CPDF_Dictionary* dict, CPDF_IndirectObjectHolder* target, ImportVisitedMap& visited);
void ImportArrayTree(CPDF_Array* array, CPDF_IndirectObjectHolder* target);
void ImportArrayTree(CPDF_Array* array, CPDF_IndirectObjectHolder* target, ImportVisitedMap& visited);

// Removes the entry of the catalog's AcroForm Fields that refers to the object number; false when
// there is no AcroForm, no Fields or no such entry.
bool RemoveAcroFormField(CPDF_Document* document, FX_DWORD objNum);

// Makes a widget with a Parent a field of its own: inherited FT, V, DV and Ff copied into it,
// copies of the parent's Opt and MK, removed from the parent's Kids, Parent removed.
void DetachWidgetFromParent(CPDF_Dictionary* widget);

// Writes the comments to an FDF file: F names the PDF file (when not empty), Annots lists the
// dictionaries, each rehomed into the FDF without its Popup. Each dictionary carries the index of
// its page as the integer "Parent"; the file gets it as "Page" and as "Parent". False when the
// FDF path is empty or the file could not be written.
bool ExportAnnotsToFdf(const QString& pdfPath, const QString& fdfPath,
                       std::vector<std::unique_ptr<CPDF_Dictionary>> annots);

// [a b c d e f] of a quarter-turn count: 1 [0 1 -1 0 0 0], 2 [-1 0 0 -1 0 0], 3 [0 -1 1 0 0 0],
// any other value the identity.
std::unique_ptr<CPDF_Array> CreateRotationMatrixArray(int quarterTurns);

// Numbers of every indirect object reachable from the document's trailer (catalog, pages,
// forms, patterns, annotations, Info, ...).
std::unordered_set<FX_DWORD> CollectReferencedObjNums(CPDF_Document* document);

// Removes the entry of the catalog's EmbeddedFiles name tree whose value is the file
// specification with that object number; true when one was removed.
bool RemoveEmbeddedFileByObjNum(CPDF_Document* document, FX_DWORD objNum);
