// Corpus comparison: our pages against two reference renderers, and the Qt render device
// against the bitmap device. One row per batch of files; the agreement over the whole corpus
// is checked after the rows. Reference renders stay cached in the build folder between runs.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "tests/engine/corpusrows.h"

namespace {

constexpr int kFilesPerRow = 20;

// Page counts of one run of the comparison script.
struct Counts {
    int pages = 0;
    int either = 0;
    int mutool = 0;
    int basePages = 0;
    int baseMatches = 0;
    int crashes = 0;

    Counts& operator+=(const Counts& o) {
        pages += o.pages;
        either += o.either;
        mutool += o.mutool;
        basePages += o.basePages;
        baseMatches += o.baseMatches;
        crashes += o.crashes;
        return *this;
    }
};

double Percent(int part, int whole) {
    return whole ? 100.0 * part / whole : 0;
}

}  // namespace

class TestRenderCorpus : public QObject {
    Q_OBJECT

private:
    // Runs the comparison script over files; false (with the output in *log) when it fails.
    bool Run(const QStringList& extra, const QStringList& files, Counts* counts, QString* log) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {(QString::fromUtf8(PARDEEL_SOURCE_DIR) + QStringLiteral("/tests/engine/render/corpus_render.py")),
                            (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")), QString::fromUtf8(PARDEEL_CORPUS_DIR),
                            (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/../tools")),
                            (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/render-corpus"))};
        p.start(QStringLiteral("/usr/bin/python3"), args + extra + QStringList{"--only"} + files);
        // CTest's timeout bounds the whole run; a batch waits as long as it needs.
        p.waitForFinished(-1);
        *log = QString::fromUtf8(p.readAll());
        QRegularExpression re("RESULT .*crashes=(\\d+) counts=(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)");
        auto m = re.match(*log);
        if (!m.hasMatch())
            return false;
        counts->crashes = m.captured(1).toInt();
        counts->pages = m.captured(2).toInt();
        counts->either = m.captured(3).toInt();
        counts->mutool = m.captured(4).toInt();
        counts->basePages = m.captured(5).toInt();
        counts->baseMatches = m.captured(6).toInt();
        return true;
    }

    Counts m_Reference;
    Counts m_QtDevice;

private slots:
    void referenceRenderers_data() { AddCorpusRows(kFilesPerRow); }
    void referenceRenderers() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        Counts counts;
        QString log;
        QVERIFY2(Run({}, files, &counts, &log), qPrintable(log.right(2000)));
        m_Reference += counts;
        QVERIFY2(counts.crashes == 0, qPrintable(log.right(2000)));
    }

    void referenceAgreement() {
        const Counts& c = m_Reference;
        const double either = Percent(c.either, c.pages), mutool = Percent(c.mutool, c.pages),
                     baseline = Percent(c.baseMatches, c.basePages);
        qInfo("pages %d: either reference %d (%.1f%%), mutool %d (%.1f%%); pdftoppm matching mutool %d/%d (%.1f%%)",
              c.pages, c.either, either, c.mutool, mutool, c.baseMatches, c.basePages, baseline);
        QVERIFY(c.pages > 0);
        QVERIFY2(either >= 90.0, qPrintable(QString("pages matching a reference: %1%").arg(either)));
        QVERIFY2(mutool >= baseline,
                 qPrintable(QString("pages matching mutool: %1%, pdftoppm against mutool: %2%").arg(mutool).arg(baseline)));
    }

    // Compares with the bitmap device drawing the same pages at the Qt device's whole-pixel page
    // size (the rows above draw at the exact scale).
    void qtDeviceMatchesBitmapDevice_data() { AddCorpusRows(kFilesPerRow); }
    void qtDeviceMatchesBitmapDevice() {
        QFETCH(QStringList, files);
        CheckCorpusBatch(files);
        Counts counts;
        QString log;
        // The bitmap device's pages at the whole-pixel size, compared below (not with the
        // references: the rows above judge the bitmap device).
        QVERIFY2(Run({"--whole-pixels", "--render-only"}, files, &counts, &log), qPrintable(log.right(2000)));
        counts = Counts();
        QVERIFY2(Run({"--qt-device", "--compare-with", (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/render-corpus/dpi50/ours-whole"))}, files,
                     &counts, &log),
                 qPrintable(log.right(2000)));
        m_QtDevice += counts;
        QVERIFY2(counts.crashes == 0, qPrintable(log.right(2000)));
    }

    void qtDeviceAgreement() {
        const Counts& c = m_QtDevice;
        const double either = Percent(c.either, c.pages);
        qInfo("pages %d, matching the bitmap device %d (%.2f%%)", c.pages, c.either, either);
        QVERIFY(c.pages > 0);
        QVERIFY2(either >= 99.0, qPrintable(QString("Qt device pages matching the bitmap device: %1%").arg(either)));
    }
};

QTEST_GUILESS_MAIN(TestRenderCorpus)
#include "tst_render_corpus.moc"
