#include "engine/render/cpdf_renderfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_cmap.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/page/cpdf_fontwidths.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_streamacc.h"

namespace {

constexpr uint32_t kNoGlyph = 0xFFFFFFFF;

// Selects a charmap of the face by platform and encoding ids; false when it has none.
bool SelectCharmap(FT_Face face, int platform, int encoding) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap cm = face->charmaps[i];
        if (cm->platform_id == platform && cm->encoding_id == encoding)
            return FT_Set_Charmap(face, cm) == 0;
    }
    return false;
}

bool SelectCharmapByEncoding(FT_Face face, FT_Encoding enc) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == enc)
            return FT_Set_Charmap(face, face->charmaps[i]) == 0;
    }
    return false;
}

}  // namespace

CPDF_RenderFont::~CPDF_RenderFont() = default;

std::shared_ptr<CPDF_RenderFont> CPDF_RenderFont::Load(CPDF_Document* doc, CPDF_Dictionary* dict) {
    std::shared_ptr<CPDF_RenderFont> font(new CPDF_RenderFont);
    font->m_pDocument = doc;
    font->m_pFontDict = dict;
    if (dict)
        font->m_pWidths = CPDF_FontWidths::Load(dict);
    CFX_ByteString subtype = dict ? dict->GetStringBy("Subtype") : CFX_ByteString("Type1");
    if (subtype == "Type3") {
        font->LoadType3(doc, dict);
    } else if (subtype == "Type0") {
        font->LoadComposite(doc, dict);
    } else {
        font->LoadSimple(doc, dict, subtype);
    }
    return font;
}

bool CPDF_RenderFont::LoadProgram(CPDF_Dictionary* descriptor) {
    if (!descriptor)
        return false;
    CPDF_Stream* file = descriptor->GetStreamBy("FontFile2");
    m_bTrueTypeProgram = file != nullptr;
    if (!file)
        file = descriptor->GetStreamBy("FontFile");
    if (!file)
        file = descriptor->GetStreamBy("FontFile3");
    if (!file)
        return false;
    CPDF_StreamAcc acc;
    if (!acc.LoadAllData(file, false, size_t(64) << 20) || acc.GetSize() == 0)
        return false;
    auto font = std::make_unique<CFX_Font>();
    if (!font->LoadEmbedded(acc.GetData(), acc.GetSize()))
        return false;
    m_bTrueTypeProgram = font->IsTrueType();
    m_pFont = std::move(font);
    m_bEmbedded = true;
    return true;
}

void CPDF_RenderFont::LoadSubstitute(const CFX_ByteString& baseFont, CPDF_Dictionary* descriptor, bool trueType,
                                     int charset) {
    int flags = descriptor ? descriptor->GetIntegerBy("Flags") : 0;
    int weight = descriptor ? descriptor->GetIntegerBy("FontWeight") : 0;
    int italic = descriptor ? int(descriptor->GetNumberBy("ItalicAngle")) : 0;
    auto font = std::make_unique<CFX_Font>();
    if (font->LoadSubst(baseFont, trueType, flags, weight, italic, charset, m_bVertical))
        m_pFont = std::move(font);
    m_bScaleWidths = m_pFont && m_pFont->GetSubstFont() && m_pFont->GetSubstFont()->m_bScaleToWidths;
}

void CPDF_RenderFont::LoadSimple(CPDF_Document*, CPDF_Dictionary* dict, const CFX_ByteString& subtype) {
    CFX_ByteString baseFont = dict ? dict->GetStringBy("BaseFont") : CFX_ByteString("Helvetica");
    CPDF_Dictionary* descriptor = dict ? dict->GetDictBy("FontDescriptor") : nullptr;
    int flags = descriptor ? descriptor->GetIntegerBy("Flags") : 0;
    CFX_ByteString stdName = CFX_FontMapper::StandardFontName(baseFont);
    m_bSymbolic = (flags & PDFFONT_SYMBOLIC) || stdName == "Symbol" || stdName == "ZapfDingbats";
    if (!LoadProgram(descriptor))
        LoadSubstitute(baseFont, descriptor, subtype == "TrueType",
                       m_bSymbolic ? FXFONT_SYMBOL_CHARSET : FXFONT_ANSI_CHARSET);

    // Encoding: base table, then /Differences.
    m_BaseEncoding = PDFFONT_ENCODING_BUILTIN;
    CPDF_Object* enc = dict ? dict->GetDirectObjectBy("Encoding") : nullptr;
    const CPDF_Array* diffs = nullptr;
    if (enc && enc->IsName()) {
        m_BaseEncoding = PDF_EncodingFromName(enc->GetString());
        m_bHasEncoding = true;
    } else if (enc && enc->IsDictionary()) {
        CPDF_Dictionary* ed = enc->GetDict();
        m_BaseEncoding = PDF_EncodingFromName(ed->GetStringBy("BaseEncoding"));
        diffs = ed->GetArrayBy("Differences");
        m_bHasEncoding = true;
    }
    if (m_BaseEncoding == PDFFONT_ENCODING_BUILTIN) {
        if (stdName == "Symbol")
            m_BaseEncoding = PDFFONT_ENCODING_ADOBE_SYMBOL;
        else if (stdName == "ZapfDingbats")
            m_BaseEncoding = PDFFONT_ENCODING_ZAPFDINGBATS;
        else if (!m_bEmbedded || (!m_bSymbolic && m_bTrueTypeProgram))
            m_BaseEncoding = subtype == "TrueType" ? PDFFONT_ENCODING_WINANSI : PDFFONT_ENCODING_STANDARD;
    }
    m_CharNames.assign(256, CFX_ByteString());
    if (m_BaseEncoding != PDFFONT_ENCODING_BUILTIN) {
        for (int c = 0; c < 256; ++c) {
            const char* name = PDF_CharNameFromPredefinedEncoding(m_BaseEncoding, uint8_t(c));
            if (name)
                m_CharNames[c] = name;
        }
    }
    if (diffs) {
        int code = 0;
        for (int i = 0; i < diffs->GetCount(); ++i) {
            CPDF_Object* item = diffs->GetDirectObjectAt(i);
            if (!item)
                continue;
            if (item->IsNumber()) {
                code = item->GetInteger();
            } else if (item->IsName()) {
                if (code >= 0 && code < 256)
                    m_CharNames[code] = item->GetString();
                ++code;
            }
        }
    }
}

void CPDF_RenderFont::LoadComposite(CPDF_Document*, CPDF_Dictionary* dict) {
    m_bComposite = true;
    CPDF_Object* enc = dict->GetDirectObjectBy("Encoding");
    if (enc && enc->IsName()) {
        CFX_ByteString name = enc->GetString();
        m_bVertical = name.GetLength() > 2 && name[name.GetLength() - 1] == 'V' && name[name.GetLength() - 2] == '-';
        if (name != "Identity-H" && name != "Identity-V")
            m_pCMap = CPDF_CMap::GetPredefined(name);
    } else if (enc && enc->IsStream()) {
        auto cmap = std::make_shared<CPDF_CMap>();
        if (cmap->LoadStream(static_cast<CPDF_Stream*>(enc))) {
            m_bVertical = cmap->IsVertWriting();
            m_pCMap = cmap;
        }
    }
    const CPDF_Array* descendants = dict->GetArrayBy("DescendantFonts");
    CPDF_Dictionary* cid = descendants ? descendants->GetDictAt(0) : nullptr;
    if (!cid)
        cid = dict;
    CPDF_Dictionary* descriptor = cid->GetDictBy("FontDescriptor");
    if (CPDF_Dictionary* info = cid->GetDictBy("CIDSystemInfo"))
        m_RegistryOrdering = info->GetStringBy("Registry") + "-" + info->GetStringBy("Ordering");
    if (!LoadProgram(descriptor)) {
        int charset = FXFONT_DEFAULT_CHARSET;
        if (m_RegistryOrdering == "Adobe-Japan1")
            charset = FXFONT_SHIFTJIS_CHARSET;
        else if (m_RegistryOrdering == "Adobe-GB1")
            charset = FXFONT_GB2312_CHARSET;
        else if (m_RegistryOrdering == "Adobe-CNS1")
            charset = FXFONT_CHINESEBIG5_CHARSET;
        else if (m_RegistryOrdering == "Adobe-Korea1")
            charset = FXFONT_HANGUL_CHARSET;
        LoadSubstitute(dict->GetStringBy("BaseFont"), descriptor, cid->GetStringBy("Subtype") == "CIDFontType2",
                       charset);
        m_bCIDSubstByUnicode = true;
        m_pToUnicodeOwner = dict;
    }
    if (CPDF_Stream* map = cid->GetStreamBy("CIDToGIDMap")) {
        CPDF_StreamAcc acc;
        if (acc.LoadAllData(map, false, size_t(1) << 20)) {
            m_bCIDToGIDIdentity = false;
            m_CIDToGID.resize(acc.GetSize() / 2);
            for (size_t i = 0; i < m_CIDToGID.size(); ++i)
                m_CIDToGID[i] = uint16_t(acc.GetData()[2 * i] << 8 | acc.GetData()[2 * i + 1]);
        }
    }
}

void CPDF_RenderFont::LoadType3(CPDF_Document* doc, CPDF_Dictionary* dict) {
    m_bType3 = true;
    m_pDocument = doc;
    m_pCharProcs = dict->GetDictBy("CharProcs");
    m_pResources = dict->GetDictBy("Resources");
    if (const CPDF_Array* fm = dict->GetArrayBy("FontMatrix")) {
        if (fm->GetCount() >= 6)
            m_FontMatrix = CFX_Matrix(fm->GetNumberAt(0), fm->GetNumberAt(1), fm->GetNumberAt(2), fm->GetNumberAt(3),
                                      fm->GetNumberAt(4), fm->GetNumberAt(5));
    }
    LoadSimple(doc, dict, "Type3");
    m_pFont.reset();
}

uint32_t CPDF_RenderFont::SimpleGlyph(uint32_t code) {
    if (!m_pFont || !m_pFont->GetFace() || code > 255)
        return kNoGlyph;
    FT_Face face = m_pFont->GetFace();
    std::lock_guard<std::recursive_mutex> lock(m_pFont->GetFaceLock());
    const CFX_ByteString& name = m_CharNames[code];
    if (m_bEmbedded && !m_bTrueTypeProgram) {
        // Type 1 and CFF programs: by glyph name, else by the program's own encoding.
        if (!name.IsEmpty()) {
            uint32_t g = m_pFont->GlyphFromName(name);
            if (g)
                return g;
        }
        if (SelectCharmapByEncoding(face, FT_ENCODING_ADOBE_CUSTOM) ||
            SelectCharmapByEncoding(face, FT_ENCODING_ADOBE_STANDARD) ||
            SelectCharmapByEncoding(face, FT_ENCODING_ADOBE_EXPERT)) {
            uint32_t g = FT_Get_Char_Index(face, code);
            if (g)
                return g;
        }
        if (!name.IsEmpty()) {
            uint32_t u = FX_UnicodeFromGlyphName(name);
            if (u && SelectCharmapByEncoding(face, FT_ENCODING_UNICODE)) {
                uint32_t g = FT_Get_Char_Index(face, u);
                if (g)
                    return g;
            }
        }
        return code < uint32_t(face->num_glyphs) && name.IsEmpty() ? kNoGlyph : kNoGlyph;
    }
    if (m_bEmbedded) {
        // TrueType programs: symbolic fonts by the (3,0) or (1,0) table, others by Unicode.
        if (!m_bSymbolic || m_bHasEncoding) {
            uint32_t u = name.IsEmpty() ? 0 : FX_UnicodeFromGlyphName(name);
            if (u && SelectCharmap(face, 3, 1)) {
                uint32_t g = FT_Get_Char_Index(face, u);
                if (g)
                    return g;
            }
            if (!name.IsEmpty()) {
                uint32_t g = m_pFont->GlyphFromName(name);
                if (g)
                    return g;
            }
        }
        if (SelectCharmap(face, 3, 0)) {
            uint32_t g = FT_Get_Char_Index(face, 0xF000 + code);
            if (!g)
                g = FT_Get_Char_Index(face, code);
            if (g)
                return g;
        }
        if (SelectCharmap(face, 1, 0)) {
            uint32_t g = FT_Get_Char_Index(face, code);
            if (g)
                return g;
        }
        if (face->num_charmaps > 0 && FT_Set_Charmap(face, face->charmaps[0]) == 0) {
            uint32_t g = FT_Get_Char_Index(face, code);
            if (g)
                return g;
        }
        return code < uint32_t(face->num_glyphs) ? code : kNoGlyph;
    }
    // Substitute: by Unicode, else by name.
    uint32_t u = name.IsEmpty() ? 0 : FX_UnicodeFromGlyphName(name);
    if (!u && !m_bHasEncoding)
        u = PDF_UnicodeFromPredefinedEncoding(PDFFONT_ENCODING_STANDARD, uint8_t(code));
    if (u) {
        uint32_t g = m_pFont->GlyphFromUnicode(u);
        if (g)
            return g;
    }
    if (!name.IsEmpty()) {
        uint32_t g = m_pFont->GlyphFromName(name);
        if (g)
            return g;
    }
    if (m_bSymbolic && SelectCharmap(face, 3, 0)) {
        uint32_t g = FT_Get_Char_Index(face, 0xF000 + code);
        if (g)
            return g;
    }
    return kNoGlyph;
}

uint32_t CPDF_RenderFont::GlyphOf(uint32_t code) {
    if (!m_bComposite)
        return SimpleGlyph(code);
    if (!m_pFont)
        return kNoGlyph;
    uint32_t cid = m_pCMap ? m_pCMap->CIDFromCharCode(code) : code;
    if (m_bCIDSubstByUnicode) {
        uint32_t u = 0;
        if (m_pCMap && m_pCMap->IsUnicodeBased()) {
            u = cid;
        } else {
            auto collection = CPDF_ToUnicodeMap::GetCIDToUnicode(m_RegistryOrdering);
            if (collection) {
                CFX_WideString s = collection->Lookup(cid);
                if (!s.IsEmpty())
                    u = uint32_t(s[0]);
            }
        }
        return u ? m_pFont->GlyphFromUnicode(u) : kNoGlyph;
    }
    if (!m_bCIDToGIDIdentity)
        return cid < m_CIDToGID.size() ? m_CIDToGID[cid] : kNoGlyph;
    return cid;
}

std::shared_ptr<const CFX_PathData> CPDF_RenderFont::GetCharPath(uint32_t code) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Paths.find(code);
    if (it != m_Paths.end())
        return it->second;
    std::shared_ptr<const CFX_PathData> path;
    if (m_pFont) {
        uint32_t glyph = GlyphOf(code);
        if (glyph != kNoGlyph) {
            int destWidth = 0;
            if (m_bScaleWidths && m_pWidths && !m_bVertical) {
                float w = m_pWidths->GetWidth(code);
                int own = m_pFont->GetGlyphWidth(glyph);
                if (w > 0 && own > 0)
                    destWidth = int(w + 0.5f);
            }
            std::unique_ptr<CFX_PathData> p = m_pFont->LoadGlyphPath(glyph, destWidth);
            if (p)
                path = std::shared_ptr<const CFX_PathData>(std::move(p));
        }
    }
    if (m_Paths.size() < 65536)
        m_Paths[code] = path;
    return path;
}

void CPDF_RenderFont::GetVertOrigin(uint32_t code, float& vx, float& vy) const {
    // Default vertical metrics: origin at half the advance width, 880 above the baseline.
    float w = m_pWidths ? m_pWidths->GetWidth(code) : 1000;
    if (m_pWidths && m_pWidths->IsVertical())
        w = 1000;
    vx = w / 2;
    vy = 880;
}

CPDF_Form* CPDF_RenderFont::GetType3Char(uint32_t code) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Type3Chars.find(code);
    if (it != m_Type3Chars.end())
        return it->second.get();
    CPDF_Form* result = nullptr;
    if (m_pCharProcs && code < m_CharNames.size() && !m_CharNames[code].IsEmpty()) {
        CPDF_Stream* proc = m_pCharProcs->GetStreamBy(m_CharNames[code]);
        if (proc) {
            auto form = std::make_unique<CPDF_Form>(m_pDocument, m_pResources, proc, m_pResources);
            CPDF_Type3GlyphInfo info;
            CPDF_ParseOptions options;
            form->ParseContent(nullptr, nullptr, &info, &options, 0);
            result = form.get();
            m_Type3Chars[code] = std::move(form);
            return result;
        }
    }
    m_Type3Chars[code] = nullptr;
    return nullptr;
}
