/*
 * Keeps a dictionary object as a list of key and value pairs in insertion order, with an index
 * from key to position once the list is long. The typed getters go through GetElementValue(),
 * which resolves references, and fall back to a default or null. The setters funnel into Put(),
 * which takes ownership, links the value to this container and reports the change; cloning reaches
 * it through AddParsed(), which asks for no report. Lookups trust the index whenever it is not
 * empty, so code that shifts or renames entries has to rebuild it.
 */
#include "engine/parser/cpdf_dictionary.h"

#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_indirect_object_holder.h"

namespace {
// Up to 16 entries are searched one by one; the 17th brings in the index.
constexpr int kIndexThreshold = 16;
}

struct CPDF_CloneContext;

CPDF_Dictionary::~CPDF_Dictionary() = default;

int CPDF_Dictionary::FindIndex(const CFX_ByteString& key) const {
    // An index that is not empty covers every entry, so a miss here is final and needs no scan.
    if (!m_Index.empty()) {
        auto it = m_Index.find(key);
        return it == m_Index.end() ? -1 : it->second;
    }
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].first == key)
            return static_cast<int>(i);
    return -1;
}

void CPDF_Dictionary::RebuildIndex() {
    m_Index.clear();
    // Leaving the index empty is what sends FindIndex() back to the scan: dropping from 17 entries
    // to 16 ends up here.
    if (m_Entries.size() <= static_cast<size_t>(kIndexThreshold))
        return;
    m_Index.reserve(m_Entries.size());
    for (size_t i = 0; i < m_Entries.size(); ++i)
        m_Index[m_Entries[i].first] = static_cast<int>(i);
}

std::vector<CFX_ByteString> CPDF_Dictionary::GetKeys() const {
    std::vector<CFX_ByteString> keys;
    keys.reserve(m_Entries.size());
    for (const Entry& e : m_Entries)
        keys.push_back(e.first);
    return keys;
}

const CFX_ByteString& CPDF_Dictionary::GetKeyAt(int index) const {
    // Static because the method returns a reference, which must outlive the call.
    static const CFX_ByteString kEmpty;
    return index >= 0 && index < GetCount() ? m_Entries[index].first : kEmpty;
}

CPDF_Object* CPDF_Dictionary::GetValueAt(int index) const {
    return index >= 0 && index < GetCount() ? m_Entries[index].second.get() : nullptr;
}

// Returns the object as stored, possibly a reference, and keeps ownership; the pointer dies when
// the entry is replaced or removed.
CPDF_Object* CPDF_Dictionary::GetElement(const CFX_ByteString& key) const {
    int i = FindIndex(key);
    return i < 0 ? nullptr : m_Entries[i].second.get();
}

CPDF_Object* CPDF_Dictionary::GetElementValue(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElement(key);
    return obj ? obj->GetDirect() : nullptr;
}

CPDF_Dictionary* CPDF_Dictionary::GetDictBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->GetDict() : nullptr;
}

CPDF_Array* CPDF_Dictionary::GetArrayBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->AsArray() : nullptr;
}

CPDF_Stream* CPDF_Dictionary::GetStreamBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->AsStream() : nullptr;
}

CPDF_Number* CPDF_Dictionary::GetNumberObjBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->AsNumber() : nullptr;
}

CFX_ByteString CPDF_Dictionary::GetStringBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->GetString() : CFX_ByteString();
}

// The default stands in only for a value that is absent or resolves to null; one of another type
// still answers through its own GetString().
CFX_ByteString CPDF_Dictionary::GetStringBy(const CFX_ByteString& key, const CFX_ByteString& def) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->GetString() : def;
}

CFX_WideString CPDF_Dictionary::GetUnicodeTextBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->GetUnicodeText() : CFX_WideString();
}

int CPDF_Dictionary::GetIntegerBy(const CFX_ByteString& key) const {
    return GetIntegerBy(key, 0);
}

int CPDF_Dictionary::GetIntegerBy(const CFX_ByteString& key, int def) const {
    CPDF_Object* obj = GetElementValue(key);
    // A value of another type, such as a string, gives the default and is not converted.
    return obj && (obj->IsNumber() || obj->IsBoolean()) ? obj->GetInteger() : def;
}

// Unlike GetIntegerBy(), this checks no type, so the object's own GetNumber() decides the result
// for a non-number.
float CPDF_Dictionary::GetNumberBy(const CFX_ByteString& key) const {
    CPDF_Object* obj = GetElementValue(key);
    return obj ? obj->GetNumber() : 0;
}

bool CPDF_Dictionary::GetBooleanBy(const CFX_ByteString& key, bool def) const {
    CPDF_Object* obj = GetElementValue(key);
    // Numbers are not taken as truth values: an entry holding 1 gives def.
    return obj && obj->IsBoolean() ? obj->AsBoolean()->GetValue() : def;
}

CFX_FloatRect CPDF_Dictionary::GetRectBy(const CFX_ByteString& key) const {
    CPDF_Array* a = GetArrayBy(key);
    return a ? a->GetRect() : CFX_FloatRect();
}

CFX_Matrix CPDF_Dictionary::GetMatrixBy(const CFX_ByteString& key) const {
    CPDF_Array* a = GetArrayBy(key);
    return a ? a->GetMatrix() : CFX_Matrix();
}

// Replaces an existing value in place, so the entry keeps its position and the old value is
// destroyed; a new key goes to the end. A null obj removes the key.
void CPDF_Dictionary::Put(const CFX_ByteString& key, std::unique_ptr<CPDF_Object> obj, bool notify) {
    if (!obj) {
        RemoveAt(key);
        return;
    }
    if (obj->GetObjNum() && obj->GetHolder() && obj->GetHolder()->IsObjectInTable(obj.get())) {
        // Owned by the table: keep it there and store a reference.
        CPDF_Object* indirect = obj.release();
        // The pointer had to be released first, since assigning to obj would otherwise delete an
        // object the table still owns.
        obj = std::make_unique<CPDF_Reference>(indirect->GetHolder(), indirect->GetObjNum(),
                                               indirect->GetGenNum());
    }
    obj->SetContainer(this);
    // Number 0 marks a direct object, which is what a value held inside a dictionary is.
    obj->SetObjNum(0);
    int i = FindIndex(key);
    if (i >= 0) {
        m_Entries[i].second = std::move(obj);
    } else {
        m_Entries.emplace_back(key, std::move(obj));
        // The 17th entry builds the index for all; the 18th then only adds its own position, 17.
        if (!m_Index.empty())
            m_Index[key] = static_cast<int>(m_Entries.size() - 1);
        else if (m_Entries.size() > static_cast<size_t>(kIndexThreshold))
            RebuildIndex();
    }
    if (notify)
        NotifyModified();
}

void CPDF_Dictionary::AddParsed(CFX_ByteString key, std::unique_ptr<CPDF_Object> obj) {
    Put(key, std::move(obj), false);
}

// Takes over the raw pointer, so the caller must not delete it afterwards.
void CPDF_Dictionary::SetAt(const CFX_ByteString& key, CPDF_Object* obj) {
    SetAt(key, std::unique_ptr<CPDF_Object>(obj));
}

void CPDF_Dictionary::SetAt(const CFX_ByteString& key, std::unique_ptr<CPDF_Object> obj) {
    // Putting back the stored pointer must not reach Put(), where the replacement would delete the
    // object and keep a dangling pointer to it. Nothing changes, so nothing is reported.
    if (obj && obj.get() == GetElement(key)) {
        obj.release();  // already here
        return;
    }
    Put(key, std::move(obj), true);
}

void CPDF_Dictionary::SetAtName(const CFX_ByteString& key, const CFX_ByteString& name) {
    SetAt(key, std::make_unique<CPDF_Name>(name));
}

void CPDF_Dictionary::SetAtString(const CFX_ByteString& key, const CFX_ByteString& bytes) {
    SetAt(key, std::make_unique<CPDF_String>(bytes));
}

void CPDF_Dictionary::SetAtString(const CFX_ByteString& key, const CFX_WideString& text) {
    SetAt(key, std::make_unique<CPDF_String>(text));
}

void CPDF_Dictionary::SetAtInteger(const CFX_ByteString& key, int value) {
    SetAt(key, std::make_unique<CPDF_Number>(value));
}

void CPDF_Dictionary::SetAtNumber(const CFX_ByteString& key, float value) {
    SetAt(key, std::make_unique<CPDF_Number>(value));
}

void CPDF_Dictionary::SetAtBoolean(const CFX_ByteString& key, bool value) {
    SetAt(key, std::make_unique<CPDF_Boolean>(value));
}

void CPDF_Dictionary::SetAtRect(const CFX_ByteString& key, const CFX_FloatRect& rect) {
    auto a = std::make_unique<CPDF_Array>();
    // The order is that of a PDF rectangle: left 10, bottom 20, right 110, top 70 gives [10 20 110
    // 70].
    a->AddNumber(rect.left);
    a->AddNumber(rect.bottom);
    a->AddNumber(rect.right);
    a->AddNumber(rect.top);
    SetAt(key, std::move(a));
}

void CPDF_Dictionary::SetAtMatrix(const CFX_ByteString& key, const CFX_Matrix& m) {
    auto a = std::make_unique<CPDF_Array>();
    a->AddNumber(m.a);
    a->AddNumber(m.b);
    a->AddNumber(m.c);
    a->AddNumber(m.d);
    a->AddNumber(m.e);
    a->AddNumber(m.f);
    SetAt(key, std::move(a));
}

void CPDF_Dictionary::SetAtReference(const CFX_ByteString& key,
                                     CPDF_IndirectObjectHolder* holder,
                                     FX_DWORD objnum) {
    SetAt(key, std::make_unique<CPDF_Reference>(holder, objnum));
}

void CPDF_Dictionary::SetAtReference(const CFX_ByteString& key,
                                     CPDF_IndirectObjectHolder* holder,
                                     CPDF_Object* obj) {
    // A null obj leaves the entry untouched, whereas SetAt() with null removes it.
    if (obj)
        SetAt(key, std::make_unique<CPDF_Reference>(holder, obj->GetObjNum(), obj->GetGenNum()));
}

void CPDF_Dictionary::RemoveAt(const CFX_ByteString& key) {
    int i = FindIndex(key);
    if (i < 0)
        return;
    m_Entries.erase(m_Entries.begin() + i);
    // Erasing moves every later entry down by one, so the stored positions are stale and the index
    // is rebuilt whole.
    if (!m_Index.empty())
        RebuildIndex();
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Dictionary::TakeAt(const CFX_ByteString& key) {
    int i = FindIndex(key);
    if (i < 0)
        return nullptr;
    std::unique_ptr<CPDF_Object> obj = std::move(m_Entries[i].second);
    // The caller becomes the owner, so the object must no longer point back to this dictionary.
    obj->SetContainer(nullptr);
    m_Entries.erase(m_Entries.begin() + i);
    if (!m_Index.empty())
        RebuildIndex();
    NotifyModified();
    return obj;
}

void CPDF_Dictionary::ReplaceKey(const CFX_ByteString& oldKey, const CFX_ByteString& newKey) {
    int i = FindIndex(oldKey);
    if (i < 0 || oldKey == newKey)
        return;
    // Looked up before the rename, while newKey can only match a different entry; afterwards a
    // scan could find entry i itself.
    int existing = FindIndex(newKey);
    m_Entries[i].first = newKey;
    // Keys stay unique and the renamed value wins: with A at 0 and B at 2, renaming A to B erases
    // position 2 and leaves A's value at 0 under B.
    if (existing >= 0)
        m_Entries.erase(m_Entries.begin() + existing);
    if (!m_Index.empty() || existing >= 0)
        RebuildIndex();
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Dictionary::Clone() const {
    return CloneDictionary();
}

std::unique_ptr<CPDF_Dictionary> CPDF_Dictionary::CloneDictionary() const {
    auto copy = std::make_unique<CPDF_Dictionary>();
    copy->m_Entries.reserve(m_Entries.size());
    // Going through AddParsed() makes the new dictionary the container of each copied value.
    for (const Entry& e : m_Entries)
        copy->AddParsed(e.first, e.second->Clone());
    return copy;
}

std::unique_ptr<CPDF_Object> CPDF_Dictionary::CloneResolving(CPDF_CloneContext& ctx, int depth) const {
    auto copy = std::make_unique<CPDF_Dictionary>();
    // All nested copies share ctx, and depth grows by one per level.
    for (const Entry& e : m_Entries)
        copy->AddParsed(e.first, e.second->CloneResolving(ctx, depth + 1));
    return copy;
}

bool CPDF_Dictionary::IsIdenticalTo(const CPDF_Object* other, int depth) const {
    // The cast is unchecked, so the caller must already know that other is a dictionary.
    const CPDF_Dictionary* o = static_cast<const CPDF_Dictionary*>(other);
    if (o->m_Entries.size() != m_Entries.size())
        return false;
    // With equal counts and unique keys one pass is enough, and the order of entries does not
    // matter.
    for (const Entry& e : m_Entries)
        if (!IsIdenticalObjects(e.second.get(), o->GetElement(e.first), depth))
            return false;
    return true;
}
