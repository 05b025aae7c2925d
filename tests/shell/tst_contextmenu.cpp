// The context-menu library driven as a file manager's shell drives it: a selection through a
// data object, the menu, the commands, the list file and the program's start.
#include <sys/stat.h>

#include <QProcess>
#include <QtTest>

#include "platform/system/tempfolder.h"
#include "platform/win/winregistry.h"
#include "platform/win/winshell.h"
#include "tests/shell/shelltestsupport.h"

namespace {

// The library is asked for its menu object by this identifier. registration() expects the same
// value spelled out in braces under CLSID, so the two must change together.
const CLSID kContextMenu = {0x0000000A, 0xB72C, 0x40E0, {0x89, 0x53, 0x78, 0x61, 0x47, 0xD0, 0x52, 0xF5}};
// SetAppPath() writes the program's path as the default value of this key. A test that does not
// call it runs without the entry, as noAppPathsEntry() needs.
const char16_t kAppPaths[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Pardeel.exe";

// One recorded call of the launcher. Program and arguments stay apart, so a test can tell a blank
// inside the program's path from a blank between arguments.
struct Launch {
    QString program;
    QStringList arguments;
};

// Order and duplicates are kept, which matters because the list file is later compared with the
// selection line by line.
std::vector<std::u16string> Paths(const QStringList& paths) {
    std::vector<std::u16string> out;
    for (const QString& path : paths)
        out.push_back(path.toStdU16String());
    return out;
}

// Registers the program under the machine-wide key; the null value name means the key's default
// value. A failed QCOMPARE returns from this helper only: the failure is recorded, but the calling
// test runs on.
void SetAppPath(const QString& program) {
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
             ERROR_SUCCESS);
    const std::u16string text = program.toStdU16String();
    // The size is in bytes and includes the terminating null: "/usr/bin/pardeel" has 16
    // characters, so (16 + 1) * 2 = 34.
    QCOMPARE(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD((text.size() + 1) * 2)),
             ERROR_SUCCESS);
    RegCloseKey(key);
}

// Returns a marker when the file cannot be opened, so that a list that was not written is told
// apart from one written empty.
QByteArray ReadListFile() {
    QFile file(ExplorerListFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Turns the menu into a list that one QCOMPARE can check for texts, order and the place of the
// separators.
QStringList MenuTexts(const WinMenu& menu) {
    QStringList texts;
    for (const WinMenu::Item& item : menu.items)
        texts << ((item.type & MFT_SEPARATOR) ? QStringLiteral("---") : QString::fromStdU16String(item.text));
    return texts;
}

}  // namespace

// Qt Test runs the slots in the order of their declaration, with init() before each one and again
// before each data row. The slots ending in _data supply the rows of the slot they are named
// after. Tests share only the loaded library and the recorded launches.
class TestContextMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void selection_data();
    void selection();
    void labels_data();
    void labels();
    void printLabels();
    void defaultOnlyInsertsNothing();
    void failedInsertion();
    void invokeCommand_data();
    void invokeCommand();
    void commandStrings();
    void listFileAndLaunch();
    void longProgramPath();
    void unsafeProgramPathNotStarted();
    void noAppPathsEntry();
    void registration();

private:
    // A menu object initialised with the paths; the result of Initialize in *result.
    IContextMenu* Menu(const QStringList& paths, HRESULT* result);

    // Stays loaded for the whole run, so an object that a test fails to release shows up in the
    // check at the end.
    ShellLibrary m_library;
    // Filled by the launcher set in initTestCase() and emptied by init(), so its size counts the
    // launches of the current test or row.
    std::vector<Launch> m_launches;
};

void TestContextMenu::initTestCase() {
    QVERIFY2(m_library.Load(ShellModulePath("JXV_ContextMenu")), qPrintable(m_library.Error()));
    // Launches are recorded instead of starting a program. The lambda captures this, which is why
    // cleanupTestCase() takes the launcher out again.
    WinSetProcessLauncher([this](const QString& program, const QStringList& arguments) -> int64_t {
        m_launches.push_back({program, arguments});
        return 4242;
    });
}

void TestContextMenu::cleanupTestCase() {
    WinSetProcessLauncher(nullptr);
    // S_OK means that no object of the library is still in use, so each test has to release what
    // Menu() gave it. ComPtr does that even when a check returns early.
    QCOMPARE(m_library.CanUnloadNow(), S_OK);
}

// Gives each test a registry of its own in memory, no recorded launches and no list file. Without
// the removal, ReadListFile() could return the list of an earlier test.
void TestContextMenu::init() {
    WinRegistry::UseMemory();
    m_launches.clear();
    QFile::remove(ExplorerListFilePath());
}

// Follows the shell's order: create the object, initialise it with the selection, then ask the
// same object for its menu interface. The caller owns the returned reference. A refused selection
// still gives an object, with the reason in *result; if creation fails, *result is left as it was,
// so callers that care test the pointer first.
IContextMenu* TestContextMenu::Menu(const QStringList& paths, HRESULT* result) {
    IShellExtInit* init = m_library.Create<IShellExtInit>(kContextMenu, IID_IShellExtInit);
    if (!init)
        return nullptr;
    auto* data = new WinDropDataObject(Paths(paths));
    *result = init->Initialize(nullptr, data, nullptr);
    // The test gives up its own reference before the menu is used, so whatever the object needs
    // from the selection it must have taken during Initialize.
    data->Release();
    void* menu = nullptr;
    // A successful query adds a reference, which keeps the object alive through the release below.
    // On failure the pointer stays null.
    init->QueryInterface(IID_IContextMenu, &menu);
    init->Release();
    return static_cast<IContextMenu*>(menu);
}

void TestContextMenu::selection_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<uint>("initResult");
    QTest::addColumn<QStringList>("menu");
    const QString open = QStringLiteral("&Open With Pardeel 5");
    const QString combine = QStringLiteral("&Combine Files in Pardeel 5");
    const QString separator = QStringLiteral("---");
    // One image is enough to take the open command away from the whole selection, even beside a
    // PDF. The capital letters also show that the case of an extension does not count.
    QTest::newRow("pdf and JPG: only combine") << QStringList{"/data/a.pdf", "/data/b.JPG"} << 0u
                                               << QStringList{combine, separator};
    // One file of an unsupported type refuses the whole selection with E_INVALIDARG rather than
    // being left out of it.
    QTest::newRow("pdf and docx refused") << QStringList{"/data/a.pdf", "/data/notes.docx"} << 0x80070057u
                                          << QStringList();
    QTest::newRow("folder skipped") << QStringList{"/data/Reports", "/data/c.tif"} << 0u
                                    << QStringList{open, combine, separator};
    // Folders alone are passed over like the one in the row above, which leaves nothing to act on,
    // so the result is an error and not an empty menu.
    QTest::newRow("folders only") << QStringList{"/data/Reports", "/data/Old"} << 0x80070057u << QStringList();
    QTest::newRow("upper-case TIFF") << QStringList{"/scans/SCAN.TIFF"} << 0u << QStringList{open, combine, separator};
    // The only dot starts the name, so "profile" must not be taken for an extension.
    QTest::newRow("hidden file has no extension") << QStringList{"/data/.profile"} << 0x80070057u << QStringList();
    // The dot in the folder's name must not be mistaken for the start of the extension, which is
    // looked for in the file's own name.
    QTest::newRow("dotted folder, xps file") << QStringList{"/data/v1.2/report.xps"} << 0u
                                             << QStringList{open, combine, separator};
    QTest::newRow("png alone") << QStringList{"/pics/p.png"} << 0u << QStringList{combine, separator};
}

void TestContextMenu::selection() {
    QFETCH(QStringList, paths);
    QFETCH(uint, initResult);
    QFETCH(QStringList, menu);
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu(paths, &hr));
    QVERIFY(object);
    QCOMPARE(uint32_t(hr), initResult);
    // A refused selection has no menu to look at; the rows with an error code end here.
    if (FAILED(hr))
        return;
    WinMenu winMenu;
    // The result is the highest command offset plus one, not the number of items. The row with
    // only the combine command still expects 2, because that command keeps offset 1.
    QCOMPARE(object->QueryContextMenu(&winMenu, 3, 100, 200, CMF_NORMAL), 2);
    QCOMPARE(MenuTexts(winMenu), menu);
    // Identifiers are the first one plus the command's position; each item has the bitmap.
    for (const WinMenu::Item& item : winMenu.items) {
        if (item.type & MFT_SEPARATOR)
            continue;
        QCOMPARE(item.mask, 0x1C3u);
        // With 100 as the first identifier, open is 100 + 0 and combine is 100 + 1. Combine stays
        // 101 when open is absent, so an identifier always maps back to the same command.
        QCOMPARE(item.id, QString::fromStdU16String(item.text).contains(QLatin1String("Combine")) ? 101u : 100u);
        QVERIFY(item.bitmap);
        QCOMPARE(item.bitmap->width, 24);
        QCOMPARE(item.bitmap->height, 24);
    }
}

void TestContextMenu::labels_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("combine");
    QTest::newRow("de") << "de" << QString::fromUtf8("&Öffne mit Pardeel 5")
                        << QString::fromUtf8("&Dateien kombinieren in Pardeel 5");
    // Spanish has a text for the open command only; the combine command is expected to fall back
    // to English.
    QTest::newRow("es") << "es" << "&Abrir con Pardeel 5" << "&Combine Files in Pardeel 5";
    QTest::newRow("en") << "en" << "&Open With Pardeel 5" << "&Combine Files in Pardeel 5";
    // An empty language makes labels() set LC_ALL instead, so this row covers the choice by locale
    // and the fallback from en_GB to the English texts.
    QTest::newRow("en_GB from the locale") << "" << "&Open With Pardeel 5" << "&Combine Files in Pardeel 5";
}

// The language is fixed for the life of a process, so each runs in a process of its own.
void TestContextMenu::labels() {
    QFETCH(QString, language);
    QFETCH(QString, open);
    QFETCH(QString, combine);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARDEEL_PRINT_LABELS"), QStringLiteral("1"));
    env.insert(QStringLiteral("LANGUAGE"), language);
    if (language.isEmpty())
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    child.setProcessEnvironment(env);
    // Starts this same test program with the name of one slot as its argument, which makes Qt Test
    // run that slot only. The variable set above keeps it from being skipped.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("printLabels")});
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The prefix and the line end make this a match of the whole label, and set it apart from the
    // lines Qt Test itself prints to the same stream.
    QVERIFY2(out.contains(QStringLiteral("LABEL ") + open + QLatin1Char('\n')), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("LABEL ") + combine + QLatin1Char('\n')), qPrintable(out));
}

// Does the child's half of labels(): builds a menu for one PDF, which has both commands, and
// prints each text for the parent to find. In an ordinary run the variable is unset and the slot
// is skipped.
void TestContextMenu::printLabels() {
    if (qEnvironmentVariableIsEmpty("PARDEEL_PRINT_LABELS"))
        QSKIP("runs as the child of labels()");
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    QVERIFY(object);
    WinMenu menu;
    object->QueryContextMenu(&menu, 0, 1, 10, CMF_NORMAL);
    for (const QString& text : MenuTexts(menu))
        std::printf("LABEL %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void TestContextMenu::defaultOnlyInsertsNothing() {
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    QCOMPARE(hr, S_OK);
    WinMenu menu;
    QCOMPARE(object->QueryContextMenu(&menu, 0, 1, 10, CMF_DEFAULTONLY), 0);
    QVERIFY(menu.items.empty());
    // The counter shows that no insertion was even tried, which the empty item list alone would
    // not prove.
    QCOMPARE(menu.insertions, 0);
}

void TestContextMenu::failedInsertion() {
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    WinMenu menu;
    // Insertions count from 0, so the first item goes in and the second one fails.
    menu.failAtInsertion = 1;
    QCOMPARE(uint32_t(object->QueryContextMenu(&menu, 0, 1, 10, CMF_NORMAL)), 0x80070008u);
    // The error is returned, but the item already inserted is not taken back.
    QCOMPARE(MenuTexts(menu), QStringList{QStringLiteral("&Open With Pardeel 5")});
}

// An offset of -1 means that the row passes its verb as text; otherwise the offset is passed and
// the verb is ignored. An empty option stands for a command that must start nothing.
void TestContextMenu::invokeCommand_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("option");
    QTest::newRow("Unicode OPEN") << "OPEN" << -1 << true << 0u << "--open";
    // The name that GetCommandString() reports for the open command is not accepted as a verb;
    // only the short verbs are.
    QTest::newRow("canonical name refused") << "OpenWithPardeel5" << -1 << true << 0x80004005u << "";
    QTest::newRow("offset 1") << "" << 1 << true << 0u << "--combine";
    QTest::newRow("offset 0, 8-bit form") << "" << 0 << false << 0u << "--open";
    QTest::newRow("8-bit Combine") << "Combine" << -1 << false << 0u << "--combine";
    // There are two commands, at offsets 0 and 1, so 2 is the first value out of range.
    QTest::newRow("offset out of table") << "" << 2 << true << 0x80004005u << "";
}

void TestContextMenu::invokeCommand() {
    QFETCH(QString, verb);
    QFETCH(int, offset);
    QFETCH(bool, unicode);
    QFETCH(uint, result);
    QFETCH(QString, option);
    SetAppPath(QStringLiteral("/opt/pardeel/bin/pardeel"));
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    // Both converted texts are kept in locals because info holds bare pointers into them until
    // InvokeCommand() returns.
    const std::u16string wideVerb = verb.toStdU16String();
    const QByteArray narrowVerb = verb.toLatin1();
    CMINVOKECOMMANDINFOEX info = {};
    QCOMPARE(sizeof(info), size_t(104));
    // The 8-bit rows announce the shorter structure and leave out the Unicode flag, though the
    // memory behind it is the longer one. The command must then be taken from lpVerb.
    info.cbSize = unicode ? sizeof(CMINVOKECOMMANDINFOEX) : sizeof(CMINVOKECOMMANDINFO);
    info.fMask = unicode ? CMIC_MASK_UNICODE : 0;
    if (offset >= 0) {
        // By the shell's convention a small number in place of the pointer is a command offset.
        // Offset 0 is therefore a null pointer and must still mean the first command.
        info.lpVerb = reinterpret_cast<LPCSTR>(uintptr_t(offset));
        info.lpVerbW = reinterpret_cast<LPCWSTR>(uintptr_t(offset));
    } else {
        info.lpVerb = narrowVerb.constData();
        info.lpVerbW = wideVerb.c_str();
    }
    QCOMPARE(uint32_t(object->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info))), result);
    if (option.isEmpty()) {
        QVERIFY(m_launches.empty());
        return;
    }
    QCOMPARE(int(m_launches.size()), 1);
    QCOMPARE(m_launches[0].program, QStringLiteral("/opt/pardeel/bin/pardeel"));
    // The option is the only argument; the selected paths are not on the command line but in the
    // list file.
    QCOMPARE(m_launches[0].arguments, QStringList{option});
}

void TestContextMenu::commandStrings() {
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    WCHAR buffer[64];
    auto text = [&buffer] { return QString::fromStdU16String(std::u16string(buffer)); };
    QCOMPARE(object->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(buffer), 64), S_OK);
    QCOMPARE(text(), QStringLiteral("OpenWithPardeel5"));
    // The size counts characters with the terminating null: 5 leaves room for "Open" and the null.
    // The call reports the short buffer but still leaves a terminated, cut text.
    QCOMPARE(uint32_t(object->GetCommandString(0, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(buffer), 5)),
             0x8007007Au);
    QCOMPARE(text(), QStringLiteral("Open"));
    QCOMPARE(object->GetCommandString(1, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(buffer), 64), S_OK);
    QCOMPARE(text(), QStringLiteral("Combine files in Pardeel 5"));
    // A mark that must outlast the remaining calls: a size of 0, an offset out of range and the
    // 8-bit verb request, which succeeds without writing anything.
    buffer[0] = u'x';
    QCOMPARE(object->GetCommandString(1, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(buffer), 0), E_INVALIDARG);
    QCOMPARE(buffer[0], u'x');
    QCOMPARE(object->GetCommandString(2, GCS_VERBW, nullptr, reinterpret_cast<CHAR*>(buffer), 64), E_INVALIDARG);
    QCOMPARE(object->GetCommandString(0, GCS_VERBA, nullptr, reinterpret_cast<CHAR*>(buffer), 64), S_OK);
    QCOMPARE(buffer[0], u'x');
}

// The selection in order, UTF-8 lines ending in CR LF, in the user's private folder where the
// program reads it.
void TestContextMenu::listFileAndLaunch() {
    SetAppPath(QStringLiteral("/usr/bin/pardeel"));
    // The names cover a letter outside ASCII, blanks, a leading dash and quotes, all of which must
    // reach the list unchanged and unescaped.
    const QStringList paths = {QString::fromUtf8("/home/ana/Übersicht 2024.pdf"), QStringLiteral("/srv/B/y.pdf"),
                               QStringLiteral("/srv/-dash \"quoted\".tif")};
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu(paths, &hr));
    QCOMPARE(hr, S_OK);
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_UNICODE;
    info.lpVerbW = u"open";
    QCOMPARE(object->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), S_OK);
    QByteArray expected;
    // The last path is followed by CR LF too, so the file ends with a line end.
    for (const QString& path : paths)
        expected += path.toUtf8() + "\r\n";
    QCOMPARE(ReadListFile(), expected);
    const QString listPath = ExplorerListFilePath();
    QCOMPARE(QFileInfo(listPath).absolutePath(), PrivateTempFolder());
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(PrivateTempFolder()).constData(), &st), 0);
    // The mask drops the file type bits from st_mode; what is left must give access to the owner
    // alone.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Nothing left beside it from the write.
    const QStringList leftovers = QDir(PrivateTempFolder()).entryList({QStringLiteral("jxv_selected_files.bin.*")});
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    QCOMPARE(int(m_launches.size()), 1);
}

void TestContextMenu::longProgramPath() {
    QString program = QStringLiteral("/opt");
    // Each round adds 21 characters to the first 4. After 14 rounds the length is 298, so a 15th
    // brings it to 319, and the program's name to 327, well over the 260 of MAX_PATH.
    while (program.size() < 300)
        program += QStringLiteral("/a folder with blanks");
    program += QStringLiteral("/pardeel");
    // The registered value is in quotes, while the launch checked below must have the bare path,
    // neither cut nor split at its blanks.
    SetAppPath(QLatin1Char('"') + program + QLatin1Char('"'));
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_UNICODE;
    // A command offset travels in lpVerb, in the Unicode form too.
    info.lpVerb = reinterpret_cast<LPCSTR>(uintptr_t(1));
    info.lpVerbW = reinterpret_cast<LPCWSTR>(uintptr_t(1));
    QCOMPARE(object->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), S_OK);
    QCOMPARE(int(m_launches.size()), 1);
    QCOMPARE(m_launches[0].program, program);
    QCOMPARE(m_launches[0].arguments, QStringList{QStringLiteral("--combine")});
}

void TestContextMenu::unsafeProgramPathNotStarted() {
    // The quotes stand inside the value instead of around it, so it cannot be read as one program
    // path.
    SetAppPath(QStringLiteral("/opt/pardeel\" --evil \"x"));
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/a.pdf")}, &hr));
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_UNICODE;
    info.lpVerbW = u"open";
    // The command still reports success; that nothing was started shows only in the empty launch
    // list.
    QCOMPARE(object->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), S_OK);
    QVERIFY(m_launches.empty());
}

void TestContextMenu::noAppPathsEntry() {
    HRESULT hr = S_OK;
    ComPtr<IContextMenu> object(Menu({QStringLiteral("/data/x.pdf"), QStringLiteral("/data/z.xps")}, &hr));
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof(info);
    info.fMask = CMIC_MASK_UNICODE;
    info.lpVerbW = u"combine";
    QCOMPARE(object->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info)), S_OK);
    // The list is written even though there is no program to start, so writing it does not depend
    // on the lookup of the path.
    QCOMPARE(ReadListFile(), QByteArray("/data/x.pdf\r\n/data/z.xps\r\n"));
    QVERIFY(m_launches.empty());
}

void TestContextMenu::registration() {
    QCOMPARE(m_library.RegisterServer(), S_OK);
    const QString root = QStringLiteral("HKEY_CLASSES_ROOT");
    const QString classKey = QStringLiteral("CLSID\\{0000000A-B72C-40E0-8953-786147D052F5}");
    const QString handlerKey = QStringLiteral("*\\shellex\\ContextMenuHandlers\\0JxvShellExtContextMenuHandler.FileContextMenuExt");
    // Each line is key, value name, type and data, parted by bars; an empty name is the key's
    // default value. The comparison is exact, so any further value written by registration fails
    // it, and the order must be that of the dump.
    const QStringList expected = {
        root + "\\*\\shellex\\ContextMenuHandlers\\0JxvShellExtContextMenuHandler.FileContextMenuExt||REG_SZ|{0000000A-B72C-40E0-8953-786147D052F5}",
        root + "\\" + classKey + "||REG_SZ|0JxvShellExtContextMenuHandler.FileContextMenuExt Class",
        root + "\\" + classKey + "\\InprocServer32||REG_SZ|" + ShellModulePath("JXV_ContextMenu"),
        root + "\\" + classKey + "\\InprocServer32|ThreadingModel|REG_SZ|Apartment",
    };
    QCOMPARE(WinRegistry::Dump(), expected);
    // The size of each value counts its terminating null.
    HKEY key = nullptr;
    QCOMPARE(RegOpenKeyExW(HKEY_CLASSES_ROOT, (classKey + "\\InprocServer32").toStdU16String().c_str(), 0, KEY_READ,
                           &key),
             ERROR_SUCCESS);
    DWORD size = 0;
    // With no data buffer the call only reports the size needed.
    QCOMPARE(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // "Apartment" has 9 characters; with the null that makes 10, at 2 bytes each.
    QCOMPARE(size, DWORD(20));
    RegCloseKey(key);

    QCOMPARE(m_library.UnregisterServer(), S_OK);
    QVERIFY(!WinRegistry::KeyExists(root, classKey));
    QVERIFY(!WinRegistry::KeyExists(root, handlerKey));
    // Unregistering what is not there reports the missing key.
    QCOMPARE(uint32_t(m_library.UnregisterServer()), 0x80070002u);

    // The first failure ends registration and is returned.
    WinRegistry::SetReadOnly(true);
    QCOMPARE(uint32_t(m_library.RegisterServer()), 0x80070005u);
    WinRegistry::SetReadOnly(false);
    // Nothing may be left behind by the failed attempt. Write access is given back first so that
    // the read-only state does not outlive this test.
    QVERIFY(WinRegistry::Dump().isEmpty());
}

// Creates a QCoreApplication without a GUI, so no display is needed; labels() relies on it for the
// path of this program.
QTEST_GUILESS_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
