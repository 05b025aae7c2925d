/*
 * Checks the TIFF to PDF converter by writing small synthetic images, converting them and
 * inspecting the result both as bytes and as rendered pixels. Cases() holds a table of images and
 * expectations; convert_data() turns it into one row per entry, and convert() builds, converts and
 * checks the entry its row names. The other tests cover orientation, object layout, page order,
 * unchanged CCITT data and failed conversions. They share one temporary folder, so each row needs
 * file names of its own. Positions are checked through probes, which are given in points and
 * compared with a 72 dpi rendering, where one point is one pixel.
 */
#include <QtTest>

#include "convert/tiff/tifftopdf.h"
#include "tifffixtures.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>

using namespace tifffixtures;

namespace {

// An expected colour at one place on the rendered page, with y growing downwards, unlike PDF's own
// user space. For a page turned by its orientation tag, the position is the one seen by the
// reader, not the stored one.
struct Probe {
    double x;  // points from the page's top left corner
    double y;
    QRgb colour;
};

// One row of the conversion table. Cases() fills it by position, so a new or moved member has to
// be matched in each initialiser there.
struct Case {
    const char* name;
    // Kept as a function so that listing the rows builds no images; convert() calls it just for
    // the row it runs. Its captures must be by value, because it is called after Cases() has
    // returned.
    std::function<std::vector<ImageSpec>()> make;
    // The expected return value: 0 for a written PDF, 1 for a refused image. With 1, convert()
    // checks that no PDF exists and returns, so the members below have no effect.
    int result;
    // Expected media boxes, one string per page. An empty list skips the check instead of
    // demanding that there be no pages.
    QStringList boxes;
    std::vector<Probe> probes;
    // Largest accepted difference in each of red, green and blue. Lossless cases use 3 or 4; JPEG
    // cases use 40, since the coding itself changes the samples.
    int tolerance;
    // Byte sequences that must occur somewhere in the PDF, encoded as Latin-1. They match spacing
    // and carriage returns exactly, so a change in the writer's layout breaks them even if the PDF
    // means the same.
    QStringList contains;
    QStringList absent;
};

QRgb Grey(int v) {
    return qRgb(v, v, v);
}

// An image whose four quadrants carry different greys, so that a flip, a turn or a misplaced strip
// or tile shows up at the probes. The lambda copies width and length because it outlives this call
// inside the returned spec.
ImageSpec GreyQuadrants(uint32_t width, uint32_t length) {
    ImageSpec spec;
    spec.width = width;
    spec.length = length;
    spec.pixel = [width, length](uint32_t x, uint32_t y, uint8_t* s) {
        s[0] = QuadrantValue(x, y, width, length);
    };
    return spec;
}

// Listed in quadrant order: top left, top right, bottom left, bottom right. RgbQuadrants(), the
// palette case and the colour probes all rely on this order.
const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kYellow = qRgb(255, 255, 0);

ImageSpec RgbQuadrants(uint32_t width, uint32_t length) {
    ImageSpec spec;
    spec.width = width;
    spec.length = length;
    spec.samplesPerPixel = 3;
    spec.photometric = PHOTOMETRIC_RGB;
    spec.pixel = [width, length](uint32_t x, uint32_t y, uint8_t* s) {
        const QRgb colours[4] = {kRed, kGreen, kBlue, kYellow};
        // The lower half adds 2 and the right half adds 1. In a 64 by 32 image, pixel (40, 20)
        // gives 2 + 1 = 3, which is yellow.
        const QRgb c = colours[(y >= length / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        s[0] = uint8_t(qRed(c));
        s[1] = uint8_t(qGreen(c));
        s[2] = uint8_t(qBlue(c));
    };
    return spec;
}

// Left half black, right half white, for 1-bit images of either photometric.
ImageSpec Bilevel(uint32_t width, uint32_t length, uint16_t photometric, uint16_t compression) {
    ImageSpec spec;
    spec.width = width;
    spec.length = length;
    spec.bitsPerSample = 1;
    spec.photometric = photometric;
    spec.compression = compression;
    spec.pixel = [width, photometric](uint32_t x, uint32_t, uint8_t* s) {
        const bool black = x < width / 2;
        // Min-is-white stores black as the high value and min-is-black stores it as 0, so the
        // sample is swapped along with the photometric. Both kinds therefore look the same on the
        // page and can share HalvesProbes().
        s[0] = (black == (photometric == PHOTOMETRIC_MINISWHITE)) ? 255 : 0;
    };
    return spec;
}

// Probes the centre of each quadrant, as far as possible from the borders, where scaling or JPEG
// coding may mix neighbouring colours. A page of 360 by 180 points is probed at x 90 and 270 and y
// 45 and 135.
std::vector<Probe> QuadrantProbes(double w, double h, QRgb tl, QRgb tr, QRgb bl, QRgb br) {
    return {{w / 4, h / 4, tl}, {3 * w / 4, h / 4, tr}, {w / 4, 3 * h / 4, bl}, {3 * w / 4, 3 * h / 4, br}};
}

// The values match what GreyQuadrants() stores, so they hold only where the samples are shown as
// stored. Min-is-white grey needs the inverted set.
std::vector<Probe> GreyProbes(double w, double h) {
    return QuadrantProbes(w, h, Grey(0), Grey(80), Grey(160), Grey(240));
}

// Besides the middle of both halves, this looks near the top left and bottom right corners, so
// that rows lost or shifted at either end of the image are noticed too.
std::vector<Probe> HalvesProbes(double w, double h) {
    return {{w / 4, h / 2, Grey(0)},
            {3 * w / 4, h / 2, Grey(255)},
            {w / 8, h / 8, Grey(0)},
            {7 * w / 8, 7 * h / 8, Grey(255)}};
}

// Builds the whole table afresh on each call. convert_data() passes on only an index and convert()
// looks it up in a second table, so the order and number of entries must be the same in every
// call.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Page size is pixels divided by resolution times 72: 1000 / 200 * 72 = 360 and 500 / 200 * 72
    // = 180.
    cases.push_back({"grey 200 dpi",
                     [] {
                         ImageSpec s = GreyQuadrants(1000, 500);
                         s.xResolution = s.yResolution = 200;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 360.0000 180.0000"},
                     GreyProbes(360, 180),
                     4,
                     {"/DeviceGray"},
                     {}});
    // With no resolution, the expected size amounts to 300 dpi: 1000 / 300 * 72 = 240 and 500 /
    // 300 * 72 = 120.
    cases.push_back({"grey without resolution",
                     [] {
                         ImageSpec s = GreyQuadrants(1000, 500);
                         s.xResolution = 0;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 240.0000 120.0000"},
                     GreyProbes(240, 120),
                     4,
                     {},
                     {}});
    // A resolution of 1 is expected to give the same page as none at all. Taken literally it would
    // make the page 72000 points wide.
    cases.push_back({"grey resolution 1",
                     [] {
                         ImageSpec s = GreyQuadrants(1000, 500);
                         s.xResolution = s.yResolution = 1;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 240.0000 120.0000"},
                     {},
                     4,
                     {},
                     {}});
    // 100 pixels per centimetre are 254 per inch, so the width is 1000 / 254 * 72 = 283.4646
    // points. The strings hold four decimals, which makes the rounding part of the check.
    cases.push_back({"resolution in centimetres",
                     [] {
                         ImageSpec s = GreyQuadrants(1000, 500);
                         s.xResolution = s.yResolution = 100;
                         s.resolutionUnit = RESUNIT_CENTIMETER;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 283.4646 141.7323"},
                     {},
                     4,
                     {},
                     {}});
    // The closing brackets straight after /Rows show that no further decode parameter follows.
    // Min-is-white agrees with the CCITT filter's default, in which 0 bits are black after
    // decoding, so neither /BlackIs1 nor an inverting /Decode may appear.
    cases.push_back({"CCITT G4 single strip",
                     [] {
                         return std::vector<ImageSpec>{
                             Bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)};
                     },
                     0,
                     {"0.0000 0.0000 64.0000 32.0000"},
                     HalvesProbes(64, 32),
                     4,
                     {"/CCITTFaxDecode", "/K -1 /Columns 64 /Rows 32 >>"},
                     {"/BlackIs1", "/Decode ["}});
    // The same picture with the bits of each coded byte stored in reverse. A PDF reader takes
    // CCITT data with the high bit first, so wrongly ordered bytes would fail at the probes;
    // ccittPassesThrough() compares the bytes themselves.
    cases.push_back({"CCITT G4 fill order 2",
                     [] {
                         ImageSpec s = Bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
                         s.fillOrder = FILLORDER_LSB2MSB;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 64.0000 32.0000"},
                     HalvesProbes(64, 32),
                     4,
                     {"/CCITTFaxDecode"},
                     {}});
    // Here the coded data has black and white the other way round, and /BlackIs1 true has to tell
    // the reader so. Without it the two halves would swap colours.
    cases.push_back({"CCITT G4 min-is-black",
                     [] {
                         return std::vector<ImageSpec>{
                             Bilevel(64, 32, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4)};
                     },
                     0,
                     {},
                     HalvesProbes(64, 32),
                     4,
                     {"/BlackIs1 true"},
                     {}});
    // 32 rows at 8 per strip make four separately coded strips. The corner probes at y 4 and y 28
    // fall into the first and the last of them.
    cases.push_back({"CCITT G3 in strips",
                     [] {
                         ImageSpec s = Bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
                         s.rowsPerStrip = 8;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     HalvesProbes(64, 32),
                     4,
                     {"/CCITTFaxDecode"},
                     {}});
    // Uncompressed input comes out as CCITT data. Since it is encoded anew, the polarity can be
    // settled while encoding, and /BlackIs1 must be absent, unlike in the G4 min-is-black case
    // above.
    cases.push_back(
        {"uncompressed bilevel min-is-black",
         [] { return std::vector<ImageSpec>{Bilevel(64, 32, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE)}; },
         0,
         {},
         HalvesProbes(64, 32),
         4,
         {"/CCITTFaxDecode"},
         {"/BlackIs1"}});
    // Five rows per strip do not divide 32, so there are six full strips and a last one of 2 rows.
    // LZW input is expected as Flate output, and without /DecodeParms the reader will undo no
    // predictor.
    cases.push_back({"LZW RGB",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 32);
                         s.compression = COMPRESSION_LZW;
                         s.rowsPerStrip = 5;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, kRed, kGreen, kBlue, kYellow),
                     4,
                     {"/FlateDecode", "/DeviceRGB"},
                     {"/DecodeParms"}});
    // The input is Deflate data with horizontal differencing. As the PDF may not declare a
    // predictor, the samples must be restored before they are written; differences passed on as
    // they are would give wrong colours at the probes.
    cases.push_back({"LZW RGB with predictor",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 32);
                         s.compression = COMPRESSION_ADOBE_DEFLATE;
                         s.predictor = PREDICTOR_HORIZONTAL;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, kRed, kGreen, kBlue, kYellow),
                     4,
                     {"/FlateDecode"},
                     {"/DecodeParms"}});
    // For three components a PDF reader assumes YCbCr unless the JPEG data or /ColorTransform says
    // otherwise. These strips hold plain RGB, so /ColorTransform 0 is needed to keep the reader
    // from converting them.
    cases.push_back({"JPEG RGB in strips",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 64);
                         s.compression = COMPRESSION_JPEG;
                         s.rowsPerStrip = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 64.0000 64.0000"},
                     QuadrantProbes(64, 64, kRed, kGreen, kBlue, kYellow),
                     40,
                     {"/DCTDecode", "/ColorTransform 0"},
                     {}});
    // The counterpart of the case above: the data really is YCbCr, the reader's default is right,
    // and the key must be absent.
    cases.push_back({"JPEG YCbCr in strips",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 64);
                         s.compression = COMPRESSION_JPEG;
                         s.jpegYCbCr = true;
                         s.rowsPerStrip = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 64, kRed, kGreen, kBlue, kYellow),
                     40,
                     {"/DCTDecode"},
                     {"/ColorTransform"}});
    // 40 rows at 16 per strip leave 8 rows for the last strip, rows 32 to 39. QuadrantProbes()
    // would look at y 10 and 30 and miss it, so the lower probes are set by hand at y 36 and 38.
    cases.push_back({"JPEG YCbCr with a short last strip",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 40);
                         s.compression = COMPRESSION_JPEG;
                         s.jpegYCbCr = true;
                         s.rowsPerStrip = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 64.0000 40.0000"},
                     {{16, 5, kRed}, {48, 5, kGreen}, {16, 36, kBlue}, {48, 38, kYellow}},
                     40,
                     {"/DCTDecode"},
                     {}});
    // Deflate input stays Flate instead of becoming CCITT. Samples of a /DeviceGray image count 0
    // as black, so min-is-white needs /Decode [ 1 0 ] to turn them round.
    cases.push_back({"bilevel Deflate",
                     [] {
                         return std::vector<ImageSpec>{
                             Bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_ADOBE_DEFLATE)};
                     },
                     0,
                     {},
                     HalvesProbes(64, 32),
                     4,
                     {"/FlateDecode", "/Decode [ 1 0 ]"},
                     {"/CCITTFaxDecode"}});
    // With four channels the JPEG data is not expected to pass through: alpha has to be worked
    // into the colours first, and the result is written as three-channel Flate. The transparent
    // left half must come out as white paper. Tolerance stays at 40 because the input was still
    // JPEG coded.
    cases.push_back({"JPEG RGBA",
                     [] {
                         ImageSpec s;
                         s.width = 32;
                         s.length = 32;
                         s.samplesPerPixel = 4;
                         s.photometric = PHOTOMETRIC_RGB;
                         s.compression = COMPRESSION_JPEG;
                         s.rowsPerStrip = 16;
                         s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
                         s.pixel = [](uint32_t x, uint32_t, uint8_t* p) {
                             p[0] = 0;
                             p[1] = 0;
                             p[2] = 255;
                             p[3] = x >= 16 ? 255 : 0;  // transparent left, opaque blue right
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {{6, 16, Grey(255)}, {26, 16, kBlue}},
                     40,
                     {"/FlateDecode", "/DeviceRGB"},
                     {"/DCTDecode"}});
    cases.push_back({"4-bit palette",
                     [] {
                         ImageSpec s = GreyQuadrants(64, 32);
                         s.bitsPerSample = 4;
                         s.photometric = PHOTOMETRIC_PALETTE;
                         // 16 entries for each channel, stored one after the other: all reds, then
                         // all greens, then all blues. Hence the offsets 16 and 32 below.
                         s.colourMap.assign(48, 0);
                         // indices 0, 5, 10, 15 (the high nibble of the quadrant values 0, 80, 160, 240)
                         const QRgb colours[4] = {kRed, kGreen, kBlue, kYellow};
                         for (int q = 0; q < 4; ++q) {
                             const int index = (q * 80) >> 4;
                             // Colour map entries have 16 bits; multiplying by 257 spreads 8 bits
                             // over the full range, as 255 * 257 = 65535.
                             s.colourMap[index] = uint16_t(qRed(colours[q]) * 257);
                             s.colourMap[16 + index] = uint16_t(qGreen(colours[q]) * 257);
                             s.colourMap[32 + index] = uint16_t(qBlue(colours[q]) * 257);
                         }
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, kRed, kGreen, kBlue, kYellow),
                     4,
                     {"[ /Indexed /DeviceRGB \r 15 ", "/Length 48\r"},
                     {}});
    // The stored values are inverted on the page: 0 shows as 255, 80 as 175, 160 as 95 and 240 as
    // 15. The /Decode array does this in the reader, so the samples need not be rewritten.
    cases.push_back({"min-is-white grey",
                     [] {
                         ImageSpec s = GreyQuadrants(64, 32);
                         s.photometric = PHOTOMETRIC_MINISWHITE;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, Grey(255), Grey(175), Grey(95), Grey(15)),
                     4,
                     {"/Decode [ 1 0 ]"},
                     {}});
    // Unassociated alpha is blended with white: colour * a / 255 + 255 - a. Half-covered black
    // gives 0 + 255 - 128 = 127, while white at any alpha and fully transparent black both give
    // 255.
    cases.push_back({"RGBA unassociated alpha",
                     [] {
                         ImageSpec s;
                         s.width = 64;
                         s.length = 32;
                         s.samplesPerPixel = 4;
                         s.photometric = PHOTOMETRIC_RGB;
                         s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
                         s.pixel = [](uint32_t x, uint32_t y, uint8_t* p) {
                             static const uint8_t q[4][4] = {
                                 {200, 100, 50, 255}, {0, 0, 0, 0}, {255, 255, 255, 128}, {0, 0, 0, 128}};
                             std::memcpy(p, q[(y >= 16 ? 2 : 0) + (x >= 32 ? 1 : 0)], 4);
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, qRgb(200, 100, 50), Grey(255), Grey(255), Grey(127)),
                     3,
                     {"/DeviceRGB"},
                     {}});
    // Associated alpha means that the colours are already multiplied by it. The stored samples are
    // expected on the page unchanged, so (100, 50, 25) at alpha 128 must stay as it is, with no
    // white added.
    cases.push_back({"RGBA associated alpha",
                     [] {
                         ImageSpec s;
                         s.width = 64;
                         s.length = 32;
                         s.samplesPerPixel = 4;
                         s.photometric = PHOTOMETRIC_RGB;
                         s.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
                         s.pixel = [](uint32_t x, uint32_t, uint8_t* p) {
                             static const uint8_t q[2][4] = {{100, 50, 25, 128}, {200, 100, 50, 255}};
                             std::memcpy(p, q[x >= 32 ? 1 : 0], 4);
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {{16, 16, qRgb(100, 50, 25)}, {48, 16, qRgb(200, 100, 50)}},
                     3,
                     {"/DeviceRGB"},
                     {}});
    cases.push_back({"grey with alpha",
                     [] {
                         ImageSpec s;
                         s.width = 64;
                         s.length = 32;
                         s.samplesPerPixel = 2;
                         s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
                         s.pixel = [](uint32_t x, uint32_t, uint8_t* p) {
                             p[0] = 0;
                             p[1] = x >= 32 ? 255 : 0;  // transparent left, opaque black right
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {{16, 16, Grey(255)}, {48, 16, Grey(0)}},
                     3,
                     {"/DeviceGray"},
                     {}});
    // Each channel has strips of its own: at 7 rows per strip that is five per channel and 15 in
    // all, the fifth holding 4 rows. Samples from three different strips have to be brought
    // together for one pixel.
    cases.push_back({"planar separate RGB",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 32);
                         s.planarConfig = PLANARCONFIG_SEPARATE;
                         s.compression = COMPRESSION_LZW;
                         s.rowsPerStrip = 7;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     QuadrantProbes(64, 32, kRed, kGreen, kBlue, kYellow),
                     4,
                     {},
                     {}});
    // Returns a function suitable for Case::make, so that cases differing only in compression
    // share one image. 70 by 50 pixels in tiles of 16 give 5 columns and 4 rows, 20 tiles, with
    // the last column and row only partly filled.
    auto tiled = [](uint16_t compression) {
        return [compression] {
            ImageSpec s = GreyQuadrants(70, 50);
            s.compression = compression;
            s.tileWidth = 16;
            s.tileLength = 16;
            return std::vector<ImageSpec>{s};
        };
    };
    std::vector<Probe> tiledProbes = GreyProbes(70, 50);
    tiledProbes.push_back({68, 48.5, Grey(240)});  // corner tile, 6 by 2 pixels
    tiledProbes.push_back({68, 10, Grey(80)});     // right edge column
    tiledProbes.push_back({8, 49, Grey(160)});     // bottom edge row
    // The 20 tiles must become images /Im1_1 to /Im1_20 and no more. The space after each name
    // matters: without it, "/Im1_1" would also match "/Im1_10".
    cases.push_back({"tiled LZW with edge tiles",
                     tiled(COMPRESSION_LZW),
                     0,
                     {"0.0000 0.0000 70.0000 50.0000"},
                     tiledProbes,
                     4,
                     {"/Im1_20 ", "/Im1_1 "},
                     {"/Im1_21 "}});
    cases.push_back({"tiled Deflate with edge tiles",
                     tiled(COMPRESSION_ADOBE_DEFLATE),
                     0,
                     {"0.0000 0.0000 70.0000 50.0000"},
                     tiledProbes,
                     4,
                     {},
                     {}});
    // The halves meet at x 35, inside a tile. The last two probes lie in the bottom row of tiles,
    // where only 2 of 16 rows belong to the image, and one of them is in the corner tile.
    cases.push_back({"tiled G4 with edge tiles",
                     [] {
                         ImageSpec s = Bilevel(70, 50, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
                         s.tileWidth = 16;
                         s.tileLength = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {{10, 25, Grey(0)}, {60, 25, Grey(255)}, {69, 49, Grey(255)}, {20, 49, Grey(0)}},
                     4,
                     {"/CCITTFaxDecode"},
                     {}});
    // 72 by 40 leaves 8 columns in the last column of tiles and 8 rows in the last row; the probe
    // at (70, 38) is in the corner tile. Both filters must be present in the one PDF.
    cases.push_back({"tiled JPEG YCbCr with edge tiles",
                     [] {
                         ImageSpec s = RgbQuadrants(72, 40);
                         s.compression = COMPRESSION_JPEG;
                         s.jpegYCbCr = true;
                         s.tileWidth = 16;
                         s.tileLength = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {"0.0000 0.0000 72.0000 40.0000"},
                     {{10, 8, kRed}, {60, 8, kGreen}, {10, 30, kBlue}, {60, 30, kYellow}, {70, 38, kYellow}},
                     40,
                     {"/DCTDecode", "/FlateDecode"},
                     {}});
    // The table is the identity, so the greys must not change and GreyProbes() still applies. The
    // graphics state takes object 7, which moves the image to object 9 and its length to 10;
    // without a transfer function they are 7 and 8, as documentStructure() checks.
    cases.push_back({"grey with transfer function",
                     [] {
                         ImageSpec s = GreyQuadrants(64, 32);
                         s.extraTags = [](TIFF* tif) {
                             static std::vector<uint16_t> table(256);
                             for (size_t i = 0; i < table.size(); ++i)
                                 table[i] = uint16_t(i * 257);
                             TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, table.data());
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     GreyProbes(64, 32),
                     4,
                     {"/ExtGState <</GS1 7 0 R >>", "q /GS1 gs 64.0000", "/FunctionType 0 \r",
                      "/Size [256] \r", "9 0 obj\r<< \r/Length 10 0 R \r/Type /XObject"},
                     {}});
    // The white point follows from the chromaticities: x / y = 0.3127 / 0.3290 = 0.9505 and (1 - x
    // - y) / y = 0.3583 / 0.3290 = 1.0891. The calibration tags are expected to win over the
    // profile. There are no probes, so the page is not rendered.
    cases.push_back({"calibrated RGB with an ICC profile",
                     [] {
                         ImageSpec s = RgbQuadrants(64, 32);
                         s.extraTags = [](TIFF* tif) {
                             static float white[2] = {0.3127f, 0.3290f};
                             static float primaries[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
                             static const char profile[] =
                                 "not really a profile, but only its presence matters";
                             TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
                             TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
                             TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(sizeof profile), profile);
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {},
                     0,
                     {"[/CalRGB << \r/WhitePoint [0.9505 1.0000 1.0891] \r/Matrix [0.4124 0.2126 0.0193 ",
                      "/Gamma [2.2 2.2 2.2]"},
                     {"/ICCBased"}});
    // 128 of 255 is about L* 50, which is close to grey 119 in sRGB. The tolerance is wider than
    // for other lossless cases, because the value shown depends on the renderer's colour
    // conversion.
    cases.push_back({"CIE Lab",
                     [] {
                         ImageSpec s = GreyQuadrants(64, 32);
                         s.samplesPerPixel = 3;
                         s.photometric = PHOTOMETRIC_CIELAB;
                         s.pixel = [](uint32_t, uint32_t, uint8_t* p) {
                             p[0] = 128;  // L* 50, a* and b* 0
                             p[1] = 0;
                             p[2] = 0;
                         };
                         return std::vector<ImageSpec>{s};
                     },
                     0,
                     {},
                     {{32, 16, Grey(119)}},
                     12,
                     {"[/Lab << \r/WhitePoint [0.9643 1.0000 0.8251] \r/Range [-127 127 -127 127]"},
                     {}});
    // Refused input: the conversion must return 1 and leave no PDF behind. The same holds for the
    // signed samples below.
    cases.push_back({"16-bit samples",
                     [] {
                         ImageSpec s = GreyQuadrants(16, 16);
                         s.bitsPerSample = 16;
                         return std::vector<ImageSpec>{s};
                     },
                     1,
                     {},
                     {},
                     0,
                     {},
                     {}});
    cases.push_back({"signed samples",
                     [] {
                         ImageSpec s = GreyQuadrants(16, 16);
                         s.sampleFormat = SAMPLEFORMAT_INT;
                         return std::vector<ImageSpec>{s};
                     },
                     1,
                     {},
                     {},
                     0,
                     {},
                     {}});
    return cases;
}

// Every cross-reference entry points at its object's "N 0 obj" line.
bool CrossReferenceExact(const QByteArray& pdf) {
    // Searches from the end, since image data earlier in the file could contain the same word by
    // chance.
    const int startxref = pdf.lastIndexOf("startxref\r");
    if (startxref < 0)
        return false;
    // "startxref" and its carriage return are 10 bytes; the decimal offset that follows runs to
    // the next carriage return.
    const qint64 xref = pdf.mid(startxref + 10).split('\r').value(0).toLongLong();
    if (pdf.mid(int(xref), 4) != "xref")
        return false;
    // Skips "xref" and its line end, then reads the subsection header, which holds the first
    // object number and the count. For "0 11" the count is 11, including the free entry for object
    // 0.
    const QList<QByteArray> header = pdf.mid(int(xref) + 5, 20).split('\r').value(0).split(' ');
    const int count = header.value(1).toInt();
    // The header line ends in a bare carriage return, so the first pair of carriage return and
    // line feed is the end of the free entry. If the header ended in that pair too, all entries
    // would be read one too early.
    int pos = pdf.indexOf("\r\n", int(xref)) + 2;  // after the free entry
    // Entries are exactly 20 bytes long, with a ten-digit offset in front, so pos advances in step
    // with the object number. Object 3, for instance, is read 40 bytes after object 1.
    for (int i = 1; i < count; ++i, pos += 20) {
        const int offset = pdf.mid(pos, 10).toInt();
        const QByteArray expected = QByteArray::number(i) + " 0 obj";
        if (pdf.mid(offset, expected.size()) != expected)
            return false;
    }
    return true;
}

}  // namespace

class TiffToPdfTest : public QObject {
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void orientation_data();
    void orientation();
    void documentStructure();
    void pageOrderAndSubfiles();
    void ccittPassesThrough_data();
    void ccittPassesThrough();
    void failuresLeaveNoFile();

private:
    // Created with the test object and removed with it. Files stay for the whole run, so a name
    // used twice could let a test see an earlier test's output.
    QTemporaryDir m_dir;
    // Uses QVERIFY2, which on failure returns from this helper only and not from its caller.
    // Callers therefore make it their last step.
    void CheckProbes(const QString& pdf, int page, const std::vector<Probe>& probes, int tolerance);
};

void TiffToPdfTest::CheckProbes(const QString& pdf,
                                int page,
                                const std::vector<Probe>& probes,
                                int tolerance) {
    if (probes.empty())
        return;
    // At 72 dpi a probe's coordinates in points are pixel coordinates as well. Another resolution
    // would need the probes scaled.
    const QImage image = RenderPage(pdf, page, 72);
    QVERIFY2(!image.isNull(), "pdftoppm rendered nothing");
    for (const Probe& probe : probes) {
        // Rounds down to the pixel that contains the point, then keeps a probe on the far edge
        // inside the image. The probe at (68, 48.5) reads pixel (68, 48).
        const int x = std::min(image.width() - 1, int(std::floor(probe.x)));
        const int y = std::min(image.height() - 1, int(std::floor(probe.y)));
        const QRgb seen = image.pixel(x, y);
        const bool close = std::abs(qRed(seen) - qRed(probe.colour)) <= tolerance &&
                           std::abs(qGreen(seen) - qGreen(probe.colour)) <= tolerance &&
                           std::abs(qBlue(seen) - qBlue(probe.colour)) <= tolerance;
        QVERIFY2(close, qPrintable(QString("at %1,%2 saw #%3, expected #%4")
                                       .arg(x)
                                       .arg(y)
                                       .arg(seen & 0xFFFFFF, 6, 16, QChar('0'))
                                       .arg(probe.colour & 0xFFFFFF, 6, 16, QChar('0'))));
    }
}

// Stores just the index as test data, which spares registering Case as a meta type. The case name
// becomes the row's name in the test output.
void TiffToPdfTest::convert_data() {
    QTest::addColumn<int>("index");
    const std::vector<Case> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

void TiffToPdfTest::convert() {
    QFETCH(int, index);
    const Case c = Cases()[size_t(index)];
    const QString tiff = m_dir.filePath(QString("case%1.tif").arg(index));
    const QString pdf = m_dir.filePath(QString("case%1.pdf").arg(index));
    QVERIFY(WriteTiff(tiff, c.make()));
    QCOMPARE(ConvertTiffToPdf(pdf, tiff), c.result);
    if (c.result != 0) {
        // Each row has its own file name, so a PDF found here can only come from the conversion
        // just refused.
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    // The structural checks come before the rendering, so a damaged PDF is reported as such, with
    // qpdf's own message, and not as a wrong colour.
    const QByteArray bytes = ReadAll(pdf);
    QByteArray report;
    QVERIFY2(QpdfCheck(pdf, &report), report.constData());
    QVERIFY(CrossReferenceExact(bytes));
    if (!c.boxes.isEmpty())
        QCOMPARE(MediaBoxes(bytes), c.boxes);
    for (const QString& text : c.contains)
        QVERIFY2(bytes.contains(text.toLatin1()), qPrintable(text));
    for (const QString& text : c.absent)
        QVERIFY2(!bytes.contains(text.toLatin1()), qPrintable(text));
    CheckProbes(pdf, 1, c.probes, c.tolerance);
}

// Runs all eight orientation values, each with the default strip layout and with tiles, because
// tiles have to be placed one by one on the turned page.
void TiffToPdfTest::orientation_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("tiled");
    for (int o = 1; o <= 8; ++o) {
        QTest::newRow(qPrintable(QString("orientation %1").arg(o))) << o << false;
        QTest::newRow(qPrintable(QString("tiled orientation %1").arg(o))) << o << true;
    }
}

void TiffToPdfTest::orientation() {
    QFETCH(int, orientation);
    QFETCH(bool, tiled);
    const uint32_t w = 64, h = 32;
    ImageSpec spec = GreyQuadrants(w, h);
    spec.orientation = uint16_t(orientation);
    if (tiled) {
        spec.compression = COMPRESSION_LZW;
        spec.tileWidth = 16;
        spec.tileLength = 16;
    }
    // The bool is formatted as 0 or 1, so the tiled row for orientation 5 writes orient51.tif and
    // the other one orient50.tif.
    const QString tiff = m_dir.filePath(QString("orient%1%2.tif").arg(orientation).arg(tiled));
    const QString pdf = m_dir.filePath(QString("orient%1%2.pdf").arg(orientation).arg(tiled));
    QVERIFY(WriteTiff(tiff, {spec}));
    QCOMPARE(ConvertTiffToPdf(pdf, tiff), 0);
    QVERIFY(QpdfCheck(pdf));
    // Orientations 5 to 8 exchange rows and columns, so the 64 by 32 image has to give a page of
    // 32 by 64 points.
    const bool turned = orientation >= 5;
    QCOMPARE(MediaBoxes(ReadAll(pdf)),
             QStringList{turned ? "0.0000 0.0000 32.0000 64.0000" : "0.0000 0.0000 64.0000 32.0000"});
    // Where the stored pixel (c, r) is seen for each orientation.
    std::vector<Probe> probes;
    // Takes one stored pixel from each quadrant and works out where it must appear. With
    // orientation 6, stored pixel (48, 8) has grey 80 and is seen at x = 32 - 1 - 8 = 23 and y =
    // 48, which lies within the 32 by 64 page.
    for (uint32_t r : {h / 4, 3 * h / 4}) {
        for (uint32_t c : {w / 4, 3 * w / 4}) {
            double vx = c, vy = r;
            switch (orientation) {
                case 2:
                    vx = w - 1 - c;
                    break;
                case 3:
                    vx = w - 1 - c;
                    vy = h - 1 - r;
                    break;
                case 4:
                    vy = h - 1 - r;
                    break;
                case 5:
                    vx = r;
                    vy = c;
                    break;
                case 6:
                    vx = h - 1 - r;
                    vy = c;
                    break;
                case 7:
                    vx = h - 1 - r;
                    vy = w - 1 - c;
                    break;
                case 8:
                    vx = r;
                    vy = w - 1 - c;
                    break;
                default:
                    break;
            }
            // Adding 0.5 aims at the middle of the pixel instead of its corner, so rounding down
            // in CheckProbes() returns the intended one.
            probes.push_back({vx + 0.5, vy + 0.5, Grey(QuadrantValue(c, r, w, h))});
        }
    }
    CheckProbes(pdf, 1, probes, 4);
}

// Pins the exact text and the object numbers of a simple one-page PDF: catalogue 1, document
// information 2, page tree 3, page 4, image 7 and its length 8. A change in the order in which
// objects are written shows up here first.
void TiffToPdfTest::documentStructure() {
    ImageSpec spec = GreyQuadrants(1000, 500);
    spec.xResolution = spec.yResolution = 200;
    // One byte outside ASCII and a pair of parentheses, all of which need escaping in a PDF
    // string. Byte 0xE9 must come out as the octal \351 and each parenthesis with a backslash
    // before it.
    spec.description = QByteArray("Caf\xe9 (draft)");
    const QString tiff = m_dir.filePath("structure.tif");
    const QString pdf = m_dir.filePath("structure.pdf");
    QVERIFY(WriteTiff(tiff, {spec}));
    QCOMPARE(ConvertTiffToPdf(pdf, tiff), 0);
    const QByteArray bytes = ReadAll(pdf);
    QVERIFY(bytes.startsWith("%PDF-1.2 \r%\342\343\317\323\r\n"));
    QVERIFY(bytes.contains("1 0 obj\r<< \r/Type /Catalog \r/Pages 3 0 R"));
    QVERIFY(bytes.contains("2 0 obj\r<< \r/CreationDate (D:"));
    QVERIFY(bytes.contains("/Producer (Pardeel 6)"));
    QVERIFY(bytes.contains("/Subject (Caf\\351 \\(draft\\))"));
    QVERIFY(bytes.contains("3 0 obj\r<< \r/Type /Pages \r/Kids [ 4 0 R ] \r/Count 1"));
    QVERIFY(bytes.contains(
        "4 0 obj\r<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [0.0000 0.0000 360.0000 180.0000]"));
    // An image fills the unit square, so the matrix scales it to 360 by 180 points. An image
    // without tiles is called /Im1, with no number after it.
    QVERIFY(bytes.contains("q 360.0000 0.0000 0.0000 180.0000 0.0000 0.0000 cm /Im1 Do Q"));
    QVERIFY(bytes.contains("7 0 obj\r<< \r/Length 8 0 R \r/Type /XObject \r/Subtype /Image"));
    QVERIFY(bytes.contains("/Width 1000\r/Height 500\r/BitsPerComponent 8\r"));
    QVERIFY(bytes.endsWith("%%EOF\r"));
    QVERIFY(CrossReferenceExact(bytes));
    QCOMPARE(CountTiffPages(tiff), 1);
}

void TiffToPdfTest::pageOrderAndSubfiles() {
    // Pages numbered 2, 0, 1 in file order; their widths tell them apart.
    std::vector<ImageSpec> pages;
    const int numbers[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        // The page number decides the width: number 2 gives 30, 0 gives 10 and 1 gives 20. Correct
        // sorting therefore yields boxes 10, 20 and 30 wide.
        ImageSpec s = GreyQuadrants(uint32_t(10 * (numbers[i] + 1)), 10);
        s.pageNumber = numbers[i];
        pages.push_back(s);
    }
    const QString ordered = m_dir.filePath("ordered.tif");
    const QString orderedPdf = m_dir.filePath("ordered.pdf");
    QVERIFY(WriteTiff(ordered, pages));
    QCOMPARE(CountTiffPages(ordered), 3);
    QCOMPARE(ConvertTiffToPdf(orderedPdf, ordered), 0);
    QVERIFY(QpdfCheck(orderedPdf));
    // The extra parentheses are needed because the commas inside the braces would otherwise split
    // the list into several macro arguments.
    QCOMPARE(MediaBoxes(ReadAll(orderedPdf)),
             (QStringList{"0.0000 0.0000 10.0000 10.0000", "0.0000 0.0000 20.0000 10.0000",
                          "0.0000 0.0000 30.0000 10.0000"}));

    // A reduced-resolution image beside the page is no page of its own.
    ImageSpec page = GreyQuadrants(40, 20);
    page.subfileType = 0;
    ImageSpec reduced = GreyQuadrants(20, 10);
    reduced.subfileType = FILETYPE_REDUCEDIMAGE;
    const QString withReduced = m_dir.filePath("reduced.tif");
    const QString withReducedPdf = m_dir.filePath("reduced.pdf");
    QVERIFY(WriteTiff(withReduced, {page, reduced}));
    // CountTiffPages() counts both images, the reduced one included, whereas the PDF below gets a
    // single page. The two numbers are not interchangeable.
    QCOMPARE(CountTiffPages(withReduced), 2);
    QCOMPARE(ConvertTiffToPdf(withReducedPdf, withReduced), 0);
    QVERIFY(QpdfCheck(withReducedPdf));
    QCOMPARE(MediaBoxes(ReadAll(withReducedPdf)), QStringList{"0.0000 0.0000 40.0000 20.0000"});
}

void TiffToPdfTest::ccittPassesThrough_data() {
    QTest::addColumn<int>("fillOrder");
    QTest::newRow("fill order 1") << int(FILLORDER_MSB2LSB);
    QTest::newRow("fill order 2") << int(FILLORDER_LSB2MSB);
}

// Checks that the G4 data reaches the PDF byte for byte instead of being decoded and encoded
// again. Only strip 0 is read and compared, so the image must consist of a single strip.
void TiffToPdfTest::ccittPassesThrough() {
    QFETCH(int, fillOrder);
    ImageSpec spec = Bilevel(64, 32, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    spec.fillOrder = uint16_t(fillOrder);
    // Some detail so that the coded data is more than a few bytes.
    spec.pixel = [](uint32_t x, uint32_t y, uint8_t* s) { s[0] = ((x / 3 + y / 2) % 3 == 0) ? 255 : 0; };
    const QString tiff = m_dir.filePath(QString("g4_%1.tif").arg(fillOrder));
    const QString pdf = m_dir.filePath(QString("g4_%1.pdf").arg(fillOrder));
    QVERIFY(WriteTiff(tiff, {spec}));
    TIFF* tif = TIFFOpen(QFile::encodeName(tiff).constData(), "r");
    QVERIFY(tif);
    // Takes the size from the file, and the raw read below skips decoding, so the buffer holds the
    // coded strip just as it is stored.
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(tif, 0)));
    QVERIFY(TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size())) == tmsize_t(raw.size()));
    TIFFClose(tif);
    // The raw read leaves the bits in file order, while the PDF must have the high bit first.
    // Reversing them here makes one expectation serve both fill orders.
    if (fillOrder == FILLORDER_LSB2MSB)
        TIFFReverseBits(raw.data(), tmsize_t(raw.size()));
    QCOMPARE(ConvertTiffToPdf(pdf, tiff), 0);
    const QByteArray bytes = ReadAll(pdf);
    // Including the words around the data proves that the stream holds these bytes and nothing
    // more.
    const QByteArray expected =
        "stream\r\n" + QByteArray(reinterpret_cast<const char*>(raw.data()), int(raw.size())) + "\rendstream";
    QVERIFY(bytes.contains(expected));
    QVERIFY(bytes.contains(QByteArray("/Length 8 0 R")));
    // The length is an object of its own, so its value is checked there: it must equal the strip's
    // size.
    QVERIFY(bytes.contains("8 0 obj\r" + QByteArray::number(qulonglong(raw.size())) + "\r"));
}

void TiffToPdfTest::failuresLeaveNoFile() {
    const QString notTiff = m_dir.filePath("not.tif");
    {
        QFile f(notTiff);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 this is not a TIFF file at all\n");
    }
    const QString out = m_dir.filePath("not.pdf");
    QCOMPARE(ConvertTiffToPdf(out, notTiff), 1);
    QVERIFY(!QFile::exists(out));
    // An unreadable file counts as -1, which callers can tell from any real number of pages. A
    // missing file gives the same value.
    QCOMPARE(CountTiffPages(notTiff), -1);
    QCOMPARE(CountTiffPages(m_dir.filePath("missing.tif")), -1);
    QCOMPARE(ConvertTiffToPdf(out, m_dir.filePath("missing.tif")), 1);
    QVERIFY(!QFile::exists(out));

    // A failed conversion leaves an existing file as it was.
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ImageSpec wide = GreyQuadrants(16, 16);
    wide.bitsPerSample = 16;
    const QString sixteen = m_dir.filePath("sixteen.tif");
    QVERIFY(WriteTiff(sixteen, {wide}));
    QCOMPARE(ConvertTiffToPdf(out, sixteen), 1);
    // The failed conversion must not have emptied or removed the file, so the target may only be
    // replaced once the conversion has succeeded.
    QCOMPARE(ReadAll(out), QByteArray("keep"));
    QCOMPARE(ConvertTiffToPdf(m_dir.filePath("no/such/folder/out.pdf"), sixteen), 1);
}

// Starts a core application without a GUI, which is enough here because QImage needs no display.
// The generated .moc file is included below since the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TiffToPdfTest)
#include "tst_tifftopdf.moc"
