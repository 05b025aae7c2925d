// Searching the text of a page: match case and whole-word flags, next and previous hits, and
// the rectangles of the current hit. A search text of several words matches across line ends
// and runs of blanks; a hyphen that breaks a word at a line end is skipped.
#pragma once

#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class IPDF_TextPage;

constexpr int FPDFTEXT_MATCHCASE = 1;
constexpr int FPDFTEXT_MATCHWHOLEWORD = 2;

class CPDF_TextPageFind {
public:
    explicit CPDF_TextPageFind(const IPDF_TextPage* textPage);

    // Without match case the page text is lower-cased (QString::toLower) and the search text is
    // used as given: callers pass it lower-cased.
    bool FindFirst(const CFX_WideString& findWhat, int flags, int startPos = 0);
    bool FindNext();
    bool FindPrev();
    std::vector<CFX_FloatRect> GetRectArray() const;
    int GetCurOrder() const;
    int GetMatchedCount() const;
    int GetMatchLength() const;
    int CountMatches() const { return static_cast<int>(m_Matches.size()); }

private:
    struct Match {
        int start;
        int length;
    };
    int MatchAt(int pos,
                const std::vector<std::wstring>& words,
                bool onlyBlanks,
                const std::wstring& literal) const;

    const IPDF_TextPage* m_pTextPage;
    std::wstring m_Text;
    std::vector<int> m_Flags;
    std::vector<Match> m_Matches;
    int m_Current = -1;
};
