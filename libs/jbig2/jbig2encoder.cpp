#include "libs/jbig2/jbig2encoder.h"

#include <algorithm>

#include "libs/jbig2/jbig2mq.h"

namespace Jbig2Encoder {

namespace {

struct Context {
    uint8_t index = 0;
    uint8_t mps = 0;
};

// The MQ encoder of the arithmetic coding procedure (code register C, interval A, counter CT,
// output byte B as the last byte of the buffer).
class MqEncoder {
public:
    MqEncoder() { out_.push_back(0); }  // the byte before the first, dropped at the end

    void Encode(Context& cx, int d) {
        const Jbig2Mq::QeRow& q = Jbig2Mq::kQeTable[cx.index];
        if (d == cx.mps) {
            a_ -= q.qe;
            if ((a_ & 0x8000) == 0) {
                if (a_ < q.qe)
                    a_ = q.qe;
                else
                    c_ += q.qe;
                cx.index = q.nmps;
                Renormalise();
            } else {
                c_ += q.qe;
            }
        } else {
            a_ -= q.qe;
            if (a_ < q.qe)
                c_ += q.qe;
            else
                a_ = q.qe;
            if (q.sw)
                cx.mps = uint8_t(1 - cx.mps);
            cx.index = q.nlps;
            Renormalise();
        }
    }

    std::vector<uint8_t> Finish() {
        // Set as many low bits of C as the interval allows, then push two bytes out.
        const uint32_t top = c_ + a_;
        c_ |= 0xFFFF;
        if (c_ >= top)
            c_ -= 0x8000;
        c_ <<= ct_;
        ByteOut();
        c_ <<= ct_;
        ByteOut();
        if (out_.back() != 0xFF)
            out_.push_back(0xFF);
        out_.push_back(0xAC);
        return std::vector<uint8_t>(out_.begin() + 1, out_.end());
    }

private:
    void Renormalise() {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0)
                ByteOut();
        } while ((a_ & 0x8000) == 0);
    }

    void ByteOut() {
        uint8_t& b = out_.back();
        if (b == 0xFF) {
            out_.push_back(uint8_t(c_ >> 20));
            c_ &= 0xFFFFF;
            ct_ = 7;
        } else if (c_ < 0x8000000) {
            out_.push_back(uint8_t(c_ >> 19));
            c_ &= 0x7FFFF;
            ct_ = 8;
        } else {
            ++b;
            if (b == 0xFF) {
                c_ &= 0x7FFFFFF;
                out_.push_back(uint8_t(c_ >> 20));
                c_ &= 0xFFFFF;
                ct_ = 7;
            } else {
                out_.push_back(uint8_t(c_ >> 19));
                c_ &= 0x7FFFF;
                ct_ = 8;
            }
        }
    }

    uint32_t a_ = 0x8000;
    uint32_t c_ = 0;
    int ct_ = 12;
    std::vector<uint8_t> out_;
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// A segment header: number, type, no referred-to segments, page 1, data length.
void SegmentHeader(std::vector<uint8_t>& out, uint32_t number, uint8_t type, uint32_t length) {
    Put32(out, number);
    out.push_back(type);
    out.push_back(0);
    out.push_back(1);
    Put32(out, length);
}

// Typical prediction's context for template 0 ("the row is the same as the one above").
constexpr uint32_t kSltpContext = 0x9B25;

}  // namespace

std::vector<uint8_t> EncodeGenericEmbedded(const uint8_t* rows, int width, int height, size_t stride) {
    if (!rows || width <= 0 || height <= 0 || stride < size_t(width + 7) / 8 || width > (1 << 24) ||
        height > (1 << 24))
        return {};
    // Unpacked rows with four blank pixels on each side; rows -2 and -1 are blank.
    const int pad = 4;
    const size_t line = size_t(width) + 2 * pad;
    std::vector<uint8_t> lines(line * 3, 0);
    auto row = [&](int k) { return lines.data() + line * size_t(k) + pad; };
    std::vector<Context> cx(size_t(1) << 16);
    MqEncoder mq;
    int previousLtp = 0;
    std::vector<uint8_t> current(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rows + stride * size_t(y);
        for (int x = 0; x < width; ++x)
            current[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        // Rotate: row(0) = y-2, row(1) = y-1, row(2) = y.
        std::rotate(lines.begin(), lines.begin() + line, lines.end());
        uint8_t* cur = row(2);
        std::fill(cur - pad, cur + width + pad, 0);
        const uint8_t* up1 = row(1);
        const uint8_t* up2 = row(0);
        const int ltp = std::equal(current.begin(), current.end(), up1) ? 1 : 0;
        mq.Encode(cx[kSltpContext], ltp ^ previousLtp);
        previousLtp = ltp;
        std::copy(current.begin(), current.end(), cur);
        if (ltp)
            continue;
        for (int x = 0; x < width; ++x) {
            // Template 0 with the nominal adaptive pixels (3,-1), (-3,-1), (2,-2), (-2,-2).
            uint32_t ctx = 0;
            ctx |= uint32_t(up2[x - 1]) << 14 | uint32_t(up2[x]) << 13 | uint32_t(up2[x + 1]) << 12;
            ctx |= uint32_t(up1[x - 2]) << 9 | uint32_t(up1[x - 1]) << 8 | uint32_t(up1[x]) << 7 |
                   uint32_t(up1[x + 1]) << 6 | uint32_t(up1[x + 2]) << 5;
            ctx |= uint32_t(cur[x - 4]) << 3 | uint32_t(cur[x - 3]) << 2 | uint32_t(cur[x - 2]) << 1 |
                   uint32_t(cur[x - 1]);
            ctx |= uint32_t(up1[x + 3]) << 4 | uint32_t(up1[x - 3]) << 10 | uint32_t(up2[x + 2]) << 11 |
                   uint32_t(up2[x - 2]) << 15;
            mq.Encode(cx[ctx], cur[x]);
        }
    }
    const std::vector<uint8_t> coded = mq.Finish();

    std::vector<uint8_t> out;
    // Page information: size, unknown resolution, eventually lossless, no striping.
    SegmentHeader(out, 0, 48, 19);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put32(out, 0);
    Put32(out, 0);
    out.push_back(0x01);
    out.push_back(0);
    out.push_back(0);
    // Immediate lossless generic region covering the page.
    const uint32_t regionLength = 17 + 1 + 8 + uint32_t(coded.size());
    SegmentHeader(out, 1, 39, regionLength);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put32(out, 0);
    Put32(out, 0);
    out.push_back(0);     // combination operator OR
    out.push_back(0x08);  // arithmetic coding, template 0, typical prediction
    const int8_t at[8] = {3, -1, -3, -1, 2, -2, -2, -2};
    for (int8_t v : at)
        out.push_back(uint8_t(v));
    out.insert(out.end(), coded.begin(), coded.end());
    return out;
}

}  // namespace Jbig2Encoder
