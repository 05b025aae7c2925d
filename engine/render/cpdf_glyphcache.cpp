/*
 * Caches glyph outlines and the coverage masks rasterised from them, shared between threads.
 * Entries are spread by key hash over shards, each with its own lock, a list in order of use, an
 * index into that list and a share of the byte budget. A bitmap request looks in its shard, on a
 * miss gets the outline through LoadGlyphPath, rasterises it with FreeType and stores the mask.
 * Loading and rasterising happen with no shard lock held. Results are shared pointers, so eviction
 * does not invalidate what a caller holds.
 */
#include "engine/render/cpdf_glyphcache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/font/cfx_font.h"

namespace {

size_t PathBytes(const CFX_PathData& path) {
    return sizeof(CFX_PathData) + static_cast<size_t>(path.GetPointCount()) * 12;
}

// A FreeType library of the cache's own for rasterising, one per thread: a library must not be
// used by two threads at once.
struct RasterLibrary {
    FT_Library library = nullptr;
    ~RasterLibrary() {
        if (library)
            FT_Done_FreeType(library);
    }
};

// Rasterises a glyph outline (1/1000 em, y up) through m (to device pixels, y down) shifted
// by the sub-pixel position. Null when the outline is too large; an empty mask for a blank
// glyph.
std::shared_ptr<CFX_GlyphBitmap> RasterizePath(const CFX_PathData* path,
                                               const CFX_Matrix& m,
                                               int subX,
                                               int subY,
                                               bool antiAlias) {
    auto bitmap = std::make_shared<CFX_GlyphBitmap>();
    const int n = path ? path->GetPointCount() : 0;
    if (n == 0)
        return bitmap;
    // FT_Outline is filled with short counts and contour indices below, so the point count must
    // stay within that type.
    if (n > 32000)
        return nullptr;
    const float step = 1.0f / CFX_GlyphCache::kSubPositions;
    const float dx = subX * step, dy = subY * step;
    std::vector<FT_Vector> points(static_cast<size_t>(n));
    std::vector<char> tags(static_cast<size_t>(n));
    std::vector<short> contours;
    const FX_PATHPOINT* src = path->GetPoints();
    for (int i = 0; i < n; ++i) {
        const float x = src[i].m_PointX, y = src[i].m_PointY;
        // Only the linear part of the matrix is used; its translation is ignored, so one mask
        // serves every position with the same sub-pixel offset.
        const float devX = m.a * x + m.c * y + dx;
        const float devY = m.b * x + m.d * y + dy;
        // Keeps the conversion to fixed point in range: 1e5 pixels times 64 is 6.4 million, which
        // fits a 32-bit FT_Pos.
        if (!std::isfinite(devX) || !std::isfinite(devY) || std::fabs(devX) > 1e5f || std::fabs(devY) > 1e5f)
            return nullptr;
        // FreeType takes 26.6 fixed point, so 1.5 pixels become 96. y is negated because its
        // outlines have y pointing up.
        points[size_t(i)].x = static_cast<FT_Pos>(std::lround(devX * 64));
        points[size_t(i)].y = static_cast<FT_Pos>(std::lround(-devY * 64));
        const int type = src[i].m_Flag & FXPT_TYPE;
        // A new subpath ends the previous contour at the point before it. The last contour has no
        // successor and is closed after the loop.
        if (type == FXPT_MOVETO && i > 0)
            contours.push_back(static_cast<short>(i - 1));
        // Bezier points come in threes: two controls, then the end point.
        bool control = false;
        if (type == FXPT_BEZIERTO) {
            int k = 0;
            for (int j = i; j >= 0 && (src[j].m_Flag & FXPT_TYPE) == FXPT_BEZIERTO; --j)
                ++k;
            // k counts the Bezier points up to and including this one: 1 and 2 are controls, 3 is
            // an end point, and 4 starts the next curve.
            control = k % 3 != 0;
        }
        tags[size_t(i)] = control ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON;
    }
    contours.push_back(static_cast<short>(n - 1));
    FT_Outline outline;
    std::memset(&outline, 0, sizeof(outline));
    outline.n_points = static_cast<short>(n);
    outline.n_contours = static_cast<short>(contours.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = contours.data();
    outline.flags = FT_OUTLINE_NONE;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Rounds outwards to whole pixels: xMin = -10 gives -1 and xMax = 70 gives 2, so the mask is 3
    // wide. The box covers the control points too, so it may be larger than the shape.
    long xMin = box.xMin >> 6, yMin = box.yMin >> 6;
    long xMax = (box.xMax + 63) >> 6, yMax = (box.yMax + 63) >> 6;
    long w = xMax - xMin, h = yMax - yMin;
    if (w <= 0 || h <= 0)
        return bitmap;
    if (w > CFX_GlyphCache::kMaxGlyphSide || h > CFX_GlyphCache::kMaxGlyphSide)
        return nullptr;
    // Shifts by whole pixels only, which keeps the sub-pixel offset within the mask.
    FT_Outline_Translate(&outline, -xMin * 64, -yMin * 64);
    bitmap->m_Left = static_cast<int>(xMin);
    // Back to y pointing down: the top row is the negated upper edge. The positive pitch below
    // makes the first row of the buffer that top row.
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
    thread_local RasterLibrary raster;
    // Created on a thread's first use. After a failure the pointer stays null, so the next call
    // tries again.
    if (!raster.library && FT_Init_FreeType(&raster.library) != 0)
        raster.library = nullptr;
    if (!raster.library || FT_Outline_Get_Bitmap(raster.library, &outline, &target) != 0)
        return nullptr;
    // Turns grey coverage into black and white: a pixel is set when about half of it is covered.
    if (!antiAlias) {
        for (uint8_t& c : bitmap->m_Coverage)
            c = c >= 128 ? 255 : 0;
    }
    return bitmap;
}

}  // namespace

// A field added to Key must be compared here and mixed into the hash if it affects the result;
// otherwise different glyph images would share an entry.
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
    // The three small fields are packed into separate bytes: subX 1, subY 2 and kind 1 give 66049.
    h = mix(h, uint64_t(k.subX) | uint64_t(k.subY) << 8 | uint64_t(k.kind) << 16);
    return h;
}

CFX_GlyphCache::CFX_GlyphCache(size_t maxBytes) : m_MaxBytes(maxBytes) {
    // Equal shares, rounded down. An entry larger than its shard's share cannot stay cached, even
    // while other shards are empty.
    for (Shard& shard : m_Shards)
        shard.maxBytes = maxBytes / kShards;
}

CFX_GlyphCache::~CFX_GlyphCache() {
    // Each shard is emptied under its lock: the render threads that filled it, done by now,
    // handed it over through that lock, which is what the thread checkers see of it.
    for (Shard& shard : m_Shards) {
        std::lock_guard<std::mutex> hold(shard.lock);
        shard.index.clear();
        shard.entries.clear();
        shard.bytes = 0;
    }
}

CFX_GlyphCache* CFX_GlyphCache::GetInstance() {
    static CFX_GlyphCache cache;
    return &cache;
}

CFX_GlyphCache::Shard& CFX_GlyphCache::ShardOf(const Key& key) {
    // From the high bits: the index's buckets use the low ones.
    const size_t h = KeyHash()(key);
    return m_Shards[((h >> 40) ^ (h >> 20)) % kShards];
}

// Call with the shard's lock held, and copy what is needed from the entry before releasing it, as
// another thread may then evict it. A hit moves the entry to the front; splice relinks the node,
// so the iterators in the index stay valid.
const CFX_GlyphCache::Entry* CFX_GlyphCache::Shard::Find(const Key& key) {
    auto it = index.find(key);
    if (it == index.end())
        return nullptr;
    entries.splice(entries.begin(), entries, it->second);
    return &*it->second;
}

void CFX_GlyphCache::Shard::Insert(Entry entry) {
    auto it = index.find(entry.key);
    if (it != index.end())
        return;  // another thread made it meanwhile
    // Adds an allowance for bookkeeping and stores the sum in the entry, so that Trim later
    // subtracts exactly what was added here.
    entry.bytes += sizeof(Entry) + 64;
    bytes += entry.bytes;
    entries.push_front(std::move(entry));
    index.emplace(entries.front().key, entries.begin());
    // The new entry is at the front and so goes last, but it goes too if it alone exceeds the
    // limit. The caller still has its own pointer to the result.
    Trim();
}

void CFX_GlyphCache::Shard::Trim() {
    while (bytes > maxBytes && !entries.empty()) {
        const Entry& last = entries.back();
        bytes -= last.bytes;
        // The index entry must go first, since last refers into the list node that pop_back
        // destroys.
        index.erase(last.key);
        entries.pop_back();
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
    // Clamps to the existing sub-positions before the values are narrowed to bytes for the key.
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
    Shard& shard = ShardOf(key);
    {
        // This lock must end before LoadGlyphPath, which may pick the same shard: std::mutex is
        // not recursive and the thread would deadlock. Two threads may therefore rasterise the
        // same glyph; Insert keeps the first.
        std::lock_guard<std::mutex> lock(shard.lock);
        if (const Entry* e = shard.Find(key))
            return e->bitmap;
    }
    // From the cached outline: no glyph loading per size and position.
    std::shared_ptr<const CFX_PathData> path = LoadGlyphPath(font, glyph, destWidth);
    // A glyph without an outline gives an empty mask, not null, so blank glyphs are cached as
    // well.
    std::shared_ptr<const CFX_GlyphBitmap> bitmap = RasterizePath(path.get(), m, subX, subY, antiAlias);
    if (!bitmap)
        return nullptr;  // too large: not cached, the caller draws the outline
    Entry entry;
    entry.key = key;
    entry.bitmap = bitmap;
    entry.bytes = sizeof(CFX_GlyphBitmap) + bitmap->m_Coverage.size();
    std::lock_guard<std::mutex> lock(shard.lock);
    shard.Insert(std::move(entry));
    return bitmap;
}

std::shared_ptr<const CFX_PathData> CFX_GlyphCache::LoadGlyphPath(CFX_Font* font,
                                                                  uint32_t glyph,
                                                                  int destWidth) {
    if (!font || !font->GetFace())
        return nullptr;
    // The outline does not depend on matrix or sub-pixel position, so those fields are zero and
    // all sizes share one entry. Kind 2 keeps it apart from the bitmap kinds 0 and 1.
    Key key{font->GetUniqueId(), glyph, destWidth, 0, 0, 0, 0, 0, 0, 2};
    Shard& shard = ShardOf(key);
    {
        std::lock_guard<std::mutex> lock(shard.lock);
        if (const Entry* e = shard.Find(key))
            return e->path;
    }
    std::shared_ptr<const CFX_PathData> path(font->LoadGlyphPath(glyph, destWidth));
    Entry entry;
    entry.key = key;
    entry.path = path;
    // A null outline is stored too. Find then returns an entry whose path is null, so the font is
    // not asked again for that glyph.
    entry.bytes = path ? PathBytes(*path) : 0;
    std::lock_guard<std::mutex> lock(shard.lock);
    shard.Insert(std::move(entry));
    return path;
}

// Locks one shard at a time, so while other threads are working the sum may not match any single
// moment.
size_t CFX_GlyphCache::GetCachedBytes() const {
    size_t total = 0;
    for (const Shard& shard : m_Shards) {
        std::lock_guard<std::mutex> lock(shard.lock);
        total += shard.bytes;
    }
    return total;
}

size_t CFX_GlyphCache::GetMaxBytes() const {
    std::lock_guard<std::mutex> lock(m_LimitLock);
    return m_MaxBytes;
}

void CFX_GlyphCache::SetMaxBytes(size_t maxBytes) {
    // Held for the whole loop so that two concurrent calls cannot leave shards with different
    // limits. The order is limit lock, then shard lock; taking them the other way round elsewhere
    // could deadlock.
    std::lock_guard<std::mutex> limitLock(m_LimitLock);
    m_MaxBytes = maxBytes;
    for (Shard& shard : m_Shards) {
        std::lock_guard<std::mutex> lock(shard.lock);
        shard.maxBytes = maxBytes / kShards;
        // A lower limit takes effect at once; with 0 each later entry is evicted as soon as it is
        // inserted.
        shard.Trim();
    }
}

size_t CFX_GlyphCache::CountEntries() const {
    size_t total = 0;
    for (const Shard& shard : m_Shards) {
        std::lock_guard<std::mutex> lock(shard.lock);
        total += shard.entries.size();
    }
    return total;
}

// The limits stay in force, and the cache fills again with later requests.
void CFX_GlyphCache::Clear() {
    for (Shard& shard : m_Shards) {
        std::lock_guard<std::mutex> lock(shard.lock);
        shard.entries.clear();
        shard.index.clear();
        shard.bytes = 0;
    }
}
