/*
 * Feeds damaged TIFF files to the PDF conversion, the page counter and the multi-page writer, and
 * checks that they fail in an orderly way. initTestCase writes sound fixtures, proves that they
 * convert and keeps their bytes in m_sound. The table-driven test and the random test copy those
 * bytes, damage the copy, write it to disk and pass it to Exercise, which holds the common checks.
 * The log goes to a folder of its own, and the last test reads it back for the messages of failed
 * calls.
 */
#include <QtTest>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "convert/tiff/tifftopdf.h"
#include "tifffixtures.h"

#include <tiffio.h>

#include <QRandomGenerator>

using namespace tifffixtures;

namespace {

// Sound fixtures of several kinds, damaged afterwards by the tests.
std::vector<std::pair<QString, std::vector<ImageSpec>>> SoundFixtures() {
    auto quadrants = [](uint32_t w, uint32_t h, uint16_t spp) {
        ImageSpec s;
        s.width = w;
        s.length = h;
        s.samplesPerPixel = spp;
        s.photometric = spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        // Adding x makes neighbouring pixels differ, and 17 * i separates the samples; the cast
        // wraps the sum at 256. The captures are by value because the function runs after this
        // helper has returned.
        s.pixel = [w, h, spp](uint32_t x, uint32_t y, uint8_t* p) {
            for (uint16_t i = 0; i < spp; ++i)
                p[i] = uint8_t(QuadrantValue(x, y, w, h) + 17 * i + x);
        };
        return s;
    };
    std::vector<std::pair<QString, std::vector<ImageSpec>>> fixtures;
    ImageSpec lzw = quadrants(48, 40, 3);
    lzw.compression = COMPRESSION_LZW;
    lzw.rowsPerStrip = 8;
    fixtures.push_back({"lzw", {lzw}});
    ImageSpec g4 = quadrants(64, 40, 1);
    g4.bitsPerSample = 1;
    g4.photometric = PHOTOMETRIC_MINISWHITE;
    g4.compression = COMPRESSION_CCITTFAX4;
    fixtures.push_back({"g4", {g4}});
    ImageSpec jpeg = quadrants(48, 48, 3);
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.jpegYCbCr = true;
    jpeg.rowsPerStrip = 16;
    fixtures.push_back({"jpeg", {jpeg}});
    // 40 by 40 pixels in tiles of 16 give nine tiles, so the offsets and byte counts are arrays.
    // The second page stays undamaged when PatchTag alters the first directory.
    ImageSpec tiled = quadrants(40, 40, 1);
    tiled.compression = COMPRESSION_ADOBE_DEFLATE;
    tiled.tileWidth = 16;
    tiled.tileLength = 16;
    ImageSpec second = quadrants(20, 20, 1);
    second.pageNumber = 1;
    fixtures.push_back({"tiled", {tiled, second}});
    return fixtures;
}

// Reads four bytes, lowest first; the caller makes sure that they exist. The uint8_t casts stop a
// byte such as 0xFF from being sign-extended where char is signed, and the top byte is widened so
// that the shift by 24 cannot overflow an int.
uint32_t Read32(const QByteArray& b, int at) {
    return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8) | (uint8_t(b[at + 2]) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

// Overwrites the value of a tag in the first directory of a little-endian classic TIFF.
bool PatchTag(QByteArray& b, uint16_t tag, uint32_t value) {
    const int ifd = int(Read32(b, 4));
    const int count = uint8_t(b[ifd]) | (uint8_t(b[ifd + 1]) << 8);
    for (int i = 0; i < count; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2, number
        // of values at 4, value at 8. The entry with i = 2 therefore starts at ifd + 26.
        const int entry = ifd + 2 + 12 * i;
        const uint16_t t = uint16_t(uint8_t(b[entry]) | (uint8_t(b[entry + 1]) << 8));
        if (t != tag)
            continue;
        const uint16_t type = uint16_t(uint8_t(b[entry + 2]) | (uint8_t(b[entry + 3]) << 8));
        // A SHORT takes only the low two bytes, so 0x7FFFFFFF arrives as 65535. When the values
        // need more than four bytes the field holds their file offset, and the patch then
        // redirects the array instead of changing its elements.
        const int bytes = type == TIFF_SHORT ? 2 : 4;
        for (int k = 0; k < bytes; ++k)
            b[entry + 8 + k] = char((value >> (8 * k)) & 0xFF);
        return true;
    }
    return false;
}

// qpdf found the file sound apart from image data it could not decode.
bool OnlyStreamDataWarnings(const QByteArray& report) {
    // The phrase is required because a report without it has no warnings to excuse or describes
    // something worse. After that, one warning of another kind is enough to reject the file.
    if (!report.contains("operation succeeded with warnings"))
        return false;
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("WARNING:") && !line.contains("error decoding stream data") &&
            !line.contains("stream will be re-processed without filtering"))
            return false;
    }
    return true;
}

}  // namespace

// Qt runs initTestCase before the other slots and calls damaged once for each row of damaged_data.
// The remaining slots run in the order declared here, so failuresReachTheLog comes last.
class TiffDamagedTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void damaged_data();
    void damaged();
    void randomBytes();
    void failuresReachTheLog();

private:
    // Runs every reader over the file: nothing may crash, and a conversion that succeeds
    // must produce a sound PDF while one that fails leaves nothing behind.
    void Exercise(const QString& path, const QString& label, bool mustFail, bool strict = true);
    QTemporaryDir m_dir;
    QTemporaryDir m_logs;
    // Sound bytes by fixture name. QMap iterates in key order, which randomBytes relies on: with
    // another order the fixed seed would damage different files.
    QMap<QString, QByteArray> m_sound;
};

void TiffDamagedTest::initTestCase() {
    // The log of this run goes to a folder of the test (read by failuresReachTheLog).
    GlobalSettings::SetFileLogging(GlobalSettings::Instance(), true);
    GlobalSettings::SetLogfilesPath(GlobalSettings::Instance(), m_logs.path());
    for (const auto& fixture : SoundFixtures()) {
        const QString path = m_dir.filePath(fixture.first + ".tif");
        QVERIFY(WriteTiff(path, fixture.second));
        m_sound[fixture.first] = ReadAll(path);
        // A fixture that did not convert cleanly before the damage would make the later results
        // meaningless.
        QCOMPARE(ConvertTiffToPdf(path + ".pdf", path), 0);
        QVERIFY(QpdfCheck(path + ".pdf"));
    }
}

// A failed check returns from this function only, not from the calling slot, so randomBytes goes
// on with its next file. The label names the case in the messages.
void TiffDamagedTest::Exercise(const QString& path, const QString& label, bool mustFail, bool strict) {
    const QString pdf = path + ".pdf";
    // A PDF left from an earlier call would make the check that a failure leaves no file report
    // wrongly.
    QFile::remove(pdf);
    const int result = ConvertTiffToPdf(pdf, path);
    QVERIFY2(result == 0 || result == 1, qPrintable(label));
    if (mustFail)
        QVERIFY2(result == 1, qPrintable(label));
    if (result == 1) {
        QVERIFY2(!QFile::exists(pdf), qPrintable(label));
    } else {
        QByteArray report;
        QVERIFY2(QpdfCheck(pdf, &report) || (!strict && OnlyStreamDataWarnings(report)),
                 qPrintable(label + ": " + QString::fromLatin1(report)));
    }
    const int pages = CountTiffPages(path);
    QVERIFY2(pages >= -1, qPrintable(label));
    // The output has to open and close normally whatever the input is like; only the append may
    // report 1 for bad page data or -3 for a file that cannot be opened.
    QCOMPARE(OpenMultipageTiff(path + ".multi.tif", COMPRESSION_LZW), 0);
    const int appended = AppendTiffToMultipage(path);
    QVERIFY2(appended == 0 || appended == 1 || appended == -3, qPrintable(label));
    QCOMPARE(CloseMultipageTiff(), 0);
}

// Four fixtures with 13 rows each and four extra JPEG cuts make 56 rows. Where mustFail is false,
// both outcomes are accepted, but the checks in Exercise still apply to the one that occurs.
void TiffDamagedTest::damaged_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("cut");  // bytes kept from the end cut off; 0: whole file
    QTest::addColumn<int>("tag");  // tag to overwrite in the first directory; 0: none
    // The type has to match the streamed values exactly, hence the u suffix on the numbers in the
    // rows.
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("mustFail");
    for (const QString& name : {"lzw", "g4", "jpeg", "tiled"}) {
        const bool tiled = name == "tiled";
        QTest::newRow(qPrintable(name + " header only")) << name << 8 << 0 << 0u << true;
        QTest::newRow(qPrintable(name + " cut to 100 bytes")) << name << 100 << 0 << 0u << true;
        QTest::newRow(qPrintable(name + " huge width"))
            << name << 0 << int(TIFFTAG_IMAGEWIDTH) << 0x7FFFFFFFu << false;
        QTest::newRow(qPrintable(name + " huge length"))
            << name << 0 << int(TIFFTAG_IMAGELENGTH) << 0x7FFFFFFFu << false;
        QTest::newRow(qPrintable(name + " zero width")) << name << 0 << int(TIFFTAG_IMAGEWIDTH) << 0u << true;
        QTest::newRow(qPrintable(name + " 3 bits per sample"))
            << name << 0 << int(TIFFTAG_BITSPERSAMPLE) << 3u << false;
        QTest::newRow(qPrintable(name + " 200 samples"))
            << name << 0 << int(TIFFTAG_SAMPLESPERPIXEL) << 200u << true;
        QTest::newRow(qPrintable(name + " unknown photometric"))
            << name << 0 << int(TIFFTAG_PHOTOMETRIC) << 99u << true;
        QTest::newRow(qPrintable(name + " unknown compression"))
            << name << 0 << int(TIFFTAG_COMPRESSION) << 12345u << true;
        QTest::newRow(qPrintable(name + " data past the end"))
            << name << 0 << int(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS) << 0x7FFFFF00u << false;
        QTest::newRow(qPrintable(name + " huge byte counts"))
            << name << 0 << int(tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS) << 0x7FFFFFFFu
            << false;
        // Tile tags exist only in the tiled fixture and RowsPerStrip only in the others. PatchTag
        // returns false for an absent tag, and the row would fail.
        if (tiled) {
            QTest::newRow("tiled huge tiles") << name << 0 << int(TIFFTAG_TILEWIDTH) << 0x10000000u << false;
            QTest::newRow("tiled odd tile length") << name << 0 << int(TIFFTAG_TILELENGTH) << 7u << false;
        } else {
            QTest::newRow(qPrintable(name + " no rows per strip"))
                << name << 0 << int(TIFFTAG_ROWSPERSTRIP) << 0u << false;
            // The tag now disagrees with the strip arrays: the 40 rows of the lzw fixture would
            // need 40 strips, but the file lists 5.
            QTest::newRow(qPrintable(name + " one row per strip"))
                << name << 0 << int(TIFFTAG_ROWSPERSTRIP) << 1u << false;
        }
    }
    for (int cut : {300, 600, 1000, 2000})
        QTest::newRow(qPrintable(QString("jpeg cut to %1 bytes").arg(cut)))
            << "jpeg" << cut << 0 << 0u << false;
}

void TiffDamagedTest::damaged() {
    QFETCH(QString, fixture);
    QFETCH(int, cut);
    QFETCH(int, tag);
    QFETCH(uint, value);
    QFETCH(bool, mustFail);
    QByteArray bytes = m_sound.value(fixture);
    // value() gives an empty array for an unknown fixture name, and PatchTag would then read past
    // its end.
    QVERIFY(!bytes.isEmpty());
    // Patching comes before cutting because PatchTag needs the directory, which a cut may remove.
    if (tag)
        QVERIFY(PatchTag(bytes, uint16_t(tag), value));
    // Keeps the first cut bytes, so 8 leaves just the header. A cut longer than the file would
    // leave it whole.
    if (cut)
        bytes = bytes.left(cut);
    const QString path =
        m_dir.filePath(QString("damaged_%1.tif").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out buffered bytes; Exercise opens the file by its path and must find it
    // complete.
    file.close();
    Exercise(path, QTest::currentDataTag(), mustFail);
}

void TiffDamagedTest::randomBytes() {
    // Fixed seed: the same damaged files every run.
    QRandomGenerator random(20261216);
    // Counts on across the fixtures, so the 160 files get the names random_0 to random_159.
    int run = 0;
    for (auto it = m_sound.cbegin(); it != m_sound.cend(); ++it) {
        for (int round = 0; round < 40; ++round, ++run) {
            QByteArray bytes = it.value();
            // bounded(8) yields 0 to 7, so one to eight bytes are replaced. A position can repeat
            // and a new byte can equal the old one, so a file may even stay unchanged, and failure
            // cannot be demanded.
            const int flips = 1 + int(random.bounded(8));
            for (int i = 0; i < flips; ++i)
                bytes[int(random.bounded(uint(bytes.size())))] = char(random.bounded(256));
            const QString path = m_dir.filePath(QString("random_%1.tif").arg(run));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            // Compressed data that passes through unchanged keeps whatever damage it has;
            // the file around it must still be sound.
            Exercise(path, QString("%1 round %2").arg(it.key()).arg(round), false, false);
            QFile::remove(path);
        }
    }
}

QTEST_GUILESS_MAIN(TiffDamagedTest)
void TiffDamagedTest::failuresReachTheLog() {
    // A conversion that fails says why in the log, with the texts of the conversion.
    Logger* logger = Logger::Instance();
    const QString missing = m_dir.filePath("no-such-file.tif");
    QCOMPARE(ConvertTiffToPdf(m_dir.filePath("out.pdf"), missing), 1);
    QCOMPARE(CountTiffPages(missing), -1);
    const QString notTiff = m_dir.filePath("text.tif");
    QFile file(notTiff);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a tiff at all");
    file.close();
    QCOMPARE(ConvertTiffToPdf(m_dir.filePath("out2.pdf"), notTiff), 1);
    // The log covers the whole run, including messages from the earlier tests, so the count below
    // is a minimum: two calls on the missing file and one on the text file.
    QFile log(logger->LogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("Can't open input file " + QFile::encodeName(missing) + " for reading"), qPrintable(text));
    QVERIFY2(text.contains("TIFF"), qPrintable(text));
    QVERIFY2(text.count("Can't open input file") >= 3, qPrintable(text));
}

#include "tst_tiffdamaged.moc"
