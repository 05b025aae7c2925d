// What applying redaction marks does around the pages: the check of the overlay text before, and
// the page entries that may still show what went after.
#pragma once

#include <QString>

class CPDF_Dictionary;

// The message why the overlay text of the settings cannot be drawn (no font file for its font,
// which is embedded into the document), empty when it can or when no overlay text is set.
// Nothing is applied while there is a message.
QString RedactionOverlayFontProblem();

// Removes the entries of a redacted page that may still show what went: its thumbnail and its
// private application data.
void DropRedactedPageExtras(CPDF_Dictionary* pageDict);
