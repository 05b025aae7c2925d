// Functions (types 0, 2, 3 and 4) and colour-space conversions with known values; shading and
// pattern loading including mesh data.
#include <QtTest>

#include <cmath>

#include <lcms2.h>

#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_function.h"
#include "engine/page/cpdf_pattern.h"
#include "tests/engine/page/pagetestutil.h"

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
    void colorStateAndArgb();
    void shadings();
    void meshShadings();
    void tilingPattern();
};

namespace {

// "<hex>" stands for binary stream data in the tables.
std::string Unhex(const std::string& data) {
    if (data.size() < 2 || data.front() != '<' || data.back() != '>')
        return data;
    return QByteArray::fromHex(QByteArray::fromStdString(data.substr(1, data.size() - 2))).toStdString();
}

// Evaluates a function given as PDF text (a dictionary, or "stream:" + dict + "|" + data).
bool Eval(PageFixture& f, const std::string& text, std::vector<float> in, std::vector<float>& out) {
    const CPDF_Object* obj;
    size_t bar = text.find('|');
    if (text.rfind("stream:", 0) == 0 && bar != std::string::npos)
        obj = f.Stream(500, text.substr(7, bar - 7), Unhex(text.substr(bar + 1)));
    else
        obj = f.Obj(500, text);
    auto fn = CPDF_Function::Load(obj);
    if (!fn)
        return false;
    out.assign(fn->CountOutputs(), -1);
    int n = 0;
    return fn->Call(in.data(), int(in.size()), out.data(), &n) && n == fn->CountOutputs();
}

}  // namespace

void TestColorFunctions::functions_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVector<float>>("input");
    QTest::addColumn<QVector<float>>("expected");
    QTest::newRow("type 2 linear") << "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 1 >>"
                                   << QVector<float>{0.5f} << QVector<float>{0.5f, 0.75f};
    QTest::newRow("type 2 exponent, input clipped")
        << "<< /FunctionType 2 /Domain [0 1] /N 2 >>" << QVector<float>{3} << QVector<float>{1};
    QTest::newRow("type 2 square") << "<< /FunctionType 2 /Domain [0 1] /N 2 >>" << QVector<float>{0.5f}
                                   << QVector<float>{0.25f};
    QTest::newRow("type 3 stitching")
        << "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ << /FunctionType 2 "
           "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ] "
           ">>"
        << QVector<float>{0.75f} << QVector<float>{0.5f};
    QTest::newRow("type 0 sampled, interpolated")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>|<00ff00>"
        << QVector<float>{0.25f} << QVector<float>{0.5f};
    QTest::newRow("type 0 two inputs, 4-bit samples") << "stream:<< /FunctionType 0 /Domain [0 1 0 1] /Range "
                                                         "[0 15] /Size [2 2] /BitsPerSample 4 /Decode [0 15] "
                                                         ">>|<0ff0>"
                                                      << QVector<float>{0.5f, 0.5f} << QVector<float>{7.5f};
    QTest::newRow("type 4 arithmetic")
        << "stream:<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 100 0 100] >>|{ 2 copy add 3 1 roll mul }"
        << QVector<float>{2, 3} << QVector<float>{5, 6};
    QTest::newRow("type 4 conditionals")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>|{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }"
        << QVector<float>{0.7f} << QVector<float>{1};
    QTest::newRow("type 4 trig and range clip")
        << "stream:<< /FunctionType 4 /Domain [0 360] /Range [0 0.5] >>|{ sin }" << QVector<float>{90}
        << QVector<float>{0.5f};
    QTest::newRow("type 4 index roll exch")
        << "stream:<< /FunctionType 4 /Domain [0 9 0 9 0 9] /Range [0 9 0 9 0 9] >>|{ 1 index exch pop exch }"
        << QVector<float>{1, 2, 3} << QVector<float>{1, 2, 2};
}

void TestColorFunctions::functions() {
    QFETCH(QString, function);
    QFETCH(QVector<float>, input);
    QFETCH(QVector<float>, expected);
    PageFixture f;
    std::vector<float> out;
    QVERIFY(Eval(f, function.toLatin1().toStdString(), std::vector<float>(input.begin(), input.end()), out));
    QCOMPARE(int(out.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::fabs(out[i] - expected[i]) < 0.01f, qPrintable(QString::number(out[i])));
}

void TestColorFunctions::badFunctionsRefused_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("loads");
    QTest::newRow("no domain") << "<< /FunctionType 2 /N 1 >>" << false;
    QTest::newRow("unknown type") << "<< /FunctionType 7 /Domain [0 1] >>" << false;
    QTest::newRow("sampled without range")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>|ab" << false;
    QTest::newRow("sampled with absurd size") << "stream:<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] "
                                                 "/Size [1000000 1000000] /BitsPerSample 8 >>|ab"
                                              << false;
    QTest::newRow("sampled with bad bits")
        << "stream:<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3 >>|ab" << false;
    QTest::newRow("stitching with wrong bounds") << "<< /FunctionType 3 /Domain [0 1] /Bounds [0.2 0.4] "
                                                    "/Encode [0 1] /Functions [ << /FunctionType 2 /Domain "
                                                    "[0 1] /N 1 >> ] >>"
                                                 << false;
    QTest::newRow("stitching that refers to itself")
        << "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [ 500 0 R ] >>" << false;
    QTest::newRow("calculator syntax error")
        << "stream:<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>|{ 1 foo }" << false;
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

void TestColorFunctions::colorSpaces_data() {
    QTest::addColumn<QString>("space");
    QTest::addColumn<QVector<float>>("values");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("components");
    QTest::addColumn<QString>("rgb");  // rrggbb, or "none"
    QTest::newRow("gray") << "/DeviceGray" << QVector<float>{0.5f} << PDFCS_DEVICEGRAY << 1 << "808080";
    QTest::newRow("rgb clamps") << "/DeviceRGB" << QVector<float>{2, -1, 0.5f} << PDFCS_DEVICERGB << 3
                                << "ff0080";
    QTest::newRow("cmyk") << "/DeviceCMYK" << QVector<float>{0, 1, 1, 0} << PDFCS_DEVICECMYK << 4 << "ff0000";
    QTest::newRow("cmyk black") << "/DeviceCMYK" << QVector<float>{0, 0, 0, 1} << PDFCS_DEVICECMYK << 4
                                << "000000";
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
    QTest::newRow("indexed index clamped to hival")
        << "[/Indexed /DeviceRGB 1 <ff000000ff00>]" << QVector<float>{9} << PDFCS_INDEXED << 1 << "00ff00";
    QTest::newRow("indexed short table padded")
        << "[/Indexed /DeviceGray 3 <ff>]" << QVector<float>{2} << PDFCS_INDEXED << 1 << "000000";
    QTest::newRow("indexed hival beyond 255 bounded")
        << "[/Indexed /DeviceGray 100000 <ff>]" << QVector<float>{0} << PDFCS_INDEXED << 1 << "ffffff";
    QTest::newRow("separation tint") << "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 "
                                        "[0 0 0 0] /C1 [0 1 1 0] /N 1 >>]"
                                     << QVector<float>{1} << PDFCS_SEPARATION << 1 << "ff0000";
    QTest::newRow("separation All")
        << "[/Separation /All /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]" << QVector<float>{1}
        << PDFCS_SEPARATION << 1 << "000000";
    QTest::newRow("separation None paints nothing")
        << "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]" << QVector<float>{1}
        << PDFCS_SEPARATION << 1 << "none";
    QTest::newRow("devicen with attributes")
        << "[/DeviceN [/Cyan /Spot] /DeviceCMYK 605 0 R << /Subtype /NChannel >>]" << QVector<float>{1, 0}
        << PDFCS_DEVICEN << 2 << "00ffff";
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
    f.Stream(600, "<< /N 3 >>", "not a profile");
    f.Stream(605, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>", "{ 0 0 }");
    auto obj = f.Parse(space.toStdString());
    auto cs = CPDF_ColorSpace::Load(f.Doc(), obj.get());
    QVERIFY(cs);
    QCOMPARE(cs->GetFamily(), family);
    QCOMPARE(cs->CountComponents(), components);
    float r = -1, g = -1, b = -1;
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
    QCOMPARE(loopCs->CountComponents(), 1);
}

void TestColorFunctions::iccBasedWithRealProfile() {
    // The sRGB profile lcms makes itself, saved as bytes: pure red stays red.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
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
    uint8_t src[6] = {0, 255, 0, 255, 255, 255}, dst[6];
    cs->TranslateImageLine(dst, src, 2);
    QVERIFY(dst[1] > 240 && dst[0] < 15 && dst[2] < 15);  // B G R of green
    QVERIFY(dst[3] > 240 && dst[4] > 240 && dst[5] > 240);
}

void TestColorFunctions::colorStateAndArgb() {
    CPDF_ColorState state;
    float red[3] = {1, 0, 0};
    state.SetFillColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB), red, 3);
    QCOMPARE(state.GetFillRGB(), 0xFF0000u);
    CPDF_ColorState copy = state;
    float blue[3] = {0, 0, 1};
    copy.SetFillColor(nullptr, blue, 3);
    QCOMPARE(state.GetFillRGB(), 0xFF0000u);  // copy on write
    QCOMPARE(copy.GetFillRGB(), 0x0000FFu);
    uint32_t argb = 0;
    QVERIFY(Color2Argb(argb, *copy.GetFillColor(), 0x1000080, nullptr));
    QCOMPARE(argb, 0x800000FFu);
    CPDF_Color none;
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
    float t = 0.5f, r, g, b;
    QVERIFY(sh.GetColorAt(&t, 1, r, g, b));
    QCOMPARE(r, 0.5f);
    QCOMPARE(b, 0.5f);
    CPDF_Object* noFunction = f.Obj(701, "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 1 1] >>");
    CPDF_ShadingPattern bad(f.Doc(), noFunction, true, CFX_Matrix());
    QVERIFY(!bad.Load());
    CPDF_Object* pattern = f.Obj(702, "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading 700 0 R >>");
    auto p = CPDF_Pattern::Load(f.Doc(), pattern, CFX_Matrix(1, 0, 0, 1, 10, 0));
    QVERIFY(p);
    QCOMPARE(p->GetPatternToForm(), CFX_Matrix(2, 0, 0, 2, 10, 0));
}

void TestColorFunctions::meshShadings() {
    PageFixture f;
    // Type 4: three vertices with flag 0, then one with flag 1 (shares b, c).
    std::string data;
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
    data += std::string("\x00\x01", 2);  // a truncated trailing vertex is dropped
    CPDF_Stream* s4 =
        f.Stream(710,
                 "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                 "/BitsPerFlag 8 /Decode [0 10 0 20 0 1] >>",
                 data);
    CPDF_ShadingPattern mesh(f.Doc(), s4, true, CFX_Matrix());
    QVERIFY(mesh.Load());
    QCOMPARE(int(mesh.GetTriangles().size()), 6);
    QCOMPARE(mesh.GetTriangles()[1].x, 10.0f);
    QCOMPARE(mesh.GetTriangles()[2].y, 20.0f);
    QCOMPARE(mesh.GetTriangles()[3].x, 10.0f);  // b of the first triangle
    QCOMPARE(mesh.GetTriangles()[5].y, 20.0f);
    // Type 6 with one full patch: 12 points, 4 colours, 8-bit.
    std::string patch(1, '\0');
    for (int i = 0; i < 24; ++i)
        patch += char(i * 10);
    patch += std::string("\x00\x40\x80\xff", 4);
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
    CPDF_ShadingPattern badMesh(f.Doc(), bad, true, CFX_Matrix());
    QVERIFY(!badMesh.Load());
}

void TestColorFunctions::tilingPattern() {
    PageFixture f;
    CPDF_Stream* cell =
        f.Stream(720,
                 "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep -12 "
                 "/Resources << /Pattern << /P 720 0 R >> >> >>",
                 "0 0 5 5 re f /Pattern cs /P scn 0 0 1 1 re f");
    auto p = CPDF_Pattern::Load(f.Doc(), cell, CFX_Matrix());
    QVERIFY(p);
    auto* tiling = static_cast<CPDF_TilingPattern*>(p.get());
    QVERIFY(!tiling->IsColored());
    QCOMPARE(tiling->GetYStep(), 12.0f);
    QVERIFY(tiling->Load());
    QCOMPARE(tiling->GetForm()->CountObjects(), 2);
    // An uncoloured pattern on the page carries its colour in the base space.
    auto page = f.Page("<< /Pattern << /P 720 0 R >> /ColorSpace << /PCS [/Pattern /DeviceRGB] >> >>",
                       "/PCS cs 0 1 0 /P scn 0 0 1 1 re f");
    const CPDF_Color* fill = page->GetObjectAt(0)->m_ColorState.GetFillColor();
    QVERIFY(fill->IsPattern());
    QVERIFY(fill->GetPattern());
    QCOMPARE(page->GetObjectAt(0)->m_ColorState.GetFillRGB(), 0x00FF00u);
}

QTEST_GUILESS_MAIN(TestColorFunctions)
#include "tst_page_colorfunctions.moc"
