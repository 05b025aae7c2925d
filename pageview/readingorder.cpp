#include "pageview/readingorder.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <queue>

#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/render/cpdf_annotappearance.h"
#include "engine/text/cpdf_textpage.h"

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
// How many of the last blocks a line may go on.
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

// Whether the line goes on the block's paragraph: the next line down, in the same size, close
// below the block's last line and overlapping it from side to side.
bool Continues(const ReadingBlock& block, const ReadingLine& line) {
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
// rather than two columns of text: nearly every line of each stands on a baseline of the other's,
// the left one's lines are ragged (most well short of its width) and far from the right one's.
bool PairedRows(const ReadingBlock& left, const ReadingBlock& right) {
    if (left.lines.size() < 3 || right.lines.size() < 3 || left.rect.right() > right.rect.left())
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
    if (paired < 0.9 * left.lines.size() || pairedRight < 0.9 * right.lines.size() ||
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
void JoinPairedRows(std::vector<ReadingBlock>& blocks) {
    std::vector<bool> joined(blocks.size(), false);
    for (size_t a = 0; a < blocks.size(); ++a) {
        if (joined[a])
            continue;
        // The nearest block to the right beside it.
        int nearest = -1;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const QRectF &ra = blocks[a].rect, &rb = blocks[b].rect;
            if (b == a || rb.left() < ra.right() || rb.top() >= ra.bottom() || ra.top() >= rb.bottom())
                continue;
            if (nearest < 0 || rb.left() < blocks[nearest].rect.left())
                nearest = int(b);
        }
        if (nearest < 0 || joined[nearest] || !PairedRows(blocks[a], blocks[nearest]))
            continue;
        blocks[a] = InterleaveRows(blocks[a], blocks[nearest]);
        blocks[nearest].lines.clear();
        joined[a] = joined[nearest] = true;
    }
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](const ReadingBlock& b) { return b.lines.empty(); }),
                 blocks.end());
}

}  // namespace

std::vector<std::unique_ptr<CPDF_Form>> AddAnnotationText(CPDF_TextPage& textPage, CPDF_Page& page) {
    std::vector<std::unique_ptr<CPDF_Form>> forms;
    const CPDF_Array* annots = page.GetPageDict() ? page.GetPageDict()->GetArrayBy("Annots") : nullptr;
    if (!annots || textPage.IsParsed())
        return forms;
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
    return forms;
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
            if (!single(a) || !single(b))
                continue;
            bool grid = false;
            for (int c = 0; c < n && !grid; ++c)
                grid = c != a && c != b && single(c) && sameRow(boxes[c], rb) && OverlapX(boxes[c], ra);
            if (grid)
                edge(b, a);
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
    for (const ReadingLine& line : Lines(textPage, toView, media)) {
        // A line goes on one of the last few blocks: columns drawn line by line across the page
        // still make one paragraph each.
        ReadingBlock* open = nullptr;
        for (size_t k = blocks.size(); k > 0 && k + kLookBack > blocks.size() && !open; --k)
            if (Continues(blocks[k - 1], line))
                open = &blocks[k - 1];
        if (open) {
            open->lines.push_back(line);
            open->rect = open->rect.united(line.rect);
            continue;
        }
        ReadingBlock block;
        block.lines.push_back(line);
        block.rect = line.rect;
        blocks.push_back(block);
    }
    JoinPairedRows(blocks);
    std::vector<QRectF> boxes;
    std::vector<int> lineCounts;
    for (const ReadingBlock& b : blocks) {
        boxes.push_back(b.rect);
        lineCounts.push_back(int(b.lines.size()));
    }
    std::vector<ReadingBlock> ordered;
    for (int i : ReadingSequence(boxes, lineCounts, IsRightToLeftPage(textPage)))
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
            text += ReadingLineText(textPage, block.lines[k], k + 1 < block.lines.size() ? &block.lines[k + 1] : nullptr,
                                    &joins);
            if (!joins)
                text += QLatin1Char('\n');
        }
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}
