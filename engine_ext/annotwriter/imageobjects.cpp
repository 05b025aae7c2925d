// Image objects from QImages and image files, bitmap copies, and the page view's name tables.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QObject>
#include <algorithm>
#include <cstring>

#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

namespace {

// Largest image file read whole for embedding.
constexpr qint64 kMaxImageFileSize = qint64(1) << 30;

// Maps the unit square in which PDF images are drawn to one unit per pixel, with position as the
// top left corner. The size of position is not used. A 200 by 100 image at (50, 700) gets its
// lower left corner at (50, 600) and reaches up to 700.
void Place(CPDF_ImageObject* object, int width, int height, const QRectF& position) {
    object->m_Matrix = CFX_Matrix(float(width), 0, 0, float(height), float(position.x()),
                                  float(position.y() - height));
    object->CalcBoundingBox();
}

}  // namespace

// Brings the image into one of three pixel layouts, wraps those pixels in an engine bitmap and
// lets CPDF_Image encode them into a new image object. The caller owns the result; null means a
// missing document, an empty image or a step that failed.
std::unique_ptr<CPDF_ImageObject> CreateImageObject(const QImage& image, CPDF_Document* doc, const QRectF& position,
                                                    bool lossless) {
    if (!doc || image.isNull())
        return nullptr;
    // Bilevel and grey images keep their depth; everything else goes in colour.
    QImage pixels = image;
    const QImage::Format format = pixels.format();
    // MonoLSB holds the leftmost pixel in the lowest bit of a byte, Mono in the highest, so the
    // bits have to be reordered before they can pass as Mono.
    if (format == QImage::Format_MonoLSB)
        pixels = pixels.convertToFormat(QImage::Format_Mono);
    else if (format != QImage::Format_Mono && format != QImage::Format_ARGB32 && format != QImage::Format_Grayscale8)
        pixels = pixels.convertToFormat(pixels.isGrayscale() && !pixels.hasAlphaChannel() ? QImage::Format_Grayscale8
                                                                                         : QImage::Format_ARGB32);
    // convertToFormat gives a null image when it cannot allocate the new pixels.
    if (pixels.isNull())
        return nullptr;

    CFX_DIBitmap bitmap;
    FXDIB_Format bitmapFormat = FXDIB_Argb;
    if (pixels.format() == QImage::Format_Mono)
        bitmapFormat = FXDIB_1bppRgb;
    else if (pixels.format() == QImage::Format_Grayscale8)
        bitmapFormat = FXDIB_8bppRgb;
    // The bitmap is handed the image's own buffer, so pixels has to stay alive and unchanged while
    // bitmap is in use; constBits avoids a detaching copy. The stride is passed along because
    // QImage pads rows to 32 bits: a Mono row of 10 pixels takes 4 bytes, not 2.
    if (!bitmap.Create(pixels.width(), pixels.height(), bitmapFormat, const_cast<uchar*>(pixels.constBits()),
                       pixels.bytesPerLine()))
        return nullptr;
    if (bitmapFormat == FXDIB_1bppRgb) {
        std::vector<uint32_t> palette;
        for (QRgb c : pixels.colorTable())
            palette.push_back(uint32_t(c));
        // Only a full pair of colours is set, as one bit per pixel can select just two entries.
        if (palette.size() == 2)
            bitmap.SetPalette(palette);
    }

    auto object = std::make_unique<CPDF_ImageObject>();
    object->DefaultStates();
    object->m_pImage = std::make_shared<CPDF_Image>(doc);
    CPDF_ImageSetParam param;
    // The product is taken in 64 bits so that large sides cannot overflow int. A Mono image of 16
    // by 8 has 128 pixels and still gets the parameter block; one of 16 by 9 has 144 and gets null
    // instead.
    const bool bigMono = pixels.format() == QImage::Format_Mono && qint64(pixels.width()) * pixels.height() > 128;
    const int flags = lossless ? PDF_IMAGE_LOSSLESS_COMPRESS : PDF_IMAGE_LOSSY_COMPRESS;
    if (!object->m_pImage->SetImage(&bitmap, flags, nullptr, nullptr, bigMono ? nullptr : &param))
        return nullptr;
    Place(object.get(), pixels.width(), pixels.height(), position);
    return object;
}

// Decodes the file first, which proves it readable and gives the resolution, then either embeds
// the JPEG bytes unchanged or goes through CreateImageObject. The resolution is only reported
// through dpi; the object is still placed at one unit per pixel, so any scaling is left to the
// caller.
std::unique_ptr<CPDF_ImageObject> CreateImageObjectFromFile(const QString& path,
                                                            CPDF_Document* doc,
                                                            const QRectF& position,
                                                            double* dpi) {
    if (!doc)
        return nullptr;
    QImage image;
    if (!image.load(path))
        return nullptr;
    if (dpi) {
        // There are 39.37 inches to the metre, so 3780 dots per metre come out as about 96 dpi. A
        // stored value of 1 or less counts as no resolution and is reported as 72. When the file
        // cannot be loaded, dpi is left untouched.
        const double dots = image.dotsPerMeterX() / 39.37007874015748;
        *dpi = image.dotsPerMeterX() <= 1 ? 72.0 : dots;
    }
    // JPEG files by their content, whatever their name: their bytes go in as they are.
    if (QImageReader::imageFormat(path) != "jpeg")
        return CreateImageObject(image, doc, position, true);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageFileSize)
        return nullptr;
    const QByteArray bytes = file.readAll();
    // A short read would embed a truncated JPEG, so it counts as a failure.
    if (bytes.size() != file.size())
        return nullptr;
    auto object = std::make_unique<CPDF_ImageObject>();
    object->DefaultStates();
    object->m_pImage = std::make_shared<CPDF_Image>(doc);
    if (!object->m_pImage->SetJpegImage(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())) ||
        !object->m_pImage->GetStream())
        return CreateImageObject(image, doc, position);  // a JPEG the embedder does not take
    // The size is taken from the embedded JPEG, so Place can run only after SetJpegImage has
    // succeeded.
    Place(object.get(), object->m_pImage->GetPixelWidth(), object->m_pImage->GetPixelHeight(), position);
    return object;
}

// Copies the area from (left, top) up to but not including (right, bottom) into a new image of
// that area's size. The area may stick out of the bitmap; width and height matter only when it is
// empty. Only 32-bit bitmaps are copied.
QImage BitmapToQImage(const CFX_DIBitmap* bitmap,
                      int width,
                      int height,
                      int left,
                      int top,
                      int right,
                      int bottom,
                      bool keepAlpha) {
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0)
        return QImage(width, height, QImage::Format_ARGB32);
    QImage image(w, h, QImage::Format_ARGB32);
    if (image.isNull() || !bitmap || !bitmap->GetBuffer() || bitmap->GetBPP() != 32)
        return image;
    const int stride = bitmap->GetPitch();
    // The columns that lie on the bitmap; the rest of each row stays transparent black. The
    // engine's 32-bit pixels are B, G, R, A in memory, the layout of ARGB32 on this byte order.
    const int x0 = std::min(w, std::max(0, -left)), x1 = std::max(x0, std::min(w, bitmap->GetWidth() - left));
    for (int y = 0; y < h; ++y) {
        const int sy = top + y;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
        if (sy < 0 || sy >= bitmap->GetHeight()) {
            std::fill(out, out + w, 0u);
            continue;
        }
        // With left = -3, w = 10 and a bitmap 5 wide, x0 is 3 and x1 is 8: columns 3 to 7 take the
        // bitmap's columns 0 to 4, and the rest is cleared here because a new QImage has undefined
        // content.
        std::fill(out, out + x0, 0u);
        std::fill(out + x1, out + w, 0u);
        const uint8_t* row = bitmap->GetBuffer() + size_t(sy) * size_t(stride) + size_t(left + x0) * 4;
        // Whole rows can be copied only if the alpha is wanted and the byte order matches.
        // Otherwise each pixel is put together by shifts, with the alpha forced to 255 when
        // keepAlpha is false.
        if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && keepAlpha) {
            memcpy(out + x0, row, size_t(x1 - x0) * 4);
            continue;
        }
        for (int x = x0; x < x1; ++x, row += 4)
            out[x] = (keepAlpha ? uint32_t(row[3]) << 24 : 0xFF000000u) | uint32_t(row[2]) << 16 |
                     uint32_t(row[1]) << 8 | row[0];
    }
    return image;
}

// The trigger number is the index into the table, so the order of the names must not change: 0 is
// "Mouse Enter", 20 is "Document Printed". Numbers outside the table give a null string.
QString GetTriggerName(int trigger) {
    static const char* const names[] = {"Mouse Enter",   "Mouse Exit",     "Mouse Down",     "Mouse Up",
                                        "On Receive Focus", "On Lose Focus", "Page Open",     "Page Close",
                                        "Page Visible",  "Page Invisible", "Open Page",      "Close Page",
                                        "KeyStroke",     "Format",         "Validate",       "Calculate",
                                        "Close Document", "Save Document", "Document Saved", "Print Document",
                                        "Document Printed"};
    if (trigger < 0 || trigger >= int(sizeof(names) / sizeof(names[0])))
        return QString();
    return QObject::tr(names[trigger]);
}

// Several types can share one label, as 1, 2 and 3 do, so the text cannot be turned back into a
// type. Type 0 has a label of its own, whereas an unlisted number gives a null string. The
// QStringLiteral names stay the same in every interface language.
QString GetActionTypeName(int type) {
    switch (type) {
        case 0:
            return QObject::tr("Unknown");
        case 1:
        case 2:
        case 3:
            return QObject::tr("Goto a Page View");
        case 4:
            return QObject::tr("Open/execute a File");
        case 5:
            return QObject::tr("Thread");
        case 6:
            return QObject::tr("Open a web link");
        case 7:
            return QObject::tr("Sound");
        case 8:
            return QObject::tr("Movie");
        case 9:
            return QObject::tr("Show/Hide fields");
        case 10:
            return QStringLiteral("Named");
        case 11:
            return QObject::tr("Submit Form");
        case 12:
            return QObject::tr("Reset Form");
        case 13:
            return QObject::tr("Import Data");
        case 14:
            return QObject::tr("Run a JavaScript");
        case 15:
            return QStringLiteral("SetOCGState");
        case 16:
            return QObject::tr("Rendition");
        case 17:
            return QStringLiteral("Trans");
        case 18:
            return QObject::tr("Goto 3D View");
        default:
            return QString();
    }
}

// Qt numbers its special keys from 0x01000000 upwards, so those the engine needs are translated
// one by one.
int QtKeyToEngineKey(int key) {
    switch (key) {
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Tab:
            return 9;
        case Qt::Key_Backspace:
            return 7;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_Print:
            return 42;
        case Qt::Key_Clear:
            return 12;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
        // Page Up and Page Down share the codes of the arrow keys, so the engine cannot tell them
        // apart.
        case Qt::Key_PageUp:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            return 40;
        case Qt::Key_Shift:
            return 41;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_CapsLock:
            return 0;
        case Qt::Key_ScrollLock:
            return 145;
        default:
            // Printable keys pass through because Qt numbers them by character: Qt::Key_A is 65. A
            // special key without a case, such as F1, keeps its large Qt value.
            return key;
    }
}
