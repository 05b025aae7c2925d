// The page view's table and Word export hooks, run through the controller with recording jobs:
// what the page hands to the table job (its 300-dpi image, sizes, shapes, page) and the calls it
// makes on the Word writer for the text blocks and images of a page, in reading order.
#include <QTemporaryDir>
#include <QTest>

#include "document/exportwriters.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

const QByteArray kImage = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8 /Length 4 >>\nstream\n\x10\x80\x80\x10\nendstream";

QByteArray Stream(const QByteArray& content) {
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// One page per entry of `drawings`, each with the heading text and that content drawn over it.
bool WritePages(const QString& path, const QString& heading, const QList<QByteArray>& drawings) {
    QVector<FixturePage> pages;
    QList<QByteArray> objects{kImage};
    for (int i = 0; i < drawings.size(); ++i) {
        FixturePage page;
        page.text = heading;
        page.extra = "/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 1000 0 R >> >> /Contents [" +
                     QByteArray::number(11 + 2 * i) + " 0 R " + QByteArray::number(1001 + i) + " 0 R]";
        pages << page;
        objects << Stream(drawings[i]);
    }
    return WriteFixturePdf(path, pages, QByteArray(), objects);
}

class RecordingTables : public PageExportJob, public TableDocument {
public:
    QList<int> GetPages() const override { return {0}; }
    void SetProgressMaximum(int count) override { maximum = count; }
    // Finds the box of the dark pixels, standing in for the ruled-table detector.
    QList<PageTable> DetectTables(const QImage& image, const QSize& size, const QSizeF& pageSize,
                                  const QList<PDFShape*>&) override {
        detectedOn = image;
        detectSize = size;
        detectPageSize = pageSize;
        QRect dark;
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qGray(line[x]) < 128)
                    dark |= QRect(x, y, 1, 1);
        }
        return dark.isEmpty() ? QList<PageTable>() : QList<PageTable>{PageTable{dark, {}, {}}};
    }
    void AddTables(const QList<PageTable>& t, const QSize& imageSize, const QSizeF& pageSize,
                   const QList<PDFShape*>& shapes, int pageIndex, CPDF_Page* page) override {
        ++calls;
        tables = t;
        addSize = imageSize;
        addPageSize = pageSize;
        shapeCount = shapes.size();
        index = pageIndex;
        enginePage = page;
    }
    QImage detectedOn;
    QSize detectSize, addSize;
    QSizeF detectPageSize, addPageSize;
    QList<PageTable> tables;
    int maximum = -1, calls = 0, shapeCount = 0, index = -1;
    CPDF_Page* enginePage = nullptr;
};

class RecordingWord : public PageExportJob, public WordDocument {
public:
    QList<int> pages{0};
    QList<int> GetPages() const override { return pages; }
    void SetProgressMaximum(int) override {}
    void SetPageSize(double w, double h) override { log << QStringLiteral("page %1x%2").arg(w).arg(h); }
    double GetTopMarginPoints() override { return topMargin; }
    double GetLastFontSize() override { return 11; }
    bool IsFillEmptyLines() override { return fill; }
    void AddEmptyLine(double size) override { log << QStringLiteral("empty %1").arg(size); }
    void SetSpacing(int before, int after, int line) override {
        spacing << before;
        if (after != 0 || line != 240)
            log << QStringLiteral("bad spacing");
    }
    void AddParagraph(const WordParagraph& paragraph, bool keepOpen) override {
        log << QStringLiteral("text %1%2").arg(paragraph.Text().simplified(), keepOpen ? " open" : "");
    }
    void AddImage(const QImage& image, const QSize& size, double left, double right, int rest, bool newParagraph,
                  bool keepOpen) override {
        log << QStringLiteral("image %1x%2 %3..%4 rest %5%6%7%8")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(left)
                   .arg(right)
                   .arg(rest)
                   .arg(newParagraph ? " new" : "", keepOpen ? " open" : "", image.isNull() ? " null" : "");
    }
    void AddSection() override { log << QStringLiteral("section"); }
    void AdvanceProgress(int steps) override { log << QStringLiteral("progress %1").arg(steps); }
    double topMargin = 0;
    bool fill = false;
    QStringList log;
    QList<int> spacing;
};

}  // namespace

class TestPageExport : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // A ruled table of 300 x 150 points at (100, 500): the job gets the page image at 300 dpi,
    // finds the frame there, and receives it with the sizes, the shapes and the engine page.
    void tables() {
        const QString file = tmp.filePath("table.pdf");
        QVERIFY(WritePages(file, QString(), {"0 0 0 RG 2 w 100 500 300 150 re S 250 500 m 250 650 l S "
                                             "100 575 m 400 575 l S"}));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        const int shapes = page->Model().PageObjects().shapes.size();
        RecordingTables job;
        v.doc->ExportTables(&job);
        QCOMPARE(job.calls, 1);
        QCOMPARE(job.detectSize, QSize(2550, 3300));
        QCOMPARE(job.detectedOn.size(), QSize(2550, 3300));
        QCOMPARE(job.detectedOn.dotsPerMeterX(), 11811);
        QCOMPARE(job.detectPageSize, QSizeF(612, 792));
        QCOMPARE(job.addSize, job.detectSize);
        QCOMPARE(job.addPageSize, QSizeF(612, 792));
        QCOMPARE(job.index, 0);
        QVERIFY(job.enginePage);
        QCOMPARE(job.maximum, 1);
        QCOMPARE(job.tables.size(), 1);
        const double k = 300.0 / 72.0;
        const QRect expected(QPoint(qRound(99 * k), qRound((792 - 651) * k)), QPoint(qRound(401 * k), qRound((792 - 499) * k)));
        const QRect got = job.tables[0].area;
        QVERIFY2(std::abs(got.left() - expected.left()) <= 3 && std::abs(got.top() - expected.top()) <= 3 &&
                     std::abs(got.right() - expected.right()) <= 3 && std::abs(got.bottom() - expected.bottom()) <= 3,
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(got.left()).arg(got.top()).arg(got.right()).arg(got.bottom())));
        // The blocks built for the job are gone again.
        QCOMPARE(page->Model().PageObjects().shapes.size(), shapes);
    }

    // A blank page hands an empty table list on.
    void noTables() {
        const QString file = tmp.filePath("blank.pdf");
        QVERIFY(WritePages(file, QString(), {QByteArray()}));
        ObjectView v;
        QVERIFY(v.Open(file, EditHand));
        RecordingTables job;
        v.doc->ExportTables(&job);
        QCOMPARE(job.calls, 1);
        QVERIFY(job.tables.isEmpty());
    }

    void word_data() {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QList<QByteArray>>("drawings");
        QTest::addColumn<double>("topMargin");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QStringList>("log");
        const QString page = QStringLiteral("page 612x792");
        // An image 100 x 80 points whose top is 152 points below the page's top edge: 6 lines of
        // 23 points fit above it, 14 points remain.
        QTest::newRow("single image") << QString() << QList<QByteArray>{"q 100 0 0 80 72 560 cm /Im1 Do Q"} << 0.0
                                      << false
                                      << QStringList{page, "image 100x80 72..172 rest 14", "progress 1"};
        // Gap 152 - 100 = 52 = 2 x 23 + 6: two empty lines when filling, the rest as space before.
        QTest::newRow("gap filled") << QString() << QList<QByteArray>{"q 100 0 0 80 72 560 cm /Im1 Do Q"} << 100.0
                                    << true
                                    << QStringList{page, "empty 11", "empty 11", "image 100x80 72..172 rest 6",
                                                   "progress 1"};
        QTest::newRow("gap exactly one line")
            << QString() << QList<QByteArray>{"q 100 0 0 80 72 560 cm /Im1 Do Q"} << 129.0 << true
            << QStringList{page, "image 100x80 72..172 rest 0", "progress 1"};
        // Side by side: one paragraph, the first keeps it open. The heading's block ends 51 points
        // down: a gap of 101 = 4 x 23 + 9 points. The filled rectangle is written nowhere.
        QTest::newRow("side by side")
            << QStringLiteral("Heading line")
            << QList<QByteArray>{"q 100 0 0 80 72 560 cm /Im1 Do Q q 100 0 0 80 300 570 cm /Im1 Do Q "
                                 "0 0 1 rg 72 300 100 50 re f BT /F1 12 Tf 72 200 Td (Body below) Tj ET"}
            << 0.0 << false
            << QStringList{page,
                           "text Heading line",
                           "image 100x80 72..172 rest 9 open",
                           "image 100x80 300..400 rest 0 open",
                           "text Body below open",
                           "progress 1"};
        QTest::newRow("two pages")
            << QString()
            << QList<QByteArray>{"q 100 0 0 80 72 560 cm /Im1 Do Q", "q 50 0 0 50 72 560 cm /Im1 Do Q"} << 0.0
            << false
            << QStringList{page, "image 100x80 72..172 rest 14", "section", "progress 1",
                           page, "image 50x50 72..122 rest 21", "progress 1"};
    }
    void word() {
        QFETCH(QString, heading);
        QFETCH(QList<QByteArray>, drawings);
        QFETCH(double, topMargin);
        QFETCH(bool, fill);
        QFETCH(QStringList, log);
        const QString file = tmp.filePath(QStringLiteral("word-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(WritePages(file, heading, drawings));
        ObjectView v;
        QVERIFY(v.Open(file, EditHand));
        RecordingWord word;
        word.topMargin = topMargin;
        word.fill = fill;
        word.pages.clear();
        for (int i = 0; i < drawings.size(); ++i)
            word.pages << i;
        v.doc->ExportToWord(&word);
        QCOMPARE(word.log, log);
    }
};

QTEST_MAIN(TestPageExport)
#include "tst_pageexport.moc"
