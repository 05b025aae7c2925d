// Applying a mark through the controller with the annotation tools' cutter: on a page with text,
// a line, a filled rectangle, an image shared with page 2, a shading and a form also shown on
// page 2, the saved file holds nothing of what lay under the mark, passes qpdf, and renders the
// rest of the page and page 2 as before.
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>
#include <QTemporaryDir>
#include <QTest>

#include "annotations/redactionapplier.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"
#include "tests/pdfbytes.h"

namespace {

QByteArray Stream(const QByteArray& dict, const QByteArray& data) {
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The mark covers 90..230 x 560..720 on page 1.
const CFX_FloatRect kMark(90, 560, 230, 720);

bool WriteFixture(const QString& path) {
    const QByteArray resources =
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R /Fm1 8 0 R >> /Shading << /Sh1 9 0 R >> >>";
    const QByteArray page1 =
        "BT /F1 20 Tf 36 700 Td (Keep SECRETWORD words) Tj ET\n"
        "q BT /F1 10 Tf 20 Tc 236 740 Td (EDGE) Tj ET Q\n"
        "1 0 0 RG 2 w 50 650 m 300 650 l S\n"
        "0 0 1 rg 150 600 150 30 re f\n"
        "q 60 0 0 30 60 565 cm /Im1 Do Q\n"
        "q 200 500 100 80 re W n /Sh1 sh Q\n"
        "/Fm1 Do\n";
    const QByteArray page2 = "q 60 0 0 30 60 565 cm /Im1 Do Q\n/Fm1 Do\n";
    const QByteArray form = "BT /F1 12 Tf 100 670 Td (HIDDENFORM) Tj ET BT /F1 12 Tf 300 670 Td (FORMKEEP) Tj ET";
    QByteArray red;
    for (int i = 0; i < 6 * 3; ++i)
        red += QByteArray("\xff\x00\x00", 3);
    const QByteArray pdf = PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents 6 0 R /Thumb 10 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents 11 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream("", page1),
        Stream("/Type /XObject /Subtype /Image /Width 6 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8", red),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>", form),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 0 300 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 0 1] /N 1 >> >>",
        Stream("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(1, '\x80')),
        Stream("", page2),
    });
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
}

QImage Render(const QString& dir, const QString& file, int page) {
    const QString prefix = dir + QStringLiteral("/render%1").arg(page);
    RunTool("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", "-png",
                         file, prefix});
    return QImage(prefix + ".png");
}

// The pixel at a point of the page (y upwards on a 792-point page).
QColor At(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, 792 - y));
}

bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A page turned by `rotate` with a 1-bit image, a stencil mask and an image with a soft mask,
// each 40 points square and half under the mark 100..200 x 100..300, plus invisible text and
// text in a layer that is switched off, both under the mark.
bool WriteImagesFixture(const QString& path, int rotate) {
    const QByteArray content =
        "q 40 0 0 40 80 120 cm /Mono Do Q\n"
        "q 0 0 1 rg 40 0 0 40 80 180 cm /Stencil Do Q\n"
        "q 40 0 0 40 80 240 cm /Soft Do Q\n"
        "BT /F1 12 Tf 3 Tr 120 150 Td (INVISIBLESECRET) Tj ET\n"
        "/OC /Off BDC BT /F1 12 Tf 120 200 Td (LAYERSECRET) Tj ET EMC\n";
    const QByteArray mono(8 * 8 / 8, '\x55');
    QByteArray rgb, alpha;
    for (int i = 0; i < 8 * 8; ++i) {
        rgb += QByteArray("\x00\xa0\x00", 3);
        alpha += char(i % 2 ? 0x00 : 0xff);
    }
    const QByteArray pdf = PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Rotate " + QByteArray::number(rotate) +
            " /Resources << /Font << /F1 4 0 R >> /XObject << /Mono 6 0 R /Stencil 7 0 R /Soft 8 0 R >> "
            "/Properties << /Off 9 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        Stream("", content),
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1", mono),
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1", mono),
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
               "/SMask 10 0 R",
               rgb),
        "<< /Type /OCG /Name (Hidden) >>",
        Stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8", alpha),
    });
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Opens the file, marks the area, applies the mark and saves to `saved` (the page stays open in
// the view for undo); null when a step fails.
DocPage* RedactAndSave(ObjectView& v, const QString& file, const CFX_FloatRect& area, const QString& saved,
                       bool incremental = false) {
    DocPage* page = v.Open(file, EditHand);
    if (!page)
        return nullptr;
    page->CreateRedaction(area, false);
    return v.doc->ApplyRedactions() && v.doc->SaveFile(saved, nullptr, incremental) ? page : nullptr;
}

// Empty when qpdf --check passes the file without warnings, else what it said.
QString QpdfComplaints(const QString& file) {
    int status = -1;
    const QString check = RunTool("qpdf", {"--check", file}, &status);
    return status == 0 && !check.contains("WARNING") ? QString() : check;
}

// The objects of a file as qpdf reads them ("obj:N 0 R" to value), and a value with a reference
// looked up in them.
QJsonObject QpdfObjects(const QString& file) {
    const QJsonDocument json = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=qpdf", file}).toUtf8());
    return json.object().value("qpdf").toArray().at(1).toObject();
}
QJsonValue Resolve(const QJsonObject& objects, const QJsonValue& value) {
    const QString text = value.toString();
    return text.endsWith(" R") ? objects.value("obj:" + text).toObject().value("value") : value;
}


// A TrueType program the machine's font packages install, to embed whole; empty when none is.
QByteArray InstalledTrueType() {
    for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return QByteArray();
}

// A column of ten glyphs (A..J by their ToUnicode map, 20 points each, the first hanging from
// 300,700) in a CID font written top to bottom (Identity-V), the same codes across at 100,300
// (Identity-H); a form shown twice, at 100,600 and 100,350 ("ALPHA BETA"); and a form whose
// inner form ("NESTED TEXT" at 100,500) it shows twice, at 100,650 and 100,300.
bool WritePrecisionFixture(const QString& path, const QByteArray& program) {
    QByteArray codes, unicode;
    for (int i = 0; i < 10; ++i) {
        codes += QByteArray::number(36 + i, 16).rightJustified(4, '0').toUpper();
        unicode += "<" + QByteArray::number(36 + i, 16).rightJustified(4, '0').toUpper() + "> <" +
                   QByteArray::number(0x41 + i, 16).rightJustified(4, '0').toUpper() + ">\n";
    }
    const QByteArray toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def 1 begincodespacerange "
        "<0000> <FFFF> endcodespacerange 10 beginbfchar\n" + unicode +
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    const QByteArray content = "BT /V1 20 Tf 300 700 Td <" + codes + "> Tj ET\nBT /H1 20 Tf 100 200 Td <" + codes +
                               "> Tj ET\nq /Sh Do Q q 1 0 0 1 0 -250 cm /Sh Do Q\n/Nest Do\n";
    const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
    const QByteArray pdf = PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /V1 5 0 R /H1 9 0 R >> "
        "/XObject << /Sh 11 0 R /Nest 12 0 R >> >> /Contents 4 0 R >>",
        Stream("", content),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-V /DescendantFonts [6 0 R] "
        "/ToUnicode 10 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor 7 0 R /CIDToGIDMap /Identity /DW 667 >>",
        "<< /Type /FontDescriptor /FontName /Sans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 "
        "/Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 /FontFile2 8 0 R >>",
        Stream("/Length1 " + QByteArray::number(program.size()), program),
        "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode 10 0 R >>",
        Stream("", toUnicode),
        Stream(form + "/Resources << /Font << /F1 14 0 R >> >>", "BT /F1 14 Tf 100 600 Td (ALPHA BETA) Tj ET"),
        Stream(form + "/Resources << /XObject << /In 13 0 R >> >>",
               "q 1 0 0 1 0 150 cm /In Do Q q 1 0 0 1 0 -200 cm /In Do Q"),
        Stream(form + "/Resources << /Font << /F1 14 0 R >> >>", "BT /F1 14 Tf 100 500 Td (NESTED TEXT) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
}

// The words pdftotext -bbox finds on page 1, each with its box (top-left origin).
QList<QPair<QString, QRectF>> WordBoxes(const QString& file) {
    QList<QPair<QString, QRectF>> words;
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    const QString xml = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}
}  // namespace

class TestTrueRedaction : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        InstallRedactionArea();
        fixture = tmp.filePath("fixture.pdf");
        QVERIFY(WriteFixture(fixture));
    }
    void cleanupTestCase() {
        SetRedactionAreaFactory(nullptr);
        FPDF_DestroyLibrary();
    }

    void everythingUnderTheMarkIsGone() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        const QImage before1 = Render(tmp.path(), fixture, 1);
        const QImage before2 = Render(tmp.path(), fixture, 2);
        QVERIFY(!before1.isNull());
        page->CreateRedaction(kMark, false);
        QVERIFY(v.doc->ApplyRedactions());
        const QString saved = tmp.filePath("redacted.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));

        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString text1 = RunTool("pdftotext", {"-f", "1", "-l", "1", saved, "-"}).simplified();
        QVERIFY2(!text1.contains("SECRETWORD") && !text1.contains("SECRET") && !text1.contains("HIDDEN"),
                 qPrintable(text1));
        QVERIFY2(text1.contains("Keep") && text1.contains("words") && text1.contains("E") &&
                     text1.contains("FORMKEEP"),
                 qPrintable(text1));
        // Page 2 shows the shared form as it was.
        const QString text2 = RunTool("pdftotext", {"-f", "2", "-l", "2", saved, "-"}).simplified();
        QVERIFY2(text2.contains("HIDDENFORM") && text2.contains("FORMKEEP"), qPrintable(text2));

        // Words keep their places.
        const QString boxesBefore = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", fixture, "-"});
        const QString boxesAfter = RunTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", saved, "-"});
        for (const QString& word : {QStringLiteral(">Keep<"), QStringLiteral(">words<")}) {
            auto xMin = [&](const QString& text) {
                const int at = text.indexOf(word);
                const int start = text.lastIndexOf(QStringLiteral("xMin=\""), at);
                return at < 0 || start < 0 ? -1.0 : text.mid(start + 6, 10).section('"', 0, 0).toDouble();
            };
            QVERIFY2(std::abs(xMin(boxesBefore) - xMin(boxesAfter)) <= 0.5, qPrintable(word));
        }

        // Under the mark the fill; outside it the page as before.
        const QImage after1 = Render(tmp.path(), saved, 1);
        const QImage after2 = Render(tmp.path(), saved, 2);
        QVERIFY(!after1.isNull() && !after2.isNull());
        for (const QPoint p : {QPoint(100, 705), QPoint(150, 650), QPoint(180, 615), QPoint(100, 580),
                               QPoint(215, 570), QPoint(120, 672)})
            QVERIFY2(Near(At(after1, p.x(), p.y()), Qt::black), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // The line's two ends, the rectangle's uncovered half, the image's uncovered part and
        // the shading around the mark.
        for (const QPoint p : {QPoint(70, 650), QPoint(270, 650), QPoint(260, 615), QPoint(70, 580),
                               QPoint(250, 550), QPoint(215, 520), QPoint(260, 570)})
            QVERIFY2(Near(At(after1, p.x(), p.y()), At(before1, p.x(), p.y())),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QVERIFY(Near(At(after1, 260, 615), Qt::blue));
        QVERIFY(Near(At(after1, 70, 650), Qt::red));
        QVERIFY(!Near(At(after1, 250, 550), Qt::white));
        // Page 2's shared image and form render as before.
        QCOMPARE(after2.size(), before2.size());
        for (const QPoint p : {QPoint(100, 580), QPoint(70, 580), QPoint(105, 674)})
            QVERIFY2(Near(At(after2, p.x(), p.y()), At(before2, p.x(), p.y())),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QVERIFY(Near(At(after2, 100, 580), Qt::red));

        // The uncompressed file holds none of the covered text, and the redacted page lost
        // its thumbnail.
        RunTool("qpdf", {"--qdf", "--object-streams=disable", saved, tmp.filePath("after.qdf")});
        QFile qdf(tmp.filePath("after.qdf"));
        QVERIFY(qdf.open(QIODevice::ReadOnly));
        const QByteArray raw = qdf.readAll();
        QByteArray joined;
        for (const QByteArray& line : raw.split('\n')) {
            // The content writer may write one string per glyph: join what stands in brackets.
            for (int i = 0, depth = 0; i < line.size(); ++i) {
                if (line[i] == '(' && depth++ == 0)
                    continue;
                if (line[i] == ')' && --depth == 0)
                    continue;
                if (depth > 0)
                    joined += line[i];
            }
            joined += '\n';
        }
        // Nothing that the trailer does not reach is written (the mark's appearances, the
        // thumbnail, replaced content): every object but the object streams and the
        // cross-reference stream is one of the reachable ones.
        QVERIFY(!raw.contains("/Thumb"));
        QSet<int> written, containers;
        const QStringList xref = RunTool("qpdf", {"--show-xref", saved}).split('\n', Qt::SkipEmptyParts);
        for (const QString& row : xref) {
            written << row.section('/', 0, 0).toInt();
            if (row.contains("stream = "))
                containers << row.section("stream = ", 1).section(',', 0, 0).toInt();
        }
        written.subtract(containers);
        const int reachable = raw.count("%% Original object ID");
        QCOMPARE(written.size() - 1, reachable);  // less the cross-reference stream
        // Page 2's form only, in the shared stream it was read from.
        QCOMPARE(raw.count("HIDDENFORM"), 1);
        QCOMPARE(joined.count("HIDDENFORM"), 1);
        QVERIFY(!raw.contains("SECRETWORD"));
        QVERIFY(!joined.contains("SECRETWORD"));
    }

    // Images of every kind are painted under the mark on upright and turned pages, their masks
    // made opaque there; invisible text and text in a hidden layer go too.
    void imagesAndHiddenText_data() {
        QTest::addColumn<int>("rotate");
        QTest::newRow("upright") << 0;
        QTest::newRow("90") << 90;
        QTest::newRow("180") << 180;
    }
    void imagesAndHiddenText() {
        QFETCH(int, rotate);
        const QString file = tmp.filePath(QStringLiteral("images%1.pdf").arg(rotate));
        QVERIFY(WriteImagesFixture(file, rotate));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        page->CreateRedaction(CFX_FloatRect(100, 100, 200, 300), false);
        QVERIFY(v.doc->ApplyRedactions());
        const QString saved = tmp.filePath(QStringLiteral("images%1-redacted.pdf").arg(rotate));
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString text = RunTool("pdftotext", {saved, "-"});
        QVERIFY2(!text.contains("SECRET"), qPrintable(text));
        // The images' own pixels under the mark (their right halves): the 1-bit and the colour
        // image hold the fill, the stencil paints nothing there, the soft mask is opaque there;
        // the left halves keep their pattern.
        const QString prefix = tmp.filePath(QStringLiteral("pixels%1").arg(rotate));
        RunTool("pdfimages", {"-png", saved, prefix});
        const int expected[4] = {0, 255, 0, 255};  // mono, stencil, colour, soft mask
        for (int i = 0; i < 4; ++i) {
            const QImage pixels(prefix + QStringLiteral("-%1.png").arg(i, 3, 10, QLatin1Char('0')));
            QCOMPARE(pixels.size(), QSize(8, 8));
            bool leftVaries = false;
            for (int y = 0; y < 8; ++y) {
                for (int x = 5; x < 8; ++x)
                    QVERIFY2(qGray(pixels.pixel(x, y)) == expected[i],
                             qPrintable(QStringLiteral("image %1 at %2,%3").arg(i).arg(x).arg(y)));
                leftVaries = leftVaries || qGray(pixels.pixel(0, y)) != qGray(pixels.pixel(1, y));
            }
            if (i != 2)
                QVERIFY2(leftVaries, qPrintable(QStringLiteral("image %1 keeps its left half").arg(i)));
        }
        // In the unturned page's space: the left halves stay, the right halves are the fill.
        const QString png = tmp.filePath(QStringLiteral("images%1").arg(rotate));
        RunTool("pdftoppm", {"-r", "72", "-singlefile", "-png", saved, png});
        QImage shown(png + ".png");
        QVERIFY(!shown.isNull());
        QTransform toShown;
        toShown.rotate(rotate);
        const QRect turned = toShown.mapRect(QRect(0, 0, 400, 400));
        auto at = [&](int x, int y) {
            const QPoint p = toShown.map(QPoint(x, 400 - y)) - turned.topLeft();
            return QColor(shown.pixel(std::min(p.x(), shown.width() - 1), std::min(p.y(), shown.height() - 1)));
        };
        for (int y : {140, 200, 260})
            QVERIFY2(Near(at(110, y), Qt::black), qPrintable(QStringLiteral("%1").arg(y)));
        // The soft-masked image's uncovered half still shows green through its mask.
        QVERIFY(!Near(at(85, 262), Qt::black));
    }

    // One undo brings back the text, the form's child, the image, the line and the shading.
    void oneUndoBringsEverythingBack() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        const QImage before = Render(tmp.path(), fixture, 1);
        page->CreateRedaction(kMark, false);
        QVERIFY(v.doc->ApplyRedactions());
        page->Model().Undo(true);
        const QString restored = tmp.filePath("restored.pdf");
        QVERIFY(v.doc->SaveFile(restored, nullptr, false));
        const QString text = RunTool("pdftotext", {"-f", "1", "-l", "1", restored, "-"}).simplified();
        QVERIFY2(text.contains("Keep SECRETWORD words") && text.contains("HIDDENFORM"), qPrintable(text));
        const QImage after = Render(tmp.path(), restored, 1);
        // The mark itself came back too, drawn over its area; outside it the page is as before.
        for (const QPoint p : {QPoint(150, 650), QPoint(100, 580), QPoint(215, 570)})
            QVERIFY2(!Near(At(after, p.x(), p.y()), Qt::black) || Near(At(before, p.x(), p.y()), Qt::black),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    // A text field's widget under a mark goes, and its value with it; a free-text comment too.
    void fieldAndCommentUnderTheMark() {
        const QByteArray ap = "/Tx BMC BT /Helv 12 Tf 2 4 Td (FIELDSECRET) Tj ET EMC";
        const QByteArray pdf = PdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 12 Tf 0 g) "
            "/DR << /Font << /Helv 6 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 7 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (FIELDSECRET) /Rect [100 100 250 130] /F 4 "
            "/DA (/Helv 12 Tf 0 g) /AP << /N 5 0 R >> /P 3 0 R >>",
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 150 30] /Resources << /Font << /Helv 6 0 R >> >>", ap),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Annot /Subtype /FreeText /Rect [100 200 250 230] /Contents (NOTESECRET) "
            "/DA (/Helv 12 Tf 0 g) /F 4 >>",
        });
        const QString file = tmp.filePath(QStringLiteral("field.pdf"));
        QVERIFY(WriteFile(file, pdf));
        ObjectView v;
        const QString saved = tmp.filePath(QStringLiteral("field-redacted.pdf"));
        QVERIFY(RedactAndSave(v, file, CFX_FloatRect(90, 90, 300, 300), saved));
        const QByteArray qdf = RunTool("qpdf", {"--qdf", "--object-streams=disable", saved, "-"}).toLatin1();
        QVERIFY(qdf.contains("/Type /Page"));
        QVERIFY2(!qdf.contains("FIELDSECRET") && !qdf.contains("NOTESECRET"), qdf.constData());
    }

    // A field with two widgets, one under the mark: that widget goes from the page and from the
    // field's kids, the field stays with its other widget, and its value goes with the covered
    // widget, also from the other widget's appearance.
    void fieldWithTwoWidgets() {
        const QByteArray ap = "/Tx BMC BT /Helv 12 Tf 2 4 Td (FIELDSECRET) Tj ET EMC";
        const QByteArray form = "/Type /XObject /Subtype /Form /BBox [0 0 150 30] /Resources << /Font << /Helv 8 0 R >> >>";
        const QByteArray pdf = PdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 12 Tf 0 g) "
            "/DR << /Font << /Helv 8 0 R >> >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [5 0 R 6 0 R] >>",
            "<< /FT /Tx /T (name) /V (FIELDSECRET) /DA (/Helv 12 Tf 0 g) /Kids [5 0 R 6 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [100 100 250 130] /F 4 /AP << /N 7 0 R >> "
            "/P 3 0 R >>",
            "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [100 300 250 330] /F 4 /AP << /N 9 0 R >> "
            "/P 3 0 R >>",
            Stream(form, ap),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            Stream(form, ap),
        });
        const QString file = tmp.filePath(QStringLiteral("twowidgets.pdf"));
        QVERIFY(WriteFile(file, pdf));
        ObjectView v;
        const QString saved = tmp.filePath(QStringLiteral("twowidgets-redacted.pdf"));
        DocPage* page = RedactAndSave(v, file, CFX_FloatRect(90, 90, 300, 200), saved);
        QVERIFY(page);
        QVERIFY2(QpdfComplaints(saved).isEmpty(), qPrintable(QpdfComplaints(saved)));

        const QJsonObject objects = QpdfObjects(saved);
        QVERIFY(!objects.isEmpty());
        const QJsonObject trailer = objects.value("trailer").toObject().value("value").toObject();
        const QJsonObject catalog = Resolve(objects, trailer.value("/Root")).toObject();
        const QJsonArray fields = Resolve(objects, catalog.value("/AcroForm")).toObject().value("/Fields").toArray();
        QCOMPARE(fields.size(), 1);
        const QJsonObject field = Resolve(objects, fields.at(0)).toObject();
        QCOMPARE(field.value("/T").toString(), QStringLiteral("u:name"));
        const QJsonArray kids = field.value("/Kids").toArray();
        QCOMPARE(kids.size(), 1);
        const QJsonObject kid = Resolve(objects, kids.at(0)).toObject();
        QCOMPARE(kid.value("/Rect").toArray().at(1).toDouble(), 300.0);
        QCOMPARE(Resolve(objects, kid.value("/Parent")).toObject(), field);
        const QJsonObject pageDict =
            Resolve(objects, Resolve(objects, catalog.value("/Pages")).toObject().value("/Kids").toArray().at(0))
                .toObject();
        const QJsonArray annots = pageDict.value("/Annots").toArray();
        QCOMPARE(annots.size(), 1);
        QCOMPARE(annots.at(0).toString(), kids.at(0).toString());

        const QByteArray qdf = RunTool("qpdf", {"--qdf", "--object-streams=disable", saved, "-"}).toLatin1();
        QVERIFY2(!qdf.contains("FIELDSECRET"), qdf.constData());
        QFile out(saved);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QVERIFY(!out.readAll().contains("FIELDSECRET"));

        // Undone, the covered widget is its field's kid and on the page again.
        page->Model().Undo(true);
        const QString restored = tmp.filePath(QStringLiteral("twowidgets-restored.pdf"));
        QVERIFY(v.doc->SaveFile(restored, nullptr, false));
        const QJsonObject back = QpdfObjects(restored);
        const QJsonObject backRoot =
            Resolve(back, back.value("trailer").toObject().value("value").toObject().value("/Root")).toObject();
        const QJsonArray backFields = Resolve(back, backRoot.value("/AcroForm")).toObject().value("/Fields").toArray();
        QCOMPARE(backFields.size(), 1);
        QCOMPARE(Resolve(back, backFields.at(0)).toObject().value("/Kids").toArray().size(), 2);
    }

    // A file with an earlier revision whose content held the word: the save after an apply is a
    // full rewrite even when an incremental one is asked for, so the old revision's bytes are gone.
    void earlierRevisionIsGone() {
        const QByteArray first = "BT /F1 20 Tf 36 700 Td (Keep SECRETWORD OLDREVISION words) Tj ET";
        const QByteArray second = "BT /F1 20 Tf 36 700 Td (Keep SECRETWORD words) Tj ET";
        QByteArray pdf = PdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            Stream("", first),
        });
        // The update replaces the content stream; the first revision stays in the file's front.
        const int previous = pdf.lastIndexOf("startxref");
        const QByteArray previousXref = pdf.mid(previous + 10).split('\n').value(0);
        const int offset = pdf.size();
        pdf += "5 0 obj\n" + Stream("", second) + "\nendobj\n";
        const int xref = pdf.size();
        pdf += "xref\n0 1\n0000000000 65535 f \n5 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
               " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + previousXref + " >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        const QString file = tmp.filePath(QStringLiteral("revisions.pdf"));
        QVERIFY(WriteFile(file, pdf));
        QVERIFY2(RunTool("pdftotext", {file, "-"}).simplified() == "Keep SECRETWORD words",
                 qPrintable(RunTool("pdftotext", {file, "-"})));

        ObjectView v;
        const QString saved = tmp.filePath(QStringLiteral("revisions-redacted.pdf"));
        // "SECRETWORD" runs from about 84 to 207 on the baseline 700.
        QVERIFY(RedactAndSave(v, file, CFX_FloatRect(90, 690, 200, 720), saved, true));
        QVERIFY2(QpdfComplaints(saved).isEmpty(), qPrintable(QpdfComplaints(saved)));
        QFile out(saved);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray bytes = out.readAll();
        // One revision: a single end-of-file mark and no pointer to an earlier table.
        QCOMPARE(bytes.count("%%EOF"), 1);
        QVERIFY(!bytes.contains("/Prev"));
        const QByteArray qdf = RunTool("qpdf", {"--qdf", "--object-streams=disable", saved, "-"}).toLatin1();
        for (const QByteArray word : {QByteArray("SECRETWORD"), QByteArray("OLDREVISION")}) {
            QVERIFY2(!bytes.contains(word) && !qdf.contains(word), word.constData());
        }
        const QString text = RunTool("pdftotext", {saved, "-"});
        QVERIFY2(!text.contains("SECRETWORD") && !text.contains("OLDREVISION") && text.contains("Keep") &&
                     text.contains("words"),
                 qPrintable(text));
    }

    // Only the glyphs under a mark go: down a column of vertical text as across a line, and of a
    // form shown twice or an inner form shown twice by another only the placement under it.
    void onlyWhatLiesUnderTheMarkGoes_data() {
        QTest::addColumn<QRectF>("mark");  // PDF space
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("gone");
        // D and E of the column hang from 640 and 620.
        QTest::newRow("vertical CID text") << QRectF(QPointF(290, 600), QPointF(330, 640)) << QStringList{"ABC", "FGHIJ"}
                                           << QStringList{"D", "E", "DE", "ABCDEFGHIJ@300"};
        QTest::newRow("text across") << QRectF(QPointF(142, 195), QPointF(180, 215))
                                     << QStringList{"ABC@100", "GHIJ", "ABCDEFGHIJ@300"}
                                     << QStringList{"ABCDEFGHIJ@100", "D", "E", "F"};
        QTest::newRow("shared form, one placement") << QRectF(QPointF(90, 590), QPointF(200, 620))
                                                    << QStringList{"ALPHA@432", "BETA@432", "NESTED@132"}
                                                    << QStringList{"ALPHA@182", "BETA@182"};
        QTest::newRow("nested form, one placement") << QRectF(QPointF(90, 290), QPointF(200, 320))
                                                    << QStringList{"NESTED@132", "TEXT@132", "ALPHA@432"}
                                                    << QStringList{"NESTED@482", "TEXT@482"};
    }
    void onlyWhatLiesUnderTheMarkGoes() {
        QFETCH(QRectF, mark);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, gone);
        const QByteArray program = InstalledTrueType();
        if (program.isEmpty())
            QSKIP("no TrueType font is installed to embed");
        const QString in = tmp.filePath("precision.pdf");
        QVERIFY(WritePrecisionFixture(in, program));
        const QList<QPair<QString, QRectF>> before = WordBoxes(in);
        ObjectView v;
        const QString saved = tmp.filePath("precision-redacted.pdf");
        const CFX_FloatRect area(float(mark.left()), float(mark.top()), float(mark.right()), float(mark.bottom()));
        QVERIFY(RedactAndSave(v, in, area, saved));
        const QList<QPair<QString, QRectF>> after = WordBoxes(saved);
        QString seen;
        for (const auto& w : after)
            seen += QStringLiteral("%1@%2,%3 ").arg(w.first).arg(w.second.left()).arg(w.second.top());
        // "WORD@N": the word with its box's left (text across, the column) or top edge at N.
        auto found = [&](const QString& wordAt) {
            const QString text = wordAt.section('@', 0, 0);
            const int at = wordAt.contains('@') ? wordAt.section('@', 1).toInt() : -1;
            for (const auto& w : after)
                if (w.first == text && (at < 0 || std::abs(w.second.left() - at) < 1 || std::abs(w.second.top() - at) < 1))
                    return true;
            return false;
        };
        for (const QString& word : kept)
            QVERIFY2(found(word), qPrintable(word + " is missing: " + seen));
        for (const QString& word : gone)
            QVERIFY2(!found(word), qPrintable(word + " survived: " + seen));
        // What stays keeps its place: every kept word's box is part of a box it had before.
        for (const auto& w : after) {
            bool inside = false;
            for (const auto& b : before)
                inside = inside || (b.second.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.second) && b.first.contains(w.first));
            QVERIFY2(inside, qPrintable(w.first + " moved: " + seen));
        }
        QCOMPARE(QpdfComplaints(saved), QString());
    }

    // A mark that meets a text's box between its glyphs, but no glyph, keeps the text.
    void markBetweenGlyphsKeepsText() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditHand);
        QVERIFY(page);
        // "EDGE" is spaced 20 points apart: its first glyph runs 236..242.7, the second from 262.7.
        page->CreateRedaction(CFX_FloatRect(245, 735, 258, 750), false);
        QVERIFY(v.doc->ApplyRedactions());
        const QString saved = tmp.filePath("between.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        const QString text = RunTool("pdftotext", {"-f", "1", "-l", "1", saved, "-"}).simplified();
        QVERIFY2(text.contains("E D G E") || text.contains("EDGE"), qPrintable(text));
    }

    // Marks made from the hits of a document-wide search, on pages the view never showed, take
    // only their words: every other line and the image of each page stay.
    void searchHitsTakeOnlyTheirWords() {
        QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                     Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                                            "/DeviceGray /BitsPerComponent 8",
                                            QByteArray(1, '\x40'))};
        const int pages = 5;
        QByteArray kids;
        for (int i = 0; i < pages; ++i) {
            QByteArray content;
            for (int line = 0; line < 8; ++line)
                content += "BT /F1 12 Tf 72 " + QByteArray::number(700 - 20 * line) + " Td (Line" +
                           QByteArray::number(line) + (line == 3 ? " has HITWORD inside" : " stays") + ") Tj ET\n";
            content += "q 100 0 0 50 300 200 cm /Im1 Do Q\n";
            objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                       "/XObject << /Im1 4 0 R >> >> /Contents " +
                           QByteArray::number(objects.size() + 2) + " 0 R >>";
            kids += QByteArray::number(objects.size()) + " 0 R ";
            objects << Stream("", content);
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
        const QString file = tmp.filePath("searched.pdf");
        QVERIFY(WriteFile(file, PdfFromObjects(objects)));
        ObjectView v;
        QVERIFY(v.Open(file, EditHand));
        QList<search_st_t> hits;
        v.doc->SearchAll(hits, QStringLiteral("HITWORD"), 0, false, false);
        QCOMPARE(hits.size(), pages);
        v.doc->CreateNewRedact(hits);
        QVERIFY(v.doc->ApplyRedactions());
        const QString saved = tmp.filePath("searched-redacted.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        QCOMPARE(QpdfComplaints(saved), QString());
        for (int i = 1; i <= pages; ++i) {
            const QString text = RunTool("pdftotext", {"-f", QString::number(i), "-l", QString::number(i), saved, "-"})
                                     .simplified();
            QVERIFY2(!text.contains("HITWORD"), qPrintable(text));
            for (int line = 0; line < 8; ++line)
                QVERIFY2(text.contains(QStringLiteral("Line%1").arg(line)), qPrintable(QStringLiteral("page %1: %2").arg(i).arg(text)));
            QVERIFY2(text.contains("inside"), qPrintable(text));
        }
        int images = 0;
        for (const QString& row : RunTool("pdfimages", {"-list", saved}).split('\n'))
            images += row.simplified().section(' ', 2, 2) == QLatin1String("image") ? 1 : 0;
        QCOMPARE(images, pages);
    }
};

QTEST_MAIN(TestTrueRedaction)
#include "tst_trueredaction.moc"
