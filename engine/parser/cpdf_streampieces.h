// The limit on what one stream decodes to, and a stream's decoded bytes read piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/filters/fx_flateinflater.h"

// Default of the limit below: 256 MiB.
constexpr size_t kCPDF_DefaultDecodedSizeLimit = size_t(256) << 20;

// The most bytes any one stream decodes to: a process-wide setting (kCPDF_DefaultDecodedSizeLimit
// unless changed; at least 1 MiB) that every CPDF_StreamAcc load respects. A small file cannot
// make the engine hold more than this of one stream; content streams are read in pieces and end
// there.
void CPDF_SetDecodedSizeLimit(size_t bytes);
size_t CPDF_GetDecodedSizeLimit();
// Says once per process, in one log line, that content stopped at the limit (reading pages,
// packing streams on save): a file of many such streams gives one line, not one per stream.
void CPDF_NoteDecodedLimitReached(size_t megabytes);

// A stream's decoded bytes piece by piece, within a limit: a stream whose only filter is
// FlateDecode without a predictor is inflated as it is read, so only the pieces are ever held;
// any other stream is decoded whole (within the limit) and handed out in pieces.
class CPDF_StreamPieceReader {
public:
    CPDF_StreamPieceReader(const CPDF_Stream* stream, size_t limit);
    ~CPDF_StreamPieceReader();
    CPDF_StreamPieceReader(const CPDF_StreamPieceReader&) = delete;
    CPDF_StreamPieceReader& operator=(const CPDF_StreamPieceReader&) = delete;

    // Appends up to max more decoded bytes to out; false when there are no more.
    bool Read(std::vector<uint8_t>* out, size_t max);
    // The stream decodes to more than the limit: what was read ends at it.
    bool LimitReached() const { return m_bLimitReached; }
    size_t BytesRead() const { return m_Read; }

private:
    std::vector<uint8_t> m_Source;  // decrypted bytes, when the stream is encrypted
    std::unique_ptr<FX_FlateInflater> m_pInflater;
    CPDF_StreamAcc m_Whole;  // the other streams, decoded at once
    size_t m_WholePos = 0;
    size_t m_Limit;
    size_t m_Read = 0;
    bool m_bLimitReached = false;
};
