#include "engine/parser/cpdf_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/cpdf_cryptohandler.h"
#include "engine/parser/cpdf_securityhandler.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_syntax_parser.h"

namespace {

constexpr int kMaxParseDepth = 32;
constexpr size_t kMaxXRefSections = 4096;
constexpr int64_t kMaxObjectStreamCount = 1000000;
constexpr size_t kMaxDecodedXRef = size_t(256) << 20;
constexpr size_t kMaxDecodedObjStm = size_t(256) << 20;

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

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
    if (e != FILE_ERROR)
        m_FilePath = CFX_ByteString(utf8Path);
    return e;
}

CPDF_Parser::Error CPDF_Parser::StartParse(const wchar_t* path) {
    std::string utf8 = WideToUTF8(path);
    return StartParse(utf8.c_str());
}

CPDF_Parser::Error CPDF_Parser::StartParse(IFX_FileRead* file) {
    if (!file)
        return FILE_ERROR;
    FX_FILESIZE size = file->GetSize();
    if (size < 0 || static_cast<uint64_t>(size) > (uint64_t(1) << 40))
        return FILE_ERROR;
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    try {
        bytes->bytes.resize(static_cast<size_t>(size));
    } catch (...) {
        return FILE_ERROR;
    }
    // Read in blocks so that a block reader with a small buffer works too.
    constexpr size_t kBlock = size_t(4) << 20;
    for (size_t done = 0; done < bytes->bytes.size();) {
        size_t n = std::min(kBlock, bytes->bytes.size() - done);
        if (!file->ReadBlock(bytes->bytes.data() + done, static_cast<FX_FILESIZE>(done), n))
            return FILE_ERROR;
        done += n;
    }
    m_pFile = std::move(bytes);
    return ParseLoaded();
}

CPDF_Parser::Error CPDF_Parser::StartParseMemory(const void* data, size_t size) {
    if (!data && size)
        return FILE_ERROR;
    auto bytes = std::make_shared<CPDF_SharedBytes>();
    if (size)
        bytes->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    m_pFile = std::move(bytes);
    return ParseLoaded();
}

const uint8_t* CPDF_Parser::GetFileData() const {
    return m_pFile ? m_pFile->bytes.data() : nullptr;
}

size_t CPDF_Parser::GetFileSize() const {
    return m_pFile ? m_pFile->bytes.size() : 0;
}

bool CPDF_Parser::FindHeader() {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    size_t limit = std::min<size_t>(b.size(), 1024);
    CPDF_SyntaxParser syntax(b.data(), b.size());
    size_t pos = syntax.Find("%PDF-", 5, 0);
    if (pos == CPDF_SyntaxParser::npos || (pos >= limit && pos > 64 * 1024))
        return false;
    m_HeaderOffset = pos;
    m_FileVersion = 0;
    size_t p = pos + 5;
    if (p + 2 < b.size() + 0 && IsDigit(b[p]) && b[p + 1] == '.' && p + 2 < b.size() && IsDigit(b[p + 2]))
        m_FileVersion = (b[p] - '0') * 10 + (b[p + 2] - '0');
    return true;
}

FX_FILESIZE CPDF_Parser::FindStartXRef() const {
    const std::vector<uint8_t>& b = m_pFile->bytes;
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
            return -1;
        }
    }
    return -1;
}

CPDF_Parser::Error CPDF_Parser::ParseLoaded() {
    m_XRef.clear();
    m_pTrailer.reset();
    m_ObjectStreams.clear();
    m_bXRefRebuilt = false;
    if (!m_pFile || m_pFile->bytes.empty())
        return FORMAT_ERROR;
    if (!FindHeader()) {
        // No header: read whatever objects the file holds (repair decides whether any are usable).
        m_HeaderOffset = 0;
        m_FileVersion = 0;
    }

    // Linearised files carry a hint dictionary as the first object.
    {
        CPDF_SyntaxParser syntax(m_pFile->bytes.data(), m_pFile->bytes.size(), m_pHolder);
        syntax.SetPos(m_HeaderOffset + 5);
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

    Error e = SetEncryptHandler();
    if (e != SUCCESS)
        return e;

    if (!VerifyRoot()) {
        if (m_bXRefRebuilt)
            return FORMAT_ERROR;
        // The cross-reference data led nowhere: scan the file instead.
        std::unique_ptr<CPDF_Dictionary> oldEncrypt;
        if (!RebuildCrossRef())
            return FORMAT_ERROR;
        e = SetEncryptHandler();
        if (e != SUCCESS)
            return e;
        if (!VerifyRoot())
            return FORMAT_ERROR;
    }
    return SUCCESS;
}

void CPDF_Parser::SetEntry(FX_DWORD objnum, uint8_t type, uint64_t pos, uint32_t gen) {
    // The table is a plain array: a small file cannot make it huge by naming one large number.
    const uint64_t limit =
        std::min<uint64_t>(kPDF_MaxObjNum, std::max<uint64_t>(uint64_t(1) << 20, GetFileSize()));
    if (objnum > limit)
        return;
    if (objnum >= m_XRef.size()) {
        // Grow geometrically but never beyond what the file could hold.
        size_t want = std::max<size_t>(objnum + 1, m_XRef.size() * 2);
        want = std::min<size_t>(want, kPDF_MaxObjNum + 1);
        m_XRef.resize(std::max<size_t>(want, objnum + 1));
    }
    XRefEntry& e = m_XRef[objnum];
    if (e.set)
        return;  // a newer section already decided
    e.set = true;
    e.type = type;
    e.pos = pos;
    e.gen = gen;
}

bool CPDF_Parser::LoadAllCrossRefs(FX_FILESIZE startOffset) {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    std::vector<std::unique_ptr<CPDF_Dictionary>> trailers;
    std::set<int64_t> visited;
    // Offsets are normally absolute; files with bytes before the header count from the header.
    int64_t deltas[2] = {0, static_cast<int64_t>(m_HeaderOffset)};
    bool first = true;
    int64_t offset = startOffset;
    while (offset >= 0) {
        if (visited.count(offset) || visited.size() > kMaxXRefSections)
            break;  // a /Prev loop ends the chain
        visited.insert(offset);
        bool loaded = false;
        for (int d = 0; d < (first ? 2 : 1) && !loaded; ++d) {
            int64_t delta = first ? deltas[d] : m_OffsetDelta;
            if (d == 1 && deltas[1] == 0)
                break;
            int64_t pos = offset + delta;
            if (pos < 0 || static_cast<size_t>(pos) >= b.size())
                continue;
            if (first)
                m_OffsetDelta = delta;
            CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
            syntax.SetPos(static_cast<size_t>(pos));
            std::unique_ptr<CPDF_Dictionary> trailer;
            FX_FILESIZE prev = -1;
            if (syntax.ExpectKeyword("xref")) {
                if (!LoadCrossRefTable(static_cast<size_t>(pos), &trailer))
                    continue;
                if (first)
                    m_bLastXRefStream = false;
                if (CPDF_Object* p = trailer->GetElementValue("Prev"))
                    prev = p->IsNumber() ? p->GetInteger() : -1;
            } else {
                if (!LoadCrossRefStream(static_cast<size_t>(pos), &trailer, &prev))
                    continue;
                if (first)
                    m_bLastXRefStream = true;
            }
            if (first) {
                m_OffsetDelta = delta;
                m_LastXRefOffset = offset;
            }
            m_SectionOffsets.push_back(static_cast<size_t>(pos));
            trailers.push_back(std::move(trailer));
            offset = prev;
            loaded = true;
        }
        if (!loaded) {
            if (first)
                return false;
            break;  // a broken older section: keep what the newer ones gave
        }
        first = false;
    }
    if (trailers.empty())
        return false;
    MergeTrailers(trailers);
    return m_pTrailer != nullptr;
}

void CPDF_Parser::MergeTrailers(std::vector<std::unique_ptr<CPDF_Dictionary>>& trailers) {
    m_pTrailer = std::move(trailers[0]);
    static const char* kKeys[] = {"Root", "Info", "ID", "Encrypt"};
    for (size_t i = 1; i < trailers.size(); ++i) {
        if (!trailers[i])
            continue;
        for (const char* key : kKeys) {
            if (!m_pTrailer->KeyExist(key) && trailers[i]->KeyExist(key))
                m_pTrailer->AddParsed(key, trailers[i]->TakeAt(key));
        }
    }
    m_pTrailer->RemoveAt("XRefStm");
}

bool CPDF_Parser::LoadCrossRefTable(size_t pos, std::unique_ptr<CPDF_Dictionary>* trailer) {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    syntax.SetPos(pos);
    if (!syntax.ExpectKeyword("xref"))
        return false;
    // Entries are read as words, so wrong widths, CR-only line ends, missing and extra
    // entries are all tolerated: "a b n|f" is an entry, "a b" followed by a number a new
    // subsection.
    uint64_t current = 0;
    bool haveSection = false;
    std::vector<std::tuple<FX_DWORD, uint8_t, uint64_t, uint32_t>> entries;
    for (;;) {
        size_t save = syntax.GetPos();
        uint64_t a, bnum;
        if (!syntax.ReadUnsigned(a)) {
            syntax.SetPos(save);
            break;
        }
        if (!syntax.ReadUnsigned(bnum)) {
            syntax.SetPos(save);
            break;
        }
        size_t afterTwo = syntax.GetPos();
        std::string w = syntax.GetWord();
        if (w == "n" || w == "f") {
            if (!haveSection)
                current = 0;
            haveSection = true;
            if (current <= kPDF_MaxObjNum) {
                if (w == "n" && a != 0)
                    entries.emplace_back(static_cast<FX_DWORD>(current), OBJ_NORMAL, a,
                                         static_cast<uint32_t>(bnum));
                else
                    entries.emplace_back(static_cast<FX_DWORD>(current), OBJ_FREE, 0,
                                         static_cast<uint32_t>(bnum));
            }
            ++current;
            if (entries.size() > b.size() / 4 + 16)
                break;  // more entries than the file could hold
        } else {
            syntax.SetPos(afterTwo);
            current = a;
            haveSection = true;
        }
    }
    if (!syntax.ExpectKeyword("trailer"))
        return false;
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    if (!obj || !obj->IsDictionary())
        return false;
    trailer->reset(static_cast<CPDF_Dictionary*>(obj.release()));
    (*trailer)->SetContainer(nullptr);
    // Hybrid files: the cross-reference stream is read before these entries are applied.
    if (CPDF_Object* xrefStm = (*trailer)->GetElementValue("XRefStm")) {
        int64_t stmPos = static_cast<int64_t>(xrefStm->GetInteger()) + m_OffsetDelta;
        if (stmPos > 0 && static_cast<size_t>(stmPos) < b.size()) {
            std::unique_ptr<CPDF_Dictionary> ignored;
            FX_FILESIZE ignoredPrev;
            LoadCrossRefStream(static_cast<size_t>(stmPos), &ignored, &ignoredPrev, true);
        }
        (*trailer)->RemoveAt("XRefStm");
    }
    for (const auto& e : entries)
        SetEntry(std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e));
    return true;
}

bool CPDF_Parser::LoadCrossRefStream(size_t pos,
                                     std::unique_ptr<CPDF_Dictionary>* trailer,
                                     FX_FILESIZE* prev,
                                     bool skipFree) {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    syntax.SetPos(pos);
    uint64_t objnum, gen;
    if (!syntax.ReadUnsigned(objnum) || !syntax.ReadUnsigned(gen) || !syntax.ExpectKeyword("obj"))
        return false;
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    if (!obj || !obj->IsDictionary())
        return false;
    std::unique_ptr<CPDF_Dictionary> dict(static_cast<CPDF_Dictionary*>(obj.release()));
    if (dict->GetStringBy("Type") != "XRef" || !syntax.ExpectKeyword("stream"))
        return false;
    std::unique_ptr<CPDF_Object> streamObj =
        ParseStreamBody(syntax, std::move(dict), static_cast<FX_DWORD>(objnum));
    CPDF_Stream* stream = streamObj ? streamObj->AsStream() : nullptr;
    if (!stream)
        return false;
    CPDF_Dictionary* sd = stream->GetDict();
    CPDF_Array* w = sd->GetArrayBy("W");
    if (!w || w->GetCount() < 3)
        return false;
    int widths[3];
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        widths[i] = w->GetIntegerAt(i);
        if (widths[i] < 0 || widths[i] > 8)
            return false;
        total += widths[i];
    }
    if (total == 0)
        return false;
    int64_t size = sd->GetIntegerBy("Size");
    std::vector<std::pair<int64_t, int64_t>> ranges;
    if (CPDF_Array* index = sd->GetArrayBy("Index")) {
        for (int i = 0; i + 1 < index->GetCount(); i += 2)
            ranges.emplace_back(index->GetIntegerAt(i), index->GetIntegerAt(i + 1));
    } else {
        ranges.emplace_back(0, size);
    }
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream, false, kMaxDecodedXRef))
        return false;
    const uint8_t* data = acc.GetData();
    size_t avail = acc.GetSize() / total;
    size_t row = 0;
    for (const auto& range : ranges) {
        if (range.first < 0 || range.second < 0)
            continue;
        for (int64_t i = 0; i < range.second && row < avail; ++i, ++row) {
            const uint8_t* p = data + row * total;
            uint64_t fields[3];
            for (int f = 0; f < 3; ++f) {
                uint64_t v = 0;
                for (int k = 0; k < widths[f]; ++k)
                    v = (v << 8) | *p++;
                fields[f] = v;
            }
            if (widths[0] == 0)
                fields[0] = 1;  // type defaults to 1
            int64_t num = range.first + i;
            if (num > static_cast<int64_t>(kPDF_MaxObjNum))
                break;
            if (fields[0] == 1)
                SetEntry(static_cast<FX_DWORD>(num), OBJ_NORMAL, fields[1], static_cast<uint32_t>(fields[2]));
            else if (fields[0] == 2)
                SetEntry(static_cast<FX_DWORD>(num), OBJ_COMPRESSED, fields[1],
                         static_cast<uint32_t>(fields[2]));
            else if (fields[0] == 0 && !skipFree)
                SetEntry(static_cast<FX_DWORD>(num), OBJ_FREE, 0, static_cast<uint32_t>(fields[2]));
            // Other types are references to nothing: ignored.
        }
    }
    *prev = -1;
    if (CPDF_Object* p = sd->GetElementValue("Prev"))
        *prev = p->IsNumber() ? p->GetInteger() : -1;
    std::unique_ptr<CPDF_Dictionary> t = sd->CloneDictionary();
    for (const char* key : {"Type", "W", "Index", "Filter", "DecodeParms", "Length", "Prev"})
        t->RemoveAt(key);
    *trailer = std::move(t);
    return true;
}

bool CPDF_Parser::RebuildCrossRef() {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    m_XRef.clear();
    m_ObjectStreams.clear();
    m_BadObjectStreams.clear();
    m_SectionOffsets.clear();
    m_SortedOffsets.clear();
    m_OffsetDelta = 0;
    m_bXRefRebuilt = true;
    m_bLastXRefStream = false;
    m_LastXRefOffset = 0;

    struct Found {
        size_t pos;
        uint32_t gen;
    };
    std::map<FX_DWORD, Found> found;  // newest (last in file) wins
    std::vector<FX_DWORD> objectStreams;
    std::vector<FX_DWORD> xrefStreams;
    FX_DWORD catalog = 0;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    size_t from = 0;
    while (from < b.size()) {
        size_t hit = syntax.Find("obj", 3, from);
        if (hit == CPDF_SyntaxParser::npos)
            break;
        from = hit + 3;
        if (hit + 3 < b.size() && CPDF_SyntaxParser::IsRegular(b[hit + 3]))
            continue;
        // Backwards: whitespace, generation digits, whitespace, object digits.
        size_t p = hit;
        if (p == 0 || !CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            continue;
        while (p > 0 && CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            --p;
        size_t genEnd = p;
        while (p > 0 && IsDigit(b[p - 1]) && genEnd - p < 6)
            --p;
        if (p == genEnd || p == 0 || !CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            continue;
        size_t genStart = p;
        while (p > 0 && CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            --p;
        size_t numEnd = p;
        while (p > 0 && IsDigit(b[p - 1]) && numEnd - p < 11)
            --p;
        if (p == numEnd || (p > 0 && CPDF_SyntaxParser::IsRegular(b[p - 1])))
            continue;
        uint64_t num = 0, gen = 0;
        for (size_t i = p; i < numEnd; ++i)
            num = num * 10 + (b[i] - '0');
        for (size_t i = genStart; i < genEnd; ++i)
            gen = gen * 10 + (b[i] - '0');
        if (num == 0 || num > kPDF_MaxObjNum || gen > 65535)
            continue;
        found[static_cast<FX_DWORD>(num)] = Found{p, static_cast<uint32_t>(gen)};
        // A cheap look at the start of the object (up to "stream") for the kinds that matter here.
        size_t window = std::min<size_t>(b.size() - from, 512);
        CPDF_SyntaxParser head(b.data() + from, window);
        size_t streamAt = head.Find("stream", 6, 0);
        CPDF_SyntaxParser dictPart(b.data() + from, streamAt == CPDF_SyntaxParser::npos ? window : streamAt);
        if (dictPart.Find("/ObjStm", 0) != CPDF_SyntaxParser::npos)
            objectStreams.push_back(static_cast<FX_DWORD>(num));
        else if (dictPart.Find("/XRef", 0) != CPDF_SyntaxParser::npos)
            xrefStreams.push_back(static_cast<FX_DWORD>(num));
        if (dictPart.Find("/Catalog", 0) != CPDF_SyntaxParser::npos)
            catalog = static_cast<FX_DWORD>(num);
    }
    for (const auto& f : found)
        SetEntry(f.first, OBJ_NORMAL, f.second.pos, f.second.gen);

    // Objects inside object streams that were not found as plain objects.
    for (FX_DWORD stm : objectStreams) {
        const ObjectStream* os = GetObjectStream(stm);
        if (!os)
            continue;
        for (size_t i = 0; i < os->offsets.size(); ++i) {
            FX_DWORD n = os->offsets[i].first;
            if (n && n <= kPDF_MaxObjNum && !found.count(n) && n != stm)
                SetEntry(n, OBJ_COMPRESSED, stm, static_cast<uint32_t>(i));
        }
    }

    // Trailer: the last "trailer" dictionary with a /Root, else a cross-reference stream's.
    std::unique_ptr<CPDF_Dictionary> trailer;
    from = 0;
    while (from < b.size()) {
        size_t hit = syntax.Find("trailer", 7, from);
        if (hit == CPDF_SyntaxParser::npos)
            break;
        from = hit + 7;
        syntax.SetPos(from);
        std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
        if (obj && obj->IsDictionary()) {
            std::unique_ptr<CPDF_Dictionary> d(static_cast<CPDF_Dictionary*>(obj.release()));
            if (d->KeyExist("Root") || !trailer)
                trailer = std::move(d);
        }
    }
    if (!trailer || !trailer->KeyExist("Root")) {
        for (auto it = xrefStreams.rbegin(); it != xrefStreams.rend(); ++it) {
            std::unique_ptr<CPDF_Object> obj = ParseObjectAt(found[*it].pos, *it, true, nullptr);
            if (obj && obj->IsStream() && obj->GetDict()->KeyExist("Root")) {
                trailer = obj->GetDict()->CloneDictionary();
                for (const char* key :
                     {"Type", "W", "Index", "Filter", "DecodeParms", "Length", "Prev", "XRefStm"})
                    trailer->RemoveAt(key);
                break;
            }
        }
    }
    if (!trailer)
        trailer = std::make_unique<CPDF_Dictionary>();
    trailer->RemoveAt("Prev");
    trailer->RemoveAt("XRefStm");
    // A /Root that leads nowhere is replaced by the catalog found while scanning.
    FX_DWORD root = 0;
    if (CPDF_Reference* ref =
            trailer->GetElement("Root") ? trailer->GetElement("Root")->AsReference() : nullptr)
        root = ref->GetRefObjNum();
    bool rootKnown = root && root < m_XRef.size() && m_XRef[root].type != OBJ_FREE;
    if (!rootKnown) {
        if (!catalog) {
            // Look inside object streams for a catalog.
            for (FX_DWORD n = 1; n < m_XRef.size() && !catalog; ++n) {
                if (m_XRef[n].type != OBJ_COMPRESSED)
                    continue;
                std::unique_ptr<CPDF_Object> obj =
                    ParseCompressed(n, static_cast<FX_DWORD>(m_XRef[n].pos), m_XRef[n].gen);
                if (obj && obj->IsDictionary() && obj->AsDictionary()->GetStringBy("Type") == "Catalog")
                    catalog = n;
            }
        }
        if (catalog)
            trailer->AddParsed("Root", std::make_unique<CPDF_Reference>(m_pHolder, catalog, 0));
    }
    if (m_XRef.empty() && !trailer->KeyExist("Root"))
        return false;
    trailer->AddParsed("Size", std::make_unique<CPDF_Number>(static_cast<int>(m_XRef.size())));
    m_pTrailer = std::move(trailer);
    return m_pTrailer->KeyExist("Root");
}

bool CPDF_Parser::RebuildCrossRefOnDemand() {
    if (!m_pFile || m_bXRefRebuilt)
        return false;
    std::vector<XRefEntry> savedXRef = m_XRef;
    std::unique_ptr<CPDF_Dictionary> savedTrailer = std::move(m_pTrailer);
    std::vector<size_t> savedSections = m_SectionOffsets;
    int64_t savedDelta = m_OffsetDelta;
    bool savedStream = m_bLastXRefStream;
    FX_FILESIZE savedLast = m_LastXRefOffset;
    if (RebuildCrossRef())
        return true;
    m_XRef = std::move(savedXRef);
    m_pTrailer = std::move(savedTrailer);
    m_SectionOffsets = std::move(savedSections);
    m_OffsetDelta = savedDelta;
    m_bLastXRefStream = savedStream;
    m_LastXRefOffset = savedLast;
    m_bXRefRebuilt = false;
    m_ObjectStreams.clear();
    m_BadObjectStreams.clear();
    m_SortedOffsets.clear();
    return false;
}

bool CPDF_Parser::VerifyRoot() {
    FX_DWORD root = GetRootObjNum();
    if (!root || !m_pHolder)
        return false;
    CPDF_Object* obj = m_pHolder->GetIndirectObject(root);
    return obj && obj->IsDictionary();
}

// ---- Security ----------------------------------------------------------------------------------

CPDF_Parser::Error CPDF_Parser::SetEncryptHandler() {
    // Streams already loaded keep pointers to the current crypto handler, so a replaced one is
    // retired, never destroyed. On failure the previous state stays in force.
    std::unique_ptr<CPDF_CryptoHandler> oldCrypto = std::move(m_pCryptoHandler);
    std::unique_ptr<CPDF_SecurityHandler> oldSecurity = std::move(m_pSecurityHandler);
    CPDF_Dictionary* oldDict = m_pEncryptDict;
    FX_DWORD oldNum = m_EncryptObjNum;
    auto fail = [&](Error error) {
        m_pCryptoHandler = std::move(oldCrypto);
        m_pSecurityHandler = std::move(oldSecurity);
        m_pEncryptDict = oldDict;
        m_EncryptObjNum = oldNum;
        return error;
    };
    auto succeed = [&](std::unique_ptr<CPDF_SecurityHandler> security,
                       std::unique_ptr<CPDF_CryptoHandler> crypto) {
        if (oldCrypto)
            m_RetiredCrypto.push_back(std::move(oldCrypto));
        if (oldSecurity)
            m_RetiredSecurity.push_back(std::move(oldSecurity));
        m_pSecurityHandler = std::move(security);
        m_pCryptoHandler = std::move(crypto);
        return SUCCESS;
    };
    m_pEncryptDict = nullptr;
    m_EncryptObjNum = 0;
    CPDF_Object* encrypt = m_pTrailer ? m_pTrailer->GetElement("Encrypt") : nullptr;
    if (!encrypt)
        return succeed(nullptr, nullptr);
    if (CPDF_Reference* ref = encrypt->AsReference()) {
        m_EncryptObjNum = ref->GetRefObjNum();
        CPDF_Object* target = m_pHolder ? m_pHolder->GetIndirectObject(m_EncryptObjNum) : nullptr;
        m_pEncryptDict = target ? target->AsDictionary() : nullptr;
    } else {
        m_pEncryptDict = encrypt->AsDictionary();
    }
    if (!m_pEncryptDict) {
        m_EncryptObjNum = 0;
        return succeed(nullptr, nullptr);  // a dangling /Encrypt: read the file as it is
    }
    CFX_ByteString filter = m_pEncryptDict->GetStringBy("Filter");
    bool isPublicKey = false;
    std::unique_ptr<CPDF_SecurityHandler> handler = CPDF_CreateSecurityHandler(filter, &isPublicKey);
    if (!handler)
        return fail(isPublicKey ? PUBKEY_ERROR : HANDLER_ERROR);
    if (!handler->OnInit(this, m_pEncryptDict))
        return fail(isPublicKey ? PUBKEY_ERROR : PASSWORD_ERROR);
    std::unique_ptr<CPDF_CryptoHandler> crypto = handler->CreateCryptoHandler();
    if (!crypto || !crypto->Init(m_pEncryptDict, handler.get()))
        return fail(HANDLER_ERROR);
    return succeed(std::move(handler), std::move(crypto));
}

uint32_t CPDF_Parser::GetPermissions() const {
    if (!m_pSecurityHandler)
        return 0xFFFFFFFF;
    uint32_t p = static_cast<uint32_t>(m_pSecurityHandler->GetPermissions());
    if (m_pSecurityHandler->IsOwner())
        p = 0xFFFFFFFF;
    return p;
}

// ---- Trailer accessors -------------------------------------------------------------------------

FX_DWORD CPDF_Parser::GetRootObjNum() const {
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
    for (size_t i = m_XRef.size(); i-- > 1;)
        if (m_XRef[i].type != OBJ_FREE)
            return static_cast<FX_DWORD>(i);
    return 0;
}

CPDF_Parser::ObjectType CPDF_Parser::GetObjectType(FX_DWORD objnum) const {
    return objnum < m_XRef.size() ? static_cast<ObjectType>(m_XRef[objnum].type) : OBJ_FREE;
}

FX_DWORD CPDF_Parser::GetObjectGenNum(FX_DWORD objnum) const {
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_NORMAL)
        return 0;
    return m_XRef[objnum].gen;
}

FX_FILESIZE CPDF_Parser::GetObjectOffset(FX_DWORD objnum) const {
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_NORMAL)
        return -1;
    int64_t pos = static_cast<int64_t>(m_XRef[objnum].pos) + (m_bXRefRebuilt ? 0 : m_OffsetDelta);
    return pos >= 0 && static_cast<size_t>(pos) < GetFileSize() ? pos : -1;
}

FX_DWORD CPDF_Parser::GetObjectStreamNum(FX_DWORD objnum) const {
    if (objnum >= m_XRef.size() || m_XRef[objnum].type != OBJ_COMPRESSED)
        return 0;
    return static_cast<FX_DWORD>(m_XRef[objnum].pos);
}

std::vector<FX_DWORD> CPDF_Parser::GetStoredObjNums() const {
    std::vector<FX_DWORD> nums;
    for (size_t i = 1; i < m_XRef.size(); ++i)
        if (m_XRef[i].type != OBJ_FREE)
            nums.push_back(static_cast<FX_DWORD>(i));
    return nums;
}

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
    auto it = std::upper_bound(m_SortedOffsets.begin(), m_SortedOffsets.end(), static_cast<uint64_t>(off));
    if (it == m_SortedOffsets.end())
        return 0;
    return static_cast<FX_FILESIZE>(*it - static_cast<uint64_t>(off));
}

// ---- Objects -----------------------------------------------------------------------------------

int64_t CPDF_Parser::ResolveLength(const CPDF_Object* length) {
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
    if (length >= 0 && static_cast<uint64_t>(length) <= size - dataStart) {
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
        if (dataEnd > dataStart && b[dataEnd - 1] == '\n')
            --dataEnd;
        if (dataEnd > dataStart && b[dataEnd - 1] == '\r')
            --dataEnd;
        if (dataEnd < dataStart)
            dataEnd = dataStart;
    }
    (void)objnum;
    auto stream = std::make_unique<CPDF_Stream>();
    if (b == m_pFile->bytes.data())
        stream->InitFromFile(m_pFile, dataStart, dataEnd - dataStart, std::move(dict));
    else
        stream->InitStream(b + dataStart, dataEnd - dataStart, std::move(dict));
    return stream;
}

std::unique_ptr<CPDF_Object> CPDF_Parser::ParseObjectAt(size_t pos,
                                                        FX_DWORD objnum,
                                                        bool checkNumber,
                                                        FX_DWORD* foundGen) {
    const std::vector<uint8_t>& b = m_pFile->bytes;
    if (pos >= b.size())
        return nullptr;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    syntax.SetPos(pos);
    uint64_t num, gen;
    if (!syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(gen) || !syntax.ExpectKeyword("obj"))
        return nullptr;
    if (checkNumber && num != objnum)
        return nullptr;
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

const CPDF_Parser::ObjectStream* CPDF_Parser::GetObjectStream(FX_DWORD stmnum) {
    auto it = m_ObjectStreams.find(stmnum);
    if (it != m_ObjectStreams.end())
        return it->second.get();
    if (m_BadObjectStreams.count(stmnum) || m_LoadingObjectStreams.count(stmnum))
        return nullptr;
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
    stream->SetObjNum(stmnum);
    if (m_pCryptoHandler)
        stream->SetCryptoHandler(m_pCryptoHandler.get());
    CPDF_Dictionary* dict = stream->GetDict();
    int64_t n = dict->GetIntegerBy("N");
    int64_t first = dict->GetIntegerBy("First");
    auto os = std::make_unique<ObjectStream>();
    CPDF_StreamAcc acc;
    if (n <= 0 || n > kMaxObjectStreamCount || first < 0 ||
        !acc.LoadAllData(stream, false, kMaxDecodedObjStm) || static_cast<uint64_t>(first) > acc.GetSize()) {
        stream->SetObjNum(0);
        m_BadObjectStreams.insert(stmnum);
        return nullptr;
    }
    stream->SetObjNum(0);
    os->data = acc.DetachData();
    CPDF_SyntaxParser syntax(os->data.data(), static_cast<size_t>(first));
    for (int64_t i = 0; i < n; ++i) {
        uint64_t num, off;
        if (!syntax.ReadUnsigned(num) || !syntax.ReadUnsigned(off))
            break;
        if (num > kPDF_MaxObjNum || off > os->data.size() - static_cast<size_t>(first))
            continue;
        os->offsets.emplace_back(static_cast<FX_DWORD>(num), static_cast<size_t>(first + off));
    }
    const ObjectStream* result = os.get();
    m_ObjectStreams[stmnum] = std::move(os);
    return result;
}

std::unique_ptr<CPDF_Object> CPDF_Parser::ParseCompressed(FX_DWORD objnum, FX_DWORD stmnum, uint32_t index) {
    const ObjectStream* os = GetObjectStream(stmnum);
    if (!os)
        return nullptr;
    size_t offset = CPDF_SyntaxParser::npos;
    if (index < os->offsets.size() && os->offsets[index].first == objnum) {
        offset = os->offsets[index].second;
    } else {
        for (const auto& entry : os->offsets) {
            if (entry.first == objnum) {
                offset = entry.second;
                break;
            }
        }
    }
    if (offset == CPDF_SyntaxParser::npos)
        return nullptr;
    CPDF_SyntaxParser syntax(os->data.data(), os->data.size(), m_pHolder);
    syntax.SetPos(offset);
    std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
    if (obj && obj->IsStream())
        return nullptr;  // streams cannot live in object streams
    return obj;
}

void CPDF_Parser::DecryptObject(CPDF_Object* obj, FX_DWORD objnum, FX_DWORD gennum, int depth) {
    if (!obj || depth > kPDF_MaxNesting)
        return;
    if (CPDF_String* s = obj->AsString()) {
        CFX_ByteString out;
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
    if (m_ParseDepth > kMaxParseDepth)
        return nullptr;
    ++m_ParseDepth;
    std::unique_ptr<CPDF_Object> obj;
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
            if (objnum < m_XRef.size() && m_XRef[objnum].type == OBJ_NORMAL) {
                pos = GetObjectOffset(objnum);
                if (pos >= 0)
                    obj = ParseObjectAt(static_cast<size_t>(pos), objnum, true, &gen);
            } else if (objnum < m_XRef.size() && m_XRef[objnum].type == OBJ_COMPRESSED) {
                obj = ParseCompressed(objnum, static_cast<FX_DWORD>(m_XRef[objnum].pos), m_XRef[objnum].gen);
            }
        }
        if (obj && m_pCryptoHandler && objnum != m_EncryptObjNum) {
            DecryptObject(obj.get(), objnum, gen, 0);
            if (CPDF_Stream* s = obj->AsStream())
                s->SetCryptoHandler(m_pCryptoHandler.get());
        }
    } else if (entry.type == OBJ_COMPRESSED) {
        obj = ParseCompressed(objnum, static_cast<FX_DWORD>(entry.pos), entry.gen);
    }
    --m_ParseDepth;
    return obj;
}

// ---- File release ------------------------------------------------------------------------------

bool CPDF_Parser::ReleaseFile() {
    // Every byte is in memory already; nothing stays open.
    return m_pFile != nullptr;
}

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
