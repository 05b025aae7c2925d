// The texts of the two context-menu commands by interface language. Shared by the context-menu
// library and the generator of the desktop entries, so Explorer's menu, the desktop actions and
// the file managers' service menu name the commands alike.
#pragma once

#include <QString>
#include <QStringList>

enum class MenuCommand { Open = 0, Combine = 1 };

// The label text for a two-letter language code; a code not in the command's table ("en"
// included) gives the English text ("Open With", "Combine Files in").
QString MenuLabelText(MenuCommand command, const QString& languageCode);
// The language codes with a text of their own for the command, in table order.
QStringList MenuLabelLanguages(MenuCommand command);
// The menu label: "&", the text and " Pardeel 5".
QString MenuLabel(MenuCommand command, const QString& languageCode);
