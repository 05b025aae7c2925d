/*
 * Builds and keeps the in-memory view of a document's interactive form: its fields and widget
 * controls, found by dictionary, name, page or point. The tree under /Fields is walked at once,
 * while widgets known only from a page's /Annots are added when a lookup needs that page or the
 * whole document. Const lookups therefore fill the shared maps, and the field and control pointers
 * they return last until Reload or DeleteField. New fields are entered in the dictionaries first
 * and then in the maps. An optional notifier hears of value changes and resets and can refuse some
 * of them.
 */
#include "engine/forms/cpdf_interform.h"

#include <algorithm>
#include <climits>
#include <set>
#include <unordered_set>
#include <vector>

#include "engine/doc/cpdf_annot.h"
#include "engine/forms/cfdf_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

namespace {

constexpr uint32_t kDefaultHighlight = 0xC4D7FF;
constexpr int kMaxFormPageAnnots = 100000;

bool IsWidget(const CPDF_Dictionary* dict) {
    return dict && dict->GetNameBy("Subtype") == "Widget";
}

}  // namespace

CPDF_InterForm::CPDF_InterForm(CPDF_Document* doc) : m_pDocument(doc) {
    for (int i = 0; i < 9; ++i) {
        m_bHighlight[i] = true;
        m_HighlightColor[i] = kDefaultHighlight;
    }
    Reload();
}

CPDF_InterForm::~CPDF_InterForm() = default;

CPDF_Dictionary* CPDF_InterForm::GetFormDict() const {
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    return root ? root->GetDictBy("AcroForm") : nullptr;
}

// Returns the existing /AcroForm or adds one with an empty /Fields as an indirect object. Null
// comes back when there is no document or catalog, so callers must test the result.
CPDF_Dictionary* CPDF_InterForm::GetOrCreateFormDict() {
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    if (form || !root)
        return form;
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAt("Fields", std::make_unique<CPDF_Array>());
    FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(dict));
    root->SetAtReference("AcroForm", m_pDocument, objnum);
    return GetFormDict();
}

bool CPDF_InterForm::HasXFAForm() const {
    CPDF_Dictionary* form = GetFormDict();
    return form && form->GetElementValue("XFA");
}

bool CPDF_InterForm::NeedAppearances() const {
    CPDF_Dictionary* form = GetFormDict();
    return form && form->GetBooleanBy("NeedAppearances", false);
}

namespace {

// A form that can be drawn: without a box of its own it shows nothing.
bool Drawable(const CPDF_Object* stream) {
    CFX_FloatRect box = stream->GetDict() ? stream->GetDict()->GetRectBy("BBox") : CFX_FloatRect();
    box.Normalize();
    return box.Width() > 0 && box.Height() > 0;
}

}  // namespace

// Tells whether an /N entry can be shown as it stands. A single stream needs a box with area. A
// dictionary of states needs at least one stream, and one stream without area fails the whole
// entry. States that are not streams are passed over, so an empty dictionary gives false.
bool CPDF_InterForm::HoldsAppearance(const CPDF_Object* entry) {
    if (!entry)
        return false;
    if (entry->IsStream())
        return Drawable(entry);
    const CPDF_Dictionary* states = entry->IsDictionary() ? entry->GetDict() : nullptr;
    bool holds = false;
    for (int i = 0; states && i < states->GetCount(); ++i) {
        const CPDF_Object* state = states->GetValueAt(i);
        if (state && (state = state->GetDirect()) && state->IsStream()) {
            if (!Drawable(state))
                return false;
            holds = true;
        }
    }
    return holds;
}

// For text, combo and list fields a form-wide NeedAppearances overrules even a drawable
// appearance. Other kinds, such as check boxes, are judged by their own /AP alone. Without a
// control or field the answer is false.
bool CPDF_InterForm::AsksForNewAppearance(const CPDF_Dictionary* widget, const CPDF_FormControl* control) const {
    if (!widget || !control || !control->GetField())
        return false;
    const int type = control->GetField()->GetFieldType();
    const bool valueKind = type == FIELDTYPE_TEXTFIELD || type == FIELDTYPE_COMBOBOX || type == FIELDTYPE_LISTBOX;
    if (valueKind && NeedAppearances())
        return true;
    const CPDF_Dictionary* ap = widget->GetDictBy("AP");
    return !ap || !HoldsAppearance(ap->GetElementValue("N"));
}

void CPDF_InterForm::SetNeedAppearances(bool needed) {
    // Clearing the flag must not add a form to a document that has none, so the dictionary is
    // created only when the flag is turned on.
    if (CPDF_Dictionary* form = needed ? GetOrCreateFormDict() : GetFormDict()) {
        if (needed)
            form->SetAtBoolean("NeedAppearances", true);
        else
            form->RemoveAt("NeedAppearances");
    }
}

CPDF_Dictionary* CPDF_InterForm::GetDefaultResources() const {
    CPDF_Dictionary* form = GetFormDict();
    return form ? form->GetDictBy("DR") : nullptr;
}

CFX_ByteString CPDF_InterForm::GetDefaultAppearance() const {
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Object* da = form ? form->GetElementValue("DA") : nullptr;
    return da && da->IsString() ? da->GetString() : CFX_ByteString();
}

int CPDF_InterForm::GetFormAlignment() const {
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Object* q = form ? form->GetElementValue("Q") : nullptr;
    int value = q && q->IsNumber() ? q->GetInteger() : 0;
    // A missing /Q, or one outside 0 to 2 such as 5, gives 0, which is left-aligned.
    return value >= 0 && value <= 2 ? value : 0;
}

// Loading.

void CPDF_InterForm::Reload() {
    // Destroys the field and control objects, so pointers handed out earlier are dead after this
    // call. The maps refer to those objects and must be emptied with them.
    m_Fields.clear();
    m_Controls.clear();
    m_FieldMap.clear();
    m_ControlMap.clear();
    m_PageMap.clear();
    m_ControlPages.clear();
    m_PageFieldOrigin.clear();
    m_WidgetOrder.clear();
    m_bAllPagesLoaded = false;
    LoadFields();
    // Marks where the fields from /Fields end. Those appended later lie behind this count, and
    // SortPageFields moves nothing before it.
    m_TreeFieldCount = m_Fields.size();
}

void CPDF_InterForm::LoadAllPages() const {
    if (m_bAllPagesLoaded)
        return;
    // Reading the pages fills the caches behind the lookups; the form's content does not change.
    auto* self = const_cast<CPDF_InterForm*>(this);
    // Set before the loop so that a lookup made while pages load does not start the loading again.
    self->m_bAllPagesLoaded = true;
    if (!m_pDocument)
        return;
    for (int i = 0; i < m_pDocument->GetPageCount(); ++i) {
        CPDF_Dictionary* page = m_pDocument->GetPage(i);
        if (page && !m_PageMap.count(page))
            self->LoadPage(page, i);
    }
    // Single pages may have been read earlier in another order; sorting makes an index mean the
    // same field whichever page came first.
    self->SortPageFields();
}

void CPDF_InterForm::SortPageFields() {
    if (m_TreeFieldCount >= m_Fields.size())
        return;
    // Fields added after the pages were read (by the form-fill layer) stay at the end.
    const std::pair<int, int> last(INT_MAX, INT_MAX);
    auto origin = [&](const std::unique_ptr<CPDF_FormField>& field) {
        auto it = m_PageFieldOrigin.find(field.get());
        return it == m_PageFieldOrigin.end() ? last : it->second;
    };
    // Origins are pairs of page index and /Annots position, so (0, 7) comes before (2, 1).
    // Stability keeps fields without an origin in the order they were added.
    std::stable_sort(m_Fields.begin() + m_TreeFieldCount, m_Fields.end(),
                     [&](const std::unique_ptr<CPDF_FormField>& a, const std::unique_ptr<CPDF_FormField>& b) {
                         return origin(a) < origin(b);
                     });
}

void CPDF_InterForm::LoadFields() {
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Array* fields = form ? form->GetArrayBy("Fields") : nullptr;
    if (!fields)
        return;
    // One set serves the whole walk, so a node listed under two parents is loaded once, at the
    // first place reached.
    std::unordered_set<const CPDF_Dictionary*> visited;
    for (int i = 0; i < fields->GetCount() && i < kMaxKids; ++i)
        LoadField(fields->GetDictAt(i), 0, visited);
}

void CPDF_InterForm::LoadField(CPDF_Dictionary* dict,
                               int depth,
                               std::unordered_set<const CPDF_Dictionary*>& visited) {
    if (!dict || depth > kMaxFieldDepth || static_cast<int>(m_Fields.size()) >= kMaxFields)
        return;
    if (!visited.insert(dict).second)
        return;
    CPDF_Array* kids = dict->GetArrayBy("Kids");
    // A node without kids is a field merged with its single widget, so the same dictionary is
    // registered in both maps.
    if (!kids || kids->GetCount() == 0) {
        CPDF_FormField* field = AddTerminal(dict);
        if (field)
            AddControl(field, dict);
        return;
    }
    // Made when the first widget kid turns up. A node whose kids are all named fields thus stays a
    // mere level of the tree and gets no field object.
    CPDF_FormField* field = nullptr;
    for (int i = 0; i < kids->GetCount() && i < kMaxKids; ++i) {
        CPDF_Dictionary* kid = kids->GetDictAt(i);
        if (!kid || kid == dict)
            continue;
        // A kid without a name and without kids of its own is a widget of this field; so is a
        // widget annotation that names no parent (it was listed here, so it belongs here).
        bool leaf = !kid->GetArrayBy("Kids");
        bool orphanWidget = leaf && IsWidget(kid) && !kid->GetDictBy("Parent");
        if (leaf && (!kid->KeyExist("T") || orphanWidget)) {
            if (visited.count(kid))
                continue;
            visited.insert(kid);
            if (!field)
                field = AddTerminal(dict);
            if (field)
                AddControl(field, kid);
        } else if (!kid->KeyExist("T") && !kid->KeyExist("FT") && !IsWidget(kid)) {
            // A node without a name of its own that only groups widgets (radio buttons listed
            // below the group two levels down): its widgets are this field's.
            if (!field)
                field = AddTerminal(dict);
            if (field)
                AddNamelessKids(field, kid, depth + 1, visited);
        } else {
            LoadField(kid, depth + 1, visited);
        }
    }
}

void CPDF_InterForm::AddNamelessKids(CPDF_FormField* field, CPDF_Dictionary* node, int depth,
                                     std::unordered_set<const CPDF_Dictionary*>& visited) {
    if (depth > kMaxFieldDepth || !visited.insert(node).second)
        return;
    CPDF_Array* kids = node->GetArrayBy("Kids");
    for (int i = 0; kids && i < kids->GetCount() && i < kMaxKids; ++i) {
        CPDF_Dictionary* kid = kids->GetDictAt(i);
        if (!kid || visited.count(kid))
            continue;
        if (kid->GetArrayBy("Kids")) {
            AddNamelessKids(field, kid, depth + 1, visited);
        } else if (!kid->KeyExist("T")) {
            visited.insert(kid);
            AddControl(field, kid);
        } else {
            // A named leaf is a field in its own right. It must not be in the set yet, since
            // LoadField returns at once for a node already there.
            LoadField(kid, depth + 1, visited);
        }
    }
}

// Returns the field already known for the dictionary, else makes one, so the tree walk, the page
// reader and the adding methods can all call it without creating duplicates. Null means the
// kMaxFields limit is reached, and callers must then make no control.
CPDF_FormField* CPDF_InterForm::AddTerminal(CPDF_Dictionary* fieldDict) {
    auto it = m_FieldMap.find(fieldDict);
    if (it != m_FieldMap.end())
        return it->second;
    if (static_cast<int>(m_Fields.size()) >= kMaxFields)
        return nullptr;
    // The vector holds unique_ptr, so the raw pointers kept in the maps stay valid when it grows.
    m_Fields.push_back(std::make_unique<CPDF_FormField>(this, fieldDict));
    CPDF_FormField* field = m_Fields.back().get();
    m_FieldMap[fieldDict] = field;
    return field;
}

// Keeps one control per widget dictionary. For a known widget the existing control is returned
// unchanged, even when it belongs to a field other than the one passed.
CPDF_FormControl* CPDF_InterForm::AddControl(CPDF_FormField* field, CPDF_Dictionary* widgetDict) {
    auto it = m_ControlMap.find(widgetDict);
    if (it != m_ControlMap.end())
        return it->second;
    m_Controls.push_back(std::make_unique<CPDF_FormControl>(field, widgetDict));
    CPDF_FormControl* control = m_Controls.back().get();
    m_ControlMap[widgetDict] = control;
    field->AddControl(control);
    return control;
}

// Climbs from a widget to the nearest dictionary with /T or /FT, which may be the widget itself. A
// radio button holding neither leads to its group. If none qualifies, the widget is returned and
// so becomes a field of its own.
CPDF_Dictionary* CPDF_InterForm::FieldDictOfWidget(CPDF_Dictionary* widget) {
    std::unordered_set<const CPDF_Dictionary*> visited;
    CPDF_Dictionary* dict = widget;
    for (int depth = 0; dict && depth < kMaxFieldDepth; ++depth) {
        if (!visited.insert(dict).second)
            break;
        if (dict->KeyExist("T") || dict->KeyExist("FT"))
            return dict;
        dict = dict->GetDictBy("Parent");
    }
    return widget;
}

void CPDF_InterForm::LoadPage(const CPDF_Dictionary* pageDict, int pageIndex) {
    // The entry is created even for a page without /Annots, which records the page as read.
    PageControls& page = m_PageMap[pageDict];
    // A second read replaces the list, but known fields and controls are reused through the maps,
    // so their addresses hold.
    page.controls.clear();
    CPDF_Array* annots = pageDict->GetArrayBy("Annots");
    if (!annots)
        return;
    std::unordered_set<const CPDF_Dictionary*> seen;
    for (int i = 0; i < annots->GetCount() && i < kMaxFormPageAnnots; ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!IsWidget(annot) || !seen.insert(annot).second)
            continue;
        auto known = m_ControlMap.find(annot);
        CPDF_FormControl* control = known == m_ControlMap.end() ? nullptr : known->second;
        if (!control) {
            // A widget not reached from /Fields (or without any field): it still gets a field.
            const size_t fieldsBefore = m_Fields.size();
            CPDF_FormField* field = AddTerminal(FieldDictOfWidget(annot));
            if (!field)
                continue;
            // A field found on several pages ranks by the first of them.
            const std::pair<int, int> origin(pageIndex < 0 ? INT_MAX : pageIndex, i);
            // The count tells whether AddTerminal made a new field. A known field without an
            // origin, such as one from the tree, gets none and so keeps its place. A page field
            // first met at (3, 5) and then at (1, 2) ends with (1, 2).
            if (m_Fields.size() > fieldsBefore)
                m_PageFieldOrigin.emplace(field, origin);
            else if (auto ranked = m_PageFieldOrigin.find(field); ranked != m_PageFieldOrigin.end())
                ranked->second = std::min(ranked->second, origin);
            control = AddControl(field, annot);
        }
        page.controls.push_back(control);
        // A page the document cannot place has index -1. Its controls are listed but get no page
        // number, and new fields found there sort behind those of numbered pages.
        if (pageIndex >= 0) {
            // Pages may be read in any order; the control belongs to the first page holding it.
            auto placed = m_ControlPages.emplace(control, pageIndex);
            if (!placed.second && pageIndex < placed.first->second)
                placed.first->second = pageIndex;
        }
    }
}

// For use after a page's /Annots changed. New widgets get controls and the cached widget order is
// dropped. Controls of widgets that left the page leave its list but stay in the form until
// DeleteField.
void CPDF_InterForm::FixPageFields(const CPDF_Dictionary* pageDict) {
    if (!pageDict)
        return;
    int index = m_pDocument ? m_pDocument->GetPageIndex(pageDict->GetObjNum()) : -1;
    LoadPage(pageDict, index);
    m_WidgetOrder.erase(pageDict);
}

void CPDF_InterForm::FixPageFields(const CPDF_Page* page) {
    if (page)
        FixPageFields(page->GetPageDict());
}

// Names.

namespace {

// The list that holds a node of the field tree: its parent's /Kids, or the form's /Fields for a
// node without a parent.
CPDF_Array* HoldingList(CPDF_Dictionary* formDict, CPDF_Dictionary* node) {
    CPDF_Dictionary* parent = node->GetDictBy("Parent");
    if (parent)
        return parent->GetArrayBy("Kids");
    return formDict ? formDict->GetArrayBy("Fields") : nullptr;
}

}  // namespace

// Removes the node from its list and, when that leaves the list empty, goes on to remove the
// parent too. If C is the only kid of B and B the only kid of A, detaching C also takes B out of A
// and A out of /Fields. The /Parent entries are kept, which lets AddNewField list the chain again.
void CPDF_InterForm::DetachFromFieldTree(CPDF_Dictionary* formDict, CPDF_Dictionary* node) {
    for (int depth = 0; node && depth < kMaxFieldDepth; ++depth) {
        CPDF_Array* list = HoldingList(formDict, node);
        if (!list)
            return;
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetDictAt(i) == node)
                list->RemoveAt(i);
        CPDF_Dictionary* parent = node->GetDictBy("Parent");
        if (!parent || list->GetCount() > 0)
            return;
        node = parent;
    }
}

// Builds the name from the leaf upwards: City below Address gives City first, then Address.City.
// Nodes without /T add no part, so a nameless widget has the name of its field.
CFX_WideString CPDF_InterForm::GetFullName(const CPDF_Dictionary* fieldDict) {
    CFX_WideString name;
    // A parent chain that loops ends at the first repeat; chains are short, so the dictionaries
    // seen are kept on the stack.
    const CPDF_Dictionary* visited[64];
    const CPDF_Dictionary* dict = fieldDict;
    for (int depth = 0; dict && depth < 64; ++depth) {
        if (std::find(visited, visited + depth, dict) != visited + depth)
            break;
        visited[depth] = dict;
        CPDF_Object* t = dict->GetElementValue("T");
        if (t && t->IsString()) {
            CFX_WideString part = t->GetUnicodeText();
            name = name.IsEmpty() ? part : part + L"." + name;
        }
        dict = dict->GetDictBy("Parent");
    }
    return name;
}

// Matches the field of that name and those below it. Address matches Address and Address.City but
// not Address2, because a dot must follow the prefix. An empty name matches every field.
static bool NameMatches(const CFX_WideString& full, const CFX_WideString& name) {
    if (name.IsEmpty())
        return true;
    if (full.GetLength() < name.GetLength() || full.Left(name.GetLength()) != name)
        return false;
    return full.GetLength() == name.GetLength() || full[name.GetLength()] == L'.';
}

int CPDF_InterForm::CountFields(const CFX_WideString& name) const {
    LoadAllPages();
    if (name.IsEmpty())
        return static_cast<int>(m_Fields.size());
    int count = 0;
    for (const auto& field : m_Fields)
        count += NameMatches(field->GetFullName(), name) ? 1 : 0;
    return count;
}

CPDF_FormField* CPDF_InterForm::GetField(int index, const CFX_WideString& name) const {
    if (index < 0)
        return nullptr;
    LoadAllPages();
    if (name.IsEmpty())
        return index < static_cast<int>(m_Fields.size()) ? m_Fields[index].get() : nullptr;
    for (const auto& field : m_Fields) {
        // The index drops only on a match, since && skips the decrement otherwise; index 1 thus
        // yields the second matching field. The two tests must stay in this order.
        if (NameMatches(field->GetFullName(), name) && index-- == 0)
            return field.get();
    }
    return nullptr;
}

CPDF_FormField* CPDF_InterForm::GetFieldByDict(const CPDF_Dictionary* fieldDict) const {
    if (!fieldDict)
        return nullptr;
    auto it = m_FieldMap.find(fieldDict);
    if (it != m_FieldMap.end())
        return it->second;
    if (CPDF_FormControl* control = GetControlByDict(fieldDict))
        return control->GetField();
    if (m_bAllPagesLoaded)
        return nullptr;
    // A field reached only from the widgets of pages not read yet.
    LoadAllPages();
    it = m_FieldMap.find(fieldDict);
    return it != m_FieldMap.end() ? it->second : nullptr;
}

int CPDF_InterForm::CountControls(const CFX_WideString& name) const {
    LoadAllPages();
    int count = 0;
    for (const auto& field : m_Fields) {
        if (NameMatches(field->GetFullName(), name))
            count += field->CountControls();
    }
    return count;
}

CPDF_FormControl* CPDF_InterForm::GetControlByDict(const CPDF_Dictionary* widgetDict) const {
    auto it = m_ControlMap.find(widgetDict);
    if (it != m_ControlMap.end())
        return it->second;
    // Pages add controls for widgets alone, so for other dictionaries reading them would gain
    // nothing.
    if (m_bAllPagesLoaded || !IsWidget(widgetDict))
        return nullptr;
    // A widget known only to its page: its /P names the page to read; without a usable /P,
    // every page is read.
    const CPDF_Dictionary* page = widgetDict->GetDictBy("P");
    if (page && !m_PageMap.count(page) && FindPage(page)) {
        it = m_ControlMap.find(widgetDict);
        if (it != m_ControlMap.end())
            return it->second;
    }
    LoadAllPages();
    it = m_ControlMap.find(widgetDict);
    return it == m_ControlMap.end() ? nullptr : it->second;
}

// Returns the controls of a page, reading it on first request. Null means that the dictionary is
// not a page of this document, or that all pages were read and it was not among them.
const CPDF_InterForm::PageControls* CPDF_InterForm::FindPage(const CPDF_Dictionary* pageDict) const {
    auto it = m_PageMap.find(pageDict);
    if (it != m_PageMap.end())
        return &it->second;
    if (!pageDict || !m_pDocument || m_bAllPagesLoaded)
        return nullptr;
    const int index = m_pDocument->GetPageIndex(pageDict->GetObjNum());
    // The object number alone is no proof: the page at that index must be this very dictionary, so
    // one from elsewhere is not entered in the map.
    if (index < 0 || m_pDocument->GetPage(index) != pageDict)
        return nullptr;
    const_cast<CPDF_InterForm*>(this)->LoadPage(pageDict, index);
    it = m_PageMap.find(pageDict);
    return it == m_PageMap.end() ? nullptr : &it->second;
}

int CPDF_InterForm::CountPageControls(const CPDF_Dictionary* pageDict) const {
    const PageControls* page = FindPage(pageDict);
    return page ? static_cast<int>(page->controls.size()) : 0;
}

CPDF_FormControl* CPDF_InterForm::GetPageControl(const CPDF_Dictionary* pageDict, int index) const {
    const PageControls* page = FindPage(pageDict);
    if (!page || index < 0 || index >= static_cast<int>(page->controls.size()))
        return nullptr;
    return page->controls[index];
}

int CPDF_InterForm::CountPageControls(const CPDF_Page* page) const {
    return page ? CountPageControls(page->GetPageDict()) : 0;
}

CPDF_FormControl* CPDF_InterForm::GetPageControl(const CPDF_Page* page, int index) const {
    return page ? GetPageControl(page->GetPageDict(), index) : nullptr;
}

// Searches from the last control to the first, since later annotations are drawn on top. The
// z-order given back is the position in the page's list of controls, not in /Annots, and is left
// untouched on a miss.
CPDF_FormControl* CPDF_InterForm::GetControlAtPoint(const CPDF_Dictionary* pageDict, float x, float y,
                                                    int* zOrder) const {
    const PageControls* page = FindPage(pageDict);
    if (!page)
        return nullptr;
    for (int i = static_cast<int>(page->controls.size()) - 1; i >= 0; --i) {
        CPDF_FormControl* control = page->controls[i];
        int flags = control->GetWidget()->GetIntegerBy("F", 0);
        // Hidden and no-view widgets are not shown on screen, so the search passes through them to
        // what lies below.
        if (flags & (ANNOTFLAG_HIDDEN | ANNOTFLAG_NOVIEW))
            continue;
        if (control->GetRect().Contains(x, y)) {
            if (zOrder)
                *zOrder = i;
            return control;
        }
    }
    return nullptr;
}

CPDF_FormControl* CPDF_InterForm::GetControlAtPoint(const CPDF_Page* page, float x, float y, int* zOrder) const {
    return page ? GetControlAtPoint(page->GetPageDict(), x, y, zOrder) : nullptr;
}

// Tries the cache, then the page named by /P, then every page. A control that no page lists falls
// back to the index of its /P, and -1 means that no page is known.
int CPDF_InterForm::GetControlPageIndex(const CPDF_FormControl* control) const {
    auto it = m_ControlPages.find(control);
    if (it != m_ControlPages.end())
        return it->second;
    CPDF_Dictionary* p = control ? control->GetPageDict() : nullptr;
    if (control && !m_bAllPagesLoaded) {
        // The page its /P names, else every page, tells which page's /Annots hold it.
        if (!(p && FindPage(p) && m_ControlPages.count(control)))
            LoadAllPages();
        it = m_ControlPages.find(control);
        if (it != m_ControlPages.end())
            return it->second;
    }
    if (p && m_pDocument && p->GetObjNum())
        return m_pDocument->GetPageIndex(p->GetObjNum());
    return -1;
}

// Widget order.

std::vector<CPDF_FormControl*> CPDF_InterForm::GetWidgetOrder(const CPDF_Dictionary* pageDict) const {
    // Only RebuildWidgetOrder stores a result; without an entry the order is worked out anew on
    // each call.
    auto cached = m_WidgetOrder.find(pageDict);
    if (cached != m_WidgetOrder.end())
        return cached->second;
    std::vector<CPDF_FormControl*> order;
    const PageControls* page = FindPage(pageDict);
    if (!page)
        return order;
    // The controls start in /Annots order, which is kept for ties and for /Tabs values other than
    // R and C.
    order = page->controls;
    CFX_ByteString tabs = pageDict->GetNameBy("Tabs");
    // Row order: higher tops first, as y grows upwards in PDF, then left to right. Widgets at
    // (left 300, top 700), (50, 700) and (50, 650) come out as second, first, third.
    if (tabs == "R") {
        std::stable_sort(order.begin(), order.end(), [](CPDF_FormControl* a, CPDF_FormControl* b) {
            CFX_FloatRect ra = a->GetRect(), rb = b->GetRect();
            if (ra.top != rb.top)
                return ra.top > rb.top;
            return ra.left < rb.left;
        });
    } else if (tabs == "C") {
        std::stable_sort(order.begin(), order.end(), [](CPDF_FormControl* a, CPDF_FormControl* b) {
            CFX_FloatRect ra = a->GetRect(), rb = b->GetRect();
            if (ra.left != rb.left)
                return ra.left < rb.left;
            return ra.top > rb.top;
        });
    }
    return order;
}

void CPDF_InterForm::RebuildWidgetOrder() {
    m_WidgetOrder.clear();
    if (!m_pDocument)
        return;
    // Pages read so far are read again; the others get their order when first asked for.
    std::vector<const CPDF_Dictionary*> pages;
    // The keys are copied because LoadPage writes to m_PageMap, which should not happen during a
    // loop over it.
    for (const auto& entry : m_PageMap)
        pages.push_back(entry.first);
    for (const CPDF_Dictionary* page : pages) {
        const int index = m_pDocument->GetPageIndex(page->GetObjNum());
        if (index < 0 || m_pDocument->GetPage(index) != page)
            continue;
        LoadPage(page, index);
        // The right side is evaluated first, so GetWidgetOrder finds no cached entry yet and sorts
        // the fresh list.
        m_WidgetOrder[page] = GetWidgetOrder(page);
    }
}

// Calculation order.

int CPDF_InterForm::CountFieldsInCalculationOrder() const {
    // Entries that resolve to no field are counted too, so GetFieldInCalculationOrder can return
    // null for an index below this count.
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Array* co = form ? form->GetArrayBy("CO") : nullptr;
    return co ? std::min(co->GetCount(), kMaxFields) : 0;
}

CPDF_FormField* CPDF_InterForm::GetFieldInCalculationOrder(int index) const {
    CPDF_Dictionary* form = GetFormDict();
    CPDF_Array* co = form ? form->GetArrayBy("CO") : nullptr;
    if (!co || index < 0 || index >= co->GetCount())
        return nullptr;
    return GetFieldByDict(co->GetDictAt(index));
}

int CPDF_InterForm::FindFieldInCalculationOrder(const CPDF_FormField* field) const {
    int count = CountFieldsInCalculationOrder();
    for (int i = 0; i < count; ++i) {
        if (GetFieldInCalculationOrder(i) == field)
            return i;
    }
    return -1;
}

// Fonts of /DR.

int CPDF_InterForm::CountFormFonts() const {
    CPDF_Dictionary* dr = GetDefaultResources();
    CPDF_Dictionary* fonts = dr ? dr->GetDictBy("Font") : nullptr;
    return fonts ? fonts->GetCount() : 0;
}

CPDF_Dictionary* CPDF_InterForm::GetFormFont(int index, CFX_ByteString* resourceName) const {
    CPDF_Dictionary* dr = GetDefaultResources();
    CPDF_Dictionary* fonts = dr ? dr->GetDictBy("Font") : nullptr;
    if (!fonts || index < 0 || index >= fonts->GetCount())
        return nullptr;
    // The name is filled in before the font is resolved, so it is set even when the entry is not a
    // dictionary and null is returned.
    if (resourceName)
        *resourceName = fonts->GetKeyAt(index);
    CPDF_Object* font = fonts->GetValueAt(index);
    font = font ? font->GetDirect() : nullptr;
    return font ? font->AsDictionary() : nullptr;
}

CPDF_Dictionary* CPDF_InterForm::GetFormFont(const CFX_ByteString& resourceName) const {
    CPDF_Dictionary* dr = GetDefaultResources();
    CPDF_Dictionary* fonts = dr ? dr->GetDictBy("Font") : nullptr;
    return fonts ? fonts->GetDictBy(resourceName) : nullptr;
}

// Highlight.

static int HighlightSlot(int fieldType) {
    // Codes outside 0 to 8 share slot 0, which keeps the array accesses in range; a code of 12
    // uses slot 0.
    return fieldType >= 0 && fieldType <= 8 ? fieldType : 0;
}

bool CPDF_InterForm::NeedHighlight(int fieldType) const {
    // A document without a form reports true whatever SetHighlight stored.
    if (!GetFormDict())
        return true;
    return m_bHighlight[HighlightSlot(fieldType)];
}

void CPDF_InterForm::SetHighlight(int fieldType, bool on) {
    // Type 0 stands for all types here, so the nine slots are written together.
    if (fieldType == 0) {
        std::fill(m_bHighlight, m_bHighlight + 9, on);
        return;
    }
    m_bHighlight[HighlightSlot(fieldType)] = on;
}

uint32_t CPDF_InterForm::GetHighlightColor(int fieldType) const {
    return m_HighlightColor[HighlightSlot(fieldType)];
}

void CPDF_InterForm::SetHighlightColor(uint32_t rgb, int fieldType) {
    if (fieldType == 0) {
        // Only the low 24 bits are kept: 0xFFC4D7FF becomes 0xC4D7FF.
        std::fill(m_HighlightColor, m_HighlightColor + 9, rgb & 0xFFFFFF);
        return;
    }
    m_HighlightColor[HighlightSlot(fieldType)] = rgb & 0xFFFFFF;
}

// Reset and required fields.

bool CPDF_InterForm::ResetForm(bool notify) {
    // An empty list with include false leaves no field out, so the whole form is reset.
    return ResetForm({}, false, notify);
}

bool CPDF_InterForm::ResetForm(const std::vector<CPDF_FormField*>& fields, bool include, bool notify) {
    LoadAllPages();
    // The notifier is asked before any field is reset, so a refusal leaves the values as they
    // were.
    if (notify && m_pNotify && !m_pNotify->BeforeFormReset(this))
        return false;
    std::set<const CPDF_FormField*> listed(fields.begin(), fields.end());
    for (const auto& field : m_Fields) {
        // With include true the listed fields are reset, with false the others. Nothing called
        // from ResetField may add or delete fields, because the loop runs over m_Fields itself.
        if ((listed.count(field.get()) != 0) == include)
            field->ResetField(notify);
    }
    if (notify && m_pNotify)
        m_pNotify->AfterFormReset(this);
    return true;
}

// Resolves a mixed list of names and dictionaries to fields, in the order of first mention.
// Address followed by Address.City gives the fields below Address once each, without repeating
// City.
std::vector<CPDF_FormField*> CPDF_InterForm::GetFieldsByObjects(const std::vector<CPDF_Object*>& objects) const {
    std::vector<CPDF_FormField*> result;
    std::set<CPDF_FormField*> seen;
    auto addByName = [&](const CFX_WideString& name) {
        int count = CountFields(name);
        for (int i = 0; i < count; ++i) {
            CPDF_FormField* field = GetField(i, name);
            if (field && seen.insert(field).second)
                result.push_back(field);
        }
    };
    for (CPDF_Object* obj : objects) {
        CPDF_Object* direct = obj ? obj->GetDirect() : nullptr;
        if (!direct)
            continue;
        if (direct->IsString()) {
            CFX_WideString name = direct->GetUnicodeText();
            // An empty name would match every field, so it is skipped.
            if (!name.IsEmpty())
                addByName(name);
        } else if (CPDF_Dictionary* dict = direct->AsDictionary()) {
            if (CPDF_FormField* field = GetFieldByDict(dict)) {
                if (seen.insert(field).second)
                    result.push_back(field);
            } else {
                // A non-terminal field: every field below it.
                CFX_WideString name = GetFullName(dict);
                if (!name.IsEmpty())
                    addByName(name);
            }
        }
    }
    return result;
}

std::vector<CPDF_FormField*> CPDF_InterForm::GetFieldsForAction(const std::vector<CPDF_Object*>& objects,
                                                                bool exclude) const {
    LoadAllPages();
    std::vector<CPDF_FormField*> named = GetFieldsByObjects(objects);
    // This test comes before the one for exclude, so an empty list gives every field even when
    // exclude is set.
    if (objects.empty()) {
        // No list: every field.
        std::vector<CPDF_FormField*> all;
        for (const auto& field : m_Fields)
            all.push_back(field.get());
        return all;
    }
    if (!exclude)
        return named;
    std::set<CPDF_FormField*> excluded(named.begin(), named.end());
    std::vector<CPDF_FormField*> result;
    for (const auto& field : m_Fields) {
        if (!excluded.count(field.get()))
            result.push_back(field.get());
    }
    return result;
}

CPDF_FormField* CPDF_InterForm::CheckRequiredFields(const std::vector<CPDF_FormField*>* fields, bool include) const {
    LoadAllPages();
    std::set<const CPDF_FormField*> listed;
    if (fields)
        listed.insert(fields->begin(), fields->end());
    for (const auto& field : m_Fields) {
        // A null list checks every field and ignores include. With an empty list and include true
        // nothing is checked, and null comes back.
        if (fields && (listed.count(field.get()) != 0) != include)
            continue;
        CPDF_FormField::Type type = field->GetType();
        if (type == CPDF_FormField::PushButton || type == CPDF_FormField::Unknown)
            continue;
        FX_DWORD flags = field->GetFieldFlags();
        if ((flags & FORMFLAG_NOEXPORT) || !(flags & FORMFLAG_REQUIRED))
            continue;
        CFX_WideString value = field->GetValue();
        bool empty = value.IsEmpty();
        // An unchecked button has the value Off, which is not an empty string but counts as no
        // value.
        if ((type == CPDF_FormField::CheckBox || type == CPDF_FormField::RadioButton) && value == L"Off")
            empty = true;
        if (empty)
            return field.get();
    }
    return nullptr;
}

// Notifications.

bool CPDF_InterForm::OnBeforeValueChange(CPDF_FormField* field, const CFX_WideString& value) {
    // Without a notifier every change is allowed; with one, its answer decides.
    return !m_pNotify || m_pNotify->BeforeValueChange(field, value);
}

void CPDF_InterForm::OnAfterValueChange(CPDF_FormField* field) {
    if (m_pNotify)
        m_pNotify->AfterValueChange(field);
}

bool CPDF_InterForm::OnBeforeSelectionChange(CPDF_FormField* field, const CFX_WideString& value) {
    return !m_pNotify || m_pNotify->BeforeSelectionChange(field, value);
}

void CPDF_InterForm::OnAfterSelectionChange(CPDF_FormField* field) {
    if (m_pNotify)
        m_pNotify->AfterSelectionChange(field);
}

void CPDF_InterForm::OnAfterCheckedStatusChange(CPDF_FormField* field) {
    if (m_pNotify)
        m_pNotify->AfterCheckedStatusChange(field);
}

// Adding and removing fields.

CPDF_FormField* CPDF_InterForm::AddTerminalField(CPDF_Dictionary* fieldDict) {
    // Registers a dictionary without changing its name. One without /Parent is also listed in
    // /Fields, by reference, which takes an object number other than 0.
    if (!fieldDict)
        return nullptr;
    CPDF_Dictionary* formDict = GetOrCreateFormDict();
    if (formDict && !fieldDict->GetDictBy("Parent")) {
        CPDF_Array* fields = formDict->GetArrayBy("Fields");
        if (!fields) {
            formDict->SetAt("Fields", std::make_unique<CPDF_Array>());
            fields = formDict->GetArrayBy("Fields");
        }
        bool present = false;
        for (int i = 0; i < fields->GetCount() && !present; ++i)
            present = fields->GetDictAt(i) == fieldDict;
        if (!present) {
            if (fieldDict->GetObjNum())
                fields->AddReference(m_pDocument, fieldDict->GetObjNum());
        }
    }
    // The argument may be a mere widget; its field is then the nearest ancestor with a name or
    // type, and the widget becomes one more control of it.
    CPDF_FormField* field = AddTerminal(FieldDictOfWidget(fieldDict));
    if (field && IsWidget(fieldDict))
        AddControl(field, fieldDict);
    return field;
}

namespace {

bool Lists(const CPDF_Array* list, const CPDF_Dictionary* dict) {
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (list->GetDictAt(i) == dict)
            return true;
    return false;
}

// The node of that partial name in the list, when it can hold named kids: one with /Kids of its
// own or a bare name, never a field that is its own widget or sets a type for its widgets.
CPDF_Dictionary* NamedNode(CPDF_Array* list, const CFX_WideString& part, bool* blocked) {
    for (int i = 0; i < list->GetCount() && i < CPDF_InterForm::kMaxKids; ++i) {
        CPDF_Dictionary* node = list->GetDictAt(i);
        if (!node || node->GetUnicodeTextBy("T") != part)
            continue;
        // Null alone would mean that the name is free; blocked tells the caller that it is taken
        // by a node that cannot be a parent.
        if (IsWidget(node) || node->KeyExist("FT")) {
            *blocked = true;
            return nullptr;
        }
        return node;
    }
    return nullptr;
}

}  // namespace

// Adds a field under its dotted /T. A field with a /Parent is put back in its old place, and one
// already in /Fields is just registered. Otherwise the name is split, and the parts before the
// last become parent nodes.
CPDF_FormField* CPDF_InterForm::AddNewField(CPDF_Dictionary* fieldDict) {
    // The field is listed by reference, so a dictionary without an object number is refused.
    CPDF_Dictionary* formDict = fieldDict && fieldDict->GetObjNum() ? GetOrCreateFormDict() : nullptr;
    if (!formDict)
        return nullptr;
    CPDF_Array* fields = formDict->GetArrayBy("Fields");
    if (!fields) {
        formDict->SetAt("Fields", std::make_unique<CPDF_Array>());
        fields = formDict->GetArrayBy("Fields");
    }
    if (fieldDict->GetDictBy("Parent")) {
        // A field brought back into its parent (an undone deletion) is listed again up the chain
        // that its deletion emptied.
        std::unordered_set<const CPDF_Dictionary*> visited;
        CPDF_Dictionary* node = fieldDict;
        for (int depth = 0; node && depth < kMaxFieldDepth && visited.insert(node).second; ++depth) {
            CPDF_Dictionary* up = node->GetDictBy("Parent");
            CPDF_Array* list = up ? up->GetArrayBy("Kids") : fields;
            if (up && !list) {
                up->SetAt("Kids", std::make_unique<CPDF_Array>());
                list = up->GetArrayBy("Kids");
            }
            if (!node->GetObjNum())
                break;
            if (!Lists(list, node))
                list->AddReference(m_pDocument, node->GetObjNum());
            node = up;
        }
        CPDF_FormField* field = AddTerminal(FieldDictOfWidget(fieldDict));
        if (field && IsWidget(fieldDict))
            AddControl(field, fieldDict);
        return field;
    }
    if (Lists(fields, fieldDict))
        return AddTerminalField(fieldDict);
    // The name's parts; empty ones ("A..B", a leading dot) are no level of the tree.
    std::vector<CFX_WideString> parts;
    const CFX_WideString name = fieldDict->GetUnicodeTextBy("T");
    CFX_WideString part;
    // The loop runs one step past the end to store the last part; the length is tested first, so
    // name[i] is not read there.
    for (FX_STRSIZE i = 0; i <= name.GetLength(); ++i) {
        if (i == name.GetLength() || name[i] == L'.') {
            if (!part.IsEmpty())
                parts.push_back(part);
            part = CFX_WideString();
        } else {
            part += name[i];
        }
    }
    // The parents are found, or made once the whole path is known to be free.
    CPDF_Array* list = fields;
    CPDF_Dictionary* parent = nullptr;
    // A name of one part needs no parents and takes the same flat path as a name with more than
    // kMaxFieldDepth parts.
    bool blocked = parts.size() < 2 || static_cast<int>(parts.size()) > kMaxFieldDepth;
    size_t level = 0;
    // The last part is the field itself and is not looked up. For A.B.C with A present and B
    // missing, the loop stops at level 1 with A as parent.
    for (; !blocked && level + 1 < parts.size(); ++level) {
        CPDF_Dictionary* node = NamedNode(list, parts[level], &blocked);
        if (!node)
            break;
        parent = node;
        list = node->GetArrayBy("Kids");
        if (!list) {
            node->SetAt("Kids", std::make_unique<CPDF_Array>());
            list = node->GetArrayBy("Kids");
        }
    }
    if (blocked) {
        // The field goes to the top level with its whole dotted name in /T, so GetFullName still
        // gives that name.
        fields->AddReference(m_pDocument, fieldDict->GetObjNum());
    } else {
        // Continues at the level where the search stopped: for A.B.C with A present, only B is
        // made and hung below A.
        for (; level + 1 < parts.size(); ++level) {
            auto made = std::make_unique<CPDF_Dictionary>();
            CPDF_Dictionary* node = made.get();
            node->SetAtString("T", parts[level]);
            node->SetAt("Kids", std::make_unique<CPDF_Array>());
            if (parent)
                node->SetAtReference("Parent", m_pDocument, parent->GetObjNum());
            list->AddReference(m_pDocument, m_pDocument->AddIndirectObject(std::move(made)));
            parent = node;
            list = node->GetArrayBy("Kids");
        }
        // With two or more parts at least one parent was found or made, so parent is not null. /T
        // now holds just the last part, and GetFullName puts the dotted name together again.
        fieldDict->SetAtString("T", parts.back());
        fieldDict->SetAtReference("Parent", m_pDocument, parent->GetObjNum());
        list->AddReference(m_pDocument, fieldDict->GetObjNum());
    }
    // Registration comes last, so the field object is made with its /Parent in place and can
    // inherit from it.
    CPDF_FormField* field = AddTerminal(fieldDict);
    if (field && IsWidget(fieldDict))
        AddControl(field, fieldDict);
    return field;
}

// Drops a field and its controls from memory and from the maps. The dictionaries are not changed
// here; DetachFromFieldTree is what takes a node out of /Fields or /Kids.
void CPDF_InterForm::DeleteField(CPDF_FormField* field) {
    if (!field)
        return;
    for (int i = field->CountControls() - 1; i >= 0; --i) {
        CPDF_FormControl* control = field->GetControl(i);
        // The maps are cleaned before the control is destroyed: its widget is the key to erase,
        // and a later control could get the same address.
        m_ControlMap.erase(control->GetWidget());
        m_ControlPages.erase(control);
        for (auto& page : m_PageMap) {
            auto& list = page.second.controls;
            list.erase(std::remove(list.begin(), list.end(), control), list.end());
        }
        field->RemoveControl(control);
        m_Controls.erase(std::remove_if(m_Controls.begin(), m_Controls.end(),
                                        [control](const std::unique_ptr<CPDF_FormControl>& c) {
                                            return c.get() == control;
                                        }),
                         m_Controls.end());
    }
    m_WidgetOrder.clear();
    m_FieldMap.erase(field->GetFieldDict());
    m_PageFieldOrigin.erase(field);
    // Deleting a field of the tree part shortens that part by one; otherwise the sort would start
    // one field too late.
    for (size_t i = 0; i < m_TreeFieldCount && i < m_Fields.size(); ++i) {
        if (m_Fields[i].get() == field) {
            --m_TreeFieldCount;
            break;
        }
    }
    m_Fields.erase(std::remove_if(m_Fields.begin(), m_Fields.end(),
                                  [field](const std::unique_ptr<CPDF_FormField>& f) { return f.get() == field; }),
                   m_Fields.end());
}
