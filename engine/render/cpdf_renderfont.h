// The renderer's view of a PDF font: the font program (embedded or substituted), the mapping
// from character codes to glyphs, and a cache of glyph outlines. Type3 fonts map codes to
// glyph procedures instead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"

class CFX_Font;
class CPDF_CMap;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Form;
class CPDF_FontWidths;
class CPDF_Stream;

class CPDF_RenderFont {
public:
    // Never null: a font that cannot be loaded still draws with a substitute.
    static std::shared_ptr<CPDF_RenderFont> Load(CPDF_Document* doc, CPDF_Dictionary* fontDict);
    ~CPDF_RenderFont();

    bool IsType3() const { return m_bType3; }
    bool IsVertical() const { return m_bVertical; }
    // Outline of a character in 1/1000 text space (y up, origin at the glyph origin); null
    // for a blank glyph. Shared and cached.
    std::shared_ptr<const CFX_PathData> GetCharPath(uint32_t code);
    // Type3: the glyph procedure of a code (parsed once), and the font matrix.
    CPDF_Form* GetType3Char(uint32_t code);
    const CFX_Matrix& GetFontMatrix() const { return m_FontMatrix; }
    // Vertical writing: the origin shift of a character in 1/1000 text space.
    void GetVertOrigin(uint32_t code, float& vx, float& vy) const;

private:
    CPDF_RenderFont() = default;
    void LoadSimple(CPDF_Document* doc, CPDF_Dictionary* dict, const CFX_ByteString& subtype);
    void LoadComposite(CPDF_Document* doc, CPDF_Dictionary* dict);
    void LoadType3(CPDF_Document* doc, CPDF_Dictionary* dict);
    bool LoadProgram(CPDF_Dictionary* descriptor);
    void LoadSubstitute(const CFX_ByteString& baseFont, CPDF_Dictionary* descriptor, bool trueType, int charset);
    uint32_t GlyphOf(uint32_t code);
    uint32_t SimpleGlyph(uint32_t code);

    std::mutex m_Lock;
    std::unique_ptr<CFX_Font> m_pFont;
    std::shared_ptr<const CPDF_FontWidths> m_pWidths;
    bool m_bType3 = false;
    bool m_bComposite = false;
    bool m_bVertical = false;
    bool m_bEmbedded = false;
    bool m_bSymbolic = false;
    bool m_bTrueTypeProgram = false;
    bool m_bScaleWidths = false;
    int m_BaseEncoding = 0;
    bool m_bHasEncoding = false;
    std::vector<CFX_ByteString> m_CharNames;  // 256 entries for simple fonts
    std::shared_ptr<const CPDF_CMap> m_pCMap;
    std::vector<uint16_t> m_CIDToGID;
    bool m_bCIDToGIDIdentity = true;
    bool m_bCIDSubstByUnicode = false;
    CFX_ByteString m_RegistryOrdering;
    CPDF_Dictionary* m_pToUnicodeOwner = nullptr;
    std::map<uint32_t, std::shared_ptr<const CFX_PathData>> m_Paths;
    std::map<uint32_t, bool> m_PathMissing;
    // Type3
    CPDF_Document* m_pDocument = nullptr;
    CPDF_Dictionary* m_pFontDict = nullptr;
    CPDF_Dictionary* m_pCharProcs = nullptr;
    CPDF_Dictionary* m_pResources = nullptr;
    CFX_Matrix m_FontMatrix{0.001f, 0, 0, 0.001f, 0, 0};
    std::map<uint32_t, std::unique_ptr<CPDF_Form>> m_Type3Chars;
    int m_Type3Depth = 0;
};
