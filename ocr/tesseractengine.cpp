#include "ocr/tesseractengine.h"

#include <QFile>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <clocale>
#include <memory>


namespace {

// The engine's progress record, carrying the job's callbacks.
struct Monitor : public tesseract::ETEXT_DESC {
    const std::function<void(int)>* report = nullptr;
    const std::function<bool()>* stop = nullptr;
};

bool CancelCallback(void* data, int) {
    auto* monitor = static_cast<Monitor*>(data);
    return monitor->stop && (*monitor->stop)();
}

bool RecognitionProgressCallback(tesseract::ETEXT_DESC* desc, int, int, int, int) {
    auto* monitor = static_cast<Monitor*>(desc);
    if (monitor->report)
        (*monitor->report)(monitor->progress);
    return true;
}

}  // namespace

void LimitRecognitionThreads() {
    // The limit is a per-thread setting of the runtime: with no active levels allowed, every
    // parallel region the engine opens on this thread runs on this thread alone, whatever team
    // size the region asks for. The environment's limit is read only as the runtime loads, before
    // main, so it cannot be set from here.
    omp_set_max_active_levels(0);
    omp_set_num_threads(1);
}

TesseractEngine::~TesseractEngine() {
    if (api_) {
        api_->End();
        delete api_;
    }
}

std::unique_ptr<OcrEngine> TesseractEngine::Start(const QString& dataPath, const QString& languages,
                                                  const QString& configFile) {
    // The engine reads its data files with the C library's number format.
    std::setlocale(LC_NUMERIC, "C");
    LimitRecognitionThreads();
    std::unique_ptr<TesseractEngine> engine(new TesseractEngine);
    engine->api_ = new tesseract::TessBaseAPI;
    // The engine picks the fastest dot product the processor offers; "native" would take the
    // library's plain compiled loop, several times slower in the distribution's build.
    const QByteArray path = QFile::encodeName(dataPath);
    const QByteArray langs = languages.toLatin1();
    if (engine->api_->Init(path.isEmpty() ? nullptr : path.constData(), langs.constData(), tesseract::OEM_DEFAULT,
                           nullptr, 0, nullptr, nullptr, false) != 0) {
        delete engine->api_;
        engine->api_ = nullptr;
        return nullptr;
    }
    // The engines run side by side, one image each: no inner threads of their own.
    engine->api_->SetVariable("tessedit_parallelize", "0");
    engine->api_->SetPageSegMode(tesseract::PSM_AUTO);
    if (!configFile.isEmpty())
        engine->api_->ReadConfigFile(configFile.toUtf8().constData());
    return engine;
}

bool TesseractEngine::Recognize(const QImage& source, int dpi, const std::function<void(int)>& progress,
                                const std::function<bool()>& cancelled, QList<RecognizedWord>& words) {
    words.clear();
    if (!api_ || source.isNull())
        return true;
    // Jobs run on pool threads that may not have created this engine.
    LimitRecognitionThreads();
    // The engine thresholds a grey picture of the page: colour pages are read in grey as well.
    const QImage image = source.format() == QImage::Format_Grayscale8 ? source
                                                                      : source.convertToFormat(QImage::Format_Grayscale8);
    const int bytesPerPixel = 1;
    api_->SetImage(image.constBits(), image.width(), image.height(), bytesPerPixel, image.bytesPerLine());
    api_->SetSourceResolution(dpi > 0 ? dpi : 300);
    Monitor monitor;
    monitor.report = &progress;
    monitor.stop = &cancelled;
    monitor.cancel = &CancelCallback;
    monitor.cancel_this = &monitor;
    monitor.progress_callback2 = &RecognitionProgressCallback;
    api_->Recognize(&monitor);
    if (cancelled && cancelled()) {
        api_->Clear();
        return false;
    }
    const int yres = api_->GetSourceYResolution();
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it) {
        const auto level = tesseract::RIL_WORD;
        do {
            if (it->Empty(level))
                continue;
            RecognizedWord word;
            std::unique_ptr<char[]> text(it->GetUTF8Text(level));
            word.text = text ? QString::fromUtf8(text.get()) : QString();
            word.confidence = it->Confidence(level);
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(level, &l, &t, &r, &b);
            word.box = QRect(l, t, r - l, b - t);
            it->Baseline(level, &word.baselineX1, &word.baselineY1, &word.baselineX2, &word.baselineY2);
            word.startsWord = it->IsAtBeginningOf(level);
            bool bold = false, italic = false, underlined = false, mono = false, serif = false, smallCaps = false;
            int pointSize = 0, fontId = 0;
            const char* font =
                it->WordFontAttributes(&bold, &italic, &underlined, &mono, &serif, &smallCaps, &pointSize, &fontId);
            word.fontName = font ? QString::fromUtf8(font) : QString();
            word.bold = bold;
            word.italic = italic;
            word.pointSize = pointSize;
            word.resolution = yres;
            words << word;
        } while (it->Next(level));
    }
    api_->Clear();
    return true;
}
