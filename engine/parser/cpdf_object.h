// Base of the PDF object model.
//
// Ownership: containers (dictionaries, arrays, streams) own their elements through
// std::unique_ptr; the indirect-object table (CPDF_IndirectObjectHolder) owns every indirect
// object. Raw pointers handed out by getters are borrowed.
//
// Modification tracking: every setter of a dictionary, array, stream, string, name, number or
// boolean calls NotifyModified(), which walks up the container chain to the top-level object;
// when that object is registered in a holder, the holder records its object number as
// modified (CPDF_IndirectObjectHolder::GetModifiedObjNums()). The incremental writer appends
// exactly those objects, the new ones, and those carrying a change mark.
#pragma once

#include <memory>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"

class CPDF_Array;
class CPDF_Boolean;
class CPDF_Dictionary;
class CPDF_IndirectObjectHolder;
class CPDF_Name;
class CPDF_Null;
class CPDF_Number;
class CPDF_Reference;
class CPDF_Stream;
class CPDF_String;

// Object type codes (1-4, 7 and 8 are fixed; 5, 6 and 9 are ours).
constexpr int PDFOBJ_INVALID = 0;
constexpr int PDFOBJ_BOOLEAN = 1;
constexpr int PDFOBJ_NUMBER = 2;
constexpr int PDFOBJ_STRING = 3;
constexpr int PDFOBJ_NAME = 4;
constexpr int PDFOBJ_ARRAY = 5;
constexpr int PDFOBJ_DICTIONARY = 6;
constexpr int PDFOBJ_STREAM = 7;
constexpr int PDFOBJ_NULL = 8;
constexpr int PDFOBJ_REFERENCE = 9;

class CPDF_Object {
public:
    enum Type {
        BOOLEAN = PDFOBJ_BOOLEAN,
        NUMBER = PDFOBJ_NUMBER,
        STRING = PDFOBJ_STRING,
        NAME = PDFOBJ_NAME,
        ARRAY = PDFOBJ_ARRAY,
        DICTIONARY = PDFOBJ_DICTIONARY,
        STREAM = PDFOBJ_STREAM,
        NULLOBJ = PDFOBJ_NULL,
        REFERENCE = PDFOBJ_REFERENCE,
    };

    CPDF_Object(const CPDF_Object&) = delete;
    CPDF_Object& operator=(const CPDF_Object&) = delete;
    virtual ~CPDF_Object();

    virtual Type GetType() const = 0;
    bool IsBoolean() const { return GetType() == BOOLEAN; }
    bool IsNumber() const { return GetType() == NUMBER; }
    bool IsString() const { return GetType() == STRING; }
    bool IsName() const { return GetType() == NAME; }
    bool IsArray() const { return GetType() == ARRAY; }
    bool IsDictionary() const { return GetType() == DICTIONARY; }
    bool IsStream() const { return GetType() == STREAM; }
    bool IsNull() const { return GetType() == NULLOBJ; }
    bool IsReference() const { return GetType() == REFERENCE; }

    CPDF_Boolean* AsBoolean();
    const CPDF_Boolean* AsBoolean() const;
    CPDF_Number* AsNumber();
    const CPDF_Number* AsNumber() const;
    CPDF_String* AsString();
    const CPDF_String* AsString() const;
    CPDF_Name* AsName();
    const CPDF_Name* AsName() const;
    CPDF_Array* AsArray();
    const CPDF_Array* AsArray() const;
    CPDF_Dictionary* AsDictionary();
    const CPDF_Dictionary* AsDictionary() const;
    CPDF_Stream* AsStream();
    const CPDF_Stream* AsStream() const;
    CPDF_Reference* AsReference();
    const CPDF_Reference* AsReference() const;

    // 0 for a direct object.
    FX_DWORD GetObjNum() const { return m_ObjNum; }
    FX_DWORD GetGenNum() const { return m_GenNum; }
    bool IsInline() const { return m_ObjNum == 0; }
    // The table that owns this object when it is indirect (null for direct objects).
    CPDF_IndirectObjectHolder* GetHolder() const { return m_pOwnerHolder; }
    // The container holding this object (array, dictionary or stream), or null.
    CPDF_Object* GetContainer() const { return m_pContainer; }

    // Resolves references (a chain of references ends after a few steps with null).
    CPDF_Object* GetDirect() const;
    // The stream's dictionary, or the dictionary itself; null otherwise.
    virtual CPDF_Dictionary* GetDict() const { return nullptr; }
    // Bytes of strings and names, "true"/"false", a number in the engine format; "" otherwise.
    virtual CFX_ByteString GetString() const { return CFX_ByteString(); }
    // Strings decoded as text strings; names and numbers as their bytes.
    virtual CFX_WideString GetUnicodeText() const;
    virtual float GetNumber() const { return 0; }
    virtual int GetInteger() const { return 0; }

    // Deep copy of this object (direct copy); references stay references.
    virtual std::unique_ptr<CPDF_Object> Clone() const = 0;
    // Deep copy that also copies every indirect object reached and puts the copy in place of
    // each reference. A reference back into the current path (a cycle) becomes null.
    std::unique_ptr<CPDF_Object> CloneDirectObject() const;
    // Structural equality (references compare by object number).
    bool IsIdentical(const CPDF_Object* other) const;

    // Destroys an object that nobody owns (not in a container, not in a holder). Objects that
    // are owned are left alone.
    void Release();

    // Mark of the reachable-object walk: set once, never cleared.
    void SetReached(bool reached = true) { m_Reached = reached ? 1 : 0; }
    bool IsReached() const { return m_Reached != 0; }
    // Change mark: this object must go into the next incremental update. Setting it also records
    // the owning indirect object as modified.
    void SetChangeMark(int mark = 1);
    int GetChangeMark() const { return m_ChangeMark; }

    // Records the indirect object owning this value as modified. Called by every setter.
    void NotifyModified();

    // Used by the holder and the parser only.
    void SetObjNum(FX_DWORD objnum) { m_ObjNum = objnum; }
    void SetGenNum(FX_DWORD gennum) { m_GenNum = gennum; }
    void SetOwnerHolder(CPDF_IndirectObjectHolder* holder) { m_pOwnerHolder = holder; }
    void SetContainer(CPDF_Object* container) { m_pContainer = container; }

protected:
    CPDF_Object() = default;
    virtual bool IsIdenticalTo(const CPDF_Object* other, int depth) const = 0;
    virtual std::unique_ptr<CPDF_Object> CloneResolving(struct CPDF_CloneContext& ctx, int depth) const;
    friend struct CPDF_CloneContext;
    friend class CPDF_Array;
    friend class CPDF_Dictionary;
    friend class CPDF_Stream;
    friend class CPDF_Reference;

    static bool IsIdenticalObjects(const CPDF_Object* a, const CPDF_Object* b, int depth);

    FX_DWORD m_ObjNum = 0;
    FX_DWORD m_GenNum = 0;
    CPDF_IndirectObjectHolder* m_pOwnerHolder = nullptr;
    CPDF_Object* m_pContainer = nullptr;
    uint8_t m_Reached = 0;
    uint8_t m_ChangeMark = 0;
};

// Maximum object number accepted from files and for new objects.
constexpr FX_DWORD kPDF_MaxObjNum = 8388607;
// Maximum nesting of arrays and dictionaries accepted from files.
constexpr int kPDF_MaxNesting = 256;

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_boolean.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_null.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
