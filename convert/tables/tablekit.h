// The image work of the table search (grey page, ruling lines, their contours) needs OpenCV, which
// with its own libraries would load and relocate at every start of the program: it lives in a
// module of its own, pardeel-tables.so, loaded by the first table export. The rest of the search
// (convert/tables/tablerecognition.cpp) calls the functions below.
#pragma once

#include <QImage>
#include <QString>

#include <opencv2/core/types.hpp>

#include <array>
#include <vector>

struct TableKitFunctions {
    // sizeof(TableKitFunctions) as the module was built: a module of another build is refused.
    size_t size = sizeof(TableKitFunctions);
    // A grey copy (Format_Grayscale8) of a blue-green-red-alpha page image; transparent pixels
    // become white paper.
    QImage (*greyPage)(const QImage& argb) = nullptr;
    // 255 on the thickened ruling lines of a grey image, 0 elsewhere (Format_Grayscale8).
    QImage (*tableLines)(const QImage& grey) = nullptr;
    // The smallest rotated box around each contour of a grey image's ruling lines, corners as
    // the box gives them, and the contours' hierarchy (next, previous, first child, parent).
    void (*lineContours)(const QImage& grey,
                         std::vector<std::array<cv::Point2f, 4>>& boxes,
                         std::vector<cv::Vec4i>& hierarchy) = nullptr;
};

using TableKitEntry = const TableKitFunctions* (*)();
#define PARDEEL_TABLE_KIT_ENTRY "PardeelTableKit"
#define PARDEEL_TABLE_KIT_FILE "pardeel-tables.so"

// The module's functions, loading it on the first call; null when it cannot be loaded.
// Thread-safe.
const TableKitFunctions* TableKit();
// Why the module could not be loaded, in words for the user; empty when it is loaded.
QString TableKitFailure();
