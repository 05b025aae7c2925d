// The companions of the free-text editor while a comment is edited in place: the frame behind
// it (which also paints a callout's leader), the round move grip, the four resize grips and the
// three handles that shape a callout's leader.
#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QSizeGrip>
#include <QWidget>

class AnnotTextEdit;
class AnnotDraggableArrow;
class DraggableArrowMiddle;
class DraggableArrowBase;

namespace utils {
// The side of the text box a callout's base sits on.
enum direction : int { Top = 1, Bottom = 2, Left = 3, Right = 4 };
}  // namespace utils

// Transparent widget behind the editor covering its box, its border and, for a callout, the
// leader with its handles and ending; it paints the leader and is the rectangle the editor's
// appearance is written for.
class AnnotBoundingBoxWidget : public QWidget {
    Q_OBJECT
public:
    explicit AnnotBoundingBoxWidget(AnnotTextEdit* editor);
    void SetHandles(AnnotDraggableArrow* tip, DraggableArrowMiddle* knee, DraggableArrowBase* base);
    const QList<QPointF>& EndingPoints() const { return endingPoints; }

public slots:
    void updateBoundingBox();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AnnotDraggableArrow* tipHandle = nullptr;
    DraggableArrowMiddle* kneeHandle = nullptr;
    DraggableArrowBase* baseHandle = nullptr;
    AnnotTextEdit* editor = nullptr;
    QList<QPointF> endingPoints;
};

// The round grip in the middle of the editor; dragging it moves the editor over the page.
class AnnotDragGrip : public QWidget {
public:
    AnnotDragGrip(int halfSize, QWidget* editor);
    void CenterInParent();
    bool IsDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool dragging = false;
    bool hovered = false;
    int halfSize = 5;
};

// A corner grip that resizes the editor (a sub-window) through QSizeGrip.
class AnnotSizeGrip : public QSizeGrip {
public:
    AnnotSizeGrip(QWidget* editor, double size);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool hovered = false;
};

// The tip handle of a callout's leader, free to move inside the page view; the base of the
// knee and base handles.
class AnnotDraggableArrow : public QWidget {
    Q_OBJECT
public:
    AnnotDraggableArrow();
    void SetLimited(bool on) { limited = on; }
    bool IsLimited() const { return limited; }
    bool IsDragging() const { return dragging; }

public slots:
    // The new top-left of the handle.
    virtual void UpdatePos(QPoint topLeft);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The top-left with the handle's centre kept inside the page view.
    QPoint KeepCentreInside(QPoint topLeft) const;
    void PaintHandle();

    bool dragging = false;
    bool limited = false;
    bool hovered = false;
};

// Where the leader meets the text box: it snaps to the middle of one of the box's sides.
class DraggableArrowBase : public AnnotDraggableArrow {
    Q_OBJECT
public:
    DraggableArrowBase();
    void SetSide(utils::direction d) { side = d; }
    utils::direction Side() const { return side; }
    void SetCandidates(const QMap<utils::direction, QPoint>& points) { candidates = points; }
    const QMap<utils::direction, QPoint>& Candidates() const { return candidates; }

public slots:
    void UpdatePos(QPoint topLeft) override;

signals:
    void ChangedGeometry(QPoint newBase, QPoint base, utils::direction side);

private:
    utils::direction side = utils::Left;
    QMap<utils::direction, QPoint> candidates;
};

// The bend of the leader: it stays on the line that leaves the base's side at a right angle.
class DraggableArrowMiddle : public AnnotDraggableArrow {
    Q_OBJECT
public:
    DraggableArrowMiddle() = default;
    QPoint BasePoint() const { return basePoint; }
    utils::direction Side() const { return side; }

public slots:
    void paintEvent(QPaintEvent* event) override;
    void UpdatePos(QPoint newP) override;
    void SetDirection(QPoint p, QPoint base, utils::direction dir);

private:
    QPoint basePoint;
    utils::direction side = utils::direction(0);
};
