// Fonts of an XPS package (loaded with FreeType, obfuscated parts restored) and glyph runs.
#pragma once

#include <QByteArray>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "convert/xps/xpstypes.h"

class XpsPackage;
struct XpsDocument;

// Most glyphs one run may hold; the rest of a longer run is dropped.
constexpr int kXpsMaxGlyphs = 1000000;

struct XpsFont {
    int references = 1;
    QByteArray familyName;
    QByteArray name;
    FT_Face face = nullptr;
    float bbox[4] = {};
    QByteArray data;
    int cmapPlatform = -1, cmapEncoding = -1;

    void Release();
    int GlyphForChar(int code) const;
};

struct GlyphItem {
    float x, y, unused;
    int glyph;
    int code;
};

struct GlyphRun {
    XpsFont* font = nullptr;
    Matrix6 matrix;
    bool sideways = false;
    float size = 0;
    std::vector<GlyphItem> glyphs;
};

// Restores the first 32 bytes of an obfuscated font part named partName; data shorter than
// 32 bytes or a name without 32 hexadecimal digits is left as is.
void DeobfuscateFont(const QByteArray& partName, QByteArray* data);

// A font with one reference for the caller, or null.
XpsFont* FindOrLoadFont(const XpsPackage* package, XpsDocument* document, const QByteArray& base,
                        const char* fontUri);
GlyphRun LayoutGlyphs(XpsFont* font, float size, float originX, float originY, bool sideways, int bidiLevel,
                      const char* indices, const char* unicode);
Rect BoundGlyphRun(const GlyphRun& run, const Matrix6& ctm);
