// Text recognition on a document tab.
#include <QDialog>
#include <QFileInfo>

#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "tabs/qtabpage.h"
#include "tabs/tabocrrunner.h"

namespace {
TabOcrRunner*& OcrRunner() {
    static TabOcrRunner* runner = nullptr;
    return runner;
}
}  // namespace

void QTabPage::SetOcrRunner(TabOcrRunner* runner) {
    OcrRunner() = runner;
}

bool QTabPage::IsRecognizing() const {
    return !ocrDialog_.isNull();
}

void QTabPage::RunOCR() {
    if (!document_ || ocrDialog_)
        return;
    if (!OcrRunner()) {
        ShowNotAvailableYet(this, tr("OCR"), LaterPart::Scanning);
        return;
    }
    const QString title = document_->IsDisplayDocTitle() && !document_->GetTitle().isEmpty()
                              ? document_->GetTitle()
                              : QFileInfo(document_->GetFilePath()).fileName();
    QDialog* window = OcrRunner()->Start(this, document_, title);
    if (!window)
        return;
    ocrDialog_ = window;
    connect(window, SIGNAL(OCRFinished()), this, SLOT(OCROver()));
}

void QTabPage::OCROver() {
    if (ocrDialog_) {
        ocrDialog_->deleteLater();
        ocrDialog_.clear();
    }
    setEnabled(true);
    document_->PrepareToSave(nullptr, nullptr);
    document_->SetEditMode(document_->GetEditMode());
    document_->SetModified();
    emit changeShapes();
}

void QTabPage::CancelRecognition() {
    // The window's destructor cancels the run and waits for its jobs: it must go before the
    // document the run works on.
    delete ocrDialog_.data();
}
