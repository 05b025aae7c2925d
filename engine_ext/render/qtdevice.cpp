#include "engine_ext/render/qtdevice.h"

#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"

#include <QCryptographicHash>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QImageReader>
#include <QPaintEngine>
#include <cmath>
#include <memory>

#include "engine/api/fpdf_render.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_textrenderer.h"
#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_font.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/render/qtprintfonts.h"

namespace {

int DeviceSide(QPainter* painter, bool width) {
    QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!device)
        return 0;
    return width ? device->width() : device->height();
}

constexpr uintptr_t kRenderContextKey = 1;

// Images handed to PDF writers, by their pixels: at most this many bytes of them are kept.
constexpr qint64 kMaxSharedBytes = 64 << 20;

struct SharedImages {
    QMutex mutex;
    QHash<QByteArray, QImage> byPixels;
    qint64 bytes = 0;
};

SharedImages& Images() {
    static SharedImages images;
    return images;
}

// The Latin ligatures ff, fi, fl, ffi, ffl, long st and st as their letters.
QString LigatureLetters(const QString& text) {
    static const char* const kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    QString out;
    for (QChar c : text) {
        if (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06)
            out += QLatin1String(kLetters[c.unicode() - 0xFB00]);
        else
            out += c;
    }
    return out;
}

bool OnPdfWriter(QPainter* painter) {
    const QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
    return engine && engine->type() == QPaintEngine::Pdf;
}

}  // namespace

QtDeviceDriver::QtDeviceDriver(QPainter* painter)
    : CFX_PainterDriver(painter, DeviceSide(painter, true), DeviceSide(painter, false)) {}

QtDeviceDriver::~QtDeviceDriver() = default;

int QtDeviceDriver::GetDeviceCaps(int capsId) const {
    switch (capsId) {
        case FXDC_DEVICE_CLASS: return FXDC_PRINTER;
        case FXDC_PIXEL_WIDTH: return m_Width;
        case FXDC_PIXEL_HEIGHT: return m_Height;
        case FXDC_BITS_PIXEL: return 8;
        case FXDC_RENDER_CAPS: return FXRC_BIT_MASK;
        default: return 0;
    }
}

bool QtDeviceDriver::DrawDeviceText(int nChars, const void* charPos, void* font, void* cache, const CFX_Matrix* object2Device,
                                    float fontSize, uint32_t color, int, void*) {
    const QPaintEngine* engine = m_pPainter ? m_pPainter->paintEngine() : nullptr;
    auto* program = static_cast<CFX_Font*>(font);
    if (!engine || engine->type() != QPaintEngine::Pdf || !program || !object2Device || nChars <= 0 ||
        fontSize == 0 || !std::isfinite(fontSize))
        return false;
    // The font is looked up once per font and page: its program is read and hashed then.
    auto known = m_PrintFonts.find(program);
    if (known == m_PrintFonts.end())
        known = m_PrintFonts.emplace(program, PrintFontGlyphs(program, PrintFontFor(program))).first;
    PrintFontGlyphs& print = known->second;
    const QRawFont& raw = print.Raw();
    if (!raw.isValid())
        return false;
    const auto* chars = static_cast<const FXTEXT_CHARPOS*>(charPos);
    // A negative size turns the glyphs half round, as the matrix below then does.
    const double scale = fontSize / raw.pixelSize();
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    glyphs.reserve(nChars);
    positions.reserve(nChars);
    for (int i = 0; i < nChars; ++i) {
        const FXTEXT_CHARPOS& c = chars[i];
        // Glyphs from a fallback face, or drawn at widths of their own, keep the outline route.
        if (c.m_pFallbackFont)
            return false;
        if (c.m_FontCharWidth && std::abs(c.m_FontCharWidth - print.Width(c.m_GlyphIndex)) > 20)
            return false;
        glyphs << c.m_GlyphIndex;
        positions << QPointF(c.m_OriginX / scale, -c.m_OriginY / scale);
    }
    if (!print.Matches(glyphs))
        return false;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const QTransform old = m_pPainter->worldTransform();
    const QPen pen = m_pPainter->pen();
    // Glyph units (y down, the font's pixel size to the em) to text space, then to the device.
    m_pPainter->setWorldTransform(QTransform(scale, 0, 0, -scale, 0, 0) * MatrixToQTransform(*object2Device) * old);
    m_pPainter->setPen(ArgbToQColor(color));
    m_pPainter->drawGlyphRun(QPointF(0, 0), run);
    m_pPainter->setPen(pen);
    m_pPainter->setWorldTransform(old);
    // The text each glyph shows, for the file's ToUnicode maps.
    auto* pdfFont = static_cast<CPDF_Font*>(cache);
    if (pdfFont && KeepsPrintedText(engine)) {
        // Ligatures a font names without a ToUnicode map stand for their letters, as readers
        // of the original take them.
        const bool byName = !pdfFont->GetFontDict() || !pdfFont->GetFontDict()->KeyExist("ToUnicode");
        for (int i = 0; i < nChars; ++i)
            NotePrintedGlyph(engine, raw, chars[i].m_GlyphIndex, [&] {
                const QString text = pdfFont->UnicodeFromCharCode(chars[i].m_CharCode).ToQString();
                return byName ? LigatureLetters(text) : text;
            });
    }
    return true;
}

bool QtDeviceDriver::SupportsBlend() const {
    const QPaintEngine* engine = m_pPainter ? m_pPainter->paintEngine() : nullptr;
    return engine && engine->hasFeature(QPaintEngine::BlendModes);
}

bool QtDeviceDriver::WritesImageObjects() const {
    return OnPdfWriter(m_pPainter);
}

QImage QtDeviceDriver::Shared(const QImage& image) {
    if (!OnPdfWriter(m_pPainter) || image.isNull() || image.sizeInBytes() > kMaxSharedBytes / 4)
        return image;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int header[4] = {image.width(), image.height(), int(image.format()), int(image.bytesPerLine())};
    hash.addData(reinterpret_cast<const char*>(header), sizeof(header));
    for (QRgb colour : image.colorTable())
        hash.addData(reinterpret_cast<const char*>(&colour), sizeof(colour));
    const int rowBytes = (image.width() * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    const QByteArray key = hash.result();
    SharedImages& images = Images();
    QMutexLocker lock(&images.mutex);
    auto known = images.byPixels.constFind(key);
    if (known != images.byPixels.constEnd())
        return known.value();
    if (images.bytes + image.sizeInBytes() > kMaxSharedBytes) {
        images.byPixels.clear();
        images.bytes = 0;
    }
    // A copy of its own: the image may wrap a bitmap that is freed after this draw.
    QImage kept = image.copy();
    images.byPixels.insert(key, kept);
    images.bytes += kept.sizeInBytes();
    return kept;
}

bool QtDisplayDriver::StretchDIBits(const CFX_DIBitmap* bitmap, uint32_t color, int destLeft, int destTop,
                                    int destWidth, int destHeight, const FX_RECT* clipRect, uint32_t flags,
                                    int alphaFlag, void* iccTransform, int blendType) {
    if (!bitmap || bitmap->GetBPP() == 1 && !bitmap->IsAlphaMask())
        return false;
    std::unique_ptr<CFX_DIBitmap> flipped;
    if (destWidth < 0 || destHeight < 0) {
        flipped = bitmap->FlipImage(destWidth < 0, destHeight < 0);
        if (!flipped)
            return false;
        bitmap = flipped.get();
        if (destWidth < 0) {
            destLeft += destWidth;
            destWidth = -destWidth;
        }
        if (destHeight < 0) {
            destTop += destHeight;
            destHeight = -destHeight;
        }
    }
    return CFX_PainterDriver::StretchDIBits(bitmap, color, destLeft, destTop, destWidth, destHeight, clipRect, flags,
                                            alphaFlag, iccTransform, blendType);
}

CFX_QtDevice::CFX_QtDevice(QPainter* painter) {
    if (!painter)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    SetDeviceDriver(std::make_unique<QtDisplayDriver>(painter));
}

CFX_QtDevice::~CFX_QtDevice() = default;

void RenderPageToQtDevice(void* annotList, QPainter* painter, FPDF_PAGE page, int startX, int startY, int sizeX,
                          int sizeY, const FX_RECT& clip, int rotate, int flags, uint32_t foreColour,
                          uint32_t backColour) {
    CPDF_Page* pdfPage = CPDFPageFromFPDFPage(page);
    if (!painter || !pdfPage || !painter->isActive())
        return;
    if (!pdfPage->IsParsed())
        pdfPage->ParseContent();
    CFX_QtDevice device(painter);
    auto* context = new CPDF_RenderContext(pdfPage);
    pdfPage->SetPrivateData(kRenderContextKey, context,
                            [](void* data) { delete static_cast<CPDF_RenderContext*>(data); });
    FPDF_RenderPage_Retail(annotList, context, pdfPage, &device, startX, startY, sizeX, sizeY, clip, rotate,
                           flags | FPDF_RENDER_FORCEHALFTONE, true, nullptr, foreColour, backColour);
    pdfPage->RemovePrivateData(kRenderContextKey);
}

void DrawFormFieldsToQtDevice(FPDF_FORMHANDLE formHandle, QPainter* painter, FPDF_PAGE page, int startX, int startY,
                              int sizeX, int sizeY, const FX_RECT& clip, int rotate) {
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle);
    CPDF_Page* pdfPage = CPDFPageFromFPDFPage(page);
    if (!env || !env->IsAlive() || !painter || !painter->isActive() || !pdfPage || !pdfPage->GetDocument())
        return;
    CPDFSDK_Document* sdkDoc = env->GetSDKDocument();
    if (!sdkDoc || pdfPage->GetDocument() != sdkDoc->GetPDFDocument())
        return;
    CFX_Matrix matrix;
    pdfPage->GetDisplayMatrix(matrix, startX, startY, sizeX, sizeY, rotate);
    CFX_QtDevice device(painter);
    device.SaveState();
    // The form's highlight setting of the first field type; on without a form.
    CPDF_InterForm* form = sdkDoc->GetInterForm()->GetInterForm();
    const bool highlight = !form->GetFormDict() || form->NeedHighlight(1);
    if (CPDFSDK_PageView* view = sdkDoc->GetPageView(pdfPage, true))
        view->PageView_OnDraw(&device, matrix, highlight, clip, true);
    device.RestoreState(false);
}

CFX_DIBitmap* LoadImageToDIBitmap(CFX_WideString* path) {
    std::unique_ptr<CFX_WideString> owned(path);
    if (!owned)
        return nullptr;
    QImageReader reader(QString::fromWCharArray(owned->c_str(), owned->GetLength()));
    QSize size = reader.size();
    if (size.isValid() && (size.width() > CFX_DIBitmap::kMaxDimension || size.height() > CFX_DIBitmap::kMaxDimension ||
                           uint64_t(size.width()) * size.height() * 4 > CFX_DIBitmap::kMaxBufferBytes))
        return nullptr;
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    auto bmp = std::make_unique<CFX_DIBitmap>();
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        image = image.convertToFormat(QImage::Format_Mono);
        if (!bmp->Create(image.width(), image.height(), FXDIB_1bppMask))
            return nullptr;
        // A set bit paints: dark pixels of the image.
        const bool zeroIsDark = qGray(image.color(0)) < qGray(image.color(1));
        const int bytes = (image.width() + 7) / 8;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* src = image.constScanLine(y);
            uint8_t* dst = bmp->GetScanline(y);
            for (int i = 0; i < bytes; ++i)
                dst[i] = zeroIsDark ? uint8_t(~src[i]) : src[i];
        }
        return bmp.release();
    }
    const bool alpha = image.hasAlphaChannel();
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!bmp->Create(image.width(), image.height(), alpha ? FXDIB_Argb : FXDIB_Rgb32))
        return nullptr;
    for (int y = 0; y < image.height(); ++y)
        memcpy(bmp->GetScanline(y), image.constScanLine(y), size_t(image.width()) * 4);
    return bmp.release();
}
