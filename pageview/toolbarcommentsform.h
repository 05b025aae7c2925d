// The small rounded toolbar that floats next to the pointer over the pages: after a text
// selection it offers copy, highlight, underline and strike-out; after a click on a comment it
// offers four quick colours, a colour picker, open and delete. It changes nothing itself: every
// button closes the toolbar and emits a signal the page view acts on. It grows in when shown,
// turns translucent 500 ms after the pointer has left it and shrinks away 1000 ms later.
#pragma once

#include <QColor>
#include <QWidget>

class QColorDialog;
class QFrame;
class QGridLayout;
class QTimer;
class QToolButton;

class ToolBarCommentsForm : public QWidget {
    Q_OBJECT
public:
    enum Mode { TextSelection = 0, Comment = 1 };

    ToolBarCommentsForm(QWidget* parent, int mode, QColor colour);
    ~ToolBarCommentsForm() override;

    // Starts the countdown to fading when the pointer is no longer over the toolbar.
    void StartHideTimer();
    // Stops the countdown and makes the toolbar opaque.
    void KeepVisible();

    int GetMode() const { return mode; }
    bool IsFading() const { return fading; }
    bool IsHideArmed() const { return hideArmed; }
    QTimer* HideTimer() const { return hideTimer; }
    QColorDialog* ColourDialog() const { return colourDialog; }
    // The four quick colours of the comment toolbar.
    static QColor QuickColour(int i);

signals:
    void Copy();
    void Delete();
    void Open();
    void Highlight();
    void StrikeOut();
    void Underline();
    void ColorChange(QColor color);

public slots:
    void HideEvent();
    void toolButton_Copy();
    void toolButton_Highlight();
    void toolButton_StrikeOut();
    void toolButton_Underline();
    void toolButton_Delete();
    void toolButton_Open();
    void toolButton_Color();
    void toolButton_Color_1();
    void toolButton_Color_2();
    void toolButton_Color_3();
    void toolButton_Color_4();
    void currentColorChanged(QColor color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ApplyOpaqueStyle();
    void ApplyTranslucentStyle();
    void ApplyStyle(const QString& dark, const QString& light);
    void Finish();
    void PickQuick(int i);

    QGridLayout* outerLayout = nullptr;
    QFrame* mainFrame = nullptr;
    QToolButton *highlightButton = nullptr, *underlineButton = nullptr, *strikeOutButton = nullptr,
                *copyButton = nullptr, *colourButtons[4] = {nullptr, nullptr, nullptr, nullptr},
                *currentColourButton = nullptr;
    QFrame *separator1 = nullptr, *separator2 = nullptr, *separator3 = nullptr;
    QTimer* hideTimer = nullptr;
    bool hideArmed = true;
    bool fading = false;
    QColor colour;
    QColorDialog* colourDialog = nullptr;
    int mode = TextSelection;
};
