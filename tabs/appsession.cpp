/*
 * Streams sessions and their per-document view states, and stores them either in a file or under a
 * name in the application settings. Both stores hold an app_session wrapped in a QVariant, so the
 * functions that write or read one first call AppSessionMetaTypeId to register the type and its
 * stream operators. Saving works on a copy whose empty paths are dropped, so the live session
 * keeps its document list unchanged. The recent-sessions list takes a plainer route: a bare QList
 * streamed to and from a byte array.
 */
#include "tabs/appsession.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QVariant>

#include "app/settings/globalsettings.h"
#include "platform/system/safefile.h"

namespace {

const char kManagedSessionsGroup[] = "ManagedSessions";

void RemoveEmptyPaths(QList<DocumentViewState>& documents) {
    documents.erase(std::remove_if(documents.begin(), documents.end(),
                                   [](const DocumentViewState& d) { return d.path.isEmpty(); }),
                    documents.end());
}

// A record newer than this program understands cannot be read field by field.
bool IsNewerThanKnown(const app_session& session) {
    if (session.version > app_session::kCurrentVersion)
        return true;
    // Documents carry their own version, so one record of version 3 makes the whole session count
    // as newer, even when the session's own version is known.
    for (const DocumentViewState& d : session.documents) {
        if (d.version > 2)
            return true;
    }
    return false;
}

}  // namespace

// Every field counts, the record version included, and zoom is compared without tolerance.
bool DocumentViewState::operator==(const DocumentViewState& o) const {
    return version == o.version && path == o.path && zoom == o.zoom && top == o.top &&
           leftPanelSize == o.leftPanelSize && leftPanelIndex == o.leftPanelIndex &&
           rightPanelSize == o.rightPanelSize && collapsedPanelWidth == o.collapsedPanelWidth &&
           fitWidth == o.fitWidth && fitPage == o.fitPage && singlePage == o.singlePage &&
           facingPages == o.facingPages && coverFacingPages == o.coverFacingPages && pinned == o.pinned &&
           currentPage == o.currentPage && visibleLayers == o.visibleLayers;
}

// The order and widths here are the stored format. The qint32 casts pin the integer size, whatever
// type the members have.
QDataStream& operator<<(QDataStream& out, const DocumentViewState& s) {
    out << qint32(s.version) << s.path << s.pinned << s.coverFacingPages << s.facingPages << s.fitPage
        << s.fitWidth << s.singlePage << qint32(s.leftPanelIndex) << qint32(s.leftPanelSize)
        << qint32(s.rightPanelSize) << qint32(s.collapsedPanelWidth) << qint32(s.top) << s.zoom
        << qint32(s.currentPage) << s.visibleLayers;
    return out;
}

QDataStream& operator>>(QDataStream& in, DocumentViewState& s) {
    qint32 version = 0, leftPanelIndex = 0, leftPanelSize = 0, rightPanelSize = 0, collapsed = 0, top = 0,
           currentPage = 0;
    in >> version >> s.path >> s.pinned >> s.coverFacingPages >> s.facingPages >> s.fitPage >> s.fitWidth >>
        s.singlePage >> leftPanelIndex >> leftPanelSize >> rightPanelSize >> collapsed >> top >> s.zoom >>
        currentPage;
    s.version = version;
    s.leftPanelIndex = leftPanelIndex;
    s.leftPanelSize = leftPanelSize;
    s.rightPanelSize = rightPanelSize;
    s.collapsedPanelWidth = collapsed;
    s.top = top;
    s.currentPage = currentPage;
    // Without this, a reused object would keep its old layers after a version 1 record, for which
    // none are read.
    s.visibleLayers.clear();
    if (version > 1)
        in >> s.visibleLayers;
    return in;
}

app_session::app_session() : created(QDateTime::currentDateTime()) {}

QDataStream& operator<<(QDataStream& out, const app_session& s) {
    out << qint32(s.version) << s.created << s.name << qint32(s.currentIndex) << s.documents << s.modified
        << s.inSettings;
    return out;
}

QDataStream& operator>>(QDataStream& in, app_session& s) {
    qint32 version = 0, currentIndex = 0;
    in >> version >> s.created >> s.name >> currentIndex >> s.documents >> s.modified >> s.inSettings;
    s.version = version;
    s.currentIndex = currentIndex;
    return in;
}

// The static initializer runs the registration once, even with several threads. QVariant writes
// the registered name into the stream for a custom type, so changing the string makes sessions
// already saved unreadable.
int AppSessionMetaTypeId() {
    static const int id = [] {
        const int typeId = qRegisterMetaType<app_session>("app_session");
        qRegisterMetaTypeStreamOperators<app_session>("app_session");
        return typeId;
    }();
    return id;
}

bool app_session::Save(const QString& newName) {
    name = newName;
    return inSettings ? SaveToSettings() : SaveToFile(newName);
}

// The new name and the cleared inSettings stay on this object even when the write then fails. Both
// are set before the copy is taken, so the stored record carries them too.
bool app_session::SaveToFile(const QString& path) {
    AppSessionMetaTypeId();
    name = path;
    inSettings = false;
    app_session copy = *this;
    RemoveEmptyPaths(copy.documents);

    // The inner block closes the settings group as soon as the flag is read, before any file work
    // starts.
    bool relative = false;
    {
        GlobalSettings* settings = GlobalSettings::OpenGroup(kManagedSessionsGroup);
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        relative = GlobalSettings::GetSaveRelativePath(settings);
    }
    const QDir folder(QFileInfo(path).absolutePath());
    // With relative saving on, a session in /home/u/s that lists /home/u/docs/b.pdf stores
    // ../docs/b.pdf.
    for (DocumentViewState& d : copy.documents) {
        if (relative && QFileInfo(d.path).isAbsolute())
            d.path = folder.relativeFilePath(d.path);
        else if (!relative && QFileInfo(d.path).isRelative())
            d.path = QFileInfo(d.path).absoluteFilePath();
    }

    SafeFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    stream << QVariant::fromValue(copy);
    if (stream.status() != QDataStream::Ok) {
        file.Cancel();
        return false;
    }
    return file.Commit();
}

bool app_session::SaveToSettings() {
    AppSessionMetaTypeId();
    // Set before the copy, so the record read back later still says it lives in the settings and
    // Save returns here.
    inSettings = true;
    app_session copy = *this;
    RemoveEmptyPaths(copy.documents);
    {
        GlobalSettings* settings = GlobalSettings::OpenGroup(kManagedSessionsGroup);
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        settings->SetValueByKey(copy.name, QVariant::fromValue(copy));
    }
    GlobalSettings::SyncAfterPaint();
    return true;
}

app_session LoadAppSessionFromFile(const QString& path, bool* ok) {
    AppSessionMetaTypeId();
    // Failures that return through here give a default session, never a half-read one.
    auto fail = [ok] {
        if (ok)
            *ok = false;
        return app_session();
    };
    if (ok)
        *ok = true;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return fail();

    QDataStream stream(&file);
    // The transaction turns a truncated or corrupt stream into one failed commit, checked before
    // the variant is used.
    stream.startTransaction();
    QVariant variant;
    stream >> variant;
    if (!stream.commitTransaction() || variant.userType() != AppSessionMetaTypeId())
        return fail();
    app_session session = variant.value<app_session>();
    if (IsNewerThanKnown(session))
        return fail();

    const QString folder = QFileInfo(path).absolutePath();
    // Relative paths are taken from the session file's folder, not the working directory:
    // ../docs/b.pdf in /home/u/s becomes /home/u/s/../docs/b.pdf, which is not normalized.
    for (DocumentViewState& d : session.documents) {
        if (!d.path.isEmpty() && QFileInfo(d.path).isRelative())
            d.path = folder + QDir::separator() + d.path;
    }
    // A missing name or creation date clears ok, yet the session is still returned with its
    // documents.
    if (ok && (session.name.isEmpty() || !session.created.isValid()))
        *ok = false;
    // Overrides the stored flag, so a later Save goes to a file.
    session.inSettings = false;
    return session;
}

app_session LoadAppSessionFromSettings(const QString& name, bool* ok) {
    AppSessionMetaTypeId();
    if (ok)
        *ok = true;
    QVariant value;
    {
        GlobalSettings* settings = GlobalSettings::OpenGroup(kManagedSessionsGroup);
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        value = settings->GetValue(name);
    }
    if (value.isValid() && value.canConvert<app_session>() && value.userType() == AppSessionMetaTypeId())
        return value.value<app_session>();
    if (ok)
        *ok = false;
    app_session session;
    session.inSettings = true;
    // The constructor dated the session now; an invalid date marks it as not loaded, even for a
    // caller that passed no ok.
    session.created = QDateTime();
    return session;
}

// Only builds the session; nothing is stored here. The name is translated, so it follows the
// interface language.
app_session MakeAutosaveSession() {
    app_session session;
    session.created = QDateTime::currentDateTime();
    session.modified = session.created;
    session.name = QCoreApplication::translate("app_session", "Autosave session");
    session.inSettings = true;
    return session;
}

QByteArray EncodeRecentSessions(const QList<app_session>& sessions) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::ReadWrite);
    stream << sessions;
    return bytes;
}

QList<app_session> DecodeRecentSessions(const QByteArray& bytes) {
    QList<app_session> sessions;
    if (bytes.isEmpty())
        return sessions;
    QDataStream stream(bytes);
    stream >> sessions;
    // A damaged list is dropped whole instead of returning the entries read before the error.
    if (stream.status() != QDataStream::Ok)
        return {};
    return sessions;
}
