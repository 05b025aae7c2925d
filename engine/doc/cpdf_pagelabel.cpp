/*
 * Builds the label of a page from the /PageLabels number tree and finds a page again from its
 * label. GetLabel looks up the range that covers the page, turns the page's distance from the
 * range start into a number and appends FormatNumber's text for it to the range prefix.
 * GetPageByLabel goes the other way by building labels page by page until one matches.
 */
#include "engine/doc/cpdf_pagelabel.h"

#include <string>

#include "engine/doc/cpdf_nametree.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {
// Letter labels repeat one letter (A, …, Z, AA, …); numbers are bounded so that no label grows
// without limit.
constexpr int kMaxLetterRepeat = 1000;
constexpr int kMaxRomanValue = 100000;

// Takes the largest table value that still fits, again and again; the subtractive pairs make 1994
// come out as m, cm, xc, iv.
CFX_WideString Roman(int number, bool upper) {
    static const struct {
        int value;
        const wchar_t* digits;
    } kTable[] = {{1000, L"m"}, {900, L"cm"}, {500, L"d"}, {400, L"cd"}, {100, L"c"}, {90, L"xc"}, {50, L"l"},
                  {40, L"xl"},  {10, L"x"},   {9, L"ix"},  {5, L"v"},    {4, L"iv"},  {1, L"i"}};
    std::wstring out;
    for (const auto& entry : kTable) {
        while (number >= entry.value) {
            out += entry.digits;
            number -= entry.value;
        }
    }
    if (upper) {
        for (wchar_t& ch : out)
            ch = static_cast<wchar_t>(ch - L'a' + L'A');
    }
    return CFX_WideString(out);
}
}  // namespace

CFX_WideString CPDF_PageLabel::FormatNumber(int number, char style) {
    if (number <= 0)
        return CFX_WideString();
    switch (style) {
        case 'R':
        case 'r':
            if (number <= kMaxRomanValue)
                return Roman(number, style == 'R');
            break;
        case 'A':
        case 'a': {
            // Letters repeat instead of counting on: 28 gives repeat 2 and letter B, so BB.
            // Numbers past 26000 fall through to the decimal form.
            int repeat = (number - 1) / 26 + 1;
            if (repeat > kMaxLetterRepeat)
                break;
            wchar_t letter = static_cast<wchar_t>((style == 'A' ? L'A' : L'a') + (number - 1) % 26);
            return CFX_WideString(std::wstring(static_cast<size_t>(repeat), letter));
        }
        default:
            break;
    }
    return CFX_WideString(std::to_wstring(number));
}

bool CPDF_PageLabel::GetLabel(int pageIndex, CFX_WideString* label) const {
    if (!m_pDocument || !m_pDocument->GetRoot() || pageIndex < 0 || pageIndex >= m_pDocument->GetPageCount())
        return false;
    CPDF_Dictionary* tree = m_pDocument->GetRoot()->GetDictBy("PageLabels");
    if (!tree)
        return false;
    int start = 0;
    CPDF_Object* value = CPDF_NumberTree(tree).LookupValueAtOrBefore(pageIndex, &start);
    CPDF_Dictionary* range = value ? value->AsDictionary() : nullptr;
    if (!range)
        return false;
    CFX_WideString text = range->GetUnicodeTextBy("P");
    CFX_ByteString style = range->GetStringBy("S");
    // Without a style the label is the prefix alone, possibly empty, and still counts as found.
    if (!style.IsEmpty()) {
        int first = range->KeyExist("St") ? range->GetIntegerBy("St") : 1;
        if (first < 1)
            first = 1;
        // With St 5 and a range starting at index 4, page index 6 gets 5 + 2 = 7. The sum is
        // widened so that a large St cannot overflow; a number out of range leaves the prefix
        // alone.
        long long number = static_cast<long long>(first) + (pageIndex - start);
        if (number > 0 && number < 0x7FFFFFFF)
            text += FormatNumber(static_cast<int>(number), static_cast<char>(style[0]));
    }
    if (label)
        *label = text;
    return true;
}

int CPDF_PageLabel::GetPageByLabel(const CFX_WideString& label) const {
    if (!m_pDocument)
        return -1;
    for (int i = 0; i < m_pDocument->GetPageCount(); ++i) {
        CFX_WideString text;
        if (GetLabel(i, &text) && text == label)
            return i;
    }
    return -1;
}
