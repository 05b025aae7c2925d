// Page edits shared by the page widgets: the annotation list and the page's turn.
#pragma once

#include <QString>

#include "engine/core/fx_coordinates.h"

class CFX_ByteString;
class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Page;

// The array under the key, created empty (direct) when the dictionary has none.
CPDF_Array* ArrayOrNew(CPDF_Dictionary* dict, const CFX_ByteString& key);

// Adds a copy of the annotation (without its popup) to the page, with every object it refers to
// brought into the document. False when nothing was added.
bool ImportAnnotationToPage(CPDF_Page* page, CPDF_Document* document, CPDF_Dictionary* annot);
// Removes the annotation with the object number and its popup from the page and the document.
// False when the page had no such annotation.
bool RemoveAnnotationFromPage(CPDF_Page* page, CPDF_Document* document, int objNum);
// Turns the page to the quarter turn (or by it, when relative) and lets the engine recompute its
// geometry. False without a page dictionary.
bool RotateEnginePage(CPDF_Page* page, int value, bool relative);
