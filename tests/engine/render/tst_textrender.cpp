// Text drawing: the glyph cache (masks, sub-pixel positions, bounds, font identity, threads),
// the mask route against the outline route, text render modes, Type3 colours and stand-in
// fonts, on small generated pages.
#include <QtTest>
#include <thread>

#include "engine/api/fpdfview.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_glyphcache.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_textrenderer.h"

namespace {

// A TrueType font of the system (Debian's two Liberation packages put it in different folders).
const CFX_ByteString kSansFile = [] {
    for (const char* path : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"})
        if (QFile::exists(path))
            return CFX_ByteString(path);
    return CFX_ByteString();
}();

// A one-page PDF (100 x 100 points) with the given content and resources.
QByteArray MakePdf(const QByteArray& content, const QByteArray& resources) {
    QByteArray pdf = "%PDF-1.4\n";
    pdf += "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n";
    pdf += "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n";
    pdf += "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources " + resources +
           "/Contents 4 0 R>> endobj\n";
    pdf += "4 0 obj <</Length " + QByteArray::number(content.size()) + ">>stream\n" + content +
           "\nendstream endobj\n";
    pdf += "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";
    return pdf;
}

const QByteArray kHelvetica = "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>";

// Renders page 1 at 72 dpi (100 x 100 pixels) on white.
QImage RenderPdf(const QByteArray& pdf) {
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(pdf.constData(), pdf.size(), nullptr);
    if (!handle)
        return QImage();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    QImage out;
    {
        CPDF_Page page(doc, doc->GetPage(0));
        page.ParseContent();
        CFX_FxgeDevice device;
        if (device.Create(100, 100, FXDIB_Rgb32)) {
            device.GetBitmap()->Clear(0xFFFFFFFF);
            CPDF_RenderContext context(&page);
            CPDF_RenderOptions options;
            CFX_Matrix matrix;
            page.GetDisplayMatrix(matrix, 0, 0, 100, 100, 0);
            context.AppendLayer(&page, matrix);
            CPDF_ProgressiveRenderer renderer(&context, &device, &options);
            renderer.Start(nullptr);
            CFX_DIBitmap* bmp = device.GetBitmap();
            out = QImage(bmp->GetBuffer(), 100, 100, bmp->GetPitch(), QImage::Format_RGB32).copy();
        }
    }
    FPDF_CloseDocument(handle);
    return out;
}

int DarkPixels(const QImage& image, const QRect& area = QRect()) {
    QRect r = area.isNull() ? image.rect() : area;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

int CoverageSum(const CFX_GlyphBitmap& g) {
    int sum = 0;
    for (uint8_t c : g.m_Coverage)
        sum += c;
    return sum;
}

}  // namespace

class TestTextRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (kSansFile.IsEmpty())
            QSKIP("Liberation Sans is not installed");
    }

    // A mask holds the same ink as the glyph's outline filled at that size, shifts with the
    // sub-pixel position, and comes from the cache on the second request.
    void glyphMaskMatchesOutline() {
        CFX_Font font;
        QVERIFY(font.LoadFile(kSansFile));
        const uint32_t glyph = font.GlyphFromUnicode('O');
        QVERIFY(glyph);
        CFX_GlyphCache cache;
        const CFX_Matrix m(0.04f, 0, 0, -0.04f, 0, 0);  // 40-pixel em, y down
        auto a = cache.LoadGlyphBitmap(&font, glyph, 0, m, 0, 0, true);
        QVERIFY(a && a->m_Width > 0 && a->m_Height > 0);
        QCOMPARE(cache.LoadGlyphBitmap(&font, glyph, 0, m, 0, 0, true).get(), a.get());

        // The outline filled with Qt at the same place.
        auto path = font.LoadGlyphPath(glyph);
        QVERIFY(path);
        QImage ref(a->m_Width + 4, a->m_Height + 4, QImage::Format_Alpha8);
        ref.fill(0);
        {
            QPainter p(&ref);
            p.setRenderHint(QPainter::Antialiasing);
            CFX_Matrix toImage = m;
            toImage.Translate(-a->m_Left, -a->m_Top);
            p.fillPath(PathDataToQPainterPath(*path, &toImage), Qt::black);
        }
        int refSum = 0, diff = 0;
        for (int y = 0; y < a->m_Height; ++y) {
            for (int x = 0; x < a->m_Width; ++x) {
                int r = ref.pixelColor(x, y).alpha();
                refSum += r;
                diff = std::max(diff, std::abs(r - a->m_Coverage[size_t(y * a->m_Width + x)]));
            }
        }
        QVERIFY(std::abs(refSum - CoverageSum(*a)) < refSum / 50);
        QVERIFY2(diff < 64, qPrintable(QString::number(diff)));

        // Half a pixel to the right: same ink, different mask.
        auto b = cache.LoadGlyphBitmap(&font, glyph, 0, m, 2, 0, true);
        QVERIFY(b && b.get() != a.get());
        QVERIFY(std::abs(CoverageSum(*a) - CoverageSum(*b)) < CoverageSum(*a) / 50);
        QVERIFY(a->m_Coverage != b->m_Coverage);
        // Scaled to a wider advance: more ink.
        auto wide = cache.LoadGlyphBitmap(&font, glyph, 2 * font.GetGlyphWidth(glyph), m, 0, 0, true);
        QVERIFY(wide && CoverageSum(*wide) > CoverageSum(*a) * 3 / 2);
        // Blank and unknown glyphs.
        auto space = cache.LoadGlyphBitmap(&font, font.GlyphFromUnicode(' '), 0, m, 0, 0, true);
        QVERIFY(space && space->m_Coverage.empty());
        auto unknown = cache.LoadGlyphBitmap(&font, 0x7FFFFFF, 0, m, 0, 0, true);
        QVERIFY(unknown && unknown->m_Coverage.empty());
        // Too large to cache: the caller draws the outline.
        QVERIFY(!cache.LoadGlyphBitmap(&font, glyph, 0, CFX_Matrix(2, 0, 0, -2, 0, 0), 0, 0, true));
    }

    // The cache stays under its byte limit, and a new font never gets an old font's glyphs,
    // even at the same address.
    void cacheBoundsAndFontIdentity() {
        CFX_GlyphCache cache(64 * 1024);
        auto font = std::make_unique<CFX_Font>();
        QVERIFY(font->LoadFile(kSansFile));
        const uint64_t firstId = font->GetUniqueId();
        for (int size = 10; size < 80; ++size) {
            CFX_Matrix m(size / 1000.f, 0, 0, -size / 1000.f, 0, 0);
            for (char c = 'A'; c <= 'Z'; ++c)
                cache.LoadGlyphBitmap(font.get(), font->GlyphFromUnicode(c), 0, m, 0, 0, true);
            QVERIFY(cache.GetCachedBytes() <= 64 * 1024);
        }
        QVERIFY(cache.CountEntries() > 0);
        font = std::make_unique<CFX_Font>();
        QVERIFY(font->LoadFile(kSansFile));
        QVERIFY(font->GetUniqueId() != firstId);
        cache.SetMaxBytes(0);
        QCOMPARE(cache.CountEntries(), size_t(0));
        QCOMPARE(cache.GetCachedBytes(), size_t(0));
    }

    // Several threads share the cache (each with its own font, as documents do).
    void cacheIsSharedByThreads() {
        CFX_GlyphCache cache(256 * 1024);
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&cache, &failures, t] {
                CFX_Font font;
                if (!font.LoadFile(kSansFile)) {
                    ++failures;
                    return;
                }
                for (int i = 0; i < 400; ++i) {
                    float s = (10 + (i + t) % 30) / 1000.f;
                    CFX_Matrix m(s, 0, 0, -s, 0, 0);
                    auto g = cache.LoadGlyphBitmap(&font, font.GlyphFromUnicode('a' + i % 26), 0, m, i % 4, 0,
                                                   true);
                    auto p = cache.LoadGlyphPath(&font, font.GlyphFromUnicode('a' + i % 26), 0);
                    if (!g || !p)
                        ++failures;
                }
            });
        }
        for (auto& th : threads)
            th.join();
        QCOMPARE(failures.load(), 0);
    }

    // The mask route and the outline route put the same ink in the same places.
    void maskRouteMatchesOutlineRoute_data() {
        QTest::addColumn<float>("size");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::newRow("12 on whole pixels") << 12.f << 5.f << 50.f;
        QTest::newRow("9.5 off the grid") << 9.5f << 5.37f << 40.81f;
        QTest::newRow("30") << 30.f << 2.25f << 60.5f;
        QTest::newRow("mirrored scale") << -14.f << 95.f << 30.f;
        QTest::newRow("cut by the left and top edges") << 20.f << -6.3f << 8.4f;
    }
    void maskRouteMatchesOutlineRoute() {
        QFETCH(float, size);
        QFETCH(float, x);
        QFETCH(float, y);
        CPDF_Dictionary dict;
        dict.SetAtName("Type", "Font");
        dict.SetAtName("Subtype", "Type1");
        dict.SetAtName("BaseFont", "Helvetica");
        std::unique_ptr<CPDF_Font> font = CPDF_Font::Create(nullptr, &dict);
        QVERIFY(font && font->GetFace());
        const QByteArray text = "Hamburgefontsiv";
        std::vector<uint32_t> codes;
        std::vector<float> xs;
        float pen = 0;
        for (char c : text) {
            codes.push_back(uint8_t(c));
            xs.push_back(pen);
            pen += font->GetCharWidthF(uint8_t(c)) * std::fabs(size) / 1000;
        }
        // Text space to device: size applied by the renderer, y flipped.
        CFX_Matrix text2Device(size < 0 ? -1 : 1, 0, 0, -1, x, y);
        QImage images[2];
        for (int route = 0; route < 2; ++route) {
            CFX_FxgeDevice device;
            QVERIFY(device.Create(100, 100, FXDIB_Rgb32));
            device.GetBitmap()->Clear(0xFFFFFFFF);
            CPDF_RenderOptions options;
            if (route == 0) {
                QVERIFY(CPDF_TextRenderer::DrawNormalText(&device, int(codes.size()), codes.data(), xs.data(),
                                                          nullptr, font.get(), std::fabs(size), &text2Device,
                                                          0xFF000000, &options));
            } else {
                CFX_Matrix identity;
                QVERIFY(CPDF_TextRenderer::DrawTextPath(
                    &device, int(codes.size()), codes.data(), xs.data(), nullptr, font.get(), std::fabs(size),
                    &text2Device, &identity, nullptr, 0xFF000000, 0, nullptr, FXFILL_WINDING));
            }
            CFX_DIBitmap* bmp = device.GetBitmap();
            images[route] = QImage(bmp->GetBuffer(), 100, 100, bmp->GetPitch(), QImage::Format_RGB32).copy();
        }
        int ink[2] = {0, 0}, maxDiff = 0;
        for (int py = 0; py < 100; ++py) {
            for (int px = 0; px < 100; ++px) {
                int a = 255 - qGray(images[0].pixel(px, py)), b = 255 - qGray(images[1].pixel(px, py));
                ink[0] += a;
                ink[1] += b;
                maxDiff = std::max(maxDiff, std::abs(a - b));
            }
        }
        QVERIFY(ink[1] > 0);
        QVERIFY2(std::abs(ink[0] - ink[1]) < ink[1] / 25,
                 qPrintable(QString("%1 %2").arg(ink[0]).arg(ink[1])));
        QVERIFY2(maxDiff < 96, qPrintable(QString::number(maxDiff)));
    }

    // Render modes, clipping, rotation and stand-in fonts on whole pages. Each row
    // counts dark pixels in an area and expects some (or none).
    void pages_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("inked");
        const QByteArray big = "BT /F1 60 Tf 10 20 Td (O) Tj ET";
        QTest::newRow("fill") << big << kHelvetica << QRect(10, 20, 50, 60) << true;
        QTest::newRow("invisible") << QByteArray("BT 3 Tr /F1 60 Tf 10 20 Td (O) Tj ET") << kHelvetica
                                   << QRect(0, 0, 100, 100) << false;
        // A stroked O leaves its counter empty.
        QTest::newRow("stroke outside") << QByteArray("BT 1 Tr /F1 60 Tf 10 20 Td (O) Tj ET") << kHelvetica
                                        << QRect(10, 20, 50, 60) << true;
        QTest::newRow("stroke counter") << QByteArray("BT 1 Tr /F1 60 Tf 10 20 Td (O) Tj ET") << kHelvetica
                                        << QRect(31, 56, 4, 4) << false;
        // Clip mode: a black square drawn after the text shows only inside the glyph.
        const QByteArray clip = "BT 7 Tr /F1 60 Tf 10 20 Td (I) Tj ET 0 0 100 100 re f";
        QTest::newRow("clip inside") << clip << kHelvetica << QRect(16, 40, 3, 20) << true;
        QTest::newRow("clip outside") << clip << kHelvetica << QRect(40, 0, 60, 100) << false;
        QTest::newRow("rotated") << QByteArray("BT /F1 40 Tf 0.7071 0.7071 -0.7071 0.7071 50 10 Tm (I) Tj ET")
                                 << kHelvetica << QRect(20, 50, 40, 45) << true;
        QTest::newRow("missing font resource")
            << QByteArray("BT /F9 40 Tf 10 40 Td (H) Tj ET") << kHelvetica << QRect(10, 20, 40, 40) << true;
        // Without a font resource the stand-in's own widths space the glyphs (five narrow I's
        // end well before five placeholder advances would).
        const QByteArray narrow = "BT /F9 20 Tf 10 40 Td (IIIII) Tj ET";
        QTest::newRow("stand-in spacing, ink") << narrow << kHelvetica << QRect(10, 40, 30, 30) << true;
        QTest::newRow("stand-in spacing, end") << narrow << kHelvetica << QRect(48, 30, 50, 40) << false;
    }
    void pages() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, resources);
        QFETCH(QRect, area);
        QFETCH(bool, inked);
        QImage image = RenderPdf(MakePdf(content, resources));
        QVERIFY(!image.isNull());
        QCOMPARE(DarkPixels(image, area) > 0, inked);
    }

    // Type3 glyphs: d1 procedures paint in the text's colour; d0 procedures keep the colours
    // they set, and take the text's colour where they set none.
    void type3Colours_data() {
        QTest::addColumn<QByteArray>("procedure");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("d1") << QByteArray("1 0 0 0 0 1 d1 0 0 1 1 re f") << qRgb(255, 0, 0);
        QTest::newRow("d1 ignores its colour")
            << QByteArray("1 0 0 0 0 1 d1 0 0 1 rg 0 0 1 1 re f") << qRgb(255, 0, 0);
        QTest::newRow("d0 with its colour") << QByteArray("1 0 d0 0 0 1 rg 0 0 1 1 re f") << qRgb(0, 0, 255);
        QTest::newRow("d0 without colour") << QByteArray("1 0 d0 0 0 1 1 re f") << qRgb(255, 0, 0);
    }
    void type3Colours() {
        QFETCH(QByteArray, procedure);
        QFETCH(QRgb, expected);
        const QByteArray resources =
            "<</Font<</T3<</Type/Font/Subtype/Type3/FontBBox[0 0 1 1]/FontMatrix[1 0 0 1 0 0]"
            "/Encoding<</Differences[65/sq]>>/FirstChar 65/LastChar 65/Widths[1]/CharProcs<</sq 5 0 "
            "R>>>>>>>>";
        QByteArray pdf = MakePdf("1 0 0 rg BT /T3 40 Tf 10 10 Td (A) Tj ET", resources);
        pdf.replace("trailer", "5 0 obj <</Length " + QByteArray::number(procedure.size()) + ">>stream\n" +
                                   procedure + "\nendstream endobj\ntrailer");
        QImage image = RenderPdf(pdf);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixel(30, 70) & 0xFFFFFF, expected & 0xFFFFFF);
        QCOMPARE(image.pixel(70, 20) & 0xFFFFFF, 0xFFFFFFu);
    }

    // Glyph procedures of a Type3 font without resources of its own use the page's: here a
    // procedure shows an H (code 73 of the page font F1), whose right stem a stand-in's I
    // would not reach.
    void type3UsesPageResources() {
        const QByteArray resources =
            "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding<</Differences[73/H]>>>>"
            "/T3<</Type/Font/Subtype/Type3/FontBBox[0 0 1 1]/FontMatrix[1 0 0 1 0 0]"
            "/Encoding<</Differences[65/g]>>/FirstChar 65/LastChar 65/Widths[1]/CharProcs<</g 5 0 R>>>>>>>>";
        const QByteArray procedure = "1 0 0 0 1 1 d1 BT /F1 1 Tf (I) Tj ET";
        QByteArray pdf = MakePdf("BT /T3 40 Tf 10 40 Td (A) Tj ET", resources);
        pdf.replace("trailer", "5 0 obj <</Length " + QByteArray::number(procedure.size()) + ">>stream\n" +
                                   procedure + "\nendstream endobj\ntrailer");
        QImage image = RenderPdf(pdf);
        QVERIFY(!image.isNull());
        QVERIFY(DarkPixels(image, QRect(10, 35, 8, 20)) > 10);  // left stem
        QVERIFY(DarkPixels(image, QRect(32, 35, 3, 20)) > 10);  // right stem
    }

    // A non-embedded font whose installed stand-in lacks the script (Han characters named
    // by a Latin font's encoding here) draws them from the fallback face instead of leaving
    // them out.
    void scriptFallback() {
        if (!CPDF_CharPosList::GetFallbackFont())
            QSKIP("no installed face covers Han characters");
        const QByteArray resources =
            "<</Font<</F1<</Type/Font/Subtype/TrueType/BaseFont/Arial"
            "/Encoding<</Differences[65/uni76EE/uni5F55]>>>>>>>>";
        QByteArray pdf = MakePdf("BT /F1 30 Tf 10 40 Td (A) Tj 30 0 Td (B) Tj ET", resources);
        QImage image = RenderPdf(pdf);
        QVERIFY(!image.isNull());
        QVERIFY(DarkPixels(image, QRect(10, 30, 30, 32)) > 20);  // first character
        QVERIFY(DarkPixels(image, QRect(41, 30, 29, 32)) > 20);  // second, 30 points further
    }

    // Unknown Latin fonts that the document does not carry are drawn with the faces of the
    // standard fonts in their style (serif, fixed pitch, bold, italic from the descriptor).
    void substituteFaces_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("family");
        QTest::addColumn<bool>("italic");
        QTest::newRow("script, serif italic")
            << QByteArray("NuptialScript") << 98 << QByteArray("Nimbus Roman") << true;
        QTest::newRow("sans") << QByteArray("FrutigerLight") << 32 << QByteArray("Nimbus Sans") << false;
        QTest::newRow("fixed pitch") << QByteArray("LetterGothic") << 33 << QByteArray("Nimbus Mono PS")
                                     << false;
    }
    void substituteFaces() {
        QFETCH(QByteArray, name);
        QFETCH(int, flags);
        QFETCH(QByteArray, family);
        QFETCH(bool, italic);
        CFX_Font probe;
        if (!probe.LoadSubst("Times-Roman", false, 0, 400, 0, FXFONT_ANSI_CHARSET, false) ||
            probe.GetSubstFont()->m_Family != "Nimbus Roman")
            QSKIP("the standard faces are not installed");
        CPDF_Dictionary descriptor;
        descriptor.SetAtName("Type", "FontDescriptor");
        descriptor.SetAtName("FontName", CFX_ByteString(name.constData()));
        descriptor.SetAtInteger("Flags", flags);
        descriptor.SetAtInteger("ItalicAngle", italic ? -12 : 0);
        CPDF_Dictionary dict;
        dict.SetAtName("Type", "Font");
        dict.SetAtName("Subtype", "Type1");
        dict.SetAtName("BaseFont", CFX_ByteString(name.constData()));
        dict.SetAt("FontDescriptor", descriptor.Clone());
        std::unique_ptr<CPDF_Font> font = CPDF_Font::Create(nullptr, &dict);
        QVERIFY(font && font->GetSubstFont());
        QCOMPARE(QByteArray(font->GetSubstFont()->m_Family.c_str()), family);
        QCOMPARE((font->GetSubstFont()->m_Flags & FXFONT_ITALIC) != 0, italic);
    }

    // The code-run entry: an empty run draws nothing; a run draws at the given origin.
    void drawTextString() {
        CPDF_Dictionary dict;
        dict.SetAtName("Type", "Font");
        dict.SetAtName("Subtype", "Type1");
        dict.SetAtName("BaseFont", "Helvetica");
        std::unique_ptr<CPDF_Font> font = CPDF_Font::Create(nullptr, &dict);
        QVERIFY(font);
        CFX_FxgeDevice device;
        QVERIFY(device.Create(100, 100, FXDIB_Rgb32));
        device.GetBitmap()->Clear(0xFFFFFFFF);
        CFX_Matrix flip(1, 0, 0, -1, 123, 456);  // translation replaced by the origin
        CPDF_RenderOptions options;
        CPDF_TextRenderer::DrawTextString(&device, 10, 60, font.get(), 30, &flip, CFX_ByteString(),
                                          0xFF000000, 0, nullptr, &options);
        CFX_DIBitmap* bmp = device.GetBitmap();
        QImage empty = QImage(bmp->GetBuffer(), 100, 100, bmp->GetPitch(), QImage::Format_RGB32).copy();
        QCOMPARE(DarkPixels(empty), 0);
        CPDF_TextRenderer::DrawTextString(&device, 10, 60, font.get(), 30, &flip, CFX_ByteString("HH"),
                                          0xFF000000, 0, nullptr, &options);
        QImage drawn = QImage(bmp->GetBuffer(), 100, 100, bmp->GetPitch(), QImage::Format_RGB32).copy();
        QVERIFY(DarkPixels(drawn, QRect(10, 38, 40, 22)) > 50);
        QCOMPARE(DarkPixels(drawn, QRect(0, 62, 100, 38)), 0);
        // Stroked only, without a graphics state: the default one-unit stroke, no fill.
        device.GetBitmap()->Clear(0xFFFFFFFF);
        CPDF_TextRenderer::DrawTextString(&device, 10, 90, font.get(), 80, &flip, CFX_ByteString("O"), 0,
                                          0xFF000000, nullptr, &options);
        QImage stroked = QImage(bmp->GetBuffer(), 100, 100, bmp->GetPitch(), QImage::Format_RGB32).copy();
        QVERIFY(DarkPixels(stroked) > 30);
        QCOMPARE(DarkPixels(stroked, QRect(38, 55, 10, 10)), 0);  // the counter stays empty
    }
};

QTEST_GUILESS_MAIN(TestTextRender)
#include "tst_textrender.moc"
