#include "engine_ext/render/qtdevice.h"

#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QImageReader>
#include <QPaintEngine>
#include <algorithm>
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
// How many cache keys of images handed in are remembered at most.
constexpr int kMaxSharedKeys = 4096;

struct SharedImages {
    QMutex mutex;
    QHash<QByteArray, QImage> byPixels;
    // The kept image of each image handed in before, by its cache key: an image drawn again
    // (one image object drawn many times) is not hashed again.
    QHash<qint64, QImage> byKey;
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

PrintFontGlyphs& QtDeviceDriver::PrintFont(CFX_Font* program) {
    // Each font is looked up once per page: its program is read and hashed then.
    auto known = m_PrintFonts.find(program);
    if (known == m_PrintFonts.end())
        known = m_PrintFonts.emplace(program, PrintFontGlyphs(program, PrintFontFor(program))).first;
    return known->second;
}

bool QtDeviceDriver::DrawDeviceText(int nChars, const void* charPos, void* font, void* cache,
                                    const CFX_Matrix* object2Device, float fontSize, uint32_t color, int, void*) {
    const QPaintEngine* engine = m_pPainter ? m_pPainter->paintEngine() : nullptr;
    auto* program = static_cast<CFX_Font*>(font);
    if (!engine || engine->type() != QPaintEngine::Pdf || !program || !object2Device || nChars <= 0 ||
        fontSize == 0 || !std::isfinite(fontSize))
        return false;
    const auto* chars = static_cast<const FXTEXT_CHARPOS*>(charPos);
    // Each glyph in its print font: the font's own, or the fallback face it comes from. A glyph
    // drawn at a width of its own is stretched about its origin to it, as its outline would be.
    struct Placed {
        PrintFontGlyphs* print;
        double stretch;
    };
    std::vector<Placed> placed(size_t(nChars), Placed{nullptr, 1});
    std::map<PrintFontGlyphs*, QVector<quint32>> glyphsOf;
    for (int i = 0; i < nChars; ++i) {
        const FXTEXT_CHARPOS& c = chars[i];
        PrintFontGlyphs& print = PrintFont(c.m_pFallbackFont ? c.m_pFallbackFont : program);
        if (!print.Raw().isValid())
            return false;
        placed[size_t(i)].print = &print;
        const int own = print.Width(c.m_GlyphIndex);
        if (c.m_FontCharWidth > 0 && own > 0 && std::abs(c.m_FontCharWidth - own) > 1)
            placed[size_t(i)].stretch = double(c.m_FontCharWidth) / own;
        glyphsOf[&print] << c.m_GlyphIndex;
    }
    // The Qt fonts must advance as the engine's do, glyph by glyph.
    for (auto& entry : glyphsOf)
        if (!entry.first->Matches(entry.second))
            return false;
    const QTransform old = m_pPainter->worldTransform();
    const QTransform textToDevice = MatrixToQTransform(*object2Device) * old;
    const QPen pen = m_pPainter->pen();
    m_pPainter->setPen(ArgbToQColor(color));
    // Runs of neighbouring glyphs of one font, each stretched glyph a run of its own.
    for (int start = 0; start < nChars;) {
        const Placed& first = placed[size_t(start)];
        int end = start + 1;
        while (first.stretch == 1 && end < nChars && placed[size_t(end)].print == first.print &&
               placed[size_t(end)].stretch == 1)
            ++end;
        const QRawFont& raw = first.print->Raw();
        // A negative size turns the glyphs half round, as the matrix below then does.
        const double scale = fontSize / raw.pixelSize();
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
        for (int i = start; i < end; ++i) {
            glyphs << chars[i].m_GlyphIndex;
            positions << QPointF(first.stretch == 1 ? chars[i].m_OriginX / scale : 0, -chars[i].m_OriginY / scale);
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Glyph units (y down, the font's pixel size to the em) to text space, then to the device.
        QTransform toText(scale, 0, 0, -scale, 0, 0);
        if (first.stretch != 1)
            toText = QTransform(scale * first.stretch, 0, 0, -scale, chars[start].m_OriginX, 0);
        m_pPainter->setWorldTransform(toText * textToDevice);
        m_pPainter->drawGlyphRun(QPointF(0, 0), run);
        start = end;
    }
    m_pPainter->setPen(pen);
    m_pPainter->setWorldTransform(old);
    // The text each glyph shows, for the file's ToUnicode maps.
    auto* pdfFont = static_cast<CPDF_Font*>(cache);
    if (pdfFont && KeepsPrintedText(engine)) {
        // Ligatures a font names without a ToUnicode map stand for their letters, as readers
        // of the original take them.
        const bool byName = !pdfFont->GetFontDict() || !pdfFont->GetFontDict()->KeyExist("ToUnicode");
        for (int i = 0; i < nChars; ++i)
            NotePrintedGlyph(engine, placed[size_t(i)].print->Raw(), chars[i].m_GlyphIndex, [&] {
                const QString text = pdfFont->UnicodeFromCharCode(chars[i].m_CharCode).ToQString();
                return byName ? LigatureLetters(text) : text;
            });
    }
    return true;
}

void QtDeviceDriver::DrawTextLayer(int nChars, const CFX_WideString* texts, const float* xs, const float* ys,
                                   const float* widths, const CFX_Matrix& text2Device, float fontSize) {
    if (!OnPdfWriter(m_pPainter) || nChars <= 0 || fontSize == 0 || !std::isfinite(fontSize))
        return;
    // The layer's font at 100 pixels to the em, made to the text's size by the matrix.
    constexpr double kLayerEm = 100;
    QFont layer = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    layer.setPixelSize(int(kLayerEm));
    layer.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(layer);
    const QTransform old = m_pPainter->worldTransform();
    const QTransform textToDevice = MatrixToQTransform(text2Device) * old;
    const QPen pen = m_pPainter->pen();
    const QFont font = m_pPainter->font();
    m_pPainter->setFont(layer);
    m_pPainter->setPen(QColor(0, 0, 0, 0));
    // The glyphs' em may be far from the size (their font matrix sets it): the layer takes the
    // size at which its text runs as wide as the glyphs, the median over the run, and each text
    // is stretched from there to its glyph's width.
    std::vector<QString> strings(static_cast<size_t>(nChars));
    std::vector<double> advances(size_t(nChars), 0), ratios;
    for (int i = 0; i < nChars; ++i) {
        strings[size_t(i)] = texts[i].ToQString();
        if (!strings[size_t(i)].trimmed().isEmpty())
            advances[size_t(i)] = metrics.horizontalAdvance(strings[size_t(i)]);
        if (advances[size_t(i)] > 0 && widths[i] > 0)
            ratios.push_back(widths[i] * fontSize / 1000 / advances[size_t(i)]);
    }
    double scale = fontSize / kLayerEm;
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        scale = ratios[ratios.size() / 2] * (fontSize < 0 ? -1 : 1);
    }
    for (int i = 0; i < nChars; ++i) {
        const double advance = advances[size_t(i)];
        if (!(advance > 0))
            continue;
        // Stretched to the glyph's width; a glyph of no width keeps the layer's.
        const double width = widths[i] * fontSize / 1000;
        const double stretch = width != 0 ? width / (advance * scale) : 1;
        m_pPainter->setWorldTransform(QTransform(scale * stretch, 0, 0, -scale, xs[i], ys[i]) * textToDevice);
        m_pPainter->drawText(QPointF(0, 0), strings[size_t(i)]);
    }
    m_pPainter->setFont(font);
    m_pPainter->setPen(pen);
    m_pPainter->setWorldTransform(old);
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
    SharedImages& images = Images();
    {
        QMutexLocker lock(&images.mutex);
        auto seen = images.byKey.constFind(image.cacheKey());
        if (seen != images.byKey.constEnd())
            return seen.value();
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const int header[4] = {image.width(), image.height(), int(image.format()), int(image.bytesPerLine())};
    hash.addData(reinterpret_cast<const char*>(header), sizeof(header));
    for (QRgb colour : image.colorTable())
        hash.addData(reinterpret_cast<const char*>(&colour), sizeof(colour));
    const int rowBytes = (image.width() * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    const QByteArray key = hash.result();
    QMutexLocker lock(&images.mutex);
    auto known = images.byPixels.constFind(key);
    if (images.byKey.size() >= kMaxSharedKeys)
        images.byKey.clear();
    if (known != images.byPixels.constEnd()) {
        images.byKey.insert(image.cacheKey(), known.value());
        return known.value();
    }
    if (images.bytes + image.sizeInBytes() > kMaxSharedBytes) {
        images.byPixels.clear();
        images.byKey.clear();
        images.bytes = 0;
    }
    // A copy of its own: the image may wrap a bitmap that is freed after this draw.
    QImage kept = image.copy();
    images.byPixels.insert(key, kept);
    images.byKey.insert(image.cacheKey(), kept);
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
