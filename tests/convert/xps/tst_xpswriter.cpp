// Writing side of the XPS import: number forms, the exact file layout, images, gradients,
// graphics states, glyph runs, output safety and locale independence.
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

#include "convert/xps/xpsconvert.h"
#include "convert/xps/xpsdevice.h"
#include "convert/xps/xpspagereader.h"
#include "convert/xps/xpsxml.h"
#include "convert/xps/xpspainter.h"
#include "convert/xps/xpspdfwriter.h"
#include "engine_ext/stream/pdfbytestream.h"
#include "xpstestsupport.h"

#include FT_FREETYPE_H
#include "tests/support/testfiles.h"

namespace {

// Returns the object numbers in the order their headers stand in the file, which can differ from
// numeric order. Latin-1 decoding gives one character per byte, so binary stream data cannot upset
// the match, and a header counts only at the start of a line.
QList<int> ObjectOrder(const QByteArray& pdf) {
    QList<int> out;
    QRegularExpression re(QStringLiteral("(?:^|\\n)(\\d+) 0 obj\\n"));
    auto it = re.globalMatch(QString::fromLatin1(pdf.constData(), pdf.size()));
    while (it.hasNext())
        out << it.next().captured(1).toInt();
    return out;
}

// The rule the parser reports through its second argument is dropped here; a case passes the
// device its own flag next to the path.
XpsPath Geometry(const char* text) {
    int rule = 0;
    return ParseAbbreviatedGeometry(text, &rule);
}

// A one-page file with a drawing device on its painter, for the device-level cases.
struct DevicePage {
    // Declared before the device on purpose: members are destroyed in reverse order, so the device
    // goes first, while the painter it points to is still alive.
    XpsPdfPainter painter;
    XpsDevice device;

    // Must succeed before anything is drawn. When the file cannot be opened it returns before the
    // device is given a painter, so callers wrap it in QVERIFY. The page is 612 by 792 points.
    bool Begin(const QString& out) {
        if (!painter.Begin(out, 1))
            return false;
        painter.NewPage(612, 792, 0);
        device.SetPainter(&painter);
        device.BeginPage();
        return true;
    }
    // The page's content, with the file closed.
    QByteArray Finish(bool* ok) {
        // Read before the file is closed, as plain operators, so that the cases can search the
        // text without inflating it.
        const QByteArray content = painter.Writer()->Page()->ReadAll();
        painter.WriteOutline({});
        *ok = painter.End();
        return content;
    }
};

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// its _data partner. The cases share one temporary folder, which is removed with the object, so
// each case picks its own output name; the rows of one case overwrite each other's file.
class TestXpsWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_Dir;

private slots:
    // Runs once, before the cases. If the packages cannot be made, Qt Test skips the cases, so
    // they may rely on the .xps files being in the folder.
    void initTestCase() {
        QString error;
        QVERIFY2(GenerateXpsPackages(m_Dir.path(), {}, &error), qPrintable(error));
    }

    // Both forms end in a space, so numbers can be written one after the other. The fixed form has
    // four decimals and the real form nine digits, not counting a lone zero before the point: 12.5
    // gives 12.5000 and 12.5000000. Whole values have no point in either form.
    void numbers_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("fixed");
        QTest::addColumn<QByteArray>("real");
        QTest::newRow("12.5") << 12.5 << QByteArray("12.5000 ") << QByteArray("12.5000000 ");
        QTest::newRow("3") << 3.0 << QByteArray("3 ") << QByteArray("3 ");
        QTest::newRow("0") << 0.0 << QByteArray("0 ") << QByteArray("0 ");
        QTest::newRow("0.25") << 0.25 << QByteArray("0.2500 ") << QByteArray("0.250000000 ");
        // Below half of the fourth decimal the fixed form rounds to zero but keeps the sign, while
        // the real form still shows the value in its ninth decimals.
        QTest::newRow("tiny negative") << -0.00001 << QByteArray("-0 ") << QByteArray("-0.000010000 ");
        QTest::newRow("0.5") << 0.5 << QByteArray("0.5000 ") << QByteArray("0.500000000 ");
        QTest::newRow("1.5") << 1.5 << QByteArray("1.5000 ") << QByteArray("1.50000000 ");
        // PDF has no syntax for NaN, infinity or exponents, so NaN becomes 0 and large values stop
        // at a million on either side.
        QTest::newRow("NaN") << qQNaN() << QByteArray("0 ") << QByteArray("0 ");
        QTest::newRow("huge clamped") << 1e30 << QByteArray("1000000 ") << QByteArray("1000000 ");
        QTest::newRow("minus infinity clamped") << -qInf() << QByteArray("-1000000 ") << QByteArray("-1000000 ");
    }
    void numbers() {
        QFETCH(double, value);
        QFETCH(QByteArray, fixed);
        QFETCH(QByteArray, real);
        QCOMPARE(FixedRealToString(value), fixed);
        QCOMPARE(SafeRealToString(value), real);
    }

    // Pins the file byte by byte where it can: header, object order, dictionaries and page
    // prologue. A change in spacing or in object numbering fails here even if viewers would accept
    // the result.
    void minimalLayout() {
        const QString out = m_Dir.filePath("minimal.pdf");
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("minimal.xps"), out), 0);
        const QByteArray pdf = ReadFile(out);
        // The comparison stops at the date's prefix because the rest changes from run to run.
        QVERIFY(pdf.startsWith("%PDF-1.7\n%JXV3.52\n1 0 obj\n<<\n/Title ()\n/Author ()\n/Subject ()\n/Keywords ()"
                               "\n/Creator ()\n/Producer (Pardeel - v6)\n/CreationDate (D:"));
        QList<int> order = ObjectOrder(pdf);
        QString text;
        for (int n : order)
            text += QString::number(n) + " ";
        // Numbers are handed out before the objects are written: the page tree, object 3, is named
        // by the catalog but comes last in the file. The string built above only serves the
        // failure message.
        QVERIFY2(order == (QList<int>{1, 2, 6, 7, 4, 5, 10, 8, 9, 3}), qPrintable(text));
        // Eleven entries are the ten objects listed above plus entry 0, the head of the free list.
        QVERIFY(pdf.contains("xref\n0 11\n0000000000 65535 f \n"));
        QVERIFY(pdf.contains("<<\n/Type /Catalog\n/Pages 3 0 R\n/Outlines 4 0 R\n>>\nendobj\n"));
        QVERIFY(pdf.contains("4 0 obj\n<</Type/Outlines /Count 0>> \nendobj\n"));
        QVERIFY(pdf.contains("/MediaBox [0 0 612 792 ]\n"));
        QVERIFY(pdf.contains("6 0 obj\n<<\n/Type /ExtGState\n/SA true\n/SM 0.02\n/ca 1.0\n/CA 1.0\n/AIS false\n"
                             "/SMask /None\n>>\nendobj\n"));
        QVERIFY(pdf.contains("7 0 obj\n[/Pattern /DeviceRGB]\nendobj\n"));
        QVERIFY(pdf.contains("/Kids \n[\n5 0 R\n]\n/Count 1\n"));
        QVERIFY(pdf.endsWith("%%EOF\n"));
        const QByteArray content = InflateStreams(pdf);
        // The first matrix turns the page upright: y becomes 792 - y, so a point 100 below the top
        // edge lands at 692 in PDF space, whose origin is at the bottom.
        QVERIFY(content.startsWith("/GSa gs /CSp cs /CSp CS\n1 0 0 -1 0 792 cm\nq q\n"));
        int code = 0;
        RunTool("qpdf", {"--check", out}, &code);
        // RunTool gives -1000 if qpdf cannot start or does not end normally, so a machine without
        // the tool fails here instead of passing unnoticed.
        QCOMPARE(code, 0);
    }

    // Strings are written as UTF-16 with the high byte first, after the mark FE FF, and a
    // parenthesis is escaped by a single backslash byte put between its zero high byte and its low
    // byte.
    void textStrings() {
        const QString out = m_Dir.filePath("strings.pdf");
        {
            XpsPdfWriter w(out, 1);
            w.SetTitle("a(b");
            w.SetProducer("P");
            w.WriteDocumentStart();
            w.StartPage(595.5f, 842, 0);
            std::vector<OutlineNode> none;
            w.WriteOutline(none);
            QVERIFY(w.Close());
        }
        const QByteArray pdf = ReadFile(out);
        // The lengths are given because the literals hold zero bytes, at which a plain C string
        // would end. Here 15 is 8 for the key and bracket, 2 for the mark and 5 up to the escaped
        // parenthesis.
        QVERIFY(pdf.contains(QByteArray("/Title (\xfe\xff\0a\0\\(\0b)", 15)));
        QVERIFY(pdf.contains(QByteArray("/Producer (\xfe\xff\0P)", 16)));
        // The page size takes the fixed number form: four decimals for 595.5, none for 842.
        QVERIFY(pdf.contains("/MediaBox [0 0 595.5000 842 ]"));
    }

    // The first two rows sit on either side of the size at which an opaque ARGB image changes from
    // lossless to JPEG data: 2500 pixels stay Flate, 2704 do not. RGB888 stays Flate even at 10000
    // pixels.
    void images_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("partialAlpha");  // -1 none, 0 holes, 128 translucent
        QTest::addColumn<QByteArray>("expect");
        QTest::newRow("50x50 argb flate") << 50 << int(QImage::Format_ARGB32) << -1 << QByteArray("/FlateDecode");
        QTest::newRow("52x52 argb dct") << 52 << int(QImage::Format_ARGB32) << -1 << QByteArray("/DCTDecode");
        QTest::newRow("rgb888 always flate") << 100 << int(QImage::Format_RGB888) << -1 << QByteArray("/FlateDecode");
        QTest::newRow("holes give a stencil") << 20 << int(QImage::Format_ARGB32) << 0 << QByteArray("/ImageMask true");
        QTest::newRow("alpha 128 gives a soft mask") << 20 << int(QImage::Format_ARGB32) << 128 << QByteArray("/SMask ");
    }
    void images() {
        QFETCH(int, size);
        QFETCH(int, format);
        QFETCH(int, partialAlpha);
        QFETCH(QByteArray, expect);
        QImage image(size, size, QImage::Format(format));
        image.fill(QColor(10, 200, 30));
        if (partialAlpha >= 0) {
            // Both mask rows get one fully transparent pixel; the second pixel decides the kind of
            // mask. With alpha 0 there are only opaque pixels and holes, which one bit per pixel
            // can hold; alpha 128 needs a full soft mask.
            image.setPixelColor(0, 0, QColor(0, 0, 0, 0));
            image.setPixelColor(1, 1, QColor(0, 0, 0, partialAlpha));
        }
        const QString out = m_Dir.filePath("image.pdf");
        {
            XpsPdfWriter w(out, 1);
            w.WriteDocumentStart();
            w.StartPage(100, 100, 0);
            w.DrawImage(QRectF(0, 0, 50, 50), image, false, true, false);
            w.DrawImage(QRectF(0, 0, 50, 50), image, true, true, false);  // the cached object again
            std::vector<OutlineNode> none;
            w.WriteOutline(none);
            QVERIFY(w.Close());
        }
        const QByteArray pdf = ReadFile(out);
        QVERIFY(pdf.contains(expect));
        // Two draws store the image once. A mask is an image object of its own, which makes two,
        // and the second draw must not add another.
        QCOMPARE(pdf.count("/Subtype /Image"), partialAlpha >= 0 ? 2 : 1);
        // The digit matters: the default graphics state contains /SMask /None, so only a reference
        // to an object counts as a soft mask.
        if (partialAlpha == 0)
            QVERIFY(!QRegularExpression("/SMask \\d").match(QString::fromLatin1(pdf)).hasMatch());
        const QByteArray content = InflateStreams(pdf);
        // keepX false mirrors: negative first entry, translation at the right edge
        QVERIFY2(content.contains("q\n/GSa gs\n-") && content.contains(" 50 0 cm\n"), content.constData());
        int code = 0;
        RunTool("qpdf", {"--check", out}, &code);
        QCOMPARE(code, 0);
    }

    // Follows the painter's remembered state across different kinds of drawing. The gradient comes
    // first so that the next path has to leave the pattern colour space, and the image stands
    // between equal paths so that the last one has to select its graphics state again.
    void gradientsAndStates() {
        const QString out = m_Dir.filePath("gradient.pdf");
        QByteArray content;
        {
            XpsPdfPainter painter;
            QVERIFY(painter.Begin(out, 1));
            painter.NewPage(200, 200, 0);
            QPainterPath clip;
            clip.addRect(10, 10, 100, 100);
            const float coords[6] = {0, 0, 100, 0, 0, 0};
            painter.FillGradient(clip, false, coords, {{0.5f, 1, 0, 0, 1}}, QTransform(), 0);
            QPainterPath p;
            p.addRect(0, 0, 10, 10);
            QPen pen(QColor(0, 0, 0));
            StrokeStyle style;
            // Alpha 128 is written as 128 / 255 = 0.5020. The second, equal path should reuse the
            // state already selected and write no operator for it.
            painter.DrawPath(&style, p, QPainterPath(), QBrush(QColor(255, 0, 0, 128)), pen);
            painter.DrawPath(&style, p, QPainterPath(), QBrush(QColor(255, 0, 0, 128)), pen);
            painter.DrawImage(QPainterPath(), QRectF(0, 0, 5, 5), QImage(2, 2, QImage::Format_RGB32), true, true);
            painter.DrawPath(&style, p, QPainterPath(), QBrush(QColor(255, 0, 0, 128)), pen);
            content = painter.Writer()->Page()->ReadAll();
            painter.WriteOutline({});
            QVERIFY(painter.End());
        }
        const QByteArray pdf = ReadFile(out);
        // one stop at 0.5: stops at 0 and 1, two functions stitched at 0.5
        QCOMPARE(pdf.count("/FunctionType 2"), 2);
        QVERIFY(pdf.contains("/FunctionType 3\n/Domain [0 1]\n/Bounds [0.500000000 ]"));
        // one graphics state for the translucent paths, selected again after the image
        QCOMPARE(pdf.count("/ca 0.5020 /CA 1 >>"), 1);
        // Matches the numbered states only, not the default /GSa. Two uses are expected for three
        // paths: one for the first and one for the path after the image.
        const QRegularExpression gs(QStringLiteral("/GState(\\d+) +gs"));
        QCOMPARE(QString::fromLatin1(content).count(gs), 2);
        // a path after the gradient sets its own colour space
        QVERIFY(content.contains("/PCSp cs /Pat"));
        // The check above has shown that the pattern's index is at least 0, so a fill that is
        // absent, with index -1, fails this comparison too.
        QVERIFY(content.indexOf("/CSp cs 1 0 0  scn") > content.indexOf("/PCSp cs /Pat"));
        int code = 0;
        RunTool("qpdf", {"--check", out}, &code);
        QCOMPARE(code, 0);
    }

    // Drives the device directly, without a package. Clips form a stack whose intersection decides
    // visibility, and each colour is used for one purpose, so the page text shows which fills got
    // through.
    void deviceClipsAndAlpha() {
        const QString out = m_Dir.filePath("device.pdf");
        QByteArray content;
        bool closed = false;
        {
            DevicePage page;
            QVERIFY(page.Begin(out));
            XpsDevice& device = page.device;
            const XpsPath square = Geometry("M 0,0 h 100 v 100 h -100 Z");
            const float hidden[3] = {0.25f, 0.5f, 0.75f}, clear[3] = {0.125f, 0.375f, 0.625f}, blue[3] = {0, 0, 1};
            // a clip that is a horizontal line hides everything, at any depth below it
            device.PushClip(Geometry("M 0,50 L 100,50"), true, Matrix6());
            device.PushClip(square, false, Matrix6());
            QVERIFY(!device.IsVisible());
            device.FillPath(square, false, Matrix6(), &kDeviceRGB, hidden, 1);
            device.PopClip();
            // Only the square has been popped; the line below it on the stack still hides
            // everything.
            QVERIFY(!device.IsVisible());
            device.PopClip();
            QVERIFY(device.IsVisible());
            // two clips that do not overlap
            device.PushClip(Geometry("M 0,0 h 10 v 10 h -10 Z"), false, Matrix6());
            device.PushClip(Geometry("M 20,20 h 10 v 10 h -10 Z"), false, Matrix6());
            QVERIFY(!device.IsVisible());
            device.FillPath(square, false, Matrix6(), &kDeviceRGB, hidden, 1);
            device.PopClip();
            device.PopClip();
            device.PopClip();  // one pop too many is ignored
            QVERIFY(device.IsVisible());
            // alpha 0 writes nothing; alpha 0.5 a fill alpha of 128
            device.FillPath(square, false, Matrix6(), &kDeviceRGB, clear, 0);
            device.FillPath(square, false, Matrix6(), &kDeviceRGB, blue, 0.5f);
            // an image turned by 45 degrees is drawn upright over its bounding box, whole units
            QImage image(4, 4, QImage::Format_RGB32);
            image.fill(Qt::red);
            // The unit square grows to 100 units, turns by 45 degrees and moves to (200, 200). Its
            // corners fall at x 129.3 to 270.7 and y 200 to 341.4, which widen to whole units: 129
            // to 271 and 200 to 342, a box of 142 by 142.
            const Matrix6 turned = Matrix6::Scale(100, 100).Then(Matrix6{0.70710678f, 0.70710678f, -0.70710678f,
                                                                          0.70710678f, 200, 200});
            device.FillImage(image, turned, true, true);
            content = page.Finish(&closed);
        }
        QVERIFY(closed);
        // These are the last components of the two colours that must not appear. The image matrix
        // holds 96.75 and 26.625, but neither contains a zero right before the point, so they
        // cannot match by accident.
        QVERIFY2(!content.contains("0.75") && !content.contains("0.62"), content.constData());
        QVERIFY2(content.contains("0 0 1  scn"), content.constData());
        QCOMPARE(ReadFile(out).count("/ca 0.5020 /CA 1 >>"), 1);
        // the box from (129, 200) to (271, 342) units, in points, with no rotation left
        QVERIFY2(content.contains("26.6250000 0 0 26.6250000 96.7500000 150 cm\n4 0 0 -4 0 4 cm"), content.constData());
    }

    // The key is the file name after the last slash. Only the lower-case .odttf ending is cut off;
    // other endings, and the same one in capitals, stay part of the key.
    void fontKeys_data() {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("obfuscated") << QByteArray("/Resources/Fonts/ABC.odttf") << QByteArray("ABC");
        QTest::newRow("suffix in capitals kept") << QByteArray("/Resources/Fonts/ABC.ODTTF") << QByteArray("ABC.ODTTF");
        QTest::newRow("plain font") << QByteArray("/Fonts/x.ttf") << QByteArray("x.ttf");
    }
    void fontKeys() {
        QFETCH(QByteArray, part);
        QFETCH(QByteArray, key);
        QCOMPARE(XpsFontKey(part), key);
    }

    // Ten tiles fit each way in the first row, hence 100 draws. In the last row it would be 10000
    // each way, a hundred million draws, and the expected result is no tiles at all, not a
    // shortened grid.
    void tileGrid_data() {
        QTest::addColumn<QByteArray>("viewport");
        QTest::addColumn<int>("draws");
        QTest::newRow("10-unit tiles over 100 units") << QByteArray("0,0,10,10") << 100;
        QTest::newRow("viewport of width 0.005") << QByteArray("0,0,0.005,10") << 0;
        QTest::newRow("0.01-unit tiles are capped") << QByteArray("0,0,0.01,0.01") << 0;
    }
    void tileGrid() {
        // Without a clip, image tiles are drawn one by one: a 96-pixel image at 96 dpi in each.
        QFETCH(QByteArray, viewport);
        QFETCH(int, draws);
        const QString out = m_Dir.filePath("grid.pdf");
        QByteArray content;
        bool closed = false;
        {
            DevicePage page;
            QVERIFY(page.Begin(out));
            XpsPageReader reader(&page.device, nullptr);
            QImage image(96, 96, QImage::Format_RGB32);
            image.fill(QColor(20, 120, 220));
            // 3780 dots per metre are about 96 per inch, so one pixel is one unit and the 96-unit
            // viewbox covers the whole image.
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
            const QByteArray markup = "<ImageBrush Viewbox=\"0,0,96,96\" ViewboxUnits=\"Absolute\" Viewport=\"" +
                                      viewport + "\" ViewportUnits=\"Absolute\" TileMode=\"Tile\"/>";
            XmlElement* brush = XmlParse(markup.constData(), markup.size());
            QVERIFY(brush);
            reader.ParseTilingBrush(Matrix6(), Rect{0, 0, 100, 100}, "/", nullptr, brush, nullptr, &image);
            // The test owns the parsed tree, so it is freed here, once the reader has finished
            // with it.
            XmlFree(brush);
            content = page.Finish(&closed);
        }
        QVERIFY(closed);
        // Each tile paints the image with one Do operator, so counting them counts tiles. The last
        // column and row begin at 90 units, which is 67.5 points.
        QCOMPARE(int(content.count(" Do")), draws);
        // every tile is 96 pixels scaled to 10 units (7.5 points); the last one starts at 67.5 points
        if (draws)
            QVERIFY2(content.contains("0.078125000 0 0 0.078125000 67.5000000 67.5000000 cm"), content.constData());
    }

    void imageTilePattern() {
        // Tiles of an image brush are one tiling pattern holding the image and its mirrored
        // copies, painted over the clip: no seams between separately placed tiles.
        const QString out = m_Dir.filePath("tiles.pdf");
        QByteArray content;
        {
            XpsPdfPainter painter;
            QVERIFY(painter.Begin(out, 1));
            painter.NewPage(200, 200, 0);
            QPainterPath clip;
            clip.addRect(10, 10, 150, 100);
            QImage image(32, 32, QImage::Format_RGB32);
            image.fill(QColor(200, 20, 20));
            // Each matrix maps the unit square into the cell. The first covers x from 0 to 32; the
            // second runs from 64 back to 32, which mirrors it. Together they fill the 64 by 32
            // cell, whose size is also the step of the pattern.
            const std::vector<QTransform> placements{QTransform(32, 0, 0, -32, 0, 32),
                                                     QTransform(-32, 0, 0, -32, 64, 32)};
            painter.FillImagePattern(clip, image, placements, QRectF(0, 0, 64, 32), QTransform(0.5, 0, 0, 0.5, 10, 10));
            content = painter.Writer()->Page()->ReadAll();
            painter.WriteOutline({});
            QVERIFY(painter.End());
        }
        const QByteArray pdf = ReadFile(out);
        QCOMPARE(pdf.count("/Subtype /Image"), 1);
        QVERIFY(pdf.contains("/PatternType 1\n/PaintType 1\n/TilingType 1\n/BBox [0 0 64 32 ]\n/XStep 64 \n/YStep 32 "));
        // the cell's space: the given matrix, then the page turned upright (height 200)
        QVERIFY(pdf.contains("/Matrix [0.500000000 0 0 -0.500000000 10 190 ]"));
        // The two draws belong to the pattern's cell, so they are counted in the whole file, while
        // the page content must only select the pattern and contain no Do.
        QCOMPARE(pdf.count(" Do Q\n"), 2);
        QCOMPARE(content.count("/Pattern cs /Pat"), 1);
        QVERIFY(!content.contains(" Do"));
        int code = 0;
        // Error output is merged in so that qpdf's warnings can be searched for as well.
        const QByteArray check = RunTool("qpdf", {"--check", out}, &code, true);
        QVERIFY2(code == 0 && !check.contains("WARNING"), check.constData());
    }

    // Compares the text operators of four runs of the same two glyphs: two equal ones, a rotated
    // one and one with a singular matrix. The outside tools then confirm that the font is embedded
    // and the text can be extracted.
    void glyphRunOperators() {
        FT_Library lib;
        QCOMPARE(FT_Init_FreeType(&lib), 0);
        FT_Face face;
        QCOMPARE(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
        const QString out = m_Dir.filePath("glyphs.pdf");
        QByteArray content;
        {
            XpsPdfPainter painter;
            QVERIFY(painter.Begin(out, 1));
            painter.NewPage(612, 792, 0);
            const QVector<int> ids{int(FT_Get_Char_Index(face, 'A')), int(FT_Get_Char_Index(face, 'B'))};
            // Origins are in page space, while Td works in the space of the text matrix, so they
            // are divided by its scale: 100 / 12 = 8.3333 and 200 / -12 = -16.6667. The second
            // glyph moves on by 10 / 12 = 0.8333.
            const std::vector<GlyphOrigin> origins{{100, 200, 0}, {110, 200, 0}};
            const QTransform m(12, 0, 0, -12, 0, 0);
            painter.DrawGlyphs("DejaVuSans.ttf", QPainterPath(), 1, m, "AB", Qt::black, Qt::black, face, 12, origins,
                               ids, 1, 0);
            painter.DrawGlyphs("DejaVuSans.ttf", QPainterPath(), 1, m, "AB", Qt::black, Qt::black, face, 12, origins,
                               ids, 1, 0);
            painter.DrawGlyphs("DejaVuSans.ttf", QPainterPath(), 1, QTransform(0, 12, 12, 0, 0, 0), "AB", Qt::black,
                               Qt::black, face, 12, origins, ids, 1, 0);
            // This matrix has no inverse; origins divided by it would end up as infinity or NaN in
            // the page.
            painter.DrawGlyphs("DejaVuSans.ttf", QPainterPath(), 1, QTransform(0, 0, 0, 0, 0, 0), "AB", Qt::black,
                               Qt::black, face, 12, origins, ids, 1, 0);
            content = painter.Writer()->Page()->ReadAll();
            painter.WriteOutline({});
            QVERIFY(painter.End());
        }
        QVERIFY2(content.contains("BT\n/F9 12 Tf\n0 Tr 1 w 12 0 0 -12 0 0 Tm\n8.3333 -16.6667  Td <0001>Tj\n"
                                  "0.8333 0  Td<0002>Tj\nET\n"),
                 content.constData());
        // the second identical run writes no colour
        QCOMPARE(content.count("scn"), 1);
        // a rotated matrix: one text matrix per glyph; a singular one writes nothing
        QCOMPARE(content.count("Tm\n0 0  Td "), 2);
        // Two equal runs and the rotated one open a text object each; the singular run must add
        // none.
        QCOMPARE(content.count("BT\n"), 3);
        QVERIFY(!content.contains("nan") && !content.contains("inf"));
        // Released after the painter's scope has ended, since the painter was handed this raw
        // face. The face goes before the library, which frees the faces it still holds.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        const QByteArray fonts = RunTool("pdffonts", {out});
        // The three columns say that the font is embedded, is a subset and has a Unicode map; the
        // text extraction below depends on that map.
        QVERIFY2(fonts.contains("CID TrueType") && fonts.contains("yes yes yes"), fonts.constData());
        const QByteArray text = RunTool("pdftotext", {out, "-"});
        QVERIFY2(text.contains('A') && text.contains('B'), text.constData());
    }

    // The result codes tell failures apart: -2 for a target that cannot be written, -3 for the
    // empty package. In neither case may the folder or an earlier result change.
    void outputSafety() {
        // an unwritable target: -2 and nothing left behind
        const QString missingFolder = m_Dir.filePath("no/such/folder/out.pdf");
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("minimal.xps"), missingFolder), -2);
        QVERIFY(!QFile::exists(missingFolder));
        // converting twice to one path replaces the first result; an existing file survives a failure
        const QString out = m_Dir.filePath("twice.pdf");
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("minimal.xps"), out), 0);
        const qint64 first = QFileInfo(out).size();
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("sequence.xps"), out), 0);
        QVERIFY(QFileInfo(out).size() != first);
        const QByteArray before = ReadFile(out);
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("empty.xps"), out), -3);
        QCOMPARE(ReadFile(out), before);
        // The first pattern finds names with something after .pdf, the second everything that
        // begins like the target. One entry means that only the finished file is there; the folder
        // is shared, so such remains of earlier cases would count too.
        QCOMPARE(QDir(m_Dir.path()).entryList({"*.pdf.*", "twice*"}).size(), 1);
    }

    // Converts while both the C library and Qt are set to German, whose decimal sign is a comma.
    // The output must still use points, and the converter must leave both settings as it found
    // them.
    void localeIndependence() {
        const char* german = setlocale(LC_NUMERIC, "de_DE.UTF-8");
        // Without the German locale the C side falls back to one with a decimal point, and then
        // only the Qt default still puts a comma to the test.
        if (!german)
            german = setlocale(LC_NUMERIC, "C.UTF-8");
        // A null locale only queries. The name is copied because a later setlocale call may
        // overwrite the returned buffer.
        const QByteArray before = setlocale(LC_NUMERIC, nullptr);
        const QLocale qtBefore(QLocale::German, QLocale::Germany);
        QLocale::setDefault(qtBefore);
        const QString out = m_Dir.filePath("locale.pdf");
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("sequence.xps"), out), 0);
        QCOMPARE(QByteArray(setlocale(LC_NUMERIC, nullptr)), before);
        QCOMPARE(QLocale(), qtBefore);
        const QByteArray content = InflateStreams(ReadFile(out));
        QVERIFY(content.contains("0.500000000") || content.contains(".0000") || content.contains(" Td"));
        QVERIFY(!QRegularExpression(QStringLiteral("\\d,\\d")).match(QString::fromLatin1(content)).hasMatch());
        // Both settings hold for the whole process, so they are put back for whatever runs
        // afterwards.
        setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
    }
};

// Starts without a GUI application, so no display is needed; images and painter paths work without
// one.
QTEST_GUILESS_MAIN(TestXpsWriter)
#include "tst_xpswriter.moc"
