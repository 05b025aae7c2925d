/*
 * Reads link annotations and finds the one under a point on a page. CPDF_LinkList filters a page's
 * annotations once and keeps the result in m_PageLinks; counting, indexed access and hit testing
 * all go through that list, so their indices agree. Hit testing wraps each candidate in a
 * CPDF_Link and checks its rectangle, then its quadrilaterals. Later changes to a page's
 * annotations do not reach a list already built.
 */
#include "engine/doc/cpdf_link.h"

#include <algorithm>
#include <unordered_set>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

CFX_FloatRect CPDF_Link::GetRect() const {
    CFX_FloatRect rect = m_pDict ? m_pDict->GetRectBy("Rect") : CFX_FloatRect();
    // Corners may be stored in any order, so they are sorted before hit testing uses the
    // rectangle.
    rect.Normalize();
    return rect;
}

CPDF_Dest CPDF_Link::GetDest(CPDF_Document* doc) const {
    return m_pDict ? CPDF_Dest(doc, m_pDict->GetElementValue("Dest")) : CPDF_Dest();
}

CPDF_Action CPDF_Link::GetAction() const {
    return CPDF_Action(m_pDict ? m_pDict->GetDictBy("A") : nullptr);
}

std::vector<CFX_FloatRect> CPDF_Link::GetQuadRects() const {
    std::vector<CFX_FloatRect> rects;
    CPDF_Array* quads = m_pDict ? m_pDict->GetArrayBy("QuadPoints") : nullptr;
    if (!quads)
        return rects;
    // Eight numbers, four x,y pairs, make one quadrilateral; a shorter tail is ignored. With 18
    // numbers, i takes 0 and 8 and stops at 16, because 16 + 7 is out of range.
    for (int i = 0; i + 7 < quads->GetCount(); i += 8) {
        float xs[4], ys[4];
        for (int k = 0; k < 4; ++k) {
            xs[k] = quads->GetNumberAt(i + 2 * k);
            ys[k] = quads->GetNumberAt(i + 2 * k + 1);
        }
        CFX_FloatRect r;
        r.left = *std::min_element(xs, xs + 4);
        r.right = *std::max_element(xs, xs + 4);
        r.bottom = *std::min_element(ys, ys + 4);
        r.top = *std::max_element(ys, ys + 4);
        rects.push_back(r);
    }
    return rects;
}

const std::vector<CPDF_Dictionary*>& CPDF_LinkList::GetPageLinks(CPDF_Dictionary* pageDict) {
    auto it = m_PageLinks.find(pageDict);
    if (it != m_PageLinks.end())
        return it->second;
    // std::map keeps references to its elements valid on insertion, so a returned list stays
    // usable while other pages are added. A page without links gets an empty list, which is cached
    // as well.
    std::vector<CPDF_Dictionary*>& links = m_PageLinks[pageDict];
    CPDF_Array* annots = pageDict ? pageDict->GetArrayBy("Annots") : nullptr;
    std::unordered_set<const CPDF_Dictionary*> seen;
    for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        // An annotation listed twice is kept once, at its first position.
        if (annot && annot->GetStringBy("Subtype") == "Link" && seen.insert(annot).second)
            links.push_back(annot);
    }
    return links;
}

int CPDF_LinkList::CountLinks(CPDF_Dictionary* pageDict) {
    return static_cast<int>(GetPageLinks(pageDict).size());
}

CPDF_Link CPDF_LinkList::GetLink(CPDF_Dictionary* pageDict, int index) {
    const auto& links = GetPageLinks(pageDict);
    return index >= 0 && index < static_cast<int>(links.size()) ? CPDF_Link(links[index]) : CPDF_Link();
}

CPDF_Link CPDF_LinkList::GetLinkAtPoint(CPDF_Dictionary* pageDict, float x, float y, int* index) {
    const auto& links = GetPageLinks(pageDict);
    // Later annotations lie on top, so the search runs backwards.
    for (int i = static_cast<int>(links.size()) - 1; i >= 0; --i) {
        CPDF_Link link(links[i]);
        if (!link.GetRect().Contains(x, y))
            continue;
        std::vector<CFX_FloatRect> quads = link.GetQuadRects();
        // Without quadrilaterals the rectangle alone decides; otherwise one of them must contain
        // the point too.
        bool inside = quads.empty();
        for (const CFX_FloatRect& quad : quads)
            inside = inside || quad.Contains(x, y);
        if (!inside)
            continue;
        if (index)
            *index = i;
        return link;
    }
    if (index)
        *index = -1;
    return CPDF_Link();
}
