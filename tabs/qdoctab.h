#pragma once

#include "engine/core/fx_coordinates.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "app/fonts/sysfontlist.h"
#include "tabs/appsession.h"

class AbstractStartPage;
class CFX_FloatRect;
class CPDF_FormControl;
class AutosaveManager;
class FileLocker;
class QKeyEvent;
class QAction;
class QLabel;
class QPDFDocument;
class QProgressBar;
class QTabPage;
class TabMailbox;
class TopTabBar;
class QDropEvent;

// The main window's central widget: one tab per open document, and the start page while none
// is open. Queries made with no tab open give neutral values (0, false, -1, empty).
class QDocTab : public QTabWidget {
    Q_OBJECT
public:
    QDocTab(QWidget* parent, QLabel* statusLabel);
    ~QDocTab() override;

    // The start page is made by the main window; the tab widget owns it from here on.
    void SetStartPage(AbstractStartPage* page);
    // The start page made by `maker` the first time it is to show (never while a document is open
    // or the start page is turned off); it then gets the lists and theme given so far.
    using StartPageMaker = std::function<AbstractStartPage*(QWidget* parent)>;
    void SetStartPageMaker(StartPageMaker maker);
    // Shows the start page when no document is open and it is turned on, hides it otherwise.
    void ApplyStartPageRule();
    AbstractStartPage* StartPage() const { return startPage_; }
    // Called with each document's page just before it becomes a tab, while it is still hidden:
    // what the window puts on every page (its side panels) goes on then, so that the page is
    // laid out and shown once, with it.
    using PageOutfitter = std::function<void(QTabPage* page)>;
    void SetPageOutfitter(PageOutfitter outfitter) { pageOutfitter_ = std::move(outfitter); }
    void SetStartPageLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>& pinned);
    void ApplyTheme(bool dark);
    bool IsStartPageShown() const;

    QTabPage* CurrentPage() const;
    QTabPage* PageAt(int index) const;
    QString GetTabFilePath(int index) const;
    bool HasDocumentPath(const QString& path) const;
    QStringList GetOpenDocumentPaths() const;
    QString GetCurrentTabText() const;
    void SetTabTitle(int index, const QString& text);
    DocumentViewState GetTabSessionEntry(int index) const;
    void ApplyViewState(int index, const DocumentViewState& state);
    void ApplyInitialView(int pageNavigation, int zoom, int layout, bool continuous, int page);
    void RunOpenAction(int index, bool suppressNavigation);
    void CloseCurrentTab();

    int GetEditMode() const { return editMode_; }
    void SetEditMode(int mode);
    // Every tab drops its transient mouse and key state (before dialogs, saves and closes).
    void ResetInteractionState();

    // Adds a built tab page as the current tab (used by the document road).
    int AddPage(QTabPage* page, const QString& title);
    // Opens path in a new tab titled title (the file name when empty): 0, or the engine's load
    // code, in which case no tab is left behind.
    int OpenDocument(const QString& path, const QString& password, const QString& title);
    bool SaveCurrentDocument(const QString& path, QProgressBar* progress, bool incremental);
    // The current document's additional action of a trigger (16 will close, 17 will save, 18 did save).
    void RunDocumentAction(int trigger);
    bool IsCurrentDocumentModified(bool pagesOnly = false) const;
    // The current document's optimise-size flag (pages were removed); false with no tab.
    bool NeedsOptimizeSize() const;
    void ClearOptimizeSizeFlag();
    // Moves the current tab to another path (a converted document saves under its source name).
    void SetCurrentDocumentPath(const QString& path, bool keepTitle);
    // Removes the modified mark from the current tab's text.
    void RefreshCurrentTitle();
    void SetDocumentOptions(bool javaScript, bool javaScriptConsole, int dpi);
    // The JavaScript switches the main window decided, for new tabs and every open one.
    void ApplyJavaScriptOptions(bool javaScript, bool javaScriptConsole);
    // The installed-font catalogue (borrowed): handed to every tab now and to each tab made later.
    void SetFontList(FontListHandle fonts);
    // How pages are shown and handled, from the preferences: handed to every tab now and to each
    // tab made later.
    struct PageViewSettings {
        QColor paper = Qt::darkGray, ink = Qt::white;
        bool replaceColours = false;
        bool smoothText = true, smoothImages = true, smoothPaths = true;
        bool selectedItemHover = false;
        int mouseMoveTime = 200;
        bool wheelZoom = true;
        int scrollStep = 7;
        bool scrollWithoutDelay = false;
        // The grid as the View menu shows it; its spacing and colour come from the settings.
        bool showGrid = false, snapToGrid = false;
        // The interactive-forms banner on opening a document with form fields.
        bool formsBanner = true;
    };
    void SetPageViewSettings(const PageViewSettings& settings);
    // Undo on the current tab.
    void Undo();
    // Keys the main window passes on to the current tab.
    void KeyPressed(QKeyEvent* event);
    void KeyReleased(QKeyEvent* event);

    QList<QAction*> ContextActions() const { return contextActions_; }

    // Autosave: saves one tab in place (an untitled one to a new file in the save folder);
    // true on success. Skips, with a log line, a converted document not yet saved as PDF, one
    // locked by another instance and one without modify rights; an unmodified document is not
    // rewritten. A document with signed signatures is saved as an update of its file.
    bool AutosaveTab(QWidget* tabPage, QProgressBar* progressBar, bool incremental);
    AutosaveManager* Autosave() const { return autosave_; }
    static bool HasSignedSignatures(QPDFDocument* document);
    // "untitled.pdf", "untitled (1).pdf", ... in the save folder, never in the root folder.
    static QString UntitledAutosavePath();
    // The folder of those names, with a trailing separator.
    static QString UntitledAutosaveFolder();
    // Find on the current tab; false with no tab or no hit.
    bool FindNext(const QString& text, bool caseSensitive, bool wholeWords, bool includeComments);
    bool FindPrevious(const QString& text, bool caseSensitive, bool wholeWords, bool includeComments);
    void EditDocument();
    // A new untitled tab with a document of `count` blank pages of width x height points (the
    // content box left, right, bottom, top); 0, or the engine's code when it could not be made.
    int NewDocument(int count, float width, float height, const CFX_FloatRect& contentBox);
    // Replace Pages on the current tab; askPassword asks for the password of a protected source.
    void ReplacePages(const std::function<bool(QWidget*, const QString&, QString&)>& askPassword);
    bool HasPageDecorations(int kind);
    bool DeletePageDecorations(int kind);
    void AddBackground();
    void AddWatermark();
    void AddHeader();
    void ManageHeaderAndFooter();
    // One header and footer definition on several documents (through the installed dialogs).
    void AddHeaderToMultiple();
    // Text recognition on the current tab; ignored with no tab.
    void OCR();
    // Optimize Scanned Pages on the current tab's document (0-based pages); ignored with no tab.
    void OptimizeScannedPages(const QList<int>& pages, QProgressBar* progressBar, const struct ScanCleanupOptions& options,
                              bool deskew, bool removeBackground);

    // Comment view of the current document; ignored with no tab.
    void ShowAllComments(bool show, bool withTextOnly);
    void ToggleTypeFilter(int type);
    void ToggleStatusFilter(int status);
    void ToggleReviewerFilter(const QString& name);
    // True with no tab.
    bool AreAllCommentsShown() const;
    // The filter lists ([0] for an empty type or status filter; empty with no tab).
    QList<int> GetTypeFilter() const;
    QList<int> GetStatusFilter() const;
    // The reviewer filter; reviewers receives every author of the document's comments once.
    QStringList GetReviewerFilter(QStringList& reviewers) const;
    void DeleteAllComments(bool onlyVisible);
    // Whether the current tab shows its comments list; false with no tab.
    bool IsCommentsListShown() const;

    // Tab drag and drop.
    TopTabBar* TopBar() const { return topBar_; }
    TabMailbox* Mailbox() const { return mailbox_.get(); }
    // At start-up: clears a mailbox byte left set by a copy that ended during a drag.
    void ResetMailboxIfAlone(bool anotherInstanceRunning);
    // Index of the tab under a point of this widget; -1 for none.
    int TabAt(const QPoint& point) const;
    // Whether a position of this widget lies in the lower band, where a tab drop detaches.
    static bool InDropBand(int y) { return y > 50; }
    // Opens a tab dropped from another copy once that copy has released the document's lock
    // (or after waitMs); the main window's open road makes its own lock check.
    void OpenDroppedTab(const QString& path, int waitMs = 5000);

public slots:
    void CurrentChanged(int index);
    void ChangeDoc();
    void ChangePage();
    void ChangeShapes();
    void SignalOpenFile(const QString& fileName);
    void TabCloseRequested();
    void TabCloseRequested(int index);
    void TabCloseAllRequested();
    void TabCloseAllOtherRequested();
    void TabCloseRightRequested();
    void TabSaveRequested() { emit saveRequested(); }
    void TabSaveAsRequested() { emit saveAsRequested(); }
    void TabOpenInNewWindow() { TabOpenInNewWindowSlot(QString()); }
    void TabOpenInNewWindowSlot(const QString& fileName);
    // Renames the current document's file after asking for the new name; a failed rename
    // leaves both files and the open documents as they were.
    void RenameTab();
    // Opens the current document again in a new tab with the same view, after saving it when
    // it is modified; enabled only when the preferences allow a file in two tabs.
    void DuplicateTab();
    // Enables the tab menu's entries for the current state (done each time the menu opens).
    void UpdateContextActions();
    void ShowStatusBarMessage(const QString& text) { emit showStatusBarMessage(text); }
    // A page view changed settings that every open document reads: each takes them again.
    void ChangeSettings();
    void AutosaveRequestReceived(QWidget* tabpage);
    void StartDragging(int index);
    void FinishDragging();
    void SlotToDropEvent(QDropEvent* event) { dropEvent(event); }

signals:
    void openSettings(int page);
    void changePage();
    void changePageTitle();
    void changeShapes();
    void closeRequested(int index, bool save);
    void openInNewWindow();
    void saveRequested();
    void saveAsRequested();
    void signalOpenFile(const QString& fileName);
    void signalNewFile();
    void signalNewFromFiles();
    void signalNewFromScanner();
    void signalOpenFileDialog();
    void signalOpenSettingsDialog();
    void signalOpenHelp();
    void showStatusBarMessage(const QString& text);
    void menuClear_triggered();
    void update_recent_files_history_t_triggered();
    void saveComplete();
    void tabRenamed(const QString& oldName, const QString& newName);
    void createBackupFile(const QString& path);
    // Requests of a tab's document, passed on to the main window.
    void signalSaveAs(const QString& fileName, const QString& fileType);
    void signalPrint();
    void docPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                  int bAnnotations);
    void showSignatureDialog(CPDF_FormControl* control, bool visible);
    void pageLayoutRequested(const CFX_FloatRect& contentBox);
    void documentPropertiesRequested(int tab);
    // A PDF file a link of a document asks for (already checked and confirmed), at a 0-based page.
    void openDocument(const QString& path, int page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    // A dialog that blocks the window while no document is open (an open that failed or asks for
    // a password) shows over the start page, made then if it is not made yet.
    bool event(QEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Adds the modified mark to the current tab's text; true when it was added.
    bool MarkModified();

    std::shared_ptr<FileLocker> fileLocker_;
    AutosaveManager* autosave_ = nullptr;
    QLabel* statusLabel_;
    AbstractStartPage* startPage_ = nullptr;
    StartPageMaker startPageMaker_;
    PageOutfitter pageOutfitter_;
    QList<DocumentViewState> startRecent_, startPinned_;
    bool showStartPage_ = true;
    bool opening_ = false;
    int editMode_ = 5;
    bool dark_ = false;
    QList<QAction*> contextActions_;
    bool javaScript_ = false;
    bool javaScriptConsole_ = false;
    int dpi_ = 0;
    FontListHandle fonts_;
    std::unique_ptr<PageViewSettings> pageViewSettings_;
    void ApplyPageViewSettings(QTabPage* page) const;
    QAction* closeRightAction_ = nullptr;
    QAction* duplicateAction_ = nullptr;

    void InstallTopTabBar();
    void EndTabBarMove(int index);
    TopTabBar* topBar_ = nullptr;
    std::shared_ptr<TabMailbox> mailbox_;
    bool droppedFileOpen_ = false;
    bool dragPending_ = false;
    int dragResult_ = 0;
    QString draggedPath_;
    int draggedIndex_ = -1;
    int dragOutcome_ = 0;
    // Counts the tab drags; a late call for an earlier drag does not end a later one.
    int dragSerial_ = 0;
};
