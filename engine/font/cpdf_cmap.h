// CMaps of composite fonts (character codes → CIDs) and ToUnicode maps (codes → text).
// Both are read from the PostScript-like CMap syntax; sizes taken from the data are bounded.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Stream;
struct CPDF_SharedBytes;

class CPDF_CMap {
public:
    struct CodespaceRange {
        int bytes = 0;
        uint8_t low[4] = {0, 0, 0, 0};
        uint8_t high[4] = {0, 0, 0, 0};
    };
    struct CIDRange {
        uint32_t low = 0;
        uint32_t high = 0;
        uint32_t cid = 0;
    };

    // Bounds for data from files.
    static constexpr size_t kMaxCodespaceRanges = 256;
    static constexpr size_t kMaxRanges = 200000;
    static constexpr int kMaxUseDepth = 8;

    CPDF_CMap();
    ~CPDF_CMap();

    // A predefined CMap by name: Identity-H/V built in, the others read from the installed
    // CMap resources. Shared and immutable; null when unknown.
    static std::shared_ptr<const CPDF_CMap> GetPredefined(const CFX_ByteString& name);
    // Where the installed CMap resources live (overridable for tests); empty to disable.
    static void SetResourceDirectory(const CFX_ByteString& dir);
    static CFX_ByteString GetResourceDirectory();

    // Parses CMap text. usecmap names are resolved through GetPredefined (depth bounded).
    bool LoadText(const CFX_ByteString& text, int depth = 0);
    // An embedded CMap stream (its /UseCMap entry is honoured too).
    bool LoadStream(const CPDF_Stream* stream, int depth = 0);

    const CFX_ByteString& GetName() const { return m_Name; }
    const CFX_ByteString& GetRegistry() const { return m_Registry; }
    const CFX_ByteString& GetOrdering() const { return m_Ordering; }
    bool IsVertWriting() const { return m_bVertical; }
    bool IsIdentity() const { return m_bIdentity; }
    // Codes are Unicode values (UCS-2 / UTF-16 based predefined CMaps).
    bool IsUnicodeBased() const { return m_bUnicodeBased; }
    const std::vector<CodespaceRange>& GetCodespaces() const { return m_Codespaces; }

    // Reads the next code from str at offset (advancing it); 0 at the end.
    uint32_t GetNextChar(const CFX_ByteString& str, int& offset) const;
    // Number of bytes the code takes (1–4).
    int GetCharSize(uint32_t code) const;
    int CountChar(const CFX_ByteString& str) const;
    void AppendChar(CFX_ByteString& str, uint32_t code) const;
    uint32_t CIDFromCharCode(uint32_t code) const;
    // Some code that maps to cid, or -1.
    int64_t CharCodeFromCID(uint32_t cid) const;

private:
    enum class Section : uint8_t;
    // The text of an installed CMap whose mappings are read at the first lookup.
    struct Deferred;

    int CodeLength(const uint8_t* p, size_t avail) const;
    bool LookupRanges(uint32_t code, uint32_t* cid) const;
    // LoadText over text held elsewhere (an installed file mapped into memory).
    bool ParseText(std::string_view text, int depth);
    // Reads text from pos in the given section; true when it held a codespace or a mapping.
    // With stopAt, stops after the keyword that opens the first cidrange or cidchar section and
    // sets *stopAt and *stopSection to where the reading goes on (*stopAt stays as it was when
    // the text has no such section).
    bool ParseFrom(std::string_view text,
                   size_t pos,
                   Section section,
                   int depth,
                   size_t* stopAt,
                   Section* stopSection);
    // What is left once the text is read: ranges sorted, the identity flag, a default codespace.
    bool FinishParse(bool any);
    // Whether the text from pos can hold nothing but mappings: no name a definition or the
    // system info is read from, no parent CMap and no codespace.
    static bool HoldsOnlyMappings(std::string_view text, size_t pos);
    // Reads the mappings an installed CMap left for its first lookup (once, from any thread).
    void ReadDeferredMappings() const {
        if (!m_bMappingsRead.load(std::memory_order_acquire))
            ReadDeferredMappingsOnce();
    }
    void ReadDeferredMappingsOnce() const;
    void AddRange(uint32_t low, uint32_t high, uint32_t cid);
    // Sorts the ranges by their first code, ranges of the same start in the order they came.
    void SortRanges();
    static constexpr int kMaxMergedRuns = 16;

    CFX_ByteString m_Name;
    CFX_ByteString m_Registry;
    CFX_ByteString m_Ordering;
    bool m_bVertical = false;
    bool m_bIdentity = false;
    bool m_bUnicodeBased = false;
    std::vector<CodespaceRange> m_Codespaces;
    // Sorted by low once loading is done; for an installed CMap, filled at the first lookup
    // (ReadDeferredMappings) from the text m_pDeferred holds until then.
    std::vector<CIDRange> m_Ranges;
    bool m_bSorted = true;
    std::shared_ptr<const CPDF_CMap> m_pUseMap;
    mutable std::unique_ptr<Deferred> m_pDeferred;
    mutable std::once_flag m_MappingsOnce;
    mutable std::atomic<bool> m_bMappingsRead{true};
};

// A ToUnicode map: bfchar and bfrange entries (destinations in UTF-16BE, surrogate pairs
// joined; a bfrange with an array gives one destination per code). Also reads the CID →
// Unicode CMaps of the predefined character collections.
class CPDF_ToUnicodeMap {
public:
    static constexpr size_t kMaxEntries = 400000;

    bool Load(const CPDF_Stream* stream);
    bool LoadText(const CFX_ByteString& text);
    // The CID → Unicode map of a character collection ("Adobe-Japan1"), shared; null when
    // not installed.
    static std::shared_ptr<const CPDF_ToUnicodeMap> GetCIDToUnicode(const CFX_ByteString& registryOrdering);

    CFX_WideString Lookup(uint32_t code) const;
    // Some code whose text is exactly this one character, or -1.
    int64_t ReverseLookup(uint32_t unicode) const;
    // The first character of the text of up to `max` entries (in no particular order).
    std::vector<uint32_t> SampleText(size_t max) const;
    bool IsEmpty() const { return m_Singles.empty() && m_Ranges.empty(); }

private:
    struct Range {
        uint32_t low;
        uint32_t high;
        CFX_WideString base;  // the last character counts up through the range
        size_t order;         // later entries win over earlier ones
    };
    std::unordered_map<uint32_t, CFX_WideString> m_Singles;
    std::vector<Range> m_Ranges;
};

// Decodes UTF-16BE bytes (surrogate pairs joined) into wide text.
CFX_WideString FX_DecodeUTF16BE(const CFX_ByteString& bytes);
