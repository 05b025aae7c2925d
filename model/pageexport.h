// What the page-export loops of the controller need from the export jobs and writers of the
// conversion subsystem, which sits above the controller and hands these in.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// An export dialog's job: the chosen page positions and its progress.
class PageExportJob {
public:
    virtual ~PageExportJob() = default;
    // 0-based page positions, in the order they are written.
    virtual QList<int> GetPages() const = 0;
    // The progress maximum becomes the count, at least 1.
    virtual void SetProgressMaximum(int count) = 0;
};

// Counts the pages and images of an all-images export; the page number counts from 1.
struct PageImageCounter {
    int pageNumber = 0;
    int imageCount = 0;
    bool failed = false;  // an image of some page could not be written
};

// The TIFF writers of the image export. Each returns 0 on success.
struct PageImageTiffWriter {
    // Bitmap file, TIFF file, TIFF compression code, JPEG quality, resolution in dpi.
    std::function<int(const QString&, const QString&, uint16_t, int, float)> convertBmpToTiff;
    std::function<int(const QString&, uint16_t)> openMultipage;
    std::function<int(const QString&)> appendToMultipage;
    std::function<int()> closeMultipage;
};
