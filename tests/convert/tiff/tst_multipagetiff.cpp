/*
 * Checks the joining of TIFF files into one multi-page TIFF. The tests write source images with
 * the fixture helpers, call OpenMultipageTiff, AppendTiffToMultipage and CloseMultipageTiff in
 * that order, then read the result back through libtiff. Those three functions pass no handle
 * between them, so the open output is state they share, and it is closed before a test reads it.
 * ReadDirectories turns a file into plain values, which lets tags and decoded pixels of source and
 * output be compared directly.
 */
#include <QtTest>

#include "convert/tiff/multipagetiff.h"
#include "tifffixtures.h"

#include <tiffio.h>

using namespace tifffixtures;

namespace {

// One page as read back from a file. The initial values stay in place for a tag that is read
// without a default and is absent, and an empty rgba means the pixels could not be decoded.
struct Directory {
    uint32_t width = 0, length = 0, rowsPerStrip = 0;
    uint16_t compression = 0, photometric = 0, orientation = 0, predictor = 0;
    // -1 stands for a missing PageNumber tag, because 0 is a real number: that of the first page.
    int pageNumber = -1;
    float xres = 0;
    QByteArray software;
    bool tiled = false;
    std::vector<uint32_t> rgba;  // decoded pixels, top row first
};

// Returns the pages in file order, or an empty vector when the file cannot be opened. Callers
// compare the size first, so that a short result fails the test before a page is indexed.
std::vector<Directory> ReadDirectories(const QString& path) {
    std::vector<Directory> result;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return result;
    // TIFFOpen has already loaded the first directory, so the body runs before the first
    // TIFFReadDirectory. That call returns 0 at the end of the chain and also on an error, so a
    // broken directory ends the list early.
    do {
        Directory d;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.length);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &d.orientation);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &d.predictor);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xres);
        // libtiff owns this string and releases it when the next directory is loaded, so it is
        // copied into the QByteArray here.
        char* software = nullptr;
        if (TIFFGetField(tif, TIFFTAG_SOFTWARE, &software))
            d.software = software;
        d.tiled = TIFFIsTiled(tif);
        uint16_t page = 0, total = 0;
        if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &total))
            d.pageNumber = page;
        // One 32-bit value per pixel; widening to size_t keeps the product from wrapping at 32
        // bits. The final argument 1 of the read below makes it stop at the first decoding error,
        // so a partly decoded page counts as failed and ends up empty.
        d.rgba.resize(size_t(d.width) * d.length);
        // Decode in stored row order whatever the orientation says.
        if (!TIFFReadRGBAImageOriented(tif, d.width, d.length, d.rgba.data(), ORIENTATION_TOPLEFT, 1))
            d.rgba.clear();
        result.push_back(d);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return result;
}

// Builds an RGB page whose width and red value tell it apart from others. Its 20 rows at 4 per
// strip make five strips, so the copying of several strips is covered.
ImageSpec Page(uint32_t width, uint8_t shade) {
    ImageSpec s;
    s.width = width;
    s.length = 20;
    s.samplesPerPixel = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.compression = COMPRESSION_LZW;
    s.predictor = PREDICTOR_HORIZONTAL;
    s.rowsPerStrip = 4;
    s.xResolution = s.yResolution = 150;
    // The shade is captured by value because the function object is called after Page has
    // returned. Green and blue vary with column and row, so shifted or swapped pixels change the
    // picture; blue wraps to 0 at row 32 (32 * 8 = 256).
    s.pixel = [shade](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = shade;
        p[1] = uint8_t(x * 4);
        p[2] = uint8_t(y * 8);
    };
    return s;
}

bool WriteSoftware(const QString& path, const std::vector<ImageSpec>& pages, const char* software) {
    if (!WriteTiff(path, pages))
        return false;
    // Add the Software tag to every directory.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r+");
    if (!tif)
        return false;
    // TIFFSetField changes only the directory in memory. The rewrite has to come before the next
    // TIFFSetDirectory, which would drop the change.
    for (tdir_t i = 0; i < TIFFNumberOfDirectories(tif); ++i) {
        TIFFSetDirectory(tif, i);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, software);
        TIFFRewriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

}  // namespace

// The slots share one temporary folder, so a file name reused by a later test would replace the
// earlier file. The folder is deleted together with the test object.
class MultipageTiffTest : public QObject {
    Q_OBJECT

private slots:
    void threePagesLzw();
    void multiDirectoryInputAndOrientation();
    void missingInput();
    void jpegOutput();
    void tiledInputs();

private:
    QTemporaryDir m_dir;
};

void MultipageTiffTest::threePagesLzw() {
    QStringList inputs;
    for (int i = 0; i < 3; ++i) {
        inputs << m_dir.filePath(QString("page%1.tif").arg(i));
        // Widths 30, 31 and 32 identify the pages, so the width check further down also proves
        // their order.
        QVERIFY(WriteSoftware(inputs.last(), {Page(30 + uint32_t(i), uint8_t(60 * i))}, "Pardeel - test"));
    }
    const QString output = m_dir.filePath("joined.tiff");
    QCOMPARE(OpenMultipageTiff(output, COMPRESSION_LZW), 0);
    for (const QString& input : inputs)
        QCOMPARE(AppendTiffToMultipage(input), 0);
    QCOMPARE(CloseMultipageTiff(), 0);

    const std::vector<Directory> pages = ReadDirectories(output);
    QCOMPARE(int(pages.size()), 3);
    for (int i = 0; i < 3; ++i) {
        const std::vector<Directory> source = ReadDirectories(inputs[i]);
        QCOMPARE(pages[size_t(i)].width, uint32_t(30 + i));
        QCOMPARE(pages[size_t(i)].compression, uint16_t(COMPRESSION_LZW));
        QCOMPARE(pages[size_t(i)].rowsPerStrip, 4u);
        QCOMPARE(pages[size_t(i)].xres, 150.0f);
        QCOMPARE(pages[size_t(i)].predictor, uint16_t(PREDICTOR_HORIZONTAL));
        QCOMPARE(pages[size_t(i)].software, QByteArray("Pardeel - test"));
        // Two failed decodes would both be empty and compare equal, so this check has to come
        // before the comparison. LZW is lossless, which is why the pixels must match exactly.
        QVERIFY(!pages[size_t(i)].rgba.empty());
        QVERIFY(pages[size_t(i)].rgba == source[0].rgba);
    }
}

// A single append takes over all three directories of the input. Of the orientations, 3 becomes 4
// and 6 becomes 1, while 8 is kept; page numbers 7, 8 and 9 become 0, 1 and 2.
void MultipageTiffTest::multiDirectoryInputAndOrientation() {
    ImageSpec upsideDown = Page(16, 10);
    upsideDown.orientation = ORIENTATION_BOTRIGHT;  // 3
    ImageSpec turned = Page(18, 20);
    turned.orientation = ORIENTATION_RIGHTTOP;  // 6
    ImageSpec kept = Page(20, 30);
    kept.orientation = ORIENTATION_LEFTBOT;  // 8
    upsideDown.pageNumber = 7;
    turned.pageNumber = 8;
    kept.pageNumber = 9;
    const QString input = m_dir.filePath("three.tif");
    QVERIFY(WriteTiff(input, {upsideDown, turned, kept}));
    const QString output = m_dir.filePath("three-out.tif");
    // Page numbers count the pages of each output file from 0.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(OpenMultipageTiff(output, COMPRESSION_ADOBE_DEFLATE), 0);
        QCOMPARE(AppendTiffToMultipage(input), 0);
        QCOMPARE(CloseMultipageTiff(), 0);
    }
    // Only the second run's file is read. Three pages rather than six show that opening replaces
    // an existing output, and a first number of 0 shows that the count restarts.
    const std::vector<Directory> pages = ReadDirectories(output);
    QCOMPARE(int(pages.size()), 3);
    QCOMPARE(pages[0].pageNumber, 0);
    QCOMPARE(pages[2].pageNumber, 2);
    QCOMPARE(pages[0].orientation, uint16_t(ORIENTATION_BOTLEFT));
    QCOMPARE(pages[1].orientation, uint16_t(ORIENTATION_TOPLEFT));
    QCOMPARE(pages[2].orientation, uint16_t(ORIENTATION_LEFTBOT));
    QCOMPARE(pages[0].compression, uint16_t(COMPRESSION_ADOBE_DEFLATE));
}

// Pins down the result codes: -3 when the input cannot be opened or no output is open, 1 when page
// data cannot be read, -2 when the output cannot be created. Closing gives 0 even with nothing
// open.
void MultipageTiffTest::missingInput() {
    const QString output = m_dir.filePath("missing-out.tif");
    const QString input = m_dir.filePath("one.tif");
    QVERIFY(WriteTiff(input, {Page(12, 5)}));
    QCOMPARE(OpenMultipageTiff(output, COMPRESSION_LZW), 0);
    QCOMPARE(AppendTiffToMultipage(input), 0);
    QCOMPARE(AppendTiffToMultipage(m_dir.filePath("nowhere.tif")), -3);
    QCOMPARE(CloseMultipageTiff(), 0);
    QCOMPARE(int(ReadDirectories(output).size()), 1);

    // A page whose data cannot be read fails and is not left half-written in the output.
    const QString damaged = m_dir.filePath("damaged.tif");
    {
        const QByteArray whole = ReadAll(input);
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Strip data lies before the directory; zero the byte counts' target region.
        QByteArray broken = whole;
        // The first 8 bytes are the TIFF header and stay intact so that the file still opens. The
        // 32 bytes after them become 0xff, which spoils the compressed data but not the directory
        // behind it.
        for (int i = 8; i < 40; ++i)
            broken[i] = '\xff';
        file.write(broken);
    }
    const QString partial = m_dir.filePath("partial-out.tif");
    QCOMPARE(OpenMultipageTiff(partial, COMPRESSION_LZW), 0);
    QCOMPARE(AppendTiffToMultipage(input), 0);
    // Kept and compared only after the close, because a failing QCOMPARE leaves the test at once
    // and the output would stay open.
    const int damagedResult = AppendTiffToMultipage(damaged);
    QCOMPARE(AppendTiffToMultipage(input), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    const std::vector<Directory> pages = ReadDirectories(partial);
    QCOMPARE(damagedResult, 1);
    QCOMPARE(int(pages.size()), 2);
    for (const Directory& page : pages)
        QVERIFY(!page.rgba.empty());
    // Also when the failed page is the last one.
    QCOMPARE(OpenMultipageTiff(partial, COMPRESSION_LZW), 0);
    // With no later page to take the place of the failed one, its remains would show at the end of
    // the file.
    QCOMPARE(AppendTiffToMultipage(input), 0);
    QCOMPARE(AppendTiffToMultipage(damaged), 1);
    QCOMPARE(CloseMultipageTiff(), 0);
    const std::vector<Directory> lastFailed = ReadDirectories(partial);
    QCOMPARE(int(lastFailed.size()), 1);
    TIFF* check = TIFFOpen(QFile::encodeName(partial).constData(), "r");
    QVERIFY(check);
    // TIFFNumberOfDirectories follows the chain of offsets without interpreting the tags, so it
    // also counts a directory that ReadDirectories would stop at.
    QCOMPARE(int(TIFFNumberOfDirectories(check)), 1);
    TIFFClose(check);
    QVERIFY(!lastFailed[0].rgba.empty());

    // Without an open output nothing is touched.
    QCOMPARE(AppendTiffToMultipage(input), -3);
    QCOMPARE(CloseMultipageTiff(), 0);
    QCOMPARE(OpenMultipageTiff(m_dir.filePath("no/such/folder/out.tif"), COMPRESSION_LZW), -2);
    QCOMPARE(AppendTiffToMultipage(input), -3);
}

// JPEG is lossy, so the pixels are only required to decode, not to equal the source. The RGB input
// is expected to be stored as YCbCr.
void MultipageTiffTest::jpegOutput() {
    const QString input = m_dir.filePath("colour.tif");
    ImageSpec page = Page(32, 0);
    page.length = 32;
    page.rowsPerStrip = 16;
    QVERIFY(WriteTiff(input, {page}));
    const QString output = m_dir.filePath("colour-jpeg.tif");
    QCOMPARE(OpenMultipageTiff(output, COMPRESSION_JPEG), 0);
    QCOMPARE(AppendTiffToMultipage(input), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    const std::vector<Directory> pages = ReadDirectories(output);
    QCOMPARE(int(pages.size()), 1);
    QCOMPARE(pages[0].compression, uint16_t(COMPRESSION_JPEG));
    QCOMPARE(pages[0].photometric, uint16_t(PHOTOMETRIC_YCBCR));
    QVERIFY(!pages[0].rgba.empty());

    // Strips of a height JPEG cannot hold are made taller.
    const QString thin = m_dir.filePath("thin-strips.tif");
    ImageSpec thinPage = Page(32, 0);
    thinPage.length = 40;
    // With chroma halved in both directions, JPEG codes blocks 16 rows high, and a strip must hold
    // whole blocks except at the end of the image. Strips of 5 rows therefore become 16, and 40
    // rows split into 16, 16 and 8.
    thinPage.rowsPerStrip = 5;
    QVERIFY(WriteTiff(thin, {thinPage}));
    const QString thinOutput = m_dir.filePath("thin-jpeg.tif");
    QCOMPARE(OpenMultipageTiff(thinOutput, COMPRESSION_JPEG), 0);
    QCOMPARE(AppendTiffToMultipage(thin), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    const std::vector<Directory> thinPages = ReadDirectories(thinOutput);
    QCOMPARE(int(thinPages.size()), 1);
    QCOMPARE(thinPages[0].rowsPerStrip, 16u);
    QVERIFY(!thinPages[0].rgba.empty());
}

// At 40 by 36 pixels, tiles of 16 by 16 form a 3 by 3 grid whose last column uses 8 pixels and
// last row 4. The padding in those tiles must not reach the output.
void MultipageTiffTest::tiledInputs() {
    ImageSpec tiled = Page(40, 0);
    tiled.length = 36;
    tiled.tileWidth = 16;
    tiled.tileLength = 16;
    const QString tiledInput = m_dir.filePath("tiled.tif");
    const QString stripInput = m_dir.filePath("strips.tif");
    QVERIFY(WriteTiff(tiledInput, {tiled}));
    QVERIFY(WriteTiff(stripInput, {Page(40, 90)}));
    const std::vector<Directory> tiledSource = ReadDirectories(tiledInput);

    // The first page decides: strips first, so the tiled page is written in strips.
    const QString mixed = m_dir.filePath("mixed.tif");
    QCOMPARE(OpenMultipageTiff(mixed, COMPRESSION_LZW), 0);
    QCOMPARE(AppendTiffToMultipage(stripInput), 0);
    QCOMPARE(AppendTiffToMultipage(tiledInput), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    std::vector<Directory> pages = ReadDirectories(mixed);
    QCOMPARE(int(pages.size()), 2);
    QVERIFY(!pages[1].tiled);
    QVERIFY(pages[1].rgba == tiledSource[0].rgba);

    // Bilevel fax tiles into strips.
    ImageSpec fax;
    fax.width = 40;
    fax.length = 36;
    fax.bitsPerSample = 1;
    fax.photometric = PHOTOMETRIC_MINISWHITE;
    fax.compression = COMPRESSION_CCITTFAX4;
    fax.tileWidth = 16;
    fax.tileLength = 16;
    // Sets the pixels where x + y is a multiple of 3, such as (0,0), (3,0) and (1,2). As 16 is not
    // a multiple of 3, a tile placed one position too far left or right breaks the pattern.
    fax.pixel = [](uint32_t x, uint32_t y, uint8_t* p) { p[0] = (x + y) % 3 ? 0 : 255; };
    const QString faxInput = m_dir.filePath("fax-tiled.tif");
    QVERIFY(WriteTiff(faxInput, {fax}));
    ImageSpec faxStrips = fax;
    faxStrips.tileWidth = faxStrips.tileLength = 0;
    const QString faxStripInput = m_dir.filePath("fax-strips.tif");
    QVERIFY(WriteTiff(faxStripInput, {faxStrips}));
    const QString faxOutput = m_dir.filePath("fax-out.tif");
    QCOMPARE(OpenMultipageTiff(faxOutput, COMPRESSION_CCITTFAX4), 0);
    QCOMPARE(AppendTiffToMultipage(faxStripInput), 0);
    QCOMPARE(AppendTiffToMultipage(faxInput), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    pages = ReadDirectories(faxOutput);
    QCOMPARE(int(pages.size()), 2);
    QCOMPARE(pages[1].compression, uint16_t(COMPRESSION_CCITTFAX4));
    QVERIFY(!pages[1].tiled);
    QVERIFY(pages[1].rgba == ReadDirectories(faxInput)[0].rgba);
    // Both inputs hold the same picture, so the page copied from strips and the one converted from
    // tiles must agree.
    QVERIFY(pages[0].rgba == pages[1].rgba);

    // A tiled first page makes every page tiled.
    const QString allTiled = m_dir.filePath("tiled-out.tif");
    QCOMPARE(OpenMultipageTiff(allTiled, COMPRESSION_ADOBE_DEFLATE), 0);
    QCOMPARE(AppendTiffToMultipage(tiledInput), 0);
    // Tile sides are multiples of 16, so this 40 by 20 page cannot fill its tiles exactly and
    // still has to decode to its own pixels.
    QCOMPARE(AppendTiffToMultipage(stripInput), 0);
    QCOMPARE(CloseMultipageTiff(), 0);
    pages = ReadDirectories(allTiled);
    QCOMPARE(int(pages.size()), 2);
    QVERIFY(pages[0].tiled && pages[1].tiled);
    QVERIFY(pages[0].rgba == tiledSource[0].rgba);
    QVERIFY(pages[1].rgba == ReadDirectories(stripInput)[0].rgba);
}

QTEST_GUILESS_MAIN(MultipageTiffTest)
#include "tst_multipagetiff.moc"
