/*
 * Builds fonts from PDF font dictionaries and answers, per character code, for its glyph, text,
 * width, box and outline. CPDF_Font::Create picks a class by /Subtype and calls its Load, which
 * reads the dictionary first and then the font program, or leaves the program for later when
 * nothing read from the dictionary depends on it. A code passes through a glyph name to a glyph
 * index and to text, with /ToUnicode taking priority for text. Where no embedded program can be
 * used, a substitute face stands in, and East Asian substitutes get a second, Latin fallback face
 * for glyphs they lack. Glyphs, widths and boxes are worked out when first asked for and kept in
 * arrays of 256 entries shared between threads.
 */
#include "engine/font/cpdf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cpdf_cmap.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_name.h"
#include "engine/parser/cpdf_number.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

// Font programs larger than this are not loaded.
constexpr size_t kMaxEmbeddedProgram = size_t(64) << 20;

}  // namespace

// Widths come from the file, so NaN and infinities become 0 and the rest is held within ±100000.
// This keeps later rounding to int and the scaling by widths in range.
float CPDF_Font::ClampWidth(float w) {
    if (!std::isfinite(w))
        return 0;
    return std::min(100000.0f, std::max(-100000.0f, w));
}

// ---------------------------------------------------------------------------------------------
// CPDF_Font

std::unique_ptr<CPDF_Font> CPDF_Font::Create(CPDF_Document* doc, CPDF_Dictionary* fontDict) {
    if (!fontDict)
        return nullptr;
    // /Subtype decides the class. An unknown or absent subtype still gives a Type1 font as long as
    // /BaseFont is there, and without it the dictionary is no font.
    CFX_ByteString subtype = fontDict->GetNameBy("Subtype");
    std::unique_ptr<CPDF_Font> font;
    if (subtype == "Type0")
        font.reset(new CPDF_CIDFont(doc, fontDict));
    else if (subtype == "TrueType")
        font.reset(new CPDF_TrueTypeFont(doc, fontDict));
    else if (subtype == "Type3")
        font.reset(new CPDF_Type3Font(doc, fontDict));
    else if (subtype == "Type1" || subtype == "MMType1" || fontDict->KeyExist("BaseFont"))
        font.reset(new CPDF_Type1Font(doc, fontDict));
    else
        return nullptr;
    // Set before Load so that loading can consult it. The text is kept as the dictionary has it,
    // even when the Type1 class was chosen because of /BaseFont.
    font->m_Subtype = subtype;
    // A font whose Load fails is destroyed here, so callers get either a fully loaded font or
    // null.
    if (!font->Load())
        return nullptr;
    return font;
}

// Kana and Hangul identify their language, while ideographs are shared by several and get GB2312
// as the general answer. U+3042 gives Shift-JIS, U+AC00 gives Hangul, U+4E2D gives GB2312 and
// U+0041 gives ANSI. SubstituteForScript relies on this by letting a later kana or Hangul
// character overrule GB2312.
int CPDF_Font::CJKCharsetOf(uint32_t u) {
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F))
        return FXFONT_SHIFTJIS_CHARSET;
    if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F) || (u >= 0xAC00 && u <= 0xD7AF))
        return FXFONT_HANGUL_CHARSET;
    if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
        (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x20000 && u <= 0x2FFFF))
        return FXFONT_GB2312_CHARSET;
    return FXFONT_ANSI_CHARSET;
}

CPDF_Font::CPDF_Font(CPDF_Document* doc, CPDF_Dictionary* fontDict, int type)
    : m_pDocument(doc), m_pFontDict(fontDict), m_FontType(type) {}

CPDF_Font::~CPDF_Font() = default;

const char* CPDF_Font::GetFontTypeName() const {
    switch (m_FontType) {
        case PDFFONT_TYPE1:
            return "Type1";
        case PDFFONT_TRUETYPE:
            return "TrueType";
        case PDFFONT_TYPE3:
            return "Type3";
        default:
            return "Type0";
    }
}

FX_DWORD CPDF_Font::GetFontDictObjNum() const {
    return m_pFontDict ? m_pFontDict->GetObjNum() : 0;
}

CFX_ByteString CPDF_Font::GetLookupName() const {
    return m_LookupName.IsEmpty() ? GetFamilyName() : m_LookupName;
}

CFX_ByteString CPDF_Font::GetFamilyName() const {
    EnsureProgram();
    if (m_pFont && m_pFont->GetFace() && !m_pFont->GetSubstFont())
        return m_pFont->GetFamilyName();
    CFX_ByteString name = CFX_FontMapper::StripSubsetTag(m_BaseFont);
    return name.IsEmpty() && m_pFont ? m_pFont->GetFamilyName() : name;
}

bool CPDF_Font::IsStandardFont() const {
    // m_bEmbedded turns true when the program is read, so a program that was put off has to be
    // loaded before the flag is tested.
    EnsureProgram();
    return !m_bEmbedded && !m_StandardName.IsEmpty() && !IsCIDFont();
}

bool CPDF_Font::IsUnicodeCompatible() const {
    if (m_pToUnicode && !m_pToUnicode->IsEmpty())
        return true;
    return false;
}

// Leaves the offset alone at the end of the string. Since 0 can also be a real code, a loop over
// text should test the offset and not the result.
uint32_t CPDF_Font::GetNextChar(const CFX_ByteString& str, int& offset) const {
    if (offset < 0 || offset >= str.GetLength())
        return 0;
    return str[offset++];
}

int CPDF_Font::CountChar(const CFX_ByteString& str) const {
    return str.GetLength();
}

// Simple codes are one byte, so higher bits are dropped: 0x141 is appended as 0x41.
void CPDF_Font::AppendChar(CFX_ByteString& str, uint32_t code) const {
    str += static_cast<char>(code & 0xFF);
}

int CPDF_Font::GetCharSize(uint32_t) const {
    return 1;
}

CFX_WideString CPDF_Font::UnicodeFromCharCode(uint32_t code) const {
    return ToUnicodeLookup(code);
}

// Returns 0 when no code is found, which a caller cannot tell from a real code 0.
uint32_t CPDF_Font::CharCodeFromUnicode(wchar_t unicode) const {
    if (m_pToUnicode) {
        int64_t code = m_pToUnicode->ReverseLookup(static_cast<uint32_t>(unicode));
        if (code >= 0)
            return static_cast<uint32_t>(code);
    }
    return 0;
}

// Gives a Latin companion for substitutes chosen for an East Asian charset. Embedded programs and
// substitutes with an ANSI, symbol or default charset get null. The result belongs to this font.
CFX_Font* CPDF_Font::GetFallbackFont() {
    const CFX_SubstFont* subst = GetSubstFont();
    if (!subst || subst->m_Charset == FXFONT_ANSI_CHARSET || subst->m_Charset == FXFONT_SYMBOL_CHARSET ||
        subst->m_Charset == FXFONT_DEFAULT_CHARSET)
        return nullptr;
    if (!m_bFallbackTried) {
        // Marked before the attempt, so a failed load is remembered as a null fallback and not
        // repeated for every missing glyph.
        m_bFallbackTried = true;
        auto font = std::make_unique<CFX_Font>();
        CFX_ByteString name = m_BaseFont.IsEmpty() ? m_FontName : m_BaseFont;
        if (font->LoadSubst(name, IsTrueTypeFont(), m_Flags, m_Weight, m_ItalicAngle, FXFONT_ANSI_CHARSET,
                            IsVertWriting()))
            m_pFallbackFont = std::move(font);
    }
    return m_pFallbackFont.get();
}

uint32_t CPDF_Font::FallbackGlyphFromCharCode(uint32_t code) {
    CFX_Font* fallback = GetFallbackFont();
    if (!fallback)
        return 0;
    // Only the first character of the code's text is looked up, so a code that stands for a
    // ligature such as "fi" yields the glyph of "f".
    CFX_WideString text = UnicodeFromCharCode(code);
    return text.IsEmpty() ? 0 : fallback->GlyphFromUnicode(static_cast<uint32_t>(text.GetAt(0)));
}

int CPDF_Font::GetCharWidthF(uint32_t code) {
    return static_cast<int>(std::lround(GetCharWidthFloat(code)));
}

// Must pick the same face and the same horizontal scaling as LoadCharPath, or the box will not fit
// the drawn outline.
FX_RECT CPDF_Font::GetCharBBox(uint32_t code) {
    EnsureProgram();
    if (!m_pFont || !m_pFont->GetFace())
        return FX_RECT();
    uint32_t glyph = GlyphFromCharCode(code);
    CFX_Font* face = m_pFont.get();
    if (!glyph) {
        if (uint32_t g = FallbackGlyphFromCharCode(code)) {
            face = m_pFallbackFont.get();
            glyph = g;
        }
    }
    FX_RECT box = face->GetGlyphBBox(glyph);
    // The y axis points up, so a proper box has its top above its bottom. Blank glyphs such as the
    // space end here with an empty rectangle.
    if (box.right <= box.left || box.top <= box.bottom)
        return FX_RECT();
    const CFX_SubstFont* subst = m_pFont->GetSubstFont();
    if (subst && subst->m_bScaleToWidths && !IsVertWriting()) {
        // Drawn at the document's width (as LoadCharPath does): scale the box alike.
        int own = face->GetGlyphWidth(glyph);
        // With a face advance of 500 and a document width of 600, a box from 50 to 450 becomes 60
        // to 540. Heights stay as they are, and a difference of one unit is taken as rounding and
        // ignored.
        int dest = GetCharWidthF(code);
        if (own > 0 && dest > 0 && std::abs(own - dest) > 1) {
            box.left = static_cast<int>(std::lround(static_cast<double>(box.left) * dest / own));
            box.right = static_cast<int>(std::lround(static_cast<double>(box.right) * dest / own));
        }
    }
    return box;
}

int CPDF_Font::GetCharVertWidth(uint32_t) {
    return -1000;
}

// The origin is centred on the horizontal width with integer division, so a width of 601 gives vx
// 300, and vy is the same for every code.
void CPDF_Font::GetCharVertOrigin(uint32_t code, int& vx, int& vy) {
    vx = GetCharWidthF(code) / 2;
    vy = 880;
}

std::unique_ptr<CFX_PathData> CPDF_Font::LoadCharPath(uint32_t code) {
    EnsureProgram();
    if (!m_pFont || !m_pFont->GetFace())
        return nullptr;
    uint32_t glyph = GlyphFromCharCode(code);
    int destWidth = 0;
    const CFX_SubstFont* subst = m_pFont->GetSubstFont();
    // Stays 0 unless a substitute is to be fitted to the document's widths. The choice follows the
    // main face's substitution record even when the outline then comes from the fallback face.
    if (subst && subst->m_bScaleToWidths && !IsVertWriting())
        destWidth = GetCharWidthF(code);
    if (!glyph) {
        if (uint32_t g = FallbackGlyphFromCharCode(code))
            return m_pFallbackFont->LoadGlyphPath(g, destWidth);
    }
    return m_pFont->LoadGlyphPath(glyph, destWidth);
}

void CPDF_Font::ReleaseCaches() {}

// Code reached from LoadDeferredProgram must not come back here through EnsureProgram, because
// entering call_once again on the same flag from inside it deadlocks.
void CPDF_Font::LoadProgramOnce() {
    std::call_once(m_ProgramOnce, [this] {
        LoadDeferredProgram();
        // Cleared last and with release order, so a thread that reads false with acquire order
        // also sees the finished program. Clearing it earlier would let others use a half-loaded
        // font.
        m_bProgramDeferred.store(false, std::memory_order_release);
    });
}

// Fills the fields that encoding, substitution and widths depend on, so it has to run before those
// steps. Without a descriptor the fields keep what they had.
void CPDF_Font::LoadFontDescriptor(const CPDF_Dictionary* desc) {
    if (!desc)
        return;
    m_Flags = desc->GetIntegerBy("Flags", PDFFONT_NONSYMBOLIC);
    m_ItalicAngle = static_cast<int>(desc->GetNumberBy("ItalicAngle"));
    m_StemV = desc->GetIntegerBy("StemV");
    m_Weight = desc->GetIntegerBy("FontWeight");
    m_Ascent = static_cast<int>(desc->GetNumberBy("Ascent"));
    m_Descent = static_cast<int>(desc->GetNumberBy("Descent"));
    m_MissingWidth = ClampWidth(desc->GetNumberBy("MissingWidth"));
    if (CPDF_Array* bbox = desc->GetArrayBy("FontBBox")) {
        // The array runs left, bottom, right, top, while FX_RECT takes left, top, right, bottom.
        // [-100 -200 1000 900] therefore becomes FX_RECT(-100, 900, 1000, -200). Shorter arrays
        // are ignored.
        if (bbox->GetCount() >= 4)
            m_FontBBox =
                FX_RECT(static_cast<int>(bbox->GetNumberAt(0)), static_cast<int>(bbox->GetNumberAt(3)),
                        static_cast<int>(bbox->GetNumberAt(2)), static_cast<int>(bbox->GetNumberAt(1)));
    }
    CFX_ByteString fontName = desc->GetNameBy("FontName");
    // An absent /FontName leaves the name that Load took from /BaseFont.
    if (!fontName.IsEmpty())
        m_FontName = fontName;
}

// Returns false with m_pFont untouched when there is no program or it cannot be used, which tells
// LoadProgram to look for a substitute.
bool CPDF_Font::LoadEmbeddedProgram(const CPDF_Dictionary* desc) {
    if (!desc)
        return false;
    CPDF_Stream* file = desc->GetStreamBy("FontFile");
    if (!file)
        file = desc->GetStreamBy("FontFile2");
    if (!file)
        file = desc->GetStreamBy("FontFile3");
    if (!file)
        return false;
    // Set as soon as a program stream is found, before it proves usable. LoadSubstitute reads it
    // to report kFellBack for a broken program and kSubstituted for one that was never there.
    m_bHadProgram = true;
    auto font = std::make_unique<CFX_Font>();
    std::vector<FX_FilterStep> filters;
    // Reading in place needs bytes that are already plain: part of a shared file, not encrypted,
    // within the size bound and without filters. GetFilterSteps also has to succeed, since an
    // empty list after a failure would not mean that the data is unfiltered.
    if (file->GetSharedFile() && !file->GetCryptoHandler() && file->GetRawSize() <= kMaxEmbeddedProgram &&
        CPDF_StreamAcc::GetFilterSteps(file->GetDict(), &filters) && filters.empty()) {
        // A program stored as it is: the face reads it in the loaded file.
        if (!font->LoadEmbedded(file->GetSharedFile(), file->GetRawData(), file->GetRawSize()))
            return false;
    } else {
        CPDF_StreamAcc acc;
        if (!acc.LoadAllData(file, false, kMaxEmbeddedProgram) || acc.GetSize() == 0)
            return false;
        // The decoded bytes are moved out of the accessor, which is destroyed at the end of this
        // block, while the face still needs its data afterwards.
        if (!font->LoadEmbedded(acc.DetachData()))
            return false;
    }
    m_pFont = std::move(font);
    m_bEmbedded = true;
    m_LoadStatus = kEmbeddedProgram;
    return true;
}

void CPDF_Font::LoadSubstitute(bool trueType, int charset, bool vertical) {
    auto font = std::make_unique<CFX_Font>();
    CFX_ByteString name = m_BaseFont.IsEmpty() ? m_FontName : m_BaseFont;
    int weight = m_Weight;
    // Without /FontWeight the stem width gives a guess: a StemV of 150 asks for 700, one of 80
    // asks for 400, and 0 leaves the weight open. m_Weight itself keeps the value from the
    // descriptor.
    if (!weight && m_StemV > 0)
        weight = m_StemV >= 140 ? 700 : 400;
    if (font->LoadSubst(name, trueType, m_Flags, weight, m_ItalicAngle, charset, vertical)) {
        m_pFont = std::move(font);
        m_LoadStatus = m_bHadProgram ? kFellBack : kSubstituted;
    } else {
        // An earlier face is dropped as well, so m_pFont is null whenever the status is kNoFace.
        // Users of the face check for null first.
        m_pFont.reset();
        m_LoadStatus = kNoFace;
    }
}

void CPDF_Font::LoadToUnicode() {
    if (m_bToUnicodeLoaded)
        return;
    // Set before the stream is looked for, so a missing or unreadable map is not tried again.
    // m_pToUnicode then stays null and texts come from the glyph names.
    m_bToUnicodeLoaded = true;
    CPDF_Stream* stream = m_pFontDict ? m_pFontDict->GetStreamBy("ToUnicode") : nullptr;
    if (!stream)
        return;
    auto map = std::make_unique<CPDF_ToUnicodeMap>();
    if (map->Load(stream))
        m_pToUnicode = std::move(map);
}

CFX_WideString CPDF_Font::ToUnicodeLookup(uint32_t code) const {
    return m_pToUnicode ? m_pToUnicode->Lookup(code) : CFX_WideString();
}

// ---------------------------------------------------------------------------------------------
// CPDF_SimpleFont

CPDF_SimpleFont::CPDF_SimpleFont(CPDF_Document* doc, CPDF_Dictionary* fontDict, int type)
    : CPDF_Font(doc, fontDict, type) {
    // -1 and kGlyphUnknown mean "not known yet". Because a width counts as known from 0 upwards, a
    // negative entry in /Widths is treated like an absent one.
    for (int i = 0; i < 256; ++i) {
        m_DocWidths[i] = -1;
        m_CharWidths[i] = -1;
        m_Glyphs[i] = kGlyphUnknown;
        m_CharBBoxKnown[i] = false;
    }
}

// The order matters: names and flags first, since the encoding choice and the substitute depend on
// them, then the program, whose built-in encoding LoadEncoding may read, then the names, and last
// the texts made from names and /ToUnicode.
bool CPDF_SimpleFont::Load() {
    m_BaseFont = m_pFontDict->GetNameBy("BaseFont");
    m_FontName = m_BaseFont;
    m_StandardName = CFX_FontMapper::StandardFontName(m_BaseFont);
    CPDF_Dictionary* desc = m_pFontDict->GetDictBy("FontDescriptor");
    if (desc) {
        LoadFontDescriptor(desc);
    } else if (!m_StandardName.IsEmpty()) {
        // A standard font may come without a descriptor, so its flags are derived from its name.
        // Courier-Bold becomes nonsymbolic and fixed-pitch, Times-Roman nonsymbolic and serif.
        bool symbolic = m_StandardName == "Symbol" || m_StandardName == "ZapfDingbats";
        m_Flags = symbolic ? PDFFONT_SYMBOLIC : PDFFONT_NONSYMBOLIC;
        if (m_StandardName.Left(7) == "Courier")
            m_Flags |= PDFFONT_FIXEDPITCH;
        if (m_StandardName.Left(5) == "Times")
            m_Flags |= PDFFONT_SERIF;
    } else {
        m_Flags = PDFFONT_NONSYMBOLIC;
    }
    LoadWidths();
    // Text needs only what the dictionary gives; inflating a large program can cost more than
    // the rest of a page's text.
    const bool defer = CanDeferProgram();
    if (!defer)
        LoadProgram();
    // Reads glyph names from the face when the encoding is the program's own, so a program that is
    // not put off must be loaded by now.
    LoadEncoding();
    LoadNameTexts();
    LoadToUnicode();
    LoadCodeTexts();
    // SubstituteForScript needs both the face and the code texts. A put-off font therefore leaves
    // it to LoadDeferredProgram, and the others run it here at the end.
    if (defer)
        DeferProgram();
    else
        SubstituteForScript();
    return true;
}

// The program can wait when it decides neither widths nor names. /Widths must exist, because
// otherwise advances come from the face, and the base encoding must be the same whether the
// program turns out usable or not.
bool CPDF_SimpleFont::CanDeferProgram() const {
    if (!m_pFontDict->KeyExist("Widths"))
        return false;
    const CPDF_Dictionary* desc = m_pFontDict->GetDictBy("FontDescriptor");
    if (!desc || !(desc->GetStreamBy("FontFile") || desc->GetStreamBy("FontFile2") || desc->GetStreamBy("FontFile3")))
        return false;
    bool explicitLoaded = false;
    bool explicitMissing = false;
    const int loaded = BaseEncodingFor(true, &explicitLoaded);
    // A Type1 font with /WinAnsiEncoding gives the same answer both ways and can wait. Without
    // /Encoding the embedded case gives the built-in encoding, whose names are read from the
    // program, so it is loaded at once.
    return loaded != PDFFONT_ENCODING_BUILTIN && loaded == BaseEncodingFor(false, &explicitMissing) &&
           explicitLoaded == explicitMissing;
}

void CPDF_SimpleFont::LoadDeferredProgram() {
    LoadProgram();
    SubstituteForScript();
}

void CPDF_SimpleFont::SubstituteForScript() {
    if (m_bEmbedded || !m_pFont || !m_pFont->GetFace())
        return;
    // A substitute stands in: when the codes' text is Chinese, Japanese or Korean and the face
    // lacks it, a face of that script takes its place.
    int charset = FXFONT_ANSI_CHARSET;
    // Holds the first East Asian character that the substitute has no glyph for. If it stays 0 the
    // face covers the text and is kept.
    uint32_t missing = 0;
    for (int c = 0; c < 256; ++c) {
        CFX_WideString text = UnicodeFromCharCode(static_cast<uint32_t>(c));
        if (text.IsEmpty())
            continue;
        uint32_t u = static_cast<uint32_t>(text.GetAt(0));
        int cs = CJKCharsetOf(u);
        if (cs == FXFONT_ANSI_CHARSET)
            continue;
        // GB2312 is provisional: an ideograph followed by a kana ends as Shift-JIS. Once Shift-JIS
        // or Hangul is chosen, later characters do not change it.
        if (charset == FXFONT_ANSI_CHARSET || charset == FXFONT_GB2312_CHARSET)
            charset = cs;
        if (!missing && !m_pFont->GlyphFromUnicode(u))
            missing = u;
    }
    if (charset == FXFONT_ANSI_CHARSET || !missing)
        return;
    LoadSubstitute(IsTrueTypeFont(), charset, false);
    // Glyph indices belong to one face, so any found in the previous face would draw wrong
    // characters from the new one.
    for (std::atomic<uint32_t>& glyph : m_Glyphs)
        glyph.store(kGlyphUnknown, std::memory_order_relaxed);
}

void CPDF_SimpleFont::LoadProgram() {
    CPDF_Dictionary* desc = m_pFontDict->GetDictBy("FontDescriptor");
    if (LoadEmbeddedProgram(desc))
        return;
    // Files may set both flags. A font then counts as nonsymbolic here, so the symbol charset is
    // requested only on a clear statement, and not for a font with a standard name.
    bool symbolic = (m_Flags & PDFFONT_SYMBOLIC) && !(m_Flags & PDFFONT_NONSYMBOLIC);
    int charset = symbolic && m_StandardName.IsEmpty() ? FXFONT_SYMBOL_CHARSET : FXFONT_ANSI_CHARSET;
    LoadSubstitute(IsTrueTypeFont(), charset, false);
}

void CPDF_SimpleFont::LoadWidths() {
    CPDF_Array* widths = m_pFontDict->GetArrayBy("Widths");
    if (!widths)
        return;
    int first = m_pFontDict->GetIntegerBy("FirstChar");
    if (first < 0 || first > 255)
        return;
    // Bounded by the 256 codes: /FirstChar 32 with 300 entries fills codes 32 to 255 from the
    // first 224. Entries that are not numbers stay at -1 and later take /MissingWidth.
    int count = std::min(widths->GetCount(), 256 - first);
    for (int i = 0; i < count; ++i) {
        CPDF_Object* w = widths->GetElementValue(i);
        if (w && w->IsNumber())
            m_DocWidths[first + i] = ClampWidth(w->GetNumber());
    }
}

// Takes "embedded" as a parameter and not from m_bEmbedded, so that CanDeferProgram can ask for
// both outcomes before the program is read. It changes no member and relies on the flags and
// standard name being set.
int CPDF_SimpleFont::BaseEncodingFor(bool embedded, bool* isExplicit) const {
    // As named, else the font's own (embedded or symbolic fonts) or Standard.
    *isExplicit = false;
    int base = PDFFONT_ENCODING_STANDARD;
    bool symbolic = (m_Flags & PDFFONT_SYMBOLIC) != 0;
    if (m_StandardName == "Symbol")
        base = PDFFONT_ENCODING_ADOBE_SYMBOL;
    else if (m_StandardName == "ZapfDingbats")
        base = PDFFONT_ENCODING_ZAPFDINGBATS;
    else if (IsType3Font() || (embedded && (IsType1Font() || symbolic)))
        base = PDFFONT_ENCODING_BUILTIN;
    else if (IsTrueTypeFont() && symbolic)
        base = PDFFONT_ENCODING_BUILTIN;
    else if (!embedded && symbolic && m_StandardName.IsEmpty())
        base = PDFFONT_ENCODING_BUILTIN;

    CPDF_Object* enc = m_pFontDict->GetElementValue("Encoding");
    if (enc && enc->IsName()) {
        int e = PDF_EncodingFromName(enc->GetString());
        // PDFFONT_ENCODING_BUILTIN doubles as the answer for a name that is not recognised, in
        // which case the default chosen above stays and the encoding does not count as explicit.
        if (e != PDFFONT_ENCODING_BUILTIN) {
            base = e;
            *isExplicit = true;
        }
    } else if (enc && enc->IsDictionary()) {
        CPDF_Dictionary* d = enc->AsDictionary();
        int e = PDF_EncodingFromName(d->GetNameBy("BaseEncoding"));
        if (e != PDFFONT_ENCODING_BUILTIN) {
            base = e;
            *isExplicit = true;
        } else if (IsTrueTypeFont() && !symbolic && !d->KeyExist("BaseEncoding")) {
            // Other nonsymbolic TrueType fonts already have Standard at this point. This matters
            // for one named Symbol or ZapfDingbats without the symbolic flag, whose encoding
            // dictionary names no base.
            base = PDFFONT_ENCODING_STANDARD;
        }
    }
    return base;
}

void CPDF_SimpleFont::LoadEncoding() {
    // A deferred program gives the same base encoding whether it loads or not.
    bool isExplicit = false;
    m_BaseEncoding = BaseEncodingFor(m_bEmbedded, &isExplicit);
    if (isExplicit)
        m_bExplicitEncoding = true;
    CPDF_Object* enc = m_pFontDict->GetElementValue("Encoding");
    CPDF_Array* diffs = nullptr;
    if (enc && enc->IsDictionary())
        diffs = enc->AsDictionary()->GetArrayBy("Differences");
    // Names are laid down in layers: the predefined table, then the program's own encoding, then
    // /Differences. Each later layer overwrites the earlier one, so the order must stay.
    for (int c = 0; c < 256; ++c) {
        const char* name = PDF_CharNameFromPredefinedEncoding(m_BaseEncoding, static_cast<uint8_t>(c));
        m_CharNames[c] = name ? CFX_ByteString(name) : CFX_ByteString();
    }
    if (m_BaseEncoding == PDFFONT_ENCODING_BUILTIN && m_pFont && m_pFont->GetFace() && m_bEmbedded &&
        !m_pFont->IsTrueType()) {
        // The program's own encoding: code → glyph → glyph name.
        FT_Face face = m_pFont->GetFace();
        // Selecting a charmap changes the face itself, so the selection and the look-ups that
        // depend on it have to happen under one lock.
        std::lock_guard<std::recursive_mutex> lock(m_pFont->GetFaceLock());
        FT_Encoding encodings[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD,
                                   FT_ENCODING_ADOBE_EXPERT};
        // The first charmap that can be selected is used and the rest are left alone, even if it
        // lacks some codes. Codes without a glyph keep the name they had.
        for (FT_Encoding e : encodings) {
            if (FT_Select_Charmap(face, e) != 0)
                continue;
            for (int c = 0; c < 256; ++c) {
                FT_UInt g = FT_Get_Char_Index(face, c);
                if (g)
                    m_CharNames[c] = m_pFont->GlyphName(g);
            }
            break;
        }
    }
    if (diffs) {
        int code = 0;
        int count = std::min(diffs->GetCount(), 4096);
        // A number sets the code and each name after it takes the next one: [65 /B /C 200 /D]
        // names 65 B, 66 C and 200 D. Codes outside 0 to 255 still advance but are not stored,
        // which keeps the array index in range.
        for (int i = 0; i < count; ++i) {
            CPDF_Object* item = diffs->GetElementValue(i);
            if (!item)
                continue;
            if (item->IsNumber()) {
                code = item->GetInteger();
            } else if (item->IsName()) {
                if (code >= 0 && code < 256) {
                    m_CharNames[code] = item->GetString();
                    m_bHasDifferences = true;
                }
                ++code;
            }
        }
    }
}

// Runs after LoadEncoding, since it converts the final names. LoadCodeTexts then uses these texts
// for codes that /ToUnicode leaves empty.
void CPDF_SimpleFont::LoadNameTexts() {
    for (int c = 0; c < 256; ++c)
        m_NameTexts[c] = m_CharNames[c].IsEmpty() ? CFX_WideString() : FX_UnicodeStringFromGlyphName(m_CharNames[c]);
}

void CPDF_SimpleFont::LoadCodeTexts() {
    for (int c = 0; c < 256; ++c) {
        CFX_WideString text = ToUnicodeLookup(static_cast<uint32_t>(c));
        m_CodeTexts[c] = text.IsEmpty() ? m_NameTexts[c] : text;
    }
}

// Returns 0 for a code without a name. The glyph search takes 0 as "no Unicode value known".
uint32_t CPDF_SimpleFont::NameUnicode(uint8_t code) const {
    if (!m_CharNames[code].IsEmpty())
        return FX_UnicodeFromGlyphName(m_CharNames[code]);
    return 0;
}

// Expects a loaded face, which ComputeGlyph has checked. Each step runs only while the previous
// ones gave glyph 0, so the order of the steps decides which table wins.
uint32_t CPDF_SimpleFont::ComputeTrueTypeGlyph(uint8_t code) {
    FT_Face face = m_pFont->GetFace();
    // Held for the whole search, because every helper below switches the face's active charmap
    // before looking up. The mutex is recursive, so calls made from here may take it again on the
    // same thread.
    std::lock_guard<std::recursive_mutex> lock(m_pFont->GetFaceLock());
    bool symbolic = (m_Flags & PDFFONT_SYMBOLIC) != 0;
    bool nameBased = m_bExplicitEncoding || m_bHasDifferences;
    uint32_t unicode = NameUnicode(code);
    // Symbolic fonts (or fonts without a usable encoding): the (3,0) table, whose codes may sit
    // at F000, F100 or F200, then the (1,0) table with the code itself.
    auto tryMs0 = [&]() -> uint32_t {
        for (int i = 0; i < face->num_charmaps; ++i) {
            FT_CharMap cm = face->charmaps[i];
            if (cm->platform_id == 3 && cm->encoding_id == 0) {
                FT_Set_Charmap(face, cm);
                // Code 0x41 is tried as 0x41, 0xF041, 0xF141 and 0xF241, and the first that has a
                // glyph is taken.
                static const uint32_t kOffsets[] = {0, 0xF000, 0xF100, 0xF200};
                for (uint32_t off : kOffsets) {
                    uint32_t g = FT_Get_Char_Index(face, off + code);
                    if (g)
                        return g;
                }
            }
        }
        return 0;
    };
    auto tryMac = [&](uint32_t macCode) -> uint32_t {
        for (int i = 0; i < face->num_charmaps; ++i) {
            FT_CharMap cm = face->charmaps[i];
            if (cm->platform_id == 1 && cm->encoding_id == 0) {
                FT_Set_Charmap(face, cm);
                return FT_Get_Char_Index(face, macCode);
            }
        }
        return 0;
    };
    auto tryUnicode = [&](uint32_t u) -> uint32_t {
        if (!u)
            return 0;
        for (int i = 0; i < face->num_charmaps; ++i) {
            FT_CharMap cm = face->charmaps[i];
            if (cm->platform_id == 3 && (cm->encoding_id == 1 || cm->encoding_id == 10)) {
                FT_Set_Charmap(face, cm);
                // A (3,1) or (3,10) table settles the matter even when it has no glyph for the
                // character. FreeType's own choice of Unicode charmap is used only when the font
                // has neither table.
                return FT_Get_Char_Index(face, u);
            }
        }
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
            return FT_Get_Char_Index(face, u);
        return 0;
    };
    uint32_t g = 0;
    // A symbolic font without a named encoding or differences is read by its raw codes. In the
    // other case the glyph name carries the meaning and its Unicode value is tried first.
    if (symbolic && !nameBased) {
        g = tryMs0();
        if (!g)
            g = tryMac(code);
        if (!g)
            g = tryUnicode(unicode ? unicode : code);
    } else {
        g = tryUnicode(unicode);
        if (!g && unicode) {
            // The (1,0) table is indexed by Mac Roman codes, so the character is converted first:
            // U+00E9 is looked up as 0x8E. Characters outside Mac Roman skip this step.
            int mac = PDF_CharCodeFromUnicode(PDFFONT_ENCODING_MACROMAN, unicode);
            if (mac >= 0)
                g = tryMac(static_cast<uint32_t>(mac));
        }
        if (!g)
            g = tryMs0();
        if (!g && !m_CharNames[code].IsEmpty())
            g = m_pFont->GlyphFromName(m_CharNames[code]);
        // Names the program does not know (private names such as "g5167"): the code itself
        // through the program's own tables.
        if (!g)
            g = tryMac(code);
        // Reading the code as a Unicode value is kept for codes whose name gave none. With a known
        // character it could bring up an unrelated glyph.
        if (!g && !unicode)
            g = tryUnicode(code);
    }
    // A program without any charmap offers no mapping at all, so the code serves directly as the
    // glyph index if the font has that many glyphs.
    if (!g && face->num_charmaps == 0 && code < face->num_glyphs)
        g = code;
    return g;
}

// Finds a glyph by name first, then by the program's encoding, then by Unicode, with extra
// attempts for substitutes. An embedded TrueType program in a TrueType font goes by its tables
// instead. Returns 0 when there is no face or nothing fits.
uint32_t CPDF_SimpleFont::ComputeGlyph(uint8_t code) {
    if (!m_pFont || !m_pFont->GetFace())
        return 0;
    if (m_bEmbedded && IsTrueTypeFont() && m_pFont->IsTrueType())
        return ComputeTrueTypeGlyph(code);
    const CFX_ByteString& name = m_CharNames[code];
    uint32_t g = 0;
    if (!name.IsEmpty())
        g = m_pFont->GlyphFromName(name);
    if (!g && m_bEmbedded && !m_pFont->IsTrueType()) {
        FT_Face face = m_pFont->GetFace();
        std::lock_guard<std::recursive_mutex> lock(m_pFont->GetFaceLock());
        FT_Encoding encodings[] = {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD};
        for (FT_Encoding e : encodings) {
            // The raw code is used only when the code has no name. If the program lacks a named
            // glyph, its entry for the same code may be a different character.
            if (FT_Select_Charmap(face, e) == 0 && name.IsEmpty()) {
                g = FT_Get_Char_Index(face, code);
                if (g)
                    break;
            }
        }
    }
    if (!g) {
        uint32_t u = NameUnicode(code);
        // Unnamed codes of a symbolic font shown with a substitute are taken as Unicode values, as
        // there is nothing else to go by. Embedded programs do not get this guess.
        if (!u && name.IsEmpty() && !m_bEmbedded && (m_Flags & PDFFONT_SYMBOLIC))
            u = code;
        if (u)
            g = m_pFont->GlyphFromUnicode(u);
    }
    // Reached when the dictionary declares another type, such as Type1, but the program is
    // TrueType. Names and Unicode came first, and its tables are the last resort.
    if (!g && m_bEmbedded && m_pFont->IsTrueType())
        g = ComputeTrueTypeGlyph(code);
    if (!g && !m_bEmbedded) {
        // A substitute: the code's text from ToUnicode, then the base form of an expert-set
        // name ("Asmall" → "A", "oneoldstyle" → "one").
        CFX_WideString text = ToUnicodeLookup(code);
        if (!text.IsEmpty())
            g = m_pFont->GlyphFromUnicode(static_cast<uint32_t>(text.GetAt(0)));
        if (!g && !name.IsEmpty()) {
            static const char* const kSuffixes[] = {"small", "oldstyle"};
            for (const char* suffix : kSuffixes) {
                FX_STRSIZE n = static_cast<FX_STRSIZE>(strlen(suffix));
                // The name must be longer than the suffix, so a glyph called just "small" is not
                // cut down to an empty name.
                if (name.GetLength() > n && name.Right(n) == suffix) {
                    uint32_t u = FX_UnicodeFromGlyphName(name.Left(name.GetLength() - n));
                    if (u)
                        g = m_pFont->GlyphFromUnicode(u);
                    break;
                }
            }
        }
    }
    return g;
}

// The cache works without a lock: two threads may both compute the same code, but they arrive at
// the same glyph, so it does not matter whose store comes last.
uint32_t CPDF_SimpleFont::GlyphFromCharCode(uint32_t code, bool* vertGlyph) {
    EnsureProgram();
    if (vertGlyph)
        *vertGlyph = false;
    if (code > 255)
        return 0;
    // Each code's glyph is looked up when first asked: a page uses a few of the 256 codes, and
    // the look-up of a code its program lacks tries every table of the program.
    uint32_t glyph = m_Glyphs[code].load(std::memory_order_relaxed);
    if (glyph == kGlyphUnknown) {
        glyph = ComputeGlyph(static_cast<uint8_t>(code));
        m_Glyphs[code].store(glyph, std::memory_order_relaxed);
    }
    return glyph;
}

CFX_WideString CPDF_SimpleFont::UnicodeFromCharCode(uint32_t code) const {
    // Reads the texts prepared by Load and so does not need the font program, which lets text be
    // extracted while the program is still put off.
    if (code <= 255)
        return m_CodeTexts[code];
    return ToUnicodeLookup(code);
}

// /ToUnicode is asked first, but an answer above 255 cannot be written as a single byte and is
// passed over. Among the glyph names the lowest matching code wins, and 0 means that none was
// found.
uint32_t CPDF_SimpleFont::CharCodeFromUnicode(wchar_t unicode) const {
    if (m_pToUnicode) {
        int64_t code = m_pToUnicode->ReverseLookup(static_cast<uint32_t>(unicode));
        if (code >= 0 && code < 256)
            return static_cast<uint32_t>(code);
    }
    for (int c = 0; c < 256; ++c) {
        if (!m_CharNames[c].IsEmpty() &&
            FX_UnicodeFromGlyphName(m_CharNames[c]) == static_cast<uint32_t>(unicode))
            return static_cast<uint32_t>(c);
    }
    return 0;
}

float CPDF_SimpleFont::GetCharWidthFloat(uint32_t code) {
    if (code > 255)
        return 0;
    if (m_DocWidths[code] >= 0)
        return m_DocWidths[code];
    const float known = m_CharWidths[code].load(std::memory_order_relaxed);
    if (known >= 0)
        return known;
    float width = m_MissingWidth;
    // There is no need to wait for a put-off program here, because CanDeferProgram allows that
    // only with /Widths. A font without /Widths already has its face, if it could get one.
    bool hasWidths = m_pFontDict && m_pFontDict->KeyExist("Widths");
    // Without /Widths (the standard 14 fonts), the program's advances give the widths: the
    // metric-compatible substitute of a standard font has the standard widths. Codes outside
    // a /Widths array take /MissingWidth.
    if (!hasWidths && m_pFont && m_pFont->GetFace())
        width = static_cast<float>(m_pFont->GetGlyphWidth(GlyphFromCharCode(code)));
    m_CharWidths[code].store(width, std::memory_order_relaxed);
    return width;
}

// The acquire load pairs with the release store below: a thread that sees the mark also sees the
// complete box, without taking the lock.
FX_RECT CPDF_SimpleFont::GetCharBBox(uint32_t code) {
    if (code > 255)
        return FX_RECT();
    if (m_CharBBoxKnown[code].load(std::memory_order_acquire))
        return m_CharBBoxes[code];
    // Computed outside the lock, so a slow glyph load does not hold up other codes. Two threads
    // may do the same work, and the check under the lock lets only the first result be stored.
    const FX_RECT box = LoadCharBBox(code);
    std::lock_guard<std::mutex> lock(m_CacheLock);
    if (!m_CharBBoxKnown[code].load(std::memory_order_relaxed)) {
        m_CharBBoxes[code] = box;
        m_CharBBoxKnown[code].store(true, std::memory_order_release);
    }
    return box;
}

// Drops only values that can be worked out again on request. Widths from the document, glyph
// indices and texts stay.
void CPDF_SimpleFont::ReleaseCaches() {
    std::lock_guard<std::mutex> lock(m_CacheLock);
    for (int i = 0; i < 256; ++i) {
        m_CharWidths[i] = -1;
        m_CharBBoxKnown[i].store(false, std::memory_order_relaxed);
    }
}

// ---------------------------------------------------------------------------------------------
// CPDF_Type3Font

CPDF_Type3Font::CPDF_Type3Font(CPDF_Document* doc, CPDF_Dictionary* fontDict)
    : CPDF_SimpleFont(doc, fontDict, PDFFONT_TYPE3) {
    for (float& s : m_WidthScale)
        s = 1;
}

// Replaces CPDF_SimpleFont::Load completely: glyphs are content streams from /CharProcs, so no
// face or substitute is loaded. The matrix has to be read first, since the box and the widths
// below are scaled by it.
bool CPDF_Type3Font::Load() {
    m_FontMatrix = CFX_Matrix(0.001f, 0, 0, 0.001f, 0, 0);
    if (CPDF_Array* m = m_pFontDict->GetArrayBy("FontMatrix")) {
        if (m->GetCount() >= 6)
            m_FontMatrix = m->GetMatrix();
    }
    m_pCharProcs = m_pFontDict->GetDictBy("CharProcs");
    m_BaseFont = m_pFontDict->GetNameBy("Name");
    m_FontName = m_BaseFont;
    if (CPDF_Dictionary* desc = m_pFontDict->GetDictBy("FontDescriptor"))
        LoadFontDescriptor(desc);
    // Read after the descriptor, so the font's own /FontBBox replaces the descriptor's. It is
    // given in glyph space and is stored in thousandths of text space after the matrix is applied.
    if (CPDF_Array* bbox = m_pFontDict->GetArrayBy("FontBBox")) {
        if (bbox->GetCount() >= 4) {
            CFX_FloatRect r(bbox->GetNumberAt(0), bbox->GetNumberAt(1), bbox->GetNumberAt(2),
                            bbox->GetNumberAt(3));
            r.Normalize();
            CFX_FloatRect t = m_FontMatrix.TransformRect(r);
            m_FontBBox = FX_RECT(static_cast<int>(t.left * 1000), static_cast<int>(t.top * 1000),
                                 static_cast<int>(t.right * 1000), static_cast<int>(t.bottom * 1000));
        }
    }
    // /Widths are in glyph space.
    CPDF_Array* widths = m_pFontDict->GetArrayBy("Widths");
    int first = m_pFontDict->GetIntegerBy("FirstChar");
    if (widths && first >= 0 && first <= 255) {
        int count = std::min(widths->GetCount(), 256 - first);
        for (int i = 0; i < count; ++i) {
            // Converted to the thousandths used by the other fonts: with a matrix scale of 0.01 a
            // width of 50 becomes 500, and with the default 0.001 it stays 50. Clamping comes
            // last, so it also catches an overflow of the product.
            float w = widths->GetNumberAt(i) * m_FontMatrix.a * 1000.0f;
            m_DocWidths[first + i] = ClampWidth(w);
        }
    }
    m_LoadStatus = kType3Glyphs;
    // The base is the built-in encoding unless the dictionary names another, and no program exists
    // to supply names. In practice /Differences names the codes, and GetCharProc uses those names
    // as keys.
    LoadEncoding();
    LoadNameTexts();
    LoadToUnicode();
    LoadCodeTexts();
    return true;
}

float CPDF_Type3Font::GetCharWidthFloat(uint32_t code) {
    if (code > 255)
        return 0;
    // A code without a width gets 0 here. Neither /MissingWidth nor a glyph's advance is
    // consulted, unlike in the other simple fonts.
    return m_DocWidths[code] >= 0 ? m_DocWidths[code] : 0;
}

namespace {

// The operands of a glyph procedure's first operator when it is d1 (wx wy llx lly urx ury).
bool ReadCachedDeviceBox(const uint8_t* data, size_t size, CFX_FloatRect* box) {
    auto white = [](uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; };
    // strchr also matches the terminating zero of the list, so a zero byte would count as a
    // delimiter. Callers therefore test for white space first.
    auto delimiter = [](uint8_t c) { return std::strchr("()<>[]{}/%", c) != nullptr; };
    std::vector<float> numbers;
    size_t i = 0;
    // The bound on numbers ends the scan once nine have been read without an operator, so a stream
    // of nothing but numbers is given up early.
    while (i < size && numbers.size() <= 8) {
        const uint8_t c = data[i];
        if (white(c)) {
            ++i;
        } else if (c == '%') {
            // A comment runs to the end of its line. This branch must come before the delimiter
            // test, because '%' is in that set too and would end the scan.
            while (i < size && data[i] != 10 && data[i] != 13)
                ++i;
        } else if (delimiter(c)) {
            return false;  // an operand of another kind: no d1 first
        } else {
            const size_t start = i;
            while (i < size && !white(data[i]) && !delimiter(data[i]))
                ++i;
            // Copied into a string because strtof needs a terminated text and the stream data has
            // none.
            const std::string token(reinterpret_cast<const char*>(data + start), i - start);
            char* end = nullptr;
            const float value = std::strtof(token.c_str(), &end);
            // The whole token must be a finite number. Words that strtof accepts, such as "inf" or
            // "nan", fall through and are treated as an operator other than d1.
            if (end && *end == 0 && std::isfinite(value)) {
                numbers.push_back(value);
                continue;
            }
            if (token != "d1" || numbers.size() < 6)
                return false;
            // The box is the last four operands: "750 0 0 0 700 650 d1" gives 0, 0, 700, 650.
            // Counting from the end leaves out wx and wy, and any stray numbers before them.
            const float* n = numbers.data() + numbers.size() - 4;
            *box = CFX_FloatRect(n[0], n[1], n[2], n[3]);
            box->Normalize();
            return true;
        }
    }
    return false;
}

}  // namespace

FX_RECT CPDF_Type3Font::LoadCharBBox(uint32_t code) {
    // The operator comes first in the procedure: its first bytes tell.
    constexpr size_t kHead = 4096;
    CPDF_StreamAcc acc;
    CFX_FloatRect declared;
    CPDF_Stream* proc = GetCharProc(code);
    // If there is no procedure, it cannot be read, or it does not begin with d1, the font's box
    // stands in for the glyph's.
    if (!proc || !acc.LoadAllData(proc, false, kHead) || !ReadCachedDeviceBox(acc.GetData(), acc.GetSize(), &declared))
        return m_FontBBox;
    if (declared.Width() <= 0 || declared.Height() <= 0)
        return FX_RECT();  // draws nothing
    const CFX_FloatRect t = m_FontMatrix.TransformRect(declared);
    // Rounded outwards so that the box never cuts into the glyph: edges at 12.3 and 45.2 become 12
    // and 46.
    return FX_RECT(static_cast<int>(std::floor(t.left * 1000)), static_cast<int>(std::ceil(t.top * 1000)),
                   static_cast<int>(std::ceil(t.right * 1000)), static_cast<int>(std::floor(t.bottom * 1000)));
}

CPDF_Stream* CPDF_Type3Font::GetCharProc(uint32_t code) const {
    // The range test comes first because the code indexes the name array. An unnamed code has no
    // key into /CharProcs and so no procedure.
    if (code > 255 || !m_pCharProcs || m_CharNames[code].IsEmpty())
        return nullptr;
    return m_pCharProcs->GetStreamBy(m_CharNames[code]);
}

CPDF_Dictionary* CPDF_Type3Font::GetFontResources() const {
    return m_pFontDict ? m_pFontDict->GetDictBy("Resources") : nullptr;
}
