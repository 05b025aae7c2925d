// Table of indirect objects: the base of CPDF_Document.
//
// Objects are loaded on demand (ParseIndirectObject). Object numbers of deleted objects are never
// handed out again while the holder lives.
//
// For the writer: GetModifiedObjNums() holds the numbers of every indirect object changed
// since loading (any setter on the object or on a value inside it, a change mark, or a
// replacement), GetNewObjNums() those added since loading, GetDeletedObjNums() those deleted.
// Numbers added since loading are also in the modified set. ClearModified() resets all three
// after a successful incremental save.
//
// The table has its own lock, so several threads may read and load objects at once (renders of
// different pages). Nothing else is locked while it is held.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/parser/cpdf_object.h"

class CPDF_IndirectObjectHolder {
public:
    CPDF_IndirectObjectHolder();
    CPDF_IndirectObjectHolder(const CPDF_IndirectObjectHolder&) = delete;
    CPDF_IndirectObjectHolder& operator=(const CPDF_IndirectObjectHolder&) = delete;
    virtual ~CPDF_IndirectObjectHolder();

    // The object, loaded on demand; null when absent, deleted or unreadable.
    CPDF_Object* GetIndirectObject(FX_DWORD objnum);
    // Already loaded object or null (no loading).
    CPDF_Object* GetLoadedObject(FX_DWORD objnum) const;
    // The generation of the object of that number (loaded, else as stored; 0 when there is none),
    // without loading it.
    FX_DWORD GetGenNumOf(FX_DWORD objnum) const;

    // Registers a new object under the next free number (last + 1) and returns it. Takes
    // ownership. An object already registered here keeps its number. Returns 0 on failure.
    FX_DWORD AddIndirectObject(CPDF_Object* obj);
    FX_DWORD AddIndirectObject(std::unique_ptr<CPDF_Object> obj);
    // Stores obj under objnum with obj's generation. An existing entry of the same or a newer
    // generation is kept (obj is then destroyed and false returned); an older one is replaced.
    bool InsertIndirectObject(FX_DWORD objnum, CPDF_Object* obj);
    bool InsertIndirectObject(FX_DWORD objnum, std::unique_ptr<CPDF_Object> obj);
    // Removes (and destroys) the object; its number is not reused.
    void DeleteIndirectObject(FX_DWORD objnum);
    void ReleaseIndirectObject(FX_DWORD objnum) { DeleteIndirectObject(objnum); }

    // Highest object number in use or ever handed out.
    FX_DWORD GetLastObjNum() const { return m_LastObjNum; }
    // Registered in the object table (loaded, or present in the file and not deleted).
    bool IsRegistered(FX_DWORD objnum) const;
    bool IsObjectInTable(const CPDF_Object* obj) const;
    // Every live object number in ascending order, loaded or not.
    std::vector<FX_DWORD> GetLiveObjNums() const;
    const std::map<FX_DWORD, std::unique_ptr<CPDF_Object>>& GetLoadedObjects() const { return m_Objects; }

    // Modification tracking (see the top of this file).
    void MarkModified(FX_DWORD objnum);
    bool IsModified(FX_DWORD objnum) const { return m_Modified.count(objnum) != 0; }
    bool IsNewObject(FX_DWORD objnum) const { return m_New.count(objnum) != 0; }
    const std::set<FX_DWORD>& GetModifiedObjNums() const { return m_Modified; }
    const std::set<FX_DWORD>& GetNewObjNums() const { return m_New; }
    const std::set<FX_DWORD>& GetDeletedObjNums() const { return m_DeletedSinceSave; }
    // A parsed reference names this number: objects added later are numbered above it, so a
    // reference to a missing object never comes to mean a new one.
    void NoteReferencedObjNum(FX_DWORD objnum) { SetLastObjNum(objnum); }
    bool HasModifications() const { return !m_Modified.empty() || !m_DeletedSinceSave.empty(); }
    void ClearModified();

protected:
    // Loads an object that is not in the table yet (documents read it from their parser).
    virtual std::unique_ptr<CPDF_Object> ParseIndirectObject(FX_DWORD objnum);
    // Whether the backing file has a live object of that number (for IsRegistered and
    // GetLiveObjNums); the generation it has, or -1.
    virtual int GetStoredGenNum(FX_DWORD objnum) const;
    virtual std::vector<FX_DWORD> GetStoredObjNums() const { return {}; }
    // The holder's number counter starts above the stored objects.
    void SetLastObjNum(FX_DWORD objnum) {
        if (objnum > m_LastObjNum)
            m_LastObjNum = objnum;
    }
    // Drops every loaded object (for reloading from a new source).
    void ClearObjects();

private:
    CPDF_Object* Register(FX_DWORD objnum, std::unique_ptr<CPDF_Object> obj);

    std::map<FX_DWORD, std::unique_ptr<CPDF_Object>> m_Objects;
    std::set<FX_DWORD> m_Loading;
    std::set<FX_DWORD> m_Modified;
    std::set<FX_DWORD> m_New;
    std::set<FX_DWORD> m_Deleted;
    std::set<FX_DWORD> m_DeletedSinceSave;
    FX_DWORD m_LastObjNum = 0;
    mutable std::recursive_mutex m_TableMutex;
};
