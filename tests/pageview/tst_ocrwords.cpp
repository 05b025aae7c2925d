// Recognised words reach the page from worker threads while the pages are painted and selected:
// every word lands within its rectangle in the saved file, erased words are cleaned from their
// page image on the workers, a word of size 0 is written at 8 and an empty word changes nothing.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/page/cpdf_pageobject.h"
#include "pageview/placingservices.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Tests adding recognised text to a two-page document from four pool threads. A generated list of
// words is both the input and the yardstick: each word goes to its page with a rectangle, the
// document is saved, and an outside tool reads back text and boxes for comparison with the same
// list. The GUI thread keeps painting, selecting and handling events until the shape counts show
// that the words have arrived. The library start-up and the fixture file come first, since the
// test opens that file.
struct Word {
    int page;
    QString text;
    QRectF rect;  // page units from the top-left corner
    double baseline;
};

// Even and odd neighbours share a cell on different pages, ten cells to a row. For i = 23, n is
// 11, so the word "w023" goes to page 1 with left 95, baseline 94 and a rectangle from y 83 to 97.
// The zero-padded number keeps the texts unique, which the lookup by text at the end relies on.
QList<Word> MakeWords(int count) {
    QList<Word> words;
    for (int i = 0; i < count; ++i) {
        const int n = i / 2;
        const double left = 40 + (n % 10) * 55, baseline = 80 + (n / 10) * 14;
        words.append({i % 2, QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')),
                      QRectF(left, baseline - 11, 50, 14), baseline});
    }
    return words;
}

}  // namespace

class TestOcrWords : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        fixture = tmp.filePath("two.pdf");
        QVERIFY(WriteFixturePdf(fixture, {FixturePage(), FixturePage()}));
    }
    // The inpainter is set globally, so it is cleared before the library goes down.
    void cleanupTestCase() {
        SetTextInpainter(nullptr);
        FPDF_DestroyLibrary();
    }

    void wordsFromWorkers() {
        ObjectView v;
        DocPage* first = v.Open(fixture, EditHand);
        QVERIFY(first);
        DocPage* pages[2] = {first, qobject_cast<DocPage*>(v.doc->GetPageWidget(1))};
        QVERIFY(pages[1]);
        // The shapes of the second page must be loaded before its starting count is taken below.
        pages[1]->LoadShapes();
        pages[1]->Model().EnsureObjects();
        CPDF_Font* font = CPDF_DocPageData::FromDocument(first->GetDocument())->AddStandardFont("Helvetica", false);
        QVERIFY(font);

        // Every tenth word is editable and erased from a grey page image.
        QImage grey(600, 400, QImage::Format_RGB32);
        grey.fill(QColor(128, 128, 128));
        first->SetOcrImages({OcrImage{0, grey}});
        // White differs from the grey of 128, so a pixel shows whether its area was erased.
        SetTextInpainter([](const QImage& word) {
            QImage out = word;
            out.fill(Qt::white);
            return out;
        });

        const QList<Word> words = MakeWords(500);
        int before[2] = {pages[0]->Model().PageObjects().shapes.size(),
                         pages[1]->Model().PageObjects().shapes.size()};
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        std::atomic<int> sent{0};
        // Each worker takes every fourth index, so no word is sent twice. Workers 0 and 2 get even
        // indexes and thus page 0, workers 1 and 3 page 1: two threads compete on each page.
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it while the workers run.
            pool.start([&, t] {
                for (int i = t; i < words.size(); i += 4) {
                    const Word& w = words[i];
                    OcrWordRecord record;
                    record.fontSize = 10 / 1.33;
                    record.editable = i % 10 == 0;
                    const QRect pixels = w.rect.toAlignedRect();
                    // Multiples of ten are even, so the erased words are all on page 0, which has
                    // the image at index 0; -1 goes with the others.
                    pages[w.page]->AddRecognizedText(record.editable && w.page == 0 ? 0 : -1, font, record, w.text,
                                                     w.rect, pixels, w.baseline);
                    ++sent;
                }
            });
        }
        // The pages are painted and selected while the words come.
        int rounds = 0;
        // Calls that have returned are not enough: the loop also waits until the shapes are in the
        // lists.
        while (sent < words.size() ||
               pages[0]->Model().PageObjects().shapes.size() + pages[1]->Model().PageObjects().shapes.size() <
                   before[0] + before[1] + words.size()) {
            for (DocPage* page : pages) {
                page->repaint();
                page->SelectAllShapes();
                page->ClearSelection();
            }
            QCoreApplication::processEvents();
            // A lost word ends in a failure here instead of an endless loop.
            QVERIFY(++rounds < 20000);
        }
        pool.waitForDone();
        QCoreApplication::processEvents();
        // The loop accepts a total at or above the target, so the exact count per page catches
        // doubled or misplaced words.
        QCOMPARE(pages[0]->Model().PageObjects().shapes.size(), before[0] + 250);
        QCOMPARE(pages[1]->Model().PageObjects().shapes.size(), before[1] + 250);
        // The erased words are white in the page image, the paper between them stays grey.
        const QImage erased = first->OcrImages().value(0).image;
        // Word 0 covers 40..90 x 69..83, so its centre is pixel (65, 76); page units serve as
        // image pixels here.
        QCOMPARE(QColor(erased.pixel(words[0].rect.center().toPoint())), QColor(Qt::white));
        QCOMPARE(QColor(erased.pixel(5, 5)), QColor(128, 128, 128));

        // An empty word changes nothing; a word of size 0 is written at 8.
        const int count = first->Model().PageObjects().shapes.size();
        OcrWordRecord record;
        first->AddRecognizedText(-1, font, record, QString(), QRectF(40, 500, 50, 14), QRect(), 511);
        QCOMPARE(first->Model().PageObjects().shapes.size(), count);
        first->AddRecognizedText(-1, font, record, QStringLiteral("tiny"), QRectF(40, 520, 50, 14), QRect(), 531);
        // The count is compared with no event handling in between, so a word added from this
        // thread must be listed when the call returns.
        QCOMPARE(first->Model().PageObjects().shapes.size(), count + 1);
        CPDF_PageObject* tiny = first->Model().PageObjects().shapes.last()->GetPageObject();
        QVERIFY(tiny && tiny->IsText());
        QCOMPARE(tiny->m_TextState.GetFontSize(), 8.0f);

        const QString saved = tmp.filePath("words.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString html = tmp.filePath("words.html");
        RunTool("pdftotext", {"-bbox", saved, html}, &code);
        QFile f(html);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Pages in order; words with their boxes.
        QHash<QString, QRectF> found[2];
        const QStringList pageParts = text.split(QStringLiteral("<page "));
        // The text before the first page tag is part 0, hence three parts for two pages and the p
        // + 1 below.
        QCOMPARE(pageParts.size(), 3);
        QRegularExpression re(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        for (int p = 0; p < 2; ++p) {
            auto it = re.globalMatch(pageParts[p + 1]);
            while (it.hasNext()) {
                const auto m = it.next();
                found[p].insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                      QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
            }
        }
        for (const Word& w : words) {
            QVERIFY2(found[w.page].contains(w.text), qPrintable(w.text));
            const QRectF box = found[w.page].value(w.text);
            // Both boxes are measured from the top-left corner, so no flip is needed. One unit of
            // slack is allowed on each side: word 0 must lie within 39..91 x 68..84.
            QVERIFY2(w.rect.adjusted(-1, -1, 1, 1).contains(box),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5").arg(w.text).arg(box.x()).arg(box.y())
                                    .arg(box.width()).arg(box.height())));
        }
        QVERIFY(found[0].contains(QStringLiteral("tiny")));
    }
};

QTEST_MAIN(TestOcrWords)
#include "tst_ocrwords.moc"
