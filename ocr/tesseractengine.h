// The recognition engine over Tesseract.
#pragma once

#include <QStringList>

#include "ocr/ocrrun.h"

namespace tesseract {
class TessBaseAPI;
}

// The recognition engine's inner threads (OpenMP's, a fixed number per step) are limited only by
// the environment as the process starts; with several engines side by side they would oversubscribe
// every core many times over. Called first in main of the benchmark: when the limit is not set, sets
// it to one thread and starts the process again in place, once. Returns when it is set. The program
// itself does not start again (a copy of it started to take over a tab must find the handed-over
// document at once); it runs fewer engines side by side instead.
void LimitRecognitionThreads(char** argv);

class TesseractEngine : public OcrEngine {
public:
    ~TesseractEngine() override;
    // Null when the engine cannot start with that data and those languages.
    static std::unique_ptr<OcrEngine> Create(const QString& dataPath, const QString& languages);
    bool Recognize(const QImage& image, int dpi, const std::function<void(int)>& progress,
                   const std::function<bool()>& cancelled, QList<RecognizedWord>& words) override;
    // The language codes installed in the folder, sorted.
    static QStringList InstalledLanguages(const QString& dataPath);

private:
    TesseractEngine() = default;
    tesseract::TessBaseAPI* api_ = nullptr;
};
