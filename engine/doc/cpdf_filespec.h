// File specifications (a string, or a /Filespec dictionary) and the files embedded in them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;
class CPDF_Stream;

class CPDF_FileSpec {
public:
    explicit CPDF_FileSpec(CPDF_Object* obj);

    CPDF_Object* GetObj() const { return m_pObj; }
    CPDF_Dictionary* GetDict() const;
    // UF (text), else F, Unix, Mac, DOS (bytes); a string file specification is its own name.
    CFX_WideString GetFileName() const;
    CFX_WideString GetDescription() const;
    // The /EF stream (/UF first, then /F), or null when nothing is embedded.
    CPDF_Stream* GetEmbeddedFileStream() const;
    // The embedded file's bytes, with every filter decoded and decryption applied. False when
    // there is no embedded file or its data cannot be decoded.
    bool GetEmbeddedFileData(std::vector<uint8_t>* data) const;
    // /Params /Size of the embedded file, -1 when absent.
    int GetEmbeddedFileSize() const;
    CFX_ByteString GetSubtype() const;

private:
    CPDF_Object* m_pObj = nullptr;
};

// The document's attachments: the /Names /EmbeddedFiles tree, as (name, file specification).
std::vector<std::pair<CFX_ByteString, CPDF_FileSpec>> CPDF_GetEmbeddedFiles(CPDF_Document* doc);
