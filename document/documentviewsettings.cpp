/*
 * Stores the view settings of a document and tells listeners about them. A setter writes its value
 * first and then calls Give, which marks the setting as given and emits `changed`, so a directly
 * connected slot already reads the new value through the getters. The attachments and text panels
 * are created on demand by installed makers, so reading one of them can run outside code.
 */
#include "document/documentviewsettings.h"

// Doubles are compared exactly, without a tolerance, so 50.0 and 50.0001 make two different grids.
bool DocumentViewSettings::GridStyle::operator==(const GridStyle& o) const {
    return spacingX == o.spacingX && spacingY == o.spacingY && subdivisions == o.subdivisions &&
           offsetX == o.offsetX && offsetY == o.offsetY && lineWidth == o.lineWidth && colour == o.colour &&
           shown == o.shown;
}

// Every write is passed on, changed or not: each page decides what a setting costs it.
void DocumentViewSettings::Give(Setting s) {
    // The enum value is the bit position: Grid is 6, so it sets 0x40. The enumerators must stay
    // below the bit width of `given_`.
    given_ |= 1u << int(s);
    // The bit is set before the signal, so a slot that asks Given already gets true.
    emit changed(s);
}

void DocumentViewSettings::SetRecreateForms(bool on) {
    recreateForms_ = on;
    Give(RecreateForms);
}

void DocumentViewSettings::SetMaintainAspectRatio(bool on) {
    maintainAspect_ = on;
    Give(MaintainAspectRatio);
}

void DocumentViewSettings::SetDisplayFlags(unsigned char a, unsigned char b, unsigned char c) {
    displayFlags_[0] = a, displayFlags_[1] = b, displayFlags_[2] = c;
    Give(DisplayFlags);
}

void DocumentViewSettings::SetScrollArea(DocumentScrollArea* area) {
    scrollArea_ = area;
    Give(ScrollArea);
}

AttachmentsPanel* DocumentViewSettings::Attachments() const {
    // The maker's result is not stored here. The member is filled only when the maker calls
    // SetAttachmentsPanel, which also emits `changed` in the middle of this read.
    if (!attachments_ && makeAttachments_)
        return makeAttachments_();
    return attachments_;
}

void DocumentViewSettings::SetAttachmentsPanel(AttachmentsPanel* panel) {
    attachments_ = panel;
    // With the maker left in place, the next Attachments call would make a panel again.
    if (!panel)
        makeAttachments_ = nullptr;
    Give(AttachmentsPanelSetting);
}

// Nothing is announced, because no panel exists yet; the signal comes with SetAttachmentsPanel.
void DocumentViewSettings::SetAttachmentsPanelMaker(std::function<AttachmentsPanel*()> maker) {
    makeAttachments_ = std::move(maker);
}

void DocumentViewSettings::SetHighlightColours(const QColor& field, const QColor& required, bool on) {
    fieldHighlight_ = field, requiredHighlight_ = required, highlightOn_ = on;
    Give(HighlightColours);
}

void DocumentViewSettings::SetGrid(const GridStyle& grid) {
    grid_ = grid;
    Give(Grid);
}

void DocumentViewSettings::SetSnapToGrid(bool on) {
    snapToGrid_ = on;
    Give(SnapToGrid);
}

void DocumentViewSettings::SetSignatureLock(bool on) {
    signatureLock_ = on;
    Give(SignatureLock);
}

void DocumentViewSettings::SetTextCopyAllowed(bool on) {
    textCopy_ = on;
    Give(TextCopy);
}

void DocumentViewSettings::SetFonts(FontListHandle fonts) {
    fonts_ = fonts;
    Give(Fonts);
}

void DocumentViewSettings::SetEditTextAsBlocks(bool on) {
    editTextAsBlocks_ = on;
    Give(EditTextAsBlocks);
}

// The three switches share one setting, so listeners get a single signal after all three are
// stored.
void DocumentViewSettings::SetAntialiasing(bool text, bool images, bool paths) {
    antialiasText_ = text, antialiasImages_ = images, antialiasPaths_ = paths;
    Give(Antialiasing);
}

void DocumentViewSettings::SetReplaceColours(const QColor& paper, const QColor& ink, bool on) {
    paper_ = paper, ink_ = ink, replaceColours_ = on;
    Give(ReplaceColours);
}

void DocumentViewSettings::SetSelectedItemHover(bool on) {
    selectedItemHover_ = on;
    Give(SelectedItemHover);
}

void DocumentViewSettings::SetMouseMoveTime(int ms) {
    mouseMoveTime_ = ms;
    Give(MouseMoveTime);
}

QWidget* DocumentViewSettings::TextInspector() const {
    // The QPointer turns null when the widget is deleted, so a later call makes a new one. A null
    // answer from the maker is not remembered either, and the maker is asked again.
    if (!textPanel_ && makeTextPanel_)
        textPanel_ = makeTextPanel_();
    return textPanel_.data();
}

void DocumentViewSettings::SetTextPropertyPanel(std::function<QWidget*()> maker) {
    makeTextPanel_ = std::move(maker);
    // Forgets the old maker's widget without deleting it, so that the next TextInspector call uses
    // the new maker.
    textPanel_ = nullptr;
    Give(TextPropertyPanel);
}

void DocumentViewSettings::SetMeasureDialog(QWidget* dialog) {
    measureDialog_ = dialog;
    Give(MeasureDialog);
}

void DocumentViewSettings::SetDrawingStyle(int opacity, const QColor& colour, double lineWidth) {
    drawingOpacity_ = opacity, drawingColour_ = colour, drawingLineWidth_ = lineWidth;
    Give(DrawingStyle);
}

void DocumentViewSettings::SetSplitPencilComment(bool on) {
    splitPencilComment_ = on;
    Give(SplitPencilComment);
}

void DocumentViewSettings::SetSplitPencilPath(bool on) {
    splitPencilPath_ = on;
    Give(SplitPencilPath);
}

void DocumentViewSettings::SetEditMode(int mode) {
    editMode_ = mode;
    Give(EditMode);
}

void DocumentViewSettings::SetTool(int tool) {
    // Starting from a blank choice drops the file, name, page and preview of an earlier stamp or
    // initials tool.
    tool_ = ToolChoice();
    tool_.tool = tool;
    Give(Tool);
}

void DocumentViewSettings::SetStampTool(const QString& file,
                                        const QString& name,
                                        int page,
                                        const QPixmap& preview) {
    // The values follow the member order of ToolChoice; reordering that struct would break this
    // line.
    tool_ = {PageToolStamp, file, name, page, preview};
    Give(Tool);
}

void DocumentViewSettings::SetInitialsTool(const QString& file, const QPixmap& preview) {
    tool_ = {PageToolInitials, file, QString(), 0, preview};
    Give(Tool);
}

void DocumentViewSettings::SetCommentFilters(const QStringList& authors,
                                             const QList<int>& types,
                                             const QList<int>& states) {
    // The three flags are `filtered`, `showAll` and `withTextOnly`, in that order.
    comments_ = {true, false, false, authors, types, states};
    Give(CommentFilter);
}

void DocumentViewSettings::ShowAllComments(bool all, bool withTextOnly) {
    // The reset clears `filtered` and the lists left by SetCommentFilters, which would otherwise
    // stay in force.
    comments_ = CommentView();
    comments_.showAll = all, comments_.withTextOnly = withTextOnly;
    Give(CommentFilter);
}

void DocumentViewSettings::SetPageOptions(int option, unsigned char byteOption) {
    pageOption_ = option, pageByteOption_ = byteOption;
    Give(PageOptions);
}

void DocumentViewSettings::ForgetToolAndComments() {
    tool_ = ToolChoice();
    comments_ = CommentView();
    // Given answers false again for these two, while the other bits keep their state. No signal is
    // emitted.
    given_ &= ~((1u << Tool) | (1u << CommentFilter));
}

void DocumentViewSettings::ReloadPreferences() {
    // Emitted without Give, since no value is kept here; Given(Preferences) therefore stays false.
    emit changed(Preferences);
}
