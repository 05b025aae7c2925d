// The document road of the main window: opening (suffix dispatch, locks, password retry),
// the view commands routed to the current tab, saving with backup copies, and closing tabs with
// the save question.
#include <QAction>
#include <algorithm>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/messagebox.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "engine/core/fx_string.h"
#include "engine/forms/cfdf_document.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/preferenceshost.h"
#include "model/filelocker.h"
#include "platform/system/openfiles.h"
#include "platform/system/safefile.h"
#include "platform/system/tempfolder.h"
#include "tabs/fileerrornotifier.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/recentfiles.h"

namespace {

// Takes a document through its life in the window. A path is opened by its suffix: directly as
// PDF, through a conversion to a temporary PDF, or as form data for a PDF it names. AfterOpenFile
// then restores a stored view or applies the default one, and the view commands act on the current
// tab. Saving and closing keep a guarded pointer to their tab across dialogs, because another tab
// may become current meanwhile. A file lock is taken on opening, moves when Save As changes the
// path, and is released on closing.
void LogToMainWindow(const QString& text) {
    Logger::Instance()->Log(QStringLiteral("MainWindow"), text);
}

// The view stored for a document: its pinned entry, else its recent one.
bool StoredView(const QString& path, DocumentViewState& view) {
    // An empty path names no file, so it must not match an entry whose own path is empty.
    if (path.isEmpty())
        return false;
    QList<DocumentViewState> pinned, recent;
    ReadPinnedFiles(pinned);
    ReadRecentFiles(recent);
    for (const QList<DocumentViewState>* list : {&pinned, &recent}) {
        for (const DocumentViewState& entry : *list) {
            if (entry.path != path)
                continue;
            view = entry;
            // Only the view is handed out; the path and the pin mark belong to the list entry and
            // are cleared. When nothing matches, the caller's view stays untouched.
            view.version = 2;
            view.path.clear();
            view.pinned = false;
            return true;
        }
    }
    return false;
}

// A function-local static is built on first use, so the prompt can be set before a window exists
// and is shared by all windows. It starts empty, and the callers test it before calling it.
MainWindow::PasswordPrompt& PromptHolder() {
    static MainWindow::PasswordPrompt prompt;
    return prompt;
}

// While this is empty, OpenConverted treats an XPS file like one whose conversion failed.
MainWindow::XpsConverter& XpsConverterHolder() {
    static MainWindow::XpsConverter converter;
    return converter;
}

MainWindow::TiffConverter& TiffConverterHolder() {
    static MainWindow::TiffConverter converter;
    return converter;
}

// A fresh, exclusively created target for a conversion in the user's private temporary folder;
// its name is one the start-up and exit clean-up removes. Empty when none could be made.
QString ConversionTarget() {
    const QString folder = PrivateTempFolder();
    // There is no fallback to another folder: OpenConverted takes the empty name as a failed
    // conversion.
    if (folder.isEmpty())
        return QString();
    QTemporaryFile file(folder + QStringLiteral("/jxv_tmp_conv_XXXXXX.pdf"));
    // The converter writes to this file by name after the object here is gone, so it must outlive
    // it. From here on, removing it is the caller's duty.
    file.setAutoRemove(false);
    return file.open() ? file.fileName() : QString();
}

// Why a file could not be opened, from the file itself and the engine's load code (0 when the
// engine was not asked).
QString OpenFailureReason(const QString& path, int code) {
    const QFileInfo info(path);
    // The file itself is examined before the code is, so the plainest cause wins: a missing file
    // is reported as missing even if code is 3.
    if (!info.exists())
        return MainWindow::tr("The file does not exist.");
    QFile file(path);
    // A folder exists but is not a file, and a file without read permission fails at open; both
    // get the same text.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return MainWindow::tr("The file cannot be read.");
    if (info.size() == 0)
        return MainWindow::tr("The file is empty.");
    // Leading bytes before the signature are accepted, but all five characters must lie within the
    // first 1024 bytes, so offset 1019 is the last at which it can start.
    if (!file.read(1024).contains("%PDF-"))
        return MainWindow::tr("The file is not a PDF document.");
    // Code 4 is not listed because OpenPdf deals with passwords before it asks for a reason. An
    // unlisted code gives an empty reason, and OpenErrorText then shows the path alone.
    switch (code) {
    case 2:
        return MainWindow::tr("The file cannot be read.");
    case 3:
        return MainWindow::tr("The file is damaged beyond repair.");
    case 5:
        return MainWindow::tr("The file is encrypted in a way this program does not support.");
    case 6:
        return MainWindow::tr("The document's pages cannot be read.");
    default:
        return QString();
    }
}

// Whether a file the engine refused for its security handler names the public-key handler, whose
// documents open with a certificate the user lacks; any other handler is one the program does not
// know. The encryption dictionary is never compressed into an object stream, and lies near the
// start (linearised files) or near the end (the trailer) of the file.
bool NamesCertificateHandler(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 window = 1 << 20;
    QByteArray bytes = file.read(window);
    // A file of up to 1 MiB was read whole above. At 1.5 MiB the second read starts at max(1, 0.5)
    // = 1 MiB and adds the rest, with nothing read twice; at 10 MiB it starts at 9 MiB and the
    // middle is not searched.
    if (file.size() > window && file.seek(std::max(window, file.size() - window)))
        bytes += file.read(window);
    return bytes.contains("/Adobe.PubSec");
}

// The default code 0 serves files refused by their suffix, before the engine has seen them. The
// reason, if there is one, follows the path after a blank line.
QString OpenErrorText(const QString& path, int code = 0) {
    const QString reason = OpenFailureReason(path, code);
    return MainWindow::tr("There was an error opening the document!") + QStringLiteral("\n\n") + path +
           QStringLiteral("\n") + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason);
}

}  // namespace

// The prompt applies to all windows. Setting an empty function turns the asking off, and OpenPdf
// then gives up when a password is missing or wrong.
void MainWindow::SetPasswordPrompt(PasswordPrompt prompt) {
    PromptHolder() = std::move(prompt);
}

// False covers both a prompt that was never set and one that returned false, so callers need not
// tell the two apart.
bool MainWindow::PasswordPromptFor(QWidget* parent, const QString& path, QString& password) {
    return PromptHolder() && PromptHolder()(parent, path, password);
}

// The converter receives the source path and the target path and must return 0 for success. The
// target already exists as an empty file when it is called, so it has to be written over, not
// created.
void MainWindow::SetXpsConverter(XpsConverter converter) {
    XpsConverterHolder() = std::move(converter);
}

void MainWindow::SetTiffConverter(TiffConverter converter) {
    TiffConverterHolder() = std::move(converter);
}

// Only the last suffix is dropped: /docs/report.v2.pdf gives /docs/report.v2_backup.pdf. An empty
// folder means beside the source. The name carries no counter, so a document has one backup, which
// the next save replaces.
QString MainWindow::BackupFilePath(const QString& path, const QString& folder) {
    const QFileInfo info(path);
    const QString dir = folder.isEmpty() ? info.absolutePath() : folder;
    return QDir(dir).filePath(info.completeBaseName() + QStringLiteral("_backup.pdf"));
}

// ---- opening -------------------------------------------------------------------------------------

bool MainWindow::IsDocumentOpen(const QString& path) {
    for (int i = 0; i < m_docTab->count(); ++i) {
        if (m_docTab->GetTabFilePath(i) == path) {
            // Asking has an effect: the tab found becomes current. OpenFdf and ShowOpenDialog rely
            // on this when they go on with the current document.
            m_docTab->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// The suffix alone chooses the road, compared in lower case, so Report.PDF goes to OpenPdf. The
// password is of use only there; the other roads do not receive it.
bool MainWindow::OpenDocumentBySuffix(const QString& path, const QString& password) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xps"))
        return OpenXps(path);
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return OpenTiff(path);
    if (suffix == QLatin1String("fdf"))
        return OpenFdf(path);
    // This also catches a name without a suffix. The content is read only to word the message, so
    // a PDF named notes.txt is refused as well.
    if (suffix != QLatin1String("pdf")) {
        ShowWarningMessageBox(OpenErrorText(path), this);
        return false;
    }
    return OpenPdf(path, password);
}

bool MainWindow::OpenPdf(const QString& path, const QString& password) {
    // Remembers whether this call took the lock, so that a failed opening gives back only its own.
    bool locked = false;
    // A file held by another instance is still opened; it is only marked here, and the user is
    // told once the document is in its tab.
    if (m_fileLocker->IsLockedByOtherInstance(path))
        m_fileLocker->MarkLockedByOther(path);
    else
        locked = m_fileLocker->Lock(path);
    // The result is 0 for success and 4 for a missing or wrong password; other values are
    // explained by OpenFailureReason.
    const int err = m_docTab->OpenDocument(path, password, QString());
    if (err == 0) {
        // The lock is asked about again because Lock may have failed above. The report comes only
        // after a successful opening, so a file that cannot be opened gives one message and not
        // two.
        if (!locked && m_fileLocker->IsLockedByOtherInstance(path))
            FileErrorNotifier().ReportLockedByOtherInstance(path);
        m_openFilePath = QFileInfo(path).absolutePath();
        AddRecentFolder(m_openFilePath);
        return true;
    }
    // The lock is returned before the password is asked for, since the retry below goes through
    // the whole function and takes it anew.
    if (locked)
        m_fileLocker->Unlock(path);
    if (err == 4) {
        // A password was given and refused: say so before asking again.
        if (!password.isEmpty())
            ShowWarningMessageBox(tr("The password is incorrect. Please try again."), this);
        QString typed;
        // Each retry is a new call with the typed password. The question therefore repeats until a
        // password fits, the prompt is left, or nothing is typed; in the last two cases no further
        // error box appears.
        if (PromptHolder() && PromptHolder()(this, path, typed) && !typed.isEmpty())
            return OpenPdf(path, typed);
        return false;
    }
    // Code 5 alone does not tell which security handler was refused, so the file is searched
    // before the certificate message is chosen. Other handlers get the general text below.
    if (err == 5 && NamesCertificateHandler(path)) {
        ShowWarningMessageBox(tr("You do not have access right to this encrypted document.") + QStringLiteral("\n") +
                                  tr("It is encrypted with certificate absent from your system."),
                              this);
        return false;
    }
    ShowWarningMessageBox(OpenErrorText(path, err), this);
    return false;
}

bool MainWindow::OpenXps(const QString& path) {
    return OpenConverted(path, XpsConverterHolder());
}

bool MainWindow::OpenTiff(const QString& path) {
    return OpenConverted(path, TiffConverterHolder());
}

// Both image-like formats share this road: make a target, convert into it, open it, then give the
// tab the source path. The chain of conditions stops at the first failure, and every failure ends
// in the same clean-up and message.
bool MainWindow::OpenConverted(const QString& path, const std::function<int(const QString&, const QString&)>& convert) {
    const QString target = ConversionTarget();
    // The tab shows the source file's name; saving it writes a PDF file beside the source.
    if (!target.isEmpty() && convert && convert(path, target) == 0 &&
        m_docTab->OpenDocument(target, QString(), path) == 0) {
        // The converted file is the tab's own: it goes with the tab, whichever road closes it
        // (the window's end included). A tab moved or duplicated converts its source anew.
        if (QTabPage* tab = m_docTab->CurrentPage())
            connect(tab, &QObject::destroyed, [target]() { QFile::remove(target); });
        // The tab now carries the source path. A plain save of scan.tif therefore reaches
        // SaveDocument with the suffix tif and becomes a Save As that suggests scan.pdf.
        m_docTab->SetCurrentDocumentPath(path, true);
        m_openFilePath = QFileInfo(path).absolutePath();
        AddRecentFolder(m_openFilePath);
        return true;
    }
    // ConversionTarget has already created the file, so it would stay behind after a failed
    // conversion or opening. The removal tied to the tab is connected only on success.
    if (!target.isEmpty())
        QFile::remove(target);
    ShowWarningMessageBox(tr("There was an error opening the document !") + QStringLiteral("\n\n") + path, this);
    return false;
}

// An FDF file is not shown by itself: the PDF it names is opened or brought forward, and the data
// is imported into that. False does not mean that nothing happened, because the road through the
// named file returns it after an import too; true comes only from the browse dialog.
bool MainWindow::OpenFdf(const QString& path) {
    QString target;
    {
        // The inner block frees the parsed file before ImportFormData reads the same path again.
        const std::unique_ptr<CFDF_Document> fdf =
            CFDF_Document::ParseFile(CFX_WideString::FromUTF8(CFX_ByteString::FromQStringUTF8(path)));
        if (!fdf)
            return false;
        target = fdf->GetFilePath().UTF8Encode().ToQStringUTF8();
    }
    // Kept for the question below, which shows the path as the FDF file gives it and not the one
    // tried next.
    const QString named = target;
    // A named path that does not exist here is tried beside the FDF file. For /in/form.fdf naming
    // C:\work\form.pdf, the backslashes become slashes, so that fileName finds form.pdf on every
    // platform, and /in/form.pdf is the next candidate.
    if (!target.isEmpty() && !QFileInfo::exists(target))
        target = QFileInfo(path).absolutePath() + QLatin1Char('/') +
                 QFileInfo(QString(target).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (!target.isEmpty() && QFileInfo::exists(target)) {
        // A target that is already open takes the data in its own tab, even when the setting
        // allows a document to be opened twice.
        if (IsDocumentOpen(target)) {
            if (QPDFDocument* doc = CurrentDocument())
                doc->ImportFormData(path);
        } else if (OpenPdf(target, QString())) {
            // The -1 means that no page was asked for, so a stored view may apply. The view is set
            // up before the data goes in.
            AfterOpenFile(target, -1);
            if (QPDFDocument* doc = CurrentDocument())
                doc->ImportFormData(path);
        } else {
            ShowWarningMessageBox(tr("There was an error opening the document !") + QStringLiteral("\n\n") + path,
                                  this);
        }
        return false;
    }
    // Reached when the FDF file names no target, or when it lies neither at the named place nor
    // beside the FDF file.
    QMessageBox box(QMessageBox::Warning, QLatin1String(Pardeel::kProductName),
                    tr("The file you are attempting to open contains comments or form data that are supposed to be "
                       "placed on") +
                        QStringLiteral("\n") + named + QStringLiteral("\n\n") + tr("This document cannot be found.") +
                        QStringLiteral("\n") + tr("Would you like to browse and attempt to locate this document?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The document chosen need not bear the name in the FDF file: the data goes into whichever
    // document is current once the dialog has done its work.
    if (box.exec() == QMessageBox::Yes && ShowOpenDialog()) {
        if (QPDFDocument* doc = CurrentDocument())
            doc->ImportFormData(path);
        return true;
    }
    return false;
}

void MainWindow::AddRecentFolder(const QString& folder) {
    // Folders keep the order of their first use and appear once. ShowOpenDialog offers the list as
    // its history.
    if (!folder.isEmpty() && !m_recentFolders.contains(folder))
        m_recentFolders.append(folder);
}

void MainWindow::AfterOpenFile(const QString& path, int page) {
    LogToMainWindow(QStringLiteral("After open file: ") + path);
    // A page asked for is where the document opens; otherwise the view it was left in.
    DocumentViewState stored;
    QTabPage* tab = m_docTab->CurrentPage();
    // Page 0 counts as a page asked for; only a negative number lets the stored view in. The
    // lookup goes by the tab's own path and is skipped when the restore setting is off.
    const bool found = tab && page < 0 && m_restoreLastSessionFiles && StoredView(tab->GetFilePath(), stored);
    // The panel width is the tab's present one; the rest of the view comes from the stored entry.
    if (found)
        stored.collapsedPanelWidth = tab->CollapsedPanelWidth();
    LogToMainWindow(QStringLiteral("Is open: ") + QString::number(found ? 1 : 0));
    ShowOpenedView(page, found ? &stored : nullptr);
}

// For callers that bring the view along: neither the restore setting nor the stored lists are
// consulted.
void MainWindow::AfterOpenFile(const QString& path, const DocumentViewState& view) {
    LogToMainWindow(QStringLiteral("After open file: ") + path);
    ShowOpenedView(-1, &view);
}

void MainWindow::ShowOpenedView(int page, const DocumentViewState* view) {
    PageStateHold hold(this);
    if (QTabPage* tab = m_docTab->CurrentPage()) {
        if (view) {
            // The place the view asks for holds while the page view is still hidden: the
            // document puts it back once the view shows. The open action may not move it.
            const int index = m_docTab->currentIndex();
            m_docTab->ApplyViewState(index, *view);
            m_docTab->RunOpenAction(index, true);
        } else {
            GlobalSettings* settings = GlobalSettings::Instance();
            // The opening zoom: the user's choice when one was made; otherwise the view the
            // document asks for, and the width of the view for a document that asks for none.
            int zoomSetting = GlobalSettings::GetDefaultPageZoom(settings);
            if (!settings->Contains(QStringLiteral("default PageZoom")) && tab->HasOpenDestinationView())
                zoomSetting = 0;
            tab->ApplyInitialView(GlobalSettings::GetDefaultPageNavigation(settings), zoomSetting,
                                  GlobalSettings::GetDefaultPageLayout(settings),
                                  GlobalSettings::GetContinuousByDefault(settings), page);
            QPDFDocument* doc = tab->Document();
            if (doc && doc->IsFullScreenMode() && !m_disableFullScreenMode) {
                ui->actionFull_Screen->setChecked(true);
                on_actionFull_Screen_triggered();
            } else if (doc) {
                HideBarsForDocument(tab);
            }
        }
    }
    UpdateFilesHistory();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

// The tab must have a document, since it is used without a test; ShowOpenedView checks that before
// the call.
void MainWindow::HideBarsForDocument(QTabPage* tab) {
    QPDFDocument* doc = tab->Document();
    if (doc->IsHideToolbar() && !m_toolbarsHiddenByDocument) {
        // Once: the toolbars the user brings back stay for the documents that follow. The state
        // stored is the one they come back to.
        m_toolbarsHiddenByDocument = true;
        if (!ui->actionFull_Screen->isChecked()) {
            // The order matters: saved after the hiding, the layout would record the toolbars as
            // hidden.
            GlobalSettings::SetGeometryToolBars(GlobalSettings::Instance(), saveState(0));
            if (m_preferencesHost)
                m_preferencesHost->SetToolbarsHidden(true);
            // This marks bars that are hidden at present and is cleared when they come back. The
            // once-only flag above is not cleared along with it.
            m_toolbarsHiddenNow = true;
            m_barsHiddenFor = tab;
        }
    }
    // Unlike the toolbars, the menu bar has no once-only flag, so a later document that asks for
    // it hides the bar again.
    if (doc->IsHideMenubar() && ui->menuBar->isVisible()) {
        // The View menu's Show Menu (and its key) brings it back.
        ui->actionShowMenu->setChecked(false);
        ui->menuBar->hide();
        m_menuBarHiddenNow = true;
        m_barsHiddenFor = tab;
    }
}

void MainWindow::BringBackBarsHiddenByDocument(bool leavingFullScreen) {
    // Nothing is hidden on a document's behalf, so there is nothing to undo and repeated calls do
    // no harm.
    if (!m_toolbarsHiddenNow && !m_menuBarHiddenNow)
        return;
    // The bars stay hidden while the window shows the document that hid them; full screen
    // brings back what it hid itself when it ends.
    if (!leavingFullScreen && (ui->actionFull_Screen->isChecked() ||
                               (m_barsHiddenFor && m_barsHiddenFor == m_docTab->CurrentPage())))
        return;
    if (m_toolbarsHiddenNow && m_preferencesHost)
        m_preferencesHost->SetToolbarsHidden(false);
    // Unless the user hid it again in the meantime.
    if (m_menuBarHiddenNow && !ui->actionShowMenu->isChecked()) {
        ui->actionShowMenu->setChecked(true);
        ui->menuBar->show();
    }
    // Both marks go together, so the next call returns at once until a document hides something
    // again.
    m_toolbarsHiddenNow = m_menuBarHiddenNow = false;
    m_barsHiddenFor.clear();
}

MainWindow::PageStateHold::PageStateHold(MainWindow* window) : window_(window) {
    ++window_->m_pageStateHold;
}

MainWindow::PageStateHold::~PageStateHold() {
    if (--window_->m_pageStateHold == 0 && window_->m_pageStatePending) {
        window_->m_pageStatePending = false;
        window_->changePage();
    }
}

void MainWindow::OpenFileAtPage(const QString& path, int page) {
    if (IsDocumentOpen(path) && !m_openDocTwice)
        return;
    PageStateHold hold(this);
    if (OpenDocument(path, QString()))
        AfterOpenFile(path, page);
}

bool MainWindow::ShowOpenDialog() {
    if (!QDir(m_openFilePath).exists() || m_openFilePath.isEmpty())
        m_openFilePath = DocumentsFolder();
    QFileDialog dialog(this, tr("Open File"));
    if (!m_recentFolders.isEmpty())
        dialog.setHistory(m_recentFolders);
    dialog.setNameFilter(tr("All Supported Files (*.pdf *.xps *.PDF *.XPS *.tif *.tiff *.fdf);;PDF Files (*.pdf "
                            "*.PDF);;FDF Files (*.fdf *.FDF);;XPS Files (*.xps *.XPS);;TIFF Files (*.tif "
                            "*.tiff);;All Files (*)"));
    dialog.setDirectory(m_openFilePath);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    bool result = false;
    PageStateHold hold(this);
    for (const QString& file : dialog.selectedFiles()) {
        if (file.isEmpty())
            continue;
        if (!IsDocumentOpen(file) || m_openDocTwice) {
            result = OpenDocument(file, QString());
            if (result)
                AfterOpenFile(file, -1);
        } else {
            result = true;
        }
    }
    return result;
}

void MainWindow::on_actionOpen_triggered() {
    ShowOpenDialog();
    m_docTab->ResetInteractionState();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        // An address that is not a local file gives an empty path, which is no file and is passed
        // over.
        const QString local = url.toLocalFile();
        if (QFileInfo(local).isFile()) {
            if (!m_docTab->HasDocumentPath(local))
                event->acceptProposedAction();
            // The first entry that is a file settles the whole drag: if it is already open, the
            // drag is not accepted, whatever follows it.
            return;
        }
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString local = url.toLocalFile();
        // Here every file in the list is opened, not just the first one.
        if (QFileInfo(local).isFile())
            OpenFile(local);
    }
    event->acceptProposedAction();
}

void MainWindow::UpdateFilesHistory() {
    QTabPage* tab = m_docTab->CurrentPage();
    if (tab && !tab->GetFilePath().isEmpty()) {
        QList<DocumentViewState> recent;
        QList<DocumentViewState> pinned;
        // With the setting off, the list written below is built without the earlier entries.
        // Pinned files are read in either case.
        if (m_saveRecentFiles)
            ReadRecentFiles(recent);
        ReadPinnedFiles(pinned);
        UpdateFilesHistoryLists(recent, pinned, tab->GetSessionEntry());
        WriteRecentFiles(recent, m_maxRecentFiles);
        WritePinnedFiles(pinned, m_maxPinnedFiles);
    }
    // The menu is rebuilt even when there is no tab or the tab has no path.
    BuildRecentFilesMenu();
}

// ---- view commands -------------------------------------------------------------------------------

QPDFDocument* MainWindow::CurrentDocument() const {
    QTabPage* tab = m_docTab->CurrentPage();
    // Null both without a tab and for a tab without a document, which is why the commands below
    // test the result.
    return tab ? tab->Document() : nullptr;
}

void MainWindow::on_actionFirst_Page_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->GoToFirstPage();
    // Called with or without a document, as in the other page commands, so the window is brought
    // up to date in both cases.
    changePage();
}

void MainWindow::on_actionLast_Page_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->GoToLastPage();
    changePage();
}

void MainWindow::on_actionNext_Page_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->GoToNextPage();
    changePage();
}

void MainWindow::on_actionPrevious_Page_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->GoToPreviousPage();
    changePage();
}

void MainWindow::on_actionNext_View_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->NextView();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionPrevious_View_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->PreviousView();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionGrid_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->ShowGrid(ui->actionGrid->isChecked());
}

void MainWindow::on_actionSnap_to_Grid_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetSnapToGrid(ui->actionSnap_to_Grid->isChecked());
}

void MainWindow::on_actionHighlight_Fields_triggered() {
    QTabPage* tab = m_docTab->CurrentPage();
    // HighlightFields takes no value and switches the state over. It is called only when tab and
    // action differ, since a call while they agree would set them apart.
    if (tab && tab->IsHighlightFields() != ui->actionHighlight_Fields->isChecked())
        tab->HighlightFields();
}

void MainWindow::SetCurrentZoom(double percent) {
    QPDFDocument* doc = CurrentDocument();
    // A negative zoom is refused before it can reach the tab.
    if (!doc || percent < 0)
        return;
    // The tab moves its scroll bar to where the current place lies at the new zoom.
    if (QTabPage* tab = m_docTab->CurrentPage())
        tab->SetZoom(percent);
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionZoom_In_triggered() {
    // The present zoom and the screen scale give the next step; SetCurrentZoom then applies it and
    // refreshes the window.
    if (QPDFDocument* doc = CurrentDocument())
        SetCurrentZoom(ZoomInPercent(doc->GetZoom(), m_screenScale));
}

void MainWindow::on_actionZoom_Out_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        SetCurrentZoom(ZoomOutPercent(doc->GetZoom(), m_screenScale));
}

void MainWindow::on_actionActual_Size_triggered() {
    // Zoom is relative to the screen: at a scale of 1.25, actual size is zoom 125.
    SetCurrentZoom(100 * m_screenScale);
}

void MainWindow::on_actionFit_Page_triggered() {
    // The three size actions exclude one another by hand. The marks are set before the tab
    // changes, so the refresh at the end finds them in place.
    ui->actionFit_Width->setChecked(false);
    ui->actionActual_Size->setChecked(false);
    ui->actionFit_Page->setChecked(true);
    // A tab whose document is missing is treated like no tab at all.
    if (QTabPage* tab = CurrentDocument() ? m_docTab->CurrentPage() : nullptr)
        tab->SetFitPage();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionFit_Width_triggered() {
    ui->actionFit_Page->setChecked(false);
    ui->actionActual_Size->setChecked(false);
    ui->actionFit_Width->setChecked(true);
    if (QTabPage* tab = CurrentDocument() ? m_docTab->CurrentPage() : nullptr)
        tab->SetFitWidth();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionFacing_Pages_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetFacingPages(ui->actionFacing_Pages->isChecked(), ui->actionShow_Cover_Page_During_Facing->isChecked());
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionShow_Cover_Page_During_Facing_triggered() {
    on_actionFacing_Pages_triggered();
}

void MainWindow::on_actionContinuous_triggered() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetSinglePage(!ui->actionContinuous->isChecked());
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionRotate_Clockwise_90_degrees_triggered() {
    if (QTabPage* tab = m_docTab->CurrentPage())
        tab->RotateClockwise90Degrees();
}

void MainWindow::on_actionRotate_Counterclockwise_90_degrees_triggered() {
    if (QTabPage* tab = m_docTab->CurrentPage())
        tab->RotateCounterclockwise90Degrees();
}

// ---- saving ----------------------------------------------------------------------------------------

bool MainWindow::CreateBackupFile(const QString& fileName) {
    if (WriteBackupCopy(fileName))
        return true;
    QMessageBox box(QMessageBox::Warning, QLatin1String(Pardeel::kProductName),
                    tr("The backup copy could not be written:") + QStringLiteral("\n") + BackupFilePath(fileName) +
                        QStringLiteral("\n\n") + tr("Save the document without a backup copy?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // True means that the save may go on, not that a backup exists: agreeing to save without one
    // gives it too.
    return box.exec() == QMessageBox::Yes;
}

bool MainWindow::BackupBeforeSave(const QString& fileName) {
    QPDFDocument* doc = CurrentDocument();
    // Until the save succeeds, the file on disk still holds what the redactions remove.
    // SavedRedactions clears the mark afterwards, and the next save makes a backup again.
    if (!doc || !doc->HasUnsavedRedactions())
        return CreateBackupFile(fileName);
    statusBar()->showMessage(tr("No backup copy was made: it would keep the redacted content."), 10000);
    return true;
}

// To be called only after a successful write. A failed save keeps the mark, so the next attempt
// leaves out the backup as well.
void MainWindow::SavedRedactions() {
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetUnsavedRedactions(false);
}

bool MainWindow::WriteBackupCopy(const QString& fileName) {
    // A target that does not exist yet has nothing to keep, so Save As to a new name is not held
    // up.
    if (!QFileInfo::exists(fileName))
        return true;
    QString folder;
    // The user's folder is used only if it is chosen, named, present and writable. Otherwise
    // folder stays empty and BackupFilePath puts the copy beside the document.
    if (m_destinationBackup == 1 && !m_strDestinationBackup.isEmpty()) {
        const QFileInfo dir(m_strDestinationBackup);
        if (dir.isDir() && dir.isWritable())
            folder = m_strDestinationBackup;
    }
    // The old copy is replaced only by a complete new one.
    return CopyFileSafely(fileName, BackupFilePath(fileName, folder));
}

bool MainWindow::BackToTab(const QPointer<QTabPage>& tab) {
    // The guarded pointer is null once the tab is destroyed, and indexOf gives -1 for a tab this
    // window no longer holds. In both cases the caller must stop, or it would act on another
    // document.
    const int index = tab ? m_docTab->indexOf(tab.data()) : -1;
    if (index < 0)
        return false;
    if (index != m_docTab->currentIndex())
        m_docTab->setCurrentIndex(index);
    return true;
}

bool MainWindow::KeepsSignedBytes() const {
    // A full rewrite would break the signatures; an update section keeps the signed bytes. (A
    // change that only a full save writes asked first, and its document saves in full.)
    QPDFDocument* doc = CurrentDocument();
    return doc && QDocTab::HasSignedSignatures(doc);
}

// Returns true only when the file has been written; a cancelled dialog counts as false.
// CloseCurrentTab relies on this to keep a tab whose changes were not saved.
bool MainWindow::SaveDocument(const QString& path) {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    if (m_fileLocker->IsLockedByOtherInstance(path)) {
        FileErrorNotifier().ReportLockedByOtherInstance(path);
        return false;
    }
    if (path.isEmpty())
        return SaveDocumentAs(QString(), false);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // PDF data must not overwrite the source image: /in/scan.tiff turns into a Save As that
    // suggests /in/scan.pdf.
    if (suffix == QLatin1String("xps") || suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return SaveDocumentAs(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                                  QStringLiteral(".pdf"),
                              false);
    if (m_createBackup && !BackupBeforeSave(path))
        return false;
    // The backup question may have waited while another tab became current.
    if (!BackToTab(tab))
        return false;
    // Both labels are hidden while the progress bar is in use and come back whatever the outcome,
    // so no return may stand between here and the show calls.
    m_pageLabel->hide();
    m_statusLabel->hide();
    const bool ok = m_docTab->SaveCurrentDocument(path, m_progressBar, KeepsSignedBytes());
    m_pageLabel->show();
    m_statusLabel->show();
    if (!ok) {
        // The write guard's refusal says what the file would have lost; the target is untouched.
        QPDFDocument* current = CurrentDocument();
        if (current && !current->LastSaveError().isEmpty())
            QMessageBox::warning(nullptr, tr("Save failed"), current->LastSaveError());
        else
            QMessageBox::warning(nullptr, tr("Save failed"),
                                 tr("Can't save to the file:") + path +
                                     tr("\nThe file may be read-only or used by another application."));
        return false;
    }
    SavedRedactions();
    UpdateFilesHistory();
    // canonicalPath resolves links only for a file that exists, so it is taken after the write.
    m_saveFilePath = QFileInfo(path).canonicalPath();
    SetWindowTitle(m_docTab->GetCurrentTabText());
    m_docTab->ResetInteractionState();
    return true;
}

QString MainWindow::ChooseSaveFileName(const QString& suggestedPath) {
    QString name = suggestedPath.isEmpty() ? m_docTab->GetTabFilePath(m_docTab->currentIndex()) : suggestedPath;
    // Three characters or fewer are taken as no name at all, since even the suffix with its dot
    // has four.
    if (name.size() <= 3)
        name = tr("untitled") + QStringLiteral(".pdf");
    const QFileInfo info(name);
    // Another suffix is exchanged: report.docx has 11 characters, 11 - 4 - 1 = 6 keeps report, and
    // the name becomes report.pdf. A bare report just gains the suffix, and report.PDF stays as it
    // is.
    if (info.suffix().toLower() != QLatin1String("pdf"))
        name = (info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1)) +
               QStringLiteral(".pdf");
    QString folder = m_saveFilePath;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = DocumentsFolder();
    // An absolute name brings its own folder, which overrides the last save folder and the
    // documents folder. A name such as untitled.pdf has none and falls back on those.
    if (QFileInfo(name).isAbsolute())
        folder = QFileInfo(name).absolutePath();
    QFileDialog dialog(this, UiText::SaveAs());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setNameFilter(tr("PDF Files (*.pdf)"));
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(QFileInfo(name).fileName()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString result = dialog.selectedFiles().first();
    // A typed suffix is kept and extended, unlike that of the suggested name: notes.txt becomes
    // notes.txt.pdf.
    if (result.size() > 3 && result.right(4).toLower() != QLatin1String(".pdf"))
        result += QStringLiteral(".pdf");
    return result;
}

bool MainWindow::SaveDocumentAs(const QString& suggestedPath, bool incremental) {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    // Read before the save, which may give the tab a new path; the exchange of locks at the end
    // needs the old one.
    const QString oldPath = m_docTab->GetTabFilePath(m_docTab->currentIndex());
    if (m_fileLocker->IsLockedByOtherInstance(oldPath)) {
        FileErrorNotifier().ReportLockedByOtherInstance(suggestedPath);
        return false;
    }
    const QString target = ChooseSaveFileName(suggestedPath);
    // An empty name is a cancelled dialog. The tab is checked as well, because it may have been
    // closed or left while the dialog was open.
    if (target.size() <= 3 || !BackToTab(tab))
        return false;
    // Another tab's file is written by that tab alone.
    const QString refusal = OpenFiles::RefusalText(target, CurrentDocument());
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, tr("Save failed"), refusal);
        return false;
    }
    if (m_createBackup && !BackupBeforeSave(target))
        return false;
    // The backup question is one more dialog, so the tab is checked a second time before the
    // write.
    if (!BackToTab(tab))
        return false;
    m_pageLabel->hide();
    m_statusLabel->hide();
    // Signatures turn a full save into an incremental one; a caller that asked for incremental
    // keeps it in any case.
    const bool ok = m_docTab->SaveCurrentDocument(target, m_progressBar, incremental || KeepsSignedBytes());
    m_pageLabel->show();
    m_statusLabel->show();
    if (!ok) {
        QPDFDocument* current = CurrentDocument();
        if (current && !current->LastSaveError().isEmpty())
            QMessageBox::warning(nullptr, tr("Save failed"), current->LastSaveError());
        else
            QMessageBox::warning(nullptr, tr("Save failed"), tr("Can't save to the file:") + target);
        return false;
    }
    SavedRedactions();
    m_saveFilePath = QFileInfo(target).canonicalPath();
    AddRecentFolder(m_saveFilePath);
    SetWindowTitle(m_docTab->GetCurrentTabText());
    // The lock follows the document to its new path, and only now, so a failed or cancelled Save
    // As leaves the old lock in place. Saving under the same name changes nothing.
    if (target != oldPath) {
        m_fileLocker->Release(oldPath, m_docTab->GetOpenDocumentPaths());
        if (m_fileLocker->IsEnabled())
            m_fileLocker->Lock(target);
    }
    SessionAfterDocumentChange();
    return true;
}

void MainWindow::on_actionSave_triggered() {
    // An untitled document has an empty path here, which SaveDocument turns into a Save As.
    if (SaveDocument(m_docTab->GetTabFilePath(m_docTab->currentIndex())))
        checkForOptimizeSize();
}

void MainWindow::on_actionSave_As_triggered() {
    if (SaveDocumentAs(QString(), false)) {
        // SaveDocumentAs leaves the file history to its caller, while SaveDocument updates it
        // after its own write.
        UpdateFilesHistory();
        checkForOptimizeSize();
    }
}

void MainWindow::checkForOptimizeSize() {
    // The flag asks for one more round: close the tab, open the saved file afresh and save that
    // again.
    if (!m_docTab->NeedsOptimizeSize())
        return;
    const QString path = m_docTab->GetTabFilePath(m_docTab->currentIndex());
    // Path and view are read now, because the tab they belong to is gone after the close.
    const DocumentViewState view = m_docTab->GetTabSessionEntry(m_docTab->currentIndex());
    if (CloseCurrentTab(true)) {
        // Only the document opened again is saved again; when it does not open, no other tab is.
        LogToMainWindow(QStringLiteral("Reopening after removed pages: ") + path);
        const bool reopened = !path.isEmpty() && ReopenSavedDocument(path, QString());
        if (reopened) {
            AfterOpenFile(path, -1);
            // AfterOpenFile may have applied a stored or default view, so the view of the closed
            // tab comes last and wins.
            m_docTab->ApplyViewState(m_docTab->currentIndex(), view);
        }
        m_doc_Tab_currentChanged(m_docTab->currentIndex());
        if (!reopened)
            return;
    }
    SaveDocument(m_docTab->GetTabFilePath(m_docTab->currentIndex()));
    // Cleared only after the second save; left set, it would send the next save through the same
    // round.
    m_docTab->ClearOptimizeSizeFlag();
}

// ---- closing ---------------------------------------------------------------------------------------

bool MainWindow::CloseCurrentTab(bool askToSave) {
    const QPointer<QTabPage> tab = m_docTab->CurrentPage();
    const QString path = m_docTab->GetTabFilePath(m_docTab->currentIndex());
    // With askToSave false the tab closes without a question, modified or not.
    if (askToSave && m_docTab->IsCurrentDocumentModified()) {
        QMessageBox box(nullptr);
        box.setWindowTitle(QLatin1String(Pardeel::kProductName));
        box.setText(tr("The document %s has been modified. \nDo you want to save your changes?")
                        .replace(QStringLiteral("%s"), path));
        QPushButton* save = box.addButton(UiText::Save(), QMessageBox::ActionRole);
        box.addButton(tr("Close Without Saving"), QMessageBox::ActionRole);
        QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.exec();
        // The answer is for the document the question named, whatever tab is current now.
        if (box.clickedButton() == cancel || !BackToTab(tab))
            return false;
        // A failed or cancelled save keeps the tab open. Saving may show dialogs of its own, hence
        // the second check of the tab. Close Without Saving passes both tests and goes on below.
        if (box.clickedButton() == save && (!SaveDocument(path) || !BackToTab(tab)))
            return false;
    }
    // The closing action waits until nothing can cancel the close any more, but runs while the
    // document still exists.
    m_docTab->RunDocumentAction(kWillCloseTrigger);
    // The history entry is read from the current tab, so it must be written before the tab goes.
    UpdateFilesHistory();
    ClearObjectClipboard();
    m_docTab->CloseCurrentTab();
    // The open paths are asked for after the close, so the closed tab no longer counts among them,
    // while a second tab on the same file does.
    m_fileLocker->Release(path, m_docTab->GetOpenDocumentPaths());
    BuildRecentFilesMenu();
    return true;
}

void MainWindow::CloseRequested(int index, bool save) {
    if (index < 0 || index >= m_docTab->count())
        return;
    // Works out where the tab now in front will be afterwards. With tab 3 current and tab 1
    // closed, it moves to index 2; with tab 1 current and tab 3 closed, it stays at 1. If the
    // current tab itself is closed, -1 leaves the choice of the next one to the tab widget.
    int previous = m_docTab->currentIndex();
    if (previous == index)
        previous = -1;
    else if (index < previous)
        --previous;
    m_docTab->ResetInteractionState();
    // CloseCurrentTab knows only the current tab, so the requested one has to be brought forward
    // first.
    m_docTab->setCurrentIndex(index);
    if (!CloseCurrentTab(save))
        return;
    SessionAfterDocumentChange();
    if (m_docTab->count() == 0)
        changePage();
    else if (previous >= 0)
        m_docTab->setCurrentIndex(previous);
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
}

void MainWindow::on_actionClose_triggered() {
    if (CloseCurrentTab(true) && m_docTab->count() == 0)
        changePage();
    // This runs after a cancelled close too, since the question may have switched tabs.
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
    m_docTab->ResetInteractionState();
}
