/*
 * Draws the tool bar panel and the empty part of the menu bar from the option's palette, and hands
 * the other drawing calls to the proxied style. A few metrics are fixed here so that the tool bars
 * and the menu bar sit tight. Standard icons are asked of the cache the style holds, which gets
 * the style itself along with the request.
 */
#include "app/theme/dotnetstyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

QtDotNetStyle::QtDotNetStyle(int colorTheme) : QProxyStyle(), colorTheme_(colorTheme) {}

void QtDotNetStyle::drawPrimitive(PrimitiveElement element,
                                  const QStyleOption* option,
                                  QPainter* painter,
                                  const QWidget* widget) const {
    // Rectangle and palette are read from the option, so a call without one goes on to the base
    // style.
    if (element == PE_PanelToolBar && option) {
        const QColor window = option->palette.color(QPalette::Window);
        QLinearGradient gradient(option->rect.topLeft(), option->rect.bottomLeft());
        // The factors are percentages of the colour's brightness: a window value of 208 shades
        // from about 216 at the top to 200 at the bottom.
        gradient.setColorAt(0, window.lighter(104));
        gradient.setColorAt(1, window.darker(104));
        painter->fillRect(option->rect, gradient);
        painter->setPen(window.darker(115));
        // QRect's bottom edge lies inside the rectangle, so the line covers the last pixel row of
        // the gradient and needs no extra height.
        painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void QtDotNetStyle::drawControl(ControlElement element,
                                const QStyleOption* option,
                                QPainter* painter,
                                const QWidget* widget) const {
    if (element == CE_MenuBarEmptyArea && option) {
        painter->fillRect(option->rect, option->palette.color(QPalette::Window));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void QtDotNetStyle::drawComplexControl(ComplexControl control,
                                       const QStyleOptionComplex* option,
                                       QPainter* painter,
                                       const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int QtDotNetStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_ToolBarItemSpacing:
            // These metrics ignore the option and the widget.
            return 1;
        case PM_ToolBarFrameWidth:
        case PM_MenuBarPanelWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QIcon QtDotNetStyle::standardIcon(StandardPixmap standardIcon,
                                  const QStyleOption* option,
                                  const QWidget* widget) const {
    return standardIcons_.Icon(this, standardIcon, option, widget);
}
