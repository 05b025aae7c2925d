/*
 * Fills a FileSettings dialog from the document, runs it and passes the outcome back. SetDocument
 * has to come before the opening destination and action, which use the document it stores.
 * FileSettings writes its other changes to the document itself on OK; only the security record is
 * handed over here.
 */
#include "security/documentpropertiesdialogrunner.h"

#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_document.h"
#include "security/filesettings.h"

bool DocumentPropertiesDialogRunner::Run(QWidget* parent, QPDFDocument* document, const QString& filePath, int tab) {
    if (!document)
        return false;
    FileSettings dialog(parent);
    CPDF_Document* doc = document->GetCPDFDocument();
    dialog.SetFonts(document->GetDocumentFonts());
    dialog.SetDocument(doc, document, document->IsDynamicXFA() ? 1 : 0);
    dialog.SetSecurityInfo(document->GetSecurity());
    dialog.SetDocInfo(document->GetDocInfo());
    dialog.SetPageLayout(document->GetPageLayout());
    CPDF_Object* destination = document->GetOpenDestination();
    // The opening destination may be absent or not an array; both arrive as null, and the dialog
    // then shows page 1 with the default zoom.
    dialog.SetOpenDestination(destination ? destination->AsArray() : nullptr, doc ? doc->GetPageCount() : 0);
    dialog.SetOpenAction(document->GetOpenActionDict());
    dialog.SetCurrentTab(tab);
    dialog.SetFilePath(filePath);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The security record goes to the controller only after OK; Cancel changes nothing.
    if (!accepted)
        return false;
    const DocSecurityInfo record = dialog.GetSecurityInfo();
    if (record.changed) {
        document->SetSecurity(record);
        document->SetModified(true);
    }
    if (dialog.WroteDocument())
        document->SetModified(true);
    return true;
}
