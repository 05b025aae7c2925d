// C entries for copying pages between documents.
#pragma once

#include "engine/api/fpdfview.h"

// Copies the pages named by `pageRange` of `srcDoc` to `index` of `destDoc`, in range order.
// Range (Latin-1): 1-based numbers and "a-b" parts joined by ","; blanks ignored; repetitions
// and any order allowed. Other characters, page 0, a descending "a-b" or a page beyond the
// count reject the whole call (nothing is copied). An empty range copies nothing and succeeds;
// a null range copies every page. On success the target's Info /Producer is "Pardeel" and its
// page tree is one level deep.
FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT destDoc, FPDF_DOCUMENT srcDoc, FPDF_BYTESTRING pageRange, int index);
