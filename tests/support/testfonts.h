// The font list the tests hand to a controller where a decoration, a pasted text or a watermark
// needs a font: Liberation Sans, which the setup installs.
#pragma once

#include <QList>

#include "app/fonts/sysfontlist.h"

inline QList<sys_font_list_t> LiberationSansFonts() {
    sys_font_list_t sans;
    sans.filePath = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    sans.family = sans.displayName = QStringLiteral("Liberation Sans");
    sans.objectNumber = -1;
    return {sans};
}
