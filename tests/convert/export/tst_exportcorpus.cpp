// Table recognition and the exports on real documents: the cells found on every page of ruled
// tables, a page without a table, the CSV and workbook of a page of single-character cells, and
// the Word file of a document with pictures.
#include <QTemporaryDir>
#include <QTest>

#include "convert/tables/exportdocument.h"
#include "convert/tables/pageexports.h"
#include "convert/tables/tablerecognition.h"
#include "tests/convert/export/exportfixtures.h"

namespace {

// Counts the tables and cells found on the pages handed over.
class TableCounter : public TableExportJob {
public:
    explicit TableCounter(const QList<int>& pages) : TableExportJob(QString(), pages, false) {}
    using TableExportJob::AddTables;
    void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) override {
        QList<int> cells;
        for (const TableRegion& r : regions)
            cells << int(Table(r).Cells().size());
        perPage[info.pageIndex] = cells;
    }
    bool Save() override { return true; }
    QMap<int, QList<int>> perPage;
};

QString Corpus(const char* name) {
    return (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/")) + QLatin1String(name);
}

}  // namespace

class TestExportCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        StartExportTests();
        ExportDocument::SetFileOpener([](const QString&) { return true; });
    }
    void cellsFound_data();
    void cellsFound();
    void csvOfStandardFonts();
    void workbookOfStandardFonts();
    void wordWithPictures();

private:
    QTemporaryDir dir;
};

void TestExportCorpus::cellsFound_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("cells");
    QTest::newRow("standard_fonts.pdf") << Corpus("pdfjs/standard_fonts.pdf") << 257;
    QTest::newRow("issue1249.pdf") << Corpus("pdfjs/issue1249.pdf") << 96;
    QTest::newRow("bug1743245.pdf") << Corpus("pdfjs/bug1743245.pdf") << 0;
}

void TestExportCorpus::cellsFound() {
    QFETCH(QString, file);
    QFETCH(int, cells);
    ExportTestView view;
    QVERIFY(view.Open(file));
    QList<int> pages;
    for (int i = 0; i < view.document->PageCount(); ++i)
        pages << i;
    TableCounter counter(pages);
    view.document->ExportTables(&counter);
    int exact = 0;
    for (int page : pages) {
        const QList<int> found = counter.perPage.value(page);
        const bool right = cells == 0 ? found.isEmpty() : found == QList<int>{cells};
        exact += right ? 1 : 0;
        if (!right)
            qInfo("page %d: tables with %s cells", page + 1,
                  qPrintable(QStringList([&] {
                                 QStringList s;
                                 for (int c : found)
                                     s << QString::number(c);
                                 return s;
                             }())
                                 .join(QLatin1Char(','))));
    }
    qInfo("accuracy %s: %d of %d pages as expected (%d cells per page)", QTest::currentDataTag(), exact,
          int(pages.size()), cells);
    QCOMPARE(exact, int(pages.size()));
    if (cells == 0) {
        // No table: the CSV export writes no file and reports no failure.
        const QString out = dir.filePath(QStringLiteral("none.csv"));
        std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Csv, out, pages, PageExportOptions());
        QVERIFY(RunPageExportJob(PageExportFormat::Csv, view.document, job.get()));
        QVERIFY(job->WrittenFiles().isEmpty());
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("none*")}).isEmpty());
    }
}

void TestExportCorpus::csvOfStandardFonts() {
    const QString out = dir.filePath(QStringLiteral("fonts.csv"));
    ExportTestView view;
    QVERIFY(view.Open(Corpus("pdfjs/standard_fonts.pdf")));
    PageExportOptions options;
    std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Csv, out, {0}, options);
    QVERIFY(RunPageExportJob(PageExportFormat::Csv, view.document, job.get()));
    QCOMPARE(job->WrittenFiles(), QStringList{out});
    job.reset();
    const QByteArray read = RunPython(QStringLiteral("import csv,json,sys\n"
                                                     "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                                                     "encoding='utf-8'), delimiter=';'))))"),
                                      {out});
    const QJsonArray rows = QJsonDocument::fromJson(read).array();
    QCOMPARE(rows.size(), 17);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("FONT: courier"));
    bool semicolonField = false;
    for (int r = 1; r < rows.size(); ++r) {
        QCOMPARE(rows[r].toArray().size(), 16);
        for (const QJsonValue& v : rows[r].toArray())
            semicolonField = semicolonField || v.toString() == QStringLiteral(";");
    }
    QVERIFY(semicolonField);
}

void TestExportCorpus::workbookOfStandardFonts() {
    const QString out = dir.filePath(QStringLiteral("fonts.xlsx"));
    ExportTestView view;
    QVERIFY(view.Open(Corpus("pdfjs/standard_fonts.pdf")));
    PageExportOptions options;
    std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Excel, out, {0}, options);
    QVERIFY(RunPageExportJob(PageExportFormat::Excel, view.document, job.get()));
    job.reset();
    const QByteArray read = RunPython(QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["Table1"]
print(json.dumps({"names": wb.sheetnames, "merged": [str(r) for r in ws.merged_cells.ranges],
    "a1": ws["A1"].value, "rows": ws.max_row, "columns": ws.max_column,
    "filled": sum(1 for row in ws.iter_rows(min_row=2) for c in row if c.value is not None),
    "digits": [c.value for c in ws[5]]}))
)"),
                                      {out});
    const QJsonObject o = QJsonDocument::fromJson(read).object();
    QCOMPARE(o["names"].toArray().size(), 1);
    QCOMPARE(o["a1"].toString(), QStringLiteral("FONT: courier"));
    QVERIFY(o["merged"].toArray().contains(QStringLiteral("A1:P1")));
    QCOMPARE(o["rows"].toInt(), 17);
    QCOMPARE(o["columns"].toInt(), 16);
    // The cells of the control characters hold nothing a workbook can keep; the others are there.
    QVERIFY2(o["filled"].toInt() >= 200, qPrintable(QString::number(o["filled"].toInt())));
    const QJsonArray digits = o["digits"].toArray();
    QCOMPARE(digits.size(), 16);
    QCOMPARE(digits[0].toString(), QStringLiteral("0"));
    QCOMPARE(digits[11].toString(), QStringLiteral(";"));
    // LibreOffice reads the workbook: its CSV starts with the header and holds the row of digits.
    QFile converted(ConvertWithOffice(dir.path(), out, QStringLiteral("csv")));
    QVERIFY(converted.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(converted.readAll());
    QVERIFY2(csv.startsWith(QStringLiteral("FONT: courier,")), qPrintable(csv.left(200)));
    QVERIFY(csv.contains(QStringLiteral("0,1,2,3,4,5,6,7,8,9,:,;,<,=,>,?")));
}

void TestExportCorpus::wordWithPictures() {
    const QString out = dir.filePath(QStringLiteral("latex.docx"));
    ExportTestView view;
    QVERIFY(view.Open(Corpus("samples/003-pdflatex-image/pdflatex-image.pdf")));
    QList<int> pages;
    for (int i = 0; i < view.document->PageCount(); ++i)
        pages << i;
    PageExportOptions options;
    std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Word, out, pages, options);
    QVERIFY(RunPageExportJob(PageExportFormat::Word, view.document, job.get()));
    job.reset();
    const QString converted = ConvertWithOffice(dir.path(), out, QStringLiteral("pdf"));
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), converted});
    QVERIFY(images.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() > 2, qPrintable(lines.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestExportCorpus)
#include "tst_exportcorpus.moc"
