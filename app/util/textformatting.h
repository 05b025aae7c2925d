#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

// "Custom" translated (the custom paper size); any other text unchanged.
QString LocalizeCustomLabel(const QString& text);

// True when the whole text is a web address: "http://" or "https://" followed by a host, or
// "www." followed by a host, with at least two non-blank characters after the first dot.
bool LooksLikeUrl(const QString& text);

// A colour from a code whose first character is a marker (usually "#") followed either by six
// hexadecimal digits (RRGGBB) or by nine decimal digits (RRRGGGBBB). Any other length gives black;
// a pair or group that is not a number counts as 0; a decimal group outside 0 to 255 gives an
// invalid colour.
QColor ParseColorCode(const QString& code);

// A byte count with two decimals and a unit: "1023.00 bytes", "1.50 KB", ... up to "TB".
QString HumanReadableSize(qint64 bytes);

// 1-based page numbers of 0-based indexes joined by "," in list order: {0, 4, 2} gives "1,5,3".
QString FormatPageList(const QList<int>& pageIndexes);

// 32 upper-case hexadecimal digits identifying an annotation or signature that has no object
// number. Built from the current local time and a process-wide sequence, so two identifiers
// made by one process are never equal, even within the same second.
QByteArray MakeTimeBasedId();
