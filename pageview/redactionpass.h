// Applying a page's redaction marks, shared by the page view and the pages of a document that no
// view shows: every object a mark touches is cut (or goes whole when the mark covers it or
// nothing of it is left), annotations under a mark go, the fields of widgets that go lose their
// values, and each mark's area is covered with an overlay. The page view records its undo steps
// around the work through the hooks.
#pragma once

#include <QList>

#include "engine/core/fx_coordinates.h"

class CPDF_Document;
class CPDF_Page;
class CPDF_PageObject;
class CPDFSDK_Annot;
class CPDFSDK_PageView;
class AnnotShape;
class PDFShape;
class QFontSubset;

// The page the marks are applied on: its shape list (in paint order, annotations after the
// objects, as the page view builds it), engine page and document, and what the page does as the
// work goes on.
class RedactionPage {
public:
    virtual ~RedactionPage() = default;
    virtual QList<PDFShape*>& Shapes() = 0;
    virtual CPDF_Page* EnginePage() = 0;
    virtual CPDF_Document* Document() = 0;
    // The page's box, grip size, zoom and rotation, which new shapes are made with.
    virtual const CFX_FloatRect* PageBox() = 0;
    virtual unsigned char LargeGrips() = 0;
    virtual double Zoom() = 0;
    virtual int Rotation() = 0;
    // Before the shape at index is handed to the cutter, and after (cut: the covered part went
    // and the rest stays; false for an untouched object and one with nothing left).
    virtual void BeforeCut(int index) { (void)index; }
    virtual void AfterCut(int index, bool cut) { (void)index, (void)cut; }
    // A text overlay's shape, placed at position in the shape list (its object is on the page).
    virtual void PlaceOverlayShape(PDFShape* shape, int position);
    // The overlays of every mark are on the page.
    virtual void OverlaysDrawn() {}
    // The cuts and overlays are done; what the marks cover goes next.
    virtual void BeforeRemoval() {}
    // Removes the shapes at the indexes (ascending) with their objects and annotations.
    virtual void RemoveShapes(const QList<int>& indexes) = 0;
};

struct RedactionOutcome {
    bool marks = false;  // the page had marks, so it changed
    int steps = 0;       // the changes made, cuts, overlays and the removal each one
};

// Applies the marks of the page. Nothing changes without a mark.
RedactionOutcome ApplyPageRedactions(RedactionPage& page, QFontSubset* overlayContext);

// The overlay of a mark's area with the overlay text of the settings, its object appended to
// the page, its shape made with the page's settings and selected; null when no overlay text is
// set. position is the object's place in the page's object list.
PDFShape* MakeRedactionTextOverlay(RedactionPage& page, const CFX_FloatRect& r, QFontSubset* overlayContext,
                                   int* position);

// Hangs the replies in pending on the annotation shapes they answer (a reply to a reply too);
// what answers none is left in pending.
void AdoptPageReplies(QList<PDFShape*>& shapes, QList<CPDFSDK_Annot*>& pending);
// Deletes the replies hung on the annotation shape, theirs first, from the page's form layer.
void DeletePageReplies(AnnotShape* shape, CPDFSDK_PageView* view);
