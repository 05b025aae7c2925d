/*
 * Provides the functions that form fields call to format, check and calculate their values. Most
 * of them take their input from the engine's current event: they read its value, change and
 * selection, then write a new value or set the return code to false to refuse the input. Format
 * functions lay out a finished value, keystroke functions judge typed text and the commit
 * differently, and AFSimple_Calculate combines the numbers of other fields. Date functions first
 * turn script format letters into Qt's and then share one tolerant parser. The field list is
 * cached during a calculation pass and must be refreshed through FormFields before the name tables
 * are used.
 */
#include "scripting/js/publicmethods.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jsevent.h"
#include "scripting/js/jsutil.h"
#include "scripting/js/jswidetext.h"

namespace {

// Written in script letters, where m is the month and M the minute, so an entry needs
// ConvertDateTimeFormatQt before Qt can use it. Scripts pick entries by position: the order must
// stay, and the limit in DateFormatOf must follow the table's length.
const char* const kDateFormats[] = {"m/d",     "m/d/yy",       "mm/dd/yy",      "mm/yy",         "d-mmm",
                                    "d-mmm-yy", "dd-mmm-yy",   "yy-mm-dd",      "mmm-yy",        "mmmm-yy",
                                    "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"};
const char* const kTimeFormats[] = {"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};

// Separator styles: 0 "1,234.50", 1 "1234.50", 2 "1.234,50", 3 "1234,50", 4 "1'234.50".
QString Sep(int style) {
    switch (style) {
        case 0: return QStringLiteral(",");
        case 2: return QStringLiteral(".");
        case 4: return QStringLiteral("'");
        default: return QString();
    }
}

// Styles 2 and 3 use the decimal comma. Style 2 then groups with points, so the two separators
// cannot be confused.
QString DecimalSep(int style) {
    return style == 2 || style == 3 ? QStringLiteral(",") : QStringLiteral(".");
}

// An unknown style from a script falls back to 0 instead of reaching the switches above.
int SepStyle(int style) {
    return style < 0 || style > 4 ? 0 : style;
}

int NegStyle(int style) {
    return style < 0 || style > 3 ? 0 : style;
}

// Typed forms of the special formats. While typing, the text so far must be the start of one of
// the forms; on commit it must be one of them whole. Punctuation is optional, so "12345-6789"
// and "123456789" both pass for ZIP+4, and the format function lays out the digits either way.
struct SpecialForms {
    // Each list ends with a null pointer, which is where MatchesOne stops.
    const char* const* typing;
    const char* const* commit;
};

// The typing forms allow zero digits upward, so "123" passes while the user is still typing and is
// refused on commit, where five digits are required.
const char* const kZipTyping[] = {R"(\d{0,5})", nullptr};
const char* const kZipCommit[] = {R"(\d{5})", nullptr};
const char* const kZip4Typing[] = {R"(\d{0,5}(\.|[- ])?\d{0,4})", nullptr};
const char* const kZip4Commit[] = {R"(\d{5}(\.|[- ])?\d{4})", nullptr};
// An opening parenthesis has forms of its own because the closing one is not there yet while the
// area code is typed. The last form takes international numbers dialled with 011, of any length.
const char* const kPhoneTyping[] = {R"(\d{0,3}(\.|[- ])?\d{0,3}(\.|[- ])?\d{0,4})",
                                    R"(\(\d{0,3})", R"(\(\d{0,3}\)(\.|[- ])?\d{0,3}(\.|[- ])?\d{0,4})",
                                    R"(\(\d{0,3}(\.|[- ])?\d{0,3}(\.|[- ])?\d{0,4})", R"(011(\.|[- \d])*)",
                                    nullptr};
// Seven digits without an area code are a complete number here, as are ten digits with or without
// parentheses.
const char* const kPhoneCommit[] = {R"(\d{3}(\.|[- ])?\d{4})", R"(\d{3}(\.|[- ])?\d{3}(\.|[- ])?\d{4})",
                                    R"(\(\d{3}\)(\.|[- ])?\d{3}(\.|[- ])?\d{4})", R"(011(\.|[- \d])*)",
                                    nullptr};
const char* const kSSNTyping[] = {R"(\d{0,3}(\.|[- ])?\d{0,2}(\.|[- ])?\d{0,4})", nullptr};
const char* const kSSNCommit[] = {R"(\d{3}(\.|[- ])?\d{2}(\.|[- ])?\d{4})", nullptr};

bool MatchesOne(const char* const* forms, const QString& text) {
    for (; *forms; ++forms) {
        // Anchoring makes the form cover the whole text; otherwise "123456" would pass as a
        // five-digit ZIP because part of it matches.
        const QRegularExpression form(QRegularExpression::anchoredPattern(QString::fromLatin1(*forms)));
        if (form.match(text).hasMatch())
            return true;
    }
    return false;
}

int CapDecimals(int dec) {
    // A negative count is taken by its size, so -2 means two decimals. The smallest int has no
    // positive counterpart and negating it would overflow, so it goes straight to the cap.
    dec = dec < 0 ? (dec == std::numeric_limits<int>::min() ? PublicMethods::kMaxDecimals : -dec) : dec;
    return std::min(dec, PublicMethods::kMaxDecimals);
}

// Strips spaces and nothing else, unlike QString::trimmed, which also removes tabs and line
// breaks.
QString Trimmed(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return s.mid(b, e - b);
}

// Qt reads "yy" as 1900–1999; forms mean 00–49 as 2000–2049.
bool HasTwoDigitYear(const QString& format) {
    // The look-around keeps "yyyy" from counting as two digits. TryParseDateTime relies on this
    // when it widens "yy" to "yyyy".
    static const QRegularExpression kYY(QStringLiteral("(?<!y)yy(?!y)"));
    return format.contains(kYY);
}

QDateTime ParseWith(const QString& text, const QString& format) {
    if (format.isEmpty())
        return QDateTime();
    QDateTime result = QDateTime::fromString(text, format);
    // "3/5/24" is read as 1924 and moved to 2024, while "3/5/75" stays in 1975. A format with four
    // year digits is not touched, so a typed 1930 remains 1930.
    if (result.isValid() && HasTwoDigitYear(format)) {
        int year = result.date().year();
        if (year >= 1900 && year < 1950)
            result = result.addYears(100);
    }
    return result;
}

// A format (in Qt's letters) with no day, month or year in it.
bool IsTimeOnly(const QString& format) {
    // Needs a format already converted to Qt's letters. In script letters "HH:MM" contains the
    // capital M and would look like a month.
    return !format.contains('d') && !format.contains('M') && !format.contains('y');
}

// A time as users type it whatever the field shows: "14:30" or "2:30 pm", with or without
// seconds, "2:30pm", "9:05".
QDateTime ReadTime(const QString& text) {
    static const char* const kTimes[] = {"HH:mm", "h:mm ap", "HH:mm:ss", "h:mm:ss ap", "H:mm",  "H:mm:ss",
                                         "h:mmap", "h:mm:ssap", "h ap",     "hap",        "H"};
    const QString lower = text.trimmed().toLower();
    // The first format that fits wins: "2:30 pm" fails as "HH:mm" and is read as 14:30 by "h:mm
    // ap". A bare "9" gets as far as the last entry and means nine o'clock.
    for (const char* format : kTimes) {
        QDateTime time = ParseWith(lower, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return QDateTime();
}

}  // namespace

PublicMethods::PublicMethods(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

// Null without an engine, so every caller tests the result before use.
JS_EventHandler* PublicMethods::Event() const {
    return m_pEngine ? m_pEngine->GetEventHandler() : nullptr;
}

// Callers pass the format as the script wrote it, not the converted one, so the user sees the
// letters the form's author chose.
QString PublicMethods::DateMessage(const QString& format) {
    return QObject::tr("Incorrect date/time format. Please, insert date/time to match format: ") + format;
}

QString PublicMethods::DateFormatOf(int index) {
    return QString::fromLatin1(kDateFormats[index < 0 || index > 13 ? 0 : index]);
}

QString PublicMethods::TimeFormatOf(int index) {
    return QString::fromLatin1(kTimeFormats[index < 0 || index > 3 ? 0 : index]);
}

QString PublicMethods::NumberText(double value) {
    // The script language's own conversion: 6.5 is "6.5", 12300 "12300", never "12300.000000".
    return QJSValue(value).toString();
}

// ---- number reading ------------------------------------------------------------------------------

double PublicMethods::ReadNumberPrefix(const QString& text) {
    // Reads the longest number at the start and ignores what follows: "12abc" gives 12 and "
    // -3.5e2x" gives -350. Text with no number at its start gives 0, so a caller cannot tell it
    // from a real zero.
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f' ||
                     text[i] == '\v'))
        ++i;
    const int start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps those out.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // The exponent is added to the number only if it has digits. For "1e" or "1e+" the end stays
    // before the letter and the result is 1.
    int end = i;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        int j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        int expDigits = 0;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9')
            ++j, ++expDigits;
        if (expDigits > 0)
            end = j;
    }
    bool ok = false;
    double value = text.mid(start, end - start).toDouble(&ok);
    if (!ok || std::isnan(value))
        return 0;
    return value;
}

// Returns the rounded digits without point or leading zeros, and in *point the place of the
// decimal point counted from the first digit returned. 1234.5 with two decimals gives "123450" and
// 4. 0.05 gives "5" and -1, because one zero belongs between the point and the digit. PlaceDigits
// turns the pair back into text.
QString PublicMethods::DecimalDigits(double value, int nDec, int* point, bool* negative) {
    *negative = value < 0;
    // Infinity and NaN are laid out as zero, since they have no digits to place.
    if (!std::isfinite(value)) {
        *point = nDec == 0 ? 1 : 0;
        return nDec == 0 ? QStringLiteral("0") : QString(nDec, '0');
    }
    QString text = QString::number(std::fabs(value), 'f', nDec);
    int dot = text.indexOf('.');
    QString intPart = dot < 0 ? text : text.left(dot);
    QString digits = intPart + (dot < 0 ? QString() : text.mid(dot + 1));
    int d = intPart.size();
    int zeros = 0;
    while (zeros < digits.size() && digits[zeros] == '0')
        ++zeros;
    // Clearing the sign here makes -0.001 with two decimals "0.00" and not "-0.00".
    if (zeros == digits.size()) {
        // A value that rounds to zero: its decimals as zeros, or "0" without decimals.
        *negative = false;
        *point = nDec == 0 ? 1 : 0;
        return nDec == 0 ? QStringLiteral("0") : QString(nDec, '0');
    }
    *point = d - zeros;
    return digits.mid(zeros);
}

QString PublicMethods::PlaceDigits(QString digits, int d, int sepStyle) {
    // Puts back the zeros that DecimalDigits removed: "5" with d = -1 becomes "05" with d = 0, and
    // the steps below make it "0.05".
    if (d < 0) {
        digits.prepend(QString(-d, '0'));
        d = 0;
    }
    if (d > digits.size())
        digits.append(QString(d - digits.size() + 1, '0'));
    // When d equals the length there are no decimals, and no separator is written.
    if (d < digits.size()) {
        digits.insert(d, DecimalSep(sepStyle));
        if (d == 0) {
            digits.prepend('0');
            ++d;
        }
    }
    if (sepStyle == 0 || sepStyle == 2 || sepStyle == 4) {
        // Groups are inserted from right to left, so the positions still to come do not move.
        // "123450" with d = 4 and style 2 is "1234,50" at this point, gets its point at position 1
        // and ends as "1.234,50".
        for (int pos = d - 3; pos > 0; pos -= 3)
            digits.insert(pos, Sep(sepStyle));
    }
    return digits;
}

QString PublicMethods::FormatNumber(double number, int nDec, int sepStyle, bool* negative) {
    QString digits;
    int d = 0;
    if (nDec > 0) {
        // The small addend corrects halves that binary storage puts just below the mark: 1.005 is
        // stored slightly smaller and would round to 1.00, but with the addend it gives 1.01. From
        // 16 upward the addend is less than half a step of a double and changes nothing.
        digits = DecimalDigits(number + 1e-15, nDec, &d, negative);
    } else {
        *negative = number < 0;
        digits = std::isfinite(number) ? QString::number(std::fabs(number), 'f', 0) : QStringLiteral("0");
        d = digits.size();
    }
    if (digits.isEmpty()) {
        digits = QStringLiteral("0");
        d = 1;
    }
    return PlaceDigits(digits, d, sepStyle);
}

// ---- format and keystroke functions --------------------------------------------------------------

void PublicMethods::AFNumber_Format(int iDec, int iSepStyle, int iNegStyle, int, const QString& strCurrency,
                                    bool bCurrencyPrepend) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    // A blank field stays blank instead of turning into a formatted zero.
    QString value = Trimmed(event->Value()->ToQString());
    if (value.isEmpty())
        return;
    const int nDec = CapDecimals(iDec);
    const int sepStyle = SepStyle(iSepStyle);
    const int negStyle = NegStyle(iNegStyle);
    // ReadNumberPrefix knows the point alone, so a decimal comma has to be replaced first: "12,5"
    // is read as 12.5.
    value.replace(',', '.');
    bool negative = false;
    QString text = FormatNumber(ReadNumberPrefix(value), nDec, sepStyle, &negative);
    // The currency text is joined before the sign so that the sign encloses it: -1234.5 with "$"
    // in front, two decimals and negative style 2 gives "($1,234.50)", and style 0 gives
    // "-$1,234.50". Style 1 adds no mark to the text.
    text = bCurrencyPrepend ? strCurrency + text : text + strCurrency;
    if (negative) {
        if (negStyle == 0)
            text.prepend('-');
        else if (negStyle >= 2)
            text = "(" + text + ")";
    }
    *event->Value() = WideOf(text);
}

void PublicMethods::AFNumber_Keystroke(int, int sepStyle, int, int, const QString&, bool) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    QString value = event->Value()->ToQString();
    // On commit the whole value is checked and the change is not looked at. A field with nothing
    // but spaces passes, so the user can clear it.
    if (event->WillCommit()) {
        int b = 0;
        while (b < value.size() && value[b] == ' ')
            ++b;
        QString rest = value.mid(b);
        if (rest.isEmpty())
            return;
        rest.replace(',', '.');
        if (!IsNumber(rest)) {
            event->Rc() = false;
            m_pEngine->Alert(QStringLiteral("The input value is invalid."));
        }
        return;
    }
    // While typing, just the separator of the chosen style is accepted, the comma for styles 2 and
    // 3 and the point for the others.
    const QChar separator = (sepStyle == 2 || sepStyle == 3) ? ',' : '.';
    bool hasSeparator = value.contains(separator);
    bool hasSign = false;
    const QString change = event->Change().ToQString();
    const int selStart = event->SelStart();
    const int selEnd = event->SelEnd();
    for (int i = 0; i < change.size(); ++i) {
        const QChar c = change[i];
        bool accepted = true;
        if (c == separator) {
            accepted = !hasSeparator;
            hasSeparator = true;
        } else if (c == '-') {
            // A minus is accepted as the first character of the change, and then only at the start
            // of the field.
            accepted = !hasSign && i == 0 && selStart == 0;
            hasSign = true;
        } else if (c.unicode() < '0' || c.unicode() > '9') {
            accepted = false;
        }
        if (!accepted) {
            event->Rc() = false;
            return;
        }
    }
    // Builds the text as it will stand: what precedes the selection, the change, what follows it.
    // The clamp matters because QString::left returns the whole string for a negative length.
    QString merged = value.left(std::max(0, selStart)) + change;
    if (selEnd >= 0 && selEnd < value.size())
        merged += value.mid(selEnd);
    *event->Value() = WideOf(merged);
}

void PublicMethods::AFPercent_Format(int iDec, int iSepStyle, int, int, const QString&, bool) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    QString value = Trimmed(event->Value()->ToQString());
    if (value.isEmpty())
        return;
    const int nDec = CapDecimals(iDec);
    const int sepStyle = SepStyle(iSepStyle);
    // The field holds a fraction, so 0.125 with one decimal becomes 12.5 and is shown as "12.5%".
    double number = ReadNumberPrefix(value) * 100;
    if (nDec > 0)
        number += 1e-15;
    int d = 0;
    bool negative = false;
    const QString digits = DecimalDigits(number, nDec, &d, &negative);
    QString text = PlaceDigits(digits, d, sepStyle);
    if (negative)
        text.prepend('-');
    *event->Value() = WideOf(text + "%");
}

// A percentage is typed like a plain number, so the same checks apply; of the arguments passed on,
// the separator style is the one that has an effect.
void PublicMethods::AFPercent_Keystroke(int nDec, int sepStyle) {
    AFNumber_Keystroke(nDec, sepStyle, 0, 0, QString(), false);
}

void PublicMethods::ConvertDateTimeFormatQt(QString& format) {
    // One pass swaps the two letters, so a changed letter is not changed back. "m/d/yy h:MM tt"
    // becomes "M/d/yy h:mm ap". The format is altered in place and a second call would undo the
    // swap, which is why callers convert a copy.
    for (QChar& c : format) {
        if (c == 'm')
            c = 'M';
        else if (c == 'M')
            c = 'm';
    }
    format.replace(QStringLiteral(" tt"), QStringLiteral(" ap"));
}

// Tries the exact format first, then the same order of day, month and year with other separators
// and lengths, and at last the formats of the user's locale. The result is invalid if none fits.
QDateTime PublicMethods::TryParseDateTime(const QString& text, const QString& format) {
    QDateTime result = ParseWith(text, format);
    if (result.isValid())
        return result;
    QString order;
    for (QChar c : format) {
        // Keeps one letter for each run, so "M/d/yy" is reduced to "Mdy". Minutes are a small m
        // after conversion and do not count as a month.
        if ((c == 'd' || c == 'M' || c == 'y') && (order.isEmpty() || order.back() != c))
            order += c;
    }
    // A format without date letters skips these 64 combinations. For "Mdy" the text "3-5-2024" is
    // found as "M-d-yyyy"; the order given by the form is kept, so it means 5 March and not 3 May.
    if (!order.isEmpty()) {
        static const char* const kSeparators[] = {"-", " ", ":", "/"};
        static const char* const kDays[] = {"d", "dd"};
        static const char* const kMonths[] = {"M", "MM", "MMM", "MMMM"};
        static const char* const kYears[] = {"yy", "yyyy"};
        for (const char* sep : kSeparators)
            for (const char* day : kDays)
                for (const char* month : kMonths)
                    for (const char* year : kYears) {
                        QStringList parts;
                        for (QChar c : order)
                            parts << QString::fromLatin1(c == 'd' ? day : c == 'M' ? month : year);
                        result = ParseWith(text, parts.join(QString::fromLatin1(sep)));
                        if (result.isValid())
                            return result;
                    }
    }
    // The user's own locale: the program runs in the C locale, but a German user types
    // "15.03.2024". Short formats write two-digit years ("dd.MM.yy"); a four-digit year typed
    // into them is read too.
    const QLocale locale = QLocale::system();
    const QString localeFormats[] = {locale.dateTimeFormat(QLocale::LongFormat),
                                     locale.dateTimeFormat(QLocale::ShortFormat),
                                     locale.dateFormat(QLocale::LongFormat), locale.dateFormat(QLocale::ShortFormat)};
    for (const QString& f : localeFormats) {
        result = ParseWith(text, f);
        if (result.isValid())
            return result;
        if (HasTwoDigitYear(f)) {
            QString wide = f;
            // replace changes the string it is called on, hence the copy. HasTwoDigitYear has just
            // confirmed a lone "yy".
            result = ParseWith(text, wide.replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
            if (result.isValid())
                return result;
        }
    }
    return result;
}

void PublicMethods::AFDate_FormatEx(const QString& cFormat) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    const QString value = event->Value()->ToQString();
    // A format or value shorter than two characters is left alone, without a message.
    if (cFormat.size() < 2 || value.size() < 2)
        return;
    QString format = cFormat;
    ConvertDateTimeFormatQt(format);
    QDateTime date = TryParseDateTime(value, format);
    // Tried after the normal parser, and only for a format without date letters, so a typed time
    // cannot replace a date.
    if (!date.isValid() && IsTimeOnly(format))
        date = ReadTime(value);
    // On failure the user gets a message and the field keeps the text as typed.
    if (date.isValid())
        *event->Value() = WideOf(date.toString(format));
    else
        m_pEngine->Alert(DateMessage(cFormat));
}

void PublicMethods::AFDate_KeystrokeEx(const QString& cFormat) {
    DateKeystroke(cFormat, false);
}

// Checks on commit alone, since a half-typed date cannot be judged. The value is tested but not
// rewritten; laying it out is left to the format function.
void PublicMethods::DateKeystroke(const QString& cFormat, bool time) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value() || !event->WillCommit())
        return;
    const QString value = event->Value()->ToQString().trimmed();
    if (value.isEmpty())
        return;
    QString format = cFormat;
    ConvertDateTimeFormatQt(format);
    bool valid = TryParseDateTime(value, format).isValid();
    // The time flag lets AFTime_Keystroke accept loosely typed times even if its own format
    // contains date letters.
    if (!valid && (time || IsTimeOnly(format)))
        valid = ReadTime(value).isValid();
    if (!valid) {
        m_pEngine->Alert(DateMessage(cFormat));
        event->Rc() = false;
    }
}

namespace {

// A style given as a number (or as the text of a whole number) picks from the table.
bool TableIndex(const QJSValue& style, int* index) {
    if (style.isNumber()) {
        *index = style.toInt();
        return true;
    }
    bool ok = false;
    *index = style.toString().trimmed().toInt(&ok);
    return ok;
}

}  // namespace

void PublicMethods::AFDate_Keystroke(const QJSValue& style) {
    int index = 0;
    // Style 2 or "2" means "mm/dd/yy" from the table. A text such as "mm/dd/yy" is no whole number
    // and is used as the format itself.
    DateKeystroke(TableIndex(style, &index) ? DateFormatOf(index) : style.toString(), false);
}

void PublicMethods::AFTime_Keystroke(const QJSValue& style) {
    int index = 0;
    DateKeystroke(TableIndex(style, &index) ? TimeFormatOf(index) : style.toString(), true);
}

void PublicMethods::AFDate_Format(int iIndex) {
    AFDate_FormatEx(DateFormatOf(iIndex));
}

void PublicMethods::AFTime_Format(int iIndex) {
    AFDate_FormatEx(TimeFormatOf(iIndex));
}

void PublicMethods::AFSpecial_Format(int psf) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    const QString value = event->Value()->ToQString();
    QString mask;
    switch (psf) {
        case 0: mask = QStringLiteral("99999"); break;
        case 1: mask = QStringLiteral("99999-9999"); break;
        case 2:
            // The ten-digit mask serves to count: PrintX drops everything but digits and stops
            // after ten. A value with ten or more digits gets the area code layout, a shorter one
            // the local layout.
            mask = JSUtil::PrintX(QStringLiteral("9999999999"), value).size() >= 10 ? QStringLiteral("(999) 999-9999")
                                                                                   : QStringLiteral("999-9999");
            break;
        case 3: mask = QStringLiteral("999-99-9999"); break;
        default: break;
    }
    *event->Value() = WideOf(JSUtil::PrintX(mask, value));
}

// Tests the text that would result from the keystroke. A refusal while typing is silent, whereas
// one on commit also shows a message, as the user is leaving the field with an incomplete value.
// Empty text passes both ways.
void PublicMethods::AFSpecial_Keystroke(int psf) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value())
        return;
    SpecialForms forms{nullptr, nullptr};
    switch (psf) {
        case 0: forms = {kZipTyping, kZipCommit}; break;
        case 1: forms = {kZip4Typing, kZip4Commit}; break;
        case 2: forms = {kPhoneTyping, kPhoneCommit}; break;
        case 3: forms = {kSSNTyping, kSSNCommit}; break;
        default: return;  // nothing is checked
    }
    const QString value = AFMergeChange(QJSValue()).toString();
    if (value.isEmpty())
        return;
    if (event->WillCommit()) {
        if (!MatchesOne(forms.commit, value)) {
            m_pEngine->Alert(QStringLiteral("The input value is invalid."));
            event->Rc() = false;
        }
    } else if (!MatchesOne(forms.typing, value)) {
        event->Rc() = false;
    }
}

// These mask letters differ from those of JSUtil::PrintX: here O takes a letter or digit and X
// takes anything, while PrintX uses X for a letter or digit and ? for anything. Other characters
// stand for themselves.
bool PublicMethods::maskSatisfied(wchar_t c, wchar_t m) {
    switch (m) {
        case '9': return IsDigit(c);
        case 'A': return IsAlphabetic(c);
        case 'O': return IsAlphaNumeric(c);
        case 'X': return true;
        default: return c == m;
    }
}

void PublicMethods::AFSpecial_KeystrokeEx(const QString& mask) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value() || mask.isEmpty())
        return;
    const QString value = event->Value()->ToQString();
    if (event->WillCommit()) {
        if (value.isEmpty())
            return;
        int n = 0;
        while (n < value.size() && n < mask.size() && maskSatisfied(value[n].unicode(), mask[n].unicode()))
            ++n;
        // Mask and value must end together, so both a value that is too short and one with
        // characters left over are refused.
        if (n != mask.size() || n != value.size()) {
            m_pEngine->Alert(QStringLiteral("The input value is invalid."));
            event->Rc() = false;
        }
        return;
    }
    QString change = event->Change().ToQString();
    if (change.isEmpty())
        return;
    const int selStart = event->SelStart();
    const int selEnd = event->SelEnd();
    auto tooLong = [&] {
        m_pEngine->Alert(QStringLiteral("The value you are going to input is too long."));
        event->Rc() = false;
    };
    // The length after the edit is the old length plus the change minus the selected text, which
    // the change replaces. With "999-9999", replacing one character in a full field of eight still
    // fits.
    if (mask.size() < value.size() + change.size() - (selEnd - selStart) || selStart >= mask.size()) {
        tooLong();
        return;
    }
    // A character typed where the mask has punctuation gets the punctuation put in front of it:
    // "1" typed after "555" in "999-9999" gives "-1", so no typed digit is lost.
    QString accepted;
    int p = std::max(0, selStart);
    for (int i = 0; i < change.size(); ++i, ++p) {
        // A user who types the punctuation stops the loop at that point, so it is not inserted
        // twice.
        while (p < mask.size() && !isReservedMaskChar(mask[p].unicode()) && change[i] != mask[p])
            accepted += mask[p++];
        // Inserted punctuation also uses up places, so the mask can run out here even though the
        // length test above passed.
        if (p >= mask.size()) {
            tooLong();
            return;
        }
        if (!maskSatisfied(change[i].unicode(), mask[p].unicode())) {
            event->Rc() = false;
            return;
        }
        accepted += change[i];
    }
    // Written after every character has passed, so a refused keystroke leaves the change as it
    // was. The value itself is not touched.
    event->Change() = WideOf(accepted);
}

// ---- calculation ---------------------------------------------------------------------------------

double PublicMethods::AF_Simple(const QString& name, double a, double b) {
    const QString n = name.toUpper();
    if (n == "AVG" || n == "SUM")
        return a + b;
    if (n == "PRD")
        return a * b;
    if (n == "MIN")
        return a < b ? a : b;
    if (n == "MAX")
        return a > b ? a : b;
    return a;
}

double PublicMethods::AFSimple(const QString& cFunction, double nValue1, double nValue2) {
    return AF_Simple(cFunction, nValue1, nValue2);
}

double PublicMethods::AFMakeNumber(const QString& cFunction) {
    return ParseStringToNumber(WideOf(cFunction));
}

QStringList PublicMethods::AF_MakeArrayFromList(const QJSValue& val) {
    QStringList names;
    if (val.isString()) {
        const QString whole = val.toString();
        names << whole;
        // "a, b": forms from common authoring tools list the fields in one text. A field that
        // really has the whole text as its name is still found first.
        CPDFSDK_Document* doc = m_pEngine ? m_pEngine->GetDocument() : nullptr;
        CPDF_InterForm* form = doc ? doc->GetInterForm()->GetInterForm() : nullptr;
        // The split depends on the form having no field under the whole text; without a form the
        // text stays one name.
        if (whole.contains(',') && form && form->CountFields(WideOf(whole)) == 0) {
            names.clear();
            for (const QString& part : whole.split(','))
                names << part.trimmed();
        }
        return names;
    }
    if (val.isObject()) {
        const int length = val.property("length").toInt();
        for (int i = 0; i < length; ++i) {
            QJSValue item = val.property(quint32(i));
            // Array items that are not strings are dropped, not converted to names.
            if (item.isString())
                names << item.toString();
        }
    }
    return names;
}

// The number a field adds to a calculation. Check boxes and radio buttons give the export value of
// the first checked control, or 0 if none is checked. A list box with several selected items gives
// 0, since there is no single value to use.
double PublicMethods::FieldNumber(const CPDF_FormField* field) const {
    switch (field->GetFieldType()) {
        case FIELDTYPE_CHECKBOX:
        case FIELDTYPE_RADIOBUTTON:
            for (int i = 0; i < field->CountControls(); ++i) {
                CPDF_FormControl* control = field->GetControl(i);
                if (control && control->IsChecked())
                    return ParseStringToNumber(control->GetExportValue());
            }
            return 0;
        case FIELDTYPE_TEXTFIELD:
        case FIELDTYPE_COMBOBOX: return ParseStringToNumber(field->GetValue());
        case FIELDTYPE_LISTBOX:
            return field->CountSelectedItems() > 1 ? 0 : ParseStringToNumber(field->GetValue());
        default: return 0;
    }
}

const std::vector<PublicMethods::NamedField>& PublicMethods::FormFields(CPDFSDK_InterForm* sdkForm) {
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    // Reusing the list saves reading every field name again for each calculated field. It holds
    // within one calculation pass on one form; a new pass number or another form rebuilds it.
    if (form && sdkForm->IsCalculating() && m_pFieldsForm == form && m_nFieldsPass == sdkForm->CalculationPass())
        return m_Fields;
    // The list and both name tables are rebuilt together, because m_FieldsByName stores positions
    // in m_Fields. The returned reference is good until the next rebuild.
    m_Fields.clear();
    m_FieldsByName.clear();
    m_ParentNames.clear();
    m_pFieldsForm = form;
    m_nFieldsPass = sdkForm ? sdkForm->CalculationPass() : 0;
    const int total = form ? form->CountFields() : 0;
    m_Fields.reserve(size_t(total));
    for (int i = 0; i < total; ++i) {
        if (CPDF_FormField* field = form->GetField(i)) {
            const QString name = field->GetFullName().ToQString();
            // Takes the position from the list and not from i, as the two drift apart once the
            // form returns a null field.
            m_FieldsByName[name].push_back(int(m_Fields.size()));
            // Records every parent of a dotted name: "a.b.c" adds "a" and "a.b".
            for (int dot = name.indexOf('.'); dot > 0; dot = name.indexOf('.', dot + 1))
                m_ParentNames.insert(name.left(dot));
            m_Fields.push_back({name, field});
        }
    }
    if (!form || !sdkForm->IsCalculating())
        m_pFieldsForm = nullptr;  // outside a pass the names are read again next time
    return m_Fields;
}

void PublicMethods::AFSimple_Calculate(const QString& cFunction, const QJSValue& cFields) {
    if (!cFields.isString() && !cFields.isArray())
        return;
    JS_EventHandler* event = Event();
    CPDFSDK_Document* doc = m_pEngine ? m_pEngine->GetDocument() : nullptr;
    // A product has to start at 1, since 0 would make every result 0.
    double value = cFunction == "PRD" ? 1 : 0;
    int count = 0;
    const QStringList names = AF_MakeArrayFromList(cFields);
    // A name selects the field of that name and every field below it, an empty name every
    // field, each in the form's order.
    const std::vector<NamedField>& all = FormFields(doc ? doc->GetInterForm() : nullptr);
    std::vector<int> below;
    for (int n = 0; n < names.size(); ++n) {
        const QString& name = names[n];
        const std::vector<int>* selected = nullptr;
        // A name that is no parent can match just its own fields, so the table answers it without
        // a scan. A parent or empty name goes through the whole list.
        if (!name.isEmpty() && !m_ParentNames.contains(name)) {
            auto exact = m_FieldsByName.constFind(name);
            selected = exact != m_FieldsByName.constEnd() ? &exact.value() : &below;
            below.clear();
        } else {
            below.clear();
            for (int i = 0; i < int(all.size()); ++i) {
                const QString& full = all[size_t(i)].fullName;
                // The character after the prefix must be a point, so "tax" selects "tax.city" but
                // not "taxable".
                if (name.isEmpty() || full == name ||
                    (full.size() > name.size() && full.startsWith(name) && full[name.size()] == '.'))
                    below.push_back(i);
            }
            selected = &below;
        }
        bool first = true;
        for (int i : *selected) {
            const double number = FieldNumber(all[size_t(i)].field);
            // MIN and MAX take the first field of the first name as their start; compared with the
            // initial 0, a minimum of positive numbers would come out as 0.
            if (n == 0 && first && (cFunction == "MIN" || cFunction == "MAX"))
                value = number;
            first = false;
            value = AF_Simple(cFunction, value, number);
            ++count;
        }
    }
    // The average is over the fields found, not the names given: "a" with a.x = 2 and a.y = 4 sums
    // to 6, counts 2 and gives 3. With no field the value stays 0 and the division is skipped.
    if (cFunction == "AVG" && count > 0)
        value /= count;
    // Keeps six decimals and removes binary noise: 0.1 + 0.2 is slightly more than 0.3, and
    // scaling, flooring and dividing give 0.3 again.
    value = std::floor(value * 1000000 + 0.49) / 1000000;
    if (event && event->Value())
        *event->Value() = WideOf(NumberText(value));
}

// Both limits are inclusive: with 1 and 10, "10" passes and "10.5" is refused with a message. An
// empty field passes, and so does any value when neither limit is switched on.
void PublicMethods::AFRange_Validate(bool GreaterThan, double nGreaterThan, bool LessThan, double nLessThan) {
    JS_EventHandler* event = Event();
    if (!event || !event->Value() || event->Value()->IsEmpty())
        return;
    const double number = ReadNumberPrefix(event->Value()->ToQString());
    auto text = [](double v) { return QString::number(v, 'g', 15); };
    QString message;
    if (GreaterThan && LessThan) {
        if (number < nGreaterThan || number > nLessThan)
            message = QString("Invalid value: must be greater or equal to %1 and less than or equal to %2.")
                          .arg(text(nGreaterThan), text(nLessThan));
    } else if (GreaterThan) {
        if (number < nGreaterThan)
            message = QString("Invalid value: must be greater or equal to %1.").arg(text(nGreaterThan));
    } else if (LessThan) {
        if (number > nLessThan)
            message = QString("Invalid value: must be less than or equal to %1.").arg(text(nLessThan));
    }
    if (!message.isEmpty()) {
        m_pEngine->Alert(message);
        event->Rc() = false;
    }
}

// The argument is ignored; the text comes from the current event. On commit the value is already
// complete. While typing, the change replaces the selection: "1234" with characters 1 to 3
// selected and "9" typed gives "194".
QJSValue PublicMethods::AFMergeChange(const QJSValue&) {
    JS_EventHandler* event = Event();
    if (!event)
        return QJSValue(QString());
    const QString value = event->Value() ? event->Value()->ToQString() : QString();
    if (event->WillCommit())
        return QJSValue(value);
    const int selStart = event->SelStart();
    const int selEnd = event->SelEnd();
    // A negative start must be caught here, as QString::left would return the whole value for it.
    QString merged = selStart < 0 ? QString() : value.left(selStart);
    merged += event->Change().ToQString();
    if (selEnd >= 0 && selEnd <= value.size())
        merged += value.mid(selEnd);
    return QJSValue(merged);
}

QJSValue PublicMethods::AFParseDateEx(const QString& cString, const QString& cFormat) {
    QString format = cFormat;
    ConvertDateTimeFormatQt(format);
    QDateTime date = TryParseDateTime(cString, format);
    JS_EventHandler* event = Event();
    if (date.isValid()) {
        // The return code is not present in every event, so it is set only where HasRc reports
        // one.
        if (event && event->HasRc())
            event->Rc() = true;
        return QJSValue(double(date.toMSecsSinceEpoch()));
    }
    m_pEngine->Alert(DateMessage(cFormat));
    if (event && event->HasRc())
        event->Rc() = false;
    return QJSValue(QJSValue::UndefinedValue);
}

// Collects runs of ASCII digits as texts, so leading zeros survive: "tel. 055-1234" gives ["055",
// "1234"]. A leading point or comma gets a zero before it, and ".5" gives ["0", "5"].
QJSValue PublicMethods::AFExtractNums(const QString& val) {
    QString text = val;
    if (text.startsWith('.') || text.startsWith(','))
        text.prepend('0');
    QStringList runs;
    QString run;
    for (QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            run += c;
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    // A run that reaches the end of the text has no following character to close it, so it is
    // added here.
    if (!run.isEmpty())
        runs << run;
    QJSValue array = m_pEngine->newArray(uint(runs.size()));
    for (int i = 0; i < runs.size(); ++i)
        array.setProperty(quint32(i), runs[i]);
    return array;
}

// ---- shared routines -----------------------------------------------------------------------------

int PublicMethods::ParseStringInteger(const CFX_WideString& string, int nStart, int& nSkip, int nMaxStep) {
    nSkip = 0;
    long long value = 0;
    // nSkip tells the caller how many digits were used. At most eleven are read, which a long long
    // holds easily, and the result is then limited to the int range.
    for (int i = nStart; i >= 0 && i < string.GetLength() && nSkip < nMaxStep && nSkip < 11; ++i) {
        if (!IsDigit(string[i]))
            break;
        value = value * 10 + (string[i] - '0');
        ++nSkip;
    }
    return static_cast<int>(std::min<long long>(value, std::numeric_limits<int>::max()));
}

CFX_WideString PublicMethods::ParseStringString(const CFX_WideString& string, int nStart, int& nSkip) {
    nSkip = 0;
    CFX_WideString out;
    for (int i = nStart; i >= 0 && i < string.GetLength() && IsAlphabetic(string[i]); ++i) {
        out += string[i];
        ++nSkip;
    }
    return out;
}

// Reads a number out of loosely typed text by collecting the usable characters and passing them to
// ReadNumberPrefix. The flags report what was met: bDot a decimal separator, bSign a leading
// minus, bKXJS an exponent. bAllDigits turns false as soon as something did not belong, even
// though a value is still returned: "$12.50" gives 12.5 with bAllDigits false.
double PublicMethods::ParseNumber(const wchar_t* source, bool& bAllDigits, bool& bDot, bool& bSign, bool& bKXJS) {
    bDot = bSign = bKXJS = false;
    QString text = QString::fromWCharArray(source ? source : L"");
    int b = 0;
    while (b < text.size() && text[b] == ' ')
        ++b;
    text = text.mid(b);
    if (text.isEmpty()) {
        bAllDigits = false;
        return 0;
    }
    while (text.endsWith(' '))
        text.chop(1);
    bAllDigits = true;
    QString collected;
    bool digitSeen = false;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            collected += c;
            digitSeen = true;
            continue;
        }
        if (c == ' ') {
            bAllDigits = false;
            continue;
        }
        // Kinds are 0 for a separator, 1 for an exponent letter, 2 for a minus and 3 for anything
        // else. Each block below either consumes the character and continues or passes it on to
        // the next.
        int kind = (c == '.' || c == ',') ? 0 : (c == 'e' || c == 'E') ? 1 : (c == '-') ? 2 : 3;
        if (kind == 0) {
            if (!bDot) {
                // A separator with no digit before it gets a zero, so ",5" is collected as "0.5".
                if (!digitSeen) {
                    collected += '0';
                    digitSeen = true;
                }
                collected += '.';
                bDot = true;
                continue;
            }
            kind = 1;
        }
        if (kind == 1) {
            if (!bKXJS) {
                ++i;
                if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                    collected += 'e';
                    collected += text[i];
                    bKXJS = true;
                } else {
                    bAllDigits = false;
                }
                continue;
            }
            kind = 2;
        }
        if (kind == 2) {
            if (!digitSeen && !bSign) {
                collected += c;
                bSign = true;
                continue;
            }
        }
        bAllDigits = false;
        if (i != 0 && !bDot && digitSeen) {
            collected += '.';
            bDot = true;
        } else {
            collected.clear();
            bDot = false;
            digitSeen = false;
        }
    }
    if (collected.isEmpty() || collected.size() > 189)
        return 0;
    double value = ReadNumberPrefix(collected);
    // Text with neither separator nor exponent is treated as an integer and held to the int range:
    // "3000000000" gives 2147483647, while "3000000000.0" keeps its value.
    if (!bKXJS && !bDot) {
        value = std::trunc(value);
        value = std::max<double>(std::numeric_limits<int>::min(), std::min<double>(std::numeric_limits<int>::max(), value));
    }
    return value;
}

// The return value says whether the whole text was a number; dRet is set in either case.
bool PublicMethods::ConvertStringToNumber(const wchar_t* swSource, double& dRet, bool& bDot) {
    bool allDigits = false, sign = false, kxjs = false;
    dRet = ParseNumber(swSource, allDigits, bDot, sign, kxjs);
    return allDigits;
}

double PublicMethods::ParseStringToNumber(const CFX_WideString& swSource) {
    bool allDigits = false, dot = false, sign = false, kxjs = false;
    return ParseNumber(swSource.c_str(), allDigits, dot, sign, kxjs);
}

CFX_WideString PublicMethods::StrLTrim(const wchar_t* p) {
    while (p && *p == ' ')
        ++p;
    return CFX_WideString(p ? p : L"");
}

CFX_WideString PublicMethods::StrRTrim(const wchar_t* p) {
    QString s = QString::fromWCharArray(p ? p : L"");
    while (s.endsWith(' '))
        s.chop(1);
    return WideOf(s);
}

CFX_WideString PublicMethods::StrTrim(const wchar_t* p) {
    return WideOf(Trimmed(QString::fromWCharArray(p ? p : L"")));
}

bool PublicMethods::IsNumber(const wchar_t* string) {
    return IsNumber(QString::fromWCharArray(string ? string : L""));
}

// Checks the shape without computing a value. A sign may stand first or right after the exponent
// letter, where it is required: "1e+5" passes and "1e5" does not. Point and comma count as the
// same separator, allowed once. Empty text passes, so a caller that cares must test for it first.
bool PublicMethods::IsNumber(const QString& input) {
    const QString s = Trimmed(input);
    bool dot = false, exp = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '.' || c == ',') {
            if (dot)
                return false;
            dot = true;
        } else if (c == '+' || c == '-') {
            if (i != 0)
                return false;
        } else if (c == 'e' || c == 'E') {
            if (exp || i + 1 >= s.size() || (s[i + 1] != '+' && s[i + 1] != '-'))
                return false;
            exp = true;
            // Steps over the exponent's sign, which the sign rule above would otherwise refuse for
            // not being at the start.
            ++i;
        } else if (c.unicode() < '0' || c.unicode() > '9') {
            return false;
        }
    }
    return true;
}

// Texts with %s are returned with the placeholder still in them, for the caller to fill in. An
// unknown id gives an empty string.
CFX_WideString PublicMethods::JSGetStringFromID(unsigned id) {
    switch (id) {
        case 25613: return L"Alert";
        case 25614: return L"The amount of parameters is not correct !";
        case 25615: return L"The input value is invalid.";
        case 25616: return L"Input error !";
        case 25617: return L"The value you are going to input is too long.";
        case 25618: return L"The input string can't be parsed to a valid date time (%s).";
        case 25619: return L"Invalid value: must be greater or equal to %s and less than or equal to %s.";
        case 25620: return L"Invalid value: must be greater or equal to %s.";
        case 25621: return L"Invalid value: must be less than or equal to %s.";
        case 25622: return L"Range Error";
        case 25623: return L"Opening file failed.";
        case 25624: return L"Attention";
        case 25625: return L"Submit form successfully!";
        case 25626: return L"Submit form failed!";
        case 25627: return L"Not supported.";
        case 25628: return L"System is busy!";
        case 25629: return L"The event of the formfield exists!";
        case 25630: return L"It runs successfully.";
        case 25631: return L"An unhandled error!";
        case 25632: return L"The second parameter can't convert to Date!";
        case 25633: return L"The second parameter isn't a valid Date!";
        case 25634:
            return L"The Document is trying to connect to \r\n%s\r\nIf you trust the site, choose OK. If you don't "
                   L"trust the site, choose Cancel.";
        case 25635: return L"The parameter you inputted is incorrect!";
        case 25636: return L"Secure reading mode";
        default: return CFX_WideString();
    }
}
