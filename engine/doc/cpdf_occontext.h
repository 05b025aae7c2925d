// Optional-content visibility: which groups (OCGs) and membership dictionaries (OCMDs) show for
// a usage, from the document's default configuration and from states set by the program.
#pragma once

#include <map>
#include <mutex>
#include <unordered_set>

#include "engine/core/fx_string.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;

class CPDF_OCContext {
public:
    enum UsageType { View = 0, Design, Print, Export };

    CPDF_OCContext(CPDF_Document* doc, UsageType usage = View);

    CPDF_Document* GetDocument() const { return m_pDocument; }
    UsageType GetUsageType() const { return m_eUsageType; }

    // Visibility of an OCG or an OCMD (/OCGs with /P, or a /VE expression). Anything else,
    // including null, is visible.
    bool CheckOCGVisible(const CPDF_Dictionary* ocDict) const;

    // A state set by the program for one group; it wins over the configuration until cleared.
    void SetOCGState(const CPDF_Dictionary* groupDict, bool visible);
    // True when a state was set for the group; its value goes to *visible.
    bool GetOCGState(const CPDF_Dictionary* groupDict, bool* visible) const;
    // Drops every set state: the context follows the default configuration again.
    void ClearOCGStates();
    // The set states, for saving and restoring around print or export renders.
    std::map<const CPDF_Dictionary*, bool> GetStates() const;

    // Expressions (/VE) nested deeper than this are treated as visible.
    static constexpr int kMaxExpressionDepth = 32;

private:
    bool IsGroupVisible(const CPDF_Dictionary* group) const;
    bool ConfigVisibility(const CPDF_Dictionary* group) const;
    bool EvaluateExpression(const CPDF_Object* expression,
                            int depth,
                            std::unordered_set<const CPDF_Object*>& active,
                            bool* broken) const;
    bool MembershipVisible(const CPDF_Dictionary* ocmd) const;

    CPDF_Document* m_pDocument;
    UsageType m_eUsageType;
    mutable std::mutex m_Mutex;
    std::map<const CPDF_Dictionary*, bool> m_SetStates;
    mutable std::map<const CPDF_Dictionary*, bool> m_ConfigCache;
};

// The context renders of the document follow when their options name none (not owned; null
// to forget it). The form-fill layer registers the context its page views share, so that pages
// drawn for the screen, for printing and for export show the same layer states.
void CPDF_SetSharedOCContext(CPDF_Document* doc, const CPDF_OCContext* context);
const CPDF_OCContext* CPDF_GetSharedOCContext(const CPDF_Document* doc);
