#include "engine/text/cpdf_linkextract.h"

#include <QChar>

#include <algorithm>
#include <cwctype>

#include "engine/text/cpdf_textpage.h"

namespace {

bool IsBlank(wchar_t ch) {
    if (ch == 0 || ch == 0x200B || ch == 0xFEFF)
        return true;
    return static_cast<uint32_t>(ch) <= 0xFFFF ? QChar(static_cast<char16_t>(ch)).isSpace()
                                               : QChar::isSpace(static_cast<uint32_t>(ch));
}

bool IsAsciiAlnum(wchar_t ch) {
    return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9');
}

bool IsLetterOrDigit(wchar_t ch) {
    if (ch < 0x80)
        return IsAsciiAlnum(ch);
    return QChar::isLetterOrNumber(static_cast<uint32_t>(ch));
}

wchar_t AsciiLower(wchar_t ch) {
    return ch >= L'A' && ch <= L'Z' ? ch + (L'a' - L'A') : ch;
}

// Characters that can be part of a written address. Non-ASCII letters and digits are allowed
// (international names); other non-ASCII characters (CJK punctuation, quotes) end it.
bool IsURLChar(wchar_t ch) {
    if (ch < 0x80) {
        if (ch <= 0x20 || ch == 0x7F)
            return false;
        switch (ch) {
            case L'<':
            case L'>':
            case L'"':
            case L'\\':
            case L'^':
            case L'`':
            case L'{':
            case L'}':
            case L'|':
                return false;
            default:
                return true;
        }
    }
    return IsLetterOrDigit(ch);
}

// An address whose line ends in one of these goes on at the start of the next line.
bool IsContinuationChar(wchar_t ch) {
    switch (ch) {
        case L'/':
        case L'&':
        case L'=':
        case L'_':
        case L'~':
        case L'%':
        case L'+':
        case L'@':
            return true;
        default:
            return false;
    }
}

bool IsTrailingPunctuation(wchar_t ch) {
    switch (ch) {
        case L'.':
        case L',':
        case L';':
        case L':':
        case L'!':
        case L'?':
        case L'\'':
            return true;
        default:
            return false;
    }
}

wchar_t OpeningBracket(wchar_t closing) {
    switch (closing) {
        case L')':
            return L'(';
        case L']':
            return L'[';
        case L'}':
            return L'{';
        default:
            return 0;
    }
}

bool StartsWithAt(const std::wstring& lower, size_t at, const wchar_t* prefix) {
    size_t n = std::wcslen(prefix);
    return at + n <= lower.size() && lower.compare(at, n, prefix) == 0;
}

// The scheme's length when an address starts at `at` ("http://", "https://", "www."), else 0.
size_t PrefixAt(const std::wstring& lower, size_t at) {
    if (at > 0) {
        wchar_t before = lower[at - 1];
        if (IsLetterOrDigit(before) || before == L'.' || before == L'/' || before == L'@' || before == L'-' ||
            before == L'_')
            return 0;
    }
    if (StartsWithAt(lower, at, L"http://"))
        return 7;
    if (StartsWithAt(lower, at, L"https://"))
        return 8;
    if (StartsWithAt(lower, at, L"www."))
        return 4;
    return 0;
}

// Whether `host` is a dotted name: labels of letters, digits and hyphens, none empty.
bool IsDottedHost(const std::wstring& host, bool needDot) {
    if (host.empty())
        return false;
    size_t labelStart = 0;
    bool dot = false;
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == L'.') {
            if (i == labelStart || host[labelStart] == L'-' || host[i - 1] == L'-')
                return false;
            if (i < host.size())
                dot = true;
            labelStart = i + 1;
        } else if (!IsLetterOrDigit(host[i]) && host[i] != L'-') {
            return false;
        }
    }
    return dot || !needDot;
}

// The host part of an address after its scheme: up to the path, query, fragment or port, with
// any "user@" dropped.
std::wstring HostOf(const std::wstring& rest) {
    size_t end = rest.find_first_of(L"/?#:");
    std::wstring host = rest.substr(0, end);
    size_t at = host.rfind(L'@');
    return at == std::wstring::npos ? host : host.substr(at + 1);
}

bool IsEmailLocalChar(wchar_t ch) {
    return IsLetterOrDigit(ch) || ch == L'.' || ch == L'_' || ch == L'%' || ch == L'+' || ch == L'-';
}

bool IsEmailDomainChar(wchar_t ch) {
    return IsLetterOrDigit(ch) || ch == L'.' || ch == L'-';
}

}  // namespace

CPDF_LinkExtract::CPDF_LinkExtract(const IPDF_TextPage* textPage) : m_pTextPage(textPage) {}

bool CPDF_LinkExtract::ExtractLinks() {
    m_Links.clear();
    if (!m_pTextPage)
        return false;
    const std::wstring text = m_pTextPage->GetPageText(0, -1).str();
    const size_t n = text.size();
    std::wstring run;
    std::vector<int> positions;
    auto flush = [&]() {
        if (!run.empty())
            FindInRun(run, positions);
        run.clear();
        positions.clear();
    };
    for (size_t i = 0; i < n && CountLinks() < kMaxLinks; ++i) {
        wchar_t ch = text[i];
        if (!IsBlank(ch)) {
            run += ch;
            positions.push_back(static_cast<int>(i));
            continue;
        }
        // A line that ends inside an address, right after a character that cannot end one,
        // goes on with the next line when that line starts with more of an address. Anything
        // else (a blank before the line end, a hyphen that breaks a word) ends the address at
        // the line end.
        if (ch == L'\n' && !run.empty() && i + 1 < n && IsURLChar(text[i + 1]) &&
            IsContinuationChar(run.back())) {
            std::wstring lower(run.size(), L'\0');
            std::transform(run.begin(), run.end(), lower.begin(), AsciiLower);
            bool email = run.back() == L'@';
            bool inAddress = email || lower.find(L"http://") != std::wstring::npos ||
                             lower.find(L"https://") != std::wstring::npos ||
                             lower.find(L"www.") != std::wstring::npos;
            size_t next = i + 1;
            while (next < n && !IsBlank(text[next]))
                ++next;
            std::wstring word = text.substr(i + 1, next - i - 1);
            while (!word.empty() && IsTrailingPunctuation(word.back()))
                word.pop_back();
            bool looksLikeMore = word.find_first_of(email ? L"." : L"./=&?%") != std::wstring::npos;
            if (inAddress && looksLikeMore)
                continue;
        }
        flush();
    }
    flush();
    std::sort(m_Links.begin(), m_Links.end(), [](const Link& a, const Link& b) { return a.start < b.start; });
    return true;
}

void CPDF_LinkExtract::FindInRun(const std::wstring& run, const std::vector<int>& positions) {
    const size_t n = run.size();
    std::wstring lower(n, L'\0');
    std::transform(run.begin(), run.end(), lower.begin(), AsciiLower);
    // Characters already part of a web address; e-mail addresses are looked for in the rest.
    std::vector<bool> covered(n, false);

    size_t pos = 0;
    while (pos < n) {
        size_t prefix = PrefixAt(lower, pos);
        if (!prefix) {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < n && IsURLChar(run[end]))
            ++end;
        // Trim what ends a sentence or closes a bracket opened before the address.
        while (end > pos + prefix) {
            wchar_t last = run[end - 1];
            if (IsTrailingPunctuation(last)) {
                --end;
                continue;
            }
            if (wchar_t open = OpeningBracket(last)) {
                int balance = 0;
                for (size_t k = pos; k < end; ++k)
                    balance += run[k] == open ? 1 : run[k] == last ? -1 : 0;
                if (balance < 0) {
                    --end;
                    continue;
                }
            }
            break;
        }
        std::wstring written = run.substr(pos, end - pos);
        std::wstring rest = written.substr(prefix);
        bool www = lower.compare(pos, 4, L"www.") == 0;
        std::wstring host = HostOf(rest);
        bool valid = www ? IsDottedHost(host, true) : IsDottedHost(host, false);
        if (!valid) {
            pos += prefix;
            continue;
        }
        for (size_t k = pos; k < end; ++k)
            covered[k] = true;
        AddLink(positions, pos, end - 1, www ? L"http://" + written : written);
        pos = end;
    }

    for (size_t at = 0; at < n; ++at) {
        if (run[at] != L'@' || covered[at])
            continue;
        size_t first = at;
        while (first > 0 && !covered[first - 1] && IsEmailLocalChar(run[first - 1]))
            --first;
        while (first < at && (run[first] == L'.' || run[first] == L'-'))
            ++first;
        size_t last = at + 1;
        while (last < n && !covered[last] && IsEmailDomainChar(run[last]))
            ++last;
        while (last > at + 1 && (run[last - 1] == L'.' || run[last - 1] == L'-'))
            --last;
        if (first == at || last == at + 1 || run[at - 1] == L'.')
            continue;
        std::wstring domain = run.substr(at + 1, last - at - 1);
        if (!IsDottedHost(domain, true))
            continue;
        // The top-level name is letters only, two at least.
        std::wstring top = domain.substr(domain.rfind(L'.') + 1);
        if (top.size() < 2 ||
            !std::all_of(top.begin(), top.end(), [](wchar_t c) { return !std::iswdigit(c); }))
            continue;
        AddLink(positions, first, last - 1, L"mailto:" + run.substr(first, last - first));
        at = last - 1;
    }
}

void CPDF_LinkExtract::AddLink(const std::vector<int>& positions,
                               size_t first,
                               size_t last,
                               std::wstring url) {
    if (CountLinks() >= kMaxLinks)
        return;
    // A hyphen that breaks a word at a line end is no part of the address.
    PAGECHAR_INFO info;
    while (last > first && m_pTextPage->GetCharInfo(positions[last], &info) &&
           info.m_Flag == FPDFTEXT_CHAR_HYPHEN) {
        --last;
        url.pop_back();
    }
    Link link;
    link.start = positions[first];
    link.count = positions[last] - positions[first] + 1;
    link.url = std::move(url);
    m_Links.push_back(std::move(link));
}

CFX_WideString CPDF_LinkExtract::GetURL(int index) const {
    if (index < 0 || index >= CountLinks())
        return CFX_WideString();
    return CFX_WideString(m_Links[index].url);
}

bool CPDF_LinkExtract::GetTextRange(int index, int* start, int* count) const {
    if (index < 0 || index >= CountLinks() || !start || !count)
        return false;
    *start = m_Links[index].start;
    *count = m_Links[index].count;
    return true;
}

std::vector<CFX_FloatRect> CPDF_LinkExtract::GetRects(int index) const {
    if (index < 0 || index >= CountLinks() || !m_pTextPage)
        return {};
    return m_pTextPage->GetRectArray(m_Links[index].start, m_Links[index].count);
}
