/*
 * Resolves a font dictionary to a CPDF_Font that can be drawn with, and caches the glyph forms of
 * Type3 fonts. Load asks the document's page data for the font and builds a private one from a
 * fresh dictionary if that yields none. GetType3Glyph then parses a glyph procedure the first time
 * its code is requested, borrowing page resources when the font has none, and answers later
 * requests from a map. A mutex guards that map and the remembered page resources, which are shared
 * by callers.
 */
#include "engine/render/cpdf_renderfont.h"

#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Whether a content stream sets a fill or stroke colour itself. A glyph procedure begun with
// d0 that sets none paints in the colour of the text that shows it.
bool SetsColour(CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    // Data that cannot be loaded counts as setting no colour.
    if (!acc.LoadAllData(stream, false, size_t(16) << 20))
        return false;
    const uint8_t* data = acc.GetData();
    const size_t size = acc.GetSize();
    static const char* const kOps[] = {"g", "G", "rg", "RG", "k", "K", "sc", "SC", "scn", "SCN", "cs", "CS"};
    size_t i = 0;
    while (i < size) {
        while (i < size && !std::isalpha(data[i]))
            ++i;
        size_t start = i;
        while (i < size && std::isalpha(data[i]))
            ++i;
        size_t len = i - start;
        if (len == 0 || len > 3)
            continue;
        // The whole run of letters must stand alone: in "1 0 0 rg" the run "rg" follows a space
        // and matches, while the "CS" of "/CS0" follows a slash and is passed over.
        bool before = start == 0 || std::isspace(data[start - 1]) || data[start - 1] == ']';
        bool after = i == size || std::isspace(data[i]);
        if (!before || !after)
            continue;
        for (const char* op : kOps) {
            if (std::strlen(op) == len && std::memcmp(op, data + start, len) == 0)
                return true;
        }
    }
    return false;
}

// Resources of the first page that lists fontDict among its fonts (inherited resources
// included). Glyph procedures of a Type3 font without resources of its own use them.
CPDF_Dictionary* FindPageResourcesWithFont(CPDF_Document* doc, const CPDF_Dictionary* fontDict) {
    if (!doc || !fontDict)
        return nullptr;
    const int pages = std::min(doc->GetPageCount(), 4096);
    for (int i = 0; i < pages; ++i) {
        CPDF_Dictionary* node = doc->GetPage(i);
        CPDF_Dictionary* resources = nullptr;
        // The walk stops at the nearest Resources on the way up, so a page's own entry hides its
        // parents'. The depth limit ends the loop if the Parent links form a cycle.
        for (int depth = 0; node && !resources && depth < 32; ++depth) {
            resources = node->GetDictBy("Resources");
            node = node->GetDictBy("Parent");
        }
        CPDF_Dictionary* fonts = resources ? resources->GetDictBy("Font") : nullptr;
        for (int k = 0; fonts && k < fonts->GetCount(); ++k) {
            CPDF_Object* value = fonts->GetValueAt(k);
            CPDF_Object* direct = value ? value->GetDirect() : nullptr;
            // Matches by address after resolving references, so an equal copy of the dictionary
            // does not count.
            if (direct && direct->GetDict() == fontDict)
                return resources;
        }
    }
    return nullptr;
}

}  // namespace

CPDF_RenderFont::CPDF_RenderFont(CPDF_Font* font) : m_pFont(font) {}

CPDF_RenderFont::~CPDF_RenderFont() = default;

std::shared_ptr<CPDF_RenderFont> CPDF_RenderFont::Load(CPDF_Document* doc, CPDF_Dictionary* fontDict) {
    // The default constructor is private, which std::make_shared could not reach.
    std::shared_ptr<CPDF_RenderFont> result(new CPDF_RenderFont);
    if (doc && fontDict) {
        if (CPDF_DocPageData* fonts = CPDF_DocPageData::FromDocument(doc))
            result->m_pFont = fonts->LoadFont(fontDict);
    }
    if (!result->m_pFont) {
        // No font, or no usable one: a Times stand-in that lives outside the document.
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Type", "Font");
        dict->SetAtName("Subtype", "Type1");
        dict->SetAtName("BaseFont", "Times-Roman");
        result->m_pOwnedFont = CPDF_Font::Create(doc, dict.get());
        // The dictionary is declared before the font in the class, so it is destroyed after the
        // font that was created from it.
        result->m_pOwnedDict = std::move(dict);
        result->m_pFont = result->m_pOwnedFont.get();
    }
    return result;
}

bool CPDF_RenderFont::IsType3() const {
    return m_pFont && m_pFont->IsType3Font();
}

CPDF_RenderFont::Type3Glyph CPDF_RenderFont::GetType3Glyph(uint32_t code) {
    Type3Glyph glyph;
    if (!IsType3())
        return glyph;
    auto* font = static_cast<CPDF_Type3Font*>(m_pFont);
    // Held through the parse as well, so two threads never build the same entry. The mutex is not
    // recursive: nothing run below may ask this object for a glyph.
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Type3Glyphs.find(code);
    if (it != m_Type3Glyphs.end()) {
        glyph.form = it->second.form.get();
        glyph.colored = it->second.colored;
        return glyph;
    }
    Type3Entry entry;
    if (CPDF_Stream* proc = font->GetCharProc(code)) {
        CPDF_Dictionary* resources = font->GetFontResources();
        if (!resources) {
            // The flag, not the pointer, records the search, so a search that found nothing is not
            // repeated for each new code.
            if (!m_bPageResourcesSearched) {
                m_pPageResources = FindPageResourcesWithFont(font->GetDocument(), font->GetFontDict());
                m_bPageResourcesSearched = true;
            }
            resources = m_pPageResources;
        }
        entry.form = std::make_unique<CPDF_Form>(font->GetDocument(), resources, proc, resources);
        CPDF_Type3GlyphInfo info;
        CPDF_ParseOptions options;
        entry.form->ParseContent(nullptr, nullptr, &info, &options, 0);
        // Seen with m_bColored unset gives false without scanning the stream; otherwise the scan
        // decides.
        entry.colored = (!info.m_bSeen || info.m_bColored) && SetsColour(proc);
    }
    // Taken before the move: moving the unique_ptr leaves the form at the same address. A code
    // without a procedure is stored too, with a null form, so it is looked up only once.
    glyph.form = entry.form.get();
    glyph.colored = entry.colored;
    // Codes of a Type3 font are single bytes, so the map stays small.
    m_Type3Glyphs[code] = std::move(entry);
    return glyph;
}
