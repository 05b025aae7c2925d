/*
 * Joins the table of export formats to the window's actions and supplies the table's image
 * extraction entry. ConnectExportMenu gives an entry with an action and a dialog a registry row,
 * whose handler runs the dialog on the current tab. Image extraction can be reached two ways:
 * ExtractAllImages asks for a path and lets the document write, while WriteAllImages takes path
 * and pages from a request and writes through EnginePageExports without asking. ConnectExportMenu
 * reads the table when it is called, so an entry registered after that gets no handler from it.
 */
#include "mainwindow/exportmenu.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/enablingrules.h"
#include "mainwindow/mainwindow.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/exportformats.h"
#include "pageview/enginepageexports.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

void ConnectExportMenu(MainWindow* window) {
    for (const ExportFormat& format : ExportFormats::All()) {
        if (format.action.isEmpty() || !format.dialog)
            continue;
        const QByteArray name = format.action.toLatin1();
        for (int i = 0; i < static_cast<int>(WindowAction::Count); ++i) {
            const auto id = static_cast<WindowAction>(i);
            // A name that is not in the action table matches nothing, and the entry stays
            // unconnected without a message.
            if (name != ActionRegistry::Name(id))
                continue;
            const auto dialog = format.dialog;
            ActionRegistry::Register(window, {{id,
                                               [dialog](MainWindow* w) {
                                                   // The tab is looked up when the action is triggered,
                                                   // so one connection serves whichever tab is current.
                                                   if (QTabPage* tab = w->DocTab()->CurrentPage())
                                                       dialog(tab);
                                               },
                                               &EnablingRules::Document}});
            break;
        }
    }
}

namespace {

// Asks for the name the files start with (the images go beside it) and writes every page's images.
void ExtractAllImages(QWidget* widget) {
    auto* tab = qobject_cast<QTabPage*>(widget);
    QPDFDocument* document = tab ? tab->Document() : nullptr;
    if (!document)
        return;
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetExportImagePath(settings);
    if (folder.isEmpty())
        folder = DocumentsFolder();
    // Only the last suffix goes: report.v2.pdf proposes report.v2.
    const QString base = QFileInfo(tab->GetFilePath()).completeBaseName();
    QString selectedFilter;
    const QString path = QFileDialog::getSaveFileName(
        tab->window(), UiText::SaveAs(), folder + QDir::separator() + base,
        QCoreApplication::translate("MainWindow", "PNG Images (*.png);;BMP Images (*.bmp)"), &selectedFilter);
    if (path.isEmpty())
        return;
    // Stored before the writing, so the folder is remembered even when that fails.
    GlobalSettings::SetExportImagePath(settings, QFileInfo(path).absolutePath());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = document->ExportAllImages(path, selectedFilter);
    // Restored before the warning, which would otherwise show under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!written)
        QMessageBox::warning(tab->window(), QObject::tr("Save failed"), QObject::tr("Can't save to the file:") + path);
}

// The path's suffix (.png or .bmp) names the format and is left out of the files' names.
ExportResult WriteAllImages(DocumentModel& model, const ExportRequest& request) {
    ExportResult result;
    const QString suffix = QFileInfo(request.path).suffix().toLower();
    const bool known = suffix == QLatin1String("png") || suffix == QLatin1String("bmp");
    // The extra 1 is the dot: out.png has 7 characters, and 7 - 3 - 1 keeps the first 3. An
    // unknown suffix, as in scan.v2, stays in the name and PNG is written.
    const QString base = known ? request.path.left(request.path.size() - suffix.size() - 1) : request.path;
    EnginePageExports pages(model.EnginePages());
    result.ok = true;
    // The export stands before && result.ok, so the remaining pages are still tried after one
    // fails, and one failure keeps ok false.
    for (int page : request.pages)
        result.ok =
            pages.ExportPageImages(page, base, known ? suffix : QStringLiteral("png"), &result.written) &&
            result.ok;
    // Failure is told first, so a failed write that left the list empty is not reported as pages
    // without images.
    if (!result.ok) {
        result.error = QObject::tr("Can't save the images to %1").arg(QFileInfo(base).absolutePath());
    } else if (result.written.isEmpty()) {
        result.ok = false;
        result.error = QObject::tr("No image was found on the pages: no file was written.");
    }
    return result;
}

}  // namespace

void RegisterImageExtractionExport() {
    // The action name is the text ConnectExportMenu looks up, so it must match the action table
    // exactly.
    ExportFormats::Register({QStringLiteral("all-images"),
                             QCoreApplication::translate("MainWindow", "Extract all Images"),
                             {QStringLiteral("png"), QStringLiteral("bmp")},
                             QStringLiteral("actionExport_all_images"),
                             {},
                             &ExtractAllImages,
                             &WriteAllImages});
}
