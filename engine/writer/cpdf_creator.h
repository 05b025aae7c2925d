// The document writer: full saves (with or without object streams and a cross-reference stream)
// and incremental updates, with encryption on write.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"

class CPDF_Array;
class CPDF_CryptoHandler;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;
class CPDF_Stream;
class CPDF_WriteBuffer;
class IFX_FileWrite;

// Save flags.
constexpr FX_DWORD FPDFCREATE_INCREMENTAL = 1;
constexpr FX_DWORD FPDFCREATE_OBJECTSTREAM = 8;
// Every full save writes streams without a filter Flate-compressed where that is smaller (not
// document metadata, nor data in an outside file) and its cross-reference stream with the PNG
// predictor; an incremental update writes every stream as it is. With this flag a full save also
// recompresses the outer Flate layer of the others and compresses at the highest level, each only
// where the result is smaller; object streams and the cross-reference stream are packed the same way.
constexpr FX_DWORD FPDFCREATE_COMPRESS = 16;
// Full saves: a comment of four bytes above 127 right after the header line (PDF/A).
constexpr FX_DWORD FPDFCREATE_BINARYCOMMENT = 32;

class CPDF_Creator {
public:
    enum class Error {
        None,
        NoDocument,
        WriteFailed,
        // An incremental update needs the bytes of a file whose cross-reference data was read as
        // written; after a repair by scanning, the old sections cannot be chained to.
        IncrementalNeedsValidFile,
        IncrementalNeedsOriginal,
        EncryptionFailed,
    };

    explicit CPDF_Creator(CPDF_Document* doc);
    ~CPDF_Creator();
    CPDF_Creator(const CPDF_Creator&) = delete;
    CPDF_Creator& operator=(const CPDF_Creator&) = delete;

    // Writes the document. Flags: FPDFCREATE_INCREMENTAL, else a full save, with object streams
    // and a cross-reference stream when FPDFCREATE_OBJECTSTREAM is set, streams without a filter
    // compressed, and as tightly as Flate allows with FPDFCREATE_COMPRESS. False when the document
    // cannot be written that way or any block write failed.
    bool Create(IFX_FileWrite* file, FX_DWORD flags = 0);
    // 10 to 17 set the header version; other values let the writer choose.
    bool SetFileVersion(int version);
    // Writes without the security the document was loaded with (full saves only).
    void RemoveSecurity();
    // New security for the output: the /Encrypt dictionary (registered in the document or
    // direct), a crypto handler set up for it and the /ID array. Not owned.
    void SetEncrypt(CPDF_Dictionary* encryptDict,
                    CPDF_CryptoHandler* cryptoHandler,
                    const CPDF_Array* idArray);

    Error GetLastError() const { return m_Error; }
    static const char* ErrorText(Error error);

private:
    struct XRefEntry {
        uint8_t type = 0;     // 0 free, 1 in file, 2 in an object stream
        uint64_t field2 = 0;  // offset, or object stream number
        uint32_t field3 = 0;  // generation, or index in the object stream
    };

    bool WriteFull(bool objectStreams);
    bool WriteIncremental();
    void SetupSecurity(bool incremental);
    int HeaderDigit() const;

    bool WriteIndirectObject(FX_DWORD objnum, const CPDF_Object* obj);
    bool WriteStreamObject(FX_DWORD objnum, FX_DWORD gennum, const CPDF_Stream* stream);
    int FlateLevel() const { return (m_Flags & FPDFCREATE_COMPRESS) ? 9 : -1; }
    // Adds an object to the object stream being filled, or writes it on its own when it is large.
    bool AddToObjectStream(FX_DWORD objnum, const CPDF_Object* obj);
    void FlushObjectStream();
    void WriteXRefTable(const std::vector<std::pair<FX_DWORD, XRefEntry>>& entries, bool withFreeHead);
    void WriteTrailerEntries(std::string& out, FX_DWORD size, uint64_t prev, bool hasPrev);
    bool WriteXRefStream(const std::vector<std::pair<FX_DWORD, XRefEntry>>& entries,
                         FX_DWORD xrefObjNum,
                         FX_DWORD size,
                         uint64_t prev,
                         bool hasPrev,
                         bool fullRange);
    bool IsExcludedFromOutput(const CPDF_Object* obj) const;
    bool IsPlainObject(FX_DWORD objnum, const CPDF_Object* obj) const;
    bool CanGoInObjectStream(FX_DWORD objnum, const CPDF_Object* obj) const;

    CPDF_Document* m_pDocument;
    FX_DWORD m_Flags = 0;
    int m_FileVersion = 0;
    bool m_bRemoveSecurity = false;
    bool m_bNewEncrypt = false;
    CPDF_Dictionary* m_pNewEncryptDict = nullptr;
    CPDF_CryptoHandler* m_pNewCrypto = nullptr;
    const CPDF_Array* m_pNewIdArray = nullptr;
    Error m_Error = Error::None;

    // State of one Create() call.
    std::unique_ptr<CPDF_WriteBuffer> m_pBuf;
    CPDF_CryptoHandler* m_pCrypto = nullptr;     // output encryption, or null
    const CPDF_Object* m_pEncryptObj = nullptr;  // the /Encrypt dictionary written
    FX_DWORD m_EncryptObjNum = 0;                // its object number (0: direct)
    FX_DWORD m_OldEncryptObjNum = 0;             // the loaded one, left out when replaced
    // Objects the /Encrypt dictionary reaches: a reader needs them before it can decrypt
    // anything, so they are written plain and never inside an object stream.
    std::set<FX_DWORD> m_PlainObjNums;
    std::unique_ptr<CPDF_Array> m_pIdArray;
    std::map<FX_DWORD, XRefEntry> m_XRef;
    // Object stream being filled.
    FX_DWORD m_NextObjNum = 0;
    std::vector<std::pair<FX_DWORD, size_t>> m_ObjStmIndex;
    std::string m_ObjStmBody;
};
