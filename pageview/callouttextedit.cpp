/*
 * Edits a free-text comment that has a leader line, adding three draggable handles (tip, knee and
 * base) to the plain text editor. The constructor places the handles from the shape's stored
 * points, and from then on their centres are the leader's only live coordinates. Moving a handle
 * refreshes the frame, while a change of the box offers the base handle new attachment points. On
 * destruction the centres go back into the shape before the annotation is written, so the painted
 * leader and the stored points agree.
 */
#include "pageview/callouttextedit.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QPainter>

#include <cmath>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "shapes/annotshape.h"

namespace {

// Used when the caller passes a null isNew pointer: the comment then counts as an existing one.
const bool kNotNew = false;

// The line ending named by the annotation's "LE" (a name, or the first of an array).
QString LineEndingName(AnnotShape* shape) {
    // A null shape, a missing dictionary and an empty array all give an empty name.
    CPDF_Dictionary* dict = shape ? shape->GetAnnotDict() : nullptr;
    if (!dict)
        return QString();
    if (CPDF_Array* names = dict->GetArrayBy("LE"))
        return names->GetCount() > 0 ? QString::fromLatin1(names->GetStringAt(0).c_str()) : QString();
    return QString::fromLatin1(dict->GetNameBy("LE").c_str());
}

}  // namespace

CalloutTextEdit::CalloutTextEdit(QWidget* pageView, AnnotShape* annotShape, const bool* isNew, int pageRotation)
    : AnnotTextEdit(pageView, annotShape, isNew ? *isNew : kNotNew, pageRotation) {
    connect(&baseHandle, &DraggableArrowBase::ChangedGeometry, &kneeHandle, &DraggableArrowMiddle::SetDirection);
    connect(this, &AnnotTextEdit::WidgetsUpdated, this, &CalloutTextEdit::UpdateBaseCandidates);
    for (QWidget* h : {static_cast<QWidget*>(&tipHandle), static_cast<QWidget*>(&kneeHandle),
                       static_cast<QWidget*>(&baseHandle)}) {
        h->setParent(pageView);
        h->installEventFilter(this);
    }
    // A callout shows its box and leader: without a border colour they take the text's.
    if (lineColor == QColor(Qt::transparent))
        lineColor = textColor;
    kneeHandle.SetLimited(true);
    baseHandle.SetLimited(true);
    arrow = CreateCalloutArrowByName(LineEndingName(annotShape));
    // The order is base, knee, tip, the same as in the destructor; a missing point becomes (0, 0).
    const QList<QPoint> points = annotShape ? annotShape->GetCalloutPoints(pageView->rect()) : QList<QPoint>();
    const QPoint base = points.value(0), knee = points.value(1), tip = points.value(2);
    const int d = int(zoom * 15);
    // Offset from a point to its handle's top left corner, so that the centre lands on the point:
    // at zoom 1, d is 15 and o is -7, covering x-7 to x+7.
    const int o = int(0.5 - zoom * 15 * 0.5);
    tipHandle.show();
    kneeHandle.show();
    baseHandle.show();
    tipHandle.setGeometry(tip.x() + o, tip.y() + o, d, d);
    kneeHandle.setGeometry(knee.x() + o, knee.y() + o, d, d);
    frame->SetHandles(&tipHandle, &kneeHandle, &baseHandle);
    const QPointF c = annotShape ? annotShape->GetContentRect(pageView->rect()).center() : QPointF();
    // The larger distance picks the side: with the content centre at (100, 50) and the base at
    // (40, 45), h is 60 and v is 5, so the base sits on the left. A tie goes to top or bottom.
    const int h = int(std::abs(c.x() - base.x())), v = int(std::abs(c.y() - base.y()));
    utils::direction side;
    if (h > v)
        side = c.x() > base.x() ? utils::Left : utils::Right;
    else
        side = base.y() > c.y() ? utils::Bottom : utils::Top;
    baseHandle.SetSide(side);
    baseHandle.setGeometry(base.x() + o, base.y() + o, d, d);
    baseHandle.setCursor(Qt::SizeAllCursor);
    // The knee keeps to the base's line from the start.
    kneeHandle.SetDirection(baseHandle.geometry().topLeft(), baseHandle.geometry().center(), side);
    tipHandle.raise();
    kneeHandle.raise();
    baseHandle.raise();
    UpdateMargins();
    UpdateBaseCandidates();
    // Recorded last, so that neither the substituted border colour nor the placing of the handles
    // counts as a user's change.
    openTip = tipHandle.geometry().center();
    openKnee = kneeHandle.geometry().center();
    openBase = baseHandle.geometry().center();
    RememberOpenState();
}

bool CalloutTextEdit::IsChanged() const {
    return AnnotTextEdit::IsChanged() || tipHandle.geometry().center() != openTip ||
           kneeHandle.geometry().center() != openKnee || baseHandle.geometry().center() != openBase;
}

CalloutTextEdit::~CalloutTextEdit() {
    if (shape && parentWidget())
        shape->SetCalloutPoints(baseHandle.geometry().center(), kneeHandle.geometry().center(),
                                tipHandle.geometry().center(), parentWidget()->rect());
    // Must run here: in the base destructor the handles are already gone and the virtual call
    // would no longer reach this class's PaintAppearanceExtras.
    Finish();
}

void CalloutTextEdit::SetInspector(AnnotTextInspectorBase* inspector) {
    if (inspector) {
        inspector->SetCallout(true);
        connect(inspector, &AnnotTextInspectorBase::arrowStyleChange, this, [this](std::shared_ptr<CalloutArrow> p) {
            SetArrow(std::move(p));
            if (frame)
                frame->update();
        });
        connect(inspector, &AnnotTextInspectorBase::arrowSizeChange, this, [this](int size) {
            SetArrowSize(size);
            if (frame)
                frame->update();
        });
    }
    AnnotTextEdit::SetInspector(inspector);
}

void CalloutTextEdit::SyncWithInspector() {
    if (!panel || syncing)
        return;
    // Decided before the base call, which may itself set the font size tested here.
    const bool takeFromPanel = isNewAnnot || currentCharFormat().fontPointSize() <= 0;
    AnnotTextEdit::SyncWithInspector();
    if (takeFromPanel) {
        if (auto chosen = panel->GetArrowStyle())
            arrow = chosen;
        arrowSize = panel->GetArrowSize();
    } else {
        // The arrow setters do emit signals, which would come back through the lambdas connected
        // in SetInspector.
        const QSignalBlocker block(panel);
        panel->SetArrowStyle(arrow ? LineEndingIndex(arrow->GetName()) : 0);
        panel->SetArrowSize(arrowSize);
    }
}

void CalloutTextEdit::UpdateBaseCandidates() {
    // Candidates are the midpoints of the four sides.
    const QRect r = GetFrameRect();
    QMap<utils::direction, QPoint> candidates;
    candidates.insert(utils::Top, QPoint(r.center().x(), r.top()));
    candidates.insert(utils::Bottom, QPoint(r.center().x(), r.bottom()));
    candidates.insert(utils::Left, QPoint(r.left(), r.center().y()));
    candidates.insert(utils::Right, QPoint(r.right(), r.center().y()));
    baseHandle.SetCandidates(candidates);
    // Passing the unchanged position makes the handle settle against the new candidates.
    baseHandle.UpdatePos(baseHandle.pos());
}

bool CalloutTextEdit::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && frame) {
        frame->updateBoundingBox();
        frame->update();
    }
    return AnnotTextEdit::eventFilter(watched, event);
}

void CalloutTextEdit::PaintAppearanceExtras(QPainter& painter) {
    if (!frame)
        return;
    QPen pen = painter.pen();
    if (pen.style() == Qt::NoPen)
        pen = QPen(textColor);
    // At least one pixel wide: a 0.5 border at zoom 1 is drawn as 1, a 2 border at zoom 1.5 as 3.
    pen.setWidthF(std::max(1.0, borderWidth * zoom));
    painter.setPen(pen);
    DrawCalloutLeader(arrow, &painter, QRectF(frame->geometry()), tipHandle.geometry().center(),
                      kneeHandle.geometry().center(), baseHandle.geometry().center(), float(zoom), fillColor,
                      arrowSize, borderStyle != 0);
}
