// The comment view of a page: show, hide and filter the page's comments, list their authors and
// delete them.
#include "document/qpdfdocument.h"
#include "pageview/docpagebase.h"
#include "shapes/annotshape.h"

namespace {

// The comments of the page's shape list (form fields and links take no part).
QList<int> CommentIndexes(const QList<PDFShape*>& shapes) {
    // Positions are returned, not pointers, because DeleteComments passes them on to DeleteShapes.
    // They hold only until the shape list changes.
    QList<int> indexes;
    for (int i = 0; i < shapes.size(); ++i)
        if (shapes[i]->IsAnnotation() && shapes[i]->GetAnnotType() > AnnotLink)
            indexes.append(i);
    return indexes;
}

void SetCommentVisible(DocPageBase* page, AnnotShape* shape, bool visible, bool& changed) {
    // A shape already in the wanted state is skipped without a repaint. The flag is only raised
    // here, so one variable can serve a whole loop.
    if (shape->IsVisible() == visible)
        return;
    shape->SetVisible(visible);
    page->update(shape->GetRect().adjusted(-5, -5, 5, 5));
    changed = true;
}

}  // namespace

bool DocPageBase::PassesCommentFilters(const QString& author, int category, int state, const QStringList& authors,
                                       const QList<int>& types, const QList<int>& states) {
    // An empty list sets no limit, and the three tests must all hold. With types {1, 2} and the
    // other lists empty, category 2 passes for any author and state, while category 3 fails.
    return (authors.isEmpty() || authors.contains(author)) && (types.isEmpty() || types.contains(category)) &&
           (states.isEmpty() || states.contains(state));
}

void DocPageBase::ApplyCommentFilters(const QStringList& authors, const QList<int>& types, const QList<int>& states) {
    EnsureShapeList();
    bool changed = false;
    for (int i : CommentIndexes(shapes)) {
        auto* shape = static_cast<AnnotShape*>(shapes[i]);
        const bool visible = PassesCommentFilters(shape->GetFullName(), shape->GetFilterCategory(),
                                                  shape->UpdateReviewState(), authors, types, states);
        SetCommentVisible(this, shape, visible, changed);
    }
    (void)changed;
}

void DocPageBase::ShowAllComments(bool show, bool withTextOnly) {
    EnsureShapeList();
    bool changed = false;
    for (int i : CommentIndexes(shapes)) {
        auto* shape = static_cast<AnnotShape*>(shapes[i]);
        // With withTextOnly set, show is ignored: comments with text appear and those without are
        // hidden.
        const bool visible = withTextOnly ? !shape->GetContents().isEmpty() : show;
        SetCommentVisible(this, shape, visible, changed);
    }
    (void)changed;
}

void DocPageBase::CollectCommentAuthors(QStringList& authors) {
    EnsureShapeList();
    for (int i : CommentIndexes(shapes)) {
        const QString name = static_cast<AnnotShape*>(shapes[i])->GetFullName();
        // The caller's list is added to, not cleared, so one list can be carried over several
        // pages and still hold each name once.
        if (!authors.contains(name))
            authors.append(name);
    }
}

int DocPageBase::DeleteComments(bool onlyVisible) {
    EnsureShapeList();
    // The indexes are gathered first and deleted in one call, since deleting inside the loop would
    // shift the positions still to come.
    QList<int> doomed;
    for (int i : CommentIndexes(shapes))
        if (!onlyVisible || shapes[i]->IsVisible())
            doomed.append(i);
    // With nothing to delete, the document is not marked as modified.
    if (doomed.isEmpty())
        return 0;
    DeleteShapes(doomed, true);
    commentsChanged = true;
    if (controller_)
        controller_->SetModified(true);
    update();
    return doomed.size();
}
