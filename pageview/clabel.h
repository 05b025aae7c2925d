// A label that can be clicked: when clickable, a press emits clicked() and clicked_data() with
// three stored values. It also reports releases and moves (mapped to the parent).
#pragma once

#include <QLabel>
#include <QPoint>

class CLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);
    ~CLabel() override;

    void SetClickable(bool clickable) { clickable_ = clickable; }
    bool IsClickable() const { return clickable_; }
    void SetClickData(int v1, int v2, int v3) {
        v1_ = v1;
        v2_ = v2;
        v3_ = v3;
    }

signals:
    void clicked();
    void clicked_data(int v1, int v2, int v3);
    void mouseRelease();
    void mouseMove(QPoint p);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool clickable_ = false;
    int v1_ = 0;
    int v2_ = 0;
    int v3_ = 0;
};
