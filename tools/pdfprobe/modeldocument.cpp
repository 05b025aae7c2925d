/*
 * Prepares Qt to run without a display and opens, saves and lists fonts for commands that work on
 * the document model. The platform has to be chosen before the application object exists, because
 * Qt reads it while constructing that object. The model is the caller's throughout, and failures
 * go to standard error with a false result.
 */
#include "tools/pdfprobe/modeldocument.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <cstdio>

#include "app/fonts/sysfontlist.h"
#include "engine/core/fx_cpucount.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "model/documentmodel.h"

// A variable set to an empty string counts as unset here, while a value such as "xcb" is kept.
void PdfProbeBeforeApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void PdfProbeAfterApplication() {
    // As in the program: Qt's shared pool as wide as the processors the process may use.
    QThreadPool::globalInstance()->setMaxThreadCount(FX_AllowedCoreCount());
    QtGlyphOutliner::Install();
}

std::unique_ptr<QGuiApplication> PdfProbeStartGui() {
    return PdfProbeStartApplication<QGuiApplication>();
}

bool PdfProbeOpenModel(DocumentModel& model, const std::string& path) {
    model.ReadSaveSettings();
    const int code = model.Load(QString::fromStdString(path), QString());
    if (code != 0) {
        fprintf(stderr, "Cannot open %s (load code %d)\n", path.c_str(), code);
        return false;
    }
    return true;
}

bool PdfProbeSaveModel(DocumentModel& model, const std::string& out, const char* prefix, const char* bare) {
    if (model.Save(QString::fromStdString(out), ProgressCallback(), false))
        return true;
    if (!model.LastSaveError().isEmpty())
        fprintf(stderr, "%s %s: %s\n", prefix, out.c_str(), model.LastSaveError().toUtf8().constData());
    else
        fprintf(stderr, "%s %s\n", bare ? bare : prefix, out.c_str());
    return false;
}

QList<sys_font_list_t>* PdfProbeInstalledFonts() {
    // One list serves every caller and lives until exit, so callers must not delete it, and their
    // changes stay visible to later calls.
    static QList<sys_font_list_t> fonts;
    // Emptiness stands for "not scanned yet", so a scan that found nothing is repeated on the next
    // call.
    if (fonts.isEmpty()) {
        // Qt knows this folder only once an application object exists.
        ScanFontFolders(&fonts, QCoreApplication::applicationDirPath());
        SortFontList(&fonts);
    }
    return &fonts;
}
