// The recognition run over a stand-in target and stand-in engines: engine and pool sizes, the
// language string, which words are placed or asked about, the pages touched, cancelling and the
// progress values.
#include <QMessageBox>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

#include "engine/core/fx_cpucount.h"
#include "ocr/ocrdialogs.h"
#include "ocr/ocrrun.h"

namespace {

// Pages of one 100 x 100 image each; records what the run does with them.
class FakeTarget : public OcrTarget {
public:
    explicit FakeTarget(int pages) : pages_(pages) {}
    int PageCount() override { return pages_; }
    int PageImageCount(int) override { return 1; }
    // Takes a zero-based page and hands back one white image. At 72 dpi a pixel is as large as a
    // point, and the rectangle of 100 x 100 points matches the 100 x 100 pixels, so no scale hides
    // in the values the tests expect.
    QList<OcrPageImage> PrepareImages(int page, bool) override {
        prepared << page;
        OcrPageImage image;
        image.page = page;
        image.shapeIndex = 0;
        image.image = QImage(100, 100, QImage::Format_Grayscale8);
        image.image.fill(255);
        image.rect = QRectF(0, 0, 100, 100);
        image.dpi = 72;
        return {image};
    }
    QImage WordImage(int, int, const QRect& box) override { return QImage(box.size(), QImage::Format_RGB32); }
    // Takes the same lock as Placed(), so a word is never appended while a test copies the list.
    bool PlaceWord(const OcrWordPlacement& word) override {
        QMutexLocker locker(&lock);
        placed << word;
        return true;
    }
    void FinishPage(int page) override { finished << page; }
    // Returns a copy made under the lock; the caller can walk it while further words arrive.
    QList<OcrWordPlacement> Placed() {
        QMutexLocker locker(&lock);
        return placed;
    }
    // Zero-based page numbers in the order of the calls. Pages may come in any order, so a test
    // sorts the lists before it compares them.
    QList<int> prepared, finished;

private:
    int pages_;
    QMutex lock;
    QList<OcrWordPlacement> placed;
};

// Serves the same words for every image; with block set it waits for the cancel.
struct FakeWords {
    QList<RecognizedWord> words;
    // Both members are atomic because the test thread uses them while engines are at work.
    std::atomic<bool> block{false};
    std::atomic<int> started{0};
};

// Holds only a pointer: the FakeWords must outlive the run and its engines, so the tests declare
// it before the OcrRun.
class FakeEngine : public OcrEngine {
public:
    explicit FakeEngine(FakeWords* words) : words_(words) {}
    // Reports 0, 25, 50, 75 and 100, then returns the shared words. The result is false once the
    // run is cancelled.
    bool Recognize(const QImage&, int, const std::function<void(int)>& progress,
                   const std::function<bool()>& cancelled, QList<RecognizedWord>& out) override {
        ++words_->started;
        for (int p = 0; p <= 100; p += 25)
            progress(p);
        // With block set only the cancel ends this loop, so a test that sets it has to call
        // Cancel().
        while (words_->block && !cancelled())
            QThread::msleep(5);
        // Filled in even after a cancel: the run itself must drop the words when the result is
        // false.
        out = words_->words;
        return !cancelled();
    }

private:
    FakeWords* words_;
};

// A box of 30 x 12 pixels with its top at 10 and a level baseline at 20. Only x varies, to set
// words of one line apart.
RecognizedWord Word(const QString& text, float confidence, int x = 10) {
    RecognizedWord w;
    w.text = text;
    w.confidence = confidence;
    w.box = QRect(x, 10, 30, 12);
    w.baselineX1 = x, w.baselineX2 = x + 30, w.baselineY1 = w.baselineY2 = 20;
    w.pointSize = 12;
    w.resolution = 72;
    return w;
}

// All engines made here share one FakeWords. Each call adds one entry to languagesSeen, so the
// list also tells how many engines were asked for.
OcrEngineFactory Factory(FakeWords* words, QStringList* languagesSeen = nullptr) {
    return [words, languagesSeen](const QString&, const QString& languages) -> std::unique_ptr<OcrEngine> {
        if (languagesSeen)
            languagesSeen->append(languages);
        return std::make_unique<FakeEngine>(words);
    };
}

// Pages count from 1 here, as the user gives them, while the target is called with numbers from 0.
OcrOptions Options(const QList<int>& pages) {
    OcrOptions options;
    options.pages = pages;
    options.languages = QStringList{QStringLiteral("eng")};
    return options;
}

// The spy is connected before Start(), as finished may be emitted before Start() returns and
// wait() reacts only to a later signal. False means that the run did not end within a minute.
bool RunToEnd(OcrRun& run) {
    QSignalSpy done(&run, &OcrRun::finished);
    run.Start();
    return done.count() > 0 || done.wait(60000);
}

}  // namespace

class TestOcrRun : public QObject {
    Q_OBJECT
private slots:
    // The thread count is static and would reach the next test. Zero takes the override away,
    // which enginesFollowAllowedCores relies on.
    void cleanup() { OcrRun::SetIdealThreadCountForTesting(0); }

    void sizes() {
        // There is no more than one engine per page and per thread: 1 page on 8 threads gives 1,
        // 20 pages give 8. The pool has 6 of 8 threads, or all 8 with the flag set.
        QCOMPARE(OcrRun::EngineCount(1, 8), 1);
        QCOMPARE(OcrRun::EngineCount(20, 8), 8);
        QCOMPARE(OcrRun::PoolSize(8, false), 6);
        QCOMPARE(OcrRun::PoolSize(8, true), 8);
        // Fixes the thread count so that the sizes below hold on every machine.
        OcrRun::SetIdealThreadCountForTesting(8);
        FakeWords words;
        FakeTarget target(20);
        QList<int> twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << i;
        QStringList seen;
        OcrRun run;
        QVERIFY(run.Init(&target, Options(twenty), Factory(&words, &seen)));
        QCOMPARE(run.EngineInstances(), 8);
        QCOMPARE(run.PoolThreads(), 6);
        OcrRun single;
        QVERIFY(single.Init(&target, Options({1}), Factory(&words)));
        QCOMPARE(single.EngineInstances(), 1);
        // No engine starts: the run cannot begin; nor can it without pages.
        OcrRun failing;
        QVERIFY(!failing.Init(&target, Options({1}), [](const QString&, const QString&) { return nullptr; }));
        OcrRun empty;
        QVERIFY(!empty.Init(&target, Options({}), Factory(&words)));
    }

    // The engines run one thread each: as many side by side as the process may use processors.
    void enginesFollowAllowedCores() {
        QCOMPARE(OcrRun::IdealThreadCount(), FX_AllowedCoreCount());
        FakeWords words;
        FakeTarget target(64);
        QList<int> pages;
        for (int i = 1; i <= 64; ++i)
            pages << i;
        OcrRun run;
        QVERIFY(run.Init(&target, Options(pages), Factory(&words)));
        // With 64 pages the page count is the limit only on a machine with more than 64 usable
        // cores.
        QCOMPARE(run.EngineInstances(), std::min(64, FX_AllowedCoreCount()));
    }

    void languages() {
        // A repeated language is dropped and the order of first mention stays: eng, deu, eng
        // becomes eng+deu.
        QCOMPARE(OcrRun::LanguageString({"eng", "deu", "eng"}), QStringLiteral("eng+deu"));
        FakeWords words;
        FakeTarget target(1);
        QStringList seen;
        OcrRun run;
        OcrOptions options = Options({1});
        options.languages = QStringList{"eng", "deu"};
        QVERIFY(run.Init(&target, options, Factory(&words, &seen)));
        // One page means one engine, so the factory is called once and sees the joined string.
        QCOMPARE(seen, QStringList{"eng+deu"});
    }

    // An empty second column means that no word is placed. A single bar is dropped, two bars or a
    // bar beside a letter stay, and runs of blanks shrink to one.
    void wordTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("placed");
        QTest::newRow("bar") << "|" << "";
        QTest::newRow("blank") << " " << "";
        QTest::newRow("two bars") << "||" << "||";
        QTest::newRow("letter and bar") << "l|" << "l|";
        QTest::newRow("blanks") << "  two   words " << "two words";
        QTest::newRow("empty") << "" << "";
    }
    void wordTexts() {
        QFETCH(QString, text);
        QFETCH(QString, placed);
        // Each row is checked twice: on the cleaning function alone, then through a whole run.
        QCOMPARE(OcrRun::CleanWordText(text), placed);
        FakeWords words;
        words.words = {Word(text, 90)};
        FakeTarget target(1);
        OcrRun run;
        QVERIFY(run.Init(&target, Options({1}), Factory(&words)));
        QVERIFY(RunToEnd(run));
        const QList<OcrWordPlacement> got = target.Placed();
        QCOMPARE(got.size(), placed.isEmpty() ? 0 : 1);
        if (!placed.isEmpty()) {
            QCOMPARE(got[0].text, placed);
            // The rectangle keeps the left edge and size of the box, but its top is 20 where the
            // box has 10. The font size is 10.5 for a recognised 12.
            QCOMPARE(got[0].wordRect, QRectF(10, 20, 30, 12));
            QCOMPARE(got[0].baseline, 20.0);
            QCOMPARE(got[0].fontSize, 10.5);
        }
    }

    void doubtfulWords() {
        FakeWords words;
        // At the threshold, below it, below it again.
        words.words = {Word("equal", 50, 0), Word("low", 49.5, 40), Word("lower", 10, 80)};
        FakeTarget target(1);
        OcrOptions options = Options({1});
        options.forceManual = true;
        options.minimalConfidence = 50;
        // Both rounds place into the same target, so its list ends with six words, three from each
        // run.
        for (int round = 0; round < 2; ++round) {
            QStringList asked;
            OcrRun run;
            QVERIFY(run.Init(&target, options, Factory(&words)));
            // The answer returns the text in capitals, which tells the word that was asked from
            // those accepted without a question.
            run.SetQuestion([&asked](const QString& text, const QImage&) {
                asked << text;
                // Yes to All with the text corrected.
                return OCRExe::AnswerFor(QMessageBox::YesToAll, text.toUpper(), false);
            });
            QVERIFY(RunToEnd(run));
            // Only the first doubtful word is asked, in every run: Yes to All lasts one run.
            QCOMPARE(asked, QStringList{"low"});
        }
        QStringList texts;
        for (const OcrWordPlacement& w : target.Placed())
            texts << w.text;
        // "equal" is at the threshold and is not doubtful. "LOW" carries the correction. "lower"
        // is accepted by the earlier Yes to All and keeps its recognised text.
        QCOMPARE(texts, (QStringList{"equal", "LOW", "lower", "equal", "LOW", "lower"}));
    }

    void answers_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("askAgain");
        QTest::addColumn<bool>("stop");
        QTest::newRow("yes") << int(QMessageBox::Yes) << "word" << false << true << true << false;
        QTest::newRow("yes, emptied") << int(QMessageBox::Yes) << "" << false << false << true << false;
        // Unlike a plain Yes, Yes to All accepts even when the text was emptied.
        QTest::newRow("yes to all, emptied") << int(QMessageBox::YesToAll) << "" << false << true << false << false;
        QTest::newRow("not text") << int(QMessageBox::No) << "word" << false << false << true << false;
        QTest::newRow("closed, go on") << int(QMessageBox::Cancel) << "word" << false << false << true << false;
        // For a closed question the confirm flag decides: true stops the run, false leaves out
        // this word and goes on.
        QTest::newRow("closed, stop") << int(QMessageBox::Cancel) << "word" << true << false << true << true;
    }
    void answers() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, confirm);
        const OcrAnswer answer = OCRExe::AnswerFor(code, text, confirm);
        // QTEST compares with the value of the named column in the current row.
        QTEST(answer.accept, "accept");
        QTEST(answer.askAgain, "askAgain");
        QTEST(answer.stopRun, "stop");
    }

    void selectedPagesOnly() {
        FakeWords words;
        words.words = {Word("text", 90)};
        FakeTarget target(6);
        OcrRun run;
        // Page 9 is beyond the six pages and is left out without failing Init. Pages 3, 4 and 5
        // reach the target as 2, 3 and 4.
        QVERIFY(run.Init(&target, Options({3, 4, 5, 9}), Factory(&words)));
        QVector<int> values;
        connect(&run, &OcrRun::progressChanged, this, [&values](int v) { values << v; });
        QSignalSpy maximum(&run, &OcrRun::maximumChanged);
        QVERIFY(RunToEnd(run));
        // Several engines work side by side, so the order of the pages is not fixed.
        std::sort(target.prepared.begin(), target.prepared.end());
        std::sort(target.finished.begin(), target.finished.end());
        QCOMPARE(target.prepared, (QList<int>{2, 3, 4}));
        QCOMPARE(target.finished, (QList<int>{2, 3, 4}));
        // The maximum counts 104 for each page that exists: 3 x 104 = 312, with nothing for page
        // 9.
        QCOMPARE(maximum.at(0).at(0).toInt(), 3 * 104);
        // Progress may stand still but not fall, even with reports from several pages mixed.
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values[i] >= values[i - 1]);
        QCOMPARE(values.last(), 3 * 104);
        for (const OcrWordPlacement& w : target.Placed())
            QVERIFY(w.page >= 2 && w.page <= 4);
    }

    void cancelWhileRecognising() {
        FakeWords words;
        words.words = {Word("never", 90)};
        // Holds the engines inside Recognize, so the cancel cannot come too late.
        words.block = true;
        FakeTarget target(4);
        OcrRun run;
        QVERIFY(run.Init(&target, Options({1, 2, 3, 4}), Factory(&words)));
        QSignalSpy done(&run, &OcrRun::finished);
        run.Start();
        // Waits until an engine is really at work; an earlier cancel would test a run that had not
        // begun to recognise.
        QTRY_VERIFY_WITH_TIMEOUT(words.started > 0, 60000);
        run.Cancel();
        QVERIFY(done.count() > 0 || done.wait(60000));
        // The engines did hand over their words, so an empty list shows that the run discarded
        // them.
        QCOMPARE(target.Placed().size(), 0);
        QCOMPARE(run.RecognizedImages(), 0);
    }
};

QTEST_MAIN(TestOcrRun)
#include "tst_ocrrun.moc"
