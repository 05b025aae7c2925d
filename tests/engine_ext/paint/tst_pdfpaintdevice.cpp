// QPainter drawing on the PDF paint device: the operators written, and a whole scene checked by
// qpdf, pdftoppm (against the same scene on a QImage), pdftotext and pdffonts.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine/writer/fx_filewrite.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "tests/rendercompare.h"

namespace {

// Returns standard output followed by standard error as one string. A program that can't start or
// runs longer than 120 seconds gives a null string and leaves exitCode untouched, so callers
// should preset it to a failing value.
QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return QString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Content of one painting on a fresh device.
template <class Painting>
QByteArray Paint(Painting paint, CPDF_Document* doc = nullptr, CPDF_Dictionary* resources = nullptr) {
    // The inner block destroys the painter first and then the device, so out is returned only
    // after both have finished writing to it.
    QByteArray out;
    {
        PDFPaintDevice device(QSize(200, 100), QRect(0, 0, 200, 100), 1.0, &out, doc, resources, nullptr);
        QPainter painter(&device);
        paint(painter);
    }
    return out;
}

const QString kSans = QStringLiteral("DejaVu Sans");
const QString kSerif = QStringLiteral("Liberation Serif");

// Draws the same picture for the PDF device and for the reference QImage, so the coordinates stay
// inside a 300 x 300 target.
void Scene(QPainter& p) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(QRectF(20, 20, 120, 60));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 200), 3));
    p.drawLine(QLineF(20, 110, 280, 110));
    p.setBrush(QColor(30, 160, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(170, 20, 100, 60));
    QPainterPath curve;
    curve.moveTo(20, 200);
    curve.cubicTo(80, 120, 140, 280, 200, 200);
    p.setPen(QPen(Qt::darkMagenta, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    const QPointF triangle[3] = {QPointF(220, 140), QPointF(280, 140), QPointF(250, 200)};
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(240, 200, 0));
    p.drawPolygon(triangle, 3);
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, 128));
    p.drawImage(QRectF(220, 220, 60, 45), image);
    p.setPen(Qt::black);
    QFont sans(kSans);
    // A pixel size keeps the text equally tall on the PDF device and the QImage; a point size
    // would depend on each device's resolution.
    sans.setPixelSize(16);
    p.setFont(sans);
    p.drawText(QPointF(20, 250), QString::fromUtf8("Привет Ωμέγα"));
    QFont serif(kSerif);
    serif.setPixelSize(18);
    p.setFont(serif);
    p.drawText(QPointF(20, 285), QStringLiteral("Serif text"));
}

}  // namespace

class TestPdfPaintDevice : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void operators() {
        // Neither pen nor brush: an empty group.
        QCOMPARE(Paint([](QPainter& p) {
                     p.setPen(Qt::NoPen);
                     p.setBrush(Qt::NoBrush);
                     const QRectF r(10, 20, 30, 40);
                     p.drawRects(&r, 1);
                 }),
                 QByteArray("q Q "));
        // One rectangle as QRect and as QRectF on a target of height 100.
        const QByteArray asRectF = Paint([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            p.drawRect(QRectF(10, 20, 30, 40));
        });
        // PDF counts y upwards from the bottom: the rectangle ends at 20 + 40 = 60 from the top,
        // so its lower edge is 100 - 60 = 40, giving 10 40 30 40 re.
        QCOMPARE(asRectF, QByteArray("q 1 0 0  rg\n10 40 30 40 re\nf*\nQ "));
        const QByteArray asRect = Paint([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::red);
            const QRect r(10, 20, 30, 40);
            p.drawRects(&r, 1);
        });
        QCOMPARE(asRect, asRectF);
        // A red dashed pen of width 2.
        const QByteArray dashed = Paint([](QPainter& p) {
            p.setPen(QPen(Qt::red, 2, Qt::DashLine));
            p.drawLine(QLineF(0, 0, 10, 0));
        });
        // A PDF dash array is in user space units, not pen widths, so 6 on and 2 off are final
        // lengths for this pen of width 2.
        QVERIFY2(dashed.contains("1 0 0  RG 2  w\n[ 6  2  ] 0 d\n"), dashed);
        QVERIFY2(dashed.contains("0 100  m\n10 100  l S\n"), dashed);
        // A polygon is a closed, filled and stroked path.
        const QByteArray polygon = Paint([](QPainter& p) {
            p.setPen(Qt::black);
            p.setBrush(Qt::blue);
            const QPointF pts[3] = {QPointF(0, 0), QPointF(10, 0), QPointF(5, 5)};
            p.drawPolygon(pts, 3);
        });
        QVERIFY2(polygon.endsWith("0 100  m\n10 100  l\n5 95  l\nh\nB*\nQ "), polygon);
    }

    void curveOffset() {
        QByteArray out;
        {
            PDFPaintDevice device(QSize(100, 100), QRect(0, 0, 100, 100), 1.0, &out, nullptr, nullptr, nullptr);
            device.Engine()->Translate(5, 5);
            QPainter p(&device);
            QPainterPath path;
            path.moveTo(0, 100);
            path.cubicTo(10, 90, 20, 80, 30, 70);
            p.setPen(Qt::black);
            p.drawPath(path);
        }
        // The engine's offset is added after the y flip: (0, 100) becomes (0, 0) and then 5 5, and
        // (30, 70) becomes (30, 30) and then 35 35. The control points have to move with the end
        // points, or the curve would change shape.
        QVERIFY2(out.contains("5 5  m\n15 15 25 25 35 35  c\nS\n"), out);
    }

    void images() {
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Dictionary resources;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QByteArray out = Paint(
            [&](QPainter& p) {
                p.drawImage(QRectF(10, 10, 50, 20), image);
                QImage other(2, 2, QImage::Format_ARGB32);
                other.fill(Qt::red);
                p.drawImage(QRectF(0, 0, 2, 2), other);
            },
            &doc, &resources);
        // The unit image square is scaled to 50 x 20 and placed at x 10, y 100 - (10 + 20) = 70.
        QVERIFY2(out.startsWith("q 1 0 0 1 0 0 cm q 1 i 50 0 0 20 10 70 cm /ImgX1 Do Q\nQ\n"), out);
        QVERIFY(out.contains("/ImgX2 Do"));
        // Each drawn image adds its own entry to the resources passed in, and the ARGB one adds no
        // further XObject here.
        QCOMPARE(resources.GetDictBy("XObject")->GetCount(), 2);
        // Without a document images are skipped.
        QCOMPARE(Paint([&](QPainter& p) { p.drawImage(QRectF(0, 0, 4, 4), image); }), QByteArray());
    }

    void scene() {
        // The pdffonts patterns below name these two families, so a substituted font would fail
        // the test for a reason unrelated to the device.
        if (!QFontDatabase().families().contains(kSans) || !QFontDatabase().families().contains(kSerif))
            QSKIP("test fonts are not installed");
        CPDF_Document doc;
        doc.CreateNewDoc();
        CPDF_Dictionary* page = PDF_CreateNewPage(&doc, 0, 300, 300);
        QVERIFY(page);
        // The device registers what it uses in the page's own dictionary, so the names in the
        // content resolve when the page is read.
        CPDF_Dictionary* resources = page->GetDictBy("Resources");
        QByteArray content;
        {
            PDFPaintDevice device(QSize(300, 300), QRect(0, 0, 300, 300), nullptr, 1.0, &content, &doc, resources,
                                  nullptr);
            QPainter painter(&device);
            Scene(painter);
        }
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.constData()),
                                                    size_t(content.size()), std::make_unique<CPDF_Dictionary>());
        // A content stream has to be an indirect object in PDF, so the document takes ownership of
        // it and the page holds just a reference.
        page->SetAtReference("Contents", &doc, doc.AddIndirectObject(std::move(stream)));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("scene.pdf");
        {
            CFX_SafeFileWrite sink(pdf.toStdString());
            CPDF_Creator creator(&doc);
            QVERIFY(creator.Create(&sink, 0));
            QVERIFY(sink.Commit());
        }
        // Run leaves rc alone when qpdf is absent or times out, so the -1 makes the check fail.
        int rc = -1;
        const QString check = Run("qpdf", {"--check", pdf}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString text = Run("pdftotext", {pdf, "-"});
        QVERIFY2(text.contains(QString::fromUtf8("Привет Ωμέγα")) && text.contains("Serif text"), qPrintable(text));
        const QString fonts = Run("pdffonts", {pdf});
        // The six capitals and the plus sign are the tag of a subset font; the two yes columns say
        // that it is embedded and subsetted.
        QVERIFY2(fonts.contains(QRegularExpression("[A-Z]{6}\\+DejaVuSans\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes")),
                 qPrintable(fonts));
        QVERIFY2(fonts.contains(QRegularExpression("[A-Z]{6}\\+LiberationSerif\\s+CID TrueType")), qPrintable(fonts));

        // The same scene on a QImage against pdftoppm of the page.
        QDir().mkpath(dir.filePath("ref"));
        // RenderMismatch gets two folders, so both renderings carry the file name scene.png;
        // -singlefile stops pdftoppm from appending a page number.
        QDir().mkpath(dir.filePath("out"));
        QImage reference(300, 300, QImage::Format_RGB32);
        reference.fill(Qt::white);
        {
            QPainter painter(&reference);
            // pdftoppm smooths edges by default, so the reference needs antialiasing too.
            painter.setRenderHint(QPainter::Antialiasing);
            Scene(painter);
        }
        QVERIFY(reference.save(dir.filePath("ref/scene.png")));
        // At 72 dpi one point is one pixel, so the 300 point page comes out as 300 x 300, the size
        // of the reference.
        Run("pdftoppm", {"-r", "72", "-png", "-singlefile", pdf, dir.filePath("out/scene")});
        const QString mismatch = RenderMismatch(dir.filePath("ref"), dir.filePath("out"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_MAIN(TestPdfPaintDevice)
#include "tst_pdfpaintdevice.moc"
