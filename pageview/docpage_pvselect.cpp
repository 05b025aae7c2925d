// The page view's clipboard and deletion in the comment and text modes: the focused form field's
// text, the selected page text and the hovered comment.
#include <QApplication>
#include <QClipboard>
#include <QDebug>

#include "document/documentservices.h"
#include "document/editmode.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "pageview/docpage.h"
#include "model/pageundorecord.h"
#include "shapes/annotshape.h"

namespace {

// The form engine has its own key codes; Qt::Key_Delete has a different value and cannot be passed
// in its place.
constexpr int kEngineKeyDelete = 46;

}  // namespace

// In the hand and text selection modes the text goes to the system clipboard and the record list
// stays untouched. A focused form field takes precedence over selected page text.
void DocPage::CopySelected(QVector<PageCopyRecord>& clipboard) {
    if (editMode != EditHand && editMode != EditSelectText) {
        DocPageBase::CopySelected(clipboard);
        return;
    }
    const QString text = FormHasFocus() ? FocusedFieldSelection() : selectedText;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

void DocPage::CutSelected(QVector<PageCopyRecord>& clipboard) {
    if (editMode != EditHand && editMode != EditSelectText) {
        DocPageBase::CutSelected(clipboard);
        return;
    }
    // Page text can be copied but not cut, so without a focused field the clipboard keeps its
    // content.
    if (!FormHasFocus())
        return;
    // The selection must be read before it is replaced, or there would be nothing left to put on
    // the clipboard.
    const QString text = FocusedFieldSelection();
    FORM_ReplaceSelection(formHandle_, EnginePageHandle(), reinterpret_cast<FPDF_WIDESTRING>(u""));
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(text);
}

int DocPage::PasteText(const QString& text) {
    LoadShapes();
    if ((editMode == EditHand || editMode == EditSelectText) && FormHasFocus()) {
        // The buffer from utf16 belongs to text and is zero-terminated, so it stays valid for the
        // length of this call.
        FORM_ReplaceSelection(formHandle_, EnginePageHandle(), reinterpret_cast<FPDF_WIDESTRING>(text.utf16()));
        return 0;
    }
    return DocPageBase::PasteText(text);
}

int DocPage::GetSelectionState(bool& canCopy, bool& canDelete) {
    // Both flags keep the values the caller gave them.
    if (editMode == EditHand || editMode == EditSelectText)
        return 0;
    return DocPageBase::GetSelectionState(canCopy, canDelete);
}

void DocPage::DeleteSelection(bool force, bool& changed) {
    // Outside the hand and text selection modes, or with force, the selected objects are deleted.
    // Otherwise a hovered comment goes, and failing that the key is passed to the form engine. Any
    // change is judged by the number of shapes in the first case.
    CloseStickyNotePopups();
    const int before = shapes.size();
    if ((editMode != EditHand && editMode != EditSelectText) || force) {
        bool emitChange = true;
        DeleteSelected(&emitChange);
        changed = shapes.size() != before;
        return;
    }
    changed = false;
    if (hoverIndex >= 0 && hoverIndex < shapes.size() && shapes[hoverIndex]->IsAnnotation()) {
        PDFShape* shape = shapes[hoverIndex];
        // The record holds the hovered comment alone.
        for (PDFShape* s : shapes)
            s->SetSelected(false);
        activeIndex = -1;
        // The snapshot has to be taken while the comment is still in the list.
        pendingUndo = SnapshotSelection();
        // Out of the list before the engine lets go of the annotation: its notice makes the
        // panels read the page's shapes again.
        const QRect old = shape->GetRect();
        shapes.removeAt(hoverIndex);
        hoverIndex = -1;
        CPDFSDK_PageView* view = GetPageView();
        if (view && shape->GetAnnot() && view->DeleteAnnot(shape->GetAnnot())) {
            auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle_);
            if (CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr)
                sdk->GetInterForm()->GetInterForm()->Reload();
        }
        commentsChanged = true;
        // The shape goes only now, because its annotation and rectangle were needed above.
        delete shape;
        update(old.adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin));
        if (enginePage_)
            enginePage_->ClearRenderCache();
        undoRecordOpen = true;
        // The record is of the Reinsert kind, so that undo puts the comment back.
        CommitUndoRecord(PageUndoRecord::Reinsert, -1);
        emit changeShapes(pageIndex);
        changed = true;
        return;
    }
    // What the engine does with the key is not reported: changed stays false on this path.
    if (formHandle_ && enginePage_)
        FORM_OnKeyDown(formHandle_, EnginePageHandle(), kEngineKeyDelete, modifierCode);
}
