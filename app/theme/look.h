#pragma once

#include <QString>

class QPalette;
class QStyle;

// The look chosen at start-up from "app_style", "IconPack" and "show_icons". It stays fixed
// for the life of the process; a changed setting takes effect at the next start.
struct ThemeLook {
    QString style;           // "Dark", "Light", "Default" or what the settings hold
    bool showIcons = false;  // icons in menus
    int iconPack = 0;        // 0 standard, 1 office
    bool darkStyle = false;  // the "Dark" style is in force
    bool dark = false;       // dark icons and colours (also for a dark system palette)
};

// Reads the look from the settings. Stores "close_app_normal" = false (a normal close stores true
// again); after an abnormal end, with no other instance running, an unknown "app_style" is
// replaced by "Dark" and stored. `systemPalette` is the default application palette.
ThemeLook ReadThemeLook(bool anotherInstanceRunning, const QPalette& systemPalette);

// Menu icon size for the look at a logical DPI: the toolbar icon size when the standard icon
// pack is used and menus show icons, else -1.
int MenuIconSizeForLook(const ThemeLook& look, int dpi);

// A new application style for the look: StyleFusion for "Light" and "Dark", else StyleWin.
QStyle* CreateStyleForLook(const ThemeLook& look, int menuIconSize, int dpi);
