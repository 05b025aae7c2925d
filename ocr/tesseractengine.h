// The recognition engine over Tesseract.
#pragma once

#include <QStringList>

#include "ocr/ocrrun.h"

namespace tesseract {
class TessBaseAPI;
}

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
