/*
 * Runs scan rounds, cleans the image files each round leaves, and turns them into PDF pages.
 * RunScanLoop drives the sequence: a round, CleanScannedPages, then either InsertScannedPages at
 * once for an open document or a growing list that WriteImagePagesPdf turns into the new file
 * after the last round. InsertScannedPages goes through WriteImagePagesPdf as well, because it
 * hands the document a PDF file to take pages from. The image files on disk are the state passed
 * between the steps: cleaning deletes the file of a page it drops, and RunScanLoop deletes the
 * rest once they are placed or given up.
 */
#include "ocr/scanloop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <cmath>

#include "document/qpdfdocument.h"
#include "model/pageimport.h"
#include "ocr/imageprocessing.h"
#include "platform/system/tempfolder.h"

namespace {

QByteArray Deflate(const QByteArray& raw) {
    // compressBound gives the largest size the packed data can reach, so compress2 has room for
    // the worst case. It then stores the real length in size, to which the array is cut.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 6) != Z_OK)
        return QByteArray();
    packed.resize(int(size));
    return packed;
}

// The image's samples as one PDF image stream: colour space, bits per component and pixels.
bool ImageSamples(const QImage& source, QByteArray* space, int* bits, QByteArray* raw) {
    raw->clear();
    if (source.depth() == 1) {
        // Bit 0 black, bit 1 white: the black-and-white reading of DeviceGray at 1 bit.
        const QImage mono = source.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
        *space = "/DeviceGray";
        *bits = 1;
        // QImage pads each scan line to a multiple of 4 bytes, while a PDF row ends at the next
        // whole byte, so rows are copied one by one without the padding. At 1001 pixels wide,
        // (1001 + 7) / 8 = 126 bytes are taken from a line of 128. Format_Mono keeps the leftmost
        // pixel in the highest bit, as PDF expects.
        const int bytes = (mono.width() + 7) / 8;
        for (int y = 0; y < mono.height(); ++y)
            raw->append(reinterpret_cast<const char*>(mono.constScanLine(y)), bytes);
        return true;
    }
    // This asks about the colours present, not the format: a scan delivered as RGB that holds only
    // greys is stored with one byte per pixel instead of three.
    if (source.isGrayscale()) {
        const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
        *space = "/DeviceGray";
        *bits = 8;
        for (int y = 0; y < grey.height(); ++y)
            raw->append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
        return true;
    }
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    *space = "/DeviceRGB";
    *bits = 8;
    for (int y = 0; y < rgb.height(); ++y)
        raw->append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return true;
}

}  // namespace

QStringList CleanScannedPages(const QStringList& files, const ScanCleanup& cleanup) {
    // With no cleaning asked for, the files are not even opened. An unreadable one then stays in
    // the list and makes WriteImagePagesPdf fail with a message, whereas the loop below would drop
    // it.
    if (!cleanup.autoRotate && !cleanup.removeBackground && !cleanup.skipEmpty)
        return files;
    QStringList kept;
    for (const QString& file : files) {
        const QImage image(file);
        if (image.isNull()) {
            QFile::remove(file);
            continue;
        }
        QImage result = ScannedImageProcessor(cleanup.autoRotate, cleanup.removeBackground, cleanup.skipEmpty)
                            .Process(image);
        // A null result is how the processor reports an empty page.
        if (result.isNull()) {
            QFile::remove(file);
            continue;
        }
        // WriteImagePagesPdf derives the page size from the resolution, so the scan's own values
        // are carried over to the processed image.
        result.setDotsPerMeterX(image.dotsPerMeterX());
        result.setDotsPerMeterY(image.dotsPerMeterY());
        // The page counts as kept only after commit has replaced the old file.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && result.save(&out, "PNG") && out.commit())
            kept << file;
        else
            QFile::remove(file);
    }
    return kept;
}

bool WriteImagePagesPdf(const QStringList& files, const QString& path, QString* error,
                        const QList<QSizeF>& pageSizes) {
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << QByteArray();  // the page tree, once the pages are known
    QByteArray kids;
    for (int n = 0; n < files.size(); ++n) {
        const QString& file = files[n];
        const QImage image(file);
        if (image.isNull()) {
            if (error)
                *error = QObject::tr("The scanned page %1 cannot be read.").arg(file);
            return false;
        }
        QByteArray space, packed, filter = "/FlateDecode";
        int bits = 8;
        if (file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)) {
            // A JPEG file goes into the page as it is.
            QFile jpeg(file);
            if (!jpeg.open(QIODevice::ReadOnly)) {
                if (error)
                    *error = QObject::tr("The scanned page %1 cannot be read.").arg(file);
                return false;
            }
            packed = jpeg.readAll();
            filter = "/DCTDecode";
            // The JPEG data is not converted, so the colour space named here has to match its
            // number of components. Qt loads a one-component JPEG as Format_Grayscale8.
            space = image.format() == QImage::Format_Grayscale8 ? "/DeviceGray" : "/DeviceRGB";
        } else {
            QByteArray raw;
            ImageSamples(image, &space, &bits, &raw);
            packed = Deflate(raw);
        }
        // Dots per metre are whole numbers: a resolution given in dots per inch comes back
        // within a hundredth, and is taken as that whole number.
        auto dpi = [](int dotsPerMeter) {
            if (dotsPerMeter <= 0)
                return 72.0;
            // 300 dpi is stored as 11811 dots per metre, which gives 299.9994 here and is rounded
            // to 300. Rounding to whole dots per metre shifts the value by at most 0.0127, hence
            // the limit of 0.02; 3000 dots per metre gives 76.2 and stays so.
            const double value = dotsPerMeter * 0.0254;
            return std::abs(value - std::round(value)) < 0.02 ? std::round(value) : value;
        };
        const double dpiX = dpi(image.dotsPerMeterX()), dpiY = dpi(image.dotsPerMeterY());
        // A scan 2480 pixels wide at 300 dpi becomes 2480 * 72 / 300 = 595.2 points, the width of
        // A4.
        const QSizeF size = n < pageSizes.size() ? pageSizes[n]
                                                 : QSizeF(image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY);
        const QByteArray w = QByteArray::number(size.width(), 'f', 2);
        const QByteArray h = QByteArray::number(size.height(), 'f', 2);
        // Object numbers are list positions plus one, and each page adds three objects in a fixed
        // order: page, content, image. The first page is therefore 3 with content 4 and image 5,
        // the second starts at 6. Changing the order of the appends below breaks the references
        // page + 1 and page + 2.
        const int page = objects.size() + 1;
        // PDF draws an image into a square of one unit, so the matrix stretches it to the full
        // page.
        const QByteArray content = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im1 " +
                       QByteArray::number(page + 2) + " 0 R >> >> /Contents " + QByteArray::number(page + 1) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
        objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height " +
                       QByteArray::number(image.height()) + " /ColorSpace " + space + " /BitsPerComponent " +
                       QByteArray::number(bits) + " /Filter " + filter + " /Length " + QByteArray::number(packed.size()) +
                       " >>\nstream\n" + packed + "\nendstream";
        kids += QByteArray::number(page) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(files.size()) + " >>";
    QByteArray out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of
        // its number.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    // Each cross-reference entry must be exactly 20 bytes, which is why there is a space before
    // the line feed. Entry 0 is the head of the free list, so the table has one entry more than
    // there are objects.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        if (error)
            *error = QObject::tr("The file %1 could not be written.").arg(path);
        return false;
    }
    return true;
}

int InsertionIndex(ScanDestination destination, int pageCount, int current) {
    // The inner max keeps the upper bound at 0 for an empty document, as std::clamp needs bounds
    // in order. With 5 pages and current 2, the results are 2 before, 3 after, 0 before the first
    // and 5 after the last.
    current = std::clamp(current, 0, std::max(0, pageCount - 1));
    switch (destination) {
    case ScanDestination::BeforeCurrent: return current;
    case ScanDestination::AfterCurrent: return pageCount == 0 ? 0 : current + 1;
    case ScanDestination::BeforeFirst: return 0;
    default: return pageCount;
    }
}

int InsertScannedPages(QPDFDocument* document, const QStringList& files, ScanDestination destination,
                       QString* error) {
    if (!document || files.isEmpty())
        return 0;
    QTemporaryFile temporary(PrivateTempFolder() + QStringLiteral("/scan-XXXXXX.pdf"));
    if (!temporary.open()) {
        if (error)
            *error = QObject::tr("No temporary file could be made for the scanned pages.");
        return 0;
    }
    // Opening the file only served to obtain a unique name; WriteImagePagesPdf replaces the file
    // under that name, and temporary deletes it on leaving the function.
    temporary.close();
    if (!WriteImagePagesPdf(files, temporary.fileName(), error))
        return 0;
    const int before = document->PageCount();
    QString range;
    CPDF_Document* source = document->InsertPages(temporary.fileName(), QString(), range,
                                                  InsertionIndex(destination, before, document->CurrentPage()), 0,
                                                  false);
    if (!source) {
        if (error)
            *error = QObject::tr("The scanned pages could not be inserted.");
        return 0;
    }
    // The source is closed while its file still exists, before temporary is destroyed.
    CloseImportSource(source);
    return document->PageCount() - before;
}

ScanLoopResult RunScanLoop(const ScanRound& round, const std::function<bool()>& more, const ScanCleanup& cleanup,
                           ScanDestination destination, const QString& outputPath, QPDFDocument* document) {
    ScanLoopResult result;
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty()) {
        result.error = QObject::tr("There is no private temporary folder for the scanned pages.");
        return result;
    }
    // Kept apart from destination, which the loop may change between rounds.
    const bool newDocument = destination == ScanDestination::NewDocument;
    if (newDocument) {
        // The output file is checked and reserved before anything is scanned.
        if (QFileInfo::exists(outputPath)) {
            result.error = QObject::tr("The file already exists.\n") + outputPath;
            return result;
        }
        // NewOnly makes creation fail if the file has appeared since the check above. The empty
        // file holds the name until the pages are written.
        QFile reserve(outputPath);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            result.error = QObject::tr("The file %1 could not be created.").arg(outputPath);
            return result;
        }
    } else if (!document) {
        result.error = QObject::tr("No document is open to take the scanned pages.");
        return result;
    }
    QStringList pages;
    for (;;) {
        const ScanResult scanned = round(folder);
        QStringList files = CleanScannedPages(scanned.files, cleanup);
        // Only the cancelled round is thrown away: pages inserted earlier stay in the document,
        // and those collected for a new file are still written below.
        if (scanned.cancelled) {
            for (const QString& f : files)
                QFile::remove(f);
            result.cancelled = true;
            break;
        }
        if (!newDocument && !files.isEmpty()) {
            QString error;
            result.pages += InsertScannedPages(document, files, destination, &error);
            if (!error.isEmpty())
                result.error = error;
            for (const QString& f : files)
                QFile::remove(f);
            // Later rounds follow the pages of this one.
            if (destination == ScanDestination::BeforeFirst || destination == ScanDestination::BeforeCurrent)
                destination = ScanDestination::AfterCurrent;
        } else {
            pages << files;
        }
        // Checked after the placement above, so pages delivered before the device failed are kept.
        if (!scanned.error.isEmpty()) {
            result.scanError = scanned.error;
            break;
        }
        // Without a more callback there is exactly one round.
        if (!more || !more())
            break;
    }
    if (newDocument) {
        if (!pages.isEmpty()) {
            QString error;
            if (WriteImagePagesPdf(pages, outputPath, &error))
                result.pages = pages.size();
            else
                result.error = error;
        }
        // This removes the reserved empty file when no page came of the scan, whether through
        // cancelling, a device error, dropped pages or a failed write.
        if (result.pages == 0)
            QFile::remove(outputPath);
        for (const QString& f : pages)
            QFile::remove(f);
    }
    return result;
}
