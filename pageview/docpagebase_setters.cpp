// The Object Inspector's setters on the selection, the geometry fields, alignment, fitting to
// the page, rotation, layers, the print-time hiding of coloured strokes and auto-scrolling while
// a drag nears the edge of the view.
#include "pageview/docpagebase.h"

#include <QBitmap>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

#include "app/settings/globalsettings.h"
#include "document/editmode.h"
#include "model/optionalcontent.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "model/pageundorecord.h"
#include "pageview/rectgeometry.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapetext.h"

namespace {

// True when the shape has a stroke and no fill. Both flags start as false because GetFillStroke
// reports through its arguments. A shape that is both filled and stroked does not count, so hiding
// strokes for print leaves it alone.
bool IsStrokeOnly(PDFShape* shape) {
    bool fill = false, stroke = false;
    shape->GetFillStroke(fill, stroke);
    return stroke && !fill;
}

}  // namespace

// ---- page-object setters with undo ---------------------------------------------------------------

void DocPageBase::SaveDefaultPathStyle() {
    // The values come from the drawing tool's current style and not from the selected shapes, so
    // the fields of toolStyle must be up to date before this is called.
    GlobalSettings* s = GlobalSettings::Instance();
    GlobalSettings::SetDefaultPathColorFill(s, toolStyle.pathFillColor);
    GlobalSettings::SetDefaultPathColorStroke(s, toolStyle.pathStrokeColor);
    GlobalSettings::SetDefaultPathStrokeType(s, toolStyle.pathStrokeType);
    GlobalSettings::SetDefaultPathFillType(s, toolStyle.pathFillType);
    GlobalSettings::SetDefaultLineWidth(s, toolStyle.pathLineWidth);
    GlobalSettings::SetDefaultFillAlpha(s, toolStyle.pathFillOpacity);
    GlobalSettings::SetDefaultStrokeAlpha(s, toolStyle.pathStrokeOpacity);
}

// A font that cannot encode every character of a text is refused by the text itself: that text
// keeps its font and the user hears why.
void DocPageBase::SetFontForSelection(void* font) {
    // The pointer arrives untyped and is cast without a check, so a caller must pass a CPDF_Font.
    // Null leaves the selection as it is.
    auto* engineFont = static_cast<CPDF_Font*>(font);
    if (!engineFont)
        return;
    QStringList refused;
    // The first function picks the objects and the second changes them. The IsText test is what
    // makes the cast to PdfShapeText valid, so the two must stay in step.
    ForPageObjects([](PDFShape* s) { return s->IsText(); },
                   [&](PDFShape* s) {
                       QString reason;
                       if (!static_cast<PdfShapeText*>(s)->SetFont(engineFont, &reason))
                           refused.append(reason.isEmpty() ? s->GetText() : reason);
                   });
    // One message covers the whole selection, however many texts refused the font. Texts that
    // accepted it keep the new one.
    if (!refused.isEmpty())
        emit showStatusBarMessage(tr("The font cannot show every character of the text; the text keeps its font."));
}

// ---- layers ------------------------------------------------------------------------------------------------

// ---- queries and printing -----------------------------------------------------------------------------------

// Printing must leave the document as it was: the alphas taken away are remembered with the
// shapes and exactly those come back.
QList<DocPageBase::HiddenStroke> DocPageBase::HideColoredStrokesForPrinting() {
    // The list of remembered strokes starts afresh here, so a restore has to come before the next
    // hide, or the earlier alphas are lost.
    EnsureShapeList();
    hiddenStrokes.clear();
    for (PDFShape* shape : shapes) {
        // Only paths and shadings with a stroke, no fill, a colour other than black and an opacity
        // of 255 are hidden. A red outline at 255 goes, while a black one, or a red one at 128,
        // still prints.
        CPDF_PageObject* object = shape->GetPageObject();
        if (!object || !shape->IsPathOrShading() || !IsStrokeOnly(shape) || shape->GetStrokeColor() == QColor(Qt::black) ||
            shape->GetOpacity(true) != 255)
            continue;
        HiddenStroke hidden;
        hidden.shape = shape;
        // An object without a general state counts as opaque, hence 1.0. The alphas are read
        // before GetModify, which gives the object a state of its own to write to, so that objects
        // sharing the old state keep theirs.
        hidden.fillAlpha = object->m_GeneralState.GetObject() ? object->m_GeneralState.GetFillAlpha() : 1.0f;
        hidden.strokeAlpha = object->m_GeneralState.GetObject() ? object->m_GeneralState.GetStrokeAlpha() : 1.0f;
        CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
        state->m_FillAlpha = 0;
        state->m_StrokeAlpha = 0;
        hiddenStrokes.append(hidden);
    }
    // The cached rendering still holds the strokes, so it is dropped, but only if something was
    // hidden.
    if (!hiddenStrokes.isEmpty() && enginePage_)
        enginePage_->ClearRenderCache();
    return hiddenStrokes;
}

QList<PDFShape*> DocPageBase::RestoreColoredStrokesAfterPrinting() {
    QList<PDFShape*> restored;
    for (const HiddenStroke& hidden : hiddenStrokes) {
        // The shape list may have changed since the hide. The pointer is looked up in the list
        // before it is followed, because a shape that has left the list may be deleted.
        if (!shapes.contains(hidden.shape) || !hidden.shape->GetPageObject())
            continue;
        CPDF_GeneralStateData* state = hidden.shape->GetPageObject()->m_GeneralState.GetModify();
        state->m_FillAlpha = hidden.fillAlpha;
        state->m_StrokeAlpha = hidden.strokeAlpha;
        restored.append(hidden.shape);
    }
    // Emptying the list makes a second restore do nothing, so it cannot write old alphas over
    // later edits.
    hiddenStrokes.clear();
    if (!restored.isEmpty() && enginePage_)
        enginePage_->ClearRenderCache();
    return restored;
}

// ---- geometry fields ------------------------------------------------------------------------------------------

// ---- alignment ------------------------------------------------------------------------------------------------

// ---- auto-scroll ------------------------------------------------------------------------------------------------

void DocPageBase::AutoScrollWhileDragging(const QPoint& current, const QPoint& previous, bool useTimer) {
    if (!scrollArea)
        return;
    // The pointer arrives in page coordinates and is compared in the scroll area's, while v is the
    // part of the page now on screen, in page coordinates.
    const QPoint c = scrollArea->mapFromGlobal(mapToGlobal(current));
    const QRect v = visibleRegion().boundingRect();
    const bool up = current.y() < previous.y(), down = current.y() > previous.y();
    const int areaH = scrollArea->height(), areaW = scrollArea->width();
    // Positive amounts bring the page's top or left into view, negative ones its bottom or right.
    // Near an edge the vertical scroll needs movement towards it; past the edge it does not. In an
    // area 600 high, a pointer at y 570 moving down gives 630 > 600 and dy = -30, and one at rest
    // there gives 0.
    int dx = 0, dy = 0;
    if (v.top() > 0 && (c.y() < 0 || (c.y() < 60 && up)))
        dy = 30;
    else if (v.y() + v.height() < height() && (c.y() > areaH || (c.y() + 60 > areaH && down)))
        dy = -30;
    // The parent's position tells whether anything is hidden sideways: a negative x means some
    // lies to the left, a right edge beyond the area means some lies to the right.
    QWidget* parent = parentWidget();
    if (c.x() < 0 && parent && parent->x() < 0)
        dx = 30;
    else if (c.x() + 50 > areaW && parent && parent->geometry().right() > areaW)
        dx = -30;
    // The amounts are stored before the timer is looked at, so a timer that is already running
    // takes the new direction at its next tick.
    autoScrollDx = dx;
    autoScrollDy = dy;
    if (dx == 0 && dy == 0) {
        StopMovePagesTimer();
        return;
    }
    if (!useTimer) {
        emit moveDoc(dx, dy);
        return;
    }
    // One timer serves the whole drag. At 50 ms it asks for up to 20 moves a second, even while
    // the pointer rests.
    if (!autoScrollTimer) {
        autoScrollTimer = new QTimer(this);
        autoScrollTimer->setInterval(50);
        connect(autoScrollTimer, &QTimer::timeout, this, &DocPageBase::MovePagesTimer);
        autoScrollTimer->start();
    }
}

void DocPageBase::MovePagesTimer() {
    // The page moves between ticks without a new mouse event, so the vertical limits are tested
    // again here. Once the page's top or bottom is in view that direction is set to 0, and with
    // nothing left to scroll the timer ends.
    const QRect v = visibleRegion().boundingRect();
    if (autoScrollDy > 0 && v.y() <= 0)
        autoScrollDy = 0;
    if (autoScrollDy < 0 && v.y() + v.height() >= height())
        autoScrollDy = 0;
    if (autoScrollDx != 0 || autoScrollDy != 0)
        emit moveDoc(autoScrollDx, autoScrollDy);
    else
        StopMovePagesTimer();
}

void DocPageBase::StopMovePagesTimer() {
    if (!autoScrollTimer)
        return;
    // This can run inside the timer's own timeout slot, so the timer is deleted later and not at
    // once. The null pointer lets the next drag make a new one.
    autoScrollTimer->stop();
    autoScrollTimer->disconnect();
    autoScrollTimer->deleteLater();
    autoScrollTimer = nullptr;
}
