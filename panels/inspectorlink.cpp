#include "panels/inspectorlink.h"

#include <QPointer>

#include "document/qpdfdocument.h"
#include "panels/layerform.h"
#include "panels/objectinspector.h"
#include "panels/objectinspector_link.h"
#include "shapes/pdfshape.h"
#include "tabs/qtabpage.h"

namespace {

// The layer combo's entries: the document's optional content groups in order.
QList<ObjectInspector::LayerEntry> LayerEntries(const OptionalContentProperties& properties) {
    QList<ObjectInspector::LayerEntry> entries;
    for (const OptionalContentGroup& group : properties.GetGroups())
        entries.append({group.GetName(), uint(group.GetObjNum())});
    return entries;
}

}  // namespace

InspectorLink::InspectorLink(ObjectInspector* inspector, QTabPage* tab)
    : QObject(inspector), inspector_(inspector), tab_(tab) {
    QPDFDocument* document = tab->Document();
    ConnectInspectorToDocument(inspector, document);
    // The free-text, callout and rich-text editors of every page format their text through the
    // inspector's format section, made as the first editor asks for it.
    document->SetTextPropertyPanel([inspector = QPointer<ObjectInspector>(inspector)]() -> QWidget* {
        return inspector ? inspector->TextAnnotationInspector() : nullptr;
    });
    // A button icon just added shows in the state list at once.
    connect(inspector, &ObjectInspector::addButtonIcon, this, [this] { inspector_->RefreshButtonStates(); });
    connect(inspector, &ObjectInspector::CanselAllSesions, document, &QPDFDocument::CanselAllSesions);
    // A rich-text comment being edited shows the inspector's text format section. The panel is
    // not opened for it: opening it narrows the pages, and a fitted page then takes a new zoom,
    // which closes the editor that has just opened.
    connect(document, &QPDFDocument::showRTFEditor, this, [this] { inspector_->ShowRtfGroup(); });
    connect(tab, &QTabPage::fontListsChanged, this, &InspectorLink::ApplyFontLists);
    connect(tab, &QTabPage::changeShapes, this, &InspectorLink::ShowSelection);
}

void InspectorLink::SetLayersPanel(layerForm* layers) {
    layers_ = layers;
    connect(layers, &layerForm::changedTree, this,
            [this] { inspector_->SetLayers(LayerEntries(layers_->Properties())); });
}

void InspectorLink::Load() {
    inspector_->SetDocumentPath(tab_->GetFilePath());
    // Before the layers panel is made, the layers as the document has them.
    if (layers_)
        inspector_->SetLayers(LayerEntries(layers_->Properties()));
    else
        inspector_->SetLayers(LayerEntries(OptionalContentProperties(tab_->Document()->GetCPDFDocument())));
    if (path_ != tab_->GetFilePath() || !tab_->Document()->GetCPDFDocument()) {
        path_ = tab_->GetFilePath();
        ApplyFontLists();
    }
}

void InspectorLink::ApplyFontLists() {
    // Before the font scan has ended the inspector has no installed fonts; the tab announces them.
    inspector_->SetFontLists(tab_->ReadyFontLists());
    if (tab_->Document()->GetCPDFDocument())
        inspector_->SetDocumentFonts(tab_->Document()->GetDocumentFonts());
}

void InspectorLink::ShowSelection() {
    QPDFDocument* document = tab_->Document();
    int index = -1;
    PDFShape* shape = document->GetActiveShape(index);
    bool multiple = false;
    if (shape) {
        multiple = document->HasMultipleSelection();
        // A comment of a document that allows no commenting is not shown for editing.
        const DocSecurityInfo security = document->GetSecurity();
        if (shape->IsMarkup() && !security.annotate && !security.fullAccess)
            return;
    }
    const int mode = document->GetEditMode();
    const int tool = document->GetTool();
    // The measuring tools show their own settings in the panel.
    if (tool < 20 || tool > 22)
        inspector_->ShowSelection(shape, multiple, mode != 5 && mode != 6);
}
