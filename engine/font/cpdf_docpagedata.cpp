/*
 * Keeps one cache of fonts per document and hands out raw pointers to fonts the cache owns. A
 * dictionary that is already in the document goes through LoadFont, while the Add methods for
 * standard and installed fonts first scan the cached fonts for a match, then write a new
 * dictionary into the document and load that. Fonts from memory are built directly and enter
 * through Register, the step that ties a font to its dictionary. The font list, the dictionary map
 * and the rejected set are guarded by one mutex, which is recursive because the Add methods call
 * LoadFont while already holding it.
 */
#include "engine/font/cpdf_docpagedata.h"

#include "engine/core/fx_textcodec.h"
#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cpdf_fontencoding.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"

CPDF_DocPageData::CPDF_DocPageData(CPDF_Document* doc) : m_pDocument(doc) {}

CPDF_DocPageData::~CPDF_DocPageData() = default;

CPDF_DocPageData* CPDF_DocPageData::FromDocument(CPDF_Document* doc) {
    if (!doc)
        return nullptr;
    // Creation happens under the document lock: one thread works on a document at a time.
    CFX_DocLock lock(doc);
    // The cast gives null both for an empty slot and for one holding another type; in either case
    // a fresh cache is put there.
    auto* data = dynamic_cast<CPDF_DocPageData*>(doc->GetDocumentData(CPDF_Document::kPageData));
    if (!data) {
        auto fresh = std::make_unique<CPDF_DocPageData>(doc);
        data = fresh.get();
        doc->SetDocumentData(CPDF_Document::kPageData, std::move(fresh));
    }
    return data;
}

// Callers hold m_Mutex. The raw pointer stays valid when m_Fonts grows, since only the owning
// pointers move and not the fonts. With a null dict the font is still owned and listed, but
// LoadFont cannot find it.
CPDF_Font* CPDF_DocPageData::Register(std::unique_ptr<CPDF_Font> font, CPDF_Dictionary* dict) {
    CPDF_Font* raw = font.get();
    m_Fonts.push_back(std::move(font));
    if (dict)
        m_ByDict[dict] = raw;
    return raw;
}

CPDF_Font* CPDF_DocPageData::LoadFont(CPDF_Dictionary* fontDict) {
    if (!fontDict)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    auto it = m_ByDict.find(fontDict);
    if (it != m_ByDict.end())
        return it->second;
    if (m_Rejected.count(fontDict))
        return nullptr;
    std::unique_ptr<CPDF_Font> font = CPDF_Font::Create(m_pDocument, fontDict);
    if (!font) {
        // Only the presence of the key counts; the stored value is not read. The entry stays until
        // a ReloadFont of the same dictionary succeeds.
        m_Rejected[fontDict] = true;
        return nullptr;
    }
    return Register(std::move(font), fontDict);
}

CPDF_Font* CPDF_DocPageData::ReloadFont(CPDF_Dictionary* fontDict) {
    if (!fontDict)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The new font is built before the cache is touched, so a failure leaves the old font in place
    // and still mapped to the dictionary.
    std::unique_ptr<CPDF_Font> font = CPDF_Font::Create(m_pDocument, fontDict);
    if (!font)
        return nullptr;
    auto it = m_ByDict.find(fontDict);
    if (it != m_ByDict.end()) {
        CPDF_Font* old = it->second;
        // FindAddedFont compares lookup names, so the old one is handed to the replacement.
        font->SetBaseFont(old->GetLookupName());
        for (auto f = m_Fonts.begin(); f != m_Fonts.end(); ++f) {
            if (f->get() == old) {
                // Same place in the cache order as the font it replaces.
                m_Retired.push_back(std::move(*f));
                // The move above left this slot null, and the loops over m_Fonts dereference every
                // slot unchecked, so it must be refilled before the lock is released.
                f->reset(font.release());
                m_ByDict[fontDict] = f->get();
                return f->get();
            }
        }
    }
    // Reached when no font was cached for the dictionary, for instance after an earlier rejection;
    // dropping that mark keeps a dictionary from being both rejected and registered.
    m_Rejected.erase(fontDict);
    return Register(std::move(font), fontDict);
}

CPDF_Font* CPDF_DocPageData::AddStandardFont(const CFX_ByteString& requested, bool pdfDocEncoding) {
    // Aliases become the standard name, so they share one cached font. A name the mapper does not
    // know is used as given.
    CFX_ByteString name = CFX_FontMapper::StandardFontName(requested);
    if (name.IsEmpty())
        name = requested;
    bool symbolic = name == "Symbol" || name == "ZapfDingbats";
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (const auto& font : m_Fonts) {
        CPDF_Dictionary* dict = font->GetFontDict();
        if (!font->IsType1Font() || font->IsEmbedded() || font->GetBaseFont() != name || !dict)
            continue;
        // A font with its own widths or descriptor is not shared, because the dictionary built
        // below has neither.
        if (dict->KeyExist("Widths") || dict->KeyExist("FontDescriptor"))
            continue;
        CPDF_Object* enc = dict->GetElementValue("Encoding");
        bool pdfDoc = enc && enc->IsDictionary();
        // The dictionaries built below have an Encoding dictionary for PDFDocEncoding and a plain
        // name for WinAnsi, so the entry's type tells them apart. Symbolic fonts get no Encoding,
        // so the requested one does not matter.
        if (symbolic || pdfDoc == pdfDocEncoding)
            return font.get();
    }
    if (!m_pDocument)
        return nullptr;
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Font");
    dict->SetAtName("Subtype", "Type1");
    dict->SetAtName("BaseFont", name);
    if (!symbolic) {
        if (pdfDocEncoding) {
            // PDFDocEncoding as WinAnsi plus the codes where the two differ.
            auto enc = std::make_unique<CPDF_Dictionary>();
            enc->SetAtName("Type", "Encoding");
            enc->SetAtName("BaseEncoding", "WinAnsiEncoding");
            auto diffs = std::make_unique<CPDF_Array>();
            // Starts at -2 so that the first differing code, at least 0x18, is never taken as the
            // continuation of a run.
            int last = -2;
            for (int c = 0x18; c < 256; ++c) {
                const char* docName =
                    PDF_CharNameFromPredefinedEncoding(PDFFONT_ENCODING_PDFDOC, static_cast<uint8_t>(c));
                const char* winName =
                    PDF_CharNameFromPredefinedEncoding(PDFFONT_ENCODING_WINANSI, static_cast<uint8_t>(c));
                if (!docName || (winName && strcmp(docName, winName) == 0))
                    continue;
                // A number opens each run and the names after it take consecutive codes: if 24, 25
                // and 40 differ, the array is 24, name, name, 40, name.
                if (c != last + 1)
                    diffs->AddInteger(c);
                diffs->AddName(docName);
                last = c;
            }
            enc->SetAt("Differences", std::move(diffs));
            dict->SetAt("Encoding", std::move(enc));
        } else {
            dict->SetAtName("Encoding", "WinAnsiEncoding");
        }
    }
    // Taken before ownership moves to the document; the pointer is also the cache key in LoadFont.
    CPDF_Dictionary* raw = dict.get();
    m_pDocument->AddIndirectObject(std::move(dict));
    return LoadFont(raw);
}

CPDF_Font* CPDF_DocPageData::AddFont(CFX_Font* installed, int charset, bool vertical) {
    (void)vertical;
    if (!installed || !installed->GetFace() || !m_pDocument)
        return nullptr;
    CFX_ByteString family = installed->GetFamilyName();
    CFX_ByteString baseFont;
    // Blanks are dropped and the style follows a comma, so a bold "Arial Narrow" becomes
    // "ArialNarrow,Bold". This name is also what the search below compares, so a second call for
    // the same family and style returns the first font whatever its charset.
    for (char c : family.str())
        if (c != ' ')
            baseFont += c;
    if (installed->IsBold() && installed->IsItalic())
        baseFont += ",BoldItalic";
    else if (installed->IsBold())
        baseFont += ",Bold";
    else if (installed->IsItalic())
        baseFont += ",Italic";
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (const auto& font : m_Fonts) {
        if (font->IsTrueTypeFont() && !font->IsEmbedded() && font->GetBaseFont() == baseFont)
            return font.get();
    }
    int flags = PDFFONT_NONSYMBOLIC;
    if (installed->IsFixedWidth())
        flags |= PDFFONT_FIXEDPITCH;
    if (installed->IsItalic())
        flags |= PDFFONT_ITALIC;
    // Exactly one of the symbolic and nonsymbolic bits stays set; the pitch and italic bits are
    // kept.
    if (charset == FXFONT_SYMBOL_CHARSET)
        flags = (flags & ~PDFFONT_NONSYMBOLIC) | PDFFONT_SYMBOLIC;

    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Font");
    dict->SetAtName("Subtype", "TrueType");
    dict->SetAtName("BaseFont", baseFont);
    if (!(flags & PDFFONT_SYMBOLIC))
        dict->SetAtName("Encoding", "WinAnsiEncoding");
    dict->SetAtInteger("FirstChar", 32);
    dict->SetAtInteger("LastChar", 255);
    auto widths = std::make_unique<CPDF_Array>();
    // One width per code from FirstChar to LastChar, 224 in all, so code 65 is at index 33. Codes
    // without a Unicode value take the width of glyph 0, which keeps later entries aligned.
    for (int c = 32; c < 256; ++c) {
        uint32_t u = PDF_UnicodeFromPredefinedEncoding(PDFFONT_ENCODING_WINANSI, static_cast<uint8_t>(c));
        uint32_t g = u ? installed->GlyphFromUnicode(u) : 0;
        widths->AddInteger(installed->GetGlyphWidth(g));
    }
    dict->SetAt("Widths", std::move(widths));
    auto desc = std::make_unique<CPDF_Dictionary>();
    desc->SetAtName("Type", "FontDescriptor");
    desc->SetAtName("FontName", baseFont);
    desc->SetAtInteger("Flags", flags);
    FX_RECT bbox = installed->GetBBox();
    desc->SetAtRect("FontBBox", CFX_FloatRect(static_cast<float>(bbox.left), static_cast<float>(bbox.bottom),
                                              static_cast<float>(bbox.right), static_cast<float>(bbox.top)));
    desc->SetAtInteger("ItalicAngle", installed->IsItalic() ? -12 : 0);
    desc->SetAtInteger("Ascent", installed->GetAscent());
    desc->SetAtInteger("Descent", installed->GetDescent());
    desc->SetAtInteger("CapHeight", installed->GetAscent());
    desc->SetAtInteger("StemV", installed->IsBold() ? 120 : 80);
    // The descriptor is added first because the font dictionary refers to it by object number.
    FX_DWORD descNum = m_pDocument->AddIndirectObject(std::move(desc));
    dict->SetAtReference("FontDescriptor", m_pDocument, descNum);
    CPDF_Dictionary* raw = dict.get();
    m_pDocument->AddIndirectObject(std::move(dict));
    return LoadFont(raw);
}

// There is no search for an earlier match, so loading the same bytes twice gives two fonts.
CPDF_Font* CPDF_DocPageData::AddFontFromMemory(const uint8_t* data, size_t size) {
    if (!m_pDocument)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "Font");
    dict->SetAtName("Subtype", "Type0");
    dict->SetAtName("Encoding", "Identity-H");
    CPDF_Dictionary* raw = dict.get();
    FX_DWORD objnum = m_pDocument->AddIndirectObject(std::move(dict));
    std::unique_ptr<CPDF_CIDFont> font = CPDF_CIDFont::LoadFromMemory(m_pDocument, raw, data, size);
    if (!font) {
        // Unusable bytes: the dictionary goes again, so nothing refers to a font that is not.
        m_pDocument->DeleteIndirectObject(objnum);
        return nullptr;
    }
    CFX_ByteString family = font->GetFont()->GetFamilyName();
    CFX_ByteString baseFont;
    for (char c : family.str())
        if (c != ' ')
            baseFont += c;
    // The family name is known only once the bytes are parsed, so BaseFont is filled in after
    // loading.
    raw->SetAtName("BaseFont", baseFont);
    // This flag is what FindAddedFont tests when addedOnly is set.
    font->SetSubsetOnSave(true);
    return Register(std::move(font), raw);
}

// Scans in cache order, so the earliest font wins when several share a name. A hit changes the
// font's use count, so this is not a pure query.
CPDF_Font* CPDF_DocPageData::FindAddedFont(const CFX_ByteString& name, bool addedOnly) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (const auto& font : m_Fonts) {
        if (addedOnly && !font->IsSubsetOnSave())
            continue;
        if (font->GetLookupName() == name) {
            font->AddUse();
            return font.get();
        }
    }
    return nullptr;
}

// Returns a copy of the list, so callers can walk it without the lock while fonts are added; the
// pointers remain owned by the cache.
std::vector<CPDF_Font*> CPDF_DocPageData::GetFonts() const {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    std::vector<CPDF_Font*> out;
    out.reserve(m_Fonts.size());
    for (const auto& f : m_Fonts)
        out.push_back(f.get());
    return out;
}

int CPDF_DocPageData::CountFonts() const {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return static_cast<int>(m_Fonts.size());
}

void CPDF_DocPageData::ClearCache() {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (const auto& f : m_Fonts)
        f->ReleaseCaches();
}
