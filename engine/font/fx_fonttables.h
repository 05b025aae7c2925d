// Generated font tables (fx_fonttables.cpp): glyph names with their Unicode values, sorted by
// name, and the glyph names of the built-in simple-font encodings (null: no glyph).
#pragma once

#include <cstddef>
#include <cstdint>

struct FX_GlyphNameEntry {
    const char* name;
    uint32_t unicode;
};

extern const FX_GlyphNameEntry kGlyphNameTable[];
extern const size_t kGlyphNameTableSize;

extern const char* const kStandardEncodingNames[256];
extern const char* const kWinAnsiEncodingNames[256];
extern const char* const kMacRomanEncodingNames[256];
extern const char* const kSymbolEncodingNames[256];
extern const char* const kZapfDingbatsEncodingNames[256];
