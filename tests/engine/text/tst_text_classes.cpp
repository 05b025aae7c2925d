// Text that must keep every character: ligature glyphs named by glyph names, ToUnicode values
// above U+FFFF (surrogate pairs), Type3 fonts with standard glyph names, and word breaks at tight
// gaps around punctuation and list numbers, accents drawn over letters, the actual text of
// marked content, glyphs that take no room, and words broken by a hyphen at a line end.
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"
#include "tests/engine/parser/pdfbuilder.h"

namespace {

std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// /F1 Helvetica (WinAnsi). /F2 Helvetica whose codes 1-8 are renamed by /Differences to ligature
// and other glyph names and that has no ToUnicode map. /F3 maps codes through a ToUnicode map with
// surrogate pairs, a two-letter value, a soft hyphen and a carriage return. /F4 is a Type3 font with standard glyph
// names at codes 1-3. /F5 is a CID font over the UTF-16 CMap of the CNS1 collection. /F6 is
// Helvetica whose space (code 32) is 0 wide. /F7 is a Type3 font whose glyph space is a thousand
// times the usual (its letters 60 units wide, drawn at sizes below 1). reading: the text as read (GetReadingText) in place
// of GetPageText.
QString PageText(const std::string& content, bool reading = false) {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R /Resources << /Font << "
             "/F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 9 0 R /F5 11 0 R /F6 13 0 R /F7 14 0 R >> >> >>");
    b.Add(4, Stream("", content));
    b.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [1 /fi /fl /ffi "
             "/f_f_i /uniFB01 /uni00660069 /u1D45D /a.sc] >> >>");
    b.Add(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 8 0 R >>");
    b.Add(8, Stream("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /S def "
                        "1 begincodespacerange <00> <FF> endcodespacerange 7 beginbfchar\n"
                        "<41> <D835DC5D>\n<42> <D807DC00>\n<43> <00660069>\n<44> <0041>\n<45> <0000>\n"
                        "<46> <00AD>\n<47> <000D>\n"
                        "endbfchar 1 beginbfrange <61> <62> <D835DC00> endbfrange\n"
                        "endcmap CMapName currentdict /CMap defineresource pop end end"));
    b.Add(9, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/CharProcs << /a 10 0 R /s 10 0 R /space 10 0 R >> /Encoding << /Type /Encoding "
             "/Differences [1 /a /s /space] >> /FirstChar 1 /LastChar 3 /Widths [500 500 250] >>");
    b.Add(10, Stream("", "500 0 0 0 400 500 d1 0 0 400 500 re f"));
    b.Add(11, "<< /Type /Font /Subtype /Type0 /BaseFont /PMingLiU /Encoding /UniCNS-UTF16-H "
              "/DescendantFonts [12 0 R] >>");
    b.Add(12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /PMingLiU /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (CNS1) /Supplement 0 >> /DW 1000 >>");
    std::string widths = "0";
    for (int code = 33; code <= 126; ++code)
        widths += " 556";
    b.Add(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
              "/LastChar 126 /Widths [" + widths + "] >>");
    std::string letters, type3Widths;
    for (char c = 'a'; c <= 'z'; ++c) {
        letters += std::string(" /") + c;
        type3Widths += " 60";
    }
    b.Add(14, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
              "/Encoding << /Type /Encoding /Differences [97" + letters + "] >> /FirstChar 97 /LastChar 122 "
              "/Widths [" + type3Widths + "] >>");
    const std::string bytes = b.FinishTable();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    if (!handle)
        return "(load failed)";
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    QString text;
    {
        CPDF_Page page(doc, doc->GetPage(0));
        CPDF_TextPage textPage(&page);
        textPage.ParseTextPage();
        text = QString::fromStdWString((reading ? textPage.GetReadingText() : textPage.GetPageText()).str());
    }
    FPDF_CloseDocument(handle);
    return text;
}

std::string Show(const std::string& font, const std::string& show) {
    return "BT /" + font + " 12 Tf 50 700 Td " + show + " ET\n";
}

}  // namespace

class TestTextClasses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { FPDF_InitLibrary(); }
    void keepsEveryCharacter_data();
    void keepsEveryCharacter();
    void readingJoinsBrokenWords_data();
    void readingJoinsBrokenWords();
};

void TestTextClasses::keepsEveryCharacter_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ligature glyph names")
        << QString::fromStdString(Show("F2", "(\\001\\002\\003\\004\\005\\006) Tj")) << "fiflffiffififi";
    QTest::newRow("ligatures inside words")
        << QString::fromStdString(Show("F1", "(Blow) Tj /F2 12 Tf (\\001) Tj /F1 12 Tf (sh) Tj"))
        << "Blowfish";
    QTest::newRow("glyph name above U+FFFF, suffixed name")
        << QString::fromStdString(Show("F2", "(\\007\\010) Tj")) << QString::fromUcs4(U"\U0001D45Da");
    QTest::newRow("surrogate pairs")
        << QString::fromStdString(Show("F3", "(AB) Tj")) << QString::fromUcs4(U"\U0001D45D\U00011C00");
    QTest::newRow("surrogate pair range")
        << QString::fromStdString(Show("F3", "(ab) Tj")) << QString::fromUcs4(U"\U0001D400\U0001D401");
    QTest::newRow("two letters for one code") << QString::fromStdString(Show("F3", "(DCD) Tj")) << "AfiA";
    // A code mapped to U+0000 has no text; the text after it stays.
    QTest::newRow("code mapped to nothing") << QString::fromStdString(Show("F3", "(DED) Tj")) << "A A";
    QTest::newRow("type3 glyph names") << QString::fromStdString(Show("F4", "(\\001\\002\\003\\001) Tj"))
                                       << "as a";
    QTest::newRow("list number before a word")
        << QString::fromStdString(Show("F1", "[(10.) -130 (Link)] TJ")) << "10. Link";
    QTest::newRow("comma after a word") << QString::fromStdString(Show("F1", "[(Gal,) -130 (next)] TJ"))
                                        << "Gal, next";
    QTest::newRow("superscript mark after a word")
        << QString::fromStdString(
               Show("F1", "(Gal) Tj /F1 7 Tf 5 Ts [-230 (*)] TJ 0 Ts /F1 12 Tf [-130 (and)] TJ"))
        << "Gal * and";
    // A spacing accent over a letter is the letter's combining mark, drawn before the letter
    // (moved back over it) or after it; one beside a letter stays as it is.
    QTest::newRow("accent drawn before its letter")
        << QString::fromStdString(Show("F1", "[(na\\250) 278 (i) (ve)] TJ")) << QString::fromUtf8("nai\u0308ve");
    QTest::newRow("accent drawn after its letter")
        << QString::fromStdString(Show("F1", "[(ti) 278 (\\250) (lde)] TJ")) << QString::fromUtf8("ti\u0308lde");
    QTest::newRow("accent beside a letter") << QString::fromStdString(Show("F1", "(x\\250) Tj"))
                                            << QString::fromUtf8("x\u00a8");
    // A UTF-16 CMap's four-byte codes are surrogate pairs; its private-use codes are the
    // characters their CIDs stand for.
    QTest::newRow("UTF-16 CMap: surrogate pair and private-use code")
        << QString::fromStdString(Show("F5", "<80E1D855DD5B> Tj <E687> Tj"))
        << QString::fromUcs4(U"\u80E1\U0002555B\U0002555B");
    // Marked content with /ActualText stands for its glyphs: their own text is left out (the
    // room they take still parts the words around them).
    QTest::newRow("actual text of a span")
        << QString::fromStdString(Show("F1", "(Indonesia ) Tj /Span <</ActualText <FEFFD83CDDEED83CDDE9>>> BDC "
                                             "(xy) Tj EMC ( Germany) Tj"))
        << QString::fromUcs4(U"Indonesia \U0001F1EE\U0001F1E9 Germany");
    QTest::newRow("empty actual text") << QString::fromStdString(Show(
                                              "F1", "(ab) Tj /Span <</ActualText ()>> BDC (-) Tj EMC (cd) Tj"))
                                       << "ab cd";
    QTest::newRow("kerning keeps the word")
        << QString::fromStdString(Show("F1", "[(W) 80 (or) -60 (d)] TJ")) << "Word";
    // A glyph kerned back into the room of the one before goes on with the word; a step back to
    // where the one before began parts words.
    QTest::newRow("glyph kerned into the one before")
        << QString::fromStdString(Show("F1", "[(W) 600 (ave)] TJ")) << "Wave";
    QTest::newRow("step back to the start of the one before")
        << QString::fromStdString(Show("F1", "[(W) 1000 (ave)] TJ")) << "W ave";
    // A space the font draws 0 wide parts nothing; word spacing on it still does.
    QTest::newRow("space glyph that takes no room") << QString::fromStdString(Show("F6", "(Arial Bold) Tj"))
                                                    << "ArialBold";
    // A map value of control characters only is no text: the code stands for its letter.
    QTest::newRow("code mapped to a carriage return") << QString::fromStdString(Show("F3", "(xGy) Tj"))
                                                      << "xGy";
    // A Type3 font's em follows its glyphs' advances: a kern inside a word stays inside it,
    // and a word gap still parts words.
    QTest::newRow("type3 font of a large glyph space")
        << "BT /F7 0.2 Tf 50 700 Td [(quan) 4000 (tile) -30000 (next)] TJ ET" << "quantile next";
    QTest::newRow("space glyph with word spacing")
        << QString::fromStdString(Show("F6", "3 Tw (Arial Bold) Tj")) << "Arial Bold";
}

void TestTextClasses::keepsEveryCharacter() {
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(PageText(content.toStdString()), expected);
}

// Lines of 12-point Helvetica, 14 points apart.
std::string Lines(const std::vector<std::string>& lines) {
    std::string content = "BT /F1 12 Tf 14 TL 50 700 Td";
    for (const std::string& line : lines)
        content += " (" + line + ") Tj T*";
    return content + " ET\n";
}

// The page text keeps every drawn character (selection and search count on its indices); the
// text as read gives a word broken by a hyphen at a line end whole.
void TestTextClasses::readingJoinsBrokenWords_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QString>("reading");
    QTest::newRow("word broken at a line end")
        << QString::fromStdString(Lines({"for Arm-", "strong was"})) << "for Arm-\nstrong was"
        << "for Armstrong\nwas";
    QTest::newRow("rest of the word is the whole line")
        << QString::fromStdString(Lines({"con-", "sumer", "radio"})) << "con-\nsumer\nradio"
        << "consumer\nradio";
    QTest::newRow("word broken twice") << QString::fromStdString(Lines({"elec-", "tro-", "magnetic waves"}))
                                       << "elec-\ntro-\nmagnetic waves" << "electromagnetic\nwaves";
    QTest::newRow("soft hyphen")
        << "BT /F1 12 Tf 14 TL 50 700 Td (Bundes) Tj /F3 12 Tf (F) Tj T* /F1 12 Tf (Tag heute) Tj ET"
        << QString::fromUtf8("Bundes\u00ad\nTag heute") << "BundesTag\nheute";
    QTest::newRow("hyphen before a capital stays")
        << QString::fromStdString(Lines({"Smith-", "Jones"})) << "Smith-\nJones" << "Smith-\nJones";
    QTest::newRow("numbers keep their hyphen")
        << QString::fromStdString(Lines({"pages 12-", "14 only"})) << "pages 12-\n14 only"
        << "pages 12-\n14 only";
    QTest::newRow("hyphen inside a line") << QString::fromStdString(Lines({"well-known", "words"}))
                                          << "well-known\nwords" << "well-known\nwords";
}

void TestTextClasses::readingJoinsBrokenWords() {
    QFETCH(QString, content);
    QFETCH(QString, pageText);
    QFETCH(QString, reading);
    QCOMPARE(PageText(content.toStdString()), pageText);
    QCOMPARE(PageText(content.toStdString(), true), reading);
}

QTEST_GUILESS_MAIN(TestTextClasses)
#include "tst_text_classes.moc"
