// File > Properties of a document tab.
#include "app/util/notavailable.h"
#include "tabs/documentpropertiesrunner.h"
#include "tabs/qtabpage.h"

namespace {
DocumentPropertiesRunner*& PropertiesRunner() {
    static DocumentPropertiesRunner* runner = nullptr;
    return runner;
}
}  // namespace

// The pointer is shared by all tabs and isn't owned here; setting null brings back the
// not-available message.
void QTabPage::SetDocumentPropertiesRunner(DocumentPropertiesRunner* runner) {
    PropertiesRunner() = runner;
}

void QTabPage::ShowDocumentProperties(int tab) {
    if (!Document())
        return;
    // Checked after the document, so a tab without a document stays silent instead of showing the
    // message.
    if (!PropertiesRunner()) {
        ShowNotAvailableYet(this, tr("Document Properties"), LaterPart::Security);
        return;
    }
    PropertiesRunner()->Run(this, Document(), GetFilePath(), tab);
}
