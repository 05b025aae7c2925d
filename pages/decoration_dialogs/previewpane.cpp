/*
 * Shows one page of the decorated document and limits how often it is drawn again. A change
 * reaches Schedule, which starts a timer; Update then passes the page to the dialog's callback,
 * and the updater's finished signal brings the image back to Rendered. The updater holds the
 * pending flag and the delay shared by these steps. The page box and the requested page count from
 * 1, the rendered, queued and shown pages from 0.
 */
#include "pages/decoration_dialogs/previewpane.h"

#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "document/qpdfdocument.h"
#include "pages/decorations/previewupdater.h"

PreviewPane::PreviewPane(QWidget* parent, QPDFDocument* document, int imageQuality, const QString& editedKey)
    : QWidget(parent), updater_(std::make_unique<PreviewUpdater>(document, imageQuality, editedKey)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    picture_ = new ResizablePreviewWidget(this);
    picture_->setObjectName(QStringLiteral("previewWidget"));
    picture_->setMinimumSize(220, 280);
    auto* row = new QHBoxLayout;
    page_ = new QSpinBox(this);
    page_->setObjectName(QStringLiteral("spinBox_previewPage"));
    const int count = std::max(1, updater_->PageCount());
    page_->setRange(1, count);
    if (document && document->CurrentPage() >= 0)
        page_->setValue(std::min(count, document->CurrentPage() + 1));
    row->addWidget(new QLabel(tr("Preview Page"), this));
    row->addWidget(page_);
    row->addWidget(new QLabel(tr("of %1").arg(count), this));
    row->addStretch();
    layout->addWidget(picture_, 1);
    layout->addLayout(row);
    connect(page_, QOverload<int>::of(&QSpinBox::valueChanged), this, &PreviewPane::Schedule);
    connect(updater_.get(), &PreviewUpdater::RenderFinishedSignal, this,
            [this](const QImage& image, int, int delay, int page) { Rendered(image, delay, page); });
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::Schedule() {
    // Nothing is drawn while the dialog or the preview itself is hidden.
    if (!updater_ || updater_->IsUpdatePending() || window()->isHidden() || !isVisibleTo(window()))
        return;
    // Set before the timer starts, so further changes during the wait return early above and share
    // this one update; Update clears it again.
    updater_->SetUpdatePending(true);
    QTimer::singleShot(updater_->GetDelay(), this, [this] { Update(false); });
}

void PreviewPane::Update(bool force) {
    updater_->SetUpdatePending(false);
    const int page = page_->value();
    if (apply_)
        apply_(page, force || page != updater_->GetRequestedPage(), false);
    updater_->SetRequestedPage(page);
}

void PreviewPane::Rendered(const QImage& image, int delay, int page) {
    picture_->SetImage(image);
    picture_->update();
    updater_->RaiseDelay(delay);
    updater_->SetShownPage(page);
    // With page index 2 drawn while the box already shows 5, 5 differs from 3, so index 4 is
    // queued and UpdateAfterDelay runs after two delays.
    if (page_->value() == page + 1)
        return;
    updater_->SetQueuedPage(page_->value() - 1);
    QTimer::singleShot(2 * updater_->GetDelay(), this, &PreviewPane::UpdateAfterDelay);
}

void PreviewPane::UpdateAfterDelay() {
    const int index = page_->value() - 1;
    if (updater_->IsDelayedUpdateStale(index))
        return;
    updater_->SetShownPage(index);
    if (apply_)
        apply_(index + 1, true, true);
}
