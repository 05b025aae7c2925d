// The live preview of the decoration dialogs: a private copy of the document, changed on the GUI
// thread with the controller's own decoration operations on one page and rendered on a private
// thread pool; the user's document is only read, once, when the copy is made.
#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <memory>

#include "model/headerfooter.h"
#include "model/watermarkoptions.h"

class QPDFDocument;
class QScrollArea;
class QTemporaryDir;

class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetImage(const QImage& image) { image_ = image; }
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QImage image_;
};

// Keeps the picture's proportions, centred.
class ResizablePreviewWidget : public PreviewWidget {
    Q_OBJECT
public:
    using PreviewWidget::PreviewWidget;
    // Where the image is drawn in a widget of the size.
    static QRect ImageRect(const QSize& image, const QSize& widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A file source is invalid when its path is empty or names no file; a text source when its text
// is empty.
bool IsDecorationSourceInvalid(bool fromFile, const QString& path, bool textEmpty);

class WaitingSpinnerWidget;
// The busy indicator of the previews, styled and started; the dialogs stop it when the first
// image arrives.
void ConfigurePreviewSpinner(WaitingSpinnerWidget* spinner);

class PreviewUpdater : public QObject {
    Q_OBJECT
public:
    // editedKey names a header and footer entry that the preview shows without.
    PreviewUpdater(QPDFDocument* document, int imageQuality, const QString& editedKey = QString());
    // Previews the pages of a PDF file, read by a controller of the updater's own.
    PreviewUpdater(const QString& file, int imageQuality);
    // Waits for at most the one render running; the copy goes with the updater.
    ~PreviewUpdater() override;

    int PageCount() const;
    // Starts rendering the page of the copy unless one runs and force is false.
    void StartRender(int pageIndex, bool force);
    bool IsRendering() const { return running_ > 0; }
    int LastUpdatedPage() const { return lastUpdatedPage_; }
    // The image size of a page of w x h points at the quality.
    static QSize ImageSize(double width, double height, int quality);

    // Pacing of the dialogs (GUI thread).
    int GetDelay() const { return delay_; }
    void RaiseDelay(int ms) { delay_ = std::max(delay_, ms); }
    bool IsUpdatePending() const { return pending_; }
    void SetUpdatePending(bool pending) { pending_ = pending; }
    int GetRequestedPage() const { return requestedPage_; }
    void SetRequestedPage(int page) { requestedPage_ = page; }
    void SetQueuedPage(int page) { queuedPage_ = page; }
    void SetShownPage(int page) { shownPage_ = page; }
    bool IsDelayedUpdateStale(int page) const { return page == shownPage_ || page != queuedPage_; }

    // The decorations shown on one page of the copy; each replaces the one shown before.
    void UpdateHeaderPreview(const headers_and_footers& definition, int pageNumber, const QList<int>& pages,
                             bool force);
    void UpdateWatermarkPreview(const WatermarkOptions& options, int pageNumber, const QList<int>& pages, bool force);
    void UpdateBackgroundPreview(const BackgroundOptions& options, int pageNumber, const QList<int>& pages,
                                 bool force);

signals:
    void RenderFinishedSignal(QImage img, int imageQuality, int delayValue, int lastUpdatedPageNumber);

private:
    // Opens the updater's own controller on the file; none when it does not load.
    void OpenCopy(const QString& path);
    // Readies the page: the edited entry leaves it once, the previous preview goes.
    void PreparePage(int pageIndex);
    // Under the lock: readies the page and, when it is a target, applies the decoration to it;
    // then renders it.
    void UpdatePage(int pageNumber, const QList<int>& pages, bool force, const std::function<void(int page)>& apply);

    QPDFDocument* source_ = nullptr;
    int quality_;
    QString editedKey_;
    std::unique_ptr<QTemporaryDir> folder_;
    QScrollArea* area_ = nullptr;
    QPDFDocument* copy_ = nullptr;
    QMutex lock_;
    QThreadPool pool_;
    int running_ = 0;
    int lastUpdatedPage_ = -1;
    QList<int> preparedPages_;
    // What the preview put on a page: its page and keys.
    int previewPage_ = -1;
    QStringList previewKeys_;
    bool pending_ = false;
    int delay_ = 100;
    int requestedPage_ = -1;
    int queuedPage_ = -1;
    int shownPage_ = -1;
};
