/*
 * Maps font names found in PDFs to a class (serif, sans, mono), a standard font name, a QFont or
 * an installed font file, and embeds font programs in an engine document. Installed files come
 * from two sources: fontconfig, asked with a substituted pattern, and a catalogue of
 * sys_font_list_t records passed in by the caller. The loaders turn a record or a QFont into a
 * path, read the file and hand the bytes to one helper, which refuses CFF outlines.
 * EmbedTrueTypeFontAsCid is separate: it completes an existing Type0 dictionary from a
 * QFontSubset. Nothing is cached between calls, and a failed lookup shows as an empty string, a
 * null pointer, Unknown or a default record.
 */
#include "engine_ext/fontmatching/fontmatching.h"

#include <QCryptographicHash>
#include <cstring>
#include <QFile>
#include <QFontDatabase>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "app/settings/globalsettings.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/font/fx_fontconfig.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_stream.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/fonts/standardfontaliases.h"

namespace {

// Font files larger than this are not read (no usable font comes near it).
constexpr qint64 kMaxFontFileSize = 256 * 1024 * 1024;

// Folds case and drops separators, so that spellings of one name compare equal: "Lucida Grande",
// "Lucida-Grande" and "lucida_grande" all give "lucidagrande". Word lists tested against the
// result must therefore be lower case without separators.
QString Reduced(const QString& name) {
    QString key = name.toLower();
    key.remove(QLatin1Char(' '));
    key.remove(QLatin1Char(','));
    key.remove(QLatin1Char('-'));
    key.remove(QLatin1Char('_'));
    return key;
}

// A case-sensitive substring test, so callers pass text already in lower case. An empty text
// matches none of the words.
bool ContainsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

// Tells by content rather than by file extension whether the program has CFF outlines. Plain
// TrueType data fails both signature tests and never starts FreeType. A collection that FreeType
// can't open counts as not CFF.
bool IsCffProgram(const QByteArray& bytes) {
    // An OpenType font with CFF outlines starts with "OTTO"; a collection is asked face 0.
    if (bytes.startsWith("OTTO"))
        return true;
    if (!bytes.startsWith("ttcf"))
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    bool cff = false;
    FT_Face face = nullptr;
    // FreeType reads from the caller's buffer without copying it, so bytes has to outlive the
    // face. The face is released before the library that owns it.
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.constData()),
                           FT_Long(bytes.size()), 0, &face) == 0) {
        cff = FaceHasCffOutlines(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return cff;
}

// Fonts with CFF outlines are refused before anything is added to the document: they are never
// embedded as TrueType.
CPDF_Font* AddFontBytes(CPDF_Document* doc, const QByteArray& bytes, const QString& name) {
    // The empty test also catches a file that ReadFontFile could not read or found too large, so
    // callers pass its result straight on.
    if (!doc || bytes.isEmpty() || IsCffProgram(bytes))
        return nullptr;
    CPDF_Font* font = CPDF_DocPageData::FromDocument(doc)->AddFontFromMemory(
        reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    if (!font)
        return nullptr;
    // The font takes the name the caller asked for. The name goes through Latin-1, so characters
    // outside that set are not kept.
    font->SetBaseFont(CFX_ByteString(name.toLatin1().toStdString()));
    return font;
}

// Gives an empty array when the file can't be opened or exceeds the limit; the size is tested
// before anything is read into memory.
QByteArray ReadFontFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFontFileSize)
        return QByteArray();
    return file.readAll();
}

}  // namespace

// The order of the tests decides names that match several lists. "DejaVu Sans Mono" is Mono
// because the monospace words come first, and "Century Gothic" is Sans because "gothic" is tested
// before "century". A new word has to be checked against the lists ahead of it.
FontClass FontClassFromName(const QString& name) {
    const QString key = Reduced(name);
    if (key.isEmpty())
        return FontClass::Unknown;
    if (ContainsAny(key, {"mono", "courier", "consol", "typewriter", "fixed", "code", "menlo", "inconsolata"}))
        return FontClass::Mono;
    // The generic words first: "Microsoft Sans Serif" is a sans face, "Noto Serif" a serif one.
    if (ContainsAny(key, {"sans", "gothic", "grotesk"}))
        return FontClass::Sans;
    if (key.contains(QLatin1String("serif")))
        return FontClass::Serif;
    // Then the names of well-known families, sans before serif ("Avenir Book" is no Bookman).
    if (ContainsAny(key, {"arial", "helvetica", "verdana", "tahoma", "calibri", "segoe", "univers", "futura",
                          "frutiger", "myriad", "franklin", "trebuchet", "lucidagrande", "candara", "corbel",
                          "optima", "avenir", "roboto", "ubuntu", "cantarell", "geneva", "swiss", "arimo"}))
        return FontClass::Sans;
    if (ContainsAny(key, {"times", "roman", "georgia", "garamond", "cambria", "palatino", "bookman", "century",
                          "minion", "baskerville", "caslon", "didot", "bodoni", "cheltenham", "schoolbook",
                          "constantia", "charter", "utopia", "antiqua", "perpetua", "rockwell", "tinos", "dutch",
                          "book"}))
        return FontClass::Serif;
    return FontClass::Unknown;
}

// Weighs the evidence in order: the OS/2 table of an embedded face, the face's own fixed-width
// mark, the FixedPitch flag of the PDF font, the name, and last the Serif flag. The font may be
// null, in which case the name alone decides.
FontClass FontClassOfPdfFont(const CPDF_Font* font, const QString& name) {
    if (font && font->IsEmbedded() && !font->IsType3Font()) {
        FT_Face face = font->GetFace();
        auto* os2 = face ? static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) : nullptr;
        // FreeType marks a missing OS/2 table with version 0xFFFF; its other fields mean nothing
        // then.
        if (os2 && os2->version != 0xFFFF) {
            // PANOSE for Latin text: proportion 9 is monospaced; serif styles 2-10 have serifs,
            // 11-13 have none.
            if (os2->panose[0] == 2) {
                // Proportion comes before serif style, since a typewriter face such as Courier has
                // serifs too and would otherwise be classed as Serif.
                if (os2->panose[3] == 9)
                    return FontClass::Mono;
                if (os2->panose[1] >= 2 && os2->panose[1] <= 10)
                    return FontClass::Serif;
                if (os2->panose[1] >= 11 && os2->panose[1] <= 13)
                    return FontClass::Sans;
            }
            // The class is the high byte of a signed 16-bit field: 0x0802 gives 8, a sans face.
            // The mask removes the sign bits that the shift brings in, so a negative value can't
            // give a negative class. Classes not listed here fall through to the later tests.
            const int familyClass = (os2->sFamilyClass >> 8) & 0xFF;
            if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7)
                return FontClass::Serif;
            if (familyClass == 8)
                return FontClass::Sans;
        }
        if (face && FT_IS_FIXED_WIDTH(face))
            return FontClass::Mono;
    }
    constexpr int kFixedPitch = 1, kSerif = 2;
    if (font && (font->GetFlags() & kFixedPitch))
        return FontClass::Mono;
    // The name is preferred to the Serif flag, which is used only when the name says nothing.
    const FontClass byName = FontClassFromName(name);
    if (byName != FontClass::Unknown)
        return byName;
    if (font && (font->GetFlags() & kSerif))
        return FontClass::Serif;
    return FontClass::Unknown;
}

// Turns a PDF font name into a family name fontconfig can look up. "ABCDEF+TimesNewRomanPS-BoldMT"
// loses its tag, then everything from the hyphen, then "PS", and is spaced out to "Times New
// Roman". Weight and slant are lost here, so callers pass them separately.
QString FamilyFromPdfFontName(const QString& name) {
    QString family = name;
    // A subset tag is six characters and a plus sign; the length test makes sure that something is
    // left after it.
    if (family.size() > 7 && family.at(6) == QLatin1Char('+'))
        family = family.mid(7);
    family = family.section(QLatin1Char(','), 0, 0).section(QLatin1Char('-'), 0, 0).trimmed();
    // "PSMT" has to come first: with "PS" tried before it, "TimesNewRomanPSMT" would lose only
    // "MT" and keep "PS". The length test leaves at least three characters, so a very short name
    // is not eaten up.
    for (const char* ending : {"PSMT", "PS", "MT"})
        if (family.size() > int(strlen(ending)) + 2 && family.endsWith(QLatin1String(ending)))
            family.chop(int(strlen(ending)));
    // A name that already has spaces is taken as spelled properly and is not split at its
    // capitals.
    if (family.contains(QLatin1Char(' ')))
        return family;
    QString spaced;
    for (int i = 0; i < family.size(); ++i) {
        // Only a change from lower to upper case starts a new word, so runs of capitals stay
        // together: "DejaVuSans" becomes "Deja Vu Sans", while "MSGothic" is unchanged.
        if (i > 0 && family.at(i).isUpper() && family.at(i - 1).isLower())
            spaced += QLatin1Char(' ');
        spaced += family.at(i);
    }
    return spaced;
}

namespace {

// A pattern for a scalable face of the family in the weight and slant, with the configuration's
// and the default substitutions made; null when fontconfig cannot be reached.
FcPattern* ScalableFacePattern(const FX_FontconfigApi* fc, const QByteArray& family, bool bold, bool italic) {
    // The caller owns the returned pattern and must release it with FcPatternDestroy. A null fc is
    // accepted, so callers need to test only the pattern before they use fc.
    FcPattern* pattern = fc ? fc->FcPatternCreate() : nullptr;
    if (!pattern)
        return nullptr;
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    fc->FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc->FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions before a sort or match, the configuration's first; the
    // defaults then fill in properties that are still unset.
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    return pattern;
}

// The first TrueType face of fontconfig's sorted list for the family, in the weight and slant:
// empty when there is none or when its class contradicts the class asked (fontconfig's last
// resort for a family it does not know is its default face, of whatever class).
QString FirstTrueTypeFace(const QByteArray& family, FontClass fontClass, bool bold, bool italic) {
    const FX_FontconfigApi* fc = FX_Fontconfig();
    FcPattern* pattern = ScalableFacePattern(fc, family, bold, italic);
    if (!pattern)
        return QString();
    FcResult result = FcResultNoMatch;
    QString path;
    // The sorted list, not the single best match: the best may have CFF outlines, which are not
    // embedded, where a metric-compatible TrueType face follows it.
    if (FcFontSet* sorted = fc->FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* candidate = sorted->fonts[i];
            FcChar8* format = nullptr;
            FcChar8* file = nullptr;
            // Faces without a known format or file are passed over, as is every format other than
            // TrueType.
            if (fc->FcPatternGetString(candidate, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                qstrcmp(reinterpret_cast<const char*>(format), "TrueType") != 0 ||
                fc->FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            // FcPatternGetInteger leaves the variable alone when the face states no spacing, so
            // the initial value makes such a face proportional and its class comes from its name.
            int spacing = FC_PROPORTIONAL;
            fc->FcPatternGetInteger(candidate, FC_SPACING, 0, &spacing);
            FcChar8* name = nullptr;
            fc->FcPatternGetString(candidate, FC_FAMILY, 0, &name);
            const FontClass own =
                spacing == FC_MONO
                    ? FontClass::Mono
                    : FontClassFromName(name ? QString::fromUtf8(reinterpret_cast<const char*>(name)) : QString());
            // An Unknown class on either side is no contradiction. If Serif is asked for and the
            // first TrueType face is "DejaVu Sans", the path stays empty and the caller can try
            // the generic family.
            if (fontClass == FontClass::Unknown || own == FontClass::Unknown || own == fontClass)
                path = QString::fromUtf8(reinterpret_cast<const char*>(file));
            // The search ends at the first TrueType face whether or not it was accepted. Faces
            // further down are poorer matches for the family, so a mismatch is left to the caller
            // instead of being searched past.
            break;
        }
        // The file and family strings belong to the patterns in the set; path already holds its
        // own copy by now.
        fc->FcFontSetDestroy(sorted);
    }
    fc->FcPatternDestroy(pattern);
    return path;
}

}  // namespace

// With the class Unknown there is no generic family to fall back on, so only the family itself is
// tried, and any class of face is accepted for it. The result may be empty after both passes.
QString FindInstalledFontFileOfClass(const QString& name, FontClass fontClass, bool bold, bool italic) {
    // The family itself (fontconfig knows metric-compatible faces for many), then the generic
    // family of the class.
    const QByteArray family = FamilyFromPdfFontName(name).toUtf8();
    QString path = family.isEmpty() ? QString() : FirstTrueTypeFace(family, fontClass, bold, italic);
    const char* generic = fontClass == FontClass::Serif  ? "serif"
                          : fontClass == FontClass::Mono ? "monospace"
                          : fontClass == FontClass::Sans ? "sans-serif"
                                                         : nullptr;
    if (path.isEmpty() && generic)
        path = FirstTrueTypeFace(QByteArray(generic), fontClass, bold, italic);
    return path;
}

// The alias table has precedence; the looser word search runs only for names it does not list.
QString MapToStandardFontName(const QString& name) {
    const QString standard = fonts::LookupStandardFontAlias(name);
    if (!standard.isEmpty())
        return standard;
    return MatchFontNameFallback(name);
}

// Finds family and style by substring, so "Arial,BoldItalic" gives row 0 and column 1 + 2 = 3,
// "Helvetica-BoldOblique". A name with no known family gives an empty string even if it states a
// style.
QString MatchFontNameFallback(const QString& name) {
    const QString lower = name.toLower();
    // The order of the families must match the rows of the names table below, which is indexed by
    // family - 1.
    enum { None, Helvetica, Times, Courier } family = None;
    if (ContainsAny(lower, {"arial", "helvetica"}))
        family = Helvetica;
    else if (ContainsAny(lower, {"times", "liberation"}))
        family = Times;
    else if (ContainsAny(lower, {"mono", "lucida", "courier", "console"}))
        family = Courier;
    if (family == None)
        return QString();
    const bool italic = ContainsAny(lower, {"italic", "oblique"});
    const bool bold = ContainsAny(lower, {"bold", "black"});
    // Columns are regular, bold, italic, bold italic: bold adds 1 and italic adds 2.
    static const char* const names[3][4] = {
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"Times", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
    };
    return QString::fromLatin1(names[family - 1][(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

// Always yields a QFont: a known family word, else an installed family, else the name as given,
// which leaves the substitution to Qt.
QFont FontFromPdfFontName(const QString& name) {
    QFont font;
    const QString lower = name.toLower();
    QString family;
    if (ContainsAny(lower, {"arial", "helvetica"})) {
        family = QStringLiteral("Helvetica");
    } else if (lower.contains(QLatin1String("times"))) {
        family = QStringLiteral("Times");
    } else if (ContainsAny(lower, {"mono", "lucida", "courier", "console"})) {
        family = QStringLiteral("Courier");
    } else {
        const QStringList families = QFontDatabase().families();
        for (const QString& f : families) {
            QString g = f;
            g.remove(QLatin1Char(' '));
            // An exact match, ignoring case and the spaces of the installed name, ends the search
            // and replaces any partial match found before it.
            if (g.toLower() == lower) {
                family = f;
                break;
            }
            // A partial match in either direction is only remembered, because an exact one may
            // still follow. A later partial match replaces an earlier one.
            if (!g.isEmpty() && (g.contains(name) || name.contains(g)))
                family = f;
        }
        if (family.isEmpty())
            family = name;
    }
    font.setFamily(family);
    font.setStyle(ContainsAny(lower, {"italic", "oblique"}) ? QFont::StyleItalic : QFont::StyleNormal);
    // On QFont's weight scale 75 is Bold and 50 is Normal; FontFileForQFont later compares the
    // weight with QFont::Bold.
    font.setWeight(ContainsAny(lower, {"bold", "black"}) ? 75 : 50);
    return font;
}

// Matches the display name exactly, including case, and returns a copy of the first such record.
// On failure the record is default-constructed, so found, which may be null, is what tells a miss
// apart.
sys_font_list_t FindInstalledFont(const QList<sys_font_list_t>* catalogue,
                                  const QString& displayName,
                                  bool* found) {
    if (catalogue) {
        for (const sys_font_list_t& r : *catalogue) {
            if (r.displayName == displayName) {
                if (found)
                    *found = true;
                return r;
            }
        }
    }
    if (found)
        *found = false;
    return sys_font_list_t();
}

QString FindFontPathByName(const QList<sys_font_list_t>* catalogue, const QString& displayName) {
    if (!catalogue)
        return QString();
    for (const sys_font_list_t& r : *catalogue)
        if (r.displayName == displayName)
            return r.filePath;
    return QString();
}

// Takes the best record whose reduced name contains the wanted one or is contained in it. For a
// bold "Arial", the records "Arial Narrow" regular, "Arial Black" bold and "Arial" bold each
// replace the one before, and the last ends the search.
QString FindInstalledFontFile(const QList<sys_font_list_t>* catalogue,
                              const QString& name,
                              bool bold,
                              bool italic) {
    if (!catalogue)
        return QString();
    const QString key = Reduced(name);
    QString result;
    for (const sys_font_list_t& r : *catalogue) {
        const QString n = Reduced(r.displayName);
        if (!(n.contains(key) || key.contains(n)))
            continue;
        // The first name match of any style is kept as a fallback for when no record has the
        // wanted weight and slant.
        if (result.isEmpty())
            result = r.filePath;
        // A record in the right style replaces the result so far; only one whose name is also
        // equal stops the loop, so among partial matches the last one wins.
        if (r.bold == bold && r.italic == italic) {
            result = r.filePath;
            if (n == key)
                break;
        }
    }
    return result;
}

QString MatchInstalledFontName(const QList<sys_font_list_t>* catalogue,
                               const QString& name,
                               bool bold,
                               bool italic) {
    const QString lower = name.toLower();
    // "sans" is tested before "serif" because "sans-serif" contains both.
    if (lower.contains(QLatin1String("sans")))
        return FindInstalledFontFile(catalogue, QStringLiteral("Helvetica"), bold, italic);
    if (lower.contains(QLatin1String("serif")))
        return FindInstalledFontFile(catalogue, QStringLiteral("Times"), bold, italic);
    if (lower.contains(QLatin1String("mono")))
        return FindInstalledFontFile(catalogue, QStringLiteral("Courier"), bold, italic);
    const QString result = FindInstalledFontFile(
        catalogue, GlobalSettings::GetDefaultFont(GlobalSettings::Instance()), bold, italic);
    if (!result.isEmpty())
        return result;
    return FindInstalledFontFile(catalogue, QStringLiteral("Helvetica"), bold, italic);
}

// The record's own path is used first; the catalogue is searched by display name only when that
// path is empty, so a null catalogue is fine for a complete record.
CPDF_Font* LoadFontFileData(const sys_font_list_t& record,
                            CPDF_Document* doc,
                            const QList<sys_font_list_t>* catalogue) {
    if (!doc)
        return nullptr;
    QString path = record.filePath;
    if (path.isEmpty())
        path = FindFontPathByName(catalogue, record.displayName);
    if (path.isEmpty())
        return nullptr;
    return AddFontBytes(doc, ReadFontFile(path), record.displayName);
}

// Takes fontconfig's single best match without looking at its format or family. The file may
// therefore have CFF outlines, which AddFontBytes refuses later, or belong to a substitute family.
QString FontFileForQFont(const QFont& font) {
    const FX_FontconfigApi* fc = FX_Fontconfig();
    FcPattern* pattern = ScalableFacePattern(fc, font.family().toUtf8(), font.weight() >= QFont::Bold,
                                             font.style() != QFont::StyleNormal);
    if (!pattern)
        return QString();
    FcResult result = FcResultNoMatch;
    QString path;
    // The match is a pattern of its own and has to be released in addition to the one asked with.
    if (FcPattern* match = fc->FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        if (fc->FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        fc->FcPatternDestroy(match);
    }
    fc->FcPatternDestroy(pattern);
    return path;
}

CPDF_Font* LoadQFontData(const QFont& font, const QString& name, CPDF_Document* doc) {
    if (!doc)
        return nullptr;
    const QString path = FontFileForQFont(font);
    if (path.isEmpty())
        return nullptr;
    return AddFontBytes(doc, ReadFontFile(path), name);
}

// Derives the six capital letters from the glyph list and the PostScript name, so the same subset
// gets the same tag each time, while another choice of glyphs normally gets a different one. The
// order of the glyphs counts.
QByteArray SubsetTag(const QFontSubset& subset) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (unsigned int g : subset.Glyphs())
        hash.addData(reinterpret_cast<const char*>(&g), sizeof(g));
    hash.addData(subset.PostScriptName());
    const QByteArray digest = hash.result();
    QByteArray tag;
    // The cast to uint8_t keeps the remainder between 0 and 25; a negative char would give a
    // character below 'A'. A digest byte of 27 gives 'B'.
    for (int i = 0; i < 6; ++i)
        tag.append(char('A' + uint8_t(digest[i]) % 26));
    return tag;
}

// The subset's object id must already name a dictionary in the document. That dictionary gets
// DescendantFonts, BaseFont and ToUnicode here; its other entries are left as they are. Every
// check that can fail comes before the first object is added, so a false result leaves the
// document unchanged.
bool EmbedTrueTypeFontAsCid(QFontSubset* subset, CPDF_Document* doc) {
    if (!subset || !doc)
        return false;
    CPDF_Object* object = doc->GetIndirectObject(subset->ObjectId());
    CPDF_Dictionary* type0 = object ? object->GetDict() : nullptr;
    // The type is tested as well as the dictionary, since a stream also has a dictionary but can't
    // serve as the font object.
    if (!type0 || object->GetType() != CPDF_Object::DICTIONARY)
        return false;
    const QByteArray program = subset->ToTrueType();
    if (program.isEmpty())
        return false;
    // Set only once the program exists, so a failed attempt does not leave the subset marked as
    // embedded.
    subset->SetEmbedded(true);

    // The subset's metrics are in 1/64 units, and PDF wants 1/1000 of the em. An em square of
    // 131072 gives em 2048 and scale 0.488, so an ascent of 1856 units is written as 906. An em of
    // zero leaves the values unscaled.
    const double em = subset->EmSquare() / 64.0;
    const double scale = em > 0 ? 1000.0 / em : 1.0;
    QByteArray psName = subset->PostScriptName();
    psName.replace(' ', '-');
    if (psName.isEmpty()) {
        psName = subset->FamilyName().toLatin1();
        psName.replace(' ', '-');
    }
    // A subset font's name carries its tag, so that readers know it holds only some glyphs.
    const CFX_ByteString name((SubsetTag(*subset) + '+' + psName).toStdString());

    auto cid = std::make_unique<CPDF_Dictionary>();
    cid->SetAtName("Type", "Font");
    cid->SetAtName("Subtype", "CIDFontType2");
    cid->SetAtName("BaseFont", name);
    // With the identity map a CID is the glyph index in the embedded program, so the widths and
    // the ToUnicode map have to use the subset's own glyph numbering.
    cid->SetAtName("CIDToGIDMap", "Identity");
    auto info = std::make_unique<CPDF_Dictionary>();
    info->SetAtString("Registry", CFX_ByteString("Adobe"));
    info->SetAtString("Ordering", CFX_ByteString("Identity"));
    info->SetAtInteger("Supplement", 0);
    cid->SetAt("CIDSystemInfo", std::move(info));
    // A fixed-pitch font needs just one default width for all glyphs; any other gets a width
    // array.
    if (subset->IsFixedPitch())
        cid->SetAt("DW", subset->DefaultWidthObject());
    else
        cid->SetAt("W", subset->WidthArrayObject());
    // The raw pointer is taken before the move because cid is empty afterwards, and the descriptor
    // reference and object number are still needed below.
    CPDF_Dictionary* cidRaw = cid.get();
    doc->AddIndirectObject(std::move(cid));

    auto desc = std::make_unique<CPDF_Dictionary>();
    desc->SetAtName("Type", "FontDescriptor");
    desc->SetAtName("FontName", name);
    desc->SetAtInteger("Flags", 4);
    desc->SetAtInteger("ItalicAngle", subset->ItalicAngle() / 64);
    desc->SetAtInteger("CapHeight", int(subset->CapHeight() / 64.0 * scale));
    desc->SetAtInteger("Ascent", int(subset->Ascent() / 64.0 * scale));
    // The descent is negated because PDF measures it upwards from the baseline, which makes it
    // negative for parts below.
    desc->SetAtInteger("Descent", int(-(subset->Descent() / 64.0) * scale));
    const QRectF box = subset->BoundingBox();
    auto bbox = std::make_unique<CPDF_Array>();
    bbox->AddInteger(int(box.x() * scale));
    // The box has y growing downwards and PDF has it growing upwards, so the bottom edge becomes
    // the lower y. With y = -1900, height 2400 and scale 0.488 the box runs from -244 to 927.
    // Unlike the metrics above, its values are not divided by 64.
    bbox->AddInteger(int(-(box.y() + box.height()) * scale));
    bbox->AddInteger(int((box.x() + box.width()) * scale));
    bbox->AddInteger(int(-box.y() * scale));
    desc->SetAt("FontBBox", std::move(bbox));
    desc->SetAtInteger("StemV", int(subset->LineWidth() / 64.0 * scale));

    auto file = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(program.constData()),
                                              size_t(program.size()), std::make_unique<CPDF_Dictionary>());
    const FX_DWORD fileNum = doc->AddIndirectObject(std::move(file));
    desc->SetAtReference("FontFile2", doc, fileNum);
    const FX_DWORD descNum = doc->AddIndirectObject(std::move(desc));
    cidRaw->SetAtReference("FontDescriptor", doc, descNum);

    auto descendants = std::make_unique<CPDF_Array>();
    // The object number exists only because the CID font was added to the document above.
    descendants->AddReference(doc, cidRaw->GetObjNum());
    type0->SetAt("DescendantFonts", std::move(descendants));
    type0->SetAtName("BaseFont", name);

    // The glyphs are addressed by index, so this map is what lets readers search and copy the
    // text.
    const QByteArray cmap = subset->CreateToUnicodeMap();
    auto toUnicode = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(cmap.constData()),
                                                   size_t(cmap.size()), std::make_unique<CPDF_Dictionary>());
    const FX_DWORD cmapNum = doc->AddIndirectObject(std::move(toUnicode));
    type0->SetAtReference("ToUnicode", doc, cmapNum);
    return true;
}
