/*
 * Turns the checked option button, the typed range and the even/odd box into a list of page
 * indexes. Typed text is filtered by line_textEdited and checked by ValidateRangeText, which
 * stores it in rangeText_ and pageList_ only when it passes, so the last good range survives bad
 * input. The slots for all pages and current view write those two fields directly, and
 * UpdateSubsetEnabled then decides from pageList_ whether an even/odd choice makes sense. GetPages
 * parses the text of the checked option afresh instead of relying on the pageList_ an earlier
 * option left.
 */
#include "panels/pagerangewidget.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpacerItem>

#include "app/util/pagerange.h"

namespace {

// Judges characters only, so an empty field or a half-typed "3-" passes here; order and bounds are
// left to ValidateRangeText.
bool OnlyRangeCharacters(const QString& text) {
    for (QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char(',') && c != QLatin1Char(' '))
            return false;
    return true;
}

// The longest run of consecutive digits.
int LongestDigitRun(const QString& text) {
    int longest = 0, run = 0;
    for (QChar c : text) {
        // Any other character restarts the count, so "12,345" gives 3.
        run = c.isDigit() ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The number made by the digits next to position `from`, reading in direction `step` over blanks;
// -1 when there are none.
long long NumberBeside(const QString& text, int from, int step) {
    // For "3-12" with its dash at 1, a call from 0 with step -1 finds 3 and a call from 2 with
    // step 1 finds 12.
    int i = from;
    while (i >= 0 && i < text.size() && text[i] == QLatin1Char(' '))
        i += step;
    int start = i;
    while (i >= 0 && i < text.size() && text[i].isDigit())
        i += step;
    if (i == start)
        return -1;
    // i has stopped one step past the last digit, so i - step is that digit. Reading leftwards it
    // lies before start, and min and max put the ends in text order: for the 12 in "12-30", start
    // is 1 and i ends at -1, giving lo 0 and hi 1.
    const int lo = std::min(start, i - step), hi = std::max(start, i - step);
    return text.mid(lo, hi - lo + 1).toLongLong();
}

}  // namespace

PageRangeWidget::PageRangeWidget(QWidget* parent, int count, int current, int mode)
    : QWidget(parent), currentPage(current), pageCount(count) {
    setObjectName(QStringLiteral("PageRangeWidget"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_4"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QGridLayout();
    inner->setObjectName(QStringLiteral("gridLayout_3"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(inner, 0, 0);
    groupBox_ = new QGroupBox(this);
    groupBox_->setObjectName(QStringLiteral("groupBox_3"));
    groupBox_->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    inner->addWidget(groupBox_, 0, 0);
    auto* grid = new QGridLayout(groupBox_);
    grid->setObjectName(QStringLiteral("gridLayout"));
    rbPages_ = new QRadioButton(groupBox_);
    rbPages_->setObjectName(QStringLiteral("rb_pagesfromandto"));
    lineEdit_ = new QLineEdit(groupBox_);
    lineEdit_->setObjectName(QStringLiteral("lineEdit"));
    rbAll_ = new QRadioButton(groupBox_);
    rbAll_->setObjectName(QStringLiteral("rb_all"));
    sampleLabel_ = new QLabel(groupBox_);
    sampleLabel_->setObjectName(QStringLiteral("label_3"));
    rbCurrent_ = new QRadioButton(groupBox_);
    rbCurrent_->setObjectName(QStringLiteral("rb_current"));
    rbCurrentView_ = new QRadioButton(groupBox_);
    rbCurrentView_->setObjectName(QStringLiteral("rb_currentview"));
    comboBoxEvenOdd_ = new QComboBox(groupBox_);
    comboBoxEvenOdd_->setObjectName(QStringLiteral("comboBox_EvenOdd"));
    // Three blank entries reserve the indexes, and RetranslateUi fills in their texts. The order
    // all, even, odd must match the subset values 0, 1 and 2.
    comboBoxEvenOdd_->addItems({QString(), QString(), QString()});
    grid->addWidget(rbPages_, 0, 0);
    grid->addWidget(lineEdit_, 0, 1);
    grid->addWidget(rbAll_, 1, 0);
    grid->addWidget(sampleLabel_, 1, 1);
    grid->addWidget(rbCurrent_, 2, 0, 1, 2);
    grid->addWidget(rbCurrentView_, 3, 0, 1, 2);
    auto* row = new QHBoxLayout();
    row->addWidget(comboBoxEvenOdd_);
    row->addItem(new QSpacerItem(329, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(row, 4, 0, 1, 2);
    RetranslateUi();
    rbAll_->setChecked(true);

    rangeText_ = AllPagesText();
    lineEdit_->setText(rangeText_);
    lastAccepted_ = rangeText_;
    subset_ = 0;
    comboBoxEvenOdd_->setCurrentIndex(0);
    pageList_ = ParsePageRange(rangeText_);

    connect(rbCurrent_, &QRadioButton::clicked, this, &PageRangeWidget::rb_current);
    connect(rbAll_, &QRadioButton::clicked, this, &PageRangeWidget::rb_all);
    connect(rbPages_, &QRadioButton::clicked, this, &PageRangeWidget::rb_pagesfromandto);
    connect(rbCurrentView_, &QRadioButton::clicked, this, &PageRangeWidget::rb_currentview);
    connect(lineEdit_, &QLineEdit::textEdited, this, &PageRangeWidget::line_textEdited);
    // Connected before evenOddChanged because Qt calls slots in connection order: subset_ is
    // already up to date when listeners hear of the change.
    connect(comboBoxEvenOdd_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PageRangeWidget::updateTextAndBoxIndex);
    connect(comboBoxEvenOdd_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PageRangeWidget::evenOddChanged);

    // setChecked emits no clicked signal, so the slot is called by hand. The widget thus starts on
    // the typed range, filled with all pages.
    rbPages_->setChecked(true);
    rb_pagesfromandto();
    rbCurrentView_->setVisible(false);
    // Options are hidden, not removed, so OptionButton and SelectOption still reach them in every
    // mode.
    if (mode == 1)
        rbAll_->setVisible(false);
    else if (mode == 2)
        rbCurrent_->setVisible(false);
    else if (mode == 4)
        rbCurrentView_->setVisible(true);
    UpdateSubsetEnabled();
}

PageRangeWidget::~PageRangeWidget() = default;

void PageRangeWidget::RetranslateUi() {
    groupBox_->setTitle(tr("Page Range"));
    rbPages_->setText(tr("Pages"));
    rbAll_->setText(tr("All pages"));
    sampleLabel_->setText(tr("Sample: 1,6-8,12"));
    rbCurrent_->setText(tr("Current page"));
    rbCurrentView_->setText(tr("Current page view"));
    comboBoxEvenOdd_->setItemText(0, tr("All pages in range"));
    comboBoxEvenOdd_->setItemText(1, tr("Even pages"));
    comboBoxEvenOdd_->setItemText(2, tr("Odd pages"));
}

void PageRangeWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

QRadioButton* PageRangeWidget::OptionButton(int option) const {
    switch (option) {
    case 0: return rbCurrent_;
    case 1: return rbAll_;
    case 2: return rbPages_;
    case 4: return rbCurrentView_;
    default: return nullptr;
    }
}

QString PageRangeWidget::AllPagesText() const {
    if (pageCount >= 2)
        return QStringLiteral("1-") + QString::number(pageCount);
    // A single page is "1" and not "1-1", because ValidateRangeText wants the first number of a
    // span to be below the second.
    return pageCount == 1 ? QStringLiteral("1") : QString();
}

void PageRangeWidget::rb_pagesfromandto() {
    lineEdit_->setEnabled(true);
    // rb_current leaves rangeText_ alone, so coming back from it restores the earlier range.
    // setText does not emit textEdited, hence the explicit parse below.
    lineEdit_->setText(rangeText_);
    pageList_ = ParsePageRange(rangeText_);
    UpdateSubsetEnabled();
    emit radioButtonClickedSelectPages();
}

void PageRangeWidget::rb_all() {
    lineEdit_->setEnabled(false);
    comboBoxEvenOdd_->setEnabled(true);
    rangeText_ = AllPagesText();
    lineEdit_->setText(rangeText_);
    lastAccepted_ = rangeText_;
    pageList_ = ParsePageRange(rangeText_);
    UpdateSubsetEnabled();
    emit radioButtonClickedAll();
}

void PageRangeWidget::rb_current() {
    lineEdit_->setEnabled(false);
    comboBoxEvenOdd_->setEnabled(false);
    // Index 0 also resets subset_ through updateTextAndBoxIndex; otherwise a leftover "Even pages"
    // would filter out a current page 5 when GetPages uses the box's choice.
    comboBoxEvenOdd_->setCurrentIndex(0);
    // Only the visible text changes, with the 0-based currentPage 4 shown as 5; rangeText_ and
    // pageList_ keep the previous range.
    if (pageCount > 0)
        lineEdit_->setText(QString::number(currentPage + 1));
    emit radioButtonClickedCurrent();
}

void PageRangeWidget::rb_currentview() {
    lineEdit_->setEnabled(false);
    lineEdit_->setText(QString::number(currentPage + 1));
    // Unlike rb_current, this replaces the stored range, so switching to Pages afterwards shows
    // this one page. A one-page list also makes UpdateSubsetEnabled turn the even/odd box off.
    rangeText_ = lineEdit_->text();
    pageList_ = ParsePageRange(rangeText_);
    UpdateSubsetEnabled();
    emit radioButtonClickedCurrentView();
}

void PageRangeWidget::SelectOption(int option) {
    QRadioButton* button = OptionButton(option);
    if (!button)
        return;
    // Checking the button from code does not run its slot, so the matching one is called below.
    button->setChecked(true);
    switch (option) {
    case 0: rb_current(); break;
    case 1: rb_all(); break;
    case 2: rb_pagesfromandto(); break;
    case 4: rb_currentview(); break;
    }
}

void PageRangeWidget::line_textEdited(const QString& str) {
    // One foreign character, typed or pasted, brings back the whole last accepted text. Restoring
    // it does not call this slot again, since setText emits no textEdited.
    if (OnlyRangeCharacters(str))
        lastAccepted_ = str;
    else
        lineEdit_->setText(lastAccepted_);
    // The result is not used: a half-typed "3-" stays in the field while rangeText_ and pageList_
    // keep the last valid range.
    ValidateRangeText();
    UpdateSubsetEnabled();
    emit finishedEditing();
}

void PageRangeWidget::updateTextAndBoxIndex() {
    const int index = comboBoxEvenOdd_->currentIndex();
    subset_ = index == 0 ? 0 : index == 1 ? 1 : 2;
}

void PageRangeWidget::SetSubset(int subset) {
    comboBoxEvenOdd_->setCurrentIndex(subset == 1 || subset == 2 ? subset : 0);
}

void PageRangeWidget::SetRangeText(const QString& text) {
    if (text.isEmpty())
        return;
    // Stored without a check; pageList_ follows when the text is next parsed.
    rangeText_ = text;
    lineEdit_->setText(text);
}

void PageRangeWidget::SetPages(const QList<int>* pages) {
    if (pages) {
        // Indexes 0, 2 and 3 become "1,3,4"; neighbours are not joined into spans.
        QStringList parts;
        for (int page : *pages)
            parts << QString::number(page + 1);
        rangeText_ = parts.join(QLatin1Char(','));
        lineEdit_->setText(rangeText_);
        lastAccepted_ = rangeText_;
        rbPages_->setChecked(true);
        lineEdit_->setEnabled(true);
        pageList_ = *pages;
    }
    UpdateSubsetEnabled();
}

void PageRangeWidget::UpdateSubsetEnabled() {
    bool even = false, odd = false;
    for (int value : pageList_) {
        (value % 2 == 0 ? even : odd) = true;
        if (even && odd)
            break;
    }
    // Pages 2, 4 and 6 leave nothing to narrow, and neither does a single page or an empty list.
    // The index returns to 0 before the box is disabled, so a stale choice cannot stay in subset_.
    if (even && odd) {
        comboBoxEvenOdd_->setEnabled(true);
    } else {
        comboBoxEvenOdd_->setCurrentIndex(0);
        comboBoxEvenOdd_->setEnabled(false);
    }
}

bool PageRangeWidget::ValidateRangeText() {
    const QString text = lineEdit_->text().simplified();
    // With 12 pages two digits are allowed, so "123" and also "007" are refused before the text is
    // parsed. The max keeps the minus sign of a negative count from being counted as a digit.
    const int countDigits = QString::number(std::max(pageCount, 0)).size();
    if (LongestDigitRun(text) > countDigits)
        return false;
    bool ok = false;
    const QList<int> parsed = ParsePageRange(text, &ok);
    if (!ok)
        return false;
    for (int page : parsed)
        if (page > pageCount)
            return false;
    bool lastWasSeparator = false;
    // Blanks leave the flag as it is, so "1, ,3" fails just like "1,,3".
    for (QChar c : text) {
        if (c == QLatin1Char(' '))
            continue;
        const bool separator = c == QLatin1Char('-') || c == QLatin1Char(',');
        if (separator && lastWasSeparator)
            return false;
        lastWasSeparator = separator;
    }
    auto isSeparator = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char(','); };
    // The empty test must come first, because front and back need at least one character.
    if (text.isEmpty() || isSeparator(text.front()) || isSeparator(text.back()))
        return false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('-'))
            continue;
        // Each dash needs a number on both sides, the first one smaller: "2-5" passes, "5-2" and
        // "4-4" fail.
        const long long first = NumberBeside(text, i - 1, -1);
        const long long second = NumberBeside(text, i + 1, 1);
        if (first < 0 || second < 0 || first >= second)
            return false;
    }
    // Reached only after every check has passed; a failed call changes none of the stored fields.
    rangeText_ = text;
    if (parsed != pageList_)
        pageList_ = parsed;
    lastAccepted_ = rangeText_;
    return true;
}

bool PageRangeWidget::CheckPageRange() {
    if (ValidateRangeText())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Warning"), tr("Page Range input is incorrect"), QMessageBox::Ok, this);
    box.exec();
    // exec blocks until the box is closed, so the focus is set after it and lands in the field.
    lineEdit_->setFocus();
    return false;
}

int PageRangeWidget::GetRangeMode() const {
    if (rbPages_->isChecked())
        return 2;
    if (rbCurrent_->isChecked())
        return 0;
    if (rbCurrentView_->isChecked())
        return 4;
    return 1;
}

QString PageRangeWidget::GetPages(QList<int>& pages, int subset) {
    pages.clear();
    QString source;
    if (rbPages_->isChecked())
        source = rangeText_;
    else if (rbCurrent_->isChecked() || rbCurrentView_->isChecked())
        source = QString::number(currentPage + 1);
    else
        source = QStringLiteral("1-") + QString::number(pageCount);
    bool ok = false;
    pageList_ = ParsePageRange(source, &ok);
    // From here on subset_ replaces 3, so the filter below needs to know only 0, 1 and 2; another
    // value admits no page.
    if (subset == 3)
        subset = subset_;
    if (ok) {
        for (int page : pageList_) {
            // Parity is tested on the 1-based number. For "1-5", subset 1 gives indexes 1 and 3
            // with the text "2,4", and subset 2 gives 0, 2 and 4 with "1,3,5".
            const bool admit = subset == 0 || (subset == 1 && page % 2 == 0) || (subset == 2 && page % 2 == 1);
            if (admit)
                pages.append(page - 1);
        }
    }
    // A failed parse and a filter that leaves no page both end here, with an empty list and an
    // empty text.
    if (pages.isEmpty())
        return QString();
    if (subset == 0)
        return source;
    QStringList parts;
    for (int page : pages)
        parts << QString::number(page + 1);
    return parts.join(QLatin1Char(','));
}
