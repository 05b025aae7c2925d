// Web links written in the text of a page: http:// and https:// addresses, host names that
// start with "www." and e-mail addresses (which become mailto: links), each with its URL, its
// character range in the page text and its rectangles.
#pragma once

#include <string>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class IPDF_TextPage;

class CPDF_LinkExtract {
public:
    explicit CPDF_LinkExtract(const IPDF_TextPage* textPage);

    // Finds the links of the page text; false when there is no text page.
    bool ExtractLinks();
    int CountLinks() const { return static_cast<int>(m_Links.size()); }
    // The link's address: as written for http(s), with "http://" before a "www." host name,
    // with "mailto:" before an e-mail address. Empty for a bad index.
    CFX_WideString GetURL(int index) const;
    // First character and number of characters of the link in the page text.
    bool GetTextRange(int index, int* start, int* count) const;
    std::vector<CFX_FloatRect> GetRects(int index) const;

    // Links read from one page at most.
    static constexpr int kMaxLinks = 100000;
    // Longest address, in characters; a longer one is cut there.
    static constexpr size_t kMaxURLLength = 4096;

private:
    struct Link {
        int start;
        int count;
        std::wstring url;
    };
    // Looks for links in one run of characters without blanks; `positions` maps each
    // character of `run` to its index in the page text.
    void FindInRun(const std::wstring& run, const std::vector<int>& positions);
    void AddLink(const std::vector<int>& positions, size_t first, size_t last, std::wstring url);

    const IPDF_TextPage* m_pTextPage;
    std::vector<Link> m_Links;
};
