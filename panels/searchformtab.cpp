/*
 * Sends the search text and options out as the searchAll signal and lists the hits that come back
 * through ShowResults. Row i of the list always belongs to entry i of hits_, so the two are filled
 * and cleared together. Pressing or activating a row emits its hit. In redaction mode the check
 * state also records progress: unchecked, checked, and partially checked for hits already handed
 * over with CreateNewRedact. ShowResults appends, so ClearResults has to run before the hits of a
 * new search are shown.
 */
#include "panels/searchformtab.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/util/uitext.h"
#include "panels/searchlineedit.h"

SearchFormTab::SearchFormTab(QWidget* parent) : QWidget(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SearchFormTab"));
    resize(304, 571);
    auto* layout = new QVBoxLayout(this);
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("label_info"));
    layout->addWidget(titleLabel_);

    groupBox_ = new QGroupBox(this);
    groupBox_->setObjectName(QStringLiteral("groupBox"));
    auto* options = new QGridLayout(groupBox_);
    // Built without its own options menu, since the check boxes below hold the options; this form
    // has the clear button whose ClearText signal is connected further down.
    lineEdit_ = new SearchLineEdit(groupBox_, false);
    caseSensitive_ = new QCheckBox(tr("Case Sensitive"), groupBox_);
    includeComments_ = new QCheckBox(tr("Include Comments"), groupBox_);
    wholeWords_ = new QCheckBox(tr("Whole Words Only"), groupBox_);
    options->addWidget(lineEdit_, 0, 0);
    options->addWidget(caseSensitive_, 1, 0);
    options->addWidget(includeComments_, 2, 0);
    options->addWidget(wholeWords_, 3, 0);
    layout->addWidget(groupBox_);

    frame_ = new QFrame(this);
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Raised);
    auto* results = new QVBoxLayout(frame_);
    auto* head = new QHBoxLayout;
    countLabel_ = new QLabel(frame_);
    countLabel_->setObjectName(QStringLiteral("label"));
    checkAll_ = new QPushButton(frame_);
    checkAll_->setObjectName(QStringLiteral("pushButton_check_all"));
    head->addWidget(countLabel_);
    head->addStretch();
    head->addWidget(checkAll_);
    results->addLayout(head);
    list_ = new QListWidget(frame_);
    list_->setObjectName(QStringLiteral("searchList"));
    if (list_->spacing() == 0)
        list_->setSpacing(1);
    list_->setAlternatingRowColors(true);
    results->addWidget(list_);
    auto* bottom = new QHBoxLayout;
    mark_ = new QPushButton(frame_);
    mark_->setObjectName(QStringLiteral("pushButton_mark"));
    bottom->addStretch();
    bottom->addWidget(mark_);
    results->addLayout(bottom);
    layout->addWidget(frame_, 1);
    RetranslateForm();

    // The panel starts in plain search mode; SetRedactionMode shows both buttons.
    checkAll_->hide();
    mark_->hide();

    connect(lineEdit_, &QLineEdit::returnPressed, this, &SearchFormTab::findReturnPressed);
    connect(lineEdit_, &SearchLineEdit::ClearText, this, &SearchFormTab::clearText);
    connect(list_, &QListWidget::itemClicked, this, &SearchFormTab::itemClicked);
    connect(list_, &QListWidget::itemActivated, this, &SearchFormTab::itemActivated);
    // A press already goes to the hit, and activation covers the keyboard. The check state is
    // turned separately on the click, so in redaction mode one mouse click does both.
    connect(list_, &QListWidget::itemPressed, this, &SearchFormTab::itemActivated);
    connect(checkAll_, &QPushButton::pressed, this, &SearchFormTab::pushButton_check_all);
    connect(mark_, &QPushButton::pressed, this, &SearchFormTab::pushButton_mark);
    for (QCheckBox* box : {caseSensitive_, includeComments_, wholeWords_})
        connect(box, &QCheckBox::toggled, this, &SearchFormTab::OptionToggled);
    // Once the text is edited the list no longer answers to it, so changing an option must not
    // search for half-typed text. Return starts the next search.
    connect(lineEdit_, &QLineEdit::textEdited, this, [this] { searched_ = false; });
    ClearResults();
}

SearchFormTab::~SearchFormTab() = default;

void SearchFormTab::RetranslateForm() {
    setWindowTitle(tr("Search"));
    countLabel_->setText(QStringLiteral("0") + tr(" result"));
    checkAll_->setText(tr("Check All"));
    mark_->setText(tr("Mark Checked Results for Redaction"));
    groupBox_->setTitle(QString());
    titleLabel_->setText(tr("Search"));
}

void SearchFormTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateForm();
}

void SearchFormTab::findReturnPressed() {
    const QString text = lineEdit_->text();
    if (text.isEmpty())
        return;
    emit searchAll(text, caseSensitive_->isChecked(), wholeWords_->isChecked(), includeComments_->isChecked());
    // After the answer: showing it starts with clearing the list.
    searched_ = true;
}

void SearchFormTab::OptionToggled() {
    if (searched_ && !lineEdit_->text().isEmpty())
        findReturnPressed();
}

// The first matching row wins. Setting the current row from code emits neither itemPressed nor
// itemActivated, so marking a hit does not send the document to it again.
void SearchFormTab::MarkHit(const search_st_t& hit) {
    for (int i = 0; i < hits_.size(); ++i) {
        const search_st_t& h = hits_[i];
        // The rows of a whole-document search carry the hit's rectangle, not its position.
        const bool same = h.index >= 0 && hit.index >= 0 ? h.index == hit.index : h.rect == hit.rect;
        if (h.page == hit.page && h.isText == hit.isText && same) {
            list_->setCurrentRow(i);
            list_->scrollToItem(list_->item(i));
            return;
        }
    }
    list_->setCurrentRow(-1);
}

void SearchFormTab::clearText() {
    ClearResults();
}

// Clearing searched_ here also keeps a changed option from searching until the next explicit
// search. The mode and the text in the line are left as they are.
void SearchFormTab::ClearResults() {
    checkedCount_ = 0;
    searched_ = false;
    hits_.clear();
    list_->clear();
    checkAll_->setEnabled(false);
    mark_->setEnabled(false);
    SetCountText(0);
}

// Gives "1 result", "3 result(s)" and "5 results"; zero uses the same form as one.
void SearchFormTab::SetCountText(int count) {
    const QString suffix = count == 0 || count == 1 ? tr(" result") : count <= 4 ? tr(" result(s)") : tr(" results");
    countLabel_->setText(QString::number(count) + suffix);
}

QString SearchFormTab::RowText(const search_st_t& hit) {
    // The line of a text hit is rich text already: the page's characters escaped and the match
    // marked with <b>. A comment's text is plain and is escaped here.
    QString line = hit.isText ? hit.line : hit.line.toHtmlEscaped();
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Pages are counted from 0 in the hit and from 1 on screen, so page 4 is shown as 5.
    return QStringLiteral("<b>") + QString::number(hit.page + 1) + QStringLiteral("</b>&nbsp;&nbsp;") + line;
}

// No hits leaves the panel as it is, with the zero count set by ClearResults. The list is hidden
// while rows are added, so it is not redrawn for each one.
void SearchFormTab::ShowResults(QList<search_st_t> hits) {
    if (hits.isEmpty())
        return;
    list_->hide();
    hits_.append(hits);
    SetCountText(hits_.size());
    for (const search_st_t& hit : hits) {
        auto* item = new QListWidgetItem(list_);
        // The row's click handler alone turns the check state: a user-checkable item would be
        // toggled by the view as well, and a click on the box would undo itself.
        if (redactionMode_)
            item->setCheckState(Qt::Unchecked);
        auto* label = new QLabel(RowText(hit));
        label->setTextFormat(Qt::RichText);
        label->setCursor(Qt::PointingHandCursor);
        // The item has no text of its own, so the row takes its size from the label laid over it.
        item->setSizeHint(label->sizeHint());
        list_->setItemWidget(item, label);
    }
    // New rows start unchecked, so the next press has to check them.
    if (redactionMode_) {
        checkAll_->setEnabled(true);
        nextPressChecksAll_ = true;
        checkAll_->setText(tr("Check All"));
    } else {
        checkAll_->setEnabled(false);
    }
    list_->show();
}

void SearchFormTab::itemActivated(QListWidgetItem* item) {
    const int row = item ? list_->row(item) : -1;
    if (row >= 0 && row < hits_.size())
        emit GotoSearchResult(hits_[row]);
}

void SearchFormTab::UpdateMarkButton() {
    mark_->setEnabled(checkedCount_ > 0);
}

// A partially checked row has already been handed over and stays as it is. Unchecking a row turns
// the button back to checking all.
void SearchFormTab::itemClicked(QListWidgetItem* item) {
    if (!redactionMode_ || !item)
        return;
    switch (item->checkState()) {
    case Qt::PartiallyChecked:
        break;
    case Qt::Checked:
        item->setCheckState(Qt::Unchecked);
        --checkedCount_;
        checkAll_->setText(tr("Check All"));
        nextPressChecksAll_ = true;
        break;
    case Qt::Unchecked:
        item->setCheckState(Qt::Checked);
        ++checkedCount_;
        break;
    }
    UpdateMarkButton();
}

// Counts the checked rows afresh and skips those already handed over: with 5 rows, 2 of them
// handed over, checking all gives a count of 3.
void SearchFormTab::pushButton_check_all() {
    const bool check = nextPressChecksAll_;
    nextPressChecksAll_ = !check;
    checkAll_->setText(check ? tr("Uncheck All") : tr("Check All"));
    checkedCount_ = 0;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->checkState() != Qt::PartiallyChecked)
            item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
        if (item->checkState() == Qt::Checked)
            ++checkedCount_;
    }
    UpdateMarkButton();
}

// Hands over the checked hits in row order and makes their rows partially checked, so a second
// press cannot send them again. Rows left unchecked can still be chosen later.
void SearchFormTab::pushButton_mark() {
    QList<search_st_t> marked;
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        marked << hits_.value(i);
        item->setCheckState(Qt::PartiallyChecked);
        --checkedCount_;
    }
    if (!marked.isEmpty())
        emit CreateNewRedact(marked);
    mark_->setEnabled(false);
}

void SearchFormTab::SetSearchMode() {
    titleLabel_->setText(tr("Search"));
    redactionMode_ = false;
    // Unchecking a checked box fires OptionToggled, which may repeat the last search at once.
    // ClearResults therefore has to come later in this function, to remove those hits.
    includeComments_->setChecked(false);
    includeComments_->show();
    mark_->hide();
    checkAll_->hide();
    ClearResults();
    lineEdit_->setFocus(Qt::OtherFocusReason);
}

void SearchFormTab::SetRedactionMode() {
    titleLabel_->setText(UiText::SearchAndRedact());
    redactionMode_ = true;
    includeComments_->setChecked(false);
    // Hiding alone would not be enough: findReturnPressed reads the box whether it is visible or
    // not, so it is unchecked as well.
    includeComments_->hide();
    mark_->show();
    checkAll_->show();
    ClearResults();
    lineEdit_->setFocus(Qt::OtherFocusReason);
}
