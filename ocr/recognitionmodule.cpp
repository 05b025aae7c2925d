// The entry of pardeel-recognition.so (see ocr/recognitionkit.h): every other symbol of the module
// stays inside it.
#include "ocr/imageprocessing.h"
#include "ocr/recognitionkit.h"
#include "ocr/tesseractengine.h"

// extern "C" keeps the name unmangled, so that it equals PARDEEL_RECOGNITION_KIT_ENTRY, and the
// visibility attribute exports it. The table is built on the first call, and the pointer returned
// stays good while the module is loaded.
extern "C" __attribute__((visibility("default"))) const RecognitionKitFunctions* PardeelRecognitionKit() {
    static const RecognitionKitFunctions functions = [] {
        // The default initialiser sets f.size to the struct's size as compiled into this module,
        // which LoadKit compares with its own.
        RecognitionKitFunctions f;
        f.inpaintText = &ImageProcessing::InpaintText;
        // A table entry is a plain function pointer, so a lambda without captures makes the
        // operation from its numbers and calls the member function.
        f.brighten = [](QImage& image, double amount) { ImageProcessing::OperationBrighten(amount).Apply(image); };
        f.contrast = [](QImage& image, double factor) { ImageProcessing::OperationContrast(factor).Apply(image); };
        f.gaussianNoise = [](QImage& image, double mean, double deviation) {
            ImageProcessing::OperationGaussianNoise(mean, deviation).Apply(image);
        };
        f.applyOperations = [](QImage& image, const ImageProcessing::ImageOperationList& operations) {
            return ImageProcessing::ApplyOperations(image, operations);
        };
        f.applySteps = [](const QImage& image, const QList<ImageProcessing::ImageOperation>& steps) {
            return ImageProcessing::ApplyOperations(image, steps);
        };
        f.detectSkew = &ImageProcessing::DetectSkew;
        f.rotate = &ImageProcessing::Rotate;
        f.processScanned = [](const QImage& image, bool autoRotate, bool removeBackground, bool skipEmpty) {
            return ScannedImageProcessor(autoRotate, removeBackground, skipEmpty).Process(image);
        };
        f.isEmptyPage = &ScannedImageProcessor::IsEmptyPage;
        f.removeBackground = &ScannedImageProcessor::RemoveBackground;
        f.limitRecognitionThreads = &LimitRecognitionThreads;
        // Start and not Create: Create is the program's side, which reads the settings and then
        // calls this entry.
        f.createEngine = &TesseractEngine::Start;
        return f;
    }();
    return &functions;
}
