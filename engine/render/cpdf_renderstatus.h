// Walks page objects and paints them on a device (internal to the renderer).
#pragma once

#include <QGradient>
#include <QImage>
#include <QPainterPath>
#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/page/cpdf_graphicstates.h"

class CFX_DIBitmap;
class CFX_RenderDevice;
class CPDF_CIDFont;
class CPDF_Color;
class CPDF_DocRenderData;
class CPDF_Font;
class CPDF_Form;
class CPDF_ImageObject;
class CPDF_PageObject;
class CPDF_PageObjectHolder;
class CPDF_PathObject;
class CPDF_Pattern;
class CPDF_RenderFont;
class CPDF_RenderOptions;
class CPDF_ShadingObject;
class CPDF_ShadingPattern;
class CPDF_TextObject;
class CPDF_FormObject;
class CPDF_TilingPattern;
class QPainter;

class CPDF_RenderStatus {
public:
    CPDF_RenderStatus(CPDF_DocRenderData* data, CFX_RenderDevice* device, const CPDF_RenderOptions* options,
                      int level = 0);
    ~CPDF_RenderStatus();

    // Starts a list: saves the device state (ended by EndList).
    void BeginList();
    void EndList();
    // Paints one object of a holder whose space maps to the device by matrix. False when the
    // render was cancelled.
    bool RenderObject(const CPDF_PageObject* obj, const CFX_Matrix& matrix);
    // Paints a whole holder (begin, objects, end).
    bool RenderList(const CPDF_PageObjectHolder* holder, const CFX_Matrix& matrix);
    // Colour of Type3 glyphs declared with d1 (uncoloured): objects take this fill colour.
    void SetType3Colour(uint32_t argb) {
        m_bType3Uncoloured = true;
        m_Type3Colour = argb;
    }
    bool IsCancelled() const;
    // Page default space to device: where pattern space is anchored.
    CFX_Matrix m_RootMatrix;

private:
    bool IsVisible(const CPDF_PageObject* obj) const;
    void ApplyClip(const CPDF_ClipPath& clip, const CFX_Matrix& matrix);
    void RenderPath(const CPDF_PathObject* obj, const CFX_Matrix& matrix);
    void RenderText(const CPDF_TextObject* obj, const CFX_Matrix& matrix, QPainterPath* clipOut);
    // The steps of RenderText.
    struct GlyphRun;
    GlyphRun CollectGlyphs(const CPDF_TextObject* obj) const;
    void SpaceStandInGlyphs(const CPDF_TextObject* obj, CPDF_Font* font, GlyphRun* run) const;
    void LayOutVerticalGlyphs(const CPDF_TextObject* obj, CPDF_CIDFont* font, GlyphRun* run) const;
    void RenderType3Glyphs(const CPDF_TextObject* obj, CPDF_RenderFont* renderFont, const GlyphRun& run,
                           const CFX_Matrix& matrix);
    void PaintGlyphs(const CPDF_TextObject* obj, CPDF_Font* font, const GlyphRun& run, const CFX_Matrix& matrix);
    void RenderImage(const CPDF_ImageObject* obj, const CFX_Matrix& matrix);
    void RenderShadingObj(const CPDF_ShadingObject* obj, const CFX_Matrix& matrix);
    void RenderForm(const CPDF_FormObject* obj, const CFX_Matrix& matrix);
    // A knockout group's objects into target (the group's layer), each replacing the earlier
    // ones where it paints.
    void RenderKnockoutGroup(const CPDF_FormObject* obj, const CFX_Matrix& matrix, CFX_DIBitmap* target);
    // Fills a device-space region with a pattern colour.
    void FillWithPattern(const QPainterPath& region, const CPDF_Color* colour, const CFX_Matrix& matrix, int alpha);
    void DrawShading(const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                     const QPainterPath* region, int alpha, bool background);
    // The steps of DrawShading.
    bool ShadingArea(const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                     const QPainterPath* region, QPainterPath* area, QRect* bounds) const;
    void FillShadingBackground(QPainter* p, const CPDF_ShadingPattern* shading, const QPainterPath& area) const;
    QGradientStops ShadingStops(const CPDF_ShadingPattern* shading) const;
    void DrawAxialShading(QPainter* p, const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                          const QPainterPath& area) const;
    void DrawRadialShading(QPainter* p, const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                           const QPainterPath& area) const;
    void DrawRasterShading(QPainter* p, const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                           const QPainterPath& area, const QRect& bounds) const;
    void RasteriseFunctionShading(QImage* img, const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                                  const QPoint& origin) const;
    void RasteriseMeshShading(QImage* img, const CPDF_ShadingPattern* shading, const CFX_Matrix& shadingToDevice,
                              const QPoint& origin) const;
    void DrawTiling(CPDF_TilingPattern* pattern, const CFX_Matrix& patternToDevice, const QPainterPath& region,
                    const CPDF_Color* colour, int alpha);
    // The cells of the pattern that the region shows, drawn on the device one by one when they
    // are few; false (nothing drawn) otherwise.
    bool DrawTilingCells(CPDF_TilingPattern* pattern, const CFX_Matrix& patternToDevice, const QPainterPath& region,
                         const CFX_FloatRect& bbox, float xStep, float yStep, uint32_t uncolouredArgb);
    int AlphaOf(const CPDF_PageObject* obj) const;
    uint32_t FillArgb(const CPDF_PageObject* obj) const;
    uint32_t StrokeArgb(const CPDF_PageObject* obj) const;
    // Objects with a soft mask or a transparency group go through an offscreen layer.
    bool NeedsLayer(const CPDF_PageObject* obj) const;
    void RenderThroughLayer(const CPDF_PageObject* obj, const CFX_Matrix& matrix);
    QImage RenderSoftMask(const CPDF_Dictionary* smask, const CFX_Matrix& smaskMatrix, const QRect& area);
    void DrawObject(const CPDF_PageObject* obj, const CFX_Matrix& matrix);
    QPainter* Painter() const;

    CPDF_DocRenderData* m_pData;
    CFX_RenderDevice* m_pDevice;
    const CPDF_RenderOptions* m_pOptions;
    int m_Level;
    bool m_bListOpen = false;
    const CPDF_ClipPathData* m_pLastClip = nullptr;
    bool m_bClipApplied = false;
    bool m_bType3Uncoloured = false;
    uint32_t m_Type3Colour = 0xFF000000;
    bool m_bInGroup = false;
};
