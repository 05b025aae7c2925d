// A font program opened with FreeType: embedded bytes, or an installed font found for a
// name (substitution through fontconfig). One process-wide FreeType library; face creation
// and destruction are serialised, and each face has its own lock for glyph work because
// documents render on several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"
#include "engine/core/fx_string.h"

typedef struct FT_FaceRec_* FT_Face;

// Descriptor flags of a PDF font.
constexpr int PDFFONT_FIXEDPITCH = 1;
constexpr int PDFFONT_SERIF = 2;
constexpr int PDFFONT_SYMBOLIC = 4;
constexpr int PDFFONT_SCRIPT = 8;
constexpr int PDFFONT_NONSYMBOLIC = 32;
constexpr int PDFFONT_ITALIC = 64;
constexpr int PDFFONT_ALLCAP = 0x10000;
constexpr int PDFFONT_SMALLCAP = 0x20000;
constexpr int PDFFONT_FORCEBOLD = 0x40000;

// Character sets of substitution requests.
constexpr int FXFONT_ANSI_CHARSET = 0;
constexpr int FXFONT_DEFAULT_CHARSET = 1;
constexpr int FXFONT_SYMBOL_CHARSET = 2;
constexpr int FXFONT_SHIFTJIS_CHARSET = 128;
constexpr int FXFONT_HANGUL_CHARSET = 129;
constexpr int FXFONT_GB2312_CHARSET = 134;
constexpr int FXFONT_CHINESEBIG5_CHARSET = 136;

// Style flags of a substitute (bold 2, italic 1).
constexpr int FXFONT_ITALIC = 1;
constexpr int FXFONT_BOLD = 2;

// What was installed in place of a font that the document does not carry.
struct CFX_SubstFont {
    CFX_ByteString m_Family;    // family of the installed font
    CFX_ByteString m_FaceName;  // family and style as installed ("Nimbus Sans Bold")
    CFX_ByteString m_FilePath;
    int m_Flags = 0;  // FXFONT_BOLD | FXFONT_ITALIC
    int m_Weight = 400;
    int m_ItalicAngle = 0;
    int m_Charset = FXFONT_ANSI_CHARSET;
    // The request named one of the standard 14 fonts and a metric-compatible face was found.
    bool m_bStandardMetrics = false;
    // The substitute's advance widths differ from the document's: glyphs are drawn scaled
    // to the widths the document gives.
    bool m_bScaleToWidths = true;
};

// Appends the unhinted outline of a glyph of the face to path, font unit (u, v) becoming
// (x + u * scaleX, y + v * scaleY), every figure closed. The caller holds the face's lock. Returns
// the number of points appended: 0 for a blank or bad glyph (path unchanged).
int FX_AppendGlyphOutline(FT_Face face, uint32_t glyph, double scaleX, double scaleY, double x, double y,
                          CFX_PathData* path);

class CFX_Font {
public:
    CFX_Font();
    ~CFX_Font();
    CFX_Font(const CFX_Font&) = delete;
    CFX_Font& operator=(const CFX_Font&) = delete;

    // Opens a font program from bytes (a private copy is kept). False when FreeType cannot
    // use it.
    bool LoadEmbedded(const uint8_t* data, size_t size, int faceIndex = 0);
    // The same, taking the bytes over without copying them (font programs run to megabytes).
    bool LoadEmbedded(std::vector<uint8_t> data, int faceIndex = 0);
    // The same, reading bytes that owner keeps alive (the document's loaded file) in place.
    bool LoadEmbedded(std::shared_ptr<const void> owner, const uint8_t* data, size_t size, int faceIndex = 0);
    // Opens an installed font file.
    bool LoadFile(const CFX_ByteString& path, int faceIndex = 0);
    // Finds and opens an installed font for a font name and its descriptor values. Always
    // succeeds when any font is installed.
    bool LoadSubst(const CFX_ByteString& faceName,
                   bool trueType,
                   int flags,
                   int weight,
                   int italicAngle,
                   int charset,
                   bool vertical);

    FT_Face GetFace() const { return m_Face; }
    // Differs for every font object made in the process (glyph caches key on it).
    uint64_t GetUniqueId() const { return m_UniqueId; }
    const CFX_SubstFont* GetSubstFont() const { return m_pSubstFont.get(); }
    bool IsEmbedded() const { return m_bEmbedded; }
    bool IsVertical() const { return m_bVertical; }
    // Face lock: held while loading glyphs or changing the face's size or transform.
    std::recursive_mutex& GetFaceLock() { return m_FaceLock; }

    CFX_ByteString GetFamilyName() const;
    CFX_ByteString GetFaceName() const;  // family plus style
    CFX_ByteString GetPsName() const;
    bool IsBold() const;
    bool IsItalic() const;
    bool IsFixedWidth() const;
    bool IsTrueType() const;  // an SFNT with glyf outlines
    bool IsCFF() const;
    bool HasGlyphNames() const;
    int GetUnitsPerEm() const;
    // Ascent and descent in 1/1000 em.
    int GetAscent() const;
    int GetDescent() const;
    FX_RECT GetBBox() const;  // 1/1000 em
    int GetGlyphCount() const;

    // Glyph index of a Unicode character through the face's Unicode charmap (0: none).
    uint32_t GlyphFromUnicode(uint32_t unicode) const;
    uint32_t GlyphFromName(const CFX_ByteString& name) const;
    CFX_ByteString GlyphName(uint32_t glyph) const;
    // Advance width in 1/1000 em; 0 without a face or for a bad index.
    int GetGlyphWidth(uint32_t glyph);
    // Glyph box in 1/1000 em (empty for a blank or bad glyph).
    FX_RECT GetGlyphBBox(uint32_t glyph);
    // Outline in 1/1000 em, y up, origin at the glyph origin; null for a blank or bad glyph.
    // With a non-zero destWidth (1/1000 em) the outline is scaled horizontally to that
    // advance (a substitute drawn at the document's widths).
    std::unique_ptr<CFX_PathData> LoadGlyphPath(uint32_t glyph, int destWidth = 0);

private:
    bool OpenFace(int faceIndex, const CFX_ByteString* path);
    void CloseFace();

    static uint64_t NextUniqueId() {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    const uint64_t m_UniqueId = NextUniqueId();
    FT_Face m_Face = nullptr;
    // An embedded program: its bytes and what keeps them alive while the face reads them.
    std::shared_ptr<const void> m_pFontOwner;
    const uint8_t* m_pFontBytes = nullptr;
    size_t m_FontSize = 0;
    std::unique_ptr<CFX_SubstFont> m_pSubstFont;
    bool m_bEmbedded = false;
    bool m_bVertical = false;
    std::recursive_mutex m_FaceLock;
};

typedef struct _FcConfig FcConfig;

// The engine's font configuration, loaded on first use and shared by font substitution and the
// form fonts' fallbacks; null when it cannot be loaded. Thread-safe.
FcConfig* FX_SharedFontConfig();

// Font substitution: maps a font name and descriptor values to an installed font file.
class CFX_FontMapper {
public:
    struct Match {
        CFX_ByteString path;
        int faceIndex = 0;
        CFX_ByteString family;
        CFX_ByteString style;
        bool standardMetrics = false;
    };
    // Thread-safe; results are cached per request.
    static bool FindSubstitute(const CFX_ByteString& name,
                               bool trueType,
                               int flags,
                               int weight,
                               int italicAngle,
                               int charset,
                               Match* match);
    // Standard-14 name for a font name ("Arial,Bold" → "Helvetica-Bold"), through the alias
    // table and the usual name forms; empty when the name is none of them.
    static CFX_ByteString StandardFontName(const CFX_ByteString& name);
    // The name without a subset tag ("ABCDEF+Name" → "Name").
    static CFX_ByteString StripSubsetTag(const CFX_ByteString& name);
    // Where answers of the font configuration are kept between processes (empty: not kept; the
    // user's cache folder unless set). Forgets this process's answers too.
    static void SetSubstituteStore(const std::string& path);
};
