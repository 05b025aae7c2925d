/*
 * Picks one of three size steps from the size setting and the DPI, then the larger variant of that
 * step for icon pack 1.
 */
#include "app/util/toolbariconsize.h"

#include "app/settings/globalsettings.h"

int ToolbarIconSizeForDpi(int dpi) {
    GlobalSettings* settings = GlobalSettings::Instance();
    const bool officePro = GlobalSettings::GetIconPack(settings) == 1;
    const int iconSize = GlobalSettings::GetIconSize(settings);
    // Automatic at 144 DPI counts as large and gives 36, or 42 with pack 1.
    const bool large = iconSize == 2 || (iconSize == 0 && dpi >= 135);
    if (!large)
        return officePro ? 28 : 24;
    if (dpi < 160)
        return officePro ? 42 : 36;
    return officePro ? 56 : 48;
}
