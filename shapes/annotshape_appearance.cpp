// Appearance streams that annotation shapes keep in step with their dictionaries, and the
// actions and scripts of links and form fields.
#include <QLineF>

#include <cmath>
#include <unordered_set>

#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_nametree.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annot/markupappearance.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"
#include "engine_ext/writer/colorconversion.h"

using namespace annotdict;

namespace {

// The position in this table is the trigger number used throughout the class, so entries must not
// be reordered. "C" stands at both 11 and 15, which means a key alone does not identify its
// trigger number.
const char* const kTriggerKeys[] = {"E",  "X",  "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI", "O",
                                    "C",  "K",  "F", "V", "C",  "WC", "WS", "DS", "WP", "DP"};

// Types kept when an action chain is copied.
bool IsCopiedActionType(int type) {
    switch (type) {
        case 1:   // GoTo
        case 4:   // Launch
        case 6:   // URI
        case 9:   // Hide
        case 10:  // Named
        case 11:  // SubmitForm
        case 12:  // ResetForm
        case 14:  // JavaScript
            return true;
        default:
            return false;
    }
}

// Deletes the normal appearance stream's object and removes "N".
void DeleteNormalStream(CPDF_Document* document, CPDF_Dictionary* dict) {
    // Only a normal appearance that is a reference to a numbered stream is deleted from the
    // document. An "N" that holds a dictionary of states just loses its entry here.
    CPDF_Dictionary* ap = dict ? dict->GetDictBy("AP") : nullptr;
    if (!ap)
        return;
    CPDF_Object* n = ap->GetElement("N");
    if (n && n->IsReference()) {
        CPDF_Object* target = n->GetDirect();
        if (document && target && target->IsStream() && target->GetObjNum())
            document->DeleteIndirectObject(target->GetObjNum());
    }
    ap->RemoveAt("N");
}

}  // namespace

// Maps a trigger number to its key in an "AA" dictionary, for example 4 to "Fo" and 15 to "C".
// Numbers outside 0 to 20 give an empty array, which callers treat as "no such trigger"; that
// includes -1, which they use for the main action "A".
QByteArray AnnotShape::TriggerKey(int trigger) {
    return trigger >= 0 && trigger <= 20 ? QByteArray(kTriggerKeys[trigger]) : QByteArray();
}

// ---- widget appearance -----------------------------------------------------------------------

void AnnotShape::ResetWidgetAppearance(bool valueChanged) {
    // The widget is redrawn first and the cached form dropped afterwards, so the next use reads
    // the new stream. The cache is dropped even when there is no widget to redraw.
    if (annot && annot->IsWidget())
        static_cast<CPDFSDK_Widget*>(annot)->ResetAppearance(nullptr, valueChanged);
    DropCachedAppearance();
}

// Gives the annotation a normal appearance stream that it shares with no other annotation. Links
// and widgets get there by being drawn anew; other annotations with an "AP" get a clone of their
// stream, and a Text comment without one gets a freshly built icon.
void AnnotShape::EnsureOwnAppearance() {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    if (!dict)
        return;
    if (annotType == AnnotLink) {
        RebuildLinkAppearance();
        return;
    }
    if (isWidget) {
        ResetWidgetAppearance(false);
        return;
    }
    if (CPDF_Dictionary* ap = dict->GetDictBy("AP")) {
        CPDF_Stream* normal = ap->GetStreamBy("N");
        if (normal && document) {
            // The clone is added as a new object and "N" is pointed at it, so later edits of the
            // stream do not reach another annotation that refers to the old one. The old object is
            // left in the document because it may still be in use there.
            FX_DWORD objNum = document->AddIndirectObject(normal->CloneStream());
            ap->SetAtReference("N", document, objNum);
            DropCachedAppearance();
        }
        return;
    }
    if (GetSubtypeName() == "Text" && document) {
        dict->SetAt("AP", new CPDF_Dictionary);
        QByteArray content = BuildCommentIconContent(GetColor());
        auto streamDict = std::make_unique<CPDF_Dictionary>();
        FX_DWORD objNum = document->AddIndirectObject(std::make_unique<CPDF_Stream>(
            reinterpret_cast<const uint8_t*>(content.constData()), size_t(content.size()), std::move(streamDict)));
        // The new "AP" is fetched again through the dictionary that now owns it. The content was
        // built from the current colour, so a later colour change needs another rebuild.
        dict->GetDictBy("AP")->SetAtReference("N", document, objNum);
        DropCachedAppearance();
    }
}

namespace {

// A signature field is signed once its value carries a byte range with real offsets.
bool IsSignedValue(const CPDF_Dictionary* dict) {
    CPDF_Object* value = dict ? dict->GetElementValue("V") : nullptr;
    if (!value || !value->IsDictionary())
        return false;
    CPDF_Array* range = value->AsDictionary()->GetArrayBy("ByteRange");
    // The second number of the range is tested because -1 there marks a range that has not been
    // filled in: [0 -1 -1 -1] counts as unsigned, [0 840 960 1200] as signed.
    return range && range->GetCount() >= 2 && range->GetIntegerAt(1) != -1;
}

// The tool of a measurement comment (20 distance, 21 perimeter, 22 area) with its points and
// label, or 0 for any other comment.
int MeasurementOf(CPDF_Dictionary* dict, QList<QPointF>& points, QString& label) {
    if (!dict)
        return 0;
    const CFX_ByteString subtype = dict->GetStringBy("Subtype");
    const CFX_ByteString intent = dict->GetStringBy("IT");
    const CFX_ByteString subject = dict->GetUnicodeTextBy("Subj").UTF8Encode();
    int kind = 0;
    // A line qualifies through either its subject or its intent, whereas the other two kinds need
    // the intent. Both share the intent "PolygonDimension", so the subtype is what separates
    // perimeter from area.
    if (subtype == "Line" && (subject == "Distance Measurement" || intent == "LineDimension"))
        kind = 20;
    else if (subtype == "PolyLine" && intent == "PolygonDimension")
        kind = 21;
    else if (subtype == "Polygon" && intent == "PolygonDimension")
        kind = 22;
    // A line keeps its end points in "L" and the other kinds keep theirs in "Vertices", both as
    // flat x, y pairs. The loop drops an unpaired last number, so five numbers give two points,
    // and it stops at 10000 points to bound the work on huge arrays.
    CPDF_Array* numbers = kind ? dict->GetArrayBy(kind == 20 ? "L" : "Vertices") : nullptr;
    for (int i = 0; numbers && i + 1 < numbers->GetCount() && points.size() < 10000; i += 2)
        points.append(QPointF(numbers->GetNumberAt(i), numbers->GetNumberAt(i + 1)));
    const CFX_ByteString text = dict->GetUnicodeTextBy("Contents").UTF8Encode();
    label = QString::fromUtf8(text.c_str(), text.GetLength());
    // The lists may already be filled when 0 is returned, so callers must go by the result and not
    // by the contents of points or label. Points are appended, which is why callers pass in an
    // empty list.
    return points.size() >= 2 && !label.trimmed().isEmpty() ? kind : 0;
}

}  // namespace

// Chooses the redraw by annotation type. Links are drawn here, form fields by the engine, and text
// and file attachment comments are rebuilt with their present width and icon. Other comment types
// keep the stream they have.
void AnnotShape::RegenerateAppearance(int valueChanged) {
    if (annotType == AnnotLink) {
        RebuildLinkAppearance();
        return;
    }
    if (annotType == AnnotSignature && !IsSignedValue(GetAnnotDict())) {
        // The engine draws an unsigned signature field as a blank button.
        ResetWidgetAppearance(false);
        return;
    }
    if (isWidget) {
        ResetWidgetAppearance(valueChanged != 0);
        return;
    }
    if (annotType == AnnotText || annotType == AnnotFileAttachment)
        RebuildMarkupAppearance(borderWidth, iconIndex);
}

// Draws the border of a link as its normal appearance, from the dictionary's colour, border width
// and style. The result depends on the current bounds and rotation, so it has to run again after
// either changes.
void AnnotShape::RebuildLinkAppearance() {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    if (!dict)
        return;
    const int w = ReadBorderWidth(1);
    const QColor colour = ColorFromArray(dict->GetArrayBy("C"));
    // Without a colour or a width there is nothing to draw, so the whole "AP" goes instead of
    // leaving an old border behind. This runs before the document check, since the entries can be
    // removed without a document.
    if (!colour.isValid() || w == 0) {
        DeleteNormalStream(document, dict);
        dict->RemoveAt("AP");
        DropCachedAppearance();
        return;
    }
    if (!document)
        return;
    const AnnotRgb rgb = AnnotationColor(dict);
    CFX_ByteTextBuf buf;
    // The opening q is matched by the Q that each style below writes, so a new style must end with
    // Q too. Colour parts are scaled from 0 to 255 down to 0 to 1, as the RG operator expects: 51
    // becomes 0.2.
    buf << "q " << w << " w " << float(rgb.r / 255.0f) << " " << float(rgb.g / 255.0f) << " "
        << float(rgb.b / 255.0f) << " RG ";
    // A quarter turn swaps the sides of the border. With bounds of 200 by 50 and rotation 1, X is
    // 50 and Y is 200.
    const bool odd = rotation == 1 || rotation == 3;
    const float X = float(odd ? boundsF.height() : boundsF.width());
    const float Y = float(odd ? boundsF.width() : boundsF.height());
    switch (GetBorderStyle()) {
        case 1:
            buf << " [3 3] 0 d 0 0 " << X << " " << Y << " re s Q \n";
            break;
        case 4:
            // This style draws a single line along one edge instead of a box. On a quarter turn it
            // runs up the Y side from the origin, otherwise along the X side.
            buf << "0 0 m ";
            if (odd)
                buf << "0 " << Y;
            else
                buf << X << " 0";
            buf << " l s Q \n";
            break;
        default:
            buf << "0 0 " << X << " " << Y << " re s Q \n";
            break;
    }
    CFX_FloatRect rect = NormalRect();
    // The form's box starts at 0,0 and has the size of the annotation's rectangle, which matches
    // the border above being drawn from the origin and not in page coordinates.
    CPDF_Dictionary* streamDict =
        WriteAnnotAppearance(document, dict, CFX_FloatRect(0, 0, rect.Width(), rect.Height()), buf);
    if (streamDict)
        streamDict->SetAtInteger("FormType", 1);
    DropCachedAppearance();
}

// Writes the geometry of the path objects in the current appearance back out as content operators.
// Only the path itself is handed to the writer, so the caller must supply colour and width before
// it and a painting operator such as S, f* or B* after it. Text and images are skipped, and the
// result is empty when there is no form.
QByteArray AnnotShape::GetAppearancePaths() {
    QByteArray out;
    CPDF_Form* form = AppearanceForm();
    if (!form)
        return out;
    PageContentWriter writer(GetDocument());
    CFX_ByteTextBuf buf;
    for (int i = 0; i < form->CountObjects(); ++i) {
        CPDF_PageObject* object = form->GetObjectAt(i);
        if (object && object->IsPath())
            writer.WritePath(buf, &static_cast<CPDF_PathObject*>(object)->m_Path);
    }
    return QByteArray(reinterpret_cast<const char*>(buf.GetBuffer()), int(buf.GetSize()));
}

// Rebuilds a comment's normal appearance with its current colour and opacity and the given line
// width. An icon of -1 keeps the shape already drawn and repaints its paths; other values draw
// that icon for text and file attachment comments. The old stream must be read before "AP" is
// replaced further down, because the kept paths, matrix and box come from it.
void AnnotShape::RebuildMarkupAppearance(double width, int icon) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    if (!dict || !document || annotType == AnnotStamp)
        return;
    const double f = GetOpacity();
    const QColor c = ColorFromArray(dict->GetArrayBy("C"));
    const QColor colour = c.isValid() ? c : QColor(Qt::black);
    CFX_ByteTextBuf content;
    // This name must match the graphics state entry added to the resources below. It comes first
    // so that opacity and blending apply to everything drawn after it.
    content << "/TransGs gs ";
    CPDF_Stream* old = dict->GetDictBy("AP") ? dict->GetDictBy("AP")->GetStreamBy("N") : nullptr;
    std::unique_ptr<CPDF_Object> keptMatrix, keptBBox;
    // Kept paths are still in the coordinates of the old form, so its matrix and box have to
    // travel with them or the shape would shift or be clipped. They are cloned because the new
    // stream dictionary takes ownership of what it is given.
    auto keepOld = [&]() {
        if (old && old->GetDict()->GetElementValue("Matrix"))
            keptMatrix = old->GetDict()->GetElementValue("Matrix")->Clone();
        if (old && old->GetDict()->GetElementValue("BBox"))
            keptBBox = old->GetDict()->GetElementValue("BBox")->Clone();
    };
    CFX_FloatRect rect = NormalRect();
    const bool highlight = annotType == AnnotHighlight;
    bool labelled = false;
    if (annotType == AnnotText || annotType == AnnotFileAttachment) {
        if (icon == -1) {
            AppendFormat(content, "%f %f %f rg\n", colour.redF(), colour.greenF(), colour.blueF());
            // B* fills and strokes with the even-odd rule. Only the fill colour was set above, so
            // the outline is not drawn in the comment's colour.
            content << GetAppearancePaths().constData() << "B*";
            keepOld();
        } else {
            dict->RemoveAt("Name");
            // Icon 8 is stored by leaving "Name" out, which is why the entry is removed first for
            // each icon.
            if (icon != 8)
                dict->SetAtName("Name", CFX_ByteString::FromQString(GetIconName(icon)));
            iconIndex = icon;
            AnnotRgb fill{int(colour.redF() * 255), int(colour.greenF() * 255), int(colour.blueF() * 255)};
            content << GetIconAppearanceStream(icon, CFX_FloatRect(0, 0, rect.Width(), rect.Height()), fill,
                                               AnnotRgb{});
        }
    } else {
        switch (annotType) {
            case AnnotHighlight: case AnnotUnderline: case AnnotStrikeOut: case AnnotSquiggly: case AnnotPolygon:
            case AnnotCloud: case AnnotSquare: case AnnotCircle: case AnnotLine: case AnnotInk: case AnnotPolyLine:
            case AnnotRedact: {
                // A highlight is filled and the other kinds are stroked, so the colour operator
                // here (rg or RG) has to agree with the painting operator written after the paths
                // (f* or S).
                AppendFormat(content, highlight ? "%f %f %f rg\n" : "%f %f %f RG\n", colour.redF(), colour.greenF(),
                             colour.blueF());
                if (width > 0) {
                    // A thicker line needs room on each side, so the rectangle grows by the
                    // difference: going from width 1 to 3 adds 2 per side, and 100 by 50 becomes
                    // 104 by 54. A thinner line leaves it alone. The test needs the old
                    // borderWidth, which is not updated until the end of the method.
                    if (width > borderWidth) {
                        const float grow = float(width - borderWidth);
                        rect = CFX_FloatRect(rect.left - grow, rect.bottom - grow, rect.right + grow, rect.top + grow);
                        WriteRect(rect);
                    }
                    AppendFormat(content, "%f w\n", width);
                }
                content << GetAppearancePaths().constData() << (highlight ? "f*" : "S");
                // A measurement's label is drawn again over the outline.
                QList<QPointF> points;
                QString label;
                if (const int kind = MeasurementOf(dict, points, label)) {
                    content << "\n";
                    AppendMeasurementLabel(content, label, kind, points, rotation, width + 2, colour);
                    labelled = true;
                }
                break;
            }
            default:
                break;
        }
        if (icon == -1)
            keepOld();
    }
    // The old appearance dictionary is dropped here, with any rollover or down entries it had.
    // From this point on, nothing may read the old stream through "AP".
    dict->SetAt("AP", new CPDF_Dictionary);
    auto* bs = new CPDF_Dictionary;
    bs->SetAtInteger("W", int(width));
    dict->SetAt("BS", bs);
    auto streamDict = std::make_unique<CPDF_Dictionary>();
    streamDict->SetAtName("Subtype", "Form");
    streamDict->SetAtInteger("FormType", 1);
    if (keptMatrix)
        streamDict->SetAt("Matrix", std::move(keptMatrix));
    else
        streamDict->SetAt("Matrix", CreateRotationMatrixArray(0));
    // Kept geometry keeps its own box. Otherwise a line gets a box in page coordinates, while the
    // other kinds get one that starts at 0,0, with width and height swapped on a quarter turn: a
    // 200 by 50 rectangle gives a box of 50 by 200.
    if (keptBBox) {
        streamDict->SetAt("BBox", std::move(keptBBox));
    } else if (annotType == AnnotLine) {
        auto* bbox = new CPDF_Array;
        bbox->AddNumber(rect.left);
        bbox->AddNumber(rect.top);
        bbox->AddNumber(rect.right);
        bbox->AddNumber(rect.bottom);
        streamDict->SetAt("BBox", bbox);
    } else if (rotation == 1 || rotation == 3) {
        streamDict->SetAtRect("BBox", CFX_FloatRect(0, 0, rect.Height(), rect.Width()));
    } else {
        streamDict->SetAtRect("BBox", CFX_FloatRect(0, 0, rect.Width(), rect.Height()));
    }
    auto* gs = new CPDF_Dictionary;
    // "CA" governs strokes and "ca" fills, so both are set for the opacity to cover the outline
    // and the interior alike.
    gs->SetAtNumber("CA", float(f));
    gs->SetAtNumber("ca", float(f));
    gs->SetAtName("Type", "ExtGState");
    // Multiply darkens what lies beneath instead of covering it, so highlighted text stays
    // readable.
    if (highlight)
        gs->SetAtName("BM", "Multiply");
    else
        gs->SetAtBoolean("AIS", false);
    auto* extGState = new CPDF_Dictionary;
    extGState->SetAt("TransGs", gs);
    auto* resources = new CPDF_Dictionary;
    resources->SetAt("ExtGState", extGState);
    // The label's operators name a font, so the resources need it whenever a label was written
    // above.
    if (labelled)
        AddMeasurementLabelFont(resources);
    streamDict->SetAt("Resources", resources);
    if (highlight) {
        auto* group = new CPDF_Dictionary;
        group->SetAtName("S", "Transparency");
        group->SetAtName("Type", "Group");
        streamDict->SetAt("Group", group);
    }
    FX_DWORD objNum = document->AddIndirectObject(
        std::make_unique<CPDF_Stream>(content.GetBuffer(), content.GetSize(), std::move(streamDict)));
    dict->GetDictBy("AP")->SetAtReference("N", document, objNum);
    DropCachedAppearance();
    // Stored only now, since the growth test above compares the new width with the old one. The
    // bounds are refreshed last because the rectangle may have been rewritten.
    borderWidth = width;
    UpdateBounds();
}

// Draws a line comment from its end points, with optional arrowheads and measurement label, and
// rewrites the rectangle to fit. Content, "BBox" and the annotation's rectangle all use page
// coordinates, so no matrix is needed. Nothing changes if the end points cannot be read.
void AnnotShape::RebuildLineAppearance() {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    float line[4];
    if (!dict || !document || !ReadLine(line))
        return;
    const float x1 = line[0], y1 = line[1], x2 = line[2], y2 = line[3];
    // The minimum is stored in the member, so it also holds for the "BS" entry written below.
    if (borderWidth < 1)
        borderWidth = 1;
    CFX_ByteString startEnding, endEnding;
    // Endings are taken only from an array of exactly two names; anything else leaves both empty,
    // and the line is drawn without arrowheads.
    if (CPDF_Array* le = dict->GetArrayBy("LE"); le && le->GetCount() == 2) {
        startEnding = le->GetStringAt(0);
        endEnding = le->GetStringAt(1);
    }
    // This is both the length of an arrowhead's wings and the margin around the line, so the
    // arrowheads stay inside the box. Width 1 gives 10 and width 3 gives 18. If the wings are made
    // longer, the margin must grow with them.
    const double f = 4 * borderWidth + 6;
    const CFX_FloatRect r(float(std::min(x1, x2) - f), float(std::min(y1, y2) - f), float(std::max(x1, x2) + f),
                          float(std::max(y1, y2) + f));
    auto streamDict = std::make_unique<CPDF_Dictionary>();
    streamDict->SetAtName("Subtype", "Form");
    streamDict->SetAtInteger("FormType", 1);
    streamDict->SetAtRect("BBox", r);
    const double t = GetOpacity();
    auto* gs = new CPDF_Dictionary;
    gs->SetAtNumber("CA", float(t));
    gs->SetAtNumber("ca", float(t));
    gs->SetAtName("Type", "ExtGState");
    auto* extGState = new CPDF_Dictionary;
    extGState->SetAt("R0", gs);
    auto* resources = new CPDF_Dictionary;
    resources->SetAt("ExtGState", extGState);
    streamDict->SetAt("Resources", resources);
    WriteRect(r);

    // Full transparency is how a missing colour shows up here, and the line is then drawn in
    // black.
    const QColor colour = GetColor() == QColor(Qt::transparent) ? QColor(Qt::black) : GetColor();
    CFX_ByteTextBuf content;
    content << "/R0 gs\n";
    AppendFormat(content, "%f %f %f RG %f w\n", colour.redF(), colour.greenF(), colour.blueF(), borderWidth);
    AppendFormat(content, "%f %f m\n", x1, y1);
    AppendFormat(content, "%f %f l S\n", x2, y2);
    // Draws one arrowhead with its tip at from, opening towards to. The wings are the line itself
    // cut to length f and turned 32 degrees to either side. For a tip at 0,0, a line to 100,0 and
    // f of 10, they end near 8.48,5.30 and 8.48,-5.30. Endings other than the two arrow names draw
    // nothing.
    auto arrow = [&](const CFX_ByteString& ending, QPointF from, QPointF to) {
        if (ending != "OpenArrow" && ending != "ClosedArrow")
            return;
        QLineF base(from, to);
        base.setLength(f);
        QLineF wing1 = base, wing2 = base;
        wing1.setAngle(base.angle() - 32);
        wing2.setAngle(base.angle() + 32);
        const QPointF w1 = wing1.p2(), w2 = wing2.p2();
        AppendFormat(content, "%f %f m\n", w1.x(), w1.y());
        AppendFormat(content, "%f %f l\n", from.x(), from.y());
        AppendFormat(content, "%f %f l\n", w2.x(), w2.y());
        // The closed form joins the two wing ends and runs back to the tip. It is stroked like the
        // open one, so the triangle is not filled.
        if (ending == "ClosedArrow") {
            AppendFormat(content, "%f %f l\n", w1.x(), w1.y());
            AppendFormat(content, "%f %f l\n", from.x(), from.y());
        }
        content << "S\n";
    };
    arrow(startEnding, QPointF(x1, y1), QPointF(x2, y2));
    // The end points are swapped so that the tip sits at the second point and the wings open back
    // towards the first.
    arrow(endEnding, QPointF(x2, y2), QPointF(x1, y1));
    // A distance measurement draws its label again; the rectangle takes it in.
    QList<QPointF> points;
    QString label;
    if (const int kind = MeasurementOf(dict, points, label)) {
        CFX_FloatRect box = AppendMeasurementLabel(content, label, kind, points, rotation, borderWidth + 2, colour);
        // The label's box gets a margin of 1 and is merged with the line's box. The result
        // replaces both the "BBox" and the rectangle set earlier; without it, a label that reaches
        // beyond the line would be clipped.
        box.left -= 1, box.bottom -= 1, box.right += 1, box.top += 1;
        box.Union(r);
        streamDict->SetAtRect("BBox", box);
        WriteRect(box);
        // The pointer is still valid because streamDict owns the resources. This has to happen
        // before streamDict is moved into the stream below.
        AddMeasurementLabelFont(resources);
    }

    FX_DWORD objNum = document->AddIndirectObject(
        std::make_unique<CPDF_Stream>(content.GetBuffer(), content.GetSize(), std::move(streamDict)));
    // Only "N" is replaced here, so other entries of an existing "AP" survive.
    EnsureDict(dict, "AP")->SetAtReference("N", document, objNum);
    auto* bs = new CPDF_Dictionary;
    bs->SetAtInteger("W", int(borderWidth));
    dict->SetAt("BS", bs);
    DropCachedAppearance();
}

void AnnotShape::RemoveAppearance() {
    CPDF_Dictionary* dict = GetAnnotDict();
    if (!dict)
        return;
    // The shape gives up its hold on registered fonts before the stream is deleted and the rest of
    // "AP" follows.
    CPDFResourceRegistry::Instance()->RemoveFontOwner(this);
    DeleteNormalStream(GetDocument(), dict);
    dict->RemoveAt("AP");
    DropCachedAppearance();
}

void AnnotShape::ConvertAppearanceToGray(CPDF_ColorSpace* colourSpace) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    CPDF_Dictionary* ap = dict ? dict->GetDictBy("AP") : nullptr;
    CPDF_Stream* normal = ap ? ap->GetStreamBy("N") : nullptr;
    // Without a normal stream the method stops here, so the default appearance string and rich
    // text stay unconverted as well.
    if (!normal)
        return;
    ConvertStreamColors(normal, colourSpace, document);
    CPDF_Dictionary* resources = normal->GetDict()->GetDictBy("Resources");
    if (dict->KeyExist("DA")) {
        CFX_ByteString da = dict->GetStringBy("DA");
        // Colours in "DA" may be given through named colour spaces, so the stream's resources are
        // passed along for the conversion.
        dict->SetAtString("DA", ConvertContentColors(da, colourSpace, document, resources));
    }
    ConvertRichTextColors(dict);
    if (CPDF_Dictionary* xobjects = resources ? resources->GetDictBy("XObject") : nullptr) {
        // Forms listed directly in the resources carry colours in their own streams and are
        // converted one by one. Other kinds of XObject, such as images, are passed over by this
        // loop.
        for (const CFX_ByteString& key : xobjects->GetKeys()) {
            CPDF_Stream* xobject = xobjects->GetStreamBy(key);
            if (xobject && xobject->GetDict()->GetNameBy("Subtype") == "Form")
                ConvertStreamColors(xobject, colourSpace, document);
        }
    }
    DropCachedAppearance();
}

// ---- fonts -----------------------------------------------------------------------------------

void AnnotShape::SetFont(const QString& fontName) {
    CPDF_Document* document = GetDocument();
    CPDF_FormControl* control = GetFormControl();
    if (!isWidget || !document || !control)
        return;
    const CFX_ByteString name = CFX_ByteString::FromQString(fontName);
    CPDF_DocPageData* fonts = CPDF_DocPageData::FromDocument(document);
    CPDF_Font* font = fonts->FindAddedFont(name, false);
    if (!font) {
        font = IsStandardFontName(name) ? fonts->AddStandardFont(name, true) : AddTrueTypeFont(document, name);
        if (!font || !font->GetFontDict())
            return;
        CPDF_Dictionary* root = document->GetRoot();
        CPDF_Dictionary* acroForm = root ? root->GetDictBy("AcroForm") : nullptr;
        if (root && !acroForm) {
            acroForm = new CPDF_Dictionary;
            root->SetAtReference("AcroForm", document, document->AddIndirectObject(acroForm));
        }
        CPDF_Dictionary* fontResources = EnsureDict(EnsureDict(acroForm, "DR"), "Font");
        CPDF_Dictionary* fontDict = font->GetFontDict();
        // A reference needs an object number, so a font dictionary that has none is made an
        // indirect object first.
        if (!fontDict->GetObjNum())
            document->AddIndirectObject(fontDict);
        // The resource key is the base font name, the same name that SetDA gets below. The two
        // must stay equal for the field to find its font.
        if (fontResources)
            fontResources->SetAtReference(font->GetBaseFont(), document, fontDict->GetObjNum());
    }
    CFX_ByteString current;
    float size = 0;
    // The size is read from the present default appearance and handed back to SetDA, so that only
    // the font changes.
    control->GetDefaultAppearance().GetFont(&current, &size);
    SetDA(GetTextColor(), size, font->GetBaseFont().ToQString());
}

// ---- actions ---------------------------------------------------------------------------------

CPDF_Dictionary* AnnotShape::GetAction() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetDictBy("A") : nullptr;
}

CPDF_Dictionary* AnnotShape::GetAdditionalActions() const {
    CPDF_Dictionary* dict = GetAnnotDict();
    return dict ? dict->GetDictBy("AA") : nullptr;
}

// Points a trigger at an action object that is already in the document. Trigger -1 means the main
// action "A", and 0 to 20 select a key in "AA". Object numbers of 0 or less are ignored.
void AnnotShape::SetTriggerAction(int objNum, int trigger) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    if (!dict || !document || objNum <= 0)
        return;
    if (trigger == -1) {
        CPDF_Object* action = document->GetIndirectObject(FX_DWORD(objNum));
        if (!action)
            return;
        if (dict->GetDictBy("A") != action->GetDict())
            dict->SetAtReference("A", document, FX_DWORD(objNum));
        // In PDF a link may have an action or a destination but not both, so "Dest" goes once "A"
        // is set. This also runs when "A" already pointed at the same dictionary.
        dict->RemoveAt("Dest");
        return;
    }
    LinkTriggerAction(dict, document, objNum, trigger);
}

void AnnotShape::LinkTriggerAction(CPDF_Dictionary* annotDict, CPDF_Document* document, int objNum, int trigger) {
    const QByteArray key = TriggerKey(trigger);
    if (!annotDict || !document || key.isEmpty())
        return;
    // "AA" is created on first use. An unknown trigger has already returned above, so it cannot
    // leave an empty dictionary behind.
    EnsureDict(annotDict, "AA")->SetAtReference(key.constData(), document, FX_DWORD(objNum));
}

// Stores a script under a trigger, creating the action if there is none. An existing action is
// edited in place, so its "Next" chain stays and anything else that refers to the same object sees
// the new script. Empty text stores an empty script and does not remove the action.
void AnnotShape::SetTriggerScript(const QString& text, int trigger) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    const QByteArray key = TriggerKey(trigger);
    if (!dict || !document || key.isEmpty())
        return;
    CPDF_Dictionary* aa = EnsureDict(dict, "AA");
    CPDF_Dictionary* action = aa->GetDictBy(key.constData());
    if (!action) {
        action = new CPDF_Dictionary;
        action->SetAtName("Type", "Action");
        action->SetAtName("S", "JavaScript");
        aa->SetAtReference(key.constData(), document, document->AddIndirectObject(action));
    }
    const CFX_WideString script = CFX_WideString::FromQString(text);
    // A script held in a stream stays in one, and its data is replaced, so other references to
    // that stream remain valid. Otherwise "JS" is written as a string.
    if (CPDF_Stream* stream = action->GetStreamBy("JS")) {
        const CFX_ByteString bytes = PDF_EncodeText(script);
        stream->SetData(reinterpret_cast<const uint8_t*>(bytes.c_str()), size_t(bytes.GetLength()));
    } else {
        action->SetAt("JS", MakePdfString(script));
    }
}

// Sets the script under trigger 15, key "C", and keeps the form's calculation order "CO" in step
// with it. A field with a script is listed there once; clearing the script takes it off the list.
void AnnotShape::SetCalculateScript(const QString& text) {
    SetTriggerScript(text, 15);
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    if (!dict || !root)
        return;
    if (text.isEmpty()) {
        CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
        CPDF_Array* order = acroForm ? acroForm->GetArrayBy("CO") : nullptr;
        // The order list holds references, so a dictionary without an object number cannot be in
        // it.
        if (!order || !dict->GetObjNum())
            return;
        for (int i = 0; i < order->GetCount(); ++i) {
            CPDF_Object* entry = order->GetElement(i);
            if (entry && entry->IsReference() && entry->GetDirect() == dict) {
                // Stopping at the first match is enough for entries added here, since the code
                // below does not add a field twice. Returning at once also avoids walking on with
                // shifted indexes.
                order->RemoveAt(i);
                return;
            }
        }
        return;
    }
    // The field must be an indirect object before it can be referenced from "CO", so nothing is
    // added if that fails.
    if (!MakeIndirect())
        return;
    CPDF_Dictionary* acroForm = root->GetDictBy("AcroForm");
    if (!acroForm) {
        acroForm = new CPDF_Dictionary;
        root->SetAtReference("AcroForm", document, document->AddIndirectObject(acroForm));
    }
    CPDF_Array* order = acroForm->GetArrayBy("CO");
    if (!order) {
        order = new CPDF_Array;
        acroForm->SetAt("CO", order);
    }
    for (int i = 0; i < order->GetCount(); ++i) {
        CPDF_Object* entry = order->GetElement(i);
        if (entry && entry->GetDirect() == dict)
            return;
    }
    // New fields go to the end of the order and are calculated after those already listed.
    order->AddReference(document, dict->GetObjNum());
}

void AnnotShape::RemoveAdditionalActions() {
    if (GetDocument() && GetAnnotDict())
        GetAnnotDict()->RemoveAt("AA");
}

namespace {

// Saves the chain that starts at action as new objects; the first object number, 0 for none.
int SaveChainCopy(CPDF_Dictionary* action, CPDF_Document* document) {
    if (!action)
        return 0;
    // Built from the dictionary, not its object number, so that saving leaves the chain that
    // the original annotation still uses in place; only the copied kinds of action survive.
    PDFActionList list(-1, action, nullptr, document);
    return list.Save();
}

}  // namespace

// Gives a widget or link its own copies of the actions it refers to, so that editing or removing
// them later does not affect another annotation using the same objects. Other annotation types are
// left as they are.
void AnnotShape::RewriteActions() {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    if (!dict || !document || !(isWidget || annotType == AnnotLink))
        return;
    if (CPDF_Dictionary* action = dict->GetDictBy("A")) {
        const int first = SaveChainCopy(action, document);
        // The entry is removed first, so a chain from which nothing could be saved leaves no "A"
        // behind.
        dict->RemoveAt("A");
        if (first)
            dict->SetAtReference("A", document, FX_DWORD(first));
    }
    CPDF_Dictionary* aa = dict->GetDictBy("AA");
    if (!aa)
        return;
    static const int kKeptTriggers[] = {0, 1, 2, 4, 5, 12, 13, 14, 15};
    // First object numbers are gathered here and linked only after the loop, because the source
    // actions are still being read from the old "AA".
    QVector<QPair<int, int>> saved;
    for (int trigger : kKeptTriggers) {
        if (CPDF_Dictionary* action = aa->GetDictBy(TriggerKey(trigger).constData())) {
            const int first = SaveChainCopy(action, document);
            if (first)
                saved.append({trigger, first});
        }
    }
    // A new dictionary is put in place instead of editing the old one, which another annotation
    // may share. The aa pointer must not be used after this line.
    dict->SetAt("AA", new CPDF_Dictionary);
    for (const auto& entry : saved)
        LinkTriggerAction(dict, document, entry.second, entry.first);
}

// Empties the list of working copies and tells whether it held anything. Copies without an object
// number still belong to this shape and are deleted here.
bool AnnotShape::FreeChainCopies() {
    const bool any = !chainCopies.isEmpty();
    for (CPDF_Dictionary* copy : chainCopies) {
        // Copies that became indirect objects belong to the document.
        if (copy && !copy->GetObjNum())
            delete copy;
    }
    chainCopies.clear();
    return any;
}

// Appends copies of an action and its followers to chainCopies, depth first. If A is followed by B
// and C, and B by D, the order is A, B, D, C. Kinds that are not copied are skipped, but their
// followers are still visited.
void AnnotShape::CollectActionChain(CPDF_Document* document, CPDF_Dictionary* action,
                                    std::vector<const CPDF_Object*>& seen) {
    if (!action || seen.size() >= size_t(kMaxChain))
        return;
    // Visited actions are compared by address, which ends loops in the "Next" links. An action
    // reached by two paths is therefore copied once.
    for (const CPDF_Object* visited : seen) {
        if (visited == action)
            return;
    }
    seen.push_back(action);
    const int type = PDFActionList::ActionTypeOf(action);
    if (IsCopiedActionType(type)) {
        CPDF_Dictionary* copy = action->CloneDictionary().release();
        if (type == 1) {
            copy->SetAtName("Type", "Action");
            copy->SetAtName("S", "GoTo");
            CPDF_Object* dest = action->GetElementValue("D");
            CPDF_Array* array = dest && dest->IsArray() ? dest->AsArray() : nullptr;
            // A named destination is looked up so that the copy can hold the explicit array. If
            // the name is not found, the copy keeps the entry it was cloned with.
            if (dest && (dest->IsName() || dest->IsString()))
                array = CPDF_NameTree::LookupNamedDest(document, dest->GetString());
            if (array)
                PDFActionList::MakeGoToAction(copy, array, document);
        }
        // The copy drops its links because the order in chainCopies now carries the sequence, and
        // RemoveChainedAction links the copies again from that.
        copy->RemoveAt("Next");
        chainCopies.append(copy);
    }
    CPDF_Object* next = action->GetElementValue("Next");
    if (!next)
        return;
    if (next->IsDictionary()) {
        CollectActionChain(document, next->AsDictionary(), seen);
    } else if (next->IsArray()) {
        CPDF_Array* list = next->AsArray();
        for (int i = 0; i < list->GetCount(); ++i)
            CollectActionChain(document, list->GetDictAt(i), seen);
    }
}

// Removes one action from a trigger's chain by copying the chain, leaving that action out and
// linking the rest as new objects. A branched chain comes out as a single line, and the original
// action objects are not edited.
void AnnotShape::RemoveChainedAction(int trigger, int index) {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Document* document = GetDocument();
    FreeChainCopies();
    if (!dict || !document)
        return;
    const QByteArray key = TriggerKey(trigger);
    if (trigger != -1 && key.isEmpty())
        return;
    CPDF_Dictionary* aa = dict->GetDictBy("AA");
    CPDF_Dictionary* action = trigger == -1 ? dict->GetDictBy("A") : aa ? aa->GetDictBy(key.constData()) : nullptr;
    if (!action)
        return;
    std::vector<const CPDF_Object*> seen;
    CollectActionChain(document, action, seen);
    // The index counts from the second action: -1 removes the first, 0 the second. It counts
    // copied kinds only, as the others never enter the list. An index out of range removes
    // nothing, but the chain is still rebuilt.
    const int position = index + 1;
    if (position >= 0 && position < chainCopies.size()) {
        delete chainCopies[position];
        chainCopies.removeAt(position);
    }
    if (trigger == -1)
        dict->RemoveAt("A");
    else
        aa->RemoveAt(key.constData());
    // The trigger's entry is already gone, so removing the last action leaves the annotation
    // without one.
    if (chainCopies.isEmpty())
        return;
    CPDF_Dictionary* previous = nullptr;
    FX_DWORD first = 0;
    for (CPDF_Dictionary* copy : chainCopies) {
        copy->RemoveAt("Next");
        // From here the document owns the copy. Each copy needs its number before the previous one
        // can refer to it, so the link is set one step behind.
        const FX_DWORD objNum = document->AddIndirectObject(copy);
        if (previous)
            previous->SetAtReference("Next", document, objNum);
        else
            first = objNum;
        previous = copy;
    }
    // The list is cleared without deleting, since the copies now belong to the document.
    chainCopies.clear();
    if (trigger == -1)
        dict->SetAtReference("A", document, first);
    else
        EnsureDict(dict, "AA")->SetAtReference(key.constData(), document, first);
}

// Returns the explicit destination array from "Dest", looking up a name or string in the
// document's name tree. The result is null if there is no entry, or if it is a name and no
// document was given. The main action "A" is not consulted, so a link that jumps through an action
// gives null here. An array stored directly stays owned by the dictionary.
CPDF_Array* AnnotShape::GetDestination(CPDF_Document* document) const {
    CPDF_Dictionary* dict = GetAnnotDict();
    CPDF_Object* dest = dict ? dict->GetElementValue("Dest") : nullptr;
    if (!dest)
        return nullptr;
    if (dest->IsArray())
        return dest->AsArray();
    if ((dest->IsName() || dest->IsString()) && document)
        return CPDF_NameTree::LookupNamedDest(document, dest->GetString());
    return nullptr;
}
