// What the print loop draws from: the pages of a document as a view shows them, or as the
// document model holds them where no view exists (EnginePrintPages).
#pragma once

#include <QColor>
#include <QList>
#include <QRect>

#include "engine/core/fx_coordinates.h"

class CPDF_Page;
class CPDF_PathObject;
class QPainter;

// A coloured hairline kept out of a page's drawing for laser engraving: its path, the colour it
// is stroked in and the matrix of its object.
struct PrintHairline {
    CPDF_PathObject* path = nullptr;
    QColor colour;
    CFX_Matrix matrix;
};

class PrintPages {
public:
    virtual ~PrintPages() = default;
    virtual int PageCount() = 0;
    // Width and height in points of the page as shown (rotation applied).
    virtual double PageWidth(int page) = 0;
    virtual double PageHeight(int page) = 0;
    // Dynamic XFA pages are printed as bitmaps.
    virtual bool IsDynamicXFA() = 0;
    // Runs the document's will-print and did-print actions; nothing where no scripts run.
    virtual void RunDocumentAction(int trigger) = 0;
    // The part of the current page on screen in points; empty without a view.
    virtual QRect CurrentPageRect() { return QRect(); }
    // Draws the part of the current page on screen; false without a view.
    virtual bool PaintCurrentPage(QPainter* painter, const QRect& target, double zoom, bool grayscale,
                                  bool annotations, int layerMode);
    // Draws the page into target at zoom (pixels per point) through the painter, on white, its
    // form fields over it when annotations are drawn; watermarks that keep their print position
    // at keptWatermarkScale pixels per point (0 scales them with the page).
    virtual bool PaintPage(QPainter* painter, const QRect& target, double zoom, int page, bool grayscale,
                           bool annotations, int layerMode, double keptWatermarkScale) = 0;
    // Draws the page into target on the printer's painter (vector route, images at their own
    // resolution); false when the painter is not active or the page cannot be had.
    virtual bool PrintPageToDevice(QPainter* painter, int page, const QRect& target, bool grayscale,
                                   bool annotations) = 0;
    // Hides the page's coloured stroke-only paths for a laser sheet; Take gives them back visible
    // and says which they were.
    virtual void HideColouredHairlines(int page) = 0;
    virtual QList<PrintHairline> TakeColouredHairlines(int page) = 0;
    virtual CPDF_Page* EnginePage(int page) = 0;
};
