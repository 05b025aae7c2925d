#include "engine/text/cpdf_linkextract.h"

#include <QChar>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "engine/text/cpdf_textpage.h"

namespace {

bool IsLinkBlank(wchar_t ch) {
    if (ch == 0 || ch == 0x200B || ch == 0xFEFF)
        return true;
    return static_cast<uint32_t>(ch) <= 0xFFFF ? QChar(static_cast<char16_t>(ch)).isSpace()
                                               : QChar::isSpace(static_cast<uint32_t>(ch));
}

bool IsAsciiAlnum(wchar_t ch) {
    return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9');
}

bool IsLinkLetterOrDigit(wchar_t ch) {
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
    return IsLinkLetterOrDigit(ch);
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
        if (IsLinkLetterOrDigit(before) || before == L'.' || before == L'/' || before == L'@' ||
            before == L'-' || before == L'_')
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
        } else if (!IsLinkLetterOrDigit(host[i]) && host[i] != L'-') {
            return false;
        }
    }
    return dot || !needDot;
}

// Characters of the host part, a "user@" before it included.
bool IsHostChar(wchar_t ch) {
    return IsLinkLetterOrDigit(ch) || ch == L'.' || ch == L'-' || ch == L'@' || ch == L'_' || ch == L'~';
}

bool IsEmailLocalChar(wchar_t ch) {
    return IsLinkLetterOrDigit(ch) || ch == L'.' || ch == L'_' || ch == L'%' || ch == L'+' || ch == L'-';
}

bool IsEmailDomainChar(wchar_t ch) {
    return IsLinkLetterOrDigit(ch) || ch == L'.' || ch == L'-';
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
    // Whether the run holds the start of a web address so far.
    bool runHasAddress = false;
    auto flush = [&]() {
        if (!run.empty())
            FindInRun(run, positions);
        run.clear();
        positions.clear();
        runHasAddress = false;
    };
    auto endsWith = [&run](const wchar_t* prefix) {
        size_t len = std::wcslen(prefix);
        if (run.size() < len)
            return false;
        for (size_t k = 0; k < len; ++k) {
            if (AsciiLower(run[run.size() - len + k]) != prefix[k])
                return false;
        }
        return true;
    };
    for (size_t i = 0; i < n && CountLinks() < kMaxLinks; ++i) {
        wchar_t ch = text[i];
        if (!IsLinkBlank(ch)) {
            run += ch;
            positions.push_back(static_cast<int>(i));
            if (!runHasAddress && (ch == L'/' || ch == L'.'))
                runHasAddress = endsWith(L"http://") || endsWith(L"https://") || endsWith(L"www.");
            continue;
        }
        // A line that ends inside an address, right after a character that cannot end one,
        // goes on with the next line when that line starts with more of an address. Anything
        // else (a blank before the line end, a hyphen that breaks a word) ends the address at
        // the line end.
        if (ch == L'\n' && !run.empty() && i + 1 < n && IsURLChar(text[i + 1]) &&
            IsContinuationChar(run.back())) {
            bool email = run.back() == L'@';
            size_t next = i + 1;
            while (next < n && !IsLinkBlank(text[next]) && next - i <= kMaxURLLength)
                ++next;
            while (next > i + 1 && IsTrailingPunctuation(text[next - 1]))
                --next;
            const wchar_t* more = email ? L"." : L"./=&?%";
            bool looksLikeMore =
                std::any_of(text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(next),
                            [more](wchar_t c) { return std::wcschr(more, c) != nullptr; });
            std::wstring nextStart = text.substr(i + 1, 8);
            std::transform(nextStart.begin(), nextStart.end(), nextStart.begin(), AsciiLower);
            bool nextIsAddress = PrefixAt(nextStart, 0) != 0;
            if ((email || runHasAddress) && looksLikeMore && !nextIsAddress)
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
    // End of the address characters that start at each position.
    std::vector<size_t> urlEnd(n + 1, n);
    for (size_t k = n; k-- > 0;)
        urlEnd[k] = IsURLChar(run[k]) ? urlEnd[k + 1] : k;

    size_t pos = 0;
    while (pos < n) {
        size_t prefix = PrefixAt(lower, pos);
        if (!prefix) {
            ++pos;
            continue;
        }
        const size_t limit = std::min(urlEnd[pos], pos + kMaxURLLength);
        // The host: no other address can start inside it, so an invalid one is skipped whole.
        size_t hostEnd = pos + prefix;
        while (hostEnd < limit && IsHostChar(run[hostEnd]))
            ++hostEnd;
        std::wstring host = run.substr(pos + prefix, hostEnd - pos - prefix);
        size_t at = host.rfind(L'@');
        if (at != std::wstring::npos)
            host.erase(0, at + 1);
        while (!host.empty() && host.back() == L'.')
            host.pop_back();
        const bool www = prefix == 4;
        if (!IsDottedHost(host, www)) {
            pos = std::max(pos + prefix, hostEnd);
            continue;
        }
        // Trim what ends a sentence or closes a bracket opened before the address.
        size_t end = limit;
        int balance[3] = {0, 0, 0};
        bool counted = false;
        while (end > pos + prefix) {
            wchar_t last = run[end - 1];
            if (IsTrailingPunctuation(last)) {
                --end;
                continue;
            }
            wchar_t open = OpeningBracket(last);
            if (!open)
                break;
            if (!counted) {
                for (size_t k = pos; k < end; ++k) {
                    for (int b = 0; b < 3; ++b) {
                        if (run[k] == L"([{"[b])
                            ++balance[b];
                        else if (run[k] == L")]}"[b])
                            --balance[b];
                    }
                }
                counted = true;
            }
            int b = open == L'(' ? 0 : open == L'[' ? 1 : 2;
            if (balance[b] >= 0)
                break;
            ++balance[b];
            --end;
        }
        if (end <= pos + prefix) {
            pos += prefix;
            continue;
        }
        for (size_t k = pos; k < end; ++k)
            covered[k] = true;
        std::wstring written = run.substr(pos, end - pos);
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
