// The Qt render device: the engine draws pages straight onto a borrowed QPainter.
#pragma once

#include <QPainter>
#include <QRawFont>

#include <map>

#include "engine/api/fpdfview.h"
#include "engine/core/fx_string.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/fx_renderdevice.h"
#include "engine_ext/render/qtprintfonts.h"

// Driver over a borrowed painter. Answers as a printer-class device (class 2, 8 bpp, render
// caps 2) without read-back, and sends rectangle paths through DrawPath. Separable blend modes
// (Multiply, Screen, Darken, Lighten and the others QPainter composes) are painted with the
// painter's composition modes, as the bitmap device paints them, when the painter's paint
// engine offers blend modes; on one without them they are refused and the engine paints normally.
class CFX_Font;

class QtDeviceDriver : public CFX_PainterDriver {
public:
    explicit QtDeviceDriver(QPainter* painter);
    ~QtDeviceDriver() override;

    int GetDeviceCaps(int capsId) const override;
    bool SetPixel(int, int, uint32_t, int, void*) override { return false; }
    bool GetDIBits(CFX_DIBitmap*, int, int, void*) override { return false; }
    CFX_DIBitmap* GetBackDrop() override { return nullptr; }
    // On the Qt PDF writer (a PDF file or a printer queue): filled text becomes text of embedded
    // fonts, the font's own program and the fallback faces of glyphs it lacks, each glyph drawn
    // at the width the document gives it. charPos holds FXTEXT_CHARPOS entries in text space,
    // font is the CFX_Font, cache the CPDF_Font whose codes the entries show (or null),
    // object2Device maps text space to the device.
    bool DrawDeviceText(int nChars, const void* charPos, void* font, void* cache, const CFX_Matrix* object2Device,
                        float fontSize, uint32_t color, int alphaFlag, void* iccTransform) override;
    // On the Qt PDF writer: the text in an installed sans-serif font with a transparent pen,
    // each text stretched to its width.
    void DrawTextLayer(int nChars, const CFX_WideString* texts, const float* xs, const float* ys,
                       const float* widths, const CFX_Matrix& text2Device, float fontSize) override;
    bool CanDrawNormalText() const override { return true; }
    bool CanFillRectPaths() const override { return false; }

protected:
    bool SupportsBlend() const override;
    // On the Qt PDF writer: images go out as objects, and the same pixels as the same QImage
    // for the whole process (a bounded cache), which the writer writes once per file.
    bool WritesImageObjects() const override;
    QImage Shared(const QImage& image) override;

private:
    PrintFontGlyphs& PrintFont(CFX_Font* program);
    // The fonts of printed text, by the engine font, for the page this driver draws.
    std::map<const CFX_Font*, PrintFontGlyphs> m_PrintFonts;
};

// The driver that also draws bitmaps (the only one ever created).
class QtDisplayDriver final : public QtDeviceDriver {
public:
    explicit QtDisplayDriver(QPainter* painter) : QtDeviceDriver(painter) {}
    bool StretchDIBits(const CFX_DIBitmap* bitmap, uint32_t color, int destLeft, int destTop, int destWidth,
                       int destHeight, const FX_RECT* clipRect, uint32_t flags, int alphaFlag, void* iccTransform,
                       int blendType) override;
};

class CFX_QtDevice : public CFX_RenderDevice {
public:
    // The painter is borrowed: never begun, ended or deleted here.
    explicit CFX_QtDevice(QPainter* painter);
    ~CFX_QtDevice() override;
};

// Renders a page's content (and with flag 0x1 its annotations) onto the painter; the
// parameters are those of the bitmap render entry with a painter in place of the bitmap.
void RenderPageToQtDevice(void* annotList, QPainter* painter, FPDF_PAGE page, int startX, int startY, int sizeX,
                          int sizeY, const FX_RECT& clip, int rotate, int flags, uint32_t foreColour,
                          uint32_t backColour);

// Draws the form-field widgets of a page on the painter (after its content), with the form's
// highlight; the last argument is the rotation in quarter turns.
void DrawFormFieldsToQtDevice(FPDF_FORMHANDLE formHandle, QPainter* painter, FPDF_PAGE page, int startX, int startY,
                              int sizeX, int sizeY, const FX_RECT& clip, int rotate);

// An image file read with Qt's image readers as a new bitmap (1-bit mask for monochrome
// images, 32-bit RGB, or ARGB with alpha); null when unreadable or too large. Takes over
// the path string and deletes it.
CFX_DIBitmap* LoadImageToDIBitmap(CFX_WideString* path);
