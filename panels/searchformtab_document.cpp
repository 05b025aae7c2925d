// The search panel over its tab's document.
#include "panels/searchformtab.h"

#include "document/qpdfdocument.h"
#include "tabs/qtabpage.h"

// Call it once, before the first search: the handlers use tab_ without testing it, and a second
// call would connect them again and run each search twice.
void SearchFormTab::Attach(QTabPage* tab) {
    tab_ = tab;
    connect(this, &SearchFormTab::searchAll, this, &SearchFormTab::SearchDocument);
    connect(this, &SearchFormTab::GotoSearchResult, this,
            [this](const search_st_t& hit) { tab_->Document()->GotoSearchResult(hit, 0); });
    connect(this, &SearchFormTab::CreateNewRedact, this, &SearchFormTab::MarkForRedaction);
    connect(tab->Document(), &QPDFDocument::searchResultShown, this, &SearchFormTab::MarkHit);
}

void SearchFormTab::SearchDocument(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments) {
    QPDFDocument* document = tab_->Document();
    ClearResults();
    QList<search_st_t> hits;
    // A search that ignores case passes the text in lower case, so "Total" is sought as "total".
    // SetPanelSearch below receives the text as typed, together with the option itself.
    document->SearchAll(hits, caseSensitive ? text : text.toLower(), caseSensitive ? 1 : 0, wholeWord,
                        includeComments);
    ShowResults(hits);
    document->SetPanelSearch(text, caseSensitive, wholeWord, includeComments);
}

void SearchFormTab::MarkForRedaction(const QList<search_st_t>& hits) {
    tab_->Document()->CreateNewRedact(hits);
    // The marks are an undoable edit: the window's title and commands follow.
    emit tab_->changeDoc();
}
