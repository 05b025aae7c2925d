// Different pages of one document rendered on several threads at once give the same pixels as
// the same pages rendered one after another. Also meant for a ThreadSanitizer build.
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/render/cpdf_renderoptions.h"

namespace {

// Renders each page of a file in turn on one thread, then again on four threads that share a
// freshly loaded document, and compares the two sets of pixel bytes page by page. An atomic
// counter hands out the page numbers, and the results are compared only once the threads have been
// joined. At 36 dpi a 72-point inch gives 36 pixels, so a 612 x 792 point page renders as 306 x
// 396.
constexpr double kDpi = 36;

// An empty array means the page did not load. Page and bitmap belong to the call, so concurrent
// calls have only the document in common.
QByteArray RenderPage(FPDF_DOCUMENT doc, int index) {
    FPDF_PAGE page = FPDF_LoadPage(doc, index);
    if (!page)
        return QByteArray();
    const int width = std::max(1, qRound(FPDF_GetPageWidth(page) * kDpi / 72));
    const int height = std::max(1, qRound(FPDF_GetPageHeight(page) * kDpi / 72));
    FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 0);
    FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, FPDF_ANNOT);
    // This constructor copies the bytes, so the bitmap can be destroyed right after.
    QByteArray pixels(static_cast<const char*>(FPDFBitmap_GetBuffer(bitmap)), FPDFBitmap_GetStride(bitmap) * height);
    FPDFBitmap_Destroy(bitmap);
    FPDF_ClosePage(page);
    return pixels;
}

}  // namespace

class TestRenderThreads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(nullptr); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }
    void pagesOnThreads_data();
    void pagesOnThreads();
};

void TestRenderThreads::pagesOnThreads_data() {
    QTest::addColumn<QString>("file");
    // Multi-page files: text with free-text annotations, LaTeX columns, markup comments.
    QTest::newRow("text and annotations") << "pdfjs/tracemonkey_freetext.pdf";
    QTest::newRow("latex columns") << "samples/026-latex-multicolumn/multicolumn.pdf";
    QTest::newRow("comments") << "pdfjs/comments.pdf";
}

void TestRenderThreads::pagesOnThreads() {
    QFETCH(QString, file);
    const QByteArray path = QDir(PARDEEL_CORPUS_DIR).filePath(file).toLocal8Bit();
    if (!QFile::exists(QString::fromLocal8Bit(path)))
        QSKIP("corpus file missing");
    // A fresh document for each pass, so the threaded pass starts with cold caches as well.
    FPDF_DOCUMENT serialDoc = FPDF_LoadDocument(path.constData(), nullptr);
    QVERIFY(serialDoc);
    const int count = FPDF_GetPageCount(serialDoc);
    QVERIFY(count > 1);
    std::vector<QByteArray> serial;
    for (int i = 0; i < count; ++i)
        serial.push_back(RenderPage(serialDoc, i));
    FPDF_CloseDocument(serialDoc);

    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.constData(), nullptr);
    QVERIFY(doc);
    // Sized before the threads start: each one writes its own elements and the vector never
    // reallocates under them.
    std::vector<QByteArray> parallel(count);
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // Each next++ returns a different index, so no page is rendered twice; a thread stops
            // at its first index past the end.
            for (int i = next++; i < count; i = next++)
                parallel[i] = RenderPage(doc, i);
        });
    }
    // The threads use doc and parallel by reference, so they must end before the document closes
    // and the results are read.
    for (std::thread& thread : threads)
        thread.join();
    FPDF_CloseDocument(doc);
    for (int i = 0; i < count; ++i) {
        // Checked first, because two failed renders would be equal empty arrays.
        QVERIFY2(!serial[i].isEmpty(), qPrintable(QString("page %1 did not render").arg(i + 1)));
        QVERIFY2(parallel[i] == serial[i], qPrintable(QString("page %1 differs").arg(i + 1)));
    }
}

QTEST_GUILESS_MAIN(TestRenderThreads)
#include "tst_render_threads.moc"
