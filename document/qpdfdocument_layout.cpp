// Page layout, zoom, grid and rulers of the document controller.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "app/settings/globalsettings.h"
#include "app/widgets/qpageruler.h"
#include "document/documentservices.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"

namespace {

// Gives a widget its place and fixed size, touching only what changed: a relayout of many
// pages then costs little more than the arithmetic.
void Place(QWidget* w, int x, int y, int width, int height) {
    const QSize size(width, height);
    if (w->minimumSize() != size || w->maximumSize() != size)
        w->setFixedSize(size);
    if (w->pos() != QPoint(x, y))
        w->move(x, y);
}

// The size page i is laid out with: its widget's, its read size, else the size of the page laid
// out before it (guess), which a page whose size is read replaces.
QSizeF LayoutSize(const QList<PageWidget*>& pages, const QList<QSizeF>& sizes, int i, QSizeF& guess) {
    if (pages[i])
        guess = QSizeF(pages[i]->GetPageWidth(), pages[i]->GetPageHeight());
    else if (sizes[i].isValid())
        guess = sizes[i];
    return guess;
}

// A page leaving the view while it holds the keyboard focus (it was clicked; a link in it or a
// scroll took the view elsewhere) hands the focus to the controller first. Hidden with the focus,
// it would pass it on to the next widget of the chain, and the scroll area scrolls that widget
// into view: back to where the view came from.
void Show(QWidget* w, bool visible) {
    if (w->isHidden() != visible)
        return;
    if (!visible) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == w || w->isAncestorOf(focus)) && w->parentWidget())
            w->parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    w->setVisible(visible);
}

}  // namespace

QWidget* QPDFDocument::Viewport() const {
    return parentWidget();
}

QWidget* QPDFDocument::ScrollAreaWidget() const {
    if (ScrollArea() && ScrollArea()->ScrollWidget())
        return ScrollArea()->ScrollWidget();
    return parentWidget() ? parentWidget()->parentWidget() : nullptr;
}

int QPDFDocument::ViewportWidth() const {
    return Viewport() ? Viewport()->width() : 0;
}

int QPDFDocument::ViewportHeight() const {
    return Viewport() ? Viewport()->height() : 0;
}

int QPDFDocument::TopInRange(int top) const {
    return std::max(0, std::min(top, height() - ViewportHeight()));
}

void QPDFDocument::SetResolution(int dpi) {
    const int logical = logicalDpiX();
    resolution_ = dpi > 0 ? dpi : logical;
    rulerThickness_ = logical > 110 ? 60 : 30;
    zoom_ = 1.0;
}

void QPDFDocument::RecalcLayout() {
    if (pages_.isEmpty() || ViewportWidth() <= 0)
        return;
    const int reference = currentPage_ >= 0 && currentPage_ < pages_.size() ? currentPage_ : 0;
    const double zoomBefore = zoom_;
    const QPointF top = ViewTopOnCurrentPage();
    QWidget* area = ScrollAreaWidget();
    const int areaWidth = area ? area->width() : ViewportWidth();
    const int areaHeight = area ? area->height() : ViewportHeight();
    if (fitWidth_) {
        zoom_ = (areaWidth - 50) / PageWidth(reference);
        if (facing_)
            zoom_ /= 2;
    } else if (fitPage_) {
        const double a = areaWidth - 50, b = areaHeight;
        zoom_ = b > a ? a / PageWidth(reference) : b / PageHeight(reference);
    }
    DoLayout();
    // A fit mode fitted the page at another zoom (the view's size or the page's changed): the
    // view keeps its place on the current page, which stays current.
    if (!singlePage_ && zoom_ != zoomBefore) {
        move(x(), -TopInRange(PageRect(reference).y() + qRound(top.y() * zoom_)));
        currentPage_ = reference;
    }
}

void QPDFDocument::DoLayout() {
    // The pages are placed with painting held back; the controller repaints once at the end.
    // Updates an ancestor holds back are left to it (disabling them here again would keep
    // them off after the ancestor turns them back on).
    const bool hold = updatesEnabled();
    if (hold)
        setUpdatesEnabled(false);
    if (facing_ && !singlePage_)
        LayoutFacingPages();
    else
        LayoutPages();
    if (hold)
        setUpdatesEnabled(true);
}

// Hides the ruler pair of page i, gives it the zoom and, with the grid, places it from row top.
void QPDFDocument::PlaceRulers(int i, int top, int W, int H, int L, int T) {
    if (!IsGridShown())
        return;
    qPageRuler* h = EnsureRulers(i).first;
    qPageRuler* v = rulers_[i].second;
    h->SetZoom(zoom_), v->SetZoom(zoom_);
    Place(h, L, top, W - 1, T + 1);
    Place(v, 0, top, L, H + T);
}

// Page index takes its place: its widget if made, else the place the widget will take.
void QPDFDocument::PlacePage(int index, int x, int y, int width, int height) {
    pageRects_[index] = QRect(x, y, width, height);
    if (PageWidget* p = pages_[index])
        Place(p, x, y, width, height);
}

void QPDFDocument::LayoutPages() {
    const int T = IsGridShown() ? rulerThickness_ : 0;
    const int L = IsGridShown() ? int(1.5 * rulerThickness_) : 0;
    double widest = 30.0;
    ForAllPages([this](PageWidget* p) { p->SetZoom(zoom_); });
    if (!IsGridShown() || singlePage_)
        HideRulers();
    QSizeF guess(612.0, 792.0);
    auto scaled = [&](int i) { return LayoutSize(pages_, pageSizes_, i, guess) * zoom_; };
    if (!singlePage_) {
        int b = -1;
        for (int i = 0; i < pages_.size(); ++i) {
            const QSizeF s = scaled(i);
            const int W = qRound(s.width()), H = qRound(s.height());
            PlaceRulers(i, b + 1, W, H, L, T);
            if (IsGridShown())
                b += 1 + T;
            PlacePage(i, L, b + 1, W - 1, H - 1);
            b += H;
            widest = std::max(widest, double(L + W - 1));
        }
        setFixedSize(int(widest + 1), b + 1);
        ShowPagesInView();
        return;
    }
    const int V = ViewportHeight();
    for (int i = 0; i < pages_.size(); ++i) {
        const QSizeF s = scaled(i);
        const int W = qRound(s.width()), H = qRound(s.height());
        PlaceRulers(i, 1, W, H, L, T);
        if (pages_[i])
            Show(pages_[i], false);
        PlacePage(i, L, IsGridShown() ? 1 : 0, W - 1, H - 1);
        widest = std::max(widest, double(L + W - 1));
    }
    PageWidget* current = Current();
    if (!current)
        return;
    Show(current, true);
    if (IsGridShown()) {
        Show(rulers_[currentPage_].first, true);
        Show(rulers_[currentPage_].second, true);
    }
    const int P = current->height();
    if (V > P) {
        const int g = (V - P) / 2;
        current->move(current->x(), T + 1 + g);
        if (IsGridShown()) {
            rulers_[currentPage_].first->move(rulers_[currentPage_].first->x(), g);
            rulers_[currentPage_].second->move(rulers_[currentPage_].second->x(), g);
        }
        setFixedSize(int(widest + 1), V);
    } else {
        setFixedSize(int(widest + 1), P);
    }
}

void QPDFDocument::LayoutFacingPages() {
    HideRulers();
    double docWidth = 30.0;
    int rowTop = 0, rowBottom = -1;
    int i = 0;
    auto place = [this](int index, int left, int top, int W, int H) { PlacePage(index, left, top, W - 1, H - 1); };
    QSizeF guess(612.0, 792.0);
    auto scaled = [&](int i) {
        const QSizeF s = LayoutSize(pages_, pageSizes_, i, guess) * zoom_;
        return QSize(qRound(s.width()), qRound(s.height()));
    };
    if (cover_ && !pages_.isEmpty()) {
        const QSize s = scaled(0);
        const int W = s.width(), H = s.height();
        docWidth = std::max(docWidth, 2.0 * W);
        rowTop = rowBottom + 1;
        rowBottom = rowTop + H - 1;
        place(0, (W - 1) / 2 + 1, rowTop, W, H);
        i = 1;
    }
    for (; i < pages_.size(); i += 2) {
        const QSize s = scaled(i);
        const int W = s.width(), H = s.height();
        docWidth = std::max(docWidth, 2.0 * W);
        rowTop = rowBottom + 1;
        rowBottom = rowTop + H - 1;
        place(i, 0, rowTop, W, H);
        if (i + 1 < pages_.size()) {
            const QSize s2 = scaled(i + 1);
            const int W2 = s2.width(), H2 = s2.height();
            rowBottom = std::max(rowBottom, rowTop + H2 - 1);
            docWidth = std::max(docWidth, 2.0 * W2);
            place(i + 1, W, rowTop, W2, H2);
        }
    }
    ForAllPages([this](PageWidget* p) { p->SetZoom(zoom_); });
    const int remembered = currentPage_;
    setFixedSize(int(docWidth), rowBottom + 1);
    ShowPagesInView();
    if (currentPage_ != remembered)
        GoToPage(remembered, false);
}

// In the continuous and facing layouts only the pages in or near the viewport are shown:
// showing a widget costs far more than placing it, and a long document has thousands. The
// controller moves when the view scrolls, and each move shows the pages that come near; a
// page's widget is made when it first comes near.
void QPDFDocument::ShowPagesInView() {
    if (singlePage_ || pages_.isEmpty())
        return;
    const int V = ViewportHeight();
    const bool all = V <= 0;
    const int top = -y() - V, bottom = -y() + 2 * V;
    const bool rulers = IsGridShown() && !facing_;
    for (int i = 0; i < pages_.size(); ++i) {
        const QRect place = PageRect(i);
        const bool near = all || (place.y() + place.height() >= top && place.y() <= bottom);
        if (near || pages_[i])
            Show(PageAt(i), near);
        if (rulers) {
            const auto pair = near ? EnsureRulers(i) : rulers_[i];
            if (pair.first) {
                Show(pair.first, near);
                Show(pair.second, near);
            }
        }
    }
}

void QPDFDocument::CheckFit() {
    if (fitPage_)
        SetFitPage();
    else if (fitWidth_)
        SetFitWidth();
}

double QPDFDocument::RescaleTop() {
    const double oldTop = y();
    const double oldZoom = zoom_;
    RecalcLayout();
    return oldTop / oldZoom * zoom_;
}

void QPDFDocument::SetContentTop(double top) {
    move(x(), int(top));
    NoteAskedPlace(-y(), false);
}

int QPDFDocument::GetContentTop() const {
    return y();
}

int QPDFDocument::SetFitPage() {
    const double oldTop = y(), oldZoom = zoom_;
    fitPage_ = true;
    fitWidth_ = false;
    RecalcLayout();
    return qRound(oldTop / oldZoom * zoom_);
}

int QPDFDocument::SetFitWidth() {
    const double oldTop = y(), oldZoom = zoom_;
    fitWidth_ = true;
    fitPage_ = false;
    RecalcLayout();
    return qRound(oldTop / oldZoom * zoom_);
}

int QPDFDocument::SetZoom(double percent) {
    const double oldTop = y(), oldZoom = zoom_;
    fitWidth_ = fitPage_ = false;
    if (percent / 100 != zoom_) {
        zoom_ = percent / 100;
        if (!pages_.isEmpty() && ViewportWidth() > 0)
            DoLayout();
    }
    return qRound(oldTop / oldZoom * zoom_);
}

int QPDFDocument::RowTopAtZoom(int anchor, double z) const {
    int top = 0;
    if (!facing_) {
        for (int i = 0; i < anchor; ++i)
            top += qRound(PageHeight(i) * z);
        return top;
    }
    int first = 0;
    if (cover_) {
        if (anchor == 0)
            return 0;
        top += qRound(PageHeight(0) * z);
        first = 1;
    }
    for (int i = first; i + 1 <= anchor; i += 2) {
        if (anchor == i || anchor == i + 1)
            break;
        double h = PageHeight(i);
        if (i + 1 < pages_.size())
            h = std::max(h, PageHeight(i + 1));
        top += qRound(h * z);
    }
    return top;
}

int QPDFDocument::ZoomAtPoint(double percent, int cursorY) {
    const double z = percent / 100, z0 = zoom_;
    const int t = std::max(0, -y());
    int anchor = 0;
    double offset = 0;
    PageWidget* current = Current();
    if (current) {
        offset = (t - current->y()) / z0;
        anchor = currentPage_;
        if (offset < 0 && currentPage_ != 0) {
            anchor = currentPage_ - 1;
            offset += PageHeight(anchor);
        }
    }
    const double currentHeight = current ? current->GetDestPageHeight() : 0.0;
    double f = pages_.isEmpty() ? 0.0
                                : (DestPageHeight(anchor) - (currentHeight - offset)) * z;
    if (!current)
        f = 0;
    if (!singlePage_ && !pages_.isEmpty())
        f += RowTopAtZoom(anchor, z);
    fitWidth_ = fitPage_ = false;
    if (z != z0) {
        zoom_ = z;
        if (!pages_.isEmpty() && ViewportWidth() > 0)
            DoLayout();
    }
    emit changePage();
    return qRound((1 - zoom_ / z0) * cursorY - f);
}

void QPDFDocument::SetZoomPercent(double percent) {
    const int oldTop = y();
    const double oldZoom = zoom_;
    fitWidth_ = fitPage_ = false;
    const double z = percent / 100 * resolution_ / 72;
    if (z == zoom_)
        return;
    zoom_ = z;
    if (!pages_.isEmpty() && parentWidget() && parentWidget()->width() > 0)
        DoLayout();
    if (!singlePage_)
        move(x(), int(oldTop / oldZoom * zoom_));
    UpdatePageViews(QRectF());
    emit changePage();
}

void QPDFDocument::SetFacingPages(bool facing, bool cover) {
    facing_ = facing;
    cover_ = facing && cover;
    singlePage_ = !facing;
    RecalcLayout();
    GoToPage(currentPage_, false);
    RecalcLayout();
}

void QPDFDocument::SetSinglePage(bool on) {
    singlePage_ = on;
    if (on)
        facing_ = cover_ = false;
    RecalcLayout();
    GoToPage(currentPage_, false);
}

void QPDFDocument::SetPageModes(bool facing, bool cover, bool singlePage) {
    facing_ = facing && !singlePage;
    cover_ = facing_ && cover;
    singlePage_ = singlePage;
    RecalcLayout();
    GoToPage(currentPage_, false);
}

void QPDFDocument::ShowGrid(bool on) {
    const bool old = IsGridShown();
    GlobalSettings* s = GlobalSettings::Instance();
    DocumentViewSettings::GridStyle grid;
    grid.shown = on;
    grid.spacingX = GlobalSettings::GetGridSizeW(s);
    grid.spacingY = GlobalSettings::GetGridSizeH(s);
    grid.subdivisions = int(GlobalSettings::GetGridSizeS(s));
    grid.offsetX = GlobalSettings::GetGridSizeL(s);
    grid.offsetY = GlobalSettings::GetGridSizeT(s);
    grid.lineWidth = GlobalSettings::GetGridLineWidth(s);
    const int opacity = GlobalSettings::GetGridOpacity(s);
    const QString units = GlobalSettings::GetUnits(s);
    unitScale_ = 1.0;
    unitSuffix_ = tr(" pt");
    if (units == "Inches") {
        unitScale_ = 72.0;
        unitSuffix_ = tr(" in");
    } else if (units == "Millimeters") {
        unitScale_ = 2.83464567;
        unitSuffix_ = tr(" mm");
    }
    grid.colour = GlobalSettings::GetGridColor(s);
    grid.colour.setAlpha(qRound(opacity / 100.0 * 255));
    viewSettings_->SetGrid(grid);
    for (int i = 0; i < pages_.size(); ++i) {
        if (!rulers_[i].first)
            continue;
        rulers_[i].first->Configure(grid.spacingX, grid.spacingY, grid.subdivisions, grid.offsetX,
                                    grid.offsetY, unitScale_, unitSuffix_);
        rulers_[i].second->Configure(grid.spacingX, grid.spacingY, grid.subdivisions, grid.offsetX,
                                     grid.offsetY, unitScale_, unitSuffix_);
    }
    if (old != on)
        RecalcLayout();
}

void QPDFDocument::UpdatePageViews(const QRectF& rect) {
    if (rect.isValid() && Current()) {
        const auto pair = EnsureRulers(currentPage_);
        pair.first->SetSelectionRect(rect);
        pair.second->SetSelectionRect(rect);
        return;
    }
    for (auto& pair : rulers_) {
        if (pair.first) {
            pair.first->SetSelectionRect(rect);
            pair.second->SetSelectionRect(rect);
        }
    }
}

void QPDFDocument::ActivatePage(FX_DWORD pageId) {
    const int index = FindPageById(int(pageId));
    const bool changed = index >= 0 && index != currentPage_;
    if (changed)
        currentPage_ = index;
    // The page that asks is in the middle of its work (a click, a new comment): its own caches
    // stay whether or not it became the current page.
    if (memoryUsage_ == 0)
        ClearCache(index);
    if (changed) {
        UpdatePageViews(QRectF());
        emit changePage();
    }
}

void QPDFDocument::ChangeShapes(unsigned int pageId) {
    if (!bulk_) {
        ActivatePage(pageId);
        if (EditModeNeedsModify(GetEditMode()) && Current()) {
            int index = -1;
            PDFShape* shape = Current()->GetActiveShape(index);
            UpdatePageViews(shape ? Current()->GetShapeRect(shape) : QRectF());
        }
    }
    emit changeShapes();
}
