#pragma once

#include <QString>

// Opens a page of the online manual in the default browser: the help site chosen by the
// interface language ("lang"), "pardeel-help/", the topic (such as "headers-footers-pdf/") and
// the anchor (such as "#General", or empty).
void OpenOnlineHelp(const QString& topic, const QString& anchor);
