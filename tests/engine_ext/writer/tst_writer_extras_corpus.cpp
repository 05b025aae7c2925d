// Corpus checks of the writer's additions: appearances for markup annotations saved without
// one, and page 1 of every file drawn as a form XObject on a page of its own. One row per file
// checks qpdf; the last test checks the render shares.
#include <QtTest>

#include "corpusscript.h"

namespace {

const QString& Output() {
    static const QString output = RunCorpusScript(QStringLiteral("corpus_writer_extras.py"),
                                                  QStringLiteral("writer-extras-corpus"), 3000);
    return output;
}

// A written file must pass qpdf when its source does.
void CheckQpdf(const QJsonObject& result) {
    if (!result.contains("qpdf_out") || result.value("qpdf_orig").toInt() != 0)
        return;
    QCOMPARE(result.value("qpdf_out").toInt(), 0);
}

}  // namespace

class TestWriterExtrasCorpus : public QObject {
    Q_OBJECT

    int m_AnnotPages = 0;
    int m_PopplerMatches = 0;

private slots:
    void initTestCase() {
        if (!QFile::exists((QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"))))
            QSKIP("pdfprobe is not built");
        QVERIFY2(Output().contains("RESULT"), qPrintable(Output().right(2000)));
    }

    void appearances_data() {
        QTest::addColumn<QJsonObject>("result");
        const auto files = CorpusScriptLines(Output(), QStringLiteral("APPEAR"));
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (!it.value().value("written").toObject().isEmpty())
                QTest::newRow(qPrintable(it.key())) << it.value();
        }
    }
    // Pages that gained appearances save cleanly and draw as mutool draws them. pdftoppm snaps
    // hairlines of under a pixel to whole black pixels where we draw them antialiased at the
    // exact scale, which can tip a page of underlines over the comparison's limit: its
    // agreement is checked over all pages below.
    void appearances() {
        QFETCH(QJsonObject, result);
        QCOMPARE(result.value("rc").toInt(), 0);
        CheckQpdf(result);
        const QJsonObject renders = result.value("renders").toObject();
        for (const QString& page : renders.keys()) {
            const QJsonObject kinds = renders.value(page).toObject();
            QVERIFY2(kinds.value("mutool").toBool(), qPrintable("mutool differs on page " + page));
            ++m_AnnotPages;
            m_PopplerMatches += kinds.value("poppler").toBool();
            if (!kinds.value("poppler").toBool())
                qInfo().noquote() << "pdftoppm differs on page" << page;
        }
    }

    void appearancesAgreeWithPdftoppm() {
        QVERIFY(m_AnnotPages > 0);
        QVERIFY2(m_PopplerMatches * 8 >= m_AnnotPages * 7,
                 qPrintable(QString("pdftoppm matches %1 of %2 pages").arg(m_PopplerMatches).arg(m_AnnotPages)));
    }

    void formPage_data() {
        QTest::addColumn<QJsonObject>("result");
        const auto files = CorpusScriptLines(Output(), QStringLiteral("FORMPAGE"));
        for (auto it = files.begin(); it != files.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.value();
    }
    // Exit codes: 0 made, 3 rotated, 4 no page 1 or no contents, 10+ the source does not load.
    void formPage() {
        QFETCH(QJsonObject, result);
        const int rc = result.value("rc").toInt();
        QVERIFY2(rc == 0 || rc == 3 || rc == 4 || rc >= 10, qPrintable(QString("pdfprobe formpage exit code %1").arg(rc)));
        CheckQpdf(result);
    }

    void shares() {
        const QString result = Output().mid(Output().lastIndexOf("RESULT"));
        qInfo().noquote() << result;
        // Markup annotations without appearance in the corpus (Text, Highlight, Underline,
        // StrikeOut, Ink, Line) all get one.
        QVERIFY2(CorpusScriptResult(Output(), "annots") >= 26, qPrintable(result));
        // Pages drawn through a form match the source page, except where the source's layer
        // configuration hides content (a form carries no layer configuration), pages of a few
        // points that are a pixel or two at this resolution, and damaged sources.
        QStringList differing;
        const auto forms = CorpusScriptLines(Output(), QStringLiteral("FORMPAGE"));
        for (auto it = forms.begin(); it != forms.end(); ++it)
            if (it.value().contains("match") && !it.value().value("match").toBool())
                differing << it.key();
        QVERIFY2(CorpusScriptResult(Output(), "formmatch") >= 97.0,
                 qPrintable(result + "\nform pages that differ: " + differing.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestWriterExtrasCorpus)
#include "tst_writer_extras_corpus.moc"
