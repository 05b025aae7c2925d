// Script text as the engine's wide strings, for the script objects.
#pragma once

#include <QString>

#include "engine/core/fx_string.h"

// Through UTF-8: the text stops at its first NUL and lone surrogates become U+FFFD.
inline CFX_WideString WideViaUtf8(const QString& s) {
    return CFX_WideString::FromUTF8(s.toUtf8().constData());
}

// Code unit by code unit, as the script gave it.
inline CFX_WideString WideOf(const QString& s) {
    return CFX_WideString::FromQString(s);
}
