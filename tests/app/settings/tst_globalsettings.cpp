// The settings store: groups, arrays, key composition, flushing and reading back, damaged
// files, and the passwords that must never reach the settings file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "platform/credentials/credentialstore.h"

namespace {

// Reads the settings file straight from disk instead of asking the store, so a test sees what was
// really flushed. A file that cannot be opened gives an empty array, which also satisfies a check
// that some text is absent. Pair such a check with one for text that must be present.
QByteArray FileBytes() {
    QFile file(GlobalSettings::FileName());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Puts a file in place for the store to load at its next restart. The folder is created first
// because QFile does not create missing directories. The QFile destructor closes the file on
// return, so the bytes are on disk before the caller restarts the store. A failing QVERIFY here
// records the failure but returns only from this helper, not from the calling test.
void WriteFile(const QByteArray& bytes) {
    const QString path = GlobalSettings::FileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

// Qt Test runs init() before every test function and every data row, and a slot ending in _data
// supplies the rows for the slot it is named after. The tests share one GlobalSettings instance
// with its stack of open groups, so their independence rests on the reset in init().
class TestGlobalSettings : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the test functions, so nothing is deleted or
    // overwritten. The variable has to be set before the program starts. The path check also ties
    // FileName() to the organisation and application names that later tests hand to QSettings, so
    // both address the same file.
    void initTestCase() {
        QVERIFY2(qEnvironmentVariable("PARDEEL_CREDENTIALS") == QLatin1String("memory"),
                 "the test must not touch the user's keyring");
        QVERIFY(GlobalSettings::FileName().endsWith(QLatin1String("Tolvane/Pardeel 5.conf")));
    }

    // Brings disk, cache and credentials back to empty. The restart takes false so that changes
    // left by the previous test are dropped, not flushed into the file just deleted. It also
    // discards groups that a test left open, which several rows of closers() do.
    void init() {
        const QString path = GlobalSettings::FileName();
        // unreadableFile() puts a folder at this path and leaves it there if it fails early.
        // QFile::remove() does not delete directories, so this case needs its own removal.
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        QFile::remove(path);
        // A copy left from an earlier run would let damagedFile() pass without the store having
        // made a new one.
        QFile::remove(path + QStringLiteral(".damaged"));
        GlobalSettings::RestartForTesting(false);
        CredentialStore::ResetForTesting();
    }

    // Pins what happens with an empty key, with a stored but invalid value, and with a key that is
    // also the prefix of another key.
    void valueEdgeCases() {
        GlobalSettings* s = GlobalSettings::Instance();
        // With an empty key even the caller's default is ignored: the result is an invalid
        // QVariant, not 5.
        QVERIFY(!s->Value(QString(), 5).isValid());
        QVERIFY(!s->Contains(QString()));
        s->SetValue(QString(), 1);
        s->Remove(QString());
        // An empty search text matches every key, so the empty list proves that SetValue() with an
        // empty key stored nothing.
        QVERIFY(s->KeysContaining(QString()).isEmpty());

        // An invalid value still occupies its key, so Contains() is true, yet a read falls back to
        // the caller's default, here 42.
        s->SetValue("invalid", QVariant());
        QVERIFY(s->Contains("invalid"));
        QCOMPARE(s->Value("invalid", 42).toInt(), 42);

        s->SetValue("a", 1);
        s->SetValue("a/b", 2);
        // Remove() takes away exactly the named key. This differs from QSettings::remove(), which
        // would delete "a/b" along with "a".
        s->Remove("a");
        QVERIFY(!s->Contains("a"));
        QCOMPARE(s->Value("a/b").toInt(), 2);
    }

    // The first three checks run before anything is written and so pin the built-in defaults:
    // true, 0 and a null string. isNull() is stricter than isEmpty(), as it tells an unset key
    // from a stored empty string.
    void untypedAccessors() {
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(s->GetBoolValue("toolbar"), true);  // default true
        QCOMPARE(s->GetIntValue("width"), 0);
        QVERIFY(s->GetStringValue("shortcut").isNull());
        s->SetBoolValue("toolbar", false);
        s->SetIntValue("width", 17);
        s->SetStringValue("shortcut", "Ctrl+K");
        s->SetColorValue("color", QColor(Qt::cyan));
        QCOMPARE(s->GetBoolValue("toolbar"), false);
        QCOMPARE(s->GetIntValue("width"), 17);
        QCOMPARE(s->GetStringValue("shortcut"), QString("Ctrl+K"));
        QCOMPARE(s->GetValue("color").value<QColor>(), QColor(Qt::cyan));
    }

    // Follows the prefix as groups are opened, nested and closed, then checks with full keys where
    // the data ended up.
    void groupsAndPrefix() {
        GlobalSettings* s = GlobalSettings::OpenGroup("ManagedSessions");
        QCOMPARE(s->Prefix(), QString("ManagedSessions/"));
        s->SetValueByKey("my session", QByteArray("data"));
        // The callout group opens inside whatever group is current, so it has to be ended before
        // the closer below finds ManagedSessions innermost.
        GlobalSettings::BeginCalloutGroup(s);
        QCOMPARE(s->Prefix(), QString("ManagedSessions/callout/"));
        s->EndGroup();
        GlobalSettings::CloseManagedSessionsGroup(s);
        QVERIFY(s->Prefix().isEmpty());
        s->EndGroup();  // nothing open: nothing happens
        s->EndArray();
        QVERIFY(s->Prefix().isEmpty());
        QCOMPARE(s->Value("ManagedSessions/my session").toByteArray(), QByteArray("data"));
        // KeysContaining() returns what remains of a key after the matched text, so
        // "ManagedSessions/my session" comes back as "my session".
        QCOMPARE(s->KeysContaining("ManagedSessions/"), QStringList{"my session"});
    }

    // Each row opens its groups in the listed order, calls one closer and gives the prefix that
    // must remain. A named closer acts only when its own group is the innermost one.
    void closers_data() {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<int>("closer");
        QTest::addColumn<QString>("prefixAfter");
        // closer: 0 watermark, 1 background, 2 header/footer, 3 print, 4 sessions, 5 unconditional
        QTest::newRow("watermark") << QStringList{"WatermarkDlg"} << 0 << QString();
        QTest::newRow("background") << QStringList{"BackgroundDlg"} << 1 << QString();
        QTest::newRow("header and footer") << QStringList{"HeaderAndFooter"} << 2 << QString();
        // The print closer accepts two different group names, so it gets a row for each.
        QTest::newRow("print default") << QStringList{"PrintDefault"} << 3 << QString();
        QTest::newRow("print dialog ui") << QStringList{"PrintDialogUI"} << 3 << QString();
        QTest::newRow("sessions") << QStringList{"ManagedSessions"} << 4 << QString();
        QTest::newRow("other group") << QStringList{"BackgroundDlg"} << 0 << QString("BackgroundDlg/");
        // WatermarkDlg is open but not innermost, so its closer must leave both groups alone.
        QTest::newRow("nested") << QStringList{"WatermarkDlg", "inner"} << 0
                                << QString("WatermarkDlg/inner/");
        QTest::newRow("nothing open") << QStringList{} << 3 << QString();
        // The unconditional closer drops exactly one level whatever its name: "a/b/" becomes "a/".
        QTest::newRow("unconditional") << QStringList{"a", "b"} << 5 << QString("a/");
    }

    // Runs one row of closers_data(). Rows that end with a non-empty prefix leave their groups
    // open on purpose; the restart in init() clears them before the next row.
    void closers() {
        QFETCH(QStringList, groups);
        QFETCH(int, closer);
        QFETCH(QString, prefixAfter);
        GlobalSettings* s = GlobalSettings::Instance();
        for (const QString& g : groups)
            s->BeginGroup(g);
        switch (closer) {
            case 0:
                GlobalSettings::CloseWatermarkDlgGroup(s);
                break;
            case 1:
                GlobalSettings::CloseBackgroundDlgGroup(s);
                break;
            case 2:
                GlobalSettings::CloseHeaderAndFooterGroup(s);
                break;
            case 3:
                GlobalSettings::ClosePrintGroup(s);
                break;
            case 4:
                GlobalSettings::CloseManagedSessionsGroup(s);
                break;
            default:
                GlobalSettings::CloseGroup(s);
                break;
        }
        QCOMPARE(s->Prefix(), prefixAfter);
    }

    // The prefix still starts with the group's name while an array is open inside it, so a closer
    // that only looked at the start of the prefix would end the wrong level. The call must do
    // nothing until EndArray() has made the group innermost again.
    void closerLeavesOpenArrayAlone() {
        GlobalSettings* s = GlobalSettings::OpenWatermarkDlgGroup();
        s->BeginWriteArray("items");
        s->SetArrayIndex(0);
        const QString before = s->Prefix();
        // Indexes count from 0 but stored elements count from 1, so index 0 appears as "items/1/".
        QCOMPARE(before, QString("WatermarkDlg/items/1/"));
        GlobalSettings::CloseWatermarkDlgGroup(s);
        QCOMPARE(s->Prefix(), before);
        s->EndArray();
        GlobalSettings::CloseWatermarkDlgGroup(s);
        QVERIFY(s->Prefix().isEmpty());
        QCOMPARE(s->Value("WatermarkDlg/items/size").toInt(), 1);
    }

    // Each open function has to return a store with its own group open, and each group must be
    // closed before the next is opened, or the prefixes would nest. The last check uses the full
    // key, which shows that the units written inside the group landed under DistanceTool.
    void openGroupFunctions() {
        GlobalSettings* s = GlobalSettings::OpenCombineFilesDlgGroup();
        QCOMPARE(s->Prefix(), QString("CombineFilesDlg/"));
        GlobalSettings::CloseGroup(s);
        s = GlobalSettings::OpenDistanceToolGroup();
        GlobalSettings::SetGroupUnits(s, "mm");
        QCOMPARE(GlobalSettings::GetDistanceToolUnits(s), QString("mm"));
        GlobalSettings::CloseGroup(s);
        s = GlobalSettings::OpenKeyboardShortcutsGroup();
        QCOMPARE(s->Prefix(), QString("KeyboardShortcuts/"));
        GlobalSettings::CloseGroup(s);
        s = GlobalSettings::OpenHeaderAndFooterGroup();
        GlobalSettings::CloseHeaderAndFooterGroup(s);
        s = GlobalSettings::OpenBackgroundDlgGroup();
        GlobalSettings::CloseBackgroundDlgGroup(s);
        QVERIFY(s->Prefix().isEmpty());
        QCOMPARE(s->Value("DistanceTool/units").toString(), QString("mm"));
    }

    // The stored size is the highest selected index plus one, not the number of elements written.
    // Indexes 0 and 2 fill "a/1/x" and "a/3/x", leave "a/2/x" absent and give size 3.
    void writeArraySkippingElements() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->BeginWriteArray("a");
        s->SetArrayIndex(0);
        s->SetValue("x", 1);
        s->SetArrayIndex(2);
        s->SetValue("x", 3);
        s->EndArray();
        QCOMPARE(s->Value("a/1/x").toInt(), 1);
        QCOMPARE(s->Value("a/3/x").toInt(), 3);
        QVERIFY(!s->Contains("a/2/x"));
        QCOMPARE(s->Value("a/size").toInt(), 3);

        // Reading returns the stored size, so a reader that walks all three elements must expect
        // the gap at index 1.
        QCOMPARE(s->BeginReadArray("a"), 3);
        s->SetArrayIndex(2);
        QCOMPARE(s->Value("x").toInt(), 3);
        s->EndArray();
        QCOMPARE(s->Value("a/size").toInt(), 3);
    }

    // If no index is selected between begin and end, the size becomes 0 and replaces the old 1.
    // The old element keys are not deleted, so readers have to go by the size and not by which
    // keys exist.
    void emptyWriteArrayWritesSizeZero() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("list/1/name", "kept");
        s->SetValue("list/size", 1);
        s->BeginWriteArray("list");
        s->EndArray();
        QCOMPARE(s->Value("list/size").toInt(), 0);
        QCOMPARE(s->Value("list/1/name").toString(), QString("kept"));
    }

    // With a size given up front, EndArray() no longer derives it: selecting index 7 writes
    // "fixed/8/v" while the size stays 5.
    void sizedWriteArray() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->BeginWriteArraySized("fixed", 5);
        QCOMPARE(s->Value("size").toInt(), 5);  // set at once, below the array's own part
        // ValueAbsolute() ignores the open array and therefore needs the full key, while Value()
        // in the line above is relative to it.
        QCOMPARE(s->ValueAbsolute("fixed/size").toInt(), 5);
        s->SetArrayIndex(7);
        s->SetValue("v", true);
        s->EndArray();
        QCOMPARE(s->Value("fixed/size").toInt(), 5);
        QVERIFY(s->Value("fixed/8/v").toBool());
    }

    // Opening and ending an array for reading must leave no trace. Unlike an empty write array,
    // which stores size 0, a missing array gives 0 and creates no size key.
    void readingAbsentArray() {
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(s->BeginReadArray("missing"), 0);
        s->EndArray();
        QVERIFY(!s->Contains("missing/size"));
        QVERIFY(s->KeysContaining("missing").isEmpty());
    }

    // Selecting an index matters only when an array is the innermost open level; otherwise the
    // prefix stays as it was.
    void arrayIndexRules() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetArrayIndex(3);  // nothing open
        QVERIFY(s->Prefix().isEmpty());
        s->BeginGroup("g");
        s->SetArrayIndex(3);  // innermost is a group
        QCOMPARE(s->Prefix(), QString("g/"));
        s->BeginWriteArray("arr");
        s->SetArrayIndex(-4);  // negative selects the first element
        QCOMPARE(s->Prefix(), QString("g/arr/1/"));
        s->SetArrayIndex(11);
        QCOMPARE(s->Prefix(), QString("g/arr/12/"));
        // Going back to a lower index changes the prefix but not the recorded maximum: the size
        // written at the end comes from index 11, so it is 12.
        s->SetArrayIndex(1);
        QCOMPARE(s->Prefix(), QString("g/arr/2/"));
        s->EndArray();
        QCOMPARE(s->Prefix(), QString("g/"));
        QCOMPARE(s->Value("arr/size").toInt(), 12);  // the highest element selected
        s->EndGroup();
        QVERIFY(s->Prefix().isEmpty());
    }

    // Writes an array inside two groups, reloads the store from disk and reads one element back
    // through the same path.
    void nestedArraysRoundTrip() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->BeginGroup("toolbars_items");
        s->BeginGroup("My toolbar");
        s->BeginWriteArray("single_toolbar_items");
        for (int i = 0; i < 3; ++i) {
            s->SetArrayIndex(i);
            // The writing and reading functions carry different names: what SetPresetName() stores
            // is read by GetToolbarName(), and SetCategory() pairs with GetToolbarCategory().
            // Changing the key of one side breaks the other.
            GlobalSettings::SetPresetName(s, QString("item %1").arg(i));
            GlobalSettings::SetCategory(s, "Edit");
        }
        s->EndArray();
        s->EndGroup();
        s->EndGroup();
        // Without an argument the restart writes pending changes before loading the file again,
        // whereas passing false drops them. The restarted store has no group open, so the reader
        // has to open both groups again.
        GlobalSettings::RestartForTesting();
        s = GlobalSettings::Instance();
        s->BeginGroup("toolbars_items");
        s->BeginGroup("My toolbar");
        QCOMPARE(s->BeginReadArray("single_toolbar_items"), 3);
        s->SetArrayIndex(2);
        QCOMPARE(GlobalSettings::GetToolbarName(s), QString("item 2"));
        QCOMPARE(GlobalSettings::GetToolbarCategory(s), QString("Edit"));
        s->EndArray();
        s->EndGroup();
        s->EndGroup();
    }

    // Both kinds of slash become colons, because a slash in a key would start a new group. A colon
    // already present stays, so C:\x/y turns into "C::x:y"; blanks and dots are kept. The mapping
    // cannot be reversed, since several inputs can give the same key.
    void sanitizeKeyPart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("windows path") << "C:\\x/y"
                                      << "C::x:y";
        QTest::newRow("unix path") << "/home/u/a b.png"
                                   << ":home:u:a b.png";
        QTest::newRow("plain") << "name"
                               << "name";
        QTest::newRow("empty") << ""
                               << "";
    }

    void sanitizeKeyPart() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SanitizeSettingsKeyPart(text), expected);
    }

    // These keys hold characters or names with a meaning in an INI file: "=" ends a key, ";"
    // starts a comment, "%" introduces an escape, and "General" is the section QSettings uses for
    // keys without a group.
    void awkwardKeysRoundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("blank") << "default PageLayout";
        QTest::newRow("double colon") << "OptimizeScannedPages::DPI";
        QTest::newRow("colon") << "WinScanner:RemoveBg";
        QTest::newRow("slash") << "PrintDialog/DefaultName";
        // Builds the key with the same helper the accessors use, so the path arrives already
        // sanitized.
        QTest::newRow("initials") << GlobalSettings::InitialsSizeKey("C:/a\\b.png");
        QTest::newRow("everything") << "Group with blank/key: with = and ; and % and \\ and \"";
        QTest::newRow("general") << "General";
        QTest::newRow("unicode") << QString::fromUtf8("Sitzung äöü/Schlüssel");
        QTest::newRow("leading blank") << " leading and trailing ";
    }

    // The value repeats the key, so a value that came back under another key would be noticed.
    void awkwardKeysRoundTrip() {
        QFETCH(QString, key);
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue(key, QStringLiteral("value of ") + key);
        s->SetValue("neighbour", 1);
        GlobalSettings::RestartForTesting();
        s = GlobalSettings::Instance();
        QCOMPARE(s->Value(key).toString(), QStringLiteral("value of ") + key);
        // Exactly two keys may exist after the reload; a key that was split, doubled or swallowed
        // its neighbour during escaping would change the count.
        QCOMPARE(s->KeysContaining(QString()).size(), 2);
    }

    // Covers accessors that do more than read or write one plain value: composed keys, reads that
    // ignore open groups, and conversions with a fallback.
    void specialKeys() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetInitialsSize(s, "C:/a\\b.png", QSizeF(30, 12.5));
        QCOMPARE(s->Value("InitialsSize/C::a:b.png").toSizeF(), QSizeF(30, 12.5));
        QVERIFY(GlobalSettings::GetInitialsSize(s, "other").isEmpty());

        // The scanner prefix is joined to the name as it is, without a slash, so "WinScanner:" and
        // "SkipEmpty" form one flat key and no group.
        GlobalSettings::SetSkipEmpty(s, "WinScanner:", true);
        GlobalSettings::SetAutoRotate(s, "WinScanner:", true);
        GlobalSettings::SetRemoveBg(s, "WinScanner:", true);
        QCOMPARE(s->KeysContaining("WinScanner:").size(), 3);
        QVERIFY(!s->Contains("WinScanner/SkipEmpty"));

        // Read without the group prefix while another component has a group open.
        GlobalSettings::SetIconSize(s, 2);
        GlobalSettings::SetPrintingLogs(s, true);
        s->BeginGroup("PrintDialogUI");
        QCOMPARE(GlobalSettings::GetIconSize(s), 2);
        QCOMPARE(GlobalSettings::GetPrintingLogs(s), true);
        QCOMPARE(GlobalSettings::GetOpenOneWindow(s), true);  // ordinary keys stay relative
        GlobalSettings::ClosePrintGroup(s);

        // The sort order is stored as an int and comes back as the enum.
        s->BeginGroup("ManagedSessions");
        GlobalSettings::SetSortOrder(s, Qt::DescendingOrder);
        QCOMPARE(s->Value("SortOrder").userType(), int(QMetaType::Int));
        // 7 is no valid sort order, so the getter falls back to ascending instead of casting the
        // number.
        s->SetValue("SortOrder", 7);
        QCOMPARE(GlobalSettings::GetSortOrder(s), Qt::AscendingOrder);
        // Numbers read from an INI file arrive as text, so "1" must convert just like the int 1,
        // the value of Qt::DescendingOrder.
        s->SetValue("SortOrder", "1");
        QCOMPARE(GlobalSettings::GetSortOrder(s), Qt::DescendingOrder);
        s->EndGroup();

        // Colours: a stored colour, a colour text, an unconvertible value, an unset key.
        s->SetValue("note_color", "#102030");
        QCOMPARE(GlobalSettings::GetNoteColor(s), QColor(0x10, 0x20, 0x30));
        // Only an unset key gives the yellow default. A stored text that is no colour gives an
        // invalid QColor.
        s->SetValue("note_color", "not a colour");
        QVERIFY(!GlobalSettings::GetNoteColor(s).isValid());
        s->Remove("note_color");
        QCOMPARE(GlobalSettings::GetNoteColor(s), QColor(Qt::yellow));

        // A damaged layer-visibility blob reads as an empty map.
        s->SetValue("VisibleLayers", QByteArray("\x00\x00\x00\x05\x00", 5));
        QVERIFY(GlobalSettings::GetVisibleLayers(s).isEmpty());

        // The session flag is written as an int and read as a bool.
        GlobalSettings::SetLastOpenSessionIsInSettings(s, 1);
        QCOMPARE(s->Value("LastOpenSessionIsInSettings").userType(), int(QMetaType::Int));
        QVERIFY(GlobalSettings::GetLastOpenSessionIsInSettings(s));
    }

    void readersOnWorkerThreads() {
        // Workers read while this thread writes and opens and closes groups.
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetScrollValue(s, 9);
        QAtomicInt bad;
        QAtomicInt stop;
        QVector<QThread*> readers;
        for (int t = 0; t < 3; ++t) {
            // The workers only count mismatches, because a QCOMPARE in here would merely return
            // from the lambda. They look up the full key, so the group that the main thread opens
            // and closes cannot change which value they expect. The other two results are ignored;
            // those calls are there to overlap with the writes.
            readers.append(QThread::create([&] {
                GlobalSettings* w = GlobalSettings::Instance();
                while (!stop.loadAcquire()) {
                    if (w->ValueAbsolute("scroll_value").toInt() != 9)
                        bad.ref();
                    GlobalSettings::GetTesseractOcrConfidenceLevel(w);
                    w->KeysContaining("WinScanner");
                }
            }));
            readers.last()->start();
        }
        // The key number wraps at 50, so 2000 rounds first insert 50 keys and then overwrite each
        // of them 39 times, exercising both kinds of write.
        for (int i = 0; i < 2000; ++i) {
            s->BeginGroup("OCR");
            s->SetValue(QString("k%1").arg(i % 50), i);
            s->EndGroup();
            GlobalSettings::SetSkipEmpty(s, "WinScanner:", i % 2);
        }
        stop.storeRelease(1);
        // The lambdas hold references to bad and stop, so the threads must have ended before these
        // go out of scope, and a QThread must not be deleted while it runs.
        for (QThread* t : readers) {
            QVERIFY(t->wait(10000));
            delete t;
        }
        QCOMPARE(bad.loadAcquire(), 0);
        QVERIFY(s->Prefix().isEmpty());
    }

    // The first sync proves that the key had reached the file, so its later absence comes from the
    // removal. The restart without flushing then shows that it is gone when loading from disk too,
    // not just in the cache.
    void removedKeyGoneAfterFlush() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetOpenInNewWindow(s, "/tmp/handed over.pdf");
        s->SetValue("stays", 1);
        GlobalSettings::Sync();
        QVERIFY(FileBytes().contains("OpenInNewWindow"));
        s->Remove("OpenInNewWindow");
        GlobalSettings::Sync();
        QVERIFY(!FileBytes().contains("OpenInNewWindow"));
        QVERIFY(FileBytes().contains("stays"));
        GlobalSettings::RestartForTesting(false);
        QVERIFY(!GlobalSettings::Instance()->Contains("OpenInNewWindow"));
    }

    // A process that only reads the settings (a command-line tool, a copy that changed nothing)
    // leaves the file as it found it, also what another program wrote there meanwhile; one that
    // changed a value writes it back on a sync and on the way out.
    void unchangedSettingsAreNotWrittenBack() {
        WriteFile("[General]\nlang = de_de\n");
        GlobalSettings::RestartForTesting(false);
        QCOMPARE(GlobalSettings::GetLang(GlobalSettings::Instance()), QString("de_de"));
        {
            // Same organisation and application, hence the same file as the store's. The inner
            // scope matters: the QSettings destructor writes the value out before the file is read
            // below.
            QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Tolvane", "Pardeel 5");
            other.setValue("theirs", 2);
        }
        const QByteArray before = FileBytes();
        QVERIFY(before.contains("theirs"));
        // Nor does a sync of the unchanged store, or of one that only removed an absent key.
        GlobalSettings::Sync();
        QCOMPARE(FileBytes(), before);
        GlobalSettings::Instance()->Remove("absent");
        GlobalSettings::Sync();
        QCOMPARE(FileBytes(), before);
        // This restart is allowed to flush, and still the file must stay identical, because
        // nothing in the store has changed since it was loaded.
        GlobalSettings::RestartForTesting(true);
        QCOMPARE(FileBytes(), before);
        GlobalSettings::SetLang(GlobalSettings::Instance(), "fr_fr");
        GlobalSettings::Sync();
        QVERIFY(FileBytes().contains("fr_fr"));
        GlobalSettings::RestartForTesting(true);
        QVERIFY(FileBytes().contains("fr_fr"));
    }

    // The counterpart to the test above: once the store has a change of its own, a flush writes
    // its whole cached content and does not merge. The other program's key, added after the store
    // was loaded, is lost.
    void flushReplacesOtherWriters() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("mine", 1);
        {
            QSettings other(QSettings::NativeFormat, QSettings::UserScope, "Tolvane", "Pardeel 5");
            other.setValue("theirs", 2);
        }
        GlobalSettings::Sync();
        QVERIFY(!FileBytes().contains("theirs"));
        QVERIFY(FileBytes().contains("mine"));
    }

    // The user name proves that the file was really written, which gives the absence checks their
    // weight. The key names are searched for as well, so not even an entry with an empty value may
    // remain. The getters must still return both passwords after the restart.
    void passwordsNeverInFile() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetProxyPw(s, "pr0xy-s3cret");
        GlobalSettings::SetSmtpPassword(s, "smtp-s3cret");
        GlobalSettings::SetProxyUser(s, "someone");
        GlobalSettings::RestartForTesting();
        s = GlobalSettings::Instance();
        const QByteArray bytes = FileBytes();
        QVERIFY(bytes.contains("someone"));
        QVERIFY(!bytes.contains("s3cret"));
        QVERIFY(!bytes.contains("proxy_pw"));
        QVERIFY(!bytes.contains("smtp_password"));
        QCOMPARE(GlobalSettings::GetProxyPw(s), QString("pr0xy-s3cret"));
        QCOMPARE(GlobalSettings::GetSmtpPassword(s), QString("smtp-s3cret"));

        // Setting an empty password deletes the credential entry instead of storing an empty one.
        // The flag starts as true so that Lookup() has to clear it.
        GlobalSettings::SetProxyPw(s, QString());
        QVERIFY(GlobalSettings::GetProxyPw(s).isEmpty());
        bool found = true;
        CredentialStore::Lookup("proxy_pw", &found);
        QVERIFY(!found);
    }

    // Starts from a file that holds passwords in clear text. Once the getters have returned them,
    // they must be in the credential store and gone from the file, without any call to Sync().
    void legacyClearPasswordsMove() {
        WriteFile(
            "[General]\nproxy_pw=old-proxy-secret\nsmtp_password=old-smtp-secret\nproxy_host=example.org\n");
        GlobalSettings::RestartForTesting(false);
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(GlobalSettings::GetProxyPw(s), QString("old-proxy-secret"));
        QCOMPARE(GlobalSettings::GetSmtpPassword(s), QString("old-smtp-secret"));
        // Moved at once: gone from the cache and from the file, kept by the credential store.
        QVERIFY(!s->Contains("proxy_pw"));
        const QByteArray bytes = FileBytes();
        QVERIFY(!bytes.contains("secret"));
        // The rewrite that drops the passwords must keep the unrelated keys.
        QVERIFY(bytes.contains("example.org"));
        QCOMPARE(CredentialStore::Lookup("proxy_pw"), QString("old-proxy-secret"));
        QCOMPARE(GlobalSettings::GetProxyPw(s), QString("old-proxy-secret"));

        // A clear value written by another program is replaced by a setter call too.
        WriteFile("[General]\nsmtp_password=stale\n");
        GlobalSettings::RestartForTesting(false);
        s = GlobalSettings::Instance();
        // The file is checked without a sync in between, so the old clear value has to be gone by
        // the time the setter returns.
        GlobalSettings::SetSmtpPassword(s, "fresh");
        QVERIFY(!FileBytes().contains("stale"));
        QCOMPARE(GlobalSettings::GetSmtpPassword(s), QString("fresh"));
    }

    // A file that cannot be parsed must not stop the store: it warns, starts with defaults and can
    // save again afterwards.
    void damagedFile() {
        WriteFile("[General\nkey=value\n\x01\x02\xff garbage = = =\n[unterminated");
        // The expected warning has to be registered before the restart that emits it. Qt Test also
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Settings: cannot read .*damaged"));
        GlobalSettings::RestartForTesting(false);
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(GlobalSettings::GetOpenOneWindow(s), true);
        // The damaged file is kept beside the new one.
        QVERIFY(QFile::exists(GlobalSettings::FileName() + ".damaged"));
        GlobalSettings::SetLang(s, "de_de");
        GlobalSettings::RestartForTesting();
        QCOMPARE(GlobalSettings::GetLang(GlobalSettings::Instance()), QString("de_de"));
    }

    void unreadableFile() {
        // A folder where the file should be: neither readable nor writable.
        QVERIFY(QDir().mkpath(GlobalSettings::FileName()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Settings: cannot read .*not readable"));
        GlobalSettings::RestartForTesting(false);
        GlobalSettings* s = GlobalSettings::Instance();
        QVERIFY(s->KeysContaining(QString()).isEmpty());
        // With nothing loaded, the getter gives its built-in default of 7.
        QCOMPARE(GlobalSettings::GetScrollValue(s), 7);
        GlobalSettings::SetLang(s, "fr_fr");
        // A failed write is reported as a warning only; the changed value stays available in the
        // cache, as the check after the sync shows.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Settings: cannot write"));
        GlobalSettings::Sync();
        QCOMPARE(GlobalSettings::GetLang(s), QString("fr_fr"));
        // No further test follows whose init() would clear the path, so the folder would otherwise
        // stay on disk.
        QDir(GlobalSettings::FileName()).removeRecursively();
    }
};

// Provides only a QCoreApplication, so the test needs no display; QColor works without a GUI
// application.
QTEST_GUILESS_MAIN(TestGlobalSettings)
#include "tst_globalsettings.moc"
