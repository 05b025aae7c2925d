#include "pageview/readingorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwctype>
#include <queue>

#include <QColor>

#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/render/cpdf_annotappearance.h"
#include "engine/text/cpdf_textpage.h"
#include "engine_ext/annot/markupappearance.h"
#include "shapes/pageobjectstyle.h"

namespace {

bool IsRightToLeftLetter(wchar_t ch) {
    return (ch >= 0x0590 && ch <= 0x08FF) || (ch >= 0xFB1D && ch <= 0xFDFF) || (ch >= 0xFE70 && ch <= 0xFEFF);
}

QRectF CharRect(const PAGECHAR_INFO& c, const ReadingSpace& toView) {
    return QRectF(toView(c.m_CharBox.left, c.m_CharBox.top), toView(c.m_CharBox.right, c.m_CharBox.bottom))
        .normalized();
}

bool OverlapX(const QRectF& a, const QRectF& b) {
    return std::min(a.right(), b.right()) - std::max(a.left(), b.left()) > 0.5;
}

// A word gap this many times the font size parts two columns (or cells) drawn on one line.
constexpr double kColumnGap = 1.8;
// How many of the last blocks made, and of those that took the latest lines, a line may go on.
constexpr size_t kLookBack = 4;
// Blocks above this many are read in drawing order: the layout rules grow with the cube.
constexpr size_t kMostBlocks = 600;

std::vector<ReadingLine> Lines(const CPDF_TextPage& textPage,
                               const ReadingSpace& toView,
                               const QRectF& media) {
    const std::vector<PAGECHAR_INFO>& chars = textPage.GetChars();
    std::vector<ReadingLine> lines;
    ReadingLine line;
    bool open = false;
    QRectF lastRect;
    auto finish = [&](int end) {
        if (open) {
            line.last = end;
            // Blanks the reading put at the end take no part.
            while (line.last > line.first && chars[line.last - 1].m_Flag == FPDFTEXT_CHAR_GENERATED)
                --line.last;
            lines.push_back(line);
        }
        line = ReadingLine();
        open = false;
    };
    for (int i = 0; i < int(chars.size()); ++i) {
        const PAGECHAR_INFO& c = chars[i];
        if (c.m_Flag == FPDFTEXT_CHAR_GENERATED) {
            if (c.m_Unicode == L'\n' || c.m_Unicode == L'\r')
                finish(i);
            continue;
        }
        if (iswspace(static_cast<wint_t>(c.m_Unicode)) && !open)
            continue;
        if (!media.isEmpty() && !media.adjusted(-1, -1, 1, 1).contains(QPointF(c.m_OriginX, c.m_OriginY))) {
            // A line holds a run of characters: one off the medium ends it.
            finish(i);
            continue;
        }
        const QRectF r = CharRect(c, toView);
        if (open && chars[i - 1].m_Flag == FPDFTEXT_CHAR_GENERATED) {
            // A gap wide enough to be a gutter between columns, on a line that runs across.
            const bool across = lastRect.width() >= lastRect.height() * 0.2 || r.width() >= r.height() * 0.2;
            const double size = std::max(line.size, double(c.m_FontSize));
            if (across && size > 0 && r.left() - lastRect.right() > kColumnGap * size &&
                std::abs(r.center().y() - lastRect.center().y()) < size)
                finish(i);
        }
        if (!open) {
            line.first = i;
            line.rect = r;
            open = true;
        } else if (!iswspace(static_cast<wint_t>(c.m_Unicode))) {
            line.rect = line.rect.united(r);
        }
        line.size = std::max(line.size, double(c.m_FontSize));
        if (!iswspace(static_cast<wint_t>(c.m_Unicode)))
            lastRect = r;
    }
    finish(int(chars.size()));
    return lines;
}

// The cells of a table of aligned columns hold a few words each.
constexpr int kMostCellWords = 6;
constexpr double kMeanCellWords = 3;

int WordCount(const CPDF_TextPage& textPage, const ReadingLine& line) {
    const std::vector<PAGECHAR_INFO>& chars = textPage.GetChars();
    int words = 0;
    bool inWord = false;
    for (int i = line.first; i < line.last; ++i) {
        const bool blank = iswspace(static_cast<wint_t>(chars[i].m_Unicode));
        words += !blank && !inWord ? 1 : 0;
        inWord = !blank;
    }
    return words;
}

// A row of short lines side by side, left to right.
struct CellRow {
    std::vector<int> cells;
    QRectF rect;
    double size = 0;
};

// How far a line and a column (its left and right) overlap from side to side.
double Across(const QRectF& r, const std::pair<double, double>& column) {
    return std::min(r.right(), column.second) - std::max(r.left(), column.first);
}

// Takes the row's cells into the table's columns (the horizontal extents of the cells above):
// false, leaving them as they were, when a cell spans two columns or shares one with another cell
// of the row, when fewer than two cells stand in a column, or when the columns would overlap.
bool TakeRow(std::vector<std::pair<double, double>>& columns,
             const CellRow& row,
             const std::vector<ReadingLine>& lines) {
    std::vector<std::pair<double, double>> taken = columns;
    std::vector<bool> used(columns.size(), false);
    int matched = 0;
    for (int c : row.cells) {
        const QRectF& r = lines[c].rect;
        int column = -1, count = 0;
        for (size_t k = 0; k < columns.size(); ++k) {
            if (Across(r, columns[k]) > 0.5) {
                column = int(k);
                ++count;
            }
        }
        if (count > 1 || (column >= 0 && used[column]))
            return false;
        if (column < 0) {
            taken.emplace_back(r.left(), r.right());
            continue;
        }
        used[column] = true;
        ++matched;
        taken[column] = {std::min(taken[column].first, r.left()), std::max(taken[column].second, r.right())};
    }
    if (!columns.empty() && matched < 2)
        return false;
    std::sort(taken.begin(), taken.end());
    for (size_t k = 1; k < taken.size(); ++k)
        if (taken[k].first < taken[k - 1].second)
            return false;
    columns = taken;
    return true;
}

// The rows of the tables of aligned columns among the lines: for each line the number of its
// table's row (rows numbered top to bottom), -1 for a line of no table. A table is three rows or
// more of short lines side by side, a few words a line, close one below the other, each row's
// lines in the columns of the rows above, one a column, in three columns or more.
std::vector<int> TableRows(const CPDF_TextPage& textPage, const std::vector<ReadingLine>& lines) {
    std::vector<int> rowOf(lines.size(), -1);
    std::vector<int> words(lines.size(), 0), candidates;
    for (size_t i = 0; i < lines.size(); ++i)
        words[i] = WordCount(textPage, lines[i]);
    // A short line that ends or starts a paragraph of longer lines is no cell.
    auto inParagraph = [&](size_t i) {
        const ReadingLine& line = lines[i];
        for (size_t k = 0; k < lines.size(); ++k) {
            const ReadingLine& other = lines[k];
            if (k == i || words[k] <= kMostCellWords || !OverlapX(line.rect, other.rect) ||
                std::abs(line.size - other.size) > 0.2 * std::max(line.size, other.size))
                continue;
            const double step = std::abs(line.rect.center().y() - other.rect.center().y());
            if (step >= 0.5 * std::min(line.rect.height(), other.rect.height()) && step <= 1.8 * line.size)
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < lines.size(); ++i)
        if (words[i] >= 1 && words[i] <= kMostCellWords && lines[i].size > 0 && !inParagraph(i))
            candidates.push_back(int(i));
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](int a, int b) { return lines[a].rect.center().y() < lines[b].rect.center().y(); });
    std::vector<CellRow> rows;
    for (int i : candidates) {
        const QRectF& r = lines[i].rect;
        if (!rows.empty()) {
            CellRow& last = rows.back();
            const double overlap =
                std::min(last.rect.bottom(), r.bottom()) - std::max(last.rect.top(), r.top());
            if (overlap > 0.5 * std::min(last.rect.height(), r.height())) {
                last.cells.push_back(i);
                last.rect = last.rect.united(r);
                last.size = std::max(last.size, lines[i].size);
                continue;
            }
        }
        rows.push_back(CellRow{{i}, r, lines[i].size});
    }
    for (CellRow& row : rows)
        std::sort(row.cells.begin(), row.cells.end(),
                  [&](int a, int b) { return lines[a].rect.left() < lines[b].rect.left(); });
    int numbered = 0;
    size_t start = 0;
    while (start < rows.size()) {
        std::vector<std::pair<double, double>> columns;
        if (rows[start].cells.size() < 2 || !TakeRow(columns, rows[start], lines)) {
            ++start;
            continue;
        }
        size_t end = start + 1;
        while (end < rows.size()) {
            const CellRow &above = rows[end - 1], &row = rows[end];
            const double size = std::max(above.size, row.size);
            if (row.cells.size() < 2 || row.rect.center().y() - above.rect.center().y() > 2.5 * size ||
                !TakeRow(columns, row, lines))
                break;
            ++end;
        }
        size_t wide = 0, cells = 0;
        int wordsInCells = 0;
        for (size_t k = start; k < end; ++k) {
            wide += rows[k].cells.size() >= 3 ? 1 : 0;
            cells += rows[k].cells.size();
            for (int c : rows[k].cells)
                wordsInCells += words[c];
        }
        // The page drew the table row by row rather than column by column: columns drawn one
        // after the other are read as columns (a list set in columns reads down each).
        auto steps = [&](bool byRows) {
            // (row, column, line) or (column, row, line) of each cell: how often, in that order,
            // a cell was drawn before the one read before it.
            std::vector<std::array<int, 3>> order;
            for (size_t k = start; k < end; ++k)
                for (int c : rows[k].cells) {
                    const int column = int(std::upper_bound(columns.begin(), columns.end(),
                                                            std::make_pair(lines[c].rect.left(), 1e300)) -
                                           columns.begin());
                    order.push_back(byRows ? std::array<int, 3>{int(k), column, c}
                                           : std::array<int, 3>{column, int(k), c});
                }
            std::sort(order.begin(), order.end());
            int back = 0;
            for (size_t k = 1; k < order.size(); ++k)
                back += order[k][2] < order[k - 1][2] ? 1 : 0;
            return back;
        };
        if (end - start >= 3 && columns.size() >= 3 && wide >= 2 && wordsInCells <= kMeanCellWords * cells &&
            2 * steps(true) < int(end - start) && steps(true) < steps(false)) {
            // The row of headings just above, whose headings may span columns: each over one
            // column or more, no two over the same.
            if (start > 0 && rows[start - 1].cells.size() >= 2 &&
                rows[start].rect.center().y() - rows[start - 1].rect.center().y() <=
                    2.5 * std::max(rows[start].size, rows[start - 1].size)) {
                std::vector<int> over(columns.size(), -1);
                bool headings = true;
                for (size_t h = 0; h < rows[start - 1].cells.size() && headings; ++h) {
                    const QRectF& r = lines[rows[start - 1].cells[h]].rect;
                    bool any = false;
                    for (size_t k = 0; k < columns.size() && headings; ++k) {
                        if (Across(r, columns[k]) <= 0.5)
                            continue;
                        any = true;
                        headings = over[k] < 0;
                        over[k] = int(h);
                    }
                    headings = headings && any;
                }
                if (headings)
                    --start;
            }
            for (size_t k = start; k < end; ++k, ++numbered)
                for (int c : rows[k].cells)
                    rowOf[c] = numbered;
            start = end;
        } else {
            ++start;
        }
    }
    return rowOf;
}

// Whether the line goes on the block's paragraph: the next line down, in the same size, close
// below the block's last line and overlapping it from side to side.
bool Continues(const ReadingBlock& block, const ReadingLine& line) {
    if (block.tableRow)
        return false;
    const ReadingLine& last = block.lines.back();
    const double size = std::max(last.size, line.size);
    if (size <= 0 || std::abs(last.size - line.size) > 0.2 * size)
        return false;
    const double step = line.rect.center().y() - last.rect.center().y();
    if (step < 0.5 * std::min(last.rect.height(), line.rect.height()) || step > 1.8 * size)
        return false;
    return OverlapX(last.rect, line.rect);
}

// Whether the lines of two blocks side by side are the labels and values of a list of pairs
// rather than two columns of text: nearly every line of the right one, and at least `leftShare`
// of the left one's, stands on a baseline of the other's, the left one's lines are ragged (most
// well short of its width) and far from the right one's.
bool PairedRows(const ReadingBlock& left, const ReadingBlock& right, double leftShare = 0.9) {
    if (left.lines.size() < 3 || right.lines.size() < 3)
        return false;
    auto sameRow = [](const ReadingLine& a, const ReadingLine& b) {
        return std::abs(a.rect.bottom() - b.rect.bottom()) < 0.3 * std::max(a.size, b.size);
    };
    size_t paired = 0, ragged = 0;
    std::vector<double> gaps;
    double size = 0;
    for (const ReadingLine& a : left.lines) {
        size = std::max(size, a.size);
        if (a.rect.width() < 0.75 * left.rect.width())
            ++ragged;
        for (const ReadingLine& b : right.lines) {
            if (sameRow(a, b)) {
                ++paired;
                gaps.push_back(b.rect.left() - a.rect.right());
                break;
            }
        }
    }
    size_t pairedRight = 0;
    for (const ReadingLine& b : right.lines)
        pairedRight += std::any_of(left.lines.begin(), left.lines.end(),
                                   [&](const ReadingLine& a) { return sameRow(a, b); });
    if (paired < 3 || paired < leftShare * left.lines.size() || pairedRight < 0.9 * right.lines.size() ||
        2 * ragged < left.lines.size() || size <= 0)
        return false;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2] >= 4 * size;
}

// The lines of a list of pairs row by row: each row's lines of the left block, then those of the
// right block on its baseline.
ReadingBlock InterleaveRows(const ReadingBlock& left, const ReadingBlock& right) {
    ReadingBlock rows;
    rows.rect = left.rect.united(right.rect);
    size_t r = 0;
    for (size_t k = 0; k < left.lines.size(); ++k) {
        const ReadingLine& a = left.lines[k];
        auto onRow = [&](const ReadingLine& b) { return std::abs(b.rect.bottom() - a.rect.bottom()) < 0.3 * a.size; };
        while (r < right.lines.size() && right.lines[r].rect.bottom() < a.rect.bottom() && !onRow(right.lines[r]))
            rows.lines.push_back(right.lines[r++]);
        rows.lines.push_back(a);
        if (k + 1 < left.lines.size() && onRow(left.lines[k + 1]))
            continue;
        while (r < right.lines.size() && onRow(right.lines[r]))
            rows.lines.push_back(right.lines[r++]);
    }
    while (r < right.lines.size())
        rows.lines.push_back(right.lines[r++]);
    return rows;
}

// Pairs of a block and the nearest block to its right that make a list of labels and values, each
// pair read as one block row by row; a block goes in one pair at most.
// Whether the line's last character other than a blank is a colon (a label's or a heading's).
bool EndsInColon(const CPDF_TextPage& textPage, const ReadingLine& line) {
    const std::vector<PAGECHAR_INFO>& chars = textPage.GetChars();
    int end = line.last;
    while (end > line.first && iswspace(static_cast<wint_t>(chars[end - 1].m_Unicode)))
        --end;
    return end > line.first && chars[end - 1].m_Unicode == L':';
}

void JoinPairedRows(const CPDF_TextPage& textPage, std::vector<ReadingBlock>& blocks) {
    // A block whose first line ends in a colon is a group under its heading, no values.
    auto heading = [&](const ReadingBlock& block) { return EndsInColon(textPage, block.lines.front()); };
    std::vector<bool> joined(blocks.size(), false);
    for (size_t a = 0; a < blocks.size(); ++a) {
        if (joined[a] || blocks[a].tableRow)
            continue;
        // The nearest block to the right beside it.
        int nearest = -1;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const QRectF &ra = blocks[a].rect, &rb = blocks[b].rect;
            if (b == a || blocks[b].tableRow || rb.left() < ra.right() || rb.top() >= ra.bottom() ||
                ra.top() >= rb.bottom())
                continue;
            if (nearest < 0 || rb.left() < blocks[nearest].rect.left())
                nearest = int(b);
        }
        if (nearest >= 0 && !joined[nearest] && !heading(blocks[nearest]) &&
            PairedRows(blocks[a], blocks[nearest])) {
            blocks[a] = InterleaveRows(blocks[a], blocks[nearest]);
            blocks[nearest].lines.clear();
            joined[a] = joined[nearest] = true;
            continue;
        }
        if (blocks[a].lines.size() < 3)
            continue;
        // The values of a form whose labels are parted into groups by headings without a value:
        // blocks of one column beside the labels (clear of every label on their rows), parted
        // where a heading's row leaves a gap (or one block, beside labels that end in a colon).
        // Read with the labels row by row when every value stands beside a label and a third of
        // the labels have one.
        const QRectF ra = blocks[a].rect;
        const double slack = 0.5 * blocks[a].lines.front().size;
        std::vector<size_t> beside;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const QRectF rb = blocks[b].rect;
            if (b == a || joined[b] || blocks[b].tableRow || rb.left() <= ra.left() ||
                rb.top() < ra.top() - slack || rb.bottom() > ra.bottom() + slack)
                continue;
            const bool clear =
                std::none_of(blocks[a].lines.begin(), blocks[a].lines.end(), [&](const ReadingLine& l) {
                    return l.rect.top() < rb.bottom() && rb.top() < l.rect.bottom() &&
                           l.rect.right() > rb.left() + 1;
                });
            if (clear)
                beside.push_back(b);
        }
        if (beside.empty())
            continue;
        const QRectF column = blocks[*std::min_element(beside.begin(), beside.end(), [&](size_t x, size_t y) {
                                  return blocks[x].rect.left() < blocks[y].rect.left();
                              })].rect;
        std::vector<size_t> parts;
        ReadingBlock values;
        for (size_t b : beside) {
            if (!OverlapX(blocks[b].rect, column))
                continue;
            parts.push_back(b);
            values.lines.insert(values.lines.end(), blocks[b].lines.begin(), blocks[b].lines.end());
            values.rect = values.rect.isNull() ? blocks[b].rect : values.rect.united(blocks[b].rect);
        }
        // The column is parted only where labels have no value, not where a label and its value
        // were drawn as one line.
        const bool parted =
            std::any_of(blocks[a].lines.begin(), blocks[a].lines.end(), [&](const ReadingLine& l) {
                return l.rect.top() < values.rect.bottom() && values.rect.top() < l.rect.bottom() &&
                       l.rect.right() > column.left() + 1;
            });
        if (parts.empty() || parted)
            continue;
        std::stable_sort(
            values.lines.begin(), values.lines.end(),
            [](const ReadingLine& x, const ReadingLine& y) { return x.rect.bottom() < y.rect.bottom(); });
        // A column holds one value a row, each short (no wider than twice the labels): lines of
        // text beside a column of line numbers are no values.
        if (values.rect.width() > 2 * ra.width())
            continue;
        bool oneARow = true;
        for (size_t k = 1; k < values.lines.size() && oneARow; ++k)
            oneARow =
                values.lines[k].rect.top() >= values.lines[k - 1].rect.bottom() - 0.3 * values.lines[k].size;
        if (!oneARow || !PairedRows(blocks[a], values, 1.0 / 3))
            continue;
        // Values in one block go with labels that say so: each label beside a value ends in a
        // colon.
        const bool labelled =
            parts.size() > 1 ||
            std::all_of(blocks[a].lines.begin(), blocks[a].lines.end(), [&](const ReadingLine& l) {
                const bool beside =
                    std::any_of(values.lines.begin(), values.lines.end(), [&](const ReadingLine& v) {
                        return std::abs(v.rect.bottom() - l.rect.bottom()) < 0.3 * std::max(v.size, l.size);
                    });
                return !beside || EndsInColon(textPage, l);
            });
        if (!labelled)
            continue;
        blocks[a] = InterleaveRows(blocks[a], values);
        joined[a] = true;
        for (size_t b : parts) {
            blocks[b].lines.clear();
            joined[b] = true;
        }
    }
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const ReadingBlock& b) { return b.lines.empty(); }),
                 blocks.end());
}

// How far apart the lines of a free-text comment's text stand, in font sizes; its size when /DA
// gives none.
constexpr float kFreeTextLineSpacing = 1.15f;
constexpr float kFreeTextDefaultSize = 12;

// The lines of a paragraph of text set in `width` (a line break only between words; a word
// wider than the width stands alone on its line), by the advance of each character.
std::vector<std::wstring> BreakIntoLines(const std::wstring& paragraph,
                                         float width,
                                         const std::function<float(wchar_t)>& advance) {
    std::vector<std::wstring> lines;
    std::wstring line;
    float used = 0;
    size_t at = 0;
    while (at < paragraph.size()) {
        size_t end = at;
        while (end < paragraph.size() && !iswspace(static_cast<wint_t>(paragraph[end])))
            ++end;
        while (end < paragraph.size() && iswspace(static_cast<wint_t>(paragraph[end])))
            ++end;
        const std::wstring word = paragraph.substr(at, end - at);
        float wordWidth = 0, inkWidth = 0;
        for (wchar_t ch : word) {
            wordWidth += advance(ch);
            if (!iswspace(static_cast<wint_t>(ch)))
                inkWidth = wordWidth;
        }
        if (!line.empty() && used + inkWidth > width) {
            lines.push_back(line);
            line.clear();
            used = 0;
        }
        line += word;
        used += wordWidth;
        at = end;
    }
    lines.push_back(line);
    return lines;
}

// The text of a free-text comment saved without an appearance, as readers draw it: lines broken
// between words at the width of its rectangle (less its border and a margin) from the rectangle's
// top, in the size of its /DA and its colour, aligned by /Q, a line of right-to-left script set
// in the reverse order as pages set it; one text object per line, in the held font; null when
// nothing shows.
std::unique_ptr<CPDF_Form> FreeTextLines(AnnotationText& held,
                                         const CPDF_Dictionary* annot,
                                         CPDF_Document* document) {
    const CFX_WideString contents = annot->GetUnicodeTextBy("Contents");
    CFX_FloatRect rect = annot->GetRectBy("Rect");
    rect.Normalize();
    if (contents.IsEmpty() || rect.IsEmpty() || (annot->KeyExist("CA") && annot->GetNumberBy("CA") <= 0))
        return nullptr;
    if (!held.font) {
        held.fontDict = std::make_unique<CPDF_Dictionary>();
        held.fontDict->SetAtName("Type", "Font");
        held.fontDict->SetAtName("Subtype", "Type1");
        held.fontDict->SetAtName("BaseFont", "Helvetica");
        held.fontDict->SetAtName("Encoding", "WinAnsiEncoding");
        held.font = CPDF_Font::Create(document, held.fontDict.get());
        if (!held.font)
            return nullptr;
    }
    CPDF_Font* font = held.font.get();
    auto codeOf = [font](wchar_t ch) {
        // Blanks of every kind take the width of the font's space.
        if (ch == 0xA0 || iswspace(static_cast<wint_t>(ch)))
            return uint32_t(' ');
        const uint32_t code = font->CharCodeFromUnicode(ch);
        return code > 0 && code < 256 ? code : uint32_t('?');
    };
    const CPDF_DefaultAppearance da(annot->GetStringBy("DA"));
    CFX_ByteString fontName;
    float size = 0;
    if (!da.GetFont(&fontName, &size) || !(size > 0) || size > 1000)
        size = kFreeTextDefaultSize;
    const auto advance = [&](wchar_t ch) { return font->GetCharWidthFloat(codeOf(ch)) * size / 1000; };
    const float margin = float(std::max(0, AnnotationBorderWidth(annot))) + 2;
    const float left = rect.left + margin, right = std::max(left, rect.right - margin);
    const int alignment = std::clamp(annot->GetIntegerBy("Q"), 0, 2);
    const uint32_t argb = da.GetColor().ToARGB();
    const QColor colour = da.HasColor() ? QColor::fromRgb(argb & 0xFFFFFF) : QColor(Qt::black);
    const float ascent = font->GetTypeAscent() > 0 ? float(font->GetTypeAscent()) : 800;
    float baseline = rect.top - margin - ascent * size / 1000;
    auto lines = std::make_unique<CPDF_Form>(document, nullptr, nullptr);
    // Paragraphs end at "\r\n", "\r" or "\n".
    std::wstring text;
    for (size_t k = 0; k < contents.str().size(); ++k) {
        const wchar_t ch = contents.str()[k];
        if (ch == L'\r' && k + 1 < contents.str().size() && contents.str()[k + 1] == L'\n')
            continue;
        text += ch == L'\r' ? L'\n' : ch;
    }
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(L'\n', from);
        if (to == std::wstring::npos)
            to = text.size();
        for (std::wstring line : BreakIntoLines(text.substr(from, to - from), right - left, advance)) {
            // The appearance is clipped to the rectangle: lines below it are not seen.
            if (baseline < rect.bottom)
                break;
            while (!line.empty() && iswspace(static_cast<wint_t>(line.back())))
                line.pop_back();
            if (!line.empty()) {
                float width = 0;
                int rtl = 0, other = 0;
                for (wchar_t ch : line) {
                    width += advance(ch);
                    if (IsRightToLeftLetter(ch))
                        ++rtl;
                    else if (iswalpha(static_cast<wint_t>(ch)))
                        ++other;
                }
                const float x = alignment == 1   ? (left + right - width) / 2
                                : alignment == 2 ? right - width
                                                 : left;
                // A line of right-to-left script is drawn from its right end leftwards: its
                // characters stand left to right in the reverse order, as a page sets them.
                if (rtl > other)
                    std::reverse(line.begin(), line.end());
                std::vector<uint32_t> codes, unicodes;
                std::vector<float> positions;
                float pen = 0;
                for (wchar_t ch : line) {
                    codes.push_back(codeOf(ch));
                    unicodes.push_back(uint32_t(ch));
                    positions.push_back(pen);
                    pen += advance(ch);
                }
                auto object = std::make_unique<CPDF_TextObject>();
                object->DefaultStates();
                object->m_TextState.GetModify()->m_FontSize = size;
                object->m_TextState.SetFont(font);
                PageObjectStyle::SetColors(object.get(), colour, colour, true);
                CFX_Matrix matrix;
                matrix.e = x;
                matrix.f = baseline;
                object->SetTextMatrix(matrix);
                object->SetText(int(codes.size()), codes.data(), positions.data());
                object->SetCharUnicodes(unicodes);
                object->CalcBoundingBox();
                lines->GetPageObjectList()->Append(std::move(object));
            }
            baseline -= size * kFreeTextLineSpacing;
        }
        from = to + 1;
    }
    return lines->CountObjects() > 0 ? std::move(lines) : nullptr;
}

}  // namespace

AnnotationText::AnnotationText() = default;
AnnotationText::AnnotationText(AnnotationText&&) = default;
AnnotationText& AnnotationText::operator=(AnnotationText&&) = default;
AnnotationText::~AnnotationText() = default;

AnnotationText AddAnnotationText(CPDF_TextPage& textPage, CPDF_Page& page) {
    AnnotationText held;
    std::vector<std::unique_ptr<CPDF_Form>>& forms = held.forms;
    const CPDF_Array* annots = page.GetPageDict() ? page.GetPageDict()->GetArrayBy("Annots") : nullptr;
    if (!annots || textPage.IsParsed())
        return held;
    std::unique_ptr<CPDF_OCContext> layers;
    for (int i = 0; i < annots->GetCount() && i < CPDF_AnnotList::kMaxAnnots; ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot || annot->GetStringBy("Subtype") == "Popup" ||
            !CPDF_Annot::IsShownWithFlags(FX_DWORD(annot->GetIntegerBy("F")), false))
            continue;
        if (const CPDF_Dictionary* oc = annot->GetDictBy("OC")) {
            if (!layers)
                layers = std::make_unique<CPDF_OCContext>(page.GetDocument());
            if (!layers->CheckOCGVisible(oc))
                continue;
        }
        CPDF_Stream* ap = CPDF_Annot::GetAnnotAP(annot, CPDF_Annot::Normal, true);
        if (!ap && !annot->KeyExist("AP") && annot->GetStringBy("Subtype") == "FreeText" &&
            !IsHiddenWithoutAppearance(annot)) {
            if (auto lines = FreeTextLines(held, annot, page.GetDocument())) {
                textPage.AddOverlay(lines->GetPageObjectList(), CFX_Matrix());
                forms.push_back(std::move(lines));
            }
            continue;
        }
        if (!ap || !ap->GetDict())
            continue;
        // Placed as the page draws it.
        CFX_Matrix matrix;
        if (!AnnotAppearanceMatrix(annot, ap, false, &matrix))
            continue;
        auto form =
            std::make_unique<CPDF_Form>(page.GetDocument(), page.m_pPageResources, ap, page.m_pPageResources);
        CPDF_ParseOptions options;
        form->ParseContent(nullptr, nullptr, nullptr, &options, 0);
        textPage.AddOverlay(form->GetPageObjectList(), matrix);
        forms.push_back(std::move(form));
    }
    return held;
}

QRectF ReadingMediaBox(const CPDF_Page& page) {
    const CPDF_Object* box = page.GetPageAttr("MediaBox");
    const CPDF_Array* array = box ? box->AsArray() : nullptr;
    if (!array || array->GetCount() < 4)
        return QRectF();
    CFX_FloatRect r = array->GetRect();
    r.Normalize();
    return QRectF(r.left, r.bottom, r.Width(), r.Height());
}

std::vector<int> ReadingSequence(const std::vector<QRectF>& boxes, const std::vector<int>& lineCounts,
                                 bool rightToLeft) {
    const int n = int(boxes.size());
    std::vector<int> order;
    if (n == 0)
        return order;
    if (size_t(n) > kMostBlocks) {
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        return order;
    }
    std::vector<std::vector<int>> after(n);
    std::vector<int> before(n, 0);
    auto edge = [&](int a, int b) {
        after[a].push_back(b);
        ++before[b];
    };
    auto leftOf = [&](const QRectF& a, const QRectF& b) {
        return rightToLeft ? a.left() >= b.right() - 1 : a.right() <= b.left() + 1;
    };
    auto sameRow = [](const QRectF& a, const QRectF& b) { return a.top() < b.bottom() && b.top() < a.bottom(); };
    auto single = [&](int i) { return i < int(lineCounts.size()) && lineCounts[i] == 1; };
    std::vector<std::pair<int, int>> above;  // wholly above and to the right, beside no column
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            if (a == b)
                continue;
            const QRectF &ra = boxes[a], &rb = boxes[b];
            if (OverlapX(ra, rb)) {
                if (ra.center().y() < rb.center().y() || (ra.center().y() == rb.center().y() && a < b))
                    edge(a, b);
                continue;
            }
            if (!leftOf(ra, rb))
                continue;
            // Side by side, or the left one higher: the left one first.
            if (sameRow(ra, rb) || ra.center().y() <= rb.center().y()) {
                edge(a, b);
                continue;
            }
            // The left one lower: columns read down first, unless the two are cells of a grid of
            // single lines (the right one's row has a cell above the left one): rows read across.
            // Nor is it a column when nothing stands beside the right one above the left one, a
            // single line: the right one, wholly above it, goes first where that asks for nothing
            // else first (a form's lines set in from the left, and its notes, above the labels of
            // its fields).
            if (single(a) && rb.bottom() <= ra.top()) {
                bool column = false;
                for (int c = 0; c < n && !column; ++c)
                    column = c != a && c != b && sameRow(boxes[c], rb) && OverlapX(boxes[c], ra);
                if (!column) {
                    above.emplace_back(b, a);
                    continue;
                }
            }
            if (!single(a) || !single(b))
                continue;
            bool grid = false;
            for (int c = 0; c < n && !grid; ++c)
                grid = c != a && c != b && single(c) && sameRow(boxes[c], rb) && OverlapX(boxes[c], ra);
            if (grid)
                edge(b, a);
        }
    }
    if (!above.empty()) {
        // Which boxes each box comes before, edge by edge: an edge from x to y stands only where
        // y does not come before x already.
        const size_t words = (size_t(n) + 63) / 64;
        std::vector<uint64_t> reach(size_t(n) * words, 0);
        auto reaches = [&](int x, int y) {
            return (reach[size_t(x) * words + size_t(y) / 64] >> (y % 64)) & 1;
        };
        for (int x = 0; x < n; ++x)
            for (int y : after[x])
                reach[size_t(x) * words + size_t(y) / 64] |= uint64_t(1) << (y % 64);
        for (int k = 0; k < n; ++k)
            for (int x = 0; x < n; ++x)
                if (reaches(x, k))
                    for (size_t w = 0; w < words; ++w)
                        reach[size_t(x) * words + w] |= reach[size_t(k) * words + w];
        for (const auto& [x, y] : above) {
            if (reaches(y, x) || reaches(x, y))
                continue;
            edge(x, y);
            for (int z = 0; z < n; ++z) {
                if (z != x && !reaches(z, x))
                    continue;
                reach[size_t(z) * words + size_t(y) / 64] |= uint64_t(1) << (y % 64);
                for (size_t w = 0; w < words; ++w)
                    reach[size_t(z) * words + w] |= reach[size_t(y) * words + w];
            }
        }
    }
    std::priority_queue<int, std::vector<int>, std::greater<int>> free;
    for (int i = 0; i < n; ++i)
        if (before[i] == 0)
            free.push(i);
    std::vector<bool> done(n, false);
    while (int(order.size()) < n) {
        int next = -1;
        while (!free.empty() && done[free.top()])
            free.pop();
        if (!free.empty()) {
            next = free.top();
            // A column goes on down: the box just below the last one read, under it from side
            // to side, goes before a box drawn earlier that stands higher up beside it, ending
            // a line or more above the last one's foot (a title block's column of labels before
            // the fields to its right).
            if (!order.empty()) {
                const QRectF& last = boxes[order.back()];
                const QRectF& first = boxes[next];
                const int lines =
                    order.back() < int(lineCounts.size()) ? std::max(1, lineCounts[order.back()]) : 1;
                const double line = last.height() / lines;
                int below = -1;
                for (int i = 0; i < n && !OverlapX(first, last) && first.bottom() <= last.bottom() - line;
                     ++i) {
                    if (done[i] || before[i] != 0 || !OverlapX(last, boxes[i]) ||
                        boxes[i].top() < last.bottom() - 0.5 * line ||
                        boxes[i].top() - last.bottom() > 1.5 * line)
                        continue;
                    if (below < 0 || boxes[i].top() < boxes[below].top())
                        below = i;
                }
                if (below >= 0)
                    next = below;
            }
            if (next == free.top())
                free.pop();
        } else {
            // Boxes that overlap may ask for each other first: the one drawn first goes.
            for (int i = 0; i < n && next < 0; ++i)
                if (!done[i])
                    next = i;
        }
        done[next] = true;
        order.push_back(next);
        for (int b : after[next])
            if (--before[b] == 0 && !done[b])
                free.push(b);
    }
    return order;
}

bool IsRightToLeftPage(const CPDF_TextPage& textPage) {
    int rtl = 0, other = 0;
    for (const PAGECHAR_INFO& c : textPage.GetChars()) {
        if (IsRightToLeftLetter(c.m_Unicode))
            ++rtl;
        else if (iswalpha(static_cast<wint_t>(c.m_Unicode)))
            ++other;
    }
    return rtl > other;
}

std::vector<ReadingBlock> ReadingBlocks(const CPDF_TextPage& textPage,
                                        const ReadingSpace& toView,
                                        const QRectF& media) {
    std::vector<ReadingBlock> blocks;
    const bool rightToLeft = IsRightToLeftPage(textPage);
    const std::vector<ReadingLine> lines = Lines(textPage, toView, media);
    // The rows of tables are blocks of their own, each cell a line of its row.
    const std::vector<int> rowOf = TableRows(textPage, lines);
    std::vector<size_t> rowBlock;
    // The blocks that took the latest lines, the latest first.
    std::vector<size_t> latest;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ReadingLine& line = lines[i];
        if (rowOf[i] >= 0) {
            const size_t row = size_t(rowOf[i]);
            if (rowBlock.size() <= row)
                rowBlock.resize(row + 1, SIZE_MAX);
            if (rowBlock[row] == SIZE_MAX) {
                rowBlock[row] = blocks.size();
                ReadingBlock block;
                block.tableRow = true;
                block.rect = line.rect;
                blocks.push_back(block);
            }
            ReadingBlock& block = blocks[rowBlock[row]];
            block.lines.push_back(line);
            block.rect = block.rect.united(line.rect);
            continue;
        }
        // A line goes on one of the last few blocks made, or of the few that took the last lines:
        // columns drawn line by line across the page still make one paragraph each, and so does
        // a form's column of labels drawn row by row with their values.
        size_t open = blocks.size();
        for (size_t k = blocks.size(); k > 0 && k + kLookBack > blocks.size() && open == blocks.size(); --k)
            if (Continues(blocks[k - 1], line))
                open = k - 1;
        for (size_t k = 0; k < latest.size() && open == blocks.size(); ++k)
            if (Continues(blocks[latest[k]], line))
                open = latest[k];
        if (open < blocks.size()) {
            blocks[open].lines.push_back(line);
            blocks[open].rect = blocks[open].rect.united(line.rect);
            const auto at = std::find(latest.begin(), latest.end(), open);
            if (at != latest.end())
                latest.erase(at);
        } else {
            ReadingBlock block;
            block.lines.push_back(line);
            block.rect = line.rect;
            blocks.push_back(block);
        }
        latest.insert(latest.begin(), open);
        if (latest.size() > kLookBack)
            latest.pop_back();
    }
    for (ReadingBlock& block : blocks)
        if (block.tableRow)
            std::sort(
                block.lines.begin(), block.lines.end(), [&](const ReadingLine& a, const ReadingLine& b) {
                    return rightToLeft ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
                });
    JoinPairedRows(textPage, blocks);
    std::vector<QRectF> boxes;
    std::vector<int> lineCounts;
    for (const ReadingBlock& b : blocks) {
        boxes.push_back(b.rect);
        lineCounts.push_back(int(b.lines.size()));
    }
    std::vector<ReadingBlock> ordered;
    for (int i : ReadingSequence(boxes, lineCounts, rightToLeft))
        ordered.push_back(blocks[i]);
    return ordered;
}

QString ReadingLineText(const CPDF_TextPage& textPage, const ReadingLine& line, const ReadingLine* next,
                        bool* joinsNext) {
    const std::vector<PAGECHAR_INFO>& chars = textPage.GetChars();
    int end = line.last;
    bool joins = false;
    // A hyphen at the end that breaks a word the next line goes on with: a soft hyphen between
    // letters, a hyphen-minus before a lower-case letter.
    if (next && end - line.first >= 2 && next->last > next->first && chars[end - 1].m_Flag == FPDFTEXT_CHAR_HYPHEN) {
        const wint_t before = static_cast<wint_t>(chars[end - 2].m_Unicode);
        const wint_t after = static_cast<wint_t>(chars[next->first].m_Unicode);
        joins = chars[end - 1].m_Unicode == 0xAD ? iswalpha(before) && iswalpha(after)
                                                 : iswalpha(before) && iswlower(after);
        if (joins)
            --end;
    }
    if (joinsNext)
        *joinsNext = joins;
    std::wstring text;
    for (int i = line.first; i < end; ++i)
        text += chars[i].m_Unicode;
    return QString::fromStdWString(text);
}

QString ReadingOrderText(const CPDF_TextPage& textPage, const ReadingSpace& toView, const QRectF& media) {
    QString text;
    for (const ReadingBlock& block : ReadingBlocks(textPage, toView, media)) {
        for (size_t k = 0; k < block.lines.size(); ++k) {
            bool joins = false;
            text += ReadingLineText(
                textPage, block.lines[k],
                k + 1 < block.lines.size() && !block.tableRow ? &block.lines[k + 1] : nullptr, &joins);
            if (!joins)
                text += QLatin1Char('\n');
        }
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}
