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

// The change flags an annotation setter names.
enum AnnotFlag { FlagNone, FlagForms, FlagCommentsOrForms };

const QStringList& CommentSubtypes() {
    static const QStringList names = {"Text",  "Highlight", "Underline",      "StrikeOut", "Squiggly", "Square",
                                      "Polygon", "Cloud",   "Circle",         "PolyLine",  "Line",     "Ink",
                                      "Stamp", "FileAttachment", "FreeText", "Redact",    "FreeTextCallout"};
    return names;
}

bool IsStrokeOnly(PDFShape* shape) {
    bool fill = false, stroke = false;
    shape->GetFillStroke(fill, stroke);
    return stroke && !fill;
}

}  // namespace

// ---- page-object setters with undo ---------------------------------------------------------------

void DocPageBase::SaveDefaultPathStyle() {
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
    auto* engineFont = static_cast<CPDF_Font*>(font);
    if (!engineFont)
        return;
    QStringList refused;
    ForPageObjects([](PDFShape* s) { return s->IsText(); },
                   [&](PDFShape* s) {
                       QString reason;
                       if (!static_cast<PdfShapeText*>(s)->SetFont(engineFont, &reason))
                           refused.append(reason.isEmpty() ? s->GetText() : reason);
                   });
    if (!refused.isEmpty())
        emit showStatusBarMessage(tr("The font cannot show every character of the text; the text keeps its font."));
}

// ---- annotation setters without undo ----------------------------------------------------------------

void DocPageBase::ForAnnotations(bool withHover, bool repaint, int flag, bool emitChange,
                                 const std::function<void(AnnotShape*)>& op) {
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape->IsAnnotation() || !(InSelection(i) || (withHover && i == hoverIndex)))
            continue;
        op(static_cast<AnnotShape*>(shape));
        if (repaint)
            RepaintShape(shape, paintMargin);
        if (flag == FlagForms)
            formsChanged = true;
        else if (flag == FlagCommentsOrForms)
            (shape->IsMarkup() ? commentsChanged : formsChanged) = true;
    }
    if (emitChange)
        emit changeShapes(pageIndex);
}

#define ANNOT_SETTER(Name, Params, Repaint, Flag, Emit, Call)                                 \
    void DocPageBase::Name Params {                                                          \
        ForAnnotations(false, Repaint, Flag, Emit, [&](AnnotShape* a) { a->Call; });         \
    }

ANNOT_SETTER(ChangeFieldAlternateName, (const QString& text), false, FlagCommentsOrForms, true, SetToolTip(text))
ANNOT_SETTER(ChangeFieldColorFull, (const QColor& colour), true, FlagForms, true, SetBackgroundColor(colour))
ANNOT_SETTER(ChangeFieldColorBorder, (const QColor& colour), true, FlagForms, true, SetBorderColor(colour))
ANNOT_SETTER(ChangeFieldBorderStyle, (int style), true, FlagForms, true, SetBorderStyle(style))
ANNOT_SETTER(ChangeFieldBorderWidth, (int width), true, FlagForms, true, SetBorderWidth(width))
ANNOT_SETTER(ChangeButtonBehavior, (int mode), true, FlagForms, true, SetButtonHighlightMode(mode))
ANNOT_SETTER(ChangeCheckboxStyle, (int style), false, FlagCommentsOrForms, true, SetCheckStyle(style))
ANNOT_SETTER(ChangeFieldColor, (const QColor& colour), true, FlagForms, true, SetColor(colour))
ANNOT_SETTER(ChangeControlAlignment, (int alignment), false, FlagCommentsOrForms, true, SetAlignment(alignment))
ANNOT_SETTER(ChangeCheckboxDefaultChecked, (bool on), false, FlagCommentsOrForms, true, SetDefaultChecked(on))
ANNOT_SETTER(ChangeButtonLabelDown, (const QString& text), false, FlagForms, true, SetButtonCaptionDown(text))
ANNOT_SETTER(ChangeCheckboxExport, (const QByteArray& name), false, FlagCommentsOrForms, true, SetExportValue(name))
ANNOT_SETTER(ChangeFieldFontFamily, (const QString& name), true, FlagForms, true,
             SetFont(QString::fromLatin1(name.toLatin1())))
ANNOT_SETTER(ChangeFieldFontSize, (double size), true, FlagForms, true, SetFontSize(size))
ANNOT_SETTER(ChangeFieldhighlight, (int mode), false, FlagForms, true, SetHighlightMode(mode))
ANNOT_SETTER(ChangeListBoxItems, (int selected, const QStringList& texts, const QStringList& values), true,
             FlagForms, true, SetOptions(selected, texts, values))
ANNOT_SETTER(ChangeFieldName, (const QString& text), false, FlagCommentsOrForms, true, SetAuthor(text))
ANNOT_SETTER(ChangeButtonLabel, (const QString& text), true, FlagForms, true, SetButtonCaption(text))
ANNOT_SETTER(ChangeListBoxSelection, (int index), false, FlagForms, true, SetSelectedIndex(index))
ANNOT_SETTER(ChangeButtonLabelRoll, (const QString& text), false, FlagForms, true, SetButtonCaptionRoll(text))
ANNOT_SETTER(ChageButtonLayout, (int layout), true, FlagForms, true, SetTextPosition(layout))
ANNOT_SETTER(ChangeFieldRotation, (int rotation), true, FlagForms, true, SetWidgetRotation(rotation))
ANNOT_SETTER(ChangeFieldFontColor, (const QColor& colour), true, FlagForms, true, SetTextColor(colour))
ANNOT_SETTER(AddButtonIcon, (const QString& path, int which), true, FlagForms, false, SetButtonIcon(path, which))
ANNOT_SETTER(ClearButtonIcon, (), true, FlagForms, false, ClearButtonIcon())
ANNOT_SETTER(ClearButtonIconDown, (), true, FlagForms, false, ClearButtonIconDown())
ANNOT_SETTER(ClearButtonIconRoll, (), true, FlagForms, false, ClearButtonIconRoll())

#undef ANNOT_SETTER

void DocPageBase::ChangeTextValue(const QString& text, bool asDefault) {
    ForAnnotations(false, false, FlagCommentsOrForms, false, [&](AnnotShape* a) {
        if (asDefault)
            a->SetDefaultValue(text);
        else
            a->SetValue(text);
    });
}

void DocPageBase::SetIconFit(const CPDF_IconFit& fit) {
    std::unique_ptr<CPDF_Dictionary> dict(fit.ToDictionary());
    ForAnnotations(false, true, FlagForms, false, [&](AnnotShape* a) { a->SetIconFit(dict.get()); });
}

void DocPageBase::SetFieldFlags(int flags, int maxLen) {
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape->IsAnnotation() || !InSelection(i))
            continue;
        static_cast<AnnotShape*>(shape)->SetFieldFlags(flags, maxLen);
        if (shape->IsMarkup())
            commentsChanged = true;
        else if (!shape->IsSignatureField())
            formsChanged = true;
    }
    emit changeShapes(pageIndex);
}

void DocPageBase::SetCommentFlags(int flags) {
    ForAnnotations(true, false, FlagCommentsOrForms, true, [flags](AnnotShape* a) { a->SetFlags(flags); });
}

void DocPageBase::SetCommentTexts(const QString& subject, const QString& author, const QString& contents) {
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape->IsAnnotation() || !(InSelection(i) || i == hoverIndex))
            continue;
        auto* annot = static_cast<AnnotShape*>(shape);
        if (!CommentSubtypes().contains(annot->GetSubtypeName()))
            continue;
        annot->SetCommentTexts(subject, author, contents);
        commentsChanged = true;
    }
}

void DocPageBase::SetCommentProperties(const QColor& colour, double opacity, double width, int icon) {
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape->IsAnnotation() || !(InSelection(i) || i == hoverIndex))
            continue;
        auto* annot = static_cast<AnnotShape*>(shape);
        const QString subtype = annot->GetSubtypeName();
        if (!CommentSubtypes().contains(subtype) || subtype == "FreeText" || subtype == "FreeTextCallout")
            continue;
        annot->SetCommentProperties(colour, opacity, width, icon);
        RepaintShape(shape, paintMargin);
        commentsChanged = true;
    }
    emit changeShapes(pageIndex);
}

void DocPageBase::SetReviewStateForSelection(int state) {
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        if (!shape->IsAnnotation() || !shape->IsMarkup() || !(InSelection(i) || i == hoverIndex))
            continue;
        static_cast<AnnotShape*>(shape)->SetReviewState(state);
        commentsChanged = true;
    }
    emit changeShapes(pageIndex);
}

bool DocPageBase::SetAction(unsigned int actionObjNum, int trigger, unsigned int annotObjNum) {
    if (annotObjNum != 0) {
        for (PDFShape* shape : shapes) {
            if (shape->IsAnnotation() && shape->GetObjNum() == annotObjNum) {
                static_cast<AnnotShape*>(shape)->SetTriggerAction(int(actionObjNum), trigger);
                formsChanged = true;
                emit changeShapes(pageIndex);
                return true;
            }
        }
        return false;
    }
    int index = -1;
    if (PDFShape* active = GetActiveShape(index); active && active->IsAnnotation()) {
        static_cast<AnnotShape*>(active)->SetTriggerAction(int(actionObjNum), trigger);
        formsChanged = true;
    }
    emit changeShapes(pageIndex);
    return true;
}

void DocPageBase::RemoveAction(int trigger, int position) {
    int index = -1;
    if (PDFShape* active = GetActiveShape(index); active && active->IsAnnotation()) {
        static_cast<AnnotShape*>(active)->RemoveChainedAction(trigger, position);
        formsChanged = true;
    }
    emit changeShapes(pageIndex);
}

// ---- layers ------------------------------------------------------------------------------------------------

// ---- queries and printing -----------------------------------------------------------------------------------

// Printing must leave the document as it was: the alphas taken away are remembered with the
// shapes and exactly those come back.
QList<DocPageBase::HiddenStroke> DocPageBase::HideColoredStrokesForPrinting() {
    EnsureShapeList();
    hiddenStrokes.clear();
    for (PDFShape* shape : shapes) {
        CPDF_PageObject* object = shape->GetPageObject();
        if (!object || !shape->IsPathOrShading() || !IsStrokeOnly(shape) || shape->GetStrokeColor() == QColor(Qt::black) ||
            shape->GetOpacity(true) != 255)
            continue;
        HiddenStroke hidden;
        hidden.shape = shape;
        hidden.fillAlpha = object->m_GeneralState.GetObject() ? object->m_GeneralState.GetFillAlpha() : 1.0f;
        hidden.strokeAlpha = object->m_GeneralState.GetObject() ? object->m_GeneralState.GetStrokeAlpha() : 1.0f;
        CPDF_GeneralStateData* state = object->m_GeneralState.GetModify();
        state->m_FillAlpha = 0;
        state->m_StrokeAlpha = 0;
        hiddenStrokes.append(hidden);
    }
    if (!hiddenStrokes.isEmpty() && enginePage_)
        enginePage_->ClearRenderCache();
    return hiddenStrokes;
}

QList<PDFShape*> DocPageBase::RestoreColoredStrokesAfterPrinting() {
    QList<PDFShape*> restored;
    for (const HiddenStroke& hidden : hiddenStrokes) {
        if (!shapes.contains(hidden.shape) || !hidden.shape->GetPageObject())
            continue;
        CPDF_GeneralStateData* state = hidden.shape->GetPageObject()->m_GeneralState.GetModify();
        state->m_FillAlpha = hidden.fillAlpha;
        state->m_StrokeAlpha = hidden.strokeAlpha;
        restored.append(hidden.shape);
    }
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
    const QPoint c = scrollArea->mapFromGlobal(mapToGlobal(current));
    const QRect v = visibleRegion().boundingRect();
    const bool up = current.y() < previous.y(), down = current.y() > previous.y();
    const int areaH = scrollArea->height(), areaW = scrollArea->width();
    int dx = 0, dy = 0;
    if (v.top() > 0 && (c.y() < 0 || (c.y() < 60 && up)))
        dy = 30;
    else if (v.y() + v.height() < height() && (c.y() > areaH || (c.y() + 60 > areaH && down)))
        dy = -30;
    QWidget* parent = parentWidget();
    if (c.x() < 0 && parent && parent->x() < 0)
        dx = 30;
    else if (c.x() + 50 > areaW && parent && parent->geometry().right() > areaW)
        dx = -30;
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
    if (!autoScrollTimer) {
        autoScrollTimer = new QTimer(this);
        autoScrollTimer->setInterval(50);
        connect(autoScrollTimer, &QTimer::timeout, this, &DocPageBase::MovePagesTimer);
        autoScrollTimer->start();
    }
}

void DocPageBase::MovePagesTimer() {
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
    autoScrollTimer->stop();
    autoScrollTimer->disconnect();
    autoScrollTimer->deleteLater();
    autoScrollTimer = nullptr;
}
