#pragma once

#include <QProxyStyle>

#include "app/theme/standardiconcache.h"

// The system look of the "Default" style: a proxy over the platform's own style that paints the
// tool bars, the menu bar and the menus in flat, lightly shaded panels. The colour theme picks
// the panel colours (0 the standard theme, taken from the palette).
class QtDotNetStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit QtDotNetStyle(int colorTheme = 0);

    int ColorTheme() const { return colorTheme_; }

    void drawPrimitive(PrimitiveElement element,
                       const QStyleOption* option,
                       QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element,
                     const QStyleOption* option,
                     QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control,
                            const QStyleOptionComplex* option,
                            QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric,
                    const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    // Made once per icon (see app/theme/standardiconcache.h).
    QIcon standardIcon(StandardPixmap standardIcon,
                       const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    StandardIconCache standardIcons_;
    int colorTheme_;
};
