#include "pageview/pageshapeexport.h"

#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QSizeF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/exportwriters.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/text/cpdf_textpage.h"
#include "model/pageexport.h"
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

// The family name an office suite knows the font by: without a subset tag, without the style
// (weight and slant go with the run) after a comma or hyphen of a PostScript name or as the last
// words of a family's, without the PostScript endings "PSMT" and "MT", and with the blanks of the
// common families' names.
QString WordFontName(QString name) {
    static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
    static const QRegularExpression styleWords(
        QStringLiteral("( (Bold|Italic|Oblique|Regular|Book|Medium))+$"));
    name.remove(tag);
    const int cut =
        name.contains(QLatin1Char(' ')) ? -1 : name.indexOf(QRegularExpression(QStringLiteral("[,-]")));
    if (cut > 0)
        name.truncate(cut);
    if (name.contains(QLatin1Char(' ')))
        name.remove(styleWords);
    for (const QLatin1String end : {QLatin1String("PSMT"), QLatin1String("MT")}) {
        if (name.size() > end.size() + 2 && name.endsWith(end)) {
            name.chop(end.size());
            break;
        }
    }
    static const QHash<QString, QString> spaced{
        {QStringLiteral("TimesNewRoman"), QStringLiteral("Times New Roman")},
        {QStringLiteral("CourierNew"), QStringLiteral("Courier New")},
        {QStringLiteral("ArialNarrow"), QStringLiteral("Arial Narrow")},
        {QStringLiteral("ArialBlack"), QStringLiteral("Arial Black")},
        {QStringLiteral("ArialUnicodeMS"), QStringLiteral("Arial Unicode MS")},
        {QStringLiteral("ComicSansMS"), QStringLiteral("Comic Sans MS")},
        {QStringLiteral("TrebuchetMS"), QStringLiteral("Trebuchet MS")},
        {QStringLiteral("LucidaConsole"), QStringLiteral("Lucida Console")},
        {QStringLiteral("PalatinoLinotype"), QStringLiteral("Palatino Linotype")},
        {QStringLiteral("BookAntiqua"), QStringLiteral("Book Antiqua")},
        {QStringLiteral("CenturyGothic"), QStringLiteral("Century Gothic")},
        {QStringLiteral("SegoeUI"), QStringLiteral("Segoe UI")},
    };
    return spaced.value(name, name).trimmed();
}

// How wide the text object draws its glyphs, in percent of their height (horizontal scaling,
// text matrices that scale the axes apart); 100 within two percent.
int HorizontalScale(const CPDF_TextObject* object) {
    const float* m = object ? object->m_TextState.GetMatrix() : nullptr;
    if (!m)
        return 100;
    const double across = std::hypot(m[0], m[2]), up = std::hypot(m[1], m[3]);
    if (!(up > 0) || !std::isfinite(across / up))
        return 100;
    const int percent = int(std::lround(across / up * 100));
    return std::abs(percent - 100) <= 2 ? 100 : std::clamp(percent, 1, 600);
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
    // A table's row is one line of its cells, none joined to the next by a hyphen.
    if (block.tableRow)
        paragraph.lines << block.rect;
    for (size_t k = 0; k < block.lines.size(); ++k) {
        const ReadingLine& line = block.lines[k];
        if (!block.tableRow)
            paragraph.lines << line.rect;
        bool joins = false;
        ReadingLineText(textPage, line,
                        k + 1 < block.lines.size() && !block.tableRow ? &block.lines[k + 1] : nullptr,
                        &joins);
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
                        next.font = WordFontName(shape->GetFontDisplayName());
                        next.bold = shape->IsBold();
                        next.italic = shape->IsItalic();
                    } else {
                        next.font = WordFontName(BaseFontName(object));
                    }
                    next.colour = PageObjectStyle::GetColor(object, true);
                    next.size = size;
                    next.scale = HorizontalScale(object);
                    runObject = object;
                    if (!started || next.font != run.font || next.bold != run.bold ||
                        next.italic != run.italic || next.colour != run.colour || next.size != run.size ||
                        next.scale != run.scale) {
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
    for (size_t k = 1; k < block.lines.size() && !block.tableRow; ++k)
        steps.push_back(block.lines[k].rect.bottom() - block.lines[k - 1].rect.bottom());
    if (!steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
        paragraph.linePitch = std::max(0.0, steps[steps.size() / 2]);
    }
    return paragraph;
}

}  // namespace

void ExportPageShapeTables(TableDocument* job, const QImage& image, const PageShapeExportParts& parts,
                           TextBlockPageState& state, int index) {
    if (!job || image.isNull() || !parts.shapes)
        return;
    QList<PDFShape*>& shapes = *parts.shapes;
    // The blocks are appended after every other shape: the undo records keep their indexes.
    ::BuildTextBlocks(shapes, state, true);
    const QSizeF pageSize(parts.width, parts.height);
    const QList<PageTable> tables = job->DetectTables(image, image.size(), pageSize, shapes);
    if (auto* progress = dynamic_cast<PageExportJob*>(job))
        progress->SetProgressMaximum(tables.size());
    job->AddTables(tables, image.size(), pageSize, shapes, index, parts.page);
    ::RemoveTextBlocks(shapes, state);
}

void ExportPageShapesToWord(WordDocument* word, const PageShapeExportParts& parts, bool lastPage) {
    if (!word || !parts.shapes || !parts.pageBox)
        return;
    const QList<PDFShape*>& shapes = *parts.shapes;
    const CFX_FloatRect& pageBox = *parts.pageBox;
    const int rotation = parts.rotation;
    CPDF_Page* enginePage = parts.page;
    // The page's text as it is read, block by block in reading order (the text inside forms
    // included), and its images.
    const auto toView = [&pageBox, rotation](double x, double y) { return PDFShape::PageToView(pageBox, rotation, x, y); };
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
        // A picture that text lies on (a scanned page under its text, a background) goes behind
        // the text at its place and takes no room of the text's.
        bool behind = false;
        WordParagraph paragraph;
        QRectF Rect() const { return image ? image->GetRectF() : paragraph.rect; }
    };
    QList<Item> order;
    std::unique_ptr<CPDF_TextPage> textPage;
    AnnotationText annotationText;  // read by the text page
    if (enginePage) {
        textPage = std::make_unique<CPDF_TextPage>(enginePage);
        // The text the page's annotations show (fields' values, comments) where they stand.
        annotationText = AddAnnotationText(*textPage, *enginePage);
        textPage->ParseTextPage();
        for (const ReadingBlock& block : ReadingBlocks(*textPage, toView, ReadingMediaBox(*enginePage))) {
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
        for (const Item& text : order)
            item.behind = item.behind || (!text.image && r.contains(text.paragraph.rect.center()));
        order.insert(at, item);
    }

    // Blocks beside each other (columns, grids, labels and values) flow one below the other: when
    // the page's lines, so flowing, take more height than the page's text spans, every block is
    // placed where it stands and the pictures behind them.
    double flow = 0, top = parts.height, bottom = 0, tallest = 0;
    for (const Item& item : order) {
        const QRectF r = item.Rect();
        if (!item.behind) {
            top = std::min(top, r.top());
            bottom = std::max(bottom, r.bottom());
        }
        if (item.image) {
            flow += item.behind ? 0 : r.height();
            continue;
        }
        double size = 0;
        for (const WordRun& run : item.paragraph.runs)
            size = std::max(size, run.size);
        const double pitch = item.paragraph.linePitch > 0 ? item.paragraph.linePitch : size * 1.17;
        flow += pitch * std::max(1, int(item.paragraph.lines.size()));
        tallest = std::max(tallest, pitch);
    }
    // The text spans the page from its first line's top to its last line's foot; flowing, the
    // first line takes a whole line's height above its foot.
    const bool placed = flow > bottom - top + tallest;
    if (placed) {
        for (Item& item : order) {
            item.behind = item.behind || item.image;
            if (item.image)
                continue;
            // A little wider than on the page, as a substitute font may set the lines wider, but
            // clear of the blocks to the right.
            const QRectF r = item.paragraph.rect;
            double limit = parts.width;
            for (const Item& other : order) {
                const QRectF o = other.Rect();
                if (!other.image && o.left() >= r.right() && o.top() < r.bottom() && r.top() < o.bottom())
                    limit = std::min(limit, o.left() - 2);
            }
            const double width = std::max(r.width() + 1, std::min(r.width() * 1.08 + 2, limit - r.left()));
            item.paragraph.frame = QRectF(r.left(), r.top(), width, r.height());
        }
    }

    // A picture as the page shows it: turned with the page.
    const auto shown = [rotation](PDFShape* shape) {
        bool isMask = false;
        const QImage image = static_cast<PdfShapeImage*>(shape)->GetImage(&isMask);
        return rotation % 4 ? image.transformed(QTransform().rotate(90 * (rotation % 4))) : image;
    };
    word->SetPageSize(parts.width, parts.height);
    bool keepOpen = false;
    const Item* above = nullptr;  // the last item that took room
    for (int i = 0; i < order.size(); ++i) {
        PDFShape* p = order[i].image;
        const QRectF r = order[i].Rect();
        if (order[i].behind) {
            word->AddImageBehindText(shown(p), r);
            // The next block goes on in the picture's paragraph, unless it is placed in a frame.
            keepOpen = !placed;
            continue;
        }
        const double fs = word->GetLastFontSize();
        const int gap =
            !above ? int(r.top() - word->GetTopMarginPoints()) : int(r.top() - above->Rect().bottom());
        above = &order[i];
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
        const QImage image = shown(p);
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
