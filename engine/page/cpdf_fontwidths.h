// Character codes and advance widths read straight from a font dictionary. The content parser
// uses these so that text positions do not wait for a loaded font program: /Widths of simple
// fonts, /DW and /W of the descendant font of composite ones (two-byte codes).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_Dictionary;

class CPDF_FontWidths {
public:
    // Metrics of a font dictionary; cached by the content parser per dictionary.
    static std::shared_ptr<const CPDF_FontWidths> Load(const CPDF_Dictionary* fontDict);

    bool IsComposite() const { return m_bComposite; }
    bool IsVertical() const { return m_bVertical; }
    bool IsType3() const { return m_bType3; }
    // Splits a string into char codes (one byte, or two for composite fonts).
    void SplitCodes(const CFX_ByteString& str, std::vector<uint32_t>& codes) const;
    // Advance in 1/1000 of text space (Type3: the glyph space width through /FontMatrix).
    float GetWidth(uint32_t code) const;
    // Ascent and descent in 1/1000 em for bounds.
    float GetAscent() const { return m_Ascent; }
    float GetDescent() const { return m_Descent; }
    const CFX_ByteString& GetBaseFont() const { return m_BaseFont; }

private:
    bool m_bComposite = false;
    bool m_bVertical = false;
    bool m_bType3 = false;
    int m_FirstChar = 0;
    std::vector<float> m_Widths;
    float m_MissingWidth = 0;
    float m_DefaultWidth = 1000;
    std::unordered_map<uint32_t, float> m_CIDWidths;
    float m_Ascent = 800;
    float m_Descent = -200;
    float m_Type3Scale = 1;
    CFX_ByteString m_BaseFont;
};
