#pragma once

#include "engine/parser/cpdf_object.h"

// "N G R": resolved through its holder.
class CPDF_Reference final : public CPDF_Object {
public:
    // A reference made without a generation takes the one the object has in its holder (0 for a
    // new or missing object): a file whose objects are of generation 1 must not be written with
    // references of generation 0, which other readers take for missing objects.
    static constexpr FX_DWORD kGenerationOfObject = 0xFFFFFFFFu;

    CPDF_Reference(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum, FX_DWORD gennum = kGenerationOfObject);

    Type GetType() const override { return REFERENCE; }
    FX_DWORD GetRefObjNum() const { return m_RefObjNum; }
    FX_DWORD GetRefGenNum() const { return m_RefGenNum; }
    CPDF_IndirectObjectHolder* GetObjList() const { return m_pHolder; }
    CPDF_IndirectObjectHolder* GetRefHolder() const { return m_pHolder; }
    void SetRef(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum, FX_DWORD gennum = kGenerationOfObject);
    // The referenced object (null when absent). Not followed further.
    CPDF_Object* GetTarget() const;

    CPDF_Dictionary* GetDict() const override;
    CFX_ByteString GetString() const override;
    CFX_WideString GetUnicodeText() const override;
    float GetNumber() const override;
    int GetInteger() const override;
    std::unique_ptr<CPDF_Object> Clone() const override;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;
    std::unique_ptr<CPDF_Object> CloneResolving(CPDF_CloneContext& ctx, int depth) const override;

private:
    CPDF_IndirectObjectHolder* m_pHolder;
    FX_DWORD m_RefObjNum;
    FX_DWORD m_RefGenNum;
};
