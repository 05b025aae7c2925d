// Font area: glyph names, encodings with /Differences, ToUnicode maps, CMaps, CID widths,
// fonts from memory, embedded and broken programs, Type3 fonts and standard-font substitution.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <fontconfig/fontconfig.h>
#include <functional>
#include <thread>

#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cfx_substitutestore.h"
#include "engine/font/cpdf_cmap.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/font/standardfontaliases.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_syntax_parser.h"
#include "tests/engine/parser/pdfbuilder.h"
#include "tests/support/testfiles.h"

namespace {

// Tests that need a real font program read this file and skip when the read comes back empty.
// Checks elsewhere depend on its contents, such as the width 667 for A and the family name
// "Liberation Sans", so another font at this path would break those numbers.
const char kLiberationSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

QString Wide(const CFX_WideString& s) {
    return s.ToQString();
}

// QString holds UTF-16, so a code point above 0xFFFF takes two units: 0x1F600 is appended as D83D
// DE00. Expected values built here can therefore be compared directly with text that came out of a
// font.
QString FromCodePoints(std::initializer_list<uint32_t> cps) {
    QString out;
    for (uint32_t cp : cps)
        out += QString::fromUcs4(&cp, 1);
    return out;
}

// Parses a PDF object from text (references resolve through holder when given).
std::unique_ptr<CPDF_Object> ParseObject(const std::string& text,
                                         CPDF_IndirectObjectHolder* holder = nullptr) {
    // The parser gets an exact pointer and length, and only the first object in the text is taken.
    // Without a holder there is nothing to resolve "5 0 R" against, so texts with references have
    // to be parsed with the document passed in.
    CPDF_SyntaxParser parser(reinterpret_cast<const uint8_t*>(text.data()), text.size(), holder);
    return parser.GetObject();
}

std::unique_ptr<CPDF_Dictionary> ParseDict(const std::string& text) {
    std::unique_ptr<CPDF_Object> obj = ParseObject(text);
    // The type is checked before ownership is released. Releasing first would leak an object of
    // another kind, and the cast below is valid only for a dictionary.
    if (!obj || !obj->IsDictionary())
        return nullptr;
    return std::unique_ptr<CPDF_Dictionary>(static_cast<CPDF_Dictionary*>(obj.release()));
}

// Registers a font dictionary (and optional font file stream) in a document.
CPDF_Dictionary* AddFontDict(CPDF_Document& doc,
                             const std::string& text,
                             const QByteArray& fontFile = QByteArray(),
                             const char* fileKey = "FontFile2") {
    // The text is parsed without a holder, so it has to be self-contained. Tests whose font
    // dictionary refers to other objects call ParseObject with the document instead. Null comes
    // back when the text is not a dictionary.
    std::unique_ptr<CPDF_Dictionary> dict = ParseDict(text);
    if (!dict)
        return nullptr;
    // The test is for a null array, not an empty one: the default argument means that no program
    // is wanted, while a non-null array of length zero would still be added as a stream.
    if (!fontFile.isNull()) {
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(fontFile.constData()),
                                                    static_cast<size_t>(fontFile.size()), nullptr);
        // The stream is registered before the font dictionary is completed because the descriptor
        // points to it by object number, which exists only once the document has taken the stream.
        FX_DWORD fileNum = doc.AddIndirectObject(std::move(stream));
        // Only a descriptor directly in the given dictionary receives the reference. For a
        // composite font, whose descriptor sits in the descendant, the stream would be added but
        // nothing would point at it.
        CPDF_Dictionary* desc = dict->GetDictBy("FontDescriptor");
        if (desc)
            desc->SetAtReference(fileKey, &doc, fileNum);
    }
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
    // document owns the dictionary from then on, so callers must not delete the result or use it
    // after the document is gone.
    CPDF_Dictionary* raw = dict.get();
    doc.AddIndirectObject(std::move(dict));
    return raw;
}

// Runs body(0) … body(count - 1) on as many threads, released together.
void OnThreadsAtOnce(int count, const std::function<void(int)>& body) {
    // Each thread spins on this flag before it calls body. Without it the first thread could be
    // finished before the last one is created, and the calls would hardly overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // starts. The flag and body are captured by reference, which holds only because both
        // outlive the joins below.
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            body(t);
        });
    }
    go = true;
    // All threads have to be joined before returning: they refer to locals of this function, and
    // destroying a std::thread that is still joinable ends the process.
    for (std::thread& th : threads)
        th.join();
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row. A test added to this class has to be declared here, or it is not run.
class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void glyphNames_data();
    void glyphNames();
    void standardAliases_data();
    void standardAliases();
    void encodings_data();
    void encodings();
    void differences();
    void toUnicode_data();
    void toUnicode();
    void cmapMixedCodespace();
    void cmapUseCMapAndPredefined();
    void cmapBounded();
    void cmapEntriesInEveryForm_data();
    void cmapEntriesInEveryForm();
    void cmapPredefinedReadEitherWay();
    void cmapRangesInRuns_data();
    void cmapRangesInRuns();
    void cmapPredefinedHeadFirst_data();
    void cmapPredefinedHeadFirst();
    void cmapInstalledHeadFirst();
    void cidWidths();
    void fractionalWidths_data();
    void fractionalWidths();
    void fontFromMemory();
    void fontFromMemoryRejectsBadBytes();
    void embeddedTrueType();
    void brokenProgramFallsBack();
    void type3Font();
    void standardSubstitution_data();
    void standardSubstitution();
    void standardWidthsWithoutWidthsArray();
    void glyphOutline();
    void docCacheAndStandardFonts();
    void documentsOnSeveralThreads();
    void oneFontOnSeveralThreads();
    void glyphsAskedInAnyOrder_data();
    void glyphsAskedInAnyOrder();
    void embeddedProgramFirstUsedOnSeveralThreads_data();
    void embeddedProgramFirstUsedOnSeveralThreads();
    void macExpertEncoding_data();
    void macExpertEncoding();
    void macExpertBaseEncoding();
    void glyphBoxes();
    void type3GlyphBoxes();
    void vertOriginOfSimpleFont();
    void cjkSubstitution_data();
    void cjkSubstitution();
    void embeddedProgramInLoadedFile_data();
    void embeddedProgramInLoadedFile();
    void storedSubstitutes_data();
    void storedSubstitutes();
    void storedSubstitutesInvalidated_data();
    void storedSubstitutesInvalidated();
    void storedSubstitutesPerEnvironment();
    void storedSubstitutesRead();

private:
    // Holds the substitute stores, the user configuration folder, the cache folder and the copied
    // font files that tests write. It lives as long as the test object, and the folder is removed
    // with it.
    QTemporaryDir m_Temp;
};

void TestFonts::initTestCase() {
    // A failure in initTestCase makes Qt Test skip the other tests, so none of them goes on to
    // write stores below a path that does not exist.
    QVERIFY(m_Temp.isValid());
    // Answers of the font configuration stay in this run's folder, never in the user's cache, and
    // the user's configuration places the answers depend on are folders the tests may change.
    CFX_FontMapper::SetSubstituteStore((m_Temp.path() + "/font-substitutes").toStdString());
    // This runs before the first font lookup of the run. storedSubstitutesInvalidated later
    // creates and removes the folder config/fontconfig below this path, so the two paths have to
    // stay in step.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Temp.path() + "/config"));
}

// An empty text stands for a name that gives no characters. The uni form takes groups of four
// upper-case hex digits, so uni00410042 splits into 0041 and 0042 and reads "AB", while uni004 has
// no full group. The u form takes one code point, and 110000 lies just above the Unicode limit
// 10FFFF.
void TestFonts::glyphNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("list name") << QByteArray("A") << QString("A");
    QTest::newRow("list name euro") << QByteArray("Euro") << FromCodePoints({0x20AC});
    QTest::newRow("uni single") << QByteArray("uni0041") << QString("A");
    QTest::newRow("uni sequence") << QByteArray("uni00410042") << QString("AB");
    QTest::newRow("uni lower-case hex refused") << QByteArray("uni00e9") << QString();
    QTest::newRow("uni surrogate refused") << QByteArray("uniD800") << QString();
    QTest::newRow("uni bad length") << QByteArray("uni004") << QString();
    QTest::newRow("u five digits") << QByteArray("u1F600") << FromCodePoints({0x1F600});
    QTest::newRow("u four digits") << QByteArray("u00E9") << FromCodePoints({0xE9});
    QTest::newRow("u out of range") << QByteArray("u110000") << QString();
    // A name is split at its underscores and each part is resolved by itself, so the parts may use
    // different forms: f_uni0069 is the listed name f followed by U+0069, which gives "fi".
    QTest::newRow("ligature") << QByteArray("f_f_i") << QString("ffi");
    QTest::newRow("ligature mixed") << QByteArray("f_uni0069") << QString("fi");
    QTest::newRow("suffix dropped") << QByteArray("a.sc") << QString("a");
    // What counts is the part before the first dot. For a.sc that is "a"; for .notdef it is empty,
    // so no text results.
    QTest::newRow("suffix only") << QByteArray(".notdef") << QString();
    QTest::newRow("dingbat") << QByteArray("a1") << FromCodePoints({0x2701});
    QTest::newRow("unknown") << QByteArray("foo") << QString();
}

void TestFonts::glyphNames() {
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(Wide(FX_UnicodeStringFromGlyphName(CFX_ByteString(name.constData()))), text);
}

// The lookup is exact: case and spaces count. The last two rows expect an empty result, because
// "arial" and "Arial Italic" differ from the spelling in the table only in those respects.
void TestFonts::standardAliases_data() {
    QTest::addColumn<QByteArray>("alias");
    QTest::addColumn<QByteArray>("standard");
    QTest::newRow("ArialMT") << QByteArray("ArialMT") << QByteArray("Helvetica");
    QTest::newRow("ArialRoundedMTBold") << QByteArray("ArialRoundedMTBold") << QByteArray("Helvetica-Bold");
    QTest::newRow("Arial-BoldItalicMT")
        << QByteArray("Arial-BoldItalicMT") << QByteArray("Helvetica-BoldOblique");
    QTest::newRow("CourierNewPSMT") << QByteArray("CourierNewPSMT") << QByteArray("Courier");
    QTest::newRow("CourierStd-BoldOblique")
        << QByteArray("CourierStd-BoldOblique") << QByteArray("Courier-BoldOblique");
    QTest::newRow("TimesNewRoman") << QByteArray("TimesNewRoman") << QByteArray("Times-Roman");
    QTest::newRow("TimesNewRomanPSMT") << QByteArray("TimesNewRomanPSMT") << QByteArray("Times-Roman");
    QTest::newRow("Times-Roman") << QByteArray("Times-Roman") << QByteArray("Times-Roman");
    QTest::newRow("SymbolMT") << QByteArray("SymbolMT") << QByteArray("Symbol");
    QTest::newRow("ZapfDingbats") << QByteArray("ZapfDingbats") << QByteArray("ZapfDingbats");
    QTest::newRow("lower case is not in the table") << QByteArray("arial") << QByteArray();
    QTest::newRow("space before Italic is not") << QByteArray("Arial Italic") << QByteArray();
}

void TestFonts::standardAliases() {
    QFETCH(QByteArray, alias);
    QFETCH(QByteArray, standard);
    const char* found = StandardFontAliasLookup(alias.constData());
    // A QByteArray made from a null pointer is empty and equals the empty value of the last rows,
    // so a lookup that returns null for an unknown alias can be compared without a separate
    // branch.
    QCOMPARE(QByteArray(found), standard);
    // Table shape: 91 rows, no alias twice, every standard name maps to itself.
    QSet<QByteArray> seen;
    // The walk over the table does not depend on the data row. QVERIFY2 prints the alias, so a
    // duplicate is named in the failure message.
    for (const StandardFontAlias& row : StandardFontAliases) {
        QVERIFY2(!seen.contains(row.alias), row.alias);
        seen.insert(row.alias);
        // Looking up a standard name has to give the same name back, so resolving twice is the
        // same as resolving once. This also requires each target name to be present as an alias of
        // its own.
        QCOMPARE(QByteArray(StandardFontAliasLookup(row.standardName)), QByteArray(row.standardName));
    }
    // Adding or removing a table row means changing this number too.
    QCOMPARE(seen.size(), 91);
}

// Unicode 0 stands for a code the encoding leaves undefined. The enumerators are cast to int and
// the values carry a u suffix because a value streamed into a test row must have exactly the type
// of its column.
void TestFonts::encodings_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("unicode");
    QTest::newRow("WinAnsi euro") << int(PDFFONT_ENCODING_WINANSI) << 0x80 << 0x20ACu;
    QTest::newRow("WinAnsi nbsp is space") << int(PDFFONT_ENCODING_WINANSI) << 0xA0 << 0x20u;
    QTest::newRow("WinAnsi eacute") << int(PDFFONT_ENCODING_WINANSI) << 0xE9 << 0xE9u;
    QTest::newRow("MacRoman bullet") << int(PDFFONT_ENCODING_MACROMAN) << 0xA5 << 0x2022u;
    QTest::newRow("MacRoman Aring") << int(PDFFONT_ENCODING_MACROMAN) << 0x81 << 0xC5u;
    QTest::newRow("Standard quoteright") << int(PDFFONT_ENCODING_STANDARD) << 0x27 << 0x2019u;
    QTest::newRow("Standard fi") << int(PDFFONT_ENCODING_STANDARD) << 0xAE << 0xFB01u;
    QTest::newRow("Standard undefined") << int(PDFFONT_ENCODING_STANDARD) << 0x80 << 0u;
    QTest::newRow("Symbol alpha") << int(PDFFONT_ENCODING_ADOBE_SYMBOL) << 0x61 << 0x3B1u;
    QTest::newRow("Symbol Sigma") << int(PDFFONT_ENCODING_ADOBE_SYMBOL) << 0x53 << 0x3A3u;
    QTest::newRow("Dingbats a1") << int(PDFFONT_ENCODING_ZAPFDINGBATS) << 0x21 << 0x2701u;
    QTest::newRow("Dingbats circled one") << int(PDFFONT_ENCODING_ZAPFDINGBATS) << 0xAC << 0x2460u;
    QTest::newRow("PDFDoc breve") << int(PDFFONT_ENCODING_PDFDOC) << 0x18 << 0x2D8u;
    QTest::newRow("PDFDoc euro") << int(PDFFONT_ENCODING_PDFDOC) << 0xA0 << 0x20ACu;
}

void TestFonts::encodings() {
    QFETCH(int, encoding);
    QFETCH(int, code);
    QFETCH(uint, unicode);
    QCOMPARE(PDF_UnicodeFromPredefinedEncoding(encoding, static_cast<uint8_t>(code)), unicode);
    // An undefined code has no character to go back from, so the reverse lookup is left out for 0.
    // In WinAnsi both 0x20 and 0xA0 read as a space, and the way back gives 0x20. The encoding is
    // tested as well because in PDFDoc 0xA0 is the euro sign, which does go back to 0xA0.
    if (unicode)
        QCOMPARE(PDF_CharCodeFromUnicode(encoding, unicode),
                 code == 0xA0 && encoding == PDFFONT_ENCODING_WINANSI ? 0x20 : code);
}

void TestFonts::differences() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    // In /Differences a number sets the current code, and each name takes that code and moves it
    // on by one. The array thus puts B at 65, C at 66, eacute at 128, uni20AC at 129 and A at 300.
    // Code 67 is not named, so it keeps the C of WinAnsi.
    CPDF_Dictionary* dict =
        AddFontDict(doc,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                    "/WinAnsiEncoding /Differences [65 /B /C 128 /eacute /uni20AC 300 /A] >> >>");
    QVERIFY(dict);
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font);
    QCOMPARE(font->GetFontType(), int(CPDF_Font::PDFFONT_TYPE1));
    QVERIFY(font->IsStandardFont());
    QCOMPARE(Wide(font->UnicodeFromCharCode(65)), QString("B"));
    QCOMPARE(Wide(font->UnicodeFromCharCode(66)), QString("C"));
    QCOMPARE(Wide(font->UnicodeFromCharCode(67)), QString("C"));  // base encoding
    QCOMPARE(Wide(font->UnicodeFromCharCode(128)), FromCodePoints({0xE9}));
    QCOMPARE(Wide(font->UnicodeFromCharCode(129)), FromCodePoints({0x20AC}));
    // Code 300 does not exist in a simple font: the entry is ignored.
    QCOMPARE(font->CharCodeFromUnicode(L'B'), 65u);
    // WinAnsi has the euro sign at 128, but /Differences replaced that entry with eacute. The
    // reverse lookup must therefore search the merged encoding, where 129 is the code that has it;
    // searching the base table would answer 128.
    QCOMPARE(font->CharCodeFromUnicode(0x20AC), 129u);
    // Code 0 is the answer for a character the encoding does not have, so 0 cannot be told apart
    // from a hit on code 0.
    QCOMPARE(font->CharCodeFromUnicode(0x4E00), 0u);
    CFX_ByteString bytes;
    font->AppendChar(bytes, 65);
    // A simple font writes one byte per code, unlike the Identity-H and Identity-V fonts further
    // down, which write two.
    QCOMPARE(bytes.GetLength(), 1);
    // The substitute draws the glyph of the name, B at code 65.
    if (font->GetFont()) {
        // Both glyph numbers come from the same face, so this holds whichever substitute is
        // installed. Comparing with a fixed number would tie the test to one font file.
        uint32_t gB = font->GetFont()->GlyphFromUnicode('B');
        QCOMPARE(font->GlyphFromCharCode(65), gB);
    }
}

void TestFonts::toUnicode_data() {
    QTest::addColumn<QByteArray>("cmap");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    // This shared head declares two-byte codes. A row that needs another code length, such as the
    // one-byte row, has to bring its own codespace instead of adding to this one.
    const QByteArray base =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
    QTest::newRow("bfchar") << base + "2 beginbfchar <0003> <0041> <0004> <00660069> endbfchar" << 3u
                            << QString("A");
    // The destination is UTF-16 text, not one number: <00660069> is the two units 0066 and 0069,
    // so one code gives "fi". In the next row D83D and DE00 are a surrogate pair and together make
    // the single character U+1F600.
    QTest::newRow("bfchar ligature") << base + "1 beginbfchar <0004> <00660069> endbfchar" << 4u
                                     << QString("fi");
    QTest::newRow("bfchar surrogates")
        << base + "1 beginbfchar <0005> <D83DDE00> endbfchar" << 5u << FromCodePoints({0x1F600});
    // Within a range the distance from its first code is added to the base: 0x12 - 0x10 is 2, and
    // 0x61 + 2 is 0x63, "c". The upper end belongs to the range, so in the next row 0x21 is the
    // first code outside and gives no text.
    QTest::newRow("bfrange base") << base + "1 beginbfrange <0010> <0020> <0061> endbfrange" << 0x12u
                                  << QString("c");
    QTest::newRow("bfrange outside") << base + "1 beginbfrange <0010> <0020> <0061> endbfrange" << 0x21u
                                     << QString();
    // With an array each code takes the element at its own position and nothing is added: code 1
    // gives the first string, code 2 "YY" and code 3 the pair D83C DF00, which is U+1F300. The
    // strings may differ in length.
    QTest::newRow("bfrange array")
        << base + "1 beginbfrange <0001> <0003> [<0058> <00590059> <D83CDF00>] endbfrange" << 2u
        << QString("YY");
    QTest::newRow("bfrange array surrogate")
        << base + "1 beginbfrange <0001> <0003> [<0058> <0059> <D83CDF00>] endbfrange" << 3u
        << FromCodePoints({0x1F300});
    // When the base has several units, the offset goes to the last one: code 2 is one past the
    // start, so <00660066> becomes 0066 0067, "fg".
    QTest::newRow("bfrange multi unit base")
        << base + "1 beginbfrange <0001> <0002> <00660066> endbfrange" << 2u << QString("fg");
    QTest::newRow("one-byte codes") << QByteArray(
                                           "1 begincodespacerange <00> <FF> endcodespacerange "
                                           "1 beginbfchar <41> <263A> endbfchar")
                                    << 0x41u << FromCodePoints({0x263A});
    QTest::newRow("later bfchar wins")
        << base + "2 beginbfchar <0007> <0041> <0007> <0042> endbfchar" << 7u << QString("B");
    // Code 0x16 lies in both ranges. The first would give 0x61 + 6, "g"; the second, which comes
    // later, gives 0x41 + 1, "B", and wins. Code 0x17 lies in the first alone, where 0x61 + 7 is
    // "h", so the later range must not cut off what follows it.
    QTest::newRow("overlapping bfrange, later wins")
        << base + "2 beginbfrange <0010> <0020> <0061> <0015> <0016> <0041> endbfrange" << 0x16u
        << QString("B");
    QTest::newRow("overlapping bfrange, outside the later one")
        << base + "2 beginbfrange <0010> <0020> <0061> <0015> <0016> <0041> endbfrange" << 0x17u
        << QString("h");
    // The entry has a code but no destination before endbfchar, and stray closing marks follow.
    // The expected result is that the code has no text and that loading comes to an end.
    QTest::newRow("garbage tolerated")
        << base + "1 beginbfchar <0007> endbfchar ] ) >> <<" << 7u << QString();
}

void TestFonts::toUnicode() {
    QFETCH(QByteArray, cmap);
    QFETCH(uint, code);
    QFETCH(QString, text);
    CPDF_ToUnicodeMap map;
    map.LoadText(CFX_ByteString(cmap.constData(), cmap.size()));
    QCOMPARE(Wide(map.Lookup(code)), text);
}

// The codespace decides how many bytes a code has by its first byte: 00 to 80 stand alone, 81 to
// 9F start a two-byte code and A0 to DF stand alone again. Splitting, counting, writing and CID
// lookup are all checked against the same three ranges.
void TestFonts::cmapMixedCodespace() {
    CPDF_CMap cmap;
    QVERIFY(
        cmap.LoadText("/CMapName /Test-H def /WMode 0 def "
                      "3 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> endcodespacerange "
                      "2 begincidrange <20> <7E> 1 <8140> <817E> 633 endcidrange "
                      "1 begincidchar <A1> 327 endcidchar "
                      "1 beginnotdefrange <00> <1F> 1 endnotdefrange"));
    QCOMPARE(QByteArray(cmap.GetName().c_str()), QByteArray("Test-H"));
    QVERIFY(!cmap.IsVertWriting());
    // The literal is split before B because a \x escape takes in as many hex digits as follow, so
    // \x41B would be read as one escape. The length 6 is given explicitly.
    CFX_ByteString text(
        "A\x81\x41"
        "B\xA1\x81",
        6);
    std::vector<uint32_t> codes;
    int offset = 0;
    while (offset < text.GetLength())
        codes.push_back(cmap.GetNextChar(text, offset));
    // The bytes 41, 81 41, 42, A1, 81 make five codes. The last 81 opens a two-byte code whose
    // second byte is not there; it comes back as a code of one byte, and the offset still reaches
    // the end, so the loop above stops.
    QCOMPARE(codes, (std::vector<uint32_t>{0x41, 0x8141, 0x42, 0xA1, 0x81}));
    QCOMPARE(cmap.CountChar(text), 5);
    // The range <20> to <7E> starts at CID 1, so 0x41 is 0x21 places further and gives 34. In the
    // same way 0x8141 is one past 0x8140 and gives 633 + 1.
    QCOMPARE(cmap.CIDFromCharCode(0x41), 0x41u - 0x20 + 1);
    QCOMPARE(cmap.CIDFromCharCode(0x8141), 634u);
    QCOMPARE(cmap.CIDFromCharCode(0xA1), 327u);
    // This code is valid in the codespace but no range maps it, and CID 0 is the answer for that.
    QCOMPARE(cmap.CIDFromCharCode(0x9000), 0u);
    QCOMPARE(cmap.GetCharSize(0x41), 1);
    QCOMPARE(cmap.GetCharSize(0x8141), 2);
    CFX_ByteString out;
    cmap.AppendChar(out, 0x8141);
    cmap.AppendChar(out, 0x41);
    QCOMPARE(QByteArray(out.c_str(), out.GetLength()), QByteArray("\x81\x41"
                                                                  "A"));
    // The way back from CID to code: 634 is reached from 0x8141 alone in this map. The expected
    // value is cast because QCOMPARE needs the same type on both sides.
    QCOMPARE(cmap.CharCodeFromCID(634), int64_t(0x8141));
}

// The checks that need only built-in or inline CMaps come first, so they still run on a machine
// without the installed CJK resources, where the test skips at the 90ms-RKSJ-H step.
void TestFonts::cmapUseCMapAndPredefined() {
    CPDF_CMap derived;
    QVERIFY(
        derived.LoadText("/CMapName /Derived-V def /WMode 1 def /Identity-H usecmap "
                         "1 begincidchar <0041> 7 endcidchar"));
    QVERIFY(derived.IsVertWriting());
    // The map's own entry goes before the one it takes over from its parent: Identity-H alone
    // would give 0x41 for this code. The writing mode is its own as well, since the parent is
    // horizontal.
    QCOMPARE(derived.CIDFromCharCode(0x41), 7u);
    QCOMPARE(derived.CIDFromCharCode(0x1234), 0x1234u);  // from the parent
    auto identity = CPDF_CMap::GetPredefined("Identity-V");
    QVERIFY(identity);
    QVERIFY(identity->IsVertWriting());
    QCOMPARE(identity->CIDFromCharCode(0xABCD), 0xABCDu);
    // A name with path separators must not be followed out of the resource folder. Like an unknown
    // name it gives null, so callers have to check the result.
    QVERIFY(!CPDF_CMap::GetPredefined("../../etc/passwd"));
    QVERIFY(!CPDF_CMap::GetPredefined("No-Such-CMap"));
    auto rksj = CPDF_CMap::GetPredefined("90ms-RKSJ-H");
    if (!rksj)
        QSKIP("installed CJK CMap resources not found");
    QCOMPARE(rksj->CIDFromCharCode(0x20), 231u);
    QCOMPARE(rksj->CIDFromCharCode(0x8140), 633u);
    // The literal is split so that the A is not read as a further hex digit of \x40. The first
    // code takes both bytes 81 40, which is why the offset stands at 2 afterwards.
    CFX_ByteString sjis(
        "\x81\x40"
        "A",
        3);
    int offset = 0;
    QCOMPARE(rksj->GetNextChar(sjis, offset), 0x8140u);
    QCOMPARE(offset, 2);
    // This map starts from the CID, not from the character code. CID 633 is what 0x8140 gave
    // above, so the two steps together take the code to U+3000.
    auto ucs = CPDF_ToUnicodeMap::GetCIDToUnicode("Adobe-Japan1");
    QVERIFY(ucs);
    QCOMPARE(Wide(ucs->Lookup(633)), FromCodePoints({0x3000}));
}

// Ranges start at CID 7, so the expected value is 7 plus the distance from the first code: <0041>
// to <0043> gives 8 for 0x42. The rows differ only in how the same kind of entry is written.
void TestFonts::cmapEntriesInEveryForm_data() {
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<uint>("code");
    QTest::addColumn<uint>("cid");
    const QByteArray range = "1 begincidrange ", ranged = " endcidrange";
    QTest::newRow("plain") << range + "<0041> <0043> 7" + ranged << 0x42u << 8u;
    QTest::newRow("no spaces") << range + "<0041><0043>7" + ranged << 0x43u << 9u;
    QTest::newRow("comment between") << range + "<0041> % lo\n<0043>\n7" + ranged << 0x41u << 7u;
    // A hex string with an odd number of digits is filled up with a zero at the end: <041> is 0410
    // and <043> is 0430. Code 0x0411 is one past the start, hence CID 8. In the last row <814>
    // becomes 8140 by the same rule.
    QTest::newRow("odd digits") << range + "<041> <043> 7" + ranged << 0x0411u << 8u;
    QTest::newRow("space in hex") << range + "<00 41> <00 43> 7" + ranged << 0x42u << 8u;
    QTest::newRow("signed cid") << range + "<0041> <0043> +7" + ranged << 0x41u << 7u;
    QTest::newRow("hex cid") << range + "<0041> <0043> <0007>" + ranged << 0x43u << 9u;
    // There is no space between the CID 7 and the next entry, so the "<" has to end the number.
    // The block has two entries, and asking for 0x50 shows that the second one was still read.
    QTest::newRow("cid then delimiter") << "2 begincidrange <0041> <0043> 7<0050> <0050> 3" + ranged << 0x50u << 3u;
    // A token that starts with a digit but is not a number must not be cut down to 7: the entry
    // maps nothing, and the answer is CID 0.
    QTest::newRow("cid not a number") << range + "<0041> <0043> 7x" + ranged << 0x42u << 0u;
    QTest::newRow("ten digits") << range + "<0041> <0043> 0000000007" + ranged << 0x42u << 8u;
    QTest::newRow("char") << QByteArray("1 begincidchar <8140> 633 endcidchar") << 0x8140u << 633u;
    QTest::newRow("char odd digits") << QByteArray("1 begincidchar <814> 633 endcidchar") << 0x8140u << 633u;
}

// Each form of a cidrange or cidchar entry reads as the PostScript tokens it is made of.
void TestFonts::cmapEntriesInEveryForm() {
    QFETCH(QByteArray, entries);
    QFETCH(uint, code);
    QFETCH(uint, cid);
    CPDF_CMap cmap;
    cmap.LoadText(CFX_ByteString(QByteArray("1 begincodespacerange <0000> <FFFF> endcodespacerange " + entries).constData()));
    QCOMPARE(cmap.CIDFromCharCode(code), cid);
}

// An installed CMap gives every code the CID it gives when each of its entries is written in
// another form (a signed number), which is read token by token.
void TestFonts::cmapPredefinedReadEitherWay() {
    const QString path = QString::fromUtf8(CPDF_CMap::GetResourceDirectory().c_str()) + "/Adobe-GB1/UniGB-UTF16-H";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("installed CJK CMap resources not found");
    const QByteArray text = file.readAll();
    // Each "> 123" of an entry becomes "> +123".
    const QByteArray signedText = QString::fromLatin1(text)
                     .replace(QRegularExpression(QStringLiteral(">([ \t]+)([0-9]+)")), QStringLiteral(">\\1+\\2"))
                     .toLatin1();
    // Guards the comparison itself. If the pattern stopped matching, both maps would be loaded
    // from identical text and would agree whatever the token reader does.
    QVERIFY(signedText.count('+') > 10000);
    CPDF_CMap fast, tokens;
    QVERIFY(fast.LoadText(CFX_ByteString(text.constData(), text.size())));
    QVERIFY(tokens.LoadText(CFX_ByteString(signedText.constData(), signedText.size())));
    int mapped = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const uint32_t cid = fast.CIDFromCharCode(code);
        // Only the first difference is reported, since QFAIL leaves the function. The code is
        // printed in hex, as CMap files write it.
        if (cid != tokens.CIDFromCharCode(code))
            QFAIL(qPrintable(QString("code %1: %2 against %3").arg(code, 0, 16).arg(cid).arg(tokens.CIDFromCharCode(code))));
        mapped += cid != 0;
    }
    // Two maps that both map nothing would also agree, so a lower bound on the mapped codes makes
    // sure that real entries were compared.
    QVERIFY(mapped > 20000);
}

void TestFonts::cmapRangesInRuns_data() {
    QTest::addColumn<int>("runs");
    QTest::newRow("one run") << 1;
    QTest::newRow("three runs") << 3;
    QTest::newRow("forty runs") << 40;
}

// Ranges that come in ascending runs, some starting at the same code, answer as the same
// ranges given in order.
void TestFonts::cmapRangesInRuns() {
    QFETCH(int, runs);
    struct Entry {
        uint32_t low, high, cid;
    };
    std::vector<Entry> entries;
    // For i = 1, run 0 makes the range 60 to 61 with CID 1, run 1 makes 65 to 67 with CID 1001,
    // and run 2 starts at 60 again, goes to 63 and has CID 2001. Equal starts and overlaps of
    // differing length therefore occur once there are several runs.
    for (int run = 0; run < runs; ++run)
        for (uint32_t i = 0; i < 60; ++i) {
            // Ascending in each run; every other run starts its ranges at the same codes.
            const uint32_t low = i * 60 + uint32_t(run % 2) * 5;
            entries.push_back({low, low + (i + uint32_t(run)) % 90, uint32_t(run) * 1000 + i});
        }
    // All entries go into one block, with the count written in front, so forty runs make a single
    // block of 2400 ranges. The codes stay below 0x1000, so four hex digits hold them and each
    // string is two bytes, as the codespace demands.
    auto text = [](const std::vector<Entry>& list) {
        std::string t = "1 begincodespacerange <0000> <FFFF> endcodespacerange " + std::to_string(list.size()) +
                        " begincidrange\n";
        char line[64];
        for (const Entry& e : list) {
            snprintf(line, sizeof(line), "<%04x> <%04x> %u\n", e.low, e.high, e.cid);
            t += line;
        }
        return CFX_ByteString(t + "endcidrange\n");
    };
    std::vector<Entry> ordered = entries;
    // The sort has to be stable. Entries with the same start overlap, and which one answers may
    // depend on the order they were given in, so swapping them would change the reference and not
    // just arrange it.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Entry& a, const Entry& b) { return a.low < b.low; });
    CPDF_CMap given, sorted;
    QVERIFY(given.LoadText(text(entries)));
    QVERIFY(sorted.LoadText(text(ordered)));
    // The last range starts at 3545 at most and is at most 89 codes longer, so it ends by 3634.
    // The limit 0x1100, which is 4352, takes in all ranges and some unmapped codes after them.
    for (uint32_t code = 0; code < 0x1100; ++code)
        QCOMPARE(given.CIDFromCharCode(code), sorted.CIDFromCharCode(code));
}

namespace {

// A CMap read through GetPredefined (its head first, its mappings at the first lookup when it
// can) answers as the same text read whole.
void CompareWithWhole(const CPDF_CMap& predefined, const CFX_ByteString& text) {
    // The checks below are macros that return on failure, but only from this helper. The test is
    // still marked as failed, while its caller runs on, so nothing after a call may rely on the
    // comparison having held.
    CPDF_CMap whole;
    whole.LoadText(text);
    // Asked before any lookup: the head alone must tell them.
    QCOMPARE(predefined.IsVertWriting(), whole.IsVertWriting());
    QCOMPARE(predefined.IsIdentity(), whole.IsIdentity());
    QCOMPARE(QByteArray(predefined.GetRegistry().c_str()), QByteArray(whole.GetRegistry().c_str()));
    QCOMPARE(QByteArray(predefined.GetOrdering().c_str()), QByteArray(whole.GetOrdering().c_str()));
    QCOMPARE(predefined.GetCodespaces().size(), whole.GetCodespaces().size());
    // The bytes mix one-byte and two-byte starts and include a zero, so the length is passed
    // explicitly. This is still ahead of the first CID lookup, which means that splitting text
    // into codes has to work from the codespace in the head.
    const CFX_ByteString codes("\x81\x40\x41\x00\x20\xA1\xFF", 7);
    int a = 0, b = 0;
    // Each map moves its own offset, and the loop goes on while either has bytes left. If one took
    // a longer code than the other, the values compared in that step or the next would differ.
    while (a < codes.GetLength() || b < codes.GetLength())
        QCOMPARE(predefined.GetNextChar(codes, a), whole.GetNextChar(codes, b));
    for (uint32_t code = 0; code <= 0xFFFF; ++code)
        if (predefined.CIDFromCharCode(code) != whole.CIDFromCharCode(code))
            QFAIL(qPrintable(QString("code %1: %2 against %3")
                                 .arg(code, 0, 16)
                                 .arg(predefined.CIDFromCharCode(code))
                                 .arg(whole.CIDFromCharCode(code))));
    // The reverse lookup is compared too, with CIDs that occur in the test texts, such as 1, 7 and
    // 633, and others that may have no code. Both maps must agree there as well.
    for (uint32_t cid : {0u, 1u, 7u, 633u, 1000u, 20000u})
        QCOMPARE(predefined.CharCodeFromCID(cid), whole.CharCodeFromCID(cid));
}

}  // namespace

// No row states an expected value: the same text read whole is the reference. Most rows put
// something the head should tell after the first mapping block, where a reader that stops at the
// mappings would miss it, and the others change what the head or the blocks contain.
void TestFonts::cmapPredefinedHeadFirst_data() {
    QTest::addColumn<QByteArray>("text");
    const QByteArray head =
        "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin 12 dict begin "
        "begincmap /CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Test) def "
        "/Supplement 0 def end def\n";
    const QByteArray codespace = "2 begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange\n";
    const QByteArray mappings =
        "2 begincidrange <20> <7e> 1 <8140> <81ff> 633 endcidrange\n"
        "1 begincidchar <8150> 7 endcidchar\n";
    const QByteArray tail = "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QTest::newRow("head then mappings")
        << head + "/CMapName /T def /WMode 0 def " + codespace + mappings + tail;
    // A reader that trusted the head alone would report horizontal writing here, since /WMode 1
    // stands after the mappings. The question is asked before any lookup, so a later full read
    // cannot cover for it.
    QTest::newRow("writing mode after the mappings") << head + codespace + mappings + "/WMode 1 def " + tail;
    QTest::newRow("name after the mappings")
        << head + codespace + mappings + "/CMapName /Identity-H def " + tail;
    QTest::newRow("system info after the mappings")
        << codespace + mappings + "/CIDSystemInfo << /Registry (Late) /Ordering (Info) >> def " + tail;
    QTest::newRow("codespace after the mappings")
        << head + codespace + mappings + "1 begincodespacerange <00> <FF> endcodespacerange " + tail;
    QTest::newRow("parent after the mappings") << head + codespace + mappings + "/Identity-V usecmap " + tail;
    QTest::newRow("no codespace") << head + mappings + tail;
    QTest::newRow("parent in the head") << head + "/Identity-V usecmap " + mappings + tail;
    // The block keyword appears first inside a comment. A plain search for begincidrange would
    // take that as the start of the mappings, although the real block comes on the next line.
    QTest::newRow("mappings in a comment")
        << head + codespace + "% 1 begincidrange <20> <7e> 5\n" + mappings + tail;
    QTest::newRow("no mappings") << head + codespace + tail;
    // The text ends inside the second entry, without closing the hex string or the block. Both
    // ways of reading have to stop at the same point and keep the same entries.
    QTest::newRow("cut off in an entry") << head + codespace + "2 begincidrange <20> <7e> 1 <8140> <81";
}

void TestFonts::cmapPredefinedHeadFirst() {
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name of its own per row: predefined CMaps are kept by name for the process.
    const QByteArray name = "HeadFirst-" + QByteArray::number(qHash(QByteArray(QTest::currentDataTag())));
    QFile file(dir.filePath(QString::fromLatin1(name)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // The resource folder is shared by the whole process, so the old value is kept and put back
    // right after the one call that needs the other folder. No check stands between the two
    // changes, because a failing one would return and leave the temporary folder set.
    const CFX_ByteString saved = CPDF_CMap::GetResourceDirectory();
    CPDF_CMap::SetResourceDirectory(CFX_ByteString(dir.path().toUtf8().constData()));
    auto predefined = CPDF_CMap::GetPredefined(CFX_ByteString(name.constData()));
    CPDF_CMap::SetResourceDirectory(saved);
    CPDF_CMap whole;
    // Null is a permitted answer as long as reading the same text whole fails too. The map is
    // compared after the resource folder was switched back, so its delayed reading must not depend
    // on the folder that is set at that moment.
    QCOMPARE(predefined != nullptr, whole.LoadText(CFX_ByteString(text.constData(), text.size())));
    if (predefined)
        CompareWithWhole(*predefined, CFX_ByteString(text.constData(), text.size()));
}

// Every installed CMap, read head first, answers as when read whole; the first lookups come
// from several threads at once.
void TestFonts::cmapInstalledHeadFirst() {
    const QString root = QString::fromUtf8(CPDF_CMap::GetResourceDirectory().c_str());
    QStringList names;
    for (const QString& collection : {"Adobe-GB1", "Adobe-Japan1", "Adobe-CNS1", "Adobe-Korea1"})
        for (const QString& name : QDir(root + "/" + collection).entryList(QDir::Files))
            names << collection + "/" + name;
    if (names.isEmpty())
        QSKIP("installed CJK CMap resources not found");
    for (const QString& entry : names) {
        const QString name = entry.section('/', 1);
        // Only plain resource names are tried; other files in the folders are passed over and not
        // counted as failures.
        if (!name.contains(QRegularExpression("^[A-Za-z0-9_+-]+$")))
            continue;
        auto predefined = CPDF_CMap::GetPredefined(CFX_ByteString(name.toLatin1().constData()));
        QVERIFY2(predefined, qPrintable(entry));
        QFile file(root + "/" + entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        std::vector<std::thread> threads;
        // One slot per thread, written once at its end. Thread t takes the codes t, t + 4, t + 8
        // and so on, so the four together ask for each code up to 0xFFFF once, and each one's
        // first lookup may be the one that reads the mappings.
        std::atomic<uint32_t> sums[4] = {};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                uint32_t sum = 0;
                for (uint32_t code = uint32_t(t); code <= 0xFFFF; code += 4)
                    sum += predefined->CIDFromCharCode(code);
                sums[t] = sum;
            });
        for (std::thread& thread : threads)
            thread.join();
        CPDF_CMap whole;
        whole.LoadText(CFX_ByteString(text.constData(), text.size()));
        // The reference sums are made over the same strides on one thread. Unsigned sums wrap
        // around in a defined way, so a large total does no harm to the comparison.
        for (int t = 0; t < 4; ++t) {
            uint32_t sum = 0;
            for (uint32_t code = uint32_t(t); code <= 0xFFFF; code += 4)
                sum += whole.CIDFromCharCode(code);
            QCOMPARE(sums[t].load(), sum);
        }
        QCOMPARE(predefined->IsVertWriting(), whole.IsVertWriting());
        QCOMPARE(predefined->GetCodespaces().size(), whole.GetCodespaces().size());
    }
}

void TestFonts::cmapBounded() {
    // A usecmap chain that names itself, a huge cidrange and many codespace entries stay
    // bounded.
    CPDF_CMap self;
    // The CID range starts at code 0 with CID 0, so a code maps to itself. Spelling the range out
    // would take more than four billion entries; a lookup has to work from its ends.
    self.LoadText("/CMapName /Loop def /Loop usecmap 1 begincidrange <0000> <FFFFFFFF> 0 endcidrange");
    QCOMPARE(self.CIDFromCharCode(0x12345678), 0x12345678u);
    std::string many = "300 begincodespacerange ";
    for (int i = 0; i < 300; ++i)
        many += "<00> <FF> ";
    many += "endcodespacerange";
    CPDF_CMap wide;
    wide.LoadText(CFX_ByteString(many));
    // The 300 ranges are all the same, and the map may keep fewer than it was given, but not more
    // than its limit.
    QVERIFY(wide.GetCodespaces().size() <= CPDF_CMap::kMaxCodespaceRanges);
    CPDF_ToUnicodeMap huge;
    huge.LoadText("1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange");
    // The destination is computed from the distance to the start: code 1 gives 0x41 + 1, "B". The
    // range covers the full 32 bits, so it cannot be expanded into single entries either.
    QCOMPARE(Wide(huge.Lookup(1)), QString("B"));
}

void TestFonts::cidWidths() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    // /W mixes its two forms: "1 [500 600]" lists widths from CID 1 on, and "10 20 700" gives one
    // width to CIDs 10 to 20. The list at 30 is empty, and "40 -5 800" ends before it starts, so
    // CID 40 keeps the /DW of 300. In /W2 a metric is a vertical advance followed by the x and y
    // of the origin.
    CPDF_Dictionary* dict =
        AddFontDict(doc,
                    "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-V /DescendantFonts [ "
                    "<< /Type /Font "
                    "/Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
                    "(Identity) /Supplement 0 "
                    ">> /DW 300 /W [1 [500 600] 10 20 700 30 [ ] 40 -5 800] /DW2 [900 -1100] /W2 [1 [-800 "
                    "250 880] 5 6 -900 100 "
                    "700] /FontDescriptor << /Type /FontDescriptor /FontName /Test /Flags 4 >> >> ] >>");
    QVERIFY(dict);
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font && font->IsCIDFont());
    auto* cid = static_cast<CPDF_CIDFont*>(font);
    QVERIFY(font->IsVertWriting());
    // The cases sit on the edges: the first and last CID of the range 10 to 20, the ones just
    // after a list and after the range, and CID 40, whose entry covers nothing.
    struct Case {
        uint32_t code;
        int width;
    } cases[] = {{1, 500}, {2, 600}, {3, 300}, {10, 700}, {15, 700}, {20, 700}, {21, 300}, {40, 300}};
    for (const Case& c : cases)
        QCOMPARE(font->GetCharWidthF(c.code), c.width);
    QCOMPARE(cid->GetVertWidth(1), -800);
    QCOMPARE(cid->GetVertWidth(6), -900);
    // CID 7 is one past the range 5 to 6, so the advance comes from /DW2, whose second number is
    // the advance and whose first is the y of the origin.
    QCOMPARE(cid->GetVertWidth(7), -1100);
    int vx = 0, vy = 0;
    cid->GetVertOrigin(5, vx, vy);
    QCOMPARE(vx, 100);
    QCOMPARE(vy, 700);
    cid->GetVertOrigin(2, vx, vy);
    QCOMPARE(vx, 300);  // half of the horizontal width 600
    // CID 2 has no /W2 entry: the list at 1 has one group of three numbers and therefore covers
    // CID 1 only. The y value is the 900 of /DW2.
    QCOMPARE(vy, 900);
    CFX_ByteString bytes;
    font->AppendChar(bytes, 0x0102);
    // Identity codes are written as two bytes with the high byte first.
    QCOMPARE(QByteArray(bytes.c_str(), bytes.GetLength()), QByteArray("\x01\x02"));
}

// Widths keep their fractions (positions add them up along a line); the integer query rounds.
void TestFonts::fractionalWidths_data() {
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<uint>("code");
    QTest::addColumn<float>("width");
    QTest::addColumn<int>("rounded");
    const QByteArray simple =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Frac /FirstChar 65 /LastChar 66 /Widths [611.5 277.25] "
        "/FontDescriptor << /Type /FontDescriptor /FontName /Frac /Flags 32 /MissingWidth 250.75 >> >>";
    QTest::newRow("simple /Widths") << simple << 65u << 611.5f << 612;
    QTest::newRow("simple /Widths below half") << simple << 66u << 277.25f << 277;
    // Code 68 lies outside 65 to 66, so the answer is /MissingWidth, and 250.75 rounds to 251. The
    // other rows show both directions: 611.5 goes up to 612 and 277.25 down to 277.
    QTest::newRow("simple /MissingWidth") << simple << 68u << 250.75f << 251;
    const QByteArray cid =
        "<< /Type /Font /Subtype /Type0 /BaseFont /Frac /Encoding /Identity-H /DescendantFonts [ << /Type "
        "/Font /Subtype /CIDFontType2 /BaseFont /Frac /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 999.6 /W [1 [500.5 333.333] 10 20 722.2] /FontDescriptor << /Type "
        "/FontDescriptor /FontName /Frac /Flags 4 >> >> ] >>";
    QTest::newRow("composite /W list") << cid << 2u << 333.333f << 333;
    QTest::newRow("composite /W range") << cid << 15u << 722.2f << 722;
    QTest::newRow("composite /DW") << cid << 30u << 999.6f << 1000;
    const QByteArray type3 =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.0005 0 0 0.0005 0 0] "
        "/FirstChar 65 /LastChar 65 /Widths [1001] /CharProcs << >> /Resources << >> >>";
    // A Type3 width is in glyph units and has to go through the matrix to reach thousandths: 1001
    // * 0.0005 * 1000 is 500.5. The integer query rounds that half up to 501.
    QTest::newRow("Type3 through /FontMatrix") << type3 << 65u << 500.5f << 501;
}

void TestFonts::fractionalWidths() {
    QFETCH(QByteArray, dict);
    QFETCH(uint, code);
    QFETCH(float, width);
    QFETCH(int, rounded);
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* fontDict = AddFontDict(doc, dict.toStdString());
    QVERIFY(fontDict);
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(fontDict);
    QVERIFY(font);
    // QCOMPARE compares floats with a small relative tolerance, which allows for values such as
    // 0.0005 that binary floating point cannot hold exactly. The integer in the next check has to
    // match exactly.
    QCOMPARE(font->GetCharWidthFloat(code), width);
    QCOMPARE(font->GetCharWidthF(code), rounded);
}

// Follows one font through its life in the document: made from bytes, described by a new
// dictionary, used for text, then found again by name. The later checks depend on the earlier
// steps, since looking up and renaming change what the next lookup finds.
void TestFonts::fontFromMemory() {
    QByteArray data = ReadFile(kLiberationSans);
    if (data.isEmpty())
        QSKIP("Liberation Sans not installed");
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* pageData = CPDF_DocPageData::FromDocument(&doc);
    CPDF_Font* font = pageData->AddFontFromMemory(reinterpret_cast<const uint8_t*>(data.constData()),
                                                  static_cast<size_t>(data.size()));
    QVERIFY(font);
    data.fill('\0');  // the font keeps its own copy
    QVERIFY(font->IsSubsetOnSave());
    QVERIFY(font->IsLoadedForEditing());
    QVERIFY(font->IsCIDFont());
    QVERIFY(font->IsEmbedded());
    QVERIFY(font->GetFace());
    CPDF_Dictionary* dict = font->GetFontDict();
    QCOMPARE(QByteArray(dict->GetNameBy("Subtype").c_str()), QByteArray("Type0"));
    QCOMPARE(QByteArray(dict->GetNameBy("Encoding").c_str()), QByteArray("Identity-H"));
    QCOMPARE(QByteArray(dict->GetNameBy("BaseFont").c_str()), QByteArray("LiberationSans"));
    // A number other than 0 means that the dictionary is registered in the document, so pages can
    // refer to it.
    QVERIFY(font->GetFontDictObjNum() != 0);
    uint32_t code = font->CharCodeFromUnicode(L'A');
    QVERIFY(code != 0);
    QCOMPARE(Wide(font->UnicodeFromCharCode(code)), QString("A"));
    // No /Widths were supplied by the test, so 667 is the advance of A taken from the font
    // program, in thousandths of an em.
    QCOMPARE(font->GetCharWidthF(code), 667);
    QVERIFY(font->LoadCharPath(code) != nullptr);
    CFX_ByteString bytes;
    font->AppendChar(bytes, code);
    QCOMPARE(bytes.GetLength(), 2);
    // Lookup: the family name until a lookup name is set.
    QCOMPARE(pageData->FindAddedFont("Liberation Sans", true), font);
    // The new name takes the place of the family name as the lookup key; it is not an additional
    // one. That is why the old name finds nothing two lines below.
    font->SetBaseFont("MyKey");
    QCOMPARE(pageData->FindAddedFont("MyKey", true), font);
    QVERIFY(!pageData->FindAddedFont("Liberation Sans", true));
    // Two lookups have found the font up to here, and the count agrees with them; the lookup under
    // the old name found nothing.
    QCOMPARE(font->GetUseCount(), 2);
    // The second argument of FindAddedFont is matched against this flag. Once the flag is off,
    // asking with true finds nothing although the name is right, and asking with false gives the
    // font.
    font->SetSubsetOnSave(false);
    QVERIFY(!pageData->FindAddedFont("MyKey", true));
    QCOMPARE(pageData->FindAddedFont("MyKey", false), font);
    // Renaming and changing the flag have not created a second entry: the document still has
    // exactly the one font.
    QCOMPARE(pageData->GetFonts(), std::vector<CPDF_Font*>{font});
}

void TestFonts::fontFromMemoryRejectsBadBytes() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* pageData = CPDF_DocPageData::FromDocument(&doc);
    // The last object number is noted so that anything added during the failed calls can be found.
    // The numbers themselves may have moved on; what counts is that no object is left registered
    // under them.
    FX_DWORD before = doc.GetLastObjNum();
    const char junk[] = "this is not a font program at all";
    QVERIFY(!pageData->AddFontFromMemory(reinterpret_cast<const uint8_t*>(junk), sizeof(junk)));
    QVERIFY(!pageData->AddFontFromMemory(nullptr, 0));
    // The dictionary that was added for it is gone again.
    for (FX_DWORD n = before + 1; n <= doc.GetLastObjNum(); ++n)
        QVERIFY(!doc.IsRegistered(n));
    QCOMPARE(pageData->CountFonts(), 0);
}

// The dictionary and the program disagree on purpose: /Widths gives A 700 while the program has
// 667. The checks thereby show which source answers, with widths taken from the dictionary and
// glyphs and the family name from the program.
void TestFonts::embeddedTrueType() {
    QByteArray data = ReadFile(kLiberationSans);
    if (data.isEmpty())
        QSKIP("Liberation Sans not installed");
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* dict = AddFontDict(
        doc,
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 65 "
        "/LastChar 66 /Widths [700 650] /Encoding /WinAnsiEncoding /FontDescriptor << "
        "/Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 /MissingWidth 250 >> >>",
        data);
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font);
    QCOMPARE(font->GetLoadStatus(), CPDF_Font::kEmbeddedProgram);
    QVERIFY(font->IsEmbedded());
    QVERIFY(!font->GetSubstFont());
    QCOMPARE(font->GetCharWidthF('A'), 700);
    QCOMPARE(font->GetCharWidthF('B'), 650);
    QCOMPARE(font->GetCharWidthF('C'), 250);  // outside /Widths: /MissingWidth
    uint32_t gA = font->GetFont()->GlyphFromUnicode('A');
    QVERIFY(gA != 0);
    QCOMPARE(font->GlyphFromCharCode('A'), gA);
    // Under WinAnsi code 0x80 is the euro sign, so the glyph must be found through the character
    // and not by using the code as it is.
    QCOMPARE(font->GlyphFromCharCode(0x80), font->GetFont()->GlyphFromUnicode(0x20AC));
    QCOMPARE(Wide(font->UnicodeFromCharCode(0xE9)), FromCodePoints({0xE9}));
    // The dictionary has only the name without a space and with a subset tag, so the spelling with
    // a space can come only from the program's own name table.
    QCOMPARE(QByteArray(font->GetFamilyName().c_str()), QByteArray("Liberation Sans"));
    // A symbolic TrueType font without an encoding maps codes through its own cmap.
    CPDF_Dictionary* symbolic =
        AddFontDict(doc,
                    "<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FontDescriptor << /Type "
                    "/FontDescriptor /FontName /Sym /Flags 4 >> >>",
                    data);
    CPDF_Font* symFont = CPDF_DocPageData::FromDocument(&doc)->LoadFont(symbolic);
    QVERIFY(symFont);
    QCOMPARE(symFont->GlyphFromCharCode('A'), gA);
}

// A program that cannot be read must not make the font unusable. The status tells this case apart
// from a font that never had a program: kFellBack here, kSubstituted in docCacheAndStandardFonts.
void TestFonts::brokenProgramFallsBack() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* dict =
        AddFontDict(doc,
                    "<< /Type /Font /Subtype /TrueType /BaseFont /Verdana,Bold /FirstChar 32 /LastChar "
                    "33 /Widths [278 333] /FontDescriptor << /Type /FontDescriptor /FontName "
                    "/Verdana,Bold /Flags 32 /StemV 160 >> >>",
                    QByteArray("\0\1\0\0garbage-program-bytes", 25));
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font);
    QCOMPARE(font->GetLoadStatus(), CPDF_Font::kFellBack);
    QVERIFY(!font->IsEmbedded());
    QVERIFY(font->GetSubstFont());
    // Both the name, with its ",Bold", and the /StemV of 160 ask for a heavy face, and the
    // substitute has to keep that.
    QVERIFY(font->GetSubstFont()->m_Flags & FXFONT_BOLD);
    // The widths in the dictionary stay valid when the program is dropped, so the line layout does
    // not change with the substitute.
    QCOMPARE(font->GetCharWidthF(32), 278);
    QCOMPARE(font->GetCharWidthF(33), 333);
    QVERIFY(font->GlyphFromCharCode('!') != 0);
    // A font dictionary that is no font at all.
    CPDF_Dictionary* notFont = AddFontDict(doc, "<< /Type /Font /Subtype /Image >>");
    // /Type /Font alone is not enough: an unknown /Subtype gives null, so callers have to check
    // the result of LoadFont.
    QVERIFY(!CPDF_DocPageData::FromDocument(&doc)->LoadFont(notFont));
}

void TestFonts::type3Font() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    auto glyph = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>("500 0 d0 0 0 500 500 re f"),
                                               25, nullptr);
    // The procedure is registered first because its object number goes into the text of the font
    // dictionary below. The 25 passed above is the exact length of the procedure, without the
    // closing NUL.
    FX_DWORD glyphNum = doc.AddIndirectObject(std::move(glyph));
    std::string text =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 500] /FontMatrix [0.002 0 0 0.002 0 0] "
        "/FirstChar 65 /LastChar 66 /Widths [500 250] /Encoding << /Differences [65 /square /dot] >> "
        "/CharProcs << /square " +
        std::to_string(glyphNum) + " 0 R >> /Resources << >> >>";
    // The document is passed as the holder this time, so that the reference in /CharProcs can be
    // resolved. ParseDict, which AddFontDict uses, has no holder.
    std::unique_ptr<CPDF_Object> obj = ParseObject(text, &doc);
    QVERIFY(obj && obj->IsDictionary());
    CPDF_Dictionary* dict = obj->AsDictionary();
    doc.AddIndirectObject(std::move(obj));
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font && font->IsType3Font());
    auto* t3 = static_cast<CPDF_Type3Font*>(font);
    QVERIFY(font->IsEmbedded());
    // The width goes through the matrix: 500 * 0.002 is 1, which is 1000 thousandths, and 250
    // gives 500 in the same way. C lies after /LastChar and no /MissingWidth is given, so its
    // width is 0.
    QCOMPARE(font->GetCharWidthF('A'), 1000);
    QCOMPARE(font->GetCharWidthF('B'), 500);
    QCOMPARE(font->GetCharWidthF('C'), 0);
    QVERIFY(t3->GetCharProc('A') != nullptr);
    QVERIFY(t3->GetCharProc('B') == nullptr);  // no procedure for /dot
    QCOMPARE(t3->GetFontMatrix().a, 0.002f);
    QVERIFY(t3->GetFontResources() != nullptr);
    // The procedure opens with d0, which declares no box, so the box of the font is used: 500 *
    // 0.002 gives 1000 thousandths. The arguments are left, top, right, bottom, and top is the
    // larger value since y points up.
    QCOMPARE(font->GetCharBBox('A'), FX_RECT(0, 1000, 1000, 0));
    QCOMPARE(QByteArray(font->GetFontTypeName()), QByteArray("Type3"));
}

// The families are the expected faces behind the standard names. The last two rows come by other
// routes: a comma form from the alias table, and a subset tag of six letters and a plus sign that
// has to be removed before the alias is found.
void TestFonts::standardSubstitution_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    const char* sans = "Nimbus Sans";
    const char* serif = "Nimbus Roman";
    const char* mono = "Nimbus Mono PS";
    QTest::newRow("Helvetica") << QByteArray("Helvetica") << QByteArray(sans) << false << false;
    QTest::newRow("Helvetica-Bold") << QByteArray("Helvetica-Bold") << QByteArray(sans) << true << false;
    QTest::newRow("Helvetica-Oblique")
        << QByteArray("Helvetica-Oblique") << QByteArray(sans) << false << true;
    QTest::newRow("Helvetica-BoldOblique")
        << QByteArray("Helvetica-BoldOblique") << QByteArray(sans) << true << true;
    QTest::newRow("Times-Roman") << QByteArray("Times-Roman") << QByteArray(serif) << false << false;
    QTest::newRow("Times-Bold") << QByteArray("Times-Bold") << QByteArray(serif) << true << false;
    QTest::newRow("Times-Italic") << QByteArray("Times-Italic") << QByteArray(serif) << false << true;
    QTest::newRow("Times-BoldItalic") << QByteArray("Times-BoldItalic") << QByteArray(serif) << true << true;
    QTest::newRow("Courier") << QByteArray("Courier") << QByteArray(mono) << false << false;
    QTest::newRow("Courier-Bold") << QByteArray("Courier-Bold") << QByteArray(mono) << true << false;
    QTest::newRow("Courier-Oblique") << QByteArray("Courier-Oblique") << QByteArray(mono) << false << true;
    QTest::newRow("Courier-BoldOblique")
        << QByteArray("Courier-BoldOblique") << QByteArray(mono) << true << true;
    QTest::newRow("Symbol") << QByteArray("Symbol") << QByteArray("Standard Symbols PS") << false << false;
    QTest::newRow("ZapfDingbats") << QByteArray("ZapfDingbats") << QByteArray("D050000L") << false << false;
    QTest::newRow("alias Arial,Bold") << QByteArray("Arial,Bold") << QByteArray(sans) << true << false;
    QTest::newRow("subset-tagged alias")
        << QByteArray("XYZABC+TimesNewRomanPS-ItalicMT") << QByteArray(serif) << false << true;
}

void TestFonts::standardSubstitution() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    CFX_Font font;
    // The flags and the other numeric hints are 0, so bold and italic in the result can come only
    // from the name.
    QVERIFY(font.LoadSubst(CFX_ByteString(name.constData()), false, 0, 0, 0, FXFONT_ANSI_CHARSET, false));
    const CFX_SubstFont* subst = font.GetSubstFont();
    QVERIFY(subst);
    QVERIFY(font.GetFace());
    // Where those fonts are not installed some other face is chosen, and the family checks below
    // would say nothing about the mapper. The checks above hold in both cases.
    if (!subst->m_bStandardMetrics)
        QSKIP("metric-compatible standard fonts not installed");
    QCOMPARE(QByteArray(subst->m_Family.c_str()), family);
    QCOMPARE(font.IsBold(), bold);
    QCOMPARE(font.IsItalic(), italic);
    QCOMPARE(bool(subst->m_Flags & FXFONT_BOLD), bold);
    QCOMPARE(bool(subst->m_Flags & FXFONT_ITALIC), italic);
    // A face with the standard metrics is drawn as it is. Only other substitutes are stretched to
    // the widths of the document, as glyphBoxes shows.
    QVERIFY(!subst->m_bScaleToWidths);
    // The face is the file the font configuration gives for that family and style, whether the
    // mapper found it in the font folder or asked the configuration.
    CFX_FontMapper::Match match;
    QVERIFY(CFX_FontMapper::FindSubstitute(CFX_ByteString(name.constData()), false, 0, 0, 0, FXFONT_ANSI_CHARSET,
                                           &match));
    // The reference answer is asked from fontconfig directly: family, weight and slant of the row,
    // limited to scalable faces so that a bitmap font cannot be the match.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's rules and then the defaults have to be applied before FcFontMatch, in
    // this order, or the match would not be the one the configuration prescribes. The shared
    // configuration is used so that both sides look at the same fonts.
    FcConfigSubstitute(FX_SharedFontConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* configured = FcFontMatch(FX_SharedFontConfig(), pattern, &result);
    FcPatternDestroy(pattern);
    QVERIFY(configured);
    FcChar8* file = nullptr;
    FcChar8* style = nullptr;
    // FcPatternGetString hands out pointers into the pattern. They are copied into byte arrays
    // before the pattern is destroyed; comparing the raw pointers afterwards would read freed
    // memory.
    FcPatternGetString(configured, FC_FILE, 0, &file);
    FcPatternGetString(configured, FC_STYLE, 0, &style);
    const QByteArray configuredFile(reinterpret_cast<const char*>(file));
    const QByteArray configuredStyle(reinterpret_cast<const char*>(style));
    FcPatternDestroy(configured);
    QCOMPARE(QByteArray(match.path.c_str()), configuredFile);
    QCOMPARE(QByteArray(match.style.c_str()), configuredStyle);
    QVERIFY(match.standardMetrics);
}

void TestFonts::standardWidthsWithoutWidthsArray() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    CPDF_Font* helv = data->AddStandardFont("Helvetica");
    // The false changes the encoding: further down this font has the euro sign at 0x80, as WinAnsi
    // does, while Helvetica, added without the argument, has it at 0xA0, as PDFDocEncoding does.
    CPDF_Font* times = data->AddStandardFont("Times-Roman", false);
    CPDF_Font* courier = data->AddStandardFont("CourierNew");
    CPDF_Font* symbol = data->AddStandardFont("Symbol");
    QVERIFY(helv && times && courier && symbol);
    if (!helv->GetSubstFont() || !helv->GetSubstFont()->m_bStandardMetrics)
        QSKIP("metric-compatible standard fonts not installed");
    // None of these fonts has a /Widths array from the test, so the numbers are the standard
    // metrics in thousandths of an em: 667 for A in Helvetica, 600 for any Courier glyph.
    QCOMPARE(helv->GetCharWidthF('A'), 667);
    QCOMPARE(helv->GetCharWidthF(' '), 278);
    QCOMPARE(times->GetCharWidthF('a'), 444);
    QCOMPARE(courier->GetCharWidthF('i'), 600);
    // The alias CourierNew is stored under its standard name, so the font dictionary does not
    // depend on the spelling the caller used.
    QCOMPARE(QByteArray(courier->GetBaseFont().c_str()), QByteArray("Courier"));
    QCOMPARE(Wide(symbol->UnicodeFromCharCode('a')), FromCodePoints({0x3B1}));
    QCOMPARE(symbol->GetCharWidthF('a'), 631);
    // PDFDocEncoding: code 0x18 is breve, 0xA0 the euro sign.
    QCOMPARE(Wide(helv->UnicodeFromCharCode(0x18)), FromCodePoints({0x2D8}));
    QCOMPARE(Wide(helv->UnicodeFromCharCode(0xA0)), FromCodePoints({0x20AC}));
    QCOMPARE(Wide(times->UnicodeFromCharCode(0x80)), FromCodePoints({0x20AC}));
    // The same request gives the same font.
    QCOMPARE(data->AddStandardFont("Helvetica"), helv);
    // Names are resolved before the search for an existing font, so an alias leads to the font
    // already added for Helvetica and not to a second copy.
    QCOMPARE(data->AddStandardFont("Arial"), helv);
}

void TestFonts::glyphOutline() {
    QByteArray data = ReadFile(kLiberationSans);
    if (data.isEmpty())
        QSKIP("Liberation Sans not installed");
    CFX_Font font;
    QVERIFY(font.LoadEmbedded(reinterpret_cast<const uint8_t*>(data.constData()),
                              static_cast<size_t>(data.size())));
    // The l is a plain stem that stands on the baseline and reaches up to the ascender, so its box
    // has an easily predicted top and bottom.
    uint32_t gl = font.GlyphFromUnicode('l');
    std::unique_ptr<CFX_PathData> path = font.LoadGlyphPath(gl);
    QVERIFY(path);
    QCOMPARE(path->GetFlag(0) & FXPT_TYPE, FXPT_MOVETO);
    // The last point carries the close flag. Without it the outline would stay open, which matters
    // when it is stroked.
    QVERIFY(path->GetFlag(path->GetPointCount() - 1) & FXPT_CLOSEFIGURE);
    CFX_FloatRect box = path->GetBoundingBox();
    QVERIFY(box.top > 650 && box.top < 800);  // ascender height in 1/1000 em
    QVERIFY(box.bottom > -5 && box.bottom < 5);
    // Scaled to a wider advance: twice the width.
    std::unique_ptr<CFX_PathData> wide = font.LoadGlyphPath(gl, font.GetGlyphWidth(gl) * 2);
    QVERIFY(wide);
    // Only the width is stretched to the requested advance, here to twice the size. The tolerance
    // of 2 allows for coordinates that were rounded on the way.
    QVERIFY(std::fabs(wide->GetBoundingBox().Width() - 2 * box.Width()) < 2);
    // A glyph without an outline gives null, as does a glyph number beyond the end of the font.
    // Callers therefore cannot take null as a sign of a broken font.
    QVERIFY(!font.LoadGlyphPath(font.GlyphFromUnicode(' ')));
    QVERIFY(!font.LoadGlyphPath(1000000));
    QCOMPARE(font.GetGlyphWidth(1000000), 0);
    // Loading bytes that are no font reports false, also on an object that already has a face.
    QVERIFY(!font.LoadEmbedded(reinterpret_cast<const uint8_t*>("junk"), 4));
}

void TestFonts::docCacheAndStandardFonts() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    // There is one CPDF_DocPageData per document, made once and then handed out again. The font
    // cache below depends on that.
    QCOMPARE(CPDF_DocPageData::FromDocument(&doc), data);
    CPDF_Dictionary* a = AddFontDict(doc, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    CPDF_Dictionary* b = AddFontDict(doc, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Italic >>");
    CPDF_Font* fa = data->LoadFont(a);
    CPDF_Font* fb = data->LoadFont(b);
    QVERIFY(fa && fb);
    // The cache goes by the dictionary: the same one gives the same CPDF_Font. The concurrency
    // tests below use the reverse and add a new dictionary whenever they need a font with nothing
    // looked up yet.
    QCOMPARE(data->LoadFont(a), fa);
    QCOMPARE(data->GetFonts(), (std::vector<CPDF_Font*>{fa, fb}));
    QCOMPARE(fa->GetLoadStatus(), CPDF_Font::kSubstituted);
    QCOMPARE(QByteArray(fb->GetStandardFontName().c_str()), QByteArray("Helvetica-Oblique"));
    QVERIFY(!fb->IsEmbedded());
    // Dropping caches keeps the fonts (page objects point at them).
    doc.ClearPageData();
    QCOMPARE(data->GetFonts(), (std::vector<CPDF_Font*>{fa, fb}));
    // After the caches are cleared the font must still answer, not merely exist, since a page
    // could ask for a width at any later time.
    QVERIFY(fa->GetCharWidthF('A') > 0);
    // An installed font added by name.
    CFX_Font installed;
    // The CFX_Font stays with the caller and only serves as the description of what to add. Adding
    // it twice gives one entry, as the last check shows.
    QVERIFY(installed.LoadSubst("Liberation Serif", true, PDFFONT_SERIF, 400, 0, FXFONT_ANSI_CHARSET, false));
    CPDF_Font* added = data->AddFont(&installed);
    QVERIFY(added && added->IsTrueTypeFont());
    QVERIFY(!added->IsEmbedded());
    QVERIFY(added->GetCharWidthF('a') > 0);
    QCOMPARE(data->AddFont(&installed), added);
}

// Each thread works on a document of its own, so what the threads share is below the documents:
// the font library, the mapper and its store. Without the font file only the part that loads from
// memory is left out, and the rest still runs.
void TestFonts::documentsOnSeveralThreads() {
    QByteArray data = ReadFile(kLiberationSans);
    // A check macro inside a thread would only leave the lambda, so the threads count failures and
    // the one check is made after they have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&data, &failures, t] {
            for (int round = 0; round < 5; ++round) {
                CPDF_Document doc;
                doc.CreateNewDoc();
                CPDF_DocPageData* pageData = CPDF_DocPageData::FromDocument(&doc);
                const char* names[] = {"Helvetica", "Times-Bold", "Courier-Oblique", "Symbol"};
                // In any one round the four threads take four different fonts, and over the rounds
                // each thread comes past all of them. Thread 1, for instance, starts with
                // Times-Bold and is at Helvetica in its fourth round.
                CPDF_Font* font = pageData->AddStandardFont(names[(t + round) % 4]);
                if (!font || !font->GetFace()) {
                    ++failures;
                    continue;
                }
                // The results are not looked at. The calls are there so that widths and outlines
                // are loaded on several threads at the same time.
                for (uint32_t code = 32; code < 128; ++code) {
                    font->GetCharWidthF(code);
                    font->LoadCharPath(code);
                }
                if (!data.isEmpty()) {
                    CPDF_Font* added = pageData->AddFontFromMemory(
                        reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
                    if (!added || added->GetCharWidthF(added->CharCodeFromUnicode(L'A')) != 667)
                        ++failures;
                }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
}

void TestFonts::oneFontOnSeveralThreads() {
    // Pages rendered at once share their document's fonts: the first use of a code's glyph, width
    // and box may come from any thread, and every thread sees the values one thread alone sees.
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    const char* dict = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
    // This font is used on one thread only and supplies the reference values. It is loaded from a
    // dictionary of its own, so filling it does not warm up the fonts used later.
    CPDF_Font* reference = data->LoadFont(AddFontDict(doc, dict));
    QVERIFY(reference);
    std::vector<uint32_t> glyphs;
    std::vector<float> widths;
    std::vector<FX_RECT> boxes;
    for (uint32_t code = 0; code < 256; ++code) {
        glyphs.push_back(reference->GlyphFromCharCode(code));
        widths.push_back(reference->GetCharWidthF(code));
        boxes.push_back(reference->GetCharBBox(code));
    }
    std::atomic<int> mismatches{0};
    for (int round = 0; round < 20; ++round) {
        CPDF_Font* shared = data->LoadFont(AddFontDict(doc, dict));  // a fresh font, nothing cached
        QVERIFY(shared && shared != reference);
        OnThreadsAtOnce(8, [&](int t) {
            for (uint32_t i = 0; i < 256; ++i) {
                // 7 is odd and so has no factor in common with 256, which means that each thread
                // comes past all 256 codes once. The offset makes them start apart: thread 0 at
                // code 0, thread 1 at 31, thread 2 at 62. First uses of different codes thus fall
                // together.
                const uint32_t code = (i * 7 + uint32_t(t) * 31) % 256;
                // The box is asked for before the glyph, so on a code nobody has used yet the box
                // request has to find the glyph by itself.
                const FX_RECT box = shared->GetCharBBox(code);
                if (shared->GlyphFromCharCode(code) != glyphs[code] || shared->GetCharWidthF(code) != widths[code] ||
                    box.left != boxes[code].left || box.top != boxes[code].top ||
                    box.right != boxes[code].right || box.bottom != boxes[code].bottom)
                    ++mismatches;
            }
        });
    }
    QCOMPARE(mismatches.load(), 0);
}

// The rows differ in where a glyph comes from: names, /Differences, a symbolic encoding or the
// program's own character map. knownCode proves that the font gives glyphs at all; in the second
// row it is 'D', since 65 plus three names puts /Euro at 68.
void TestFonts::glyphsAskedInAnyOrder_data() {
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<int>("knownCode");  // a code whose glyph the font has
    QTest::newRow("standard font, substitute")
        << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>") << false << int('A');
    QTest::newRow("substitute with differences")
        << QByteArray(
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
               "/Differences [65 /Asmall /oneoldstyle /g5167 /Euro /space] >> >>")
        << false << int('D');
    QTest::newRow("symbolic standard font")
        << QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>") << false << int('a');
    QTest::newRow("embedded TrueType, symbolic")
        << QByteArray(
               "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FontDescriptor "
               "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 >> >>")
        << true << int('A');
    // The known code is 'A', but /Differences puts /B at 65, so the glyph behind it is the one for
    // B. The test needs only that it is not 0.
    QTest::newRow("embedded TrueType with differences")
        << QByteArray(
               "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /Encoding << /Type "
               "/Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B /uni0416 /g5167 /Euro] >> "
               "/FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 32 >> >>")
        << true << int('A');
}

void TestFonts::glyphsAskedInAnyOrder() {
    // A code's glyph is looked up when first asked: it is the same whichever codes were asked
    // before it, in whichever order and on however many threads (the look-ups switch the face's
    // character maps), as when every code was asked in turn.
    QFETCH(QByteArray, dict);
    QFETCH(bool, embedded);
    QFETCH(int, knownCode);
    const QByteArray program = embedded ? ReadFile(kLiberationSans) : QByteArray();
    if (embedded && program.isEmpty())
        QSKIP("Liberation Sans not installed");
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    // Each call adds a new dictionary, and for embedded rows a new program stream too, so LoadFont
    // cannot answer from its cache and the font starts with no glyph looked up. For the other rows
    // the program is a null array and no stream is attached.
    auto fresh = [&] { return data->LoadFont(AddFontDict(doc, dict.toStdString(), program)); };
    CPDF_Font* reference = fresh();
    QVERIFY(reference);
    QCOMPARE(reference->IsEmbedded(), embedded);
    std::vector<uint32_t> glyphs;
    for (uint32_t code = 0; code < 256; ++code)
        glyphs.push_back(reference->GlyphFromCharCode(code));
    // If all glyphs were 0 the comparisons below would pass without testing anything.
    QVERIFY(glyphs[knownCode] != 0);
    // A simple font has codes 0 to 255, and the first one beyond gives glyph 0.
    QCOMPARE(reference->GlyphFromCharCode(256), 0u);

    CPDF_Font* backwards = fresh();
    QVERIFY(backwards && backwards != reference);
    for (int code = 255; code >= 0; --code)
        QCOMPARE(backwards->GlyphFromCharCode(uint32_t(code)), glyphs[code]);
    // Here the known code is the first thing the font is asked, so no earlier lookup can have left
    // the face's character map in a helpful state.
    CPDF_Font* single = fresh();
    QCOMPARE(single->GlyphFromCharCode(uint32_t(knownCode)), glyphs[knownCode]);

    std::atomic<int> mismatches{0};
    for (int round = 0; round < 10; ++round) {
        CPDF_Font* shared = fresh();
        QVERIFY(shared);
        OnThreadsAtOnce(8, [&](int t) {
            for (uint32_t i = 0; i < 256; ++i) {
                // Odd threads jump upward in steps of 7, and even threads go down one by one:
                // thread 0 starts at 255, thread 2 at 221. Both rules reach all 256 codes, so
                // codes are first asked for in many different orders at once.
                const uint32_t code =
                    t % 2 ? (i * 7 + uint32_t(t) * 31) % 256 : 255 - (i + uint32_t(t) * 17) % 256;
                if (shared->GlyphFromCharCode(code) != glyphs[code])
                    ++mismatches;
            }
        });
    }
    QCOMPARE(mismatches.load(), 0);
}

void TestFonts::embeddedProgramFirstUsedOnSeveralThreads_data() {
    QTest::addColumn<bool>("goodProgram");
    QTest::newRow("program loads") << true;
    QTest::newRow("program unusable: a substitute") << false;
}

void TestFonts::embeddedProgramFirstUsedOnSeveralThreads() {
    // Widths and text come from the dictionary before anything reads the program; whichever
    // thread first asks for a glyph, a box or the face, every thread sees the one program (or
    // the one substitute) and the values of a font used on one thread.
    QFETCH(bool, goodProgram);
    // The skip below can apply only to the good program, because the garbage bytes are not empty.
    // Their length is given explicitly since they contain NULs.
    QByteArray program = goodProgram ? ReadFile(kLiberationSans) : QByteArray("\0\1\0\0garbage-program-bytes", 25);
    if (program.isEmpty())
        QSKIP("Liberation Sans not installed");
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    const std::string dict =
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+LiberationSans /FirstChar 65 /LastChar 90 "
        "/Widths [722 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 722 667 611 722 "
        "667 944 667 667 611] /Encoding /WinAnsiEncoding /FontDescriptor << /Type /FontDescriptor "
        "/FontName /ABCDEF+LiberationSans /Flags 32 /MissingWidth 250 >> >>";
    // /Widths gives A 722, while the program itself has 667. A width that came from the program by
    // mistake would show at once, whether before or after it is loaded.
    CPDF_Font* reference = data->LoadFont(AddFontDict(doc, dict, program));
    QVERIFY(reference);
    const CPDF_Font::LoadStatus status = goodProgram ? CPDF_Font::kEmbeddedProgram : CPDF_Font::kFellBack;
    std::vector<uint32_t> glyphs;
    std::vector<FX_RECT> boxes;
    for (uint32_t code = 0; code < 256; ++code) {
        glyphs.push_back(reference->GlyphFromCharCode(code));
        boxes.push_back(reference->GetCharBBox(code));
    }
    // The status is checked after the glyphs and boxes were read, when the program must have been
    // tried. For the garbage bytes that means kFellBack, with a substitute face behind the glyphs.
    QCOMPARE(reference->GetLoadStatus(), status);
    QCOMPARE(reference->IsEmbedded(), goodProgram);
    QVERIFY(reference->GetFace());
    QVERIFY(glyphs['A'] != 0);
    std::atomic<int> mismatches{0};
    for (int round = 0; round < 10; ++round) {
        CPDF_Font* shared = data->LoadFont(AddFontDict(doc, dict, program));  // nothing read yet
        QVERIFY(shared && shared != reference);
        // What text needs, before the program.
        QCOMPARE(shared->GetCharWidthF('A'), 722);
        // Code 97 lies after /LastChar 90, so this is the /MissingWidth of 250, again without
        // needing the program.
        QCOMPARE(shared->GetCharWidthF('a'), 250);
        QCOMPARE(Wide(shared->UnicodeFromCharCode(0x80)), FromCodePoints({0x20AC}));
        OnThreadsAtOnce(8, [&](int t) {
            // Odd threads begin by asking for the status and the face, while even ones go straight
            // to a box. The first use can thus come through different methods at the same moment,
            // and all of them must see one finished load.
            if (t % 2 && (shared->GetLoadStatus() != status || !shared->GetFace()))
                ++mismatches;
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t code = (i * 7 + uint32_t(t) * 31) % 256;
                const FX_RECT box = shared->GetCharBBox(code);
                if (shared->GlyphFromCharCode(code) != glyphs[code] || box.left != boxes[code].left ||
                    box.top != boxes[code].top || box.right != boxes[code].right || box.bottom != boxes[code].bottom)
                    ++mismatches;
            }
        });
        // Loading the program must not replace what the dictionary said: the width and the text
        // are the same as before the threads ran.
        QCOMPARE(shared->GetCharWidthF('A'), 722);
        QCOMPARE(Wide(shared->UnicodeFromCharCode(0x80)), FromCodePoints({0x20AC}));
    }
    QCOMPARE(mismatches.load(), 0);
}

// The leading zeros make these octal numbers: 0141 is 97 and 0373 is 251. An empty name stands for
// a code the encoding leaves unused, and such codes are tested below the space, in the middle and
// at the top.
void TestFonts::macExpertEncoding_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("space") << 040 << "space";
    QTest::newRow("first small cap") << 0141 << "Asmall";
    QTest::newRow("last small cap") << 0172 << "Zsmall";
    QTest::newRow("Hungarumlautsmall") << 042 << "Hungarumlautsmall";
    QTest::newRow("ff ligature") << 0126 << "ff";
    QTest::newRow("fraction") << 057 << "fraction";
    QTest::newRow("onehalf") << 0110 << "onehalf";
    QTest::newRow("Aacutesmall") << 0207 << "Aacutesmall";
    QTest::newRow("Zcaronsmall") << 0275 << "Zcaronsmall";
    QTest::newRow("zerooldstyle") << 060 << "zerooldstyle";
    QTest::newRow("figuredash") << 0320 << "figuredash";
    QTest::newRow("Dotaccentsmall") << 0372 << "Dotaccentsmall";
    QTest::newRow("Ringsmall, last") << 0373 << "Ringsmall";
    QTest::newRow("unused below space") << 037 << "";
    QTest::newRow("unused 074") << 074 << "";
    QTest::newRow("unused 0200") << 0200 << "";
    QTest::newRow("unused 0377") << 0377 << "";
}

void TestFonts::macExpertEncoding() {
    QFETCH(int, code);
    QFETCH(QString, name);
    const char* n =
        PDF_CharNameFromPredefinedEncoding(PDFFONT_ENCODING_MACEXPERT, static_cast<uint8_t>(code));
    // An unused code gives a null name. It is turned into an empty string here, because a QString
    // made from it could not be told apart from a real empty name in the row anyway.
    QCOMPARE(QString(n ? n : ""), name);
    QCOMPARE(PDF_EncodingFromName("MacExpertEncoding"), int(PDFFONT_ENCODING_MACEXPERT));
    QCOMPARE(QString(PDF_EncodingName(PDFFONT_ENCODING_MACEXPERT).c_str()), QString("MacExpertEncoding"));
    // The table has the 165 characters of the expert set, each at one code.
    int count = 0;
    // Counting the codes that have a name finds entries that were lost or added anywhere in the
    // table, not only at the codes listed in the rows.
    for (int c = 0; c < 256; ++c)
        count +=
            PDF_CharNameFromPredefinedEncoding(PDFFONT_ENCODING_MACEXPERT, static_cast<uint8_t>(c)) ? 1 : 0;
    QCOMPARE(count, 165);
}

void TestFonts::macExpertBaseEncoding() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* dict = AddFontDict(
        doc,
        "<< /Type /Font /Subtype /Type1 /BaseFont /MinionPro-Expert /Encoding << /BaseEncoding "
        "/MacExpertEncoding /Differences [65 /A] >> /FontDescriptor << /Type /FontDescriptor /FontName "
        "/MinionPro-Expert /Flags 32 >> >>");
    QVERIFY(dict);
    // The cast is valid because a /Type1 dictionary makes a simple font. It is needed for
    // GetBaseEncoding and GetCharName.
    auto* font = static_cast<CPDF_SimpleFont*>(CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict));
    QVERIFY(font);
    QCOMPARE(font->GetBaseEncoding(), int(PDFFONT_ENCODING_MACEXPERT));
    QCOMPARE(QString(font->GetCharName(0141).c_str()), QString("Asmall"));
    QCOMPARE(QString(font->GetCharName(0126).c_str()), QString("ff"));
    QCOMPARE(QString(font->GetCharName(0101).c_str()), QString("A"));  // Differences win
    // The text follows from the glyph name: "ff" is the ligature U+FB00 and "onehalf" is U+00BD,
    // both different from what the same codes mean in ASCII.
    QCOMPARE(Wide(font->UnicodeFromCharCode(0126)), FromCodePoints({0xFB00}));
    QCOMPARE(Wide(font->UnicodeFromCharCode(0110)), FromCodePoints({0xBD}));
    // A substitute has no small capitals: the letter itself stands in.
    QVERIFY(font->GetFont());
    uint32_t a = font->GetFont()->GlyphFromUnicode('A');
    QVERIFY(a != 0);
    QCOMPARE(font->GlyphFromCharCode(0141), a);
    // The same rule applies to old-style figures: code 061 is 49 and has the name oneoldstyle, and
    // the substitute shows its ordinary 1.
    QVERIFY(font->GlyphFromCharCode(061) == font->GetFont()->GlyphFromUnicode('1'));  // oneoldstyle
}

// Two ways to a box are compared: a face with standard metrics, whose box is used unchanged, and
// any other substitute, whose box is stretched together with the glyph.
void TestFonts::glyphBoxes() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(&doc);
    // A standard font: the metric-compatible face is drawn as it is, its glyph boxes too.
    CPDF_Font* helvetica =
        data->LoadFont(AddFontDict(doc, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QVERIFY(helvetica && helvetica->GetFont());
    FX_RECT a = helvetica->GetCharBBox('A');
    // The limits are loose because the exact outline depends on the installed face. They still
    // rule out a box in other units or one that is turned upside down.
    QVERIFY2(a.left >= 0 && a.left < 50 && a.right > 600 && a.right < 700, "A spans its advance");
    QVERIFY2(a.bottom >= -5 && a.bottom <= 5 && a.top > 650 && a.top < 760, "A sits on the baseline");
    FX_RECT g = helvetica->GetCharBBox('g');
    QVERIFY2(g.bottom < -150, "g descends");
    FX_RECT space = helvetica->GetCharBBox(' ');
    // Empty is tested as right not beyond left, or top not above bottom, so any form of empty box
    // is accepted and not only one of four zeros.
    QVERIFY2(space.right <= space.left || space.top <= space.bottom, "a blank glyph has no box");

    // Another font's substitute is drawn at the document's widths: the box scales with it.
    CPDF_Font* wide = data->LoadFont(AddFontDict(
        doc,
        "<< /Type /Font /Subtype /TrueType /BaseFont /SomeUnknownSans /FirstChar 65 /LastChar 66 /Widths "
        "[2000 0] /FontDescriptor << /Type /FontDescriptor /FontName /SomeUnknownSans /Flags 32 >> >>"));
    // The rest of the test has meaning only for a substitute that is scaled to the document's
    // widths, so this is made sure of first.
    QVERIFY(wide && wide->GetFont() && wide->GetSubstFont() && wide->GetSubstFont()->m_bScaleToWidths);
    uint32_t glyph = wide->GlyphFromCharCode('A');
    FX_RECT own = wide->GetFont()->GetGlyphBBox(glyph);
    int ownWidth = wide->GetFont()->GetGlyphWidth(glyph);
    FX_RECT scaled = wide->GetCharBBox('A');
    QVERIFY(ownWidth > 0);
    // The right edge grows by the ratio of document width to face width. With an edge of 650 and
    // an advance of 667 it would lie at 650 * 2000 / 667, about 1949. One unit of difference is
    // allowed for rounding.
    QVERIFY(qAbs(scaled.right - own.right * 2000 / ownWidth) <= 1);
    // The stretch is horizontal only, so the height stays that of the face.
    QCOMPARE(scaled.top, own.top);
    // Width 0 in the document: drawn as the face has it.
    FX_RECT b = wide->GetCharBBox('B');
    // With a ratio of 0 the glyph would vanish, so a width of 0 leaves the box unscaled.
    QCOMPARE(b.right, wide->GetFont()->GetGlyphBBox(wide->GlyphFromCharCode('B')).right);
}

// A Type3 glyph's box is the one its procedure declares (d1) through the font matrix, not the
// font's box, which may be far larger than any glyph draws; a procedure that declares none (d0)
// keeps the font's box, and a declared empty box draws nothing.
void TestFonts::type3GlyphBoxes() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    // Adds a glyph procedure to the document and returns its object number as text, ready to be
    // put in front of " 0 R" in /CharProcs.
    auto proc = [&doc](const char* text) {
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(text), FX_DWORD(strlen(text)), nullptr);
        return std::to_string(doc.AddIndirectObject(std::move(stream)));
    };
    // The six numbers before d1 are the advance in x and y and then left, bottom, right and top of
    // the box. With the identity matrix they are just multiplied by 1000, so the box is -350,
    // -1021, 747, 1075, much larger than the small square that is drawn.
    const std::string p = proc("0.6 0 -0.35 -1.021 0.747 1.075 d1\nq 0 0 0.5 0.5 re f Q");
    // The same operator in harder writing: a comment comes first, a lone carriage return separates
    // numbers, and -.25 has no digit before the point. The box has to come out as -250, 0, 500,
    // 500.
    const std::string q = proc("% the box\n0.6 0\r-.25 0 .5 .5 d1 0 0 0.5 0.5 re f");
    const std::string colored = proc("0.6 0 d0 1 0 0 rg 0 0 0.5 0.5 re f");
    const std::string space = proc("0.6 0 0 0 0 0 d1");
    // The /Differences give 32 to /space, 65 to /A, 112 to /p and 113 to /q. The font box of 1 by
    // 2 in each direction is far from the declared ones, so it is clear which of them was used.
    const std::string text =
        "<< /Type /Font /Subtype /Type3 /FontBBox [-1 -2 1 2] /FontMatrix [1 0 0 1 0 0] /FirstChar 32 /LastChar 113 "
        "/Encoding << /Differences [32 /space 65 /A 112 /p /q] >> /CharProcs << /p " + p + " 0 R /q " + q +
        " 0 R /A " + colored + " 0 R /space " + space + " 0 R >> >>";
    std::unique_ptr<CPDF_Object> obj = ParseObject(text, &doc);
    QVERIFY(obj && obj->IsDictionary());
    CPDF_Dictionary* dict = obj->AsDictionary();
    doc.AddIndirectObject(std::move(obj));
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(dict);
    QVERIFY(font && font->IsType3Font());
    QCOMPARE(font->GetCharBBox('p'), FX_RECT(-350, 1075, 747, -1021));
    QCOMPARE(font->GetCharBBox('q'), FX_RECT(-250, 500, 500, 0));
    // This procedure uses d0, so the font box [-1 -2 1 2] counts, again times 1000.
    QCOMPARE(font->GetCharBBox('A'), FX_RECT(-1000, 2000, 1000, -2000));
    const FX_RECT blank = font->GetCharBBox(' ');
    QVERIFY2(blank.right <= blank.left || blank.top <= blank.bottom, "a declared empty box has no glyph box");
}

void TestFonts::vertOriginOfSimpleFont() {
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(AddFontDict(
        doc, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [600] >>"));
    QVERIFY(font);
    // A simple font has no vertical metrics of its own. The advance is a full em downward, the x
    // of the origin is half the width, here 600 / 2, and the y is 880.
    QCOMPARE(font->GetCharVertWidth('A'), -1000);
    int vx = 0, vy = 0;
    font->GetCharVertOrigin('A', vx, vy);
    QCOMPARE(vx, 300);
    QCOMPARE(vy, 880);
    // A vertical CID font answers by CID through its CMap.
    CPDF_Font* cid = CPDF_DocPageData::FromDocument(&doc)->LoadFont(AddFontDict(
        doc,
        "<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [ << /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /V /DW 1000 /W [2 [400]] /DW2 [900 -1100] /W2 [3 [-700 100 800]] "
        ">> "
        "] >>"));
    QVERIFY(cid && cid->IsVertWriting());
    // CID 1 is in neither /W nor /W2 and takes the advance from /DW2. CID 3 has its own entry with
    // advance -700 and origin 100, 800.
    QCOMPARE(cid->GetCharVertWidth(1), -1100);
    QCOMPARE(cid->GetCharVertWidth(3), -700);
    cid->GetCharVertOrigin(2, vx, vy);
    // CID 2 has a width of 400 but no vertical entry, so the origin is at half its width, with the
    // 900 of /DW2 as y.
    QCOMPARE(vx, 200);
    QCOMPARE(vy, 900);
    cid->GetCharVertOrigin(3, vx, vy);
    QCOMPARE(vx, 100);
    QCOMPARE(vy, 800);
}

void TestFonts::cjkSubstitution_data() {
    QTest::addColumn<QByteArray>("fontDict");
    QTest::addColumn<uint>("code");
    QTest::addColumn<uint>("unicode");
    QTest::addColumn<int>("charset");
    QTest::addColumn<uint>("latinCode");  // a code whose text is Latin (0: none)
    // Builds a composite font whose base font is not embedded, so a substitute has to be found.
    // The extra text goes right behind the encoding name and therefore has to begin with a space.
    auto type0 = [](const char* cmap, const char* ordering, const char* extra = "") {
        return QByteArray("<< /Type /Font /Subtype /Type0 /BaseFont /MissingMincho /Encoding /") + cmap +
               extra +
               " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType0 /BaseFont /MissingMincho "
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
               ordering +
               ") /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /MissingMincho /Flags "
               "6 "
               ">> >> ] >>";
    };
    // In the UCS2 encodings the code is the character itself, so both columns have the same value.
    // The collection named in /CIDSystemInfo is what decides the expected charset.
    QTest::newRow("Japan1") << type0("UniJIS-UCS2-H", "Japan1") << 0x65E5u << 0x65E5u
                            << FXFONT_SHIFTJIS_CHARSET << 0x41u;
    QTest::newRow("GB1") << type0("UniGB-UCS2-H", "GB1") << 0x56FDu << 0x56FDu << FXFONT_GB2312_CHARSET
                         << 0x41u;
    QTest::newRow("CNS1") << type0("UniCNS-UCS2-H", "CNS1") << 0x570Bu << 0x570Bu
                          << FXFONT_CHINESEBIG5_CHARSET << 0x41u;
    QTest::newRow("Korea1") << type0("UniKS-UCS2-H", "Korea1") << 0xD55Cu << 0xD55Cu << FXFONT_HANGUL_CHARSET
                            << 0x41u;
    QTest::newRow("vertical Japan1") << type0("UniJIS-UCS2-V", "Japan1") << 0x3042u << 0x3042u
                                     << FXFONT_SHIFTJIS_CHARSET << 0x41u;
    // The Identity collection says nothing about the script, so it has to be found from the text:
    // object 901 maps 0x41 to U+65E5 and 0x42 to a Latin A. The object numbers 900 and 901 are the
    // ones cjkSubstitution inserts.
    QTest::newRow("Identity collection, Chinese through ToUnicode")
        << type0("Identity-H", "Identity", " /ToUnicode 901 0 R") << 0x41u << 0x65E5u << FXFONT_GB2312_CHARSET
        << 0x42u;
    // Simple fonts whose codes are Chinese, Japanese or Korean text.
    QTest::newRow("simple font, kana through ToUnicode")
        << QByteArray(
               "<< /Type /Font /Subtype /TrueType /BaseFont /MS-Mincho /ToUnicode 900 0 R /FontDescriptor "
               "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 4 >> >>")
        << 0x41u << 0x3042u << FXFONT_SHIFTJIS_CHARSET << 0x42u;
    QTest::newRow("simple font, Hangul glyph names")
        << QByteArray(
               "<< /Type /Font /Subtype /Type1 /BaseFont /Batang /Encoding << /Differences [65 /uniD55C "
               "/uniAE00] >> >>")
        << 0x41u << 0xD55Cu << FXFONT_HANGUL_CHARSET << 0u;
}

void TestFonts::cjkSubstitution() {
    QFETCH(QByteArray, fontDict);
    QFETCH(uint, code);
    QFETCH(uint, unicode);
    QFETCH(int, charset);
    QFETCH(uint, latinCode);
    // Faces of the script must be installed (fonts-droid-fallback has no Hangul syllables).
    QProcess fcList;
    // Asks fontconfig's own tool for faces that have the character, with the code in hex, as in
    // ":charset=65e5". The tool not running, taking over ten seconds or listing nothing all lead
    // to a skip.
    fcList.start("fc-list", {QString(":charset=%1").arg(unicode, 0, 16), "family"});
    if (!fcList.waitForFinished(10000) || fcList.readAllStandardOutput().trimmed().isEmpty())
        QSKIP("no installed face has the character");
    CPDF_Document doc;
    doc.CreateNewDoc();
    // The first map has one-byte codes for the simple font, the second two-byte codes for the
    // composite one. Their order here gives them the numbers 900 and 901.
    const char* const kToUnicode[] = {
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
        "endcodespacerange 2 beginbfchar <41> <3042> <42> <0041> endbfchar endcmap end end",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 2 beginbfchar <0041> <65E5> <0042> <0041> endbfchar endcmap end end"};
    // The maps go in before the font dictionary is parsed and loaded, so that its /ToUnicode
    // reference has something to point at. Rows that do not refer to them are not affected.
    for (int i = 0; i < 2; ++i)
        doc.InsertIndirectObject(
            900 + i, std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(kToUnicode[i]),
                                                   strlen(kToUnicode[i]), nullptr));
    std::unique_ptr<CPDF_Object> obj = ParseObject(fontDict.toStdString(), &doc);
    QVERIFY(obj && obj->IsDictionary());
    FX_DWORD num = doc.AddIndirectObject(std::move(obj));
    // The pointer to the parsed object was given away with the move, so the dictionary is fetched
    // again through its number.
    CPDF_Font* font =
        CPDF_DocPageData::FromDocument(&doc)->LoadFont(doc.GetIndirectObject(num)->AsDictionary());
    QVERIFY(font);
    QCOMPARE(font->GetLoadStatus(), CPDF_Font::kSubstituted);
    QVERIFY(font->GetSubstFont());
    QCOMPARE(font->GetSubstFont()->m_Charset, charset);
    QCOMPARE(Wide(font->UnicodeFromCharCode(code)), FromCodePoints({unicode}));
    uint32_t glyph = font->GlyphFromCharCode(code);
    QVERIFY2(glyph != 0, "the substitute has the character");
    // The glyph must be the one the substitute face has for the character. Using the CID or the
    // code as a glyph number would also give a value other than 0, but the wrong shape.
    QCOMPARE(glyph, font->GetFont()->GlyphFromUnicode(unicode));
    QVERIFY(font->LoadCharPath(code) != nullptr);
    FX_RECT box = font->GetCharBBox(code);
    QVERIFY(box.right > box.left && box.top > box.bottom);
    // Latin text in the same font: drawn from a second face when the CJK face lacks it.
    if (latinCode) {
        QCOMPARE(Wide(font->UnicodeFromCharCode(latinCode)), QString("A"));
        // Glyph 0 means that the CJK face lacks the letter. Then a fallback face must exist and
        // have it. The outline and box below are asked through the same methods in both cases, so
        // callers need not know which face was used.
        if (!font->GlyphFromCharCode(latinCode)) {
            QVERIFY(font->GetFallbackFont());
            QVERIFY(font->FallbackGlyphFromCharCode(latinCode) != 0);
        }
        QVERIFY(font->LoadCharPath(latinCode) != nullptr);
        FX_RECT latinBox = font->GetCharBBox(latinCode);
        QVERIFY(latinBox.right > latinBox.left);
    }
}

namespace {

// Keeps the result flag together with the match, so that two lookups can be compared completely,
// including ones that found nothing.
struct Substitute {
    bool found = false;
    CFX_FontMapper::Match match;
};

// The arguments not offered here are fixed to false and 0. Name, flags and charset are therefore
// all that sets one lookup in these tests apart from another.
Substitute FindSubstitute(const QByteArray& name, int flags, int charset) {
    Substitute s;
    s.found = CFX_FontMapper::FindSubstitute(CFX_ByteString(name.constData()), false, flags, 0, 0, charset, &s.match);
    return s;
}

// Compares the fields one by one; a field added to Match has to be added here as well. A failing
// check leaves only this helper, so callers put their clean-up after it or before it as needed.
void CompareSubstitutes(const Substitute& got, const Substitute& want) {
    QCOMPARE(got.found, want.found);
    QCOMPARE(QByteArray(got.match.path.c_str()), QByteArray(want.match.path.c_str()));
    QCOMPARE(got.match.faceIndex, want.match.faceIndex);
    QCOMPARE(QByteArray(got.match.family.c_str()), QByteArray(want.match.family.c_str()));
    QCOMPARE(QByteArray(got.match.style.c_str()), QByteArray(want.match.style.c_str()));
    QCOMPARE(got.match.standardMetrics, want.match.standardMetrics);
}

}  // namespace

void TestFonts::embeddedProgramInLoadedFile_data() {
    QTest::addColumn<bool>("compressed");
    QTest::newRow("stored as it is") << false;
    QTest::newRow("compressed") << true;
}

// A program stored without filters is read where it lies in the loaded file, a compressed one
// from its decoded bytes; either face stays usable when the stream later gets other data.
void TestFonts::embeddedProgramInLoadedFile() {
    QFETCH(bool, compressed);
    const QByteArray program = ReadFile(kLiberationSans);
    if (program.isEmpty())
        QSKIP("Liberation Sans not installed");
    PdfBuilder b;
    AddSimplePages(b, 1);
    b.Add(4, "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 5 0 R >>");
    b.Add(5, "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontFile2 6 0 R >>");
    if (compressed) {
        // qCompress puts four bytes with the length in front of the zlib data. /FlateDecode
        // expects the zlib data alone, so they are cut off.
        const QByteArray zlib = qCompress(program).mid(4);  // without Qt's length prefix
        b.AddStream(6, "<< /Filter /FlateDecode", zlib.toStdString());
    } else {
        b.AddStream(6, "<<", program.toStdString());
    }
    std::string bytes = b.FinishTable();
    auto parser = std::make_unique<CPDF_Parser>();
    // The document takes over the parser, but parsing is started through the parser itself, so a
    // plain pointer is kept. The file has to be parsed before LoadDoc can build the document from
    // it.
    CPDF_Parser* raw = parser.get();
    CPDF_Document doc(std::move(parser));
    QCOMPARE(raw->StartParseMemory(bytes.data(), bytes.size()), CPDF_Parser::SUCCESS);
    bytes.assign(bytes.size(), '\0');  // the document keeps a copy of its own
    QVERIFY(doc.LoadDoc());
    CPDF_Font* font = CPDF_DocPageData::FromDocument(&doc)->LoadFont(doc.GetIndirectObject(4)->AsDictionary());
    QVERIFY(font);
    // The status makes sure that the program has been read and accepted. This has to stay ahead of
    // SetData, since afterwards the stream has nothing but filler bytes to load from.
    QCOMPARE(font->GetLoadStatus(), CPDF_Font::kEmbeddedProgram);

    CPDF_Stream* file = doc.GetIndirectObject(6)->AsStream();
    QVERIFY(file);
    // The new data has the same size but is no font. A face that still read from the stream's
    // buffer would now find garbage, so the glyph, the outline and the width below show that it
    // keeps bytes of its own or those of the file.
    file->SetData(std::vector<uint8_t>(program.size(), 0xEE), false);
    const uint32_t glyph = font->GlyphFromCharCode('A');
    QVERIFY(glyph != 0);
    QCOMPARE(glyph, font->GetFont()->GlyphFromUnicode('A'));
    std::unique_ptr<CFX_PathData> path = font->GetFont()->LoadGlyphPath(glyph);
    QVERIFY(path && path->GetPointCount() > 0);
    QCOMPARE(font->GetCharWidthF('A'), 667);
}

// One row for each CJK charset and two Latin ones. The names belong to fonts that are asked for by
// name but may not be installed, so the answer has to come from the mapper.
void TestFonts::storedSubstitutes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("charset");
    QTest::newRow("Japanese") << QByteArray("MissingMincho") << 6 << FXFONT_SHIFTJIS_CHARSET;
    QTest::newRow("simplified Chinese") << QByteArray("AdobeHeitiStd-Regular") << 4 << FXFONT_GB2312_CHARSET;
    QTest::newRow("traditional Chinese") << QByteArray("MingLiU") << 4 << FXFONT_CHINESEBIG5_CHARSET;
    QTest::newRow("Korean") << QByteArray("Batang") << 6 << FXFONT_HANGUL_CHARSET;
    QTest::newRow("Latin, bold serif") << QByteArray("Georgia,Bold") << (2 | 0x40000) << FXFONT_ANSI_CHARSET;
    QTest::newRow("Latin, fixed pitch") << QByteArray("Consolas") << 1 << FXFONT_ANSI_CHARSET;
}

void TestFonts::storedSubstitutes() {
    QFETCH(QByteArray, name);
    QFETCH(int, flags);
    QFETCH(int, charset);
    // The path has the row's name in it, so each row begins without a store and the first lookup
    // must ask the configuration.
    const std::string store = (m_Temp.path() + "/stored-" + QTest::currentDataTag()).toStdString();
    CFX_FontMapper::SetSubstituteStore(store);
    const Substitute asked = FindSubstitute(name, flags, charset);
    // The lookup itself wrote the file; no separate step saves the store. Without this check the
    // second lookup could match simply because it asked the configuration again.
    QVERIFY(QFile::exists(QString::fromStdString(store)));
    // A later process takes the face from the store: the one the configuration chose.
    CFX_FontMapper::SetSubstituteStore(store);
    CompareSubstitutes(FindSubstitute(name, flags, charset), asked);
    // Back to the store of the whole run, so that the lookups of later tests are not recorded in
    // this row's file.
    CFX_FontMapper::SetSubstituteStore((m_Temp.path() + "/font-substitutes").toStdString());
}

// Processes of two environments (another language) keep their answers side by side: neither
// drops the other's when it stores its own.
void TestFonts::storedSubstitutesPerEnvironment() {
    // Both variables are changed for the whole process, so their old values are kept. They are put
    // back before the first check, because a failing one would return at once and leave later
    // tests with the wrong language.
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME"), langBefore = qgetenv("LANG");
    const QString cache = m_Temp.path() + "/environments";
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    const std::string watched = (m_Temp.path() + "/watched").toStdString();
    // The watched file is only created, with no content. It serves both as the face of the answer
    // and as the file the answer depends on, so it has to exist while the answers are looked up.
    QFile(QString::fromStdString(watched)).open(QIODevice::WriteOnly);
    CFX_SubstituteStore::Answer answer;
    answer.found = true;
    answer.match.path = watched.c_str();
    answer.match.family = "Face";
    // LANG has to be set before the store is made, since both the default path and the store's
    // view of the environment are worked out at that moment.
    auto storeIn = [&](const char* lang) {
        qputenv("LANG", lang);
        return CFX_SubstituteStore(CFX_SubstituteStore::DefaultPath());
    };
    CFX_SubstituteStore english = storeIn("en_GB.UTF-8");
    english.Remember("english", answer, {watched});
    CFX_SubstituteStore german = storeIn("de_DE.UTF-8");
    german.Remember("german", answer, {watched});
    CFX_SubstituteStore::Answer found;
    CFX_SubstituteStore englishAgain = storeIn("en_GB.UTF-8");
    const bool englishKept = englishAgain.Lookup("english", &found);
    CFX_SubstituteStore germanAgain = storeIn("de_DE.UTF-8");
    const bool germanKept = germanAgain.Lookup("german", &found);
    // The German store must not answer with what was stored under the other language, even though
    // both live in the same folder.
    const bool separate = !germanAgain.Lookup("english", &found);
    const QStringList files = QDir(cache + "/pardeel").entryList(QDir::Files);
    qputenv("XDG_CACHE_HOME", cacheBefore);
    // A variable that was not set differs from one set to nothing: qgetenv gives a null array only
    // for the first, and then the variable is removed again.
    if (langBefore.isNull())
        qunsetenv("LANG");
    else
        qputenv("LANG", langBefore);
    QVERIFY(englishKept);
    QVERIFY(germanKept);
    QVERIFY(separate);
    // One file for each environment is what lets the two sets of answers stay side by side.
    QCOMPARE(files.size(), 2);
    QCOMPARE(QString(found.match.family.c_str()), QString("Face"));
}

// A later process finds every stored answer, in a small store and in one too large to scan for
// each face; of two records of one face the later holds; adding an answer keeps the others.
void TestFonts::storedSubstitutesRead() {
    const std::string path = (m_Temp.path() + "/read-store").toStdString();
    const std::string watched = (m_Temp.path() + "/read-watched").toStdString();
    QFile(QString::fromStdString(watched)).open(QIODevice::WriteOnly);
    // The answers differ in the family name only, which is enough to tell which record a lookup
    // has read.
    auto answerOf = [&](const char* family) {
        CFX_SubstituteStore::Answer a;
        a.found = true;
        a.match.path = watched.c_str();
        a.match.family = family;
        return a;
    };
    // A failed lookup gives "(none)", so a wrong family and an absent record can both be told from
    // the failure message.
    auto familyIn = [](CFX_SubstituteStore& store, const char* key) {
        CFX_SubstituteStore::Answer found;
        return store.Lookup(key, &found) ? QString(found.match.family.c_str()) : QString("(none)");
    };
    {
        // The block ends the life of the first store before the next one opens the file, as if the
        // writing process had finished.
        CFX_SubstituteStore first(path);
        first.Remember("a", answerOf("A"), {watched});
        first.Remember("b", answerOf("B"), {watched});
    }
    CFX_SubstituteStore small(path);
    QCOMPARE(familyIn(small, "a"), QString("A"));
    QCOMPARE(familyIn(small, "b"), QString("B"));
    QCOMPARE(familyIn(small, "c"), QString("(none)"));

    // Records added behind the writer's back: a second answer for b and enough faces that the
    // store is more than lookups scan.
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::Append));
    const QByteArray face = QByteArray(watched.c_str());
    // The fields are separated by tabs, with the key second and the face's path, family and style
    // at the end. These lines are written by hand, so they have to follow the format of the store
    // if that changes.
    file.write("answer\tb\t1\t0\t0\t" + face + "\tLater\tRegular\n");
    for (int i = 0; i < 6000; ++i)
        file.write("answer\tk" + QByteArray::number(i) + "\t1\t0\t0\t" + face + "\tF" +
                   QByteArray::number(i) + "\t\n");
    file.close();
    // Makes sure that the file is really large enough for the other way of reading. With 6000
    // records about 44 bytes each are needed, and a shorter record or a lower count could slip
    // below that without being noticed.
    QVERIFY(QFileInfo(file).size() > 256 * 1024);
    CFX_SubstituteStore large(path);
    // Both records for b are in the file, B from the first writer and Later from the appended
    // line. The one further down counts, which is what makes appending a valid way to replace an
    // answer.
    QCOMPARE(familyIn(large, "b"), QString("Later"));
    // Steps of 97 take 62 keys spread over the whole file, from k0 to k5917, so that records near
    // the start, in the middle and near the end are all looked for.
    for (int i = 0; i < 6000; i += 97)
        QCOMPARE(familyIn(large, ("k" + std::to_string(i)).c_str()), "F" + QString::number(i));
    QCOMPARE(familyIn(large, "a"), QString("A"));

    CFX_SubstituteStore adding(path);
    // Adding to a large store must not lose anything: the new answer, the records from the first
    // writer, the replaced b and the very last appended key are all looked up through a fresh
    // store.
    adding.Remember("c", answerOf("C"), {watched});
    CFX_SubstituteStore after(path);
    QCOMPARE(familyIn(after, "a"), QString("A"));
    QCOMPARE(familyIn(after, "b"), QString("Later"));
    QCOMPARE(familyIn(after, "c"), QString("C"));
    QCOMPARE(familyIn(after, "k5999"), QString("F5999"));
}

void TestFonts::storedSubstitutesInvalidated_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("user configuration folder created") << "config";
    QTest::newRow("language changed") << "language";
    QTest::newRow("record cut short") << "truncate";
    QTest::newRow("not a store") << "garbage";
    QTest::newRow("stored face removed") << "face";
}

// The stored answer is first pointed at another face, so that it can be seen whether a lookup used
// the store or the configuration. Then one thing is changed, and the true answer has to come back.
void TestFonts::storedSubstitutesInvalidated() {
    QFETCH(QString, change);
    if (!QFile::exists(kLiberationSans))
        QSKIP("Liberation Sans not installed");
    const QString store = m_Temp.path() + "/invalidated-" + QTest::currentDataTag();
    const QByteArray name("MissingMincho");
    CFX_FontMapper::SetSubstituteStore(store.toStdString());
    const Substitute asked = FindSubstitute(name, 6, FXFONT_SHIFTJIS_CHARSET);
    QVERIFY(asked.found);
    // Keeps the planted face different from the chosen one; otherwise the two could not be told
    // apart.
    QVERIFY(asked.match.path != CFX_ByteString(kLiberationSans));

    // The store is what a later process believes: point the answer at another face.
    QFile file(store);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // A copy in the temporary folder is used because one of the rows deletes the face, which must
    // not happen to the installed file.
    const QString copy = m_Temp.path() + "/face-" + QTest::currentDataTag() + ".ttf";
    QVERIFY(QFile::copy(kLiberationSans, copy));
    // Only the path is exchanged, and the rest of the record stays as it was written, so the store
    // still looks intact to a reader.
    text.replace(QByteArray(asked.match.path.c_str()), QFile::encodeName(copy));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    CFX_FontMapper::SetSubstituteStore(store.toStdString());
    // Shows that the changed store is believed as long as nothing else changes. Without this step
    // the final comparison would also pass if the store were simply not read.
    QCOMPARE(FindSubstitute(name, 6, FXFONT_SHIFTJIS_CHARSET).match.path, CFX_ByteString(QFile::encodeName(copy).constData()));

    const QByteArray lang = qgetenv("LANG");
    if (change == "config") {
        // The folder lies below the XDG_CONFIG_HOME set in initTestCase and did not exist when the
        // answer was stored. Its mere creation has to count as a change, as it may bring new font
        // rules.
        QVERIFY(QDir().mkpath(m_Temp.path() + "/config/fontconfig"));
    } else if (change == "language") {
        qputenv("LANG", "ja_JP.UTF-8");
    } else if (change == "truncate" || change == "garbage") {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Cutting off three bytes leaves the last record incomplete, as an interrupted write
        // would, while the other text has nothing in common with a store. In both cases a new
        // lookup is expected, not an error.
        file.write(change == "garbage" ? QByteArray("font names\t\x01\n") : text.left(text.size() - 3));
        file.close();
    } else if (change == "face") {
        // The store itself is untouched here, but the file its answer names no longer exists.
        QVERIFY(QFile::remove(copy));
    }
    // The changed store is not believed: the face comes from the configuration again.
    CFX_FontMapper::SetSubstituteStore(store.toStdString());
    const Substitute again = FindSubstitute(name, 6, FXFONT_SHIFTJIS_CHARSET);
    // The language, the configuration folder and the store are put back before the comparison. The
    // folder is removed for every row, which does nothing where it was not created, and the next
    // row starts from the same state.
    if (change == "language")
        qputenv("LANG", lang);
    QDir(m_Temp.path() + "/config/fontconfig").removeRecursively();
    CFX_FontMapper::SetSubstituteStore((m_Temp.path() + "/font-substitutes").toStdString());
    CompareSubstitutes(again, asked);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFonts)
#include "tst_fonts.moc"
