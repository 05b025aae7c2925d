// Process-wide cache of glyph images for text drawing: coverage masks of glyphs rendered at
// one size and transform and at one of a few sub-pixel positions, and glyph outlines for the
// path routes. Entries are keyed by the font program's unique id, so a font that goes away
// never hands its glyphs to a later font; they age out. Bounded in bytes (least recently used
// entries go first) and safe to use from several render threads at once: the entries are spread
// over shards by key, each with its own lock and its own share of the byte limit, so threads
// drawing text at once seldom wait for one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_path.h"

class CFX_Font;

// An 8-bit coverage mask of one glyph. m_Left/m_Top place its top-left pixel relative to the
// whole device pixel that holds the glyph origin (after the sub-pixel shift).
struct CFX_GlyphBitmap {
    int m_Left = 0;
    int m_Top = 0;
    int m_Width = 0;
    int m_Height = 0;
    std::vector<uint8_t> m_Coverage;  // m_Width bytes per row, top row first
};

class CFX_GlyphCache {
public:
    // Sub-pixel positions per device pixel, horizontally and vertically.
    static constexpr int kSubPositions = 4;
    // Glyphs whose mask would be larger than this on either side are not cached.
    static constexpr int kMaxGlyphSide = 512;

    explicit CFX_GlyphCache(size_t maxBytes = kDefaultMaxBytes);
    ~CFX_GlyphCache();
    CFX_GlyphCache(const CFX_GlyphCache&) = delete;
    CFX_GlyphCache& operator=(const CFX_GlyphCache&) = delete;

    // The cache the renderer uses.
    static CFX_GlyphCache* GetInstance();

    // The coverage mask of a glyph drawn through glyphToDevice (1/1000 em, y up, to device
    // pixels, y down; the translation is ignored), shifted right by subX and down by subY
    // quarters of a pixel (0..kSubPositions-1). destWidth (1/1000 em, 0: none) scales the
    // glyph horizontally to that advance. The mask is made from the glyph's cached outline.
    // An empty mask for a blank or unknown glyph; null for glyphs too large to cache (the
    // caller draws their outline).
    std::shared_ptr<const CFX_GlyphBitmap> LoadGlyphBitmap(CFX_Font* font,
                                                           uint32_t glyph,
                                                           int destWidth,
                                                           const CFX_Matrix& glyphToDevice,
                                                           int subX,
                                                           int subY,
                                                           bool antiAlias);
    // The outline of a glyph in 1/1000 em (as CFX_Font::LoadGlyphPath); null for a blank glyph.
    std::shared_ptr<const CFX_PathData> LoadGlyphPath(CFX_Font* font, uint32_t glyph, int destWidth);

    size_t GetCachedBytes() const;
    size_t GetMaxBytes() const;
    // Shrinks the cache at once when the new limit is lower.
    void SetMaxBytes(size_t maxBytes);
    size_t CountEntries() const;
    void Clear();

    static constexpr size_t kDefaultMaxBytes = size_t(64) << 20;

private:
    struct Key {
        uint64_t fontId;
        uint32_t glyph;
        int32_t destWidth;
        float a, b, c, d;
        uint8_t subX, subY;
        uint8_t kind;  // 0 mask, 1 mono mask, 2 outline
        bool operator==(const Key& o) const;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        std::shared_ptr<const CFX_GlyphBitmap> bitmap;
        std::shared_ptr<const CFX_PathData> path;
        size_t bytes = 0;
    };
    using EntryList = std::list<Entry>;
    struct Shard {
        // Under lock.
        const Entry* Find(const Key& key);
        void Insert(Entry entry);
        void Trim();

        mutable std::mutex lock;
        EntryList entries;  // most recently used first
        std::unordered_map<Key, EntryList::iterator, KeyHash> index;
        size_t bytes = 0;
        size_t maxBytes = 0;
    };
    static constexpr size_t kShards = 16;

    Shard& ShardOf(const Key& key);

    std::array<Shard, kShards> m_Shards;
    mutable std::mutex m_LimitLock;  // held while the limit changes; taken before any shard's lock
    size_t m_MaxBytes;
};
