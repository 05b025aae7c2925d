// The page view's placing tools: links and form fields drawn as rectangles, text markup over the
// selected text, sticky notes and labels, file attachments, stamps, images and initials, the
// measurement tools, form objects and images the controller puts on the page, and recognised
// words of a recognition job.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QTextOption>
#include <QThread>

#include <algorithm>
#include <cmath>

#include "app/util/files.h"
#include "app/settings/globalsettings.h"
#include "document/documentservices.h"
#include "document/toolpreview.h"
#include "model/pagedecorations.h"
#include "model/watermarkoptions.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "pageview/docpagebase.h"
#include "pageview/filepicker.h"
#include "model/pageundorecord.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"

namespace {

// Borrowed pointer: nothing here deletes it, neither the old source when another is set nor the
// current one. While it is null, PlaceStamp and PlaceInitials return before they change the tool
// or the page.
StampSource* g_stampSource = nullptr;
TextInpainter g_inpainter;
QMutex g_inpainterLock;

// The smallest sizes are compared with the rubber band as it is, without zoom_, so a plain click
// covers less of the page the further the view is zoomed in.
struct FieldTool {
    int annotType;
    int minWidth, minHeight;
};

// Tools 11 to 18: the AnnotType written and the smallest size in widget pixels.
FieldTool FieldToolFor(unsigned int tool) {
    switch (tool) {
    case DocPageBase::Link: return {9, 50, 20};
    case DocPageBase::EditBox: return {6, 50, 20};
    case DocPageBase::CheckBox: return {2, 20, 20};
    case DocPageBase::RadioButton: return {3, 20, 20};
    case DocPageBase::ComboBox: return {4, 50, 30};
    case DocPageBase::ListBox: return {5, 100, 50};
    case DocPageBase::Button: return {1, 40, 20};
    // Signature ends up here: the other seven field tools have their own case, and the release
    // handler asks only for tools that IsFieldTool accepts.
    default: return {7, 100, 60};
    }
}

// This and the two tests below compare against the first and last tool of a group, so they depend
// on the order of the tool enum. A tool inserted between the two ends joins the group and takes
// its mouse handling.
bool IsFieldTool(unsigned int tool) {
    return tool >= DocPageBase::Link && tool <= DocPageBase::Signature;
}

bool IsMarkupTool(unsigned int tool) {
    return tool >= DocPageBase::Highlight && tool <= DocPageBase::Underline;
}

bool IsMeasureTool(unsigned int tool) {
    return tool >= DocPageBase::Distance && tool <= DocPageBase::Area;
}

// Shared by the image and the attachment picker, but only PlaceImage writes the setting back;
// attaching a file leaves the remembered folder alone.
QString ImageStartFolder() {
    // An empty folder would be the program's working folder: the documents folder stands in for
    // it as for a folder that is gone.
    const QString folder = GlobalSettings::GetOpenimagepath(GlobalSettings::Instance(), DocumentsFolder());
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : DocumentsFolder();
}

// Gives one page point for each screen point, in the same order. Callers index the result
// directly, [0] for the start and [1] for the end, and the order of the vertices decides the path
// that is measured.
QList<QPointF> ToPagePoints(const QList<QPoint>& points, const DocPageBase* page) {
    QList<QPointF> out;
    for (const QPoint& p : points) {
        double x, y;
        page->ScreenToPage(p, x, y);
        out.append(QPointF(x, y));
    }
    return out;
}

}  // namespace

void SetStampSource(StampSource* source) {
    g_stampSource = source;
}

StampSource* GetStampSource() {
    return g_stampSource;
}

void SetTextInpainter(TextInpainter inpainter) {
    QMutexLocker locker(&g_inpainterLock);
    g_inpainter = std::move(inpainter);
}

// Returns a copy made under the lock, so the caller can go on using its inpainter without holding
// the mutex while another one is being set.
TextInpainter GetTextInpainter() {
    QMutexLocker locker(&g_inpainterLock);
    return g_inpainter;
}

// ---- the event flow -------------------------------------------------------------------------------------

bool DocPageBase::PlacingPress(QMouseEvent* event) {
    // True means the press was used up. Notes, attachments, stamps, images and initials do their
    // whole job here. Fields, the distance and the crop only store the start and leave the work to
    // PlacingRelease. Perimeter and area collect vertices, press by press, until the right button
    // ends them.
    const QPoint pos = event->pos();
    if (event->button() == Qt::RightButton) {
        // A right click finishes a perimeter or an area.
        if ((tool == Perimeter || tool == Area) && !polygonPoints.isEmpty()) {
            // For a perimeter the right click is itself the last vertex: A and B followed by a
            // right click at C measure A-B-C. A click on the last vertex adds nothing, which
            // avoids a segment of no length. An area takes only the vertices set with the left
            // button.
            if (tool == Perimeter && pos != polygonPoints.last())
                polygonPoints.append(pos);
            CreateDistanceMeasurement();
            // CreateDistanceMeasurement empties the list itself only when there are too few
            // vertices. After a successful measurement it is still full, and the next polygon
            // would carry on from it.
            polygonPoints.clear();
            ResetToolState(tool);
            update();
            return true;
        }
        return false;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    switch (tool) {
    case AddStickyNote:
    case LabelComment:
        AddStickyNoteAt(pos, tool == LabelComment);
        return true;
    case AttachFileComment:
        AddFileAttachmentAt(pos);
        return true;
    case Stamp:
        PlaceStamp(pos);
        return true;
    case AddImage:
        PlaceImage(pos);
        return true;
    case Initials:
        PlaceInitials(pos);
        return true;
    default:
        break;
    }
    if (IsFieldTool(tool) || tool == Distance || tool == CropPages) {
        EnsureShapeList();
        // All three points start out equal and the band empty, so a release without any movement
        // can be told from a drag. distanceStart is left alone: it may hold the first click of a
        // distance that this press is about to end.
        pressPoint = mousePoint = startPoint = pos;
        rubberBand = QRect();
        dragging = true;
        return true;
    }
    if (tool == Perimeter || tool == Area) {
        EnsureShapeList();
        pressPoint = mousePoint = pos;
        // Polygons are built from clicks, not from a drag. With this flag off, PlacingMove
        // stretches the band from the last vertex to the pointer even while the button is held.
        dragging = false;
        AddPolygonVertex(pos, event->modifiers() == Qt::ShiftModifier);
        update();
        return true;
    }
    return false;
}

// Updates the figures in the measurement panel, then the rubber band, and then repaints. It
// creates nothing; the band and mousePoint it leaves behind are what the release handler and the
// preview work from.
bool DocPageBase::PlacingMove(QMouseEvent* event) {
    if (!IsFieldTool(tool) && !IsMeasureTool(tool) && tool != CropPages)
        return false;
    const QPoint pos = event->pos();
    // Null when there is no dialog or it is of another kind. Measuring then still works, only
    // without live figures.
    auto* panel = dynamic_cast<MeasurementPanel*>(measureDialog);
    if (panel && IsMeasureTool(tool)) {
        // The cursor position is given in unzoomed view coordinates, while the distances below are
        // worked out from points converted to page space.
        panel->SetCursorPosition(QPointF(pos) / zoom_);
        if (tool == Distance && dragging) {
            panel->UpdateDistance(ToPagePoints({pressPoint}, this)[0], ToPagePoints({pos}, this)[0]);
        } else if (tool == Distance && distanceStarted) {
            panel->UpdateDistance(ToPagePoints({distanceStart}, this)[0], ToPagePoints({pos}, this)[0]);
        } else if (tool != Distance && !polygonPoints.isEmpty()) {
            // With vertices A and B and the pointer at P, the distance shown is that of the open
            // segment B-P, and the perimeter that of A-B-P. The pointer is added to a temporary
            // list, so polygonPoints itself does not change.
            panel->UpdateDistance(ToPagePoints({polygonPoints.last()}, this)[0], ToPagePoints({pos}, this)[0]);
            panel->UpdatePerimeter(ToPagePoints(polygonPoints + QList<QPoint>{pos}, this));
        }
    }
    // Kept so that the repaint covers the old band as well as the new one; otherwise the line
    // drawn for the previous mouse position would stay on the screen.
    const QRect old = rubberBand;
    mousePoint = pos;
    // A drag takes precedence, then an open polygon, then a distance waiting for its second click.
    // The drag band is sized by differences, so x from 10 to 30 is 20 wide. The other two are
    // built from corner points, which QRect counts inclusively, giving 21.
    if (dragging && (event->buttons() & Qt::LeftButton))
        rubberBand = QRect(QPoint(std::min(pressPoint.x(), pos.x()), std::min(pressPoint.y(), pos.y())),
                           QSize(std::abs(pos.x() - pressPoint.x()), std::abs(pos.y() - pressPoint.y())));
    else if (!polygonPoints.isEmpty())
        rubberBand = QRect(polygonPoints.last(), pos).normalized();
    else if (tool == Distance && distanceStarted)
        rubberBand = QRect(distanceStart, pos).normalized();
    // The measured value stands above the line: the repaint takes it in.
    const int margin = paintMargin + (IsMeasureTool(tool) ? int(40 * zoom_) : 0);
    // At zoom 1.5 a measuring tool adds 60 pixels to paintMargin on each side, and a further 200
    // on the left and right.
    update(old.united(rubberBand).adjusted(-margin - 200, -margin, margin + 200, margin));
    return true;
}

bool DocPageBase::PlacingRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    if (IsMarkupTool(tool)) {
        // The text selected by the drag becomes the markup; the rest of the release goes on.
        if (!textSelectionRects.isEmpty())
            CreateTextMarkup();
        return false;
    }
    if (!IsFieldTool(tool) && tool != Distance && tool != CropPages)
        return false;
    // The flag is cleared before anything else, so that no dialog or signal below runs with a drag
    // still open. A release without a drag started by PlacingPress places nothing but still counts
    // as handled.
    const bool wasDragging = dragging;
    dragging = false;
    if (!wasDragging)
        return true;
    if (tool == CropPages) {
        ShowCropDialog();
        return true;
    }
    if (IsFieldTool(tool)) {
        CreateFieldOrLink();
    } else if (rubberBand.width() > 1 || rubberBand.height() > 1) {
        // A horizontal or vertical line has a band of no height or width.
        mousePoint = event->pos();
        // The measurement reads rubberBand, pressPoint and mousePoint, so the band may be emptied
        // only after this call. A completed drag also drops a first click that was still waiting
        // for its second.
        CreateDistanceMeasurement();
        distanceStarted = false;
        const QRect band = rubberBand;
        rubberBand = QRect();
        update(band.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    } else if (!distanceStarted) {
        // A click without a drag starts a distance that the next click ends.
        distanceStart = pressPoint;
        distanceStarted = true;
        rubberBand = QRect();
    } else {
        const QRect band = QRect(distanceStart, event->pos()).normalized();
        distanceStarted = false;
        // Two corners on the same pixel make a band one pixel wide and high, so a second click on
        // the starting point ends the distance without creating an annotation.
        if (band.width() > 1 || band.height() > 1) {
            // The two clicks are made to look like one drag: CreateDistanceMeasurement takes the
            // line from pressPoint to mousePoint and the box from rubberBand, so all three must be
            // set before it is called.
            pressPoint = distanceStart;
            mousePoint = event->pos();
            rubberBand = band;
            CreateDistanceMeasurement();
        }
        rubberBand = QRect();
        update(band.adjusted(-paintMargin - 200, -paintMargin - int(40 * zoom_), paintMargin + 200, paintMargin));
    }
    return true;
}

// ---- registering new shapes -------------------------------------------------------------------------------

void DocPageBase::ApplyCurrentLayer(PDFShape* shape) {
    // The layer is attached as a reference to its object number. When there is no current layer,
    // or its number is 0, the shape keeps whatever layer it has.
    if (shape && currentLayer && *currentLayer && document_)
        shape->SetLayer(std::make_unique<CPDF_Reference>(document_, *currentLayer));
}

// Registers the dictionary with the page view, wraps the resulting annotation in a shape, gives it
// the current layer and puts it at the end of the list. After a success the caller can therefore
// take shapes.size() - 1 as its index. A null dictionary is accepted and returns null. No undo
// record is made here; that is left to the caller.
AnnotShape* DocPageBase::AppendNewAnnot(CPDF_Dictionary* dict) {
    CPDFSDK_PageView* view = GetPageView();
    CPDFSDK_Annot* annot = dict && view ? view->AddAnnot(dict) : nullptr;
    if (!annot)
        return nullptr;
    AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot);
    if (!shape)
        return nullptr;
    ApplyCurrentLayer(shape);
    shapes.append(shape);
    return shape;
}

// Selects the new shape, records it and, unless keepActive is set, deselects it again. The order
// matters, because the record is made from the selection. multiSelectKey is switched off
// meanwhile, so that a held key does not add the shape to an existing selection, and is restored
// at the end. hoverIndex stays at -1, so callers that want the shape hovered set it afterwards.
void DocPageBase::RecordPlacedShape(int index, bool keepActive) {
    const bool multi = multiSelectKey;
    multiSelectKey = false;
    // The record holds the selected and the hovered shapes: only the new one may be in it.
    hoverIndex = -1;
    SetActiveShape(index, true);
    RecordNewShapes();
    if (!keepActive)
        SetActiveShape(-1, true);
    multiSelectKey = multi;
}

// position is the index that Append returned for the page object. It is capped at the size of the
// shape list: position 7 in a list of 5 inserts at 5, the end. Callers therefore look the index up
// with indexOf instead of reusing position.
void DocPageBase::InsertObjectShape(CPDF_PageObject* object, PDFShape* shape, int position) {
    (void)object;
    ApplyCurrentLayer(shape);
    shapes.insert(std::min(position, int(shapes.size())), shape);
}

// ---- the crop rectangle ------------------------------------------------------------------------------------

void DocPageBase::ShowCropDialog() {
    const QRect band = rubberBand;
    // Less than 5 pixels in both directions is taken for a stray click, and the crop tool stays
    // on. A band of 3 by 40 goes on to the dialog.
    if (band.width() < 5 && band.height() < 5)
        return;
    // The far corner is x plus width rather than QRect::right(), which is one less: x 10 and width
    // 20 give 30, not 29.
    const QPoint tl = band.topLeft(), br(band.x() + band.width(), band.y() + band.height());
    const QPoint tr(br.x(), tl.y()), bl(tl.x(), br.y());
    CFX_FloatRect r;
    switch (rotation) {
    case 0: r = ScreenRectToPage(tr, bl, true); break;
    case 2: r = ScreenRectToPage(bl, tr, true); break;
    default: r = ScreenRectToPage(tl, br, true); break;
    }
    r.Normalize();
    SetTool(None);
    emit canselAllSesions();
    rubberBand = QRect();
    update(band.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    // Emitted last, so that a slot which opens a modal dialog finds the tool switched off and the
    // band already gone.
    emit showCropDialog(r);
}

// ---- links and form fields --------------------------------------------------------------------------------

void DocPageBase::CreateFieldOrLink() {
    EnsureShapeList();
    if (!enginePage_ || !document_)
        return;
    QRect band = rubberBand;
    // QRect counts as empty when either side is zero, so this covers a plain click and also a
    // perfectly horizontal or vertical drag. Both fall back to the press point and get the
    // smallest size, 50 by 20 for a link.
    if (band.isEmpty())
        band = QRect(pressPoint, QSize(0, 0));
    const FieldTool field = FieldToolFor(tool);
    if (band.width() <= field.minWidth)
        band.setWidth(field.minWidth);
    if (band.height() <= field.minHeight)
        band.setHeight(field.minHeight);
    // Adding 1 to all four edges moves the band one pixel right and down and leaves its size as it
    // is.
    band.adjust(1, 1, 1, 1);
    const CFX_FloatRect r = ScreenRectToPage(band.topLeft(), QPointF(band.x() + band.width(), band.y() + band.height()), true);
    CFX_FloatRect n = r;
    n.Normalize();
    const int pageObjNum = enginePage_->GetPageDict() ? int(enginePage_->GetPageDict()->GetObjNum()) : 0;
    // rotation counts quarter turns, so 1 is passed on as 90 degrees. The normalised copy of the
    // rectangle keeps left below right and bottom below top, whichever way the page is turned.
    CPDF_Dictionary* dict =
        CreateFieldAnnotDict(document_, n.left, n.right, n.bottom, n.top, field.annotType, pageObjNum,
                             rotation * 90, CFX_WideString());
    const bool signature = tool == Signature;
    if (signature)
        signaturesChanged = true;
    else
        formsChanged = true;
    if (AnnotShape* shape = AppendNewAnnot(dict)) {
        // The page draws its form fields from now on (what is typed into the new one shows).
        if (field.annotType != 9)
            hasWidgets = true;
        shape->SetZoom(zoom_);
        shape->RegenerateAppearance(0);
        if (signature)
            shape->SetNew();
        const int index = int(shapes.size()) - 1;
        // The same steps as RecordPlacedShape, spelled out because the snapping has to come
        // between selecting and recording: the record is then made of the shape in its snapped
        // place and size.
        const bool multi = multiSelectKey;
        multiSelectKey = false;
        hoverIndex = -1;
        SetActiveShape(index, true);
        multiSelectKey = multi;
        if (snapToGrid) {
            SnapPositionToGrid(index);
            SnapSizeToGrid(index);
        }
        RecordNewShapes();
        // A signature is placed once: the tool is switched off and the new field selected again
        // afterwards. The other field tools stay on, so the next drag draws another field.
        if (signature) {
            SetTool(None);
            emit canselAllSesions();
            SetActiveShape(index, true);
        }
    }
    // Adding the widget registered the page's widgets with the form again.
    AttachToFormFiller();
    if (signature)
        emit changeSign();
    emit changeShapes(pageIndex);
    update(rubberBand.united(band).adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
    rubberBand = QRect();
}

// The coordinates are offsets from the left and bottom edges of pageBox: with pageBox.left at 10,
// a left of 50 ends up at 60. Unlike a field drawn with the mouse, this one is neither selected
// nor recorded for undo.
void DocPageBase::AddFormFieldFromScript(const CFX_WideString& name, const QString& kind, float left, float top,
                                         float right, float bottom) {
    EnsureShapeList();
    if (!enginePage_ || !document_)
        return;
    static const QList<QPair<QString, int>> kinds = {{"button", 1}, {"radiobutton", 3}, {"checkbox", 2},
                                                     {"text", 6},   {"listbox", 5},     {"combobox", 4},
                                                     {"signature", 7}};
    // A kind that is not in the table keeps 3, the type of a radio button. The comparison is
    // exact, including upper and lower case.
    int type = 3;
    for (const auto& k : kinds)
        if (k.first == kind)
            type = k.second;
    const int pageObjNum = enginePage_->GetPageDict() ? int(enginePage_->GetPageDict()->GetObjNum()) : 0;
    CPDF_Dictionary* dict =
        CreateFieldAnnotDict(document_, pageBox.left + left, pageBox.left + right, pageBox.bottom + bottom,
                             pageBox.bottom + top, type, pageObjNum, rotation * 90, name);
    if (AnnotShape* shape = AppendNewAnnot(dict)) {
        hasWidgets = true;
        shape->SetZoom(zoom_);
        shape->RegenerateAppearance(0);
        RepaintShape(shape, paintMargin);
        // Older records address shapes by index; the list changed without one.
        Model().DropUndoHistory();
    }
}

// ---- text markup --------------------------------------------------------------------------------------------

void DocPageBase::GetSelectionQuads(CFX_FloatRect& unionOut, bool oneRect, QList<MarkupRect>& rectsOut) {
    // The limits start out reversed, so that the first rectangle replaces all four. With an empty
    // selection they would stay reversed, which is why CreateTextMarkup calls this only when there
    // are selected rectangles.
    int left = 100000, top = 100000, right = -100000, bottom = -100000;
    for (const QRect& r : textSelectionRects) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.x() + r.width());
        bottom = std::max(bottom, r.y() + r.height());
    }
    unionOut = ScreenRectToPage(QPointF(left, top), QPointF(right, bottom), true);
    auto toMarkup = [this](const CFX_FloatRect& r) {
        // (x1, y1) is the image of the top-left corner on the page.
        CFX_FloatRect n = r;
        n.Normalize();
        MarkupRect m;
        // For a rectangle from 100 to 200 across and 50 to 80 up, rotation 0 gives x1 100 and y1
        // 80, while rotation 1 gives x1 100 and y1 50, and rotation 3 gives x1 200 and y1 80.
        switch (rotation) {
        case 1: m.x1 = n.left, m.x2 = n.right, m.y1 = n.bottom, m.y2 = n.top; break;
        case 2: m.x1 = n.right, m.x2 = n.left, m.y1 = n.bottom, m.y2 = n.top; break;
        case 3: m.x1 = n.right, m.x2 = n.left, m.y1 = n.top, m.y2 = n.bottom; break;
        default: m.x1 = n.left, m.x2 = n.right, m.y1 = n.top, m.y2 = n.bottom; break;
        }
        return m;
    };
    // Either one rectangle around the whole selection or one for each selected piece. New entries
    // are appended, so the caller starts with an empty list.
    if (oneRect) {
        rectsOut.append(toMarkup(unionOut));
        return;
    }
    for (const QRect& r : textSelectionRects)
        rectsOut.append(toMarkup(ScreenRectToPage(r.topLeft(), QPointF(r.x() + r.width(), r.y() + r.height()), true)));
}

void DocPageBase::CreateTextMarkup() {
    EnsureShapeList();
    QList<MarkupRect> rects;
    CFX_FloatRect area;
    if (!textSelectionRects.isEmpty()) {
        // A band that is still there means that the selection is marked as one rectangle. Without
        // it each piece of text gets its own, and the band is built as their union, starting from
        // a null QRect that united() ignores, so that the repaint below covers them all.
        const bool oneRect = !rubberBand.isEmpty();
        if (!oneRect) {
            rubberBand = QRect();
            for (const QRect& r : textSelectionRects)
                rubberBand = rubberBand.united(r);
        }
        GetSelectionQuads(area, oneRect, rects);
    }
    const QRect band = rubberBand;
    rubberBand = QRect();
    if (!rects.isEmpty() && document_) {
        // Highlight is the case that falls through to 0.
        const int kind = tool == Strikeout ? 2 : tool == Underline ? 1 : 0;
        area.Normalize();
        CPDF_Dictionary* dict =
            CreateTextMarkupAnnot(document_, area.left, area.right, area.bottom, area.top, kind, rects, rotation);
        if (AnnotShape* shape = AppendNewAnnot(dict)) {
            hoverIndex = -1;
            RecordPlacedShape(int(shapes.size()) - 1, false);
            commentsChanged = true;
            emit changeShapes(pageIndex);
            Q_UNUSED(shape);
        }
        textSelectionRects.clear();
        lastDrawnText.clear();
        ClearSelection();
    }
    update(band.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
}

// ---- stamps and initials ------------------------------------------------------------------------------------

void DocPageBase::SetStampTool(const QString& file, const QString& name, int page, const QPixmap& preview) {
    stampPath = file;
    stampName = name;
    stampPage = page;
    ClearSelection();
    SetTool(Stamp);
    polygonPoints.clear();
    // The hot spot is the middle of the preview, because PlaceStamp centres the stamp on the
    // click. The cursor is set after SetTool so that the preview is the one that remains.
    if (!preview.isNull())
        setCursor(QCursor(preview, preview.width() / 2, preview.height() / 2));
}

void DocPageBase::SetInitialsTool(const QString& file, const QPixmap& preview) {
    // Initials share stampPath and stampPage with the stamp tool, so choosing one tool replaces
    // the file chosen for the other.
    stampPath = file;
    stampPage = 0;
    stampName.clear();
    ClearSelection();
    SetTool(Initials);
    if (!preview.isNull())
        setCursor(QCursor(preview, preview.width() / 2, preview.height() / 2));
    // Stored in screen pixels; PlaceInitials divides it by the zoom to centre the initials on the
    // click. A null preview has size 0 by 0, and the click is then the starting top-left corner.
    placePreviewSize = preview.size();
}

void DocPageBase::PlaceStamp(const QPointF& point) {
    StampSource* source = GetStampSource();
    if (!source || !document_ || !enginePage_)
        return;
    EnsureShapeList();
    QString display = stampName;
    if (display.isEmpty()) {
        // Without a name, the file name minus its last four characters is used and looked up for
        // translation: "Approved.pdf" becomes "Approved". The max keeps the length from going
        // negative for names shorter than that.
        const QString file = QFileInfo(stampPath).fileName();
        display = QCoreApplication::translate("QObject", file.left(std::max(0, file.size() - 4)).toUtf8().constData());
    }
    const QString user = DynamicStampUserName();
    std::unique_ptr<CPDF_Document> stamp = source->LoadDynamicStamp(stampPath, display, user);
    if (!stamp)
        return;
    const QSizeF size = source->PageSize(stamp.get(), stampPage);
    if (size.isEmpty())
        return;
    // The selection and the tool are touched only once the stamp has loaded and its page has a
    // size. A failure before this point leaves the tool on for another click.
    ClearSelection();
    SetTool(None);
    emit canselAllSesions();
    const double w = size.width(), h = size.height();
    std::unique_ptr<CPDF_FormObject> form =
        source->CreateStampFormObject(stamp.get(), stampPage, QRectF(0, 0, w, h), document_, rotation);
    if (!form)
        return;
    // The annotation shows the form's stream, which the document owns; the object itself goes.
    std::unique_ptr<CPDF_Dictionary> owned = CreateStampAnnot(document_, form.get(), display);
    if (!owned)
        return;
    // The raw pointer is taken before the document takes over ownership; the dictionary stays
    // alive there, and AppendNewAnnot works with it.
    CPDF_Dictionary* dict = owned.get();
    document_->AddIndirectObject(std::move(owned));
    AnnotShape* shape = AppendNewAnnot(dict);
    if (!shape)
        return;
    shape->SetWidth(w);
    shape->SetHeight(h);
    // The click is in zoomed pixels, the stamp's size is not. A click at (300, 200) at zoom 2 with
    // a stamp of 100 by 40 puts the corner at (100, 80), which centres it on the click.
    shape->MoveTo(QPointF(point.x() / zoom_ - w / 2, point.y() / zoom_ - h / 2));
    hoverIndex = -1;
    const int index = int(shapes.size()) - 1;
    RecordPlacedShape(index, false);
    // RecordPlacedShape has set this to -1, so the new stamp is made the hovered shape only after
    // the record is taken.
    hoverIndex = index;
    RepaintShape(shape, paintMargin);
    commentsChanged = true;
    emit changeShapes(pageIndex);
}

// Unlike a stamp, which becomes an annotation, initials are added to the page's own objects. That
// is why this sets objectsChanged and not commentsChanged, and goes through InsertObjectShape
// instead of AppendNewAnnot.
void DocPageBase::PlaceInitials(const QPoint& point) {
    StampSource* source = GetStampSource();
    if (!source || !enginePage_ || !document_)
        return;
    EnsureShapeList();
    std::unique_ptr<CPDF_Document> initials = source->LoadDynamicStamp(stampPath, QString(), QString());
    if (!initials)
        return;
    const QSizeF size = source->PageSize(initials.get(), 0);
    if (size.isEmpty())
        return;
    std::unique_ptr<CPDF_FormObject> form =
        source->CreateStampFormObject(initials.get(), 0, QRectF(QPointF(0, 0), size), document_, rotation);
    if (!form)
        return;
    objectsChanged = true;
    ClearSelection();
    SetTool(None);
    emit canselAllSesions();
    CPDF_FormObject* raw = form.get();
    // The bounding box is worked out from the form's contents, so these must be parsed first. The
    // container made below then starts from a valid size.
    if (raw->m_pForm && !raw->m_pForm->IsParsed())
        raw->m_pForm->ParseContent(nullptr, nullptr, nullptr, nullptr);
    raw->CalcBoundingBox();
    auto* container = new PDFShape_Container(raw, &pageBox, largeGrips ? 1 : 0, zoom_, rotation);
    container->SetInitialsName(stampPath);
    const QPointF c(point.x() / zoom_, point.y() / zoom_);
    QSizeF initialsSize = placePreviewSize / zoom_;
    QPointF topLeft = c - QPointF(initialsSize.width() / 2, initialsSize.height() / 2);
    const QRectF bounds = container->GetRectF();
    if (bounds.width() > 100 || bounds.height() > 100) {
        // Larger initials are scaled so that the longer side is 100 and the proportions stay: 300
        // by 150 becomes 100 by 50.
        const QSizeF fitted = bounds.width() > bounds.height()
                                  ? QSizeF(100, bounds.height() * 100 / bounds.width())
                                  : QSizeF(bounds.width() * 100 / bounds.height(), 100);
        container->ScaleToSize(fitted);
        initialsSize = fitted;
    } else if (bounds.height() < initialsSize.height()) {
        // Initials shorter than the preview move down by half the difference, to keep their middle
        // at the height of the click: 20 high under a preview 30 high moves down 5.
        topLeft.ry() += (initialsSize.height() - bounds.height()) / 2;
    }
    const QSizeF remembered = GlobalSettings::GetInitialsSize(GlobalSettings::Instance(), stampPath);
    // A size remembered for this file overrides the fitting above, and the corner is worked out
    // again from the click with that size.
    if (!remembered.isEmpty()) {
        container->ScaleToSize(remembered);
        topLeft = c - QPointF(remembered.width() / 2, remembered.height() / 2);
    }
    placePreviewSize = initialsSize * zoom_;
    container->MoveTo(topLeft);
    // Ownership passes to the page's object list here. raw points to the same object and stays
    // valid for the shape.
    const int position = enginePage_->GetPageObjectList()->Append(std::move(form));
    InsertObjectShape(raw, container, position);
    const int index = shapes.indexOf(container);
    RecordPlacedShape(index, true);
    if (snapToGrid)
        SnapPositionToGrid(index);
    RepaintShape(container, paintMargin);
    emit changeShapes(pageIndex);
}

// ---- notes and attachments ----------------------------------------------------------------------------------

QPoint DocPageBase::NoteCorner(const QPoint& point) const {
    // Half the icon size, in screen pixels and not scaled by zoom, leads from the click to the
    // icon's corner, and the page's rotation decides which corner. With size 24 a click at (100,
    // 100) gives (88, 88) unrotated and (112, 88) for rotation 1.
    const int s = GlobalSettings::GetNoteSize(GlobalSettings::Instance()) / 2;
    switch (rotation) {
    case 1: return point + QPoint(s, -s);
    case 2: return point + QPoint(s, s);
    case 3: return point + QPoint(-s, s);
    default: return point - QPoint(s, s);
    }
}

// Returns the index of the new shape, which is the last in the list, or 0 when nothing was
// created.
int DocPageBase::AddStickyNoteAt(const QPoint& point, bool label) {
    EnsureShapeList();
    if (!document_)
        return 0;
    double x, y;
    ScreenToPage(NoteCorner(point), x, y);
    CPDF_Dictionary* dict = CreateNoteAnnot(document_, float(x), float(y), label ? "1" : "");
    AnnotShape* shape = AppendNewAnnot(dict);
    if (!shape)
        return 0;
    GlobalSettings* s = GlobalSettings::Instance();
    // The icon and the zoom are set before RecordPlacedShape, so that the record is made of the
    // finished note.
    shape->SetIconIndex(label ? GlobalSettings::GetLabelType(s) : GlobalSettings::GetNoteType(s));
    shape->SetZoom(zoom_);
    const int index = int(shapes.size()) - 1;
    RecordPlacedShape(index, false);
    RepaintShape(shape, paintMargin);
    hoverIndex = index;
    commentsChanged = true;
    dragging = false;
    emit canselAllSesions();
    return index;
}

void DocPageBase::AddFileAttachmentAt(const QPoint& point) {
    EnsureShapeList();
    // Cleared before the picker opens, since the dialog may take the mouse release that would
    // otherwise end a drag.
    dragging = false;
    if (!document_)
        return;
    const QString path = PickFileToOpen(this, tr("Open File"), ImageStartFolder(), QString());
    if (path.isEmpty())
        return;
    double x, y;
    ScreenToPage(NoteCorner(point), x, y);
    CPDF_Dictionary* dict = CreateFileAttachmentAnnot(document_, float(x), float(y), path);
    // Checked here although AppendNewAnnot accepts null, so that the user is told why nothing
    // appeared.
    if (!dict) {
        QMessageBox::warning(this, QApplication::applicationName(),
                             tr("The file \"%1\" could not be read; nothing was attached.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    AnnotShape* shape = AppendNewAnnot(dict);
    if (!shape)
        return;
    const int index = int(shapes.size()) - 1;
    RecordPlacedShape(index, false);
    RepaintShape(shape, paintMargin);
    hoverIndex = index;
    commentsChanged = true;
    AddAttachmentToPanel(dict);
    emit canselAllSesions();
    emit changeShapes(pageIndex);
}

// ---- images ------------------------------------------------------------------------------------------------

void DocPageBase::PlaceImage(const QPoint& point) {
    if (!enginePage_ || !document_)
        return;
    EnsureShapeList();
    GlobalSettings* s = GlobalSettings::Instance();
    const QString path = PickFileToOpen(
        this, tr("Open Image"), ImageStartFolder(),
        tr("Image Files (*.svg *.svgz *.tif *.tiff *.png *.jpg *.jpeg *.bmp *.ppm);; All Files (*)"));
    dragging = false;
    if (path.isEmpty())
        return;
    // Remembered as soon as a file is chosen, even if the image then fails to load, so the next
    // picker opens in the same folder.
    GlobalSettings::SetOpenimagepath(s, QFileInfo(path).absolutePath() + QLatin1Char('/'));
    double dpi = 0;
    std::unique_ptr<CPDF_ImageObject> object = CreateImageObjectFromFile(path, document_, QRectF(0, 0, 0, 0), &dpi);
    if (!object) {
        QMessageBox::warning(this, QApplication::applicationName(), tr("Error Loading Image!"));
        return;
    }
    objectsChanged = true;
    ClearSelection();
    SetTool(None);
    emit canselAllSesions();
    CPDF_PageObject* raw = object.get();
    const int position = enginePage_->GetPageObjectList()->Append(std::move(object));
    PDFShape* shape = MakeShapeForObject(raw);
    if (!shape)
        return;
    shape->MoveByScreenDelta(QPointF(point));
    InsertObjectShape(raw, shape, position);
    const int index = shapes.indexOf(shape);
    // Selecting and recording are kept apart here, because the snapping and the scaling below
    // belong before the record.
    const bool multi = multiSelectKey;
    multiSelectKey = false;
    hoverIndex = -1;
    SetActiveShape(index, true);
    multiSelectKey = multi;
    if (snapToGrid)
        SnapPositionToGrid(index);
    // Page space has 72 units to the inch, so finer images are shrunk to their printed size: 600
    // units at 300 dpi become 144. At 72 dpi or less, including 0 when no resolution was found,
    // the size is kept, which also rules out a division by zero. The rectangle is read once,
    // before either side is changed.
    if (dpi > 72) {
        const QRectF r = shape->GetRectF();
        shape->SetHeight(r.height() * 72 / dpi);
        shape->SetWidth(r.width() * 72 / dpi);
    }
    RecordNewShapes();
    RepaintShape(shape, paintMargin);
}

void DocPageBase::DrawImageOnPage(const QImage& image, const QRectF& part) {
    EnsureShapeList();
    if (!enginePage_)
        return;
    // An empty part is passed on as a null rectangle. Any other grows outward to whole
    // coordinates, so 10.4 to 20.2 becomes 10 to 21.
    PlaceImageOnPage(image, part.isEmpty() ? QRect() : part.toAlignedRect(), QString());
    DropShapeList();
}

// Puts a form object on the page and keeps count of how many decorations stand before and after
// the page's own content. On failure the form is destroyed and the caller's pointer is left empty.
bool DocPageBase::AddFormObject(std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                                const DecorationPlacement* placement, const QRectF* target, double referenceLine) {
    LoadShapes();
    if (!enginePage_) {
        form.reset();
        return false;
    }
    // True while decorations are the only thing that has changed on the page: either nothing has
    // changed yet, or the change counter still stands where the last decoration left it. An image
    // placed between two watermarks moves the counter and ends this state. It must be worked out
    // before objectsChanged is set below.
    const bool onlyDecorations =
        !contentRegenerated &&
        (!objectsChanged || (decorationsOnly && objectsChanged.Count() == decorationChangeCount));
    const int index = PlaceFormObjectOnPage(enginePage_.get(), form, point, placement, target, referenceLine);
    if (index < 0) {
        form.reset();
        return false;
    }
    decorationsOnly = onlyDecorations;
    if (onlyDecorations) {
        // The count already includes the new object. On a page that was empty there is no content
        // to stand behind, so the decoration is counted as after.
        if (placement && placement->behindPage && enginePage_->GetPageObjectList()->GetCount() > 1)
            ++decorationsBefore;
        else
            ++decorationsAfter;
    }
    objectsChanged = true;
    // Read after objectsChanged is set, so that this decoration's own change is not taken for a
    // foreign one the next time.
    decorationChangeCount = objectsChanged.Count();
    // The list is rebuilt from the page on next use; the history addressed the old list.
    DropShapeList();
    // Without this the repaint could show the page as it was rendered before the object was added.
    enginePage_->ClearRenderCache();
    update();
    return true;
}

// ---- measurements ------------------------------------------------------------------------------------------

void DocPageBase::CreateDistanceMeasurement() {
    auto* panel = dynamic_cast<MeasurementPanel*>(measureDialog);
    // An area needs three vertices and a perimeter two. With fewer, the collected points are
    // dropped and no annotation is made.
    if ((tool == Area && polygonPoints.size() < 3) || (tool == Perimeter && polygonPoints.size() < 2)) {
        if (tool == Area && panel)
            panel->UpdateArea(ToPagePoints(polygonPoints, this), zoom_);
        polygonPoints.clear();
        update();
        return;
    }
    if (!document_ || !enginePage_)
        return;
    if (tool == Area && panel)
        panel->UpdateArea(ToPagePoints(polygonPoints, this), zoom_);
    float x1, x2, y1, y2;
    QList<QPointF> points;
    QRect area;
    if (tool == Distance) {
        const QRect band = rubberBand;
        // Top-left and bottom-right corners in page space give x1, x2, then y2, y1.
        const QList<QPointF> corners =
            ToPagePoints({band.topLeft(), QPoint(band.x() + band.width(), band.y() + band.height())}, this);
        x1 = float(corners[0].x()), x2 = float(corners[1].x());
        y1 = float(corners[1].y()), y2 = float(corners[0].y());
        // The band only gives the box and loses the direction of the line; these two points keep
        // it, with the press first and the release second.
        points = ToPagePoints({pressPoint, mousePoint}, this);
        area = band;
    } else {
        QList<QPoint> vertices = polygonPoints;
        points = ToPagePoints(vertices, this);
        QPolygon poly(vertices.toVector());
        poly << mousePoint;
        area = poly.boundingRect();
        CFX_FloatRect r = ScreenRectToPage(area.topLeft(), area.bottomRight(), true);
        r.Normalize();
        x1 = r.left, x2 = r.right, y1 = r.bottom, y2 = r.top;
    }
    const QString label = panel ? panel->GetLabelText() : QString();
    CPDF_Dictionary* dict = CreateMeasurementAnnot(document_, label, x1, x2, y1, y2, int(tool), points, rotation);
    if (AnnotShape* shape = AppendNewAnnot(dict)) {
        const int index = int(shapes.size()) - 1;
        // Holding Ctrl leaves the new measurement selected; otherwise it is deselected once it has
        // been recorded.
        const bool keep = QApplication::keyboardModifiers() & Qt::ControlModifier;
        RecordPlacedShape(index, keep);
        // Dragging is barred and the timer restarted, so that a mouse still moving from the
        // measurement does not pull the new shape along.
        if (dragDelay > 0) {
            dragAllowed = false;
            dragTimer.restart();
        }
        commentsChanged = true;
        emit changeShapes(pageIndex);
        RepaintShape(shape, paintMargin * 4);
    }
    update(area.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
}

void DocPageBase::DrawMeasurePreview() {
    if (!IsMeasureTool(tool))
        return;
    // A distance is drawn in two situations: during a drag that has left its starting pixel, and
    // between the two clicks of a distance set by clicking. The other measuring tools need at
    // least one vertex.
    const bool line = tool == Distance && ((dragging && pressPoint != mousePoint) || distanceStarted);
    if (!line && (tool == Distance || polygonPoints.isEmpty()))
        return;
    ::ToolStyle style = PreviewStyle();
    // Between two clicks the line begins at the first click; during a drag it begins where the
    // button went down.
    const QPoint start = tool == Distance && !dragging ? distanceStart : pressPoint;
    ToolPreviewPainter preview(this, zoom_, start, mousePoint, &style);
    preview.Painter().setRenderHint(QPainter::Antialiasing, true);
    // The head grows with the line width and the zoom: width 1 at zoom 2 gives (4 + 8) * 2 = 24
    // pixels.
    const double head = (4 * toolStyle.commentLineWidth + 8) * zoom_;
    auto* panel = dynamic_cast<MeasurementPanel*>(measureDialog);
    if (tool == Distance)
        preview.DrawDistance(head, panel ? panel->GetValueText() : QString());
    else if (tool == Perimeter)
        preview.DrawPerimeter(polygonPoints, head);
    else
        preview.DrawPolyline(polygonPoints);
}

