/*
 * Searches a snapshot of a page's text and keeps the hits as ranges of page character indices.
 * FindFirst copies the characters and their flags, splits the search text into words, tries
 * MatchAt from each start position and stores all hits at once. FindNext and FindPrev only move
 * the current index through that list, so FindFirst has to run before them. The text page is asked
 * again only for the rectangles of the current hit.
 */
#include "engine/text/cpdf_textpagefind.h"

#include <QString>
#include <QVector>

#include <cwctype>

#include "engine/text/cpdf_textpage.h"

namespace {
// Includes the no-break space (0xA0) and the ideographic space (0x3000), so a plain space in the
// search text matches these on the page too.
bool IsFindBlank(wchar_t ch) {
    return ch == L' ' || ch == L'\n' || ch == L'\r' || ch == L'\t' || ch == 0xA0 || ch == 0x3000;
}

bool IsWordChar(wchar_t ch) {
    return std::iswalnum(static_cast<wint_t>(ch)) || (ch >= 0xC0 && ch != 0xD7 && ch != 0xF7);
}

// Lower-cases one character the way QString does; a character whose lower case is longer than
// one unit keeps its first unit so that positions stay those of the page's characters.
wchar_t LowerChar(wchar_t ch) {
    uint ucs4 = static_cast<uint>(ch);
    QString lowered = QString::fromUcs4(&ucs4, 1).toLower();
    QVector<uint> out = lowered.toUcs4();
    return out.isEmpty() ? ch : static_cast<wchar_t>(out[0]);
}
}  // namespace

// The text page is not owned and must outlive this object, since GetRectArray still uses it after
// the search.
CPDF_TextPageFind::CPDF_TextPageFind(const IPDF_TextPage* textPage) : m_pTextPage(textPage) {}

// Returns the number of page characters the match covers from pos, or -1. That can exceed the
// length of the search text, as runs of blanks and skipped hyphens count.
int CPDF_TextPageFind::MatchAt(int pos,
                               const std::vector<std::wstring>& words,
                               bool onlyBlanks,
                               const std::wstring& literal) const {
    const int n = static_cast<int>(m_Text.size());
    if (onlyBlanks) {
        if (pos + static_cast<int>(literal.size()) > n || m_Text.compare(pos, literal.size(), literal) != 0)
            return -1;
        return static_cast<int>(literal.size());
    }
    int p = pos;
    for (size_t w = 0; w < words.size(); ++w) {
        if (w > 0) {
            // Between words: at least one blank or line end on the page.
            int blanks = 0;
            while (p < n && IsFindBlank(m_Text[p])) {
                ++p;
                ++blanks;
            }
            if (!blanks)
                return -1;
        }
        const std::wstring& word = words[w];
        for (size_t k = 0; k < word.size(); ++k) {
            // A hyphen at a line end inside the word is skipped with its line feed.
            if (k > 0 && p + 1 < n && m_Flags[p] == FPDFTEXT_CHAR_HYPHEN && m_Text[p + 1] == L'\n' &&
                word[k] != L'-')
                p += 2;
            if (p >= n || m_Text[p] != word[k])
                return -1;
            ++p;
        }
    }
    return p - pos;
}

bool CPDF_TextPageFind::FindFirst(const CFX_WideString& findWhat, int flags, int startPos) {
    // Cleared before the early return, so a failed search leaves no earlier hits behind.
    m_Matches.clear();
    m_Current = -1;
    if (!m_pTextPage || findWhat.IsEmpty())
        return false;
    const int count = m_pTextPage->CountChars();
    m_Text.assign(static_cast<size_t>(count), L' ');
    m_Flags.assign(static_cast<size_t>(count), 0);
    PAGECHAR_INFO info;
    for (int i = 0; i < count; ++i) {
        m_pTextPage->GetCharInfo(i, &info);
        m_Text[i] = info.m_Unicode;
        m_Flags[i] = info.m_Flag;
    }
    const bool matchCase = flags & FPDFTEXT_MATCHCASE;
    if (!matchCase) {
        for (wchar_t& ch : m_Text) {
            // Other ASCII characters have no lower case, so they skip the costly QString
            // conversion.
            if (ch >= 0x80 || (ch >= L'A' && ch <= L'Z'))
                ch = LowerChar(ch);
        }
    }
    const std::wstring& what = findWhat.str();
    std::vector<std::wstring> words;
    std::wstring current;
    for (wchar_t ch : what) {
        if (IsFindBlank(ch)) {
            if (!current.empty())
                words.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    if (!current.empty())
        words.push_back(current);
    const bool onlyBlanks = words.empty();
    const bool wholeWord = flags & FPDFTEXT_MATCHWHOLEWORD;
    // Hits before startPos are not stored, so FindPrev cannot reach them.
    for (int pos = std::max(0, startPos); pos < count; ++pos) {
        int length = MatchAt(pos, words, onlyBlanks, what);
        if (length <= 0)
            continue;
        if (wholeWord) {
            // An edge fails only when the characters on both sides of it are word characters:
            // "cat" in "concat" is rejected because "n" precedes "c".
            bool before = pos > 0 && IsWordChar(m_Text[pos - 1]) && IsWordChar(m_Text[pos]);
            bool after = pos + length < count && IsWordChar(m_Text[pos + length]) &&
                         IsWordChar(m_Text[pos + length - 1]);
            if (before || after)
                continue;
        }
        m_Matches.push_back({pos, length});
        // Hits do not overlap: "aa" in "aaaa" is found at 0 and 2.
        pos += length - 1;
    }
    if (m_Matches.empty())
        return false;
    m_Current = 0;
    return true;
}

bool CPDF_TextPageFind::FindNext() {
    // At the last hit the current one stays selected; with no hits, -1 + 1 >= 0 also returns
    // false.
    if (m_Current + 1 >= static_cast<int>(m_Matches.size()))
        return false;
    ++m_Current;
    return true;
}

bool CPDF_TextPageFind::FindPrev() {
    if (m_Current <= 0)
        return false;
    --m_Current;
    return true;
}

std::vector<CFX_FloatRect> CPDF_TextPageFind::GetRectArray() const {
    if (m_Current < 0 || !m_pTextPage)
        return {};
    const Match& m = m_Matches[m_Current];
    return m_pTextPage->GetRectArray(m.start, m.length);
}

// Gives the page character index where the current hit starts, not its position among the hits.
int CPDF_TextPageFind::GetCurOrder() const {
    return m_Current < 0 ? -1 : m_Matches[m_Current].start;
}

int CPDF_TextPageFind::GetMatchLength() const {
    return m_Current < 0 ? 0 : m_Matches[m_Current].length;
}

int CPDF_TextPageFind::GetMatchedCount() const {
    return static_cast<int>(m_Matches.size());
}
