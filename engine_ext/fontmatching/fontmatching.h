// Font matching (PDF font names to standard fonts, screen fonts and installed font files) and
// the embedding of font subsets as composite fonts.
#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include "app/fonts/sysfontlist.h"

class CPDF_Document;
class CPDF_Font;
class QFontSubset;

QString MapToStandardFontName(const QString& name);
QString MatchFontNameFallback(const QString& name);
QFont FontFromPdfFontName(const QString& name);

sys_font_list_t FindInstalledFont(const QList<sys_font_list_t>* catalogue,
                                  const QString& displayName,
                                  bool* found);
QString FindFontPathByName(const QList<sys_font_list_t>* catalogue, const QString& displayName);
QString FindInstalledFontFile(const QList<sys_font_list_t>* catalogue,
                              const QString& name,
                              bool bold,
                              bool italic);
QString MatchInstalledFontName(const QList<sys_font_list_t>* catalogue,
                               const QString& name,
                               bool bold,
                               bool italic);

// The family class a face belongs to, which a stand-in font should keep.
enum class FontClass { Unknown, Serif, Sans, Mono };
// The class a font name tells (a PDF base font such as "TimesNewRomanPS-BoldMT", or a family).
FontClass FontClassFromName(const QString& name);
// The class of a document font: from its embedded program's OS/2 family class or PANOSE
// numbers where it has them, its descriptor's FixedPitch flag, its name, then the descriptor's
// Serif flag; Unknown when none tells.
FontClass FontClassOfPdfFont(const CPDF_Font* font, const QString& name);
// The family a PDF font name stands for: subset tag, style part and "MT"/"PS" endings removed,
// words separated ("TimesNewRomanPS-BoldMT" gives "Times New Roman").
QString FamilyFromPdfFontName(const QString& name);
// The installed TrueType face that fontconfig (the machine's font list) puts first for the
// family and the generic family of the class ("serif", "sans-serif", "monospace"), in the
// weight and slant asked, whose own class does not contradict the class; empty when none is.
QString FindInstalledFontFileOfClass(const QString& name, FontClass fontClass, bool bold, bool italic);

// Loads the record's font file into the document as a composite font (a new Type0 dictionary)
// and names it after the record's displayName. Null without document, without file, for an
// unreadable or unusable file, and for fonts with CFF outlines (which are not embedded).
CPDF_Font* LoadFontFileData(const sys_font_list_t& record,
                            CPDF_Document* doc,
                            const QList<sys_font_list_t>* catalogue);
// The same for the font file fontconfig picks for a QFont; the font is named name.
CPDF_Font* LoadQFontData(const QFont& font, const QString& name, CPDF_Document* doc);
// The font file fontconfig picks for a QFont's family, weight and style; empty when none.
QString FontFileForQFont(const QFont& font);

// Completes the subset's Type0 font in the document: CIDFontType2 descendant, descriptor,
// embedded TrueType program and ToUnicode map. Sets the subset's embedded flag. False (and the
// document unchanged) when the Type0 dictionary is gone or the subset gives no TrueType program
// (fonts with CFF outlines are refused).
bool EmbedTrueTypeFontAsCid(QFontSubset* subset, CPDF_Document* doc);

// The six-letter tag that marks a subset font's name ("ABCDEF+"), derived from its glyphs.
QByteArray SubsetTag(const QFontSubset& subset);
