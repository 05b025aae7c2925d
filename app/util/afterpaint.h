// Work that should not compete with a window's first pictures: it runs once a window has painted
// and the event loop has nothing left to do.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <functional>

class AfterPaint : public QObject {
public:
    // task runs on the thread of parent, at most once per Request.
    AfterPaint(std::function<void()> task, int longestWaitMs, QObject* parent);
    ~AfterPaint() override;

    // Arms the task: an application event filter sees the next window paint begin, and the task
    // is queued once the loop is about to wait for new events (a paint of a window's first moments
    // may run inside the work that follows its show, before its content is laid out). It never
    // waits longer than longestWaitMs, and is queued at once while no window is shown. A request
    // while armed is the same request.
    void Request();
    // Runs an armed task now.
    void RunNow();
    bool Pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Disarm();

    std::function<void()> task_;
    QTimer longest_;
    QMetaObject::Connection idle_;
    bool pending_ = false;
};
