// Render devices, the bitmap entries and page rendering of small generated pages.
#include <QtTest>
#include <atomic>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"

namespace {

// A one-page PDF (100 x 100 points) with the given content stream; offsets are left to the
// parser's repair.
QByteArray MakePdf(const QByteArray& content, const QByteArray& resources = "<<>>") {
    QByteArray pdf = "%PDF-1.4\n";
    pdf += "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n";
    pdf += "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n";
    pdf += "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources " + resources +
           "/Contents 4 0 R>> endobj\n";
    pdf += "4 0 obj <</Length " + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream endobj\n";
    pdf += "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";
    return pdf;
}

uint32_t Pixel(FPDF_BITMAP bmp, int x, int y) {
    auto* line = static_cast<uint8_t*>(FPDFBitmap_GetBuffer(bmp)) + y * FPDFBitmap_GetStride(bmp);
    return reinterpret_cast<uint32_t*>(line)[x] & 0xFFFFFF;
}

}  // namespace

class TestRender : public QObject {
    Q_OBJECT

private slots:
    void bitmapEntries() {
        QVERIFY(!FPDFBitmap_Create(0, 10, 0));
        QVERIFY(!FPDFBitmap_Create(-5, 10, 1));
        QVERIFY(!FPDFBitmap_Create(1 << 20, 1 << 20, 1));  // refused before allocating
        FPDF_BITMAP bmp = FPDFBitmap_Create(10, 8, 0);
        QVERIFY(bmp);
        QCOMPARE(FPDFBitmap_GetStride(bmp), 40);
        FPDFBitmap_FillRect(bmp, -5, -5, 8, 8, 0xFF123456);  // clipped to the bitmap
        QCOMPARE(Pixel(bmp, 2, 2), 0x123456u);
        QCOMPARE(Pixel(bmp, 3, 3), 0u);
        FPDFBitmap_Destroy(bmp);
    }

    void deviceDrawsIntoTheBitmapBuffer() {
        CFX_DIBitmap bitmap;
        QVERIFY(bitmap.Create(20, 20, FXDIB_Rgb32));
        CFX_FxgeDevice device;
        QVERIFY(device.Attach(&bitmap));
        QCOMPARE(device.GetWidth(), 20);
        FX_RECT all(0, 0, 20, 20);
        device.FillRect(&all, 0xFFFFFFFF);
        // Clip to the left half, then fill everything red: only the left half turns red.
        device.SaveState();
        device.SetClip_Rect(FX_RECT(0, 0, 10, 20));
        QCOMPARE(device.GetClipBox(), FX_RECT(0, 0, 10, 20));
        CFX_PathData path;
        path.AppendRect(0, 0, 20, 20);
        device.DrawPath(&path, nullptr, nullptr, 0xFFFF0000, 0, FXFILL_WINDING);
        device.RestoreState(false);
        QCOMPARE(device.GetClipBox(), FX_RECT(0, 0, 20, 20));
        QCOMPARE(bitmap.GetPixel(5, 5) & 0xFFFFFF, 0xFF0000u);
        QCOMPARE(bitmap.GetPixel(15, 5) & 0xFFFFFF, 0xFFFFFFu);
        // A dashed 2-unit stroke along y = 15: dash 4 on, 4 off.
        CFX_GraphStateData gs;
        gs.m_LineWidth = 2;
        gs.m_DashArray = {4, 4};
        CFX_PathData line;
        line.AppendPoint(0, 15, FXPT_MOVETO);
        line.AppendPoint(20, 15, FXPT_LINETO);
        device.DrawPath(&line, nullptr, &gs, 0, 0xFF0000FF, FXFILL_NONE);
        QCOMPARE(bitmap.GetPixel(2, 15) & 0xFFFFFF, 0x0000FFu);
        QCOMPARE(bitmap.GetPixel(6, 15) & 0xFFFFFF, 0xFF0000u);  // the gap shows the red fill
    }

    void fillRulesAndClipping_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<uint>("rgb");
        // Two nested squares drawn the same way round: even-odd leaves a hole, non-zero does not.
        QByteArray nested = "0 0 100 100 re 25 25 50 50 re ";
        QTest::newRow("nonzero") << QByteArray("1 0 0 rg " + nested + "f") << 50 << 50 << 0xFF0000u;
        QTest::newRow("evenodd") << QByteArray("1 0 0 rg " + nested + "f*") << 50 << 50 << 0xFFFFFFu;
        QTest::newRow("clip inside") << QByteArray("10 10 30 30 re W n 0 0 1 rg 0 0 100 100 re f") << 20 << 75
                                     << 0x0000FFu;
        QTest::newRow("clip outside") << QByteArray("10 10 30 30 re W n 0 0 1 rg 0 0 100 100 re f") << 75 << 20
                                      << 0xFFFFFFu;
        QTest::newRow("state restored") << QByteArray("q 10 10 30 30 re W n Q 0 1 0 rg 0 0 100 100 re f") << 75
                                        << 20 << 0x00FF00u;
        QTest::newRow("half alpha") << QByteArray("/G gs 0 0 0 rg 0 0 100 100 re f") << 50 << 50 << 0x808080u;
        QTest::newRow("cmyk") << QByteArray("0 1 1 0 k 0 0 100 100 re f") << 50 << 50 << 0xFF0000u;
    }

    void fillRulesAndClipping() {
        QFETCH(QByteArray, content);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(uint, rgb);
        QByteArray pdf = MakePdf(content, "<</ExtGState<</G<</ca 0.5>>>>>>");
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdfDoc = CPDFDocumentFromFPDFDocument(doc);
        CPDF_Page page(pdfDoc, pdfDoc->GetPage(0));
        FPDF_BITMAP bmp = FPDFBitmap_Create(100, 100, 0);
        FPDFBitmap_FillRect(bmp, 0, 0, 100, 100, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bmp, reinterpret_cast<FPDF_PAGE>(&page), 0, 0, 100, 100, 0, 0);
        uint32_t got = Pixel(bmp, x, y);
        auto near = [](uint32_t a, uint32_t b) {
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 3)
                    return false;
            return true;
        };
        QVERIFY2(near(got, rgb), qPrintable(QString::number(got, 16)));
        FPDFBitmap_Destroy(bmp);
        FPDF_CloseDocument(doc);
    }

    void cancelledRenderStops() {
        QByteArray content;
        for (int i = 0; i < 2000; ++i)
            content += "0 0 1 rg 10 10 80 80 re f\n";
        QByteArray pdf = MakePdf(content);
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdfDoc = CPDFDocumentFromFPDFDocument(doc);
        CPDF_Page page(pdfDoc, pdfDoc->GetPage(0));
        page.ParseContent();
        CFX_FxgeDevice device;
        QVERIFY(device.Create(100, 100, FXDIB_Argb));
        CPDF_RenderContext context(&page);
        context.AppendLayer(&page, CFX_Matrix(1, 0, 0, -1, 0, 100));
        std::atomic<bool> cancel{true};
        CPDF_RenderOptions options;
        options.m_pCancel = &cancel;
        CPDF_ProgressiveRenderer renderer(&context, &device, &options);
        renderer.Start(nullptr);
        QCOMPARE(renderer.GetStatus(), CPDF_ProgressiveRenderer::Failed);
        QCOMPARE(device.GetBitmap()->GetPixel(50, 50) >> 24, 0u);  // nothing painted

        // A pause stops between objects; Continue finishes.
        struct Always : IFX_Pause {
            bool NeedToPauseNow() override { return true; }
        } pause;
        cancel = false;
        CPDF_ProgressiveRenderer second(&context, &device, &options);
        second.Start(&pause);
        QCOMPARE(second.GetStatus(), CPDF_ProgressiveRenderer::ToBeContinued);
        while (second.GetStatus() == CPDF_ProgressiveRenderer::ToBeContinued)
            second.Continue(nullptr);
        QCOMPARE(second.GetStatus(), CPDF_ProgressiveRenderer::Done);
        QCOMPARE(device.GetBitmap()->GetPixel(50, 50), 0xFF0000FFu);
        FPDF_CloseDocument(doc);
    }
};

QTEST_GUILESS_MAIN(TestRender)
#include "tst_render.moc"
