/*
 * Collects glyphs from one FreeType face and rewrites them as a small TrueType file, along with
 * the PDF width data and ToUnicode map that describe it. A glyph's position in m_Glyphs is its id
 * in the new font, and m_Unicodes and m_Widths are indexed by that same position. In ToTrueType an
 * outline or bitmap becomes a QPainterPath, then quadratic points on a 2048-unit em, then glyf
 * bytes, and last a table in the assembled file. ToTrueType also fills m_Widths, so it has to run
 * before the width methods; the ToUnicode map needs just the glyph and Unicode lists. Faces with
 * CFF outlines are turned down with an empty result.
 */
#include "engine_ext/fonts/qfontsubset.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include FT_OUTLINE_H

#include "engine/core/fx_round.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_number.h"

namespace {

// The casts through uint8_t stop a char with its top bit set from sign-extending over the other
// bytes. The first letter lands in the highest byte, so 'head' gives 0x68656164 and comparing tags
// as numbers sorts them alphabetically.
constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

// Keeps the low 16 bits, high byte first, so signed and unsigned fields can share it: -2 is
// written as FF FE, and 65535 as FF FF.
void Put16(QByteArray& out, int v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void Put32(QByteArray& out, uint32_t v) {
    out.append(char((v >> 24) & 0xFF));
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// Sums the data as big-endian 32-bit words modulo 2^32, treating bytes past the end as zero. The
// bytes 00 01 00 00 01 give 0x00010000 + 0x01000000 = 0x01010000, the same sum as after padding,
// so tables can be summed before they are padded.
uint32_t Checksum(const QByteArray& data) {
    uint32_t sum = 0;
    const int n = data.size();
    for (int i = 0; i < n; i += 4) {
        uint32_t word = 0;
        for (int k = 0; k < 4; ++k) {
            word <<= 8;
            if (i + k < n)
                word |= uint8_t(data[i + k]);
        }
        sum += word;
    }
    return sum;
}

// Holds an absolute position at first; EncodeRelativePoints later overwrites x and y with the
// distance from the previous point. Equality looks at the position and ignores onCurve.
struct TTPoint {
    int x = 0;
    int y = 0;
    bool onCurve = true;
    bool operator==(const TTPoint& o) const { return x == o.x && y == o.y; }
};

struct IPoint {
    int x;
    int y;
};

// The right shift rounds toward minus infinity, so halving -3 gives -2 where a division would give
// -1.
IPoint Half(IPoint p) {
    return {p.x >> 1, p.y >> 1};
}
IPoint Add(IPoint a, IPoint b) {
    return {a.x + b.x, a.y + b.y};
}
IPoint Sub(IPoint a, IPoint b) {
    return {a.x - b.x, a.y - b.y};
}
// The tolerance is three units on the 2048-unit em. It decides both when a cubic is flat enough to
// become one quadratic and when an on-curve point may be left out.
bool Near(IPoint a, IPoint b) {
    return std::abs(a.x - b.x) <= 3 && std::abs(a.y - b.y) <= 3;
}

// One glyph ready for the tables. Metrics and bounds are in 2048ths of the em, and data is the
// unpadded glyf entry. A glyph without an outline keeps empty data and zero bounds but still
// carries its advance and bearing.
struct GlyphRecord {
    int index = 0;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int advanceWidth = 0;
    int lsb = 0;
    int numContours = 0;
    int numPoints = 0;
    QByteArray data;
};

struct FontTable {
    uint32_t tag;
    QByteArray data;
};

// Closes the contour that runs from `first` to the end of points.
void CloseContour(std::vector<TTPoint>& points, std::vector<int>& ends) {
    const int first = ends.empty() ? 0 : ends.back() + 1;
    // A contour that gained no points adds no end index, so ends stays strictly increasing.
    if (int(points.size()) <= first)
        return;
    // TrueType joins the last point to the first by itself, so a repeated start point is dropped.
    // A contour made of a single point is kept.
    if (int(points.size()) - 1 > first && points.back() == points[first])
        points.pop_back();
    ends.push_back(int(points.size()) - 1);
}

// Converts a path with y pointing down into TrueType points with y pointing up, replacing cubic
// curves with chains of quadratics. The subpaths are expected to be closed.
void PathToTrueTypePoints(const QPainterPath& path,
                          int em,
                          std::vector<TTPoint>& points,
                          std::vector<int>& ends) {
    auto conv = [em](double x, double y) {
        // Scales to the 2048 grid and flips y. With an em of 1000, a y of -700 becomes 700 * 2.048
        // = 1433.6, rounded to 1434.
        return IPoint{FXSYS_RoundHalfUp(x * 2048.0 / em), FXSYS_RoundHalfUp(-y * 2048.0 / em)};
    };
    const int count = path.elementCount();
    // The last element is not visited on its own. In a closed path it returns to the start of the
    // contour, which TrueType implies. A final curve begins two elements earlier, so it is still
    // converted in full.
    for (int i = 0; i < count - 1; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement: {
                if (i != 0)
                    CloseContour(points, ends);
                IPoint p = conv(e.x, e.y);
                points.push_back({p.x, p.y, true});
                break;
            }
            case QPainterPath::LineToElement: {
                IPoint p = conv(e.x, e.y);
                points.push_back({p.x, p.y, true});
                break;
            }
            case QPainterPath::CurveToElement: {
                if (i + 2 >= count || points.empty())
                    break;
                const QPainterPath::Element c2e = path.elementAt(i + 1);
                const QPainterPath::Element ende = path.elementAt(i + 2);
                IPoint end = conv(ende.x, ende.y);
                IPoint start{points.back().x, points.back().y};
                // The control points are stored from end to start. Segments in the list share
                // their joining point, so neighbours lie three entries apart and b can step from
                // one to the next by 3.
                std::vector<IPoint> list{end, conv(c2e.x, c2e.y), conv(e.x, e.y), start};
                bool reduce =
                    points.size() >= 2 && points.back().onCurve && !points[points.size() - 2].onCurve;
                // b points at the segment nearest the start of the curve that is still to be
                // written. A split moves it up to the new start half, and writing a segment moves
                // it down toward the end, so points come out in drawing order. The loop ends when
                // b drops below zero.
                int b = 0;
                while (b >= 0) {
                    IPoint* base = &list[b];
                    // Each end of the cubic suggests a quadratic control point: i1 is (3*c2 -
                    // end)/2 and i2 is (3*c1 - start)/2. For a cubic that is really a raised
                    // quadratic the two agree, so their distance measures the error of using one
                    // quadratic.
                    IPoint i1 = Add(base[1], Half(Sub(base[1], base[0])));
                    IPoint i2 = Add(base[2], Half(Sub(base[2], base[3])));
                    // Splitting stops at a fixed depth so that unusual coordinates cannot grow the list.
                    if (Near(i1, i2) || list.size() > 4096) {
                        // TrueType implies an on-curve point halfway between two off-curve points.
                        // If the point shared with the previous curve lies within tolerance of
                        // such a midpoint, it is removed and left to be implied. This is tested
                        // once, at the first segment written for the curve.
                        if (reduce) {
                            const TTPoint& prev = points[points.size() - 2];
                            IPoint m = Half(Add(IPoint{prev.x, prev.y}, base[2]));
                            if (Near(m, base[3]))
                                points.pop_back();
                            reduce = false;
                        }
                        IPoint off = Half(Add(i1, i2));
                        // Only the off-curve point is written here. The joints between split
                        // segments are left implied, and the true end of the curve is added once
                        // the loop is done.
                        points.push_back({off.x, off.y, false});
                        b -= 3;
                    } else {
                        // Split in half: [end, c, c, mid, c, c, start], then work on the start half.
                        IPoint p0 = base[3], p1 = base[2], p2 = base[1], p3 = base[0];
                        IPoint q0 = Half(Add(p0, p1)), q1 = Half(Add(p1, p2)), q2 = Half(Add(p2, p3));
                        IPoint r0 = Half(Add(q0, q1)), r1 = Half(Add(q1, q2));
                        IPoint mid = Half(Add(r0, r1));
                        std::vector<IPoint> seven{p3, q2, r1, mid, r0, q0, p0};
                        list.erase(list.begin() + b, list.begin() + b + 4);
                        // Four entries are replaced by seven, with mid shared by both halves. The
                        // outer points p0 and p3 stay in place, so neighbouring segments remain
                        // connected.
                        list.insert(list.begin() + b, seven.begin(), seven.end());
                        b += 3;
                    }
                }
                points.push_back({end.x, end.y, true});
                // Skips the two data elements already read as the second control point and the end
                // point.
                i += 2;
                break;
            }
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    CloseContour(points, ends);
}

// Turns points into deltas and flags; returns the number of coordinate bytes.
int EncodeRelativePoints(std::vector<TTPoint>& points, std::vector<uint8_t>& flags) {
    int bytes = 0;
    // The first point is measured from (0, 0), and the running position carries on across
    // contours, as the glyf format requires.
    int px = 0, py = 0;
    flags.clear();
    for (TTPoint& p : points) {
        int dx = p.x - px, dy = p.y - py;
        px = p.x;
        py = p.y;
        p.x = dx;
        p.y = dy;
        // Bit 0x01 marks an on-curve point. For x, 0x02 means one unsigned byte with 0x10 giving a
        // positive sign; without 0x02, 0x10 means the value is unchanged and takes no bytes. For y
        // the matching bits are 0x04 and 0x20. A dx of -40 gives 0x02 and the byte 40, while 300
        // sets neither bit and takes two bytes.
        uint8_t f = p.onCurve ? 0x01 : 0x00;
        if (dx == 0) {
            f |= 0x10;
        } else if (dx > 0 && dx <= 255) {
            f |= 0x12;
            bytes += 1;
        } else if (dx < 0 && dx >= -255) {
            f |= 0x02;
            bytes += 1;
        } else {
            bytes += 2;
        }
        if (dy == 0) {
            f |= 0x20;
        } else if (dy > 0 && dy <= 255) {
            f |= 0x24;
            bytes += 1;
        } else if (dy < 0 && dy >= -255) {
            f |= 0x04;
            bytes += 1;
        } else {
            bytes += 2;
        }
        flags.push_back(f);
    }
    return bytes;
}

GlyphRecord BuildGlyphRecord(int index, const QPainterPath& path, int advance, int lsb, int em) {
    GlyphRecord rec;
    rec.index = index;
    // Rescales from the face's em to 2048 units: an advance of 500 on an em of 1000 becomes 1024.
    rec.advanceWidth = FXSYS_RoundHalfUp(advance * 2048.0 / em);
    rec.lsb = FXSYS_RoundHalfUp(lsb * 2048.0 / em);
    if (path.elementCount() <= 1)
        return rec;
    std::vector<TTPoint> points;
    std::vector<int> ends;
    PathToTrueTypePoints(path, em, points, ends);
    if (points.empty() || ends.empty())
        return rec;
    // The bounds have to be taken before EncodeRelativePoints, which replaces the absolute
    // positions with deltas. They cover off-curve points as well.
    rec.xMin = rec.xMax = points[0].x;
    rec.yMin = rec.yMax = points[0].y;
    for (const TTPoint& p : points) {
        rec.xMin = std::min(rec.xMin, p.x);
        rec.xMax = std::max(rec.xMax, p.x);
        rec.yMin = std::min(rec.yMin, p.y);
        rec.yMax = std::max(rec.yMax, p.y);
    }
    std::vector<uint8_t> flags;
    EncodeRelativePoints(points, flags);
    QByteArray& d = rec.data;
    Put16(d, int(ends.size()));
    Put16(d, rec.xMin);
    Put16(d, rec.yMin);
    Put16(d, rec.xMax);
    Put16(d, rec.yMax);
    for (int e : ends)
        Put16(d, e);
    Put16(d, 0);  // no instructions
    for (uint8_t f : flags)
        d.append(char(f));
    // All x values are stored before any y value. The tests repeat the choices made in the flags,
    // so the bytes written and the flags must change together or a reader loses its place in the
    // glyph.
    for (size_t k = 0; k < points.size(); ++k) {
        const int v = points[k].x;
        if (flags[k] & 0x02)
            d.append(char(std::abs(v)));
        else if (!(flags[k] & 0x10))
            Put16(d, v);
    }
    for (size_t k = 0; k < points.size(); ++k) {
        const int v = points[k].y;
        if (flags[k] & 0x04)
            d.append(char(std::abs(v)));
        else if (!(flags[k] & 0x20))
            Put16(d, v);
    }
    rec.numContours = int(ends.size());
    rec.numPoints = int(points.size());
    return rec;
}

// glyf, loca and hmtx; sets the loca format.
QList<FontTable> BuildGlyphTables(std::vector<GlyphRecord> records, int numGlyphs, int& locaFormat) {
    // The loop below walks the records and the glyph numbers in step, which works only on records
    // sorted by index. A number without a record gets an empty glyph with zero metrics, and of
    // records with the same index the first is used.
    std::sort(records.begin(), records.end(),
              [](const GlyphRecord& a, const GlyphRecord& b) { return a.index < b.index; });
    qint64 total = 0;
    for (const GlyphRecord& r : records)
        total += (r.data.size() + 3) & ~3;
    // The short loca format stores offset / 2 in 16 bits, so it reaches up to 131070. The total
    // counts each glyph padded to four bytes while the glyf data is padded to two, so the estimate
    // is never too low.
    locaFormat = total > 131071 ? 1 : 0;
    QByteArray glyf, loca, hmtx;
    size_t next = 0;
    for (int g = 0; g < numGlyphs; ++g) {
        const GlyphRecord* rec = nullptr;
        while (next < records.size() && records[next].index < g)
            ++next;
        if (next < records.size() && records[next].index == g)
            rec = &records[next];
        if (locaFormat)
            Put32(loca, uint32_t(glyf.size()));
        else
            Put16(loca, glyf.size() / 2);
        if (rec) {
            glyf.append(rec->data);
            // An even length keeps offset / 2 exact in the short loca format.
            if (glyf.size() & 1)
                glyf.append('\0');
        }
        Put16(hmtx, rec ? rec->advanceWidth : 0);
        Put16(hmtx, rec ? rec->lsb : 0);
    }
    // loca has one entry more than there are glyphs, since the length of a glyph is the difference
    // between its offset and the next. An empty glyph therefore shows as two equal offsets.
    if (locaFormat)
        Put32(loca, uint32_t(glyf.size()));
    else
        Put16(loca, glyf.size() / 2);
    return {{MakeTag('g', 'l', 'y', 'f'), glyf},
            {MakeTag('l', 'o', 'c', 'a'), loca},
            {MakeTag('h', 'm', 't', 'x'), hmtx}};
}

QByteArray BuildNameTable(const QByteArray& notice,
                          const QString& family,
                          const QString& subfamily,
                          const QByteArray& psName) {
    QString full = family;
    if (subfamily != QLatin1String("Regular"))
        full += QLatin1Char(' ') + subfamily;
    const QList<QPair<int, QString>> strings{{0, QString::fromLatin1(notice)},
                                             {1, family},
                                             {2, subfamily},
                                             {4, full},
                                             {6, QString::fromLatin1(psName)}};
    QByteArray out, area;
    Put16(out, 0);
    Put16(out, strings.size());
    // The strings begin after the 6-byte header and one 12-byte record per string: with five
    // strings, at 6 + 12 * 5 = 66.
    Put16(out, 6 + 12 * strings.size());
    for (const auto& s : strings) {
        QByteArray utf16;
        for (QChar c : s.second)
            Put16(utf16, c.unicode());
        // Platform 3, encoding 1 and language 0x0409 stand for Windows, Unicode and US English.
        // The text is stored as big-endian UTF-16, and the length and offset that follow count
        // bytes, with the offset relative to the string area.
        Put16(out, 3);
        Put16(out, 1);
        Put16(out, 0x0409);
        Put16(out, s.first);
        Put16(out, utf16.size());
        Put16(out, area.size());
        area.append(utf16);
    }
    out.append(area);
    return out;
}

QByteArray AssembleFontFile(QList<FontTable> tables) {
    // The table directory must be in ascending tag order, because readers may search it by
    // bisection.
    std::sort(tables.begin(), tables.end(),
              [](const FontTable& a, const FontTable& b) { return a.tag < b.tag; });
    const int n = tables.size();
    int log2n = 0;
    // Finds the largest power of two not above n. For 7 tables log2n is 2, which gives a
    // searchRange of 64 and a range shift of 112 - 64 = 48; for 8 tables the values are 3, 128 and
    // 0.
    while ((2 << log2n) <= n)
        ++log2n;
    const int searchRange = 16 * (1 << log2n);
    QByteArray out;
    Put32(out, 0x00010000);
    Put16(out, n);
    Put16(out, searchRange);
    Put16(out, log2n);
    Put16(out, 16 * n - searchRange);
    // Offsets count from the start of the file, so the first table follows the 12-byte header and
    // the 16-byte directory entries. Seven tables put it at 124.
    int offset = 12 + 16 * n;
    int headOffset = -1;
    for (const FontTable& t : tables) {
        Put32(out, t.tag);
        Put32(out, Checksum(t.data));
        Put32(out, uint32_t(offset));
        Put32(out, uint32_t(t.data.size()));
        if (t.tag == MakeTag('h', 'e', 'a', 'd'))
            headOffset = offset;
        // Advances by the padded size while the directory records the real one. This must match
        // the padding loop below, or later offsets would point to the wrong place.
        offset += (t.data.size() + 3) & ~3;
    }
    for (const FontTable& t : tables) {
        out.append(t.data);
        while (out.size() & 3)
            out.append('\0');
    }
    if (headOffset < 0) {
        qWarning("QFontSubset: Font misses 'head' table");
        return QByteArray();
    }
    // The sum is taken over the whole padded file while the adjustment field is still zero.
    // Storing the constant minus that sum makes the finished file add up to 0xB1B0AFBA, so nothing
    // may be changed after this step. The field lies 8 bytes into head, after two 32-bit versions.
    const uint32_t adjust = 0xB1B0AFBAu - Checksum(out);
    qToBigEndian<quint32>(adjust, reinterpret_cast<uchar*>(out.data() + headOffset + 8));
    return out;
}

QByteArray ToHex(unsigned int v) {
    return QByteArray::number(v & 0xFFFF, 16).toUpper().rightJustified(4, '0');
}

// A ToUnicode destination: four hex digits, or a UTF-16 surrogate pair for values above the BMP.
QByteArray UnicodeHex(unsigned int u) {
    if (u > 0xFFFF && u <= 0x10FFFF) {
        // For U+1F600 v is 0xF600; its upper ten bits give D83D and its lower ten DE00, so the
        // result is D83DDE00.
        const unsigned int v = u - 0x10000;
        return ToHex(0xD800 + (v >> 10)) + ToHex(0xDC00 + (v & 0x3FF));
    }
    return ToHex(u);
}

}  // namespace

QByteArray LoadSfntTable(FT_Face face, uint32_t tag) {
    if (!face || !FT_IS_SFNT(face))
        return QByteArray();
    FT_ULong length = 0;
    // The first call has no buffer and just reports the table length; the second call fills a
    // buffer of that size. A missing table, an empty table and a read error all yield an empty
    // array.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
        return QByteArray();
    QByteArray data(int(length), '\0');
    if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(data.data()), &length) != 0)
        return QByteArray();
    return data;
}

bool FaceHasCffOutlines(FT_Face face) {
    if (!face || !FT_IS_SFNT(face))
        return false;
    FT_ULong length = 0;
    // With a null buffer FreeType reports the length without copying, so this tests whether a
    // table is present. Either CFF version counts.
    return FT_Load_Sfnt_Table(face, MakeTag('C', 'F', 'F', ' '), 0, nullptr, &length) == 0 ||
           FT_Load_Sfnt_Table(face, MakeTag('C', 'F', 'F', '2'), 0, nullptr, &length) == 0;
}

// Appends the outline in the slot to path, with y pointing down and quadratics raised to cubics.
// The points in the slot are scaled in place, so a second call without reloading the glyph would
// scale them again.
void OutlineToPath(FT_Face face,
                   FT_GlyphSlot slot,
                   const QPointF& origin,
                   QPainterPath& path,
                   int xScale,
                   int yScale) {
    if (!face || !slot || face->units_per_EM == 0)
        return;
    // Gives a 16.16 factor from a scale in 64ths. A scale of units_per_EM * 64, as ToTrueType
    // passes, yields 65536, which is exactly 1.0 and leaves the points as loaded.
    const FT_Fixed fx = FT_Fixed(qint64(xScale) * 1024 / face->units_per_EM);
    const FT_Fixed fy = FT_Fixed(qint64(yScale) * 1024 / face->units_per_EM);
    FT_Outline& outline = slot->outline;
    for (int k = 0; k < outline.n_points; ++k) {
        outline.points[k].x = FT_MulFix(outline.points[k].x, fx);
        outline.points[k].y = FT_MulFix(outline.points[k].y, fy);
    }
    auto pt = [&](int k) {
        return QPointF(outline.points[k].x / 64.0 + origin.x(), -outline.points[k].y / 64.0 + origin.y());
    };
    auto tag = [&](int k) { return FT_CURVE_TAG(outline.tags[k]); };
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        // Contour ends must rise and stay inside the point array; the first one that does not ends
        // the conversion, keeping the contours already added.
        if (last < first || last >= outline.n_points)
            break;
        QPointF cp[4];
        QPointF start;
        int from = first;
        // A contour may begin with an off-curve point. It then starts at the last point if that
        // one is on the curve, and otherwise at the midpoint between the first and last.
        if (tag(first) == FT_CURVE_TAG_ON) {
            start = pt(first);
            from = first + 1;
        } else if (tag(last) == FT_CURVE_TAG_ON) {
            start = pt(last);
        } else {
            start = (pt(first) + pt(last)) / 2;
        }
        int stop = last;
        if (tag(first) != FT_CURVE_TAG_ON && tag(last) == FT_CURVE_TAG_ON)
            stop = last - 1;  // the last point is the start
        path.moveTo(start);
        cp[0] = start;
        // cp collects the points of the current segment, with cp[0] as its start, and n counts the
        // slots filled. Once a segment is drawn its end becomes cp[0] and n returns to 1.
        int n = 1;
        int k = from;
        while (k <= stop) {
            cp[n] = pt(k);
            ++n;
            const int t = tag(k);
            if (t == FT_CURVE_TAG_CUBIC) {
                if (n < 4) {
                    ++k;
                    continue;
                }
                cp[3] = (cp[2] + cp[3]) / 2;
                // revisit this point as the first control of the next segment
            } else if (t == FT_CURVE_TAG_CONIC) {
                if (n < 3) {
                    ++k;
                    continue;
                }
                // Two off-curve points in a row imply an on-curve point halfway between them,
                // which ends this segment. k is not advanced, so the second one is read again as
                // the control point of the next segment.
                cp[3] = (cp[1] + cp[2]) / 2;
                // Raises the quadratic to a cubic with controls two thirds of the way toward its
                // control point. Start 0, control 30 and end 60 give 20 and 40. cp[2] has to be
                // set before cp[1], because both use the old cp[1].
                cp[2] = (2 * cp[1] + cp[3]) / 3;
                cp[1] = (2 * cp[1] + cp[0]) / 3;
            } else {
                if (n == 2) {
                    path.lineTo(cp[1]);
                    cp[0] = cp[1];
                    n = 1;
                    ++k;
                    continue;
                }
                if (n == 3) {
                    cp[3] = cp[2];
                    cp[2] = (2 * cp[1] + cp[3]) / 3;
                    cp[1] = (2 * cp[1] + cp[0]) / 3;
                }
                ++k;  // the on-curve point ends the segment
            }
            path.cubicTo(cp[1], cp[2], cp[3]);
            cp[0] = cp[3];
            n = 1;
        }
        // With nothing pending, a straight line closes the contour. Otherwise one quadratic
        // control or two cubic controls are left over, and the closing curve runs back to start.
        if (n == 1) {
            path.closeSubpath();
        } else {
            cp[n] = start;
            if (n == 2) {
                cp[3] = cp[2];
                cp[2] = (2 * cp[1] + cp[3]) / 3;
                cp[1] = (2 * cp[1] + cp[0]) / 3;
            }
            path.cubicTo(cp[1], cp[2], cp[3]);
        }
        first = last + 1;
    }
}

// Traces the edges between set and clear pixels of a one-bit image and adds them to path as closed
// polygons, one unit per pixel.
void BitmapToPath(int x0,
                  int y0,
                  const uint8_t* bits,
                  int bytesPerRow,
                  int width,
                  int rows,
                  QPainterPath& path) {
    if (!bits || width <= 0 || rows <= 0)
        return;
    auto pixel = [&](int x, int y) {
        // Pixels outside the image count as clear, so shapes that touch the border get an edge
        // there too.
        if (x < 0 || y < 0 || x >= width || y >= rows)
            return false;
        return (bits[y * bytesPerRow + x / 8] & (0x80 >> (x % 8))) != 0;
    };
    const int w1 = width + 1;
    // The grid holds pixel corners, not pixels, so it is one larger in each direction.
    std::vector<uint8_t> grid(size_t(w1) * (rows + 1), 0);
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= width; ++x) {
            // a, b, c and d are the pixels up-left, up-right, down-left and down-right of the
            // corner. The bits name edges leaving it: 1 right, 2 down, 4 left and 8 up, each with
            // the set pixel on its right-hand side. A single pixel gives 1, 2, 4 and 8 at its four
            // corners, which makes one clockwise loop; holes run the other way.
            const bool a = pixel(x - 1, y - 1), b = pixel(x, y - 1), c = pixel(x - 1, y), d = pixel(x, y);
            uint8_t f = 0;
            if (d && !b)
                f |= 1;
            if (c && !d)
                f |= 2;
            if (a && !c)
                f |= 4;
            if (b && !a)
                f |= 8;
            grid[size_t(y) * w1 + x] = f;
        }
    }
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!grid[size_t(y) * w1 + x])
                continue;
            int cx = x, cy = y;
            path.moveTo(x0 + cx, y0 + cy);
            while (true) {
                uint8_t& f = grid[size_t(cy) * w1 + cx];
                if (!f)
                    break;
                int dir = (f & 1) ? 1 : (f & 2) ? 2 : (f & 4) ? 4 : 8;
                const int dx = dir == 1 ? 1 : dir == 4 ? -1 : 0;
                const int dy = dir == 2 ? 1 : dir == 8 ? -1 : 0;
                // Follows one direction as long as the corners continue it, so a straight run
                // becomes a single line. Each edge is cleared as it is walked, which keeps it out
                // of later loops and guarantees that the tracing ends.
                while (true) {
                    uint8_t& g = grid[size_t(cy) * w1 + cx];
                    if (!(g & dir))
                        break;
                    g &= ~dir;
                    cx += dx;
                    cy += dy;
                }
                path.lineTo(x0 + cx, y0 + cy);
            }
            path.closeSubpath();
        }
    }
}

QFontSubset::QFontSubset(FT_Face face, unsigned int objectId, CPDF_Font* font)
    : m_Face(face), m_ObjectId(objectId), m_pFont(font) {
    // Numbers are written by locale-independent code, so the process locale is left alone.
    SetUnitSize();
    // Glyph 0 takes position 0 before any other can, so the written font has its fallback glyph
    // where TrueType expects it. Its Unicode value of 0 means no mapping.
    m_Glyphs.append(0);
    m_Unicodes.append(0);
    m_bCff = FaceHasCffOutlines(face);
    ReadFaceProperties();
    m_bEmbedded = false;
}

QFontSubset::~QFontSubset() {
    // The face is not released here but left at a 64-pixel size, in place of the em-sized setting
    // used above. It must therefore outlive this object.
    if (m_Face)
        FT_Set_Pixel_Sizes(m_Face, 64, 64);
}

void QFontSubset::SetUnitSize() {
    if (!m_Face)
        return;
    // Makes one pixel equal one font unit, since a resolution of 0 means 72 dpi. Glyph metrics
    // then come back as font units times 64. Faces that are not scalable keep their current size.
    if (FT_IS_SCALABLE(m_Face) && m_Face->units_per_EM > 0)
        FT_Set_Char_Size(m_Face, FT_F26Dot6(m_Face->units_per_EM) * 64, FT_F26Dot6(m_Face->units_per_EM) * 64,
                         0, 0);
    FT_Set_Transform(m_Face, nullptr, nullptr);
}

void QFontSubset::ReadFaceProperties() {
    if (!m_Face)
        return;
    if (const char* ps = FT_Get_Postscript_Name(m_Face))
        m_PostScriptName = ps;
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(m_Face, &info) == 0 && info.notice)
        m_Notice = info.notice;
    m_FamilyName = QString::fromUtf8(m_Face->family_name ? m_Face->family_name : "");
    if (FT_IS_SCALABLE(m_Face)) {
        // Ascent, descent, leading and em are kept in 64ths of a unit, with the descent counted
        // downward as positive. An ascender of 1900, a descender of -500 and a height of 2500
        // leave a leading of 100 * 64. The bounding box is in whole units with y pointing down.
        m_Ascent = m_Face->ascender * 64;
        m_Descent = -m_Face->descender * 64;
        m_Leading = (m_Face->height - m_Face->ascender + m_Face->descender) * 64;
        m_EmSquare = m_Face->units_per_EM * 64;
        const FT_BBox& b = m_Face->bbox;
        m_BoundingBox = QRectF(b.xMin, -b.yMax, b.xMax - b.xMin, b.yMax - b.yMin);
    } else if (m_Face->size) {
        // Bitmap faces: the metrics of the current size, one pixel taken as one unit.
        const FT_Size_Metrics& m = m_Face->size->metrics;
        m_Ascent = int(m.ascender);
        m_Descent = int(-m.descender);
        m_Leading = int(m.height - m.ascender + m.descender);
        // The lower bound of one pixel keeps the em above zero, as ToTrueType divides by it.
        m_EmSquare = std::max(1, int(m.y_ppem)) * 64;
        m_BoundingBox =
            QRectF(0, -m.ascender / 64.0, m.max_advance / 64.0, (m.ascender - m.descender) / 64.0);
    }
    m_ItalicAngle = 0;
    m_CapHeight = m_Ascent;
    m_LineWidth = m_Face->underline_thickness * 64;
    m_StemV = 4224;
    m_Weight = 400;
}

// Returns the id of the glyph in the new font, adding it if needed. A glyph added twice keeps its
// first position and first Unicode value, and such a repeat does not clear m_bEmbedded.
int QFontSubset::AddGlyph(unsigned int glyphIndex, unsigned int unicode) {
    const int pos = m_Glyphs.indexOf(glyphIndex);
    if (pos >= 0)
        return pos;
    m_Glyphs.append(glyphIndex);
    m_Unicodes.append(unicode);
    m_bEmbedded = false;
    return m_Glyphs.size() - 1;
}

QByteArray QFontSubset::ToTrueType() {
    m_WidthScaleEm = 2048;
    // Done before the early returns, so m_Widths has one entry per glyph even when the result is
    // empty.
    m_Widths.resize(m_Glyphs.size());
    if (!m_Face || m_EmSquare <= 0)
        return QByteArray();
    if (m_bCff) {
        qWarning("QFontSubset: a font with CFF outlines is not rewritten as TrueType");
        return QByteArray();
    }
    const int em = m_EmSquare / 64;
    int xMin = 32767, yMin = 32767, xMax = -32768, yMax = -32768;
    int xMaxExtent = -32768;
    int maxPoints = 0, maxContours = 0;
    const int hAscender = FXSYS_RoundHalfUp(m_Ascent / 64.0);
    const int hDescender = -FXSYS_RoundHalfUp(m_Descent / 64.0);
    const int hLineGap = FXSYS_RoundHalfUp(m_Leading / 64.0);
    const int maxAdvance = m_Face->size ? int(m_Face->size->metrics.max_advance / 64) : 0;
    const int advanceWidthMax = FXSYS_RoundHalfUp(maxAdvance * 2048.0 / 66.0) & 0xFFFF;
    const int minLsb = FXSYS_RoundHalfUp(-2048000.0 / 66.0);
    const int minRsb = FXSYS_RoundHalfUp(2048000.0 / 66.0);

    std::vector<GlyphRecord> records;
    for (int i = 0; i < m_Glyphs.size(); ++i) {
        const unsigned int g = m_Glyphs[i];
        // Size and transform belong to the face, not to this object, so they are set again before
        // each load in case other code using the face has changed them.
        SetUnitSize();
        QPainterPath path;
        int advance = 0, lsb = 0;
        // If loading fails, the glyph keeps its place with an empty outline and zero width, so the
        // positions handed out by AddGlyph stay valid.
        if (FT_Load_Glyph(m_Face, g, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0) {
            FT_GlyphSlot slot = m_Face->glyph;
            if (FT_IS_SCALABLE(m_Face)) {
                OutlineToPath(m_Face, slot, QPointF(0, 0), path, m_Face->units_per_EM * 64,
                              m_Face->units_per_EM * 64);
            } else if (slot->format == FT_GLYPH_FORMAT_BITMAP &&
                       slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                BitmapToPath(int(slot->metrics.horiBearingX), int(-slot->metrics.horiBearingY),
                             slot->bitmap.buffer, slot->bitmap.pitch, int(slot->bitmap.width),
                             int(slot->bitmap.rows), path);
            }
            advance = int(slot->advance.x / 64);
            lsb = int(slot->metrics.horiBearingX / 64);
        }
        // When the font is not to be embedded the outlines are thrown away and glyph 0 becomes a
        // plain box. The advances stay real, so the width data still fits the text.
        if (!m_bEmbed) {
            path = QPainterPath();
            if (g == 0)
                path.addRect(0, 0, 1000, 1000);
        }
        // The record is numbered by the position i, not by the face's glyph index g; this is where
        // the renumbering takes effect.
        GlyphRecord rec = BuildGlyphRecord(i, path, advance, lsb, em);
        xMin = std::min(xMin, rec.xMin);
        yMin = std::min(yMin, rec.yMin);
        xMax = std::max(xMax, rec.xMax);
        yMax = std::max(yMax, rec.yMax);
        xMaxExtent = std::max(xMaxExtent, rec.lsb + rec.xMax - rec.xMin);
        maxPoints = std::max(maxPoints, rec.numPoints);
        maxContours = std::max(maxContours, rec.numContours);
        m_Widths[i] = rec.advanceWidth;
        records.push_back(std::move(rec));
    }

    int locaFormat = 0;
    QList<FontTable> tables = BuildGlyphTables(std::move(records), m_Glyphs.size(), locaFormat);

    QByteArray head;
    Put32(head, 0x00010000);
    Put32(head, 0x00010000);
    Put32(head, 0);  // checkSumAdjustment, set when the file is assembled
    Put32(head, 0x5F0F3CF5);
    Put16(head, 0);
    Put16(head, 2048);
    Put32(head, 0);
    Put32(head, 0);
    Put32(head, 0);
    Put32(head, 0);
    Put16(head, xMin);
    Put16(head, yMin);
    Put16(head, xMax);
    Put16(head, yMax);
    Put16(head, m_Weight > 0 ? 1 : 0);
    Put16(head, 6);
    Put16(head, 0);
    // Must be the format chosen by BuildGlyphTables, or readers would misjudge the size of the
    // loca entries.
    Put16(head, locaFormat);
    Put16(head, 0);
    tables.append({MakeTag('h', 'e', 'a', 'd'), head});

    QByteArray hhea;
    Put32(hhea, 0x00010000);
    Put16(hhea, hAscender);
    Put16(hhea, hDescender);
    Put16(hhea, hLineGap);
    Put16(hhea, advanceWidthMax);
    Put16(hhea, minLsb);
    Put16(hhea, minRsb);
    Put16(hhea, xMaxExtent);
    Put16(hhea, 1);
    Put16(hhea, 0);
    hhea.append(QByteArray(10, '\0'));
    Put16(hhea, 0);
    // Declaring as many metrics as glyphs matches hmtx, which stores an advance and a bearing for
    // each one.
    Put16(hhea, m_Glyphs.size());
    tables.append({MakeTag('h', 'h', 'e', 'a'), hhea});

    QByteArray maxp;
    Put32(maxp, 0x00010000);
    Put16(maxp, m_Glyphs.size());
    Put16(maxp, maxPoints);
    Put16(maxp, maxContours);
    Put16(maxp, 0);
    Put16(maxp, 0);
    Put16(maxp, 1);
    maxp.append(QByteArray(18, '\0'));
    tables.append({MakeTag('m', 'a', 'x', 'p'), maxp});

    QByteArray name;
    if (m_bEmbed)
        name = LoadSfntTable(m_Face, MakeTag('n', 'a', 'm', 'e'));
    if (name.isEmpty())
        name = BuildNameTable(m_bEmbed ? m_Notice : QByteArray("Fake font"), m_FamilyName,
                              QStringLiteral("Regular"), m_PostScriptName);
    tables.append({MakeTag('n', 'a', 'm', 'e'), name});

    if (m_bEmbed) {
        QByteArray os2 = LoadSfntTable(m_Face, MakeTag('O', 'S', '/', '2'));
        if (!os2.isEmpty())
            tables.append({MakeTag('O', 'S', '/', '2'), os2});
    }
    // No cmap table is written, so text has to address glyphs by their position in the font.
    return AssembleFontFile(tables);
}

int QFontSubset::ScaledWidth(int width) const {
    // The factor from font units to thousandths of the em is held in 64ths. An em of zero or less
    // takes a large fixed factor in place of a division by zero.
    const qint64 s = m_WidthScaleEm > 0 ? (qint64(1000) * 64) / m_WidthScaleEm : qint64(0x7FFFFFFF);
    return int((qint64(width) * s + 32) / 64);
}

bool QFontSubset::IsFixedPitch() const {
    // Callers read m_Widths[0] after a true result, so an empty list has to answer false. Glyph 0
    // takes part in the comparison like the others.
    if (m_Widths.isEmpty() || m_Widths[0] <= 0)
        return false;
    for (int w : m_Widths)
        if (w != m_Widths[0])
            return false;
    return true;
}

std::unique_ptr<CPDF_Number> QFontSubset::DefaultWidthObject() const {
    return std::make_unique<CPDF_Number>(IsFixedPitch() ? ScaledWidth(m_Widths[0]) : 1000);
}

namespace {

// One part of the width array: an individual list start..end-1, or a range of equal widths.
struct WidthPart {
    bool range;
    int first;
    int last;
};

// Splits the widths into ranges of at least ten equal values and lists for the rest. For 500,
// twelve times 600, then 700, the parts are list 0-0, range 1-12 and list 13-13.
QVector<WidthPart> WidthParts(const QVector<int>& w) {
    QVector<WidthPart> parts;
    const int count = w.size();
    int g = 0;
    while (g < count) {
        const int start = g;
        // r is the start of the current run of equal widths, and 0 means there is none. A run that
        // begins at glyph 0 is thus counted from glyph 1, with glyph 0 going into a list.
        int r = 0;
        ++g;
        while (g < count) {
            if (w[g] == w[g - 1]) {
                if (r == 0)
                    r = g - 1;
            } else {
                // A run that ends with ten or more glyphs closes this part; a shorter one is
                // forgotten and stays in the list.
                if (r > 0 && g - r >= 10)
                    break;
                r = 0;
            }
            ++g;
        }
        if (g - r < 10)
            r = 0;
        const int listEnd = r ? r : g;
        if (listEnd > start)
            parts.append({false, start, listEnd - 1});
        if (r)
            parts.append({true, r, g - 1});
    }
    return parts;
}

}  // namespace

QByteArray QFontSubset::WidthArray() const {
    QByteArray out;
    if (IsFixedPitch()) {
        out += "/DW " + QByteArray::number(ScaledWidth(m_Widths[0])) + ' ';
        return out;
    }
    out += "/W [";
    for (const WidthPart& p : WidthParts(m_Widths)) {
        if (p.range) {
            out += QByteArray::number(p.first) + ' ' + QByteArray::number(p.last) + ' ' +
                   QByteArray::number(ScaledWidth(m_Widths[p.first])) + ' ';
        } else {
            out += QByteArray::number(p.first) + " [";
            for (int i = p.first; i <= p.last; ++i)
                out += QByteArray::number(ScaledWidth(m_Widths[i])) + ' ';
            out += ']';
        }
    }
    out += "]\n";
    return out;
}

// Builds the same array as objects. Unlike WidthArray it writes out the widths for a fixed-pitch
// font as well, leaving the default width to DefaultWidthObject.
std::unique_ptr<CPDF_Array> QFontSubset::WidthArrayObject() const {
    auto array = std::make_unique<CPDF_Array>();
    for (const WidthPart& p : WidthParts(m_Widths)) {
        if (p.range) {
            array->AddInteger(p.first);
            array->AddInteger(p.last);
            array->AddInteger(ScaledWidth(m_Widths[p.first]));
        } else {
            array->AddInteger(p.first);
            auto list = std::make_unique<CPDF_Array>();
            for (int i = p.first; i <= p.last; ++i)
                list->AddInteger(ScaledWidth(m_Widths[i]));
            array->Add(std::move(list));
        }
    }
    return array;
}

QByteArray QFontSubset::CreateToUnicodeMap() const {
    QByteArray out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
        "endcodespacerange\n";
    // The entry for glyph 0 is placed in the first block by hand, so blockCount starts at 1 and
    // the loop below starts at glyph 1.
    QByteArray block = "<0000> <0000> <0000>\n";
    int blockCount = 1;
    auto flush = [&]() {
        out += QByteArray::number(blockCount) + " beginbfrange\n" + block + "endbfrange\n";
        block.clear();
        blockCount = 0;
    };
    auto addEntry = [&](const QByteArray& entry) {
        block += entry;
        // A CMap block may hold at most 100 entries, so a full one is written out and a new one
        // begun.
        if (++blockCount == 100)
            flush();
    };
    const QVector<unsigned int>& U = m_Unicodes;
    const int count = U.size();
    int g = 1;
    while (g < count) {
        // Glyphs without a Unicode value get no entry, and they also end any list or range before
        // them.
        if (U[g] == 0) {
            ++g;
            continue;
        }
        const int start = g;
        int r = 0;
        unsigned int u = U[start];
        ++g;
        while (g < count) {
            // The codes of one entry must share their high byte, so an entry never runs from 00FF
            // to 0100.
            if (U[g] == 0 || (g / 256) != (start / 256))
                break;
            // Values beyond the BMP are written one by one, never as part of a range.
            if (U[g] == u + 1 && U[g] <= 0xFFFF) {
                if (r == 0)
                    r = g - 1;
            } else {
                // Ten or more consecutive values are worth a range of their own. Shorter runs stay
                // in the list, so glyphs 1 and 2 with U+0041 and U+0043 give <0001> <0002> [<0041>
                // <0043> ].
                if (r > 0 && g - r >= 10)
                    break;
                r = 0;
            }
            u = U[g];
            ++g;
        }
        if (g - r < 10)
            r = 0;
        const int end = r ? r : g;
        if (end > start) {
            QByteArray entry = "<" + ToHex(start) + "> <" + ToHex(end - 1) + "> ";
            if (end - start == 1) {
                entry += "<" + UnicodeHex(U[start]) + ">\n";
            } else {
                entry += "[";
                for (int i = start; i < end; ++i)
                    entry += "<" + UnicodeHex(U[i]) + "> ";
                entry += "]\n";
            }
            addEntry(entry);
        }
        if (r) {
            while (r < g) {
                int n = g - r;
                // Within a range just the last byte of the destination may count up, so it is
                // split where the high byte changes. Twelve glyphs from U+00F8 are written as 256
                // - 248 = 8 up to U+00FF, then 4 from U+0100.
                if ((U[r] >> 8) != ((U[r] + n - 1) >> 8))
                    n = 256 - int(U[r] % 256);
                addEntry("<" + ToHex(r) + "> <" + ToHex(r + n - 1) + "> <" + ToHex(U[r]) + ">\n");
                r += n;
            }
        }
    }
    if (blockCount > 0)
        flush();
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}
