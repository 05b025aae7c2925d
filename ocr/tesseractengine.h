// The recognition engine over Tesseract.
#pragma once

#include <QStringList>

#include "ocr/ocrrun.h"

namespace tesseract {
class TessBaseAPI;
}

// The recognition engine's inner threads (OpenMP's, a fixed number per step) would oversubscribe
// every core many times over with several engines side by side, and spin and switch more than they
// recognise. Each thread that creates or runs an engine limits its own parallel regions to itself
// first; the engines then run side by side, one per core. Other threads of the process keep the
// library's defaults.
void LimitRecognitionThreads();

class TesseractEngine : public OcrEngine {
public:
    ~TesseractEngine() override;
    // Null when the engine cannot start with that data and those languages.
    static std::unique_ptr<OcrEngine> Create(const QString& dataPath, const QString& languages);
    // Create's work inside the recognition module (ocr/recognitionkit.h): configFile, when not
    // empty, is read after the engine starts.
    static std::unique_ptr<OcrEngine> Start(const QString& dataPath, const QString& languages,
                                            const QString& configFile);
    bool Recognize(const QImage& image, int dpi, const std::function<void(int)>& progress,
                   const std::function<bool()>& cancelled, QList<RecognizedWord>& words) override;
    // The language codes installed in the folder, sorted.
    static QStringList InstalledLanguages(const QString& dataPath);

private:
    TesseractEngine() = default;
    tesseract::TessBaseAPI* api_ = nullptr;
};
