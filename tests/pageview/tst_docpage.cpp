// The page view on real files: text selection and page text against pdftotext's word boxes,
// page search, screen painting and image rendering against the outside renderer, link clicks,
// snapshots and typing into form fields judged by the outside tools after a save.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "model/documentsearch.h"
#include "pageview/docpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/support/testfiles.h"

namespace {

// One word as the outside reader sees it, with its entities decoded. The box counts y downwards,
// so it needs only the zoom, and no flip, to become widget coordinates.
struct Word {
    QString text;
    QRectF box;  // points, top-down
};

// The words of one page as pdftotext reads them.
QList<Word> OutsideWords(const QString& file, int page) {
    // The folder and the HTML in it vanish on return, so the file is read in full before that.
    QTemporaryDir dir;
    const QString out = dir.filePath("words.html");
    // Blocks until the tool has ended. Page numbers count from 1 here, while View::Open takes an
    // index from 0; passing the same number to -f and -l limits the output to one page.
    QProcess::execute("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), file, out});
    QFile f(out);
    QList<Word> words;
    // When the tool wrote no file the list comes back empty, which several callers check before
    // they use a word.
    if (!f.open(QIODevice::ReadOnly))
        return words;
    const QString html = QString::fromUtf8(f.readAll());
    // The text group may stop at the first "<" because a literal one in the page text arrives
    // escaped as an entity.
    static const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
        words.append({text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// Readers put spaces and line breaks in different places, so texts are compared without
// whitespace: "a b\nc" becomes "abc".
QString Squeezed(QString text) {
    return text.remove(QRegularExpression(R"(\s+)"));
}

// The engine's outside face; PARDEEL_PDFPROBE overrides the one of this build.
QString Probe() {
    return qEnvironmentVariable("PARDEEL_PDFPROBE", (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe")));
}

QString Corpus(const QString& relative) {
    return CorpusDir() + "/" + relative;
}

// Mean difference of the colour channels of two images of one size.
double MeanDifference(const QImage& a, const QImage& b) {
    // RGB32 stores each pixel as one QRgb, which is what makes the scan line casts below valid.
    // The walk follows the size of a, so b must be no smaller; callers crop both to a common
    // rectangle where sizes may differ.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The mean runs over three channels per pixel: identical pictures give 0, and black against
    // white gives 765 / 3 = 255.
    return sum / (3.0 * x.width() * x.height());
}

}  // namespace

// The tests share the scratch folder and the library started in initTestCase. Each one opens its
// own View, so selection, edit mode and typed text do not carry over from one to the next.
class TestDocPage : public QObject {
    Q_OBJECT

    ScratchFolder tmp;

    // A controller at 72 dpi in a scroll area whose pages are page views.
    struct View {
        TestScrollArea area;
        QPDFDocument* doc;
        View() {
            area.resize(900, 1000);
            doc = NewControllerIn(&area);
            // The factory is set in the constructor, ahead of any Open, because Open casts the
            // page widget to DocPage and would return null for a page widget of another class.
            doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new DocPage(c); });
            area.show();
        }
        DocPage* Open(const QString& file, int index = 0) {
            // LoadPDF reports success as 0. Any other result gives a null page, which the tests
            // catch with QVERIFY before going on.
            if (doc->LoadPDF(file, "") != 0)
                return nullptr;
            // At 72 dpi and 100 percent one point is one pixel, so page coordinates in points and
            // widget coordinates can be compared directly.
            doc->SetZoomPercent(100);
            auto* page = qobject_cast<DocPage*>(doc->GetPageWidget(index));
            if (page) {
                // The shapes are loaded here explicitly, so a test can use them at once without
                // waiting for the page to be painted.
                page->LoadShapes();
                page->SetEditMode(EditHand, false);
            }
            return page;
        }
    };

    // Scales by the zoom and rounds to the nearest pixel. The input counts y from the top, so
    // callers holding a PDF coordinate flip it first, as in 792 - 745 = 47.
    static QPoint ToWidget(DocPage* page, QPointF topDownPoints) {
        return QPoint(qRound(topDownPoints.x() * page->GetZoom()), qRound(topDownPoints.y() * page->GetZoom()));
    }

private slots:
    // Runs once before the first test. The engine is initialised before the glyph outliner is
    // installed, and both come before any document is opened; cleanupTestCase closes the engine
    // after the last View is gone.
    void initTestCase() {
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        // Turned off for the whole run, ahead of snapshotCopiesTheBand, which reads the clipboard
        // straight after the mouse is released.
        GlobalSettings::SetMessageTakeSnapshot(GlobalSettings::Instance(), false);
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void constructionAndTools() {
        View v;
        DocPage* page = v.Open(Corpus("samples/001-trivial/minimal-document.pdf"));
        QVERIFY(page);
        QVERIFY(page->ShapesLoaded());
        QCOMPARE(page->GetEditMode(), int(EditHand));
        // The wait cursor is a marker that differs from the shapes checked below, so it shows
        // whether the stamp tool touched the cursor. The steps that follow build on each other and
        // their order matters.
        page->setCursor(Qt::WaitCursor);
        page->SetTool(DocPageBase::Stamp);  // the stamp keeps the cursor
        QCOMPARE(page->cursor().shape(), Qt::WaitCursor);
        page->SetTool(DocPageBase::AddRichText);
        QCOMPARE(page->cursor().shape(), Qt::IBeamCursor);
        page->SetTool(DocPageBase::LineComment);
        QCOMPARE(page->cursor().shape(), Qt::CrossCursor);
        page->SetTool(DocPageBase::None);
        page->SetEditMode(EditHand, false);  // the hand mode leaves the cursor alone
        // The cross is still the one set for LineComment: neither clearing the tool nor entering
        // the hand mode replaced it.
        QCOMPARE(page->cursor().shape(), Qt::CrossCursor);
        page->SetEditMode(EditSelectText, true);
        QCOMPARE(page->cursor().shape(), Qt::ArrowCursor);
        // Switching tools and modes must not count as an edit of the page.
        QVERIFY(!page->IsModified(false));
        CFX_FloatRect media, box;
        page->GetSize(media, box);
        // The bounds are loose enough for both common paper sizes, A4 at 595 x 842 points and
        // Letter at 612 x 792.
        QVERIFY(media.Width() > 500 && box.Height() > 700);
    }

    // The rows cover files from three different producers, and the drag test below reuses them.
    void wordAndLineByClicks_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("pdflatex") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
        QTest::newRow("office") << "samples/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf";
        QTest::newRow("google") << "samples/011-google-doc-document/google-doc-document.pdf";
    }
    void wordAndLineByClicks() {
        QFETCH(QString, file);
        View v;
        DocPage* page = v.Open(Corpus(file));
        QVERIFY(page);
        const QList<Word> words = OutsideWords(Corpus(file), 1);
        QVERIFY(!words.isEmpty());
        // Takes the first word of four or more characters that begins and ends with a letter. A
        // word such as "end," is passed over, because the two readers could disagree on whether
        // the comma belongs to it.
        Word word;
        for (const Word& w : words)
            if (w.text.size() >= 4 && w.text.at(0).isLetter() && w.text.at(w.text.size() - 1).isLetter()) {
                word = w;
                break;
            }
        QVERIFY(!word.text.isEmpty());
        const QPoint at = ToWidget(page, word.box.center());
        QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(page->SelectedText(), word.text);
        // State 1 goes with a selected word and state 2 with its line, as the presses below show.
        QCOMPARE(page->ClickState(), 1);
        QCOMPARE(page->SelectionRects().size(), 1);
        const QRect r = page->SelectionRects().first();
        const QRectF expected(word.box.topLeft() * page->GetZoom(), word.box.bottomRight() * page->GetZoom());
        // QRect::right() is left + width - 1, one pixel short of the real edge. The tolerance of
        // three pixels absorbs that and the rounding.
        QVERIFY2(std::abs(r.left() - expected.left()) < 3 && std::abs(r.right() - expected.right()) < 3,
                 qPrintable(QString("%1 %2 vs %3 %4").arg(r.left()).arg(r.right()).arg(expected.left()).arg(expected.right())));
        // Vertically the rectangle only has to straddle the middle of the word, since readers may
        // give a line different heights.
        QVERIFY(r.top() < expected.center().y() && r.bottom() > expected.center().y());
        // A press inside the word at once takes its line; the next press the word again.
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(page->ClickState(), 2);
        QVERIFY(page->SelectedText().contains(word.text));
        // Rebuilds the outside line from the words whose centres lie within 2 points of the chosen
        // word. They are joined without spaces, to match the squeezed selection.
        QString line;
        for (const Word& w : words)
            if (std::abs(w.box.center().y() - word.box.center().y()) < 2)
                line += w.text;
        QCOMPARE(Squeezed(page->SelectedText()), line);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(page->SelectedText(), word.text);
        // The selection is painted in the selection colour.
        const QImage shot = page->grab().toImage();
        // Samples one pixel inside the left edge at mid height; r still fits, as the last press
        // selected the same word again. White paper and black ink both have equal blue and red, so
        // the check passes only where a bluish tint was painted.
        const QColor inside = shot.pixelColor(QPoint(r.left() + 1, r.center().y()));
        QVERIFY2(inside.blue() > inside.red(), qPrintable(inside.name()));
        // A press away from the selection clears it.
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(page->width() - 3, page->height() - 3));
        QVERIFY(page->SelectedText().isEmpty());
        QVERIFY(page->SelectionRects().isEmpty());
    }

    void dragAndSelectAllAgreeWithOutsideText_data() { wordAndLineByClicks_data(); }
    void dragAndSelectAllAgreeWithOutsideText() {
        QFETCH(QString, file);
        View v;
        DocPage* page = v.Open(Corpus(file));
        QVERIFY(page);
        const QList<Word> words = OutsideWords(Corpus(file), 1);
        QVERIFY(words.size() >= 3);
        // The outside text without whitespace; its length serves below as the yardstick for the
        // selection.
        QString all;
        for (const Word& w : words)
            all += w.text;
        // Reading orders of tables may differ between readers: every outside word is there, and
        // nothing else but symbols without text.
        page->ActSelectAllText();
        const QString selected = Squeezed(page->SelectedText());
        for (const Word& w : words) {
            // Symbols outside the basic plane (flags) have no text of their own in every reader.
            const bool symbol = std::any_of(w.text.begin(), w.text.end(), [](QChar c) { return c.isSurrogate(); });
            QVERIFY2(symbol || selected.contains(w.text), qPrintable(w.text));
        }
        // Finding each word does not rule out extra text, so the length is bounded too: for 1000
        // outside characters the selection may have 950 to 1100.
        QVERIFY2(selected.size() >= all.size() * 0.95 && selected.size() <= all.size() * 1.1,
                 qPrintable(QString("%1 vs %2 characters").arg(selected.size()).arg(all.size())));
        // The page text, the selection and the clipboard must agree with each other exactly,
        // whitespace aside, even where the outside reader differs.
        QCOMPARE(Squeezed(page->GetPageText(true)), selected);
        page->ActCopyText();
        QCOMPARE(Squeezed(QApplication::clipboard()->text()), selected);

        // Hand-tool drag from inside the first word to inside the last word of a later line.
        page->ClearSelection();
        const Word first = words.first();
        // The target is the last word of the second line.
        int lastIndex = words.size() - 1;
        // Negative until the second line is found. That line starts at the first word whose top is
        // more than 1 point below the bottom of the first word; later words within 2 points of its
        // centre push lastIndex on. With a centre of 107, a word centred at 108.5 belongs to the
        // line and one at 119 does not.
        double secondLine = -1;
        for (int i = 0; i < words.size(); ++i) {
            if (secondLine < 0 && words[i].box.top() > first.box.bottom() + 1)
                secondLine = words[i].box.center().y();
            if (secondLine >= 0 && std::abs(words[i].box.center().y() - secondLine) < 2)
                lastIndex = i;
        }
        const Word last = words[lastIndex];
        // Both ends sit 1 point inside their word, so that the first and the last letter are hit
        // and not the gap beside them.
        const QPoint from = ToWidget(page, QPointF(first.box.left() + 1, first.box.center().y()));
        const QPoint to = ToWidget(page, QPointF(last.box.right() - 1, last.box.center().y()));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(page, to);
        // QTest::mouseMove has no argument for buttons, so this event states explicitly that the
        // left one is held during the move.
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
        const QString dragged = Squeezed(page->SelectedText());
        QVERIFY2(dragged.startsWith(first.text), qPrintable(dragged.left(40)));
        for (int i = 0; i <= lastIndex; ++i)
            QVERIFY2(dragged.contains(words[i].text), qPrintable(words[i].text));
        // One rectangle per line after merging.
        QList<double> lines;
        // Counts the distinct lines up to the target: a word starts a new one unless its centre is
        // within 2 points of a centre already listed.
        for (int i = 0; i <= lastIndex; ++i) {
            bool known = false;
            for (double y : lines)
                known = known || std::abs(y - words[i].box.center().y()) < 2;
            if (!known)
                lines.append(words[i].box.center().y());
        }
        // Readers may split or join lines differently, so the count is bounded by half and twice
        // the number of lines: for two lines, 1 to 4 rectangles.
        QVERIFY2(page->SelectionRects().size() >= lines.size() / 2 && page->SelectionRects().size() <= 2 * lines.size(),
                 qPrintable(QString("%1 rects, %2 lines").arg(page->SelectionRects().size()).arg(lines.size())));
    }

    void selectTextModeTakesTheRectangle() {
        const QString file = Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf");
        View v;
        DocPage* page = v.Open(file);
        QVERIFY(page);
        // The mode is set on the document, not on the page, so the next check also proves that it
        // is passed on to the page.
        v.doc->SetEditMode(EditSelectText);
        QCOMPARE(page->GetEditMode(), int(EditSelectText));
        const QList<Word> words = OutsideWords(file, 1);
        const Word first = words.first();
        // A band around the first word only.
        const QPoint from = ToWidget(page, first.box.topLeft() - QPointF(1, 1));
        const QPoint to = ToWidget(page, first.box.bottomRight() + QPointF(1, 1));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        // The selection must already be right while the button is held; the release then leaves it
        // unchanged.
        QCOMPARE(Squeezed(page->SelectedText()), first.text);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(Squeezed(page->SelectedText()), first.text);
        // A new mode drops the selection.
        v.doc->SetEditMode(EditHand);
        QVERIFY(page->SelectedText().isEmpty());
    }

    void searchHits_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("matchCase");
        QTest::newRow("text") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf" << "text" << false;
        QTest::newRow("case") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf" << "This" << true;
        // A needle that is not on the page covers the empty case: no hits, and a Find that fails
        // in both directions.
        QTest::newRow("none") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf" << "zebracrossing" << false;
    }
    void searchHits() {
        QFETCH(QString, file);
        QFETCH(QString, needle);
        QFETCH(bool, matchCase);
        View v;
        DocPage* page = v.Open(Corpus(file));
        QVERIFY(page);
        // The expected hits are whole words with punctuation removed: "text," counts for "text",
        // while "context" does not.
        QList<QRectF> outside;
        for (const Word& w : OutsideWords(Corpus(file), 1)) {
            QString t = w.text;
            t.remove(QRegularExpression(R"([^\w])"));
            if (QString::compare(t, needle, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
                outside.append(w.box);
        }
        // The document's search over this one page, as the view's pages answer it.
        struct OnePage : SearchPages {
            DocPage* page;
            explicit OnePage(DocPage* p) : page(p) {}
            int Count() override { return 1; }
            CPDF_Page* TextSource(int, bool withShapes) override { return page->TextSource(withShapes); }
            QRect HitRect(int, const CFX_FloatRect& rect) override { return page->HitRect(rect); }
        } pages(page);
        // Declared after pages, so the search is destroyed first and its pointer to them stays
        // valid for its whole life.
        DocumentSearch search;
        search.SetPages(&pages);
        QList<search_st_t> hits;
        search.SearchAll(hits, needle, matchCase, true);
        QCOMPARE(hits.size(), outside.size());
        // Hits and outside boxes are paired by index, so the search must also return them in the
        // order of the outside reader.
        for (int i = 0; i < hits.size(); ++i) {
            QVERIFY(hits[i].isText);
            // The context line is HTML with the hit in bold, so the needle is escaped before the
            // comparison. Case is ignored because the line shows the spelling of the page, such as
            // "Text" for "text".
            QVERIFY(hits[i].line.contains("<b>" + needle.toHtmlEscaped() + "</b>", Qt::CaseInsensitive));
            const QRect r = hits[i].rect;
            QVERIFY2(std::abs(r.left() - outside[i].left()) < 3 && std::abs(r.center().y() - outside[i].center().y()) < 4,
                     qPrintable(QString("hit %1 at %2,%3").arg(i).arg(r.left()).arg(r.top())));
        }
        // Find next walks the same hits and wraps to the first; back from the first wraps to the last.
        search_st_t hit;
        // Walks until Find fails or returns a rectangle already collected. With three hits the
        // fourth call gives the first one again and the loop ends with three; with no hits it ends
        // at once.
        QList<QRect> walked;
        while (search.Find(needle, 0, true, matchCase, true, hit) && !walked.contains(hit.rect))
            walked.append(hit.rect);
        QCOMPARE(walked.size(), hits.size());
        for (int i = 0; i < hits.size(); ++i)
            QCOMPARE(walked[i], hits[i].rect);
        search_st_t previous;
        // The walk has wrapped and stands on the first hit, so one step back must lead to the last
        // one.
        QCOMPARE(search.Find(needle, 0, false, matchCase, true, previous), !hits.isEmpty());
        if (!hits.isEmpty()) {
            QCOMPARE(previous.rect, hits.last().rect);
            page->ShowSearchResult(previous);
            QCOMPARE(page->SelectionRects().size(), 1);
            // The comparison is exact, so the last hit has to be spelled on the page just as the
            // needle is.
            QCOMPARE(page->SelectedText(), needle);
        }
    }

    void paintAndRenderMatchTheOutsideRenderer_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("pdflatex") << "samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
        QTest::newRow("images") << "samples/003-pdflatex-image/pdflatex-image.pdf";
        QTest::newRow("forms") << "samples/010-pdflatex-forms/pdflatex-forms.pdf";
    }
    void paintAndRenderMatchTheOutsideRenderer() {
        QFETCH(QString, file);
        // Skips just this data row; the other rows still run.
        if (!QFile::exists(Corpus(file)))
            QSKIP("corpus file missing");
        const QString probe = Probe();
        // A folder for each data row keeps the pictures of earlier rows out of the count below.
        const QString out = tmp.Path("render-" + QString(QTest::currentDataTag()));
        QDir().mkpath(out);
        RunTool(probe, {"render", Corpus(file), "--dpi", "72", "--pages", "1-1", "--out", out});
        const QStringList pngs = QDir(out).entryList({"*.png"});
        // The exit code of the tool is not looked at, so the single picture is the proof that it
        // rendered the page.
        QCOMPARE(pngs.size(), 1);
        const QImage reference(out + "/" + pngs.first());
        View v;
        DocPage* page = v.Open(Corpus(file));
        QVERIFY(page);
        QImage rendered;
        QVERIFY(page->RenderToImage(rendered, 1.0, false, false, true, false, 0));
        // The reference was drawn at 72 dpi, so the screen comparison below holds only at zoom 1.
        QCOMPARE(page->GetZoom(), 1.0);
        // Sizes may differ by the rounding of a fractional page size.
        QVERIFY(std::abs(rendered.width() - reference.width()) <= 1 && std::abs(rendered.height() - reference.height()) <= 1);
        // The sizes may differ by a pixel, so both pictures are cropped to their common part
        // before MeanDifference walks them together.
        const QRect common = rendered.rect().intersected(reference.rect());
        const double renderDiff = MeanDifference(rendered.copy(common), reference.copy(common));
        // The outside render draws at the exact scale, the page view at the whole-pixel size of
        // the zoom: on a page of fractional size the content is shifted by under a pixel.
        QVERIFY2(renderDiff < 4.0, qPrintable(QString::number(renderDiff)));
        // The screen paint at zoom 1, whole and in exposed parts, shows the same page (with the
        // same sub-pixel shift).
        const QImage shot = page->grab().toImage();
        const QRect shown = shot.rect().intersected(reference.rect());
        // Without this check a grab that is too small would be compared on a small overlap and
        // could pass.
        QVERIFY2(shown.width() >= reference.width() - 2 && shown.height() >= reference.height() - 2,
                 qPrintable(QString("shown %1x%2, reference %3x%4").arg(shot.width()).arg(shot.height()).arg(reference.width()).arg(reference.height())));
        const double shotDiff = MeanDifference(shot.copy(shown), reference.copy(shown));
        QVERIFY2(shotDiff < 4.0, qPrintable(QString::number(shotDiff)));
        QImage parts(page->size(), QImage::Format_RGB32);
        // Red makes unpainted areas show up in the mean. White paper against red differs by 510 /
        // 3 = 170, so just one percent left unpainted already adds 1.7, over the limit of 1.0.
        parts.fill(Qt::red);
        const int w = page->width(), h = page->height();
        // The three parts tile the page without gap or overlap, since the widths and heights are
        // taken as remainders: a width of 595 splits into 198 and 397. The target offset puts each
        // part at its own place in the picture.
        for (const QRect& r : {QRect(0, 0, w / 3, h / 2), QRect(w / 3, 0, w - w / 3, h / 2), QRect(0, h / 2, w, h - h / 2)})
            page->render(&parts, r.topLeft(), QRegion(r), QWidget::DrawChildren);
        QVERIFY2(MeanDifference(parts, shot) < 1.0, qPrintable(QString::number(MeanDifference(parts, shot))));
        // Half size rounds half up; the media-box render leaves the page as it was.
        QImage half;
        QVERIFY(page->RenderToImage(half, 0.5, false, true, false, false, 0));
        // Adding 0.5 before floor rounds a half up: a width of 595 points gives 297.5 and so 298
        // pixels.
        QCOMPARE(half.size(), QSize(int(std::floor(page->GetPageWidth() * 0.5 + 0.5)), int(std::floor(page->GetPageHeight() * 0.5 + 0.5))));
        QVERIFY(half.hasAlphaChannel());
        // The translation of the page matrix is noted before the media-box render and compared
        // afterwards, because later painting uses the same engine page.
        const CFX_Matrix before = page->GetEnginePage()->GetPageMatrix();
        QImage media;
        page->RenderMediaBoxToImage(media, 1.0);
        QVERIFY(!media.isNull());
        QCOMPARE(page->GetEnginePage()->GetPageMatrix().e, before.e);
        QCOMPARE(page->GetEnginePage()->GetPageMatrix().f, before.f);
        const QImage print = page->RenderPageImage();
        // This render is at 300 dpi, so a width of 612 points gives 2550 pixels.
        QCOMPARE(print.width(), qRound(page->GetPageWidth() * 300 / 72));
        // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as a whole
        // number.
        QCOMPARE(print.dotsPerMeterX(), 11811);
    }

    void linkClicks() {
        // A page with a go-to link to page 2 over its text, and the corpus file with a web link.
        const QString file = tmp.Path("links.pdf");
        // The link is written as object 1000, but the page does not refer to it yet; the
        // replacement below adds the /Annots entry.
        QVERIFY(WriteFixturePdf(file, NumberedPages(2), QByteArray(),
                                {"<< /Type /Annot /Subtype /Link /Rect [30 730 200 760] /Border [0 0 0] "
                                 "/Dest [12 0 R /Fit] >>"}));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // The inserted text shifts the bytes after it, so the offsets in the cross-reference table
        // no longer fit until qpdf has rewritten the file.
        bytes.replace("/Contents 11 0 R >>", "/Contents 11 0 R /Annots [1000 0 R] >>");
        const QString fixed = tmp.Path("links-fixed.pdf");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        RunTool("qpdf", {file, fixed});  // writes the offsets anew
        QVERIFY(QFile::exists(fixed));

        View v;
        DocPage* page = v.Open(fixed);
        QVERIFY(page);
        // The spies must exist before the click, since they record only signals emitted after
        // their construction.
        QSignalSpy dests(page, &PageWidget::runDest), actions(page, &PageWidget::runAction),
            changes(page, &PageWidget::changeShapes);
        // PDF y 745 is the middle of the link's 730 to 760 and lies 792 - 745 = 47 points below
        // the top of the page; x 100 is inside 30 to 200.
        const QPoint onLink = ToWidget(page, QPointF(100, 792 - 745));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, onLink);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, onLink);
        QCOMPARE(dests.count(), 1);
        QCOMPARE(actions.count(), 0);
        QCOMPARE(changes.count(), 0);  // a link click is no page change
        QSignalSpy pages(v.doc, &QPDFDocument::goToPage);
        QCOMPARE(pages.count(), 0);

        // A press on empty page scrolls with the closed hand; on text it starts a text drag.
        QSignalSpy moves(page, &PageWidget::moveDoc);
        const QPoint empty = ToWidget(page, QPointF(300, 500));
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, empty);
        QCOMPARE(page->cursor().shape(), Qt::ClosedHandCursor);
        QMouseEvent move(QEvent::MouseMove, empty + QPoint(0, 40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, empty + QPoint(0, 40));
        // The single move is reported once, and the second argument is the vertical distance of 40
        // pixels.
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.first().at(1).toInt(), 40);

        View web;
        DocPage* webPage = web.Open(Corpus("samples/016-libre-office-link/libre-office-link.pdf"));
        QVERIFY(webPage);
        QSignalSpy webActions(webPage, &PageWidget::runAction), status(webPage, &PageWidget::showStatusBarMessage);
        // The page is 841.89 points high, so y 778 becomes 63.89 from the top.
        const QPoint onWeb = ToWidget(webPage, QPointF(150, 841.89 - 778));
        QTest::mouseMove(webPage, onWeb);
        // No button is held, so this is a plain hover, which must show the link's target without
        // following it.
        QMouseEvent hover(QEvent::MouseMove, onWeb, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(webPage, &hover);
        // Both the QTest move and the hand-made event may report the link, so the count is a lower
        // bound and the last message is the one compared.
        QVERIFY(status.count() >= 1);
        QCOMPARE(status.last().at(0).toString(), QString("https://martin-thoma.com/"));
        QTest::mouseClick(webPage, Qt::LeftButton, Qt::NoModifier, onWeb);
        QCOMPARE(webActions.count(), 1);
        // A web link is reported through runAction, while the go-to link above went through
        // runDest.
        QCOMPARE(webActions.first().at(0).value<CPDF_Action>().GetTypeName(), CFX_ByteString("URI"));
    }

    void snapshotCopiesTheBand() {
        View v;
        DocPage* page = v.Open(Corpus("samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf"));
        QVERIFY(page);
        v.doc->SetEditMode(EditSnapshot);
        // Emptied first, so that an image left by something else cannot pass for the snapshot.
        QApplication::clipboard()->clear();
        const QPoint from(90, 80), to(290, 130);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
        const QImage image = QApplication::clipboard()->image();
        QVERIFY(!image.isNull());
        // The copy is made at 300 dpi whatever the zoom. Both corners count, so the band is 201 x
        // 51 pixels; at zoom 1 the factor 4.1667 gives about 837.5 x 212.5.
        const double s = 300.0 / 72.0 / page->GetZoom();
        QVERIFY2(std::abs(image.width() - 201 * s) < 3 && std::abs(image.height() - 51 * s) < 3,
                 qPrintable(QString("%1x%2").arg(image.width()).arg(image.height())));
        // The band holds the first words: dark pixels are there.
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        QVERIFY(dark > 100);
    }

    void typingIntoAFieldIsSaved() {
        const QString file = Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf");
        View v;
        DocPage* page = v.Open(file);
        QVERIFY(page);
        QVERIFY(v.doc->GetFormHandle());
        QVERIFY(page->HasFormWidgets());
        // The typed keys are meant for the form field, so the page widget takes the focus first.
        page->setFocus();
        // The text field "Name" at [182.198 650.66 269.23 668.194].
        const QPoint inField = ToWidget(page, QPointF(220, 792 - 659));
        QMouseEvent hover(QEvent::MouseMove, inField, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &hover);
        // The text cursor shows that the point hits the field before anything is typed.
        QCOMPARE(page->cursor().shape(), Qt::IBeamCursor);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, inField);
        QTest::keyClicks(page, "Hello");
        // Removes the "o" of "Hello"; the next keys "o W" then give "Hello W", so the result
        // depends on the deletion having worked.
        QTest::keyClick(page, Qt::Key_Backspace);
        QTest::keyClicks(page, "o W");
        bool selectAll = false, hasText = false, hasComment = false;
        // Returns true while a text field is being edited; the three outputs are not examined.
        QVERIFY(page->GetTextEditState(selectAll, hasText, hasComment));
        const QString saved = tmp.Path("filled.pdf");
        // Saved while the field is still being edited: no click or key has ended the edit, so the
        // save itself has to take in the typed text.
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        // qpdf exits with 3 when it found warnings but no errors, which is accepted here.
        QVERIFY2(code == 0 || code == 3, qPrintable(check));
        const QString fields = RunTool(Probe(), {"fields", saved});
        QVERIFY2(fields.contains("\"value\": \"Hello W\""), qPrintable(fields));
        // The outside reader sees the typed text on the page.
        QVERIFY2(RunTool("pdftotext", {saved, "-"}).contains("Hello W"), "typed text not drawn");

        // A press on the check box toggles it through the form filler.
        const QPoint onCheck = ToWidget(page, QPointF(189, 792 - 632));
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, onCheck);
        const QString toggled = tmp.Path("checked.pdf");
        QVERIFY(v.doc->SaveFile(toggled, nullptr, false));
        const QString after = RunTool(Probe(), {"fields", toggled});
        // The output covers the fields of the whole document, so none of them may still report
        // "Off" after the toggle.
        QVERIFY2(!after.contains("\"value\": \"Off\""), qPrintable(after));
    }
};

// The test class with Q_OBJECT is defined in a source file, not a header, so its moc output is
// included after it.
QTEST_MAIN(TestDocPage)
#include "tst_docpage.moc"
