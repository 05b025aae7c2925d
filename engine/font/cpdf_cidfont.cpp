/*
 * Maps the codes of a composite font's strings to CIDs, and these to glyphs, Unicode text and
 * metrics. Load fills the fields in a fixed order: the CMap, then collection, widths and
 * CIDToGIDMap, then the embedded program or a substitute, and last the Unicode maps.
 * LoadFromMemory bypasses Load and sets the fields itself for a font whose codes are glyph
 * numbers. GlyphFromCharCode relies on UnicodeFromCharCode for substitutes, while
 * UnicodeFromCharCode works from the CID and the face, so the two do not recurse. Width, box and
 * glyph-to-Unicode tables are filled on first use.
 */
#include "engine/font/cpdf_cidfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/font/cpdf_cmap.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// The glyph of a CID through a /CIDToGIDMap stream. A map that stops short leaves the CIDs past
// its end as their own glyph numbers, as other readers take them.
uint32_t GlyphOfCID(const std::vector<uint16_t>& map, uint32_t cid) {
    // An entry of 0 inside the map stays glyph 0. With the map {0, 5, 9}, CID 2 gives glyph 9 and
    // CID 3, past the end, gives glyph 3.
    return cid < map.size() ? map[cid] : cid;
}

// Vertical metrics in whole thousandths.
int ToWidth(float w) {
    // lround rounds halves away from zero, so a clamped 499.5 becomes 500 and -499.5 becomes -500.
    return static_cast<int>(std::lround(CPDF_Font::ClampWidth(w)));
}

}  // namespace

CPDF_CIDFont::CPDF_CIDFont(CPDF_Document* doc, CPDF_Dictionary* fontDict)
    : CPDF_Font(doc, fontDict, PDFFONT_CIDFONT) {}

CPDF_CIDFont::~CPDF_CIDFont() = default;

std::unique_ptr<CPDF_CIDFont> CPDF_CIDFont::LoadFromMemory(CPDF_Document* doc,
                                                           CPDF_Dictionary* fontDict,
                                                           const uint8_t* data,
                                                           size_t size) {
    // Load is not run for this font: the CID subtype, the CIDFont dictionary and the /W ranges
    // stay empty, and the CID-to-glyph map stays the identity.
    auto font = std::unique_ptr<CPDF_CIDFont>(new CPDF_CIDFont(doc, fontDict));
    auto program = std::make_unique<CFX_Font>();
    // Nothing has been handed to the font yet, so a failure simply drops both objects.
    if (!program->LoadEmbedded(data, size))
        return nullptr;
    font->m_pFont = std::move(program);
    font->m_bEmbedded = true;
    // This flag makes CIDFromCharCode take the code itself as the CID, and makes GetCharWidthFloat
    // ask the program for advances in place of /W.
    font->m_bFromMemory = true;
    font->m_LoadStatus = kEmbeddedProgram;
    font->m_Subtype = "Type0";
    font->m_pCMap = CPDF_CMap::GetPredefined("Identity-H");
    font->m_Collection = "Adobe-Identity";
    font->m_Flags = font->m_pFont->IsFixedWidth() ? PDFFONT_FIXEDPITCH : PDFFONT_NONSYMBOLIC;
    font->m_Ascent = font->m_pFont->GetAscent();
    font->m_Descent = font->m_pFont->GetDescent();
    font->m_FontBBox = font->m_pFont->GetBBox();
    font->m_BaseFont = font->m_pFont->GetFamilyName();
    font->m_FontName = font->m_BaseFont;
    return font;
}

// Each path returns true: missing or unusable parts are replaced by defaults. m_pFont may still
// lack a face afterwards, which the glyph methods test for themselves.
bool CPDF_CIDFont::Load() {
    m_BaseFont = m_pFontDict->GetNameBy("BaseFont");
    m_FontName = m_BaseFont;
    CPDF_Array* descendants = m_pFontDict->GetArrayBy("DescendantFonts");
    m_pCIDFontDict = descendants && descendants->GetCount() > 0 ? descendants->GetDictAt(0) : nullptr;

    // CMap: a predefined name or an embedded stream; Identity-H when unusable.
    CPDF_Object* enc = m_pFontDict->GetElementValue("Encoding");
    if (enc && enc->IsName()) {
        m_pCMap = CPDF_CMap::GetPredefined(enc->GetString());
    } else if (enc && enc->IsStream()) {
        auto map = std::make_shared<CPDF_CMap>();
        if (map->LoadStream(enc->AsStream()))
            m_pCMap = map;
    }
    // GetNextChar, CountChar and others use m_pCMap without a null check, so it is settled before
    // anything else. IsVertWriting, which feeds the choice of substitute below, depends on it too.
    if (!m_pCMap)
        m_pCMap = CPDF_CMap::GetPredefined("Identity-H");

    if (m_pCIDFontDict) {
        m_CIDSubtype = m_pCIDFontDict->GetNameBy("Subtype");
        // Registry "Adobe" and Ordering "Japan1" give "Adobe-Japan1", the form the comparisons
        // here expect. The supplement number is not part of it.
        if (CPDF_Dictionary* info = m_pCIDFontDict->GetDictBy("CIDSystemInfo"))
            m_Collection = info->GetStringBy("Registry") + "-" + info->GetStringBy("Ordering");
        if (m_BaseFont.IsEmpty())
            m_BaseFont = m_pCIDFontDict->GetNameBy("BaseFont");
        m_DefaultWidth = ClampWidth(m_pCIDFontDict->GetNumberBy("DW"));
        // Testing for the key tells an absent DW, which means 1000, from one written as 0.
        if (!m_pCIDFontDict->KeyExist("DW"))
            m_DefaultWidth = 1000;
        LoadWidths(m_pCIDFontDict->GetArrayBy("W"));
        if (CPDF_Array* dw2 = m_pCIDFontDict->GetArrayBy("DW2")) {
            // The first number is the vertical origin, the second the advance. A shorter array
            // leaves both defaults in place.
            if (dw2->GetCount() >= 2) {
                m_DefaultVY = ToWidth(dw2->GetNumberAt(0));
                m_DefaultW1Y = ToWidth(dw2->GetNumberAt(1));
            }
        }
        LoadVertMetrics(m_pCIDFontDict->GetArrayBy("W2"));
        CPDF_Object* map = m_pCIDFontDict->GetElementValue("CIDToGIDMap");
        // A name, or no entry at all, leaves the identity mapping on.
        if (map && map->IsStream()) {
            CPDF_StreamAcc acc;
            if (acc.LoadAllData(map->AsStream(), false, size_t(2) * 65536 * 2)) {
                // Entries are two bytes each, so an odd last byte is dropped: 5 bytes give 2
                // entries. Anything beyond 65536 entries is ignored.
                size_t n = std::min<size_t>(acc.GetSize() / 2, 65536);
                m_CIDToGID.resize(n);
                // Entries are stored high byte first: the bytes 01 2C give glyph 300.
                for (size_t i = 0; i < n; ++i)
                    m_CIDToGID[i] =
                        static_cast<uint16_t>((acc.GetData()[2 * i] << 8) | acc.GetData()[2 * i + 1]);
                // An empty stream also gets here, and then GlyphOfCID returns each CID unchanged,
                // the same result as the identity.
                m_bCIDToGIDIdentity = false;
            }
        }
        CPDF_Dictionary* desc = m_pCIDFontDict->GetDictBy("FontDescriptor");
        // The base name may just have come from the descendant, so the font name is set again
        // before the descriptor is read.
        m_FontName = m_BaseFont;
        LoadFontDescriptor(desc);
        if (!LoadEmbeddedProgram(desc)) {
            int charset = CharsetFromCollection();
            // ANSI here means that the collection names no CJK script.
            if (charset == FXFONT_ANSI_CHARSET) {
                // Identity or unknown collections: the text of ToUnicode tells the script.
                LoadToUnicode();
                if (m_pToUnicode) {
                    // GB2312 is provisional: a later character of another CJK charset replaces it,
                    // and that one then stays. Results in the order GB2312, Shift-JIS, Hangul end
                    // as Shift-JIS.
                    for (uint32_t u : m_pToUnicode->SampleText(512)) {
                        int cs = CJKCharsetOf(u);
                        if (cs != FXFONT_ANSI_CHARSET &&
                            (charset == FXFONT_ANSI_CHARSET || charset == FXFONT_GB2312_CHARSET))
                            charset = cs;
                    }
                }
            }
            LoadSubstitute(m_CIDSubtype == "CIDFontType2", charset, IsVertWriting());
            // Has to follow LoadSubstitute, because it compares the document's font name with the
            // names of the face just loaded.
            m_bNamedFontInstalled = SubstituteIsNamedFont();
        }
    } else {
        m_Flags = PDFFONT_NONSYMBOLIC;
        LoadSubstitute(true, FXFONT_ANSI_CHARSET, IsVertWriting());
    }
    // The CMap's collection is used only when the CIDFont gave none. It has to be known before the
    // test below, which picks the CID to Unicode map by this name.
    if (m_Collection.IsEmpty() && !m_pCMap->GetRegistry().IsEmpty())
        m_Collection = m_pCMap->GetRegistry() + "-" + m_pCMap->GetOrdering();
    // Codes of a Unicode-based CMap are their own text: the collection's CID → Unicode map,
    // tens of thousands of entries, would never be consulted.
    const bool unicodeCodes = m_pCMap->IsUnicodeBased();
    if (!unicodeCodes && (m_Collection == "Adobe-Japan1" || m_Collection == "Adobe-GB1" ||
                          m_Collection == "Adobe-CNS1" || m_Collection == "Adobe-Korea1" || m_Collection == "Adobe-KR"))
        m_pCIDToUnicode = CPDF_ToUnicodeMap::GetCIDToUnicode(m_Collection);
    LoadToUnicode();
    return true;
}

// Runs keep the order of the array, and overlaps are not merged. For example, [10 [500 600] 20 22
// 1000] gives 10..10 at 500, 11..11 at 600 and 20..22 at 1000. A null array gives no runs.
std::vector<CPDF_CIDFont::WidthRun> CPDF_CIDFont::ReadWidthArray(const CPDF_Array* w, size_t maxRuns) {
    std::vector<WidthRun> runs;
    const int count = w ? w->GetCount() : 0;
    for (int i = 0; i < count && runs.size() < maxRuns;) {
        CPDF_Object* first = w->GetElementValue(i);
        CPDF_Object* next = w->GetElementValue(i + 1);
        if (!first || !first->IsNumber() || !next)
            break;
        int64_t start = first->GetInteger();
        if (start < 0)
            break;
        if (next->IsArray()) {
            // c [w1 w2 ...]
            CPDF_Array* list = next->AsArray();
            // The limit is tested here as well, since one long inner list could exceed it by
            // itself.
            for (int k = 0; k < list->GetCount() && runs.size() < maxRuns; ++k) {
                uint32_t cid = static_cast<uint32_t>(start + k);
                runs.push_back({cid, cid, list->GetNumberAt(k)});
            }
            i += 2;
        } else {
            // c1 c2 w
            CPDF_Object* wv = w->GetElementValue(i + 2);
            if (!next->IsNumber() || !wv || !wv->IsNumber())
                break;
            int64_t last = next->GetInteger();
            if (last >= start)
                runs.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(last), wv->GetNumber()});
            // A reversed range adds no run but still uses up its three elements, so the next entry
            // is read from the right place.
            i += 3;
        }
    }
    return runs;
}

// Widths are clamped here and not in ReadWidthArray, whose callers get them as written. The order
// is kept because lookups search from the back.
void CPDF_CIDFont::LoadWidths(const CPDF_Array* w) {
    for (const WidthRun& run : ReadWidthArray(w))
        m_Widths.push_back({run.first, run.last, ClampWidth(run.width)});
}

// Each entry holds the advance, then the origin's x and y: [120 [-900 500 880]] gives CID 120 an
// advance of -900 and the origin (500, 880). Malformed data ends the reading, and the entries
// before it are kept.
void CPDF_CIDFont::LoadVertMetrics(const CPDF_Array* w2) {
    if (!w2)
        return;
    int count = w2->GetCount();
    for (int i = 0; i < count && m_VertMetrics.size() < kMaxWidthEntries;) {
        CPDF_Object* first = w2->GetElementValue(i);
        CPDF_Object* next = w2->GetElementValue(i + 1);
        if (!first || !first->IsNumber() || !next)
            break;
        int64_t start = first->GetInteger();
        if (start < 0)
            break;
        if (next->IsArray()) {
            // c [w1y v1x v1y w1y v1x v1y ...]
            CPDF_Array* list = next->AsArray();
            // Whole triples only: 7 numbers give 2 CIDs and the last number is ignored.
            int n = list->GetCount() / 3;
            for (int k = 0; k < n && m_VertMetrics.size() < kMaxWidthEntries; ++k) {
                uint32_t cid = static_cast<uint32_t>(start + k);
                m_VertMetrics.push_back({cid, cid, ToWidth(list->GetNumberAt(3 * k)),
                                         ToWidth(list->GetNumberAt(3 * k + 1)),
                                         ToWidth(list->GetNumberAt(3 * k + 2))});
            }
            i += 2;
        } else {
            // c1 c2 w1y v1x v1y
            if (i + 4 >= count || !next->IsNumber())
                break;
            // All five elements are within the array here. As in /W, a reversed range is passed
            // over without ending the loop.
            int64_t last = next->GetInteger();
            if (last >= start)
                m_VertMetrics.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(last),
                                         ToWidth(w2->GetNumberAt(i + 2)), ToWidth(w2->GetNumberAt(i + 3)),
                                         ToWidth(w2->GetNumberAt(i + 4))});
            i += 5;
        }
    }
}

// The ANSI result doubles as "no CJK collection", which Load takes as the sign to look at the
// ToUnicode text.
int CPDF_CIDFont::CharsetFromCollection() const {
    if (m_Collection == "Adobe-Japan1")
        return FXFONT_SHIFTJIS_CHARSET;
    if (m_Collection == "Adobe-GB1")
        return FXFONT_GB2312_CHARSET;
    if (m_Collection == "Adobe-CNS1")
        return FXFONT_CHINESEBIG5_CHARSET;
    if (m_Collection == "Adobe-Korea1" || m_Collection == "Adobe-KR")
        return FXFONT_HANGUL_CHARSET;
    return FXFONT_ANSI_CHARSET;
}

bool CPDF_CIDFont::IsIdentityCollection() const {
    // "Identity" has 8 letters, so any registry before it matches, as in "Adobe-Identity". A font
    // with no collection counts as identity too.
    return m_Collection.Right(8) == "Identity" || m_Collection.IsEmpty();
}

namespace {

// "ABCDEF+Foo-Bold" and "Foo,Bold" name the family "foo"; spaces, hyphens and case ignored.
CFX_ByteString FamilyKey(CFX_ByteString name, bool cutStyle) {
    // Only the plus sign at index 6 marks a subset tag. The length test keeps a name that is
    // nothing but a tag from becoming empty.
    if (name.GetLength() > 7 && name[6] == '+')
        name = name.Mid(7);
    if (cutStyle) {
        int comma = name.Find(',');
        if (comma >= 0)
            name = name.Left(comma);
    }
    CFX_ByteString key;
    for (int i = 0; i < name.GetLength(); ++i) {
        char c = name[i];
        if (c == ' ' || c == '-' || c == '_')
            continue;
        // Only ASCII capitals are lowered; other bytes pass unchanged. "ABCDEF+MS-Gothic,Bold"
        // becomes "msgothic" with the style cut and "msgothic,bold" without.
        key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

}  // namespace

bool CPDF_CIDFont::SubstituteIsNamedFont() const {
    if (!m_pFont || !m_pFont->GetFace() || m_BaseFont.IsEmpty())
        return false;
    const CFX_ByteString wanted = FamilyKey(m_BaseFont, false);
    const CFX_ByteString wantedFamily = FamilyKey(m_BaseFont, true);
    const CFX_ByteString psName = FamilyKey(m_pFont->GetPsName(), false);
    const CFX_ByteString family = FamilyKey(m_pFont->GetFamilyName(), false);
    // The family is compared with and without the style, so "Foo,Bold" matches a face of family
    // "Foo". The test for an empty key stops a name made only of separators from matching a face
    // without a name.
    return !wanted.IsEmpty() && (wanted == psName || wantedFamily == family || wanted == family);
}

bool CPDF_CIDFont::IsVertWriting() const {
    return m_pCMap && m_pCMap->IsVertWriting();
}

bool CPDF_CIDFont::IsUnicodeCompatible() const {
    if (CPDF_Font::IsUnicodeCompatible())
        return true;
    // True as soon as one source of text exists besides those the base class knows: glyph numbers
    // with the program's cmap, a Unicode CMap or the collection's map.
    return m_bFromMemory || (m_pCMap && m_pCMap->IsUnicodeBased()) || m_pCIDToUnicode != nullptr;
}

uint32_t CPDF_CIDFont::GetNextChar(const CFX_ByteString& str, int& offset) const {
    return m_pCMap->GetNextChar(str, offset);
}

int CPDF_CIDFont::CountChar(const CFX_ByteString& str) const {
    return m_pCMap->CountChar(str);
}

void CPDF_CIDFont::AppendChar(CFX_ByteString& str, uint32_t code) const {
    m_pCMap->AppendChar(str, code);
}

int CPDF_CIDFont::GetCharSize(uint32_t code) const {
    return m_pCMap->GetCharSize(code);
}

uint32_t CPDF_CIDFont::CIDFromCharCode(uint32_t code) const {
    // Codes are glyph numbers here, cut to 16 bits: 0x10005 gives 5.
    if (m_bFromMemory)
        return code & 0xFFFF;
    return m_pCMap->CIDFromCharCode(code);
}

uint32_t CPDF_CIDFont::GlyphFromCharCode(uint32_t code, bool* vertGlyph) {
    // No vertical form is chosen here, so the flag is false on every path.
    if (vertGlyph)
        *vertGlyph = false;
    if (!m_pFont || !m_pFont->GetFace())
        return 0;
    if (m_bEmbedded) {
        const uint32_t cid = CIDFromCharCode(code);
        if (!m_bCIDToGIDIdentity)
            return GlyphOfCID(m_CIDToGID, cid);
        // A CID-keyed face gets the CID as it is, without a range check. In another face the CID
        // is a glyph number as long as it is in range: with 500 glyphs, CID 499 is returned
        // directly and CID 8000 goes through its Unicode value.
        uint32_t glyphs = static_cast<uint32_t>(m_pFont->GetGlyphCount());
        FT_Face face = m_pFont->GetFace();
        if (!(face->face_flags & FT_FACE_FLAG_CID_KEYED) && cid >= glyphs) {
            // A bare program under a non-identity collection: map through Unicode.
            CFX_WideString text = UnicodeFromCharCode(code);
            return text.IsEmpty() ? 0 : m_pFont->GlyphFromUnicode(static_cast<uint32_t>(text.GetAt(0)));
        }
        return cid;
    }
    // Substitute: find the glyph by the character's Unicode value.
    CFX_WideString text = UnicodeFromCharCode(code);
    if (text.IsEmpty()) {
        const uint32_t cid = CIDFromCharCode(code);
        // /ToUnicode naming an identity CMap: the CIDs are the characters' Unicode values.
        CPDF_Object* toUnicode = m_pFontDict->GetElementValue("ToUnicode");
        // Under such a name, CID 0x41 asks for the glyph of "A".
        if (toUnicode && toUnicode->IsName() && toUnicode->GetString().Left(9) == "Identity-")
            return m_pFont->GlyphFromUnicode(cid);
        // Nothing leads from the CID to a character. A TrueType CID font's CIDs are glyph
        // numbers of the font the producer had (through the CIDToGIDMap): right when that
        // font is installed, and the most a reader can show when only a stand-in is.
        if (m_CIDSubtype == "CIDFontType2" && IsIdentityCollection()) {
            const uint32_t gid = m_bCIDToGIDIdentity ? cid : GlyphOfCID(m_CIDToGID, cid);
            // The installed face may have fewer glyphs than the producer's font, so a number
            // beyond its count falls through to glyph 0.
            if (gid < static_cast<uint32_t>(m_pFont->GetGlyphCount()))
                return gid;
        }
        return 0;
    }
    // When a code stands for several characters, the first one decides the glyph.
    return m_pFont->GlyphFromUnicode(static_cast<uint32_t>(text.GetAt(0)));
}

void CPDF_CIDFont::BuildGlyphToUnicode() const {
    if (m_bGlyphToUnicodeReady)
        return;
    // Set before the work, so a face without a usable Unicode charmap is tried once and the map
    // then stays empty.
    m_bGlyphToUnicodeReady = true;
    if (!m_pFont || !m_pFont->GetFace())
        return;
    FT_Face face = m_pFont->GetFace();
    // Selecting a charmap changes the state of the face itself, so the lock is held over the
    // selection and the whole walk.
    std::lock_guard<std::recursive_mutex> lock(m_pFont->GetFaceLock());
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return;
    FT_UInt glyph = 0;
    FT_ULong ch = FT_Get_First_Char(face, &glyph);
    // FreeType reports the end of the charmap with glyph 0. The bound lies above Unicode's
    // 1,114,112 code points, so it ends only a walk that fails to finish.
    size_t guard = 0;
    while (glyph != 0 && guard++ < 1200000) {
        // Characters come in ascending order and emplace keeps the first, so the lowest code point
        // wins: if U+0020 and U+00A0 share a glyph, it reads as U+0020.
        m_GlyphToUnicode.emplace(glyph, static_cast<uint32_t>(ch));
        ch = FT_Get_Next_Char(face, ch, &glyph);
    }
}

// Sources are tried in order of authority: /ToUnicode, a Unicode-based CMap, the collection's map,
// and last the program's own cmap. The text is empty when none of them answers.
CFX_WideString CPDF_CIDFont::UnicodeFromCharCode(uint32_t code) const {
    CFX_WideString text = ToUnicodeLookup(code);
    if (!text.IsEmpty())
        return text;
    if (m_pCMap && m_pCMap->IsUnicodeBased()) {
        // A four-byte code of a UTF-16 CMap is a surrogate pair.
        const uint32_t high = code >> 16, low = code & 0xFFFF;
        // For example, 0xD840DC0B has the halves D840 and DC0B: 0x10000 + (0x40 << 10) + 0x0B =
        // U+2000B.
        if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF)
            code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        // A private-use code (the Hong Kong supplement's, say) is the character its CID stands
        // for in the collection, where the collection knows one.
        if (code >= 0xE000 && code <= 0xF8FF && !m_Collection.IsEmpty()) {
            // Load skips the collection's map for such CMaps, so it is fetched here on demand. The
            // code is still the original one, as a joined surrogate pair is 0x10000 or more and
            // misses this range.
            if (auto cidToUnicode = CPDF_ToUnicodeMap::GetCIDToUnicode(m_Collection)) {
                text = cidToUnicode->Lookup(CIDFromCharCode(code));
                // U+FFFD in the map means that the character is unknown, so the private-use code
                // itself is used instead.
                if (!text.IsEmpty() && text.GetAt(0) != 0xFFFD)
                    return text;
                // FX_AppendCodePoint below adds to the text, so a rejected answer has to be
                // removed first.
                text.Empty();
            }
        }
        FX_AppendCodePoint(text, code);
        return text;
    }
    uint32_t cid = CIDFromCharCode(code);
    if (m_pCIDToUnicode) {
        text = m_pCIDToUnicode->Lookup(cid);
        if (!text.IsEmpty() && text.GetAt(0) != 0xFFFD)
            return text;
        text.Empty();
    }
    // Reading the cmap backwards makes sense only if the glyph numbers belong to this very face:
    // an embedded program, or the installed font that the document names.
    if ((m_bEmbedded || m_bNamedFontInstalled) && m_pFont &&
        (m_bFromMemory || IsIdentityCollection())) {
        // The program's own cmap, read backwards from glyph ids.
        BuildGlyphToUnicode();
        // The map is keyed by glyph, so the CID takes the same step as in GlyphFromCharCode.
        const uint32_t gid = m_bCIDToGIDIdentity ? cid : GlyphOfCID(m_CIDToGID, cid);
        auto it = m_GlyphToUnicode.find(gid);
        if (it != m_GlyphToUnicode.end())
            FX_AppendCodePoint(text, it->second);
    }
    return text;
}

// Reverses UnicodeFromCharCode, with /ToUnicode first here too. A result of 0 means that no code
// was found.
uint32_t CPDF_CIDFont::CharCodeFromUnicode(wchar_t unicode) const {
    uint32_t u = static_cast<uint32_t>(unicode);
    if (m_pToUnicode) {
        int64_t code = m_pToUnicode->ReverseLookup(u);
        if (code >= 0)
            return static_cast<uint32_t>(code);
    }
    if (m_pCMap && m_pCMap->IsUnicodeBased())
        return u;
    // With an identity CMap the code equals the CID, so finding the glyph and undoing the
    // CIDToGIDMap is enough.
    if (m_bEmbedded && m_pFont && (m_bFromMemory || m_pCMap->IsIdentity())) {
        uint32_t gid = m_pFont->GlyphFromUnicode(u);
        if (!gid)
            return 0;
        if (m_bCIDToGIDIdentity)
            return gid;
        // A linear search on each call; when several CIDs share the glyph, the lowest is returned.
        for (size_t cid = 0; cid < m_CIDToGID.size(); ++cid)
            if (m_CIDToGID[cid] == gid)
                return static_cast<uint32_t>(cid);
        // Past the end of the map glyphs are their CIDs.
        return gid >= m_CIDToGID.size() ? gid : 0;
    }
    if (m_pCIDToUnicode) {
        int64_t cid = m_pCIDToUnicode->ReverseLookup(u);
        if (cid >= 0) {
            // Two steps back: from the character to its CID in the collection, then from the CID
            // to a code of this CMap. Either step can fail.
            int64_t code = m_pCMap->CharCodeFromCID(static_cast<uint32_t>(cid));
            if (code >= 0)
                return static_cast<uint32_t>(code);
        }
    }
    return 0;
}

float CPDF_CIDFont::GetCharWidthFloat(uint32_t code) {
    // Without a /W array every CID but those of a font from memory has the default width: the
    // CID, which may need the CMap's mappings read, is not wanted.
    if (m_Widths.empty() && !m_bFromMemory)
        return m_DefaultWidth;
    uint32_t cid = CIDFromCharCode(code);
    auto cached = m_WidthCache.find(cid);
    if (cached != m_WidthCache.end())
        return cached->second;
    float width = m_DefaultWidth;
    bool found = false;
    // Searched from the back so that later entries override earlier ones: with [1 100 500 50 50
    // 700], CID 50 gets 700 and CID 51 gets 500.
    for (auto it = m_Widths.rbegin(); it != m_Widths.rend(); ++it) {
        if (cid >= it->first && cid <= it->last) {
            width = it->width;
            found = true;
            break;
        }
    }
    if (!found && m_bFromMemory && m_pFont)
        width = static_cast<float>(m_pFont->GetGlyphWidth(cid));
    // Once the cache is full, further CIDs are still answered, by a new search each time.
    if (m_WidthCache.size() < 65536)
        m_WidthCache.emplace(cid, width);
    return width;
}

int CPDF_CIDFont::GetVertWidth(uint32_t cid) const {
    // The last matching range wins, as with widths.
    for (auto it = m_VertMetrics.rbegin(); it != m_VertMetrics.rend(); ++it)
        if (cid >= it->first && cid <= it->last)
            return it->w1y;
    return m_DefaultW1Y;
}

void CPDF_CIDFont::GetVertOrigin(uint32_t cid, int& vx, int& vy) const {
    for (auto it = m_VertMetrics.rbegin(); it != m_VertMetrics.rend(); ++it) {
        if (cid >= it->first && cid <= it->last) {
            vx = it->vx;
            vy = it->vy;
            return;
        }
    }
    // Default: horizontally centred, DW2's vertical position.
    float w = m_DefaultWidth;
    // Only the advance of /W or the default counts here, found by the same backward search as in
    // GetCharWidthFloat.
    for (auto it = m_Widths.rbegin(); it != m_Widths.rend(); ++it) {
        if (cid >= it->first && cid <= it->last) {
            w = it->width;
            break;
        }
    }
    // The conversion drops the fraction: a width of 1000 gives 500, a width of 333 gives 166.
    vx = static_cast<int>(w / 2);
    vy = m_DefaultVY;
}

FX_RECT CPDF_CIDFont::GetCharBBox(uint32_t code) {
    // Keyed by character code, unlike the width cache, which is keyed by CID.
    auto cached = m_BBoxCache.find(code);
    if (cached != m_BBoxCache.end())
        return cached->second;
    FX_RECT box = CPDF_Font::GetCharBBox(code);
    if (m_BBoxCache.size() < 65536)
        m_BBoxCache.emplace(code, box);
    return box;
}

int CPDF_CIDFont::GetCharVertWidth(uint32_t code) {
    // The metrics tables are keyed by CID, so the code is converted first.
    return GetVertWidth(CIDFromCharCode(code));
}

void CPDF_CIDFont::GetCharVertOrigin(uint32_t code, int& vx, int& vy) {
    GetVertOrigin(CIDFromCharCode(code), vx, vy);
}

void CPDF_CIDFont::ReleaseCaches() {
    // Both caches refill on demand. The glyph-to-Unicode map is left alone: clearing it without
    // resetting m_bGlyphToUnicodeReady would leave it empty for good.
    m_WidthCache.clear();
    m_BBoxCache.clear();
}
