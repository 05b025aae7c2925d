// The renderer's per-font data: the document's CPDF_Font for a font dictionary (or a private
// stand-in when the dictionary is missing or no usable font), and for Type3 fonts the glyph
// procedures, parsed once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/core/fx_coordinates.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Font;
class CPDF_Form;
class CPDF_Type3Font;

class CPDF_RenderFont {
public:
    // Never null and never without a font: text whose font cannot be loaded still draws
    // with a stand-in (IsStandIn).
    static std::shared_ptr<CPDF_RenderFont> Load(CPDF_Document* doc, CPDF_Dictionary* fontDict);
    // Wraps a font the caller keeps alive.
    explicit CPDF_RenderFont(CPDF_Font* font);
    ~CPDF_RenderFont();
    CPDF_RenderFont(const CPDF_RenderFont&) = delete;
    CPDF_RenderFont& operator=(const CPDF_RenderFont&) = delete;

    CPDF_Font* GetFont() const { return m_pFont; }
    bool IsStandIn() const { return m_pOwnedFont != nullptr; }
    bool IsType3() const;

    struct Type3Glyph {
        CPDF_Form* form = nullptr;  // null: no procedure for the code
        bool colored = true;        // d0: the procedure sets its own colours
    };
    // Type3: the glyph procedure of a code, parsed on first use.
    Type3Glyph GetType3Glyph(uint32_t code);

private:
    CPDF_RenderFont() = default;

    CPDF_Font* m_pFont = nullptr;
    std::unique_ptr<CPDF_Dictionary> m_pOwnedDict;
    std::unique_ptr<CPDF_Font> m_pOwnedFont;
    std::mutex m_Lock;
    struct Type3Entry {
        std::unique_ptr<CPDF_Form> form;
        bool colored = true;
    };
    std::map<uint32_t, Type3Entry> m_Type3Glyphs;
    CPDF_Dictionary* m_pPageResources = nullptr;
    bool m_bPageResourcesSearched = false;
};
