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
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/constants.h"
#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/render/qtdevice.h"
#include "panels/pagerangewidget.h"

namespace {

// A PDF file opened without a password, with its page count in `count`: -1 when it wants a
// password, 0 when it does not open or has no pages. The document only when it has pages.
FPDF_DOCUMENT OpenSourceDocument(const QString& path, int* count) {
    *count = 0;
    if (!QFileInfo(path).isFile())
        return nullptr;
    const std::wstring wide = path.toStdWString();
    FPDF_DOCUMENT document = FPDF_LoadDocumentW(wide.c_str(), "");
    if (!document) {
        *count = FPDF_GetLastError() == FPDF_ERR_PASSWORD ? -1 : 0;
        return nullptr;
    }
    *count = std::max(FPDF_GetPageCount(document), 0);
    if (*count > 0)
        return document;
    FPDF_CloseDocument(document);
    return nullptr;
}

// Page count of a PDF file as OpenSourceDocument gives it.
int SourcePageCount(const QString& path) {
    int count = 0;
    if (FPDF_DOCUMENT document = OpenSourceDocument(path, &count))
        FPDF_CloseDocument(document);
    return count;
}

// Longer side of a preview picture in pixels.
constexpr int kPreviewSide = 260;

// Page `index` of an engine document drawn with its comments on white, the longer side
// kPreviewSide pixels; null when the page does not load.
QImage RenderEnginePage(FPDF_DOCUMENT document, int index) {
    FPDF_PAGE page = document ? FPDF_LoadPage(document, index) : nullptr;
    if (!page)
        return QImage();
    const double w = FPDF_GetPageWidth(page), h = FPDF_GetPageHeight(page);
    const double scale = w > 0 && h > 0 ? kPreviewSide / std::max(w, h) : 0;
    QImage image;
    if (scale > 0) {
        const int iw = std::max(1, qRound(w * scale)), ih = std::max(1, qRound(h * scale));
        image = QImage(iw, ih, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        RenderPageToQtDevice(nullptr, &painter, page, 0, 0, iw, ih, FX_RECT(0, 0, iw, ih), 0, 0x1, 0, 0);
    }
    FPDF_ClosePage(page);
    return image;
}

QSpinBox* PreviewPageBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 0);
    return box;
}

}  // namespace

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

    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttonBox_);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    run_ = FindSelectedRun(current, selection, pageCount);
    spinBox_pagesFrom_->setRange(1, std::max(pageCount, 1));
    spinBox_pagesTo_->setRange(1, std::max(pageCount, 1));
    spinBox_pagesFrom_->setValue(run_.first);
    spinBox_pagesTo_->setValue(run_.second);
    radioButton_file_->setChecked(true);
    rangeWidget_->setEnabled(false);
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(false);
    UpdateRangeCount();
    // The left preview starts on the current page when the whole document is the run, else on
    // the run's first page number as far as the run's length allows.
    spinBox_pagesToReplaceCurPage_->setValue(current < 0 && document_ ? document_->CurrentPage() + 1 : run_.first);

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
    connect(lineEdit_fileName_, &QLineEdit::textEdited, this, &ReplacePagesDialog::LoadSource);
    connect(pushButton_browse_, &QPushButton::clicked, this, &ReplacePagesDialog::Browse);
    connect(spinBox_pagesFrom_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ReplacePagesDialog::UpdateReplacedPreview);
    connect(spinBox_pagesToReplaceCurPage_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ReplacePagesDialog::UpdateReplacedPreview);
    connect(spinBox_newPagesCurPage_, qOverload<int>(&QSpinBox::valueChanged), this,
            &ReplacePagesDialog::UpdateNewPreview);
    UpdateReplacedPreview();
}

ReplacePagesDialog::~ReplacePagesDialog() {
    CloseSource();
}

void ReplacePagesDialog::CloseSource() {
    if (sourceDocument_)
        FPDF_CloseDocument(static_cast<FPDF_DOCUMENT>(sourceDocument_));
    sourceDocument_ = nullptr;
}

bool ReplacePagesDialog::IsImportBookmarks() const {
    return checkBox_importBookmarks_->isChecked();
}

int ReplacePagesDialog::ReplacedPreviewIndex() const {
    return spinBox_pagesFrom_->value() + spinBox_pagesToReplaceCurPage_->value() - 2;
}

int ReplacePagesDialog::NewPreviewIndex() const {
    const int at = spinBox_newPagesCurPage_->value() - 1;
    return at >= 0 && at < replacement_.size() ? replacement_.at(at) : -1;
}

QImage ReplacePagesDialog::ReplacedPreviewImage() const {
    return pagesToReplacePreview_->pixmap(Qt::ReturnByValue).toImage();
}

QImage ReplacePagesDialog::NewPreviewImage() const {
    return newPagesPreview_->pixmap(Qt::ReturnByValue).toImage();
}

void ReplacePagesDialog::UpdateReplacedPreview() {
    const int index = ReplacedPreviewIndex();
    if (!document_ || index < 0 || index >= document_->PageCount()) {
        pagesToReplacePreview_->clear();
        return;
    }
    // The document as it is in the tab, unsaved edits included.
    const double side = std::max(document_->PageWidth(index), document_->PageHeight(index));
    QImage image;
    if (side > 0)
        document_->RenderPagePreview(image, index, kPreviewSide / side);
    // Pages without a page view of their own are drawn from the engine document.
    if (image.isNull())
        image = RenderEnginePage(FPDFDocumentFromCPDFDocument(document_->GetCPDFDocument()), index);
    pagesToReplacePreview_->setPixmap(QPixmap::fromImage(image));
}

void ReplacePagesDialog::UpdateNewPreview() {
    const int index = NewPreviewIndex();
    const QImage image = groupBox_newPagesPreview_->isEnabled() && index >= 0
                             ? RenderEnginePage(static_cast<FPDF_DOCUMENT>(sourceDocument_), index)
                             : QImage();
    if (image.isNull())
        newPagesPreview_->clear();
    else
        newPagesPreview_->setPixmap(QPixmap::fromImage(image));
}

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
    if (first < 0 && last < 0)
        return qMakePair(1, std::max(pageCount, 1));
    return qMakePair(first + 1, last + 1);
}

QList<int> ReplacePagesDialog::GetPagesToReplace() const {
    QList<int> pages;
    for (int page = spinBox_pagesFrom_->value(); page <= spinBox_pagesTo_->value(); ++page)
        pages << page - 1;
    return pages;
}

QString ReplacePagesDialog::GetReplacementRange() const {
    QList<int> pages;
    return rangeWidget_->GetPages(pages, 3);
}

QString ReplacePagesDialog::GetSourceFile() const {
    if (radioButton_file_->isChecked())
        return lineEdit_fileName_->text();
    if (radioButton_openDocument_->isChecked())
        return comboBox_openDocument_->currentText();
    return QString();
}

void ReplacePagesDialog::UpdateRangeCount() {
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
        spinBox_pagesFrom_->setMaximum(run_.second);
        spinBox_pagesTo_->setMinimum(run_.first);
        spinBox_pagesFrom_->setValue(run_.first);
        spinBox_pagesTo_->setValue(run_.second);
        UpdateRangeCount();
    }
    spinBox_pagesFrom_->setEnabled(!locked);
    spinBox_pagesTo_->setEnabled(!locked);
}

void ReplacePagesDialog::SourceKindChanged() {
    const bool file = radioButton_file_->isChecked();
    lineEdit_fileName_->setEnabled(file);
    pushButton_browse_->setEnabled(file);
    comboBox_openDocument_->setEnabled(radioButton_openDocument_->isChecked());
    LoadSource(GetSourceFile());
}

void ReplacePagesDialog::Browse() {
    QString path = QFileDialog::getOpenFileName(this, tr("Open File"), DocumentsFolder(),
                                                tr("PDF Files (*.pdf);; All Files (*)"));
    if (path.isEmpty())
        return;
    path = QDir::toNativeSeparators(path);
    if (SourcePageCount(path) == 0) {
        QMessageBox::critical(
            this, QLatin1String(Pardeel::kProductName),
            tr("There was an error opening the document !") + QStringLiteral("\n\n") + path);
        return;
    }
    lineEdit_fileName_->setText(path);
    LoadSource(path);
}

void ReplacePagesDialog::LoadSource(const QString& path) {
    CloseSource();
    sourceDocument_ = OpenSourceDocument(path, &sourcePages_);
    // A protected source is asked for its password when the pages are replaced; its page
    // count is not known before, so only all its pages can be chosen.
    rangeWidget_->setEnabled(sourcePages_ > 0);
    label_newPagesTotalPages_->setText(sourcePages_ < 0 ? tr("protected") : QString::number(sourcePages_));
    rangeWidget_->currentPage = 0;
    rangeWidget_->pageCount = std::max(sourcePages_, 0);
    if (sourcePages_ > 0)
        rangeWidget_->SetRangeText(sourcePages_ == 1 ? QStringLiteral("1")
                                                     : QStringLiteral("1-%1").arg(sourcePages_));
    if (sourcePages_ < 0)
        rangeWidget_->SelectOption(1);
    ReplacementRangeChanged();
}

void ReplacePagesDialog::ReplacementRangeChanged() {
    bool valid = sourcePages_ < 0;
    if (sourcePages_ > 0 && rangeWidget_->IsRangeValid()) {
        QList<int> pages;
        rangeWidget_->GetPages(pages, 3);
        valid = !pages.isEmpty();
        if (valid) {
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
    const QSignalBlocker block(spinBox_newPagesCurPage_);
    spinBox_newPagesCurPage_->setRange(preview ? 1 : 0, preview ? replacement_.size() : 0);
    UpdateNewPreview();
}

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
    others.removeAll(document->GetFilePath());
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
