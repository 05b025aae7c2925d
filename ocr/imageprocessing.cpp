/*
 * Converts pictures between QImage and OpenCV matrices and builds the image work of recognition on
 * that: painting over text, adjusting brightness, contrast and noise, and finding and undoing
 * skew. Most steps view a QImage's pixels as a matrix without copying, so the image must outlive
 * the view, and results are copied before a local matrix goes away. ScannedImageProcessor chains
 * background removal, straightening and the empty page test, in that order.
 */
#include "ocr/imageprocessing.h"

#include <QSysInfo>
#include <QtMath>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace ImageProcessing {

// Maps a format to one with whole 8-bit channels, which a matrix can view directly. Packed formats
// with alpha keep it, and a format not named here, Format_Invalid included, becomes ARGB32. The
// results must stay within the formats QImageToMat handles, because it returns an empty matrix for
// others.
QImage::Format ClosestUsableFormat(QImage::Format format) {
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return QImage::Format_Indexed8;
    case QImage::Format_RGB16: return QImage::Format_RGB32;
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied: return QImage::Format_ARGB32_Premultiplied;
    case QImage::Format_RGB666:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444: return QImage::Format_RGB888;
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8: return format;
    default: return QImage::Format_ARGB32;
    }
}

// Expects four channels. The pairs read source, target: channel 0 goes to 3, 1 to 2 and so on,
// which turns ARGB into BGRA and back again.
cv::Mat ReverseChannels(const cv::Mat& matrix) {
    cv::Mat out(matrix.size(), matrix.type());
    const int pairs[] = {0, 3, 1, 2, 2, 1, 3, 0};
    cv::mixChannels(&matrix, 1, &out, 1, pairs, 4);
    return out;
}

// Works on four-channel matrices and returns a matrix with its own data, even when the order does
// not change.
cv::Mat ReorderChannels(const cv::Mat& matrix, ChannelOrder from, ChannelOrder to) {
    if (from == to)
        return matrix.clone();
    if ((from == AlphaFirst && to == BlueFirst) || (from == BlueFirst && to == AlphaFirst))
        return ReverseChannels(matrix);
    cv::Mat out(matrix.size(), matrix.type());
    if (from == AlphaFirst && to == RedFirst) {
        // ARGB to RGBA: alpha moves from 0 to the end and each colour moves one place down.
        const int pairs[] = {0, 3, 1, 0, 2, 1, 3, 2};
        cv::mixChannels(&matrix, 1, &out, 1, pairs, 4);
        return out;
    }
    if (from == RedFirst && to == AlphaFirst) {
        // The inverse of the table above: alpha moves from 3 to the front and each colour one
        // place up.
        const int pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
        cv::mixChannels(&matrix, 1, &out, 1, pairs, 4);
        return out;
    }
    // Only red-first and blue-first are left here. Converting either into the other swaps channels
    // 0 and 2, so one code serves both directions.
    cv::cvtColor(matrix, out, cv::COLOR_BGRA2RGBA);
    return out;
}

namespace {

// A constant alpha channel of the depth's maximum followed by the three given channels.
cv::Mat AlphaFirstFrom(const std::vector<cv::Mat>& colour, int depth) {
    const double full = depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 1.0;
    std::vector<cv::Mat> planes{cv::Mat(colour[0].size(), colour[0].type(), cv::Scalar(full))};
    planes.insert(planes.end(), colour.begin(), colour.end());
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

}  // namespace

// Gives a matrix of the wanted type that owns its pixels, or an empty one for a null image. The
// image is viewed in place first, then its channels are converted, and the depth comes last. The
// order matters only for three or four channels.
cv::Mat QImageToMat(const QImage& source, int matrixType, ChannelOrder order) {
    if (source.isNull())
        return cv::Mat();
    QImage image = source;
    const QImage::Format usable = ClosestUsableFormat(image.format());
    if (usable != image.format())
        image = image.convertToFormat(usable);
    int channels = 0;
    // Channel order of the view as it lies in memory. The 32-bit formats keep blue first; the
    // branches below switch it for those that store red first.
    ChannelOrder viewOrder = BlueFirst;
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8: channels = 1; break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: channels = 4; break;
    case QImage::Format_RGB888: channels = 3, viewOrder = RedFirst; break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: channels = 4, viewOrder = RedFirst; break;
    default: return cv::Mat();
    }
    // The view borrows the pixels of the local image and takes its line stride, since QImage may
    // pad its lines. It must not leave this function uncopied.
    const cv::Mat view(image.height(), image.width(), CV_MAKETYPE(CV_8U, channels),
                       const_cast<uchar*>(image.constBits()), size_t(image.bytesPerLine()));
    int wanted = CV_MAT_CN(matrixType);
    // A channel field with all nine bits set asks for the source's own channel count. CV_MAT_CN
    // would read that field as 512.
    if (((matrixType >> CV_CN_SHIFT) & 511) == 511)
        wanted = channels;
    const int depth = CV_MAT_DEPTH(matrixType);
    cv::Mat adjusted;
    if (wanted == 1 && channels == 3) {
        cv::cvtColor(view, adjusted, cv::COLOR_RGB2GRAY);
    } else if (wanted == 1 && channels == 4) {
        cv::cvtColor(view, adjusted, viewOrder == RedFirst ? cv::COLOR_RGBA2GRAY : cv::COLOR_BGRA2GRAY);
    } else if (wanted == 3 && channels == 1) {
        cv::cvtColor(view, adjusted, cv::COLOR_GRAY2BGR);
    } else if (wanted == 3 && channels == 3) {
        // A red-first request needs no conversion: adjusted stays empty and the view is used as it
        // is.
        if (order != RedFirst)
            cv::cvtColor(view, adjusted, cv::COLOR_RGB2BGR);
    } else if (wanted == 3 && channels == 4) {
        if (viewOrder == RedFirst)
            cv::cvtColor(view, adjusted, order == RedFirst ? cv::COLOR_RGBA2RGB : cv::COLOR_RGBA2BGR);
        else
            cv::cvtColor(view, adjusted, order == RedFirst ? cv::COLOR_BGRA2RGB : cv::COLOR_BGRA2BGR);
    } else if (wanted == 4 && channels == 1) {
        // OpenCV has no conversion code that puts alpha first, so the planes are merged by hand,
        // with the grey plane standing for all three colours.
        if (order == AlphaFirst)
            adjusted = AlphaFirstFrom({view, view, view}, CV_8U);
        else
            cv::cvtColor(view, adjusted, order == RedFirst ? cv::COLOR_GRAY2RGBA : cv::COLOR_GRAY2BGRA);
    } else if (wanted == 4 && channels == 3) {
        // The view is red first here, so the split planes are R, G, B, and adding opaque alpha in
        // front gives ARGB.
        if (order == AlphaFirst) {
            std::vector<cv::Mat> planes;
            cv::split(view, planes);
            adjusted = AlphaFirstFrom(planes, CV_8U);
        } else {
            cv::cvtColor(view, adjusted, order == RedFirst ? cv::COLOR_RGB2RGBA : cv::COLOR_RGB2BGRA);
        }
    } else if (wanted == 4 && channels == 4 && order != viewOrder) {
        adjusted = ReorderChannels(view, viewOrder, order);
    }
    const cv::Mat& base = adjusted.empty() ? view : adjusted;
    // Without a conversion the view still points into the local image, so it must be cloned before
    // returning.
    if (depth == CV_8U)
        return adjusted.empty() ? view.clone() : adjusted;
    cv::Mat out;
    base.convertTo(out, CV_MAKETYPE(depth, base.channels()), depth == CV_16U ? 255.0 : 1.0 / 255.0);
    return out;
}

// Wraps the matrix without copying: the image points at the matrix data, and the caller must keep
// the matrix alive or copy the image. Only 8-bit matrices with 1, 3 or 4 channels are accepted. A
// format that does not fit the channel count is replaced by one that does.
QImage WrapMatAsQImage(const cv::Mat& matrix, QImage::Format format) {
    if (matrix.empty() || matrix.depth() != CV_8U)
        return QImage();
    QImage::Format chosen = QImage::Format_Indexed8;
    switch (matrix.channels()) {
    case 3: chosen = QImage::Format_RGB888; break;
    case 4:
        chosen = (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                  format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBX8888 ||
                  format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied)
                     ? format
                     : QImage::Format_ARGB32;
        break;
    case 1:
        chosen = (format == QImage::Format_Alpha8 || format == QImage::Format_Grayscale8) ? format
                                                                                           : QImage::Format_Indexed8;
        break;
    default: return QImage();
    }
    QImage image(matrix.data, matrix.cols, matrix.rows, int(matrix.step), chosen);
    // An indexed image needs a colour table; this one maps each index to the grey of the same
    // value.
    if (chosen == QImage::Format_Indexed8) {
        QVector<QRgb> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(i, i, i);
        image.setColorTable(table);
    }
    return image;
}

// Converts to 8 bits, puts the channels in the order the image format needs, and then applies the
// hint. A hint that does not match the channel count still decides the final format: four channels
// with an RGB888 hint are wrapped as a 32-bit image first and converted at the end. Without a
// hint, the channel count and order choose the format.
QImage MatToQImage(const cv::Mat& source, ChannelOrder order, QImage::Format hint) {
    if (source.empty())
        return QImage();
    cv::Mat matrix = source;
    if (matrix.depth() != CV_8U) {
        cv::Mat converted;
        // These factors undo the ones in QImageToMat, so a value converted there and back returns
        // to its 8-bit value: 0.2 times 255 gives 51.
        matrix.convertTo(converted, CV_MAKETYPE(CV_8U, matrix.channels()),
                         matrix.depth() == CV_16U ? 1.0 / 255.0 : 255.0);
        matrix = converted;
    }
    QImage::Format format = QImage::Format_Indexed8;
    if (matrix.channels() == 1) {
        if (hint == QImage::Format_Indexed8 || hint == QImage::Format_Alpha8 || hint == QImage::Format_Grayscale8)
            format = hint;
    } else if (matrix.channels() == 3) {
        format = QImage::Format_RGB888;
        if (order != RedFirst) {
            cv::Mat swapped;
            cv::cvtColor(matrix, swapped, cv::COLOR_BGR2RGB);
            matrix = swapped;
        }
    } else if (matrix.channels() == 4) {
        const QImage::Format usable = ClosestUsableFormat(hint);
        // Tells whether the hinted format stores red first; the other 32-bit formats here store
        // blue first.
        const bool rgba = usable == QImage::Format_RGBX8888 || usable == QImage::Format_RGBA8888 ||
                          usable == QImage::Format_RGBA8888_Premultiplied;
        if (hint != QImage::Format_Invalid &&
            (rgba || usable == QImage::Format_RGB32 || usable == QImage::Format_ARGB32 ||
             usable == QImage::Format_ARGB32_Premultiplied))
            format = usable;
        else
            format = order == RedFirst ? QImage::Format_RGBA8888 : QImage::Format_ARGB32;
        const bool needRed = format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888 ||
                             format == QImage::Format_RGBA8888_Premultiplied;
        const ChannelOrder needed = needRed ? RedFirst : BlueFirst;
        // The channels must match the chosen format, not the caller's order, or red and blue would
        // trade places.
        if (order != needed)
            matrix = ReorderChannels(matrix, order, needed);
    } else {
        return QImage();
    }
    const QImage wrapped = WrapMatAsQImage(matrix, format);
    // The wrapped image points at a matrix that may be gone after the return, so both ways out
    // produce new pixels: converting to a different format allocates an image, and copy() does the
    // same otherwise.
    if (hint != QImage::Format_Invalid && hint != wrapped.format())
        return wrapped.convertToFormat(hint);
    return wrapped.copy();
}

// Builds a mask of the strokes from edges and darkness, widens it, and fills it from the
// surrounding colours. The result is RGB888 whatever the input format, and alpha is lost. A null
// image comes back as it is.
QImage InpaintText(const QImage& image) {
    if (image.isNull())
        return image;
    const cv::Mat source = QImageToMat(image.convertToFormat(QImage::Format_ARGB32), KeepChannels, BlueFirst);
    cv::Mat colour, grey, edges;
    // The inpainting takes one or three channels of 8 bits, so alpha is dropped here.
    cv::cvtColor(source, colour, cv::COLOR_BGRA2BGR);
    cv::cvtColor(source, grey, cv::COLOR_BGRA2GRAY);
    // With both thresholds equal, no weaker edges are followed from strong ones: only steep
    // changes count.
    cv::Canny(grey, edges, 255, 255, 3, false);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(edges, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat mask = cv::Mat::zeros(source.size(), CV_8UC1);
    // A thickness of -1 fills each outer contour, so the inside of a letter is masked along with
    // its outline.
    for (size_t i = 0; i < contours.size(); ++i)
        cv::drawContours(mask, contours, int(i), cv::Scalar(255), -1, cv::LINE_AA, hierarchy, INT_MAX);
    // Dark strokes that edge detection missed (a word on a uniform patch) are marked as well.
    cv::Mat dark;
    const double paper = cv::mean(grey)[0];
    // Marks pixels at least 40 levels darker than the mean: with a mean of 230, everything up to
    // 190. The lower limit of 0 keeps the threshold in range for very dark images.
    cv::threshold(grey, dark, std::max(0.0, paper - 40), 255, cv::THRESH_BINARY_INV);
    mask |= dark;
    // The widening follows the image height, so it suits an image cut to a line or word. A height
    // of 200 gives k = 20 and k2 = 24, hence a closing kernel of 26 by 25 that joins neighbouring
    // strokes. The lower limits of 1 keep the kernels valid for tiny images.
    const int k = std::max(image.height() / 10, 1);
    cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)));
    const int k2 = k + std::max(k / 5, 1);
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k2 + 2, k2 + 1)));
    cv::Mat result;
    cv::inpaint(colour, mask, result, 30, cv::INPAINT_TELEA);
    return MatToQImage(result, BlueFirst, QImage::Format_Invalid);
}

namespace {

bool Is32Bit(const QImage& image) {
    return image.depth() == 32;
}

// Every byte of a 32-bit image mapped through a table of the 256 results.
void MapBytes(QImage& image, const std::function<double(int)>& f) {
    if (!Is32Bit(image))
        return;
    uchar table[256];
    // The function runs only 256 times however large the image. Results are rounded and limited to
    // a byte, so 240 shifted by 51 stores 255 instead of wrapping round to 35.
    for (int v = 0; v < 256; ++v)
        table[v] = uchar(std::clamp(int(std::lround(f(v))), 0, 255));
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int i = 0; i < image.width() * 4; ++i)
            line[i] = table[line[i]];
    }
}

}  // namespace

void OperationBrighten::Apply(QImage& image) {
    // The amount is a percentage of the byte range: 20 shifts by 51.
    const double shift = amount_ * 2.55;
    MapBytes(image, [shift](int v) { return v + shift; });
}

void OperationContrast::Apply(QImage& image) {
    const double factor = factor_;
    MapBytes(image, [factor](int v) { return v * factor; });
}

void OperationGaussianNoise::Apply(QImage& image) {
    if (!Is32Bit(image) || image.isNull() || (mean_ == 0 && deviation_ == 0))
        return;
    // Signed 16-bit values, because noise can be negative. There is one value per pixel, added to
    // all three colours, so it changes brightness rather than tint until a channel reaches its
    // limit.
    cv::Mat noise(image.height(), image.width(), CV_16SC1);
    cv::randn(noise, cv::Scalar(mean_), cv::Scalar(deviation_));
    // The colour bytes are the first three of each pixel in memory whatever the byte order
    // names them; the fourth (alpha in the formats with alpha) is left alone.
    const int alphaByte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        const short* add = noise.ptr<short>(y);
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (c != alphaByte)
                    line[x * 4 + c] = uchar(std::clamp(line[x * 4 + c] + int(add[x]), 0, 255));
    }
}

// Runs the operations in list order on a 32-bit image and restores the original format afterwards.
// Later operations see the limited bytes of earlier ones, so the order affects the result. Null
// entries are skipped, and the return value is true in every case.
bool ApplyOperations(QImage& image, const ImageOperationList& operations) {
    if (image.isNull() || operations.isEmpty())
        return true;
    const QImage::Format original = image.format();
    if (!Is32Bit(image))
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (const std::shared_ptr<ImageOperationBase>& operation : operations)
        if (operation)
            operation->Apply(image);
    if (image.format() != original)
        image = image.convertToFormat(original);
    return true;
}

QImage ApplyOperations(const QImage& image, const QList<ImageOperation>& operations) {
    if (image.isNull() || operations.isEmpty())
        return image;
    ImageOperationList list;
    for (const ImageOperation& op : operations) {
        switch (op.kind) {
        case ImageOperation::Contrast: list << std::make_shared<OperationContrast>(op.value); break;
        // The value is a fraction here and a percentage in the operation: 0.2 becomes 20, a shift
        // of 51.
        case ImageOperation::Brightness: list << std::make_shared<OperationBrighten>(op.value * 100.0); break;
        case ImageOperation::GaussianNoise: list << std::make_shared<OperationGaussianNoise>(op.value, op.second); break;
        }
    }
    // The work is done on a copy, so the caller's image keeps its pixels.
    QImage work = image.copy();
    ApplyOperations(work, list);
    return work;
}

// Finds the tilt of text lines by trying angles: at the right one, the ink of each line falls into
// few rows. A positive result means the text rises to the right, so Rotate by the negated angle
// straightens it. Returns 0 when the image is too small or its ink gives no usable sample.
double DetectSkew(const QImage& image, double maxDegrees) {
    if (image.isNull() || image.width() < 8 || image.height() < 8)
        return 0;
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int longest = std::max(grey.width(), grey.height());
    // Scaling both sides alike keeps the angle and bounds the work: 3200 by 2400 becomes 1600 by
    // 1200. The format is set again because smooth scaling may return a different one.
    if (longest > 1600)
        grey = grey.scaled(grey.size() * (1600.0 / longest), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, grey.bits(), size_t(grey.bytesPerLine()));
    cv::Mat ink;
    // Otsu's method picks the threshold from the image itself, and the inverted output makes dark
    // pixels 255, which findNonZero collects as ink.
    cv::threshold(view, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    // Long rules and frames would outweigh the text: runs much longer than a word are left out.
    cv::Mat rules;
    const int ruleLength = std::max(grey.width() / 4, 8);
    // Opening with a one-row kernel keeps only horizontal runs at least that long, a quarter of
    // the width, so subtracting the result leaves the shorter strokes. The second pass does the
    // same for vertical runs.
    cv::morphologyEx(ink, rules, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(ruleLength, 1)));
    ink -= rules;
    cv::morphologyEx(ink, rules, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, std::max(grey.height() / 4, 8))));
    ink -= rules;
    std::vector<cv::Point> points;
    cv::findNonZero(ink, points);
    // Too few points say nothing about direction, and ink over more than half the area is more
    // likely a picture or a dark page than text.
    if (points.size() < 50 || points.size() > size_t(ink.total()) / 2)
        return 0;
    if (points.size() > 200000) {
        std::vector<cv::Point> fewer;
        // Rounds up so that at most 200000 remain: 500000 points give a step of 3 and leave
        // 166667.
        const size_t step = points.size() / 200000 + 1;
        for (size_t i = 0; i < points.size(); i += step)
            fewer.push_back(points[i]);
        points.swap(fewer);
    }
    const int bins = grey.height() + grey.width();
    std::vector<double> histogram(size_t(bins) * 2);
    // Projects each point across lines tilted by the angle and sums the squared row counts, which
    // rewards concentration: 100 points in one row score 10000, but spread evenly over ten rows
    // only 1000.
    auto score = [&](double degrees) {
        std::fill(histogram.begin(), histogram.end(), 0.0);
        const double a = qDegreesToRadians(degrees), s = std::sin(a), c = std::cos(a);
        for (const cv::Point& p : points) {
            // The projection can be negative for a negative angle. Its size stays within height
            // plus width, so adding that sum moves it into the doubled histogram.
            const int bin = int(std::lround(p.y * c + p.x * s)) + bins;
            if (bin >= 0 && bin < int(histogram.size()))
                histogram[size_t(bin)] += 1;
        }
        double sum = 0;
        for (double h : histogram)
            sum += h * h;
        return sum;
    };
    // Starts from no tilt, and only a strictly better score replaces it, so a tie leaves the page
    // unturned.
    double best = 0, bestScore = score(0);
    // A coarse search in quarter degrees. The tiny allowance keeps rounding in the repeated
    // additions from losing the last angle.
    for (double d = -maxDegrees; d <= maxDegrees + 1e-9; d += 0.25) {
        const double s = score(d);
        if (s > bestScore)
            best = d, bestScore = s;
    }
    const double centre = best;
    // Refines around the coarse winner in steps of 0.025 degrees. The centre is a separate copy
    // because best changes inside the loop. The result may pass maxDegrees by up to a quarter
    // degree.
    for (double d = centre - 0.25; d <= centre + 0.25 + 1e-9; d += 0.025) {
        const double s = score(d);
        if (s > bestScore)
            best = d, bestScore = s;
    }
    return best;
}

// Turns the image about its centre, counter-clockwise for positive degrees, and keeps its size, so
// corners turned outside are cut off and uncovered areas become white. The work is done in grey or
// ARGB32 and the original format is restored at the end.
QImage Rotate(const QImage& image, double degrees) {
    if (image.isNull() || degrees == 0 || image.width() < 2 || image.height() < 2)
        return image;
    const QImage::Format original = image.format();
    const bool mono = original == QImage::Format_Mono || original == QImage::Format_MonoLSB;
    // An indexed image counts as grey only if its colour table is grey; a coloured one goes
    // through ARGB32 so that interpolation mixes colours and not table indexes.
    const bool greyLike = mono || original == QImage::Format_Grayscale8 ||
                          (original == QImage::Format_Indexed8 && image.isGrayscale());
    QImage work = greyLike ? image.convertToFormat(QImage::Format_Grayscale8) : image.convertToFormat(QImage::Format_ARGB32);
    cv::Mat view(work.height(), work.width(), greyLike ? CV_8UC1 : CV_8UC4, work.bits(), size_t(work.bytesPerLine()));
    // The paper colour: the brightest common value along the border.
    const cv::Scalar paper = greyLike ? cv::Scalar(255) : cv::Scalar(255, 255, 255, 255);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(work.width() / 2.0f, work.height() / 2.0f), degrees, 1.0);
    cv::Mat out;
    // Nearest neighbour keeps a black and white page at two values; interpolation would create
    // greys that the threshold dither below has to force back.
    cv::warpAffine(view, out, turn, view.size(), mono ? cv::INTER_NEAREST : cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   paper);
    // The wrapped image points into the local matrix, so it is copied before the matrix is
    // released.
    QImage result = WrapMatAsQImage(out, greyLike ? QImage::Format_Grayscale8 : QImage::Format_ARGB32).copy();
    // Passing the original colour table keeps the meaning of the indexes, whichever of the two
    // stands for black.
    if (mono)
        return result.convertToFormat(original, image.colorTable(), Qt::ThresholdDither);
    if (original == QImage::Format_Indexed8)
        return result.convertToFormat(original, image.colorTable());
    return result.convertToFormat(original);
}

}  // namespace ImageProcessing

// Judges by the share of pixels darker than mid grey: below 0.35 percent the page is empty. A page
// of 1000 by 1000 needs at least 3500 dark pixels to count as used, so a few specks do not matter.
// A null image is empty.
bool ScannedImageProcessor::IsEmptyPage(const QImage& image) {
    if (image.isNull())
        return true;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 ink = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ink += line[x] < 128;
    }
    return double(ink) / (double(grey.width()) * grey.height()) < 0.0035;
}

// Turns every pixel brighter than the Otsu threshold white and leaves darker ones as they are.
// Two-level images are returned unchanged, and alpha is kept.
QImage ScannedImageProcessor::RemoveBackground(const QImage& image) {
    if (image.isNull())
        return image;
    const QImage::Format original = image.format();
    if (original == QImage::Format_Mono || original == QImage::Format_MonoLSB)
        return image;
    QImage work = image.convertToFormat(QImage::Format_ARGB32);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                 size_t(grey.bytesPerLine()));
    cv::Mat ignored;
    // Only the returned threshold is wanted; the thresholded picture is discarded. The colours are
    // then changed in the ARGB32 copy, with the grey copy deciding which pixels.
    const double threshold = cv::threshold(view, ignored, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    for (int y = 0; y < work.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(work.scanLine(y));
        const uchar* g = grey.constScanLine(y);
        for (int x = 0; x < work.width(); ++x)
            if (g[x] > threshold)
                line[x] = qRgba(255, 255, 255, qAlpha(line[x]));
    }
    return work.convertToFormat(original);
}

// Applies the enabled steps in turn. A null result for a valid image means that the page is empty
// and should be skipped, so callers must test for it.
QImage ScannedImageProcessor::Process(const QImage& image) {
    if (image.isNull())
        return image;
    QImage out = image;
    // Comes first, so that the skew search and the empty page test both see the page without its
    // background tint.
    if (removeBackground_)
        out = RemoveBackground(out);
    if (autoRotate_) {
        const double skew = ImageProcessing::DetectSkew(out);
        // Smaller angles are left alone, since each rotation resamples the picture. The sign is
        // reversed because the detected tilt has to be undone.
        if (std::abs(skew) >= kMinimalSkew)
            out = ImageProcessing::Rotate(out, -skew);
    }
    // Tested last, on the picture that would be returned, so a tint removed above no longer counts
    // as ink.
    if (skipEmpty_ && IsEmptyPage(out))
        return QImage();
    return out;
}
