/*
 * Keeps the settings in one in-memory table, cache_, filled from the user's settings file when the
 * store is first created; reads and writes work on that table under lock_. Most typed accessors
 * are generated by macros from a key table and end in Value or SetValue, which put the prefix of
 * the open group before the key. Groups and arrays form a stack that belongs to the whole store,
 * so an open needs its matching close. Changes reach the file in a flush that rewrites it from the
 * table: through Sync, which SyncAfterPaint can delay until a window has painted, directly after a
 * password moves to the credential store, or when the store is destroyed.
 */
#include "app/settings/globalsettings.h"

#include <QAbstractEventDispatcher>
#include <QAtomicPointer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QReadLocker>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QWriteLocker>

#include <algorithm>
#include <memory>

#include "app/constants.h"
#include "app/settings/settingsvalue.h"
#include "platform/credentials/credentialstore.h"
#include "platform/system/username.h"

// QSettings takes a slash as a group separator, so a name used inside a key must not contain one.
// "A/B" and "A\B" both become "A:B" and therefore share one entry.
QString SanitizeSettingsKeyPart(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('/'), QLatin1Char(':'));
    result.replace(QLatin1Char('\\'), QLatin1Char(':'));
    return result;
}

namespace {

// Holds a write of the settings store until a window has painted and the event loop has nothing
// left to do: an application event filter sees the next window paint begin, and the write is
// queued once the loop is about to wait for new events (a paint of the window's first moments
// may run inside the open itself, before the document's page is laid out). The write never
// waits longer than kLongestWaitMs, and goes to disk when the application quits.
class WriteAfterPaint : public QObject {
public:
    static constexpr int kLongestWaitMs = 1000;

    // The application owns the writer as its parent. The link to aboutToQuit covers a request
    // whose paint has not come yet; with nothing pending, Write returns at once.
    explicit WriteAfterPaint(QCoreApplication* app) : QObject(app) {
        longest_.setSingleShot(true);
        longest_.setInterval(kLongestWaitMs);
        connect(&longest_, &QTimer::timeout, this, &WriteAfterPaint::Write);
        connect(app, &QCoreApplication::aboutToQuit, this, &WriteAfterPaint::Write);
    }

    // Requests made while one is pending fold into it. Nothing is lost by that, because the write
    // takes the table as it stands when it runs, not as it was at the request.
    void Request() {
        if (pending_)
            return;
        pending_ = true;
        // With no visible window there may be no paint to wait for, so the write runs on the next
        // pass of the event loop.
        if (!AnyWindowShown()) {
            QTimer::singleShot(0, this, &WriteAfterPaint::Write);
            return;
        }
        // A filter on the application object sees the events of all objects in its thread, so it
        // is installed only while a write is pending.
        QCoreApplication::instance()->installEventFilter(this);
        longest_.start();
    }

protected:
    // Widgets announce a repaint with UpdateRequest, plain windows with Expose; either one counts.
    // The filter only watches: returning false lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool paints = (event->type() == QEvent::UpdateRequest && watched->isWidgetType()) ||
                            (event->type() == QEvent::Expose && watched->isWindowType());
        if (paints) {
            // Taken off before the connection below is made, so that a second paint cannot connect
            // a second time and overwrite idle_.
            QCoreApplication::instance()->removeEventFilter(this);
            idle_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                            this, [this] {
                                // aboutToBlock is emitted each time the loop is about to wait, so
                                // the connection is cut on the first signal. The write itself is
                                // queued, which keeps file work out of the dispatcher's signal.
                                disconnect(idle_);
                                QTimer::singleShot(0, this, &WriteAfterPaint::Write);
                            });
        }
        return false;
    }

private:
    // A program with only a QCoreApplication has no windows to ask for, so the cast is checked
    // before QGuiApplication is used.
    static bool AnyWindowShown() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
    }

    // Reached from the longest-wait timer, from aboutToQuit or from a queued call. The first to
    // arrive clears pending_ and undoes the other triggers; a later one finds nothing pending and
    // returns.
    void Write() {
        if (!pending_)
            return;
        pending_ = false;
        longest_.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        // Needed when the timer or the quit comes after the paint but before the loop went idle.
        // Disconnecting a connection that is empty or already cut does no harm.
        disconnect(idle_);
        GlobalSettings::Sync();
    }

    QTimer longest_;
    // The link to aboutToBlock, kept so that both the idle handler and Write can cut it.
    QMetaObject::Connection idle_;
    // True from Request until Write begins.
    bool pending_ = false;
};

// Load, FlushLocked and FileName all open the store here, so they agree on the file. Each use gets
// its own short-lived QSettings; between uses the data lives only in cache_.
std::unique_ptr<QSettings> OpenPersistentStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(Pardeel::kOrganizationName),
                                       QString::fromLatin1(Pardeel::kApplicationName));
}

// These three wrappers are what the accessor macros call, so the conversion rules between a type
// and its stored form stay in SettingsValue.
template <class T>
T FromVariant(const QVariant& v) {
    return SettingsValue::From<T>(v);
}
template <class T>
QVariant ToVariant(const T& value) {
    return SettingsValue::To<T>(value);
}
// T is named by the caller and D is deduced, so a default in the key table may have another type
// than the setting.
template <class T, class D>
QVariant DefaultOf(D def) {
    return SettingsValue::Default<T>(def);
}

}  // namespace

// ---- The one store ------------------------------------------------------------------------

struct GlobalSettingsHolder {
    // Serialises creating and replacing the store. Finding an existing store needs only the atomic
    // pointer.
    QMutex mutex;
    QAtomicPointer<GlobalSettings> store;
    ~GlobalSettingsHolder() {
        // Destroyed at exit after everything created later: the final flush.
        delete store.fetchAndStoreOrdered(nullptr);
    }
};

static GlobalSettingsHolder& Holder() {
    // Qt creates its settings internals on first use and destroys them at exit in the reverse
    // order of creation. Using them once before the holder exists makes them outlive the store,
    // whose final flush needs them.
    static const bool qtSettingsReady = [] {
        QSettings warmUp(QSettings::NativeFormat, QSettings::UserScope,
                         QString::fromLatin1(Pardeel::kOrganizationName),
                         QString::fromLatin1(Pardeel::kApplicationName));
        return warmUp.status() == QSettings::NoError;
    }();
    Q_UNUSED(qtSettingsReady);
    static GlobalSettingsHolder holder;
    return holder;
}

// With create false this only looks, and returns null when there is no store yet.
GlobalSettings* GlobalSettings::StaticInstance(bool create) {
    GlobalSettingsHolder& holder = Holder();
    GlobalSettings* s = holder.store.loadAcquire();
    if (s || !create)
        return s;
    QMutexLocker locker(&holder.mutex);
    // Asked again under the mutex, since another thread may have created the store between the
    // first look and the lock.
    s = holder.store.loadAcquire();
    if (!s) {
        // The constructor loads the file while the mutex is held and the pointer is still null.
        // Nothing it calls may ask for Instance(), which would wait for this same mutex.
        s = new GlobalSettings();
        holder.store.storeRelease(s);
    }
    return s;
}

GlobalSettings* GlobalSettings::Instance() {
    return StaticInstance(true);
}

// Replaces the store as a program restart would: the old one goes, written out if flush is set and
// it has changes, and a new one loads the file. Pointers to the old store are dangling afterwards.
// The mutex is held throughout, so a thread that finds the pointer null waits and gets the new
// store.
void GlobalSettings::RestartForTesting(bool flush) {
    GlobalSettingsHolder& holder = Holder();
    QMutexLocker locker(&holder.mutex);
    GlobalSettings* old = holder.store.fetchAndStoreOrdered(nullptr);
    if (old) {
        old->discardOnDestroy_ = !flush;
        delete old;
    }
    holder.store.storeRelease(new GlobalSettings());
}

QString GlobalSettings::FileName() {
    return OpenPersistentStore()->fileName();
}

GlobalSettings::GlobalSettings() {
    Load();
}

GlobalSettings::~GlobalSettings() {
    // Unchanged settings are not written back: the file holds them already, and a process that
    // only read them (a command-line tool, a second window) must not overwrite what another
    // wrote since.
    if (!discardOnDestroy_ && changed_) {
        // FlushLocked expects its caller to hold lock_; reading is enough, as it does not alter
        // the table.
        QReadLocker locker(&lock_);
        FlushLocked();
    }
}

// Copies each key of the file into cache_. When the file cannot be read the table stays empty, and
// with an access error nothing is marked as changed, so the file is left alone on exit unless a
// setting is changed.
void GlobalSettings::Load() {
    std::unique_ptr<QSettings> settings = OpenPersistentStore();
    const QString path = settings->fileName();
    if (settings->status() != QSettings::NoError) {
        qWarning("Settings: cannot read \"%s\" (%s); starting with empty settings", qUtf8Printable(path),
                 settings->status() == QSettings::AccessError ? "not readable" : "damaged");
        if (settings->status() == QSettings::FormatError && QFile::exists(path)) {
            // Keep the damaged file beside the new one instead of overwriting the user's data.
            const QString kept = path + QStringLiteral(".damaged");
            // QFile::copy does not overwrite an existing file, so a copy kept from an earlier
            // damage has to go first.
            QFile::remove(kept);
            QFile::copy(path, kept);
            // The damaged file is replaced by a sound one on the way out.
            MarkChanged();
        }
        return;
    }
    QWriteLocker locker(&lock_);
    // allKeys gives full paths such as "WatermarkDlg/name", so the table is flat and a group is
    // nothing more than a common start of its keys.
    const QStringList keys = settings->allKeys();
    for (const QString& key : keys)
        cache_.insert(key, settings->value(key, QVariant()));
}

// The two flags live differently. unsaved_ is cleared by each flush and tells Sync whether there
// is work; changed_ stays set and tells the destructor that this process has altered settings.
void GlobalSettings::MarkChanged() {
    changed_ = true;
    unsaved_ = true;
}

// Takes lock_ itself, so a thread that already holds it for writing must not call this.
void GlobalSettings::Flush() const {
    QReadLocker locker(&lock_);
    FlushLocked();
}

// The caller holds lock_. The store is cleared before the table is written, because otherwise keys
// removed from cache_ would stay in the file.
void GlobalSettings::FlushLocked() const {
    unsaved_ = false;
    ++writes_;
    std::unique_ptr<QSettings> settings = OpenPersistentStore();
    settings->clear();
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it)
        settings->setValue(it.key(), it.value());
    // Writes now rather than when the QSettings object is destroyed, so that the status checked
    // next covers the write.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qWarning("Settings: cannot write \"%s\"", qUtf8Printable(settings->fileName()));
}

// Costs almost nothing when there are no unsaved changes, so it can be called freely.
void GlobalSettings::Sync() {
    GlobalSettings* s = Instance();
    if (s->unsaved_)
        s->Flush();
}

// The event filter and timers of the delayed write belong to the application's thread. Without an
// application, or on another thread, the write happens at once.
void GlobalSettings::SyncAfterPaint() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        Sync();
        return;
    }
    // The pointer turns null when the application deletes the writer, so a later application
    // object gets a new one.
    static QPointer<WriteAfterPaint> writer;
    if (!writer)
        writer = new WriteAfterPaint(app);
    writer->Request();
}

// Counts flushes started, including those whose write failed.
int GlobalSettings::WriteCount() {
    return Instance()->writes_;
}

// ---- Groups and arrays --------------------------------------------------------------------

QString GlobalSettings::EntryPart(const Entry& e) const {
    // An index of -1 marks a group, 0 an array with no element chosen, and 1 or more an element.
    // Group "g" gives "g/"; array "a" gives "a/" at 0 and "a/3/" at 3. Closing chops the length
    // computed here, so an entry must not change without prefix_ changing too.
    if (e.index < 0)
        return e.name + QLatin1Char('/');
    QString part;
    if (!e.name.isEmpty())
        part = e.name + QLatin1Char('/');
    if (e.index > 0)
        part += QString::number(e.index) + QLatin1Char('/');
    return part;
}

QString GlobalSettings::Prefix() const {
    QReadLocker locker(&lock_);
    return prefix_;
}

// prefix_ is the parts of all stacked entries joined in order. It belongs to the store, not to the
// caller, so it applies to every relative key until the group is closed.
void GlobalSettings::BeginGroup(const QString& name) {
    QWriteLocker locker(&lock_);
    Entry e{name, -1, -1};
    groupStack_.append(e);
    prefix_ += EntryPart(e);
}

// Pops whatever entry is on top; an empty stack is left as it is. It stores no array size, so a
// counted array has to be closed with EndArray.
void GlobalSettings::EndGroup() {
    QWriteLocker locker(&lock_);
    if (groupStack_.isEmpty())
        return;
    const Entry e = groupStack_.takeLast();
    prefix_.chop(EntryPart(e).size());
}

// Returns the stored size, 0 when there is none. The caller then passes 0 to size - 1 to
// SetArrayIndex and finishes with EndArray, which writes nothing for an array being read.
int GlobalSettings::BeginReadArray(const QString& name) {
    QWriteLocker locker(&lock_);
    const int size = cache_.value(prefix_ + name + QStringLiteral("/size"), 0).toInt();
    Entry e{name, 0, -1};
    groupStack_.append(e);
    prefix_ += EntryPart(e);
    return size;
}

// A size of 0 or more is stored at once. A negative one means the size is not known yet: the old
// size is dropped, SetArrayIndex keeps count and EndArray stores the result. Elements left from a
// longer array stay in the table, beyond the new size.
void GlobalSettings::BeginWriteArraySized(const QString& name, int size) {
    QWriteLocker locker(&lock_);
    const QString sizeKey = prefix_ + name + QStringLiteral("/size");
    Entry e{name, 0, -1};
    if (size >= 0) {
        cache_.insert(sizeKey, size);
    } else {
        e.size = 0;
        cache_.remove(sizeKey);
    }
    MarkChanged();
    groupStack_.append(e);
    prefix_ += EntryPart(e);
}

// Callers count from 0, keys from 1: i = 2 on array "a" turns the prefix "a/" into "a/3/". A
// negative i selects the first element. If the top entry is a group, nothing happens.
void GlobalSettings::SetArrayIndex(int i) {
    QWriteLocker locker(&lock_);
    if (groupStack_.isEmpty() || groupStack_.last().index < 0)
        return;
    Entry& e = groupStack_.last();
    // Taken before the index changes, since its length decides how much to chop: "a/9/" has four
    // characters, "a/10/" five.
    const QString oldPart = EntryPart(e);
    e.index = i < 0 ? 1 : i + 1;
    // Keeps the highest index reached, so the order of visits does not matter: i = 4 and then i =
    // 1 leaves a size of 5. An array with size -1 is not counted.
    if (e.size >= 0 && e.index > e.size)
        e.size = e.index;
    prefix_.chop(oldPart.size());
    prefix_ += EntryPart(e);
}

void GlobalSettings::EndArray() {
    QWriteLocker locker(&lock_);
    if (groupStack_.isEmpty())
        return;
    const Entry e = groupStack_.takeLast();
    // The array's part is chopped before the size key is built, so the key is "a/size" and not
    // "a/3/size". A counted array in which no element was chosen gets size 0.
    prefix_.chop(EntryPart(e).size());
    if (e.index >= 0 && e.size >= 0) {
        cache_.insert(prefix_ + e.name + QStringLiteral("/size"), e.size);
        MarkChanged();
    }
}

// Returns the store itself as the handle; the group stays open until the caller closes it.
GlobalSettings* GlobalSettings::OpenGroup(const QString& name) {
    GlobalSettings* s = Instance();
    s->BeginGroup(name);
    return s;
}
GlobalSettings* GlobalSettings::OpenBackgroundDlgGroup() {
    return OpenGroup(QStringLiteral("BackgroundDlg"));
}
GlobalSettings* GlobalSettings::OpenCombineFilesDlgGroup() {
    return OpenGroup(QStringLiteral("CombineFilesDlg"));
}
GlobalSettings* GlobalSettings::OpenDistanceToolGroup() {
    return OpenGroup(QStringLiteral("DistanceTool"));
}
GlobalSettings* GlobalSettings::OpenHeaderAndFooterGroup() {
    return OpenGroup(QStringLiteral("HeaderAndFooter"));
}
GlobalSettings* GlobalSettings::OpenKeyboardShortcutsGroup() {
    return OpenGroup(QStringLiteral("KeyboardShortcuts"));
}
GlobalSettings* GlobalSettings::OpenWatermarkDlgGroup() {
    return OpenGroup(QStringLiteral("WatermarkDlg"));
}
// Nests in whatever is open: with "DistanceTool/" open, the prefix becomes
// "DistanceTool/callout/". CloseGroup ends it; CloseNamedGroup would compare the whole prefix.
void GlobalSettings::BeginCalloutGroup(GlobalSettings* handle) {
    Resolve(handle)->BeginGroup(QStringLiteral("callout"));
}

// Closes the group only if it is the whole prefix, so closing twice, or while an inner group is
// open, changes nothing. For "WatermarkDlg" the prefix "WatermarkDlg/" matches and
// "WatermarkDlg/callout/" does not. The entry is popped here rather than by EndGroup, because
// lock_ is already held.
void GlobalSettings::CloseNamedGroup(GlobalSettings* handle, const char* name) noexcept {
    GlobalSettings* s = Resolve(handle);
    QWriteLocker locker(&s->lock_);
    if (s->groupStack_.isEmpty())
        return;
    QString whole = s->prefix_;
    whole.chop(1);
    if (whole != QLatin1String(name))
        return;
    const Entry e = s->groupStack_.takeLast();
    s->prefix_.chop(s->EntryPart(e).size());
}

void GlobalSettings::CloseBackgroundDlgGroup(GlobalSettings* handle) noexcept {
    CloseNamedGroup(handle, "BackgroundDlg");
}
void GlobalSettings::CloseHeaderAndFooterGroup(GlobalSettings* handle) noexcept {
    CloseNamedGroup(handle, "HeaderAndFooter");
}
// Either of the two groups may be the open one; the call whose name does not match does nothing.
void GlobalSettings::ClosePrintGroup(GlobalSettings* handle) noexcept {
    CloseNamedGroup(handle, "PrintDefault");
    CloseNamedGroup(handle, "PrintDialogUI");
}
void GlobalSettings::CloseManagedSessionsGroup(GlobalSettings* handle) noexcept {
    CloseNamedGroup(handle, "ManagedSessions");
}
void GlobalSettings::CloseWatermarkDlgGroup(GlobalSettings* handle) noexcept {
    CloseNamedGroup(handle, "WatermarkDlg");
}
// Closes the innermost group whatever its name, so the caller must know that its own group is on
// top.
void GlobalSettings::CloseGroup(GlobalSettings* handle) noexcept {
    Resolve(handle)->EndGroup();
}

// ---- Values -------------------------------------------------------------------------------

QVariant GlobalSettings::Value(const QString& key, const QVariant& defaultValue) const {
    // An empty key gives an invalid value, not defaultValue.
    if (key.isEmpty())
        return QVariant();
    QReadLocker locker(&lock_);
    auto it = cache_.constFind(prefix_ + key);
    // A key stored with an invalid value counts as missing here, although Contains reports it as
    // present.
    if (it == cache_.constEnd() || !it.value().isValid())
        return defaultValue;
    return it.value();
}

// Looks the key up as given, without prefix_, so an open group does not shift it.
QVariant GlobalSettings::ValueAbsolute(const QString& fullKey, const QVariant& defaultValue) const {
    if (fullKey.isEmpty())
        return QVariant();
    QReadLocker locker(&lock_);
    auto it = cache_.constFind(fullKey);
    if (it == cache_.constEnd() || !it.value().isValid())
        return defaultValue;
    return it.value();
}

bool GlobalSettings::Contains(const QString& key) const {
    if (key.isEmpty())
        return false;
    QReadLocker locker(&lock_);
    return cache_.contains(prefix_ + key);
}

// Changes only the table; the file follows at the next flush. Storing an equal value still counts
// as a change.
void GlobalSettings::SetValue(const QString& key, const QVariant& value) {
    if (key.isEmpty())
        return;
    QWriteLocker locker(&lock_);
    cache_.insert(prefix_ + key, value);
    MarkChanged();
}

// Removes just this one key. Unlike QSettings::remove, it leaves keys below it, such as "key/sub",
// in place.
void GlobalSettings::Remove(const QString& key) {
    if (key.isEmpty())
        return;
    QWriteLocker locker(&lock_);
    if (cache_.remove(prefix_ + key) > 0)
        MarkChanged();
}

// Searches the full keys of the whole store, whatever group is open.
QStringList GlobalSettings::KeysContaining(const QString& text) const {
    QReadLocker locker(&lock_);
    QStringList result;
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it) {
        if (it.key().contains(text, Qt::CaseSensitive))
            result.append(it.key().mid(text.size()));
    }
    return result;
}

// ---- Typed accessors from the key table -----------------------------------------------------

#define SETTING(Getter, Setter, key, Type, def)                                                 \
    Type GlobalSettings::Getter(GlobalSettings* s) {                                            \
        return FromVariant<Type>(Resolve(s)->Value(QStringLiteral(key), DefaultOf<Type>(def))); \
    }                                                                                           \
    void GlobalSettings::Setter(GlobalSettings* s, const Type& value) {                         \
        Resolve(s)->SetValue(QStringLiteral(key), ToVariant<Type>(value));                      \
    }
// For a key that gets a getter but no setter. The stored value and the table's default pass
// through the same FromVariant, so both follow the same conversion.
#define SETTING_GET(Getter, key, Type, def)                                                     \
    Type GlobalSettings::Getter(GlobalSettings* s) {                                            \
        return FromVariant<Type>(Resolve(s)->Value(QStringLiteral(key), DefaultOf<Type>(def))); \
    }
#define SETTING_SET(Setter, key, Type)                                     \
    void GlobalSettings::Setter(GlobalSettings* s, const Type& value) {    \
        Resolve(s)->SetValue(QStringLiteral(key), ToVariant<Type>(value)); \
    }
// The default comes from the caller at each call instead of from the table. It is converted as a
// stored value would be, and reading does not store it.
#define SETTING_CALLER(Getter, Setter, key, Type)                                                        \
    Type GlobalSettings::Getter(GlobalSettings* s, const Type& defaultValue) {                           \
        return FromVariant<Type>(Resolve(s)->Value(QStringLiteral(key), ToVariant<Type>(defaultValue))); \
    }                                                                                                    \
    void GlobalSettings::Setter(GlobalSettings* s, const Type& value) {                                  \
        Resolve(s)->SetValue(QStringLiteral(key), ToVariant<Type>(value));                               \
    }
#define SETTING_CALLER_GET(Getter, key, Type)                                                            \
    Type GlobalSettings::Getter(GlobalSettings* s, const Type& defaultValue) {                           \
        return FromVariant<Type>(Resolve(s)->Value(QStringLiteral(key), ToVariant<Type>(defaultValue))); \
    }
// The prefix is joined to the key as it stands, so the caller supplies any slash: "a/" and "b"
// give "a/b".
#define SETTING_PREFIXED(Getter, Setter, key, Type, def)                                                 \
    Type GlobalSettings::Getter(GlobalSettings* s, const QString& prefix) {                              \
        return FromVariant<Type>(Resolve(s)->Value(prefix + QStringLiteral(key), DefaultOf<Type>(def))); \
    }                                                                                                    \
    void GlobalSettings::Setter(GlobalSettings* s, const QString& prefix, const Type& value) {           \
        Resolve(s)->SetValue(prefix + QStringLiteral(key), ToVariant<Type>(value));                      \
    }
#define SETTING_WIDTH(Getter, Setter, key)                             \
    SETTING_WIDTH_GET(Getter, key)                                     \
    void GlobalSettings::Setter(GlobalSettings* s, const int& value) { \
        Resolve(s)->SetValue(QStringLiteral(key), value);              \
    }
#define SETTING_WIDTH_GET(Getter, key)                                               \
    int GlobalSettings::Getter(GlobalSettings* s, double defaultValue) {             \
        return Resolve(s)->Value(QStringLiteral(key), qRound(defaultValue)).toInt(); \
    }
#define SETTING_TOPLEVEL(Getter, Setter, key, Type, def)                                                \
    Type GlobalSettings::Getter(GlobalSettings* s) {                                                    \
        return FromVariant<Type>(Resolve(s)->ValueAbsolute(QStringLiteral(key), DefaultOf<Type>(def))); \
    }                                                                                                   \
    void GlobalSettings::Setter(GlobalSettings* s, const Type& value) {                                 \
        Resolve(s)->SetValue(QStringLiteral(key), ToVariant<Type>(value));                              \
    }
// Expands to nothing, so a key listed this way gets no generated accessor and needs one written by
// hand.
#define SETTING_SPECIAL(Getter, Setter, key, Type, def)
#include "app/settings/globalsettings_keys.def"
#undef SETTING
#undef SETTING_GET
#undef SETTING_SET
#undef SETTING_CALLER
#undef SETTING_CALLER_GET
#undef SETTING_PREFIXED
#undef SETTING_SPECIAL
#undef SETTING_WIDTH
#undef SETTING_WIDTH_GET
#undef SETTING_TOPLEVEL

// ---- Accessors with their own rules -------------------------------------------------------

bool GlobalSettings::GetLastOpenSessionIsInSettings(GlobalSettings* s) {
    // With nothing stored the invalid value converts to false.
    return Resolve(s)->Value(QStringLiteral("LastOpenSessionIsInSettings")).toBool();
}
// Stored as a number. A 0 reads back as false, also as the text "0" once it has been through the
// file.
void GlobalSettings::SetLastOpenSessionIsInSettings(GlobalSettings* s, int value) {
    Resolve(s)->SetValue(QStringLiteral("LastOpenSessionIsInSettings"), value);
}

// Contains and Remove work within the open group, while the credential store gets the bare key. A
// clear value is therefore found only when the same group is open as when it was written.
QString GlobalSettings::GetSecret(GlobalSettings* s, const QString& key) {
    s = Resolve(s);
    // A password left in clear by an older version moves to the credential store and out of
    // the settings file at once.
    if (s->Contains(key)) {
        const QString legacy = s->Value(key).toString();
        s->Remove(key);
        // An empty clear value is dropped without being stored, so it cannot replace a password
        // already in the credential store.
        if (!legacy.isEmpty())
            CredentialStore::Store(key, legacy);
        s->Flush();
    }
    return CredentialStore::Lookup(key);
}

void GlobalSettings::SetSecret(GlobalSettings* s, const QString& key, const QString& value) {
    s = Resolve(s);
    // Noted before Remove, after which the answer would be no. The file is rewritten at once only
    // when it may still hold the clear text.
    const bool hadClearValue = s->Contains(key);
    s->Remove(key);
    CredentialStore::Store(key, value);
    if (hadClearValue)
        s->Flush();
}

QString GlobalSettings::GetProxyPw(GlobalSettings* s) {
    return GetSecret(s, QStringLiteral("proxy_pw"));
}
void GlobalSettings::SetProxyPw(GlobalSettings* s, const QString& value) {
    SetSecret(s, QStringLiteral("proxy_pw"), value);
}
QString GlobalSettings::GetSmtpPassword(GlobalSettings* s) {
    return GetSecret(s, QStringLiteral("smtp_password"));
}
void GlobalSettings::SetSmtpPassword(GlobalSettings* s, const QString& value) {
    SetSecret(s, QStringLiteral("smtp_password"), value);
}

// Until a name is set, the system's user name is returned. It is not stored by reading, so a
// change of the system name shows through.
QString GlobalSettings::GetUserName(GlobalSettings* s) {
    return Resolve(s)->Value(QStringLiteral("user_name"), GetWindowsUserName()).toString();
}
void GlobalSettings::SetUserName(GlobalSettings* s, const QString& value) {
    Resolve(s)->SetValue(QStringLiteral("user_name"), value);
}

// Returned unconverted, so a caller can tell from an invalid value that no geometry was stored.
QVariant GlobalSettings::GetGeometryMainForm(GlobalSettings* s) {
    return Resolve(s)->Value(QStringLiteral("GeometryMainForm"));
}
void GlobalSettings::SetGeometryMainForm(GlobalSettings* s, const QVariant& value) {
    Resolve(s)->SetValue(QStringLiteral("GeometryMainForm"), value);
}
QVariant GlobalSettings::GetGeometryToolBars(GlobalSettings* s) {
    return Resolve(s)->Value(QStringLiteral("GeometryToolBars"));
}
void GlobalSettings::SetGeometryToolBars(GlobalSettings* s, const QByteArray& value) {
    Resolve(s)->SetValue(QStringLiteral("GeometryToolBars"), value);
}

// Getter and setter share this key, so both see the same cleaned name: "A/B" is kept under
// "InitialsSize/A:B".
QString GlobalSettings::InitialsSizeKey(const QString& name) {
    return QStringLiteral("InitialsSize/") + SanitizeSettingsKeyPart(name);
}
// With no stored size the result is an invalid QSizeF, with width and height -1, so callers can
// check isValid().
QSizeF GlobalSettings::GetInitialsSize(GlobalSettings* s, const QString& name) {
    return Resolve(s)->Value(InitialsSizeKey(name)).toSizeF();
}
void GlobalSettings::SetInitialsSize(GlobalSettings* s, const QString& name, const QSizeF& value) {
    Resolve(s)->SetValue(InitialsSizeKey(name), value);
}
