// The view state of a tab as sessions store and restore it.
#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "model/optionalcontent.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

#include <algorithm>

// Without a document only the version and path are filled in; the other fields keep their
// defaults. ApplyViewState reads the same state back, and needs top and zoom from the same moment
// because it rescales one by the other.
DocumentViewState QTabPage::GetSessionEntry() const {
    DocumentViewState state;
    state.version = 2;
    state.path = path_;
    if (!document_)
        return state;
    state.top = document_->GetContentTop();
    // Stored as a percentage: a document zoom of 1.5 is kept as 150.
    state.zoom = document_->GetZoom() * 100.0;
    bool cover = false;
    state.facingPages = document_->GetFacingPages(cover);
    state.coverFacingPages = cover;
    state.fitPage = document_->IsFitPage();
    state.fitWidth = document_->IsFitWidth();
    state.singlePage = document_->IsSinglePage();
    state.currentPage = document_->CurrentPage();
    state.visibleLayers = LayerVisibility();
    state.collapsedPanelWidth = CollapsedPanelWidth();
    // Fallback values for a tab without a panel source: panel index 0 and both sides at the
    // collapsed width. The source receives the fields themselves and can overwrite them.
    state.leftPanelIndex = 0;
    state.leftPanelSize = state.rightPanelSize = state.collapsedPanelWidth;
    if (panelStateSource_)
        panelStateSource_(state.leftPanelIndex, state.leftPanelSize, state.rightPanelSize);
    return state;
}

// 144 dpi gives 1.5; anything below 96 dpi stays at 1.0, so panels never shrink under their base
// width.
double QTabPage::PanelScale() const {
    return std::max(logicalDpiX() / 96.0, 1.0);
}

int QTabPage::CollapsedPanelWidth() const {
    // At scale 1.0 this is 29 pixels; at 1.5 it is 43.5, rounded to 44.
    return qRound(29 * PanelScale());
}

void QTabPage::SetPanelSizes(int leftPanel, int leftWidth, int rightWidth) {
    initialViewDone_ = true;
    const int collapsed = CollapsedPanelWidth();
    // The object tree is built on demand and is not reopened with a view.
    if (leftPanel == 4) {
        leftPanel = -1;
        leftWidth = collapsed;
    }
    // A stored width can be below the present minimum, for example 29 from a 96 dpi screen when 44
    // is now needed.
    if (leftWidth < collapsed)
        leftWidth = collapsed;
    if (rightWidth < collapsed)
        rightWidth = collapsed;
    // Recorded before the signal goes out, so a directly connected slot already finds the new
    // sizes here.
    panelSizes_ = PanelSizes{true, leftPanel, leftWidth, rightWidth};
    emit panelSizesRequested(leftPanel, leftWidth, rightWidth);
}

void QTabPage::ApplyViewState(const DocumentViewState& state) {
    if (!document_ || document_->PageCount() < 1)
        return;
    initialViewDone_ = true;
    const int pageCount = document_->PageCount();
    // The stored page may no longer exist: page index 12 in a document of 5 pages becomes 4, a
    // negative one becomes 0.
    const int wanted = qBound(0, state.currentPage, pageCount - 1);
    if (state.facingPages) {
        const int current = document_->CurrentPage();
        document_->SetFacingPages(true, state.coverFacingPages);
        document_->GoToPage(current, false);
    }
    // Fit page wins over fit width, and a plain zoom counts only when neither is set.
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
        // The offset was measured at the stored zoom, while a fit mode may have produced another
        // one now: -600 stored at 150 becomes -400 at 100. The check for a positive zoom above
        // also keeps this division from dividing by zero.
        document_->SetContentTop(state.top / state.zoom * (document_->GetZoom() * 100.0));
    } else {
        document_->GoToPage(wanted, false);
    }
    ApplyLayerVisibility(state.visibleLayers);
    // Views stored before the panels were recorded carry no widths: their panels stay as they are.
    if (state.collapsedPanelWidth > 0)
        SetPanelSizes(state.leftPanelIndex, state.leftPanelSize, state.rightPanelSize);
    document_->StartViewHistory();
    emit changePage();
}

QMap<int, bool> QTabPage::LayerVisibility() const {
    if (!document_ || !document_->GetCPDFDocument())
        return {};
    const OptionalContentProperties layers(document_->GetCPDFDocument());
    return layers.GetStates(SharedOptionalContentContext(document_->GetFormHandle()));
}

// Listeners get the fitting states even if no layer changes; the repaint and the banner follow
// only a real difference.
void QTabPage::ApplyLayerVisibility(const QMap<int, bool>& visibility) {
    if (!document_ || !document_->GetCPDFDocument() || visibility.isEmpty())
        return;
    const OptionalContentProperties layers(document_->GetCPDFDocument());
    const QMap<int, bool> fitting = layers.StoredStatesThatFit(visibility);
    CPDF_OCContext* context = SharedOptionalContentContext(document_->GetFormHandle());
    if (fitting.isEmpty() || !context)
        return;
    // Must be read before the states are applied, or the comparison below would always find them
    // equal.
    const QMap<int, bool> before = layers.GetStates(context);
    layers.ApplyStates(context, fitting);
    emit layerVisibilityApplied(fitting);
    if (layers.GetStates(context) == before)
        return;
    document_->RepaintAllPages();
    ShowLayersHiddenBanner();
}

void QTabPage::ApplyOpeningLayerStates() {
    // With the document's own configuration the view needs nothing set.
    const int preference = GlobalSettings::GetLayerDefaultVisibility(GlobalSettings::Instance());
    if (preference == 0 || !document_->GetCPDFDocument())
        return;
    const OptionalContentProperties layers(document_->GetCPDFDocument());
    layers.ApplyStates(SharedOptionalContentContext(document_->GetFormHandle()),
                       layers.OpeningStates(preference));
}

void QTabPage::RunOpenAction(bool suppressNavigation) {
    if (!document_)
        return;
    const bool before = document_->IsNavigationSuppressed();
    document_->SetNavigationSuppressed(suppressNavigation);
    document_->RunOpenAction();
    // Puts back the earlier setting instead of plain false, so a suppression already in force
    // outlasts this call.
    document_->SetNavigationSuppressed(before);
}

void QDocTab::ApplyViewState(int index, const DocumentViewState& state) {
    if (QTabPage* page = PageAt(index))
        page->ApplyViewState(state);
}

// Acts on the current tab, unlike its neighbours, which take an index; with no current tab it does
// nothing.
void QDocTab::ApplyInitialView(int pageNavigation, int zoom, int layout, bool continuous, int page) {
    if (QTabPage* tab = CurrentPage())
        tab->ApplyInitialView(pageNavigation, zoom, layout, continuous, page);
}

void QDocTab::RunOpenAction(int index, bool suppressNavigation) {
    if (QTabPage* page = PageAt(index))
        page->RunOpenAction(suppressNavigation);
}
