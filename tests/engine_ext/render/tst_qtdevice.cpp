// The Qt render device: driver answers, page rendering onto a painter against the bitmap
// device (blend modes included), and image files read into bitmaps.
#include <QPaintEngine>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdf_render.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/qtdevice.h"
#include "tests/pdfbytes.h"

namespace {

// A one-page PDF (page 100 x 100) with the given content, fonts F1 (Helvetica) and graphics
// states G<mode> for the blend modes named; `annots` is the page's annotation array.
QByteArray OnePagePdf(const QByteArray& content, const QByteArray& annots = QByteArray(),
                      const QList<QByteArray>& extraObjects = {}) {
    QByteArray states;
    for (const char* mode : {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge",
                             "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion"})
        states += QByteArray("/G") + mode + " <</BM/" + mode + ">> ";
    // List order gives the object numbers the references rely on: catalog 1, page tree 2, page 3,
    // content 4, font 5. Entries of extraObjects therefore start at 6, and a new built-in object
    // would shift them.
    QList<QByteArray> objects{
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R/Resources <</Font <</F1 5 0 R>> "
        "/ExtGState <<" + states + ">> >>" + (annots.isEmpty() ? QByteArray() : "/Annots " + annots) + ">>",
        "<</Length " + QByteArray::number(content.size()) + ">>stream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    objects += extraObjects;
    return PdfFromObjects(objects);
}

// The first page of the file drawn by the Qt render device onto a white image and by the
// bitmap device, annotations included.
bool RenderBothWays(const QByteArray& pdf, QImage* qt, QImage* bitmap) {
    // The document reads from the caller's buffer, so pdf has to stay alive until
    // FPDF_CloseDocument.
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    if (!doc)
        return false;
    FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    if (!page) {
        FPDF_CloseDocument(doc);
        return false;
    }
    *qt = QImage(100, 100, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and blend modes need the same white backdrop that the
    // bitmap gets below.
    qt->fill(Qt::white);
    {
        QPainter painter(qt);
        RenderPageToQtDevice(nullptr, &painter, page, 0, 0, 100, 100, FX_RECT(), 0, FPDF_ANNOT, 0, 0);
    }
    FPDF_BITMAP bmp = FPDFBitmap_Create(100, 100, 0);
    FPDFBitmap_FillRect(bmp, 0, 0, 100, 100, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bmp, page, 0, 0, 100, 100, 0, FPDF_ANNOT);
    *bitmap = QImage(static_cast<uchar*>(FPDFBitmap_GetBuffer(bmp)), 100, 100, FPDFBitmap_GetStride(bmp),
                     QImage::Format_RGB32)
                  .copy();
    // The QImage above merely refers to the bitmap's buffer until copy() detaches it, so the
    // bitmap can be destroyed only now.
    FPDFBitmap_Destroy(bmp);
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
    return true;
}

// Largest difference in one colour channel, alpha ignored: (255, 255, 0) against (250, 255, 6)
// gives 6.
int ColourDistance(QRgb a, QRgb b) {
    return std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
}

// A paint engine without any optional feature, as some printer engines are.
class PlainEngine : public QPaintEngine {
public:
    // The empty feature set makes hasFeature() report false for blend modes, the case in which the
    // driver has to refuse them.
    PlainEngine() : QPaintEngine(QPaintEngine::PaintEngineFeatures()) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // The painter may pass a filled rectangle on as a path, a polygon or a rectangle, so all three
    // raise the same counter.
    void drawPath(const QPainterPath&) override { ++paths; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++paths; }
    void drawRects(const QRectF*, int) override { ++paths; }
    int paths = 0;
    Type type() const override { return QPaintEngine::User; }
};
class PlainDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override {
        return metric == PdmWidth || metric == PdmHeight ? 50 : metric == PdmDepth ? 32 : 72;
    }
    mutable PlainEngine engine;
};

}  // namespace

class TestQtDevice : public QObject {
    Q_OBJECT

private slots:
    void driverAnswers() {
        QImage image(40, 30, QImage::Format_ARGB32);
        QPainter painter(&image);
        CFX_QtDevice device(&painter);
        QCOMPARE(device.GetDeviceCaps(FXDC_DEVICE_CLASS), FXDC_PRINTER);
        QCOMPARE(device.GetWidth(), 40);
        QCOMPARE(device.GetHeight(), 30);
        QCOMPARE(device.GetDeviceCaps(FXDC_BITS_PIXEL), 8);
        QCOMPARE(device.GetDeviceCaps(FXDC_RENDER_CAPS), 2);
        IFX_RenderDeviceDriver* driver = device.GetDeviceDriver();
        QVERIFY(driver->CanDrawNormalText());
        QVERIFY(!driver->CanFillRectPaths());
        QVERIFY(!driver->GetBackDrop());
        FX_RECT rect(0, 0, 10, 10);
        QVERIFY(driver->FillRect(&rect, 0xFF00FF00, 0, nullptr, 0));
        QCOMPARE(driver->GetPlatformSurface(), static_cast<void*>(&painter));
        // Multiply over green: the raster engine composes blend modes.
        QVERIFY(driver->FillRect(&rect, 0xFF808080, 0, nullptr, FXDIB_BLEND_MULTIPLY));
        painter.end();
        // Multiply scales each channel of the backdrop: green 255 * 128 / 255 = 128, while red and
        // blue stay 0.
        QCOMPARE(image.pixel(5, 5), qRgb(0, 128, 0));

        // A paint engine without blend modes: the driver refuses them, normal painting stays.
        PlainDevice plain;
        QPainter plainPainter(&plain);
        CFX_QtDevice plainDevice(&plainPainter);
        QVERIFY(!plainDevice.GetDeviceDriver()->FillRect(&rect, 0xFF000000, 0, nullptr, FXDIB_BLEND_MULTIPLY));
        QVERIFY(plainDevice.GetDeviceDriver()->FillRect(&rect, 0xFF000000, 0, nullptr, 0));
        QVERIFY(plain.engine.paths > 0);
    }

    // A page object with a blend mode lands on the page as the bitmap device puts it there:
    // a grey-blue backdrop, a black text line, then an orange rectangle over both in the mode.
    void blendModesMatchBitmapDevice_data() {
        // Qt Test runs this once and then the test function once per row, so a failure names its
        // blend mode.
        QTest::addColumn<QByteArray>("mode");
        for (const char* mode : {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten", "ColorDodge",
                                 "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion"})
            QTest::newRow(mode) << QByteArray(mode);
    }
    void blendModesMatchBitmapDevice() {
        QFETCH(QByteArray, mode);
        // In page coordinates the backdrop covers y 0 to 50, the text stands on y 40 and the
        // orange rectangle covers y 20 to 80, so the mode meets white, grey-blue and black.
        const QByteArray content = "0.4 0.6 0.8 rg 0 0 100 50 re f BT /F1 30 Tf 0 g 5 40 Td (HIH) Tj ET "
                                   "q /G" + mode + " gs 1 0.6 0.2 rg 0 20 100 60 re f Q";
        QImage qt, bitmap;
        QVERIFY(RenderBothWays(OnePagePdf(content), &qt, &bitmap));
        // Away from glyph edges every pixel agrees to a few levels.
        int worst = 0;
        // Image rows run downwards, so row r is about page y 100 - r: row 90 shows the bare
        // backdrop (y 10), row 70 orange over the backdrop (y 30) and row 25 orange over white (y
        // 75). Column 9 at row 55 lies at the height of the text.
        for (const QPoint& p : {QPoint(50, 70), QPoint(50, 40), QPoint(50, 90), QPoint(9, 55), QPoint(50, 25)})
            worst = std::max(worst, ColourDistance(qt.pixel(p), bitmap.pixel(p)));
        QVERIFY2(worst <= 3, qPrintable(QString("largest difference %1").arg(worst)));
        int differing = 0;
        // The second pass covers the whole page but counts just large differences, leaving room
        // for fewer than 60 of 10000 pixels where the two devices smooth glyph edges differently.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += ColourDistance(qt.pixel(x, y), bitmap.pixel(x, y)) > 48;
        QVERIFY2(differing < 60, qPrintable(QString::number(differing)));
    }

    // A highlight comment whose appearance multiplies: the text under it stays dark through
    // the Qt render device, as through the bitmap device.
    void highlightKeepsTheTextVisible() {
        // The form's 90 x 30 BBox equals the size of the annotation's Rect, so it is moved by (5,
        // 35) and not scaled.
        const QByteArray ap = "/GMultiply gs 1 1 0 rg 0 0 90 30 re f";
        const QByteArray page = "BT /F1 24 Tf 0 g 8 42 Td (TEXT) Tj ET";
        const QByteArray pdf = OnePagePdf(
            page, "[6 0 R]",
            {"<</Type/Annot/Subtype/Highlight/Rect[5 35 95 65]/QuadPoints[5 65 95 65 5 35 95 35]/C[1 1 0]"
             "/AP <</N 7 0 R>> >>",
             "<</Type/XObject/Subtype/Form/BBox[0 0 90 30]/Matrix[1 0 0 1 0 0]/Resources <</ExtGState "
             "<</GMultiply <</BM/Multiply>> >> >>/Length " + QByteArray::number(ap.size()) + ">>stream\n" + ap +
                 "\nendstream"});
        QImage qt, bitmap;
        QVERIFY(RenderBothWays(pdf, &qt, &bitmap));
        int darkQt = 0, darkBitmap = 0, yellow = 0;
        for (int y = 36; y < 64; ++y)
            for (int x = 6; x < 94; ++x) {
                // Black multiplied by yellow stays black, but text painted over by opaque yellow
                // would have a grey value of 215 and not be counted.
                darkQt += qGray(qt.pixel(x, y)) < 60;
                darkBitmap += qGray(bitmap.pixel(x, y)) < 60;
                yellow += ColourDistance(qt.pixel(x, y), qRgb(255, 255, 0)) < 8;
            }
        QVERIFY2(darkBitmap > 100, qPrintable(QString::number(darkBitmap)));
        // The tolerance is a tenth in integer division: 300 dark pixels on the bitmap allow a
        // difference of up to 29. The minimum of 100 checked before keeps this from resting on a
        // handful of pixels.
        QVERIFY2(qAbs(darkQt - darkBitmap) < darkBitmap / 10, qPrintable(QString("%1 %2").arg(darkQt).arg(darkBitmap)));
        // Without this, a device that skips the annotation could pass, as the text would be just
        // as dark.
        QVERIFY(yellow > 500);
    }

    void pageMatchesBitmapDevice() {
        QImage qt, ref;
        QVERIFY(RenderBothWays(OnePagePdf("1 0 0 rg 10 10 50 50 re f 0 0 1 RG 4 w 0 0 m 100 100 l S"), &qt, &ref));
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += qAbs(qGray(qt.pixel(x, y)) - qGray(ref.pixel(x, y))) > 48;
        QVERIFY2(differing < 50, qPrintable(QString::number(differing)));
        // Row 70 is page y 30, inside the red square and 15 units off the diagonal blue line,
        // whose half width is 2.
        QCOMPARE(qt.pixel(45, 70), qRgb(255, 0, 0));
    }

    void loadImageFiles() {
        QTemporaryDir dir;
        QImage argb(3, 2, QImage::Format_ARGB32);
        argb.fill(qRgba(10, 20, 30, 128));
        QString png = dir.filePath("a.png");
        QVERIFY(argb.save(png));
        CFX_DIBitmap* bmp = LoadImageToDIBitmap(new CFX_WideString(png.toStdWString()));
        QVERIFY(bmp);
        QCOMPARE(bmp->GetFormat(), FXDIB_Argb);
        // Alpha 128 is 0x80 and 10, 20, 30 are 0x0A, 0x14, 0x1E: the colours come back
        // unmultiplied by alpha.
        QCOMPARE(bmp->GetPixel(1, 1), 0x800A141Eu);
        delete bmp;

        // Nine pixels need a second byte per row, so the pixel at x 8 tests the step across a byte
        // boundary: it is the top bit of byte 1.
        QImage mono(9, 2, QImage::Format_Mono);
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
        mono.fill(0);
        mono.setPixel(8, 1, 1);
        QString pbm = dir.filePath("m.pbm");
        QVERIFY(mono.save(pbm));
        bmp = LoadImageToDIBitmap(new CFX_WideString(pbm.toStdWString()));
        QVERIFY(bmp);
        // A set bit in a mask means paint, not a colour, so white pixels must come back as 0.
        QCOMPARE(bmp->GetFormat(), FXDIB_1bppMask);
        QCOMPARE(bmp->GetScanline(1)[1] & 0x80, 0x80);  // the dark pixel paints
        QCOMPARE(bmp->GetScanline(0)[0], 0);
        delete bmp;

        // Both a file that does not exist and a null name give a null bitmap.
        QVERIFY(!LoadImageToDIBitmap(new CFX_WideString(dir.filePath("missing.png").toStdWString())));
        QVERIFY(!LoadImageToDIBitmap(nullptr));
    }
};

QTEST_MAIN(TestQtDevice)
#include "tst_qtdevice.moc"
