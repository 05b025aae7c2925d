// Page interpreter of the XPS import: FixedPage, Canvas, Path, Glyphs, resource dictionaries and
// brushes, turned into calls on the drawing device.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <vector>

#include "convert/xps/xpspackage.h"
#include "convert/xps/xpstypes.h"
#include "convert/xps/xpsvalues.h"
#include "convert/xps/xpsxml.h"

class XpsDevice;

// Deepest nesting of canvases and visual brushes drawn; deeper content is skipped.
constexpr int kXpsMaxDepth = 64;
// Deepest nesting of opacity masks applied (a mask drawn inside a mask's brush, and so on);
// deeper masks are left out and their content drawn without them.
constexpr int kXpsMaxMaskDepth = 8;
// Most opacity masks one page applies; masks beyond are left out.
constexpr int kXpsMaxMasks = 500;
// Most tiles one tiling brush draws.
constexpr int kXpsMaxTiles = 10000;
// Largest image decoded, in pixels (read from the header before decoding).
constexpr qint64 kXpsMaxImagePixels = 50LL * 1000 * 1000;

class XpsPageReader {
public:
    XpsPageReader(XpsDevice* device, XpsPackage* package) : m_pDevice(device), m_pPackage(package) {}

    void RenderPage(XpsDocument* document, XpsPageEntry* page);
    void RenderCanvas(const Matrix6& ctm, const QByteArray& base, XpsResource* dict, const XmlElement* element);
    void RenderPath(const Matrix6& ctm, const QByteArray& base, XpsResource* dict, const XmlElement* element);
    void RenderGlyphs(const Matrix6& ctm, const QByteArray& base, XpsResource* dict, const XmlElement* element);

    void ParseBrush(const Matrix6& ctm, const Rect& area, const QByteArray& base, XpsResource* dict,
                    const XmlElement* brush);
    void ParseTilingBrush(const Matrix6& ctm, const Rect& area, const QByteArray& base, XpsResource* dict,
                          const XmlElement* brush, const XmlElement* visual, const QImage* image);

    // 0 and the dictionary, or -1.
    int ParseResourceDictionary(const QByteArray& base, const XmlElement* element, XpsResource** result);

private:
    // Opacity and OpacityMask of a Canvas, Path or Glyphs element. While a group is open the
    // element's content goes into it; a solid colour mask only scales the opacity.
    struct OpacityGroup {
        bool open = false;
        bool hidden = false;  // fully transparent: nothing to draw
        float opacity = 1;
        XmlElement* mask = nullptr;
        QByteArray maskBase;
    };
    OpacityGroup BeginOpacity(XpsResource* dict, const QByteArray& base, const XmlElement* element,
                              const QByteArray& kind);
    // Ends the group and paints it at its opacity through its mask brush, laid out under m.
    void EndOpacity(const OpacityGroup& group, const Matrix6& m, XpsResource* dict);
    // Pushes the clip of an element (attribute or element form) under m; false when it has none.
    bool PushElementClip(const XpsResource* dict, const char* clip, const XmlElement* clipElement, const Matrix6& m);
    // Makes a colour text the document's current colour, its alpha replaced by opacity when given.
    void SetCurrentColour(const char* colour, const char* opacity);
    void RenderChild(const Matrix6& ctm, const QByteArray& base, XpsResource* dict, const XmlElement* element);
    void ParseGradientBrush(const Matrix6& ctm, const XpsResource* dict, const XmlElement* brush, bool radial);
    QImage LoadImage(const QByteArray& base, const char* source);
    void PaintTile(const Matrix6& m, int mode, const Rect& viewbox, const QByteArray& base, XpsResource* dict,
                   const XmlElement* visual, const QImage* image);

    XpsDevice* m_pDevice;
    XpsPackage* m_pPackage;
    XpsDocument* m_pDocument = nullptr;
    int m_Depth = 0;
    int m_MaskDepth = 0;
    int m_Masks = 0;
    // The page in its own units.
    Rect m_PageArea{0, 0, 0, 0};
    QHash<QByteArray, QImage> m_Images;
    qint64 m_ImagePixels = 0;
};

// Sorted, clipped and padded stops (at most capacity - 2 taken).
int ParseGradientStops(const XmlElement* first, std::vector<GradientStop>* stops, int capacity = 256);
