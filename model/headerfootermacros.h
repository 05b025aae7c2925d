// Macros of header and footer box texts: page numbers, the current date and Bates numbers.
#pragma once

#include <QString>

// The five page-number macros (translated in the context "DlgPageNumberDateFormat").
void ExpandPageMacros(int pageNumber, int pageCount, QString& text);
// The 28 date macros, with today's date.
void ExpandDateMacros(QString& text);
// Every Bates macro becomes its number for the counter.
void ExpandBatesMacros(QString& text, int counter);
QString FormatBatesNumber(const QString& macro, int counter);

struct BatesMacroFields {
    int digits = 0;
    int start = 0;
    QString prefix;
    QString suffix;
};
BatesMacroFields ParseBatesMacro(const QString& macro);
// The macro body without the enclosing "<<" and ">>".
QString MakeBatesMacro(int digits, int start, const QString& prefix, const QString& suffix);
// The same macro with the digit count and start number as they are written in a stored definition.
QString MakeBatesMacro(const QString& digits, const QString& start, const QString& prefix, const QString& suffix);
bool ContainsBatesNumber(const QString& text);
// Removes the line feeds at the start of the text.
void TrimLeadingNewlines(QString& text);
