// Link annotations and the per-page link lists built from them.
#pragma once

#include <map>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"

class CPDF_Dictionary;
class CPDF_Document;

class CPDF_Link {
public:
    CPDF_Link() = default;
    explicit CPDF_Link(CPDF_Dictionary* dict) : m_pDict(dict) {}

    CPDF_Dictionary* GetDict() const { return m_pDict; }
    bool IsValid() const { return m_pDict != nullptr; }
    CFX_FloatRect GetRect() const;
    // /Dest (array, name or string).
    CPDF_Dest GetDest(CPDF_Document* doc) const;
    CPDF_Action GetAction() const;
    // /QuadPoints as rectangles (each quadrilateral's bounding box); empty when absent.
    std::vector<CFX_FloatRect> GetQuadRects() const;

private:
    CPDF_Dictionary* m_pDict = nullptr;
};

class CPDF_LinkList {
public:
    explicit CPDF_LinkList(CPDF_Document* doc) : m_pDocument(doc) {}

    int CountLinks(CPDF_Dictionary* pageDict);
    CPDF_Link GetLink(CPDF_Dictionary* pageDict, int index);
    // The topmost link whose rectangle (or quadrilaterals) contains the page-space point; its
    // position in the page's link list goes to *index.
    CPDF_Link GetLinkAtPoint(CPDF_Dictionary* pageDict, float x, float y, int* index = nullptr);

private:
    const std::vector<CPDF_Dictionary*>& GetPageLinks(CPDF_Dictionary* pageDict);

    CPDF_Document* m_pDocument;
    std::map<const CPDF_Dictionary*, std::vector<CPDF_Dictionary*>> m_PageLinks;
};
