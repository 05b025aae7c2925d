// The tab's setters of the selected form fields and comments: each is a method of the current
// page's model, which tells the page's view and the document's observers.
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "model/pagemodel.h"

// The pointer leads into the page view's own model: the caller does not own it, and it must not be
// kept beyond the life of that view. Null means there is no current page, which the setters below
// test before they forward a value.
PageModel* QPDFDocument::CurrentPageModel() const {
    PageWidget* page = Current();
    return page ? &page->Model() : nullptr;
}

// Finds the model of one page by its index, whether or not the page has a view. A page with a view
// answers with the view's own model, the same object CurrentPageModel gives while that page is
// current, so both routes change the same data.
PageModel* QPDFDocument::ObjectsModel(int index) const {
    // value() returns null for an index outside the list instead of failing, so a bad index and an
    // empty slot both fall through to the document model.
    if (PageWidget* page = pages_.value(index))
        return &page->Model();
    return model_->Page(index);
}

// With no current page the call is dropped and the caller gets no sign of it. The setters from
// here down to SetFieldFlags follow the same pattern and add no range check or conversion, so what
// is accepted or refused is decided in the page's model.
void QPDFDocument::ChangeFieldName(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldName(v);
}

void QPDFDocument::ChangeFieldAlternateName(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldAlternateName(v);
}

void QPDFDocument::ChangeFieldRotation(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldRotation(v);
}

void QPDFDocument::ChangeFieldColorBorder(const QColor& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldColorBorder(v);
}

void QPDFDocument::ChangeFieldColorFull(const QColor& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldColorFull(v);
}

void QPDFDocument::ChangeFieldColor(const QColor& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldColor(v);
}

void QPDFDocument::ChangeFieldFontColor(const QColor& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldFontColor(v);
}

void QPDFDocument::ChangeFieldBorderStyle(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldBorderStyle(v);
}

void QPDFDocument::ChangeFieldBorderWidth(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldBorderWidth(v);
}

void QPDFDocument::ChangeFieldFontFamily(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldFontFamily(v);
}

void QPDFDocument::ChangeFieldFontSize(double v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldFontSize(v);
}

void QPDFDocument::ChangeFieldHighlight(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeFieldHighlight(v);
}

void QPDFDocument::ChangeControlAlignment(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeControlAlignment(v);
}

void QPDFDocument::ChangeTextValue(const QString& value, bool def) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeTextValue(value, def);
}

// The export value travels as raw bytes rather than as a QString, so no text encoding is chosen at
// this level.
void QPDFDocument::ChangeCheckboxExport(const QByteArray& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeCheckboxExport(v);
}

void QPDFDocument::ChangeCheckboxStyle(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeCheckboxStyle(v);
}

void QPDFDocument::ChangeCheckboxDefaultChecked(bool v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeCheckboxDefaultChecked(v);
}

void QPDFDocument::ChangeButtonBehavior(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeButtonBehavior(v);
}

void QPDFDocument::ChangeButtonLabel(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeButtonLabel(v);
}

void QPDFDocument::ChangeButtonLabelDown(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeButtonLabelDown(v);
}

void QPDFDocument::ChangeButtonLabelRoll(const QString& v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeButtonLabelRoll(v);
}

void QPDFDocument::ChangeButtonLayout(int v) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeButtonLayout(v);
}

void QPDFDocument::AddButtonIcon(const QString& file, int kind) {
    if (PageModel* page = CurrentPageModel())
        page->AddButtonIcon(file, kind);
}

void QPDFDocument::ClearButtonIcon() {
    if (PageModel* page = CurrentPageModel())
        page->ClearButtonIcon();
}

void QPDFDocument::ClearButtonIconDown() {
    if (PageModel* page = CurrentPageModel())
        page->ClearButtonIconDown();
}

void QPDFDocument::ClearButtonIconRoll() {
    if (PageModel* page = CurrentPageModel())
        page->ClearButtonIconRoll();
}

void QPDFDocument::SetIconFit(const CPDF_IconFit& fit) {
    if (PageModel* page = CurrentPageModel())
        page->SetIconFit(fit);
}

// Both lists are passed on as they come. Their lengths are not compared here, so what happens when
// they differ is up to the page's model.
void QPDFDocument::ChangeListBoxItems(int index, const QStringList& items, const QStringList& exportValues) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeListBoxItems(index, items, exportValues);
}

void QPDFDocument::ChangeListBoxSelection(int index) {
    if (PageModel* page = CurrentPageModel())
        page->ChangeListBoxSelection(index);
}

void QPDFDocument::SetFieldFlags(int flags, int maxChars) {
    if (PageModel* page = CurrentPageModel())
        page->SetFieldFlags(flags, maxChars);
}

// The comment setters take the comment the view picked too; the setters of a comment's flags,
// texts and looks close its note windows first, which would show it as it was.

void QPDFDocument::ChangeFieldFlag(int v) {
    // The view itself is needed here, not just its model: the note windows and the index of the
    // picked shape belong to the view, which is why CurrentPageModel is not enough.
    PageWidget* view = Current();
    if (!view)
        return;
    view->CloseStickyNotePopups();
    view->Model().SetCommentFlags(v, view->PickedShapeIndex());
}

void QPDFDocument::ChangeFieldComment(const QString& subject, const QString& author, const QString& text) {
    PageWidget* view = Current();
    if (!view)
        return;
    view->CloseStickyNotePopups();
    view->Model().SetCommentTexts(subject, author, text, view->PickedShapeIndex());
    // Of the setters here, this one also writes modified_, taking the view's own answer once the
    // texts are set. JSCloseDoc later passes that flag on when a script closes the document.
    modified_ = view->IsModified(false);
}

void QPDFDocument::ChangeFieldCommentColor(const QColor& colour, double alpha, double width, int icon) {
    PageWidget* view = Current();
    if (!view)
        return;
    view->CloseStickyNotePopups();
    view->Model().SetCommentProperties(colour, alpha, width, icon, view->PickedShapeIndex());
}

// Unlike the three setters above, this one leaves open note windows alone. The picked shape's
// index still goes along with the new state.
void QPDFDocument::SetCommentStatus(int status) {
    if (PageWidget* view = Current())
        view->Model().SetReviewState(status, view->PickedShapeIndex());
}

// Sets an action either on the current page or on an annotation given by its object number. Object
// number 0 stands for no particular annotation and goes to the current page's model.
void QPDFDocument::SetAction(unsigned int action, int trigger, unsigned int annotObjNum) {
    if (annotObjNum == 0) {
        if (PageModel* page = CurrentPageModel())
            page->SetAction(action, trigger, 0);
        // Returns even when there is no current page, so the number 0 does not reach the search
        // below.
        return;
    }
    // The page holding the annotation is not known, so each model is tried in turn. The first one
    // whose SetAction returns true ends the search; if none does, nothing is reported.
    for (PageWidget* view : AllPages())
        if (view->Model().SetAction(action, trigger, annotObjNum))
            return;
}

void QPDFDocument::RemoveAction(int trigger, int index) {
    if (PageModel* page = CurrentPageModel())
        page->RemoveAction(trigger, index);
}
