// Page Layout and the crop tool's dialog: the page box (MediaBox) and content box (CropBox) of a
// set of pages, shown in the current page's displayed orientation, with an optional scaling of
// the contents with the size change.
#pragma once

#include <QDialog>
#include <QList>

#include "engine/core/fx_coordinates.h"

class PageRangeWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPageSizeComboBox;

class PageLayoutDialog : public QDialog {
    Q_OBJECT
public:
    PageLayoutDialog(const QList<int>& pages, QWidget* parent, int pageCount, int currentPage);

    // The current page's boxes (unrotated, points) and its rotation in quarter turns.
    void SetPageBoxes(const CFX_FloatRect& pageBox, const CFX_FloatRect& contentBox, int pageCount, int rotation);
    void SetPreviewImage(const QImage& image);
    void GetPageBoxes(CFX_FloatRect& pageBox, CFX_FloatRect& contentBox);
    QList<int> GetPages() const;
    bool IsScaleContents() const;
    bool IsMaintainAspectRatio() const;
    void done(int result) override;

    // The shown edges (left, top, right, bottom) and margins (left, top, right, bottom) of boxes
    // at a rotation, and the boxes back from them; used both ways.
    static void BoxesToShown(const CFX_FloatRect& page, const CFX_FloatRect& content, int rotation, double edges[4],
                             double margins[4]);
    static void ShownToBoxes(const double edges[4], const double margins[4], int rotation, CFX_FloatRect& page,
                             CFX_FloatRect& content);

public slots:
    void pageSizeChanged();
    void comboBox_Orientation(int index);
    void comboBox_inch(int index);
    void sp_change(double value);

private:
    void ShowValues(const double edges[4], const double margins[4]);
    void ReadValues(double edges[4], double margins[4]) const;
    void SelectSizeFromEdges();

    bool updating_ = false;
    int unit_ = 0;
    int rotation_ = 0;
    QPageSizeComboBox* pageSize_ = nullptr;
    QComboBox* orientation_ = nullptr;
    QDoubleSpinBox* sp_left = nullptr;
    QDoubleSpinBox* sp_top = nullptr;
    QDoubleSpinBox* sp_width = nullptr;
    QDoubleSpinBox* sp_height = nullptr;
    QCheckBox* checkBox_scaleContents = nullptr;
    QCheckBox* checkBox_maintainAspectRatio = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    QDoubleSpinBox* sp_crop_left = nullptr;
    QDoubleSpinBox* sp_crop_top = nullptr;
    QDoubleSpinBox* sp_crop_right = nullptr;
    QDoubleSpinBox* sp_crop_bottom = nullptr;
    QComboBox* comboBox_inch_ = nullptr;
    PageRangeWidget* range_ = nullptr;
    QLabel* preview_ = nullptr;
};
