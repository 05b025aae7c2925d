// Functions (types 0, 2, 3 and 4) and colour-space conversions with known values; shading and
// pattern loading including mesh data.
#include <QtTest>

#include <cmath>

#include <lcms2.h>

#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_function.h"
#include "engine/page/cpdf_pattern.h"
#include "tests/engine/page/colortestutil.h"
#include "tests/engine/page/pagetestutil.h"

// Checks PDF functions, colour spaces, ICC conversion, shadings and tiling patterns against values
// worked out beforehand. The table tests come in pairs: a slot ending in _data lists PDF text,
// inputs and expected results, and its partner runs once per row, building a fresh PageFixture,
// storing the text as numbered objects and loading it through the engine. Colours are compared as
// rrggbb text, or within a tolerance where lcms does the conversion. Some rows refer to object
// numbers that the partner slot stores before parsing the row, so a row and its slot have to be
// changed together.
class TestColorFunctions : public QObject {
    Q_OBJECT
private slots:
    void functions_data();
    void functions();
    void badFunctionsRefused_data();
    void badFunctionsRefused();
    void colorSpaces_data();
    void colorSpaces();
    void iccProfileFallsBack();
    void iccBasedWithRealProfile();
    void iccProfileSpaces_data();
    void iccProfileSpaces();
    void renderingIntents();
    void iccImageLineRuns_data();
    void iccImageLineRuns();
    void nChannel_data();
    void nChannel();
    void colorStateAndArgb();
    void shadings();
    void meshShadings();
    void tilingPattern();
};

namespace {

// "<hex>" stands for binary stream data in the tables.
std::string Unhex(const std::string& data) {
    // Text not framed in angle brackets is returned as it is, which lets calculator programs in
    // braces through. The size test has to come first, since front() and back() are undefined on
    // an empty string.
    if (data.size() < 2 || data.front() != '<' || data.back() != '>')
        return data;
    // The brackets are cut off before decoding, so <00ff00> becomes the three bytes 00, ff and 00.
    return QByteArray::fromHex(QByteArray::fromStdString(data.substr(1, data.size() - 2))).toStdString();
}

// Evaluates a function given as PDF text (a dictionary, or "stream:" + dict + "|" + data).
bool Eval(PageFixture& f, const std::string& text, std::vector<float> in, std::vector<float>& out) {
    const CPDF_Object* obj;
    // The first bar ends the dictionary, so the dictionary text itself cannot contain one. The 7
    // used below is the length of "stream:".
    size_t bar = text.find('|');
    if (text.rfind("stream:", 0) == 0 && bar != std::string::npos)
        obj = f.Stream(500, text.substr(7, bar - 7), Unhex(text.substr(bar + 1)));
    else
        obj = f.Obj(500, text);
    auto fn = CPDF_Function::Load(obj);
    if (!fn)
        return false;
    // The outputs start at -1, so one that the call leaves unwritten does not pass for a computed
    // 0.
    out.assign(fn->CountOutputs(), -1);
    int n = 0;
    // A call counts as successful only if it also reports as many outputs as the function
    // declares.
    return fn->Call(in.data(), int(in.size()), out.data(), &n) && n == fn->CountOutputs();
}

}  // namespace

// Each row gives a function in the notation Eval reads, its inputs and its expected outputs, with
// the values of calculator rows listed from the bottom of the stack upwards.
void TestColorFunctions::functions_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVector<float>>("input");
    QTest::addColumn<QVector<float>>("expected");
    // One input drives two outputs: 0 + 0.5 x 1 = 0.5 and 0.5 + 0.5 x 0.5 = 0.75.
    QTest::newRow("type 2 linear") << "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 1 >>"
                                   << QVector<float>{0.5f} << QVector<float>{0.5f, 0.75f};
    // C0 and C1 are left out and default to 0 and 1. The input 3 is first clipped to 1, giving 1;
    // unclipped it would give 9.
    QTest::newRow("type 2 exponent, input clipped")
        << "<< /FunctionType 2 /Domain [0 1] /N 2 >>" << QVector<float>{3} << QVector<float>{1};
    QTest::newRow("type 2 square") << "<< /FunctionType 2 /Domain [0 1] /N 2 >>" << QVector<float>{0.5f}
                                   << QVector<float>{0.25f};
    // 0.75 lies in the second interval, 0.5 to 1, and is encoded to (0.75 - 0.5) / 0.5 = 0.5. The
    // second function falls from 1 to 0, so it returns 0.5.
    QTest::newRow("type 3 stitching")
        << "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ << /FunctionType 2 "
           "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ] "
           ">>"
        << QVector<float>{0.75f} << QVector<float>{0.5f};
    // The three samples are 0, 1 and 0. Input 0.25 lands at sample position 0.25 x 2 = 0.5,
    // halfway between the first two, hence 0.5.
    QTest::newRow("type 0 sampled, interpolated")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>|<00ff00>"
        << QVector<float>{0.25f} << QVector<float>{0.5f};
    // Two bytes hold four 4-bit samples, 0, 15, 15 and 0. The centre of the grid weighs them
    // equally: 30 / 4 = 7.5.
    QTest::newRow("type 0 two inputs, 4-bit samples") << "stream:<< /FunctionType 0 /Domain [0 1 0 1] /Range "
                                                         "[0 15] /Size [2 2] /BitsPerSample 4 /Decode [0 15] "
                                                         ">>|<0ff0>"
                                                      << QVector<float>{0.5f, 0.5f} << QVector<float>{7.5f};
    // The stack goes from 2 3 to 2 3 2 3 after copy, 2 3 5 after add, 5 2 3 after roll and 5 6
    // after mul.
    QTest::newRow("type 4 arithmetic")
        << "stream:<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 100 0 100] >>|{ 2 copy add 3 1 roll mul }"
        << QVector<float>{2, 3} << QVector<float>{5, 6};
    QTest::newRow("type 4 conditionals")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>|{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }"
        << QVector<float>{0.7f} << QVector<float>{1};
    // The operator takes degrees, so 90 gives 1, which Range then clips to 0.5.
    QTest::newRow("type 4 trig and range clip")
        << "stream:<< /FunctionType 4 /Domain [0 360] /Range [0 0.5] >>|{ sin }" << QVector<float>{90}
        << QVector<float>{0.5f};
    // From 1 2 3, index copies the second entry from the top to make 1 2 3 2, exch gives 1 2 2 3,
    // pop leaves 1 2 2, and the last exch swaps two equal values.
    QTest::newRow("type 4 index roll exch")
        << "stream:<< /FunctionType 4 /Domain [0 9 0 9 0 9] /Range [0 9 0 9 0 9] >>|{ 1 index exch pop exch }"
        << QVector<float>{1, 2, 3} << QVector<float>{1, 2, 2};
    // The outputs are cvi, floor, ceiling, round and truncate of -2.5. Only floor gives -3; round
    // takes a half towards the greater integer and so gives -2.
    QTest::newRow("type 4 rounding of a negative")
        << "stream:<< /FunctionType 4 /Domain [-9 9] /Range [-9 9 -9 9 -9 9 -9 9 -9 9] >>|{ dup cvi exch dup "
           "floor "
           "exch dup ceiling exch dup round exch truncate }"
        << QVector<float>{-2.5f} << QVector<float>{-2, -3, -2, -2, -2};
    // The quotient is cut towards zero, so -7 idiv 3 is -2, and the remainder -7 - (-2 x 3) is -1.
    QTest::newRow("type 4 mod and idiv keep the dividend's sign")
        << "stream:<< /FunctionType 4 /Domain [-9 9] /Range [-9 9 -9 9] >>|{ dup 3 mod exch 3 idiv }"
        << QVector<float>{-7} << QVector<float>{-1, -2};
    // Cell parity of a 4 x 4 checkerboard over the unit square.
    const QString checkerboard =
        "stream:<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>|{ 4 mul floor exch 4 mul floor add 2 "
        "mod }";
    // y gives floor(1.2) = 1 and x gives floor(0.4) = 0; their sum 1 has remainder 1.
    QTest::newRow("type 4 checkerboard, even cell")
        << checkerboard << QVector<float>{0.1f, 0.3f} << QVector<float>{1};
    // Here the cell indices are 2 for y and 1 for x, and 3 mod 2 is 1.
    QTest::newRow("type 4 checkerboard, odd cell")
        << checkerboard << QVector<float>{0.3f, 0.6f} << QVector<float>{1};
    QTest::newRow("type 4 checkerboard, first cell")
        << checkerboard << QVector<float>{0.1f, 0.1f} << QVector<float>{0};
    // Both indices are 3, the highest in the square, and 6 mod 2 is 0.
    QTest::newRow("type 4 checkerboard, last cell")
        << checkerboard << QVector<float>{0.9f, 0.99f} << QVector<float>{0};
    // -1e19 lies outside every integer type: dividing it by -1 must not trap.
    QTest::newRow("type 4 integer operators on huge operands")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [-100000000000000000000 100000000000000000000 "
           "-100000000000000000000 100000000000000000000] >>|{ pop -10 19 exp dup -1 "
           "idiv exch -1 mod }"
        << QVector<float>{0} << QVector<float>{9007199254740992.f, 0};
}

void TestColorFunctions::functions() {
    QFETCH(QString, function);
    QFETCH(QVector<float>, input);
    QFETCH(QVector<float>, expected);
    PageFixture f;
    std::vector<float> out;
    QVERIFY(Eval(f, function.toLatin1().toStdString(), std::vector<float>(input.begin(), input.end()), out));
    // The sizes are compared before the loop so that it cannot index past the end of `out`.
    QCOMPARE(int(out.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::fabs(out[i] - expected[i]) < 0.01f, qPrintable(QString::number(out[i])));
}

// `loads` tells where the failure has to show: false means Load refuses the function, true means
// it loads but calling it fails.
void TestColorFunctions::badFunctionsRefused_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("loads");
    QTest::newRow("no domain") << "<< /FunctionType 2 /N 1 >>" << false;
    QTest::newRow("unknown type") << "<< /FunctionType 7 /Domain [0 1] >>" << false;
    // The data "ab" is two raw bytes, enough for two 8-bit samples, so the absent Range is the
    // only reason left to refuse.
    QTest::newRow("sampled without range")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>|ab" << false;
    // The sizes multiply to 10^12 samples, while the stream supplies two bytes.
    QTest::newRow("sampled with absurd size") << "stream:<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] "
                                                 "/Size [1000000 1000000] /BitsPerSample 8 >>|ab"
                                              << false;
    // Two 3-bit samples would fit in the data; it is the depth itself that the format does not
    // allow.
    QTest::newRow("sampled with bad bits")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3 >>|ab" << false;
    // A single sub-function covers the whole domain and takes no bounds, yet two are given.
    QTest::newRow("stitching with wrong bounds") << "<< /FunctionType 3 /Domain [0 1] /Bounds [0.2 0.4] "
                                                    "/Encode [0 1] /Functions [ << /FunctionType 2 /Domain "
                                                    "[0 1] /N 1 >> ] >>"
                                                 << false;
    // 500 is the number under which the running slot stores this very text, so the reference leads
    // back to the function being loaded.
    QTest::newRow("stitching that refers to itself")
        << "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 500 0 R ] >>" << false;
    QTest::newRow("calculator syntax error")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>|{ 1 foo }" << false;
    // Each dup is valid, so the program loads. The input and its 200 copies would need 201 stack
    // entries, which only shows when it runs.
    QTest::newRow("calculator stack overflow runs and fails")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>|{ " + QString("dup ").repeated(200) + "}"
        << true;
}

void TestColorFunctions::badFunctionsRefused() {
    QFETCH(QString, function);
    QFETCH(bool, loads);
    PageFixture f;
    std::string text = function.toLatin1().toStdString();
    const CPDF_Object* obj;
    size_t bar = text.find('|');
    // Data after the bar is used as it stands, without the hex notation Eval accepts. A stream row
    // has to contain a bar, since its position is used unchecked.
    if (text.rfind("stream:", 0) == 0)
        obj = f.Stream(500, text.substr(7, bar - 7), text.substr(bar + 1));
    else
        obj = f.Obj(500, text);
    auto fn = CPDF_Function::Load(obj);
    QCOMPARE(bool(fn), loads);
    if (fn) {
        float in = 0.5f, out[32];
        int n = 0;
        QVERIFY(!fn->Call(&in, 1, out, &n));  // the bounded stack refuses
    }
}

// `values` are the components handed to GetRGB, and an `rgb` of "none" means that GetRGB has to
// return false.
void TestColorFunctions::colorSpaces_data() {
    QTest::addColumn<QString>("space");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("components");
    QTest::addColumn<QString>("rgb");  // rrggbb, or "none"
    // 0.5 x 255 is 127.5, which rounds up to 128, or 80 in hex.
    QTest::newRow("gray") << "/DeviceGray" << QVector<float>{0.5f} << PDFCS_DEVICEGRAY << 1 << "808080";
    QTest::newRow("rgb clamps") << "/DeviceRGB" << QVector<float>{2, -1, 0.5f} << PDFCS_DEVICERGB << 3
                                << "ff0080";
    QTest::newRow("cmyk") << "/DeviceCMYK" << QVector<float>{0, 1, 1, 0} << PDFCS_DEVICECMYK << 4 << "ff0000";
    QTest::newRow("cmyk black") << "/DeviceCMYK" << QVector<float>{0, 0, 0, 1} << PDFCS_DEVICECMYK << 4
                                << "000000";
    // Red is 1 - (0.5 + 0.5) = 0, green 1 - 0.5 = 0.5 and blue 1 - (0.25 + 0.5) = 0.25, giving 00,
    // 80 and 40.
    QTest::newRow("cmyk black adds to each colourant")
        << "/DeviceCMYK" << QVector<float>{0.5f, 0, 0.25f, 0.5f} << PDFCS_DEVICECMYK << 4 << "008040";
    // Full input stands for the space's own white point, which has to come out as display white
    // without a tint, here and in the two spaces that follow.
    QTest::newRow("calgray white") << "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]" << QVector<float>{1}
                                   << PDFCS_CALGRAY << 1 << "ffffff";
    QTest::newRow("calrgb white") << "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]" << QVector<float>{1, 1, 1}
                                  << PDFCS_CALRGB << 3 << "ffffff";
    QTest::newRow("lab white") << "[/Lab << /WhitePoint [0.9505 1 1.089] >>]" << QVector<float>{100, 0, 0}
                               << PDFCS_LAB << 3 << "ffffff";
    QTest::newRow("lab black") << "[/Lab << /WhitePoint [0.9505 1 1.089] >>]" << QVector<float>{0, 0, 0}
                               << PDFCS_LAB << 3 << "000000";
    QTest::newRow("indexed") << "[/Indexed /DeviceRGB 1 <ff000000ff00>]" << QVector<float>{1} << PDFCS_INDEXED
                             << 1 << "00ff00";
    // hival is 1, so index 9 is read as 1 and picks the second table entry, green.
    QTest::newRow("indexed index clamped to hival")
        << "[/Indexed /DeviceRGB 1 <ff000000ff00>]" << QVector<float>{9} << PDFCS_INDEXED << 1 << "00ff00";
    // hival promises four entries but the table holds one. Index 2 lies in the missing part, which
    // reads as zero and so as black.
    QTest::newRow("indexed short table padded")
        << "[/Indexed /DeviceGray 3 <ff>]" << QVector<float>{2} << PDFCS_INDEXED << 1 << "000000";
    // Index 0 still finds the one byte supplied, despite the oversized hival.
    QTest::newRow("indexed hival beyond 255 bounded")
        << "[/Indexed /DeviceGray 100000 <ff>]" << QVector<float>{0} << PDFCS_INDEXED << 1 << "ffffff";
    QTest::newRow("separation tint") << "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 "
                                        "[0 0 0 0] /C1 [0 1 1 0] /N 1 >>]"
                                     << QVector<float>{1} << PDFCS_SEPARATION << 1 << "ff0000";
    // The tint transform would turn tint 1 into grey 1, which is white. Black shows that All is
    // handled as full ink without going through it.
    QTest::newRow("separation All")
        << "[/Separation /All /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]" << QVector<float>{1}
        << PDFCS_SEPARATION << 1 << "000000";
    QTest::newRow("separation None paints nothing")
        << "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]" << QVector<float>{1}
        << PDFCS_SEPARATION << 1 << "none";
    // Object 605 pushes two zeros on top of the tints 1 and 0, making the CMYK colour 1 0 0 0,
    // which is cyan.
    QTest::newRow("devicen with attributes")
        << "[/DeviceN [/Cyan /Spot] /DeviceCMYK 605 0 R << /Subtype /NChannel >>]" << QVector<float>{1, 0}
        << PDFCS_DEVICEN << 2 << "00ffff";
    // The count of 4 is the three components of the base space plus one for the pattern. The
    // colour itself is converted through the base space.
    QTest::newRow("pattern with base")
        << "[/Pattern /DeviceRGB]" << QVector<float>{0, 0, 1} << PDFCS_PATTERN << 4 << "0000ff";
    QTest::newRow("icc stream without a usable profile uses N")
        << "[/ICCBased 600 0 R]" << QVector<float>{0, 1, 0} << PDFCS_ICCBASED << 3 << "00ff00";
}

void TestColorFunctions::colorSpaces() {
    QFETCH(QString, space);
    QFETCH(QVector<float>, values);
    QFETCH(int, family);
    QFETCH(int, components);
    QFETCH(QString, rgb);
    PageFixture f;
    // Objects 600 and 605 are the ones the rows name, and they have to exist before the space is
    // loaded.
    f.Stream(600, "<< /N 3 >>", "not a profile");
    f.Stream(605, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 }");
    auto obj = f.Parse(space.toStdString());
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    QCOMPARE(cs->GetFamily(), family);
    QCOMPARE(cs->CountComponents(), components);
    // The channels start outside 0 to 1, so one that GetRGB fails to write cannot be mistaken for
    // black.
    float r = -1, g = -1, b = -1;
    // A pattern space has no colour of its own to convert, so its base space is asked instead.
    const CPDF_ColorSpace* use = family == PDFCS_PATTERN ? cs->GetBaseCS() : cs.get();
    bool ok = use->GetRGB(values.data(), r, g, b);
    if (rgb == "none") {
        QVERIFY(!ok);
        return;
    }
    QVERIFY(ok);
    QString got = QString::asprintf("%02x%02x%02x", int(std::lround(r * 255)), int(std::lround(g * 255)),
                                    int(std::lround(b * 255)));
    QCOMPARE(got, rgb);
}

void TestColorFunctions::iccProfileFallsBack() {
    PageFixture f;
    // Two hundred x characters are no profile, so the colour has to come from the alternate, where
    // full black ink gives a red channel of 0.
    f.Stream(601, "<< /N 4 /Alternate /DeviceCMYK >>", std::string(200, 'x'));
    auto obj = f.Parse("[/ICCBased 601 0 R]");
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    QCOMPARE(cs->CountComponents(), 4);
    float v[4] = {0, 0, 0, 1}, r, g, b;
    QVERIFY(cs->GetRGB(v, r, g, b));
    QCOMPARE(r, 0.0f);
    // Bad N and no alternate: refused.
    f.Stream(602, "<< /N 7 >>", "junk");
    auto bad = f.Parse("[/ICCBased 602 0 R]");
    QVERIFY(!CPDF_ColorSpace::Load(f.Doc(), bad.get()));
    // An alternate that loops back to itself is ignored.
    f.Stream(603, "<< /N 1 /Alternate [/ICCBased 603 0 R] >>", "junk");
    auto loop = f.Parse("[/ICCBased 603 0 R]");
    auto loopCs = CPDF_ColorSpace::Load(f.Doc(), loop.get());
    QVERIFY(loopCs);
    // With the alternate ignored, N alone decides, and 1 makes a one-component space.
    QCOMPARE(loopCs->CountComponents(), 1);
}

void TestColorFunctions::iccBasedWithRealProfile() {
    // The sRGB profile lcms makes itself, saved as bytes: pure red stays red.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The first call, without a buffer, only reports the size needed; the second fills an array of
    // that size.
    cmsUInt32Number size = 0;
    QVERIFY(cmsSaveProfileToMem(srgb, nullptr, &size));
    QByteArray profile(int(size), 0);
    QVERIFY(cmsSaveProfileToMem(srgb, profile.data(), &size));
    cmsCloseProfile(srgb);
    PageFixture f;
    f.Stream(604, "<< /N 3 >>", profile.toStdString());
    auto obj = f.Parse("[/ICCBased 604 0 R]");
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    float v[3] = {1, 0, 0}, r, g, b;
    QVERIFY(cs->GetRGB(v, r, g, b));
    QVERIFY(r > 0.95f && g < 0.05f && b < 0.05f);
    // One green and one white pixel in RGB order. White checks that the second pixel is read and
    // written at its own offset.
    uint8_t src[6] = {0, 255, 0, 255, 255, 255}, dst[6];
    cs->TranslateImageLine(dst, src, 2);
    QVERIFY(dst[1] > 240 && dst[0] < 15 && dst[2] < 15);  // B G R of green
    QVERIFY(dst[3] > 240 && dst[4] > 240 && dst[5] > 240);
}

namespace {

// The bytes of a profile the tests name: "lab", "gray" (gamma 2.2) or "srgb".
std::string NamedProfile(const QString& profile) {
    // A null white point means D50 to lcms. Any name other than "lab" and "gray" gives the sRGB
    // profile, so a misspelt name in a table would not be noticed here.
    return profile == "lab"    ? ProfileBytes(cmsCreateLab4Profile(nullptr))
           : profile == "gray" ? GrayProfile(2.2)
                               : ProfileBytes(cmsCreate_sRGBProfile());
}

// Rounds to the nearest step instead of cutting off, so 0.5 gives 80 and not 7f.
QString Hex(float r, float g, float b) {
    return QString::asprintf("%02x%02x%02x", int(std::lround(r * 255)), int(std::lround(g * 255)),
                             int(std::lround(b * 255)));
}

}  // namespace

// Each row embeds one of the named profiles under a given stream dictionary. The expected `rgb` is
// matched to within two steps per channel.
void TestColorFunctions::iccProfileSpaces_data() {
    QTest::addColumn<QString>("profile");  // lab, gray, srgb
    QTest::addColumn<QString>("dict");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<int>("components");
    QTest::addColumn<QString>("rgb");
    // Lab profiles convert themselves; their components are L 0..100, a and b -128..127.
    QTest::newRow("lab white") << "lab"
                               << "<< /N 3 >>" << QVector<float>{100, 0, 0} << 3 << "ffffff";
    QTest::newRow("lab black") << "lab"
                               << "<< /N 3 >>" << QVector<float>{0, 0, 0} << 3 << "000000";
    // L 50 is a luminance of ((50 + 16) / 116)^3, about 0.184, which the sRGB curve encodes as
    // about 0.466, or 119 of 255, 77 in hex.
    QTest::newRow("lab mid grey") << "lab"
                                  << "<< /N 3 >>" << QVector<float>{50, 0, 0} << 3 << "777777";
    // These are the Lab coordinates of sRGB red. Read through the DeviceRGB alternate they would
    // all clamp to 1 and give white, so the row also proves that the profile is used.
    QTest::newRow("lab red") << "lab"
                             << "<< /N 3 /Alternate /DeviceRGB >>" << QVector<float>{54.3f, 80.8f, 69.9f} << 3
                             << "ff0000";
    // The dictionary claims three components but the profile has one channel, and the profile's
    // count is the one expected.
    QTest::newRow("gray profile, wrong N") << "gray"
                                           << "<< /N 3 >>" << QVector<float>{1} << 1 << "ffffff";
    // The input 2 is within the widened Range but beyond the profile's full scale; it still has to
    // come out as full red.
    QTest::newRow("srgb with Range") << "srgb"
                                     << "<< /N 3 /Range [0 2 0 2 0 2] >>" << QVector<float>{2, 0, 0} << 3
                                     << "ff0000";
}

void TestColorFunctions::iccProfileSpaces() {
    QFETCH(QString, profile);
    QFETCH(QString, dict);
    QFETCH(QVector<float>, values);
    QFETCH(int, components);
    QFETCH(QString, rgb);
    std::string bytes = NamedProfile(profile);
    // An empty string would mean that lcms failed to make the profile, so the test stops before
    // embedding it.
    QVERIFY(!bytes.empty());
    PageFixture f;
    f.Stream(610, dict.toStdString(), bytes);
    auto obj = f.Parse("[/ICCBased 610 0 R]");
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    QCOMPARE(cs->CountComponents(), components);
    float r = -1, g = -1, b = -1;
    QVERIFY(cs->GetRGB(values.data(), r, g, b));
    // lcms's table interpolation may move a channel by one step.
    QString got = Hex(r, g, b);
    // Each pair of hex digits is turned back into a number, so the tolerance applies to one
    // channel at a time.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(std::abs(got.mid(i * 2, 2).toInt(nullptr, 16) - rgb.mid(i * 2, 2).toInt(nullptr, 16)) <= 2,
                 qPrintable(got));
    // The image path maps samples over the same ranges (through lcms's 8-bit tables, a few steps
    // coarser).
    if (profile == "lab") {
        // L is scaled from 0..100 to 0..255, and a and b are shifted by 128. For the red row this
        // gives 138, 209 and 198.
        uint8_t src[3] = {uint8_t(std::lround(values[0] * 2.55f)), uint8_t(std::lround(values[1] + 128)),
                          uint8_t(std::lround(values[2] + 128))};
        uint8_t bgr[3];
        cs->TranslateImageLine(bgr, src, 1);
        // The output bytes are in B G R order, so index 2 is compared with the first pair of
        // digits.
        QVERIFY(std::abs(bgr[2] - rgb.mid(0, 2).toInt(nullptr, 16)) <= 6);
        QVERIFY(std::abs(bgr[1] - rgb.mid(2, 2).toInt(nullptr, 16)) <= 6);
        QVERIFY(std::abs(bgr[0] - rgb.mid(4, 2).toInt(nullptr, 16)) <= 6);
    }
}

void TestColorFunctions::iccImageLineRuns_data() {
    QTest::addColumn<QString>("profile");  // lab, gray, srgb
    QTest::addColumn<int>("components");
    QTest::newRow("gray") << "gray" << 1;
    QTest::newRow("srgb") << "srgb" << 3;
    QTest::newRow("lab") << "lab" << 3;
}

void TestColorFunctions::iccImageLineRuns() {
    // Image lines with runs of equal pixels, single pixels between them and at both ends: every
    // pixel maps as it does alone.
    QFETCH(QString, profile);
    QFETCH(int, components);
    std::string bytes = NamedProfile(profile);
    PageFixture f;
    f.Stream(615, "<< /N " + std::to_string(components) + " >>", bytes);
    auto obj = f.Parse("[/ICCBased 615 0 R]");
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    // The runs add up to 352 pixels. Their lengths mix single pixels with long stretches, and 300
    // is more than a byte could count.
    const int runs[] = {1, 5, 1, 1, 40, 2, 1, 300, 1};
    std::vector<uint8_t> line;
    uint8_t value = 7;
    for (int length : runs) {
        // The arithmetic wraps at 256, so 7 becomes 14 and then 17. A value never maps to itself,
        // because 36 x value + 11 is odd and so not a multiple of 256; neighbouring runs therefore
        // always differ.
        value = uint8_t(value * 37 + 11);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < components; ++c)
                line.push_back(uint8_t(value + c * 50));
    }
    const int n = int(line.size()) / components;
    std::vector<uint8_t> whole(size_t(n) * 3), alone(size_t(n) * 3);
    // The same line is converted once in a single call and once pixel by pixel, and the two
    // results have to match byte for byte.
    cs->TranslateImageLine(whole.data(), line.data(), n);
    for (int i = 0; i < n; ++i)
        cs->TranslateImageLine(alone.data() + i * 3, line.data() + i * components, 1);
    QVERIFY(whole == alone);
    // A pixel that differs from the run before it in its last component only.
    std::vector<uint8_t> three(size_t(3) * components, 90);
    // Only the very last byte changes, so the three pixels are two equal ones and a third that
    // differs in its final component. With one component the line is 90, 90, 200.
    three.back() = 200;
    uint8_t threeOut[9], equal[3], last[3];
    cs->TranslateImageLine(threeOut, three.data(), 3);
    cs->TranslateImageLine(equal, three.data(), 1);
    cs->TranslateImageLine(last, three.data() + 2 * components, 1);
    QVERIFY(std::equal(equal, equal + 3, threeOut) && std::equal(equal, equal + 3, threeOut + 3));
    QVERIFY(std::equal(last, last + 3, threeOut + 6));
    // Without this the check above would prove little: if both inputs gave the same colour, a
    // third pixel copied from the second would pass.
    QVERIFY(!std::equal(equal, equal + 3, last));
}

void TestColorFunctions::renderingIntents() {
    // A grey profile whose paper white is warm (4000 K): relative colorimetric maps it to display
    // white, absolute colorimetric keeps its cast.
    cmsCIExyY warm;
    // Turns the colour temperature into chromaticity. The result is checked because lcms refuses
    // temperatures outside its range, and 4000 is the lowest it takes.
    QVERIFY(cmsWhitePointFromTemp(&warm, 4000));
    std::string warmGray = GrayProfile(1.0, &warm);
    PageFixture f;
    f.Stream(611, "<< /N 1 >>", warmGray);
    // Objects 612 and 614 exist for the page's resources further down, which name the graphics
    // state and the colour space by reference.
    f.Obj(612, "<< /Type /ExtGState /RI /AbsoluteColorimetric >>");
    f.Obj(614, "[/ICCBased 611 0 R]");
    auto obj = f.Parse("[/ICCBased 611 0 R]");
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    float white[1] = {1}, r, g, b;
    // No intent is passed here, and the result has to be that of relative colorimetric.
    QVERIFY(cs->GetRGB(white, r, g, b));
    const QString relative = Hex(r, g, b);
    QVERIFY2(r > 0.99f && g > 0.99f && b > 0.99f, qPrintable(relative));
    QVERIFY(cs->GetRGB(white, r, g, b, PDF_INTENT_ABSOLUTE_COLORIMETRIC));
    const QString absolute = Hex(r, g, b);
    // A warm white is short of blue, so blue is the channel that shows whether the cast was kept.
    QVERIFY2(b < 0.97f, qPrintable(absolute));
    // Perceptual is expected to agree with relative for this profile, which the content test below
    // relies on when it switches back from absolute.
    QVERIFY(cs->GetRGB(white, r, g, b, PDF_INTENT_PERCEPTUAL));
    QCOMPARE(Hex(r, g, b), relative);

    // In content: ri and the ExtGState's /RI apply to colours set before and after them.
    auto page = f.Page("<< /ColorSpace << /L 614 0 R >> /ExtGState << /A 612 0 R >> >>",
                       "/L cs 1 sc 0 0 1 1 re f "
                       "q /AbsoluteColorimetric ri 0 0 1 1 re f Q "
                       "0 0 1 1 re f "
                       "q /A gs 0 0 1 1 re f /Perceptual ri 0 0 1 1 re f Q");
    // Five fills are painted, so a different count would mean that a rectangle was lost and the
    // list below would be out of step.
    QCOMPARE(page->CountObjects(), 5);
    QStringList fills;
    for (int i = 0; i < 5; ++i)
        fills << QString::fromStdString(RgbText(page->GetObjectAt(i)->m_ColorState.GetFillRGB()));
    // In order: the default; ri inside q; the default again once Q restores the state; the intent
    // from the graphics state dictionary; and the later ri overriding that dictionary.
    QCOMPARE(fills, (QStringList{relative, absolute, relative, absolute, relative}));

    // An image's /Intent is used for its samples.
    CPDF_Stream* image = f.Stream(613,
                                  "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                  "/ColorSpace [/ICCBased 611 0 R] /Intent /AbsoluteColorimetric >>",
                                  std::string("\xff", 1));
    // The single sample is ff, full white, so its colour can be compared directly with the
    // absolute white found above.
    CPDF_Image img(f.Doc(), image);
    CPDF_ImageLoadResult res;
    QVERIFY(img.LoadDIBSource(&res));
    QCOMPARE(QString::fromStdString(RgbText(res.m_pBitmap->GetPixel(0, 0))), absolute);
}

void TestColorFunctions::nChannel_data() {
    QTest::addColumn<QString>("space");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<QString>("rgb");
    // The tint transform (object 620) paints black whatever the tints, so any colour other
    // than black comes from the attributes.
    const QString process =
        "/Process << /ColorSpace /DeviceCMYK /Components [/Cyan /Magenta /Yellow /Black] >>";
    // The spot runs from white at tint 0 to red at tint 1, which tells its contribution apart from
    // that of the process inks.
    const QString spot =
        "/Colorants << /Spot [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 1 1] /C1 [1 0 0] /N 1 >>] >>";
    // The %1 is replaced by the attributes, so rows built from this string differ only in their
    // tints.
    const QString cs = "[/DeviceN [/Cyan /Spot] /DeviceCMYK 620 0 R << /Subtype /NChannel %1 >>]";
    // Cyan 1 goes in as the CMYK colour 1 0 0 0. The spot at tint 0 is white and leaves it
    // unchanged.
    QTest::newRow("process colourant") << cs.arg(process + spot) << QVector<float>{1, 0} << "00ffff";
    QTest::newRow("spot colourant through its separation")
        << cs.arg(process + spot) << QVector<float>{0, 1} << "ff0000";
    // Green and blue fall from 1 to 0 along the spot's ramp and are at 0.5 here, while red stays
    // at 1.
    QTest::newRow("half spot") << cs.arg(process + spot) << QVector<float>{0, 0.5f} << "ff8080";
    // Half cyan is 0.5 1 1 and the full spot is 1 0 0. Multiplied channel by channel they give 0.5
    // 0 0.
    QTest::newRow("inks multiply") << cs.arg(process + spot) << QVector<float>{0.5f, 1} << "800000";
    QTest::newRow("no tints is paper") << cs.arg(process + spot) << QVector<float>{0, 0} << "ffffff";
    // Tints are matched to process components by name, not by position: black 0.5 and yellow 1
    // give red and green 1 - 0.5 and blue 0.
    QTest::newRow("process in another order")
        << "[/DeviceN [/Black /Yellow] /DeviceCMYK 620 0 R << /Subtype /NChannel " + process + " >>]"
        << QVector<float>{0.5f, 1} << "808000";
    // The spot has no Colorants entry: the tint transform shows it (object 621 gives magenta for
    // the second tint) and the process part still goes straight in.
    QTest::newRow("uncovered colourant through the tint transform")
        << "[/DeviceN [/Cyan /Other] /DeviceCMYK 621 0 R << /Subtype /NChannel " + process + " >>]"
        << QVector<float>{1, 1} << "0000ff";
    // The None tint is 1 as well, yet the result is plain cyan.
    QTest::newRow("None colourant ignored")
        << "[/DeviceN [/Cyan /None] /DeviceCMYK 620 0 R << /Subtype /NChannel " + process + " >>]"
        << QVector<float>{1, 1} << "00ffff";
    // The attributes are the same as before but /Subtype is missing, so they are not used and
    // object 620 decides.
    QTest::newRow("plain DeviceN uses the tint transform")
        << "[/DeviceN [/Cyan /Spot] /DeviceCMYK 620 0 R << " + process + spot + " >>]" << QVector<float>{1, 0}
        << "000000";
    // DeviceCMYK has four components but only one is named, so the process entry is dropped and
    // the black of the tint transform shows.
    QTest::newRow("process space not matching Components is ignored")
        << "[/DeviceN [/Cyan /Spot] /DeviceCMYK 620 0 R << /Subtype /NChannel /Process << /ColorSpace "
           "/DeviceCMYK "
           "/Components [/Cyan] >> >>]"
        << QVector<float>{1, 0} << "000000";
    // Object 622 is a string, so there is no tint transform to fall back on. The attributes cover
    // both colourants: cyan 0 1 1 times red 1 0 0 is black.
    QTest::newRow("broken tint transform, fully described")
        << "[/DeviceN [/Cyan /Spot] /DeviceCMYK 622 0 R << /Subtype /NChannel " + process + spot + " >>]"
        << QVector<float>{1, 1} << "000000";
}

void TestColorFunctions::nChannel() {
    QFETCH(QString, space);
    QFETCH(QVector<float>, values);
    QFETCH(QString, rgb);
    PageFixture f;
    // C0 and C1 are equal, which is what makes the result full black for any input.
    f.Obj(620, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 1] /C1 [0 0 0 1] /N 1 >>");
    // With tints c and s on the stack, exch pop drops c, and 0 exch 0 0 leaves 0 s 0 0, so the
    // second tint becomes magenta.
    f.Stream(621, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>",
             "{ exch pop 0 exch 0 0 }");
    f.Obj(622, "(not a function)");
    auto obj = f.Parse(space.toStdString());
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    QCOMPARE(cs->GetFamily(), PDFCS_DEVICEN);
    float r = -1, g = -1, b = -1;
    QVERIFY(cs->GetRGB(values.data(), r, g, b));
    QCOMPARE(Hex(r, g, b), rgb);
}

void TestColorFunctions::colorStateAndArgb() {
    CPDF_ColorState state;
    float red[3] = {1, 0, 0};
    state.SetFillColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB), red, 3);
    QCOMPARE(state.GetFillRGB(), 0xFF0000u);
    // Both states hold the same red at this point; setting the copy's colour must leave the first
    // one alone.
    CPDF_ColorState copy = state;
    float blue[3] = {0, 0, 1};
    // With a null space the colour space already set stays in use, so the three values are again
    // read as DeviceRGB.
    copy.SetFillColor(nullptr, blue, 3);
    QCOMPARE(state.GetFillRGB(), 0xFF0000u);  // copy on write
    QCOMPARE(copy.GetFillRGB(), 0x0000FFu);
    uint32_t argb = 0;
    // The low byte of the third argument, 80, comes back as the alpha in the top byte of the
    // result.
    QVERIFY(Color2Argb(argb, *copy.GetFillColor(), 0x1000080, nullptr));
    QCOMPARE(argb, 0x800000FFu);
    CPDF_Color none;
    // The call fails but still writes `argb`, replacing the earlier value; with a third argument
    // of 0 the alpha is ff.
    QVERIFY(!Color2Argb(argb, none, 0, nullptr));
    QCOMPARE(argb, 0xFF000000u);  // unconvertible colours are black
}

void TestColorFunctions::shadings() {
    PageFixture f;
    CPDF_Object* axial =
        f.Obj(700,
              "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true false] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    CPDF_ShadingPattern sh(f.Doc(), axial, true, CFX_Matrix());
    QVERIFY(sh.Load());
    QCOMPARE(sh.GetShadingType(), CPDF_ShadingPattern::kAxialShading);
    QVERIFY(sh.GetExtendStart());
    QVERIFY(!sh.GetExtendEnd());
    // Halfway along the ramp from red to blue both channels are at 0.5.
    float t = 0.5f, r, g, b;
    QVERIFY(sh.GetColorAt(&t, 1, r, g, b));
    QCOMPARE(r, 0.5f);
    QCOMPARE(b, 0.5f);
    // The radial shading has valid coordinates but no Function, so there is nothing to take its
    // colours from.
    CPDF_Object* noFunction = f.Obj(701, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 1 1] >>");
    CPDF_ShadingPattern bad(f.Doc(), noFunction, true, CFX_Matrix());
    QVERIFY(!bad.Load());
    CPDF_Object* pattern = f.Obj(702, "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading 700 0 R >>");
    auto p = CPDF_Pattern::Load(f.Doc(), pattern, CFX_Matrix(1, 0, 0, 1, 10, 0));
    QVERIFY(p);
    // The pattern's own matrix applies first and the parent's shift after it, so the offset stays
    // 10. The other way round the shift would be doubled to 20.
    QCOMPARE(p->GetPatternToForm(), CFX_Matrix(2, 0, 0, 2, 10, 0));
}

void TestColorFunctions::meshShadings() {
    PageFixture f;
    // Type 4: three vertices with flag 0, then one with flag 1 (shares b, c).
    std::string data;
    // Writes one vertex as four bytes, matching the 8-bit flag, coordinates and single grey
    // component declared in the stream dictionary.
    auto vertex = [&data](uint8_t flag, uint8_t x, uint8_t y, uint8_t c) {
        data += char(flag);
        data += char(x);
        data += char(y);
        data += char(c);
    };
    vertex(0, 0, 0, 0);
    vertex(0, 255, 0, 128);
    vertex(0, 0, 255, 255);
    vertex(1, 255, 255, 0);
    // The length is given explicitly because the literal begins with a zero byte, which would
    // otherwise end it at once.
    data += std::string("\x00\x01", 2);  // a truncated trailing vertex is dropped
    CPDF_Stream* s4 =
        f.Stream(710,
                 "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 10 0 20 0 1] >>",
                 data);
    CPDF_ShadingPattern mesh(f.Doc(), s4, true, CFX_Matrix());
    QVERIFY(mesh.Load());
    // Triangles are kept as a flat list of vertices, three for each, so two triangles make six
    // entries.
    QCOMPARE(int(mesh.GetTriangles().size()), 6);
    // Decode maps the byte range 0..255 to 0..10 for x and 0..20 for y, so a raw 255 becomes 10
    // here and 20 in the next line.
    QCOMPARE(mesh.GetTriangles()[1].x, 10.0f);
    QCOMPARE(mesh.GetTriangles()[2].y, 20.0f);
    QCOMPARE(mesh.GetTriangles()[3].x, 10.0f);  // b of the first triangle
    // The second triangle takes entries 3 and 4 from the first, and entry 5 is the new vertex,
    // whose y of 255 decodes to 20.
    QCOMPARE(mesh.GetTriangles()[5].y, 20.0f);
    // Type 6 with one full patch: 12 points, 4 colours, 8-bit.
    std::string patch(1, '\0');
    // After the flag byte come 24 coordinate bytes, 0, 10, 20 and so on up to 230. The last point
    // is made of bytes 22 and 23, so its y is 230, and Decode leaves it unchanged.
    for (int i = 0; i < 24; ++i)
        patch += char(i * 10);
    patch += std::string("\x00\x40\x80\xff", 4);
    // Five bytes of a second patch follow the complete one. They are too few for a patch, so only
    // one is expected.
    CPDF_Stream* s6 =
        f.Stream(711,
                 "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] >>",
                 patch + patch.substr(0, 5));
    CPDF_ShadingPattern coons(f.Doc(), s6, true, CFX_Matrix());
    QVERIFY(coons.Load());
    QCOMPARE(int(coons.GetPatches().size()), 1);
    QCOMPARE(coons.GetPatches()[0].points[11].y, 230.0f);
    QVERIFY(std::fabs(coons.GetPatches()[0].colors[3][0] - 1.0f) < 0.001f);
    // Bad bit depths are refused.
    CPDF_Stream* bad =
        f.Stream(712,
                 "<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 7 /BitsPerComponent 8 "
                 "/VerticesPerRow 2 /Decode [0 1 0 1 0 1] >>",
                 data);
    // The vertex data is reused from the first mesh; what is wrong here is the coordinate depth of
    // 7 bits.
    CPDF_ShadingPattern badMesh(f.Doc(), bad, true, CFX_Matrix());
    QVERIFY(!badMesh.Load());
}

void TestColorFunctions::tilingPattern() {
    PageFixture f;
    // The cell lists itself as pattern /P in its resources and paints with it, so loading has to
    // cope with a pattern that refers to itself.
    CPDF_Stream* cell =
        f.Stream(720,
                 "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep -12 "
                 "/Resources << /Pattern << /P 720 0 R >> >> >>",
                 "0 0 5 5 re f /Pattern cs /P scn 0 0 1 1 re f");
    auto p = CPDF_Pattern::Load(f.Doc(), cell, CFX_Matrix());
    QVERIFY(p);
    auto* tiling = static_cast<CPDF_TilingPattern*>(p.get());
    QVERIFY(!tiling->IsColored());
    // YStep is written as -12 and is expected back as its absolute value.
    QCOMPARE(tiling->GetYStep(), 12.0f);
    QVERIFY(tiling->Load());
    // Both rectangles are kept, including the one filled with the self-referring pattern.
    QCOMPARE(tiling->GetForm()->CountObjects(), 2);
    // An uncoloured pattern on the page carries its colour in the base space.
    auto page = f.Page("<< /Pattern << /P 720 0 R >> /ColorSpace << /PCS [/Pattern /DeviceRGB] >> >>",
                       "/PCS cs 0 1 0 /P scn 0 0 1 1 re f");
    const CPDF_Color* fill = page->GetObjectAt(0)->m_ColorState.GetFillColor();
    QVERIFY(fill->IsPattern());
    QVERIFY(fill->GetPattern());
    // The operands 0 1 0 before the pattern name are the colour in the base space, so the fill
    // reports green even though it is a pattern.
    QCOMPARE(page->GetObjectAt(0)->m_ColorState.GetFillRGB(), 0x00FF00u);
}

// This main function creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestColorFunctions)
#include "tst_page_colorfunctions.moc"
