// Byte-level forms of PDF tokens as the writer emits them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "/" followed by the name, with #xx for bytes outside '!'..'~', delimiters and '#'.
void PDF_AppendName(std::string& out, const char* name, size_t len);
inline void PDF_AppendName(std::string& out, const std::string& name) {
    PDF_AppendName(out, name.data(), name.size());
}
// "(…)" with backslash escapes for '(', ')', '\\' and the line-end bytes that a reader would
// otherwise normalise.
void PDF_AppendLiteralString(std::string& out, const char* data, size_t len);
// "<…>" in upper-case hexadecimal.
void PDF_AppendHexString(std::string& out, const char* data, size_t len);
void PDF_AppendInteger(std::string& out, int64_t value);
// The engine's float format.
void PDF_AppendReal(std::string& out, float value);
