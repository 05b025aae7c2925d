/*
 * Takes the content under a rectangle out of one page object at a time by changing the object
 * itself. SetRect fixes the area; Apply then notes the shape's rotation and passes its page object
 * to ApplyToObject, which picks the cutter by type. A form sends its children back through
 * ApplyToObject with its own matrix added, so the area stays in page coordinates throughout, and
 * the path and image cutters map it back into the object's space. The result says whether the
 * object is unchanged, was cut in place, or has nothing left and should be dropped by the caller.
 */
#include "annotations/redactionapplier.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/render/cfx_painterdriver.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapeimage.h"

namespace {

// Nested forms deeper than this are removed whole rather than walked.
constexpr int kMaxFormDepth = 16;

// Strict comparisons: boxes that just share an edge, one ending at 100 where the other starts, do
// not meet. A box without width, as a vertical line has, still meets an area it lies strictly
// inside.
bool Meets(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// Edges may coincide here, so a box exactly as large as the area counts as covered.
bool Covers(const CFX_FloatRect& outer, const CFX_FloatRect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.bottom >= outer.bottom &&
           inner.top <= outer.top;
}

// The area's corners taken into a space by the matrix that maps that space to the page.
QPolygonF AreaIn(const CFX_FloatRect& area, const CFX_Matrix& toPage) {
    // The matrix must be invertible; the callers test that first. The result is a polygon because
    // a rotated or skewed space turns the rectangle into a parallelogram, which is still convex as
    // InsideSpan requires.
    const CFX_Matrix back = toPage.GetInverse();
    QPolygonF polygon;
    for (const auto& [x, y] : {std::pair{area.left, area.bottom}, std::pair{area.right, area.bottom},
                               std::pair{area.right, area.top}, std::pair{area.left, area.top}}) {
        float u = 0, v = 0;
        back.TransformPoint(x, y, u, v);
        polygon << QPointF(u, v);
    }
    return polygon;
}

double Cross(const QPointF& a, const QPointF& b) {
    return a.x() * b.y() - a.y() * b.x();
}

// The part of segment p0..p1 inside the convex polygon as parameters t0 < t1 along it; false
// when the segment stays outside or only touches the edge.
bool InsideSpan(const QPointF& p0, const QPointF& p1, const QPolygonF& convex, double& t0, double& t1) {
    // Twice the signed area of the polygon. Its sign gives the winding, which a mirroring matrix
    // reverses; orientation then makes the normals below point outwards either way.
    double area = 0;
    for (int i = 0; i < convex.size(); ++i)
        area += Cross(convex[i], convex[(i + 1) % convex.size()]);
    const double orientation = area >= 0 ? 1 : -1;
    t0 = 0;
    t1 = 1;
    const QPointF d = p1 - p0;
    for (int i = 0; i < convex.size(); ++i) {
        const QPointF a = convex[i];
        const QPointF e = convex[(i + 1) % convex.size()] - a;
        // Outward normal of the edge.
        const QPointF n = QPointF(e.y(), -e.x()) * orientation;
        // A point at parameter t is inside this edge when num + t * den is negative. For (0,0) to
        // (10,0) and a box from x 2 to 6, the left edge gives 4 and -20, so the segment enters at
        // 0.2; the right edge gives -12 and 20, so it leaves at 0.6.
        const double num = QPointF::dotProduct(n, p0 - a);
        const double den = QPointF::dotProduct(n, d);
        // The segment runs parallel to this edge: on or beyond it the whole segment is outside,
        // otherwise the edge sets no limit.
        if (std::fabs(den) < 1e-12) {
            if (num >= 0)
                return false;
            continue;
        }
        const double t = -num / den;
        if (den < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // If the last entry lies at or after the first exit, the segment misses the polygon; the small
    // margin also drops mere touches at a corner.
    return t1 - t0 > 1e-9;
}

// Writes a Qt path back as engine path points.
void WritePath(const QPainterPath& path, CFX_PathData& out) {
    out.Clear();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.AppendPoint(float(e.x), float(e.y), FXPT_MOVETO);
            break;
        case QPainterPath::LineToElement:
            out.AppendPoint(float(e.x), float(e.y), FXPT_LINETO);
            break;
        // Qt stores a curve as one CurveTo and two CurveToData elements, so copying them one by
        // one gives the three Bezier points the engine expects per curve.
        case QPainterPath::CurveToElement:
        case QPainterPath::CurveToDataElement:
            out.AppendPoint(float(e.x), float(e.y), FXPT_BEZIERTO);
            break;
        }
    }
}

// The stroke of a path without fill, cut by a convex polygon: the pieces of every flattened
// sub-path outside it. False when no piece meets the polygon.
bool CutStroke(const QPainterPath& source, const QPolygonF& convex, CFX_PathData& out) {
    bool cut = false;
    out.Clear();
    for (const QPolygonF& line : source.toSubpathPolygons()) {
        // Tells whether the output still runs on from the previous piece. A new move is written
        // just at the start and after a gap, so uncut neighbouring segments stay joined in one
        // sub-path.
        bool open = false;
        auto lineTo = [&](const QPointF& from, const QPointF& to) {
            if (!open) {
                out.AppendPoint(float(from.x()), float(from.y()), FXPT_MOVETO);
                open = true;
            }
            out.AppendPoint(float(to.x()), float(to.y()), FXPT_LINETO);
        };
        if (line.size() == 1)
            out.AppendPoint(float(line[0].x()), float(line[0].y()), FXPT_MOVETO);
        for (int i = 1; i < line.size(); ++i) {
            const QPointF p0 = line[i - 1], p1 = line[i];
            double t0, t1;
            if (!InsideSpan(p0, p1, convex, t0, t1)) {
                lineTo(p0, p1);
                continue;
            }
            cut = true;
            if (t0 > 0)
                lineTo(p0, p0 + (p1 - p0) * t0);
            // Ends the sub-path at the gap, so that the next piece starts with its own move. With
            // t0 0.2 and t1 0.6, the segment (0,0) to (10,0) leaves (0,0) to (2,0) and (6,0) to
            // (10,0); a segment wholly inside leaves nothing.
            open = false;
            if (t1 < 1)
                lineTo(p0 + (p1 - p0) * t1, p1);
        }
    }
    return cut;
}

}  // namespace

// The fill colour is read from the settings once, here, so a later change of the setting does not
// reach this object.
ContentRedactionArea::ContentRedactionArea(CPDF_Page* page, CPDF_Document* document)
    : document_(document), fill_(GlobalSettings::GetRedactedAreaFillColor(GlobalSettings::Instance())) {
    if (page)
        pageBox_ = page->GetPageBBox();
}

void ContentRedactionArea::SetRect(const CFX_FloatRect& area) {
    area_ = area;
    // Meets and Covers rely on left <= right and bottom <= top.
    area_.Normalize();
}

RedactionResult ContentRedactionArea::Apply(PDFShape* shape) {
    CPDF_PageObject* object = shape ? shape->GetPageObject() : nullptr;
    if (!object)
        return RedactionResult::NothingLeft;
    // Kept for images inside forms: they arrive without a shape, and RedactImage needs the
    // rotation to create one.
    rotation_ = shape->GetRotation();
    return ApplyToObject(object, CFX_Matrix(), shape, 0);
}

// toPage maps the space the object is placed in to the page: identity for an object directly on
// the page, the combined form matrices for a child. The shape is null for children.
RedactionResult ContentRedactionArea::ApplyToObject(CPDF_PageObject* object, const CFX_Matrix& toPage,
                                                    PDFShape* shape, int depth) {
    switch (object->GetType()) {
    case CPDF_PageObject::TEXT:
        return CutTextUnderArea(static_cast<CPDF_TextObject*>(object), area_, toPage.IsIdentity() ? nullptr : &toPage);
    case CPDF_PageObject::PATH:
        return RedactPath(static_cast<CPDF_PathObject*>(object), toPage);
    case CPDF_PageObject::IMAGE:
        return RedactImage(static_cast<CPDF_ImageObject*>(object), toPage, shape);
    case CPDF_PageObject::SHADING:
        return RedactShading(static_cast<CPDF_ShadingObject*>(object), toPage);
    case CPDF_PageObject::FORM:
        return RedactForm(static_cast<CPDF_FormObject*>(object), toPage, depth);
    // An object of another type cannot be cut, so it is reported as gone rather than left in
    // place.
    default:
        return RedactionResult::NothingLeft;
    }
}

RedactionResult ContentRedactionArea::RedactPath(CPDF_PathObject* path, const CFX_Matrix& toPage) {
    if (path->m_Path.GetPointCount() == 0)
        return RedactionResult::NothingLeft;
    // The order matters: a point goes first through the path's own matrix, then through toPage.
    CFX_Matrix toArea = path->m_Matrix;
    toArea.Concat(toPage);
    if (!toArea.IsInvertible())
        return RedactionResult::Untouched;
    const QPolygonF covered = AreaIn(area_, toArea);
    // The low two bits hold the fill rule, and 0 means the path is not filled. A path that is both
    // filled and stroked takes the fill branch below.
    const int fillType = path->m_FillType & 3;
    const QPainterPath source = PathDataToQPainterPath(path->m_Path, nullptr, fillType ? fillType : FXFILL_WINDING);
    if (source.isEmpty())
        return RedactionResult::NothingLeft;
    CFX_PathData remainder;
    if (fillType) {
        QPainterPath cutter;
        cutter.addPolygon(covered);
        cutter.closeSubpath();
        if (!source.intersects(cutter))
            return RedactionResult::Untouched;
        const QPainterPath rest = source.subtracted(cutter);
        if (rest.isEmpty())
            return RedactionResult::NothingLeft;
        WritePath(rest.simplified(), remainder);
        // Every sub-path of a filled remainder is closed.
        for (int i = 0; i < remainder.GetPointCount(); ++i) {
            // A sub-path ends where the next point is a move or the points run out: for move,
            // line, line, move, line, line the flag goes on points 2 and 5.
            const bool last = i + 1 == remainder.GetPointCount() ||
                              (remainder.GetFlag(i + 1) & FXPT_TYPE) == FXPT_MOVETO;
            if (last)
                remainder.SetPoint(i, remainder.GetPointX(i), remainder.GetPointY(i),
                                   remainder.GetFlag(i) | FXPT_CLOSEFIGURE);
        }
    } else {
        if (!CutStroke(source, covered, remainder))
            return RedactionResult::Untouched;
        // The cut can leave nothing but moves, which draw nothing, so at least one other point is
        // needed for the path to remain.
        bool drawn = false;
        for (int i = 0; i < remainder.GetPointCount() && !drawn; ++i)
            drawn = (remainder.GetFlag(i) & FXPT_TYPE) != FXPT_MOVETO;
        if (!drawn)
            return RedactionResult::NothingLeft;
    }
    // The path is replaced after the last early return, so the other results leave the object as
    // it was. The box must follow the new points, since RedactForm decides by it.
    path->m_Path = remainder;
    path->CalcBoundingBox();
    return RedactionResult::Cut;
}

RedactionResult ContentRedactionArea::RedactImage(CPDF_ImageObject* image, const CFX_Matrix& toPage, PDFShape* shape) {
    CFX_Matrix toArea = image->m_Matrix;
    toArea.Concat(toPage);
    if (!toArea.IsInvertible())
        return RedactionResult::Untouched;
    // Owns a shape made just for this call; imageShape may point into it, so it has to live until
    // the function returns.
    std::unique_ptr<PDFShape> own;
    auto* imageShape = dynamic_cast<PdfShapeImage*>(shape);
    if (!imageShape) {
        own.reset(CreatePageObjectShape(image, &pageBox_, 0, 1.0, rotation_));
        imageShape = dynamic_cast<PdfShapeImage*>(own.get());
    }
    if (!imageShape)
        return RedactionResult::NothingLeft;
    bool stencil = false;
    const QImage decoded = imageShape->GetImage(&stencil);
    // What cannot be read cannot be cut: it goes.
    if (decoded.isNull())
        return RedactionResult::NothingLeft;
    const int w = decoded.width(), h = decoded.height();
    // The unit square of the image runs upwards; its first row is the top one.
    QPolygonF pixels;
    // For an image 200 wide and 100 high, the unit point (0.25, 0.75) becomes pixel position (50,
    // 25).
    for (const QPointF& p : AreaIn(area_, toArea))
        pixels << QPointF(p.x() * w, (1 - p.y()) * h);
    const QRectF reach = pixels.boundingRect();
    // A QRect built from two points includes both, hence the -1: a reach from 10.2 to 20.5 gives
    // pixels 10 to 20, and one from 10 to 20 gives 10 to 19.
    const QRect touched(QPoint(int(std::floor(reach.left())), int(std::floor(reach.top()))),
                        QPoint(int(std::ceil(reach.right())) - 1, int(std::ceil(reach.bottom())) - 1));
    if (!touched.intersects(QRect(0, 0, w, h)) || reach.width() <= 0 || reach.height() <= 0)
        return RedactionResult::Untouched;
    // One-bit images are painted as RGB and converted back afterwards, whatever alpha their colour
    // table reports.
    const bool mono = decoded.format() == QImage::Format_Mono || decoded.format() == QImage::Format_MonoLSB;
    QImage canvas = decoded.convertToFormat(decoded.hasAlphaChannel() && !mono ? QImage::Format_ARGB32
                                                                                : QImage::Format_RGB32);
    // A stencil paints where it is black: under the area it paints nothing.
    const QColor paint = stencil ? QColor(Qt::white) : QColor(fill_.red(), fill_.green(), fill_.blue());
    {
        // The enclosing block ends the painter before the canvas is converted and handed on; an
        // image must not be replaced while a painter is active on it.
        QPainter painter(&canvas);
        // Source mode writes the paint as it is instead of blending it with the old pixels.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Without skew, or at a quarter turn, the area is parallel to the pixel rows and the
        // touched rectangle fits it. At other angles that rectangle would take in corners outside
        // the area, so the polygon is drawn instead.
        const bool upright = std::fabs(toArea.b) < 1e-6f && std::fabs(toArea.c) < 1e-6f;
        const bool turned = std::fabs(toArea.a) < 1e-6f && std::fabs(toArea.d) < 1e-6f;
        if (upright || turned) {
            // Every pixel the area touches at all.
            painter.fillRect(touched, paint);
        } else {
            // The pen reaches about 0.75 pixels beyond the outline, to take in pixels the polygon
            // covers just in part.
            painter.setPen(QPen(paint, 1.5));
            painter.setBrush(paint);
            painter.drawPolygon(pixels);
        }
    }
    // Threshold conversion sets each pixel to black or white without a dither pattern, so the fill
    // colour also ends up as one of the two.
    if (mono)
        canvas = canvas.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // If the new picture cannot be stored, the image is given up rather than kept with its old
    // content.
    if (!imageShape->SetImage(canvas, stencil, false, document_))
        return RedactionResult::NothingLeft;
    image->CalcBoundingBox();
    return RedactionResult::Cut;
}

RedactionResult ContentRedactionArea::RedactShading(CPDF_ShadingObject* shading, const CFX_Matrix& toPage) {
    if (!toPage.IsInvertible())
        return RedactionResult::Untouched;
    CFX_FloatRect bounds = shading->GetBBox();
    bounds.Normalize();
    // The bounds are already in the space the shading is placed in, so toPage alone takes them to
    // the page.
    const CFX_FloatRect onPage = toPage.TransformRect(bounds);
    if (!Meets(onPage, area_))
        return RedactionResult::Untouched;
    if (Covers(area_, onPage))
        return RedactionResult::NothingLeft;
    // The bounds with the area as a hole: even-odd filling leaves the area out.
    CFX_PathData clip;
    // With bounds from 0 to 100 and a hole from 40 to 60 both ways, the point (50, 50) lies in
    // both outlines, an even count, and is left out; (10, 10) lies in one and stays.
    clip.AppendRect(bounds.left, bounds.bottom, bounds.right, bounds.top);
    const QPolygonF hole = AreaIn(area_, toPage);
    for (int i = 0; i < hole.size(); ++i)
        clip.AppendPoint(float(hole[i].x()), float(hole[i].y()),
                         i == 0 ? FXPT_MOVETO : FXPT_LINETO | (i + 1 == hole.size() ? FXPT_CLOSEFIGURE : 0));
    // Appended to the clip path, so clips set before still apply; the shading's own data is
    // unchanged.
    shading->m_ClipPath.AppendPath(clip, FXFILL_ALTERNATE, false);
    return RedactionResult::Cut;
}

RedactionResult ContentRedactionArea::RedactForm(CPDF_FormObject* form, const CFX_Matrix& toPage, int depth) {
    CPDF_Form* inner = form->m_pForm.get();
    if (!inner || !inner->GetFormStream())
        return RedactionResult::NothingLeft;
    // The outermost form has depth 0, so levels 0 to 15 are walked and a form at depth 16 is
    // reported as gone.
    if (depth >= kMaxFormDepth)
        return RedactionResult::NothingLeft;
    // Takes a child's coordinates through the form's matrix first, then on to the page.
    CFX_Matrix childToPage = form->m_FormMatrix;
    childToPage.Concat(toPage);
    // The parsed form is shared with every copy of this object (the undo history's among them)
    // and the stream with every other placement: the children are cut on a form of our own,
    // whose content the page writer later stores apart from the shared stream.
    auto own = std::make_shared<CPDF_Form>(inner->GetDocument(), inner->m_pPageResources, inner->GetFormStream(),
                                           inner->m_pResources);
    own->ParseContent(nullptr, nullptr, nullptr, nullptr, depth + 1);
    // The children keep the states they inherited where the form was drawn: they are copies of
    // the shown ones, not those of a parse on its own.
    CPDF_PageObjectList* children = own->GetPageObjectList();
    children->Clear();
    for (const auto& child : *inner->GetPageObjectList())
        if (child)
            children->Append(child->Clone());
    bool changed = false;
    // Walks backwards, so that RemoveAt does not shift the children still to be visited.
    for (int i = children->GetCount() - 1; i >= 0; --i) {
        CPDF_PageObject* child = children->GetObjectAt(i);
        if (!child)
            continue;
        CFX_FloatRect box = child->GetBBox();
        box.Normalize();
        const CFX_FloatRect onPage = childToPage.TransformRect(box);
        if (!Meets(onPage, area_))
            continue;
        // A child wholly under the area is dropped whatever its type; just those partly under it
        // need a cutter. Nested forms come back into this function one level deeper.
        RedactionResult result = Covers(area_, onPage) ? RedactionResult::NothingLeft
                                                       : ApplyToObject(child, childToPage, nullptr, depth + 1);
        if (result == RedactionResult::Untouched)
            continue;
        changed = true;
        if (result == RedactionResult::NothingLeft)
            children->RemoveAt(i);
    }
    // Nothing was cut, so the copy is discarded and the object keeps the shared form.
    if (!changed)
        return RedactionResult::Untouched;
    if (children->IsEmpty())
        return RedactionResult::NothingLeft;
    // The swap waits until the cut has succeeded and something is left. Other holders of the old
    // form keep it with its content unchanged.
    form->m_pForm = own;
    form->SetFormChanged(true);
    form->CalcBoundingBox();
    return RedactionResult::Cut;
}

// Registers how redaction areas are made, so code that asks the factory need not know this class.
// It has to run before the first area is requested; each call returns a new object owned by the
// caller.
void InstallRedactionArea() {
    SetRedactionAreaFactory([](CPDF_Page* page, CPDF_Document* document) -> std::unique_ptr<RedactionArea> {
        return std::make_unique<ContentRedactionArea>(page, document);
    });
}
