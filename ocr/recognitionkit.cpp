// The calls of ocr/imageprocessing.h and ocr/tesseractengine.h, forwarded to the recognition
// module (see ocr/recognitionkit.h), and the loading of that module.
#include "ocr/recognitionkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/moduleloader.h"
#include "ocr/tesseractengine.h"

namespace {

// The message is dropped when no logger exists, so a load failure can pass without a trace.
void LogKit(const QString& text) {
    if (Logger* logger = Logger::Instance())
        logger->Log(QStringLiteral("OCRWorker"), text);
}

// Runs once per process, as the initialiser in RecognitionKit(). Null means the module is
// unavailable, and the loader's reason goes to the log here because callers only see the null.
const RecognitionKitFunctions* LoadKit() {
    QString reason;
    // Engines and images the module made live until the process ends, and so does the module.
    const RecognitionKitFunctions* functions = LoadModuleTable<RecognitionKitFunctions>(
        PARDEEL_RECOGNITION_KIT_FILE, PARDEEL_RECOGNITION_KIT_ENTRY, reinterpret_cast<void*>(&RecognitionKit),
        "recognition", &reason);
    if (functions)
        return functions;
    LogKit(QStringLiteral("The recognition module %1 could not be loaded: %2")
               .arg(QLatin1String(PARDEEL_RECOGNITION_KIT_FILE), reason));
    return nullptr;
}

}  // namespace

const RecognitionKitFunctions* RecognitionKit() {
    // The static is initialised by the first call, and threads arriving meanwhile wait for it, so
    // pool jobs may call this too. A null result is kept as well: a failed load is logged once and
    // not tried again until the process restarts.
    static const RecognitionKitFunctions* const functions = LoadKit();
    return functions;
}

// Without the module, images come back as they were given and no engine starts (the recognition
// commands then say that the engine could not start).

namespace ImageProcessing {

QImage InpaintText(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->inpaintText(image) : image;
}

void OperationBrighten::Apply(QImage& image) {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->brighten(image, amount_);
}

void OperationContrast::Apply(QImage& image) {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->contrast(image, factor_);
}

// The constructor has already cut both values to whole numbers, so a deviation of 2.9 arrives here
// as 2 and one of 0.8 as 0.
void OperationGaussianNoise::Apply(QImage& image) {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->gaussianNoise(image, mean_, deviation_);
}

// True also comes back when no module is loaded and the image was left alone, so the result does
// not tell whether the steps ran.
bool ApplyOperations(QImage& image, const ImageOperationList& operations) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->applyOperations(image, operations) : true;
}

// Brightness values in these steps run from -1 to 1, while OperationBrighten takes percent; they
// are passed on here unconverted.
QImage ApplyOperations(const QImage& image, const QList<ImageOperation>& operations) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->applySteps(image, operations) : image;
}

// Without the module the answer is 0, the same as for a page on which no skew was found.
double DetectSkew(const QImage& image, double maxDegrees) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->detectSkew(image, maxDegrees) : 0;
}

// Both angles count anticlockwise, so undoing a skew takes the opposite sign: a DetectSkew result
// of 1.5 is straightened by passing -1.5.
QImage Rotate(const QImage& image, double degrees) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->rotate(image, degrees) : image;
}

}  // namespace ImageProcessing

// Without the module no page counts as empty, so none is dropped on this answer.
bool ScannedImageProcessor::IsEmptyPage(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit && kit->isEmptyPage(image);
}

QImage ScannedImageProcessor::RemoveBackground(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->removeBackground(image) : image;
}

// The fallback must be the input rather than a null image, since null tells the caller that the
// page is empty.
QImage ScannedImageProcessor::Process(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->processScanned(image, autoRotate_, removeBackground_, skipEmpty_) : image;
}

void LimitRecognitionThreads() {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->limitRecognitionThreads();
}

// Returns null both when the module is absent and when the engine fails to start; only the second
// case is logged here, as LoadKit reports the first. The configuration setting is read anew for
// each engine.
std::unique_ptr<OcrEngine> TesseractEngine::Create(const QString& dataPath, const QString& languages) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    if (!kit)
        return nullptr;
    QString config;
    if (GlobalSettings* settings = GlobalSettings::Instance()) {
        config = settings->Value(QStringLiteral("tesseract_ocr_config_file")).toString();
        // A path that is missing or names a folder is cleared, so a stale setting is not handed to
        // the engine.
        if (!QFileInfo(config).isFile())
            config.clear();
    }
    std::unique_ptr<OcrEngine> engine = kit->createEngine(dataPath, languages, config);
    if (!engine)
        LogKit(QStringLiteral("Tesseract could not start with \"%1\" in %2").arg(languages, dataPath));
    return engine;
}

// Reads only the folder, so it works without the module; a missing folder gives an empty list.
QStringList TesseractEngine::InstalledLanguages(const QString& dataPath) {
    QStringList codes;
    // The "osd" data serves orientation and script detection and is no language to offer. Only the
    // last suffix is cut, so "chi_sim.traineddata" yields "chi_sim".
    for (const QFileInfo& info : QDir(dataPath).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files))
        if (info.completeBaseName() != QLatin1String("osd"))
            codes << info.completeBaseName();
    codes.sort(Qt::CaseSensitive);
    return codes;
}
