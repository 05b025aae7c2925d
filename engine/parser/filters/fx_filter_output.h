// Internal helpers shared by the decoders: a bounded output buffer and result builders.

#pragma once

#include <algorithm>
#include <cstring>

#include "engine/core/fx_largebuffer.h"
#include "engine/parser/filters/fx_filters.h"

namespace fx_filters {

// Output that refuses to grow past a limit. Append functions return false once the limit is
// hit; what fit is kept.
class BoundedOutput {
public:
    explicit BoundedOutput(size_t limit) : m_limit(limit) {}

    bool Push(uint8_t byte) {
        if (m_data.size() >= m_limit) {
            m_exceeded = true;
            return false;
        }
        m_data.push_back(byte);
        return true;
    }
    bool Append(const uint8_t* bytes, size_t n) {
        size_t room = m_limit - std::min(m_limit, m_data.size());
        if (n > room) {
            m_data.insert(m_data.end(), bytes, bytes + room);
            m_exceeded = true;
            return false;
        }
        m_data.insert(m_data.end(), bytes, bytes + n);
        return true;
    }
    bool Repeat(uint8_t byte, size_t n) {
        size_t room = m_limit - std::min(m_limit, m_data.size());
        if (n > room) {
            m_data.insert(m_data.end(), room, byte);
            m_exceeded = true;
            return false;
        }
        m_data.insert(m_data.end(), n, byte);
        return true;
    }
    // Room for `n` bytes in all, up to the limit, so that appending them moves nothing.
    void Reserve(size_t n) { FX_ReserveLarge(m_data, std::min(n, m_limit)); }
    bool Exceeded() const { return m_exceeded; }
    size_t Size() const { return m_data.size(); }
    std::vector<uint8_t>& Data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
    size_t m_limit;
    bool m_exceeded = false;
};

inline FX_DecodeResult MakeResult(FX_DecodeStatus status,
                                  std::vector<uint8_t>&& data,
                                  const char* message = "") {
    FX_DecodeResult r;
    r.status = status;
    r.data = std::move(data);
    r.message = message;
    return r;
}

inline FX_DecodeResult Finish(BoundedOutput& out, bool damaged, const char* damageMessage) {
    if (out.Exceeded())
        return MakeResult(FX_DecodeStatus::LimitExceeded, std::move(out.Data()), "output limit reached");
    if (damaged)
        return MakeResult(FX_DecodeStatus::Truncated, std::move(out.Data()), damageMessage);
    return MakeResult(FX_DecodeStatus::Ok, std::move(out.Data()));
}

inline FX_DecodeResult Fail(const char* message) {
    return MakeResult(FX_DecodeStatus::Failed, {}, message);
}

inline bool IsPdfWhitespace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

// Predictor parameters after applying the defaults and bounds; false when they are absurd.
struct PredictorLayout {
    int colors = 1;
    int bpc = 8;
    int columns = 1;
    size_t rowBytes = 0;    // bytes per row of samples
    size_t pixelBytes = 1;  // bytes per pixel, at least 1 (the PNG "bpp")
};
bool MakePredictorLayout(const FX_DecodeParams& params, PredictorLayout* layout);
// Shortens rows that are longer than the data itself: only one (partial) row can then exist,
// and its working buffers need not be larger than the data.
void CapPredictorRow(PredictorLayout* layout, size_t dataSize);

}  // namespace fx_filters
