// The page view's own steps around the selection setters: editors closed before an object
// changes, text blocks rebuilt after a text changes.
#include "pageview/docpage.h"

void DocPage::SetFontForSelection(void* font) {
    CloseEditors(false);
    DocPageBase::SetFontForSelection(font);
    BuildTextBlocks(false);
}

void DocPage::SetTextSpacingForSelection(double wordSpacing, double charSpacing) {
    CloseEditors(false);
    DocPageBase::SetTextSpacingForSelection(wordSpacing, charSpacing);
    BuildTextBlocks(false);
}

void DocPage::SetFontSizeForSelection(double size) {
    CloseEditors(false);
    DocPageBase::SetFontSizeForSelection(size);
    BuildTextBlocks(false);
}

void DocPage::SetCharSpacingForSelection(double delta) {
    CloseEditors(false);
    DocPageBase::SetCharSpacingForSelection(delta);
}

void DocPage::SetLineWidthForSelection(double width) {
    CloseEditors(false);
    DocPageBase::SetLineWidthForSelection(width);
}

void DocPage::SetMatrixForSelection(double a, double b, double c, double d, double e, double f) {
    CloseEditors(false);
    DocPageBase::SetMatrixForSelection(a, b, c, d, e, f);
}
