// Text for the XML files of the office formats we write.
#pragma once

#include <QString>

// The text without the characters XML 1.0 cannot hold: controls other than tab, LF and CR,
// U+FFFE, U+FFFF and unpaired surrogates.
QString XmlSafeText(const QString& text);
