/*
 * Puts two exports, pages to images and pages to text, into the export table. Each entry joins a
 * dialog command, wrapped by OnTab so that it runs on a document tab, with a writer that works
 * from a DocumentModel and an ExportRequest without a dialog. The writers report through
 * ExportResult: an error text on failure, or the list of written files with ok set. WriteImages
 * passes the format and its options on through GlobalSettings, the same keys the image dialog
 * uses, so a run replaces the choices stored there.
 */
#include "pages/pageexportformats.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include "app/settings/globalsettings.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/exportformats.h"
#include "model/pageimageexport.h"
#include "pages/exportbasedialog.h"
#include "pages/page_dialogs/exportpagedialogs.h"
#include "pages/pageorganisation.h"
#include "pageview/enginepageexports.h"
#include "tabs/qtabpage.h"

namespace PageOrganisation {

namespace {

// Adapts a tab command to the table's QWidget signature. A null widget or one that isn't a
// QTabPage is ignored without a message.
std::function<void(QWidget*)> OnTab(void (*command)(QTabPage*)) {
    return [command](QWidget* widget) {
        if (auto* tab = qobject_cast<QTabPage*>(widget))
            command(tab);
    };
}

// The image format of a file name's suffix, as the image settings name it.
QString ImageFormatOf(const QString& suffix) {
    // The match ignores case, and both spellings of JPEG and TIFF reduce to one name. Everything
    // else, an empty suffix included, becomes PNG.
    const QString s = suffix.toLower();
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg"))
        return QStringLiteral("jpg");
    if (s == QLatin1String("tif") || s == QLatin1String("tiff"))
        return QStringLiteral("tif");
    if (s == QLatin1String("bmp"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

// Checks the folder and the resolution before touching the settings, then draws, then confirms the
// files on disk.
ExportResult WriteImages(DocumentModel& model, const ExportRequest& request) {
    ExportResult result;
    const QFileInfo out(request.path);
    const QString format = ImageFormatOf(out.suffix());
    // The pages go to NAME.suffix (one page) or NAME_N.suffix beside the path.
    const QString base = out.path() + QLatin1Char('/') + out.completeBaseName();
    // The probe name stands in for the real file names, which depend on the pages and the format,
    // to learn early whether the folder can be written.
    if (!ExportBaseDialog::CanWrite(base + QStringLiteral(".probe"))) {
        result.error = ExportBaseDialog::CantSaveText(out.path());
        return result;
    }
    const bool multipage = request.options.value(QStringLiteral("multipage")).toBool();
    // A missing option means 150 dpi. Text that isn't a number converts to 0 and is refused by the
    // range test below.
    const int dpi = request.options.value(QStringLiteral("dpi"), 150).toInt();
    if (dpi < 1 || dpi > 1200) {
        result.error = QObject::tr("The resolution must be between 1 and 1200 dpi.");
        return result;
    }
    GlobalSettings* settings = GlobalSettings::Instance();
    // These must be stored before ExportPagesToImages runs, since that call is given neither the
    // format nor the multipage choice.
    settings->SetValue(QStringLiteral("export_image_image_format"), format);
    settings->SetValue(QStringLiteral("export_image_multipage"), multipage);
    settings->SetValue(QStringLiteral("export_image_transparent"), false);
    const PageImageExportOutcome outcome = ExportPagesToImages(
        model.Document(), model.EnginePages(), request.pages, base, dpi, true, [](int) { return true; });
    if (outcome.result == PageImageExportOutcome::NotWritten) {
        result.error = ExportBaseDialog::CantSaveText(outcome.file);
        return result;
    }
    if (outcome.result != PageImageExportOutcome::Written) {
        result.error = QObject::tr("A page could not be drawn.");
        return result;
    }
    const QString suffix = QLatin1Char('.') + format;
    // One file for all pages needs TIFF and at least two pages, and ends in ".tiff"; the separate
    // files below end in ".tif".
    if (multipage && format == QLatin1String("tif") && request.pages.size() >= 2) {
        result.written << base + QStringLiteral(".tiff");
    } else {
        // For pages 0 and 4 as PNG the list holds NAME_1.png and NAME_5.png. A page requested
        // twice is listed once.
        for (int page : request.pages) {
            const QString file = request.pages.size() == 1
                                     ? base + suffix
                                     : base + QStringLiteral("_%1").arg(page + 1) + suffix;
            if (!result.written.contains(file))
                result.written << file;
        }
    }
    result.ok = true;
    // A missing file has size 0, so both missing and empty files turn ok to false, whatever the
    // outcome above said.
    for (const QString& file : result.written)
        result.ok = QFileInfo(file).size() > 0 && result.ok;
    if (!result.ok)
        result.error = ExportBaseDialog::CantSaveText(result.written.value(0, base + suffix));
    return result;
}

// Takes the text from the engine pages and leaves the writing to WritePageTexts, which names the
// first file it couldn't open in failed.
ExportResult WriteText(DocumentModel& model, const ExportRequest& request) {
    ExportResult result;
    EnginePageExports pages(model.EnginePages());
    const bool single = !request.options.value(QStringLiteral("per-page")).toBool();
    QString failed;
    result.ok = WritePageTexts([&pages](int page) { return pages.PageText(page); }, request.path,
                               request.pages, single, &failed);
    if (!result.ok) {
        result.error = ExportBaseDialog::CantSaveText(failed);
        return result;
    }
    // Uses the same PerPageFiles naming as WritePageTexts, so the reported names match the files
    // written.
    result.written =
        single ? QStringList{request.path} : ExportTextDialog::PerPageFiles(request.path, request.pages);
    return result;
}

}  // namespace

// The option keys here, "dpi", "multipage" and "per-page", are the ones the writers look up in
// request.options; change them together. The suffixes listed for images are the ones ImageFormatOf
// recognises.
void RegisterExports() {
    ExportFormats::Register(
        {QStringLiteral("images"),
         QObject::tr("Pages to Images"),
         {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("tif"), QStringLiteral("bmp")},
         QStringLiteral("actionExportToImages"),
         {{QStringLiteral("--dpi"), QStringLiteral("dpi"), QStringLiteral("D")},
          {QStringLiteral("--multipage"), QStringLiteral("multipage"), QString()}},
         OnTab(&ExportToImages),
         &WriteImages});
    ExportFormats::Register({QStringLiteral("text"),
                             QObject::tr("Pages to Text"),
                             {QStringLiteral("txt")},
                             QStringLiteral("actionExportToText"),
                             {{QStringLiteral("--per-page"), QStringLiteral("per-page"), QString()}},
                             OnTab(&ExportToText),
                             &WriteText});
}

}  // namespace PageOrganisation
