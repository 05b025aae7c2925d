// The print loop's pages in the window: the document view's page widgets draw them, so what is
// printed is what the view holds, its current page and hidden hairlines included.
#pragma once

#include <QPointer>

#include "document/qpdfdocument.h"
#include "model/printpages.h"

class ViewPrintPages : public PrintPages {
public:
    explicit ViewPrintPages(QPDFDocument* document) : document_(document) {}

    int PageCount() override;
    double PageWidth(int page) override;
    double PageHeight(int page) override;
    bool IsDynamicXFA() override;
    void RunDocumentAction(int trigger) override;
    QRect CurrentPageRect() override;
    bool PaintCurrentPage(QPainter* painter, const QRect& target, double zoom, bool grayscale, bool annotations,
                          int layerMode) override;
    bool PaintPage(QPainter* painter, const QRect& target, double zoom, int page, bool grayscale, bool annotations,
                   int layerMode, double keptWatermarkScale) override;
    bool PrintPageToDevice(QPainter* painter, int page, const QRect& target, bool grayscale,
                           bool annotations) override;
    void HideColouredHairlines(int page) override;
    QList<PrintHairline> TakeColouredHairlines(int page) override;
    CPDF_Page* EnginePage(int page) override;

private:
    QPointer<QPDFDocument> document_;
};
