#pragma once

#include <QPalette>

// The application palettes of the dark and the light look. Both start from the current
// application palette. Menus shown in the dark look use the light palette.
QPalette MakeDarkPalette();
QPalette MakeLightPalette();
