/*
 * Holds a task back until a window has painted and the event loop is idle. Request installs an
 * application-wide event filter and starts the time limit; the first paint event replaces the
 * filter with a hook on the event dispatcher, which queues RunNow. Idle hook and time limit both
 * end in RunNow, where pending_ turns a call with nothing armed into a no-op.
 */
#include "app/util/afterpaint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

bool AnyWindowShown() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
}

}  // namespace

AfterPaint::AfterPaint(std::function<void()> task, int longestWaitMs, QObject* parent)
    : QObject(parent), task_(std::move(task)) {
    longest_.setSingleShot(true);
    longest_.setInterval(longestWaitMs);
    connect(&longest_, &QTimer::timeout, this, &AfterPaint::RunNow);
}

AfterPaint::~AfterPaint() {
    Disarm();
}

void AfterPaint::Request() {
    if (pending_)
        return;
    pending_ = true;
    if (!AnyWindowShown()) {
        QTimer::singleShot(0, this, &AfterPaint::RunNow);
        return;
    }
    QCoreApplication::instance()->installEventFilter(this);
    longest_.start();
}

void AfterPaint::RunNow() {
    if (!pending_)
        return;
    // Disarming comes first so that a Request made inside the task arms a new run.
    Disarm();
    task_();
}

void AfterPaint::Disarm() {
    pending_ = false;
    longest_.stop();
    // The instance is null if the application object is destroyed before this one.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    disconnect(idle_);
}

bool AfterPaint::eventFilter(QObject* watched, QEvent* event) {
    const bool paints = (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) ||
                        (event->type() == QEvent::Expose && watched->isWindowType());
    if (paints) {
        QCoreApplication::instance()->removeEventFilter(this);
        idle_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                        [this] {
                            // The signal comes before each wait of the loop, so staying connected
                            // would queue RunNow again and again.
                            disconnect(idle_);
                            QTimer::singleShot(0, this, &AfterPaint::RunNow);
                        });
    }
    return false;
}
