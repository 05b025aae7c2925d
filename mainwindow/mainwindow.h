#pragma once

#include <QList>
#include <QRect>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

#include "app/fonts/sysfontlist.h"
#include "app/util/notavailable.h"
#include "document/pagecopyrecord.h"
#include "engine_ext/writer/optimizeoptions.h"
#include "model/docsecurityinfo.h"
#include "model/objectarrangement.h"
#include "tabs/appsession.h"

class CPDF_FormControl;
struct EnablingState;
class FileLocker;
class FindBox;
class QImageLabel;
class QAction;
class QKeySequence;
class QMenu;
class Logger;
class MessageBoard;
class QDocTab;
class QPDFDocument;
class QTabPage;
class SessionsDialog;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QProgressBar;
class QShortcut;
class PDFShape;
class PreferencesHost;
class UpdateCheck;
class Ui_MainWindow;

// The program's one top-level window: menus and actions, the document tab widget with its
// start page, the banners and the status bar. Commands reach the current document through
// the tab widget; a command whose work is not built yet says what it waits for when chosen (see
// WaitingCommands()).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // programFolder ends with "/"; filePath is empty and page 0 when none was given.
    MainWindow(QWidget* parent,
               const QString& programFolder,
               const QString& filePath,
               int page,
               bool fromPrinter,
               bool anotherInstanceRunning,
               bool open,
               bool combine);
    ~MainWindow() override;

    // Where the Explorer list file is looked for: "jxv_selected_files.bin" in the user's
    // private temporary folder.
    static QString ExplorerListFilePath();
    // Reads the Explorer list file (UTF-8 paths, one a line) and deletes it. Empty when there
    // is none.
    static QStringList ReadExplorerListFile();

    // Actions whose work has not been built, with the part of the program each waits for. They
    // follow the enabling rules like every other action; choosing one shows the message of
    // ShowNotAvailableYet (app/util/notavailable.h).
    struct WaitingCommand {
        const char* action;
        LaterPart part;
    };
    static const QList<WaitingCommand>& WaitingCommands();
    // The row of an action, or null when it does not wait.
    static const WaitingCommand* FindWaitingCommand(const QString& objectName);

    Ui_MainWindow* Form() const { return ui; }
    QDocTab* DocTab() const { return m_docTab; }
    // The installed-font catalogue, filled by the font scan at start-up; asked for while the scan
    // still runs, this waits for it.
    const QList<sys_font_list_t>* InstalledFonts() const;
    // The catalogue itself (the tabs' documents hold it from the moment they are made).
    InstalledFontCatalogue* FontCatalogue() const { return m_fonts; }
    // The folder the program runs from (its "lang" folder holds the translations).
    const QString& AppFolder() const { return m_appFolder; }
    // The status bar's progress bar, shown by long page passes.
    QProgressBar* StatusProgressBar() const { return m_progressBar; }
    MessageBoard* Banners() const { return m_messageBoard; }
    QMenu* RecentFilesMenu() const { return m_recentFilesMenu; }
    QLabel* PageLabel() const { return m_pageLabel; }
    // The left status-bar label: page, size and object information.
    QLabel* StatusLabel() const { return m_statusLabel; }
    // The status-bar text of a page size in points, and of a selected object.
    static QString PageSizeStatusText(double width, double height, const QString& units);
    static QString ShapeStatusText(PDFShape* shape, const QString& units);
    bool IsDarkTheme() const { return m_darkTheme; }
    QString AppStyle() const { return m_appStyle; }
    bool IsInitializationFinished() const { return m_initializationFinished; }

    // The window of a first start (no stored geometry): 80 % of the available screen, centred.
    static QRect FirstStartGeometry(const QRect& available);

    // Zoom arithmetic: the next internal zoom in percent for a factor z (1.0 = 100 % at 72 dpi)
    // and the actual-size factor f; a negative result means no change.
    static double ZoomInPercent(double z, double f);
    static double ZoomOutPercent(double z, double f);
    // The zoom the user sees, in whole percent.
    static int ShownZoom(double z, double f);

    // Asks for the open password of path; false when the user cancelled. Installed at start-up
    // by the program (the dialog lives in the preferences layer).
    using PasswordPrompt = std::function<bool(QWidget* parent, const QString& path, QString& password)>;
    static void SetPasswordPrompt(PasswordPrompt prompt);
    // Converts an XPS package into a PDF file; 0 on success. Installed at start-up by the
    // program (the converter lives in the conversion layer).
    using XpsConverter = std::function<int(const QString& xpsPath, const QString& pdfPath)>;
    static void SetXpsConverter(XpsConverter converter);
    // Converts a TIFF image file into a PDF file; 0 on success. Installed at start-up like the
    // XPS converter.
    using TiffConverter = std::function<int(const QString& tiffPath, const QString& pdfPath)>;
    static void SetTiffConverter(TiffConverter converter);
    // Files to combine, handed to the combine dialog of the page organisation (installed at
    // start-up). With `combine` false a file was opened in the ordinary way: the handler takes
    // it (returns true) only while its dialog is open.
    using CombineFilesHandler = std::function<bool(MainWindow* window, const QStringList& files, bool combine)>;
    static void SetCombineFilesHandler(CombineFilesHandler handler);
    // What the Save Optimized dialog hands back; false from the prompt when the user cancelled.
    // Installed at start-up by the program (the dialog lives in the page organisation layer).
    struct SaveOptimizedChoice {
        bool flattenFields = false;
        bool mergeLayers = false;
        bool removeUnused = true;
        bool pdfA = false;
        OptimizeOptions images;
    };
    using SaveOptimizedPrompt =
        std::function<bool(QWidget* parent, bool hasLayers, SaveOptimizedChoice& choice)>;
    static void SetSaveOptimizedPrompt(SaveOptimizedPrompt prompt);
    // Prints with the stored preset of that name when its shortcut is typed. Installed at
    // start-up by the program (printing lives in its own layer).
    using PrintPresetHandler = std::function<void(MainWindow* window, const QString& name)>;
    static void SetPrintPresetHandler(PrintPresetHandler handler);
    // "<name>_backup.pdf" beside path, or in folder when one is given.
    static QString BackupFilePath(const QString& path, const QString& folder = QString());

    // The document road.
    bool IsDocumentOpen(const QString& path);
    // Opens by suffix; a new document joins the current session, which is stored.
    bool OpenDocument(const QString& path, const QString& password);
    bool OpenDocumentBySuffix(const QString& path, const QString& password);
    bool OpenPdf(const QString& path, const QString& password);
    // Converts the package into a temporary PDF file and opens that under the package's name.
    bool OpenXps(const QString& path);
    // The same for a TIFF image file.
    bool OpenTiff(const QString& path);
    bool OpenConverted(const QString& path, const std::function<int(const QString&, const QString&)>& convert);
    // Opens the PDF file a form data file names (or finds it open) and imports the data into
    // it; asks to browse for the document when it cannot be found.
    bool OpenFdf(const QString& path);
    // The view of a document just opened: the page asked for; else, with the setting on, the
    // view its pinned or recent entry stored; else the default view, and the window as the
    // document asks (full screen, no toolbars, no menu bar).
    void AfterOpenFile(const QString& path, int page);
    // The same with a view the window kept itself (a document opened again where it was).
    void AfterOpenFile(const QString& path, const DocumentViewState& view);
    void ShowOpenedView(int page, const DocumentViewState* view);
    // The window's parts a document's viewer preferences hid come back once the window no longer
    // shows that document, or it leaves full screen.
    void HideBarsForDocument(QTabPage* tab);
    void BringBackBarsHiddenByDocument(bool leavingFullScreen);
    void OpenFileAtPage(const QString& path, int page);
    bool ShowOpenDialog();
    bool SaveDocument(const QString& path);
    // After Save and Save As: a document whose pages were removed is closed, opened again from
    // the file just written, with its view, and saved once more, so the file keeps none of
    // the removed pages' objects.
    void checkForOptimizeSize();
    // Whether the current document's saves append an update: it holds a signature.
    bool KeepsSignedBytes() const;
    bool SaveDocumentAs(const QString& suggestedPath, bool incremental);
    // Save Optimized As: the options, Save As, then the optimisation steps, each followed by a
    // save and a reopen of the saved file. False when it stopped; a reopen that fails stops it
    // with the open-error message and touches no other document.
    bool SaveOptimizedAs();
    // Opens the file an optimised save wrote again, in place of its closed tab.
    virtual bool ReopenSavedDocument(const QString& path, const QString& password);
    virtual QString ChooseSaveFileName(const QString& suggestedPath);
    // The form and comment data file dialogs (tests answer them): an empty path cancels.
    virtual QString ChooseDataFileToSave(const QString& proposal, const QString& filter);
    virtual QString ChooseDataFileToOpen(const QString& folder, const QString& filter);
    // The folder a file was last opened from (the data import dialogs start there).
    const QString& LastOpenFolder() const { return m_openFilePath; }
    // Copies the file to its backup copy; false when that failed and the user chose not to save.
    bool CreateBackupFile(const QString& fileName);
    // The backup before a save, except after applied redactions: that copy would keep what they
    // removed, so none is made and the status bar says so.
    bool BackupBeforeSave(const QString& fileName);
    void SavedRedactions();
    // Copies the file to its backup copy without asking; false when that failed.
    bool WriteBackupCopy(const QString& fileName);
    bool CloseCurrentTab(bool askToSave);
    // A question or file dialog names the document of the tab that was current when it opened;
    // while it waits another tab may become current (a second start hands a file over). Makes
    // that tab current again so that the answer acts on it; false when it was closed meanwhile.
    bool BackToTab(const QPointer<QTabPage>& tab);
    void UpdateFilesHistory();
    QPDFDocument* CurrentDocument() const;

    // The find box Find Next and Find Previous read (the toolbars install theirs); null: none.
    void SetFindBox(FindBox* box) { m_findBox = box; }
    FindBox* GetFindBox() const { return m_findBox; }

    // Comment menus: the Label menu's note icons, the text-markup menu with its colour choices
    // and the Comment View menu.
    int LabelType() const { return m_labelType; }
    QList<QAction*> LabelActions() const { return m_labelActions; }
    QMenu* CommentTextMenu() const { return m_commentTextMenu; }
    QList<QImageLabel*> CommentColorChoices() const { return m_colorChoices; }
    QMenu* CommentViewMenu() const { return m_commentViewMenu; }
    // The Stamp and Place Initials menus. Until the annotation tools attach, the first entry of
    // each is a stand-in that says what it waits for ("Choose a Stamp", "Create New Initials").
    QMenu* StampMenu() const { return m_stampMenu; }
    QMenu* InitialsMenu() const { return m_initialsMenu; }
    // View > Toolbars, which the toolbars fill.
    QMenu* ToolbarsMenu() const { return m_toolbarsMenu; }
    // The toolbar's "label" button: picks the Label menu's entry at the label type.
    void on_labelComment();

    // The toolbars and preferences dialogs of the higher layer (not owned); null: none.
    void SetPreferencesHost(PreferencesHost* host) { m_preferencesHost = host; }
    PreferencesHost* GetPreferencesHost() const { return m_preferencesHost; }
    // Writes the preferences the window keeps in memory to the settings store, so the
    // preferences dialog starts from them.
    void StorePreferences() { SaveSettings(false); }
    // After the preferences dialog was accepted: the window takes the stored preferences again
    // and applies them to itself and every open document (lock files, the autosave banner, the
    // recent lists, the actual-size factor, the documents' display settings).
    void ApplyAcceptedPreferences();
    void ApplyPageViewSettings();
    // The actual-size factor: screen pixels per point.
    double ScreenScale() const { return m_screenScale; }
    // Asks before the toolbars are replaced by a built-in layout; tests answer it.
    virtual bool ConfirmToolbarReset();
    // Reset toolbars: after the confirmation, the layout is built 500 ms later.
    void ResetToolbarsAfterConfirmation(bool maximum);

    void ApplyKeyboardShortcuts(bool rememberDefaults);
    QList<QAction*> PrintPresetActions() const { return m_printPresets; }
    // The menus searched for a shortcut typed with a modifier, in order.
    QList<QMenu*> ShortcutSearchMenus() const;

    // Sessions.
    const app_session& CurrentSession() const { return m_currentSession; }
    const QList<app_session>& RecentSessions() const { return m_recentSessions; }
    app_session CaptureAppSession();
    // A sessions dialog whose signals reach this window.
    SessionsDialog* NewSessionsDialog();
    void SaveAppSession(app_session& session);
    bool CloseSessionDocuments();
    void LoadRecentSessions();
    // Asks for a session file and saves the session there; a file that cannot be written is
    // reported.
    bool SaveAppSessionToFileDialog(app_session& session);
    virtual QString ChooseSessionFileToOpen();
    virtual QString ChooseSessionFileToSave(const QString& folder, const QString& proposed);
    // Where the session messages go; a critical box when none is set (tests set one).
    using MessageSink = std::function<void(const QString&)>;
    static void SetSessionMessageSink(MessageSink sink);
    // Managed session names are settings keys: "/" and "\" would split them.
    static bool IsValidSessionName(const QString& name);

    // The object clipboard: page objects and annotations copied or cut in any open document.
    const QVector<PageCopyRecord>& ObjectClipboard() const { return m_objectClipboard; }
    // Pastes on the current document (on the listed pages when toPages): an image copied in
    // another program, else the copied objects, else the clipboard's text. The kind pasted:
    // -1 nothing, 0 an image in Edit Document mode, 1 an image or page objects, 2 objects with
    // a text object, 3 annotations only; another value is the text paste's result.
    int PasteIntoDocument(bool toPages, const QList<int>& pages, bool atMouse);

public slots:
    // The preferences dialog on a page (-1: the first); says what it waits for without a host.
    void OpenSettingsDialog(int page = -1);
    // The toolbar's zoom box chose or was given a zoom text ("150%").
    void zoom_currentIndexChanged(const QString& text);
    // Return in the toolbar's page counter: that page (1-based).
    void Spin_enterPressed(int page);
    // Return in the toolbar's find field.
    void FindReturnPressed();
    // The font scan has filled the installed-font catalogue: the tabs announce it to their panels.
    void endReadFonts();
    // A message from another instance: "--open" or "--combine" take the Explorer list file;
    // anything else is a path for the open routine ("--from-printer " and a path included).
    void ReceiveMessage(const QString& message);
    void OpenFile(const QString& message);
    void NextPage();
    void PrevPage();
    void ShowStatusBarMessage(const QString& text);
    void m_doc_Tab_currentChanged(int index);
    void changePage();
    void changeShapes();
    void ChangePageTitle();
    // The lock moves with a renamed document file.
    void TabRenamed(const QString& oldName, const QString& newName);
    void SetWindowTitle(const QString& title);
    void MenuClear_triggered();
    void update_recent_files_history_t_triggered();
    void MenuOpen_triggered(QAction* action);
    void CloseRequested(int index, bool save);
    // New-window hand-over: this process gives the current document to a new copy of the
    // program; the new copy opens the path it finds in the settings at its first show.
    void OpenInNewWindow();
    void OpenAppNewWindow();

    void on_actionSave_Optimized_As_triggered();
    void OpenAppSession(app_session session, bool closeAll);
    void OpenAppSession(app_session session);
    void AddAppSessionToRecent(app_session session);
    void RemoveAppSessionFromRecent(QString sessionName);
    void RenameAppSessionInRecent(QString oldName, QString newName);
    void RestoreAppSession();
    void MenuSessions_AboutToShow();
    void MenuSessionsOpen_triggered(QAction* action);
    void MenuSessionsClear_triggered();
    void saveComplete();
    void AutosaveBackup(const QString& path);

    // Empties the object clipboard (also done whenever a document closes).
    void ClearObjectClipboard();

    void CreateNewCommentLabelAction(QAction* act);
    void menuCommentText_aboutToShow();
    void menuCommentColor_Click(QColor color);
    void setDefaultHighlightColor();
    void MenuComments_aboutToShow();
    void MenuViewComments_aboutToShow();
    void MenuAllViewComments();
    void MenuAllViewCommentsWithText();
    void MenuViewCommentsType(QAction* action);
    void MenuViewCommentsStatus(QAction* action);
    void MenuViewCommentsReviewer(QAction* action);

    // Requests of a document (its links, actions and page tools) that the window answers: Save
    // As with a proposed name, printing, the signature, page layout and document properties
    // dialogs (these say what they wait for until they are built).
    void SignalSaveAs(const QString& fileName, const QString& fileType);
    void SignalPrint();
    void DocPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                  int bAnnotations);
    void ShowSignatureDialog(CPDF_FormControl* control, bool visible);
    void DocumentPropertiesRequested(int tab);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The frame shows nothing of its own focus: taking it repaints nothing (the default repaints
    // the whole window, as the window takes the focus just after its first paint).
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Keeps the page state's refresh back for its lifetime; one refresh follows if any was
    // asked for meanwhile (see m_pageStateHold).
    class PageStateHold {
    public:
        explicit PageStateHold(MainWindow* window);
        ~PageStateHold();
        PageStateHold(const PageStateHold&) = delete;
        PageStateHold& operator=(const PageStateHold&) = delete;

    private:
        MainWindow* window_;
    };

    // The rows of the commands the window carries out itself, and their handlers.
    void RegisterActionRows();
    void on_actionExit_triggered();
    void on_actionShowMenu_triggered();
    void on_actionFull_Screen_triggered();
    void on_actionContents_triggered();
    void on_actionHome_page_triggered();
    void on_actionEdit_Text_Elements_as_Blocks_triggered();
    void on_actionHand_Tool_triggered();
    void on_actionEdit_Document_triggered();
    void on_actionOpen_triggered();
    void on_actionSave_triggered();
    void on_actionSave_As_triggered();
    void on_actionReplace_Pages_triggered();
    void on_actionAddHeader_triggered();
    void on_actionAddHeaderToMultiple_triggered();
    void on_actionManageHeaderAndFooter_triggered();
    void on_actionDeleteHeader_triggered();
    void on_actionAddWatermark_triggered();
    void on_actionDeleteWatermark_triggered();
    void on_actionAddBackground_triggered();
    void on_actionDeleteBackground_triggered();
    void on_actionClose_triggered();
    void on_actionFirst_Page_triggered();
    void on_actionLast_Page_triggered();
    void on_actionNext_Page_triggered();
    void on_actionNext_View_triggered();
    void on_actionPrevious_View_triggered();
    void on_actionGrid_triggered();
    void on_actionSnap_to_Grid_triggered();
    void on_actionHighlight_Fields_triggered();
    void on_actionPrevious_Page_triggered();
    void on_actionZoom_In_triggered();
    void on_actionZoom_Out_triggered();
    void on_actionActual_Size_triggered();
    void on_actionFit_Page_triggered();
    void on_actionFit_Width_triggered();
    void on_actionFacing_Pages_triggered();
    void on_actionShow_Cover_Page_During_Facing_triggered();
    void on_actionContinuous_triggered();
    void on_actionRotate_Clockwise_90_degrees_triggered();
    void on_actionRotate_Counterclockwise_90_degrees_triggered();
    void on_actionOpen_session_from_file_triggered();
    void on_actionSave_session_to_settings_triggered();
    void on_actionSave_session_to_file_triggered();
    void on_actionSave_and_close_current_session_triggered();
    void on_actionManage_sessions_triggered();
    void on_actionSave_session_to_managed_sessions_triggered();
    void on_actionFind_Next_triggered();
    void on_actionFind_Previous_triggered();
    void on_actionReload_File_triggered();
    void on_actionReplace_Document_Colors_triggered();
    void on_actionSelect_Text_triggered();
    void on_actionTake_Snapshot_triggered();
    void on_actionEdit_Text_triggered();
    void on_actionEdit_Images_triggered();
    void on_actionEdit_Vector_Images_triggered();
    void on_actionEdit_Forms_triggered();
    void on_actionEdit_Forms_2_triggered();
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void on_actionCut_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();
    void on_actionPasteAtCopyPosition_triggered();
    void on_actionDelete_Object_triggered();
    void on_actionSelect_All_triggered();
    void on_actionSet_Fit_to_Page_Shape_triggered();
    void on_actionSet_layer_to_selected_objects_triggered();
    void on_actionSend_to_Back_triggered();
    void on_actionBring_to_Front_triggered();
    void on_actionBring_Forward_triggered();
    void on_actionAlign_Left_triggered();
    void on_actionAlign_Right_triggered();
    void on_actionAlign_Top_triggered();
    void on_actionAlign_Bottom_triggered();
    void on_actionAlign_Center_Horizontal_triggered();
    void on_actionAlign_Center_Vertical_triggered();

    // After signing a document in place: its signed file opens in the document's tab.
    void ReopenSignedDocument(QTabPage* tab);
    // Asks for the pages and removes the decorations of the kind, or says there are none.
    void DeleteDecorationsOfKind(int kind, const QString& notOnPages, const QString& notInDocument);
    void OpenExplorerListFile(bool combine);
    void QueueFileToCombine(const QString& path);
    // Connects the tab widget's relays of document requests to the window.
    void ConnectDocumentRequests();
    void SetupSessionsMenu();
    // Connects the page view's placing and comment tools to their menu commands.
    void SetupPageTools();
    // The placing and comment tools of the menus with their tool numbers; only the armed one is ticked.
    QList<QPair<QAction*, int>> PageToolActions() const;
    void CheckToolActions();
    int FirstRecentSessionIndex() const;
    QAction* FindRecentSessionAction(const QString& name, int* index) const;
    QString CurrentSessionLabel() const;
    void ShowSessionError(const QString& text);
    bool StoreSession(app_session& session, const QString& name);
    void StoreRecentSessions();
    void SessionAfterDocumentChange();
    void FinishSessionOnClose();
    app_session ReadLastSession(bool* ok) const;
    void RestoreLastSession();
    void AddRecentFolder(const QString& folder);
    void SetCurrentZoom(double percent);
    void BuildRecentFilesMenu();
    void CompleteMenus();
    void SetActionIcons();
    void ReadThemeSettings();
    // The application's style and palette, set before the window's widgets are made.
    void ApplyApplicationStyle();
    // The light menus of the dark look without menu icons, and the tabs' theme.
    void ApplyMenuPalettes();
    void LoadSettings();
    void SaveSettings(bool closingNormally);
    void RestoreWindowGeometry();
    void ShowAtFirstStartSize();
    // With onlyEarlier (the start), only what an earlier run left, removed off the start's road.
    void RemoveTemporaryFiles(bool onlyEarlier = false);
    void ConnectWaitingCommands();
    void ConnectPreferenceCommands();
    void ShowToolbarState();
    // The installed open-password prompt; false without one or when the user cancelled.
    static bool PasswordPromptFor(QWidget* parent, const QString& path, QString& password);
    static QString SelectionCountText(QPDFDocument* doc);
    // The current document's rights as the enabling rules see them: read-only mode takes full
    // access, modification and assembly away.
    DocSecurityInfo EffectiveSecurity() const;
    void CheckModeAction(QAction* chosen);
    void ChooseEditMode(int mode, QAction* action);
    // Switches to mode unless the document is in Edit Document mode or already in mode.
    void EnsureEditMode(int mode);
    void WatchDocumentClipboard(QPDFDocument* doc);
    void CopyToObjectClipboard(QPDFDocument* doc, bool cut);
    void PasteAndChooseMode(bool atMouse);
    void ArrangeSelection(PaintOrder where);
    void AlignSelection(Alignment how);
    void DocumentCopyRequested();
    void DocumentCutRequested();
    void DocumentPasteRequested();
    // What the enabling rules read, and the pass that sets every action and submenu from its
    // rules (enablingrules.h).
    EnablingState CaptureEnablingState() const;
    void ApplyEnablingRules();
    void UpdatePageStatusInfo();
    bool TriggerActionByShortcut(const QList<QAction*>& actions, const QKeySequence& sequence);
    // Whether an enabled menu command's shortcut of several chords begins with the sequence.
    bool StartsShortcut(const QKeySequence& sequence) const;
    void ApplyShortcutsToActions(const QList<QAction*>& actions, bool rememberDefaults);
    void LoadPrintPresets(bool rememberDefaults);
    void Find(bool previous);
    void CreateCommentLabelMenu();
    void CreateCommentTextMenu();
    void CreateCommentViewMenu();
    // The first checked of Highlight, Strikeout and Underline; null when none is.
    QAction* ActiveMarkupTool() const;

    Ui_MainWindow* ui = nullptr;
    QString m_appFolder;
    QString m_filePath;
    int m_pageNumber = 0;
    bool m_fromPrinter = false;
    bool m_anotherInstance = false;
    bool m_openFlag = false;
    bool m_combineFlag = false;
    QStringList m_filesToCombine;
    bool m_initializationFinished = false;
    bool m_startupHandled = false;
    bool m_geometryRestored = false;
    int m_settingsWritesAtStart = 0;  // the settings store's write count when the window was made
    bool m_sessionRestored = false;
    bool m_openingSession = false;
    app_session m_currentSession;
    QList<app_session> m_recentSessions;
    int m_maxRecentSessions = 30;
    bool m_restoringEditingTool = false;
    Logger* m_logger = nullptr;
    std::shared_ptr<FileLocker> m_fileLocker;
    QDocTab* m_docTab = nullptr;
    // The installed-font catalogue, filled once by its font-scan thread and lent to the tabs.
    InstalledFontCatalogue* m_fonts = nullptr;
    MessageBoard* m_messageBoard = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_pageLabel = nullptr;
    QMenu* m_recentFilesMenu = nullptr;
    QAction* m_clearRecentAction = nullptr;
    QMenu* m_toolbarsMenu = nullptr;
    PreferencesHost* m_preferencesHost = nullptr;
    UpdateCheck* m_updateCheck = nullptr;
    QMenu* m_commentViewMenu = nullptr;
    QMenu* m_stampMenu = nullptr;
    QMenu* m_initialsMenu = nullptr;
    FindBox* m_findBox = nullptr;
    // The find box text of the last search it ran: while it stands, a later panel search leads Find Next.
    QString m_lastFindBoxText;
    int m_labelType = 0;
    QList<QAction*> m_labelActions;
    QMenu* m_commentTextMenu = nullptr;
    QList<QImageLabel*> m_colorChoices;
    QAction* m_allCommentsAction = nullptr;
    QMenu* m_typeFilterMenu = nullptr;
    QMenu* m_reviewerFilterMenu = nullptr;
    QMenu* m_statusFilterMenu = nullptr;
    QShortcut* m_prevTabShortcut = nullptr;
    QShortcut* m_nextTabShortcut = nullptr;
    QList<QAction*> m_printPresets;
    // The chords typed so far of a shortcut of several chords.
    QList<int> m_pendingChords;
    QStringList m_recentFolders;
    double m_screenScale = 1.0;
    QString m_windowTitleBase;
    bool m_updating = false;
    // While a document opens (OpenDocument, ShowOpenedView, and the roads that do both), the page
    // state shown (title, status, checked views, enabled commands) is brought up to date once,
    // when it is open, instead of at every step.
    int m_pageStateHold = 0;
    bool m_pageStatePending = false;
    bool m_toolbarsHiddenForFullScreen = false;
    // A document's viewer preferences hid the toolbars once; they are not hidden for another.
    bool m_toolbarsHiddenByDocument = false;
    // What the document of m_barsHiddenFor hid and is hidden still.
    bool m_toolbarsHiddenNow = false;
    bool m_menuBarHiddenNow = false;
    QPointer<QTabPage> m_barsHiddenFor;
    QVector<PageCopyRecord> m_objectClipboard;

    // Preference members.
    QString m_openFilePath;
    QString m_saveFilePath;
    QString m_importFilePath;
    bool m_createBackup = true;
    int m_destinationBackup = 0;
    QString m_strDestinationBackup;
    bool m_openOneWindow = true;
    bool m_openDocTwice = false;
    bool m_enableJavascript = true;
    bool m_showConsoleJavascript = false;
    bool m_attachmentJsLocked = false;
    bool m_saveRecentFiles = true;
    bool m_restoreLastSessionApplication = false;
    bool m_restoreLastSessionFiles = false;
    bool m_disableFullScreenMode = false;
    bool m_readOnly = false;
    int m_resolutionDpi = 0;
    int m_maxRecentFiles = 30;
    int m_maxPinnedFiles = 10;

    // Theme values, read once while the window is built.
    bool m_showIcons = false;
    QString m_appStyle;
    int m_iconPack = 0;
    bool m_previousRunClosedNormally = true;
    bool m_darkStyleSelected = false;
    bool m_darkTheme = false;
};
