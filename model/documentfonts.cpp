/*
 * Maps a recognised font name to a substitute family by stripping separators, lower-casing the
 * rest and replacing known name parts in table order.
 */
#include "model/documentfonts.h"

QString CleanOcrFontName(const QString& name) {
    // Order matters, as every row runs on the result of those before it: with Arial ahead of
    // ArialNarrow, the narrow face would end as HelveticaNarrow.
    static const char* const kReplacements[][2] = {
        {"CourierNew", "Courier"},
        {"AndaleMono", "Courier"},
        {"Andale", "Courier"},
        {"CenturySchoolbookL", "Courier"},
        {"ComicSansMS", "Courier"},
        {"URWBookmanL", "Courier"},
        {"Impact", "Courier-Bold"},
        {"DejaVuSansUltraLight", "Helvetica"},
        // Gives back the capitals that lower-casing took.
        {"Helvetica", "Helvetica"},
        {"ArialNarrow", "Helvetica"},
        {"Arial", "Helvetica"},
        {"LucidaBrightDemi", "Helvetica"},
        {"LucidaBright", "Helvetica"},
        {"Lucida", "Liberation"},
        {"Verdana", "Helvetica"},
        {"TrebuchetMS", "Helvetica"},
        {"DejaVuSerif", "LiberationSerif"},
        {"TimesNewRomanNew", "LiberationSerif"},
        {"TimesNewRoman", "LiberationSerif"},
        {"Georgia", "LiberationSerif"},
        {"Oblique", "Italic"},
        {"Black", "Bold"},
    };
    QString result = name;
    for (const char* c : {" ", ",", "-", "_"})
        result.remove(QLatin1String(c), Qt::CaseSensitive);
    result = result.toLower();
    // "Times New Roman, Bold" arrives as timesnewromanbold and leaves as LiberationSerifbold;
    // parts without a row stay in lower case.
    for (const auto& row : kReplacements)
        result.replace(QLatin1String(row[0]), QLatin1String(row[1]), Qt::CaseInsensitive);
    return result;
}
