// Limits and small helpers shared by the parser's files (loading, cross-reference reading,
// repair); internal to the parser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cpdf_parser_internal {

constexpr int kMaxParseDepth = 32;
constexpr size_t kMaxXRefSections = 4096;
constexpr int64_t kMaxObjectStreamCount = 1000000;
constexpr size_t kMaxDecodedXRef = size_t(256) << 20;
constexpr size_t kMaxDecodedObjStm = size_t(256) << 20;

inline bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace cpdf_parser_internal
