/*
 * Loads a PDF into one shared byte buffer, m_pFile, and turns object numbers into parsed objects.
 * The StartParse variants read, map or copy the bytes and end in ParseLoaded, which locates the
 * cross-reference data, sets up encryption and checks the document root, falling back to a scan of
 * the file when the table leads nowhere. After that, ParseIndirectObject looks a number up in
 * m_XRef and parses it either at its file offset or out of a decoded object stream kept in
 * m_ObjectStreams. PeekObjectKind takes a similar route to tell an object's kind from the raw
 * bytes without building it.
 */
#include "engine/parser/cpdf_parser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/fx_largebuffer.h"
#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_parser_limits.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_syntax_parser.h"

using namespace cpdf_parser_internal;

namespace {

// A null path becomes the empty string, so callers need no check of their own.
std::string WideToUTF8(const wchar_t* path) {
    return CFX_WideString(path ? path : L"").UTF8Encode().str();
}

}  // namespace

CPDF_Parser::CPDF_Parser() = default;

CPDF_Parser::~CPDF_Parser() {
    // Objects of the trailer reference the holder only; nothing else to do.
}

// ---- Loading -----------------------------------------------------------------------------------

CPDF_Parser::Error CPDF_Parser::StartParse(const char* utf8Path) {
    std::unique_ptr<IFX_FileRead> file = FX_CreateFileRead(utf8Path);
    if (!file)
        return FILE_ERROR;
    Error e = StartParse(file.get());
    // Any result but FILE_ERROR means the bytes were loaded, so the path is kept even when their
    // content then fails to parse.
    if (e != FILE_ERROR)
        m_FilePath = CFX_ByteString(utf8Path);
    return e;
}

CPDF_Parser::Error CPDF_Parser::StartParse(const wchar_t* path) {
    std::string utf8 = WideToUTF8(path);
    return StartParse(utf8.c_str());
}

// The reader is borrowed, not owned: its bytes are all copied into a new buffer before parsing
// starts. m_pFile is replaced only once the whole read has succeeded, so a FILE_ERROR from here
// leaves the previous buffer in place.
CPDF_Parser::Error CPDF_Parser::StartParse(IFX_FileRead* file) {
    if (!file)
        return FILE_ERROR;
    // The file's identity before reading: if it still holds after the read, a save can copy
    // the loaded bytes from the file itself.
    CFX_SourceFile::Identity identity;
    const int handle = file->GetNativeHandle();
    const bool identified = CFX_SourceFile::ReadIdentity(handle, &identity);
    FX_FILESIZE size = file->GetSize();
    // Negative sizes and anything above 2^40 bytes (1 TiB) are refused before the size is used for
    // an allocation.
    if (size < 0 || static_cast<uint64_t>(size) > (uint64_t(1) << 40))
        return FILE_ERROR;
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    try {
        // Room for the whole file, its pages advised large; the read fills it, nothing zeroes it.
        bytes->bytes.reserve(static_cast<size_t>(size));
        FX_AdviseLargeBuffer(bytes->bytes.data(), bytes->bytes.capacity());
        // Stays within the capacity reserved above, so the buffer does not move and the pages just
        // advised are the ones that get filled.
        bytes->bytes.resize(static_cast<size_t>(size));
    } catch (...) {
        return FILE_ERROR;
    }
    // Read in blocks so that a block reader with a small buffer works too.
    constexpr size_t kBlock = size_t(4) << 20;
    // A 10 MiB file is read as blocks of 4, 4 and 2 MiB. An empty file skips the loop and is
    // turned down later by ParseLoaded with FORMAT_ERROR.
    for (size_t done = 0; done < bytes->bytes.size();) {
        size_t n = std::min(kBlock, bytes->bytes.size() - done);
        if (!file->ReadBlock(bytes->bytes.data() + done, static_cast<FX_FILESIZE>(done), n))
            return FILE_ERROR;
        done += n;
    }
    if (identified)
        bytes->source.Attach(handle, identity, bytes->bytes.size());
    m_pFile = std::move(bytes);
    return ParseLoaded();
}

// Maps files of 4 MiB and more and reads smaller ones into memory. A mapping that fails is no
// error: the file is then read as in StartParse.
CPDF_Parser::Error CPDF_Parser::StartParseMapped(const char* utf8Path) {
    // Below a few megabytes reading costs less than setting up and tearing down a mapping.
    constexpr FX_FILESIZE kMapFrom = FX_FILESIZE(4) << 20;
    std::unique_ptr<IFX_FileRead> file = FX_CreateFileRead(utf8Path);
    // A negative size also takes this branch, and StartParse then answers it with FILE_ERROR.
    if (!file || file->GetSize() < kMapFrom) {
        const Error e = file ? StartParse(file.get()) : FILE_ERROR;
        if (e != FILE_ERROR)
            m_FilePath = CFX_ByteString(utf8Path);
        return e;
    }
    // The reader served only to learn the size; it is closed before the file is mapped.
    file.reset();
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    if (!bytes->Map(utf8Path))
        return StartParse(utf8Path);
    m_pFile = std::move(bytes);
    m_FilePath = CFX_ByteString(utf8Path);
    return ParseLoaded();
}

// Like StartParseMapped but without the size threshold: mapping is tried first for a file of any
// size, and reading is the fallback.
CPDF_Parser::Error CPDF_Parser::StartParseMappedToRead(const char* utf8Path) {
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    if (!utf8Path || !bytes->Map(utf8Path))
        return StartParse(utf8Path);
    m_pFile = std::move(bytes);
    m_FilePath = CFX_ByteString(utf8Path);
    return ParseLoaded();
}

CPDF_Parser::Error CPDF_Parser::StartParseMemory(const void* data, size_t size) {
    // A null pointer is accepted only together with size 0; that gives an empty buffer, which
    // ParseLoaded reports as FORMAT_ERROR.
    if (!data && size)
        return FILE_ERROR;
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    if (size)
        bytes->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_pFile = std::move(bytes);
    return ParseLoaded();
}

const uint8_t* CPDF_Parser::GetFileData() const {
    return m_pFile ? m_pFile->data() : nullptr;
}

size_t CPDF_Parser::GetFileSize() const {
    return m_pFile ? m_pFile->size() : 0;
}

int CPDF_Parser::GetUnchangedSourceHandle() const {
    return m_pFile ? m_pFile->source.UnchangedHandle() : -1;
}

// Sets m_HeaderOffset to the first "%PDF-" and m_FileVersion to ten times the major digit plus the
// minor one, so "%PDF-1.7" gives 17. A header whose version does not read as digit, dot, digit
// still counts as found, with version 0.
bool CPDF_Parser::FindHeader() {
    const CPDF_SharedBytes& b = *m_pFile;
    size_t limit = std::min<size_t>(b.size(), 1024);
    CPDF_SyntaxParser syntax(b.data(), b.size());
    size_t pos = syntax.Find("%PDF-", 5, 0);
    // As limit is at most 1024, the second half of the test comes down to pos > 65536: junk of up
    // to 64 KiB before the header is tolerated.
    if (pos == CPDF_SyntaxParser::npos || (pos >= limit && pos > 64 * 1024))
        return false;
    m_HeaderOffset = pos;
    m_FileVersion = 0;
    size_t p = pos + 5;
    if (p + 2 < b.size() + 0 && IsDigit(b[p]) && b[p + 1] == '.' && p + 2 < b.size() && IsDigit(b[p + 2]))
        m_FileVersion = (b[p] - '0') * 10 + (b[p + 2] - '0');
    return true;
}

// Returns the offset written after the last "startxref" in the file, or -1. The last one counts
// because an incremental update appends its own cross-reference section and startxref at the end.
FX_FILESIZE CPDF_Parser::FindStartXRef() const {
    const CPDF_SharedBytes& b = *m_pFile;
    static const char kKey[] = "startxref";
    const size_t keyLen = 9;
    if (b.size() < keyLen)
        return -1;
    // Search backwards from the end.
    for (size_t i = b.size() - keyLen + 1; i-- > 0;) {
        if (b[i] == 's' && memcmp(b.data() + i, kKey, keyLen) == 0) {
            CPDF_SyntaxParser syntax(b.data(), b.size());
            syntax.SetPos(i + keyLen);
            uint64_t offset;
            if (syntax.ReadUnsigned(offset) && offset < b.size())
                return static_cast<FX_FILESIZE>(offset);
            // The search does not go on to an earlier "startxref" when the last one has no usable
            // offset; ParseLoaded answers -1 with a rebuild.
            return -1;
        }
    }
    return -1;
}

// Common end of the StartParse variants; m_pFile must be set before the call. The steps depend on
// each other: the cross-reference table and trailer come first, then encryption, then the root
// check. RebuildCrossRef is the fallback at two points, when the table cannot be loaded and when
// it loads but does not lead to a usable root.
CPDF_Parser::Error CPDF_Parser::ParseLoaded() {
    m_XRef.clear();
    m_pTrailer.reset();
    m_ObjectStreams.clear();
    m_bXRefRebuilt = false;
    if (!m_pFile || m_pFile->empty())
        return FORMAT_ERROR;
    if (!FindHeader()) {
        // No header: read whatever objects the file holds (repair decides whether any are usable).
        m_HeaderOffset = 0;
        m_FileVersion = 0;
    }

    // Linearised files carry a hint dictionary as the first object.
    {
        CPDF_SyntaxParser syntax(m_pFile->data(), m_pFile->size(), m_pHolder);
        syntax.SetPos(m_HeaderOffset + 5);
        // Takes the rest of the header word, such as "1.7", so that the next tokens can be the "N
        // G obj" of the first object.
        syntax.GetWord();
        uint64_t n, g;
        if (syntax.ReadUnsigned(n) && syntax.ReadUnsigned(g) && syntax.ExpectKeyword("obj")) {
            std::unique_ptr<CPDF_Object> first = syntax.GetObject();
            if (first && first->IsDictionary() && first->AsDictionary()->KeyExist("Linearized"))
                m_bLinearized = true;
        }
    }

    FX_FILESIZE start = FindStartXRef();
    bool ok = start >= 0 && LoadAllCrossRefs(start);
    if (!ok && !RebuildCrossRef())
        return FORMAT_ERROR;

    // Comes before the root check because GetObjectStream and ParseIndirectObject decrypt only
    // when m_pCryptoHandler is already there, and the root may lie in an encrypted object stream.
    Error e = SetEncryptHandler();
    if (e != SUCCESS)
        return e;

    if (!VerifyRoot()) {
        // The table already came from a scan, so scanning the same bytes again would not find a
        // better root.
        if (m_bXRefRebuilt)
            return FORMAT_ERROR;
        // The cross-reference data led nowhere: scan the file instead.
        std::unique_ptr<CPDF_Dictionary> oldEncrypt;
        if (!RebuildCrossRef())
            return FORMAT_ERROR;
        // The rebuild can change the trailer and the table, so encryption is set up again from the
        // new state before the root is tried a second time.
        e = SetEncryptHandler();
        if (e != SUCCESS)
            return e;
        if (!VerifyRoot())
            return FORMAT_ERROR;
    }
    return SUCCESS;
}

// ---- Trailer accessors -------------------------------------------------------------------------

FX_DWORD CPDF_Parser::GetRootObjNum() const {
    // Only a reference counts: a trailer whose /Root is missing or a direct object gives 0, which
    // is never the number of a usable object.
    if (!m_pTrailer)
        return 0;
    CPDF_Object* root = m_pTrailer->GetElement("Root");
    CPDF_Reference* ref = root ? root->AsReference() : nullptr;
    return ref ? ref->GetRefObjNum() : 0;
}

FX_DWORD CPDF_Parser::GetInfoObjNum() const {
    if (!m_pTrailer)
        return 0;
    CPDF_Object* info = m_pTrailer->GetElement("Info");
    CPDF_Reference* ref = info ? info->AsReference() : nullptr;
    return ref ? ref->GetRefObjNum() : 0;
}

CPDF_Array* CPDF_Parser::GetIDArray() const {
    return m_pTrailer ? m_pTrailer->GetArrayBy("ID") : nullptr;
}

// ---- Cross-reference queries -------------------------------------------------------------------

FX_DWORD CPDF_Parser::GetLastObjNum() const {
    // Runs from the last entry down to 1. Entry 0 is left out because it heads the list of free
    // objects, and an empty table falls straight through to 0.
    for (size_t i = m_XRef.size(); i-- > 1;)
        if (m_XRef[i].type != OBJ_FREE)
            return static_cast<FX_DWORD>(i);
    return 0;
}

CPDF_Parser::ObjectType CPDF_Parser::GetObjectType(FX_DWORD objnum) const {
    return objnum < m_XRef.size() ? static_cast<ObjectType>(m_XRef[objnum].type) : OBJ_FREE;
}

FX_DWORD CPDF_Parser::GetObjectGenNum(FX_DWORD objnum) const {
    // In a compressed entry the gen field holds the object's index inside its object stream, not a
    // generation, so it must not be returned here. Objects in object streams have generation 0.
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_NORMAL)
        return 0;
    return m_XRef[objnum].gen;
}

FX_FILESIZE CPDF_Parser::GetObjectOffset(FX_DWORD objnum) const {
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_NORMAL)
        return -1;
    // Offsets read from the file's own table are shifted by m_OffsetDelta, while those found by a
    // rebuild are real buffer positions already. A result outside the file becomes -1, so callers
    // can use any other value as a position.
    int64_t pos = static_cast<int64_t>(m_XRef[objnum].pos) + (m_bXRefRebuilt ? 0 : m_OffsetDelta);
    return pos >= 0 && static_cast<size_t>(pos) < GetFileSize() ? pos : -1;
}

FX_DWORD CPDF_Parser::GetObjectStreamNum(FX_DWORD objnum) const {
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_COMPRESSED)
        return 0;
    // For a compressed entry pos is the number of the object stream that holds it, not a byte
    // offset.
    return static_cast<FX_DWORD>(m_XRef[objnum].pos);
}

std::vector<FX_DWORD> CPDF_Parser::GetStoredObjNums() const {
    std::vector<FX_DWORD> nums;
    for (size_t i = 1; i < m_XRef.size(); ++i)
        if (m_XRef[i].type != OBJ_FREE)
            nums.push_back(static_cast<FX_DWORD>(i));
    return nums;
}

// Collects each position where something is known to start, plus the end of the file as a last
// boundary. GetObjectSize measures from an object to the next of these.
void CPDF_Parser::BuildOffsetIndex() const {
    m_SortedOffsets.clear();
    for (size_t i = 1; i < m_XRef.size(); ++i) {
        FX_FILESIZE off = GetObjectOffset(static_cast<FX_DWORD>(i));
        if (off >= 0)
            m_SortedOffsets.push_back(static_cast<uint64_t>(off));
    }
    for (size_t s : m_SectionOffsets)
        m_SortedOffsets.push_back(s);
    m_SortedOffsets.push_back(GetFileSize());
    std::sort(m_SortedOffsets.begin(), m_SortedOffsets.end());
    m_SortedOffsets.erase(std::unique(m_SortedOffsets.begin(), m_SortedOffsets.end()), m_SortedOffsets.end());
}

FX_FILESIZE CPDF_Parser::GetObjectSize(FX_DWORD objnum) const {
    FX_FILESIZE off = GetObjectOffset(objnum);
    if (off < 0)
        return 0;
    if (m_SortedOffsets.empty())
        BuildOffsetIndex();
    // With boundaries 15, 120, 300 and a file end of 500, the object at 15 gets 105 bytes and the
    // one at 120 gets 180. The result is a distance to the next boundary, so it includes white
    // space or unlisted bytes after the object.
    auto it = std::upper_bound(m_SortedOffsets.begin(), m_SortedOffsets.end(), static_cast<uint64_t>(off));
    if (it == m_SortedOffsets.end())
        return 0;
    return static_cast<FX_FILESIZE>(*it - static_cast<uint64_t>(off));
}

// ---- Objects -----------------------------------------------------------------------------------

int64_t CPDF_Parser::ResolveLength(const CPDF_Object* length) {
    // Gives the value of a /Length that is a number or a reference to one, and -1 for everything
    // else, which sends ParseStreamBody to search for "endstream".
    if (!length)
        return -1;
    if (length->IsNumber())
        return length->GetInteger();
    if (const CPDF_Reference* ref = length->AsReference()) {
        if (!m_pHolder)
            return -1;
        CPDF_Object* target = m_pHolder->GetIndirectObject(ref->GetRefObjNum());
        return target && target->IsNumber() ? target->GetInteger() : -1;
    }
    return -1;
}

// Called with syntax just past the "stream" keyword; leaves it after "endstream", or at "endobj"
// or the end of the data when there is none. /Length is used only if "endstream" really follows
// the bytes it spans; otherwise the end is searched for.
std::unique_ptr<CPDF_Object> CPDF_Parser::ParseStreamBody(CPDF_SyntaxParser& syntax,
                                                          std::unique_ptr<CPDF_Dictionary> dict,
                                                          FX_DWORD objnum) {
    const uint8_t* b = syntax.GetData();
    const size_t size = syntax.GetSize();
    // After "stream": CRLF or LF (a lone CR is tolerated).
    size_t pos = syntax.GetPos();
    if (pos < size && b[pos] == '\r')
        ++pos;
    if (pos < size && b[pos] == '\n')
        ++pos;
    const size_t dataStart = pos;
    int64_t length = ResolveLength(dict->GetElement("Length"));
    size_t dataEnd = size;
    bool lengthOk = false;
    // Compared with the room left rather than added to dataStart, so a huge /Length cannot
    // overflow. dataStart never exceeds size, as pos advances only while it is below size.
    if (length >= 0 && static_cast<uint64_t>(length) <= size - dataStart) {
        // A separate parser does the check, so a wrong /Length leaves the caller's position
        // untouched for the search below.
        CPDF_SyntaxParser check(b, size);
        check.SetPos(dataStart + static_cast<size_t>(length));
        check.SkipWhitespace();
        if (check.ExpectKeyword("endstream")) {
            dataEnd = dataStart + static_cast<size_t>(length);
            syntax.SetPos(check.GetPos());
            lengthOk = true;
        }
    }
    if (!lengthOk) {
        // Trust "endstream" instead, trimming the end of line before it.
        size_t hit = syntax.Find("endstream", 9, dataStart);
        size_t endobj = syntax.Find("endobj", 6, dataStart);
        // An "endobj" ahead of the first "endstream" means that "endstream" belongs to a later
        // object, so the data stop at "endobj". With neither keyword present the data run to the
        // end of the buffer.
        if (hit == CPDF_SyntaxParser::npos || (endobj != CPDF_SyntaxParser::npos && endobj < hit)) {
            hit = endobj;
            if (hit != CPDF_SyntaxParser::npos) {
                dataEnd = hit;
                syntax.SetPos(hit);
            } else {
                syntax.SetPos(size);
            }
        } else {
            dataEnd = hit;
            syntax.SetPos(hit + 9);
        }
        // Removes one end of line at most: for "abc", CR, LF, "endstream" the end goes from 5 to 4
        // to 3, leaving "abc". Further line ends stay, since they may be part of the data.
        if (dataEnd > dataStart && b[dataEnd - 1] == '\n')
            --dataEnd;
        if (dataEnd > dataStart && b[dataEnd - 1] == '\r')
            --dataEnd;
        if (dataEnd < dataStart)
            dataEnd = dataStart;
    }
    (void)objnum;
    auto stream = std::make_unique<CPDF_Stream>();
    // Data lying in the loaded file are handed over as a range of the shared buffer, which the
    // stream can keep alive by itself; other buffers offer only a bare pointer and a length.
    if (b == m_pFile->data())
        stream->InitFromFile(m_pFile, dataStart, dataEnd - dataStart, std::move(dict));
    else
        stream->InitStream(b + dataStart, dataEnd - dataStart, std::move(dict));
    return stream;
}

// Parses "N G obj" and the value after it at an absolute buffer position. Null when the header is
// not there, when checkNumber is set and another object sits at that place, or when no value can
// be read. Strings come back still encrypted; ParseIndirectObject takes care of them.
std::unique_ptr<CPDF_Object> CPDF_Parser::ParseObjectAt(size_t pos,
                                                        FX_DWORD objnum,
                                                        bool checkNumber,
                                                        FX_DWORD* foundGen) {
    const CPDF_SharedBytes& b = *m_pFile;
    if (pos >= b.size())
        return nullptr;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    syntax.SetPos(pos);
    uint64_t num, gen;
    if (!syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(gen) || !syntax.ExpectKeyword("obj"))
        return nullptr;
    if (checkNumber && num != objnum)
        return nullptr;
    // Written as soon as the header is read, so it can be set even if the value then fails to
    // parse.
    if (foundGen)
        *foundGen = static_cast<FX_DWORD>(gen);
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    if (!obj)
        return nullptr;
    if (obj->IsDictionary() && syntax.ExpectKeyword("stream")) {
        std::unique_ptr<CPDF_Dictionary> dict(static_cast<CPDF_Dictionary*>(obj.release()));
        dict->SetContainer(nullptr);
        obj = ParseStreamBody(syntax, std::move(dict), objnum);
    }
    obj->SetGenNum(static_cast<FX_DWORD>(gen));
    return obj;
}

// Decodes an object stream on first use and keeps its data and its number-to-offset list. The
// pointer returned belongs to m_ObjectStreams and is valid until that entry goes, so callers must
// not keep it across a reload. Failures are remembered in m_BadObjectStreams and not retried.
const CPDF_Parser::ObjectStream* CPDF_Parser::GetObjectStream(FX_DWORD stmnum) {
    auto it = m_ObjectStreams.find(stmnum);
    if (it != m_ObjectStreams.end())
        return it->second.get();
    // The loading set breaks a cycle: if stream 12 has /Length 7 0 R and object 7 is stored in
    // stream 12, the inner request gets null instead of starting the same load again.
    if (m_BadObjectStreams.count(stmnum) || m_LoadingObjectStreams.count(stmnum))
        return nullptr;
    // An object stream must itself lie directly in the file; one recorded as free or inside
    // another object stream is refused.
    if (stmnum >= m_XRef.size() || m_XRef[stmnum].type != OBJ_NORMAL) {
        m_BadObjectStreams.insert(stmnum);
        return nullptr;
    }
    m_LoadingObjectStreams.insert(stmnum);
    // Object streams are read directly (not through the holder) so their bytes are not kept
    // twice; the holder loads them again only when someone asks for the stream itself.
    int64_t pos = static_cast<int64_t>(m_XRef[stmnum].pos) + (m_bXRefRebuilt ? 0 : m_OffsetDelta);
    std::unique_ptr<CPDF_Object> obj;
    if (pos >= 0)
        obj = ParseObjectAt(static_cast<size_t>(pos), stmnum, true, nullptr);
    m_LoadingObjectStreams.erase(stmnum);
    CPDF_Stream* stream = obj ? obj->AsStream() : nullptr;
    if (!stream) {
        m_BadObjectStreams.insert(stmnum);
        return nullptr;
    }
    // Decryption can depend on the object number, so the stream carries it while its data are
    // decoded. It is set back to 0 on both ways out.
    stream->SetObjNum(stmnum);
    if (m_pCryptoHandler)
        stream->SetCryptoHandler(m_pCryptoHandler.get());
    CPDF_Dictionary* dict = stream->GetDict();
    int64_t n = dict->GetIntegerBy("N");
    int64_t first = dict->GetIntegerBy("First");
    auto os = std::make_unique<ObjectStream>();
    CPDF_StreamAcc acc;
    // Rejects a count or a /First that makes no sense and data above the decoding limit. That
    // first is at most the data size is what keeps the subtractions and the header parser below in
    // range.
    if (n <= 0 || n > kMaxObjectStreamCount || first < 0 ||
        !acc.LoadAllData(stream, false, kMaxDecodedObjStm) || static_cast<uint64_t>(first) > acc.GetSize()) {
        stream->SetObjNum(0);
        m_BadObjectStreams.insert(stmnum);
        return nullptr;
    }
    stream->SetObjNum(0);
    os->data = acc.DetachData();
    // Limited to the first bytes up to /First, so a count that is too large cannot make object
    // data pass for number and offset pairs.
    CPDF_SyntaxParser syntax(os->data.data(), static_cast<size_t>(first));
    for (int64_t i = 0; i < n; ++i) {
        uint64_t num, off;
        if (!syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(off))
            break;
        // Skipping a pair moves the later entries down by one, so their index no longer matches
        // the table; OffsetInObjectStream then finds them by number.
        if (num > kPDF_MaxObjNum || off > os->data.size() - static_cast<size_t>(first))
            continue;
        // Offsets in the header count from /First: with /First 10, the pair "7 25" places object 7
        // at byte 35 of the data.
        os->offsets.emplace_back(static_cast<FX_DWORD>(num), static_cast<size_t>(first + off));
    }
    const ObjectStream* result = os.get();
    m_ObjectStreams[stmnum] = std::move(os);
    return result;
}

// The index from the cross-reference table is only a hint, used when the entry there has the right
// number. Otherwise the first entry with that number wins, and npos means the stream does not hold
// the object.
size_t CPDF_Parser::OffsetInObjectStream(const ObjectStream& os, FX_DWORD objnum, uint32_t index) {
    if (index < os.offsets.size() && os.offsets[index].first == objnum)
        return os.offsets[index].second;
    for (const auto& entry : os.offsets)
        if (entry.first == objnum)
            return entry.second;
    return CPDF_SyntaxParser::npos;
}

std::unique_ptr<CPDF_Object> CPDF_Parser::ParseCompressed(FX_DWORD objnum, FX_DWORD stmnum, uint32_t index) {
    const ObjectStream* os = GetObjectStream(stmnum);
    const size_t offset = os ? OffsetInObjectStream(*os, objnum, index) : CPDF_SyntaxParser::npos;
    if (offset == CPDF_SyntaxParser::npos)
        return nullptr;
    CPDF_SyntaxParser syntax(os->data.data(), os->data.size(), m_pHolder);
    syntax.SetPos(offset);
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    if (obj && obj->IsStream())
        return nullptr;  // streams cannot live in object streams
    return obj;
}

// Decrypts strings in place, through arrays, dictionaries and a stream's dictionary; stream data
// are not touched. The number and generation are those of the enclosing indirect object at every
// depth, as direct objects have none. m_pCryptoHandler must be set.
void CPDF_Parser::DecryptObject(CPDF_Object* obj, FX_DWORD objnum, FX_DWORD gennum, int depth) {
    if (!obj || depth > kPDF_MaxNesting)
        return;
    if (CPDF_String* s = obj->AsString()) {
        CFX_ByteString out;
        // A string that cannot be decrypted keeps its stored bytes.
        if (m_pCryptoHandler->DecryptString(objnum, gennum, s->GetRawString(), &out))
            s->SetString(out);
        return;
    }
    if (CPDF_Array* a = obj->AsArray()) {
        for (int i = 0; i < a->GetCount(); ++i)
            DecryptObject(a->GetElement(i), objnum, gennum, depth + 1);
        return;
    }
    CPDF_Dictionary* d =
        obj->IsDictionary() ? obj->AsDictionary() : (obj->IsStream() ? obj->GetDict() : nullptr);
    if (!d)
        return;
    // The signature value is stored in the clear.
    bool isSignature =
        d->GetStringBy("Type") == "Sig" || (d->KeyExist("ByteRange") && d->KeyExist("Contents"));
    for (const auto& entry : *d) {
        if (isSignature && entry.first == "Contents")
            continue;
        DecryptObject(entry.second.get(), objnum, gennum, depth + 1);
    }
}

std::unique_ptr<CPDF_Object> CPDF_Parser::ParseIndirectObject(FX_DWORD objnum) {
    if (!m_pFile || objnum == 0 || objnum >= m_XRef.size())
        return nullptr;
    // Parsing one object can ask for another, as an indirect /Length does, so the nesting is
    // bounded here. The counter goes up and down once per call, with no return in between.
    if (m_ParseDepth > kMaxParseDepth)
        return nullptr;
    ++m_ParseDepth;
    std::unique_ptr<CPDF_Object> obj;
    // A copy, not a reference: RebuildCrossRef below may replace the contents of m_XRef.
    const XRefEntry entry = m_XRef[objnum];
    if (entry.type == OBJ_NORMAL) {
        FX_FILESIZE pos = GetObjectOffset(objnum);
        FX_DWORD gen = 0;
        if (pos >= 0)
            obj = ParseObjectAt(static_cast<size_t>(pos), objnum, true, &gen);
        if (!obj && !m_bXRefRebuilt && m_pHolder) {
            // The offset is wrong: the cross-reference data cannot be trusted. Rebuild it once
            // and try again; loaded objects stay as they are.
            std::unique_ptr<CPDF_Dictionary> trailer = std::move(m_pTrailer);
            FX_DWORD encryptNum = m_EncryptObjNum;
            if (RebuildCrossRef()) {
                // Keep the trailer that was read (it names Root, Info, Encrypt and ID).
                if (trailer && trailer->KeyExist("Root"))
                    m_pTrailer = std::move(trailer);
            } else if (trailer) {
                m_pTrailer = std::move(trailer);
            }
            (void)encryptNum;
            // The table is looked up afresh, since the rebuild may have moved the object,
            // shortened the table or found the object in an object stream.
            if (objnum < m_XRef.size() && m_XRef[objnum].type == OBJ_NORMAL) {
                pos = GetObjectOffset(objnum);
                if (pos >= 0)
                    obj = ParseObjectAt(static_cast<size_t>(pos), objnum, true, &gen);
            } else if (objnum < m_XRef.size() && m_XRef[objnum].type == OBJ_COMPRESSED) {
                obj = ParseCompressed(objnum, static_cast<FX_DWORD>(m_XRef[objnum].pos), m_XRef[objnum].gen);
            }
        }
        // The encryption dictionary is left out because its strings are stored unencrypted. Stream
        // data are not decrypted now; the stream gets the handler for when they are read.
        if (obj && m_pCryptoHandler && objnum != m_EncryptObjNum) {
            DecryptObject(obj.get(), objnum, gen, 0);
            if (CPDF_Stream* s = obj->AsStream())
                s->SetCryptoHandler(m_pCryptoHandler.get());
        }
    } else if (entry.type == OBJ_COMPRESSED) {
        // No DecryptObject on this path: the strings were decrypted along with the whole object
        // stream when GetObjectStream loaded it.
        obj = ParseCompressed(objnum, static_cast<FX_DWORD>(entry.pos), entry.gen);
    }
    --m_ParseDepth;
    return obj;
}

namespace {

// Past the literal string that starts at data[*pos] ("("); false when it does not close.
bool SkipLiteralString(const uint8_t* data, size_t size, size_t* pos) {
    // Counts nested parentheses and steps over the byte after a backslash. In "(a\)b(c))" the
    // escaped one is ignored, the level goes 1, 2, 1, 0, and the last byte closes the string. On
    // failure *pos stays as it was.
    int level = 0;
    size_t i = *pos;
    for (; i < size; ++i) {
        if (data[i] == '\\')
            ++i;
        else if (data[i] == '(')
            ++level;
        else if (data[i] == ')' && --level == 0)
            break;
    }
    if (i >= size)
        return false;
    *pos = i + 1;
    return true;
}

// Past a dictionary or an array that starts at data[*pos], strings and comments inside it
// skipped; false when its brackets do not close or nest too deep.
bool SkipBalanced(const uint8_t* data, size_t size, size_t* pos) {
    std::vector<uint8_t> open;  // '[' or '<' for each container still open
    size_t i = *pos;
    while (i < size) {
        const uint8_t c = data[i];
        // Strings and comments are stepped over as units, since brackets inside them, as in
        // "(>>)", do not count.
        if (c == '(') {
            if (!SkipLiteralString(data, size, &i))
                return false;
        } else if (c == '%') {
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
        } else if (c == '<' && i + 1 < size && data[i + 1] == '<') {
            if (open.size() >= static_cast<size_t>(kPDF_MaxNesting))
                return false;
            open.push_back('<');
            i += 2;
        } else if (c == '<') {
            while (i < size && data[i] != '>')
                ++i;
            if (i >= size)
                return false;
            ++i;
        } else if (c == '[') {
            if (open.size() >= static_cast<size_t>(kPDF_MaxNesting))
                return false;
            open.push_back('[');
            ++i;
        } else if (c == '>' || c == ']') {
            const bool dictEnd = c == '>' && i + 1 < size && data[i + 1] == '>';
            // ">>" must close a "<<" and "]" a "[". A single ">" matches nothing here, because hex
            // strings are consumed whole above.
            if (open.empty() || (dictEnd ? open.back() != '<' : c != ']' || open.back() != '['))
                return false;
            open.pop_back();
            i += dictEnd ? 2 : 1;
            if (open.empty()) {
                *pos = i;
                return true;
            }
        } else {
            ++i;
        }
    }
    return false;
}

// The six white-space characters of PDF syntax, NUL among them.
bool IsPeekWhite(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

bool IsPeekDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A comment is skipped up to its line end, which the next round takes as white space. May stop at
// size, so callers check before reading.
void SkipPeekSpace(const uint8_t* data, size_t size, size_t* pos) {
    size_t i = *pos;
    while (i < size) {
        if (IsPeekWhite(data[i])) {
            ++i;
        } else if (data[i] == '%') {
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
        } else {
            break;
        }
    }
    *pos = i;
}

// Returns i itself when a delimiter or white space is there already; FindTopLevelName uses that to
// notice that no word follows.
size_t PeekWordEnd(const uint8_t* data, size_t size, size_t i) {
    while (i < size && !IsPeekWhite(data[i]) && !IsPeekDelimiter(data[i]))
        ++i;
    return i;
}

// kAbsent is a definite answer, while kUntold makes PeekObjectKind give up and return
// PEEK_UNKNOWN.
enum class TopLevel { kFound, kAbsent, kUntold };

// The name that `key` holds at the top level of the dictionary starting at data[pos] ("<<"),
// read without building anything: kAbsent when the dictionary has no such key, kUntold when the
// bytes do not tell for sure (the key's value is no name, a name written with # escapes, a key
// given twice, anything unexpected).
TopLevel FindTopLevelName(const uint8_t* data, size_t size, size_t pos, std::string_view key, std::string* value) {
    if (pos + 1 >= size || data[pos] != '<' || data[pos + 1] != '<')
        return TopLevel::kUntold;
    size_t i = pos + 2;
    bool found = false;
    for (;;) {
        SkipPeekSpace(data, size, &i);
        if (i >= size)
            return TopLevel::kUntold;
        if (data[i] == '>')
            return i + 1 < size && data[i + 1] == '>' ? (found ? TopLevel::kFound : TopLevel::kAbsent)
                                                     : TopLevel::kUntold;
        if (data[i] != '/')
            return TopLevel::kUntold;
        const size_t nameStart = ++i;
        i = PeekWordEnd(data, size, i);
        const std::string_view name(reinterpret_cast<const char*>(data + nameStart), i - nameStart);
        // An escape could hide the key looked for, as "/Sub#74ype" is the same name as "/Subtype",
        // so any escaped key ends the search without an answer.
        if (name.find('#') != std::string_view::npos)
            return TopLevel::kUntold;
        const bool wanted = name == key;
        if (wanted && found)
            return TopLevel::kUntold;
        SkipPeekSpace(data, size, &i);
        if (i >= size)
            return TopLevel::kUntold;
        const uint8_t c = data[i];
        if (c == '/') {
            const size_t valueStart = ++i;
            i = PeekWordEnd(data, size, i);
            if (wanted) {
                value->assign(reinterpret_cast<const char*>(data + valueStart), i - valueStart);
                if (value->find('#') != std::string::npos)
                    return TopLevel::kUntold;
                found = true;
            }
            continue;
        }
        // The wanted key has a value that is not a direct name, perhaps a reference, which cannot
        // be followed from here.
        if (wanted)
            return TopLevel::kUntold;
        if (c == '[' || (c == '<' && i + 1 < size && data[i + 1] == '<')) {
            if (!SkipBalanced(data, size, &i))
                return TopLevel::kUntold;
        } else if (c == '(') {
            if (!SkipLiteralString(data, size, &i))
                return TopLevel::kUntold;
        } else if (c == '<') {
            while (i < size && data[i] != '>')
                ++i;
            if (i >= size)
                return TopLevel::kUntold;
            ++i;
        } else if (IsPeekDelimiter(c)) {
            return TopLevel::kUntold;
        } else {
            // A number or keyword, or a reference: "N G R".
            i = PeekWordEnd(data, size, i);
            // Looks ahead without moving i. For "12 0 R" the next word is all digits and an R
            // follows, so i moves past the R. For "12 /Type" the next word is empty and i stays
            // after 12, ready for the next key.
            size_t next = i;
            SkipPeekSpace(data, size, &next);
            const size_t genEnd = PeekWordEnd(data, size, next);
            if (genEnd > next && std::all_of(data + next, data + genEnd, [](uint8_t d) { return d >= '0' && d <= '9'; })) {
                size_t r = genEnd;
                SkipPeekSpace(data, size, &r);
                // The R must stand alone, so a longer word that merely begins with R is not taken
                // for a reference.
                if (r < size && data[r] == 'R' && (r + 1 == size || IsPeekWhite(data[r + 1]) || IsPeekDelimiter(data[r + 1])))
                    i = r + 1;
            }
        }
    }
}

}  // namespace

// Checks the table against the bytes and returns the lowest object number whose entry does not
// lead to its own "N G obj", or 0 when none is found or no file is loaded. Generations must match
// too, which ParseObjectAt does not ask for.
FX_DWORD CPDF_Parser::FirstMisplacedObject() const {
    if (!m_pFile)
        return 0;
    const CPDF_SharedBytes& b = *m_pFile;
    CPDF_SyntaxParser syntax(b.data(), b.size());
    for (size_t objnum = 1; objnum < m_XRef.size(); ++objnum) {
        const XRefEntry& entry = m_XRef[objnum];
        if (entry.type == OBJ_COMPRESSED) {
            // For compressed objects only the containing stream's entry is examined; the stream is
            // not decoded to see whether the object is in it.
            if (entry.pos >= m_XRef.size() || m_XRef[entry.pos].type != OBJ_NORMAL)
                return static_cast<FX_DWORD>(objnum);
            continue;
        }
        if (entry.type != OBJ_NORMAL)
            continue;
        const FX_FILESIZE pos = GetObjectOffset(static_cast<FX_DWORD>(objnum));
        uint64_t num = 0, gen = 0;
        if (pos >= 0)
            syntax.SetPos(static_cast<size_t>(pos));
        if (pos < 0 || !syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(gen) || !syntax.ExpectKeyword("obj") ||
            num != objnum || gen != entry.gen)
            return static_cast<FX_DWORD>(objnum);
    }
    return 0;
}

// Tells an object's kind from its bytes, without building it and without rebuilding the table when
// an offset is wrong. No decryption is needed for objects in the file, as PDF encrypts strings and
// stream data but not names or structure. PEEK_UNKNOWN means the caller has to parse the object to
// find out.
CPDF_Parser::PeekedKind CPDF_Parser::PeekObjectKind(FX_DWORD objnum, FX_DWORD* gen, CFX_ByteString* subtype) {
    if (!m_pFile || objnum == 0 || objnum >= m_XRef.size())
        return PEEK_UNKNOWN;
    const uint8_t* data = nullptr;
    size_t size = 0;
    CPDF_SyntaxParser syntax(nullptr, 0);
    FX_DWORD found = 0;
    if (m_XRef[objnum].type == OBJ_NORMAL) {
        const FX_FILESIZE pos = GetObjectOffset(objnum);
        if (pos < 0)
            return PEEK_UNKNOWN;
        data = m_pFile->data();
        size = m_pFile->size();
        syntax = CPDF_SyntaxParser(data, size);
        syntax.SetPos(static_cast<size_t>(pos));
        uint64_t num = 0, g = 0;
        if (!syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(g) || !syntax.ExpectKeyword("obj") || num != objnum)
            return PEEK_UNKNOWN;
        found = static_cast<FX_DWORD>(g);
    } else if (m_XRef[objnum].type == OBJ_COMPRESSED) {
        // This may decode and cache the object stream, so the first peek into one costs more than
        // the following ones.
        const ObjectStream* os = GetObjectStream(static_cast<FX_DWORD>(m_XRef[objnum].pos));
        const size_t offset = os ? OffsetInObjectStream(*os, objnum, m_XRef[objnum].gen) : CPDF_SyntaxParser::npos;
        if (offset == CPDF_SyntaxParser::npos)
            return PEEK_UNKNOWN;
        data = os->data.data();
        size = os->data.size();
        syntax = CPDF_SyntaxParser(data, size);
        syntax.SetPos(offset);
    } else {
        return PEEK_UNKNOWN;
    }
    const CPDF_SyntaxParser::TokenKind kind = syntax.PeekToken();
    PeekedKind result = PEEK_UNKNOWN;
    if (kind == CPDF_SyntaxParser::TokenKind::Name) {
        result = PEEK_NAME;
    } else if (kind == CPDF_SyntaxParser::TokenKind::DictStart || kind == CPDF_SyntaxParser::TokenKind::ArrayStart) {
        // FindTopLevelName needs this position to be exactly on the "<<"; anywhere else it answers
        // kUntold.
        const size_t start = syntax.GetPos();
        size_t pos = start;
        if (!SkipBalanced(data, size, &pos))
            return PEEK_UNKNOWN;
        syntax.SetPos(pos);
        // Stream data may follow a dictionary in the file, never in an object stream.
        if (kind == CPDF_SyntaxParser::TokenKind::DictStart && m_XRef[objnum].type == OBJ_NORMAL &&
            syntax.ExpectKeyword("stream")) {
            std::string name;
            // A stream is reported only together with its /Subtype, so a null subtype gives
            // PEEK_UNKNOWN. A dictionary without that key sets an empty string.
            const TopLevel told = subtype ? FindTopLevelName(data, size, start, "Subtype", &name) : TopLevel::kUntold;
            if (told == TopLevel::kUntold)
                return PEEK_UNKNOWN;
            *subtype = CFX_ByteString(name.data(), static_cast<FX_STRSIZE>(name.size()));
            if (gen)
                *gen = found;
            return PEEK_STREAM;
        }
        result = kind == CPDF_SyntaxParser::TokenKind::DictStart ? PEEK_DICTIONARY : PEEK_ARRAY;
    }
    // Other kinds, such as numbers and strings, also arrive here, with PEEK_UNKNOWN and gen filled
    // in; the early returns leave gen alone. For an object from an object stream gen is 0.
    if (gen)
        *gen = found;
    return result;
}

// ---- File release ------------------------------------------------------------------------------

bool CPDF_Parser::ReleaseFile() {
    // Every byte is in memory already; nothing stays open.
    return m_pFile != nullptr;
}

// Only the size is compared, not the content. The loaded bytes stay in use and just the recorded
// path changes; on failure the old path remains.
bool CPDF_Parser::ReattachFile(const char* utf8Path) {
    std::unique_ptr<IFX_FileRead> file = FX_CreateFileRead(utf8Path);
    if (!file || static_cast<size_t>(file->GetSize()) != GetFileSize())
        return false;
    m_FilePath = CFX_ByteString(utf8Path);
    return true;
}

bool CPDF_Parser::ReattachFile(const wchar_t* path) {
    std::string utf8 = WideToUTF8(path);
    return ReattachFile(utf8.c_str());
}
