#pragma once

#include <QMap>
#include <QObject>

class Logger;
class QTimer;
class QWidget;

// The repeating timer of one document under autosave.
class AutosaveFileHandle : public QObject {
    Q_OBJECT
public:
    AutosaveFileHandle(QWidget* tabPage, int minutes, QObject* parent = nullptr);
    ~AutosaveFileHandle() override;

    QWidget* TabPage() const { return tabPage_; }
    int Minutes() const { return minutes_; }
    QTimer* Timer() const { return timer_; }

public slots:
    void AutosaveTimerTimeout();

signals:
    void SaveFileRequest(QWidget* tabPagePtr);

private:
    QWidget* tabPage_;
    QTimer* timer_;
    int minutes_;
};

// The registry of documents under autosave, one timer per tab page. The settings "autosave" and
// "autosaveFrequency" are read at construction and by ReloadSettings().
class AutosaveManager : public QObject {
    Q_OBJECT
public:
    explicit AutosaveManager(QObject* parent = nullptr);
    ~AutosaveManager() override;

    void ReloadSettings();
    void AddDocument(QWidget* tabPage);
    void RemoveDocument(QWidget* tabPage);

    bool IsEnabled() const { return enabled_; }
    int Frequency() const { return frequency_; }
    bool Contains(QWidget* tabPage) const { return handles_.contains(tabPage); }
    int HandleCount() const { return handles_.size(); }
    AutosaveFileHandle* Handle(QWidget* tabPage) const { return handles_.value(tabPage); }

public slots:
    void autosaveRequested(QWidget* tabpage);

signals:
    void AutosaveSignalToDocTab(QWidget* tabpage);

private:
    QMap<QWidget*, AutosaveFileHandle*> handles_;
    bool enabled_ = false;
    int frequency_ = 5;
    Logger* logger_;
};
