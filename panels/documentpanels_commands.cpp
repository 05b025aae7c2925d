// The left panel commands of a tab, its banners and the layer visibility of the opening view.
#include "mainwindow/messageboard.h"
#include "panels/documentpanels.h"
#include "panels/layerform.h"
#include "panels/objecttreeview.h"
#include "panels/searchformtab.h"
#include "panels/signatureformtab.h"
#include "panels/thumbnailform.h"
#include "panels/qattachment.h"
#include "panels/bookmarksform.h"
#include "tabs/qtabpage.h"

#include <QSplitter>
#include <QTabWidget>

#include <algorithm>

QWidget* DocumentPanels::LeftPanel(int number) const {
    QWidget* panel = nullptr;
    switch (number) {
        case 0: panel = thumbnailForm_; break;
        case 1:
            panel = slots_[BookmarkPanel];
            break;
        case 2:
            panel = slots_[AttachmentPanel];
            break;
        case 3:
            panel = slots_[SearchPanel];
            break;
        case 4:
            panel = slots_[ObjectTreePanel];
            break;
        case 5:
            panel = slots_[SignaturesPanel];
            break;
        case 6:
            panel = slots_[LayersPanel];
            break;
        default: break;
    }
    return panel && panelTabs_->indexOf(panel) >= 0 ? panel : nullptr;
}

int DocumentPanels::LeftPanelNumber(QWidget* panel) const {
    for (int number = 0; number <= 6; ++number)
        if (panel && LeftPanel(number) == panel)
            return number;
    return -1;
}

// A negative number hides the whole tab widget and counts as success; a number without a page
// changes nothing and answers false.
bool DocumentPanels::OpenLeftTab(int number) {
    if (number < 0) {
        panelTabs_->hide();
        return true;
    }
    QWidget* panel = LeftPanel(number);
    if (!panel)
        return false;
    // Shown first, because IsLeftPanelOpen answers false for a hidden tab widget. A panel already
    // open and in front keeps its width.
    panelTabs_->show();
    if (!IsLeftPanelOpen() || panelTabs_->currentWidget() != panel)
        ExpandLeft(panel, leftPanelWidth_);
    return true;
}

// Empty unless the splitter has exactly three panes, so callers test isEmpty before they index.
QList<int> DocumentPanels::SplitterSizes() const {
    const QList<int> sizes = splitter_ ? splitter_->sizes() : QList<int>();
    return sizes.size() == 3 ? sizes : QList<int>();
}

bool DocumentPanels::IsLeftPanelOpen() const {
    return !panelTabs_->isHidden() && (!splitter_ || SplitterSizes().value(0) > collapsedWidth_);
}

// Equal minimum and maximum leave the splitter no other width to give.
void DocumentPanels::HoldWidth(QTabWidget* panel, int width) {
    panel->setMinimumWidth(width);
    panel->setMaximumWidth(width);
    constraintsPending_ = true;
}

void DocumentPanels::ExpandLeft(QWidget* panel, int width, bool fixed) {
    panelTabs_->setCurrentWidget(panel);
    QList<int> sizes = SplitterSizes();
    if (sizes.isEmpty())
        return;
    const int left = sizes[0];
    if (fixed) {
        HoldWidth(panelTabs_, width);
    } else {
        panelTabs_->setMinimumWidth(collapsedWidth_);
        panelTabs_->setMaximumWidth(10000);
        // The pages keep at least 300 pixels where the window has them; the panel gives way.
        const int total = sizes[0] + sizes[1] + sizes[2];
        // With sizes 30, 770, 200 and a wanted width of 600, the limit is 1000 - 200 - 300 = 500,
        // and the pages then get 770 + 30 - 500 = 300. The lower bound of one pixel above
        // collapsedWidth_ keeps the panel counted as open.
        if (splitter_->isVisible() && total > 0)
            width = std::max(collapsedWidth_ + 1, std::min(width, total - sizes[2] - 300));
    }
    if (left <= collapsedWidth_ || left != width) {
        sizes = {width, std::max(0, sizes[1] + left - width), sizes[2]};
        splitter_->setSizes(sizes);
    }
    emit tab_->changePage();
}

void DocumentPanels::CollapseLeft() {
    const QList<int> sizes = SplitterSizes();
    if (sizes.isEmpty())
        return;
    // Remembered only above 100 pixels and below the width of the pages: 250 beside 700 is kept,
    // 60 is not.
    const int left = sizes[0];
    // The width it had is the width it opens at next time.
    if (left > 100 && left < sizes[1])
        leftPanelWidth_ = left;
    panelTabs_->setMinimumWidth(collapsedWidth_);
    panelTabs_->setMaximumWidth(collapsedWidth_);
    splitter_->setSizes({collapsedWidth_, sizes[1] + std::max(0, left - collapsedWidth_), sizes[2]});
    emit tab_->changePage();
}

// A click on the front tab of an open panel closes it. This has to run before the tab widget
// switches pages, or every click on an open panel would look like one on the front tab.
void DocumentPanels::LeftTabClicked(int index) {
    QWidget* panel = panelTabs_->widget(index);
    if (!panel)
        return;
    if (IsLeftPanelOpen() && panelTabs_->currentWidget() == panel)
        CollapseLeft();
    else
        ExpandLeft(panel, leftPanelWidth_);
}

void DocumentPanels::PanelState(int& leftPanel, int& leftWidth, int& rightWidth) const {
    leftPanel = std::max(0, LeftPanelNumber(panelTabs_->currentWidget()));
    const QList<int> sizes = SplitterSizes();
    // Without three panes both widths keep what the caller put in.
    if (sizes.isEmpty())
        return;
    leftWidth = IsLeftPanelOpen() && sizes[0] < sizes[1] ? sizes[0] : collapsedWidth_;
    rightWidth = sizes[2];
}

void DocumentPanels::ApplyPanelSizes(int leftPanel, int leftWidth, int rightWidth) {
    QWidget* panel = LeftPanel(leftPanel);
    panelTabs_->show();
    if (panel && leftWidth > collapsedWidth_) {
        leftPanelWidth_ = leftWidth;
        ExpandLeft(panel, leftWidth, true);
    } else {
        if (panel)
            panelTabs_->setCurrentWidget(panel);
        CollapseLeft();
    }
    // A right width of the view opens the Object Inspector at exactly that width; a collapsed
    // one leaves the inspector to the user's setting.
    const QList<int> sizes = SplitterSizes();
    if (rightWidth > collapsedWidth_ + 25 && !sizes.isEmpty()) {
        rightPanelWidth_ = rightWidth;
        HoldWidth(rightTabs_, rightWidth);
        // The sizes were read after the left panel moved, so only pages and inspector share their
        // sum: 600 and 100 with a right width of 250 become 450 and 250.
        splitter_->setSizes({sizes[0], std::max(0, sizes[1] + sizes[2] - rightWidth), rightWidth});
        emit tab_->changePage();
    }
}

void DocumentPanels::ShowSearchPanel(bool redaction) {
    OpenLeftTab(3);
    if (redaction)
        Search()->SetRedactionMode();
    else
        Search()->SetSearchMode();
}

void DocumentPanels::ShowLayersHiddenBanner() {
    const QMap<int, bool> visibility =
        layers_ ? layers_->VisibilityMap() : layerForm::DocumentVisibility(Document());
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        if (!it.value()) {
            banners_->ShowMessage(LayersHidden);
            return;
        }
}

void DocumentPanels::ApplyLayerVisibility(const QMap<int, bool>& visibility) {
    // A layers panel made later takes the states from the view.
    if (layers_)
        layers_->ApplyVisibility(visibility);
}
