// A small lossless JBIG2 encoder: one generic region, template 0 with typical prediction, MQ
// arithmetic coding, written as the embedded stream a PDF JBIG2Decode filter reads (a page
// information segment and an immediate lossless generic region, no file header, no globals).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Jbig2Encoder {

// rows: height rows of `stride` bytes, pixels packed most significant bit first, 1 = black.
// Returns the stream; empty for an empty or oversized image.
std::vector<uint8_t> EncodeGenericEmbedded(const uint8_t* rows, int width, int height, size_t stride);

}  // namespace Jbig2Encoder
