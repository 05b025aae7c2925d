/*
 * Turns the decoded content of one or more streams into pieces that a parser can take one by one,
 * and works out what damaged content leaves open. Next calls Fill until enough bytes are pending,
 * cuts them where SafeCut allows and keeps the rest for the next call. CPDF_ContentCloser feeds
 * those pieces to a scanner whose state lives on from one piece to the next, then asks it for the
 * closing bytes. SafeCut and the scanner each split the content into tokens on their own, so a
 * change to the syntax of one usually concerns the other.
 */
#include "engine/parser/cpdf_contentpieces.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streampieces.h"

namespace {

bool IsWhite(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

bool IsDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A piece that finds no cut point grows up to this size before it is handed over as it is.
constexpr size_t kMaxUncutPiece = size_t(64) << 20;

}  // namespace

// The streams are kept as plain pointers, so the document's objects must outlive this reader.
// Null, or an object of another kind, leaves the list empty and the first Next returns false.
CPDF_ContentPieces::CPDF_ContentPieces(const CPDF_Object* contents, size_t limit)
    : m_Limit(std::min(limit, CPDF_GetDecodedSizeLimit())) {
    const CPDF_Object* direct = contents ? contents->GetDirect() : nullptr;
    if (!direct)
        return;
    if (const CPDF_Stream* stream = direct->AsStream()) {
        m_Streams.push_back(stream);
    } else if (const CPDF_Array* array = direct->AsArray()) {
        for (int i = 0; i < array->GetCount() && i < kMaxStreams; ++i) {
            if (const CPDF_Stream* stream = array->GetStreamAt(i))
                m_Streams.push_back(stream);
        }
    }
}

CPDF_ContentPieces::~CPDF_ContentPieces() = default;

bool CPDF_ContentPieces::Fill() {
    while (!m_bLimitReached) {
        if (!m_pReader) {
            if (m_Next >= m_Streams.size())
                return false;
            // Each reader gets only what is left of the limit: with a limit of 1000 bytes and 700
            // read, the next stream may add 300.
            m_pReader = std::make_unique<CPDF_StreamPieceReader>(m_Streams[m_Next++], m_Limit - m_Total);
        }
        const size_t before = m_Pending.size();
        if (m_pReader->Read(&m_Pending, kPieceSize)) {
            // Counts only what the reader added, so the newlines that join streams do not use up
            // the limit.
            m_Total += m_Pending.size() - before;
            if (m_pReader->LimitReached())
                m_bLimitReached = true;
            return true;
        }
        if (m_pReader->LimitReached()) {
            m_bLimitReached = true;
            return false;
        }
        // The newline added below also ends the stream's last word, which the end scanner would
        // otherwise still be reading.
        m_pReader.reset();
        // Streams of an array are joined as if by whitespace.
        m_Pending.push_back('\n');
        if (m_Total >= m_Limit)
            m_bLimitReached = true;
    }
    return false;
}

bool CPDF_ContentPieces::Next(std::vector<uint8_t>* piece) {
    piece->clear();
    if (m_bEnded)
        return false;
    while (true) {
        const bool more = Fill();
        if (!more) {
            m_bEnded = true;
            // At the limit what stands after the last operator is incomplete and goes.
            if (m_bLimitReached)
                m_Pending.resize(SafeCut(m_Pending.data(), m_Pending.size()));
            piece->swap(m_Pending);
            m_Pending.clear();
            return !piece->empty();
        }
        if (m_Pending.size() < kPieceSize && !m_bLimitReached)
            continue;
        const size_t cut = SafeCut(m_Pending.data(), m_Pending.size());
        // No cut point yet, as inside a long string or inline image: read on and scan again from
        // the start of m_Pending.
        if (cut == 0 && m_Pending.size() < kMaxUncutPiece && !m_bLimitReached)
            continue;
        // For example, 300 KiB pending with the last complete operator ending at 290 KiB gives a
        // 290 KiB piece, and 10 KiB wait for the next call.
        const size_t at = cut ? cut : m_Pending.size();
        piece->assign(m_Pending.begin(), m_Pending.begin() + long(at));
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + long(at));
        if (m_bLimitReached) {
            // Nothing more will come: what stands after the last operator is incomplete.
            m_Pending.clear();
            m_bEnded = true;
        }
        return true;
    }
}

// data must begin at the top level, as it does after an earlier cut, because the scan starts with
// nothing open. A token that runs off the end stops the scan and leaves cut at the last operator
// known to be complete. In "q 1 0 0 r" the final "r" could still become "rg", so the result is 1,
// just after "q".
size_t CPDF_ContentPieces::SafeCut(const uint8_t* data, size_t size) {
    size_t cut = 0;
    size_t i = 0;
    int nesting = 0;
    bool inImage = false;  // between BI and EI
    while (i < size) {
        const uint8_t c = data[i];
        if (IsWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            if (i >= size)
                break;
        } else if (c == '(') {
            // The loop starts on the opening parenthesis itself, which raises level to 1;
            // "(a(b)c)" goes 1, 2, 1, 0 and closes at its last byte.
            int level = 0;
            bool closed = false;
            for (; i < size; ++i) {
                if (data[i] == '\\') {
                    ++i;
                } else if (data[i] == '(') {
                    ++level;
                } else if (data[i] == ')' && --level == 0) {
                    ++i;
                    closed = true;
                    break;
                }
            }
            if (!closed)
                break;
        } else if (c == '<' && i + 1 < size && data[i + 1] == '<') {
            ++nesting;
            i += 2;
        } else if (c == '>' && i + 1 < size && data[i + 1] == '>') {
            // Arrays and dictionaries share one counter. It stops at 0, since a stray closer
            // taking it to -1 would make the next opener look like the top level.
            nesting = std::max(0, nesting - 1);
            i += 2;
        } else if (c == '<') {
            while (i < size && data[i] != '>')
                ++i;
            if (i >= size)
                break;
            ++i;
        } else if (c == '[') {
            ++nesting;
            ++i;
        } else if (c == ']') {
            nesting = std::max(0, nesting - 1);
            ++i;
        } else if (c == '/' || IsDelimiter(c)) {
            ++i;
            while (c == '/' && i < size && !IsWhite(data[i]) && !IsDelimiter(data[i]))
                ++i;
        } else {
            const size_t start = i;
            while (i < size && !IsWhite(data[i]) && !IsDelimiter(data[i]))
                ++i;
            if (i >= size)
                break;  // the word may go on in the next piece
            const size_t length = i - start;
            const bool number = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
            // Numbers, and words within arrays or dictionaries, are operands: a cut after one
            // would part it from its operator.
            if (number || nesting > 0)
                continue;
            auto is = [&](const char* word) {
                const size_t n = std::char_traits<char>::length(word);
                return length == n && std::equal(word, word + n, data + start);
            };
            if (is("true") || is("false") || is("null"))
                continue;
            // No cut point is set from BI until EI, as the parts of an inline image belong
            // together.
            if (is("BI")) {
                inImage = true;
            } else if (is("ID")) {
                // The image data runs to "EI" standing alone.
                size_t j = i + 1;
                bool found = false;
                for (; j + 1 < size; ++j) {
                    // The byte after "EI" has to be there, since "EI" at the very end of the data
                    // could be the start of something longer.
                    if (data[j] == 'E' && data[j + 1] == 'I' && IsWhite(data[j - 1]) &&
                        (j + 2 < size && (IsWhite(data[j + 2]) || IsDelimiter(data[j + 2])))) {
                        found = true;
                        break;
                    }
                }
                if (!found)
                    break;
                i = j + 2;
                inImage = false;
                cut = i;
            } else if (!inImage) {
                cut = i;
            }
        }
    }
    return cut;
}

// ---- How content ends ---------------------------------------------------------------------

void CPDF_ContentEndScanner::Feed(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        Byte(data[i]);
}

namespace {

template <size_t N>
bool IsWord(const std::string& word, const char (&text)[N]) {
    return word.size() == N - 1 && std::memcmp(word.data(), text, N - 1) == 0;
}

}  // namespace

void CPDF_ContentEndScanner::EndWord() {
    // Taken over rather than copied: the scanner sees every word of every content stream.
    std::string word;
    word.swap(m_Word);
    const bool name = m_bWordIsName;
    m_bWordIsName = false;
    m_Mode = Mode::Normal;
    // Names, and words inside arrays or dictionaries, are operands and change no state.
    if (name || !m_Open.empty() || word.empty())
        return;
    const char first = word[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')
        return;
    // Every word that matters below has at most five letters.
    if (word.size() > 5 || IsWord(word, "true") || IsWord(word, "false") || IsWord(word, "null"))
        return;
    // Between BI and ID stand keys and values, so words such as q or BT are not taken as operators
    // there.
    if (m_bImageDict) {
        if (IsWord(word, "ID")) {
            m_bImageDict = false;
            m_Mode = Mode::ImageData;
            m_ImageMatch = 0;
            m_bSkipOneWhite = true;
        }
        return;
    }
    // m_Saves stops at 0: in "Q q" the unmatched Q is ignored and one q stays open.
    if (IsWord(word, "BI"))
        m_bImageDict = true;
    else if (IsWord(word, "BT"))
        m_bInText = true;
    else if (IsWord(word, "ET"))
        m_bInText = false;
    else if (IsWord(word, "q"))
        ++m_Saves;
    else if (IsWord(word, "Q"))
        m_Saves = std::max(0, m_Saves - 1);
}

// Takes one byte through the state machine. A case that returns has used the byte; one that breaks
// lets it be read below as ordinary content. Half-seen tokens are kept in members, so a token may
// be split between two calls of Feed.
void CPDF_ContentEndScanner::Byte(uint8_t c) {
    switch (m_Mode) {
        case Mode::Comment:
            if (c == '\n' || c == '\r')
                m_Mode = Mode::Normal;
            return;
        case Mode::String:
            if (m_bEscape)
                m_bEscape = false;
            else if (c == '\\')
                m_bEscape = true;
            else if (c == '(')
                ++m_StringDepth;
            else if (c == ')' && --m_StringDepth == 0)
                m_Mode = Mode::Normal;
            return;
        case Mode::Hex:
            if (c == '>')
                m_Mode = Mode::Normal;
            return;
        case Mode::ImageData:
            // The data runs to "EI" with whitespace before it and whitespace or a delimiter after.
            if (m_bSkipOneWhite) {
                m_bSkipOneWhite = false;
                if (IsWhite(c))
                    return;
            }
            if (m_ImageMatch == 3 && (IsWhite(c) || IsDelimiter(c))) {
                m_Mode = Mode::Normal;
                m_ImageMatch = 0;
                break;  // the byte is read as content
            }
            if (IsWhite(c))
                m_ImageMatch = 1;
            else if (m_ImageMatch == 1 && c == 'E')
                m_ImageMatch = 2;
            else if (m_ImageMatch == 2 && c == 'I')
                m_ImageMatch = 3;
            else
                m_ImageMatch = 0;
            return;
        case Mode::Word:
            if (!IsWhite(c) && !IsDelimiter(c)) {
                // Eight bytes are enough, as EndWord ignores words longer than five.
                if (m_Word.size() < 8)
                    m_Word.push_back(char(c));
                return;
            }
            EndWord();
            // The byte that ended ID already belongs to the image part and goes through that case.
            if (m_Mode == Mode::ImageData) {
                Byte(c);
                return;
            }
            break;
        case Mode::Normal:
            break;
    }
    if (m_bLess) {
        m_bLess = false;
        if (c == '<') {
            m_Open.push_back('<');
            return;
        }
        m_Mode = Mode::Hex;
        // The byte after '<' is the first of the hex string, so in "<>" it closes the string at
        // once.
        Byte(c);
        return;
    }
    if (m_bGreater) {
        m_bGreater = false;
        if (c == '>') {
            // A closer that does not match the innermost opener is ignored.
            if (!m_Open.empty() && m_Open.back() == '<')
                m_Open.pop_back();
            return;
        }
    }
    if (IsWhite(c))
        return;
    switch (c) {
        case '%':
            m_Mode = Mode::Comment;
            return;
        case '(':
            m_Mode = Mode::String;
            m_StringDepth = 1;
            return;
        case '<':
            m_bLess = true;
            return;
        case '>':
            m_bGreater = true;
            return;
        case '[':
            m_Open.push_back('[');
            return;
        case ']':
            if (!m_Open.empty() && m_Open.back() == '[')
                m_Open.pop_back();
            return;
        case '{':
        case '}':
        case ')':  // stray: readers pass over it
            return;
        case '/':
            m_Mode = Mode::Word;
            m_bWordIsName = true;
            return;
        default:
            m_Mode = Mode::Word;
            m_Word.assign(1, char(c));
            return;
    }
}

// Closes from the inside out: first the string, hex string or comment, then arrays and
// dictionaries from the innermost one. Content ending in "[ << /A (x(y" gives "))>>]" and a
// newline.
std::string CPDF_ContentEndScanner::SyntaxCloser() const {
    std::string closer;
    switch (m_Mode) {
        case Mode::Comment:
            closer += "\n";
            break;
        case Mode::String:
            // A backslash at the end would take the first closing parenthesis as a character.
            if (m_bEscape)
                closer += ' ';
            closer.append(size_t(m_StringDepth), ')');
            break;
        case Mode::Hex:
            closer += '>';
            break;
        default:
            break;
    }
    if (m_bLess)
        closer += '>';  // a lone '<' opens an empty hex string
    for (auto it = m_Open.rbegin(); it != m_Open.rend(); ++it)
        closer += *it == '[' ? "]" : ">>";
    if (m_Mode == Mode::ImageData)
        closer += "\nEI";
    else if (m_bImageDict)
        closer += "\nID EI";
    if (!closer.empty())
        closer += '\n';
    return closer;
}

// The syntax closers come first, because ET or Q would otherwise be read as part of an open string
// or array. Content "q q BT (a" gives ")", "ET", "Q" and "Q", each with a newline.
std::string CPDF_ContentCloser(const CPDF_Object* contents) {
    CPDF_ContentPieces pieces(contents, CPDF_GetDecodedSizeLimit());
    CPDF_ContentEndScanner scanner;
    std::vector<uint8_t> piece;
    while (pieces.Next(&piece))
        scanner.Feed(piece.data(), piece.size());
    std::string closer = scanner.SyntaxCloser();
    if (scanner.InTextObject())
        closer += "ET\n";
    for (int i = 0; i < scanner.OpenSaves(); ++i)
        closer += "Q\n";
    return closer;
}
