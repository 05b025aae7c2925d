#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A busy indicator: a turning ring of rounded lines, the leading one at full strength and the
// lines behind it fading out. Created hidden; start() shows it and turns it, stop() hides it.
class WaitingSpinnerWidget : public QWidget {
    Q_OBJECT
public:
    WaitingSpinnerWidget(QWidget* parent = nullptr,
                         bool centerOnParent = true,
                         bool disableParentWhenSpinning = true);

    void SetColor(const QColor& color) { color_ = color; }
    void SetRoundness(double roundness);
    void SetMinimumTrailOpacity(double opacity) { minimumTrailOpacity_ = opacity; }
    void SetTrailFadePercentage(double percentage) { trailFadePercentage_ = percentage; }
    void SetRevolutionsPerSecond(double revolutions);
    void SetNumberOfLines(int lines);
    void SetLineLength(int length);
    void SetLineWidth(int width);
    void SetInnerRadius(int radius);

    QColor Color() const { return color_; }
    double Roundness() const { return roundness_; }
    double MinimumTrailOpacity() const { return minimumTrailOpacity_; }
    double TrailFadePercentage() const { return trailFadePercentage_; }
    double RevolutionsPerSecond() const { return revolutionsPerSecond_; }
    int NumberOfLines() const { return numberOfLines_; }
    int LineLength() const { return lineLength_; }
    int LineWidth() const { return lineWidth_; }
    int InnerRadius() const { return innerRadius_; }
    int CurrentCounter() const { return currentCounter_; }
    int TimerInterval() const { return timer_->interval(); }
    bool IsSpinning() const { return spinning_; }

    // Colour of a line at a distance behind the leading one (0 the leading line).
    QColor LineColorAt(int distance) const;

public slots:
    void start();
    void stop();
    void rotate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateSize();
    void UpdateTimer();
    void UpdatePosition();

    QColor color_ = Qt::black;
    double roundness_ = 100.0;
    double minimumTrailOpacity_ = 3.141592653589793;
    double trailFadePercentage_ = 80.0;
    double revolutionsPerSecond_ = 1.5707963267948966;
    int numberOfLines_ = 20;
    int lineLength_ = 10;
    int lineWidth_ = 2;
    int innerRadius_ = 10;
    QTimer* timer_;
    bool centerOnParent_;
    bool disableParentWhenSpinning_;
    int currentCounter_ = 0;
    bool spinning_ = false;
};
