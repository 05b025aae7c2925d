// Copies objects between documents through an object-number map: every source object reached
// is copied once, under a fresh number of the target, and references are renumbered. The keys
// Parent, Prev and First are not followed (they lead back up or sideways in trees such as the
// page tree or an outline): a reference under one of them is renumbered when its target was
// copied anyway, and dropped otherwise.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/fx_system.h"

class CPDF_IndirectObjectHolder;
class CPDF_Object;

using CPDF_ObjectNumberMap = std::map<FX_DWORD, FX_DWORD>;

class CPDF_ObjectImporter {
public:
    // `map` may be shared by several imports from the same source (it is used and extended);
    // null uses a map of this importer's own.
    CPDF_ObjectImporter(CPDF_IndirectObjectHolder* dest,
                        CPDF_IndirectObjectHolder* src,
                        CPDF_ObjectNumberMap* map = nullptr);

    // Renumbers every reference inside `obj` (an object of the target, not yet or already
    // registered), copying the source objects they reach. False when the walk had to stop.
    bool UpdateReference(CPDF_Object* obj);
    // Copies the source object `srcObjNum` (and everything it reaches); returns its number in
    // the target, or 0 when the source has no such object.
    FX_DWORD ImportIndirectObject(FX_DWORD srcObjNum);
    // Direct copy of a source object with its references renumbered.
    std::unique_ptr<CPDF_Object> ImportDirectObject(const CPDF_Object* srcObj);

    // Maps a source number to an already existing target object (e.g. a copied page).
    void SetMapping(FX_DWORD srcObjNum, FX_DWORD destObjNum) { (*m_pMap)[srcObjNum] = destObjNum; }
    const CPDF_ObjectNumberMap& GetMap() const { return *m_pMap; }

private:
    FX_DWORD MapObject(FX_DWORD srcObjNum);
    void FixReferences(CPDF_Object* obj);
    bool Drain();

    CPDF_IndirectObjectHolder* m_pDest;
    CPDF_IndirectObjectHolder* m_pSrc;
    CPDF_ObjectNumberMap m_OwnMap;
    CPDF_ObjectNumberMap* m_pMap;
    std::vector<FX_DWORD> m_Pending;
};

// One-call form: renumbers the references inside `obj` with `map`, copying what they reach
// from `src` into `dest`.
bool UpdateReference(CPDF_Object* obj,
                     CPDF_IndirectObjectHolder* dest,
                     CPDF_IndirectObjectHolder* src,
                     CPDF_ObjectNumberMap* map);
