// The printing modes' layout: where a page lands on the sheet in each mode, the sheet counts and
// their pages, subset queueing, and the error texts.
#include <QPainter>
#include <QPrinter>
#include <QtTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "print/printingmode.h"
#include "printfixtures.h"

namespace {

// A printable area and resolution of our choosing, and spool documents counted in sheets.
template <typename Base>
class FakeTarget : public Base {
public:
    // The document goes to the real mode class, while the rectangle and dpi replace the printer's
    // answers. Layout results therefore follow from the numbers in each test and not from the
    // machine's printers.
    FakeTarget(QPDFDocument* d, QRect rect, int dpi) : Base(d), rect_(rect), dpi_(dpi) {}
    QRect PrinterRect() const override { return rect_; }
    int Dpi() const override { return dpi_; }
    bool PrintsToFile() const override { return toFile; }
    // A new document starts at one sheet, because the first sheet needs no NextSheet call. Three
    // sheets give one BeginDocument and two NextSheet calls, so the entry goes from 1 to 3.
    // NextSheet relies on this entry, as last() needs a list that isn't empty.
    bool BeginDocument(QPainter& painter) override {
        documents.append(1);
        // The image is a member because the painter keeps a pointer to it until EndDocument. It is
        // only something to paint on, and its content is not examined.
        image_ = QImage(8, 8, QImage::Format_RGB32);
        return painter.begin(&image_);
    }
    bool NextSheet(QPainter&) override {
        ++documents.last();
        return true;
    }
    bool EndDocument(QPainter& painter) override { return painter.end(); }
    QList<int> documents;
    bool toFile = false;

private:
    QRect rect_;
    int dpi_;
    QImage image_;
};

PrintJob JobOf(int pages, int copies = 1) {
    PrintJob job;
    // Page numbers wrap at six, the page count of the shared document, so a job can be longer than
    // the document: 12 pages become 0 to 5 twice, all of them valid.
    for (int i = 0; i < pages; ++i)
        job.pages.append(i % 6);
    job.copies = copies;
    return job;
}

}  // namespace

class TestPrintModes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sizeMode_data();
    void sizeMode();
    void poster_data();
    void poster();
    void multipleSheets();
    void multipleOrder_data();
    void multipleOrder();
    void subsets_data();
    void subsets();
    void invalidEntriesAndUnconfigured();
    void errorTexts_data();
    void errorTexts();
    void creator();

private:
    ScratchFolder dir_;
    TestScrollArea* area_ = nullptr;
    // Opened once in initTestCase and shared by the tests. Its valid page indexes are 0 to 5, and
    // the expected sizes rest on pages of 595 x 842 points.
    QPDFDocument* doc_ = nullptr;
};

void TestPrintModes::initTestCase() {
    FPDF_InitLibrary();
    PrintingMode::SetQuietErrors(true);
    area_ = new TestScrollArea;
    doc_ = OpenQuarterPages(dir_.Path("a4.pdf"), 6, area_);
    QVERIFY(doc_);
}

void TestPrintModes::sizeMode_data() {
    QTest::addColumn<QString>("scaling");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<double>("zoom");
    // Fitted: 2400 x 3396, centred two pixels down.
    QTest::newRow("fit") << "fit" << QRect(0, 0, 2400, 3400) << 300 << QRect(0, 2, 2400, 3396) << 2400.0 / 595;
    // Actual size at 600 dpi whatever the area; the larger page overhangs equally.
    QTest::newRow("actual") << "actual" << QRect(0, 0, 2400, 3400) << 600 << QRect(-1008, -1808, 4958 - 1, 7017 - 1)
                            << 600.0 / 72;
    // Shrink: the fitted page at 96 % of the area.
    QTest::newRow("shrink") << "shrink" << QRect(0, 0, 2400, 3400) << 300 << QRect(48, 70, 2304, 3260)
                            << 2400.0 / 595 * 0.96;
    // Half size at 300 dpi: 595 * 300 / 72 / 2 = 1239.6, cut to 1239, and 842 gives 1754. Centring
    // leaves (2480 - 1239) / 2 = 620 on the left and (3508 - 1754) / 2 = 877 at the top.
    QTest::newRow("scale 50") << "scale" << QRect(0, 0, 2480, 3508) << 300 << QRect(620, 877, 1239, 1754)
                              << 300.0 / 72 / 2;
}

void TestPrintModes::sizeMode() {
    QFETCH(QString, scaling);
    QFETCH(QRect, area);
    QFETCH(int, dpi);
    QFETCH(QRect, target);
    QFETCH(double, zoom);
    FakeTarget<SizeMode> mode(doc_, area, dpi);
    PrinterPreset preset;
    // At most one flag is set, and "fit" sets none, so that row tests what the mode does when no
    // scaling is asked for.
    preset.IsActualSize = scaling == "actual";
    preset.IsShrinkArea = scaling == "shrink";
    preset.IsScale = scaling == "scale";
    // Set in every row, yet only "scale" expects a halved page: the value must have no effect
    // while IsScale is off.
    preset.Scale = 50;
    mode.SetPreset(preset);
    mode.Configure(JobOf(1));
    double got = 0;
    const QRect rect = mode.TargetFor(0, area, got);
    if (scaling == "actual") {
        // 595 x 842 points at 600 dpi, centred over the smaller area.
        QCOMPARE(rect.size(), QSize(4958, 7017));
        // Both offsets are negative because the page is larger than the area: -1279 and -1808.
        // Integer division drops the half of -1808.5 towards zero.
        QCOMPARE(rect.left(), (2400 - 4958) / 2);
        QCOMPARE(rect.top(), (3400 - 7017) / 2);
    } else {
        QCOMPARE(rect, target);
    }
    QVERIFY(qAbs(got - zoom) < 1e-3);
}

void TestPrintModes::poster_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<double>("overlap");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPoint>("secondColumn");
    // At 200 % and 300 dpi the poster is 4958 x 7016. Two columns of 2480 span 4960, so centring
    // leaves 1 pixel at the left. The second tile shows the poster moved left by one tile width,
    // hence 1 - 2480.
    QTest::newRow("full page") << QRect(0, 0, 2480, 3508) << 0.0 << 2 << 2 << QPoint(1 - 2480, 0);
    // 36 pt are 36 * 300 / 72 = 150 pixels. The second tile moves the poster 2330 pixels instead
    // of 2480, repeating a strip of the first, while the count stays 2 by 2.
    QTest::newRow("overlap 36 pt") << QRect(0, 0, 2480, 3508) << 36.0 << 2 << 2 << QPoint(1 - 2480 + 150, 0);
    // 4958 / 2400 and 7016 / 3400 are both just over 2, so a third column and row are needed. The
    // poster is centred in the 7200 x 10200 pixels of all nine tiles.
    QTest::newRow("smaller area") << QRect(0, 0, 2400, 3400) << 0.0 << 3 << 3 << QPoint((7200 - 4958) / 2 - 2400,
                                                                                          (10200 - 7016) / 2);
}

void TestPrintModes::poster() {
    QFETCH(QRect, area);
    QFETCH(double, overlap);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QPoint, secondColumn);
    FakeTarget<PosterMode> mode(doc_, area, 300);
    PrinterPreset preset;
    preset.Printmode = "poster";
    preset.ScalePoster = 200;
    preset.OverlayPoster = overlap;
    mode.SetPreset(preset);
    mode.Configure(JobOf(1));
    const PosterLayout layout = mode.LayoutFor(0, area);
    QCOMPARE(layout.poster, QSize(4958, 7016));
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.rows, rows);
    // The preset holds the overlap in points, but TileTarget takes pixels, so it is converted here
    // at the 300 dpi given to the mode.
    QCOMPARE(layout.TileTarget(1, 0, area, overlap * 300 / 72).topLeft(), secondColumn);
    // Printing gives one sheet per tile.
    QVERIFY(mode.Print());
    // A single entry means that all tiles went into one spool document, such as {9} for 3 by 3.
    QCOMPARE(mode.documents, QList<int>{columns * rows});
}

void TestPrintModes::multipleSheets() {
    FakeTarget<MultipleMode> mode(doc_, QRect(0, 0, 2480, 3508), 300);
    PrinterPreset preset;
    preset.Printmode = "multiple";
    mode.SetPreset(preset);
    PrintJob job;
    job.pages = {0, 1, 2, 3, 4};
    mode.Configure(job);
    // Five pages at four to a sheet, which is the preset's own default here, leave one page for
    // the second sheet.
    QCOMPARE(mode.GetSheetCount(), 2);
    QCOMPARE(mode.PageAt(1), 4);
    // Sheets count from 0, so index 2 is past the end and gives -1 rather than a page.
    QCOMPARE(mode.PageAt(2), -1);
    QCOMPARE(mode.IndexOfPage(4), 1);
    QCOMPARE(mode.IndexOfPage(3), 0);
    // Page 5 exists in the document but not in the job, so it has no sheet.
    QCOMPARE(mode.IndexOfPage(5), -1);
    // The sheet is named by its first page, 4, and not by its sheet index, 1.
    const auto second = mode.CellsFor(4, QRect(0, 0, 2480, 3508));
    QCOMPARE(second.size(), 1);
    // The lone page keeps the first cell, whose bounds are half of 2480 and half of 3508. It isn't
    // enlarged or centred on the sheet.
    QVERIFY(second[0].second.left() < 1240 && second[0].second.top() < 1754);
    QVERIFY(mode.Print());
    QCOMPARE(mode.documents, QList<int>{2});
}

void TestPrintModes::multipleOrder_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<QPoint>>("cells");  // (column, row) of the sheet's pages in order
    QTest::newRow("horizontal") << 0 << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QTest::newRow("horizontal reversed") << 1 << QList<QPoint>{{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    QTest::newRow("vertical") << 2 << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Columns run left to right and each is filled from the bottom up: the first page is bottom
    // left, the second top left, the third bottom right.
    QTest::newRow("vertical reversed") << 3 << QList<QPoint>{{0, 1}, {0, 0}, {1, 1}, {1, 0}};
}

void TestPrintModes::multipleOrder() {
    QFETCH(int, order);
    QFETCH(QList<QPoint>, cells);
    FakeTarget<MultipleMode> mode(doc_, QRect(0, 0, 2000, 3000), 300);
    PrinterPreset preset;
    preset.MultipleOrder = order;
    mode.SetPreset(preset);
    mode.Configure(JobOf(4));
    const auto got = mode.CellsFor(0, QRect(0, 0, 2000, 3000));
    QCOMPARE(got.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The centre is used because a fitted page need not touch its cell's corner. Cells are
        // 1000 x 1500, so a centre near (1500, 750) divides down to column 1, row 0.
        const QPoint centre = got[i].second.center();
        QCOMPARE(QPoint(centre.x() / 1000, centre.y() / 1500), cells[i]);
    }
}

void TestPrintModes::subsets_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("subset");
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<QList<int>>("documents");
    QTest::newRow("size 12 by 5") << "size" << 12 << 1 << 5 << false << QList<int>{5, 5, 2};
    // Several copies turn splitting off. The entry is 12 and not 24, so the second copy isn't
    // drawn as further sheets.
    QTest::newRow("two copies") << "size" << 12 << 2 << 5 << false << QList<int>{12};
    QTest::newRow("subset 0") << "size" << 12 << 1 << 0 << false << QList<int>{12};
    QTest::newRow("to a file") << "size" << 12 << 1 << 5 << true << QList<int>{12};
    // The subset size counts sheets, not pages: 20 pages make 5 sheets, which split into 2, 2 and
    // 1.
    QTest::newRow("multiple 4 per sheet, 2 sheets a subset") << "multiple" << 20 << 1 << 2 << false
                                                             << QList<int>{2, 2, 1};
}

void TestPrintModes::subsets() {
    QFETCH(QString, mode);
    QFETCH(int, pages);
    QFETCH(int, copies);
    QFETCH(int, subset);
    QFETCH(bool, toFile);
    QFETCH(QList<int>, documents);
    PrinterPreset preset;
    // On in every row, so the rows with a single document show what overrides it: several copies,
    // a subset of 0, or output to a file.
    preset.Print_Subset_Pages = true;
    preset.Print_Subset_Pages_Value = subset;
    std::unique_ptr<PrintingMode> printing;
    // PrintingMode has no documents list, so its address is taken while the concrete type is
    // known. It stays valid only as long as printing owns the object.
    QList<int>* spooled = nullptr;
    if (mode == "size") {
        auto* m = new FakeTarget<SizeMode>(doc_, QRect(0, 0, 600, 800), 72);
        m->toFile = toFile;
        spooled = &m->documents;
        printing.reset(m);
    } else {
        auto* m = new FakeTarget<MultipleMode>(doc_, QRect(0, 0, 600, 800), 72);
        m->toFile = toFile;
        spooled = &m->documents;
        printing.reset(m);
    }
    printing->SetPreset(preset);
    printing->Configure(JobOf(pages, copies));
    QVERIFY(printing->Print());
    QCOMPARE(*spooled, documents);
}

void TestPrintModes::invalidEntriesAndUnconfigured() {
    FakeTarget<SizeMode> mode(doc_, QRect(0, 0, 600, 800), 72);
    // Printing before Configure must fail without starting a document. The same object is then
    // configured and used, so the failure must leave it usable.
    QVERIFY(!mode.Print());
    QVERIFY(mode.documents.isEmpty());
    PrintJob job;
    job.pages = {0, 17, -1, 2};
    mode.Configure(job);
    QVERIFY(mode.Print());
    // Entries that are no page of the document get no sheet.
    QCOMPARE(mode.documents, QList<int>{2});
}

void TestPrintModes::errorTexts_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("detail");
    // Codes 02 and 22 are given a page, the others -1 for none. QByteArray makes == compare the
    // characters, where two const char* would compare addresses.
    for (const char* code : {"01", "11", "02", "22", "30", "31", "32"})
        QTest::newRow(code) << code << (QByteArray(code) == "02" || QByteArray(code) == "22" ? 1 : -1) << QString();
    QTest::newRow("33") << "33" << -1 << "Error";
}

void TestPrintModes::errorTexts() {
    QFETCH(QString, code);
    QFETCH(int, page);
    QFETCH(QString, detail);
    // The plain mode is used without FakeTarget, so the state and DPI in the text come from its
    // own printer. Only the DPI label is checked, since its value may vary.
    SizeMode mode(doc_);
    const QString text = mode.PrintErrorText(page, code, detail);
    QVERIFY(text.startsWith("There was an error printing the document!<br/><br/>Error code : " + code + "<br/><br/>"));
    QVERIFY(text.contains("Printer State: Idle<br/>"));
    QVERIFY(text.contains("DPI: "));
    // Page index 1 is shown as number 2. Comparing with page == 1 also checks that the page lines
    // are absent when no page is given.
    QCOMPARE(text.contains("Page No: 2<br/>Page Rect: 595/842<br/>"), page == 1);
    // With no detail the text must not end in the double break either, so no empty trailing
    // section is left.
    QCOMPARE(text.endsWith("<br/><br/>" + detail), !detail.isEmpty());
}

void TestPrintModes::creator() {
    PrinterPreset preset;
    for (const auto& row : QList<QPair<QString, QString>>{
             {"poster", "PosterMode"}, {"multiple", "MultipleMode"}, {"", "SizeMode"}, {"other", "SizeMode"}}) {
        preset.Printmode = row.first;
        // Each row gets a new mode. The SizeMode rows, an empty and an unknown name, pass when
        // neither cast succeeds.
        const std::unique_ptr<PrintingMode> mode = CreatePrintingMode(preset, doc_);
        const bool poster = dynamic_cast<PosterMode*>(mode.get()) != nullptr;
        const bool multiple = dynamic_cast<MultipleMode*>(mode.get()) != nullptr;
        QCOMPARE(poster, row.second == "PosterMode");
        QCOMPARE(multiple, row.second == "MultipleMode");
    }
}

QTEST_MAIN(TestPrintModes)
#include "tst_printmodes.moc"
