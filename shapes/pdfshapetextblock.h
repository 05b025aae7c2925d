// Text blocks: the text objects of a page grouped into blocks of lines, each shown as one
// selectable shape, and the builder that groups them.
#pragma once

#include <QList>
#include <QRectF>

#include <memory>

#include "shapes/pdfshape.h"

class PdfShapeText;

class PDFShape_TextBlock : public PDFShape {
public:
    PDFShape_TextBlock(const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom, int rotation);
    ~PDFShape_TextBlock() override;

    bool HitTest(const QPoint& point) override;
    void SetSelected(bool on) override;
    void MoveByScreenDelta(const QPointF& p) override;
    void MoveTo(const QPointF& q) override;
    void MoveByPageDelta(const QPointF& d) override;
    void ConvertToGray(CPDF_ColorSpace* colorSpace) override;
    void UpdateBounds() override;
    void Scale(double sx, double sy) override;
    QString GetTypeName() override;
    QString GetText() override;
    bool IsTextBlock() override;

    void SetContent(const QList<PdfShapeText*>& texts, const QList<QList<PdfShapeText*>>& lines,
                    const QList<int>& memberIndexes);
    QList<PdfShapeText*> GetTexts() const { return texts; }
    QList<QList<PdfShapeText*>> GetLines() const { return lines; }
    PdfShapeText* GetFirstText() const { return texts.isEmpty() ? nullptr : texts.first(); }
    int GetMemberIndexes(QList<int>* out) const;
    // Turns the block into one edited text object, its first member; the caller then deletes the
    // other members. False (nothing merged) for fewer than two members or when a member's
    // characters cannot be written in the first member's font.
    bool MergeIntoFirstText();

private:
    QList<PdfShapeText*> texts;
    QList<QList<PdfShapeText*>> lines;
    QList<int> memberIndexes;
};

struct TextBlockRecord {
    QList<PdfShapeText*> texts;
    QList<QList<PdfShapeText*>> lines;
    QRectF rect;
    QList<int> shapeIndexes;
};

class TextBlockBuilder {
public:
    explicit TextBlockBuilder(bool loose);
    ~TextBlockBuilder();
    TextBlockBuilder(const TextBlockBuilder&) = delete;
    TextBlockBuilder& operator=(const TextBlockBuilder&) = delete;

    void Build(const QList<PDFShape*>& shapes, bool matchFontNames);
    int GetBlockCount() const { return blocks.size(); }
    void GetBlockData(int index, QList<PdfShapeText*>* texts, QList<QList<PdfShapeText*>>* lines,
                      QList<int>* shapeIndexes) const;

    bool SameFont(PdfShapeText* t, PdfShapeText* s) const;
    bool Adjacent(PdfShapeText* t, PdfShapeText* s);
    static bool TooFar(PdfShapeText* t, PdfShapeText* s, int n);

private:
    QList<PDFShape*> shapes;
    QList<TextBlockRecord*> blocks;
    bool matchFontNames = true;
    bool newLinePending = false;
    bool loose = false;
    QRectF anchorRect;
};

// The page view's text blocks over its shape list. The page view holds the builder of the last
// build and passes its own state; the block shapes are owned by the list.
struct TextBlockPageState {
    std::unique_ptr<TextBlockBuilder> builder;
    bool blockMode = false;       // the page view's "edit text as blocks" flag
    int editMode = 0;
    bool matchFontNames = false;  // the page view's changeFont flag
    const CFX_FloatRect* pageBox = nullptr;
    unsigned char largeGrips = 0;
    double zoom = 1.0;
    int rotation = 0;
};

// Deletes the builder and every text-block shape of the list; returns the shapes left.
int RemoveTextBlocks(QList<PDFShape*>& shapes, TextBlockPageState& state);
// Rebuilds the blocks: removes the old ones, then, in text-block mode with EditMode 1 or when
// forced (the grouping then loose), groups the text shapes and appends one block shape per
// group. Returns the number of blocks built, or the shapes left when none is built.
int BuildTextBlocks(QList<PDFShape*>& shapes, TextBlockPageState& state, bool force);
