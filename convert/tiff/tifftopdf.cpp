/*
 * Converts a TIFF of one or more directories into a PDF, one page per directory that counts as a
 * page. ConvertTiffToPdf opens both files and hands them to TiffToPdfState::Run, which builds the
 * page table, writes the catalog and info objects, then reads and writes one page at a time, and
 * ends with the page tree, cross-reference table and trailer. Objects refer to each other by
 * number, and WritePage reserves a page's numbers before writing it, so references may point
 * forward. Tag reads depend on libtiff's current directory, so SelectDirectory has to come before
 * them.
 */
#include "convert/tiff/tifftopdf.h"

#include "convert/tiff/tifftopdfstate.h"
#include "platform/system/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <ctime>

namespace tifftopdf {

namespace {

// A PDF literal string: printable ASCII as it is (with "(", ")" and "\" escaped), every
// other byte as a three-digit octal escape.
std::string PdfString(const char* text) {
    std::string out = "(";
    // The limit applies to the source bytes, before escaping; the result can be up to four times
    // as long.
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
            // Byte 233 becomes \351. The padding to three digits matters: byte 7 followed by the
            // character "1" gives \0071, where a shorter escape would swallow the "1".
            std::snprintf(escaped, sizeof escaped, "\\%.3o", static_cast<unsigned>(ch));
            out += escaped;
        }
    }
    out += ")";
    return out;
}

}  // namespace

// The transform that applies `first`, then `second`.
Affine Concat(const Affine& first, const Affine& second) {
    // Points are row vectors, x' = a*x + c*y + e, so the order of the arguments matters. Scaling
    // by 2 and then moving by 10 gives e = 0*2 + 10 = 10; moving first and then scaling gives e =
    // 10*2 = 20.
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
    // The corners may come in either order; after the swaps the width and height are not negative.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const double w = x2 - x1;
    const double h = y2 - y1;
    // Upright placement, kept for orientation 1 and for any value outside 2 to 8.
    Affine m{w, 0, 0, h, x1, y1};
    switch (orientation) {
        // A negative scale needs the origin moved to the opposite edge: x' = x1 + w - w*x still
        // covers x1 to x1 + w, but mirrored.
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
        // From here to case 8 the axes change places, so the result is h wide and w high. For
        // orientation 6 with w = 200, h = 100 at the origin, the image's top left corner (0, 1)
        // lands at (100, 200), the top right of the turned box.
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

// Spreads the six values over a 3 x 3 matrix stored row by row, with the constant column at 2, 5
// and 8. WritePage picks 0, 1, 3, 4, 6 and 7 back out for the "cm" operator, so the two must
// agree.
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

bool MultiplyFits(uint64_t a, uint64_t b, uint64_t limit, uint64_t* result) {
    // Dividing the limit avoids a product that wraps. With limit 100 and a = 7 the quotient is 14,
    // so b = 15 (105) is refused and b = 14 gives 98. A refusal here leaves `*result` unset; a
    // zero `a` skips the division and yields 0.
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
    // The value -1 stands for no current directory. Without this test, adding 1 would wrap it to 0
    // and make it look like the predecessor of directory 0.
    if (current != static_cast<tdir_t>(-1) && current + 1 == index)
        return TIFFReadDirectory(tif) == 1;
    return TIFFSetDirectory(tif, static_cast<tdir_t>(index)) == 1;
}

void ReverseBits(std::vector<uint8_t>& data) {
    if (!data.empty())
        TIFFReverseBits(data.data(), static_cast<tmsize_t>(data.size()));
}

bool TiffToPdfState::Run() {
    // Has to come first: success guarantees at least one page, which the use of m_pages.front()
    // below relies on.
    if (!ReadPageTable())
        return false;

    // The second line holds bytes above 127, the customary sign to transfer tools that the file is
    // binary.
    m_output.Write("%PDF-1.2 \r%\342\343\317\323\r\n");
    // Objects 1, 2 and 3 have fixed numbers. The catalog can name the page tree as object 3
    // although that object is written only after the last page, when its list of children is
    // complete.
    BeginObject(1);
    m_output.Write("<< \r/Type /Catalog \r/Pages 3 0 R \r>>\r");
    EndObject();
    // ReadPageTable leaves the last directory it visited selected. The info tags are to come from
    // the first page in sorted order, which need not be directory 0.
    if (!SelectDirectory(m_input, m_pages.front().directory))
        return false;
    WriteInfo();

    for (size_t i = 0; i < m_pages.size(); ++i) {
        // Created anew for each page, so one page's tables and palette are gone before the next
        // page is read.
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

    // Taken before the table is written, because startxref must give the position of the word
    // "xref".
    const uint64_t startXref = m_output.Offset();
    // The vector is indexed by object number and slot 0 belongs to no object, so a size of 10
    // means objects 1 to 9 and a table of 10 entries including the free entry 0.
    const uint32_t objectCount = static_cast<uint32_t>(m_offsets.size()) - 1;
    m_output.Format("xref\r0 %u \r0000000000 65535 f\r\n", objectCount + 1);
    // Each entry must be exactly 20 bytes, line end included, because readers find an entry by
    // multiplying. An offset of 0 means a number without a written object, since the file header
    // occupies that position; the conversion then fails.
    for (uint32_t i = 1; i <= objectCount; ++i) {
        // Ten digits hold every offset below 10^10; a larger file cannot be described.
        if (m_offsets[i] == 0 || m_offsets[i] >= 10000000000ull)
            return false;
        m_output.Format("%.10llu 00000 n\r\n", static_cast<unsigned long long>(m_offsets[i]));
    }

    unsigned char id[16];
    for (int i = 0; i < 4; ++i) {
        // Each random value supplies four bytes, lowest first: 0x11223344 gives 44 33 22 11.
        const quint32 value = QRandomGenerator::global()->generate();
        for (int b = 0; b < 4; ++b)
            id[i * 4 + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    // Room for 32 hex digits and the terminator. Each call writes two digits and a terminator,
    // which the next call overwrites.
    char idText[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(idText + 2 * i, 3, "%.2X", id[i]);
    // A newly created file carries the same value in both halves of its ID.
    m_output.Format(
        "trailer\r<<\r/Size %u\r/Root 1 0 R \r/Info 2 0 R \r/ID[<%s><%s>]\r>>\rstartxref\r%llu\r%%%%EOF\r",
        objectCount + 1, idText, idText, static_cast<unsigned long long>(startXref));
    // Flushed before the final check, so that a failure while writing the tail still counts.
    m_output.Flush();
    return !m_output.Failed();
}

// Fills m_pages with the directories that count as pages, sorted by page number. It fails if there
// are no directories, more than kMaxPages, one that can't be selected, or none left after
// skipping.
bool TiffToPdfState::ReadPageTable() {
    const tdir_t directories = TIFFNumberOfDirectories(m_input);
    if (directories == 0 || directories > kMaxPages)
        return false;
    for (uint32_t i = 0; i < directories; ++i) {
        if (!SelectDirectory(m_input, i)) {
            tiffsupport::ReportError(kModule, "Can't set directory %u of input file %s", i, TIFFFileName(m_input));
            return false;
        }
        TiffPageEntry entry;
        entry.directory = i;
        uint16_t page = 0;
        uint16_t total = 0;
        uint32_t subfileType = 0;
        uint16_t oldSubfileType = 0;
        if (TIFFGetField(m_input, TIFFTAG_PAGENUMBER, &page, &total)) {
            // A page number above a non-zero total is lowered to the total: page 7 of 5 becomes 5.
            // A total of 0 means unknown and leaves the number alone.
            entry.pageNumber = (total != 0 && total < page) ? total : page;
        } else if (TIFFGetField(m_input, TIFFTAG_SUBFILETYPE, &subfileType)) {
            // Reduced images and masks are left out unless the page bit is set as well: type 1 is
            // skipped, while 3 (reduced plus page) stays.
            if (subfileType != 0 && !(subfileType & FILETYPE_PAGE))
                continue;
            // Counts the pages kept so far rather than the directories, so a skipped thumbnail
            // leaves no gap: with directory 1 skipped, directory 2 gets number 1.
            entry.pageNumber = static_cast<uint32_t>(m_pages.size());
        } else if (TIFFGetField(m_input, TIFFTAG_OSUBFILETYPE, &oldSubfileType)) {
            // The older tag is a plain enumeration, not a set of bits, hence the comparison by
            // equality.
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

// Writes object 2 from the tags of the directory that is current at the time of the call, so the
// caller selects it beforehand. Text tags that are absent leave out their entry.
void TiffToPdfState::WriteInfo() {
    char date[32];
    char* dateTime = nullptr;
    bool haveDate = false;
    // At least 19 characters are required, because the positions below read up to index 18.
    if (TIFFGetField(m_input, TIFFTAG_DATETIME, &dateTime) && dateTime && std::strlen(dateTime) >= 19) {
        // "YYYY:MM:DD HH:MM:SS"
        static const int digitPositions[14] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
        std::string digits = "D:";
        haveDate = true;
        // Copies only the fourteen digits and steps over the separators. A single character that
        // isn't a digit rejects the whole date, and the current local time is used in its place.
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
        // The remainder keeps the year to four digits, so the result has the same 16 characters as
        // a date taken from the tag.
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

// Derives the page and image size in points from pixels and resolution, and stores the placement
// matrix that WritePage uses for an untiled image.
void TiffToPdfState::ComputeGeometry(PageImage& image) {
    auto toDpi = [&](float value) -> float {
        // Dots per centimetre become dots per inch: 118.11 * 2.54 is about 300.
        if (image.resolutionUnit == RESUNIT_CENTIMETER)
            value *= 2.54f;
        // Zero, negative, infinite and NaN values, and a bare ratio such as 1, fall back to 300
        // dpi. The divisions below thus get a finite divisor above 1.
        if (!std::isfinite(value) || value <= 1.0f)
            return 300.0f;
        return value;
    };
    const float xdpi = toDpi(image.xResolution);
    const float ydpi = toDpi(image.yResolution);
    // A point is 1/72 inch: 2550 pixels at 300 dpi give 612 points.
    image.imageWidth = static_cast<float>(double(image.width) * 72.0 / xdpi);
    image.imageLength = static_cast<float>(double(image.length) * 72.0 / ydpi);
    image.imageBox.x1 = 0;
    image.imageBox.y1 = 0;
    image.imageBox.x2 = image.imageWidth;
    image.imageBox.y2 = image.imageLength;
    image.mediaBox = image.imageBox;
    // These orientations turn the image by a quarter, so the page swaps its sides. The image box
    // keeps the unturned size, because OrientedBoxMatrix does its own exchange of axes; swapping
    // both would cancel out.
    if (image.orientation >= 5 && image.orientation <= 8)
        std::swap(image.mediaBox.x2, image.mediaBox.y2);
    StoreMatrix(image.imageBox,
                OrientedBoxMatrix(0, 0, image.imageWidth, image.imageLength, image.orientation));
}

// Returns the text of a PDF colour space for a set of flags. The order of the tests decides when
// several flags are set: indexed first, then Lab and the calibrated spaces, then the device
// spaces, with gray for whatever remains.
std::string TiffToPdfState::ColourSpaceText(const PageImage& image,
                                            uint32_t flags,
                                            uint32_t paletteObject) const {
    char text[512];
    if (flags & kIndexed) {
        // Calls itself once with the indexed flag cleared to get the base space of the palette.
        // The number after it is the highest index, not the count: 4 bits per sample give 15.
        const std::string base = ColourSpaceText(image, flags & ~kIndexed, 0);
        std::snprintf(text, sizeof text, "[ /Indexed %s %u %u 0 R ]\r", base.c_str(),
                      (1u << image.bitsPerSample) - 1, paletteObject);
        return text;
    }
    // A chromaticity (x, y) becomes a white point with Y = 1 through X = x/y and Z = (1 - x -
    // y)/y. For 0.3127, 0.3290 this gives 0.9505, 1, 1.0891.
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
        // The bracket is twice the signed area of the triangle of primaries. It is zero when the
        // three lie on one line, and no matrix can be solved from them then.
        double z = yw * ((xg - xb) * yr - (xr - xb) * yg + (xr - xg) * yb);
        if (std::fabs(z) < 1e-9)
            return "/DeviceRGB \r";  // degenerate primaries
        // Yr, Yg and Yb are the shares of the white's luminance that each primary must supply for
        // the three to add up to white. X and Z then follow from each primary's own chromaticity,
        // where (1 - x)/y - 1 equals (1 - x - y)/y.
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
        // The matrix lists X, Y, Z of red, then of green, then of blue, the order CalRGB requires.
        // The white point is the sum of the primaries divided by its own Y, so that its middle
        // value is 1.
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

// Writes two objects, the image under `number` and its stream length under `number` + 1, so the
// caller must have reserved both. Size, depth and filter come from the stream, which for a tile
// differs from the whole page's image.
void TiffToPdfState::WriteImageObject(uint32_t number,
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
    // One reversed pair per component: four samples give [ 1 0 1 0 1 0 1 0 ], which makes the
    // reader invert each of them.
    if (stream.decodeInverted) {
        m_output.Write("/Decode [ ");
        for (uint16_t i = 0; i < stream.samples; ++i)
            m_output.Write("1 0 ");
        m_output.Write("]\r");
    }
    switch (stream.compression) {
        case kPdfCcittG4:
            // A negative K selects Group 4 coding.
            m_output.Format("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %u /Rows %u ",
                            stream.width, stream.height);
            if (stream.blackIs1)
                m_output.Write("/BlackIs1 true ");
            m_output.Write(">>\r");
            break;
        case kPdfJpeg:
            m_output.Write("/Filter /DCTDecode ");
            // PDF readers assume YCbCr for three-component JPEG data by default. The 0 stops them
            // from converting samples that are already in their final colour space.
            if (image.photometric != PHOTOMETRIC_YCBCR)
                m_output.Write("/DecodeParms << /ColorTransform 0 >>\r");
            break;
        case kPdfDeflate:
            m_output.Write("/Filter /FlateDecode ");
            break;
        case kPdfNone:
            break;
    }
    // The data begins directly after this line end. The carriage return before "endstream" is not
    // part of the data and isn't counted in the length object.
    m_output.Write(" >>\rstream\r\n");
    m_output.Write(stream.data.data(), stream.data.size());
    m_output.Write("\rendstream\r");
    EndObject();
    BeginObject(number + 1);
    m_output.Format("%llu\r", static_cast<unsigned long long>(stream.data.size()));
    EndObject();
}

// Writes one page: its dictionary, content stream, optional transfer functions and palette, and
// its images. It returns false as soon as an image stream can't be made or the output has failed.
bool TiffToPdfState::WritePage(size_t pageIndex, PageImage& image) {
    const uint32_t n = m_nextObject;
    const unsigned p = static_cast<unsigned>(pageIndex + 1);
    const bool transfer = image.transferCount > 0;
    // n is the page, n + 1 its content and n + 2 the content's length; the optional objects
    // follow, then two numbers per image. With n = 4, three transfer functions and a palette:
    // state 7, functions 8 to 10, palette 11, first image 12. Without the extras the first image
    // is 7. The objects written below must follow this layout exactly.
    uint32_t next = n + 3;
    const uint32_t stateObject = transfer ? next++ : 0;
    const uint32_t firstFunction = next;
    if (transfer)
        next += static_cast<uint32_t>(image.transferCount);
    const uint32_t paletteObject = (image.colourSpace & kIndexed) ? next++ : 0;
    const uint32_t firstImage = next;
    const uint32_t imageCount = image.tiled ? image.tileTable.tileCount : 1;
    // The next page's numbers start after the last image's length object; one untiled image at 7
    // moves the counter to 9.
    m_nextObject = firstImage + 2 * imageCount;
    m_pageObjects.push_back(n);

    // The resource dictionary and the content stream both use this name, and the reader matches
    // them by it. The second page gives Im2, or Im2_1 for its first tile.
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
    // Compares the complete flag value, so a gray space with the indexed flag added counts as
    // colour and goes to the other branch.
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
        // Each image sits in its own q and Q. "cm" multiplies into the current matrix, so without
        // the restore every tile would be placed relative to the one before.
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
        // A single function serves all components. Otherwise three are named, and /Identity leaves
        // the fourth component unchanged.
        if (image.transferCount == 1)
            m_output.Format("%u 0 R ", firstFunction);
        else
            m_output.Format("[ %u 0 R %u 0 R %u 0 R /Identity ] ", firstFunction, firstFunction + 1,
                            firstFunction + 2);
        m_output.Write(" >> \r");
        EndObject();
        // One table entry per sample value, two bytes each: 8 bits per sample give 256 entries and
        // a stream of 512 bytes.
        const uint32_t entries = 1u << image.bitsPerSample;
        for (int f = 0; f < image.transferCount; ++f) {
            BeginObject(firstFunction + static_cast<uint32_t>(f));
            m_output.Format(
                "<< \r/FunctionType 0 \r/Domain [0.0 1.0] \r/Range [0.0 1.0] \r/Size [%u] \r"
                "/BitsPerSample 16 \r/Length %u\r >>\rstream\r\n",
                entries, entries * 2);
            std::vector<uint8_t> samples(entries * 2);
            for (uint32_t i = 0; i < entries; ++i) {
                // PDF reads 16-bit samples high byte first, so 0x1234 is stored as 12 34 whatever
                // the byte order of the machine.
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
        // Built and released inside the loop, so the encoded data of only one tile is held at a
        // time.
        ImageStream stream;
        const bool ok = image.tiled ? MakeTileStream(image, t, stream) : MakeUntiledStream(image, stream);
        if (!ok || m_output.Failed())
            return false;
        WriteImageObject(firstImage + 2 * t, image, stream, imageName(t), paletteObject);
    }
    return !m_output.Failed();
}

}  // namespace tifftopdf

using namespace tifftopdf;

// Returns the number of directories, or -1 on failure. It includes the thumbnails and masks that
// ReadPageTable skips, so it can be higher than the page count of the converted PDF.
int CountTiffPages(const QString& path) {
    std::setlocale(LC_NUMERIC, "C");
    TiffHandle tif = tiffsupport::OpenTiff(path, "r");
    if (!tif) {
        tiffsupport::ReportError(kModule, "Can't open input file %s for reading", QFile::encodeName(path).constData());
        return -1;
    }
    const tdir_t count = TIFFNumberOfDirectories(tif.get());
    if (count > kMaxPages)
        return -1;
    // Visits every directory, so one that can't be read turns the result into -1 even though the
    // count itself succeeded.
    for (uint32_t i = 0; i < count; ++i) {
        if (!SelectDirectory(tif.get(), i)) {
            tiffsupport::ReportError(kModule, "Can't set directory %u of input file %s", i, TIFFFileName(tif.get()));
            return -1;
        }
    }
    return static_cast<int>(count);
}

// Returns 0 on success and 1 on failure. The input is opened first, so an unreadable TIFF ends the
// call before the output is opened.
int ConvertTiffToPdf(const QString& outputPath, const QString& inputPath) {
    // The PDF numbers are printed with %.4f, which follows the locale; a decimal comma would make
    // them invalid. The setting applies to the whole process and isn't restored.
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray inputName = QFile::encodeName(inputPath);
    const QByteArray outputName = QFile::encodeName(outputPath);
    TiffHandle input = tiffsupport::OpenTiff(inputPath, "r");
    if (!input) {
        tiffsupport::ReportError(kModule, "Can't open input file %s for reading", inputName.constData());
        return 1;
    }
    SafeFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly)) {
        tiffsupport::ReportError(kModule, "Can't open output file %s for writing", outputName.constData());
        return 1;
    }
    // Holds a pointer to `file`, and the converter uses both, so the order of these declarations
    // must stay: the file is destroyed last of the three.
    PdfOutput output(&file);
    TiffToPdfState converter(input.get(), output, static_cast<uint64_t>(QFileInfo(inputPath).size()));
    // Commit runs only after a successful Run, and a failed Commit leads to Cancel just as a
    // failed conversion does.
    if (!converter.Run() || !file.Commit()) {
        file.Cancel();
        tiffsupport::ReportError(kModule, "An error occurred in converting TIFF %s to PDF %s", inputName.constData(),
                                 outputName.constData());
        return 1;
    }
    return 0;
}
