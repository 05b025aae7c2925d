// The server frame every shell-extension library shares, checked on each of the three
// libraries as a host loads them: one process, all three loaded, each with its own count.
#include <QTemporaryDir>
#include <QtTest>

#include "platform/win/winregistry.h"
#include "platform/win/winshell.h"
#include "shell/common/comserver.h"
#include "tests/shell/shelltestsupport.h"

namespace {

// Loads three shell-extension libraries into one process and puts each through the same COM server
// checks, driven by a table of class ids and interfaces. Objects, factories and locks are followed
// through CanUnloadNow(), which has to return to S_OK whenever everything is released. The shared
// helpers for key paths, status codes and GUID text are called directly. The last test loads a
// further copy from a very long path and reads back what it registered.
const CLSID kContextMenu = {0x0000000A, 0xB72C, 0x40E0, {0x89, 0x53, 0x78, 0x61, 0x47, 0xD0, 0x52, 0xF5}};
const CLSID kPreview = {0x80B21314, 0xB900, 0x4C0A, {0xB7, 0xAA, 0xB2, 0xF1, 0xE3, 0x53, 0x7C, 0xDB}};
const CLSID kThumbnail = {0xD579908A, 0xB7C5, 0x45E3, {0x81, 0x5C, 0x7A, 0x3A, 0xE5, 0x38, 0xF6, 0xE7}};

// What the tests need to know of one library. A further interface of a class is covered by adding
// it to the table below.
struct LibraryCase {
    const char* file;
    CLSID clsid;
    // The interface asked for when the object is created; the others are reached from it through
    // QueryInterface().
    const IID* primary;
    std::vector<const IID*> interfaces;
};

const LibraryCase kLibraries[] = {
    {"JXV_ContextMenu", kContextMenu, &IID_IShellExtInit, {&IID_IContextMenu, &IID_IShellExtInit}},
    {"JXVPreviewHandler", kPreview, &IID_IPreviewHandler,
     {&IID_IPreviewHandler, &IID_IInitializeWithStream, &IID_IPreviewHandlerVisuals, &IID_IOleWindow,
      &IID_IObjectWithSite}},
    {"JXV_ThumbnailProvider", kThumbnail, &IID_IInitializeWithStream,
     {&IID_IInitializeWithStream, &IID_IThumbnailProvider}},
};

}  // namespace

class TestShellFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void serverExports_data();
    void serverExports();
    void boundedFormatter_data();
    void boundedFormatter();
    void statusCodes();
    void longModulePathRegistersWhole();

private:
    // In the order of kLibraries: one index picks both the loaded library and its description.
    ShellLibrary m_libraries[3];
};

void TestShellFrame::initTestCase() {
    WinRegistry::UseMemory();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(m_libraries[i].Load(ShellModulePath(kLibraries[i].file)), qPrintable(m_libraries[i].Error()));
}

void TestShellFrame::serverExports_data() {
    QTest::addColumn<int>("library");
    for (int i = 0; i < 3; ++i)
        QTest::newRow(kLibraries[i].file) << i;
}

// Takes one library from load to unload. The order matters: each section starts from a count of
// zero, so a reference leaked in one shows in the next CanUnloadNow().
void TestShellFrame::serverExports() {
    QFETCH(int, library);
    ShellLibrary& lib = m_libraries[library];
    const LibraryCase& info = kLibraries[library];
    QCOMPARE(lib.CanUnloadNow(), S_OK);

    // Another library's class: nothing made.
    const CLSID& other = kLibraries[(library + 1) % 3].clsid;
    void* object = reinterpret_cast<void*>(0x1);
    // CLASS_E_CLASSNOTAVAILABLE, the standard COM answer for a class the library does not serve.
    QCOMPARE(uint32_t(lib.GetClassObject(other, IID_IClassFactory, &object)), 0x80040111u);
    QCOMPARE(lib.CanUnloadNow(), S_OK);

    // A factory holds the library until its release.
    IClassFactory* factory = lib.Factory(info.clsid);
    QVERIFY(factory);
    QCOMPARE(lib.CanUnloadNow(), S_FALSE);
    QCOMPARE(factory->Release(), 0u);
    QCOMPARE(lib.CanUnloadNow(), S_OK);

    // A factory asked for an interface it does not have is gone again.
    object = reinterpret_cast<void*>(0x1);
    QCOMPARE(lib.GetClassObject(info.clsid, IID_IStream, &object), E_NOINTERFACE);
    QVERIFY(!object);
    QCOMPARE(lib.CanUnloadNow(), S_OK);

    factory = lib.Factory(info.clsid);
    QVERIFY(factory);
    // Aggregation is refused; an interface the object lacks leaves no object behind.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    QCOMPARE(uint32_t(factory->CreateInstance(outer, IID_IUnknown, &object)), 0x80040110u);
    QVERIFY(!object);
    QCOMPARE(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    QVERIFY(!object);

    // Every interface answers IUnknown with one pointer.
    QCOMPARE(factory->CreateInstance(nullptr, *info.primary, &object), S_OK);
    auto* primary = static_cast<IUnknown*>(object);
    // COM compares objects by their IUnknown pointer, so asking for it through any interface has
    // to give this same address.
    void* identity = nullptr;
    QCOMPARE(primary->QueryInterface(IID_IUnknown, &identity), S_OK);
    for (const IID* iid : info.interfaces) {
        void* other = nullptr;
        QCOMPARE(primary->QueryInterface(*iid, &other), S_OK);
        void* unknown = nullptr;
        QCOMPARE(static_cast<IUnknown*>(other)->QueryInterface(IID_IUnknown, &unknown), S_OK);
        QCOMPARE(unknown, identity);
        static_cast<IUnknown*>(unknown)->Release();
        static_cast<IUnknown*>(other)->Release();
    }
    static_cast<IUnknown*>(identity)->Release();
    // Each reference taken above has been given back, so the creating one must be the last. A
    // result other than 0 means a QueryInterface() and a Release() do not pair up.
    QCOMPARE(primary->Release(), 0u);

    // A server lock outlives the factory until it is undone.
    QCOMPARE(factory->LockServer(TRUE), S_OK);
    QCOMPARE(factory->Release(), 0u);
    // The factory is gone, so only the lock can still hold the library.
    QCOMPARE(lib.CanUnloadNow(), S_FALSE);
    factory = lib.Factory(info.clsid);
    QVERIFY(factory);
    // The lock belongs to the library, not to the factory that set it, so a new factory can undo
    // it.
    QCOMPARE(factory->LockServer(FALSE), S_OK);
    factory->Release();
    QCOMPARE(lib.CanUnloadNow(), S_OK);
}

void TestShellFrame::boundedFormatter_data() {
    QTest::addColumn<int>("argumentLength");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<uint>("expectedResult");
    // "CLSID\" is 6 characters.
    QTest::newRow("fits") << 38 << 44 << 0u;
    // The limit is 259 characters of text: 6 + 253 just fits, while 6 + 254 = 260 is cut to 259
    // and reported as 0x8007007A, the Windows error for a buffer that is too small.
    QTest::newRow("exactly 259") << 253 << 259 << 0u;
    QTest::newRow("one too many") << 254 << 259 << 0x8007007Au;
    QTest::newRow("far too long") << 1000 << 259 << 0x8007007Au;
}

void TestShellFrame::boundedFormatter() {
    QFETCH(int, argumentLength);
    QFETCH(int, expectedLength);
    QFETCH(uint, expectedResult);
    std::u16string out;
    const HRESULT hr = ShellServer::FormatKeyPath(&out, u"CLSID\\%s", {std::u16string(size_t(argumentLength), u'x')});
    QCOMPARE(uint32_t(hr), expectedResult);
    // On overflow the output still holds the cut text, so a caller has to go by the result and not
    // by the string.
    QCOMPARE(int(out.size()), expectedLength);
    QVERIFY(out.compare(0, 6, u"CLSID\\") == 0);
}

// Windows error codes are wrapped into HRESULTs, so 5 becomes 0x80070005, while zero and values
// that already are HRESULTs pass through unchanged.
void TestShellFrame::statusCodes() {
    QCOMPARE(uint32_t(ShellServer::StatusToHResult(ERROR_FILE_NOT_FOUND)), 0x80070002u);
    QCOMPARE(uint32_t(ShellServer::StatusToHResult(ERROR_ACCESS_DENIED)), 0x80070005u);
    QCOMPARE(ShellServer::StatusToHResult(0), S_OK);
    QCOMPARE(ShellServer::StatusToHResult(E_FAIL), E_FAIL);
    QCOMPARE(GuidToString(kThumbnail), std::u16string(u"{D579908A-B7C5-45E3-815C-7A3AE538F6E7}"));
    GUID parsed{};
    // Parsing accepts lower case although the text written is upper case, but the braces are
    // required.
    QVERIFY(GuidFromString(u"{d579908a-b7c5-45e3-815c-7a3ae538f6e7}", &parsed));
    QVERIFY(parsed == kThumbnail);
    QVERIFY(!GuidFromString(u"D579908A-B7C5-45E3-815C-7A3AE538F6E7", &parsed));
}

// A library in a folder whose path is longer than the first buffer registers its whole path,
// never a cut one that would name another file.
void TestShellFrame::longModulePathRegistersWhole() {
    QTemporaryDir dir;
    QString folder = dir.path();
    // Each round adds 26 characters, so the folder ends up between 300 and 325 long unless it
    // started longer. The length is made of many short names because a single one may not exceed
    // 255 bytes on common Linux file systems.
    while (folder.size() < 300)
        folder += QStringLiteral("/a-rather-long-folder-name");
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/JXV_ThumbnailProvider.so");
    QVERIFY(QFile::copy(ShellModulePath("JXV_ThumbnailProvider"), copy));
    WinRegistry::UseMemory();
    {
        // Lives only inside this block, so the library is let go before the value is read and
        // before its folder is removed.
        ShellLibrary lib(copy);
        QVERIFY2(lib.IsLoaded(), qPrintable(lib.Error()));
        QCOMPARE(lib.RegisterServer(), S_OK);
    }
    QCOMPARE(WinRegistry::StringValue(QStringLiteral("HKEY_CURRENT_USER"),
                                      QStringLiteral("Software\\Classes\\CLSID\\{D579908A-B7C5-45E3-815C-7A3AE538F6E7}\\InProcServer32"),
                                      QString()),
             copy);
}

QTEST_GUILESS_MAIN(TestShellFrame)
#include "tst_shellframe.moc"
