// Text search: the document model finds the hits (model/documentsearch.h) on the pages the view
// prepares and places them on; the view marks them and brings a hit into view.
#include <QScrollArea>
#include <QScrollBar>

#include "document/documentservices.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "model/documentsearch.h"

// Lets the model search the view's pages by index. A page without a widget gives a null text
// source and an empty hit rectangle, so an index below Count() does not promise a page with text.
class QPDFDocument::SearchPeer : public SearchPages {
public:
    explicit SearchPeer(QPDFDocument* view) : view_(view) {}
    int Count() override { return view_->AllPages().size(); }
    CPDF_Page* TextSource(int index, bool withShapes) override {
        PageWidget* page = view_->PageAt(index);
        return page ? page->TextSource(withShapes) : nullptr;
    }
    QRect HitRect(int index, const CFX_FloatRect& rect) override {
        PageWidget* page = view_->PageAt(index);
        return page ? page->HitRect(rect) : QRect();
    }

private:
    QPDFDocument* view_;
};

// The peer is made on first use and handed to the model before its search is returned. Searches
// from the view therefore go through here, not through model_->Search() directly. The view owns
// the peer; the model receives a plain pointer.
DocumentSearch& QPDFDocument::Search() {
    if (!searchPeer_) {
        searchPeer_ = std::make_unique<SearchPeer>(this);
        model_->SetSearchPages(searchPeer_.get());
    }
    return model_->Search();
}

void QPDFDocument::SearchAll(QList<search_st_t>& results, const QString& text, int matchCase, bool wholeWord,
                             bool) {
    Search().SearchAll(results, text, matchCase != 0, wholeWord);
    // Searching can leave many pages loaded, so with memoryUsage_ at 0 the cache is emptied before
    // the marks are repainted.
    if (memoryUsage_ == 0)
        ClearCache();
    MarkSearch(text, matchCase != 0, wholeWord);
}

void QPDFDocument::MarkSearch(const QString& text, bool matchCase, bool wholeWord) {
    // Repeating the same search neither repaints nor advances the generation, which counts real
    // changes of the marks.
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
    // An empty text means no panel search is set; the caller's variables are then left untouched.
    if (panelSearchText_.isEmpty())
        return false;
    text = panelSearchText_;
    caseSensitive = panelSearchCase_;
    wholeWord = panelSearchWhole_;
    includeComments = panelSearchComments_;
    return true;
}

bool QPDFDocument::ShowFound(bool found, const QString& text, bool matchCase, bool wholeWord) {
    // A miss clears the marks by setting empty text with both options off. Always using the same
    // cleared state means that a second miss in a row causes no repaint.
    MarkSearch(found ? text : QString(), found && matchCase, found && wholeWord);
    return found;
}

bool QPDFDocument::FindNext(const QString& text, search_st_t& hit, int matchCase, bool wholeWord, bool) {
    // The search starts from the current page, and true makes it run forward; FindPrevious passes
    // false.
    const bool found = Search().Find(text, Current() ? currentPage_ : -1, true, matchCase != 0, wholeWord, hit);
    return Current() ? ShowFound(found, text, matchCase != 0, wholeWord) : false;
}

bool QPDFDocument::FindPrevious(const QString& text, search_st_t& hit, int matchCase, bool wholeWord, bool) {
    const bool found = Search().Find(text, Current() ? currentPage_ : -1, false, matchCase != 0, wholeWord, hit);
    return Current() ? ShowFound(found, text, matchCase != 0, wholeWord) : false;
}

void QPDFDocument::GotoSearchResult(const search_st_t& hit, int align) {
    const int p = hit.page;
    PageWidget* page = PageAt(p);
    if (!page)
        return;
    // Painting is held back until the end, so the intermediate moves below do not flicker.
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
    // Puts the hit 100 pixels below the top of the viewport. With hit.top 200, zoom 1.5 and the
    // page at 1000, the result is 100 - 300 - 1000 = -1200. A hit near the start would give a
    // positive value, which is cut to 0 so that no gap opens above the view.
    const int targetY = std::min(0, 100 - qRound(hit.top * z) - P);
    // The view scrolls by moving to negative positions, so its visible part starts at (-x, -y).
    // The two extra pixels on each side let an area that just overlaps the edge still count as
    // fitting.
    QRect viewport(-x(), -y(), ViewportWidth(), ViewportHeight());
    viewport.adjust(-2, -2, 2, 2);
    QRect area = singlePage_ ? page->geometry()
                             : QRect(PageRect(0).topLeft(), PageRect(pages_.size() - 1).bottomRight());
    // When the page, or in continuous mode the whole run of pages, is already visible, the view
    // stays where it is.
    const bool fits = viewport.contains(area);
    if (!fits)
        move(0, targetY);
    QScrollBar* horizontal = ScrollArea() && ScrollArea()->ScrollWidget()
                                 ? ScrollArea()->ScrollWidget()->horizontalScrollBar()
                                 : nullptr;
    int targetX = x();
    // Centres the chosen edge of the hit: a viewport 800 wide and an edge at 700 give -300. A
    // horizontal bar already at its maximum keeps the present x, read after the move above.
    if (!horizontal || horizontal->value() != horizontal->maximum())
        targetX = std::min(0, ViewportWidth() / 2 - a);
    page->ShowSearchResult(hit);
    currentPage_ = p;
    if (singlePage_) {
        // GoToPage comes before the move, so the final position is that of the hit and not that of
        // the page.
        GoToPage(p, false);
        if (!fits)
            move(targetX, targetY);
        page->ShowSearchResult(hit);
    } else {
        if (!fits) {
            GoToPage(p, false);
            move(targetX, targetY);
        }
        currentPage_ = p;
        page->ShowSearchResult(hit);
        if (ScrollArea())
            ScrollArea()->SyncScrollBars();
    }
    // Noted after all moves, so it records the offset the view really ended at.
    NoteAskedPlace(-y());
    setUpdatesEnabled(true);
    emit searchResultShown(hit);
}
