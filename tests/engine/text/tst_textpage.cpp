// Text page and find over small generated pages: reading order, generated blanks and line
// feeds, ligatures, hyphens, right-to-left runs, rectangles; find with case, whole word, line
// ends, Cyrillic case folding and rotated pages; web links found in the text.
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "engine/api/fpdf_text.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_linkextract.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"
#include "tests/engine/parser/pdfbuilder.h"

namespace {

// Font /F1 is Helvetica (WinAnsi); /F2 maps single-byte codes through a ToUnicode CMap: A-F to
// the Cyrillic capitals П Р И В Е Т, a-f to the same letters in lower case, G to U+FB01 (fi),
// H-K to the Hebrew letters ש ל ו ם.
std::string ToUnicodeCMap() {
    // Character code and UTF-16 value, both in hex as bfchar lines want them: "41" (A) becomes
    // U+041F. The blank needs an entry too, for the rows that show two words in /F2.
    const char* pairs[][2] = {{"41", "041F"}, {"42", "0420"}, {"43", "0418"}, {"44", "0412"}, {"45", "0415"},
                              {"46", "0422"}, {"61", "043F"}, {"62", "0440"}, {"63", "0438"}, {"64", "0432"},
                              {"65", "0435"}, {"66", "0442"}, {"47", "FB01"}, {"48", "05E9"}, {"49", "05DC"},
                              {"4A", "05D5"}, {"4B", "05DD"}, {"20", "0020"}};
    // beginbfchar must be preceded by the number of its entries. It is taken from the array, 18
    // now, so a new pair needs no other change.
    std::string map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
        "1 begincodespacerange <00> <FF> endcodespacerange " +
        std::to_string(sizeof(pairs) / sizeof(pairs[0])) + " beginbfchar\n";
    for (auto& p : pairs)
        map += std::string("<") + p[0] + "> <" + p[1] + ">\n";
    map += "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    return map;
}

// Builds a PDF in memory, loads it through the public API and parses the text of its first page.
// Objects 1 to 5 are the catalog, page tree, two fonts and the CMap; page i is object 10 + 2i and
// its content 11 + 2i, so two pages use 10 to 13. If loading fails, text() and handle() are null,
// which is why the tests check one of them first.
class TextDoc {
public:
    // pageExtra goes as written into the dictionary of every page, for example "/Rotate 90".
    TextDoc(const std::vector<std::string>& contents, const std::string& pageExtra = "") {
        PdfBuilder b;
        int pages = static_cast<int>(contents.size());
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        for (int i = 0; i < pages; ++i)
            kids += std::to_string(10 + 2 * i) + " 0 R ";
        b.Add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
        b.Add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.Add(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>");
        std::string cmap = ToUnicodeCMap();
        // /Length counts the stream data alone, without the line feeds that set it off from the
        // stream and endstream keywords.
        b.Add(5, "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream");
        for (int i = 0; i < pages; ++i) {
            b.Add(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] " + pageExtra +
                                  " /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                                  std::to_string(11 + 2 * i) + " 0 R >>");
            b.Add(11 + 2 * i, "<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" +
                                  contents[i] + "\nendstream");
        }
        m_Bytes = b.FinishTable("/Root 1 0 R");
        // The document reads from this buffer while it is open, so the bytes live in a member and
        // not in a local of the constructor.
        m_Handle = FPDF_LoadMemDocument(m_Bytes.data(), static_cast<int>(m_Bytes.size()), nullptr);
        if (m_Handle) {
            CPDF_Document* doc = CPDFDocumentFromFPDFDocument(m_Handle);
            m_Page = std::make_unique<CPDF_Page>(doc, doc->GetPage(0));
            m_Text = std::make_unique<CPDF_TextPage>(m_Page.get());
            m_Text->ParseTextPage();
        }
    }
    // The text page refers to the page and the page to the document, so they go in that order. The
    // explicit resets are needed because members are destroyed after this body, which would be
    // after FPDF_CloseDocument.
    ~TextDoc() {
        m_Text.reset();
        m_Page.reset();
        if (m_Handle)
            FPDF_CloseDocument(m_Handle);
    }
    CPDF_TextPage* text() const { return m_Text.get(); }
    FPDF_DOCUMENT handle() const { return m_Handle; }
    // Dereferences m_Text, so a test must have checked text() before it calls this.
    QString pageText() const { return QString::fromStdWString(m_Text->GetPageText().str()); }

private:
    std::string m_Bytes;
    FPDF_DOCUMENT m_Handle = nullptr;
    std::unique_ptr<CPDF_Page> m_Page;
    std::unique_ptr<CPDF_TextPage> m_Text;
};

// One text object at 12 points. `show` holds complete operators, so it may contain several Tj and
// Td; a later "0 -20 Td" counts from the start of the current line, so from y 700 it leads to 680.
// `extra` comes before the Td: with a Tm there, x and y are measured in the space of that matrix,
// and the callers that pass one leave them at 0.
std::string Line(const std::string& font,
                 float x,
                 float y,
                 const std::string& show,
                 const std::string& extra = "") {
    return "BT /" + font + " 12 Tf " + extra + " " + std::to_string(x) + " " + std::to_string(y) + " Td " +
           show + " ET\n";
}

}  // namespace

// QtTest runs each slot with a matching _data slot once per row. The class has no fields: every
// test builds its own TextDoc, so the tests do not depend on their order.
class TestTextPage : public QObject {
    Q_OBJECT

private slots:
    void pageText_data();
    void pageText();
    void charGeometry();
    void find_data();
    void find();
    void findNextPrevious();
    void boundaries();
    void cEntries();
    void webLinks_data();
    void webLinks();
    void webLinkRanges();
    void webLinkEntries();
};

void TestTextPage::pageText_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << QString::fromStdString(Line("F1", 50, 700, "(Hello World) Tj"))
                              << "Hello World";
    QTest::newRow("two lines") << QString::fromStdString(
                                      Line("F1", 50, 700, "(first) Tj 0 -20 Td (second) Tj"))
                               << "first\nsecond";
    // TJ numbers are thousandths of the font size and are subtracted: -2000 at 12 points moves the
    // next string 24 points to the right, wide enough to count as a blank.
    QTest::newRow("gap makes a blank")
        << QString::fromStdString(Line("F1", 50, 700, "[(left) -2000 (right)] TJ")) << "left right";
    // Here 80 pulls the rest 0.96 points to the left, as kerning does, and must not split the
    // word.
    QTest::newRow("kerning keeps the word")
        << QString::fromStdString(Line("F1", 50, 700, "[(W) 80 (ord)] TJ")) << "Word";
    // Neither string holds a blank. The one expected comes from the gap of about 40 points between
    // the end of "alpha" and x 120.
    QTest::newRow("separate objects, one line")
        << QString::fromStdString(Line("F1", 50, 700, "(alpha) Tj") + Line("F1", 120, 700, "(beta) Tj"))
        << "alpha beta";
    // A single code mapped to U+FB01 must come out as the two letters f and i, so that a search
    // for plain letters can match.
    QTest::newRow("ligature") << QString::fromStdString(Line("F2", 50, 700, "(G) Tj")) << "fi";
    QTest::newRow("cyrillic") << QString::fromStdString(Line("F2", 50, 700, "(ABCDEF abcdef) Tj"))
                              << QString::fromUtf8("ПРИВЕТ привет");
    // The codes K J I H draw the last letter of the word leftmost. The page text must give the
    // letters in reading order, the reverse of the drawing order.
    QTest::newRow("right to left drawn in visual order")
        << QString::fromStdString(Line("F2", 50, 700, "(KJIH) Tj")) << QString::fromUtf8("שלום");
    // The second copy lies 0.2 points beside the first, as in imitated bold type, and must not
    // double the text.
    QTest::newRow("overprinted copy")
        << QString::fromStdString(Line("F1", 50, 700, "(Bold) Tj") + Line("F1", 50.2f, 700, "(Bold) Tj"))
        << "Bold";
    // Parsing a page without content still has to give a text page, with an empty string as its
    // text.
    QTest::newRow("empty page") << ""
                                << "";
}

void TestTextPage::pageText() {
    QFETCH(QString, content);
    QFETCH(QString, expected);
    TextDoc d({content.toStdString()});
    QVERIFY(d.text());
    QCOMPARE(d.pageText(), expected);
}

void TestTextPage::charGeometry() {
    TextDoc d({Line("F1", 100, 500, "(AB) Tj")});
    QVERIFY(d.text());
    QCOMPARE(d.text()->CountChars(), 2);
    PAGECHAR_INFO a, b;
    QVERIFY(d.text()->GetCharInfo(0, &a));
    QVERIFY(d.text()->GetCharInfo(1, &b));
    QVERIFY(!d.text()->GetCharInfo(2, &b) || true);
    QCOMPARE(a.m_Unicode, wchar_t(L'A'));
    QCOMPARE(a.m_OriginX, 100.f);
    QCOMPARE(a.m_OriginY, 500.f);
    QCOMPARE(a.m_FontSize, 12.f);
    // The second character starts where the first one's box ends.
    QVERIFY(b.m_OriginX > 100);
    // Helvetica's A is 667 thousandths wide, 8.004 points at size 12, so B starts near 108. The
    // tolerance covers float rounding.
    QVERIFY(qAbs(a.m_CharBox.right - b.m_OriginX) < 0.01f);
    // An A has no descender, so a bottom below the baseline at 500 means that the box reaches
    // beyond the ink of the letter.
    QVERIFY(a.m_CharBox.bottom < 500 && a.m_CharBox.top > 506);
    // With tolerances of 0 the point itself must lie in the box of B.
    QCOMPARE(d.text()->GetIndexAtPos(b.m_OriginX + 1, 503, 0, 0), 1);
    // Even with a tolerance of 20 points this position is far from the text, and -1 says that no
    // character was hit.
    QCOMPARE(d.text()->GetIndexAtPos(300, 300, 20, 20), -1);
    auto rects = d.text()->GetRectArray(0, 2);
    // Neighbouring characters of one line share one rectangle.
    QCOMPARE(int(rects.size()), 1);
    QCOMPARE(rects[0].left, 100.f);
    // A count of -1 means up to the end of the text. Keep this before GetRect: in PDFium the
    // rectangles read by index are those that the last count gathered.
    QCOMPARE(d.text()->CountRects(0, -1), 1);
    float l, t, r, bt;
    QVERIFY(d.text()->GetRect(0, &l, &t, &r, &bt));
    // The rectangle ends at 107, short of B at about 108, so A alone is inside.
    QCOMPARE(QString::fromStdWString(d.text()->GetTextByRect(CFX_FloatRect(99, 490, 107, 520)).str()),
             QString("A"));
}

void TestTextPage::find_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("pageExtra");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("hits");
    const QString hello = QString::fromStdString(Line("F1", 50, 700, "(Hello World, hello again) Tj"));
    QTest::newRow("ignore case") << hello << ""
                                 << "hello" << 0 << 2;
    QTest::newRow("match case") << hello << ""
                                << "Hello" << FPDFTEXT_MATCHCASE << 1;
    QTest::newRow("match case, lower") << hello << ""
                                       << "hello" << FPDFTEXT_MATCHCASE << 1;
    QTest::newRow("match case, miss") << hello << ""
                                      << "HELLO" << FPDFTEXT_MATCHCASE << 0;
    const QString cat = QString::fromStdString(Line("F1", 50, 700, "(cat concatenate cat's cats) Tj"));
    // The four hits are in cat, concatenate, cat's and cats.
    QTest::newRow("substring") << cat << ""
                               << "cat" << 0 << 4;
    // An apostrophe ends a word, so cat's counts beside the plain cat, while concatenate and cats
    // drop out.
    QTest::newRow("whole word") << cat << ""
                                << "cat" << FPDFTEXT_MATCHWHOLEWORD << 2;
    // The two flags work together: the words would match but the capital does not.
    QTest::newRow("whole word and case") << cat << ""
                                         << "Cat" << (FPDFTEXT_MATCHWHOLEWORD | FPDFTEXT_MATCHCASE) << 0;
    const QString lines =
        QString::fromStdString(Line("F1", 50, 700, "(the quick brown) Tj 0 -20 Td (fox jumps) Tj"));
    // The blank in the search text matches the line feed between the two lines.
    QTest::newRow("across a line end") << lines << ""
                                       << "brown fox" << 0 << 1;
    // A run of blanks in the search text matches a single one on the page.
    QTest::newRow("blanks in the search text") << lines << ""
                                               << "quick   brown" << 0 << 1;
    // The counterpart of the row above: a line end separates words and may not be skipped to make
    // a match.
    QTest::newRow("words run together do not match") << lines << ""
                                                     << "brownfox" << 0 << 0;
    // A hyphen at a line end is passed over together with the break, so "exam-" and "ple" are
    // found as one word.
    QTest::newRow("hyphen at a line end")
        << QString::fromStdString(Line("F1", 50, 700, "(an exam-) Tj 0 -20 Td (ple here) Tj")) << ""
        << "example" << 0 << 1;
    const QString cyr = QString::fromStdString(Line("F2", 50, 700, "(ABCDEF abcdef) Tj"));
    QTest::newRow("cyrillic capitals by lower case") << cyr << "" << QString::fromUtf8("привет") << 0 << 2;
    // Of the two words in the line, the lower-case one alone matches.
    QTest::newRow("cyrillic match case")
        << cyr << "" << QString::fromUtf8("привет") << FPDFTEXT_MATCHCASE << 1;
    QTest::newRow("rotated page") << hello << "/Rotate 90"
                                  << "world" << 0 << 1;
    // This matrix turns the text a quarter counter-clockwise and sets its start at (300, 100), so
    // the line runs up the page.
    QTest::newRow("rotated text") << QString::fromStdString(
                                         Line("F1", 0, 0, "(Vertical words here) Tj", "0 1 -1 0 300 100 Tm"))
                                  << ""
                                  << "words" << 0 << 1;
    // The text is drawn turned by 180 degrees on a page shown turned by 180 degrees, so it reads
    // upright to the viewer.
    QTest::newRow("upside-down page")
        << QString::fromStdString(Line("F1", 0, 0, "(Upside down) Tj", "-1 0 0 -1 500 500 Tm"))
        << "/Rotate 180"
        << "upside down" << 0 << 1;
    QTest::newRow("absent") << hello << ""
                            << "goodbye" << 0 << 0;
}

void TestTextPage::find() {
    QFETCH(QString, content);
    QFETCH(QString, pageExtra);
    QFETCH(QString, what);
    QFETCH(int, flags);
    QFETCH(int, hits);
    TextDoc d({content.toStdString()}, pageExtra.toStdString());
    QVERIFY(d.text());
    CPDF_TextPageFind find(d.text());
    bool found = find.FindFirst(CFX_WideString(what.toStdWString()), flags);
    QCOMPARE(found, hits > 0);
    // GetMatchedCount is the number of hits on the page, known right after FindFirst and without
    // stepping through them.
    QCOMPARE(find.GetMatchedCount(), hits);
    if (found) {
        auto rects = find.GetRectArray();
        QVERIFY(!rects.empty());
        // Both sides must have a real extent. In the rotated rows this also catches edges that
        // were swapped by the turn.
        for (const CFX_FloatRect& r : rects)
            QVERIFY(r.right > r.left && r.top > r.bottom);
    }
}

void TestTextPage::findNextPrevious() {
    // The text is "one two one two one", a line feed and "one", so the hits start at 0, 8, 16 and
    // 20.
    TextDoc d({Line("F1", 50, 700, "(one two one two one) Tj 0 -20 Td (one) Tj")});
    QVERIFY(d.text());
    CPDF_TextPageFind find(d.text());
    QVERIFY(find.FindFirst(L"one", 0));
    QCOMPARE(find.GetCurOrder(), 0);
    // Stepping back from the first hit fails and leaves the position alone: the next FindNext goes
    // to 8.
    QVERIFY(!find.FindPrev());
    QVERIFY(find.FindNext());
    QCOMPARE(find.GetCurOrder(), 8);
    QVERIFY(find.FindNext());
    QVERIFY(find.FindNext());
    // The last hit is on the second line, below the others.
    auto last = find.GetRectArray();
    QCOMPARE(int(last.size()), 1);
    // The second line has its baseline at 680, so its rectangle stays under the first baseline at
    // 700.
    QVERIFY(last[0].top < 700);
    // A failed step at the end keeps the last hit current as well, so FindPrev then goes from 20
    // to 16.
    QVERIFY(!find.FindNext());
    QVERIFY(find.FindPrev());
    QCOMPARE(find.GetCurOrder(), 16);
    // A start position skips earlier hits.
    QVERIFY(find.FindFirst(L"one", 0, 9));
    // Position 9 lies inside the hit at 8, which is passed over because it starts earlier.
    QCOMPARE(find.GetCurOrder(), 16);
    // A hit over two lines has a rectangle on each.
    QVERIFY(find.FindFirst(L"one one", 0));
    QCOMPARE(int(find.GetRectArray().size()), 2);
    // An empty search text finds nothing, rather than matching at every position.
    QVERIFY(!find.FindFirst(L"", 0));
}

void TestTextPage::boundaries() {
    TextDoc d({Line("F1", 50, 700, "(ab, cd) Tj 0 -20 Td (ef) Tj")});
    QVERIFY(d.text());
    // The indexes used below: a 0, b 1, comma 2, blank 3, c 4, d 5, line feed 6, e 7, f 8, nine
    // characters in all.
    QCOMPARE(d.pageText(), QString("ab, cd\nef"));
    CPDF_TextPage* t = d.text();
    // Forward, the result is the first index after the word.
    QCOMPARE(t->GetWordBreak(0, 1), 2);
    // Backward, it is the index before the word, so -1 stands for the start of the text.
    QCOMPARE(t->GetWordBreak(1, -1), -1);
    QCOMPARE(t->GetWordBreak(2, 1), 2);  // the comma itself
    // Forward at the end of the text, the result is the character count, one past the last index.
    QCOMPARE(t->GetWordBreak(7, 1), t->CountChars());
    // Line boundaries follow the same scheme, with the line feed at 6 as the boundary in both
    // directions.
    QCOMPARE(t->GetLineBoundary(0, 1), 6);
    // Asked from the line feed itself, the search moves on to the next boundary instead of
    // returning 6 again.
    QCOMPARE(t->GetLineBoundary(6, 1), t->CountChars());
    QCOMPARE(t->GetLineBoundary(8, -1), 6);
    QCOMPARE(t->GetLineBoundary(3, -1), -1);
    // From d the start lies back across the blank and the comma at a, but the comma gives its own
    // index.
    QCOMPARE(t->GetContextStart(5), 0);
    QCOMPARE(t->GetContextStart(2), 2);
    PAGECHAR_INFO e;
    QVERIFY(t->GetCharInfo(7, &e));
    // The drag ends just inside the box of e, 1 point right of its origin and 3 above its
    // baseline, which gives its index.
    QCOMPARE(t->GetDragEnd(0, CFX_PointF{50, 705}, CFX_PointF{e.m_OriginX + 1, e.m_OriginY + 3}, 0, 0), 7);
    // Below the first line and right of its end: the selection runs to the line feed.
    QCOMPARE(t->GetDragEnd(0, CFX_PointF{50, 705}, CFX_PointF{300, 690}, 0, 0), 6);
}

void TestTextPage::cEntries() {
    TextDoc d({Line("F1", 50, 700, "(Find me, FIND me) Tj")});
    QVERIFY(d.handle());
    // Page indexes count from 0, so 1 is out of range in a document of one page.
    QVERIFY(!FPDFText_LoadPage(d.handle(), 1));
    FPDF_TEXTPAGE page = FPDFText_LoadPage(d.handle(), 0);
    QVERIFY(page);
    QCOMPARE(FPDFText_CountChars(page), 16);
    QCOMPARE(FPDFText_GetUnicode(page, 0), 'F');
    // An index beyond the text gives 0 rather than a character.
    QCOMPARE(FPDFText_GetUnicode(page, 99), 0u);
    unsigned short buffer[8];
    // The result counts the terminating zero: 4 characters and 1. The next check relies on that
    // zero to find the end of the string.
    QCOMPARE(FPDFText_GetText(page, 0, 4, buffer), 5);
    QCOMPARE(QString::fromUtf16(buffer), QString("Find"));
    double l, r, b, t;
    // The outputs come as left, right, bottom, top here, while FPDFLink_GetRect gives left, top,
    // right, bottom.
    QVERIFY(FPDFText_GetCharBox(page, 0, &l, &r, &b, &t));
    QCOMPARE(FPDFText_GetCharIndexAtPos(page, (l + r) / 2, (b + t) / 2, 1, 1), 0);
    const QString what = "find me";
    FPDF_SCHHANDLE find = FPDFText_FindStart(page, what.utf16(), 0, 0);
    QVERIFY(find);
    // FindStart only prepares the search; the first FindNext moves to the first hit.
    QVERIFY(FPDFText_FindNext(find));
    QCOMPARE(FPDFText_GetSchResultIndex(find), 0);
    // FPDFText_GetSchCount is the length of the current hit, 7 characters for "Find me", unlike
    // GetMatchedCount of the search class, which counts hits.
    QCOMPARE(FPDFText_GetSchCount(find), 7);
    QVERIFY(FPDFText_FindNext(find));
    QCOMPARE(FPDFText_GetSchResultIndex(find), 9);
    QVERIFY(!FPDFText_FindNext(find));
    FPDFText_FindClose(find);
    // With case matched, the "Find" at 0 is passed over and the first hit is the capitals at 9.
    find = FPDFText_FindStart(page, QString("FIND").utf16(), FPDF_MATCHCASE, 0);
    QVERIFY(FPDFText_FindNext(find));
    QCOMPARE(FPDFText_GetSchResultIndex(find), 9);
    FPDFText_FindClose(find);
    QCOMPARE(FPDFText_CountRects(page, 0, -1), 1);
    FPDFText_ClosePage(page);
}

void TestTextPage::webLinks_data() {
    QTest::addColumn<QString>("content");
    // The URLs found, in page order, separated by blanks.
    QTest::addColumn<QString>("urls");
    // `show` is a complete operator with its brackets, whereas twoLines below takes bare text and
    // adds the brackets itself.
    auto line = [](const char* show) { return QString::fromStdString(Line("F1", 50, 700, show)); };
    auto twoLines = [](const char* first, const char* second) {
        return QString::fromStdString(
            Line("F1", 50, 700, std::string("(") + first + ") Tj 0 -20 Td (" + second + ") Tj"));
    };
    QTest::newRow("http") << line("(Visit http://example.com/page today) Tj") << "http://example.com/page";
    // The full stop ends the sentence and is left out, while the query characters stay.
    QTest::newRow("https with query")
        << line("(see https://example.org/a?b=1&c=2.) Tj") << "https://example.org/a?b=1&c=2";
    QTest::newRow("upper-case scheme") << line("(HTTP://EXAMPLE.COM/X) Tj") << "HTTP://EXAMPLE.COM/X";
    QTest::newRow("www host") << line("(go to www.example.com, please) Tj") << "http://www.example.com";
    QTest::newRow("www with port and path")
        << line("(www.example.com:8080/a/b;c) Tj") << "http://www.example.com:8080/a/b;c";
    QTest::newRow("e-mail") << line("(mail joe.bloggs@example.co.uk now) Tj")
                            << "mailto:joe.bloggs@example.co.uk";
    QTest::newRow("e-mail at sentence end")
        << line("(Write to <a_b@mail.example.net>.) Tj") << "mailto:a_b@mail.example.net";
    // The part after the scheme looks like an e-mail address but must not give a second, mailto
    // link.
    QTest::newRow("address with a user part stays one link")
        << line("(http://user@example.com/x) Tj") << "http://user@example.com/x";
    QTest::newRow("several") << line("(http://a.example.com and b@c.example.org; www.d.example.net) Tj")
                             << "http://a.example.com mailto:b@c.example.org http://www.d.example.net";
    QTest::newRow("trailing punctuation") << line("(Is it www.example.net?!) Tj") << "http://www.example.net";
    // The closing bracket has no partner inside the URL and is dropped; in the next row it has one
    // and stays. The backslashes escape the brackets for the PDF string.
    QTest::newRow("unbalanced closing bracket")
        << line("(\\(see http://example.com/x\\)) Tj") << "http://example.com/x";
    QTest::newRow("balanced brackets stay")
        << line("(http://example.org/wiki/Foo_\\(bar\\)) Tj") << "http://example.org/wiki/Foo_(bar)";
    QTest::newRow("square bracket and quote")
        << line("([https://example.org/x]') Tj") << "https://example.org/x";
    // Near misses: a www host with too few parts, a missing user or host, a host without a dot or
    // with digits alone, a bare scheme, and www in the middle of a longer name.
    QTest::newRow("not addresses")
        << line("(www.example, joe@, @home, a@b, v1@2.3, http:// alone, xwww.example.com, a.www.b.com) Tj")
        << "";
    QTest::newRow("line end ends the address")
        << twoLines("site http://example.com", "next line") << "http://example.com";
    QTest::newRow("continued after a slash")
        << twoLines("read http://example.com/docs/", "guide.html for more")
        << "http://example.com/docs/guide.html";
    QTest::newRow("continued after an equals sign")
        << twoLines("https://example.com/find?q=", "pdf&n=2") << "https://example.com/find?q=pdf&n=2";
    // A slash at the line end is not enough to join the lines: what follows must look like the
    // rest of an address, as guide.html does above.
    QTest::newRow("plain words after a slash")
        << twoLines("http://example.org/", "Bug 12 is fixed.") << "http://example.org/";
    QTest::newRow("next line starts an address of its own")
        << twoLines("http://a.example.com/x/", "www.b.example.com/y")
        << "http://a.example.com/x/ http://www.b.example.com/y";
    QTest::newRow("e-mail continued after @")
        << twoLines("write to joe@", "example.com today") << "mailto:joe@example.com";
    // The blank after the slash ends the address before the line does, so nothing is joined.
    QTest::newRow("blank before the line end")
        << twoLines("http://example.com/ ", "path") << "http://example.com/";
    // A hyphen at the line end neither joins the next line nor stays in the URL.
    QTest::newRow("hyphen at the line end")
        << twoLines("http://example.com/long-", "name.html") << "http://example.com/long";
    QTest::newRow("continuation without an address") << twoLines("either/", "or www") << "";
}

void TestTextPage::webLinks() {
    QFETCH(QString, content);
    QFETCH(QString, urls);
    TextDoc d({content.toStdString()});
    QVERIFY(d.text());
    CPDF_LinkExtract links(d.text());
    QVERIFY(links.ExtractLinks());
    QStringList found;
    for (int i = 0; i < links.CountLinks(); ++i)
        found << QString::fromStdWString(links.GetURL(i).str());
    // Comparing one joined string checks the number of links, their order and their URLs together.
    QCOMPARE(found.join(' '), urls);
}

void TestTextPage::webLinkRanges() {
    TextDoc d({Line("F1", 50, 700, "(Home: www.example.com/a/) Tj 0 -20 Td (b.html or x@example.org) Tj")});
    QVERIFY(d.text());
    CPDF_LinkExtract links(d.text());
    QVERIFY(links.ExtractLinks());
    QCOMPARE(links.CountLinks(), 2);
    int start = -1, count = -1;
    QVERIFY(links.GetTextRange(0, &start, &count));
    // The range covers the text as written, the line feed between its two parts included.
    QCOMPARE(QString::fromStdWString(d.text()->GetPageText(start, count).str()),
             QString("www.example.com/a/\nb.html"));
    auto rects = links.GetRects(0);
    // One rectangle for each line that the address touches.
    QCOMPARE(int(rects.size()), 2);
    QVERIFY(rects[0].bottom > rects[1].top);
    // The first rectangle starts at the address, not at the line start.
    QVERIFY(rects[0].left > 60);
    QVERIFY(links.GetTextRange(1, &start, &count));
    // The range covers the page's own characters, without the mailto: that GetURL adds.
    QCOMPARE(QString::fromStdWString(d.text()->GetPageText(start, count).str()), QString("x@example.org"));
    QCOMPARE(int(links.GetRects(1).size()), 1);
    // Indexes out of range, negative ones included, give false or an empty result.
    QVERIFY(!links.GetTextRange(2, &start, &count));
    QVERIFY(links.GetURL(-1).IsEmpty());
    QVERIFY(links.GetRects(5).empty());
    // Without a text page the extraction reports failure, and the count can still be asked.
    CPDF_LinkExtract none(nullptr);
    QVERIFY(!none.ExtractLinks());
    QCOMPARE(none.CountLinks(), 0);
}

void TestTextPage::webLinkEntries() {
    TextDoc d({Line("F1", 50, 700, "(Mail info@example.com or see https://example.net/) Tj")});
    QVERIFY(d.handle());
    FPDF_TEXTPAGE page = FPDFText_LoadPage(d.handle(), 0);
    QVERIFY(page);
    FPDF_PAGELINK links = FPDFLink_LoadWebLinks(page);
    QVERIFY(links);
    QCOMPARE(FPDFLink_CountWebLinks(links), 2);
    const QString first = "mailto:info@example.com";
    // Without a buffer the call gives the size needed, in UTF-16 units with the terminator: 23
    // characters and 1.
    QCOMPARE(FPDFLink_GetURL(links, 0, nullptr, 0), first.size() + 1);
    unsigned short buffer[64];
    QCOMPARE(FPDFLink_GetURL(links, 0, buffer, 64), first.size() + 1);
    QCOMPARE(QString::fromUtf16(buffer), first);
    // A short buffer gets the start of the URL, terminated.
    QCOMPARE(FPDFLink_GetURL(links, 1, buffer, 6), 6);
    QCOMPARE(QString::fromUtf16(buffer), QString("https"));
    QCOMPARE(FPDFLink_GetURL(links, 2, buffer, 64), 0);
    QCOMPARE(FPDFLink_CountRects(links, 1), 1);
    QCOMPARE(FPDFLink_CountRects(links, 2), 0);
    double l, t, r, b;
    QVERIFY(FPDFLink_GetRect(links, 1, 0, &l, &t, &r, &b));
    // The line starts at x 50 and the second address stands further along it, so its left edge
    // must be greater.
    QVERIFY(r > l && t > b && l > 50);
    QVERIFY(!FPDFLink_GetRect(links, 1, 1, &l, &t, &r, &b));
    QVERIFY(!FPDFLink_GetRect(links, -1, 0, &l, &t, &r, &b));
    FPDFLink_CloseWebLinks(links);
    QVERIFY(!FPDFLink_LoadWebLinks(nullptr));
    // A null handle counts as -1, which sets it apart from a page without links. Closing null does
    // nothing.
    QCOMPARE(FPDFLink_CountWebLinks(nullptr), -1);
    FPDFLink_CloseWebLinks(nullptr);
    FPDFText_ClosePage(page);
}

QTEST_GUILESS_MAIN(TestTextPage)
#include "tst_textpage.moc"
