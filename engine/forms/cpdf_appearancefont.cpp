/*
 * Chooses, for each character of a generated form appearance, the face and glyph that draw it, and
 * derives widths, boxes and path outlines from that choice. Resolve is the centre: it asks the
 * symbol face or the PDF font first, then an installed face found through fontconfig. CharWidth,
 * CharBox and CharOutline go through it, so measuring and drawing agree on the glyph. Fallback
 * faces live in one process-wide cache behind a mutex, and callers get borrowed pointers into it.
 */
#include "engine/forms/cpdf_appearancefont.h"

#include <mutex>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/font/cfx_font.h"
#include "engine/font/cpdf_font.h"
#include "engine/font/fx_fontconfig.h"
#include "engine/forms/ipdf_glyphoutliner.h"
#include "engine/parser/cpdf_object.h"

namespace {

// Installed faces used for characters that appearance fonts lack, shared by the process.
struct FallbackFaces {
    // Guards both maps and stays held through the whole fontconfig search, so two threads cannot
    // load the same face twice.
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<CFX_Font>> byPath;
    std::unordered_map<uint32_t, CFX_Font*> byChar;  // into byPath's fonts; goes first
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe.
FallbackFaces& Faces() {
    static FallbackFaces faces;
    return faces;
}

// Limits byChar only. Past the limit lookups still work, but an uncached character is searched for
// again each time.
constexpr size_t kMaxCachedChars = 65536;

}  // namespace

CFX_Font* CPDF_AppearanceFont::FallbackFaceForChar(uint32_t unicode) {
    if (unicode == 0 || unicode > 0x10FFFF)
        return nullptr;
    FallbackFaces& faces = Faces();
    std::lock_guard<std::mutex> lock(faces.mutex);
    // A stored null is a hit too: it records that no installed face has the character, which
    // spares a repeated search.
    auto known = faces.byChar.find(unicode);
    if (known != faces.byChar.end())
        return known->second;
    FcConfig* config = FX_SharedFontConfig();
    CFX_Font* found = nullptr;
    if (config) {
        const FX_FontconfigApi* fc = FX_Fontconfig();
        FcPattern* pattern = fc->FcPatternCreate();
        FcCharSet* wanted = fc->FcCharSetCreate();
        fc->FcCharSetAddChar(wanted, unicode);
        fc->FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        fc->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig expects both substitution steps before a sort. The charset and scalable
        // entries only rank the candidates and do not filter them, so the loop checks each
        // candidate's own charset.
        fc->FcConfigSubstitute(config, pattern, FcMatchPattern);
        fc->FcDefaultSubstitute(pattern);
        FcResult result;
        FcFontSet* set = fc->FcFontSort(config, pattern, FcFalse, nullptr, &result);
        for (int i = 0; set && i < set->nfont && !found; ++i) {
            FcCharSet* charset = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (fc->FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
                !fc->FcCharSetHasChar(charset, unicode))
                continue;
            if (fc->FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            fc->FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // The index keeps the faces of a collection file apart: index 2 of "a.ttc" becomes
            // "a.ttc#2". The string is also a copy, needed because file points into the font set
            // destroyed below.
            std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
            auto it = faces.byPath.find(key);
            if (it == faces.byPath.end()) {
                auto face = std::make_unique<CFX_Font>();
                if (!face->LoadFile(reinterpret_cast<const char*>(file), index))
                    continue;
                // The map owns the face through a unique_ptr, so the raw pointers in byChar stay
                // valid when byPath rehashes. Nothing erases from either map.
                it = faces.byPath.emplace(key, std::move(face)).first;
            }
            // Fontconfig's charset is not enough; the loaded face must map the character itself,
            // or the next candidate is tried.
            if (it->second->GlyphFromUnicode(unicode))
                found = it->second.get();
        }
        if (set)
            fc->FcFontSetDestroy(set);
        fc->FcCharSetDestroy(wanted);
        fc->FcPatternDestroy(pattern);
    }
    if (faces.byChar.size() < kMaxCachedChars)
        faces.byChar[unicode] = found;
    return found;
}

CPDF_AppearanceFont::CPDF_AppearanceFont(CPDF_Document* doc,
                                         const CPDF_Dictionary* resources,
                                         const CFX_ByteString& fontName) {
    CPDF_Dictionary* fonts = resources ? resources->GetDictBy("Font") : nullptr;
    CPDF_Dictionary* fontDict = fonts && !fontName.IsEmpty() ? fonts->GetDictBy(fontName) : nullptr;
    if (fontDict && fontDict->GetNameBy("Type") != "XObject")
        m_pFont = CPDF_Font::Create(doc, fontDict);
    if (!m_pFont) {
        // The standard sans-serif font stands in for a missing or unusable one.
        m_pOwnDict = std::make_unique<CPDF_Dictionary>();
        m_pOwnDict->SetAtName("Type", "Font");
        m_pOwnDict->SetAtName("Subtype", "Type1");
        m_pOwnDict->SetAtName("BaseFont", "Helvetica");
        m_pOwnDict->SetAtName("Encoding", "WinAnsiEncoding");
        m_pFont = CPDF_Font::Create(doc, m_pOwnDict.get());
    }
    ReadMetrics();
}

std::unique_ptr<CPDF_AppearanceFont> CPDF_AppearanceFont::ForSymbols(CPDF_Document* doc) {
    (void)doc;
    // ReadMetrics is not run here, so a symbol font keeps the default 800 and -200. If the face
    // does not load, Resolve goes straight to the installed faces.
    std::unique_ptr<CPDF_AppearanceFont> font(new CPDF_AppearanceFont);
    auto face = std::make_unique<CFX_Font>();
    if (face->LoadSubst("ZapfDingbats", false, PDFFONT_SYMBOLIC, 400, 0, FXFONT_SYMBOL_CHARSET, false))
        font->m_pSymbolFace = std::move(face);
    return font;
}

CPDF_AppearanceFont::~CPDF_AppearanceFont() = default;

void CPDF_AppearanceFont::ReadMetrics() {
    CFX_Font* face = m_pFont ? m_pFont->GetFont() : m_pSymbolFace.get();
    int ascent = m_pFont ? m_pFont->GetTypeAscent() : 0;
    int descent = m_pFont ? m_pFont->GetTypeDescent() : 0;
    // One value with the wrong sign replaces the pair: ascent 0 with descent -210 takes both from
    // the face. The range checks below keep the defaults for implausible values, so Ascent stays
    // positive and Descent negative.
    if ((ascent <= 0 || descent >= 0) && face && face->GetFace()) {
        ascent = face->GetAscent();
        descent = face->GetDescent();
    }
    if (ascent > 0 && ascent < 2000)
        m_Ascent = static_cast<float>(ascent);
    if (descent < 0 && descent > -1000)
        m_Descent = static_cast<float>(descent);
}

bool CPDF_AppearanceFont::Resolve(wchar_t ch, CFX_Font** face, uint32_t* glyph, float* width) {
    *face = nullptr;
    *glyph = 0;
    *width = 0;
    if (m_pSymbolFace) {
        uint32_t g = m_pSymbolFace->GlyphFromUnicode(static_cast<uint32_t>(ch));
        if (g) {
            *face = m_pSymbolFace.get();
            *glyph = g;
            *width = static_cast<float>(m_pSymbolFace->GetGlyphWidth(g));
            return true;
        }
    } else if (m_pFont && m_pFont->GetFace()) {
        uint32_t code = m_pFont->CharCodeFromUnicode(ch);
        // Code 0 means the font has no code for the character, unless character 0 itself was asked
        // for.
        if (code || ch == 0) {
            uint32_t g = m_pFont->GlyphFromCharCode(code);
            // The font's code must map back to the character (a substitute may answer with a
            // notdef glyph otherwise).
            CFX_WideString back = m_pFont->UnicodeFromCharCode(code);
            if (g && (back.IsEmpty() || back[0] == ch)) {
                *face = m_pFont->GetFont();
                *glyph = g;
                *width = m_pFont->GetCharWidthFloat(code);
                // The PDF font's own width comes first; the glyph's width serves only when that is
                // zero or negative.
                if (*width <= 0)
                    *width = static_cast<float>((*face)->GetGlyphWidth(g));
                return true;
            }
        }
    }
    CFX_Font* fallback = FallbackFaceForChar(static_cast<uint32_t>(ch));
    if (!fallback)
        return false;
    *face = fallback;
    *glyph = fallback->GlyphFromUnicode(static_cast<uint32_t>(ch));
    *width = static_cast<float>(fallback->GetGlyphWidth(*glyph));
    return *glyph != 0;
}

float CPDF_AppearanceFont::CharWidth(wchar_t ch) {
    CFX_Font* face;
    uint32_t glyph;
    float width;
    if (Resolve(ch, &face, &glyph, &width))
        return width;
    // A missing character still takes up room, so the text after it keeps its place: at size 12 a
    // missing letter advances 500 * 12 / 1000 = 6 units.
    return ch == L' ' ? 250.0f : 500.0f;
}

float CPDF_AppearanceFont::TextWidth(const CFX_WideString& text, float fontSize) {
    float total = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        total += CharWidth(text[i]);
    return total * fontSize / 1000.0f;
}

CFX_ByteString CPDF_AppearanceFont::CharOutline(wchar_t ch, float fontSize, float x, float y) {
    CFX_Font* face;
    uint32_t glyph;
    float width;
    if (ch == L' ' || !Resolve(ch, &face, &glyph, &width) || !face->GetFace())
        return CFX_ByteString();
    // The face may be shared, so its lock is held while the outliner works on it. The advance it
    // reports is dropped, since callers move the pen by CharWidth.
    std::lock_guard<std::recursive_mutex> lock(face->GetFaceLock());
    double advance = 0;
    return CPDF_GetGlyphOutliner()->GlyphOutline(face->GetFace(), glyph, fontSize, x, y, &advance);
}

bool CPDF_AppearanceFont::CharBox(wchar_t ch, float box[4]) {
    CFX_Font* face;
    uint32_t glyph;
    float width;
    if (!Resolve(ch, &face, &glyph, &width))
        return false;
    FX_RECT r = face->GetGlyphBBox(glyph);
    // Here top is the larger value, as y grows upwards. An empty box means a blank glyph, and box
    // is then left unwritten.
    if (r.right <= r.left || r.top <= r.bottom)
        return false;
    box[0] = static_cast<float>(r.left);
    box[1] = static_cast<float>(r.bottom);
    box[2] = static_cast<float>(r.right);
    box[3] = static_cast<float>(r.top);
    return true;
}
