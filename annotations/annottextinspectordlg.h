// The text property panel ("Format"): font family and size, bold, italic, underline, strike-out,
// alignment, text and text background colour, border style, width and colour, fill colour, the
// callout arrow and the move grip. It holds no annotation: the editors connect to its change
// signals and read or set its values (through the page view's base class).
#pragma once

#include <QDoubleSpinBox>

#include "app/widgets/valuespinbox.h"
#include "pageview/annottextinspectorbase.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QSpinBox;
class QToolButton;
class QtColorComboBox;

// The widgets themselves hold the panel's values; besides them there are just three flags. Signals
// come from the base class, and Qt parent ownership deletes the widgets, so the pointers are never
// deleted by hand.
class AnnotTextInspectorDlg : public AnnotTextInspectorBase {
    Q_OBJECT
public:
    explicit AnnotTextInspectorDlg(QWidget* parent = nullptr);
    ~AnnotTextInspectorDlg() override;

    // Call this before LoadDefaults or SaveDefaults, because it selects the settings group they
    // work on.
    void SetCallout(bool on) override;
    bool IsCallout() const override { return callout; }
    // Page text and comments use different controls; this decides which are visible and changes no
    // values.
    void SetPageTextMode(bool on) override;
    bool IsPageTextMode() const override { return pageTextMode; }
    void LoadDefaults() override;
    // Not part of the base interface, so it needs a pointer to this class.
    void SaveDefaults();

    // The setters display values. Apart from the two arrow setters, they keep the slots below from
    // emitting.
    void SetAlignment(bool left, bool centre, bool right) override;
    void SetTextColor(const QColor& colour) override;
    void SetTextBackColor(const QColor& colour) override;
    void SetFillColor(const QColor& colour) override;
    void SetLineColor(const QColor& colour) override;
    void SetFont(const QFont& font) override;
    void SetFontSize(double points) override;
    void SetBold(bool on) override;
    void SetItalic(bool on) override;
    void SetUnderline(bool on) override;
    void SetStrikethrough(bool on) override;
    void SetBorderStyle(int index) override;
    void SetBorderWidth(int width) override;
    void SetArrowSize(int size) override;
    void SetArrowStyle(int index) override;

    // Returns 0 for left, 1 for centre, 2 for right and -1 for none, the same numbers that
    // textAlignChange carries.
    int GetTextAlignment() const override;
    int GetArrowSize() const override;
    std::shared_ptr<CalloutArrow> GetArrowStyle() const override;
    bool IsBold() const override;
    bool IsItalic() const override;
    QColor GetTextColor() const override;
    QColor GetFillColor() const override;
    QColor GetLineColor() const override;
    QString GetFontFamily() const override;
    double GetFontSize() const override;
    int GetBorderStyle() const override;
    int GetBorderWidth() const override;
    bool IsShowMoveGrip() const override;

private slots:
    // Each slot turns a widget's signal into the matching change signal of the panel, after
    // dropping values that must not be passed on.
    void textFamily(int index);
    void textSize(double value);
    void lineSize(int value);
    void lineStyle(int index);
    void textBold(bool on);
    void textItalic(bool on);
    void textUnderline(bool on);
    void textStrikethrough(bool on);
    void textColor(QColor col);
    void textColorBack(QColor col);
    void fillColor(QColor col);
    void lineColor(QColor col);
    void MoveGripChange(int val);
    void toolButton_align_left(bool on);
    void toolButton_align_center(bool on);
    void toolButton_align_right(bool on);
    void on_comboBoxArrowStyle_currentIndexChanged(int index);
    void on_spinBoxArrowSize_valueChanged(int size);

private:
    // Checks one alignment button (0, 1, 2) and unchecks the others without signals.
    void CheckAlignment(int which);
    // Needs groupBoxTextFormat, which becomes the button's parent.
    QToolButton* MakeFormatButton(const QString& objectName, const QString& icon);

    QtColorComboBox* textBackColorBox = nullptr;
    QtColorComboBox* textColorBox = nullptr;
    QtColorComboBox* lineColorBox = nullptr;
    QtColorComboBox* fillColorBox = nullptr;
    // True while code changes the widgets. Raise it through Guard, so that an outer guard's state
    // survives an inner one.
    bool updating = false;
    // Selects the callout settings group for loading and saving, and is independent of whether
    // calloutBox is visible.
    bool callout = false;
    // Kept only for IsPageTextMode; loading and saving do not depend on it.
    bool pageTextMode = false;

    QGroupBox* groupBoxBorders = nullptr;
    QSpinBox* spinBoxBorderWidth = nullptr;
    QComboBox* comboBoxBorderStyle = nullptr;
    // Wraps the arrow controls, so one call shows or hides them together.
    QWidget* calloutBox = nullptr;
    QComboBox* comboBoxArrowStyle = nullptr;
    QSpinBox* spinBoxArrowSize = nullptr;
    QCheckBox* checkBoxShowMoveGrip = nullptr;
    QGroupBox* groupBoxTextFormat = nullptr;
    QFontComboBox* fontComboBox = nullptr;
    // Its minimum stands for "Auto" and is neither emitted nor saved.
    FontSizeSpinBox* fontSizeBox = nullptr;
    QToolButton *boldButton = nullptr, *italicButton = nullptr, *underlineButton = nullptr,
                *strikethroughButton = nullptr;
    // Kept exclusive by CheckAlignment, not by a button group.
    QToolButton *alignLeftButton = nullptr, *alignCenterButton = nullptr, *alignRightButton = nullptr;
};
