// Reading side of the XPS import: markup reader, package names, values, geometry, glyph runs,
// gradient stops and the outline tree, plus damaged and hostile packages.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cstring>

#include "convert/xps/xpsconvert.h"
#include "convert/xps/xpsdevice.h"
#include "convert/xps/xpsfont.h"
#include "convert/xps/xpsgeometry.h"
#include "convert/xps/xpspackage.h"
#include "convert/xps/xpspagereader.h"
#include "convert/xps/xpsvalues.h"
#include "convert/xps/xpsxml.h"
#include "xpstestsupport.h"

#include FT_ADVANCES_H

namespace {

// Writes the flat cell list with five significant digits, so 20/3 reads 6.6667 and float noise
// stays out of the comparisons. In the list a code stands before its numbers: 0 is a move and 1 a
// line, each with one point, 2 is a curve with three points, and 3 closes the figure and has no
// numbers.
QString Cells(const XpsPath& p) {
    QStringList out;
    for (float c : p.cells)
        out << QString::number(double(c), 'g', 5);
    return out.join(' ');
}

}  // namespace

// The package tests share the packages that initTestCase writes into m_Dir; the others feed text
// straight to one parser. Tests that convert put their PDFs in the same folder, so a test that
// checks whether an output exists needs an output name no earlier test has used, as with
// hostile.pdf and hostile2.pdf.
class TestXpsReading : public QObject {
    Q_OBJECT
    QTemporaryDir m_Dir;

private slots:
    void initTestCase() {
        QString error;
        // mutatedPackages demands at least 300 results, so the count here and the limit there have
        // to change together. If this check fails, Qt Test runs none of the other tests.
        QVERIFY2(GenerateXpsPackages(m_Dir.path(), {"--mutations", "300", "--seed", "31"}, &error), qPrintable(error));
    }

    void markup_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        // The three fields are joined with bars, and a missing attribute or child leaves its field
        // empty, so a lone root reads "NAME||". Rows with ok false end before this column is
        // compared.
        QTest::addColumn<QString>("expect");  // root name / attribute a / first child
        const QByteArray longName(60, 'N');
        QTest::newRow("60-character name cut to 48") << "<" + longName + "/>" << true << QString(48, 'N') + "||";
        QTest::newRow("duplicated attribute gives the last") << QByteArray("<r a=\"1\" a=\"2\"/>") << true << "r|2|";
        // The named entity for the ampersand and both numeric references are replaced: hexadecimal
        // 41 is A and decimal 66 is B. A name the reader does not know, such as nbsp, stays in the
        // value as it was written.
        QTest::newRow("entities and references")
            << QByteArray("<r a=\"x&amp;&#x41;&#66;&nbsp;\"/>") << true << "r|x&AB&nbsp;|";
        QTest::newRow("doctype fails") << QByteArray("<!DOCTYPE r><r/>") << false << "";
        QTest::newRow("mismatched end tag closes the open element")
            << QByteArray("<r><c></x><d/></r>") << true << "r||c";
        QTest::newRow("ends inside an open element") << QByteArray("<r a='1'><c>") << true << "r|1|c";
        QTest::newRow("unterminated value fails") << QByteArray("<r a=\"1/>") << false << "";
        QTest::newRow("comment and processing instruction")
            << QByteArray("<?xml version=\"1.0\"?><!-- c --><r a=\"v\"><![CDATA[<x>]]></r>") << true << "r|v|";
        // A byte order mark, then each character as its low byte and a zero. The zeros would end a
        // C string early, so the length comes from sizeof; the 1 taken off is the terminator the
        // compiler adds after the last written zero. The byte e9 has to come back as the two UTF-8
        // bytes c3 a9.
        static const char utf16[] = "\xff\xfe<\0r\0 \0a\0=\0\"\0\xe9\0\"\0/\0>\0";
        QTest::newRow("utf-16le") << QByteArray(utf16, sizeof(utf16) - 1) << true
                                  << QString::fromUtf8("r|\xc3\xa9|");
        QTest::newRow("attribute without value fails") << QByteArray("<r a/>") << false << "";
    }
    void markup() {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(QString, expect);
        XmlElement* root = XmlParse(data.constData(), data.size());
        // A null root is the reader's only sign of failure, so this one comparison covers both
        // kinds of row. QCOMPARE leaves the function on a mismatch, which means that a null root
        // below this line was expected.
        QCOMPARE(root != nullptr, ok);
        if (!root)
            return;
        const char* a = XmlAttributeValue(root, "a");
        const QString got = QString::fromUtf8(root->name) + "|" + QString::fromUtf8(a ? a : "") + "|" +
                            QString::fromUtf8(root->firstChild ? root->firstChild->name : "");
        QCOMPARE(got, expect);
        XmlFree(root);
    }

    void partNames_data() {
        // The base is the folder itself, not a part inside it: "../Pages/1.fpage" against
        // /Documents/1 takes away the 1 and gives /Documents/Pages/1.fpage.
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("parent folder") << QByteArray("/Documents/1") << QByteArray("../Pages/1.fpage")
                                       << QByteArray("/Documents/Pages/1.fpage");
        QTest::newRow("current folder") << QByteArray("/Documents/1") << QByteArray("./1.fpage")
                                        << QByteArray("/Documents/1/1.fpage");
        QTest::newRow("absolute") << QByteArray("/Documents/1") << QByteArray("/Res/a.png") << QByteArray("/Res/a.png");
        // The first ".." removes a and reaches the root; the other two have nothing left to remove
        // and are dropped, so the result is still an absolute name within the package.
        QTest::newRow("cannot climb above the root")
            << QByteArray("/a") << QByteArray("../../../etc/passwd") << QByteArray("/etc/passwd");
        QTest::newRow("doubled slashes") << QByteArray("/a//b/") << QByteArray("c//d") << QByteArray("/a/b/c/d");
        // Without a leading slash there is no root to stop at. The first ".." cancels a, and the
        // second is kept at the front of the result.
        QTest::newRow("relative base keeps ..") << QByteArray("a") << QByteArray("../../x") << QByteArray("../x");
        QTest::newRow("empty base is the root") << QByteArray("") << QByteArray("../x") << QByteArray("/x");
    }
    void partNames() {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, reference);
        QFETCH(QByteArray, expected);
        QCOMPARE(ResolvePartName(base, reference), expected);
    }

    void packagePages() {
        XpsPackage package(nullptr, m_Dir.filePath("features.xps"));
        XpsDocument doc;
        package.ReadPageList(&doc);
        // ReadPageList has to fill doc first, since LoadPage takes an index into that list. The
        // indices start at 0, so 0 and 5 below are the first and sixth pages.
        QCOMPARE(int(doc.pages.size()), 7);
        // the first page is stored as interleaved pieces, the sixth as UTF-16
        for (int i : {0, 5}) {
            // A loaded page is handed back with FreePage once its size has been read; null means
            // that the page could not be loaded.
            XpsPageEntry* e = package.LoadPage(&doc, i);
            QVERIFY(e);
            QCOMPARE(e->width, 612);
            QCOMPARE(e->height, 792);
            package.FreePage(e);
        }
        // names with .. or a backslash only ever name parts inside the package
        QVERIFY(package.ReadPartBytes("../../_rels/.rels").size() > 0);
        // Two dots inside a name are not a step to the parent folder, so this is an ordinary name
        // that no part has. An empty array is how ReadPartBytes reports that.
        QVERIFY(package.ReadPartBytes("a..b").isEmpty());
        QVERIFY(package.ReadPartBytes("..\\..\\etc\\passwd").isEmpty());

        XpsPackage sequence(nullptr, m_Dir.filePath("sequence.xps"));
        XpsDocument seq;
        sequence.ReadPageList(&seq);
        QCOMPARE(int(seq.documents.size()), 2);
        QCOMPARE(int(seq.pages.size()), 3);
        // The list keeps an entry for a page whose part is absent, and only loading it fails. The
        // page after it therefore keeps index 2 instead of moving up.
        QVERIFY(!sequence.LoadPage(&seq, 1));  // the missing page
        XpsPageEntry* a4 = sequence.LoadPage(&seq, 2);
        QVERIFY(a4);
        // Page sizes are given in units of 1/96 inch and kept in whole points of 1/72 inch: 793.7
        // * 0.75 = 595.3, stored as 595.
        QCOMPARE(a4->width, 595);  // 793.7 units
        QCOMPARE(a4->height, 842);
        sequence.FreePage(a4);

        // a document the sequence lists twice, holding a page listed twice, is read once
        XpsPackage repeated(nullptr, m_Dir.filePath("repeated.xps"));
        XpsDocument once;
        repeated.ReadPageList(&once);
        QCOMPARE(int(once.documents.size()), 1);
        QCOMPARE(int(once.pages.size()), 1);
    }

    void colours_data() {
        QTest::addColumn<QByteArray>("text");
        // The digits are significant ones and trailing zeros are dropped, so 0x80 / 255 = 0.50196
        // reads 0.502 and a full channel reads 1.
        QTest::addColumn<QString>("expected");  // alpha r g b after conversion, 4 decimals
        QTest::newRow("#AARRGGBB") << QByteArray("#80FF0000") << "0.502 1 0 0";
        QTest::newRow("#RRGGBB") << QByteArray("#FF0000") << "1 1 0 0";
        QTest::newRow("sc# with alpha") << QByteArray("sc#0.5,1,0,0") << "0.5 1 0 0";
        QTest::newRow("sc# without alpha") << QByteArray("sc#0,1,0") << "1 0 1 0";
        // The first number is alpha and the four after it are the inks. Full cyan gives 0 0.6784
        // 0.9373, where simply subtracting each ink from 1 would give 0 1 1, so these rows pin
        // down the conversion in use.
        QTest::newRow("cmyk cyan") << QByteArray("ContextColor /p.icc 1,1,0,0,0") << "1 0 0.6784 0.9373";
        QTest::newRow("cmyk black") << QByteArray("ContextColor /p.icc 1,0,0,0,1") << "1 0.1373 0.1216 0.1255";
        QTest::newRow("cmyk rich black") << QByteArray("ContextColor /p.icc 1,1,1,1,1") << "1 0 0 0";
        // Ten values follow alpha here. The caller's array has room for kMaxColorSamples floats,
        // so a longer list must not be written beyond that.
        QTest::newRow("too many numbers") << QByteArray("ContextColor /p.icc 1,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5")
                                          << "1 0.5 0.5 0.5";
        // A key that cannot be looked up gives opaque black, so the caller still gets a usable
        // colour.
        QTest::newRow("unknown key") << QByteArray("{StaticResource Missing}") << "1 0 0 0";
        // A missing digit counts as 0: the single F is the high digit of red, which makes F0, and
        // 240 / 255 = 0.9412. Alpha stays 1 because the text is too short to hold one.
        QTest::newRow("short hex") << QByteArray("#F") << "1 0.9412 0 0";
    }
    void colours() {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const ColorSpace* space;
        float s[kMaxColorSamples];
        ParseColor(text.constData(), &space, s);
        float rgb[3];
        // s[0] is alpha and takes no part in the conversion; the samples of the colour space start
        // at s[1]. How many there are depends on the space that ParseColor chose.
        ConvertColor(space, s + 1, rgb);
        QStringList got;
        for (float v : {s[0], rgb[0], rgb[1], rgb[2]})
            got << QString::number(double(v), 'g', 4);
        QCOMPARE(got.join(' '), expected);
    }

    void numbersAndTransforms() {
        QCOMPARE(ReadNumber("1e999"), 1.0f);  // out of range reads as 1
        // Reading stops at the first character that cannot belong to the number, so the x is
        // ignored. Text with no number at its start gives 0, as the next check shows.
        QCOMPARE(ReadNumber("-.5x"), -0.5f);
        QCOMPARE(ReadNumber("abc"), 0.0f);
        // Only four of the six matrix numbers are given; the two missing ones, which are the
        // translation, have to come out as 0.
        const Matrix6 m = ParseRenderTransform("2,0,0,3");
        QCOMPARE(m.a, 2.0f);
        QCOMPARE(m.d, 3.0f);
        QCOMPARE(m.e, 0.0f);
        QCOMPARE(m.f, 0.0f);
    }

    void geometry_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("cells");
        QTest::addColumn<int>("fillRule");
        QTest::newRow("repeated L") << QByteArray("M 0,0 L 10,0 10,10 Z") << "0 0 0 1 10 0 1 10 10 3" << 0;
        // F1 at the start sets the fill rule to 1, while data without it leaves the rule at 0. H
        // keeps the current y and V the current x, so H 5 goes to 5,0 and V 5 on to 5,5.
        QTest::newRow("F1 H V") << QByteArray("F1 M 0 0 H 5 V 5") << "0 0 0 1 5 0 1 5 5" << 1;
        // S takes its first control point by mirroring the last one of the curve before it about
        // the current point: 10,0 mirrored about 10,10 is 10,20. The two points written after S
        // are the second control point and the end.
        QTest::newRow("smooth curve") << QByteArray("M0,0 C 0,0 10,0 10,10 S 20,20 20,10")
                                      << "0 0 0 2 0 0 10 0 10 10 2 10 20 20 20 20 10" << 0;
        // A quadratic curve is stored as a cubic whose control points lie two thirds of the way
        // from each end to the single control point: 0 + 2/3 * 10 = 6.6667 from the start, and 10
        // - 2/3 * 10 = 3.3333 from the end.
        QTest::newRow("quadratic") << QByteArray("M 0,0 Q 10,0 10,10") << "0 0 0 2 6.6667 0 10 3.3333 10 10" << 0;
        // Each small letter counts from the point reached so far: 1,1 plus 2,2 is 3,3, then h 1
        // gives 4,3 and v 1 gives 4,4.
        QTest::newRow("relative") << QByteArray("m 1,1 l 2,2 h 1 v 1 z") << "0 1 1 1 3 3 1 4 3 1 4 4 3" << 0;
        QTest::newRow("numbers before the first command are skipped") << QByteArray("5 6 M 1,1 L 2,2")
                                                                       << "0 1 1 1 2 2" << 0;
        // A command that lacks some of its numbers adds nothing at all, not even a partial point;
        // the path keeps what came before it.
        QTest::newRow("parameters running past the end") << QByteArray("M 1,1 L 2") << "0 1 1" << 0;
        QTest::newRow("curve short of parameters") << QByteArray("M 1,1 C 1 2 3") << "0 1 1" << 0;
        QTest::newRow("arc ending at its start draws nothing") << QByteArray("M 5,5 A 3,3 0 0 1 5,5") << "0 5 5" << 0;
        QTest::newRow("tiny radius is a line") << QByteArray("M 0,0 A 0.0001,1 0 0 1 10,0") << "0 0 0 1 10 0" << 0;
    }
    void geometry() {
        QFETCH(QByteArray, data);
        QFETCH(QString, cells);
        QFETCH(int, fillRule);
        int rule = 0;
        const XpsPath p = ParseAbbreviatedGeometry(data.constData(), &rule);
        QCOMPARE(Cells(p), cells);
        QCOMPARE(rule, fillRule);
    }

    void arcAndBounds() {
        int rule = 0;
        XpsPath p = ParseAbbreviatedGeometry("M 0,0 A 10,10 0 0 1 20,0", &rule);
        // The arc is half a circle of radius 10 and is stored as short lines, about one for each
        // degree. The count takes in every cell equal to 1, so a coordinate of exactly 1 would be
        // counted too; the range leaves room for that.
        const int lines = int(std::count(p.cells.begin(), p.cells.end(), 1.0f));
        QVERIFY2(lines >= 175 && lines <= 190, qPrintable(QString::number(lines)));
        // The last line has to end on the point given in the text. The comparison with 0 below has
        // practically no tolerance, so an end worked out from the angles with rounding left in it
        // would fail.
        QCOMPARE(p.cells[p.cells.size() - 2], 20.0f);
        QCOMPARE(p.cells.back(), 0.0f);
        for (float c : p.cells)
            QVERIFY(std::isfinite(c));
        StrokeStyle style;
        style.width = 2;
        style.miterLimit = 10;
        XpsPath box = ParseAbbreviatedGeometry("M 0,0 L 10,0 10,10", &rule);
        const Rect r = BoundPath(box, &style, Matrix6());
        // The path spans 0 to 10 both ways. With this pen the bounds grow by 5 on the sides
        // checked: the left edge moves from 0 to -5 and the bottom from 10 to 15.
        QCOMPARE(r.x0, -5.0f);
        QCOMPARE(r.y1, 15.0f);
        // figures: five Bezier points give one curve, an unfilled figure gives nothing
        const QByteArray markup =
            "<PathGeometry><PathFigure StartPoint=\"0,0\"><PolyBezierSegment Points=\"1,1 2,2 3,3 4,4 5,5\"/>"
            "</PathFigure><PathFigure IsFilled=\"false\" StartPoint=\"9,9\"><PolyLineSegment Points=\"1,1\"/>"
            "</PathFigure></PathGeometry>";
        XmlElement* e = XmlParse(markup.constData(), markup.size());
        const XpsPath g = ParsePathGeometry(nullptr, e, &rule);
        QCOMPARE(Cells(g), QString("0 0 0 2 1 1 2 2 3 3"));
        XmlFree(e);
    }

    void gradientStops_data() {
        QTest::addColumn<QByteArray>("stops");
        // Whatever the markup holds, the result begins at offset 0 and ends at offset 1. Inner
        // first and last stops are repeated at the ends, and stops outside the range are replaced
        // by the colour that the gradient has at the edge.
        QTest::addColumn<QString>("expected");  // offset:grey pairs
        auto s = [](std::initializer_list<std::pair<const char*, const char*>> l) {
            QByteArray out;
            for (auto& p : l)
                out += QByteArray("<GradientStop Offset=\"") + p.first + "\" Color=\"" + p.second + "\"/>";
            return out;
        };
        QTest::newRow("inner stops padded") << s({{"0.2", "#000000"}, {"0.8", "#FFFFFF"}}) << "0:0 0.2:0 0.8:1 1:1";
        // Offset 0 lies halfway between -0.5 and 0.5, so its colour is halfway from black to
        // white, 0.5. The last stop is inside the range, so its white is repeated at 1.
        QTest::newRow("negative start interpolated") << s({{"-0.5", "#000000"}, {"0.5", "#FFFFFF"}})
                                                     << "0:0.5 0.5:1 1:1";
        QTest::newRow("end beyond 1 interpolated") << s({{"0.5", "#000000"}, {"1.5", "#FFFFFF"}})
                                                   << "0:0 0.5:0 1:0.5";
        // Only the outside stop nearest to each edge counts. At 0 the mix is between -0.5 and 0.5,
        // at 1 between 0.5 and 1.5, and both give 0.5; the stops at -1 and 2 have no effect.
        QTest::newRow("outer stops dropped")
            << s({{"-1", "#000000"}, {"-0.5", "#000000"}, {"0.5", "#FFFFFF"}, {"1.5", "#000000"}, {"2", "#FFFFFF"}})
            << "0:0.5 0.5:1 1:0.5";
        QTest::newRow("single stop") << s({{"0.3", "#808080"}}) << "0:0.502 1:0.502";
        // A stop without a colour is not used, and with no usable stop left the result is a plain
        // ramp from black to white.
        QTest::newRow("none usable") << QByteArray("<GradientStop Offset=\"0\"/>") << "0:0 1:1";
    }
    void gradientStops() {
        QFETCH(QByteArray, stops);
        QFETCH(QString, expected);
        // The stops have no common root of their own. The added element makes them well-formed
        // markup, and its first child is where ParseGradientStops starts walking the siblings.
        const QByteArray markup = "<S>" + stops + "</S>";
        XmlElement* e = XmlParse(markup.constData(), markup.size());
        std::vector<GradientStop> out;
        ParseGradientStops(e->firstChild, &out);
        QStringList got;
        // Only red is compared, which is enough because every colour in the rows is a grey.
        for (const GradientStop& st : out)
            got << QString::number(double(st.offset), 'g', 4) + ":" + QString::number(double(st.r), 'g', 4);
        QCOMPARE(got.join(' '), expected);
        XmlFree(e);
    }

    void glyphLayout() {
        XpsPackage package(nullptr, m_Dir.filePath("features.xps"));
        XpsDocument doc;
        XpsFont* font = FindOrLoadFont(&package, &doc, "/Documents/1/Pages/", "/Resources/Fonts/DejaVuSans.ttf");
        QVERIFY(font);
        // the cache compares names without regard to case
        XpsFont* same = FindOrLoadFont(&package, &doc, "/", "/resources/fonts/dejavusans.TTF");
        // The same pointer comes back, but the lookup counts as a further reference: it is
        // released here, while font stays in use until its own Release further down.
        QCOMPARE(same, font);
        same->Release();
        GlyphRun two = LayoutGlyphs(font, 10, 5, 20, false, 0, nullptr, "AV");
        QCOMPARE(int(two.glyphs.size()), 2);
        FT_Fixed adv = 0;
        // Without scaling, FreeType gives the advance in font units; times the size 10 and divided
        // by the units per em it becomes a distance on the page, added to the start at x = 5. A
        // and V are a common kerning pair, so the check also shows that no kerning is applied.
        FT_Get_Advance(font->face, FT_UInt(font->GlyphForChar('A')), FT_LOAD_NO_SCALE, &adv);
        QVERIFY(qAbs(two.glyphs[1].x - (5 + 10.0f * adv / font->face->units_per_EM)) < 0.001f);
        // clusters: (2:1) consumes a and b for glyph 72, then 73 for c
        GlyphRun c = LayoutGlyphs(font, 10, 0, 0, false, 0, "(2:1)72;73", "abc");
        QCOMPARE(int(c.glyphs.size()), 2);
        QCOMPARE(c.glyphs[0].glyph, 72);
        // A glyph that stands for several characters records the last one it consumed, here b and
        // not a.
        QCOMPARE(c.glyphs[0].code, int('b'));
        QCOMPARE(c.glyphs[1].code, int('c'));
        // advance only: the next glyph 5 units on for a 10-unit font
        GlyphRun a = LayoutGlyphs(font, 10, 0, 0, false, 0, ",50", "ab");
        // The glyph number before the comma is left out, so the glyph comes from the character.
        // The advance is in hundredths of the font size: 50 / 100 * 10 = 5.
        QCOMPARE(a.glyphs[1].x, 5.0f);
        // characters no step consumes, and an overlong number run, end the layout
        GlyphRun junk = LayoutGlyphs(font, 10, 0, 0, false, 0, "  x ;;,99999999999999999999999999999999999999999999999999999999999999999999999999", nullptr);
        // The exact result for such text is left open. What matters is that the layout ends after
        // a few glyphs and that the huge advance does not turn into an infinite position.
        QVERIFY(junk.glyphs.size() < 10);
        for (const GlyphItem& g : junk.glyphs)
            QVERIFY(std::isfinite(g.x));
        QVERIFY(!BoundGlyphRun(two, Matrix6()).IsEmpty());
        font->Release();
        // "#n" picks a face of the part and is cut from the name: DejaVu Sans Bold has one face only
        QVERIFY(!FindOrLoadFont(&package, &doc, "/", "/Resources/Fonts/DejaVuSans-Bold.ttf#1"));
        XpsFont* bold = FindOrLoadFont(&package, &doc, "/", "/Resources/Fonts/DejaVuSans-Bold.ttf#0");
        QVERIFY(bold);
        QCOMPARE(bold->name, QByteArray("/Resources/Fonts/DejaVuSans-Bold.ttf"));
        bold->Release();
    }

    void obfuscationKey() {
        QByteArray data(64, 'x');
        QByteArray same = data;
        // The key is read from the 32 hexadecimal digits of the part's name. With one digit short
        // there is no key, and the data must stay as it is.
        DeobfuscateFont("/Fonts/0123456789ABCDEF0123456789ABCDE", &same);  // 31 digits
        QCOMPARE(same, data);
        QByteArray changed = data;
        DeobfuscateFont("/Fonts/0123456789ABCDEF0123456789ABCDEF.odttf", &changed);
        // The key changes only the first 32 bytes; everything from byte 32 on has to come through
        // untouched.
        QVERIFY(changed.left(32) != data.left(32));
        QCOMPARE(changed.mid(32), data.mid(32));
        QByteArray shortData("abc");
        // Data shorter than those 32 bytes is left alone even though the name holds a full key.
        DeobfuscateFont("/Fonts/0123456789ABCDEF0123456789ABCDEF.odttf", &shortData);
        QCOMPARE(shortData, QByteArray("abc"));
    }

    void outlineTree() {
        // levels 1, 2, 1
        std::vector<OutlineNode> n = BuildOutlineTree({{0, "a", 1}, {1, "b", 1}, {0, "c", 1}});
        QCOMPARE(n[0].next, 2);
        QCOMPARE(n[0].count, 1);
        QCOMPARE(n[0].first, 1);
        QCOMPARE(n[0].last, 1);
        QCOMPARE(n[1].next, -1);
        QCOMPARE(n[1].parent, 0);
        QCOMPARE(n[2].next, -1);
        QCOMPARE(n[2].prev, 0);
        // starting at level 2, returning to 1 and skipping levels: every item reachable
        n = BuildOutlineTree({{1, "a", 0}, {1, "b", 0}, {0, "c", 0}, {3, "d", 0}, {1, "e", 0}});
        QCOMPARE(n[0].next, 1);
        QCOMPARE(n[1].next, 2);
        QCOMPARE(n[2].first, 3);
        QCOMPARE(n[2].last, 4);
        QCOMPARE(n[3].next, 4);
        QCOMPARE(n[4].parent, 2);
        QCOMPARE(n[2].count, 2);
    }

    void damagedPackages() {
        const QJsonObject manifest = XpsManifest(m_Dir.path());
        for (const QString& name : {"empty", "notzip", "truncated", "norels", "bomb", "badpages", "hostile"}) {
            const QString out = m_Dir.filePath(name + ".pdf");
            const int code = ConvertXpsToPdf(m_Dir.filePath(name + ".xps"), out);
            // The generator's manifest holds the exit code for each package, so a new kind of
            // damage needs an entry there as well as a name in this list.
            QCOMPARE(code, manifest.value(name).toObject().value("code").toInt());
            QCOMPARE(QFile::exists(out), code == 0);
        }
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("does-not-exist.xps"), m_Dir.filePath("x.pdf")), -1);
    }

    void badPagesNamed() {
        // Each page that cannot be read is named with its reason; without leave to skip them the
        // conversion fails and writes nothing.
        const QString xps = m_Dir.filePath("badpages.xps");
        const QString out = m_Dir.filePath("badpages-strict.pdf");
        std::vector<XpsBadPage> bad;
        // All four bad pages are reported even though the first is enough to refuse the
        // conversion, so reading goes on after a failure.
        QCOMPARE(ConvertXpsToPdfNamingBadPages(xps, out, false, &bad), int(kXpsBadPages));
        QVERIFY(!QFile::exists(out));
        QStringList seen;
        for (const XpsBadPage& page : bad)
            seen << QString::number(page.page) + ": " + page.reason;
        QCOMPARE(seen, QStringList({"2: it has no Height", "3: its markup is not a FixedPage", "4: its markup is malformed",
                                    "5: its markup holds a DOCTYPE declaration, which is not read"}));
        QCOMPARE(ConvertXpsToPdfNamingBadPages(xps, out, true, &bad), int(kXpsConverted));
        QVERIFY(QFile::exists(out));
        // The same vector is passed to both calls. Four entries and not eight means that the
        // second call replaced the first call's list.
        QCOMPARE(int(bad.size()), 4);
    }

    void probeNamesBadPages() {
        const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
        if (!QFileInfo::exists(probe))
            QSKIP("pdfprobe is not built");
        const QString xps = m_Dir.filePath("doctype.xps");
        const QString out = m_Dir.filePath("doctype.pdf");
        int code = 0;
        QByteArray said = RunTool(probe, {"xps2pdf", xps, out}, &code, true);
        QCOMPARE(code, 1);
        QVERIFY2(said.contains("Page 2 cannot be read: its markup holds a DOCTYPE declaration"), said.constData());
        QVERIFY(!QFile::exists(out));
        // The strict run comes first because both runs use the same output path, and the check
        // that nothing was written would mean nothing after a successful one.
        said = RunTool(probe, {"xps2pdf", xps, out, "--skip-bad-pages"}, &code, true);
        QCOMPARE(code, 0);
        QVERIFY2(said.contains("Skipped 1 page that cannot be read"), said.constData());
        QVERIFY(QFile::exists(out));
    }

    void openXpsPackage() {
        // The standardised form (.oxps): its own namespaces and start-part relationship.
        const QString oxps = m_Dir.filePath("openxps.oxps");
        const QString out = m_Dir.filePath("openxps.pdf");
        QCOMPARE(ConvertXpsToPdf(oxps, out), int(kXpsConverted));
        int code = 0;
        // The conversion itself has been checked by now, so on a machine without pdfinfo only the
        // checks by outside tools are lost.
        const QByteArray info = RunTool("pdfinfo", {out}, &code);
        if (code != 0)
            QSKIP("pdfinfo is not installed");
        QVERIFY2(info.contains("Pages:           3"), info.constData());
        const QByteArray text = RunTool("pdftotext", {out, "-"});
        QVERIFY2(text.contains("OpenXPS page 2"), text.constData());
        // mutool reads the package too (its info command is for PDF files only): one page
        // element of structured text per page.
        const QByteArray reference = RunTool("mutool", {"draw", "-F", "stext", "-o", "-", oxps}, &code);
        if (code == 0)
            QCOMPARE(int(reference.count("<page ")), 3);
    }

    void mutatedPackages() {
        const QDir dir(m_Dir.filePath("mutated"));
        int converted = 0, failed = 0;
        for (const QString& f : dir.entryList({"*.xps"})) {
            // The ending is added to the full name, giving names such as NAME.xps.pdf, which the
            // *.xps filter does not pick up as input.
            const int code = ConvertXpsToPdf(dir.filePath(f), dir.filePath(f + ".pdf"));
            // A changed package may convert or be refused with -3, and no other code is accepted.
            // A crash would end the whole test program here.
            QVERIFY2(code == 0 || code == -3, qPrintable(f));
            (code == 0 ? converted : failed)++;
        }
        QVERIFY(converted + failed >= 300);
        // Without this check, a converter that refused every package would pass.
        QVERIFY(converted > 0);
    }

    void hostileDepthAndTiles() {
        // deep nesting, a self-referencing visual brush and a tiny tile viewport end promptly
        QElapsedTimer t;
        t.start();
        QCOMPARE(ConvertXpsToPdf(m_Dir.filePath("hostile.xps"), m_Dir.filePath("hostile2.pdf")), 0);
        QVERIFY(t.elapsed() < 60000);
        QFile f(m_Dir.filePath("hostile2.pdf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Page content is normally compressed inside a PDF, so the streams are unpacked before
        // their text can be searched.
        const QByteArray content = InflateStreams(f.readAll());
        // no NaN or infinity in any path or matrix operator
        const QRegularExpression bad(QStringLiteral("(nan|inf)"), QRegularExpression::CaseInsensitiveOption);
        // Only lines that end in a path or matrix operator are searched, because the letters inf
        // or nan may well occur in names and other text of the file, as in Info.
        for (const QByteArray& line : content.split('\n'))
            if (line.endsWith(" m") || line.endsWith(" l") || line.endsWith(" c") || line.endsWith("cm") ||
                line.endsWith("Tm"))
                QVERIFY2(!bad.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    }
};

// The tests need no window system, so a core application is enough. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXpsReading)
#include "tst_xpsreading.moc"
