/*
 * Reads CMap text and answers lookups from it in both directions: character codes to CIDs, and
 * codes to Unicode text. A small lexer splits the text into tokens; the CID parser and the Unicode
 * parser each gather operands until an entry is complete, then store it as a range or a single
 * code, and lookups search those sorted ranges. Installed CMaps are found under a shared resource
 * directory and kept in process-wide caches under one mutex, which is released while a file is
 * parsed because parsing may ask for a parent CMap. Such a map may read just its head at first, so
 * code that touches its ranges must have the deferred mappings read beforehand. A map without an
 * entry for a code passes the question to its parent.
 */
#include "engine/font/cpdf_cmap.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "engine/core/fx_chartype.h"
#include "engine/core/fx_utf16.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Size limit of CMap data we read (embedded streams and installed resources).
constexpr size_t kMaxCMapBytes = size_t(16) << 20;

// The value of each hex digit character, -1 for any other byte.
constexpr struct HexDigitTable {
    int8_t value[256];
    constexpr HexDigitTable() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1);
    }
    constexpr int8_t operator[](uint8_t c) const { return value[c]; }
} kHexDigits;

// Braces come out as array tokens and a lone ">" as DictEnd. End is the default type, so an
// untouched Token means the end of the text.
enum class Tok { End, Hex, String, Name, Word, ArrayBegin, ArrayEnd, DictBegin, DictEnd };

// For a string the text excludes the outer parentheses, for a name the leading slash. Brackets and
// End leave it empty.
struct Token {
    Tok type = Tok::End;
    std::string text;  // hex: decoded bytes
};

// Reads forward over a view of the text without copying it, so the caller must keep the text alive
// as long as the lexer.
class CMapLexer {
public:
    // A start position other than 0 lets ParseFrom resume where an earlier lexer stopped, using
    // the value of Pos().
    explicit CMapLexer(std::string_view text, size_t pos = 0) : m_Data(text), m_Pos(pos) {}

    size_t Pos() const { return m_Pos; }

    // Skips blanks and comments, then picks the token type from the first character. Except at the
    // end of the text a call moves forward by at least one byte, which is what lets the parsers
    // loop until End.
    Token Next() {
        Token t;
        SkipSpace();
        if (m_Pos >= m_Data.size())
            return t;
        char c = m_Data[m_Pos];
        if (c == '<') {
            if (m_Pos + 1 < m_Data.size() && m_Data[m_Pos + 1] == '<') {
                m_Pos += 2;
                t.type = Tok::DictBegin;
                return t;
            }
            ++m_Pos;
            t.type = Tok::Hex;
            int high = -1;
            // Bytes that are not hex digits are passed over, so blanks or line breaks inside the
            // brackets do no harm: <81 40> gives the two bytes 81 40.
            while (m_Pos < m_Data.size() && m_Data[m_Pos] != '>') {
                int v = FXSYS_HexDigitValue(m_Data[m_Pos++]);
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    t.text += static_cast<char>(high * 16 + v);
                    high = -1;
                }
            }
            // An odd last digit counts as the high half of a byte: <123> gives 12 30.
            if (high >= 0)
                t.text += static_cast<char>(high * 16);
            // Steps over the ">". If the text ended first, the position lands one past the end,
            // which the next call reads as End.
            ++m_Pos;
            return t;
        }
        if (c == '>') {
            m_Pos += (m_Pos + 1 < m_Data.size() && m_Data[m_Pos + 1] == '>') ? 2 : 1;
            t.type = Tok::DictEnd;
            return t;
        }
        if (c == '[' || c == ']' || c == '{' || c == '}') {
            ++m_Pos;
            t.type = (c == '[' || c == '{') ? Tok::ArrayBegin : Tok::ArrayEnd;
            return t;
        }
        if (c == '(') {
            ++m_Pos;
            t.type = Tok::String;
            // Inner balanced parentheses belong to the string: (a(b)c) gives a(b)c, and only the
            // outermost ")" ends it.
            int depth = 1;
            while (m_Pos < m_Data.size()) {
                char ch = m_Data[m_Pos++];
                if (ch == '\\' && m_Pos < m_Data.size()) {
                    // The byte after a backslash is taken as it stands, so an escaped parenthesis
                    // does not change the depth.
                    t.text += m_Data[m_Pos++];
                    continue;
                }
                if (ch == '(')
                    ++depth;
                if (ch == ')' && --depth == 0)
                    break;
                t.text += ch;
            }
            return t;
        }
        if (c == '/') {
            ++m_Pos;
            t.type = Tok::Name;
            t.text = Word();
            return t;
        }
        t.type = Tok::Word;
        t.text = Word();
        // Only a lone ")" gets here, as the other delimiters are handled above. Without this step
        // the same empty word would come back forever.
        if (t.text.empty())
            ++m_Pos;  // a stray delimiter
        return t;
    }

    // A cidrange entry "<lo> <hi> cid" (range) or a cidchar entry "<code> cid" written the common
    // way, plain hex digits (an even number, at most eight) and a decimal number, read without
    // making tokens: the predefined CMaps hold tens of thousands of them. False, with nothing
    // read, for any other form, which Next() then reads.
    bool Entry(bool range, uint32_t* lo, uint32_t* hi, uint32_t* cid) {
        const char* const end = m_Data.data() + m_Data.size();
        const char* p = m_Data.data() + m_Pos;
        // Blanks only: a comment or another space character is left to Next().
        auto skipBlanks = [&] {
            while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
                ++p;
        };
        auto hex = [&](uint32_t* value) {
            if (p >= end || *p != '<')
                return false;
            const char* q = p + 1;
            uint32_t v = 0;
            int digits = 0;
            // Lets a ninth digit in, so that a string too long for 32 bits is noticed and refused
            // below instead of being cut to eight digits.
            for (; q < end && digits <= 8; ++q, ++digits) {
                const int8_t d = kHexDigits[static_cast<uint8_t>(*q)];
                if (d < 0)
                    break;
                v = (v << 4) | static_cast<uint32_t>(d);
            }
            // An odd digit count is left to Next(), which pads the last digit; taking it here
            // would give another value for the same text.
            if (q >= end || *q != '>' || digits == 0 || digits % 2 || digits > 8)
                return false;
            p = q + 1;
            *value = v;
            return true;
        };
        skipBlanks();
        if (!hex(lo))
            return false;
        *hi = *lo;
        if (range) {
            skipBlanks();
            if (!hex(hi))
                return false;
        }
        skipBlanks();
        uint32_t value = 0;
        int digits = 0;
        // Nine decimal digits reach at most 999999999, which fits in 32 bits. A tenth digit is
        // left unread and fails the test below.
        for (; p < end && *p >= '0' && *p <= '9' && digits <= 9; ++p, ++digits)
            value = value * 10 + static_cast<uint32_t>(*p - '0');
        // The number must end at a blank, a delimiter or the end of the text. Something like 12ab
        // is refused here and goes to Next() as one word.
        if (digits == 0 || digits > 9 || (p < end && !IsSpace(*p) && !IsDelim(*p)))
            return false;
        *cid = value;
        // The position moves only once the whole entry has matched, so a refusal leaves the lexer
        // where it was. The output values may already be partly written by then and count only
        // when the result is true.
        m_Pos = size_t(p - m_Data.data());
        return true;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
    }
    static bool IsDelim(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }
    void SkipSpace() {
        while (m_Pos < m_Data.size()) {
            char c = m_Data[m_Pos];
            if (IsSpace(c)) {
                ++m_Pos;
            } else if (c == '%') {
                while (m_Pos < m_Data.size() && m_Data[m_Pos] != '\n' && m_Data[m_Pos] != '\r')
                    ++m_Pos;
            } else {
                break;
            }
        }
    }
    // Takes the bytes up to the next blank or delimiter. The result is empty when the position
    // already stands on one, as after a bare slash.
    std::string Word() {
        size_t start = m_Pos;
        while (m_Pos < m_Data.size() && !IsSpace(m_Data[m_Pos]) && !IsDelim(m_Data[m_Pos]))
            ++m_Pos;
        return std::string(m_Data.substr(start, m_Pos - start));
    }

    const std::string_view m_Data;
    size_t m_Pos;
};

// Joins the bytes with the first as the highest: 81 40 gives 0x8140. Of a longer string the last
// four bytes count, and an empty one gives 0.
uint32_t BytesToCode(const std::string& bytes) {
    uint32_t v = 0;
    size_t n = std::min<size_t>(bytes.size(), 4);
    for (size_t i = bytes.size() - n; i < bytes.size(); ++i)
        v = (v << 8) | static_cast<uint8_t>(bytes[i]);
    return v;
}

// Accepts a hex string or a word that is a decimal number to its last character. ParseFrom also
// uses the refusal to tell operators from numbers, since both arrive as words.
bool ReadNumber(const Token& t, int64_t* value) {
    if (t.type == Tok::Hex) {
        *value = BytesToCode(t.text);
        return true;
    }
    if (t.type != Tok::Word || t.text.empty())
        return false;
    char* end = nullptr;
    long long v = strtoll(t.text.c_str(), &end, 10);
    if (!end || *end)
        return false;
    *value = v;
    return true;
}

// Guards the resource directory and the caches in GetPredefined and GetCIDToUnicode. It is not
// recursive, so it must not be held while a CMap is parsed: a usecmap operator leads back into
// GetPredefined.
std::mutex g_CMapMutex;
CFX_ByteString g_ResourceDir = "/usr/share/poppler/cMap";

// Only a regular file counts, so a folder that happens to have the wanted name is passed over.
bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadSmallFile(const std::string& path, CFX_ByteString* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::string data;
    struct stat st;
    // The reported size serves only to reserve memory. The limit is enforced on the bytes really
    // read, since the size may be absent or change meanwhile.
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0 && static_cast<size_t>(st.st_size) <= kMaxCMapBytes)
        data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        data.append(buf, n);
        if (data.size() > kMaxCMapBytes) {
            fclose(f);
            return false;
        }
    }
    fclose(f);
    *out = CFX_ByteString(std::move(data));
    return true;
}

// Predefined CMap names are plain words: no path separators or dots.
bool IsSafeResourceName(const CFX_ByteString& name) {
    if (name.IsEmpty() || name.GetLength() > 64)
        return false;
    // The name becomes part of a path and may come from a document's UseCMap entry. UniJIS-UTF16-H
    // passes, while ../x fails on its first character.
    for (FX_STRSIZE i = 0; i < name.GetLength(); ++i) {
        char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '+'))
            return false;
    }
    return true;
}

// Finds a resource file: in the collection's folder when given, else in any folder.
std::string FindResource(const CFX_ByteString& name, const CFX_ByteString& collection) {
    // The caller must hold g_CMapMutex, because the directory is read here. An empty result means
    // that no file was found or that the name was refused.
    if (g_ResourceDir.IsEmpty() || !IsSafeResourceName(name))
        return std::string();
    std::string dir = g_ResourceDir.str();
    // A collection name that fails the check is ignored rather than fatal; the search goes on
    // through the fixed folders.
    if (!collection.IsEmpty() && IsSafeResourceName(collection)) {
        std::string p = dir + "/" + collection.str() + "/" + name.str();
        if (IsFile(p))
            return p;
    }
    static const char* const kCollections[] = {"Adobe-Japan1", "Adobe-GB1",    "Adobe-CNS1", "Adobe-Korea1",
                                               "Adobe-KR",     "Adobe-Japan2", "Identity-H", "Identity-V"};
    for (const char* c : kCollections) {
        std::string p = dir + "/" + c + "/" + name.str();
        if (IsFile(p))
            return p;
    }
    // The last place tried is the resource directory itself, for files that are not sorted into
    // collection folders.
    std::string p = dir + "/" + name.str();
    return IsFile(p) ? p : std::string();
}

// Builds the map from a short CMap text, so it goes through the same parser as the others. The
// name in that text makes FinishParse set m_bIdentity, after which lookups answer by arithmetic
// and do not search the range.
std::shared_ptr<CPDF_CMap> MakeIdentity(bool vertical) {
    auto map = std::make_shared<CPDF_CMap>();
    map->LoadText(CFX_ByteString(std::string("/CMapName /Identity-") + (vertical ? "V" : "H") +
                                 " def /Registry (Adobe) /Ordering (Identity) /WMode " +
                                 (vertical ? "1" : "0") +
                                 " def 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                 "1 begincidrange <0000> <FFFF> 0 endcidrange"));
    return map;
}

}  // namespace

// Maps already cached stay as they are; the new directory matters for names looked up in files
// from now on.
void CPDF_CMap::SetResourceDirectory(const CFX_ByteString& dir) {
    std::lock_guard<std::mutex> lock(g_CMapMutex);
    g_ResourceDir = dir;
}

CFX_ByteString CPDF_CMap::GetResourceDirectory() {
    std::lock_guard<std::mutex> lock(g_CMapMutex);
    return g_ResourceDir;
}

enum class CPDF_CMap::Section : uint8_t { None, Codespace, CIDRange, CIDChar, Notdef };

// Keeps the text of an installed CMap from GetPredefined until the first lookup.
// ReadDeferredMappingsOnce parses the rest of it and then releases it.
struct CPDF_CMap::Deferred {
    // The installed file, mapped (its pages come straight from the file cache) or read.
    CPDF_SharedBytes mapped;
    CFX_ByteString read;
    // A view into whichever of the two members above holds the file, so it is valid only while
    // this object exists and stays in place.
    std::string_view text;
    // Where the first mapping section's entries begin, and that section.
    size_t mappingsAt = 0;
    Section section = Section::None;
};

CPDF_CMap::CPDF_CMap() = default;
CPDF_CMap::~CPDF_CMap() = default;

std::shared_ptr<const CPDF_CMap> CPDF_CMap::GetPredefined(const CFX_ByteString& name) {
    static std::map<CFX_ByteString, std::shared_ptr<const CPDF_CMap>> cache;
    // Counts the nested calls on this thread. CMaps that name each other as parents are not in the
    // cache while they are still being parsed, so this count is what ends such a cycle.
    static thread_local int depth = 0;
    // The two identity maps need neither a file nor the cache. They are built once, on first use,
    // and live until the program ends.
    if (name == "Identity-H" || name == "Identity-V") {
        static const std::shared_ptr<const CPDF_CMap> h = MakeIdentity(false);
        static const std::shared_ptr<const CPDF_CMap> v = MakeIdentity(true);
        return name == "Identity-H" ? h : v;
    }
    std::string path;
    {
        // The lock covers only the cache and the file search and is released before parsing, which
        // may call this method again for a parent.
        std::lock_guard<std::mutex> lock(g_CMapMutex);
        auto it = cache.find(name);
        if (it != cache.end())
            return it->second;
        path = FindResource(name, CFX_ByteString());
    }
    if (path.empty() || depth >= kMaxUseDepth)
        return nullptr;
    auto source = std::make_unique<Deferred>();
    // The file is mapped if possible and read otherwise. A file over the size limit fails both
    // ways, and the result is null.
    if (source->mapped.Map(path.c_str()) && source->mapped.size() <= kMaxCMapBytes)
        source->text =
            std::string_view(reinterpret_cast<const char*>(source->mapped.data()), source->mapped.size());
    else if (ReadSmallFile(path, &source->read))
        source->text = std::string_view(source->read.str());
    else
        return nullptr;
    const std::string_view text = source->text;
    auto map = std::make_shared<CPDF_CMap>();
    // The installed CMaps hold tens of thousands of mappings after a short head that says the
    // name, writing mode, system info, parent and codespaces, and many pages draw with no
    // more than those (the codes of a Unicode-based CMap are their own text). The head is read
    // now and the mappings at the first lookup, when nothing after the head can change what
    // the head said; else the whole text is read now.
    ++depth;
    size_t mappingsAt = std::string_view::npos;
    Section section = Section::None;
    // Stops just after the first begincidrange or begincidchar. If there is none, mappingsAt stays
    // npos and the whole text has been parsed.
    bool any = map->ParseFrom(text, 0, Section::None, depth, &mappingsAt, &section);
    bool deferred = false;
    if (mappingsAt != std::string_view::npos) {
        // Putting the mappings off needs both conditions: the codespaces must be known, since
        // splitting a string into codes does not wait for the mappings, and the remaining text
        // must not alter the name, writing mode, system info or parent.
        if (!map->m_Codespaces.empty() && HoldsOnlyMappings(text, mappingsAt)) {
            deferred = true;
        } else {
            map->m_Ranges.reserve(std::min(text.size() / 7, kMaxRanges));
            // Goes on from the stopping point in the same section, as the word that opened it has
            // already been consumed.
            any |= map->ParseFrom(text, mappingsAt, section, depth, nullptr, nullptr);
        }
    }
    --depth;
    // A deferred map has its codespaces: it reads as one with mappings.
    const bool ok = map->FinishParse(any || deferred);
    // The cut-short check comes after the parsing, since the file may shrink while it is being
    // read. Nothing is cached on this path, so a later call tries again.
    if (!ok || source->mapped.WasCutShort())
        return nullptr;
    if (map->m_Name.IsEmpty())
        map->m_Name = name;
    // UniJIS-UCS2-H and UniJIS-UTF16-H are marked, UniJIS-UTF32-H is not.
    if ((name.Find("UCS2") >= 0 || name.Find("UTF16") >= 0) && name.Left(3) == "Uni")
        map->m_bUnicodeBased = true;
    if (deferred) {
        source->mappingsAt = mappingsAt;
        source->section = section;
        // Moving the pointer leaves the Deferred object where it is, so its text view still points
        // at the right bytes.
        map->m_pDeferred = std::move(source);
        // Cleared before the map enters the cache, where other threads can find it; otherwise one
        // of them could search ranges that were not read yet.
        map->m_bMappingsRead.store(false, std::memory_order_release);
    }
    std::lock_guard<std::mutex> lock(g_CMapMutex);
    // Two threads may have loaded the same name at once. emplace keeps the first map, and both
    // callers get that one.
    auto it = cache.emplace(name, map).first;
    return it->second;
}

// Tells whether the text after pos can wait. The search is by plain bytes and also hits words
// inside comments or longer names; such a hit only means that the text is parsed at once.
bool CPDF_CMap::HoldsOnlyMappings(std::string_view text, size_t pos) {
    if (pos > text.size())
        return false;
    // Whether the word stands in the text `back` bytes before offset i.
    auto at = [&](size_t i, size_t back, std::string_view word) {
        return i >= back && text.substr(i - back, word.size()) == word;
    };
    // Every name starts with a slash; the keywords of a parent CMap and of a codespace section
    // each hold an "s". Both are rare in the mappings, so they are found by a byte search.
    for (size_t i = text.find('/', pos); i != std::string_view::npos; i = text.find('/', i + 1)) {
        if (at(i, 0, "/CMapName") || at(i, 0, "/WMode") || at(i, 0, "/Registry") || at(i, 0, "/Ordering"))
            return false;
    }
    for (size_t i = text.find('s', pos); i != std::string_view::npos; i = text.find('s', i + 1)) {
        // The offsets are the places of the "s" found: second letter of usecmap, tenth of
        // begincodespacerange.
        if (at(i, 1, "usecmap") || at(i, 9, "begincodespacerange"))
            return false;
    }
    return true;
}

// Reads the postponed mappings on the first lookup. call_once makes other threads that arrive
// meanwhile wait until the ranges are complete and sorted.
void CPDF_CMap::ReadDeferredMappingsOnce() const {
    std::call_once(m_MappingsOnce, [this] {
        // The text from mappingsAt holds mappings alone (HoldsOnlyMappings): reading it
        // changes the ranges and nothing a caller has seen, so this const map may take them.
        auto* self = const_cast<CPDF_CMap*>(this);
        if (Deferred* source = self->m_pDeferred.get()) {
            self->m_Ranges.reserve(std::min(source->text.size() / 7, kMaxRanges));
            // Passing kMaxUseDepth as the depth keeps usecmap from being followed, so no other
            // CMap is loaded from inside call_once.
            self->ParseFrom(source->text, source->mappingsAt, source->section, kMaxUseDepth, nullptr,
                            nullptr);
            if (!m_bSorted) {
                self->SortRanges();
                self->m_bSorted = true;
            }
            // A file cut short underneath gave zeros in place of its text: none of what was
            // read of it is kept.
            if (source->mapped.WasCutShort())
                std::vector<CIDRange>().swap(self->m_Ranges);
        }
        self->m_pDeferred.reset();
        // Set last, with release order: a thread that reads true with an acquire load also sees
        // the finished ranges.
        m_bMappingsRead.store(true, std::memory_order_release);
    });
}

// Drops a range that ends before it starts, which lets lookups subtract low from high without
// wrapping. Past kMaxRanges further entries are dropped without an error.
inline void CPDF_CMap::AddRange(uint32_t low, uint32_t high, uint32_t cid) {
    if (high < low || m_Ranges.size() >= kMaxRanges)
        return;
    // Comparing with the last range alone is enough to know whether the list is still ascending.
    // Equal starts do not break the order.
    if (!m_Ranges.empty() && m_Ranges.back().low > low)
        m_bSorted = false;
    m_Ranges.push_back({low, high, cid});
}

void CPDF_CMap::SortRanges() {
    const auto byLow = [](const CIDRange& a, const CIDRange& b) { return a.low < b.low; };
    // The predefined CMaps list their ranges in a few ascending runs: each run is merged into
    // the ones before it, which keeps ranges of the same start in their order as a stable sort
    // does. Ranges in many runs are sorted outright.
    int descents = 0;
    // Counts the places where the start falls, giving up once the limit is passed. Starts of 10,
    // 20, 5, 15 have one descent and so two runs.
    for (size_t i = 1; i < m_Ranges.size() && descents <= kMaxMergedRuns; ++i)
        descents += m_Ranges[i].low < m_Ranges[i - 1].low;
    if (descents > kMaxMergedRuns) {
        std::stable_sort(m_Ranges.begin(), m_Ranges.end(), byLow);
        return;
    }
    auto sorted = std::is_sorted_until(m_Ranges.begin(), m_Ranges.end(), byLow);
    while (sorted != m_Ranges.end()) {
        const auto run = std::is_sorted_until(sorted, m_Ranges.end(), byLow);
        // For the starts 10, 20 and 5, 15 this gives 5, 10, 15, 20. With equal starts the range
        // read earlier stays first, which LookupRanges relies on to let the later one win.
        std::inplace_merge(m_Ranges.begin(), sorted, run, byLow);
        sorted = run;
    }
}

bool CPDF_CMap::LoadText(const CFX_ByteString& text, int depth) {
    return ParseText(std::string_view(text.str()), depth);
}

bool CPDF_CMap::ParseText(std::string_view text, int depth) {
    // Room for as many mappings as the text can hold ("<00> 0" and a line break per entry): the
    // predefined CMaps have tens of thousands, and growing step by step copies them over and
    // over. Pages of the reserve that stay unused are never touched.
    m_Ranges.reserve(std::min(m_Ranges.size() + text.size() / 7, kMaxRanges));
    return FinishParse(ParseFrom(text, 0, Section::None, depth, nullptr, nullptr));
}

// Parses from pos, beginning in the given section, and returns whether a codespace or mapping was
// read. With stopAt set it returns at the first CID section and reports where its entries begin.
// Sorting and defaults are left to FinishParse, so a text can be parsed in two parts.
bool CPDF_CMap::ParseFrom(std::string_view text,
                          size_t pos,
                          Section section,
                          int depth,
                          size_t* stopAt,
                          Section* stopSection) {
    CMapLexer lex(text, pos);
    std::vector<Token> operands;
    bool any = false;
    for (;;) {
        // The quick reader may run only between entries. With operands pending it would take the
        // rest of a half-read entry for a new one.
        if (operands.empty() && (section == Section::CIDRange || section == Section::CIDChar)) {
            const bool range = section == Section::CIDRange;
            uint32_t lo, hi, cid;
            while (lex.Entry(range, &lo, &hi, &cid)) {
                AddRange(lo, hi, cid);
                any = true;
            }
        }
        Token t = lex.Next();
        if (t.type == Tok::End)
            break;
        int64_t number = 0;
        // A word that is not a number is an operator and acts on the operands gathered so far.
        // Numbers fall through and become operands themselves.
        if (t.type == Tok::Word && !ReadNumber(t, &number)) {
            const std::string& w = t.text;
            if (w == "begincodespacerange") {
                section = Section::Codespace;
            } else if (w == "begincidrange" || w == "begincidchar") {
                section = w == "begincidrange" ? Section::CIDRange : Section::CIDChar;
                if (stopAt) {
                    *stopAt = lex.Pos();
                    *stopSection = section;
                    return any;
                }
            } else if (w == "beginnotdefrange" || w == "beginnotdefchar") {
                section = Section::Notdef;
            } else if (w.compare(0, 3, "end") == 0) {
                section = Section::None;
            } else if (w == "usecmap") {
                if (!operands.empty() && operands.back().type == Tok::Name && depth < kMaxUseDepth) {
                    CFX_ByteString parent(operands.back().text);
                    // A CMap naming itself as parent would only be loaded again, so that is
                    // ignored. Longer cycles end at the depth limit.
                    if (parent != m_Name)
                        m_pUseMap = GetPredefined(parent);
                    // The parent's codespaces are taken only if this map has none yet. Codespaces
                    // read later are added after them.
                    if (m_pUseMap && m_Codespaces.empty())
                        m_Codespaces = m_pUseMap->m_Codespaces;
                }
            } else if (w == "def" && operands.size() >= 2 &&
                       operands[operands.size() - 2].type == Tok::Name) {
                const Token& key = operands[operands.size() - 2];
                const Token& val = operands.back();
                if (key.text == "CMapName" && val.type == Tok::Name)
                    m_Name = CFX_ByteString(val.text);
                else if (key.text == "WMode")
                    m_bVertical = val.text == "1";
            }
            // Each operator uses up its operands, known or not, so leftovers cannot slip into the
            // next entry.
            operands.clear();
            continue;
        }
        // These two are caught at the key because their values stand inside a dictionary, where a
        // def need not follow each one.
        if (t.type == Tok::Name && (t.text == "Registry" || t.text == "Ordering")) {
            // Inside a CIDSystemInfo dictionary: /Registry (Adobe) /Ordering (Japan1).
            Token v = lex.Next();
            if (v.type == Tok::String)
                (t.text == "Registry" ? m_Registry : m_Ordering) = CFX_ByteString(v.text);
            else
                operands.push_back(t), operands.push_back(v);
            continue;
        }
        operands.push_back(std::move(t));
        if (operands.size() > 64)
            operands.erase(operands.begin(), operands.begin() + 32);
        switch (section) {
            case Section::Codespace:
                // Both ends must be hex strings of the same length, one to four bytes; another
                // pair is dropped and reading goes on with the next. <8140> <9FFC> is kept byte by
                // byte: first byte 81 to 9F, second 40 to FC.
                if (operands.size() == 2) {
                    if (operands[0].type == Tok::Hex && operands[1].type == Tok::Hex &&
                        operands[0].text.size() == operands[1].text.size() && !operands[0].text.empty() &&
                        operands[0].text.size() <= 4 && m_Codespaces.size() < kMaxCodespaceRanges) {
                        CodespaceRange r;
                        r.bytes = static_cast<int>(operands[0].text.size());
                        for (int i = 0; i < r.bytes; ++i) {
                            r.low[i] = static_cast<uint8_t>(operands[0].text[i]);
                            r.high[i] = static_cast<uint8_t>(operands[1].text[i]);
                        }
                        m_Codespaces.push_back(r);
                        any = true;
                    }
                    operands.clear();
                }
                break;
            case Section::CIDRange:
            case Section::Notdef: {
                // Entries of a notdef section are gathered in the same way but not stored, so
                // those codes count as unmapped here.
                if (operands.size() == 3) {
                    int64_t lo, hi, cid;
                    // Handles the forms that Entry() refuses, such as a comment between the values
                    // or a CID written in hex. Negative CIDs are dropped.
                    if (operands[0].type == Tok::Hex && operands[1].type == Tok::Hex &&
                        ReadNumber(operands[0], &lo) && ReadNumber(operands[1], &hi) &&
                        ReadNumber(operands[2], &cid) && cid >= 0 && section == Section::CIDRange) {
                        AddRange(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi),
                                 static_cast<uint32_t>(cid));
                        any = true;
                    }
                    operands.clear();
                }
                break;
            }
            case Section::CIDChar:
                if (operands.size() == 2) {
                    int64_t code, cid;
                    if (operands[0].type == Tok::Hex && ReadNumber(operands[0], &code) &&
                        ReadNumber(operands[1], &cid) && cid >= 0) {
                        AddRange(static_cast<uint32_t>(code), static_cast<uint32_t>(code),
                                 static_cast<uint32_t>(cid));
                        any = true;
                    }
                    operands.clear();
                }
                break;
            case Section::None:
                // Outside a section operands only wait for the next operator, and none looks back
                // further than two, so keeping the last four is enough and stops the list from
                // growing.
                if (operands.size() > 8)
                    operands.erase(operands.begin(), operands.end() - 4);
                break;
        }
    }
    return any;
}

// Brings the map into the state lookups expect: ranges sorted, identity recognised, codespaces
// present. Fails when the text gave no codespace or mapping and there is no parent.
bool CPDF_CMap::FinishParse(bool any) {
    if (!m_bSorted) {
        SortRanges();
        m_bSorted = true;
    }
    if (m_Name == "Identity-H" || m_Name == "Identity-V")
        m_bIdentity = true;
    // A map with content but no codespace is read as having two-byte codes.
    if (m_Codespaces.empty() && (any || m_pUseMap)) {
        CodespaceRange r;
        r.bytes = 2;
        r.high[0] = r.high[1] = 0xFF;
        m_Codespaces.push_back(r);
    }
    return any || m_pUseMap != nullptr;
}

// Takes the parent and writing mode from the stream's dictionary first and the text afterwards, so
// a WMode in the text overrides the one in the dictionary. False means the stream was null, could
// not be loaded within the size limit, or held nothing usable.
bool CPDF_CMap::LoadStream(const CPDF_Stream* stream, int depth) {
    if (!stream)
        return false;
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream, false, kMaxCMapBytes))
        return false;
    CPDF_Dictionary* dict = stream->GetDict();
    if (dict) {
        CPDF_Object* use = dict->GetElementValue("UseCMap");
        if (use && depth < kMaxUseDepth) {
            if (use->IsName()) {
                m_pUseMap = GetPredefined(use->GetString());
            } else if (use->IsStream() && use->AsStream() != stream) {
                // An embedded parent is loaded one level deeper. A stream that is its own parent
                // is skipped above; longer chains end at kMaxUseDepth.
                auto parent = std::make_shared<CPDF_CMap>();
                if (parent->LoadStream(use->AsStream(), depth + 1))
                    m_pUseMap = parent;
            }
            if (m_pUseMap)
                m_Codespaces = m_pUseMap->m_Codespaces;
        }
        if (dict->GetIntegerBy("WMode") == 1)
            m_bVertical = true;
    }
    bool ok = LoadText(acc.GetString(), depth);
    // The dictionary's name is used only when the text gave none. It comes after FinishParse, so
    // it does not turn the map into an identity map.
    if (dict && dict->KeyExist("CMapName") && m_Name.IsEmpty())
        m_Name = dict->GetNameBy("CMapName");
    return ok;
}

// Tells how many bytes the next code takes, trying short lengths first. With codespaces <00>-<80>
// and <8140>-<9FFC>, byte 41 is a code of its own, while 82 A0 fails at one byte and matches at
// two. At least one byte must be available, as p[0] is read.
int CPDF_CMap::CodeLength(const uint8_t* p, size_t avail) const {
    if (m_Codespaces.empty())
        return avail >= 2 ? 2 : 1;
    for (int n = 1; n <= 4 && static_cast<size_t>(n) <= avail; ++n) {
        for (const CodespaceRange& r : m_Codespaces) {
            if (r.bytes != n)
                continue;
            bool match = true;
            for (int i = 0; i < n && match; ++i)
                match = p[i] >= r.low[i] && p[i] <= r.high[i];
            if (match)
                return n;
        }
    }
    // No codespace matched: take the length of the shortest range whose first byte fits,
    // else the shortest range at all.
    int best = 0;
    // With the same codespaces, 82 20 matches nothing, but 82 fits the two-byte range, so both
    // bytes are consumed and the next code starts in the right place.
    for (const CodespaceRange& r : m_Codespaces) {
        if (p[0] >= r.low[0] && p[0] <= r.high[0] && (!best || r.bytes < best))
            best = r.bytes;
    }
    if (!best) {
        for (const CodespaceRange& r : m_Codespaces)
            if (!best || r.bytes < best)
                best = r.bytes;
    }
    // Not more than the bytes left, and at least 1, so that callers walking through a string move
    // forward.
    return std::max(1, std::min<int>(best, static_cast<int>(avail)));
}

// Reads one code, high byte first, and moves offset past it. At the end of the string it returns 0
// and leaves offset alone; since 0 can also be a real code, loops must test the offset, as
// CountChar does.
uint32_t CPDF_CMap::GetNextChar(const CFX_ByteString& str, int& offset) const {
    if (offset < 0 || offset >= str.GetLength())
        return 0;
    const uint8_t* p = str.raw_str() + offset;
    size_t avail = static_cast<size_t>(str.GetLength() - offset);
    int n = CodeLength(p, avail);
    uint32_t code = 0;
    for (int i = 0; i < n; ++i)
        code = (code << 8) | p[i];
    offset += n;
    return code;
}

int CPDF_CMap::CountChar(const CFX_ByteString& str) const {
    int count = 0;
    int offset = 0;
    while (offset < str.GetLength()) {
        GetNextChar(str, offset);
        ++count;
    }
    return count;
}

// Finds how many bytes to write for a code, the reverse of CodeLength. The first codespace that
// fits wins: with <00>-<80> and <8140>-<9FFC>, 0x41 takes one byte and 0x8140 two. A code outside
// the codespaces is sized by its value.
int CPDF_CMap::GetCharSize(uint32_t code) const {
    int fallback = 0;
    for (const CodespaceRange& r : m_Codespaces) {
        // Skips ranges too short to hold the code. Four-byte ranges are left out of the test,
        // since shifting a 32-bit value by 32 is undefined.
        if (r.bytes < 4 && (code >> (8 * r.bytes)) != 0)
            continue;
        bool match = true;
        for (int i = 0; i < r.bytes && match; ++i) {
            uint8_t b = static_cast<uint8_t>(code >> (8 * (r.bytes - 1 - i)));
            match = b >= r.low[i] && b <= r.high[i];
        }
        if (match)
            return r.bytes;
        if (!fallback)
            fallback = r.bytes;
    }
    if (code > 0xFFFFFF)
        return 4;
    if (code > 0xFFFF)
        return 3;
    if (code > 0xFF)
        return 2;
    return fallback ? fallback : 2;
}

// Writes the high byte first, the order GetNextChar reads: 0x8140 becomes 81 40.
void CPDF_CMap::AppendChar(CFX_ByteString& str, uint32_t code) const {
    int n = GetCharSize(code);
    for (int i = n - 1; i >= 0; --i)
        str += static_cast<char>((code >> (8 * i)) & 0xFF);
}

bool CPDF_CMap::LookupRanges(uint32_t code, uint32_t* cid) const {
    ReadDeferredMappings();
    // Ranges are sorted by their low code; the last one starting at or below the code that
    // still covers it wins (later entries override earlier ones of the same start).
    auto it = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), code,
                               [](uint32_t c, const CIDRange& r) { return c < r.low; });
    // Ranges may overlap, so one that ends before the code does not settle the matter and the
    // search steps back. The limit of 64 steps bounds the cost of a miss in a large map.
    int steps = 0;
    while (it != m_Ranges.begin() && steps++ < 64) {
        --it;
        // With a range from 0x20 to 0x7E starting at CID 1, code 0x41 lies 33 past the start and
        // gives CID 34.
        if (code <= it->high) {
            *cid = it->cid + (code - it->low);
            return true;
        }
    }
    return false;
}

// Own ranges come before the parent's, so a map can override single codes of its parent. 0 stands
// for an unmapped code as well as for a real CID 0.
uint32_t CPDF_CMap::CIDFromCharCode(uint32_t code) const {
    if (m_bIdentity)
        return code & 0xFFFF;
    uint32_t cid = 0;
    if (LookupRanges(code, &cid))
        return cid;
    if (m_pUseMap)
        return m_pUseMap->CIDFromCharCode(code);
    return 0;
}

// Searches the ranges in order of their start and returns the first code that fits, or -1 if
// neither this map nor its parents have one. It is a linear scan, so it costs far more than the
// forward lookup on a large map.
int64_t CPDF_CMap::CharCodeFromCID(uint32_t cid) const {
    if (m_bIdentity)
        return cid <= 0xFFFF ? static_cast<int64_t>(cid) : -1;
    ReadDeferredMappings();
    for (const CIDRange& r : m_Ranges) {
        // Testing cid >= r.cid first keeps the subtraction from wrapping. For a range from 0x20 to
        // 0x7E starting at CID 1, CID 34 gives 0x41.
        if (cid >= r.cid && cid - r.cid <= r.high - r.low)
            return r.low + (cid - r.cid);
    }
    return m_pUseMap ? m_pUseMap->CharCodeFromCID(cid) : -1;
}

// ---------------------------------------------------------------------------------------------

CFX_WideString FX_DecodeUTF16BE(const CFX_ByteString& bytes) {
    CFX_WideString out = FX_DecodeUTF16(bytes.raw_str(), size_t(bytes.GetLength()), true);
    // One byte is less than a UTF-16 unit, so it is added as a character by itself: <41> gives A.
    if (bytes.GetLength() == 1)
        out += static_cast<wchar_t>(bytes[0]);
    return out;
}

bool CPDF_ToUnicodeMap::Load(const CPDF_Stream* stream) {
    if (!stream)
        return false;
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(stream, false, kMaxCMapBytes))
        return false;
    return LoadText(acc.GetString());
}

// Fills m_Singles from char entries and bracketed ranges, and m_Ranges from plain ranges. CID
// sections are accepted too, their numbers being read as Unicode code points. Returns whether the
// map holds anything afterwards.
bool CPDF_ToUnicodeMap::LoadText(const CFX_ByteString& text) {
    CMapLexer lex(std::string_view(text.str()));
    enum class Section { None, Char, Range } section = Section::None;
    std::vector<Token> ops;
    size_t entries = 0;
    for (;;) {
        Token t = lex.Next();
        if (t.type == Tok::End)
            break;
        if (t.type == Tok::Word) {
            if (t.text == "beginbfchar" || t.text == "begincidchar")
                section = Section::Char;
            else if (t.text == "beginbfrange" || t.text == "begincidrange")
                section = Section::Range;
            else if (t.text.compare(0, 3, "end") == 0)
                section = Section::None;
            // Section words and anything outside a section end here. Other words inside a section,
            // such as a decimal number, go on as operands.
            if (section == Section::None || t.text.compare(0, 5, "begin") == 0) {
                ops.clear();
                continue;
            }
        }
        if (section == Section::None)
            continue;
        if (section == Section::Char) {
            ops.push_back(t);
            if (ops.size() == 2) {
                if (ops[0].type == Tok::Hex && entries < kMaxEntries) {
                    CFX_WideString dst;
                    if (ops[1].type == Tok::Hex)
                        dst = FX_DecodeUTF16BE(CFX_ByteString(ops[1].text));
                    else if (ops[1].type == Tok::Word)
                        FX_AppendCodePoint(dst,
                                           static_cast<uint32_t>(strtoul(ops[1].text.c_str(), nullptr, 10)));
                    else if (ops[1].type == Tok::Name)
                        dst = CFX_WideString::FromLatin1(CFX_ByteString(ops[1].text));
                    // A later entry for the same code replaces the earlier one. An empty text is
                    // stored as well, and Lookup then returns it without trying the ranges.
                    m_Singles[BytesToCode(ops[0].text)] = dst;
                    ++entries;
                }
                ops.clear();
            }
            continue;
        }
        // Range: <lo> <hi> <dst> | <lo> <hi> [ <d> ... ] | <lo> <hi> cid
        if (t.type == Tok::ArrayBegin && ops.size() == 2) {
            uint32_t lo = BytesToCode(ops[0].text), hi = BytesToCode(ops[1].text);
            uint32_t code = lo;
            for (;;) {
                Token e = lex.Next();
                if (e.type == Tok::End || e.type == Tok::ArrayEnd)
                    break;
                if (e.type == Tok::Hex && code <= hi && entries < kMaxEntries) {
                    m_Singles[code] = FX_DecodeUTF16BE(CFX_ByteString(e.text));
                    ++entries;
                }
                // One more step would wrap to 0, and the remaining elements would land on the
                // lowest codes.
                if (code == 0xFFFFFFFF)
                    break;
                ++code;
            }
            ops.clear();
            continue;
        }
        ops.push_back(t);
        if (ops.size() == 3) {
            if (ops[0].type == Tok::Hex && ops[1].type == Tok::Hex && entries < kMaxEntries) {
                uint32_t lo = BytesToCode(ops[0].text), hi = BytesToCode(ops[1].text);
                if (hi >= lo) {
                    CFX_WideString base;
                    if (ops[2].type == Tok::Hex)
                        base = FX_DecodeUTF16BE(CFX_ByteString(ops[2].text));
                    else if (ops[2].type == Tok::Word)
                        FX_AppendCodePoint(base,
                                           static_cast<uint32_t>(strtoul(ops[2].text.c_str(), nullptr, 10)));
                    // Stored ranges always have a non-empty base, which Lookup needs to raise the
                    // last character.
                    if (!base.IsEmpty()) {
                        // The last value records the order of writing, which sorting by code would
                        // otherwise lose.
                        m_Ranges.push_back({lo, hi, base, m_Ranges.size()});
                        ++entries;
                    }
                }
            }
            ops.clear();
        }
    }
    // std::sort does not keep equal elements in order, so the order of writing decides between
    // ranges with the same start.
    std::sort(m_Ranges.begin(), m_Ranges.end(), [](const Range& a, const Range& b) {
        return a.low != b.low ? a.low < b.low : a.order < b.order;
    });
    return !IsEmpty();
}

// Gives the first character of up to max entries, single codes before ranges. A range contributes
// only its first text, and empty texts are skipped without counting.
std::vector<uint32_t> CPDF_ToUnicodeMap::SampleText(size_t max) const {
    std::vector<uint32_t> out;
    for (const auto& entry : m_Singles) {
        if (out.size() >= max)
            return out;
        if (!entry.second.IsEmpty())
            out.push_back(static_cast<uint32_t>(entry.second.GetAt(0)));
    }
    for (const Range& range : m_Ranges) {
        if (out.size() >= max)
            break;
        if (!range.base.IsEmpty())
            out.push_back(static_cast<uint32_t>(range.base.GetAt(0)));
    }
    return out;
}

// Single codes win over ranges, whichever was written later. An unmapped code gives an empty
// string.
CFX_WideString CPDF_ToUnicodeMap::Lookup(uint32_t code) const {
    auto it = m_Singles.find(code);
    if (it != m_Singles.end())
        return it->second;
    // Ranges are sorted by their first code; look at the few that start at or below the code
    // and take the latest written one that covers it.
    auto pos = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), code,
                                [](uint32_t c, const Range& r) { return c < r.low; });
    const Range* best = nullptr;
    int steps = 0;
    while (pos != m_Ranges.begin() && steps++ < 64) {
        --pos;
        // Among overlapping ranges the one written last wins, even if another starts closer to the
        // code. CPDF_CMap::LookupRanges differs: it takes the closest start.
        if (code <= pos->high && (!best || pos->order > best->order))
            best = &*pos;
    }
    if (best) {
        CFX_WideString s = best->base;
        // Only the last character moves with the code. For <05> <07> <00660061>, code 07 is two
        // past the start, so "fa" becomes "fc".
        wchar_t last = s.GetAt(s.GetLength() - 1);
        s.SetAt(s.GetLength() - 1, static_cast<wchar_t>(last + (code - best->low)));
        return s;
    }
    return CFX_WideString();
}

// Finds a code whose whole text is this one character; texts of several characters, such as
// ligatures, are not considered. Single codes come first and the lowest one wins, then ranges by
// their start. -1 means none.
int64_t CPDF_ToUnicodeMap::ReverseLookup(uint32_t unicode) const {
    int64_t best = -1;
    for (const auto& e : m_Singles) {
        if (e.second.GetLength() == 1 && static_cast<uint32_t>(e.second.GetAt(0)) == unicode &&
            (best < 0 || e.first < best))
            best = e.first;
    }
    if (best >= 0)
        return best;
    for (const Range& r : m_Ranges) {
        if (r.base.GetLength() != 1)
            continue;
        uint32_t first = static_cast<uint32_t>(r.base.GetAt(0));
        // With codes 0x20 to 0x7E starting at U+0020, U+0041 lies 0x21 past the start and gives
        // code 0x41.
        if (unicode >= first && unicode - first <= r.high - r.low)
            return r.low + (unicode - first);
    }
    return -1;
}

// Loads the table of a collection once and shares it; for Adobe-Japan1 the file is
// Adobe-Japan1-UCS2. The result may be null, so callers must check it.
std::shared_ptr<const CPDF_ToUnicodeMap> CPDF_ToUnicodeMap::GetCIDToUnicode(
    const CFX_ByteString& collection) {
    static std::map<CFX_ByteString, std::shared_ptr<const CPDF_ToUnicodeMap>> cache;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_CMapMutex);
        auto it = cache.find(collection);
        if (it != cache.end())
            return it->second;
        path = FindResource(collection + "-UCS2", collection);
    }
    std::shared_ptr<CPDF_ToUnicodeMap> map;
    CFX_ByteString text;
    // Reading and parsing happen without the lock, so a large table does not hold up other threads
    // that need the caches.
    if (!path.empty() && ReadSmallFile(path, &text)) {
        map = std::make_shared<CPDF_ToUnicodeMap>();
        if (!map->LoadText(text))
            map.reset();
    }
    std::lock_guard<std::mutex> lock(g_CMapMutex);
    // A missing or unusable file is cached as null, so it is not searched for again. If two
    // threads loaded the same table, both get the one stored first.
    return cache.emplace(collection, map).first->second;
}
