// The look of the picture tools: the theme manager in the light or the dark theme and, for the
// dark one, the program's dark palette (disabled controls included).
#pragma once

#include <QApplication>
#include <QPalette>

#include "app/theme/palettes.h"
#include "app/theme/thememanager.h"

inline void ApplyScreenshotTheme(QApplication& app, bool dark) {
    ThemeManager::Initialize(dark, 0);
    if (dark)
        app.setPalette(MakeDarkPalette());
}
