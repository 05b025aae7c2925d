// A line edit with a search button inside its left edge and, inside its right edge, either a
// button that clears the text or a button with a menu of the search options.
#pragma once

#include <QLineEdit>

class QAction;
class QMenu;
class QToolButton;

class SearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    SearchLineEdit(QWidget* parent, bool withOptions);
    ~SearchLineEdit() override;

    // The option states of the menu; false without the options menu.
    bool IsCaseSensitive() const;
    bool IsIncludeComments() const;
    bool IsWholeWordsOnly() const;

    QToolButton* SearchButton() const { return searchButton_; }
    QToolButton* ClearButton() const { return clearButton_; }
    QToolButton* OptionsButton() const { return optionsButton_; }
    QAction* CaseSensitiveAction() const { return caseSensitive_; }
    QAction* IncludeCommentsAction() const { return includeComments_; }
    QAction* WholeWordsAction() const { return wholeWords_; }

signals:
    void ClearText();

public slots:
    void updateCloseButton(const QString& text);
    void ReturnPressed();
    void clearText();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool highResolution_ = false;
    bool withOptions_ = false;
    QToolButton* searchButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* optionsButton_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    QAction* caseSensitive_ = nullptr;
    QAction* includeComments_ = nullptr;
    QAction* wholeWords_ = nullptr;
};
