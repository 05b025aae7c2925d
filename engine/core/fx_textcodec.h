// PDF text strings: PDFDocEncoding, or UTF-16BE after the FE FF byte-order mark.
#pragma once

#include "engine/core/fx_string.h"

// Decodes a text string: UTF-16BE after FE FF, UTF-16LE after FF FE, UTF-8 after EF BB BF,
// else PDFDocEncoding.
CFX_WideString PDF_DecodeText(const uint8_t* data, size_t size);
CFX_WideString PDF_DecodeText(const CFX_ByteString& bytes);
// PDFDocEncoding when every character has a code there, else FE FF + UTF-16BE.
CFX_ByteString PDF_EncodeText(const CFX_WideString& text);
CFX_ByteString PDF_EncodeText(const wchar_t* text, FX_STRSIZE len = -1);
// The character of one PDFDocEncoding byte (0 for undefined codes).
wchar_t PDF_DocEncodingToUnicode(uint8_t code);
// The PDFDocEncoding byte of a character, or -1 when it has none.
int PDF_UnicodeToDocEncoding(wchar_t ch);
