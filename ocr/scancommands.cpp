/*
 * Carries out three commands on a main window: scanning, cleaning up scanned pages of the open
 * document, and making a copy that looks scanned. Scanning is handed to RunScanCommand with a
 * callback that opens the resulting file in the window. The other two do nothing without a
 * document and its tabs; they run a dialog, copy its choices out before it is destroyed, and then
 * work under a wait cursor. The scanned-looking copy is written to a temporary file, opened as an
 * unsaved document and deleted along with its tab.
 */
#include "ocr/scancommands.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <QObject>

#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"
#include "mainwindow/mainwindow.h"
#include "ocr/makescanneddialog.h"
#include "ocr/scandialogs.h"
#include "ocr/optimizescanneddialog.h"
#include "ocr/scannedpages.h"
#include "panels/pagerangewidget.h"
#include "platform/system/tempfolder.h"
#include "tabs/autosavemanager.h"
#include "tabs/qtabpage.h"
#include "tabs/qdoctab.h"

// The current document may be null; the scan dialog then offers only a new file.
void ScanIntoWindow(MainWindow* window) {
    RunScanCommand(window, window->CurrentDocument(),
                   [window](const QString& path) { return window->OpenDocument(path, QString()); });
}

void OptimizeScannedInWindow(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    if (!document || !window->DocTab())
        return;
    QList<int> pages;
    bool deskew = false, removeBackground = false;
    ScanCleanupOptions options;
    {
        OptimizeScannedPagesDlg dialog(window);
        // CurrentPage() counts from 0 and Init() from 1, so index 0 is passed as page 1.
        dialog.Init(document->PageCount(), document->CurrentPage() + 1, nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.GetPages(pages);
        dialog.GetOptions(deskew, removeBackground, options);
    }
    // Set after GetOptions(), so it replaces whatever gray mode the dialog gave.
    options.grayMode = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->DocTab()->OptimizeScannedPages(pages, window->StatusProgressBar(), options, deskew, removeBackground);
    QApplication::restoreOverrideCursor();
}

void MakeLookScannedInWindow(MainWindow* window) {
    QPDFDocument* document = window->CurrentDocument();
    QDocTab* tabs = window->DocTab();
    if (!document || !tabs)
        return;
    MakeScannedOptions options;
    {
        // The dialog stores its settings when it goes, accepted or not.
        MakeScannedDialog dialog(nullptr);
        if (dialog.exec() != QDialog::Accepted)
            return;
        dialog.GetOptions(options);
    }
    // Both are read before the copy is opened, since from then on the window's current document is
    // the copy.
    const QString sourcePath = document->GetFilePath();
    const int pages = document->PageCount();
    // The copy is built as a file of its own in the private temporary folder and opened as a new
    // untitled document: saving it asks where it goes.
    QTemporaryFile copy(PrivateTempFolder() + QStringLiteral("/scanned-XXXXXX.pdf"));
    // The file has to outlive this function's QTemporaryFile, because the new tab works on it.
    // From here on, each path that gives up after the file was made must remove it.
    copy.setAutoRemove(false);
    if (PrivateTempFolder().isEmpty() || !copy.open()) {
        ShowWarningMessageBox(QObject::tr("No temporary file could be made for the scanned copy."), window);
        return;
    }
    // The final name is known only after open() has filled in the X's. Closing leaves the file in
    // place for the writer.
    const QString target = copy.fileName();
    copy.close();
    QString error, note;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = WriteLookScannedCopy(document, options, target, &error, &note);
    QApplication::restoreOverrideCursor();
    // Opening is tried only after a successful write, and a result other than 0 means it failed.
    if (!written || tabs->OpenDocument(target, QString(), QObject::tr("untitled")) != 0) {
        QFile::remove(target);
        ShowWarningMessageBox(written ? QObject::tr("The scanned copy could not be opened.") : error, window);
        return;
    }
    // The calls below rely on the copy's tab being the current page now.
    tabs->Autosave()->RemoveDocument(tabs->CurrentPage());
    // The file behind the copy goes with its tab (the tab's document has closed it by then).
    QObject::connect(tabs->CurrentPage(), &QObject::destroyed, [target] { QFile::remove(target); });
    tabs->SetCurrentDocumentPath(QString(), true);
    // Marked as changed, because the user has not saved the copy anywhere yet.
    if (QPDFDocument* scanned = window->CurrentDocument())
        scanned->SetModified(true);
    tabs->ChangeDoc();
    const QLocale locale;
    const QString size = locale.formattedDataSize(QFileInfo(target).size());
    QString report = pages == 1 ? QObject::tr("The scanned page at %1 dpi takes %2").arg(options.resolution).arg(size)
                                : QObject::tr("The %1 scanned pages at %2 dpi take %3")
                                      .arg(pages)
                                      .arg(options.resolution)
                                      .arg(size);
    // The original's size is given only when the document has a file on disk; otherwise the
    // sentence just ends.
    if (!sourcePath.isEmpty() && QFileInfo(sourcePath).isFile())
        report += QObject::tr(" (the original file %1).").arg(locale.formattedDataSize(QFileInfo(sourcePath).size()));
    else
        report += QLatin1Char('.');
    if (!note.isEmpty())
        report += QLatin1Char('\n') + note;
    ShowMessageBox(report);
}
