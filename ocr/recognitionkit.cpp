// The calls of ocr/imageprocessing.h and ocr/tesseractengine.h, forwarded to the recognition
// module (see ocr/recognitionkit.h), and the loading of that module.
#include "ocr/recognitionkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "ocr/tesseractengine.h"

namespace {

void LogKit(const QString& text) {
    if (Logger* logger = Logger::Instance())
        logger->Log(QStringLiteral("OCRWorker"), text);
}

// The module sits beside the code that loads it (the program, or the subsystem's library in a
// build with shared libraries, whose modules land in bin/ beside lib/), or in lib/pardeel/ beside
// bin/ where the program is installed. It is never looked up on a search path.
QStringList ModuleCandidates() {
    QStringList candidates;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RecognitionKit), &info) && info.dli_fname) {
        const QString folder = QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
        for (const char* place : {"/", "/../bin/", "/../lib/pardeel/"})
            candidates << QDir::cleanPath(folder + QLatin1String(place) + QLatin1String(PARDEEL_RECOGNITION_KIT_FILE));
    }
    candidates.removeDuplicates();
    return candidates;
}

const RecognitionKitFunctions* LoadKit() {
    QStringList reasons;
    for (const QString& path : ModuleCandidates()) {
        if (!QFileInfo(path).isFile())
            continue;
        // Functions are bound when first called, as in the program itself.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            reasons << QString::fromLocal8Bit(error ? error : "cannot be loaded");
            continue;
        }
        // The module stays loaded until the process ends: engines and images it made live until then.
        auto entry = reinterpret_cast<RecognitionKitEntry>(dlsym(handle, PARDEEL_RECOGNITION_KIT_ENTRY));
        const RecognitionKitFunctions* functions = entry ? entry() : nullptr;
        if (functions && functions->size == sizeof(RecognitionKitFunctions))
            return functions;
        reasons << QStringLiteral("%1 is not this build's recognition module").arg(path);
    }
    LogKit(QStringLiteral("The recognition module %1 could not be loaded: %2")
               .arg(QLatin1String(PARDEEL_RECOGNITION_KIT_FILE),
                    reasons.isEmpty() ? QStringLiteral("not found beside the program") : reasons.join(QStringLiteral("; "))));
    return nullptr;
}

}  // namespace

const RecognitionKitFunctions* RecognitionKit() {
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

void OperationGaussianNoise::Apply(QImage& image) {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->gaussianNoise(image, mean_, deviation_);
}

bool ApplyOperations(QImage& image, const ImageOperationList& operations) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->applyOperations(image, operations) : true;
}

QImage ApplyOperations(const QImage& image, const QList<ImageOperation>& operations) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->applySteps(image, operations) : image;
}

double DetectSkew(const QImage& image, double maxDegrees) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->detectSkew(image, maxDegrees) : 0;
}

QImage Rotate(const QImage& image, double degrees) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->rotate(image, degrees) : image;
}

}  // namespace ImageProcessing

bool ScannedImageProcessor::IsEmptyPage(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit && kit->isEmptyPage(image);
}

QImage ScannedImageProcessor::RemoveBackground(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->removeBackground(image) : image;
}

QImage ScannedImageProcessor::Process(const QImage& image) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    return kit ? kit->processScanned(image, autoRotate_, removeBackground_, skipEmpty_) : image;
}

void LimitRecognitionThreads() {
    if (const RecognitionKitFunctions* kit = RecognitionKit())
        kit->limitRecognitionThreads();
}

std::unique_ptr<OcrEngine> TesseractEngine::Create(const QString& dataPath, const QString& languages) {
    const RecognitionKitFunctions* kit = RecognitionKit();
    if (!kit)
        return nullptr;
    QString config;
    if (GlobalSettings* settings = GlobalSettings::Instance()) {
        config = settings->Value(QStringLiteral("tesseract_ocr_config_file")).toString();
        if (!QFileInfo(config).isFile())
            config.clear();
    }
    std::unique_ptr<OcrEngine> engine = kit->createEngine(dataPath, languages, config);
    if (!engine)
        LogKit(QStringLiteral("Tesseract could not start with \"%1\" in %2").arg(languages, dataPath));
    return engine;
}

QStringList TesseractEngine::InstalledLanguages(const QString& dataPath) {
    QStringList codes;
    for (const QFileInfo& info : QDir(dataPath).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files))
        if (info.completeBaseName() != QLatin1String("osd"))
            codes << info.completeBaseName();
    codes.sort(Qt::CaseSensitive);
    return codes;
}
