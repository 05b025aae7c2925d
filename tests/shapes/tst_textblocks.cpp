// Text blocks: grouping by size, distance, line starts and position, loose grouping, hits in the
// gaps, the joined text, and the merge of a block into its first text.
#include <QtTest>

#include "engine/page/cpdf_pageobject.h"
#include "shapefixtures.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

using namespace shapetest;

namespace {

// The shapes are given the address of this box, so it lives at file scope and outlasts every
// Texts.
const CFX_FloatRect kBox(0, 0, 300, 300);

// Owns the document and the shapes made from its page. The destructor body deletes the shapes
// before the members are destroyed, so they go before the page objects they were made from. Block
// shapes still in the list are deleted with them.
struct Texts {
    LoadedDoc pdf;
    QList<PDFShape*> shapes;
    explicit Texts(const QByteArray& content)
        : pdf(OnePage(content, "<< /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                               "/WinAnsiEncoding >> >> >>")) {
        // A page that does not load leaves the list empty, which the tests notice by its size.
        if (!pdf.LoadPage())
            return;
        // Each page object is wrapped as text without asking its type, so the content must consist
        // of text objects only. List order is content order.
        for (int i = 0; i < pdf.page->CountObjects(); ++i)
            shapes << new PdfShapeText(pdf.page->GetObjectAt(i), &kBox, 0, 1.0, 0);
    }
    ~Texts() { qDeleteAll(shapes); }
    // An index past the end gives null. The cast is unchecked, so the index must belong to one of
    // the original texts, not to a block appended after them.
    PdfShapeText* text(int i) const { return static_cast<PdfShapeText*>(shapes.value(i)); }
};

// Show(20, 250, 12, "ab") gives "BT /F0 12 Tf 20 250 Td (ab) Tj ET". The text is not escaped, so
// it must not hold unbalanced parentheses or backslashes.
QByteArray Show(double x, double y, double size, const char* text) {
    return QStringLiteral("BT /F0 %1 Tf %2 %3 Td (%4) Tj ET\n").arg(size).arg(x).arg(y).arg(text).toLatin1();
}

}  // namespace

class TestTextBlocks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FPDF_InitLibrary(); }

    void grouping_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loose");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("lines");  // lines of the first block
        // The sizes here differ by 0.08 and stay together, while the next pair differs by 0.12 and
        // splits. At one decimal the first pair is 12.0 twice, the second 11.9 and 12.1.
        QTest::newRow("sizes 11.96 and 12.04") << Show(20, 250, 11.96, "Hello ") + Show(56, 250, 12.04, "World")
                                               << false << 1 << 1;
        QTest::newRow("sizes 11.94 and 12.06") << Show(20, 250, 11.94, "Hello ") + Show(56, 250, 12.06, "World")
                                               << false << 2 << 1;
        // Both words share a baseline but start 180 points apart. Strict grouping splits them; the
        // loose row below joins the same content into one line.
        QTest::newRow("far words") << Show(20, 250, 12, "ab") + Show(200, 250, 12, "cd") << false << 2 << 1;
        QTest::newRow("far words, loose") << Show(20, 250, 12, "ab") + Show(200, 250, 12, "cd") << true << 1 << 1;
        // The second baseline is 18 points lower, 1.5 times the font size. A start 40 points to
        // the right still joins, 60 in the next row does not, so the limit lies between them.
        QTest::newRow("next line 40 right") << Show(20, 250, 12, "First line text") + Show(60, 232, 12, "second")
                                            << false << 1 << 2;
        QTest::newRow("next line 60 right") << Show(20, 250, 12, "First line text") + Show(80, 232, 12, "second")
                                            << false << 2 << 1;
        // The lower text comes first in the content. A text above it starts a new block even with
        // loose grouping.
        QTest::newRow("text above") << Show(20, 232, 12, "lower") + Show(20, 250, 12, "upper") << true << 2 << 1;
    }
    void grouping() {
        QFETCH(QByteArray, content);
        QFETCH(bool, loose);
        QFETCH(int, blocks);
        QFETCH(int, lines);
        Texts page(content);
        QCOMPARE(page.shapes.size(), 2);
        TextBlockBuilder builder(loose);
        builder.Build(page.shapes, true);
        QCOMPARE(builder.GetBlockCount(), blocks);
        QList<PdfShapeText*> texts;
        QList<QList<PdfShapeText*>> blockLines;
        QList<int> indexes;
        builder.GetBlockData(0, &texts, &blockLines, &indexes);
        QCOMPARE(blockLines.size(), lines);
        QCOMPARE(indexes.first(), 0);
        // The lists still hold block 0 from the call above, so an unchanged line count shows that
        // nothing was cleared.
        builder.GetBlockData(5, &texts, &blockLines, &indexes);  // out of range: untouched
        QCOMPARE(blockLines.size(), lines);
    }

    // The page view's rebuild: blocks only in block mode with EditMode 1 or when forced, old
    // blocks always removed first, forced grouping loose.
    void pageRebuild_data() {
        QTest::addColumn<bool>("blockMode");
        QTest::addColumn<int>("editMode");
        QTest::addColumn<bool>("force");
        // This is the return value, not the number of blocks: two rows expect 2 although no block
        // is made.
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("blocks");
        QTest::newRow("block mode, text editing") << true << 1 << false << 2 << 2;
        QTest::newRow("block mode, other edit mode") << true << 0 << false << 2 << 0;
        QTest::newRow("no block mode") << false << 1 << false << 2 << 0;
        QTest::newRow("forced: loose, one block") << false << 0 << true << 1 << 1;
    }
    void pageRebuild() {
        QFETCH(bool, blockMode);
        QFETCH(int, editMode);
        QFETCH(bool, force);
        QFETCH(int, result);
        QFETCH(int, blocks);
        Texts page(Show(20, 250, 12, "ab") + Show(200, 250, 12, "cd"));
        QCOMPARE(page.shapes.size(), 2);
        TextBlockPageState state;
        state.blockMode = blockMode;
        state.editMode = editMode;
        state.pageBox = &kBox;
        auto countBlocks = [&] {
            return int(std::count_if(page.shapes.begin(), page.shapes.end(),
                                     [](PDFShape* s) { return s->IsTextBlock(); }));
        };
        // The second round starts with the blocks of the first still in the list. If they were not
        // removed, the first row would count 4 blocks and 6 shapes instead of 2 and 4.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(BuildTextBlocks(page.shapes, state, force), result);
            QCOMPARE(countBlocks(), blocks);
            QCOMPARE(page.shapes.size(), 2 + blocks);
            // The builder is kept only while there are blocks.
            QCOMPARE(bool(state.builder), blocks > 0);
        }
        if (blocks) {
            // Blocks are appended after the texts, so the last shape is a block. Forced grouping
            // has one with both words; otherwise it is the second block, with "cd" alone.
            auto* block = static_cast<PDFShape_TextBlock*>(page.shapes.last());
            QCOMPARE(block->GetText(), force ? QString("abcd") : QString("cd"));
        }
        QCOMPARE(RemoveTextBlocks(page.shapes, state), 2);
        QVERIFY(!state.builder);
    }

    void blockShape() {
        Texts page(Show(20, 250, 12, "First line text") + Show(20, 232, 12, "2nd"));
        TextBlockBuilder builder(false);
        builder.Build(page.shapes, true);
        QCOMPARE(builder.GetBlockCount(), 1);
        QList<PdfShapeText*> texts;
        QList<QList<PdfShapeText*>> lines;
        QList<int> indexes;
        builder.GetBlockData(0, &texts, &lines, &indexes);
        // The block has zoom 2 while its texts have zoom 1. GetRectF ignores the zoom, so the
        // rectangles compare directly, but HitTest takes zoomed points, hence the factor 2 below.
        PDFShape_TextBlock block(&kBox, 0, 2.0, 0);
        block.SetContent(texts, lines, indexes);
        QVERIFY(block.IsTextBlock());
        QCOMPARE(block.GetTypeMask() & ShapeMaskTextBlock, unsigned(ShapeMaskTextBlock));
        // The lines are joined without a space or line break between them.
        QCOMPARE(block.GetText(), QStringLiteral("First line text2nd"));
        QCOMPARE(block.GetRectF(), page.text(0)->GetRectF().united(page.text(1)->GetRectF()));
        // Hits inside members only, not in the gap right of the short second line.
        const QRectF second = page.text(1)->GetRectF();
        QVERIFY(block.HitTest((second.center() * 2).toPoint()));
        // This point is 30 points past the end of "2nd", still under the longer first line and so
        // inside the block's rectangle, but on no member.
        QVERIFY(!block.HitTest((QPointF(second.right() + 30, second.center().y()) * 2).toPoint()));
        block.SetSelected(true);
        QVERIFY(page.text(0)->IsSelected() && page.text(1)->IsSelected());
        // Moving the block moves every member by the same amount.
        const QPointF offset = page.text(1)->GetRectF().topLeft() - block.GetRectF().topLeft();
        // The target is in page units, not zoomed ones. The offset was taken before the move, so
        // the check below shows that the second text kept its place within the block.
        block.MoveTo(QPointF(100, 100));
        QVERIFY(QLineF(block.GetRectF().topLeft(), QPointF(100, 100)).length() < 1e-3);
        QVERIFY(QLineF(page.text(1)->GetRectF().topLeft() - QPointF(100, 100), offset).length() < 1e-3);
        QList<int> members;
        QCOMPARE(block.GetMemberIndexes(&members), 0);
        QCOMPARE(members, (QList<int>{0, 1}));
    }

    void mergeIntoFirstText() {
        // The second line starts 20 points left of the first.
        Texts page(Show(40, 250, 12, "abc") + Show(20, 232, 12, "de"));
        PDFShape_TextBlock block(&kBox, 0, 1.0, 0);
        // The content is set by hand, one text to a line, so the merge does not depend on the
        // grouping rules.
        block.SetContent({page.text(0), page.text(1)}, {{page.text(0)}, {page.text(1)}}, {0, 1});
        // Taken before the merge, which changes this text and moves the character to index 1.
        const double aLeft = page.text(0)->GetCharRectsCached().value(0).left();
        QVERIFY(block.MergeIntoFirstText());
        PdfShapeText* merged = page.text(0);
        QVERIFY(merged->IsEdited());
        // The origin moves from 40 to 20, the leftmost line start.
        QCOMPARE(merged->GetMatrix().e, 20.f);
        // The characters are collected again so that the text and positions read below are those
        // after the merge.
        merged->CollectChars(nullptr, false);
        // The leading space covers the 20 points by which the first line is indented from the new
        // origin. 'a' then sits at offset 20, which is 20 + 20 = 40 on the page, as before.
        QCOMPARE(merged->GetText(), QStringLiteral(" abcde"));
        QCOMPARE(merged->GetCharX().value(1), 20.f);
        // The first line's characters stay where they were.
        QVERIFY(qAbs(merged->GetCharRectsCached().value(1).left() - aLeft) < 0.01);
        // Index 4 is 'd', the first character of the second line, and its offset is 232 - 250 =
        // -18.
        QVERIFY(qAbs(merged->GetCharY().value(4) + 18) < 0.01);

        // A block of one text has nothing to merge, so the call reports false.
        PDFShape_TextBlock single(&kBox, 0, 1.0, 0);
        single.SetContent({page.text(1)}, {{page.text(1)}}, {1});
        QVERIFY(!single.MergeIntoFirstText());
    }
};

QTEST_MAIN(TestTextBlocks)
#include "tst_textblocks.moc"
