// Text markup, redaction, stamp, sticky-note, free-text and file-attachment annotations.
#include <QFile>
#include <QFileInfo>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/annot/markupappearance.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

using namespace annotwriter;

namespace {

// Largest file that is embedded as an attachment: what one byte array can hold.
constexpr qint64 kMaxAttachmentSize = qint64(1) << 30;

// Indexed by icon type, so the order is fixed: GetIconName reads it by position and GetIconType
// searches it for the position. The same numbers select the drawing in AppendIcon.
const char* const kIconNames[kAnnotIconCount] = {
    "Checkmark", "Circle", "Comment",     "Cross",    "Help",    "Insert",      "Key",       "NewParagraph",
    "",          "Paragraph", "RightArrow", "RightPointer", "Star", "UpArrow", "UpLeftArrow", "Graph",
    "PaperClip", "Attachment", "Tag"};

// Writes eight numbers per rectangle in page coordinates: the y2 edge from left to right, then the
// y1 edge. In a MarkupRect y1 is the upper edge and y2 the lower, so x1 10, y1 30, x2 50, y2 20
// gives 10 20 50 20 10 30 50 30.
std::unique_ptr<CPDF_Array> QuadPoints(const QList<MarkupRect>& rects) {
    auto array = std::make_unique<CPDF_Array>();
    for (const MarkupRect& r : rects) {
        for (float v : {r.x1, r.y2, r.x2, r.y2, r.x1, r.y1, r.x2, r.y1})
            array->AddNumber(v);
    }
    return array;
}

// An extent relative to the annotation's lower left corner, with y1 the upper edge and y2 the
// lower. Both x values come before the y values, which matters for the brace initialisation in
// MergeLines.
struct Line {
    float x1, x2, y1, y2;
};

// Rectangles of one text line joined: a rectangle below the line's middle, or more than 10
// units to the right of it, starts a new line.
QList<Line> MergeLines(const QList<MarkupRect>& rects, float left, float bottom) {
    QList<Line> lines;
    Line group{};
    float middle = 0;
    for (int i = 0; i < rects.size(); ++i) {
        const float x1 = rects[i].x1 - left, x2 = rects[i].x2 - left;
        const float y1 = rects[i].y1 - bottom, y2 = rects[i].y2 - bottom;
        // After a rectangle from 20 down to 10 the middle is 15. A next one with its top at 19 and
        // starting 4 units to the right joins the line; one with its top at 8 starts a new line,
        // since 15 is above it.
        if (i > 0 && !(middle > y1 || x1 - group.x2 > 10)) {
            group.x1 = std::min(group.x1, x1);
            group.x2 = std::max(group.x2, x2);
            // The larger y1 and the smaller y2 are kept because y1 is the upper edge, so the group
            // grows to cover both rectangles.
            group.y1 = std::max(group.y1, y1);
            group.y2 = std::min(group.y2, y2);
        } else {
            if (i > 0)
                lines.append(group);
            group = Line{x1, x2, y1, y2};
        }
        // Taken from the latest rectangle, not from the whole group, so each comparison is with
        // the direct neighbour. The rectangles therefore have to arrive in reading order.
        middle = (y1 + y2) / 2;
    }
    // The last group has no successor to push it out of the loop, so it is added here. An empty
    // input gives no lines.
    if (!rects.isEmpty())
        lines.append(group);
    return lines;
}

AnnotRgb ToAnnotRgb(const QColor& c) {
    return AnnotRgb{c.red(), c.green(), c.blue()};
}

// The engine's icon for type inside [0 0 size size]; only the colour operators for a type
// without a drawing.
void AppendIcon(CFX_ByteTextBuf& content, int type, float size, const AnnotRgb& fill) {
    const AnnotRgb black;
    const CFX_ByteString icon = GetIconAppearanceStream(type, CFX_FloatRect(0, 0, size, size), fill, black);
    if (icon.IsEmpty()) {
        AppendColorOperator(content, black, false);
        AppendColorOperator(content, fill, true);
    } else {
        content << icon;
    }
}

}  // namespace

// kind is 0 for a highlight, 1 for an underline and 2 for a strikeout. Rect and QuadPoints stay in
// page coordinates, while the appearance is drawn relative to (left, bottom) in a box that starts
// at the origin. Colour, opacity and line width come from the current settings. Without a document
// or rectangles the result is null.
CPDF_Dictionary* CreateTextMarkupAnnot(CPDF_Document* doc,
                                       float left,
                                       float right,
                                       float bottom,
                                       float top,
                                       int kind,
                                       const QList<MarkupRect>& rects,
                                       int rotation) {
    if (!doc || rects.isEmpty())
        return nullptr;
    GlobalSettings* s = GlobalSettings::Instance();
    const char* name = kind == 1 ? "Underline" : kind == 2 ? "StrikeOut" : "Highlight";
    QColor colour;
    float opacity = 1;
    double width = 1;
    if (kind == 1) {
        colour = GlobalSettings::GetCurrentUnderlineColor(s, GlobalSettings::GetUnderlineColor(s));
        // The settings hold percentages, PDF wants 0 to 1: 40 becomes 0.4.
        opacity = GlobalSettings::GetUnderlineOpacity(s) / 100.0f;
        width = GlobalSettings::GetUnderlineLineWidth(s);
    } else if (kind == 2) {
        colour = GlobalSettings::GetCurrentStrikeoutColor(s, GlobalSettings::GetStrikeoutColor(s));
        opacity = GlobalSettings::GetStrikeoutOpacity(s) / 100.0f;
        width = GlobalSettings::GetStrikeoutLineWidth(s);
    } else {
        colour = GlobalSettings::GetCurrentHighlightColor(s, GlobalSettings::GetHighlightColor(s));
        opacity = GlobalSettings::GetHighlightOpacity(s) / 100.0f;
    }
    CPDF_Dictionary* annot = NewCommentDict(doc, name, CFX_WideString::FromUTF8(name), 0);

    CFX_ByteTextBuf content;
    // Goes together with the /TransGs operator below: both are used for a highlight at any
    // opacity, and for lines only when they are translucent. Changing one condition without the
    // other would leave the content and its stream's setup out of step.
    const bool group = kind == 0 || opacity < 1;
    if (kind == 0) {
        AppendFormat(content, "/TransGs gs %f %f %f rg ", colour.redF(), colour.greenF(), colour.blueF());
        // Joining the rectangles first fills the small gaps between words and keeps overlapping
        // neighbours of one line from being painted twice.
        for (const Line& l : MergeLines(rects, left, bottom)) {
            AppendFormat(content, "%f %f m\n", l.x1, l.y1);
            AppendFormat(content, "%f %f l\n", l.x2, l.y1);
            AppendFormat(content, "%f %f l\n", l.x2, l.y2);
            AppendFormat(content, "%f %f l\n", l.x1, l.y2);
            AppendFormat(content, "%f %f l f*\n", l.x1, l.y1);
        }
    } else {
        if (opacity < 1)
            content << "/TransGs gs ";
        AppendFormat(content, "%f %f %f RG %f w ", colour.redF(), colour.greenF(), colour.blueF(), width);
        if (kind == 1) {
            // Underlines are not merged, so each rectangle gets its own stroke and gaps between
            // rectangles stay bare.
            for (const MarkupRect& r : rects) {
                const float x1 = r.x1 - left, x2 = r.x2 - left;
                const float y1 = r.y1 - bottom;
                float y2 = r.y2 - bottom;
                // With rotations 1 and 3 the text runs vertically on the page, so the line follows
                // the x2 side instead of the lower edge.
                if (rotation == 1 || rotation == 3) {
                    AppendFormat(content, "%f %f m ", x2, y2);
                    AppendFormat(content, "%f %f l S ", x2, y1);
                } else {
                    // A line on the very edge of the appearance box would lose half its thickness
                    // to clipping. Raised from 0 to 0.5, a stroke of width 1 covers 0 to 1 and
                    // stays whole.
                    if (rotation != 2 && y2 < 1)
                        y2 = 0.5f;
                    AppendFormat(content, "%f %f m ", x2, y2);
                    AppendFormat(content, "%f %f l S ", x1, y2);
                }
            }
        } else {
            const float w = float(width);
            // Here the rectangles are merged, so one stroke runs through all the words of a line.
            // l is a copy because its y1 may be adjusted below.
            for (Line l : MergeLines(rects, left, bottom)) {
                if (rotation == 1 || rotation == 3) {
                    const float x = (l.x1 + l.x2) / 2 - w / 2;
                    AppendFormat(content, "%f %f m ", x, l.y1);
                    AppendFormat(content, "%f %f l S ", x, l.y2);
                } else {
                    if (rotation != 2 && l.y1 < 1)
                        l.y1 = 0.5f;
                    // With edges at 12 and 0 and a width of 2, y is 5: the stroke covers 4 to 6,
                    // and its top lies on the middle of the line.
                    const float y = (l.y1 + l.y2) / 2 - w / 2;
                    AppendFormat(content, "%f %f m ", l.x1, y);
                    AppendFormat(content, "%f %f l S ", l.x2, y);
                }
            }
        }
    }
    annot->SetAtNumber("CA", opacity);
    annot->SetAt("Rect", NumberArray({left, bottom, right, top}));
    annot->SetAt("C", RgbArray(colour));
    annot->SetAt("QuadPoints", QuadPoints(rects));
    // The box has the same size as Rect, so a viewer only has to shift the appearance into place,
    // without scaling it.
    SetNormalAppearance(doc, annot,
                        NewAppearanceStream(doc, CFX_FloatRect(0, 0, right - left, top - bottom), content, false,
                                            group, opacity));
    return annot;
}

// Builds two appearances from the same rectangles: frames that mark the area, and solid black that
// shows the result. Unlike the text markup, both are drawn in page coordinates, with Rect itself
// as their box. An empty list is accepted and gives an annotation with empty drawings.
CPDF_Dictionary* CreateRedactAnnot(CPDF_Document* doc,
                                   float left,
                                   float right,
                                   float bottom,
                                   float top,
                                   const QList<MarkupRect>& rects,
                                   int rotation) {
    if (!doc)
        return nullptr;
    CPDF_Dictionary* annot = NewCommentDict(doc, "Redact", CFX_WideString::FromUTF8("Redact"), 4);
    // The steps that move corner (x1, y1) towards (x2, y2), with signs chosen by where the
    // rotation puts the first corner. Unrotated, y1 is the upper edge, so dy is -1.
    const float dx = (rotation == 2 || rotation == 3) ? -1.f : 1.f;
    const float dy = (rotation == 1 || rotation == 2) ? 1.f : -1.f;
    CFX_ByteTextBuf marking, overlay;
    for (const MarkupRect& r : rects) {
        float x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
        // Three frames, red, black and red, each one unit inside the last. Unrotated, corners (10,
        // 30) and (50, 20) become (11, 29) and (49, 21), then (12, 28) and (48, 22).
        for (const char* colour : {" 1 0 0 RG 1 w\n", "0 0 0 RG 1 w\n", " 1 0 0 RG 1 w\n"}) {
            marking << colour;
            AppendFormat(marking, "%f %f %f %f re S\n", x1, y1, x2 - x1, y2 - y1);
            x1 += dx, x2 -= dx, y1 += dy, y2 -= dy;
        }
        // Uses the untouched r, not the stepped corners, so the black covers the full rectangle.
        overlay << " 0 0 0 rg\n";
        AppendFormat(overlay, "%f %f %f %f re f*\n", r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
    }
    const CFX_FloatRect rect(left, bottom, right, top);
    annot->SetAt("Rect", NumberArray({left, bottom, right, top}));
    annot->SetAt("C", NumberArray({1, 0, 0}));
    annot->SetAt("IC", NumberArray({0, 0, 0}));
    annot->SetAt("QuadPoints", QuadPoints(rects));
    CPDF_Stream* normal = NewAppearanceStream(doc, rect, marking, true, false, 1);
    CPDF_Stream* over = NewAppearanceStream(doc, rect, overlay, true, false, 1);
    auto ap = std::make_unique<CPDF_Dictionary>();
    // N is the normal state, D the pressed one and R the one under the pointer, so pointing at the
    // mark previews the blackened text. D, R and DO share one stream by its object number; editing
    // it changes all three.
    ap->SetAtReference("N", doc, normal->GetObjNum());
    ap->SetAtReference("D", doc, over->GetObjNum());
    ap->SetAtReference("R", doc, over->GetObjNum());
    annot->SetAt("AP", std::move(ap));
    annot->SetAtReference("DO", doc, over->GetObjNum());
    return annot;
}

// Uses the form's own stream as the appearance instead of building a new one, so later changes to
// that stream also change the stamp. The form must have a stream, or the result is null.
std::unique_ptr<CPDF_Dictionary> CreateStampAnnot(CPDF_Document* doc, CPDF_FormObject* form, const QString& name) {
    if (!doc || !form || !form->m_pForm || !form->m_pForm->GetFormStream())
        return nullptr;
    // Passes false as the last argument, unlike the other creators here, and hands the dictionary
    // to the caller as a unique_ptr, so the caller decides where it ends up.
    std::unique_ptr<CPDF_Dictionary> annot(NewCommentDict(doc, "Stamp", CFX_WideString::FromQString(name), 4, false));
    CPDF_Stream* stream = form->m_pForm->GetFormStream();
    CPDF_Dictionary* formDict = stream->GetDict();
    // Without a BBox no Rect is set here, and the caller has to supply one before the stamp can be
    // placed.
    if (formDict && formDict->GetArrayBy("BBox")) {
        CFX_FloatRect box = formDict->GetRectBy("BBox");
        box.Normalize();
        annot->SetAt("Rect", NumberArray({box.left, box.bottom, box.right, box.top}));
    }
    annot->SetAt("C", RgbArray(GlobalSettings::GetHighlightColor(GlobalSettings::Instance())));
    annot->SetAtNumber("CA", 1);
    SetNormalAppearance(doc, annot.get(), stream);
    return annot;
}

// The bounds check lets callers pass a type straight from the settings or from GetIconType, whose
// -1 gives a null string here.
QString GetIconName(int type) {
    if (type < 0 || type >= kAnnotIconCount)
        return QString();
    return QString::fromLatin1(kIconNames[type]);
}

// The reverse of GetIconName, with two extra spellings: "Check" gives 0 just as "Checkmark" does,
// and "CrossHairs" gives 3 just as "Cross" does. An unknown or empty name gives -1. The comparison
// is exact, including case.
int GetIconType(const CFX_ByteString& name) {
    if (name == "Check")
        return 0;
    if (name == "CrossHairs")
        return 3;
    if (name.IsEmpty())
        return -1;
    for (int i = 0; i < kAnnotIconCount; ++i) {
        if (name == kIconNames[i])
            return i;
    }
    return -1;
}

// The point (x, y) is the upper left corner of the icon. With a size of 20, a note at (100, 700)
// gets the Rect [100 680 120 700].
CPDF_Dictionary* CreateNoteAnnot(CPDF_Document* doc, float x, float y, const char* label) {
    if (!doc)
        return nullptr;
    GlobalSettings* s = GlobalSettings::Instance();
    const QColor colour = GlobalSettings::GetNoteColor(s);
    const float opacity = GlobalSettings::GetNoteOpacity(s) / 100.0f;
    // The label only decides which icon setting applies; its text is not stored here. Null and an
    // empty label both count as no label.
    const int type = (label && *label) ? GlobalSettings::GetLabelType(s) : GlobalSettings::GetNoteType(s);
    const float size = float(GlobalSettings::GetNoteSize(s));
    CPDF_Dictionary* annot = NewCommentDict(doc, "Text", CFX_WideString::FromUTF8("Sticky Note"), 0);
    const QString iconName = GetIconName(type);
    // A type without a name gets no Name entry at all, rather than an empty one.
    if (!iconName.isEmpty())
        annot->SetAtName("Name", CFX_ByteString(iconName.toLatin1().constData()));
    annot->SetAtNumber("CA", opacity);
    annot->SetAt("Rect", NumberArray({x, y - size, x + size, y}));
    annot->SetAt("C", NumberArray({colour.red() / 255.0f, colour.green() / 255.0f, colour.blue() / 255.0f}));
    CFX_ByteTextBuf content;
    if (opacity < 1)
        content << "/TransGs gs ";
    // The icon is drawn in its own square from the origin, matching the box passed to
    // NewAppearanceStream; Rect puts it on the page.
    AppendIcon(content, type, size, ToAnnotRgb(colour));
    SetNormalAppearance(doc, annot,
                        NewAppearanceStream(doc, CFX_FloatRect(0, 0, size, size), content, true, opacity < 1, opacity));
    return annot;
}

// Returns page content for a speech bubble with three text lines. The path appears twice: first
// filled in the given colour, then stroked in a fixed colour with a line width of 0, the thinnest
// a device can draw. Its coordinates are fixed, about 5.5 to 22.5 across and 8.8 to 23.8 up, so
// any scaling is up to the caller.
QByteArray BuildCommentIconContent(const QColor& colour) {
    CFX_ByteTextBuf buf;
    AppendFormat(buf, "%f %f %f rg\n", colour.redF(), colour.greenF(), colour.blueF());
    buf << "5.55 22.5 m 5.55 23.218 6.132 23.8 6.85 23.8 c 21.15 23.8 l 21.868 23.8 22.45 23.218 22.45 22.5 c "
           "22.45 12.75 l 22.45 12.168 21.868 11.45 21.15 11.45 c\n10.75 11.45 l\n10.75 10.2859 9.3141 8.85 8.15 "
           "8.85 c\n9.159 8.85 8.8 10.2859 8.8 11.45  c\n6.85 11.45 l\n6.132 11.45 5.55 12.1 5.55 12.75 c\n5.55 "
           "22.5 l h\n6.85 20.55 m\n21.15 20.55 l\n6.85 20.55 l h\n6.85 17.625 m\n21.15 17.625 l\n6.85 17.625 l "
           "h\n6.85 14.7 m\n18.55 14.7 l\n6.85 14.7 l f*\n0.365 0.365 0.62 RG\n0 w\n5.55 22.5 m\n5.55 23.218 "
           "6.132 23.8 6.85 23.8 c\n21.15 23.8 l\n21.868 23.8 22.45 23.218 22.45 22.5 c\n22.45 12.75 l\n22.45 "
           "12.168 21.868 11.45 21.15 11.45 c\n10.75 11.45 l\n10.75 10.2859 9.3141 8.85 8.15 8.85 c\n9.1590 8.85 "
           "8.8 10.2859 8.8 11.45 c\n6.85 11.45  l\n6.132 11.45 5.55 12.032 5.55 12.75 c\n5.55 22.5  l\nh\n6.85 "
           "20.55 m\n21.15 20.55 l\n6.8500 20.55 l\nh\n6.85 17.625 m\n21.15 17.625 l\n6.85 17.625 l\nh\n6.85 14.7 "
           "m\n18.5500 14.7 l\n6.85 14.7 l\nS";
    // QByteArray copies the bytes, so the result outlives the local buffer.
    return QByteArray(buf.str().data(), int(buf.GetSize()));
}

// Starts with a box of 25 by 25 whose lower edge is at y. extendLeft puts x at the right edge: x =
// 100 gives 75 to 100 instead of 100 to 125. No appearance is attached here, so one has to be
// built once there is text.
CPDF_Dictionary* CreateFreeTextAnnot(CPDF_Document* doc, float x, float y, bool extendLeft) {
    if (!doc)
        return nullptr;
    CPDF_Dictionary* annot = NewCommentDict(doc, "FreeText", CFX_WideString::FromUTF8("Textbox"), 4);
    annot->SetAtString("M", FormatPdfDate());
    annot->SetAtInteger("W", 0);
    if (extendLeft)
        annot->SetAt("Rect", NumberArray({x - 25, y, x, y + 25}));
    else
        annot->SetAt("Rect", NumberArray({x, y, x + 25, y + 25}));
    // Black text in 12 point, to be used when the appearance is built. /Arial is a resource name,
    // not a font file, so it has to resolve to a font there.
    annot->SetAtString("DA", CFX_ByteString("0 0 0 rg /Arial 12 Tf"));
    return annot;
}

// Chains the objects: the annotation's FS points to the file specification, whose EF points to the
// stream with the bytes. The file is read completely before anything is added, so an unreadable or
// oversized file gives null and leaves the document unchanged.
CPDF_Dictionary* CreateFileAttachmentAnnot(CPDF_Document* doc, float x, float y, const QString& path) {
    if (!doc)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file.size();
    if (size < 0 || size > kMaxAttachmentSize)
        return nullptr;
    const QByteArray bytes = file.readAll();
    // Catches a file that shrank or failed while being read, which would otherwise be embedded
    // incomplete.
    if (bytes.size() != size || file.error() != QFileDevice::NoError)
        return nullptr;

    QString name = path;
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name. Only the
    // file name goes into the document, not the folder.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const CFX_WideString wideName = CFX_WideString::FromQString(name);

    auto streamDict = std::make_unique<CPDF_Dictionary>();
    streamDict->SetAtName("Type", "EmbeddedFile");
    auto* stream =
        new CPDF_Stream(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), std::move(streamDict));
    // The stream has to join the document before GetObjNum is used below, because the reference is
    // made from its object number. The same holds for spec.
    doc->AddIndirectObject(stream);
    auto* spec = new CPDF_Dictionary;
    spec->SetAtName("Type", "Filespec");
    spec->SetAt("UF", MakePdfString(wideName));
    spec->SetAt("Desc", MakePdfString(wideName));
    auto ef = std::make_unique<CPDF_Dictionary>();
    ef->SetAtReference("F", doc, stream->GetObjNum());
    spec->SetAt("EF", std::move(ef));
    doc->AddIndirectObject(spec);

    const float s = float(GlobalSettings::GetNoteSize(GlobalSettings::Instance()));
    CPDF_Dictionary* annot = NewCommentDict(doc, "FileAttachment", CFX_WideString::FromUTF8("File Attachment"), 0);
    annot->SetAt("Contents", MakePdfString(wideName));
    annot->SetAtName("Name", "PushPin");
    annot->SetAtReference("FS", doc, spec->GetObjNum());
    annot->SetAtNumber("CA", 1);
    // Placed like a sticky note: (x, y) is the upper left corner and the note size gives the side.
    annot->SetAt("Rect", NumberArray({x, y - s, x + s, y}));
    annot->SetAt("C", NumberArray({1, 0, 0}));
    CFX_ByteTextBuf content;
    // 17 is the position of "Attachment" in kIconNames; the red fill matches the C entry above.
    AppendIcon(content, 17, s, AnnotRgb{255, 0, 0});
    SetNormalAppearance(doc, annot, NewAppearanceStream(doc, CFX_FloatRect(0, 0, s, s), content, true, false, 1));
    return annot;
}
