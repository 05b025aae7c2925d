#include "engine/render/cpdf_glyphcache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/font/cfx_font.h"

namespace {

// The rasteriser belongs to FreeType's library object, which the faces share.
std::mutex g_RasterLock;

bool ValidGlyph(FT_Face face, uint32_t glyph) {
    if (!face)
        return false;
    if (glyph < static_cast<uint32_t>(face->num_glyphs))
        return true;
    return (face->face_flags & FT_FACE_FLAG_CID_KEYED) && glyph <= 0xFFFF;
}

FT_Fixed ToFixed(double v) {
    return static_cast<FT_Fixed>(std::lround(v * 65536.0));
}

size_t PathBytes(const CFX_PathData& path) {
    return sizeof(CFX_PathData) + static_cast<size_t>(path.GetPointCount()) * 12;
}

// Renders a glyph; null when it cannot be loaded or is too large.
std::shared_ptr<CFX_GlyphBitmap> RenderGlyph(CFX_Font* font,
                                             uint32_t glyph,
                                             int destWidth,
                                             const CFX_Matrix& m,
                                             int subX,
                                             int subY,
                                             bool antiAlias) {
    FT_Face face = font->GetFace();
    if (!ValidGlyph(face, glyph) || face->units_per_EM == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> faceLock(font->GetFaceLock());
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    auto bitmap = std::make_shared<CFX_GlyphBitmap>();
    if (slot->outline.n_points <= 0)
        return bitmap;
    // Font units to 1/1000 em, the advance scaling, then device pixels in 26.6 with y up (the
    // rasteriser's orientation).
    double unit = 1000.0 / face->units_per_EM;
    double sx = unit;
    if (destWidth > 0 && slot->metrics.horiAdvance > 0) {
        double own = static_cast<double>(slot->metrics.horiAdvance) * unit;
        if (own > 0 && std::fabs(own - destWidth) > 1)
            sx *= destWidth / own;
    }
    FT_Matrix fm;
    fm.xx = ToFixed(m.a * sx * 64);
    fm.xy = ToFixed(m.c * unit * 64);
    fm.yx = ToFixed(-m.b * sx * 64);
    fm.yy = ToFixed(-m.d * unit * 64);
    FT_Outline* outline = &slot->outline;
    FT_Outline_Transform(outline, &fm);
    const int step = 64 / CFX_GlyphCache::kSubPositions;
    FT_Outline_Translate(outline, subX * step, -subY * step);
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    long xMin = box.xMin >> 6, yMin = box.yMin >> 6;
    long xMax = (box.xMax + 63) >> 6, yMax = (box.yMax + 63) >> 6;
    long w = xMax - xMin, h = yMax - yMin;
    if (w <= 0 || h <= 0)
        return bitmap;
    if (w > CFX_GlyphCache::kMaxGlyphSide || h > CFX_GlyphCache::kMaxGlyphSide)
        return nullptr;
    FT_Outline_Translate(outline, -xMin * 64, -yMin * 64);
    bitmap->m_Left = static_cast<int>(xMin);
    bitmap->m_Top = static_cast<int>(-yMax);
    bitmap->m_Width = static_cast<int>(w);
    bitmap->m_Height = static_cast<int>(h);
    bitmap->m_Coverage.assign(static_cast<size_t>(w * h), 0);
    FT_Bitmap target;
    std::memset(&target, 0, sizeof(target));
    target.rows = static_cast<unsigned>(h);
    target.width = static_cast<unsigned>(w);
    target.pitch = static_cast<int>(w);
    target.buffer = bitmap->m_Coverage.data();
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    target.num_grays = 256;
    {
        std::lock_guard<std::mutex> rasterLock(g_RasterLock);
        if (FT_Outline_Get_Bitmap(slot->library, outline, &target) != 0)
            return nullptr;
    }
    if (!antiAlias) {
        for (uint8_t& c : bitmap->m_Coverage)
            c = c >= 128 ? 255 : 0;
    }
    return bitmap;
}

}  // namespace

bool CFX_GlyphCache::Key::operator==(const Key& o) const {
    return fontId == o.fontId && glyph == o.glyph && destWidth == o.destWidth && a == o.a && b == o.b &&
           c == o.c && d == o.d && subX == o.subX && subY == o.subY && kind == o.kind;
}

size_t CFX_GlyphCache::KeyHash::operator()(const Key& k) const {
    auto mix = [](size_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull + (h >> 29); };
    uint32_t bits[4];
    std::memcpy(&bits[0], &k.a, 4);
    std::memcpy(&bits[1], &k.b, 4);
    std::memcpy(&bits[2], &k.c, 4);
    std::memcpy(&bits[3], &k.d, 4);
    size_t h = 0xcbf29ce484222325ull;
    h = mix(h, k.fontId);
    h = mix(h, k.glyph);
    h = mix(h, static_cast<uint32_t>(k.destWidth));
    for (uint32_t v : bits)
        h = mix(h, v);
    h = mix(h, uint64_t(k.subX) | uint64_t(k.subY) << 8 | uint64_t(k.kind) << 16);
    return h;
}

CFX_GlyphCache::CFX_GlyphCache(size_t maxBytes) : m_MaxBytes(maxBytes) {}

CFX_GlyphCache::~CFX_GlyphCache() = default;

CFX_GlyphCache* CFX_GlyphCache::GetInstance() {
    static CFX_GlyphCache cache;
    return &cache;
}

const CFX_GlyphCache::Entry* CFX_GlyphCache::Find(const Key& key) {
    auto it = m_Index.find(key);
    if (it == m_Index.end())
        return nullptr;
    m_Entries.splice(m_Entries.begin(), m_Entries, it->second);
    return &*it->second;
}

void CFX_GlyphCache::Insert(Entry entry) {
    auto it = m_Index.find(entry.key);
    if (it != m_Index.end())
        return;  // another thread made it meanwhile
    entry.bytes += sizeof(Entry) + 64;
    m_Bytes += entry.bytes;
    m_Entries.push_front(std::move(entry));
    m_Index.emplace(m_Entries.front().key, m_Entries.begin());
    Trim();
}

void CFX_GlyphCache::Trim() {
    while (m_Bytes > m_MaxBytes && !m_Entries.empty()) {
        const Entry& last = m_Entries.back();
        m_Bytes -= last.bytes;
        m_Index.erase(last.key);
        m_Entries.pop_back();
    }
}

std::shared_ptr<const CFX_GlyphBitmap> CFX_GlyphCache::LoadGlyphBitmap(CFX_Font* font,
                                                                       uint32_t glyph,
                                                                       int destWidth,
                                                                       const CFX_Matrix& m,
                                                                       int subX,
                                                                       int subY,
                                                                       bool antiAlias) {
    if (!font || !font->GetFace())
        return nullptr;
    subX = std::max(0, std::min(kSubPositions - 1, subX));
    subY = std::max(0, std::min(kSubPositions - 1, subY));
    Key key{font->GetUniqueId(),
            glyph,
            destWidth,
            m.a,
            m.b,
            m.c,
            m.d,
            static_cast<uint8_t>(subX),
            static_cast<uint8_t>(subY),
            static_cast<uint8_t>(antiAlias ? 0 : 1)};
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (const Entry* e = Find(key))
            return e->bitmap;
    }
    std::shared_ptr<const CFX_GlyphBitmap> bitmap =
        RenderGlyph(font, glyph, destWidth, m, subX, subY, antiAlias);
    if (!bitmap)
        return nullptr;  // too large or unloadable: not cached, the caller draws the outline
    Entry entry;
    entry.key = key;
    entry.bitmap = bitmap;
    entry.bytes = sizeof(CFX_GlyphBitmap) + bitmap->m_Coverage.size();
    std::lock_guard<std::mutex> lock(m_Lock);
    Insert(std::move(entry));
    return bitmap;
}

std::shared_ptr<const CFX_PathData> CFX_GlyphCache::LoadGlyphPath(CFX_Font* font,
                                                                  uint32_t glyph,
                                                                  int destWidth) {
    if (!font || !font->GetFace())
        return nullptr;
    Key key{font->GetUniqueId(), glyph, destWidth, 0, 0, 0, 0, 0, 0, 2};
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (const Entry* e = Find(key))
            return e->path;
    }
    std::shared_ptr<const CFX_PathData> path(font->LoadGlyphPath(glyph, destWidth));
    Entry entry;
    entry.key = key;
    entry.path = path;
    entry.bytes = path ? PathBytes(*path) : 0;
    std::lock_guard<std::mutex> lock(m_Lock);
    Insert(std::move(entry));
    return path;
}

size_t CFX_GlyphCache::GetCachedBytes() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Bytes;
}

size_t CFX_GlyphCache::GetMaxBytes() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_MaxBytes;
}

void CFX_GlyphCache::SetMaxBytes(size_t maxBytes) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_MaxBytes = maxBytes;
    Trim();
}

size_t CFX_GlyphCache::CountEntries() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries.size();
}

void CFX_GlyphCache::Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.clear();
    m_Index.clear();
    m_Bytes = 0;
}
