/*
 * Checks the engine's basic helpers against known values: number, date and text conversion,
 * geometry, run-time library loading and the count of usable cores. The conversions are mostly
 * table-driven: a slot ending in _data fills the rows, and the slot it is named after runs once
 * for each row, fetching the columns by name. Tests do not pass results to each other. The
 * affinity test is the one that changes something outside itself, the calling thread's CPU mask,
 * and it restores the mask before judging the result. No Qt application object is created.
 */
#include <QtTest>

#include <sched.h>
#include <zlib.h>

#include <thread>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_cpucount.h"
#include "engine/core/fx_date.h"
#include "engine/core/fx_dynamiclibrary.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"
#include "engine/core/fx_textbuf.h"
#include "engine/core/fx_textcodec.h"
#include "engine/core/fx_utf16.h"

class TestFxCore : public QObject {
    Q_OBJECT

private slots:
    void allowedCoresFollowAffinity();
    void floatFormat_data();
    void floatFormat();
    void textBuffer();
    void numberReading_data();
    void numberReading();
    void textStringRoundTrip_data();
    void textStringRoundTrip();
    void textStringDecoding();
    void utf8AndUtf16();
    void utf16Decode_data();
    void utf16Decode();
    void utf16Encode_data();
    void utf16Encode();
    void dates_data();
    void dates();
    void badDatesGiveNow();
    void newDocumentDate();
    void matrices();
    void rectangles();
    void pathRectangles();
    void librariesOnFirstUse();
};

void TestFxCore::floatFormat_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half") << 0.5f << "0.5";
    QTest::newRow("integer") << 12.0f << "12";
    QTest::newRow("third") << 1.0f / 3.0f << "0.333333";
    QTest::newRow("tenth") << 0.1f << "0.1";
    QTest::newRow("tiny") << 1e-7f << "0";
    QTest::newRow("negative") << -2.5f << "-2.5";
    QTest::newRow("six digits") << 123456.7f << "123457";
    QTest::newRow("colour") << 127.0f / 255.0f << "0.498039";
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("negative zero") << -0.0f << "0";
    // NaN and the infinities have no PDF spelling, so they are expected as 0.
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "0";
    QTest::newRow("inf") << std::numeric_limits<float>::infinity() << "0";
    QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << "0";
    // Rounding to zero must drop the sign as well, or "-0" would be written.
    QTest::newRow("negative tiny") << -1e-7f << "0";
    QTest::newRow("large") << 1e10f << "10000000000";
    // 3e38 has no exact float, so the expected digits are taken from the same float widened to
    // double.
    QTest::newRow("huge") << 3e38f << QString::number(double(3e38f), 'f', 0);
    QTest::newRow("mixed") << 612.75f << "612.75";
    QTest::newRow("small fraction") << 0.000123f << "0.000123";
    QTest::newRow("round up") << 9.9999999f << "10";
}

void TestFxCore::floatFormat() {
    QFETCH(float, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromLatin1(FX_ftoa(value).c_str()), expected);
}

void TestFxCore::textBuffer() {
    CFX_ByteTextBuf buf;
    // Mixes the overloads on purpose: the space given as a character has to arrive as a space and
    // not as the number 32.
    buf << "q " << 1 << ' ' << 0.5f << " " << -3 << " cm " << CFX_ByteString("Q");
    QCOMPARE(QByteArray(buf.str().c_str()), QByteArray("q 1 0.5 -3 cm Q"));
    // The literal is a zero byte followed by x. The text so far has 15 characters, so a size of 17
    // shows that the zero byte was stored and did not end the block.
    buf.AppendBlock("\0x", 2);
    QCOMPARE(buf.GetSize(), size_t(17));
}

void TestFxCore::numberReading_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<float>("expected");
    QTest::newRow("leading dot") << QByteArray("-.5") << -0.5f;
    QTest::newRow("trailing dot") << QByteArray("1.") << 1.0f;
    // Further minus signs are skipped, not counted: two of them still give a negative number.
    QTest::newRow("double minus") << QByteArray("--5") << -5.0f;
    QTest::newRow("plus") << QByteArray("+7.25") << 7.25f;
    QTest::newRow("stops at junk") << QByteArray("3.5abc") << 3.5f;
    QTest::newRow("empty") << QByteArray("") << 0.0f;
}

void TestFxCore::numberReading() {
    QFETCH(QByteArray, text);
    QFETCH(float, expected);
    // The length is passed along, and an empty text reads as 0. QCOMPARE compares floats with a
    // small relative tolerance.
    QCOMPARE(FX_atof(text.constData(), text.size()), expected);
}

// docEncoded tells whether every character has a PDFDocEncoding code. One character without a code
// moves the whole string to UTF-16BE with a byte order mark.
void TestFxCore::textStringRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("docEncoded");
    QTest::newRow("ascii") << "Hello, world" << true;
    QTest::newRow("latin-1") << QString::fromUtf8("Grüße") << true;
    QTest::newRow("pdfdoc specials") << QString::fromUtf8("– “quoted” € •") << true;
    QTest::newRow("cyrillic") << QString::fromUtf8("Привет") << false;
    QTest::newRow("astral") << QString::fromUtf8("a😀b") << false;
    // In PDFDocEncoding the byte 0xA0 is the euro sign, so U+00A0 cannot be stored as a single
    // byte.
    QTest::newRow("nbsp has no code") << QString::fromUtf8("a\u00a0b") << false;
    QTest::newRow("empty") << QString() << true;
}

void TestFxCore::textStringRoundTrip() {
    QFETCH(QString, text);
    QFETCH(bool, docEncoded);
    CFX_WideString wide = CFX_WideString::FromQString(text);
    CFX_ByteString bytes = PDF_EncodeText(wide);
    // The length test comes first, so texts shorter than two bytes, such as the empty row, are not
    // indexed.
    bool hasBom = bytes.GetLength() >= 2 && bytes.GetAt(0) == 0xFE && bytes.GetAt(1) == 0xFF;
    QCOMPARE(!hasBom, docEncoded);
    QCOMPARE(PDF_DecodeText(bytes).ToQString(), text);
}

void TestFxCore::textStringDecoding() {
    // PDFDocEncoding codes that differ from Latin-1.
    const uint8_t doc[] = {0x80, 0x84, 0x92, 0xA0, 'A'};
    QCOMPARE(PDF_DecodeText(doc, sizeof(doc)).ToQString(), QString::fromUtf8("•—™€A"));
    // UTF-16BE with a surrogate pair; a lone surrogate becomes U+FFFD.
    const uint8_t be[] = {0xFE, 0xFF, 0x00, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0xD8, 0x00};
    QCOMPARE(PDF_DecodeText(be, sizeof(be)).ToQString(), QString::fromUtf8("a😀\uFFFD"));
    // Odd trailing byte of UTF-16 is ignored.
    const uint8_t odd[] = {0xFE, 0xFF, 0x00, 'x', 0x00};
    QCOMPARE(PDF_DecodeText(odd, sizeof(odd)).ToQString(), QString("x"));
    // UTF-8 with its mark.
    const uint8_t utf8[] = {0xEF, 0xBB, 0xBF, 0xC3, 0xA9};
    QCOMPARE(PDF_DecodeText(utf8, sizeof(utf8)).ToQString(), QString::fromUtf8("é"));
}

void TestFxCore::utf8AndUtf16() {
    // Holds one-, two- and four-byte sequences and then a stray 0xFF, which becomes U+FFFD on its
    // own. That makes 4 characters from 8 bytes, the emoji counting as one.
    CFX_WideString w = CFX_WideString::FromUTF8("a\xC3\xA9\xF0\x9F\x98\x80\xFF");
    QCOMPARE(w.GetLength(), 4);
    QCOMPARE(int(w.GetAt(2)), 0x1F600);
    QCOMPARE(int(w.GetAt(3)), 0xFFFD);
    QCOMPARE(QByteArray(CFX_WideString(L"a\u00e9").UTF8Encode().c_str()), QByteArray("a\xC3\xA9"));
    CFX_ByteString le = CFX_WideString::FromUTF8("\xF0\x9F\x98\x80").UTF16LE_Encode();
    // One character beyond U+FFFF takes two units, so 4 bytes mean that neither a mark nor a
    // terminator was added.
    QCOMPARE(le.GetLength(), 4);
    // No length is passed with this array; the closing 0 ends it.
    const unsigned short units[] = {0xD83D, 0xDE00, 'z', 0};
    QCOMPARE(CFX_WideString::FromUTF16LE(units).ToQString(), QString::fromUtf8("😀z"));
    CFX_ByteString s("  abc  ");
    s.Trim();
    QCOMPARE(QByteArray(s.c_str()), QByteArray("abc"));
    QCOMPARE(CFX_ByteString("Hello").Mid(1, 3), CFX_ByteString("ell"));
    // A start past the end gives an empty string.
    QCOMPARE(CFX_ByteString("Hello").Mid(10), CFX_ByteString());
    QCOMPARE(CFX_ByteString("-12x").GetInteger(), -12);
    // Values too large for an int stop at INT_MAX instead of wrapping.
    QCOMPARE(CFX_ByteString("99999999999").GetInteger(), INT_MAX);
}

namespace {

// Spells out units as bytes without a mark, so the expected data does not depend on the code under
// test: 0xD83D gives D8 3D in big-endian order and 3D D8 in little-endian.
QByteArray UnitBytes(const QVector<int>& units, bool bigEndian) {
    QByteArray out;
    for (int u : units) {
        const char high = char((u >> 8) & 0xFF), low = char(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// Compares characters as numbers. A QString would hide the difference between a joined character
// and two separate surrogates, since it stores both as the same two units.
QVector<uint> CodePoints(const CFX_WideString& w) {
    QVector<uint> out;
    for (wchar_t c : w.str())
        out << uint(c);
    return out;
}

}  // namespace

// One rule for every UTF-16 road: pairs join, a lone surrogate reads as U+FFFD.
void TestFxCore::utf16Decode_data() {
    QTest::addColumn<QVector<int>>("units");
    QTest::addColumn<QVector<uint>>("text");
    QTest::newRow("plain") << QVector<int>{'a', 0xE9} << QVector<uint>{'a', 0xE9};
    // 0xD83D is 0x3D above 0xD800 and 0xDE00 is 0x200 above 0xDC00, so the pair is 0x10000 + 0x3D
    // * 0x400 + 0x200 = 0x1F600.
    QTest::newRow("pair") << QVector<int>{0xD83D, 0xDE00} << QVector<uint>{0x1F600};
    QTest::newRow("lone high at end") << QVector<int>{'a', 0xD83D} << QVector<uint>{'a', 0xFFFD};
    QTest::newRow("lone high before text") << QVector<int>{0xD83D, 'b'} << QVector<uint>{0xFFFD, 'b'};
    QTest::newRow("lone low") << QVector<int>{0xDE00, 'c'} << QVector<uint>{0xFFFD, 'c'};
    QTest::newRow("low then high") << QVector<int>{0xDE00, 0xD83D} << QVector<uint>{0xFFFD, 0xFFFD};
    // The first high surrogate must not swallow the unit after it. It becomes U+FFFD by itself,
    // and decoding resumes at the second high, which still finds its partner.
    QTest::newRow("two highs then low") << QVector<int>{0xD800, 0xD83D, 0xDE00}
                                        << QVector<uint>{0xFFFD, 0x1F600};
}

// Sends the same units through five routes: the plain decoder in both byte orders, the
// little-endian string constructor, and text strings with either mark. In the last two the mark
// picks the byte order and must not show up in the result.
void TestFxCore::utf16Decode() {
    QFETCH(QVector<int>, units);
    QFETCH(QVector<uint>, text);
    const QByteArray be = UnitBytes(units, true), le = UnitBytes(units, false);
    const auto* beBytes = reinterpret_cast<const uint8_t*>(be.constData());
    const auto* leBytes = reinterpret_cast<const uint8_t*>(le.constData());
    QCOMPARE(CodePoints(FX_DecodeUTF16(beBytes, size_t(be.size()), true)), text);
    QCOMPARE(CodePoints(FX_DecodeUTF16(leBytes, size_t(le.size()), false)), text);
    QCOMPARE(CodePoints(CFX_WideString::FromUTF16LEBytes(leBytes, size_t(le.size()))), text);
    auto textString = [](const QByteArray& b) {
        return PDF_DecodeText(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    };
    QCOMPARE(CodePoints(textString(QByteArray("\xFE\xFF") + be)), text);
    QCOMPARE(CodePoints(textString(QByteArray("\xFF\xFE") + le)), text);
}

// No encoder writes a lone surrogate: surrogates and values past U+10FFFF become U+FFFD.
void TestFxCore::utf16Encode_data() {
    QTest::addColumn<QVector<uint>>("text");
    QTest::addColumn<QVector<int>>("units");
    QTest::newRow("plain") << QVector<uint>{'a', 0x416} << QVector<int>{'a', 0x416};
    QTest::newRow("astral") << QVector<uint>{0x1F600} << QVector<int>{0xD83D, 0xDE00};
    QTest::newRow("lone high") << QVector<uint>{0xD83D, 'x'} << QVector<int>{0xFFFD, 'x'};
    QTest::newRow("lone low") << QVector<uint>{0xDE00} << QVector<int>{0xFFFD};
    // Two characters that happen to form a pair are not joined on the way out; each is replaced by
    // itself.
    QTest::newRow("surrogates as a pair of characters") << QVector<uint>{0xD83D, 0xDE00}
                                                        << QVector<int>{0xFFFD, 0xFFFD};
    QTest::newRow("beyond U+10FFFF") << QVector<uint>{0x110000} << QVector<int>{0xFFFD};
}

void TestFxCore::utf16Encode() {
    QFETCH(QVector<uint>, text);
    QFETCH(QVector<int>, units);
    std::wstring wide;
    // Each value goes into one wchar_t, which needs 32 bits to hold 0x1F600 or 0x110000.
    for (uint c : text)
        wide += wchar_t(c);
    const CFX_WideString w(wide.c_str(), FX_STRSIZE(wide.size()));
    QCOMPARE(QByteArray::fromStdString(FX_EncodeUTF16(wide.data(), wide.size(), true)), UnitBytes(units, true));
    QCOMPARE(QByteArray::fromStdString(FX_EncodeUTF16(wide.data(), wide.size(), false)), UnitBytes(units, false));
    QCOMPARE(QByteArray::fromStdString(w.UTF16LE_Encode().str()), UnitBytes(units, false));
    // Holds because each row has a character without a PDFDocEncoding code; in "plain" that is
    // 0x416. A row of Latin-1 letters alone would be written as single bytes and fail here.
    QCOMPARE(QByteArray::fromStdString(PDF_EncodeText(w).str()), QByteArray("\xFE\xFF") + UnitBytes(units, true));
}

// Output spells out every field, so missing ones show their defaults: month and day 01, time
// 00:00:00, zone +00'00'. The utc row also needs 2020 to be taken as a leap year, as it falls on
// 29 February.
void TestFxCore::dates_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("full") << QByteArray("D:20230102030405+01'30'") << QByteArray("D:20230102030405+01'30'");
    QTest::newRow("negative zone") << QByteArray("D:19991231235959-08'00'")
                                   << QByteArray("D:19991231235959-08'00'");
    QTest::newRow("utc") << QByteArray("D:20200229120000Z") << QByteArray("D:20200229120000+00'00'");
    QTest::newRow("year only") << QByteArray("D:2021") << QByteArray("D:20210101000000+00'00'");
    QTest::newRow("no prefix") << QByteArray("20210615") << QByteArray("D:20210615000000+00'00'");
    QTest::newRow("zone without minutes")
        << QByteArray("D:20210615101010+05") << QByteArray("D:20210615101010+05'00'");
}

void TestFxCore::dates() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    CPDFSDK_DateTime dt(CFX_ByteString(text.constData()));
    QCOMPARE(QByteArray(dt.ToPDFDateTimeString().c_str()), expected);
}

// A text that fails to parse is handled in two ways. The constructor falls back to the current
// time, of which just the year is compared because the clock moves on. ParseDateTime returns false
// and leaves the object as it was, so the year 2000 has to survive. The list includes month 13, 30
// February, and hour 25 with minute 60.
void TestFxCore::badDatesGiveNow() {
    const char* bad[] = {"", "D:", "D:20231301", "D:20230230", "D:2023xx", "garbage", "D:20230101256000"};
    int year = CPDFSDK_DateTime().GetYear();
    for (const char* text : bad) {
        CPDFSDK_DateTime dt{CFX_ByteString(text)};
        QVERIFY2(dt.GetYear() == year, text);
        CPDFSDK_DateTime keep(CFX_ByteString("D:20000101"));
        QVERIFY(!keep.ParseDateTime(CFX_ByteString(text)));
        QCOMPARE(int(keep.GetYear()), 2000);
    }
    // Same instant in two zones compares equal.
    QVERIFY(CPDFSDK_DateTime(CFX_ByteString("D:20200101120000+02'00'")) ==
            CPDFSDK_DateTime(CFX_ByteString("D:20200101100000Z")));
}

void TestFxCore::newDocumentDate() {
    // Fourteen digits are a four-digit year and five two-digit fields; the end anchor rules out a
    // zone after them.
    QByteArray text(FX_CurrentPDFDateNoZone().c_str());
    QVERIFY(QRegularExpression("^D:\\d{14}$").match(QString::fromLatin1(text)).hasMatch());
}

void TestFxCore::matrices() {
    // Scales by 2 and 3, then moves by 10 and 20, so (1, 1) goes to 2 + 10 = 12 and 3 + 20 = 23.
    CFX_Matrix m(2, 0, 0, 3, 10, 20);
    float x = 1, y = 1;
    m.TransformPoint(x, y);
    QCOMPARE(x, 12.0f);
    QCOMPARE(y, 23.0f);
    CFX_Matrix t;
    t.Translate(5, 5);
    CFX_Matrix c = m;
    // The order matters: scaling first gives 12 + 5 = 17 for x, while moving first would give (1 +
    // 5) * 2 + 10 = 22.
    c.Concat(t);  // m, then t
    x = 1, y = 1;
    c.TransformPoint(x, y);
    QCOMPARE(x, 17.0f);
    CFX_Matrix inv = m.GetInverse();
    // The assignments set x and y and then pass those same variables by reference, so the results
    // land in them.
    inv.TransformPoint(x = 12, y = 23);
    QCOMPARE(x, 1.0f);
    QCOMPARE(y, 1.0f);
    CFX_Matrix r;
    // A quarter turn takes (x, y) to (-y, x), so the 10 by 20 rectangle ends up from -20 to 0
    // across and 0 to 10 up. The sine and cosine of a float angle are not exact, hence the
    // tolerance.
    r.Rotate(90 * FX_DEGREES_TO_RADIANS);
    // The rectangle handed in stays as it was, also when it is not const.
    CFX_FloatRect unturned(0, 0, 10, 20);
    const CFX_FloatRect rect = r.TransformRect(unturned);
    QVERIFY(qAbs(rect.left + 20) < 1e-4 && qAbs(rect.right) < 1e-4 && qAbs(rect.top - 10) < 1e-4);
    QVERIFY(unturned.left == 0 && unturned.right == 10 && unturned.top == 20);
    // The length of the first two coefficients: the square root of 9 + 16 is 5.
    QCOMPARE(CFX_Matrix(3, 4, 0, 1, 0, 0).GetXUnit(), 5.0f);
    // The unit square runs from 1 to 11.5 across; rounding outwards makes the right edge 12.
    FX_RECT unit = CFX_Matrix(10.5f, 0, 0, 5, 1, 1).GetUnitRect();
    QCOMPARE(unit.left, 1);
    QCOMPARE(unit.right, 12);
    // A singular matrix inverts to the identity instead of producing infinities.
    QVERIFY(CFX_Matrix(0, 0, 0, 0, 1, 1).GetInverse().IsIdentity());
}

void TestFxCore::rectangles() {
    // The arguments are left, bottom, right, top, so both pairs are reversed here and Normalize
    // has to swap each.
    CFX_FloatRect a(10, 10, 0, 0);
    a.Normalize();
    QCOMPARE(a, CFX_FloatRect(0, 0, 10, 10));
    CFX_FloatRect b(5, 5, 20, 20);
    CFX_FloatRect i = a;
    i.Intersect(b);
    QCOMPARE(i, CFX_FloatRect(5, 5, 10, 10));
    CFX_FloatRect u = a;
    u.Union(b);
    QCOMPARE(u, CFX_FloatRect(0, 0, 20, 20));
    i = a;
    i.Intersect(CFX_FloatRect(50, 50, 60, 60));
    QVERIFY(i.IsEmpty());
    // Rounds away from the middle: 0.5 goes down to 0, while 9.2 and 9.7 go up to 10.
    FX_RECT outer = CFX_FloatRect(0.5f, 0.5f, 9.2f, 9.7f).GetOutterRect();
    QCOMPARE(outer, FX_RECT(0, 0, 10, 10));
    // A point on the right and top edges counts as inside.
    QVERIFY(a.Contains(10, 10));
    // Absurd values clamp instead of overflowing.
    FX_RECT big = CFX_FloatRect(-1e30f, -1e30f, 1e30f, 1e30f).GetOutterRect();
    // Converting a float outside the int range is undefined in C++, so the clamp has to come
    // before the conversion.
    QCOMPARE(big.left, INT_MIN);
    QCOMPARE(big.right, INT_MAX);
}

void TestFxCore::pathRectangles() {
    CFX_PathData path;
    path.AppendRect(0, 0, 10, 5);
    QVERIFY(path.IsRect());
    CFX_FloatRect r;
    CFX_Matrix m(1, 0, 0, 1, 2, 3);
    // With a matrix the path is tested after the transform, and the rectangle comes back through
    // the second pointer: moved by 2 and 3, it spans 2 to 12 and 3 to 8.
    QVERIFY(path.IsRect(&m, &r));
    QCOMPARE(r, CFX_FloatRect(2, 3, 12, 8));
    // Four points are not enough to be a rectangle; the sides of this diamond are diagonal. Its
    // bounding box is still worked out.
    CFX_PathData skew;
    skew.AppendPoint(0, 0, FXPT_MOVETO);
    skew.AppendPoint(5, 5, FXPT_LINETO);
    skew.AppendPoint(10, 0, FXPT_LINETO);
    skew.AppendPoint(5, -5, FXPT_LINETO);
    QVERIFY(!skew.IsRect());
    QCOMPARE(skew.GetBoundingBox(), CFX_FloatRect(0, -5, 10, 5));
    // These points are the corners of a 5 by 5 square, so nothing but their type tells the curve
    // from a rectangle.
    CFX_PathData curve;
    curve.AppendPoint(0, 0, FXPT_MOVETO);
    curve.AppendPoint(0, 5, FXPT_BEZIERTO);
    curve.AppendPoint(5, 5, FXPT_BEZIERTO);
    curve.AppendPoint(5, 0, FXPT_BEZIERTO);
    QVERIFY(!curve.IsRect());
}

// The test program does not link zlib: the table is filled from the library opened here.
#define TEST_ZLIB_FUNCTIONS(X) X(zlibVersion) X(adler32)
// The function list is expanded here to declare the members and again in the loading callbacks to
// resolve them, so a new function is added in the list alone.
struct TestZlibApi {
    TEST_ZLIB_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};
// The same list plus one name that zlib does not export. decltype takes the type from the header
// without calling or linking the function.
struct TestMissingApi {
    TEST_ZLIB_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
    decltype(&::zlibVersion) notInTheLibrary = nullptr;
};

void TestFxCore::librariesOnFirstUse() {
    QVERIFY(!FX_OpenLibrary({"libpardeel-missing.so.1"}));
    // Names are tried in turn, so a missing first one must not stop the search.
    QVERIFY(FX_OpenLibrary({"libpardeel-missing.so.1", "libz.so.1"}));

    TestZlibApi zlib;
    // The callback returns whether all names were resolved; the closing true completes the
    // expression that the macro list leaves open.
    QVERIFY(FX_LoadLibraryApi(&zlib, {"libpardeel-missing.so.1", "libz.so.1"}, [](auto resolve, TestZlibApi* api) {
        return TEST_ZLIB_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    }));
    // Compares the first character of the version, the major number, as the header and the
    // installed library may differ further on.
    QCOMPARE(zlib.zlibVersion()[0], ZLIB_VERSION[0]);
    // Adler-32 keeps two sums. The low one is 1 + 97 + 98 + 99 = 295 = 0x127; the high one adds up
    // its steps, 98 + 196 + 295 = 589 = 0x24d.
    QCOMPARE(zlib.adler32(1, reinterpret_cast<const Bytef*>("abc"), 3), uLong(0x024d0127));

    // A function the library lacks fails the whole table; no library at all fails it too.
    TestMissingApi missing;
    QVERIFY(!FX_LoadLibraryApi(&missing, {"libz.so.1"}, [](auto resolve, TestMissingApi* api) {
        return TEST_ZLIB_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) resolve(api->notInTheLibrary, "notInTheLibrary");
    }));
    QVERIFY(!FX_LoadLibraryApi(&zlib, {"libpardeel-missing.so.1"}, [](auto resolve, TestZlibApi* api) {
        return TEST_ZLIB_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true;
    }));
}

// The count follows the affinity mask as taskset sets it, not the machine's processors.
void TestFxCore::allowedCoresFollowAffinity() {
    cpu_set_t original;
    CPU_ZERO(&original);
    QCOMPARE(sched_getaffinity(0, sizeof(original), &original), 0);
    QCOMPARE(FX_AllowedCoreCount(), CPU_COUNT(&original));
    QVERIFY(FX_AllowedCoreCount() <= int(std::thread::hardware_concurrency()));
    // Collects the CPU numbers really granted, which need not start at 0. If just 4 and 5 are
    // allowed, a mask naming CPU 0 could be refused.
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    for (size_t wanted : {size_t(1), size_t(2)}) {
        // A machine that grants a single core skips the two-core round.
        if (allowed.size() < wanted)
            continue;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t i = 0; i < wanted; ++i)
            CPU_SET(allowed[i], &narrow);
        QCOMPARE(sched_setaffinity(0, sizeof(narrow), &narrow), 0);
        const int counted = FX_AllowedCoreCount();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the later tests pinned to the narrow mask.
        sched_setaffinity(0, sizeof(original), &original);
        QCOMPARE(counted, int(wanted));
    }
}

QTEST_APPLESS_MAIN(TestFxCore)
#include "tst_fx_core.moc"
