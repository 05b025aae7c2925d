// The page's side of the free-text comment editors: the typewriter and callout tools, opening
// the editor on a comment, and closing it with its undo step.
#include <QMouseEvent>

#include "document/editmode.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "pageview/annottextedit.h"
#include "pageview/callouttextedit.h"
#include "pageview/docpage.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"

using annotdict::ReadText;

namespace {

QByteArray Numbers(CPDF_Array* array) {
    QByteArray out;
    for (int i = 0; array && i < int(array->GetCount()); ++i)
        out += QByteArray::number(array->GetNumberAt(i)) + ' ';
    return out;
}

// What an edit can change of a free-text comment, as one text to compare (not the font's
// resource name, which every writing may give anew).
QByteArray EditFingerprint(AnnotShape* shape) {
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    if (!dict)
        return QByteArray();
    return Numbers(dict->GetArrayBy("Rect")) + '|' + Numbers(dict->GetArrayBy("CL")) + '|' +
           Numbers(dict->GetArrayBy("RD")) + '|' + Numbers(dict->GetArrayBy("C")) + '|' +
           ReadText(dict, "Contents").toUtf8() + '|' + ReadText(dict, "DS").toUtf8() + '|' + QByteArray::number(dict->GetIntegerBy("Q")) + '|' +
           QByteArray::number(shape->ReadBorderWidth(0));
}

}  // namespace

// ---- base: the open editor and its undo step ---------------------------------------------------------

void DocPageBase::BeginAnnotEdit(AnnotShape* shape, bool newShape) {
    annotEditNew = newShape;
    annotEditFingerprint = EditFingerprint(shape);
    if (!newShape) {
        // The comment as it is now is what one undo brings back.
        hoverIndex = shapes.indexOf(shape);
        undoRecordOpen = false;
        CommitUndoRecord(-1, -1);
    }
}

void DocPageBase::DiscardAnnotEdit() {
    auto* editor = qobject_cast<AnnotTextEdit*>(annotTextEditor);
    if (!editor)
        return;
    annotTextEditor = nullptr;
    editor->Abandon();
    delete editor;
}

void DocPageBase::FinishAnnotEdit() {
    auto* editor = qobject_cast<AnnotTextEdit*>(annotTextEditor);
    if (!editor)
        return;
    AnnotShape* shape = editor->GetShape();
    annotTextEditor = nullptr;
    delete editor;
    if (enginePage_)
        enginePage_->ClearRenderCache();
    if (shape) {
        shape->UpdateBounds();
        commentsChanged = true;
        if (!annotEditNew && EditFingerprint(shape) != annotEditFingerprint) {
            undoRecordOpen = true;
            CommitUndoRecord(-1, -1);
        }
    }
    annotEditNew = false;
    annotEditFingerprint.clear();
    dragAllowed = true;
    emit changeShapes(pageIndex);
    update();
}

// ---- page: tools, opening -------------------------------------------------------------------------------

AnnotTextEdit* DocPage::GetAnnotTextEditor() const {
    return qobject_cast<AnnotTextEdit*>(annotTextEditor);
}

AnnotShape* DocPage::CreateFreeText(const QPoint& anchor, const QPoint& tip, bool callout) {
    EnsureShapeList();
    CPDFSDK_PageView* view = GetPageView();
    if (!document_ || !view)
        return nullptr;
    double x = 0, y = 0;
    ScreenToPage(anchor, x, y);
    switch (rotation) {
        case 0:
            x -= 1, y -= 10;
            break;
        case 1:
            x -= 20, y += 5;
            break;
        default:
            x -= 20, y -= 10;
            break;
    }
    const bool extendLeft = pressPoint.x() > mousePoint.x();
    CPDF_Dictionary* dict = CreateFreeTextAnnot(document_, float(x), float(y), extendLeft);
    if (!dict)
        return nullptr;
    if (callout) {
        y += 10;
        double tx = 0, ty = 0;
        ScreenToPage(tip, tx, ty);
        auto cl = std::make_unique<CPDF_Array>();
        for (double v : {tx, ty, double(int((int(tx) + x) / 2)), y, x, y})
            cl->AddInteger(int(v));
        dict->SetAt("CL", std::move(cl));
        dict->SetAtName("LE", "OpenArrow");
        dict->SetAtName("IT", "FreeTextCallout");
    }
    CPDFSDK_Annot* annot = view->AddAnnot(dict);
    if (!annot) {
        if (dict->GetObjNum() == 0)
            delete dict;
        return nullptr;
    }
    AnnotShape* shape = CreateAnnotShape(&pageBox, largeGrips ? 1 : 0, zoom_, rotation, annot);
    if (!shape)
        return nullptr;
    shapes.append(shape);
    SetActiveShape(-1, false);
    shape->SetSelected(true);
    RecordNewShapes();
    shape->SetSelected(false);
    activeIndex = -1;
    hoverIndex = shapes.size() - 1;
    RepaintShape(shape, paintMargin);
    commentsChanged = true;
    dragging = false;
    CreateAnnotTextEditor(shape, true);
    return shape;
}

void DocPage::CreateAnnotTextEditor(AnnotShape* shape, bool newShape) {
    if (!shape)
        return;
    FinishAnnotEdit();
    CloseEditors(false);
    commentsChanged = true;
    BeginAnnotEdit(shape, newShape);
    AnnotTextEdit* editor = shape->IsCallout() ? new CalloutTextEdit(this, shape, &newShape, rotation)
                                               : new AnnotTextEdit(this, shape, newShape, rotation);
    annotTextEditor = editor;
    // Queued: Escape arrives inside the editor's own key handler, which must not delete it.
    connect(editor, &AnnotTextEdit::Exit, this, &DocPage::FinishAnnotEdit, Qt::QueuedConnection);
    update(shape->GetRect().adjusted(-15, -15, 15, 15));
    if (AnnotTextInspectorBase* panel = GetTextInspector())
        editor->SetInspector(panel);
    emit showRTFEditor();
}

bool DocPage::AnnotEditorPress(QMouseEvent* event) {
    if (annotTextEditor && editMode == EditHand) {
        // A right click keeps the editor open; any other press closes it first.
        if (event->button() == Qt::RightButton)
            return true;
        // The press that closes the editor only closes it: it places no second comment, unless
        // the user armed the typewriter or callout tool again while the editor was open.
        FinishAnnotEdit();
        if (event->button() != Qt::LeftButton || (tool != TypewriterComment && tool != CalloutComment))
            return true;
    }
    if (event->button() != Qt::LeftButton || (tool != TypewriterComment && tool != CalloutComment))
        return false;
    pressPoint = mousePoint = startPoint = event->pos();
    if (!CanAnnotate())
        return true;
    if (tool == TypewriterComment) {
        emit canselAllSesions();
        CreateFreeText(event->pos(), QPoint(), false);
    } else {
        tool = CalloutDrawing;
        dragging = true;
    }
    return true;
}

bool DocPage::AnnotEditorRelease(QMouseEvent* event) {
    if (tool != CalloutDrawing || event->button() != Qt::LeftButton)
        return false;
    mousePoint = event->pos();
    tool = CalloutComment;
    if (CanAnnotate()) {
        emit canselAllSesions();
        CreateFreeText(event->pos(), pressPoint, true);
    }
    return true;
}

bool DocPage::AnnotEditorDoubleClick(QMouseEvent* event) {
    if (editMode != EditHand || tool != None || !CanAnnotate())
        return false;
    EnsureShapeList();
    // The topmost shown comment under the pointer decides.
    for (int i = shapes.size() - 1; i >= 0; --i) {
        PDFShape* hit = shapes[i];
        if (!hit->IsAnnotation() || !hit->IsVisible() || !hit->HitTest(event->pos()))
            continue;
        auto* shape = static_cast<AnnotShape*>(hit);
        if (!shape->IsFreeText() && !shape->IsCallout())
            return false;
        CreateAnnotTextEditor(shape, false);
        return true;
    }
    return false;
}
