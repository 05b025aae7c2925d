// The page's part of the table and Word exports: the page image and shapes handed to the table
// job, the text blocks and images written into the Word document in reading order, and the
// reading order itself.
#include <QHash>
#include <QSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "document/exportwriters.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/text/cpdf_textpage.h"
#include "pageview/docpagebase.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

namespace {

// The vertical extents of the two shapes' bounds overlap.
bool ShapesOverlapVertically(PDFShape* a, PDFShape* b) {
    const QRectF ra = a->GetRectF(), rb = b->GetRectF();
    return ra.top() < rb.bottom() && rb.top() < ra.bottom();
}

// A line of the page's text that no text block holds, in view space (points, y down).
struct UnheldLine {
    QString text;
    QString font;
    QRectF rect;
    double fontSize = 0;
};

// The page's text as it is read (the text inside forms included), line by line, keeping only the
// characters whose text objects are not in `held`: text drawn inside form XObjects, and whatever
// else no text shape stands for.
QList<UnheldLine> UnheldTextLines(const CPDF_TextPage& textPage, const std::set<const CPDF_TextObject*>& held,
                                  const std::function<QPointF(double, double)>& toView) {
    QList<UnheldLine> lines;
    UnheldLine line;
    CFX_FloatRect box;
    bool open = false;
    auto finish = [&]() {
        line.text = line.text.simplified();
        if (open && !line.text.isEmpty()) {
            const QPointF a = toView(box.left, box.top), b = toView(box.right, box.bottom);
            line.rect = QRectF(a, b).normalized();
            lines << line;
        }
        line = UnheldLine();
        open = false;
    };
    for (const PAGECHAR_INFO& info : textPage.GetChars()) {
        if (info.m_Flag == FPDFTEXT_CHAR_GENERATED) {
            if (info.m_Unicode == L'\n' || info.m_Unicode == L'\r')
                finish();
            else if (open)
                line.text += QLatin1Char(' ');
            continue;
        }
        if (!info.m_pTextObj || held.count(info.m_pTextObj)) {
            finish();
            continue;
        }
        if (!open) {
            box = info.m_CharBox;
            // The font's own name without a subset tag.
            const CPDF_Font* font = info.m_pTextObj->m_TextState.GetFont();
            const CFX_ByteString name = font ? font->GetBaseFont() : CFX_ByteString();
            line.font = QString::fromUtf8(name.c_str(), name.GetLength());
            if (line.font.size() > 7 && line.font.at(6) == QLatin1Char('+'))
                line.font = line.font.mid(7);
        }
        else
            box.Union(info.m_CharBox);
        open = true;
        line.text += QString::fromWCharArray(&info.m_Unicode, 1);
        line.fontSize = std::max(line.fontSize, double(info.m_FontSize));
    }
    finish();
    return lines;
}

// Each text object's characters as the page's text reads them (its Unicode map, the spaces the
// reading puts between words set apart by position), a space where the reading ends a line or
// sets the next object apart.
QHash<const CPDF_TextObject*, QString> ObjectTexts(const CPDF_TextPage& textPage) {
    QHash<const CPDF_TextObject*, QString> texts;
    const CPDF_TextObject* last = nullptr;
    for (const PAGECHAR_INFO& info : textPage.GetChars()) {
        if (info.m_Flag == FPDFTEXT_CHAR_GENERATED) {
            QString& text = texts[last];
            if (last && !text.endsWith(QLatin1Char(' ')))
                text += QLatin1Char(' ');
            continue;
        }
        if (!info.m_pTextObj)
            continue;
        last = info.m_pTextObj;
        texts[last] += QString::fromWCharArray(&info.m_Unicode, 1);
    }
    texts.remove(nullptr);
    return texts;
}

}  // namespace

void DocPageBase::BuildReadingOrder(bool nonText) {
    QList<int> order;
    for (int i = 0; i < shapes.size(); ++i)
        if (shapes[i]->IsText() != nonText)
            order.append(i);
    auto top = [this](int i) { return shapes[i]->GetRectF().top(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return top(a) < top(b); });
    // Shapes whose centres lie within half the first one's height form a line, read left to right.
    auto byLeft = [this](int a, int b) { return shapes[a]->GetRectF().left() < shapes[b]->GetRectF().left(); };
    int lineStart = 0;
    double base = 0, height = 0;
    for (int k = 0; k <= order.size(); ++k) {
        const bool end = k == order.size();
        const QRectF r = end ? QRectF() : shapes[order[k]]->GetRectF();
        if (!end && k > lineStart && std::abs(r.center().y() - base) < height * 0.5) {
            base = (base + r.center().y()) / 2;
            continue;
        }
        if (k > lineStart)
            std::stable_sort(order.begin() + lineStart, order.begin() + k, byLeft);
        lineStart = k;
        base = r.center().y();
        height = r.height();
    }
    readingOrder = order;
}

TextBlockPageState DocPageBase::ExportTextBlockState() const {
    TextBlockPageState state;
    state.blockMode = editTextAsBlocks;
    state.editMode = int(editMode);
    state.matchFontNames = changeFont;
    state.pageBox = &pageBox;
    state.largeGrips = largeGrips ? 1 : 0;
    state.zoom = zoom_;
    state.rotation = rotation;
    return state;
}

void DocPageBase::ExportTables(PageExportJob* job, int position) {
    if (auto* tables = dynamic_cast<TableDocument*>(job))
        ExportTables(tables, position);
}

void DocPageBase::ExportToWord(PageExportJob* job, bool lastPage) {
    if (auto* word = dynamic_cast<WordDocument*>(job))
        ExportPageToWord(word, lastPage);
}

void DocPageBase::ExportTables(TableDocument* job, int index) {
    if (!job)
        return;
    const QImage image = RenderPageImage();
    if (image.isNull())
        return;
    EnsureShapeList();
    TextBlockPageState state = ExportTextBlockState();
    // The blocks are appended after every other shape: the undo records keep their indexes.
    ::BuildTextBlocks(shapes, state, true);
    const QSizeF pageSize(GetPageWidth(), GetPageHeight());
    const QList<PageTable> tables = job->DetectTables(image, image.size(), pageSize, shapes);
    if (auto* progress = dynamic_cast<PageExportJob*>(job))
        progress->SetProgressMaximum(tables.size());
    job->AddTables(tables, image.size(), pageSize, shapes, index, enginePage_.get());
    ::RemoveTextBlocks(shapes, state);
    textBlocksDirty = true;
}

void DocPageBase::ExportPageToWord(WordDocument* word, bool lastPage) {
    if (!word)
        return;
    EnsureShapeList();
    TextBlockPageState state = ExportTextBlockState();
    ::BuildTextBlocks(shapes, state, true);
    BuildReadingOrder(true);
    // Only text blocks and images are written; the other shapes take no part, not even in the gaps.
    QList<PDFShape*> shown;
    std::set<const CPDF_TextObject*> held;
    for (int i : readingOrder) {
        if (!shapes[i]->IsTextBlock() && !shapes[i]->IsImage())
            continue;
        shown.append(shapes[i]);
        if (auto* block = dynamic_cast<PDFShape_TextBlock*>(shapes[i]))
            for (PdfShapeText* text : block->GetTexts())
                held.insert(text->GetTextObject());
    }
    // The page's text that no block holds (drawn inside forms, say) is read as the page's text is
    // read and goes in line by line, each line in its place from the top.
    struct Item {
        PDFShape* shape;
        UnheldLine line;
        QRectF Rect() const { return shape ? shape->GetRectF() : line.rect; }
    };
    QList<Item> order;
    for (PDFShape* p : shown)
        order.append({p, UnheldLine()});
    const auto toView = [this](double x, double y) { return PDFShape::PageToView(pageBox, rotation, x, y); };
    // The words come from the page's text as it is read: each text object's characters, and the
    // lines no block holds.
    std::unique_ptr<CPDF_TextPage> textPage;
    if (enginePage_) {
        textPage = std::make_unique<CPDF_TextPage>(enginePage_.get());
        textPage->ParseTextPage();
        word->SetObjectTexts(ObjectTexts(*textPage));
    }
    const QList<UnheldLine> unheld = textPage ? UnheldTextLines(*textPage, held, toView) : QList<UnheldLine>();
    for (const UnheldLine& line : unheld) {
        int at = 0;
        while (at < order.size() && order[at].Rect().top() <= line.rect.top())
            ++at;
        order.insert(at, {nullptr, line});
    }

    word->SetPageSize(GetPageWidth(), GetPageHeight());
    bool keepOpen = false;
    for (int i = 0; i < order.size(); ++i) {
        PDFShape* p = order[i].shape;
        const double fs = word->GetLastFontSize();
        const QRectF r = order[i].Rect();
        const int gap = i == 0 ? int(r.top() - word->GetTopMarginPoints()) : int(r.top() - order[i - 1].Rect().bottom());
        const int unit = int(fs + 12);
        int lines = 0, rest = 0;
        if (unit > 0 && gap > unit) {
            lines = gap / unit;
            rest = gap - lines * unit;
        }
        if (word->IsFillEmptyLines())
            for (int n = 0; n < lines; ++n)
                word->AddEmptyLine(fs);
        if (!p) {
            word->SetSpacing(rest * 20, 0, 240);
            word->AddTextLine(order[i].line.text, order[i].line.font, order[i].line.fontSize, r);
            keepOpen = false;
            continue;
        }
        if (p->IsTextBlock()) {
            word->SetSpacing(rest * 20, 0, 240);
            word->AddTextBlock(p, keepOpen);
            keepOpen = false;
            continue;
        }
        bool isMask = false;
        const QImage image = static_cast<PdfShapeImage*>(p)->GetImage(&isMask);
        bool newParagraph = true;
        if (order.size() == 1) {
            newParagraph = false;
        } else if (i + 1 < order.size() && order[i + 1].shape && ShapesOverlapVertically(p, order[i + 1].shape)) {
            newParagraph = false;
            keepOpen = true;
        } else if (i > 0 && order[i - 1].shape && ShapesOverlapVertically(p, order[i - 1].shape)) {
            newParagraph = false;
        }
        word->AddImage(image, QSize(int(r.width()), int(r.height())), r.left(), r.right(), rest, newParagraph,
                       keepOpen);
    }
    if (!lastPage)
        word->AddSection();
    word->AdvanceProgress(1);
    readingOrder.clear();
    ::RemoveTextBlocks(shapes, state);
    textBlocksDirty = true;
}
