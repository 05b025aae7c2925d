// The panel of the measuring tools (distance, perimeter, area) in the Object Inspector: live
// values while a measurement is drawn, the scale ratio with its units, and the note that goes
// before the measured text of the finished comment.
#pragma once

#include <QWidget>

#include "pageview/placingservices.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class DistanceToolDlg : public QWidget, public MeasurementPanel {
    Q_OBJECT
public:
    // The page view's tool numbers of the perimeter and area tools; any other kind is distance.
    enum { Perimeter = 21, Area = 22 };

    explicit DistanceToolDlg(QWidget* parent = nullptr);
    ~DistanceToolDlg() override;

    void SetMeasurementType(int kind);
    int MeasurementType() const { return kind_; }

    // Points come from the page view in page points (1/72 inch), already free of the zoom.
    void SetCursorPosition(const QPointF& point) override;
    void UpdateDistance(const QPointF& from, const QPointF& to) override;
    // The placed points followed by the cursor point: the placed sides and the one being drawn.
    void UpdatePerimeter(const QList<QPointF>& points) override;
    void UpdateArea(const QList<QPointF>& points, double zoom) override;
    QString GetLabelText() override;
    // The text drawn beside the cursor: the shown value with three decimals and its unit.
    QString GetValueText() const override;

    // The number of whole points inside the polygon (even-odd), counted row by row.
    static qint64 LatticeArea(const QList<QPointF>& points);

public slots:
    void ChangeMeasurementUnit(int index);

private:
    void LoadSettings();
    void SaveSettings();
    // A length in points in the unit of the box (pt, in, mm, ft).
    static double Convert(double points, int unit);
    double Scale() const;
    QDoubleSpinBox* ShownValueBox() const;

    int kind_ = 0;
    QLabel* title_ = nullptr;
    QLabel* valueTitle_ = nullptr;
    QDoubleSpinBox* distance_ = nullptr;
    QDoubleSpinBox* value_ = nullptr;
    QSpinBox* angle_ = nullptr;
    QDoubleSpinBox* x_ = nullptr;
    QDoubleSpinBox* y_ = nullptr;
    QDoubleSpinBox* scaleFirst_ = nullptr;
    QComboBox* unitFirst_ = nullptr;
    QDoubleSpinBox* scaleSecond_ = nullptr;
    QComboBox* unitSecond_ = nullptr;
    QLineEdit* note_ = nullptr;
};
