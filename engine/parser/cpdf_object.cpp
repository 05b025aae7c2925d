/*
 * Implements what PDF objects share, along with the scalar types and references: resolving,
 * copying, comparing and change tracking. Setters store the value and then call NotifyModified,
 * which climbs to the top-level object and reports its number to the holder. References fetch
 * their target from the holder at each use. CloneDirectObject starts a context that CloneResolving
 * passes down, and IsIdentical goes through IsIdenticalObjects, which checks the types before the
 * virtual IsIdenticalTo casts.
 */
#include "engine/parser/cpdf_object.h"

#include <set>
#include <utility>

#include "engine/core/fx_textbuf.h"
#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_indirect_object_holder.h"

// State of one CloneDirectObject walk.
struct CPDF_CloneContext {
    // Indirect objects between the root and the current position, not all those visited, so one
    // reached through two branches is copied twice.
    std::set<std::pair<const CPDF_IndirectObjectHolder*, FX_DWORD>> path;
    size_t nodes = 0;
    // Bounds the total work, since repeated copies of shared objects can multiply at each level.
    static constexpr size_t kMaxNodes = 4000000;
    static constexpr int kMaxDepth = 512;
};

CPDF_Object::~CPDF_Object() = default;

// Defines the const and non-const casts for one type. The static_cast is unchecked, so GetType()
// must match the real class.
#define PDF_AS(Cls, Name, Code)                                             \
    Cls* CPDF_Object::As##Name() {                                          \
        return GetType() == Code ? static_cast<Cls*>(this) : nullptr;       \
    }                                                                       \
    const Cls* CPDF_Object::As##Name() const {                              \
        return GetType() == Code ? static_cast<const Cls*>(this) : nullptr; \
    }
PDF_AS(CPDF_Boolean, Boolean, BOOLEAN)
PDF_AS(CPDF_Number, Number, NUMBER)
PDF_AS(CPDF_String, String, STRING)
PDF_AS(CPDF_Name, Name, NAME)
PDF_AS(CPDF_Array, Array, ARRAY)
PDF_AS(CPDF_Dictionary, Dictionary, DICTIONARY)
PDF_AS(CPDF_Stream, Stream, STREAM)
PDF_AS(CPDF_Reference, Reference, REFERENCE)
#undef PDF_AS

CPDF_Object* CPDF_Object::GetDirect() const {
    const CPDF_Object* obj = this;
    // Follows at most 8 references. The test after the loop accepts a value reached by the eighth;
    // a ninth reference, or one that points to itself, gives null.
    for (int i = 0; i < 8 && obj; ++i) {
        if (!obj->IsReference())
            return const_cast<CPDF_Object*>(obj);
        obj = static_cast<const CPDF_Reference*>(obj)->GetTarget();
    }
    return obj && !obj->IsReference() ? const_cast<CPDF_Object*>(obj) : nullptr;
}

CFX_WideString CPDF_Object::GetUnicodeText() const {
    return CFX_WideString::FromLatin1(GetString());
}

std::unique_ptr<CPDF_Object> CPDF_Object::CloneDirectObject() const {
    CPDF_CloneContext ctx;
    // The root counts as being on the path, so a reference back to it is seen as a cycle at once.
    if (m_ObjNum && m_pOwnerHolder)
        ctx.path.insert(
            std::make_pair(static_cast<const CPDF_IndirectObjectHolder*>(m_pOwnerHolder), m_ObjNum));
    return CloneResolving(ctx, 0);
}

// Default for types that hold no references, where a plain clone is enough; it only adds to the
// node count.
std::unique_ptr<CPDF_Object> CPDF_Object::CloneResolving(CPDF_CloneContext& ctx, int) const {
    ++ctx.nodes;
    return Clone();
}

bool CPDF_Object::IsIdentical(const CPDF_Object* other) const {
    return IsIdenticalObjects(this, other, 0);
}

bool CPDF_Object::IsIdenticalObjects(const CPDF_Object* a, const CPDF_Object* b, int depth) {
    // Also covers two null pointers, so past the next test both are non-null and of one type, as
    // IsIdenticalTo requires.
    if (a == b)
        return true;
    if (!a || !b || a->GetType() != b->GetType())
        return false;
    // Values nested deeper than the limit count as different, which bounds the recursion.
    if (depth > kPDF_MaxNesting)
        return false;
    return a->IsIdenticalTo(b, depth + 1);
}

// Deletes only an object with no container that is not registered in a holder. The caller must not
// use the pointer afterwards unless it knows the object is owned.
void CPDF_Object::Release() {
    if (m_pContainer || (m_ObjNum && m_pOwnerHolder))
        return;
    delete this;
}

void CPDF_Object::SetChangeMark(int mark) {
    m_ChangeMark = static_cast<uint8_t>(mark);
    if (mark)
        NotifyModified();
}

void CPDF_Object::NotifyModified() {
    const CPDF_Object* top = this;
    // The guard ends the walk even if the container links form a loop.
    for (int guard = 0; top->m_pContainer && guard < 100000; ++guard)
        top = top->m_pContainer;
    // A value not yet attached to a registered object has nothing to report.
    if (top->m_ObjNum && top->m_pOwnerHolder)
        top->m_pOwnerHolder->MarkModified(top->m_ObjNum);
}

// ---- Scalars -----------------------------------------------------------------------------------

void CPDF_Boolean::SetValue(bool value) {
    m_bValue = value;
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Boolean::Clone() const {
    return std::make_unique<CPDF_Boolean>(m_bValue);
}

bool CPDF_Boolean::IsIdenticalTo(const CPDF_Object* other, int) const {
    return static_cast<const CPDF_Boolean*>(other)->m_bValue == m_bValue;
}

std::unique_ptr<CPDF_Object> CPDF_Null::Clone() const {
    return std::make_unique<CPDF_Null>();
}

bool CPDF_Null::IsIdenticalTo(const CPDF_Object*, int) const {
    return true;
}

// A token with a '.' becomes a real; others become integers if they fit in 32 bits and reals if
// not. Reading stops at the first non-digit, and an empty token gives integer 0.
std::unique_ptr<CPDF_Number> CPDF_Number::FromToken(const char* data, size_t len) {
    bool isInteger = true;
    for (size_t i = 0; i < len; ++i)
        if (data[i] == '.')
            isInteger = false;
    if (isInteger) {
        const char* p = data;
        const char* end = data + len;
        bool negative = false;
        // Accepts repeated signs, and one '-' among them makes the number negative: "--5" gives
        // -5.
        while (p < end && (*p == '+' || *p == '-')) {
            if (*p == '-')
                negative = true;
            ++p;
        }
        int64_t v = 0;
        bool overflow = false;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + (*p - '0');
            // The limit is one above INT32_MAX so that "-2147483648" stays an integer. A positive
            // 2147483648 passes here but fails the range test below and becomes a real. Stopping
            // early also keeps v from overflowing.
            if (v > 2147483648LL) {
                overflow = true;
                break;
            }
        }
        if (negative)
            v = -v;
        if (!overflow && v >= INT32_MIN && v <= INT32_MAX)
            return std::make_unique<CPDF_Number>(static_cast<int>(v));
    }
    return std::make_unique<CPDF_Number>(FX_atof(data, len));
}

int CPDF_Number::GetInteger() const {
    if (m_bInteger)
        return m_Integer;
    // Only NaN differs from itself; it reads as 0.
    if (!(m_Float == m_Float))
        return 0;
    // Converting a float outside the int range is undefined in C++, so both ends are clamped.
    // Values between them lose their fraction: 2.9 gives 2 and -2.9 gives -2.
    if (m_Float >= 2147483647.0f)
        return INT32_MAX;
    if (m_Float <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(m_Float);
}

CFX_ByteString CPDF_Number::GetString() const {
    return m_bInteger ? CFX_ByteString::FormatInteger(m_Integer) : FX_ftoa(m_Float);
}

void CPDF_Number::SetNumber(float value) {
    m_bInteger = false;
    m_Float = value;
    NotifyModified();
}

void CPDF_Number::SetInteger(int value) {
    m_bInteger = true;
    m_Integer = value;
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Number::Clone() const {
    return m_bInteger ? std::make_unique<CPDF_Number>(m_Integer) : std::make_unique<CPDF_Number>(m_Float);
}

// The form counts as well as the value: integer 1 and real 1.0 are not identical.
bool CPDF_Number::IsIdenticalTo(const CPDF_Object* other, int) const {
    const CPDF_Number* o = static_cast<const CPDF_Number*>(other);
    if (o->m_bInteger != m_bInteger)
        return false;
    return m_bInteger ? o->m_Integer == m_Integer : o->m_Float == m_Float;
}

CPDF_String::CPDF_String(const CFX_WideString& text) : m_String(PDF_EncodeText(text)) {}

CFX_WideString CPDF_String::GetUnicodeText() const {
    return PDF_DecodeText(m_String);
}

void CPDF_String::SetString(const CFX_ByteString& bytes) {
    m_String = bytes;
    NotifyModified();
}

// Goes through SetString, which does the notifying.
void CPDF_String::SetUnicodeText(const CFX_WideString& text) {
    SetString(PDF_EncodeText(text));
}

std::unique_ptr<CPDF_Object> CPDF_String::Clone() const {
    return std::make_unique<CPDF_String>(m_String, m_bHex);
}

// Compares bytes only, so a hex string equals a literal one with the same content.
bool CPDF_String::IsIdenticalTo(const CPDF_Object* other, int) const {
    return static_cast<const CPDF_String*>(other)->m_String == m_String;
}

// Names are read as UTF-8, unlike the Latin-1 default of the base class.
CFX_WideString CPDF_Name::GetUnicodeText() const {
    return CFX_WideString::FromUTF8(m_Name);
}

void CPDF_Name::SetString(const CFX_ByteString& name) {
    m_Name = name;
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Name::Clone() const {
    return std::make_unique<CPDF_Name>(m_Name);
}

bool CPDF_Name::IsIdenticalTo(const CPDF_Object* other, int) const {
    return static_cast<const CPDF_Name*>(other)->m_Name == m_Name;
}

// Turns "A B#" into "/A#20B#23". '#' is escaped too, since it would otherwise read as the start of
// an escape.
CFX_ByteString CPDF_Name::Escape(const CFX_ByteString& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.GetLength() + 1);
    out += '/';
    for (char ch : name.str()) {
        // The unsigned cast keeps bytes from 0x80 up from being negative, so 0xE9 gives "#E9" and
        // the table index stays within 0 to 15.
        uint8_t c = static_cast<uint8_t>(ch);
        bool escape = c <= 0x20 || c >= 0x7F || c == '#' || c == '/' || c == '%' || c == '(' || c == ')' ||
                      c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}';
        if (escape) {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return CFX_ByteString(std::move(out));
}

// ---- Reference ---------------------------------------------------------------------------------

CPDF_Reference::CPDF_Reference(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum, FX_DWORD gennum)
    : m_pHolder(holder),
      m_RefObjNum(objnum),
      m_RefGenNum(gennum != kGenerationOfObject ? gennum : holder ? holder->GetGenNumOf(objnum) : 0) {}

// With kGenerationOfObject the generation is looked up in the holder without loading the object,
// or is 0 when there is no holder.
void CPDF_Reference::SetRef(CPDF_IndirectObjectHolder* holder, FX_DWORD objnum, FX_DWORD gennum) {
    m_pHolder = holder;
    m_RefObjNum = objnum;
    m_RefGenNum = gennum != kGenerationOfObject ? gennum : holder ? holder->GetGenNumOf(objnum) : 0;
    NotifyModified();
}

// May load the object from the holder; number 0 or a missing holder gives null.
CPDF_Object* CPDF_Reference::GetTarget() const {
    return m_pHolder && m_RefObjNum ? m_pHolder->GetIndirectObject(m_RefObjNum) : nullptr;
}

CPDF_Dictionary* CPDF_Reference::GetDict() const {
    // GetDirect does not return a reference, so the call below cannot come back to this method.
    // The getters that follow rely on this too.
    CPDF_Object* obj = GetDirect();
    return obj ? obj->GetDict() : nullptr;
}

CFX_ByteString CPDF_Reference::GetString() const {
    CPDF_Object* obj = GetDirect();
    return obj ? obj->GetString() : CFX_ByteString();
}

CFX_WideString CPDF_Reference::GetUnicodeText() const {
    CPDF_Object* obj = GetDirect();
    return obj ? obj->GetUnicodeText() : CFX_WideString();
}

float CPDF_Reference::GetNumber() const {
    CPDF_Object* obj = GetDirect();
    return obj ? obj->GetNumber() : 0;
}

int CPDF_Reference::GetInteger() const {
    CPDF_Object* obj = GetDirect();
    return obj ? obj->GetInteger() : 0;
}

std::unique_ptr<CPDF_Object> CPDF_Reference::Clone() const {
    return std::make_unique<CPDF_Reference>(m_pHolder, m_RefObjNum, m_RefGenNum);
}

// Needs only the same object number; the targets are neither loaded nor compared.
bool CPDF_Reference::IsIdenticalTo(const CPDF_Object* other, int) const {
    return static_cast<const CPDF_Reference*>(other)->m_RefObjNum == m_RefObjNum;
}

std::unique_ptr<CPDF_Object> CPDF_Reference::CloneResolving(CPDF_CloneContext& ctx, int depth) const {
    auto key = std::make_pair(static_cast<const CPDF_IndirectObjectHolder*>(m_pHolder), m_RefObjNum);
    CPDF_Object* target = GetTarget();
    // A missing target, a target that is itself a reference, a cycle or a passed limit gives a
    // null object, so the caller still gets a value to store. If 5 refers to 6 and 6 back to 5,
    // cloning 5 finds 5 on the path inside 6 and puts null there.
    if (!target || target->IsReference() || ctx.path.count(key) || depth > CPDF_CloneContext::kMaxDepth ||
        ctx.nodes > CPDF_CloneContext::kMaxNodes)
        return std::make_unique<CPDF_Null>();
    ctx.path.insert(key);
    std::unique_ptr<CPDF_Object> copy = target->CloneResolving(ctx, depth + 1);
    // Leaving the path lets a sibling reference to the same object be copied in full instead of
    // being taken for a cycle.
    ctx.path.erase(key);
    return copy;
}
