#include "convert/tiff/tifftopdf.h"

#include "convert/tiff/tiffsupport.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using tiffsupport::kMaxImageBytes;
using tiffsupport::TiffHandle;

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
Affine Concat(const Affine& first, const Affine& second) {
    Affine r;
    r.a = first.a * second.a + first.b * second.c;
    r.b = first.a * second.b + first.b * second.d;
    r.c = first.c * second.a + first.d * second.c;
    r.d = first.c * second.b + first.d * second.d;
    r.e = first.e * second.a + first.f * second.c + second.e;
    r.f = first.e * second.b + first.f * second.d + second.f;
    return r;
}

// Matrix that draws the unit square of an image into the box, turned or mirrored so that
// the TIFF orientation's first row and column land where the orientation says.
Affine OrientedBoxMatrix(float x1, float y1, float x2, float y2, uint16_t orientation) {
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const double w = x2 - x1;
    const double h = y2 - y1;
    Affine m{w, 0, 0, h, x1, y1};
    switch (orientation) {
        case 2:
            m.a = -w;
            m.e = x1 + w;
            break;
        case 3:
            m.a = -w;
            m.d = -h;
            m.e = x1 + w;
            m.f = y1 + h;
            break;
        case 4:
            m.d = -h;
            m.f = y1 + h;
            break;
        case 5:
            m = Affine{0, -w, -h, 0, x1 + h, y1 + w};
            break;
        case 6:
            m = Affine{0, -w, h, 0, x1, y1 + w};
            break;
        case 7:
            m = Affine{0, w, h, 0, x1, y1};
            break;
        case 8:
            m = Affine{0, w, -h, 0, x1 + h, y1};
            break;
        default:
            break;
    }
    return m;
}

void StoreMatrix(PdfTileBox& box, const Affine& m) {
    box.matrix[0] = static_cast<float>(m.a);
    box.matrix[1] = static_cast<float>(m.b);
    box.matrix[2] = 0;
    box.matrix[3] = static_cast<float>(m.c);
    box.matrix[4] = static_cast<float>(m.d);
    box.matrix[5] = 0;
    box.matrix[6] = static_cast<float>(m.e);
    box.matrix[7] = static_cast<float>(m.f);
    box.matrix[8] = 1;
}

// A PDF literal string: printable ASCII as it is (with "(", ")" and "\" escaped), every
// other byte as a three-digit octal escape.
std::string PdfString(const char* text) {
    std::string out = "(";
    const size_t length = std::min<size_t>(std::strlen(text), kMaxTagText);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch >= 32 && ch <= 126) {
            out += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%.3o", static_cast<unsigned>(ch));
            out += escaped;
        }
    }
    out += ")";
    return out;
}

bool MultiplyFits(uint64_t a, uint64_t b, uint64_t limit, uint64_t* result) {
    if (a != 0 && b > limit / a)
        return false;
    *result = a * b;
    return *result <= limit;
}

// Selects directory `index`, reading forward when it is the next one so that walking a
// file page by page stays linear in the number of directories.
bool SelectDirectory(TIFF* tif, uint32_t index) {
    const tdir_t current = TIFFCurrentDirectory(tif);
    if (current == index)
        return true;
    if (current != static_cast<tdir_t>(-1) && current + 1 == index)
        return TIFFReadDirectory(tif) == 1;
    return TIFFSetDirectory(tif, static_cast<tdir_t>(index)) == 1;
}

void ReverseBits(std::vector<uint8_t>& data) {
    if (!data.empty())
        TIFFReverseBits(data.data(), static_cast<tmsize_t>(data.size()));
}

// One conversion: the state of the whole run (page table, object offsets, document-wide
// texts) and the steps that fill it.
class TiffToPdfConverter {
public:
    TiffToPdfConverter(TIFF* input, PdfOutput& output, uint64_t inputSize)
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

bool TiffToPdfConverter::Run() {
    if (!ReadPageTable())
        return false;

    m_output.Write("%PDF-1.2 \r%\342\343\317\323\r\n");
    BeginObject(1);
    m_output.Write("<< \r/Type /Catalog \r/Pages 3 0 R \r>>\r");
    EndObject();
    if (!SelectDirectory(m_input, m_pages.front().directory))
        return false;
    WriteInfo();

    for (size_t i = 0; i < m_pages.size(); ++i) {
        PageImage image;
        if (!ReadPageImage(m_pages[i], image) || !WritePage(i, image))
            return false;
        if (m_output.Failed())
            return false;
    }

    BeginObject(3);
    m_output.Write("<< \r/Type /Pages \r/Kids [ ");
    for (size_t i = 0; i < m_pageObjects.size(); ++i) {
        m_output.Format("%u 0 R ", m_pageObjects[i]);
        if (i % 8 == 7)
            m_output.Write("\r");
    }
    m_output.Format("] \r/Count %u \r>> \r", static_cast<unsigned>(m_pageObjects.size()));
    EndObject();

    const uint64_t startXref = m_output.Offset();
    const uint32_t objectCount = static_cast<uint32_t>(m_offsets.size()) - 1;
    m_output.Format("xref\r0 %u \r0000000000 65535 f\r\n", objectCount + 1);
    for (uint32_t i = 1; i <= objectCount; ++i) {
        // Ten digits hold every offset below 10^10; a larger file cannot be described.
        if (m_offsets[i] == 0 || m_offsets[i] >= 10000000000ull)
            return false;
        m_output.Format("%.10llu 00000 n\r\n", static_cast<unsigned long long>(m_offsets[i]));
    }

    unsigned char id[16];
    for (int i = 0; i < 4; ++i) {
        const quint32 value = QRandomGenerator::global()->generate();
        for (int b = 0; b < 4; ++b)
            id[i * 4 + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    char idText[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(idText + 2 * i, 3, "%.2X", id[i]);
    m_output.Format(
        "trailer\r<<\r/Size %u\r/Root 1 0 R \r/Info 2 0 R \r/ID[<%s><%s>]\r>>\rstartxref\r%llu\r%%%%EOF\r",
        objectCount + 1, idText, idText, static_cast<unsigned long long>(startXref));
    m_output.Flush();
    return !m_output.Failed();
}

bool TiffToPdfConverter::ReadPageTable() {
    const tdir_t directories = TIFFNumberOfDirectories(m_input);
    if (directories == 0 || directories > kMaxPages)
        return false;
    for (uint32_t i = 0; i < directories; ++i) {
        if (!SelectDirectory(m_input, i))
            return false;
        TiffPageEntry entry;
        entry.directory = i;
        uint16_t page = 0;
        uint16_t total = 0;
        uint32_t subfileType = 0;
        uint16_t oldSubfileType = 0;
        if (TIFFGetField(m_input, TIFFTAG_PAGENUMBER, &page, &total)) {
            entry.pageNumber = (total != 0 && total < page) ? total : page;
        } else if (TIFFGetField(m_input, TIFFTAG_SUBFILETYPE, &subfileType)) {
            if (subfileType != 0 && !(subfileType & FILETYPE_PAGE))
                continue;
            entry.pageNumber = static_cast<uint32_t>(m_pages.size());
        } else if (TIFFGetField(m_input, TIFFTAG_OSUBFILETYPE, &oldSubfileType)) {
            if (oldSubfileType != 0 && oldSubfileType != OFILETYPE_IMAGE && oldSubfileType != OFILETYPE_PAGE)
                continue;
            entry.pageNumber = static_cast<uint32_t>(m_pages.size());
        } else {
            entry.pageNumber = static_cast<uint32_t>(m_pages.size());
        }
        if (TIFFIsTiled(m_input))
            entry.tileCount = TIFFNumberOfTiles(m_input);
        m_pages.push_back(entry);
    }
    if (m_pages.empty())
        return false;
    // Stable, so that pages carrying the same number keep the order of the file.
    std::stable_sort(m_pages.begin(), m_pages.end(), [](const TiffPageEntry& a, const TiffPageEntry& b) {
        return a.pageNumber < b.pageNumber;
    });
    return true;
}

void TiffToPdfConverter::WriteInfo() {
    char date[32];
    char* dateTime = nullptr;
    bool haveDate = false;
    if (TIFFGetField(m_input, TIFFTAG_DATETIME, &dateTime) && dateTime && std::strlen(dateTime) >= 19) {
        // "YYYY:MM:DD HH:MM:SS"
        static const int digitPositions[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        std::string digits = "D:";
        haveDate = true;
        for (int position : digitPositions) {
            const char ch = dateTime[position];
            if (ch < '0' || ch > '9') {
                haveDate = false;
                break;
            }
            digits += ch;
        }
        if (haveDate)
            std::snprintf(date, sizeof date, "%s", digits.c_str());
    }
    if (!haveDate) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(date, sizeof date, "D:%.4d%.2d%.2d%.2d%.2d%.2d", (local.tm_year + 1900) % 10000,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }

    BeginObject(2);
    m_output.Format("<< \r/CreationDate %s\r/ModDate %s\r/Producer ", PdfString(date).c_str(),
                    PdfString(date).c_str());
    m_output.Write(PdfString("Pardeel 6"));
    m_output.Write("\r");
    char* text = nullptr;
    if (TIFFGetField(m_input, TIFFTAG_SOFTWARE, &text) && text)
        m_output.Write("/Creator " + PdfString(text) + "\r");
    text = nullptr;
    if ((TIFFGetField(m_input, TIFFTAG_ARTIST, &text) && text) ||
        (TIFFGetField(m_input, TIFFTAG_COPYRIGHT, &text) && text))
        m_output.Write("/Author " + PdfString(text) + "\r");
    text = nullptr;
    if (TIFFGetField(m_input, TIFFTAG_DOCUMENTNAME, &text) && text)
        m_output.Write("/Title " + PdfString(text) + "\r");
    text = nullptr;
    if (TIFFGetField(m_input, TIFFTAG_IMAGEDESCRIPTION, &text) && text)
        m_output.Write("/Subject " + PdfString(text) + "\r");
    m_output.Write(">> \r");
    EndObject();
}

bool TiffToPdfConverter::ReadPageImage(const TiffPageEntry& entry, PageImage& image) {
    if (!SelectDirectory(m_input, entry.directory))
        return false;
    TIFF* tif = m_input;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width) || image.width == 0)
        return false;
    if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.length) || image.length == 0)
        return false;
    if (!TIFFGetField(tif, TIFFTAG_COMPRESSION, &image.compression) ||
        !TIFFIsCODECConfigured(image.compression))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    if (image.bitsPerSample == 0)
        image.bitsPerSample = 1;
    if (image.bitsPerSample != 1 && image.bitsPerSample != 2 && image.bitsPerSample != 4 &&
        image.bitsPerSample != 8)
        return false;  // 16-bit and wider samples are not supported
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel);
    if (image.samplesPerPixel == 0)
        image.samplesPerPixel = 1;
    if (image.samplesPerPixel > 4)
        return false;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    if (TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) && sampleFormat != 0 &&
        sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        return false;  // signed integers and floating point
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &image.fillOrder);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &image.predictor);
    image.tiled = TIFFIsTiled(tif) != 0;
    if (!image.tiled)
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);

    uint16_t planar = PLANARCONFIG_CONTIG;
    if (TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar)) {
        if (planar == 0)
            planar = PLANARCONFIG_CONTIG;
        if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE)
            return false;
    }
    image.planarConfig = planar;

    if (!ReadColourTags(image))
        return false;

    if (image.planarConfig == PLANARCONFIG_SEPARATE && image.samplesPerPixel > 1) {
        if (image.bitsPerSample != 8)
            return false;
        if (image.compression == COMPRESSION_JPEG || image.compression == COMPRESSION_OJPEG)
            return false;
        if (!image.decodeWithRgba)
            image.sampleConversion |= kPlanarSeparate;
    }

    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &image.orientation);
    if (image.orientation > 8)
        image.orientation = 0;

    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &image.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &image.yResolution);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &image.resolutionUnit);

    // Pass-through or decode and compress again.
    const uint32_t chunks = image.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (chunks == 0)
        return false;
    const bool single = image.tiled || chunks == 1;
    const bool plainSamples = (image.sampleConversion & ~kPlanarSeparate) == 0 && !image.decodeWithRgba &&
                              image.planarConfig == PLANARCONFIG_CONTIG;
    image.transcode = kEncode;
    image.pdfCompression = (image.colourSpace == kBilevel) ? kPdfCcittG4 : kPdfDeflate;
    if (image.compression == COMPRESSION_CCITTFAX4 && single && image.colourSpace == kBilevel) {
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfCcittG4;
    } else if ((image.compression == COMPRESSION_ADOBE_DEFLATE || image.compression == COMPRESSION_DEFLATE) &&
               single && plainSamples && image.predictor == PREDICTOR_NONE &&
               image.fillOrder == FILLORDER_MSB2LSB) {
        // Deflate data stored with a predictor is decoded, so the PDF needs no predictor parameters.
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfDeflate;
    } else if (image.compression == COMPRESSION_JPEG && image.bitsPerSample == 8 &&
               image.planarConfig == PLANARCONFIG_CONTIG) {
        image.transcode = kPassThrough;
        image.pdfCompression = kPdfJpeg;
    }

    uint16_t* transfer[3] = {nullptr, nullptr, nullptr};
    if (TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &transfer[0], &transfer[1], &transfer[2]) &&
        transfer[0] && !image.decodeWithRgba) {
        const size_t entries = size_t(1) << image.bitsPerSample;
        image.transferTables[0] = transfer[0];
        image.transferCount = 1;
        if (transfer[1] && transfer[2] && image.samplesPerPixel > 1 &&
            std::memcmp(transfer[0], transfer[1], entries * sizeof(uint16_t)) != 0) {
            image.transferTables[1] = transfer[1];
            image.transferTables[2] = transfer[2];
            image.transferCount = 3;
        }
    }

    ComputeGeometry(image);
    if (image.tiled) {
        TiffTileTable& table = image.tileTable;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &table.tileWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &table.tileLength) || table.tileWidth == 0 ||
            table.tileLength == 0)
            return false;
        table.tilesAcross = image.width / table.tileWidth + (image.width % table.tileWidth ? 1 : 0);
        table.tilesDown = image.length / table.tileLength + (image.length % table.tileLength ? 1 : 0);
        table.edgeTileWidth = image.width % table.tileWidth;
        table.edgeTileLength = image.length % table.tileLength;
        uint32_t perPlane = chunks;
        if (image.planarConfig == PLANARCONFIG_SEPARATE)
            perPlane = chunks / image.samplesPerPixel;
        uint64_t expected = 0;
        if (!MultiplyFits(table.tilesAcross, table.tilesDown, 1u << 18, &expected) || expected != perPlane)
            return false;
        table.tileCount = perPlane;
        table.tiles.resize(perPlane);
        const Affine whole = OrientedBoxMatrix(image.imageBox.x1, image.imageBox.y1, image.imageBox.x2,
                                               image.imageBox.y2, image.orientation);
        const double W = image.imageWidth;
        const double H = image.imageLength;
        for (uint32_t row = 0; row < table.tilesDown; ++row) {
            for (uint32_t column = 0; column < table.tilesAcross; ++column) {
                PdfTileBox& box = table.tiles[row * table.tilesAcross + column];
                box.x1 = static_cast<float>(double(column) * table.tileWidth * W / image.width);
                box.x2 = column + 1 == table.tilesAcross
                             ? static_cast<float>(W)
                             : static_cast<float>(double(column + 1) * table.tileWidth * W / image.width);
                box.y2 = static_cast<float>(H - double(row) * table.tileLength * H / image.length);
                box.y1 = row + 1 == table.tilesDown
                             ? 0.0f
                             : static_cast<float>(H - double(row + 1) * table.tileLength * H / image.length);
                // The tile's part of the image's unit square, then the image's own placement.
                const Affine part{(box.x2 - box.x1) / W, 0, 0, (box.y2 - box.y1) / H, box.x1 / W, box.y1 / H};
                StoreMatrix(box, Concat(part, whole));
            }
        }
    }
    return true;
}

bool TiffToPdfConverter::ReadColourTags(PageImage& image) {
    TIFF* tif = m_input;
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    image.photometric = photometric;
    const uint16_t spp = image.samplesPerPixel;
    const uint16_t bits = image.bitsPerSample;
    uint16_t extraCount = 0;
    uint16_t* extraValues = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraValues);
    auto alphaConversion = [&]() -> uint32_t {
        if (extraCount == 1 && extraValues && extraValues[0] == EXTRASAMPLE_ASSOCALPHA)
            return kAssociatedAlpha;
        return kUnassociatedAlpha;
    };
    uint16_t indexed = 0;
    TIFFGetField(tif, TIFFTAG_INDEXED, &indexed);

    auto readPalette = [&]() -> bool {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (spp != 1 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        const size_t entries = size_t(1) << bits;
        image.palette.resize(entries * 3);
        for (size_t i = 0; i < entries; ++i) {
            image.palette[i * 3] = static_cast<uint8_t>(red[i] >> 8);
            image.palette[i * 3 + 1] = static_cast<uint8_t>(green[i] >> 8);
            image.palette[i * 3 + 2] = static_cast<uint8_t>(blue[i] >> 8);
        }
        image.colourSpace = kIndexed | kRgb;
        image.outputSamples = 1;
        return true;
    };

    image.outputSamples = spp;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            image.colourSpace = bits == 1 ? kBilevel : kGray;
            image.invertDecode = photometric == PHOTOMETRIC_MINISWHITE;
            if (spp == 2 && extraCount == 1) {
                if (bits != 8)
                    return false;
                image.sampleConversion |= alphaConversion();
                image.outputSamples = 1;
                image.colourSpace = kGray;
            } else if (spp != 1) {
                return false;
            }
            break;
        case PHOTOMETRIC_RGB:
            if (spp == 3) {
                image.colourSpace = kRgb;
            } else if (indexed == 1) {
                if (!readPalette())
                    return false;
            } else if (spp == 4) {
                if (extraCount == 1) {
                    if (bits != 8)
                        return false;
                    image.sampleConversion |= alphaConversion();
                    image.colourSpace = kRgb;
                    image.outputSamples = 3;
                } else {
                    image.colourSpace = kCmyk;
                    image.invertDecode = true;
                }
            } else {
                return false;
            }
            break;
        case PHOTOMETRIC_PALETTE:
            if (!readPalette())
                return false;
            break;
        case PHOTOMETRIC_SEPARATED: {
            if (indexed == 1)
                return false;  // a colour map cannot describe CMYK entries
            uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
            if (inkSet != INKSET_CMYK || spp != 4)
                return false;
            image.colourSpace = kCmyk;
            break;
        }
        case PHOTOMETRIC_YCBCR:
            if (spp == 1) {
                image.colourSpace = bits == 1 ? kBilevel : kGray;
                image.photometric = PHOTOMETRIC_MINISBLACK;
            } else if (spp == 3 && bits == 8) {
                image.colourSpace = kRgb;
                if (image.compression == COMPRESSION_JPEG) {
                    // libtiff's JPEG codec delivers RGB when decoding is needed at all.
                    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                } else {
                    image.sampleConversion |= kYCbCrToRgb;
                    image.decodeWithRgba = true;
                }
            } else {
                return false;
            }
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            if (spp != 3 || bits != 8)
                return false;
            image.colourSpace = kLab;
            if (photometric == PHOTOMETRIC_CIELAB) {
                const int range[4] = {-127, 127, -127, 127};
                std::copy(range, range + 4, image.labRange);
                image.sampleConversion |= kLabSignedToUnsigned;
            } else if (photometric == PHOTOMETRIC_ICCLAB) {
                // a* and b* are stored with an offset of 128.
                const int range[4] = {-128, 127, -128, 127};
                std::copy(range, range + 4, image.labRange);
            } else {
                const int range[4] = {-85, 85, -75, 124};
                std::copy(range, range + 4, image.labRange);
                image.sampleConversion |= kLabSignedToUnsigned;
            }
            break;
        default:
            return false;  // LogL, LogLuv and unknown interpretations
    }

    if (image.compression == COMPRESSION_OJPEG) {
        // Old-style JPEG is decoded through libtiff's RGBA reader.
        image.decodeWithRgba = true;
        image.sampleConversion = 0;
        image.colourSpace = kRgb;
        image.invertDecode = false;
        image.palette.clear();
        image.outputSamples = 3;
        image.bitsPerSample = 8;
    }

    float* white = nullptr;
    float* primaries = nullptr;
    const bool haveWhite = TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) && white;
    const bool havePrimaries = TIFFGetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, &primaries) && primaries;
    auto validChromaticity = [](float x, float y) {
        return std::isfinite(x) && std::isfinite(y) && x >= 0 && y > 0.001f && x + y <= 1.0f;
    };
    if (image.colourSpace == kLab) {
        image.hasWhitePoint = true;
        image.whiteChromaticity[0] = 0.3457f;
        image.whiteChromaticity[1] = 0.3585f;
        if (haveWhite && validChromaticity(white[0], white[1])) {
            image.whiteChromaticity[0] = white[0];
            image.whiteChromaticity[1] = white[1];
        }
    } else if ((image.colourSpace & ~kIndexed) == kGray && haveWhite &&
               validChromaticity(white[0], white[1])) {
        image.hasWhitePoint = true;
        image.whiteChromaticity[0] = white[0];
        image.whiteChromaticity[1] = white[1];
        image.colourSpace = (image.colourSpace & kIndexed) | kCalGray;
    } else if ((image.colourSpace & ~kIndexed) == kRgb && (haveWhite || havePrimaries)) {
        // A missing half of the calibration takes the sRGB values.
        float w[2] = {0.3127f, 0.3290f};
        float p[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
        if (haveWhite)
            std::copy(white, white + 2, w);
        if (havePrimaries)
            std::copy(primaries, primaries + 6, p);
        if (validChromaticity(w[0], w[1]) && validChromaticity(p[0], p[1]) && validChromaticity(p[2], p[3]) &&
            validChromaticity(p[4], p[5])) {
            image.hasWhitePoint = true;
            image.hasPrimaries = true;
            std::copy(w, w + 2, image.whiteChromaticity);
            std::copy(p, p + 6, image.primaryChromaticities);
            image.colourSpace = (image.colourSpace & kIndexed) | kCalRgb;
        }
    }
    return true;
}

void TiffToPdfConverter::ComputeGeometry(PageImage& image) {
    auto toDpi = [&](float value) -> float {
        if (image.resolutionUnit == RESUNIT_CENTIMETER)
            value *= 2.54f;
        if (!std::isfinite(value) || value <= 1.0f)
            return 300.0f;
        return value;
    };
    const float xdpi = toDpi(image.xResolution);
    const float ydpi = toDpi(image.yResolution);
    image.imageWidth = static_cast<float>(double(image.width) * 72.0 / xdpi);
    image.imageLength = static_cast<float>(double(image.length) * 72.0 / ydpi);
    image.imageBox.x1 = 0;
    image.imageBox.y1 = 0;
    image.imageBox.x2 = image.imageWidth;
    image.imageBox.y2 = image.imageLength;
    image.mediaBox = image.imageBox;
    if (image.orientation >= 5 && image.orientation <= 8)
        std::swap(image.mediaBox.x2, image.mediaBox.y2);
    StoreMatrix(image.imageBox,
                OrientedBoxMatrix(0, 0, image.imageWidth, image.imageLength, image.orientation));
}

std::string TiffToPdfConverter::ColourSpaceText(const PageImage& image,
                                                uint32_t flags,
                                                uint32_t paletteObject) const {
    char text[512];
    if (flags & kIndexed) {
        const std::string base = ColourSpaceText(image, flags & ~kIndexed, 0);
        std::snprintf(text, sizeof text, "[ /Indexed %s %u %u 0 R ]\r", base.c_str(),
                      (1u << image.bitsPerSample) - 1, paletteObject);
        return text;
    }
    const float xw = image.whiteChromaticity[0];
    const float yw = image.whiteChromaticity[1];
    if (flags & kLab) {
        std::snprintf(text, sizeof text,
                      "[/Lab << \r/WhitePoint [%.4f %.4f %.4f] \r/Range [%d %d %d %d] \r>>] \r", xw / yw,
                      1.0f, (1.0f - xw - yw) / yw, image.labRange[0], image.labRange[1], image.labRange[2],
                      image.labRange[3]);
        return text;
    }
    if (flags & kCalGray) {
        std::snprintf(text, sizeof text, "[/CalGray << \r/WhitePoint [%.4f %.4f %.4f] \r/Gamma 2.2 \r>>] \r",
                      xw / yw, 1.0f, (1.0f - xw - yw) / yw);
        return text;
    }
    if (flags & kCalRgb) {
        const double xr = image.primaryChromaticities[0], yr = image.primaryChromaticities[1];
        const double xg = image.primaryChromaticities[2], yg = image.primaryChromaticities[3];
        const double xb = image.primaryChromaticities[4], yb = image.primaryChromaticities[5];
        double z = yw * ((xg - xb) * yr - (xr - xb) * yg + (xr - xg) * yb);
        if (std::fabs(z) < 1e-9)
            return "/DeviceRGB \r";  // degenerate primaries
        const double Yr = yr * ((xg - xb) * yw - (xw - xb) * yg + (xw - xg) * yb) / z;
        const double Xr = Yr * xr / yr;
        const double Zr = Yr * (((1 - xr) / yr) - 1);
        const double Yg = -yg * ((xr - xb) * yw - (xw - xb) * yr + (xw - xr) * yb) / z;
        const double Xg = Yg * xg / yg;
        const double Zg = Yg * (((1 - xg) / yg) - 1);
        const double Yb = yb * ((xr - xg) * yw - (xw - xg) * yr + (xw - xr) * yg) / z;
        const double Xb = Yb * xb / yb;
        const double Zb = Yb * (((1 - xb) / yb) - 1);
        const double Y = Yr + Yg + Yb;
        if (std::fabs(Y) < 1e-9)
            return "/DeviceRGB \r";
        std::snprintf(
            text, sizeof text,
            "[/CalRGB << \r/WhitePoint [%.4f %.4f %.4f] \r/Matrix [%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f "
            "%.4f] \r/Gamma [2.2 2.2 2.2] \r>>] \r",
            (Xr + Xg + Xb) / Y, 1.0, (Zr + Zg + Zb) / Y, Xr, Yr, Zr, Xg, Yg, Zg, Xb, Yb, Zb);
        return text;
    }
    if (flags & kRgb)
        return "/DeviceRGB \r";
    if (flags & kCmyk)
        return "/DeviceCMYK \r";
    return "/DeviceGray \r";
}

void TiffToPdfConverter::WriteImageObject(uint32_t number,
                                          const PageImage& image,
                                          const ImageStream& stream,
                                          const std::string& name,
                                          uint32_t paletteObject) {
    BeginObject(number);
    m_output.Format(
        "<< \r/Length %u 0 R \r/Type /XObject \r/Subtype /Image \r/Name /%s\r/Width %u\r/Height %u\r"
        "/BitsPerComponent %u\r/ColorSpace ",
        number + 1, name.c_str(), stream.width, stream.height, unsigned(stream.bits));
    m_output.Write(ColourSpaceText(image, image.colourSpace, paletteObject));
    if (stream.decodeInverted) {
        m_output.Write("/Decode [ ");
        for (uint16_t i = 0; i < stream.samples; ++i)
            m_output.Write("1 0 ");
        m_output.Write("]\r");
    }
    switch (stream.compression) {
        case kPdfCcittG4:
            m_output.Format("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %u /Rows %u ",
                            stream.width, stream.height);
            if (stream.blackIs1)
                m_output.Write("/BlackIs1 true ");
            m_output.Write(">>\r");
            break;
        case kPdfJpeg:
            m_output.Write("/Filter /DCTDecode ");
            if (image.photometric != PHOTOMETRIC_YCBCR)
                m_output.Write("/DecodeParms << /ColorTransform 0 >>\r");
            break;
        case kPdfDeflate:
            m_output.Write("/Filter /FlateDecode ");
            break;
        case kPdfNone:
            break;
    }
    m_output.Write(" >>\rstream\r\n");
    m_output.Write(stream.data.data(), stream.data.size());
    m_output.Write("\rendstream\r");
    EndObject();
    BeginObject(number + 1);
    m_output.Format("%llu\r", static_cast<unsigned long long>(stream.data.size()));
    EndObject();
}

bool TiffToPdfConverter::WritePage(size_t pageIndex, PageImage& image) {
    const uint32_t n = m_nextObject;
    const unsigned p = static_cast<unsigned>(pageIndex + 1);
    const bool transfer = image.transferCount > 0;
    uint32_t next = n + 3;
    const uint32_t stateObject = transfer ? next++ : 0;
    const uint32_t firstFunction = next;
    if (transfer)
        next += static_cast<uint32_t>(image.transferCount);
    const uint32_t paletteObject = (image.colourSpace & kIndexed) ? next++ : 0;
    const uint32_t firstImage = next;
    const uint32_t imageCount = image.tiled ? image.tileTable.tileCount : 1;
    m_nextObject = firstImage + 2 * imageCount;
    m_pageObjects.push_back(n);

    auto imageName = [&](uint32_t tile) {
        char name[48];
        if (image.tiled)
            std::snprintf(name, sizeof name, "Im%u_%u", p, tile + 1);
        else
            std::snprintf(name, sizeof name, "Im%u", p);
        return std::string(name);
    };

    BeginObject(n);
    m_output.Format(
        "<<\r/Type /Page \r/Parent 3 0 R \r/MediaBox [%.4f %.4f %.4f %.4f] \r/Contents %u 0 R \r"
        "/Resources << \r/XObject <<\r",
        image.mediaBox.x1, image.mediaBox.y1, image.mediaBox.x2, image.mediaBox.y2, n + 1);
    for (uint32_t t = 0; t < imageCount; ++t) {
        m_output.Format("/%s %u 0 R ", imageName(t).c_str(), firstImage + 2 * t);
        if (image.tiled && t % 4 == 3)
            m_output.Write("\r");
    }
    m_output.Write(">>\r");
    if (transfer)
        m_output.Format("/ExtGState <</GS1 %u 0 R >> \r", stateObject);
    m_output.Write("/ProcSet [ ");
    if (image.colourSpace == kBilevel || image.colourSpace == kGray || image.colourSpace == kCalGray)
        m_output.Write("/ImageB ");
    else {
        m_output.Write("/ImageC ");
        if (image.colourSpace & kIndexed)
            m_output.Write("/ImageI ");
    }
    m_output.Write("]\r>>\r>>\r");
    EndObject();

    std::string content;
    const char* state = transfer ? "/GS1 gs " : "";
    for (uint32_t t = 0; t < imageCount; ++t) {
        const PdfTileBox& box = image.tiled ? image.tileTable.tiles[t] : image.imageBox;
        char line[256];
        std::snprintf(line, sizeof line, "q %s%.4f %.4f %.4f %.4f %.4f %.4f cm /%s Do Q\r", state,
                      box.matrix[0], box.matrix[1], box.matrix[3], box.matrix[4], box.matrix[6],
                      box.matrix[7], imageName(t).c_str());
        content += line;
    }
    BeginObject(n + 1);
    m_output.Format("<< \r/Length %u 0 R \r >>\rstream\r\n", n + 2);
    m_output.Write(content);
    m_output.Write("\rendstream\r");
    EndObject();
    BeginObject(n + 2);
    m_output.Format("%u\r", static_cast<unsigned>(content.size()));
    EndObject();

    if (transfer) {
        BeginObject(stateObject);
        m_output.Write("<< /Type /ExtGState \r/TR ");
        if (image.transferCount == 1)
            m_output.Format("%u 0 R ", firstFunction);
        else
            m_output.Format("[ %u 0 R %u 0 R %u 0 R /Identity ] ", firstFunction, firstFunction + 1,
                            firstFunction + 2);
        m_output.Write(" >> \r");
        EndObject();
        const uint32_t entries = 1u << image.bitsPerSample;
        for (int f = 0; f < image.transferCount; ++f) {
            BeginObject(firstFunction + static_cast<uint32_t>(f));
            m_output.Format(
                "<< \r/FunctionType 0 \r/Domain [0.0 1.0] \r/Range [0.0 1.0] \r/Size [%u] \r"
                "/BitsPerSample 16 \r/Length %u\r >>\rstream\r\n",
                entries, entries * 2);
            std::vector<uint8_t> samples(entries * 2);
            for (uint32_t i = 0; i < entries; ++i) {
                samples[i * 2] = static_cast<uint8_t>(image.transferTables[f][i] >> 8);
                samples[i * 2 + 1] = static_cast<uint8_t>(image.transferTables[f][i]);
            }
            m_output.Write(samples.data(), samples.size());
            m_output.Write("\rendstream\r");
            EndObject();
        }
    }

    if (paletteObject) {
        BeginObject(paletteObject);
        m_output.Format("<< \r/Length %u\r >>\rstream\r\n", static_cast<unsigned>(image.palette.size()));
        m_output.Write(image.palette.data(), image.palette.size());
        m_output.Write("\rendstream\r");
        EndObject();
    }

    for (uint32_t t = 0; t < imageCount; ++t) {
        ImageStream stream;
        const bool ok = image.tiled ? MakeTileStream(image, t, stream) : MakeUntiledStream(image, stream);
        if (!ok || m_output.Failed())
            return false;
        WriteImageObject(firstImage + 2 * t, image, stream, imageName(t), paletteObject);
    }
    return !m_output.Failed();
}

bool TiffToPdfConverter::ReadRawStrip(uint32_t strip, std::vector<uint8_t>& bytes) {
    const uint64_t count = TIFFGetStrileByteCount(m_input, strip);
    // Stored data can be no larger than the file that holds it.
    if (count == 0 || count > m_inputSize || count > kMaxImageBytes)
        return false;
    bytes.assign(static_cast<size_t>(count), 0);
    // A short read means the file was cut: the data would be incomplete.
    return TIFFReadRawStrip(m_input, strip, bytes.data(), static_cast<tmsize_t>(count)) ==
           static_cast<tmsize_t>(count);
}

bool TiffToPdfConverter::ReadRawTile(uint32_t tile, std::vector<uint8_t>& bytes) {
    const uint64_t count = TIFFGetStrileByteCount(m_input, tile);
    if (count == 0 || count > m_inputSize || count > kMaxImageBytes)
        return false;
    bytes.assign(static_cast<size_t>(count), 0);
    return TIFFReadRawTile(m_input, tile, bytes.data(), static_cast<tmsize_t>(count)) ==
           static_cast<tmsize_t>(count);
}

namespace {

struct JpegSegment {
    uint8_t marker = 0;
    size_t start = 0;  // at the 0xFF
    size_t end = 0;    // one past the segment
};

// Splits a JPEG stream into its marker segments up to the start of scan; `scanEnd` stops
// before a final end-of-image marker. Returns false for anything malformed.
bool ParseJpeg(const std::vector<uint8_t>& s,
               std::vector<JpegSegment>& segments,
               size_t& scanStart,
               size_t& scanEnd,
               bool tablesOnly) {
    size_t pos = 0;
    while (pos < s.size()) {
        if (s[pos] != 0xFF)
            return false;
        while (pos + 1 < s.size() && s[pos + 1] == 0xFF)
            ++pos;
        if (pos + 1 >= s.size())
            return false;
        const uint8_t marker = s[pos + 1];
        if (marker == 0xD9)
            return tablesOnly;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            segments.push_back({marker, pos, pos + 2});
            pos += 2;
            continue;
        }
        if (pos + 4 > s.size())
            return false;
        const size_t length = (size_t(s[pos + 2]) << 8) | s[pos + 3];
        if (length < 2 || pos + 2 + length > s.size())
            return false;
        segments.push_back({marker, pos, pos + 2 + length});
        pos += 2 + length;
        if (marker == 0xDA) {
            if (tablesOnly)
                return false;
            scanStart = pos;
            scanEnd = s.size();
            if (scanEnd >= scanStart + 2 && s[scanEnd - 2] == 0xFF && s[scanEnd - 1] == 0xD9)
                scanEnd -= 2;
            return true;
        }
    }
    return tablesOnly;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, size_t start, size_t end) {
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
               in.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

// Joins the JPEG strips of an image into one baseline stream: the tables, one frame header
// with the whole image height, a restart interval of one strip's worth of MCUs, and each
// further strip's entropy data after a restart marker. Returns false when the strips do not
// fit that shape; the caller then decodes the image instead.
bool TiffToPdfConverter::JoinJpegStrips(const PageImage& image, std::vector<uint8_t>& out) {
    out.clear();
    const uint32_t strips = TIFFNumberOfStrips(m_input);
    std::vector<std::vector<uint8_t>> tables;
    uint32_t tablesCount = 0;
    void* tablesData = nullptr;
    if (TIFFGetField(m_input, TIFFTAG_JPEGTABLES, &tablesCount, &tablesData) && tablesData &&
        tablesCount >= 4) {
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(tablesData),
                                   static_cast<uint8_t*>(tablesData) + tablesCount);
        std::vector<JpegSegment> segments;
        size_t unusedStart = 0, unusedEnd = 0;
        if (bytes[0] != 0xFF || bytes[1] != 0xD8 || !ParseJpeg(bytes, segments, unusedStart, unusedEnd, true))
            return false;
        out.push_back(0xFF);
        out.push_back(0xD8);
        for (const JpegSegment& segment : segments) {
            if (segment.marker == 0xC4 || segment.marker == 0xDB) {
                tables.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(segment.start),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(segment.end));
                Append(out, bytes, segment.start, segment.end);
            }
        }
    } else {
        out.push_back(0xFF);
        out.push_back(0xD8);
    }

    std::vector<uint8_t> firstFrame;
    uint32_t rowsPerStrip = std::min(image.rowsPerStrip, image.length);
    for (uint32_t i = 0; i < strips; ++i) {
        std::vector<uint8_t> strip;
        if (!ReadRawStrip(i, strip))
            return false;
        std::vector<JpegSegment> segments;
        size_t scanStart = 0, scanEnd = 0;
        if (!ParseJpeg(strip, segments, scanStart, scanEnd, false))
            return false;
        bool haveFrame = false;
        for (const JpegSegment& segment : segments) {
            const uint8_t m = segment.marker;
            const size_t length = segment.end - segment.start;
            if (m == 0xC0 || m == 0xC1) {
                if (length < 10)
                    return false;
                const uint8_t* f = strip.data() + segment.start;
                const uint32_t frameHeight = (uint32_t(f[5]) << 8) | f[6];
                const uint32_t frameWidth = (uint32_t(f[7]) << 8) | f[8];
                const uint32_t components = f[9];
                if (frameWidth != image.width || components == 0 || length < 10 + 3 * components)
                    return false;
                const uint32_t expectedRows = i + 1 < strips ? rowsPerStrip : image.length - i * rowsPerStrip;
                if (frameHeight != expectedRows && !(i + 1 == strips && frameHeight == rowsPerStrip))
                    return false;
                if (i == 0) {
                    firstFrame.assign(f, f + length);
                    std::vector<uint8_t> frame = firstFrame;
                    frame[5] = static_cast<uint8_t>(image.length >> 8);
                    frame[6] = static_cast<uint8_t>(image.length);
                    out.insert(out.end(), frame.begin(), frame.end());
                    if (strips > 1) {
                        uint32_t hmax = 1, vmax = 1;
                        for (uint32_t c = 0; c < components; ++c) {
                            hmax = std::max<uint32_t>(hmax, f[11 + 3 * c] >> 4);
                            vmax = std::max<uint32_t>(vmax, f[11 + 3 * c] & 0x0F);
                        }
                        const uint32_t mcuWidth = 8 * hmax, mcuHeight = 8 * vmax;
                        if (rowsPerStrip % mcuHeight != 0)
                            return false;
                        const uint64_t interval =
                            uint64_t((frameWidth + mcuWidth - 1) / mcuWidth) * (rowsPerStrip / mcuHeight);
                        if (interval == 0 || interval > 0xFFFF)
                            return false;
                        const uint8_t restart[6] = {
                            0xFF, 0xDD, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval)};
                        out.insert(out.end(), restart, restart + 6);
                    }
                } else {
                    // Every strip must describe the same frame, apart from its height.
                    if (length != firstFrame.size() ||
                        !std::equal(f + 7, f + length, firstFrame.begin() + 7) ||
                        !std::equal(f, f + 5, firstFrame.begin()))
                        return false;
                }
                haveFrame = true;
            } else if ((m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xDD) {
                return false;  // progressive, lossless or arithmetic frames, or restarts of their own
            } else if (m == 0xC4 || m == 0xDB) {
                std::vector<uint8_t> table(strip.begin() + static_cast<std::ptrdiff_t>(segment.start),
                                           strip.begin() + static_cast<std::ptrdiff_t>(segment.end));
                const bool known = std::find(tables.begin(), tables.end(), table) != tables.end();
                if (i == 0) {
                    if (!known) {
                        out.insert(out.end(), table.begin(), table.end());
                        tables.push_back(table);
                    }
                } else if (!known) {
                    return false;  // tables cannot change in the middle of a scan
                }
            } else if (m == 0xDA) {
                if (!haveFrame)
                    return false;
                if (i == 0) {
                    Append(out, strip, segment.start, segment.end);
                } else {
                    out.push_back(0xFF);
                    out.push_back(static_cast<uint8_t>(0xD0 + ((i - 1) % 8)));
                }
            }
        }
        Append(out, strip, scanStart, scanEnd);
        if (out.size() > kMaxImageBytes)
            return false;
    }
    // Without quantisation and Huffman tables the stream could not be decoded.
    const auto hasTable = [&](uint8_t marker) {
        return std::any_of(tables.begin(), tables.end(), [marker](const std::vector<uint8_t>& t) {
            return t.size() > 1 && t[1] == marker;
        });
    };
    if (!hasTable(0xDB) || !hasTable(0xC4))
        return false;
    out.push_back(0xFF);
    out.push_back(0xD9);
    return true;
}

bool TiffToPdfConverter::DecodeUntiled(const PageImage& image, std::vector<uint8_t>& pixels) {
    TIFF* tif = m_input;
    if (image.decodeWithRgba) {
        uint64_t size = 0;
        if (!MultiplyFits(uint64_t(image.width) * 4, image.length, kMaxImageBytes, &size))
            return false;
        std::vector<uint32_t> raster(size_t(image.width) * image.length);
        if (!TIFFReadRGBAImageOriented(tif, image.width, image.length, raster.data(), ORIENTATION_TOPLEFT, 0))
            return false;
        pixels.resize(raster.size() * 3);
        for (size_t i = 0; i < raster.size(); ++i) {
            pixels[i * 3] = static_cast<uint8_t>(TIFFGetR(raster[i]));
            pixels[i * 3 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
            pixels[i * 3 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
        }
        return true;
    }

    const uint64_t scanline = TIFFScanlineSize64(tif);
    uint64_t planeSize = 0;
    if (scanline == 0 || !MultiplyFits(scanline, image.length, kMaxImageBytes, &planeSize))
        return false;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    const uint32_t rowsPerStrip = std::max<uint32_t>(1, std::min(image.rowsPerStrip, image.length));
    const uint32_t planes = (image.sampleConversion & kPlanarSeparate) ? image.samplesPerPixel : 1;
    const uint32_t stripsPerPlane = (image.length - 1) / rowsPerStrip + 1;
    if (uint64_t(stripsPerPlane) * planes > strips)
        return false;
    uint64_t total = 0;
    if (!MultiplyFits(planeSize, planes, kMaxImageBytes, &total))
        return false;

    std::vector<uint8_t> plane(static_cast<size_t>(planeSize));
    if (planes > 1)
        pixels.assign(static_cast<size_t>(total), 0);
    for (uint32_t p = 0; p < planes; ++p) {
        uint64_t offset = 0;
        for (uint32_t s = 0; s < stripsPerPlane; ++s) {
            const uint32_t rows = std::min(rowsPerStrip, image.length - s * rowsPerStrip);
            const uint64_t want = std::min<uint64_t>(uint64_t(rows) * scanline, planeSize - offset);
            if (TIFFReadEncodedStrip(tif, p * stripsPerPlane + s, plane.data() + offset,
                                     static_cast<tmsize_t>(want)) < 0)
                return false;
            offset += want;
        }
        if (planes == 1) {
            pixels.swap(plane);
            return true;
        }
        for (size_t j = 0; j < plane.size(); ++j)
            pixels[j * planes + p] = plane[j];
    }
    return true;
}

bool TiffToPdfConverter::DecodeTile(const PageImage& image, uint32_t tile, std::vector<uint8_t>& pixels) {
    TIFF* tif = m_input;
    const TiffTileTable& table = image.tileTable;
    if (image.decodeWithRgba) {
        uint64_t size = 0;
        if (!MultiplyFits(uint64_t(table.tileWidth) * 4, table.tileLength, kMaxImageBytes, &size))
            return false;
        std::vector<uint32_t> raster(size_t(table.tileWidth) * table.tileLength);
        const uint32_t x = (tile % table.tilesAcross) * table.tileWidth;
        const uint32_t y = (tile / table.tilesAcross) * table.tileLength;
        if (!TIFFReadRGBATile(tif, x, y, raster.data()))
            return false;
        // The raster's origin is the tile's lower left corner.
        pixels.resize(raster.size() * 3);
        size_t out = 0;
        for (uint32_t row = 0; row < table.tileLength; ++row) {
            const uint32_t* source = raster.data() + size_t(table.tileLength - 1 - row) * table.tileWidth;
            for (uint32_t column = 0; column < table.tileWidth; ++column) {
                pixels[out++] = static_cast<uint8_t>(TIFFGetR(source[column]));
                pixels[out++] = static_cast<uint8_t>(TIFFGetG(source[column]));
                pixels[out++] = static_cast<uint8_t>(TIFFGetB(source[column]));
            }
        }
        return true;
    }
    const tmsize_t tileSize = TIFFTileSize(tif);
    if (tileSize <= 0 || static_cast<uint64_t>(tileSize) > kMaxImageBytes)
        return false;
    if (image.sampleConversion & kPlanarSeparate) {
        const uint32_t planes = image.samplesPerPixel;
        uint64_t total = 0;
        if (!MultiplyFits(static_cast<uint64_t>(tileSize), planes, kMaxImageBytes, &total))
            return false;
        std::vector<uint8_t> plane(static_cast<size_t>(tileSize));
        pixels.assign(static_cast<size_t>(total), 0);
        for (uint32_t p = 0; p < planes; ++p) {
            if (TIFFReadEncodedTile(tif, tile + p * table.tileCount, plane.data(), tileSize) < 0)
                return false;
            for (size_t j = 0; j < plane.size(); ++j)
                pixels[j * planes + p] = plane[j];
        }
        return true;
    }
    pixels.assign(static_cast<size_t>(tileSize), 0);
    return TIFFReadEncodedTile(tif, tile, pixels.data(), tileSize) >= 0;
}

bool TiffToPdfConverter::ConvertSamples(const PageImage& image,
                                        uint32_t width,
                                        uint32_t height,
                                        std::vector<uint8_t>& pixels) {
    const size_t count = size_t(width) * height;
    if (image.sampleConversion & (kUnassociatedAlpha | kAssociatedAlpha)) {
        // Colour samples followed by one alpha sample, 8 bits each; the result is the
        // colour over a white background.
        const uint32_t inSamples = image.samplesPerPixel;
        const uint32_t colours = inSamples - 1;
        if (pixels.size() < count * inSamples)
            return false;
        const bool associated = image.sampleConversion & kAssociatedAlpha;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* in = pixels.data() + i * inSamples;
            const uint32_t alpha = in[colours];
            uint8_t* out = pixels.data() + i * colours;
            for (uint32_t c = 0; c < colours; ++c) {
                const uint32_t value = in[c];
                // Premultiplied values already hold colour × alpha.
                const uint32_t covered =
                    associated ? std::min<uint32_t>(value, alpha) : (value * alpha + 127) / 255;
                out[c] = static_cast<uint8_t>(covered + (255 - alpha));
            }
        }
        pixels.resize(count * colours);
    }
    if (image.sampleConversion & kLabSignedToUnsigned) {
        if (pixels.size() < count * 3)
            return false;
        for (size_t i = 0; i < count; ++i) {
            pixels[i * 3 + 1] = static_cast<uint8_t>(pixels[i * 3 + 1] + 128);
            pixels[i * 3 + 2] = static_cast<uint8_t>(pixels[i * 3 + 2] + 128);
        }
    }
    return true;
}

bool TiffToPdfConverter::EncodeImage(const PageImage& image,
                                     std::vector<uint8_t>& pixels,
                                     ImageStream& stream) {
    stream.samples = image.outputSamples;
    stream.bits = image.decodeWithRgba ? 8 : image.bitsPerSample;
    if (image.colourSpace == kBilevel) {
        // Group 4 data is written with 0 bits white; a min-is-black image is inverted first.
        if (image.photometric != PHOTOMETRIC_MINISWHITE)
            for (uint8_t& byte : pixels)
                byte = static_cast<uint8_t>(~byte);
        stream.compression = kPdfCcittG4;
        stream.blackIs1 = false;
        stream.decodeInverted = false;
        return tiffsupport::EncodeStrip(pixels.data(), pixels.size(), stream.width, stream.height, 1, 1,
                                        PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, stream.data);
    }
    stream.compression = kPdfDeflate;
    stream.decodeInverted = image.invertDecode;
    return tiffsupport::DeflateBytes(pixels.data(), pixels.size(), stream.data);
}

bool TiffToPdfConverter::MakeUntiledStream(PageImage& image, ImageStream& stream) {
    stream.width = image.width;
    stream.height = image.length;
    stream.samples = image.outputSamples;
    stream.bits = image.bitsPerSample;
    if (image.transcode == kPassThrough) {
        if (image.pdfCompression == kPdfCcittG4 || image.pdfCompression == kPdfDeflate) {
            if (ReadRawStrip(0, stream.data)) {
                if (image.fillOrder == FILLORDER_LSB2MSB)
                    ReverseBits(stream.data);
                stream.compression = image.pdfCompression;
                stream.blackIs1 = !image.invertDecode;
                stream.decodeInverted = image.invertDecode && image.pdfCompression != kPdfCcittG4;
                return true;
            }
            return false;
        }
        if (image.pdfCompression == kPdfJpeg && JoinJpegStrips(image, stream.data)) {
            stream.compression = kPdfJpeg;
            stream.decodeInverted = image.invertDecode;
            return true;
        }
        // JPEG strips that cannot be joined are decoded like any other data.
        if (image.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(m_input, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    std::vector<uint8_t> pixels;
    if (!DecodeUntiled(image, pixels) || !ConvertSamples(image, image.width, image.length, pixels))
        return false;
    return EncodeImage(image, pixels, stream);
}

bool TiffToPdfConverter::MakeTileStream(PageImage& image, uint32_t tile, ImageStream& stream) {
    const TiffTileTable& table = image.tileTable;
    const uint32_t column = tile % table.tilesAcross;
    const uint32_t row = tile / table.tilesAcross;
    const bool rightEdge = column + 1 == table.tilesAcross && table.edgeTileWidth != 0;
    const bool bottomEdge = row + 1 == table.tilesDown && table.edgeTileLength != 0;
    stream.width = rightEdge ? table.edgeTileWidth : table.tileWidth;
    stream.height = bottomEdge ? table.edgeTileLength : table.tileLength;
    stream.samples = image.outputSamples;
    stream.bits = image.bitsPerSample;

    if (image.transcode == kPassThrough && !rightEdge && !bottomEdge) {
        std::vector<uint8_t> raw;
        if (!ReadRawTile(tile, raw))
            return false;
        if (image.pdfCompression == kPdfJpeg) {
            uint32_t tablesCount = 0;
            void* tablesData = nullptr;
            stream.data.clear();
            if (TIFFGetField(m_input, TIFFTAG_JPEGTABLES, &tablesCount, &tablesData) && tablesData &&
                tablesCount > 4 && raw.size() > 2) {
                const uint8_t* t = static_cast<const uint8_t*>(tablesData);
                stream.data.assign(t, t + tablesCount - 2);  // without its end-of-image marker
                stream.data.insert(stream.data.end(), raw.begin() + 2, raw.end());  // without start of image
            } else {
                stream.data = std::move(raw);
            }
        } else {
            stream.data = std::move(raw);
            if (image.fillOrder == FILLORDER_LSB2MSB)
                ReverseBits(stream.data);
        }
        stream.compression = image.pdfCompression;
        stream.blackIs1 = !image.invertDecode;
        stream.decodeInverted = image.invertDecode && image.pdfCompression != kPdfCcittG4;
        return true;
    }

    if (image.compression == COMPRESSION_JPEG && image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(m_input, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    std::vector<uint8_t> pixels;
    if (!DecodeTile(image, tile, pixels) || !ConvertSamples(image, table.tileWidth, table.tileLength, pixels))
        return false;
    const uint16_t bits = image.decodeWithRgba ? 8 : image.bitsPerSample;
    const size_t rowBytes = (size_t(table.tileWidth) * bits * image.outputSamples + 7) / 8;
    if (pixels.size() < rowBytes * table.tileLength)
        return false;
    if (rightEdge || bottomEdge) {
        // Keep only the part of the tile that lies inside the image.
        const size_t keptBytes = (size_t(stream.width) * bits * image.outputSamples + 7) / 8;
        std::vector<uint8_t> cropped(keptBytes * stream.height);
        for (uint32_t r = 0; r < stream.height; ++r)
            std::memcpy(cropped.data() + r * keptBytes, pixels.data() + r * rowBytes, keptBytes);
        pixels.swap(cropped);
    } else {
        pixels.resize(rowBytes * table.tileLength);
    }
    return EncodeImage(image, pixels, stream);
}

}  // namespace

int CountTiffPages(const QString& path) {
    std::setlocale(LC_NUMERIC, "C");
    TiffHandle tif = tiffsupport::OpenTiff(path, "r");
    if (!tif)
        return -1;
    const tdir_t count = TIFFNumberOfDirectories(tif.get());
    if (count > kMaxPages)
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!SelectDirectory(tif.get(), i))
            return -1;
    }
    return static_cast<int>(count);
}

int ConvertTiffToPdf(const QString& outputPath, const QString& inputPath) {
    std::setlocale(LC_NUMERIC, "C");
    TiffHandle input = tiffsupport::OpenTiff(inputPath, "r");
    if (!input)
        return 1;
    QSaveFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    PdfOutput output(&file);
    TiffToPdfConverter converter(input.get(), output, static_cast<uint64_t>(QFileInfo(inputPath).size()));
    if (!converter.Run()) {
        file.cancelWriting();
        return 1;
    }
    return file.commit() ? 0 : 1;
}
