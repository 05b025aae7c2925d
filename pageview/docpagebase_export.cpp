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
#include "pageview/readingorder.h"
#include "shapes/pageobjectstyle.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

namespace {

// The font name of a text object without a shape (drawn inside a form): the font's own name
// without a subset tag.
QString BaseFontName(const CPDF_TextObject* object) {
    const CPDF_Font* font = object ? object->m_TextState.GetFont() : nullptr;
    const CFX_ByteString name = font ? font->GetBaseFont() : CFX_ByteString();
    QString text = QString::fromUtf8(name.c_str(), name.GetLength());
    if (text.size() > 7 && text.at(6) == QLatin1Char('+'))
        text = text.mid(7);
    return text;
}

// The block's characters as runs of one style each: font, weight and slant from the text shape
// of their text object (the font's name where no shape stands for it), colour from the object,
// and size as the page draws the character. Lines are joined by a blank, a word broken by a
// hyphen at a line end given whole.
WordParagraph BlockParagraph(const CPDF_TextPage& textPage, const ReadingBlock& block,
                             const QHash<const CPDF_TextObject*, PdfShapeText*>& shapeOf) {
    WordParagraph paragraph;
    paragraph.rect = block.rect;
    const std::vector<PAGECHAR_INFO>& chars = textPage.GetChars();
    WordRun run;
    const CPDF_TextObject* runObject = nullptr;
    bool started = false;
    auto flush = [&]() {
        if (!run.text.isEmpty())
            paragraph.runs << run;
        run.text.clear();
    };
    for (size_t k = 0; k < block.lines.size(); ++k) {
        const ReadingLine& line = block.lines[k];
        paragraph.lines << line.rect;
        bool joins = false;
        ReadingLineText(textPage, line, k + 1 < block.lines.size() ? &block.lines[k + 1] : nullptr, &joins);
        const int end = joins ? line.last - 1 : line.last;
        for (int i = line.first; i < end; ++i) {
            const PAGECHAR_INFO& c = chars[i];
            const CPDF_TextObject* object = c.m_pTextObj;
            // Blanks the reading puts in go with the run before them.
            if (c.m_Flag != FPDFTEXT_CHAR_GENERATED && object) {
                const double size = std::round(double(c.m_FontSize) * 10) / 10;
                if (!started || object != runObject || size != run.size) {
                    WordRun next;
                    if (PdfShapeText* shape = shapeOf.value(object)) {
                        next.font = shape->GetFontDisplayName();
                        next.bold = shape->IsBold();
                        next.italic = shape->IsItalic();
                    } else {
                        next.font = BaseFontName(object);
                    }
                    next.colour = PageObjectStyle::GetColor(object, true);
                    next.size = size;
                    runObject = object;
                    if (!started || next.font != run.font || next.bold != run.bold || next.italic != run.italic ||
                        next.colour != run.colour || next.size != run.size) {
                        flush();
                        run = next;
                    }
                    started = true;
                }
            }
            run.text += QString::fromWCharArray(&c.m_Unicode, 1);
        }
        if (!joins)
            run.text += QLatin1Char(' ');
    }
    flush();
    // The middle of the distances from line to line.
    std::vector<double> steps;
    for (size_t k = 1; k < block.lines.size(); ++k)
        steps.push_back(block.lines[k].rect.bottom() - block.lines[k - 1].rect.bottom());
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        paragraph.linePitch = std::max(0.0, steps[steps.size() / 2]);
    }
    return paragraph;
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
    // The page's text as it is read, block by block in reading order (the text inside forms
    // included), and its images.
    const auto toView = [this](double x, double y) { return PDFShape::PageToView(pageBox, rotation, x, y); };
    QHash<const CPDF_TextObject*, PdfShapeText*> shapeOf;
    QList<PDFShape*> images;
    for (PDFShape* shape : shapes) {
        if (auto* text = dynamic_cast<PdfShapeText*>(shape))
            shapeOf.insert(text->GetTextObject(), text);
        else if (shape->IsImage())
            images << shape;
    }
    struct Item {
        PDFShape* image = nullptr;
        WordParagraph paragraph;
        QRectF Rect() const { return image ? image->GetRectF() : paragraph.rect; }
    };
    QList<Item> order;
    std::unique_ptr<CPDF_TextPage> textPage;
    if (enginePage_) {
        textPage = std::make_unique<CPDF_TextPage>(enginePage_.get());
        textPage->ParseTextPage();
        for (const ReadingBlock& block : ReadingBlocks(*textPage, toView, ReadingMediaBox(*enginePage_))) {
            Item item;
            item.paragraph = BlockParagraph(*textPage, block, shapeOf);
            if (!item.paragraph.Text().trimmed().isEmpty())
                order << item;
        }
    }
    // The images in their own reading order; each goes before the first item lower on the page
    // that it overlaps from side to side or that starts below it, at the end when there is none.
    std::vector<QRectF> imageBoxes;
    for (PDFShape* image : images)
        imageBoxes.push_back(image->GetRectF());
    for (int k : ReadingSequence(imageBoxes, std::vector<int>(imageBoxes.size(), 1), false)) {
        const QRectF r = imageBoxes[k];
        int at = 0;
        for (; at < order.size(); ++at) {
            const QRectF o = order[at].Rect();
            if (o.top() >= r.top() && (std::min(o.right(), r.right()) > std::max(o.left(), r.left()) || o.top() >= r.bottom()))
                break;
        }
        Item item;
        item.image = images[k];
        order.insert(at, item);
    }

    word->SetPageSize(GetPageWidth(), GetPageHeight());
    bool keepOpen = false;
    for (int i = 0; i < order.size(); ++i) {
        PDFShape* p = order[i].image;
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
            word->AddParagraph(order[i].paragraph, keepOpen);
            keepOpen = false;
            continue;
        }
        bool isMask = false;
        const QImage image = static_cast<PdfShapeImage*>(p)->GetImage(&isMask);
        bool newParagraph = true;
        auto overlaps = [&](int k) {
            const QRectF o = order[k].Rect();
            return r.top() < o.bottom() && o.top() < r.bottom();
        };
        if (order.size() == 1) {
            newParagraph = false;
        } else if (i + 1 < order.size() && overlaps(i + 1)) {
            newParagraph = false;
            keepOpen = true;
        } else if (i > 0 && overlaps(i - 1)) {
            newParagraph = false;
        }
        word->AddImage(image, QSize(int(r.width()), int(r.height())), r.left(), r.right(), rest, newParagraph,
                       keepOpen);
    }
    if (!lastPage)
        word->AddSection();
    word->AdvanceProgress(1);
}
