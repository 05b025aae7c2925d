// Find, Edit Document and the comment view of the current tab.
#include "pageview/docpagebase.h"
#include "document/qpdfdocument.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

// Passes find, edit and comment-view requests to the current tab, either to its QTabPage or to
// that page's QPDFDocument. Each method fetches CurrentPage afresh and accepts null, so with no
// tab open commands do nothing and queries give a fixed answer. DeleteAllComments does more than
// forward: it walks the pages itself and reports the change.
bool QDocTab::FindNext(const QString& text, bool caseSensitive, bool wholeWords, bool includeComments) {
    QTabPage* page = CurrentPage();
    return page && page->FindNext(text, caseSensitive, wholeWords, includeComments);
}

bool QDocTab::FindPrevious(const QString& text, bool caseSensitive, bool wholeWords, bool includeComments) {
    QTabPage* page = CurrentPage();
    return page && page->FindPrevious(text, caseSensitive, wholeWords, includeComments);
}

void QDocTab::EditDocument() {
    if (QTabPage* page = CurrentPage())
        page->EditDocument();
}

void QDocTab::ShowAllComments(bool show, bool withTextOnly) {
    if (QTabPage* page = CurrentPage())
        page->Document()->ShowAllComments(show, withTextOnly);
}

void QDocTab::ToggleTypeFilter(int type) {
    if (QTabPage* page = CurrentPage())
        page->Document()->ToggleCommentTypeFilter(type);
}

void QDocTab::ToggleStatusFilter(int status) {
    if (QTabPage* page = CurrentPage())
        page->Document()->ToggleCommentStatusFilter(status);
}

void QDocTab::ToggleReviewerFilter(const QString& name) {
    if (QTabPage* page = CurrentPage())
        page->Document()->ToggleCommentReviewerFilter(name);
}

bool QDocTab::AreAllCommentsShown() const {
    QTabPage* page = CurrentPage();
    return !page || page->Document()->IsShowingAllComments();
}

QList<int> QDocTab::GetTypeFilter() const {
    QTabPage* page = CurrentPage();
    return page ? page->Document()->GetCommentTypeFilter() : QList<int>();
}

QList<int> QDocTab::GetStatusFilter() const {
    QTabPage* page = CurrentPage();
    return page ? page->Document()->GetCommentStatusFilter() : QList<int>();
}

// With no tab, reviewers is not cleared and keeps what the caller had in it.
QStringList QDocTab::GetReviewerFilter(QStringList& reviewers) const {
    QTabPage* page = CurrentPage();
    return page ? page->Document()->GetCommentReviewers(reviewers) : QStringList();
}

bool QDocTab::IsCommentsListShown() const {
    QTabPage* page = CurrentPage();
    return page && page->IsCommentsListShown();
}

void QDocTab::DeleteAllComments(bool onlyVisible) {
    QTabPage* page = CurrentPage();
    if (!page)
        return;
    QPDFDocument* document = page->Document();
    int deleted = 0;
    // A page whose widget is null or not a DocPageBase fails the cast and is passed over, adding
    // nothing to the count.
    for (int i = 0; i < document->PageCount(); ++i)
        if (auto* widget = dynamic_cast<DocPageBase*>(document->GetPageWidget(i)))
            deleted += widget->DeleteComments(onlyVisible);
    // The count decides whether anything is reported: pages returning 2, 0 and 1 give 3, hence one
    // SetModified and one changeShapes for the whole run. A total of 0 leaves the modified state
    // as it was.
    if (deleted > 0) {
        document->SetModified(true);
        emit changeShapes();
    }
}
