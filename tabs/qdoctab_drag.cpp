// Tab drag and drop of the tab widget: a tab dragged out of the window, onto the tab bar of
// another running copy, or along its own bar; files, images and tabs dropped here.
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/tabmailbox.h"
#include "tabs/toptabbar.h"

namespace {

enum DragOutcome { kNotTaken = 0, kHandledHere = 1, kTakenByOther = 2 };
// How long a drag that left this process waits at most for the receiving copy to report its
// drop done before the mailbox is read.
constexpr int kReceiverWaitMs = 3000;

bool IsImageFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

}  // namespace

void QDocTab::InstallTopTabBar() {
    topBar_ = new TopTabBar(this);
    setTabBar(topBar_);
    mailbox_ = std::make_shared<TabMailbox>();
    connect(topBar_, &TopTabBar::startTabDragging, this, &QDocTab::StartDragging);
    connect(topBar_, &TopTabBar::dropEventForDocTab, this, &QDocTab::SlotToDropEvent);
}

void QDocTab::ResetMailboxIfAlone(bool anotherInstanceRunning) {
    mailbox_->ResetIfAlone(anotherInstanceRunning);
}

int QDocTab::TabAt(const QPoint& point) const {
    const QPoint inBar = tabBar()->mapFrom(this, point);
    for (int i = 0; i < count(); ++i)
        if (tabBar()->tabRect(i).contains(inBar))
            return i;
    return -1;
}

void QDocTab::EndTabBarMove(int index) {
    if (index >= 0 && index < count())
        topBar_->setTabVisible(index, true);
    const QPoint centre = index >= 0 && index < count() ? topBar_->tabRect(index).center() : QPoint();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(topBar_, &release);
    topBar_->ResetDragState();
}

void QDocTab::StartDragging(int index) {
    QTabPage* page = PageAt(index);
    if (page && page->IsModified(false)) {
        // A modified document is not dragged: the user saves it first.
        EndTabBarMove(index);
        setCurrentIndex(index);
        emit saveRequested();
        return;
    }
    topBar_->draggedPage = page;
    draggedPath_ = GetTabFilePath(index);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(QLatin1String(TopTabBar::TabFormat()), draggedPath_.toUtf8());
    drag->setMimeData(data);
    const QPointer<QDrag> alive(drag);
    dragResult_ = drag->exec(Qt::MoveAction, Qt::MoveAction);
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    dragPending_ = true;
    draggedIndex_ = index;
    QObject* target = alive ? drag->target() : nullptr;
    const bool here = target && (target == this || target == topBar_ || isAncestorOf(qobject_cast<QWidget*>(target)));
    dragOutcome_ = here && !(rect().contains(cursor) && InDropBand(cursor.y())) ? kHandledHere : kNotTaken;
    const int serial = ++dragSerial_;
    auto finish = [this, serial] {
        if (serial == dragSerial_ && dragPending_)
            FinishDragging();
    };
    // A drop in another running copy is handled there after exec returned here; the platform
    // removes the drag object once that copy reports the drop done, and only then does the
    // mailbox hold its answer. A drop in this window or on no window needs no wait.
    if (alive && !here && dragResult_ == Qt::MoveAction) {
        connect(drag, &QObject::destroyed, this, finish);
        QTimer::singleShot(kReceiverWaitMs, this, finish);
    } else {
        QTimer::singleShot(0, this, finish);
    }
}

void QDocTab::FinishDragging() {
    if (dragOutcome_ != kHandledHere) {
        const int taken = mailbox_->TakeOutcome();
        dragOutcome_ = taken < 0 ? kHandledHere : taken == 1 ? kTakenByOther : dragOutcome_;
    }
    if (dragPending_) {
        dragPending_ = false;
        if (dragOutcome_ == kNotTaken) {
            emit closeRequested(draggedIndex_, true);
            GlobalSettings::Instance()->SetValue(QStringLiteral("OpenFromDrag"), true);
            GlobalSettings::Sync();
            TabOpenInNewWindowSlot(draggedPath_);
        } else if (dragOutcome_ == kTakenByOther && dragResult_ == Qt::MoveAction) {
            Logger::Instance()->Log(QStringLiteral("Tabs"), QStringLiteral("Tab taken by another copy: ") + draggedPath_);
            emit closeRequested(draggedIndex_, true);
        }
        if (topBar_->count() == 0)
            QCoreApplication::quit();
        else
            EndTabBarMove(draggedIndex_);
    }
    topBar_->ResetDragState();
    draggedIndex_ = -1;
}

void QDocTab::dragEnterEvent(QDragEnterEvent* event) {
    droppedFileOpen_ = false;
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QLatin1String(TopTabBar::TabFormat()))) {
        // In the band the enter is taken without an action: the widget stays the drag's target,
        // and the move handler, which refuses the band, decides as the cursor goes on. An
        // ignored enter would leave the whole widget deaf to the drag, so a tab coming from
        // another window through its pages could never reach its tab bar.
        if (InDropBand(event->pos().y())) {
            event->setDropAction(Qt::IgnoreAction);
            event->accept();
            return;
        }
        event->acceptProposedAction();
        return;
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                droppedFileOpen_ = HasDocumentPath(path);
                break;
            }
        }
        event->acceptProposedAction();
        return;
    }
    if (data->hasImage())
        event->acceptProposedAction();
}

void QDocTab::dragMoveEvent(QDragMoveEvent* event) {
    QTabWidget::dragMoveEvent(event);
    if (event->mimeData()->hasFormat(QLatin1String(TopTabBar::TabFormat()))) {
        if (InDropBand(event->pos().y())) {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
        event->acceptProposedAction();
    }
    const int tab = TabAt(event->pos());
    if (tab < 0) {
        if (droppedFileOpen_)
            event->ignore();
        else
            event->accept();
    } else {
        event->ignore();
        if (tab != currentIndex())
            setCurrentIndex(tab);
    }
}

void QDocTab::OpenDroppedTab(const QString& path, int waitMs) {
    // The sender closes its tab, and with it its lock, once its drag has ended.
    if (waitMs > 0 && fileLocker_->LockFileExists(path) && !fileLocker_->IsHeldByThisProcess(path)) {
        QTimer::singleShot(100, this, [this, path, waitMs] { OpenDroppedTab(path, waitMs - 100); });
        return;
    }
    SignalOpenFile(path);
}

void QDocTab::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QLatin1String(TopTabBar::TabFormat()))) {
        if (InDropBand(event->pos().y()) && event->source() != topBar_) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        if (event->source() == this || event->source() == topBar_) {
            EndTabBarMove(0);
            return;
        }
        mailbox_->MarkTaken();
        const QString path = QString::fromUtf8(data->data(QLatin1String(TopTabBar::TabFormat())));
        if (!path.isEmpty())
            OpenDroppedTab(path);
        return;
    }
    QTabPage* page = CurrentPage();
    if (!page)
        return;
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        page->Document()->PasteImage(image, false, {});
        return;
    }
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        if (IsImageFile(path))
            page->Document()->PasteImage(QImage(path), false, {});
        else
            emit signalOpenFile(path);
    }
    event->acceptProposedAction();
}
