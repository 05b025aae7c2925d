// The layers panel over its tab's document.
#include "panels/layerform.h"

#include "document/qpdfdocument.h"
#include "tabs/qtabpage.h"

// Wires the panel's signals to the document the tab holds at this moment; call it once per panel,
// since a second call would run each reaction twice.
void layerForm::Attach(QTabPage* tab) {
    QPDFDocument* document = tab->Document();
    connect(this, &layerForm::updateLayer, document, &QPDFDocument::RepaintAllPages);
    // The document is also the context object, so Qt drops the connection before the captured
    // pointer can dangle.
    connect(this, &layerForm::removedLayer, document, [document](uint number) { document->RemoveLayerFromObjects(number); });
    // The tree argument is ignored: only the modified flag is set here.
    connect(this, &layerForm::changedTree, document, [document] { document->SetModified(true); });
    connect(this, &layerForm::setDefaultLayer, document, [document](uint number) { document->SetDefaultLayer(number); });
}
