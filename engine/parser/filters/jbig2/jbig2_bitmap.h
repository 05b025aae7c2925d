// A bilevel image of the JBIG2 decoder: one byte per pixel, 1 = black.

#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace jbig2 {

enum class ComposeOp { Or = 0, And = 1, Xor = 2, Xnor = 3, Replace = 4 };

// Largest width or height, and the largest pixel count of one bitmap.
constexpr int kMaxDimension = 1 << 20;
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// Pixels of all the symbols one dictionary may declare (a page of glyphs is a few million).
constexpr uint64_t kMaxSymbolDictPixels = uint64_t(1) << 24;

class Bitmap {
public:
    Bitmap() = default;
    // Callers check the size with SizeOk first.
    Bitmap(int w, int h, uint8_t fill = 0) : m_w(w), m_h(h), m_px(size_t(w) * size_t(h), fill) {}

    static bool SizeOk(int64_t w, int64_t h) {
        return w >= 0 && h >= 0 && w <= kMaxDimension && h <= kMaxDimension &&
               uint64_t(w) * uint64_t(h) <= kMaxPixels;
    }

    int Width() const { return m_w; }
    int Height() const { return m_h; }
    bool Empty() const { return m_w == 0 || m_h == 0; }

    int Get(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_w || y >= m_h)
            return 0;
        return m_px[size_t(y) * size_t(m_w) + size_t(x)];
    }
    void Set(int x, int y, int v) { m_px[size_t(y) * size_t(m_w) + size_t(x)] = uint8_t(v); }
    uint8_t* Row(int y) { return m_px.data() + size_t(y) * size_t(m_w); }
    const uint8_t* Row(int y) const { return m_px.data() + size_t(y) * size_t(m_w); }
    void Fill(uint8_t v) { std::fill(m_px.begin(), m_px.end(), v); }

    // Draws `src` with its top-left corner at (x, y), clipped to this bitmap.
    void Compose(const Bitmap& src, int64_t x, int64_t y, ComposeOp op);
    // A copy of the rectangle (x, y, w, h); pixels outside this bitmap are 0.
    Bitmap Crop(int x, int y, int w, int h) const;
    // Grows the height (new rows take `fill`).
    void GrowHeight(int h, uint8_t fill);

private:
    int m_w = 0;
    int m_h = 0;
    std::vector<uint8_t> m_px;
};

inline void Bitmap::Compose(const Bitmap& src, int64_t x, int64_t y, ComposeOp op) {
    const int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    const int64_t x1 = std::min<int64_t>(m_w, x + src.m_w), y1 = std::min<int64_t>(m_h, y + src.m_h);
    // One loop per operator, so that each row is a plain loop over bytes.
    auto rows = [&](auto combine) {
        for (int64_t yy = y0; yy < y1; ++yy) {
            uint8_t* d = Row(int(yy)) + x0;
            const uint8_t* s = src.Row(int(yy - y)) + (x0 - x);
            for (int64_t i = 0, n = x1 - x0; i < n; ++i)
                d[i] = combine(d[i], s[i]);
        }
    };
    switch (op) {
        case ComposeOp::Or:
            rows([](uint8_t a, uint8_t b) { return uint8_t(a | b); });
            break;
        case ComposeOp::And:
            rows([](uint8_t a, uint8_t b) { return uint8_t(a & b); });
            break;
        case ComposeOp::Xor:
            rows([](uint8_t a, uint8_t b) { return uint8_t(a ^ b); });
            break;
        case ComposeOp::Xnor:
            rows([](uint8_t a, uint8_t b) { return uint8_t(1 - (a ^ b)); });
            break;
        case ComposeOp::Replace:
            rows([](uint8_t, uint8_t b) { return b; });
            break;
    }
}

inline Bitmap Bitmap::Crop(int x, int y, int w, int h) const {
    Bitmap out(w, h, 0);
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx)
            out.Set(xx, yy, Get(x + xx, y + yy));
    }
    return out;
}

inline void Bitmap::GrowHeight(int h, uint8_t fill) {
    if (h <= m_h)
        return;
    m_px.resize(size_t(m_w) * size_t(h), fill);
    m_h = h;
}

}  // namespace jbig2
