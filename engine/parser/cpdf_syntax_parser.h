// Lexer and direct-object parser over a byte buffer. Reads in place: no copy of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/parser/cpdf_object.h"

class CPDF_IndirectObjectHolder;

namespace fx_syntax {

constexpr bool IsWhitespaceByte(uint8_t c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

constexpr bool IsDelimiterByte(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// Bytes that are neither whitespace nor delimiters, by table: the lexers test every byte of a
// word or number.
struct RegularTable {
    bool is[256];
};

constexpr RegularTable MakeRegularTable() {
    RegularTable t{};
    for (int c = 0; c < 256; ++c)
        t.is[c] = !IsWhitespaceByte(static_cast<uint8_t>(c)) && !IsDelimiterByte(static_cast<uint8_t>(c));
    return t;
}

inline constexpr RegularTable kRegularBytes = MakeRegularTable();

}  // namespace fx_syntax

class CPDF_SyntaxParser {
public:
    enum class TokenKind {
        End,
        Number,
        Keyword,
        Name,
        LiteralString,
        HexString,
        DictStart,
        DictEnd,
        ArrayStart,
        ArrayEnd,
        Other
    };

    CPDF_SyntaxParser(const uint8_t* data, size_t size, CPDF_IndirectObjectHolder* holder = nullptr)
        : m_pData(data), m_Size(size), m_pHolder(holder) {}

    static bool IsWhitespace(uint8_t c) { return fx_syntax::IsWhitespaceByte(c); }
    static bool IsDelimiter(uint8_t c) { return fx_syntax::IsDelimiterByte(c); }
    static bool IsRegular(uint8_t c) { return fx_syntax::kRegularBytes.is[c]; }
    static bool IsNumeric(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

    size_t GetPos() const { return m_Pos; }
    void SetPos(size_t pos) { m_Pos = pos < m_Size ? pos : m_Size; }
    size_t GetSize() const { return m_Size; }
    const uint8_t* GetData() const { return m_pData; }
    bool AtEnd() const { return m_Pos >= m_Size; }
    void SetHolder(CPDF_IndirectObjectHolder* holder) { m_pHolder = holder; }
    // Content-stream mode: numbers are read loosely (ReadLooseNumber) and never start a reference,
    // and GetObject leaves a keyword other than true, false and null unread: it is an operator,
    // and it ends any array or dictionary still open.
    void SetContentMode(bool on) { m_bContentMode = on; }

    void SkipWhitespace();  // and comments
    // Kind of the next token without consuming it.
    TokenKind PeekToken();
    // Next regular word (keyword or number) as it stands; empty at a delimiter or the end.
    // Leading whitespace and comments are skipped.
    std::string GetWord();
    // Reads the next word and compares it; restores the position when it differs.
    bool ExpectKeyword(const char* keyword);
    // A non-negative integer word; false (position restored) otherwise.
    bool ReadUnsigned(uint64_t& value);

    // Token readers (the position is at the opening delimiter).
    CFX_ByteString ReadName();           // after '/'
    CFX_ByteString ReadLiteralString();  // at '('
    CFX_ByteString ReadHexString();      // at '<'
    // The regular word at the position as a number, as much of it as makes sense ("--5" is 5,
    // "1.2.3" is 1.2); ok is false when it has no digit. Huge values are capped.
    float ReadLooseNumber(bool* ok);

    // A direct object (references become CPDF_Reference of the holder). Null on a keyword
    // that is no object (the keyword is consumed unless it ends the object: endobj, stream,
    // endstream, obj, trailer, xref) or at the end.
    std::unique_ptr<CPDF_Object> GetObject(int depth = 0);

    // Position of `needle` at or after `from`, or npos.
    size_t Find(const char* needle, size_t len, size_t from) const;
    size_t Find(const char* needle, size_t from) const;
    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    bool IsStopKeyword(const std::string& word) const;
    std::unique_ptr<CPDF_Object> ReadArray(int depth);
    std::unique_ptr<CPDF_Object> ReadDictionary(int depth);
    void SkipContainer();

    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Pos = 0;
    CPDF_IndirectObjectHolder* m_pHolder;
    bool m_bContentMode = false;
};
