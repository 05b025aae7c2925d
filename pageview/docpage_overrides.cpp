// The page view's own steps around the selection setters: editors closed before an object
// changes, text blocks rebuilt after a text changes.
#include "pageview/docpage.h"

void DocPage::SetFontForSelection(void* font) {
    CloseEditors(false);
    DocPageBase::SetFontForSelection(font);
    BuildTextBlocks(false);
}
