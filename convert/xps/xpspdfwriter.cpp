/*
 * Writes a PDF front to back: finished objects go straight to the file, and NewObject notes their
 * byte offsets for the cross-reference table at the end. Page operators are gathered in a PdfPage
 * buffer, while the images, patterns and states they name are written at once and listed on that
 * page. Open groups stack such buffers, and EndGroup hands a group's resource lists to the buffer
 * below. Fonts wait until the end because later pages may still add glyphs. The order is
 * WriteDocumentStart, then StartPage and drawing, WriteOutline if wanted, and Close last.
 */
#include "convert/xps/xpspdfwriter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <zlib.h>

#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/stream/pdfbytestream.h"
#include "engine_ext/writer/pagecontentwriter.h"

namespace {

// Bound for the reals written through R and F; an infinite value ends up at plus or minus this
// number.
constexpr double kMaxCoordinate = 1000000.0;

// NaN has to be caught first: its comparisons are false, so the min and max below would turn it
// into 1000000.
double Clamp(double v) {
    if (std::isnan(v) || v == 0)
        return 0;  // also turns -0 into 0
    return std::max(-kMaxCoordinate, std::min(kMaxCoordinate, v));
}

QByteArray R(double v) { return SafeRealToString(v); }
QByteArray F(double v) { return FixedRealToString(v); }

}  // namespace

// Gives four decimals, or none when they are all zero, and a trailing space so that results can be
// joined directly: 12.5 becomes "12.5000 " and 3 becomes "3 ". to_chars ignores the locale, which
// could otherwise put a comma into the file. After clamping the longest text is -1000000.0000, so
// the buffer cannot run out.
QByteArray FixedRealToString(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf) - 1, Clamp(value), std::chars_format::fixed, 4);
    QByteArray s(buf, int(res.ptr - buf));
    const int point = s.indexOf('.');
    if (point >= 0 && s.mid(point + 1) == "0000") {
        s.truncate(point);
        bool allZero = true;
        for (char c : s)
            if (c != '0')
                allZero = false;
        if (allZero)
            s = "0";
    }
    s += ' ';
    return s;
}

QByteArray SafeRealToString(double value) { return RealToString(Clamp(value)); }

// An empty page is made at once because StartPage looks at the current page before it replaces it.
// If the file cannot be opened, Write drops its data and Close returns false.
XpsPdfWriter::XpsPdfWriter(const QString& outputPath, int announcedPages)
    : m_CreationTime(QDateTime::currentDateTimeUtc()), m_AnnouncedPages(std::max(0, announcedPages)),
      m_File(outputPath), m_pPage(new PdfPage) {
    // The temporary file is made in the target's folder and renamed over it by Close().
    m_bOpen = m_File.open(QIODevice::WriteOnly);
}

// Close clears m_bOpen, so this cancels just a document that was opened and then abandoned,
// leaving the target untouched.
XpsPdfWriter::~XpsPdfWriter() {
    if (m_bOpen)
        m_File.Cancel();
}

// Marks the current file position as the start of an object, so it must come right before that
// object's bytes. A negative number takes the next free one; otherwise the number was reserved
// earlier, which is how objects refer to others that follow later. An offset of 0 means reserved
// but not written. Objects cannot be nested: finish one before calling anything that writes
// another.
int XpsPdfWriter::NewObject(int number, bool writeHeader) {
    if (number < 0)
        number = m_NextObject++;
    if (int(m_Offsets.size()) <= number)
        m_Offsets.resize(number + 1, 0);
    m_Offsets[number] = m_BytesWritten;
    if (writeHeader)
        Printf("%d 0 obj\n", number);
    return number;
}

// Meant for short structural text: output beyond 9999 bytes is cut. Bulk data goes through Write,
// and reals are formatted by F first and passed as strings.
void XpsPdfWriter::Printf(const char* format, ...) {
    char buf[10000];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text would have had, so the limit keeps the copy
    // inside the buffer.
    Write(QByteArray(buf, std::min(n, int(sizeof(buf)) - 1)));
}

// The one place that writes to the file, because m_BytesWritten has to match the file position for
// the object offsets to be right. A short write is remembered in m_bFailed and makes Close discard
// the file, so callers need not check.
void XpsPdfWriter::Write(const QByteArray& bytes) {
    if (!m_bOpen || bytes.isEmpty())
        return;
    if (m_File.write(bytes) != bytes.size())
        m_bFailed = true;
    m_BytesWritten += bytes.size();
}

// Returns the number of bytes written, which callers store in a separate length object after the
// stream, as the size is unknown when the dictionary goes out. On failure nothing is written and
// the length is 0, so the stream object stays well formed.
int XpsPdfWriter::WriteCompressed(const QByteArray& data) {
    // The worst-case size for this input; compress then replaces it with the size really used.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), Qt::Uninitialized);
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                 uLong(data.size())) != Z_OK) {
        qWarning("QPdfStream::writeCompressed: Error in compress()");
        return 0;
    }
    out.truncate(int(size));
    Write(out);
    return int(size);
}

// Writes a literal string in big-endian UTF-16 behind the byte order mark FE FF. Surrogate pairs
// need no special care, because they pass through as two units.
void XpsPdfWriter::WriteTextString(const QString& text) {
    if (text.isEmpty()) {
        Write("()");
        return;
    }
    QByteArray out("(\xFE\xFF", 3);
    for (QChar ch : text) {
        const char bytes[2] = {char(ch.unicode() >> 8), char(ch.unicode() & 0xFF)};
        for (char b : bytes) {
            // Escaping works on bytes, not characters: U+0128 is stored as 01 28, and 28 is an
            // opening parenthesis that would unbalance the string.
            if (b == '(' || b == ')' || b == '\\')
                out += '\\';
            out += b;
        }
    }
    out += ')';
    Write(out);
}

// Writes the header and the fixed objects and reserves the numbers that later parts refer to.
// Title, author and the other strings must be set by now, since they are written here.
void XpsPdfWriter::WriteDocumentStart() {
    // Fills entry 0 of the offset table, which belongs to the head of the free list and not to an
    // object.
    NewObject(0, false);
    Write("%PDF-1.7\n%JXV3.52\n");
    m_Info = NewObject(-1, true);
    Write("<<\n/Title ");
    WriteTextString(m_Title);
    Write("\n/Author ");
    WriteTextString(m_Author);
    Write("\n/Subject ");
    WriteTextString(m_Subject);
    Write("\n/Keywords ");
    WriteTextString(m_Keywords);
    Write("\n/Creator ");
    WriteTextString(m_Creator);
    Write("\n/Producer ");
    if (m_Producer.isEmpty())
        Write("(Pardeel - v6)");
    else
        WriteTextString(m_Producer);
    const QDate d = m_CreationTime.date();
    const QTime t = m_CreationTime.time();
    Printf("\n/CreationDate (D:%d%02d%02d%02d%02d%02d)\n", d.year(), d.month(), d.day(), t.hour(), t.minute(),
           t.second());
    Write(">>\nendobj\n");

    m_Catalog = NewObject(-1, true);
    m_PageTree = m_NextObject++;
    Printf("<<\n/Type /Catalog\n/Pages %d 0 R\n", m_PageTree);
    // Just takes a number while the catalog is still being written. WriteOutline later records the
    // real offset under it.
    m_Outlines = NewObject(-1, false);
    Printf("/Outlines %d 0 R\n", m_Outlines);
    // Page numbers are reserved up front so that outline destinations can name a page. Those left
    // unwritten become free entries in the cross-reference table.
    for (int i = 0; i < m_AnnouncedPages; ++i)
        m_PageObjects.push_back(m_NextObject++);
    m_PageWritten.assign(m_AnnouncedPages, false);
    Write(">>\nendobj\n");

    // This state, /GSa in the pages, is the reset point: it sets both alphas to 1 and removes a
    // soft mask that an earlier state has selected.
    m_DefaultState = NewObject(-1, true);
    Write("<<\n/Type /ExtGState\n/SA true\n/SM 0.02\n/ca 1.0\n/CA 1.0\n/AIS false\n/SMask /None\n>>\nendobj\n");
    // The pattern colour space that pages list as /PCSp and select before a gradient fill.
    m_PatternSpace = NewObject(-1, true);
    Write("[/Pattern /DeviceRGB]\nendobj\n");
}

void XpsPdfWriter::StartPage(float width, float height, int pageIndex) {
    if (!m_pPage->pageSize.isValid())
        m_pPage->pageSize = QSizeF(width, height);
    // The previous page has to be finished before the size and index below change, because
    // FinishPage reads them for its MediaBox and its object number.
    FinishPage();
    m_PageWidth = width;
    m_PageHeight = height;
    m_pPage.reset(new PdfPage);
    m_pPage->pageSize = QSizeF(width, height);
    PdfPage& p = *m_pPage;
    // The matrix turns PDF's bottom-up space into top-down points: y 0 lands at the page height
    // and y equal to the height lands at 0. The two saved states are closed by the "Q Q" in
    // FinishPage.
    p << "/GSa gs /CSp cs /CSp CS\n" << R(1) << R(0) << R(0) << R(-1) << R(0) << R(height) << "cm\n"
      << "q q\n";
    m_CurrentPageIndex = pageIndex;
    // 0 means that no number is taken yet for the page's resource dictionary; EndGroup or
    // FinishPage assigns it.
    m_PageResources = 0;
    ++m_PagesStarted;
    m_bAlphaStale = true;
}

// Writes the open page as four objects: page, resources, content and content length. It does
// nothing before the first page, for an index outside the announced range, or for an index already
// written. That makes the second call from FinishDocument harmless, and a repeated index keeps its
// first content.
void XpsPdfWriter::FinishPage() {
    if (m_AnnouncedPages < 1 || m_PagesStarted < 1 || m_CurrentPageIndex < 0 ||
        m_CurrentPageIndex >= m_AnnouncedPages || m_PageWritten[m_CurrentPageIndex])
        return;
    // A group left open ends here, drawn as it is.
    while (!m_Groups.empty())
        PaintGroup(EndGroup(QRectF()), 1, 0);
    PdfPage& p = *m_pPage;
    p << "Q Q\n";
    // The resources follow the content unless a group took their number before.
    const int c = m_NextObject;
    // With 20 as the next number, the content gets 20, its length 21 and the resources 22. If a
    // group has already reserved the resources, just 20 and 21 are taken here.
    m_NextObject += m_PageResources > 0 ? 2 : 3;
    if (m_PageResources <= 0)
        m_PageResources = c + 2;
    const int pageObject = m_PageObjects[m_CurrentPageIndex];
    NewObject(pageObject, true);
    Printf("<<\n/Type /Page\n/Parent %d 0 R\n/Contents %d 0 R\n/Resources %d 0 R\n", m_PageTree, c,
           m_PageResources);
    Write("/MediaBox [0 0 " + F(m_PageWidth) + F(m_PageHeight) + "]\n>>\nendobj\n");
    m_PageWritten[m_CurrentPageIndex] = true;

    NewObject(m_PageResources, true);
    Printf("<<\n/ColorSpace <<\n/PCSp %d 0 R\n/CSp /DeviceRGB\n/CSpg /DeviceGray\n>>\n/ExtGState <<\n/GSa %d 0 R\n",
           m_PatternSpace, m_DefaultState);
    // Resource names contain the object number, as in /GState12 for object 12, so names from a
    // page and its groups cannot clash when their lists are merged.
    for (const auto& gs : p.graphicsStates)
        Printf("/GState%d %d 0 R\n", gs.objectNumber, gs.objectNumber);
    Write(">>\n/Pattern <<\n");
    for (uint n : p.patterns)
        Printf("/Pat%u %u 0 R\n", n, n);
    Write(">>\n/Font <<\n");
    for (uint n : p.fonts)
        Printf("/F%u %u 0 R\n", n, n);
    Write(">>\n/XObject <<\n");
    // This list also holds the forms of painted groups, which the content invokes by the same /Im
    // names as images.
    for (uint n : p.images)
        Printf("/Im%u %u 0 R\n", n, n);
    Write(">>\n>>\nendobj\n");

    NewObject(c, true);
    Printf("<<\n/Length %d 0 R\n/Filter /FlateDecode\n>>\nstream\n", c + 1);
    const int length = WriteCompressed(p.ReadAll());
    Write("endstream\nendobj\n");
    NewObject(c + 1, true);
    Printf("%d\nendobj\n", length);
}

// Writes one image with its length object and returns the image's number. A mask is passed by
// number, so callers write it as a complete object beforehand. JPEG data is stored as it is, and
// other data must be raw samples, which are compressed here.
int XpsPdfWriter::WriteImageObject(int width, int height, int kind, const QByteArray& data, bool jpeg, int mask,
                                   bool softMask) {
    // kind: 0 colour, 1 one-bit grey, 2 stencil mask, 3 soft mask
    const int n = NewObject(-1, true);
    Printf("<<\n/Type /XObject\n/Subtype /Image\n/Width %d\n/Height %d\n", width, height);
    if (kind == 1)
        Write("/BitsPerComponent 1\n/ColorSpace /DeviceGray\n/Decode [0 1]\n");
    else if (kind == 2)
        Write("/ImageMask true\n/Decode [0 1]\n");
    else
        Printf("/BitsPerComponent 8\n/ColorSpace %s\n", kind == 3 ? "/DeviceGray" : "/DeviceRGB");
    if (mask > 0)
        Printf(softMask ? "/SMask %d 0 R\n" : "/Mask %d 0 R\n", mask);
    const int lengthObject = m_NextObject++;
    Printf("/Length %d 0 R\n", lengthObject);
    int length;
    if (jpeg) {
        Write("/Filter /DCTDecode\n>>\nstream\n");
        Write(data);
        length = data.size();
    } else {
        Write("/Filter /FlateDecode\n>>\nstream\n");
        length = WriteCompressed(data);
    }
    Write("endstream\nendobj\n");
    NewObject(lengthObject, true);
    Printf("%d\nendobj\n", length);
    return n;
}

// Returns the object number for an image, writing it on first use; later uses with the same key
// share that object across pages. A null image gives -1. Two-colour bitmaps stay at one bit per
// pixel, and other images become RGB with a separate mask if they have transparent pixels.
int XpsPdfWriter::ImageObjectFor(const QImage& source, qint64 cacheKey) {
    if (source.isNull())
        return -1;
    auto it = m_ImageCache.find(cacheKey);
    if (it != m_ImageCache.end())
        return it.value();
    const int w = source.width(), h = source.height();
    int n;
    if (source.depth() == 1 && source.colorCount() == 2) {
        // Format_Mono fixes the bit order to leftmost pixel in the highest bit, as PDF samples
        // need it.
        QImage image = source.convertToFormat(QImage::Format_Mono);
        // In one-bit grey a set bit shows white. If index 1 is black, the bits are flipped so that
        // its pixels stay black.
        const bool invert = image.color(1) != qRgba(255, 255, 255, 255);
        const int rowBytes = (w + 7) / 8;
        QByteArray data;
        data.reserve(rowBytes * h);
        for (int y = 0; y < h; ++y) {
            const uchar* line = image.constScanLine(y);
            // Copies just the bytes that hold pixels, 2 for a width of 10, because QImage pads its
            // lines to multiples of 4 bytes.
            for (int i = 0; i < rowBytes; ++i)
                data += char(invert ? ~line[i] : line[i]);
        }
        n = WriteImageObject(w, h, 1, data, false, 0, false);
    } else {
        const QImage::Format own = source.format();
        QImage image = source;
        if (own != QImage::Format_RGB32 && own != QImage::Format_ARGB32)
            image = source.convertToFormat(QImage::Format_ARGB32);
        // A format converted above counts as having alpha even if it is opaque. The scan below
        // then finds neither partial nor zero alpha, and no mask is written.
        const bool hasAlpha = image.format() != QImage::Format_RGB32;
        QByteArray colour, alpha;
        bool jpeg = false;
        const bool ownIs32 = own == QImage::Format_RGB32 || own == QImage::Format_ARGB32 ||
                             own == QImage::Format_ARGB32_Premultiplied;
        QByteArray rgb;
        rgb.reserve(3 * w * h);
        if (hasAlpha)
            alpha.reserve(w * h);
        bool anyPartial = false, anyZero = false;
        for (int y = 0; y < h; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                rgb += char(qRed(line[x]));
                rgb += char(qGreen(line[x]));
                rgb += char(qBlue(line[x]));
                if (hasAlpha) {
                    const int a = qAlpha(line[x]);
                    alpha += char(a);
                    if (a == 0)
                        anyZero = true;
                    else if (a < 255)
                        anyPartial = true;
                }
            }
        }
        // JPEG is used for 32-bit sources above 8000 bytes of RGB: 52 by 52 pixels make 8112 and
        // qualify, 51 by 51 make 7803 and do not. Palette and other formats stay lossless. An
        // empty encoder result falls back to the raw samples.
        if (ownIs32 && qint64(3) * w * h > 8000) {
            colour = EncodeJpegToMemory(reinterpret_cast<const unsigned char*>(rgb.constData()), w, h, 90);
            jpeg = !colour.isEmpty();
        }
        if (!jpeg)
            colour = rgb;
        int mask = 0;
        bool soft = false;
        // One partly transparent pixel is enough to need an 8-bit soft mask. If the alphas are
        // just 0 and 255, a one-bit stencil gives the same result in less space.
        if (anyPartial) {
            mask = WriteImageObject(w, h, 3, alpha, false, 0, false);
            soft = true;
        } else if (anyZero) {
            const int rowBytes = (w + 7) / 8;
            QByteArray bits(rowBytes * h, '\0');
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (alpha.at(y * w + x) == 0)
                        bits[y * rowBytes + x / 8] = char(bits.at(y * rowBytes + x / 8) | (0x80 >> (x % 8)));
            mask = WriteImageObject(w, h, 2, bits, false, 0, false);
        }
        n = WriteImageObject(w, h, 0, colour, jpeg, mask, soft);
    }
    m_ImageCache.insert(cacheKey, n);
    return n;
}

// Builds the colour function of a gradient, or with alpha its one-component opacity function.
// Neighbouring stops are joined by linear pieces, and these are repeated for the periods from up
// to but not including to. There must be two stops or more after padding, and to must exceed from,
// because the ends of the piece list are read below.
int XpsPdfWriter::ShadingFunction(const std::vector<GradientStop>& input, int from, int to, bool reflect,
                                  bool alpha) {
    std::vector<GradientStop> stops = input;
    PadGradientStops(&stops);
    std::vector<int> functions;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        PdfByteStream s;
        const GradientStop& a = stops[i];
        const GradientStop& b = stops[i + 1];
        s << "<<\n/FunctionType 2\n/Domain [0 1]\n/N 1\n/C0 [";
        if (alpha)
            s << R(a.a);
        else
            s << R(a.r) << R(a.g) << R(a.b);
        s << "]\n/C1 [";
        if (alpha)
            s << R(b.a);
        else
            s << R(b.r) << R(b.g) << R(b.b);
        s << "]\n>>\nendobj\n";
        functions.push_back(NewObject(-1, true));
        Write(s.ReadAll());
    }
    struct Bound {
        double start, stop;
        int function;
        bool reversed;
    };
    // Offsets are held within 0 to 1 so that the pieces of one period do not reach into the next.
    auto o = [&](size_t i) { return std::max(0.0, std::min(1.0, double(stops[i].offset))); };
    std::vector<Bound> bounds;
    for (int step = from; step < to; ++step) {
        // Odd periods run backwards, negative ones included. Stops at 0, 0.25 and 1 in period 1
        // give the pieces 1 to 1.75 and 1.75 to 2, taken from the last pair of stops to the first.
        if (reflect && (step & 1)) {
            for (size_t i = stops.size() - 1; i >= 1; --i)
                bounds.push_back({step + 1 - o(i), step + 1 - o(i - 1), functions[i - 1], true});
        } else {
            for (size_t i = 0; i + 1 < stops.size(); ++i)
                bounds.push_back({step + o(i), step + o(i + 1), functions[i], false});
        }
    }
    if (bounds.size() == 1)
        return bounds[0].function;
    // The stitching function has the domain 0 to 1, so positions are scaled to it: for periods -1
    // to 3 the start of period 0 becomes 0.25. The fallback of 1 avoids a division by zero when
    // the pieces have no length.
    const double b0 = bounds.front().start, b1 = bounds.back().stop;
    const double span = b1 - b0 != 0 ? b1 - b0 : 1;
    PdfByteStream s;
    s << "<<\n/FunctionType 3\n/Domain [0 1]\n/Bounds [";
    // Starts at 1 because PDF lists just the inner boundaries, one fewer than there are functions.
    for (size_t i = 1; i < bounds.size(); ++i)
        s << R((bounds[i].start - b0) / span);
    s << "]\n/Encode [";
    // Encoding 1 to 0 runs a piece backwards, so mirrored periods reuse the functions already
    // written.
    for (const Bound& b : bounds)
        s << (b.reversed ? "1 0 " : "0 1 ");
    s << "]\n/Functions [";
    for (const Bound& b : bounds)
        s << b.function << "0 R ";
    s << "]\n>>\nendobj\n";
    const int n = NewObject(-1, true);
    Write(s.ReadAll());
    return n;
}

// Returns the number of a shading pattern listed on the current page, or -1 if the matrix cannot
// be inverted. PDF shadings cannot repeat, so for spread 1 (repeat) and 2 (reflect) the gradient
// is lengthened over the page and its function holds the periods. Other values rely on /Extend to
// continue the end colours.
int XpsPdfWriter::GradientPattern(bool radial, const float coordsIn[6], const std::vector<GradientStop>& stops,
                                  int spread, const QTransform& matrix) {
    bool invertible = false;
    const QTransform inverse = matrix.inverted(&invertible);
    if (!invertible)
        return -1;
    // Corners of the page in gradient space.
    QPointF corners[4] = {inverse.map(QPointF(0, 0)), inverse.map(QPointF(m_PageWidth, 0)),
                          inverse.map(QPointF(0, m_PageHeight)), inverse.map(QPointF(m_PageWidth, m_PageHeight))};
    double c[6];
    for (int i = 0; i < 6; ++i)
        c[i] = coordsIn[i];
    int from = 0, to = 1;
    const bool pad = spread != 1 && spread != 2;
    if (!radial && !pad) {
        const double ox = c[2] - c[0], oy = c[3] - c[1];
        const double oo = ox * ox + oy * oy;
        if (oo > 0) {
            double lo = 1e300, hi = -1e300;
            for (const QPointF& k : corners) {
                // The position of a corner along the gradient line, 0 at its start and 1 at its
                // end. A line from x 100 to 200 on a page 600 wide, with no further mapping, gives
                // -1 to 5: six periods, and end points moved to 0 and 600.
                const double t = ((k.x() - c[0]) * ox + (k.y() - c[1]) * oy) / oo;
                lo = std::min(lo, std::floor(t));
                hi = std::max(hi, std::ceil(t));
            }
            // Bounded so that the stitching function stays small.
            lo = std::max(lo, -500.0);
            hi = std::min(hi, 500.0);
            if (hi <= lo)
                hi = lo + 1;
            from = int(lo);
            to = int(hi);
            const double sx = c[0], sy = c[1];
            c[2] = sx + to * ox;
            c[3] = sy + to * oy;
            c[0] = sx + from * ox;
            c[1] = sy + from * oy;
        }
    } else if (radial && !pad) {
        // c: focal x, y, centre x, y, radius
        const double px = c[0], py = c[1], cx = c[2], cy = c[3], r = c[4];
        // Circle k has k times the radius, and its centre lies k times as far from the focal
        // point. With the focal point in the centre, radius 50 and the farthest corner 500 away,
        // grow ends at 10, which is also the number of periods.
        int grow = 1;
        auto covers = [&](int k) {
            const double ccx = px + k * (cx - px), ccy = py + k * (cy - py), rr = k * r;
            for (const QPointF& p : corners)
                if (std::hypot(p.x() - ccx, p.y() - ccy) > rr)
                    return false;
            return true;
        };
        // The step widens from 64 on to keep the search short. If no circle covers the page, the
        // loop stops at the limit, and /Extend fills what lies outside the last ring.
        while (grow < 1001 && !covers(grow))
            grow += grow < 64 ? 1 : 16;
        grow = std::min(grow, 1001);
        // Each ring is one more bound of the stitching function; keep that list bounded.
        grow = std::min(grow, 256);
        c[2] = px + grow * (cx - px);
        c[3] = py + grow * (cy - py);
        c[4] = grow * r;
        to = grow;
    }
    const bool reflect = spread == 2;
    // Used once for the colours and, with translucent stops, again for the alphas. Both calls
    // share the adjusted coordinates and periods, so colour and opacity line up.
    auto shading = [&](bool alpha) {
        const int f = ShadingFunction(stops, from, to, reflect, alpha);
        PdfByteStream s;
        if (radial) {
            s << "<<\n/ShadingType 3\n/ColorSpace " << (alpha ? "/DeviceGray\n" : "/DeviceRGB\n")
              << "/AntiAlias true\n/Domain [0 1]\n/Coords [" << R(c[0]) << R(c[1]) << R(0) << R(c[2]) << R(c[3])
              << R(c[4]);
        } else {
            s << "<<\n/ShadingType 2\n/ColorSpace " << (alpha ? "/DeviceGray\n" : "/DeviceRGB\n")
              << "/AntiAlias true\n/Coords [" << R(c[0]) << R(c[1]) << R(c[2]) << R(c[3]);
        }
        s << "]\n/Extend [true true]\n/Function " << f << "0 R\n>>\nendobj\n";
        const int n = NewObject(-1, true);
        Write(s.ReadAll());
        return n;
    };
    const int sh = shading(false);
    PdfByteStream s;
    s << "<<\n/Type /Pattern\n/PatternType 2\n/Shading " << sh << "0 R\n/Matrix [" << R(matrix.m11())
      << R(matrix.m12()) << R(matrix.m21()) << R(matrix.m22()) << R(matrix.dx()) << R(matrix.dy()) << "]\n"
      << ">>\nendobj\n";
    const int pattern = NewObject(-1, true);
    Write(s.ReadAll());
    m_pPage->patterns.append(uint(pattern));

    bool translucent = false;
    for (const GradientStop& st : stops)
        if (st.a < 1)
            translucent = true;
    if (translucent) {
        // Stop alpha: a luminosity soft mask drawing the same geometry with the alphas as grey.
        const int alphaShading = shading(true);
        // The mask's space is the page's top-down space in force when the state is selected.
        const QTransform flip(1, 0, 0, -1, 0, m_PageHeight);
        // The caller's matrix already ends in a flip to bottom-up space, so flipping again gives
        // the top-down mapping in which the mask is read.
        const QTransform inMask = matrix * flip;
        const int form = NewObject(-1, true);
        const int lengthObject = m_NextObject++;
        PdfByteStream body;
        body << "q " << R(inMask.m11()) << R(inMask.m12()) << R(inMask.m21()) << R(inMask.m22())
             << R(inMask.dx()) << R(inMask.dy()) << "cm /Sh0 sh Q\n";
        const QByteArray bytes = body.ReadAll();
        PdfByteStream d;
        d << "<<\n/Type /XObject\n/Subtype /Form\n/BBox [0 0 " << F(m_PageWidth) << F(m_PageHeight)
          << "]\n/Group << /S /Transparency /CS /DeviceGray >>\n/Resources << /Shading << /Sh0 " << alphaShading
          << "0 R >> >>\n/Length " << lengthObject << "0 R\n>>\nstream\n";
        Write(d.ReadAll());
        Write(bytes);
        Write("endstream\nendobj\n");
        NewObject(lengthObject, true);
        Printf("%d\nendobj\n", int(bytes.size()));
        const int gs = NewObject(-1, true);
        Printf("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G %d 0 R >> >>\nendobj\n", form);
        // Alphas of -1 match no real value, so WritePath cannot pick this state for plain opacity.
        // The state is selected in the content right away, so the caller needs an open q before
        // this call and the fill before its Q.
        m_pPage->graphicsStates.append({gs, -1, -1});
        *m_pPage << "/GState" << gs << "gs\n";
    }
    return pattern;
}

// Returns a tiling pattern whose cell holds the image once for each placement, so that mirrored
// tiles can share one cell. The image is named in the pattern's own resources and needs no entry
// on the page. A null image or a cell without area gives -1.
int XpsPdfWriter::ImagePattern(const QImage& source, const std::vector<QTransform>& placements, const QRectF& cell,
                               const QTransform& matrix) {
    // Must come before the pattern's NewObject, since it may write complete objects of its own.
    const int image = ImageObjectFor(source, source.cacheKey());
    // Written as a negated test so that a NaN size is refused too.
    if (image < 0 || !(cell.width() > 0) || !(cell.height() > 0))
        return -1;
    PdfByteStream body;
    for (const QTransform& t : placements)
        body << "q " << R(t.m11()) << R(t.m12()) << R(t.m21()) << R(t.m22()) << R(t.dx()) << R(t.dy())
             << "cm /Im" << image << "Do Q\n";
    const QByteArray bytes = body.ReadAll();
    PdfByteStream d;
    d << "<<\n/Type /Pattern\n/PatternType 1\n/PaintType 1\n/TilingType 1\n/BBox [" << R(cell.left())
      << R(cell.top()) << R(cell.right()) << R(cell.bottom()) << "]\n/XStep " << R(cell.width()) << "\n/YStep "
      << R(cell.height()) << "\n/Matrix [" << R(matrix.m11()) << R(matrix.m12()) << R(matrix.m21())
      << R(matrix.m22()) << R(matrix.dx()) << R(matrix.dy()) << "]\n/Resources << /XObject << /Im" << image << image
      << "0 R >> >>\n/Length " << int(bytes.size()) << "\n>>\nstream\n";
    const int pattern = NewObject(-1, true);
    Write(d.ReadAll());
    Write(bytes);
    Write("endstream\nendobj\n");
    m_pPage->patterns.append(uint(pattern));
    return pattern;
}

// Writes a new state on each call. The alphas are stored with it so that WritePath can look it up
// and reuse it.
int XpsPdfWriter::AlphaState(double fillAlpha, double strokeAlpha) {
    const int n = NewObject(-1, true);
    Write("<< /Type /ExtGState /ca " + F(fillAlpha) + "/CA " + F(strokeAlpha) + ">>\nendobj\n");
    m_pPage->graphicsStates.append({n, fillAlpha, strokeAlpha});
    return n;
}

// Sets the current buffer aside and collects what follows in an empty one until EndGroup. Groups
// may be nested.
void XpsPdfWriter::BeginGroup() {
    std::unique_ptr<PdfPage> group(new PdfPage);
    group->pageSize = m_pPage->pageSize;
    m_Groups.push_back(std::move(m_pPage));
    m_pPage = std::move(group);
    m_bAlphaStale = true;
}

// Turns the collected content into a form and makes the enclosing buffer current again. The result
// is for PaintGroup, which ignores the -1 returned when no group is open. The form keeps the
// page's top-down coordinates, so it is painted without a matrix.
int XpsPdfWriter::EndGroup(const QRectF& box) {
    if (m_Groups.empty())
        return -1;
    std::unique_ptr<PdfPage> group = std::move(m_pPage);
    m_pPage = std::move(m_Groups.back());
    m_Groups.pop_back();
    m_bAlphaStale = true;
    // What the group uses is listed in the page's dictionary, which the form shares.
    PdfPage& p = *m_pPage;
    for (const auto& gs : group->graphicsStates)
        p.graphicsStates.append(gs);
    for (uint n : group->patterns)
        if (!p.patterns.contains(n))
            p.patterns.append(n);
    for (uint n : group->fonts)
        if (!p.fonts.contains(n))
            p.fonts.append(n);
    for (uint n : group->images)
        if (!p.images.contains(n))
            p.images.append(n);
    // The page and its groups share one resource dictionary.
    if (m_PageResources <= 0)
        m_PageResources = m_NextObject++;
    const int form = NewObject(-1, true);
    const int lengthObject = m_NextObject++;
    // A group as large as the page costs a reader a page-sized buffer: it is bounded by its clip.
    QRectF bounds(0, 0, m_PageWidth, m_PageHeight);
    // One point of margin keeps edges from being cut: a box at 10, 10 of 100 by 50 gives the
    // bounds 9, 9 to 111, 61. An invalid box leaves the whole page.
    if (box.isValid())
        bounds = bounds.intersected(box.adjusted(-1, -1, 1, 1));
    Printf("<<\n/Type /XObject\n/Subtype /Form\n/BBox [%s%s%s%s]\n/Group << /S /Transparency /CS /DeviceRGB >>\n"
           "/Resources %d 0 R\n/Length %d 0 R\n/Filter /FlateDecode\n>>\nstream\n",
           F(bounds.left()).constData(), F(bounds.top()).constData(), F(bounds.right()).constData(),
           F(bounds.bottom()).constData(), m_PageResources, lengthObject);
    const int length = WriteCompressed(group->ReadAll());
    Write("endstream\nendobj\n");
    NewObject(lengthObject, true);
    Printf("%d\nendobj\n", length);
    return form;
}

// Paints a form from EndGroup into the current buffer. Alpha applies to the group as a unit, so
// overlapping shapes inside it do not show through each other. A mask above 0 is the number of
// another group form, whose alpha limits this one.
void XpsPdfWriter::PaintGroup(int form, double alpha, int mask) {
    if (form < 0)
        return;
    PdfPage& p = *m_pPage;
    const int gs = NewObject(-1, true);
    Write("<< /Type /ExtGState /ca " + F(alpha) + "/CA " + F(alpha));
    if (mask > 0)
        Printf("/SMask << /Type /Mask /S /Alpha /G %d 0 R >> ", mask);
    Write(">>\nendobj\n");
    // Never taken for a plain alpha state: it may carry a mask.
    p.graphicsStates.append({gs, -1, -1});
    if (!p.images.contains(uint(form)))
        p.images.append(uint(form));
    p << "q\n/GState" << gs << "gs\n/Im" << form << "Do\nQ\n";
    m_bAlphaStale = true;
}

void XpsPdfWriter::WritePathElements(const QPainterPath& path) {
    PdfPage& p = *m_pPage;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            p << F(e.x) << F(e.y) << " m\n";
        } else if (e.isLineTo()) {
            p << F(e.x) << F(e.y) << " l\n";
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
            // Qt stores a curve as three elements, the two control points and then the end point.
            // They are written together and the extra two skipped; a curve cut short is left out.
            const QPainterPath::Element c2 = path.elementAt(i + 1), c3 = path.elementAt(i + 2);
            p << F(e.x) << F(e.y) << F(c2.x) << F(c2.y) << F(c3.x) << F(c3.y) << " c\n";
            i += 2;
        }
    }
}

// ClipPath and PatternFill open a saved state and leave it open, so that the clip outlasts this
// call; whoever draws next closes it. PatternFill expects the pattern colour to be selected
// already. Styled chooses alpha, colours and line style itself, and closeQ makes it end a clip
// opened before.
void XpsPdfWriter::WritePath(const QBrush& brush, const QPen& pen, const QPainterPath& path, PathKind kind,
                             bool closeQ, const StrokeStyle* style) {
    PdfPage& p = *m_pPage;
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    if (kind == ClipPath) {
        p << "q\n";
        WritePathElements(path);
        p << (evenOdd ? "W* n\n" : "W n\n");
        m_bAlphaStale = true;
    } else if (kind == PatternFill) {
        p << "q\n";
        WritePathElements(path);
        p << (evenOdd ? "f*\n" : "f\n");
        m_bAlphaStale = true;
    } else {
        const bool stroke = pen.style() != Qt::NoPen;
        const bool fill = brush.style() != Qt::NoBrush;
        if (!stroke && !fill) {
            // With nothing to draw, the clip's saved state still has to be closed.
            if (closeQ)
                p << "Q\n";
            return;
        }
        // A side that is not painted counts as opaque, so that fill-only and stroke-only paths can
        // share states.
        const int a = fill ? brush.color().alpha() : 255;
        const int b = stroke ? pen.color().alpha() : 255;
        if (m_bAlphaStale || a != p.fillAlpha || b != p.strokeAlpha) {
            m_bAlphaStale = false;
            int found = -1;
            for (const auto& gs : p.graphicsStates)
                if (gs.fillAlpha == a / 255.0 && gs.strokeAlpha == b / 255.0)
                    found = gs.objectNumber;
            if (found < 0)
                found = AlphaState(a / 255.0, b / 255.0);
            p << "/GState" << found << " gs\n";
            p.fillAlpha = a;
            p.strokeAlpha = b;
        }
        if (stroke) {
            const QColor c = pen.color();
            p << F(c.redF()) << F(c.greenF()) << F(c.blueF()) << " SCN\n";
            const StrokeStyle def;
            const StrokeStyle& s = style ? *style : def;
            p << F(s.width) << "w\n";
            if (s.dashCount > 0) {
                p << "[";
                for (int i = 0; i < s.dashCount; ++i)
                    p << R(s.dashes[i]);
                p << "]" << F(s.dashOffset) << "d ";
            } else {
                p << "[] 0 d ";
            }
            // Triangle caps have no PDF form; they are drawn as projecting square caps.
            p << std::min(s.startCap, 2) << "J " << s.join << "j " << F(s.miterLimit) << "M ";
        }
        if (fill) {
            const QColor c = brush.color();
            p << "/CSp cs " << R(c.redF()) << R(c.greenF()) << R(c.blueF()) << " scn\n";
        }
        WritePathElements(path);
        if (fill && stroke)
            p << (evenOdd ? "B*\n" : "B\n");
        else if (fill)
            p << (evenOdd ? "f*\n" : "f\n");
        else
            p << "S\n";
    }
    if (closeQ)
        p << "Q\n";
}

// With clipped set, the q of the clip path is already open and serves for the image too. Whichever
// way this method ends, that q must be closed.
void XpsPdfWriter::DrawImage(const QRectF& target, const QImage& image, bool keepX, bool keepY, bool clipped) {
    m_bAlphaStale = true;
    PdfPage& p = *m_pPage;
    if (image.isNull() || target.isEmpty()) {
        if (clipped)
            p << "Q\n";
        return;
    }
    const int n = ImageObjectFor(image, image.cacheKey());
    if (n < 0) {
        if (clipped)
            p << "Q\n";
        return;
    }
    p << (clipped ? "/GSa gs\n" : "q\n/GSa gs\n");
    // The image is drawn in pixel units, so 200 pixels on a target 100 wide give a scale of 0.5.
    // To mirror it, the scale turns negative and the origin moves to the far edge: with x 10 the
    // origin becomes 110, and the last pixel column ends at 10.
    float sx = float(target.width() / image.width()), sy = float(target.height() / image.height());
    float tx = float(target.x()), ty = float(target.y());
    if (!keepX) {
        sx = -sx;
        tx = float(target.x() + target.width());
    }
    if (!keepY) {
        sy = -sy;
        ty = float(target.y() + target.height());
    }
    p << R(sx) << R(0) << R(0) << R(sy) << R(tx) << R(ty) << "cm\n";
    p.StreamImage(image.width(), image.height(), n);
    p << "Q\n";
}

// Shows glyphs one by one at given origins, so the font's advance widths do not affect the layout.
// Just the linear part of the matrix is used, as the positions come from the origins. The font
// object is only numbered here; WriteFonts writes it once its glyphs are known.
void XpsPdfWriter::WriteGlyphRun(const QByteArray& fontKey, const QVector<int>& glyphs,
                                 const std::vector<GlyphOrigin>& origins, double fontSize, FT_Face face,
                                 const QString& text, const QTransform& m, int renderMode, double strokeWidth,
                                 bool closeQ) {
    m_bAlphaStale = true;
    PdfPage& p = *m_pPage;
    // A singular text matrix shows nothing: the run is left out.
    const double det = m.m11() * m.m22() - m.m12() * m.m21();
    if (det == 0 || !std::isfinite(det) || !face) {
        if (closeQ)
            p << "Q\n";
        return;
    }
    FontEntry* font = nullptr;
    // The face is compared along with the key, so runs share a subset only when both are the same.
    for (FontEntry& f : m_Fonts)
        if (f.key == fontKey && f.face == face)
            font = &f;
    if (!font) {
        FontEntry e;
        e.key = fontKey;
        e.face = face;
        e.subset.reset(new QFontSubset(face, uint(m_NextObject++)));
        // Real outlines with the face's own naming and metrics tables.
        e.subset->SetEmbed(true);
        m_Fonts.push_back(std::move(e));
        font = &m_Fonts.back();
    }
    const uint fontNumber = font->subset->ObjectId();
    if (!p.fonts.contains(fontNumber))
        p.fonts.append(fontNumber);
    p << "BT\n/F" << int(fontNumber) << F(fontSize) << "Tf\n";
    if (renderMode >= 0)
        p << renderMode << "Tr " << F(strokeWidth) << "w ";
    // The shortest of the three lists sets the count, so extra glyphs, origins or characters are
    // ignored.
    const int n = std::min<int>(std::min<int>(int(origins.size()), text.size()), glyphs.size());
    char hex[8];
    auto glyph = [&](int j) {
        // The code written is the glyph's index in the subset, not in the original font, and
        // matches the identity encoding set in WriteFonts. The character is passed along for the
        // text mapping.
        const int index = font->subset->AddGlyph(uint(glyphs[j]), text.at(j).unicode());
        p << "<" << ToHex(ushort(index), hex) << ">Tj\n";
    };
    const double m11 = m.m11(), m12 = m.m12(), m21 = m.m21(), m22 = m.m22();
    // Without rotation or skew one matrix serves the whole run. Td moves from the previous glyph's
    // origin in units the matrix scales, hence the differences and divisions: with m11 of 2,
    // origins at x 10 and 30 give moves of 5 and 10. Other matrices are written anew for each
    // glyph.
    if (m12 == 0 && m21 == 0 && m11 != 0 && m22 != 0 && std::isfinite(m11) && std::isfinite(m22)) {
        p << F(m11) << F(0) << F(0) << F(m22) << F(0) << F(0) << "Tm\n";
        for (int j = 0; j < n; ++j) {
            if (j == 0)
                p << F(origins[0].x / m11) << F(origins[0].y / m22) << " Td ";
            else
                p << F((origins[j].x - origins[j - 1].x) / m11) << F((origins[j].y - origins[j - 1].y) / m22)
                  << " Td";
            glyph(j);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            p << F(m11) << F(m12) << F(m21) << F(m22) << F(origins[j].x) << F(origins[j].y) << "Tm\n";
            p << 0 << 0 << " Td ";
            glyph(j);
        }
    }
    p << "ET\n";
    if (closeQ)
        p << "Q\n";
}

// Gives a node its number on first mention, so that links to nodes not yet written agree with the
// number they are written under.
int XpsPdfWriter::Number(std::vector<OutlineNode>& nodes, int i) {
    if (nodes[i].objectNumber < 0)
        nodes[i].objectNumber = m_NextObject++;
    return nodes[i].objectNumber;
}

// Writes the root under the number the catalog already names, then the nodes. The first node has
// no earlier item and is therefore top-level, which makes it the root's /First.
void XpsPdfWriter::WriteOutline(std::vector<OutlineNode>& nodes) {
    NewObject(m_Outlines, true);
    if (nodes.empty()) {
        Write("<</Type/Outlines /Count 0>> \nendobj\n");
        return;
    }
    int lastTop = 0, topCount = 0;
    for (int i = 0; i < int(nodes.size()); ++i)
        if (nodes[i].parent < 0) {
            lastTop = i;
            ++topCount;
        }
    Printf("<</Type/Outlines /First %d 0 R ", Number(nodes, 0));
    Printf(" /Last %d 0 R ", Number(nodes, lastTop));
    Printf(" /Count %d >> ", topCount);
    Write("\nendobj\n");
    for (int i = 0; i < int(nodes.size()); ++i)
        WriteOutlineNode(nodes, i);
}

// The links inside just take numbers through Number and write no objects, so the open dictionary
// is not interrupted.
void XpsPdfWriter::WriteOutlineNode(std::vector<OutlineNode>& nodes, int i) {
    const int n = Number(nodes, i);
    NewObject(n, false);
    Printf("%d 0 obj\n", n);
    OutlineNode& node = nodes[i];
    Write("<</Title ");
    WriteTextString(node.title);
    Printf(" /Parent %d 0 R", node.parent >= 0 ? Number(nodes, node.parent) : m_Outlines);
    // A destination only for a page that was written (pages before this call are final).
    if (node.page >= 1 && node.page <= m_AnnouncedPages &&
        (m_PageWritten[node.page - 1] || node.page - 1 == m_CurrentPageIndex))
        Printf("/Dest [%d 0 R /XYZ 0 0 0]\n", m_PageObjects[node.page - 1]);
    if (node.first >= 0)
        Printf(" /First %d 0 R", Number(nodes, node.first));
    if (node.last >= 0)
        Printf(" /Last %d 0 R", Number(nodes, node.last));
    // A positive count lists the entry as open, with the number of descendants shown below it.
    if (node.count > 0)
        Printf(" /Count %d", node.count);
    if (node.prev >= 0)
        Printf(" /Prev %d 0 R", Number(nodes, node.prev));
    if (node.next >= 0)
        Printf(" /Next %d 0 R", Number(nodes, node.next));
    Write("/F 0 /C[0 0 0] >> \nendobj\n");
}

// Writes five linked objects per font, plus lengths: descriptor, font program, CID font and
// Unicode map under d to d + 3, and the Type0 font under the number pages already use. It must run
// after the last glyph is added, because the subset is fixed here.
void XpsPdfWriter::WriteFonts() {
    for (FontEntry& e : m_Fonts) {
        QFontSubset& subset = *e.subset;
        const QByteArray program = subset.ToTrueType();
        const int d = m_NextObject;
        m_NextObject += 4;
        char tag[6];
        // The tag spells the object number in base 26, lowest digit first, so fonts in one file
        // get different tags: 30 gives EBAAA, and with the Q before it QEBAAA.
        int t = d;
        for (int i = 0; i < 5; ++i) {
            tag[i] = char('A' + t % 26);
            t /= 26;
        }
        tag[5] = 0;
        QByteArray name = subset.PostScriptName();
        // A space would end the PDF name early.
        name.replace(' ', '-');
        if (name.isEmpty())
            name = "Font";
        // The subset tag also goes on the font names, so that readers see a subset font.
        const QByteArray fullName = QByteArray("Q") + QByteArray(tag) + "+" + name;
        const double em = subset.EmSquare() / 64.0;
        // Font metrics are given in thousandths of the em. With 2048 units per em, an ascent of
        // 1900 becomes 927.
        const double s = em > 0 ? 1000.0 / em : 1;
        const QRectF box = subset.BoundingBox();
        NewObject(d, true);
        PdfByteStream desc;
        desc << "<< /Type /FontDescriptor\n/FontName /" << fullName << "\n/Flags " << 4 << "\n/FontBBox ["
             << R(box.x() * s) << R(-(box.y() + box.height()) * s) << R((box.x() + box.width()) * s)
             << R(-box.y() * s) << "]\n/ItalicAngle " << R(subset.ItalicAngle() / 64.0) << "\n/Ascent "
             << int(subset.Ascent() / 64.0 * s) << "\n/Descent " << int(-subset.Descent() / 64.0 * s)
             << "\n/CapHeight " << int(subset.CapHeight() / 64.0 * s) << "\n/StemV "
             << int(subset.LineWidth() / 64.0 * s) << "\n/FontFile2 " << d + 1 << "0 R\n>>\nendobj\n";
        Write(desc.ReadAll());

        NewObject(d + 1, true);
        int lengthObject = m_NextObject++;
        Printf("<<\n/Length %d 0 R\n/Filter /FlateDecode\n>>\nstream\n", lengthObject);
        int length = WriteCompressed(program);
        Write("endstream\nendobj\n");
        NewObject(lengthObject, true);
        Printf("%d\nendobj\n", length);

        NewObject(d + 2, true);
        PdfByteStream cid;
        cid << "<< /Type /Font\n/Subtype /CIDFontType2\n/BaseFont /" << fullName
            << "\n/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\n/FontDescriptor " << d
            << "0 R\n/CIDToGIDMap /Identity\n" << subset.WidthArray() << ">>\nendobj\n";
        Write(cid.ReadAll());

        NewObject(d + 3, true);
        lengthObject = m_NextObject++;
        Printf("<</Length %d 0 R\n/Filter /FlateDecode\n>>\nstream\n", lengthObject);
        length = WriteCompressed(subset.CreateToUnicodeMap());
        Write("endstream\nendobj\n");
        NewObject(lengthObject, true);
        Printf("%d\nendobj\n", length);

        NewObject(int(subset.ObjectId()), true);
        PdfByteStream type0;
        type0 << "<< /Type /Font\n/Subtype /Type0\n/BaseFont /" << fullName
              << "\n/Encoding /Identity-H\n/DescendantFonts [" << d + 2 << "0 R]\n/ToUnicode " << d + 3
              << "0 R>>\nendobj\n";
        Write(type0.ReadAll());
    }
    m_Fonts.clear();
}

// The last page is finished first, then the fonts, and then the page tree, which lists just the
// pages really written. The cross-reference table comes last because it needs the offsets of the
// objects before it.
void XpsPdfWriter::FinishDocument() {
    FinishPage();
    WriteFonts();
    NewObject(m_PageTree, true);
    Write("<<\n/Type /Pages\n/Kids \n[\n");
    int written = 0;
    for (int i = 0; i < m_AnnouncedPages; ++i)
        if (m_PageWritten[i]) {
            Printf("%d 0 R\n", m_PageObjects[i]);
            ++written;
        }
    Write("]\n");
    Printf("/Count %d\n", written);
    Write("/ProcSet [/PDF /Text /ImageB /ImageC]\n>>\nendobj\n");
    // The table must also cover numbers that were reserved after the highest one written.
    const int size = std::max(int(m_Offsets.size()), m_NextObject);
    m_Offsets.resize(size, 0);
    // Numbers reserved but never written (pages that were left out) are free entries, chained
    // from entry 0 in increasing order.
    std::vector<int> freeNumbers;
    for (int i = 1; i < size; ++i)
        if (m_Offsets[i] == 0)
            freeNumbers.push_back(i);
    // Taken before the table is printed, because startxref has to point at the word xref.
    const qint64 xref = m_BytesWritten;
    // Entries are 20 bytes long, including the space before the line end, since readers find them
    // by calculation.
    Printf("xref\n0 %d\n%010d 65535 f \n", size, freeNumbers.empty() ? 0 : freeNumbers.front());
    size_t nextFree = 0;
    for (int i = 1; i < size; ++i) {
        if (m_Offsets[i] > 0) {
            Printf("%010lld 00000 n \n", (long long)m_Offsets[i]);
        } else {
            // Moves on first, so an entry names the free number after itself: with 7 and 12 free,
            // entry 0 points to 7, 7 to 12, and 12 back to 0.
            ++nextFree;
            Printf("%010d 00001 f \n", nextFree < freeNumbers.size() ? freeNumbers[nextFree] : 0);
        }
    }
    Printf("trailer\n<<\n/Size %d\n/Info %d 0 R\n/Root %d 0 R\n>>\nstartxref\n%lld\n%%%%EOF\n", size, m_Info,
           m_Catalog, (long long)xref);
}

// Works once; a second call returns false. m_bOpen stays set while the rest is written, because
// Write needs it, and is cleared before the commit so that the destructor does not cancel a
// finished file.
bool XpsPdfWriter::Close() {
    if (!m_bOpen)
        return false;
    FinishDocument();
    m_bOpen = false;
    if (m_bFailed) {
        m_File.Cancel();
        return false;
    }
    return m_File.Commit();
}
