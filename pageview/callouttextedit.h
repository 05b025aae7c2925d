// The in-place editor of a callout: the free-text editor with three handles that shape the
// leader; the frame paints the leader while editing and the appearance written at the end
// carries it.
#pragma once

#include <memory>

#include "pageview/annottextedit.h"
#include "shapes/calloutarrow.h"

class CalloutTextEdit : public AnnotTextEdit {
    Q_OBJECT
public:
    CalloutTextEdit(QWidget* pageView, AnnotShape* shape, const bool* isNew, int rotation);
    ~CalloutTextEdit() override;

    bool IsCallout() override { return true; }
    void SetInspector(AnnotTextInspectorBase* inspector) override;
    void SyncWithInspector() override;

    void SetArrow(std::shared_ptr<CalloutArrow> p) { arrow = std::move(p); }
    void SetArrowSize(int size) { arrowSize = size; }
    std::shared_ptr<CalloutArrow> GetArrow() const { return arrow; }
    int GetArrowSize() const { return arrowSize; }
    AnnotDraggableArrow* GetTipHandle() { return &tipHandle; }
    DraggableArrowMiddle* GetKneeHandle() { return &kneeHandle; }
    DraggableArrowBase* GetBaseHandle() { return &baseHandle; }

    // Fills the base handle's candidates (the middles of the box's sides) and re-places it.
    void UpdateBaseCandidates();
    bool IsChanged() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PaintAppearanceExtras(QPainter& painter) override;

private:
    AnnotDraggableArrow tipHandle;
    DraggableArrowMiddle kneeHandle;
    DraggableArrowBase baseHandle;
    std::shared_ptr<CalloutArrow> arrow;
    int arrowSize = 10;
    QPoint openTip, openKnee, openBase;
};
