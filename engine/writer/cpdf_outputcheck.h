// A check of a written file against the document it was written from, run before a command
// that rewrites a document reports success: the file must load, hold every page, and the
// content of each page (with the forms it draws) must find at least as many of the resources
// it names as it did before.
#pragma once

#include <string>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;

class CPDF_OutputCheck {
public:
    // Most decoded bytes of one page's or form's content the resource scan reads.
    static constexpr size_t kMaxScanBytes = size_t(64) << 20;

    // Notes the page count and, per page, how many resource names its content leaves
    // unresolved. Call it before the document is changed.
    explicit CPDF_OutputCheck(CPDF_Document* source);

    // The page count the written file must have, when it was taken before a change that may
    // have left the document's own count behind (flattening counts pages before it starts).
    void ExpectPageCount(int pages) { m_PageCount = pages; }

    // Loads the written bytes (with the password given) and compares. Empty when the file
    // keeps what it should; otherwise the reason, in words for the user.
    std::string Check(const std::string& written, const CFX_ByteString& password) const;

    // Resource names that the content of a page and the forms it draws name but that its
    // resources (a form without its own, those of whatever draws it) do not hold.
    static int CountUnresolvedResources(CPDF_Document* doc, CPDF_Dictionary* page);

private:
    int m_PageCount = 0;
    std::vector<int> m_Unresolved;
};
