#include "engine/parser/cpdf_contentpieces.h"

#include <algorithm>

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
            m_pReader = std::make_unique<CPDF_StreamPieceReader>(m_Streams[m_Next++], m_Limit - m_Total);
        }
        const size_t before = m_Pending.size();
        if (m_pReader->Read(&m_Pending, kPieceSize)) {
            m_Total += m_Pending.size() - before;
            if (m_pReader->LimitReached())
                m_bLimitReached = true;
            return true;
        }
        if (m_pReader->LimitReached()) {
            m_bLimitReached = true;
            return false;
        }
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
        if (cut == 0 && m_Pending.size() < kMaxUncutPiece && !m_bLimitReached)
            continue;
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
            if (number || nesting > 0)
                continue;
            auto is = [&](const char* word) {
                const size_t n = std::char_traits<char>::length(word);
                return length == n && std::equal(word, word + n, data + start);
            };
            if (is("true") || is("false") || is("null"))
                continue;
            if (is("BI")) {
                inImage = true;
            } else if (is("ID")) {
                // The image data runs to "EI" standing alone.
                size_t j = i + 1;
                bool found = false;
                for (; j + 1 < size; ++j) {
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
