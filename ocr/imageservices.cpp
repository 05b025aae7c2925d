/*
 * Lends the image routines to the page view through one adapter object and one function pointer,
 * the adapter turning the page view's operation records into image-processing steps.
 */
#include "ocr/imageservices.h"

#include "ocr/imageprocessing.h"
#include "pageview/docpagebase.h"
#include "pageview/placingservices.h"

namespace {

class PageImageServices : public DocPageBase::ImageServices {
public:
    QImage ApplyOperations(const QImage& image, const QList<DocPageBase::ImageOperation>& operations) override {
        QList<ImageProcessing::ImageOperation> steps;
        for (const DocPageBase::ImageOperation& op : operations) {
            ImageProcessing::ImageOperation step;
            // The two enums are separate types, so kinds are matched by name; whatever is neither
            // Contrast nor Brighten becomes GaussianNoise.
            step.kind = op.kind == DocPageBase::ImageOperation::Contrast     ? ImageProcessing::ImageOperation::Contrast
                        : op.kind == DocPageBase::ImageOperation::Brighten ? ImageProcessing::ImageOperation::Brightness
                                                                           : ImageProcessing::ImageOperation::GaussianNoise;
            step.value = op.value;
            step.second = op.second;
            steps << step;
        }
        return ImageProcessing::ApplyOperations(image, steps);
    }
    QImage ProcessScanned(const QImage& image, bool autoRotate, bool removeBackground) override {
        // Skip-empty is off, so a nearly blank page is not turned into a null image.
        return ScannedImageProcessor(autoRotate, removeBackground, false).Process(image);
    }
};

}  // namespace

void InstallImageServices() {
    // Static storage keeps the object alive after the call that hands out its address.
    static PageImageServices services;
    DocPageBase::SetImageServices(&services);
    SetTextInpainter(&ImageProcessing::InpaintText);
}
