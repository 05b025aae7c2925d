#include "mainwindow/mainwindow.h"
#include "mainwindow/scanningcommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QScreen>
#include <QWindow>
#include <QGuiApplication>
#include <QUrl>

#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/theme/thememanager.h"
#include "app/util/files.h"
#include "app/util/desktopopener.h"
#include "app/util/messagebox.h"
#include "app/util/notavailable.h"
#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "mainwindow/messageboard.h"
#include "mainwindow/qstartwidget.h"
#include "mainwindow/mainwindowform.h"
#include "platform/system/tempfolder.h"
#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/recentfiles.h"

namespace {

const char kCategory[] = "MainWindow";
const char kFromPrinterPrefix[] = "--from-printer ";
const char kCombinePrefix[] = "--combine ";
// The list names files the user selected; anything larger than this is not such a list.
constexpr qint64 kMaxExplorerListBytes = 16 * 1024 * 1024;

void Log(const QString& text, const char* category = kCategory) {
    Logger::Instance()->Log(QLatin1String(category), text);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent,
                       const QString& programFolder,
                       const QString& filePath,
                       int page,
                       bool fromPrinter,
                       bool anotherInstanceRunning,
                       bool open,
                       bool combine)
    : QMainWindow(parent), ui(new Ui_MainWindow), m_fileLocker(FileLocker::Instance()) {
    m_logger = Logger::Instance();
    GlobalSettings* settings = GlobalSettings::Instance();
    setFocusPolicy(Qt::StrongFocus);
    m_restoringEditingTool = !filePath.isEmpty() && GlobalSettings::GetSaveLastEditingTool(settings);
    m_anotherInstance = anotherInstanceRunning;

    // The widgets are made in the program's style: made in the platform's style first, each tool
    // bar and dock would build its standard icons twice.
    ReadThemeSettings();
    ApplyApplicationStyle();
    ui->setupUi(this);
    RegisterActionRows();
    ui->actionSettings->setMenuRole(QAction::NoRole);
    ui->actionAbout->setMenuRole(QAction::AboutRole);

    m_combineFlag = combine;
    m_openFlag = open;
    m_filePath = filePath;
    m_appFolder = programFolder;

    m_fonts = new InstalledFontCatalogue(m_appFolder);
    connect(m_fonts, &InstalledFontCatalogue::ready, this, &MainWindow::endReadFonts);
    m_fonts->StartScan();

    m_progressBar = new QProgressBar(ui->statusBar);
    ui->statusBar->insertPermanentWidget(0, m_progressBar, 1);
    m_progressBar->setAlignment(Qt::AlignLeft);
    m_progressBar->hide();

    m_statusLabel = new QLabel(this);
    m_pageLabel = new QLabel(this);
    ui->statusBar->addWidget(m_statusLabel, 0);
    ui->statusBar->addWidget(m_pageLabel, 1);

    ThemeManager::Initialize(m_darkTheme, m_iconPack);

    m_messageBoard = new MessageBoard(this, 2);
    QTabPage::SetBannerBoardFactory(&NewTabBanners);
    ui->gridLayout->addWidget(m_messageBoard, 0, 0);
    if (GlobalSettings::GetAutosave(settings))
        m_messageBoard->ShowMessage(Autosave);

    m_docTab = new QDocTab(ui->widget_central, m_pageLabel);
    m_docTab->setElideMode(Qt::ElideMiddle);
    m_docTab->SetFontList(m_fonts);
    // A start that opens a file makes the start page only if no document opens after all.
    m_docTab->SetStartPageMaker([](QWidget* parent) { return new QStartWidget(parent); });
    if (m_filePath.isEmpty())
        m_docTab->ApplyStartPageRule();
    BuildRecentFilesMenu();

    connect(m_docTab, &QDocTab::currentChanged, this, &MainWindow::m_doc_Tab_currentChanged);
    connect(m_docTab, &QDocTab::changePage, this, &MainWindow::changePage);
    connect(m_docTab, &QDocTab::changePageTitle, this, &MainWindow::ChangePageTitle);
    connect(m_docTab, &QDocTab::changeShapes, this, &MainWindow::changeShapes);
    connect(m_docTab, &QDocTab::closeRequested, this, &MainWindow::CloseRequested);
    connect(m_docTab, &QDocTab::signalOpenFile, this, &MainWindow::OpenFile);
    connect(m_docTab, &QDocTab::showStatusBarMessage, this, &MainWindow::ShowStatusBarMessage);
    connect(m_docTab, &QDocTab::menuClear_triggered, this, &MainWindow::MenuClear_triggered);
    connect(m_docTab, &QDocTab::update_recent_files_history_t_triggered, this,
            &MainWindow::update_recent_files_history_t_triggered);
    connect(m_docTab, &QDocTab::signalOpenHelp, this, &MainWindow::on_actionContents_triggered);
    connect(m_docTab, &QDocTab::openInNewWindow, this, &MainWindow::OpenInNewWindow);
    connect(m_docTab, &QDocTab::tabRenamed, this, &MainWindow::TabRenamed);
    ConnectDocumentRequests();

    m_prevTabShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    m_nextTabShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(m_prevTabShortcut, &QShortcut::activated, this, &MainWindow::PrevPage);
    connect(m_nextTabShortcut, &QShortcut::activated, this, &MainWindow::NextPage);

    ui->gridLayout->addWidget(m_docTab, 1, 0, 1, 1);
    ui->gridLayout->setContentsMargins(2, 2, 2, 2);
    m_windowTitleBase = QLatin1String(Pardeel::kProductName);

    LoadSettings();
    CompleteMenus();
    SetupSessionsMenu();
    SetupPageTools();
    ConnectWaitingCommands();
    ConnectPreferenceCommands();
    ConnectScanningCommands(this);
    LoadRecentSessions();
    SetActionIcons();

    const double dpi = m_resolutionDpi != 0 ? m_resolutionDpi : logicalDpiX();
    m_screenScale = dpi / 72.0;
    SetWindowTitle(QString());

    const QString suffix = QFileInfo(m_filePath).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        m_combineFlag = true;
    m_fromPrinter = fromPrinter;
    m_pageNumber = page;

    ApplyKeyboardShortcuts(true);
    setAcceptDrops(true);
    RemoveTemporaryFiles(true);

    for (QAction* action : {ui->actionFirst_Page, ui->actionLast_Page, ui->actionNext_Page, ui->actionPrevious_Page,
                            ui->actionGoToPage, ui->actionZoom_In, ui->actionZoom_Out, ui->actionActual_Size,
                            ui->actionFit_Page, ui->actionFit_Width, ui->actionFacing_Pages})
        addAction(action);

    ApplyMenuPalettes();
    ui->actionHand_Tool->setChecked(true);
    m_doc_Tab_currentChanged(-1);
    m_docTab->ResetMailboxIfAlone(m_anotherInstance);
    Log(QStringLiteral("Main window initilization finished"), "Main");
    m_settingsWritesAtStart = GlobalSettings::WriteCount();
}

MainWindow::~MainWindow() {
    disconnect(m_fonts, &InstalledFontCatalogue::ready, this, &MainWindow::endReadFonts);
    SaveSettings(true);
    delete m_recentFilesMenu;
    m_recentFilesMenu = nullptr;
    delete m_docTab;
    m_docTab = nullptr;
    delete ui;
    ui = nullptr;
    // After the tabs, whose documents hold it; waits for a scan still running.
    delete m_fonts;
    m_fonts = nullptr;
    RemoveTemporaryFiles();
}

const QList<sys_font_list_t>* MainWindow::InstalledFonts() const {
    return m_fonts->Fonts();
}

void MainWindow::endReadFonts() {
    m_docTab->SetFontList(m_fonts);
}

QString MainWindow::ExplorerListFilePath() {
    return ::ExplorerListFilePath();
}

QStringList MainWindow::ReadExplorerListFile() {
    QStringList paths;
    const QString listPath = ExplorerListFilePath();
    if (listPath.isEmpty())
        return paths;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    const QByteArray data = file.read(kMaxExplorerListBytes);
    const bool complete = file.atEnd();
    file.close();
    QFile::remove(listPath);
    if (!complete) {
        Log(QStringLiteral("Explorer list file too large, ignored: ") + listPath);
        return paths;
    }
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            paths << line;
    }
    return paths;
}

void MainWindow::ReceiveMessage(const QString& message) {
    Log(QStringLiteral("Message received: ") + message);
    // The bare options ask for the list file; "--combine " followed by a path is one file to
    // combine, sent by a start of the program with files named on its command line.
    if (message == QLatin1String("--open"))
        OpenExplorerListFile(false);
    else if (message == QLatin1String("--combine"))
        OpenExplorerListFile(true);
    else
        OpenFile(message);
}

void MainWindow::OpenExplorerListFile(bool combine) {
    const QStringList paths = ReadExplorerListFile();
    for (const QString& path : paths)
        OpenFile(combine ? QLatin1String(kCombinePrefix) + path : path);
}

namespace {

MainWindow::CombineFilesHandler& CombineHandler() {
    static MainWindow::CombineFilesHandler handler;
    return handler;
}

}  // namespace

void MainWindow::SetCombineFilesHandler(CombineFilesHandler handler) {
    CombineHandler() = std::move(handler);
}

void MainWindow::OpenFile(const QString& message) {
    QString path = message;
    bool combine = false;
    if (path.startsWith(QLatin1String(kFromPrinterPrefix)))
        path = path.mid(int(sizeof(kFromPrinterPrefix)) - 1);
    else if (path.startsWith(QLatin1String(kCombinePrefix))) {
        path = path.mid(int(sizeof(kCombinePrefix)) - 1);
        combine = true;
    }
    if (path.isEmpty())
        return;
    Log(QStringLiteral("Try open file: ") + path);
    if (!combine && CombineHandler() && CombineHandler()(this, {path}, false)) {
        raise();
        activateWindow();
        return;
    }
    if (!combine)
        OpenFileAtPage(path, -1);
    else
        QueueFileToCombine(path);
    raise();
    activateWindow();
}

void MainWindow::QueueFileToCombine(const QString& path) {
    // Files asked for in one go (a selection handed over by the desktop arrives as one message
    // per file) are collected and answered once; files that come while the answer is on screen
    // belong to it; they go to the combine dialog.
    m_filesToCombine.append(path);
    if (m_filesToCombine.size() > 1)
        return;
    QTimer::singleShot(250, this, [this] {
        Log(QStringLiteral("Files to combine: ") + m_filesToCombine.join(QStringLiteral(", ")));
        const QStringList files = m_filesToCombine;
        m_filesToCombine.clear();
        if (CombineHandler())
            CombineHandler()(this, files, true);
        else
            ShowNotAvailableYet(this, tr("Combine Files"), LaterPart::Pages);
    });
}

void MainWindow::setVisible(bool visible) {
    // The stored bars and geometry go on before the window first shows: put on after it, they
    // lay the window, its bars and its page out once more at the size they restore. Restoring
    // a maximised window shows it from here.
    if (visible && !m_geometryRestored && !m_initializationFinished && !m_startupHandled) {
        m_geometryRestored = true;
        RestoreWindowGeometry();
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_initializationFinished || m_startupHandled)
        return;
    // Restoring the geometry shows the window again; that show must not start up twice.
    m_startupHandled = true;
    if (!m_geometryRestored) {
        m_geometryRestored = true;
        RestoreWindowGeometry();
    }
    // The stored page-view preferences hold for the documents this start opens.
    ApplyPageViewSettings();
    if (GlobalSettings::GetOpenInNewWindow(GlobalSettings::Instance()).size() > 3) {
        // Started for a hand-over: only the handed document opens.
        QTimer::singleShot(300, this, &MainWindow::OpenAppNewWindow);
        return;
    }
    // Opening waits until the window is on screen and the event loop runs.
    QTimer::singleShot(0, this, [this] {
        QStringList list = ReadExplorerListFile();
        if (!list.isEmpty())
            Log(QStringLiteral("Fetched files from context menu: ") + QString::number(list.size()));
        if (m_restoreLastSessionApplication && !m_combineFlag && m_previousRunClosedNormally && !m_anotherInstance)
            RestoreLastSession();
        m_sessionRestored = true;
        if (!m_filePath.isEmpty()) {
            list.append(m_filePath);
            m_openFlag = true;
        }
        for (const QString& path : list) {
            if (m_openFlag && path == m_filePath && m_pageNumber > 0) {
                Log(QStringLiteral("Try open file: ") + path);
                OpenFileAtPage(path, m_pageNumber - 1);
            }
            else if (m_openFlag)
                OpenFile(path);
            else if (m_combineFlag)
                OpenFile(QLatin1String(kCombinePrefix) + path);
        }
        m_restoringEditingTool = false;
        m_docTab->ApplyStartPageRule();
        Log(QStringLiteral("Initialization finished"));
        m_initializationFinished = true;
        // What the start stored (the mark of a run not yet closed normally among it) goes to
        // disk once the window has painted the documents, with what opening them stored, unless
        // opening them wrote the store already.
        if (GlobalSettings::WriteCount() == m_settingsWritesAtStart)
            GlobalSettings::SyncAfterPaint();
        setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::RestoreWindowGeometry() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const int version = GlobalSettings::GetMainVersion(settings);
    const QVariant toolbars = GlobalSettings::GetGeometryToolBars(settings);
    if (version >= 5901 && toolbars.isValid())
        restoreState(toolbars.toByteArray(), 0);
    const QVariant geometry = GlobalSettings::GetGeometryMainForm(settings);
    const bool stored = settings->Contains(QStringLiteral("IsMaximizedMainForm")) || geometry.isValid();
    if (!stored) {
        // The first start: a window of most of the screen, in its middle, whether or not a
        // window manager would maximise it.
        ShowAtFirstStartSize();
    } else if (GlobalSettings::GetIsMaximizedMainForm(settings)) {
        showMaximized();
    } else if (version >= 5901 && geometry.isValid()) {
        Log(QStringLiteral("Restoring geometry"));
        restoreGeometry(geometry.toByteArray());
        Log(QStringLiteral("Width: ") + QString::number(width()) + QStringLiteral("  Height: ") +
            QString::number(height()));
    } else {
        ShowAtFirstStartSize();
    }
}

QRect MainWindow::FirstStartGeometry(const QRect& available) {
    const QSize size(qRound(available.width() * 0.8), qRound(available.height() * 0.8));
    return QRect(available.left() + (available.width() - size.width()) / 2,
                 available.top() + (available.height() - size.height()) / 2, size.width(), size.height());
}

void MainWindow::ShowAtFirstStartSize() {
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setGeometry(FirstStartGeometry(screen->availableGeometry()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_currentSession = CaptureAppSession();
    // Each question closes the tab it names; a tab that opened while one waited is asked about
    // in its turn.
    while (m_docTab->count() > 0) {
        if (!CloseCurrentTab(true)) {
            event->ignore();
            return;
        }
    }
    FinishSessionOnClose();
    StoreRecentSessions();
    GlobalSettings* settings = GlobalSettings::Instance();
    settings->Remove(QStringLiteral("current_highlight_index"));
    settings->Remove(QStringLiteral("current_strikeout_index"));
    settings->Remove(QStringLiteral("current_underline_index"));
    if (!ui->actionFull_Screen->isChecked()) {
        GlobalSettings::SetIsMaximizedMainForm(settings, isMaximized());
        GlobalSettings::SetGeometryMainForm(settings, saveGeometry());
    }
    event->accept();
}

void MainWindow::OpenAppNewWindow() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString path = GlobalSettings::GetOpenInNewWindow(settings);
    settings->Remove(QStringLiteral("OpenInNewWindow"));
    GlobalSettings::Sync();
    if (!path.isEmpty() && OpenDocument(path, QString()))
        AfterOpenFile(path, -1);
    m_restoringEditingTool = false;
    m_docTab->ApplyStartPageRule();
    Log(QStringLiteral("Initialization finished"));
    m_initializationFinished = true;
}

void MainWindow::OpenInNewWindow() {
    GlobalSettings* settings = GlobalSettings::Instance();
    // The document handed over: after a tab drag its tab is already closed, so the current tab
    // is another document.
    QString path = GlobalSettings::GetOpenInNewWindow(settings);
    if (path.isEmpty())
        path = m_docTab->GetTabFilePath(m_docTab->currentIndex());
    // The lock file is made again before the other process takes the document over.
    m_fileLocker->Refresh(path);
    m_docTab->clearFocus();
    if (!GlobalSettings::GetOpenFromDrag(settings) && !CloseCurrentTab(true))
        return;
    if (m_docTab->count() == 0)
        changePage();
    m_doc_Tab_currentChanged(m_docTab->currentIndex());
    Log(QStringLiteral("Move to new window: ") + path);
    // The path goes to the new process in its environment: this process rewrites the settings
    // file whenever it saves its settings, and would take the path out of it before a slowly
    // starting process had read it.
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(Pardeel::kOpenInNewWindowVariable), path);
    process.setProcessEnvironment(environment);
    process.startDetached();
    GlobalSettings::SetOpenFromDrag(settings, false);
    settings->Remove(QStringLiteral("OpenInNewWindow"));
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && ui) {
        ui->retranslateUi(this);
        // The form sets its built-in shortcuts again; the user's own come back on top.
        ApplyKeyboardShortcuts(false);
    }
}

void MainWindow::focusInEvent(QFocusEvent*) {}

void MainWindow::hideEvent(QHideEvent* event) {
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetIsMaximizedMainForm(settings, isMaximized());
    GlobalSettings::SetGeometryMainForm(settings, saveGeometry());
    QMainWindow::hideEvent(event);
}

void MainWindow::RemoveTemporaryFiles(bool onlyEarlier) {
    // Only this process's leftovers are ours to remove; another running instance may still use
    // its temporary files, and the private temporary folder is per user.
    if (m_anotherInstance)
        return;
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return;
    auto remove = [folder](const QDateTime& before) {
        const QDir dir(folder);
        for (const QFileInfo& info :
             dir.entryInfoList({QStringLiteral("jxv_tmp_*.pdf")}, QDir::Files, QDir::Unsorted))
            if (!before.isValid() || info.lastModified().toUTC() < before)
                QFile::remove(info.filePath());
    };
    if (!onlyEarlier) {
        remove(QDateTime());
        return;
    }
    // At the start reading the folder waits for no window: it runs beside the start, and takes
    // only what an earlier run left (files written before now), never a file this start has made.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QThreadPool::globalInstance()->start([remove, started] { remove(started); });
}

void MainWindow::BuildRecentFilesMenu() {
    m_clearRecentAction = new QAction(this);
    m_clearRecentAction->setText(tr("Clear Menu"));
    connect(m_clearRecentAction, &QAction::triggered, this, &MainWindow::MenuClear_triggered);
    if (!m_recentFilesMenu) {
        m_recentFilesMenu = new QMenu(tr("Recent Files"));
        m_recentFilesMenu->setObjectName(QStringLiteral("menuRecentFiles"));
        connect(m_recentFilesMenu, &QMenu::triggered, this, [this](QAction* action) {
            if (action != m_clearRecentAction)
                MenuOpen_triggered(action);
        });
    }
    m_recentFilesMenu->clear();
    QList<DocumentViewState> pinned;
    QList<DocumentViewState> recent;
    ReadPinnedFiles(pinned);
    ReadRecentFiles(recent);
    for (DocumentViewState& state : pinned)
        state.pinned = true;
    for (const DocumentViewState& state : pinned) {
        QAction* action = m_recentFilesMenu->addAction(state.path);
        action->setData(state.path);
    }
    if (!m_recentFilesMenu->actions().isEmpty())
        m_recentFilesMenu->addSeparator();
    for (const DocumentViewState& state : recent) {
        QAction* action = m_recentFilesMenu->addAction(state.path);
        action->setData(state.path);
    }
    if (!recent.isEmpty()) {
        m_recentFilesMenu->addSeparator();
        m_recentFilesMenu->addAction(m_clearRecentAction);
    }
    m_docTab->SetStartPageLists(recent, pinned);
}

void MainWindow::MenuClear_triggered() {
    WriteRecentFiles({}, 0);
    BuildRecentFilesMenu();
}

void MainWindow::update_recent_files_history_t_triggered() {
    BuildRecentFilesMenu();
}

void MainWindow::MenuOpen_triggered(QAction* action) {
    if (isHidden())
        show();
    const QString path = action->data().toString();
    if (path.isEmpty())
        return;
    OpenFile(path);
}

void MainWindow::on_actionExit_triggered() {
    close();
}

namespace {

// Opens the web address stored under the settings key; with none, or one that is not https, the
// user is told why nothing opens.
void OpenConfiguredAddress(const QString& key, const QString& missing, QWidget* parent) {
    const QString address = GlobalSettings::Instance()->GetStringValue(key).trimmed();
    if (address.isEmpty()) {
        ShowWarningMessageBox(missing, parent);
        return;
    }
    const QUrl url(address);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        ShowWarningMessageBox(MainWindow::tr("The address %1 is not a secure web address (https), so it is not "
                                             "opened.")
                                  .arg(address),
                              parent);
        return;
    }
    // The answer may come after the window has gone; it is told over the window while it lives.
    const QPointer<QWidget> over(parent);
    const auto tell = [over](const QString& text) { ShowWarningMessageBox(text, over); };
    if (!DesktopOpener::Open(url.toString(QUrl::FullyEncoded), address, tell))
        ShowWarningMessageBox(MainWindow::tr("The address %1 could not be opened.").arg(address), parent);
}

}  // namespace

void MainWindow::on_actionContents_triggered() {
    OpenConfiguredAddress(QStringLiteral("help_url"),
                          tr("No help address is configured. Set \"help_url\" in the settings to the address "
                             "of the help pages."),
                          this);
}

void MainWindow::on_actionHome_page_triggered() {
    OpenConfiguredAddress(QStringLiteral("home_page_url"),
                          tr("No home page address is configured. Set \"home_page_url\" in the settings to the "
                             "address of the home page."),
                          this);
}

void MainWindow::on_actionEdit_Text_Elements_as_Blocks_triggered() {
    const bool on = ui->actionEdit_Text_Elements_as_Blocks->isChecked();
    GlobalSettings::SetEditTextElementsAsBlocks(GlobalSettings::Instance(), on);
    // The setting is the program's: every open document's pages follow it at once.
    for (int i = 0; i < m_docTab->count(); ++i)
        if (QTabPage* tab = m_docTab->PageAt(i))
            tab->Document()->SetEditTextElementsAsBlocks(on);
}

void MainWindow::on_actionShowMenu_triggered() {
    ui->menuBar->setVisible(ui->actionShowMenu->isChecked());
}

void MainWindow::on_actionHand_Tool_triggered() {
    m_docTab->SetEditMode(5);
    if (QPDFDocument* doc = CurrentDocument())
        doc->SetEditMode(EditHand);
    CheckModeAction(ui->actionHand_Tool);
    changePage();
}

// Every object of the page can be selected, moved and resized.
void MainWindow::on_actionEdit_Document_triggered() {
    QPDFDocument* doc = CurrentDocument();
    if (!doc)
        return;
    if (!doc->GetSecurity().CanModify()) {
        // A protected document: the tab shows why, and the hand tool stays.
        m_docTab->EditDocument();
        on_actionHand_Tool_triggered();
        return;
    }
    m_docTab->SetEditMode(EditAllObjects);
    doc->SetEditMode(EditAllObjects);
    CheckModeAction(ui->actionEdit_Document);
    changePage();
}

void MainWindow::ShowStatusBarMessage(const QString& text) {
    if (text.isEmpty())
        ui->statusBar->clearMessage();
    else
        ui->statusBar->showMessage(text, 3000);
}

void MainWindow::ChangePageTitle() {
    SetWindowTitle(m_docTab->GetCurrentTabText());
}

void MainWindow::SetWindowTitle(const QString& title) {
    const QString product = QLatin1String(Pardeel::kProductName);
    setWindowTitle(title.isEmpty() ? product : title + QLatin1Char('-') + product);
}

void MainWindow::NextPage() {
    const int index = m_docTab->currentIndex();
    m_docTab->setCurrentIndex(index < m_docTab->count() - 1 ? index + 1 : 0);
}

void MainWindow::PrevPage() {
    const int index = m_docTab->currentIndex();
    m_docTab->setCurrentIndex(index <= 0 ? m_docTab->count() - 1 : index - 1);
}
