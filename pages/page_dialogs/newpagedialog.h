// The size, orientation, margins, number and position of blank pages: Insert Blank Pages on a
// document, and File > New with the position hidden. Every choice is remembered.
#pragma once

#include <QDialog>

#include "engine/core/fx_coordinates.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPageSizeComboBox;
class QRadioButton;
class QSpinBox;

class NewPageDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewPageDialog(QWidget* parent);
    ~NewPageDialog() override;

    // Lengths in points; position 1 before the current page, 2 after it, 3 before the first,
    // 4 after the last. The box is left, right, bottom, top (the whole page without margins).
    void GetInsertOptions(int& position, float& width, float& height, CFX_FloatRect& box, int& count);
    void GetPageSize(float& width, float& height, int& count, CFX_FloatRect& box);
    void HidePosition();
    void ApplyStandardSize();
    void SaveSettings();

    // A content box that can be written: not empty, not inverted and inside the page.
    static bool IsUsableBox(float width, float height, const CFX_FloatRect& box);

public slots:
    void cb_pageSize(int index);
    void cb_orientation(int index);
    void comboBox_units(int index);
    void valueChangeW(double value);
    void valueChangeH(double value);
    void pb_ok();

private:
    void ReadBack(float& width, float& height, int& count, CFX_FloatRect& box);
    void SizeTyped(double& stored, double value);

    bool updating_ = false;
    int unit_ = 0;
    int orientation_ = 0;
    double width_ = 0;
    double height_ = 0;

    QPageSizeComboBox* cb_pageSize_ = nullptr;
    QComboBox* cb_orientation_ = nullptr;
    QDoubleSpinBox* sp_width = nullptr;
    QDoubleSpinBox* sp_height = nullptr;
    QComboBox* comboBox_inch = nullptr;
    QGroupBox* groupBox_contents_size = nullptr;
    QDoubleSpinBox* spinBox_left = nullptr;
    QDoubleSpinBox* spinBox_right = nullptr;
    QDoubleSpinBox* spinBox_top = nullptr;
    QDoubleSpinBox* spinBox_bottom = nullptr;
    QGroupBox* groupBox_position = nullptr;
    QRadioButton* radioButton_1 = nullptr;
    QRadioButton* radioButton_2 = nullptr;
    QRadioButton* radioButton_3 = nullptr;
    QRadioButton* radioButton_4 = nullptr;
    QSpinBox* sp_num_pages = nullptr;
};
