/*
 * Turns objects of the object model into PDF syntax by appending to a string that the caller owns.
 * The two public serialising functions start a recursive walk in which SerializeValue picks the
 * form by object type and SerializeEntries writes dictionary pairs, each calling the other for
 * nested values. The output string, the string encryption settings and the nesting depth travel
 * through the whole walk as parameters, so no state is kept between calls. The two signature tests
 * at the end are also open to other callers, and the first of them decides during the walk which
 * strings stay in the clear.
 */
#include "engine/writer/cpdf_objectwriter.h"

#include <vector>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_syntaxwriter.h"

namespace {

// Nesting beyond this is written as null: objects from files are bounded by the parser, but
// objects built in memory are not.
constexpr int kMaxDepth = 512;

// Declared ahead because SerializeEntries and SerializeValue call each other.
void SerializeValue(std::string& out,
                    const CPDF_Object* obj,
                    const CPDF_StringCrypt& crypt,
                    bool cryptStrings,
                    int depth);

void SerializeString(std::string& out,
                     const CPDF_String* str,
                     const CPDF_StringCrypt& crypt,
                     bool cryptStrings) {
    const CFX_ByteString& bytes = str->GetRawString();
    if (cryptStrings && crypt.handler) {
        CFX_ByteString enc;
        // Encryption comes before escaping or hex coding, so a reader first undoes the string
        // syntax and then decrypts. The object and generation numbers stay those of the enclosing
        // indirect object, however deep the string is nested.
        if (crypt.handler->EncryptString(crypt.objnum, crypt.gennum, bytes, &enc)) {
            if (str->IsHex())
                PDF_AppendHexString(out, enc.c_str(), enc.GetLength());
            else
                PDF_AppendLiteralString(out, enc.c_str(), enc.GetLength());
            return;
        }
    }
    if (str->IsHex())
        PDF_AppendHexString(out, bytes.c_str(), bytes.GetLength());
    else
        PDF_AppendLiteralString(out, bytes.c_str(), bytes.GetLength());
}

void SerializeNumber(std::string& out, const CPDF_Number* num) {
    if (num->IsInteger())
        PDF_AppendInteger(out, num->GetInteger());
    else
        PDF_AppendReal(out, num->GetNumber());
}

// Key/value pairs of a dictionary. `skipKey`, when set, is left out (stream /Length).
void SerializeEntries(std::string& out,
                      const CPDF_Dictionary* dict,
                      const CPDF_StringCrypt& crypt,
                      bool cryptStrings,
                      int depth,
                      const char* lengthKey,
                      uint64_t length) {
    // Tested once per dictionary, since the answer holds for all its entries.
    const bool isSig = PDF_IsSignatureValueDict(dict);
    bool wroteLength = false;
    for (const auto& entry : *dict) {
        const CFX_ByteString& key = entry.first;
        const CPDF_Object* value = entry.second.get();
        PDF_AppendName(out, key.str());
        // Only the outermost stream dictionary gets a lengthKey; nested dictionaries are reached
        // with null, so a /Length of their own is written like other entries. The old value is not
        // looked at, so even a reference there becomes a direct number.
        if (lengthKey && key == lengthKey) {
            out.push_back(' ');
            PDF_AppendInteger(out, static_cast<int64_t>(length));
            wroteLength = true;
            continue;
        }
        if (!value) {
            out += " null";
            continue;
        }
        if (!(value->IsString() && value->AsString()->IsHex()))
            out.push_back(' ');
        // The signature value must stay readable as written: its /Contents is never encrypted.
        bool crypt2 = cryptStrings && !(isSig && key == "Contents");
        // The flag can only be switched off on the way down: whatever lies inside a signature's
        // /Contents stays in the clear too.
        SerializeValue(out, value, crypt, crypt2, depth + 1);
    }
    if (lengthKey && !wroteLength) {
        // 6 is the character count of "Length", the one key passed here; another key would need
        // its own count.
        PDF_AppendName(out, lengthKey, 6);
        out.push_back(' ');
        PDF_AppendInteger(out, static_cast<int64_t>(length));
    }
}

void SerializeValue(std::string& out,
                    const CPDF_Object* obj,
                    const CPDF_StringCrypt& crypt,
                    bool cryptStrings,
                    int depth) {
    // The outermost object has depth 0, and each array element or dictionary value adds one, so
    // depth 512 is still written and 513 becomes null.
    if (!obj || depth > kMaxDepth) {
        out += "null";
        return;
    }
    switch (obj->GetType()) {
        case CPDF_Object::BOOLEAN:
            out += obj->AsBoolean()->GetValue() ? "true" : "false";
            break;
        case CPDF_Object::NUMBER:
            SerializeNumber(out, obj->AsNumber());
            break;
        case CPDF_Object::STRING:
            SerializeString(out, obj->AsString(), crypt, cryptStrings);
            break;
        case CPDF_Object::NAME:
            PDF_AppendName(out, obj->AsName()->GetName().str());
            break;
        case CPDF_Object::ARRAY: {
            const CPDF_Array* arr = obj->AsArray();
            out.push_back('[');
            for (int i = 0, n = arr->GetCount(); i < n; ++i) {
                out.push_back(' ');
                SerializeValue(out, arr->GetElement(i), crypt, cryptStrings, depth + 1);
            }
            out.push_back(']');
            break;
        }
        case CPDF_Object::DICTIONARY:
            out += "<<";
            SerializeEntries(out, obj->AsDictionary(), crypt, cryptStrings, depth, nullptr, 0);
            out += ">>";
            break;
        case CPDF_Object::STREAM:
            // A stream can only be written as an indirect object; a direct one (which a
            // well-formed document never holds) is written as its dictionary.
            out += "<<";
            SerializeEntries(out, obj->GetDict(), crypt, cryptStrings, depth, nullptr, 0);
            out += ">>";
            break;
        case CPDF_Object::NULLOBJ:
            out += "null";
            break;
        // The target is never followed, so objects that refer to each other in a circle cannot
        // make the walk endless.
        case CPDF_Object::REFERENCE: {
            const CPDF_Reference* ref = obj->AsReference();
            PDF_AppendInteger(out, ref->GetRefObjNum());
            out.push_back(' ');
            PDF_AppendInteger(out, ref->GetRefGenNum());
            out += " R";
            break;
        }
        default:
            out += "null";
    }
}

}  // namespace

// A /Type that is present settles the matter: /Type /Sig passes without the other keys, while a
// different name, or a value that is not a name, fails even when all three keys exist.
bool PDF_IsSignatureValueDict(const CPDF_Dictionary* dict) {
    if (!dict)
        return false;
    const CPDF_Object* type = dict->GetElementValue("Type");
    if (type && type->IsName()) {
        const CFX_ByteString& t = type->AsName()->GetName();
        return t == "Sig" || t == "DocTimeStamp";
    }
    // /Type is optional in a signature dictionary.
    return !type && dict->KeyExist("ByteRange") && dict->KeyExist("Filter") && dict->KeyExist("Contents");
}

bool PDF_IsSignatureDict(const CPDF_Dictionary* dict) {
    if (!dict)
        return false;
    if (PDF_IsSignatureValueDict(dict))
        return true;
    // Only this dictionary's own /FT is read; one held by a parent field is not looked up.
    const CPDF_Object* ft = dict->GetElementValue("FT");
    return ft && ft->IsName() && ft->AsName()->GetName() == "Sig";
}

void PDF_SerializeObject(std::string& out, const CPDF_Object* obj, const CPDF_StringCrypt& crypt) {
    SerializeValue(out, obj, crypt, crypt.handler != nullptr, 0);
}

// The caller must pass the byte count of the data it really writes, after any filtering or
// encryption. A null dict with length 42 gives "<</Length 42>>".
void PDF_SerializeStreamDict(std::string& out,
                             const CPDF_Dictionary* dict,
                             uint64_t length,
                             const CPDF_StringCrypt& crypt) {
    out += "<<";
    if (dict)
        SerializeEntries(out, dict, crypt, crypt.handler != nullptr, 0, "Length", length);
    else
        out += "/Length " + std::to_string(length);
    out += ">>";
}
