// The table model, the ruled-table search on page images drawn at 300 dpi, and the spreadsheet
// grid built from cells: worked examples and degenerate inputs.
#include <QPainter>
#include <QProgressDialog>
#include <QTest>

#include <cmath>

#include "convert/tables/exportdocument.h"
#include "convert/tables/tableexcel.h"
#include "convert/tables/tablerecognition.h"
#include "tests/convert/export/exportfixtures.h"

namespace {

// A job that only shows its progress.
class ProgressOnly : public ExportDocument {
public:
    explicit ProgressOnly(int pageCount) : ExportDocument(QString(), QVector<int>(pageCount, 0).toList(), false) {}
    bool Save() override { return true; }
};

CellCorners Corners(std::initializer_list<std::pair<float, float>> points) {
    CellCorners c{};
    size_t i = 0;
    for (const auto& [x, y] : points)
        c[i++] = cv::Point2f(x, y);
    return c;
}

CellCorners Box(double x0, double y0, double x1, double y1) {
    return Corners({{float(x0), float(y0)}, {float(x1), float(y0)}, {float(x1), float(y1)}, {float(x0), float(y1)}});
}

ExcelCell Excel(double x0, double y0, double x1, double y1) {
    return MakeExcelCell(Box(x0, y0, x1, y1), QPoint(), QPoint());
}

struct GridDrawing {
    int rows = 3, columns = 4;
    int cellWidth = 150, cellHeight = 80;
    int line = 3;
    QColor colour = Qt::black;
    double degrees = 0;
    bool mergedHeader = false;
};

// Draws a ruled grid with its top-left at `at` on a white (or given) 300-dpi page image.
void DrawGrid(QImage& image, QPoint at, const GridDrawing& g) {
    QPainter p(&image);
    p.translate(at);
    p.rotate(g.degrees);
    p.setPen(QPen(g.colour, g.line, Qt::SolidLine, Qt::SquareCap));
    const int w = g.columns * g.cellWidth, h = g.rows * g.cellHeight;
    for (int r = 0; r <= g.rows; ++r)
        p.drawLine(0, r * g.cellHeight, w, r * g.cellHeight);
    for (int c = 0; c <= g.columns; ++c)
        p.drawLine(c * g.cellWidth, g.mergedHeader && c > 0 && c < g.columns ? g.cellHeight : 0, c * g.cellWidth, h);
}

QImage Page(QColor background = Qt::white) {
    QImage image(2480, 3508, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// Text stand-ins inside a box given in page-image pixels (300 dpi) of a 595 x 842 page.
QList<PDFShape*> TextInside(const QRect& pixels, std::vector<std::unique_ptr<StandInShape>>& keep) {
    const double s = 72.0 / 300.0;
    const QRectF r(pixels.x() * s + 10, pixels.y() * s + 10, 20, 8);
    keep.push_back(std::make_unique<StandInShape>(ShapeKindText, r, QStringLiteral("x")));
    return {keep.back().get()};
}

const QSizeF kA4(595.2, 841.9);

}  // namespace

class TestTableRecognition : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { StartExportTests(); }

    void model_data();
    void model();
    void progressMaximum();
    void detection();
    void accuracy_data();
    void accuracy();
    void shortLinesStayOut();
    void gridExamples();
    void soundGrid();
    void cutAround();
    void addLineAndTemplate();
    void factorsAndText();
    void degenerateGrids();
};

void TestTableRecognition::model_data() {
    QTest::addColumn<QString>("check");
    QTest::newRow("order axis-aligned") << "order";
    QTest::newRow("order equal points") << "equal";
    QTest::newRow("cell rect rotated") << "rect";
    QTest::newRow("contains itself") << "contains";
    QTest::newRow("centre on an edge") << "edge";
    QTest::newRow("effective font size") << "font";
}

void TestTableRecognition::model() {
    QFETCH(QString, check);
    if (check == "order") {
        const TableCell c = MakeTableCell(Corners({{10, 20}, {10, 50}, {60, 50}, {60, 20}}));
        QCOMPARE(c.TopLeft(), cv::Point2f(10, 20));
        QCOMPARE(c.TopRight(), cv::Point2f(60, 20));
        QCOMPARE(c.BottomRight(), cv::Point2f(60, 50));
        QCOMPARE(c.BottomLeft(), cv::Point2f(10, 50));
    } else if (check == "equal") {
        const TableCell c = MakeTableCell(Corners({{5, 5}, {5, 5}, {5, 5}, {5, 5}}));
        QCOMPARE(c.TopRight(), cv::Point2f(5, 5));
    } else if (check == "rect") {
        TableCell c;
        c.corners = Corners({{10, 21}, {60, 20}, {61, 50}, {11, 51}});
        const QRectF r = CellRect(c);
        QCOMPARE(r.left(), 11.0);
        QCOMPARE(r.top(), 20.0);
        QCOMPARE(r.right(), 61.0);
        QCOMPARE(r.bottom(), 51.0);
    } else if (check == "contains") {
        const TableCell c = MakeTableCell(Box(0, 0, 10, 10));
        QVERIFY(CellContains(c, c));
        QVERIFY(!CellContains(MakeTableCell(Box(1, 1, 9, 9)), c));
    } else if (check == "edge") {
        const TableCell left = MakeTableCell(Box(0, 0, 50, 20)), right = MakeTableCell(Box(50, 0, 100, 20));
        StandInShape onEdge(ShapeKindText, QRectF(45, 5, 10, 10));
        QVERIFY(CellContainsShapeCentre(left, &onEdge));
        QVERIFY(CellContainsShapeCentre(right, &onEdge));
    } else {
        QCOMPARE(EffectiveFontSize(12.0, 3, {1, 0, 0, 1, 0, 0}), 12.0);
        QCOMPARE(EffectiveFontSize(1.0, 2, {-9, 0, 0, -9, 0, 0}), 9.0);
        QCOMPARE(EffectiveFontSize(1.0, 1, {0, 7, -7, 0, 0, 0}), 7.0);
        QCOMPARE(EffectiveFontSize(1.0, 3, {0, -8, 8, 0, 0, 0}), 8.0);
    }
}

void TestTableRecognition::progressMaximum() {
    ProgressOnly job(3);
    QCOMPARE(job.Progress()->maximum(), 300);
    job.SetProgressMaximum(0);
    QCOMPARE(job.Progress()->maximum(), 1);
    job.SetProgressMaximum(1);
    QCOMPARE(job.Progress()->maximum(), 1);
    job.SetProgressMaximum(5);
    QCOMPARE(job.Progress()->maximum(), 5);
}

void TestTableRecognition::detection() {
    std::vector<std::unique_ptr<StandInShape>> keep;
    {
        // One 3 x 4 table with text: one region around the frame, 12 cells.
        QImage image = Page();
        DrawGrid(image, {300, 400}, GridDrawing{});
        QImage m = image;
        const auto regions = DetectTables(m, image.size(), kA4, TextInside({300, 400, 600, 240}, keep));
        QCOMPARE(int(regions.size()), 1);
        QVERIFY(regions[0].rect.contains(QRectF(305, 405, 590, 230)));
        QCOMPARE(int(Table(regions[0]).Cells().size()), 12);
        QCOMPARE(m.format(), QImage::Format_Grayscale8);
        // Without a text object inside, the frame is dropped.
        QImage again = Page();
        DrawGrid(again, {300, 400}, GridDrawing{});
        QImage n = again;
        QVERIFY(DetectTables(n, again.size(), kA4, {}).empty());
    }
    {
        // Two cells are no table.
        QImage image = Page();
        GridDrawing two;
        two.rows = 1;
        two.columns = 2;
        DrawGrid(image, {300, 400}, two);
        QImage m = image;
        QVERIFY(DetectTables(m, image.size(), kA4, TextInside({300, 400, 300, 80}, keep)).empty());
    }
    {
        // Ordered by x + y of the top-left corner.
        QImage image = Page();
        DrawGrid(image, {1000, 100}, GridDrawing{});
        DrawGrid(image, {100, 1100}, GridDrawing{});
        QImage m = image;
        QList<PDFShape*> shapes = TextInside({1000, 100, 600, 240}, keep) + TextInside({100, 1100, 600, 240}, keep);
        const auto regions = DetectTables(m, image.size(), kA4, shapes);
        QCOMPARE(int(regions.size()), 2);
        QVERIFY(regions[0].rect.left() > 900);
        QVERIFY(regions[1].rect.left() < 200);
    }
    {
        // A transparent background is paper.
        QImage image = Page(Qt::transparent);
        DrawGrid(image, {300, 400}, GridDrawing{});
        QImage m = image;
        QCOMPARE(int(DetectTables(m, image.size(), kA4, TextInside({300, 400, 600, 240}, keep)).size()), 1);
    }
    {
        // A frame touching the image's edge is cut at the edge, not outside it.
        QImage image = Page();
        GridDrawing g;
        g.line = 8;
        DrawGrid(image, {image.width() - 600, image.height() - 240}, g);
        QImage m = image;
        const auto regions =
            DetectTables(m, image.size(), kA4, TextInside({image.width() - 600, image.height() - 240, 600, 240}, keep));
        for (const TableRegion& r : regions) {
            QVERIFY(r.image.width() > 0 && r.image.height() > 0);
            QVERIFY(r.rect.x() + r.image.width() <= image.width() + 1);
        }
    }
}

void TestTableRecognition::accuracy_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("expected");
    QTest::newRow("lines 1 px") << 1 << QColor(Qt::black) << 0.0 << false << 5 << 6 << 30;
    QTest::newRow("lines 2 px") << 2 << QColor(Qt::black) << 0.0 << false << 5 << 6 << 30;
    QTest::newRow("lines 6 px") << 6 << QColor(Qt::black) << 0.0 << false << 5 << 6 << 30;
    QTest::newRow("grey c0c0c0") << 2 << QColor(0xc0, 0xc0, 0xc0) << 0.0 << false << 5 << 6 << 30;
    QTest::newRow("rotated 0.5 degrees") << 2 << QColor(Qt::black) << 0.5 << false << 5 << 6 << 30;
    QTest::newRow("merged header") << 2 << QColor(Qt::black) << 0.0 << true << 5 << 6 << 25;
    QTest::newRow("30 x 20 cells") << 2 << QColor(Qt::black) << 0.0 << false << 30 << 20 << 600;
}

void TestTableRecognition::accuracy() {
    QFETCH(int, line);
    QFETCH(QColor, colour);
    QFETCH(double, degrees);
    QFETCH(bool, merged);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, expected);
    GridDrawing g;
    g.line = line;
    g.colour = colour;
    g.degrees = degrees;
    g.mergedHeader = merged;
    g.rows = rows;
    g.columns = columns;
    g.cellWidth = columns > 10 ? 110 : 150;
    g.cellHeight = rows > 10 ? 90 : 80;
    QImage image = Page();
    DrawGrid(image, {150, 200}, g);
    std::vector<std::unique_ptr<StandInShape>> keep;
    QImage m = image;
    const auto regions = DetectTables(m, image.size(), kA4, TextInside({150, 200, 200, 200}, keep));
    QCOMPARE(int(regions.size()), 1);
    const int found = int(Table(regions[0]).Cells().size());
    qInfo("accuracy %s: %d of %d cells", QTest::currentDataTag(), found, expected);
    QCOMPARE(found, expected);
}

void TestTableRecognition::shortLinesStayOut() {
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(20, 50, 60, 50);    // 41 px: an underline
        p.drawLine(20, 150, 320, 150);  // a ruling line
    }
    QImage m = image;
    PrepareTableImage(m);
    QCOMPARE(m.format(), QImage::Format_Grayscale8);
    QImage mask;
    ExtractTableLines(m, mask);
    QCOMPARE(int(mask.constScanLine(50)[40]), 0);
    QCOMPARE(int(mask.constScanLine(150)[170]), 255);
}

void TestTableRecognition::gridExamples() {
    {
        TableExcel t({Excel(5, 0, 45, 20), Excel(45, 0, 125, 20), Excel(125, 0, 165, 20)});
        t.BuildGrid();
        QCOMPARE(std::make_pair(t.Cell(1).columnStart, t.Cell(1).columnEnd), std::make_pair(1, 2));
        QCOMPARE(std::make_pair(t.Cell(2).columnStart, t.Cell(2).columnEnd), std::make_pair(2, 3));
        QCOMPARE(t.GetColumnCount(), 3);
    }
    {
        // Cells as the page image gives them, stopping short of the rules between them (10 px):
        // one column per rule gap, and a cell spans two columns only where the rule between them
        // is missing.
        TableExcel t({Excel(0, 0, 190, 40), Excel(200, 0, 290, 40), Excel(300, 0, 390, 40), Excel(0, 50, 290, 90),
                      Excel(300, 50, 390, 140), Excel(0, 100, 90, 140), Excel(100, 100, 290, 140)});
        t.BuildGrid();
        QCOMPARE(t.GetColumnCount(), 4);
        QCOMPARE(t.GetRowCount(), 3);
        auto span = [&t](size_t i) {
            const ExcelCell& c = t.Cell(i);
            return QList<int>{c.columnStart, c.columnEnd, c.rowStart, c.rowEnd};
        };
        QCOMPARE(span(0), (QList<int>{0, 2, 0, 1}));
        QCOMPARE(span(1), (QList<int>{2, 3, 0, 1}));
        QCOMPARE(span(3), (QList<int>{0, 3, 1, 2}));
        QCOMPARE(span(4), (QList<int>{3, 4, 1, 3}));
        QCOMPARE(span(5), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(span(6), (QList<int>{1, 3, 2, 3}));
    }
}

void TestTableRecognition::soundGrid() {
    // Cells 123 px wide, 133 px apart under a header across all 16: 16 columns, none empty.
    std::vector<ExcelCell> cells{Excel(0, 0, 133 * 15 + 123, 60)};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 16; ++c)
            cells.push_back(Excel(133 * c, 70 + 70 * r, 133 * c + 123, 130 + 70 * r));
    TableExcel t(cells);
    t.BuildGrid();
    QCOMPARE(t.GetColumnCount(), 16);
    QCOMPARE(t.GetRowCount(), 4);
    QCOMPARE(std::make_pair(t.Cell(0).columnStart, t.Cell(0).columnEnd), std::make_pair(0, 16));
    for (size_t i = 1; i < t.CellCount(); ++i)
        QCOMPARE(t.Cell(i).columnEnd - t.Cell(i).columnStart, 1);
}

void TestTableRecognition::cutAround() {
    // A frame around inner cells: strips on the sides that are not snapped to the inner union.
    const ExcelCell frame = Excel(0, 0, 200, 100);
    const QList<QRectF> pieces = frame.CutAround(QRectF(5, 20, 150, 70));
    // The left edge (5 px from the union, within 10 % of 150) and the bottom (10 px, within 7) snap.
    QCOMPARE(pieces.size(), 3);
    QCOMPARE(pieces[0], QRectF(QPointF(155, 0), QPointF(200, 100)));
    QCOMPARE(pieces[1], QRectF(QPointF(0, 0), QPointF(155, 20)));
    QCOMPARE(pieces[2], QRectF(QPointF(0, 90), QPointF(155, 100)));
    // A frame holding cells is split into the strips around them.
    TableExcel t({Excel(0, 0, 300, 200), Excel(50, 50, 150, 150), Excel(150, 50, 250, 150)});
    t.SplitNestedCells();
    QCOMPARE(int(t.CellCount()), 6);
}

void TestTableRecognition::addLineAndTemplate() {
    std::vector<ExcelCell> cells{Excel(0, 0, 40, 20), Excel(40, 0, 100, 30)};
    TableExcel t(cells);
    t.BuildGrid();
    t.ShiftIndices(0);
    t.ShiftIndices(1);
    QCOMPARE(t.Cell(0).rowStart, 1);
    t.AddLine(0, 0);
    QCOMPARE(int(t.CellCount()), 4);
    QCOMPARE(t.Cell(2).rowStart, 1);
    QCOMPARE(t.Cell(0).rowStart, 2);
    // The new row is as high as the least tall covering cell.
    QCOMPARE(t.Cell(2).Height(), 20.0);
    QCOMPARE(t.Cell(3).Height(), 20.0);
    QCOMPARE(double(t.Cell(2).TopLeft().y), -20.0);
    // The template row lies below and is not part of the counts' rows.
    TableExcel u(cells);
    u.BuildGrid();
    const QList<ExcelCell> row = u.AddTemplateRow();
    QCOMPARE(row.size(), 2);
    QCOMPARE(double(row[0].TopLeft().y), 20.0);
    // A page without tables lays the template row across its top.
    PageInfo info;
    info.pageSize = QSizeF(612, 792);
    TableExcel page(&info, row);
    QVERIFY(page.CellCount() >= 2);
    QCOMPARE(double(page.Cell(0).TopLeft().y), 0.0);
    TableExcel empty(&info, QList<ExcelCell>());
    QCOMPARE(page.GetColumnCount() >= 1, true);
    QCOMPARE(empty.Cell(0).Width(), 50.0);
    QCOMPARE(empty.Cell(0).Height(), 20.0);
}

void TestTableRecognition::factorsAndText() {
    std::vector<ExcelCell> cells{Excel(0, 0, 60, 10), Excel(60, 0, 90, 10), Excel(0, 10, 90, 40)};
    TableExcel t(cells);
    t.BuildGrid();
    t.ShiftIndices(0);
    t.ShiftIndices(1);
    t.ComputeSizeFactors();
    QCOMPARE(t.GetColumnFactors(), (std::vector<double>{2.0, 1.0}));
    QCOMPARE(t.GetRowFactors(), (std::vector<double>{1.0, 3.0}));

    // Lines: pieces overlapping by h / 5 join one line, less starts a new one.
    ExcelCell c = Excel(0, 0, 200, 100);
    c.AddPiece({QStringLiteral("b"), QRectF(60, 10, 40, 10)});
    c.AddPiece({QStringLiteral("a"), QRectF(10, 12, 40, 10)});
    c.AddPiece({QStringLiteral("c"), QRectF(10, 30, 40, 10)});
    c.AddPiece({QStringLiteral("d"), QRectF(60, 38.1, 40, 10)});
    c.BuildText();
    QCOMPARE(c.text, QStringLiteral("a b\nc\nd"));

    // Alignment from the gaps around the text.
    ExcelCell right = Excel(0, 0, 100, 40);
    right.AddPiece({QStringLiteral("x"), QRectF(80, 25, 19, 14)});
    right.AlignFromPieces();
    QCOMPARE(right.format.horizontal, XlsxFormat::Right);
    QCOMPARE(right.format.vertical, XlsxFormat::Bottom);
    ExcelCell centred = Excel(0, 0, 100, 40);
    centred.AddPiece({QStringLiteral("x"), QRectF(40, 15, 20, 10)});
    centred.AlignFromPieces();
    QCOMPARE(centred.format.horizontal, XlsxFormat::Centre);
    QCOMPARE(centred.format.vertical, XlsxFormat::Middle);
    ExcelCell full = Excel(0, 0, 100, 40);
    full.AddPiece({QStringLiteral("x"), QRectF(0, 0, 100, 40)});
    full.AlignFromPieces();
    QCOMPARE(full.format.horizontal, XlsxFormat::Centre);
    ExcelCell none = Excel(10, 10, 100, 40);
    none.AlignFromPieces();
    QCOMPARE(none.format.horizontal, XlsxFormat::Left);
    QCOMPARE(none.format.vertical, XlsxFormat::Top);
}

void TestTableRecognition::degenerateGrids() {
    // An irregular grid: a first row with one cell over two columns, a second row with a cell
    // under the first column only. Spans end, and growing adds rows without hanging.
    std::vector<ExcelCell> cells{Excel(0, 0, 100, 20), Excel(0, 20, 50, 40)};
    cells[0].columnStart = 1, cells[0].columnEnd = 3, cells[0].rowStart = 1, cells[0].rowEnd = 2;
    cells[1].columnStart = 1, cells[1].columnEnd = 2, cells[1].rowStart = 2, cells[1].rowEnd = 3;
    TableExcel t(cells);
    int s = -1, e = -1, spans = 0;
    while (t.NextSpan(0, s, e) && spans < 10)
        ++spans;
    QVERIFY(spans < 10);
    t.AddTemplateRow();
    QVERIFY(!TableExcel::PickOutermost({}, 0, 1));
    // Zero-span cells take no part in scaling spans.
    std::vector<ExcelCell> flat{Excel(0, 0, 0, 20), Excel(0, 0, 40, 20)};
    TableExcel z(flat);
    z.BuildGrid();
    QVERIFY(z.GetColumnCount() >= 0);
    // Content outside: an empty shape rectangle adds nothing, a table without cells takes nothing,
    // and a shape far out adds one row and one column, not cells all the way to it.
    StandInShape empty(ShapeKindText, QRectF(500, 500, 0, 0), QStringLiteral("none"));
    TableExcel g(cells);
    g.LayOutOtherContent({&empty});
    QCOMPARE(int(g.CellCount()), 2);
    TableExcel none(std::vector<ExcelCell>{});
    StandInShape far(ShapeKindText, QRectF(500, 500, 10, 10), QStringLiteral("far"));
    none.LayOutOtherContent({&far});
    QCOMPARE(int(none.CellCount()), 0);
    StandInShape huge(ShapeKindText, QRectF(-1e7, -1e7, 10, 10), QStringLiteral("huge"));
    TableExcel bounded(cells);
    bounded.LayOutOtherContent({&huge});
    QVERIFY2(bounded.CellCount() > 2 && bounded.CellCount() < 10, qPrintable(QString::number(bounded.CellCount())));
    // Indices count from 1: two columns and rows of the table, one more of each.
    QCOMPARE(std::make_pair(bounded.GetColumnCount(), bounded.GetRowCount()), std::make_pair(4, 4));
    // An image beside the table anchors in the table's second row, in a column of its own after
    // one for the space between.
    StandInShape image(ShapeKindImage, QRectF(200, 30, 5, 5));
    TableExcel i(cells);
    i.LayOutOtherContent({&image});
    QCOMPARE(i.GetImageGroups().keys(), (QList<QPair<int, int>>{{4, 2}}));
}

QTEST_MAIN(TestTableRecognition)
#include "tst_tablerecognition.moc"
