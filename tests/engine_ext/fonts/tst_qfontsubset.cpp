/*
 * Checks the font files, width entries and ToUnicode maps that QFontSubset builds, and the table
 * of standard font aliases. A subset is made over an open FreeType face, AddGlyph hands out
 * consecutive indexes, and the results are compared byte by byte, read with the small table
 * helpers below or loaded into FreeType again. The embed flag decides between real outlines and
 * placeholders and must be set before ToTrueType. The two main faces are opened once and shared by
 * the tests.
 */
#include <QtTest>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/font/standardfontaliases.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_number.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/fonts/standardfontaliases.h"

namespace {

const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The map is compared as exact text, so even a changed space or line break in the writer fails the
// tests.
const QByteArray kHeader =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
    "endcodespacerange\n";
const QByteArray kTrailer = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Numbers in TrueType files are big-endian. The offset must leave four bytes to read, as it is not
// checked.
quint32 Be32(const QByteArray& d, int off) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(d.constData() + off));
}
quint16 Be16(const QByteArray& d, int off) {
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(d.constData() + off));
}

// The table count is at offset 4. The directory starts after the 12-byte header with 16 bytes per
// table, the tag first, so the second tag is at 28.
QStringList TableTags(const QByteArray& font) {
    QStringList tags;
    const int n = Be16(font, 4);
    for (int i = 0; i < n; ++i)
        tags << QString::fromLatin1(font.mid(12 + 16 * i, 4));
    return tags;
}

QByteArray Table(const QByteArray& font, const char* tag) {
    const int n = Be16(font, 4);
    for (int i = 0; i < n; ++i) {
        // Within a directory entry the tag is at 0, the checksum at 4, the offset of the table at
        // 8 and its length at 12.
        const int e = 12 + 16 * i;
        if (font.mid(e, 4) == tag)
            return font.mid(int(Be32(font, e + 8)), int(Be32(font, e + 12)));
    }
    // A missing table gives an empty array. Reading a number from that would run past its end, so
    // look up just tables that must exist.
    return QByteArray();
}

}  // namespace

class TestQFontSubset : public QObject {
    Q_OBJECT
    FT_Library m_Lib = nullptr;
    // Subsets work on these faces without owning them, so the faces are closed in cleanupTestCase
    // after the last test.
    FT_Face m_Sans = nullptr;
    FT_Face m_Mono = nullptr;

private slots:
    void initTestCase() {
        QCOMPARE(FT_Init_FreeType(&m_Lib), 0);
        QCOMPARE(FT_New_Face(m_Lib, kSans, 0, &m_Sans), 0);
        QCOMPARE(FT_New_Face(m_Lib, kMono, 0, &m_Mono), 0);
    }
    void cleanupTestCase() {
        // Faces have to be closed before the library that made them.
        FT_Done_Face(m_Sans);
        FT_Done_Face(m_Mono);
        FT_Done_FreeType(m_Lib);
    }

    void addGlyph() {
        QFontSubset subset(m_Sans, 7);
        // A new subset already holds index 0 with Unicode 0, so the first glyph added gets index
        // 1.
        QCOMPARE(subset.GlyphCount(), 1);
        QCOMPARE(subset.Unicodes().value(0), 0u);
        QCOMPARE(subset.AddGlyph(36, 'A'), 1);
        subset.SetEmbedded(true);
        // The glyph is found by its number in the font. It keeps its index and its first
        // character, 'A', even though 'Z' is passed now.
        QCOMPARE(subset.AddGlyph(36, 'Z'), 1);
        QVERIFY(subset.IsEmbedded());  // an existing glyph changes nothing
        // A new glyph clears the embedded mark, because a font written earlier doesn't contain it.
        QCOMPARE(subset.AddGlyph(17, '.'), 2);
        QVERIFY(!subset.IsEmbedded());
        QCOMPARE(subset.Unicodes().value(1), uint('A'));
    }

    void subsetOfAB() {
        QFontSubset subset(m_Sans, 1);
        subset.SetEmbed(true);
        subset.AddGlyph(FT_Get_Char_Index(m_Sans, 'A'), 'A');
        subset.AddGlyph(FT_Get_Char_Index(m_Sans, 'B'), 'B');
        const QByteArray font = subset.ToTrueType();
        QVERIFY(!font.isEmpty());
        // The directory is sorted by tag in byte order, which puts the capitals of OS/2 first.
        QCOMPARE(TableTags(font),
                 QStringList({"OS/2", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name"}));
        // searchRange is 16 times the largest power of two that is not above the table count: 8 *
        // 16 = 128.
        QCOMPARE(Be16(font, 6), quint16(128));  // searchRange for 8 tables
        // The whole file sums to the magic value once checkSumAdjustment is set.
        quint32 sum = 0;
        // The file is summed as 32-bit words with overflow, so its size must be a multiple of 4.
        // This holds when the tables are padded.
        for (int i = 0; i < font.size(); i += 4)
            sum += Be32(font, i);
        QCOMPARE(sum, 0xB1B0AFBAu);
        // Three glyphs: index 0, A and B.
        QCOMPARE(Be16(Table(font, "maxp"), 4), quint16(3));

        FT_Face face = nullptr;
        // FreeType reads straight from the array's memory, so font must stay unchanged until the
        // face is closed.
        QCOMPARE(FT_New_Memory_Face(m_Lib, reinterpret_cast<const FT_Byte*>(font.constData()), font.size(), 0,
                                    &face),
                 0);
        QCOMPARE(int(face->num_glyphs), 3);
        QCOMPARE(int(face->units_per_EM), 2048);
        // Index 1 is A in the subset's own numbering. Without scaling, the values come back in
        // font units and can be compared with the source.
        QCOMPARE(FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE), 0);
        QVERIFY(face->glyph->outline.n_contours >= 1);  // "A": outer contour and counter
        QCOMPARE(int(face->glyph->advance.x), 1366);    // same advance as the source (2048 em)
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        QVERIFY(box.xMax > 1200 && box.yMax > 1300);  // real outline, not a placeholder
        FT_Done_Face(face);

        // Widths: proportional, so /W and a default width of 1000.
        QVERIFY(!subset.IsFixedPitch());
        QCOMPARE(subset.DefaultWidthObject()->GetInteger(), 1000);
        // The entry reads: from code 0 on, these widths. A and B are equally wide, so 662 appears
        // twice after the width of glyph 0.
        QCOMPARE(subset.WidthArray(), QByteArray("/W [0 [") +
                                          QByteArray::number(subset.ScaledWidth(subset.Widths()[0])) +
                                          " 662 662 ]]\n");
        std::unique_ptr<CPDF_Array> w = subset.WidthArrayObject();
        // The object form has the same structure: the first code and then a nested array of
        // widths.
        QCOMPARE(w->GetCount(), 2);
        QCOMPARE(w->GetIntegerAt(0), 0);
        QCOMPARE(w->GetArrayAt(1)->GetIntegerAt(1), 662);

        // Index 0 gets an entry of its own. The short run of A and B is written as a list of
        // characters, unlike the run of 12 further down.
        QCOMPARE(subset.CreateToUnicodeMap(),
                 kHeader +
                     "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0002> [<0041> <0042> ]\nendbfrange\n" +
                     kTrailer);
    }

    void placeholderGlyphsWithoutEmbedFlag() {
        QFontSubset subset(m_Sans, 1);
        subset.AddGlyph(FT_Get_Char_Index(m_Sans, 'A'), 'A');
        const QByteArray font = subset.ToTrueType();
        // Without the embed flag the OS/2 table is left out, so seven tables remain.
        QCOMPARE(TableTags(font), QStringList({"glyf", "head", "hhea", "hmtx", "loca", "maxp", "name"}));
        const QByteArray name = Table(font, "name");
        // The name table stores text as UTF-16BE, so a zero byte goes in front of each ASCII
        // letter.
        QByteArray fake;
        for (char c : QByteArray("Fake font"))
            fake += '\0' + QByteArray(1, c);
        QVERIFY(name.contains(fake));
        // glyph 0 is a square, glyph 1 is empty (equal loca offsets)
        const QByteArray loca = Table(font, "loca");
        // In the short format an entry has two bytes. Entry 1 is the end of glyph 0 and must be
        // above zero; entries 1 and 2 being equal means that glyph 1 has no data.
        QVERIFY(Be16(loca, 2) > 0);
        QCOMPARE(Be16(loca, 2), Be16(loca, 4));
        FT_Face face = nullptr;
        QCOMPARE(FT_New_Memory_Face(m_Lib, reinterpret_cast<const FT_Byte*>(font.constData()), font.size(), 0,
                                    &face),
                 0);
        QCOMPARE(FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE), 0);
        QCOMPARE(int(face->glyph->outline.n_points), 4);
        FT_Done_Face(face);
    }

    void fixedPitch() {
        QFontSubset subset(m_Mono, 1);
        subset.SetEmbed(true);
        for (char c : QByteArray("Mono"))
            subset.AddGlyph(FT_Get_Char_Index(m_Mono, c), uint(c));
        QVERIFY(!subset.ToTrueType().isEmpty());
        QVERIFY(subset.IsFixedPitch());
        // All glyphs share one width, so the first stands for the rest and is written as DW
        // instead of a list.
        const int w = subset.ScaledWidth(subset.Widths()[0]);
        QCOMPARE(subset.WidthArray(), "/DW " + QByteArray::number(w) + ' ');
        QCOMPARE(subset.DefaultWidthObject()->GetInteger(), w);
        // These two values fix the scale and the rounding: 2048 units give 992, and 1229 give 595
        // (1229 * 992 / 2048 = 595.3).
        QCOMPARE(subset.ScaledWidth(2048), 992);
        QCOMPARE(subset.ScaledWidth(1229), 595);
    }

    void cffFaceGivesNoTrueType() {
        FT_Face face = nullptr;
        if (FT_New_Face(m_Lib, "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf", 0, &face) != 0)
            QSKIP("no OpenType font with CFF outlines installed");
        {
            // The inner block ends the subset's life before its face is closed.
            QFontSubset subset(face, 1);
            subset.SetEmbed(true);
            subset.AddGlyph(FT_Get_Char_Index(face, 'A'), 'A');
            QVERIFY(subset.HasCffOutlines());
            // The warning is expected: Qt Test also fails the test if it does not appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CFF outlines"));
            QVERIFY(subset.ToTrueType().isEmpty());
        }
        FT_Done_Face(face);
        QFontSubset sans(m_Sans, 1);
        QVERIFY(!sans.HasCffOutlines());
    }

    void longLocaAndRepeatedContourPoint() {
        // Many outlined glyphs push the glyph data past 131071 bytes: long loca offsets.
        QFontSubset subset(m_Sans, 1);
        subset.SetEmbed(true);
        // Characters don't matter here, so Unicode 0 is passed; the aim is just a large amount of
        // outline data.
        for (unsigned int g = 1; g < 1500 && g < unsigned(m_Sans->num_glyphs); ++g)
            subset.AddGlyph(g, 0);
        const QByteArray font = subset.ToTrueType();
        const QByteArray head = Table(font, "head");
        const QByteArray glyf = Table(font, "glyf");
        // Offset 50 of head holds the loca format. Short entries store half the offset in 16 bits,
        // so they reach 65535 * 2 = 131070 at most, and larger data needs format 1.
        QCOMPARE(int(Be16(head, 50)), glyf.size() > 131071 ? 1 : 0);
        QVERIFY(glyf.size() > 131071);
        // loca has one entry more than there are glyphs, which marks the end of the last one. With
        // 1500 glyphs that is 4 * 1501 = 6004 bytes.
        QCOMPARE(Table(font, "loca").size(), 4 * (subset.GlyphCount() + 1));
        // A square's closing point repeats its start and is dropped: 4 points, not 5.
        QFontSubset fake(m_Sans, 1);
        const QByteArray placeholder = fake.ToTrueType();
        const QByteArray g0 = Table(placeholder, "glyf");
        QCOMPARE(int(Be16(g0, 0)), 1);   // one contour
        // A glyph starts with its contour count and an 8-byte bounding box, so the list of contour
        // end points begins at offset 10.
        QCOMPARE(int(Be16(g0, 10)), 3);  // ending at point index 3
    }

    void toUnicodeRangeAndBlocks() {
        {
            QFontSubset subset(m_Sans, 1);
            // Indexes 1 to 12 map to A to L without a gap, so the whole run fits in one range
            // <0001> <000C> that names just its first character.
            for (int i = 0; i < 12; ++i)
                subset.AddGlyph(100 + i, 'A' + i);
            QCOMPARE(subset.CreateToUnicodeMap(),
                     kHeader + "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <000C> <0041>\nendbfrange\n" +
                         kTrailer);
        }
        {
            // 149 separate entries (each followed by an index without Unicode) and the initial one.
            QFontSubset subset(m_Sans, 1);
            // The characters are 3 apart and the indexes between them have no Unicode, so no two
            // entries can be joined. With index 0 that makes 150 entries; a block may hold 100,
            // hence blocks of 100 and 50.
            for (int i = 0; i < 149; ++i) {
                subset.AddGlyph(1000 + 2 * i, 0x400 + 3 * i);
                subset.AddGlyph(1001 + 2 * i, 0);
            }
            const QByteArray map = subset.CreateToUnicodeMap();
            QCOMPARE(map.count("beginbfrange"), 2);
            QVERIFY(map.contains("100 beginbfrange\n<0000> <0000> <0000>\n<0001> <0001> <0400>\n"));
            QVERIFY(map.contains("endbfrange\n50 beginbfrange\n"));
        }
        {
            QFontSubset subset(m_Sans, 1);
            QCOMPARE(subset.CreateToUnicodeMap(),
                     kHeader + "1 beginbfrange\n<0000> <0000> <0000>\nendbfrange\n" + kTrailer);
            // A character beyond the BMP is written as a surrogate pair.
            subset.AddGlyph(5, 0x1F600);
            QVERIFY(subset.CreateToUnicodeMap().contains("<0001> <0001> <D83DDE00>\n"));
        }
    }

    void aliasTable() {
        const QVector<fonts::StandardFontAlias>& rows = fonts::StandardFontAliases();
        QCOMPARE(rows.size(), 91);
        QCOMPARE(rows.first(), fonts::StandardFontAlias("Arial", "Helvetica"));
        QCOMPARE(rows.last(), fonts::StandardFontAlias("ZapfDingbats", "ZapfDingbats"));
        for (int i = 0; i < rows.size(); ++i) {
            // The Qt table must follow the engine's table row by row, so a change in one has to be
            // made in the other at the same place.
            QCOMPARE(rows[i].first, QString::fromLatin1(::StandardFontAliases[i].alias));
            // Each alias must find the target of its own row, which rules out a name listed twice
            // with different targets.
            QCOMPARE(fonts::LookupStandardFontAlias(rows[i].first), rows[i].second);
        }
        QCOMPARE(fonts::LookupStandardFontAlias("ArialRoundedMTBold"), QString("Helvetica-Bold"));
        QCOMPARE(fonts::LookupStandardFontAlias("Arial-BoldItalicMT"), QString("Helvetica-BoldOblique"));
        QCOMPARE(fonts::LookupStandardFontAlias("CourierStd-BoldOblique"), QString("Courier-BoldOblique"));
        QCOMPARE(fonts::LookupStandardFontAlias("TimesNewRomanPSMT"), QString("Times-Roman"));
        QCOMPARE(fonts::LookupStandardFontAlias("SymbolMT"), QString("Symbol"));
        // The lookup is case-sensitive and exact: neither a lower-case name nor one with a space
        // instead of a hyphen is matched, and the result is then an empty string.
        QCOMPARE(fonts::LookupStandardFontAlias("arial"), QString());
        QCOMPARE(fonts::LookupStandardFontAlias("Arial Italic"), QString());
    }
};

QTEST_GUILESS_MAIN(TestQFontSubset)
#include "tst_qfontsubset.moc"
