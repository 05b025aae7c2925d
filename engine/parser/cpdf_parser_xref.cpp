// The parser: reading cross-reference tables and streams and the trailers of every section.
#include "engine/parser/cpdf_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/parser/cpdf_parser_limits.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_syntax_parser.h"

using namespace cpdf_parser_internal;

// Fills m_XRef from the cross-reference sections of the file and merges their trailers into
// m_pTrailer. LoadAllCrossRefs follows the /Prev chain from the newest section back and gives each
// one to the table or the stream reader, which pass their rows to SetEntry. The first entry a
// number gets is final, so reading newest first is what lets an update override older data. The
// first section that loads also settles m_OffsetDelta, the shift applied to the older sections and
// to a hybrid file's stream.
void CPDF_Parser::SetEntry(FX_DWORD objnum, uint8_t type, uint64_t pos, uint32_t gen) {
    // The table is a plain array: a small file cannot make it huge by naming one large number.
    const uint64_t limit =
        std::min<uint64_t>(kPDF_MaxObjNum, std::max<uint64_t>(uint64_t(1) << 20, GetFileSize()));
    // Larger numbers are dropped without an error. A file of 300000 bytes has the limit 1048576
    // and one of 3000000 bytes has 3000000, unless kPDF_MaxObjNum is lower.
    if (objnum > limit)
        return;
    if (objnum >= m_XRef.size()) {
        // Grow geometrically but never beyond what the file could hold.
        size_t want = std::max<size_t>(objnum + 1, m_XRef.size() * 2);
        want = std::min<size_t>(want, kPDF_MaxObjNum + 1);
        m_XRef.resize(std::max<size_t>(want, objnum + 1));
    }
    XRefEntry& e = m_XRef[objnum];
    // A free entry counts as a decision too: an object deleted by an update stays deleted although
    // an older section still gives its offset.
    if (e.set)
        return;  // a newer section already decided
    e.set = true;
    e.type = type;
    e.pos = pos;
    e.gen = gen;
}

// Fails when the newest section cannot be read; a bad older one only ends the chain. Both readers
// return false before their first SetEntry call, so a failed try at one position leaves no entries
// behind for the next.
bool CPDF_Parser::LoadAllCrossRefs(FX_FILESIZE startOffset) {
    const CPDF_SharedBytes& b = *m_pFile;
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
        // Only the first section is tried with both shifts. With the header at 20 and a start
        // offset of 1000, position 1000 is tried and then 1020, and the shift that works holds for
        // all older sections.
        for (int d = 0; d < (first ? 2 : 1) && !loaded; ++d) {
            int64_t delta = first ? deltas[d] : m_OffsetDelta;
            if (d == 1 && deltas[1] == 0)
                break;
            int64_t pos = offset + delta;
            if (pos < 0 || static_cast<size_t>(pos) >= b.size())
                continue;
            // Set before the section is read, because LoadCrossRefTable needs it to find the
            // stream named by /XRefStm.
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
                // A /Prev that is no number gives -1, which ends the outer loop like a missing
                // one.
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
                // Kept as the file writes it, without the shift, while m_SectionOffsets below gets
                // real positions in the bytes.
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
    // Reached with no trailers only when the start offset is negative and the loop never ran.
    if (trailers.empty())
        return false;
    MergeTrailers(trailers);
    return m_pTrailer != nullptr;
}

// Needs at least one trailer, newest first. For each of the four keys the newest section that has
// it wins: if only the second and third have /Info, the second's is taken. Other keys, such as
// /Size, come from the newest trailer alone.
void CPDF_Parser::MergeTrailers(std::vector<std::unique_ptr<CPDF_Dictionary>>& trailers) {
    m_pTrailer = std::move(trailers[0]);
    static const char* kKeys[] = {"Root", "Info", "ID", "Encrypt"};
    for (size_t i = 1; i < trailers.size(); ++i) {
        if (!trailers[i])
            continue;
        for (const char* key : kKeys) {
            // The value is moved, not copied, as the older dictionaries are not needed after the
            // merge.
            if (!m_pTrailer->KeyExist(key) && trailers[i]->KeyExist(key))
                m_pTrailer->AddParsed(key, trailers[i]->TakeAt(key));
        }
    }
    m_pTrailer->RemoveAt("XRefStm");
}

// Gathers the rows in a list and applies them only once the trailer has been read, so a damaged
// table changes nothing.
bool CPDF_Parser::LoadCrossRefTable(size_t pos, std::unique_ptr<CPDF_Dictionary>* trailer) {
    const CPDF_SharedBytes& b = *m_pFile;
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
    // For "0 2", "0000000000 65535 f", "0000000017 00000 n", the third word after "0 2" is a
    // number, so numbering starts at 0. The next rows make object 0 free and put object 1 at
    // offset 17. The count 2 is never used; the rows themselves decide.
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
                // An entry marked in use at offset 0 is stored as free.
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
            // The third word was the first number of the next entry, so it is given back.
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
        // In a hybrid file the table may list as free the objects that only the stream locates.
        // Applied first, the stream's entries win. Its result and its /Prev are ignored: the table
        // stands without it, and the chain follows the table's own /Prev.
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

// Reads the object at pos without the table, which may still be empty. The two outputs are set
// only on success.
bool CPDF_Parser::LoadCrossRefStream(size_t pos,
                                     std::unique_ptr<CPDF_Dictionary>* trailer,
                                     FX_FILESIZE* prev,
                                     bool skipFree) {
    const CPDF_SharedBytes& b = *m_pFile;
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
        // Eight bytes are the most a 64-bit field can take.
        if (widths[i] < 0 || widths[i] > 8)
            return false;
        total += widths[i];
    }
    // A zero row length would divide by zero when the rows are counted below.
    if (total == 0)
        return false;
    int64_t size = sd->GetIntegerBy("Size");
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Pairs of first number and count: [0 1 20 3] gives row 0 to object 0 and rows 1 to 3 to
    // objects 20 to 22. An odd number left at the end is ignored.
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
    // Bytes of an incomplete last row are left out: 23 bytes in rows of 4 give 5 rows.
    size_t avail = acc.GetSize() / total;
    size_t row = 0;
    for (const auto& range : ranges) {
        if (range.first < 0 || range.second < 0)
            continue;
        // The row counter runs on across ranges, and a count larger than the data ends with the
        // data.
        for (int64_t i = 0; i < range.second && row < avail; ++i, ++row) {
            const uint8_t* p = data + row * total;
            uint64_t fields[3];
            // Big-endian fields: with widths 1, 2, 1 the bytes 01 04 D2 00 give type 1, offset
            // 1234, generation 0.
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
            // The fields change meaning with the type: for type 1 they are offset and generation,
            // for type 2 the object stream's number and the index in it.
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
    // The stream object ends with this call, so the caller gets a copy, without the keys that only
    // describe the stream's data. /Prev is handed back separately.
    std::unique_ptr<CPDF_Dictionary> t = sd->CloneDictionary();
    for (const char* key : {"Type", "W", "Index", "Filter", "DecodeParms", "Length", "Prev"})
        t->RemoveAt(key);
    *trailer = std::move(t);
    return true;
}
