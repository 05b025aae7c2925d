// Table recognition and the exports on real documents: the cells found on every page of ruled
// tables, a page without a table, the CSV and workbook of a page of single-character cells, the
// Word file of a document with pictures, and the Word files of the corpus's text pages against
// other readers.
#include <QRegularExpression>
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
    // The output path is empty because Save() below writes nothing; the job is run only for what
    // it recognizes.
    explicit TableCounter(const QList<int>& pages) : TableExportJob(QString(), pages, false) {}
    using TableExportJob::AddTables;
    // Stores one number per table, so a page with tables of 4 and 6 cells gives the list 4, 6.
    // Overriding one overload hides the base's others of that name, hence the using declaration
    // above.
    void AddTables(const std::vector<TableRegion>& regions, const PageInfo& info) override {
        QList<int> cells;
        for (const TableRegion& r : regions)
            cells << int(Table(r).Cells().size());
        perPage[info.pageIndex] = cells;
    }
    // Reports success without a file, so that a counting run isn't taken for a failed export.
    bool Save() override { return true; }
    // Cell counts by zero-based page index. A page that was never handed over has no entry, which
    // value() turns into an empty list, the same as a page without tables.
    QMap<int, QList<int>> perPage;
};

// Builds the path from the corpus folder set at compile time. It doesn't look whether the file
// exists; a missing one shows up when the test tries to open it.
QString Corpus(const char* name) {
    return (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/")) + QLatin1String(name);
}

}  // namespace

// Each test opens its documents in views of its own and hands the exported file to outside
// programs, so the result is judged by other readers and not by the code that wrote it. What the
// tests share is the temporary folder and the setup done once in initTestCase().
class TestExportCorpus : public QObject {
    Q_OBJECT
private slots:
    // The engine must be initialized before a test loads a document. The opener ignores its path
    // and answers true, so no export launches anything through it.
    void initTestCase() {
        StartExportTests();
        ExportDocument::SetFileOpener([](const QString&) { return true; });
    }
    void cellsFound_data();
    void cellsFound();
    void csvOfStandardFonts();
    void workbookOfStandardFonts();
    void wordWithPictures();
    void wordReadsLikeOtherReaders();

private:
    // Shared by all tests, so each uses file names of its own. Converted files go into subfolders:
    // the CSV that LibreOffice makes of fonts.xlsx lands in lo/ and leaves the exported fonts.csv
    // alone. The folder is removed with the test object.
    QTemporaryDir dir;
};

// The number is the cells of the single table expected on every page of the file; 0 stands for no
// table on any page.
void TestExportCorpus::cellsFound_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("cells");
    // One heading cell across the whole width and 16 rows of 16 cells: 1 + 16 * 16 = 257. The CSV
    // and workbook tests below check the same shape.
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
    // The counter is a local that is read right after the call, so this relies on ExportTables()
    // having handed over the pages by the time it returns.
    TableCounter counter(pages);
    view.document->ExportTables(&counter);
    int exact = 0;
    for (int page : pages) {
        const QList<int> found = counter.perPage.value(page);
        // The whole list is compared, not its sum: with 257 expected, a page split into tables of
        // 256 and 1 cells is wrong. With 0 expected the list must be empty, so even a table
        // without cells counts as an error.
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
    // Logged before the comparison, so the share of right pages is also seen when the test fails.
    qInfo("accuracy %s: %d of %d pages as expected (%d cells per page)", QTest::currentDataTag(), exact,
          int(pages.size()), cells);
    QCOMPARE(exact, int(pages.size()));
    if (cells == 0) {
        // No table: the CSV export writes no file and reports no failure.
        const QString out = dir.filePath(QStringLiteral("none.csv"));
        // A separate export job, since the counter above never saves. Success and an empty file
        // list are both required, and the pattern none* also catches a file written under a name
        // derived from the requested one.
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
    // Pages are given by zero-based index, so this exports the first page only.
    std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Csv, out, {0}, options);
    QVERIFY(RunPageExportJob(PageExportFormat::Csv, view.document, job.get()));
    QCOMPARE(job->WrittenFiles(), QStringList{out});
    // The job is destroyed before another process reads the file, so nothing it might still hold
    // open or unwritten can affect the reading. The list of written files had to be fetched before
    // this.
    job.reset();
    // Python's csv module undoes the quoting independently of the exporter. When the script fails,
    // RunPython returns a null array, which parses to no rows, and the row count below fails.
    const QByteArray read = RunPython(QStringLiteral("import csv,json,sys\n"
                                                     "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                                                     "encoding='utf-8'), delimiter=';'))))"),
                                      {out});
    const QJsonArray rows = QJsonDocument::fromJson(read).array();
    QCOMPARE(rows.size(), 17);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("FONT: courier"));
    // One cell's text is the delimiter itself. It comes back as a single field only if the export
    // quoted it; unquoted it would split in two and give its row 17 fields instead of 16.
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
    // The script raises an error if there is no sheet named Table1; the object is then empty and
    // the first comparison fails. Cells are counted as filled from row 2 on, which leaves out the
    // heading.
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
    // P is the 16th column, so the heading is one merged cell over the full width of the table.
    QVERIFY(o["merged"].toArray().contains(QStringLiteral("A1:P1")));
    QCOMPARE(o["rows"].toInt(), 17);
    QCOMPARE(o["columns"].toInt(), 16);
    // The cells of the control characters hold nothing a workbook can keep; the others are there.
    QVERIFY2(o["filled"].toInt() >= 200, qPrintable(QString::number(o["filled"].toInt())));
    const QJsonArray digits = o["digits"].toArray();
    QCOMPARE(digits.size(), 16);
    // toString() gives an empty string for a JSON number, so this also demands that the digit was
    // stored as text and not as a numeric cell.
    QCOMPARE(digits[0].toString(), QStringLiteral("0"));
    // Row 5 runs through consecutive character codes from "0", code 48. Index 11 is therefore code
    // 59, the semicolon.
    QCOMPARE(digits[11].toString(), QStringLiteral(";"));
    // LibreOffice reads the workbook: its CSV starts with the header and holds the row of digits.
    QFile converted(ConvertWithOffice(dir.path(), out, QStringLiteral("csv")));
    QVERIFY(converted.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(converted.readAll());
    // LibreOffice separates with commas here, not with the export's semicolons. That is why a
    // comma follows the heading, and why the semicolon stands unquoted in the row searched for
    // next.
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
    // The Word file is judged by what LibreOffice lays out from it: a picture it couldn't read
    // would be missing from the PDF that pdfimages lists.
    const QString converted = ConvertWithOffice(dir.path(), out, QStringLiteral("pdf"));
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), converted});
    QVERIFY(images.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The listing starts with two lines, the column titles and a rule, so a third line means at
    // least one picture. If the PDF is missing there is no listing and the check fails too.
    QVERIFY2(lines.size() > 2, qPrintable(lines.join(QLatin1Char('\n'))));
}

namespace {

// The corpus's text pages: the first three pages of every file that pdfinfo opens without a
// password, those on which pdftotext finds 30 words or more. Prints [[file, [pages]], ...].
const char kTextPages[] = R"py(
import json, os, subprocess, sys
root = sys.argv[1]
found = []
for folder, _, files in sorted(os.walk(root)):
    for name in sorted(files):
        if not name.endswith('.pdf'):
            continue
        path = os.path.join(folder, name)
        try:
            info = subprocess.run(['pdfinfo', path], capture_output=True, text=True, timeout=20).stdout
            count = int([l.split()[1] for l in info.splitlines() if l.startswith('Pages:')][0])
        except Exception:
            continue
        pages = []
        for page in range(1, min(count, 3) + 1):
            try:
                text = subprocess.run(['pdftotext', '-q', '-f', str(page), '-l', str(page), path, '-'],
                                      capture_output=True, timeout=20).stdout
            except Exception:
                continue
            if len(text.split()) >= 30:
                pages.append(page)
        if pages:
            found.append([os.path.relpath(path, root), pages])
print(json.dumps(found))
)py";

// For each [pdf, docx, [pages]]: per page the difflib ratio of the Word file's words (one section
// per page) against pdftotext's, and against pdftotext's with -layout (which reads a table's rows
// across), and the share of the runs' characters whose size lies within
// 0.5 point of a size mutool finds on the page.
const char kCompare[] = R"py(
import difflib, json, re, subprocess, sys, docx
from docx.oxml.ns import qn
out = []
for pdf, doc, pages in json.load(open(sys.argv[1])):
    texts, sizes = [[]], [[]]
    for p in docx.Document(doc).element.body.iter(qn('w:p')):
        for run in p.iter(qn('w:r')):
            t = ''.join(x.text or '' for x in run.iter(qn('w:t')))
            texts[-1].append(t)
            rpr = run.find(qn('w:rPr'))
            sz = rpr.find(qn('w:sz')) if rpr is not None else None
            if sz is not None and t.strip():
                sizes[-1].append((int(sz.get(qn('w:val'))) / 2, len(t.strip())))
        texts[-1].append(' ')
        ppr = p.find(qn('w:pPr'))
        if ppr is not None and ppr.find(qn('w:sectPr')) is not None:
            texts.append([])
            sizes.append([])
    for i, page in enumerate(pages):
        ours = ''.join(texts[i]).split() if i < len(texts) else []
        ref = subprocess.run(['pdftotext', '-q', '-f', str(page), '-l', str(page), pdf, '-'],
                             capture_output=True).stdout.decode('utf-8', 'replace')
        # pdftotext keeps ligatures as one character; the export gives their letters.
        for ligature, letters in (('\ufb00', 'ff'), ('\ufb01', 'fi'), ('\ufb02', 'fl'), ('\ufb03', 'ffi'), ('\ufb04', 'ffl')):
            ref = ref.replace(ligature, letters)
        ref = ref.split()
        stext = subprocess.run(['mutool', 'draw', '-q', '-F', 'stext', '-o', '-', pdf, str(page)],
                               capture_output=True).stdout.decode('utf-8', 'replace')
        drawn = [float(v) for v in re.findall(r'<font name="[^"]*" size="([0-9.]+)"', stext)]
        runs = sizes[i] if i < len(sizes) else []
        total = sum(n for _, n in runs)
        near = sum(n for v, n in runs if any(abs(v - d) <= 0.5 for d in drawn))
        layout = subprocess.run(['pdftotext', '-q', '-layout', '-f', str(page), '-l', str(page), pdf, '-'],
                                capture_output=True).stdout.decode('utf-8', 'replace').split()
        out.append({'page': page, 'ratio': difflib.SequenceMatcher(None, ours, ref, autojunk=False).ratio(),
                    'layout': difflib.SequenceMatcher(None, ours, layout, autojunk=False).ratio(),
                    'sizes': near / total if total else 1.0})
print(json.dumps(out))
)py";

// Pages whose pdftotext order a reader would not take, or on which our reader finds other words
// than pdftotext does (the share of the words both find, in any order, is given), by "file page".
// Both read the text that the annotations show (fields' values, comments).
const QHash<QString, QString>& OrderExceptions() {
    // The key is the path relative to the corpus, a space and the page number counted from 1, and
    // must match the key built in the test exactly. Only the presence of a key is tested; the
    // reason and its figure are for the reader. An entry excuses the order check alone, not the
    // sizes or the page count.
    static const QHash<QString, QString> list{
        // Other words than pdftotext's.
        {"pdfjs/bug1146106.pdf 1", "glyphs without Unicode: the page's text holds none (0.00)"},
        {"pdfjs/bug1529502.pdf 1",
         "an algorithm's numbered steps and formulas part into words elsewhere (0.76)"},
        {"pdfjs/bug900822.pdf 1",
         "pdftotext parts letter-spaced words (\"T es t\") that we keep whole (0.80)"},
        {"pdfjs/bug946506.pdf 1", "Type 3 glyphs read otherwise (0.03)"},
        {"pdfjs/complex_ttf_font.pdf 1", "glyphs without Unicode: the page's text holds none (0.00)"},
        {"pdfjs/freeculture.pdf 3", "rows of Type 3 ornaments that pdftotext parts elsewhere (0.60)"},
        {"pdfjs/issue13211.pdf 1",
         "Thai words and formula symbols of private code points part elsewhere (0.66)"},
        {"pdfjs/issue1350.pdf 1", "text pdftotext leaves out; its bullets read as \"¥\" (0.87)"},
        {"pdfjs/issue14497.pdf 1", "rotated labels of a survey plan whose digits pdftotext parts (0.78)"},
        {"pdfjs/issue1905.pdf 1", "rotated axis labels of charts whose letters pdftotext parts (0.80)"},
        {"pdfjs/issue19802.pdf 1",
         "pdftotext reads the font's codes as letters; the Unicode map gives the words (0.00)"},
        {"pdfjs/issue2948.pdf 1", "rotated text whose letters pdftotext parts (0.72)"},
        {"pdfjs/issue7454.pdf 1",
         "a ruled table whose superscript marks are drawn apart from their words (0.93)"},
        {"pdfjs/ZapfDingbats.pdf 2",
         "a chart of symbols: pdftotext leaves out its fourteen brackets and puts its footer first (0.96)"},
        {"samples/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf 3",
         "subscripts kept with their letters (\"S2\"), pdftotext parts them (0.89)"},
        // The same words in another order that a reader takes as well or better.
        {"pdfjs/Test-plusminus.pdf 1", "a table of signs"},
        {"pdfjs/ZapfDingbats.pdf 1", "a chart of symbols; pdftotext puts the page's footer first"},
        {"pdfjs/annotation-text-widget.pdf 1",
         "a comb field's letters: pdftotext reads the first in its place, the others after the page"},
        {"pdfjs/bug1669099.pdf 1",
         "a form's footer of three groups of labels and values: pdftotext reads across all three, we read "
         "each group whole, the bank's labels with their values"},
        {"pdfjs/chrome-text-selection-markedContent.pdf 1",
         "pdftotext leaves the left column after its first paragraph"},
        {"pdfjs/issue14117.pdf 1",
         "a form read row by row, each label with its value; pdftotext reads each group's labels, then its "
         "values"},
        {"pdfjs/issue14821.pdf 1", "a grid of labels drawn column by column"},
        {"pdfjs/issue16263.pdf 1", "a grid of formulas"},
        {"pdfjs/issue20232.pdf 1",
         "the title block of a drawing, set in skewed text: we read its column of labels down before the "
         "fields beside it, pdftotext reads the last labels after them"},
        {"pdfjs/issue20489.pdf 1", "labels of both writing directions side by side"},
        {"pdfjs/issue840.pdf 1", "a timetable: the stages are columns, pdftotext reads across them"},
        {"pdfjs/issue840.pdf 2", "a timetable: the stages are columns, pdftotext reads across them"},
        {"pdfjs/issue8424.pdf 1", "a chart of characters drawn column by column"},
        {"pdfjs/issue9972-1.pdf 1", "a form of labels and fields (0.946)"},
        {"pdfjs/issue9972-2.pdf 1", "a form of labels and fields (0.946)"},
        {"pdfjs/knockout_groups_test.pdf 1", "a grid of test swatches with their captions"},
        {"pdfjs/knockout_groups_test.pdf 2", "a grid of test swatches with their captions"},
        {"samples/011-google-doc-document/google-doc-document.pdf 1",
         "a table read row by row, label and values; pdftotext reads it column by column"},
        {"samples/026-latex-multicolumn/multicolumn.pdf 1",
         "pdftotext puts the right column's first line after the abstract"},
        {"samples/026-latex-multicolumn/multicolumn.pdf 3", "a table: pdftotext reads it column by column"},
    };
    return list;
}

// Pages of tables read row by row, which pdftotext reads column by column: their words follow
// pdftotext's with -layout instead, by "file page".
const QHash<QString, QString>& RowExceptions() {
    // An entry here adds a check instead of lifting one. The ordinary order check still runs on
    // these pages, so each of them needs its entry in OrderExceptions() as well.
    static const QHash<QString, QString> list{
        {"samples/011-google-doc-document/google-doc-document.pdf 1", "a table of labels and values"},
        {"samples/026-latex-multicolumn/multicolumn.pdf 3",
         "a table of aligned columns under ruled headings"},
    };
    return list;
}

// Pages whose sizes mutool measures otherwise, by "file page".
const QHash<QString, QString>& SizeExceptions() {
    // Excuses only the size check. The pages of issue6605 and issue16316 are listed here but not
    // in OrderExceptions(), so their reading order must still reach 0.95.
    static const QHash<QString, QString> list{
        {"pdfjs/bug946506.pdf 1", "Type 3 fonts: mutool gives the size before the font's own matrix"},
        {"pdfjs/freeculture.pdf 3", "Type 3 fonts: mutool gives the size before the font's own matrix"},
        {"pdfjs/issue6605.pdf 1", "Type 3 fonts: mutool gives the size before the font's own matrix"},
        {"pdfjs/issue16316.pdf 1", "the text matrices scale the two axes apart"},
        {"pdfjs/issue20232.pdf 1", "skewed text matrices: the size depends on the axis measured"},
        {"pdfjs/issue20489.pdf 1", "the text matrices scale the two axes apart"},
    };
    return list;
}

}  // namespace

// Every text page of the corpus exported to Word reads in pdftotext's order (difflib ratio of
// the words at least 0.95; a table's rows in the order of pdftotext -layout), its runs keep the sizes mutool
// finds on the page (within 0.5 point), and the office suite lays the document out on as many pages as were
// exported. About a minute of processor time: pdftotext twice and mutool once per page, one office conversion
// for all files.
void TestExportCorpus::wordReadsLikeOtherReaders() {
    const QString root = QString::fromUtf8(PARDEEL_CORPUS_DIR);
    const QJsonArray selected = QJsonDocument::fromJson(RunPython(QString::fromLatin1(kTextPages), {root})).array();
    // The script skips files its tools can't handle, so a missing tool or corpus would just give a
    // short list and leave little to test. The minimum turns that into a failure.
    QVERIFY2(selected.size() >= 50, qPrintable(QString::number(selected.size())));
    QJsonArray jobs;
    QDir().mkpath(dir.filePath(QStringLiteral("word")));
    for (int i = 0; i < selected.size(); ++i) {
        const QString file = selected[i].toArray()[0].toString();
        QList<int> pages;
        QJsonArray numbers;
        for (const QJsonValue& v : selected[i].toArray()[1].toArray()) {
            // The script counts pages from 1 and the export from 0: pages 1 and 3 are exported as
            // 0 and 2. The numbers counted from 1 are kept for pdftotext, mutool and the exception
            // keys.
            pages << v.toInt() - 1;
            numbers << v.toInt();
        }
        // Named by position and not by source file, since files in different corpus folders may
        // share a name. Index 7 gives 007.docx, and the same padding finds its laid-out PDF later
        // on.
        const QString out = dir.filePath(QStringLiteral("word/%1.docx").arg(i, 3, 10, QLatin1Char('0')));
        // Each file gets a fresh view. The job is declared after it and so destroyed first, before
        // the document it exported from.
        ExportTestView view;
        QVERIFY2(view.Open(root + QLatin1Char('/') + file), qPrintable(file));
        std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Word, out, pages, PageExportOptions());
        QVERIFY2(RunPageExportJob(PageExportFormat::Word, view.document, job.get()), qPrintable(file));
        // The order of PDF, Word file and page numbers is what the comparison script unpacks.
        jobs.append(QJsonArray{root + QLatin1Char('/') + file, out, numbers});
    }
    QFile list(dir.filePath(QStringLiteral("word/jobs.json")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(QJsonDocument(jobs).toJson());
    // Closing writes out what is still buffered, so the script started next reads the complete
    // list.
    list.close();
    // The result is one flat list with an entry per page, file after file in the order of the
    // jobs. The script pairs the n-th section of a Word file with the n-th exported page, so a
    // lost or extra section shifts the pages after it and lowers their ratios.
    const QJsonArray figures = QJsonDocument::fromJson(RunPython(QString::fromLatin1(kCompare), {list.fileName()})).array();
    // The office suite's layout of every file, in one run.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("lo-profile"))).toString();
    QStringList convert{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                        QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                        dir.filePath(QStringLiteral("word/lo"))};
    // All files go into one command, so the office suite starts only once.
    for (const QJsonValue& j : jobs)
        convert << j.toArray()[1].toString();
    QProcess office;
    office.start(QStringLiteral("soffice"), convert);
    // This only makes sure that the process ended within 20 minutes. A file it couldn't convert is
    // noticed further down, when its PDF has no page count.
    QVERIFY(office.waitForFinished(1200000));

    // Problems are gathered and checked once at the end, so a single run names every page that is
    // off instead of stopping at the first.
    QStringList failures;
    // The index into the flat list of figures runs on across files and is never reset. Each page
    // must take exactly one entry, or all later pages would be judged by another page's figures.
    int at = 0, pagesChecked = 0, orderPassed = 0;
    for (int i = 0; i < jobs.size(); ++i) {
        const QString file = selected[i].toArray()[0].toString();
        const QJsonArray numbers = jobs[i].toArray()[2].toArray();
        QStringList cells;
        for (const QJsonValue& n : numbers) {
            const QJsonObject f = figures[at++].toObject();
            // The ratio is twice the matched words over the words of both sides: 95 matches
            // between two texts of 100 words give 190 / 200 = 0.95. If the script failed, the
            // entry is missing and both values read as 0, which fails the pages not excepted. A
            // page without sized runs gets 1.0 for its sizes, so an empty section is caught by the
            // order alone.
            const double ratio = f["ratio"].toDouble(), sizes = f["sizes"].toDouble();
            cells << QStringLiteral("p%1 order %2 sizes %3").arg(n.toInt()).arg(ratio, 0, 'f', 2).arg(sizes, 0, 'f', 2);
            ++pagesChecked;
            // Counts by the figure only, exceptions not considered, so the summary can stay below
            // the number of pages in a passing run.
            orderPassed += ratio >= 0.95 ? 1 : 0;
            const QString key = QStringLiteral("%1 %2").arg(file).arg(n.toInt());
            if (RowExceptions().contains(key)) {
                const double rows = f["layout"].toDouble();
                cells.last() += QStringLiteral(" rows %1").arg(rows, 0, 'f', 2);
                if (rows < 0.95)
                    failures << QStringLiteral("%1 page %2: rows %3")
                                    .arg(file)
                                    .arg(n.toInt())
                                    .arg(rows, 0, 'f', 3);
            }
            // Three decimals here, against two in the log line: a ratio of 0.946 fails but would
            // be shown there as 0.95. Order and sizes are checked independently, so one page can
            // be reported for both.
            if (ratio < 0.95 && !OrderExceptions().contains(key))
                failures << QStringLiteral("%1 page %2: order %3").arg(file).arg(n.toInt()).arg(ratio, 0, 'f', 3);
            if (sizes < 0.95 && !SizeExceptions().contains(key))
                failures << QStringLiteral("%1 page %2: sizes %3").arg(file).arg(n.toInt()).arg(sizes, 0, 'f', 3);
        }
        // The office suite keeps the base name, so word/007.docx becomes word/lo/007.pdf.
        const QString laidOut = dir.filePath(QStringLiteral("word/lo/%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {laidOut});
        info.waitForFinished(60000);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
        // Without a PDF pdfinfo prints no page count, and -1 can't equal the number of pages
        // exported, so a failed conversion is reported as a wrong count.
        const int count = m.hasMatch() ? m.captured(1).toInt() : -1;
        cells << QStringLiteral("%1 of %2 pages").arg(count).arg(numbers.size());
        // A higher count means that the text of some page ran over onto another when laid out, a
        // lower one that pages were lost or merged.
        if (count != numbers.size())
            failures << QStringLiteral("%1: %2 pages laid out for %3").arg(file).arg(count).arg(numbers.size());
        // Logged for files that pass as well, so figures close to the limit can be seen before
        // they fall below it.
        qInfo("%s: %s", qPrintable(file), qPrintable(cells.join(QStringLiteral(", "))));
    }
    qInfo("reading order: %d of %d pages at 0.95 or more", orderPassed, pagesChecked);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestExportCorpus)
#include "tst_exportcorpus.moc"
