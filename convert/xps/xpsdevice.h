// Drawing device of the XPS import: clip stack, XPS units to points, calls on the painter.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <memory>
#include <vector>

#include "convert/xps/xpsfont.h"
#include "convert/xps/xpsgeometry.h"
#include "convert/xps/xpstypes.h"
#include "convert/xps/xpsvalues.h"

class XpsPdfPainter;

class XpsDevice {
public:
    void SetPainter(XpsPdfPainter* painter) { m_pPainter = painter; }
    void BeginPage();
    void PushClip(const XpsPath& path, bool evenOdd, const Matrix6& ctm);
    void PopClip();
    bool IsVisible() const { return m_bVisible; }
    int ClipDepth() const { return m_ClipDepth; }
    const QPainterPath& ClipPath() const { return m_ClipPath; }

    void FillPath(const XpsPath& path, bool evenOdd, const Matrix6& ctm, const ColorSpace* space,
                  const float* components, float alpha);
    void StrokePath(const XpsPath& path, const StrokeStyle& style, const Matrix6& ctm, const ColorSpace* space,
                    const float* components, float alpha);
    void FillImage(const QImage& image, const Matrix6& m, bool keepX, bool keepY);
    // Fills the clip with the image repeated as one tiling pattern: tile maps the viewbox's space
    // to the page; the cell is xstep by ystep from the viewbox's corner and holds the image with
    // the mirrored copies of the tile mode.
    void FillImagePattern(const QImage& image, const Matrix6& tile, int mode, const Rect& viewbox, float xstep,
                          float ystep);
    void FillText(const GlyphRun& run, const Matrix6& ctm, const ColorSpace* space, const float* components,
                  float alpha);
    void FillLinearGradient(const std::vector<GradientStop>& stops, float startX, float startY, float endX,
                            float endY, const Matrix6& ctm, int spread);
    void FillRadialGradient(const std::vector<GradientStop>& stops, float originX, float originY, float radiusY,
                            float centerX, float centerY, float radiusX, const Matrix6& ctm, int spread);

    // Content between BeginGroup and EndGroup is one transparency group; EndGroup returns it
    // (-1 without a painter) for PaintGroup, which draws it at alpha through mask (a group, or 0).
    void BeginGroup();
    int EndGroup();
    void PaintGroup(int group, float alpha, int mask);

    // The path under ctm, in points.
    QPainterPath ToPoints(const XpsPath& path, const Matrix6& ctm) const;

private:
    struct ClipEntry {
        QPainterPath outline;
    };
    void Recompute();
    void PaintPath(const XpsPath& path, const StrokeStyle* style, bool evenOdd, const Matrix6& ctm,
                   const ColorSpace* space, const float* components, float alpha);

    bool m_bVisible = true;
    double m_Scale = 0.75;
    XpsPdfPainter* m_pPainter = nullptr;
    Matrix6 m_BaseMatrix;
    int m_ClipDepth = 0;
    QPainterPath m_ClipPath;
    std::vector<ClipEntry> m_ClipStack;
};

QPainterPath XpsPathToPainterPath(const XpsPath& path, const Matrix6& m);
// The key a font part is written under: its file name without an ".odttf" suffix.
QByteArray XpsFontKey(const QByteArray& partName);
// Size of an image tile in XPS units: pixels at the image's own resolution (96 dpi when it has none).
void ImageTileSize(const QImage& image, float* width, float* height);
