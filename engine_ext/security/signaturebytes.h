// What a program needs to know of a document's signatures before it loads the cryptography
// library or Qt: the signature fields, and per signature its byte ranges and /Contents, and
// whether its bytes are where the ranges leave room for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;

// A hexadecimal digit of a signature's /Contents string.
inline bool IsSignatureHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A terminal signature field (one without field kids) and its fully qualified name.
struct SignatureFieldNode {
    CPDF_Dictionary* field = nullptr;
    CFX_WideString name;
};
// Every terminal signature field the form lists, in form order.
std::vector<SignatureFieldNode> ListSignatureFields(CPDF_Document* document);

// One signature of a saved file as the file frames it: its value dictionary, the three numbers
// of /ByteRange [0 a b c], the /Contents bytes, and whether it is a document time stamp
// (/SubFilter /ETSI.RFC3161).
struct SignatureByteCheck {
    CPDF_Dictionary* value = nullptr;
    int range1 = 0;
    int range2 = 0;
    int range3 = 0;
    std::string contents;
    bool documentTimeStamp = false;
};
// A check for every signature field whose value has a /ByteRange starting at 0 and a non-empty
// /Contents, in form order.
std::vector<SignatureByteCheck> CollectSignatureByteChecks(CPDF_Document* document);

// Whether the file at `path` (in the file system's encoding) holds exactly the hexadecimal digits
// of `contents` between the end of the first range (range1, at its "<") and the start of the
// second (range2, after its ">").
bool SignatureBytesInFile(const std::string& path,
                          int64_t range1,
                          int64_t range2,
                          const std::string& contents);

// Whether the signature still matches the bytes of the file at `path` it signed, trusted,
// revoked or not, judged without the certificate stores (signatureverify.cpp, which needs the
// cryptography library and Qt).
bool SignatureBytesStillMatch(const SignatureByteCheck& check, const std::string& path);
