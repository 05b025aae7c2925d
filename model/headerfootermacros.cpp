/*
 * Replaces macros written between "<<" and ">>" with page numbers, today's date or Bates numbers,
 * and parses and builds the Bates macro. The expanders edit the text in place and leave macros
 * they do not know untouched, so they can run one after another on the same text. Page macros
 * other than "<<1/n>>" contain translated words and so depend on the current language.
 * ParseBatesMacro and MakeBatesMacro are two ends of one format, fields split by "#" with
 * backslash escapes; a change to one needs the other.
 */
#include "model/headerfootermacros.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString Tr(const char* word) {
    return QCoreApplication::translate("DlgPageNumberDateFormat", word);
}

const QRegularExpression& BatesPattern() {
    // The dot does not match a line feed, so each line is searched on its own.
    static const QRegularExpression pattern(QStringLiteral("<<Bates Number#[0-9]+#[0-9]+.*>>"));
    return pattern;
}

}  // namespace

void ExpandPageMacros(int pageNumber, int pageCount, QString& text) {
    const QString p = QString::number(pageNumber);
    const QString n = QString::number(pageCount);
    const QString of = Tr("of");
    const QString page = Tr("Page");
    // Each key includes its closing brackets, so "<<1>>" does not match the start of "<<1/n>>".
    // For page 3 of 10, "<<1/n>>" becomes "3/10".
    const QPair<QString, QString> macros[] = {
        {QStringLiteral("<<") + Tr("1") + QStringLiteral(">>"), p},
        {QStringLiteral("<<1 ") + of + QStringLiteral(" n>>"), p + QLatin1Char(' ') + of + QLatin1Char(' ') + n},
        {QStringLiteral("<<1/n>>"), p + QLatin1Char('/') + n},
        {QStringLiteral("<<") + page + QStringLiteral(" 1>>"), page + QLatin1Char(' ') + p},
        {QStringLiteral("<<") + page + QStringLiteral(" 1 ") + of + QStringLiteral(" n>>"),
         page + QLatin1Char(' ') + p + QLatin1Char(' ') + of + QLatin1Char(' ') + n},
    };
    for (const auto& macro : macros)
        text.replace(macro.first, macro.second, Qt::CaseSensitive);
}

void ExpandDateMacros(QString& text) {
    // Typed form and Qt format side by side: Qt reads "m" as minutes and "M" as the month, so the
    // month letters are raised. Forms not in the table stay in the text as typed.
    static const char* const kForms[][2] = {
        {"m/d", "M/d"},           {"m/d/yy", "M/d/yy"},         {"m/d/yyyy", "M/d/yyyy"},
        {"mm/dd/yy", "MM/dd/yy"}, {"mm/dd/yyyy", "MM/dd/yyyy"}, {"mmmm/dd/yyyy", "MMMM/dd/yyyy"},
        {"d/m", "d/M"},           {"d/m/yy", "d/M/yy"},         {"d/m/yyyy", "d/M/yyyy"},
        {"dd/mm/yy", "dd/MM/yy"}, {"dd/mm/yyyy", "dd/MM/yyyy"}, {"dd/mmmm/yyyy", "dd/MMMM/yyyy"},
        {"mm/yy", "MM/yy"},       {"mm/yyyy", "MM/yyyy"},       {"m.d.yy", "M.d.yy"},
        {"m.d.yyyy", "M.d.yyyy"}, {"mm.dd.yy", "MM.dd.yy"},     {"mm.dd.yyyy", "MM.dd.yyyy"},
        {"mm.yy", "MM.yy"},       {"d.m.yy", "d.M.yy"},         {"dd.mm.yy", "dd.MM.yy"},
        {"dd.mm.yyyy", "dd.MM.yyyy"}, {"yy-mm-dd", "yy-MM-dd"}, {"yyyy-mm-dd", "yyyy-MM-dd"},
        {"d-mmmm", "d-MMMM"},     {"d-mmmm-yy", "d-MMMM-yy"},   {"d-mmmm-yyyy", "d-MMMM-yyyy"},
        {"dd-mmmm-yy", "dd-MMMM-yy"},
    };
    const QDate today = QDate::currentDate();
    for (const auto& form : kForms) {
        const QString macro = QStringLiteral("<<") + QLatin1String(form[0]) + QStringLiteral(">>");
        if (text.contains(macro))
            text.replace(macro, today.toString(QLatin1String(form[1])));
    }
}

BatesMacroFields ParseBatesMacro(const QString& macro) {
    QStringList fields;
    QString current;
    bool collecting = false;
    for (int i = 1; i < macro.size(); ++i) {
        const QChar c = macro.at(i);
        // Only an unescaped "#" separates; the first one just starts the collecting, which drops
        // "<<Bates Number". "<<Bates Number#6#1##B>>" gives 6, 1, an empty prefix and B.
        if (c == QLatin1Char('#') && macro.at(i - 1) != QLatin1Char('\\')) {
            if (collecting)
                fields << current;
            current.clear();
            collecting = true;
            continue;
        }
        if (collecting)
            current += c;
    }
    if (!current.isEmpty())
        fields << current.left(qMax(0, current.size() - 2));  // without the closing ">>"
    // Unescaping has to wait until the fields are split, or an escaped "#" would be taken for a
    // separator.
    for (QString& field : fields) {
        field.replace(QStringLiteral("\\#"), QStringLiteral("#"));
        field.replace(QStringLiteral("\\>"), QStringLiteral(">"));
    }
    BatesMacroFields result;
    // The Bates dialog offers at most 15 digits; a stored or typed count beyond that is read as 15.
    result.digits = qBound(0, fields.value(0).toInt(), 15);
    result.start = fields.value(1).toInt();
    result.prefix = fields.value(2);
    result.suffix = fields.value(3);
    return result;
}

QString FormatBatesNumber(const QString& macro, int counter) {
    const BatesMacroFields fields = ParseBatesMacro(macro);
    // The sum is formed in 64 bits so that a large start plus the counter does not overflow int.
    // Longer numbers are not cut: with 3 digits and counter 4, start 1 gives "005" and start 1000
    // gives "1004".
    QString number = QString::number(qint64(fields.start) + counter);
    if (number.size() < qMin(fields.digits, 15))
        number = QString(fields.digits - number.size(), QLatin1Char('0')) + number;
    return fields.prefix + number + fields.suffix;
}

void ExpandBatesMacros(QString& text, int counter) {
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = BatesPattern().match(text, from);
        if (!match.hasMatch())
            return;
        // The pattern is greedy and may run over several macros on one line, so only its start is
        // used and the end is searched separately.
        const int start = match.capturedStart();
        // The macro ends at the first ">>" whose first ">" is not escaped.
        int end = text.indexOf(QStringLiteral(">>"), start);
        while (end > start && text.at(end - 1) == QLatin1Char('\\'))
            end = text.indexOf(QStringLiteral(">>"), end + 1);
        if (end < 0)
            return;
        const QString number = FormatBatesNumber(text.mid(start, end + 2 - start), counter);
        text.replace(start, end + 2 - start, number);
        // Goes on after the inserted number, so a prefix or suffix that itself looks like a macro
        // is not expanded again.
        from = start + number.size();
    }
}

namespace {

QString EscapeBatesField(QString field) {
    field.replace(QLatin1Char('#'), QStringLiteral("\\#"));
    field.replace(QLatin1Char('>'), QStringLiteral("\\>"));
    return field;
}

}  // namespace

QString MakeBatesMacro(int digits, int start, const QString& prefix, const QString& suffix) {
    return MakeBatesMacro(QString::number(digits), QString::number(start), prefix, suffix);
}

QString MakeBatesMacro(const QString& digits, const QString& start, const QString& prefix, const QString& suffix) {
    QString macro = QStringLiteral("Bates Number#") + digits + QLatin1Char('#') + start;
    const QString p = EscapeBatesField(prefix);
    const QString s = EscapeBatesField(suffix);
    // The suffix is the fourth field, so without a prefix an empty third field holds its place:
    // "##B". With neither, the macro ends after the start number.
    if (!p.isEmpty() && s.isEmpty())
        macro += QLatin1Char('#') + p;
    else if (p.isEmpty() && !s.isEmpty())
        macro += QStringLiteral("##") + s;
    else if (!p.isEmpty() && !s.isEmpty())
        macro += QLatin1Char('#') + p + QLatin1Char('#') + s;
    return macro;
}

bool ContainsBatesNumber(const QString& text) {
    return BatesPattern().match(text).hasMatch();
}

void TrimLeadingNewlines(QString& text) {
    int n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('\n'))
        ++n;
    text.remove(0, n);
}
