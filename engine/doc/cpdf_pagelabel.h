// Page labels (/PageLabels number tree): the label shown for a page index.
#pragma once

#include "engine/core/fx_string.h"

class CPDF_Document;

class CPDF_PageLabel {
public:
    explicit CPDF_PageLabel(CPDF_Document* doc) : m_pDocument(doc) {}

    // The label of a page; false when the document has no labels for it (callers then show the
    // page number).
    bool GetLabel(int pageIndex, CFX_WideString* label) const;
    // The first page whose label equals `label`, or -1.
    int GetPageByLabel(const CFX_WideString& label) const;

    // Numbers formatted in the label styles: D, R, r, A, a.
    static CFX_WideString FormatNumber(int number, char style);

private:
    CPDF_Document* m_pDocument;
};
