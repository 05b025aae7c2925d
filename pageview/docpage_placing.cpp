// The page menu's placing actions: a sticky note at the menu's point and text markup over the
// selected text.
#include <QAction>

#include "pageview/docpage.h"

void DocPage::ConnectPlacingActions() {
    connect(actAddStickyNote, &QAction::triggered, this, &DocPage::ActAddStickyNote);
    connect(actHighlightText, &QAction::triggered, this, [this] { ActMarkupSelection(Highlight); });
    connect(actStrikeoutText, &QAction::triggered, this, [this] { ActMarkupSelection(Strikeout); });
    connect(actUnderlineText, &QAction::triggered, this, [this] { ActMarkupSelection(Underline); });
}

void DocPage::ActAddStickyNote() {
    AddStickyNoteAt(pressPoint, false);
}

void DocPage::ActMarkupSelection(unsigned int markupTool) {
    if (textSelectionRects.isEmpty())
        return;
    const unsigned int previous = tool;
    tool = markupTool;
    rubberBand = QRect();
    CreateTextMarkup();
    tool = previous;
    selectedText.clear();
    clickState = 0;
}
