// Text search over the document's pages.
#include <QScrollArea>
#include <QScrollBar>

#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "document/pagecommands.h"

void QPDFDocument::SearchAll(QList<search_st_t>& results, const QString& text, int matchCase, bool wholeWord,
                             bool includeComments) {
    const int before = results.size();
    for (PageWidget* p : AllPages())
        RunPageCommand(p, PageCmd::SearchPage, results, text, matchCase != 0, wholeWord, includeComments);
    for (int i = before; i < results.size(); ++i) {
        results[i].matchCase = matchCase != 0;
        results[i].wholeWord = wholeWord;
    }
    if (memoryUsage_ == 0)
        ClearCache();
    MarkSearch(text, matchCase != 0, wholeWord);
}

void QPDFDocument::MarkSearch(const QString& text, bool matchCase, bool wholeWord) {
    if (text == searchMarks_.text && matchCase == searchMarks_.matchCase && wholeWord == searchMarks_.wholeWord)
        return;
    searchMarks_.text = text;
    searchMarks_.matchCase = matchCase;
    searchMarks_.wholeWord = wholeWord;
    ++searchMarks_.generation;
    RepaintAllPages();
}

void QPDFDocument::SetPanelSearch(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments) {
    panelSearchText_ = text;
    panelSearchCase_ = caseSensitive;
    panelSearchWhole_ = wholeWord;
    panelSearchComments_ = includeComments;
}

bool QPDFDocument::PanelSearch(QString& text, bool& caseSensitive, bool& wholeWord, bool& includeComments) const {
    if (panelSearchText_.isEmpty())
        return false;
    text = panelSearchText_;
    caseSensitive = panelSearchCase_;
    wholeWord = panelSearchWhole_;
    includeComments = panelSearchComments_;
    return true;
}

void QPDFDocument::ResetSearchIfChanged(const QString& text, int matchCase, bool wholeWord) {
    if (text == searchText_ && wholeWord == lastHit_.wholeWord && (matchCase != 0) == lastHit_.matchCase)
        return;
    lastHit_ = search_st_t();
    lastHit_.top = 0;
    searchText_ = text;
    lastHit_.matchCase = matchCase != 0;
    lastHit_.wholeWord = wholeWord;
}

bool QPDFDocument::FinishFind(bool found, search_st_t& hit, int matchCase, bool wholeWord) {
    if (!found) {
        searchText_.clear();  // the next search starts afresh
        MarkSearch(QString(), false, false);
        return false;
    }
    MarkSearch(searchText_, matchCase != 0, wholeWord);
    lastHit_.matchCase = matchCase != 0;
    lastHit_.wholeWord = wholeWord;
    hit = lastHit_;
    return true;
}

bool QPDFDocument::FindNext(const QString& text, search_st_t& hit, int matchCase, bool wholeWord,
                            bool includeComments) {
    ResetSearchIfChanged(text, matchCase, wholeWord);
    if (!Current())
        return false;
    bool found = false;
    for (int i = currentPage_; i < pages_.size() && !found; ++i) {
        const int start = i == currentPage_ && lastHit_.page == i ? lastHit_.index + 1 : -1;
        found = RunPageCommand(PageAt(i), PageCmd::FindNextOnPage, lastHit_, start, text, matchCase != 0, wholeWord, includeComments);
    }
    for (int i = 0; i <= currentPage_ && !found; ++i)
        found = RunPageCommand(PageAt(i), PageCmd::FindNextOnPage, lastHit_, -1, text, matchCase != 0, wholeWord, includeComments);
    return FinishFind(found, hit, matchCase, wholeWord);
}

bool QPDFDocument::FindPrevious(const QString& text, search_st_t& hit, int matchCase, bool wholeWord,
                                bool includeComments) {
    ResetSearchIfChanged(text, matchCase, wholeWord);
    if (!Current())
        return false;
    bool found = false;
    for (int i = currentPage_; i >= 0 && !found; --i) {
        const int start = i == currentPage_ && lastHit_.page == i ? lastHit_.index + 1 : -1;
        found = RunPageCommand(PageAt(i), PageCmd::FindPreviousOnPage, lastHit_, start, text, matchCase != 0, wholeWord, includeComments);
    }
    for (int i = pages_.size() - 1; i >= 0 && !found; --i)
        found = RunPageCommand(PageAt(i), PageCmd::FindPreviousOnPage, lastHit_, -1, text, matchCase != 0, wholeWord, includeComments);
    return FinishFind(found, hit, matchCase, wholeWord);
}

void QPDFDocument::GotoSearchResult(const search_st_t& hit, int align) {
    const int p = hit.page;
    PageWidget* page = PageAt(p);
    if (!page)
        return;
    setUpdatesEnabled(false);
    const double z = zoom_;
    const QRect R(int(hit.rect.left() * z), int(hit.rect.top() * z), int(hit.rect.width() * z),
                  int(hit.rect.height() * z));
    const int P = page->y();
    int a = 0;
    if (align == 1)
        a = R.left();
    else if (align == 2)
        a = R.right();
    else if (align == Qt::AlignCenter)
        a = R.center().x();
    const int targetY = std::min(0, 100 - qRound(hit.top * z) - P);
    QRect viewport(-x(), -y(), ViewportWidth(), ViewportHeight());
    viewport.adjust(-2, -2, 2, 2);
    QRect area = singlePage_ ? page->geometry()
                             : QRect(PageRect(0).topLeft(), PageRect(pages_.size() - 1).bottomRight());
    const bool fits = viewport.contains(area);
    if (!fits)
        move(0, targetY);
    QScrollBar* horizontal =
        scrollArea_ && scrollArea_->ScrollWidget() ? scrollArea_->ScrollWidget()->horizontalScrollBar() : nullptr;
    int targetX = x();
    if (!horizontal || horizontal->value() != horizontal->maximum())
        targetX = std::min(0, ViewportWidth() / 2 - a);
    RunPageCommand(page, PageCmd::ShowSearchResult, hit);
    currentPage_ = p;
    if (singlePage_) {
        GoToPage(p, false);
        if (!fits)
            move(targetX, targetY);
        RunPageCommand(page, PageCmd::ShowSearchResult, hit);
    } else {
        if (!fits) {
            GoToPage(p, false);
            move(targetX, targetY);
        }
        currentPage_ = p;
        RunPageCommand(page, PageCmd::ShowSearchResult, hit);
        if (scrollArea_)
            scrollArea_->SyncScrollBars();
    }
    setUpdatesEnabled(true);
    emit searchResultShown(hit);
}
