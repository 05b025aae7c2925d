// Content-stream parsing: every kind of page object, text in each render mode, clip paths,
// marked content, nested and recursive forms, inline images and broken streams, compared with
// exact dumps.
#include <QtTest>

#include "engine/page/cpdf_allstates.h"
#include "engine/page/cpdf_streamcontentparser.h"
#include "tests/engine/page/pagetestutil.h"

namespace {

// Resources shared by the table: a simple font with known widths (A = 500, B = 600), a
// composite font, forms, a shading, graphics states and marked-content properties.
void AddResources(PageFixture& f) {
    // /Widths starts at code 65, so at 10 points A advances 500 / 1000 * 10 = 5 and B advances 6.
    // The expected offsets in the tables rest on these two numbers. Other codes have no width here
    // and advance by 0. The font has no embedded program, so the boxes come from a substitute's
    // outlines.
    f.Obj(10,
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /Widths [500 600] "
          "/FontDescriptor << /Ascent 700 /Descent -300 >> >>");
    // CID 258 is 250 wide and the rest take /DW 1000, so at 20 points the two-byte code 0102
    // advances 5 and the next code lands at 5.
    f.Obj(11,
          "<< /Type /Font /Subtype /Type0 /BaseFont /Ming /Encoding /Identity-H /DescendantFonts [ << /Type "
          "/Font /Subtype /CIDFontType2 /DW 1000 /W [ 258 [ 250 ] ] >> ] >>");
    // The /Matrix moves the form by 5, 5, so its unit square shows whether the matrix is joined
    // with the caller's cm.
    f.Stream(20, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 5 5] >>",
             "0 0 1 1 re f");
    // /Inner is named only in this form's own /Resources, not in the page's, so the nested row
    // also checks that lookup uses the form's dictionary.
    f.Stream(
        21,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Inner 20 0 R >> >> >>",
        "/Inner Do");
    // The form lists itself as /Self and calls it after painting, which makes an endless loop
    // unless the parser stops it.
    f.Stream(
        22,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 22 0 R >> >> >>",
        "0 0 2 2 re f /Self Do");
    // The /PieceInfo entry marks the form as a watermark. It is dumped as kind2 and stays a form
    // object even when other forms are flattened.
    f.Stream(
        23,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /PieceInfo << /ADBE_CompoundType << /Private "
        "/Watermark >> >> >>",
        "0 0 3 3 re f");
    f.Stream(24, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 30 0 R >>", "0 0 4 4 re f");
    // 4 by 2 samples of one 8-bit channel need 8 bytes, exactly the length of the data. Changing
    // the size means changing the data too.
    f.Stream(
        25,
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
        "01234567");
    f.Obj(30, "<< /Type /OCG /Name (Layer) >>");
    f.Obj(40,
          "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain "
          "[0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    // Fill alpha 0.5 and stroke alpha 0.25 differ on purpose of the checks: if the two were
    // swapped, extGState and its comparisons would fail.
    f.Obj(50, "<< /Type /ExtGState /ca 0.5 /CA 0.25 /BM /Multiply /LW 3 >>");
}

// The names used by the content streams, tied to the object numbers that AddResources creates. Use
// it only on a fixture that has gone through AddResources, and keep the numbers in step.
const char* kResources =
    "<< /Font << /F1 10 0 R /F2 11 0 R >> /XObject << /Fm1 20 0 R /Fm2 21 0 R /Loop 22 0 R /Wm 23 0 R /Oc 24 "
    "0 R "
    "/Im 25 0 R >> /Properties << /oc1 30 0 R >> /Shading << /Sh1 40 0 R >> /ExtGState << /GS1 50 0 R >> "
    "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] >> >>";

}  // namespace

// Each test builds its own PageFixture, so no parsed state passes from one to the next. Qt Test
// pairs a slot with its table by name: the slot ending in _data runs first and fills the rows that
// QFETCH reads, so both must be renamed together.
class TestContentParser : public QObject {
    Q_OBJECT
private slots:
    void dumps_data();
    void dumps();
    void flattenedForms_data();
    void flattenedForms();
    void extGState();
    void choicesOutOfRange_data();
    void choicesOutOfRange();
    void groupStates_data();
    void groupStates();
    void type3Glyph();
    void textStateAndCharInfo();
    void editedCharsAndBounds();
    void pageGeometry_data();
    void pageGeometry();
    void objectListOperations();
    void brokenStreamsNeverHang_data();
    void brokenStreamsNeverHang();
};

// In the expected text, fill is 2 for the non-zero rule, 1 for even-odd and 0 for none. Codes are
// listed as code@offset, with k before a kerning number. clip= gives the clip paths, then the clip
// text entries. Boxes are in the space of the page or form that holds the object, after its matrix
// m.
void TestContentParser::dumps_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // A rectangle counts 5 points because the start corner is repeated to close it. The box is 10
    // + 30 = 40 across and 20 + 40 = 60 up.
    QTest::newRow("filled rectangle")
        << QByteArray("1 0 0 rg 10 20 30 40 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[10 20 40 60] fill=ff0000 stroke=000000\n";
    // A stroke widens the box by 5 units of path space on each side. Under the cm the triangle
    // covers 5 to 25, and the margin is doubled to 10, giving -5 to 35. The second path is back at
    // scale 1, so 0 to 5 becomes -5 to 10. The blue set before q survives Q.
    QTest::newRow("stroke under cm, even-odd fill and stroke")
        << QByteArray("0 0 1 RG q 2 0 0 2 5 5 cm 0 0 m 10 0 l 10 10 l h B* Q 0 0 m 5 5 l S")
        << "path pts=4 fill=1 stroke m=[2 0 0 2 5 5] box=[-5 -5 35 35] fill=000000 stroke=0000ff\n"
           "path pts=2 fill=0 stroke m=[1 0 0 1 0 0] box=[-5 -5 10 10] fill=000000 stroke=0000ff\n";
    // One point for m and three for each of c, v and y make 10, though v and y are written with
    // only two pairs. The path ended by n leaves no object.
    QTest::newRow("curves v y c and n draws nothing")
        << QByteArray("0 0 m 1 1 2 2 3 3 c 4 4 5 5 v 6 6 7 7 y f 0 0 m 9 9 l n")
        << "path pts=10 fill=2 m=[1 0 0 1 0 0] box=[0 0 7 7] fill=000000 stroke=000000\n";
    // The matrix holds the Td position and the codes hold offsets from it: B is at 5, the advance
    // of A. The box is that of the glyph outlines, so it starts at 72.17 and not at 72.
    QTest::newRow("simple text") << QByteArray("BT /F1 10 Tf 72 50 Td (AB) Tj ET")
                                 << "text F1 10 mode0 codes=65@0,66@5 m=[1 0 0 1 72 50] box=[72.17 50 83.23 "
                                    "57.29] fill=000000 stroke=000000\n";
    // A negative TJ number widens the gap: -200 at 10 points adds 2, so B stands at 5 + 2 = 7. The
    // pen ends at 7 + 6 = 13, where the next Tj starts a new object.
    QTest::newRow("TJ kerning and pen advance") << QByteArray("BT /F1 10 Tf [(A) -200 (B)] TJ (A) Tj ET")
                                                << "text F1 10 mode0 codes=65@0k-200,66@7 m=[1 0 0 1 0 0] "
                                                   "box=[0.17 0 13.23 7.29] fill=000000 stroke=000000\n"
                                                   "text F1 10 mode0 codes=65@0 m=[1 0 0 1 13 0] box=[13.17 "
                                                   "0 19.53 7.29] fill=000000 stroke=000000\n";
    // Operators inside a closed TJ array are dropped (the spacing they set does not apply; their
    // numbers stay as kerning) and the strings around them shown; an array that never closes
    // ends at its first operator.
    QTest::newRow("operator inside a TJ array")
        << QByteArray("BT /F1 10 Tf [(A) 0 Tc -200 (B) 5 Tc] TJ (A) Tj ET")
        << "text F1 10 mode0 codes=65@0k-200,66@7 m=[1 0 0 1 0 0] box=[0.17 0 13.23 7.29] fill=000000 "
           "stroke=000000\n"
           "text F1 10 mode0 codes=65@0 m=[1 0 0 1 12.95 0] box=[13.12 0 19.48 7.29] fill=000000 "
           "stroke=000000\n";
    // Tc closes the array before a TJ can show it, so B is never drawn and A still starts at 0.
    QTest::newRow("unclosed array ends at its first operator")
        << QByteArray("BT /F1 10 Tf [(B) 5 Tc (A) Tj ET")
        << "text F1 10 mode0 codes=65@0 m=[1 0 0 1 0 0] box=[0.17 0 6.53 7.29] fill=000000 "
           "stroke=000000\n";
    // Tz doubles only the x scale, and the rise of 5 is part of each y. The first line is at 50 +
    // 5 = 55. T* and ' each go down 12, giving 26 + 5 = 31, and the " operator goes down once more
    // to 14 + 5 = 19. Each new line starts again at x 0.
    QTest::newRow("scaling, rise, leading, quote operators")
        << QByteArray("BT /F1 10 Tf 200 Tz 5 Ts 12 TL 0 50 Td (A) Tj T* (B) ' 2 1 (A) \" ET")
        << "text F1 10 mode0 codes=65@0 m=[2 0 0 1 0 55] box=[0.34 55 13.06 62.29] fill=000000 "
           "stroke=000000\n"
           "text F1 10 mode0 codes=66@0 m=[2 0 0 1 0 31] box=[1.58 31 12.46 38.29] fill=000000 "
           "stroke=000000\n"
           "text F1 10 mode0 codes=65@0 m=[2 0 0 1 0 19] box=[0.34 19 13.06 26.29] fill=000000 "
           "stroke=000000\n";
    // An unembedded TrueType composite font with Identity encoding draws its CIDs as glyph ids of
    // the substitute, so the box is that of the glyphs drawn.
    QTest::newRow("composite font two-byte codes")
        << QByteArray("BT /F2 20 Tf <01020003> Tj ET")
        << "text F2 20 mode0 codes=258@0,3@5 m=[1 0 0 1 0 0] box=[0.62 0 22.18 18.78] fill=000000 "
           "stroke=000000\n";
    // Mode 3 paints nothing, but the text still becomes an object with codes and a box.
    QTest::newRow("invisible text")
        << QByteArray("BT /F1 10 Tf 3 Tr (A) Tj ET")
        << "text F1 10 mode3 codes=65@0 m=[1 0 0 1 0 0] box=[0.17 0 6.53 7.29] fill=000000 stroke=000000\n";
    // The clip starts at ET, so the text itself has none while the rectangle after it does. A
    // single shown string counts as 2 clip text entries, here and in the next row.
    QTest::newRow("fill and clip text clips what follows")
        << QByteArray("BT /F1 10 Tf 4 Tr (A) Tj ET 0 0 10 10 re f")
        << "text F1 10 mode4 codes=65@0 m=[1 0 0 1 0 0] box=[0.17 0 6.53 7.29] fill=000000 stroke=000000\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 10 10] fill=000000 stroke=000000 clip=0/2\n";
    QTest::newRow("clip-only text")
        << QByteArray("BT /F1 10 Tf 7 Tr (AB) Tj ET 0 0 1 1 re f")
        << "text F1 10 mode7 codes=65@0,66@5 m=[1 0 0 1 0 0] box=[0.17 0 11.23 7.29] fill=000000 "
           "stroke=000000\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000 clip=0/2\n";
    // W only marks the path. The clip starts after the painting operator, so the first rectangle
    // is unclipped and the second has one clip path.
    QTest::newRow("clip path applies after painting")
        << QByteArray("10 10 50 50 re W f 0 0 100 100 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[10 10 60 60] fill=000000 stroke=000000\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 100 100] fill=000000 stroke=000000 clip=1/0\n";
    // The second rectangle lies inside the first, and the dump counts one clip path instead of
    // two. After Q the count is gone.
    QTest::newRow("nested rectangle clips merge; Q restores")
        << QByteArray("q 10 10 50 50 re W n 20 20 10 10 re W* n 0 0 1 1 re f Q 0 0 2 2 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000 clip=1/0\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 2 2] fill=000000 stroke=000000\n";
    // An image fills the unit square, so the matrix alone gives the box: 10 to 10 + 40 and 10 to
    // 10 + 20.
    QTest::newRow("image XObject")
        << QByteArray("q 40 0 0 20 10 10 cm /Im Do Q")
        << "image 4x2 m=[40 0 0 20 10 10] box=[10 10 50 30] fill=000000 stroke=000000\n";
    // Without a filter the data length follows from the size: 4 samples of 8 bits are 4 bytes, the
    // "xEI " with its space. The EI inside is thus data, and the next one ends the image.
    QTest::newRow("inline image with EI inside its data")
        << QByteArray("q 20 0 0 10 5 5 cm BI /W 4 /H 1 /CS /G /BPC 8 ID xEI  EI Q 0 0 1 1 re f")
        << "image 4x1 inline m=[20 0 0 10 5 5] box=[5 5 25 15] fill=000000 stroke=000000\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000\n";
    // With a filter the size does not tell how long the data is in the stream. The white fill of
    // the rectangle shows that parsing resumed right behind EI.
    QTest::newRow("filtered inline image, abbreviations")
        << QByteArray("BI /W 1 /H 1 /CS /RGB /BPC 8 /F /AHx ID ff0000> EI 1 g 0 0 1 1 re f")
        << "image 1x1 inline m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=ffffff stroke=000000\n";
    // The three bytes are followed by the end of the stream, and the image is still added with its
    // declared size.
    QTest::newRow("inline image without EI takes the rest")
        << QByteArray("BI /W 2 /H 2 /F /Fl ID \x01\x02\x03")
        << "image 2x2 inline m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000\n";
    // /oc1 is found through /Properties, while /Span carries its dictionary inline. Nested marks
    // are listed from the outside in. The third EMC after the second rectangle has nothing to
    // close and is ignored.
    QTest::newRow("marked content with properties and MCID")
        << QByteArray(
               "/OC /oc1 BDC 0 0 1 1 re f EMC /Span << /MCID 3 >> BDC /P BMC 0 0 2 2 re f EMC EMC EMC "
               "0 0 3 3 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000 marks=OC\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 2 2] fill=000000 stroke=000000 marks=Span(3),P\n"
           "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 3 3] fill=000000 stroke=000000\n";
    // The form's offset of 5 is scaled by the cm: 5 * 2 = 10. The inner path keeps its own matrix
    // and box in form space, and its clip comes from the form's /BBox.
    QTest::newRow("form object with matrix and bbox clip")
        << QByteArray("2 0 0 2 0 0 cm /Fm1 Do")
        << "form kind0 m=[2 0 0 2 10 10] box=[10 10 12 12]\n"
           "  path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000 clip=1/0\n";
    // The forms' boxes follow what is painted, 5 to 6, and not the /BBox of 0 to 10. Each level
    // adds its own matrix, so the innermost path is still 0 to 1.
    QTest::newRow("nested forms")
        << QByteArray("/Fm2 Do")
        << "form kind0 m=[1 0 0 1 0 0] box=[5 5 6 6]\n"
           "  form kind0 m=[1 0 0 1 5 5] box=[5 5 6 6] clip=1/0\n"
           "    path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000 clip=1/0\n";
    // The inner call of the form to itself leaves nothing behind, not even an empty form object.
    QTest::newRow("recursive form ends")
        << QByteArray("/Loop Do")
        << "form kind0 m=[1 0 0 1 0 0] box=[0 0 2 2]\n"
           "  path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 2 2] fill=000000 stroke=000000 clip=1/0\n";
    // sh has no path of its own, so the box is the page's 200 by 100, although the shading's axis
    // ends at 100. The object carries one clip path even though the content sets none.
    QTest::newRow("shading fills the page")
        << QByteArray("/Sh1 sh") << "shading type2 box=[0 0 200 100] fill=000000 stroke=000000 clip=1/0\n";
    // Index 1 of the two-entry palette gives the green fill, and the CMYK operands give the red
    // stroke. The second path is only stroked but still records the current fill colour.
    QTest::newRow("colour spaces by resource and pattern space without pattern")
        << QByteArray("/CS1 cs 1 sc 0 0 1 1 re f /DeviceCMYK CS 0 1 1 0 SC 0 0 1 1 re S")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=00ff00 stroke=000000\n"
           "path pts=5 fill=0 stroke m=[1 0 0 1 0 0] box=[-5 -5 6 6] fill=00ff00 stroke=ff0000\n";
    // The path has 5 points, so the re with one operand added none. The colour set between re and
    // f still counts, as f uses the state at painting time. Without Tf the text has an empty font
    // name and size 1.
    QTest::newRow("broken: unknown operators, missing operands, unbalanced Q and ET")
        << QByteArray("Q Q ET 1 0 rg foo 5 re ] ) } 0 0 1 1 re 1 0 0 rg f EMC BT (A) Tj")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=ff0000 stroke=000000\n"
           "text  1 mode0 codes=65@0 m=[1 0 0 1 0 0] box=[0 -0.2 0.5 0.8] fill=ff0000 stroke=000000\n";
    // Lexing.
    QTest::newRow("loose numbers: doubled sign, second point")
        << QByteArray("--1 0 .5 rg 0 0 1.5.7 1 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1.5 1] fill=ff0080 stroke=000000\n";
    // The first re ends the array but adds no points: the path has only the 5 of the complete re.
    QTest::newRow("an operator ends an unclosed array and still runs")
        << QByteArray("[1 2 re 0 0 1 1 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=000000 stroke=000000\n";
    QTest::newRow("numbers before R stay numbers")
        << QByteArray("[1 0 R] 0 d 0 0 2 2 re f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 2 2] fill=000000 stroke=000000\n";
    // A lone CR ends the comment. The f inside it must not run, or the path would be painted black
    // before the red is set.
    QTest::newRow("comments end at the line end")
        << QByteArray("0 0 1 1 re % f\r1 0 0 rg f")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 1 1] fill=ff0000 stroke=000000\n";
    // #31 is the character 1, so the name is /F1. \101 and \102 are 65 and 66 in octal. Code 40
    // has no width, so B shares offset 5 with it.
    QTest::newRow("escaped and octal characters, name with #xx")
        << QByteArray("BT /F#31 10 Tf (\\101\\(\\102) Tj ET")
        << "text F1 10 mode0 codes=65@0,40@5,66@5 m=[1 0 0 1 0 0] box=[0.17 -2.12 11.23 7.29] fill=000000 "
           "stroke=000000\n";
    // CR LF gives the single code 10. <414> is read as <4140>, codes 65 and 64. The second string
    // starts at 5 + 0 + 6 = 11, as code 10 does not advance.
    QTest::newRow("line end inside a string reads as LF; odd hex digit")
        << QByteArray("BT /F1 10 Tf (A\r\nB) Tj <414> Tj ET")
        << "text F1 10 mode0 codes=65@0,10@5,66@5 m=[1 0 0 1 0 0] box=[0.17 -3 11.23 7.29] fill=000000 "
           "stroke=000000\n"
           "text F1 10 mode0 codes=65@0,64@5 m=[1 0 0 1 11 0] box=[11.17 -1.42 25.51 7.41] fill=000000 "
           "stroke=000000\n";
}

// Parses with the default options, under which a form stays an object of its own. The whole dump
// is compared as text, so a change to the dump's format touches every row.
void TestContentParser::dumps() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    PageFixture f;
    AddResources(f);
    // The page is declared after the fixture and is therefore destroyed before it. Keep that
    // order.
    auto page = f.Page(kResources, content.toStdString());
    QCOMPARE(QString::fromStdString(DumpHolder(page.get())), expected);
}

void TestContentParser::flattenedForms_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // The same content as the form row of the dumps table. Here the path itself takes over the
    // matrix 5 * 2 = 10 and the form's clip, and its box is in page space.
    QTest::newRow("flattened form joins the page with its bbox as clip")
        << QByteArray("2 0 0 2 0 0 cm /Fm1 Do")
        << "path pts=5 fill=2 m=[2 0 0 2 10 10] box=[10 10 12 12] fill=000000 stroke=000000 clip=1/0\n";
    QTest::newRow("decorations stay one form object")
        << QByteArray("/Wm Do")
        << "form kind2 m=[1 0 0 1 0 0] box=[0 0 3 3]\n"
           "  path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 3 3] fill=000000 stroke=000000 clip=1/0\n";
    // The expected line has only OC: the /P mark around the call is not passed on to the flattened
    // object.
    QTest::newRow("optional content of a flattened form marks its objects")
        << QByteArray("/P BMC /Oc Do EMC")
        << "path pts=5 fill=2 m=[1 0 0 1 0 0] box=[0 0 4 4] fill=000000 stroke=000000 clip=1/0 marks=OC\n";
}

void TestContentParser::flattenedForms() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    PageFixture f;
    AddResources(f);
    CPDF_ParseOptions options;
    // Turned off, a form's objects go straight into the page's list. This is the only difference
    // in setup from the dumps test.
    options.m_bSeparateForm = false;
    // The third argument holds extra entries for the page dictionary, as pageGeometry uses it. It
    // is left empty just to reach the options.
    auto page = f.Page(kResources, content.toStdString(), std::string(), &options);
    QCOMPARE(QString::fromStdString(DumpHolder(page.get())), expected);
}

void TestContentParser::extGState() {
    PageFixture f;
    AddResources(f);
    f.Obj(51,
          "<< /SMask << /S /Luminosity /G 20 0 R >> /OP true /OPM 1 /TR /Identity /SA true /D [[3 1] 2] >>");
    // The second gs runs after the cm, and /Missing names no entry and must change nothing. The
    // two paths show the state after GS1 alone and after GS1 with GS2 on top.
    auto page = f.Page("<< /ExtGState << /GS1 50 0 R /GS2 51 0 R >> >>",
                       "/GS1 gs 0 0 1 1 re B 2 0 0 2 0 0 cm /GS2 gs /Missing gs 0 0 1 1 re f");
    QCOMPARE(page->CountObjects(), 2);
    const CPDF_PageObject* first = page->GetObjectAt(0);
    QCOMPARE(first->m_GeneralState.GetFillAlpha(), 0.5f);
    QCOMPARE(first->m_GeneralState.GetStrokeAlpha(), 0.25f);
    QCOMPARE(first->m_GeneralState.GetBlendType(), FXDIB_BLEND_MULTIPLY);
    QCOMPARE(first->m_GeneralState->m_BlendMode, CFX_ByteString("Multiply"));
    QCOMPARE(first->m_GraphState->m_LineWidth, 3.0f);
    const CPDF_GeneralStateData* second = page->GetObjectAt(1)->m_GeneralState.GetObject();
    QVERIFY(second->m_pSoftMask);
    // The mask remembers the matrix in force when gs ran, not the one of the later painting.
    QCOMPARE(second->m_SMaskMatrix, CFX_Matrix(2, 0, 0, 2, 0, 0));
    QVERIFY(second->m_StrokeOP);
    QVERIFY(second->m_FillOP);  // OP without op sets both
    QCOMPARE(second->m_OPMode, 1);
    // /Identity is stored as no transfer function at all, so a reader sees a null pointer.
    QVERIFY(!second->m_pTR);
    QVERIFY(second->m_StrokeAdjust);
    QCOMPARE(second->m_FillAlpha, 0.5f);  // kept from GS1
    const CFX_GraphStateData* g = page->GetObjectAt(1)->m_GraphState.GetObject();
    // /D [[3 1] 2] splits into a dash array of two lengths and a phase of 2.
    QCOMPARE(int(g->m_DashArray.size()), 2);
    QCOMPARE(g->m_DashPhase, 2.0f);
}

// Line cap, line join and text render mode take the nearest value for a number below or above
// their range (the render mode falls back to fill), however far out it is.
void TestContentParser::choicesOutOfRange_data() {
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<int>("capAndJoin");
    QTest::addColumn<int>("textMode");
    QTest::newRow("in range") << QByteArray("1") << 1 << 1;
    QTest::newRow("fraction") << QByteArray("1.75") << 1 << 1;
    QTest::newRow("just below") << QByteArray("-0.5") << 0 << 0;
    // 5 is past the last cap and join, 2, but is a valid text mode, so the two columns part here.
    QTest::newRow("above") << QByteArray("5") << 2 << 5;
    // 3000000000 is above 2147483647, the largest 32-bit int. Cap and join must still end at 2 and
    // not wrap to a negative number, which would give 0. The text mode falls back to 0.
    QTest::newRow("past an int") << QByteArray("3000000000") << 2 << 0;
    QTest::newRow("far above") << QByteArray("1000000000000000000000000000000") << 2 << 0;
    QTest::newRow("far below") << QByteArray("-1000000000000000000000000000000") << 0 << 0;
}

void TestContentParser::choicesOutOfRange() {
    QFETCH(QByteArray, number);
    QFETCH(int, capAndJoin);
    QFETCH(int, textMode);
    PageFixture f;
    AddResources(f);
    // The same number is used for cap, join and text mode. The stroked line becomes object 0 and
    // the text object 1, which the casts below rely on.
    const QByteArray content =
        number + " J " + number + " j 0 0 m 1 1 l S BT /F1 10 Tf " + number + " Tr (A) Tj ET";
    auto page = f.Page(kResources, content.toStdString());
    QCOMPARE(page->CountObjects(), 2);
    const CFX_GraphStateData* g = page->GetObjectAt(0)->m_GraphState.GetObject();
    QCOMPARE(int(g->m_LineCap), capAndJoin);
    QCOMPARE(int(g->m_LineJoin), capAndJoin);
    const auto* text = static_cast<CPDF_TextObject*>(page->GetObjectAt(1));
    QCOMPARE(text->m_TextState->m_TextMode, textMode);
}

// Objects inside a transparency group start opaque, Normal and unmasked (the group object
// carries the outer state); a plain form's objects keep the outer state.
void TestContentParser::groupStates_data() {
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<float>("fill");
    QTest::addColumn<float>("stroke");
    QTest::addColumn<int>("blend");
    QTest::addColumn<bool>("masked");
    QTest::newRow("transparency group")
        << QByteArray("/Group << /S /Transparency >>") << 1.f << 1.f << FXDIB_BLEND_NORMAL << false;
    // /I and /K make no difference to the starting state, so the values are those of the first
    // row.
    QTest::newRow("knockout isolated group") << QByteArray("/Group << /S /Transparency /I true /K true >>")
                                             << 1.f << 1.f << FXDIB_BLEND_NORMAL << false;
    // The empty string leaves the form without /Group, and the outer 0.5, 0.25, Multiply and mask
    // reach its objects.
    QTest::newRow("plain form") << QByteArray() << 0.5f << 0.25f << FXDIB_BLEND_MULTIPLY << true;
    QTest::newRow("group of another kind")
        << QByteArray("/Group << /S /Other >>") << 0.5f << 0.25f << FXDIB_BLEND_MULTIPLY << true;
}

void TestContentParser::groupStates() {
    QFETCH(QByteArray, group);
    QFETCH(float, fill);
    QFETCH(float, stroke);
    QFETCH(int, blend);
    QFETCH(bool, masked);
    PageFixture f;
    f.Stream(20, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 0 1 1 re f");
    // The first square shows the state at the start of the form, the second the state after its
    // own gs. The form has no /Resources, so /GS2 has to be found in the page's.
    f.Stream(60, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + group.toStdString() + " >>",
             "0 0 5 5 re f /GS2 gs 0 0 2 2 re f");
    // The last rectangle comes after the form and shows that a reset inside the group does not
    // leak out.
    auto page = f.Page(
        "<< /XObject << /G 60 0 R >> /ExtGState << /GS1 << /ca 0.5 /CA 0.25 /BM /Multiply /SMask << /S "
        "/Luminosity /G 20 0 R >> >> /GS2 << /ca 0.75 >> >> >>",
        "/GS1 gs /G Do 0 0 1 1 re f");
    QCOMPARE(page->CountObjects(), 2);
    const CPDF_PageObject* formObj = page->GetObjectAt(0);
    QVERIFY(formObj->IsForm());
    // The form object itself, and what follows it, keep the outer state.
    for (const CPDF_PageObject* outer :
         {formObj, static_cast<const CPDF_PageObject*>(page->GetObjectAt(1))}) {
        QCOMPARE(outer->m_GeneralState.GetFillAlpha(), 0.5f);
        QCOMPARE(outer->m_GeneralState.GetBlendType(), FXDIB_BLEND_MULTIPLY);
        QVERIFY(outer->m_GeneralState->m_pSoftMask);
    }
    // The form object owns the parsed content, whose objects are reached through its m_pForm and
    // not through the page's list.
    const CPDF_Form* form = static_cast<const CPDF_FormObject*>(formObj)->m_pForm.get();
    QCOMPARE(form->CountObjects(), 2);
    const CPDF_PageObject* first = form->GetObjectAt(0);
    QCOMPARE(first->m_GeneralState.GetFillAlpha(), fill);
    QCOMPARE(first->m_GeneralState.GetStrokeAlpha(), stroke);
    QCOMPARE(first->m_GeneralState.GetBlendType(), blend);
    QCOMPARE(first->m_GeneralState->m_pSoftMask != nullptr, masked);
    // A gs inside the group sets its own alpha on top of the reset state.
    const CPDF_PageObject* second = form->GetObjectAt(1);
    QCOMPARE(second->m_GeneralState.GetFillAlpha(), 0.75f);
    // GS2 has only /ca, so the stroke alpha stays what the form started with: 1 in a group, 0.25
    // elsewhere.
    QCOMPARE(second->m_GeneralState.GetStrokeAlpha(), stroke);
}

void TestContentParser::type3Glyph() {
    PageFixture f;
    // The operands of d1 are the advance (500 0) and then the glyph box. d1 declares a glyph
    // without colours of its own, which the parser reports through info.
    CPDF_Stream* glyph = f.Stream(60, "<<>>", "500 0 -10 -20 400 600 d1 0 0 m 100 100 l 0 100 l f");
    CPDF_Form form(f.Doc(), nullptr, glyph, nullptr);
    CPDF_Type3GlyphInfo info;
    form.ParseContent(nullptr, nullptr, &info, nullptr, 0);
    QVERIFY(info.m_bSeen);
    QVERIFY(!info.m_bColored);
    QCOMPARE(info.m_Width, 500.0f);
    QCOMPARE(info.m_BBox, CFX_FloatRect(-10, -20, 400, 600));
    QCOMPARE(form.CountObjects(), 1);

    // d0 gives only the advance and declares a glyph that sets its own colours, so m_bColored
    // becomes true.
    CPDF_Stream* colored = f.Stream(61, "<<>>", "700 0 d0 1 0 0 rg 0 0 10 10 re f");
    CPDF_Form form2(f.Doc(), nullptr, colored, nullptr);
    CPDF_Type3GlyphInfo info2;
    form2.ParseContent(nullptr, nullptr, &info2, nullptr, 0);
    QVERIFY(info2.m_bColored);
    QCOMPARE(info2.m_Width, 700.0f);
}

void TestContentParser::textStateAndCharInfo() {
    PageFixture f;
    AddResources(f);
    auto page = f.Page(kResources, "BT /F1 10 Tf 1 Tc 2 Tw [(A) 100 (B)] TJ ET");
    QCOMPARE(page->CountObjects(), 1);
    auto* text = static_cast<CPDF_TextObject*>(page->GetObjectAt(0));
    QCOMPARE(text->CountChars(), 2);
    // The kerning number takes an item slot of its own: A, 100, B make 3 items but 2 characters.
    QCOMPARE(text->CountItems(), 3);
    // The starting values differ from the expected results, so a value that GetCharInfo fails to
    // write is noticed.
    uint32_t code = 0, unicode = 7;
    float kerning = 0, x = -1, y = -1;
    // The index counts characters and skips kerning slots, so 1 is B. The word spacing of 2 does
    // not show in its offset, as it applies only to the space code 32.
    text->GetCharInfo(1, &code, &kerning, &unicode, &x, &y);
    QCOMPARE(code, 66u);
    QCOMPARE(unicode, uint32_t('B'));  // from the font's encoding
    // A: 5 + char spacing 1; kerning 100 pulls back by 1.
    QCOMPARE(x, 5.0f);
    QCOMPARE(y, 0.0f);
    // Outputs the caller does not want may be null. The kerning reported for a character is the
    // number that follows it.
    text->GetCharInfo(0, &code, &kerning, nullptr, &x, nullptr);
    QCOMPARE(kerning, 100.0f);
    QCOMPARE(x, 0.0f);
    QVERIFY(!text->IsEdited());
    QCOMPARE(text->m_TextState.GetObject()->m_CharSpace, 1.0f);

    // Moving the text matrix moves the bounds.
    CFX_FloatRect before = text->GetBBox();
    text->Transform(CFX_Matrix(1, 0, 0, 1, 10, 20));
    QCOMPARE(text->GetBBox().left, before.left + 10);
    QCOMPARE(text->GetPosY(), 20.0f);
}

void TestContentParser::editedCharsAndBounds() {
    PageFixture f;
    AddResources(f);
    // The scale of 2 in Tm is needed below: the edited positions are given with it and read back
    // divided by it.
    auto page = f.Page(kResources, "BT /F1 10 Tf 2 0 0 2 0 0 Tm (A) Tj ET");
    auto* text = static_cast<CPDF_TextObject*>(page->GetObjectAt(0));
    const uint32_t codes[] = {65, 66, 65};
    const float xs[] = {0, 20, 40};
    const float ys[] = {0, -4, -8};
    const uint32_t unicodes[] = {0x41, 0x42, 0x10041};
    text->SetEditedChars(3, codes, xs, ys, unicodes);
    QVERIFY(text->IsEdited());
    QVERIFY(text->IsPerCharPlacement());
    // Each edited character takes two item slots, 3 * 2 = 6, and the vertical offsets below have
    // one entry for each slot.
    QCOMPARE(text->CountItems(), 6);
    QCOMPARE(text->CountChars(), 3);
    uint32_t code, unicode;
    float kerning, x, y;
    text->GetCharInfo(2, &code, &kerning, &unicode, &x, &y);
    QCOMPARE(code, 65u);
    QCOMPARE(unicode, 0x41u);  // low 16 bits of the slot
    QCOMPARE(x, 20.0f);        // 40 / |xUnit| 2
    QCOMPARE(y, -4.0f);        // -8 / |yUnit| 2
    QCOMPARE(text->GetVertOffsets().size(), size_t(6));
    // Recalculation keeps the stored offsets of an edited object.
    text->RecalcPositionData();
    text->GetCharInfo(1, &code, &kerning, &unicode, &x, &y);
    // The offset given for the second character was 20, and 20 / 2 = 10 is still there after the
    // recalculation instead of the 5 that the width of A would give.
    QCOMPARE(x, 10.0f);
    // Both edges are saved before the first call. The later check of the right edge therefore also
    // shows that the call with 0 left it alone.
    float bottom = text->m_Bottom, right = text->m_Right;
    text->ExtendBoundsForLines(0);
    QCOMPARE(text->m_Bottom, bottom - 8);
    text->ExtendBoundsForLines(1);
    QCOMPARE(text->m_Right, right + 8);
    // A count of 0 takes null arrays and empties the object, which still counts as edited.
    text->SetEditedChars(0, nullptr, nullptr, nullptr, nullptr);
    QCOMPARE(text->CountItems(), 0);
    QVERIFY(text->IsEdited());
}

void TestContentParser::pageGeometry_data() {
    QTest::addColumn<QString>("extra");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<CFX_FloatRect>("bbox");
    QTest::newRow("media box") << "" << 200.f << 100.f << 0 << CFX_FloatRect(0, 0, 200, 100);
    // The overlap of the two boxes is 10 to 200 and 0 to 90, which gives 190 by 90.
    QTest::newRow("crop box clipped to media box")
        << "/CropBox [10 -10 300 90]" << 190.f << 90.f << 0 << CFX_FloatRect(10, 0, 200, 90);
    // Only the reported width and height swap. The box stays in unrotated page space.
    QTest::newRow("quarter turn swaps")
        << "/Rotate 90" << 100.f << 200.f << 1 << CFX_FloatRect(0, 0, 200, 100);
    // The rotation is counted in quarter turns from 0 to 3: -90 is the same as 270, so 3.
    QTest::newRow("negative rotation normalised")
        << "/Rotate -90" << 100.f << 200.f << 3 << CFX_FloatRect(0, 0, 200, 100);
    // 450 is one full turn and 90 more, so 1.
    QTest::newRow("odd rotation rounds down")
        << "/Rotate 450" << 100.f << 200.f << 1 << CFX_FloatRect(0, 0, 200, 100);
}

void TestContentParser::pageGeometry() {
    QFETCH(QString, extra);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(int, rotation);
    QFETCH(CFX_FloatRect, bbox);
    PageFixture f;
    auto page = f.Page("<<>>", "", extra.toStdString());
    QCOMPARE(page->GetPageWidth(), width);
    QCOMPARE(page->GetPageHeight(), height);
    QCOMPARE(page->GetPageRotation(), rotation);
    QCOMPARE(page->GetPageBBox(), bbox);
    // The display matrix maps the page's top-left corner of the bbox to the device origin.
    CFX_Matrix m;
    page->GetDisplayMatrix(m, 0, 0, int(width * 2), int(height * 2), 0);
    float x = 0, y = 0;
    CFX_FloatRect box = page->GetPageBBox();
    // The corner that ends up at the top left depends on the turn: after a clockwise quarter turn
    // it is the old bottom left, after three it is the old top right.
    switch (rotation) {
        case 0:
            m.TransformPoint(box.left, box.top, x, y);
            break;
        case 1:
            m.TransformPoint(box.left, box.bottom, x, y);
            break;
        case 3:
            m.TransformPoint(box.right, box.top, x, y);
            break;
    }
    // QCOMPARE compares floats relative to their size, which leaves no tolerance near 0. Adding 1
    // to both sides allows for rounding.
    QCOMPARE(x + 1, 1.0f);
    QCOMPARE(y + 1, 1.0f);
    // Writing the box and recalculating follows the new geometry.
    f.Doc()->GetIndirectObject(1000)->AsDictionary()->SetAtRect("MediaBox", CFX_FloatRect(0, 0, 50, 60));
    // With the crop box left in, its row would give [10 0 50 60] instead of the new media box.
    f.Doc()->GetIndirectObject(1000)->AsDictionary()->RemoveAt("CropBox");
    // Changing the dictionary alone does not update the page, which keeps its computed geometry
    // until this call.
    page->RecalcGeometry();
    QCOMPARE(page->GetPageBBox(), CFX_FloatRect(0, 0, 50, 60));
}

void TestContentParser::objectListOperations() {
    PageFixture f;
    auto page = f.Page("<<>>", "0 0 1 1 re f 0 0 2 2 re f 0 0 3 3 re f");
    CPDF_PageObjectList* list = page->GetPageObjectList();
    QCOMPARE(list->GetCount(), 3);
    CPDF_PageObject* third = list->GetObjectAt(2);
    QVERIFY(list->Move(2, 0));
    QCOMPARE(list->IndexOf(third), 0);
    // Remove hands the object over to the caller, so the raw pointer third stays valid as long as
    // removed holds it. InsertAt then takes it back.
    auto removed = list->Remove(third);
    QCOMPARE(removed.get(), third);
    QCOMPARE(list->GetCount(), 2);
    list->InsertAt(1, std::move(removed));
    QCOMPARE(list->IndexOf(third), 1);
    auto clone = third->Clone();
    QCOMPARE(clone->GetBBox(), third->GetBBox());
    QVERIFY(clone->m_ColorState == third->m_ColorState);  // shared until written
    // The write goes to the clone, which must get its own copy of the colour state and leave the
    // original's alone.
    static_cast<CPDF_PathObject*>(clone.get())->m_ColorState.SetFillColor(nullptr, nullptr, 0);
    QVERIFY(clone->m_ColorState != third->m_ColorState);
    QCOMPARE(list->Append(std::move(clone)), 3);
    // This destroys the objects in the list, so third must not be used from here on.
    page->ReleaseParsedContent();
    QCOMPARE(page->CountObjects(), 0);
    page->ParseContent();
    // Parsing starts from the content stream again: the three rectangles are back, and the
    // appended clone, the fourth object, is gone.
    QCOMPARE(page->CountObjects(), 3);
}

void TestContentParser::brokenStreamsNeverHang_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("objects");
    // None of the 5000 saved states is ever restored, and the rectangle must still come out.
    QTest::newRow("deep q nesting") << QByteArray("q ").repeated(5000) + "0 0 1 1 re f" << 1;
    // Unlike a single open bracket in the dumps table, this depth leaves no object from what
    // follows.
    QTest::newRow("deep arrays") << QByteArray("[").repeated(10000) + " 0 0 1 1 re f" << 0;
    // The string runs to the end of the stream and swallows the Tj and the rectangle.
    QTest::newRow("unterminated string") << QByteArray("BT /F1 1 Tf (abc Tj ET 0 0 1 1 re f") << 0;
    // The length is passed because the data starts with a zero byte, at which a plain literal
    // would end.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\x80 re f \x01\x02", 11) << 0;
    // 9000 operands pile up before re, which still gets the four it needs.
    QTest::newRow("numbers without operator") << QByteArray("1 2 3 ").repeated(3000) + "re f" << 1;
    // Each of the four odd tokens has to count as one number, or re would lack operands and no
    // object would appear.
    QTest::newRow("malformed numbers") << QByteArray("--1 1.2.3 +-.5 4- re f") << 1;
    QTest::newRow("huge coordinates") << QByteArray("0 0 m 1e39 99999999999999999999999 l S") << 1;
    QTest::newRow("dictionary junk") << QByteArray("/Tag << /A [1 2 /B (x) >> BDC 0 0 1 1 re f EMC") << 1;
    // The declared size is far beyond the few bytes present. The image still becomes an object,
    // and the rectangle behind EI is the second.
    QTest::newRow("inline image with absurd size")
        << QByteArray("BI /W 99999999 /H 99999999 ID abc EI 0 0 1 1 re f") << 2;
    QTest::newRow("operators without operands")
        << QByteArray("cm re m l c v y Tm Td TJ Tj ' \" sc scn gs Do sh d") << 0;
}

// The count is compared and not a dump, as the point is that parsing ends and keeps what can be
// kept. A parser that loops never reaches the comparison.
void TestContentParser::brokenStreamsNeverHang() {
    QFETCH(QByteArray, content);
    QFETCH(int, objects);
    PageFixture f;
    AddResources(f);
    auto page = f.Page(kResources, content.toStdString());
    QCOMPARE(page->CountObjects(), objects);
}

// No window or screen is needed, so the test runs on a QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(TestContentParser)
#include "tst_page_contentparser.moc"
