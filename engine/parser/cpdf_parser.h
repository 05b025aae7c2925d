// Reads a PDF file: header, cross-reference data (tables, streams, hybrid files, object
// streams, linearised files), repair by scanning when that data is damaged, the trailer and
// the security handler. Objects are loaded on demand by the document (CPDF_Document).
//
// The whole file is read into memory at the start, so the original bytes stay available for
// an incremental save (GetFileBytes) and the file can be released while the document lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/fx_stream.h"
#include "engine/parser/cpdf_objects.h"

class CPDF_CryptoHandler;
class CPDF_OpenedEncryption;
class CPDF_SecurityHandler;
class CPDF_SyntaxParser;

class CPDF_Parser {
public:
    // Parser errors; the load code of the C API is the error + 1 (0 stays 0).
    enum Error {
        SUCCESS = 0,
        FILE_ERROR = 1,      // the file cannot be read
        FORMAT_ERROR = 2,    // not a PDF file, or nothing usable in it
        PASSWORD_ERROR = 3,  // password needed or wrong
        HANDLER_ERROR = 4,   // unknown security handler, or the handler could not be set up
        PUBKEY_ERROR = 5,    // the public-key handler could open no envelope
    };

    // Kinds of cross-reference entries.
    enum ObjectType : uint8_t { OBJ_FREE = 0, OBJ_NORMAL = 1, OBJ_COMPRESSED = 2 };

    CPDF_Parser();
    ~CPDF_Parser();
    CPDF_Parser(const CPDF_Parser&) = delete;
    CPDF_Parser& operator=(const CPDF_Parser&) = delete;

    // The holder (document) that references created while parsing point at. Set before parsing.
    void SetHolder(CPDF_IndirectObjectHolder* holder) { m_pHolder = holder; }
    CPDF_IndirectObjectHolder* GetHolder() const { return m_pHolder; }

    void SetPassword(const CFX_ByteString& password) { m_Password = password; }
    void SetPassword(const char* password) { m_Password = CFX_ByteString(password); }
    const CFX_ByteString& GetPassword() const { return m_Password; }

    Error StartParse(const char* utf8Path);
    Error StartParse(const wchar_t* path);
    // Reads every byte through the reader (not kept afterwards).
    Error StartParse(IFX_FileRead* file);
    // Copies the bytes.
    Error StartParseMemory(const void* data, size_t size);
    // Maps a file of some megabytes read-only instead of reading it into memory (reads a
    // smaller one, and one it cannot map). Only for a file nothing else changes while the
    // document lives: the write guard's reopening of the file it has just written.
    Error StartParseMapped(const char* utf8Path);
    // Maps a file of any size (reads one it cannot map), for a road that only reads the
    // document and never writes it back: whole-document text.
    Error StartParseMappedToRead(const char* utf8Path);

    // Trailer of the newest section (merged with older ones for missing /Root, /Info, /ID,
    // /Encrypt), or the one made up by the repair.
    CPDF_Dictionary* GetTrailer() const { return m_pTrailer.get(); }
    FX_DWORD GetRootObjNum() const;
    FX_DWORD GetInfoObjNum() const;
    CPDF_Array* GetIDArray() const;
    CPDF_Dictionary* GetEncryptDict() const { return m_pEncryptDict; }
    FX_DWORD GetEncryptObjNum() const { return m_EncryptObjNum; }
    CPDF_SecurityHandler* GetSecurityHandler() const { return m_pSecurityHandler.get(); }
    CPDF_CryptoHandler* GetCryptoHandler() const { return m_pCryptoHandler.get(); }
    // Sets up the security handler and the crypto handler from /Encrypt with the current
    // password (also to retry with a new one). SUCCESS when the file is not encrypted. On
    // failure a previously working set-up stays in force.
    Error SetEncryptHandler();
    // What the standard security handler was set up from, and how (null when there is none or its
    // dictionary holds references). Given to another parser before it parses, a file with the same
    // /Encrypt, /ID and password takes the handler as it is instead of checking the password anew.
    std::shared_ptr<const CPDF_OpenedEncryption> GetOpenedEncryption() const { return m_pOpenedEncryption; }
    void ReuseOpenedEncryption(std::shared_ptr<const CPDF_OpenedEncryption> opened) {
        m_pReuseEncryption = std::move(opened);
    }
    // Permissions of the handler (all bits when not encrypted).
    uint32_t GetPermissions() const;

    // Header version times ten (14 for "%PDF-1.4"); 0 when unknown.
    int GetFileVersion() const { return m_FileVersion; }
    bool IsXRefRebuilt() const { return m_bXRefRebuilt; }
    bool IsLinearized() const { return m_bLinearized; }
    // Offset of the newest cross-reference section (for /Prev of an update), and its kind.
    FX_FILESIZE GetLastXRefOffset() const { return m_LastXRefOffset; }
    bool IsLastXRefStream() const { return m_bLastXRefStream; }

    // Cross-reference information.
    FX_DWORD GetLastObjNum() const;
    ObjectType GetObjectType(FX_DWORD objnum) const;
    bool IsObjectFree(FX_DWORD objnum) const { return GetObjectType(objnum) == OBJ_FREE; }
    FX_DWORD GetObjectGenNum(FX_DWORD objnum) const;
    // Byte offset of "objnum G obj" in the file; -1 for compressed, free or unknown objects.
    FX_FILESIZE GetObjectOffset(FX_DWORD objnum) const;
    // Bytes from the object's offset to the next object or section; ≤ 0 when unknown.
    FX_FILESIZE GetObjectSize(FX_DWORD objnum) const;
    // Object stream holding a compressed object (0 otherwise).
    FX_DWORD GetObjectStreamNum(FX_DWORD objnum) const;
    // Every object number in use, ascending.
    std::vector<FX_DWORD> GetStoredObjNums() const;

    // Rebuilds the cross-reference data by scanning the file, for a document whose tables led
    // to nothing usable (no pages). On failure the previous data is restored and false returned.
    // Objects loaded so far are not touched; the caller reloads what it needs.
    bool RebuildCrossRefOnDemand();

    // Loads one object from the file (null when absent or unreadable). Used by the document.
    std::unique_ptr<CPDF_Object> ParseIndirectObject(FX_DWORD objnum);

    // What an object of the file is, told from its bytes without building it: a dictionary
    // whose brackets close and that no stream data follows, an array whose brackets close, or a
    // name. PEEK_UNKNOWN for anything else (a stream, another kind, an entry that does not lead
    // to the object, damage), where only ParseIndirectObject tells. *gen: its generation.
    // With subtype, a stream whose dictionary's brackets close and whose /Subtype its bytes tell
    // plainly is PEEK_STREAM, *subtype that name (empty when it has none).
    enum PeekedKind { PEEK_UNKNOWN, PEEK_DICTIONARY, PEEK_ARRAY, PEEK_NAME, PEEK_STREAM };
    PeekedKind PeekObjectKind(FX_DWORD objnum, FX_DWORD* gen, CFX_ByteString* subtype = nullptr);

    // The first object whose cross-reference entry does not lead to it: an entry in the file
    // whose offset holds no "N G obj" of its number and generation, or a compressed one whose
    // object stream has no entry in the file. 0 when every entry leads to its object. Reads
    // headers only; the cross-reference data as loaded (a rebuilt one leads right by making).
    FX_DWORD FirstMisplacedObject() const;

    // The loaded file's bytes (exact, including anything before the header).
    const uint8_t* GetFileData() const;
    size_t GetFileSize() const;
    // A handle on the file the bytes were loaded from while that file is unchanged, else -1.
    int GetUnchangedSourceHandle() const;
    std::shared_ptr<const CPDF_SharedBytes> GetFileBytes() const { return m_pFile; }

    // The file is kept in memory, so releasing it only forgets the path; ReattachFile checks
    // that the file at the (new) path is readable and has the same size.
    bool ReleaseFile();
    bool ReattachFile(const char* utf8Path);
    bool ReattachFile(const wchar_t* path);
    const CFX_ByteString& GetFilePath() const { return m_FilePath; }

private:
    struct XRefEntry {
        uint64_t pos = 0;  // offset (normal) or object-stream number (compressed)
        uint32_t gen = 0;  // generation (normal) or index in the object stream (compressed)
        uint8_t type = OBJ_FREE;
        bool set = false;  // set by a newer section already
    };
    struct ObjectStream {
        std::vector<uint8_t> data;
        std::vector<std::pair<FX_DWORD, size_t>> offsets;  // object number, offset in data
    };

    Error ParseLoaded();
    bool FindHeader();
    FX_FILESIZE FindStartXRef() const;
    bool LoadAllCrossRefs(FX_FILESIZE startOffset);
    bool LoadCrossRefTable(size_t pos, std::unique_ptr<CPDF_Dictionary>* trailer);
    // skipFree: a hybrid file's stream only adds entries; its free entries are ignored.
    bool LoadCrossRefStream(size_t pos,
                            std::unique_ptr<CPDF_Dictionary>* trailer,
                            FX_FILESIZE* prev,
                            bool skipFree = false);
    void SetEntry(FX_DWORD objnum, uint8_t type, uint64_t pos, uint32_t gen);
    // Repair: the cross-reference data rebuilt by scanning the file, in named steps.
    struct RepairScan;
    bool RebuildCrossRef();
    void ResetCrossRefForRepair();
    RepairScan ScanObjectHeaders();
    void AddCompressedEntries(const RepairScan& scan);
    std::unique_ptr<CPDF_Dictionary> FindRepairTrailer(const RepairScan& scan);
    void RepairRootReference(CPDF_Dictionary* trailer, FX_DWORD catalog);
    bool VerifyRoot();
    void MergeTrailers(std::vector<std::unique_ptr<CPDF_Dictionary>>& trailers);
    std::unique_ptr<CPDF_Object> ParseObjectAt(size_t pos,
                                               FX_DWORD objnum,
                                               bool checkNumber,
                                               FX_DWORD* foundGen);
    std::unique_ptr<CPDF_Object> ParseStreamBody(CPDF_SyntaxParser& syntax,
                                                 std::unique_ptr<CPDF_Dictionary> dict,
                                                 FX_DWORD objnum);
    std::unique_ptr<CPDF_Object> ParseCompressed(FX_DWORD objnum, FX_DWORD stmnum, uint32_t index);
    const ObjectStream* GetObjectStream(FX_DWORD stmnum);
    // Where object objnum starts in the decoded object stream (index: its place as the
    // cross-reference data gives it); npos when the stream does not hold it.
    static size_t OffsetInObjectStream(const ObjectStream& os, FX_DWORD objnum, uint32_t index);
    void DecryptObject(CPDF_Object* obj, FX_DWORD objnum, FX_DWORD gennum, int depth);
    void AttachCrypto(CPDF_Object* obj, int depth);
    void BuildOffsetIndex() const;
    int64_t ResolveLength(const CPDF_Object* length);

    CPDF_IndirectObjectHolder* m_pHolder = nullptr;
    CFX_ByteString m_Password;
    CFX_ByteString m_FilePath;
    std::shared_ptr<CPDF_SharedBytes> m_pFile;
    size_t m_HeaderOffset = 0;
    int64_t m_OffsetDelta = 0;  // added to every offset read from the file
    int m_FileVersion = 0;
    bool m_bXRefRebuilt = false;
    bool m_bLinearized = false;
    bool m_bLastXRefStream = false;
    FX_FILESIZE m_LastXRefOffset = 0;
    std::vector<XRefEntry> m_XRef;
    std::vector<size_t> m_SectionOffsets;
    std::unique_ptr<CPDF_Dictionary> m_pTrailer;
    std::map<FX_DWORD, std::unique_ptr<ObjectStream>> m_ObjectStreams;
    std::set<FX_DWORD> m_BadObjectStreams;
    std::set<FX_DWORD> m_LoadingObjectStreams;
    int m_ParseDepth = 0;

    CPDF_Dictionary* m_pEncryptDict = nullptr;
    std::unique_ptr<CPDF_Dictionary> m_pOwnedEncryptDict;
    FX_DWORD m_EncryptObjNum = 0;
    std::unique_ptr<CPDF_SecurityHandler> m_pSecurityHandler;
    std::unique_ptr<CPDF_CryptoHandler> m_pCryptoHandler;
    // Handlers replaced by a later SetEncryptHandler(); loaded streams may still point at them.
    std::vector<std::unique_ptr<CPDF_CryptoHandler>> m_RetiredCrypto;
    std::vector<std::unique_ptr<CPDF_SecurityHandler>> m_RetiredSecurity;

    mutable std::vector<uint64_t> m_SortedOffsets;

    std::shared_ptr<const CPDF_OpenedEncryption> m_pOpenedEncryption;
    std::shared_ptr<const CPDF_OpenedEncryption> m_pReuseEncryption;
};
