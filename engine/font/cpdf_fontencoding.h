// Simple-font encodings: the built-in code → glyph-name tables, /Differences, and glyph names
// → Unicode by the glyph-list rules (list names, uniXXXX sequences, uXXXX[XX], ligatures
// joined by '_', suffixes after '.').
#pragma once

#include <cstdint>

#include "engine/core/fx_string.h"

enum FX_FontEncoding {
    PDFFONT_ENCODING_BUILTIN = 0,
    PDFFONT_ENCODING_WINANSI = 1,
    PDFFONT_ENCODING_MACROMAN = 2,
    PDFFONT_ENCODING_MACEXPERT = 3,
    PDFFONT_ENCODING_STANDARD = 4,
    PDFFONT_ENCODING_ADOBE_SYMBOL = 5,
    PDFFONT_ENCODING_ZAPFDINGBATS = 6,
    PDFFONT_ENCODING_PDFDOC = 7,
};

// Encoding of an /Encoding or /BaseEncoding name; BUILTIN for names we do not know.
int PDF_EncodingFromName(const CFX_ByteString& name);
// The PDF name of an encoding (empty for BUILTIN and PDFDOC).
CFX_ByteString PDF_EncodingName(int encoding);
// Glyph name of a code in a built-in encoding; null when the code has none.
const char* PDF_CharNameFromPredefinedEncoding(int encoding, uint8_t code);
// Unicode of a code in a built-in encoding (0 when none).
uint32_t PDF_UnicodeFromPredefinedEncoding(int encoding, uint8_t code);
// Code of a Unicode character in a built-in encoding, or -1.
int PDF_CharCodeFromUnicode(int encoding, uint32_t unicode);

// Unicode text of a glyph name ("A", "uni00410042", "u1F600", "f_f_i", "a.sc"); empty when
// the name means nothing.
CFX_WideString FX_UnicodeStringFromGlyphName(const CFX_ByteString& name);
// First character of the text above (0 when none).
uint32_t FX_UnicodeFromGlyphName(const CFX_ByteString& name);
// A glyph name for a Unicode character: the list name, or uniXXXX / uXXXXXX.
CFX_ByteString FX_GlyphNameFromUnicode(uint32_t unicode);
// Appends a Unicode code point to a wide string (wchar_t is UTF-32 here).
void FX_AppendCodePoint(CFX_WideString& str, uint32_t cp);
