#pragma once

#include <QProxyStyle>

#include "app/theme/standardiconcache.h"

// Style of the "Light" and "Dark" looks: Fusion, with the program's menu icon size. With a dark
// palette it draws tool buttons on tool bars, tab shapes and scroll bars itself, in colours made
// for dark backgrounds.
class StyleFusion : public QProxyStyle {
    Q_OBJECT
public:
    StyleFusion(int menuIconSize, int screenDpi);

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

    // Colours of the dark drawing, from the palette of the option being drawn.
    static bool IsDarkPalette(const QPalette& palette);
    static QColor ButtonColor(const QPalette& palette);
    static QColor OutlineColor(const QPalette& palette);
    static QColor HoverFillColor(const QPalette& palette);
    static QColor MergedColors(const QColor& a, const QColor& b, int factor);

private:
    StandardIconCache standardIcons_;
    void DrawDarkToolButton(const QStyleOptionComplex* option,
                            QPainter* painter,
                            const QWidget* widget) const;
    void DrawDarkScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void DrawDarkTabShape(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;

    int menuIconSize_;
    int screenDpi_;
};
