/*
 * Turns the stored settings and the system palette into a ThemeLook, from which the menu icon size
 * and the application style are then derived. Style names are compared exactly, so a name that is
 * neither "Light" nor "Dark" ends up with StyleWin.
 */
#include "app/theme/look.h"

#include <QPalette>

#include "app/settings/globalsettings.h"
#include "app/theme/stylefusion.h"
#include "app/theme/stylewin.h"
#include "app/util/toolbariconsize.h"

ThemeLook ReadThemeLook(bool anotherInstanceRunning, const QPalette& systemPalette) {
    GlobalSettings* s = GlobalSettings::Instance();
    ThemeLook look;
    look.showIcons = GlobalSettings::GetShowIcons(s);
    look.style = GlobalSettings::GetAppStyle(s, QStringLiteral("Dark"));
    const int pack = GlobalSettings::GetIconPack(s);
    // The cast turns a negative number into a large one, so one comparison covers both ends: -1
    // and 2 become 0, while 0 and 1 stay.
    look.iconPack = unsigned(pack) > 1u ? 0 : pack;

    const bool closedNormally = GlobalSettings::GetCloseAppNormal(s);
    // Must follow the read above, or the last run's value would be lost.
    GlobalSettings::SetCloseAppNormal(s, false);
    const bool known = look.style == QLatin1String("Dark") || look.style == QLatin1String("Default") ||
                       look.style == QLatin1String("Light");
    if (!closedNormally && !anotherInstanceRunning && !known) {
        look.style = QStringLiteral("Dark");
        GlobalSettings::SetAppStyle(s, look.style);
    }

    look.darkStyle = look.style == QLatin1String("Dark");
    look.dark = look.darkStyle;
    // black() is 255 minus the strongest channel for an RGB colour: a window grey of 55 gives 200
    // and counts as dark, 240 gives 15.
    if (look.style == QLatin1String("Default") && !look.dark &&
        systemPalette.color(QPalette::Window).black() > 120)
        look.dark = true;
    return look;
}

int MenuIconSizeForLook(const ThemeLook& look, int dpi) {
    return (look.iconPack < 1 && look.showIcons) ? ToolbarIconSizeForDpi(dpi) : -1;
}

QStyle* CreateStyleForLook(const ThemeLook& look, int menuIconSize, int dpi) {
    if (look.style == QLatin1String("Light") || look.style == QLatin1String("Dark"))
        return new StyleFusion(menuIconSize, dpi);
    return new StyleWin(menuIconSize);
}
