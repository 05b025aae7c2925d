// Text positioning: vertical writing advances by the font's vertical metrics (character
// spacing added to the downward advance, positive TJ numbers moving down), and text bounds come from glyph
// boxes, the font's ascent and descent standing in only for blank glyphs.
#include <QtTest>

#include <cmath>

#include "engine/font/cpdf_font.h"
#include "tests/engine/page/pagetestutil.h"

namespace {

// F1: horizontal standard font with known widths (A = 500, space = 250). V1: vertical CID font,
// default metrics [880 -1000]; V2: vertical with /DW2 [800 -900] and /W2 giving CID 2 its own
// advance and position vector. F2 and H1: fractional widths (A = 312.5; CID 1 = 437.5).
const char* kResources = "<< /Font << /F1 10 0 R /V1 11 0 R /V2 12 0 R /F2 13 0 R /H1 14 0 R >> >>";

void AddFonts(PageFixture& f) {
    f.Obj(10,
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths [250 0 0 0 0 0 0 0 0 0 "
          "0 0 "
          "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500] /FontDescriptor << /Type /FontDescriptor /FontName "
          "/Helvetica /Ascent 700 /Descent -300 /Flags 32 >> >>");
    f.Obj(11,
          "<< /Type /Font /Subtype /Type0 /BaseFont /VertA /Encoding /Identity-V /DescendantFonts [ << /Type "
          "/Font /Subtype /CIDFontType2 /BaseFont /VertA /DW 1000 >> ] >>");
    f.Obj(12,
          "<< /Type /Font /Subtype /Type0 /BaseFont /VertB /Encoding /Identity-V /DescendantFonts [ << /Type "
          "/Font /Subtype /CIDFontType2 /BaseFont /VertB /DW 600 /DW2 [800 -900] /W2 [2 [-500 100 400]] >> ] "
          ">>");
    f.Obj(13,
          "<< /Type /Font /Subtype /Type1 /BaseFont /Frac /FirstChar 65 /LastChar 65 /Widths [312.5] "
          "/FontDescriptor << /Type /FontDescriptor /FontName /Frac /Flags 32 >> >>");
    f.Obj(14,
          "<< /Type /Font /Subtype /Type0 /BaseFont /FracCID /Encoding /Identity-H /DescendantFonts [ << /Type "
          "/Font /Subtype /CIDFontType2 /BaseFont /FracCID /W [1 [437.5]] >> ] >>");
}

// "x,y" of every character origin of every text object, then the pen after the last one (the
// position of a final one-character marker object).
QString Origins(const CPDF_Page* page) {
    QStringList parts;
    for (const auto& obj : *page->GetPageObjectList()) {
        if (!obj->IsText())
            continue;
        auto* text = static_cast<const CPDF_TextObject*>(obj.get());
        QStringList chars;
        for (int i = 0; i < text->CountChars(); ++i) {
            uint32_t code;
            float kerning, x, y;
            text->GetCharInfo(i, &code, &kerning, nullptr, &x, &y);
            chars << QString::fromStdString(Num(x) + "," + Num(y));
        }
        parts << QString::fromStdString("@" + Num(text->GetPosX()) + "," + Num(text->GetPosY()) + " ") +
                     chars.join(' ');
    }
    return parts.join(" | ");
}

// Rectangles equal within float rounding.
bool Near(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    auto close = [](float x, float y) { return std::fabs(x - y) < 0.001f; };
    return close(a.left, b.left) && close(a.bottom, b.bottom) && close(a.right, b.right) &&
           close(a.top, b.top);
}

QByteArray RectText(const CFX_FloatRect& r) {
    return QByteArray::fromStdString("[" + Num(r.left) + " " + Num(r.bottom) + " " + Num(r.right) + " " +
                                     Num(r.top) + "]");
}

#define COMPARE_RECT(actual, expected)                                              \
    do {                                                                            \
        CFX_FloatRect a_ = (actual), e_ = (expected);                               \
        QVERIFY2(Near(a_, e_), (RectText(a_) + " != " + RectText(e_)).constData()); \
    } while (0)

}  // namespace

class TestTextPositions : public QObject {
    Q_OBJECT
private slots:
    void verticalAdvance_data();
    void verticalAdvance();
    void boundsFromGlyphBoxes();
    void verticalBounds();
};

void TestTextPositions::verticalAdvance_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("origins");
    QTest::newRow("default metrics: one em down per character")
        << QByteArray("BT /V1 10 Tf 100 200 Td <000100010001> Tj <0001> Tj ET")
        << "@100,200 0,0 0,-10 0,-20 | @100,170 0,0";
    QTest::newRow("DW2 and W2 advances") << QByteArray("BT /V2 10 Tf 0 100 Td <000100020001> Tj <0001> Tj ET")
                                         << "@0,100 0,0 0,-9 0,-14 | @0,77 0,0";
    QTest::newRow("character spacing is added to the downward advance: positive is closer")
        << QByteArray("BT /V1 10 Tf 2 Tc 0 100 Td <00010001> Tj -3 Tc <00010001> Tj <0001> Tj ET")
        << "@0,100 0,0 0,-8 | @0,84 0,0 0,-13 | @0,58 0,0";
    QTest::newRow("TJ numbers move down when positive, up when negative")
        << QByteArray("BT /V1 10 Tf 0 100 Td [<0001> 500 <0001> -200 <0001>] TJ <0001> Tj ET")
        << "@0,100 0,0 0,-15 0,-23 | @0,67 0,0";
    QTest::newRow("leading and trailing TJ numbers move the pen only")
        << QByteArray("BT /V1 10 Tf 0 100 Td [100 <0001> 300] TJ <0001> Tj ET") << "@0,99 0,0 | @0,86 0,0";
    QTest::newRow("horizontal scaling does not stretch the vertical advance")
        << QByteArray("BT /V1 10 Tf 50 Tz 0 100 Td <0001> Tj <0001> Tj ET") << "@0,100 0,0 | @0,90 0,0";
    QTest::newRow("rotated text matrix advances along its own axis")
        << QByteArray("BT /V1 10 Tf 0 1 -1 0 50 50 Tm <0001> Tj <0001> Tj ET") << "@50,50 0,0 | @60,50 0,0";
    QTest::newRow("horizontal text still advances by widths, word spacing on code 32")
        << QByteArray("BT /F1 10 Tf 3 Tw 0 0 Td (A A) Tj (A) Tj ET") << "@0,0 0,0 5,0 10.5,0 | @15.5,0 0,0";
    // Whole thousandths would place these at 3.13 and 4.38 apart and drift along the line.
    QTest::newRow("fractional simple widths add up unrounded")
        << QByteArray("BT /F2 10 Tf 0 0 Td (AAA) Tj (A) Tj ET") << "@0,0 0,0 3.125,0 6.25,0 | @9.375,0 0,0";
    QTest::newRow("fractional composite widths add up unrounded")
        << QByteArray("BT /H1 10 Tf 0 0 Td <00010001> Tj <0001> Tj ET") << "@0,0 0,0 4.375,0 | @8.75,0 0,0";
}

void TestTextPositions::verticalAdvance() {
    QFETCH(QByteArray, content);
    QFETCH(QString, origins);
    PageFixture f;
    AddFonts(f);
    auto page = f.Page(kResources, content.toStdString());
    QCOMPARE(Origins(page.get()), origins);
}

void TestTextPositions::boundsFromGlyphBoxes() {
    PageFixture f;
    AddFonts(f);
    auto page = f.Page(kResources, "BT /F1 10 Tf 20 30 Td (A ) Tj ( ) Tj ET");
    const auto* list = page->GetPageObjectList();
    QCOMPARE(list->GetCount(), 2);
    auto* text = static_cast<const CPDF_TextObject*>(list->GetObjectAt(0));
    CPDF_Font* font = text->m_TextState.GetFont();
    QVERIFY(font);
    // The letter: its glyph box, scaled by the size and placed at the origin.
    FX_RECT glyph = font->GetCharBBox('A');
    QVERIFY(glyph.top > glyph.bottom);
    CFX_FloatRect a = text->GetCharBox(0);
    QCOMPARE(a.left, 20 + glyph.left / 100.0f);
    QCOMPARE(a.right, 20 + glyph.right / 100.0f);
    QCOMPARE(a.bottom, 30 + glyph.bottom / 100.0f);
    QCOMPARE(a.top, 30 + glyph.top / 100.0f);
    // The blank glyph: its advance by the descriptor's ascent and descent.
    CFX_FloatRect space = text->GetCharBox(1);
    COMPARE_RECT(space, CFX_FloatRect(25, 27, 27.5f, 37));
    // The object's bounds are the union; out of range gives an empty box.
    COMPARE_RECT(text->GetBBox(), CFX_FloatRect(a.left, 27, 27.5f, std::max(a.top, 37.0f)));
    COMPARE_RECT(text->GetCharBox(2), CFX_FloatRect());
    // Text of only blank glyphs keeps the advance box.
    auto* blank = static_cast<const CPDF_TextObject*>(list->GetObjectAt(1));
    COMPARE_RECT(blank->GetBBox(), CFX_FloatRect(27.5f, 27, 30, 37));
}

void TestTextPositions::verticalBounds() {
    PageFixture f;
    AddFonts(f);
    // CID 2 of V2 hangs from its origin by (100, 400); CID 1 by (300, 800) (half of DW, DW2).
    auto page = f.Page(kResources, "BT /V2 10 Tf 100 200 Td <00020001> Tj ET");
    auto* text = static_cast<const CPDF_TextObject*>(page->GetPageObjectList()->GetObjectAt(0));
    CPDF_Font* font = text->m_TextState.GetFont();
    QVERIFY(font && font->IsVertWriting());
    int vx = 0, vy = 0;
    font->GetCharVertOrigin(2, vx, vy);
    QCOMPARE(vx, 100);
    QCOMPARE(vy, 400);
    font->GetCharVertOrigin(1, vx, vy);
    QCOMPARE(vx, 300);
    QCOMPARE(vy, 800);
    auto expected = [&](uint32_t code, float originY, int vx, int vy) {
        FX_RECT g = font->GetCharBBox(code);
        CFX_FloatRect r;
        if (g.right > g.left && g.top > g.bottom)
            r = CFX_FloatRect(g.left / 100.0f, g.bottom / 100.0f, g.right / 100.0f, g.top / 100.0f);
        else  // no glyph: the advance by the default ascent and descent
            r = CFX_FloatRect(0, -2, font->GetCharWidthF(code) / 100.0f, 8);
        return CFX_FloatRect(100 + r.left - vx / 100.0f, 200 + originY + r.bottom - vy / 100.0f,
                             100 + r.right - vx / 100.0f, 200 + originY + r.top - vy / 100.0f);
    };
    COMPARE_RECT(text->GetCharBox(0), expected(2, 0, 100, 400));
    COMPARE_RECT(text->GetCharBox(1), expected(1, -5, 300, 800));
}

QTEST_GUILESS_MAIN(TestTextPositions)
#include "tst_page_textpositions.moc"
