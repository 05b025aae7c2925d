// Words of our page text against pdftotext over the corpus: of pdftotext's words (counted as a
// multiset per page) at least 95% must appear in ours. Web links found on the same pages lie
// inside the page text.
#include <QDirIterator>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_linkextract.h"
#include "engine/text/cpdf_textpage.h"

namespace {
QHash<QString, int> Words(const QString& text) {
    QHash<QString, int> words;
    for (const QString& w : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        ++words[w];
    return words;
}
}  // namespace

class TestTextCorpus : public QObject {
    Q_OBJECT

private slots:
    void wordsAgreeWithPdftotext();
};

void TestTextCorpus::wordsAgreeWithPdftotext() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    QStringList paths;
    QDirIterator it(PARDEEL_CORPUS_DIR, {"*.pdf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    long long total = 0, matched = 0;
    int pagesCompared = 0, links = 0;
    // Files with the most missing words, for the log.
    QList<QPair<double, QString>> worst;
    for (const QString& path : paths) {
        QProcess tool;
        tool.start("pdftotext", {"-enc", "UTF-8", path, "-"});
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            continue;
        QStringList refPages = QString::fromUtf8(tool.readAllStandardOutput()).split('\f');
        FPDF_DOCUMENT handle = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
        if (!handle)
            continue;
        CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
        long long fileTotal = 0, fileMatched = 0;
        for (int i = 0; i < doc->GetPageCount() && i < refPages.size(); ++i) {
            QHash<QString, int> ref = Words(refPages[i]);
            if (ref.isEmpty())
                continue;
            CPDF_Page page(doc, doc->GetPage(i));
            CPDF_TextPage text(&page);
            text.ParseTextPage();
            QHash<QString, int> ours = Words(QString::fromStdWString(text.GetPageText().str()));
            CPDF_LinkExtract linkExtract(&text);
            QVERIFY(linkExtract.ExtractLinks());
            for (int k = 0; k < linkExtract.CountLinks(); ++k, ++links) {
                int start = -1, count = -1;
                QVERIFY(linkExtract.GetTextRange(k, &start, &count));
                QVERIFY2(start >= 0 && count > 0 && start + count <= text.CountChars(), qPrintable(path));
                QVERIFY(!linkExtract.GetURL(k).IsEmpty());
            }
            for (auto w = ref.constBegin(); w != ref.constEnd(); ++w) {
                fileTotal += w.value();
                fileMatched += qMin(w.value(), ours.value(w.key()));
            }
            ++pagesCompared;
        }
        FPDF_CloseDocument(handle);
        total += fileTotal;
        matched += fileMatched;
        if (fileTotal > 0)
            worst.append(
                {-double(fileTotal - fileMatched),
                 QDir(PARDEEL_CORPUS_DIR).relativeFilePath(path) +
                     QString(" (%1 of %2 words missing)").arg(fileTotal - fileMatched).arg(fileTotal)});
    }
    std::sort(worst.begin(), worst.end());
    for (int i = 0; i < qMin(15, worst.size()); ++i)
        qInfo("%s", qPrintable(worst[i].second));
    double ratio = total ? double(matched) / total : 0;
    qInfo("word agreement with pdftotext: %lld of %lld words (%.2f%%) over %d pages; %d web links", matched,
          total, ratio * 100, pagesCompared, links);
    QVERIFY(total > 0);
    QVERIFY2(ratio >= 0.95, qPrintable(QString("agreement %1%").arg(ratio * 100)));
}

QTEST_GUILESS_MAIN(TestTextCorpus)
#include "tst_text_corpus.moc"
