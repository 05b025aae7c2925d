// Generated font tables (fx_fonttables.cpp): glyph names with their Unicode values, sorted by
// name, and the glyph names of the built-in simple-font encodings.
// Names are offsets into one pool of NUL-terminated names rather than pointers, so the tables
// hold no addresses: they stay read-only data that the loader neither relocates nor copies.
#pragma once

#include <cstddef>
#include <cstdint>

// The glyph names, each ending in a NUL; offset 0 is the empty name, which stands for no glyph.
extern const char kGlyphNamePool[];

struct FX_GlyphNameEntry {
    uint32_t nameOffset;  // into kGlyphNamePool
    uint32_t unicode;
};

extern const FX_GlyphNameEntry kGlyphNameTable[];
extern const size_t kGlyphNameTableSize;

inline const char* FX_GlyphName(const FX_GlyphNameEntry& entry) {
    return kGlyphNamePool + entry.nameOffset;
}

// Each code's name as an offset into kGlyphNamePool; 0 when the code has no glyph.
extern const uint16_t kStandardEncodingNames[256];
extern const uint16_t kWinAnsiEncodingNames[256];
extern const uint16_t kMacRomanEncodingNames[256];
extern const uint16_t kSymbolEncodingNames[256];
extern const uint16_t kZapfDingbatsEncodingNames[256];

// The name of code in one of the encodings above; null when the code has no glyph.
inline const char* FX_EncodingGlyphName(const uint16_t* encoding, uint8_t code) {
    return encoding[code] ? kGlyphNamePool + encoding[code] : nullptr;
}
