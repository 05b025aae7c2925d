#pragma once

// The process-wide settings store.
//
// Every key is read into an in-memory cache when the store is created; reads and writes go to
// the cache and the persistent store (QSettings native format) is rewritten as a whole by
// GlobalSettings::Sync() and once at exit.
//
// Usage:
//     GlobalSettings* s = GlobalSettings::Instance();
//     int minutes = GlobalSettings::GetAutosaveFrequency(s);
//     GlobalSettings::SetLang(s, "de_de");
//
// Handles are plain pointers to the one store; keep them only for the length of a function.
// Typed accessors are static members taking the handle first (a null handle means the store
// itself). Groups and arrays belong to the store, not to a handle: a group begun through any
// handle applies to every access until it is ended. Begin and end a group within one function
// and guard the end with a scope guard, for example
//     GlobalSettings* s = GlobalSettings::OpenWatermarkDlgGroup();
//     auto closer = qScopeGuard([s] { GlobalSettings::CloseWatermarkDlgGroup(s); });
//
// Reads are safe from worker threads: the cache and the group state are guarded by a
// reader-writer lock. Writes and group changes belong to the GUI thread.

#include <atomic>

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QReadWriteLock>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "app/settings/settingsvalue.h"

// Replaces every "/" and "\" of a text by ":", so that a name (a file path, for example) can
// serve as one part of a key without opening subgroups.
QString SanitizeSettingsKeyPart(const QString& text);

class GlobalSettings {
public:
    using Handle = GlobalSettings*;

    // ---- Handles ---------------------------------------------------------------------------
    // The store, created on first use.
    static GlobalSettings* Instance();
    static void Instance(GlobalSettings*& handle) { handle = Instance(); }

    // Handle with one fixed group begun.
    static GlobalSettings* OpenBackgroundDlgGroup();
    static GlobalSettings* OpenCombineFilesDlgGroup();
    static GlobalSettings* OpenDistanceToolGroup();
    static GlobalSettings* OpenHeaderAndFooterGroup();
    static GlobalSettings* OpenKeyboardShortcutsGroup();
    static GlobalSettings* OpenWatermarkDlgGroup();
    static GlobalSettings* OpenGroup(const QString& name);
    // Begins the group "callout" on a handle the caller holds.
    static void BeginCalloutGroup(GlobalSettings* handle);

    // Closers for scope guards: each ends the current group only when that group is the one
    // open group (the whole prefix is "<name>/"); otherwise nothing. They never throw.
    static void CloseBackgroundDlgGroup(GlobalSettings* handle) noexcept;
    static void CloseHeaderAndFooterGroup(GlobalSettings* handle) noexcept;
    static void ClosePrintGroup(GlobalSettings* handle) noexcept;  // "PrintDefault" or "PrintDialogUI"
    static void CloseManagedSessionsGroup(GlobalSettings* handle) noexcept;
    static void CloseWatermarkDlgGroup(GlobalSettings* handle) noexcept;
    // Ends the innermost group or array unconditionally.
    static void CloseGroup(GlobalSettings* handle) noexcept;

    // ---- Groups and arrays -----------------------------------------------------------------
    void BeginGroup(const QString& name);
    void EndGroup();
    // Returns the element count stored under <name>/size, 0 when absent.
    int BeginReadArray(const QString& name);
    void BeginWriteArray(const QString& name) { BeginWriteArraySized(name, -1); }
    // size >= 0: <name>/size is set at once; size < 0: the size is tracked and written by EndArray.
    void BeginWriteArraySized(const QString& name, int size);
    void SetArrayIndex(int i);
    void EndArray();
    // The current prefix: every open group or array part, each ending with "/".
    QString Prefix() const;

    // ---- Values (keys relative to the prefix unless said otherwise) -------------------------
    QVariant Value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    QVariant ValueAbsolute(const QString& fullKey, const QVariant& defaultValue = QVariant()) const;
    bool Contains(const QString& key) const;
    void SetValue(const QString& key, const QVariant& value);
    void SetBoolValue(const QString& key, bool flag) { SetValue(key, QVariant(flag)); }
    // Removes exactly prefix + key; keys below it (key/x) stay.
    void Remove(const QString& key);
    void RemoveFromCache(const QString& key) { Remove(key); }
    // Full keys containing the text, each with its first text.length() characters removed.
    QStringList KeysContaining(const QString& text) const;

    // Untyped accessors for keys the caller names (relative to the prefix).
    QVariant GetValue(const QString& key) const { return Value(key); }
    void SetValueByKey(const QString& key, const QVariant& value) { SetValue(key, value); }
    int GetIntValue(const QString& key) const { return Value(key, 0).toInt(); }
    void SetIntValue(const QString& key, int value) { SetValue(key, value); }
    void SetColorValue(const QString& key, const QColor& color) { SetValue(key, color); }
    QString GetStringValue(const QString& key) const { return Value(key).toString(); }
    void SetStringValue(const QString& key, const QString& value) { SetValue(key, value); }
    bool GetBoolValue(const QString& key) const { return Value(key, true).toBool(); }

    // ---- Writing back ----------------------------------------------------------------------
    // Rewrites the whole persistent store from the cache.
    void Flush() const;
    // Flush(), if the cache changed since it was loaded or last written: otherwise the file holds
    // it already, and what another program wrote there since stays.
    static void Sync();
    // Sync() once a shown window has painted what is queued now and the event loop is idle: a
    // session saved as a document opens reaches the disk after the document's first picture.
    // Without a shown window on the event loop's next pass; at once off the GUI thread or without
    // an application; at the latest a second later, or as the application quits.
    static void SyncAfterPaint();
    // How many times the store was written so far (a write made since a moment shows as a
    // larger count).
    static int WriteCount();

    // Path of the persistent store file (for diagnostics and tests).
    static QString FileName();

    // TEST ONLY: flushes the store (unless flush is false), destroys it and creates it again
    // from the persistent store, as a restart of the program would. Every handle taken
    // before becomes invalid.
    static void RestartForTesting(bool flush = true);

    // ---- Key-name functions ----------------------------------------------------------------
    static QString AttachmentsWidthKey() { return QStringLiteral("attachmentsWidth"); }
    static QString BookmarksWidthKey() { return QStringLiteral("bookmarksWidth"); }
    static QString LayersWidthKey() { return QStringLiteral("layersWidth"); }
    static QString ObjectTreeViewWidthKey() { return QStringLiteral("objectTreeViewWidth"); }
    static QString SearchWidthKey() { return QStringLiteral("searchWidth"); }
    static QString SignaturesWidthKey() { return QStringLiteral("signaturesWidth"); }
    static QString ThumbnailsWidthKey() { return QStringLiteral("thumbnailsWidth"); }
    static QString CurrentHighlightColorKey() { return QStringLiteral("current_highlight_color"); }
    static QString CurrentHighlightIndexKey() { return QStringLiteral("current_highlight_index"); }
    static QString CurrentStrikeoutColorKey() { return QStringLiteral("current_strikeout_color"); }
    static QString CurrentStrikeoutIndexKey() { return QStringLiteral("current_strikeout_index"); }
    static QString CurrentUnderlineColorKey() { return QStringLiteral("current_underline_color"); }
    static QString CurrentUnderlineIndexKey() { return QStringLiteral("current_underline_index"); }
    static QString ExportWordPathKey() { return QStringLiteral("ExportWordlPath"); }

    // ---- Typed accessors, generated from the key table (globalsettings_keys.def) ------------
#define SETTING(Getter, Setter, key, Type, def) \
    static Type Getter(GlobalSettings* s);      \
    static void Setter(GlobalSettings* s, const Type& value);
#define SETTING_GET(Getter, key, Type, def) static Type Getter(GlobalSettings* s);
#define SETTING_SET(Setter, key, Type) static void Setter(GlobalSettings* s, const Type& value);
#define SETTING_CALLER(Getter, Setter, key, Type)                    \
    static Type Getter(GlobalSettings* s, const Type& defaultValue); \
    static void Setter(GlobalSettings* s, const Type& value);
#define SETTING_CALLER_GET(Getter, key, Type) static Type Getter(GlobalSettings* s, const Type& defaultValue);
#define SETTING_PREFIXED(Getter, Setter, key, Type, def)          \
    static Type Getter(GlobalSettings* s, const QString& prefix); \
    static void Setter(GlobalSettings* s, const QString& prefix, const Type& value);
#define SETTING_WIDTH(Getter, Setter, key)                     \
    static int Getter(GlobalSettings* s, double defaultValue); \
    static void Setter(GlobalSettings* s, const int& value);
#define SETTING_WIDTH_GET(Getter, key) static int Getter(GlobalSettings* s, double defaultValue);
#define SETTING_TOPLEVEL(Getter, Setter, key, Type, def) SETTING(Getter, Setter, key, Type, def)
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

    // ---- Accessors with their own rules -----------------------------------------------------
    // "LastOpenSessionIsInSettings": stored as the int 0 or 1, read as a bool.
    static bool GetLastOpenSessionIsInSettings(GlobalSettings* s);
    static void SetLastOpenSessionIsInSettings(GlobalSettings* s, int value);
    // Passwords live in the credential store, never in the settings file. A value found in
    // clear in the settings is moved to the credential store when first read.
    static QString GetProxyPw(GlobalSettings* s);
    static void SetProxyPw(GlobalSettings* s, const QString& value);
    static QString GetSmtpPassword(GlobalSettings* s);
    static void SetSmtpPassword(GlobalSettings* s, const QString& value);
    // "user_name": the login name of the user when unset.
    static QString GetUserName(GlobalSettings* s);
    static void SetUserName(GlobalSettings* s, const QString& value);
    // "GeometryMainForm": the stored variant, unconverted.
    static QVariant GetGeometryMainForm(GlobalSettings* s);
    static void SetGeometryMainForm(GlobalSettings* s, const QVariant& value);
    // "GeometryToolBars": the stored variant, unconverted; set from the state bytes.
    static QVariant GetGeometryToolBars(GlobalSettings* s);
    static void SetGeometryToolBars(GlobalSettings* s, const QByteArray& value);
    // "InitialsSize/" followed by the sanitized name.
    static QSizeF GetInitialsSize(GlobalSettings* s, const QString& name);
    static void SetInitialsSize(GlobalSettings* s, const QString& name, const QSizeF& value);
    static QString InitialsSizeKey(const QString& name);

private:
    struct Entry {
        QString name;
        int index;
        int size;
    };

    GlobalSettings();
    ~GlobalSettings();
    GlobalSettings(const GlobalSettings&) = delete;
    GlobalSettings& operator=(const GlobalSettings&) = delete;

    static GlobalSettings* StaticInstance(bool create = true);
    static void CloseNamedGroup(GlobalSettings* handle, const char* name) noexcept;
    static GlobalSettings* Resolve(GlobalSettings* s) {
        return s ? s : Instance();
    }
    static QString GetSecret(GlobalSettings* s, const QString& key);
    static void SetSecret(GlobalSettings* s, const QString& key, const QString& value);
    QString EntryPart(const Entry& e) const;
    void Load();
    void FlushLocked() const;
    void MarkChanged();  // under the write lock

    friend struct GlobalSettingsHolder;

    QMap<QString, QVariant> cache_;
    bool changed_ = false;  // cache_ changed since it was loaded: written back on destruction
    // cache_ changed since it was loaded or last written: Sync() writes only then. Set with
    // changed_ (under the write lock), cleared by FlushLocked under the read lock.
    mutable std::atomic<bool> unsaved_{false};
    mutable std::atomic<int> writes_{0};
    QVector<Entry> groupStack_;
    QString prefix_;
    mutable QReadWriteLock lock_;
    bool discardOnDestroy_ = false;  // set by RestartForTesting(false)
};
