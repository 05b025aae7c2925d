#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QMetaType>
#include <QString>

// One document of a session, and the entry type of the recent and pinned file lists.
struct DocumentViewState {
    int version = 2;
    QString path;
    double zoom = 0.0;  // percent
    int top = 0;        // vertical position of the document widget; negative when scrolled down
    int leftPanelSize = 0;
    int leftPanelIndex = 0;
    int rightPanelSize = 0;
    int collapsedPanelWidth = 0;  // carried in the stream only, never applied
    bool fitWidth = false;
    bool fitPage = false;
    bool singlePage = false;
    bool facingPages = false;
    bool coverFacingPages = false;
    bool pinned = false;
    int currentPage = 0;
    QMap<int, bool> visibleLayers;  // layer object number -> visible

    bool operator==(const DocumentViewState& other) const;
    bool operator!=(const DocumentViewState& other) const { return !(*this == other); }
};

QDataStream& operator<<(QDataStream& out, const DocumentViewState& state);
QDataStream& operator>>(QDataStream& in, DocumentViewState& state);

// An application session: the documents open in the main window with their view states.
// A managed session lives in the settings group "ManagedSessions" under its name; a file
// session in a ".jxvsession" file whose full path is its name.
class app_session {
public:
    // The newest record layout this program writes and reads.
    static constexpr int kCurrentVersion = 1;

    app_session();

    QList<DocumentViewState> documents;
    int currentIndex = 0;
    int version = kCurrentVersion;
    QDateTime created;
    QDateTime modified;
    QLocale locale;  // never stored; the sessions dialog formats dates with it
    QString name;
    bool inSettings = false;

    // Sets the name, then saves to the settings (managed) or to the file of that name.
    bool Save(const QString& name);
    // Writes the session file atomically: a failed or interrupted write leaves the previous
    // file as it was and returns false.
    bool SaveToFile(const QString& path);
    bool SaveToSettings();
};

QDataStream& operator<<(QDataStream& out, const app_session& session);
QDataStream& operator>>(QDataStream& in, app_session& session);

// Reads a session file. ok is false for a missing, unreadable, truncated, foreign or newer file
// (with a default session), and also for a readable session without a name or creation time
// (with its contents).
app_session LoadAppSessionFromFile(const QString& path, bool* ok = nullptr);
// Reads the managed session stored under name.
app_session LoadAppSessionFromSettings(const QString& name, bool* ok = nullptr);
app_session MakeAutosaveSession();

// "RecentSessions": a count, then that many sessions, newest first.
QByteArray EncodeRecentSessions(const QList<app_session>& sessions);
// An empty or damaged value gives an empty list.
QList<app_session> DecodeRecentSessions(const QByteArray& bytes);

// Registers the metatype "app_session" with its stream operators once; returns its id.
// Start-up calls it before the settings store is created.
int AppSessionMetaTypeId();

Q_DECLARE_METATYPE(app_session)
