// Text shapes: space width, missing spaces, re-laying by line height and size, the first
// advance, bounds of empty text, render modes, and font changes that keep every character.
#include <QtTest>

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapetext.h"

using namespace shapetest;

namespace {

const CFX_FloatRect kBox(0, 0, 200, 200);

// Helvetica with explicit widths from 32 on: space, then the given code's width.
QByteArray WidthsFont(int spaceWidth, int dotWidth) {
    QByteArray widths;
    // The 95 entries cover codes 32 to 126 and are read by position, so the loop has to agree with
    // /FirstChar and /LastChar below. A missing entry would shift the widths after it.
    for (int code = 32; code <= 126; ++code) {
        int w = 600;
        if (code == 32)
            w = spaceWidth;
        else if (code == '.' || code == '-' || code == '1')
            w = dotWidth;
        else if (code == 'Q' || code == 'R')
            w = dotWidth;
        widths += QByteArray::number(w) + ' ';
    }
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
           "/LastChar 126 /Widths [" +
           widths + "] >>";
}

QByteArray TextPage(const QByteArray& content, const QByteArray& font = QByteArray()) {
    const QByteArray f0 = font.isEmpty()
                              ? QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
                              : font;
    // F1 has no /Encoding and falls back to the font's standard encoding, while F2 names WinAnsi.
    // fontChangeKeepsEveryCharacter needs this difference: one change has to fail on é and the
    // other has to succeed.
    return OnePage(content, "<< /Font << /F0 " + f0 +
                                " /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >> >> >>");
}

// Fetches a font by its resource key. The page must already be loaded, since its resources are
// read without a check, and the key must be one that TextPage writes.
CPDF_Font* PageFont(LoadedDoc& pdf, const char* name) {
    CPDF_Dictionary* fonts = pdf.page->m_pPageResources->GetDictBy("Font");
    return CPDF_DocPageData::FromDocument(pdf.doc())->LoadFont(fonts->GetDictBy(name));
}

CPDF_TextObject* FirstText(LoadedDoc& pdf) {
    return static_cast<CPDF_TextObject*>(pdf.FirstOf(CPDF_PageObject::TEXT));
}

// Two lines written as edited characters: "ab" and, 14.4 below, "cd".
void MakeTwoLines(PdfShapeText& shape, CPDF_Font* font) {
    QVector<CharItem> items;
    const QString text = QStringLiteral("abcd");
    for (int i = 0; i < text.size(); ++i) {
        const uint32_t u = text[i].unicode();
        // i % 2 puts each pair at x 0 and 7, so c lands at (0, -14.4). An item carries both the
        // font's code and the Unicode value, and the two need not agree, as
        // relayKeepsCodesWithoutReverseLookup shows.
        items << CharItem{float(i % 2) * 7, i < 2 ? 0.f : -14.4f, font->CharCodeFromUnicode(wchar_t(u)), u};
    }
    shape.SetCharItems(items, true);
}

}  // namespace

// Apart from emptyTextBounds, which builds a bare text object, each test loads its own small PDF
// and puts a shape over the first text, so an edit in one test cannot reach another.
class TestPdfShapeText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void spaceWidth_data() {
        QTest::addColumn<int>("spaceWidth");
        QTest::addColumn<int>("dotWidth");
        QTest::addColumn<double>("expected");
        QTest::newRow("space 250") << 250 << 300 << 2.5;
        // With a zero-width space the measure comes from a character that has the dot width: 250 /
        // 1000 x 10 = 2.5, and 2.0 is expected, 0.8 of it. In the row above, the space itself
        // gives 2.5.
        QTest::newRow("no space, dot 250") << 0 << 250 << 2.0;
    }
    void spaceWidth() {
        QFETCH(int, spaceWidth);
        QFETCH(int, dotWidth);
        QFETCH(double, expected);
        LoadedDoc pdf(TextPage("BT /F0 10 Tf 20 100 Td (ab) Tj ET", WidthsFont(spaceWidth, dotWidth)));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        QCOMPARE(shape.GetText(), QStringLiteral("ab"));
        QCOMPARE(shape.GetSpaceWidth(), expected);
    }

    void missingSpaces_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        // Font size 10, space 2.5: a gap of 230 thousandths is 2.3 (a word gap), 210 is 2.1 (not).
        QTest::newRow("gap 2.3") << QByteArray("BT /F0 10 Tf 20 100 Td [(a) -230 (b)] TJ ET") << "a b";
        QTest::newRow("gap 2.1") << QByteArray("BT /F0 10 Tf 20 100 Td [(a) -210 (b)] TJ ET") << "ab";
        QTest::newRow("space present") << QByteArray("BT /F0 10 Tf 20 100 Td [(a b) -900 (c)] TJ ET") << "a bc";
        // C++ turns \t into a real tab byte inside the PDF string. The tab comes out as a space,
        // and the gap of 9 before c is then left unfilled, as in the row above.
        QTest::newRow("tab only turns") << QByteArray("BT /F0 10 Tf 20 100 Td [(a\tb) -900 (c)] TJ ET") << "a bc";
    }
    void missingSpaces() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        LoadedDoc pdf(TextPage(content, WidthsFont(250, 300)));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        shape.CollectChars(nullptr, false);
        // Checked first because the rows are worked out for 2.5. The limit for a word gap lies
        // between 2.1 (0.84 of it) and 2.3 (0.92).
        QCOMPARE(shape.GetSpaceWidth(), 2.5);
        shape.InsertMissingSpaces();
        QCOMPARE(shape.GetCurrentText(), text);
        // An inserted space needs a Unicode entry as well, or the per-character lists would no
        // longer line up with the text.
        QCOMPARE(shape.GetCharUnicodes().size(), text.size());
    }

    void reflowByLineHeightAndSize() {
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (x) Tj ET"));
        QVERIFY(pdf.LoadPage());
        CPDF_Font* font = PageFont(pdf, "F0");
        QVERIFY(font);
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        MakeTwoLines(shape, font);
        QVERIFY(shape.IsEdited());
        QCOMPARE(shape.GetText(), QStringLiteral("abcd"));
        QCOMPARE(shape.GetCharY().value(2), -14.4f);
        const double twoLines = shape.GetRectF().height();
        QVERIFY(twoLines > 20);  // the bounds cover both lines

        shape.ReflowChars(0);
        QCOMPARE(shape.GetCharY().value(2), -14.4f);
        shape.ReflowChars(1.5);
        // 14.4 x 1.5 = 21.6, measured downwards and so negative. The small tolerance absorbs float
        // rounding, and the first line, checked next, stays at 0.
        QVERIFY(qAbs(shape.GetCharY().value(2) + 21.6f) < 1e-4);
        QCOMPARE(shape.GetCharY().value(1), 0.f);
        // Each line starts at the left again.
        QCOMPARE(shape.GetCharX().value(2), 0.f);

        // Doubling the size doubles the line offsets.
        shape.SetFontSize(24);
        QVERIFY(qAbs(shape.GetCharY().value(2) + 43.2f) < 1e-3);
        QCOMPARE(shape.GetText(), QStringLiteral("abcd"));
    }

    void relayKeepsCodesWithoutReverseLookup() {
        // An edited character whose Unicode value the font cannot encode keeps its code through
        // a size change instead of turning into a blank.
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (x) Tj ET"));
        QVERIFY(pdf.LoadPage());
        CPDF_Font* font = PageFont(pdf, "F0");
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        const uint32_t a = font->CharCodeFromUnicode(L'a');
        QVERIFY(a != 0);
        // The test depends on this: looking up 0x4E16 gives 0, so a re-lay that asked the font
        // again would lose the character.
        QCOMPARE(font->CharCodeFromUnicode(wchar_t(0x4E16)), 0u);
        // Both items share the code of a but differ in Unicode. The codes must come back as they
        // went in, and the text must come from the stored Unicode values, since decoding the codes
        // would give aa.
        shape.SetCharItems({CharItem{0, 0, a, 0x4E16}, CharItem{7, 0, a, 'a'}}, true);
        shape.SetFontSize(24);
        QCOMPARE(shape.GetCharCodes(), (QVector<uint32_t>{a, a}));
        QCOMPARE(shape.GetText(), QString::fromUtf8("\u4E16a"));
    }

    void firstAdvance() {
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (ab) Tj ET"));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        shape.CollectChars(nullptr, false);
        // Helvetica's a is about 6.7 wide at size 12, so an x of 20 for the second character can
        // only come from this setting, which the re-lay applies.
        shape.SetFirstAdvance(20);
        shape.ReflowChars(0);
        QCOMPARE(shape.GetCharX().value(1), 20.f);
    }

    void plainObjectsKeepTheirLayout() {
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (ab) Tj ET"));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        const QRectF before = shape.GetRectF();
        shape.ChangeLineHeight(3);
        QCOMPARE(shape.GetRectF(), before);
        QVERIFY(!shape.IsEdited());
        // A size change on a plain object reaches its text state, 12 to 24, without turning it
        // into edited characters. The width is held to 1.9 times instead of exactly 2 to leave
        // room for rounding.
        shape.SetFontSize(24);
        QVERIFY(!shape.IsEdited());
        QCOMPARE(shape.GetTextObject()->m_TextState.GetFontSize(), 24.f);
        QVERIFY(shape.GetRectF().width() > before.width() * 1.9);
    }

    void emptyTextBounds() {
        CPDF_TextObject empty;
        // This object comes from no page and is given no font or characters, so its bounds can
        // rest only on position and size.
        empty.DefaultStates();
        empty.m_TextState.GetModify()->m_FontSize = 12;
        empty.SetPosition(100, 700);
        const CFX_FloatRect page(0, 0, 612, 792);
        PdfShapeText shape(&empty, &page, 0, 1.0, 0);
        // PDF y runs up and shape y runs down: 792 - 700 = 92 is the bottom edge, and one font
        // size of 12 puts the top at 80 and the right at 112.
        QCOMPARE(shape.GetRectF(), QRectF(QPointF(100, 80), QPointF(112, 92)));
        QCOMPARE(shape.GetText(), QString());
        QVERIFY(shape.GetCharRectsCached().isEmpty());
    }

    void renderModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("stroke");
        QTest::newRow("0") << 0 << true << false;
        QTest::newRow("1") << 1 << false << true;
        QTest::newRow("2") << 2 << true << true;
        QTest::newRow("3") << 3 << false << false;
        // Modes 4 to 7 repeat 0 to 3 with clipping added, so 6 paints like 2, and 7 paints
        // nothing, like 3.
        QTest::newRow("6") << 6 << true << true;
        QTest::newRow("7") << 7 << false << false;
    }
    void renderModes() {
        QFETCH(int, mode);
        QFETCH(bool, fill);
        QFETCH(bool, stroke);
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (ab) Tj ET"));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        shape.SetTextRenderMode(mode);
        // Starting from the opposite of what is expected makes the test fail if GetFillStroke
        // leaves either argument untouched.
        bool f = !fill, s = !stroke;
        shape.GetFillStroke(f, s);
        QCOMPARE(f, fill);
        QCOMPARE(s, stroke);
    }

    void glyphBoxesOrLineBoxes() {
        LoadedDoc pdf(TextPage("BT /F0 20 Tf 20 100 Td (a.) Tj ET"));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        const QVector<QRectF> lines = shape.GetCharRects(nullptr, false);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].height(), shape.GetRectF().height());
        QCOMPARE(lines[1].height(), shape.GetRectF().height());
        const QVector<QRectF> glyphs = shape.GetCharRects(nullptr, true);
        QVERIFY(glyphs[1].height() < glyphs[0].height());  // the dot is lower than the "a"
    }

    void fontChangeKeepsEveryCharacter() {
        // The doubled backslash reaches the PDF as the octal escape \351, byte 233, which is é in
        // WinAnsi.
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (caf\\351 au lait) Tj ET"));
        QVERIFY(pdf.LoadPage());
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        const QString text = QString::fromUtf8("café au lait");
        QCOMPARE(shape.GetText(), text);
        CPDF_Font* original = shape.GetFont();

        // Standard encoding has no "é": the change is refused and nothing moves.
        QString reason;
        QVERIFY(!shape.SetFont(PageFont(pdf, "F1"), &reason));
        QVERIFY(reason.contains(QString::fromUtf8("é")));
        QCOMPARE(shape.GetFont(), original);
        QVERIFY(!shape.IsEdited());
        QCOMPARE(shape.GetText(), text);

        // Times with WinAnsi holds them all.
        CPDF_Font* times = PageFont(pdf, "F2");
        QVERIFY(shape.SetFont(times, &reason));
        QCOMPARE(shape.GetFont(), times);
        QVERIFY(shape.IsEdited());
        QCOMPARE(shape.GetText(), text);
        for (uint32_t code : shape.GetCharCodes())
            QVERIFY(code != 0);
        QCOMPARE(shape.GetPdfFontName(), QStringLiteral("Times-Roman"));

        QTemporaryDir dir;
        const QString out = dir.filePath("refont.pdf");
        QVERIFY(pdf.SavePage(out));
        QString report;
        QVERIFY2(QpdfClean(out, &report), qPrintable(report));
        QCOMPARE(Words(PdfToText(out)), Words(text));
    }

    void cyrillicIsNeverBlanked() {
        LoadedDoc pdf(TextPage("BT /F0 12 Tf 20 100 Td (x) Tj ET"));
        QVERIFY(pdf.LoadPage());
        QFile file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("Liberation Sans is not installed");
        const QByteArray bytes = file.readAll();
        CPDF_Font* liberation = CPDF_DocPageData::FromDocument(pdf.doc())->AddFontFromMemory(
            reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        QVERIFY(liberation);
        PdfShapeText shape(FirstText(pdf), &kBox, 0, 1.0, 0);
        // The font goes in before the characters, because the codes below are Liberation's and
        // would mean something else in the Helvetica that F0 names.
        QVERIFY(shape.SetFont(liberation));
        const QString cyrillic = QString::fromUtf8("Привет");
        QVector<CharItem> items;
        for (int i = 0; i < cyrillic.size(); ++i) {
            const uint32_t u = cyrillic[i].unicode();
            items << CharItem{float(i) * 7, 0, liberation->CharCodeFromUnicode(wchar_t(u)), u};
        }
        shape.SetCharItems(items, true);
        QCOMPARE(shape.GetText(), cyrillic);
        QString reason;
        // WinAnsi has no Cyrillic, so the change is refused as a whole: text and font are both
        // checked to be as before.
        QVERIFY(!shape.SetFont(PageFont(pdf, "F0"), &reason));
        QVERIFY(!reason.isEmpty());
        QCOMPARE(shape.GetText(), cyrillic);
        QCOMPARE(shape.GetFont(), liberation);
    }
};

QTEST_MAIN(TestPdfShapeText)
#include "tst_pdfshapetext.moc"
