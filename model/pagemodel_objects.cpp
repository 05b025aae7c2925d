// The page's objects: their selection, paint order, alignment, geometry and inspector setters,
// and the page's undo records, acting on the shapes over the engine page's objects.
#include "model/pagemodel.h"

#include <algorithm>
#include <cmath>

#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "model/documentmodel.h"
#include "model/optionalcontent.h"
#include "shapes/annotshape.h"
#include "shapes/pageshapelist.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapetext.h"

namespace {

// Entries of an annotation that describe where it lies and how it is drawn; an undo of a move or
// resize brings all of them back, not only "Rect".
const char* const kGeometryKeys[] = {"Rect",    "L",  "CL",     "QuadPoints", "Vertices",
                                     "InkList", "RD", "Border", "BS"};

// The "M" date and the replies of a comment at snapshot time.
void SaveAnnotUndoExtras(PageUndoEntry& entry, AnnotShape* shape) {
    // A null shape or one without a dictionary leaves the entry as it was, with no date and no
    // replies added.
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    if (!dict)
        return;
    // The date is copied out as bytes, so the entry keeps the old value when a later edit writes a
    // new "M".
    entry.modified = QByteArray(dict->GetStringBy("M").c_str());
    entry.replies.clear();
    if (shape->GetReplyCount() > 0)
        shape->CollectReplies(entry.replies);
}

}  // namespace

// ---- the shape list and the selection ----------------------------------------------------------------

void PageModel::BuildOwnObjects() {
    // The list owns its shapes through plain pointers, so they are deleted before the list is
    // cleared. Both indexes are reset before the page is loaded, so a page that fails to load
    // leaves an empty list and no index into it.
    qDeleteAll(objects_.shapes);
    objects_.shapes.clear();
    objects_.activeIndex = objects_.hoverIndex = -1;
    // Set before the load is tried, so EnsureObjects does not build again on every call when the
    // page cannot be loaded.
    ownObjects_ = true;
    CPDF_Page* page = LoadEnginePage();
    if (!page)
        return;
    ParseEnginePage(true);
    // The box is kept in a member because its address is handed on with the shapes, here and again
    // when undo reinserts an object. It must be filled before AppendPageShapes runs.
    ownPageBox_ = page->GetPageBBox();
    QList<CPDFSDK_Annot*> replies;
    AppendPageShapes(page, nullptr, &ownPageBox_, 0, 1.0, page->GetPageRotation(), objects_.shapes, replies);
    // Nothing is selected yet, so this is an empty record. It gives CommitUndoRecord a starting
    // point that it will not push.
    objects_.pendingUndo = SnapshotSelection();
}

// With a host the shape list is the host's to build; without one the page builds its own, once.
// The result tells whether an engine page is there, not whether it holds any shapes.
bool PageModel::EnsureObjects() {
    if (host_)
        host_->EnsureObjects();
    else if (!ownObjects_)
        BuildOwnObjects();
    return enginePage_ != nullptr;
}

// The active shape counts as selected even when its own flag is off. An index outside the list,
// such as the -1 for no shape, gives false, so callers need no check of their own.
bool PageModel::InSelection(int index) const {
    const QList<PDFShape*>& shapes = objects_.shapes;
    return index >= 0 && index < shapes.size() &&
           (index == objects_.activeIndex || shapes[index]->IsSelected());
}

// QList::value gives a null pointer for an index outside the list, so an active index of -1 comes
// back as null.
PDFShape* PageModel::ActiveShape() const {
    return objects_.shapes.value(objects_.activeIndex);
}

// The indexes come out in ascending list order, not in the order in which the shapes were picked.
QVector<int> PageModel::SelectedIndexes() const {
    QVector<int> indexes;
    for (int i = 0; i < objects_.shapes.size(); ++i)
        if (InSelection(i))
            indexes.append(i);
    return indexes;
}

QList<QRectF> PageModel::SelectedRects() const {
    QList<QRectF> rects;
    for (int i = 0; i < objects_.shapes.size(); ++i)
        if (InSelection(i))
            rects.append(objects_.shapes[i]->GetRectF());
    return rects;
}

// True needs both a host that edits text blocks and at least one block on the page. A page without
// blocks therefore still counts its other shapes in HasMultipleSelection.
bool PageModel::TextBlocksOnly() const {
    if (!host_ || !host_->EditsTextBlocks())
        return false;
    for (PDFShape* shape : objects_.shapes)
        if (shape->IsTextBlock())
            return true;
    return false;
}

// Counting stops at the second match. While text blocks are being edited, other selected shapes do
// not count: two blocks and an image give true, one block and three images give false.
bool PageModel::HasMultipleSelection() const {
    const bool blocksOnly = TextBlocksOnly();
    int count = 0;
    for (int i = 0; i < objects_.shapes.size(); ++i) {
        if (!InSelection(i) || (blocksOnly && !objects_.shapes[i]->IsTextBlock()))
            continue;
        if (++count >= 2)
            return true;
    }
    return false;
}

// Replaces the whole selection. Indexes outside the list are skipped, and an active index outside
// it leaves no shape active. The active shape is flagged even if the list omits it: indexes 1 and
// 3 with active 4 select all three.
void PageModel::Select(const QList<int>& indexes, int active) {
    EnsureObjects();
    for (PDFShape* shape : objects_.shapes)
        shape->SetSelected(false);
    objects_.activeIndex = -1;
    for (int index : indexes)
        if (PDFShape* shape = objects_.shapes.value(index))
            shape->SetSelected(true);
    if (active >= 0 && active < objects_.shapes.size()) {
        objects_.activeIndex = active;
        objects_.shapes[active]->SetSelected(true);
    }
    // The snapshot must be taken now, before any edit, because the next edit pushes this record as
    // the state to go back to.
    objects_.pendingUndo = SnapshotSelection();
    Note(SelectionChanged | ShapesListed);
}

// Adds to the selection without clearing it and keeps the active index. Without a host, text
// blocks are left out; with one, the host decides which shapes its mode admits.
void PageModel::SelectAll() {
    EnsureObjects();
    for (PDFShape* shape : objects_.shapes)
        if (host_ ? host_->SelectableInMode(shape) : !shape->IsTextBlock())
            shape->SetSelected(true);
    Note(ShapesListed);
    // Pushes the pending record if an edit is still open, then takes a snapshot of the enlarged
    // selection for the next edit.
    CommitUndoRecord(-1, -1);
    Note(SelectionChanged);
}

// ---- paint order ---------------------------------------------------------------------------------------

bool PageModel::MovePaintOrder(PaintOrder where) {
    if (host_)
        host_->CloseEditors();
    QList<PDFShape*>& shapes = objects_.shapes;
    // A reference, so the assignment after the move updates the page's active index as well.
    int& active = objects_.activeIndex;
    if (!enginePage_ || active < 0 || active >= shapes.size())
        return false;
    PDFShape* shape = shapes[active];
    // Annotations and text blocks have no place of their own in the engine's object list, so they
    // cannot be reordered here.
    if (shape->IsAnnotation() || shape->IsTextBlock() || !shape->GetPageObject())
        return false;
    CPDF_PageObjectList* list = enginePage_->GetPageObjectList();
    // The limit comes from the engine's list, since the shape list can also hold annotations. With
    // five page objects and the active one at 1, forward gives 2, front 4, and backward and back
    // both give 0.
    const int last = list->GetCount() - 1;
    const int from = active;
    int to = from;
    switch (where) {
        case PaintOrder::BringForward:
            to = from < last ? from + 1 : from;
            break;
        case PaintOrder::BringToFront:
            to = last;
            break;
        case PaintOrder::SendBackward:
            to = from > 0 ? from - 1 : from;
            break;
        case PaintOrder::SendToBack:
            to = 0;
            break;
    }
    // The same index is used in both lists, so the move goes ahead only if they agree on the
    // object at that place. A shape already at its limit also ends here, before any undo record is
    // made.
    if (to == from || list->GetObjectAt(from) != shape->GetPageObject())
        return false;
    objects_.objectsChanged = true;
    // The moved object alone is the step's selection.
    for (PDFShape* other : shapes)
        other->SetSelected(false);
    shape->SetSelected(true);
    // With the record closed, the commit pushes nothing and just takes a new snapshot, whose entry
    // holds the shape at its old index.
    objects_.undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    // Both lists make the same move, or shape indexes would no longer name the matching engine
    // objects.
    list->Move(from, to);
    shapes.move(from, to);
    active = to;
    enginePage_->ClearRenderCache();
    objects_.undoRecordOpen = true;
    // The pushed record holds the old index in its entry and the new one as its value. A move from
    // 1 to 4 stores entry 1 and value 4, and undo moves 4 back to 1.
    CommitUndoRecord(PageUndoRecord::PaintOrder, to);
    Note(ObjectsChanged | SelectionChanged | ShapesListed);
    return true;
}

// Tells whether the active shape can go further back or forward. Both outputs are false when the
// result is false, which is the case without an engine page, without an active shape and for an
// annotation.
bool PageModel::ZOrderState(bool& back, bool& forward) const {
    back = forward = false;
    const QList<PDFShape*>& shapes = objects_.shapes;
    const int active = objects_.activeIndex;
    if (!enginePage_ || active < 0 || active >= shapes.size() || shapes[active]->IsAnnotation())
        return false;
    const int last = enginePage_->GetPageObjectList()->GetCount() - 1;
    back = active > 0;
    forward = active < last;
    return true;
}

// ---- geometry and alignment -------------------------------------------------------------------------------

void PageModel::FlagShapeChanged(PDFShape* shape) {
    // The order of the tests decides the flag: page content first, then markup, then signature
    // fields that are still new, and all other annotations count as form changes. The cast is
    // reached only for annotations.
    if (!shape->IsAnnotation())
        objects_.objectsChanged = true;
    else if (shape->IsMarkup())
        objects_.commentsChanged = true;
    else if (shape->IsSignatureField() && static_cast<AnnotShape*>(shape)->IsNew())
        objects_.signaturesChanged = true;
    else
        objects_.formsChanged = true;
}

void PageModel::ChangeSelectedGeometry(bool blocksOnly,
                                       const std::function<void(PDFShape*, const QRectF&)>& change) {
    // Shared path of the geometry setters. The callback gets the bounds read just before its
    // change, so a setter can alter width and height in turn and still compute from the old size.
    bool changed = false;
    for (int i = 0; i < objects_.shapes.size(); ++i) {
        PDFShape* shape = objects_.shapes[i];
        if (!InSelection(i) || (blocksOnly && !shape->IsTextBlock()))
            continue;
        change(shape, shape->GetRectF());
        FlagShapeChanged(shape);
        changed = true;
    }
    // Without a changed shape there is no undo record, no redraw and no note.
    if (!changed)
        return;
    if (enginePage_)
        enginePage_->ClearRenderCache();
    // The pending snapshot still holds the state before the change. Opening the record lets the
    // commit push it and then snapshot the new state; -1 keeps the operation the record was made
    // with.
    objects_.undoRecordOpen = true;
    CommitUndoRecord(-1, -1);
    Note(ObjectsChanged | ShapesListed);
}

void PageModel::SetLeft(bool absolute, double x) {
    if (host_)
        host_->CloseEditors();
    // A relative call turns the wanted position of the active shape into an offset for the whole
    // selection. With the active shape at 100 and x 130 the offset is 30, so a shape at 200 goes
    // to 230.
    if (PDFShape* active = ActiveShape(); active && !absolute)
        x -= active->GetRectF().left();
    const bool blocksOnly = host_ && host_->EditsTextBlocks();
    ChangeSelectedGeometry(blocksOnly, [&](PDFShape* shape, const QRectF& b) {
        shape->MoveTo(QPointF(absolute ? x : b.left() + x, b.top()));
    });
}

void PageModel::SetTop(bool absolute, double y) {
    if (host_)
        host_->CloseEditors();
    // As in SetLeft, a relative y becomes an offset taken from the active shape. Here y grows
    // downwards from the top of the page, which is why Align can use the page height as the bottom
    // edge.
    if (PDFShape* active = ActiveShape(); active && !absolute)
        y -= active->GetRectF().top();
    const bool blocksOnly = host_ && host_->EditsTextBlocks();
    ChangeSelectedGeometry(blocksOnly, [&](PDFShape* shape, const QRectF& b) {
        shape->MoveTo(QPointF(b.left(), absolute ? y : b.top() + y));
    });
}

void PageModel::SetWidth(bool absolute, double w) {
    if (host_)
        host_->CloseEditors();
    // The requested width is held to at least 2.5 before the difference is taken. In a relative
    // call, an active shape 100 wide and a request of 120 give 20, so a shape 50 wide becomes 70.
    double value = std::max(2.5, w);
    if (PDFShape* active = ActiveShape(); active && !absolute)
        value -= active->GetRectF().width();
    const bool keepAspect = host_ && host_->KeepsAspect();
    ChangeSelectedGeometry(false, [&](PDFShape* shape, const QRectF& b) {
        const double width = absolute ? value : b.width() + value;
        // The height is scaled from the old bounds, so a 50 by 20 shape set to width 100 gets
        // height 40. A shape of zero width has no ratio and keeps its height.
        if (keepAspect && b.width() > 0)
            shape->SetHeight(width / b.width() * b.height());
        shape->SetWidth(width);
    });
}

void PageModel::SetHeight(bool absolute, double h) {
    if (host_)
        host_->CloseEditors();
    double value = std::max(2.5, h);
    if (PDFShape* active = ActiveShape(); active && !absolute)
        value -= active->GetRectF().height();
    const bool keepAspect = host_ && host_->KeepsAspect();
    ChangeSelectedGeometry(false, [&](PDFShape* shape, const QRectF& b) {
        const double height = absolute ? value : b.height() + value;
        // A shape of zero height makes this ratio infinite or not a number. The finite check below
        // then leaves the width alone instead of passing such a value on.
        const double ratio = height / b.height();
        if (keepAspect && std::isfinite(ratio))
            shape->SetWidth(ratio * b.width());
        shape->SetHeight(height);
    });
}

void PageModel::Align(Alignment how) {
    if (host_)
        host_->CloseEditors();
    PDFShape* active = ActiveShape();
    // With two or more shapes selected and one of them active, the active shape is the guide;
    // otherwise the page is.
    const bool toActive = active && HasMultipleSelection();
    // The bounds are copied before anything moves, so the reference stays fixed while the loop
    // also passes over the active shape.
    const QRectF a = active ? active->GetRectF() : QRectF();
    const double pageW = enginePage_ ? enginePage_->GetPageWidth() : 0;
    const double pageH = enginePage_ ? enginePage_->GetPageHeight() : 0;
    // Left and top need no shape size, so they go through the absolute setters, which also record
    // the undo step.
    if (how == Alignment::Left) {
        SetLeft(true, toActive ? a.left() : 0);
        return;
    }
    if (how == Alignment::Top) {
        SetTop(true, toActive ? a.top() : 0);
        return;
    }
    // This is the coordinate of the edge or centre line to meet, not yet a corner. On a page 612
    // wide, a shape 100 wide gets left 512 for right alignment and 256 for horizontal centring.
    const double reference = how == Alignment::Right    ? (toActive ? a.right() : pageW)
                             : how == Alignment::Bottom ? (toActive ? a.bottom() : pageH)
                             : how == Alignment::CenterHorizontal
                                 ? (toActive ? a.left() + a.width() / 2 : pageW / 2)
                                 : (toActive ? a.top() + a.height() / 2 : pageH / 2);
    const bool blocksOnly = host_ && host_->EditsTextBlocks();
    ChangeSelectedGeometry(blocksOnly, [&](PDFShape* shape, const QRectF& b) {
        QPointF to = b.topLeft();
        switch (how) {
            case Alignment::Right:
                to.setX(reference - b.width());
                break;
            case Alignment::Bottom:
                to.setY(reference - b.height());
                break;
            case Alignment::CenterHorizontal:
                to.setX(reference - b.width() / 2);
                break;
            default:
                to.setY(reference - b.height() / 2);
                break;
        }
        shape->MoveTo(to);
    });
}

// Moves all selected shapes by the same page distance, whether or not the host is editing text
// blocks.
void PageModel::MoveSelectionBy(double dx, double dy) {
    ChangeSelectedGeometry(
        false, [dx, dy](PDFShape* shape, const QRectF&) { shape->MoveByPageDelta(QPointF(dx, dy)); });
}

void PageModel::FitActiveToPage() {
    if (host_)
        host_->CloseEditors();
    PDFShape* shape = ActiveShape();
    if (!shape || !enginePage_)
        return;
    const double pageW = enginePage_->GetPageWidth(), pageH = enginePage_->GetPageHeight();
    const QRectF b = shape->GetRectF();
    // A container is resized by factors, so a 306 by 396 one on a 612 by 792 page is scaled by 2
    // both ways. With a zero side the division is skipped and it is just moved to the corner.
    if (shape->IsContainer()) {
        if (b.width() > 0 && b.height() > 0)
            shape->Scale(pageW / b.width(), pageH / b.height());
        shape->MoveTo(QPointF(0, 0));
    } else {
        double w = pageW, h = pageH;
        QPointF corner(0, 0);
        bool fill = false, stroke = false;
        shape->GetFillStroke(fill, stroke);
        // A stroke lies half on each side of its path, so the size grows by one line width and the
        // corner moves out by half. A line of 4 on a 612 by 792 page gives 616 by 796 at -2, -2.
        if (shape->IsPath() && stroke) {
            const double line = shape->GetLineWidth();
            w += line;
            h += line;
            corner = QPointF(-line / 2, -line / 2);
        }
        shape->SetWidth(w);
        shape->SetHeight(h);
        // The position is set last, so it holds whatever resizing did to the corner.
        shape->MoveTo(corner);
    }
    enginePage_->ClearRenderCache();
    objects_.undoRecordOpen = true;
    CommitUndoRecord(-1, -1);
    FlagShapeChanged(shape);
    Note(ObjectsChanged | ShapesListed);
}

// ---- inspector setters ------------------------------------------------------------------------------------

bool PageModel::ForSelectedObjects(const std::function<bool(PDFShape*)>& admits,
                                   const std::function<void(PDFShape*)>& op) {
    // Shared path of the inspector setters: op runs on the selected shapes that admits accepts,
    // and the result says whether there were any. The page objects are flagged as changed without
    // looking at the shape kind, so admits has to turn annotations away.
    bool touched = false;
    for (int i = 0; i < objects_.shapes.size(); ++i) {
        PDFShape* shape = objects_.shapes[i];
        if (!InSelection(i) || !admits(shape))
            continue;
        op(shape);
        touched = true;
    }
    if (!touched)
        return false;
    if (enginePage_)
        enginePage_->ClearRenderCache();
    objects_.undoRecordOpen = true;
    // As with geometry changes, this pushes the snapshot taken before op ran, so one call over
    // many shapes is undone as one step.
    CommitUndoRecord(-1, -1);
    objects_.objectsChanged = true;
    Note(ObjectsChanged | ShapesListed);
    return true;
}

void PageModel::RemoveClipPath() {
    if (enginePage_)
        ForSelectedObjects([](PDFShape* s) { return !s->IsAnnotation(); },
                           [](PDFShape* s) { s->RemoveClipPath(); });
}

void PageModel::SetTextRenderMode(int mode) {
    if (enginePage_)
        ForSelectedObjects([](PDFShape* s) { return s->IsText(); },
                           [mode](PDFShape* s) { s->SetTextRenderMode(mode); });
}

void PageModel::SetPaintMode(int mode) {
    if (!enginePage_)
        return;
    // The host hears of the style only when at least one path took it. The change carries the
    // paint mode alone and leaves its other fields at their defaults.
    if (ForSelectedObjects([](PDFShape* s) { return s->IsPath(); },
                           [mode](PDFShape* s) { s->SetPaintMode(mode); }) &&
        host_) {
        PathStyleChange change;
        change.paintMode = mode;
        host_->PathStyleApplied(change);
    }
}

void PageModel::SetTextColors(const QColor& fill, const QColor& stroke) {
    ForSelectedObjects([](PDFShape* s) { return s->IsText(); },
                       [&](PDFShape* s) { s->SetTextColors(fill, stroke); });
}

void PageModel::SetPathColors(const QColor& fill, const QColor& stroke) {
    if (ForSelectedObjects([](PDFShape* s) { return s->IsPath(); },
                           [&](PDFShape* s) { s->SetPathColors(fill, stroke); }) &&
        host_) {
        PathStyleChange change;
        change.fill = fill;
        change.stroke = stroke;
        host_->PathStyleApplied(change);
    }
}

void PageModel::SetTextSpacing(double wordSpacing, double charSpacing) {
    if (host_)
        host_->CloseEditors();
    ForSelectedObjects([](PDFShape* s) { return s->IsText(); },
                       [&](PDFShape* s) { s->SetTextSpacing(wordSpacing, charSpacing); });
    // The host is told even when no text object was selected, unlike the path setters, which
    // report only a change that was applied.
    if (host_)
        host_->TextObjectsChanged();
}

void PageModel::SetFontSize(double size) {
    if (host_)
        host_->CloseEditors();
    ForSelectedObjects([](PDFShape* s) { return s->IsText(); },
                       [size](PDFShape* s) { s->SetFontSize(size); });
    if (host_)
        host_->TextObjectsChanged();
}

void PageModel::SetOpacity(double fill, double stroke) {
    // Fill and stroke opacities are kept apart in the object's graphics state.
    auto apply = [&](PDFShape* s) {
        CPDF_PageObject* object = s->GetPageObject();
        if (!object)
            return;
        // The shape's own setter takes a single value, so it runs first and the two alphas are
        // written afterwards. In the other order it could overwrite the separate stroke value.
        s->SetOpacity(fill);
        // In PDFium, GetModify first detaches a state shared with other objects, so the new alphas
        // stay with this one.
        CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
        state->m_FillAlpha = float(fill);
        state->m_StrokeAlpha = float(stroke);
    };
    if (ForSelectedObjects([](PDFShape* s) { return s->IsText() || s->IsPath(); }, apply) && host_) {
        PathStyleChange change;
        change.fillOpacity = fill;
        change.strokeOpacity = stroke;
        host_->PathStyleApplied(change);
    }
}

void PageModel::SetLineWidth(double width) {
    if (host_)
        host_->CloseEditors();
    if (ForSelectedObjects([](PDFShape* s) { return s->IsText() || s->IsPath(); },
                           [width](PDFShape* s) { s->SetLineWidth(width); }) &&
        host_) {
        PathStyleChange change;
        change.lineWidth = width;
        host_->PathStyleApplied(change);
    }
}

void PageModel::SetMatrix(double a, double b, double c, double d, double e, double f) {
    if (host_)
        host_->CloseEditors();
    ForSelectedObjects([](PDFShape* s) { return !s->IsAnnotation(); },
                       [&](PDFShape* s) { s->SetMatrix(a, b, c, d, e, f); });
}

void PageModel::RotateObjects(double degrees) {
    ForSelectedObjects([](PDFShape* s) { return !s->IsAnnotation(); },
                       [degrees](PDFShape* s) { s->Rotate(degrees); });
}

void PageModel::ChangeLineHeight(double delta) {
    if (host_)
        host_->CloseEditors();
    // The text test must come first, because the cast to PdfShapeText is valid only for a text
    // shape.
    ForSelectedObjects([](PDFShape* s) { return s->IsText() && static_cast<PdfShapeText*>(s)->IsEdited(); },
                       [delta](PDFShape* s) { static_cast<PdfShapeText*>(s)->ChangeLineHeight(delta); });
}

// ---- layers -----------------------------------------------------------------------------------------------

void PageModel::SetLayer(unsigned int objNum) {
    CPDF_Document* document = document_ ? document_->Document() : engineDocument_;
    OptionalContentProperties layers(document);
    // A number that names no layer group, or a page without a document, does not stop the call:
    // the shapes below are then given a null layer.
    const bool isGroup = document && layers.FindGroup(int(objNum)) != nullptr;
    bool any = false;
    for (int i = 0; i < objects_.shapes.size(); ++i) {
        PDFShape* shape = objects_.shapes[i];
        // The shape under the pointer is included too. SnapshotSelection covers the hovered shape
        // in the same way, so its earlier state is in the undo record.
        if (!shape->IsSelected() && i != objects_.activeIndex && i != objects_.hoverIndex)
            continue;
        // A new reference is made for each shape, since each takes ownership of its own.
        shape->SetLayer(isGroup ? std::make_unique<CPDF_Reference>(document, objNum) : nullptr);
        any = true;
        Note(SelectionChanged | ShapesListed);
    }
    if (!any)
        return;
    if (enginePage_)
        enginePage_->ClearRenderCache();
    objects_.undoRecordOpen = true;
    CommitUndoRecord(-1, -1);
    objects_.objectsChanged = true;
    Note(ObjectsChanged);
}

// Goes through all shapes of the page, selected or not, and clears those that lie on the given
// layer. It pushes no undo record.
void PageModel::RemoveLayer(unsigned int objNum) {
    for (PDFShape* shape : objects_.shapes)
        if (shape->GetLayerObjNum() == objNum)
            shape->RemoveLayer();
    objects_.objectsChanged = true;
}

// ---- undo and redo ----------------------------------------------------------------------------------------

void PageModel::SnapshotShape(PageUndoRecord& record, int index) {
    // Appends one entry, or none if the shape, its page object or its dictionary is missing. Kind
    // 0 holds a page object and kind 1 an annotation dictionary, and the restoring code reads the
    // entry by that kind.
    PDFShape* shape = objects_.shapes.value(index);
    if (!shape)
        return;
    PageUndoEntry entry;
    entry.index = index;
    if (!shape->IsAnnotation()) {
        if (!shape->GetPageObject())
            return;
        entry.kind = 0;
        // A clone, so later edits of the live object do not reach the saved one.
        entry.object = shape->GetPageObject()->Clone();
        // The name belongs to the container shape and not to the page object, so it is saved
        // beside the clone and set again when the object is reinserted.
        if (shape->IsInitials())
            entry.initialsName = static_cast<PDFShape_Container*>(shape)->GetInitialsName();
    } else {
        CPDF_Dictionary* dict = static_cast<AnnotShape*>(shape)->GetAnnotDict();
        if (!dict)
            return;
        entry.kind = 1;
        entry.dict = dict->CloneDictionary();
        // A form field's name may stand on its parent. It is copied down before "Parent" is
        // removed, or the saved widget would lose its name.
        if (!entry.dict->KeyExist("T"))
            if (CPDF_Dictionary* parent = dict->GetDictBy("Parent"))
                if (parent->KeyExist("T"))
                    entry.dict->SetAtString("T", parent->GetStringBy("T"));
        // These two entries lead out to the page and to the parent field. Without them the copy
        // stands on its own for as long as the record lives.
        entry.dict->RemoveAt("P");
        entry.dict->RemoveAt("Parent");
        // A widget is saved without its appearance, so restoring its geometry leaves the current
        // appearance in place.
        if (entry.dict->GetNameBy("Subtype") == "Widget")
            entry.dict->RemoveAt("AP");
        SaveAnnotUndoExtras(entry, static_cast<AnnotShape*>(shape));
    }
    record.entries.push_back(std::move(entry));
}

std::unique_ptr<PageUndoRecord> PageModel::SnapshotSelection() {
    // Entries come in ascending index order, and undo relies on this: it removes from the back and
    // reinserts from the front. Text blocks are left out. The record is returned even when it has
    // no entries.
    auto record = std::make_unique<PageUndoRecord>();
    for (int i = 0; i < objects_.shapes.size(); ++i)
        if (!objects_.shapes[i]->IsTextBlock() && (InSelection(i) || i == objects_.hoverIndex))
            SnapshotShape(*record, i);
    return record;
}

void PageModel::CommitUndoRecord(int operation, int value) {
    // The pending record holds the state before an edit, and the open flag says that an edit has
    // happened since. Only with both is it pushed; an empty one is dropped unless it heads a
    // group.
    std::unique_ptr<PageUndoRecord>& pending = objects_.pendingUndo;
    if (objects_.undoRecordOpen && pending &&
        (!pending->IsEmpty() || operation == PageUndoRecord::GroupHeader)) {
        if (operation != -1) {
            pending->operation = operation;
            pending->value = value;
        }
        pending->groupCount = 1;
        objects_.undoStack.push_back(std::move(pending));
        // A new edit starts another line of history, so the undone steps no longer fit the page.
        objects_.redoStack.clear();
        if (objects_.undoGroupPending && host_)
            host_->UndoRecorded();
    }
    objects_.undoRecordOpen = false;
    // Runs on both paths. After a push the pending pointer has been moved from, and this fills it
    // with the current state for the next edit.
    pending = SnapshotSelection();
}

void PageModel::RecordNewShapes() {
    // The new shapes must already be selected. The first commit, with the record closed, just
    // takes their snapshot; the second pushes it as a Remove record, so that undo deletes them.
    objects_.undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    objects_.undoRecordOpen = true;
    CommitUndoRecord(PageUndoRecord::Remove, -1);
}

void PageModel::CommitPendingChanges() {
    // A closed record means no edit is waiting, so nothing is pushed and the snapshot stays as it
    // is.
    if (objects_.undoRecordOpen)
        CommitUndoRecord(-1, -1);
}

void PageModel::PushUndoRecord(std::unique_ptr<PageUndoRecord> record) {
    // Takes over a record prepared elsewhere and leaves the pending snapshot and the open flag
    // alone.
    objects_.undoStack.push_back(std::move(record));
    objects_.redoStack.clear();
}

void PageModel::DropUndoHistory() {
    // Read before the stacks are cleared, so the host hears of it only if there was history to
    // lose.
    const bool had = !objects_.undoStack.empty() || !objects_.redoStack.empty();
    objects_.undoStack.clear();
    objects_.redoStack.clear();
    objects_.undoRecordOpen = false;
    if (had && host_)
        host_->UndoHistoryDropped();
}

// Builds the opposite of a record from the page as it stands, so it must run before the record is
// applied. Remove and Reinsert turn into each other, Restore gives Restore, and PaintOrder swaps
// its two indexes.
void PageModel::RecordUndo(const PageUndoRecord& record, bool toRedo) {
    auto inverse = std::make_unique<PageUndoRecord>();
    inverse->groupCount = record.groupCount;
    inverse->operation = record.operation;
    for (const PageUndoEntry& entry : record.entries) {
        const int b = entry.index;
        // The shape is not on the page yet, so there is nothing to snapshot; index and kind are
        // enough to remove it later. This comes before the range check because its index may lie
        // just past the end of the list.
        if (record.operation == PageUndoRecord::Reinsert) {
            PageUndoEntry e;
            e.index = b;
            e.kind = entry.kind;
            inverse->entries.push_back(std::move(e));
            inverse->operation = PageUndoRecord::Remove;
            continue;
        }
        if (record.operation < PageUndoRecord::Remove || record.operation > PageUndoRecord::PaintOrder ||
            b < 0 || b >= objects_.shapes.size())
            continue;
        if (record.operation == PageUndoRecord::PaintOrder) {
            // The shape stands at the record's value until the record is applied.
            SnapshotShape(*inverse, record.value);
            // For a record with entry 1 and value 4 the inverse gets entry 4 and value 1, so redo
            // moves the shape from 1 to 4 again.
            if (!inverse->entries.empty())
                inverse->entries.back().index = record.value;
            inverse->value = b;
            inverse->operation = PageUndoRecord::PaintOrder;
            continue;
        }
        // The shape is still on the page here, so a Remove record yields a full copy for its later
        // return.
        SnapshotShape(*inverse, b);
        inverse->operation =
            record.operation == PageUndoRecord::Remove ? PageUndoRecord::Reinsert : PageUndoRecord::Restore;
    }
    if (record.operation == PageUndoRecord::GroupHeader)
        inverse->operation = PageUndoRecord::GroupHeader;
    // The boxes in force now are saved, because applying the record replaces them.
    if (record.restoresBoxes) {
        inverse->restoresBoxes = true;
        if (host_)
            host_->CurrentBoxes(inverse->mediaBox, inverse->pageBox);
    }
    (toRedo ? objects_.redoStack : objects_.undoStack).push_back(std::move(inverse));
}

void PageModel::RestoreFromUndoRecord(const PageUndoRecord& record) {
    if (!enginePage_)
        return;
    if (record.restoresBoxes && host_)
        host_->RestoreBoxes(record.mediaBox, record.pageBox);
    QList<PDFShape*>& shapes = objects_.shapes;
    CPDF_PageObjectList* list = enginePage_->GetPageObjectList();
    switch (record.operation) {
        case PageUndoRecord::Remove:
            // No index may name a shape on its way out while the panels hear of the deletions.
            objects_.activeIndex = -1;
            objects_.hoverIndex = -1;
            // Highest index first, so the lower ones stay valid. With entries 2 and 5, removing 2
            // first would shift the other shape to 4.
            for (auto it = record.entries.rbegin(); it != record.entries.rend(); ++it) {
                const int a = it->index;
                if (a < 0 || a >= shapes.size())
                    continue;
                // Out of the list first: deleting the engine's annotation tells the panels, which
                // read the page's shapes again and must not meet this one with its object gone.
                PDFShape* shape = shapes.takeAt(a);
                if (shape->IsAnnotation()) {
                    if (host_)
                        host_->RemoveAnnotation(static_cast<AnnotShape*>(shape));
                    // Both flags are set, since the annotation may be a comment or a form field.
                    objects_.commentsChanged = objects_.formsChanged = true;
                } else if (shape->GetPageObject()) {
                    list->Remove(shape->GetPageObject());
                    objects_.objectsChanged = true;
                }
                delete shape;
            }
            objects_.activeIndex = -1;
            break;
        case PageUndoRecord::Restore:
            for (const PageUndoEntry& entry : record.entries) {
                PDFShape* shape = shapes.value(entry.index);
                if (!shape)
                    continue;
                if (entry.kind == 0 && entry.object && shape->GetPageObject()) {
                    // The saved state is copied into the existing object, so the pointers held by
                    // the shape and the engine's list stay valid. The entry keeps its own copy.
                    shape->GetPageObject()->CopyFrom(entry.object.get());
                    shape->GetPageObject()->CalcBoundingBox();
                    objects_.objectsChanged = true;
                } else if (entry.kind == 1 && entry.dict && shape->IsAnnotation()) {
                    if (CPDF_Dictionary* dict = static_cast<AnnotShape*>(shape)->GetAnnotDict()) {
                        for (const char* key : kGeometryKeys) {
                            // A key that was missing at snapshot time is removed, so an entry
                            // added by the undone edit does not outlive it.
                            if (CPDF_Object* saved = entry.dict->GetElement(key))
                                dict->SetAt(key, saved->Clone());
                            else
                                dict->RemoveAt(key);
                        }
                        // Only the normal appearance is put back, and only where both the saved
                        // and the live dictionary have an "AP". Its other appearances stay as they
                        // are.
                        CPDF_Dictionary* savedAp = entry.dict->GetDictBy("AP");
                        CPDF_Object* savedNormal = savedAp ? savedAp->GetElement("N") : nullptr;
                        CPDF_Dictionary* ap = dict->GetDictBy("AP");
                        if (savedNormal && ap)
                            ap->SetAt("N", savedNormal->Clone());
                    }
                    if (shape->IsMarkup())
                        objects_.commentsChanged = true;
                    else
                        objects_.formsChanged = true;
                }
                // The shape's bounds are refreshed after the data beneath it has changed.
                shape->UpdateBounds();
            }
            break;
        case PageUndoRecord::PaintOrder:
            for (const PageUndoEntry& entry : record.entries) {
                // The record's value is where the shape stands now and the entry's index is where
                // it belongs, the reverse of how the move was first made.
                const int from = record.value, to = entry.index;
                if (entry.kind != 0 || from < 0 || from >= shapes.size() || to < 0 || to >= shapes.size())
                    continue;
                list->Move(from, to);
                shapes.move(from, to);
                objects_.objectsChanged = true;
            }
            break;
        case PageUndoRecord::Reinsert:
            for (const PageUndoEntry& entry : record.entries) {
                // The index is held within the list: 9 in a list of five becomes 5. Going through
                // the entries in ascending order puts lower shapes back first, so a following
                // index is right again when its turn comes.
                const int d = std::max(0, std::min(entry.index, int(shapes.size())));
                if (entry.kind == 1 && entry.dict) {
                    // Annotations come back through the host; without one they are skipped.
                    if (host_ && host_->ReinsertAnnotation(entry))
                        objects_.commentsChanged = objects_.formsChanged = true;
                } else if (entry.kind == 0 && entry.object) {
                    // A clone is inserted because the engine's list takes ownership, while the
                    // entry keeps its copy.
                    std::unique_ptr<CPDF_PageObject> object = entry.object->Clone();
                    // The address is taken before ownership moves to the list and stays valid
                    // afterwards, so the shape can be built on it.
                    CPDF_PageObject* raw = object.get();
                    list->InsertAt(d, std::move(object));
                    PDFShape* shape = host_ ? host_->MakeObjectShape(raw)
                                            : CreatePageObjectShape(raw, &ownPageBox_, 0, 1.0,
                                                                    enginePage_->GetPageRotation());
                    if (shape) {
                        if (!entry.initialsName.isEmpty() && shape->IsContainer())
                            static_cast<PDFShape_Container*>(shape)->SetInitialsName(entry.initialsName);
                        shapes.insert(d, shape);
                    }
                    objects_.objectsChanged = true;
                }
            }
            break;
        default:
            break;
    }
    // Runs after all operations, so that the next drawing does not use an image from before the
    // step.
    enginePage_->ClearRenderCache();
}

// Undo takes a step from the undo stack and leaves its inverse on the redo stack; redo the other
// way round. A group header brings the records below it back as one step.
void PageModel::StepHistory(bool undo, bool tellPanels) {
    // Called before the stacks are looked at, so records the host adds at this point belong to the
    // history being stepped.
    if (host_)
        host_->BeforeHistoryStep();
    auto& from = undo ? objects_.undoStack : objects_.redoStack;
    if (!enginePage_ || from.empty())
        return;
    std::unique_ptr<PageUndoRecord> top = std::move(from.back());
    from.pop_back();
    if (top->groupCount < 2) {
        // The inverse is taken first, while the page still shows the state that the step is about
        // to replace.
        RecordUndo(*top, undo);
        RestoreFromUndoRecord(*top);
    } else {
        // The loop ends early if the stack runs short of the header's count.
        for (int i = 0; i < top->groupCount && !from.empty(); ++i) {
            std::unique_ptr<PageUndoRecord> part = std::move(from.back());
            from.pop_back();
            RecordUndo(*part, undo);
            RestoreFromUndoRecord(*part);
        }
        // The header's inverse goes on last and so lies on top of its parts. With A, B and C below
        // a header, undo applies C, B, A and the other stack then gives A, B, C for redo.
        RecordUndo(*top, undo);
    }
    // The step may have moved, added or removed shapes, so old indexes could name different ones.
    // The selection is dropped and the snapshot below starts out empty.
    for (PDFShape* shape : objects_.shapes)
        shape->SetSelected(false);
    objects_.activeIndex = objects_.hoverIndex = -1;
    objects_.pendingUndo = SnapshotSelection();
    // Without tellPanels the ShapesListed note is left out, while the object and selection changes
    // are still reported.
    Note(tellPanels ? ObjectsChanged | SelectionChanged | ShapesListed : ObjectsChanged | SelectionChanged);
}
