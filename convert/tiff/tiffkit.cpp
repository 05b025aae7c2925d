// The loading of the TIFF module and the conversions' functions over it (see
// convert/tiff/tiffkit.h).
#include "convert/tiff/tiffkit.h"

#include <QCoreApplication>

#include "app/log/logger.h"
#include "app/util/moduleloader.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "convert/tiff/tifftopdf.h"

namespace {

// Outcome of the single load attempt: either functions is set and failure stays empty, or
// functions is null and failure holds the text for the user.
struct LoadedTiffKit {
    const TiffKitFunctions* functions = nullptr;
    QString failure;
};

// The module gets this function as its sink. While there is no Logger instance, the line is
// dropped.
void LogTiffLine(const QString& line) {
    if (Logger* logger = Logger::Instance())
        logger->Log(QStringLiteral("TIFF"), line);
}

LoadedTiffKit LoadTiffKit() {
    LoadedTiffKit kit;
    QString reason;
    kit.functions =
        LoadModuleTable<TiffKitFunctions>(PARDEEL_TIFF_KIT_FILE, PARDEEL_TIFF_KIT_ENTRY,
                                          reinterpret_cast<const void*>(&TiffKit), "TIFF", &reason);
    if (kit.functions) {
        // The sink is set before the table is handed out: the module's own default sink discards
        // its lines, so messages of the first conversion would otherwise be lost.
        kit.functions->setLogSink(&LogTiffLine);
        return kit;
    }
    kit.failure =
        QCoreApplication::translate("TiffConversion", "The TIFF converter (%1) could not be loaded: %2")
            .arg(QLatin1String(PARDEEL_TIFF_KIT_FILE), reason);
    LogTiffLine(kit.failure);
    return kit;
}

const LoadedTiffKit& TiffKitLoaded() {
    // The function-local static makes concurrent first callers wait for one load. A failed load is
    // kept as well, so it is neither retried nor logged again.
    static const LoadedTiffKit kit = LoadTiffKit();
    return kit;
}

}  // namespace

const TiffKitFunctions* TiffKit() {
    return TiffKitLoaded().functions;
}

QString TiffKitFailure() {
    return TiffKitLoaded().failure;
}

int ConvertTiffToPdf(const QString& outputPath, const QString& inputPath) {
    const TiffKitFunctions* kit = TiffKit();
    return kit ? kit->convertTiffToPdf(outputPath, inputPath) : 1;
}

int CountTiffPages(const QString& path) {
    const TiffKitFunctions* kit = TiffKit();
    // Zero would be a valid page count, so a missing module has to give -1.
    return kit ? kit->countTiffPages(path) : -1;
}

int OpenMultipageTiff(const QString& path, uint16_t compression) {
    const TiffKitFunctions* kit = TiffKit();
    return kit ? kit->openMultipageTiff(path, compression) : -2;
}

int AppendTiffToMultipage(const QString& path) {
    const TiffKitFunctions* kit = TiffKit();
    // The same -3 stands for "no output is open", which holds whenever the module is missing.
    return kit ? kit->appendTiffToMultipage(path) : -3;
}

int CloseMultipageTiff() {
    // Nothing can be open without the module: closing then has nothing to do.
    const TiffKitFunctions* kit = TiffKit();
    return kit ? kit->closeMultipageTiff() : 0;
}

int ConvertBmpToTiff(const QString& bmpPath,
                     const QString& tiffPath,
                     uint16_t compression,
                     int jpegQuality,
                     float resolution) {
    const TiffKitFunctions* kit = TiffKit();
    return kit ? kit->convertBmpToTiff(bmpPath, tiffPath, compression, jpegQuality, resolution) : -1;
}
