// The Qt render device: driver answers, page rendering onto a painter against the bitmap
// device, and image files read into bitmaps.
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdf_render.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/render/qtdevice.h"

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
        QVERIFY(!driver->FillRect(&rect, 0xFF000000, 0, nullptr, 1));  // blend modes refused
        QVERIFY(driver->FillRect(&rect, 0xFF00FF00, 0, nullptr, 0));
        QCOMPARE(driver->GetPlatformSurface(), static_cast<void*>(&painter));
        painter.end();
        QCOMPARE(image.pixel(5, 5), qRgb(0, 255, 0));
    }

    void pageMatchesBitmapDevice() {
        QByteArray content = "1 0 0 rg 10 10 50 50 re f 0 0 1 RG 4 w 0 0 m 100 100 l S";
        QByteArray pdf = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                         "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                         "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Contents 4 0 R>> endobj\n"
                         "4 0 obj <</Length " +
                         QByteArray::number(content.size()) + ">>stream\n" + content +
                         "\nendstream endobj\ntrailer <</Root 1 0 R/Size 5>>\n%%EOF\n";
        FPDF_DOCUMENT doc = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
        QVERIFY(doc);
        CPDF_Document* pdfDoc = CPDFDocumentFromFPDFDocument(doc);
        CPDF_Page page(pdfDoc, pdfDoc->GetPage(0));
        QImage qt(100, 100, QImage::Format_RGB32);
        qt.fill(Qt::white);
        {
            QPainter painter(&qt);
            RenderPageToQtDevice(nullptr, &painter, reinterpret_cast<FPDF_PAGE>(&page), 0, 0, 100, 100, FX_RECT(), 0,
                                 0, 0, 0);
        }
        FPDF_BITMAP bmp = FPDFBitmap_Create(100, 100, 0);
        FPDFBitmap_FillRect(bmp, 0, 0, 100, 100, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bmp, reinterpret_cast<FPDF_PAGE>(&page), 0, 0, 100, 100, 0, 0);
        QImage ref(static_cast<uchar*>(FPDFBitmap_GetBuffer(bmp)), 100, 100, FPDFBitmap_GetStride(bmp),
                   QImage::Format_RGB32);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += qAbs(qGray(qt.pixel(x, y)) - qGray(ref.pixel(x, y))) > 48;
        QVERIFY2(differing < 50, qPrintable(QString::number(differing)));
        QCOMPARE(qt.pixel(45, 70), qRgb(255, 0, 0));
        FPDFBitmap_Destroy(bmp);
        FPDF_CloseDocument(doc);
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
        QCOMPARE(bmp->GetPixel(1, 1), 0x800A141Eu);
        delete bmp;

        QImage mono(9, 2, QImage::Format_Mono);
        mono.setColor(0, qRgb(255, 255, 255));
        mono.setColor(1, qRgb(0, 0, 0));
        mono.fill(0);
        mono.setPixel(8, 1, 1);
        QString pbm = dir.filePath("m.pbm");
        QVERIFY(mono.save(pbm));
        bmp = LoadImageToDIBitmap(new CFX_WideString(pbm.toStdWString()));
        QVERIFY(bmp);
        QCOMPARE(bmp->GetFormat(), FXDIB_1bppMask);
        QCOMPARE(bmp->GetScanline(1)[1] & 0x80, 0x80);  // the dark pixel paints
        QCOMPARE(bmp->GetScanline(0)[0], 0);
        delete bmp;

        QVERIFY(!LoadImageToDIBitmap(new CFX_WideString(dir.filePath("missing.png").toStdWString())));
        QVERIFY(!LoadImageToDIBitmap(nullptr));
    }
};

QTEST_MAIN(TestQtDevice)
#include "tst_qtdevice.moc"
