// The scan loop with a stand-in scanner and the real document road: rounds into a new document
// file, insertion into an open document, skipped empty pages, a refused output file, and no page
// file left behind.
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "ocr/scanloop.h"
#include "tests/convert/export/exportfixtures.h"
#include "tests/ocr/scannedfixtures.h"

namespace {

// A page file as the scanner writes it: 100 dpi, w x h pixels, text unless blank.
QString PageFile(const QString& folder, QSize size, bool blank, QStringList* made) {
    QImage page(size, QImage::Format_Grayscale8);
    page.fill(255);
    if (!blank) {
        QPainter p(&page);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        // Rows stand 40 pixels apart and end 20 above the lower edge: a height of 1100 gives 26
        // lines, from 40 to 1040.
        for (int y = 40; y < size.height() - 20; y += 40)
            p.drawText(20, y, QStringLiteral("Scanned text on this page"));
    }
    // PNG stores the resolution in dots per metre: 100 / 0.0254 rounds to 3937. The size of the
    // PDF page follows from it.
    page.setDotsPerMeterX(qRound(100 / 0.0254));
    page.setDotsPerMeterY(qRound(100 / 0.0254));
    // The X's are replaced to give each page a name of its own.
    QTemporaryFile file(folder + QStringLiteral("/scan-XXXXXX.png"));
    // The file has to outlive this object, since the scan loop reads it later and is the one to
    // delete it.
    file.setAutoRemove(false);
    file.open();
    page.save(&file, "PNG");
    // The name is noted here so that AllGone() can look for the file after the loop.
    made->append(file.fileName());
    return file.fileName();
}

// Rounds of pages: each inner list gives the pages of one round (true for a blank page).
struct FakeScanner {
    QList<QList<bool>> rounds;
    QSize size{850, 1100};
    QString errorAfter;  // the device error of the last round
    bool cancelLast = false;
    // The rounds delivered so far, and so also the index of the next one.
    int calls = 0;
    QStringList made;
    // Delivers one round. The tests pass the scanner through std::ref, because a copy would keep
    // calls and made to itself, and More() and AllGone() would read old values.
    ScanResult operator()(const QString& folder) {
        ScanResult result;
        // value() gives an empty list past the last round, so a call too many yields no pages
        // instead of reading out of range.
        const QList<bool> pages = rounds.value(calls++);
        for (bool blank : pages)
            result.files << PageFile(folder, size, blank, &made);
        // calls is already raised, so it equals the number of rounds during the last one. The
        // error or cancel comes together with the pages of that round.
        if (calls == rounds.size()) {
            result.error = errorAfter;
            result.cancelled = cancelLast;
        }
        return result;
    }
    // Stands for the question whether to scan another round. With two rounds it says yes after the
    // first and no after the second. The lambda points to this object, which must outlive it.
    std::function<bool()> More() {
        return [this]() { return calls < rounds.size(); };
    }
    // Also true when no page was made.
    bool AllGone() const {
        for (const QString& f : made)
            if (QFile::exists(f))
                return false;
        return true;
    }
};

// Reads the count from the "Pages:" line that pdfinfo prints. It returns -1 if the tool fails or
// the line is absent, which matches no expected count.
int PdfPages(const QString& pdf) {
    QByteArray out;
    if (!RunTool(QStringLiteral("pdfinfo"), {pdf}, &out))
        return -1;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

}  // namespace

class TestScanLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { StartExportTests(); }

    void twoRoundsIntoNewDocument() {
        QTemporaryDir dir;
        FakeScanner scanner;
        scanner.rounds = {{false, false}, {false}};
        const QString out = dir.filePath("scan.pdf");
        const ScanLoopResult result = RunScanLoop(std::ref(scanner), scanner.More(), {}, ScanDestination::NewDocument,
                                                  out, nullptr);
        QCOMPARE(result.pages, 3);
        QVERIFY(result.error.isEmpty());
        // The count is taken by an outside tool here and by the program's own reader below.
        QCOMPARE(PdfPages(out), 3);
        QVERIFY(RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}));
        ExportTestView view;
        QVERIFY(view.Open(out));
        QCOMPARE(view.document->PageCount(), 3);
        // 850 x 1100 pixels at 100 dpi: 612 x 792 points.
        QCOMPARE(qRound(view.document->PageWidth(0)), 612);
        QCOMPARE(qRound(view.document->PageHeight(0)), 792);
        QVERIFY(scanner.AllGone());
    }

    void insertAfterLastPage() {
        QTemporaryDir dir;
        FakeScanner base;
        base.rounds = {{false, false, false}};
        // Square pages of 600 pixels become 432 points wide, which tells the old pages from the
        // inserted ones of 612.
        base.size = QSize(600, 600);
        const QString doc = dir.filePath("three.pdf");
        QCOMPARE(RunScanLoop(std::ref(base), base.More(), {}, ScanDestination::NewDocument, doc, nullptr).pages, 3);
        ExportTestView view;
        QVERIFY(view.Open(doc));
        FakeScanner scanner;
        scanner.rounds = {{false}, {false}};
        const ScanLoopResult result =
            RunScanLoop(std::ref(scanner), scanner.More(), {}, ScanDestination::AfterLast, QString(), view.document);
        QCOMPARE(result.pages, 2);
        QCOMPARE(view.document->PageCount(), 5);
        // The first three pages keep their width and the two new ones stand behind them.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(qRound(view.document->PageWidth(i)), i < 3 ? 432 : 612);
        QVERIFY(scanner.AllGone());
    }

    void insertionIndexes_data() {
        QTest::addColumn<int>("destination");
        QTest::addColumn<int>("index");
        QTest::newRow("before current") << int(ScanDestination::BeforeCurrent) << 1;
        QTest::newRow("after current") << int(ScanDestination::AfterCurrent) << 2;
        QTest::newRow("before first") << int(ScanDestination::BeforeFirst) << 0;
        QTest::newRow("after last") << int(ScanDestination::AfterLast) << 3;
    }
    void insertionIndexes() {
        QFETCH(int, destination);
        // Three pages with the second one current (index 1): before it is 1, after it is 2, the
        // front is 0 and the end is 3.
        QTEST(InsertionIndex(ScanDestination(destination), 3, 1), "index");
    }

    void skipEmptyPages() {
        QTemporaryDir dir;
        FakeScanner scanner;
        scanner.rounds = {{false, true, false}};
        ScanCleanup cleanup;
        cleanup.skipEmpty = true;
        const QString out = dir.filePath("skipped.pdf");
        const ScanLoopResult result =
            RunScanLoop(std::ref(scanner), scanner.More(), cleanup, ScanDestination::NewDocument, out, nullptr);
        // Only the pages kept are counted: three scanned, one blank, two left.
        QCOMPARE(result.pages, 2);
        QCOMPARE(PdfPages(out), 2);
        // The skipped page never reaches the PDF, but its file must be deleted too.
        QVERIFY(scanner.AllGone());
    }

    void existingOutputRefusedBeforeScanning() {
        QTemporaryDir dir;
        const QString out = dir.filePath("taken.pdf");
        QFile taken(out);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        FakeScanner scanner;
        scanner.rounds = {{false}};
        const ScanLoopResult result =
            RunScanLoop(std::ref(scanner), scanner.More(), {}, ScanDestination::NewDocument, out, nullptr);
        // The output name is checked before the first round, so no paper is fed for a result that
        // cannot be saved.
        QCOMPARE(scanner.calls, 0);
        QCOMPARE(result.pages, 0);
        // The message names the refused file.
        QVERIFY(result.error.contains(out));
        QFile again(out);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("keep me"));
    }

    void failureAndCancelLeaveNoFiles() {
        QTemporaryDir dir;
        // A jam after the pages of the first round: they are kept, with the error.
        FakeScanner jammed;
        jammed.rounds = {{false, false}};
        jammed.errorAfter = QStringLiteral("Document feeder jammed");
        const QString out = dir.filePath("jammed.pdf");
        ScanLoopResult result =
            RunScanLoop(std::ref(jammed), jammed.More(), {}, ScanDestination::NewDocument, out, nullptr);
        QCOMPARE(result.pages, 2);
        // The device's error arrives in scanError, apart from error, which carries the loop's own
        // refusal in the test above.
        QCOMPARE(result.scanError, QStringLiteral("Document feeder jammed"));
        QCOMPARE(PdfPages(out), 2);
        QVERIFY(jammed.AllGone());
        // A cancel: nothing is written and the reserved file goes again.
        FakeScanner cancelled;
        cancelled.rounds = {{false}};
        // The round still delivers its page file, so the loop has a file to clear away after the
        // cancel.
        cancelled.cancelLast = true;
        const QString none = dir.filePath("cancelled.pdf");
        result = RunScanLoop(std::ref(cancelled), cancelled.More(), {}, ScanDestination::NewDocument, none, nullptr);
        QVERIFY(result.cancelled);
        QCOMPARE(result.pages, 0);
        QVERIFY(!QFile::exists(none));
        QVERIFY(cancelled.AllGone());
    }
};

QTEST_MAIN(TestScanLoop)
#include "tst_scanloop.moc"
