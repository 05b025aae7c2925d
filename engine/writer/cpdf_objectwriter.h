// Serialises objects of the object model in the writer's forms:
// - dictionaries "<</Key value…>>" in key order; a hex string follows its key without a blank
//   ("/Contents<…>"), other values after one blank;
// - arrays "[" + (" " + element)… + "]", e.g. "[ 0 1 2]";
// - numbers in the engine float format, strings literal or hex as flagged, names escaped.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/fx_system.h"

class CPDF_CryptoHandler;
class CPDF_Dictionary;
class CPDF_Object;
class CPDF_Stream;

// Encryption of the strings of one indirect object. A null handler writes strings in the clear.
struct CPDF_StringCrypt {
    CPDF_CryptoHandler* handler = nullptr;
    FX_DWORD objnum = 0;
    FX_DWORD gennum = 0;
};

// Signature value dictionaries (/Type /Sig or /DocTimeStamp, or untyped with /ByteRange,
// /Filter and /Contents): their /Contents is never encrypted.
bool PDF_IsSignatureValueDict(const CPDF_Dictionary* dict);
// The dictionaries that stay top-level plain objects: signature values and /FT /Sig fields.
bool PDF_IsSignatureDict(const CPDF_Dictionary* dict);

// Appends the object's direct form (references as "n g R").
void PDF_SerializeObject(std::string& out, const CPDF_Object* obj, const CPDF_StringCrypt& crypt);
inline void PDF_SerializeObject(std::string& out, const CPDF_Object* obj) {
    PDF_SerializeObject(out, obj, CPDF_StringCrypt());
}

// Appends a stream dictionary with /Length replaced by `length` (kept at its position; added at
// the end when missing).
void PDF_SerializeStreamDict(std::string& out,
                             const CPDF_Dictionary* dict,
                             uint64_t length,
                             const CPDF_StringCrypt& crypt);
