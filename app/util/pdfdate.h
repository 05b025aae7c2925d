// The present local time as a PDF date string ("D:yyyyMMddHHmmss+HH'mm'").
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The local offset from UTC as a sign and two digits of whole hours, truncated toward zero:
// "+01" one hour east, "-10" ten hours west; UTC itself gives "-00".
QString UtcOffsetHoursText();

// "D:", the local date and time as yyyyMMddHHmmss, then the offset from UTC as sign, hours and
// minutes ("+05'30'"); UTC itself gives "-00'00'". The clock is read once.
QString CurrentPdfDateString();
// The same characters as Latin-1 bytes, for engine string objects.
QByteArray CurrentPdfDateBytes();
// The PDF date string of a given local time.
QString PdfDateString(const QDateTime& local);
