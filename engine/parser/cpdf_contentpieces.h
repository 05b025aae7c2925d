// The decoded content of a page or form (a stream, or an array of streams joined as if by
// whitespace) in pieces that each end right after an operator, so that a content parser can
// take them one after the other and never needs the whole content at once: a small file can
// inflate to gigabytes. Reading stops at a limit on the decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

// Follows content token by token, piece after piece, to tell how it ends: what it leaves open
// (a string of some depth, a hex string, arrays and dictionaries, a comment, an inline image),
// whether inside a text object, and the q it leaves open. Content appended after damaged
// content would otherwise be taken into whatever the damage left open, by every reader.
class CPDF_ContentEndScanner {
public:
    void Feed(const uint8_t* data, size_t size);
    // Bytes that close what the content leaves open, so that what follows is read as content
    // of its own; empty when nothing is open. Operands left over are taken by the next operator.
    std::string SyntaxCloser() const;
    bool InTextObject() const { return m_bInText; }
    int OpenSaves() const { return m_Saves; }

private:
    enum class Mode { Normal, Comment, String, Hex, Word, ImageData };
    void Byte(uint8_t c);
    void EndWord();

    Mode m_Mode = Mode::Normal;
    int m_StringDepth = 0;
    bool m_bEscape = false;
    bool m_bLess = false;      // a '<' seen, the next byte tells dictionary or hex string
    bool m_bGreater = false;   // a '>' seen outside a hex string
    std::string m_Word;        // the first bytes of the word being read
    bool m_bWordIsName = false;
    std::vector<char> m_Open;  // '[' or '<' (a dictionary), innermost last
    bool m_bImageDict = false; // between BI and ID
    int m_ImageMatch = 0;      // in image data: 1 after whitespace, 2 after it and "E", 3 after "EI"
    bool m_bSkipOneWhite = false;
    bool m_bInText = false;
    int m_Saves = 0;
};

// The bytes that close what a page's or form's content (a stream or an array of streams)
// leaves open, its text object and the q it leaves open included: appended after it, they
// leave the graphics state as it was at the start of the content. Empty when nothing is open.
std::string CPDF_ContentCloser(const CPDF_Object* contents);
