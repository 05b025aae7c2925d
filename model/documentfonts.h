// Fonts as the controller lists and finds them: one font of the document, the font asked for a
// recognised word, and the clean-up of recognised font names.
#pragma once

#include <QString>

struct DocumentFontInfo {
    QString name;        // base-font name, the family when that is empty
    QString family;      // family of the font program
    QString substitute;  // installed family shown in its place; the family when none
    int objectNumber = 0;
    bool embedded = false;
    int fontType = 0;  // 1 Type1, 2 TrueType, 3 Type3, 4 CID-keyed
    bool bold = false;
    bool italic = false;
};

struct OcrFontRequest {
    QString name;
    bool bold = false;
    bool italic = false;
};

// The installed family to try for a recognised font name: blanks, commas, hyphens and
// underscores removed, lower case, then the replacement table (ignoring case).
QString CleanOcrFontName(const QString& name);
