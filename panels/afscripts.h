#pragma once

#include <QString>
#include <QStringList>

// The format and keystroke scripts of a form field's Format section, built from the section's
// choices and read back from the scripts a field holds. Pure text work: the panel moves the
// values between these structures and its controls.
namespace afscripts {

enum Category { None = 0, Number = 1, Percentage = 2, Date = 3, Time = 4, Special = 5, Custom = 6 };

// The currency texts of the currency list by index (0 none, 1 dollar … 5 ruble): JavaScript
// escapes, so the scripts stay plain ASCII. Index 6 is the user's own text.
QStringList CurrencyTexts();
constexpr int kCustomCurrency = 6;
// The date patterns of the date list, in list order (the list adds "Custom" after them).
QStringList DatePatterns();
// The time patterns of the time list, in list order (the list adds "Custom" after them).
QStringList TimePatterns();

// What the Format section shows. An index of -1 leaves that control as it was.
struct FormatChoice {
    int category = None;
    int decimals = 2;         // 0 to 10
    int separation = 0;       // 0 "1,234.56", 1 "1234.56", 2 "1.234,56", 3 "1234,56"
    bool parentheses = false; // negative numbers in parentheses
    bool redText = false;     // negative numbers in red
    int currencyIndex = 0;    // 0 to 6, see CurrencyTexts
    QString currency;         // the currency edit's text
    int dateIndex = 0;        // index in DatePatterns, or its size for Custom
    QString datePattern;
    int timeIndex = 0;        // index in TimePatterns, or its size for Custom
    QString timePattern;
    int specialIndex = 0;     // 0 zip, 1 zip+4, 2 phone, 3 social security number
};

struct FormatScripts {
    bool write = false; // Custom (and unknown categories) write nothing
    QString format;
    QString keystroke;
};

FormatScripts BuildFormatScripts(const FormatChoice& choice);

// Reads a format and keystroke script pair back. Scripts it cannot take apart give Custom; only
// scripts that begin with the call read back exactly.
FormatChoice ParseFormatScripts(const QString& format, const QString& keystroke);

// A JavaScript string literal in double quotes, with backslash and double quote escaped.
QString QuoteScriptString(const QString& text);

} // namespace afscripts
