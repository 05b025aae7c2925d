#include "tabs/qdoctab.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>

#include <cstdio>

#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "tabs/decorationdialogrunner.h"
#include "tabs/abstractstartpage.h"
#include "tabs/autosavemanager.h"
#include "model/filelocker.h"
#include "tabs/fileerrornotifier.h"
#include "tabs/qtabpage.h"
#include "tabs/recentfiles.h"
#include "platform/system/openfiles.h"
#include "platform/system/safefile.h"

QDocTab::QDocTab(QWidget* parent, QLabel* statusLabel)
    : QTabWidget(parent), fileLocker_(FileLocker::Instance()), statusLabel_(statusLabel) {
    autosave_ = new AutosaveManager(parent ? static_cast<QObject*>(parent) : this);
    connect(autosave_, &AutosaveManager::AutosaveSignalToDocTab, this, &QDocTab::AutosaveRequestReceived);
    InstallTopTabBar();
    setTabsClosable(true);
    setContentsMargins(0, 0, 0, 0);
    setMovable(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    connect(tabBar(), &QTabBar::tabCloseRequested, this, qOverload<int>(&QDocTab::TabCloseRequested));
    connect(this, &QTabWidget::currentChanged, this, &QDocTab::CurrentChanged);

    struct Entry {
        const char* text;
        void (QDocTab::*slot)();
    };
    const Entry entries[] = {
        {QT_TR_NOOP("Duplicate tab"), &QDocTab::DuplicateTab},
        {QT_TR_NOOP("Rename tab"), &QDocTab::RenameTab},
        {QT_TR_NOOP("Close"), qOverload<>(&QDocTab::TabCloseRequested)},
        {QT_TR_NOOP("Close All"), &QDocTab::TabCloseAllRequested},
        {QT_TR_NOOP("Close All Other Tabs"), &QDocTab::TabCloseAllOtherRequested},
        {QT_TR_NOOP("Close All Tabs to the Right"), &QDocTab::TabCloseRightRequested},
        {nullptr, &QDocTab::TabSaveRequested},
        {nullptr, &QDocTab::TabSaveAsRequested},
        {QT_TR_NOOP("Move to New Window"), &QDocTab::TabOpenInNewWindow},
    };
    int index = 0;
    for (const Entry& entry : entries) {
        QString text = entry.text ? tr(entry.text) : index == 6 ? UiText::Save() : UiText::SaveAs();
        auto* action = new QAction(text, this);
        if (entry.slot)
            connect(action, &QAction::triggered, this, entry.slot);
        contextActions_.append(action);
        ++index;
    }
    duplicateAction_ = contextActions_.at(0);
    closeRightAction_ = contextActions_.at(5);

    showStartPage_ = GlobalSettings::GetShowStartPage(GlobalSettings::Instance());
    autosave_->ReloadSettings();
    setAcceptDrops(true);
}

QDocTab::~QDocTab() = default;

void QDocTab::SetStartPage(AbstractStartPage* page) {
    delete startPage_;
    startPage_ = page;
    if (!page)
        return;
    page->setParent(this);
    static_cast<QGridLayout*>(layout())->addWidget(page, 0, 0);
    connect(page, &AbstractStartPage::NewFile, this, &QDocTab::signalNewFile);
    connect(page, &AbstractStartPage::NewFromFiles, this, &QDocTab::signalNewFromFiles);
    connect(page, &AbstractStartPage::NewFromScanner, this, &QDocTab::signalNewFromScanner);
    connect(page, &AbstractStartPage::OpenFileDialog, this, &QDocTab::signalOpenFileDialog);
    connect(page, &AbstractStartPage::OpenFile, this, &QDocTab::SignalOpenFile);
    connect(page, &AbstractStartPage::OpenSettingsDialog, this, &QDocTab::signalOpenSettingsDialog);
    connect(page, &AbstractStartPage::OpenHelp, this, &QDocTab::signalOpenHelp);
    connect(page, &AbstractStartPage::menuClear_triggered, this, &QDocTab::menuClear_triggered);
    connect(page, &AbstractStartPage::update_recent_files_history_t_triggered, this,
            &QDocTab::update_recent_files_history_t_triggered);
    page->ApplyTheme(dark_);
    ApplyStartPageRule();
}

bool QDocTab::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked && !startPage_ && startPageMaker_)
        ApplyStartPageRule();
    return QTabWidget::event(event);
}

void QDocTab::SetStartPageMaker(StartPageMaker maker) {
    startPageMaker_ = std::move(maker);
}

void QDocTab::SetStartPageLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>& pinned) {
    if (startPage_) {
        startPage_->SetLists(recent, pinned);
    } else if (startPageMaker_) {
        startRecent_ = recent;
        startPinned_ = pinned;
    }
}

void QDocTab::ApplyTheme(bool dark) {
    dark_ = dark;
    if (startPage_)
        startPage_->ApplyTheme(dark);
}

bool QDocTab::IsStartPageShown() const {
    return startPage_ && !startPage_->isHidden();
}

void QDocTab::ApplyStartPageRule() {
    const bool show = count() < 1 && showStartPage_;
    if (!startPage_ && show && startPageMaker_) {
        // SetStartPage applies this rule again, with the page made.
        AbstractStartPage* page = startPageMaker_(this);
        startPageMaker_ = nullptr;
        page->SetLists(startRecent_, startPinned_);
        startRecent_.clear();
        startPinned_.clear();
        SetStartPage(page);
        return;
    }
    if (!startPage_)
        return;
    startPage_->setVisible(show);
    if (show)
        startPage_->raise();
}

void QDocTab::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    if (startPage_)
        startPage_->setGeometry(rect());
}

QTabPage* QDocTab::PageAt(int index) const {
    return qobject_cast<QTabPage*>(widget(index));
}

QTabPage* QDocTab::CurrentPage() const {
    return PageAt(currentIndex());
}

QString QDocTab::GetTabFilePath(int index) const {
    QTabPage* page = PageAt(index);
    return page ? page->GetFilePath() : QString();
}

bool QDocTab::HasDocumentPath(const QString& path) const {
    for (int i = 0; i < count(); ++i)
        if (GetTabFilePath(i) == path)
            return true;
    return false;
}

QStringList QDocTab::GetOpenDocumentPaths() const {
    QStringList paths;
    for (int i = 0; i < count(); ++i)
        if (!GetTabFilePath(i).isEmpty())
            paths << GetTabFilePath(i);
    return paths;
}

QString QDocTab::GetCurrentTabText() const {
    return currentIndex() >= 0 ? tabText(currentIndex()) : QString();
}

void QDocTab::SetTabTitle(int index, const QString& text) {
    setTabText(index, text);
    // The tab's text may be shortened: its tooltip names the whole file.
    const QString path = GetTabFilePath(index);
    setTabToolTip(index, path.isEmpty() ? text : QDir::toNativeSeparators(path));
}

DocumentViewState QDocTab::GetTabSessionEntry(int index) const {
    if (QTabPage* page = PageAt(index))
        return page->GetSessionEntry();
    return DocumentViewState();
}

int QDocTab::AddPage(QTabPage* page, const QString& title) {
    opening_ = true;
    if (!fonts_.IsNull())
        page->SetFontLists(fonts_);
    ApplyPageViewSettings(page);
    if (pageOutfitter_)
        pageOutfitter_(page);
    const int index = addTab(page, title);
    setCurrentIndex(index);
    SetTabTitle(index, title);
    connect(page, &QTabPage::changePage, this, &QDocTab::ChangePage);
    connect(page, &QTabPage::changeDoc, this, &QDocTab::ChangeDoc);
    connect(page, &QTabPage::changeShapes, this, &QDocTab::ChangeShapes);
    connect(page, &QTabPage::showStatusBarMessage, this, &QDocTab::ShowStatusBarMessage);
    connect(page, &QTabPage::changeSettings, this, &QDocTab::ChangeSettings);
    connect(page, &QTabPage::signalSaveAs, this, &QDocTab::signalSaveAs);
    connect(page, &QTabPage::signalPrint, this, &QDocTab::signalPrint);
    connect(page, &QTabPage::docPrint, this, &QDocTab::docPrint);
    connect(page, &QTabPage::showSignatureDialog, this, &QDocTab::showSignatureDialog);
    connect(page, &QTabPage::pageLayoutRequested, this, &QDocTab::pageLayoutRequested);
    connect(page, &QTabPage::documentPropertiesRequested, this, &QDocTab::documentPropertiesRequested);
    connect(page, &QTabPage::openSettings, this, &QDocTab::openSettings);
    // Closing a tab or opening another document waits until the request that asked for it is over.
    connect(page, &QTabPage::openDocument, this, &QDocTab::openDocument, Qt::QueuedConnection);
    connect(
        page, &QTabPage::signalClose, this,
        [this, page] {
            const int at = indexOf(page);
            if (at >= 0)
                emit closeRequested(at, true);
        },
        Qt::QueuedConnection);
    opening_ = false;
    ApplyStartPageRule();
    return index;
}

void QDocTab::ChangeSettings() {
    for (int i = 0; i < count(); ++i)
        if (QTabPage* page = PageAt(i))
            page->Document()->ApplySettings();
}

void QDocTab::SetDocumentOptions(bool javaScript, bool javaScriptConsole, int dpi) {
    javaScript_ = javaScript;
    javaScriptConsole_ = javaScriptConsole;
    dpi_ = dpi;
    // A changed resolution holds for the open documents too, each keeping the zoom percentage
    // (or the fit) it shows.
    for (int i = 0; i < count(); ++i) {
        QTabPage* page = PageAt(i);
        QPDFDocument* doc = page ? page->Document() : nullptr;
        if (!doc || doc->Resolution() <= 0)
            continue;
        const double wanted = dpi > 0 ? dpi : doc->logicalDpiX();
        if (qFuzzyCompare(doc->Resolution(), wanted))
            continue;
        const double percent = doc->GetZoom() * 72.0 / doc->Resolution() * 100.0;
        const bool fit = doc->IsFitWidth() || doc->IsFitPage();
        doc->SetResolution(dpi);
        if (!fit)
            doc->SetZoomPercent(percent);
        doc->RecalcLayout();
    }
}

void QDocTab::ApplyJavaScriptOptions(bool javaScript, bool javaScriptConsole) {
    javaScript_ = javaScript;
    javaScriptConsole_ = javaScriptConsole;
    for (int i = 0; i < count(); ++i)
        if (QTabPage* page = PageAt(i))
            page->Document()->SetFormFillOptions(javaScript, javaScriptConsole);
}

void QDocTab::SetFontList(FontListHandle fonts) {
    fonts_ = fonts;
    for (int i = 0; i < count(); ++i)
        if (QTabPage* page = PageAt(i))
            page->SetFontLists(fonts);
}

void QDocTab::SetPageViewSettings(const PageViewSettings& settings) {
    pageViewSettings_ = std::make_unique<PageViewSettings>(settings);
    for (int i = 0; i < count(); ++i)
        if (QTabPage* page = PageAt(i))
            ApplyPageViewSettings(page);
}

void QDocTab::ApplyPageViewSettings(QTabPage* page) const {
    QPDFDocument* doc = page ? page->Document() : nullptr;
    if (!pageViewSettings_ || !doc)
        return;
    const PageViewSettings& s = *pageViewSettings_;
    doc->SetReplaceColors(s.paper, s.ink, s.replaceColours);
    doc->SetAntialiasing(s.smoothText, s.smoothImages, s.smoothPaths);
    doc->SetSelectedItemHover(s.selectedItemHover);
    doc->SetMouseMoveTime(s.mouseMoveTime);
    doc->SetScrollSettings(s.scrollStep, s.scrollWithoutDelay);
    page->SetWheelZoomEnabled(s.wheelZoom);
    page->SetFormsBannerEnabled(s.formsBanner);
    doc->ShowGrid(s.showGrid);
    doc->SetSnapToGrid(s.snapToGrid);
    doc->RepaintAllPages();
}

void QDocTab::Undo() {
    if (QTabPage* page = CurrentPage())
        page->Undo();
}

void QDocTab::KeyPressed(QKeyEvent* event) {
    if (QTabPage* page = CurrentPage())
        page->KeyPressed(event);
}

void QDocTab::KeyReleased(QKeyEvent* event) {
    if (QTabPage* page = CurrentPage())
        page->KeyReleased(event);
}

int QDocTab::NewDocument(int count, float width, float height, const CFX_FloatRect& contentBox) {
    auto* page = new QTabPage(this, javaScript_, javaScriptConsole_, dpi_);
    page->hide();
    const int result = page->Document()->CreateNewDocument(count, width, height, contentBox);
    if (result != 0) {
        delete page;
        return result;
    }
    AddPage(page, tr("untitled"));
    page->Document()->SetModified(true);
    page->Document()->RecalcLayout();
    // Autosaved into the save folder under a new name, which the tab keeps from then on.
    if (QFileInfo(UntitledAutosaveFolder()).isWritable())
        autosave_->AddDocument(page);
    emit currentChanged(currentIndex());
    return 0;
}

int QDocTab::OpenDocument(const QString& path, const QString& password, const QString& title) {
    auto* page = new QTabPage(this, javaScript_, javaScriptConsole_, dpi_);
    page->hide();
    if (pageViewSettings_)
        page->SetFormsBannerEnabled(pageViewSettings_->formsBanner);
    const int result = page->OpenFile(path, password);
    if (result != 0) {
        delete page;
        return result;
    }
    AddPage(page, title.isEmpty() ? page->GetDisplayTitle() : QFileInfo(title).fileName());
    page->Document()->RecalcLayout();
    if (QFileInfo(path).isWritable())
        autosave_->AddDocument(page);
    emit currentChanged(currentIndex());
    return 0;
}

void QDocTab::RunDocumentAction(int trigger) {
    if (QTabPage* page = CurrentPage())
        page->RunDocumentAction(trigger);
}

bool QDocTab::SaveCurrentDocument(const QString& path, QProgressBar* progress, bool incremental) {
    QTabPage* page = CurrentPage();
    if (!page)
        return false;
    page->RunDocumentAction(kWillSaveTrigger);
    if (!page->Save(path, progress, incremental))
        return false;
    page->RunDocumentAction(kDidSaveTrigger);
    RefreshCurrentTitle();
    autosave_->AddDocument(page);
    emit saveComplete();
    return true;
}

bool QDocTab::IsCurrentDocumentModified(bool pagesOnly) const {
    QTabPage* page = CurrentPage();
    return page && page->IsModified(pagesOnly);
}

bool QDocTab::NeedsOptimizeSize() const {
    QTabPage* page = CurrentPage();
    return page && page->IsOptimizeSizeFlag();
}

void QDocTab::ClearOptimizeSizeFlag() {
    if (QTabPage* page = CurrentPage())
        page->ClearOptimizeSizeFlag();
}

void QDocTab::SetCurrentDocumentPath(const QString& path, bool keepTitle) {
    QTabPage* page = CurrentPage();
    if (!page)
        return;
    page->SetFilePath(path);
    if (!keepTitle)
        RefreshCurrentTitle();
}

void QDocTab::RefreshCurrentTitle() {
    QTabPage* page = CurrentPage();
    if (!page)
        return;
    SetTabTitle(currentIndex(), page->GetDisplayTitle());
    emit changePageTitle();
}

void QDocTab::CloseCurrentTab() {
    const int index = currentIndex();
    if (index >= 0) {
        QWidget* page = widget(index);
        autosave_->RemoveDocument(page);
        removeTab(index);
        delete page;
    }
    ApplyStartPageRule();
}

void QDocTab::ResetInteractionState() {
    for (int i = 0; i < count(); ++i)
        if (QTabPage* page = PageAt(i))
            page->ResetInteractionState();
}

void QDocTab::SetEditMode(int mode) {
    if (mode == editMode_)
        return;
    editMode_ = mode;
}

bool QDocTab::MarkModified() {
    const int index = currentIndex();
    QTabPage* page = CurrentPage();
    if (!page)
        return false;
    const QString text = tabText(index);
    if (text.size() > 1 && !text.startsWith(QLatin1Char('*')) && page->IsModified(false)) {
        SetTabTitle(index, QLatin1Char('*') + text);
        return true;
    }
    return false;
}

void QDocTab::ChangeDoc() {
    if (MarkModified())
        emit changePageTitle();
    emit currentChanged(currentIndex());
}

void QDocTab::ChangePage() {
    if (MarkModified())
        emit changePageTitle();
    emit changePage();
}

void QDocTab::ChangeShapes() {
    if (MarkModified())
        emit changePageTitle();
    emit changeShapes();
}

void QDocTab::CurrentChanged(int index) {
    Q_UNUSED(index);
    if (opening_)
        return;
    closeRightAction_->setEnabled(count() != currentIndex() + 1);
    ApplyStartPageRule();
}

void QDocTab::SignalOpenFile(const QString& fileName) {
    emit signalOpenFile(fileName);
    CurrentChanged(currentIndex());
}

void QDocTab::TabCloseRequested() {
    emit closeRequested(currentIndex(), true);
}

void QDocTab::TabCloseRequested(int index) {
    emit closeRequested(index, true);
}

void QDocTab::TabCloseAllRequested() {
    for (int i = count() - 1; i >= 0; --i)
        emit closeRequested(i, true);
}

void QDocTab::TabCloseRightRequested() {
    for (int i = count() - 1; i > currentIndex(); --i)
        emit closeRequested(i, true);
}

void QDocTab::TabCloseAllOtherRequested() {
    QTabPage* kept = CurrentPage();
    if (!kept)
        return;
    TabCloseRightRequested();
    // Each tab left of the kept one is asked about once, leftmost first; a refused one stays
    // to the left and is skipped from then on.
    int asked = 0;
    while (asked < count() && widget(asked) != kept) {
        const int before = count();
        emit closeRequested(asked, true);
        if (count() == before)
            ++asked;
    }
}

void QDocTab::TabOpenInNewWindowSlot(const QString& fileName) {
    const QString path = fileName.isEmpty() ? GetTabFilePath(currentIndex()) : fileName;
    GlobalSettings::SetOpenInNewWindow(GlobalSettings::Instance(), path);
    GlobalSettings::Sync();
    emit openInNewWindow();
}

void QDocTab::mousePressEvent(QMouseEvent* event) {
    QTabWidget::mousePressEvent(event);
    int hit = -1;
    for (int i = 0; i < count(); ++i) {
        if (tabBar()->tabRect(i).contains(tabBar()->mapFrom(this, event->pos()))) {
            hit = i;
            break;
        }
    }
    if (hit < 0 || event->button() != Qt::RightButton)
        return;
    setCurrentIndex(hit);
    UpdateContextActions();
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    for (int i = 0; i < contextActions_.size(); ++i) {
        if (i == 2 || i == 6 || i == 8)
            menu.addSeparator();
        menu.addAction(contextActions_.at(i));
    }
    menu.exec(QCursor::pos());
}

void QDocTab::UpdateContextActions() {
    // A second tab of one file is opened only where the preferences allow it.
    const bool twice = GlobalSettings::GetOpenDocTwice(GlobalSettings::Instance());
    duplicateAction_->setEnabled(twice);
    duplicateAction_->setToolTip(twice ? QString()
                                       : QLatin1Char('"') + tr("Allow opening same document in multiple tabs") +
                                             QStringLiteral("\" ") +
                                             tr("option needs to be enabled to allow duplicating tabs"));
    contextActions_.at(8)->setEnabled(count() > 1);
}

void QDocTab::DuplicateTab() {
    const int index = currentIndex();
    if (index < 0)
        return;
    const DocumentViewState state = GetTabSessionEntry(index);
    if (IsCurrentDocumentModified())
        emit saveRequested();
    // A refused or failed save leaves the document modified: nothing is opened.
    if (IsCurrentDocumentModified())
        return;
    const QString path = GetTabFilePath(currentIndex());
    if (path.isEmpty())
        return;
    const int before = count();
    emit signalOpenFile(path);
    if (count() > before)
        ApplyViewState(currentIndex(), state);
}

void QDocTab::ReplacePages(const std::function<bool(QWidget*, const QString&, QString&)>& askPassword) {
    if (QTabPage* tab = CurrentPage())
        tab->OpenReplacePagesPreview(GetOpenDocumentPaths(), askPassword);
}

void QDocTab::OCR() {
    if (QTabPage* tab = CurrentPage())
        tab->RunOCR();
}

void QDocTab::OptimizeScannedPages(const QList<int>& pages, QProgressBar* progressBar,
                                   const ScanCleanupOptions& options, bool deskew, bool removeBackground) {
    QTabPage* tab = CurrentPage();
    if (!tab || !tab->Document())
        return;
    tab->Document()->OptimizeScannedPages(pages, progressBar, options, deskew ? 1 : 0, removeBackground ? 1 : 0);
    tab->ChangeShapes();
}

bool QDocTab::HasPageDecorations(int kind) {
    QTabPage* tab = CurrentPage();
    return tab && tab->HasPageDecorations(kind);
}

bool QDocTab::DeletePageDecorations(int kind) {
    QTabPage* tab = CurrentPage();
    return !tab || tab->DeletePageDecorations(kind);
}

void QDocTab::AddBackground() {
    if (QTabPage* tab = CurrentPage())
        tab->AddBackground();
}

void QDocTab::AddWatermark() {
    if (QTabPage* tab = CurrentPage())
        tab->AddWatermark();
}

void QDocTab::AddHeader() {
    if (QTabPage* tab = CurrentPage())
        tab->AddHeaderFooter(false, QList<int>(), nullptr);
}

void QDocTab::AddHeaderToMultiple() {
    if (DecorationDialogRunner* runner = QTabPage::GetDecorationDialogRunner())
        runner->RunHeaderFooterBatch(this);
    else
        ShowNotAvailableYet(this, tr("Add To Multiple Files"), LaterPart::Pages);
}

void QDocTab::ManageHeaderAndFooter() {
    if (QTabPage* tab = CurrentPage())
        tab->ManageHeaderAndFooter();
}

void QDocTab::RenameTab() {
    QTabPage* tab = CurrentPage();
    if (!tab || tab->GetFilePath().isEmpty())
        return;
    const QString oldPath = tab->GetFilePath();
    const QFileInfo info(oldPath);
    const QString fileName = info.fileName();
    bool accepted = false;
    QString answer = QInputDialog::getText(
        this, tr("Rename"),
        tr("Renaming file") + QLatin1Char(' ') + fileName + QLatin1Char(' ') + tr("to") + QLatin1Char(':'),
        QLineEdit::Normal, fileName, &accepted);
    if (fileLocker_->IsLockedByOtherInstance(oldPath)) {
        FileErrorNotifier().ReportLockedByOtherInstance(fileName);
        return;
    }
    if (!accepted || answer.isEmpty())
        return;
    // The new name stays in the document's folder.
    if (answer.contains(QLatin1Char('/'))) {
        QMessageBox::warning(this, UiText::Error(), tr("A file name cannot contain \"/\"."));
        return;
    }
    if (QFileInfo(answer).suffix() != QLatin1String("pdf"))
        answer += QStringLiteral(".pdf");
    const QString newPath = info.absolutePath() + QLatin1Char('/') + answer;
    if (newPath == oldPath)
        return;
    // The file of another tab is not renamed over.
    const QString refusal = OpenFiles::RefusalText(newPath, tab->Document());
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, tr("Failed to rename file"), refusal);
        return;
    }
    if (QFileInfo::exists(newPath) &&
        QMessageBox::question(
            this, tr("Overwrite file"),
            tr("Would you like to overwrite") + QStringLiteral(" \"") + answer + QStringLiteral("\" ?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // One step replaces the file at the new name only when the rename succeeds; an open
    // document keeps reading its file under the new name.
    if (!RenameFile(oldPath, newPath)) {
        QMessageBox::critical(this, UiText::Error(), tr("Failed to rename file"), QMessageBox::Ok);
        return;
    }
    RenameInRecentFiles(oldPath, newPath);
    const bool modified = IsCurrentDocumentModified();
    for (int i = 0; i < count(); ++i) {
        if (QTabPage* page = PageAt(i); page && page->GetFilePath() == oldPath) {
            page->SetFilePath(newPath);
            SetTabTitle(i, page->GetDisplayTitle());
        }
    }
    if (modified)
        MarkModified();
    emit update_recent_files_history_t_triggered();
    emit tabRenamed(oldPath, newPath);
}
