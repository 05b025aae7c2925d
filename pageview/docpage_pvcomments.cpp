// Comments in the hand and select-text modes: the comment menu (reply, delete, review state),
// the floating comment toolbar, comment tool tips, the sticky-note popups with their connector,
// and the commands the controller sends every page for the comments panel.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "document/editmode.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "model/docsecurityinfo.h"
#include "pageview/docpage.h"
#include "pageview/rectgeometry.h"
#include "pageview/stickynotedlg.h"
#include "pageview/stickynotemenu.h"
#include "pageview/toolbarcommentsform.h"
#include "shapes/annotshape.h"

namespace {

// Subtypes whose double click opens the popup and whose right click opens the comment menu.
bool HasCommentPopup(AnnotShape* shape) {
    // The list is built once, on the first call. FreeText and FileAttachment are not in it, so
    // those comments get neither the popup on a double click nor the comment menu. A null shape
    // gives false.
    static const QStringList names = {"Text",     "Highlight", "Underline", "StrikeOut", "Stamp",
                                      "Square",   "Polygon",   "Cloud",     "Squiggly",  "Caret",
                                      "Circle",   "PolyLine",  "Line",      "Ink",       "Redact"};
    return shape && names.contains(shape->GetSubtypeName());
}

// Right of and below the note, as far as the visible part of the view allows; else left of or above
// it; a popup larger than the view keeps its title bar and close button in sight.
QPoint PopupBesideNote(const QRect& note, const QSize& size, const QRect& visible) {
    // QRect::right() is the last pixel inside, hence the + 1 in the tests. In a view from 0 to
    // 499, a 300 wide popup beside a note spanning 280 to 300 first gets x = 320; 620 exceeds 500,
    // so it flips to 280 - 20 - 300 = -40, and the clamp below makes that 0.
    const int gap = 20;
    int x = note.right() + gap;
    if (x + size.width() > visible.right() + 1)
        x = note.left() - gap - size.width();
    // The outer max must come last: for a popup wider than the view the upper limit lies left of
    // visible.left(), and the left edge then wins.
    x = std::max(visible.left(), std::min(x, visible.right() + 1 - size.width()));
    int y = note.bottom() + gap;
    if (y + size.height() > visible.bottom() + 1)
        y = note.top() - gap - size.height();
    y = std::max(visible.top(), std::min(y, visible.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

}  // namespace

// ---- lookup -----------------------------------------------------------------------------------------

AnnotShape* DocPage::FindAnnotShapeById(const QString& id) {
    // An empty id must find nothing: popupCommentId is emptied to mean "no connector", and
    // DrawPopupConnector relies on getting null for it. Popups and the menu keep an id instead of
    // a pointer, so each use looks the shape up again and has to handle null.
    if (id.isEmpty())
        return nullptr;
    for (PDFShape* shape : shapes)
        if (shape->IsAnnotation() && static_cast<AnnotShape*>(shape)->GetId() == id)
            return static_cast<AnnotShape*>(shape);
    return nullptr;
}

int DocPage::CommentIndexAt(const QPoint& point) {
    if (!shapesLoaded || !enginePage_)
        return -1;
    EnsureShapeList();
    // The search runs from the end of the list so that the topmost of several overlapping comments
    // wins. Hidden shapes and non-markup annotations are passed over. The callers cast the result
    // to AnnotShape, which the IsAnnotation test here makes valid.
    for (int i = shapes.size() - 1; i >= 0; --i) {
        PDFShape* shape = shapes[i];
        if (shape->IsAnnotation() && shape->IsMarkup() && shape->IsVisible() && shape->HitTest(point))
            return i;
    }
    return -1;
}

void DocPage::SetHoveredComment(int index) {
    if (index == hoverIndex)
        return;
    // QList::value gives null for an index outside the list, so -1 or a stale index needs no check
    // of its own. Both the old and the new comment are repainted, grown by paintMargin to take in
    // what is drawn around them.
    if (PDFShape* old = shapes.value(hoverIndex))
        update(GrownBy(old->GetRect(), paintMargin));
    hoverIndex = index >= 0 && index < shapes.size() ? index : -1;
    if (PDFShape* now = shapes.value(hoverIndex))
        update(GrownBy(now->GetRect(), paintMargin));
}

StickyNoteDlg* DocPage::PopupOf(const QString& id) const {
    // The first match is enough, because OpenStickyNotePopup makes no second popup for a comment
    // whose popup counts as open.
    for (StickyNoteDlg* popup : popups)
        if (popup->GetShapeName() == id)
            return popup;
    return nullptr;
}

QPoint DocPage::ToScrollArea(const QPoint& widgetPoint) const {
    // Popups are children of the scroll area, so their positions are in its coordinates and the
    // way there goes through the screen. Without a scroll area the page itself is their parent and
    // the point stays as it is.
    return scrollArea ? scrollArea->mapFromGlobal(mapToGlobal(widgetPoint)) : widgetPoint;
}

// ---- the comment menu -------------------------------------------------------------------------------

void DocPage::MakeCommentMenu() {
    commentMenu = new QStickyNoteMenu();
    statusMenu = new QMenu(tr("Set Status"), commentMenu);
    actReply = new QAction(UiText::Reply(), this);
    actDeleteComment = new QAction(UiText::Delete(), this);
    actStatusNone = new QAction(tr("None"), this);
    actStatusAccepted = new QAction(UiText::Accepted(), this);
    actStatusCancelled = new QAction(UiText::Cancelled(), this);
    actStatusCompleted = new QAction(UiText::Completed(), this);
    actStatusRejected = new QAction(UiText::Rejected(), this);
    connect(actReply, &QAction::triggered, this, &DocPage::ActReplySlot);
    connect(actDeleteComment, &QAction::triggered, this, &DocPage::ActDeleteSlot);
    connect(actStatusNone, &QAction::triggered, this, &DocPage::ActSetStatusRewNone);
    connect(actStatusAccepted, &QAction::triggered, this, &DocPage::ActSetStatusRewAccepted);
    connect(actStatusCancelled, &QAction::triggered, this, &DocPage::ActSetStatusRewCancelled);
    connect(actStatusCompleted, &QAction::triggered, this, &DocPage::ActSetStatusRewCompleted);
    connect(actStatusRejected, &QAction::triggered, this, &DocPage::ActSetStatusRewRejected);
    commentMenu->addAction(actReply);
    commentMenu->addAction(actDeleteComment);
    commentMenu->addSeparator();
    commentMenu->addMenu(statusMenu);
    // The status actions are in no exclusive group. A click toggles only the action clicked, and
    // MenuCommentAboutToShow puts the check marks right each time the menu opens.
    for (QAction* a : {actStatusNone, actStatusAccepted, actStatusCancelled, actStatusCompleted, actStatusRejected}) {
        a->setCheckable(true);
        statusMenu->addAction(a);
    }
    connect(commentMenu, &QMenu::aboutToShow, this, &DocPage::MenuCommentAboutToShow);
    ApplyMenuScheme(commentMenu);
    ApplyMenuScheme(statusMenu);
    // The menu was made without a parent, so its end is tied to the page's here. The status
    // submenu is its child and goes with it; the actions belong to the page.
    connect(this, &QObject::destroyed, commentMenu, &QObject::deleteLater);
}

QList<QAction*> DocPage::CommentActions() const {
    return {actReply,           actDeleteComment,   actStatusNone,    actStatusAccepted,
            actStatusCancelled, actStatusCompleted, actStatusRejected};
}

void DocPage::MenuCommentAboutToShow() {
    // The id has to be set before the menu is executed, since this runs on its way to the screen.
    AnnotShape* c = FindAnnotShapeById(commentMenu->commentId);
    if (!c)
        return;
    const bool enabled = !(c->IsLocked() || !CanAnnotate());
    // All marks are cleared before one is set. setChecked emits no triggered signal, so none of
    // the status slots runs from here, and it does nothing to the reply and delete actions, which
    // are not checkable.
    for (QAction* a : CommentActions()) {
        a->setEnabled(enabled);
        a->setChecked(false);
    }
    // The default branch takes ReviewNone and any state without an action of its own, so exactly
    // one status is ticked.
    switch (c->UpdateReviewState()) {
    case ReviewAccepted: actStatusAccepted->setChecked(true); break;
    case ReviewCancelled: actStatusCancelled->setChecked(true); break;
    case ReviewCompleted: actStatusCompleted->setChecked(true); break;
    case ReviewRejected: actStatusRejected->setChecked(true); break;
    default: actStatusNone->setChecked(true); break;
    }
}

void DocPage::ActReplySlot() {
    AnnotShape* c = FindAnnotShapeById(commentMenu->commentId);
    if (!c || !document_)
        return;
    CPDFSDK_PageView* view = GetPageView();
    // The reply is a note annotation of its own, placed at the top left corner of the comment it
    // belongs to.
    double x = 0, y = 0;
    ScreenToPage(c->GetRect().topLeft(), x, y);
    CPDF_Dictionary* dict = view ? CreateNoteAnnot(document_, float(x), float(y), nullptr) : nullptr;
    CPDFSDK_Annot* annot = dict ? view->AddAnnot(dict) : nullptr;
    // commentId names the comment that owns the popup, while target is the object number, as text,
    // of the entry the menu acts on, which can be a reply. Text that is not a number gives 0,
    // which counts as no target.
    const FX_DWORD target = commentMenu->target.toUInt();
    if (annot && target) {
        // The reply is hidden on the page, where it would otherwise sit as a second note on the
        // comment's corner. IRT is the PDF key that says which annotation it answers; AddReply
        // then tells the shape, so that the popup can list it.
        annot->SetVisible(false);
        annot->GetAnnotDict()->SetAtReference("IRT", document_, target);
        c->AddReply(target, annot);
        commentsChanged = true;
    }
    emit changeShapes(unsigned(pageId_));
    // An open popup only has its replies reloaded; otherwise a new one is opened, which loads them
    // itself. Either way the popup is looked up again afterwards, because it may have been created
    // just now.
    if (StickyNoteDlg* popup = PopupOf(commentMenu->commentId))
        popup->SetReplies(c);
    else
        OpenStickyNotePopup(c);
    // What is typed next goes into the new reply, not into the note it answers.
    if (StickyNoteDlg* popup = annot ? PopupOf(c->GetId()) : nullptr)
        popup->FocusReply(QString::number(annot->GetAnnotDict()->GetObjNum()));
}

void DocPage::ActDeleteSlot() {
    AnnotShape* c = FindAnnotShapeById(commentMenu->commentId);
    if (!c)
        return;
    const FX_DWORD target = commentMenu->target.toUInt();
    // The comment's own number means the whole comment goes. DeleteComment works on hoverIndex, so
    // the comment has to be made the hovered one first. Any other number is a reply: it alone is
    // removed, and the comment and its popup stay.
    if (target == c->GetObjNum()) {
        SetHoveredComment(shapes.indexOf(c));
        DeleteComment();
        return;
    }
    c->RemoveReply(target, GetPageView());
    commentsChanged = true;
    if (StickyNoteDlg* popup = PopupOf(commentMenu->commentId))
        popup->SetReplies(c);
    emit changeShapes(unsigned(pageId_));
}

void DocPage::SetReviewStateOfMenuComment(int state) {
    // The state goes to the comment that owns the popup, whichever reply the menu was opened on.
    // Locked comments and pages that cannot be annotated are kept out earlier, by
    // MenuCommentAboutToShow disabling the actions.
    if (AnnotShape* c = FindAnnotShapeById(commentMenu->commentId)) {
        c->SetReviewState(state);
        commentsChanged = true;
        emit changeShapes(unsigned(pageId_));
    }
}

void DocPage::ActSetStatusRewNone() {
    SetReviewStateOfMenuComment(ReviewNone);
}

void DocPage::ActSetStatusRewAccepted() {
    SetReviewStateOfMenuComment(ReviewAccepted);
}

void DocPage::ActSetStatusRewCancelled() {
    SetReviewStateOfMenuComment(ReviewCancelled);
}

void DocPage::ActSetStatusRewCompleted() {
    SetReviewStateOfMenuComment(ReviewCompleted);
}

void DocPage::ActSetStatusRewRejected() {
    SetReviewStateOfMenuComment(ReviewRejected);
}

// ---- the floating toolbar -------------------------------------------------------------------------

void DocPage::ShowCommentToolbarAt(const QPoint& point, int mode, const QColor& colour) {
    if (!showQuickActions)
        return;
    // The old toolbar and its timer must go first, as both members are overwritten below.
    CloseCommentToolbar();
    auto* area = qobject_cast<QScrollArea*>(scrollArea);
    commentToolbar = new ToolBarCommentsForm(scrollArea, mode, colour);
    if (mode == ToolBarCommentsForm::TextSelection) {
        connect(commentToolbar, &ToolBarCommentsForm::Copy, this, &DocPage::ActCopyText);
        // The markup buttons trigger the page's own actions, so toolbar and menu both end in
        // ActMarkupSelection, while the text selection is still there.
        connect(commentToolbar, &ToolBarCommentsForm::Highlight, actHighlightText, &QAction::trigger);
        connect(commentToolbar, &ToolBarCommentsForm::StrikeOut, actStrikeoutText, &QAction::trigger);
        connect(commentToolbar, &ToolBarCommentsForm::Underline, actUnderlineText, &QAction::trigger);
    } else {
        // These slots act on the shape at hoverIndex, not on a comment stored in the toolbar, so
        // the pick has to stay in place while the toolbar is up.
        connect(commentToolbar, &ToolBarCommentsForm::Delete, this, &DocPage::DeleteComment);
        connect(commentToolbar, &ToolBarCommentsForm::Open, this, &DocPage::OpenDialogPopup);
        connect(commentToolbar, &ToolBarCommentsForm::ColorChange, this, &DocPage::ActColorChange);
    }
    // The toolbar belongs to the scroll area, which may go first.
    connect(commentToolbar, &QObject::destroyed, this, [this](QObject* gone) {
        // The comparison matters because CloseCommentToolbar deletes later: an old toolbar may be
        // destroyed when a new one is already in the member, and that one must not be cleared.
        if (commentToolbar == gone)
            commentToolbar = nullptr;
    });
    commentToolbarTimer = new QTimer(this);
    commentToolbarTimer->setSingleShot(true);
    connect(commentToolbarTimer, &QTimer::timeout, this, &DocPage::ShowToolBarCommentsForm);
    QWidget* viewport = area ? area->viewport() : scrollArea;
    // The toolbar starts 10 pixels right of and below the pointer, in viewport coordinates.
    QPoint p = (viewport ? viewport->mapFromGlobal(mapToGlobal(point)) : point) + QPoint(10, 10);
    const QRect visible = viewport ? viewport->visibleRegion().boundingRect() : rect();
    const int w = visible.width(), h = visible.height();
    const int areaWidth = scrollArea ? scrollArea->width() : width();
    const int areaHeight = scrollArea ? scrollArea->height() : height();
    if (p.x() > areaWidth)
        p.setX(areaWidth - 10);
    if (p.y() > areaHeight)
        p.setY(areaHeight - 10);
    // Too near the right or bottom edge, the toolbar flips to the other side of the point. With
    // 800 visible pixels, a 200 wide toolbar and x = 600, 600 + 200 + 50 = 850 is too much, so x
    // becomes 600 - 200 - 10 = 390.
    if (w < p.x() + commentToolbar->width() + 50)
        p.setX(p.x() - commentToolbar->width() - 10);
    if (h < p.y() + commentToolbar->height() + 50)
        p.setY(p.y() - commentToolbar->height() - 10);
    // The flip can push the toolbar past the left or top edge in a small view, so this check has
    // to follow it.
    if (p.x() < 0)
        p.setX(10);
    if (p.y() < 0)
        p.setY(10);
    commentToolbar->move(p);
    commentToolbarTimer->stop();
    // The toolbar stays hidden until the timer fires after 50 ms. A press within that time goes
    // through CloseCommentToolbar, which deletes the timer, and the toolbar never appears.
    commentToolbarTimer->start(50);
}

void DocPage::ShowToolBarCommentsForm() {
    if (commentToolbarTimer)
        commentToolbarTimer->stop();
    if (commentToolbar)
        commentToolbar->show();
}

void DocPage::CloseCommentToolbar() {
    if (commentToolbarTimer) {
        commentToolbarTimer->stop();
        delete commentToolbarTimer;
        commentToolbarTimer = nullptr;
    }
    if (commentToolbar) {
        ToolBarCommentsForm* bar = commentToolbar;
        // The member is emptied before close(), so that code run by the closing finds no toolbar
        // here.
        commentToolbar = nullptr;
        bar->close();
        // The colour picker runs inside the toolbar's slot: the toolbar goes once it returns.
        bar->deleteLater();
    }
}

void DocPage::ActColorChange(QColor colour) {
    PDFShape* shape = shapes.value(hoverIndex);
    if (!shape || !shape->IsAnnotation() || !shape->IsMarkup())
        return;
    auto* c = static_cast<AnnotShape*>(shape);
    if (c->IsLocked() || !CanAnnotate())
        return;
    // The state before the change is recorded with undoRecordOpen false and the state after it
    // with true, the same pair that BeginAnnotEdit and FinishAnnotEdit use. Both are needed for
    // undo to return to the old colour.
    undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    // The area is repainted before and after the change, since UpdateBounds can give the comment
    // another rectangle and the old one would keep stale pixels.
    update(GrownBy(c->GetRect(), paintMargin));
    // Opacity and line width are passed back as they are, so only the colour changes.
    c->SetCommentProperties(colour, c->GetOpacity(), c->GetAppearanceLineWidth(), -1);
    c->UpdateBounds();
    update(GrownBy(c->GetRect(), paintMargin));
    commentsChanged = true;
    undoRecordOpen = true;
    CommitUndoRecord(-1, -1);
    emit changeShapes(unsigned(pageId_));
}

void DocPage::DeleteComment() {
    PDFShape* shape = shapes.value(hoverIndex);
    if (!shape || !shape->IsAnnotation() || !CanAnnotate() || shape->IsLocked())
        return;
    CloseCommentToolbar();
    // Closing the popups writes text that differs from the comment's, which needs the shape still
    // in the list, so it comes before the deletion.
    CloseStickyNotePopups();
    // hoverIndex is reset before the shape goes, because afterwards the same number would stand
    // for the next shape in the list.
    const int index = hoverIndex;
    hoverIndex = -1;
    DeleteShapes({index}, true);
    commentsChanged = true;
    emit changeShapes(unsigned(pageId_));
}

void DocPage::OpenDialogPopup() {
    CloseCommentToolbar();
    PDFShape* shape = shapes.value(hoverIndex);
    if (shape && shape->IsAnnotation() && shape->IsMarkup())
        OpenStickyNotePopup(static_cast<AnnotShape*>(shape));
}

// ---- tool tips ----------------------------------------------------------------------------------------

void DocPage::ShowToolTip() {
    if (tooltipTimer)
        tooltipTimer->stop();
    // CommentHover sets tooltipIndex to -1 when the pointer leaves but lets the timer run, so the
    // mismatch with tooltipCandidate is what drops a late tip. The range test covers a list that
    // became shorter during the delay.
    if (tooltipCandidate != tooltipIndex || tooltipCandidate < 0 || tooltipCandidate >= shapes.size() ||
        !shapes[tooltipCandidate]->IsAnnotation())
        return;
    auto* c = static_cast<AnnotShape*>(shapes[tooltipCandidate]);
    QString text = c->GetContents();
    if (text.isEmpty())
        text = c->GetToolTip();
    if (c->IsPopupOpen() || text.isEmpty())
        return;
    // The text comes from the file: it is shown as it stands, never read as markup.
    QToolTip::showText(QCursor::pos(),
                       "<html> <div style=\"width: 600px;\">" + text.toHtmlEscaped().replace('\n', "<br>") +
                           "</div> </html>",
                       nullptr);
}

// ---- the comments panel's commands -----------------------------------------------------------------

void DocPage::SelectCommentByObjNum(int objNum) {
    LoadShapes();
    EnsureShapeList();
    int index = -1;
    for (int i = 0; i < shapes.size() && index < 0; ++i)
        if (shapes[i]->IsAnnotation() && int(shapes[i]->GetObjNum()) == objNum)
            index = i;
    // Every page receives this command, so one without the object returns here before its
    // selection is touched.
    if (index < 0)
        return;
    ClearSelection();
    PDFShape* shape = shapes[index];
    // A markup comment is picked through hoverIndex in every mode. Other annotations become the
    // active shape, and only in the two modes that edit objects or forms.
    if (shape->IsMarkup()) {
        SetHoveredComment(index);
    } else if (editMode == EditAllObjects || editMode == EditForms) {
        SetActiveShape(index, false);
        update(GrownBy(shape->GetRect(), paintMargin));
        emit changeShapes(unsigned(pageId_));
    }
}

bool DocPage::SelectAnnotation(int objNum) {
    SelectCommentByObjNum(objNum);
    return hoverIndex >= 0 || activeIndex >= 0;
}

void DocPage::CollectCommentAuthors(QStringList& list) {
    LoadShapes();
    EnsureShapeList();
    for (PDFShape* shape : shapes) {
        if (!shape->IsAnnotation() || !shape->IsMarkup())
            continue;
        const QString author = static_cast<AnnotShape*>(shape)->GetFullName();
        // The controller sends this to every page with the same list, so names are added only if
        // not yet there.
        if (!list.contains(author))
            list.append(author);
    }
}

void DocPage::FilterComments(const QStringList& authors, const QList<int>& categories, const QList<int>& states) {
    LoadShapes();
    EnsureShapeList();
    // The pick and the popups go before visibility changes, so that neither is left on a comment
    // the filter hides.
    SetHoveredComment(-1);
    CloseStickyNotePopups();
    for (PDFShape* shape : shapes) {
        if (!shape->IsAnnotation() || !shape->IsMarkup())
            continue;
        auto* c = static_cast<AnnotShape*>(shape);
        // An empty list sets no limit. The review state is worked out last, and only for a comment
        // that passed the other two tests when states are asked for.
        const bool visible = (authors.isEmpty() || authors.contains(c->GetFullName())) &&
                             (categories.isEmpty() || categories.contains(c->GetFilterCategory())) &&
                             (states.isEmpty() || states.contains(c->UpdateReviewState()));
        c->SetVisible(visible);
        update(GrownBy(c->GetRect(), paintMargin));
    }
}

void DocPage::SetCommentsVisible(bool show, bool onlyWithText) {
    LoadShapes();
    EnsureShapeList();
    SetHoveredComment(-1);
    // Closing the popups first also writes their text, so the test for empty contents below sees
    // what was just typed.
    CloseStickyNotePopups();
    for (int i = shapes.size() - 1; i >= 0; --i) {
        if (!shapes[i]->IsAnnotation() || !shapes[i]->IsMarkup())
            continue;
        auto* c = static_cast<AnnotShape*>(shapes[i]);
        // With onlyWithText set, show has no say: the text alone decides.
        c->SetVisible(onlyWithText ? !c->GetContents().isEmpty() : show);
        update(GrownBy(c->GetRect(), paintMargin));
    }
}

// ---- popups ---------------------------------------------------------------------------------------------

void DocPage::OpenStickyNotePopup(AnnotShape* c) {
    CloseCommentToolbar();
    if (!c)
        return;
    // A comment has at most one popup. Asking again only turns the connector to the one already
    // open.
    if (c->IsPopupOpen()) {
        if (StickyNoteDlg* open = PopupOf(c->GetId()))
            IsNeedDrawArrow(c->GetId(), open->geometry());
        return;
    }
    auto* popup = new StickyNoteDlg(nullptr, commentMenu, c->GetId());
    // setParent makes the popup a child widget instead of a window and leaves it hidden, so show()
    // is needed further down.
    popup->setParent(scrollArea ? scrollArea : this);
    QColor colour = c->GetColor();
    // A transparent colour counts as none and becomes yellow. DrawPopupConnector does the same,
    // which keeps wedge and popup alike.
    if (colour == QColor(Qt::transparent))
        colour = Qt::yellow;
    // The setting is a percentage: 80 gives an opacity of 0.8.
    const double opacity = GlobalSettings::GetPopupOpacity(GlobalSettings::Instance()) / 100.0;
    const bool readOnly = c->IsLocked() || !CanAnnotate();
    popup->SetData(colour, c->GetContents(), c->GetFullName(), c->GetSubject(), opacity, readOnly,
                   c->GetModifiedDateText());
    connect(popup, &StickyNoteDlg::IsClose, this, &DocPage::IsClosePopup);
    connect(popup, &StickyNoteDlg::ChangedContents, this, &DocPage::ChangedContentsPopup);
    connect(popup, &StickyNoteDlg::isNeedDrawArrow, this, &DocPage::IsNeedDrawArrow);
    // This covers a popup that is destroyed along with its parent. By then only the QObject part
    // is left, so the cast pointer may be compared but not used.
    connect(popup, &QObject::destroyed, this, [this](QObject* gone) { popups.removeAll(static_cast<StickyNoteDlg*>(gone)); });
    c->SetPopupOpen(true);
    popup->SetReplies(c);
    const QRect r = c->GetRect();
    const QRect note(ToScrollArea(r.topLeft()), r.size());
    auto* area = qobject_cast<QScrollArea*>(scrollArea);
    // Note, popup and visible area must all be in the scroll area's coordinates for
    // PopupBesideNote, so the viewport's geometry is taken and not its rect, which would start at
    // 0, 0.
    const QRect visible = area ? area->viewport()->geometry() : scrollArea ? scrollArea->rect() : rect();
    popup->show();  // showing gives the reply rows their height
    popup->move(PopupBesideNote(note, popup->size(), visible));
    popups.append(popup);
    IsNeedDrawArrow(c->GetId(), popup->geometry());
    popup->repaint();
    if (!popup->TextEdit()->isReadOnly())
        popup->TextEdit()->setFocus(Qt::OtherFocusReason);  // typing goes into the note at once
}

void DocPage::IsNeedDrawArrow(QString shapeName, QRect rect) {
    // One connector is kept for the whole page, and it belongs to the popup that reported last.
    // Both ids are set because CommentPress empties popupCommentId while the button is down and
    // CommentRelease restores it from pendingPopupId.
    popupCommentId = pendingPopupId = shapeName;
    popupRect = rect;
    update();
}

bool DocPage::IsAcceptPopup(QString shapeName, StickyNoteDlg* popup) {
    AnnotShape* c = FindAnnotShapeById(shapeName);
    if (!c || !popup)
        return false;
    // The comment counts as closed from here on, even if the text is unchanged or read-only and
    // the function returns false. True means only that new text was written.
    c->SetPopupOpen(false);
    const QString text = popup->GetText();
    if (text == c->GetContents() || popup->IsReadOnly())
        return false;
    commentsChanged = true;
    // Object number 0 addresses the comment's own text; ChangedContentsPopup passes the number of
    // a reply for the others.
    c->SetReplyText(text, 0);
    emit changeShapes(unsigned(pageId_));
    return true;
}

void DocPage::ChangedContentsPopup(QString shapeName, FX_DWORD objNum, QString text) {
    AnnotShape* c = FindAnnotShapeById(shapeName);
    if (!c)
        return;
    // The page counts as changed only when SetReplyText reports that it took the text.
    if (c->SetReplyText(text, objNum)) {
        commentsChanged = true;
        emit changeShapes(unsigned(pageId_));
    }
}

void DocPage::IsClosePopup(QString shapeName) {
    for (int i = 0; i < popups.size(); ++i) {
        StickyNoteDlg* popup = popups[i];
        if (popup->GetShapeName() != shapeName)
            continue;
        // The connections are cut first, so that nothing the popup emits while closing comes back
        // into this slot or edits the list a second time.
        disconnect(popup, nullptr, this, nullptr);
        IsAcceptPopup(shapeName, popup);
        popup->close();
        // The popup may be the sender of the signal being handled, so it must outlive this call.
        popup->deleteLater();
        popups.removeAt(i);
        break;
    }
    popupCommentId.clear();
    pendingPopupId.clear();
    popupRect = QRect();
    update();
}

void DocPage::CloseStickyNotePopups() {
    bool accepted = false;
    // The loop runs over a copy and the member is emptied at once, so code reached while a popup
    // closes cannot disturb the iteration.
    const QVector<StickyNoteDlg*> open = popups;
    popups.clear();
    for (StickyNoteDlg* popup : open) {
        disconnect(popup, nullptr, this, nullptr);
        // A popup whose comment is no longer in the list has nowhere to write its text, but is
        // still closed below.
        if (AnnotShape* c = FindAnnotShapeById(popup->GetShapeName())) {
            // The text was written while typing; only what differs is written again.
            c->SetPopupOpen(false);
            if (!popup->IsReadOnly() && popup->GetText() != c->GetContents()) {
                c->SetReplyText(popup->GetText(), 0);
                commentsChanged = accepted = true;
            }
        }
        popup->close();
        popup->deleteLater();
        ResetModifierKeys();
    }
    popupCommentId.clear();
    pendingPopupId.clear();
    popupRect = QRect();
    if (!open.isEmpty())
        update();
    // One signal stands for all the popups together, and it is sent after the last one has been
    // closed.
    if (accepted)
        emit changeShapes(unsigned(pageId_));
}

void DocPage::ScrollPopupsBy(int dy) {
    if (!popups.isEmpty()) {
        // popupRect does not move with the popups, so the connector is dropped. Clearing the
        // pending id too keeps the next release from bringing it back; it returns when a popup
        // reports its place again.
        popupCommentId.clear();
        pendingPopupId.clear();
        for (StickyNoteDlg* popup : popups)
            popup->move(popup->x(), popup->y() + dy);
    }
    if (commentToolbar && commentToolbar->isVisible())
        commentToolbar->move(commentToolbar->x(), commentToolbar->y() + dy);
}

// The wedge from the comment to its popup, drawn over the page under the popup.
void DocPage::DrawPopupConnector(QPainter& painter) {
    AnnotShape* c = FindAnnotShapeById(popupCommentId);
    if (!c || popupRect.isNull())
        return;
    const QPoint start = c->GetRect().center();
    QRect target = popupRect;
    // popupRect is in scroll area coordinates, while the painter works in the page's.
    if (scrollArea)
        target.moveTopLeft(mapFromGlobal(scrollArea->mapToGlobal(popupRect.topLeft())));
    // Two fifths of the side are left free at either end, so the wedge meets the popup in about
    // the middle fifth. On a popup 200 high, h is 80 and the base runs from top + 80 to bottom -
    // 80.
    const double w = target.width() / 2.5, h = target.height() / 2.5;
    QPolygonF wedge;
    wedge << start;
    // Left and right are tested first, so a popup diagonal to the comment is met at its side. A
    // centre that lies under the popup falls through to the bottom edge.
    if (start.x() < target.left())
        wedge << QPointF(target.left(), target.top() + h) << QPointF(target.left(), target.bottom() - h);
    else if (start.x() > target.right())
        wedge << QPointF(target.right(), target.top() + h) << QPointF(target.right(), target.bottom() - h);
    else if (start.y() < target.top())
        wedge << QPointF(target.left() + w, target.top()) << QPointF(target.right() - w, target.top());
    else
        wedge << QPointF(target.left() + w, target.bottom()) << QPointF(target.right() - w, target.bottom());
    QColor colour = c->GetColor();
    if (colour == QColor(Qt::transparent))
        colour = Qt::yellow;
    // Partly transparent, so the page stays readable under the wedge.
    colour.setAlpha(120);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(wedge);
    painter.restore();
}

// ---- the event steps --------------------------------------------------------------------------------------

void DocPage::CommentPress(const QPoint& pos) {
    CloseCommentToolbar();
    if (!popupCommentId.isEmpty()) {
        // The connector hides while the button is down; the release brings it back.
        pendingPopupId = popupCommentId;
        popupCommentId.clear();
        update();
    }
    const int index = CommentIndexAt(pos);
    if (index >= 0)
        setCursor(Qt::PointingHandCursor);
    // The old pick is kept for the comparison below, since SetHoveredComment overwrites
    // hoverIndex.
    const int picked = hoverIndex;
    SetHoveredComment(index);
    if (index >= 0) {
        // The state at the press is recorded, before any command acts on the comment.
        undoRecordOpen = false;
        CommitUndoRecord(-1, -1);
    }
    // Picking a comment, or none, changes what Edit > Delete acts on.
    if (hoverIndex != picked)
        emit changeShapes(unsigned(pageId_));
}

void DocPage::CommentHover(const QPoint& pos) {
    // During a drag no comment counts as hit, which also hides a tip that is showing.
    const int index = dragging ? -1 : CommentIndexAt(pos);
    auto* c = index >= 0 ? static_cast<AnnotShape*>(shapes[index]) : nullptr;
    QString text = c ? c->GetContents() : QString();
    if (c && text.isEmpty())
        text = c->GetToolTip();
    // A negative tooltipDelaySetting turns the tips off; the comment then only gets the hand
    // cursor.
    if (c && !c->IsPopupOpen() && !text.isEmpty() && tooltipDelaySetting >= 0) {
        setCursor(Qt::PointingHandCursor);
        tooltipCandidate = index;
        // The timer starts only when the pointer reaches another comment. Moves within the same
        // one neither restart the delay nor hide its tip.
        if (index != tooltipIndex) {
            if (!tooltipTimer) {
                tooltipTimer = new QTimer(this);
                tooltipTimer->setSingleShot(true);
                connect(tooltipTimer, &QTimer::timeout, this, &DocPage::ShowToolTip);
            }
            tooltipTimer->stop();
            QToolTip::hideText();
            tooltipIndex = index;
            tooltipTimer->start(int(tooltipDelay));
        }
    } else if (tooltipIndex >= 0) {
        QToolTip::hideText();
        // Forgetting the comment lets its tip come up again when the pointer returns.
        tooltipIndex = -1;
        if (c)
            setCursor(Qt::PointingHandCursor);
    } else if (c) {
        setCursor(Qt::PointingHandCursor);
    }
    if (commentToolbar && commentToolbar->isVisible() && !textDrag && !panning) {
        // The toolbar stays while the pointer is over the selected text; a move anywhere else on
        // the page starts its hide timer.
        bool inside = false;
        for (const QRect& r : textSelectionRects)
            inside = inside || r.contains(pos);
        if (inside)
            commentToolbar->KeepVisible();
        else
            commentToolbar->StartHideTimer();
    }
}

void DocPage::CommentRelease(const QPoint& pos) {
    // This undoes what CommentPress hid. It comes before the CanAnnotate test because the
    // connector also belongs on pages that cannot be annotated.
    if (!popupCommentId.isEmpty() || !pendingPopupId.isEmpty()) {
        popupCommentId = pendingPopupId;
        update();
    }
    if (!CanAnnotate())
        return;
    // Selected text goes before a picked comment, so the release offers one toolbar and never
    // both.
    if (!selectedText.isEmpty()) {
        ShowCommentToolbarAt(pos, ToolBarCommentsForm::TextSelection, Qt::black);
        return;
    }
    PDFShape* shape = shapes.value(hoverIndex);
    if (!shape || !shape->IsAnnotation() || !shape->IsMarkup())
        return;
    auto* c = static_cast<AnnotShape*>(shape);
    const QString subtype = c->GetSubtypeName();
    // Stamps and free-text comments get no toolbar, nor does a comment whose popup is already
    // open.
    if (c->IsPopupOpen() || subtype == "Stamp" || subtype == "FreeText" || subtype == "FreeTextCallout" ||
        c->IsCallout())
        return;
    ShowCommentToolbarAt(pos, ToolBarCommentsForm::Comment, c->GetColor());
}

bool DocPage::CommentDoubleClick(const QPoint& pos) {
    const int index = CommentIndexAt(pos);
    auto* c = index >= 0 ? static_cast<AnnotShape*>(shapes[index]) : nullptr;
    if (!c)
        return false;
    setCursor(Qt::PointingHandCursor);
    SetHoveredComment(index);
    // A file attachment opens its file, as the attachments panel does; its note stays a click away.
    if (c->GetSubtypeName() == "FileAttachment")
        emit openAttachFile(int(c->GetObjNum()));
    else if (HasCommentPopup(c))
        OpenStickyNotePopup(c);
    // A hit counts as handled even if nothing opened, as with a free-text comment; false means
    // only that no comment lies under the pointer.
    return true;
}

bool DocPage::CommentContextMenu(const QPoint& pos) {
    const int index = CommentIndexAt(pos);
    auto* c = index >= 0 ? static_cast<AnnotShape*>(shapes[index]) : nullptr;
    if (!c || !HasCommentPopup(c))
        return false;
    setCursor(Qt::PointingHandCursor);
    SetHoveredComment(index);
    undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    // Both ids must be set before exec, which fills the menu through MenuCommentAboutToShow and
    // runs the chosen slot before it returns. That slot may delete the comment, so c must not be
    // used after the call.
    commentMenu->target = commentMenu->commentId = c->GetId();
    commentMenu->exec(mapToGlobal(pos));
    return true;
}
