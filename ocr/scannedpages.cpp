/*
 * Cleans up scanned pages inside a document, or does the reverse and writes a copy whose pages
 * look scanned. OptimizeScannedPages leaves the work to the document and learns the outcome from
 * its modified flag. WriteLookScannedCopy takes each page through rendering, skewing, the
 * operations from MakeScannedOperations and a JPEG file in the private temporary folder, then has
 * WriteImagePagesPdf bind the files into one PDF.
 */
#include "ocr/scannedpages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cmath>
#include <mutex>

#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_document.h"
#include "ocr/imageprocessing.h"
#include "ocr/scanloop.h"
#include "pageview/docpagebase.h"
#include "platform/system/tempfolder.h"
#include "shapes/pdfshapeimage.h"

bool OptimizeScannedPages(QPDFDocument* document, const QList<int>& pages, const OptimizeScannedOptions& options,
                          QProgressBar* bar) {
    if (!document)
        return false;
    // The modified flag is cleared so that, after the pass, it tells whether this pass changed
    // something. If the document had unsaved changes and the pass made none, the flag is set again
    // below while the result is still false.
    const bool wasModified = document->IsModifiedFlag();
    document->SetModified(false);
    document->OptimizeScannedPages(pages, bar, options.compression, options.deskew ? 1 : 0,
                                   options.removeBackground ? 1 : 0);
    const bool changed = document->IsModifiedFlag();
    if (wasModified && !changed)
        document->SetModified(true);
    return changed;
}

ImageProcessing::ImageOperationList MakeScannedOperations(const MakeScannedOptions& options) {
    ImageProcessing::ImageOperationList operations;
    if (options.contrast)
        operations << std::make_shared<ImageProcessing::OperationContrast>(options.contrastFactor);
    if (options.brightness)
        operations << std::make_shared<ImageProcessing::OperationBrighten>(options.brightnessAmount);
    // Noise comes last so that contrast and brightness do not alter its strength. Fractions are
    // cut off: a strength of 40.7 runs as 40.
    if (options.noise)
        operations << std::make_shared<ImageProcessing::OperationGaussianNoise>(std::trunc(options.noiseMean),
                                                                                std::trunc(options.noiseStrength));
    return operations;
}

namespace {

// Expects 32-bit pixels, as it reads the lines as QRgb. A single pixel with unequal channels makes
// the page a colour page.
bool HasColour(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]))
                return true;
    }
    return false;
}

}  // namespace

bool WriteLookScannedCopy(QPDFDocument* document, const MakeScannedOptions& options, const QString& path,
                          QString* error, QString* note) {
    if (!document || document->PageCount() == 0) {
        if (error)
            *error = QObject::tr("There is no page to convert.");
        return false;
    }
    const QString folder = PrivateTempFolder();
    QStringList files;
    // files is captured by reference, so each call deletes what has been written up to then.
    auto cleanup = [&files]() {
        for (const QString& f : files)
            QFile::remove(f);
    };
    const ImageProcessing::ImageOperationList operations = MakeScannedOperations(options);
    QList<int> lowered;
    QList<QSizeF> sizes;
    for (int i = 0; i < document->PageCount(); ++i) {
        double dpi = std::clamp(options.resolution, 72, 600);
        const double w = document->PageWidth(i), h = document->PageHeight(i);
        sizes << QSizeF(w, h);
        const double pixels = (w * dpi / 72.0) * (h * dpi / 72.0);
        if (pixels > double(kLookScannedMaximumPixels)) {
            // The pixel count grows with the square of the resolution, hence the root. A page of
            // 7200 by 7200 points at 300 dpi would need 900 million pixels; 300 * sqrt(60 / 900) =
            // 77.46 is floored to 77, giving 7700 by 7700, about 59 million.
            dpi = std::floor(dpi * std::sqrt(double(kLookScannedMaximumPixels) / pixels));
            lowered << i + 1;
        }
        QImage image;
        document->RenderPagePreview(image, i, dpi / 72.0);
        if (image.isNull()) {
            cleanup();
            if (error)
                *error = QObject::tr("Page %1 could not be rendered.").arg(i + 1);
            return false;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        // The page is turned before the operations, so the noise is laid over the turned picture
        // and not resampled with it.
        if (options.skew && options.skewAngle != 0)
            image = ImageProcessing::Rotate(image, options.skewAngle);
        ImageProcessing::ApplyOperations(image, operations);
        // The page image is opaque: what the operations did to the alpha bytes is not kept.
        image.reinterpretAsFormat(QImage::Format_RGB32);
        // Tested after the operations, since they can change the channels. The grey JPEG is later
        // recognised by WriteImagePagesPdf, which then names a grey colour space.
        if (!HasColour(image))
            image = image.convertToFormat(QImage::Format_Grayscale8);
        image.setDotsPerMeterX(qRound(dpi * 39.37007874015748));
        image.setDotsPerMeterY(qRound(dpi * 39.37007874015748));
        QTemporaryFile file(folder + QStringLiteral("/look-XXXXXX.jpg"));
        // The file must outlive this turn of the loop, because the PDF is written after it;
        // cleanup deletes it instead.
        file.setAutoRemove(false);
        if (!file.open() || !image.save(&file, "JPG", kMakeScannedJpegQuality)) {
            // This file is not in the list yet, so cleanup would miss it.
            file.remove();
            cleanup();
            if (error)
                *error = QObject::tr("The page images could not be written to %1.").arg(folder);
            return false;
        }
        files << file.fileName();
    }
    // sizes holds one entry per file in page order, so each page keeps its original size in points
    // whatever resolution it was rendered at.
    const bool written = WriteImagePagesPdf(files, path, error, sizes);
    cleanup();
    if (note && !lowered.isEmpty()) {
        QStringList numbers;
        for (int n : lowered)
            numbers << QString::number(n);
        *note = QObject::tr("Pages %1 are too large for the chosen resolution and were rendered at a lower one.")
                    .arg(numbers.join(QStringLiteral(", ")));
    }
    return written;
}
