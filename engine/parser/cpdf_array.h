#pragma once

#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/parser/cpdf_object.h"

class CPDF_Array final : public CPDF_Object {
public:
    CPDF_Array() = default;
    ~CPDF_Array() override;

    Type GetType() const override { return ARRAY; }
    int GetCount() const { return static_cast<int>(m_Objects.size()); }
    bool IsEmpty() const { return m_Objects.empty(); }

    // As stored.
    CPDF_Object* GetElement(int index) const;
    // Resolved through references.
    CPDF_Object* GetElementValue(int index) const;
    CPDF_Object* GetDirectObjectAt(int index) const { return GetElementValue(index); }
    CPDF_Dictionary* GetDictAt(int index) const;  // a stream's dictionary too
    CPDF_Array* GetArrayAt(int index) const;
    CPDF_Stream* GetStreamAt(int index) const;
    CFX_ByteString GetStringAt(int index) const;
    CFX_WideString GetUnicodeTextAt(int index) const;
    int GetIntegerAt(int index) const;
    float GetNumberAt(int index) const;
    float GetFloatAt(int index) const { return GetNumberAt(index); }
    // [a b c d] and [a b c d e f] of numbers.
    CFX_FloatRect GetRect() const;
    CFX_Matrix GetMatrix() const;

    // Takes ownership; an indirect object is added as a reference (see CPDF_Dictionary::SetAt).
    void Add(CPDF_Object* obj);
    void Add(std::unique_ptr<CPDF_Object> obj);
    void AddInteger(int value);
    void AddNumber(float value);
    void AddString(const CFX_ByteString& bytes);
    void AddName(const CFX_ByteString& name);
    void AddBoolean(bool value);
    void AddNull();
    void AddReference(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum);
    void AddReference(CPDF_IndirectObjectHolder* holder, CPDF_Object* obj);
    // Replace element i (out of range: nothing).
    void SetAt(int index, CPDF_Object* obj);
    void SetAt(int index, std::unique_ptr<CPDF_Object> obj);
    // Insert before element i (i ≥ count appends).
    void InsertAt(int index, CPDF_Object* obj);
    void InsertAt(int index, std::unique_ptr<CPDF_Object> obj);
    void RemoveAt(int index, int count = 1);
    void Clear();
    std::unique_ptr<CPDF_Object> TakeAt(int index);

    std::unique_ptr<CPDF_Object> Clone() const override;
    std::unique_ptr<CPDF_Array> CloneArray() const;

    // Parser use: appends without notifying.
    void AddParsed(std::unique_ptr<CPDF_Object> obj);

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;
    std::unique_ptr<CPDF_Object> CloneResolving(CPDF_CloneContext& ctx, int depth) const override;

private:
    std::unique_ptr<CPDF_Object> Adopt(std::unique_ptr<CPDF_Object> obj);
    std::vector<std::unique_ptr<CPDF_Object>> m_Objects;
};
