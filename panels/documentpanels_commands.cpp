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

#include <QTabWidget>

bool DocumentPanels::OpenLeftTab(int number) {
    if (number < 0) {
        panelTabs_->hide();
        return true;
    }
    QWidget* panel = nullptr;
    switch (number) {
        case 0: panel = thumbnailForm_; break;
        case 1: panel = bookmarksForm_; break;
        case 2: panel = attachments_; break;
        case 3: panel = search_; break;
        case 4: panel = objectTree_; break;
        case 5: panel = signatures_; break;
        case 6: panel = layers_; break;
        default: break;
    }
    const int index = panel ? panelTabs_->indexOf(panel) : -1;
    if (index < 0)
        return false;
    panelTabs_->show();
    panelTabs_->setCurrentIndex(index);
    return true;
}

void DocumentPanels::ShowSearchPanel(bool redaction) {
    OpenLeftTab(3);
    if (redaction)
        search_->SetRedactionMode();
    else
        search_->SetSearchMode();
}

void DocumentPanels::ShowLayersHiddenBanner() {
    const QMap<int, bool> visibility = layers_->VisibilityMap();
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        if (!it.value()) {
            banners_->ShowMessage(LayersHidden);
            return;
        }
}

void DocumentPanels::ApplyLayerVisibility(const QMap<int, bool>& visibility) {
    layers_->ApplyVisibility(visibility);
}
