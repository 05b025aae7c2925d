/*
 * Turns QPainter calls into PDF operators written through PdfByteStream, each drawing call inside
 * its own q and Q so that its colours and line width do not leak into the next. Coordinates are
 * flipped against the target height and shifted by a running offset. Images and fonts become
 * indirect objects of the document, and AddResource finds or makes their names in the resource
 * dictionary. Text collects glyphs in one subset per font and writes subset indices as codes, so
 * the content shows properly only after the subsets have been embedded, by EmbedFonts or by the
 * engine's destructor.
 */
#include "engine_ext/paint/pdfpaintdevice.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QTextItem>

#include "engine_ext/fontmatching/fontmatching.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/stream/pdfbytestream.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// Qt::transparent is one exact colour, black with alpha 0; a brush with partial alpha still counts
// as set.
bool IsSet(const QBrush& brush) {
    return brush != QBrush(Qt::NoBrush) && brush.style() != Qt::NoBrush && brush.color() != QColor(Qt::transparent);
}

bool IsSet(const QPen& pen) {
    return pen != QPen(Qt::NoPen) && pen.style() != Qt::NoPen && pen.color() != QColor(Qt::transparent);
}

// With no application object, or one without a GUI, there is no screen to ask, and 96 is used
// instead.
int ScreenDpi() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? int(screen->logicalDotsPerInch()) : 96;
}

}  // namespace

// ---- Engine -----------------------------------------------------------------------------------

PDFPaintEngine::PDFPaintEngine(QRect targetRect,
                               double zoom,
                               QByteArray* output,
                               CPDF_Document* document,
                               CPDF_Dictionary* resources,
                               QFontSubset* fixedSubset)
    : QPaintEngine(QPaintEngine::AllFeatures),
      m_TargetRect(targetRect),
      m_pOutput(output),
      m_Zoom(zoom),
      m_pDocument(document),
      m_pResources(resources),
      m_pFixedSubset(fixedSubset) {}

PDFPaintEngine::~PDFPaintEngine() {
    // The document's fonts are read again here too: content parsed after the device is gone
    // (a form written from the painting) must draw its subset codes with the embedded program.
    EmbedFonts();
    // The fixed subset belongs to the caller, so it is embedded here but not deleted. The
    // IsEmbedded test keeps one that the caller has already written from being written again.
    if (m_pFixedSubset && !m_pFixedSubset->IsEmbedded() && m_pDocument && m_pFixedSubset->GlyphCount() > 0)
        EmbedTrueTypeFontAsCid(m_pFixedSubset, m_pDocument);
}

void PDFPaintEngine::EmbedFonts() {
    for (QFontSubset* subset : m_Subsets) {
        CPDF_Font* font = subset->EngineFont();
        // The font is reloaded only after its program was embedded; if embedding fails, the
        // document keeps the font as it was, and the subset is discarded all the same.
        if (m_pDocument && EmbedTrueTypeFontAsCid(subset, m_pDocument) && font && font->GetFontDict()) {
            font->ReleaseCaches();
            font->SetSubsetOnSave(false);
            CPDF_DocPageData::FromDocument(m_pDocument)->ReloadFont(font->GetFontDict());
        }
        delete subset;
    }
    // Emptying the table lets the destructor run this again after an explicit call without
    // touching deleted subsets.
    m_Subsets.clear();
    // The reloaded fonts are new objects: later text looks them up afresh.
    m_LoadedFonts.clear();
    // Dropping the cached names makes no duplicates: AddResource finds the existing entry by
    // object number and returns its name again.
    m_FontNames.clear();
}

// Saves only the offset and target rectangle used to compute coordinates. No q or Q is written, so
// the stack is independent of the graphics state in the content.
void PDFPaintEngine::SaveState() {
    m_SavedRect = m_TargetRect;
    m_States.append({m_OffsetX, m_OffsetY, m_SavedRect});
}

void PDFPaintEngine::RestoreState() {
    // A restore without a matching save leaves the position unchanged.
    if (m_States.isEmpty())
        return;
    SavedState s = m_States.takeLast();
    m_OffsetX = s.offsetX;
    m_OffsetY = s.offsetY;
    m_SavedRect = s.rect;
    m_TargetRect = m_SavedRect;
}

// The offset is added after the y flip, so it is in page direction: a positive dy moves later
// drawing up.
void PDFPaintEngine::Translate(float dx, float dy) {
    m_OffsetX += dx;
    m_OffsetY += dy;
}

// The list holds fonts loaded since the last EmbedFonts, which clears it; text drawn with the
// fixed subset adds nothing to it.
QStringList PDFPaintEngine::AddedFontNames() const {
    QStringList names;
    for (const LoadedFont& f : m_LoadedFonts)
        names << f.key;
    return names;
}

// Returns the name under which the object is already listed in the category, or enters it under
// the first free one. An empty name means failure, and callers then write no operators that would
// refer to it.
CFX_ByteString PDFPaintEngine::AddResource(CPDF_Object* object, const CFX_ByteString& category, const char* format) {
    if (!object || !m_pResources || !m_pDocument)
        return CFX_ByteString();
    CPDF_Dictionary* categoryDict = m_pResources->GetDictBy(category);
    if (!categoryDict) {
        m_pResources->SetAt(category, std::make_unique<CPDF_Dictionary>());
        // SetAt takes over the new dictionary, so it is fetched back to get a usable pointer.
        categoryDict = m_pResources->GetDictBy(category);
        categoryDict->SetChangeMark();
    }
    // Resource entries are references, so an object without a number must first be made indirect.
    FX_DWORD objnum = object->GetObjNum() ? object->GetObjNum() : m_pDocument->AddIndirectObject(object);
    if (!objnum)
        return CFX_ByteString();
    object->SetChangeMark();
    for (const auto& entry : *categoryDict) {
        const CPDF_Object* value = entry.second.get();
        if (value && value->IsReference() && value->AsReference()->GetRefObjNum() == objnum)
            return entry.first;
    }
    // "FS%c%d" with "Font" tries FSF1, then FSF2 and so on. The format must take a character and
    // then the number, since the loop ends only at an unused name.
    for (int n = 1;; ++n) {
        char raw[64];
        snprintf(raw, sizeof(raw), format, category.c_str()[0], n);
        if (!categoryDict->KeyExist(raw)) {
            categoryDict->SetAtReference(raw, m_pDocument, objnum);
            return CFX_ByteString(raw);
        }
    }
}

PDFPaintEngine::PaintOp PDFPaintEngine::WritePenAndBrush(PdfByteStream& s) {
    // The state is null while no painter is active; the default pen and brush then apply.
    const QBrush brush = state ? state->brush() : QBrush();
    const QPen pen = state ? state->pen() : QPen();
    const bool fill = IsSet(brush);
    const bool stroke = IsSet(pen);
    if (fill) {
        const QColor c = brush.color();
        s << c.redF() << c.greenF() << c.blueF() << " rg\n";
    }
    if (stroke) {
        const QColor c = pen.color();
        s << c.redF() << c.greenF() << c.blueF() << " RG " << pen.widthF() << " w\n";
        // Each style other than solid gets the same pattern, a dash three times as long as the
        // gap: width 2 at zoom 1.5 gives 9 on and 3 off.
        if (pen.style() != Qt::SolidLine)
            s << "[ " << 3 * pen.widthF() * m_Zoom << " " << pen.widthF() * m_Zoom << " ] 0 d\n";
    }
    if (fill && stroke)
        return kFillStroke;
    return fill ? kFill : (stroke ? kStroke : kNone);
}

// Plain f and B fill by the nonzero winding rule, the starred forms by even-odd. S does not fill,
// so the rule has no effect there.
const char* PDFPaintEngine::PaintOperator(PaintOp op, bool winding) {
    switch (op) {
        case kFill:
            return winding ? "f\n" : "f*\n";
        case kFillStroke:
            return winding ? "B\n" : "B*\n";
        case kStroke:
            return "S\n";
        case kNone:
            break;
    }
    // Neither pen nor brush: the path is drawn invisibly, as QPainter would.
    return "n\n";
}

// With a target height of 800 and an offset of 20, y 100 is written as 720. The target rectangle's
// own left and top play no part.
void PDFPaintEngine::WritePoint(PdfByteStream& s, const QPointF& p) {
    s << double(p.x() + m_OffsetX) << double(m_TargetRect.height() - p.y() + m_OffsetY);
}

void PDFPaintEngine::drawRects(const QRectF* rects, int count) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    PaintOp op = WritePenAndBrush(s);
    if (op != kNone) {
        for (int i = 0; i < count; ++i) {
            const QRectF& r = rects[i];
            // The re operator takes the lower-left corner, so the bottom edge is flipped: height
            // 800, top 100 and rectangle height 50 give y 650. Painting each rectangle by itself
            // keeps overlaps from cancelling out under the even-odd rule.
            s << double(r.left() + m_OffsetX) << double(m_TargetRect.height() - (r.top() + r.height()) + m_OffsetY)
              << r.width() << r.height() << "re\n" << PaintOperator(op);
        }
    }
    s << "Q ";
}

void PDFPaintEngine::drawRects(const QRect* rects, int count) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    PaintOp op = WritePenAndBrush(s);
    for (int i = 0; i < count; ++i) {
        const QRect& r = rects[i];
        // The lower edge is top() + height() because QRect::bottom() lies one less: for top 100
        // and height 50 it returns 149, not 150.
        s << double(r.left() + m_OffsetX) << double(m_TargetRect.height() - (r.top() + r.height()) + m_OffsetY)
          << r.width() << r.height() << "re\n" << PaintOperator(op);
    }
    s << "Q ";
}

void PDFPaintEngine::drawLines(const QLineF* lines, int count) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    WritePenAndBrush(s);
    // Each segment is stroked as its own path, so touching lines form no joins and a dash pattern
    // starts afresh on each.
    for (int i = 0; i < count; ++i) {
        WritePoint(s, lines[i].p1());
        s << " m\n";
        WritePoint(s, lines[i].p2());
        s << " l S\n";
    }
    s << "Q ";
}

void PDFPaintEngine::drawLines(const QLine* lines, int count) {
    QVector<QLineF> converted;
    for (int i = 0; i < count; ++i)
        converted << QLineF(lines[i]);
    drawLines(converted.constData(), count);
}

void PDFPaintEngine::drawPoints(const QPointF* points, int count) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    WritePenAndBrush(s);
    for (int i = 0; i < count; ++i) {
        WritePoint(s, points[i]);
        s << " m\n";
        WritePoint(s, points[i]);
        s << " l S\n";
    }
    s << "Q ";
}

void PDFPaintEngine::drawPoints(const QPoint* points, int count) {
    QVector<QPointF> converted;
    for (int i = 0; i < count; ++i)
        converted << QPointF(points[i]);
    drawPoints(converted.constData(), count);
}

void PDFPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    PaintOp op = WritePenAndBrush(s);
    // A polyline has no interior, so its fill is dropped: fill with stroke becomes stroke alone,
    // and fill alone leaves an invisible path.
    if (mode == PolylineMode && op == kFillStroke)
        op = kStroke;
    else if (mode == PolylineMode && op == kFill)
        op = kNone;
    for (int i = 0; i < count; ++i) {
        WritePoint(s, points[i]);
        s << (i == 0 ? " m\n" : " l\n");
    }
    // Without points there is no path, and so no painting operator either.
    if (count > 0) {
        // Closing makes the stroke include the edge from the last point back to the first; a
        // polyline stays open.
        if (mode != PolylineMode)
            s << "h\n";
        s << PaintOperator(op, mode == WindingMode);
    }
    s << "Q ";
}

void PDFPaintEngine::drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) {
    QVector<QPointF> converted;
    for (int i = 0; i < count; ++i)
        converted << QPointF(points[i]);
    drawPolygon(converted.constData(), count, mode);
}

void PDFPaintEngine::WritePathElements(PdfByteStream& s, const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (e.isMoveTo()) {
            WritePoint(s, e);
            s << " m\n";
        } else if (e.isLineTo()) {
            WritePoint(s, e);
            s << " l\n";
        } else if (e.isCurveTo()) {
            // A curve takes three consecutive elements, two control points and the end point,
            // while its start is the current point. An incomplete curve at the end stops the
            // output; otherwise i skips the two extra elements.
            if (i + 2 >= path.elementCount())
                break;
            WritePoint(s, e);
            WritePoint(s, path.elementAt(i + 1));
            WritePoint(s, path.elementAt(i + 2));
            s << " c\n";
            i += 2;
        }
    }
}

// PDF has no ellipse operator; QPainterPath supplies the outline as Bézier curves, which drawPath
// can write.
void PDFPaintEngine::drawEllipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    drawPath(path);
}

void PDFPaintEngine::drawEllipse(const QRect& rect) {
    drawEllipse(QRectF(rect));
}

void PDFPaintEngine::drawPath(const QPainterPath& path) {
    PdfByteStream s(m_pOutput);
    s << "q ";
    PaintOp op = WritePenAndBrush(s);
    WritePathElements(s, path);
    // One operator paints all subpaths together, so inner contours can cut holes according to the
    // path's fill rule.
    s << PaintOperator(op, path.fillRule() == Qt::WindingFill);
    s << "Q ";
}

void PDFPaintEngine::drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) {
    drawImage(rect, pixmap.toImage(), source, Qt::AutoColor);
}

void PDFPaintEngine::drawImage(const QRectF& rect, const QImage& image, const QRectF&, Qt::ImageConversionFlags) {
    if (!m_pDocument || image.isNull())
        return;
    QImage pixels = image;
    FXDIB_Format format;
    // Only Format_Mono and Format_RGB32 are passed on as they are; other layouts, including the
    // bit-reversed Format_MonoLSB, are first converted to ARGB32.
    if (pixels.format() == QImage::Format_Mono) {
        format = FXDIB_1bppMask;
    } else if (pixels.format() == QImage::Format_RGB32) {
        format = FXDIB_Rgb32;
    } else {
        if (pixels.format() != QImage::Format_ARGB32)
            pixels = pixels.convertToFormat(QImage::Format_ARGB32);
        format = FXDIB_Argb;
    }
    CFX_DIBitmap bitmap;
    // The bitmap is handed the QImage's own buffer and line length, so pixels must stay alive and
    // unchanged while bitmap is in use. constBits() avoids a deep copy of shared image data.
    if (!bitmap.Create(pixels.width(), pixels.height(), format, const_cast<uint8_t*>(pixels.constBits()),
                       pixels.bytesPerLine()))
        return;
    CPDF_Image engineImage(m_pDocument);
    CPDF_ImageSetParam param;
    param.m_Quality = 90;
    // One-bit images of 129 or more pixels are set without the quality parameter: 16 by 8 is 128
    // and still gets it. The 64-bit product cannot overflow for large images.
    const bool bigMono = format == FXDIB_1bppMask && qint64(pixels.width()) * pixels.height() >= 129;
    if (!engineImage.SetImage(&bitmap, PDF_IMAGE_LOSSY_COMPRESS, nullptr, nullptr, bigMono ? nullptr : &param))
        return;
    CPDF_Stream* stream = engineImage.GetStream();
    if (!stream)
        return;
    CFX_ByteString name = AddResource(stream, "XObject", "Img%c%d");
    if (name.IsEmpty())
        return;
    PdfByteStream s(m_pOutput);
    // An image XObject fills the unit square, so the second matrix scales it to the rectangle's
    // size and moves it to the flipped lower-left corner.
    s << "q 1 0 0 1 0 0 cm q 1 i " << rect.width() << "0 0 " << rect.height()
      << double(rect.left() + m_OffsetX) << double(m_TargetRect.height() - rect.bottom() + m_OffsetY) << "cm /"
      << QByteArray(name.c_str()) << " Do Q\n"
      << "Q\n";
}

// Finds the engine font, its subset and its resource name, in that order, and returns before
// writing any operator if one is lacking. A fixed subset brings its own font, so only the size is
// then taken from the item's QFont.
void PDFPaintEngine::drawTextItem(const QPointF& point, const QTextItem& item) {
    const QString text = item.text();
    if (text.isEmpty())
        return;
    const QFont font = item.font();
    // The key is both the name given to LoadQFontData and part of the cache lookup, for example
    // "Serif bold italic". All weights above 57 share the bold entry.
    QString key = font.family().isEmpty() ? font.defaultFamily() : font.family();
    const bool bold = font.weight() > 57;
    const bool italic = font.style() != QFont::StyleNormal;
    if (bold)
        key += QStringLiteral(" bold");
    if (italic)
        key += QStringLiteral(" italic");

    CPDF_Font* engineFont = nullptr;
    QFontSubset* subset = m_pFixedSubset;
    if (subset) {
        engineFont = subset->EngineFont();
    } else {
        for (const LoadedFont& loaded : m_LoadedFonts) {
            if (loaded.key == key && loaded.bold == bold && loaded.italic == italic)
                engineFont = loaded.font;
        }
        if (!engineFont) {
            engineFont = m_pDocument ? LoadQFontData(font, key, m_pDocument) : nullptr;
            if (!engineFont) {
                qDebug() << "error load font! name:" << key;
                return;
            }
            m_LoadedFonts.append({key, font.family(), font.styleName(), bold, italic, font.weight(), engineFont});
        }
        // Keying by font dictionary number lets two keys that load the same PDF font share one
        // subset, so a code means the same glyph throughout that font.
        const int id = int(engineFont->GetFontDictObjNum());
        subset = m_Subsets.value(id, nullptr);
        if (!subset) {
            subset = new QFontSubset(engineFont->GetFace(), unsigned(id), engineFont);
            // Without this flag the subset would hold empty placeholder glyphs. The table owns the
            // subset until EmbedFonts deletes it.
            subset->SetEmbed(true);
            m_Subsets.insert(id, subset);
        }
    }
    if (!engineFont || !subset)
        return;
    // A font sized in points reports a pixel size of -1; its point size is then scaled, 12 points
    // at zoom 1.5 giving 18. A pixel size is used unscaled.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * m_Zoom;

    const int objnum = int(engineFont->GetFontDictObjNum());
    CFX_ByteString name;
    for (const FontName& entry : m_FontNames) {
        if (entry.objectNumber == objnum)
            name = entry.resourceName;
    }
    if (name.IsEmpty()) {
        CPDF_Dictionary* fontDict = engineFont->GetFontDict();
        name = AddResource(fontDict, "Font", "FS%c%d");
        if (name.IsEmpty())
            return;
        m_FontNames.append({name, objnum, key});
    }

    PdfByteStream s(m_pOutput);
    // Text takes the pen's colour, as in QPainter, but writes it with rg because glyphs are
    // painted by filling.
    const QColor colour = state ? state->pen().color() : QColor(Qt::black);
    s << "q BT " << colour.redF() << colour.greenF() << colour.blueF() << "rg /" << QByteArray(name.c_str()) << " "
      << size << "Tf\n";
    WritePoint(s, point);
    s << "Td ";
    char hex[5];
    bool first = true;
    double advance = 0;
    // UCS-4 joins surrogate pairs, so a character beyond U+FFFF gives one glyph, not two.
    for (uint unicode : text.toUcs4()) {
        if (unicode == 0)
            continue;
        // The font's character code is passed on as the face's glyph index, so the two must agree
        // for fonts used here. The code written to the content is the subset's index instead.
        const uint32_t code = engineFont->CharCodeFromUnicode(wchar_t(unicode));
        const int glyph = subset->AddGlyph(code, unicode);
        // Td counts from the start of the current line, which Tj does not move, so each step is
        // just the previous glyph's advance: width 500 at size 12 moves by 6.
        if (!first)
            s << advance << "0 Td ";
        s << "<" << ToHex(static_cast<unsigned short>(glyph), hex) << ">Tj\n";
        advance = engineFont->GetCharWidthFloat(code) * size / 1000;
        first = false;
    }
    s << "ET Q\n";
}

// ---- Device -----------------------------------------------------------------------------------

PDFPaintDevice::PDFPaintDevice(QSize size,
                               QRect targetRect,
                               double zoom,
                               QByteArray* output,
                               CPDF_Document* document,
                               CPDF_Dictionary* resources,
                               QFontSubset* fixedSubset)
    : m_Size(size),
      m_pEngine(std::make_unique<PDFPaintEngine>(targetRect, zoom, output, document, resources, fixedSubset)) {}

PDFPaintDevice::PDFPaintDevice(QSize size,
                               QRect targetRect,
                               const void* context,
                               double zoom,
                               QByteArray* output,
                               CPDF_Document* document,
                               CPDF_Dictionary* resources,
                               QFontSubset* fixedSubset)
    : PDFPaintDevice(size, targetRect, zoom, output, document, resources, fixedSubset) {
    // Set in the body because a delegating constructor cannot also initialise members. The pointer
    // is only stored, never owned.
    m_pContext = context;
}

// Destroying the device destroys the engine, which embeds the remaining fonts, so the document
// must still exist at this point.
PDFPaintDevice::~PDFPaintDevice() = default;

// Every painter on this device gets the same engine, so offsets, fonts and subsets carry over from
// one painter to the next.
QPaintEngine* PDFPaintDevice::paintEngine() const {
    return m_pEngine.get();
}

int PDFPaintDevice::metric(PaintDeviceMetric metric) const {
    const int dpi = ScreenDpi();
    switch (metric) {
        case PdmWidth:
            return m_Size.width();
        case PdmHeight:
            return m_Size.height();
        case PdmWidthMM:
            // Millimetres follow from the reported dpi and are truncated: 100 pixels at 96 dpi
            // give 26.
            return int(m_Size.width() * 25.4 / dpi);
        case PdmHeightMM:
            return int(m_Size.height() * 25.4 / dpi);
        case PdmNumColors:
            return 65536;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDevicePixelRatio:
            return 1;
        // Qt expects the ratio multiplied by this fixed scale, so the value stands for the same
        // ratio of 1 as above.
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
    }
}
