// The thumbnail library driven as a file manager's shell drives it: factory, CreateInstance,
// Initialize with a stream, GetThumbnail at the sizes it asks for.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include "platform/win/winregistry.h"
#include "platform/win/winshell.h"
#include "shell/thumbnail/provider/pdfthumbprovider.h"
#include "tests/pdfbytes.h"
#include "tests/shell/shelltestsupport.h"

namespace {

// One page of the size given whose left half is painted black.
QByteArray PagePdf(const QByteArray& width, const QByteArray& height) {
    // For a 612 by 792 page this gives "0 0 0 rg 0 0 306 792 re f": a black rectangle from the
    // lower left corner to half the width, over the full height.
    const QByteArray content = "0 0 0 rg 0 0 " + QByteArray::number(width.toDouble() / 2) + " " + height + " re f";
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
                               "] /Contents 4 0 R >>",
                           "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                               "\nendstream"});
}

QByteArray EmptyDocumentPdf() {
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// Starts as a failure, so a Draw that stops early reports E_FAIL without setting anything.
struct Thumbnail {
    HRESULT result = E_FAIL;
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
};

}  // namespace

// Each drawing test builds a PDF in memory, wraps it in a WinTestStream and asks the loaded
// library for a thumbnail. The library is loaded once and shared by the tests, which is why they
// check that bitmaps and objects are gone before the next one runs.
class TestThumbProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes_data();
    void sizes();
    void nothingDrawnIsFailure_data();
    void nothingDrawnIsFailure();
    void streamReader();
    void secondInitialize();
    void twoThreadsAtOnce();
    void registration();

private:
    Thumbnail Draw(WinTestStream* stream, UINT cx);

    ShellLibrary m_library;
    QTemporaryDir m_dir;
};

void TestThumbProvider::initTestCase() {
    QVERIFY2(m_library.Load(ShellModulePath("JXV_ThumbnailProvider")), qPrintable(m_library.Error()));
    // From here on registry access goes to memory, so the registration test leaves the user's
    // registry alone.
    WinRegistry::UseMemory();
}

// Runs one whole request on a fresh object. The caller passes a stream it holds one reference to
// and must not use it afterwards, because that reference is given up once Initialize has answered,
// whether it succeeded or not.
Thumbnail TestThumbProvider::Draw(WinTestStream* stream, UINT cx) {
    Thumbnail out;
    // A marker that is neither null nor a real handle: if it is still there afterwards,
    // GetThumbnail did not write to the output. It must never be dereferenced or deleted.
    out.bitmap = reinterpret_cast<HBITMAP>(uintptr_t(0xBAD));
    ComPtr<IInitializeWithStream> init(m_library.Create<IInitializeWithStream>(CLSID_PDFThumbProvider, IID_IInitializeWithStream));
    if (!init)
        return out;
    if (FAILED(init->Initialize(stream, STGM_READ))) {
        stream->Release();
        return out;
    }
    // Released before drawing on purpose: GetThumbnail then works only if the provider took a
    // reference of its own in Initialize.
    stream->Release();
    IThumbnailProvider* provider = nullptr;
    init->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    out.result = provider->GetThumbnail(cx, &out.bitmap, &out.alpha);
    provider->Release();
    return out;
}

void TestThumbProvider::sizes_data() {
    QTest::addColumn<QByteArray>("width");
    QTest::addColumn<QByteArray>("height");
    QTest::addColumn<uint>("cx");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");
    // The larger side becomes cx and the other is cut to a whole number: 612 * 256 / 792 is 197.8,
    // so 197. At 96 it is 74.2, at 1024 it is 791.3.
    QTest::newRow("Letter at 256") << QByteArray("612") << QByteArray("792") << 256u << 197 << 256;
    QTest::newRow("Letter at 96") << QByteArray("612") << QByteArray("792") << 96u << 74 << 96;
    QTest::newRow("Letter at 1024") << QByteArray("612") << QByteArray("792") << 1024u << 791 << 1024;
    // Here cx equals the page's width, and the page is expected at its own size although its
    // height of 792 is above 612.
    QTest::newRow("Letter at 612 not scaled") << QByteArray("612") << QByteArray("792") << 612u << 612 << 792;
    // The 180 fits sides taken as whole points, 595 * 256 / 842 = 180.9. The unrounded sides would
    // give 181.
    QTest::newRow("A4 at 256") << QByteArray("595.28") << QByteArray("841.89") << 256u << 180 << 256;
    QTest::newRow("landscape at 256") << QByteArray("842") << QByteArray("595") << 256u << 256 << 180;
}

void TestThumbProvider::sizes() {
    QFETCH(QByteArray, width);
    QFETCH(QByteArray, height);
    QFETCH(uint, cx);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);
    // Bitmaps are counted against this starting value, so the check does not depend on what
    // earlier tests left.
    const int before = WinLiveBitmapCount();
    const QByteArray pdf = PagePdf(width, height);
    Thumbnail thumb = Draw(WinTestStream::FromBytes(pdf.toStdString()), cx);
    // Must come before the bitmap is looked at: a failed QCOMPARE returns, so the marker handle
    // from Draw is not dereferenced.
    QCOMPARE(thumb.result, S_OK);
    QCOMPARE(thumb.alpha, WTSAT_ARGB);
    QCOMPARE(thumb.bitmap->width, expectedWidth);
    QCOMPARE(thumb.bitmap->height, expectedHeight);
    // Opaque everywhere: black on the left, white paper on the right.
    const uint32_t left = thumb.bitmap->pixels[size_t(expectedHeight / 2) * size_t(expectedWidth) + 2];
    // Both samples lie in the middle row, a little in from the edges. For 197 by 256 that is row
    // 128, columns 2 and 194, well away from the black and white border near column 98.
    const uint32_t right = thumb.bitmap->pixels[size_t(expectedHeight / 2) * size_t(expectedWidth) + size_t(expectedWidth) - 3];
    QCOMPARE(left, 0xFF000000u);
    QCOMPARE(right, 0xFFFFFFFFu);
    for (uint32_t pixel : thumb.bitmap->pixels)
        QCOMPARE(pixel >> 24, 0xFFu);
    // The bitmap belongs to the caller.
    QCOMPARE(WinLiveBitmapCount(), before + 1);
    DeleteObject(thumb.bitmap);
    // Draw has released its interfaces by now, so a count still held by the library would show up
    // here.
    QCOMPARE(m_library.CanUnloadNow(), S_OK);
}

void TestThumbProvider::nothingDrawnIsFailure_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    QTest::newRow("not a PDF") << QByteArray("this is no PDF at all") << "";
    QTest::newRow("no pages") << EmptyDocumentPdf() << "";
    QTest::newRow("empty stream") << QByteArray() << "";
    QTest::newRow("reads fail") << PagePdf("612", "792") << "read";
    QTest::newRow("seeks fail") << PagePdf("612", "792") << "seek";
    QTest::newRow("stat fails") << PagePdf("612", "792") << "stat";
    // Carries no bytes because the test makes the file itself with qpdf.
    QTest::newRow("encrypted") << QByteArray() << "encrypted";
}

// Whatever keeps a page from being drawn gives E_FAIL and leaves the outputs alone, so the
// caller never takes an untouched handle for a bitmap.
void TestThumbProvider::nothingDrawnIsFailure() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    if (failure == QLatin1String("encrypted")) {
        const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
        const QString locked = m_dir.filePath(QStringLiteral("locked.pdf"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(PagePdf("612", "792"));
        // Closed before qpdf starts, so that the buffered bytes are in the file it reads.
        file.close();
        QProcess qpdf;
        // The arguments are the user password, the owner password and the key length. As the user
        // password is not empty, the document cannot be opened without one.
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("secret"),
                                           QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"),
                                           plain, locked});
        QVERIFY(qpdf.waitForFinished(60000));
        QCOMPARE(qpdf.exitCode(), 0);
        QFile lockedFile(locked);
        QVERIFY(lockedFile.open(QIODevice::ReadOnly));
        bytes = lockedFile.readAll();
    }
    WinTestStream* stream = WinTestStream::FromBytes(bytes.toStdString());
    // The flags are set before Draw, which gives up the stream. For rows without a failure name
    // all three stay false.
    stream->failRead = failure == QLatin1String("read");
    stream->failSeek = failure == QLatin1String("seek");
    stream->failStat = failure == QLatin1String("stat");
    const int before = WinLiveBitmapCount();
    const Thumbnail thumb = Draw(stream, 256);
    // E_FAIL is also what Draw returns when Initialize refuses the stream, so a row may fail at
    // either step.
    QCOMPARE(thumb.result, E_FAIL);
    QCOMPARE(thumb.bitmap, reinterpret_cast<HBITMAP>(uintptr_t(0xBAD)));
    QCOMPARE(thumb.alpha, WTSAT_UNKNOWN);
    QCOMPARE(WinLiveBitmapCount(), before);
}

void TestThumbProvider::streamReader() {
    const QByteArray pdf = PagePdf("612", "792");
    WinTestStream* stream = WinTestStream::FromBytes(pdf.toStdString());
    StreamFileAccess record{{0, &ReadStreamBlock, nullptr}, stream};
    // The callback receives m_Param as its first argument and finds the stream through it, so the
    // record points to itself. The address is known only once the record exists, and the record
    // must not be copied or moved afterwards.
    record.access.m_Param = &record;
    unsigned char buffer[16] = {0};
    QCOMPARE(ReadStreamBlock(&record, 0, buffer, 8), 1);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(buffer), 8), pdf.left(8));
    // Past the end the stream answers S_FALSE: no block.
    QCOMPARE(ReadStreamBlock(&record, unsigned(pdf.size() - 4), buffer, 8), 0);
    stream->failSeek = true;
    QCOMPARE(ReadStreamBlock(&record, 0, buffer, 8), 0);
    // Cleared so that the next 0 can come from the failing read alone.
    stream->failSeek = false;
    stream->failRead = true;
    QCOMPARE(ReadStreamBlock(&record, 0, buffer, 8), 0);
    stream->Release();
}

void TestThumbProvider::secondInitialize() {
    ComPtr<IInitializeWithStream> init(m_library.Create<IInitializeWithStream>(CLSID_PDFThumbProvider, IID_IInitializeWithStream));
    QVERIFY(init);
    // A refused null stream does not use up the one initialization: the call with the first stream
    // below still succeeds.
    QCOMPARE(init->Initialize(nullptr, 0), E_INVALIDARG);
    WinTestStream* first = WinTestStream::FromBytes(PagePdf("612", "792").toStdString());
    WinTestStream* second = WinTestStream::FromBytes(PagePdf("100", "100").toStdString());
    QCOMPARE(init->Initialize(first, 0), S_OK);
    QCOMPARE(init->Initialize(second, 0), E_UNEXPECTED);
    // Two references are the test's own and the provider's. The refused second stream stays at
    // one, so the provider kept nothing of it.
    QCOMPARE(first->references(), 2u);
    QCOMPARE(second->references(), 1u);
    // The first stream stays and is the one drawn.
    IThumbnailProvider* provider = nullptr;
    QCOMPARE(init->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)), S_OK);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    QCOMPARE(provider->GetThumbnail(256, &bitmap, &alpha), S_OK);
    // 197 is the width of the Letter page at 256. The square page of the second stream could not
    // give it.
    QCOMPARE(bitmap->width, 197);
    DeleteObject(bitmap);
    provider->Release();
    second->Release();
    first->Release();
}

// File managers draw several thumbnails at once on threads of their own.
void TestThumbProvider::twoThreadsAtOnce() {
    const QByteArray letter = PagePdf("612", "792");
    const QByteArray landscape = PagePdf("842", "595");
    std::atomic<int> failures{0};
    // Failures are counted instead of checked with QCOMPARE, which would only return from the
    // lambda on a worker thread.
    auto work = [&](const QByteArray& pdf, int width) {
        for (int i = 0; i < 15; ++i) {
            const Thumbnail thumb = Draw(WinTestStream::FromBytes(pdf.toStdString()), 256);
            // The result is tested first because after a failure the bitmap is still Draw's
            // marker, and reading its width would crash.
            if (thumb.result != S_OK || thumb.bitmap->width != width)
                ++failures;
            if (thumb.result == S_OK)
                DeleteObject(thumb.bitmap);
        }
    };
    // The two pages have different widths at 256, 197 and 256, so a thumbnail drawn from the other
    // thread's document is noticed.
    std::thread a(work, letter, 197);
    std::thread b(work, landscape, 256);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(m_library.CanUnloadNow(), S_OK);
}

void TestThumbProvider::registration() {
    WinRegistry::UseMemory();
    // The count is compared with this value throughout: one successful registration adds one, and
    // it stays there through both removals and the failed registration.
    const int notifications = WinShellNotificationCount();
    QCOMPARE(m_library.RegisterServer(), S_OK);
    QCOMPARE(WinShellNotificationCount(), notifications + 1);
    const QString root = QStringLiteral("HKEY_CURRENT_USER");
    const QString classKey = QStringLiteral("Software\\Classes\\CLSID\\{D579908A-B7C5-45E3-815C-7A3AE538F6E7}");
    // Each entry reads key|value name|type|data, with an empty name for a key's default value. The
    // whole dump is compared, so an additional key or value fails the test as well as a missing
    // one.
    const QStringList expected = {
        root + "\\Software\\Classes\\.pdf\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}||REG_SZ|{D579908A-B7C5-45E3-815C-7A3AE538F6E7}",
        root + "\\" + classKey + "||REG_SZ|JXV PDF Thumbnail Handler",
        root + "\\" + classKey + "\\InProcServer32||REG_SZ|" + ShellModulePath("JXV_ThumbnailProvider"),
        root + "\\" + classKey + "\\InProcServer32|ThreadingModel|REG_SZ|Apartment",
    };
    QCOMPARE(WinRegistry::Dump(), expected);
    QCOMPARE(m_library.UnregisterServer(), S_OK);
    QVERIFY(!WinRegistry::KeyExists(root, classKey));
    // Missing keys count as removed; no notification for either.
    QCOMPARE(m_library.UnregisterServer(), S_OK);
    QCOMPARE(WinShellNotificationCount(), notifications + 1);
    // A failed registration tells nobody.
    WinRegistry::SetReadOnly(true);
    // The HRESULT form of Windows error 5, access denied. The cast is needed because HRESULT is
    // signed and the literal is not.
    QCOMPARE(uint32_t(m_library.RegisterServer()), 0x80070005u);
    WinRegistry::SetReadOnly(false);
    QCOMPARE(WinShellNotificationCount(), notifications + 1);
}

QTEST_GUILESS_MAIN(TestThumbProvider)
#include "tst_thumbprovider.moc"
