/*
 * Turns values into display text and parses text back into values: labels, addresses, colours,
 * sizes, page lists and identifiers. The functions don't call one another, and only the address
 * pattern and the identifier's counter and nonce outlive a call.
 */
#include "app/util/textformatting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>

QString LocalizeCustomLabel(const QString& text) {
    if (text == QLatin1String("Custom"))
        return QObject::tr("Custom");
    return text;
}

bool LooksLikeUrl(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"re((https?:\/\/(?:www\.|(?!www))[a-zA-Z0-9][a-zA-Z0-9-]+[a-zA-Z0-9]\.[^\s]{2,}|www\.[a-zA-Z0-9][a-zA-Z0-9-]+[a-zA-Z0-9]\.[^\s]{2,}|https?:\/\/(?:www\.|(?!www))[a-zA-Z0-9]+\.[^\s]{2,}|www\.[a-zA-Z0-9]+\.[^\s]{2,}))re")));
    return pattern.match(text).hasMatch();
}

QColor ParseColorCode(const QString& code) {
    // The first character is dropped unchecked, and the length of the rest selects the notation:
    // "#FF8000" and "#255128000" both give 255, 128, 0.
    const QString digits = code.mid(1).toLower();
    int red = 0;
    int green = 0;
    int blue = 0;
    if (digits.size() == 6) {
        red = digits.mid(0, 2).toInt(nullptr, 16);
        green = digits.mid(2, 2).toInt(nullptr, 16);
        blue = digits.mid(4, 2).toInt(nullptr, 16);
    } else if (digits.size() == 9) {
        red = digits.mid(0, 3).toInt(nullptr, 10);
        green = digits.mid(3, 3).toInt(nullptr, 10);
        blue = digits.mid(6, 3).toInt(nullptr, 10);
    }
    // toInt accepts a sign, so a group such as "-12" is negative, and three decimal digits can
    // reach 999.
    const auto inRange = [](int component) { return component >= 0 && component <= 255; };
    // QColor would warn and give an invalid colour for these; give the same without the warning.
    if (!inRange(red) || !inRange(green) || !inRange(blue))
        return QColor();
    return QColor(red, green, blue, 255);
}

QString HumanReadableSize(qint64 bytes) {
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    double size = double(bytes);
    size_t unit = 0;
    // The second condition stops at the last unit, so 2048 TB stays "2048.00 TB". A negative count
    // never enters the loop and stays in bytes.
    while (size >= 1024 && unit + 1 < sizeof(units) / sizeof(units[0])) {
        size /= 1024;
        ++unit;
    }
    QString number;
    number.setNum(size, 'f', 2);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString FormatPageList(const QList<int>& pageIndexes) {
    QStringList numbers;
    numbers.reserve(pageIndexes.size());
    // Widening before the addition keeps the largest int index from overflowing.
    for (int index : pageIndexes)
        numbers.append(QString::number(qint64(index) + 1));
    return numbers.join(QLatin1Char(','));
}

QByteArray MakeTimeBasedId() {
    // Being atomic, the counter gives concurrent callers different numbers.
    static std::atomic<quint64> sequence{0};
    // Drawn once, on the first call, and then shared by every identifier of the process.
    static const quint64 processNonce = QRandomGenerator::system()->generate64();

    // The clock is read once, so date and time cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    QString text = QStringLiteral("D:") + now.date().toString(QStringLiteral("yyyyMMdd")) +
                   now.time().toString(QStringLiteral("hh:mm:ss")).remove(QLatin1Char(':')) +
                   QStringLiteral("m_fileName") + QStringLiteral("Pardeel");
    // The time alone repeats within a second; the sequence makes every identifier of this process
    // distinct and the nonce keeps two processes started together apart.
    text +=
        QLatin1Char('#') + QString::number(processNonce, 16) + QLatin1Char('#') + QString::number(++sequence);
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex().toUpper();
}
