// The part of recognition and scanned-page clean-up that needs Tesseract and OpenCV lives in a
// module of its own, pardeel-recognition.so, loaded on first use: those libraries and theirs
// (some sixty in all) would otherwise load, relocate and run their initialisers at every start of
// the program. The module holds ocr/imageprocessing.cpp and ocr/tesseractengine.cpp; the rest of
// the subsystem calls their functions as declared in their headers, and ocr/recognitionkit.cpp
// forwards those calls through the table below.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <memory>

#include "ocr/imageprocessing.h"
#include "ocr/ocrrun.h"

struct RecognitionKitFunctions {
    // sizeof(RecognitionKitFunctions) as the module was built: a module of another build is refused.
    size_t size = sizeof(RecognitionKitFunctions);
    QImage (*inpaintText)(const QImage&) = nullptr;
    void (*brighten)(QImage&, double amount) = nullptr;
    void (*contrast)(QImage&, double factor) = nullptr;
    void (*gaussianNoise)(QImage&, double mean, double deviation) = nullptr;
    bool (*applyOperations)(QImage&, const ImageProcessing::ImageOperationList&) = nullptr;
    QImage (*applySteps)(const QImage&, const QList<ImageProcessing::ImageOperation>&) = nullptr;
    double (*detectSkew)(const QImage&, double maxDegrees) = nullptr;
    QImage (*rotate)(const QImage&, double degrees) = nullptr;
    QImage (*processScanned)(const QImage&, bool autoRotate, bool removeBackground, bool skipEmpty) = nullptr;
    bool (*isEmptyPage)(const QImage&) = nullptr;
    QImage (*removeBackground)(const QImage&) = nullptr;
    void (*limitRecognitionThreads)() = nullptr;
    // Null when the engine cannot start with that data and those languages; configFile is read
    // when it is not empty.
    std::unique_ptr<OcrEngine> (*createEngine)(const QString& dataPath, const QString& languages,
                                               const QString& configFile) = nullptr;
};

// The module's entry, found by this name.
using RecognitionKitEntry = const RecognitionKitFunctions* (*)();
#define PARDEEL_RECOGNITION_KIT_ENTRY "PardeelRecognitionKit"
#define PARDEEL_RECOGNITION_KIT_FILE "pardeel-recognition.so"

// The module's functions, loading it on the first call; null when it cannot be loaded (the reason
// is logged once). Thread-safe.
const RecognitionKitFunctions* RecognitionKit();
