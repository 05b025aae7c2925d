/*
 * Builds a Word document page by page through a DocxPackage. SetPageSize starts a page,
 * AddParagraph and the image methods fill it, and AddSection closes it with the size and margins
 * gathered; Save gives the last page's section to the document body instead. Text blocks can lower
 * the margins, and alignment is judged against them as they stand at that moment. Page rectangles
 * are in points, margins in twips, twenty to a point.
 */
#include "convert/docx/wordexportjob.h"

#include <cmath>

#include "convert/docx/docxpackage.h"

WordExportJob::WordExportJob(const QString& p, const QList<int>& list, bool open, bool fill)
    : ExportDocument(p, list, open), fillEmptyLines(fill) {
    package = std::make_unique<DocxPackage>(path);
    package->InitDocument();
}

WordExportJob::~WordExportJob() = default;

// The margins set here are upper limits that AddParagraph may lower. AddSection must have used the
// previous page's values first, as this call overwrites them.
void WordExportJob::SetPageSize(double width, double height) {
    pageWidth = width;
    pageHeight = height;
    landscape = width > height;
    top = 1134;
    right = 850;
    bottom = 1134;
    left = 1701;
    header = 708;
    footer = 708;
    gutter = 0;
}

// Allows under 5% difference each way: 612 by 792 against 595 by 842 passes on width (2.9%) but
// fails on height (5.9%). Before SetPageSize nothing matches.
bool WordExportJob::IsSamePageSize(double width, double height) const {
    if (pageWidth == 0 || pageHeight == 0)
        return false;
    return std::abs(1 - width / pageWidth) < 0.05 && std::abs(1 - height / pageHeight) < 0.05;
}

void WordExportJob::SetSpacing(int before, int after, int line) {
    spacingBefore = before;
    spacingAfter = after;
    spacingLine = line;
}

void WordExportJob::AddEmptyLine(double fontSize) {
    DocxParagraph* p = package->AddParagraph();
    p->SetFontSize(int(fontSize));
    p->AlignCenter();
    p->SetSpacing(0, 0, 240);
}

namespace {

// |1 - |a / b|| <= tolerance; a zero or undefined quotient fails.
bool Near(double a, double b, double tolerance) {
    if (b == 0)
        return false;
    const double q = std::abs(a / b);
    return std::isfinite(q) && std::abs(1 - q) <= tolerance;
}

}  // namespace

void WordExportJob::AddParagraph(const WordParagraph& block, bool useCurrentParagraph) {
    DocxParagraph* paragraph = useCurrentParagraph ? package->CurrentParagraph() : package->AddParagraph();
    for (const WordRun& piece : block.runs) {
        DocxRun* run = paragraph->AddRun();
        // A size that is zero, negative or not finite falls back to the last one used, whose
        // fraction is dropped: after 10.5 it is 10.
        const double size = std::isfinite(piece.size) && piece.size > 0 ? piece.size : double(lastFontSize);
        run->SetFormat(piece.font, piece.italic, piece.bold, false, piece.colour, size, piece.scale);
        lastFontSize = int(size);
        if (!piece.text.contains(QChar(0x18)))
            run->AddText(piece.text);
    }
    const QRectF bounds = block.rect;
    // Must precede the alignment tests, which read left and right. A block 50 points from the top
    // gives 1000 twips and lowers a margin of 1134; one at 60 gives 1200 and changes nothing.
    top = std::min(top, bounds.top() * 20);
    right = std::min(right, (pageWidth - bounds.right()) * 20);
    bottom = std::min(bottom, (pageHeight - bounds.bottom()) * 20);
    left = std::min(left, bounds.left() * 20);
    // Lines as far apart as the page sets them, so that the page's text fills a page again.
    if (block.linePitch > 0)
        paragraph->SetSpacing(spacingBefore, spacingAfter, int(block.linePitch * 20), true);
    else
        paragraph->SetSpacing(spacingBefore, spacingAfter, spacingLine);
    if (!block.frame.isEmpty()) {
        const QRectF f = block.frame;
        paragraph->SetFrame(int(f.left() * 20), int(f.top() * 20), int(std::max(f.width(), 1.0) * 20));
        paragraph->SetSpacing(0, 0, block.linePitch > 0 ? int(block.linePitch * 20) : spacingLine,
                              block.linePitch > 0);
    }
    if (block.lines.isEmpty())
        return;
    // The text area's edges in points. With L at 72, a line starting at 75 counts as at the margin
    // (ratio 0.96), one at 76 does not (0.947).
    const double L = left / 20, R = right / 20, T = pageWidth - R;
    auto startAt = [&](double x) { return Near(L, x, 0.05); };
    auto endAt = [&](double x) { return Near(T, x, 0.05); };
    const double e = block.lines.first().left(), f = block.lines.first().right();
    const double g = block.lines.last().left(), h = block.lines.last().right();
    const int count = int(block.lines.size());
    bool centred = false;
    // Compares the first line's gaps on both sides: 100 points left and 95 right give 1.05, within
    // the 10% allowed. Without a right gap there is nothing to divide by.
    if (T - f != 0) {
        const double q = (e - L) / (T - f);
        centred = std::isfinite(q) && std::abs(1 - q) <= 0.1;
    }
    if (centred) {
        paragraph->AlignCenter();
    } else if (count == 1) {
        if (startAt(e))
            endAt(f) ? paragraph->AlignBoth() : paragraph->AlignLeft();
        else if (endAt(f))
            paragraph->AlignRight();
    } else {
        // The first line may be indented and the last may end short, so a justified block shows in
        // the first line's end and the last line's start.
        if (endAt(f) && startAt(g))
            paragraph->AlignBoth();
        else if (startAt(e) && startAt(g))
            paragraph->AlignLeft();
        else if (endAt(f) && endAt(h))
            paragraph->AlignRight();
    }
    // The first line's indent against the last line: starts at 90 and 72 points give 360 twips.
    if (count >= 2)
        paragraph->SetIndent(startAt(g) && !startAt(e) ? int((e - g) * 20) : 0, 0);
}

void WordExportJob::AddImage(const QImage& image, const QSize& size, double leftEdge, double, int verticalOffset,
                             bool newParagraph, bool isInline) {
    // Points become EMU, 914400 to 72 points, so 36 gives 457200. The divisor 72.0 keeps the
    // fraction of the integer offset.
    const qint64 offsetX = qint64(leftEdge / 72 * 914400), offsetY = qint64(verticalOffset / 72.0 * 914400);
    DocxParagraph* paragraph = newParagraph ? package->AddParagraph() : package->CurrentParagraph();
    package->AddImage(paragraph, image, size, offsetX, offsetY, isInline, QStringLiteral("png"));
}

void WordExportJob::AddImageBehindText(const QImage& image, const QRectF& rect) {
    package->AddImage(package->AddParagraph(), image, rect.size().toSize(), qint64(rect.left() / 72 * 914400),
                      qint64(rect.top() / 72 * 914400), false, QStringLiteral("png"), true);
}

QList<int> WordExportJob::SectionMargins() const {
    // The margins are measured on the page as it stands; the package turns those of a landscape
    // section with the page (its top becomes the left), so they are handed over turned back.
    if (landscape)
        return {int(left), int(top), int(right), int(bottom)};
    return {int(top), int(right), int(bottom), int(left)};
}

void WordExportJob::AddSection() {
    // Section properties on a paragraph cover the content before it, so this comes after
    // everything else of the page.
    DocxParagraph* p = package->AddParagraph();
    const QList<int> m = SectionMargins();
    p->SetSectionProperties(m[0], m[1], m[2], m[3], int(header), int(footer), int(gutter), int(pageWidth * 20),
                            int(pageHeight * 20), landscape);
}

bool WordExportJob::Save() {
    NoteFailure(QString(), QString());
    // The last page's section is the body's own, of that page's size and margins.
    const QList<int> m = SectionMargins();
    package->Finish(m[0], m[1], m[2], m[3], int(header), int(footer), int(gutter), int(pageWidth * 20),
                    int(pageHeight * 20), landscape);
    if (!package->Save()) {
        NoteFailure(path, package->ErrorString());
        return false;
    }
    written << path;
    if (openAfter)
        OpenInDefaultApplication(path);
    return true;
}
