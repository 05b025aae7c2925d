/*
 * Runs a text through the engine's page-text finder, either gathering the hits of the whole
 * document in one list or stepping from hit to hit. Both routes ask SearchPages for an engine
 * page, parse its text, run the finder over it and turn a hit's page-space rectangle into one on
 * the page as shown. Stepping keeps its place in findText_ and lastHit_: the next call resumes
 * from the hit found last, and a changed text or option drops it. SetSearchPages must supply the
 * pages first; without them a search ends with no hits.
 */
#include "model/documentsearch.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/page/cpdf_page.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"
#include "model/documentmodel.h"

namespace {

// The page's text, parsed; null when it has none.
std::unique_ptr<IPDF_TextPage> ParsedText(CPDF_Page* page) {
    if (!page)
        return nullptr;
    std::unique_ptr<IPDF_TextPage> text = IPDF_TextPage::CreateTextPage(page, 0);
    if (!text || !text->ParseTextPage())
        return nullptr;
    return text;
}

int FindFlags(bool matchCase, bool wholeWord) {
    return (matchCase ? FPDFTEXT_MATCHCASE : 0) | (wholeWord ? FPDFTEXT_MATCHWHOLEWORD : 0);
}

// Lowers the text when case does not count, so "Total" is looked for as "total". This goes
// together with FindFlags, which leaves the match-case flag out for the same call.
CFX_WideString Needle(const QString& text, bool matchCase) {
    return CFX_WideString::FromQString(matchCase ? text : text.toLower());
}

// Escapes a text for rich-text widgets and marks [start, start + length) bold.
QString MarkMatch(const QString& line, int start, int length) {
    // Clamping makes a match that runs past the line mark what is there: start 8 and length 5 in a
    // line of 10 characters leave a length of 2.
    start = qBound(0, start, line.size());
    length = qBound(0, length, line.size() - start);
    // The line is cut before it is escaped, because escaping lengthens it (an ampersand becomes
    // five characters) and would shift the offsets.
    return line.left(start).toHtmlEscaped() + "<b>" + line.mid(start, length).toHtmlEscaped() + "</b>" +
           line.mid(start + length).toHtmlEscaped();
}

}  // namespace

QString SearchHitLine(const IPDF_TextPage& textPage, const CFX_FloatRect& r, const QString& text, bool matchCase) {
    // The fallback line is whatever text stands in the hit's rectangle stretched 150 units to the
    // right. It begins at the hit's left edge, so the match is taken to start at position 0.
    CFX_FloatRect wide(r.left, r.bottom, r.right + 150, r.top);
    QString line = textPage.GetTextByRect(wide).ToQString();
    int position = 0;
    const int at = textPage.GetIndexAtPos(r.left, r.top, 20, 20);
    if (at >= 0) {
        const int s = textPage.GetContextStart(at);
        const int e = textPage.GetLineBoundary(at, 1);
        // Fewer than two characters between the bounds make no useful line, and the fallback
        // stays.
        if (s + 1 < e) {
            line = textPage.GetPageText(s, e - s).ToQString();
            position = matchCase ? line.indexOf(text, 0, Qt::CaseSensitive)
                                 : line.toLower().indexOf(text.toLower(), 0, Qt::CaseSensitive);
        }
    }
    return MarkMatch(line, position < 0 ? 0 : position, text.size());
}

void DocumentSearch::SearchAll(QList<search_st_t>& results, const QString& text, bool matchCase, bool wholeWord) {
    if (text.isEmpty() || !pages_)
        return;
    const int count = pages_->Count();
    for (int index = 0; index < count; ++index) {
        std::unique_ptr<IPDF_TextPage> textPage = ParsedText(pages_->TextSource(index, false));
        if (!textPage)
            continue;
        // The finder works on the raw text page, so textPage is declared first and outlives it.
        CPDF_TextPageFind find(textPage.get());
        if (!find.FindFirst(Needle(text, matchCase), FindFlags(matchCase, wholeWord), 0))
            continue;
        do {
            // One match can give several rectangles, as when it runs over a line end, and each
            // becomes a result of its own.
            for (const CFX_FloatRect& r : find.GetRectArray()) {
                search_st_t hit;
                hit.page = index;
                hit.index = -1;
                hit.text = text;
                hit.isText = true;
                hit.rect = pages_->HitRect(index, r);
                hit.top = hit.rect.top();
                hit.line = SearchHitLine(*textPage, r, text, matchCase);
                hit.matchCase = matchCase;
                hit.wholeWord = wholeWord;
                results.append(hit);
            }
        } while (find.FindNext());
    }
}

bool DocumentSearch::FindOnPage(int index, int after, bool forward, const QString& text, bool matchCase,
                                bool wholeWord, search_st_t& hit) {
    std::unique_ptr<IPDF_TextPage> textPage = ParsedText(pages_->TextSource(index, true));
    if (!textPage)
        return false;
    CPDF_TextPageFind find(textPage.get());
    if (!find.FindFirst(Needle(text, matchCase), FindFlags(matchCase, wholeWord), 0))
        return false;
    // Forward: the first hit past `after` (any, when it is negative); back: the last one before it.
    bool got = false;
    int order = -1;
    CFX_FloatRect first;
    do {
        // A match without rectangles cannot be shown, so it is passed over; continue in a do-while
        // still runs FindNext, so the loop moves on.
        const std::vector<CFX_FloatRect> rects = find.GetRectArray();
        if (rects.empty())
            continue;
        const int at = find.GetCurOrder();
        // With matches at orders 3, 10 and 20 and `after` 10, forward stops at 20. Backward keeps
        // overwriting its candidate until it reaches 10 and is left with 3; with a negative
        // `after` it runs on to 20.
        if (forward && (after < 0 || at > after)) {
            got = true;
            order = at;
            first = rects.front();
            break;
        }
        if (!forward) {
            if (after >= 0 && at >= after)
                break;
            got = true;
            order = at;
            first = rects.front();
        }
    } while (find.FindNext());
    if (!got)
        return false;
    // Find passes lastHit_ itself as `hit`, so it is written once a match is certain: a page
    // without one leaves the old place intact, and the option fields set by Find survive.
    hit.page = index;
    hit.index = order;
    hit.text = text;
    hit.isText = true;
    hit.rect = pages_->HitRect(index, first);
    hit.top = hit.rect.top();
    return true;
}

bool DocumentSearch::Find(const QString& text, int from, bool forward, bool matchCase, bool wholeWord,
                          search_st_t& hit) {
    if (text != findText_ || wholeWord != lastHit_.wholeWord || matchCase != lastHit_.matchCase) {
        lastHit_ = search_st_t();
        lastHit_.top = 0;
        findText_ = text;
        lastHit_.matchCase = matchCase;
        lastHit_.wholeWord = wholeWord;
    }
    if (from < 0 || !pages_)
        return false;
    const int count = pages_->Count();
    bool found = false;
    if (forward) {
        // The last hit's order counts on the starting page alone, and just when that hit was on
        // it; later pages are searched from their first match.
        for (int i = from; i < count && !found; ++i)
            found = FindOnPage(i, i == from && lastHit_.page == i ? lastHit_.index : -1, true, text, matchCase,
                               wholeWord, lastHit_);
        // The wrap takes in the starting page again, now from its top, to reach matches before the
        // old place or the same one if it is the sole match. With 3 pages and `from` 1 the order
        // is 1, 2, then 0, 1.
        for (int i = 0; i <= from && i < count && !found; ++i)
            found = FindOnPage(i, -1, true, text, matchCase, wholeWord, lastHit_);
    } else {
        // A `from` beyond the last page is pulled back to it, so the index stays in range.
        for (int i = std::min(from, count - 1); i >= 0 && !found; --i)
            found = FindOnPage(i, i == from && lastHit_.page == i ? lastHit_.index : -1, false, text, matchCase,
                               wholeWord, lastHit_);
        for (int i = count - 1; i >= 0 && !found; --i)
            found = FindOnPage(i, -1, false, text, matchCase, wholeWord, lastHit_);
    }
    if (!found) {
        findText_.clear();  // the next find starts afresh
        return false;
    }
    hit = lastHit_;
    return true;
}

// ---- the model's side -------------------------------------------------------------------------

DocumentSearch& DocumentModel::Search() {
    return search_;
}

// The pointer is stored without ownership, so it must be replaced or reset to null before the
// object it points to goes away.
void DocumentModel::SetSearchPages(SearchPages* pages) {
    search_.SetPages(pages);
}
