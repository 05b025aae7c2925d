// The page view's side of the controller's page services: decorations found and removed through
// the page's container objects, printing onto a print device, the visible part of the page, the
// settings every page follows (text blocks, hover selection) and the transient mouse state that
// dialogs and saves reset.
#include <QPainter>
#include <QTimer>

#include "model/pagedecorations.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/qtdevice.h"
#include "pageview/docpagebase.h"
#include "shapes/pdfshape.h"

// ---- decorations ------------------------------------------------------------------------------------

bool DocPageBase::RemoveDecorations(int position, const QString& key, int kind) {
    LoadShapes();
    ClearSelection();
    if (!enginePage_ || !PageHasDecoration(enginePage_.get(), kind))
        return false;
    // The shapes point at the page's objects: they go before the objects do, and the list is
    // built again from the page on next use (the page's history addressed the old list).
    DropShapeList();
    if (RemovePageDecorations(enginePage_.get(), position, key, kind) == 0)
        return false;
    objectsChanged = true;
    enginePage_->ClearRenderCache();
    update();
    return true;
}

// ---- rendering for printing -------------------------------------------------------------------------

bool DocPageBase::RenderToDevice(QPainter* painter, const QRect& target, bool grayscale, bool annotations) {
    LoadShapes();
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    if (!painter || !painter->isActive() || !enginePage_)
        return false;
    int flags = FPDF_PRINTING | FPDF_RENDER_LIMITEDIMAGECACHE;
    if (grayscale)
        flags |= FPDF_GRAYSCALE;
    if (annotations)
        flags |= FPDF_ANNOT;
    const FX_RECT clip(target.left(), target.top(), target.right() + 1, target.bottom() + 1);
    painter->save();
    RenderPageToQtDevice(nullptr, painter, EnginePageHandle(), target.left(), target.top(), target.width(),
                         target.height(), clip, 0, flags, 0, 0);
    painter->restore();
    if (annotations && attached && hasWidgets && formHandle_) {
        painter->save();
        DrawFormFieldsToQtDevice(formHandle_, painter, EnginePageHandle(), target.left(), target.top(),
                                 target.width(), target.height(), clip, 0);
        painter->restore();
    }
    return true;
}

QRect DocPageBase::VisiblePageRect() const {
    return isVisible() ? visibleRegion().boundingRect() : QRect();
}

// ---- settings every page follows --------------------------------------------------------------------

void DocPageBase::UpdateXFAWidgets() {
    // The engine lays out no dynamic XFA forms: their pages show the PDF page and its widgets,
    // which a repaint draws with their current values.
    if (GetPageView())
        update();
}

// ---- transient mouse state ----------------------------------------------------------------------------

void DocPageBase::ResetMouseState() {
    dragging = false;
    pressIgnored = false;
    movedIndex = resizedIndex = -1;
    multiSelectKey = shiftDown = altDown = false;
    modifierCode = 0;
    pointGrabbed = false;
    grabbedPointIndex = -1;
    gripBottomLeft = gripBottomRight = gripBottom = gripTopLeft = gripTopRight = gripTop = gripRight = gripLeft =
        false;
    if (autoScrollTimer)
        autoScrollTimer->stop();
    if (!rubberBand.isNull()) {
        update(rubberBand.adjusted(-2, -2, 2, 2));
        rubberBand = QRect();
    }
}

// ---- queries -------------------------------------------------------------------------------------------

PDFShape* DocPageBase::FindShapeByObjNum(int objNum) {
    if (objNum <= 0)
        return nullptr;
    LoadShapes();
    if (!enginePage_)
        return nullptr;
    EnsureShapeList();
    for (PDFShape* shape : shapes)
        if (int(shape->GetObjNum()) == objNum)
            return shape;
    return nullptr;
}
