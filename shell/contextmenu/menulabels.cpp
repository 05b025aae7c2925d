/*
 * Looks up the command texts by language code in one table per command and falls back to English
 * when the code has no row. The tables cover different languages, so one code can give a
 * translated Open beside an English Combine: "es" gives "&Abrir con Pardeel 5" and "&Combine Files
 * in Pardeel 5".
 */
#include "shell/contextmenu/menulabels.h"

namespace {

struct Label {
    const char* code;
    const char* text;  // UTF-8
};

const Label kOpenLabels[] = {
    {"ar", "مفتوح مع"},    {"de", "Öffne mit"},        {"el", "Άνοιγμα Με"}, {"es", "Abrir con"},
    {"fa", "بازکردن با"},  {"fi", "Avaa tällä"},       {"fr", "Ouvrir avec"}, {"hu", "Nyitott"},
    {"it", "Apri con"},    {"ko", "연결 프로그램"},   {"nl", "Open met"},    {"pl", "Otwórz za pomocą"},
    {"pt", "Abrir com"},   {"ru", "Открыть в"},        {"sl", "Odpri z"},     {"sv", "Öppna med"},
    {"zh", "打开方式"},
};

const Label kCombineLabels[] = {
    {"de", "Dateien kombinieren in"}, {"fi", "Yhdistä tiedostot"}, {"fr", "Combinez les fichiers dans"},
    {"it", "Combina i file in"},      {"ru", "Объединить файлы в"}, {"sl", "Združi datoteke v"},
};

// The match is exact and case-sensitive, so "de" is found but "DE" or "de_DE" gets the fallback.
template <size_t N>
QString Find(const Label (&table)[N], const QString& code, const char* fallback) {
    for (const Label& label : table)
        if (code == QLatin1String(label.code))
            return QString::fromUtf8(label.text);
    return QString::fromLatin1(fallback);
}

template <size_t N>
QStringList Codes(const Label (&table)[N]) {
    QStringList codes;
    for (const Label& label : table)
        codes << QString::fromLatin1(label.code);
    return codes;
}

}  // namespace

QString MenuLabelText(MenuCommand command, const QString& languageCode) {
    return command == MenuCommand::Open ? Find(kOpenLabels, languageCode, "Open With")
                                        : Find(kCombineLabels, languageCode, "Combine Files in");
}

QStringList MenuLabelLanguages(MenuCommand command) {
    return command == MenuCommand::Open ? Codes(kOpenLabels) : Codes(kCombineLabels);
}

// The desktop-entry generator removes every "&" from this label, so a table text containing one
// would lose it there.
QString MenuLabel(MenuCommand command, const QString& languageCode) {
    return QLatin1Char('&') + MenuLabelText(command, languageCode) + QStringLiteral(" Pardeel 5");
}
