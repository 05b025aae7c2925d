/*
 * Draws dark variants of tool buttons, scroll bars and tab shapes on top of Qt's Fusion style, and
 * passes everything else on to it. The choice is made for each call from the palette in the style
 * option, not from a global setting, so a widget with a light palette keeps the plain Fusion look
 * inside a dark program. The two draw overrides check the option's type where their painters rely
 * on it, and those painters take their colours from the same palette through the static colour
 * helpers. Each painter leaves the QPainter's state as it found it.
 */
#include "app/theme/stylefusion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// White at alpha 30 of 255, about 12 percent, so it brightens whatever fill lies under it and
// suits any palette. It has to be drawn after the fill.
const QColor kInnerContrastLine(255, 255, 255, 30);

enum class Chevron { Up, Down, Left, Right };

// Strokes an open two-line arrow at fixed pixel offsets from the top left of `rect`; the
// rectangle's size plays no part. For a rectangle at (100, 20), Up runs (105, 28), (108, 25),
// (111, 28). Callers centre it by shifting the rectangle they pass. Their pen and brush survive
// the call.
void DrawChevron(QPainter* painter, const QRect& rect, Chevron direction) {
    QPen pen(QBrush(Qt::lightGray, Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPointF a, b, c;
    switch (direction) {
        case Chevron::Up:
            a = {5, 8}, b = {8, 5}, c = {11, 8};
            break;
        case Chevron::Down:
            a = {5, 5}, b = {8, 8}, c = {11, 5};
            break;
        case Chevron::Right:
            a = {8, 4}, b = {11, 7}, c = {8, 10};
            break;
        case Chevron::Left:
            a = {9, 4}, b = {6, 7}, c = {9, 10};
            break;
    }
    const QPointF origin = rect.topLeft();
    QPainterPath path(origin + a);
    path.lineTo(origin + b);
    path.lineTo(origin + c);
    painter->save();
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

}  // namespace

// The proxy owns the Fusion style made here. Both sizes are fixed for the life of the style: a
// menu icon size of 0 or less leaves Fusion's own size in force, and the DPI only decides whether
// scroll bar arrows are drawn.
StyleFusion::StyleFusion(int menuIconSize, int screenDpi)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
      menuIconSize_(menuIconSize),
      screenDpi_(screenDpi) {
    // Code that tells styles apart by object name sees the proxy as Fusion.
    setObjectName(QStringLiteral("Fusion"));
}

// All three channels must be below 128: (127, 127, 127) is dark, while a deep blue such as (0, 0,
// 200) is not.
bool StyleFusion::IsDarkPalette(const QPalette& palette) {
    const QColor w = palette.color(QPalette::Window);
    return w.red() < 128 && w.green() < 128 && w.blue() < 128;
}

QColor StyleFusion::ButtonColor(const QPalette& palette) {
    QColor button = palette.color(palette.currentColorGroup(), QPalette::Button);
    // A weighted brightness; the weights 11, 16 and 5 add up to 32, so the result stays within 0
    // to 255.
    const int gray = (11 * button.red() + 16 * button.green() + 5 * button.blue()) / 32;
    // The darker the button, the stronger the lift: a gray of 53 gives (180 - 53) / 6 = 21 and so
    // lighter(121). From 174 upwards the minimum of 1 holds, since a negative step would make
    // lighter() darken the colour.
    button = button.lighter(100 + qMax(1, (180 - gray) / 6));
    button.setHsv(button.hue(), int(button.saturation() * 0.75), button.value());
    button.setAlpha(255);
    return button;
}

QColor StyleFusion::OutlineColor(const QPalette& palette) {
    // A textured window brush has no single colour to darken, so a translucent black is used that
    // works over any texture.
    if (palette.brush(palette.currentColorGroup(), QPalette::Window).style() == Qt::TexturePattern)
        return QColor(0, 0, 0, 160);
    return palette.color(palette.currentColorGroup(), QPalette::Window).darker(140);
}

QColor StyleFusion::HoverFillColor(const QPalette& palette) {
    return palette.color(palette.currentColorGroup(), QPalette::Window).lighter(150);
}

// Mixes `factor` percent of `a` with the rest of `b`, keeping the alpha of `a`. A factor above 100
// moves past `a`, away from `b`: 118 and 100 at 180 give 212 - 80 = 132. Such results can leave
// the colour range, hence the bounds on each channel.
QColor StyleFusion::MergedColors(const QColor& a, const QColor& b, int factor) {
    QColor merged = a;
    merged.setRed(qBound(0, a.red() * factor / 100 + b.red() * (100 - factor) / 100, 255));
    merged.setGreen(qBound(0, a.green() * factor / 100 + b.green() * (100 - factor) / 100, 255));
    merged.setBlue(qBound(0, a.blue() * factor / 100 + b.blue() * (100 - factor) / 100, 255));
    return merged;
}

int StyleFusion::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // PM_SmallIconSize is asked for by many kinds of widget; the test of the option's type limits
    // the special size to menu items.
    if (metric == PM_SmallIconSize && option && option->type == QStyleOption::SO_MenuItem &&
        menuIconSize_ > 0)
        return menuIconSize_;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void StyleFusion::drawComplexControl(ComplexControl control,
                                     const QStyleOptionComplex* option,
                                     QPainter* painter,
                                     const QWidget* widget) const {
    if (option && IsDarkPalette(option->palette)) {
        if (control == CC_ToolButton && widget && qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            const auto* toolButton = qobject_cast<const QToolButton*>(widget);
            const bool onToolBar = qobject_cast<const QToolBar*>(widget->parentWidget()) != nullptr;
            const bool checkable = toolButton && toolButton->isCheckable();
            const bool hovered = (option->state & State_MouseOver) && (option->state & State_Enabled);
            // Only highlighted buttons are drawn here. One at rest, or one that is neither on a
            // tool bar nor checkable, goes to Fusion. A disabled button does not count as hovered
            // but still comes here when it is on.
            if ((onToolBar || checkable) && (hovered || (option->state & State_On))) {
                DrawDarkToolButton(option, painter, widget);
                return;
            }
        } else if (control == CC_ScrollBar && qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            DrawDarkScrollBar(option, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void StyleFusion::DrawDarkToolButton(const QStyleOptionComplex* option,
                                     QPainter* painter,
                                     const QWidget* widget) const {
    // Not null: drawComplexControl has made the same cast before calling.
    const auto* opt = qstyleoption_cast<const QStyleOptionToolButton*>(option);
    const QRect rect = subControlRect(CC_ToolButton, opt, SC_ToolButton, widget);
    const auto* toolButton = qobject_cast<const QToolButton*>(widget);
    const bool checked = toolButton && toolButton->isChecked();
    const bool enabled = toolButton ? toolButton->isEnabled() : true;
    const bool pressed = opt->state & (State_Sunken | State_On);
    const QColor hoverFill = HoverFillColor(opt->palette);
    const QColor highlight = opt->palette.color(QPalette::Highlight);

    painter->save();
    // The first match wins. A checked button normally has State_On as well, which counts as
    // pressed, so checked must be tested first or the button would get the solid highlight fill
    // instead of the hover fill.
    if (!enabled) {
        painter->setPen(Qt::darkGray);
    } else if (checked) {
        painter->setPen(QPen(highlight, 1));
        painter->setBrush(hoverFill);
    } else if (pressed) {
        painter->setPen(QPen(highlight, 1));
        painter->setBrush(QBrush(highlight, Qt::SolidPattern));
    } else {
        painter->setPen(QPen(QColor(0x3e, 0x3e, 0x40), 1));
        painter->setBrush(hoverFill);
    }
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle's size, so a
    // 24 by 24 button gets a frame 23 wide and 24 high.
    painter->drawRect(rect.adjusted(0, 0, -2, -1));
    painter->restore();

    // The option is const, so the inset and the cleared feature go into a copy. Without the Arrow
    // feature the label shows the button's icon and text.
    QStyleOptionToolButton label = *opt;
    const int frame = pixelMetric(PM_DefaultFrameWidth, opt, widget);
    label.rect = rect.adjusted(frame, frame, -frame, -frame);
    label.features &= ~QStyleOptionToolButton::Arrow;
    drawControl(CE_ToolButtonLabel, &label, painter, widget);

    if (opt->subControls & SC_ToolButtonMenu) {
        const QRect menu = proxy()->subControlRect(CC_ToolButton, opt, SC_ToolButtonMenu, widget);
        painter->save();
        painter->setPen(QColor(0x3e, 0x3e, 0x40));
        painter->setBrush(hoverFill);
        // Starts two pixels early to share an edge with the button's frame: for a button part over
        // columns 0 to 19, that frame ends at column 18, and the menu part starting at 20 is
        // framed from 18.
        painter->drawRect(menu.adjusted(-2, 0, -1, -1));
        painter->restore();
        QStyleOption arrow = *opt;
        arrow.rect = menu.adjusted(2, 3, -2, -2);
        drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }
}

void StyleFusion::DrawDarkScrollBar(const QStyleOptionComplex* option,
                                    QPainter* painter,
                                    const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const bool rightToLeft = bar->direction == Qt::RightToLeft;
    const QColor button = ButtonColor(bar->palette);
    const QColor gradientStart = button.lighter(118);
    QColor alphaOutline = OutlineColor(bar->palette);
    alphaOutline.setAlpha(180);
    // With a factor of 180 this is lighter than both colours it is made from.
    const QColor middle = MergedColors(gradientStart, button, 180);

    painter->save();
    const QRect subLine = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSubLine, widget);
    const QRect addLine = subControlRect(CC_ScrollBar, bar, SC_ScrollBarAddLine, widget);
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    const QRect groove = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
    const QRect& r = bar->rect;

    // A gradient over the bar's thickness: top to bottom for a horizontal bar, left to right for a
    // vertical one.
    auto across = [horizontal](const QRect& rect) {
        return horizontal ? QLinearGradient(rect.center().x(), rect.top(), rect.center().x(), rect.bottom())
                          : QLinearGradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    };

    if (bar->subControls & SC_ScrollBarGroove) {
        painter->save();
        QLinearGradient g = across(r);
        g.setColorAt(0, button.darker(107));
        g.setColorAt(0.1, button.darker(105));
        g.setColorAt(0.9, button.darker(105));
        g.setColorAt(1, button.darker(107));
        painter->fillRect(r, g);
        painter->setPen(alphaOutline);
        if (horizontal)
            painter->drawLine(r.topLeft(), r.topRight());
        else
            painter->drawLine(r.topLeft(), r.bottomLeft());
        QColor faint = alphaOutline;
        faint.setAlpha(40);
        painter->setPen(faint);
        painter->setBrush(Qt::NoBrush);
        // The clip cuts off the right and bottom edges of the rectangle drawn next, leaving faint
        // lines at the left and top. The save and restore around the groove keep this clip from
        // the slider and the buttons.
        painter->setClipRect(groove.adjusted(1, 0, -1, -3));
        painter->drawRect(groove.adjusted(1, 0, -1, -1));
        painter->restore();
    }

    QLinearGradient normal = across(slider);
    normal.setColorAt(0, middle.lighter(108));
    normal.setColorAt(1, middle);
    QLinearGradient highlighted = across(slider);
    highlighted.setColorAt(0, middle.darker(102));
    highlighted.setColorAt(1, middle.lighter(102));

    // These two describe the bar as a whole; activeSubControls tells which part is meant, so each
    // part below tests both.
    const bool sunken = bar->state & State_Sunken;
    const bool hovered = bar->state & State_MouseOver;

    if (bar->subControls & SC_ScrollBarSlider) {
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        painter->setPen(alphaOutline);
        if (sunken && active)
            painter->setBrush(QBrush(middle, Qt::SolidPattern));
        else if (hovered && active)
            painter->setBrush(highlighted);
        else
            painter->setBrush(normal);
        // The outline's far long edge lies beyond the slider: for a horizontal one over rows 0 to
        // 15, it falls on row 17.
        painter->drawRect(horizontal ? slider.adjusted(-1, 0, 0, 1) : slider.adjusted(0, -1, 1, 0));
        painter->setPen(kInnerContrastLine);
        painter->drawRect(horizontal ? slider.adjusted(0, 1, -1, -1) : slider.adjusted(1, 0, -1, -1));
    }

    // DrawChevron does not scale its offsets, so the buttons carry arrows only up to 96 DPI; at
    // 120 they have none.
    const bool chevrons = screenDpi_ <= 96;

    if (bar->subControls & SC_ScrollBarSubLine) {
        const bool active = bar->activeSubControls & SC_ScrollBarSubLine;
        if (active && sunken)
            painter->setBrush(QBrush(button, Qt::SolidPattern));
        else if (active)
            painter->setBrush(highlighted);
        else
            painter->setBrush(normal);
        painter->setPen(Qt::NoPen);
        painter->drawRect(horizontal ? subLine.adjusted(0, 1, 0, 0) : subLine.adjusted(1, 0, 0, 0));
        painter->setPen(alphaOutline);
        // The separator spans the slider's thickness but lies on the button's edge facing the
        // slider. Right to left, a horizontal bar has this button at its right end, so that edge
        // is its left one.
        QRect sep = slider;
        if (!horizontal) {
            sep.setBottom(subLine.bottom());
            painter->drawLine(sep.bottomLeft(), sep.bottomRight());
        } else if (!rightToLeft) {
            sep.setRight(subLine.right());
            painter->drawLine(sep.topRight(), sep.bottomRight());
        } else {
            sep.setLeft(subLine.left());
            painter->drawLine(sep.topLeft(), sep.bottomLeft());
        }
        painter->setPen(kInnerContrastLine);
        painter->setBrush(Qt::NoBrush);
        // Stays clear of the separator: for a horizontal button over columns 0 to 15, the right
        // contrast line is at 14 and the separator at 15 when reading left to right.
        painter->drawRect(horizontal ? subLine.adjusted(0, 1, -2, -1) : subLine.adjusted(1, 0, -1, -2));
        if (chevrons) {
            const QRect at = horizontal ? subLine.translated(-2, 0) : subLine.translated(-1, 0);
            DrawChevron(painter, at,
                        !horizontal ? Chevron::Up : (rightToLeft ? Chevron::Right : Chevron::Left));
        }
    }

    if (bar->subControls & SC_ScrollBarAddLine) {
        const bool active = bar->activeSubControls & SC_ScrollBarAddLine;
        if (active && sunken)
            painter->setBrush(QBrush(button, Qt::SolidPattern));
        else if (active)
            painter->setBrush(QBrush(middle, Qt::SolidPattern));
        else
            painter->setBrush(normal);
        painter->setPen(Qt::NoPen);
        painter->drawRect(horizontal ? addLine.adjusted(0, 1, 0, 0) : addLine.adjusted(1, 0, 0, 0));
        painter->setPen(QPen(alphaOutline, 1));
        // As for the other button, but at the opposite end, so the facing edges are swapped.
        QRect sep = slider;
        if (!horizontal) {
            sep.setTop(addLine.top());
            painter->drawLine(sep.topLeft(), sep.topRight());
        } else if (!rightToLeft) {
            sep.setLeft(addLine.left());
            painter->drawLine(sep.topLeft(), sep.bottomLeft());
        } else {
            sep.setRight(addLine.right());
            painter->drawLine(sep.topRight(), sep.bottomRight());
        }
        painter->setPen(kInnerContrastLine);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(addLine.adjusted(1, 1, -1, -1));
        if (chevrons) {
            DrawChevron(painter, addLine.translated(-1, 1),
                        !horizontal ? Chevron::Down : (rightToLeft ? Chevron::Left : Chevron::Right));
        }
    }
    painter->restore();
}

void StyleFusion::drawControl(ControlElement element,
                              const QStyleOption* option,
                              QPainter* painter,
                              const QWidget* widget) const {
    if (element == CE_TabBarTabShape && option && IsDarkPalette(option->palette)) {
        DrawDarkTabShape(option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void StyleFusion::DrawDarkTabShape(const QStyleOption* option,
                                   QPainter* painter,
                                   const QWidget* widget) const {
    painter->save();
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
    if (!tab) {
        painter->restore();
        return;
    }
    // Each tab but the last is widened to the right by the overlap, to reach under its neighbour.
    // In a right-to-left horizontal bar the rightmost tab is the one at the beginning, so that one
    // counts as last.
    const bool rtlHorizontal = tab->direction == Qt::RightToLeft &&
                               (tab->shape == QTabBar::RoundedNorth || tab->shape == QTabBar::RoundedSouth);
    const QStyleOptionTab::TabPosition last =
        rtlHorizontal ? QStyleOptionTab::Beginning : QStyleOptionTab::End;
    const bool noOverlap = tab->position == QStyleOptionTab::OnlyOneTab || tab->position == last;
    const int overlap = noOverlap ? 0 : pixelMetric(PM_TabBarTabOverlap, option, widget);
    QRect rect = option->rect.adjusted(0, 0, overlap, 0);

    painter->setPen(option->palette.color(QPalette::Shadow));
    QTransform transform;
    // The drawing below is for a tab on the north side; the transform carries it to the others.
    // South mirrors it top to bottom: at height 30, row 0 lands on row 29. West swaps x and y, and
    // East also mirrors the result, putting the top edge at the right.
    switch (tab->shape) {
        case QTabBar::RoundedNorth:
            break;
        case QTabBar::RoundedSouth:
            transform.rotate(180);
            transform.translate(0, 1 - rect.height());
            transform.scale(-1, 1);
            break;
        case QTabBar::RoundedWest:
            transform.rotate(270);
            transform.scale(-1, 1);
            break;
        case QTabBar::RoundedEast:
            transform.rotate(90);
            transform.translate(0, 1 - rect.width());
            break;
        default:
            // Other shapes go to Fusion, with the painter restored first so that it does not get
            // the pen set above. Calling this class's own drawControl instead would come back here
            // without end.
            painter->restore();
            QProxyStyle::drawControl(CE_TabBarTabShape, option, painter, widget);
            return;
    }
    // Combined with the painter's transform, not replacing it, so that an offset already set still
    // counts.
    painter->setTransform(transform, true);
    if (tab->shape == QTabBar::RoundedWest || tab->shape == QTabBar::RoundedEast)
        rect = QRect(rect.y(), rect.x(), rect.height(), rect.width());

    painter->setRenderHint(QPainter::Antialiasing, true);
    // Puts one-pixel antialiased lines on pixel centres; on whole coordinates they would blur over
    // two pixels.
    painter->translate(0.5, 0.5);

    const QPalette& palette = option->palette;
    QColor frameColor;
    if (tab->features & QStyleOptionTab::HasFrame) {
        frameColor = palette.window().style() == Qt::TexturePattern ? QColor(255, 255, 255, 8)
                                                                    : ButtonColor(palette).lighter(104);
    } else {
        frameColor = palette.color(QPalette::Window);
    }
    const QColor outline = OutlineColor(palette);
    const bool selected = option->state & State_Selected;

    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    QLinearGradient outlineGradient(rect.topLeft(), rect.bottomLeft());
    QPen pen(outline.lighter(110));
    if (!selected) {
        fill.setColorAt(0, frameColor.darker(108));
        fill.setColorAt(0.85, frameColor.darker(108));
        fill.setColorAt(1, frameColor.darker(116));
    } else {
        fill.setColorAt(0, frameColor.lighter(134));
        fill.setColorAt(1, frameColor.lighter(114));
        outlineGradient.setColorAt(1, outline);
        pen = QPen(QBrush(outlineGradient), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    }
    painter->setPen(pen);

    // An unselected tab starts two pixels lower, so the selected one stands out. Both reach three
    // pixels below the tab, where the clip hides their lower rounded corners: for rows 0 to 29 the
    // outline ends at 32, while the clip ends at row 27 when selected and 26 otherwise.
    const QRect shape = selected ? rect.adjusted(0, 0, 0, 3) : rect.adjusted(0, 2, 0, 3);
    painter->save();
    painter->setClipRect(selected ? rect.adjusted(-1, -1, 1, -2) : rect.adjusted(-1, -1, 1, -3));
    painter->setBrush(fill);
    painter->drawRoundedRect(shape.adjusted(0, 0, -1, -1), 2, 2);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(kInnerContrastLine);
    painter->drawRoundedRect(shape.adjusted(1, 1, -2, -1), 2, 2);
    painter->restore();

    if (selected) {
        painter->fillRect(rect.left() + 1, rect.bottom() - 1, rect.width() - 2, rect.bottom() - 1,
                          frameColor);
        // These points lie on a row the clip above left out. They come after the fill in the frame
        // colour, which would cover the two at the right.
        painter->fillRect(QRect(rect.bottomRight() + QPoint(-2, -1), QSize(1, 1)), kInnerContrastLine);
        painter->fillRect(QRect(rect.bottomLeft() + QPoint(0, -1), QSize(1, 1)), kInnerContrastLine);
        painter->fillRect(QRect(rect.bottomRight() + QPoint(-1, -1), QSize(1, 1)), kInnerContrastLine);
    }
    painter->restore();
}

QIcon StyleFusion::standardIcon(StandardPixmap standardIcon,
                                const QStyleOption* option,
                                const QWidget* widget) const {
    // The cache's icons ask this proxy's base style for the real picture, not this method, so the
    // call does not loop.
    return standardIcons_.Icon(this, standardIcon, option, widget);
}
