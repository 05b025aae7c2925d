/*
 * Two dialogs that let the user choose pages and return them as a list. PasteDialog parses the
 * text on every edit and keeps the last result, so GetPages has no parsing left to do; Init must
 * come first, as it supplies the page count that limits the parser and the current page that can
 * be left out. DeleteAcrossPagesDialog hands both the choice and its check to a PageRangeWidget.
 */
#include "pages/page_dialogs/pastedialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "app/util/pagerange.h"
#include "panels/pagerangewidget.h"

PasteDialog::PasteDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PasteDialog"));
    setWindowTitle(tr("Paste to multiple pages"));
    resize(498, 286);
    auto* grid = new QGridLayout(this);
    auto* box = new QGroupBox(tr("Page Range"), this);
    box->setObjectName(QStringLiteral("groupBox_2"));
    auto* boxGrid = new QGridLayout(box);
    rb_select = new QRadioButton(tr("Pages"), box);
    rb_select->setObjectName(QStringLiteral("rb_select"));
    rb_select->setChecked(true);
    lineEdit = new QLineEdit(box);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    auto* sample = new QLabel(tr("Sample: 1,6-8,12"), box);
    sample->setObjectName(QStringLiteral("label_3"));
    rb_all = new QRadioButton(tr("All pages"), box);
    rb_all->setObjectName(QStringLiteral("rb_all"));
    checkBox_current = new QCheckBox(tr("Except current one"), box);
    checkBox_current->setObjectName(QStringLiteral("checkBox_current"));
    checkBox_current->setChecked(true);
    boxGrid->addWidget(rb_select, 0, 0);
    boxGrid->addWidget(lineEdit, 0, 1);
    boxGrid->addWidget(sample, 1, 1);
    boxGrid->addWidget(rb_all, 2, 0);
    boxGrid->addWidget(checkBox_current, 2, 1);
    grid->addWidget(box, 0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(rb_select, &QRadioButton::toggled, this, &PasteDialog::rb_stateChanged);
    connect(rb_all, &QRadioButton::toggled, this, &PasteDialog::rb_stateChanged);
    // textEdited is sent for typing but not for setText, so line_textEdited can put text back into
    // the field without calling itself.
    connect(lineEdit, &QLineEdit::textEdited, this, &PasteDialog::line_textEdited);
}

// currentPage counts from 0, as GetPages compares it with its loop index.
void PasteDialog::Init(int currentPage, int pageCount) {
    currentPage_ = currentPage;
    pageCount_ = pageCount;
    rb_all->setChecked(true);
    checkBox_current->setEnabled(true);
    checkBox_current->setChecked(true);
    // Called directly because setChecked sends no signal when the button is already on, as on a
    // second Init.
    rb_stateChanged(true);
}

// Switching between the buttons fires this twice, once for each. It ignores the argument and reads
// the state of rb_all, so the order of the two signals does not matter.
void PasteDialog::rb_stateChanged(bool) {
    checkBox_current->setEnabled(rb_all->isChecked());
    lineEdit->setEnabled(!rb_all->isChecked());
}

// Keeps lastAccepted_ and pageList_ in step with the field after each edit. The limit passed to
// the parser is at least 1, even for a page count of 0.
void PasteDialog::line_textEdited(const QString& text) {
    bool ok = false;
    const QList<int> numbers = ParsePageRange(text, &ok, std::max(1, pageCount_));
    if (ok && !text.trimmed().isEmpty()) {
        lastAccepted_ = text;
        pageList_ = numbers;
        return;
    }
    // Text with a dash at either end that did not parse, such as an unfinished 6-, may stay so
    // that the user can go on typing. Its list is empty, so OK at this moment yields no pages.
    if (text.size() >= 2 && (text.startsWith(QLatin1Char('-')) || text.endsWith(QLatin1Char('-')))) {
        lastAccepted_ = text;
        pageList_.clear();
        return;
    }
    // Other text that fails is replaced by the last accepted text, and the list is parsed again
    // from it.
    lineEdit->setText(lastAccepted_);
    pageList_ = ParsePageRange(lastAccepted_, nullptr, std::max(1, pageCount_));
}

// Typed numbers count from 1 and the result from 0, in ascending order: 1, 6, 7, 8, 12 become 0,
// 5, 6, 7, 11. A copy is sorted because the method is const.
void PasteDialog::GetPages(QList<int>& pages) const {
    pages.clear();
    if (rb_select->isChecked()) {
        QList<int> sorted = pageList_;
        std::sort(sorted.begin(), sorted.end());
        for (int n : sorted)
            pages << n - 1;
        return;
    }
    // With 4 pages and current page 1, the result is 0, 2, 3 when the current page is excepted. A
    // single-page document then gives an empty list.
    for (int i = 0; i < pageCount_; ++i)
        if (!(checkBox_current->isChecked() && i == currentPage_))
            pages << i;
}

DeleteAcrossPagesDialog::DeleteAcrossPagesDialog(int currentPage, int pageCount, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeleteAcrossPagesDialog"));
    setWindowTitle(tr("Delete across pages"));
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    range_ = new PageRangeWidget(this, pageCount, currentPage, 0);
    range_->setObjectName(QStringLiteral("pageRangeWidget"));
    range_->currentPage = currentPage;
    range_->pageCount = pageCount;
    range_->SelectOption(1);
    grid->addWidget(range_, 0, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 1, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DeleteAcrossPagesDialog::~DeleteAcrossPagesDialog() = default;

QList<int> DeleteAcrossPagesDialog::GetPages() const {
    QList<int> pages;
    range_->GetPages(pages, 3);
    return pages;
}

// A range that fails its check keeps the dialog open, since the base class is not reached. Cancel
// skips the check.
void DeleteAcrossPagesDialog::done(int result) {
    if (result == QDialog::Accepted && !range_->CheckPageRange())
        return;
    QDialog::done(result);
}
