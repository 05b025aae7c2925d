// The Search panel: the user's search text and options go to the tab page as one request; the
// hits it answers with are listed with their page and line. In search-and-redact mode the rows
// carry check boxes and the checked hits are handed back for redaction marks.
#pragma once

#include <QList>
#include <QWidget>

#include "document/searchhit.h"
#include "panels/documentpanel.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class SearchLineEdit;
class QTabPage;

class SearchFormTab : public QWidget, public DocumentPanel {
    Q_OBJECT
public:
    explicit SearchFormTab(QWidget* parent);
    ~SearchFormTab() override;

    void SetSearchMode();
    void SetRedactionMode();
    void ClearResults();
    void ShowResults(QList<search_st_t> hits);
    // Makes the row of hit the current one and scrolls it into view; a hit not listed clears
    // the current row.
    void MarkHit(const search_st_t& hit);

    bool IsRedactionMode() const { return redactionMode_; }
    int CheckedCount() const { return checkedCount_; }
    const QList<search_st_t>& Hits() const { return hits_; }
    // The rich text shown in a row for a hit.
    static QString RowText(const search_st_t& hit);

    SearchLineEdit* LineEdit() const { return lineEdit_; }
    QCheckBox* CaseSensitiveBox() const { return caseSensitive_; }
    QCheckBox* IncludeCommentsBox() const { return includeComments_; }
    QCheckBox* WholeWordsBox() const { return wholeWords_; }
    QListWidget* List() const { return list_; }
    QLabel* CountLabel() const { return countLabel_; }
    QLabel* TitleLabel() const { return titleLabel_; }
    QPushButton* CheckAllButton() const { return checkAll_; }
    QPushButton* MarkButton() const { return mark_; }

    // Works on the tab's document: a search lists every hit of the whole document, a chosen
    // row goes to its hit, and the checked hits are marked for redaction; Find Next and Find
    // Previous walking the listed hits mark the row of the hit shown.
    void Attach(QTabPage* tab);
    // Every hit of the document, listed; the document keeps the search for the walk through
    // the hits.
    void SearchDocument(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments);

signals:
    void searchAll(QString text, bool is_CaseSensitive, bool is_WholeWord, bool is_IncludeComments);
    void GotoSearchResult(search_st_t t);
    void CreateNewRedact(QList<search_st_t> pList);

public slots:
    void findReturnPressed();
    void clearText();
    void itemClicked(QListWidgetItem* item);
    void itemActivated(QListWidgetItem* item);
    void pushButton_check_all();
    void pushButton_mark();

protected:
    // The search runs over the document when asked: nothing to load.
    void SetDocument(QPDFDocument*) override {}
    // Made the current panel, it starts a new search.
    void BecameCurrent() override { SetSearchMode(); }
    void changeEvent(QEvent* event) override;

private:
    void MarkForRedaction(const QList<search_st_t>& hits);

    QTabPage* tab_ = nullptr;
    void RetranslateForm();
    void SetCountText(int count);
    void UpdateMarkButton();
    // A changed option searches again at once for the text last searched.
    void OptionToggled();

    QLabel* titleLabel_ = nullptr;
    QGroupBox* groupBox_ = nullptr;
    SearchLineEdit* lineEdit_ = nullptr;
    QCheckBox* caseSensitive_ = nullptr;
    QCheckBox* includeComments_ = nullptr;
    QCheckBox* wholeWords_ = nullptr;
    QFrame* frame_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* checkAll_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* mark_ = nullptr;

    QList<search_st_t> hits_;
    bool redactionMode_ = false;
    bool nextPressChecksAll_ = true;
    int checkedCount_ = 0;
    bool searched_ = false;  // the list shows the hits of a search of the line's text
};
