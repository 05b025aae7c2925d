// Commands that rewrite a document must not report success on a file that lost a page, a field
// or the resources its content draws with: each fixture of the shared fault reproducers is run
// through the real pdfprobe and the result read back with other readers. Also the output check
// that the commands run before they report success, and the small faults of pdfprobe's
// signature, information, password-field and printing options handling.
#include <zlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "tests/engine/parser/pdfbuilder.h"
#include "tests/engine/writer/writer_test_util.h"
#include "tests/pdfbytes.h"
#include "tests/support/probeserver.h"

namespace {

const QString kProbe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
const QString kFaults = QStringLiteral(PARDEEL_FAULTS_DIR);

struct Run {
    int code = -1;
    QByteArray out, err;
};

Run RunProgram(const QString& program, const QStringList& args) {
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool Have(const char* tool) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

int ReaderPageCount(const QString& pdf) {
    const Run info = RunProgram("pdfinfo", {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page 1 of pdf drawn by pdftoppm at 72 dpi (one pixel a point).
QImage ReaderRender(const QString& pdf, const QString& prefix) {
    RunProgram("pdftoppm", {"-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", pdf, prefix});
    return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

bool IsColour(QRgb pixel, int r, int g, int b) {
    return std::abs(qRed(pixel) - r) < 40 && std::abs(qGreen(pixel) - g) < 40 &&
           std::abs(qBlue(pixel) - b) < 40;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A document of `pages` pages, each saying its number.
QByteArray Pages(int pages) {
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", QByteArray(),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
        const QByteArray content = "BT /F1 40 Tf 50 150 Td (Page " + QByteArray::number(i + 1) + ") Tj ET";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    return PdfFromObjects(objects);
}

// A page whose objects (the page, its content, resources and font) are all of generation 1:
// references made anew to any of them must carry that generation.
QByteArray GenerationOneObjects() {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 1 R] /Count 1 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 1 R /Resources 6 1 R >>", 1);
    b.Add(4, "<< /Length 50 >>\nstream\nBT /F1 24 Tf 72 700 Td (Generation one font) Tj ET\nendstream", 1);
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 1);
    b.Add(6, "<< /Font << /F1 5 1 R >> >>", 1);
    return QByteArray::fromStdString(b.FinishTable());
}

// A form whose own /Resources hold no font draws text in the font of the page that draws it
// (inherited from the page tree node): readers look it up there.
QByteArray FormUsingPageFonts() {
    const std::string form = "BT /F1 18 Tf 10 10 Td (inherited font) Tj ET";
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R >> >> >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.AddStream(4, "<<", "q 1 0 0 1 50 600 cm /Fm1 Do Q BT /F1 12 Tf 50 700 Td (page text) Tj ET");
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.AddStream(6, "<< /Type /XObject /Subtype /Form /BBox [0 0 300 100] /Resources << /ProcSet [/PDF /Text] >>", form);
    return QByteArray::fromStdString(b.FinishTable());
}

// A page whose content draws its own text and then ends in what damage can leave open (`tail`):
// a string, an array, a text object... With `widget`, a text field with a stored appearance.
QByteArray ContentEndingOpen(const QByteArray& tail, bool widget) {
    PdfBuilder b;
    b.Add(1, widget ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>"
                    : "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                         "/Contents 4 0 R") + (widget ? " /Annots [6 0 R] >>" : " >>"));
    b.AddStream(4, "<<", "BT /F1 24 Tf 72 700 Td (Own text) Tj ET\n" + tail.toStdString());
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    if (widget) {
        b.Add(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Widget value) /F 4 /P 3 0 R "
                 "/Rect [72 500 372 530] /AP << /N 7 0 R >> >>");
        b.AddStream(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 300 30] /Resources << /Font << /F1 5 0 R >> >>",
                    "BT /F1 12 Tf 2 10 Td (Widget value) Tj ET");
    }
    return QByteArray::fromStdString(b.FinishTable());
}

// Fixtures of the shared reproducers, and the ones made here (named "made:NAME").
QString FixturePath(const QString& fixture) {
    static QTemporaryDir made;
    if (!fixture.startsWith("made:"))
        return kFaults + "/" + fixture;
    const QString path = made.filePath(fixture.mid(5));
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(fixture.contains("generation") ? GenerationOneObjects() : FormUsingPageFonts());
    }
    return path;
}

}  // namespace

class TestProbeFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void faultFixtures_data();
    void faultFixtures();
    void addedContentStaysItsOwn_data();
    void addedContentStaysItsOwn();
    void flattenDrawsTheValuesShown_data();
    void flattenDrawsTheValuesShown();
    void outputCheckCatchesLosses_data();
    void outputCheckCatchesLosses();
    void contentBombStaysSmall_data();
    void contentBombStaysSmall();
    void verifyExitsOneOnInvalidSignature();
    void infoPrintsWhatTheFileAllows();
    void verifySaysWhyASignatureIsNotValid_data();
    void verifySaysWhyASignatureIsNotValid();
    void printPagesASheetWithoutAMode_data();
    void printPagesASheetWithoutAMode();
    void serverRunsEachCommandApart();
};

void TestProbeFaults::initTestCase() {
    if (!QFileInfo::exists(kProbe))
        QSKIP("pdfprobe is not built");
    if (!QFileInfo::exists(kFaults))
        QSKIP("the shared fault reproducers are not here");
}

void TestProbeFaults::faultFixtures_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text");   // words a reader finds in the output
    QTest::addColumn<QPoint>("probe");   // a pixel of page 1 (top-left origin, 72 dpi) ...
    QTest::addColumn<QColor>("colour");  // ... and its colour in the output
    QTest::addColumn<QStringList>("options");  // after IN OUT
    QTest::newRow("flatten: a widget whose parent is its page")
        << "widget-parent-is-its-page.pdf"
        << "flatten" << 3 << "Page 3" << QPoint(-1, -1) << QColor() << QStringList();
    QTest::newRow("flatten: a field above a filled comment stays visible")
        << "widget-above-markup.pdf"
        << "flatten" << 1 << "" << QPoint(150, 100) << QColor(0, 255, 0) << QStringList();
    QTest::newRow("regenerate: a form without resources of its own")
        << "form-without-resources.pdf"
        << "regenerate" << 1 << "form text" << QPoint(40, 50) << QColor(0, 0, 0) << QStringList();
    // Page dictionaries written in place inside /Kids: Save Optimized rebuilt the tree without
    // them while the page list still pointed at the freed dictionaries.
    QTest::newRow("optimize: page dictionaries inside /Kids")
        << "direct-page-dicts.pdf" << "optimize" << 2 << "Direct page Direct page" << QPoint(-1, -1) << QColor()
        << QStringList();
    // The key of kept RC4 security was made with the empty identifier the file has.
    QTest::newRow("save: RC4 without /ID") << "rc4-encrypted-no-id.pdf"
                                            << "save" << 1 << "Encrypted without an ID" << QPoint(-1, -1)
                                            << QColor() << QStringList();
    QTest::newRow("save --incremental: RC4 without /ID")
        << "rc4-encrypted-no-id.pdf"
        << "save" << 1 << "Encrypted without an ID" << QPoint(-1, -1) << QColor() << QStringList{"--incremental"};
    // One page object listed twice: two pages for every reader, and for every writer.
    QTest::newRow("save: a page listed twice") << "duplicate-kids.pdf"
                                                << "save" << 2 << "Hostile test page Hostile test page"
                                                << QPoint(-1, -1) << QColor() << QStringList();
    QTest::newRow("optimize: a page listed twice")
        << "duplicate-kids.pdf"
        << "optimize" << 2 << "Hostile test page Hostile test page" << QPoint(-1, -1) << QColor() << QStringList();
    QTest::newRow("pages --rotate: a page listed twice")
        << "duplicate-kids.pdf"
        << "pages" << 2 << "Hostile test page Hostile test page" << QPoint(-1, -1) << QColor()
        << QStringList{"--rotate", "1,90"};
    // Resources of generation 1: new references to them must carry that generation.
    QTest::newRow("regenerate: a font of generation 1")
        << "font-generation-1.pdf"
        << "regenerate" << 1 << "Generation one font" << QPoint(-1, -1) << QColor() << QStringList();
    QTest::newRow("redact: a font of generation 1")
        << "font-generation-1.pdf"
        << "redact" << 1 << "Generation one font" << QPoint(-1, -1) << QColor()
        << QStringList{"--page", "1", "--rect", "500,10,600,40"};
    // Decorations put the page's content streams in a new array: those references too.
    QTest::newRow("decorate --header: objects of generation 1")
        << "made:generation-1-objects.pdf"
        << "decorate" << 1 << "HDR Generation one font" << QPoint(-1, -1) << QColor() << QStringList{"--header", "HDR"};
    QTest::newRow("decorate --background: objects of generation 1")
        << "made:generation-1-objects.pdf"
        << "decorate" << 1 << "Generation one font" << QPoint(-1, -1) << QColor()
        << QStringList{"--background", "#ffeeee"};
    QTest::newRow("regenerate: objects of generation 1")
        << "made:generation-1-objects.pdf"
        << "regenerate" << 1 << "Generation one font" << QPoint(-1, -1) << QColor() << QStringList();
    // The page's resources are written anew under new names: the form keeps the fonts it drew with.
    QTest::newRow("regenerate: a form drawing with the page's fonts")
        << "made:form-using-page-fonts.pdf"
        << "regenerate" << 1 << "page text inherited font" << QPoint(-1, -1) << QColor() << QStringList();
    QTest::newRow("redact: a form drawing with the page's fonts")
        << "made:form-using-page-fonts.pdf"
        << "redact" << 1 << "page text inherited font" << QPoint(-1, -1) << QColor()
        << QStringList{"--page", "1", "--rect", "0,0,1,1"};
    // The catalog's /Pages is the page: the tree is mended as it is read.
    QTest::newRow("optimize: the catalog's /Pages is the page")
        << "catalog-pages-is-page.pdf"
        << "optimize" << 1 << "Hostile test page" << QPoint(-1, -1) << QColor() << QStringList();
}

void TestProbeFaults::faultFixtures() {
    QFETCH(QString, fixture);
    QFETCH(QString, command);
    QFETCH(int, pages);
    QFETCH(QString, text);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.pdf");
    const Run run = RunProgram(kProbe, QStringList{command, FixturePath(fixture), out} + options);
    QVERIFY2(run.code == 0, run.err.constData());

    DocPtr doc = LoadBytes(ReadFile(out).toStdString());
    QVERIFY(doc);
    QCOMPARE(doc->GetPageCount(), pages);
    if (HaveQpdf()) {
        int checked = 0;
        const QString problems = QpdfCheckBytes(ReadFile(out).toStdString(), &checked);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(checked, pages);
    }
    if (Have("pdfinfo"))
        QCOMPARE(ReaderPageCount(out), pages);
    if (!text.isEmpty() && Have("pdftotext")) {
        const Run words = RunProgram("pdftotext", {out, "-"});
        QVERIFY2(QString::fromUtf8(words.out).simplified().contains(text), words.out.constData());
    }
    if (probe.x() >= 0 && Have("pdftoppm")) {
        const QImage page = ReaderRender(out, dir.filePath("page"));
        QVERIFY(!page.isNull());
        const QRgb pixel = page.pixel(probe);
        QVERIFY2(
            IsColour(pixel, colour.red(), colour.green(), colour.blue()),
            qPrintable(
                QString("pixel %1,%2 is #%3").arg(probe.x()).arg(probe.y()).arg(pixel & 0xFFFFFF, 6, 16)));
    }
}

namespace {

// Eight pages, the last holding the filled text field of stale-ap-needappearances.pdf (a stored
// appearance that draws nothing, a form asking for new appearances): a page that the program
// does not load when it opens the file.
QByteArray StaleFieldOnPage8() {
    PdfBuilder b;
    std::string kids;
    for (int i = 0; i < 8; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true /DA (/Helv 12 Tf "
             "0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>");
    b.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
    b.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Add(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled Value Kept) /DA (/Helv 12 Tf 0 g) /F 4 "
             "/Rect [120 710 400 732] /P 17 0 R /AP << /N 5 0 R >> >>");
    b.AddStream(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 280 22]", "/Tx BMC EMC");
    for (int i = 0; i < 8; ++i)
        b.Add(10 + i, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]") +
                          (i == 7 ? " /Annots [4 0 R]" : "") + " >>");
    const std::string bytes = b.FinishTable();
    return QByteArray(bytes.data(), int(bytes.size()));
}

}  // namespace

void TestProbeFaults::addedContentStaysItsOwn_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("tail");
    const QList<QPair<const char*, QByteArray>> tails = {
        {"string", "BT /F1 9 Tf (open ( nested"},
        {"string ending in a backslash", "(open \\"},
        {"hex string", "<4142"},
        {"array", "[1 2 (x) "},
        {"dictionary", "/Span << /ActualText (x) "},
        {"inline image without EI", QByteArray("BI /W 1 /H 1 /BPC 8 /CS /G ID \xff", 30)},
        {"text object", "BT /F1 9 Tf 72 72 Td"},
        {"q without Q", "q q 0.1 0 0 0.1 0 0 cm"},
        {"comment", "% no end of line"},
        {"operands", "1 0 0 1 500 500"},
    };
    for (const auto& t : tails) {
        QTest::newRow(qPrintable(QString("header, %1").arg(t.first))) << "decorate" << t.second;
        QTest::newRow(qPrintable(QString("flatten, %1").arg(t.first))) << "flatten" << t.second;
    }
}

// Content appended after a page's own (a header, flattened widgets) follows content that damage
// can leave open: it must be read as content of its own, by other readers and ours, and the page's
// own text stays.
void TestProbeFaults::addedContentStaysItsOwn() {
    QFETCH(QString, command);
    QFETCH(QByteArray, tail);
    if (!Have("pdftotext"))
        QSKIP("pdftotext is not installed");
    QTemporaryDir dir;
    const QString in = dir.filePath("in.pdf");
    const QString out = dir.filePath("out.pdf");
    const bool flatten = command == "flatten";
    {
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ContentEndingOpen(tail, flatten));
    }
    const QString added = flatten ? "Widget value" : "Guarded";
    const Run run = RunProgram(kProbe, flatten ? QStringList{"flatten", in, out}
                                               : QStringList{"decorate", in, out, "--header", added});
    QVERIFY2(run.code == 0, run.err.constData());
    const QString theirs = QString::fromUtf8(RunProgram("pdftotext", {out, "-"}).out);
    QVERIFY2(theirs.contains(added) && theirs.contains("Own text"), qPrintable(theirs));
    const QString ours = QString::fromUtf8(RunProgram(kProbe, {"text", out}).out);
    QVERIFY2(ours.contains(added) && ours.contains("Own text"), qPrintable(ours));
    if (Have("mutool")) {
        const QString txt = dir.filePath("out.txt");
        RunProgram("mutool", {"draw", "-F", "txt", "-o", txt, out, "1"});
        const QString drawn = QString::fromUtf8(ReadFile(txt));
        QVERIFY2(drawn.contains(added) && drawn.contains("Own text"), qPrintable(drawn));
    }
}

void TestProbeFaults::flattenDrawsTheValuesShown_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("page");
    QTest::newRow("flatten") << "flatten" << 1;
    QTest::newRow("Save Optimized") << "optimize" << 1;
    QTest::newRow("flatten, page 8") << "flatten" << 8;
    QTest::newRow("Save Optimized, page 8") << "optimize" << 8;
}

// A filled field whose stored appearance is empty, in a form asking for new appearances: the
// viewer shows the value, so the flattened page must show it too (other readers draw it).
void TestProbeFaults::flattenDrawsTheValuesShown() {
    QFETCH(QString, command);
    QFETCH(int, page);
    if (!Have("pdftoppm"))
        QSKIP("pdftoppm is not installed");
    QTemporaryDir dir;
    QString in = kFaults + "/stale-ap-needappearances.pdf";
    if (page != 1) {
        in = dir.filePath("stale-page8.pdf");
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(StaleFieldOnPage8());
    }
    const QString out = dir.filePath("out.pdf");
    const Run run = RunProgram(kProbe, {command, in, out});
    QVERIFY2(run.code == 0, run.err.constData());
    QVERIFY(!RunProgram(kProbe, {"fields", out}).out.contains("Filled Value Kept"));
    const QString prefix = dir.filePath("page");
    RunProgram("pdftoppm", {"-r", "72", "-f", QString::number(page), "-l", QString::number(page), "-singlefile", "-png",
                            out, prefix});
    const QImage image = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!image.isNull());
    // The field's rectangle (120..400 x 710..732 in PDF space) at one pixel a point.
    int dark = 0;
    for (int y = 60; y < 82; ++y)
        for (int x = 120; x < 400; ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    QVERIFY2(dark > 100, qPrintable(QString("%1 dark pixels in the field").arg(dark)));
}

void TestProbeFaults::outputCheckCatchesLosses_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unchanged") << "form-without-resources.pdf"
                               << ""
                               << "";
    QTest::newRow("the image a form draws") << "form-without-resources.pdf"
                                            << "XObject/Im1"
                                            << "The saved file would lose an image or form that page 1 draws with; nothing was written.";
    QTest::newRow("the font the page and its form use")
        << "form-without-resources.pdf"
        << "Font/F1"
        << "The saved file would lose a font that page 1 draws with; nothing was written.";
    QTest::newRow("a page leaves the tree") << "widget-parent-is-its-page.pdf"
                                            << "kid"
                                            << "The saved file would lose page 2; nothing was written.";
}

void TestProbeFaults::outputCheckCatchesLosses() {
    QFETCH(QString, fixture);
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    DocPtr doc = LoadBytes(ReadFile(kFaults + "/" + fixture).toStdString());
    QVERIFY(doc);
    const CPDF_OutputCheck check(doc.get());
    if (damage == "kid") {
        doc->GetRoot()->GetDictBy("Pages")->GetArrayBy("Kids")->RemoveAt(1);
    } else if (!damage.isEmpty()) {
        const QStringList parts = damage.split('/');
        CPDF_Dictionary* resources = doc->GetPage(0)->GetDictBy("Resources");
        resources->GetDictBy(parts[0].toLatin1().constData())->RemoveAt(parts[1].toLatin1().constData());
    }
    const std::string saved = SaveBytes(doc.get(), 0);
    QVERIFY(!saved.empty());
    QCOMPARE(QString::fromStdString(check.Check(saved, CFX_ByteString())), reason);
}

namespace {

// One page whose Flate content (a few MB) inflates to `megabytes` of operators that draw
// nothing, then a line of text.
QByteArray ContentBomb(int megabytes) {
    QByteArray unit;
    while (unit.size() < (1 << 20))
        unit += "q 1 0 0 1 0 0 cm Q\n";
    z_stream zs{};
    deflateInit(&zs, 9);
    QByteArray packed;
    QByteArray buffer(1 << 16, 0);
    auto pump = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            packed.append(buffer.constData(), buffer.size() - int(zs.avail_out));
        } while (zs.avail_out == 0);
    };
    for (int i = 0; i < megabytes; ++i)
        pump(unit, Z_NO_FLUSH);
    pump("BT /F1 24 Tf 20 50 Td (after the bomb) Tj ET\n", Z_FINISH);
    deflateEnd(&zs);
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> "
          "/Contents 4 0 R >>");
    b.AddStream(4, "<< /Filter /FlateDecode", packed.toStdString());
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return QByteArray::fromStdString(b.FinishTable());
}

}  // namespace

void TestProbeFaults::contentBombStaysSmall_data() {
    QTest::addColumn<QStringList>("command");  // OUT stands for an output path
    QTest::newRow("text") << QStringList{"text"};
    QTest::newRow("render") << QStringList{"render", "--dpi", "20", "--out", "OUT"};
    QTest::newRow("regenerate") << QStringList{"regenerate", "OUT/out.pdf"};
    // Save Optimized packs every stream anew: piece by piece, and not beyond the limit.
    QTest::newRow("optimize") << QStringList{"optimize", "OUT/out.pdf"};
}

void TestProbeFaults::contentBombStaysSmall() {
    // Content is parsed as it inflates: reaching the limit on one stream (lowered here to keep
    // the test short) ends the page's content with one log line, and memory stays far below
    // what the content decodes to. The three commands run in the light pdfprobe itself, which
    // starts without the application's libraries: here it runs with no pdfprobe-full beside it
    // to hand over to.
    QFETCH(QStringList, command);
    if (!QFileInfo::exists("/usr/bin/time"))
        QSKIP("/usr/bin/time measures the peak memory");
    static QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.pdf");
    if (!QFileInfo::exists(bomb)) {
        QFile f(bomb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ContentBomb(384));
    }
    const QString light = dir.filePath("pdfprobe");
    if (!QFileInfo::exists(light)) {
        QVERIFY(QFile::copy(kProbe, light));
        // The light tool's drawing commands come from the module beside it.
        QVERIFY(QFile::copy(kProbe + "-render.so", light + "-render.so"));
    }
    // Save Optimized runs in the full tool.
    const QString tool = command.first() == "optimize" ? kProbe : light;
    QStringList args{"-f", "%M", tool, command.takeFirst(), bomb, "--max-stream-mb", "128"};
    for (const QString& a : command)
        args << QString(a).replace("OUT", dir.path());
    const Run run = RunProgram("/usr/bin/time", args);
    QVERIFY2(run.code == 0, run.err.constData());
    const QList<QByteArray> lines = run.err.trimmed().split('\n');
    const int peakKb = lines.last().toInt();
    QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, lines.last().constData());
    QCOMPARE(int(run.err.count("Content stops after 128 MB")), 1);
}

void TestProbeFaults::verifyExitsOneOnInvalidSignature() {
    // A signature whose bytes do not match: the JSON says so and the exit code too.
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>");
    b.Add(4, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>");
    b.Add(5,
          "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
          "/Contents <3082000130> /Name (Nobody) >>");
    QTemporaryDir dir;
    const QString in = dir.filePath("signed.pdf");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(b.FinishTable()));
    f.close();
    const Run run = RunProgram(kProbe, {"verify", in});
    QVERIFY2(run.out.contains("\"valid\": false"), run.out.constData());
    QCOMPARE(run.code, 1);
    // No signature at all is no invalid signature.
    const QString plain = dir.filePath("plain.pdf");
    PdfBuilder p;
    AddSimplePages(p, 1);
    QFile g(plain);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(QByteArray::fromStdString(p.FinishTable()));
    g.close();
    QCOMPARE(RunProgram(kProbe, {"verify", plain}).code, 0);
}

void TestProbeFaults::infoPrintsWhatTheFileAllows() {
    // /P written unsigned (4294967292 for -4: everything allowed) is read as a float that rounds
    // to 2^32; it once wrapped to "permissions 0".
    const QString corpusFile = (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/pdfjs/encrypted-attachment.pdf"));
    if (QFileInfo::exists(corpusFile)) {
        const Run info = RunProgram(kProbe, {"info", corpusFile});
        QCOMPARE(info.code, 0);
        QVERIFY2(
            info.out.contains("permissions -4: allows print, modify, copy, annotate, fill forms, extract for "
                              "accessibility, assemble, print high quality"),
            info.out.constData());
    }
    if (!HaveQpdf())
        QSKIP("qpdf is needed to encrypt");
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.pdf");
    PdfBuilder p;
    AddSimplePages(p, 1);
    QFile g(plain);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(QByteArray::fromStdString(p.FinishTable()));
    g.close();
    const QString locked = dir.filePath("locked.pdf");
    QCOMPARE(RunProgram("qpdf", {"--encrypt", "user", "owner", "256", "--print=none", "--modify=none", "--",
                                 plain, locked})
                 .code,
             0);
    const Run info = RunProgram(kProbe, {"info", locked, "--password", "user"});
    QCOMPARE(info.code, 0);
    QVERIFY2(info.out.contains("allows copy, extract for accessibility") && !info.out.contains("print") &&
                 !info.out.contains("modify"),
             info.out.constData());
}

void TestProbeFaults::verifySaysWhyASignatureIsNotValid_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("status");
    // A sound signature over its ranges by a signer outside our trust (its root is in no store
    // here); one whose signed bytes were changed.
    QTest::newRow("intact, untrusted signer") << "pdfjs/issue16553.pdf" << 0 << "intact, signer not trusted";
    QTest::newRow("changed after signing") << "pdfjs/xfa_filled_imm1344e.pdf" << -1 << "modified after signing";
}

void TestProbeFaults::verifySaysWhyASignatureIsNotValid() {
    QFETCH(QString, file);
    QFETCH(int, result);
    QFETCH(QString, status);
    const QString path = (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/")) + file;
    if (!QFileInfo::exists(path))
        QFAIL(qPrintable("the corpus file is missing: " + path));
    const Run run = RunProgram(kProbe, {"verify", path});
    QCOMPARE(run.code, 1);
    const QJsonArray list = QJsonDocument::fromJson(run.out).array();
    QVERIFY2(!list.isEmpty(), run.out.constData());
    const QJsonObject item = list.first().toObject();
    // The fields scripts already read stay as they were.
    QCOMPARE(item.value("valid").toBool(true), false);
    QCOMPARE(item.value("result").toInt(), result);
    QVERIFY(item.contains("signer") && item.contains("wholeFile") && item.contains("changedAfterSigning"));
    QCOMPARE(item.value("status").toString(), status);
}

void TestProbeFaults::printPagesASheetWithoutAMode_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sheets");  // of 8 pages; -1 none written
    QTest::addColumn<QString>("message");
    QTest::newRow("4 a sheet, no mode") << QStringList{"--per-sheet", "4"} << 0 << 2 << "";
    QTest::newRow("4 a sheet, mode multiple") << QStringList{"--per-sheet", "4", "--mode", "multiple"} << 0 << 2
                                              << "";
    QTest::newRow("4 a sheet, mode size") << QStringList{"--per-sheet", "4", "--mode", "size"} << 1 << -1
                                          << "--mode size";
    QTest::newRow("no number") << QStringList{"--per-sheet", "four"} << 1 << -1 << "not four";
    QTest::newRow("no mode, no pages a sheet") << QStringList{} << 0 << 8 << "";
}

void TestProbeFaults::printPagesASheetWithoutAMode() {
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(int, sheets);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString in = dir.filePath("eight.pdf"), out = dir.filePath("printed.pdf");
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Pages(8));
    f.close();
    const Run run = RunProgram(kProbe, QStringList{"print", in, out} + options);
    QVERIFY2(run.code == code, run.err.constData());
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    if (sheets < 0) {
        QVERIFY(!QFileInfo::exists(out));
        return;
    }
    const Run info = RunProgram("pdfinfo", {out});
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(info.out));
    QVERIFY2(m.hasMatch(), info.err.constData());
    QCOMPARE(m.captured(1).toInt(), sheets);
    if (sheets == 2) {
        // Four pages on the first sheet: all four numbers in its text.
        const QString text = QString::fromUtf8(RunProgram("pdftotext", {"-f", "1", "-l", "1", out, "-"}).out);
        for (int page = 1; page <= 4; ++page)
            QVERIFY2(text.contains(QStringLiteral("Page %1").arg(page)), qPrintable(text));
    }
}

// pdfprobe --serve, as the corpus tests use it: each command answers as a pdfprobe started for
// it does (exit code, output, errors), the light tool's server sends the full tool's commands to
// the full tool's, and a command that does not end is killed alone while the servers go on.
void TestProbeFaults::serverRunsEachCommandApart() {
    QTemporaryDir dir;
    const QString in = kFaults + "/direct-page-dicts.pdf";
    const QString bomb = dir.filePath("bomb.pdf");
    {
        QFile f(bomb);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ContentBomb(8));
    }
    ProbeServers servers(kProbe);
    const QList<QStringList> commands = {
        {"info", in},                                     // the light tool's own
        {"optimize", in, dir.filePath("optimized.pdf")},  // the full tool's
        {"no-such-command"},                              // usage, from the full tool
        {"info", dir.filePath("missing.pdf")},            // a load failure
    };
    for (const QStringList& command : commands) {
        const Run direct = RunProgram(kProbe, command);
        const ProbeRun served = servers.Run(command, 120000);
        QCOMPARE(served.code, direct.code);
        QCOMPARE(served.out, direct.out);
        QCOMPARE(served.err, direct.err);
    }
    QVERIFY(QFileInfo::exists(dir.filePath("optimized.pdf")));
    // The text of 8 MB of operators takes longer than this.
    QCOMPARE(servers.Run({"text", bomb}, 50).code, -2);
    QCOMPARE(servers.Run({"info", in}, 120000).code, 0);
}

QTEST_GUILESS_MAIN(TestProbeFaults)
#include "tst_probe_faults.moc"
