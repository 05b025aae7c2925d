// Services of the page view for the panels and the selection setters: the rebuilt text blocks,
// the attachment rows of file-attachment comments and the rows of the object tree.
#include "pageview/docpagebase.h"

#include "document/documentservices.h"
#include "document/editmode.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "pageview/panelrows.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"

// Turns the page's shape list into what its surroundings show: text blocks for editing, and rows
// for the attachment and object tree panels. Block building starts by removing the earlier blocks,
// then copies the current edit settings into a shared state that the builder reads along with the
// shapes. The panel methods reach their targets through dynamic casts, so a panel without the row
// interface gets no rows.
int DocPageBase::BuildTextBlocks(bool force) {
    RemoveTextBlocks();
    textBlockState.builder.reset();
    textBlockState.blockMode = editTextAsBlocks;
    textBlockState.editMode = int(editMode);
    textBlockState.matchFontNames = changeFont;
    textBlockState.pageBox = &pageBox;
    textBlockState.largeGrips = largeGrips ? 1 : 0;
    textBlockState.zoom = zoom_;
    textBlockState.rotation = rotation;
    const int result = ::BuildTextBlocks(shapes, textBlockState, force);
    textBlocksDirty = false;
    update();
    return result;
}

void DocPageBase::AddAttachmentToPanel(CPDF_Dictionary* annot) {
    // A new comment's row is the list's own: a list not made yet is made for it.
    auto* rows = annot && enginePage_ ? dynamic_cast<AttachmentRows*>(viewSettings_->Attachments()) : nullptr;
    if (!rows)
        return;
    if (CPDF_Dictionary* fileSpec = annot->GetDictBy("FS")) {
        CPDF_Dictionary* page = enginePage_->GetPageDict();
        rows->AddAnnotationRow(fileSpec, int(annot->GetObjNum()), page ? int(page->GetObjNum()) : -1);
    }
}

void DocPageBase::RemoveAttachmentFromPanel(PDFShape* shape) {
    // A list made later has no row of it.
    auto* rows = dynamic_cast<AttachmentRows*>(viewSettings_->MadeAttachments());
    if (!rows || !shape || !shape->IsAnnotation())
        return;
    auto* annot = static_cast<AnnotShape*>(shape);
    if (annot->GetSubtypeName() == "FileAttachment" && annot->GetAnnotDict())
        rows->RemoveRowsOfObject(int(annot->GetAnnotDict()->GetObjNum()));
}

// Returns the number of rows gathered for the current edit mode, or 0 without a tree. The shape
// list is ensured first, so even a null tree triggers that step.
int DocPageBase::AddObjectTreeRows(ObjectTreeRows* tree, int pageNumber, int value) {
    EnsureShapeList();
    if (!tree)
        return 0;
    // Hand mode lists only markup annotations and returns early, so value has no effect here.
    if (editMode == EditHand) {
        QList<AnnotShape*> comments;
        QList<int> indexes;
        for (int i = 0; i < shapes.size(); ++i) {
            if (shapes[i]->IsAnnotation() && shapes[i]->IsMarkup()) {
                comments.append(static_cast<AnnotShape*>(shapes[i]));
                indexes.append(i);
            }
        }
        if (!comments.isEmpty())
            tree->AddPageAnnotations(pageNumber, comments, indexes);
        return comments.size();
    }
    QList<object_row_t> rows;
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        bool listed = false;
        switch (editMode) {
        case EditAllObjects: listed = true; break;
        case EditText: listed = editTextAsBlocks ? shape->IsTextBlock() : shape->IsText(); break;
        case EditVectorImages: listed = shape->IsPathOrShading(); break;
        case EditImages: listed = shape->IsImage(); break;
        case EditForms: listed = shape->IsAnnotation() && !shape->IsMarkup(); break;
        // Other modes list nothing, so the tree is not called and the result is 0.
        default: break;
        }
        if (!listed)
            continue;
        object_row_t row;
        row.kind = int(shape->GetKind());
        row.annotType = shape->GetAnnotType();
        row.typeName = shape->GetTypeName();
        row.text = shape->GetText();
        // The index is the position in shapes, not the row number: for image, text, image in
        // EditImages the rows carry 0 and 2. Inserting or deleting shapes makes stored indexes
        // stale.
        row.index = i;
        rows.append(row);
    }
    if (!rows.isEmpty())
        tree->AddPageObjects(pageNumber, rows, value != 0);
    return rows.size();
}

int DocPageBase::FillObjectTree(ObjectTreePanel* panel, int pageIndex, bool allPages) {
    // A panel that fails the cast arrives as null and yields 0.
    return AddObjectTreeRows(dynamic_cast<ObjectTreeRows*>(panel), pageIndex, allPages ? 1 : 0);
}
