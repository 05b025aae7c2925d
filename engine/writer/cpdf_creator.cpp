#include "engine/writer/cpdf_creator.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_streampieces.h"
#include "engine/parser/filters/fx_filters.h"
#include "engine/parser/filters/fx_flateinflater.h"
#include "engine/writer/cpdf_objectwriter.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine/writer/cpdf_syntaxwriter.h"
#include "engine/writer/cpdf_writebuffer.h"
#include "engine/writer/fx_filewrite.h"

namespace {

// Objects per object stream.
constexpr size_t kObjectsPerStream = 100;
// An object whose text is at least this long is written on its own, outside object streams.
constexpr size_t kLargeObjectBytes = size_t(64) << 10;
// The zlib level for streams a full save compresses because they had no filter: the lowest
// whose output is no larger than other writers' (level 5 writes 2 % more on a form file of
// 2.4 MB of unfiltered XML, level 9 takes 2.5 times as long for 1.5 % less).
constexpr int kPlainFlateLevel = 6;
const char kHeaderComment[] = "%JXV-5.98\r\n";

// ---- What the writer needs of the document and its parser ----------------------------------

CPDF_Parser* ParserOf(CPDF_Document* doc) {
    return doc->GetParser();
}

const CPDF_Dictionary* TrailerOf(CPDF_Document* doc) {
    return doc->GetTrailer();
}

// The object number a trailer entry refers to (0 when it is missing or direct).
FX_DWORD TrailerRef(const CPDF_Dictionary* trailer, const char* key, FX_DWORD* gen = nullptr) {
    if (!trailer)
        return 0;
    const CPDF_Object* obj = trailer->GetElement(key);
    if (!obj || !obj->IsReference())
        return 0;
    if (gen)
        *gen = obj->AsReference()->GetRefGenNum();
    return obj->AsReference()->GetRefObjNum();
}

// Number of the last "startxref" of the file bytes, or -1.
int64_t FindLastStartXRef(const uint8_t* data, size_t size) {
    static const char kKey[] = "startxref";
    const size_t keyLen = sizeof(kKey) - 1;
    size_t window = std::min<size_t>(size, 4096);
    for (size_t back = keyLen; back <= window; ++back) {
        size_t pos = size - back;
        if (std::memcmp(data + pos, kKey, keyLen) != 0)
            continue;
        size_t p = pos + keyLen;
        while (p < size && (data[p] == ' ' || data[p] == '\r' || data[p] == '\n' || data[p] == '\t' ||
                            data[p] == '\f' || data[p] == 0))
            ++p;
        int64_t value = 0;
        size_t digits = 0;
        while (p < size && data[p] >= '0' && data[p] <= '9' && digits < 18) {
            value = value * 10 + (data[p] - '0');
            ++p;
            ++digits;
        }
        return digits ? value : -1;
    }
    return -1;
}

bool IsNamed(const CPDF_Dictionary* dict, const char* key, const char* value) {
    const CPDF_Object* obj = dict ? dict->GetElement(key) : nullptr;
    return obj && obj->IsName() && obj->AsName()->GetName() == value;
}

void AppendObjectHeader(std::string& out, FX_DWORD objnum, FX_DWORD gennum) {
    PDF_AppendInteger(out, objnum);
    out.push_back(' ');
    PDF_AppendInteger(out, gennum);
    out += " obj\r\n";
}

void AppendIdArray(std::string& out, const CPDF_Array* ids) {
    out += "/ID [";
    for (int i = 0; i < 2; ++i) {
        CFX_ByteString s = ids ? ids->GetStringAt(ids->GetCount() > i ? i : 0) : CFX_ByteString();
        out.push_back(' ');
        PDF_AppendHexString(out, s.c_str(), s.GetLength());
    }
    out.push_back(']');
}

// The Flate data recompressed at the highest level, read and written piece by piece. False
// (packed then means nothing) when the data does not inflate cleanly, decodes beyond the limit
// on one stream, or would not get smaller.
bool RepackFlate(const uint8_t* data, size_t size, std::vector<uint8_t>& packed) {
    constexpr size_t kPiece = size_t(256) << 10;
    const size_t limit = CPDF_GetDecodedSizeLimit();
    FX_FlateInflater inflater(FX_ByteSpan(data, size));
    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK)
        return false;
    packed.clear();
    std::vector<uint8_t> piece;
    std::vector<uint8_t> buffer(kPiece);
    size_t decoded = 0;
    bool ok = true;
    auto pump = [&](const uint8_t* in, size_t n, int flush) {
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(n);
        do {
            zs.next_out = buffer.data();
            zs.avail_out = static_cast<uInt>(buffer.size());
            if (deflate(&zs, flush) == Z_STREAM_ERROR)
                return false;
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
        } while (zs.avail_out == 0);
        return packed.size() < size;  // no smaller: not worth going on
    };
    while (ok) {
        piece.clear();
        if (!inflater.Read(&piece, kPiece))
            break;
        decoded += piece.size();
        if (decoded > limit) {
            CPDF_NoteDecodedLimitReached(limit >> 20);
            ok = false;
            break;
        }
        ok = pump(piece.data(), piece.size(), Z_NO_FLUSH);
    }
    ok = ok && !inflater.Damaged() && pump(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    if (!ok)
        packed.clear();
    return ok && !packed.empty();
}

// Whether a stream may be packed at all: not document metadata (kept as it is, so that tools
// that look for XMP find it without a decoder), not data in an outside file, not a stream too
// small to gain.
bool MayPack(const CPDF_Dictionary* dict, size_t size) {
    return dict && size >= 64 && !IsNamed(dict, "Type", "Metadata") && !dict->KeyExist("F");
}

// Whether the stream has no filter: its stored bytes are its content.
bool IsUnfiltered(const CPDF_Dictionary* dict) {
    return dict && !dict->GetElementValue("Filter") && !dict->KeyExist("DecodeParms");
}

// Bytes and dictionary of a stream packed tighter: a stream without a filter gets Flate at
// plainLevel; with repack (FPDFCREATE_COMPRESS) one whose first filter is Flate has that layer
// recompressed at the highest level (its decode parameters stay valid: the predicted bytes are
// kept as they are). False when nothing would be smaller, for what MayPack leaves alone and for
// Flate data that does not decode cleanly. packedDict stays null when the dictionary is unchanged.
bool PackStream(const CPDF_Dictionary* dict,
                const uint8_t* data,
                size_t size,
                int plainLevel,
                bool repack,
                std::vector<uint8_t>& packed,
                std::unique_ptr<CPDF_Dictionary>& packedDict) {
    if (!data || !MayPack(dict, size))
        return false;
    const CPDF_Object* filter = dict->GetElementValue("Filter");
    if (!filter) {
        if (dict->KeyExist("DecodeParms"))
            return false;
        packed = FX_FlateEncode(FX_ByteSpan(data, size), plainLevel);
        // "/Filter /FlateDecode" costs its own bytes.
        if (packed.empty() || packed.size() + 24 >= size)
            return false;
        packedDict = dict->CloneDictionary();
        packedDict->SetAtName("Filter", "FlateDecode");
        return true;
    }
    if (!repack)
        return false;
    const CPDF_Object* first = filter;
    if (filter->IsArray())
        first = filter->AsArray()->GetCount() > 0 ? filter->AsArray()->GetElementValue(0) : nullptr;
    if (!first || !first->IsName() ||
        (first->AsName()->GetName() != "FlateDecode" && first->AsName()->GetName() != "Fl"))
        return false;
    // The layer is inflated and deflated again piece by piece, so that a small stream that
    // inflates to gigabytes never stands whole in memory; one that decodes to more than the limit
    // on one stream (CPDF_GetDecodedSizeLimit) is left as it is, with one log line for the save.
    return RepackFlate(data, size, packed);
}

// Calls onReference(objnum) for every reference inside the object's direct structure (a
// stream's dictionary included); references are not followed.
template <typename Fn>
void ForEachReference(const CPDF_Object* obj, Fn&& onReference) {
    std::vector<const CPDF_Object*> pending{obj};
    while (!pending.empty()) {
        const CPDF_Object* o = pending.back();
        pending.pop_back();
        if (!o)
            continue;
        if (o->IsReference()) {
            onReference(o->AsReference()->GetRefObjNum());
        } else if (o->IsArray()) {
            const CPDF_Array* array = o->AsArray();
            for (int i = 0; i < array->GetCount(); ++i)
                pending.push_back(array->GetElement(i));
        } else if (o->IsDictionary() || o->IsStream()) {
            for (const auto& e : *o->GetDict())
                pending.push_back(e.second.get());
        }
    }
}

// The object numbers reachable from `start` through references, `start`'s own number included.
std::set<FX_DWORD> ReachableObjNums(CPDF_Document* doc, const CPDF_Object* start, FX_DWORD startNum) {
    std::set<FX_DWORD> reached;
    if (startNum)
        reached.insert(startNum);
    std::vector<const CPDF_Object*> pending{start};
    while (!pending.empty()) {
        const CPDF_Object* o = pending.back();
        pending.pop_back();
        ForEachReference(o, [&](FX_DWORD num) {
            if (num && reached.insert(num).second)
                pending.push_back(doc->GetIndirectObject(num));
        });
    }
    return reached;
}

// The objects a reader takes first to list the pages and to learn what each draws with, and the
// form: the catalog, the page tree and its pages, their content arrays, resources and the
// entries of those (a form's or pattern's own resources too), the form dictionary and its fields.
// A full save with object streams puts these in streams of their own ahead of the others, so that
// reading the page structure (showing a page, the write guard's check) inflates only those.
std::set<FX_DWORD> PageStructureObjNums(CPDF_Document* doc) {
    std::set<FX_DWORD> found;
    // What a value stands for, its object noted when it is a reference.
    auto take = [&](const CPDF_Object* value) -> const CPDF_Object* {
        const CPDF_Reference* ref = value ? value->AsReference() : nullptr;
        if (!ref)
            return value;
        const FX_DWORD num = ref->GetRefObjNum();
        const CPDF_Object* target = num ? doc->GetIndirectObject(num) : nullptr;
        if (target)
            found.insert(num);
        return target;
    };
    std::set<const CPDF_Dictionary*> seen;
    std::function<void(const CPDF_Object*, int)> resources = [&](const CPDF_Object* value, int depth) {
        const CPDF_Object* obj = take(value);
        const CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (!dict || depth > 4 || !seen.insert(dict).second)
            return;
        for (const auto& category : *dict) {
            const CPDF_Object* names = take(category.second.get());
            if (!names || !names->IsDictionary())
                continue;
            for (const auto& entry : *names->AsDictionary()) {
                const CPDF_Object* resource = take(entry.second.get());
                if (resource && resource->IsStream())
                    resources(resource->GetDict()->GetElement("Resources"), depth + 1);
            }
        }
    };
    std::function<void(const CPDF_Object*, int)> node = [&](const CPDF_Object* value, int depth) {
        const CPDF_Object* obj = take(value);
        const CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (!dict || depth > 64 || !seen.insert(dict).second)
            return;
        resources(dict->GetElement("Resources"), 0);
        take(dict->GetElement("Contents"));
        const CPDF_Object* kids = take(dict->GetElement("Kids"));
        for (int i = 0; kids && kids->IsArray() && i < kids->AsArray()->GetCount(); ++i)
            node(kids->AsArray()->GetElement(i), depth + 1);
    };
    std::function<void(const CPDF_Object*, int)> field = [&](const CPDF_Object* value, int depth) {
        const CPDF_Object* obj = take(value);
        const CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (!dict || depth > 32 || !seen.insert(dict).second)
            return;
        const CPDF_Object* kids = take(dict->GetElement("Kids"));
        for (int i = 0; kids && kids->IsArray() && i < kids->AsArray()->GetCount(); ++i)
            field(kids->AsArray()->GetElement(i), depth + 1);
    };
    const CPDF_Dictionary* root = doc->GetRoot();
    if (!root)
        return found;
    if (root->GetObjNum())
        found.insert(root->GetObjNum());
    node(root->GetElement("Pages"), 0);
    const CPDF_Object* form = take(root->GetElement("AcroForm"));
    const CPDF_Object* fields = form && form->IsDictionary() ? take(form->AsDictionary()->GetElement("Fields")) : nullptr;
    for (int i = 0; fields && fields->IsArray() && i < fields->AsArray()->GetCount(); ++i)
        field(fields->AsArray()->GetElement(i), 0);
    return found;
}

}  // namespace

CPDF_Creator::CPDF_Creator(CPDF_Document* doc) : m_pDocument(doc) {}

CPDF_Creator::~CPDF_Creator() = default;

const char* CPDF_Creator::ErrorText(Error error) {
    switch (error) {
        case Error::None:
            return "no error";
        case Error::NoDocument:
            return "no document to write";
        case Error::WriteFailed:
            return "the output could not be written";
        case Error::IncrementalNeedsValidFile:
            return "an incremental update is not possible: the file's cross-reference data was damaged "
                   "and had to be rebuilt; save the document in full instead";
        case Error::IncrementalNeedsOriginal:
            return "an incremental update needs a document loaded from a file";
        case Error::EncryptionFailed:
            return "the document could not be encrypted";
    }
    return "unknown error";
}

bool CPDF_Creator::SetFileVersion(int version) {
    if (version < 10 || version > 17)
        return false;
    m_FileVersion = version;
    return true;
}

void CPDF_Creator::RemoveSecurity() {
    m_bRemoveSecurity = true;
    m_bNewEncrypt = false;
    m_pNewEncryptDict = nullptr;
    m_pNewCrypto = nullptr;
    m_pNewIdArray = nullptr;
}

void CPDF_Creator::SetEncrypt(CPDF_Dictionary* encryptDict,
                              CPDF_CryptoHandler* cryptoHandler,
                              const CPDF_Array* idArray) {
    m_bNewEncrypt = encryptDict && cryptoHandler;
    m_pNewEncryptDict = encryptDict;
    m_pNewCrypto = cryptoHandler;
    m_pNewIdArray = idArray;
}

int CPDF_Creator::HeaderDigit() const {
    if (m_FileVersion >= 10 && m_FileVersion <= 17)
        return m_FileVersion % 10;
    CPDF_Parser* parser = ParserOf(m_pDocument);
    if (parser) {
        int v = parser->GetFileVersion();
        if (v >= 10 && v <= 17)
            return v % 10;
    }
    return 7;
}

void CPDF_Creator::SetupSecurity(bool incremental) {
    m_pCrypto = nullptr;
    m_pEncryptObj = nullptr;
    m_EncryptObjNum = 0;
    m_PlainObjNums.clear();
    const CPDF_Dictionary* trailer = TrailerOf(m_pDocument);
    CPDF_Parser* parser = ParserOf(m_pDocument);
    m_OldEncryptObjNum = parser ? parser->GetEncryptObjNum() : TrailerRef(trailer, "Encrypt");
    const CPDF_Object* oldEncrypt = parser ? parser->GetEncryptDict() : nullptr;
    if (incremental || (!m_bRemoveSecurity && !m_bNewEncrypt)) {
        // Keep the security the document was loaded with.
        if (parser && oldEncrypt && parser->GetCryptoHandler()) {
            m_pCrypto = parser->GetCryptoHandler();
            m_pEncryptObj = oldEncrypt;
            m_EncryptObjNum = m_OldEncryptObjNum;
        }
    } else if (m_bNewEncrypt) {
        m_pCrypto = m_pNewCrypto;
        m_pEncryptObj = m_pNewEncryptDict;
        m_EncryptObjNum = m_pNewEncryptDict->GetObjNum();
    }
    if (m_pEncryptObj)
        m_PlainObjNums = ReachableObjNums(m_pDocument, m_pEncryptObj, m_EncryptObjNum);
}

bool CPDF_Creator::IsPlainObject(FX_DWORD objnum, const CPDF_Object* obj) const {
    if (!m_pEncryptObj)
        return false;
    return obj == m_pEncryptObj || (objnum != 0 && m_PlainObjNums.count(objnum) != 0);
}

bool CPDF_Creator::Create(IFX_FileWrite* file, FX_DWORD flags) {
    m_Error = Error::None;
    if (!m_pDocument) {
        m_Error = Error::NoDocument;
        return false;
    }
    if (!file) {
        m_Error = Error::WriteFailed;
        return false;
    }
    m_Flags = flags;
    m_pBuf = std::make_unique<CPDF_WriteBuffer>(file);
    m_XRef.clear();
    m_ObjStmIndex.clear();
    m_ObjStmBody.clear();
    m_pIdArray.reset();
    bool ok = (flags & FPDFCREATE_INCREMENTAL) ? WriteIncremental()
                                               : WriteFull((flags & FPDFCREATE_OBJECTSTREAM) != 0);
    if (ok && !m_pBuf->Flush())
        ok = false;
    if (!ok && m_Error == Error::None)
        m_Error = Error::WriteFailed;
    if (m_pBuf->Failed())
        m_Error = Error::WriteFailed;
    m_pBuf.reset();
    m_XRef.clear();
    m_ObjStmBody.clear();
    m_ObjStmBody.shrink_to_fit();
    return ok && m_Error == Error::None;
}

bool CPDF_Creator::IsExcludedFromOutput(const CPDF_Object* obj) const {
    // The old file structure is rebuilt, never copied: its cross-reference and object streams,
    // and a linearisation dictionary whose offsets would no longer hold.
    if (obj->IsStream()) {
        const CPDF_Dictionary* dict = obj->GetDict();
        return IsNamed(dict, "Type", "XRef") || IsNamed(dict, "Type", "ObjStm");
    }
    if (obj->IsDictionary() && !(m_Flags & FPDFCREATE_INCREMENTAL)) {
        const CPDF_Dictionary* dict = obj->AsDictionary();
        return dict->KeyExist("Linearized") && dict->GetCount() <= 12 && !dict->KeyExist("Type");
    }
    return false;
}

bool CPDF_Creator::CanGoInObjectStream(FX_DWORD objnum, const CPDF_Object* obj) const {
    if (obj->IsStream() || obj->GetGenNum() != 0)
        return false;
    if (objnum == m_EncryptObjNum || IsPlainObject(objnum, obj))
        return false;
    if (obj->IsDictionary() && PDF_IsSignatureDict(obj->AsDictionary()))
        return false;
    return true;
}

bool CPDF_Creator::WriteStreamObject(FX_DWORD objnum, FX_DWORD gennum, const CPDF_Stream* stream) {
    const CPDF_Dictionary* dict = stream->GetDict();
    const uint8_t* data = stream->GetRawData();
    size_t size = stream->GetRawSize();
    CFX_ByteString decrypted;
    CFX_ByteString encrypted;
    CPDF_CryptoHandler* source = stream->GetCryptoHandler();
    CPDF_CryptoHandler* target = IsPlainObject(objnum, stream) ? nullptr : m_pCrypto;
    const bool sameKey =
        source && source == target && objnum == stream->GetObjNum() && gennum == stream->GetGenNum();
    // Full saves write streams without a filter Flate-compressed; packed saves also recompress
    // Flate. Incremental updates write every stream as it is.
    const bool full = !(m_Flags & FPDFCREATE_INCREMENTAL);
    const bool repack = (m_Flags & FPDFCREATE_COMPRESS) != 0;
    const bool mayPack = full && MayPack(dict, size) && (repack || IsUnfiltered(dict));
    // Packing works on the plain bytes: encrypted ones are decrypted first, even under the same
    // key, and encrypted again after.
    if (source && size > 0 && (!sameKey || mayPack)) {
        if (!source->DecryptStreamData(stream->GetObjNum(), stream->GetGenNum(), dict, data, size, &decrypted)) {
            m_Error = Error::EncryptionFailed;
            return false;
        }
        data = decrypted.raw_str();
        size = decrypted.GetLength();
    }
    std::vector<uint8_t> packed;
    std::unique_ptr<CPDF_Dictionary> packedDict;
    const bool isPacked =
        mayPack && PackStream(dict, data, size, repack ? 9 : kPlainFlateLevel, repack, packed, packedDict);
    if (isPacked) {
        data = packed.data();
        size = packed.size();
        if (packedDict)
            dict = packedDict.get();
    }
    if (sameKey && !isPacked) {
        // Nothing gained: the stored bytes go out as they were.
        data = stream->GetRawData();
        size = stream->GetRawSize();
    } else if (target && size > 0) {
        if (!target->EncryptStreamData(objnum, gennum, dict, data, size, &encrypted)) {
            m_Error = Error::EncryptionFailed;
            return false;
        }
        data = encrypted.raw_str();
        size = encrypted.GetLength();
    }
    std::string& out = m_pBuf->Raw();
    AppendObjectHeader(out, objnum, gennum);
    CPDF_StringCrypt crypt{target, objnum, gennum};
    PDF_SerializeStreamDict(out, dict, size, crypt);
    out += "stream\r\n";
    m_pBuf->Append(data, size);
    m_pBuf->Append("\r\nendstream\r\nendobj\r\n", 21);
    return !m_pBuf->Failed();
}

bool CPDF_Creator::WriteIndirectObject(FX_DWORD objnum, const CPDF_Object* obj) {
    const FX_DWORD gennum = obj->GetGenNum();
    XRefEntry& entry = m_XRef[objnum];
    entry.type = 1;
    entry.field2 = m_pBuf->GetOffset();
    entry.field3 = gennum;
    if (obj->IsStream())
        return WriteStreamObject(objnum, gennum, obj->AsStream());

    std::string& out = m_pBuf->Raw();
    const size_t start = out.size();
    AppendObjectHeader(out, objnum, gennum);
    // The /Encrypt dictionary and what it reaches are never encrypted.
    const bool plain = (objnum == m_EncryptObjNum && m_EncryptObjNum != 0) || IsPlainObject(objnum, obj);
    CPDF_StringCrypt crypt{plain ? nullptr : m_pCrypto, objnum, gennum};
    const size_t bodyStart = out.size();
    PDF_SerializeObject(out, obj, crypt);
    if (obj->IsDictionary() && PDF_IsSignatureValueDict(obj->AsDictionary())) {
        // A signer patches /ByteRange and /Contents in place and looks for them near the start
        // of the object: move them to the front when other entries push them too far.
        size_t rangePos = out.find("/ByteRange", bodyStart);
        size_t contentsPos = out.find("/Contents", bodyStart);
        size_t limit = start + 4096;
        if ((rangePos != std::string::npos && rangePos > limit) ||
            (contentsPos != std::string::npos && contentsPos > limit)) {
            const CPDF_Dictionary* dict = obj->AsDictionary();
            CPDF_Dictionary reordered;
            for (const char* key : {"Type", "Filter", "SubFilter", "ByteRange", "Contents"}) {
                if (const CPDF_Object* v = dict->GetElement(key))
                    reordered.AddParsed(key, v->Clone());
            }
            for (const auto& e : *dict) {
                if (!reordered.KeyExist(e.first) && e.second)
                    reordered.AddParsed(e.first, e.second->Clone());
            }
            out.resize(bodyStart);
            PDF_SerializeObject(out, &reordered, crypt);
        }
    }
    out += "\r\nendobj\r\n";
    m_pBuf->Check();
    return !m_pBuf->Failed();
}

bool CPDF_Creator::AddToObjectStream(FX_DWORD objnum, const CPDF_Object* obj) {
    const size_t start = m_ObjStmBody.size();
    PDF_SerializeObject(m_ObjStmBody, obj);
    const size_t length = m_ObjStmBody.size() - start;
    if (length < kLargeObjectBytes) {
        m_ObjStmIndex.emplace_back(objnum, start);
        m_ObjStmBody.push_back('\n');
        if (m_ObjStmIndex.size() >= kObjectsPerStream)
            FlushObjectStream();
        return true;
    }
    // A large object (a long string, a long array) gains little from the object stream's
    // shared overhead and costs most of the save's time to compress: it goes out on its own,
    // as it is. Its text is written as serialised unless its strings must be encrypted.
    if (m_pCrypto) {
        m_ObjStmBody.resize(start);
        return WriteIndirectObject(objnum, obj);
    }
    XRefEntry& entry = m_XRef[objnum];
    entry.type = 1;
    entry.field2 = m_pBuf->GetOffset();
    entry.field3 = obj->GetGenNum();
    std::string& out = m_pBuf->Raw();
    AppendObjectHeader(out, objnum, obj->GetGenNum());
    m_pBuf->Check();
    m_pBuf->Append(m_ObjStmBody.data() + start, length);
    m_pBuf->Append("\r\nendobj\r\n", 10);
    m_ObjStmBody.resize(start);
    if (m_ObjStmBody.capacity() > CPDF_WriteBuffer::kFlushSize && start < CPDF_WriteBuffer::kFlushSize)
        m_ObjStmBody.shrink_to_fit();
    return !m_pBuf->Failed();
}

void CPDF_Creator::FlushObjectStream() {
    if (m_ObjStmIndex.empty())
        return;
    const FX_DWORD stmNum = m_NextObjNum++;
    std::string header;
    for (size_t i = 0; i < m_ObjStmIndex.size(); ++i) {
        if (i)
            header.push_back(' ');
        PDF_AppendInteger(header, m_ObjStmIndex[i].first);
        header.push_back(' ');
        PDF_AppendInteger(header, static_cast<int64_t>(m_ObjStmIndex[i].second));
        XRefEntry& entry = m_XRef[m_ObjStmIndex[i].first];
        entry.type = 2;
        entry.field2 = stmNum;
        entry.field3 = static_cast<uint32_t>(i);
    }
    header.push_back('\n');
    const size_t first = header.size();
    // The index and the objects are compressed as one without being joined, and the objects'
    // text goes before the stream is written: a large entry is held once at a time.
    std::vector<uint8_t> packed = FX_FlateEncode(FX_ByteSpan(header), FX_ByteSpan(m_ObjStmBody), FlateLevel());
    if (m_ObjStmBody.capacity() > CPDF_WriteBuffer::kFlushSize)
        std::string().swap(m_ObjStmBody);
    else
        m_ObjStmBody.clear();

    CPDF_Dictionary dict;
    dict.AddParsed("Type", std::make_unique<CPDF_Name>("ObjStm"));
    dict.AddParsed("N", std::make_unique<CPDF_Number>(static_cast<int>(m_ObjStmIndex.size())));
    dict.AddParsed("First", std::make_unique<CPDF_Number>(static_cast<int>(first)));
    dict.AddParsed("Filter", std::make_unique<CPDF_Name>("FlateDecode"));
    CPDF_Stream stream(std::move(packed), std::unique_ptr<CPDF_Dictionary>(dict.CloneDictionary()));
    stream.SetObjNum(stmNum);
    WriteIndirectObject(stmNum, &stream);
    stream.SetObjNum(0);
    m_ObjStmIndex.clear();
}

void CPDF_Creator::WriteTrailerEntries(std::string& out, FX_DWORD size, uint64_t prev, bool hasPrev) {
    const CPDF_Dictionary* trailer = TrailerOf(m_pDocument);
    out += "/Size ";
    PDF_AppendInteger(out, size);
    const CPDF_Dictionary* root = m_pDocument->GetRoot();
    if (root && root->GetObjNum()) {
        out += "/Root ";
        PDF_AppendInteger(out, root->GetObjNum());
        out.push_back(' ');
        PDF_AppendInteger(out, root->GetGenNum());
        out += " R";
    }
    FX_DWORD infoGen = 0;
    FX_DWORD infoNum = m_pDocument->GetInfoObjNum();
    if (!infoNum)
        infoNum = TrailerRef(trailer, "Info", &infoGen);
    if (infoNum && m_pDocument->GetIndirectObject(infoNum)) {
        infoGen = m_pDocument->GetIndirectObject(infoNum)->GetGenNum();
        out += "/Info ";
        PDF_AppendInteger(out, infoNum);
        out.push_back(' ');
        PDF_AppendInteger(out, infoGen);
        out += " R";
    }
    if (m_pEncryptObj) {
        out += "/Encrypt";
        if (m_EncryptObjNum) {
            out.push_back(' ');
            PDF_AppendInteger(out, m_EncryptObjNum);
            out += " 0 R";
        } else {
            PDF_SerializeObject(out, m_pEncryptObj);
        }
    }
    AppendIdArray(out, m_pIdArray.get());
    if (hasPrev) {
        out += "/Prev ";
        PDF_AppendInteger(out, static_cast<int64_t>(prev));
    }
}

void CPDF_Creator::WriteXRefTable(const std::vector<std::pair<FX_DWORD, XRefEntry>>& entries, bool full) {
    std::string& out = m_pBuf->Raw();
    out += "xref\r\n";
    char line[24];
    size_t i = 0;
    while (i < entries.size()) {
        size_t j = i + 1;
        if (full) {
            j = entries.size();
        } else {
            while (j < entries.size() && entries[j].first == entries[j - 1].first + 1)
                ++j;
        }
        PDF_AppendInteger(out, entries[i].first);
        out.push_back(' ');
        PDF_AppendInteger(out, static_cast<int64_t>(j - i));
        out += "\r\n";
        for (size_t k = i; k < j; ++k) {
            const XRefEntry& e = entries[k].second;
            uint64_t offset = e.field2;
            uint32_t gen = e.field3;
            char kind = e.type == 1 ? 'n' : 'f';
            // 10-digit offset, 5-digit generation, kind, CR LF: 20 bytes.
            snprintf(line, sizeof(line), "%010llu %05u %c\r\n", static_cast<unsigned long long>(offset),
                     gen > 65535 ? 65535u : gen, kind);
            out.append(line, 20);
        }
        m_pBuf->Check();
        i = j;
    }
}

bool CPDF_Creator::WriteXRefStream(const std::vector<std::pair<FX_DWORD, XRefEntry>>& entries,
                                   FX_DWORD xrefObjNum,
                                   FX_DWORD size,
                                   uint64_t prev,
                                   bool hasPrev,
                                   bool fullRange) {
    uint64_t maxField2 = 0;
    uint32_t maxField3 = 0;
    for (const auto& e : entries) {
        maxField2 = std::max(maxField2, e.second.field2);
        maxField3 = std::max(maxField3, e.second.field3);
    }
    int w2 = 1;
    while (w2 < 8 && (maxField2 >> (8 * w2)) != 0)
        ++w2;
    int w3 = 1;
    while (w3 < 4 && (maxField3 >> (8 * w3)) != 0)
        ++w3;
    std::string rows;
    rows.reserve(entries.size() * (1 + w2 + w3));
    std::string index;
    size_t i = 0;
    while (i < entries.size()) {
        size_t j = i + 1;
        if (fullRange) {
            j = entries.size();
        } else {
            while (j < entries.size() && entries[j].first == entries[j - 1].first + 1)
                ++j;
        }
        index.push_back(' ');
        PDF_AppendInteger(index, entries[i].first);
        index.push_back(' ');
        PDF_AppendInteger(index, static_cast<int64_t>(j - i));
        for (size_t k = i; k < j; ++k) {
            const XRefEntry& e = entries[k].second;
            rows.push_back(static_cast<char>(e.type));
            for (int b = w2 - 1; b >= 0; --b)
                rows.push_back(static_cast<char>((e.field2 >> (8 * b)) & 0xFF));
            for (int b = w3 - 1; b >= 0; --b)
                rows.push_back(static_cast<char>((e.field3 >> (8 * b)) & 0xFF));
        }
        i = j;
    }
    // Full saves store each row as its difference from the row above (PNG "Up"): offsets that
    // grow slowly and runs of free entries then compress to almost nothing.
    const int columns = 1 + w2 + w3;
    const bool predicted = !(m_Flags & FPDFCREATE_INCREMENTAL);
    std::vector<uint8_t> predictedRows;
    if (predicted) {
        FX_DecodeParams params;
        params.Predictor = 12;
        params.Columns = columns;
        predictedRows = FX_PredictorEncode(FX_ByteSpan(rows), params);
    }
    std::vector<uint8_t> packed = FX_FlateEncode(
        predicted ? FX_ByteSpan(predictedRows.data(), predictedRows.size()) : FX_ByteSpan(rows), FlateLevel());

    std::string& out = m_pBuf->Raw();
    AppendObjectHeader(out, xrefObjNum, 0);
    out += "<</Type /XRef/W [ 1 ";
    PDF_AppendInteger(out, w2);
    out.push_back(' ');
    PDF_AppendInteger(out, w3);
    out += "]";
    if (!fullRange) {
        out += "/Index [";
        out += index;
        out += "]";
    }
    WriteTrailerEntries(out, size, prev, hasPrev);
    out += "/Filter /FlateDecode";
    if (predicted) {
        out += "/DecodeParms <</Columns ";
        PDF_AppendInteger(out, columns);
        out += "/Predictor 12>>";
    }
    out += "/Length ";
    PDF_AppendInteger(out, static_cast<int64_t>(packed.size()));
    out += ">>stream\r\n";
    m_pBuf->Append(packed.data(), packed.size());
    m_pBuf->Append("\r\nendstream\r\nendobj\r\n", 21);
    return !m_pBuf->Failed();
}

bool CPDF_Creator::WriteFull(bool objectStreams) {
    // A page tree the loader had to mend (loops, missing or repeated kids, wrong counts) is
    // written as the page list the document shows, one level deep with true counts.
    if (m_pDocument->IsPageTreeRepaired() && m_pDocument->GetPageCount() > 0) {
        const CPDF_Dictionary* catalog = m_pDocument->GetRoot();
        const CPDF_Dictionary* pagesRoot = catalog ? catalog->GetDictBy("Pages") : nullptr;
        if (!pagesRoot || pagesRoot != m_pDocument->GetPage(0)) {
            RebuildFlatPageTree(m_pDocument);
            m_pDocument->ReloadPages();
        }
    }
    SetupSecurity(false);

    std::string& head = m_pBuf->Raw();
    head += "%PDF-1.";
    // Object streams and the cross-reference stream are PDF 1.5.
    head.push_back(static_cast<char>('0' + (objectStreams ? std::max(5, HeaderDigit()) : HeaderDigit())));
    head += "\r\n";
    if (m_Flags & FPDFCREATE_BINARYCOMMENT)
        head += "%\xE2\xE3\xCF\xD3\r\n";
    head += kHeaderComment;

    std::vector<FX_DWORD> objnums = m_pDocument->GetLiveObjNums();
    // New objects (object streams, the cross-reference stream) take numbers above every number
    // the file used, defined or only referenced, and above its /Size: a reference to a missing
    // object must stay dangling (null) rather than point at one of ours.
    FX_DWORD maxNum = m_pDocument->GetLastObjNum();
    if (!objnums.empty())
        maxNum = std::max(maxNum, objnums.back());
    if (const CPDF_Dictionary* trailer = TrailerOf(m_pDocument)) {
        const int declared = trailer->GetIntegerBy("Size");
        if (declared > 0 && static_cast<FX_DWORD>(declared) <= kPDF_MaxObjNum + 1)
            maxNum = std::max(maxNum, static_cast<FX_DWORD>(declared) - 1);
    }
    for (FX_DWORD objnum : objnums) {
        ForEachReference(m_pDocument->GetIndirectObject(objnum), [&](FX_DWORD num) {
            if (num <= kPDF_MaxObjNum)
                maxNum = std::max(maxNum, num);
        });
    }
    m_NextObjNum = maxNum + 1;
    // A direct /Encrypt dictionary of new security is written as an object of its own.
    if (m_pEncryptObj && m_EncryptObjNum == 0)
        m_EncryptObjNum = m_NextObjNum++;

    // /ID: the given array, else the file's, else a new one.
    if (m_bNewEncrypt && m_pNewIdArray) {
        m_pIdArray = m_pNewIdArray->CloneArray();
    } else if (const CPDF_Array* ids = m_pDocument->GetIDArray(); ids && ids->GetCount() >= 1 &&
                                                                  ids->GetElementValue(0) &&
                                                                  ids->GetElementValue(0)->IsString()) {
        m_pIdArray = ids->CloneArray();
    } else if (m_pEncryptObj && !m_bNewEncrypt) {
        // Kept security whose key was made with no identifier: the file keeps an empty one, the
        // identifier every reader derives that key with.
        m_pIdArray = std::make_unique<CPDF_Array>();
        m_pIdArray->AddParsed(std::make_unique<CPDF_String>(CFX_ByteString(), true));
        m_pIdArray->AddParsed(std::make_unique<CPDF_String>(CFX_ByteString(), true));
    } else {
        CFX_ByteString id = GenerateFileID(m_EncryptObjNum, m_pDocument->GetLastObjNum());
        m_pIdArray = std::make_unique<CPDF_Array>();
        m_pIdArray->AddParsed(std::make_unique<CPDF_String>(id, true));
        m_pIdArray->AddParsed(std::make_unique<CPDF_String>(id, true));
    }

    const bool dropOldEncrypt =
        (m_bRemoveSecurity || m_bNewEncrypt) && m_OldEncryptObjNum && m_OldEncryptObjNum != m_EncryptObjNum;
    // Only what the new trailer reaches is written: replaced content, removed comments and the
    // objects of earlier revisions stay out of the file.
    std::set<FX_DWORD> reachable;
    if (const CPDF_Dictionary* root = m_pDocument->GetRoot())
        reachable = ReachableObjNums(m_pDocument, root, root->GetObjNum());
    FX_DWORD infoNum = m_pDocument->GetInfoObjNum();
    if (!infoNum)
        infoNum = TrailerRef(TrailerOf(m_pDocument), "Info");
    if (infoNum && m_pDocument->GetIndirectObject(infoNum)) {
        const std::set<FX_DWORD> info =
            ReachableObjNums(m_pDocument, m_pDocument->GetIndirectObject(infoNum), infoNum);
        reachable.insert(info.begin(), info.end());
    }
    if (m_pEncryptObj) {
        const std::set<FX_DWORD> encrypt = ReachableObjNums(m_pDocument, m_pEncryptObj, m_EncryptObjNum);
        reachable.insert(encrypt.begin(), encrypt.end());
    }
    auto written = [&](FX_DWORD objnum) -> const CPDF_Object* {
        if (objnum == 0 || (dropOldEncrypt && objnum == m_OldEncryptObjNum))
            return nullptr;
        if (!reachable.empty() && !reachable.count(objnum))
            return nullptr;
        const CPDF_Object* obj = m_pDocument->GetIndirectObject(objnum);
        return obj && !IsExcludedFromOutput(obj) ? obj : nullptr;
    };
    // With object streams the page structure comes first, in streams of its own.
    std::set<FX_DWORD> grouped;
    if (objectStreams) {
        const std::set<FX_DWORD> structure = PageStructureObjNums(m_pDocument);
        for (FX_DWORD objnum : objnums) {
            const CPDF_Object* obj = structure.count(objnum) ? written(objnum) : nullptr;
            if (!obj || !CanGoInObjectStream(objnum, obj))
                continue;
            grouped.insert(objnum);
            if (!AddToObjectStream(objnum, obj))
                return false;
        }
        FlushObjectStream();
    }
    for (FX_DWORD objnum : objnums) {
        const CPDF_Object* obj = written(objnum);
        if (!obj || grouped.count(objnum))
            continue;
        if (objectStreams && CanGoInObjectStream(objnum, obj)) {
            if (!AddToObjectStream(objnum, obj))
                return false;
        } else if (!WriteIndirectObject(objnum, obj)) {
            return false;
        }
        if (m_pBuf->Failed())
            return false;
    }
    FlushObjectStream();
    if (m_pEncryptObj && !m_XRef.count(m_EncryptObjNum)) {
        if (!WriteIndirectObject(m_EncryptObjNum, m_pEncryptObj))
            return false;
        // WriteIndirectObject takes the object's own generation; a direct dictionary has 0.
    }

    const FX_DWORD xrefNum = objectStreams ? m_NextObjNum++ : 0;
    const FX_DWORD size = objectStreams ? xrefNum + 1 : (m_XRef.empty() ? 1 : m_XRef.rbegin()->first + 1);
    // Every number from 0 to size - 1, free entries linked in a list that starts at 0.
    std::vector<std::pair<FX_DWORD, XRefEntry>> entries;
    entries.reserve(size);
    for (FX_DWORD n = 0; n < size; ++n) {
        auto it = m_XRef.find(n);
        entries.emplace_back(n, it != m_XRef.end() ? it->second : XRefEntry());
    }
    FX_DWORD nextFree = 0;
    for (FX_DWORD n = size; n-- > 0;) {
        XRefEntry& e = entries[n].second;
        if (e.type != 0 || (objectStreams && n == xrefNum))
            continue;
        e.field2 = nextFree;
        e.field3 = n == 0 ? 65535 : 0;
        nextFree = n;
    }
    const uint64_t xrefOffset = m_pBuf->GetOffset();
    if (objectStreams) {
        entries[xrefNum].second.type = 1;
        entries[xrefNum].second.field2 = xrefOffset;
        entries[xrefNum].second.field3 = 0;
        if (!WriteXRefStream(entries, xrefNum, size, 0, false, true))
            return false;
    } else {
        WriteXRefTable(entries, true);
        std::string& out = m_pBuf->Raw();
        out += "trailer\r\n<<";
        WriteTrailerEntries(out, size, 0, false);
        out += ">>\r\n";
    }
    std::string& out = m_pBuf->Raw();
    out += "startxref\r\n";
    PDF_AppendInteger(out, static_cast<int64_t>(xrefOffset));
    out += "\r\n%%EOF\r\n";
    return !m_pBuf->Failed();
}

bool CPDF_Creator::WriteIncremental() {
    CPDF_Parser* parser = ParserOf(m_pDocument);
    const uint8_t* original = parser ? parser->GetFileData() : nullptr;
    const size_t originalSize = parser ? parser->GetFileSize() : 0;
    if (!parser || !original || originalSize == 0) {
        m_Error = Error::IncrementalNeedsOriginal;
        return false;
    }
    int64_t prev = FindLastStartXRef(original, originalSize);
    if (prev < 0)
        prev = parser->GetLastXRefOffset();
    if (parser->IsXRefRebuilt() || prev <= 0 || static_cast<uint64_t>(prev) >= originalSize) {
        m_Error = Error::IncrementalNeedsValidFile;
        return false;
    }
    SetupSecurity(true);
    const CPDF_Dictionary* trailer = TrailerOf(m_pDocument);
    const bool tableForm = !parser->IsLastXRefStream();

    // The ID keeps its first string; the second one marks this revision.
    CFX_ByteString id0;
    if (const CPDF_Array* ids = m_pDocument->GetIDArray())
        id0 = ids->GetStringAt(0);
    CFX_ByteString id1 = GenerateFileID(m_EncryptObjNum, m_pDocument->GetLastObjNum());
    // The key of kept security was made with the first identifier as the file had it: a file
    // without one keeps it empty.
    if (id0.IsEmpty() && !m_pEncryptObj)
        id0 = id1;
    m_pIdArray = std::make_unique<CPDF_Array>();
    m_pIdArray->AddParsed(std::make_unique<CPDF_String>(id0, true));
    m_pIdArray->AddParsed(std::make_unique<CPDF_String>(id1, true));

    // The loaded bytes go file to file when the loaded file is still unchanged; should it
    // change while being copied, the copy cannot be trusted and the save fails.
    const int source = parser->GetUnchangedSourceHandle();
    m_pBuf->AppendFileBytes(source, original, originalSize);
    if (source >= 0 && parser->GetUnchangedSourceHandle() != source) {
        m_Error = Error::WriteFailed;
        return false;
    }
    const uint8_t last = original[originalSize - 1];
    if (last != '\n' && last != '\r')
        m_pBuf->Append("\r\n", 2);

    std::set<FX_DWORD> changed = m_pDocument->GetModifiedObjNums();
    for (FX_DWORD n : m_pDocument->GetNewObjNums())
        changed.insert(n);
    for (FX_DWORD objnum : changed) {
        if (objnum == 0)
            continue;
        const CPDF_Object* obj = m_pDocument->GetIndirectObject(objnum);
        if (!obj || IsExcludedFromOutput(obj))
            continue;
        if (!WriteIndirectObject(objnum, obj))
            return false;
    }
    for (FX_DWORD objnum : m_pDocument->GetDeletedObjNums()) {
        if (objnum == 0 || m_XRef.count(objnum) || m_pDocument->IsNewObject(objnum))
            continue;
        XRefEntry& e = m_XRef[objnum];
        e.type = 0;
        e.field2 = 0;
        e.field3 = 1;
    }

    FX_DWORD size = static_cast<FX_DWORD>(std::max(0, trailer ? trailer->GetIntegerBy("Size") : 0));
    size = std::max<FX_DWORD>(size, m_pDocument->GetLastObjNum() + 1);
    if (!m_XRef.empty())
        size = std::max<FX_DWORD>(size, m_XRef.rbegin()->first + 1);
    const uint64_t xrefOffset = m_pBuf->GetOffset();
    if (tableForm) {
        std::vector<std::pair<FX_DWORD, XRefEntry>> entries(m_XRef.begin(), m_XRef.end());
        if (entries.empty()) {
            // An update without objects still needs a section; entry 0 is always free.
            XRefEntry head;
            head.field3 = 65535;
            entries.emplace_back(0, head);
        }
        WriteXRefTable(entries, false);
        std::string& out = m_pBuf->Raw();
        out += "trailer\r\n<<";
        WriteTrailerEntries(out, size, static_cast<uint64_t>(prev), true);
        out += ">>\r\n";
    } else {
        const FX_DWORD xrefNum = size;
        size = xrefNum + 1;
        XRefEntry self;
        self.type = 1;
        self.field2 = xrefOffset;
        m_XRef[xrefNum] = self;
        std::vector<std::pair<FX_DWORD, XRefEntry>> entries(m_XRef.begin(), m_XRef.end());
        if (!WriteXRefStream(entries, xrefNum, size, static_cast<uint64_t>(prev), true, false))
            return false;
    }
    std::string& out = m_pBuf->Raw();
    out += "startxref\r\n";
    PDF_AppendInteger(out, static_cast<int64_t>(xrefOffset));
    out += "\r\n%%EOF\r\n";
    return !m_pBuf->Failed();
}
