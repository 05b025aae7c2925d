/*
 * Edits the image object behind a shape: its placement matrix, and its pixels, which pass between
 * engine bitmaps and QImage. GetImage decodes to either a 1-bit or an ARGB QImage, and
 * BitmapFromQImage turns a QImage back into an engine bitmap for storing. SetImage and
 * OptimizeImage store through WriteImage, which normally puts a fresh engine image in place first
 * and records the object numbers of the one it replaces, to be collected with TakeReplacedObjNums.
 * ConvertImage writes into the current image instead. SetMatrix and Rotate recompute the object's
 * box before the shape's bounds.
 */
#include "shapes/pdfshapeimage.h"

#include <cmath>
#include <cstring>

#include "app/util/uitext.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "shapes/shaperesize.h"

namespace {

// The cut is on weighted brightness, not on the colour itself: pure red has a qGray of 87 and
// counts as black.
bool IsBlack(QRgb pixel) {
    return qGray(pixel) < 128;
}

// A Mono QImage of a bitmap's 1-bit rows; set bits are black when mask (paint), else white.
QImage MonoFromBits(const CFX_DIBitmap& bits, bool mask) {
    QImage out(bits.GetWidth(), bits.GetHeight(), QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable(mask ? QVector<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                           : QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Only the bytes that hold pixels are copied, because the two row strides may differ: a width
    // of 10 needs (10 + 7) / 8 = 2 bytes, while QImage pads its rows to 4.
    const int rowBytes = (bits.GetWidth() + 7) / 8;
    for (int y = 0; y < bits.GetHeight(); ++y)
        std::memcpy(out.scanLine(y), bits.GetScanline(y), size_t(rowBytes));
    return out;
}

// An 8-bit mask as Mono: alpha of half or more paints.
QImage MonoFromAlpha(const CFX_DIBitmap& mask) {
    QImage out(mask.GetWidth(), mask.GetHeight(), QImage::Format_Mono);
    if (out.isNull())
        return out;
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // A new QImage starts with undefined pixels, and the loop only sets the painting ones, so the
    // rest must be cleared to index 0 (white) first.
    out.fill(0);
    for (int y = 0; y < mask.GetHeight(); ++y)
        for (int x = 0; x < mask.GetWidth(); ++x)
            if ((mask.GetPixel(x, y) >> 24) >= 128)
                out.setPixel(x, y, 1);
    return out;
}

// Converts the caller's bitmap in place when it is not ARGB yet. A null image means that the
// conversion or the allocation failed.
QImage ArgbFromBitmap(CFX_DIBitmap& bitmap) {
    if (bitmap.GetFormat() != FXDIB_Argb && !bitmap.ConvertFormat(FXDIB_Argb))
        return QImage();
    QImage out(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    // The shorter of the two strides bounds the copy, so neither buffer is overrun.
    const size_t row = size_t(std::min(bitmap.GetPitch(), int(out.bytesPerLine())));
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        std::memcpy(out.scanLine(y), bitmap.GetScanline(y), row);
    return out;
}

// Whether a JPEG layer is among the image's filters (alone, or under Flate as some writers store it).
bool HasJpegFilter(const CPDF_Dictionary* dict) {
    // The entry may be a single name or an array of names. An array of FlateDecode and DCTDecode
    // counts as JPEG, as does the short name DCT.
    const CPDF_Object* filter = dict ? dict->GetElementValue("Filter") : nullptr;
    if (filter && filter->IsName())
        return filter->GetString() == "DCTDecode" || filter->GetString() == "DCT";
    const CPDF_Array* array = filter ? filter->AsArray() : nullptr;
    for (int i = 0; array && i < array->GetCount(); ++i)
        if (array->GetStringAt(i) == "DCTDecode" || array->GetStringAt(i) == "DCT")
            return true;
    return false;
}

}  // namespace

// Returns null for a null source or a failed allocation. The asMask flag matters only for 1-bit
// sources; other formats ignore it.
std::unique_ptr<CFX_DIBitmap> BitmapFromQImage(const QImage& source, bool asMask) {
    if (source.isNull())
        return nullptr;
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    const int w = source.width(), h = source.height();
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB) {
        // Bits by what the pixels look like, whatever the colour table's order.
        if (!bitmap->Create(w, h, asMask ? FXDIB_1bppMask : FXDIB_1bppRgb))
            return nullptr;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = bitmap->GetScanline(y);
            // Bits are only ever switched on below, so the row has to start at zero.
            std::memset(row, 0, size_t(bitmap->GetPitch()));
            for (int x = 0; x < w; ++x) {
                const bool black = IsBlack(source.pixel(x, y));
                // The sense of a bit differs by target: in a mask a set bit paints, so black sets
                // it; in a 1-bit picture a set bit is white. Pixel x = 10 goes to byte 1 as 0x80
                // >> 2 = 0x20.
                if (asMask ? black : !black)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        return bitmap;
    }
    QImage image;
    FXDIB_Format format = FXDIB_Argb;
    if (source.format() == QImage::Format_RGB32) {
        image = source;
        format = FXDIB_Rgb32;
    } else if (source.format() == QImage::Format_Grayscale8) {
        image = source;
        format = FXDIB_8bppRgb;
    } else {
        // RGB16 and every other form are widened to 32 bits first.
        image = source.convertToFormat(QImage::Format_ARGB32);
    }
    if (image.isNull() || !bitmap->Create(w, h, format))
        return nullptr;
    const size_t row = size_t(std::min(bitmap->GetPitch(), int(image.bytesPerLine())));
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap->GetScanline(y), image.constScanLine(y), row);
    return bitmap;
}

PdfShapeImage::PdfShapeImage(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large, double z,
                             int rot)
    : PDFShape(object, box, large, z, rot) {}

PdfShapeImage::~PdfShapeImage() = default;

CPDF_ImageObject* PdfShapeImage::GetImageObject() const {
    return pageObject && pageObject->IsImage() ? static_cast<CPDF_ImageObject*>(pageObject) : nullptr;
}

// The steps hold the raw image pointer without a null check, so callers test GetImageObject first
// and use the steps at once, while the object exists.
ShapeResizeSteps PdfShapeImage::ResizeSteps() {
    CPDF_ImageObject* image = GetImageObject();
    ShapeResizeSteps steps;
    steps.scale = [image](double sx, double sy) {
        // The scaling is about the page origin, so it moves the image as well: an offset of 100
        // scaled by 2 becomes 200. The separate shift step can then bring it back into place.
        image->m_Matrix.Concat(CFX_Matrix(float(sx), 0, 0, float(sy), 0, 0));
        image->CalcBoundingBox();
    };
    steps.shift = [image](double dx, double dy) {
        image->m_Matrix.Concat(CFX_Matrix(1, 0, 0, 1, float(dx), float(dy)));
        image->CalcBoundingBox();
    };
    steps.viewBounds = [this, image] { return ObjectViewBounds(*this, image); };
    return steps;
}

void PdfShapeImage::SetWidth(double width) {
    if (GetImageObject())
        ResizeAlongView(*this, true, width, ResizeSteps());
}

void PdfShapeImage::SetHeight(double height) {
    if (GetImageObject())
        ResizeAlongView(*this, false, height, ResizeSteps());
}

void PdfShapeImage::FitToRect(const QRectF& target) {
    if (!GetImageObject())
        return;
    ShapeResizeSteps steps = ResizeSteps();
    steps.withClip = false;
    FitShapeToRect(*this, target, steps);
}

CFX_Matrix PdfShapeImage::GetMatrix() {
    CPDF_ImageObject* image = GetImageObject();
    return image ? image->m_Matrix : CFX_Matrix();
}

void PdfShapeImage::SetMatrix(double a, double b, double c, double d, double e, double f) {
    CPDF_ImageObject* image = GetImageObject();
    if (!image)
        return;
    // Replaces the whole placement, narrowed to single precision. The object's box has to be
    // recomputed before UpdateBounds takes over the new position.
    image->m_Matrix = CFX_Matrix(float(a), float(b), float(c), float(d), float(e), float(f));
    image->CalcBoundingBox();
    UpdateBounds();
}

void PdfShapeImage::Rotate(double degrees) {
    CPDF_ImageObject* image = GetImageObject();
    if (!image)
        return;
    const QRectF before = boundsF;
    CFX_Matrix& m = image->m_Matrix;
    // Swapping b and c transposes the linear part, so the prepended turn ends up as the opposite
    // turn applied after the image's own matrix, with e and f unchanged. For a = 2, d = 1 and 90
    // degrees the result is a = 0, b = -2, c = 1, d = 0: the width axis now points down the page.
    std::swap(m.b, m.c);
    m.Concat(ShapeRotationMatrix(degrees), true);
    std::swap(m.b, m.c);
    image->CalcBoundingBox();
    UpdateBounds();
    // The image turns about its centre.
    MoveTo(QPointF(before.center().x() - boundsF.width() / 2, before.center().y() - boundsF.height() / 2));
}

QString PdfShapeImage::GetTypeName() {
    return UiText::Image();
}

// Gives 0 when there is no image stream; an inline image's stream has number 0 too.
FX_DWORD PdfShapeImage::GetObjNum() {
    CPDF_ImageObject* image = GetImageObject();
    CPDF_Stream* stream = image && image->m_pImage ? image->m_pImage->GetStream() : nullptr;
    return stream ? stream->GetObjNum() : 0;
}

QImage PdfShapeImage::GetImage(bool* isMask, const CPDF_Dictionary* resources) {
    // Cleared before any early return, so a failed load also reports no mask.
    if (isMask)
        *isMask = false;
    CPDF_ImageObject* object = GetImageObject();
    if (!object || !object->m_pImage)
        return QImage();
    CPDF_ImageLoadResult result;
    if (!object->m_pImage->LoadDIBSource(&result, resources, true) || !result.m_pBitmap ||
        !result.m_pBitmap->GetBuffer())
        return QImage();
    CFX_DIBitmap& s = *result.m_pBitmap;
    CFX_DIBitmap* k = result.m_pMask.get();
    // Without a palette the bits are taken as they stand. This return comes before the separate
    // mask in k is looked at.
    if (s.GetBPP() == 1 && s.GetPalette().empty()) {
        if (isMask)
            *isMask = s.IsAlphaMask();
        return MonoFromBits(s, s.IsAlphaMask());
    }
    // A 1-bit image of black and white (a scan, in either sense of its bits) stays bilevel.
    const std::vector<uint32_t>& palette = s.GetPalette();
    auto pure = [](uint32_t argb) { return (argb & 0xFFFFFF) == 0 || (argb & 0xFFFFFF) == 0xFFFFFF; };
    // The palette may run black to white or white to black, and its own order is kept as the
    // colour table. An image with a mask is excluded, since a 1-bit result with two opaque colours
    // has no room for its transparency.
    if (s.GetBPP() == 1 && palette.size() == 2 && pure(palette[0]) && pure(palette[1]) &&
        (palette[0] & 0xFFFFFF) != (palette[1] & 0xFFFFFF) && (!k || !k->GetBuffer())) {
        QImage out = MonoFromBits(s, false);
        out.setColorTable({QRgb(palette[0] | 0xFF000000u), QRgb(palette[1] | 0xFF000000u)});
        return out;
    }
    if (!k || !k->GetBuffer())
        return ArgbFromBitmap(s);
    // A one-pixel image under a larger mask (the loader may have stretched it to the mask).
    const QSize own = GetPixelSize();
    // A 1 x 1 image under an 800 x 600 soft mask is only a colour source, so the result is the 800
    // x 600 mask made bilevel. The size comes from GetPixelSize, not from the decoded bitmap,
    // which may already be stretched.
    const bool tinyImage = own == QSize(1, 1) && (k->GetWidth() > 1 || k->GetHeight() > 1);
    if (k->GetBPP() == 1 || tinyImage) {
        // The mask carries the picture.
        if (isMask)
            *isMask = k->IsAlphaMask();
        return k->GetBPP() == 1 ? MonoFromBits(*k, k->IsAlphaMask()) : MonoFromAlpha(*k);
    }
    // LoadChannel puts the soft mask into the alpha channel, so the bitmap needs one first.
    if (s.GetFormat() != FXDIB_Argb && !s.ConvertFormat(FXDIB_Argb))
        return QImage();
    if (!s.LoadChannel(*k))
        return QImage();
    return ArgbFromBitmap(s);
}

// Runs a store operation against a newly installed engine image. The image object is used
// unchecked, so callers make sure that it exists; old keeps the former image alive while write
// runs.
bool PdfShapeImage::WriteImage(CPDF_Document* document, const std::function<bool(CPDF_Image*)>& write) {
    CPDF_ImageObject* object = GetImageObject();
    std::shared_ptr<CPDF_Image> old = object->m_pImage;
    const int oldImage = replacedImageObjNum, oldMask = replacedMaskObjNum;
    ReplaceEngineImage(document);
    if (!object->m_pImage)
        object->m_pImage = std::make_shared<CPDF_Image>(document);
    if (write(object->m_pImage.get()))
        return true;
    // A failed write leaves the object with the image it had.
    object->m_pImage = old;
    replacedImageObjNum = oldImage;
    replacedMaskObjNum = oldMask;
    return false;
}

// Installs an empty engine image for the next write, so the old stream is not written over. With
// no document or no stream dictionary the object keeps its current image and the recorded numbers
// stay as they were.
void PdfShapeImage::ReplaceEngineImage(CPDF_Document* document) {
    CPDF_ImageObject* object = GetImageObject();
    if (!document || !object)
        return;
    CPDF_Stream* stream = object->m_pImage ? object->m_pImage->GetStream() : nullptr;
    CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    if (!dict)
        return;
    // An inline image's stream has no number to hand back.
    if (stream->GetObjNum() != 0) {
        CPDF_Object* mask = dict->GetElementValue("Mask");
        // A mask that is a direct value, such as a colour-key array, has no object number and is
        // recorded as -1.
        replacedMaskObjNum = mask && mask->GetObjNum() ? int(mask->GetObjNum()) : -1;
        replacedImageObjNum = int(stream->GetObjNum());
    }
    object->m_pImage = std::make_shared<CPDF_Image>(document);
}

bool PdfShapeImage::SetImage(const QImage& image, bool asMask, bool normalisePlacement, CPDF_Document* document) {
    CPDF_ImageObject* object = GetImageObject();
    if (image.isNull() || !object)
        return false;
    std::unique_ptr<CFX_DIBitmap> bitmap = BitmapFromQImage(image, asMask);
    if (!bitmap)
        return false;
    // Tiny images are not worth lossy coding: 16 x 7 = 112 pixels is small, 16 x 8 = 128 is not.
    // The 64-bit product cannot overflow.
    const bool small = qint64(image.width()) * image.height() < 128;
    int flags = PDF_IMAGE_LOSSY_COMPRESS;
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB)
        flags = small ? PDF_IMAGE_LOSSLESS_COMPRESS : PDF_IMAGE_LOSSY_COMPRESS;
    else if (small)
        flags = PDF_IMAGE_NO_COMPRESS;
    CPDF_ImageSetParam param;
    param.m_Quality = 90;
    if (!WriteImage(document, [&](CPDF_Image* target) {
            return target->SetImage(bitmap.get(), flags, nullptr, nullptr, &param);
        }))
        return false;
    // Done only after a successful write, so a failure leaves the placement alone. A turned,
    // skewed or mirrored matrix is replaced by an upright one of the bounds' size at the object's
    // left and bottom.
    const CFX_Matrix& m = object->m_Matrix;
    if (normalisePlacement && !(m.a >= 0 && m.d >= 0 && m.b == 0 && m.c == 0))
        object->m_Matrix = CFX_Matrix(float(boundsF.width()), 0, 0, float(boundsF.height()), object->m_Left,
                                      object->m_Bottom);
    return true;
}

// Mode 1 stores grey with the alpha as a separate mask; mode 2 stores a 1-bit mask whose black
// pixels paint. Other modes, and images that are already 1-bit, are left unchanged.
void PdfShapeImage::ConvertImage(int mode) {
    CPDF_ImageObject* object = GetImageObject();
    if (!object || !object->m_pImage || (mode != 1 && mode != 2))
        return;
    const QImage image = GetImage(nullptr);
    if (image.isNull() || image.format() == QImage::Format_Mono)
        return;
    if (mode == 1) {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        // Grayscale8 carries no alpha, so it is taken from the decoded image rather than from
        // gray.
        const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
        std::unique_ptr<CFX_DIBitmap> content = BitmapFromQImage(gray, false);
        auto mask = std::make_unique<CFX_DIBitmap>();
        if (!content || alpha.isNull() || !mask->Create(alpha.width(), alpha.height(), FXDIB_8bppMask))
            return;
        for (int y = 0; y < alpha.height(); ++y)
            std::memcpy(mask->GetScanline(y), alpha.constScanLine(y), size_t(alpha.width()));
        object->m_pImage->SetImage(content.get(), PDF_IMAGE_LOSSY_COMPRESS, nullptr,
                                   image.hasAlphaChannel() ? mask.get() : nullptr);
        return;
    }
    const QImage mono = image.convertToFormat(QImage::Format_Mono);
    std::unique_ptr<CFX_DIBitmap> content = BitmapFromQImage(mono, true);
    if (content)
        object->m_pImage->SetImage(content.get(), PDF_IMAGE_LOSSLESS_COMPRESS);
}

// Resamples and recodes the image by the given settings, and returns true only if a new image was
// stored. A caller may pass pixels it has already decoded together with their isMask; a null image
// is loaded here and overwrites isMask.
bool PdfShapeImage::OptimizeImage(const OptimizeOptions& settings, CPDF_Document* document, QImage image,
                                  bool isMask) {
    CPDF_ImageObject* object = GetImageObject();
    if (!object || !object->m_pImage)
        return false;
    const QSize pixels = GetPixelSize();
    const qint64 area = qint64(pixels.width()) * pixels.height();
    // Small inline images are skipped: under 512 pixels whatever the coding, and under 10000 when
    // already fax-coded.
    if (object->m_pImage->IsInline()) {
        if (area < 512)
            return false;
        if (GetImageFilter() == "CCITTFaxDecode" && area < 10000)
            return false;
    } else if (!object->m_pImage->GetStream()) {
        return false;
    }
    if (image.isNull())
        image = GetImage(&isMask);
    if (image.isNull())
        return false;

    bool mono = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
    // A 1-bit grey image (a fax or Group 4 scan) may decode through its palette into colour
    // pixels; it is still a black-and-white image and is stored as one.
    if (!mono && !isMask && image.width() > 0) {
        const CPDF_Dictionary* dict = object->m_pImage->GetDict();
        if (dict && dict->GetIntegerBy("BitsPerComponent") == 1 && dict->GetNameBy("ColorSpace") == "DeviceGray") {
            // A plain threshold keeps text and line edges sharp, where the default diffusion would
            // scatter dots.
            image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
            mono = !image.isNull();
        }
    }
    // Pixels per point along the longer side of the bounds. A 2550 x 3300 scan on 612 x 792 points
    // has 3300 / 792 = 4.17, which is 300 dpi.
    const double density = boundsF.width() > boundsF.height() ? image.width() / boundsF.width()
                                                              : image.height() / boundsF.height();
    // 100 pixels per point is 7200 dpi, so with neither option chosen hardly any image is reduced.
    double target = 100;
    // Pixels per point of a target resolution, below 72 dpi as well (taking 72 / dpi there made a
    // 50-dpi target keep twice the pixels of a 100-dpi one).
    auto fromDpi = [](int dpi) { return std::max(dpi, 1) / 72.0; };
    if (mono && settings.optimiseMono)
        target = fromDpi(settings.monoDpi);
    else if (settings.optimiseColour)
        target = fromDpi(settings.colourDpi);

    QImage result = image;
    if (density > target && image.width() > 12 && image.height() > 12) {
        // For the 300-dpi scan and a 150-dpi target the factor is 4.17 / 2.08 = 2, giving 1275 x
        // 1650. Very flat images can round to 0 on one side and are raised to 1; results of 128
        // pixels or fewer are not scaled at all.
        const double f = density / target;
        int w = int(std::lround(image.width() / f));
        int h = int(std::lround(image.height() / f));
        if (w < 2)
            w = 1;
        if (h < 2)
            h = 1;
        if (qint64(w) * h > 128) {
            result = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Smooth scaling yields intermediate greys, and BitmapFromQImage picks its 1-bit path
            // by format, so the result must be made Mono again.
            if (mono && settings.optimiseMono)
                result = result.convertToFormat(QImage::Format_Mono);
        }
    }
    const qint64 resultArea = qint64(result.width()) * result.height();
    // A black-and-white image that keeps its size and already has the chosen coding would come
    // back as it is: JBIG2 (3) and CCITT (5) are lossless here.
    if (mono && settings.optimiseMono && result.size() == image.size()) {
        const QString filter = GetImageFilter();
        if ((settings.monoFormat == 3 && filter == "JBIG2Decode") || (settings.monoFormat == 5 && filter == "CCITTFaxDecode"))
            return false;
    }
    // A JPEG image that keeps its size would only lose quality and grow by being encoded again.
    if (!mono && result.size() == image.size() && settings.colourFormat == 1 &&
        HasJpegFilter(object->m_pImage->GetDict()))
        return false;

    // Decide the storage first: nothing is replaced unless it will be written.
    enum class Store { None, CCITT, Lossy, Lossless, Uncompressed } store = Store::None;
    // Below 128 pixels the chosen format gives way to mode 0. A format number with no branch here
    // leaves None, and the image stays untouched.
    if (mono && settings.optimiseMono) {
        const int mode = resultArea < 128 ? 0 : settings.monoFormat;
        if (mode == 5)
            // Rows too few for the fax encoder are kept losslessly instead.
            store = resultArea > 128 ? Store::CCITT : Store::Lossless;
        else if (mode == 3)
            store = Store::Lossy;
        else if (mode == 0)
            store = Store::Lossless;
    } else if (!mono && result.format() >= QImage::Format_Indexed8 && settings.optimiseColour) {
        const int mode = resultArea < 128 ? 0 : settings.colourFormat;
        if (mode == 1)
            store = Store::Lossy;
        else if (mode == 0)
            store = Store::Uncompressed;
    }
    if (store == Store::None)
        return false;
    // Built before WriteImage, so a failed conversion returns while the old image is still in
    // place.
    std::unique_ptr<CFX_DIBitmap> bitmap = BitmapFromQImage(result, mono && isMask);
    if (!bitmap)
        return false;

    CPDF_ImageSetParam param;
    param.m_Quality = mono ? 90 : settings.jpegQuality;
    return WriteImage(document, [&](CPDF_Image* target) {
        switch (store) {
        case Store::CCITT:
            if (!target->SetCCITTG4Image(bitmap.get()))
                return false;
            target->SetInline(false);
            return true;
        case Store::Lossy:
            return target->SetImage(bitmap.get(), PDF_IMAGE_LOSSY_COMPRESS, nullptr, nullptr, &param);
        case Store::Lossless:
            return target->SetImage(bitmap.get(), PDF_IMAGE_LOSSLESS_COMPRESS);
        case Store::Uncompressed:
            return target->SetImage(bitmap.get(), PDF_IMAGE_NO_COMPRESS);
        case Store::None:
            break;
        }
        return false;
    });
}

QString PdfShapeImage::GetImageFilter() const {
    CPDF_ImageObject* object = GetImageObject();
    if (!object || !object->m_pImage)
        return QString();
    return QString::fromLatin1(object->m_pImage->GetFilterName().c_str());
}

// With no image this is the default QSize of -1 x -1, not 0 x 0, so test isEmpty or isValid before
// multiplying the sides.
QSize PdfShapeImage::GetPixelSize() const {
    CPDF_ImageObject* object = GetImageObject();
    if (!object || !object->m_pImage)
        return QSize();
    return QSize(object->m_pImage->GetPixelWidth(), object->m_pImage->GetPixelHeight());
}

// The image number is handed over once: it is read, then reset to -1, so a second call gives -1
// unless another replacement was recorded in between. Pass null when the mask's number is not
// wanted.
int PdfShapeImage::TakeReplacedObjNums(int* maskObjNum) {
    const int image = replacedImageObjNum;
    if (maskObjNum)
        *maskObjNum = replacedMaskObjNum;
    replacedImageObjNum = -1;
    return image;
}
