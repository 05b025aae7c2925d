/*
 * Groups neighbouring text shapes into blocks and lets each block act as one shape.
 * BuildTextBlocks removes the old blocks, has a TextBlockBuilder walk the shape list once, joining
 * each text to the latest block when font and position allow, and appends a block shape per group.
 * A block holds plain pointers to texts of the same list, which must outlive it, and takes its
 * bounds from them. MergeIntoFirstText goes further and writes the characters of all members into
 * the first member's engine object.
 */
#include "shapes/pdfshapetextblock.h"

#include <QCoreApplication>
#include <cmath>

#include "engine/core/fx_round.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pageobjectstyle.h"
#include "shapes/pdfshapetext.h"

namespace {

// Position of a text along and across its lines, by the direction its matrix runs.
void LineCoordinates(PdfShapeText* text, const CFX_Matrix& m, const CFX_FloatRect& box, double* along, double* across) {
    const CFX_Matrix own = text->GetMatrix();
    *along = own.e;
    *across = own.f;
    // The first text's matrix m decides the direction for all members, so that their values can be
    // compared. Text running along page y swaps the two, and upside-down text counts from the
    // right page edge: e = 500 on a box ending at 600 gives 100.
    if (m.c < 0 || m.b < 0) {
        *along = own.f;
        *across = own.e;
    } else if (m.d < 0) {
        *along = box.right - own.e;
    }
}

}  // namespace

// The base gets no page object, since a block has no engine object of its own.
PDFShape_TextBlock::PDFShape_TextBlock(const CFX_FloatRect* box, unsigned char large, double z, int rot)
    : PDFShape(nullptr, box, large, z, rot) {
    kind = static_cast<unsigned>(-1);
}

PDFShape_TextBlock::~PDFShape_TextBlock() = default;

// The point is rounded to whole view units: 101 at zoom 2 becomes 51. Only the members count, so a
// gap between them misses even inside the block's bounds.
bool PDFShape_TextBlock::HitTest(const QPoint& point) {
    const QPointF p(std::floor(point.x() / zoom + 0.5), std::floor(point.y() / zoom + 0.5));
    for (PdfShapeText* text : texts)
        if (text->GetRectF().contains(p))
            return true;
    return false;
}

void PDFShape_TextBlock::SetSelected(bool on) {
    for (PdfShapeText* text : texts)
        text->SetSelected(on);
    selected = on;
}

// The delta is not applied to the members; the block only takes its bounds from where they now
// stand.
void PDFShape_TextBlock::MoveByScreenDelta(const QPointF&) {
    UpdateBounds();
}

void PDFShape_TextBlock::MoveByPageDelta(const QPointF&) {
    UpdateBounds();
}

// Keeps each member's offset to the block's corner: with the block at (100, 100), a member at
// (120, 130) and the target (200, 100), the member goes to (220, 130).
void PDFShape_TextBlock::MoveTo(const QPointF& q) {
    const QPointF blockTopLeft = boundsF.topLeft();
    for (PdfShapeText* text : texts)
        text->MoveTo(q - (blockTopLeft - text->GetRectF().topLeft()));
    UpdateBounds();
}

void PDFShape_TextBlock::ConvertToGray(CPDF_ColorSpace* colorSpace) {
    for (PdfShapeText* text : texts)
        text->ConvertToGray(colorSpace);
    for (const QList<PdfShapeText*>& line : lines)
        for (PdfShapeText* text : line)
            text->ConvertToGray(colorSpace);
}

void PDFShape_TextBlock::UpdateBounds() {
    if (texts.isEmpty()) {
        boundsF = QRectF();
    } else {
        boundsF = texts.first()->GetRectF();
        for (PdfShapeText* text : texts) {
            const QRectF r = text->GetRectF();
            // The edges are compared one by one because united() would ignore a null rectangle,
            // while here such a member still counts.
            boundsF.setLeft(std::min(boundsF.left(), r.left()));
            boundsF.setTop(std::min(boundsF.top(), r.top()));
            boundsF.setRight(std::max(boundsF.right(), r.right()));
            boundsF.setBottom(std::max(boundsF.bottom(), r.bottom()));
        }
    }
    UpdateScreenRect();
}

void PDFShape_TextBlock::Scale(double, double) {
    UpdateBounds();
}

QString PDFShape_TextBlock::GetTypeName() {
    return QCoreApplication::translate("PDFShape_TextBlock", "Text Box");
}

QString PDFShape_TextBlock::GetText() {
    QString joined;
    for (PdfShapeText* text : texts)
        joined += text->GetText();
    return joined;
}

bool PDFShape_TextBlock::IsTextBlock() {
    return true;
}

// Copies the lists but not the shapes. The lines are expected to hold the same texts, split by
// line.
void PDFShape_TextBlock::SetContent(const QList<PdfShapeText*>& t, const QList<QList<PdfShapeText*>>& l,
                                    const QList<int>& indexes) {
    texts = t;
    lines = l;
    memberIndexes = indexes;
    UpdateBounds();
}

int PDFShape_TextBlock::GetMemberIndexes(QList<int>* out) const {
    if (out)
        *out = memberIndexes;
    return memberIndexes.isEmpty() ? -1 : memberIndexes.first();
}

// Returns true once the first text holds all characters. The other members are not removed here,
// so the caller still has them to deal with.
bool PDFShape_TextBlock::MergeIntoFirstText() {
    if (texts.size() < 2)
        return false;
    PdfShapeText* first = texts.first();
    CPDF_Font* font = first->GetFont();
    const CFX_Matrix m = first->GetMatrix();
    bool fontsChanged = false;
    for (PdfShapeText* text : texts) {
        // Faces are compared rather than font objects, so two font objects that share a face need
        // no change.
        if (text != first && text->GetFont() && font && text->GetFont()->GetFace() != font->GetFace()) {
            fontsChanged = true;
            break;
        }
    }
    if (fontsChanged) {
        const double size = first->GetTextObject()->m_TextState.GetFontSize();
        for (PdfShapeText* text : texts) {
            if (text == first)
                continue;
            text->SetFontSize(size);
            const CFX_Matrix own = text->GetMatrix();
            // Takes scale and direction from the first text but keeps the member's own position in
            // e and f, from which its place in the merged text is computed below.
            text->SetMatrix(m.a, m.b, m.c, m.d, own.e, own.f);
            // Codes of another font would show the wrong glyphs in the merged object: a member
            // whose characters the first font cannot hold stops the merge.
            if (!text->SetFont(font))
                return false;
        }
    }
    const double xUnit = std::fabs(m.GetXUnit()), yUnit = std::fabs(m.GetYUnit());
    double start = 0, firstAcross = 0;
    LineCoordinates(first, m, pageBox, &start, &firstAcross);
    double minStart = start;
    QVector<CharItem> items;
    // Called for its side effect: it fills the character lists read next, and the returned boxes
    // are not used.
    first->GetCharRects(nullptr, false);
    for (int k = 0; k < first->GetCharCodes().size(); ++k)
        items << CharItem{float(xUnit * first->GetCharX()[k]), float(yUnit * first->GetCharY()[k]),
                          first->GetCharCodes()[k], first->GetCharUnicodes().value(k)};
    for (PdfShapeText* text : texts) {
        if (text == first)
            continue;
        double along = 0, across = 0;
        LineCoordinates(text, m, pageBox, &along, &across);
        minStart = std::min(minStart, along);
        text->GetCharRects(nullptr, false);
        // The line offset relative to the first text: baselines at 700 and 686 give -14.
        // Upside-down text has the opposite sign.
        const double dy = m.d < 0 ? firstAcross - across : across - firstAcross;
        for (int k = 0; k < text->GetCharCodes().size(); ++k)
            items << CharItem{float((along - minStart) + xUnit * text->GetCharX()[k]),
                              float(yUnit * text->GetCharY()[k] + dy), text->GetCharCodes()[k],
                              text->GetCharUnicodes().value(k)};
    }
    // The first line is indented against another member. With start 100 and minStart 80, its
    // characters, which are those at y 0 ahead of the first other line, move by 20, a space at 0
    // fills the indent, and the first advance of 20 keeps it in later reflows.
    if (start > minStart) {
        const double shift = start - minStart;
        for (CharItem& item : items) {
            if (item.y != 0)
                break;
            item.x += float(m.d < 0 ? -shift : shift);
        }
        const uint32_t space = font ? font->CharCodeFromUnicode(0x20) : 0;
        items.prepend(CharItem{0, 0, space, 32});
        first->SetFirstAdvance(shift);
    }
    first->SetCharItems(items, false);
    // The origins now count from minStart, so the object moves there, by -20 in that example.
    if (start != minStart)
        first->MoveByPageDelta(QPointF(minStart - start, 0));
    if (fontsChanged) {
        first->CollectChars(nullptr, false);
        first->UpdateBounds();
    }
    return true;
}

TextBlockBuilder::TextBlockBuilder(bool isLoose) : loose(isLoose) {}

// The builder owns its records but not the shapes they point to.
TextBlockBuilder::~TextBlockBuilder() {
    qDeleteAll(blocks);
}

// Hands out copies; an index out of range leaves the outputs untouched, and null outputs are
// skipped.
void TextBlockBuilder::GetBlockData(int index, QList<PdfShapeText*>* texts, QList<QList<PdfShapeText*>>* lines,
                                    QList<int>* shapeIndexes) const {
    if (index < 0 || index >= blocks.size())
        return;
    if (texts)
        *texts = blocks[index]->texts;
    if (lines)
        *lines = blocks[index]->lines;
    if (shapeIndexes)
        *shapeIndexes = blocks[index]->shapeIndexes;
}

// Each text is compared with the latest block only, so the grouping depends on the order of the
// list: a text that belongs to an earlier block starts a new one.
void TextBlockBuilder::Build(const QList<PDFShape*>& list, bool matchNames) {
    newLinePending = false;
    matchFontNames = matchNames;
    shapes = list;
    qDeleteAll(blocks);
    blocks.clear();
    auto unite = [](TextBlockRecord* block) {
        block->rect = QRectF();
        for (PdfShapeText* text : block->texts)
            block->rect = block->rect.isNull() ? text->GetRectF() : block->rect.united(text->GetRectF());
    };
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape || !shape->IsText() || shape->IsTextBlock())
            continue;
        auto* s = static_cast<PdfShapeText*>(shape);
        if (s->CountChars() <= 0 || (s->GetRectF().width() <= 1 && s->GetRectF().height() <= 1))
            continue;
        // GetCurrentText only returns what was last collected, so the collection has to come
        // first.
        s->CollectChars(nullptr, false);
        if (s->GetCurrentText().isEmpty())
            continue;
        bool joins = false;
        if (!blocks.isEmpty()) {
            TextBlockRecord* block = blocks.last();
            // Adjacent measures indents against the block's first text, so this must be set before
            // the call below.
            anchorRect = block->texts.first()->GetRectF();
            PdfShapeText* t = block->texts.last();
            joins = SameFont(t, s) && Adjacent(t, s);
            // Strict mode also asks for exactly equal scale and direction, the same painting and
            // the same fill colour. The position in e and f is left out, as it naturally differs.
            if (joins && !loose) {
                const CFX_Matrix mt = t->GetMatrix(), ms = s->GetMatrix();
                bool tf = false, ts = false, sf = false, ss = false;
                t->GetFillStroke(tf, ts);
                s->GetFillStroke(sf, ss);
                joins = mt.a == ms.a && mt.b == ms.b && mt.c == ms.c && mt.d == ms.d && tf == sf && ts == ss &&
                        t->GetFillColor() == s->GetFillColor();
            }
            if (joins) {
                s->CollectChars(nullptr, false);
                block->texts << s;
                block->shapeIndexes << i;
                if (newLinePending) {
                    block->lines << QList<PdfShapeText*>{s};
                    newLinePending = false;
                } else {
                    block->lines.last() << s;
                }
                unite(block);
            }
        }
        if (!joins) {
            auto* block = new TextBlockRecord;
            block->texts << s;
            block->lines << QList<PdfShapeText*>{s};
            block->shapeIndexes << i;
            unite(block);
            blocks << block;
        }
    }
}

bool TextBlockBuilder::SameFont(PdfShapeText* t, PdfShapeText* s) const {
    const double sizeT = t->GetTextObject()->m_TextState.GetFontSize();
    const double sizeS = s->GetTextObject()->m_TextState.GetFontSize();
    // Compares in tenths: 11.96 and 12.04 both round to 120 and match, while 12.06 gives 121 and
    // does not.
    if (FXSYS_RoundHalfUp(sizeT * 10) != FXSYS_RoundHalfUp(sizeS * 10))
        return false;
    if (loose)
        return true;
    CPDF_Font* fontT = t->GetFont();
    CPDF_Font* fontS = s->GetFont();
    if (!matchFontNames)
        return fontT && fontS && fontT->GetFace() == fontS->GetFace();
    if (!t->IsFontEmbeddedOrType3() || !s->IsFontEmbeddedOrType3())
        return true;
    QString nameT = t->GetPdfFontName();
    // Drops a subset tag, so that "ABCDEF+Serif" is searched for as "Serif" and two subsets of one
    // font match.
    if (nameT.size() > 7)
        nameT = nameT.mid(7);
    return s->GetPdfFontName().contains(nameT, Qt::CaseSensitive);
}

// The allowed gap is n average character widths of the wider text: 10 characters over 60 units
// with n = 5 allow 30. The last test is true when s starts left of t.
bool TextBlockBuilder::TooFar(PdfShapeText* t, PdfShapeText* s, int n) {
    const QRectF rt = t->GetRectF(), rs = s->GetRectF();
    const double wT = t->CountChars() > 0 ? rt.width() / t->CountChars() * n : 0;
    const double wS = s->CountChars() > 0 ? rs.width() / s->CountChars() * n : 0;
    if (rs.left() > rt.right() + std::max(wT, wS))
        return true;
    return rt.right() - rs.left() > rt.width();
}

// Compares view boxes, where y grows downward. The order of the tests matters, as each relies on
// the earlier ones having failed, and newLinePending tells Build that the text opens a new line.
bool TextBlockBuilder::Adjacent(PdfShapeText* t, PdfShapeText* s) {
    const QRectF T = t->GetRectF(), S = s->GetRectF();
    const double h = std::max(T.height(), S.height()) / 3;
    auto finalTest = [&] { return loose || !TooFar(t, s, 5); };
    const CFX_Matrix m = t->GetMatrix();
    if ((std::lround(m.b) != std::lround(m.c) || std::lround(m.a) != std::lround(m.d)) && S.top() > T.bottom())
        return false;
    if (T.top() > S.bottom())
        return false;
    if (S.top() < T.top() && T.top() < S.bottom() + 1)
        return finalTest();
    if (T.top() < S.top() && S.top() < T.bottom() + 1) {
        if (anchorRect.left() > S.left())
            return false;
        return finalTest();
    }
    if (S.top() > T.top() - h && S.bottom() < T.bottom() + h)
        return finalTest();
    if (S.top() > T.bottom() - 3 * h) {
        newLinePending = true;
        // For boxes 12 high, h is 4: below a text ending at 112, a line starting before 124 still
        // joins, if its left edge is within 50 of the block's first text.
        if (S.top() < T.bottom() + 3 * h) {
            if (anchorRect.left() > S.left() + 50 || S.left() > anchorRect.left() + 50)
                return false;
            return true;
        }
    }
    if (S.top() > T.top() + h)
        return S.bottom() < T.bottom() + h ? finalTest() : false;
    if (S.top() == T.top() + h)
        return false;
    if (S.bottom() <= T.bottom() - h)
        return false;
    return finalTest();
}

int RemoveTextBlocks(QList<PDFShape*>& shapes, TextBlockPageState& state) {
    state.builder.reset();
    // Runs backwards so that takeAt does not shift entries still to be visited. Only the block
    // shapes are deleted, their texts stay.
    for (int i = shapes.size() - 1; i >= 0; --i) {
        if (shapes[i] && shapes[i]->IsTextBlock())
            delete shapes.takeAt(i);
    }
    return shapes.size();
}

// Returns the number of blocks when they are built, otherwise the number of shapes left. Force
// builds them in any mode and also selects the loose matching.
int BuildTextBlocks(QList<PDFShape*>& shapes, TextBlockPageState& state, bool force) {
    const int left = RemoveTextBlocks(shapes, state);
    if (!((state.blockMode && state.editMode == 1) || force))
        return left;
    state.builder = std::make_unique<TextBlockBuilder>(force);
    state.builder->Build(shapes, state.matchFontNames);
    const int count = state.builder->GetBlockCount();
    for (int i = 0; i < count; ++i) {
        QList<PdfShapeText*> texts;
        QList<QList<PdfShapeText*>> lines;
        QList<int> indexes;
        state.builder->GetBlockData(i, &texts, &lines, &indexes);
        auto* block = new PDFShape_TextBlock(state.pageBox, state.largeGrips, state.zoom, state.rotation);
        block->SetContent(texts, lines, indexes);
        // Blocks go to the end of the list, so the member indexes recorded by the builder stay
        // valid. The next RemoveTextBlocks deletes them.
        shapes.append(block);
    }
    return count;
}
