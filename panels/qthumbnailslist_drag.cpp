// Page drags out of the panel and drops onto it.
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include "app/constants.h"
#include "model/decorationobjects.h"
#include "panels/pagedragfile.h"
#include "panels/qthumbnailslist.h"
#include "tabs/scrollarea.h"

namespace {

// dropEvent looks only for the presence of this format, never at its value, to tell a drag of
// pages from a drag of an ordinary file.
const char kPageDragFormat[] = "application/x-jxv-thumbnails-drag";
const char kPageDragOffsetFormat[] = "application/x-jxv-thumbnails-drag-offset";
// An edge zone is the strip, in pixels, at the top or bottom of the visible area where a drag
// scrolls the panel. The step is the distance moved for one drag event and the starting speed of
// the timed scrolling.
constexpr int kEdgeZone = 35;
constexpr int kEdgeStep = 10;
constexpr int kStepLimit = 500;
constexpr int kPageFileWaitMs = 5000;

// Gives two spellings of one file, such as a link and its target, the same path so they compare
// equal. Qt returns an empty canonical path for a file that does not exist, and then the absolute
// path stands in.
QString CanonicalPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

}  // namespace

// The current page's place among the dragged pages, counted from 0: for pages 2, 5, 7 and current
// page 5 it is 1. It is -1 when the current page is not among them.
int QThumbnailsList::DragOffset(const QList<int>& pages, int current) {
    return pages.indexOf(current);
}

// Splits the span a..b into a leading quarter (0), a middle half (1) and a trailing quarter (2).
// For 0..100 the limits are 25 and 75: p = 25 gives 0, 26 to 74 give 1, and 75 gives 2.
int QThumbnailsList::DropZone(int a, int b, int p) {
    const int mid = (a + b) / 2;
    const int q1 = (a + mid) / 2;
    const int q3 = (mid + b) / 2;
    if (p <= q1)
        return 0;
    if (p >= q3)
        return 2;
    return 1;
}

void QThumbnailsList::StartDrag() {
    QList<int> pages;
    SelectedPages(pages);
    const int offset = DragOffset(pages, currentIndex_);
    copyRequested_ = true;
    // The receiver starts writing the dragged pages to the page file now, from this snapshot of
    // the selection; a drop waits for the file to be complete.
    emit checkIsNeedToCopy(true);
    // Kept by value because the cleanup below may run long after this function has returned and
    // must still name the page file of this drag.
    const int generation = PageFileGeneration();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(documentPath_)});
    mime->setData(QLatin1String(kPageDragFormat), QByteArrayLiteral("true"));
    mime->setData(QLatin1String(kPageDragOffsetFormat), QByteArray::number(offset));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The longer side becomes 80 pixels and the other keeps the proportion: 600 x 800 turns into
    // 60 x 80. A page whose thumbnail has no image yet is dragged without a picture.
    if (currentIndex_ >= 0 && currentIndex_ < items_.size() && !items_[currentIndex_]->image.isNull()) {
        const QImage image = items_[currentIndex_]->image.convertToFormat(QImage::Format_ARGB32);
        const QImage scaled = image.width() > image.height() ? image.scaledToWidth(80, Qt::FastTransformation)
                                                             : image.scaledToHeight(80, Qt::FastTransformation);
        drag->setPixmap(QPixmap::fromImage(scaled));
    }
    // exec runs its own event loop, and Qt may delete the drag object before it returns. The
    // guarded pointer turns null in that case, so the check below never touches a deleted object.
    const QPointer<QDrag> alive(drag);
    if (drag->exec(Qt::MoveAction) == Qt::MoveAction)
        update();
    // The page file lives only as long as its drag. A drop in another running copy reads it
    // after this call returned: the drag object stays until that copy reports the drop done.
    if (alive)
        connect(drag, &QObject::destroyed, [generation] { DropPageDragFile(generation); });
    else
        DropPageDragFile(generation);
}

// The state of the previous drag is cleared first, so a drag refused here cannot inherit its
// acceptance. Of several URLs, the first that names an existing local file is used and the rest
// are ignored.
void QThumbnailsList::dragEnterEvent(QDragEnterEvent* event) {
    dropFileName_.clear();
    fileAccepted_ = false;
    ownDocument_ = false;
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasFormat(QStringLiteral("text/uri-list")))
        return;
    for (const QUrl& url : mime->urls()) {
        const QString local = url.toLocalFile();
        if (local.isEmpty() || !QFileInfo(local).isFile())
            continue;
        dropFileName_ = local;
        fileAccepted_ = true;
        // A document without a path never counts as the source. For another file the whole page
        // range is prepared, so 12 pages give "1-12"; dropEvent replaces it when the drag carries
        // pages.
        ownDocument_ = !documentPath_.isEmpty() && CanonicalPath(local) == CanonicalPath(documentPath_);
        if (!ownDocument_)
            dropPageRange_ = QStringLiteral("1-") + QString::number(GetFilePageCount(local));
        event->acceptProposedAction();
        return;
    }
}

// Scrolls by moving the widget itself, with y kept between viewport minus height and 0. With a
// viewport of 600 and a height of 1500 the lowest y is -900, so -895 moved by -10 stops at -900.
// Content shorter than the viewport stays at 0.
void QThumbnailsList::MoveBy(int dy) {
    const int viewport = ViewportHeight();
    const int lowest = std::min(0, viewport - height());
    move(x(), std::clamp(y() + dy, lowest, 0));
    SyncScrollBars();
}

void QThumbnailsList::dragMoveEvent(QDragMoveEvent* event) {
    QWidget::dragMoveEvent(event);
    if (!fileAccepted_)
        return;
    // The event's position is relative to the whole panel; adding y() makes it relative to the
    // visible area. At y() = -500, position 520 becomes 20, which lies in the top edge zone.
    const int top = y();
    const int py = event->pos().y() + top;
    const int viewport = ViewportHeight();
    const int scrollValue = area_ ? area_->verticalScrollBar()->value() : -top;
    if (py < kEdgeZone) {
        if (top < 0) {
            MoveBy(kEdgeStep);
            StartAutoScroll(kEdgeStep);
        }
    } else if (py + kEdgeZone > viewport) {
        if (scrollValue < height() - viewport) {
            MoveBy(-kEdgeStep);
            StartAutoScroll(-kEdgeStep);
        }
    } else {
        StopAutoScroll();
    }
    UpdateDropTarget(event->pos());
    if (dropPosition_ != -100)
        event->accept();
    else
        event->ignore();
}

// Finds the cell under the pointer and sets the target page and zone, with -100 meaning no valid
// target. Between cells the last target is kept, so a drop into a gap still counts for it.
void QThumbnailsList::UpdateDropTarget(const QPoint& pos) {
    int i = -1;
    for (int k = 0; k < items_.size(); ++k) {
        const ThumbnailItem* item = items_[k];
        if (pos.x() >= item->x && pos.x() <= item->x + cellSize_ && pos.y() >= item->y &&
            pos.y() <= item->y + cellSize_) {
            i = k;
            break;
        }
    }
    if (i < 0) {
        if (dropPosition_ != -100)
            update();
        return;
    }
    const QRect r = ItemImageRect(i);
    // Pages in several columns follow each other sideways, so the zones run left to right there
    // and top to bottom in a single column.
    const int zone = multiColumn_ ? DropZone(r.left(), r.right(), pos.x()) : DropZone(r.top(), r.bottom(), pos.y());
    if (!ownDocument_) {
        dropMode_ = zone;
        dropPosition_ = i;
        update();
        return;
    }
    // Within its own document a dragged page cannot be its own target.
    if (i == currentIndex_ || items_[i]->selected) {
        const bool wasSet = dropPosition_ != -100;
        dropPosition_ = -100;
        if (wasSet)
            update();
        return;
    }
    if (i == dropPosition_ && zone == dropMode_) {
        update();
        return;
    }
    dropMode_ = zone;
    dropPosition_ = i;
    // With current page 4, the leading zone of 5 and the trailing zone of 3 are the gaps on either
    // side of page 4 itself, so neither is a target. The middle zones of both still are, for
    // replacing.
    if ((i == currentIndex_ + 1 && zone == 0) || (i == currentIndex_ - 1 && zone == 2))
        dropPosition_ = -100;
    update();
}

int QThumbnailsList::AutoScrollInterval() const {
    return autoScrollTimer_ ? autoScrollTimer_->interval() : 0;
}

// A running timer is left alone: drag events arrive constantly, and restarting it at 100 ms each
// time would undo the speed gained in DragMoveEvent.
void QThumbnailsList::StartAutoScroll(int step) {
    if (autoScrollTimer_ && autoScrollTimer_->isActive())
        return;
    if (!autoScrollTimer_) {
        autoScrollTimer_ = new QTimer;
        connect(autoScrollTimer_, &QTimer::timeout, this, &QThumbnailsList::DragMoveEvent);
    }
    autoScrollStep_ = step;
    autoScrollTimer_->start(100);
}

void QThumbnailsList::StopAutoScroll() {
    autoScrollStep_ = 0;
    if (autoScrollTimer_)
        autoScrollTimer_->stop();
}

// One timer tick. The interval shrinks by 3 ms from 100 down to 4, and the step grows by one pixel
// up to its limit, so scrolling speeds up while the pointer stays at an edge. The sign of the step
// gives the direction, and the timer stops at that end of the panel.
void QThumbnailsList::DragMoveEvent() {
    if (!autoScrollTimer_)
        return;
    if (autoScrollTimer_->interval() > 5)
        autoScrollTimer_->setInterval(autoScrollTimer_->interval() - 3);
    if (autoScrollStep_ > 0) {
        autoScrollStep_ = std::min(autoScrollStep_ + 1, kStepLimit);
        if (y() >= 0)
            autoScrollTimer_->stop();
        else
            MoveBy(autoScrollStep_);
    } else if (autoScrollStep_ < 0) {
        autoScrollStep_ = std::max(autoScrollStep_ - 1, -kStepLimit);
        const int scrollValue = area_ ? area_->verticalScrollBar()->value() : -y();
        if (scrollValue < height() - ViewportHeight())
            MoveBy(autoScrollStep_);
        else
            autoScrollTimer_->stop();
    } else {
        autoScrollTimer_->stop();
    }
}

// Without stopping the timer the panel would go on scrolling with no drag above it.
void QThumbnailsList::dragLeaveEvent(QDragLeaveEvent* event) {
    dropPosition_ = -100;
    StopAutoScroll();
    QWidget::dragLeaveEvent(event);
    repaint();
}

void QThumbnailsList::MoveSelectedPages() {
    QList<int> pages;
    SelectedPages(pages);
    if (!pages.isEmpty())
        emit movePagesByDragging(pages, dropPosition_, dropMode_ == 2);
    dropPosition_ = -100;
}

void QThumbnailsList::ReplaceWithSelectedPages() {
    QList<int> pages;
    SelectedPages(pages);
    if (!pages.isEmpty())
        emit replacePagesInCurDoc(dropPosition_, pages);
    dropPosition_ = -100;
}

// The middle zone replaces the target page; the outer zones move the selection before or after it.
void QThumbnailsList::DropSelectionInternally() {
    if (dropMode_ == 1)
        ReplaceWithSelectedPages();
    else
        MoveSelectedPages();
}

// The drag flags are reset before the target is tested, so a drop without a target also leaves the
// panel ready for the next drag.
void QThumbnailsList::dropEvent(QDropEvent* event) {
    emit checkIsNeedToCopy(false);
    StopAutoScroll();
    event->acceptProposedAction();
    const bool own = ownDocument_;
    dragArmed_ = false;
    dragStarted_ = false;
    fileAccepted_ = false;
    copyRequested_ = false;
    if (dropPosition_ < 0)
        return;
    if (own) {
        DropSelectionInternally();
        return;
    }
    const QMimeData* mime = event->mimeData();
    const int offset = mime->hasFormat(QLatin1String(kPageDragOffsetFormat))
                           ? mime->data(QLatin1String(kPageDragOffsetFormat)).toInt()
                           : 0;
    QString file = dropFileName_;
    QString range = dropPageRange_;
    if (mime->hasFormat(QLatin1String(kPageDragFormat))) {
        file = PageDragFilePath();
        // The source writes the page file in the background: give it a moment to land.
        WaitForPageDragFile(kPageFileWaitMs);
        // Checked only after the wait, which can run out; a missing file counts as zero pages and
        // is refused below.
        const int count = file.isEmpty() || !QFileInfo(file).isFile() ? 0 : GetFilePageCount(file);
        if (count <= 0) {
            // The source wrote no page file for this drag: refuse rather than insert the pages
            // of some earlier drag.
            dropPosition_ = -100;
            update();
            QMessageBox::warning(this, QLatin1String(Pardeel::kProductName),
                                 tr("The dragged pages could not be read."));
            return;
        }
        range = QStringLiteral("1-") + QString::number(count);
    }
    // Copied out first, so the target is already cleared when the slots of the signals below run.
    const int position = dropPosition_;
    dropPosition_ = -100;
    // Inserting needs a gap rather than a page: on page index 3 the leading zone inserts at 3 and
    // the trailing zone at 4.
    if (dropMode_ == 1)
        emit replacePagesFromOtherDoc(position, file, range, offset);
    else
        emit insertPagesByDragging(file, range, dropMode_ == 2 ? position + 1 : position, offset);
    update();
}
