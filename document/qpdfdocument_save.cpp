// Saving, as the view asks for it: the document model saves; the view lends it the window's
// progress bar and finishes what a save means for the view.
#include <QCoreApplication>
#include <QProgressBar>

#include "document/qpdfdocument.h"

namespace {

// The window's progress bar as the model's progress callback (empty without a bar); each step
// lets the window paint, not take input.
ProgressCallback BarProgress(QProgressBar* bar) {
    ProgressCallback progress;
    if (!bar)
        return progress;
    progress.start = [bar](int maximum) {
        bar->setMaximum(maximum);
        bar->setValue(0);
        bar->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.step = [bar](int value) {
        bar->setValue(value);
        bar->update();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.finish = [bar] { bar->hide(); };
    return progress;
}

}  // namespace

bool QPDFDocument::SaveFile(const QString& path, QProgressBar* progress, bool incremental) {
    return FinishSave(model_->Save(path, BarProgress(progress), incremental, questions_));
}

bool QPDFDocument::FinishSave(bool written) {
    if (!written)
        return false;
    modified_ = false;
    if (memoryUsage_ == 0)
        ClearCache();
    return true;
}

void QPDFDocument::PrepareToSave(QProgressBar* progress, const QList<int>* pages) {
    model_->PrepareToSave(BarProgress(progress), pages);
}

void QPDFDocument::CommitPageEdits() {
    model_->CommitPageEdits({nullptr, [this](int page) { emit updateProgress(page); }, nullptr});
}

bool QPDFDocument::ExportPages(CPDF_Document* target, const QString& path, const QList<int>& pages,
                               QProgressBar* progress) {
    return model_->ExportPages(target, path, pages, BarProgress(progress));
}

void QPDFDocument::RemoveUnusedElements(bool keepPdfA) {
    model_->RemoveUnusedElements(keepPdfA);
    SetModified(true);
}
