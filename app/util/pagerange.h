#pragma once

#include <QList>
#include <QString>

// The highest page number a page-range text may name when the caller gives no page count, and
// the most page numbers one parse may return. A range such as 1-2000000000 is refused instead
// of being expanded: every caller only accepts numbers up to its document's page count, and
// no document comes near this many pages.
inline constexpr int kPageRangeLimit = 1000000;

// The most page numbers one parse returns even when the caller's page count is larger: a PDF
// file cannot hold more than 8,388,607 indirect objects, so no document has more pages.
inline constexpr int kPageRangeHardLimit = 8388607;

// Turns a typed page-range text ("1,3-5,9-7") into 1-based page numbers in the order written,
// duplicates kept; a descending range stays descending. Items are separated by ",", the ends of
// a range by "-"; blanks around numbers and empty items are ignored.
//
// `ok`, when given, is false unless the whole text parsed. Any malformed item, a page 0, a page
// above `maxPage`, or a result longer than max(maxPage, kPageRangeLimit) entries (at most
// kPageRangeHardLimit) fails the whole parse with an empty list. Pass the document's page count as `maxPage`
// where it is known; the default only keeps the result bounded.
QList<int> ParsePageRange(const QString& text, bool* ok = nullptr, int maxPage = kPageRangeLimit);
