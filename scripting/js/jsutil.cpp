/*
 * Implements the script utilities for text masks, C-style formatting and dates. printf cuts its
 * format at each percent sign and hands every piece with a value to FormatPiece, which parses it
 * with SplitPiece and lets snprintf lay out the numbers. Dates go through the format conversion
 * and tolerant parser of PublicMethods, so scand and the date fields of a form accept the same
 * input. The methods keep no state between calls.
 */
#include "scripting/js/jsutil.h"

#include <QDateTime>
#include <QJSEngine>

#include <cmath>
#include <cstdio>
#include <vector>

#include "scripting/js/publicmethods.h"

JSUtil::JSUtil(QObject* parent) : QObject(parent) {}

// Walks the mask and takes source characters as it asks for them. "(999) 999-9999" with
// "5551234567" gives "(555) 123-4567". The loop ends with the source, so "99999-9999" with "12345"
// gives "12345" without a dangling hyphen.
QString JSUtil::PrintX(const QString& mask, const QString& input) {
    QString source = input;
    QString out;
    int read = 0;
    for (int m = 0; m < mask.size() && read < source.size(); ++m) {
        const QChar c = mask[m];
        auto skipTo = [&](bool (*fits)(QChar)) {
            // Source characters that do not fit are dropped, so punctuation the user typed does
            // not disturb the mask. Running out of source ends the whole result.
            while (read < source.size() && !fits(source[read]))
                ++read;
            if (read >= source.size())
                return false;
            out += source[read++];
            return true;
        };
        switch (c.unicode()) {
            case '?': out += source[read++]; break;
            case 'X':
                if (!skipTo([](QChar ch) { return PublicMethods::IsAlphaNumeric(ch.unicode()); }))
                    return out;
                break;
            case 'A':
                if (!skipTo([](QChar ch) { return PublicMethods::IsAlphabetic(ch.unicode()); }))
                    return out;
                break;
            case '9':
                if (!skipTo([](QChar ch) { return PublicMethods::IsDigit(ch.unicode()); }))
                    return out;
                break;
            case '*':
                out += source.mid(read);
                read = source.size() - 1;
                break;
            case '>': source = source.toUpper(); break;
            case '<': source = source.toLower(); break;
            case '\\':
            case '=': break;
            default: out += c; break;
        }
    }
    return out;
}

namespace {

// Flags, width and precision of a piece, capped; the conversion character at *conv.
bool SplitPiece(const QString& piece, QString* flags, int* width, int* precision, int* conv) {
    // Index 0 is the percent sign. Width and precision stay -1 when absent, which CFormat takes as
    // "leave it out".
    int i = 1;
    while (i < piece.size() && QStringLiteral(" #+-0").contains(piece[i]))
        *flags += piece[i++];
    long long w = -1;
    while (i < piece.size() && piece[i].isDigit() && piece[i].unicode() < 128) {
        w = (w < 0 ? 0 : w) * 10 + (piece[i++].unicode() - '0');
        // Capping inside the loop keeps the number from overflowing however many digits the script
        // writes.
        if (w > JSUtil::kMaxWidth)
            w = JSUtil::kMaxWidth;
    }
    long long p = -1;
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        // A point without digits means precision 0, as in C.
        p = 0;
        while (i < piece.size() && piece[i].isDigit() && piece[i].unicode() < 128) {
            p = p * 10 + (piece[i++].unicode() - '0');
            if (p > JSUtil::kMaxWidth)
                p = JSUtil::kMaxWidth;
        }
    }
    // Anything else of the skipped set (a flag after the width, a second point) is left to the
    // plain copy.
    while (i < piece.size() && QStringLiteral(" #+-.0123456789").contains(piece[i]))
        return false;
    if (i >= piece.size())
        return false;
    *width = int(w);
    *precision = int(p);
    *conv = i;
    return true;
}

QString CFormat(const QString& flags, int width, int precision, char conv, double number, long long integer,
                bool isInteger) {
    QByteArray format = "%" + flags.toLatin1();
    if (width >= 0)
        format += QByteArray::number(width);
    if (precision >= 0)
        format += "." + QByteArray::number(precision);
    // The integer is passed as long long, so the format needs the matching length modifier.
    if (isInteger)
        format += "ll";
    format += conv;
    // With the cap of 1024 this is 2448 characters. The longest fixed-point double needs a sign,
    // 309 digits, a point and 1024 decimals, 1335 in all, so the second pass below is a fallback.
    std::vector<char> buffer(size_t(JSUtil::kMaxWidth) * 2 + 400);
    int n = isInteger ? std::snprintf(buffer.data(), buffer.size(), format.constData(), integer)
                      : std::snprintf(buffer.data(), buffer.size(), format.constData(), number);
    if (n < 0)
        return QString();
    if (size_t(n) >= buffer.size()) {
        buffer.resize(size_t(n) + 1);
        isInteger ? std::snprintf(buffer.data(), buffer.size(), format.constData(), integer)
                  : std::snprintf(buffer.data(), buffer.size(), format.constData(), number);
    }
    return QString::fromLatin1(buffer.data());
}

}  // namespace

// The text after the conversion character is kept: "%5.2f|" with 3.14159 gives " 3.14|". A piece
// that cannot be parsed, or has an unknown conversion, is returned as it stands.
QString JSUtil::FormatPiece(const QString& piece, const QJSValue& value) {
    QString flags;
    int width = -1, precision = -1, conv = 0;
    if (!SplitPiece(piece, &flags, &width, &precision, &conv))
        return piece;
    const QChar c = piece[conv];
    const QString tail = piece.mid(conv + 1);
    QString head;
    switch (c.unicode()) {
        case 'c':
        case 'C': {
            const int code = value.toInt();
            // Code 0 gives no character at all, so no NUL gets into the result.
            QString ch = code ? QString(QChar(ushort(code))) : QString();
            head = width > ch.size() ? (flags.contains('-') ? ch.leftJustified(width) : ch.rightJustified(width)) : ch;
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            const qint32 v = value.toInt();
            char cc = char(c.unicode());
            if (cc == 'i')
                cc = 'd';
            // The unsigned conversions pass through 32 bits first: -1 with "%x" prints ffffffff,
            // where widening it directly would print sixteen digits.
            long long arg = (cc == 'd') ? (long long)v : (long long)(quint32)v;
            head = CFormat(flags, width, precision, cc, 0, arg, true);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double v = value.toNumber();
            head = CFormat(flags, width, precision, char(c.unicode()), v, 0, false);
            break;
        }
        case 's':
        case 'S': head = value.toString(); break;
        default: return piece;
    }
    return head + tail;
}

QString JSUtil::printf(const QString& cFormat, const QJSValue& p1, const QJSValue& p2, const QJSValue& p3,
                       const QJSValue& p4, const QJSValue& p5, const QJSValue& p6, const QJSValue& p7,
                       const QJSValue& p8, const QJSValue& p9, const QJSValue& p10) {
    // Omitted arguments arrive as undefined and are left out. An undefined argument in the middle
    // is left out as well, and the later values move up one place.
    std::vector<QJSValue> values;
    for (const QJSValue* v : {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9, &p10})
        if (!v->isUndefined())
            values.push_back(*v);
    QStringList pieces;
    int start = 0;
    int next = cFormat.indexOf('%');
    // Piece 0 is the text before the first percent sign and takes no value, so piece k goes with
    // value k - 1: "a%d b%s" splits into "a", "%d b" and "%s".
    pieces << cFormat.left(next < 0 ? cFormat.size() : next);
    while (next >= 0) {
        start = next;
        next = cFormat.indexOf('%', start + 1);
        pieces << cFormat.mid(start, next < 0 ? -1 : next - start);
    }
    QString result = pieces[0];
    for (int k = 1; k < pieces.size(); ++k) {
        // Pieces without a value are copied literally; surplus values are ignored.
        if (size_t(k) > values.size())
            result += pieces[k];
        else
            result += FormatPiece(pieces[k], values[size_t(k - 1)]);
    }
    return result;
}

QJSValue JSUtil::printd(const QJSValue& cFormat, const QJSValue& oDate, bool) {
    if (!oDate.isDate())
        return QJSValue(QString());
    const QDateTime date = oDate.toDateTime().toLocalTime();
    if (!date.isValid())
        return QJSValue(QString());
    // A number picks one of three fixed layouts, a string is a date format in script letters.
    // Anything else, like an invalid date, gives empty text.
    if (cFormat.isNumber()) {
        const QDate d = date.date();
        const QTime t = date.time();
        const char* layout = nullptr;
        switch (int(cFormat.toNumber())) {
            case 0: layout = "D:%04d%02d%02d%02d%02d%02d"; break;
            case 1: layout = "%04d.%02d.%02d %02d:%02d:%02d"; break;
            case 2: layout = "%04d/%02d/%02d %02d:%02d:%02d"; break;
            default: return QJSValue(QString());
        }
        return QJSValue(QString::asprintf(layout, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
    }
    if (cFormat.isString()) {
        QString format = cFormat.toString();
        PublicMethods::ConvertDateTimeFormatQt(format);
        return QJSValue(date.toString(format));
    }
    return QJSValue(QString());
}

QString JSUtil::printx(const QString& cFormat, const QString& cSource) {
    return PrintX(cFormat, cSource);
}

QJSValue JSUtil::scand(const QString& cFormat, const QString& cSource) {
    QString format = cFormat;
    PublicMethods::ConvertDateTimeFormatQt(format);
    const QDateTime date = PublicMethods::TryParseDateTime(cSource, format);
    // Null lets a script tell a failed parse from a date.
    if (!date.isValid())
        return QJSValue(QJSValue::NullValue);
    // A Date, as util.printd and the scripts' own date arithmetic take it.
    if (QJSEngine* engine = qjsEngine(this))
        return engine->toScriptValue(date);
    return QJSValue(double(date.toMSecsSinceEpoch()));
}

QString JSUtil::byteToChar(int nByte) {
    // Only the low byte counts: 321 is 256 + 65 and gives "A", and -1 gives character 255. Zero
    // gives empty text.
    const int code = nByte & 0xff;
    return code ? QString(QChar(ushort(code))) : QString();
}
