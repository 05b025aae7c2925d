// The present local time as a PDF date string ("D:yyyyMMddHHmmss+HH'00'").
#pragma once

#include <QByteArray>
#include <QString>

// The local offset from UTC as a sign and two digits of whole hours, truncated toward zero:
// "+01" one hour east, "-10" ten hours west; UTC itself gives "-00".
QString UtcOffsetHoursText();

// "D:", the local date and time as yyyyMMddHHmmss, the offset in hours, then "'00'".
QString CurrentPdfDateString();
// The same characters as Latin-1 bytes, for engine string objects.
QByteArray CurrentPdfDateBytes();
