// Fonts of printed text: a page's font program made into a font the Qt PDF writer embeds, so text
// printed into a PDF file or to a printer stays text instead of outlines.
#pragma once

#include <QHash>
#include <QRawFont>
#include <QVector>

class CFX_Font;

// The font program of the engine font as a Qt font at 160 pixels to the em, added once per
// process: a TrueType or OpenType program under a family name of its own (its naming table
// rewritten, so that no installed font of the same name can stand in for it), a bare CFF or
// Type 1 program under its own name when no known font has that name. Invalid for collections,
// for a name already taken, and when Qt cannot load the program.
QRawFont PrintFontFor(CFX_Font* font);

// The glyphs' advances in 1/1000 em, as the engine font reports them, compared with the Qt
// font's: a program Qt reads differently is not used.
bool PrintFontMatches(const QRawFont& raw, CFX_Font* font, const QVector<quint32>& glyphs);

// A print font with what has been found out about its glyphs while printing one page: each
// glyph's engine width is read, and its advance compared, once for all the page's text runs.
class PrintFontGlyphs {
public:
    PrintFontGlyphs(CFX_Font* font, const QRawFont& raw) : font_(font), raw_(raw) {}
    const QRawFont& Raw() const { return raw_; }
    // The engine font's advance of the glyph, in 1/1000 em.
    int Width(quint32 glyph);
    // As PrintFontMatches, remembering the answer of each glyph.
    bool Matches(const QVector<quint32>& glyphs);

private:
    CFX_Font* font_;
    QRawFont raw_;
    QHash<quint32, int> widths_;
    QHash<quint32, bool> agrees_;
};
