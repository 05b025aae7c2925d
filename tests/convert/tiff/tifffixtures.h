#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <vector>

// Small TIFF files written through libtiff for the conversion tests, and the checks that
// run our output through real readers.
namespace tifffixtures {

// One directory of a test TIFF. `pixel` gives the 8-bit samples of pixel (x, y); for fewer
// than 8 bits per sample the value's high bits are used.
struct ImageSpec {
    uint32_t width = 40;
    uint32_t length = 20;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    uint16_t orientation = 0;  // 0: no tag
    uint16_t fillOrder = 0;    // 0: no tag
    uint16_t predictor = 0;    // 0: no tag
    float xResolution = 72;    // <= 0: no resolution tags
    float yResolution = 72;
    uint16_t resolutionUnit = RESUNIT_INCH;
    uint32_t rowsPerStrip = 0;  // 0: one strip
    uint32_t tileWidth = 0;     // non-zero: tiled
    uint32_t tileLength = 0;
    int pageNumber = -1;  // -1: no tag
    int subfileType = -1;
    std::vector<uint16_t> extraSamples;
    std::vector<uint16_t> colourMap;  // red, green, blue tables one after the other
    uint16_t sampleFormat = 0;
    bool jpegYCbCr = false;  // photometric YCbCr written from RGB samples
    QByteArray description;
    std::function<void(TIFF*)> extraTags;  // sets further tags of the directory
    std::function<void(uint32_t x, uint32_t y, uint8_t* samples)> pixel;
};

bool WriteTiff(const QString& path, const std::vector<ImageSpec>& directories);

// Four quadrants of distinct grey values: top left 0, top right 80, bottom left 160, bottom right 240.
uint8_t QuadrantValue(uint32_t x, uint32_t y, uint32_t width, uint32_t length);

// Runs a program and returns its exit code (-1 when it could not run); output is collected.
int RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);

// qpdf --check passes without warnings.
bool QpdfCheck(const QString& pdfPath, QByteArray* report = nullptr);

// Renders one page with pdftoppm at the given resolution.
QImage RenderPage(const QString& pdfPath, int page, int dpi);

// The /MediaBox entries of every page object, in page order, as "x1 y1 x2 y2".
QStringList MediaBoxes(const QByteArray& pdf);

QByteArray ReadAll(const QString& path);

}  // namespace tifffixtures
