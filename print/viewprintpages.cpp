/*
 * Passes the print loop's requests on to the open document and turns its hairline shapes into
 * plain print records. The document is held through a QPointer, which becomes null when the
 * document is destroyed, so each method tests it first and otherwise returns a neutral result: no
 * pages, false, an empty rectangle or list, or null.
 */
#include "print/viewprintpages.h"

#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshape.h"

int ViewPrintPages::PageCount() {
    return document_ ? document_->PageCount() : 0;
}

double ViewPrintPages::PageWidth(int page) {
    // The fallback size is 1.0 and not 0, so a scale computed by dividing by it stays finite.
    return document_ ? document_->PageWidth(page) : 1.0;
}

double ViewPrintPages::PageHeight(int page) {
    return document_ ? document_->PageHeight(page) : 1.0;
}

bool ViewPrintPages::IsDynamicXFA() {
    return document_ && document_->IsDynamicXFA();
}

void ViewPrintPages::RunDocumentAction(int trigger) {
    if (document_)
        document_->RunDocumentAction(trigger);
}

QRect ViewPrintPages::CurrentPageRect() {
    return document_ ? document_->GetCurrentPageRect() : QRect();
}

bool ViewPrintPages::PaintCurrentPage(QPainter* painter, const QRect& target, double zoom, bool grayscale,
                                      bool annotations, int layerMode) {
    return document_ && document_->PaintCurrentPage(painter, target, zoom, grayscale, annotations, layerMode);
}

bool ViewPrintPages::PaintPage(QPainter* painter, const QRect& target, double zoom, int page, bool grayscale,
                               bool annotations, int layerMode, double keptWatermarkScale) {
    return document_ &&
           document_->PaintPage(painter, target, zoom, page, grayscale, annotations, layerMode, keptWatermarkScale);
}

bool ViewPrintPages::PrintPageToDevice(QPainter* painter, int page, const QRect& target, bool grayscale,
                                       bool annotations) {
    return document_ && document_->PrintPageToDevice(painter, page, target, grayscale, annotations);
}

void ViewPrintPages::HideColouredHairlines(int page) {
    if (document_)
        document_->HideColouredHairlines(page);
}

QList<PrintHairline> ViewPrintPages::TakeColouredHairlines(int page) {
    QList<PrintHairline> lines;
    if (!document_)
        return lines;
    QList<PDFShape*> shapes;
    document_->TakeColouredHairlines(shapes, page);
    for (PDFShape* shape : shapes) {
        // The cast gives null for a page object that is not a path, and such a shape is skipped:
        // of three shapes with text in second place, the first and third are returned, in that
        // order.
        auto* path = dynamic_cast<CPDF_PathObject*>(shape->GetPageObject());
        if (!path)
            continue;
        PrintHairline line;
        // The record points to the shape's own page object, not to a copy, so it is usable only
        // while that object exists. Colour and matrix are read from the shape.
        line.path = path;
        line.colour = shape->GetStrokeColor();
        line.matrix = shape->GetMatrix();
        lines << line;
    }
    return lines;
}

CPDF_Page* ViewPrintPages::EnginePage(int page) {
    // Callers must be ready for null here, since there is no neutral page to return.
    return document_ ? document_->GetCPDFPage(page) : nullptr;
}
