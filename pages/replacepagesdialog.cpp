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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "app/constants.h"
#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "panels/pagerangewidget.h"

namespace {

// Page count of a PDF file opened without a password: -1 when it wants one, 0 when it does not
// open or has no pages.
int SourcePageCount(const QString& path) {
    if (!QFileInfo(path).isFile())
        return 0;
    const std::wstring wide = path.toStdWString();
    FPDF_DOCUMENT document = FPDF_LoadDocumentW(wide.c_str(), "");
    if (!document)
        return FPDF_GetLastError() == FPDF_ERR_PASSWORD ? -1 : 0;
    const int count = FPDF_GetPageCount(document);
    FPDF_CloseDocument(document);
    return std::max(count, 0);
}

}  // namespace

ReplacePagesDialog::ReplacePagesDialog(QWidget* parent,
                                       int pageCount,
                                       const QStringList& openPaths,
                                       int current,
                                       const QList<int>& selection)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ReplacePagesDialog"));
    setWindowTitle(tr("Replace Pages"));
    auto* outer = new QVBoxLayout(this);

    auto* toReplace = new QGroupBox(tr("Pages To Replace"), this);
    auto* replaceGrid = new QGridLayout(toReplace);
    spinBox_pagesFrom_ = new QSpinBox(toReplace);
    spinBox_pagesFrom_->setObjectName(QStringLiteral("spinBox_pagesFrom"));
    spinBox_pagesTo_ = new QSpinBox(toReplace);
    spinBox_pagesTo_->setObjectName(QStringLiteral("spinBox_pagesTo"));
    label_pagesToReplaceTotalPages_ = new QLabel(toReplace);
    replaceGrid->addWidget(new QLabel(tr("Pages from:"), toReplace), 0, 0);
    replaceGrid->addWidget(spinBox_pagesFrom_, 0, 1);
    replaceGrid->addWidget(new QLabel(tr("to:"), toReplace), 0, 2);
    replaceGrid->addWidget(spinBox_pagesTo_, 0, 3);
    replaceGrid->addWidget(label_pagesToReplaceTotalPages_, 0, 4);
    checkBox_selectedPagesInNavBar_ = new QCheckBox(tr("Selected Pages in Navigation Panel"), toReplace);
    replaceGrid->addWidget(checkBox_selectedPagesInNavBar_, 1, 0, 1, 5);
    outer->addWidget(toReplace);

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
    label_newPagesTotalPages_ = new QLabel(QStringLiteral("0"), newPages);
    newGrid->addWidget(radioButton_file_, 0, 0);
    newGrid->addWidget(lineEdit_fileName_, 0, 1);
    newGrid->addWidget(pushButton_browse_, 0, 2);
    newGrid->addWidget(radioButton_openDocument_, 1, 0);
    newGrid->addWidget(comboBox_openDocument_, 1, 1, 1, 2);
    newGrid->addWidget(rangeWidget_, 2, 0, 1, 2);
    newGrid->addWidget(label_newPagesTotalPages_, 2, 2);
    outer->addWidget(newPages);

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
}

ReplacePagesDialog::~ReplacePagesDialog() = default;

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
    sourcePages_ = SourcePageCount(path);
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
        if (valid)
            label_newPagesTotalPages_->setText(QString::number(pages.size()));
    }
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(valid);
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
    ReplacePagesDialog dialog(parent, document->PageCount(), others, currentPage, {currentPage});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.pages = dialog.GetPagesToReplace();
    // A protected source has no page count yet: all of its pages.
    request.range = dialog.sourcePages_ < 0 ? QString() : dialog.GetReplacementRange();
    request.source = dialog.GetSourceFile();
    return true;
}
