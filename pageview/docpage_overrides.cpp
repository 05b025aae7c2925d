// The page view's own steps around the selection setters: popups closed before a comment
// changes, editors closed before an object changes, text blocks rebuilt after a text changes.
#include "pageview/docpage.h"

void DocPage::SetCommentFlags(int flags) {
    CloseStickyNotePopups();
    DocPageBase::SetCommentFlags(flags);
}

void DocPage::SetCommentTexts(const QString& subject, const QString& author, const QString& contents) {
    CloseStickyNotePopups();
    DocPageBase::SetCommentTexts(subject, author, contents);
}

void DocPage::SetCommentProperties(const QColor& colour, double opacity, double width, int icon) {
    CloseStickyNotePopups();
    DocPageBase::SetCommentProperties(colour, opacity, width, icon);
}

void DocPage::SetFontForSelection(void* font) {
    CloseEditors(false);
    DocPageBase::SetFontForSelection(font);
    BuildTextBlocks(false);
}
