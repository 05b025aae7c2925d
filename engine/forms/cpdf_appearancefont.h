// The font of a generated appearance: the /DA font (from the form's or the widget's resources,
// a standard font when it names none), with installed faces found through fontconfig for the
// characters it lacks. Glyphs come out as outlines; no font is added to the document.
#pragma once

#include <map>
#include <memory>

#include "engine/core/fx_string.h"

class CFX_Font;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Font;

class CPDF_AppearanceFont {
public:
    // fontName: the /DA resource name; resources: /DR of the form (and the widget's /AP
    // resources may be searched by the caller first).
    CPDF_AppearanceFont(CPDF_Document* doc, const CPDF_Dictionary* resources, const CFX_ByteString& fontName);
    // A named installed face (e.g. the ZapfDingbats substitute for check box symbols).
    static std::unique_ptr<CPDF_AppearanceFont> ForSymbols(CPDF_Document* doc);
    ~CPDF_AppearanceFont();

    // Advance of a character in 1/1000 em.
    float CharWidth(wchar_t ch);
    float TextWidth(const CFX_WideString& text, float fontSize);
    // Ascent (positive) and descent (negative) in 1/1000 em.
    float Ascent() const { return m_Ascent; }
    float Descent() const { return m_Descent; }
    // Path operators of one character drawn at (x, y); empty for blanks and missing glyphs.
    CFX_ByteString CharOutline(wchar_t ch, float fontSize, float x, float y);
    // Glyph box of a character in 1/1000 em (left, bottom, right, top); false when blank.
    bool CharBox(wchar_t ch, float box[4]);

    // An installed face that has the character (cached for the process), or null.
    static CFX_Font* FallbackFaceForChar(uint32_t unicode);

private:
    CPDF_AppearanceFont() = default;
    // The face and glyph that draw a character; false when none has it.
    bool Resolve(wchar_t ch, CFX_Font** face, uint32_t* glyph, float* width);
    void ReadMetrics();

    std::unique_ptr<CPDF_Dictionary> m_pOwnDict;  // a stand-in dictionary (never in the document)
    std::unique_ptr<CPDF_Font> m_pFont;
    std::unique_ptr<CFX_Font> m_pSymbolFace;
    float m_Ascent = 800;
    float m_Descent = -200;
};
