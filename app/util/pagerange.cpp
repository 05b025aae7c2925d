/*
 * Parses in stages: blank items are dropped, then each remaining item is checked and counted
 * before its pages are appended. The first bad item abandons the parse, so callers never see a
 * partial list.
 */
#include "app/util/pagerange.h"

#include <QStringList>

#include <algorithm>

namespace {

// A page number as QString::toInt reads it; 0 for anything that is not a positive number.
int PageNumber(const QString& piece) {
    bool converted = false;
    // The conversion fails on "3 4" and on an empty piece, so both count as 0.
    const int number = piece.simplified().toInt(&converted, 10);
    return converted && number > 0 ? number : 0;
}

}  // namespace

QList<int> ParsePageRange(const QString& text, bool* ok, int maxPage) {
    if (ok)
        *ok = false;
    if (maxPage < 1)
        return {};

    QStringList parts = text.simplified().split(QLatin1Char(','), Qt::KeepEmptyParts);
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [](const QString& part) { return part.simplified().isEmpty(); }),
                parts.end());
    if (parts.isEmpty())
        return {};

    // Counted in 64 bits so that many long ranges cannot overflow the running total.
    const qint64 maxEntries = std::min(std::max(maxPage, kPageRangeLimit), kPageRangeHardLimit);
    qint64 entries = 0;
    QList<int> pages;
    for (const QString& part : qAsConst(parts)) {
        // KeepEmptyParts matters: "5-" splits into "5" and "", which is refused instead of passing
        // as page 5.
        const QStringList pieces = part.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        if (pieces.size() > 2)
            return {};
        const int first = PageNumber(pieces.at(0));
        if (first == 0 || first > maxPage)
            return {};
        const int last = pieces.size() == 2 ? PageNumber(pieces.at(1)) : first;
        if (last == 0 || last > maxPage)
            return {};

        // Counted before expanding, so an oversized range is refused without filling memory; "9-7"
        // adds |7 - 9| + 1 = 3.
        entries += qint64(qAbs(qint64(last) - first)) + 1;
        if (entries > maxEntries)
            return {};
        const int step = first <= last ? 1 : -1;
        // The end test follows the append, so both ends are included in either direction and a
        // single page is added once.
        for (int page = first;; page += step) {
            pages.append(page);
            if (page == last)
                break;
        }
    }

    if (ok)
        *ok = true;
    return pages;
}
