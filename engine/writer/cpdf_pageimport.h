// Copying pages between documents.
#pragma once

#include <vector>

class CPDF_Document;

// Parses a page-range text against a page count into 0-based indices, in text order.
// Grammar: 1-based numbers and "a-b" parts (a ≤ b) joined by ","; blanks anywhere are ignored;
// repetitions and any order of parts are allowed ("4,2,4"). Rejected: any other character,
// empty parts, page 0, a descending "a-b", a page beyond the count. An empty (or all-blank)
// text is accepted and selects nothing.
bool PDF_ParsePageRange(const char* range, int pageCount, std::vector<int>* pages);

// Copies the source pages (0-based, in the given order, repetitions allowed) to `index` of the
// target (clamped to its page range). Inherited attributes are resolved onto the copies; every
// object the pages reach is copied once through one object-number map, /Parent is not
// followed. The widgets on the copies stay fields of the target's form (PDF_MergeImportedFields).
// Sets the target's Info /Producer to "Pardeel" and rebuilds its page tree flat.
bool PDF_ImportPages(CPDF_Document* dest, CPDF_Document* src, const std::vector<int>& pages, int index);
