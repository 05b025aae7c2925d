/*
 * Formats local times as PDF date strings with their offset from UTC. The offset comes from
 * comparing a time's wall clock with its UTC value, so it follows daylight saving for that date.
 */
#include "app/util/pdfdate.h"

namespace {

// Seconds east of UTC of a local time.
qint64 OffsetSeconds(const QDateTime& local) {
    QDateTime wall = local;
    wall.setTimeSpec(Qt::UTC);  // keep the wall-clock reading
    // 14:00 at UTC+2 is 12:00 UTC, and from there to 14:00 is +7200 seconds.
    return local.toUTC().secsTo(wall);
}

QString TwoDigits(qint64 value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QString UtcOffsetHoursText() {
    const qint64 hours = OffsetSeconds(QDateTime::currentDateTime()) / 3600;
    return (hours > 0 ? QStringLiteral("+") : QStringLiteral("-")) + TwoDigits(hours < 0 ? -hours : hours);
}

QString PdfDateString(const QDateTime& local) {
    const qint64 seconds = OffsetSeconds(local);
    // The sign is written separately, so the magnitude is split: 19800 seconds are 330 minutes,
    // giving +05'30'.
    const qint64 minutes = (seconds < 0 ? -seconds : seconds) / 60;
    return QStringLiteral("D:") + local.toString(QStringLiteral("yyyyMMddHHmmss")) +
           (seconds > 0 ? QStringLiteral("+") : QStringLiteral("-")) + TwoDigits(minutes / 60) + QLatin1Char('\'') +
           TwoDigits(minutes % 60) + QLatin1Char('\'');
}

QString CurrentPdfDateString() {
    return PdfDateString(QDateTime::currentDateTime());
}

QByteArray CurrentPdfDateBytes() {
    return CurrentPdfDateString().toLatin1();
}
