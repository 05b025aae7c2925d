// pardeel-thumbnailer over every file of the corpus, as file managers run it. The thumbnailer bounds
// itself (nine seconds of wall time); the test waits up to a minute, so that a loaded machine cannot
// fail it. Each run gives a complete PNG within the size (its larger side the size, or one less
// where the single-precision fit truncates), or a non-zero exit without output; never a crash.
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/shell/thumbnailerrun.h"

namespace {

const QString kBinDir = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin"));
const QString kEntry = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/desktop/pardeel.thumbnailer"));
constexpr int kLimitMs = 60000;
constexpr int kSize = 256;

// One slot per corpus file. A single worker fills it, and the main thread reads it after both
// workers are joined, so it needs no lock.
struct Outcome {
    QString file;
    QString problem;  // empty when the run behaved
    // Set whenever the exit code is 0, even if the picture then fails a check and problem is
    // filled in as well.
    bool drawn = false;
    qint64 milliseconds = 0;
};

}  // namespace

class TestThumbnailerCorpus : public QObject {
    Q_OBJECT

private slots:
    void everyFile();
};

void TestThumbnailerCorpus::everyFile() {
    QStringList files;
    QDirIterator it(QString::fromUtf8(PARDEEL_CORPUS_DIR), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    if (files.isEmpty())
        QSKIP("no corpus");
    const QStringList command = ThumbnailerCommand(kEntry);
    QVERIFY(!command.isEmpty());
    QTemporaryDir dir;
    // Two runs at a time, as file managers run a few thumbnailers side by side.
    QVector<Outcome> outcomes(files.size());
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < files.size(); i = next++) {
            Outcome& outcome = outcomes[i];
            outcome.file = files[i];
            const QString sandbox = dir.filePath(QString::number(i));
            const ThumbnailerRun run = RunThumbnailer(command, kBinDir, sandbox, files[i], kSize, kLimitMs);
            outcome.milliseconds = run.milliseconds;
            if (!run.started)
                outcome.problem = QStringLiteral("did not start");
            else if (run.timedOut)
                outcome.problem = QStringLiteral("did not end within a minute");
            else if (run.crashed)
                outcome.problem = QStringLiteral("crashed: ") + QString::fromLocal8Bit(run.errors.right(2000));
            else if (run.exitCode == 0) {
                QImage image;
                if (run.leftInTmp != QStringList{QStringLiteral("thumbnail.png")})
                    outcome.problem = QStringLiteral("left: ") + run.leftInTmp.join(QLatin1Char(' '));
                else if (!image.load(run.output, "PNG") || image.width() > kSize || image.height() > kSize ||
                         std::max(image.width(), image.height()) < kSize - 1)
                    outcome.problem = QStringLiteral("no valid PNG of the size");
                outcome.drawn = true;
            } else if (!run.leftInTmp.isEmpty()) {
                outcome.problem = QStringLiteral("failed but left: ") + run.leftInTmp.join(QLatin1Char(' '));
            }
            QDir(sandbox).removeRecursively();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back(worker);
    for (std::thread& t : workers)
        t.join();
    int drawn = 0;
    qint64 slowest = 0;
    QString slowestFile;
    QStringList problems;
    for (const Outcome& outcome : outcomes) {
        drawn += outcome.drawn ? 1 : 0;
        if (outcome.milliseconds > slowest) {
            slowest = outcome.milliseconds;
            slowestFile = outcome.file;
        }
        if (!outcome.problem.isEmpty())
            problems << outcome.file + QStringLiteral(": ") + outcome.problem;
        else if (!outcome.drawn)
            qInfo("no thumbnail: %s", qPrintable(outcome.file));
    }
    qInfo("%d files: %d thumbnails, %d without (non-zero exit, no output); slowest %lld ms (%s)",
          int(outcomes.size()), drawn, int(outcomes.size()) - drawn, slowest, qPrintable(slowestFile));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestThumbnailerCorpus)
#include "tst_thumbnailer_corpus.moc"
