// The Word export: every chosen page becomes a section of one .docx, each text block a paragraph
// whose runs keep the text objects' font, size, weight, slant and colour, each image a picture.
// The page view hands the items of a page over in reading order; the job keeps the page's state.
#pragma once

#include <memory>

#include "convert/tables/exportdocument.h"

class DocxPackage;

class WordExportJob : public ExportDocument, public WordDocument {
public:
    WordExportJob(const QString& path, const QList<int>& pages, bool openAfter, bool fillEmptyLines);
    ~WordExportJob() override;

    void SetPageSize(double width, double height) override;
    double GetTopMarginPoints() override { return int(top / 20); }
    double GetLastFontSize() override { return lastFontSize; }
    bool IsFillEmptyLines() override { return fillEmptyLines; }
    void AddEmptyLine(double fontSize) override;
    void SetSpacing(int before, int after, int line) override;
    void AddParagraph(const WordParagraph& paragraph, bool useCurrentParagraph) override;
    // `right` is not used: a picture is placed by its left edge.
    void AddImage(const QImage& image, const QSize& size, double left, double right, int verticalOffset,
                  bool newParagraph, bool isInline) override;
    void AddImageBehindText(const QImage& image, const QRectF& rect) override;
    void AddSection() override;
    void AdvanceProgress(int steps) override { ExportDocument::AdvanceProgress(steps); }
    void SetProgressMaximum(int count) override { ExportDocument::SetProgressMaximum(count); }
    bool Save() override;

    bool IsSamePageSize(double width, double height) const;
    DocxPackage* Package() const { return package.get(); }
    // Margins of the current page in twips: top, right, bottom, left.
    QList<double> Margins() const { return {top, right, bottom, left}; }

private:
    // Top, right, bottom and left margin in twips as the package's section takes them.
    QList<int> SectionMargins() const;

    std::unique_ptr<DocxPackage> package;
    double pageWidth = 0, pageHeight = 0;
    double top = 0, right = 0, bottom = 0, left = 0, header = 0, footer = 0, gutter = 0;
    bool landscape = false;
    bool fillEmptyLines = false;
    int lastFontSize = 11;
    int spacingBefore = 0, spacingAfter = 0, spacingLine = 240;
};
