// UTF-16 has one rule in the engine. Decoding joins surrogate pairs and turns a lone surrogate
// into U+FFFD; encoding writes pairs for characters above U+FFFF and U+FFFD for surrogates and
// for values above U+10FFFF, so it never writes a lone surrogate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/fx_string.h"

// Text of UTF-16 bytes in either byte order; an odd last byte is ignored.
CFX_WideString FX_DecodeUTF16(const uint8_t* bytes, size_t size, bool bigEndian);
// Text of UTF-16 code units; len < 0 stops at the first 0 unit.
CFX_WideString FX_DecodeUTF16Units(const unsigned short* units, FX_STRSIZE len);
// UTF-16 bytes of text in either byte order, without a byte-order mark or terminator.
std::string FX_EncodeUTF16(const wchar_t* text, size_t len, bool bigEndian);
