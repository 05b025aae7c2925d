/*
 * Turns bytes into PDF objects by recursive descent. GetObject peeks at the next token, then hands
 * over to a token reader or to ReadArray and ReadDictionary, which call it again for their
 * contents. They all share one cursor, m_Pos, and read the caller's buffer in place, so that
 * buffer must outlive the parser. A null from GetObject has two meanings, told apart by the
 * cursor: if it moved, something was skipped and reading goes on; if it stayed, the token ends the
 * enclosing container. Damaged input gives a partial object rather than an error.
 */
#include "engine/parser/cpdf_syntax_parser.h"

#include <cmath>
#include <cstring>

#include "engine/parser/cpdf_indirect_object_holder.h"

namespace {

// Returns -1 for a byte that is no hex digit, so callers can tell that from the digit 0.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Longest string accepted from a file: larger ones are cut (the input stays bounded anyway).
constexpr size_t kMaxStringBytes = size_t(256) << 20;

}  // namespace

void CPDF_SyntaxParser::SkipWhitespace() {
    while (m_Pos < m_Size) {
        uint8_t c = m_pData[m_Pos];
        if (IsWhitespace(c)) {
            ++m_Pos;
        } else if (c == '%') {
            // Stops on the end of line without taking it; the outer loop then skips it as ordinary
            // whitespace.
            while (m_Pos < m_Size && m_pData[m_Pos] != '\r' && m_pData[m_Pos] != '\n')
                ++m_Pos;
        } else {
            break;
        }
    }
}

// The token stays unread, but whitespace and comments before it are consumed. Callers rely on
// this: afterwards m_Pos is exactly at the token's first byte, or at the end of the data.
CPDF_SyntaxParser::TokenKind CPDF_SyntaxParser::PeekToken() {
    SkipWhitespace();
    if (m_Pos >= m_Size)
        return TokenKind::End;
    uint8_t c = m_pData[m_Pos];
    switch (c) {
        case '/':
            return TokenKind::Name;
        case '(':
            return TokenKind::LiteralString;
        case '<':
            // Only a second '<' right behind the first makes a dictionary, so "< <" starts a hex
            // string, as does a lone '<' at the end of the data.
            return m_Pos + 1 < m_Size && m_pData[m_Pos + 1] == '<' ? TokenKind::DictStart
                                                                   : TokenKind::HexString;
        case '>':
            return m_Pos + 1 < m_Size && m_pData[m_Pos + 1] == '>' ? TokenKind::DictEnd : TokenKind::Other;
        case '[':
            return TokenKind::ArrayStart;
        case ']':
            return TokenKind::ArrayEnd;
        case ')':
        case '{':
        case '}':
            return TokenKind::Other;
        default:
            // Decided by the first byte alone: "-abc" counts as a number, and a regular byte that
            // cannot start a number starts a keyword.
            return IsNumeric(c) ? TokenKind::Number : TokenKind::Keyword;
    }
}

std::string CPDF_SyntaxParser::GetWord() {
    SkipWhitespace();
    size_t start = m_Pos;
    while (m_Pos < m_Size && IsRegular(m_pData[m_Pos]))
        ++m_Pos;
    return std::string(reinterpret_cast<const char*>(m_pData + start), m_Pos - start);
}

// Compares the whole word, so "object" does not match "obj". On a mismatch the position goes back
// to before the skipped whitespace too.
bool CPDF_SyntaxParser::ExpectKeyword(const char* keyword) {
    size_t save = m_Pos;
    if (GetWord() == keyword)
        return true;
    m_Pos = save;
    return false;
}

bool CPDF_SyntaxParser::ReadUnsigned(uint64_t& value) {
    size_t save = m_Pos;
    SkipWhitespace();
    size_t start = m_Pos;
    uint64_t v = 0;
    while (m_Pos < m_Size && m_pData[m_Pos] >= '0' && m_pData[m_Pos] <= '9') {
        // Keeps v from overflowing: below 2^60, one more digit still fits in 64 bits. Later digits
        // are consumed but no longer counted, so a very long number comes out huge instead of
        // wrapping round to a small one.
        if (v < (uint64_t(1) << 60))
            v = v * 10 + (m_pData[m_Pos] - '0');
        ++m_Pos;
    }
    // The digits must be the whole word: "12/" and "12 " give 12, while "12.5" and "12a" fail
    // because a regular byte follows. value is left untouched on failure.
    if (m_Pos == start || (m_Pos < m_Size && IsRegular(m_pData[m_Pos]))) {
        m_Pos = save;
        return false;
    }
    value = v;
    return true;
}

CFX_ByteString CPDF_SyntaxParser::ReadName() {
    if (m_Pos < m_Size && m_pData[m_Pos] == '/')
        ++m_Pos;
    std::string out;
    while (m_Pos < m_Size && IsRegular(m_pData[m_Pos])) {
        uint8_t c = m_pData[m_Pos++];
        // '#' and two hex digits stand for one byte: "A#20B" reads as "A B". With anything else
        // behind it the '#' is kept as it is, so "A#4G" stays "A#4G".
        if (c == '#') {
            int hi = m_Pos < m_Size ? HexValue(m_pData[m_Pos]) : -1;
            int lo = m_Pos + 1 < m_Size ? HexValue(m_pData[m_Pos + 1]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                m_Pos += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return CFX_ByteString(std::move(out));
}

CFX_ByteString CPDF_SyntaxParser::ReadLiteralString() {
    if (m_Pos < m_Size && m_pData[m_Pos] == '(')
        ++m_Pos;
    std::string out;
    // Starts at 1 for the opening parenthesis already passed. Balanced inner pairs belong to the
    // text: "(a(b)c)" gives "a(b)c". If the data ends first, what was read so far is returned.
    int nesting = 1;
    while (m_Pos < m_Size && out.size() < kMaxStringBytes) {
        uint8_t c = m_pData[m_Pos++];
        if (c == '(') {
            ++nesting;
            out += '(';
        } else if (c == ')') {
            if (--nesting == 0)
                break;
            out += ')';
        } else if (c == '\\') {
            if (m_Pos >= m_Size)
                break;
            uint8_t e = m_pData[m_Pos++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '\r':
                    // Line continuation: backslash + end of line gives nothing.
                    if (m_Pos < m_Size && m_pData[m_Pos] == '\n')
                        ++m_Pos;
                    break;
                case '\n':
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        // Takes up to three octal digits: "\53" is 5 * 8 + 3 = 43, a '+', and
                        // "\0053" is byte 5 followed by the character '3'. Three digits can reach
                        // 511, so only the low 8 bits are kept.
                        int v = e - '0';
                        for (int i = 0;
                             i < 2 && m_Pos < m_Size && m_pData[m_Pos] >= '0' && m_pData[m_Pos] <= '7'; ++i)
                            v = v * 8 + (m_pData[m_Pos++] - '0');
                        out += static_cast<char>(v & 0xFF);
                    } else {
                        // Drops the backslash and keeps the byte. Escaped parentheses and
                        // backslashes come through here, which is why they do not change the
                        // nesting count.
                        out += static_cast<char>(e);
                    }
            }
        } else if (c == '\r') {
            // An unescaped end of line reads as LF whatever its form.
            if (m_Pos < m_Size && m_pData[m_Pos] == '\n')
                ++m_Pos;
            out += '\n';
        } else {
            out += static_cast<char>(c);
        }
    }
    return CFX_ByteString(std::move(out));
}

CFX_ByteString CPDF_SyntaxParser::ReadHexString() {
    if (m_Pos < m_Size && m_pData[m_Pos] == '<')
        ++m_Pos;
    std::string out;
    // High digit waiting for its partner; -1 means none, since 0 is a valid digit. "<4A6>" gives
    // the bytes 0x4A and 0x60.
    int pending = -1;
    while (m_Pos < m_Size && out.size() < kMaxStringBytes) {
        uint8_t c = m_pData[m_Pos++];
        if (c == '>')
            break;
        int v = HexValue(c);
        if (v < 0)
            continue;  // whitespace and junk are skipped
        if (pending < 0) {
            pending = v;
        } else {
            out += static_cast<char>(pending * 16 + v);
            pending = -1;
        }
    }
    // An odd last digit counts as if followed by 0.
    if (pending >= 0)
        out += static_cast<char>(pending * 16);
    return CFX_ByteString(std::move(out));
}

// Moves past the whole regular word first and parses inside it afterwards, so leftovers such as
// the "abc" of "12abc" are consumed and never turn up as a token of their own. Exponents are not
// known: "1e5" reads as 1.
float CPDF_SyntaxParser::ReadLooseNumber(bool* ok) {
    size_t start = m_Pos;
    while (m_Pos < m_Size && IsRegular(m_pData[m_Pos]))
        ++m_Pos;
    size_t i = start;
    bool negative = false;
    // Each '-' flips the sign and '+' leaves it alone, so "+-5" is -5.
    while (i < m_Pos && (m_pData[i] == '+' || m_pData[i] == '-')) {
        negative = m_pData[i] == '-' ? !negative : negative;
        ++i;
    }
    double value = 0;
    bool digits = false;
    while (i < m_Pos && m_pData[i] >= '0' && m_pData[i] <= '9') {
        value = value * 10 + (m_pData[i] - '0');
        digits = true;
        ++i;
    }
    if (i < m_Pos && m_pData[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < m_Pos && m_pData[i] >= '0' && m_pData[i] <= '9') {
            value += (m_pData[i] - '0') * scale;
            scale *= 0.1;
            digits = true;
            ++i;
        }
    }
    *ok = digits;
    // The cap must come before the cast: a double beyond the range of float has no defined
    // conversion. It also catches the infinity that hundreds of digits add up to.
    if (value > 3.0e38)
        value = 3.0e38;
    return static_cast<float>(negative ? -value : value);
}

// Words that belong to the file's structure around an object. GetObject leaves them unread in file
// mode, so an unclosed array or dictionary ends there and the caller still finds the word.
bool CPDF_SyntaxParser::IsStopKeyword(const std::string& w) const {
    return w == "endobj" || w == "stream" || w == "endstream" || w == "obj" || w == "trailer" ||
           w == "xref" || w == "startxref";
}

// Called with the position at the opening bracket, which brings level to 1. Works in a loop
// without recursion, so the depth of the skipped part costs no stack. Arrays and dictionaries
// share the one counter.
void CPDF_SyntaxParser::SkipContainer() {
    // Too deep: skip to the matching close, counting only brackets outside strings.
    int level = 0;
    while (m_Pos < m_Size) {
        uint8_t c = m_pData[m_Pos];
        if (c == '(') {
            ReadLiteralString();
            continue;
        }
        ++m_Pos;
        if (c == '[' || (c == '<' && m_Pos < m_Size && m_pData[m_Pos] == '<')) {
            if (c == '<')
                ++m_Pos;
            ++level;
        } else if (c == ']' || (c == '>' && m_Pos < m_Size && m_pData[m_Pos] == '>')) {
            if (c == '>')
                ++m_Pos;
            if (--level <= 0)
                return;
        }
    }
}

// depth is the number of containers already open around this object. The PDF keyword null gives a
// CPDF_Null object, not a null pointer, so callers can tell it from a skipped token.
std::unique_ptr<CPDF_Object> CPDF_SyntaxParser::GetObject(int depth) {
    TokenKind kind = PeekToken();
    switch (kind) {
        case TokenKind::End:
            return nullptr;
        case TokenKind::Name:
            return std::make_unique<CPDF_Name>(ReadName());
        case TokenKind::LiteralString:
            return std::make_unique<CPDF_String>(ReadLiteralString(), false);
        case TokenKind::HexString:
            return std::make_unique<CPDF_String>(ReadHexString(), true);
        case TokenKind::ArrayStart:
            // Bounds the recursion, which hostile or broken nesting could otherwise drive until
            // the stack runs out. The container is consumed and left out of its parent, which then
            // carries on behind it.
            if (depth >= kPDF_MaxNesting) {
                SkipContainer();
                return nullptr;
            }
            return ReadArray(depth + 1);
        case TokenKind::DictStart:
            if (depth >= kPDF_MaxNesting) {
                SkipContainer();
                return nullptr;
            }
            return ReadDictionary(depth + 1);
        case TokenKind::ArrayEnd:
        case TokenKind::DictEnd:
        case TokenKind::Other:
            // A stray closer is consumed so that callers looping on GetObject make progress; ">>"
            // takes two bytes.
            ++m_Pos;
            if (kind == TokenKind::DictEnd)
                ++m_Pos;
            return nullptr;
        case TokenKind::Number: {
            if (m_bContentMode) {
                size_t start = m_Pos;
                bool ok = false;
                float v = ReadLooseNumber(&ok);
                bool isInt = memchr(m_pData + start, '.', m_Pos - start) == nullptr;
                // The range test guards the cast: the float nearest 2147483647 is 2^31, so
                // anything strictly below it fits an int. Larger whole numbers stay floats. A word
                // without digits, such as a lone '-', becomes 0.
                if (isInt && std::fabs(v) < 2147483647.0f)
                    return std::make_unique<CPDF_Number>(static_cast<int>(v));
                return std::make_unique<CPDF_Number>(v);
            }
            size_t start = m_Pos;
            while (m_Pos < m_Size && IsRegular(m_pData[m_Pos]))
                ++m_Pos;
            const char* text = reinterpret_cast<const char*>(m_pData + start);
            size_t len = m_Pos - start;
            // Only a short run of bare digits can be an object number, so "+12" or "1.5" never
            // starts a reference. Ten digits also cannot overflow the 64-bit sum below.
            bool plainUnsigned = len > 0 && len <= 10;
            for (size_t i = 0; i < len && plainUnsigned; ++i)
                plainUnsigned = text[i] >= '0' && text[i] <= '9';
            if (plainUnsigned) {
                // "N G R"?
                size_t after = m_Pos;
                // Looks ahead for two more words. "12 0 R" becomes one reference, whereas in "[12
                // 0 5]" the test fails at '5' and 12 is returned as a plain number.
                uint64_t gen;
                if (ReadUnsigned(gen) && gen <= 65535) {
                    size_t beforeR = m_Pos;
                    SkipWhitespace();
                    // The R must stand alone as a word: "12 0 R/Next" and "12 0 R]" match, "12 0
                    // RG" does not.
                    if (m_Pos < m_Size && m_pData[m_Pos] == 'R' &&
                        (m_Pos + 1 >= m_Size || !IsRegular(m_pData[m_Pos + 1]))) {
                        ++m_Pos;
                        uint64_t objnum = 0;
                        for (size_t i = 0; i < len; ++i)
                            objnum = objnum * 10 + (text[i] - '0');
                        if (objnum > kPDF_MaxObjNum)
                            objnum = 0;  // resolves to nothing
                        if (m_pHolder)
                            m_pHolder->NoteReferencedObjNum(static_cast<FX_DWORD>(objnum));
                        return std::make_unique<CPDF_Reference>(m_pHolder, static_cast<FX_DWORD>(objnum),
                                                                static_cast<FX_DWORD>(gen));
                    }
                    (void)beforeR;
                }
                // No reference after all: back to just behind the first number, so the words
                // looked at are read again as tokens of their own.
                m_Pos = after;
            }
            return CPDF_Number::FromToken(text, len);
        }
        case TokenKind::Keyword: {
            size_t save = m_Pos;
            std::string word = GetWord();
            if (word.empty()) {
                ++m_Pos;
                return nullptr;
            }
            if (word == "true")
                return std::make_unique<CPDF_Boolean>(true);
            if (word == "false")
                return std::make_unique<CPDF_Boolean>(false);
            if (word == "null")
                return std::make_unique<CPDF_Null>();
            // Put the operator back for the caller to read. The unmoved position also makes
            // ReadArray and ReadDictionary stop.
            if (m_bContentMode) {
                m_Pos = save;
                return nullptr;
            }
            // Other unknown words stay consumed, so a container skips them as junk and continues.
            if (IsStopKeyword(word))
                m_Pos = save;
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<CPDF_Object> CPDF_SyntaxParser::ReadArray(int depth) {
    ++m_Pos;  // '['
    auto array = std::make_unique<CPDF_Array>();
    for (;;) {
        TokenKind kind = PeekToken();
        // A ">>" is left unread because it closes the dictionary around this array: "<</A[1 2>>"
        // still gives A the array [1 2], and the dictionary ends properly.
        if (kind == TokenKind::End || kind == TokenKind::DictEnd)
            break;
        if (kind == TokenKind::ArrayEnd) {
            ++m_Pos;
            break;
        }
        // Taken after PeekToken has skipped whitespace, so an equal position later means that
        // GetObject consumed nothing at all. Without that check the loop would never end on a stop
        // keyword.
        size_t before = m_Pos;
        std::unique_ptr<CPDF_Object> obj = GetObject(depth);
        if (obj) {
            array->AddParsed(std::move(obj));
        } else if (m_Pos == before) {
            break;  // a keyword that ends the object
        }
    }
    return array;
}

std::unique_ptr<CPDF_Object> CPDF_SyntaxParser::ReadDictionary(int depth) {
    m_Pos += 2;  // "<<"
    auto dict = std::make_unique<CPDF_Dictionary>();
    for (;;) {
        TokenKind kind = PeekToken();
        if (kind == TokenKind::End)
            break;
        if (kind == TokenKind::DictEnd) {
            m_Pos += 2;
            break;
        }
        if (kind != TokenKind::Name) {
            size_t before = m_Pos;
            // The result is discarded. It still passes over a whole nested container at once, so
            // names inside the junk are not mistaken for keys.
            GetObject(depth);  // junk: skip one object
            if (m_Pos == before)
                break;
            continue;
        }
        CFX_ByteString key = ReadName();
        TokenKind next = PeekToken();
        if (next == TokenKind::DictEnd || next == TokenKind::End)
            break;  // key without value
        size_t before = m_Pos;
        // Any object can be the value, including a name. If a value is missing, the next key takes
        // its place: "/A /B 1" stores A as the name B, and the 1 is then skipped as junk.
        std::unique_ptr<CPDF_Object> value = GetObject(depth);
        if (!value) {
            if (m_Pos == before)
                break;
            // The value was unusable but consumed, so only this key is lost: in "/A foo /B 1" the
            // entry B is still read.
            continue;
        }
        if (value->IsNull())
            continue;  // a null value is the same as no entry
        dict->AddParsed(key, std::move(value));
    }
    return dict;
}

size_t CPDF_SyntaxParser::Find(const char* needle, size_t len, size_t from) const {
    // from is checked against m_Size before the subtraction, which therefore cannot wrap below
    // zero.
    if (len == 0 || from >= m_Size || len > m_Size - from)
        return npos;
    // Searches by length, so zero bytes in the data do not end the search. The result counts from
    // the start of the buffer, not from `from`, and m_Pos does not move.
    const void* hit = memmem(m_pData + from, m_Size - from, needle, len);
    return hit ? static_cast<const uint8_t*>(hit) - m_pData : npos;
}

// Measures the needle with strlen, so one that contains a zero byte needs the overload with a
// length.
size_t CPDF_SyntaxParser::Find(const char* needle, size_t from) const {
    return Find(needle, strlen(needle), from);
}
