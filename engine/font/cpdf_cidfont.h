// Composite (Type0) fonts: a CMap turns codes into CIDs, the descendant CIDFont
// (CIDFontType0 with a CFF program, CIDFontType2 with a TrueType program and /CIDToGIDMap)
// gives glyphs and widths (/W, /DW; /W2, /DW2 for vertical writing).
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/font/cpdf_font.h"

class CPDF_CMap;

class CPDF_CIDFont : public CPDF_Font {
public:
    CPDF_CIDFont(CPDF_Document* doc, CPDF_Dictionary* fontDict);
    ~CPDF_CIDFont() override;

    // A composite font over font bytes (TrueType or OpenType), bound to fontDict (Identity-H,
    // glyph ids as codes). Null when FreeType cannot use the bytes.
    static std::unique_ptr<CPDF_CIDFont> LoadFromMemory(CPDF_Document* doc,
                                                        CPDF_Dictionary* fontDict,
                                                        const uint8_t* data,
                                                        size_t size);

    bool IsVertWriting() const override;
    bool IsUnicodeCompatible() const override;
    uint32_t GetNextChar(const CFX_ByteString& str, int& offset) const override;
    int CountChar(const CFX_ByteString& str) const override;
    void AppendChar(CFX_ByteString& str, uint32_t code) const override;
    int GetCharSize(uint32_t code) const override;
    uint32_t GlyphFromCharCode(uint32_t code, bool* vertGlyph = nullptr) override;
    CFX_WideString UnicodeFromCharCode(uint32_t code) const override;
    uint32_t CharCodeFromUnicode(wchar_t unicode) const override;
    float GetCharWidthFloat(uint32_t code) override;
    FX_RECT GetCharBBox(uint32_t code) override;
    int GetCharVertWidth(uint32_t code) override;
    void GetCharVertOrigin(uint32_t code, int& vx, int& vy) override;
    void ReleaseCaches() override;

    uint32_t CIDFromCharCode(uint32_t code) const;
    // Vertical metrics of a CID in 1/1000 em: advance (negative: downwards) and the origin
    // of the vertical writing position relative to the horizontal one.
    int GetVertWidth(uint32_t cid) const;
    void GetVertOrigin(uint32_t cid, int& vx, int& vy) const;
    // "CIDFontType0" or "CIDFontType2" (empty for fonts made from memory).
    const CFX_ByteString& GetCIDSubtype() const { return m_CIDSubtype; }
    // "Adobe-Japan1" etc., from /CIDSystemInfo.
    const CFX_ByteString& GetCollection() const { return m_Collection; }
    const CPDF_CMap* GetCMap() const { return m_pCMap.get(); }
    CPDF_Dictionary* GetCIDFontDict() const { return m_pCIDFontDict; }

    // Bounds for /W and /W2 data.
    static constexpr size_t kMaxWidthEntries = 100000;

    // One run of a /W array: CIDs first..last share an advance (1/1000 em, as written).
    struct WidthRun {
        uint32_t first;
        uint32_t last;
        float width;
    };
    // Reads a /W array: "c [w1 w2 ...]" gives one run per width, "c1 c2 w" one run (skipped when
    // c2 < c1). Stops at the first malformed entry or after maxRuns runs.
    static std::vector<WidthRun> ReadWidthArray(const CPDF_Array* w, size_t maxRuns = kMaxWidthEntries);

protected:
    bool Load() override;

private:
    struct WidthRange {
        uint32_t first;
        uint32_t last;
        float width;
    };
    struct VertRange {
        uint32_t first;
        uint32_t last;
        int w1y;
        int vx;
        int vy;
    };
    void LoadWidths(const CPDF_Array* w);
    void LoadVertMetrics(const CPDF_Array* w2);
    int CharsetFromCollection() const;
    void BuildGlyphToUnicode() const;
    bool IsIdentityCollection() const;
    bool SubstituteIsNamedFont() const;

    CPDF_Dictionary* m_pCIDFontDict = nullptr;
    CFX_ByteString m_CIDSubtype;
    CFX_ByteString m_Collection;
    std::shared_ptr<const CPDF_CMap> m_pCMap;
    std::shared_ptr<const CPDF_ToUnicodeMap> m_pCIDToUnicode;
    std::vector<uint16_t> m_CIDToGID;
    bool m_bCIDToGIDIdentity = true;
    bool m_bFromMemory = false;
    // Not embedded, but the installed face is the font the document names: its glyph
    // numbers and cmap are the ones the producer used.
    bool m_bNamedFontInstalled = false;
    float m_DefaultWidth = 1000;
    std::vector<WidthRange> m_Widths;
    int m_DefaultVY = 880;
    int m_DefaultW1Y = -1000;
    std::vector<VertRange> m_VertMetrics;
    mutable std::unordered_map<uint32_t, float> m_WidthCache;
    std::unordered_map<uint32_t, FX_RECT> m_BBoxCache;
    mutable std::unordered_map<uint32_t, uint32_t> m_GlyphToUnicode;
    mutable bool m_bGlyphToUnicodeReady = false;
};
