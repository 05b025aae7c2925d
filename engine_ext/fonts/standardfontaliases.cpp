/*
 * Copies the engine's alias table into Qt strings at the first call and answers exact-name lookups
 * by scanning those rows from the top.
 */
#include "engine_ext/fonts/standardfontaliases.h"

#include "engine/font/standardfontaliases.h"

namespace fonts {

const QVector<StandardFontAlias>& StandardFontAliases() {
    // A local static is initialised once even when several threads arrive together, and nothing
    // changes it afterwards.
    static const QVector<StandardFontAlias> table = [] {
        QVector<StandardFontAlias> rows;
        rows.reserve(kStandardFontAliasCount);
        for (const ::StandardFontAlias& row : ::StandardFontAliases)
            rows.append({QString::fromLatin1(row.alias), QString::fromLatin1(row.standardName)});
        return rows;
    }();
    return table;
}

QString LookupStandardFontAlias(const QString& name) {
    for (const StandardFontAlias& row : StandardFontAliases()) {
        if (row.first == name)
            return row.second;
    }
    return QString();
}

}  // namespace fonts
