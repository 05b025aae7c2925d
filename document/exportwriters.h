// What the page view's table and Word exports need from the export jobs of the conversion
// subsystem, which sits above the page view and hands its jobs in as PageExportJob.
#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

class CPDF_Page;
class CPDF_TextObject;
class PDFShape;
class QImage;
class QSize;
class QSizeF;

// One ruled table found in a page image: its outer frame and the x of its column lines and the
// y of its row lines, in image pixels.
struct PageTable {
    QRect area;
    QList<int> columns;
    QList<int> rows;
};

// A table export job (CSV, spreadsheet or Word tables). The job passed to a page's table export
// implements it beside PageExportJob; its detector finds the ruled tables of a page image.
class TableDocument {
public:
    virtual ~TableDocument() = default;
    virtual QList<PageTable> DetectTables(const QImage& image, const QSize& imageSize, const QSizeF& pageSize,
                                          const QList<PDFShape*>& shapes) = 0;
    // One page's tables with the image size, the page size in points, the page's shapes, the
    // page index and the engine page.
    virtual void AddTables(const QList<PageTable>& tables, const QSize& imageSize, const QSizeF& pageSize,
                           const QList<PDFShape*>& shapes, int pageIndex, CPDF_Page* page) = 0;
};

// The Word writer of a Word export job, which implements it beside PageExportJob. Lengths are in
// points unless named otherwise.
class WordDocument {
public:
    virtual ~WordDocument() = default;
    // Starts the section of a page.
    virtual void SetPageSize(double width, double height) = 0;
    virtual double GetTopMarginPoints() = 0;
    // The font size of the last paragraph written (11 at the start).
    virtual double GetLastFontSize() = 0;
    virtual bool IsFillEmptyLines() = 0;
    virtual void AddEmptyLine(double fontSize) = 0;
    // Space before and after and the line spacing, in twentieths of a point.
    virtual void SetSpacing(int before, int after, int line) = 0;
    // The text of each text object of the page as the page's text reads it, given before the
    // page's blocks; a block's runs take their words from it.
    virtual void SetObjectTexts(const QHash<const CPDF_TextObject*, QString>& texts) = 0;
    virtual void AddTextBlock(PDFShape* block, bool keepOpen) = 0;
    // One line of the page's text that no text block holds, as a paragraph of its own; bounds in
    // points from the page's top-left corner.
    virtual void AddTextLine(const QString& text, const QString& font, double fontSize, const QRectF& bounds) = 0;
    virtual void AddImage(const QImage& image, const QSize& size, double left, double right, int spaceBefore,
                          bool newParagraph, bool keepOpen) = 0;
    // Ends the section of a page that is not the last.
    virtual void AddSection() = 0;
    virtual void AdvanceProgress(int steps) = 0;
};
