#include "app/util/pdfdate.h"

#include <QDateTime>

QString UtcOffsetHoursText() {
    QDateTime now = QDateTime::currentDateTime();
    const QDateTime utc = now.toUTC();
    now.setTimeSpec(Qt::UTC);  // keep the wall-clock reading
    const qint64 hours = utc.secsTo(now) / 3600;
    if (hours > 0)
        return (hours < 10 ? QStringLiteral("+0%1") : QStringLiteral("+%1")).arg(hours);
    const qint64 a = -hours;
    return (a < 10 ? QStringLiteral("-0%1") : QStringLiteral("-%1")).arg(a);
}

QString CurrentPdfDateString() {
    return QStringLiteral("D:") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) +
           UtcOffsetHoursText() + QStringLiteral("'00'");
}

QByteArray CurrentPdfDateBytes() {
    return CurrentPdfDateString().toLatin1();
}
