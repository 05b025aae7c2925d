// The parser: rebuilding the cross-reference data by scanning the file, and checking the root.
#include "engine/parser/cpdf_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/cpdf_parser_limits.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_syntax_parser.h"

using namespace cpdf_parser_internal;

// ---- Repair ------------------------------------------------------------------------------------

// What a scan of the whole file finds: every "N G obj" (the last one of a number wins), the
// object streams and cross-reference streams among them, and a catalog.
struct CPDF_Parser::RepairScan {
    // pos is the offset of the first digit of the object number, not of the word "obj", so
    // ParseObjectAt can read the whole header again from it.
    struct Found {
        size_t pos;
        uint32_t gen;
    };
    // Each number listed in objectStreams or xrefStreams also has an entry here, because the scan
    // stores the position before it looks at the kind.
    std::map<FX_DWORD, Found> found;
    std::vector<FX_DWORD> objectStreams;
    std::vector<FX_DWORD> xrefStreams;
    FX_DWORD catalog = 0;
};

// The order of steps matters: SetEntry keeps the first entry a number gets, so the old table is
// emptied first and plain objects go in before compressed ones. The result only tells whether a
// /Root key exists; whether it leads to a dictionary is checked by VerifyRoot. On a false result
// m_pTrailer may already have been replaced, which is why RebuildCrossRefOnDemand puts back its
// saved copy.
bool CPDF_Parser::RebuildCrossRef() {
    ResetCrossRefForRepair();
    RepairScan scan = ScanObjectHeaders();
    for (const auto& f : scan.found)
        SetEntry(f.first, OBJ_NORMAL, f.second.pos, f.second.gen);
    AddCompressedEntries(scan);
    std::unique_ptr<CPDF_Dictionary> trailer = FindRepairTrailer(scan);
    // Both keys point at sections of the damaged chain, which the scanned table replaces as a
    // whole.
    trailer->RemoveAt("Prev");
    trailer->RemoveAt("XRefStm");
    RepairRootReference(trailer.get(), scan.catalog);
    if (m_XRef.empty() && !trailer->KeyExist("Root"))
        return false;
    trailer->AddParsed("Size", std::make_unique<CPDF_Number>(static_cast<int>(m_XRef.size())));
    m_pTrailer = std::move(trailer);
    return m_pTrailer->KeyExist("Root");
}

// Without the clearing, SetEntry would keep the damaged entries, as their set flag is on. Cached
// object streams go too, because their numbers may now lead to other bytes.
void CPDF_Parser::ResetCrossRefForRepair() {
    m_XRef.clear();
    m_ObjectStreams.clear();
    m_BadObjectStreams.clear();
    m_SectionOffsets.clear();
    m_SortedOffsets.clear();
    // Scanned positions count from the first byte of the file, so nothing may be added to them.
    m_OffsetDelta = 0;
    m_bXRefRebuilt = true;
    m_bLastXRefStream = false;
    m_LastXRefOffset = 0;
}

// Looks for "obj" and reads the two numbers before it backwards. In "12 0 obj" at offset 0 the hit
// is 5, the generation is the digit at 3 and the object number the digits at 0 and 1, giving
// object 12, generation 0, position 0.
CPDF_Parser::RepairScan CPDF_Parser::ScanObjectHeaders() {
    const CPDF_SharedBytes& b = *m_pFile;
    RepairScan scan;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    size_t from = 0;
    while (from < b.size()) {
        size_t hit = syntax.Find("obj", 3, from);
        if (hit == CPDF_SyntaxParser::npos)
            break;
        // Moved on before any check, so every continue below makes progress. It is also where the
        // object's content starts for the look at its kind.
        from = hit + 3;
        // Rejects longer words such as "object", while "obj<<" passes. The "obj" in "endobj" fails
        // the whitespace test below.
        if (hit + 3 < b.size() && CPDF_SyntaxParser::IsRegular(b[hit + 3]))
            continue;
        // Backwards: whitespace, generation digits, whitespace, object digits.
        size_t p = hit;
        if (p == 0 || !CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            continue;
        while (p > 0 && CPDF_SyntaxParser::IsWhitespace(b[p - 1]))
            --p;
        size_t genEnd = p;
        // The digit limits here and for the object number keep both values well inside 64 bits. A
        // longer run of digits stops early with another digit in front, which the next test
        // rejects.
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
        // Assignment, not insertion: an object written again by a later update replaces the
        // earlier position.
        scan.found[static_cast<FX_DWORD>(num)] = RepairScan::Found{p, static_cast<uint32_t>(gen)};
        // A cheap look at the start of the object (up to "stream") for the kinds that matter here.
        size_t window = std::min<size_t>(b.size() - from, 512);
        CPDF_SyntaxParser head(b.data() + from, window);
        size_t streamAt = head.Find("stream", 6, 0);
        // Cut off before "stream", so that bytes of the stream's data are not taken for one of
        // these names.
        CPDF_SyntaxParser dictPart(b.data() + from, streamAt == CPDF_SyntaxParser::npos ? window : streamAt);
        if (dictPart.Find("/ObjStm", 0) != CPDF_SyntaxParser::npos)
            scan.objectStreams.push_back(static_cast<FX_DWORD>(num));
        else if (dictPart.Find("/XRef", 0) != CPDF_SyntaxParser::npos)
            scan.xrefStreams.push_back(static_cast<FX_DWORD>(num));
        if (dictPart.Find("/Catalog", 0) != CPDF_SyntaxParser::npos)
            scan.catalog = static_cast<FX_DWORD>(num);
    }
    return scan;
}

// Objects inside object streams that were not found as plain objects.
void CPDF_Parser::AddCompressedEntries(const RepairScan& scan) {
    // The table stores the stream's number as the position and i as the generation, the form
    // ParseCompressed is given back in RepairRootReference. A plain object of the same number
    // takes precedence.
    for (FX_DWORD stm : scan.objectStreams) {
        const ObjectStream* os = GetObjectStream(stm);
        if (!os)
            continue;
        for (size_t i = 0; i < os->offsets.size(); ++i) {
            FX_DWORD n = os->offsets[i].first;
            if (n && n <= kPDF_MaxObjNum && !scan.found.count(n) && n != stm)
                SetEntry(n, OBJ_COMPRESSED, stm, static_cast<uint32_t>(i));
        }
    }
}

// The last "trailer" dictionary with a /Root, else a cross-reference stream's; never null.
std::unique_ptr<CPDF_Dictionary> CPDF_Parser::FindRepairTrailer(const RepairScan& scan) {
    const CPDF_SharedBytes& b = *m_pFile;
    CPDF_SyntaxParser syntax(b.data(), b.size(), m_pHolder);
    std::unique_ptr<CPDF_Dictionary> trailer;
    size_t from = 0;
    while (from < b.size()) {
        size_t hit = syntax.Find("trailer", 7, from);
        if (hit == CPDF_SyntaxParser::npos)
            break;
        from = hit + 7;
        syntax.SetPos(from);
        std::unique_ptr<CPDF_Object> obj = syntax.GetObject();
        if (obj && obj->IsDictionary()) {
            std::unique_ptr<CPDF_Dictionary> d(static_cast<CPDF_Dictionary*>(obj.release()));
            // A dictionary without /Root is kept only while there is no other. With trailers A (no
            // root), B (root) and C (no root), A is taken, B replaces it and C is dropped.
            if (d->KeyExist("Root") || !trailer)
                trailer = std::move(d);
        }
    }
    if (!trailer || !trailer->KeyExist("Root")) {
        // Backwards, so the stream that stands last in the file is tried first.
        for (auto it = scan.xrefStreams.rbegin(); it != scan.xrefStreams.rend(); ++it) {
            std::unique_ptr<CPDF_Object> obj = ParseObjectAt(scan.found.at(*it).pos, *it, true, nullptr);
            if (obj && obj->IsStream() && obj->GetDict()->KeyExist("Root")) {
                // A copy, since the stream object is destroyed at the end of this pass. The keys
                // removed from it describe the stream's own encoding and chain, not the document.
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
    return trailer;
}

// A /Root that leads nowhere is replaced by the catalog found while scanning, or by one found
// inside an object stream.
void CPDF_Parser::RepairRootReference(CPDF_Dictionary* trailer, FX_DWORD catalog) {
    // Stays 0 when /Root is missing or is not a reference, so such a root is replaced as well if a
    // catalog turns up.
    FX_DWORD root = 0;
    if (CPDF_Reference* ref =
            trailer->GetElement("Root") ? trailer->GetElement("Root")->AsReference() : nullptr)
        root = ref->GetRefObjNum();
    if (root && root < m_XRef.size() && m_XRef[root].type != OBJ_FREE)
        return;
    // Runs only when the scan saw no catalog in plain bytes, as it has to parse compressed objects
    // one by one until one fits.
    for (FX_DWORD n = 1; n < m_XRef.size() && !catalog; ++n) {
        if (m_XRef[n].type != OBJ_COMPRESSED)
            continue;
        std::unique_ptr<CPDF_Object> obj = ParseCompressed(n, static_cast<FX_DWORD>(m_XRef[n].pos), m_XRef[n].gen);
        if (obj && obj->IsDictionary() && obj->AsDictionary()->GetStringBy("Type") == "Catalog")
            catalog = n;
    }
    if (catalog)
        trailer->AddParsed("Root", std::make_unique<CPDF_Reference>(m_pHolder, catalog, 0));
}

// Runs once per successful rebuild, since another scan of the same bytes would find the same. The
// trailer is moved out and the other state copied, because RebuildCrossRef overwrites both.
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
    // Object streams were not saved: those cached now belong to the failed rebuild, and
    // GetObjectStream can load them again through the restored table.
    m_ObjectStreams.clear();
    m_BadObjectStreams.clear();
    m_SortedOffsets.clear();
    return false;
}

// Goes through the holder, so it tests the whole way from the trailer over the table to a parsed
// object. It does not look at /Type or the pages.
bool CPDF_Parser::VerifyRoot() {
    FX_DWORD root = GetRootObjNum();
    if (!root || !m_pHolder)
        return false;
    CPDF_Object* obj = m_pHolder->GetIndirectObject(root);
    return obj && obj->IsDictionary();
}
