// Optimize Scanned Pages (straighten and clean the page images in place) and Convert to Scanned
// Pages (a copy of the document whose pages are images with the scanned look).
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "engine_ext/writer/optimizeoptions.h"

class QPDFDocument;
namespace ImageProcessing {
class ImageOperationBase;
}
class QProgressBar;

struct OptimizeScannedOptions {
    bool deskew = true;
    bool removeBackground = false;
    // Recompression of the images (none unless a kind is switched on).
    ScanCleanupOptions compression;
};

// Straightens, cleans and recompresses the image objects of the listed 0-based pages through the
// document's pass over its pages (images it replaced that nothing uses any more are deleted).
// True when an image changed; the document is then marked changed.
bool OptimizeScannedPages(QPDFDocument* document, const QList<int>& pages, const OptimizeScannedOptions& options,
                          QProgressBar* bar = nullptr);

// The options of Convert to Scanned Pages, as its dialog fills them.
struct MakeScannedOptions {
    bool noise = false;
    double noiseMean = 0;
    double noiseStrength = 40;     // the standard deviation, 0 to 256
    bool contrast = false;
    double contrastFactor = 1.2;   // 0 to 5
    bool brightness = false;
    double brightnessAmount = 20;  // percent, -100 to 100
    bool skew = false;
    double skewAngle = 0.5;        // degrees, -30 to 30, turned anticlockwise
    int resolution = 300;          // dots per inch, 72 to 600
};

// The JPEG quality of the page images of the scanned copy.
constexpr int kMakeScannedJpegQuality = 75;

// The image operations of the options in the order they run: contrast, brightness, noise.
QList<std::shared_ptr<ImageProcessing::ImageOperationBase>> MakeScannedOperations(const MakeScannedOptions& options);

// The largest page bitmap the conversion renders, in pixels; a larger page gets a lower
// resolution.
constexpr qint64 kLookScannedMaximumPixels = 60LL * 1000 * 1000;

// Renders every page of the document with the scanned look into a new PDF at path, each page a
// JPEG image (greyscale for a page without colour) at the options' resolution; the document is
// left as it was. note tells of pages rendered below the asked resolution.
bool WriteLookScannedCopy(QPDFDocument* document, const MakeScannedOptions& options, const QString& path,
                          QString* error, QString* note);
