// A QPaintDevice whose QPainter drawing becomes PDF content operators and resources of an
// engine document.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRect>
#include <QVector>
#include <memory>

#include "engine/core/fx_string.h"

class CPDF_Document;
class CPDF_Dictionary;
class CPDF_Font;
class CPDF_Object;
class PdfByteStream;
class QFontSubset;

class PDFPaintEngine : public QPaintEngine {
public:
    PDFPaintEngine(QRect targetRect,
                   double zoom,
                   QByteArray* output,
                   CPDF_Document* document,
                   CPDF_Dictionary* resources,
                   QFontSubset* fixedSubset);
    // Embeds every font it subset and has the document read them again, as EmbedFonts does (and
    // embeds the fixed subset, when not embedded yet).
    ~PDFPaintEngine() override;
    // Embeds the glyphs drawn so far into their fonts now and has the document read those fonts
    // again, so that content drawn from them shows the embedded glyphs; the fixed subset is the
    // caller's. Text drawn afterwards starts new subsets.
    void EmbedFonts();

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return Type(100); }

    void drawRects(const QRect* rects, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawLines(const QLine* lines, int count) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawEllipse(const QRectF& rect) override;
    void drawEllipse(const QRect& rect) override;
    void drawPath(const QPainterPath& path) override;
    void drawPoints(const QPointF* points, int count) override;
    void drawPoints(const QPoint* points, int count) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override;
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override;
    void drawTextItem(const QPointF& point, const QTextItem& item) override;
    void drawImage(const QRectF& rect,
                   const QImage& image,
                   const QRectF& source,
                   Qt::ImageConversionFlags flags = Qt::AutoColor) override;
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

    // Position stack used by callers that place several blocks.
    void SaveState();
    void RestoreState();
    void PushState() { SaveState(); }
    void PopState() { RestoreState(); }
    void Translate(float dx, float dy);

    // Names an object in a category of the resources ("Img%c%d" with "XObject" gives ImgX1).
    CFX_ByteString AddResource(CPDF_Object* object, const CFX_ByteString& category, const char* format);

    QRect& TargetRect() { return m_TargetRect; }
    // Names of the fonts this content uses, in the order they were added.
    QStringList AddedFontNames() const;

private:
    struct FontName {
        CFX_ByteString resourceName;
        int objectNumber;
        QString fontName;
    };
    struct SavedState {
        float offsetX;
        float offsetY;
        QRect rect;
    };
    struct LoadedFont {
        QString key;
        QString family;
        QString style;
        bool bold;
        bool italic;
        int weight;
        CPDF_Font* font;
    };
    enum PaintOp { kNone, kFill, kStroke, kFillStroke };

    // Writes the brush and pen; returns which of them paint.
    PaintOp WritePenAndBrush(PdfByteStream& s);
    static const char* PaintOperator(PaintOp op, bool winding = false);
    void WritePoint(PdfByteStream& s, const QPointF& p);
    void WritePathElements(PdfByteStream& s, const QPainterPath& path);

    QRect m_TargetRect;
    QByteArray* m_pOutput;
    double m_Zoom;
    CPDF_Document* m_pDocument;
    QHash<int, QFontSubset*> m_Subsets;
    QList<FontName> m_FontNames;
    CPDF_Dictionary* m_pResources;
    QFontSubset* m_pFixedSubset;
    float m_OffsetX = 0;
    float m_OffsetY = 0;
    QRect m_SavedRect;
    QVector<SavedState> m_States;
    QList<LoadedFont> m_LoadedFonts;
};

class PDFPaintDevice : public QPaintDevice {
public:
    PDFPaintDevice(QSize size,
                   QRect targetRect,
                   double zoom,
                   QByteArray* output,
                   CPDF_Document* document,
                   CPDF_Dictionary* resources,
                   QFontSubset* fixedSubset);
    // The form of callers that hand a borrowed context (a font list, a document handle) along.
    PDFPaintDevice(QSize size,
                   QRect targetRect,
                   const void* context,
                   double zoom,
                   QByteArray* output,
                   CPDF_Document* document,
                   CPDF_Dictionary* resources,
                   QFontSubset* fixedSubset);
    ~PDFPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    PDFPaintEngine* Engine() const { return m_pEngine.get(); }
    const void* Context() const { return m_pContext; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_Size;
    std::unique_ptr<PDFPaintEngine> m_pEngine;
    const void* m_pContext = nullptr;
};
