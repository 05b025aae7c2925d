// Conversions between Qt images and OpenCV matrices, and the image routines of recognition,
// scanning and clean-up. Every routine returns a null input unchanged and copes with 1 x 1
// images.
#pragma once

#include <QImage>
#include <QList>
#include <memory>

#include <opencv2/core.hpp>

namespace ImageProcessing {

// The order of colour channels in a matrix.
enum ChannelOrder { BlueFirst = 0, RedFirst = 1, AlphaFirst = 2 };

// A matrix type whose channel count is that of the image.
constexpr int KeepChannels = CV_MAKETYPE(CV_8U, 511);

// The format the conversions take without loss of meaning.
QImage::Format ClosestUsableFormat(QImage::Format format);
// A matrix of the type's depth and channel count (KeepChannels keeps the image's) in the asked
// order that owns its data; an empty matrix for a null image.
cv::Mat QImageToMat(const QImage& image, int matrixType, ChannelOrder order);
// An image that owns its data; formatHint 0 (Format_Invalid) means no preference.
QImage MatToQImage(const cv::Mat& matrix, ChannelOrder order, QImage::Format formatHint);
QImage WrapMatAsQImage(const cv::Mat& matrix, QImage::Format format);
cv::Mat ReorderChannels(const cv::Mat& matrix, ChannelOrder from, ChannelOrder to);
cv::Mat ReverseChannels(const cv::Mat& matrix);

// Erases dark strokes (a recognised word) from a small colour image; a 24-bit image comes back.
QImage InpaintText(const QImage& image);

// One step of the scanned look, changing a 32-bit image in place (every pixel alike; results
// rounded and saturated to 0..255).
class ImageOperationBase {
public:
    virtual void Apply(QImage& image) = 0;

protected:
    ~ImageOperationBase() = default;
};
using ImageOperationList = QList<std::shared_ptr<ImageOperationBase>>;

// Every byte, alpha included, raised by amount x 2.55 (amount in percent, -100..100).
class OperationBrighten final : public ImageOperationBase {
public:
    explicit OperationBrighten(double amount) : amount_(amount) {}
    void Apply(QImage& image) override;

private:
    double amount_;
};

// Every byte, alpha included, multiplied by the factor.
class OperationContrast final : public ImageOperationBase {
public:
    explicit OperationContrast(double factor) : factor_(factor) {}
    void Apply(QImage& image) override;

private:
    double factor_;
};

// One normally distributed value per pixel (whole-number mean and standard deviation, the
// calling thread's OpenCV generator) added to the three colour bytes; alpha stays.
class OperationGaussianNoise final : public ImageOperationBase {
public:
    OperationGaussianNoise(double mean, double deviation) : mean_(int(mean)), deviation_(int(deviation)) {}
    void Apply(QImage& image) override;

private:
    int mean_, deviation_;
};

// Applies the operations in list order; an image of another format is worked on in 32 bits and
// given back in its own format. Returns true.
bool ApplyOperations(QImage& image, const ImageOperationList& operations);

// One step of the scanned look as plain values (used by the page view's image services).
struct ImageOperation {
    enum Kind { Contrast, Brightness, GaussianNoise } kind = Contrast;
    double value = 0;   // contrast factor, brightness amount (-1..1), noise mean
    double second = 0;  // noise strength
};
// Applies the steps in order through the operations above; the image keeps its format.
QImage ApplyOperations(const QImage& image, const QList<ImageOperation>& operations);

// The skew of the text lines of a page image in degrees (positive: turned anticlockwise as seen
// on screen), found within +-maxDegrees; 0 when nothing is found.
double DetectSkew(const QImage& image, double maxDegrees = 5.0);
// The image turned anticlockwise by degrees about its centre at its own size, the uncovered
// corners filled with the paper colour; keeps the format.
QImage Rotate(const QImage& image, double degrees);

}  // namespace ImageProcessing

// Straightens, cleans and judges a scanned page image.
class ScannedImageProcessor {
public:
    ScannedImageProcessor(bool autoRotate, bool removeBackground, bool skipEmpty)
        : autoRotate_(autoRotate), removeBackground_(removeBackground), skipEmpty_(skipEmpty) {}
    // The processed image, or a null image when skip-empty finds the page empty.
    QImage Process(const QImage& image);
    // Whether less than 0.35 % of the page is ink.
    static bool IsEmptyPage(const QImage& image);
    // Paper made white while dark colours stay; the format stays.
    static QImage RemoveBackground(const QImage& image);
    // Skews below this angle are left alone.
    static constexpr double kMinimalSkew = 0.5;

private:
    bool autoRotate_, removeBackground_, skipEmpty_;
};
