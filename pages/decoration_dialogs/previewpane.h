// The preview of a decoration dialog: the picture of one page, the page it shows and the pacing
// of its updates (a change waits for the delay, an unchanged request is skipped, a page changed
// during a render is caught up after twice the delay).
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class PreviewUpdater;
class QPDFDocument;
class QSpinBox;
class ResizablePreviewWidget;

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    PreviewPane(QWidget* parent, QPDFDocument* document, int imageQuality, const QString& editedKey = QString());
    ~PreviewPane() override;
    PreviewUpdater* Updater() const { return updater_.get(); }
    QSpinBox* PageBox() const { return page_; }
    ResizablePreviewWidget* Picture() const { return picture_; }
    // The dialog's part of an update: hands its settings to the updater for the page (1-based)
    // when they differ from the last ones or `always` is set; renderForce starts a render even
    // while one runs.
    using Apply = std::function<void(int pageNumber, bool always, bool renderForce)>;
    void SetApply(Apply apply) { apply_ = std::move(apply); }
    // Connected to every control that changes the preview.
    void Schedule();
    void Update(bool force);

private:
    void Rendered(const QImage& image, int delay, int page);
    void UpdateAfterDelay();

    std::unique_ptr<PreviewUpdater> updater_;
    ResizablePreviewWidget* picture_;
    QSpinBox* page_;
    Apply apply_;
};
