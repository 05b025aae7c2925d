// Words of our page text against pdftotext over the corpus: of pdftotext's words (counted as a
// multiset per page) at least 95% must appear in ours. Web links found on the same pages lie
// inside the page text.
#include <QHash>
#include <QStandardPaths>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_linkextract.h"
#include "engine/text/cpdf_textpage.h"
#include "tests/engine/corpusrows.h"
#include "tests/support/inputreadings.h"

namespace {
// Splits at runs of whitespace, line ends included, and counts repeats: "a b a" gives a=2, b=1.
// Text without words gives an empty hash, which the caller takes as a page to skip.
QHash<QString, int> Words(const QString& text) {
    QHash<QString, int> words;
    for (const QString& w : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        ++words[w];
    return words;
}
}  // namespace

// QtTest runs the slots in the order declared and on one object, so the totals from the corpus
// rows are complete when agreementOverCorpus judges them. Keep that slot last; run by itself with
// pdftotext installed, it finds m_Total at 0 and fails.
class TestTextCorpus : public QObject {
    Q_OBJECT

private slots:
    void wordsAgreeWithPdftotext_data() { AddCorpusRows(25); }
    void wordsAgreeWithPdftotext();
    void agreementOverCorpus();

private:
    long long m_Total = 0;
    long long m_Matched = 0;
    int m_Pages = 0;
    int m_Links = 0;
    // Files with the most missing words, for the log.
    QList<QPair<double, QString>> m_Worst;
};

void TestTextCorpus::wordsAgreeWithPdftotext() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QFETCH(QStringList, files);
    CheckCorpusBatch(files);
    for (const QString& path : files) {
        // The corpus file's text, as other corpus tests ask it: read once in a run.
        const ProbeRun tool = InputReading("pdftotext", {"-q", "-enc", "UTF-8", path, "-"}, path, 60000);
        if (tool.code != 0)
            continue;
        // pdftotext ends a page with a form feed, so element i is page i and an empty piece
        // follows the last page. The loop below stops at the shorter of the two page counts.
        QStringList refPages = QString::fromUtf8(tool.out).split('\f');
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        long long fileTotal = 0, fileMatched = 0;
        for (int i = 0; i < doc->GetPageCount() && i < refPages.size(); ++i) {
            QHash<QString, int> ref = Words(refPages[i]);
            if (ref.isEmpty())
                continue;
            // The page and its text are locals of the loop body, so they are gone before
            // FPDF_CloseDocument frees the document they read.
            CPDF_Page page(doc, doc->GetPage(i));
            CPDF_TextPage text(&page);
            text.ParseTextPage();
            QHash<QString, int> ours = Words(QString::fromStdWString(text.GetPageText().str()));
            CPDF_LinkExtract linkExtract(&text);
            QVERIFY(linkExtract.ExtractLinks());
            for (int k = 0; k < linkExtract.CountLinks(); ++k, ++m_Links) {
                int start = -1, count = -1;
                QVERIFY(linkExtract.GetTextRange(k, &start, &count));
                QVERIFY2(start >= 0 && count > 0 && start + count <= text.CountChars(), qPrintable(path));
                QVERIFY(!linkExtract.GetURL(k).IsEmpty());
            }
            for (auto w = ref.constBegin(); w != ref.constEnd(); ++w) {
                fileTotal += w.value();
                // The smaller count is the multiset overlap: a word found 3 times by pdftotext and
                // 2 times by us adds 2, and value() gives 0 for one we lack. Extra words of ours
                // cost nothing.
                fileMatched += qMin(w.value(), ours.value(w.key()));
            }
            ++m_Pages;
        }
        FPDF_CloseDocument(handle);
        m_Total += fileTotal;
        m_Matched += fileMatched;
        // The missing count is negated so that the ascending sort in agreementOverCorpus puts the
        // worst file first.
        if (fileTotal > 0)
            m_Worst.append(
                {-double(fileTotal - fileMatched),
                 QDir(PARDEEL_CORPUS_DIR).relativeFilePath(path) +
                     QString(" (%1 of %2 words missing)").arg(fileTotal - fileMatched).arg(fileTotal)});
    }
}

void TestTextCorpus::agreementOverCorpus() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    std::sort(m_Worst.begin(), m_Worst.end());
    for (int i = 0; i < qMin(15, m_Worst.size()); ++i)
        qInfo("%s", qPrintable(m_Worst[i].second));
    // Without any words the ratio is 0 rather than a division by zero, and the checks below fail.
    double ratio = m_Total ? double(m_Matched) / m_Total : 0;
    qInfo("word agreement with pdftotext: %lld of %lld words (%.2f%%) over %d pages; %d web links", m_Matched,
          m_Total, ratio * 100, m_Pages, m_Links);
    QVERIFY(m_Total > 0);
    QVERIFY2(ratio >= 0.95, qPrintable(QString("agreement %1%").arg(ratio * 100)));
}

QTEST_GUILESS_MAIN(TestTextCorpus)
#include "tst_text_corpus.moc"
