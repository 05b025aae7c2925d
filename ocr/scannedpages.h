// Optimize Scanned Pages (straighten and clean the page images in place) and Convert to Scanned
// Pages (a copy of the document whose pages are images with the scanned look).
#pragma once

#include <QList>
#include <QString>

#include "shapes/optimizeoptions.h"

class QPDFDocument;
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

struct LookScannedOptions {
    int resolution = 150;         // dpi, at most 600
    double skew = 0;              // degrees, turned anticlockwise
    bool noise = true;
    double noiseMean = 0, noiseStrength = 12;
    bool contrast = false;
    double contrastFactor = 1.0;
    bool brightness = false;
    double brightnessAmount = 0;  // -1 .. 1
    bool grey = false;
};

// The largest page bitmap the conversion renders, in pixels; a larger page gets a lower
// resolution.
constexpr qint64 kLookScannedMaximumPixels = 60LL * 1000 * 1000;

// Renders every page of the document with the scanned look into a new PDF at path; the document
// is left as it was. note tells of pages rendered below the asked resolution.
bool WriteLookScannedCopy(QPDFDocument* document, const LookScannedOptions& options, const QString& path,
                          QString* error, QString* note);
