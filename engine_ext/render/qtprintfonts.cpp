#include "engine_ext/render/qtprintfonts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QtEndian>
#include <QtFontDatabaseSupport/private/qfontengine_ft_p.h>
#include <QtGui/private/qrawfont_p.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/font/cfx_font.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_reference.h"

namespace {

// Qt keeps a glyph's metrics only while its box fits in 255 pixels; at this size nearly every
// glyph's does, so the writer measures each glyph once instead of at every text run.
constexpr int kEm = 160;
constexpr qint64 kMaxProgram = 64 << 20;

quint32 ReadU32(const QByteArray& d, int at) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(d.constData() + at));
}
quint16 ReadU16(const QByteArray& d, int at) {
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(d.constData() + at));
}
void PutU32(QByteArray& d, quint32 v) {
    uchar b[4];
    qToBigEndian(v, b);
    d.append(reinterpret_cast<const char*>(b), 4);
}
void PutU16(QByteArray& d, quint16 v) {
    uchar b[2];
    qToBigEndian(v, b);
    d.append(reinterpret_cast<const char*>(b), 2);
}

quint32 TableChecksum(const QByteArray& table) {
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (int i = 0; i < padded.size(); i += 4)
        sum += ReadU32(padded, i);
    return sum;
}

// A naming table (format 0) naming the family, its style "Regular", the full and PostScript
// names, each for Windows (UTF-16) and Macintosh (Roman).
QByteArray NameTable(const QString& family) {
    struct Record {
        quint16 platform, encoding, language, id;
        QByteArray text;
    };
    QList<Record> records;
    const QString names[4] = {family, QStringLiteral("Regular"), family, family};
    const quint16 ids[4] = {1, 2, 4, 6};
    for (int i = 0; i < 4; ++i)
        records.append({1, 0, 0, ids[i], names[i].toLatin1()});
    for (int i = 0; i < 4; ++i) {
        QByteArray utf16;
        for (QChar c : names[i])
            PutU16(utf16, c.unicode());
        records.append({3, 1, 0x409, ids[i], utf16});
    }
    QByteArray head, storage;
    PutU16(head, 0);
    PutU16(head, quint16(records.size()));
    PutU16(head, quint16(6 + 12 * records.size()));
    for (const Record& r : records) {
        PutU16(head, r.platform);
        PutU16(head, r.encoding);
        PutU16(head, r.language);
        PutU16(head, r.id);
        PutU16(head, quint16(r.text.size()));
        PutU16(head, quint16(storage.size()));
        storage += r.text;
    }
    return head + storage;
}

// The TrueType or OpenType program with its naming table replaced; empty when it is not one.
QByteArray Renamed(const QByteArray& program, const QString& family) {
    if (program.size() < 12)
        return QByteArray();
    const quint32 version = ReadU32(program, 0);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return QByteArray();
    const int count = ReadU16(program, 4);
    if (count == 0 || 12 + 16 * count > program.size())
        return QByteArray();
    struct Table {
        quint32 tag;
        QByteArray data;
    };
    QList<Table> tables;
    bool named = false;
    for (int i = 0; i < count; ++i) {
        const int at = 12 + 16 * i;
        const quint32 tag = ReadU32(program, at);
        const quint32 offset = ReadU32(program, at + 8), length = ReadU32(program, at + 12);
        if (offset > quint32(program.size()) || length > quint32(program.size()) - offset)
            return QByteArray();
        if (tag == 0x6E616D65 /* name */) {
            tables.append({tag, NameTable(family)});
            named = true;
        } else if (tag != 0x44534947 /* DSIG: no longer matches */) {
            tables.append({tag, program.mid(int(offset), int(length))});
        }
    }
    if (!named)
        tables.append({0x6E616D65, NameTable(family)});
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    const int n = tables.size();
    int power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray out;
    PutU32(out, version);
    PutU16(out, quint16(n));
    PutU16(out, quint16(power * 16));
    PutU16(out, quint16(log2));
    PutU16(out, quint16(n * 16 - power * 16));
    quint32 offset = quint32(12 + 16 * n);
    QByteArray body;
    for (const Table& t : tables) {
        PutU32(out, t.tag);
        PutU32(out, TableChecksum(t.data));
        PutU32(out, offset + quint32(body.size()));
        PutU32(out, quint32(t.data.size()));
        body += t.data;
        while (body.size() % 4)
            body.append('\0');
    }
    return out + body;
}

// A name for a renamed program: "pdl" and the program's hash in hex, cut or repeated to the
// length of the name it replaces, so that the program's bytes keep their offsets.
QByteArray SameLengthName(const QByteArray& hash, int length) {
    const QByteArray hex = hash.toHex();
    QByteArray name = "pdl";
    while (name.size() < length)
        name += hex;
    return name.left(length);
}

// The cleartext part of a Type 1 program (before "eexec"), as the offset of its end; 0 when the
// program is not one (a PFB file's first segment, or the bare form a PDF file embeds).
int Type1ClearEnd(const QByteArray& program) {
    const bool pfb = program.size() > 6 && uchar(program[0]) == 0x80 && program[1] == 1;
    const int start = pfb ? 6 : 0;
    if (program.mid(start, 2) != "%!")
        return 0;
    const int eexec = program.indexOf("eexec", start);
    return eexec < 0 ? 0 : eexec;
}

// Writes over, in place, the value after the key in the cleartext of a Type 1 program: a name
// (/FontName /X) or a string in parentheses (/FamilyName (X)). False when the key is missing.
bool RenameType1Entry(QByteArray& program, int clearEnd, const char* key, const QByteArray& hash) {
    const int at = program.indexOf(key);
    if (at < 0 || at >= clearEnd)
        return false;
    int i = at + int(qstrlen(key));
    while (i < clearEnd && (program[i] == ' ' || program[i] == '\t' || program[i] == '\r' || program[i] == '\n'))
        ++i;
    if (i >= clearEnd)
        return false;
    int begin, end;
    if (program[i] == '/') {
        begin = end = i + 1;
        while (end < clearEnd && !strchr(" \t\r\n/()<>[]{}%", program[end]))
            ++end;
    } else if (program[i] == '(') {
        begin = end = i + 1;
        while (end < clearEnd && program[end] != ')' && program[end] != '\\')
            ++end;
        if (end >= clearEnd || program[end] != ')')
            return false;
    } else {
        return false;
    }
    if (end - begin < 4)
        return false;
    program.replace(begin, end - begin, SameLengthName(hash, end - begin));
    return true;
}

// The Type 1 program with its font, family and full names replaced by names of its own, each
// as long as the one it replaces; empty when it is no Type 1 program or has no name to change.
QByteArray RenamedType1(const QByteArray& program, const QByteArray& hash) {
    const int clearEnd = Type1ClearEnd(program);
    if (clearEnd == 0)
        return QByteArray();
    QByteArray out = program;
    bool named = false;
    for (const char* key : {"/FontName", "/FamilyName", "/FullName"})
        named = RenameType1Entry(out, clearEnd, key, hash) || named;
    return named ? out : QByteArray();
}

// A CFF INDEX at `at`: the offsets of its entries' data (count + 1 of them) and the offset just
// past it; false when it runs out of the program.
bool ReadCffIndex(const QByteArray& d, int at, QVector<int>* starts, int* end) {
    if (at < 0 || at + 2 > d.size())
        return false;
    const int count = ReadU16(d, at);
    starts->clear();
    if (count == 0) {
        *end = at + 2;
        return true;
    }
    if (at + 3 > d.size())
        return false;
    const int offSize = uchar(d[at + 2]);
    if (offSize < 1 || offSize > 4)
        return false;
    const int offsets = at + 3, data = offsets + (count + 1) * offSize - 1;
    if (data >= d.size())
        return false;
    for (int k = 0; k <= count; ++k) {
        quint32 v = 0;
        for (int b = 0; b < offSize; ++b)
            v = v << 8 | uchar(d[offsets + k * offSize + b]);
        if (v < 1 || qint64(data) + v > d.size() || (k > 0 && int(data + v) < starts->last()))
            return false;
        starts->append(int(data + v));
    }
    *end = starts->last();
    return true;
}

// The string IDs of the family (operator 3) and full (operator 2) names in a CFF Top DICT.
QVector<int> CffNameStrings(const QByteArray& d, int begin, int end) {
    QVector<int> sids, operands;
    int i = begin;
    while (i < end) {
        const int b = uchar(d[i]);
        if (b <= 21) {
            if ((b == 2 || b == 3) && !operands.isEmpty())
                sids << operands.last();
            operands.clear();
            i += b == 12 ? 2 : 1;
        } else if (b == 28 && i + 3 <= end) {
            operands << qint16(ReadU16(d, i + 1));
            i += 3;
        } else if (b == 29 && i + 5 <= end) {
            operands << qint32(ReadU32(d, i + 1));
            i += 5;
        } else if (b == 30) {
            ++i;
            while (i < end && (uchar(d[i]) & 0x0F) != 0x0F && (uchar(d[i]) >> 4) != 0x0F)
                ++i;
            ++i;
            operands << 0;
        } else if (b >= 32 && b <= 246) {
            operands << b - 139;
            ++i;
        } else if (b >= 247 && b <= 250 && i + 2 <= end) {
            operands << (b - 247) * 256 + uchar(d[i + 1]) + 108;
            i += 2;
        } else if (b >= 251 && b <= 254 && i + 2 <= end) {
            operands << -(b - 251) * 256 - uchar(d[i + 1]) - 108;
            i += 2;
        } else {
            break;
        }
    }
    return sids;
}

// The bare CFF program with its font name and its family and full names replaced by names of
// its own, each as long as the one it replaces, so that no offset moves; empty when it is no
// CFF program of one font.
QByteArray RenamedCff(const QByteArray& program, const QByteArray& hash) {
    if (program.size() < 4 || program[0] != 1)
        return QByteArray();
    QVector<int> names, tops, strings;
    int namesEnd = 0, topsEnd = 0, stringsEnd = 0;
    if (!ReadCffIndex(program, uchar(program[2]), &names, &namesEnd) || names.size() != 2 ||
        !ReadCffIndex(program, namesEnd, &tops, &topsEnd) || tops.size() != 2 ||
        !ReadCffIndex(program, topsEnd, &strings, &stringsEnd))
        return QByteArray();
    QByteArray out = program;
    bool named = false;
    auto rename = [&](int begin, int end) {
        if (end - begin >= 4) {
            out.replace(begin, end - begin, SameLengthName(hash, end - begin));
            named = true;
        }
    };
    rename(names[0], names[1]);
    // Strings past the 391 standard ones are in the String INDEX.
    for (int sid : CffNameStrings(program, tops[0], tops[1]))
        if (sid >= 391 && sid - 391 + 1 < strings.size())
            rename(strings[sid - 391], strings[sid - 390]);
    return named ? out : QByteArray();
}

// The bytes of the face's font program: its memory, or the file it was opened from.
QByteArray ProgramOf(FT_Face face) {
    if (!face || !face->stream || face->face_index != 0)
        return QByteArray();
    FT_Stream stream = face->stream;
    if (stream->size == 0 || stream->size > kMaxProgram)
        return QByteArray();
    if (stream->base)
        return QByteArray(reinterpret_cast<const char*>(stream->base), int(stream->size));
    const char* path = static_cast<const char*>(stream->pathname.pointer);
    if (!path)
        return QByteArray();
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProgram)
        return QByteArray();
    return file.readAll();
}

struct Registry {
    QMutex mutex;
    QHash<QByteArray, QRawFont> byProgram;  // by the program's hash; invalid for programs Qt refused
    QHash<QString, QByteArray> hashOfFamily;  // the program hash (hex) of each print font's family
};

Registry& Fonts() {
    static Registry registry;
    return registry;
}

// The Qt face of a FreeType font engine: the one member the writer's character lookups read
// that no public call reaches.
struct FreetypeFaceOf : QFontEngineFT {
    static QFreetypeFace* Of(QFontEngineFT* engine) { return engine->*(&FreetypeFaceOf::freetype); }
};

// When the writer finishes a file it maps every character of the Basic Multilingual Plane to its
// glyph in each embedded font, for the font's ToUnicode map. A face with a symbol or custom
// character map sends each character that its Unicode map misses through that map too, switching
// FreeType's current map there and back, which makes most of the writer's time at the end of a
// job. Print fonts are drawn by glyph index and their text is written from what was printed, so
// their faces keep only the Unicode map.
void DropSymbolMap(const QRawFont& raw) {
    QFontEngine* engine = QRawFontPrivate::get(raw)->fontEngine;
    if (!engine || engine->type() != QFontEngine::Freetype)
        return;
    QFreetypeFace* face = FreetypeFaceOf::Of(static_cast<QFontEngineFT*>(engine));
    if (!face || !face->symbol_map)
        return;
    face->lock();
    face->symbol_map = nullptr;
    std::fill(std::begin(face->cmapCache), std::end(face->cmapCache), 0);
    face->unlock();
}

}  // namespace

QRawFont PrintFontFor(CFX_Font* font) {
    FT_Face face = font ? font->GetFace() : nullptr;
    // Qt's font database takes new fonts on the application's thread only.
    if (!face || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return QRawFont();
    std::lock_guard<std::recursive_mutex> faceLock(font->GetFaceLock());
    const QByteArray program = ProgramOf(face);
    if (program.isEmpty())
        return QRawFont();
    const QByteArray hash = QCryptographicHash::hash(program, QCryptographicHash::Sha1);
    Registry& fonts = Fonts();
    QMutexLocker lock(&fonts.mutex);
    auto known = fonts.byProgram.constFind(hash);
    if (known != fonts.byProgram.constEnd())
        return known.value();
    QString family = QStringLiteral("PdlPrint") + QString::fromLatin1(hash.toHex().left(16));
    const QByteArray renamed = Renamed(program, family);
    int id = -1;
    if (!renamed.isEmpty()) {
        id = QFontDatabase::addApplicationFontFromData(renamed);
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).contains(family))
            family.clear();
    } else {
        // A bare Type 1 or CFF program gets names of its own, written over its own names at
        // their length; it is used only when no font known before has the name it then has,
        // so the name finds this program and no other.
        QByteArray bare = RenamedType1(program, hash);
        if (bare.isEmpty())
            bare = RenamedCff(program, hash);
        if (bare.isEmpty())
            bare = program;
        // A name of our own ("pdl" and the hash) is taken by nothing else; any other is looked
        // up among the families known before.
        const QByteArray ours = SameLengthName(hash, 4);
        QStringList before;
        auto knownBefore = [&](const QString& name) {
            if (name.startsWith(QLatin1String(ours)))
                return false;
            if (before.isEmpty())
                before = QFontDatabase().families();
            return before.contains(name, Qt::CaseInsensitive);
        };
        if (!bare.contains(ours))
            before = QFontDatabase().families();
        id = QFontDatabase::addApplicationFontFromData(bare);
        const QStringList added = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        family = added.size() == 1 && !knownBefore(added.first()) ? added.first() : QString();
    }
    QRawFont raw;
    if (id >= 0 && !family.isEmpty()) {
        QFont qfont(family);
        qfont.setPixelSize(kEm);
        qfont.setHintingPreference(QFont::PreferNoHinting);
        qfont.setStyleStrategy(QFont::NoFontMerging);
        raw = QRawFont::fromFont(qfont);
        if (raw.familyName() != family)
            raw = QRawFont();
    }
    if (raw.isValid())
        DropSymbolMap(raw);
    if (!raw.isValid() && id >= 0 && renamed.isEmpty())
        QFontDatabase::removeApplicationFont(id);
    fonts.byProgram.insert(hash, raw);
    if (raw.isValid())
        fonts.hashOfFamily.insert(family, hash.toHex());
    return raw;
}

bool PrintFontMatches(const QRawFont& raw, CFX_Font* font, const QVector<quint32>& glyphs) {
    PrintFontGlyphs known(font, raw);
    return known.Matches(glyphs);
}

int PrintFontGlyphs::Width(quint32 glyph) {
    auto known = widths_.constFind(glyph);
    if (known == widths_.constEnd())
        known = widths_.insert(glyph, font_->GetGlyphWidth(glyph));
    return known.value();
}

bool PrintFontGlyphs::Matches(const QVector<quint32>& glyphs) {
    if (!raw_.isValid() || !font_)
        return false;
    // Only glyphs not seen before are asked for, each once.
    QVector<quint32> fresh;
    for (quint32 glyph : glyphs) {
        auto known = agrees_.constFind(glyph);
        if (known != agrees_.constEnd()) {
            if (!known.value())
                return false;
        } else if (!fresh.contains(glyph)) {
            fresh << glyph;
        }
    }
    if (fresh.isEmpty())
        return true;
    // Design metrics: advances unrounded, in pixels of the font's size.
    const QVector<QPointF> advances = raw_.advancesForGlyphIndexes(fresh, QRawFont::UseDesignMetrics);
    if (advances.size() != fresh.size())
        return false;
    const double toThousandths = 1000.0 / raw_.pixelSize();
    bool all = true;
    for (int i = 0; i < fresh.size(); ++i) {
        const bool agrees = std::fabs(advances[i].x() * toThousandths - Width(fresh[i])) <= 2.0;
        agrees_.insert(fresh[i], agrees);
        all = all && agrees;
    }
    return all;
}

// ---- The text of printed glyphs ---------------------------------------------------------------

namespace {

struct NotedFont {
    QRawFont raw;
    QVector<quint32> order;  // the glyphs in the order the writer met them
    QHash<quint32, QString> text;
};

struct PrintedJobs {
    QMutex mutex;
    QHash<const QPaintEngine*, QHash<QString, NotedFont>> jobs;  // fonts by family
};

PrintedJobs& Jobs() {
    static PrintedJobs jobs;
    return jobs;
}

// The hex of the program hash a font of the file was named after: "PdlPrint" and 16 digits for
// a renamed TrueType or OpenType program, "pdl" and as many as the name it replaced had room
// for in a Type 1 or CFF program; empty for other names.
QByteArray HashPrefixOf(const QByteArray& baseFont) {
    QByteArray name = baseFont;
    const int plus = name.indexOf('+');
    if (plus == 6)
        name = name.mid(7);
    if (name.startsWith("PdlPrint"))
        return name.mid(8);
    if (name.startsWith("pdl"))
        return name.mid(3);
    return QByteArray();
}

// The widths of a CIDFont's /W array by CID.
QHash<int, int> CidWidths(const CPDF_Array* w) {
    QHash<int, int> widths;
    if (!w)
        return widths;
    for (int i = 0; i < w->GetCount();) {
        const CPDF_Object* first = w->GetElementValue(i);
        const CPDF_Object* next = w->GetElementValue(i + 1);
        if (!first || !next)
            break;
        const int cid = int(first->GetNumber());
        if (const CPDF_Array* list = next->AsArray()) {
            for (int k = 0; k < list->GetCount() && k < 65536; ++k)
                widths.insert(cid + k, int(std::lround(list->GetNumberAt(k))));
            i += 2;
        } else {
            const CPDF_Object* value = w->GetElementValue(i + 2);
            const int last = int(next->GetNumber());
            if (!value || last < cid || last - cid > 65536)
                break;
            for (int c = cid; c <= last; ++c)
                widths.insert(c, int(std::lround(value->GetNumber())));
            i += 3;
        }
    }
    return widths;
}

// UTF-16 of the text as hex digits.
QByteArray Utf16Hex(const QString& text) {
    QByteArray hex;
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// A ToUnicode map of the CIDs 1… (glyph i + 1 of the order; CID 0 is the missing glyph).
QByteArray ToUnicodeMap(const NotedFont& font) {
    QByteArray out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
        "endcodespacerange\n";
    QList<QByteArray> entries;
    for (int i = 0; i < font.order.size(); ++i) {
        const QString text = font.text.value(font.order[i]);
        if (text.isEmpty() || text.size() > 64)
            continue;
        entries << "<" + QByteArray::number(i + 1, 16).rightJustified(4, '0').toUpper() + "> <" + Utf16Hex(text) +
                       ">\n";
    }
    for (int start = 0; start < entries.size(); start += 100) {
        const int end = std::min<int>(entries.size(), start + 100);
        out += QByteArray::number(end - start) + " beginbfchar\n";
        for (int i = start; i < end; ++i)
            out += entries[i];
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Whether the CIDFont's glyphs are the noted ones: one CID for the missing glyph and one for
// each noted glyph, each as wide as the noted glyph (in 1/1000 em, give or take the writer's
// rounding).
bool Agrees(const NotedFont& font, const QHash<int, int>& widths) {
    if (widths.size() != font.order.size() + 1 || !widths.contains(font.order.size()))
        return false;
    const QVector<QPointF> advances = font.raw.advancesForGlyphIndexes(font.order, QRawFont::UseDesignMetrics);
    if (advances.size() != font.order.size())
        return false;
    const double toThousandths = 1000.0 / font.raw.pixelSize();
    for (int i = 0; i < font.order.size(); ++i)
        if (std::fabs(advances[i].x() * toThousandths - widths.value(i + 1)) > 2.0)
            return false;
    return true;
}

// As Agrees for a font whose glyphs all have the one width: their number cannot be checked.
bool AgreesFixed(const NotedFont& font, float width) {
    const QVector<QPointF> advances = font.raw.advancesForGlyphIndexes(font.order, QRawFont::UseDesignMetrics);
    if (advances.size() != font.order.size() || !(width > 0))
        return false;
    const double toThousandths = 1000.0 / font.raw.pixelSize();
    for (const QPointF& advance : advances)
        if (std::fabs(advance.x() * toThousandths - width) > 2.0)
            return false;
    return true;
}

}  // namespace

void BeginPrintedText(const QPaintEngine* engine) {
    PrintedJobs& jobs = Jobs();
    QMutexLocker lock(&jobs.mutex);
    jobs.jobs.insert(engine, {});
}

bool KeepsPrintedText(const QPaintEngine* engine) {
    PrintedJobs& jobs = Jobs();
    QMutexLocker lock(&jobs.mutex);
    return jobs.jobs.contains(engine);
}

void NotePrintedGlyph(const QPaintEngine* engine, const QRawFont& raw, quint32 glyph,
                      const std::function<QString()>& text) {
    PrintedJobs& jobs = Jobs();
    QMutexLocker lock(&jobs.mutex);
    auto job = jobs.jobs.find(engine);
    if (job == jobs.jobs.end())
        return;
    NotedFont& font = (*job)[raw.familyName()];
    if (!font.raw.isValid())
        font.raw = raw;
    // The writer keeps glyph 0 as CID 0 from the start.
    if (glyph == 0)
        return;
    // A glyph first met without text takes the text of a later code that has some.
    auto known = font.text.find(glyph);
    if (known != font.text.end()) {
        if (known->isEmpty())
            *known = text();
        return;
    }
    font.order << glyph;
    font.text.insert(glyph, text());
}

void ForgetPrintedText(const QPaintEngine* engine) {
    PrintedJobs& jobs = Jobs();
    QMutexLocker lock(&jobs.mutex);
    jobs.jobs.remove(engine);
}

struct PrintedTextEnding::Muted {
    QRawFont raw;  // holds the face while it is muted
    QFreetypeFace* face;
    FT_CharMap charmap;
};

PrintedTextEnding::PrintedTextEnding(const QPaintEngine* engine) {
    QList<QRawFont> fonts;
    {
        PrintedJobs& jobs = Jobs();
        QMutexLocker lock(&jobs.mutex);
        auto job = jobs.jobs.constFind(engine);
        if (job == jobs.jobs.constEnd())
            return;
        for (const NotedFont& font : *job)
            fonts << font.raw;
    }
    for (const QRawFont& raw : fonts) {
        QFontEngine* fontEngine = raw.isValid() ? QRawFontPrivate::get(raw)->fontEngine : nullptr;
        if (!fontEngine || fontEngine->type() != QFontEngine::Freetype)
            continue;
        QFreetypeFace* face = FreetypeFaceOf::Of(static_cast<QFontEngineFT*>(fontEngine));
        if (!face || !face->face || !face->face->charmap)
            continue;
        face->lock();
        // The characters looked up before keep their glyphs in the face's cache (its first 512
        // characters); every other lookup finds no map and ends at once.
        muted_ << new Muted{raw, face, face->face->charmap};
        face->face->charmap = nullptr;
        face->unlock();
    }
}

PrintedTextEnding::~PrintedTextEnding() {
    for (Muted* muted : muted_) {
        muted->face->lock();
        muted->face->face->charmap = muted->charmap;
        muted->face->unlock();
        delete muted;
    }
}

bool FinishPrintedText(const QPaintEngine* engine, const QString& pdfPath) {
    QHash<QString, NotedFont> noted;
    {
        PrintedJobs& jobs = Jobs();
        QMutexLocker lock(&jobs.mutex);
        noted = jobs.jobs.take(engine);
    }
    if (noted.isEmpty())
        return true;
    // The noted fonts by their program's hash.
    QHash<QByteArray, const NotedFont*> byHash;
    {
        Registry& fonts = Fonts();
        QMutexLocker lock(&fonts.mutex);
        for (auto it = noted.constBegin(); it != noted.constEnd(); ++it)
            if (fonts.hashOfFamily.contains(it.key()))
                byHash.insert(fonts.hashOfFamily.value(it.key()), &it.value());
    }
    QByteArray update;
    QVector<QPair<FX_DWORD, qint64>> written;  // object number, offset in the update
    FX_DWORD size = 0, root = 0, info = 0;
    FX_FILESIZE lastXRef = 0;
    qint64 fileSize = 0;
    {
        FPDF_DOCUMENT handle = FPDF_LoadDocument(QFile::encodeName(pdfPath).constData(), nullptr);
        CPDF_Document* document = CPDFDocumentFromFPDFDocument(handle);
        CPDF_Parser* parser = document ? document->GetParser() : nullptr;
        if (!parser || parser->IsLastXRefStream() || parser->GetEncryptDict()) {
            if (handle)
                FPDF_CloseDocument(handle);
            return false;
        }
        size = parser->GetLastObjNum() + 1;
        root = parser->GetRootObjNum();
        info = parser->GetInfoObjNum();
        lastXRef = parser->GetLastXRefOffset();
        fileSize = qint64(parser->GetFileSize());
        for (FX_DWORD objnum = 1; objnum < size; ++objnum) {
            FX_DWORD gen = 0;
            if (parser->PeekObjectKind(objnum, &gen) != CPDF_Parser::PEEK_DICTIONARY)
                continue;
            CPDF_Object* object = document->GetIndirectObject(objnum);
            const CPDF_Dictionary* font = object ? object->AsDictionary() : nullptr;
            if (!font || font->GetNameBy("Type") != "Font" || font->GetNameBy("Subtype") != "Type0")
                continue;
            const QByteArray prefix = HashPrefixOf(QByteArray(font->GetNameBy("BaseFont").c_str()));
            const CPDF_Object* toUnicode = font->GetElement("ToUnicode");
            if (prefix.isEmpty() || !toUnicode || !toUnicode->AsReference())
                continue;
            const NotedFont* match = nullptr;
            for (auto it = byHash.constBegin(); it != byHash.constEnd(); ++it) {
                if (it.key().startsWith(prefix)) {
                    if (match) {
                        match = nullptr;  // two programs of the job share the name's digits
                        break;
                    }
                    match = it.value();
                }
            }
            const CPDF_Array* list = font->GetArrayBy("DescendantFonts");
            const CPDF_Object* first = list && list->GetCount() == 1 ? list->GetElementValue(0) : nullptr;
            const CPDF_Dictionary* cid = first ? first->AsDictionary() : nullptr;
            if (!match || !cid)
                continue;
            // A font of one width has it as /DW and no /W.
            const CPDF_Array* w = cid->GetArrayBy("W");
            if (w ? !Agrees(*match, CidWidths(w)) : !AgreesFixed(*match, cid->GetNumberBy("DW")))
                continue;
            const QByteArray map = ToUnicodeMap(*match);
            const FX_DWORD number = toUnicode->AsReference()->GetRefObjNum();
            written.append({number, update.size()});
            update += QByteArray::number(number) + " 0 obj\n<< /Length " + QByteArray::number(map.size()) +
                      " >>\nstream\n" + map + "\nendstream\nendobj\n";
        }
        FPDF_CloseDocument(handle);
    }
    if (written.isEmpty())
        return true;
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadWrite) || file.size() != fileSize || !file.seek(fileSize))
        return false;
    // The update starts on a line of its own.
    QByteArray head = "\n";
    std::sort(written.begin(), written.end());
    QByteArray xref = "xref\n";
    for (int i = 0; i < written.size(); ++i) {
        const qint64 at = fileSize + head.size() + written[i].second;
        xref += QByteArray::number(written[i].first) + " 1\n" + QByteArray::number(at).rightJustified(10, '0') +
                " 00000 n \n";
    }
    QByteArray trailer = "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) +
                         " 0 R";
    if (info)
        trailer += " /Info " + QByteArray::number(info) + " 0 R";
    trailer += " /Prev " + QByteArray::number(qint64(lastXRef)) + " >>\n";
    const qint64 xrefAt = fileSize + head.size() + update.size();
    const QByteArray tail = xref + trailer + "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    const QByteArray all = head + update + tail;
    return file.write(all) == all.size() && file.flush();
}
