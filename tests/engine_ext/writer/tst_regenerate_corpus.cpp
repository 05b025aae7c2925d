// Corpus regeneration against the originals: every file that opens is regenerated page by
// page and saved in full; qpdf, mutool draw, pdftoppm, our renderer and pdftotext judge the
// result. One row per file checks qpdf and the page count; the last test checks the shares.
#include <QtTest>

#include "corpusscript.h"

namespace {

struct CorpusRun {
    QString output;
    QMap<QString, QJsonObject> files;
};

const CorpusRun& RunOnce() {
    static CorpusRun run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    run.output = RunCorpusScript(QStringLiteral("corpus_regenerate.py"), QStringLiteral("regenerate-corpus"), 3500);
    run.files = CorpusScriptLines(run.output, QStringLiteral("FILE"));
    return run;
}

double Field(const QString& out, const QString& name) {
    return CorpusScriptResult(out, name);
}

}  // namespace

class TestRegenerateCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!QFile::exists((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"))))
            QSKIP("pdfprobe is not built");
        QVERIFY2(RunOnce().output.contains("RESULT"), qPrintable(RunOnce().output.right(2000)));
    }

    void file_data() {
        QTest::addColumn<QJsonObject>("result");
        for (auto it = RunOnce().files.begin(); it != RunOnce().files.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.value();
    }
    // A file that opens regenerates; one qpdf finds clean stays clean with its page count.
    void file() {
        QFETCH(QJsonObject, result);
        const int rc = result.value("regenerate").toInt();
        // The write guard may refuse a copy that falls short of the file (no page our reader finds,
        // a page whose only text has no font and so draws nothing anew): it says why and leaves
        // nothing behind.
        if (rc == 1 && result.value("why").toString().contains("nothing was written")) {
            QVERIFY2(!result.value("left").toBool(), "a refused copy was left behind");
            return;
        }
        QVERIFY2(rc == 0 || rc >= 10, qPrintable(QString("pdfprobe regenerate exit code %1: %2").arg(rc).arg(result.value("why").toString())));
        if (rc != 0)
            return;
        if (result.value("qpdf_orig").toInt() == 0) {
            QCOMPARE(result.value("qpdf_regen").toInt(), 0);
            QCOMPARE(result.value("pages_regen").toInt(), result.value("pages_orig").toInt());
        }
    }

    void shares() {
        const QString& out = RunOnce().output;
        const QString result = out.mid(out.lastIndexOf("RESULT"));
        qInfo().noquote() << result;
        // The share of pages on which our renderer matches a reference renderer.
        constexpr double kRenderBaseline = 95.7;
        QVERIFY2(Field(out, "mutool") >= kRenderBaseline, qPrintable(result));
        QVERIFY2(Field(out, "poppler") >= kRenderBaseline, qPrintable(result));
        QVERIFY2(Field(out, "ours") >= 99.0, qPrintable(result));
        // Pages whose words pdftotext reads the same: at least 99%. The pages that still differ
        // are damaged sources from which the regenerated page reads more text than pdftotext
        // found in the original, and stacked characters (fraction digits, slashed relation
        // signs) that pdftotext groups differently although every glyph stays where it was.
        QVERIFY2(Field(out, "words") >= 99.0, qPrintable(result));
    }
};

QTEST_GUILESS_MAIN(TestRegenerateCorpus)
#include "tst_regenerate_corpus.moc"
