// The preview library driven as the preview host drives it, with a stub viewer in the outside
// viewer's place: a real process, real shared memory, the blocks read byte for byte.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/system/tempfolder.h"
#include "platform/win/winregistry.h"
#include "platform/win/winshell.h"
#include "shell/previewhandler/previewblocks.h"
#include "tests/shell/shelltestsupport.h"

using namespace PreviewBlocks;

namespace {

// Runs the preview handler library through its COM interfaces with a stub viewer as a real child
// process, and checks the results in shared memory, in the viewer's log and in the recorded window
// moves. Handler() makes an object and gives it a stream, SetWindow() and DoPreview() start the
// viewer, and the launcher installed in initTestCase() notes its process id. That id leads to
// everything else: the names of both blocks and of the log are built from it. The runtime folder,
// the launcher and the list of launched ids are shared by the tests, so each test has to end its
// viewer and leave no block behind.
const CLSID kPreview = {0x80B21314, 0xB900, 0x4C0A, {0xB7, 0xAA, 0xB2, 0xF1, 0xE3, 0x53, 0x7C, 0xDB}};
// Only a number that has to travel unchanged from SetWindow() through the control block to the
// viewer, which logs it in decimal as 4660. No window stands behind it.
const HWND kParent = reinterpret_cast<HWND>(uintptr_t(0x1234));
// Milliseconds. The upper bound for polling a viewer's log; a wait ends as soon as the expected
// text appears.
constexpr int kWait = 60000;

// True once the process has ended, even if its parent has not collected it yet. Such a zombie
// still answers kill(), so its state has to be read from /proc as well.
bool ProcessGone(qint64 pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (kill(pid_t(pid), 0) != 0)
        return true;
    // The process can end between the two checks, so a stat file that cannot be opened also counts
    // as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is searched for. In "4242 (Solvik) Z 1" it is at index 12, and the state letter
    // follows two places on, at 14.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Gives an empty string while the log does not exist yet, so callers can poll it from the moment
// the viewer is started.
QString ViewerLog(qint64 pid) {
    QFile file(PrivateRuntimeFolder() + QStringLiteral("/stubviewer-%1.log").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Block key files left in the runtime folder.
QStringList BlocksLeft() {
    // The pattern takes in control and document blocks alike, but neither the viewers' logs nor
    // the other-block files that keyTaken() makes in the same folder.
    return QDir(PrivateRuntimeFolder()).entryList({QStringLiteral("JXV_Preview*")}, QDir::Files);
}

// Bytes 3, 10, 17 and so on, wrapping at 256: index 36 gives 255 and index 37 gives 6. The pattern
// repeats only after 256 bytes, so a piece of 700 bytes copied to the wrong multiple of 700 shows
// up in a comparison of a 3000-byte document.
QByteArray Document(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

}  // namespace

// Holds two loaded copies of the library for the whole run, one with a viewer beside it and one
// without. The tests differ in which copy they create their handler from.
class TestPreviewHandler : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void blockNames();
    void documentBlocks_data();
    void documentBlocks();
    void keyTaken_data();
    void keyTaken();
    void rectangleUpdates();
    void rectangleBeforePreview();
    void noViewer();
    void failedCopies_data();
    void failedCopies();
    void secondInitialize();
    void smallMethods();
    void registration();

private:
    // Passes the caller's reference to the stream on to the handler. With a null stream the
    // handler stays uninitialized.
    IPreviewHandler* Handler(ShellLibrary& library, WinTestStream* stream);
    // Gives 0 before the first launch. After a DoPreview() that started no viewer it still gives
    // the id of an earlier one.
    qint64 LastViewer() const { return m_launched.isEmpty() ? 0 : m_launched.last(); }

    // Declared before the libraries so that it is destroyed after them: a folder is removed only
    // once the library loaded from it has gone.
    QTemporaryDir m_withViewer;
    QTemporaryDir m_withoutViewer;
    ShellLibrary m_library;
    ShellLibrary m_libraryAlone;
    // Grows over the whole run and is never cleared, so tests that expect no launch compare its
    // size before and after.
    QList<qint64> m_launched;
};

void TestPreviewHandler::initTestCase() {
    // The stub viewer's logs are named by process id, and ids come round again: logs of an
    // earlier run's viewers would speak for this run's.
    QDir runtime(PrivateRuntimeFolder());
    for (const QString& log : runtime.entryList({QStringLiteral("stubviewer-*.log")}, QDir::Files))
        QVERIFY(runtime.remove(log));
    const QString module = ShellModulePath("JXVPreviewHandler");
    // The two copies differ only in their surroundings: the stub viewer is put beside this one,
    // while the other folder holds nothing but the library.
    const QString withViewer = m_withViewer.filePath(QStringLiteral("JXVPreviewHandler.so"));
    const QString alone = m_withoutViewer.filePath(QStringLiteral("JXVPreviewHandler.so"));
    QVERIFY(QFile::copy(module, withViewer));
    QVERIFY(QFile::copy(module, alone));
    const QString viewer = m_withViewer.filePath(QStringLiteral("Solvik"));
    QVERIFY(QFile::copy(QStringLiteral(STUB_VIEWER), viewer));
    // The stub has to be executable by its owner, or the launcher could not start it.
    QVERIFY(QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY2(m_library.Load(withViewer), qPrintable(m_library.Error()));
    QVERIFY2(m_libraryAlone.Load(alone), qPrintable(m_libraryAlone.Error()));
    // Stands in for process creation. It returns the id of the started process, or 0 on failure,
    // and only a successful start is added to m_launched.
    WinSetProcessLauncher([this](const QString& program, const QStringList& arguments) -> int64_t {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid))
            return 0;
        m_launched << pid;
        return pid;
    });
}

// Runs before every test and every data row. registration() compares the complete registry
// contents and rectangleUpdates() expects exactly one move, so neither may see what an earlier
// test left.
void TestPreviewHandler::init() {
    WinRegistry::UseMemory();
    WinClearWindowMoves();
}

void TestPreviewHandler::cleanupTestCase() {
    // The launcher holds a pointer to this object, so it is taken out before the object goes away.
    WinSetProcessLauncher(nullptr);
    // A test that failed halfway returned before its Unload() and may have left a viewer running.
    // This comes before the comparisons because a failed comparison returns at once.
    for (qint64 pid : m_launched)
        if (!ProcessGone(pid))
            kill(pid_t(pid), SIGKILL);
    // S_OK means that no object or lock of this library is left from any of the tests.
    QCOMPARE(m_library.CanUnloadNow(), S_OK);
    QCOMPARE(BlocksLeft(), QStringList());
}

IPreviewHandler* TestPreviewHandler::Handler(ShellLibrary& library, WinTestStream* stream) {
    IPreviewHandler* handler = library.Create<IPreviewHandler>(kPreview, IID_IPreviewHandler);
    if (!handler)
        return nullptr;
    IInitializeWithStream* init = nullptr;
    handler->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&init));
    if (stream) {
        init->Initialize(stream, STGM_READ);
        // Initialize() takes a reference of its own, so giving up the caller's leaves the handler
        // as the only owner. A test that wants to count references afterwards must call AddRef()
        // beforehand, as failedCopies() does.
        stream->Release();
    }
    init->Release();
    return handler;
}

void TestPreviewHandler::blockNames() {
    QCOMPARE(ControlBlockName(4242), QStringLiteral("JXV_Preview4242"));
    QCOMPARE(DocumentBlockName(4242), QStringLiteral("JXV_Preview4242doc"));
    // 11 characters of prefix, 4 digits and the 3 of "doc".
    QCOMPARE(DocumentBlockName(4242).size(), 18);
    // Native keys are absolute paths in the user's private folder, never relative names.
    const QString key = NativeKey(ControlBlockName(4242));
    QVERIFY(QFileInfo(key).isAbsolute());
    QCOMPARE(key, PrivateRuntimeFolder() + QStringLiteral("/JXV_Preview4242"));
    // A name that would lead out of the folder yields no key at all.
    QVERIFY(NativeKey(QStringLiteral("../elsewhere")).isEmpty());
}

void TestPreviewHandler::documentBlocks_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunk");
    QTest::newRow("3000 bytes") << 3000 << 0;
    QTest::newRow("0 bytes") << 0 << 0;
    // 700 does not divide 3000, so the copy has to put together four full pieces and a last one of
    // 200 bytes.
    QTest::newRow("3000 bytes in reads of 700") << 3000 << 700;
}

// Checks the layout byte by byte while the viewer is running, then that Unload() takes everything
// away. For 3000 bytes the block is 4032 long: the document lies at 64 to 3063 and zeros fill 3064
// to 4031. An empty document still gets a block, of 1032 bytes.
void TestPreviewHandler::documentBlocks() {
    QFETCH(int, size);
    QFETCH(int, chunk);
    const QByteArray bytes = Document(size);
    WinTestStream* stream = WinTestStream::FromBytes(bytes.toStdString());
    stream->readChunk = ULONG(chunk);
    ComPtr<IPreviewHandler> handler(Handler(m_library, stream));
    QVERIFY(handler);
    const RECT empty = {0, 0, 0, 0};
    QCOMPARE(handler->SetWindow(kParent, &empty), S_OK);
    QCOMPARE(handler->DoPreview(), S_OK);
    const qint64 pid = LastViewer();
    QVERIFY(pid > 0);

    QSharedMemory document;
    // The name contains the viewer's process id, so the block can only be looked up after the
    // launch.
    document.setNativeKey(NativeKey(DocumentBlockName(pid)));
    QVERIFY2(document.attach(QSharedMemory::ReadOnly), qPrintable(document.errorString()));
    QCOMPARE(document.size(), size + 1032);
    const auto* block = static_cast<const uint8_t*>(document.constData());
    QCOMPARE(int(ReadFlag(block, kReadyFlag)), 1);
    QCOMPARE(GetInt32(block, kDocumentSize), size);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block) + 64, size), bytes);
    for (int i = 64 + size; i < size + 1032; ++i)
        QCOMPARE(int(block[i]), 0);
    // Let go before Unload(): a System V block lives on while anyone is attached, and its key file
    // would then still be there for BlocksLeft() to find.
    document.detach();

    // The control block: parent, key and its length; no rectangle yet, so no update flag.
    QSharedMemory control;
    control.setNativeKey(NativeKey(ControlBlockName(pid)));
    QVERIFY(control.attach(QSharedMemory::ReadOnly));
    // Points into the mapping, so everything read through it has to come before the detach.
    const void* c = control.constData();
    QCOMPARE(GetUInt64(c, kParentWindow), uint64_t(0x1234));
    const QString key = DocumentBlockName(pid);
    // The length counts UTF-16 units, not bytes.
    QCOMPARE(GetInt32(c, kKeyLength), key.size());
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(c) + kDocumentKey),
                                key.size()),
             key);
    QCOMPARE(int(ReadFlag(c, kUpdateFlag)), 0);
    control.detach();

    // The viewer found both blocks.
    QTRY_VERIFY_WITH_TIMEOUT(ViewerLog(pid).contains(QStringLiteral("document %1 %2").arg(size + 1032).arg(size)), kWait);
    QVERIFY(ViewerLog(pid).contains(QStringLiteral("parent 4660")));

    QCOMPARE(handler->Unload(), S_OK);
    // Checked without waiting: the viewer has to be gone by the time Unload() returns.
    QVERIFY(ProcessGone(pid));
    QCOMPARE(BlocksLeft(), QStringList());
    // A second Unload() finds nothing to do and still succeeds.
    QCOMPARE(handler->Unload(), S_OK);
}

void TestPreviewHandler::keyTaken_data() {
    QTest::addColumn<bool>("live");
    QTest::newRow("block left by an ended process") << false;
    QTest::newRow("another file's block in use") << true;
}

// System V keys are made from the key file's inode, so a block can find its key taken: by a
// block whose process ended, or by another file's block in use. A hard link to the other key
// file gives the same key.
void TestPreviewHandler::keyTaken() {
    QFETCH(bool, live);
    const QString other = PrivateRuntimeFolder() + QStringLiteral("/other-block-%1").arg(getpid());
    // This number is above the highest process id Linux gives out (4194304), so the name cannot
    // meet that of a real viewer.
    const QString key = NativeKey(ControlBlockName(999999999));
    QSharedMemory otherBlock;
    otherBlock.setNativeKey(other);
    int staleId = -1;
    // Runs on every way out, failed checks included. A System V segment outlives its process, so
    // it would otherwise stay in the system after a failed run.
    const auto cleanup = qScopeGuard([&] {
        if (staleId >= 0)
            shmctl(staleId, IPC_RMID, nullptr);
        QFile::remove(other);
        QFile::remove(key);
    });
    if (live) {
        QVERIFY2(otherBlock.create(16), qPrintable(otherBlock.errorString()));
        // Seven bytes: six letters and the terminator, at which the comparison further down stops
        // reading.
        std::memcpy(otherBlock.data(), "in use", 7);
    } else {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // 'Q' is the project id QSharedMemory itself passes to ftok(), so this segment sits on
        // exactly the key Qt will compute. Nobody is attached to it, which is the state an ended
        // process leaves. IPC_EXCL makes the call fail rather than pick up a segment that already
        // exists.
        staleId = shmget(ftok(QFile::encodeName(other).constData(), 'Q'), 16, 0600 | IPC_CREAT | IPC_EXCL);
        QVERIFY(staleId >= 0);
    }
    QCOMPARE(link(QFile::encodeName(other).constData(), QFile::encodeName(key).constData()), 0);

    const std::unique_ptr<QSharedMemory> block = CreateBlock(key, kControlSize);
    QVERIFY(block);
    QCOMPARE(block->size(), kControlSize);
    QCOMPARE(BlocksLeft(), QStringList{ControlBlockName(999999999)});
    if (live) {
        // The block in use has to keep its contents; CreateBlock() must find another key instead
        // of taking this one over.
        QCOMPARE(QByteArray(static_cast<const char*>(otherBlock.constData())), QByteArray("in use"));
    } else {
        struct shmid_ds info;
        // The query fails because the segment no longer exists: an abandoned block is removed, not
        // reused at its 16 bytes.
        QCOMPARE(shmctl(staleId, IPC_STAT, &info), -1);
        // Keeps the cleanup from removing by an id that is no longer this test's.
        staleId = -1;
    }
    // A viewer attaching by the name finds this block.
    QSharedMemory viewerSide;
    viewerSide.setNativeKey(key);
    QVERIFY(viewerSide.attach(QSharedMemory::ReadOnly));
    // The size tells the two blocks apart, since the other one was made with 16 bytes.
    QCOMPARE(viewerSide.size(), kControlSize);
    // The order matters: the key file goes with the last detach, and that has to be the one of the
    // creating side.
    viewerSide.detach();
    block->detach();
    QCOMPARE(BlocksLeft(), QStringList());
}

void TestPreviewHandler::rectangleUpdates() {
    ComPtr<IPreviewHandler> handler(Handler(m_library, WinTestStream::FromBytes(Document(100).toStdString())));
    // Empty although its corner is not at zero: it is the extent that decides, and no rectangle
    // may reach the viewer.
    const RECT empty = {5, 5, 5, 5};
    handler->SetWindow(kParent, &empty);
    QCOMPARE(handler->DoPreview(), S_OK);
    const qint64 pid = LastViewer();
    QTRY_VERIFY_WITH_TIMEOUT(ViewerLog(pid).contains(QStringLiteral("document")), kWait);
    QVERIFY(!ViewerLog(pid).contains(QStringLiteral("rect")));

    QCOMPARE(handler->SetRect(nullptr), E_INVALIDARG);
    // Edges, not sizes: the block has to carry width 410 - 10 = 400 and height 320 - 20 = 300.
    const RECT rect = {10, 20, 410, 320};
    QCOMPARE(handler->SetRect(&rect), S_OK);
    QSharedMemory control;
    control.setNativeKey(NativeKey(ControlBlockName(pid)));
    QVERIFY(control.attach(QSharedMemory::ReadOnly));
    const void* c = control.constData();
    QCOMPARE(int(ReadFlag(c, kUpdateFlag)), 1);
    QCOMPARE(GetInt32(c, kLeft), 10);
    QCOMPARE(GetInt32(c, kTop), 20);
    QCOMPARE(GetInt32(c, kWidth), 400);
    QCOMPARE(GetInt32(c, kHeight), 300);
    // Read while still attached, to be compared with the window that was actually moved.
    const uint64_t viewerWindow = GetUInt64(c, kViewerWindow);
    control.detach();
    QTRY_VERIFY_WITH_TIMEOUT(ViewerLog(pid).contains(QStringLiteral("rect 10 20 400 300")), kWait);

    // The viewer's published window is moved to the rectangle.
    const std::vector<WinWindowMove> moves = WinWindowMoves();
    QCOMPARE(int(moves.size()), 1);
    QCOMPARE(uint64_t(reinterpret_cast<uintptr_t>(moves[0].window)), viewerWindow);
    QCOMPARE(moves[0].x, 10);
    QCOMPARE(moves[0].width, 400);
    QCOMPARE(moves[0].height, 300);
    QCOMPARE(moves[0].flags, SWP_NOACTIVATE);
    // A null window here is HWND_TOP, and the flags do not ask to keep the order: the viewer comes
    // to the top without being activated.
    QVERIFY(!moves[0].insertAfter);

    const RECT next = {0, 0, 640, 480};
    QCOMPARE(handler->SetRect(&next), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(ViewerLog(pid).contains(QStringLiteral("rect 0 0 640 480")), kWait);
    QCOMPARE(handler->Unload(), S_OK);
    QVERIFY(ProcessGone(pid));
}

// Without a running viewer a rectangle is accepted, but it starts no process, moves no window and
// makes no block.
void TestPreviewHandler::rectangleBeforePreview() {
    ComPtr<IPreviewHandler> handler(Handler(m_library, WinTestStream::FromBytes("x")));
    const RECT rect = {10, 20, 410, 320};
    const int launches = m_launched.size();
    QCOMPARE(handler->SetRect(&rect), S_OK);
    QCOMPARE(m_launched.size(), launches);
    QVERIFY(WinWindowMoves().empty());
    QCOMPARE(BlocksLeft(), QStringList());
}

// The copy without a viewer beside it has nothing to start, which DoPreview() reports with
// E_ABORT, unlike the E_FAIL of a failed copy.
void TestPreviewHandler::noViewer() {
    ComPtr<IPreviewHandler> handler(Handler(m_libraryAlone, WinTestStream::FromBytes("%PDF-1.7")));
    const int launches = m_launched.size();
    const RECT rect = {0, 0, 100, 100};
    handler->SetWindow(kParent, &rect);
    QCOMPARE(handler->DoPreview(), E_ABORT);
    QCOMPARE(m_launched.size(), launches);
    QCOMPARE(BlocksLeft(), QStringList());
}

void TestPreviewHandler::failedCopies_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("stat fails") << "stat";
    QTest::newRow("read fails midway") << "read";
    QTest::newRow("stream shorter than its size") << "short";
    QTest::newRow("claims 5 GiB") << "huge";
}

// A copy that cannot be completed is never flagged ready: the preview fails and nothing stays.
void TestPreviewHandler::failedCopies() {
    QFETCH(QString, failure);
    WinTestStream* stream = WinTestStream::FromBytes(Document(3000).toStdString());
    stream->failStat = failure == QLatin1String("stat");
    if (failure == QLatin1String("read")) {
        // With reads of 500 and the failure set at 1000, part of the document has already been
        // copied when the error comes.
        stream->readChunk = 500;
        stream->failReadFrom = 1000;
    }
    if (failure == QLatin1String("short"))
        stream->claimedSize = 5000;
    if (failure == QLatin1String("huge"))
        stream->claimedSize = int64_t(5) << 30;
    // Handler() gives away one reference; this one keeps the stream alive so that its count can be
    // read after the failure.
    stream->AddRef();
    ComPtr<IPreviewHandler> handler(Handler(m_library, stream));
    const RECT rect = {0, 0, 100, 100};
    handler->SetWindow(kParent, &rect);
    QCOMPARE(handler->DoPreview(), E_FAIL);
    const qint64 pid = LastViewer();
    QVERIFY(ProcessGone(pid));
    // The viewer logs "document" when it finds a finished block, so the word must be missing here.
    QVERIFY(!ViewerLog(pid).contains(QStringLiteral("document")));
    QCOMPARE(BlocksLeft(), QStringList());
    // The stream was let go.
    QCOMPARE(stream->references(), 1u);
    stream->Release();
    QCOMPARE(handler->Unload(), S_OK);
}

// Follows the reference counts: each stream starts at 1, held by the test, and the handler adds
// one. A second Initialize() replaces the stream and releases the first, and Unload() releases the
// second.
void TestPreviewHandler::secondInitialize() {
    ComPtr<IPreviewHandler> handler(Handler(m_library, nullptr));
    IInitializeWithStream* init = nullptr;
    QCOMPARE(handler->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void**>(&init)), S_OK);
    WinTestStream* first = WinTestStream::FromBytes("first");
    WinTestStream* second = WinTestStream::FromBytes("second");
    QCOMPARE(init->Initialize(nullptr, 0), E_INVALIDARG);
    QCOMPARE(init->Initialize(first, 0), S_OK);
    QCOMPARE(first->references(), 2u);
    QCOMPARE(init->Initialize(second, 0), S_OK);
    QCOMPARE(first->references(), 1u);
    QCOMPARE(second->references(), 2u);
    QCOMPARE(handler->Unload(), S_OK);
    QCOMPARE(second->references(), 1u);
    init->Release();
    first->Release();
    second->Release();
}

void TestPreviewHandler::smallMethods() {
    ComPtr<IPreviewHandler> handler(Handler(m_library, nullptr));
    QCOMPARE(handler->SetFocus(), S_FALSE);
    QCOMPARE(handler->TranslateAccelerator(nullptr), S_FALSE);
    QCOMPARE(handler->QueryFocus(nullptr), E_INVALIDARG);
    HWND focus = nullptr;
    WinSetFocusWindow(reinterpret_cast<HWND>(uintptr_t(0x77)));
    QCOMPARE(handler->QueryFocus(&focus), S_OK);
    QCOMPARE(focus, reinterpret_cast<HWND>(uintptr_t(0x77)));
    WinSetFocusWindow(nullptr);
    // With no window in focus there is nothing to report, so the call has to fail rather than
    // succeed with a null handle.
    QVERIFY(FAILED(handler->QueryFocus(&focus)));

    const RECT rect = {1, 2, 3, 4};
    handler->SetWindow(kParent, &rect);
    IOleWindow* window = nullptr;
    QCOMPARE(handler->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)), S_OK);
    HWND parent = nullptr;
    QCOMPARE(window->GetWindow(&parent), S_OK);
    QCOMPARE(parent, kParent);
    QCOMPARE(window->GetWindow(nullptr), E_INVALIDARG);
    QCOMPARE(window->ContextSensitiveHelp(TRUE), E_NOTIMPL);
    window->Release();

    IObjectWithSite* site = nullptr;
    QCOMPARE(handler->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&site)), S_OK);
    // Preset to a non-null value so that the check below proves GetSite() cleared it.
    void* got = reinterpret_cast<void*>(0x1);
    QCOMPARE(site->GetSite(IID_IUnknown, &got), E_FAIL);
    QVERIFY(!got);
    // Any COM object would do as a site; this one lets its reference count be read.
    WinTestStream* someSite = WinTestStream::FromBytes("");
    QCOMPARE(site->SetSite(someSite), S_OK);
    QCOMPARE(someSite->references(), 2u);
    QCOMPARE(site->GetSite(IID_IStream, &got), S_OK);
    // The cast goes through IStream first because a comparison of void pointers does not adjust
    // for base classes.
    QCOMPARE(got, static_cast<void*>(static_cast<IStream*>(someSite)));
    // GetSite() handed out a reference of its own. Without this release the count could not fall
    // back to 1 after SetSite(nullptr).
    static_cast<IStream*>(got)->Release();
    QCOMPARE(site->SetSite(nullptr), S_OK);
    QCOMPARE(someSite->references(), 1u);
    someSite->Release();
    site->Release();
}

void TestPreviewHandler::registration() {
    // ".pdf" redirects to its program identifier, which takes the preview entry.
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyExW(HKEY_CLASSES_ROOT, u".pdf", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
             ERROR_SUCCESS);
    const std::u16string progId = u"Pardeel.Document";
    QCOMPARE(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(progId.c_str()),
                            DWORD((progId.size() + 1) * 2)),
             ERROR_SUCCESS);
    RegCloseKey(key);

    QCOMPARE(m_library.RegisterServer(), S_OK);
    const QString cr = QStringLiteral("HKEY_CLASSES_ROOT\\");
    const QString clsid = QStringLiteral("{80B21314-B900-4C0A-B7AA-B2F1E3537CDB}");
    // Each entry reads key, value name, type and data, with nothing between the bars for a key's
    // default value. The list is complete, so one entry too many fails the test just as a missing
    // one does.
    const QStringList expected = {
        cr + ".pdf||REG_SZ|Pardeel.Document",
        cr + "AppID\\{F93645E1-E4FE-4A3B-AFA1-401A74C736DC}|DllSurrogate|REG_EXPAND_SZ|%SystemRoot%\\system32\\prevhost.exe",
        cr + "CLSID\\" + clsid + "|AppID|REG_SZ|{F93645E1-E4FE-4A3B-AFA1-401A74C736DC}",
        cr + "CLSID\\" + clsid + "||REG_SZ|JXVPreviewHandler.PDFPreviewHandler Class",
        cr + "CLSID\\" + clsid + "\\InprocServer32||REG_SZ|" + m_withViewer.filePath(QStringLiteral("JXVPreviewHandler.so")),
        cr + "CLSID\\" + clsid + "\\InprocServer32|ThreadingModel|REG_SZ|Apartment",
        cr + "Pardeel.Document\\shellex\\{8895b1c6-b41f-4c1c-a562-0d564250836f}||REG_SZ|" + clsid,
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers|" + clsid +
            "|REG_SZ|PDFPreviewHandler",
    };
    QStringList dump = WinRegistry::Dump();
    // Both sides are sorted, so the order in which the registry lists its entries does not matter.
    std::sort(dump.begin(), dump.end());
    QStringList sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(dump, sorted);

    QCOMPARE(m_library.UnregisterServer(), S_OK);
    // Only the entry this test wrote itself remains: unregistering takes away the server's own
    // keys and leaves the file type alone.
    QCOMPARE(WinRegistry::Dump(), QStringList{cr + ".pdf||REG_SZ|Pardeel.Document"});
    // The class key is gone, so a second unregistration reports it.
    QCOMPARE(uint32_t(m_library.UnregisterServer()), 0x80070002u);
}

QTEST_GUILESS_MAIN(TestPreviewHandler)
#include "tst_previewhandler.moc"
