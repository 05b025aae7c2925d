// Fonts of printed text: a page's font program made into a font the Qt PDF writer embeds, so text
// printed into a PDF file or to a printer stays text instead of outlines.
#pragma once

#include <QHash>
#include <QRawFont>
#include <QVector>

#include <functional>

class CFX_Font;
class QPaintEngine;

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

// The text of a print job's glyphs. The PDF writer maps each glyph of a font it embeds to the
// character its font's character map gives, which the subset fonts of PDF files seldom have;
// while a job is kept, the text each glyph shows is noted as it is printed, and once the file is
// written its fonts' ToUnicode maps are written again from those notes.
void BeginPrintedText(const QPaintEngine* engine);
// Whether a job is kept for the engine.
bool KeepsPrintedText(const QPaintEngine* engine);
// Notes the glyph of the print font with its text, asked for the first time the glyph is met.
void NotePrintedGlyph(const QPaintEngine* engine, const QRawFont& raw, quint32 glyph,
                      const std::function<QString()>& text);
// Writes the notes into the finished PDF file, as an update at its end that gives each of the
// job's fonts a ToUnicode map of the noted text, and forgets the job. A font whose glyphs in the
// file do not agree with the notes in number and widths keeps the writer's map. False when the
// file cannot be read or written.
bool FinishPrintedText(const QPaintEngine* engine, const QString& pdfPath);
// Forgets the job without writing.
void ForgetPrintedText(const QPaintEngine* engine);

// While the writer finishes a kept job's file (QPainter::end): the writer then maps every
// character of the Basic Multilingual Plane to its glyph in each embedded font for a ToUnicode map
// that FinishPrintedText writes again, so the faces of the job's noted fonts look up no character
// meanwhile, and have their character maps back afterwards. Nothing changes for a job that is not
// kept (one sent to a print queue keeps the writer's map).
class PrintedTextEnding {
public:
    explicit PrintedTextEnding(const QPaintEngine* engine);
    ~PrintedTextEnding();
    PrintedTextEnding(const PrintedTextEnding&) = delete;
    PrintedTextEnding& operator=(const PrintedTextEnding&) = delete;

private:
    struct Muted;
    QVector<Muted*> muted_;
};
