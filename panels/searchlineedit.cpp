/*
 * Places small tool buttons over the ends of a line edit and keeps them there as it is resized.
 * The constructor creates either the options button or the clear button, never both, and later
 * code tells the two forms apart by which pointer is set. The search button reuses the line edit's
 * own returnPressed signal, so an owner needs only one connection for button and keyboard.
 */
#include "panels/searchlineedit.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

#include "app/theme/thememanager.h"

// Above 144 dpi the larger button sizes and padding are used. The choice is made once here and is
// not revised later.
SearchLineEdit::SearchLineEdit(QWidget* parent, bool withOptions)
    : QLineEdit(parent), highResolution_(logicalDpiX() > 144), withOptions_(withOptions) {
    searchButton_ = new QToolButton(this);
    const QString dark = QStringLiteral("QToolButton { border-image: url(:/toolbar/icons/dark/search.svg); }");
    const QString normal = QStringLiteral("QToolButton { border-image: url(:/toolbar/icons/normal/search.svg); }");
    if (auto theme = ThemeManager::Instance())
        theme->SetStyleSheet(searchButton_, dark, normal);
    else
        searchButton_->setStyleSheet(normal);
    searchButton_->setFixedSize(highResolution_ ? QSize(20, 20) : QSize(14, 14));
    searchButton_->setCursor(Qt::ArrowCursor);
    connect(searchButton_, &QToolButton::clicked, this, &SearchLineEdit::ReturnPressed);

    if (withOptions_) {
        optionsButton_ = new QToolButton(this);
        optionsButton_->setCursor(Qt::ArrowCursor);
        optionsButton_->setStyleSheet(QStringLiteral("QToolButton { border-image: url(:/icons/png/empty.png); }"));
        optionsButton_->setPopupMode(QToolButton::InstantPopup);
        optionsMenu_ = new QMenu(optionsButton_);
        caseSensitive_ = optionsMenu_->addAction(tr("Case Sensitive"));
        includeComments_ = optionsMenu_->addAction(tr("Include Comments"));
        wholeWords_ = optionsMenu_->addAction(tr("Whole Words Only"));
        for (QAction* action : {caseSensitive_, includeComments_, wholeWords_})
            action->setCheckable(true);
        optionsButton_->setMenu(optionsMenu_);
    } else {
        clearButton_ = new QToolButton(this);
        clearButton_->setStyleSheet(
            QStringLiteral("QToolButton { border-image: url(:/icons/png/close-icon-mono.png); }"));
        clearButton_->setCursor(Qt::ArrowCursor);
        clearButton_->setFixedSize(highResolution_ ? QSize(22, 22) : QSize(16, 16));
        clearButton_->hide();
        connect(clearButton_, &QToolButton::clicked, this, &SearchLineEdit::clearText);
        // textChanged also fires for text set from code, so the clear button appears whenever
        // there is something to clear.
        connect(this, &QLineEdit::textChanged, this, &SearchLineEdit::updateCloseButton);
    }
    // The side padding keeps the text from running under the buttons.
    setStyleSheet(highResolution_ ? QStringLiteral("QLineEdit {padding: 0 22px;} ")
                                  : QStringLiteral("QLineEdit {padding: 0 16px;} "));
}

SearchLineEdit::~SearchLineEdit() = default;

bool SearchLineEdit::IsCaseSensitive() const {
    return caseSensitive_ && caseSensitive_->isChecked();
}

bool SearchLineEdit::IsIncludeComments() const {
    return includeComments_ && includeComments_->isChecked();
}

bool SearchLineEdit::IsWholeWordsOnly() const {
    return wholeWords_ && wholeWords_->isChecked();
}

void SearchLineEdit::updateCloseButton(const QString& text) {
    if (clearButton_)
        clearButton_->setVisible(!text.isEmpty());
}

void SearchLineEdit::ReturnPressed() {
    emit returnPressed();
}

// Only the button emits ClearText; deleting the text by hand does not. The line is already empty
// when the signal's receivers run.
void SearchLineEdit::clearText() {
    clear();
    emit ClearText();
}

void SearchLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const QRect r = rect();
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    searchButton_->move(r.left() + frame + 2, (r.bottom() - (highResolution_ ? 17 : 13)) / 2);
    QToolButton* right = optionsButton_ ? optionsButton_ : clearButton_;
    const int size = optionsButton_ ? (highResolution_ ? 42 : 22) : (highResolution_ ? 22 : 16);
    right->move(r.right() - size - frame, (r.bottom() + 1 - size) / 2);
}
