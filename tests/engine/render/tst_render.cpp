// Render devices, the bitmap entries and page rendering of small generated pages.
#include <QtTest>
#include <atomic>

#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_graphicstates.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_blend.h"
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

// A one-page PDF (100 x 100 points) with entries added to the catalog and the page, and
// extra objects numbered from 5.
QByteArray MakeDoc(const QByteArray& content,
                   const QByteArray& resources,
                   const QByteArray& pageExtra,
                   const QByteArray& catalogExtra = QByteArray(),
                   const QList<QByteArray>& objects = {}) {
    QByteArray pdf = "%PDF-1.5\n";
    pdf += "1 0 obj <</Type/Catalog/Pages 2 0 R " + catalogExtra + ">> endobj\n";
    pdf += "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n";
    pdf += "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources " + resources + " " +
           pageExtra + "/Contents 4 0 R>> endobj\n";
    pdf += "4 0 obj <</Length " + QByteArray::number(content.size()) + ">>stream\n" + content +
           "\nendstream endobj\n";
    for (int i = 0; i < objects.size(); ++i)
        pdf += QByteArray::number(5 + i) + " 0 obj " + objects[i] + " endobj\n";
    pdf += "trailer <</Root 1 0 R/Size " + QByteArray::number(5 + objects.size()) + ">>\n%%EOF\n";
    return pdf;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Renders page 1 of pdf at 1 pixel per point on white through the bitmap device, with the
// given options; returns the page as an RGB32 image.
QImage RenderFirstPage(CPDF_Document* pdfDoc, const CPDF_RenderOptions& options, bool annotations) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CPDF_Page page(pdfDoc, pdfDoc->GetPage(0));
        page.ParseContent();
        CFX_DIBitmap bitmap;
        bitmap.Create(100, 100, FXDIB_Rgb32, image.bits(), image.bytesPerLine());
        CFX_FxgeDevice device;
        device.Attach(&bitmap);
        CPDF_RenderContext context(&page);
        CFX_Matrix matrix(1, 0, 0, -1, 0, 100);
        context.AppendLayer(&page, matrix);
        if (annotations)
            context.AppendAnnotLayers(&page, matrix, &options, true);
        CPDF_ProgressiveRenderer renderer(&context, &device, &options);
        renderer.Start(nullptr);
    }
    return image;
}

QImage RenderDoc(const QByteArray& pdf,
                 const CPDF_RenderOptions& options = CPDF_RenderOptions(),
                 bool annotations = false) {
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    if (!doc)
        return QImage();
    QImage image = RenderFirstPage(CPDFDocumentFromFPDFDocument(doc), options, annotations);
    FPDF_CloseDocument(doc);
    return image;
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

    // Line widths are in the user space of the moment of painting: text outlines stroked
    // under a scaling cm get the scaled width (the text matrix holds that cm already), and a
    // line far thinner than a pixel shows light rather than as a whole black pixel.
    void strokeWidthsFollowUserSpace() {
        const QByteArray font = "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>";
        // "I" stroked with 4 units under a quarter scale: two one-pixel edges of the stem.
        const QImage text = RenderDoc(MakePdf("0 0 0 RG 4 w q 0.25 0 0 0.25 0 0 cm BT 1 Tr /F1 1 Tf "
                                              "240 0 0 240 160 60 Tm (I) Tj ET Q",
                                              font));
        QVERIFY(!text.isNull());
        int dark = 0;
        for (int x = 0; x < 100; ++x)
            dark += qGray(text.pixel(x, 70)) < 200;
        QVERIFY2(dark >= 2 && dark <= 5, qPrintable(QString("dark pixels across the stem: %1").arg(dark)));
        // A line of width 0.1 (written as -0.1) along the middle of pixel row 49.
        const QImage thin = RenderDoc(MakePdf("0 0 0 RG -0.1 w 10 50.5 m 90 50.5 l S"));
        int darkest = 255;
        for (int y = 45; y < 55; ++y)
            darkest = std::min(darkest, qGray(thin.pixel(50, y)));
        QVERIFY2(darkest > 128 && darkest < 250, qPrintable(QString("darkest: %1").arg(darkest)));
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

    // The matrix entry draws the page at its exact scale: a page of 37.5 pixels covers half of its
    // last pixel column, where the whole-pixel entry stretches it to 38.
    void exactScaleRender_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QVector<float>>("matrix");  // a b c d e f, then an optional clip l t r b
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<int>("expect");  // 0 black, 1 partly covered, 2 white
        const QByteArray full("0 0 0 rg 0 0 100 100 re f");
        const QByteArray leftHalf("0 0 0 rg 0 0 50 100 re f");
        QTest::newRow("inside at 3/8") << full << QVector<float>{0.375f, 0, 0, 0.375f, 0, 0} << QPoint(36, 20) << 0;
        QTest::newRow("partial last column") << full << QVector<float>{0.375f, 0, 0, 0.375f, 0, 0} << QPoint(37, 20)
                                             << 1;
        QTest::newRow("translated") << full << QVector<float>{1, 0, 0, 1, 20, 0} << QPoint(10, 50) << 2;
        QTest::newRow("translated page") << full << QVector<float>{1, 0, 0, 1, 20, 0} << QPoint(25, 50) << 0;
        QTest::newRow("quarter turn") << leftHalf << QVector<float>{0, 1, -1, 0, 100, 0} << QPoint(50, 25) << 0;
        QTest::newRow("quarter turn, other half") << leftHalf << QVector<float>{0, 1, -1, 0, 100, 0}
                                                  << QPoint(50, 75) << 2;
        QTest::newRow("clipped out") << full << QVector<float>{1, 0, 0, 1, 0, 0, 0, 0, 50, 100} << QPoint(75, 50) << 2;
        QTest::newRow("clipped in") << full << QVector<float>{1, 0, 0, 1, 0, 0, 0, 0, 50, 100} << QPoint(25, 50) << 0;
        QTest::newRow("not finite: nothing drawn") << full << QVector<float>{qQNaN(), 0, 0, 1, 0, 0} << QPoint(50, 50)
                                                   << 2;
    }
    void exactScaleRender() {
        QFETCH(QByteArray, content);
        QFETCH(QVector<float>, matrix);
        QFETCH(QPoint, probe);
        QFETCH(int, expect);
        const QByteArray pdf = MakePdf(content);
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        FPDF_PAGE page = FPDF_LoadPage(doc, 0);
        QVERIFY(page);
        FPDF_BITMAP bmp = FPDFBitmap_Create(130, 100, 0);
        FPDFBitmap_FillRect(bmp, 0, 0, 130, 100, 0xFFFFFFFF);
        const FS_MATRIX m{matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
        FS_RECTF clip{0, 0, 0, 0};
        if (matrix.size() == 10)
            clip = FS_RECTF{matrix[6], matrix[7], matrix[8], matrix[9]};
        FPDF_RenderPageBitmapWithMatrix(bmp, page, &m, matrix.size() == 10 ? &clip : nullptr, 0);
        const int grey = int(Pixel(bmp, probe.x(), probe.y()) & 0xFF);
        const int got = grey < 30 ? 0 : grey > 225 ? 2 : 1;
        QVERIFY2(got == expect, qPrintable(QString("grey %1").arg(grey)));
        FPDF_RenderPageBitmapWithMatrix(bmp, page, nullptr, nullptr, 0);  // refused, no crash
        FPDFBitmap_Destroy(bmp);
        FPDF_ClosePage(page);
        FPDF_CloseDocument(doc);
    }

    // An image under a quarter turn (turned in memory before it is drawn) keeps its pixels where
    // the matrix puts them, for the two turns and the two mirrorings across a diagonal, with and
    // without smoothing.
    void quarterTurnImages_data() {
        QTest::addColumn<QVector<float>>("matrix");
        QTest::addColumn<bool>("interpolate");
        const QVector<QVector<float>> matrices{{0, 100, -100, 0, 100, 0},
                                               {0, -100, 100, 0, 0, 100},
                                               {0, 100, 100, 0, 0, 0},
                                               {0, -100, -100, 0, 100, 100}};
        const char* names[] = {"quarter turn", "three quarter turn", "mirrored", "mirrored other way"};
        for (int i = 0; i < matrices.size(); ++i) {
            QTest::newRow(names[i]) << matrices[i] << false;
            QTest::newRow(qPrintable(QString(names[i]) + ", smooth")) << matrices[i] << true;
        }
    }
    void quarterTurnImages() {
        QFETCH(QVector<float>, matrix);
        QFETCH(bool, interpolate);
        QByteArray content = "q";
        for (float v : matrix)
            content += " " + QByteArray::number(v);
        content += " cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx";
        content += interpolate ? " /I true" : "";
        content += " ID ff0000 00ff00 0000ff ffffff> EI Q";
        const QImage page = RenderDoc(MakePdf(content));
        QVERIFY(!page.isNull());
        // Row by row from the top: red, green, then blue, white.
        const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                const float ux = (i + 0.5f) / 2, uy = 1 - (j + 0.5f) / 2;
                const float px = matrix[0] * ux + matrix[2] * uy + matrix[4];
                const float py = matrix[1] * ux + matrix[3] * uy + matrix[5];
                const QRgb got = page.pixel(int(px), int(100 - py));
                const QRgb want = colours[j * 2 + i];
                const bool near = std::abs(qRed(got) - qRed(want)) <= 8 &&
                                  std::abs(qGreen(got) - qGreen(want)) <= 8 &&
                                  std::abs(qBlue(got) - qBlue(want)) <= 8;
                QVERIFY2(near, qPrintable(QString("pixel %1,%2: %3").arg(i).arg(j).arg(got, 0, 16)));
            }
        }
    }

    void nonSeparableBlendColours_data() {
        QTest::addColumn<int>("blend");
        QTest::addColumn<uint>("backdrop");
        QTest::addColumn<uint>("source");
        QTest::addColumn<uint>("expected");
        // Grey has no hue or saturation: Hue and Saturation of grey over a colour give the
        // colour's luminosity as grey; Color keeps the source's hue at the backdrop's luminosity.
        QTest::newRow("hue of grey source") << FXDIB_BLEND_HUE << 0xFF0000u << 0x808080u << 0x4C4C4Cu;
        QTest::newRow("hue of red over grey") << FXDIB_BLEND_HUE << 0x808080u << 0xFF0000u << 0x808080u;
        QTest::newRow("saturation of grey") << FXDIB_BLEND_SATURATION << 0xFF0000u << 0x808080u << 0x4C4C4Cu;
        QTest::newRow("color of red over white") << FXDIB_BLEND_COLOR << 0xFFFFFFu << 0xFF0000u << 0xFFFFFFu;
        QTest::newRow("color of red over grey") << FXDIB_BLEND_COLOR << 0x808080u << 0xFF0000u << 0xFF4A4Au;
        QTest::newRow("luminosity of black") << FXDIB_BLEND_LUMINOSITY << 0x00FF00u << 0x000000u << 0x000000u;
        QTest::newRow("luminosity of white") << FXDIB_BLEND_LUMINOSITY << 0x0000FFu << 0xFFFFFFu << 0xFFFFFFu;
        QTest::newRow("luminosity of grey over red")
            << FXDIB_BLEND_LUMINOSITY << 0xFF0000u << 0x808080u << 0xFF4A4Au;
    }

    void nonSeparableBlendColours() {
        QFETCH(int, blend);
        QFETCH(uint, backdrop);
        QFETCH(uint, source);
        QFETCH(uint, expected);
        const int b[3] = {int(backdrop >> 16) & 0xFF, int(backdrop >> 8) & 0xFF, int(backdrop) & 0xFF};
        const int s[3] = {int(source >> 16) & 0xFF, int(source >> 8) & 0xFF, int(source) & 0xFF};
        int out[3];
        BlendNonSeparableColour(blend, b, s, out);
        const uint got = uint(out[0] << 16 | out[1] << 8 | out[2]);
        QVERIFY2(Near(got, expected), qPrintable(QString::number(got, 16)));
    }

    // Page-level blending: non-separable modes against the backdrop, and a page that is a
    // transparency group blending with an empty backdrop rather than the white paper.
    void blendModesOnPages_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("pageExtra");
        QTest::addColumn<uint>("rgb");
        const QByteArray red = "1 0 0 rg 0 0 100 100 re f ";
        QTest::newRow("luminosity") << QByteArray(red + "/Lum gs 0.5 g 0 0 100 100 re f") << QByteArray()
                                    << 0xFF4A4Au;
        QTest::newRow("color over white")
            << QByteArray("/Col gs 1 0 0 rg 0 0 100 100 re f") << QByteArray() << 0xFFFFFFu;
        QTest::newRow("difference on paper")
            << QByteArray("/Diff gs 1 0 0 rg 0 0 100 100 re f") << QByteArray() << 0x00FFFFu;
        QTest::newRow("difference in page group") << QByteArray("/Diff gs 1 0 0 rg 0 0 100 100 re f")
                                                  << QByteArray("/Group<</S/Transparency>>") << 0xFF0000u;
        QTest::newRow("luminosity in page group") << QByteArray(red + "/Lum gs 0.5 g 0 0 100 100 re f")
                                                  << QByteArray("/Group<</S/Transparency>>") << 0xFF4A4Au;
    }

    void blendModesOnPages() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, pageExtra);
        QFETCH(uint, rgb);
        const QByteArray resources =
            "<</ExtGState<</Lum<</BM/Luminosity>>/Col<</BM/Color>>/Diff<</BM/Difference>>>>>>";
        QImage image = RenderDoc(MakeDoc(content, resources, pageExtra));
        QVERIFY(!image.isNull());
        const uint got = image.pixel(50, 50) & 0xFFFFFF;
        QVERIFY2(Near(got, rgb, 4), qPrintable(QString::number(got, 16)));
    }

    // In a knockout group each object composites with the group's backdrop, not with the
    // group's earlier objects; without knockout they mix.
    void knockoutGroups_data() {
        QTest::addColumn<QByteArray>("knockout");
        QTest::addColumn<uint>("overlap");
        QTest::newRow("knockout") << QByteArray("true") << 0x8080FFu;
        QTest::newRow("no knockout") << QByteArray("false") << 0x800080u;
    }

    void knockoutGroups() {
        QFETCH(QByteArray, knockout);
        QFETCH(uint, overlap);
        const QByteArray form = "1 0 0 rg 0 0 60 100 re f /Half gs 0 0 1 rg 40 0 60 100 re f";
        const QByteArray pdf =
            MakeDoc("/G Do", "<</XObject<</G 5 0 R>>>>", QByteArray(), QByteArray(),
                    {"<</Type/XObject/Subtype/Form/BBox[0 0 100 100]/Group<</S/Transparency/I true/K " +
                     knockout + ">>/Resources<</ExtGState<</Half<</ca 0.5>>>>>>/Length " +
                     QByteArray::number(form.size()) + ">>stream\n" + form + "\nendstream"});
        QImage image = RenderDoc(pdf);
        QVERIFY(!image.isNull());
        QVERIFY(Near(image.pixel(20, 50) & 0xFFFFFF, 0xFF0000u, 4));
        const uint got = image.pixel(50, 50) & 0xFFFFFF;
        QVERIFY2(Near(got, overlap, 4), qPrintable(QString::number(got, 16)));
        QVERIFY(Near(image.pixel(80, 50) & 0xFFFFFF, 0x8080FFu, 4));
    }

    // Optional content: marked content and form XObjects with /OC follow the document's
    // default configuration for the usage, or a caller's context with states set.
    void optionalContent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("usage");  // -1: no context given (View), 0 View context, 2 Print
        QTest::addColumn<bool>("setOn");
        QTest::addColumn<bool>("drawn");
        const QByteArray marked = "/OC /Off BDC 0 0 1 rg 0 0 100 100 re f EMC";
        const QByteArray form = "/Fm Do";
        QTest::newRow("hidden group") << marked << -1 << false << false;
        QTest::newRow("visible group")
            << QByteArray("/OC /On BDC 0 0 1 rg 0 0 100 100 re f EMC") << -1 << false << true;
        QTest::newRow("hidden form") << form << -1 << false << false;
        QTest::newRow("view context") << marked << 0 << false << false;
        QTest::newRow("state set on") << marked << 0 << true << true;
        QTest::newRow("print state on") << marked << 2 << false << true;
        QTest::newRow("membership all on")
            << QByteArray("/OC /Both BDC 0 0 1 rg 0 0 100 100 re f EMC") << -1 << false << false;
    }

    void optionalContent() {
        QFETCH(QByteArray, content);
        QFETCH(int, usage);
        QFETCH(bool, setOn);
        QFETCH(bool, drawn);
        // 5: hidden group (printed), 6: visible group, 7: form drawing blue, hidden by group 5,
        // 8: membership dictionary that needs both groups on.
        const QByteArray pdf = MakeDoc(
            content, "<</Properties<</Off 5 0 R/On 6 0 R/Both 8 0 R>>/XObject<</Fm 7 0 R>>>>", QByteArray(),
            "/OCProperties<</OCGs[5 0 R 6 0 R]/D<</OFF[5 0 R]/AS[<</Event/Print/Category[/Print]/OCGs[5 0 "
            "R]>>]>>>>",
            {"<</Type/OCG/Name(off)/Usage<</Print<</PrintState/ON>>>>>>", "<</Type/OCG/Name(on)>>",
             "<</Type/XObject/Subtype/Form/BBox[0 0 100 100]/OC 5 0 R/Length 27>>stream\n0 0 1 rg 0 0 100 "
             "100 re "
             "f\nendstream",
             "<</Type/OCMD/OCGs[5 0 R 6 0 R]/P/AllOn>>"});
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdfDoc = CPDFDocumentFromFPDFDocument(doc);
        CPDF_OCContext context(pdfDoc, usage == 2 ? CPDF_OCContext::Print : CPDF_OCContext::View);
        if (setOn)
            context.SetOCGState(
                pdfDoc->GetRoot()->GetDictBy("OCProperties")->GetArrayBy("OCGs")->GetDictAt(0), true);
        CPDF_RenderOptions options;
        if (usage >= 0)
            options.m_pOCContext = &context;
        QImage image = RenderFirstPage(pdfDoc, options, false);
        FPDF_CloseDocument(doc);
        QVERIFY(!image.isNull());
        QCOMPARE((image.pixel(50, 50) & 0xFFFFFF) == 0x0000FFu, drawn);
    }

    // Drawing annotations saved without an appearance are drawn from their geometry.
    void annotationsWithoutAppearance_data() {
        QTest::addColumn<QByteArray>("annot");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<uint>("rgb");
        const QByteArray square = "/Subtype/Square/Rect[10 10 90 90]/C[1 0 0]/IC[0 0 1]/BS<</W 4>>";
        QTest::newRow("square border") << square << 12 << 50 << 0xFF0000u;
        QTest::newRow("square interior") << square << 50 << 50 << 0x0000FFu;
        QTest::newRow("circle interior")
            << QByteArray("/Subtype/Circle/Rect[10 10 90 90]/IC[0 1 0]") << 50 << 50 << 0x00FF00u;
        QTest::newRow("circle corner")
            << QByteArray("/Subtype/Circle/Rect[10 10 90 90]/IC[0 1 0]") << 12 << 12 << 0xFFFFFFu;
        QTest::newRow("line") << QByteArray(
                                     "/Subtype/Line/Rect[0 0 100 100]/L[0 50 100 50]/C[0 0 0]/BS<</W 6>>")
                              << 50 << 50 << 0x000000u;
        QTest::newRow("polygon")
            << QByteArray("/Subtype/Polygon/Rect[0 0 100 100]/Vertices[10 10 90 10 50 90]/IC[1 0 0]") << 50
            << 60 << 0xFF0000u;
        QTest::newRow("polyline")
            << QByteArray("/Subtype/PolyLine/Rect[0 0 100 100]/Vertices[0 50 100 50]/C[0 0 1]/Border[0 0 6]")
            << 50 << 50 << 0x0000FFu;
        QTest::newRow("ink")
            << QByteArray("/Subtype/Ink/Rect[0 0 100 100]/InkList[[50 0 50 100]]/C[0 1 0]/BS<</W 6>>") << 50
            << 50 << 0x00FF00u;
        QTest::newRow("half opacity")
            << QByteArray("/Subtype/Square/Rect[0 0 100 100]/IC[0 0 0]/CA 0.5") << 50 << 50 << 0x808080u;
        QTest::newRow("no colour") << QByteArray("/Subtype/Square/Rect[10 10 90 90]") << 10 << 50
                                   << 0xFFFFFFu;
        QTest::newRow("hidden") << QByteArray("/Subtype/Square/Rect[0 0 100 100]/IC[0 0 0]/F 2") << 50 << 50
                                << 0xFFFFFFu;
        QTest::newRow("empty appearance kept")
            << QByteArray("/Subtype/Square/Rect[0 0 100 100]/IC[0 0 0]/AP<<>>") << 50 << 50 << 0xFFFFFFu;
        // Text markup is drawn from its quadrilaterals: a highlight fills them, an underline and
        // a strike-out run along them, and markup without a colour draws nothing.
        const QByteArray quads = "/Rect[0 10 100 80]/QuadPoints[10 80 90 80 10 10 90 10]";
        QTest::newRow("highlight") << "/Subtype/Highlight/C[1 1 0]" + quads << 50 << 50 << 0xFFFF00u;
        QTest::newRow("highlight outside its quadrilateral")
            << "/Subtype/Highlight/C[1 1 0]" + quads << 95 << 50 << 0xFFFFFFu;
        QTest::newRow("underline") << "/Subtype/Underline/C[1 0 0]" + quads << 50 << 15 << 0xFF0000u;
        QTest::newRow("above the underline") << "/Subtype/Underline/C[1 0 0]" + quads << 50 << 50 << 0xFFFFFFu;
        QTest::newRow("strike-out") << "/Subtype/StrikeOut/C[0 0 1]" + quads << 50 << 36 << 0x0000FFu;
        QTest::newRow("markup without colour") << "/Subtype/Highlight" + quads << 50 << 50 << 0xFFFFFFu;
        // A note without an appearance is its icon, at the icon's size in the top-left corner.
        QTest::newRow("text annotation")
            << QByteArray("/Subtype/Text/Rect[0 0 100 100]/C[1 0 0]") << 50 << 50 << 0xFFFFFFu;
        QTest::newRow("text annotation's icon")
            << QByteArray("/Subtype/Text/Rect[0 0 100 100]/C[1 0 0]") << 2 << 90 << 0xFF0000u;
    }

    void annotationsWithoutAppearance() {
        QFETCH(QByteArray, annot);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(uint, rgb);
        const QByteArray pdf =
            MakeDoc("", "<<>>", "/Annots[5 0 R]", QByteArray(), {"<</Type/Annot" + annot + ">>"});
        CPDF_RenderOptions options;
        QImage image = RenderDoc(pdf, options, true);
        QVERIFY(!image.isNull());
        const uint got = image.pixel(x, 100 - 1 - y) & 0xFFFFFF;
        QVERIFY2(Near(got, rgb, 6), qPrintable(QString::number(got, 16)));
    }

    // Axis-aligned images cover whole pixels: an image ending inside a pixel paints it.
    void imagesCoverWholePixels() {
        const QByteArray pdf = MakeDoc(
            "q 50.4 0 0 50.4 0 49.6 cm /Im Do Q", "<</XObject<</Im 5 0 R>>>>", QByteArray(), QByteArray(),
            {"<</Type/XObject/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceRGB/BitsPerComponent 8/Length "
             "3>>stream\n" +
             QByteArray("\xff\x00\x00", 3) + "\nendstream"});
        QImage image = RenderDoc(pdf);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixel(50, 25) & 0xFFFFFF, 0xFF0000u);  // the partly covered column
        QCOMPARE(image.pixel(25, 50) & 0xFFFFFF, 0xFF0000u);  // the partly covered row
        QCOMPARE(image.pixel(51, 25) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(image.pixel(25, 51) & 0xFFFFFF, 0xFFFFFFu);
    }

    // A 1-bit image mask of odd width drawn at its own size: samples of 0 paint the fill
    // colour, pixel for pixel, the last partial byte of each row included.
    void imageMaskPixels() {
        const QByteArray rows("\xa5\x38\xff\xf8\x00\x00", 6);
        const QByteArray pdf = MakeDoc(
            "q 13 0 0 3 10 50 cm 1 0 0 rg /Im Do Q", "<</XObject<</Im 5 0 R>>>>", QByteArray(), QByteArray(),
            {"<</Type/XObject/Subtype/Image/Width 13/Height 3/ImageMask true/Length 6>>stream\n" + rows +
             "\nendstream"});
        QImage image = RenderDoc(pdf);
        QVERIFY(!image.isNull());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 13; ++x) {
                const bool paints = ((uint8_t(rows[y * 2 + x / 8]) >> (7 - x % 8)) & 1) == 0;
                QCOMPARE(image.pixel(10 + x, 47 + y) & 0xFFFFFF, paints ? 0xFF0000u : 0xFFFFFFu);
            }
        }
    }

    // Tiling cells are cached per pattern, size and colour: one uncoloured pattern painted in
    // two colours shows both, and the same cell at another scale shows that scale.
    void tilingPatternCells() {
        const QByteArray content =
            "/CS0 cs 1 0 0 /P0 scn 0 0 50 50 re f 0 0 1 /P0 scn 50 0 50 50 re f "
            "1 0 0 /P1 scn 0 50 100 50 re f";
        const QByteArray cell =
            "/PatternType 1/PaintType 2/TilingType 1/BBox[0 0 10 10]/XStep 10/YStep 10"
            "/Resources<<>>/Length 13";
        const QByteArray pdf =
            MakeDoc(content, "<</ColorSpace<</CS0[/Pattern/DeviceRGB]>>/Pattern<</P0 5 0 R/P1 6 0 R>>>>",
                    QByteArray(), QByteArray(),
                    {"<<" + cell + ">>stream\n0 0 5 10 re f\nendstream",
                     "<<" + cell + "/Matrix[2 0 0 2 0 0]>>stream\n0 0 5 10 re f\nendstream"});
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass takes the cells from the cache
            QImage image = RenderFirstPage(CPDFDocumentFromFPDFDocument(doc), CPDF_RenderOptions(), false);
            QVERIFY(Near(image.pixel(2, 75) & 0xFFFFFF, 0xFF0000u, 8));
            QVERIFY(Near(image.pixel(7, 75) & 0xFFFFFF, 0xFFFFFFu, 8));
            QVERIFY(Near(image.pixel(52, 75) & 0xFFFFFF, 0x0000FFu, 8));
            // The same cell at twice the scale: cells of 20 pixels, the left 10 filled.
            QVERIFY(Near(image.pixel(5, 25) & 0xFFFFFF, 0xFF0000u, 8));
            QVERIFY(Near(image.pixel(15, 25) & 0xFFFFFF, 0xFFFFFFu, 8));
        }
        FPDF_CloseDocument(doc);

        // The cache stays within its limit.
        CPDF_DocRenderData data(nullptr);
        data.SetTileCacheLimit(100 * 100 * 4 + 10);
        QImage tile(100, 100, QImage::Format_ARGB32);
        tile.fill(Qt::red);
        CPDF_DocRenderData::TileKey a{&data, 100, 100, 0, false, 0, 0, 0, nullptr, false};
        CPDF_DocRenderData::TileKey b = a;
        b.colour = 1;
        data.PutTile(a, tile);
        QVERIFY(!data.GetTile(a).isNull());
        QVERIFY(data.GetTile(b).isNull());
        data.PutTile(b, tile);  // a and b do not both fit
        QVERIFY(data.GetTile(a).isNull());
        QCOMPARE(data.GetTile(b).pixel(0, 0), QColor(Qt::red).rgba());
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
