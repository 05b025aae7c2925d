// Pages to Images from the view: the model's image export (model/pageimageexport.h) draws the
// view's page widgets, with a progress dialog the user may cancel and the failures said in
// message boxes.
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "model/optionalcontent.h"
#include "model/pageimageexport.h"

namespace {

// The view's pages as the image export draws them; the current page keeps its caches.
class ViewPageImages : public PageImageSource {
public:
    ViewPageImages(QPDFDocument* view, const QList<PageWidget*>& pages, std::function<void(int)> release,
                   CPDF_OCContext* layers)
        : view_(view), pages_(pages), release_(std::move(release)), layers_(layers) {}
    int Count() override { return pages_.size(); }
    // The widget comes through the view here, while RenderContent below reads the list entry
    // directly and without a null check, so the page's entry must hold a widget by the time its
    // content is rendered.
    bool PrepareContentRender(int page, double zoom, bool annotations) override {
        return view_->GetPageWidget(page)->PrepareContentRender(zoom, annotations);
    }
    QImage RenderContent(int page,
                         double zoom,
                         bool grayscale,
                         bool transparent,
                         bool annotations,
                         PageImageBuffers* buffers) override {
        return pages_[page]->RenderContent(zoom, grayscale, transparent, annotations, buffers);
    }
    // A page without a widget counts as not drawn: the result is false and the image is left as it
    // was.
    bool RenderToImage(int page, QImage& image, double zoom, bool grayscale, bool transparent, bool annotations,
                       int layerMode) override {
        PageWidget* widget = view_->GetPageWidget(page);
        return widget && widget->RenderToImage(image, zoom, grayscale, transparent, annotations, false, layerMode);
    }
    void ReleaseCaches(int page) override { release_(page); }
    CPDF_OCContext* Layers() override { return layers_; }

private:
    QPDFDocument* view_;
    // A reference to the view's own list, not a copy: entries filled in during the export are seen
    // here, and the list must outlive this object.
    const QList<PageWidget*>& pages_;
    std::function<void(int)> release_;
    CPDF_OCContext* layers_;
};

}  // namespace

void QPDFDocument::ExportToImages(const QList<int>& pages, const QString& basePath, double dpi,
                                  bool withAnnotations) {
    QProgressDialog progress(this);
    // The minimum stays 0, so five pages give the range 0 to 4 and the bar is full at 4.
    progress.setMaximum(pages.size() - 1);
    // Events are processed during the export so that Cancel works; modality keeps that same input
    // from reaching the document's window while its pages are being drawn.
    progress.setWindowModality(Qt::WindowModal);
    progress.open();
    // The source covers all the view's pages, while the pages argument picks which of them are
    // exported.
    ViewPageImages source(this, pages_, [this](int page) { ReleaseCachesUnlessCurrent(page); },
                          SharedOptionalContentContext(model_->FormHandle()));
    const PageImageExportOutcome outcome =
        ExportPagesToImages(Doc(), source, pages, basePath, dpi, withAnnotations, [&progress](int reached) {
            // The export occupies this thread, so a click on Cancel is noticed only when events
            // are processed, which therefore comes before the flag is read.
            progress.setValue(reached);
            progress.repaint();
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.close();
    // Only these two results are reported; any other ends without a message.
    if (outcome.result == PageImageExportOutcome::NotWritten)
        QMessageBox::warning(this, tr("Save failed"), tr("Can't save to the file:") + outcome.file);
    else if (outcome.result == PageImageExportOutcome::NotDrawn)
        ShowMessageBox(QStringLiteral("Error!"));
}
