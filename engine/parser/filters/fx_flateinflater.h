// Flate data inflated piece by piece, for readers that never hold a whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/parser/filters/fx_filters.h"

// Flate data (zlib, or raw deflate when the header is missing) inflated piece by piece,
// without a predictor: for readers that take the decoded bytes as they come and must never
// hold a whole stream that a small file can make huge.
class FX_FlateInflater {
public:
    // in stays owned by the caller and must outlive the inflater.
    explicit FX_FlateInflater(FX_ByteSpan in);
    ~FX_FlateInflater();
    FX_FlateInflater(const FX_FlateInflater&) = delete;
    FX_FlateInflater& operator=(const FX_FlateInflater&) = delete;

    // Appends up to max decoded bytes to out; false when nothing more comes (the data ended,
    // or is damaged from here on: Damaged() then says so).
    bool Read(std::vector<uint8_t>* out, size_t max);
    bool Damaged() const { return m_bDamaged; }

private:
    bool Start(int windowBits);
    FX_ByteSpan m_In;
    void* m_pStream = nullptr;  // z_stream
    size_t m_Remaining = 0;
    bool m_bDone = false;
    bool m_bDamaged = false;
    bool m_bAnyOutput = false;
    bool m_bTriedRaw = false;
};
