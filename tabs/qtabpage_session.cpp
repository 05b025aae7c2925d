// The view state of a tab as sessions store and restore it.
#include "document/qpdfdocument.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

DocumentViewState QTabPage::GetSessionEntry() const {
    DocumentViewState state;
    state.version = 2;
    state.path = path_;
    if (!document_)
        return state;
    state.top = document_->GetContentTop();
    state.zoom = document_->GetZoom() * 100.0;
    bool cover = false;
    state.facingPages = document_->GetFacingPages(cover);
    state.coverFacingPages = cover;
    state.fitPage = document_->IsFitPage();
    state.fitWidth = document_->IsFitWidth();
    state.singlePage = document_->IsSinglePage();
    state.currentPage = document_->CurrentPage();
    return state;
}

void QTabPage::ApplyViewState(const DocumentViewState& state) {
    if (!document_ || document_->PageCount() < 1)
        return;
    initialViewDone_ = true;
    const int pageCount = document_->PageCount();
    const int wanted = qBound(0, state.currentPage, pageCount - 1);
    if (state.facingPages) {
        const int current = document_->CurrentPage();
        document_->SetFacingPages(true, state.coverFacingPages);
        document_->GoToPage(current, false);
    }
    if (state.fitPage)
        document_->SetFitPage();
    else if (state.fitWidth)
        document_->SetFitWidth();
    else if (state.zoom > 0)
        document_->SetZoom(state.zoom);
    document_->SetSinglePage(state.singlePage);
    if (state.singlePage) {
        document_->GoToPage(wanted, false);
    } else if (state.top < 0 && state.zoom > 0) {
        document_->RecalcLayout();
        document_->SetContentTop(state.top / state.zoom * (document_->GetZoom() * 100.0));
    } else {
        document_->GoToPage(wanted, false);
    }
    emit changePage();
}

void QTabPage::RunOpenAction(bool suppressNavigation) {
    if (!document_)
        return;
    const bool before = document_->IsNavigationSuppressed();
    document_->SetNavigationSuppressed(suppressNavigation);
    document_->RunOpenAction();
    document_->SetNavigationSuppressed(before);
}

void QDocTab::ApplyViewState(int index, const DocumentViewState& state) {
    if (QTabPage* page = PageAt(index))
        page->ApplyViewState(state);
}

void QDocTab::ApplyInitialView(int pageNavigation, int zoom, int layout, bool continuous, int page) {
    if (QTabPage* tab = CurrentPage())
        tab->ApplyInitialView(pageNavigation, zoom, layout, continuous, page);
}

void QDocTab::RunOpenAction(int index, bool suppressNavigation) {
    if (QTabPage* page = PageAt(index))
        page->RunOpenAction(suppressNavigation);
}
