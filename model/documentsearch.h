// Text search over the document's engine pages: every hit of a text, and a find that walks the
// hits one at a time from a page, forward or back, wrapping at the document's ends. The pages are
// read through SearchPages, which a view answers (it prepares its pages and knows where a hit
// stands on a page as shown); marking the hits and bringing one into view are the view's.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include "engine/core/fx_coordinates.h"
#include "model/searchhit.h"

class CPDF_Page;
class IPDF_TextPage;

class SearchPages {
public:
    virtual ~SearchPages() = default;
    virtual int Count() = 0;
    // The page's engine page with its content parsed, ready for its text to be read; null when
    // the engine has none. A find (withShapes) also has the page's annotations loaded.
    virtual CPDF_Page* TextSource(int index, bool withShapes) = 0;
    // A page-space rectangle as the page shows it at zoom 1, in pixels from its top left.
    virtual QRect HitRect(int index, const CFX_FloatRect& rect) = 0;
};

class DocumentSearch {
public:
    void SetPages(SearchPages* pages) { pages_ = pages; }
    // The next find starts afresh.
    void Restart() {
        findText_.clear();
        lastHit_ = search_st_t();
    }

    // Appends every text hit of every page, each with the line around it, in page order.
    void SearchAll(QList<search_st_t>& results, const QString& text, bool matchCase, bool wholeWord);
    // The hit after (forward) or before the last one found, looked for from the page `from` on
    // and around the document; a new text or new options start again at the page's first (or
    // last) hit. False when there is none, and the next find starts afresh; with `from` < 0 (no
    // page) false, and the find keeps its place.
    bool Find(const QString& text, int from, bool forward, bool matchCase, bool wholeWord, search_st_t& hit);

private:
    bool FindOnPage(int index, int after, bool forward, const QString& text, bool matchCase, bool wholeWord,
                    search_st_t& hit);

    SearchPages* pages_ = nullptr;
    QString findText_;
    search_st_t lastHit_;
};

// The line of text around a hit rectangle (page space) with the match wrapped in <b> and </b> and
// every other character escaped for rich text.
QString SearchHitLine(const IPDF_TextPage& textPage, const CFX_FloatRect& hit, const QString& text, bool matchCase);
