// Every page of every corpus file rendered in-process at a low resolution (also run under
// AddressSanitizer and UBSan): no crash, no hang, bounded memory; renders can be cancelled;
// huge pages are clipped or scaled to the bitmap before anything page-sized is allocated.
#include <sys/resource.h>
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"
#include "tests/engine/corpusrows.h"

namespace {

constexpr double kDpi = 24;
// Largest bitmap side used for a page; larger pages are scaled down to it.
constexpr int kMaxSide = 1200;
// A page still rendering after this long is cancelled and reported as a hang.
constexpr int kHangSeconds = 120;

long MaxRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Cancels the render whose flag it holds when the deadline passes.
class Watchdog {
public:
    Watchdog() : m_Thread([this] { Run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void Arm(std::atomic<bool>* flag) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Flag = flag;
        m_Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
        m_Wake.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Flag = nullptr;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_Lock);
        while (!m_Stop) {
            if (m_Flag && std::chrono::steady_clock::now() >= m_Deadline) {
                m_Flag->store(true);
                m_Flag = nullptr;
            }
            m_Wake.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::atomic<bool>* m_Flag = nullptr;
    std::chrono::steady_clock::time_point m_Deadline;
    bool m_Stop = false;
    std::thread m_Thread;
};

// Renders one page into a bitmap of at most kMaxSide pixels a side, with annotations.
// False when the render was cancelled.
bool RenderPage(CPDF_Document* doc,
                int index,
                const std::shared_ptr<CPDF_DocRenderData>& data,
                std::atomic<bool>* cancel) {
    CPDF_Dictionary* dict = doc->GetPage(index);
    if (!dict)
        return true;
    CPDF_Page page(doc, dict);
    page.ParseContent();
    double w = page.GetPageWidth() * kDpi / 72, h = page.GetPageHeight() * kDpi / 72;
    if (!(w > 0) || !(h > 0))
        return true;
    const double scale = std::min(1.0, kMaxSide / std::max(w, h));
    const int width = std::max(1, int(w * scale)), height = std::max(1, int(h * scale));
    CFX_DIBitmap bitmap;
    if (!bitmap.Create(width, height, FXDIB_Rgb32))
        return true;
    CFX_FxgeDevice device;
    if (!device.Attach(&bitmap))
        return true;
    CPDF_RenderOptions options;
    options.SetFromCallerFlags(FPDF_ANNOT);
    options.m_pCancel = cancel;
    CPDF_RenderContext context(&page, data);
    CFX_Matrix matrix;
    page.GetDisplayMatrix(matrix, 0, 0, width, height, 0);
    context.AppendLayer(&page, matrix);
    context.AppendAnnotLayers(&page, matrix, &options, true);
    CPDF_ProgressiveRenderer renderer(&context, &device, &options);
    renderer.Start(nullptr);
    return renderer.GetStatus() == CPDF_ProgressiveRenderer::Done;
}

// A one-page PDF with the given media box and content.
QByteArray MakePdf(const QByteArray& mediaBox, const QByteArray& content, const QByteArray& resources) {
    QByteArray pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n";
    pdf += "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n";
    pdf += "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[" + mediaBox + "]/Resources " + resources +
           "/Contents 4 0 R>> endobj\n";
    pdf += "4 0 obj <</Length " + QByteArray::number(content.size()) + ">>stream\n" + content +
           "\nendstream endobj\n";
    pdf += "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";
    return pdf;
}

}  // namespace

class TestRenderSanitize : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void everyCorpusPage_data() { AddCorpusRows(25); }
    void everyCorpusPage() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        Watchdog watchdog;
        QStringList hangs;
        int pages = 0;
        for (const QString& file : files) {
            FPDF_DOCUMENT handle = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
            if (!handle)
                continue;
            CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
            auto data = std::make_shared<CPDF_DocRenderData>(doc);
            for (int i = 0; i < doc->GetPageCount(); ++i) {
                std::atomic<bool> cancel{false};
                watchdog.Arm(&cancel);
                if (!RenderPage(doc, i, data, &cancel))
                    hangs << QString("%1 page %2").arg(file).arg(i + 1);
                watchdog.Disarm();
                ++pages;
            }
            FPDF_CloseDocument(handle);
        }
        qInfo("%d pages rendered, peak memory so far %ld MiB", pages, MaxRssKiB() / 1024);
        QVERIFY2(hangs.isEmpty(),
                 qPrintable("pages still rendering after the time limit: " + hangs.join(", ")));
    }

    // A pause that cancels: the render stops at its next check and later calls do nothing.
    void cancelFromPause() {
        QByteArray content;
        for (int i = 0; i < 5000; ++i)
            content += "0 0 1 rg 10 10 80 80 re f 1 0 0 RG 2 w 0 0 m 100 100 l S\n";
        const QByteArray pdf = MakePdf("0 0 100 100", content, "<<>>");
        FPDF_DOCUMENT handle = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(handle);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        CPDF_Page page(doc, doc->GetPage(0));
        page.ParseContent();
        CFX_FxgeDevice device;
        QVERIFY(device.Create(100, 100, FXDIB_Argb));
        CPDF_RenderContext context(&page);
        context.AppendLayer(&page, CFX_Matrix(1, 0, 0, -1, 0, 100));
        std::atomic<bool> cancel{false};
        CPDF_RenderOptions options;
        options.m_pCancel = &cancel;
        struct CancellingPause : IFX_Pause {
            std::atomic<bool>* flag = nullptr;
            int calls = 0;
            bool NeedToPauseNow() override {
                ++calls;
                flag->store(true);
                return true;
            }
        } pause;
        pause.flag = &cancel;
        CPDF_ProgressiveRenderer renderer(&context, &device, &options);
        renderer.Start(&pause);
        QCOMPARE(pause.calls, 1);
        renderer.Continue(&pause);
        QCOMPARE(renderer.GetStatus(), CPDF_ProgressiveRenderer::Failed);
        QCOMPARE(pause.calls, 1);  // stopped at the first object after the pause
        renderer.Continue(&pause);
        QCOMPARE(renderer.GetStatus(), CPDF_ProgressiveRenderer::Failed);
        FPDF_CloseDocument(handle);
    }

    // Pages far larger than any bitmap: rendered through the page entries into a small
    // bitmap, with layers, pattern cells and shading rasters that would be page-sized.
    void hugePages_data() {
        QTest::addColumn<QByteArray>("mediaBox");
        QTest::addColumn<int>("displaySize");
        QTest::newRow("huge media box") << QByteArray("0 0 14400000 14400000") << 200;
        QTest::newRow("huge display size") << QByteArray("0 0 1000 1000") << 50000000;
        QTest::newRow("negative and inverted box") << QByteArray("1e9 1e9 -1e9 -1e9") << 300;
    }

    void hugePages() {
        QFETCH(QByteArray, mediaBox);
        QFETCH(int, displaySize);
        // A soft-masked group, a tiling pattern, a function-based shading and an image, each
        // covering the whole page.
        const QByteArray content =
            "q /SM gs 0 0 1 rg -1e9 -1e9 2e9 2e9 re f Q "
            "q /Pattern cs /P0 scn -1e9 -1e9 2e9 2e9 re f Q "
            "q /Sh0 sh Q "
            "q 1e8 0 0 1e8 0 0 cm /Im Do Q";
        const QByteArray resources =
            "<</ExtGState<</SM<</SMask<</S/Luminosity/G 5 0 R>>>>>>"
            "/Pattern<</P0 6 0 R>>"
            "/Shading<</Sh0<</ShadingType 1/ColorSpace/DeviceGray/Domain[0 1e9 0 1e9]"
            "/Function<</FunctionType 2/Domain[0 1e9]/C0[0]/C1[1]/N 1>>>>>>"
            "/XObject<</Im 7 0 R>>>>";
        QByteArray pdf = MakePdf(mediaBox, content, resources);
        pdf.replace("trailer <</Root 1 0 R/Size 5>>",
                    "5 0 obj <</Type/XObject/Subtype/Form/BBox[-1e9 -1e9 1e9 1e9]"
                    "/Group<</S/Transparency>>/Length 24>>stream\n"
                    "1 g -1e9 -1e9 2e9 2e9 re f\nendstream endobj\n"
                    "6 0 obj <</PatternType 1/PaintType 1/TilingType 1"
                    "/BBox[0 0 1e8 1e8]/XStep 1e8/YStep 1e8/Resources<<>>"
                    "/Length 17>>stream\n1 0 0 rg 0 0 1e7 1e7 re f\nendstream endobj\n"
                    "7 0 obj <</Type/XObject/Subtype/Image/Width 2/Height 2"
                    "/ColorSpace/DeviceGray/BitsPerComponent 8/Length 4>>stream\n"
                    "\x10\x80\x80\xf0\nendstream endobj\n"
                    "trailer <</Root 1 0 R/Size 8>>");
        FPDF_DOCUMENT handle = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(handle);
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        CPDF_Page pdfPage(doc, doc->GetPage(0));
        FPDF_PAGE page = reinterpret_cast<FPDF_PAGE>(&pdfPage);
        const long before = MaxRssKiB();
        FPDF_BITMAP bitmap = FPDFBitmap_Create(300, 300, 0);
        QVERIFY(bitmap);
        FPDFBitmap_FillRect(bitmap, 0, 0, 300, 300, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, displaySize, displaySize, 0, FPDF_ANNOT);
        FPDF_RenderPageBitmap(bitmap, page, -displaySize / 2, -displaySize / 2, displaySize, displaySize, 1,
                              0);
        FPDFBitmap_Destroy(bitmap);
        // Nothing close to the page's size (gigapixels) was allocated.
        QVERIFY2(MaxRssKiB() - before < 512 * 1024, qPrintable(QString::number(MaxRssKiB() - before)));
        FPDF_CloseDocument(handle);
    }
};

QTEST_GUILESS_MAIN(TestRenderSanitize)
#include "tst_render_sanitize.moc"
