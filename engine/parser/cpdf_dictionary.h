#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/parser/cpdf_object.h"

// Dictionary keeping its keys in insertion order; replacing a value keeps the key's position.
// Getters follow references unless they say otherwise.
class CPDF_Dictionary final : public CPDF_Object {
public:
    using Entry = std::pair<CFX_ByteString, std::unique_ptr<CPDF_Object>>;
    using const_iterator = std::vector<Entry>::const_iterator;

    CPDF_Dictionary() = default;
    ~CPDF_Dictionary() override;

    Type GetType() const override { return DICTIONARY; }
    CPDF_Dictionary* GetDict() const override { return const_cast<CPDF_Dictionary*>(this); }

    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    bool IsEmpty() const { return m_Entries.empty(); }
    bool KeyExist(const CFX_ByteString& key) const { return FindIndex(key) >= 0; }
    // Keys in insertion order.
    std::vector<CFX_ByteString> GetKeys() const;
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    const CFX_ByteString& GetKeyAt(int index) const;
    CPDF_Object* GetValueAt(int index) const;

    // As stored (a reference stays a reference).
    CPDF_Object* GetElement(const CFX_ByteString& key) const;
    // Resolved through references.
    CPDF_Object* GetElementValue(const CFX_ByteString& key) const;
    CPDF_Object* GetDirectObjectBy(const CFX_ByteString& key) const { return GetElementValue(key); }
    CPDF_Dictionary* GetDictBy(const CFX_ByteString& key) const;  // a stream's dictionary too
    CPDF_Array* GetArrayBy(const CFX_ByteString& key) const;
    CPDF_Stream* GetStreamBy(const CFX_ByteString& key) const;
    CPDF_Number* GetNumberObjBy(const CFX_ByteString& key) const;
    // Bytes of a string or a name.
    CFX_ByteString GetStringBy(const CFX_ByteString& key) const;
    CFX_ByteString GetStringBy(const CFX_ByteString& key, const CFX_ByteString& defaultValue) const;
    CFX_ByteString GetNameBy(const CFX_ByteString& key) const { return GetStringBy(key); }
    CFX_WideString GetUnicodeTextBy(const CFX_ByteString& key) const;
    int GetIntegerBy(const CFX_ByteString& key) const;
    int GetIntegerBy(const CFX_ByteString& key, int defaultValue) const;
    float GetNumberBy(const CFX_ByteString& key) const;
    float GetFloatBy(const CFX_ByteString& key) const { return GetNumberBy(key); }
    bool GetBooleanBy(const CFX_ByteString& key, bool defaultValue = false) const;
    CFX_FloatRect GetRectBy(const CFX_ByteString& key) const;
    CFX_Matrix GetMatrixBy(const CFX_ByteString& key) const;

    // Takes ownership. An indirect object (one with an object number) is not taken: a
    // reference to it is stored instead. A null object removes the key.
    void SetAt(const CFX_ByteString& key, CPDF_Object* obj);
    void SetAt(const CFX_ByteString& key, std::unique_ptr<CPDF_Object> obj);
    void SetAtName(const CFX_ByteString& key, const CFX_ByteString& name);
    void SetAtString(const CFX_ByteString& key, const CFX_ByteString& bytes);
    // Text string through the PDF text encoder.
    void SetAtString(const CFX_ByteString& key, const CFX_WideString& text);
    void SetAtInteger(const CFX_ByteString& key, int value);
    void SetAtNumber(const CFX_ByteString& key, float value);
    void SetAtBoolean(const CFX_ByteString& key, bool value);
    void SetAtRect(const CFX_ByteString& key, const CFX_FloatRect& rect);
    void SetAtMatrix(const CFX_ByteString& key, const CFX_Matrix& matrix);
    // Reference (generation 0) to an object of the holder.
    void SetAtReference(const CFX_ByteString& key, CPDF_IndirectObjectHolder* holder, FX_DWORD objnum);
    void SetAtReference(const CFX_ByteString& key, CPDF_IndirectObjectHolder* holder, CPDF_Object* obj);
    void AddReference(const CFX_ByteString& key, CPDF_IndirectObjectHolder* holder, FX_DWORD objnum) {
        SetAtReference(key, holder, objnum);
    }
    void RemoveAt(const CFX_ByteString& key);
    // Renames a key in place (an existing entry under the new key is replaced).
    void ReplaceKey(const CFX_ByteString& oldKey, const CFX_ByteString& newKey);
    // Detaches and returns the value (null when absent).
    std::unique_ptr<CPDF_Object> TakeAt(const CFX_ByteString& key);

    std::unique_ptr<CPDF_Object> Clone() const override;
    std::unique_ptr<CPDF_Dictionary> CloneDictionary() const;

    // Parser use: appends without notifying; a repeated key replaces the earlier value.
    void AddParsed(CFX_ByteString key, std::unique_ptr<CPDF_Object> obj);

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;
    std::unique_ptr<CPDF_Object> CloneResolving(CPDF_CloneContext& ctx, int depth) const override;

private:
    int FindIndex(const CFX_ByteString& key) const;
    void Put(const CFX_ByteString& key, std::unique_ptr<CPDF_Object> obj, bool notify);
    void RebuildIndex();

    std::vector<Entry> m_Entries;
    // Key → position, kept once the dictionary grows beyond a few entries.
    std::unordered_map<CFX_ByteString, int> m_Index;
};
