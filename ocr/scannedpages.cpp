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
    const bool wasModified = document->IsModifiedFlag();
    document->SetModified(false);
    document->OptimizeScannedPages(pages, bar, options.compression, options.deskew ? 1 : 0,
                                   options.removeBackground ? 1 : 0);
    const bool changed = document->IsModifiedFlag();
    if (wasModified && !changed)
        document->SetModified(true);
    return changed;
}

bool WriteLookScannedCopy(QPDFDocument* document, const LookScannedOptions& options, const QString& path,
                          QString* error, QString* note) {
    if (!document || document->PageCount() == 0) {
        if (error)
            *error = QObject::tr("There is no page to convert.");
        return false;
    }
    const QString folder = PrivateTempFolder();
    QStringList files;
    auto cleanup = [&files]() {
        for (const QString& f : files)
            QFile::remove(f);
    };
    QList<ImageProcessing::ImageOperation> steps;
    if (options.contrast)
        steps << ImageProcessing::ImageOperation{ImageProcessing::ImageOperation::Contrast, options.contrastFactor, 0};
    if (options.brightness)
        steps << ImageProcessing::ImageOperation{ImageProcessing::ImageOperation::Brightness, options.brightnessAmount,
                                                 0};
    if (options.noise)
        steps << ImageProcessing::ImageOperation{ImageProcessing::ImageOperation::GaussianNoise,
                                                 std::trunc(options.noiseMean), std::trunc(options.noiseStrength)};
    QList<int> lowered;
    QList<QSizeF> sizes;
    for (int i = 0; i < document->PageCount(); ++i) {
        double dpi = std::clamp(options.resolution, 36, 600);
        const double w = document->PageWidth(i), h = document->PageHeight(i);
        sizes << QSizeF(w, h);
        const double pixels = (w * dpi / 72.0) * (h * dpi / 72.0);
        if (pixels > double(kLookScannedMaximumPixels)) {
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
        image = image.convertToFormat(options.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        if (options.skew != 0)
            image = ImageProcessing::Rotate(image, options.skew);
        image = ImageProcessing::ApplyOperations(image, steps);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QTemporaryFile file(folder + QStringLiteral("/look-XXXXXX.png"));
        file.setAutoRemove(false);
        if (!file.open() || !image.save(&file, "PNG")) {
            file.remove();
            cleanup();
            if (error)
                *error = QObject::tr("The page images could not be written to %1.").arg(folder);
            return false;
        }
        files << file.fileName();
    }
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
