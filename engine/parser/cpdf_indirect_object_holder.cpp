/*
 * Keeps a table of numbered PDF objects that it owns, loads them on first request and records
 * changes for an incremental save. GetIndirectObject asks the virtual ParseIndirectObject for a
 * number it does not hold, and Register puts parsed, added and inserted objects into the map.
 * Adding, inserting, deleting and marking update the sets that ClearModified empties. The mutex is
 * recursive because locked methods call one another, as AddIndirectObject calls IsObjectInTable.
 */
#include "engine/parser/cpdf_indirect_object_holder.h"

#include <algorithm>

CPDF_IndirectObjectHolder::CPDF_IndirectObjectHolder() = default;

CPDF_IndirectObjectHolder::~CPDF_IndirectObjectHolder() {
    // Destroy objects while the holder is still whole: destructors may not call back, but
    // references inside point at this holder.
    m_Objects.clear();
}

std::unique_ptr<CPDF_Object> CPDF_IndirectObjectHolder::ParseIndirectObject(FX_DWORD) {
    return nullptr;
}

// The base class has no backing file, so it reports -1, which callers read as "nothing stored".
int CPDF_IndirectObjectHolder::GetStoredGenNum(FX_DWORD) const {
    return -1;
}

FX_DWORD CPDF_IndirectObjectHolder::GetGenNumOf(FX_DWORD objnum) const {
    if (const CPDF_Object* loaded = GetLoadedObject(objnum))
        return loaded->GetGenNum();
    const int stored = GetStoredGenNum(objnum);
    return stored > 0 ? static_cast<FX_DWORD>(stored) : 0;
}

// Needs a non-null obj. An older entry under the number is destroyed by the assignment, and
// setting the generation is left to the callers.
CPDF_Object* CPDF_IndirectObjectHolder::Register(FX_DWORD objnum, std::unique_ptr<CPDF_Object> obj) {
    obj->SetObjNum(objnum);
    obj->SetOwnerHolder(this);
    // With no container, NotifyModified ends its upward walk at this object and finds the number
    // and holder set here.
    obj->SetContainer(nullptr);
    CPDF_Object* raw = obj.get();
    m_Objects[objnum] = std::move(obj);
    if (objnum > m_LastObjNum)
        m_LastObjNum = objnum;
    return raw;
}

CPDF_Object* CPDF_IndirectObjectHolder::GetLoadedObject(FX_DWORD objnum) const {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    auto it = m_Objects.find(objnum);
    return it == m_Objects.end() ? nullptr : it->second.get();
}

CPDF_Object* CPDF_IndirectObjectHolder::GetIndirectObject(FX_DWORD objnum) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (objnum == 0 || objnum > kPDF_MaxObjNum)
        return nullptr;
    auto it = m_Objects.find(objnum);
    if (it != m_Objects.end())
        return it->second.get();
    // A deleted number stays null even if the file still has it. A number being parsed also gives
    // null, so a parse that asks for its own object does not recurse forever.
    if (m_Deleted.count(objnum) || m_Loading.count(objnum))
        return nullptr;
    m_Loading.insert(objnum);
    std::unique_ptr<CPDF_Object> obj = ParseIndirectObject(objnum);
    m_Loading.erase(objnum);
    if (!obj)
        return nullptr;
    // Loading may have registered the number meanwhile (it should not); keep the first.
    it = m_Objects.find(objnum);
    // Pointers to the first object may already be in use; the second copy is destroyed on return.
    if (it != m_Objects.end())
        return it->second.get();
    FX_DWORD gen = obj->GetGenNum();
    CPDF_Object* raw = Register(objnum, std::move(obj));
    raw->SetGenNum(gen);
    return raw;
}

FX_DWORD CPDF_IndirectObjectHolder::AddIndirectObject(CPDF_Object* obj) {
    return AddIndirectObject(std::unique_ptr<CPDF_Object>(obj));
}

FX_DWORD CPDF_IndirectObjectHolder::AddIndirectObject(std::unique_ptr<CPDF_Object> obj) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!obj)
        return 0;
    if (obj->GetObjNum() && IsObjectInTable(obj.get())) {
        FX_DWORD objnum = obj->GetObjNum();
        // Without the release, this second unique_ptr would destroy an object the table still
        // owns.
        obj.release();  // already owned by the table
        return objnum;
    }
    if (obj->GetContainer()) {
        // Owned by a container: refuse rather than take it away from its owner.
        obj.release();
        return 0;
    }
    if (m_LastObjNum >= kPDF_MaxObjNum)
        return 0;
    // Deleting does not lower the counter: with 12 as the last number the new object gets 13, and
    // after 13 is deleted the next one gets 14.
    FX_DWORD objnum = m_LastObjNum + 1;
    obj->SetGenNum(0);
    Register(objnum, std::move(obj));
    m_New.insert(objnum);
    m_Modified.insert(objnum);
    return objnum;
}

bool CPDF_IndirectObjectHolder::InsertIndirectObject(FX_DWORD objnum, CPDF_Object* obj) {
    return InsertIndirectObject(objnum, std::unique_ptr<CPDF_Object>(obj));
}

bool CPDF_IndirectObjectHolder::InsertIndirectObject(FX_DWORD objnum, std::unique_ptr<CPDF_Object> obj) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!obj || objnum == 0 || objnum > kPDF_MaxObjNum)
        return false;
    if (IsObjectInTable(obj.get())) {
        obj.release();
        return false;
    }
    if (obj->GetContainer()) {
        obj.release();
        return false;
    }
    FX_DWORD gen = obj->GetGenNum();
    auto it = m_Objects.find(objnum);
    if (it != m_Objects.end()) {
        // With generation 2 in the table, an insert of generation 2 is refused and one of
        // generation 3 replaces it.
        if (it->second->GetGenNum() >= gen)
            return false;
    } else if (!m_Deleted.count(objnum)) {
        // An object not loaded yet still competes with its stored generation; a deleted number
        // skips this test. The check for -1 comes before the cast, which would turn it into a huge
        // generation.
        int stored = GetStoredGenNum(objnum);
        if (stored >= 0 && static_cast<FX_DWORD>(stored) >= gen)
            return false;
    }
    m_Deleted.erase(objnum);
    m_DeletedSinceSave.erase(objnum);
    Register(objnum, std::move(obj))->SetGenNum(gen);
    // A number the file already has counts as modified but not as new.
    if (GetStoredGenNum(objnum) < 0)
        m_New.insert(objnum);
    m_Modified.insert(objnum);
    return true;
}

void CPDF_IndirectObjectHolder::DeleteIndirectObject(FX_DWORD objnum) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (objnum == 0)
        return;
    // The erase runs first and destroys a loaded object; the stored generation is asked only when
    // nothing was loaded.
    bool existed = m_Objects.erase(objnum) > 0 || GetStoredGenNum(objnum) >= 0;
    if (!existed)
        return;
    // m_Deleted outlasts a save and keeps the stored object hidden, while m_DeletedSinceSave is
    // emptied by ClearModified.
    m_Deleted.insert(objnum);
    m_DeletedSinceSave.insert(objnum);
    m_Modified.erase(objnum);
    m_New.erase(objnum);
}

bool CPDF_IndirectObjectHolder::IsRegistered(FX_DWORD objnum) const {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (m_Objects.count(objnum))
        return true;
    return !m_Deleted.count(objnum) && GetStoredGenNum(objnum) >= 0;
}

bool CPDF_IndirectObjectHolder::IsObjectInTable(const CPDF_Object* obj) const {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!obj || !obj->GetObjNum())
        return false;
    auto it = m_Objects.find(obj->GetObjNum());
    // Compares the pointer too, since an object of another holder can carry the same number.
    return it != m_Objects.end() && it->second.get() == obj;
}

std::vector<FX_DWORD> CPDF_IndirectObjectHolder::GetLiveObjNums() const {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // The merge needs this list in ascending order, as the map already is. Stored 1, 3, 5 and
    // loaded 3, 7 give 1, 3, 5, 7: the shared 3 advances both sides and is added once.
    std::vector<FX_DWORD> stored = GetStoredObjNums();
    std::vector<FX_DWORD> result;
    result.reserve(stored.size() + m_Objects.size());
    auto loaded = m_Objects.begin();
    size_t i = 0;
    // Merge two ascending lists.
    while (i < stored.size() || loaded != m_Objects.end()) {
        FX_DWORD next;
        if (loaded == m_Objects.end() || (i < stored.size() && stored[i] < loaded->first)) {
            next = stored[i++];
        } else {
            next = loaded->first;
            if (i < stored.size() && stored[i] == next)
                ++i;
            ++loaded;
        }
        if (!m_Deleted.count(next) || m_Objects.count(next))
            result.push_back(next);
    }
    return result;
}

void CPDF_IndirectObjectHolder::MarkModified(FX_DWORD objnum) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (objnum && m_Objects.count(objnum))
        m_Modified.insert(objnum);
}

void CPDF_IndirectObjectHolder::ClearModified() {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    m_Modified.clear();
    m_New.clear();
    m_DeletedSinceSave.clear();
    // A mark of 0 does not notify, so this loop does not refill the set just cleared.
    for (auto& entry : m_Objects)
        entry.second->SetChangeMark(0);
}

void CPDF_IndirectObjectHolder::ClearObjects() {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    m_Objects.clear();
}
