#pragma once

// Internal to the TIFF to PDF conversion: the converter state and the steps that fill it,
// shared by the PDF writer (tifftopdf.cpp) and the image data step (tiffimagedata.cpp).

#include "convert/tiff/tiffsupport.h"

#include <QIODevice>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tifftopdf {

using tiffsupport::kMaxImageBytes;
using tiffsupport::TiffHandle;

using tiffsupport::TiffHandle;

// The module name of the conversion's diagnostics.
inline constexpr char kModule[] = "tiff2pdf";

// PDF colour space of the current image; kIndexed combines with the base space's bit.
enum ColourSpaceFlag : uint32_t {
    kBilevel = 0x01,
    kGray = 0x02,
    kRgb = 0x04,
    kCmyk = 0x08,
    kLab = 0x10,
    kCalGray = 0x20,
    kCalRgb = 0x40,
    kIndexed = 0x1000,
};

// Conversions applied to decoded samples before they are compressed again.
enum SampleConversion : uint32_t {
    kUnassociatedAlpha = 0x02,
    kAssociatedAlpha = 0x04,
    kYCbCrToRgb = 0x08,
    kLabSignedToUnsigned = 0x40,
    kPlanarSeparate = 0x100,
};

enum PdfCompression { kPdfNone = 0, kPdfCcittG4 = 1, kPdfJpeg = 2, kPdfDeflate = 4 };
enum Transcode { kPassThrough = 1, kEncode = 2 };

constexpr uint32_t kMaxPages = 65535;
constexpr int kMaxTagText = 512;

struct PdfTileBox {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct TiffPageEntry {
    uint32_t directory = 0;
    uint32_t pageNumber = 0;
    uint32_t tileCount = 0;
};

struct TiffTileTable {
    uint32_t tileCount = 0;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
    uint32_t edgeTileWidth = 0;
    uint32_t edgeTileLength = 0;
    std::vector<PdfTileBox> tiles;
};

// What one page's image is and how it goes into the PDF.
struct PageImage {
    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t compression = 0;
    uint16_t photometric = 0;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    uint16_t orientation = 1;
    uint16_t predictor = 1;
    uint32_t rowsPerStrip = 0;
    bool tiled = false;
    float xResolution = 0;
    float yResolution = 0;
    uint16_t resolutionUnit = RESUNIT_INCH;

    uint32_t colourSpace = 0;
    bool invertDecode = false;
    std::vector<uint8_t> palette;
    int labRange[4] = {0, 0, 0, 0};
    PdfCompression pdfCompression = kPdfDeflate;
    Transcode transcode = kEncode;
    uint32_t sampleConversion = 0;
    bool decodeWithRgba = false;  // samples come from libtiff's RGBA reader
    uint16_t outputSamples = 0;   // samples per pixel after the conversions
    bool hasWhitePoint = false;
    float whiteChromaticity[2] = {0, 0};
    bool hasPrimaries = false;
    float primaryChromaticities[6] = {0, 0, 0, 0, 0, 0};
    const uint16_t* transferTables[3] = {nullptr, nullptr, nullptr};
    int transferCount = 0;

    float imageWidth = 0;  // points
    float imageLength = 0;
    PdfTileBox mediaBox;
    PdfTileBox imageBox;
    TiffTileTable tileTable;
};

// The bytes and description of one image XObject (a whole image or one tile).
struct ImageStream {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 8;
    uint16_t samples = 1;
    PdfCompression compression = kPdfDeflate;
    bool blackIs1 = false;        // CCITT data: decoded 1 bits are black
    bool decodeInverted = false;  // a /Decode array of "1 0" pairs
    std::vector<uint8_t> data;
};

// Buffered writer that knows the offset of every byte it is handed.
class PdfOutput {
public:
    explicit PdfOutput(QIODevice* device) : m_device(device) { m_buffer.reserve(kBufferSize); }

    void Write(const void* data, size_t size) {
        if (m_failed || size == 0)
            return;
        const char* bytes = static_cast<const char*>(data);
        m_offset += size;
        if (m_buffer.size() + size > kBufferSize)
            Flush();
        if (size >= kBufferSize) {
            WriteDevice(bytes, size);
            return;
        }
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
    }
    void Write(const char* text) { Write(text, std::strlen(text)); }
    void Write(const std::string& text) { Write(text.data(), text.size()); }

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char small[512];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(small, sizeof small, format, args);
        va_end(args);
        if (n < 0) {
            m_failed = true;
            return;
        }
        if (static_cast<size_t>(n) < sizeof small) {
            Write(small, static_cast<size_t>(n));
            return;
        }
        std::vector<char> large(static_cast<size_t>(n) + 1);
        va_start(args, format);
        std::vsnprintf(large.data(), large.size(), format, args);
        va_end(args);
        Write(large.data(), static_cast<size_t>(n));
    }

    void Flush() {
        if (!m_buffer.empty() && !m_failed)
            WriteDevice(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    uint64_t Offset() const { return m_offset; }
    bool Failed() const { return m_failed; }

private:
    static constexpr size_t kBufferSize = 1 << 16;

    void WriteDevice(const char* data, size_t size) {
        while (size > 0 && !m_failed) {
            const qint64 n = m_device->write(data, static_cast<qint64>(size));
            if (n <= 0) {
                m_failed = true;
                return;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    QIODevice* m_device;
    std::vector<char> m_buffer;
    uint64_t m_offset = 0;
    bool m_failed = false;
};

// PDF matrices as [a b c d e f]; a point (x, y) maps to (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// The transform that applies `first`, then `second`.
Affine Concat(const Affine& first, const Affine& second);

// Matrix that draws the unit square of an image into the box, turned or mirrored so that
// the TIFF orientation's first row and column land where the orientation says.
Affine OrientedBoxMatrix(float x1, float y1, float x2, float y2, uint16_t orientation);

void StoreMatrix(PdfTileBox& box, const Affine& m);

// a × b, when it is at most `limit`.
bool MultiplyFits(uint64_t a, uint64_t b, uint64_t limit, uint64_t* result);

// Selects directory `index`, reading forward when it is the next one so that walking a
// file page by page stays linear in the number of directories.
bool SelectDirectory(TIFF* tif, uint32_t index);

void ReverseBits(std::vector<uint8_t>& data);

// One conversion: the state of the whole run (page table, object offsets, document-wide
// texts) and the steps that fill it.
class TiffToPdfState {
public:
    TiffToPdfState(TIFF* input, PdfOutput& output, uint64_t inputSize)
        : m_input(input), m_output(output), m_inputSize(inputSize) {}

    bool Run();

private:
    bool ReadPageTable();
    bool ReadPageImage(const TiffPageEntry& entry, PageImage& image);
    bool ReadColourTags(PageImage& image);
    void ComputeGeometry(PageImage& image);
    bool WritePage(size_t pageIndex, PageImage& image);
    void WriteInfo();
    std::string ColourSpaceText(const PageImage& image, uint32_t flags, uint32_t paletteObject) const;
    void WriteImageObject(uint32_t number,
                          const PageImage& image,
                          const ImageStream& stream,
                          const std::string& name,
                          uint32_t paletteObject);

    bool MakeUntiledStream(PageImage& image, ImageStream& stream);
    bool MakeTileStream(PageImage& image, uint32_t tile, ImageStream& stream);
    bool ReadRawStrip(uint32_t strip, std::vector<uint8_t>& bytes);
    bool ReadRawTile(uint32_t tile, std::vector<uint8_t>& bytes);
    bool JoinJpegStrips(const PageImage& image, std::vector<uint8_t>& out);
    bool DecodeUntiled(const PageImage& image, std::vector<uint8_t>& pixels);
    bool DecodeTile(const PageImage& image, uint32_t tile, std::vector<uint8_t>& pixels);
    bool ConvertSamples(const PageImage& image,
                        uint32_t width,
                        uint32_t height,
                        std::vector<uint8_t>& pixels);
    bool EncodeImage(const PageImage& image, std::vector<uint8_t>& pixels, ImageStream& stream);

    void BeginObject(uint32_t number) {
        if (number >= m_offsets.size())
            m_offsets.resize(number + 1, 0);
        m_offsets[number] = m_output.Offset();
        m_output.Format("%u 0 obj\r", number);
    }
    void EndObject() { m_output.Write("endobj\r"); }

    TIFF* m_input;
    PdfOutput& m_output;
    uint64_t m_inputSize;
    std::vector<TiffPageEntry> m_pages;
    std::vector<uint64_t> m_offsets;  // by object number; 0 is the free entry
    uint32_t m_nextObject = 4;        // 1 catalog, 2 information, 3 page tree
    std::vector<uint32_t> m_pageObjects;
};

}  // namespace tifftopdf
