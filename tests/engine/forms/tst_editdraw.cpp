// On-screen drawing of an edit: code runs drawn as outlines, selected characters white on the
// selection colour, password substitutes, horizontal scaling.
#include <QImage>
#include <QtTest>
#include <memory>

#include "engine/font/cpdf_font.h"
#include "engine/forms/cfx_editdraw.h"
#include "engine/forms/ifx_edit.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/render/cfx_fxgedevice.h"

namespace {

// Draws edits into a small white bitmap and judges the result by counting pixels of a colour or
// measuring the width of the ink. Each test takes the shared font, builds an edit measured with
// it, changes selection, password character or scale, and then draws. Plate and bitmap have the
// same size, so one plate unit is one pixel. The checks compare pictures with each other or
// against loose bounds, not against stored images.
constexpr int kWidth = 240;
constexpr int kHeight = 50;

// The font keeps its dictionary: both live for the whole test.
CPDF_Font* Helvetica() {
    static CPDF_Dictionary dict;
    static std::unique_ptr<CPDF_Font> font;
    // Built on the first call and kept. If creation fails the pointer stays null, and the next
    // call tries again.
    if (!font) {
        dict.SetAtName("Type", "Font");
        dict.SetAtName("Subtype", "Type1");
        dict.SetAtName("BaseFont", "Helvetica");
        font = CPDF_Font::Create(nullptr, &dict);
    }
    return font.get();
}

// An edit over the whole picture at 30 points, measured with the font.
std::unique_ptr<IFX_Edit> MakeEdit(CPDF_Font* font, const wchar_t* text) {
    auto edit = std::make_unique<IFX_Edit>();
    edit->SetPlateRect(CFX_FloatRect(0, 0, kWidth, kHeight));
    edit->SetFontSize(30);
    // The provider holds the bare font pointer, so the font must outlive the edit. It is set
    // before the text, and turns each character into a code of the font before asking for its
    // width.
    edit->SetWidthProvider([font](wchar_t ch) { return float(font->GetCharWidthF(font->CharCodeFromUnicode(ch))); });
    edit->SetText(CFX_WideString(text));
    return edit;
}

QImage Draw(const IFX_Edit& edit, CPDF_Font* font, const CFX_EditWordRange* range = nullptr) {
    CFX_FxgeDevice device;
    // A null image makes the pixel counts 0, so a failed device shows up in the checks that expect
    // ink.
    if (!device.Create(kWidth, kHeight, FXDIB_Rgb32))
        return QImage();
    device.GetBitmap()->Clear(0xFFFFFFFF);
    // Plate space has y upwards.
    CFX_Matrix toDevice(1, 0, 0, -1, 0, kHeight);
    // The font callback ignores its index: every run uses the one font, or none when null is
    // passed.
    DrawEdit(&device, toDevice, edit, 0xFF000000, 0, CFX_FloatRect(), CFX_PointF(), range, nullptr,
             [font](int) { return font; });
    CFX_DIBitmap* bmp = device.GetBitmap();
    // The image only wraps the device's buffer, which goes away with the device on return; copy()
    // gives the result its own pixels.
    return QImage(bmp->GetBuffer(), kWidth, kHeight, bmp->GetPitch(), QImage::Format_RGB32).copy();
}

// Alpha is masked off on both sides, so only the colour channels must match, and they must match
// exactly: blended edge pixels do not count.
int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Columns that hold a dark pixel: from the first to the last.
int InkWidth(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    // Both end columns count: ink from 10 to 40 is 31 wide. Gaps between letters are included, and
    // a blank picture gives 0.
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace

class TestEditDraw : public QObject {
    Q_OBJECT

private slots:
    void selectedWordsAreWhiteOnTheSelectionColour() {
        CPDF_Font* font = Helvetica();
        QVERIFY(font);
        auto edit = MakeEdit(font, L"HHHH");
        edit->SetSel(0, 2);
        const QImage image = Draw(*edit, font);
        QVERIFY(Count(image, kEditSelectionBackground) > 200);
        // Inside the band the glyphs are white; after it they are dark on white.
        const int bandEnd = [&] {
            // Finds the last column at half height with the selection colour. Glyph strokes may
            // interrupt the band there, so the scan goes on to the end instead of stopping at the
            // first other pixel.
            int x = 0;
            for (int i = 0; i < kWidth; ++i)
                if ((image.pixel(i, kHeight / 2) & 0xFFFFFF) == (kEditSelectionBackground & 0xFFFFFF))
                    x = i;
            return x;
        }();
        QVERIFY(bandEnd > 10);
        // Column bandEnd itself belongs to neither crop, which keeps the edge of the band out of
        // both counts.
        const QImage band = image.copy(0, 0, bandEnd, kHeight);
        QVERIFY(Count(band, 0xFFFFFFFF) > 50);
        QCOMPARE(Count(band, 0xFF000000), 0);
        const QImage rest = image.copy(bandEnd + 1, 0, kWidth - bandEnd - 1, kHeight);
        QVERIFY(Count(rest, 0xFF000000) > 50);
        QCOMPARE(Count(rest, kEditSelectionBackground), 0);
    }

    void passwordFieldsDrawSubstitutes() {
        CPDF_Font* font = Helvetica();
        auto secret = MakeEdit(font, L"abc");
        // Set after the text, yet the drawing must already use the substitutes.
        secret->SetPasswordChar(L'*');
        auto stars = MakeEdit(font, L"***");
        QCOMPARE(Draw(*secret, font), Draw(*stars, font));
        // Two blank pictures would be equal as well, so this makes sure that something was drawn.
        QVERIFY(Count(Draw(*stars, font), 0xFF000000) > 0);
    }

    void horizontalScaleSqueezesTheText() {
        CPDF_Font* font = Helvetica();
        auto full = MakeEdit(font, L"MMMM");
        auto half = MakeEdit(font, L"MMMM");
        half->SetHorzScale(50);
        const int wide = InkWidth(Draw(*full, font)), narrow = InkWidth(Draw(*half, font));
        // Guards the next check, which two blank pictures would pass.
        QVERIFY(wide > 60);
        // The doubled narrow width also doubles its rounding to whole pixels, hence the tolerance
        // of 4.
        QVERIFY2(qAbs(2 * narrow - wide) <= 4, qPrintable(QString("%1 against %2").arg(narrow).arg(wide)));
    }

    // A range draws only its words; a missing font draws nothing.
    void rangesAndMissingFonts() {
        CPDF_Font* font = Helvetica();
        auto edit = MakeEdit(font, L"HHHH");
        // Word indexes 0 and 1, the first half of four equal letters; the bound of two thirds
        // leaves room for side bearings.
        CFX_EditWordRange firstTwo{0, 1};
        const int all = InkWidth(Draw(*edit, font)), part = InkWidth(Draw(*edit, font, &firstTwo));
        QVERIFY(part > 0 && part < all * 2 / 3);
        QCOMPARE(InkWidth(Draw(*edit, nullptr)), 0);
    }
};

QTEST_GUILESS_MAIN(TestEditDraw)
#include "tst_editdraw.moc"
