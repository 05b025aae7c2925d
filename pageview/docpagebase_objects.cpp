// Object editing of the page view: the shape list, hit testing and selection, moving and resizing
// with the mouse and the arrow keys, paint order, page undo and redo, and applying redaction marks.
#include "pageview/docpagebase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "engine/core/fx_path.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "model/docsecurityinfo.h"
#include "model/optionalcontent.h"
#include "model/pageedits.h"
#include "model/pageundorecord.h"
#include "pageview/rectgeometry.h"
#include "pageview/redactionarea.h"
#include "pageview/redactionpass.h"
#include "shapes/annotshape.h"
#include "shapes/pageshapelist.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapepath.h"

namespace {

// Entries of an annotation that describe where it lies and how it is drawn; an undo of a move or
// resize brings all of them back, not only "Rect".
const char* const kGeometryKeys[] = {"Rect", "L", "CL", "QuadPoints", "Vertices", "InkList", "RD", "Border", "BS"};

// Repaint areas go through this so that what is drawn just outside a shape's rectangle is
// refreshed too. A 10 by 10 rectangle grown by 3 becomes 16 by 16 around the same centre.
QRect Grown(const QRect& r, int by) {
    return r.adjusted(-by, -by, by, by);
}

}  // namespace

// ---- the shape list --------------------------------------------------------------------------------------

PDFShape* DocPageBase::MakeShapeForObject(CPDF_PageObject* object) {
    return CreatePageObjectShape(object, &pageBox, largeGrips ? 1 : 0, zoom_, rotation);
}

// Deletes the old shapes, so pointers and indexes into the list held elsewhere become invalid; the
// four indexes kept here are reset for that reason.
void DocPageBase::BuildShapeList() {
    qDeleteAll(shapes);
    shapes.clear();
    activeIndex = hoverIndex = movedIndex = resizedIndex = -1;
    // Set before the page check, so a view without an engine page counts as built with an empty
    // list, and EnsureShapeList does not try again until DropShapeList clears the flag.
    shapeListBuilt = true;
    if (!enginePage_)
        return;
    // A page whose parsed content was released to save memory (a document-wide search does
    // that to the pages out of view) is parsed again: shapes built from the empty list would
    // let a later edit write the page back without its content.
    if (!enginePage_->IsParsed()) {
        pageInfoLoaded = false;
        LoadPageInfo();
    }
    CPDFSDK_PageView* view = GetPageView();
    QList<CPDFSDK_Annot*> pendingReplies;
    // Replies are collected while the shapes are made and adopted afterwards, when the list is
    // complete.
    AppendPageShapes(enginePage_.get(), view, &pageBox, largeGrips ? 1 : 0, zoom_, rotation, shapes, pendingReplies);
    if (view)
        AdoptReplies(pendingReplies);
}

// Methods that need shapes call this first. A newly built list also gets a new pendingUndo,
// because a snapshot of the former list would refer to shapes that are gone.
void DocPageBase::EnsureShapeList() {
    LoadShapes();
    if (!shapeListBuilt) {
        BuildShapeList();
        pendingUndo = SnapshotSelection();
    }
}

// The order matters: an open annotation edit is finished while its shape still exists, and the
// undo history goes before the list because its entries name shapes by their index in it.
void DocPageBase::DropShapeList() {
    FinishAnnotEdit();
    Model().DropUndoHistory();
    qDeleteAll(shapes);
    shapes.clear();
    activeIndex = hoverIndex = movedIndex = resizedIndex = -1;
    shapeListBuilt = false;
    pendingUndo.reset();
}

void DocPageBase::RepaintShape(PDFShape* shape, int grow) {
    if (shape)
        update(Grown(shape->GetRect(), grow));
}

// ---- hit testing and selection ---------------------------------------------------------------------------

bool DocPageBase::TextBlockMode() const {
    // The setting alone is not enough. A page without a single text block shape is edited by its
    // separate text shapes even when block editing is switched on.
    if (!editTextAsBlocks)
        return false;
    for (PDFShape* shape : shapes)
        if (shape->IsTextBlock())
            return true;
    return false;
}

// Layer number 0 means the shape belongs to no layer, which counts as visible, as does a shape
// whose page is not loaded.
bool DocPageBase::LayerVisible(PDFShape* shape) const {
    const FX_DWORD layer = shape->GetLayerObjNum();
    return layer == 0 || !enginePage_ || IsGroupVisibleOnPage(enginePage_.get(), formHandle_, int(layer));
}

// In text mode the answer depends on the purpose. A hit test looks for the text shapes and rich
// text containers even in block mode, and ShapeIndexAt falls back to the blocks itself. Otherwise
// block mode accepts the blocks alone.
bool DocPageBase::IsEligible(PDFShape* shape, bool forHitTest) const {
    switch (editMode) {
    case EditAllObjects:
        return true;
    case EditText:
        if (forHitTest || !TextBlockMode())
            return (shape->IsText() || shape->IsRichTextContainer()) && !shape->IsTextBlock();
        return shape->IsTextBlock();
    case EditVectorImages:
        return shape->IsPathOrShading();
    case EditImages:
        return shape->IsImage();
    case EditForms:
        return shape->IsFormField() || shape->IsLink();
    default:
        return false;
    }
}

// Besides returning an index, this can change the grip flags, pointGrabbed and grabPoint through
// HitGrip. The active shape's grips are tried first, so a grip wins over another shape lying under
// the same point.
int DocPageBase::ShapeIndexAt(const QPoint& point) {
    if (activeIndex >= 0 && activeIndex < shapes.size() && IsEligible(shapes[activeIndex], true)) {
        HitGrip(shapes[activeIndex], point);
        if (pointGrabbed)
            return activeIndex;
    }
    int candidate = -1;
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!LayerVisible(shape))
            continue;
        const bool eligible = IsEligible(shape, true);
        if (eligible && shape->HitTest(point)) {
            // A hit on the active or a selected shape ends the search, so a selection can be
            // dragged even where another shape lies over it. Otherwise the last hit in the list
            // wins.
            if (i == activeIndex || shape->IsSelected())
                return i;
            candidate = i;
        }
        // The bounding rectangle is a weaker match than HitTest. If the rectangles of shapes 0 and
        // 3 hold the point and shape 5 passes HitTest, 0 becomes the candidate, 3 is skipped
        // because there is one, and 5 replaces 0.
        if (candidate == -1 && eligible &&
            (editMode == EditAllObjects || (editMode == EditVectorImages && shape->IsPathOrShading())) &&
            shape->GetRect().contains(point)) {
            if (i == activeIndex || shape->IsSelected())
                return i;
            candidate = i;
        }
    }
    if (candidate != -1)
        return candidate;
    // A point between the text shapes of a block hits none of them, so the block's whole rectangle
    // is tried last.
    if (editMode == EditText && TextBlockMode())
        for (int i = 0; i < shapes.size(); ++i)
            if (shapes[i]->IsTextBlock() && shapes[i]->GetRect().contains(point))
                return i;
    return -1;
}

// grabPoint has three meanings afterwards. On a node it is the pointer position, on a grip the
// offset from the pointer to the grabbed edge or corner, and on the body the offset of the pointer
// from the top-left corner. ResizeByGrip relies on the first two, told apart by nodeEditing.
void DocPageBase::HitGrip(PDFShape* shape, const QPoint& point) {
    gripBottomLeft = gripBottomRight = gripBottom = gripTopLeft = gripTopRight = gripTop = gripRight = gripLeft =
        false;
    const QRect r = shape->GetRect();
    if (shape->IsPath() && nodeEditing) {
        if (static_cast<PdfShapePath*>(shape)->HitNode(point, true)) {
            pointGrabbed = true;
            grabPoint = point;
        }
        return;
    }
    // A container other than initials has no grips to grab, so a press on it can only start a
    // move.
    if (shape->IsContainer() && !shape->IsInitials()) {
        pointGrabbed = false;
        grabPoint = point - r.topLeft();
        return;
    }
    struct Grip {
        QRect rect;
        bool* flag;
        QPoint offset;
    };
    // The first grip that holds the point wins, which matters on small shapes whose grips overlap.
    // With the bottom-right corner at (100, 80) and a press at (97, 78) the offset is (3, 2), and
    // adding it back during the drag keeps the corner from jumping to the pointer. An edge grip
    // leaves its other axis at 0.
    const Grip grips[] = {
        {shape->GetGripRectBottomRight(), &gripBottomRight, r.bottomRight() - point},
        {shape->GetGripRectBottom(), &gripBottom, QPoint(0, r.bottom() - point.y())},
        {shape->GetGripRectBottomLeft(), &gripBottomLeft, r.bottomLeft() - point},
        {shape->GetGripRectTopLeft(), &gripTopLeft, r.topLeft() - point},
        {shape->GetGripRectTop(), &gripTop, QPoint(0, r.top() - point.y())},
        {shape->GetGripRectTopRight(), &gripTopRight, r.topRight() - point},
        {shape->GetGripRectRight(), &gripRight, QPoint(r.right() - point.x(), 0)},
        {shape->GetGripRectLeft(), &gripLeft, QPoint(r.left() - point.x(), 0)},
    };
    // Initials show and offer only their bottom-right grip.
    const int gripCount = shape->IsContainer() ? 1 : int(std::size(grips));
    // For initials the loop stops after the first entry, so the bottom-right grip has to stay at
    // the head of the table.
    for (int k = 0; k < gripCount; ++k) {
        const Grip& grip = grips[k];
        if (grip.rect.contains(point)) {
            *grip.flag = true;
            pointGrabbed = true;
            grabPoint = grip.offset;
            return;
        }
    }
    pointGrabbed = false;
    grabPoint = point - r.topLeft();
}

// Tests the grips in the same order as HitGrip, so the cursor announces the grip that a press
// would take. A container without grips leaves the cursor as it is.
void DocPageBase::UpdateGripCursor(PDFShape* shape, const QPoint& point) {
    if (shape->IsContainer()) {
        if (shape->IsInitials())
            setCursor(shape->GetGripRectBottomRight().contains(point) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (shape->GetGripRectBottomRight().contains(point))
        cursor = Qt::SizeFDiagCursor;
    else if (shape->GetGripRectBottom().contains(point))
        cursor = Qt::SizeVerCursor;
    else if (shape->GetGripRectBottomLeft().contains(point))
        cursor = Qt::SizeBDiagCursor;
    else if (shape->GetGripRectTopLeft().contains(point))
        cursor = Qt::SizeFDiagCursor;
    else if (shape->GetGripRectTop().contains(point))
        cursor = Qt::SizeVerCursor;
    else if (shape->GetGripRectTopRight().contains(point))
        cursor = Qt::SizeBDiagCursor;
    else if (shape->GetGripRectRight().contains(point) || shape->GetGripRectLeft().contains(point))
        cursor = Qt::SizeHorCursor;
    setCursor(cursor);
}

// Returns whether something was deselected and emits nothing itself, so that callers can signal a
// change when there was one.
bool DocPageBase::ClearSelection() {
    bool any = false;
    for (int i = 0; i < shapes.size(); ++i) {
        if (!InSelection(i))
            continue;
        shapes[i]->SetSelected(false);
        RepaintShape(shapes[i], paintMargin);
        any = true;
    }
    activeIndex = -1;
    textSelectionRects.clear();
    return any;
}

// An index outside the list means no active shape. With the multi-select key held the old active
// shape stays selected. Without it, activating a member of the present selection keeps the whole
// group, so it can be dragged together, while activating an unselected shape clears the group
// first.
void DocPageBase::SetActiveShape(int index, bool emitChange) {
    // Node editing belongs to one activation of a path and ends here, even when the same shape is
    // activated again.
    nodeEditing = false;
    const int old = activeIndex;
    activeIndex = -1;
    const bool valid = index >= 0 && index < shapes.size();
    const bool oldValid = old >= 0 && old < shapes.size();
    if (!oldValid) {
        if (valid && !shapes[index]->IsSelected() && !multiSelectKey)
            ClearSelection();
    } else {
        if (multiSelectKey)
            shapes[old]->SetSelected(true);
        else if (!valid || !shapes[index]->IsSelected())
            ClearSelection();
        RepaintShape(shapes[old], paintMargin);
    }
    if (valid) {
        activeIndex = index;
        shapes[index]->SetSelected(true);
        RepaintShape(shapes[index], paintMargin);
    }
    // Starts the waiting time before a drag may move the new active shape, so that a slightly
    // shaky click does not shift it.
    if (dragDelay > 0) {
        dragAllowed = false;
        dragTimer.restart();
    }
    if (emitChange)
        emit changeShapes(pageIndex);
}

// Once granted, the permission holds until SetActiveShape withdraws it. With dragDelay at 200, a
// move after 150 ms is refused and one after 210 ms is allowed, as are those that follow.
bool DocPageBase::DragAllowedNow() {
    if (!dragAllowed && (dragDelay <= 0 || !dragTimer.isValid() || dragTimer.elapsed() >= dragDelay))
        dragAllowed = true;
    return dragAllowed;
}

// Adds to the selection without clearing it, and skips indexes outside the list. With indexes 2
// and 5, toActivate 2 activates shape 2, while toActivate 7, if such a shape exists, activates 5,
// the last one listed. A negative toActivate leaves the active shape alone.
void DocPageBase::SelectShapes(const QList<int>& indexes, int toActivate) {
    EnsureShapeList();
    int last = -1;
    bool listed = false;
    for (int index : indexes) {
        if (index < 0 || index >= shapes.size())
            continue;
        shapes[index]->SetSelected(true);
        RepaintShape(shapes[index], paintMargin);
        last = index;
        listed = listed || index == toActivate;
    }
    // The shape to activate has just been selected, so SetActiveShape sees a member of the
    // selection and does not clear the others.
    if (toActivate >= 0 && toActivate < shapes.size() && last >= 0)
        SetActiveShape(listed ? toActivate : last, true);
    CommitUndoRecord(-1, -1);
}

// Adds to the present selection and makes no shape active. The areas must be in the same
// coordinates as GetRectF, not in screen pixels, and an empty list of areas selects nothing.
void DocPageBase::SelectShapesInAreas(int kindMask, const QList<QRectF>& areas) {
    EnsureShapeList();
    for (PDFShape* shape : shapes) {
        if (!(shape->GetTypeMask() & unsigned(kindMask)))
            continue;
        const QRectF bounds = shape->GetRectF();
        const bool meets = std::any_of(areas.begin(), areas.end(), [&](const QRectF& area) {
            return area.intersects(bounds) || area.contains(bounds);
        });
        if (meets && !shape->IsSelected()) {
            shape->SetSelected(true);
            RepaintShape(shape, paintMargin);
        }
    }
    CommitUndoRecord(-1, -1);
}

// Replaces the selection. When no shape matches, the old selection is gone all the same, but no
// undo commit follows.
void DocPageBase::SelectShapesOfKind(int kindMask, bool visibleOnly) {
    EnsureShapeList();
    ClearSelection();
    bool any = false;
    for (PDFShape* shape : shapes) {
        if (!(shape->GetTypeMask() & unsigned(kindMask)) || (visibleOnly && !shape->IsVisible()))
            continue;
        shape->SetSelected(true);
        RepaintShape(shape, paintMargin);
        any = true;
    }
    if (any)
        CommitUndoRecord(-1, -1);
}

void DocPageBase::SelectAllShapes() {
    Model().SelectAll();
}

int DocPageBase::GetSelectionState(bool& canCopy, bool& canDelete) {
    canCopy = false;
    int count = 0;
    for (int i = 0; i < shapes.size(); ++i)
        count += InSelection(i) ? 1 : 0;
    if (count > 0)
        canCopy = canDelete = true;
    return count;
}

// Called with emitChange false while the band is being dragged, to show the selection growing, and
// once with true on release, so the undo commit and the signal come once per drag.
void DocPageBase::SelectInRubberBand(bool emitChange) {
    bool selectedAny = false;
    const bool blocks = TextBlockMode();
    for (PDFShape* shape : shapes) {
        bool eligible = false;
        switch (editMode) {
        case EditAllObjects:
            eligible = true;
            break;
        case EditText:
            eligible = shape->IsText() || (blocks && shape->IsTextBlock());
            break;
        case EditVectorImages:
            eligible = shape->IsPathOrShading();
            break;
        case EditImages:
            eligible = shape->IsImage();
            break;
        case EditForms:
            eligible = shape->IsFormField() || shape->IsLink();
            break;
        default:
            break;
        }
        const QRect r = shape->GetRect();
        // One of two corners inside the band is enough, not mere overlap. A band from 0 to 50 on
        // both axes takes a shape reaching from 40 to 90, because its top-left corner is inside,
        // but not one that extends past the band on all sides.
        if (eligible && (rubberBand.contains(r.topLeft()) || rubberBand.contains(r.bottomRight())) &&
            LayerVisible(shape)) {
            if (!shape->IsSelected())
                RepaintShape(shape, paintMargin);
            shape->SetSelected(true);
            // A shape the band has left again drops out in the branch below, unless the
            // multi-select key is held to keep earlier selections.
            selectedAny = true;
        } else if (shape->IsSelected() && !multiSelectKey) {
            shape->SetSelected(false);
            RepaintShape(shape, paintMargin);
        }
    }
    update(Grown(rubberBand, paintMargin));
    if (selectedAny && emitChange) {
        CommitUndoRecord(-1, -1);
        emit changeShapes(pageIndex);
    }
}

void DocPageBase::UpdateRubberBand() {
    // The old band is repainted before the new one is computed, since a shrinking band would
    // otherwise leave its outer part on the screen.
    update(Grown(rubberBand, paintMargin));
    const bool shiftAlone = QApplication::keyboardModifiers() == Qt::ShiftModifier;
    if (!shiftAlone || tool == AddLine || tool == LineComment) {
        rubberBand = QRect(pressPoint, mousePoint).normalized();
    } else {
        // Shift on its own makes the band a square whose side is the horizontal distance. From
        // (100, 100) to (130, 110) it is 30 by 30 downwards from y 100; to (130, 90) it goes up
        // and starts at y 70.
        const int left = std::min(pressPoint.x(), mousePoint.x());
        const int side = std::abs(mousePoint.x() - pressPoint.x());
        rubberBand = pressPoint.y() < mousePoint.y() ? QRect(left, pressPoint.y(), side, side)
                                                     : QRect(left, pressPoint.y() - side, side, side);
    }
    update(Grown(rubberBand, paintMargin));
}

// An active index that no longer fits the list is reported as -1 together with a null shape, so
// callers can test either one.
PDFShape* DocPageBase::GetActiveShape(int& index) {
    index = activeIndex >= 0 && activeIndex < shapes.size() ? activeIndex : -1;
    return index >= 0 ? shapes[index] : nullptr;
}

QRectF DocPageBase::GetShapeRect(PDFShape* shape) {
    return shape ? shape->GetRectF() : QRectF();
}

void DocPageBase::DrawSelection(QPainter& painter, const QRegion& exposed) {
    painter.save();
    QFont font = painter.font();
    font.setPointSize(8);
    painter.setFont(font);
    // This comparison relies on the order of the enum: the object editing modes are those up to
    // and including EditForms. The mouse handlers test the same way.
    const bool objectMode = editMode <= EditForms;
    const bool editorOpen = textEditor || annotTextEditor || rtfEditor;
    const bool blocksOnly = editMode == EditText && TextBlockMode();
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        // The margin is included because frames and grips may need repainting when the exposed
        // area touches just their outer edge.
        if (!exposed.intersects(Grown(shape->GetRect(), paintMargin)))
            continue;
        if (objectMode && InSelection(i) && !editorOpen && (!blocksOnly || shape->IsTextBlock()))
            DrawSelectionFrame(painter, shape, i);
        if ((editMode == EditAllObjects || editMode == EditForms) && shape->IsFormField() && LayerVisible(shape))
            DrawFormFieldFrame(painter, shape);
        if (i == hoverIndex && (shape->IsMarkup() || shape->IsSignatureField() || (objectMode && selectedItemHover)) &&
            !annotTextEditor)
            DrawHoverHighlight(painter, shape);
    }
    // The rubber band of a drag over empty page: dotted blue, not filled.
    if (objectMode && tool == None && dragging && rubberBand.width() >= 6 && rubberBand.height() >= 6) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QBrush(Qt::blue), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rubberBand);
    }
    painter.restore();
}

namespace {

// The eight grip squares of a shape: left, bottom-left, top-left, top-right, top, bottom-right,
// right, bottom.
void DrawGripSquares(QPainter& painter, const PDFShape* shape) {
    // Pen and brush are the caller's. The selection frame draws the squares in outline, the hover
    // highlight fills them black.
    for (const QRect& grip : {shape->GetGripRectLeft(), shape->GetGripRectBottomLeft(), shape->GetGripRectTopLeft(),
                              shape->GetGripRectTopRight(), shape->GetGripRectTop(), shape->GetGripRectBottomRight(),
                              shape->GetGripRectRight(), shape->GetGripRectBottom()})
        painter.drawRect(grip);
}

// The band between a rectangle inset by `outer` and the same rectangle inset by `inner`.
void FillBand(QPainter& painter, const QRect& r, int outer, int inner, const QBrush& brush) {
    // With the odd-even rule the area covered by both rectangles counts as outside, which leaves a
    // hole. With outer 1 and inner 4 the band is 3 pixels wide.
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRect(r.adjusted(outer, outer, -outer, -outer));
    band.addRect(r.adjusted(inner, inner, -inner, -inner));
    painter.fillPath(band, brush);
}

}  // namespace

void DocPageBase::DrawSelectionFrame(QPainter& painter, PDFShape* shape, int index) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QPen pen(Qt::blue, largeGrips ? 1.5 : 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int a = largeGrips ? 4 : 2;
    const QRect frame = shape->GetRect().adjusted(a, a, -a, -a);
    painter.drawRect(frame);
    // Changes the local pen only; the painter goes on with its dotted copy until a branch below
    // sets the pen again.
    pen.setStyle(Qt::SolidLine);
    if (nodeEditing && shape->IsPath()) {
        // The nodes from last to first, the grabbed one red.
        int grabbed = -1;
        const QList<QRect> nodes = static_cast<PdfShapePath*>(shape)->GetNodeRects(&grabbed);
        painter.setPen(Qt::white);
        // Drawing backwards puts the first node on top where nodes overlap. If no node is grabbed,
        // grabbed stays -1 and matches none.
        for (int n = nodes.size() - 1; n >= 0; --n) {
            painter.setBrush(n == grabbed ? Qt::red : Qt::black);
            painter.drawRect(nodes[n]);
        }
    } else if (index == activeIndex && !shape->IsContainer() && !shape->IsTextBlock()) {
        painter.setPen(pen);
        DrawGripSquares(painter, shape);
    } else if (index == activeIndex && shape->IsInitials()) {
        painter.setPen(pen);
        painter.drawRect(frame);
        painter.setBrush(Qt::white);
        painter.drawRect(shape->GetGripRectBottomRight());
    }
    painter.restore();
}

// Does not save the painter's state, so it sets the frame's pen and brush again at the end;
// DrawSelection restores the caller's state once the loop over the shapes is done.
void DocPageBase::DrawFormFieldFrame(QPainter& painter, PDFShape* shape) {
    const QPen pen(selectionFormColor, 1, Qt::SolidLine);
    const int g = shape->GetGripSize();
    const QRect inset = shape->GetRect().adjusted(g, g, -g, -g);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inset);
    auto* field = dynamic_cast<AnnotShape*>(shape);
    if (!field || !shape->IsWidget())
        return;
    // The field's name on a tag of the frame's colour, centred and kept inside the frame's width.
    const QString name = field->GetFullName();
    QRect tag = painter.fontMetrics().boundingRect(inset, Qt::AlignCenter, name);
    // Moving the left edge keeps the right one, so the width is cut afterwards. For a frame
    // starting at 10 and 60 wide, a name 100 wide is centred from -10 to 90, becomes 10 to 90
    // here, and then 10 to 70.
    tag.setLeft(std::max(tag.left(), inset.left()));
    tag.setWidth(std::min(tag.width(), inset.width()));
    painter.setPen(Qt::white);
    painter.setBrush(selectionFormColor);
    painter.drawRect(tag);
    painter.drawText(tag, Qt::AlignCenter, name);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

// The cases run from special to general. A page object is not an AnnotShape, so the cast gives
// null and it ends in the last branch, with a band around each rectangle it reports.
void DocPageBase::DrawHoverHighlight(QPainter& painter, PDFShape* shape) {
    const QColor colour(65, 139, 212, 255);
    const QPen solid(colour, largeGrips ? 2 : 1, Qt::SolidLine);
    const QBrush pattern(colour, Qt::Dense4Pattern);
    const int g = shape->GetGripSize();
    const int outer = largeGrips ? 2 : 1;
    const QRect r = shape->GetRect();
    painter.save();
    painter.setPen(Qt::NoPen);
    auto* annot = dynamic_cast<AnnotShape*>(shape);
    if (shape->IsSignatureField()) {
        painter.fillRect(r.adjusted(g, g, -g, -g), pattern);
    } else if (annot && annot->IsLine()) {
        // Simplifying merges overlapping parts of the path, which the fill rule could otherwise
        // leave unfilled.
        painter.fillPath(annot->GetLinePath().simplified(), pattern);
        painter.setPen(solid);
        painter.setBrush(Qt::white);
        for (const QRect& end : annot->GetLinePoints())
            painter.drawRect(end);
    } else if (annot && annot->HasResizeFrame()) {
        FillBand(painter, r, outer, g, pattern);
        painter.setPen(solid);
        painter.setBrush(Qt::black);
        DrawGripSquares(painter, shape);
    } else {
        for (const QRect& part : shape->GetRects())
            FillBand(painter, part, outer, g, pattern);
    }
    painter.restore();
}

// ---- mouse ----------------------------------------------------------------------------------------------

void DocPageBase::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    // One press in hand mode is swallowed when pressIgnored was set, and the flag is used up by
    // it.
    if (editMode == EditHand && pressIgnored) {
        pressIgnored = false;
        return;
    }
    const QPoint pos = event->pos();
    // Recorded before the mode check, so the creation tools and the other modes also find where
    // the press began.
    pressPoint = mousePoint = startPoint = pos;
    rubberBand = QRect();
    dragging = true;
    if (tool != None || editMode > EditForms)
        return;
    EnsureShapeList();
    // Taken from the event rather than from the tracked keys, and set before SetActiveShape, which
    // reads it to decide whether the old selection stays.
    multiSelectKey = event->modifiers() & Qt::ControlModifier;
    shiftDown = event->modifiers() & Qt::ShiftModifier;
    const int i = ShapeIndexAt(pos);
    if (i != activeIndex) {
        SetActiveShape(i, true);
        if (activeIndex < 0) {
            if (ClearSelection())
                emit changeShapes(pageIndex);
        } else {
            // ShapeIndexAt tested the grips of the formerly active shape. Testing the new one here
            // lets the same press both activate a shape and grab its grip.
            HitGrip(shapes[activeIndex], pos);
            RepaintShape(shapes[activeIndex], paintMargin);
        }
    } else if (activeIndex >= 0 && multiSelectKey) {
        // A second press on the active shape with the multi-select key held takes it out of the
        // selection.
        shapes[activeIndex]->SetSelected(false);
        RepaintShape(shapes[activeIndex], paintMargin);
        activeIndex = -1;
        emit changeShapes(pageIndex);
    } else if (activeIndex < 0) {
        if (!multiSelectKey) {
            if (ClearSelection())
                emit changeShapes(pageIndex);
        } else {
            emit changeShapes(pageIndex);
        }
    } else {
        // Pressing the shape that is already active shows intent, so the drag starts without the
        // waiting time.
        dragAllowed = true;
        HitGrip(shapes[activeIndex], pos);
        shapes[activeIndex]->SetSelected(true);
        RepaintShape(shapes[activeIndex], paintMargin);
    }
    // A press is not an edit yet, so the commit runs with the record closed. Moving or resizing
    // opens it, and the release commits again if it was opened.
    undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
}

void DocPageBase::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (tool != None || editMode > EditForms || !shapeListBuilt)
        return;
    const QPoint pos = event->pos();
    // Both are needed: dragging tells that the press arrived here, and the button state tells that
    // it is still held.
    const bool buttonDown = dragging && (event->buttons() & Qt::LeftButton);
    if (!buttonDown) {
        if (activeIndex < 0 || activeIndex >= shapes.size())
            setCursor(Qt::ArrowCursor);
        else
            UpdateGripCursor(shapes[activeIndex], pos);
        return;
    }
    if (activeIndex >= 0 && activeIndex < shapes.size()) {
        PDFShape* active = shapes[activeIndex];
        // Only dragging comments needs the annotate permission; page objects are edited in the
        // object modes, which the controller offers only with the modify permission.
        const bool permitted =
            !active->IsAnnotation() || !permissions || permissions->fullAccess || permissions->annotate;
        if (DragAllowedNow() && permitted && !active->IsLocked()) {
            if (pointGrabbed)
                ResizeByGrip(pos, activeIndex);
            else
                MoveSelection(pos);
        }
        const QPoint previous = mousePoint;
        // Must follow MoveSelection, which measures its step from mousePoint. It also advances
        // while the drag is still being held back, so the shape does not jump by the distance
        // covered during the wait.
        mousePoint = pos;
        AutoScrollWhileDragging(pos, previous, false);
        return;
    }
    mousePoint = pos;
    UpdateRubberBand();
    if (activeIndex < 0 && rubberBand.width() > 5 && rubberBand.height() > 5)
        SelectInRubberBand(false);
}

void DocPageBase::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    const bool objectMode = editMode <= EditForms && tool == None && shapeListBuilt;
    // Snapping runs before the commit below, so the snapped position or size belongs to the same
    // undo step as the drag.
    if (objectMode && snapToGrid) {
        if (movedIndex >= 0 && movedIndex < shapes.size())
            SnapPositionToGrid(movedIndex);
        else if (resizedIndex >= 0 && resizedIndex < shapes.size())
            SnapSizeToGrid(resizedIndex);
    }
    movedIndex = resizedIndex = -1;
    const bool wasDragging = dragging;
    dragging = false;
    if (!objectMode)
        return;
    // Still closed after a plain click, so no undo step or change signal comes from this block
    // then.
    if (undoRecordOpen) {
        update();
        CommitUndoRecord(-1, -1);
        emit changeShapes(pageIndex);
    }
    if (wasDragging && activeIndex < 0 && rubberBand.width() > 5 && rubberBand.height() > 5)
        SelectInRubberBand(true);
    const QRect band = rubberBand;
    rubberBand = QRect();
    // The band is already empty here, so repainting its former area erases it.
    update(Grown(band, paintMargin));
}

// ---- moving and resizing ----------------------------------------------------------------------------------

void DocPageBase::MoveSelection(const QPoint& point) {
    QRegion region;
    const QPoint delta = point - mousePoint;
    if (delta.isNull())
        return;
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if ((!InSelection(i) && i != hoverIndex) || shape->IsLocked())
            continue;
        undoRecordOpen = true;
        const QRect old = shape->GetRect();
        // The argument passed is the new top-left corner, not the step. A shape at (20, 30) moved
        // by (3, -2) gets (23, 28).
        shape->MoveByScreenDelta(QPointF(old.topLeft() + delta));
        region += Grown(old, paintMargin);
        // Both the old and the new place go into the region, one to erase the shape and the other
        // to show it.
        region += Grown(shape->GetRect(), paintMargin);
        // Remembered for the release, which snaps this shape to the grid.
        if (i == activeIndex || i == hoverIndex)
            movedIndex = i;
        FlagShapeChanged(shape);
    }
    if (!region.isEmpty()) {
        // The cached rendering still shows the shapes at their old places, so it is dropped before
        // the repaint.
        if (enginePage_)
            enginePage_->ClearRenderCache();
        update(region);
        emit changeShapes(pageIndex);
    }
}

void DocPageBase::ResizeByGrip(const QPoint& point, int index) {
    PDFShape* shape = shapes.value(index);
    if (!shape)
        return;
    const QRect old = shape->GetRect();
    if (shape->IsPath() && nodeEditing) {
        // The node gets the step as old position minus new: from (40, 40) to (43, 41) it is (-3,
        // -1). grabPoint then follows the pointer so that the next step starts here. resizedIndex
        // stays unset, so the release does not snap the path's size.
        static_cast<PdfShapePath*>(shape)->MoveGrabbedNode(QPointF(grabPoint - point));
        grabPoint = point;
        update(Grown(old, paintMargin));
        update(Grown(shape->GetRect(), paintMargin));
        objectsChanged = true;
        if (enginePage_)
            enginePage_->ClearRenderCache();
        undoRecordOpen = true;
        emit changeShapes(pageIndex);
        return;
    }
    shape->FitToRect(ComputeResizeRect(shape, point));
    update(Grown(old, paintMargin));
    update(Grown(shape->GetRect(), paintMargin));
    // The flag depends on what was resized: markup sets the comments flag, other annotations the
    // forms flag, and page objects the page content flag.
    if (shape->IsAnnotation()) {
        if (shape->IsMarkup())
            commentsChanged = true;
        else
            formsChanged = true;
    } else {
        objectsChanged = true;
    }
    if (enginePage_)
        enginePage_->ClearRenderCache();
    resizedIndex = index;
    undoRecordOpen = true;
    emit changeShapes(pageIndex);
}

// Works in screen pixels. The grip flags choose which edges follow the pointer, the aspect is
// applied next, then the minimum size, and last the rectangle is moved back to its fixed corner.
// That order matters, because the aspect step may resize towards the wrong side.
QRectF DocPageBase::ComputeResizeRect(PDFShape* shape, const QPoint& point) const {
    double m = 2.5 * zoom_;
    QRectF o;
    if (shape->IsAnnotation()) {
        const QRectF b = shape->GetRectF();
        // Annotations are scaled from their page rectangle, which avoids the whole-pixel rounding
        // of GetRect. At zoom 2 their minimum size m is 5, while a page object's is 14.38.
        o = QRectF(QPointF(b.left() * zoom_, b.top() * zoom_), QPointF(b.right() * zoom_, b.bottom() * zoom_));
    } else {
        o = QRectF(shape->GetRect());
        m += 9.38;
    }
    const double dx = grabPoint.x(), dy = grabPoint.y();
    const QPointF p(point.x() + dx, point.y() + dy);
    // Shift forces the proportions for one drag, keepAspect does so permanently.
    const bool keep = shiftDown || keepAspect;
    QRectF r = o;
    // For a corner or side grip the width leads. If a shape of 200 by 100 is pulled to a width of
    // 300, its height becomes 150 wherever the pointer is vertically. A zero width gives no ratio,
    // so the height is left alone.
    auto heightFollowsWidth = [&] {
        if (o.width() != 0)
            r.setHeight(std::max(o.height() * (r.width() / o.width()), m));
    };
    auto widthFollowsHeight = [&] {
        if (o.height() != 0)
            r.setWidth(std::max(o.width() * (r.height() / o.height()), m));
    };
    // The top corners grow upwards from the fixed bottom edge. With the bottom at 200 and 200 by
    // 100 widened to 300, the height is 150 and the top goes to 50.
    auto topFollowsWidth = [&] {
        const double h = o.width() != 0 ? o.height() * (r.width() / o.width()) : 0;
        r.setTop(h > m ? o.bottom() - h : o.bottom() - m);
    };
    if (gripBottomRight) {
        r = QRectF(o.topLeft(), p);
        if (keep)
            heightFollowsWidth();
    } else if (gripBottom) {
        r.setBottom(point.y() + dy);
        if (keep)
            widthFollowsHeight();
    } else if (gripBottomLeft) {
        // Built from the pointer and the top-right corner, the rectangle has the correct sides but
        // is upside down, since the pointer lies below the top. The next two lines set top and
        // bottom properly.
        r = QRectF(p, o.topRight());
        r.setTop(o.top());
        r.setBottom(point.y() + dy);
        if (keep)
            heightFollowsWidth();
    } else if (gripTopLeft) {
        r = QRectF(p, o.bottomRight());
        if (keep)
            topFollowsWidth();
    } else if (gripTop) {
        // With the aspect kept, setWidth moves the right edge. A shape from 100 to 300 halved in
        // height first spans 100 to 200, and the final anchoring shifts it to 200 to 300.
        r.setTop(point.y() + dy);
        if (keep)
            widthFollowsHeight();
    } else if (gripTopRight) {
        r.setTop(point.y() + dy);
        r.setRight(point.x() + dx);
        if (keep)
            topFollowsWidth();
    } else if (gripRight) {
        r.setRight(point.x() + dx);
        if (keep)
            heightFollowsWidth();
    } else if (gripLeft) {
        r.setLeft(point.x() + dx);
        if (keep)
            heightFollowsWidth();
    }
    // The edges the grip moves keep the minimum size.
    if (gripBottomLeft || gripBottom || gripBottomRight)
        r.setBottom(std::max(r.bottom(), o.top() + m));
    // The limit also stops a shape from being turned inside out. With the left edge at 100 and m
    // at 5, a pointer dragged to 90 gives a right edge of 105.
    if (gripBottomRight || gripRight || gripTopRight)
        r.setRight(std::max(r.right(), o.left() + m));
    if (gripTopLeft || gripTop || gripTopRight)
        r.setTop(std::min(r.top(), o.bottom() - m));
    if (gripBottomLeft || gripLeft || gripTopLeft)
        r.setLeft(std::min(r.left(), o.right() - m));
    // The corner the grip does not move stays where it was.
    if (gripBottomLeft || gripLeft)
        r.moveTopRight(o.topRight());
    else if (gripBottom || gripBottomRight || gripRight)
        r.moveTopLeft(o.topLeft());
    else if (gripTopLeft || gripTop)
        r.moveBottomRight(o.bottomRight());
    else if (gripTopRight)
        r.moveBottomLeft(o.bottomLeft());
    return r;
}

// modifierCode is set when a key other than Shift, Ctrl or Alt arrives and holds one modifier at
// most: Alt gives 4 and beats Shift with 1, which beats Ctrl with 2.
void DocPageBase::TrackModifierKey(int key, bool pressed) {
    if (key == Qt::Key_Shift)
        shiftDown = pressed;
    else if (key == Qt::Key_Control)
        multiSelectKey = pressed;
    else if (key == Qt::Key_Alt)
        altDown = pressed;
    else
        modifierCode = altDown ? 4 : shiftDown ? 1 : multiSelectKey ? 2 : 0;
}

// Arrow keys move by 5 page units, or by 1 with Ctrl or Shift held. Other keys return false so
// that the caller can handle them, but they have been tracked by then.
bool DocPageBase::HandleObjectKeyPress(QKeyEvent* event) {
    TrackModifierKey(event->key(), true);
    const double s = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ? 1 : 5;
    switch (event->key()) {
    case Qt::Key_Left:
        MoveSelectionByPageDelta(-s, 0);
        return true;
    case Qt::Key_Right:
        MoveSelectionByPageDelta(s, 0);
        return true;
    case Qt::Key_Up:
        MoveSelectionByPageDelta(0, -s);
        return true;
    case Qt::Key_Down:
        MoveSelectionByPageDelta(0, s);
        return true;
    default:
        return false;
    }
}

namespace {

// The grid step of one axis: the spacing divided by the subdivisions (at least one).
double GridStep(double spacing, int subdivisions) {
    // A spacing of 72 with 4 subdivisions gives 18. With 0 subdivisions the divisor is raised to
    // 1, which gives the full 72.
    return spacing / std::max(1, subdivisions);
}

// Rounds to the nearest grid line counted from the offset: with step 18 and offset 5, 47 is 42
// from the offset, rounds to 2 steps and gives 41. A step of zero or less means no grid and
// returns the value unchanged, which also avoids dividing by zero.
double SnapValue(double v, double step, double offset) {
    if (step <= 0)
        return v;
    return offset + std::round((v - offset) / step) * step;
}

}  // namespace

// Snaps the top-left corner in page coordinates, so the result does not depend on the zoom. The
// size is untouched.
void DocPageBase::SnapPositionToGrid(int index) {
    PDFShape* shape = shapes.value(index);
    if (!shape)
        return;
    const QRectF b = shape->GetRectF();
    const double sx = GridStep(gridSpacingX, gridSubdivisions), sy = GridStep(gridSpacingY, gridSubdivisions);
    const QPointF target(SnapValue(b.left(), sx, gridOffsetX), SnapValue(b.top(), sy, gridOffsetY));
    if (target == b.topLeft())
        return;
    const QRect old = shape->GetRect();
    shape->MoveTo(target);
    update(Grown(old, paintMargin));
    update(Grown(shape->GetRect(), paintMargin));
}

void DocPageBase::SnapSizeToGrid(int index) {
    PDFShape* shape = shapes.value(index);
    if (!shape)
        return;
    const QRectF b = shape->GetRectF();
    const double sx = GridStep(gridSpacingX, gridSubdivisions), sy = GridStep(gridSpacingY, gridSubdivisions);
    const double right = SnapValue(b.right(), sx, gridOffsetX), bottom = SnapValue(b.bottom(), sy, gridOffsetY);
    const QRect old = shape->GetRect();
    // The left and top edges stay and the far edges are snapped, each axis by itself. A snap that
    // would leave no size is dropped: with left 40, right 44 and step 18 the right edge would go
    // to 36, so the width stays 4.
    if (right - b.left() > 0 && right != b.right())
        shape->SetWidth(right - b.left());
    if (bottom - b.top() > 0 && bottom != b.bottom())
        shape->SetHeight(bottom - b.top());
    update(Grown(old, paintMargin));
    update(Grown(shape->GetRect(), paintMargin));
}

// ---- what the view lends the page model -------------------------------------------------------------------

class DocPageBase::ModelHost : public PageModel::ObjectHost {
public:
    // Holds a reference to the page that owns it, so it must not be used once the page is gone.
    explicit ModelHost(DocPageBase& page) : page_(page) {}
    void EnsureObjects() override { page_.EnsureShapeList(); }
    void CloseEditors() override { page_.CloseEditors(false); }
    bool EditsTextBlocks() const override { return page_.editMode == EditText && page_.editTextAsBlocks; }
    bool KeepsAspect() const override { return page_.keepAspect; }
    // Wider than IsEligible in two modes: block mode accepts single text shapes next to the
    // blocks, and forms mode accepts annotations in general rather than fields and links alone.
    bool SelectableInMode(PDFShape* shape) const override {
        switch (page_.editMode) {
            case EditAllObjects:
                return true;
            case EditText:
                return (page_.TextBlockMode() && shape->IsTextBlock()) || shape->GetKind() == ShapeKindText;
            case EditVectorImages:
                return shape->IsPathOrShading();
            case EditImages:
                return shape->GetKind() == ShapeKindImage;
            case EditForms:
                return shape->GetKind() == ShapeKindAnnotation;
            default:
                return false;
        }
    }
    void UndoRecorded() override { emit page_.addToDocUndoStack(int(page_.pageIndex)); }
    void UndoHistoryDropped() override { emit page_.undoHistoryDropped(int(page_.pageIndex)); }
    void TextObjectsChanged() override { page_.BuildTextBlocks(false); }
    void BeforeHistoryStep() override { page_.BeforeObjectHistoryStep(); }
    // Copies what was applied to a path into the tool style and saves it as the default. Values
    // that were not part of the change keep their former setting.
    void PathStyleApplied(const PathStyleChange& change) override {
        ToolStyle& style = page_.toolStyle;
        if (change.paintMode) {
            // Paint mode 0 turns the fill off, 1 turns the stroke off, and other values leave both
            // on.
            style.pathStrokeType = *change.paintMode == 1 ? 0 : 1;
            style.pathFillType = *change.paintMode == 0 ? 0 : 1;
        }
        if (change.fill)
            style.pathFillColor = *change.fill;
        if (change.stroke)
            style.pathStrokeColor = *change.stroke;
        if (change.fillOpacity)
            style.pathFillOpacity = *change.fillOpacity;
        if (change.strokeOpacity)
            style.pathStrokeOpacity = *change.strokeOpacity;
        if (change.lineWidth)
            style.pathLineWidth = *change.lineWidth;
        page_.SaveDefaultPathStyle();
    }
    void RemoveAnnotation(AnnotShape* shape) override {
        CPDFSDK_Annot* annot = shape->GetAnnot();
        // Replies and the attachment panel entry are handled while the annotation still exists,
        // since both calls start from its shape. DeleteAnnot has to come last.
        page_.DeleteReplyAnnots(shape);
        page_.RemoveAttachmentFromPanel(shape);
        CPDFSDK_PageView* view = page_.GetPageView();
        if (view && annot)
            view->DeleteAnnot(annot);
    }
    bool ReinsertAnnotation(const PageUndoEntry& entry) override {
        CPDFSDK_PageView* view = page_.GetPageView();
        if (!view)
            return false;
        // A copy goes to the page, so the undo entry keeps its own dictionary and can be used
        // again.
        CPDFSDK_Annot* annot = view->AddAnnot(entry.dict->CloneDictionary().release());
        if (!annot)
            return false;
        // The old position is limited to the present list: an entry with index 9 goes to the end
        // of a list of 4 instead of past it.
        const int at = std::max(0, std::min(entry.index, int(page_.shapes.size())));
        if (AnnotShape* shape = CreateAnnotShape(&page_.pageBox, page_.largeGrips ? 1 : 0, page_.zoom_,
                                                 page_.rotation, annot)) {
            page_.shapes.insert(at, shape);
            page_.RestoreAnnotUndoExtras(entry, shape);
            if (shape->GetSubtypeName() == "FileAttachment")
                page_.AddAttachmentToPanel(shape->GetAnnotDict());
        }
        return true;
    }
    PDFShape* MakeObjectShape(CPDF_PageObject* object) override { return page_.MakeShapeForObject(object); }
    void RestoreBoxes(const CFX_FloatRect& media, const CFX_FloatRect& page) override {
        page_.SetPageBoxes(media, page);
    }
    void CurrentBoxes(CFX_FloatRect& media, CFX_FloatRect& page) const override {
        media = page_.mediaBox;
        page = page_.pageBox;
    }

private:
    DocPageBase& page_;
};

void DocPageBase::InstallModelHost() {
    modelHost_ = std::make_unique<ModelHost>(*this);
    // The model gets a plain pointer, while modelHost_ owns the object and keeps it alive.
    Model().SetObjectHost(modelHost_.get());
}

// ---- redaction ----------------------------------------------------------------------------------------------

void DocPageBase::CreateRedaction(const CFX_FloatRect& area, bool interactive) {
    EnsureShapeList();
    if (!enginePage_ || !document_)
        return;
    CFX_FloatRect r = area;
    r.Normalize();
    // An empty area means that the rubber band marks the place. If that is empty too, nothing is
    // created.
    if (r.IsEmpty()) {
        if (rubberBand.isEmpty())
            return;
        QRect band = rubberBand;
        // A very thin band is widened to 5 pixels from its left and top edges, so 40 by 2 becomes
        // 40 by 5 and the mark can still be seen and grabbed.
        band.setWidth(std::max(band.width(), 5));
        band.setHeight(std::max(band.height(), 5));
        r = ScreenRectToPage(band.topLeft(), band.bottomRight(), true);
        r.Normalize();
        rubberBand = QRect();
    }
    MarkupRect marked;
    marked.x1 = r.left, marked.x2 = r.right, marked.y1 = r.bottom, marked.y2 = r.top;
    CPDF_Dictionary* dict = CreateRedactAnnot(document_, r.left, r.right, r.bottom, r.top, {marked}, rotation);
    CPDFSDK_PageView* view = GetPageView();
    CPDFSDK_Annot* annot = dict && view ? view->AddAnnot(dict) : nullptr;
    if (!annot) {
        // Without a view the dictionary was not handed on. Object number 0 means that the document
        // does not hold it as an indirect object, so it is deleted here; a numbered one belongs to
        // the document.
        if (dict && !view && dict->GetObjNum() == 0)
            delete dict;
        return;
    }
    AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot);
    if (!shape)
        return;
    shapes.append(shape);
    // Interactive marks are recorded for undo here, with the shape selected just for that call.
    // Otherwise the shape stays selected and nothing is recorded in this method.
    if (interactive) {
        SetActiveShape(-1, true);
        shape->SetSelected(true);
        RecordNewShapes();
        shape->SetSelected(false);
        emit changeShapes(pageIndex);
    } else {
        shape->SetSelected(true);
    }
    formsChanged = commentsChanged = true;
    RepaintShape(shape, paintMargin);
}

// Removes by building a Remove record and running it through the same code that undo uses, so both
// paths treat the list alike. Earlier selections are dropped first, leaving the shapes to be
// removed as the selection.
void DocPageBase::DeleteShapes(const QList<int>& indexes, bool record) {
    for (PDFShape* shape : shapes)
        shape->SetSelected(false);
    activeIndex = -1;
    for (int i : indexes)
        if (PDFShape* shape = shapes.value(i))
            shape->SetSelected(true);
    undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    PageUndoRecord removal;
    for (int i : indexes) {
        PageUndoEntry entry;
        entry.index = i;
        // Kind 1 stands for an annotation and 0 for a page object.
        entry.kind = shapes.value(i) && shapes[i]->IsAnnotation() ? 1 : 0;
        removal.entries.push_back(std::move(entry));
    }
    removal.operation = PageUndoRecord::Remove;
    // The entries go in ascending order whatever order the caller used, so 5 and 2 become 2 and 5.
    std::sort(removal.entries.begin(), removal.entries.end(),
              [](const PageUndoEntry& a, const PageUndoEntry& b) { return a.index < b.index; });
    RestoreFromUndoRecord(removal);
    if (record) {
        // The record names the operation that undoes the work, hence Reinsert after a removal.
        // With record false the removal leaves no undo step of its own.
        undoRecordOpen = true;
        CommitUndoRecord(PageUndoRecord::Reinsert, -1);
    }
}

// The page view's side of applying the marks: the steps of the work go into its undo records.
class DocPageRedaction : public RedactionPage {
public:
    explicit DocPageRedaction(DocPageBase& page) : page(page) {}
    QList<PDFShape*>& Shapes() override { return page.shapes; }
    CPDF_Page* EnginePage() override { return page.enginePage_.get(); }
    CPDF_Document* Document() override { return page.document_; }
    const CFX_FloatRect* PageBox() override { return &page.pageBox; }
    unsigned char LargeGrips() override { return page.largeGrips ? 1 : 0; }
    double Zoom() override { return page.zoom_; }
    int Rotation() override { return page.rotation; }
    // Pairs with AfterCut around one cut: the shape is made active and a commit runs with the
    // record closed, and after a successful cut another runs with it open. A shape that was not
    // cut adds no step.
    void BeforeCut(int index) override {
        page.activeIndex = index;
        page.undoRecordOpen = false;
        page.CommitUndoRecord(-1, -1);
    }
    void AfterCut(int index, bool cut) override {
        (void)index;
        if (cut) {
            page.objectsChanged = true;
            page.undoRecordOpen = true;
            page.CommitUndoRecord(PageUndoRecord::Restore, -1);
        }
        page.activeIndex = -1;
    }
    void PlaceOverlayShape(PDFShape* shape, int position) override {
        page.InsertObjectShape(shape->GetPageObject(), shape, position);
    }
    // Overlays are additions, so undoing them is a Remove. The first commit, with the record
    // closed, comes before the one that records them.
    void OverlaysDrawn() override {
        page.undoRecordOpen = false;
        page.CommitUndoRecord(-1, -1);
        page.undoRecordOpen = true;
        page.CommitUndoRecord(PageUndoRecord::Remove, -1);
        page.objectsChanged = true;
    }
    void BeforeRemoval() override { page.ClearSelection(); }
    void RemoveShapes(const QList<int>& indexes) override { page.DeleteShapes(indexes, true); }

private:
    DocPageBase& page;
};

bool DocPageBase::ApplyRedaction(QFontSubset* overlayContext) {
    EnsureShapeList();
    ClearSelection();
    undoRecordOpen = false;
    // An empty record replaces the earlier snapshot, so the old selection does not enter the steps
    // that follow.
    pendingUndo = std::make_unique<PageUndoRecord>();
    if (!enginePage_)
        return false;
    // Held false while the steps are recorded and set again on both ways out below.
    undoGroupPending = false;
    DocPageRedaction target(*this);
    const RedactionOutcome outcome = ApplyPageRedactions(target, overlayContext);
    // Without marks the undo state is set up again as for a normal edit, and the page is not
    // flagged as changed.
    if (!outcome.marks) {
        undoGroupPending = true;
        pendingUndo = SnapshotSelection();
        return false;
    }
    ClearSelection();
    // The header is pushed after the step records, so undo meets it first when it works back from
    // the newest. With outcome.steps at 5 it spans the five records pushed before it, and the
    // whole redaction is treated as one group.
    auto header = std::make_unique<PageUndoRecord>();
    header->operation = PageUndoRecord::GroupHeader;
    header->groupCount = outcome.steps;
    Model().PushUndoRecord(std::move(header));
    undoGroupPending = true;
    // Taken anew because cuts, overlays and removals have changed the list that an older snapshot
    // would refer to.
    pendingUndo = SnapshotSelection();
    objectsChanged = true;
    contentRegenerated = true;
    enginePage_->ClearRenderCache();
    update();
    return true;
}
