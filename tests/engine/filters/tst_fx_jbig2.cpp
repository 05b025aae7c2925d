// JBIG2 decoding of every corpus image that uses it, checked against poppler's pdfimages
// (and jbig2dec where installed), plus damaged streams and size bounds.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/parser/filters/fx_filters.h"
#include "engine/parser/filters/jbig2/jbig2_huffman.h"
#include "filtertestutil.h"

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

}  // namespace

class TestJbig2 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusImages_data();
    void corpusImages();
    void damagedStreams();
    void sizeBounds();
    void standardHuffmanTables();

private:
    QTemporaryDir m_dir;
    QList<Jbig2Image> m_images;
};

void TestJbig2::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!HaveTool("qpdf"))
        return;
    QDir corpus(PARDEEL_CORPUS_DIR);
    const QStringList dirs = corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& d : dirs) {
        const QDir sub(corpus.filePath(d));
        for (const QString& f : sub.entryList({"*.pdf"}, QDir::Files)) {
            QFile file(sub.filePath(f));
            if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains("JBIG2Decode"))
                continue;
            m_images.append(FindImages(sub.filePath(f)));
        }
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

QTEST_GUILESS_MAIN(TestJbig2)
#include "tst_fx_jbig2.moc"
