// Fonts of a PDF document: simple fonts (Type1, MMType1, TrueType, Type3) and composite
// fonts (CPDF_CIDFont). A font reads its dictionary once; the font program is the embedded
// one when it loads, or an installed substitute otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"
#include "engine/font/cfx_font.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;
class CPDF_ToUnicodeMap;

class CPDF_Font {
public:
    enum FontType { PDFFONT_TYPE1 = 1, PDFFONT_TRUETYPE = 2, PDFFONT_TYPE3 = 3, PDFFONT_CIDFONT = 4 };
    // How the font program was obtained.
    enum LoadStatus {
        kEmbeddedProgram = 0,  // the embedded program loaded
        kSubstituted = 1,      // no program in the document: an installed font stands in
        kFellBack = 2,         // the embedded program was unusable: an installed font stands in
        kNoFace = 3,           // neither: widths and text still work, nothing can be drawn
        kType3Glyphs = 4,      // glyph procedures
    };

    // Loads the font of a font dictionary; null when the dictionary is no font at all.
    static std::unique_ptr<CPDF_Font> Create(CPDF_Document* doc, CPDF_Dictionary* fontDict);

    virtual ~CPDF_Font();
    CPDF_Font(const CPDF_Font&) = delete;
    CPDF_Font& operator=(const CPDF_Font&) = delete;

    int GetFontType() const { return m_FontType; }
    // "Type1", "TrueType", "Type3", "Type0".
    const char* GetFontTypeName() const;
    // The dictionary's /Subtype as read ("MMType1" stays itself).
    const CFX_ByteString& GetSubtype() const { return m_Subtype; }
    bool IsType1Font() const { return m_FontType == PDFFONT_TYPE1; }
    bool IsTrueTypeFont() const { return m_FontType == PDFFONT_TRUETYPE; }
    bool IsType3Font() const { return m_FontType == PDFFONT_TYPE3; }
    bool IsCIDFont() const { return m_FontType == PDFFONT_CIDFONT; }

    CPDF_Document* GetDocument() const { return m_pDocument; }
    CPDF_Dictionary* GetFontDict() const { return m_pFontDict; }
    FX_DWORD GetFontDictObjNum() const;
    // /BaseFont as written (a subset tag stays).
    const CFX_ByteString& GetBaseFont() const { return m_BaseFont; }
    // Descriptor /FontName, or /BaseFont when it has none.
    const CFX_ByteString& GetFontName() const { return m_FontName; }
    // Writable lookup name, separate from the dictionary's /BaseFont.
    void SetBaseFont(const CFX_ByteString& name) { m_LookupName = name; }
    // The lookup name, or the family name when none was set.
    CFX_ByteString GetLookupName() const;
    CFX_ByteString GetFamilyName() const;

    // A font program is present in the document (Type3 fonts count as embedded).
    bool IsEmbedded() const {
        EnsureProgram();
        return m_FontType == PDFFONT_TYPE3 || m_bEmbedded;
    }
    LoadStatus GetLoadStatus() const {
        EnsureProgram();
        return m_LoadStatus;
    }
    bool IsStandardFont() const;
    const CFX_ByteString& GetStandardFontName() const { return m_StandardName; }

    CFX_Font* GetFont() const {
        EnsureProgram();
        return m_pFont.get();
    }
    FT_Face GetFace() const { return GetFont() ? m_pFont->GetFace() : nullptr; }
    const CFX_SubstFont* GetSubstFont() const { return GetFont() ? m_pFont->GetSubstFont() : nullptr; }

    int GetFlags() const { return m_Flags; }
    bool IsSymbolicFont() const { return (m_Flags & PDFFONT_SYMBOLIC) != 0; }
    bool IsFixedWidth() const { return (m_Flags & PDFFONT_FIXEDPITCH) != 0; }
    int GetItalicAngle() const { return m_ItalicAngle; }
    int GetStemV() const { return m_StemV; }
    int GetTypeAscent() const { return m_Ascent; }
    int GetTypeDescent() const { return m_Descent; }
    FX_RECT GetFontBBox() const { return m_FontBBox; }

    virtual bool IsVertWriting() const { return false; }
    virtual bool IsUnicodeCompatible() const;
    // Reads the next character code of a string in the font's encoding.
    virtual uint32_t GetNextChar(const CFX_ByteString& str, int& offset) const;
    virtual int CountChar(const CFX_ByteString& str) const;
    // Appends the bytes of a code in the font's encoding.
    virtual void AppendChar(CFX_ByteString& str, uint32_t code) const;
    virtual int GetCharSize(uint32_t code) const;
    // Glyph index of a code in GetFace() (0: the missing glyph).
    virtual uint32_t GlyphFromCharCode(uint32_t code, bool* vertGlyph = nullptr) = 0;
    // Text of a code from ToUnicode or the encoding; may be empty.
    virtual CFX_WideString UnicodeFromCharCode(uint32_t code) const;
    // A code that gives this character; 0 when the font cannot encode it.
    virtual uint32_t CharCodeFromUnicode(wchar_t unicode) const;
    // Advance width in 1/1000 em (text space units × 1000), fractional as the document gives
    // it. Glyph positions use this one.
    virtual float GetCharWidthFloat(uint32_t code) = 0;
    // The advance rounded to whole thousandths.
    int GetCharWidthF(uint32_t code);
    // A width read from a font's dictionaries as kept: not finite reads as 0, and the rest within
    // ±100000 thousandths, fractions kept (glyph positions add them up along a line).
    static float ClampWidth(float w);
    // Glyph box in 1/1000 em (y up; top >= bottom), as drawn: a substitute scaled to the
    // document's widths has its box scaled the same way. Empty for blank glyphs.
    virtual FX_RECT GetCharBBox(uint32_t code);
    // Vertical writing: the advance of a code in 1/1000 em (negative: down the page), and the
    // position vector (vx, vy) from the glyph's vertical origin to its horizontal origin
    // (the glyph is drawn with its horizontal origin at the vertical origin minus (vx, vy)).
    // Fonts without vertical metrics advance one em and centre the glyph 880 below the origin.
    virtual int GetCharVertWidth(uint32_t code);
    virtual void GetCharVertOrigin(uint32_t code, int& vx, int& vy);
    // Outline of a code's glyph in 1/1000 em, scaled horizontally to the document's width when
    // a substitute stands in; null for blank glyphs, Type3 fonts and fonts without a face.
    virtual std::unique_ptr<CFX_PathData> LoadCharPath(uint32_t code);

    // A substitute for CJK text often lacks Latin letters: the installed face that draws the
    // codes whose glyph GlyphFromCharCode cannot give (null when none is needed), and the
    // glyph of a code in it (0: none).
    CFX_Font* GetFallbackFont();
    uint32_t FallbackGlyphFromCharCode(uint32_t code);

    // Fonts the system built from font bytes: their text is written as subset glyph ids.
    bool IsSubsetOnSave() const { return m_bSubsetOnSave; }
    void SetSubsetOnSave(bool value) { m_bSubsetOnSave = value; }
    bool IsLoadedForEditing() const { return m_bSubsetOnSave; }

    // Use count (one per lookup that hands the font out).
    void AddUse() { ++m_UseCount; }
    int GetUseCount() const { return m_UseCount; }

    // Drops cached widths, boxes and glyph data (recomputed on demand).
    virtual void ReleaseCaches();

protected:
    CPDF_Font(CPDF_Document* doc, CPDF_Dictionary* fontDict, int type);

    virtual bool Load() = 0;
    // Descriptor values and the embedded program (FontFile, FontFile2, FontFile3).
    void LoadFontDescriptor(const CPDF_Dictionary* descriptor);
    bool LoadEmbeddedProgram(const CPDF_Dictionary* descriptor);
    // Installs a substitute; status FellBack when an embedded program was present.
    void LoadSubstitute(bool trueType, int charset, bool vertical);
    void LoadToUnicode();
    CFX_WideString ToUnicodeLookup(uint32_t code) const;
    // A font whose widths, encoding and text do not depend on its program loads the program on
    // first use: Load() calls DeferProgram(), and everything that reads the program (m_pFont,
    // m_bEmbedded, m_LoadStatus) calls EnsureProgram() first, which runs LoadDeferredProgram()
    // once, whichever thread asks first.
    void DeferProgram() { m_bProgramDeferred.store(true, std::memory_order_release); }
    void EnsureProgram() const {
        if (m_bProgramDeferred.load(std::memory_order_acquire))
            const_cast<CPDF_Font*>(this)->LoadProgramOnce();
    }
    virtual void LoadDeferredProgram() {}
    // The CJK character set of a character (kana: Japanese, Hangul: Korean, Han and CJK
    // punctuation: Chinese); ANSI for everything else.
    static int CJKCharsetOf(uint32_t unicode);

    CPDF_Document* m_pDocument;
    CPDF_Dictionary* m_pFontDict;
    int m_FontType;
    CFX_ByteString m_Subtype;
    CFX_ByteString m_BaseFont;
    CFX_ByteString m_FontName;
    CFX_ByteString m_LookupName;
    CFX_ByteString m_StandardName;
    std::unique_ptr<CFX_Font> m_pFont;
    std::unique_ptr<CFX_Font> m_pFallbackFont;
    bool m_bFallbackTried = false;
    std::unique_ptr<CPDF_ToUnicodeMap> m_pToUnicode;
    bool m_bToUnicodeLoaded = false;
    bool m_bEmbedded = false;
    bool m_bHadProgram = false;
    LoadStatus m_LoadStatus = kNoFace;
    int m_Flags = 0;
    int m_ItalicAngle = 0;
    int m_StemV = 0;
    int m_Weight = 0;
    int m_Ascent = 0;
    int m_Descent = 0;
    float m_MissingWidth = 0;
    FX_RECT m_FontBBox;
    bool m_bSubsetOnSave = false;
    int m_UseCount = 0;

private:
    void LoadProgramOnce();

    std::atomic<bool> m_bProgramDeferred{false};
    std::once_flag m_ProgramOnce;
};

// Type1, MMType1 and TrueType fonts, and the encoding part shared with Type3.
class CPDF_SimpleFont : public CPDF_Font {
public:
    uint32_t GlyphFromCharCode(uint32_t code, bool* vertGlyph = nullptr) override;
    CFX_WideString UnicodeFromCharCode(uint32_t code) const override;
    uint32_t CharCodeFromUnicode(wchar_t unicode) const override;
    float GetCharWidthFloat(uint32_t code) override;
    FX_RECT GetCharBBox(uint32_t code) override;
    void ReleaseCaches() override;

    // Base encoding (FX_FontEncoding) and the glyph name of a code after /Differences (empty
    // when none).
    int GetBaseEncoding() const { return m_BaseEncoding; }
    const CFX_ByteString& GetCharName(uint8_t code) const { return m_CharNames[code]; }
    // The code had a /Widths entry.
    bool HasDocumentWidth(uint8_t code) const { return m_DocWidths[code] >= 0; }

protected:
    CPDF_SimpleFont(CPDF_Document* doc, CPDF_Dictionary* fontDict, int type);
    bool Load() override;
    // The glyph box of a code in thousandths of text space, before it is cached.
    virtual FX_RECT LoadCharBBox(uint32_t code) { return CPDF_Font::GetCharBBox(code); }
    // Loads the program or a substitute (not for Type3).
    virtual void LoadProgram();
    void LoadDeferredProgram() override;
    // The font has a program whose loading changes nothing that the dictionary gives: every
    // width comes from /Widths, and the base encoding is the same whether the program loads
    // or an installed font stands in, and is not the program's own.
    bool CanDeferProgram() const;
    // The base encoding (FX_FontEncoding) the dictionary and the font's kind give, with the
    // program loaded or not; explicit: /Encoding or /BaseEncoding named it.
    int BaseEncodingFor(bool embedded, bool* isExplicit) const;
    void LoadEncoding();
    void LoadWidths();
    // Replaces a substitute that lacks the CJK text of the codes by one that has it.
    void SubstituteForScript();
    // The glyph of a code, from the program or the substitute; the same whichever codes were
    // computed before it and on whichever thread.
    uint32_t ComputeGlyph(uint8_t code);
    uint32_t ComputeTrueTypeGlyph(uint8_t code);
    uint32_t NameUnicode(uint8_t code) const;
    void LoadNameTexts();
    // After the names and the ToUnicode map: each code's text as UnicodeFromCharCode gives it.
    void LoadCodeTexts();

    int m_BaseEncoding = 0;
    bool m_bExplicitEncoding = false;
    bool m_bHasDifferences = false;
    CFX_ByteString m_CharNames[256];
    // The text of each code's glyph name, made once the encoding is known.
    CFX_WideString m_NameTexts[256];
    // The ToUnicode map's text of each code where it has one, else its name's text.
    CFX_WideString m_CodeTexts[256];
    float m_DocWidths[256];   // -1: no /Widths entry
    // What follows is filled on first use, possibly by several threads rendering pages that
    // share the font: each value is computed outside any lock (computing may take the face's
    // lock); a glyph or width is published by its own atomic store (threads that compute the same
    // code at once store the same value), a box under m_CacheLock, which guards nothing else.
    std::atomic<float> m_CharWidths[256];  // -1: not yet known
    static constexpr uint32_t kGlyphUnknown = 0xFFFFFFFFu;
    std::atomic<uint32_t> m_Glyphs[256];  // kGlyphUnknown: not yet computed
    FX_RECT m_CharBBoxes[256];
    std::atomic<bool> m_CharBBoxKnown[256];
    std::mutex m_CacheLock;
};

class CPDF_Type1Font : public CPDF_SimpleFont {
public:
    CPDF_Type1Font(CPDF_Document* doc, CPDF_Dictionary* fontDict)
        : CPDF_SimpleFont(doc, fontDict, PDFFONT_TYPE1) {}
};

class CPDF_TrueTypeFont : public CPDF_SimpleFont {
public:
    CPDF_TrueTypeFont(CPDF_Document* doc, CPDF_Dictionary* fontDict)
        : CPDF_SimpleFont(doc, fontDict, PDFFONT_TRUETYPE) {}
};

// Type3: glyphs are content streams (drawn by the content parser) in glyph space, mapped to
// text space by /FontMatrix.
class CPDF_Type3Font : public CPDF_SimpleFont {
public:
    CPDF_Type3Font(CPDF_Document* doc, CPDF_Dictionary* fontDict);

    uint32_t GlyphFromCharCode(uint32_t code, bool* vertGlyph = nullptr) override { return code; }
    float GetCharWidthFloat(uint32_t code) override;
    std::unique_ptr<CFX_PathData> LoadCharPath(uint32_t) override { return nullptr; }

    // The glyph procedure of a code (through /Encoding /Differences and /CharProcs), or null.
    CPDF_Stream* GetCharProc(uint32_t code) const;
    const CFX_Matrix& GetFontMatrix() const { return m_FontMatrix; }
    // The font's /Resources, or null (the page's resources apply then).
    CPDF_Dictionary* GetFontResources() const;
    CPDF_Dictionary* GetCharProcs() const { return m_pCharProcs; }

protected:
    bool Load() override;
    void LoadProgram() override {}
    // The box the glyph procedure declares (d1), or the font's box for a procedure that
    // declares none (d0).
    FX_RECT LoadCharBBox(uint32_t code) override;

    CFX_Matrix m_FontMatrix;
    CPDF_Dictionary* m_pCharProcs = nullptr;
    float m_WidthScale[256];
};
