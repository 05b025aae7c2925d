// Printing to PDF files, judged by the outside readers: the sheets, their sizes and orientation,
// their colours, what is printed (text, images, grey) and a clean file.
#include <QPrinter>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/testfonts.h"
#include "document/qpdfdocument.h"
#include "model/watermarkoptions.h"
#include "engine/api/fpdfview.h"
#include "engine/font/cfx_font.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine_ext/render/qtprintfonts.h"
#include "engine/forms/cpdf_interform.h"
#include "pageview/docpage.h"
#include "print/printingmode.h"
#include "scripting/js/jsengine.h"
#include "printfixtures.h"
#include "tests/rendercompare.h"

class TestPrintOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fitPage();
    void poster();
    void multipleOrder3();
    void greyScale();
    void vectorRouteAndImageRoute();
    void rotatedPagePrintsLandscape();
    void willPrintAndDidPrintScriptsFrameTheJob();
    void printFontsNeverBorrowAnInstalledName();
    void printedTextIsTheOriginalsText_data();
    void printedTextIsTheOriginalsText();
    void laserStrokesOnWholePixels();
    void laserEngravingStrokesColouredHairlines();
    void blendedGroupPrintsOnlyWhereItPaints();
    void fewPatternCellsPrintAsTheyAre_data();
    void fewPatternCellsPrintAsTheyAre();
    void previewIsThePrintedSheet_data();
    void previewIsThePrintedSheet();
    void copiesIntoAFile_data();
    void copiesIntoAFile();
    void keptWatermarkKeepsItsSizeOnTheSheet_data();
    void keptWatermarkKeepsItsSizeOnTheSheet();

private:
    QString Print(const PrinterPreset& preset, const QList<int>& pages, const QString& name,
                  QPDFDocument* doc = nullptr);
    void CheckFile(const QString& pdf);
    ScratchFolder dir_;
    TestScrollArea* area_ = nullptr;
    QPDFDocument* doc_ = nullptr;
    QList<int> all_ = {0, 1, 2, 3, 4, 5};
};

void TestPrintOutput::initTestCase() {
    FPDF_InitLibrary();
    RegisterJSEngineFactory();
    // Pages are the program's own page widgets, drawn as the window draws them.
    InstallDocPageFactory();
    PrintingMode::SetQuietErrors(true);
    area_ = new TestScrollArea;
    doc_ = OpenQuarterPages(dir_.Path("six.pdf"), 6, area_);
    QVERIFY(doc_);
}

void TestPrintOutput::cleanupTestCase() {
    delete area_;
}

QString TestPrintOutput::Print(const PrinterPreset& preset, const QList<int>& pages, const QString& name,
                               QPDFDocument* doc) {
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, doc ? doc : doc_);
    mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    mode->GetPrinter()->setOutputFileName(dir_.Path(name));
    PrintJob job;
    job.pages = pages;
    job.documentName = name;
    mode->Configure(job);
    if (!mode->Print())
        return QString();
    return dir_.Path(name);
}

void TestPrintOutput::CheckFile(const QString& pdf) {
    int code = -1;
    const QString report = RunTool("qpdf", {"--check", pdf}, &code);
    QVERIFY2(code == 0, qPrintable(report));
}

void TestPrintOutput::fitPage() {
    PrinterPreset preset;
    preset.Resolution = 150;
    const QString pdf = Print(preset, all_, "fit.pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(PdfPages(pdf), 6);
    const QString info = RunTool("pdfinfo", {pdf});
    QVERIFY2(info.contains("595 x 842 pts (A4)"), qPrintable(info));
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("fit"));
    QCOMPARE(sheets.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(Near(At(sheets[i], 0.2, 0.2), PageColour(i)), qPrintable(QString::number(i)));
        QVERIFY(Near(At(sheets[i], 0.8, 0.2), Qt::green));
        QVERIFY(Near(At(sheets[i], 0.2, 0.8), Qt::blue));
        QVERIFY(Near(At(sheets[i], 0.8, 0.8), Qt::yellow));
    }
    CheckFile(pdf);
}

void TestPrintOutput::poster() {
    PrinterPreset preset;
    preset.Printmode = "poster";
    preset.ScalePoster = 200;
    preset.Resolution = 150;
    const QString pdf = Print(preset, {0}, "poster.pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(PdfPages(pdf), 4);
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("poster"));
    QCOMPARE(sheets.size(), 4);
    // Columns first: top-left, bottom-left, top-right, bottom-right quarter.
    const QColor quarters[] = {PageColour(0), Qt::blue, Qt::green, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(Near(At(sheets[i], 0.5, 0.5), quarters[i]), qPrintable(QString::number(i)));
    CheckFile(pdf);
}

void TestPrintOutput::multipleOrder3() {
    PrinterPreset preset;
    preset.Printmode = "multiple";
    preset.MultipleOrder = 3;
    preset.Resolution = 150;
    const QString pdf = Print(preset, all_, "multiple.pdf");
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(PdfPages(pdf), 2);
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("multiple"));
    QCOMPARE(sheets.size(), 2);
    // The top-left quarter of each cell tells its page: 1 bottom-left, 2 top-left, 3 bottom-right.
    QVERIFY(Near(At(sheets[0], 0.12, 0.62), PageColour(0)));
    QVERIFY(Near(At(sheets[0], 0.12, 0.12), PageColour(1)));
    QVERIFY(Near(At(sheets[0], 0.62, 0.62), PageColour(2)));
    QVERIFY(Near(At(sheets[0], 0.62, 0.12), PageColour(3)));
    QVERIFY(Near(At(sheets[1], 0.12, 0.62), PageColour(4)));
    QVERIFY(Near(At(sheets[1], 0.62, 0.62), Qt::white, 10));
    CheckFile(pdf);
}

void TestPrintOutput::greyScale() {
    for (bool image : {false, true}) {
        PrinterPreset preset;
        preset.IsGrayscale = true;
        preset.Print_as_Image = image;
        preset.Resolution = 72;
        const QString name = image ? "grey-image.pdf" : "grey.pdf";
        const QString pdf = Print(preset, {0, 3}, name);
        QVERIFY(!pdf.isEmpty());
        for (const QImage& sheet : Sheets(pdf, dir_.Path(name + ".png"))) {
            for (int y = 0; y < sheet.height(); y += 3)
                for (int x = 0; x < sheet.width(); x += 3) {
                    const QColor c = sheet.pixelColor(x, y);
                    QVERIFY2(qAbs(c.red() - c.green()) <= 2 && qAbs(c.green() - c.blue()) <= 2,
                             qPrintable(QString("%1 at %2,%3").arg(c.name()).arg(x).arg(y)));
                }
        }
        CheckFile(pdf);
    }
}

void TestPrintOutput::vectorRouteAndImageRoute() {
    PrinterPreset preset;
    preset.Resolution = 100;
    const QString vector = Print(preset, all_, "vector.pdf");
    // The vector route draws the pages' shapes and their text as text, never a bitmap.
    QVERIFY(!vector.isEmpty());
    QVERIFY(!RunTool("pdfimages", {"-list", vector}).contains("image"));
    const QString text = RunTool("pdftotext", {vector, "-"});
    for (int i = 1; i <= 6; ++i)
        QVERIFY2(text.contains("P" + QString::number(i)), qPrintable(text));
    preset.Print_as_Image = true;
    const QString image = Print(preset, all_, "image.pdf");
    QVERIFY(RunTool("pdftotext", {image, "-"}).trimmed().isEmpty());
    const QStringList lines = RunTool("pdfimages", {"-list", image}).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 2 + 6);
    CheckFile(vector);
    CheckFile(image);
}

void TestPrintOutput::rotatedPagePrintsLandscape() {
    // A portrait page turned by /Rotate 90 and a landscape page: automatic orientation gives
    // landscape sheets; a forced portrait keeps the sheet upright.
    QVERIFY(WriteQuarterPages(dir_.Path("rotated.pdf"), 1, 595, 842, 90));
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(dir_.Path("rotated.pdf"), QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 72;
    const QString pdf = Print(preset, {0}, "rotated-out.pdf", doc);
    const QString info = RunTool("pdfinfo", {pdf});
    QVERIFY2(info.contains("842 x 595 pts"), qPrintable(info));
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("rotated"));
    QCOMPARE(sheets.size(), 1);
    // Turned clockwise, the top-left quarter of the page is now top-right.
    QVERIFY(Near(At(sheets[0], 0.8, 0.2), PageColour(0)));
    preset.Orientation = 1;
    const QString upright = Print(preset, {0}, "rotated-portrait.pdf", doc);
    QVERIFY(RunTool("pdfinfo", {upright}).contains("595 x 842 pts"));
}

// The will-print script fills a large field before the pages are drawn, the did-print script
// empties it after: the sheet shows the text, the document afterwards does not.
void TestPrintOutput::willPrintAndDidPrintScriptsFrameTheJob() {
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
                 "/DR << /Font << /Helv 3 0 R >> >> >> /AA << "
                 "/WP << /S /JavaScript /JS (this.getField\\(\"stamp\"\\).value = \"WWWWWW\";) >> "
                 "/DP << /S /JavaScript /JS (this.getField\\(\"stamp\"\\).value = \"\";) >> >> >>";
    objects[2] = "<< /Type /Pages /Kids [5 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    objects[4] = "<< /FT /Tx /T (stamp) /Type /Annot /Subtype /Widget /Rect [50 300 550 500] /F 4 "
                 "/DA (/Helv 100 Tf 0 g) /P 5 0 R >>";
    objects[5] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R] >>";
    QVERIFY(WriteObjectsPdf(dir_.Path("stamped.pdf"), objects));
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    doc->SetFormFillOptions(true, false);
    QCOMPARE(doc->LoadPDF(dir_.Path("stamped.pdf"), QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 72;
    const QString pdf = Print(preset, {0}, "stamped-out.pdf", doc);
    QVERIFY(!pdf.isEmpty());
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("stamped"), 36);
    QCOMPARE(sheets.size(), 1);
    int dark = 0;
    const QImage& sheet = sheets[0];
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            dark += qGray(sheet.pixel(x, y)) < 128;
    QVERIFY2(dark > sheet.width() * sheet.height() / 50, qPrintable(QString::number(dark)));
    CPDF_InterForm form(doc->GetCPDFDocument());
    CPDF_FormField* stamp = form.GetField(0, L"stamp");
    QVERIFY(stamp);
    QCOMPARE(stamp->GetValue().ToQString(), QString());
}

// A program named like an installed font is renamed and is used as itself: an OpenType or
// TrueType one gets a naming table of its own, a Type 1 one names of its own in its cleartext.
void TestPrintOutput::printFontsNeverBorrowAnInstalledName() {
    CFX_Font sans;
    QVERIFY(sans.LoadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QRawFont raw = PrintFontFor(&sans);
    QVERIFY(raw.isValid());
    QVERIFY2(raw.familyName().startsWith("PdlPrint"), qPrintable(raw.familyName()));
    const uint32_t a = sans.GlyphFromUnicode('a');
    QVERIFY(PrintFontMatches(raw, &sans, {a}));
    QCOMPARE(PrintFontFor(&sans).familyName(), raw.familyName());  // added once
    CFX_Font type1;
    QVERIFY(type1.LoadFile("/usr/share/fonts/type1/urw-base35/C059-Bold.t1"));
    const QRawFont renamed = PrintFontFor(&type1);
    QVERIFY(renamed.isValid());
    QVERIFY2(renamed.familyName().startsWith("pdl"), qPrintable(renamed.familyName()));
    QVERIFY(PrintFontMatches(renamed, &type1, {type1.GlyphFromUnicode('a'), type1.GlyphFromUnicode('W')}));
}

void TestPrintOutput::printedTextIsTheOriginalsText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fonts");
    // Type 1 programs that share family names ("Computer Modern", "Nimbus Roman No9 L", one
    // of them installed), ligatures named without a ToUnicode map.
    QTest::newRow("type 1") << "tracemonkey_annotation_on_page_8.pdf" << true;
    QTest::newRow("cff") << "issue1002.pdf" << true;
    // Type 3 glyphs are drawn as they are, their text laid over them.
    QTest::newRow("type 3") << "issue6605.pdf" << false;
}

// Page 1 printed to PDF gives back every word of the original (pdftotext), its text as text of
// embedded fonts rather than outlines.
void TestPrintOutput::printedTextIsTheOriginalsText() {
    QFETCH(QString, file);
    QFETCH(bool, fonts);
    const QString source = QString::fromUtf8(PARDEEL_CORPUS_DIR) + "/pdfjs/" + file;
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(source, QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 300;
    const QString pdf = Print(preset, {0}, "text-" + file, doc);
    QVERIFY(!pdf.isEmpty());
    auto words = [](const QString& path) {
        QMap<QString, int> count;
        for (const QString& w : RunTool("pdftotext", {"-f", "1", "-l", "1", path, "-"})
                                    .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            ++count[w];
        return count;
    };
    const QMap<QString, int> original = words(source), printed = words(pdf);
    QVERIFY(original.size() > 20);
    QStringList lost;
    for (auto it = original.constBegin(); it != original.constEnd(); ++it)
        if (printed.value(it.key()) < it.value())
            lost << it.key();
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(' ')));
    const QString fontList = RunTool("pdffonts", {pdf});
    if (fonts)
        QVERIFY2(fontList.count("CID TrueType") >= 2, qPrintable(fontList));
    CheckFile(pdf);
}

// Points land on whole device pixels, half away from zero; a segment of no length still leaves
// a pixel; curves keep their three points.
void TestPrintOutput::laserStrokesOnWholePixels() {
    CFX_PathData path;
    path.AppendPoint(1.5f, 2.4f, FXPT_MOVETO);
    path.AppendPoint(1.5f, 2.4f, FXPT_LINETO);
    path.AppendPoint(-2.5f, 7.6f, FXPT_BEZIERTO);
    path.AppendPoint(4, 4, FXPT_BEZIERTO);
    path.AppendPoint(10, 10, FXPT_BEZIERTO | FXPT_CLOSEFIGURE);
    const QPainterPath out = LaserStrokePath(path, CFX_Matrix(2, 0, 0, 2, 0, 0));
    QCOMPARE(out.elementCount(), 6);  // move, line, curve (three), close back to the start
    QCOMPARE(QPointF(out.elementAt(0)), QPointF(3, 5));
    QCOMPARE(QPointF(out.elementAt(1)), QPointF(4, 5));
    QCOMPARE(QPointF(out.elementAt(2)), QPointF(-5, 15));
    QCOMPARE(QPointF(out.elementAt(4)), QPointF(20, 20));
}

// A red hairline rectangle is stroked one pixel wide on the sheet, after the page is drawn without
// it; the document's path keeps its opacity afterwards.
void TestPrintOutput::laserEngravingStrokesColouredHairlines() {
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R >>";
    objects[4] = StreamObject("0 w 1 0 0 RG 100 100 400 600 re S 0 0 0 RG 150 150 100 100 re S 0 0 1 rg 300 300 50 50 re f");
    QVERIFY(WriteObjectsPdf(dir_.Path("laser.pdf"), objects));
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(dir_.Path("laser.pdf"), QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 72;
    preset.Print_Laser_Engraving = true;
    const QString pdf = Print(preset, {0}, "laser-out.pdf", doc);
    QVERIFY(!pdf.isEmpty());
    CheckFile(pdf);
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("laser"), 72);
    QCOMPARE(sheets.size(), 1);
    int red = 0, blue = 0;
    for (int y = 0; y < sheets[0].height(); ++y)
        for (int x = 0; x < sheets[0].width(); ++x) {
            const QColor c = sheets[0].pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            blue += c.blue() > 200 && c.red() < 80;
        }
    QVERIFY2(red > 1000, qPrintable(QString::number(red)));  // the outline's 2000 pt of edges
    QVERIFY2(blue > 1000, qPrintable(QString::number(blue)));  // the filled square is drawn as ever
    // The path is visible in the document again.
    CPDF_Page* page = doc->GetCPDFPage(0);
    QVERIFY(page);
    for (int i = 0; i < page->GetPageObjectList()->GetCount(); ++i)
        QCOMPARE(page->GetPageObjectList()->GetObjectAt(i)->m_GeneralState.GetStrokeAlpha(), 1.0f);
}

// A page group with a blend mode goes to the writer as an image of the part of the page it
// paints, not of the whole page, and looks as before.
void TestPrintOutput::blendedGroupPrintsOnlyWhereItPaints() {
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                 "/Group << /S /Transparency /CS /DeviceRGB >> "
                 "/Resources << /ExtGState << /M << /Type /ExtGState /BM /Multiply >> >> >> >>";
    objects[4] = StreamObject("0 0 1 rg 100 600 100 100 re f /M gs 1 1 0 rg 150 650 100 100 re f");
    QVERIFY(WriteObjectsPdf(dir_.Path("blend.pdf"), objects));
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(dir_.Path("blend.pdf"), QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 72;
    const QString pdf = Print(preset, {0}, "blend-out.pdf", doc);
    QVERIFY(!pdf.isEmpty());
    CheckFile(pdf);
    // "page num type width height ...": the group's image is about its 150 pt square at 72 dpi,
    // with the cut's grid around it.
    // On the page's paper the group's image is opaque: no mask of its coverage goes with it.
    const QStringList lines = RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    int images = 0, masks = 0;
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(' ');
        masks += fields.value(2) == "smask" || fields.value(2) == "mask";
        if (fields.size() < 5 || fields[2] != "image")
            continue;
        ++images;
        QVERIFY2(fields[3].toInt() > 100 && fields[3].toInt() <= 200, qPrintable(line));
        QVERIFY2(fields[4].toInt() > 100 && fields[4].toInt() <= 200, qPrintable(line));
    }
    QCOMPARE(images, 1);
    QCOMPARE(masks, 0);
    const QList<QImage> sheets = Sheets(pdf, dir_.Path("blend"), 72);
    QCOMPARE(sheets.size(), 1);
    // Blue alone, blue multiplied by yellow (black), yellow alone, and white paper.
    QVERIFY(Near(At(sheets[0], 125.0 / 595, 1 - 625.0 / 842), Qt::blue));
    QVERIFY(Near(At(sheets[0], 175.0 / 595, 1 - 675.0 / 842), Qt::black));
    QVERIFY(Near(At(sheets[0], 225.0 / 595, 1 - 725.0 / 842), Qt::yellow));
    QVERIFY(Near(At(sheets[0], 0.8, 0.8), Qt::white));
}

// A pattern whose step is far larger than its box, so that a page shows one or two of its cells,
// prints them as they are: the sheet shows what the page shows, and vector cells stay vectors
// instead of going out as an image of a whole mostly empty cell.
void TestPrintOutput::fewPatternCellsPrintAsTheyAre_data() {
    QTest::addColumn<QString>("corpusFile");  // empty: the page made here
    QTest::addColumn<int>("images");          // images in the printed file
    QTest::newRow("vector cells") << QString() << 0;
    QTest::newRow("an image with a colour key in the cell") << "pdfjs/colorkeymask.pdf" << 1;
}

void TestPrintOutput::fewPatternCellsPrintAsTheyAre() {
    QFETCH(QString, corpusFile);
    QFETCH(int, images);
    QString original = dir_.Path("cells.pdf");
    if (corpusFile.isEmpty()) {
        QMap<int, QByteArray> objects;
        objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
                     "/Resources << /Pattern << /P 5 0 R >> >> >>";
        objects[4] = StreamObject("/Pattern cs /P scn 50 50 495 742 re f");
        // Green and blue halves and a red stroke; the next cell is 400 pt to the right.
        const QByteArray cell = "0 0.8 0 rg 0 0 100 150 re f 0 0 1 rg 100 0 100 150 re f 1 0 0 RG 4 w 20 20 m 180 130 l S";
        objects[5] = "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 150] "
                     "/XStep 400 /YStep 1500 /Matrix [1 0 0 1 60 500] /Resources << >> /Length " +
                     QByteArray::number(cell.size()) + " >>\nstream\n" + cell + "\nendstream";
        QVERIFY(WriteObjectsPdf(original, objects));
    } else {
        original = QDir(PARDEEL_CORPUS_DIR).filePath(corpusFile);
        if (!QFileInfo::exists(original))
            QSKIP("corpus file missing");
    }
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(original, QString()), 0);
    PrinterPreset preset;
    preset.Resolution = 150;
    const QString pdf = Print(preset, {0}, "cells-out.pdf", doc);
    QVERIFY(!pdf.isEmpty());
    CheckFile(pdf);
    int found = 0;
    for (const QString& line : RunTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2))
        found += line.simplified().split(' ').value(2) == "image";
    QCOMPARE(found, images);
    // The printed sheet under the original's name, so that the renders pair up.
    const QString base = QFileInfo(original).fileName();
    QDir().mkpath(dir_.Path("cells-printed"));
    QFile::remove(dir_.Path("cells-printed/" + base));
    QVERIFY(QFile::copy(pdf, dir_.Path("cells-printed/" + base)));
    const QString script = QFileInfo(CompareRendersTool()).dir().filePath("reference-render.sh");
    RunTool("sh", {script, original, dir_.Path("cells-reference"), "72"});
    RunTool("sh", {script, dir_.Path("cells-printed/" + base), dir_.Path("cells-sheet"), "72"});
    const QString mismatch = RenderMismatch(dir_.Path("cells-reference"), dir_.Path("cells-sheet"));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// A PDF file cannot repeat sheets itself: the copies are drawn, as whole runs when collated.
namespace {

// Pixels dark in every channel: the pages' black page numbers.
int DarkPixels(const QImage& image, const QRect& part) {
    int dark = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            dark += c.red() < 70 && c.green() < 70 && c.blue() < 70;
        }
    return dark;
}

// The share of pixels whose colour differs by more than a third in some channel.
double Differing(const QImage& a, const QImage& b) {
    const QSize size = a.size().boundedTo(b.size());
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            differing += qAbs(p.red() - q.red()) > 85 || qAbs(p.green() - q.green()) > 85 ||
                         qAbs(p.blue() - q.blue()) > 85;
        }
    return double(differing) / qMax(1, size.width() * size.height());
}

}  // namespace

// Each preview sheet shows what the printer gets: the sheet printed into a file, rendered at the
// preview's 72 dpi, matches the preview's image of it, the page numbers of every cell and tile
// included.
void TestPrintOutput::previewIsThePrintedSheet_data() {
    QTest::addColumn<QString>("printMode");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("orientation");
    QTest::newRow("4 up") << "multiple" << 100 << 1 << 0;
    QTest::newRow("poster of 4") << "poster" << 200 << 4 << 0;
    QTest::newRow("poster of 6, landscape sheets") << "poster" << 150 << 6 << 2;
    QTest::newRow("one page") << "size" << 100 << 1 << 0;
}

void TestPrintOutput::previewIsThePrintedSheet() {
    QFETCH(QString, printMode);
    QFETCH(int, scale);
    QFETCH(int, sheets);
    QFETCH(int, orientation);
    PrinterPreset preset;
    preset.Orientation = orientation;
    preset.Printmode = printMode;
    preset.ScalePoster = scale;
    preset.Resolution = 72;
    const QList<int> pages = printMode == "multiple" ? QList<int>{0, 1, 2, 3} : QList<int>{1};
    const QString pdf = Print(preset, pages, "preview-" + printMode + QString::number(scale) + ".pdf");
    QVERIFY(!pdf.isEmpty());
    const QList<QImage> printed = Sheets(pdf, dir_.Path("preview-" + printMode + QString::number(scale)), 72);
    QCOMPARE(printed.size(), sheets);
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, doc_);
    mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    PrintJob job;
    job.pages = pages;
    mode->Configure(job);
    const PreviewSheet preview = mode->RenderPreview(0);
    QCOMPARE(preview.images.size(), sheets);
    QCOMPARE(preview.columns * preview.rows, sheets);
    for (int i = 0; i < sheets; ++i) {
        const QImage shown = preview.images[i].convertToFormat(QImage::Format_RGB32);
        const QImage sheet = printed[i].convertToFormat(QImage::Format_RGB32);
        QVERIFY2(qAbs(shown.width() - sheet.width()) <= 1 && qAbs(shown.height() - sheet.height()) <= 1,
                 qPrintable(QStringLiteral("sheet %1: preview %2 x %3, printed %4 x %5")
                                .arg(i).arg(shown.width()).arg(shown.height()).arg(sheet.width()).arg(sheet.height())));
        const double differing = Differing(shown, sheet);
        QVERIFY2(differing < 0.02, qPrintable(QStringLiteral("sheet %1: %2 % of the pixels differ").arg(i).arg(100 * differing)));
        // Text too: the dark pixels of each quarter of the sheet agree.
        for (int q = 0; q < 4; ++q) {
            const QRect part(q % 2 * sheet.width() / 2, q / 2 * sheet.height() / 2, sheet.width() / 2,
                             sheet.height() / 2);
            const int want = DarkPixels(sheet, part), got = DarkPixels(shown, part.intersected(shown.rect()));
            QVERIFY2(qAbs(want - got) <= qMax(20, want / 5),
                     qPrintable(QStringLiteral("sheet %1, quarter %2: %3 dark pixels printed, %4 in the preview")
                                    .arg(i).arg(q).arg(want).arg(got)));
        }
    }
}

void TestPrintOutput::copiesIntoAFile_data() {
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("collated") << true << QList<int>{0, 1, 2, 0, 1, 2};
    QTest::newRow("not collated") << false << QList<int>{0, 0, 1, 1, 2, 2};
}

void TestPrintOutput::copiesIntoAFile() {
    QFETCH(bool, collate);
    QFETCH(QList<int>, order);
    PrinterPreset preset;
    preset.Resolution = 72;
    std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, doc_);
    const QString name = collate ? "copies-collated.pdf" : "copies.pdf";
    mode->GetPrinter()->setOutputFormat(QPrinter::PdfFormat);
    mode->GetPrinter()->setOutputFileName(dir_.Path(name));
    PrintJob job;
    job.pages = {0, 1, 2};
    job.copies = 2;
    job.collate = collate;
    mode->Configure(job);
    QVERIFY(mode->Print());
    const QList<QImage> sheets = Sheets(dir_.Path(name), dir_.Path(name + "-sheets"));
    QCOMPARE(sheets.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        QVERIFY2(Near(At(sheets[i], 0.25, 0.25), PageColour(order[i])), qPrintable(QString::number(i)));
}

// The box of the reddish pixels of a sheet.
static QRect RedBox(const QImage& sheet) {
    QRect box;
    const QImage image = sheet.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 120 && c.blue() < 120)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

void TestPrintOutput::keptWatermarkKeepsItsSizeOnTheSheet_data() {
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("asImage");
    QTest::newRow("scaled with the page") << false << false;
    QTest::newRow("kept") << true << false;
    QTest::newRow("kept, printed as an image") << true << true;
}

void TestPrintOutput::keptWatermarkKeepsItsSizeOnTheSheet() {
    QFETCH(bool, keep);
    QFETCH(bool, asImage);
    // An A3 page, a black square in its top left corner, printed to fit A4 sheets.
    const QString name = QStringLiteral("kept-%1-%2").arg(keep).arg(asImage);
    QMap<int, QByteArray> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 1191] /Contents 4 0 R >>";
    objects[4] = StreamObject("0 g 0 1091 100 100 re f");
    QVERIFY(WriteObjectsPdf(dir_.Path(name + ".pdf"), objects));
    QList<sys_font_list_t> fonts = LiberationSansFonts();
    TestScrollArea area;
    QPDFDocument* doc = NewControllerIn(&area);
    QCOMPARE(doc->LoadPDF(dir_.Path(name + ".pdf"), QString()), 0);
    doc->SetFontList(&fonts);
    WatermarkOptions w;
    w.text = "WWW";
    w.fontName = "Liberation Sans";
    w.fontSize = 100;
    w.fontColor = Qt::red;
    w.keepPrintPosition = keep;
    QVERIFY(doc->CreateWatermark({0}, w, -1, nullptr, nullptr));
    PrinterPreset preset;
    preset.Resolution = 72;
    preset.Print_as_Image = asImage;
    const QString pdf = Print(preset, {0}, name + "-printed.pdf", doc);
    QVERIFY(!pdf.isEmpty());
    const QList<QImage> sheets = Sheets(pdf, dir_.Path(name), 72);
    QCOMPARE(sheets.size(), 1);
    const QImage& sheet = sheets[0];
    QVERIFY(qAbs(sheet.width() - 595) <= 1 && qAbs(sheet.height() - 842) <= 1);
    // The page content is scaled to the sheet either way: 100 points become 70.
    int dark = 0;
    for (int x = 0; x < 100; ++x)
        dark += qGray(sheet.pixel(x, 35)) < 60 ? 1 : 0;
    QVERIFY2(qAbs(dark - 71) <= 3, qPrintable(QString::number(dark)));
    // The watermark as drawn on the page itself, one pixel a point.
    QImage page;
    QVERIFY(doc->RenderPageToImage(page, 0, 1.0, false, false, 0));
    const QRect own = RedBox(page), printed = RedBox(sheet);
    QVERIFY(!own.isEmpty() && !printed.isEmpty());
    const double factor = keep ? 1.0 : 595.0 / 842.0;
    const QString sizes = QStringLiteral("on the page %1 x %2, printed %3 x %4")
                              .arg(own.width()).arg(own.height()).arg(printed.width()).arg(printed.height());
    QVERIFY2(qAbs(printed.width() - own.width() * factor) <= 3, qPrintable(sizes));
    QVERIFY2(qAbs(printed.height() - own.height() * factor) <= 3, qPrintable(sizes));
    // Its centre stays where that point of the page is printed.
    const QPointF centre = QPointF(own.center()) * (595.0 / 842.0);
    QVERIFY2(qAbs(printed.center().x() - centre.x()) <= 3 && qAbs(printed.center().y() - centre.y()) <= 3,
             qPrintable(QStringLiteral("centre %1, %2, wanted %3, %4")
                            .arg(printed.center().x()).arg(printed.center().y()).arg(centre.x()).arg(centre.y())));
    // The document keeps the watermark where it was.
    QImage again;
    QVERIFY(doc->RenderPageToImage(again, 0, 1.0, false, false, 0));
    QCOMPARE(RedBox(again), own);
}

QTEST_MAIN(TestPrintOutput)
#include "tst_printoutput.moc"
