// Page-tree edits below a /Pages root: the insert/delete walk that keeps every /Count right,
// inherited attributes, and the flat one-level rebuild.
#pragma once

#include <vector>

class CPDF_Dictionary;
class CPDF_IndirectObjectHolder;

// The page attributes a page inherits from its ancestors in the page tree.
inline constexpr const char* kInheritablePageKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Copies Resources, MediaBox, CropBox and Rotate that the page inherits from its ancestors onto
// the page itself (entries the page has stay). The walk up /Parent keeps a visited set.
void PDF_CopyInheritedAttributes(CPDF_Dictionary* pageDict);

// Inserts the (indirect) page dictionary before the page at `index` below `pagesRoot`
// (index == page count appends), setting its /Parent and raising /Count on the way down.
// False when the tree has no place for that index (a damaged tree); the tree is then unchanged.
bool PDF_InsertPageInTree(CPDF_IndirectObjectHolder* holder,
                          CPDF_Dictionary* pagesRoot,
                          int index,
                          CPDF_Dictionary* pageDict);
// Removes the page at `index` from the tree, lowering /Count on the way down.
bool PDF_RemovePageFromTree(CPDF_IndirectObjectHolder* holder, CPDF_Dictionary* pagesRoot, int index);

// Makes `root` a one-level tree over `pages` (in order): Count, Kids and each page's /Parent.
// Inherited attributes are copied onto the pages first. `root` must be indirect.
void PDF_SetFlatPageTree(CPDF_IndirectObjectHolder* holder,
                         CPDF_Dictionary* root,
                         const std::vector<CPDF_Dictionary*>& pages);

// ---- Document-level page operations (tree and the document's page list together) ----------

class CPDF_Document;
class CFX_FloatRect;

// A new page at `index` (clamped to the page range): MediaBox [0 0 w h], Rotate 0, empty
// Resources, and CropBox when one is given that differs from the media box. Null on failure.
CPDF_Dictionary* PDF_CreateNewPage(CPDF_Document* doc,
                                   int index,
                                   float width,
                                   float height,
                                   const CFX_FloatRect* cropBox = nullptr);
// Inserts an indirect page dictionary at `index` (clamped to the page range).
bool PDF_InsertPage(CPDF_Document* doc, int index, CPDF_Dictionary* pageDict);
// Removes the page at `index` from the tree and the page list (the page object stays).
bool PDF_DeletePage(CPDF_Document* doc, int index);
// Moves the page at `from` to `to` (counted without the moved page). `from` out of range
// changes nothing. The page keeps the attributes it inherited where it was.
bool PDF_MovePage(CPDF_Document* doc, int from, int to, CPDF_Dictionary* pageDict);
// Makes the page tree one level deep: the catalog's /Pages (created when missing, made
// indirect) gets Count and Kids of every page in order, each page /Parent to it; inherited
// Resources, MediaBox, CropBox and Rotate are copied onto the pages first.
void RebuildFlatPageTree(CPDF_Document* doc);
