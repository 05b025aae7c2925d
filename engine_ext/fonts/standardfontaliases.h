// The standard-font alias table for Qt code: the engine's 91 (alias, standard PDF font name)
// rows as QString pairs, in table order. Read-only; any thread may read it.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

namespace fonts {

using StandardFontAlias = QPair<QString, QString>;

// The 91 rows, built once from the engine's table.
const QVector<StandardFontAlias>& StandardFontAliases();

// Standard name of the first row whose alias equals name exactly (case-sensitive); empty when
// no row holds it.
QString LookupStandardFontAlias(const QString& name);

}  // namespace fonts
