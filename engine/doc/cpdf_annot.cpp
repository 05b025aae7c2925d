/*
 * Wraps annotation dictionaries and answers questions about their flags, place and appearance. An
 * appearance is found in two steps: GetAnnotAP selects the stream for a mode and state, and
 * GetAPForm parses that stream once and caches the form in the annotation. CPDF_AnnotList builds
 * and owns the annotation objects of a page, while the dictionaries and the document are only
 * borrowed. Code that rewrites an appearance stream must call ClearCachedAP before asking for the
 * form again.
 */
#include "engine/doc/cpdf_annot.h"

#include <unordered_set>

#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

CPDF_Annot::CPDF_Annot(CPDF_Dictionary* dict, CPDF_Document* doc) : m_pAnnotDict(dict), m_pDocument(doc) {}

// Defined here because m_APMap owns CPDF_Form objects, which the header only forward-declares;
// deleting them needs the complete type.
CPDF_Annot::~CPDF_Annot() = default;

CFX_ByteString CPDF_Annot::GetSubtype() const {
    return m_pAnnotDict ? m_pAnnotDict->GetStringBy("Subtype") : CFX_ByteString();
}

CFX_FloatRect CPDF_Annot::GetRect() const {
    CFX_FloatRect rect = m_pAnnotDict ? m_pAnnotDict->GetRectBy("Rect") : CFX_FloatRect();
    // The file may give the corners in any order; GetAnnotAtPoint relies on an ordered rectangle
    // for its containment test.
    rect.Normalize();
    return rect;
}

FX_DWORD CPDF_Annot::GetFlags() const {
    return m_pAnnotDict ? static_cast<FX_DWORD>(m_pAnnotDict->GetIntegerBy("F")) : 0;
}

// HIDDEN overrides everything else. Paper needs PRINT to be set, while the screen only needs
// NOVIEW to be clear: flags 0 show on screen but do not print, and 36 (PRINT 4 plus NOVIEW 32)
// prints but stays off the screen.
bool CPDF_Annot::IsShownWithFlags(FX_DWORD flags, bool printing) {
    if (flags & ANNOTFLAG_HIDDEN)
        return false;
    return printing ? (flags & ANNOTFLAG_PRINT) != 0 : !(flags & ANNOTFLAG_NOVIEW);
}

bool CPDF_Annot::IsVisibleForView() const {
    return IsShownWithFlags(GetFlags(), false);
}

bool CPDF_Annot::IsPrintable() const {
    return IsShownWithFlags(GetFlags(), true);
}

CFX_WideString CPDF_Annot::GetContents() const {
    return m_pAnnotDict ? m_pAnnotDict->GetUnicodeTextBy("Contents") : CFX_WideString();
}

CFX_WideString CPDF_Annot::GetAuthor() const {
    return m_pAnnotDict ? m_pAnnotDict->GetUnicodeTextBy("T") : CFX_WideString();
}

CFX_WideString CPDF_Annot::GetName() const {
    return m_pAnnotDict ? m_pAnnotDict->GetUnicodeTextBy("NM") : CFX_WideString();
}

CPDF_Stream* CPDF_Annot::GetAPStream(AppearanceMode mode) const {
    return GetAnnotAP(m_pAnnotDict, mode);
}

CPDF_Stream* CPDF_Annot::GetAnnotAP(const CPDF_Dictionary* annotDict, AppearanceMode mode, bool asOnly) {
    CPDF_Dictionary* ap = annotDict ? annotDict->GetDictBy("AP") : nullptr;
    if (!ap)
        return nullptr;
    const char* key = mode == Rollover ? "R" : mode == Down ? "D" : "N";
    CPDF_Object* entry = ap->GetElementValue(key);
    // The fallback to /N applies only when the mode's own entry is absent. An entry of the wrong
    // kind, or one lacking the current state, does not lead back to /N.
    if (!entry)
        entry = ap->GetElementValue("N");
    if (!entry)
        return nullptr;
    // A plain stream has no states, so /AS plays no part.
    if (CPDF_Stream* stream = entry->AsStream())
        return stream;
    CPDF_Dictionary* states = entry->AsDictionary();
    if (!states)
        return nullptr;
    CFX_ByteString state = annotDict->GetStringBy("AS");
    if (state.IsEmpty() && !asOnly) {
        // A check box or radio button without /AS shows its state from /V (or its parent's).
        const CPDF_Dictionary* field = annotDict;
        // Looks at the annotation first and then at up to 31 ancestors, stopping at the first
        // non-empty name. The limit also ends a /Parent cycle. A /V that is not a name, such as a
        // text field's string, is passed over.
        for (int depth = 0; field && depth < 32 && state.IsEmpty(); ++depth) {
            CPDF_Object* v = field->GetElementValue("V");
            if (v && v->IsName())
                state = v->GetString();
            field = field->GetDictBy("Parent");
        }
        if (state.IsEmpty() && states->GetCount() == 1)
            state = states->GetKeyAt(0);
    }
    return state.IsEmpty() ? nullptr : states->GetStreamBy(state);
}

// The cache key is the stream alone, so the page matters only for the first parse; a later call
// with another page gets the same form. The annotation owns the result, and the pointer is valid
// until ClearCachedAP or the annotation's destruction.
CPDF_Form* CPDF_Annot::GetAPForm(const CPDF_Page* page, AppearanceMode mode) {
    CPDF_Stream* stream = GetAPStream(mode);
    if (!stream || !stream->GetDict())
        return nullptr;
    auto it = m_APMap.find(stream);
    if (it != m_APMap.end())
        return it->second.get();
    CPDF_Dictionary* pageResources = page ? page->m_pPageResources : nullptr;
    CPDF_Document* doc = m_pDocument ? m_pDocument : page ? page->GetDocument() : nullptr;
    auto form = std::make_unique<CPDF_Form>(doc, pageResources, stream, pageResources);
    CPDF_ParseOptions options;
    form->ParseContent(nullptr, nullptr, nullptr, &options, 0);
    // Taken before the move, which leaves form empty; the object itself stays where it is.
    CPDF_Form* result = form.get();
    m_APMap[stream] = std::move(form);
    return result;
}

void CPDF_Annot::ClearCachedAP() {
    m_APMap.clear();
}

CPDF_AnnotList::CPDF_AnnotList(CPDF_Document* doc, CPDF_Dictionary* pageDict) : m_pDocument(doc) {
    CPDF_Array* annots = pageDict ? pageDict->GetArrayBy("Annots") : nullptr;
    if (!annots)
        return;
    std::unordered_set<const CPDF_Dictionary*> seen;
    // The bound counts annotations kept, not array entries, so skipped duplicates and
    // non-dictionaries do not use it up.
    for (int i = 0; i < annots->GetCount() && Count() < kMaxAnnots; ++i) {
        CPDF_Dictionary* dict = annots->GetDictAt(i);
        if (dict && !dict->IsStream() && seen.insert(dict).second)
            m_Annots.push_back(std::make_unique<CPDF_Annot>(dict, doc));
    }
}

CPDF_Annot* CPDF_AnnotList::GetAt(int index) const {
    return index >= 0 && index < Count() ? m_Annots[index].get() : nullptr;
}

// Only this list grows; the page's /Annots array is not written, and neither duplicates nor
// kMaxAnnots are checked. Pointers handed out earlier stay valid, because the vector holds owning
// pointers and not the objects.
CPDF_Annot* CPDF_AnnotList::Add(CPDF_Dictionary* annotDict) {
    if (!annotDict)
        return nullptr;
    m_Annots.push_back(std::make_unique<CPDF_Annot>(annotDict, m_pDocument));
    return m_Annots.back().get();
}

CPDF_Annot* CPDF_AnnotList::GetAnnotAtPoint(float x, float y, const CFX_ByteString& subtype) const {
    // Goes from last to first because later annotations are painted over earlier ones.
    for (int i = Count() - 1; i >= 0; --i) {
        CPDF_Annot* annot = m_Annots[i].get();
        if (!subtype.IsEmpty() && annot->GetSubtype() != subtype)
            continue;
        if (annot->IsHidden())
            continue;
        if (annot->GetRect().Contains(x, y))
            return annot;
    }
    return nullptr;
}
