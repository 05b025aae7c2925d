#pragma once

#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

// The ruler along a page in the document view: ticks in the grid's unit from the grid's origin,
// following the zoom, with red marks at the extent of the selected object.
class qPageRuler : public QWidget {
    Q_OBJECT
public:
    qPageRuler(QWidget* parent, int thickness, bool vertical);

    void Configure(double stepX,
                   double stepY,
                   int subdivisions,
                   double offsetX,
                   double offsetY,
                   double unitFactor,
                   const QString& unitName);
    void SetZoom(double zoom);
    void SetSelectionRect(const QRectF& rect);

    // One tick as the ruler draws it (for the tests and for callers that align to the ticks).
    struct Tick {
        double position;  // pixels along the ruler
        int counter;      // k = 1, 2, ...
        bool major;
        bool labelled;
        QString label;
    };
    // The ticks of the current size and settings; empty while nothing is drawn.
    QVector<Tick> Ticks() const;
    // The pixel positions of the selection marks (two, or none).
    QVector<int> SelectionMarks() const;

    bool IsVertical() const { return vertical_; }
    int Thickness() const { return thickness_; }
    double Zoom() const { return zoom_; }
    QString UnitName() const { return unitName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool MinorLabelsFit() const;
    QString ValueText(double position, double origin) const;

    bool vertical_;
    double stepX_ = 10.0;
    double stepY_ = 10.0;
    int subdivisions_ = 5;
    double offsetX_ = 0.0;
    double offsetY_ = 0.0;
    double tickPenWidth_ = 1.0;
    QString unitName_;
    double unitFactor_ = 1.0;
    double zoom_ = 0.0;
    bool configured_ = false;
    int thickness_;
    QRectF selection_;
};
