/*
 * Computes tick and selection positions in pixels and paints them. Configure supplies the grid,
 * SetZoom the scale and SetSelectionRect the marked area; nothing is drawn until Configure has run
 * and the zoom is above zero. paintEvent takes its positions from Ticks and SelectionMarks, so
 * those that callers read match those painted. Ticks asks MinorLabelsFit once per call whether the
 * small labels have room, and both get label text from ValueText.
 */
#include "app/widgets/qpageruler.h"

#include <QPainter>
#include <QTextOption>

namespace {

QFont RulerFont(const QFont& base, int pointSize, int weight) {
    QFont font = base;
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

qPageRuler::qPageRuler(QWidget* parent, int thickness, bool vertical)
    : QWidget(parent), vertical_(vertical), thickness_(thickness) {}

void qPageRuler::Configure(double stepX,
                           double stepY,
                           int subdivisions,
                           double offsetX,
                           double offsetY,
                           double unitFactor,
                           const QString& unitName) {
    // The unit name is left out of the comparison because nothing painted depends on it.
    const bool changed = stepX != stepX_ || stepY != stepY_ || subdivisions != subdivisions_ ||
                         offsetX != offsetX_ || offsetY != offsetY_ || unitFactor != unitFactor_;
    stepX_ = stepX;
    stepY_ = stepY;
    subdivisions_ = subdivisions;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    unitFactor_ = unitFactor;
    unitName_ = unitName;
    configured_ = true;
    if (changed)
        update();
}

void qPageRuler::SetZoom(double zoom) {
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    update();
}

void qPageRuler::SetSelectionRect(const QRectF& rect) {
    selection_ = rect;
    update();
}

// Turns a pixel distance back into grid units by undoing the zoom and the unit factor: position
// 150, origin 50, factor 2 and zoom 5 give 100 / 2 / 5 = 10.
QString qPageRuler::ValueText(double position, double origin) const {
    return QString::number((position - origin) / unitFactor_ / zoom_, 'g', 6);
}

bool qPageRuler::MinorLabelsFit() const {
    const double s = zoom_ * (vertical_ ? stepY_ : stepX_);
    // A vertical ruler's origin lies thickness_ + 1 pixels further down; Ticks and SelectionMarks
    // must use the same shift to stay aligned.
    const double o = vertical_ ? thickness_ + 1 + zoom_ * offsetY_ : zoom_ * offsetX_;
    const int extent = vertical_ ? height() : width();
    if (!(s > 0))
        return false;
    // The widest label is the one of the last tick inside the widget.
    double last = o;
    for (int k = 1; o + k * s < extent; ++k)
        last = o + k * s;
    QTextOption option;
    if (vertical_)
        option.setAlignment(Qt::AlignRight);
    const QFontMetricsF metrics(RulerFont(font(), 6, QFont::Normal));
    const QRectF box = metrics.boundingRect(QRectF(QPointF(1, 1), QPointF(100, 100)), int(option.alignment()),
                                            ValueText(last, o));
    return zoom_ * stepX_ > box.width() + 4 && zoom_ * stepY_ > box.height() + 4;
}

QVector<qPageRuler::Tick> qPageRuler::Ticks() const {
    QVector<Tick> ticks;
    // Written as a negation so that a NaN zoom also ends here.
    if (!configured_ || !(zoom_ > 0))
        return ticks;
    const double s = zoom_ * (vertical_ ? stepY_ : stepX_);
    if (!(s > 0))
        return ticks;  // a zero or negative step would never reach the end of the ruler
    const double o = vertical_ ? thickness_ + 1 + zoom_ * offsetY_ : zoom_ * offsetX_;
    const int extent = vertical_ ? height() : width();
    const int n = subdivisions_;
    const bool minorLabels = MinorLabelsFit();
    for (int k = 1; o + k * s < extent; ++k) {
        Tick tick;
        tick.position = o + k * s;
        tick.counter = k;
        // The zero test comes first because k % 0 is undefined. With n = 0 no tick is major, and
        // the minor branch then skips them all.
        tick.major = n != 0 && k % n == 0;
        if (tick.major) {
            // With n = 5, a step of 5 pixels puts major ticks 25 apart and labels each; a step of
            // 3 puts them 15 apart, so only k = 10, 20, 30 and so on get a label.
            tick.labelled = n * s > 20 || (n * s < 20 && k % 10 == 0);
        } else {
            if (!(s > 3 && n > 1))
                continue;
            tick.labelled = minorLabels;
        }
        tick.label = ValueText(tick.position, o);
        ticks.append(tick);
    }
    return ticks;
}

QVector<int> qPageRuler::SelectionMarks() const {
    QVector<int> marks;
    // QRectF::isValid needs a width and a height above zero, so an empty selection gives no marks.
    if (!configured_ || !(zoom_ > 0) || !selection_.isValid())
        return marks;
    if (vertical_) {
        // Selection coordinates take no grid offset and are truncated to whole pixels: top 10 at
        // zoom 2 and thickness 20 gives 41.
        marks << int(selection_.top() * zoom_ + thickness_ + 1)
              << int(selection_.bottom() * zoom_ + thickness_ + 1);
    } else {
        marks << int(selection_.left() * zoom_) << int(selection_.right() * zoom_);
    }
    return marks;
}

void qPageRuler::paintEvent(QPaintEvent*) {
    if (!configured_ || !(zoom_ > 0))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const double t = thickness_;
    const QFont majorFont = RulerFont(font(), 8, QFont::Bold);
    const QFont minorFont = RulerFont(font(), 6, QFont::Normal);

    for (const Tick& tick : Ticks()) {
        const double p = tick.position;
        painter.setPen(QPen(tick.major ? QColor(Qt::black) : QColor(Qt::lightGray), tickPenWidth_));
        if (vertical_) {
            // With a thickness of 20, major ticks run from 24 to 30 and minor ones from 27 to 30,
            // so both end at the same edge.
            painter.drawLine(QPointF((tick.major ? 1.2 : 1.35) * t, p), QPointF(1.5 * t, p));
        } else {
            painter.drawLine(QPointF(p, (tick.major ? 0.8 : 0.9) * t), QPointF(p, t + 1));
        }
        if (!tick.labelled)
            continue;
        painter.setPen(Qt::black);
        painter.setFont(tick.major ? majorFont : minorFont);
        const QFontMetricsF metrics(painter.font());
        if (vertical_) {
            const double right = (tick.major ? 1.2 : 1.35) * t - 3;
            // The tall rectangle serves only to measure the text; the box ends 3 pixels short of
            // the tick and is then centred on it.
            QRectF box =
                metrics.boundingRect(QRectF(0, p, right, 1000), Qt::AlignRight | Qt::AlignTop, tick.label);
            box.moveTop(p - box.height() / 2);
            if (box.bottom() > height())
                continue;  // a label cut by the ruler's end would be unreadable
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop, tick.label);
        } else {
            const double w = metrics.horizontalAdvance(tick.label);
            if (p + w / 2 > width())
                continue;  // a label cut by the ruler's end would be unreadable
            painter.drawText(QPointF(p - w / 2, (tick.major ? 0.7 : 0.8) * t), tick.label);
        }
    }

    const QVector<int> marks = SelectionMarks();
    if (!marks.isEmpty()) {
        painter.setPen(QPen(Qt::red, 1));
        for (int m : marks) {
            if (vertical_)
                painter.drawLine(0, m, int(1.5 * t), m);
            else
                painter.drawLine(m, 0, m, int(t));
        }
    }
}
