/*
 * Asks which pages of a document are to give way to which pages of another PDF, and hands the
 * answer back as a request; no page is changed here. A new source goes through LoadSource, which
 * counts its pages, lets ReplacementRangeChanged check the range, and only then hands the preview
 * updater to SetSourceDocument. Each picture has its own updater: a changed page box goes through
 * SchedulePreview and UpdatePreview to the updater, and the image comes back in RenderFinished.
 * The sign of sourcePages_ steers the source side: -1 is a protected file, 0 no usable source,
 * above 0 a page count. Spin boxes and render requests count pages from 1, page lists and preview
 * indexes from 0.
 */
#include "pages/replacepagesdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/constants.h"
#include "app/util/files.h"
#include "app/widgets/waitingspinnerwidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "panels/pagerangewidget.h"

namespace {

// A PDF file opened without a password, with its page count in `count`: -1 when it wants a
// password, 0 when it does not open or has no pages. The document only when it has pages.
FPDF_DOCUMENT OpenSourceDocument(const QString& path, int* count) {
    *count = 0;
    // The count is already 0 here, so a missing path or a folder reads the same as an unreadable
    // file.
    if (!QFileInfo(path).isFile())
        return nullptr;
    const std::wstring wide = path.toStdWString();
    FPDF_DOCUMENT document = FPDF_LoadDocumentW(wide.c_str(), "");
    if (!document) {
        *count = FPDF_GetLastError() == FPDF_ERR_PASSWORD ? -1 : 0;
        return nullptr;
    }
    *count = std::max(FPDF_GetPageCount(document), 0);
    // The caller now owns the document and must close it with FPDF_CloseDocument.
    if (*count > 0)
        return document;
    FPDF_CloseDocument(document);
    return nullptr;
}

// Page count of a PDF file as OpenSourceDocument gives it.
int SourcePageCount(const QString& path) {
    // The count is a plain number and outlives the document, which is closed again at once.
    int count = 0;
    if (FPDF_DOCUMENT document = OpenSourceDocument(path, &count))
        FPDF_CloseDocument(document);
    return count;
}

// Longer side of a preview picture in pixels.
constexpr int kPreviewSide = 260;

// The range 0 to 0 holds the box at 0 until the dialog knows its pages. On the new pages' side
// NewPreviewIndex turns that 0 into -1, meaning nothing to draw.
QSpinBox* PreviewPageBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 0);
    return box;
}

}  // namespace

// The order matters here: the widgets are built first, then the ranges and values are set, and
// most signals are connected last, so that filling in the fields starts neither a source load nor
// a preview.
ReplacePagesDialog::ReplacePagesDialog(QWidget* parent,
                                       int pageCount,
                                       const QStringList& openPaths,
                                       int current,
                                       const QList<int>& selection,
                                       QPDFDocument* document)
    : QDialog(parent), document_(document) {
    setObjectName(QStringLiteral("ReplacePagesDialog"));
    setWindowTitle(tr("Replace Pages"));
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    columns->addLayout(leftColumn);
    outer->addLayout(columns);

    auto* toReplace = new QGroupBox(tr("Pages To Replace"), this);
    auto* replaceGrid = new QGridLayout(toReplace);
    spinBox_pagesFrom_ = new QSpinBox(toReplace);
    spinBox_pagesFrom_->setObjectName(QStringLiteral("spinBox_pagesFrom"));
    spinBox_pagesTo_ = new QSpinBox(toReplace);
    spinBox_pagesTo_->setObjectName(QStringLiteral("spinBox_pagesTo"));
    replaceGrid->addWidget(new QLabel(tr("Pages from:"), toReplace), 0, 0);
    replaceGrid->addWidget(spinBox_pagesFrom_, 0, 1);
    replaceGrid->addWidget(new QLabel(tr("to:"), toReplace), 0, 2);
    replaceGrid->addWidget(spinBox_pagesTo_, 0, 3);
    checkBox_selectedPagesInNavBar_ = new QCheckBox(tr("Selected Pages in Navigation Panel"), toReplace);
    checkBox_selectedPagesInNavBar_->setObjectName(QStringLiteral("checkBox_selectedPagesInNavBar"));
    replaceGrid->addWidget(checkBox_selectedPagesInNavBar_, 1, 0, 1, 5);
    leftColumn->addWidget(toReplace);

    auto* newPages = new QGroupBox(tr("New Pages"), this);
    auto* newGrid = new QGridLayout(newPages);
    radioButton_file_ = new QRadioButton(tr("File:"), newPages);
    lineEdit_fileName_ = new QLineEdit(newPages);
    lineEdit_fileName_->setObjectName(QStringLiteral("lineEdit_fileName"));
    pushButton_browse_ = new QPushButton(QStringLiteral("..."), newPages);
    pushButton_browse_->setMaximumWidth(40);
    radioButton_openDocument_ = new QRadioButton(tr("Open document:"), newPages);
    comboBox_openDocument_ = new QComboBox(newPages);
    comboBox_openDocument_->addItems(openPaths);
    // The file button starts out checked, so the list waits until SourceKindChanged enables it.
    comboBox_openDocument_->setEnabled(false);
    // All pages or typed pages of the source; no current page.
    rangeWidget_ = new PageRangeWidget(newPages, 0, 0, 2);
    newGrid->addWidget(radioButton_file_, 0, 0);
    newGrid->addWidget(lineEdit_fileName_, 0, 1);
    newGrid->addWidget(pushButton_browse_, 0, 2);
    newGrid->addWidget(radioButton_openDocument_, 1, 0);
    newGrid->addWidget(comboBox_openDocument_, 1, 1, 1, 2);
    newGrid->addWidget(rangeWidget_, 2, 0, 1, 2);
    leftColumn->addWidget(newPages);

    auto* options = new QGroupBox(tr("Replacement Options"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    checkBox_importBookmarks_ = new QCheckBox(tr("Import bookmarks"), options);
    checkBox_importBookmarks_->setObjectName(QStringLiteral("checkBox_importBookmarks"));
    optionsLayout->addWidget(checkBox_importBookmarks_);
    leftColumn->addWidget(options);
    leftColumn->addStretch();

    // The previews: a page of the run to be replaced and a page of the new ones.
    auto makePreview = [this, columns](const QString& title, QSpinBox*& pageBox, const char* boxName,
                                       QLabel*& total, QLabel*& picture) {
        auto* group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        pageBox = PreviewPageBox(group, boxName);
        total = new QLabel(QStringLiteral("0"), group);
        grid->addWidget(new QLabel(tr("Page"), group), 0, 0);
        grid->addWidget(pageBox, 0, 1);
        grid->addWidget(new QLabel(tr("of"), group), 0, 2);
        grid->addWidget(total, 0, 3);
        picture = new QLabel(group);
        picture->setAlignment(Qt::AlignCenter);
        picture->setMinimumSize(kPreviewSide, kPreviewSide);
        grid->addWidget(picture, 1, 0, 1, 4);
        columns->addWidget(group);
        return group;
    };
    makePreview(tr("Pages To Replace Preview"), spinBox_pagesToReplaceCurPage_, "spinBox_pagesToReplaceCurPage",
                label_pagesToReplaceTotalPages_, pagesToReplacePreview_);
    groupBox_newPagesPreview_ = makePreview(tr("New Pages Preview"), spinBox_newPagesCurPage_,
                                            "spinBox_newPagesCurPage", label_newPagesTotalPages_, newPagesPreview_);
    groupBox_newPagesPreview_->setEnabled(false);
    // A spinner over each picture until its first image arrives; the right one turns once a
    // source is loaded.
    spinner_[Left] = new WaitingSpinnerWidget(pagesToReplacePreview_);
    spinner_[Right] = new WaitingSpinnerWidget(newPagesPreview_);
    ConfigurePreviewSpinner(spinner_[Left]);

    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttonBox_);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The run is 1-based and inclusive: current 4 with selection {4} gives 5 to 5.
    run_ = FindSelectedRun(current, selection, pageCount);
    // The ranges come before the values because a spin box clamps what it is given; with the
    // default maximum of 99, page 150 would become 99.
    spinBox_pagesFrom_->setRange(1, std::max(pageCount, 1));
    spinBox_pagesTo_->setRange(1, std::max(pageCount, 1));
    spinBox_pagesFrom_->setValue(run_.first);
    spinBox_pagesTo_->setValue(run_.second);
    radioButton_file_->setChecked(true);
    rangeWidget_->setEnabled(false);
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Called by hand since the value signals are not connected yet. It also gives the left preview
    // box its range, without which the value set next would be clamped to 0.
    UpdateRangeCount();
    // The left preview starts on the current page when the whole document is the run, else on
    // the run's first page number as far as the run's length allows.
    spinBox_pagesToReplaceCurPage_->setValue(current < 0 && document_ ? document_->CurrentPage() + 1 : run_.first);

    // Connected before the box is checked, so that checking it runs UseSelectionToggled and locks
    // both fields to the run.
    connect(checkBox_selectedPagesInNavBar_, &QCheckBox::stateChanged, this,
            &ReplacePagesDialog::UseSelectionToggled);
    checkBox_selectedPagesInNavBar_->setChecked(true);
    connect(radioButton_file_, &QRadioButton::clicked, this, &ReplacePagesDialog::SourceKindChanged);
    connect(radioButton_openDocument_, &QRadioButton::clicked, this, &ReplacePagesDialog::SourceKindChanged);
    connect(comboBox_openDocument_, &QComboBox::currentTextChanged, this, &ReplacePagesDialog::LoadSource);
    connect(spinBox_pagesFrom_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ReplacePagesDialog::UpdateRangeCount);
    connect(spinBox_pagesTo_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ReplacePagesDialog::UpdateRangeCount);
    for (auto signal : {&PageRangeWidget::finishedEditing, &PageRangeWidget::radioButtonClickedSelectPages,
                        &PageRangeWidget::radioButtonClickedAll})
        connect(rangeWidget_, signal, this, &ReplacePagesDialog::ReplacementRangeChanged);
    connect(rangeWidget_, &PageRangeWidget::evenOddChanged, this,
            &ReplacePagesDialog::ReplacementRangeChanged);
    // textEdited fires for typing only, not for setText, which is why Browse loads its file
    // itself.
    connect(lineEdit_fileName_, &QLineEdit::textEdited, this, &ReplacePagesDialog::LoadSource);
    connect(pushButton_browse_, &QPushButton::clicked, this, &ReplacePagesDialog::Browse);
    // The end of the run is left out because the left index depends only on its start and the
    // preview page. If a shorter run pushes the preview page down, that box sends its own signal.
    for (QSpinBox* box : {spinBox_pagesFrom_, spinBox_pagesToReplaceCurPage_})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this] { SchedulePreview(Left); });
    connect(spinBox_newPagesCurPage_, qOverload<int>(&QSpinBox::valueChanged), this,
            [this] { SchedulePreview(Right); });

    // The left preview draws from a private copy of the document.
    if (document_) {
        updater_[Left] = std::make_unique<ReplacePagesPreviewUpdater>(document_);
        connect(updater_[Left].get(), &PreviewUpdater::RenderFinishedSignal, this,
                [this](const QImage& image, int, int delay, int page) { RenderFinished(Left, image, delay, page); });
        // The first page is requested directly, as SchedulePreview does nothing while the dialog
        // is still hidden.
        updater_[Left]->SetUpdatePending(false);
        const int i = PreviewPageIndex(Left);
        updater_[Left]->UpdateReplacePagesPreview(i + 1, false);
        updater_[Left]->SetRequestedPage(i + 1);
    }
    // Without a readable copy no image will arrive to stop the spinner, so it is stopped here.
    if (!updater_[Left] || updater_[Left]->PageCount() == 0)
        spinner_[Left]->stop();
}

ReplacePagesDialog::~ReplacePagesDialog() = default;

bool ReplacePagesDialog::IsImportBookmarks() const {
    return checkBox_importBookmarks_->isChecked();
}

// Both boxes count from 1, hence the 2 taken off: a run from page 5 with preview page 3 gives 5 +
// 3 - 2 = 6, the index of page 7.
int ReplacePagesDialog::ReplacedPreviewIndex() const {
    return spinBox_pagesFrom_->value() + spinBox_pagesToReplaceCurPage_->value() - 2;
}

int ReplacePagesDialog::NewPreviewIndex() const {
    // The box holds a position within the chosen pages, not a page number: with replacement_ {1,
    // 3, 5} and the box at 2, the result is index 3. A box at 0 or a position past the list gives
    // -1.
    const int at = spinBox_newPagesCurPage_->value() - 1;
    return at >= 0 && at < replacement_.size() ? replacement_.at(at) : -1;
}

QImage ReplacePagesDialog::ReplacedPreviewImage() const {
    return pagesToReplacePreview_->pixmap(Qt::ReturnByValue).toImage();
}

QImage ReplacePagesDialog::NewPreviewImage() const {
    return newPagesPreview_->pixmap(Qt::ReturnByValue).toImage();
}

int ReplacePagesDialog::PreviewPageIndex(Side side) const {
    return side == Left ? ReplacedPreviewIndex() : NewPreviewIndex();
}

// Bundles quick changes into one render. The first change starts the timer and later ones return
// early, but none is lost, because UpdatePreview reads the boxes only when the timer fires.
void ReplacePagesDialog::SchedulePreview(Side side) {
    ReplacePagesPreviewUpdater* updater = updater_[side].get();
    if (!updater || updater->IsUpdatePending() || isHidden())
        return;
    updater->SetUpdatePending(true);
    // With the dialog as context object, the timer's call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(updater->GetDelay(), this, [this, side] { UpdatePreview(side, false); });
}

void ReplacePagesDialog::UpdatePreview(Side side, bool force) {
    ReplacePagesPreviewUpdater* updater = updater_[side].get();
    if (!updater)
        return;
    // Cleared before the early return below; otherwise a skipped update would leave the flag set
    // and block every later SchedulePreview on this side.
    updater->SetUpdatePending(false);
    const int i = PreviewPageIndex(side);
    // The requested page counts from 1, the index from 0. A page already requested is not drawn
    // again unless forced.
    if (i < 0 || (i + 1 == updater->GetRequestedPage() && !force))
        return;
    updater->UpdateReplacePagesPreview(i + 1, false);
    updater->SetRequestedPage(i + 1);
}

// Takes a finished image, shows it, and compares the drawn page with the one the boxes ask for
// now. If they differ, a further render is put off by twice the updater's delay.
void ReplacePagesDialog::RenderFinished(Side side, const QImage& image, int delay, int page) {
    ReplacePagesPreviewUpdater* updater = updater_[side].get();
    if (spinner_[side]->IsSpinning())
        spinner_[side]->stop();
    // The right picture follows a valid source range only.
    const bool shown = side == Left || groupBox_newPagesPreview_->isEnabled();
    // An image can arrive after the range has become invalid; the empty image then clears the
    // label instead of showing a page that is no longer chosen.
    ShowImage(side, shown ? image : QImage());
    shown_[side] = shown && !image.isNull() ? page : -1;
    update();
    if (!updater)
        return;
    // The delay reported with the render goes to the updater, whose GetDelay sets the wait of the
    // timers here.
    updater->RaiseDelay(delay);
    updater->SetShownPage(page);
    const int wanted = PreviewPageIndex(side);
    if (page == wanted || wanted < 0)
        return;
    // Another page was asked for while this one was drawn.
    updater->SetQueuedPage(wanted);
    QTimer::singleShot(2 * updater->GetDelay(), this, [this, side] { UpdateAfterDelay(side); });
}

void ReplacePagesDialog::UpdateAfterDelay(Side side) {
    ReplacePagesPreviewUpdater* updater = updater_[side].get();
    // The index is read anew, as the boxes may have moved on while the timer ran; the updater then
    // decides whether this late update is still wanted.
    const int i = PreviewPageIndex(side);
    if (!updater || i < 0 || updater->IsDelayedUpdateStale(i))
        return;
    updater->SetShownPage(i);
    updater->UpdateReplacePagesPreview(i + 1, true);
}

void ReplacePagesDialog::ShowImage(Side side, const QImage& image) {
    QLabel* picture = side == Left ? pagesToReplacePreview_ : newPagesPreview_;
    if (image.isNull()) {
        picture->clear();
        return;
    }
    // Scaled to fit the square with its proportions kept: 600 by 800 pixels become 195 by 260.
    picture->setPixmap(QPixmap::fromImage(
        image.scaled(QSize(kPreviewSide, kPreviewSide), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Takes over the updater of a newly loaded source and asks for its first page.
// ReplacementRangeChanged must have run before, since the page index comes from replacement_ and
// the preview box it fills.
void ReplacePagesDialog::SetSourceDocument(std::unique_ptr<ReplacePagesPreviewUpdater> updater) {
    updater_[Right] = std::move(updater);
    connect(updater_[Right].get(), &PreviewUpdater::RenderFinishedSignal, this,
            [this](const QImage& image, int, int delay, int page) { RenderFinished(Right, image, delay, page); });
    updater_[Right]->SetUpdatePending(false);
    ConfigurePreviewSpinner(spinner_[Right]);
    const int i = PreviewPageIndex(Right);
    if (i >= 0) {
        updater_[Right]->UpdateReplacePagesPreview(i + 1, false);
        updater_[Right]->SetRequestedPage(i + 1);
    }
}

// Finds the unbroken run of selected pages around the current one, as 1-based first and last page.
// For current 4 and selection {7, 3, 5, 4}, the sorted list 3, 4, 5, 7 grows to 3 and 5 and gives
// 4 to 6; the gap before 7 ends it. If the current page is not selected, it is the run by itself.
QPair<int, int> ReplacePagesDialog::FindSelectedRun(int current, QList<int> selection, int pageCount) {
    std::sort(selection.begin(), selection.end());
    int first = current, last = current;
    const int at = selection.indexOf(current);
    if (at >= 0) {
        for (int i = at; i > 0 && selection[i - 1] == selection[i] - 1; --i)
            first = selection[i - 1];
        for (int i = at; i + 1 < selection.size() && selection[i + 1] == selection[i] + 1; ++i)
            last = selection[i + 1];
    }
    // No current page means the whole document: -1 with 10 pages gives 1 to 10. An empty document
    // still gives 1 to 1.
    if (first < 0 && last < 0)
        return qMakePair(1, std::max(pageCount, 1));
    return qMakePair(first + 1, last + 1);
}

// Turns the inclusive 1-based run into ascending indexes: 5 to 7 gives 4, 5, 6. The list is not
// empty, because UpdateRangeCount keeps the start from passing the end.
QList<int> ReplacePagesDialog::GetPagesToReplace() const {
    QList<int> pages;
    for (int page = spinBox_pagesFrom_->value(); page <= spinBox_pagesTo_->value(); ++page)
        pages << page - 1;
    return pages;
}

QString ReplacePagesDialog::GetReplacementRange() const {
    // Only the returned text is wanted here; the page list is filled on the way and dropped.
    QList<int> pages;
    return rangeWidget_->GetPages(pages, 3);
}

// The typed path is returned as it stands, unchecked; LoadSource finds out whether it can be read.
QString ReplacePagesDialog::GetSourceFile() const {
    if (radioButton_file_->isChecked())
        return lineEdit_fileName_->text();
    if (radioButton_openDocument_->isChecked())
        return comboBox_openDocument_->currentText();
    return QString();
}

void ReplacePagesDialog::UpdateRangeCount() {
    // Both ends count, so 5 to 7 is 3 pages. The range set below also pulls the preview page back
    // into a run that has become shorter.
    const int count = spinBox_pagesTo_->value() - spinBox_pagesFrom_->value() + 1;
    label_pagesToReplaceTotalPages_->setText(QString::number(count));
    spinBox_pagesToReplaceCurPage_->setRange(1, std::max(count, 1));
    // From never passes to.
    spinBox_pagesFrom_->setMaximum(spinBox_pagesTo_->value());
    spinBox_pagesTo_->setMinimum(spinBox_pagesFrom_->value());
}

void ReplacePagesDialog::UseSelectionToggled() {
    const bool locked = checkBox_selectedPagesInNavBar_->isChecked();
    if (locked) {
        // The limits are opened first, because UpdateRangeCount has tied each field to the other.
        // With the fields at 2 and 3 and a run of 5 to 7, the start would otherwise be clamped to
        // 3.
        spinBox_pagesFrom_->setMaximum(run_.second);
        spinBox_pagesTo_->setMinimum(run_.first);
        spinBox_pagesFrom_->setValue(run_.first);
        spinBox_pagesTo_->setValue(run_.second);
        // Needed even when no value changed and so no signal came, to close the limits just
        // opened.
        UpdateRangeCount();
    }
    // Unchecking only unlocks the fields; they keep the run as a starting point for edits.
    spinBox_pagesFrom_->setEnabled(!locked);
    spinBox_pagesTo_->setEnabled(!locked);
}

void ReplacePagesDialog::SourceKindChanged() {
    const bool file = radioButton_file_->isChecked();
    lineEdit_fileName_->setEnabled(file);
    pushButton_browse_->setEnabled(file);
    comboBox_openDocument_->setEnabled(radioButton_openDocument_->isChecked());
    // The two kinds keep separate entries, so switching loads whatever the newly chosen one holds.
    LoadSource(GetSourceFile());
}

void ReplacePagesDialog::Browse() {
    QString path = QFileDialog::getOpenFileName(this, tr("Open File"), DocumentsFolder(),
                                                tr("PDF Files (*.pdf);; All Files (*)"));
    if (path.isEmpty())
        return;
    path = QDir::toNativeSeparators(path);
    // Only 0 is turned away. A protected file gives -1 and is accepted.
    if (SourcePageCount(path) == 0) {
        QMessageBox::critical(
            this, QLatin1String(Pardeel::kProductName),
            tr("There was an error opening the document !") + QStringLiteral("\n\n") + path);
        return;
    }
    lineEdit_fileName_->setText(path);
    LoadSource(path);
}

// Runs for each edit of the path as well, so a half-typed name is normal: it is no file, gives 0
// pages and leaves OK disabled.
void ReplacePagesDialog::LoadSource(const QString& path) {
    // Each source gets a right updater of its own; the old one goes first.
    updater_[Right].reset();
    spinner_[Right]->stop();
    shown_[Right] = -1;
    newPagesPreview_->clear();
    // The preview's own controller reads the source and counts its pages; only a source it
    // cannot open is opened again, to tell one that wants a password from one that is unreadable.
    std::unique_ptr<ReplacePagesPreviewUpdater> source;
    if (QFileInfo(path).isFile()) {
        source = std::make_unique<ReplacePagesPreviewUpdater>(path);
        if (source->PageCount() == 0)
            source.reset();
    }
    // -1 can come only from SourcePageCount, since a source kept here has at least one page.
    sourcePages_ = source ? source->PageCount() : SourcePageCount(path);
    // A protected source is asked for its password when the pages are replaced; its page
    // count is not known before, so only all its pages can be chosen.
    rangeWidget_->setEnabled(sourcePages_ > 0);
    label_newPagesTotalPages_->setText(sourcePages_ < 0 ? tr("protected") : QString::number(sourcePages_));
    rangeWidget_->currentPage = 0;
    // The range widget knows no negative count, so a protected source is passed on as 0 pages.
    rangeWidget_->pageCount = std::max(sourcePages_, 0);
    if (sourcePages_ > 0)
        rangeWidget_->SetRangeText(sourcePages_ == 1 ? QStringLiteral("1")
                                                     : QStringLiteral("1-%1").arg(sourcePages_));
    if (sourcePages_ < 0)
        rangeWidget_->SelectOption(1);
    // Must come before the hand-over below, as it fills replacement_ and enables the preview group
    // tested there. The right updater is still empty at this point, so the SchedulePreview inside
    // does nothing and the first render is left to SetSourceDocument.
    ReplacementRangeChanged();
    if (source && groupBox_newPagesPreview_->isEnabled())
        SetSourceDocument(std::move(source));
}

// Decides from the source and its range whether OK and the right preview are available, and keeps
// replacement_ in step: the chosen page indexes, or empty when there is nothing to preview.
void ReplacePagesDialog::ReplacementRangeChanged() {
    // A protected source is accepted without a range check, as its pages cannot be counted yet.
    bool valid = sourcePages_ < 0;
    if (sourcePages_ > 0 && rangeWidget_->IsRangeValid()) {
        QList<int> pages;
        rangeWidget_->GetPages(pages, 3);
        valid = !pages.isEmpty();
        if (valid) {
            // The total now shows the chosen pages, not those of the file: 3-5 out of 12 shows 3.
            label_newPagesTotalPages_->setText(QString::number(pages.size()));
            replacement_ = pages;
        }
    }
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(valid);
    // The new pages' preview follows a loaded source with a valid range.
    const bool preview = valid && sourcePages_ > 0;
    if (!preview)
        replacement_.clear();
    groupBox_newPagesPreview_->setEnabled(preview);
    {
        // Blocked because a new range can move the value and send its signal in the middle of this
        // update; the one SchedulePreview at the end covers the change.
        const QSignalBlocker block(spinBox_newPagesCurPage_);
        spinBox_newPagesCurPage_->setRange(preview ? 1 : 0, preview ? replacement_.size() : 0);
    }
    if (!preview) {
        ShowImage(Right, QImage());
        shown_[Right] = -1;
        // The picture has been cleared, so the requested page is forgotten too. Otherwise
        // UpdatePreview would skip the same page once the range is valid again, and the preview
        // would stay empty.
        if (updater_[Right])
            updater_[Right]->SetRequestedPage(-1);
        return;
    }
    SchedulePreview(Right);
}

// Runs the dialog and fills the request only when it is accepted; after a cancel or for an empty
// document it returns false and leaves the request as it was.
bool ReplacePagesDialog::Ask(QWidget* parent,
                             QPDFDocument* document,
                             const QStringList& openPaths,
                             int currentPage,
                             ReplacePagesRequest& request) {
    if (!document || document->PageCount() < 1) {
        QMessageBox::warning(parent, QLatin1String(Pardeel::kProductName),
                             tr("Document must contain at least one page"));
        return false;
    }
    QStringList others = openPaths;
    // The document's own path is taken out of the list, so it is not offered as its own source.
    others.removeAll(document->GetFilePath());
    // The selection holds just the current page, so the dialog opens on that single page, or on
    // the whole document when currentPage is negative.
    ReplacePagesDialog dialog(parent, document->PageCount(), others, currentPage, {currentPage}, document);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.pages = dialog.GetPagesToReplace();
    // A protected source has no page count yet: all of its pages.
    request.range = dialog.sourcePages_ < 0 ? QString() : dialog.GetReplacementRange();
    request.source = dialog.GetSourceFile();
    request.importBookmarks = dialog.IsImportBookmarks();
    return true;
}
