#include "convert/xps/xpsfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include FT_ADVANCES_H

#include "convert/xps/xpspackage.h"
#include "convert/xps/xpsvalues.h"

namespace {

// Created when the first font is opened and destroyed with the last open face. g_Faces counts the
// faces open across all documents, so one document's last Release does not pull the library from
// under another's fonts.
FT_Library g_Library = nullptr;
int g_Faces = 0;

}  // namespace

// Gives up one reference. The holder must not touch the font afterwards, since the last call
// deletes it.
void XpsFont::Release() {
    if (--references > 0)
        return;
    // The face is closed before the object is deleted because FreeType reads from the bytes in
    // data until FT_Done_Face returns.
    if (face) {
        FT_Done_Face(face);
        if (--g_Faces == 0) {
            FT_Done_FreeType(g_Library);
            g_Library = nullptr;
        }
    }
    delete this;
}

// Glyph 0 means that the charmap has no such character. Symbol fonts (platform 3, encoding 0)
// commonly keep their characters at 0xF000 and up, so 'A' (0x41) is tried again as 0xF041.
int XpsFont::GlyphForChar(int code) const {
    int g = int(FT_Get_Char_Index(face, FT_ULong(code)));
    if (g == 0 && cmapPlatform == 3 && cmapEncoding == 0)
        g = int(FT_Get_Char_Index(face, FT_ULong(code | 0xF000)));
    return g;
}

void DeobfuscateFont(const QByteArray& partName, QByteArray* data) {
    const QByteArray file = partName.mid(partName.lastIndexOf('/') + 1);
    QByteArray digits;
    // Hyphens and other characters are passed over. Stopping at 32 digits keeps the letters d and
    // f of an .odttf suffix out of the key.
    for (char c : file) {
        if (isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        if (digits.size() == 32)
            break;
    }
    if (digits.size() != 32 || data->size() < 32)
        return;
    unsigned char key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = uchar(QByteArray::fromHex(digits.mid(2 * i, 2)).at(0));
    // The key runs backwards over the data: the first digit pair of the name is applied to bytes
    // 15 and 31, the last pair to bytes 0 and 16. As this is an XOR, a second call would undo the
    // first, so it must run once per load.
    for (int i = 0; i < 16; ++i) {
        (*data)[i] = char((*data)[i] ^ key[15 - i]);
        (*data)[i + 16] = char((*data)[i + 16] ^ key[15 - i]);
    }
}

XpsFont* FindOrLoadFont(const XpsPackage* package, XpsDocument* doc, const QByteArray& base, const char* uri) {
    QByteArray name = ResolvePartName(base, uri);
    int faceIndex = 0;
    const int hash = name.lastIndexOf('#');
    // A fragment selects a face within a font collection: "fonts/a.ttc#1" reads the part
    // fonts/a.ttc and opens face 1. A negative number falls back to face 0.
    if (hash >= 0) {
        faceIndex = std::max(0, ReadWholeNumber(name.constData() + hash + 1));
        name.truncate(hash);
    }
    // Part names are compared without regard to case. A hit costs no parsing; it only adds the
    // caller's reference.
    for (auto& entry : doc->fonts)
        if (entry.first.toLower() == name.toLower()) {
            ++entry.second->references;
            return entry.second;
        }
    QByteArray data = package->ReadPartBytes(name);
    if (data.isEmpty())
        return nullptr;
    if (name.contains(".odttf") || name.contains(".ODTTF"))
        DeobfuscateFont(name, &data);
    if (!g_Library && FT_Init_FreeType(&g_Library) != 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(g_Library, reinterpret_cast<const FT_Byte*>(data.constData()), FT_Long(data.size()),
                           faceIndex, &face) != 0) {
        // With no face open, nothing would later free a library that was just initialised, so it
        // is closed here.
        if (g_Faces == 0) {
            FT_Done_FreeType(g_Library);
            g_Library = nullptr;
        }
        return nullptr;
    }
    ++g_Faces;
    XpsFont* font = new XpsFont;
    font->face = face;
    font->data = data;  // FreeType reads from these bytes; QByteArray shares, never moves them
    font->name = name.left(kXpsMaxNameLength);
    font->familyName = QByteArray(face->family_name ? face->family_name : "NULL").left(31);
    // A face without units per em cannot be measured: not used.
    if (face->units_per_EM == 0 || !FT_IS_SCALABLE(face)) {
        // The font holds only its initial reference at this point, so this closes the face,
        // corrects g_Faces and deletes the object.
        font->Release();
        return nullptr;
    }
    // The box is kept in thousandths of an em whatever the font's own grid: with 2048 units per
    // em, an xMin of -1024 becomes -500.
    const int upem = face->units_per_EM;
    font->bbox[0] = float(face->bbox.xMin * 1000 / upem);
    font->bbox[1] = float(face->bbox.yMin * 1000 / upem);
    font->bbox[2] = float(face->bbox.xMax * 1000 / upem);
    font->bbox[3] = float(face->bbox.yMax * 1000 / upem);
    // Charmaps in order of preference: full Unicode, then the basic plane, the older East Asian
    // encodings, symbol, and last Macintosh Roman. If none is present, cmapPlatform stays -1 and
    // the face keeps the charmap FreeType selected when opening it.
    static const int order[][2] = {{3, 10}, {3, 1}, {3, 5}, {3, 4}, {3, 3}, {3, 2}, {3, 0}, {1, 0}};
    bool chosen = false;
    for (const auto& pe : order) {
        for (int i = 0; i < face->num_charmaps && !chosen; ++i) {
            FT_CharMap cm = face->charmaps[i];
            if (cm->platform_id == pe[0] && cm->encoding_id == pe[1]) {
                FT_Set_Charmap(face, cm);
                font->cmapPlatform = pe[0];
                font->cmapEncoding = pe[1];
                chosen = true;
            }
        }
        if (chosen)
            break;
    }
    doc->fonts.insert(doc->fonts.begin(), {name, font});
    // The list in the document owns one reference and the caller the other, so a new font leaves
    // here with two.
    ++font->references;
    return font;
}

namespace {

// Decodes one character and advances p by at least one byte, which the callers' loops rely on. p
// must be before end. A bad lead byte, a truncated sequence or a wrong continuation byte yields
// 0xFFFD and skips a single byte, so decoding resumes at the very next one.
int DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned c = *p;
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || end - p <= n) {
        ++p;
        return n == 0 ? int(c) : 0xFFFD;
    }
    unsigned cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += n + 1;
    return int(cp);
}

bool IsIndexNumberChar(char c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'e' || c == 'E';
}

// Reads a number run at *p (cut to 63 characters); false and nothing consumed when empty.
bool ReadIndexNumber(const char*& p, float* value) {
    const char* s = p;
    while (*p && IsIndexNumberChar(*p))
        ++p;
    if (p == s)
        return false;
    const std::string run(s, std::min<size_t>(size_t(p - s), 63));
    *value = ReadNumber(run.c_str());
    return true;
}

}  // namespace

// Builds the glyph list by handling one cluster per pass until both strings are used up. Either
// string may be null: without indices the glyphs come from the text through the charmap, without
// text they come from the indices.
GlyphRun LayoutGlyphs(XpsFont* font, float size, float originX, float originY, bool sideways, int bidiLevel,
                      const char* indices, const char* unicode) {
    GlyphRun run;
    run.font = font;
    run.sideways = sideways;
    run.size = size;
    if (sideways)
        run.matrix = Matrix6::Scale(-size, size).Then(Matrix6{0, 1, -1, 0, 0, 0});
    else
        run.matrix = Matrix6::Scale(size, -size);
    FT_Face face = font->face;
    const float upem = float(face->units_per_EM);
    const float ascender = face->ascender / upem;
    // A leading "{}" is the markup escape for text that begins with a brace and is not itself
    // drawn.
    if (unicode && unicode[0] == '{' && unicode[1] == '}')
        unicode += 2;
    const unsigned char* us = reinterpret_cast<const unsigned char*>(unicode ? unicode : "");
    const unsigned char* usEnd = us + strlen(reinterpret_cast<const char*>(us));
    const char* is = indices ? indices : "";
    float x = originX;
    while ((us < usEnd || *is) && int(run.glyphs.size()) < kXpsMaxGlyphs) {
        const unsigned char* usBefore = us;
        const char* isBefore = is;
        // Question mark, used for the charmap lookup when the text has run out but entries in
        // indices remain.
        int code = 63;
        int codeCount = 1, glyphCount = 1;
        // A cluster prefix "(2:1)" maps two characters to one glyph, "(1:2)" one character to two
        // glyphs. The counts are capped while being read so that long digit strings cannot
        // overflow.
        if (*is == '(') {
            ++is;
            codeCount = 0;
            while (*is >= '0' && *is <= '9')
                codeCount = std::min(codeCount * 10 + (*is++ - '0'), 100000);
            if (*is == ':') {
                ++is;
                glyphCount = 0;
                while (*is >= '0' && *is <= '9')
                    glyphCount = std::min(glyphCount * 10 + (*is++ - '0'), 100000);
            }
            if (*is == ')')
                ++is;
        }
        codeCount = std::max(1, codeCount);
        glyphCount = std::max(1, glyphCount);
        // After a cluster of several characters, code holds the last one, and each glyph of the
        // cluster is recorded with it.
        for (int i = 0; i < codeCount && us < usEnd; ++i)
            code = DecodeUtf8(us, usEnd);
        for (int g = 0; g < glyphCount && int(run.glyphs.size()) < kXpsMaxGlyphs; ++g) {
            int glyph;
            if (*is >= '0' && *is <= '9') {
                long id = 0;
                while (*is >= '0' && *is <= '9')
                    id = std::min<long>(id * 10 + (*is++ - '0'), 0x7FFFFFFF);
                glyph = int(id);
            } else {
                glyph = font->GlyphForChar(code);
            }
            FT_Fixed h = 0, v = 0;
            FT_Get_Advance(face, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM, &h);
            FT_Get_Advance(face, FT_UInt(glyph),
                           FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_VERTICAL_LAYOUT,
                           &v);
            const float hadv = h / upem, vadv = v / upem;
            float advance = sideways ? vadv * 100 : hadv * 100;
            if (bidiLevel & 1)
                advance = -advance;
            float u = 0, vv = 0;
            if (*is) {
                // The optional fields are advance, u and v offset in hundredths of an em. An empty
                // field keeps its default: "20,,5" takes glyph 20 with the font's own advance and
                // a u offset of 5.
                float* fields[3] = {&advance, &u, &vv};
                for (int k = 0; k < 3 && *is == ','; ++k) {
                    ++is;
                    ReadIndexNumber(is, fields[k]);
                }
                if (*is == ';')
                    ++is;
            }
            // Right-to-left glyphs extend to the left of the pen, so the origin moves back by the
            // glyph's width: a width of 0.5 em gives -50, which is 5 units at size 10.
            if (bidiLevel & 1)
                u = -hadv * 100 - u;
            u *= 0.01f * size;
            vv *= 0.01f * size;
            GlyphItem item{0, 0, 0, glyph, code};
            if (sideways) {
                // A sideways glyph is shifted along the line by the ascender and centred across it
                // by half its horizontal advance.
                item.x = x + u + ascender * size;
                item.y = originY - vv + hadv * 0.5f * size;
            } else {
                item.x = x + u;
                item.y = originY - vv;
            }
            run.glyphs.push_back(item);
            x += advance * 0.01f * size;
        }
        // A character of Indices that no step consumes is skipped, so the layout always ends.
        if (us == usBefore && is == isBefore) {
            if (*is)
                ++is;
            else
                break;
        }
    }
    return run;
}

// Estimates a box around the run from the glyph origins and the font's overall box, not from the
// individual outlines, so it is a generous bound. An empty run gives a default Rect, and its font
// is not touched.
Rect BoundGlyphRun(const GlyphRun& run, const Matrix6& ctm) {
    if (run.glyphs.empty())
        return Rect();
    Rect box{run.glyphs[0].x, run.glyphs[0].y, run.glyphs[0].x, run.glyphs[0].y};
    for (const GlyphItem& g : run.glyphs) {
        box.x0 = std::min(box.x0, g.x);
        box.y0 = std::min(box.y0, g.y);
        box.x1 = std::max(box.x1, g.x);
        box.y1 = std::max(box.y1, g.y);
    }
    box = box.Transformed(ctm);
    Matrix6 fm = run.matrix.Then(ctm);
    // The origins already carry the position; the font box must contribute only its extent.
    fm.e = fm.f = 0;
    Rect font = Rect{run.font->bbox[0] * 0.001f, run.font->bbox[1] * 0.001f, run.font->bbox[2] * 0.001f,
                     run.font->bbox[3] * 0.001f}
                    .Transformed(fm);
    // Fonts may leave edges of their box at zero, so such an edge is given 5 units of room.
    if (font.x0 == 0)
        font.x0 = -5;
    if (font.y0 == 0)
        font.y0 = -5;
    if (font.x1 == 0)
        font.x1 = 5;
    if (font.y1 == 0)
        font.y1 = 5;
    Rect r;
    r.x0 = box.x0 + font.x0 - 2;
    r.x1 = box.x1 + font.x1 + 3;
    if (ctm.d > 0) {
        r.y0 = box.y0 + font.y0 - font.y1 - 2;
        r.y1 = box.y1 + font.y1 - font.y0 + 3;
    } else {
        r.y0 = box.y0 + 2 * font.y0 - 2;
        r.y1 = box.y1 + 2 * font.y1 + 3;
    }
    return r;
}
