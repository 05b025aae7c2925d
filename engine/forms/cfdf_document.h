// Form data files (FDF): parse from a file or memory, create, write; and the encodings of form
// data for submission (URL-encoded name=value pairs, XFDF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/fx_string.h"
#include "engine/parser/cpdf_indirect_object_holder.h"

class CPDF_Dictionary;
class CPDF_Array;

class CFDF_Document : public CPDF_IndirectObjectHolder {
public:
    // Largest FDF read (bytes).
    static constexpr size_t kMaxFileSize = 64u * 1024u * 1024u;

    CFDF_Document();
    ~CFDF_Document() override;

    // A new FDF: a catalog with an empty /FDF dictionary.
    static std::unique_ptr<CFDF_Document> CreateNewDoc();
    // Null when the file cannot be read, is larger than kMaxFileSize, is no FDF (no catalog
    // with an /FDF dictionary) or is damaged.
    static std::unique_ptr<CFDF_Document> ParseFile(const CFX_WideString& path);
    static std::unique_ptr<CFDF_Document> ParseMemory(const uint8_t* data, size_t size);

    // The catalog and its /FDF dictionary.
    CPDF_Dictionary* GetRoot() const { return m_pRootDict; }
    CPDF_Dictionary* GetFDFDict() const;
    // /FDF /Fields (null when none).
    CPDF_Array* GetFields() const;
    // /FDF /Annots (null when none).
    CPDF_Array* GetAnnots() const;
    // /FDF /F: a file specification dictionary (its /UF, else /F) or a string.
    CFX_WideString GetFilePath() const;
    CFX_WideString GetWin32Path() const { return GetFilePath(); }

    // The file bytes ("%FDF-1.2" header, objects, trailer with /Root).
    CFX_ByteString WriteBuf() const;
    // Written through the engine's safe file write: the target is replaced only after a
    // complete write. False on any failure.
    bool WriteFile(const CFX_WideString& path) const;

private:
    bool ParseBytes(const uint8_t* data, size_t size);

    CPDF_Dictionary* m_pRootDict = nullptr;
    FX_DWORD m_RootObjNum = 0;
};

// A name=value pair per field of /FDF /Fields (names fully qualified by the /Kids path),
// each part percent-encoded (UTF-8), joined by '&'.
CFX_ByteString FDF_ToURLEncodedData(const CFDF_Document* fdf);
// The same fields as an XFDF document (UTF-8 XML with every text escaped); /F becomes the
// <f href> element when present.
CFX_ByteString FDF_ToXFDF(const CFDF_Document* fdf);
