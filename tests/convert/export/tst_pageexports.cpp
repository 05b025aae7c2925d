// The CSV, spreadsheet and Word export jobs run through the controller and the page views on
// small generated documents, the files read back with Python's csv module, openpyxl,
// python-docx and LibreOffice; failures to write; the export dialogs.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include "convert/tables/tablerecognition.h"

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "convert/docx/docxpackage.h"
#include "convert/docx/wordexportjob.h"
#include "convert/tables/csvdocument.h"
#include "convert/tables/exportdialogs.h"
#include "convert/tables/pageexports.h"
#include "libs/xlsx/xlsxworkbook.h"
#include "panels/pagerangewidget.h"
#include "platform/system/safefile.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/support/openerstub.h"

namespace {

QStringList g_opened;
QStringList g_messages;

QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A TableCSV of a 2 x 3 ruled grid drawn at scale 1 (pixels are page units), with the texts given
// for the cells in row order (an empty text leaves the cell without a text object).
QString CsvOf(const QStringList& texts, const QString& separator) {
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 3));
        for (int r = 0; r <= 2; ++r)
            p.drawLine(20, 20 + r * 70, 380, 20 + r * 70);
        for (int c = 0; c <= 3; ++c)
            p.drawLine(20 + c * 120, 20, 20 + c * 120, 160);
    }
    PrepareTableImage(image);
    const TableRegion region{QRectF(0, 0, 400, 200), image};
    TableCSV table(region, QSizeF(400, 200), QSizeF(400, 200));
    std::vector<std::unique_ptr<StandInShape>> shapes;
    QList<PDFShape*> list;
    for (int i = 0; i < texts.size(); ++i)
        if (!texts[i].isEmpty()) {
            const int r = i / 3, c = i % 3;
            shapes.push_back(std::make_unique<StandInShape>(ShapeKindText,
                                                            QRectF(40 + c * 120, 40 + r * 70, 30, 10), texts[i]));
            list << shapes.back().get();
        }
    table.FillCellTexts(list);
    return CSVDocument::BuildCsvText(table, separator);
}

// Runs one export over a document without the dialog.
bool Export(PageExportFormat format, const QString& pdf, const QString& out, const QList<int>& pages,
            const PageExportOptions& options, QString* failed = nullptr) {
    ExportTestView view;
    if (!view.Open(pdf))
        return false;
    std::unique_ptr<ExportDocument> job = MakePageExportJob(format, out, pages, options);
    const bool ok = RunPageExportJob(format, view.document, job.get());
    if (failed)
        *failed = job->FailedPath();
    return ok;
}

const char kReadWorkbook[] = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                cells[c.coordinate] = {"v": c.value, "size": c.font.sz, "color": c.font.color.rgb if c.font.color is not None and isinstance(c.font.color.rgb, str) else None,
                    "h": c.alignment.horizontal, "v_": c.alignment.vertical, "border": c.border.left.style}
    out[ws.title] = {"merged": sorted(str(r) for r in ws.merged_cells.ranges), "cells": cells,
        "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height},
        "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
        "images": len(ws._images)}
print(json.dumps({"order": wb.sheetnames, "sheets": out}))
)";

QJsonObject ReadWorkbook(const QString& path) {
    return QJsonDocument::fromJson(RunPython(QString::fromLatin1(kReadWorkbook), {path})).object();
}

// Page 1: a 2 x 3 table with "H1 H2 H3" over "a b c" at the top; page 2: a 3 x 2 table of another
// shape lower down. Each with a paragraph and a picture outside the table.
QList<QByteArray> TwoPages() {
    QByteArray first = GridContent(72, 720, 2, 3, 100, 30, {{"H1", "H2", "H3"}, {"a", "b", "c"}});
    first += "BT /F2 14 Tf 1 0 0 rg 72 500 Td (Outside words) Tj ET\nq 60 0 0 40 300 380 cm /Im1 Do Q\n";
    QByteArray second = GridContent(72, 600, 3, 2, 150, 20, {{"x", "y"}, {"1", "2"}, {"3", "4"}});
    second += "BT /F1 12 Tf 72 300 Td (More words) Tj ET\n";
    return {first, second};
}

}  // namespace

class TestPageExports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void csvText_data();
    void csvText();
    void csvNames_data();
    void csvNames();
    void csvQuotingReadBack();
    void excelModes_data();
    void excelModes();
    void excelOtherContent();
    void excelSheetNames_data();
    void excelSheetNames();
    void tablesNotFound_data();
    void tablesNotFound();
    void workbookAdapter();
    void docxPackage();
    void wordExport();
    void wordReadsThePageText_data();
    void wordReadsThePageText();
    void wordReadsLikeThePage_data();
    void wordReadsLikeThePage();
    void wordLayout_data();
    void wordLayout();
    void wordMarginsAndPictures();
    void wordKeepsToThePage_data();
    void wordKeepsToThePage();
    void picturesBounded();
    void failures_data();
    void failures();
    void dialogs();
    void openerSaysWhenNoProgramIsSet_data();
    void openerSaysWhenNoProgramIsSet();

private:
    QTemporaryDir dir;
    QString twoPages;
};

void TestPageExports::initTestCase() {
    StartExportTests();
    ExportDocument::SetFileOpener([](const QString& path) {
        g_opened << path;
        return true;
    });
    ExportDocument::SetMessageShower([](const QString& text) { g_messages << text; });
    ExportBaseDialog::SetMessageShower([](const QString& text) { g_messages << text; });
    twoPages = dir.filePath(QStringLiteral("two.pdf"));
    QVERIFY(WriteContentPdf(twoPages, TwoPages()));
}

void TestPageExports::init() {
    g_opened.clear();
    g_messages.clear();
}

void TestPageExports::csvText_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bottom-right empty") << QStringList{"a", "b", "c", "d", "e", ""} << "a;b;c\r\nd;e;";
    QTest::newRow("first row empty") << QStringList{"", "", "", "d", "e", "f"} << ";;\r\nd;e;f";
    QTest::newRow("no text") << QStringList{} << "";
    QTest::newRow("quoted") << QStringList{"x;y", "say \"hi\"", "two\nlines", "", "", ""}
                            << "\"x;y\";\"say \"\"hi\"\"\";\"two\nlines\"";
}

void TestPageExports::csvText() {
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QCOMPARE(CsvOf(texts, QStringLiteral(";")), expected);
}

void TestPageExports::csvNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<int>>("tablePages");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one page, one table") << "report.csv" << 1 << QList<int>{0} << QStringList{"report.csv"};
    QTest::newRow("five pages, one table") << "report.csv" << 5 << QList<int>{2} << QStringList{"report_3.csv"};
    QTest::newRow("three tables of page 2")
        << "report.csv" << 1 << QList<int>{1, 1, 1} << QStringList{"report_2_3.csv", "report_2_2.csv", "report_2_1.csv"};
    QTest::newRow("pages 1 and 4") << "report.csv" << 4 << QList<int>{0, 3}
                                   << QStringList{"report_1_1.csv", "report_4_1.csv"};
    QTest::newRow("stem up to the first dot")
        << "my.data.csv" << 1 << QList<int>{0, 0} << QStringList{"my_1_2.csv", "my_1_1.csv"};
    QTest::newRow("existing name") << "taken.csv" << 1 << QList<int>{0, 0}
                                   << QStringList{"taken_1_2 (1).csv", "taken_1_1.csv"};
}

void TestPageExports::csvNames() {
    QFETCH(QString, chosen);
    QFETCH(int, selected);
    QFETCH(QList<int>, tablePages);
    QFETCH(QStringList, expected);
    QFile existing(dir.filePath(QStringLiteral("taken_1_2.csv")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const QStringList names = CSVDocument::FileNames(dir.filePath(chosen), selected, tablePages);
    QStringList files;
    for (const QString& n : names)
        files << QFileInfo(n).fileName();
    QCOMPARE(files, expected);
}

void TestPageExports::csvQuotingReadBack() {
    const QString text = CsvOf({"x;y", "say \"hi\"", "two\nlines", "d", "", "f"}, QStringLiteral(";"));
    const QString file = dir.filePath(QStringLiteral("quoted.csv"));
    QVERIFY(WriteFileSafely(file, text.toUtf8()));
    const QByteArray rows = RunPython(QStringLiteral("import csv,json,sys\n"
                                                     "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=''), "
                                                     "delimiter=';'))))"),
                                      {file});
    const QJsonArray read = QJsonDocument::fromJson(rows).array();
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].toArray().size(), 3);
    QCOMPARE(read[0].toArray()[0].toString(), QStringLiteral("x;y"));
    QCOMPARE(read[0].toArray()[1].toString(), QStringLiteral("say \"hi\""));
    QCOMPARE(read[0].toArray()[2].toString(), QStringLiteral("two\nlines"));
    QCOMPARE(read[1].toArray()[2].toString(), QStringLiteral("f"));
}

void TestPageExports::excelModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("a sheet per table") << 0 << QList<int>{0, 1} << QStringList{"Table1", "Table2"};
    QTest::newRow("a sheet per page") << 1 << QList<int>{0, 1} << QStringList{"Page1", "Page2"};
    // The page listed again has the same table, which joins its page's sheet below the first.
    QTest::newRow("repeated page") << 1 << QList<int>{0, 1, 0} << QStringList{"Page1", "Page2"};
    QTest::newRow("one sheet") << 2 << QList<int>{0, 1} << QStringList{"Sheet1", "Sheet2"};
}

void TestPageExports::excelModes() {
    QFETCH(int, mode);
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, sheets);
    const QString out = dir.filePath(QStringLiteral("mode%1_%2.xlsx").arg(mode).arg(pages.size()));
    PageExportOptions options;
    options.worksheetMode = mode;
    options.openAfter = true;
    QVERIFY(Export(PageExportFormat::Excel, twoPages, out, pages, options));
    QCOMPARE(g_opened, QStringList{out});
    const QJsonObject book = ReadWorkbook(out);
    QStringList names;
    for (const QJsonValue& v : book["order"].toArray())
        names << v.toString();
    QCOMPARE(names, sheets);
    const QJsonObject first = book["sheets"].toObject()[sheets[0]].toObject();
    const QJsonObject cells = first["cells"].toObject();
    QCOMPARE(cells["A1"].toObject()["v"].toString(), QStringLiteral("H1"));
    QCOMPARE(cells["C2"].toObject()["v"].toString(), QStringLiteral("c"));
    QCOMPARE(cells["A1"].toObject()["size"].toDouble(), 10.0);
    QCOMPARE(cells["A1"].toObject()["border"].toString(), QStringLiteral("thin"));
    QCOMPARE(cells["A1"].toObject()["h"].toString(), QStringLiteral("left"));
    QVERIFY(first["merged"].toArray().isEmpty());
    // Rows of about 30 points (less the ruling) get 15 x height / 10; columns of about 100 points
    // 8.43 x width / 30 characters, as the library stores them.
    const double height = first["heights"].toObject()["1"].toDouble();
    const double width = first["widths"].toObject()["A"].toDouble();
    QVERIFY2(height > 40 && height <= 45, qPrintable(QString::number(height)));
    QVERIFY2(width > 26 && width < 29.5, qPrintable(QString::number(width)));
    QCOMPARE(first["images"].toInt(), 0);
    if (pages.size() == 3)
        QCOMPARE(cells["A4"].toObject()["v"].toString(), QStringLiteral("H1"));
    const QJsonObject second = book["sheets"].toObject()[sheets[1]].toObject()["cells"].toObject();
    QCOMPARE(second["A1"].toObject()["v"].toString(), QStringLiteral("x"));
    QCOMPARE(second["B3"].toObject()["v"].toString(), QStringLiteral("4"));
}

void TestPageExports::excelOtherContent() {
    const QString out = dir.filePath(QStringLiteral("other.xlsx"));
    PageExportOptions options;
    options.worksheetMode = 1;
    options.exportOtherContent = true;
    QVERIFY(Export(PageExportFormat::Excel, twoPages, out, {0}, options));
    const QJsonObject sheet = ReadWorkbook(out)["sheets"].toObject()["Page1"].toObject();
    bool found = false;
    const QJsonObject cells = sheet["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject cell = it.value().toObject();
        if (cell["v"].toString().contains(QStringLiteral("Outside words"))) {
            found = true;
            QCOMPARE(cell["v"].toString(), QStringLiteral("Outside words"));
            QCOMPARE(cell["size"].toDouble(), 14.0);
            QCOMPARE(cell["color"].toString(), QStringLiteral("FFFF0000"));
            QVERIFY(cell["border"].isNull());
            // Below the table, in the table's first column, where it stands on the page: a row
            // for the space between, then its own.
            QCOMPARE(it.key(), QStringLiteral("A4"));
        }
    }
    QVERIFY(found);
    QCOMPARE(cells["A1"].toObject()["v"].toString(), QStringLiteral("H1"));
    QCOMPARE(cells["C2"].toObject()["v"].toString(), QStringLiteral("c"));
    // No rule merges anything on the page.
    QVERIFY(sheet["merged"].toArray().isEmpty());
    QCOMPARE(sheet["images"].toInt(), 1);
    // LibreOffice reads the workbook.
    const QString converted = ConvertWithOffice(dir.path(), out, QStringLiteral("csv"));
    QVERIFY(ReadAll(converted).contains(QStringLiteral("Outside words")));
}

void TestPageExports::excelSheetNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("other");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QStringList>("sheets");
    // Page 1 holds two tables of different shapes, page 2 only words.
    QTest::newRow("a sheet per table") << 0 << false << QList<int>{0, 1} << QStringList{"Table1", "Table2"};
    QTest::newRow("a sheet per page") << 1 << false << QList<int>{0, 1} << QStringList{"Page1", "Page1_2"};
    QTest::newRow("one sheet") << 2 << false << QList<int>{0, 1} << QStringList{"Sheet1", "Sheet2"};
    QTest::newRow("page without tables") << 1 << true << QList<int>{1} << QStringList{"Page2"};
    // A page without a ruled table has its content laid into a sheet in every mode.
    QTest::newRow("page without tables, a sheet per table") << 0 << true << QList<int>{1} << QStringList{"Table1"};
    QTest::newRow("page without tables, one sheet") << 2 << true << QList<int>{1} << QStringList{"Sheet1"};
    // Page 2 listed again is laid out as before and joins its first sheet.
    QTest::newRow("pages listed again") << 1 << true << QList<int>{1, 0, 1} << QStringList{"Page2", "Page1", "Page1_2"};
}

void TestPageExports::excelSheetNames() {
    QFETCH(int, mode);
    QFETCH(bool, other);
    QFETCH(QList<int>, pages);
    QFETCH(QStringList, sheets);
    const QString pdf = dir.filePath(QStringLiteral("sheets.pdf"));
    if (!QFileInfo::exists(pdf))
        QVERIFY(WriteContentPdf(pdf, {GridContent(72, 720, 2, 3, 100, 30, {{"H1", "H2", "H3"}, {"a", "b", "c"}}) +
                                          GridContent(72, 500, 3, 2, 150, 20, {{"x", "y"}, {"1", "2"}, {"3", "4"}}),
                                      "BT /F1 12 Tf 72 700 Td (Only words here) Tj ET\n"}));
    const QString out = dir.filePath(QStringLiteral("sheets.xlsx"));
    PageExportOptions options;
    options.worksheetMode = mode;
    options.exportOtherContent = other;
    ExportTestView view;
    QVERIFY(view.Open(pdf));
    QVERIFY(ExportPages(PageExportFormat::Excel, view.document, out, pages, options));
    const QJsonObject book = ReadWorkbook(out);
    QStringList names;
    for (const QJsonValue& v : book["order"].toArray())
        names << v.toString();
    QCOMPARE(names, sheets);
}

void TestPageExports::tablesNotFound_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("mode");
    QTest::newRow("Excel, a sheet per table") << int(PageExportFormat::Excel) << 0;
    QTest::newRow("Excel, a sheet per page") << int(PageExportFormat::Excel) << 1;
    QTest::newRow("CSV") << int(PageExportFormat::Csv) << 0;
}

// Pages without a ruled table, other content not asked for: the export says so and writes
// nothing (no empty workbook reported as done).
void TestPageExports::tablesNotFound() {
    QFETCH(int, format);
    QFETCH(int, mode);
    const QString pdf = dir.filePath(QStringLiteral("words-only.pdf"));
    QVERIFY(WriteContentPdf(pdf, {"BT /F1 12 Tf 72 700 Td (Only words here) Tj ET\n"}));
    const QString out = dir.filePath(format == int(PageExportFormat::Csv) ? QStringLiteral("none.csv")
                                                                          : QStringLiteral("none.xlsx"));
    PageExportOptions options;
    options.worksheetMode = mode;
    ExportTestView view;
    QVERIFY(view.Open(pdf));
    QStringList written;
    QVERIFY(!ExportPages(PageExportFormat(format), view.document, out, {0}, options, &written));
    QVERIFY(written.isEmpty());
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("none*")}).isEmpty());
    QCOMPARE(g_messages, QStringList{QStringLiteral("No table was found on the pages: no file was written.")});
}

void TestPageExports::workbookAdapter() {
    const QString out = dir.filePath(QStringLiteral("adapter.xlsx"));
    {
        XlsxWorkbook book;
        QVERIFY(book.AddSheet(QStringLiteral("One")));
        // The library refuses a name in use, whatever its case; the adapter says so first.
        QVERIFY(book.HasSheet(QStringLiteral("ONE")));
        QVERIFY(!book.AddSheet(QStringLiteral("one")));
        XlsxFormat format;
        format.fontSize = 14;
        format.fontColour = QColor(255, 0, 0);
        format.horizontal = XlsxFormat::Centre;
        format.vertical = XlsxFormat::Middle;
        format.thinBorder = true;
        QVERIFY(book.Write(1, 1, QStringLiteral("A") + QChar(1) + QLatin1Char('B') + QChar(0xFFFF), format));
        QVERIFY(book.Merge(1, 1, 1, 3, format));
        QVERIFY(book.HasCell(1, 3));
        QVERIFY(!book.Merge(1, 2, 2, 2, format));
        // A one-cell range is a plain cell.
        QVERIFY(book.Write(2, 1, QStringLiteral("single"), XlsxFormat()));
        QVERIFY(book.Merge(2, 1, 2, 1, XlsxFormat()));
        QVERIFY(book.SetColumnWidth(1, 8.43));
        QVERIFY(book.SetRowHeight(1, 15 * 2));
        QByteArray bytes;
        QVERIFY(book.Save(bytes));
        QVERIFY(WriteFileSafely(out, bytes));
    }
    const QJsonObject sheet = ReadWorkbook(out)["sheets"].toObject()["One"].toObject();
    QCOMPARE(sheet["merged"].toArray(), QJsonArray{QStringLiteral("A1:C1")});
    const QJsonObject a1 = sheet["cells"].toObject()["A1"].toObject();
    QCOMPARE(a1["v"].toString(), QStringLiteral("AB"));
    QCOMPARE(a1["size"].toDouble(), 14.0);
    QCOMPARE(a1["color"].toString(), QStringLiteral("FFFF0000"));
    QCOMPARE(a1["h"].toString(), QStringLiteral("center"));
    QCOMPARE(a1["v_"].toString(), QStringLiteral("center"));
    QCOMPARE(a1["border"].toString(), QStringLiteral("thin"));
    QCOMPARE(sheet["cells"].toObject()["A2"].toObject()["v"].toString(), QStringLiteral("single"));
    // 8.43 characters are stored with the library's padding, as spreadsheets read them.
    QCOMPARE(sheet["widths"].toObject()["A"].toDouble(), 9.140625);
    QCOMPARE(sheet["heights"].toObject()["1"].toDouble(), 30.0);
}

void TestPageExports::docxPackage() {
    const QString out = dir.filePath(QStringLiteral("package.docx"));
    {
        DocxPackage package(out);
        package.InitDocument();
        DocxParagraph* p = package.AddParagraph();
        p->AlignCenter();
        p->SetSpacing(0, 0, 240);
        DocxRun* r = p->AddRun();
        r->SetFormat(QStringLiteral("F"), false, true, false, Qt::black, 12);
        r->AddText(QStringLiteral("  first "));
        DocxRun* s = p->AddRun();
        s->SetFormat(QStringLiteral("F"), true, false, false, QColor(255, 0, 0), 10.5);
        s->AddText(QStringLiteral("second\x01 "));
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(package.AddImage(package.AddParagraph(), picture, QSize(144, 72), 0, 0, true, QStringLiteral("png")));
        QVERIFY(package.AddImage(package.AddParagraph(), picture, QSize(72, 36), 1276350, 0, false,
                                 QStringLiteral("png")));
        QVERIFY(!package.AddImage(package.AddParagraph(), QImage(), QSize(72, 36), 0, 0, true, QStringLiteral("png")));
        package.AddParagraph()->SetSectionProperties(1134, 850, 1134, 1701, 708, 708, 0, 16838, 11906, true);
        package.Finish(640, 317, 1337, 521, 0, 1156, 0, 11906, 16838, false);
        QVERIFY(package.Save());
    }
    const QByteArray report = RunPython(QStringLiteral(R"(
import json, sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
doc = z.read("word/document.xml").decode()
print(json.dumps({"names": z.namelist(), "doc": doc,
    "rels": z.read("word/_rels/document.xml.rels").decode(), "types": z.read("[Content_Types].xml").decode()}))
)"),
                                        {out});
    const QJsonObject o = QJsonDocument::fromJson(report).object();
    QStringList names;
    for (const QJsonValue& v : o["names"].toArray())
        names << v.toString();
    QCOMPARE(names, (QStringList{"word/media/image1.png", "word/media/image2.png", "_rels/.rels",
                                 "word/_rels/document.xml.rels", "[Content_Types].xml", "word/document.xml"}));
    const QString doc = o["doc"].toString();
    QVERIFY(doc.contains(QStringLiteral("<w:spacing w:after=\"0\"")) || doc.contains(QStringLiteral("w:lineRule=\"auto\"")));
    QVERIFY(doc.contains(QStringLiteral("<w:sz w:val=\"21\"/>")));
    QVERIFY(doc.contains(QStringLiteral("<w:sz w:val=\"24\"/>")));
    QVERIFY(doc.contains(QStringLiteral("<w:color w:val=\"ff0000\"/>")));
    QVERIFY(doc.contains(QStringLiteral(">  first </w:t>")));
    QVERIFY(doc.contains(QStringLiteral(">second </w:t>")));
    QVERIFY(doc.contains(QStringLiteral("cx=\"1828800\"")));
    QVERIFY(doc.contains(QStringLiteral("<wp:docPr name=\"Picture2\" id=\"2\"/>")) ||
            doc.contains(QStringLiteral("<wp:docPr id=\"2\" name=\"Picture2\"/>")));
    QVERIFY(doc.contains(QStringLiteral("<wp:posOffset>1276350</wp:posOffset>")));
    QVERIFY(doc.contains(QStringLiteral("w:top=\"850\"")) && doc.contains(QStringLiteral("w:left=\"1134\"")) &&
            doc.contains(QStringLiteral("w:bottom=\"1701\"")));
    QVERIFY(o["rels"].toString().contains(QStringLiteral("media/image2.png")));
    QVERIFY(!o["rels"].toString().contains(QStringLiteral("image3")));
    QVERIFY(o["types"].toString().contains(QStringLiteral("Extension=\"png\"")));
    // python-docx reads the runs.
    const QByteArray runs = RunPython(QStringLiteral(R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
p = d.paragraphs[0]
print(json.dumps([[r.text, bool(r.bold), bool(r.italic), r.font.size.pt if r.font.size else 0,
    str(r.font.color.rgb)] for r in p.runs]))
)"),
                                      {out});
    const QJsonArray list = QJsonDocument::fromJson(runs).array();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].toArray()[1].toBool(), true);
    QCOMPARE(list[1].toArray()[2].toBool(), true);
    QCOMPARE(list[1].toArray()[3].toDouble(), 10.5);
    QCOMPARE(list[1].toArray()[4].toString(), QStringLiteral("FF0000"));

    // Without pictures: no media, an empty relationships part, no png default.
    const QString plain = dir.filePath(QStringLiteral("plain.docx"));
    {
        DocxPackage package(plain);
        package.InitDocument();
        package.AddParagraph(QStringLiteral("text"));
        package.Finish(640, 317, 1337, 521, 0, 1156, 0, 11906, 16838, false);
        QVERIFY(package.Save());
    }
    const QByteArray bare = RunPython(QStringLiteral("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                                     "print(len(z.namelist()), 'png' in z.read('[Content_Types].xml')."
                                                     "decode(), z.read('word/_rels/document.xml.rels').decode().count("
                                                     "'<Relationship '))"),
                                      {plain});
    QCOMPARE(bare.trimmed(), QByteArray("4 False 0"));
}

void TestPageExports::wordExport() {
    // Three pages; the second landscape.
    const QString pdf = dir.filePath(QStringLiteral("words.pdf"));
    QList<QByteArray> pages;
    for (int i = 0; i < 3; ++i)
        pages << "BT /F2 16 Tf 0 0 1 rg 200 700 Td (Heading" + QByteArray::number(i + 1) +
                     ") Tj ET\nBT /F1 11 Tf 72 600 Td (Body text of page " + QByteArray::number(i + 1) +
                     ") Tj ET\nq 100 0 0 50 72 400 cm /Im1 Do Q\n";
    QVERIFY(WriteContentPdf(pdf, pages));
    const QString out = dir.filePath(QStringLiteral("words.docx"));
    PageExportOptions options;
    options.openAfter = true;
    QVERIFY(Export(PageExportFormat::Word, pdf, out, {0, 1, 2}, options));
    QCOMPARE(g_opened, QStringList{out});
    const QByteArray read = RunPython(QStringLiteral(R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
runs = [[r.text, bool(r.bold), r.font.size.pt if r.font.size else 0, str(r.font.color.rgb)] for p in d.paragraphs for r in p.runs if r.text.strip()]
print(json.dumps({"sections": len(d.sections), "runs": runs, "pictures": len(d.inline_shapes)}))
)"),
                                      {out});
    const QJsonObject o = QJsonDocument::fromJson(read).object();
    QCOMPARE(o["sections"].toInt(), 3);
    const QJsonArray runs = o["runs"].toArray();
    QVERIFY(runs.size() >= 6);
    QCOMPARE(runs[0].toArray()[0].toString(), QStringLiteral("Heading1 "));
    QCOMPARE(runs[0].toArray()[1].toBool(), true);
    QCOMPARE(runs[0].toArray()[2].toDouble(), 16.0);
    QCOMPARE(runs[0].toArray()[3].toString(), QStringLiteral("0000FF"));
    // LibreOffice turns it into a PDF whose words follow the source's.
    const QString converted = ConvertWithOffice(dir.path(), out, QStringLiteral("pdf"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {converted, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    QVERIFY2(words.indexOf(QStringLiteral("Heading1")) < words.indexOf(QStringLiteral("Body text of page 1")), qPrintable(words));
    QVERIFY(words.indexOf(QStringLiteral("Body text of page 1")) < words.indexOf(QStringLiteral("Heading2")));
    QVERIFY(words.contains(QStringLiteral("Heading3")));

    // Words set apart by position inside one text keep their spaces.
    const QString spaced = dir.filePath(QStringLiteral("spaced.pdf"));
    QVERIFY(WriteContentPdf(spaced, {"BT /F1 11 Tf 72 600 Td [(Words)-333(set)-333(apart)-20(,)] TJ ET\n"}));
    const QString spacedOut = dir.filePath(QStringLiteral("spaced.docx"));
    QVERIFY(Export(PageExportFormat::Word, spaced, spacedOut, {0}, PageExportOptions()));
    const QByteArray spacedText = RunPython(
        QStringLiteral("import sys, docx\nprint(' | '.join(p.text for p in docx.Document(sys.argv[1]).paragraphs if p.text.strip()))"),
        {spacedOut});
    QCOMPARE(QString::fromUtf8(spacedText).trimmed(), QStringLiteral("Words set apart,"));

    // A one-page export has no section break: the page lies in the final section.
    const QString single = dir.filePath(QStringLiteral("single.docx"));
    QVERIFY(Export(PageExportFormat::Word, pdf, single, {1}, PageExportOptions()));
    const QByteArray sections = RunPython(QStringLiteral("import sys,zipfile\n"
                                                         "print(zipfile.ZipFile(sys.argv[1]).read('word/document.xml')"
                                                         ".decode().count('<w:sectPr'))"),
                                          {single});
    QCOMPARE(sections.trimmed(), QByteArray("1"));

    // The job's own rules.
    WordExportJob job(dir.filePath(QStringLiteral("rules.docx")), {0}, false, false);
    job.SetPageSize(595.28, 841.89);
    QVERIFY(job.IsSamePageSize(595.0, 842.0));
    job.SetPageSize(612, 792);
    QVERIFY(!job.IsSamePageSize(595.0, 842.0));
    QCOMPARE(job.GetTopMarginPoints(), 56.0);
}

namespace {

// A line of n letters x of Helvetica 12 (6 points each) starting at x, y from the page's top.
QByteArray Line(double x, double top, int n) {
    return "BT /F1 12 Tf " + QByteArray::number(x) + " " + QByteArray::number(792 - top) + " Td (" +
           QByteArray(n, 'x') + ") Tj ET\n";
}

// The paragraphs of a Word file that hold text: their w:jc value and w:ind first-line indent.
QJsonArray ParagraphLayout(const QString& file) {
    return QJsonDocument::fromJson(RunPython(QStringLiteral(R"(
import json, sys, zipfile, xml.dom.minidom as m
doc = m.parseString(zipfile.ZipFile(sys.argv[1]).read("word/document.xml"))
out = []
for p in doc.getElementsByTagName("w:p"):
    if not p.getElementsByTagName("w:t"):
        continue
    jc = p.getElementsByTagName("w:jc")
    ind = p.getElementsByTagName("w:ind")
    out.append([jc[0].getAttribute("w:val") if jc else "", ind[0].getAttribute("w:firstLine") if ind else ""])
print(json.dumps(out))
)"),
                                                    {file}))
        .array();
}

}  // namespace

void TestPageExports::wordReadsThePageText_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("share");  // of the page's words found, at least
    QTest::newRow("text drawn inside a form XObject")
        << QStringLiteral(PARDEEL_FAULTS_DIR "/text-in-form-xobject.pdf") << 1 << 1.0;
    // Words whose letters are placed one by one, and words set apart by position only.
    QTest::newRow("letters placed one by one") << (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/samples/011-google-doc-document/google-doc-document.pdf")) << 1
                                               << 0.95;
    QTest::newRow("words set apart by position") << (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/pdfjs/issue6132.pdf")) << 1 << 0.95;
}

// The Word file holds the words of the page as the page's text is read (pdfprobe text), text
// drawn inside forms included; python-docx reads them.
void TestPageExports::wordReadsThePageText() {
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(double, share);
    QVERIFY(QFileInfo::exists(file));
    const QString out = dir.filePath(QStringLiteral("page-text.docx"));
    QVERIFY(Export(PageExportFormat::Word, file, out, {page - 1}, PageExportOptions()));
    QProcess probe;
    probe.start((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")), {"text", file, "--page", QString::number(page)});
    QVERIFY(probe.waitForFinished(60000));
    const QStringList expected = QString::fromUtf8(probe.readAllStandardOutput()).simplified().split(' ', Qt::SkipEmptyParts);
    QVERIFY(!expected.isEmpty());
    const QStringList words =
        QString::fromUtf8(RunPython(QStringLiteral("import sys, docx\n"
                                                   "print(' '.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))"),
                                    {out}))
            .simplified()
            .split(' ', Qt::SkipEmptyParts);
    // The page's words, each as often as the page's text has it (paragraphs may come in another
    // order than the page's reading).
    QHash<QString, int> left;
    for (const QString& word : words)
        ++left[word];
    int found = 0;
    for (const QString& word : expected) {
        if (left.value(word) > 0) {
            --left[word];
            ++found;
        }
    }
    QVERIFY2(found >= share * expected.size(), qPrintable(QStringLiteral("%1 of %2 words: %3")
                                                     .arg(found)
                                                     .arg(expected.size())
                                                     .arg(words.join(' '))));
}

void TestPageExports::wordReadsLikeThePage_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("paragraphs");  // the paragraphs with text, in order
    QTest::addColumn<QList<double>>("sizes");      // the size of each paragraph's runs, in points
    QTest::addColumn<QList<FixtureAnnot>>("annots");  // the page's annotations
    // A heading over two columns of two lines each, drawn line by line across the page: the
    // heading, the left column, the right column.
    QByteArray columns = "BT /F2 16 Tf 180 740 Td (Two columns under a heading) Tj ET\n";
    const char* left[] = {"Alpha starts the left column", "and beta ends it."};
    const char* right[] = {"Gamma starts the right column", "and delta ends it."};
    for (int i = 0; i < 2; ++i)
        columns += "BT /F1 10 Tf 72 " + QByteArray::number(700 - 12 * i) + " Td (" + left[i] + ") Tj ET\nBT /F1 10 Tf 330 " +
                   QByteArray::number(700 - 12 * i) + " Td (" + right[i] + ") Tj ET\n";
    QTest::newRow("two columns") << columns
                                 << QStringList{"Two columns under a heading",
                                                "Alpha starts the left column and beta ends it.",
                                                "Gamma starts the right column and delta ends it."}
                                 << QList<double>{16, 10, 10} << QList<FixtureAnnot>();
    // Labels and their values, each a column of lines: read pair by pair.
    QByteArray pairs;
    const char* labels[] = {"Name:", "Age:", "Town of birth:"};
    const char* values[] = {"Alice", "42", "Bern"};
    for (int i = 0; i < 3; ++i)
        pairs += "BT /F1 12 Tf 72 " + QByteArray::number(700 - 14 * i) + " Td (" + labels[i] + ") Tj ET\nBT /F1 12 Tf 250 " +
                 QByteArray::number(700 - 14 * i) + " Td (" + values[i] + ") Tj ET\n";
    QTest::newRow("labels and values") << pairs << QStringList{"Name: Alice Age: 42 Town of birth: Bern"}
                                       << QList<double>{12} << QList<FixtureAnnot>();
    // A form whose groups' headings have no value, drawn labels first or row by row: the values,
    // parted into blocks at the headings' rows, still go with their labels row by row, the groups
    // in order.
    const QList<QPair<QByteArray, QByteArray>> rows{{"Social History", ""},
                                                    {"Marital status:", "Single"},
                                                    {"Spouse name:", "Not on file"},
                                                    {"Habits", ""},
                                                    {"Smoking:", "Never"},
                                                    {"Alcohol:", "Rarely"},
                                                    {"Work", ""},
                                                    {"Employer:", "None"},
                                                    {"Hours a week:", "Forty"},
                                                    {"Home", ""},
                                                    {"Town:", "Bern"},
                                                    {"Rooms:", "Three"},
                                                    {"Care", ""},
                                                    {"Doctor:", "Dr Meier"},
                                                    {"Nurse:", "None"}};
    QStringList formText;
    QByteArray labelsFirst, rowByRow, valuesAfter;
    for (int i = 0; i < rows.size(); ++i) {
        const QByteArray y = QByteArray::number(720 - 14 * i);
        const QByteArray label = "BT /F1 12 Tf " + QByteArray(rows[i].second.isEmpty() ? "72 " : "90 ") + y +
                                 " Td (" + rows[i].first + ") Tj ET\n";
        const QByteArray value = rows[i].second.isEmpty()
                                     ? QByteArray()
                                     : "BT /F1 12 Tf 250 " + y + " Td (" + rows[i].second + ") Tj ET\n";
        labelsFirst += label;
        valuesAfter += value;
        rowByRow += label + value;
        formText << QString::fromLatin1(rows[i].first);
        if (!rows[i].second.isEmpty())
            formText << QString::fromLatin1(rows[i].second);
    }
    QTest::newRow("a form's groups, labels drawn first")
        << labelsFirst + valuesAfter << QStringList{formText.join(' ')} << QList<double>{12}
        << QList<FixtureAnnot>();
    QTest::newRow("a form's groups, drawn row by row")
        << rowByRow << QStringList{formText.join(' ')} << QList<double>{12} << QList<FixtureAnnot>();
    // Lines numbered in the margin, the text's paragraphs parted by an empty numbered line: the
    // numbers are no labels of the lines beside them.
    QByteArray numbered;
    const char* numberedText[] = {"The first paragraph of the page runs over three",
                                  "lines of text that stand beside",
                                  "their numbers in the margin.",
                                  "",
                                  "A second paragraph follows it",
                                  "after an empty line."};
    for (int i = 0; i < 6; ++i) {
        const QByteArray y = QByteArray::number(700 - 12 * i);
        numbered += "BT /F1 10 Tf 40 " + y + " Td (" + QByteArray::number(7 + i) + ") Tj ET\n";
        if (*numberedText[i])
            numbered += "BT /F1 10 Tf 100 " + y + " Td (" + numberedText[i] + ") Tj ET\n";
    }
    QTest::newRow("lines numbered in the margin")
        << numbered
        << QStringList{"7 8 9 10 11 12",
                       "The first paragraph of the page runs over three lines of text that stand beside "
                       "their "
                       "numbers in the margin.",
                       "A second paragraph follows it after an empty line."}
        << QList<double>{10, 10, 10} << QList<FixtureAnnot>();
    // A form's lines set in from the left and its note on the right, above the labels of its
    // fields, drawn after the labels: read before them, as they stand.
    QTest::newRow("a form's lines above its labels")
        << QByteArray(
               "BT /F1 12 Tf 80 710 Td (I would like to join the club.) Tj ET\n"
               "BT /F1 12 Tf 60 560 Td (First name) Tj ET\nBT /F1 12 Tf 320 560 Td (Last name) Tj ET\n"
               "BT /F1 12 Tf 120 680 Td (Full membership, 42 a month.) Tj ET\n"
               "BT /F1 12 Tf 120 660 Td (Reduced membership, 23 a month.) Tj ET\n"
               "BT /F1 12 Tf 120 640 Td (Full membership, 70 a year.) Tj ET\n"
               "BT /F1 12 Tf 400 640 Td (Membership number) Tj ET\n"
               "BT /F1 12 Tf 400 600 Td (\\(filled in by the club\\)) Tj ET\n")
        << QStringList{"I would like to join the club.",
                       "Full membership, 42 a month. Reduced membership, 23 a month. Full membership, 70 a "
                       "year.",
                       "Membership number",
                       "(filled in by the club)",
                       "First name",
                       "Last name"}
        << QList<double>{12, 12, 12, 12, 12, 12} << QList<FixtureAnnot>();
    // A footer of three groups side by side, each under its heading: each group read whole, the
    // labels of the last with their values.
    QByteArray footer;
    const QList<QList<QPair<int, QByteArray>>> groups{
        {{72, "Internet:"}, {72, "www: example.org"}, {72, "e-mail: desk@example.org"}, {72, "irc: #club"}},
        {{250, "Address:"}, {250, "Main Street 5"}, {250, "5020 Town"}, {250, "Austria"}},
        {{400, "Bank details:"}, {400, "Holder: The Club"}, {400, "Bank:"}, {400, "IBAN:"}, {400, "BIC:"}},
        {{}, {}, {470, "Town Savings"}, {470, "AT92 2040"}, {470, "SBGSAT2S"}}};
    for (const auto& group : groups)
        for (int r = 0; r < group.size(); ++r)
            if (!group[r].second.isEmpty())
                footer += "BT /F1 10 Tf " + QByteArray::number(group[r].first) + " " +
                          QByteArray::number(200 - 12 * r) + " Td (" + group[r].second + ") Tj ET\n";
    QTest::newRow("a footer of groups")
        << footer
        << QStringList{"Internet: www: example.org e-mail: desk@example.org irc: #club",
                       "Address: Main Street 5 5020 Town Austria",
                       "Bank details: Holder: The Club Bank: Town Savings IBAN: AT92 2040 BIC: SBGSAT2S"}
        << QList<double>{10, 10, 10} << QList<FixtureAnnot>();
    // A drawing's title block: a column of labels goes on down to the labels below it before
    // the box higher up to its right, drawn before them.
    QTest::newRow("a title block's column")
        << QByteArray(
               "BT /F1 10 Tf 72 700 Td (Changed Sheet Document) Tj ET\nBT /F1 10 Tf 72 688 Td (Drawn by) Tj "
               "ET\n"
               "BT /F1 10 Tf 72 676 Td (Checked by) Tj ET\nBT /F1 10 Tf 72 664 Td (Approved by) Tj ET\n"
               "BT /F1 10 Tf 300 712 Td (Mass Scale) Tj ET\n"
               "BT /F1 10 Tf 72 644 Td (Standards check) Tj ET\nBT /F1 10 Tf 72 632 Td (Signed off) Tj ET\n")
        << QStringList{"Changed Sheet Document Drawn by Checked by Approved by", "Standards check Signed off",
                       "Mass Scale"}
        << QList<double>{10, 10, 10} << QList<FixtureAnnot>();
    // A table of aligned columns under its caption, drawn row by row, one text object a cell, a
    // heading over two columns: each row read whole, left to right, its cells' texts whole, as
    // one line.
    QByteArray table = "BT /F2 10 Tf 72 720 Td (Table 1: Towns and rivers) Tj ET\n";
    const QList<QList<QPair<int, QByteArray>>> tableRows{
        {{72, "Town"}, {170, "People and area"}, {330, "River"}, {430, "Founded"}},
        {{72, "Bern"}, {170, "134,000"}, {250, "51.6"}, {330, "Aare"}, {430, "1191"}},
        {{72, "Basel"}, {170, "173,000"}, {250, "23.9"}, {330, "Rhine"}, {430, "1st century"}},
        {{72, "Lucerne"}, {170, "82,000"}, {250, "37.4"}, {330, "Reuss"}, {430, "1178"}},
        {{72, "St. Gallen"}, {170, "76,000"}, {250, "39.4"}, {330, "Steinach"}, {430, "612"}}};
    QStringList tableText{"Table 1: Towns and rivers"};
    for (int r = 0; r < tableRows.size(); ++r) {
        QStringList cells;
        for (const auto& [x, text] : tableRows[r]) {
            // Each cell's foot a little lower than the one before: the row is still one line.
            table += "BT /F1 10 Tf " + QByteArray::number(x) + " " +
                     QByteArray::number(700 - 14 * r - 0.3 * cells.size()) + " Td (" + text + ") Tj ET\n";
            cells << QString::fromLatin1(text);
        }
        tableText << cells.join(' ');
    }
    table += "0.5 w 72 696 m 500 696 l S 72 640 m 500 640 l S\n";
    QTest::newRow("a table of aligned columns")
        << table << tableText << QList<double>{10, 10, 10, 10, 10, 10} << QList<FixtureAnnot>();
    // Short lines in columns drawn column by column are a list set in columns: each column read
    // down, as the page drew it.
    QByteArray list;
    QStringList listText;
    for (int c = 0; c < 3; ++c) {
        QStringList column;
        for (int r = 0; r < 5; ++r) {
            const QByteArray number = QByteArray::number(101 + 5 * c + r);
            list += "BT /F1 10 Tf " + QByteArray::number(72 + 150 * c) + " " +
                    QByteArray::number(700 - 14 * r) + " Td (" + number + ") Tj ET\n";
            column << QString::fromLatin1(number);
        }
        listText << column.join(' ');
    }
    QTest::newRow("a list set in columns")
        << list << listText << QList<double>{10, 10, 10} << QList<FixtureAnnot>();
    // The size as drawn: a font size of 16 under a text matrix of 0.48125 is 7.7 points (written
    // in half-points: 7.5), a size of 20 under a matrix that halves the page is 10 points.
    QTest::newRow("sizes as drawn")
        << QByteArray(
               "BT /F1 16 Tf 0.48125 0 0 0.48125 72 700 Tm (Small print of the judgment) Tj ET\n"
               "q 0.5 0 0 0.5 0 0 cm BT /F1 20 Tf 144 1300 Td (Ten points) Tj ET Q\n")
        << QStringList{"Small print of the judgment", "Ten points"} << QList<double>{7.5, 10}
        << QList<FixtureAnnot>();
    // Letters set apart by character spacing, and letters placed one by one.
    QByteArray oneByOne = "BT /F1 10 Tf ";
    double x = 72;
    const QList<QPair<QByteArray, int>> glyphs{{"s", 500}, {"a", 556}, {"l", 222}, {"a", 556}, {"r", 333},
                                               {"i", 222}, {"\xe9", 556}, {"\\(", 333}, {"e", 556}, {"\\)", 333}};
    for (const auto& [glyph, width] : glyphs) {
        oneByOne += "1 0 0 1 " + QByteArray::number(x, 'f', 2) + " 650 Tm (" + glyph + ") Tj ";
        x += width / 100.0 + 0.05;
    }
    QTest::newRow("words whole") << QByteArray("BT /F2 18 Tf 4 Tc 72 700 Td (SPACED HEADING) Tj 0 Tc ET\n") +
                                        oneByOne + "ET\n"
                                 << QStringList{"SPACED HEADING", QString::fromUtf8("salarié(e)")}
                                 << QList<double>{18, 10} << QList<FixtureAnnot>();
    QTest::newRow("ligatures") << QByteArray(
                                      "BT /F4 12 Tf 72 700 Td (The di\x03"
                                      "erence of \x01ve \x04"
                                      "cial \x02ows, "
                                      "e\x05uent) Tj ET\n")
                               << QStringList{"The difference of five fficial flows, effluent"}
                               << QList<double>{12} << QList<FixtureAnnot>();
    // What the page's annotations show, where they stand: a filled text field after its label on
    // the label's line, a comment's text between the page's lines; a hidden field and a popup are
    // not seen.
    QTest::newRow("fields and comments")
        << QByteArray("BT /F1 12 Tf 72 700 Td (Name:) Tj ET\nBT /F1 12 Tf 72 600 Td (Signed below.) Tj ET\n")
        << QStringList{"Name: Alice Martin", "A comment on the form", "Signed below."}
        << QList<double>{12, 10, 12}
        << QList<FixtureAnnot>{
               {"/Subtype /Widget /FT /Tx /T (name) /V (Alice Martin) /Rect [110 694 290 714] /F 4",
                "/BBox [0 0 180 20]", "/Tx BMC q BT /F1 12 Tf 2 6 Td (Alice Martin) Tj ET Q EMC"},
               {"/Subtype /FreeText /Contents (A comment on the form) /Rect [72 640 300 660] /F 4",
                "/BBox [0 0 228 20]", "BT /F1 10 Tf 2 6 Td (A comment on the form) Tj ET"},
               {"/Subtype /Widget /FT /Tx /T (secret) /V (Hidden words) /Rect [72 560 300 580] /F 2",
                "/BBox [0 0 228 20]", "BT /F1 12 Tf 2 6 Td (Hidden words) Tj ET"},
               {"/Subtype /Popup /Rect [350 500 500 560]", "/BBox [0 0 150 60]",
                "BT /F1 12 Tf 2 30 Td (Popup words) Tj ET"}};
    // Comments saved without an appearance, as readers draw them: a free text's words where it
    // stands, in its size and broken at its width; a closed note shows its icon, a read-only
    // free text and one wholly transparent nothing.
    QTest::newRow("comments without an appearance")
        << QByteArray(
               "BT /F1 12 Tf 72 700 Td (The terms are agreed.) Tj ET\n"
               "BT /F1 12 Tf 72 560 Td (Signed below.) Tj ET\n")
        << QStringList{"The terms are agreed.", QString::fromUtf8("Please read clause 4 once more, Zoë"),
                       "Signed below."}
        << QList<double>{12, 9, 12}
        << QList<FixtureAnnot>{
               {"/Subtype /FreeText /Contents (Please read clause 4 once more, Zo\353) /DA (/Helv 9 Tf 0 0 1 "
                "rg) "
                "/Rect [72 610 190 660] /F 4",
                "", ""},
               {"/Subtype /Text /Contents (A closed note) /Rect [400 690 420 710] /F 4", "", ""},
               {"/Subtype /FreeText /Contents (Read-only words) /DA (/Helv 9 Tf) /Rect [300 600 500 620] /F "
                "68",
                "", ""},
               {"/Subtype /FreeText /Contents (Transparent words) /DA (/Helv 9 Tf) /CA 0 /Rect [300 500 500 "
                "520] /F 4",
                "", ""}};
}

// The Word file reads as the page does: blocks in reading order, words whole, ligatures as their
// letters, each run in the size the page draws; the text export reads the same way.
void TestPageExports::wordReadsLikeThePage() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, paragraphs);
    QFETCH(QList<double>, sizes);
    QFETCH(QList<FixtureAnnot>, annots);
    const QString pdf = dir.filePath(QStringLiteral("reads.pdf")), out = dir.filePath(QStringLiteral("reads.docx"));
    QVERIFY(WriteContentPdf(pdf, {content}, {612, 792}, 0, annots));
    QString pageText;
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        QVERIFY(ExportPages(PageExportFormat::Word, view.document, out, {0}, PageExportOptions()));
        pageText = view.document->GetPageText(0);
    }
    const QJsonArray read = QJsonDocument::fromJson(RunPython(QStringLiteral(R"(
import json, sys, docx
out = []
from docx.enum.text import WD_LINE_SPACING
for p in docx.Document(sys.argv[1]).paragraphs:
    if p.text.strip():
        f = p.paragraph_format
        exact = f.line_spacing.pt if f.line_spacing_rule == WD_LINE_SPACING.EXACTLY else 0
        out.append([p.text.strip(), sorted({r.font.size.pt for r in p.runs if r.text.strip() and r.font.size}), exact])
print(json.dumps(out))
)"),
                                                              {out}))
                                .array();
    QStringList texts;
    for (const QJsonValue& p : read)
        texts << p.toArray()[0].toString();
    QCOMPARE(texts, paragraphs);
    for (int i = 0; i < read.size(); ++i) {
        QCOMPARE(read[i].toArray()[1].toArray(), QJsonArray{sizes[i]});
        // Lines set exactly apart stand at least a size apart: a paragraph that wraps keeps its
        // lines clear of each other.
        const double exact = read[i].toArray()[2].toDouble();
        QVERIFY2(exact == 0 || exact >= sizes[i],
                 qPrintable(QStringLiteral("%1: lines %2 points apart").arg(texts[i]).arg(exact)));
    }
    // The text export: the same words in the same order.
    QCOMPARE(pageText.simplified(), paragraphs.join(QLatin1Char(' ')));
}

void TestPageExports::wordLayout_data() {
    // A US Letter page: margins 85.05 points left and 42.5 right until a block reaches nearer.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("starts at the margin") << Line(72, 100, 10) << "left" << "";
    QTest::newRow("ends at the margin") << Line(400, 100, 27) << "right" << "";
    QTest::newRow("both ends at the margins") << Line(72, 100, 81) << "both" << "";
    // Free space 121.95 points left and 122.5 right of 240 points of text: within 10 %.
    QTest::newRow("centred") << Line(207, 100, 40) << "center" << "";
    QTest::newRow("neither end") << Line(200, 100, 20) << "" << "";
    // The first line starts 36 points right of the others, which start at the margin.
    QTest::newRow("first-line indent")
        << Line(108, 100, 75) + Line(72, 112, 81) + Line(72, 124, 81) << "both" << "720";
    QTest::newRow("no indent at the margin")
        << Line(74, 100, 80) + Line(72, 112, 81) + Line(72, 124, 81) << "both" << "0";
}

void TestPageExports::wordLayout() {
    QFETCH(QByteArray, content);
    QFETCH(QString, alignment);
    QFETCH(QString, firstLine);
    const QString pdf = dir.filePath(QStringLiteral("layout.pdf")), out = dir.filePath(QStringLiteral("layout.docx"));
    QVERIFY(WriteContentPdf(pdf, {content}));
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        QVERIFY(ExportPages(PageExportFormat::Word, view.document, out, {0}, PageExportOptions()));
    }
    const QJsonArray paragraphs = ParagraphLayout(out);
    QCOMPARE(paragraphs.size(), 1);
    QCOMPARE(paragraphs[0].toArray()[0].toString(), alignment);
    QCOMPARE(paragraphs[0].toArray()[1].toString(), firstLine);
}

void TestPageExports::wordMarginsAndPictures() {
    // Page 1 reaches 40 points from the left edge; page 2 starts again from the default margins.
    const QString pdf = dir.filePath(QStringLiteral("margins.pdf")), out = dir.filePath(QStringLiteral("margins.docx"));
    QVERIFY(WriteContentPdf(pdf, {Line(40, 100, 10), Line(100, 100, 10) + "q 100 0 0 50 100.5 400 cm /Im1 Do Q\n",
                                  Line(100, 100, 10)}));
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        QVERIFY(ExportPages(PageExportFormat::Word, view.document, out, {0, 1, 2}, PageExportOptions()));
    }
    const QJsonObject o = QJsonDocument::fromJson(RunPython(QStringLiteral(R"(
import json, sys, zipfile, xml.dom.minidom as m
doc = m.parseString(zipfile.ZipFile(sys.argv[1]).read("word/document.xml"))
margins = [s.getElementsByTagName("w:pgMar")[0].getAttribute("w:left") for s in doc.getElementsByTagName("w:sectPr")]
sizes = [s.getElementsByTagName("w:pgSz")[0].getAttribute("w:w") + "x" + s.getElementsByTagName("w:pgSz")[0].getAttribute("w:h") for s in doc.getElementsByTagName("w:sectPr")]
extent = doc.getElementsByTagName("wp:extent")[0]
offsets = [o.firstChild.data for o in doc.getElementsByTagName("wp:posOffset")]
print(json.dumps({"left": margins, "sizes": sizes, "cx": extent.getAttribute("cx"), "cy": extent.getAttribute("cy"), "offsets": offsets}))
)"),
                                                                       {out}))
                              .object();
    // Two section breaks and the final section, each of its page's size and margins. The first
    // page's left margin is where its text starts (the glyphs begin a little after 40 points).
    const QJsonArray left = o["left"].toArray();
    QCOMPARE(left.size(), 3);
    QVERIFY2(left[0].toString().toInt() >= 800 && left[0].toString().toInt() < 820, qPrintable(left[0].toString()));
    QCOMPARE(left[1].toString(), QStringLiteral("1701"));
    QCOMPARE(left[2].toString(), QStringLiteral("1701"));
    for (const QJsonValue& size : o["sizes"].toArray())
        QCOMPARE(size.toString(), QStringLiteral("12240x15840"));
    // 100 x 50 points; anchored 100.5 points from the page's left edge (truncated EMU).
    QCOMPARE(o["cx"].toString(), QStringLiteral("1270000"));
    QCOMPARE(o["cy"].toString(), QStringLiteral("635000"));
    QCOMPARE(o["offsets"].toArray()[0].toString(), QStringLiteral("1276350"));
}

void TestPageExports::wordKeepsToThePage_data() {
    QTest::addColumn<QByteArray>("content");
    // Per paragraph with text: its text, the frame's x in points ("" when it flows), the runs'
    // text scales (w:w, "" when unscaled); then the pictures' behindDoc and wrapping.
    QTest::addColumn<QString>("expected");
    QTest::newRow("text off the page's medium is not read")
        << QByteArray(
               "BT /F1 12 Tf 72 700 Td (On the page) Tj ET\nBT /F1 12 Tf 700 700 Td (Off the page) Tj ET\n"
               "BT /F1 12 Tf 72 -50 Td (Below the page) Tj ET\n")
        << QStringLiteral("On the page||");
    QTest::newRow("horizontal scaling")
        << QByteArray("BT /F1 12 Tf 80 Tz 72 700 Td (Condensed) Tj ET\n") << QStringLiteral("Condensed||80");
    // Two columns of 40 lines each: one below the other they would take two pages, so each
    // block stands where the page has it.
    QByteArray columns;
    QString placed;
    for (int c = 0; c < 2; ++c) {
        columns += "BT /F1 10 Tf 12 TL " + QByteArray::number(72 + 250 * c) + " 740 Td";
        for (int i = 0; i < 40; ++i)
            columns += QByteArray(i ? " T*" : "") + " (column " + QByteArray::number(c + 1) + " line) Tj";
        columns += " ET\n";
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("column %1 line").arg(c + 1);
        placed += QStringLiteral("%1|%2|;").arg(lines.join(QLatin1Char(' '))).arg(72 + 250 * c);
    }
    placed.chop(1);
    QTest::newRow("columns side by side") << columns << placed;
    // Text lying on a picture (a scanned page under its text): the picture behind the text, taking
    // no room.
    QTest::newRow("text on a picture") << QByteArray(
                                              "q 400 0 0 500 100 200 cm /Im1 Do Q\n"
                                              "BT 3 Tr /F1 12 Tf 150 600 Td (Scanned words) Tj ET\n")
                                       << QStringLiteral("Scanned words||;behind 1 wrapNone");
}

// The Word file keeps to the page: text off the page's medium left out, the page's horizontal
// scaling kept, blocks that cannot flow on one page placed where they stand, pictures under
// text behind it.
void TestPageExports::wordKeepsToThePage() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString pdf = dir.filePath(QStringLiteral("keeps.pdf")),
                  out = dir.filePath(QStringLiteral("keeps.docx"));
    QVERIFY(WriteContentPdf(pdf, {content}));
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        QVERIFY(ExportPages(PageExportFormat::Word, view.document, out, {0}, PageExportOptions()));
    }
    const QString read = QString::fromUtf8(RunPython(QStringLiteral(R"(
import sys, zipfile, xml.dom.minidom as m
doc = m.parseString(zipfile.ZipFile(sys.argv[1]).read("word/document.xml"))
items = []
for p in doc.getElementsByTagName("w:p"):
    text = "".join(t.firstChild.data if t.firstChild else "" for t in p.getElementsByTagName("w:t")).strip()
    if not text:
        continue
    frame = p.getElementsByTagName("w:framePr")
    x = str(int(int(frame[0].getAttribute("w:x")) / 20)) if frame else ""
    scales = sorted({w.getAttribute("w:val") for w in p.getElementsByTagName("w:w")})
    items.append("%s|%s|%s" % (text, x, ",".join(scales)))
for a in doc.getElementsByTagName("wp:anchor"):
    wrap = [n.tagName[3:] for n in a.childNodes if n.nodeType == 1 and n.tagName.startswith("wp:wrap")]
    items.append("behind %s %s" % (a.getAttribute("behindDoc"), ",".join(wrap)))
print(";".join(items))
)"),
                                                     {out}))
                             .trimmed();
    QCOMPARE(read, expected);
}

void TestPageExports::picturesBounded() {
    // The width and height of every PNG entry of a package, from its header.
    auto sizes = [](const QString& file) {
        return RunPython(QStringLiteral("import struct,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                                        "print(' '.join('%dx%d' % struct.unpack('>II', z.read(n)[16:24]) "
                                        "for n in z.namelist() if n.endswith('.png')))"),
                         {file})
            .trimmed();
    };
    // A Word picture wider than 10,000 pixels is scaled down in proportion.
    const QString docx = dir.filePath(QStringLiteral("wide.docx"));
    {
        DocxPackage package(docx);
        package.InitDocument();
        QImage wide(12000, 30, QImage::Format_RGB32);
        wide.fill(Qt::green);
        QVERIFY(package.AddImage(package.AddParagraph(), wide, QSize(720, 2), 0, 0, true, QStringLiteral("png")));
        package.Finish(640, 317, 1337, 521, 0, 1156, 0, 11906, 16838, false);
        QVERIFY(package.Save());
    }
    QCOMPARE(sizes(docx), QByteArray("10000x25"));
    // A spreadsheet picture of 7,000 points at 1.7 pixels a point is drawn 10,000 pixels wide.
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf")), xlsx = dir.filePath(QStringLiteral("wide.xlsx"));
    QVERIFY(WriteContentPdf(pdf, {GridContent(72, 500, 2, 3, 100, 30, {{"H1", "H2", "H3"}, {"a", "b", "c"}}) +
                                  "q 7000 0 0 100 500 300 cm /Im1 Do Q\n"},
                            QSizeF(8000, 600)));
    PageExportOptions options;
    options.worksheetMode = 1;
    options.exportOtherContent = true;
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        QVERIFY(ExportPages(PageExportFormat::Excel, view.document, xlsx, {0}, options));
    }
    QCOMPARE(sizes(xlsx), QByteArray("10000x142"));
}

void TestPageExports::failures_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("duringExport");
    QTest::addColumn<QString>("reason");
    const QString missing = QString::fromLocal8Bit(strerror(ENOENT)), denied = QString::fromLocal8Bit(strerror(EACCES));
    for (int f = 0; f < 3; ++f) {
        QTest::newRow(qPrintable(QStringLiteral("folder removed %1").arg(f))) << f << false << false << missing;
        QTest::newRow(qPrintable(QStringLiteral("read-only target %1").arg(f))) << f << true << false << denied;
    }
    // The Word file is written while the pages are exported: the target changes under it.
    QTest::newRow("folder removed while writing 2") << 2 << false << true << missing;
    QTest::newRow("made read-only while writing 2") << 2 << true << true << denied;
}

void TestPageExports::failures() {
    QFETCH(int, format);
    QFETCH(bool, readOnly);
    QFETCH(bool, duringExport);
    QFETCH(QString, reason);
    const PageExportFormat kind = PageExportFormat(format);
    const QString ext = format == 0 ? "csv" : format == 1 ? "xlsx" : "docx";
    QTemporaryDir place;
    const QString folder = place.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/result.") + ext;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    auto spoil = [&] {
        if (readOnly)
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner));
        else
            QVERIFY(QDir(folder).removeRecursively());
    };
    PageExportOptions options;
    options.openAfter = true;
    if (duringExport) {
        ExportTestView view;
        QVERIFY(view.Open(twoPages));
        std::unique_ptr<ExportDocument> job = MakePageExportJob(kind, target, {0}, options);
        // The output is open beside the target.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        spoil();
        QVERIFY(!RunPageExportJob(kind, view.document, job.get()));
        QCOMPARE(job->FailedPath(), target);
        QCOMPARE(job->FailedReason(), reason);
    } else {
        spoil();
        ExportTestView view;
        QVERIFY(view.Open(twoPages));
        QVERIFY(!ExportPages(kind, view.document, target, {0}, options));
        QCOMPARE(g_messages, QStringList{ExportFailureText(target, reason)});
        QVERIFY(g_messages[0].startsWith(QStringLiteral("Can't save to the file:") + target));
    }
    QVERIFY(g_opened.isEmpty());
    if (readOnly) {
        QCOMPARE(ReadAll(target), QStringLiteral("old bytes"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("result.") + ext});
    } else {
        QVERIFY(!QFileInfo::exists(folder));
    }
}

void TestPageExports::dialogs() {
    GlobalSettings::Instance()->SetStringValue(QStringLiteral("ExportCSVPath"), dir.path() + QLatin1Char('/'));
    QFile(dir.filePath(QStringLiteral("doc.csv"))).open(QIODevice::WriteOnly);
    {
        ExportCSVDialog d(0, 3, QStringLiteral("doc"), nullptr);
        QCOMPARE(d.FileEdit()->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("doc (1).csv"))));
        QCOMPARE(d.GetSeparator(), QStringLiteral(";"));
        d.other->setChecked(true);
        QCOMPARE(d.GetSeparator(), QString());
        // No extension: ".csv" added; ".CSV" kept; ".txt" gets ".csv" after it.
        d.FileEdit()->setText(dir.filePath(QStringLiteral("plain")));
        d.pb_ok();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.FileEdit()->text(), dir.filePath(QStringLiteral("plain.csv")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("plain.csv"))));
    }
    {
        ExportCSVDialog d(0, 3, QString(), nullptr);
        QVERIFY(QFileInfo(d.FileEdit()->text()).fileName().startsWith(QStringLiteral("untitled")));
        d.FileEdit()->setText(dir.filePath(QStringLiteral("UP.CSV")));
        d.pb_ok();
        QCOMPARE(d.FileEdit()->text(), dir.filePath(QStringLiteral("UP.CSV")));
        d.FileEdit()->setText(dir.filePath(QStringLiteral("report.txt")));
        d.pb_ok();
        QCOMPARE(d.FileEdit()->text(), dir.filePath(QStringLiteral("report.txt.csv")));
    }
    {
        // A missing folder keeps the dialog open; an existing file keeps its bytes.
        ExportCSVDialog d(0, 3, QStringLiteral("doc"), nullptr);
        d.FileEdit()->setText(dir.filePath(QStringLiteral("missing/x.csv")));
        d.pb_ok();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(g_messages.last().startsWith(QStringLiteral("Can't save to the file:")));
        QFile keep(dir.filePath(QStringLiteral("keep.csv")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();
        d.FileEdit()->setText(keep.fileName());
        d.pb_ok();
        QCOMPARE(ReadAll(keep.fileName()), QStringLiteral("keep"));
        QCOMPARE(GlobalSettings::Instance()->GetStringValue(QStringLiteral("ExportCSVPath")),
                 dir.path() + QDir::separator());
    }
    {
        // One folder per format; the Word box is stored on Cancel.
        QTemporaryDir excelFolder;
        GlobalSettings::Instance()->SetStringValue(QStringLiteral("ExportExcelPath"), excelFolder.path() + "/");
        ExportExcelDialog e(0, 3, QStringLiteral("doc"), nullptr);
        QVERIFY(e.FileEdit()->text().startsWith(QDir::toNativeSeparators(excelFolder.path() + "/doc")));
        QCOMPARE(e.GetWorksheetMode(), 0);
        // A remembered folder that is gone gives way to the documents folder.
        GlobalSettings::Instance()->SetStringValue(QStringLiteral("ExportExcelPath"), QStringLiteral("/nowhere/"));
        ExportExcelDialog gone(0, 3, QStringLiteral("doc"), nullptr);
        QVERIFY2(gone.FileEdit()->text().startsWith(QDir::toNativeSeparators(DocumentsFolder() + "/doc")),
                 qPrintable(gone.FileEdit()->text()));
        auto* word = new ExportWordDialog(0, 3, QStringLiteral("doc"), nullptr);
        word->fillEmpty->setChecked(!GlobalSettings::GetExportWordFillEmpty(GlobalSettings::Instance()));
        const bool wanted = word->fillEmpty->isChecked();
        word->reject();
        delete word;
        QCOMPARE(GlobalSettings::GetExportWordFillEmpty(GlobalSettings::Instance()), wanted);
    }
    {
        // The minimum size follows the screen's resolution above 91 dpi; the run of this test at
        // 144 dpi (QT_FONT_DPI) names the resolution it expects.
        ExportCSVDialog d(0, 3, QStringLiteral("doc"), nullptr);
        const int dpi = d.logicalDpiX();
        if (qEnvironmentVariableIsSet("PARDEEL_EXPECT_DPI"))
            QCOMPARE(dpi, qEnvironmentVariableIntValue("PARDEEL_EXPECT_DPI"));
        if (dpi == 144)
            QCOMPARE(d.minimumSize(), QSize(1218, 807));
        else
            QCOMPARE(d.minimumSize(), dpi > 91 ? QSize(dpi * 770 / 91, dpi * 510 / 91) : QSize(770, 510));
    }
}

// The created file goes to the desktop's opener; when the opener finds no program for the file's
// type the user is told so, and an opener that hands the file on says nothing.
void TestPageExports::openerSaysWhenNoProgramIsSet_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("told");
    QTest::newRow("no program set")
        << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n") << true;
    QTest::newRow("handed on") << QByteArray("exit 0\n") << false;
    QTest::newRow("the application's own end") << QByteArray("exit 1\n") << false;
}

void TestPageExports::openerSaysWhenNoProgramIsSet() {
    QFETCH(QByteArray, script);
    QFETCH(bool, told);
    const QString created = dir.filePath(QStringLiteral("created table.csv"));
    QStringList asked;
    {
        OpenerStub stub(script);
        QVERIFY(stub.IsValid());
        ExportDocument::SetFileOpener(nullptr);
        ExportDocument::OpenInDefaultApplication(created);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stub.AskedPath()), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
        asked = stub.Asked();
    }
    ExportDocument::SetFileOpener([](const QString& file) {
        g_opened << file;
        return true;
    });
    QCOMPARE(asked, (QStringList{QStringLiteral("1"), created}));
    if (told) {
        QCOMPARE(g_messages.size(), 1);
        QVERIFY2(g_messages[0].contains(QStringLiteral("No program is set")) &&
                     g_messages[0].contains(QStringLiteral("created table.csv")),
                 qPrintable(g_messages[0]));
    } else {
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    }
}

QTEST_MAIN(TestPageExports)
#include "tst_pageexports.moc"
