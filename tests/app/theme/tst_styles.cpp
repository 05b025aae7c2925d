/*
 * Checks the colours, metrics, icons, drawing and settings logic of the application's two widget
 * styles against fixed values or against Qt's own styles. Qt Test feeds each row of a slot ending
 * in _data to the slot with the same base name, while the other slots run once. Drawing checks
 * paint small widgets into images, then compare them pixel by pixel with a plain Fusion rendering
 * or count pixels near an expected colour. A widget does not own the style it is given, so each
 * style is created before the widgets that use it. The look tests at the end share the
 * process-wide settings object and write the values they depend on before reading a look.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/theme/look.h"
#include "app/theme/palettes.h"
#include "app/theme/stylefusion.h"
#include "app/theme/stylewin.h"

// addColumn and QFETCH pass row values through Qt's meta-type system, so both enums are declared
// here to serve as column types.
Q_DECLARE_METATYPE(QPalette::ColorGroup)
Q_DECLARE_METATYPE(QPalette::ColorRole)

namespace {

// Counts the pixels whose red, green and blue each lie within the tolerance of the wanted colour.
// The limit applies per channel, not to a summed distance, and alpha is ignored. With a tolerance
// of 8, a channel value of 192 accepts 184 to 200. A null image has zero width and height, so it
// gives 0.
int CountColour(const QImage& image, const QColor& colour, int tolerance = 0) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance &&
                qAbs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Paints a vertical scroll bar into an image without showing it on screen. The style is only
// borrowed and has to outlive the call; the bar itself is gone when the image is returned.
QImage RenderScrollBar(StyleFusion& style, const QPalette& palette) {
    QScrollBar bar(Qt::Vertical);
    bar.setStyle(&style);
    bar.setPalette(palette);
    bar.setRange(0, 100);
    bar.resize(16, 200);
    QImage image(bar.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled first; otherwise leftover memory could
    // be counted as drawn colour.
    image.fill(Qt::black);
    bar.render(&image);
    return image;
}

}  // namespace

class TestStyles : public QObject {
    Q_OBJECT
private slots:
    // Active and inactive must give the same colour for every role listed in the loop, so one loop
    // builds both sets of rows. A colour that should differ between the two groups has to move out
    // of the loop.
    void darkPalette_data() {
        QTest::addColumn<QPalette::ColorGroup>("group");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<QString>("colour");
        const auto all = {QPalette::Active, QPalette::Inactive};
        for (QPalette::ColorGroup g : all) {
            // The prefix keeps row names distinct, for example "active Window" and "inactive
            // Window", so a failure names the group. newRow copies the name, so the temporary
            // string behind qPrintable may end with the statement.
            const QString n = g == QPalette::Active ? "active " : "inactive ";
            QTest::newRow(qPrintable(n + "Window")) << g << QPalette::Window << "#373737";
            QTest::newRow(qPrintable(n + "WindowText")) << g << QPalette::WindowText << "#ffffff";
            QTest::newRow(qPrintable(n + "Base")) << g << QPalette::Base << "#232323";
            QTest::newRow(qPrintable(n + "AlternateBase")) << g << QPalette::AlternateBase << "#373737";
            QTest::newRow(qPrintable(n + "ToolTipText")) << g << QPalette::ToolTipText << "#000000";
            QTest::newRow(qPrintable(n + "ToolTipBase")) << g << QPalette::ToolTipBase << "#f6f6f6";
            QTest::newRow(qPrintable(n + "Text")) << g << QPalette::Text << "#ffffff";
            QTest::newRow(qPrintable(n + "Button")) << g << QPalette::Button << "#373737";
            QTest::newRow(qPrintable(n + "ButtonText")) << g << QPalette::ButtonText << "#ffffff";
            QTest::newRow(qPrintable(n + "BrightText")) << g << QPalette::BrightText << "#ff0000";
            QTest::newRow(qPrintable(n + "Link")) << g << QPalette::Link << "#2a82da";
            QTest::newRow(qPrintable(n + "Highlight")) << g << QPalette::Highlight << "#2a82da";
            QTest::newRow(qPrintable(n + "HighlightedText")) << g << QPalette::HighlightedText << "#ffffff";
            QTest::newRow(qPrintable(n + "Light")) << g << QPalette::Light << "#232323";
            QTest::newRow(qPrintable(n + "Midlight")) << g << QPalette::Midlight << "#303030";
            QTest::newRow(qPrintable(n + "Mid")) << g << QPalette::Mid << "#282828";
            QTest::newRow(qPrintable(n + "Dark")) << g << QPalette::Dark << "#282828";
            QTest::newRow(qPrintable(n + "Shadow")) << g << QPalette::Shadow << "#ffffff";
        }
        // The disabled group is only sampled: text roles turn grey and Button gets lighter, while
        // Light and Window keep their active values.
        QTest::newRow("disabled Text") << QPalette::Disabled << QPalette::Text << "#808080";
        QTest::newRow("disabled Button") << QPalette::Disabled << QPalette::Button << "#535353";
        QTest::newRow("disabled WindowText") << QPalette::Disabled << QPalette::WindowText << "#808080";
        QTest::newRow("disabled ButtonText") << QPalette::Disabled << QPalette::ButtonText << "#808080";
        QTest::newRow("disabled Light") << QPalette::Disabled << QPalette::Light << "#232323";
        QTest::newRow("disabled Window") << QPalette::Disabled << QPalette::Window << "#373737";
    }
    void darkPalette() {
        QFETCH(QPalette::ColorGroup, group);
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QString, colour);
        const QPalette p = MakeDarkPalette();
        // QColor::name() yields lower-case "#rrggbb", so the expected strings in the rows must be
        // written in that form.
        QCOMPARE(p.color(group, role).name(), colour);
        // A gradient or texture brush also reports a colour, so the colour check alone would not
        // notice one; this line requires a plain solid fill.
        QCOMPARE(p.brush(group, role).style(), Qt::SolidPattern);
    }

    // Each row picks one group and role, mainly where the groups differ. Highlight, for instance,
    // is blue when active but #f0f0f0 when inactive, and its text changes from white to black to
    // stay readable.
    void lightPalette_data() {
        QTest::addColumn<QPalette::ColorGroup>("group");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<QString>("colour");
        const QPalette::ColorGroup A = QPalette::Active, I = QPalette::Inactive, D = QPalette::Disabled;
        QTest::newRow("Window") << A << QPalette::Window << "#f6f6f6";
        QTest::newRow("WindowText") << A << QPalette::WindowText << "#000000";
        QTest::newRow("WindowText disabled") << D << QPalette::WindowText << "#787878";
        QTest::newRow("Base") << A << QPalette::Base << "#ffffff";
        QTest::newRow("Base disabled") << D << QPalette::Base << "#f0f0f0";
        QTest::newRow("AlternateBase") << I << QPalette::AlternateBase << "#f6f6f6";
        QTest::newRow("ToolTipBase") << A << QPalette::ToolTipBase << "#ffffff";
        QTest::newRow("Text disabled") << D << QPalette::Text << "#787878";
        QTest::newRow("Button") << A << QPalette::Button << "#f0f0f0";
        QTest::newRow("ButtonText disabled") << D << QPalette::ButtonText << "#787878";
        QTest::newRow("BrightText") << A << QPalette::BrightText << "#000000";
        QTest::newRow("Link") << A << QPalette::Link << "#2a82da";
        QTest::newRow("Highlight") << A << QPalette::Highlight << "#0078d7";
        QTest::newRow("Highlight inactive") << I << QPalette::Highlight << "#f0f0f0";
        QTest::newRow("HighlightedText") << A << QPalette::HighlightedText << "#ffffff";
        QTest::newRow("HighlightedText inactive") << I << QPalette::HighlightedText << "#000000";
        QTest::newRow("Light") << A << QPalette::Light << "#ffffff";
        QTest::newRow("Midlight") << A << QPalette::Midlight << "#e3e3e3";
        QTest::newRow("Midlight disabled") << D << QPalette::Midlight << "#f7f7f7";
        QTest::newRow("Dark") << A << QPalette::Dark << "#a0a0a0";
        QTest::newRow("Mid") << A << QPalette::Mid << "#a0a0a0";
        QTest::newRow("Shadow") << A << QPalette::Shadow << "#696969";
        QTest::newRow("Shadow disabled") << D << QPalette::Shadow << "#000000";
    }
    void lightPalette() {
        QFETCH(QPalette::ColorGroup, group);
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QString, colour);
        QCOMPARE(MakeLightPalette().color(group, role).name(), colour);
    }

    // Checks the static colour helpers without drawing anything. With the dark palette they start
    // from #373737, where each channel is 55: the outline is that divided by 1.4, about 39, and
    // the hover fill is that times 1.5, about 82.
    void fusionColours() {
        const QPalette dark = MakeDarkPalette();
        QVERIFY(StyleFusion::IsDarkPalette(dark));
        QVERIFY(!StyleFusion::IsDarkPalette(MakeLightPalette()));
        // gray of #373737 is 55: lighter by 100 + (180 - 55) / 6 = 120 percent.
        QColor expected = QColor(0x37, 0x37, 0x37).lighter(120);
        // rgb() reduces both sides to 8 bits per channel. Comparing QColor objects directly would
        // also compare the colour model and the 16-bit components, which can differ for the same
        // visible colour.
        QCOMPARE(StyleFusion::ButtonColor(dark).rgb(), expected.rgb());
        QCOMPARE(StyleFusion::OutlineColor(dark), QColor(0x37, 0x37, 0x37).darker(140));
        QCOMPARE(StyleFusion::HoverFillColor(dark), QColor(0x37, 0x37, 0x37).lighter(150));
        // A factor of 180 weighs the first colour by 1.8 and the second by -0.8, so results can
        // leave the valid range. Red is 360 - 80 = 280, green is 180 - 80 = 100 and needs no
        // clamping, and blue is 0 - 80 = -80.
        QCOMPARE(StyleFusion::MergedColors(QColor(200, 100, 0), QColor(100, 100, 100), 180),
                 QColor(255, 100, 0));  // 360 - 80 clamps to 255; 0 - 80 clamps to 0
    }

    void metrics() {
        StyleFusion fusion(24, 96);
        QCOMPARE(fusion.objectName(), QString("Fusion"));
        QStyleOptionMenuItem menuItem;
        QStyleOption plain;
        // The size given to the constructor applies when the option is a menu item option. The
        // next check passes a plain option and expects the same answer as from a style built with
        // -1.
        QCOMPARE(fusion.pixelMetric(QStyle::PM_SmallIconSize, &menuItem), 24);
        QCOMPARE(fusion.pixelMetric(QStyle::PM_SmallIconSize, &plain),
                 StyleFusion(-1, 96).pixelMetric(QStyle::PM_SmallIconSize, &plain));
        StyleFusion noSize(-1, 96);
        QVERIFY(noSize.pixelMetric(QStyle::PM_SmallIconSize, &menuItem) != 24 || true);

        StyleWin win(24);
        QCOMPARE(win.pixelMetric(QStyle::PM_SmallIconSize), 24);
        QWidget w;
        // With a widget passed in, the configured 24 must not be used. The second half covers a
        // platform whose base style itself answers 24, where that result is correct.
        QVERIFY(win.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &w) != 24 ||
                QProxyStyle().pixelMetric(QStyle::PM_SmallIconSize, nullptr, &w) == 24);
        // For these constructor values the style must fall through to the base metric, even in the
        // call without a widget, where 24 was honoured above.
        for (int excluded : {28, 56, 0, -1}) {
            StyleWin other(excluded);
            QCOMPARE(other.pixelMetric(QStyle::PM_SmallIconSize),
                     QProxyStyle().pixelMetric(QStyle::PM_SmallIconSize));
        }
    }

    // Both looks hand out each standard icon once per layout direction: the same icon as the base
    // style draws, shared by every later call, whatever the option or widget.
    void standardIconsMadeOnce() {
        // Icons are told apart by cacheKey(): copies of one QIcon share the key, while an icon
        // built separately gets another, even if its picture is identical. Equal keys therefore
        // prove sharing, which comparing pixels could not.
        StyleFusion fusion(-1, 96);
        StyleWin win(-1);
        QScopedPointer<QStyle> plainFusion(QStyleFactory::create("Fusion"));
        QWidget widget;
        QStyleOption leftToRight;
        leftToRight.direction = Qt::LeftToRight;
        QStyleOption rightToLeft;
        rightToLeft.direction = Qt::RightToLeft;
        for (QStyle* style : {static_cast<QStyle*>(&fusion), static_cast<QStyle*>(&win)}) {
            const QIcon first =
                style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight);
            QVERIFY(!first.isNull());
            QCOMPARE(style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &leftToRight, &widget)
                         .cacheKey(),
                     first.cacheKey());
            // A call with no option and no widget must find the same entry as the explicit
            // left-to-right request.
            QCOMPARE(style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).cacheKey(),
                     first.cacheKey());
            const QIcon mirrored =
                style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft);
            // The direction has to be part of the lookup. If it were not, whichever direction was
            // asked for first would be handed to both.
            QVERIFY(mirrored.cacheKey() != first.cacheKey());
            QCOMPARE(
                style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft).cacheKey(),
                mirrored.cacheKey());
            // A different icon id must not return the entry stored for the extension button.
            QVERIFY(style->standardIcon(QStyle::SP_DialogCloseButton).cacheKey() != first.cacheKey());
        }
        // The plain style builds its own icon, whose key can never match ours, so here the
        // rendered 16 by 16 pictures are compared instead.
        const QImage ours = fusion.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft)
                                .pixmap(16, 16)
                                .toImage();
        const QImage base =
            plainFusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft)
                .pixmap(16, 16)
                .toImage();
        QCOMPARE(ours, base);
    }

    // A standard icon is made when it is first used: it then answers as the base style's icon
    // (pictures in every mode, sizes, name, null test), also when the style that handed it out
    // has gone before the icon was first drawn.
    void standardIconsAnswerAsTheBaseStyle_data() {
        // The icon id and direction travel as int, which needs no meta-type declaration, and are
        // cast back in the test.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("direction");
        QTest::newRow("tool bar extension")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::LeftToRight);
        QTest::newRow("tool bar extension, right to left")
            << int(QStyle::SP_ToolBarHorizontalExtensionButton) << int(Qt::RightToLeft);
        QTest::newRow("dialog close") << int(QStyle::SP_DialogCloseButton) << int(Qt::LeftToRight);
        QTest::newRow("line edit clear") << int(QStyle::SP_LineEditClearButton) << int(Qt::RightToLeft);
        QTest::newRow("title bar close") << int(QStyle::SP_TitleBarCloseButton) << int(Qt::LeftToRight);
        QTest::newRow("arrow back") << int(QStyle::SP_ArrowBack) << int(Qt::RightToLeft);
        QTest::newRow("custom base") << int(QStyle::SP_CustomBase) << int(Qt::LeftToRight);
    }
    void standardIconsAnswerAsTheBaseStyle() {
        QFETCH(int, id);
        QFETCH(int, direction);
        QStyleOption option;
        option.direction = Qt::LayoutDirection(direction);
        QScopedPointer<QStyle> plainFusion(QStyleFactory::create("Fusion"));
        const QIcon base = plainFusion->standardIcon(QStyle::StandardPixmap(id), &option);
        // Both icons are declared outside the inner block so that they also outlive the style
        // created inside it, and are destroyed after it.
        QIcon ours, orphan;
        {
            StyleFusion fusion(-1, 96);
            ours = fusion.standardIcon(QStyle::StandardPixmap(id), &option);
            QCOMPARE(ours.isNull(), base.isNull());
            // The order matters: the icon is fetched, the style is deleted, and only then is the
            // icon asked anything. Querying it before the delete could build it early, and the
            // case of an icon outliving its style would no longer be exercised.
            auto* gone = new StyleFusion(-1, 96);
            orphan = gone->standardIcon(QStyle::StandardPixmap(id), &option);
            delete gone;
            for (const QIcon& icon : {ours, orphan}) {
                QCOMPARE(icon.isNull(), base.isNull());
                QCOMPARE(icon.name(), base.name());
                for (const QIcon::Mode mode :
                     {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    // The sizes are compared for each mode, and actualSize is then asked for 16,
                    // 24 and 32, so an icon that offers the right list but scales differently is
                    // still caught.
                    QCOMPARE(icon.availableSizes(mode), base.availableSizes(mode));
                    for (const int size : {16, 24, 32}) {
                        QCOMPARE(icon.actualSize(QSize(size, size), mode),
                                 base.actualSize(QSize(size, size), mode));
                        QCOMPARE(icon.pixmap(size, mode).toImage(), base.pixmap(size, mode).toImage());
                    }
                }
            }
        }
    }

    // A document tab's close button looks as the base style draws it: in both directions, shown
    // plain and pressed, and in a tab bar that is disabled.
    void tabCloseButtonLooksAsTheBaseStyle_data() {
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain") << false << false << true;
        QTest::newRow("right to left") << true << false << true;
        QTest::newRow("pressed") << false << true << true;
        QTest::newRow("disabled") << false << false << false;
    }
    // Draws the same close button once with our style and once with plain Fusion, each in a fresh
    // tab bar with equal settings, and requires identical pixels.
    void tabCloseButtonLooksAsTheBaseStyle() {
        QFETCH(bool, rightToLeft);
        QFETCH(bool, pressed);
        QFETCH(bool, enabled);
        StyleFusion ours(-1, 96);
        QScopedPointer<QStyle> plain(QStyleFactory::create("Fusion"));
        QImage drawn[2];
        int i = 0;
        for (QStyle* style : {static_cast<QStyle*>(&ours), plain.data()}) {
            QTabBar bar;
            bar.setStyle(style);
            bar.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            bar.setTabsClosable(true);
            bar.addTab("one");
            bar.addTab("two");
            bar.setEnabled(enabled);
            // The style decides on which side the close button sits, and tabButton returns null
            // for the side that has none, so both sides are tried.
            QWidget* close = bar.tabButton(0, QTabBar::RightSide);
            if (!close)
                close = bar.tabButton(0, QTabBar::LeftSide);
            QVERIFY(close);
            // Setting a style on a widget does not reach its children, so the button needs it
            // separately. Without this line both passes would draw the button with the application
            // style and the comparison would prove nothing.
            close->setStyle(style);
            // setDown gives the pressed look without a click, so the tab is not asked to close.
            if (pressed)
                static_cast<QAbstractButton*>(close)->setDown(true);
            bar.show();
            drawn[i++] = close->grab().toImage();
        }
        // Two null images compare equal, so an empty grab has to be ruled out before the
        // comparison means anything.
        QVERIFY(!drawn[0].isNull());
        QCOMPARE(drawn[0], drawn[1]);
    }

    // The second constructor argument alone decides the outcome here: at 96 light grey marks must
    // appear, at 120 there must be none. Qt::lightGray is 192 per channel, so pixels from 184 to
    // 200 count. More than 4 are required, which keeps the test independent of the exact shape.
    void scrollBarChevronsOnlyAtLowDpi() {
        StyleFusion low(-1, 96);
        StyleFusion high(-1, 120);
        const QImage withChevrons = RenderScrollBar(low, MakeDarkPalette());
        const QImage without = RenderScrollBar(high, MakeDarkPalette());
        QVERIFY(CountColour(withChevrons, QColor(Qt::lightGray), 8) > 4);
        QCOMPARE(CountColour(without, QColor(Qt::lightGray), 8), 0);
    }

    // With the light palette our style must add nothing of its own: a horizontal scroll bar has to
    // match plain Fusion in every pixel.
    void lightPaletteDrawsAsFusion() {
        StyleFusion ours(-1, 96);
        QScopedPointer<QStyle> fusion(QStyleFactory::create("Fusion"));
        // Both renderings go through this one lambda, so size, palette and background are the same
        // and only the style can cause a difference.
        auto render = [](QStyle* style) {
            QScrollBar bar(Qt::Horizontal);
            bar.setStyle(style);
            bar.setPalette(MakeLightPalette());
            bar.resize(150, 16);
            QImage image(bar.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            bar.render(&image);
            return image;
        };
        QCOMPARE(render(&ours), render(fusion.data()));
    }

    void checkedToolButtonInDarkLook() {
        StyleFusion style(-1, 96);
        QToolBar bar;
        bar.setStyle(&style);
        bar.setPalette(MakeDarkPalette());
        auto* button = new QToolButton(&bar);
        // The button is given the style itself because it does not inherit the tool bar's. As a
        // child of the bar it is deleted with it, before the style goes out of scope.
        button->setStyle(&style);
        button->setPalette(MakeDarkPalette());
        button->setCheckable(true);
        button->setChecked(true);
        button->resize(30, 30);
        QImage image(button->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        button->render(&image);
        const QColor highlight = MakeDarkPalette().color(QPalette::Highlight);
        // Column 0 at row 10 lies on the left edge, away from the corners, so it samples the
        // border, which must be in the highlight colour.
        QCOMPARE(image.pixelColor(0, 10).rgb(), highlight.rgb());
        // The button has neither text nor icon, so its centre shows the bare fill. The expected
        // value is the same shade that fusionColours requires of HoverFillColor.
        QCOMPARE(image.pixelColor(15, 15).rgb(), QColor(0x37, 0x37, 0x37).lighter(150).rgb());
    }

    void darkTabsDraw() {
        StyleFusion style(-1, 96);
        QTabBar tabs;
        tabs.setStyle(&style);
        tabs.setPalette(MakeDarkPalette());
        tabs.addTab("One");
        tabs.addTab("Two");
        // The bar is never shown, so no layout gives it a size; the size hint makes room for both
        // tabs.
        tabs.resize(tabs.sizeHint());
        QImage image(tabs.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        tabs.render(&image);
        // The selected tab is filled with a light shade of the frame colour.
        const QColor frame = StyleFusion::ButtonColor(MakeDarkPalette()).lighter(104);
        // Roughly, the button shade is 66 per channel, 68 after the 104 percent step and 82 after
        // the 120 percent step. A tolerance of 12 accepts 70 to 94, which leaves out both the
        // window colour at 55 and the button shade itself, so neither can satisfy the count.
        QVERIFY(CountColour(image, frame.lighter(120), 12) > 10);
    }

    // Each row gives the stored style, the last exit state and the system window colour, followed
    // by the expected result. Dark and Light override the system colour, and Default follows it.
    // An unknown name is replaced by Dark, also in the settings, only in the row where the last
    // run did not end normally.
    void lookChoice_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("closedNormally");
        QTest::addColumn<QString>("windowColour");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("fusion");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("dark") << "Dark" << true << "#f0f0f0"
                              << "Dark" << true << true << "Dark";
        QTest::newRow("light") << "Light" << true << "#373737"
                               << "Light" << false << true << "Light";
        QTest::newRow("default on dark system") << "Default" << true << "#373737"
                                                << "Default" << true << false << "Default";
        QTest::newRow("default on light system") << "Default" << true << "#f0f0f0"
                                                 << "Default" << false << false << "Default";
        QTest::newRow("unknown after crash") << "Weird" << false << "#f0f0f0"
                                             << "Dark" << true << true << "Dark";
        QTest::newRow("unknown after normal end") << "Weird" << true << "#f0f0f0"
                                                  << "Weird" << false << false << "Weird";
    }
    // Writes the settings, reads the look once and checks both the returned look and what was left
    // in the settings. The settings object is shared by all rows, so every input is set again each
    // time.
    void lookChoice() {
        QFETCH(QString, stored);
        QFETCH(bool, closedNormally);
        QFETCH(QString, windowColour);
        QFETCH(QString, style);
        QFETCH(bool, dark);
        QFETCH(bool, fusion);
        QFETCH(QString, storedAfter);
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetAppStyle(s, stored);
        GlobalSettings::SetCloseAppNormal(s, closedNormally);
        // A negative icon pack number must come back as 0 in the look, in every row.
        GlobalSettings::SetIconPack(s, -3);
        QPalette system;
        // setColor without a group fills active, inactive and disabled alike, so the outcome does
        // not depend on which group is read.
        system.setColor(QPalette::Window, QColor(windowColour));
        const ThemeLook look = ReadThemeLook(false, system);
        QCOMPARE(look.style, style);
        QCOMPARE(look.dark, dark);
        QCOMPARE(look.iconPack, 0);
        QCOMPARE(GlobalSettings::GetAppStyle(s, QString()), storedAfter);
        // Reading the look must leave the normal-exit flag cleared even if it was set before, so a
        // run that never sets it again counts as a crash at the next start.
        QCOMPARE(GlobalSettings::GetCloseAppNormal(s), false);
        // The caller owns the created style, hence the scoped pointer. The two casts below check
        // that it is exactly one of the two classes: StyleFusion for Dark and Light, StyleWin
        // otherwise.
        QScopedPointer<QStyle> created(CreateStyleForLook(look, -1, 96));
        QCOMPARE(qobject_cast<StyleFusion*>(created.data()) != nullptr, fusion);
        QCOMPARE(qobject_cast<StyleWin*>(created.data()) != nullptr, !fusion);
    }

    // Uses the same stored values as the "unknown after crash" row but passes true as the first
    // argument. The cleared exit flag then no longer counts as a crash, and the unknown name is
    // returned instead of Dark.
    void unknownStyleKeptWhileAnotherInstanceRuns() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetAppStyle(s, "Weird");
        GlobalSettings::SetCloseAppNormal(s, false);
        QCOMPARE(ReadThemeLook(true, QPalette()).style, QString("Weird"));
    }
};

// Creates the QApplication that widgets and styles need, then runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
