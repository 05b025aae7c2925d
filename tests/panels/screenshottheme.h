// The look of the picture tools: the theme manager in the light or the dark theme and, for the
// dark one, a dark palette.
#pragma once

#include <QApplication>
#include <QPalette>

#include "app/theme/thememanager.h"

inline void ApplyScreenshotTheme(QApplication& app, bool dark) {
    ThemeManager::Initialize(dark, 0);
    if (!dark)
        return;
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Light, QColor(70, 70, 70));
    app.setPalette(palette);
}
