// The signatures panel over its tab's document.
#include "panels/signatureformtab.h"

#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_document.h"
#include "mainwindow/signaturerunner.h"
#include "tabs/qtabpage.h"

// Call it once per panel: a second call would connect the handlers again and run each action
// twice. They look up the runner when the signal arrives, so one installed after Attach is used as
// well.
void SignatureFormTab::Attach(QTabPage* tab) {
    tab_ = tab;
    connect(this, &SignatureFormTab::GotoAttach, this, [this](int, int pageObjNum) { GoToSignaturePage(pageObjNum); });
    // A signature's details and its signed version show in the signature dialogs.
    connect(this, &SignatureFormTab::ShowSignatureInfo, this, [this](int objNum, int pageObjNum) {
        SignatureRunner* runner = InstalledSignatureRunner();
        if (!runner) {
            SignatureDialogWaits(tr("Signature Properties"), pageObjNum);
            return;
        }
        runner->ShowStatus(tab_, tab_->Document(), tab_->GetFilePath(), objNum);
    });
    connect(this, &SignatureFormTab::ShowSignaturePDF, this, [this](int objNum, int pageObjNum, int number) {
        SignatureRunner* runner = InstalledSignatureRunner();
        if (!runner) {
            SignatureDialogWaits(tr("View Signed Version"), pageObjNum);
            return;
        }
        runner->ShowSignedVersion(tab_, tab_->Document(), tab_->GetFilePath(), objNum, number);
    });
    connect(this, &SignatureFormTab::DeleteSignature, this, [this](int objNum, int pageObjNum) {
        // Refresh has to follow, because the rows still hold the object numbers of the deleted
        // signature.
        tab_->Document()->DeleteSignature(objNum, pageObjNum);
        Refresh();
    });
}

void SignatureFormTab::GoToSignaturePage(int pageObjNum) {
    CPDF_Document* engine = tab_->Document()->GetCPDFDocument();
    // Entries without a page carry -1, which as an unsigned FX_DWORD would become 4294967295. The
    // test for a positive number comes first, so such a signature leaves the view where it is.
    const int index = engine && pageObjNum > 0 ? engine->GetPageIndex(FX_DWORD(pageObjNum)) : -1;
    if (index >= 0)
        tab_->GoToPage(index);
}

// The page is shown before the notice, so the command still leads to the signature.
void SignatureFormTab::SignatureDialogWaits(const QString& command, int pageObjNum) {
    GoToSignaturePage(pageObjNum);
    ShowNotAvailableYet(tab_, command, LaterPart::Security);
}
