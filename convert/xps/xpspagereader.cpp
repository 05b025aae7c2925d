/*
 * Draws one page by walking its element tree and turning Path, Glyphs and Canvas elements into
 * calls on the device. An element first has its resource references resolved, then gets a matrix,
 * an opacity group and a clip; after painting, the group is closed before the clip is popped. For
 * a Path, a brush paints into a clip made from the shape, and a visual brush comes back to
 * RenderChild for its content. Canvases and tiling brushes share m_Depth as their nesting limit.
 * Plain colours travel to the device through fields of the document.
 */
#include "convert/xps/xpspagereader.h"

#include <QBuffer>
#include <QImageReader>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "convert/xps/xpsdevice.h"
#include "convert/xps/xpsfont.h"
#include "convert/xps/xpsgeometry.h"

namespace {

bool Is(const XmlElement* e, const char* name) { return e && strcmp(e->name, name) == 0; }

// The element matrix: identity, replaced by the attribute, then by the element form.
Matrix6 ElementMatrix(const char* attribute, const XmlElement* element) {
    Matrix6 m;
    if (attribute)
        m = ParseRenderTransform(attribute);
    if (element)
        m = ParseMatrixTransform(element);
    return m;
}

XpsPath ClipGeometry(const XpsResource* dict, const char* attribute, const XmlElement* element, int* fillRule) {
    *fillRule = 0;
    if (attribute)
        return ParseAbbreviatedGeometry(attribute, fillRule);
    if (element && Is(element, "PathGeometry"))
        return ParsePathGeometry(dict, element, fillRule);
    return XpsPath();
}

// RenderTransform and Clip of a Path or Glyphs element in either form, references resolved.
struct Placement {
    const char* transform;
    const char* clip;
    XmlElement* transformElement;
    XmlElement* clipElement;
};

Placement ReadPlacement(const XpsResource* dict, const XmlElement* element, const QByteArray& kind) {
    Placement p{XmlAttributeValue(element, "RenderTransform"), XmlAttributeValue(element, "Clip"),
                PropertyElement(element, (kind + ".RenderTransform").constData()),
                PropertyElement(element, (kind + ".Clip").constData())};
    ResolveResourceReference(dict, &p.transform, &p.transformElement);
    ResolveResourceReference(dict, &p.clip, &p.clipElement);
    return p;
}

// A SolidColorBrush in element form stands for its Color and Opacity attributes.
void TakeSolidBrush(XmlElement** element, const char** colour, const char** opacity) {
    // Clearing the element sends the brush down the plain colour path. A brush without Color
    // leaves both null, so nothing is painted.
    if (Is(*element, "SolidColorBrush")) {
        *colour = XmlAttributeValue(*element, "Color");
        *opacity = XmlAttributeValue(*element, "Opacity");
        *element = nullptr;
    }
}

XpsPath RectPath(const Rect& r) {
    XpsPath box;
    box.MoveTo(r.x0, r.y0);
    box.LineTo(r.x0, r.y1);
    box.LineTo(r.x1, r.y1);
    box.LineTo(r.x1, r.y0);
    box.ClosePath();
    return box;
}

void ReadRect(const char* text, Rect* r) {
    if (!text)
        return;
    // The rectangle's present values fill in for numbers the text leaves out: "10,20" over 0,0,1,1
    // gives 10,20,11,21, as width and height stay 1.
    float v[4] = {r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0};
    const char* p = text;
    for (int i = 0; i < 4 && p; ++i) {
        v[i] = ReadNumber(p);
        p = strchr(p, ',');
        if (p)
            ++p;
    }
    *r = Rect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

}  // namespace

// Returns 0 with a chain of entries, or -1 with *result null when there is no keyed entry or a
// part cannot be used. Entries point into the element tree: an inline dictionary borrows the
// page's tree, one from a part keeps its own.
int XpsPageReader::ParseResourceDictionary(const QByteArray& base, const XmlElement* element, XpsResource** result) {
    *result = nullptr;
    if (!element)
        return -1;
    if (const char* source = XmlAttributeValue(element, "Source")) {
        const QByteArray name = ResolvePartName(base, source);
        std::unique_ptr<XpsPart> part = m_pPackage->ReadPart(name);
        if (!part)
            return -1;
        XmlElement* root = XmlParse(part->data.constData(), part->size());
        if (!root)
            return -1;
        if (!Is(root, "ResourceDictionary")) {
            XmlFree(root);
            return -1;
        }
        XpsResource* dict = nullptr;
        const QByteArray partBase = name.left(name.lastIndexOf('/') + 1);
        // A dictionary part does not refer to further parts.
        if (!root->attributes || !XmlAttributeValue(root, "Source")) {
            if (ParseResourceDictionary(partBase, root, &dict) == 0) {
                // The entries point into this tree, so it is handed to the dictionary instead of
                // being freed.
                dict->markup = root;
                *result = dict;
                return 0;
            }
        }
        XmlFree(root);
        return -1;
    }
    XpsResource* head = nullptr;
    for (XmlElement* c = element->firstChild; c; c = c->nextSibling) {
        const char* key = XmlAttributeValue(c, "x:Key");
        if (!key)
            continue;
        XpsResource* r = new XpsResource;
        r->key = key;
        r->element = c;
        // Prepending puts the last entry at the head, so of two equal keys the later one comes
        // first in the chain.
        r->next = head;
        if (head) {
            // Only the first entry carries the dictionary's fields.
            head->baseUri.clear();
        }
        head = r;
    }
    if (!head)
        return -1;
    head->baseUri = base;
    *result = head;
    return 0;
}

void XpsPageReader::RenderPage(XpsDocument* document, XpsPageEntry* page) {
    m_pDocument = document;
    // Limits apply per page, so counters left from the page before must not carry over.
    m_Depth = 0;
    m_MaskDepth = 0;
    m_Masks = 0;
    if (!page || !page->root)
        return;
    // Back from points to page units: a width of 612 gives 816 + 1. The extra unit covers the
    // rounding in LoadPage, which can drop up to half a point, or 0.67 units.
    m_PageArea = Rect{0, 0, page->width / 0.75f + 1, page->height / 0.75f + 1};
    const QByteArray base = page->name.left(page->name.lastIndexOf('/') + 1);
    XpsResource* dict = nullptr;
    // Children are taken in order, so elements see the resources that stand before them. A later
    // dictionary replaces the earlier one, which stays if the new one fails to parse.
    for (const XmlElement* c = page->root->firstChild; c; c = c->nextSibling) {
        if (Is(c, "FixedPage.Resources") && c->firstChild) {
            XpsResource* d = nullptr;
            if (ParseResourceDictionary(base, c->firstChild, &d) == 0) {
                FreeResourceDictionary(dict);
                dict = d;
            }
        } else {
            RenderChild(Matrix6(), base, dict, c);
        }
    }
    FreeResourceDictionary(dict);
}

void XpsPageReader::RenderChild(const Matrix6& ctm, const QByteArray& base, XpsResource* dict,
                                const XmlElement* e) {
    if (Is(e, "Path"))
        RenderPath(ctm, base, dict, e);
    else if (Is(e, "Glyphs"))
        RenderGlyphs(ctm, base, dict, e);
    else if (Is(e, "Canvas"))
        RenderCanvas(ctm, base, dict, e);
}

void XpsPageReader::RenderCanvas(const Matrix6& ctm, const QByteArray& base, XpsResource* dict,
                                 const XmlElement* element) {
    if (m_Depth >= kXpsMaxDepth)
        return;
    ++m_Depth;
    const char* transform = XmlAttributeValue(element, "RenderTransform");
    const char* clip = XmlAttributeValue(element, "Clip");
    XmlElement* transformElement = nullptr;
    XmlElement* clipElement = nullptr;
    XpsResource* own = nullptr;
    XpsResource* current = dict;
    // The properties are gathered in a pass of their own, so they hold for all children wherever
    // they stand among them.
    for (XmlElement* c = element->firstChild; c; c = c->nextSibling) {
        if (Is(c, "Canvas.Resources") && c->firstChild) {
            XpsResource* d = nullptr;
            if (ParseResourceDictionary(base, c->firstChild, &d) == 0) {
                // A second dictionary takes the place of the first. The parent link leads to the
                // outer dictionary, which stays the caller's to free.
                FreeResourceDictionary(own);
                d->parent = dict;
                own = d;
                current = d;
            }
        } else if (Is(c, "Canvas.Clip")) {
            clipElement = c->firstChild;
        } else if (Is(c, "Canvas.RenderTransform")) {
            transformElement = c->firstChild;
        }
    }
    // Resolved after the loop so that the canvas's own resources can supply its transform and
    // clip.
    ResolveResourceReference(current, &transform, &transformElement);
    ResolveResourceReference(current, &clip, &clipElement);
    const Matrix6 m = ElementMatrix(transform, transformElement).Then(ctm);
    // The group opens before the clip is pushed, and EndOpacity runs while the clip still stands:
    // the finished group is painted inside it, and a mask brush need cover no more than the clip's
    // bounds.
    const OpacityGroup group = BeginOpacity(current, base, element, "Canvas");
    if (!group.hidden) {
        const bool pushed = PushElementClip(current, clip, clipElement, m);
        for (const XmlElement* c = element->firstChild; c; c = c->nextSibling)
            RenderChild(m, base, current, c);
        EndOpacity(group, m, current);
        if (pushed)
            m_pDevice->PopClip();
    }
    // Reached for a hidden canvas too, so the dictionary is freed and the depth restored on each
    // path past the limit check.
    FreeResourceDictionary(own);
    --m_Depth;
}

// Folds the Opacity attribute and a solid mask into one factor and opens a device group if one is
// needed. With hidden set the caller draws nothing; otherwise it must call EndOpacity, which does
// nothing unless the group is open.
XpsPageReader::OpacityGroup XpsPageReader::BeginOpacity(XpsResource* dict, const QByteArray& base,
                                                        const XmlElement* element, const QByteArray& kind) {
    OpacityGroup group;
    if (const char* text = XmlAttributeValue(element, "Opacity")) {
        const float v = ReadNumber(text);
        if (std::isfinite(v))
            group.opacity = std::max(0.0f, std::min(1.0f, v));
    }
    const char* maskText = XmlAttributeValue(element, "OpacityMask");
    XmlElement* mask = PropertyElement(element, (kind + ".OpacityMask").constData());
    // A mask from a dictionary part names its images relative to that part, so the base travels
    // with the mask to EndOpacity.
    group.maskBase = base;
    ResolveResourceReference(dict, &maskText, &mask, &group.maskBase);
    if (Is(mask, "SolidColorBrush")) {
        // Only the alpha of a mask counts: a solid colour's is one alpha over all the content.
        const ColorSpace* space;
        float samples[kMaxColorSamples];
        samples[0] = 1;
        if (const char* colour = XmlAttributeValue(mask, "Color"))
            ParseColor(colour, &space, samples);
        float alpha = std::isfinite(samples[0]) ? std::max(0.0f, std::min(1.0f, samples[0])) : 1;
        if (const char* text = XmlAttributeValue(mask, "Opacity")) {
            const float v = ReadNumber(text);
            if (std::isfinite(v))
                alpha *= std::max(0.0f, std::min(1.0f, v));
        }
        // Opacity 0.5 with a mask of alpha 0.5 and brush opacity 0.5 gives 0.125 and needs no mask
        // group.
        group.opacity *= alpha;
        mask = nullptr;
    } else if (mask && ((!Is(mask, "LinearGradientBrush") && !Is(mask, "RadialGradientBrush") &&
                         !Is(mask, "ImageBrush") && !Is(mask, "VisualBrush")) ||
                        m_MaskDepth >= kXpsMaxMaskDepth || m_Masks >= kXpsMaxMasks)) {
        // An unsupported brush, or one past the limits, is dropped, and the content is painted
        // with the opacity alone.
        mask = nullptr;
    }
    group.mask = mask;
    if (group.opacity <= 0) {
        group.hidden = true;
        return group;
    }
    // Content under a clip without area draws nothing: no group is needed for it.
    if ((group.opacity < 1 || group.mask) && m_pDevice->IsVisible()) {
        group.open = true;
        // m_Masks counts masks opened on the whole page and does not go down again, unlike
        // m_MaskDepth, which follows the nesting.
        if (group.mask)
            ++m_Masks;
        m_pDevice->BeginGroup();
    }
    return group;
}

void XpsPageReader::EndOpacity(const OpacityGroup& group, const Matrix6& m, XpsResource* dict) {
    if (!group.open)
        return;
    // The content group must close before the mask group opens, since the mask is drawn as a group
    // beside it and not inside it.
    const int content = m_pDevice->EndGroup();
    int mask = 0;
    if (group.mask) {
        // The mask brush painted over the part of the page the clip leaves; where it paints
        // nothing the content is hidden.
        Rect area = m_PageArea;
        if (m_pDevice->ClipDepth() > 0) {
            const QRectF r = m_pDevice->ClipPath().boundingRect();
            // The clip path is in points and the page area in units of 1/96 inch: a clip edge at
            // 72 becomes 96. The overlap keeps tiling brushes from filling area that cannot show.
            const float k = 1 / 0.75f;
            area = Rect{std::max(area.x0, float(r.left()) * k), std::max(area.y0, float(r.top()) * k),
                        std::min(area.x1, float(r.right()) * k), std::min(area.y1, float(r.bottom()) * k)};
        }
        // The group is opened even for an empty overlap, so PaintGroup gets an empty mask and not
        // the 0 that stands for no mask.
        m_pDevice->BeginGroup();
        if (area.x1 > area.x0 && area.y1 > area.y0) {
            m_pDevice->PushClip(RectPath(area), false, Matrix6());
            ++m_MaskDepth;
            ParseBrush(m, area, group.maskBase, dict, group.mask);
            --m_MaskDepth;
            m_pDevice->PopClip();
        }
        mask = m_pDevice->EndGroup();
    }
    m_pDevice->PaintGroup(content, group.opacity, mask);
}

// True means a clip was pushed, and the caller must pop it after EndOpacity. Geometry that comes
// out empty is still pushed.
bool XpsPageReader::PushElementClip(const XpsResource* dict, const char* clip, const XmlElement* clipElement,
                                    const Matrix6& m) {
    if (!clip && !clipElement)
        return false;
    int rule = 0;
    const XpsPath geometry = ClipGeometry(dict, clip, clipElement, &rule);
    m_pDevice->PushClip(geometry, rule == 0, m);
    return true;
}

// Fill and stroke share the document's colour fields, so this has to run right before each
// painting call that reads them.
void XpsPageReader::SetCurrentColour(const char* colour, const char* opacity) {
    XpsDocument* doc = m_pDocument;
    float samples[kMaxColorSamples];
    ParseColor(colour, &doc->colorSpace, samples);
    if (opacity) {
        const float o = ReadNumber(opacity);
        if (std::isfinite(o))
            samples[0] *= std::max(0.0f, std::min(1.0f, o));
    }
    // doc->colour has room for eight values, so a colour space may not have more components than
    // that.
    std::copy(samples + 1, samples + 1 + doc->colorSpace->components, doc->colour);
    doc->alpha = samples[0];
}

void XpsPageReader::RenderPath(const Matrix6& ctm, const QByteArray& base, XpsResource* dict,
                               const XmlElement* element) {
    const Placement place = ReadPlacement(dict, element, "Path");
    const char* data = XmlAttributeValue(element, "Data");
    const char* fill = XmlAttributeValue(element, "Fill");
    const char* stroke = XmlAttributeValue(element, "Stroke");
    const char* dashArray = XmlAttributeValue(element, "StrokeDashArray");
    const char* dashOffset = XmlAttributeValue(element, "StrokeDashOffset");
    const char* miter = XmlAttributeValue(element, "StrokeMiterLimit");
    const char* thickness = XmlAttributeValue(element, "StrokeThickness");
    const char* join = XmlAttributeValue(element, "StrokeLineJoin");
    XmlElement* fillElement = PropertyElement(element, "Path.Fill");
    XmlElement* strokeElement = PropertyElement(element, "Path.Stroke");
    XmlElement* dataElement = PropertyElement(element, "Path.Data");
    // Fill and stroke keep separate bases, since each may come from a different dictionary part
    // whose image names count from its own folder.
    QByteArray fillBase = base, strokeBase = base;
    ResolveResourceReference(dict, &data, &dataElement);
    ResolveResourceReference(dict, &fill, &fillElement, &fillBase);
    ResolveResourceReference(dict, &stroke, &strokeElement, &strokeBase);
    if (!data && !dataElement)
        return;
    const char* fillOpacity = nullptr;
    const char* strokeOpacity = nullptr;
    // This follows the lookups so that a solid brush taken from a resource is recognised too.
    TakeSolidBrush(&fillElement, &fill, &fillOpacity);
    TakeSolidBrush(&strokeElement, &stroke, &strokeOpacity);
    StrokeStyle style;
    style.startCap = ParseLineCap(XmlAttributeValue(element, "StrokeStartLineCap"));
    style.dashCap = ParseLineCap(XmlAttributeValue(element, "StrokeDashCap"));
    style.endCap = ParseLineCap(XmlAttributeValue(element, "StrokeEndLineCap"));
    style.join = join && !strcmp(join, "Round") ? 1 : join && !strcmp(join, "Bevel") ? 2 : 0;
    style.miterLimit = miter ? ReadNumber(miter) : 10;
    style.width = thickness ? ReadNumber(thickness) : 1;
    // Dashes and offset are given in multiples of the thickness, so the width must be set first:
    // "2 1" at thickness 3 gives lengths 6 and 3.
    if (dashArray) {
        if (dashOffset)
            style.dashOffset = ReadNumber(dashOffset) * style.width;
        const char* p = dashArray;
        while (*p && style.dashCount < 32) {
            while (*p == ' ')
                ++p;
            if (!*p)
                break;
            const char* q;
            const float v = ReadNumber(p, &q);
            // No number was read here; going on would add the same bogus dash until the limit of
            // 32.
            if (q == p)
                break;
            style.dashes[style.dashCount++] = v * style.width;
            p = q;
        }
        // A pattern without any dash length is drawn solid.
        float total = 0;
        for (int i = 0; i < style.dashCount; ++i)
            total += std::fabs(style.dashes[i]);
        if (!(total > 0))
            style.dashCount = 0;
    }
    const Matrix6 m = ElementMatrix(place.transform, place.transformElement).Then(ctm);
    const OpacityGroup group = BeginOpacity(dict, base, element, "Path");
    if (group.hidden)
        return;
    const bool pushed = PushElementClip(dict, place.clip, place.clipElement, m);
    int rule = 0;
    XpsPath geometry = data ? ParseAbbreviatedGeometry(data, &rule)
                            : (Is(dataElement, "PathGeometry") ? ParsePathGeometry(dict, dataElement, &rule) : XpsPath());
    // An overflowed path is not painted, but the group and the clip opened above are still closed
    // below.
    if (!geometry.Overflowed()) {
        Rect area = BoundPath(geometry, (stroke || strokeElement) ? &style : nullptr, m);
        XpsDocument* doc = m_pDocument;
        if (fill) {
            SetCurrentColour(fill, fillOpacity);
            m_pDevice->FillPath(geometry, rule == 0, m, doc->colorSpace, doc->colour, doc->alpha);
        }
        if (fillElement) {
            // The shape becomes a clip and the brush paints through it; the bounds without stroke
            // tell a tiling brush how far its tiles must reach.
            m_pDevice->PushClip(geometry, rule == 0, m);
            area = BoundPath(geometry, nullptr, m);
            ParseBrush(ctm, area, fillBase, dict, fillElement);
            m_pDevice->PopClip();
        }
        if (stroke) {
            SetCurrentColour(stroke, strokeOpacity);
            m_pDevice->StrokePath(geometry, style, m, doc->colorSpace, doc->colour, doc->alpha);
        }
        if (strokeElement) {
            // A brush stroke paints the stroke's outline: the outline clips the brush.
            const XpsPath outline = StrokeOutline(geometry, style);
            if (!outline.IsEmpty() && !outline.Overflowed()) {
                m_pDevice->PushClip(outline, false, m);
                // The bounds take in the stroke width here, since the brush must reach beyond the
                // bare geometry.
                ParseBrush(ctm, BoundPath(geometry, &style, m), strokeBase, dict, strokeElement);
                m_pDevice->PopClip();
            }
        }
    }
    EndOpacity(group, m, dict);
    if (pushed)
        m_pDevice->PopClip();
}

void XpsPageReader::RenderGlyphs(const Matrix6& ctm, const QByteArray& base, XpsResource* dict,
                                 const XmlElement* element) {
    const char* bidi = XmlAttributeValue(element, "BidiLevel");
    const char* fill = XmlAttributeValue(element, "Fill");
    const char* fontUri = XmlAttributeValue(element, "FontUri");
    const char* emSize = XmlAttributeValue(element, "FontRenderingEmSize");
    const char* sideways = XmlAttributeValue(element, "IsSideways");
    const Placement place = ReadPlacement(dict, element, "Glyphs");
    const char* originX = XmlAttributeValue(element, "OriginX");
    const char* originY = XmlAttributeValue(element, "OriginY");
    const char* indices = XmlAttributeValue(element, "Indices");
    const char* unicode = XmlAttributeValue(element, "UnicodeString");
    XmlElement* fillElement = PropertyElement(element, "Glyphs.Fill");
    QByteArray fillBase = base;
    ResolveResourceReference(dict, &fill, &fillElement, &fillBase);
    if (!emSize || !fontUri || !originX || !originY || (!indices && !unicode))
        return;
    const bool isSideways = sideways && !strcmp(sideways, "true");
    const int bidiLevel = ReadWholeNumber(bidi);
    // The font comes with a reference that is released on both ways out below.
    XpsFont* font = FindOrLoadFont(m_pPackage, m_pDocument, base, fontUri);
    if (!font)
        return;
    const Matrix6 m = ElementMatrix(place.transform, place.transformElement).Then(ctm);
    const OpacityGroup group = BeginOpacity(dict, base, element, "Glyphs");
    if (group.hidden) {
        font->Release();
        return;
    }
    const bool pushed = PushElementClip(dict, place.clip, place.clipElement, m);
    const float size = ReadNumber(emSize);
    // Zero, negative, infinite and NaN sizes draw nothing, yet the group, clip and font are still
    // released.
    if (size > 0 && std::isfinite(size)) {
        GlyphRun run = LayoutGlyphs(font, size, ReadNumber(originX), ReadNumber(originY), isSideways, bidiLevel,
                                    indices, unicode);
        const Rect area = BoundGlyphRun(run, m);
        const char* fillOpacity = nullptr;
        TakeSolidBrush(&fillElement, &fill, &fillOpacity);
        if (fill) {
            XpsDocument* doc = m_pDocument;
            SetCurrentColour(fill, fillOpacity);
            m_pDevice->FillText(run, m, doc->colorSpace, doc->colour, doc->alpha);
        } else if (fillElement) {
            ParseBrush(ctm, area, fillBase, dict, fillElement);
        }
    }
    EndOpacity(group, m, dict);
    if (pushed)
        m_pDevice->PopClip();
    font->Release();
}

// Sorts the stops and cuts them to 0..1 before PadGradientStops finishes the list. Stops outside
// are not just dropped: the nearest one on each side is kept and replaced by the colour the
// gradient has at 0 or 1.
int ParseGradientStops(const XmlElement* first, std::vector<GradientStop>* out, int capacity) {
    std::vector<GradientStop> stops;
    for (const XmlElement* e = first; e; e = e->nextSibling) {
        if (!Is(e, "GradientStop"))
            continue;
        const char* offset = XmlAttributeValue(e, "Offset");
        const char* colour = XmlAttributeValue(e, "Color");
        if (!offset || !colour)
            continue;
        if (int(stops.size()) >= capacity - 2)
            break;
        const ColorSpace* space;
        float samples[kMaxColorSamples];
        ParseColor(colour, &space, samples);
        float rgb[3];
        ConvertColor(space, samples + 1, rgb);
        float o = ReadNumber(offset);
        if (!std::isfinite(o))
            o = 0;
        const float a = std::isfinite(samples[0]) ? std::max(0.0f, std::min(1.0f, samples[0])) : 1;
        stops.push_back({o, rgb[0], rgb[1], rgb[2], a});
    }
    if (stops.empty())
        stops = {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
    // Stable, because two stops at one offset make a hard edge whose colours must keep their
    // order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    // after is the first stop beyond 1, before the last one below 0. Offsets -2, -1, 0.5, 2, 3
    // give before 1 and after 3, which leaves -1, 0.5, 2.
    int after = -1, before = -1;
    for (int i = 0; i < int(stops.size()); ++i) {
        if (stops[i].offset > 1) {
            after = i;
            break;
        }
        if (stops[i].offset < 0)
            before = i;
    }
    // The tail goes first: erasing at the front would shift the index in after.
    if (after >= 0)
        stops.erase(stops.begin() + after + 1, stops.end());
    if (before > 0)
        stops.erase(stops.begin(), stops.begin() + before);
    // Stops all on one side leave one, such as 2 from 2 and 3; its colour then fills the whole
    // range.
    if (stops.size() == 1) {
        GradientStop s = stops[0];
        stops = {s, s};
        stops[0].offset = 0;
        stops[1].offset = 1;
    }
    auto mix = [](const GradientStop& a, const GradientStop& b, float t, float offset) {
        return GradientStop{offset, a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                            a.a + (b.a - a.a) * t};
    };
    const size_t n = stops.size();
    // Stops at -1 and 0.5 have a span of 1.5, so t is 2/3 and the stop at 0 gets a colour two
    // thirds of the way to the second.
    if (stops[0].offset < 0 && n >= 2) {
        const float span = stops[1].offset - stops[0].offset;
        const float t = span != 0 ? -stops[0].offset / span : 0;
        stops[0] = mix(stops[0], stops[1], t, 0);
    }
    // The same at the other end: between 0.5 and 2, t is 0.5 / 1.5, a third of the way. The first
    // stop may have been moved already, which keeps the line between the two and so the result.
    if (stops[n - 1].offset > 1 && n >= 2) {
        const float span = stops[n - 1].offset - stops[n - 2].offset;
        const float t = span != 0 ? (1 - stops[n - 2].offset) / span : 0;
        stops[n - 1] = mix(stops[n - 2], stops[n - 1], t, 1);
    }
    PadGradientStops(&stops);
    *out = stops;
    return int(stops.size());
}

void XpsPageReader::ParseGradientBrush(const Matrix6& ctm, const XpsResource* dict, const XmlElement* brush,
                                       bool radial) {
    const char* spreadText = XmlAttributeValue(brush, "SpreadMethod");
    const char* transform = XmlAttributeValue(brush, "Transform");
    XmlElement* transformElement = nullptr;
    const XmlElement* stopsElement = nullptr;
    bool haveStops = false;
    for (const XmlElement* c = brush->firstChild; c; c = c->nextSibling) {
        if (Is(c, "LinearGradientBrush.Transform") || Is(c, "RadialGradientBrush.Transform"))
            transformElement = c->firstChild;
        else if (Is(c, "LinearGradientBrush.GradientStops") || Is(c, "RadialGradientBrush.GradientStops")) {
            stopsElement = c->firstChild;
            // The flag is apart from the pointer because an empty stops element still gets the
            // default stops, while a brush without the element paints nothing.
            haveStops = true;
        }
    }
    ResolveResourceReference(dict, &transform, &transformElement);
    const int spread = spreadText && !strcmp(spreadText, "Repeat")    ? 1
                       : spreadText && !strcmp(spreadText, "Reflect") ? 2
                                                                      : 0;
    const Matrix6 m = ElementMatrix(transform, transformElement).Then(ctm);
    if (!haveStops)
        return;
    std::vector<GradientStop> stops;
    ParseGradientStops(stopsElement, &stops);
    if (!radial) {
        float sx = 0, sy = 0, ex = 1, ey = 1;
        ReadPoint(XmlAttributeValue(brush, "StartPoint"), &sx, &sy);
        ReadPoint(XmlAttributeValue(brush, "EndPoint"), &ex, &ey);
        m_pDevice->FillLinearGradient(stops, sx, sy, ex, ey, m, spread);
        return;
    }
    const char* origin = XmlAttributeValue(brush, "GradientOrigin");
    const char* center = XmlAttributeValue(brush, "Center");
    // Without origin or centre there is no circle to draw.
    if (!origin || !center)
        return;
    float ox = 0, oy = 0, cx = 0, cy = 0;
    ReadPoint(origin, &ox, &oy);
    ReadPoint(center, &cx, &cy);
    const char* rxText = XmlAttributeValue(brush, "RadiusX");
    const char* ryText = XmlAttributeValue(brush, "RadiusY");
    const float rx = rxText ? ReadNumber(rxText) : 1, ry = ryText ? ReadNumber(ryText) : 1;
    // Negated so that NaN is refused along with zero and negative radii; rx is a divisor below.
    if (!(rx > 0) || !(ry > 0))
        return;
    const Matrix6 scaled = Matrix6::Scale(1, ry / rx).Then(m);
    m_pDevice->FillRadialGradient(stops, ox, oy, ry, cx, cy, rx, scaled, spread);
}

QImage XpsPageReader::LoadImage(const QByteArray& base, const char* source) {
    QByteArray name = ResolvePartName(base, source);
    // The resolved name is the key, so different references to one part share an image.
    auto cached = m_Images.constFind(name);
    if (cached != m_Images.constEnd())
        return cached.value();
    QByteArray bytes = m_pPackage->ReadPartBytes(name);
    // The reference as written is tried next; ReadPartBytes drops a leading slash and cuts ".."
    // segments from it.
    if (bytes.isEmpty())
        bytes = m_pPackage->ReadPartBytes(source);
    QImage image;
    if (!bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // The size is read from the header; an image beyond the bound is never decoded.
        if (size.isValid() && qint64(size.width()) * size.height() <= kXpsMaxImagePixels) {
            // A fresh image shows Qt's default density. An image with that same density is taken
            // to state none of its own and gets 3780 dots per metre, 96 per inch, which matches
            // the page unit of 1/96 inch.
            const int defaultDpm = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
            image = reader.read();
            if (!image.isNull() && image.dotsPerMeterX() == defaultDpm && image.dotsPerMeterY() == defaultDpm) {
                image.setDotsPerMeterX(3780);
                image.setDotsPerMeterY(3780);
            }
        }
    }
    if (image.isNull()) {
        qDebug() << "error load image data" << source;
        return image;
    }
    // Decoded images are kept for the conversion while they stay below the pixel bound in all.
    const qint64 pixels = qint64(image.width()) * image.height();
    // An image that does not fit the remaining budget is still returned, just not kept.
    if (m_ImagePixels + pixels <= kXpsMaxImagePixels) {
        m_Images.insert(name, image);
        m_ImagePixels += pixels;
    }
    return image;
}

void XpsPageReader::ParseBrush(const Matrix6& ctm, const Rect& area, const QByteArray& base, XpsResource* dict,
                               const XmlElement* brush) {
    if (!brush)
        return;
    if (Is(brush, "LinearGradientBrush")) {
        ParseGradientBrush(ctm, dict, brush, false);
    } else if (Is(brush, "RadialGradientBrush")) {
        ParseGradientBrush(ctm, dict, brush, true);
    } else if (Is(brush, "ImageBrush")) {
        const char* source = XmlAttributeValue(brush, "ImageSource");
        if (!source)
            return;
        const QImage image = LoadImage(base, source);
        if (!image.isNull())
            ParseTilingBrush(ctm, area, base, dict, brush, nullptr, &image);
    } else if (Is(brush, "VisualBrush")) {
        const char* visualRef = XmlAttributeValue(brush, "Visual");
        XmlElement* visual = PropertyElement(brush, "VisualBrush.Visual");
        QByteArray visualBase = base;
        if (visualRef) {
            // A resolved Visual reference replaces the child element; an unresolved one leaves the
            // child in use. The separate base lets names inside the visual count from the
            // dictionary it came from.
            XmlElement* resolved = nullptr;
            ResolveResourceReference(dict, &visualRef, &resolved, &visualBase);
            if (resolved)
                visual = resolved;
        }
        if (visual)
            ParseTilingBrush(ctm, area, visualBase, dict, brush, visual, nullptr);
    }
}

void XpsPageReader::PaintTile(const Matrix6& m, int mode, const Rect& viewbox, const QByteArray& base,
                              XpsResource* dict, const XmlElement* visual, const QImage* image) {
    auto draw = [&](const Matrix6& tm) {
        if (image) {
            float w, h;
            ImageTileSize(*image, &w, &h);
            // Maps the unit square, whose y runs upward, onto the tile, whose y runs downward: 0,1
            // lands on 0,0 and 1,0 on w,h.
            const Matrix6 im = Matrix6{w, 0, 0, -h, 0, h}.Then(tm);
            m_pDevice->FillImage(*image, im, tm.a >= 0, tm.d >= 0);
        } else if (visual) {
            // The clip keeps the visual from spilling out of its viewbox into the next tile; if it
            // leaves no area, the whole subtree is skipped.
            m_pDevice->PushClip(RectPath(viewbox), false, tm);
            if (m_pDevice->IsVisible())
                RenderChild(tm, base, dict, visual);
            m_pDevice->PopClip();
        }
    };
    draw(m);
    // Mirrors about the viewbox's right edge: with edges at 0 and 10, x = 3 goes to 17, so the
    // copy fills 10 to 20. That is why ParseTilingBrush doubles the step in these modes.
    if (mode == 2 || mode == 4)
        draw(Matrix6::Scale(-1, 1).Then(Matrix6::Translate(2 * viewbox.x1, 0)).Then(m));
    if (mode == 3 || mode == 4)
        draw(Matrix6::Scale(1, -1).Then(Matrix6::Translate(0, 2 * viewbox.y1)).Then(m));
    if (mode == 4)
        draw(Matrix6::Scale(-1, -1).Then(Matrix6::Translate(2 * viewbox.x1, 2 * viewbox.y1)).Then(m));
}

void XpsPageReader::ParseTilingBrush(const Matrix6& ctm, const Rect& area, const QByteArray& base,
                                     XpsResource* dict, const XmlElement* brush, const XmlElement* visual,
                                     const QImage* image) {
    // A visual can itself be painted with a visual brush, even the same one, so this limit ends
    // the recursion.
    if (m_Depth >= kXpsMaxDepth)
        return;
    const char* transform = XmlAttributeValue(brush, "Transform");
    XmlElement* transformElement = PropertyElement(brush, "ImageBrush.Transform");
    if (!transformElement)
        transformElement = PropertyElement(brush, "VisualBrush.Transform");
    ResolveResourceReference(dict, &transform, &transformElement);
    // Here the attribute wins over the element form.
    const Matrix6 bm = ElementMatrix(transform, transform ? nullptr : transformElement).Then(ctm);
    Rect viewbox{0, 0, 1, 1}, viewport{0, 0, 1, 1};
    ReadRect(XmlAttributeValue(brush, "Viewbox"), &viewbox);
    ReadRect(XmlAttributeValue(brush, "Viewport"), &viewport);
    const float vpw = viewport.x1 - viewport.x0, vph = viewport.y1 - viewport.y0;
    const float vbw = viewbox.x1 - viewbox.x0, vbh = viewbox.y1 - viewbox.y0;
    // Sides under 0.01 would blow up the scale or the number of tiles; the negated tests refuse
    // NaN as well.
    if (!(std::fabs(vpw) >= 0.01f) || !(std::fabs(vph) >= 0.01f) || !(std::fabs(vbw) >= 0.01f) ||
        !(std::fabs(vbh) >= 0.01f))
        return;
    const char* tileText = XmlAttributeValue(brush, "TileMode");
    int mode = 0;
    if (tileText) {
        if (!strcmp(tileText, "Tile"))
            mode = 1;
        else if (!strcmp(tileText, "FlipX"))
            mode = 2;
        else if (!strcmp(tileText, "FlipY"))
            mode = 3;
        else if (!strcmp(tileText, "FlipXY"))
            mode = 4;
    }
    // Steps are in viewbox units, since the tile matrix scales them afterwards; a flip mode
    // repeats after two tiles, the plain one and its mirror.
    float xstep = vbw, ystep = vbh;
    if (mode == 2 || mode == 4)
        xstep *= 2;
    if (mode == 3 || mode == 4)
        ystep *= 2;
    // Takes the viewbox onto the viewport: a viewbox of 200 by 100 at 0,0 and a viewport of 100 by
    // 50 at 10,10 scale by 0.5, and the point 200,100 lands on 110,60.
    const Matrix6 tile = Matrix6::Translate(-viewbox.x0, -viewbox.y0)
                             .Then(Matrix6::Scale(vpw / vbw, vph / vbh))
                             .Then(Matrix6::Translate(viewport.x0, viewport.y0))
                             .Then(bm);
    ++m_Depth;
    if (mode == 0) {
        PaintTile(tile, 0, viewbox, base, dict, visual, image);
    } else {
        Matrix6 inverse;
        if (tile.Invert(&inverse)) {
            // The area is brought into tile space so that dividing by the step counts tiles: 50 to
            // 250 with a step of 100 gives 0 up to but not including 3.
            const Rect r = area.Transformed(inverse);
            // A little slack: the inverse's rounding must not add a row or column of tiles
            // that only touches the area.
            const double slack = 1e-4;
            const double x0 = std::floor(r.x0 / xstep + slack), y0 = std::floor(r.y0 / ystep + slack);
            const double x1 = std::ceil(r.x1 / xstep - slack), y1 = std::ceil(r.y1 / ystep - slack);
            // The grid is capped: a tiny viewport over a large area ends promptly.
            if (std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1) &&
                (x1 - x0) * (y1 - y0) <= kXpsMaxTiles) {
                // Image tiles under a clip are one tiling pattern: tiles drawn one by one meet
                // with seams wherever their edges fall between device pixels.
                if (image && m_pDevice->ClipDepth() > 0) {
                    m_pDevice->FillImagePattern(*image, tile, mode, viewbox, xstep, ystep);
                    // This early way out has to undo the depth as well.
                    --m_Depth;
                    return;
                }
                // Each shift is applied before the tile matrix, so it passes through the brush's
                // scale and transform.
                for (int y = int(y0); y < int(y1); ++y)
                    for (int x = int(x0); x < int(x1); ++x)
                        PaintTile(Matrix6::Translate(xstep * x, ystep * y).Then(tile), mode, viewbox, base, dict,
                                  visual, image);
            }
        }
    }
    --m_Depth;
}
