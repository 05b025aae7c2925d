/*
 * Copies objects from one holder to another together with what they refer to, giving each a new
 * number. MapObject clones a single object, records its new number and queues it; FixReferences
 * rewrites the references in a copy and calls MapObject for each target it follows; Drain repeats
 * this until the queue is empty. The map makes an object shared by several others arrive once, and
 * the queue and explicit stack replace recursion, so long chains cannot exhaust the call stack.
 */
#include "engine/writer/cpdf_objectimporter.h"

#include <utility>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_indirect_object_holder.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Following these links would lead from a page to the page tree and so to every other page, or
// from one outline item to its neighbours. Such a reference survives only if its target is already
// in the map when the holder is walked; otherwise the key is dropped.
bool IsUnfollowedKey(const CFX_ByteString& key) {
    return key == "Parent" || key == "Prev" || key == "First";
}

// A copied stream must not depend on the source document's encryption: its data is keyed by
// the source object number, which the copy no longer has.
void DetachFromSourceEncryption(CPDF_Object* copy, FX_DWORD srcObjNum, FX_DWORD srcGenNum) {
    if (!copy || !copy->IsStream())
        return;
    CPDF_Stream* stream = copy->AsStream();
    CPDF_CryptoHandler* crypto = stream->GetCryptoHandler();
    if (!crypto)
        return;
    // An empty stream, or one that cannot be decrypted, ends up with no data, so encrypted bytes
    // are not carried over as if they were plain.
    CFX_ByteString plain;
    if (stream->GetRawSize() == 0 ||
        !crypto->DecryptStreamData(srcObjNum, srcGenNum, stream->GetDict(), stream->GetRawData(),
                                   stream->GetRawSize(), &plain)) {
        plain.Empty();
    }
    stream->SetData(plain.raw_str(), plain.GetLength(), true);
}

}  // namespace

// A map passed in is used in place and must outlive the importer; sharing it lets later importers
// reuse earlier copies.
CPDF_ObjectImporter::CPDF_ObjectImporter(CPDF_IndirectObjectHolder* dest,
                                         CPDF_IndirectObjectHolder* src,
                                         CPDF_ObjectNumberMap* map)
    : m_pDest(dest), m_pSrc(src), m_pMap(map ? map : &m_OwnMap) {}

FX_DWORD CPDF_ObjectImporter::MapObject(FX_DWORD srcObjNum) {
    // A stored 0 is an answer too: the object could not be copied, and it is not tried again.
    auto it = m_pMap->find(srcObjNum);
    if (it != m_pMap->end())
        return it->second;
    CPDF_Object* srcObj = m_pSrc ? m_pSrc->GetIndirectObject(srcObjNum) : nullptr;
    if (!srcObj || !m_pDest) {
        (*m_pMap)[srcObjNum] = 0;
        return 0;
    }
    std::unique_ptr<CPDF_Object> copy = srcObj->Clone();
    DetachFromSourceEncryption(copy.get(), srcObj->GetObjNum(), srcObj->GetGenNum());
    FX_DWORD newNum = m_pDest->AddIndirectObject(std::move(copy));
    // Recorded before the copy is walked, so that cycles end here.
    (*m_pMap)[srcObjNum] = newNum;
    if (newNum)
        m_Pending.push_back(newNum);
    return newNum;
}

// Walk a copy only once. If 5 has been rewritten to 12, a second walk would look for source object
// 12 and point the reference at something unrelated.
void CPDF_ObjectImporter::FixReferences(CPDF_Object* root) {
    if (!root)
        return;
    std::vector<CPDF_Object*> stack{root};
    while (!stack.empty()) {
        CPDF_Object* obj = stack.back();
        stack.pop_back();
        if (obj->IsStream())
            obj = obj->GetDict();
        if (!obj)
            continue;
        if (obj->IsDictionary()) {
            CPDF_Dictionary* dict = obj->AsDictionary();
            // Keys are gathered first because removing one inside the loop would disturb the
            // iteration over the dictionary.
            std::vector<CFX_ByteString> drop;
            for (const auto& entry : *dict) {
                CPDF_Object* value = entry.second.get();
                if (!value)
                    continue;
                if (value->IsReference()) {
                    CPDF_Reference* ref = value->AsReference();
                    FX_DWORD target;
                    if (IsUnfollowedKey(entry.first)) {
                        auto it = m_pMap->find(ref->GetRefObjNum());
                        target = it != m_pMap->end() ? it->second : 0;
                    } else {
                        target = MapObject(ref->GetRefObjNum());
                    }
                    if (target)
                        ref->SetRef(m_pDest, target, 0);
                    else
                        drop.push_back(entry.first);
                } else if (value->IsDictionary() || value->IsArray() || value->IsStream()) {
                    stack.push_back(value);
                }
            }
            for (const CFX_ByteString& key : drop)
                dict->RemoveAt(key);
        } else if (obj->IsArray()) {
            CPDF_Array* arr = obj->AsArray();
            // A failed target becomes null instead of being removed, so later elements keep their
            // index: [5 6 7] without 6 stays three long.
            for (int i = 0; i < arr->GetCount(); ++i) {
                CPDF_Object* value = arr->GetElement(i);
                if (!value)
                    continue;
                if (value->IsReference()) {
                    CPDF_Reference* ref = value->AsReference();
                    FX_DWORD target = MapObject(ref->GetRefObjNum());
                    if (target)
                        ref->SetRef(m_pDest, target, 0);
                    else
                        arr->SetAt(i, std::make_unique<CPDF_Null>());
                } else if (value->IsDictionary() || value->IsArray() || value->IsStream()) {
                    stack.push_back(value);
                }
            }
        }
    }
}

bool CPDF_ObjectImporter::Drain() {
    // Fixing one object may queue more. The loop still ends, since MapObject queues a source
    // object only when it first enters the map.
    while (!m_Pending.empty()) {
        FX_DWORD num = m_Pending.back();
        m_Pending.pop_back();
        FixReferences(m_pDest->GetIndirectObject(num));
    }
    return true;
}

// Changes the object in place, so it must be a copy that still holds source numbers.
bool CPDF_ObjectImporter::UpdateReference(CPDF_Object* obj) {
    if (!obj || !m_pDest)
        return false;
    FixReferences(obj);
    return Drain();
}

FX_DWORD CPDF_ObjectImporter::ImportIndirectObject(FX_DWORD srcObjNum) {
    FX_DWORD num = MapObject(srcObjNum);
    Drain();
    return num;
}

// The result belongs to the caller and is not registered in the target, though everything it
// refers to is.
std::unique_ptr<CPDF_Object> CPDF_ObjectImporter::ImportDirectObject(const CPDF_Object* srcObj) {
    if (!srcObj)
        return nullptr;
    std::unique_ptr<CPDF_Object> copy = srcObj->Clone();
    if (srcObj->GetObjNum())
        DetachFromSourceEncryption(copy.get(), srcObj->GetObjNum(), srcObj->GetGenNum());
    UpdateReference(copy.get());
    return copy;
}

bool UpdateReference(CPDF_Object* obj,
                     CPDF_IndirectObjectHolder* dest,
                     CPDF_IndirectObjectHolder* src,
                     CPDF_ObjectNumberMap* map) {
    CPDF_ObjectImporter importer(dest, src, map);
    return importer.UpdateReference(obj);
}
