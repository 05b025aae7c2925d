#include "convert/docx/wordexportjob.h"

#include <cmath>

#include "convert/docx/docxpackage.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshapetext.h"
#include "shapes/pdfshapetextblock.h"

WordExportJob::WordExportJob(const QString& p, const QList<int>& list, bool open, bool fill)
    : ExportDocument(p, list, open), fillEmptyLines(fill) {
    package = std::make_unique<DocxPackage>(path);
    package->InitDocument();
}

WordExportJob::~WordExportJob() = default;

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

// The text's characters with a space where the text leaves a gap between two of them (words
// set apart by position rather than by a space character); its plain text when the characters
// do not run left to right.
QString TextWithGaps(PdfShapeText* text) {
    const QVector<QRectF> boxes = text->GetCharRectsCached();
    const QList<QString> chars = text->GetCharTexts();
    if (boxes.size() != chars.size() || chars.isEmpty())
        return text->GetText();
    QString result = chars.first();
    for (int i = 1; i < chars.size(); ++i) {
        const QRectF& before = boxes.at(i - 1);
        const QRectF& box = boxes.at(i);
        if (box.left() < before.left())
            return text->GetText();
        const double gap = box.left() - before.right();
        if (gap > 0.2 * std::max(before.height(), box.height()) && !result.endsWith(QLatin1Char(' ')) &&
            chars.at(i) != QLatin1String(" "))
            result += QLatin1Char(' ');
        result += chars.at(i);
    }
    return result;
}

}  // namespace

void WordExportJob::AddTextBlock(PDFShape* shape, bool useCurrentParagraph) {
    auto* block = dynamic_cast<PDFShape_TextBlock*>(shape);
    if (!block)
        return;
    DocxParagraph* paragraph = useCurrentParagraph ? package->CurrentParagraph() : package->AddParagraph();
    for (PdfShapeText* text : block->GetTexts()) {
        DocxRun* run = paragraph->AddRun();
        const CFX_Matrix m = text->GetMatrix();
        const double stateSize = text->GetTextObject() ? text->GetTextObject()->m_TextState.GetFontSize() : 1.0;
        const double size = EffectiveFontSize(stateSize, block->GetRotation(), {m.a, m.b, m.c, m.d, m.e, m.f});
        run->SetFormat(text->GetFontDisplayName(), text->IsItalic(), text->IsBold(), false, text->GetFillColor(), size);
        lastFontSize = std::isfinite(size) ? int(size) : lastFontSize;
        // The words as the page's text reads them; the shape's own characters where the page
        // gave none.
        const auto read = objectTexts.constFind(text->GetTextObject());
        if (read != objectTexts.constEnd()) {
            run->AddText(read.value());
            continue;
        }
        const QString content = block->GetRotation() == 0 ? TextWithGaps(text) : text->GetText();
        if (!content.contains(QChar(0x18)))
            run->AddText(content + QLatin1Char(' '));
    }
    const QRectF bounds = block->GetRectF();
    top = std::min(top, bounds.top() * 20);
    right = std::min(right, (pageWidth - bounds.right()) * 20);
    bottom = std::min(bottom, (pageHeight - bounds.bottom()) * 20);
    left = std::min(left, bounds.left() * 20);
    paragraph->SetSpacing(spacingBefore, spacingAfter, spacingLine);

    const QList<QList<PdfShapeText*>> lines = block->GetLines();
    QList<QList<PdfShapeText*>> used;
    for (const auto& line : lines)
        if (!line.isEmpty())
            used << line;
    if (used.isEmpty())
        return;
    const double L = left / 20, R = right / 20, T = pageWidth - R;
    auto startAt = [&](double x) { return Near(L, x, 0.05); };
    auto endAt = [&](double x) { return Near(T, x, 0.05); };
    const double e = used.first().first()->GetRectF().left(), f = used.first().last()->GetRectF().right();
    const double g = used.last().first()->GetRectF().left(), h = used.last().last()->GetRectF().right();
    bool centred = false;
    if (T - f != 0) {
        const double q = (e - L) / (T - f);
        centred = std::isfinite(q) && std::abs(1 - q) <= 0.1;
    }
    if (centred) {
        paragraph->AlignCenter();
    } else if (used.size() == 1) {
        if (startAt(e))
            endAt(f) ? paragraph->AlignBoth() : paragraph->AlignLeft();
        else if (endAt(f))
            paragraph->AlignRight();
    } else {
        if (endAt(f) && startAt(g))
            paragraph->AlignBoth();
        else if (startAt(e) && startAt(g))
            paragraph->AlignLeft();
        else if (endAt(f) && endAt(h))
            paragraph->AlignRight();
    }
    if (used.size() >= 2)
        paragraph->SetIndent(startAt(g) && !startAt(e) ? int((e - g) * 20) : 0, 0);
}

void WordExportJob::AddTextLine(const QString& text, const QString& font, double fontSize, const QRectF& bounds) {
    DocxParagraph* paragraph = package->AddParagraph();
    const double size = std::isfinite(fontSize) && fontSize > 0 ? fontSize : double(lastFontSize);
    DocxRun* run = paragraph->AddRun();
    run->SetFormat(font, false, false, false, QColor(Qt::black), size);
    run->AddText(text);
    lastFontSize = int(size);
    top = std::min(top, bounds.top() * 20);
    right = std::min(right, (pageWidth - bounds.right()) * 20);
    bottom = std::min(bottom, (pageHeight - bounds.bottom()) * 20);
    left = std::min(left, bounds.left() * 20);
    paragraph->SetSpacing(spacingBefore, spacingAfter, spacingLine);
}

void WordExportJob::AddImage(const QImage& image, const QSize& size, double leftEdge, double, int verticalOffset,
                             bool newParagraph, bool isInline) {
    const qint64 offsetX = qint64(leftEdge / 72 * 914400), offsetY = qint64(verticalOffset / 72.0 * 914400);
    DocxParagraph* paragraph = newParagraph ? package->AddParagraph() : package->CurrentParagraph();
    package->AddImage(paragraph, image, size, offsetX, offsetY, isInline, QStringLiteral("png"));
}

void WordExportJob::AddSection() {
    DocxParagraph* p = package->AddParagraph();
    p->SetSectionProperties(int(top), int(right), int(bottom), int(left), int(header), int(footer), int(gutter),
                            int(pageWidth * 20), int(pageHeight * 20), landscape);
}

bool WordExportJob::Save() {
    NoteFailure(QString(), QString());
    package->Finish(landscape);
    if (!package->Save()) {
        NoteFailure(path, package->ErrorString());
        return false;
    }
    written << path;
    if (openAfter)
        OpenInDefaultApplication(path);
    return true;
}
