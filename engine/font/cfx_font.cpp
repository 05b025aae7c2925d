/*
 * Opens font programs with FreeType, reads their metrics and outlines, and picks an installed face
 * when a document's font needs a substitute. Bytes or a path go through OpenFace into m_Face,
 * which the query methods then read, mostly scaled to thousandths of the em. LoadSubst asks
 * CFX_FontMapper::FindSubstitute for a file, which tries a process cache, the standard font
 * folder, a store kept between processes and finally fontconfig. Three locks divide the work:
 * g_LibraryMutex for opening and closing faces, m_FaceLock for calls that change a face's state,
 * and g_MapperMutex for the substitution caches.
 */
#include "engine/font/cfx_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "engine/font/cfx_substitutestore.h"
#include "engine/font/fx_fontconfig.h"
#include "engine/font/standardfontaliases.h"

namespace {

// Limits for font programs from files.
constexpr size_t kMaxFontProgramSize = size_t(64) << 20;

// FreeType needs the creation and destruction of faces on one library to be serialized, so
// OpenFace and CloseFace take this lock. It also guards the lazy creation of g_Library.
std::mutex g_LibraryMutex;
FT_Library g_Library = nullptr;

// The caller must hold g_LibraryMutex, because the test and the creation are separate steps. The
// result is null when FreeType cannot start, and OpenFace then fails.
FT_Library Library() {
    if (!g_Library)
        FT_Init_FreeType(&g_Library);
    return g_Library;
}

// Glyph indexes of CID-keyed CFF programs are CIDs and may lie beyond the glyph count.
bool IsValidGlyph(FT_Face face, uint32_t glyph) {
    if (!face)
        return false;
    if (glyph < static_cast<uint32_t>(face->num_glyphs))
        return true;
    // CIDs are 16-bit numbers, hence the bound; whether the CID really exists is left to the
    // FreeType call that follows.
    return (face->face_flags & FT_FACE_FLAG_CID_KEYED) && glyph <= 0xFFFF;
}

// Converts font units to thousandths of the em, rounding to the nearest: 1229 units in a 2048-unit
// em give 600. A face without an em size yields 0 instead of a division by zero.
int ToThousandths(long value, int unitsPerEm) {
    if (unitsPerEm <= 0)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0 / unitsPerEm));
}

}  // namespace

CFX_Font::CFX_Font() = default;

CFX_Font::~CFX_Font() {
    CloseFace();
}

// Takes g_LibraryMutex itself. The mutex is not recursive, so a caller that already holds it would
// deadlock.
void CFX_Font::CloseFace() {
    if (!m_Face)
        return;
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    FT_Done_Face(m_Face);
    m_Face = nullptr;
}

// Opens the file when a path is given, otherwise the bytes in m_pFontBytes, which the caller must
// have set. The previous face is closed first, so after a failure the font has no face at all.
bool CFX_Font::OpenFace(int faceIndex, const CFX_ByteString* path) {
    CloseFace();
    // Locked after CloseFace has released the same mutex, not before.
    std::lock_guard<std::mutex> lock(g_LibraryMutex);
    FT_Library lib = Library();
    if (!lib)
        return false;
    FT_Face face = nullptr;
    FT_Error err;
    if (path)
        err = FT_New_Face(lib, path->c_str(), faceIndex, &face);
    else
        err = FT_New_Memory_Face(lib, m_pFontBytes, static_cast<FT_Long>(m_FontSize), faceIndex,
                                 &face);
    if (err || !face)
        return false;
    // A face without glyphs cannot draw or measure anything, so it is closed again and reported as
    // a failed load.
    if (face->num_glyphs <= 0) {
        FT_Done_Face(face);
        return false;
    }
    // The size is in 1/64 point, so this is 64 points, or 64 pixels per em at 72 dpi. The width
    // and outline code below loads with FT_LOAD_NO_SCALE and does not depend on it.
    FT_Set_Char_Size(face, 0, 64 * 64, 72, 72);
    m_Face = face;
    return true;
}

bool CFX_Font::LoadEmbedded(const uint8_t* data, size_t size, int faceIndex) {
    // The size is tested before the copy is made, so an oversized program costs no memory.
    if (!data || size < 4 || size > kMaxFontProgramSize)
        return false;
    return LoadEmbedded(std::vector<uint8_t>(data, data + size), faceIndex);
}

bool CFX_Font::LoadEmbedded(std::vector<uint8_t> data, int faceIndex) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    // Pointer and size are read before owned is moved away. Moving the shared pointer leaves the
    // vector where it is, so both stay valid.
    const uint8_t* bytes = owned->data();
    const size_t size = owned->size();
    return LoadEmbedded(std::move(owned), bytes, size, faceIndex);
}

// The other two overloads end here. Bad arguments are refused before the current face is touched;
// once past that test the old face is gone, whether or not the new one opens. The owner is held as
// long as the bytes are in use and can be any object that keeps them alive.
bool CFX_Font::LoadEmbedded(std::shared_ptr<const void> owner, const uint8_t* data, size_t size, int faceIndex) {
    if (!owner || !data || size < 4 || size > kMaxFontProgramSize)
        return false;
    // The old face reads its bytes until it is closed.
    CloseFace();
    m_pFontOwner = std::move(owner);
    m_pFontBytes = data;
    m_FontSize = size;
    m_bEmbedded = true;
    // After a failed open the fields go back to the empty state, so the font neither holds on to
    // useless bytes nor claims to be embedded.
    if (!OpenFace(faceIndex, nullptr)) {
        m_pFontOwner.reset();
        m_pFontBytes = nullptr;
        m_FontSize = 0;
        m_bEmbedded = false;
        return false;
    }
    return true;
}

bool CFX_Font::LoadFile(const CFX_ByteString& path, int faceIndex) {
    // The face must go before its owner is reset, since an embedded face still reads those bytes.
    // The second CloseFace inside OpenFace then finds nothing to do.
    CloseFace();
    m_pFontOwner.reset();
    m_pFontBytes = nullptr;
    m_FontSize = 0;
    m_bEmbedded = false;
    return OpenFace(faceIndex, &path);
}

// Asks the mapper for a file, opens it and records in m_pSubstFont both what was asked for
// (weight, angle, charset) and what was found (family, path, style flags). Until the file has
// opened, neither m_bVertical nor m_pSubstFont is changed.
bool CFX_Font::LoadSubst(const CFX_ByteString& faceName,
                         bool trueType,
                         int flags,
                         int weight,
                         int italicAngle,
                         int charset,
                         bool vertical) {
    CFX_FontMapper::Match match;
    if (!CFX_FontMapper::FindSubstitute(faceName, trueType, flags, weight, italicAngle, charset, &match))
        return false;
    if (!LoadFile(match.path, match.faceIndex))
        return false;
    m_bVertical = vertical;
    auto subst = std::make_unique<CFX_SubstFont>();
    subst->m_Family = match.family;
    subst->m_FaceName = match.style.IsEmpty() ? match.family : match.family + " " + match.style;
    subst->m_FilePath = match.path;
    // An explicit weight wins; with weight 0 the force-bold flag gives 700 and its absence 400.
    subst->m_Weight = weight > 0 ? weight : ((flags & PDFFONT_FORCEBOLD) ? 700 : 400);
    subst->m_ItalicAngle = italicAngle;
    subst->m_Charset = charset;
    subst->m_bStandardMetrics = match.standardMetrics;
    // A face with the standard metrics already has the expected widths; another face is marked for
    // scaling to the document's widths.
    subst->m_bScaleToWidths = !match.standardMetrics;
    // These flags come from the opened face, not from the request: when a bold request ends in a
    // regular face, FXFONT_BOLD stays unset.
    if (m_Face && (m_Face->style_flags & FT_STYLE_FLAG_BOLD))
        subst->m_Flags |= FXFONT_BOLD;
    if (m_Face && (m_Face->style_flags & FT_STYLE_FLAG_ITALIC))
        subst->m_Flags |= FXFONT_ITALIC;
    m_pSubstFont = std::move(subst);
    return true;
}

CFX_ByteString CFX_Font::GetFamilyName() const {
    if (m_Face && m_Face->family_name)
        return m_Face->family_name;
    return CFX_ByteString();
}

// Joins family and style, as in "Nimbus Sans Bold", and leaves out the style name "Regular".
CFX_ByteString CFX_Font::GetFaceName() const {
    CFX_ByteString name = GetFamilyName();
    if (m_Face && m_Face->style_name && strcmp(m_Face->style_name, "Regular") != 0)
        name += CFX_ByteString(" ") + m_Face->style_name;
    return name;
}

CFX_ByteString CFX_Font::GetPsName() const {
    if (!m_Face)
        return CFX_ByteString();
    const char* n = FT_Get_Postscript_Name(m_Face);
    return n ? CFX_ByteString(n) : CFX_ByteString();
}

bool CFX_Font::IsBold() const {
    return m_Face && (m_Face->style_flags & FT_STYLE_FLAG_BOLD);
}
bool CFX_Font::IsItalic() const {
    return m_Face && (m_Face->style_flags & FT_STYLE_FLAG_ITALIC);
}
bool CFX_Font::IsFixedWidth() const {
    return m_Face && FT_IS_FIXED_WIDTH(m_Face);
}
bool CFX_Font::HasGlyphNames() const {
    return m_Face && FT_HAS_GLYPH_NAMES(m_Face);
}

bool CFX_Font::IsTrueType() const {
    if (!m_Face || !FT_IS_SFNT(m_Face))
        return false;
    FT_ULong len = 0;
    // A null buffer with length 0 asks FreeType for the table's size alone, so success means that
    // the table exists. An OpenType font with CFF outlines is an sfnt too but has no glyf table,
    // and gives false.
    return FT_Load_Sfnt_Table(m_Face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &len) == 0;
}

bool CFX_Font::IsCFF() const {
    if (!m_Face)
        return false;
    // FreeType reports "CFF" both for bare CFF programs and for OpenType files with CFF outlines,
    // so IsCFF can be true for an sfnt face.
    const char* format = FT_Get_Font_Format(m_Face);
    return format && (strcmp(format, "CFF") == 0);
}

int CFX_Font::GetUnitsPerEm() const {
    return m_Face ? m_Face->units_per_EM : 0;
}
int CFX_Font::GetAscent() const {
    return m_Face ? ToThousandths(m_Face->ascender, m_Face->units_per_EM) : 0;
}
// Keeps FreeType's sign: a descender below the baseline is negative.
int CFX_Font::GetDescent() const {
    return m_Face ? ToThousandths(m_Face->descender, m_Face->units_per_EM) : 0;
}
int CFX_Font::GetGlyphCount() const {
    return m_Face ? static_cast<int>(m_Face->num_glyphs) : 0;
}

FX_RECT CFX_Font::GetBBox() const {
    if (!m_Face)
        return FX_RECT();
    int em = m_Face->units_per_EM;
    // The rectangle is passed as left, top, right, bottom. Font coordinates grow upwards, so top
    // is yMax and is the larger number.
    return FX_RECT(ToThousandths(m_Face->bbox.xMin, em), ToThousandths(m_Face->bbox.yMax, em),
                   ToThousandths(m_Face->bbox.xMax, em), ToThousandths(m_Face->bbox.yMin, em));
}

// Looks the character up in the face's Unicode charmap and puts the previous charmap back. The
// selected charmap is state of the face, so the switch, the lookup and the restoring happen under
// one lock. The result is 0, the missing glyph, when there is no face, no Unicode charmap or no
// such character.
uint32_t CFX_Font::GlyphFromUnicode(uint32_t unicode) const {
    if (!m_Face || !unicode)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(const_cast<CFX_Font*>(this)->m_FaceLock);
    FT_CharMap old = m_Face->charmap;
    if (FT_Select_Charmap(m_Face, FT_ENCODING_UNICODE) != 0)
        return 0;
    uint32_t g = FT_Get_Char_Index(m_Face, unicode);
    if (old)
        FT_Set_Charmap(m_Face, old);
    return g;
}

// Returns 0 for an unknown name as well as for .notdef, so a caller cannot tell the two apart.
uint32_t CFX_Font::GlyphFromName(const CFX_ByteString& name) const {
    if (!m_Face || name.IsEmpty() || !FT_HAS_GLYPH_NAMES(m_Face))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(const_cast<CFX_Font*>(this)->m_FaceLock);
    return FT_Get_Name_Index(m_Face, name.c_str());
}

CFX_ByteString CFX_Font::GlyphName(uint32_t glyph) const {
    if (!m_Face || !FT_HAS_GLYPH_NAMES(m_Face))
        return CFX_ByteString();
    // FreeType cuts a longer name to fit the buffer, leaving at most 127 characters.
    char buf[128] = {0};
    std::lock_guard<std::recursive_mutex> lock(const_cast<CFX_Font*>(this)->m_FaceLock);
    if (FT_Get_Glyph_Name(m_Face, glyph, buf, sizeof(buf)) != 0)
        return CFX_ByteString();
    return buf;
}

int CFX_Font::GetGlyphWidth(uint32_t glyph) {
    if (!IsValidGlyph(m_Face, glyph))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_FaceLock);
    // The advance alone, in font units: the metrics tables where the format has them, without
    // loading the outline.
    FT_Fixed advance = 0;
    if (FT_Get_Advance(m_Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_BITMAP,
                       &advance) != 0)
        return 0;
    // FT_LOAD_NO_SCALE makes the advance plain font units instead of 16.16 pixels, so the em size
    // is the sole divisor.
    return ToThousandths(advance, m_Face->units_per_EM);
}

FX_RECT CFX_Font::GetGlyphBBox(uint32_t glyph) {
    if (!IsValidGlyph(m_Face, glyph))
        return FX_RECT();
    // The metrics live in the face's single glyph slot, which the next load overwrites; the lock
    // therefore covers the load and the reading.
    std::lock_guard<std::recursive_mutex> lock(m_FaceLock);
    if (FT_Load_Glyph(m_Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0)
        return FX_RECT();
    const FT_Glyph_Metrics& m = m_Face->glyph->metrics;
    int em = m_Face->units_per_EM;
    // The vertical bearing is the top edge and the box hangs down from it: in a 1000-unit em,
    // bearing 700 and height 900 give top 700 and bottom -200.
    return FX_RECT(ToThousandths(m.horiBearingX, em), ToThousandths(m.horiBearingY, em),
                   ToThousandths(m.horiBearingX + m.width, em), ToThousandths(m.horiBearingY - m.height, em));
}

namespace {

// Outline decomposition into engine path data. A quadratic segment becomes the equivalent cubic.
struct OutlineSink {
    // The path belongs to the caller; the sink appends to it and may follow points that were there
    // before.
    CFX_PathData* path;
    double scaleX, scaleY;
    // The offset is added after scaling, so it is in path units, not font units.
    double x, y;
    // The current point in path coordinates. ConicTo needs it because FreeType passes a segment's
    // control and end points but not its start.
    double lastX = 0, lastY = 0;
    bool open = false;

    double X(const FT_Vector* v) const { return x + v->x * scaleX; }
    double Y(const FT_Vector* v) const { return y + v->y * scaleY; }
    void Add(double px, double py, int flag) {
        path->AppendPoint(static_cast<float>(px), static_cast<float>(py), flag);
    }
    void To(double px, double py) {
        lastX = px;
        lastY = py;
    }
    // A figure of more than its first point gets closed.
    void Close() {
        int n = path->GetPointCount();
        // The point is written back with its own coordinates, so nothing but the close flag
        // changes. A lone move-to is left unclosed.
        if (open && n > 0 && (path->GetFlag(n - 1) & FXPT_TYPE) != FXPT_MOVETO)
            path->SetPoint(n - 1, path->GetPointX(n - 1), path->GetPointY(n - 1),
                           path->GetFlag(n - 1) | FXPT_CLOSEFIGURE);
        open = false;
    }
};

// FreeType has no callback for the end of a contour, so the start of the next one closes the
// figure before it. Like the other callbacks it returns 0, since another value would stop the
// decomposition.
int MoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->Close();
    s->Add(s->X(to), s->Y(to), FXPT_MOVETO);
    s->To(s->X(to), s->Y(to));
    s->open = true;
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->Add(s->X(to), s->Y(to), FXPT_LINETO);
    s->To(s->X(to), s->Y(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    const double cx = s->X(control), cy = s->Y(control), tx = s->X(to), ty = s->Y(to);
    // The cubic control points lie two thirds of the way from each end to the quadratic one. On
    // one axis, start 0, control 30 and end 60 give 20 and 40.
    s->Add(s->lastX + (cx - s->lastX) * 2 / 3, s->lastY + (cy - s->lastY) * 2 / 3, FXPT_BEZIERTO);
    s->Add(tx + (cx - tx) * 2 / 3, ty + (cy - ty) * 2 / 3, FXPT_BEZIERTO);
    s->Add(tx, ty, FXPT_BEZIERTO);
    s->To(tx, ty);
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->Add(s->X(c1), s->Y(c1), FXPT_BEZIERTO);
    s->Add(s->X(c2), s->Y(c2), FXPT_BEZIERTO);
    s->Add(s->X(to), s->Y(to), FXPT_BEZIERTO);
    s->To(s->X(to), s->Y(to));
    return 0;
}

}  // namespace

// Appends one glyph to the path and returns the number of points added. It takes no lock, although
// it changes the face's transform and glyph slot, so the caller has to keep others off the face,
// as LoadGlyphPath does with m_FaceLock. The result 0 stands for a failure and for a blank glyph
// alike, and the path is then as it was.
int FX_AppendGlyphOutline(FT_Face face, uint32_t glyph, double scaleX, double scaleY, double x, double y,
                          CFX_PathData* path) {
    if (!path || !IsValidGlyph(face, glyph))
        return 0;
    // FreeType applies the face's transform to loaded glyphs, so one left from an earlier use
    // would distort this outline.
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return 0;
    FT_GlyphSlot slot = face->glyph;
    // A space has an outline without points and ends here, as does a bitmap glyph.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0)
        return 0;
    const int before = path->GetPointCount();
    OutlineSink sink{path, scaleX, scaleY, x, y};
    FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    if (FT_Outline_Decompose(&slot->outline, &funcs, &sink) != 0) {
        // Removes the contours appended before the error, so that no half glyph stays in the path.
        path->TrimPoints(before);
        return 0;
    }
    // No further MoveTo comes after the last contour, so it has to be closed here.
    sink.Close();
    return path->GetPointCount() - before;
}

// Returns the outline in thousandths of the em, stretched horizontally to destWidth when that is
// positive. Null means a failed load or a glyph without an outline, such as a space.
std::unique_ptr<CFX_PathData> CFX_Font::LoadGlyphPath(uint32_t glyph, int destWidth) {
    if (!IsValidGlyph(m_Face, glyph) || m_Face->units_per_EM == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_FaceLock);
    FT_Set_Transform(m_Face, nullptr, nullptr);
    const double scale = 1000.0 / m_Face->units_per_EM;
    double scaleX = scale;
    if (destWidth > 0 && FT_Load_Glyph(m_Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0 &&
        m_Face->glyph->metrics.horiAdvance > 0) {
        // With a 2048-unit em and an advance of 1024 the glyph's own width is 500; a destWidth of
        // 600 multiplies scaleX by 1.2. Height is not touched, and a difference of up to 1 is
        // taken as rounding.
        double own = static_cast<double>(m_Face->glyph->metrics.horiAdvance) * scale;
        if (own > 0 && std::fabs(own - destWidth) > 1)
            scaleX *= destWidth / own;
    }
    auto path = std::make_unique<CFX_PathData>();
    if (FX_AppendGlyphOutline(m_Face, glyph, scaleX, scale, 0, 0, path.get()) == 0)
        return nullptr;
    return path;
}

// ---------------------------------------------------------------------------------------------
// Substitution

namespace {

// One standard PDF font with the families that can replace it. The folder lookup uses file, while
// the fontconfig lookup tries family and then fallback. Matches found as family count as having
// the standard metrics, those found as fallback do not.
struct StandardFace {
    const char* standardName;
    const char* family;  // metric-compatible family
    const char* fallback;
    bool bold;
    bool italic;
    const char* file;  // the family's file in the usual font folder, without folder and extension
};

// The names in the first column are compared exactly, including case; other spellings must pass
// through StandardFontName first.
const StandardFace kStandardFaces[] = {
    {"Courier", "Nimbus Mono PS", "Liberation Mono", false, false, "NimbusMonoPS-Regular"},
    {"Courier-Bold", "Nimbus Mono PS", "Liberation Mono", true, false, "NimbusMonoPS-Bold"},
    {"Courier-BoldOblique", "Nimbus Mono PS", "Liberation Mono", true, true, "NimbusMonoPS-BoldItalic"},
    {"Courier-Oblique", "Nimbus Mono PS", "Liberation Mono", false, true, "NimbusMonoPS-Italic"},
    {"Helvetica", "Nimbus Sans", "Liberation Sans", false, false, "NimbusSans-Regular"},
    {"Helvetica-Bold", "Nimbus Sans", "Liberation Sans", true, false, "NimbusSans-Bold"},
    {"Helvetica-BoldOblique", "Nimbus Sans", "Liberation Sans", true, true, "NimbusSans-BoldItalic"},
    {"Helvetica-Oblique", "Nimbus Sans", "Liberation Sans", false, true, "NimbusSans-Italic"},
    {"Times-Roman", "Nimbus Roman", "Liberation Serif", false, false, "NimbusRoman-Regular"},
    {"Times-Bold", "Nimbus Roman", "Liberation Serif", true, false, "NimbusRoman-Bold"},
    {"Times-BoldItalic", "Nimbus Roman", "Liberation Serif", true, true, "NimbusRoman-BoldItalic"},
    {"Times-Italic", "Nimbus Roman", "Liberation Serif", false, true, "NimbusRoman-Italic"},
    {"Symbol", "Standard Symbols PS", "DejaVu Sans", false, false, "StandardSymbolsPS"},
    {"ZapfDingbats", "D050000L", "DejaVu Sans", false, false, "D050000L"},
};

// The standard faces straight from the folder the font packages install them in, without the
// font configuration: reading it costs every process several milliseconds, and most documents
// that need a substitute need only these. Empty when the file is not there.
CFX_FontMapper::Match StandardFaceFromFolder(const StandardFace& face) {
    CFX_FontMapper::Match match;
    const char* dataDirs = getenv("XDG_DATA_DIRS");
    // Unset and empty both mean the default list that the XDG base directory specification gives.
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // After the last entry start becomes size + 1, which ends the loop. For "/a:/b" start takes
    // the values 0, 3 and 6.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        // Relative entries are skipped, as the XDG specification asks; they would depend on the
        // working directory.
        if (dir.empty() || dir[0] != '/')
            continue;
        const std::string path = dir + "/fonts/opentype/urw-base35/" + face.file + ".otf";
        // The first folder with a readable file wins, so earlier entries of the list take
        // precedence.
        if (access(path.c_str(), R_OK) != 0)
            continue;
        match.path = path.c_str();
        match.family = face.family;
        match.style = face.bold ? (face.italic ? "Bold Italic" : "Bold") : (face.italic ? "Italic" : "Regular");
        match.standardMetrics = true;
        break;
    }
    return match;
}

const StandardFace* FindStandardFace(const CFX_ByteString& name) {
    for (const StandardFace& f : kStandardFaces)
        if (name == f.standardName)
            return &f;
    return nullptr;
}

bool ContainsNoCase(const CFX_ByteString& hay, const char* needle) {
    CFX_ByteString h = hay;
    h.MakeLower();
    CFX_ByteString n(needle);
    n.MakeLower();
    return h.Find(n) >= 0;
}

// Guards g_SubstituteCache and g_SubstituteStore. FindSubstitute holds it through the whole
// search, so concurrent requests wait for each other instead of repeating a fontconfig query.
std::mutex g_MapperMutex;

// Family part of a font name: "Arial-BoldMT" → "Arial", "Verdana,Italic" → "Verdana".
CFX_ByteString FamilyPart(const CFX_ByteString& name) {
    CFX_ByteString family = name;
    FX_STRSIZE comma = family.Find(',');
    if (comma > 0)
        family = family.Left(comma);
    FX_STRSIZE dash = family.Find('-');
    if (dash > 0)
        family = family.Left(dash);
    // MT is removed before PS because it comes last: "TimesNewRomanPSMT" becomes "TimesNewRomanPS"
    // and then "TimesNewRoman". The length tests keep a name that is nothing but the suffix.
    if (family.GetLength() > 2 && family.Right(2) == "MT")
        family = family.Left(family.GetLength() - 2);
    if (family.GetLength() > 2 && family.Right(2) == "PS")
        family = family.Left(family.GetLength() - 2);
    return family;
}

// Characters a face must have to stand in for text of a CJK character set: kana for
// Japanese, simplified and traditional Han forms for Chinese, Hangul for Korean.
struct CharsetSample {
    // The language steers fontconfig's ranking, and the sample characters then check that the
    // chosen face really covers the script.
    int charset;
    const char* lang;
    uint32_t chars[3];
};
const CharsetSample kCJKSamples[] = {
    {FXFONT_SHIFTJIS_CHARSET, "ja", {0x3042, 0x30A2, 0x65E5}},
    {FXFONT_GB2312_CHARSET, "zh-cn", {0x4E2D, 0x56FD, 0x8FD9}},
    {FXFONT_CHINESEBIG5_CHARSET, "zh-tw", {0x4E2D, 0x570B, 0x9019}},
    {FXFONT_HANGUL_CHARSET, "ko", {0xAC00, 0xD55C, 0xAE00}},
};

// Null means that the charset is not one of the CJK sets, and the matching code then checks no
// coverage.
const CharsetSample* FindCJKSample(int charset) {
    for (const CharsetSample& s : kCJKSamples)
        if (s.charset == charset)
            return &s;
    return nullptr;
}

// Without a sample a font is accepted as it is; with one, it must have all three characters.
bool CoversSample(FcPattern* font, const CharsetSample* sample) {
    const FX_FontconfigApi* fc = FX_Fontconfig();
    if (!sample)
        return true;
    FcCharSet* charset = nullptr;
    if (fc->FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !charset)
        return false;
    for (uint32_t c : sample->chars)
        if (!fc->FcCharSetHasChar(charset, c))
            return false;
    return true;
}

// The file path is required. Index, family and style are optional and leave the defaults of *out
// in place when the pattern lacks them; the index picks a face within a collection file.
bool ReadMatch(FcPattern* match, CFX_FontMapper::Match* out) {
    const FX_FontconfigApi* fc = FX_Fontconfig();
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    FcChar8* style = nullptr;
    int index = 0;
    if (fc->FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file)
        return false;
    out->path = reinterpret_cast<const char*>(file);
    if (fc->FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        out->faceIndex = index;
    if (fc->FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
        out->family = reinterpret_cast<const char*>(fam);
    if (fc->FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch && style)
        out->style = reinterpret_cast<const char*>(style);
    return true;
}

// Asks fontconfig for the best scalable face and writes it to *out. Fontconfig answers with its
// nearest face even when the family is not installed, so true does not mean that the family was
// found; callers who care compare the names with SameFamily.
bool FcMatchFamily(FcConfig* config,
                   const CFX_ByteString& family,
                   const char* generic,
                   bool bold,
                   bool italic,
                   bool fixed,
                   const CharsetSample* sample,
                   CFX_FontMapper::Match* out) {
    const FX_FontconfigApi* fc = FX_Fontconfig();
    FcPattern* pat = fc->FcPatternCreate();
    if (!pat)
        return false;
    if (!family.IsEmpty())
        fc->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (generic)
        fc->FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    fc->FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc->FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (fixed)
        fc->FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    if (sample)
        fc->FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(sample->lang));
    fc->FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // The configuration's rules and then the defaults have to be applied before matching, since
    // FcFontMatch expects a completed pattern.
    fc->FcConfigSubstitute(config, pat, FcMatchPattern);
    fc->FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc->FcFontMatch(config, pat, &result);
    bool ok = false;
    if (match && CoversSample(match, sample)) {
        ok = ReadMatch(match, out);
    } else if (sample) {
        // The best match lacks the script (fontconfig weighs the family above the language):
        // take the best-ranked face that has its characters.
        FcFontSet* sorted = fc->FcFontSort(config, pat, FcFalse, nullptr, &result);
        // FcFalse above keeps faces that add no new characters in the list, so the first one that
        // covers the sample is the best ranked of them.
        for (int i = 0; sorted && i < sorted->nfont && !ok; ++i) {
            if (CoversSample(sorted->fonts[i], sample))
                ok = ReadMatch(sorted->fonts[i], out);
        }
        // The set owns its patterns and frees them with itself, while the result of FcFontMatch is
        // a separate pattern to be destroyed on its own.
        if (sorted)
            fc->FcFontSetDestroy(sorted);
    }
    if (match)
        fc->FcPatternDestroy(match);
    fc->FcPatternDestroy(pat);
    return ok;
}

// Ignores case, spaces, hyphens and underscores, so "TimesNewRoman" equals "Times New Roman". An
// empty name matches nothing, not even another empty one.
bool SameFamily(const CFX_ByteString& a, const CFX_ByteString& b) {
    auto squash = [](const CFX_ByteString& s) {
        std::string r;
        for (char c : s.str())
            if (c != ' ' && c != '-' && c != '_')
                r += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return r;
    };
    return !a.IsEmpty() && squash(a) == squash(b);
}

// The engine's font configuration, loaded on first use and released at exit. It is the engine's
// own, not the process's current one: fonts the program hands to the widget toolkit join the
// toolkit's configuration and must not change what the engine substitutes.
class SharedFontConfiguration {
public:
    ~SharedFontConfiguration() {
        if (m_Config)
            FX_Fontconfig()->FcConfigDestroy(m_Config);
    }
    FcConfig* Get() {
        // The load runs once even when several threads arrive together. If it gives no
        // configuration, the null is kept and not tried again.
        std::call_once(m_Once, [this] {
            if (const FX_FontconfigApi* fc = FX_Fontconfig())
                m_Config = fc->FcInitLoadConfigAndFonts();
        });
        return m_Config;
    }

private:
    std::once_flag m_Once;
    FcConfig* m_Config = nullptr;
};

SharedFontConfiguration g_SharedFontConfig;

// What an answer of the configuration depends on: the files it read, the font folders it
// scanned (missing ones included, so that creating one counts) and the user's configuration
// places, which it reads only when they exist.
std::vector<std::string> ConfigurationInputs(FcConfig* config) {
    std::vector<std::string> paths;
    const FX_FontconfigApi* fc = FX_Fontconfig();
    for (FcStrList* list : {fc->FcConfigGetConfigFiles(config), fc->FcConfigGetFontDirs(config)}) {
        if (!list)
            continue;
        // The strings belong to the list, so they are copied before FcStrListDone frees it.
        while (FcChar8* path = fc->FcStrListNext(list))
            paths.emplace_back(reinterpret_cast<const char*>(path));
        fc->FcStrListDone(list);
    }
    const char* home = getenv("HOME");
    const char* configHome = getenv("XDG_CONFIG_HOME");
    // An absolute XDG_CONFIG_HOME wins; otherwise .config under an absolute HOME is used. With
    // HOME=/home/u the first path added is /home/u/.config/fontconfig.
    std::string userConfig = configHome && configHome[0] == '/' ? std::string(configHome)
                             : home && home[0] == '/'           ? std::string(home) + "/.config"
                                                                : std::string();
    if (!userConfig.empty()) {
        paths.push_back(userConfig + "/fontconfig");
        paths.push_back(userConfig + "/fontconfig/fonts.conf");
        paths.push_back(userConfig + "/fontconfig/conf.d");
    }
    if (home && home[0] == '/') {
        paths.push_back(std::string(home) + "/.fonts.conf");
        paths.push_back(std::string(home) + "/.fonts.conf.d");
    }
    return paths;
}

// Answers of the configuration kept between processes; guarded by g_MapperMutex.
std::unique_ptr<CFX_SubstituteStore> g_SubstituteStore;
// Answers already given in this process; guarded by g_MapperMutex. An entry with an empty path
// records that the search found nothing.
std::map<CFX_ByteString, CFX_FontMapper::Match> g_SubstituteCache;

// The caller must hold g_MapperMutex. The default path is used unless SetSubstituteStore has put
// another store in place first.
CFX_SubstituteStore& SubstituteStore() {
    if (!g_SubstituteStore)
        g_SubstituteStore = std::make_unique<CFX_SubstituteStore>(CFX_SubstituteStore::DefaultPath());
    return *g_SubstituteStore;
}

}  // namespace

// Null when fontconfig or its configuration could not be loaded, so callers have to test it.
FcConfig* FX_SharedFontConfig() {
    return g_SharedFontConfig.Get();
}

// Removes the tag of an embedded subset, six capitals and a plus sign: "ABCDEF+Arial" becomes
// "Arial". A tag with nothing behind it is returned unchanged, so the result is not emptied.
CFX_ByteString CFX_FontMapper::StripSubsetTag(const CFX_ByteString& name) {
    if (name.GetLength() > 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6 && tag; ++i)
            tag = name[i] >= 'A' && name[i] <= 'Z';
        if (tag)
            return name.Mid(7);
    }
    return name;
}

// Maps a font name to one of the standard names: first the exact names, then the alias table, then
// the spellings below. An empty result means that the name stands for no standard font.
CFX_ByteString CFX_FontMapper::StandardFontName(const CFX_ByteString& input) {
    CFX_ByteString name = StripSubsetTag(input);
    if (FindStandardFace(name))
        return name;
    const char* alias = StandardFontAliasLookup(name.c_str());
    if (alias)
        return alias;
    // Common spellings the table leaves out.
    if (name == "Times" || name == "Times-Regular" || name == "TimesNewRomanPS-Roman")
        return "Times-Roman";
    if (name == "Courier-Italic")
        return "Courier-Oblique";
    if (name == "Courier-BoldItalic")
        return "Courier-BoldOblique";
    if (name == "Helvetica-Italic")
        return "Helvetica-Oblique";
    if (name == "Helvetica-BoldItalic")
        return "Helvetica-BoldOblique";
    if (name == "Times-Oblique")
        return "Times-Italic";
    if (name == "Times-BoldOblique")
        return "Times-BoldItalic";
    return CFX_ByteString();
}

// Finds an installed face for a font name and style, going from the cheapest source to the dearest
// and stopping at the first answer. Answers, failures included, are kept in the process cache
// under a key made of the stripped name and the derived style. A missing fontconfig configuration
// is the exception: it returns false, caches nothing and leaves *match alone.
bool CFX_FontMapper::FindSubstitute(const CFX_ByteString& rawName,
                                    bool trueType,
                                    int flags,
                                    int weight,
                                    int italicAngle,
                                    int charset,
                                    Match* match) {
    (void)trueType;
    CFX_ByteString name = StripSubsetTag(rawName);
    // Style comes from the weight, the descriptor flags or words in the name, whichever says so
    // first: "Arial-Black" is bold even with weight 400.
    bool bold = weight >= 600 || (flags & PDFFONT_FORCEBOLD) || ContainsNoCase(name, "bold") ||
                ContainsNoCase(name, "black") || ContainsNoCase(name, "heavy") ||
                ContainsNoCase(name, "semibold") || ContainsNoCase(name, "demi");
    bool italic = (flags & PDFFONT_ITALIC) || italicAngle != 0 || ContainsNoCase(name, "italic") ||
                  ContainsNoCase(name, "oblique");
    bool fixed = (flags & PDFFONT_FIXEDPITCH) != 0;
    bool serif = (flags & PDFFONT_SERIF) != 0;
    // The key holds the derived flags, not the raw values, so weights 700 and 900 share an answer,
    // as do subsets of one font with different tags. An input that comes to influence the search
    // must be added here, or requests that differ in it would share a wrong answer.
    CFX_ByteString key =
        CFX_ByteString::Format("%s|%d|%d|%d|%d|%d", name.c_str(), bold, italic, fixed, serif, charset);

    std::map<CFX_ByteString, Match>& cache = g_SubstituteCache;
    std::lock_guard<std::mutex> lock(g_MapperMutex);
    auto it = cache.find(key);
    if (it != cache.end()) {
        *match = it->second;
        // A remembered failure has an empty path and gives false without another search.
        return !match->path.IsEmpty();
    }
    Match result;
    bool found = false;
    const StandardFace* face = FindStandardFace(StandardFontName(name));
    if (face) {
        // Comes before the store and the configuration, so a standard font whose file is in the
        // folder needs neither. Such an answer goes to the process cache but not to the store.
        result = StandardFaceFromFolder(*face);
        if (!result.path.IsEmpty()) {
            cache.emplace(key, result);
            *match = result;
            return true;
        }
    }
    CFX_SubstituteStore::Answer stored;
    if (SubstituteStore().Lookup(key, &stored)) {
        // A stored failure becomes an empty Match, which keeps the cache's rule that an empty path
        // means not found.
        result = stored.found ? stored.match : Match();
        cache.emplace(key, result);
        *match = result;
        return stored.found;
    }
    FcConfig* config = FX_SharedFontConfig();
    if (!config)
        return false;
    if (face) {
        // A metric-compatible face for the standard 14, style from the standard name.
        const char* families[] = {face->family, face->fallback};
        for (const char* fam : families) {
            Match m;
            // SameFamily turns down the unrelated face that fontconfig offers when the family is
            // not installed, so that the fallback gets its turn.
            if (FcMatchFamily(config, fam, nullptr, face->bold, face->italic, false, nullptr, &m) &&
                SameFamily(m.family, fam)) {
                result = m;
                // Comparing pointers is enough, as the array holds the table's own pointers. It is
                // true for the first family alone, so LoadSubst scales a fallback face to the
                // document's widths.
                result.standardMetrics = fam == face->family;
                found = true;
                break;
            }
        }
    }
    // Falls back step by step: the named family, then for Latin charsets the standard families,
    // then a generic family, and for CJK text at last a face without the script. The first two
    // steps insist on the family name; the generic ones take whatever fontconfig offers.
    if (!found) {
        const CharsetSample* sample = FindCJKSample(charset);
        const char* generic = fixed ? "monospace" : serif ? "serif" : "sans-serif";
        CFX_ByteString family = FamilyPart(name);
        Match m;
        if (FcMatchFamily(config, family, nullptr, bold, italic, fixed, sample, &m) &&
            SameFamily(m.family, family)) {
            result = m;
            found = true;
        } else if (!sample && (charset == FXFONT_ANSI_CHARSET || charset == FXFONT_DEFAULT_CHARSET) &&
                   FcMatchFamily(config, fixed ? "Nimbus Mono PS" : serif ? "Nimbus Roman" : "Nimbus Sans", nullptr,
                                 bold, italic, fixed, nullptr, &m) &&
                   SameFamily(m.family, fixed ? "Nimbus Mono PS" : serif ? "Nimbus Roman" : "Nimbus Sans")) {
            // Unknown Latin fonts: the faces of the standard fonts in the requested style.
            result = m;
            found = true;
        } else if (FcMatchFamily(config, CFX_ByteString(), generic, bold, italic, fixed, sample, &m)) {
            result = m;
            found = true;
        } else if (sample &&
                   FcMatchFamily(config, CFX_ByteString(), generic, bold, italic, fixed, nullptr, &m)) {
            // No installed face has the script: any face still gives widths and Latin text.
            result = m;
            found = true;
        }
    }
    if (!found)
        result = Match();
    // Failures are remembered too. The inputs go along because installing a font or editing the
    // configuration can change the answer.
    SubstituteStore().Remember(key, {found, result}, ConfigurationInputs(config));
    cache.emplace(key, result);
    *match = result;
    return found;
}

void CFX_FontMapper::SetSubstituteStore(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_MapperMutex);
    g_SubstituteStore = std::make_unique<CFX_SubstituteStore>(path);
    // Cached answers may come from the previous store, so they are dropped and the next request
    // asks the new one.
    g_SubstituteCache.clear();
}
