/*
 * Stores the elements of a PDF array as an ordered list of owned, non-null objects. The typed
 * getters go through GetElementValue, which checks the bounds by way of GetElement and then
 * follows references; they give null, an empty value or zero when nothing is there. Objects put in
 * pass through Adopt, which makes this array their container. Edits end in NotifyModified once the
 * list has changed, while AddParsed, and with it cloning, stays silent.
 */
#include "engine/parser/cpdf_array.h"

#include "engine/parser/cpdf_indirect_object_holder.h"

CPDF_Array::~CPDF_Array() = default;

CPDF_Object* CPDF_Array::GetElement(int index) const {
    return index >= 0 && index < GetCount() ? m_Objects[index].get() : nullptr;
}

CPDF_Object* CPDF_Array::GetElementValue(int index) const {
    CPDF_Object* obj = GetElement(index);
    return obj ? obj->GetDirect() : nullptr;
}

CPDF_Dictionary* CPDF_Array::GetDictAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->GetDict() : nullptr;
}

CPDF_Array* CPDF_Array::GetArrayAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->AsArray() : nullptr;
}

CPDF_Stream* CPDF_Array::GetStreamAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->AsStream() : nullptr;
}

CFX_ByteString CPDF_Array::GetStringAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->GetString() : CFX_ByteString();
}

CFX_WideString CPDF_Array::GetUnicodeTextAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->GetUnicodeText() : CFX_WideString();
}

int CPDF_Array::GetIntegerAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->GetInteger() : 0;
}

float CPDF_Array::GetNumberAt(int index) const {
    CPDF_Object* obj = GetElementValue(index);
    return obj ? obj->GetNumber() : 0;
}

CFX_FloatRect CPDF_Array::GetRect() const {
    // Elements past the fourth are ignored, and a shorter array gives the default rectangle.
    if (GetCount() < 4)
        return CFX_FloatRect();
    return CFX_FloatRect(GetNumberAt(0), GetNumberAt(1), GetNumberAt(2), GetNumberAt(3));
}

CFX_Matrix CPDF_Array::GetMatrix() const {
    if (GetCount() < 6)
        return CFX_Matrix();
    return CFX_Matrix(GetNumberAt(0), GetNumberAt(1), GetNumberAt(2), GetNumberAt(3), GetNumberAt(4),
                      GetNumberAt(5));
}

std::unique_ptr<CPDF_Object> CPDF_Array::Adopt(std::unique_ptr<CPDF_Object> obj) {
    // A null pointer becomes a PDF null object, because other methods, such as CloneArray, use the
    // elements without a check.
    if (!obj)
        obj = std::make_unique<CPDF_Null>();
    // An object listed in its holder's table belongs to that table, so release() gives up this
    // pointer without deleting it and the array keeps only a reference. Object 12 of generation 0
    // is thus stored as "12 0 R".
    if (obj->GetObjNum() && obj->GetHolder() && obj->GetHolder()->IsObjectInTable(obj.get())) {
        CPDF_Object* indirect = obj.release();
        obj = std::make_unique<CPDF_Reference>(indirect->GetHolder(), indirect->GetObjNum(),
                                               indirect->GetGenNum());
    }
    obj->SetContainer(this);
    // What is left here is a direct object, so a number it carried from elsewhere is dropped.
    obj->SetObjNum(0);
    return obj;
}

void CPDF_Array::AddParsed(std::unique_ptr<CPDF_Object> obj) {
    m_Objects.push_back(Adopt(std::move(obj)));
}

void CPDF_Array::Add(CPDF_Object* obj) {
    Add(std::unique_ptr<CPDF_Object>(obj));
}

void CPDF_Array::Add(std::unique_ptr<CPDF_Object> obj) {
    m_Objects.push_back(Adopt(std::move(obj)));
    NotifyModified();
}

void CPDF_Array::AddInteger(int value) {
    Add(std::make_unique<CPDF_Number>(value));
}

void CPDF_Array::AddNumber(float value) {
    Add(std::make_unique<CPDF_Number>(value));
}

void CPDF_Array::AddString(const CFX_ByteString& bytes) {
    Add(std::make_unique<CPDF_String>(bytes));
}

void CPDF_Array::AddName(const CFX_ByteString& name) {
    Add(std::make_unique<CPDF_Name>(name));
}

void CPDF_Array::AddBoolean(bool value) {
    Add(std::make_unique<CPDF_Boolean>(value));
}

void CPDF_Array::AddNull() {
    Add(std::make_unique<CPDF_Null>());
}

void CPDF_Array::AddReference(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum) {
    Add(std::make_unique<CPDF_Reference>(holder, objnum));
}

void CPDF_Array::AddReference(CPDF_IndirectObjectHolder* holder, CPDF_Object* obj) {
    // Only the numbers of obj are read and it is not taken over. Null adds nothing, while Add
    // stores a null object for it.
    if (obj)
        Add(std::make_unique<CPDF_Reference>(holder, obj->GetObjNum(), obj->GetGenNum()));
}

void CPDF_Array::SetAt(int index, CPDF_Object* obj) {
    SetAt(index, std::unique_ptr<CPDF_Object>(obj));
}

void CPDF_Array::SetAt(int index, std::unique_ptr<CPDF_Object> obj) {
    if (index < 0 || index >= GetCount())
        return;  // obj is destroyed
    // The slot already owns this object, so the second owner lets go of it; assigning would delete
    // it while it is still in use.
    if (obj.get() == m_Objects[index].get()) {
        obj.release();
        return;
    }
    m_Objects[index] = Adopt(std::move(obj));
    NotifyModified();
}

void CPDF_Array::InsertAt(int index, CPDF_Object* obj) {
    InsertAt(index, std::unique_ptr<CPDF_Object>(obj));
}

void CPDF_Array::InsertAt(int index, std::unique_ptr<CPDF_Object> obj) {
    if (index < 0)
        index = 0;
    if (index > GetCount())
        index = GetCount();
    m_Objects.insert(m_Objects.begin() + index, Adopt(std::move(obj)));
    NotifyModified();
}

void CPDF_Array::RemoveAt(int index, int count) {
    if (index < 0 || index >= GetCount() || count <= 0)
        return;
    // Compared by subtraction, since index + count could overflow. With 5 elements, RemoveAt(3,
    // 10) becomes a removal of 2, elements 3 and 4.
    if (count > GetCount() - index)
        count = GetCount() - index;
    m_Objects.erase(m_Objects.begin() + index, m_Objects.begin() + index + count);
    NotifyModified();
}

void CPDF_Array::Clear() {
    // Clearing an empty array changes nothing, so no modification is reported.
    if (m_Objects.empty())
        return;
    m_Objects.clear();
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Array::TakeAt(int index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    std::unique_ptr<CPDF_Object> obj = std::move(m_Objects[index]);
    // Detached so that it does not point to an array it has left. The slot emptied by the move is
    // then erased, as no element may be null.
    obj->SetContainer(nullptr);
    m_Objects.erase(m_Objects.begin() + index);
    NotifyModified();
    return obj;
}

std::unique_ptr<CPDF_Object> CPDF_Array::Clone() const {
    return CloneArray();
}

std::unique_ptr<CPDF_Array> CPDF_Array::CloneArray() const {
    auto copy = std::make_unique<CPDF_Array>();
    copy->m_Objects.reserve(m_Objects.size());
    for (const auto& obj : m_Objects)
        copy->AddParsed(obj->Clone());
    return copy;
}

std::unique_ptr<CPDF_Object> CPDF_Array::CloneResolving(CPDF_CloneContext& ctx, int depth) const {
    // depth grows by one per array level, which tells the element clones how far down they are.
    auto copy = std::make_unique<CPDF_Array>();
    for (const auto& obj : m_Objects)
        copy->AddParsed(obj->CloneResolving(ctx, depth + 1));
    return copy;
}

bool CPDF_Array::IsIdenticalTo(const CPDF_Object* other, int depth) const {
    // The cast is unchecked, so other must be an array. Order counts: [1 2] differs from [2 1].
    const CPDF_Array* o = static_cast<const CPDF_Array*>(other);
    if (o->m_Objects.size() != m_Objects.size())
        return false;
    for (size_t i = 0; i < m_Objects.size(); ++i)
        if (!IsIdenticalObjects(m_Objects[i].get(), o->m_Objects[i].get(), depth))
            return false;
    return true;
}
