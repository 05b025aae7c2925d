#include "app/theme/stylewin.h"

StyleWin::StyleWin(int menuIconSize) : QtDotNetStyle(0), menuIconSize_(menuIconSize) {}

int StyleWin::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_SmallIconSize && !widget && menuIconSize_ > 0 && menuIconSize_ != 28 &&
        menuIconSize_ != 56)
        return menuIconSize_;
    // The plain proxy's metrics, not the panel rules of the base style.
    return QProxyStyle::pixelMetric(metric, option, widget);
}
