/*
 * Copies the pages into a document of its own, puts the decoration being edited on one page at a
 * time and renders that page in the background. An update runs in a fixed order: UpdatePage takes
 * the lock, PreparePage clears the previous preview, the callback applies the new decoration, and
 * StartRender queues the drawing once the lock is free. The GUI thread changes the copy and the
 * pool thread draws it, so both hold lock_ while they touch its pages. The counters and page
 * numbers belong to the GUI thread, where the finished image is also delivered by signal.
 */
#include "pages/decorations/previewupdater.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>

#include "app/widgets/waitingspinnerwidget.h"
#include "model/decorationobjects.h"
#include "document/documentservices.h"
#include "model/pagedecorations.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/fx_filewrite.h"

// Stretches the image over the whole widget, so its proportions follow the widget's.
void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(rect(), image_, image_.rect());
}

// A 200 x 100 image in a 300 x 300 widget scales to 300 x 150 and is drawn at (0, 75).
QRect ResizablePreviewWidget::ImageRect(const QSize& image, const QSize& widget) {
    const QSize scaled = image.scaled(widget, Qt::KeepAspectRatio);
    return QRect(widget.width() / 2 - scaled.width() / 2, widget.height() / 2 - scaled.height() / 2, scaled.width(),
                 scaled.height());
}

void ResizablePreviewWidget::paintEvent(QPaintEvent*) {
    // Before the first image arrives there is nothing to scale or draw.
    if (image_.size().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(ImageRect(image_.size(), size()), QPixmap::fromImage(image_));
}

bool IsDecorationSourceInvalid(bool fromFile, const QString& path, bool textEmpty) {
    if (!fromFile)
        return textEmpty;
    const QFileInfo info(QDir::toNativeSeparators(path));
    return path.isEmpty() || !info.exists() || !info.isFile();
}

void ConfigurePreviewSpinner(WaitingSpinnerWidget* spinner) {
    if (!spinner)
        return;
    spinner->SetRoundness(70.0);
    spinner->SetMinimumTrailOpacity(15.0);
    spinner->SetTrailFadePercentage(70.0);
    spinner->SetNumberOfLines(18);
    spinner->SetLineLength(20);
    spinner->SetLineWidth(5);
    spinner->SetInnerRadius(10);
    spinner->SetRevolutionsPerSecond(1);
    spinner->SetColor(Qt::gray);
    spinner->start();
}

namespace {

// The copy's controller sits in a scroll area nobody sees.
class HiddenArea : public QScrollArea, public DocumentScrollArea {
public:
    QScrollArea* ScrollWidget() override { return this; }
    void BlockWheelEvent() override {}
    int GetVerticalScrollValue() override { return verticalScrollBar()->value(); }
    bool IsZoomKeyHeld() override { return false; }
    void SyncScrollBars() override {}
};

// The engine hands the callback a pointer to the base struct; deriving from it lets WriteToFile
// cast back and reach the file.
struct FileSink : FPDF_FILEWRITE_ {
    QFile* file;
};

int WriteToFile(FPDF_FILEWRITE_* self, const void* data, unsigned long size) {
    QFile* file = static_cast<FileSink*>(self)->file;
    // A short write counts as failure (0), which makes the save fail and leaves the updater
    // without a copy.
    return file->write(static_cast<const char*>(data), qint64(size)) == qint64(size) ? 1 : 0;
}

// The keys of the decorations on the page.
QSet<QString> PageKeys(PageWidget* widget) {
    QSet<QString> keys;
    CPDF_Page* page = widget ? widget->GetEnginePage() : nullptr;
    if (!page)
        return keys;
    for (const auto& object : *page->GetPageObjectList())
        if (object && object->IsForm() && static_cast<CPDF_FormObject*>(object.get())->GetDecorationKind() > 0)
            keys << DecorationKey(static_cast<CPDF_FormObject*>(object.get()));
    return keys;
}

}  // namespace

PreviewUpdater::PreviewUpdater(QPDFDocument* document, int imageQuality, const QString& editedKey)
    : source_(document), quality_(imageQuality), editedKey_(editedKey), folder_(std::make_unique<QTemporaryDir>()) {
    // One thread makes renders run one after another, in the order they were queued.
    pool_.setMaxThreadCount(1);
    // On each early return below copy_ stays null; PageCount then gives 0 and updates and renders
    // do nothing.
    CPDF_Document* original = document ? document->GetCPDFDocument() : nullptr;
    if (!original || !folder_->isValid())
        return;
    // The pages are copied into a document of the preview's own and written to a private file,
    // which a controller of the preview's own opens.
    FPDF_DOCUMENT copy = FPDF_CreateNewDocument();
    const QByteArray range = "1-" + QByteArray::number(document->PageCount());
    bool written = false;
    const QString path = folder_->filePath(QStringLiteral("preview.pdf"));
    if (FPDF_ImportPages(copy, FPDFDocumentFromCPDFDocument(original), range.constData(), 0)) {
        // The file is closed, and its buffered data written out, at the end of this block, before
        // OpenCopy reads it.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            FileSink sink;
            sink.version = 1;
            sink.WriteBlock = &WriteToFile;
            sink.file = &file;
            written = FPDF_SaveAsCopy(copy, &sink, FPDF_REMOVE_SECURITY);
        }
    }
    FPDF_CloseDocument(copy);
    if (!written)
        return;
    OpenCopy(path);
    // OpenCopy leaves copy_ null when the file does not load.
    if (copy_)
        copy_->SetFontList(document->FontSource());
}

PreviewUpdater::PreviewUpdater(const QString& file, int imageQuality) : quality_(imageQuality) {
    pool_.setMaxThreadCount(1);
    OpenCopy(file);
}

void PreviewUpdater::OpenCopy(const QString& path) {
    area_ = new HiddenArea;
    area_->setAttribute(Qt::WA_DontShowOnScreen);
    copy_ = new QPDFDocument(nullptr, false, false, 72);
    copy_->SetScrollArea(static_cast<HiddenArea*>(area_));
    // The area takes ownership of the controller, so deleting area_ deletes copy_ too, here on
    // failure and in the destructor.
    area_->setWidget(copy_);
    if (copy_->LoadPDF(path, QString()) != 0) {
        delete area_;
        area_ = nullptr;
        copy_ = nullptr;
    }
}

PreviewUpdater::~PreviewUpdater() {
    // Order matters: renders not yet started are dropped and the running one is awaited, because
    // it uses lock_ and a page of the copy. Only then may the copy go; the temporary folder
    // follows as a member, after the copy.
    pool_.clear();
    pool_.waitForDone();
    delete area_;
}

int PreviewUpdater::PageCount() const {
    return copy_ ? copy_->PageCount() : 0;
}

QSize PreviewUpdater::ImageSize(double width, double height, int quality) {
    // A 612 x 792 point page at quality 2 gives 1224 x 1584 pixels.
    return QSize(qRound(width * quality), qRound(height * quality));
}

void PreviewUpdater::StartRender(int pageIndex, bool force) {
    if (!copy_ || pageIndex < 0 || pageIndex >= copy_->PageCount())
        return;
    // Without force the request is dropped, not queued, so the caller has to ask again once the
    // running render ends.
    if (running_ > 0 && !force)
        return;
    PageWidget* widget = copy_->GetPageWidget(pageIndex);
    if (widget) {
        // A forced render may start while another still draws this page.
        QMutexLocker hold(&lock_);
        widget->LoadShapes();
    }
    CPDF_Page* page = widget ? widget->GetEnginePage() : nullptr;
    lastUpdatedPage_ = pageIndex;
    // Counts queued and running renders; the matching decrement is in the delivery below, also on
    // the GUI thread, so no atomic is needed.
    ++running_;
    const int quality = quality_;
    QMutex* lock = &lock_;
    pool_.start([this, page, quality, lock, pageIndex] {
        QImage image;
        int elapsed = 0;
        if (page) {
            QSize size;
            {
                QMutexLocker hold(lock);
                size = ImageSize(page->GetPageWidth(), page->GetPageHeight(), quality);
            }
            FPDF_BITMAP bitmap = size.isEmpty() ? nullptr : FPDFBitmap_Create(size.width(), size.height(), 0);
            if (bitmap && FPDFBitmap_GetBuffer(bitmap)) {
                FPDFBitmap_FillRect(bitmap, 0, 0, size.width(), size.height(), 0xFFFFFFFF);
                {
                    QMutexLocker hold(lock);
                    // Started after the lock is taken, so the reported time covers the drawing
                    // alone and not the wait.
                    QElapsedTimer timer;
                    timer.start();
                    FPDF_RenderPageBitmap(bitmap, reinterpret_cast<FPDF_PAGE>(page), 0, 0, size.width(),
                                          size.height(), 0, 0x800);
                    elapsed = int(timer.elapsed());
                }
                // The QImage only wraps the bitmap's buffer; copy() gives it its own pixels before
                // the bitmap is destroyed.
                image = QImage(static_cast<const uchar*>(FPDFBitmap_GetBuffer(bitmap)), size.width(), size.height(),
                               FPDFBitmap_GetStride(bitmap), QImage::Format_RGB32)
                            .copy();
            }
            if (bitmap)
                FPDFBitmap_Destroy(bitmap);
        }
        // Delivered on the GUI thread; dropped when the updater has gone meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, image, elapsed, pageIndex] {
                --running_;
                // A result for a page that is no longer the latest is discarded. If page 5 is
                // forced while page 3 renders, the image of page 3 is dropped and that of page 5
                // is emitted. The image is null when the page or bitmap was not available.
                if (pageIndex == lastUpdatedPage_)
                    emit RenderFinishedSignal(image, quality_, elapsed, lastUpdatedPage_);
            },
            Qt::QueuedConnection);
    });
}

void PreviewUpdater::PreparePage(int pageIndex) {
    PageWidget* widget = copy_->GetPageWidget(pageIndex);
    if (widget)
        widget->LoadShapes();
    // Deletions in the copy last, so the edited entry needs removing only once per page.
    if (!preparedPages_.contains(pageIndex)) {
        preparedPages_ << pageIndex;
        if (!editedKey_.isEmpty())
            copy_->DeleteDecorations(pageIndex, -1, editedKey_, nullptr, CPDF_FormObject::kHeader);
    }
    // The previous preview may sit on another page than the one being readied, so it is removed by
    // its remembered page and keys. The last character of a key is the decoration kind, passed on
    // as a number.
    if (previewPage_ >= 0) {
        for (const QString& key : previewKeys_)
            copy_->DeleteDecorations(previewPage_, -1, key, nullptr, key.right(1).toInt());
    }
    previewPage_ = -1;
    previewKeys_.clear();
}

void PreviewUpdater::UpdatePage(int pageNumber, const QList<int>& pages, bool force,
                                const std::function<void(int page)>& apply) {
    // pageNumber is 1-based, while pages and the copy's indexes are 0-based.
    const int page = pageNumber - 1;
    if (!copy_ || page < 0 || page >= copy_->PageCount())
        return;
    {
        QMutexLocker hold(&lock_);
        PreparePage(page);
        // A page outside the targets is still rendered, without the decoration, so the user sees
        // that it stays unchanged.
        if (pages.contains(page)) {
            PageWidget* widget = copy_->GetPageWidget(page);
            const QSet<QString> before = PageKeys(widget);
            {
                // The preview's objects take no date from the clock the document's applications use.
                DecorationDateScope preview(QStringLiteral("D:19700101000000+00'00'"));
                apply(page);
            }
            previewPage_ = page;
            // Only keys that are new count as the preview's: with A before and A, B after, B is
            // remembered, and the document's own decoration A survives the next PreparePage.
            previewKeys_ = (PageKeys(widget) - before).values();
        }
    }
    // Called after the lock is released, since StartRender takes the same non-recursive mutex and
    // would deadlock inside the block.
    StartRender(page, force);
}

void PreviewUpdater::UpdateHeaderPreview(const headers_and_footers& definition, int pageNumber,
                                         const QList<int>& pages, bool force) {
    UpdatePage(pageNumber, pages, force, [&](int page) {
        // Passes the page's position among the targets: for pages {2, 4, 6} and pageNumber 5, page
        // 4 has position 1. UpdatePage calls this only for a page in the list, so indexOf finds
        // it.
        copy_->CreateHeaderFooter({page}, definition, pages.indexOf(page), -1, nullptr);
    });
}

void PreviewUpdater::UpdateWatermarkPreview(const WatermarkOptions& options, int pageNumber, const QList<int>& pages,
                                            bool force) {
    UpdatePage(pageNumber, pages, force,
               [&](int page) { copy_->CreateWatermark({page}, options, -1, nullptr, nullptr); });
}

void PreviewUpdater::UpdateBackgroundPreview(const BackgroundOptions& options, int pageNumber,
                                             const QList<int>& pages, bool force) {
    UpdatePage(pageNumber, pages, force,
               [&](int page) { copy_->CreateBackground({page}, options, -1, nullptr, nullptr); });
}
