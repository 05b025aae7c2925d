// The page's text in the order a reader takes it: the lines of the page's text (words joined by
// their gaps, ligatures as their letters) grouped into blocks, and the blocks ordered column by
// column, left to right (right to left on a page of right-to-left script), top to bottom within a
// column, with headings and full-width blocks where they stand, and the rows of a table of aligned
// columns one by one, each cell's text whole. Where the page's own drawing order agrees with the
// layout it decides; the layout only overrules it.
#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CPDF_Dictionary;
class CPDF_Font;
class CPDF_Form;
class CPDF_Page;
class CPDF_TextPage;

struct ReadingLine {
    int first = 0;  // characters [first, last) of the text page
    int last = 0;
    QRectF rect;    // in the caller's space (y down)
    double size = 0;  // the largest font size of its characters, as drawn
};

struct ReadingBlock {
    std::vector<ReadingLine> lines;
    QRectF rect;
    bool tableRow = false;  // a row of a table: its cells' lines left to right
};

// Maps a point of page space to the caller's space, y growing downwards.
using ReadingSpace = std::function<QPointF(double, double)>;

// The text page's blocks in reading order. Only the characters whose origin lies inside `media`
// (the page's media box in page space; an empty rectangle takes all) are read: text drawn
// outside the page's medium is never seen.
std::vector<ReadingBlock> ReadingBlocks(const CPDF_TextPage& textPage,
                                        const ReadingSpace& toView,
                                        const QRectF& media = QRectF());

// The text objects a text page reads of the page's annotations: keep them as long as the text
// page.
struct AnnotationText {
    AnnotationText();
    AnnotationText(AnnotationText&&);
    AnnotationText& operator=(AnnotationText&&);
    ~AnnotationText();

    // The font of the text of free-text comments saved without an appearance: no part of the
    // document.
    std::unique_ptr<CPDF_Dictionary> fontDict;
    std::unique_ptr<CPDF_Font> font;
    // The annotations' appearances, and the lines of those free-text comments.
    std::vector<std::unique_ptr<CPDF_Form>> forms;
};

// Adds to a text page not parsed yet the text that the page's annotations show: the normal
// appearance of each annotation shown on screen (widgets with their fields' values, comments
// with their text; popups, hidden annotations and those of a hidden layer left out), placed on
// the annotation's rectangle as the page draws it. A free-text comment saved without an
// appearance shows its /Contents as readers draw it: from the top of its rectangle, lines broken
// at its width, in the /DA size and colour, aligned by /Q; one that is read-only or wholly
// transparent (/CA 0) shows nothing, nor does a text note without one (its icon holds no text).
AnnotationText AddAnnotationText(CPDF_TextPage& textPage, CPDF_Page& page);

// The page's media box in page space (y up); empty when the page sets none.
QRectF ReadingMediaBox(const CPDF_Page& page);

// The order in which a reader takes boxes (y down) that were drawn in the given order, each of
// lineCounts lines: a box before another below it that it overlaps horizontally; a box before
// one to its right (to its left with `rightToLeft`) beside it or lower; cells of a grid of single
// lines row by row; a box before a single line lower to its left when nothing stands beside the
// box over that line, unless that asks for a box after another that comes before it; among the
// boxes free to come next, the one drawn first, unless it stands higher up beside the last one
// read and a box just below that one goes on its column.
std::vector<int> ReadingSequence(const std::vector<QRectF>& boxes, const std::vector<int>& lineCounts,
                                 bool rightToLeft);

// Whether most letters of the page are of right-to-left script.
bool IsRightToLeftPage(const CPDF_TextPage& textPage);

// A line's characters (a word broken by a hyphen at the line's end left open: `joinsNext` is set
// and the hyphen left out when the next line goes on with the word).
QString ReadingLineText(const CPDF_TextPage& textPage, const ReadingLine& line, const ReadingLine* next,
                        bool* joinsNext);

// The page's text in reading order: one line of text per line, blocks one after the other.
QString ReadingOrderText(const CPDF_TextPage& textPage,
                         const ReadingSpace& toView,
                         const QRectF& media = QRectF());
