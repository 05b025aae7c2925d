#pragma once

// The toolbar icon size in pixels for a screen of the given logical DPI, from the settings
// "icon_size" (0 automatic, 1 small, 2 large) and "IconPack" (1 draws larger icons).
int ToolbarIconSizeForDpi(int dpi);
