/*
 * Pages are cells in a wrapping grid, painted on demand and picked by mouse. UpdateLayout gives
 * the cells their places and drops their pictures and selection; paintEvent then asks for a
 * picture through paintRequested as a cell comes into view, and frees it once the cell is out of
 * view. The mouse handlers share the current page, the selected flags and the band and drag state,
 * which a press sets up and a release resolves. Inserting, removing or moving a cell leaves the
 * positions stale until UpdateLayout runs.
 */
#include "panels/qthumbnailslist.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

#include "engine/core/fx_round.h"
#include "app/settings/globalsettings.h"
#include "app/theme/palettes.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "tabs/scrollarea.h"
#include "document/qpdfdocument.h"

namespace {

// Settings key of the cell size in pixels, read in the constructor and written by
// ChangeThumbnailsSize.
const char kCellSizeKey[] = "thumbnail_page_size";

// Without a theme manager the light look is used.
bool DarkThemeShown() {
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    return theme && theme->IsDarkTheme();
}

}  // namespace

// The cell sizes are given for 72 dpi and scaled up; a lower dpi counts as 72. At 96 dpi the
// factor is 1.33, which gives 60, 200 and 547.
QThumbnailsList::Sizes QThumbnailsList::SizesForDpi(int dpi) {
    const double s = std::max(dpi, 72) / 72.0;
    Sizes sizes;
    sizes.minimum = FXSYS_RoundHalfUp(45 * s);
    sizes.byDefault = FXSYS_RoundHalfUp(150 * s);
    sizes.maximum = FXSYS_RoundHalfUp(410 * s);
    // The strip follows the unscaled dpi within its own limits: 96 gives 14, 60 gives 10 and 200
    // or more gives 30.
    sizes.strip = std::clamp(static_cast<int>(dpi * 0.15), 10, 30);
    return sizes;
}

// A step is a third of the present size, rounded down, so a reduce does not undo an enlarge: 200
// grows to 266, and 266 shrinks to 178.
int QThumbnailsList::NextCellSize(int cell, bool enlarge, int minimum, int maximum) {
    const int third = cell / 3;
    return std::clamp(enlarge ? cell + third : cell - third, minimum, maximum);
}

// The longer side takes the whole cell and the shorter one keeps the proportion, but not below
// half a cell, so a very long page is drawn wider than its true shape.
QRect QThumbnailsList::ImageRect(int x, int y, int cell, int strip, const QSize& imageSize) {
    int dw, dh;
    const int w = imageSize.width(), h = imageSize.height();
    if (imageSize.isEmpty()) {
        dw = cell / 2;
        dh = cell;
    } else if (w > h) {
        dw = cell;
        dh = std::max(cell / 2, FXSYS_RoundHalfUp(h / std::max(1.0, double(w) / cell)));
    } else {
        dh = cell;
        dw = std::max(cell / 2, FXSYS_RoundHalfUp(w / std::max(1.0, double(h) / cell)));
    }
    // The same inset comes off all four sides after the fitting, which leaves room for the page
    // number below. With a cell of 200, a strip of 14 and a 400 by 200 image, dw is 200, dh is 100
    // and m is 15: the rectangle runs from 15 to 185 across and from 65 to 135 down.
    const int m = strip + 1;
    const int left = x + m + (cell - dw) / 2;
    const int right = x + cell - m - (cell - dw) / 2;
    const int top = y + m + (cell - dh) / 2;
    const int bottom = y + cell - m - (cell - dh) / 2;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QThumbnailsList::QThumbnailsList(QWidget* parent, ScrollArea* area) : QWidget(parent), area_(area) {
    const Sizes sizes = SizesForDpi(logicalDpiX());
    minimumCell_ = sizes.minimum;
    maximumCell_ = sizes.maximum;
    strip_ = sizes.strip;
    // A stored size outside the limits (or not a size at all) would break the layout, which
    // divides the width by it: it is brought inside them when read.
    bool ok = false;
    int stored = GlobalSettings::Instance()->Value(QLatin1String(kCellSizeKey), sizes.byDefault).toInt(&ok);
    if (!ok)
        stored = sizes.byDefault;
    cellSize_ = std::clamp(stored, minimumCell_, maximumCell_);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);

    // The actions are children of the widget and go with it. A null slot leaves the connection to
    // the caller.
    auto make = [this](const QString& text, void (QThumbnailsList::*slot)()) {
        auto* action = new QAction(text, this);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    enlarge_ = make(tr("Enlarge Page Thumbnails"), nullptr);
    // A lambda supplies the direction; connected directly, the slot would take the checked flag of
    // triggered as its argument.
    connect(enlarge_, &QAction::triggered, this, [this] { ChangeThumbnailsSize(true); });
    reduce_ = make(tr("Reduce Page Thumbnails"), nullptr);
    connect(reduce_, &QAction::triggered, this, [this] { ChangeThumbnailsSize(false); });
    rotateClockwise_ = make(UiText::Rotate90DegreesClockwise(), &QThumbnailsList::rotate_clockwise);
    rotateCounterclockwise_ =
        make(UiText::Rotate90DegreesCounterclockwise(), &QThumbnailsList::rotate_counterclockwise);
    rotate180_ = make(UiText::Rotate180Degrees(), &QThumbnailsList::rotate_180);
    properties_ = make(UiText::PageProperties(), &QThumbnailsList::show_page_properties);
    delete_ = make(UiText::DeletePages(), &QThumbnailsList::delete_pages);
    extract_ = make(UiText::ExtractPages(), &QThumbnailsList::extract_pages);
    insert_ = make(UiText::InsertPages(), &QThumbnailsList::InsertPages);
    replace_ = make(UiText::ReplacePages(), nullptr);
    connect(replace_, &QAction::triggered, this, &QThumbnailsList::openReplacePagesPreview);
    print_ = make(UiText::Print(), &QThumbnailsList::print_pages);
    cut_ = make(UiText::CutPages(), &QThumbnailsList::CutPages);
    copy_ = make(UiText::CopyPages(), &QThumbnailsList::CopyPages);
    paste_ = make(UiText::PastePages(), &QThumbnailsList::PastePages);
    selectAll_ = make(tr("Select All"), &QThumbnailsList::SelectAll);
    selectAll_->setShortcut(QKeySequence::SelectAll);

    // The menu has no parent, so the destructor deletes it.
    menu_ = new QMenu();
    if (DarkThemeShown())
        menu_->setPalette(MakeLightPalette());
    menu_->addAction(enlarge_);
    menu_->addAction(reduce_);
    menu_->addSeparator();
    menu_->addAction(rotateClockwise_);
    menu_->addAction(rotateCounterclockwise_);
    menu_->addAction(rotate180_);
    menu_->addSeparator();
    menu_->addAction(properties_);
    menu_->addAction(delete_);
    menu_->addAction(extract_);
    menu_->addAction(insert_);
    menu_->addAction(replace_);
    menu_->addAction(print_);
    menu_->addSeparator();
    menu_->addAction(cut_);
    menu_->addAction(copy_);
    menu_->addAction(paste_);
    menu_->addAction(selectAll_);
}

QThumbnailsList::~QThumbnailsList() {
    delete autoScrollTimer_;
    // The list holds plain pointers and owns the items; whatever takes one out has to delete it,
    // as RemoveThumbnail does.
    qDeleteAll(items_);
    delete menu_;
}

// ---- items -------------------------------------------------------------------------------------

void QThumbnailsList::AppendThumbnail(bool makeNextCurrent) {
    // Moves the current page on by one, whatever its place, before the layout below scrolls to it.
    // That layout runs for each appended page and clears the selection.
    if (makeNextCurrent)
        ++currentIndex_;
    items_.append(new ThumbnailItem);
    UpdateLayout(false);
}

// Only the record is added: the new cell sits at 0, 0 until the next UpdateLayout, so a caller can
// insert many pages and lay them out once.
void QThumbnailsList::InsertThumbnail(int index, bool makeNextCurrent) {
    index = std::clamp(index, 0, items_.size());
    // The current page becomes the one pushed back by the insertion: inserting at 2 makes 3
    // current. At the end there is no such page, and the new one is taken. Without the flag the
    // index keeps its number, even when the insertion is before it.
    items_.insert(index, new ThumbnailItem);
    if (makeNextCurrent)
        currentIndex_ = std::min(index + 1, items_.size() - 1);
}

void QThumbnailsList::RemoveThumbnail(int index) {
    if (items_.isEmpty())
        return;
    if (index >= 0 && index < items_.size())
        delete items_.takeAt(index);
    // Only an index past the end is corrected, and it becomes -1 when the last cell goes. Removing
    // a page before the current one does not shift the index.
    if (currentIndex_ >= items_.size())
        currentIndex_ = items_.size() - 1;
}

// The item carries its old x and y along, so the grid is out of order until the next layout. The
// current index is left as it is.
void QThumbnailsList::MovePageRecord(int from, int to) {
    if (from >= 0 && from < items_.size() && to >= 0 && to < items_.size())
        items_.move(from, to);
}

// The index must be valid here and in ItemImageRect; neither checks it.
QRect QThumbnailsList::CellRect(int index) const {
    const ThumbnailItem* item = items_.at(index);
    return QRect(item->x, item->y, cellSize_, cellSize_);
}

QRect QThumbnailsList::ItemImageRect(int index) const {
    const ThumbnailItem* item = items_.at(index);
    return ImageRect(item->x, item->y, cellSize_, strip_, item->image.size());
}

// No signal is emitted, so an owner can call this in answer to signalGotoPage without starting a
// loop. Setting the page that is already current does not scroll.
void QThumbnailsList::SetCurrentIndex(int index) {
    if (index == currentIndex_ || index < 0 || index >= items_.size())
        return;
    // The highlight reaches one pixel past the cell's rectangle on the right and at the bottom, so
    // the repainted area is widened by that pixel to leave no trace of it.
    if (currentIndex_ >= 0 && currentIndex_ < items_.size())
        update(CellRect(currentIndex_).adjusted(0, 0, 1, 1));
    currentIndex_ = index;
    update(CellRect(index).adjusted(0, 0, 1, 1));
    EnsureCurrentVisible();
}

// The current page counts as chosen even when it is not marked. Indexes are appended in ascending
// order to whatever the list already holds.
void QThumbnailsList::SelectedPages(QList<int>& pages) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i]->selected || i == currentIndex_)
            pages.append(i);
}

void QThumbnailsList::SelectAll() {
    for (ThumbnailItem* item : items_)
        item->selected = true;
    repaint();
}

// The old pictures stay in memory until paintEvent reaches their cells and asks for new ones;
// cells out of view wait until they are scrolled in.
void QThumbnailsList::InvalidateAll() {
    for (ThumbnailItem* item : items_)
        item->loaded = false;
    repaint();
}

void QThumbnailsList::SetFilePath(const QString& path) {
    // Paths keep their "/" separators: the drag compares them as they are.
    documentPath_ = path;
}

// ---- layout and scrolling ----------------------------------------------------------------------

int QThumbnailsList::ViewportHeight() const {
    return parentWidget() ? parentWidget()->height() : height();
}

void QThumbnailsList::SyncScrollBars() {
    if (area_)
        area_->SyncScrollBars();
}

void QThumbnailsList::UpdateLayout(const bool& keepPosition) {
    // At least one column is kept when the list is narrower than a cell. With a width of 450 and
    // cells of 200 there are two columns, and index 3 lands in row 1, column 1, at 202, 202.
    const int columns = std::max(1, width() / cellSize_);
    // Read before setGeometry below, which moves the list to 0.
    const int top = y();
    multiColumn_ = false;
    int rows = 0;
    for (int i = 0; i < items_.size(); ++i) {
        const int row = i / columns, column = i % columns;
        ThumbnailItem* item = items_[i];
        item->x = column * cellSize_ + 2;
        item->y = row * cellSize_ + 2;
        if (column > 0)
            multiColumn_ = true;
        // Every layout discards the pictures, which may have been made for another cell size, and
        // also the selection.
        item->image = QImage();
        item->loaded = false;
        item->selected = false;
        rows = row + 1;
    }
    const int height = rows * cellSize_ + 1;
    setMinimumHeight(height);
    setGeometry(x(), 0, width(), height);
    // Without the old place the list starts again from the current page.
    if (!keepPosition || -top >= ViewportHeight() + height)
        EnsureCurrentVisible();
    else
        move(x(), top);
    update();
}

void QThumbnailsList::EnsureCurrentVisible() {
    if (currentIndex_ < 0 || currentIndex_ >= items_.size())
        return;
    // While the list is hidden (its panel collapsed or another panel in front) its scroll area
    // has no size to place the page in: that waits until the list shows.
    const int h = area_ ? area_->viewport()->height() : ViewportHeight();
    if (area_ && (!isVisible() || h <= 0)) {
        revealPending_ = true;
        return;
    }
    // A cell already wholly in view causes no scrolling. Otherwise it is centred: with a view of
    // 600, cells of 200 and a cell top of 1002, the list scrolls to 802, leaving 200 above and
    // below the cell.
    revealPending_ = false;
    const int viewTop = -y();
    const int cellTop = items_[currentIndex_]->y;
    if (cellTop >= viewTop && cellTop + cellSize_ <= viewTop + h)
        return;
    // The cell in the middle of the view, or at its top when the view is smaller than a cell.
    const int wanted = std::max(0, cellSize_ < h ? cellTop - (h - cellSize_) / 2 : cellTop);
    if (area_)
        area_->verticalScrollBar()->setValue(wanted);
    else
        move(x(), -wanted);
}

void QThumbnailsList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (revealPending_)
        EnsureCurrentVisible();
}

void QThumbnailsList::ChangeThumbnailsSize(bool enlarge) {
    cellSize_ = NextCellSize(cellSize_, enlarge, minimumCell_, maximumCell_);
    // The scroll position is read before the layout, which changes the range and may scroll to the
    // current page.
    QScrollBar* bar = area_ ? area_->verticalScrollBar() : nullptr;
    const int v = bar ? bar->value() : 0;
    const int m = bar ? bar->maximum() : 0;
    UpdateLayout(false);
    if (bar) {
        // The position is carried over as a share of the range: 300 of 1200 is 25 percent, so a
        // new maximum of 2000 gives 500. A range of zero has no share to carry and would divide by
        // zero.
        if (m > 0) {
            const int newMaximum = bar->maximum();
            bar->setValue(static_cast<int>(std::lround(newMaximum * (v * (100.0 / m)) / 100.0)));
        } else {
            bar->setValue(bar->minimum());
        }
    }
    for (ThumbnailItem* item : items_)
        item->loaded = false;
    repaint();
    GlobalSettings::Instance()->SetValue(QLatin1String(kCellSizeKey), cellSize_);
}

// No layout is made here: UpdateLayout resizes the widget itself and would be entered again from
// its own resize.
void QThumbnailsList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    EnsureCurrentVisible();
}

// ---- painting ----------------------------------------------------------------------------------

void QThumbnailsList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette::ColorRole role = hasFocus() ? QPalette::Light : QPalette::Window;
    painter.fillRect(event->rect(), palette().color(QPalette::Current, role));
    const bool dark = DarkThemeShown();
    const int visibleTop = -y();
    const int visibleHeight = ViewportHeight();
    for (int i = 0; i < items_.size(); ++i) {
        ThumbnailItem* item = items_[i];
        const QRect cell(item->x, item->y, cellSize_, cellSize_);
        // A cell outside the painted region keeps its picture while it is still in the viewport,
        // since a small update does not mean it was scrolled away. Beyond the viewport the picture
        // is freed; at a cell size of 200 that is 160,000 bytes a page.
        if (!event->region().intersects(cell)) {
            if (item->loaded && (item->y + cellSize_ < visibleTop || item->y > visibleTop + visibleHeight)) {
                item->image = QImage();
                item->loaded = false;
            }
            continue;
        }
        if (!item->loaded) {
            // Filled white first, so a receiver that fails leaves a blank page rather than
            // whatever the allocation held.
            item->image = QImage(cellSize_, cellSize_, QImage::Format_ARGB32_Premultiplied);
            item->image.fill(Qt::white);
            // The image and the loaded flag go out by reference and are used just below, so the
            // receiver has to fill them before the emit returns. While the flag stays false, the
            // next paint of the cell asks again.
            emit paintRequested(item->image, item->loaded, i, cellSize_);
        }
        const QRect highlight(QPoint(item->x + 2, item->y + 2), QPoint(item->x + cellSize_, item->y + cellSize_));
        if (i == currentIndex_)
            painter.fillRect(highlight, QColor(135, 205, 236));
        else if (item->selected)
            painter.fillRect(highlight, QColor(51, 153, 255, 50));
        // Measured after the request, because the receiver may have put an image of another size
        // in place of the square one.
        const QRect imageRect = ImageRect(item->x, item->y, cellSize_, strip_, item->image.size());
        if (!item->image.isNull())
            painter.drawImage(imageRect, item->image, item->image.rect());
        // The current page has a pale blue ground in both themes, so its frame and number stay
        // dark even in the dark theme.
        const QColor frame = dark && i != currentIndex_ ? QColor(204, 204, 204) : QColor(51, 51, 51);
        painter.setPen(QPen(frame, 0.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(imageRect);
        painter.drawText(QRect(QPoint(item->x + 6, item->y + cellSize_ - strip_),
                               QPoint(item->x + cellSize_, item->y + cellSize_)),
                         Qt::AlignCenter, QString::number(i + 1));
        // Mode 1 frames the page to be replaced; 0 marks the place before it and any other mode
        // the place after. The mark is an upright bar beside the cell in a grid of several columns
        // and a level one above or below it in a single column, half a cell long: from 50 to 150
        // in a cell of 200.
        if (fileAccepted_ && dropPosition_ == i) {
            const int c = cellSize_, x = item->x, y = item->y;
            painter.setPen(QPen(dark ? QColor(Qt::red) : QColor(51, 153, 255), dropMode_ == 1 ? 4 : 2));
            if (dropMode_ == 1)
                painter.drawRect(imageRect.adjusted(-3, -3, 3, 3));
            else if (multiColumn_)
                painter.drawRect(QRect(QPoint(dropMode_ == 0 ? x + 1 : x + c + 1, y + c / 4),
                                       QPoint(dropMode_ == 0 ? x + 2 : x + c + 2, y + c / 4 + c / 2)));
            else
                painter.drawRect(QRect(QPoint(x + c / 4, dropMode_ == 0 ? y - 1 : y + c - 1),
                                       QPoint(x + c / 4 + c / 2, dropMode_ == 0 ? y : y + c)));
        }
    }
    // Painted last, so that the band lies over the cells.
    if (bandActive_)
        painter.fillRect(QRect(bandStart_, bandEnd_).normalized(), QColor(51, 153, 255, 10));
}

void QThumbnailsList::focusInEvent(QFocusEvent* event) {
    // The background colour depends on the focus, so the whole list is repainted when the focus
    // comes or goes.
    QWidget::focusInEvent(event);
    repaint();
}

void QThumbnailsList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    repaint();
}

// ---- pointer and keys --------------------------------------------------------------------------

int QThumbnailsList::ItemAtStrictly(const QPoint& p) const {
    for (int i = 0; i < items_.size(); ++i) {
        const ThumbnailItem* item = items_[i];
        if (item->x < p.x() && p.x() < item->x + cellSize_ && item->y < p.y() && p.y() < item->y + cellSize_)
            return i;
    }
    return -1;
}

void QThumbnailsList::mousePressEvent(QMouseEvent* event) {
    bandActive_ = false;
    dragStarted_ = false;
    // The value -100 stands for no drop target; the release handler drops only from -99 up.
    dropPosition_ = -100;
    if (event->button() == Qt::RightButton) {
        // The context menu acts on the page it is opened on: a page outside the selection becomes
        // the one chosen page first; inside the selection, the selection stays.
        const int i = ItemAtStrictly(event->pos());
        if (i < 0 || items_[i]->selected || i == currentIndex_)
            return;
        for (ThumbnailItem* each : items_)
            each->selected = false;
        currentIndex_ = i;
        update();
        emit signalGotoPage(currentIndex_);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->pos();
    const int i = ItemAtStrictly(p);
    bool onImage = false;
    if (i >= 0) {
        // Only the picture itself can be clicked or dragged. A press in the margin around it
        // starts a band, as one between cells does.
        const QRect r = ItemImageRect(i);
        onImage = r.left() < p.x() && p.x() < r.right() && r.top() < p.y() && p.y() < r.bottom();
    }
    if (onImage) {
        ThumbnailItem* item = items_[i];
        const int old = currentIndex_;
        if (ctrlHeld_) {
            if (!item->selected) {
                // The old current page was chosen only by being current, so it is marked before
                // the new one takes over. With page 2 current, a click on 5 then leaves both
                // chosen.
                if (old >= 0 && old < items_.size())
                    items_[old]->selected = true;
                currentIndex_ = i;
            }
            item->selected = !item->selected;
            if (old >= 0 && old < items_.size())
                update(CellRect(old));
            update(CellRect(i));
        } else if (shiftHeld_) {
            // The range replaces the old selection and runs from the current page, which stays
            // where it is as the anchor: with 4 current, a click on 1 selects 1 to 4, and a
            // following click on 6 selects 4 to 6.
            for (ThumbnailItem* each : items_)
                each->selected = false;
            const int from = std::min(i, currentIndex_ < 0 ? i : currentIndex_);
            const int to = std::max(i, currentIndex_ < 0 ? i : currentIndex_);
            for (int k = from; k <= to; ++k)
                items_[k]->selected = true;
            repaint();
        } else {
            currentIndex_ = i;
            if (old >= 0 && old < items_.size())
                update(CellRect(old).adjusted(-5, -5, 5, 5));
            // A press on a selected page keeps the selection, so that several pages can be dragged
            // together; if no drag follows, the release clears it.
            if (!item->selected) {
                bool any = false;
                for (ThumbnailItem* each : items_) {
                    any = any || each->selected;
                    each->selected = false;
                }
                if (any)
                    update();
            }
            update(CellRect(i).adjusted(-5, -5, 5, 5));
            dragArmed_ = true;
        }
    } else {
        bandActive_ = true;
        bandStart_ = bandEnd_ = p;
    }
    // Without editing a press can still change the current page and the selection, but starts
    // neither a drag nor a band.
    if (!editingEnabled_) {
        dragArmed_ = false;
        bandActive_ = false;
    }
    emit signalGotoPage(currentIndex_);
}

// The default handler would call mousePressEvent, so a double click would be handled as two
// presses and a Ctrl selection would be toggled back.
void QThumbnailsList::mouseDoubleClickEvent(QMouseEvent*) {}

void QThumbnailsList::mouseMoveEvent(QMouseEvent* event) {
    // The first move after an armed press starts the drag, and the flag keeps later moves from
    // starting another.
    if (dragArmed_ && !dragStarted_) {
        dragStarted_ = true;
        StartDrag();
    }
    if (bandActive_) {
        bandEnd_ = event->pos();
        // The last page the pointer crossed is remembered even after it moves off, and becomes the
        // current page on release.
        for (int i = 0; i < items_.size(); ++i)
            if (ItemImageRect(i).contains(bandEnd_)) {
                bandHoverIndex_ = i;
                break;
            }
        repaint();
    }
}

void QThumbnailsList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        return;
    if (bandActive_) {
        const QRect band = QRect(bandStart_, bandEnd_).normalized();
        // A press and release at the same point has no extent and clears the selection. Otherwise
        // a page is selected if the band touches its picture at all.
        const bool extent = bandStart_ != bandEnd_;
        for (int i = 0; i < items_.size(); ++i)
            items_[i]->selected = extent && band.intersects(ItemImageRect(i));
        if (bandHoverIndex_ >= 0 && bandHoverIndex_ < items_.size() && bandHoverIndex_ != currentIndex_) {
            currentIndex_ = bandHoverIndex_;
            emit signalGotoPage(currentIndex_);
        }
        bandActive_ = false;
        update();
    } else if (!ctrlHeld_ && !shiftHeld_) {
        // The drop is carried out first, while the selection is still set; the lines below clear
        // it.
        if (dragArmed_ && dropPosition_ >= -99) {
            DropSelectionInternally();
            dragArmed_ = false;
        }
        bool any = false;
        for (ThumbnailItem* each : items_) {
            any = any || each->selected;
            each->selected = false;
        }
        if (any)
            update();
    }
    bandHoverIndex_ = -1;
    fileAccepted_ = false;
    dragArmed_ = false;
    dragStarted_ = false;
}

void QThumbnailsList::HandleKey(QKeyEvent* event) {
    // Only the latest key counts: any other key ends a held Ctrl or Shift, and Shift pressed
    // during Ctrl replaces it. The mouse handlers read these flags and not the modifiers of their
    // own events.
    ctrlHeld_ = false;
    shiftHeld_ = false;
    switch (event->key()) {
    case Qt::Key_Control: ctrlHeld_ = true; break;
    case Qt::Key_Shift: shiftHeld_ = true; break;
    case Qt::Key_Delete: emit deletePages(); break;
    default: break;
    }
}

void QThumbnailsList::ResetKeyModifiers() {
    ctrlHeld_ = false;
    shiftHeld_ = false;
}

void QThumbnailsList::SetEditingEnabled(bool editing, bool printing) {
    // mousePressEvent reads this flag too, so page drags stop along with the menu entries. Sizing
    // and Select All stay available.
    editingEnabled_ = editing;
    for (QAction* action : {delete_, extract_, insert_, replace_, properties_, rotateClockwise_,
                            rotateCounterclockwise_, rotate180_, copy_, cut_, paste_})
        action->setEnabled(editing);
    print_->setEnabled(printing);
    emit setEnabledEditingButtons(editing);
}

QMenu* QThumbnailsList::ContextMenu() {
    enlarge_->setEnabled(cellSize_ < maximumCell_);
    reduce_->setEnabled(cellSize_ > minimumCell_);
    return menu_;
}

void QThumbnailsList::contextMenuEvent(QContextMenuEvent* event) {
    setFocus(Qt::OtherFocusReason);
    ContextMenu()->exec(event->globalPos());
}

void QThumbnailsList::SetDocument(QPDFDocument* document) {
    // Taken from the end, the cells leave no gaps to close, and the current index falls back to -1
    // with the last one.
    while (Count() > 0)
        RemoveThumbnail(Count() - 1);
    // The cells are added without a layout each; the list is laid out once below.
    for (int i = 0; i < document->PageCount(); ++i)
        InsertThumbnail(Count(), false);
    // The current page first, so that the layout brings it into view.
    currentIndex_ = Count() > 0 ? std::clamp(document->CurrentPage(), 0, Count() - 1) : -1;
    // The index above is set directly, because SetCurrentIndex would scroll to a cell that has no
    // position yet.
    UpdateLayout(false);
}

// The list of changed pages is not used: all pictures are made again. The number of cells stays as
// it is.
void QThumbnailsList::DocumentChanged(DocumentModel::Changes, const QList<int>&) {
    InvalidateAll();
}
