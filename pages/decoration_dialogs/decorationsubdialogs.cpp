/*
 * Supplies the small parts the decoration dialogs are assembled from: a text editor that reports
 * key releases and focus as signals, and three dialogs with OK and Cancel. The format and range
 * dialogs follow one pattern: the caller pushes its remembered state in, runs the dialog and reads
 * the state back after OK. The Bates dialog takes no earlier state; it copies each field into a
 * member as editing of that field ends, and its getters return those members.
 */
#include "pages/decoration_dialogs/decorationsubdialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "panels/pagerangewidget.h"

// Tab moves the focus to the next widget instead of entering a tab character, and pasted rich text
// arrives as plain text.
QCustomPlainTextEdit::QCustomPlainTextEdit(QWidget* parent) : QTextEdit(parent) {
    setTabChangesFocus(true);
    setAcceptRichText(false);
}

void QCustomPlainTextEdit::keyReleaseEvent(QKeyEvent* event) {
    // A held key produces a stream of auto-repeat releases; skipping them leaves one signal for
    // the real release, after the typed text is already in the editor.
    if (!event->isAutoRepeat())
        emit KeyIsReleased();
    QTextEdit::keyReleaseEvent(event);
}

void QCustomPlainTextEdit::focusInEvent(QFocusEvent* event) {
    // The base class handles the event first, so a listener to SetFocus finds the editor's own
    // focus handling done. The signal is opt-in, because focusSignal_ starts as false.
    QTextEdit::focusInEvent(event);
    if (focusSignal_)
        emit SetFocus();
}

// The words come from the translation, so the entries depend on the interface language. In English
// they read "1", "1 of n", "1/n", "Page 1" and "Page 1 of n".
QStringList PageNumberFormats() {
    const QString of = DlgPageNumberDateFormat::tr("of");
    const QString page = DlgPageNumberDateFormat::tr("Page");
    return {QStringLiteral("1"), QStringLiteral("1 ") + of + QStringLiteral(" n"), QStringLiteral("1/n"),
            page + QStringLiteral(" 1"), page + QStringLiteral(" 1 ") + of + QStringLiteral(" n")};
}

QStringList DateFormats() {
    return {"m/d",        "m/d/yy",   "m/d/yyyy",   "mm/dd/yy",     "mm/dd/yyyy", "mmmm/dd/yyyy", "d/m",
            "d/m/yy",     "d/m/yyyy", "dd/mm/yy",   "dd/mm/yyyy",   "dd/mmmm/yyyy", "mm/yy",      "mm/yyyy",
            "m.d.yy",     "m.d.yyyy", "mm.dd.yy",   "mm.dd.yyyy",   "mm.yy",      "d.m.yy",       "dd.mm.yy",
            "dd.mm.yyyy", "yy-mm-dd", "yyyy-mm-dd", "d-mmmm",       "d-mmmm-yy",  "d-mmmm-yyyy",  "dd-mmmm-yy"};
}

DlgPageNumberDateFormat::DlgPageNumberDateFormat(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgPageNumberDateFormat"));
    setWindowTitle(tr("Page Number and Date Format"));
    resize(407, 275);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* grid = new QGridLayout(group);
    date_ = new QComboBox(group);
    date_->setObjectName(QStringLiteral("comboBox_date"));
    // An editable box accepts a date form that is not in the list, and GetFormats returns whatever
    // text stands in it.
    date_->setEditable(true);
    date_->addItems(DateFormats());
    page_ = new QComboBox(group);
    page_->setObjectName(QStringLiteral("comboBox_page"));
    page_->addItems(PageNumberFormats());
    start_ = new QSpinBox(group);
    start_->setObjectName(QStringLiteral("spinBox_page"));
    // The spin box clamps to this range, so a start page of 0 passed to SetFormats is shown and
    // returned as 1.
    start_->setRange(1, 1000000);
    start_->setValue(1);
    grid->addWidget(new QLabel(tr("Date Format"), group), 0, 0);
    grid->addWidget(date_, 0, 1);
    grid->addWidget(new QLabel(tr("Page Number Format"), group), 1, 0);
    grid->addWidget(page_, 1, 1);
    grid->addWidget(new QLabel(tr("Start Page Number"), group), 2, 0);
    grid->addWidget(start_, 2, 1);
    grid->setRowStretch(3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0);
    layout->addWidget(buttons, 1, 0);
}

void DlgPageNumberDateFormat::SetFormats(const QString& pageFormat, const QString& dateFormat, int startPageNumber) {
    start_->setValue(startPageNumber);
    // The text goes in first so that an unlisted date form is still shown; a listed one is then
    // also selected as the current entry.
    date_->setEditText(dateFormat);
    const int dateIndex = date_->findText(dateFormat, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (dateIndex >= 0)
        date_->setCurrentIndex(dateIndex);
    // This box is not editable, so an unknown page form has nowhere to be shown and the first
    // entry, "1", is taken instead.
    const int pageIndex = page_->findText(pageFormat, Qt::MatchExactly | Qt::MatchCaseSensitive);
    page_->setCurrentIndex(pageIndex >= 0 ? pageIndex : 0);
}

void DlgPageNumberDateFormat::GetFormats(QString& pageFormat, QString& dateFormat, int& startPageNumber) const {
    pageFormat = page_->currentText();
    dateFormat = date_->currentText();
    startPageNumber = start_->value();
}

DlgPageRange::DlgPageRange(int pageCount, int currentPage, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgPageRange"));
    setWindowTitle(tr("Page Range Options"));
    resize(543, 199);
    auto* layout = new QGridLayout(this);
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("widget_3"));
    auto* rangeLayout = new QGridLayout(holder);
    rangeLayout->setObjectName(QStringLiteral("gridLayoutPageRange"));
    rangeLayout->setSpacing(0);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    // The widget is created under the dialog, and adding it to rangeLayout moves it under holder.
    range_ = new PageRangeWidget(this, pageCount, currentPage, 2);
    rangeLayout->addWidget(range_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(holder, 0, 0);
    layout->addWidget(buttons, 1, 0);
}

DlgPageRange::~DlgPageRange() = default;

// Takes the same three values that GetRangeState hands out, so a caller can keep them between two
// runs and reopen the dialog as it was left.
void DlgPageRange::SetRangeState(int subset, const QString& rangeText, int option) {
    range_->SetRangeText(rangeText);
    range_->SelectOption(option);
    range_->SetSubset(subset);
}

QString DlgPageRange::GetPages(QList<int>& pages) {
    // Emptied first, so the caller may pass the list of an earlier run without the old pages
    // staying in it.
    pages.clear();
    return range_->GetPages(pages, 3);
}

void DlgPageRange::GetRangeState(int& subset, QString& rangeText, int& option) {
    option = range_->GetRangeMode();
    // The subset box may be absent; the subset then counts as entry 0.
    subset = range_->SubsetBox() ? range_->SubsetBox()->currentIndex() : 0;
    // Only the returned text is wanted here, so the page list is thrown away.
    QList<int> scratch;
    rangeText = range_->GetPages(scratch, 0);
}

BatesNumberingOptionsDialog::BatesNumberingOptionsDialog(int pageCount, QWidget* parent)
    : QDialog(parent), pageCount_(pageCount) {
    setObjectName(QStringLiteral("BatesNumberingOptionsDialog"));
    setWindowTitle(tr("Bates Numbering Options"));
    resize(316, 219);
    auto* form = new QFormLayout;
    auto* digits = new QSpinBox(this);
    digits->setObjectName(QStringLiteral("spinBox_numberOfDigits"));
    digits->setRange(3, 15);
    digits->setValue(6);
    auto* start = new QSpinBox(this);
    start->setObjectName(QStringLiteral("spinBox_startNumber"));
    start->setRange(1, 1000000000);
    start->setValue(1);
    auto* prefix = new QLineEdit(this);
    prefix->setObjectName(QStringLiteral("lineEdit_prefix"));
    auto* suffix = new QLineEdit(this);
    suffix->setObjectName(QStringLiteral("lineEdit_suffix"));
    form->addRow(tr("Number of Digits:"), digits);
    form->addRow(tr("Start Number:"), start);
    form->addRow(tr("Prefix:"), prefix);
    form->addRow(tr("Suffix:"), suffix);
    // The members start from the values on display, so the getters are right even when the user
    // presses OK without touching a field.
    digits_ = digits->value();
    start_ = start->value();
    // editingFinished comes when the field loses the focus or Return is pressed, not with each
    // keystroke. The captured fields are children of the dialog, so they live as long as these
    // connections are used.
    connect(digits, &QSpinBox::editingFinished, this, [this, digits] { digits_ = digits->value(); });
    connect(start, &QSpinBox::editingFinished, this, [this, start] { start_ = start->value(); });
    connect(prefix, &QLineEdit::editingFinished, this, [this, prefix] { prefix_ = prefix->text(); });
    connect(suffix, &QLineEdit::editingFinished, this, [this, suffix] { suffix_ = suffix->text(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}
