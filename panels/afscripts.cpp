/*
 * Turns the choices of the Format section into a pair of form script calls and reads such a pair
 * back into choices. Building starts from the category and assembles the call text; the user's own
 * text passes through QuoteScriptString, so a quote in it cannot end the literal early. Parsing
 * looks for matching call names in both scripts, then cuts the arguments out by position and
 * undoes that escaping. Both directions share the pattern and currency lists, where an entry's
 * position is the index kept in FormatChoice. Nothing is remembered between calls.
 */
#include "afscripts.h"

namespace afscripts {

namespace {

const QChar kQuote = QLatin1Char('"');

QString Negative(const FormatChoice& c)
{
    // Red counts 1 and parentheses 2, so red with parentheses gives 3. ParseNumber splits the sum
    // again.
    const int style = (c.redText ? 1 : 0) + (c.parentheses ? 2 : 0);
    return QStringLiteral(" %1, ").arg(style);
}

QString CurrencyLiteral(const FormatChoice& c)
{
    // The list's currencies are escapes already and go in as they are; the user's own text
    // is escaped.
    const QStringList texts = CurrencyTexts();
    if (c.currencyIndex > 0 && c.currencyIndex < texts.size())
        return kQuote + texts.at(c.currencyIndex) + kQuote;
    if (c.currencyIndex == kCustomCurrency)
        return QuoteScriptString(c.currency);
    // Index 0 or -1 ends here; the empty literal keeps the later arguments in their places.
    return QStringLiteral("\"\"");
}

// The index of the first unescaped double quote from `start` on, or -1.
int FindClosingQuote(const QString& text, int start)
{
    // A backslash takes the next character with it: in a\"b" a search from 0 passes the quote at 2
    // and returns 4.
    for (int i = qMax(0, start); i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            ++i;
        else if (text.at(i) == kQuote)
            return i;
    }
    return -1;
}

// Undoes the escaping of QuoteScriptString; other escapes (\u20ac) stay as written.
QString Unescape(const QString& raw)
{
    QString out;
    // Both characters of an escape are consumed in one step, so the second backslash of a pair
    // cannot start another escape. A lone backslash at the end is kept.
    for (int i = 0; i < raw.size(); ++i) {
        const QChar ch = raw.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < raw.size() &&
            (raw.at(i + 1) == QLatin1Char('\\') || raw.at(i + 1) == kQuote))
            out += raw.at(++i);
        else
            out += ch;
    }
    return out;
}

// Reads the body of a string literal that starts at `start` (just after its opening quote) and
// whose closing quote is followed by ")".
bool ReadLiteral(const QString& text, int start, QString* value)
{
    // On failure the value is left alone and the caller can use its own fallback. An empty literal
    // is accepted.
    const int close = FindClosingQuote(text, start);
    if (close < 0 || close + 1 >= text.size() || text.at(close + 1) != QLatin1Char(')'))
        return false;
    *value = Unescape(text.mid(start, close - start));
    return true;
}

// Splits off the text before the first comma (which must stand above index 0).
bool TakeArgument(QString& rest, QString* arg)
{
    // "2, 0" gives the argument "2" and leaves " 0"; the space stays, so readers of the arguments
    // trim. On failure neither string changes.
    const int comma = rest.indexOf(QLatin1Char(','));
    if (comma <= 0)
        return false;
    *arg = rest.left(comma);
    rest = rest.mid(comma + 1);
    return true;
}

// Accepts 0 to count - 1 and gives -1 for anything else, which leaves the control as it was: with
// a count of 11, " 10" gives 10 and "11" gives -1.
int IndexIn(const QString& text, int count)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 && v < count ? v : -1;
}

// The list item equal to the pattern, else Custom (the item after the patterns).
void ChoosePattern(const QStringList& patterns, const QString& pattern, int* index, QString* shown)
{
    const int found = patterns.indexOf(pattern);
    *index = found >= 0 ? found : patterns.size();
    *shown = pattern;
}

// Expects the call at the very start of the script, since the prefix is cut off by its length.
// After a false result the values read so far stay in c, and the caller sets the category to
// Custom.
bool ParseNumber(const QString& format, FormatChoice& c)
{
    QString rest = format.mid(QStringLiteral("AFNumber_Format(").size());
    // The last ");" is the one that ends the call, because a currency text may contain the same
    // characters.
    const int end = rest.lastIndexOf(QStringLiteral(");"));
    if (end <= 0)
        return false;
    rest.remove(end, 2);
    QString arg;
    if (!TakeArgument(rest, &arg))
        return false;
    c.decimals = IndexIn(arg, 11);
    if (!TakeArgument(rest, &arg))
        return false;
    c.separation = IndexIn(arg, 4);
    if (!TakeArgument(rest, &arg))
        return false;
    bool ok = false;
    const int style = arg.trimmed().toInt(&ok);
    c.redText = ok && (style == 1 || style == 3);
    c.parentheses = ok && (style == 2 || style == 3);

    c.currencyIndex = 0;
    c.currency.clear();
    const int open = rest.indexOf(kQuote);
    const int close = open > 0 ? FindClosingQuote(rest, open + 1) : -1;
    // An empty literal closes at open + 1 and a missing quote gives -1; both keep index 0, no
    // currency.
    if (close > open + 1) {
        const QString raw = rest.mid(open + 1, close - open - 1);
        // The list holds escapes, so the raw text is compared before any unescaping.
        const int known = CurrencyTexts().indexOf(raw);
        c.currencyIndex = known > 0 ? known : kCustomCurrency;
        c.currency = known > 0 ? raw : Unescape(raw);
    }
    return true;
}

} // namespace

QStringList CurrencyTexts()
{
    return {QString(), QStringLiteral("\\u0024"), QStringLiteral("\\u20ac"), QStringLiteral("\\u00a3"),
            QStringLiteral("\\u00a5"), QStringLiteral("\\u20BD")};
}

QStringList DatePatterns()
{
    // ChoosePattern returns positions in this list, so inserting an entry shifts the indexes after
    // it and the Custom index at the end.
    return {QStringLiteral("m/d"),          QStringLiteral("m/d/yy"),         QStringLiteral("m/d/yyyy"),
            QStringLiteral("mm/dd/yy"),     QStringLiteral("mm/dd/yyyy"),     QStringLiteral("mmmm/dd/yyyy"),
            QStringLiteral("d/m"),          QStringLiteral("d/m/yy"),         QStringLiteral("d/m/yyyy"),
            QStringLiteral("dd/mm/yy"),     QStringLiteral("dd/mm/yyyy"),     QStringLiteral("dd/mmmm/yyyy"),
            QStringLiteral("mm/yy"),        QStringLiteral("mm/yyyy"),        QStringLiteral("m.d.yy"),
            QStringLiteral("m.d.yyyy"),     QStringLiteral("mm.dd.yy"),       QStringLiteral("mm.dd.yyyy"),
            QStringLiteral("mm.yy"),        QStringLiteral("d.m.yy"),         QStringLiteral("dd.mm.yy"),
            QStringLiteral("dd.mm.yyyy"),   QStringLiteral("yy-mm-dd"),       QStringLiteral("yyyy-mm-dd"),
            QStringLiteral("d-mmmm"),       QStringLiteral("d-mmmm-yy"),      QStringLiteral("d-mmmm-yyyy"),
            QStringLiteral("dd-mmmm-yy"),   QStringLiteral("m/d/yy h:MM tt"), QStringLiteral("m/d/yyyy h:MM tt"),
            QStringLiteral("m/d/yy h:MM"),  QStringLiteral("m/d/yyyy h:MM tt")};
}

QStringList TimePatterns()
{
    // The position is also written as the style number of AFTime_Format, so the order is part of
    // the script: 2 has to stay HH:MM:ss.
    return {QStringLiteral("HH:MM"), QStringLiteral("h:MM tt"), QStringLiteral("HH:MM:ss"),
            QStringLiteral("h:MM:ss tt")};
}

QString QuoteScriptString(const QString& text)
{
    QString out = text;
    // Backslashes go first; otherwise the ones added for the quotes would be doubled as well.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(kQuote, QStringLiteral("\\\""));
    return kQuote + out + kQuote;
}

FormatScripts BuildFormatScripts(const FormatChoice& c)
{
    FormatScripts s;
    // None keeps this true with both scripts empty, which is different from Custom, where nothing
    // is to be written.
    s.write = true;
    switch (c.category) {
    case None:
        break;
    case Number: {
        // Both calls take the same arguments, for the default choice 2, 0, 0, 0, "", true. The
        // currency is appended after arg() has run, so a %1 typed by the user stays plain text.
        const QString rest = QStringLiteral("%1, %2, ").arg(c.decimals).arg(c.separation) + Negative(c) +
                             QStringLiteral("0, ") + CurrencyLiteral(c) + QStringLiteral(", true);");
        s.format = QStringLiteral("AFNumber_Format(") + rest;
        s.keystroke = QStringLiteral("AFNumber_Keystroke(") + rest;
        break;
    }
    case Percentage:
        s.format = QStringLiteral("AFPercent_Format(%1, %2);").arg(c.decimals).arg(c.separation);
        s.keystroke = QStringLiteral("AFPercent_Keystroke(%1, %2);").arg(c.decimals).arg(c.separation);
        break;
    case Date:
        // The pattern text is written, not dateIndex, so datePattern must be filled for a listed
        // pattern too.
        s.format = QStringLiteral("AFDate_FormatEx(%1);").arg(QuoteScriptString(c.datePattern));
        s.keystroke = QStringLiteral("AFDate_KeystrokeEx(%1);").arg(QuoteScriptString(c.datePattern));
        break;
    case Time:
        // The form scripts' AFTime_Format knows only the four listed styles; a pattern of the
        // user's own goes through AFTime_FormatEx.
        if (c.timeIndex >= 0 && c.timeIndex < TimePatterns().size())
            s.format = QStringLiteral("AFTime_Format(%1);").arg(c.timeIndex);
        else
            s.format = QStringLiteral("AFTime_FormatEx(%1);").arg(QuoteScriptString(c.timePattern));
        // The keystroke script carries the pattern text even for a listed style, and
        // ParseFormatScripts reads the time pattern from here.
        s.keystroke = QStringLiteral("AFTime_Keystroke(%1);").arg(QuoteScriptString(c.timePattern));
        break;
    case Special:
        s.format = QStringLiteral("AFSpecial_Format(%1);").arg(c.specialIndex);
        s.keystroke = QStringLiteral("AFSpecial_Keystroke(%1);").arg(c.specialIndex);
        break;
    default:
        s.write = false;
        break;
    }
    return s;
}

FormatChoice ParseFormatScripts(const QString& f, const QString& k)
{
    FormatChoice c;
    // Controls the scripts do not mention stay as they were.
    c.decimals = c.separation = c.dateIndex = c.timeIndex = c.specialIndex = c.currencyIndex = -1;
    // Only two empty scripts mean None; if just one is empty, no branch below matches and the
    // result is Custom.
    if (f.isEmpty() && k.isEmpty()) {
        c.category = None;
    } else if (f.contains(QLatin1String("AFNumber_Format(")) && k.contains(QLatin1String("AFNumber_Keystroke("))) {
        c.category = ParseNumber(f, c) ? Number : Custom;
    } else if (f.contains(QLatin1String("AFPercent_Format(")) && k.contains(QLatin1String("AFPercent_Keystroke("))) {
        c.category = Percentage;
        QString rest = f.mid(QStringLiteral("AFPercent_Format(").size());
        // "2, 0);" becomes "2, 0" and gives decimals 2 and separation 0. An argument that does not
        // parse stays -1, but the category is still Percentage.
        const int end = rest.indexOf(QStringLiteral(");"));
        if (end > 0)
            rest.remove(end, 2);
        const int comma = rest.indexOf(QLatin1Char(','));
        if (comma > 0) {
            c.decimals = IndexIn(rest.left(comma), 11);
            c.separation = IndexIn(rest.mid(comma + 1), 4);
        }
    } else if (f.contains(QLatin1String("AFDate_FormatEx(\"")) && k.contains(QLatin1String("AFDate_KeystrokeEx(\""))) {
        c.category = Date;
        const int start = QStringLiteral("AFDate_FormatEx(\"").size();
        QString value;
        // Without a closing quote and parenthesis the rest of the script is the custom pattern.
        if (!ReadLiteral(f, start, &value))
            value = f.mid(start);
        // AFDate_FormatEx("dd/mm/yyyy"); gives dateIndex 10.
        ChoosePattern(DatePatterns(), value, &c.dateIndex, &c.datePattern);
    } else if (f.contains(QLatin1String("AFTime_Format")) && k.contains(QLatin1String("AFTime_Keystroke"))) {
        c.category = Time;
        QString value;
        // The keystroke script is read because AFTime_Format may hold just a style number. If the
        // literal cannot be read, timeIndex stays -1.
        if (ReadLiteral(k, QStringLiteral("AFTime_Keystroke(\"").size(), &value))
            ChoosePattern(TimePatterns(), value, &c.timeIndex, &c.timePattern);
    } else if (f.contains(QLatin1String("AFSpecial_Format(")) && k.contains(QLatin1String("AFSpecial_Keystroke("))) {
        c.category = Custom;
        for (int i = 0; i < 4; ++i) {
            // The closing parenthesis is part of the search, so a 12 is not taken for a 1. Without
            // a match the category stays Custom.
            if (f.contains(QStringLiteral("AFSpecial_Format(%1)").arg(i))) {
                c.category = Special;
                c.specialIndex = i;
                break;
            }
        }
    } else {
        c.category = Custom;
    }
    return c;
}

} // namespace afscripts
