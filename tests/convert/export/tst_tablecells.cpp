// Ruled tables cell for cell: the CSV file and the workbook of a page hold in each cell exactly the
// text that lies inside its rules, in the rows and columns the rules make, and agree with each other.
// Pages built here (merged, empty and multi-line cells, a column of numbers drawn as one text
// object, a rotated page) and the corpus's ruled forms; the judge is pdftotext's word boxes.
#include <QTemporaryDir>
#include <QTest>

#include "convert/tables/exportdocument.h"
#include "convert/tables/pageexports.h"
#include "tests/convert/export/exportfixtures.h"

namespace {

struct Merge {
    int row0, column0, row1, column1;  // [row0, row1) x [column0, column1)
};

// A ruled table from the top-left corner (x, top) in PDF user space: column widths, row heights,
// merged blocks, and texts[r][c] with "\n" between the lines of a cell, each line its own text
// object in Helvetica 9.
QByteArray RuledTable(double x, double top, const QList<double>& widths, const QList<double>& heights,
                      const QList<Merge>& merges, const QList<QStringList>& texts) {
    QList<double> xs{x}, ys{top};
    for (double w : widths)
        xs << xs.last() + w;
    for (double h : heights)
        ys << ys.last() - h;
    auto covered = [&](int r, int c) {
        for (const Merge& m : merges)
            if (r >= m.row0 && r < m.row1 && c >= m.column0 && c < m.column1 && (r != m.row0 || c != m.column0))
                return true;
        return false;
    };
    QByteArray out = "0 0 0 RG 0.8 w\n";
    auto n = [](double v) { return QByteArray::number(v, 'f', 2); };
    for (int r = 0; r < heights.size(); ++r)
        for (int c = 0; c < widths.size(); ++c) {
            if (covered(r, c))
                continue;
            int r1 = r + 1, c1 = c + 1;
            for (const Merge& m : merges)
                if (m.row0 == r && m.column0 == c) {
                    r1 = m.row1;
                    c1 = m.column1;
                }
            out += n(xs[c]) + " " + n(ys[r1]) + " " + n(xs[c1] - xs[c]) + " " + n(ys[r] - ys[r1]) + " re S\n";
            const QString text = r < texts.size() && c < texts[r].size() ? texts[r][c] : QString();
            const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
            for (int k = 0; k < lines.size(); ++k)
                out += "BT /F1 9 Tf " + n(xs[c] + 4) + " " + n(ys[r] - 11 - 11 * k) + " Td (" + lines[k].toLatin1() +
                       ") Tj ET\n";
        }
    return out;
}

QString Corpus(const char* name) {
    return (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/")) + QLatin1String(name);
}

}  // namespace

class TestTableCells : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        StartExportTests();
        ExportDocument::SetFileOpener([](const QString&) { return true; });
        QVERIFY(dir.isValid());
    }
    void cellForCell_data();
    void cellForCell();
    void otherContentWhereItStands();

private:
    QTemporaryDir dir;
};

void TestTableCells::cellForCell_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("cells");  // the cells the rules make; -1: whatever is found
    QTest::addColumn<int>("unread");  // cells whose glyphs have no text pdftotext gives
    auto fixture = [this](const char* name, const QByteArray& content, int rotate = 0) {
        const QString path = dir.filePath(QLatin1String(name) + QStringLiteral(".pdf"));
        if (!WriteContentPdf(path, {content}, {612, 792}, rotate))
            qFatal("cannot write %s", name);
        return path;
    };
    const QList<QStringList> plainTexts{{"Name", "Amount", "Note"},
                                        {"Rent", "1200", ""},
                                        {"", "", "paid"},
                                        {"Water bill", "35.50", "due May"}};
    QTest::newRow("plain grid, empty cells")
        << fixture("plain", RuledTable(60, 740, {150, 90, 120}, {24, 24, 24, 24}, {}, plainTexts)) << 1 << 12 << 0;
    QTest::newRow("merged cells")
        << fixture("merged", RuledTable(60, 740, {110, 110, 110, 110}, {24, 24, 24, 24, 24},
                                        {{0, 0, 1, 4}, {1, 0, 3, 1}, {3, 2, 5, 4}},
                                        {{"Quarterly report"},
                                         {"North", "Jan", "Feb", "Mar"},
                                         {"", "10", "11", "12"},
                                         {"South", "20", "Summary"},
                                         {"", "21"}}))
        << 1 << 13 << 0;
    QTest::newRow("multi-line cells")
        << fixture("multiline", RuledTable(60, 740, {160, 160, 160}, {40, 40, 40},
                                           {}, {{"first line\nsecond line", "one", "a\nb"},
                                                {"x", "two lines\nhere", ""},
                                                {"left", "", "last cell\nof the table"}}))
        << 1 << 9 << 0;
    // A form's numbered rows: the numbers are one text object moving down row by row, the labels
    // another; each row keeps its own number and label.
    {
        QByteArray content = RuledTable(60, 740, {40, 300}, QVector<double>(12, 20).toList(), {}, {});
        content += "BT /F1 9 Tf 12 TL 66 726 Td";
        for (int r = 1; r <= 12; ++r)
            content += (r == 1 ? " (" : " 0 -20 Td (") + QByteArray::number(r) + ") Tj";
        content += " ET\nBT /F1 9 Tf 106 726 Td";
        for (int r = 1; r <= 12; ++r)
            content += (r == 1 ? " [(Sal) -30 (ary line " : " 0 -20 Td [(Sal) -30 (ary line ") + QByteArray::number(r) +
                       ")] TJ";
        content += " ET\n";
        QTest::newRow("numbered rows in one text object") << fixture("numbered", content) << 1 << 24 << 0;
    }
    // One text object reaching across rules: its words go to the cells they stand in.
    const QByteArray across = "BT /F1 9 Tf 64 705 Td [(Rent) -15000 (1200) -9000 (paid)] TJ ET\n";
    QTest::newRow("text object across cells")
        << fixture("across", RuledTable(60, 740, {150, 90, 120}, {24, 24, 24}, {}, {{"Name", "Amount", "Note"}}) + across)
        << 1 << 9 << 0;
    QTest::newRow("rotated page")
        << fixture("rotated",
                   RuledTable(60, 740, {120, 120}, {30, 30, 30}, {},
                              {{"top left", "top right"}, {"", ""}, {"", "bottom right"}}) +
                       "BT /F1 9 Tf 64 699 Td [(middle) -11000 (row)] TJ ET\n",
                   90)
        << 1 << 6 << 0;
    // The glyph of code 0 in the first cell has no Unicode: pdftotext leaves it out, we show "?".
    QTest::newRow("corpus standard_fonts.pdf") << Corpus("pdfjs/standard_fonts.pdf") << 1 << -1 << 1;
    QTest::newRow("corpus issue1249.pdf") << Corpus("pdfjs/issue1249.pdf") << 1 << -1 << 0;
}

void TestTableCells::cellForCell() {
    QFETCH(QString, file);
    QFETCH(int, page);
    QFETCH(int, cells);
    QFETCH(int, unread);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString csvPath = dir.filePath(tag + QStringLiteral(".csv"));
    const QString xlsxPath = dir.filePath(tag + QStringLiteral(".xlsx"));
    const QString tablesPath = dir.filePath(tag + QStringLiteral(".json"));
    {
        ExportTestView view;
        QVERIFY(view.Open(file));
        PageExportOptions options;
        for (PageExportFormat format : {PageExportFormat::Csv, PageExportFormat::Excel}) {
            const QString out = format == PageExportFormat::Csv ? csvPath : xlsxPath;
            std::unique_ptr<ExportDocument> job = MakePageExportJob(format, out, {page - 1}, options);
            QVERIFY(RunPageExportJob(format, view.document, job.get()));
            QCOMPARE(job->WrittenFiles(), QStringList{out});
        }
    }
    QProcess probe;
    probe.setStandardOutputFile(tablesPath);
    probe.start(QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"),
                {QStringLiteral("tables"), file, QStringLiteral("--page"), QString::number(page)});
    QVERIFY(probe.waitForFinished(600000));
    QCOMPARE(probe.exitCode(), 0);
    QFile script(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/convert/export/tablecells_check.py"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray read = RunPython(QString::fromUtf8(script.readAll()),
                                      {file, QString::number(page), tablesPath, csvPath, xlsxPath, QStringLiteral(";")});
    const QJsonObject o = QJsonDocument::fromJson(read).object();
    qInfo("%s: %d of %d cells as on the page (CSV %d, workbook %d), CSV and workbook agree on %d",
          QTest::currentDataTag(), o["textMatches"].toInt(), o["cells"].toInt(), o["csvMatches"].toInt(),
          o["xlsxMatches"].toInt(), o["agree"].toInt());
    if (o["textMatches"].toInt() != o["cells"].toInt() || !o["mergesRight"].toBool())
        qInfo("%s", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    QCOMPARE(o["tables"].toInt(), 1);
    if (cells >= 0)
        QCOMPARE(o["cells"].toInt(), cells);
    QCOMPARE(o["agree"].toInt(), o["cells"].toInt());
    QCOMPARE(o["textMatches"].toInt(), o["cells"].toInt() - unread);
    QVERIFY(o["mergesRight"].toBool());
}

// With the content other than tables asked for, a title above the table and a form's numbered lines
// below it (one text object for the numbers, one per label) land in the rows and columns where they
// stand: every number in its own row beside its label, nothing merged without a rule.
void TestTableCells::otherContentWhereItStands() {
    QByteArray content = RuledTable(60, 700, {150, 150}, {24, 24}, {}, {{"Item", "Price"}, {"Tea", "3.20"}});
    content += "BT /F2 14 Tf 60 740 Td (Annual statement) Tj ET\n";
    content += "BT /F1 9 Tf 64 600 Td (1) Tj";
    for (int k = 2; k <= 8; ++k)
        content += " 0 -18 Td (" + QByteArray::number(k) + ") Tj";
    content += " ET\n";
    for (int k = 1; k <= 8; ++k)
        content += "BT /F1 9 Tf 120 " + QByteArray::number(600 - 18 * (k - 1)) + " Td (Label " + QByteArray::number(k) +
                   ") Tj ET\n";
    const QString pdf = dir.filePath(QStringLiteral("other.pdf"));
    QVERIFY(WriteContentPdf(pdf, {content}));
    const QString out = dir.filePath(QStringLiteral("other.xlsx"));
    {
        ExportTestView view;
        QVERIFY(view.Open(pdf));
        PageExportOptions options;
        options.exportOtherContent = true;
        std::unique_ptr<ExportDocument> job = MakePageExportJob(PageExportFormat::Excel, out, {0}, options);
        QVERIFY(RunPageExportJob(PageExportFormat::Excel, view.document, job.get()));
    }
    QFile script(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/convert/export/tablecells_check.py"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QJsonObject sheet =
        QJsonDocument::fromJson(RunPython(QString::fromUtf8(script.readAll()), {QStringLiteral("--sheet"), out})).object();
    QMap<QString, QPair<int, int>> where;
    const QJsonObject cells = sheet["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QStringList rc = it.key().split(QLatin1Char(','));
        QVERIFY2(!where.contains(it.value().toString()), qPrintable(it.value().toString()));
        where[it.value().toString()] = {rc[0].toInt(), rc[1].toInt()};
    }
    qInfo("%s", QJsonDocument(sheet).toJson(QJsonDocument::Compact).constData());
    QVERIFY(sheet["merged"].toArray().isEmpty());
    for (const char* t : {"Annual statement", "Item", "Price", "Tea", "3.20"})
        QVERIFY2(where.contains(QLatin1String(t)), t);
    QVERIFY(where["Annual statement"].first < where["Item"].first);
    QCOMPARE(where["Item"].first, where["Price"].first);
    QCOMPARE(where["Tea"].first, where["Item"].first + 1);
    QCOMPARE(where["3.20"].second, where["Price"].second);
    int previous = where["Tea"].first;
    for (int k = 1; k <= 8; ++k) {
        const QString number = QString::number(k), label = QStringLiteral("Label %1").arg(k);
        QVERIFY2(where.contains(number) && where.contains(label), qPrintable(label));
        QCOMPARE(where[number].first, where[label].first);
        QVERIFY(where[number].second < where[label].second);
        QVERIFY(where[number].first > previous);
        previous = where[number].first;
    }
}

QTEST_MAIN(TestTableCells)
#include "tst_tablecells.moc"
