/*
 * Keeps a repeating timer for each tab page under autosave and asks for a save whenever one runs
 * out. A timeout passes from the timer to its handle, then to the manager, which emits
 * AutosaveSignalToDocTab; the saving itself is left to the receiver. Page pointers serve only as
 * map keys and signal arguments and are not dereferenced here.
 */
#include "tabs/autosavemanager.h"

#include <QTimer>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"

namespace {
const char kAutosaveCategory[] = "Autosave Manager";
constexpr int kMsPerMinute = 60000;
}  // namespace

AutosaveFileHandle::AutosaveFileHandle(QWidget* tabPage, int minutes, QObject* parent)
    : QObject(parent), tabPage_(tabPage), timer_(new QTimer(this)), minutes_(minutes) {
    timer_->setTimerType(Qt::VeryCoarseTimer);
    timer_->setSingleShot(false);
    connect(timer_, &QTimer::timeout, this, &AutosaveFileHandle::AutosaveTimerTimeout);
    // Timer intervals are in milliseconds: 5 minutes give 300000.
    timer_->start(minutes_ * kMsPerMinute);
}

AutosaveFileHandle::~AutosaveFileHandle() {
    delete timer_;
}

void AutosaveFileHandle::AutosaveTimerTimeout() {
    timer_->start(minutes_ * kMsPerMinute);
    emit SaveFileRequest(tabPage_);
}

AutosaveManager::AutosaveManager(QObject* parent) : QObject(parent), logger_(Logger::Instance()) {
    ReloadSettings();
}

AutosaveManager::~AutosaveManager() {
    // The handles are created without a parent, so the map is their only owner.
    qDeleteAll(handles_);
}

// New values affect later AddDocument calls only; running handles keep the interval they were
// created with.
void AutosaveManager::ReloadSettings() {
    GlobalSettings* settings = GlobalSettings::Instance();
    enabled_ = GlobalSettings::GetAutosave(settings);
    // A stored interval below one minute would fire continuously.
    frequency_ = qMax(1, GlobalSettings::GetAutosaveFrequency(settings));
}

void AutosaveManager::AddDocument(QWidget* tabPage) {
    if (!enabled_) {
        logger_->Log(kAutosaveCategory, QStringLiteral("Autosave off, no file was added."));
        return;
    }
    logger_->Log(kAutosaveCategory, QStringLiteral("Tried to add file ") +
                                        QStringLiteral(" to autosave map with ") +
                                        QString::number(frequency_) + QStringLiteral(" minutes frequency."));
    // A second add keeps the running timer; a new handle would replace the map entry and leave the
    // old one without an owner.
    if (handles_.contains(tabPage)) {
        logger_->Log(kAutosaveCategory, QStringLiteral("File already exists in map, no file added."));
        return;
    }
    auto* handle = new AutosaveFileHandle(tabPage, frequency_, nullptr);
    connect(handle, &AutosaveFileHandle::SaveFileRequest, this, &AutosaveManager::autosaveRequested,
            Qt::UniqueConnection);
    handles_.insert(tabPage, handle);
    logger_->Log(kAutosaveCategory, QStringLiteral("File added successfully."));
    logger_->Log(kAutosaveCategory,
                 QStringLiteral("Autosave handle count:") + QString::number(handles_.size()));
}

// For an unknown page value() gives null, and deleting null does nothing.
void AutosaveManager::RemoveDocument(QWidget* tabPage) {
    delete handles_.value(tabPage, nullptr);
    handles_.remove(tabPage);
}

void AutosaveManager::autosaveRequested(QWidget* tabpage) {
    logger_->Log(kAutosaveCategory, QStringLiteral("File:") + QStringLiteral(" save requested."));
    emit AutosaveSignalToDocTab(tabpage);
}
