// pardeel-tables.so (see convert/tables/tablekit.h): the OpenCV half of the table search. Every
// symbol but its entry stays inside the module.
#include <opencv2/imgproc.hpp>

#include "convert/tables/tablekit.h"

namespace {

// The image's pixels as a matrix without a copy; the image must outlive it.
cv::Mat Wrap(const QImage& image, int type) {
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

QImage ToImage(const cv::Mat& grey) {
    QImage image(grey.cols, grey.rows, QImage::Format_Grayscale8);
    if (image.isNull())
        return image;
    for (int y = 0; y < grey.rows; ++y)
        std::copy_n(grey.ptr<uchar>(y), grey.cols, image.scanLine(y));
    return image;
}

QImage GreyPage(const QImage& image) {
    if (image.isNull())
        return QImage();
    const QImage argb =
        image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    const cv::Mat colour = Wrap(argb, CV_8UC4);
    // Transparent pixels become white paper: the grey of white is white, so they are set after the
    // conversion instead of in a copy of the colour channels.
    cv::Mat alpha;
    cv::extractChannel(colour, alpha, 3);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGRA2GRAY);
    grey.setTo(255, alpha == 0);
    return ToImage(grey);
}

cv::Mat LineMask(const cv::Mat& grey) {
    cv::Mat bin;
    cv::adaptiveThreshold(grey, bin, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 11, 3.0);
    bin = 255 - bin;
    const cv::Mat vertical = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 15));
    const cv::Mat horizontal = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 1));
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat v, h;
    cv::erode(bin, v, vertical, cv::Point(-1, -1), 3);
    cv::dilate(v, v, vertical, cv::Point(-1, -1), 3);
    cv::erode(bin, h, horizontal, cv::Point(-1, -1), 3);
    cv::dilate(h, h, horizontal, cv::Point(-1, -1), 3);
    cv::Mat m;
    cv::addWeighted(v, 0.5, h, 0.5, 0.0, m);
    cv::Mat inverted;
    cv::bitwise_not(m, inverted);
    cv::erode(inverted, m, square, cv::Point(-1, -1), 3);
    cv::bitwise_not(m, inverted);
    cv::dilate(inverted, m, square, cv::Point(-1, -1), 1);
    cv::Mat mask;
    cv::threshold(m, mask, 128, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return mask;
}

// Grey images only: anything else is made grey first, as the search expects.
QImage Grey(const QImage& image) {
    return image.format() == QImage::Format_Grayscale8 ? image
                                                       : image.convertToFormat(QImage::Format_Grayscale8);
}

QImage TableLines(const QImage& image) {
    const QImage grey = Grey(image);
    if (grey.isNull())
        return QImage();
    return ToImage(LineMask(Wrap(grey, CV_8UC1)));
}

void LineContours(const QImage& image,
                  std::vector<std::array<cv::Point2f, 4>>& boxes,
                  std::vector<cv::Vec4i>& hierarchy) {
    const QImage grey = Grey(image);
    if (grey.isNull())
        return;
    const cv::Mat mask = LineMask(Wrap(grey, CV_8UC1));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    for (const auto& contour : contours) {
        const cv::RotatedRect box = cv::minAreaRect(contour);
        std::array<cv::Point2f, 4> points;
        box.points(points.data());
        boxes.push_back(points);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const TableKitFunctions* PardeelTableKit() {
    static const TableKitFunctions functions = [] {
        TableKitFunctions f;
        f.greyPage = &GreyPage;
        f.tableLines = &TableLines;
        f.lineContours = &LineContours;
        return f;
    }();
    return &functions;
}
