// The decoded content of a page or form (a stream, or an array of streams joined as if by
// whitespace) in pieces that each end right after an operator, so that a content parser can
// take them one after the other and never needs the whole content at once: a small file can
// inflate to gigabytes. Reading stops at a limit on the decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPDF_Object;
class CPDF_Stream;
class CPDF_StreamPieceReader;

class CPDF_ContentPieces {
public:
    // Bytes decoded at a time.
    static constexpr size_t kPieceSize = size_t(256) << 10;
    // Most streams of one /Contents array that are read.
    static constexpr int kMaxStreams = 100000;

    // contents: a stream or an array of streams (references followed). limit: the most decoded
    // bytes read in all (further capped by CPDF_GetDecodedSizeLimit()).
    CPDF_ContentPieces(const CPDF_Object* contents, size_t limit);
    ~CPDF_ContentPieces();
    CPDF_ContentPieces(const CPDF_ContentPieces&) = delete;
    CPDF_ContentPieces& operator=(const CPDF_ContentPieces&) = delete;

    // Replaces *piece with the next piece; false when the content has no more.
    bool Next(std::vector<uint8_t>* piece);
    // The content was longer than the limit: the pieces end there.
    bool LimitReached() const { return m_bLimitReached; }
    size_t BytesRead() const { return m_Total; }

    // Where data may be cut: just after the last operator that stands complete at the top level
    // (outside strings, arrays, dictionaries, comments and inline images); 0 when there is none.
    static size_t SafeCut(const uint8_t* data, size_t size);

private:
    bool Fill();  // reads more decoded bytes into m_Pending; false when nothing more came

    std::vector<const CPDF_Stream*> m_Streams;
    size_t m_Next = 0;
    std::unique_ptr<CPDF_StreamPieceReader> m_pReader;
    std::vector<uint8_t> m_Pending;
    size_t m_Limit;
    size_t m_Total = 0;
    bool m_bLimitReached = false;
    bool m_bEnded = false;
};
