// JBIG2 decoding of every corpus image that uses it, checked against poppler's pdfimages
// (and jbig2dec where installed), plus damaged streams and size bounds.

#include <algorithm>
#include <map>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/engine/corpusrows.h"
#include "engine/parser/filters/fx_filters.h"
#include "engine/parser/filters/jbig2/jbig2_huffman.h"
#include "filtertestutil.h"
#include "jbig2testencoder.h"

using namespace filtertest;

namespace {

struct Jbig2Image {
    QString file;
    int object = 0;
    int globals = 0;  // object number of the JBIG2Globals stream, 0 when none
};

// JBIG2 image streams of a PDF whose only filter is JBIG2Decode, found through qpdf's JSON.
QList<Jbig2Image> FindImages(const QString& file) {
    QList<Jbig2Image> out;
    QByteArray json;
    if (!RunTool("qpdf", {"--json=2", "--json-key=qpdf", file}, &json))
        return out;
    const QJsonArray top = QJsonDocument::fromJson(json).object().value("qpdf").toArray();
    if (top.size() < 2)
        return out;
    const QJsonObject objects = top.at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject dict = it.value().toObject().value("stream").toObject().value("dict").toObject();
        if (dict.value("/Filter").toString() != "/JBIG2Decode")
            continue;
        Jbig2Image img;
        img.file = file;
        img.object = it.key().mid(4).section(' ', 0, 0).toInt();
        QJsonValue parms = dict.value("/DecodeParms");
        if (parms.isArray())
            parms = parms.toArray().at(0);
        const QString globals = parms.toObject().value("/JBIG2Globals").toString();
        if (!globals.isEmpty())
            img.globals = globals.section(' ', 0, 0).toInt();
        out.append(img);
    }
    return out;
}

std::vector<uint8_t> StreamData(const QString& file, int object, bool raw) {
    QByteArray data;
    RunTool(
        "qpdf",
        {QString("--show-object=%1").arg(object), raw ? "--raw-stream-data" : "--filtered-stream-data", file},
        &data);
    return ToVector(data);
}

// Our output (0 = black) against a PBM (1 = black), ignoring the padding bits of each row.
int CountDifferentBytes(const FX_DecodeResult& r, const std::vector<uint8_t>& pbm) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rows = PbmRows(pbm, &w, &h);
    if (w != r.image.width || h != r.image.height || rows.size() != r.data.size())
        return -1;
    const size_t rowBytes = size_t(w + 7) / 8;
    const uint8_t lastMask = uint8_t(0xFF << ((8 - w % 8) % 8));
    int diff = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint8_t mask = i % rowBytes == rowBytes - 1 ? lastMask : 0xFF;
        if ((uint8_t(~r.data[i]) ^ rows[i]) & mask)
            ++diff;
    }
    return diff;
}

QByteArray Bytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

QByteArray Join(std::initializer_list<std::vector<uint8_t>> parts) {
    QByteArray out;
    for (const auto& p : parts)
        out += Bytes(p);
    return out;
}

std::vector<uint8_t> Be32Bytes(uint32_t v) {
    std::vector<uint8_t> out;
    jbig2test::Put32(out, v);
    return out;
}

// Draws `src` at (x, y) the way a region with operator `op` is composed onto the page.
void Draw(jbig2test::Picture& page, const jbig2test::Picture& src, int x, int y, int op) {
    for (int j = 0; j < src.h; ++j) {
        for (int i = 0; i < src.w; ++i) {
            if (x + i >= page.w || y + j >= page.h)
                continue;
            const int a = page.Get(x + i, y + j), b = src.Get(i, j);
            const int v = op == 0 ? a | b : op == 1 ? a & b : op == 2 ? a ^ b : op == 3 ? 1 - (a ^ b) : b;
            page.Set(x + i, y + j, v);
        }
    }
}

jbig2test::Picture Crop(const jbig2test::Picture& p, int x, int y, int w, int h) {
    jbig2test::Picture out(w, h);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i)
            out.Set(i, j, p.Get(x + i, y + j));
    }
    return out;
}

// `p` with a few pixels changed in a small block: what a refinement turns a symbol into.
jbig2test::Picture Edited(jbig2test::Picture p, int x, int y) {
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 7; ++i)
            p.Set(x + i, y + j, (i + j) % 3 != 0);
    }
    p.Set(x + 10, y + 1, 1 - p.Get(x + 10, y + 1));
    return p;
}

// PBM bytes (1 = black) of a picture, for comparing with decoders that write PBM.
std::vector<uint8_t> PictureRows(const jbig2test::Picture& p) {
    const size_t rowBytes = size_t(p.w + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * size_t(p.h), 0);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            if (p.Get(x, y))
                rows[size_t(y) * rowBytes + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return rows;
}

const uint8_t kNominalAt[] = {3, uint8_t(-1), uint8_t(-3), uint8_t(-1),
                              2, uint8_t(-2), uint8_t(-2), uint8_t(-2)};

// A symbol dictionary of one black 1x1 symbol.
std::vector<uint8_t> OneSymbolDictionary() {
    using namespace jbig2test;
    std::vector<uint8_t> plain = {0x00, 0x00};
    plain.insert(plain.end(), kNominalAt, kNominalAt + sizeof(kNominalAt));
    Put32(plain, 1);
    Put32(plain, 1);
    MqEncoder enc;
    IntEncoder dh, dw, ex;
    std::vector<MqEncoder::Context> generic(1 << 16);
    dh.Encode(enc, 1);
    dw.Encode(enc, 1);
    enc.Encode(generic[0], 1);
    dw.Encode(enc, 0, true);
    ex.Encode(enc, 0);
    ex.Encode(enc, 1);
    const std::vector<uint8_t> coded = enc.Finish();
    plain.insert(plain.end(), coded.begin(), coded.end());
    return plain;
}

// Two symbol dictionaries: one plain 1x1 symbol, then `count` empty aggregate symbols that each
// refine it. Cheap to code, and a decoder that copies its symbol list per symbol never ends.
std::vector<uint8_t> ManyAggregateSymbols(uint32_t count) {
    using namespace jbig2test;
    const std::vector<uint8_t> plain = OneSymbolDictionary();
    std::vector<uint8_t> aggregates = {0x10, 0x02};  // refinement template 1, aggregation
    aggregates.insert(aggregates.end(), kNominalAt, kNominalAt + sizeof(kNominalAt));
    Put32(aggregates, 0);
    Put32(aggregates, count);
    {
        MqEncoder enc;
        IntEncoder dh, dw, ai, rdx, rdy, ex;
        int codeLength = 0;
        while ((uint64_t(1) << codeLength) < uint64_t(count) + 1)
            ++codeLength;
        IdEncoder id(codeLength);
        dh.Encode(enc, 1);
        for (uint32_t i = 0; i < count; ++i) {
            dw.Encode(enc, 0);
            ai.Encode(enc, 1);
            id.Encode(enc, 0);
            rdx.Encode(enc, 0);
            rdy.Encode(enc, 0);
        }
        dw.Encode(enc, 0, true);
        ex.Encode(enc, int32_t(count + 1));
        const std::vector<uint8_t> coded = enc.Finish();
        aggregates.insert(aggregates.end(), coded.begin(), coded.end());
    }
    std::vector<uint8_t> out;
    for (const auto& seg : {Segment(0, 48, {}, PageInfo(8, 8, 0)), Segment(1, 0, {}, plain),
                            Segment(2, 0, {1}, aggregates), Segment(3, 49, {}, {})})
        out.insert(out.end(), seg.begin(), seg.end());
    return out;
}

// A 1x1 text region that declares 2^32 - 1 instances of the one symbol, all on the same spot,
// and codes `coded` of them: each costs a tiny fraction of a bit.
std::vector<uint8_t> ManyInstances(uint32_t coded) {
    using namespace jbig2test;
    std::vector<uint8_t> text = RegionInfo(1, 1, 0, 0, 0);
    text.push_back(0x00);
    text.push_back(0x10);  // top-left reference corner
    Put32(text, 0xFFFFFFFF);
    MqEncoder enc;
    IntEncoder dt, fs, ds;
    dt.Encode(enc, 0);
    dt.Encode(enc, 0);
    fs.Encode(enc, 0);
    for (uint32_t i = 1; i < coded; ++i)
        ds.Encode(enc, 0);
    const std::vector<uint8_t> data = enc.Finish();
    text.insert(text.end(), data.begin(), data.end());
    std::vector<uint8_t> out;
    for (const auto& seg : {Segment(0, 48, {}, PageInfo(1, 1, 0)), Segment(1, 0, {}, OneSymbolDictionary()),
                            Segment(2, 6, {1}, text), Segment(3, 49, {}, {})})
        out.insert(out.end(), seg.begin(), seg.end());
    return out;
}

// A symbol dictionary of one 1x1 symbol whose data, before it, codes `emptyClasses` height
// classes without symbols, and after it `zeroRuns` export runs of length zero. Neither moves
// the decoding on.
std::vector<uint8_t> StalledDictionary(uint32_t emptyClasses, uint32_t zeroRuns) {
    using namespace jbig2test;
    std::vector<uint8_t> dict = {0x00, 0x00};
    dict.insert(dict.end(), kNominalAt, kNominalAt + sizeof(kNominalAt));
    Put32(dict, 1);
    Put32(dict, 1);
    MqEncoder enc;
    IntEncoder dh, dw, ex;
    std::vector<MqEncoder::Context> generic(1 << 16);
    for (uint32_t i = 0; i < emptyClasses; ++i) {
        dh.Encode(enc, 0);
        dw.Encode(enc, 0, true);
    }
    dh.Encode(enc, 1);
    dw.Encode(enc, 1);
    enc.Encode(generic[0], 1);
    dw.Encode(enc, 0, true);
    for (uint32_t i = 0; i < zeroRuns; ++i)
        ex.Encode(enc, 0);
    ex.Encode(enc, 0);
    ex.Encode(enc, 1);
    const std::vector<uint8_t> coded = enc.Finish();
    dict.insert(dict.end(), coded.begin(), coded.end());
    std::vector<uint8_t> out;
    for (const auto& seg :
         {Segment(0, 48, {}, PageInfo(1, 1, 0)), Segment(1, 0, {}, dict), Segment(2, 49, {}, {})})
        out.insert(out.end(), seg.begin(), seg.end());
    return out;
}

// A one-page PDF that shows the JBIG2 stream as its only image.
std::vector<uint8_t> OneImagePdf(const std::vector<uint8_t>& jbig2, int width, int height) {
    const QByteArray size = QByteArray::number(width) + " " + QByteArray::number(height);
    const QByteArray content =
        "q " + QByteArray::number(width) + " 0 0 " + QByteArray::number(height) + " 0 0 cm /Im Do Q";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
            "] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
            QByteArray::number(height) +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
            QByteArray::number(int(jbig2.size())) + " >>\nstream\n" + Bytes(jbig2) + "\nendstream",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.5\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return ToVector(pdf);
}

}  // namespace

class TestJbig2 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusImages_data();
    void corpusImages();
    void damagedStreams();
    void handBuiltStreams_data();
    void handBuiltStreams();
    void sizeBounds();
    void workBounds();
    void standardHuffmanTables();
    void symbolIdCodes();

private:
    QTemporaryDir m_dir;
    QList<Jbig2Image> m_images;
};

void TestJbig2::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!HaveTool("qpdf"))
        return;
    for (const QString& path : CorpusFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("JBIG2Decode"))
            continue;
        m_images.append(FindImages(path));
    }
}

void TestJbig2::corpusImages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("object");
    QTest::addColumn<int>("globals");
    for (const Jbig2Image& img : m_images) {
        QTest::addRow("%s %d", qPrintable(QFileInfo(img.file).fileName()), img.object)
            << img.file << img.object << img.globals;
    }
}

void TestJbig2::corpusImages() {
    if (!HaveTool("qpdf") || !HaveTool("pdfimages"))
        QSKIP("qpdf and pdfimages (poppler-utils) are needed");
    QFETCH(QString, file);
    QFETCH(int, object);
    QFETCH(int, globals);
    FX_DecodeParams params;
    if (globals)
        params.JBIG2Globals = StreamData(file, globals, false);
    const std::vector<uint8_t> page = StreamData(file, object, true);
    QVERIFY(!page.empty());
    FX_DecodeResult r = FX_JBIG2Decode(page, params);
    QVERIFY2(r.hasOutput(), r.message.c_str());
    QCOMPARE(r.image.bitsPerComponent, 1);

    // Oracles: poppler's decoder through pdfimages (the first image of the file's pages is
    // the one we decode, as every JBIG2 corpus file holds one image), and jbig2dec.
    const QString prefix = m_dir.filePath(QString("img%1").arg(object));
    QVERIFY(RunTool("pdfimages", {"-f", "1", "-l", "1", file, prefix}));
    const std::vector<uint8_t> poppler = ReadFileBytes(prefix + "-000.pbm");
    const int popplerDiff = CountDifferentBytes(r, poppler);
    int jbig2decDiff = -1;
    if (popplerDiff != 0 && HaveTool("jbig2dec")) {
        const QString pagePath = m_dir.filePath("page.jb2");
        const QString globalsPath = m_dir.filePath("globals.jb2");
        const QString out = m_dir.filePath("jbig2dec.pbm");
        QFile::remove(out);
        QVERIFY(WriteFileBytes(pagePath, page));
        // A stream that holds a whole JBIG2 file (with its file header) is not embedded.
        const bool wholeFile = page.size() > 8 && page[0] == 0x97 && page[1] == 0x4A;
        QStringList args{"-t", "pbm", "-o", out};
        if (!wholeFile)
            args.prepend("-e");
        if (globals) {
            QVERIFY(WriteFileBytes(globalsPath, params.JBIG2Globals));
            args << globalsPath;
        }
        args << pagePath;
        RunTool("jbig2dec", args);
        jbig2decDiff = CountDifferentBytes(r, ReadFileBytes(out));
    }
    // Where both oracles stumble (refinement with typical prediction, Huffman-coded aggregate
    // symbols), these test files encode the same picture as bitmap-refine-lossless.pdf, which
    // both oracles decode: compare with that.
    int samePictureDiff = -1;
    const QString name = QFileInfo(file).fileName();
    if (popplerDiff != 0 && jbig2decDiff != 0 &&
        (name == "bitmap-refine-template1-tpgron.pdf" || name == "bitmap-symbol-symhuffrefineseveral.pdf" ||
         name == "bitmap-symbol-symhuffrefine-textrefine.pdf")) {
        const QString reference = QFileInfo(file).dir().filePath("bitmap-refine-lossless.pdf");
        const QString refPrefix = m_dir.filePath("reference");
        if (QFile::exists(reference) && RunTool("pdfimages", {"-f", "1", "-l", "1", reference, refPrefix}))
            samePictureDiff = CountDifferentBytes(r, ReadFileBytes(refPrefix + "-000.pbm"));
    }
    QVERIFY2(popplerDiff == 0 || jbig2decDiff == 0 || samePictureDiff == 0,
             qPrintable(QString("differs from pdfimages in %1 bytes, from jbig2dec in %2 bytes")
                            .arg(popplerDiff)
                            .arg(jbig2decDiff)));
}

void TestJbig2::damagedStreams() {
    // Every corpus JBIG2 stream cut short and with flipped bytes: any status, never a crash,
    // and the page size stays the one the stream declares.
    if (m_images.isEmpty())
        QSKIP("no JBIG2 corpus images (qpdf missing?)");
    uint32_t s = 2024;
    for (const Jbig2Image& img : m_images) {
        FX_DecodeParams params;
        if (img.globals)
            params.JBIG2Globals = StreamData(img.file, img.globals, false);
        const std::vector<uint8_t> page = StreamData(img.file, img.object, true);
        for (int round = 0; round < 12; ++round) {
            std::vector<uint8_t> data = page;
            FX_DecodeParams p = params;
            if (round % 3 == 0)
                data.resize(data.size() * size_t(round + 1) / 13);
            const int flips = round % 3 == 1 ? 1 + round / 3 : 0;
            for (int f = 0; f < flips && !data.empty(); ++f) {
                s = s * 1103515245u + 12345u;
                data[(s >> 8) % data.size()] ^= uint8_t(1 << ((s >> 4) % 8));
            }
            if (round % 3 == 2 && !p.JBIG2Globals.empty()) {
                s = s * 1103515245u + 12345u;
                p.JBIG2Globals[(s >> 8) % p.JBIG2Globals.size()] ^= 0x5A;
            }
            FX_DecodeResult r = FX_JBIG2Decode(data, p, size_t(1) << 24);
            QVERIFY(r.data.size() <= (size_t(1) << 24));
            if (r.hasOutput())
                QCOMPARE(r.data.size(), size_t((r.image.width + 7) / 8) * size_t(r.image.height));
        }
    }
}

void TestJbig2::handBuiltStreams_data() {
    using namespace jbig2test;
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("expected");  // PBM rows, 1 = black
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // An independent decoder to compare with as well, where one reads the case as we do:
    // "jbig2dec", or "pdfimages" (poppler's decoder, given the stream in a one-page PDF).
    // jbig2dec has no intermediate regions, refines the page differently and sizes pages of
    // unknown height its own way; poppler differs on refinement with typical prediction.
    QTest::addColumn<QString>("oracle");

    const Picture a = Shapes(48, 36, 1);
    const Picture b = Edited(a, 20, 14);
    enum { kOr = 0, kAnd = 1, kXor = 2, kXnor = 3, kReplace = 4 };

    // Refinement of an intermediate generic region, templates 0 and 1, with and without typical
    // prediction. The flag of each row is coded in the context where only the reference's
    // centre pixel is set (bit 5 of template 0's context, bit 3 of template 1's).
    struct Refine {
        const char* name;
        int grTemplate;
        bool tpgron;
        uint32_t sltp;
    };
    const Refine refines[] = {{"refine template 0", 0, false, 0},
                              {"refine template 0, typical prediction", 0, true, 1u << 5},
                              {"refine template 1", 1, false, 0},
                              {"refine template 1, typical prediction", 1, true, 1u << 3}};
    for (const Refine& r : refines) {
        Picture page(64, 48);
        Draw(page, b, 5, 6, kReplace);
        QTest::newRow(r.name) << Join({Segment(0, 48, {}, PageInfo(64, 48, 0)),
                                       Segment(1, 36, {}, GenericData(a, 36, 5, 6, kOr)),
                                       Segment(2, 42, {1},
                                               RefinementData(b, a, 5, 6, kReplace, r.grTemplate, r.tpgron,
                                                              r.sltp)),
                                       Segment(3, 49, {}, {})})
                              << Bytes(PictureRows(page)) << 64 << 48 << QString(r.tpgron ? "" : "pdfimages");
    }

    {
        // A refinement without a referred region refines the page area under it.
        Picture page(64, 48);
        Draw(page, a, 2, 3, kOr);
        const Picture under = Crop(page, 10, 8, 30, 20);
        const Picture refined = Edited(under, 6, 4);
        Draw(page, refined, 10, 8, kReplace);
        QTest::newRow("refine the page, typical prediction")
            << Join({Segment(0, 48, {}, PageInfo(64, 48, 0)),
                     Segment(1, 38, {}, GenericData(a, 36, 2, 3, kOr)),
                     Segment(2, 42, {}, RefinementData(refined, under, 10, 8, kReplace, 0, true, 1u << 5)),
                     Segment(3, 49, {}, {})})
            << Bytes(PictureRows(page)) << 64 << 48 << QString();
    }
    for (int t = 0; t < 4; ++t) {
        // Every generic template with typical prediction: a picture with repeated rows.
        Picture rows(45, 30);
        const Picture shapes = Shapes(45, 30, unsigned(t));
        for (int y = 0; y < rows.h; ++y) {
            for (int x = 0; x < rows.w; ++x)
                rows.Set(x, y, shapes.Get(x, y - y % 3));
        }
        Picture page(50, 34);
        Draw(page, rows, 3, 2, kOr);
        QTest::addRow("generic template %d, typical prediction", t)
            << Join({Segment(0, 48, {}, PageInfo(50, 34, 0)),
                     Segment(1, 38, {}, GenericData(rows, 30, 3, 2, kOr, t, true)), Segment(2, 49, {}, {})})
            << Bytes(PictureRows(page)) << 50 << 34 << QString("jbig2dec");
    }
    {
        // Adaptive pixels away from their nominal places: far along the row being decoded, far
        // to either side of the rows above, further up than two rows, and wider than the region
        // (always outside). Odd widths, with and without typical prediction, each region running
        // over the page's right and bottom edges.
        struct Moved {
            const char* name;
            int gbTemplate;
            bool tpgdon;
            std::vector<Offset> at;
        };
        const Moved moved[] = {
            {"generic template 0, adaptive pixels moved", 0, true, {{-9, 0}, {12, -1}, {-16, -2}, {5, -5}}},
            {"generic template 1, adaptive pixel wider than the region", 1, false, {{60, -1}}},
            {"generic template 2, adaptive pixel four rows up", 2, true, {{-3, -4}}},
            {"generic template 3, adaptive pixel far left on its row", 3, false, {{-30, 0}}},
        };
        for (const Moved& m : moved) {
            const Picture shapes = Shapes(37 + 8 * m.gbTemplate, 27, unsigned(11 + m.gbTemplate));
            Picture page(50, 34);
            Draw(page, shapes, 9, 10, kOr);
            QTest::newRow(m.name) << Join({Segment(0, 48, {}, PageInfo(50, 34, 0)),
                                           Segment(1, 38, {},
                                                   GenericData(shapes, 27, 9, 10, kOr, m.gbTemplate, m.tpgdon, m.at)),
                                           Segment(2, 49, {}, {})})
                                  << Bytes(PictureRows(page)) << 50 << 34 << QString();
        }
    }
    {
        // Black page background (default pixel 1), regions drawn with XOR and XNOR.
        Picture page(60, 50, 1);
        const Picture c = Shapes(40, 30, 7);
        Draw(page, a, 0, 0, kXor);
        Draw(page, c, 12, 15, kXnor);
        QTest::newRow("default pixel 1, xor and xnor")
            << Join({Segment(0, 48, {}, PageInfo(60, 50, 1)),
                     Segment(1, 38, {}, GenericData(a, 36, 0, 0, kXor)),
                     Segment(2, 38, {}, GenericData(c, 30, 12, 15, kXnor)), Segment(3, 49, {}, {})})
            << Bytes(PictureRows(page)) << 60 << 50 << QString("jbig2dec");
    }
    {
        // A page of unknown height grows with its stripes; an end of stripe below the last
        // region adds rows of the default pixel.
        const Picture s1 = Shapes(40, 16, 3), s2 = Shapes(40, 10, 4);
        Picture page(40, 34, 1);
        Draw(page, s1, 0, 0, kReplace);
        Draw(page, s2, 0, 16, kReplace);
        QTest::newRow("striped page of unknown height")
            << Join({Segment(0, 48, {}, PageInfo(40, 0xFFFFFFFF, 1, true, 16)),
                     Segment(1, 38, {}, GenericData(s1, 16, 0, 0, kReplace)),
                     Segment(2, 50, {}, Be32Bytes(15)),
                     Segment(3, 38, {}, GenericData(s2, 10, 0, 16, kReplace)),
                     Segment(4, 50, {}, Be32Bytes(25)), Segment(5, 50, {}, Be32Bytes(33)),
                     Segment(6, 49, {}, {})})
            << Bytes(PictureRows(page)) << 40 << 34 << QString();
    }
    {
        // A stripe written before its height was known: no data length, the height 0xFFFFFFFF,
        // and the data ended by its marker and the row count. The segments after it still count.
        const Picture s1 = Shapes(40, 14, 5), s2 = Shapes(40, 12, 6);
        std::vector<uint8_t> unknown = GenericData(s1, 0xFFFFFFFF, 0, 0, kOr);
        Put32(unknown, 14);
        Picture page(40, 26);
        Draw(page, s1, 0, 0, kOr);
        Draw(page, s2, 0, 14, kOr);
        QTest::newRow("generic region of unknown length")
            << Join({Segment(0, 48, {}, PageInfo(40, 0xFFFFFFFF, 0, true, 16)),
                     Segment(1, 38, {}, unknown, 0xFFFFFFFF), Segment(2, 50, {}, Be32Bytes(13)),
                     Segment(3, 38, {}, GenericData(s2, 12, 0, 14, kOr)), Segment(4, 50, {}, Be32Bytes(25)),
                     Segment(5, 49, {}, {})})
            << Bytes(PictureRows(page)) << 40 << 26 << QString("jbig2dec");
    }
    {
        // The same with MMR coding: the data ends with 0x00 0x00 and the row count.
        const Picture s1 = Shapes(40, 14, 8);
        const std::vector<uint8_t> rows = PictureRows(s1);
        std::vector<uint8_t> unknown = RegionInfo(40, 0xFFFFFFFF, 0, 0, kOr);
        unknown.push_back(1);
        const std::vector<uint8_t> coded = FX_CCITTG4Encode(rows, 40, 14, true);
        unknown.insert(unknown.end(), coded.begin(), coded.end());
        unknown.insert(unknown.end(), {0x00, 0x00});
        Put32(unknown, 14);
        Picture page(40, 14);
        Draw(page, s1, 0, 0, kOr);
        QTest::newRow("MMR generic region of unknown length")
            << Join({Segment(0, 48, {}, PageInfo(40, 0xFFFFFFFF, 0, true, 16)),
                     Segment(1, 38, {}, unknown, 0xFFFFFFFF), Segment(2, 50, {}, Be32Bytes(13)),
                     Segment(3, 49, {}, {})})
            << Bytes(PictureRows(page)) << 40 << 14 << QString();
    }
    QTest::newRow("quarter of a million aggregate symbols")
        << Bytes(ManyAggregateSymbols(1u << 18)) << Bytes(PictureRows(Picture(8, 8))) << 8 << 8 << QString();
}

void TestJbig2::handBuiltStreams() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, expected);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, oracle);
    const std::vector<uint8_t> data = ToVector(stream);
    FX_DecodeResult r = FX_JBIG2Decode(data, FX_DecodeParams());
    QVERIFY2(r.ok(), r.message.c_str());
    QCOMPARE(r.image.width, width);
    QCOMPARE(r.image.height, height);
    const std::vector<uint8_t> pbm = MakePbm(ToVector(expected), width, height);
    QCOMPARE(CountDifferentBytes(r, pbm), 0);

    // Cut short and with flipped bits (the sanitizer build runs this too): any status, and the
    // output always fills the page it reports.
    uint32_t seed = uint32_t(data.size());
    for (int round = 0; round < 8 && data.size() < 8192; ++round) {
        std::vector<uint8_t> damaged = data;
        if (round % 2 == 0) {
            damaged.resize(damaged.size() * size_t(round + 1) / 9);
        } else {
            for (int f = 0; f < round; ++f) {
                seed = seed * 1103515245u + 12345u;
                damaged[(seed >> 8) % damaged.size()] ^= uint8_t(1 << ((seed >> 4) % 8));
            }
        }
        FX_DecodeResult d = FX_JBIG2Decode(damaged, FX_DecodeParams(), size_t(1) << 20);
        if (d.hasOutput())
            QCOMPARE(d.data.size(), size_t((d.image.width + 7) / 8) * size_t(d.image.height));
    }

    // The same stream through a decoder that shares no code with the writer or ours.
    if (oracle.isEmpty() || !HaveTool(oracle))
        return;
    QString out = m_dir.filePath("built.pbm");
    QFile::remove(out);
    if (oracle == "jbig2dec") {
        const QString in = m_dir.filePath("built.jb2");
        QVERIFY(WriteFileBytes(in, data));
        RunTool("jbig2dec", {"-e", "-t", "pbm", "-o", out, in});
    } else {
        const QString pdf = m_dir.filePath("built.pdf");
        QVERIFY(WriteFileBytes(pdf, OneImagePdf(data, width, height)));
        QFile::remove(m_dir.filePath("built-000.pbm"));
        RunTool("pdfimages", {pdf, m_dir.filePath("built")});
        out = m_dir.filePath("built-000.pbm");
    }
    QCOMPARE(CountDifferentBytes(r, ReadFileBytes(out)), 0);
}

void TestJbig2::sizeBounds() {
    // A page information segment that declares 2^31 x 2^31 pixels is refused before anything
    // is allocated; so is one beyond the output limit.
    const uint8_t huge[] = {0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19, 0x80, 0, 0, 0, 0x80,
                            0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0,    0, 0, 0};
    FX_DecodeResult r = FX_JBIG2Decode(FX_ByteSpan(huge, sizeof(huge)), FX_DecodeParams());
    QCOMPARE(int(r.status), int(FX_DecodeStatus::LimitExceeded));
    const uint8_t big[] = {0, 0,    0, 0, 48, 0, 1, 0, 0, 0, 19, 0, 0, 0x10, 0, 0,
                           0, 0x10, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0, 0, 0,    0};
    r = FX_JBIG2Decode(FX_ByteSpan(big, sizeof(big)), FX_DecodeParams(), 1000);
    QCOMPARE(int(r.status), int(FX_DecodeStatus::LimitExceeded));
    // Within the limit: a blank white page (all ones in the PDF sense).
    r = FX_JBIG2Decode(FX_ByteSpan(big, sizeof(big)), FX_DecodeParams());
    QVERIFY(r.ok());
    QCOMPARE(r.image.width, 4096);
    QCOMPARE(r.data.size(), size_t(512 * 4096));
    QCOMPARE(int(r.data[0]), 0xFF);
    // Nothing that looks like JBIG2.
    QCOMPARE(int(FX_JBIG2Decode(std::vector<uint8_t>(3, 1), FX_DecodeParams()).status),
             int(FX_DecodeStatus::Failed));
}

void TestJbig2::workBounds() {
    // A text region that codes millions of instances in a few kilobytes stops once its work
    // passes a multiple of its size: the page shows what was drawn, marked as damaged.
    const std::vector<uint8_t> stream = ManyInstances(3u << 20);
    QVERIFY(stream.size() < 64 * 1024);
    FX_DecodeResult r = FX_JBIG2Decode(stream, FX_DecodeParams());
    QCOMPARE(int(r.status), int(FX_DecodeStatus::Truncated));
    QCOMPARE(r.image.width, 1);
    QCOMPARE(int(r.data.at(0) & 0x80), 0);  // the symbol was drawn: black

    // Symbol dictionaries: a few empty height classes or zero-length export runs are read
    // through; millions of them are refused.
    QVERIFY(FX_JBIG2Decode(StalledDictionary(3, 4), FX_DecodeParams()).ok());
    QCOMPARE(int(FX_JBIG2Decode(StalledDictionary(4u << 20, 0), FX_DecodeParams()).status),
             int(FX_DecodeStatus::Truncated));
    QCOMPARE(int(FX_JBIG2Decode(StalledDictionary(0, 4u << 20), FX_DecodeParams()).status),
             int(FX_DecodeStatus::Truncated));
}

void TestJbig2::standardHuffmanTables() {
    // Every standard table is a complete prefix code: any bit sequence decodes to a value or to
    // the out-of-band mark, never to an error, while bits remain.
    std::vector<uint8_t> noise(4096);
    uint32_t s = 99;
    for (uint8_t& b : noise) {
        s = s * 1103515245u + 12345u;
        b = uint8_t(s >> 16);
    }
    for (int t = 1; t <= 15; ++t) {
        const jbig2::HuffmanTable& table = jbig2::HuffmanTable::Standard(t);
        QVERIFY(table.Valid());
        jbig2::BitStream bits(noise.data(), noise.size());
        for (int i = 0; i < 500; ++i) {
            int32_t v;
            QVERIFY2(table.Decode(bits, &v) != jbig2::HuffmanTable::Error,
                     qPrintable(QString("table %1").arg(t)));
        }
    }
    // Known codes: table B.1 "0" + 4 bits is 0-15; B.2 "111111" is out of band; B.4 "10" is 2.
    const uint8_t b1[] = {0x28};  // 0 0101 -> 5
    jbig2::BitStream s1(b1, 1);
    int32_t v = -1;
    QCOMPARE(int(jbig2::HuffmanTable::Standard(1).Decode(s1, &v)), int(jbig2::HuffmanTable::Value));
    QCOMPARE(v, 5);
    const uint8_t b2[] = {0xFC};
    jbig2::BitStream s2(b2, 1);
    QCOMPARE(int(jbig2::HuffmanTable::Standard(2).Decode(s2, &v)), int(jbig2::HuffmanTable::OutOfBand));
    const uint8_t b4[] = {0x80};
    jbig2::BitStream s4(b4, 1);
    QCOMPARE(int(jbig2::HuffmanTable::Standard(4).Decode(s4, &v)), int(jbig2::HuffmanTable::Value));
    QCOMPARE(v, 2);
}

void TestJbig2::symbolIdCodes() {
    // A symbol ID table as text regions build it: a thousand symbols with code lengths 10-12 in
    // symbol order. Codes are assigned by length, then by symbol, each length's first code
    // following on from the shorter ones.
    std::vector<jbig2::HuffmanLine> lines;
    std::vector<std::pair<int, int>> byLength;  // (length, symbol)
    for (int i = 0; i < 1000; ++i) {
        const int length = 10 + (i * 7) % 3;
        lines.push_back({length, 0, i, jbig2::HuffmanLine::Normal});
        byLength.push_back({length, i});
    }
    std::sort(byLength.begin(), byLength.end());
    std::map<int, std::pair<uint32_t, int>> codes;  // symbol -> (code, length)
    uint32_t code = 0;
    int previous = byLength.front().first;
    for (const auto& [length, symbol] : byLength) {
        code <<= length - previous;
        previous = length;
        codes[symbol] = {code++, length};
    }
    const jbig2::HuffmanTable table(lines);
    QVERIFY(table.Valid());
    const int picks[] = {0, 1, 2, 3, 500, 997, 998, 999, 998, 0};
    std::vector<uint8_t> stream(64, 0);
    size_t bit = 0;
    for (int symbol : picks) {
        const auto [c, length] = codes[symbol];
        for (int i = length - 1; i >= 0; --i, ++bit) {
            if ((c >> i) & 1)
                stream[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
    }
    jbig2::BitStream bits(stream.data(), stream.size());
    for (int symbol : picks) {
        int32_t v = -1;
        QCOMPARE(int(table.Decode(bits, &v)), int(jbig2::HuffmanTable::Value));
        QCOMPARE(v, symbol);
    }
}

QTEST_GUILESS_MAIN(TestJbig2)
#include "tst_fx_jbig2.moc"
