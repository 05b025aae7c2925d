// Moving between pages and views, the view history and document-level undo.
#include <QMoveEvent>
#include <QSizeF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "document/documentservices.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"

namespace {

QScrollBar* VerticalBar(DocumentScrollArea* area) {
    return area && area->ScrollWidget() ? area->ScrollWidget()->verticalScrollBar() : nullptr;
}

QScrollBar* HorizontalBar(DocumentScrollArea* area) {
    return area && area->ScrollWidget() ? area->ScrollWidget()->horizontalScrollBar() : nullptr;
}

}  // namespace

// The document widget itself is moved under the viewport, so a view top of 980 means y() is -980.
// A page out of range changes nothing and sends no signal.
void QPDFDocument::GoToPage(int page, bool alignBottom) {
    if (page < 0 || page >= pages_.size())
        return;
    currentPage_ = page;
    int asked = 0;
    if (singlePage_) {
        // currentPage_ has to be set before this call, so that the layout is made for the page
        // gone to.
        LayoutPages();
        CheckFit();
        asked = -y();
    } else {
        // A fit mode fits the page gone to before it is placed.
        CheckFit();
        // With the grid shown, the view starts higher by the ruler's thickness: a page at 1000
        // with a ruler of 20 gives a top of 980.
        const int T = IsGridShown() ? rulerThickness_ : 0;
        int top = PageRect(page).y() - T;
        // This puts the page's lower edge at the lower edge of the view. With no ruler, a page at
        // 1000 that is 800 high in a viewport of 600 gives 1000 + 800 - 600 = 1200, and the view
        // ends at 1800, where the page ends.
        if (alignBottom)
            top += PageRect(page).height() - ViewportHeight();
        move(x(), -TopInRange(top));
        // move() can run moveEvent at once, which makes the page with the most visible height the
        // current one. For a short page that may be a neighbour, so the page asked for is set
        // again. The other jumps below do the same.
        currentPage_ = page;
        // The place is noted as it was before TopInRange, so that RestoreAskedPlace can still
        // reach it once the layout allows.
        asked = top;
    }
    NoteAskedPlace(asked);
    UpdatePageViews(QRectF());
    emit changePage();
}

void QPDFDocument::GoToPagePosition(int page, int yPoints, int xPoints) {
    if (page < 0 || page >= pages_.size())
        return;
    currentPage_ = page;
    int asked = 0;
    if (singlePage_) {
        LayoutPages();
        CheckFit();
        asked = -y();
    } else {
        CheckFit();
        // A positive x() means the document starts inside the view, as when it is narrower and
        // centred, and is kept. Otherwise xPoints, scaled by the zoom, becomes the left edge of
        // the view.
        const int left = x() > 0 ? x() : int(-(xPoints * zoom_));
        // At zoom 1.5, a yPoints of 100 on a page at 2000 gives 150 + 2000 = 2150.
        asked = int(yPoints * zoom_ + PageRect(page).y());
        move(left, -TopInRange(asked));
        currentPage_ = page;
    }
    NoteAskedPlace(asked);
    UpdatePageViews(QRectF());
    emit changePage();
}

// An unknown id leaves the view alone. The result is the current page afterwards, not a sign of
// success.
int QPDFDocument::GoToPageId(int pageId) {
    const int index = FindPageById(pageId);
    if (index >= 0 && index != currentPage_)
        GoToPage(index, false);
    return currentPage_;
}

void QPDFDocument::GoToFirstPage() {
    if (currentPage_ == 0 || pages_.isEmpty())
        return;
    currentPage_ = 0;
    if (singlePage_)
        LayoutPages();
    else
        move(x(), 0);
    currentPage_ = 0;
    CheckFit();
    NoteAskedPlace(-y());
    UpdatePageViews(QRectF());
    emit changePage();
}

int QPDFDocument::GoToLastPage() {
    if (pages_.isEmpty())
        return currentPage_;
    const int last = pages_.size() - 1;
    const int T = IsGridShown() ? rulerThickness_ : 0;
    currentPage_ = last;
    if (singlePage_) {
        LayoutPages();
        CheckFit();
    } else {
        CheckFit();
        move(x(), -TopInRange(PageRect(last).y() - T));
        currentPage_ = last;
    }
    // At the end the view shows the last page as far up as it goes.
    NoteAskedPlace(singlePage_ ? -y() : PageRect(last).y() - T);
    UpdatePageViews(QRectF());
    emit changePage();
    return currentPage_;
}

int QPDFDocument::GoToNextPage() {
    if (currentPage_ >= pages_.size() - 1)
        return currentPage_;
    // Facing pages advance by two only while that stays inside the list. With 10 pages, page 7
    // goes to 9 (7 < 8), while page 8 takes a single step to 9.
    const int step = facing_ && !singlePage_ && currentPage_ < pages_.size() - 2 ? 2 : 1;
    const int target = currentPage_ + step;
    const int T = IsGridShown() ? rulerThickness_ : 0;
    currentPage_ = target;
    if (singlePage_) {
        LayoutPages();
        QScrollBar* bar = VerticalBar(ScrollArea());
        if (bar && bar->value() == bar->maximum() && bar->maximum() != 0)
            move(x(), -(PageRect(target).y() - T));
    } else {
        move(x(), -TopInRange(PageRect(target).y() - T));
        currentPage_ = target;
    }
    const double zoomBefore = zoom_;
    CheckFit();
    if (!singlePage_ && zoom_ != zoomBefore) {
        // A fit mode fits the new page, whose size may differ: the pages moved, so the view
        // goes to its start again.
        move(x(), -TopInRange(PageRect(target).y() - T));
        currentPage_ = target;
    }
    NoteAskedPlace(singlePage_ ? -y() : PageRect(target).y() - T);
    UpdatePageViews(QRectF());
    emit changePage();
    return currentPage_;
}

int QPDFDocument::GoToPreviousPage() {
    if (currentPage_ <= 0)
        return currentPage_;
    int step = 1;
    if (facing_ && !singlePage_ && currentPage_ > 1) {
        // Either page of a spread leads to the right-hand page of the spread before. Indexes count
        // from 0: with a cover the spreads are 1-2 and 3-4, so 4 steps back two and 3 steps back
        // one, both to 2. Without a cover they are 0-1 and 2-3, and both 3 and 2 lead to 1.
        const bool rightHand = cover_ ? currentPage_ % 2 == 0 : currentPage_ % 2 == 1;
        step = rightHand ? 2 : 1;
    }
    const int target = currentPage_ - step;
    const int T = IsGridShown() ? rulerThickness_ : 0;
    currentPage_ = target;
    if (singlePage_) {
        LayoutPages();
        QScrollBar* bar = VerticalBar(ScrollArea());
        if (bar && bar->value() == 0 && bar->maximum() != 0)
            move(x(), -(PageRect(target).y() + PageRect(target).height() + T));
    } else {
        move(x(), -TopInRange(PageRect(target).y() - T));
        currentPage_ = target;
    }
    const double zoomBefore = zoom_;
    CheckFit();
    if (!singlePage_ && zoom_ != zoomBefore) {
        move(x(), -TopInRange(PageRect(target).y() - T));
        currentPage_ = target;
    }
    NoteAskedPlace(singlePage_ ? -y() : PageRect(target).y() - T);
    UpdatePageViews(QRectF());
    emit changePage();
    return currentPage_;
}

// This is more than a lookup: an id that is not found moves the view to the last page and returns
// that index. Only an empty document gives -1.
int QPDFDocument::FindPagePosition(int pageId) {
    const int index = FindPageById(pageId);
    if (index >= 0)
        return index;
    if (pages_.isEmpty())
        return -1;
    return GoToLastPage();
}

// Each call moves on by a third of the viewport height, 200 pixels for a height of 600, until the
// view's lower edge has reached the end of the last page.
void QPDFDocument::ScrollToNextSpace() {
    if (pages_.isEmpty())
        return;
    const QRect last = PageRect(pages_.size() - 1);
    const int V = ViewportHeight();
    if (-y() < last.y() + last.height() - V)
        move(x(), y() - V / 3);
}

// The document does not move here; only the pages' floating widgets are shifted.
void QPDFDocument::ScrollBy(int dy) {
    ForAllPages([&](PageWidget* p) { p->ShiftFloatingWidgets(dy); });
}

double QPDFDocument::GetHorizontalOffset() const {
    return x() >= 0 ? 0.0 : -x() / zoom_;
}

double QPDFDocument::GetViewPosition(int& page) const {
    PageWidget* current = Current();
    if (!current) {
        page = 0;
        return 0.0;
    }
    const int t = std::max(0, -y());
    // This is the distance from the page's top to the view's top in unzoomed units: a view top of
    // 1500 on a page at 1200 with zoom 1.5 gives 200. A negative value means the view starts above
    // the current page, so the page before is reported.
    double offset = (t - current->y()) / zoom_;
    page = currentPage_;
    if (offset < 0 && currentPage_ != 0) {
        page = currentPage_ - 1;
        offset += PageHeight(page);
    }
    return current->GetDestPageHeight() - offset;
}

// Nothing moves here: the destination is remembered, and the jump is left to whoever receives the
// signal.
void QPDFDocument::GoToDestination(const dest_t& dest) {
    lastDestination_ = dest;
    emit goToPage(dest);
}

// Turns pages by wheel in single-page mode. A negative scroll goes forward and counts only at the
// lower end of the bar, a positive one goes back and counts only at the upper end. A page without
// scroll range is at both ends.
void QPDFDocument::ScrollPages(int scroll) {
    if (!singlePage_)
        return;
    QScrollBar* bar = VerticalBar(ScrollArea());
    const int minimum = bar ? bar->minimum() : 0, maximum = bar ? bar->maximum() : 0;
    const int value = bar ? bar->value() : 0;
    // The counter must exceed this value: a scrollValue_ of 3 gives 2, so the third counted step
    // turns the page. Without delay the first one does.
    const int threshold = scrollWithoutDelay_ ? 0 : scrollValue_ - 1;
    const bool zoomKey = ScrollArea() && ScrollArea()->IsZoomKeyHeld();
    const bool atEdge = scroll < 0 ? value == maximum : value == minimum;
    if (scroll == 0 || !(atEdge || maximum == minimum) || zoomKey)
        return;
    if (++wheelCounter_ <= threshold)
        return;
    emit blockWheelEvent();
    if (ScrollArea())
        ScrollArea()->BlockWheelEvent();
    wheelCounter_ = 0;
    if (scroll < 0)
        GoToNextPage();
    else
        GoToPreviousPage();
}

// Every move of the document passes through here: it shows the pages in view, keeps the view
// history, and outside single-page mode derives the current page from the position. Code that
// needs a certain current page must therefore set it after move().
void QPDFDocument::moveEvent(QMoveEvent* event) {
    event->accept();
    if (ViewportWidth() <= 0)
        return;
    ShowPagesInView();
    viewTimer_->stop();
    viewTimer_->stop();
    disconnect(viewTimer_, &QTimer::timeout, this, &QPDFDocument::IsAddCurrentView);
    // Only the first move of a run gets here with recording_ false, because SetCurrentView raises
    // it until the view has rested. A long scroll thus adds one entry, the view from before it.
    // The left edge is not compared, so a purely sideways move adds none.
    if (!recording_ && recordedView_.zoom >= 0) {
        const ControllerViewState& r = recordedView_;
        if (r.zoom != zoom_ || r.top != y() || r.facing != facing_ || r.cover != cover_ ||
            r.fitWidth != fitWidth_ || r.fitPage != fitPage_ || r.singlePage != singlePage_)
            previousViews_.push(recordedView_);
    }
    SetCurrentView();
    if (!singlePage_) {
        const QRect view(-x(), -y(), ViewportWidth(), ViewportHeight());
        int best = -1, bestHeight = 0;
        // The page with the greatest visible height wins: with 250 pixels of page 3 and 340 of
        // page 4 in view, 4 becomes current. On a tie the lower index stays, and if no page is
        // visible the current page is kept.
        for (int i = 0; i < pages_.size(); ++i) {
            const int h = PageRect(i).intersected(view).height();
            if (h > bestHeight) {
                bestHeight = h;
                best = i;
            }
        }
        if (best >= 0 && best != currentPage_) {
            currentPage_ = best;
            if (memoryUsage_ == 0)
                ClearCache();
        }
        emit changePage();
    }
}

void QPDFDocument::SetCurrentView() {
    recordedView_ = ViewNow();
    recording_ = true;
    // NextView and PreviousView call this without disconnecting first, so the unique connection
    // keeps the slot from being attached twice. Each call starts the 300 ms wait anew.
    connect(viewTimer_, &QTimer::timeout, this, &QPDFDocument::IsAddCurrentView, Qt::UniqueConnection);
    viewTimer_->start(300);
}

// Runs once the view has rested for 300 ms and closes the run of moves. recordedView_ already
// holds the resting view, since each move updated it, and the next move is compared with it.
void QPDFDocument::IsAddCurrentView() {
    viewTimer_->stop();
    disconnect(viewTimer_, &QTimer::timeout, this, &QPDFDocument::IsAddCurrentView);
    recording_ = false;
}

void QPDFDocument::NextView() {
    if (nextViews_.isEmpty()) {
        UpdatePageViews(QRectF());
        emit changePage();
        return;
    }
    // With recording_ raised, the moves made while the stored view is applied add no history
    // entries; this method does the exchange between the two stacks itself. PreviousView mirrors
    // it: with A stored and B shown, B goes to nextViews_ and A is applied.
    recording_ = true;
    SetCurrentView();
    previousViews_.push(recordedView_);
    ApplyViewState(nextViews_.pop());
    recording_ = false;
}

void QPDFDocument::PreviousView() {
    if (previousViews_.isEmpty()) {
        UpdatePageViews(QRectF());
        emit changePage();
        return;
    }
    recording_ = true;
    SetCurrentView();
    nextViews_.push(recordedView_);
    ApplyViewState(previousViews_.pop());
    recording_ = false;
}

void QPDFDocument::ApplyViewState(const ControllerViewState& v) {
    if (v.zoom != zoom_ || v.facing != facing_ || v.cover != cover_ || v.fitWidth != fitWidth_ ||
        v.fitPage != fitPage_ || v.currentPage != currentPage_) {
        facing_ = v.facing, cover_ = v.cover, fitWidth_ = v.fitWidth, fitPage_ = v.fitPage;
        singlePage_ = v.singlePage;
        zoom_ = v.zoom;
        currentPage_ = v.currentPage;
        // The layout is made from the fields set above, so it comes after them and before the
        // move, which needs the new width.
        RecalcLayout();
    }
    // A document narrower than the view sits in its middle wherever it was recorded: the view may
    // have changed width since (its scroll bar came or went).
    move(width() <= ViewportWidth() ? (ViewportWidth() - width()) / 2 : v.left, v.top);
    NoteAskedPlace(-y());
}

void QPDFDocument::ClearViewHistory() {
    previousViews_.clear();
    nextViews_.clear();
}

void QPDFDocument::StartViewHistory() {
    ClearViewHistory();
    // The view shown now is the one a later change is measured against; a move still pending
    // from the layout of opening is not a view the user saw.
    viewTimer_->stop();
    disconnect(viewTimer_, &QTimer::timeout, this, &QPDFDocument::IsAddCurrentView);
    recordedView_ = ViewNow();
    recording_ = false;
}

// Moves caused by the new layout must not enter the history. recording_ is held up meanwhile, and
// the view that results becomes the one later moves are compared with.
void QPDFDocument::RelayoutForViewSize() {
    const bool recording = recording_;
    recording_ = true;
    RecalcLayout();
    recordedView_ = ViewNow();
    recording_ = recording;
}

// The values are matched to the struct's fields by position. Several neighbours are bool, so a
// changed order would still compile and mix them up.
ControllerViewState QPDFDocument::ViewNow() const {
    return {facing_, cover_, fitWidth_, fitPage_, singlePage_, x(), y(), currentPage_, zoom_};
}

void QPDFDocument::NoteAskedPlace(int top, bool current) {
    // A view that shows settled shows the place itself.
    if ((isVisible() && !askedPlace_.set) || pages_.isEmpty() || !(zoom_ > 0))
        return;
    int page = currentPage_;
    if (!current && !singlePage_) {
        // The page the view's top is on.
        page = 0;
        // With page tops at 0, 800 and 1600, a top of 1000 belongs to page 1. A top exactly on a
        // page's start belongs to that page.
        while (page + 1 < pages_.size() && PageRect(page + 1).y() <= top)
            ++page;
    }
    if (page < 0 || page >= pages_.size())
        return;
    // The offset is kept relative to the page and free of zoom, so it survives a new layout: 200
    // pixels into a page at zoom 2 is stored as 100.
    askedPlace_ = {true, current, page, (top - (singlePage_ ? 0 : PageRect(page).y())) / zoom_};
}

void QPDFDocument::RestoreAskedPlace() {
    if (!askedPlace_.set || askedPlace_.page >= pages_.size() || ViewportWidth() <= 0)
        return;
    const AskedPlace asked = askedPlace_;
    if (singlePage_ && asked.page != currentPage_) {
        currentPage_ = asked.page;
        LayoutPages();
    }
    // The stored offset is scaled back with the present zoom and layout: 100 on a page now at 1600
    // with zoom 1.5 gives 1750 before the range is applied.
    const int top = -TopInRange((singlePage_ ? 0 : PageRect(asked.page).y()) + qRound(asked.top * zoom_));
    if (top == y() && (!asked.current || currentPage_ == asked.page))
        return;
    // The place is the one the history knows: the cut that moved the view from it was no view
    // the user saw, and going back to it is none either.
    const bool recording = recording_;
    recording_ = true;
    move(x(), top);
    recording_ = recording;
    if (asked.current)
        currentPage_ = asked.page;
    // If the newest history entry is the very place restored, it is dropped; otherwise going back
    // would first lead to the view already shown.
    if (!previousViews_.isEmpty() && previousViews_.top().top == y() && previousViews_.top().zoom == zoom_)
        previousViews_.pop();
    recordedView_ = ViewNow();
    UpdatePageViews(QRectF());
    emit changePage();
}

// Gives the view's top left corner in unzoomed units from the current page's corner: a y() of
// -1700 with the page at 1600 and zoom 2 gives 50. Values are negative where the page starts
// inside the view.
QPointF QPDFDocument::ViewTopOnCurrentPage() const {
    if (currentPage_ < 0 || currentPage_ >= pages_.size() || !(zoom_ > 0))
        return QPointF();
    const QRect place = PageRect(currentPage_);
    if (singlePage_)
        return QPointF(-x() / zoom_, -y() / zoom_);
    return QPointF((-x() - place.x()) / zoom_, (-y() - place.y()) / zoom_);
}

// This is the model's history of edits, separate from the view history that PreviousView and
// NextView walk through.
void QPDFDocument::Undo() {
    model_->History().Undo();
}

void QPDFDocument::Redo() {
    model_->History().Redo();
}
