#pragma once

#include <QList>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "app/fonts/sysfontlist.h"
#include "model/pagedecorations.h"
#include "engine/core/fx_coordinates.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"
#include "engine_ext/doc/dest.h"
#include "tabs/appsession.h"
#include "tabs/linkopener.h"

class CPDF_Document;
class CPDF_FormControl;
class QKeyEvent;
class QPDFDocument;
class QProgressBar;
class ScrollArea;

// What the replace-pages dialog hands back: the pages to replace and where the new ones come from.
struct ReplacePagesRequest {
    QString source;    // the PDF file holding the new pages
    QString range;     // 1-based pages of the source ("2-4,7"); empty for all of them
    QList<int> pages;  // 0-based pages of the document to replace
    bool importBookmarks = false;  // the source's bookmarks of the new pages come along
};

// One document tab: the page scroll area holding the document controller. The tab opens the
// document, saves it, tells whether it has unsaved changes, applies the opening view and
// carries the page operations and view commands of the main window to the controller.
// Triggers of a document's additional actions that the tabs run.
constexpr int kWillCloseTrigger = 16;
constexpr int kWillSaveTrigger = 17;
constexpr int kDidSaveTrigger = 18;

class QDialog;

class QTabPage : public QWidget {
    Q_OBJECT
public:
    // dpi 0: the screen's resolution.
    explicit QTabPage(QWidget* parent, bool javaScript = false, bool javaScriptConsole = false, int dpi = 0);
    ~QTabPage() override;

    QPDFDocument* Document() const { return document_; }
    ScrollArea* PageScrollArea() const { return scrollArea_; }
    // Ctrl + wheel zooms the view unless switched off.
    void SetWheelZoomEnabled(bool on) { wheelZoomEnabled_ = on; }
    bool WheelZoomEnabled() const { return wheelZoomEnabled_; }

    // 0, or the engine's load code (2 file, 3 format, 4 password, 5 security handler). A failed
    // open leaves the tab empty.
    int OpenFile(const QString& path, const QString& password);
    // Writes the document to path through a temporary file in the same folder that replaces the
    // target only when the whole file was written; a failed save leaves the target untouched.
    bool Save(const QString& path, QProgressBar* progress, bool incremental);
    // The document's additional action of a trigger (16 will close, 17 will save, 18 did save).
    void RunDocumentAction(int trigger);
    bool IsModified(bool pagesOnly) const;
    // The controller's flag that asks for the saved file to be reloaded and written again.
    bool IsOptimizeSizeFlag() const;
    void ClearOptimizeSizeFlag();
    QString GetTemporaryPath() const { return temporaryPath_; }

    QString GetFilePath() const { return path_; }
    void SetFilePath(const QString& path);
    QString GetDisplayTitle() const;
    // The view as a session stores it, and the same view applied again, side panels included.
    DocumentViewState GetSessionEntry() const;
    void ApplyViewState(const DocumentViewState& state);
    // Shows and hides the document's layers as a stored view keeps them (layer object number ->
    // visible). Layers the map does not name keep their state; a map whose numbers no longer
    // fit the file changes nothing.
    void ApplyLayerVisibility(const QMap<int, bool>& visibility);
    // Whether each of the document's layers shows in the view now.
    QMap<int, bool> LayerVisibility() const;

    // Side panel widths for a first or restored view: left panel `leftPanel` (0 pages,
    // 1 bookmarks, 2 attachments, 3 search, 4 object tree, 5 signatures, 6 layers; -1 none) open
    // at leftWidth, or collapsed to its tab bar when leftWidth is the collapsed width or less;
    // the right panel open at rightWidth when that is wider than the collapsed width. The tab
    // page shows no panels itself: whoever attaches them takes the request when it is made
    // (panelSizesRequested) or when they are attached (RequestedPanelSizes).
    void SetPanelSizes(int leftPanel, int leftWidth, int rightWidth);
    struct PanelSizes {
        bool set = false;
        int leftPanel = -1;
        int leftWidth = 0;
        int rightWidth = 0;
    };
    PanelSizes RequestedPanelSizes() const { return panelSizes_; }
    // The side panels' scale on this screen (at least 1), and the width of a side panel that
    // shows only its tab bar.
    double PanelScale() const;
    int CollapsedPanelWidth() const;
    // The left panel a first view opens: the window's navigation setting (1 none, 2 bookmarks,
    // 3 pages), otherwise the document's page mode; -1 for none. Numbers as SetPanelSizes.
    static int InitialPanel(int pageNavigation, int pageMode);
    // Where the session entry finds the panels' state: the current left panel's number and the
    // left and right widths.
    using PanelStateSource = std::function<void(int& leftPanel, int& leftWidth, int& rightWidth)>;
    void SetPanelStateSource(PanelStateSource source) { panelStateSource_ = std::move(source); }
    // Whether the left panel shows the comments list (the object tree), as the panels tell it.
    void SetCommentsListSource(std::function<bool()> source) { commentsListSource_ = std::move(source); }
    bool IsCommentsListShown() const { return commentsListSource_ && commentsListSource_(); }
    // Runs the document's open action; with suppressNavigation its destination does not move
    // the view.
    void RunOpenAction(bool suppressNavigation);
    bool IsInitialViewDone() const { return initialViewDone_; }

    // The opening view: page navigation and zoom settings of the main window, the default
    // layout (2 facing), continuous scrolling, and a page index or -1.
    void ApplyInitialView(int pageNavigation, int zoomSetting, int layoutSetting, bool continuous, int page);
    // The opening layout: the document's page layout (0 none, 1 SinglePage, 2 OneColumn,
    // 3 TwoPageLeft, 4 TwoColumnLeft, 5 TwoPageRight, 6 TwoColumnRight) unless it has none or
    // the document's layout is to be ignored; then the window's layout setting (2 facing) and
    // its continuous setting, which `continuous` carries in.
    static void InitialLayout(int pageLayout, bool ignoreDocumentLayout, int layoutSetting, bool& facing,
                              bool& cover, bool& continuous);
    // The destination a zoom setting selects for the opening view.
    static void ZoomSettingToDest(int zoomSetting, dest_t& dest);
    // Whether the document's open action names a view (a zoom or a fit), and that view; the
    // zoom setting 0 opens the document with it.
    bool HasOpenDestinationView() const;
    bool OpenDestinationView(dest_t& dest) const;

    // Page operations.
    void RotatePageList(const QList<int>& pages, int quarterTurns);
    void RotateClockwise90Degrees();
    void RotateCounterclockwise90Degrees();
    // Pages nStart..nEnd (all when both are 0 or less, the single page nStart when only nEnd is)
    // set to nRotate degrees, normalised to 0..3 quarter turns; negative values turn the other way.
    void SetPageRotations(int nStart, int nEnd, int nRotate);
    static int NormalisedQuarterTurns(int degrees);

    // Replace pages: the dialog (installed by the program; false when the user cancelled) and
    // the replacement. The source's pages are imported after the run first; the run is deleted
    // only once they are in, so a failure leaves the document as it was.
    using ReplacePagesPrompt = std::function<bool(QWidget* parent,
                                                  QPDFDocument* document,
                                                  const QStringList& openPaths,
                                                  int currentPage,
                                                  ReplacePagesRequest& request)>;
    static void SetReplacePagesPrompt(ReplacePagesPrompt prompt);

    // Pages to CSV, Excel and Word: the format's dialog and export, through the installed runner.
    static void SetPageExportRunner(class PageExportRunner* runner);
    // File > Properties on this tab (0 information to 4 actions), through the installed runner.
    static void SetDocumentPropertiesRunner(class DocumentPropertiesRunner* runner);
    void ShowDocumentProperties(int tab);
    // Text recognition of the document's page images through the installed runner; the progress
    // window is kept while the run is under way (a second request meanwhile does nothing).
    static void SetOcrRunner(class TabOcrRunner* runner);
    void RunOCR();
    bool IsRecognizing() const;
    // Page decorations through the installed dialogs (kinds 1 headers, footers and Bates
    // numbers, 2 watermarks, 3 backgrounds).
    static void SetDecorationDialogRunner(class DecorationDialogRunner* runner);
    static class DecorationDialogRunner* GetDecorationDialogRunner();
    // The document changed through its controller: it counts as modified until the next save.
    void MarkDocumentChanged();
    bool HasPageDecorations(int kind);
    // True unless the chosen pages held nothing of the kind (a cancelled dialog counts as true).
    bool DeletePageDecorations(int kind);
    void AddBackground();
    void AddWatermark();
    // Runs the header and footer dialog and, outside batch mode, applies what it gives to
    // `pages` (the dialog's pages when empty); an edited entry is replaced. False when the
    // dialog was cancelled; the accepted definition is handed back.
    bool AddHeaderFooter(bool batch, const QList<int>& pages, const QPair<QString, ManageHeaderData>* entry,
                         headers_and_footers* accepted = nullptr);
    void ManageHeaderAndFooter();
    void ExportToCSV();
    void ExportToExcel();
    void ExportToWord();
    enum ReplaceResult {
        ReplaceDone = 0,
        ReplaceBadPages,
        ReplaceBadRange,
        ReplaceSourceFailed,
        ReplacePasswordNeeded
    };
    int ReplacePages(const ReplacePagesRequest& request, const QString& password);
    // Runs the dialog, then the replacement; a source that wants a password is asked for one
    // through askPassword until it opens or the user cancels. Failures are shown in a message.
    using PasswordAsk = std::function<bool(QWidget* parent, const QString& path, QString& password)>;
    void OpenReplacePagesPreview(const QStringList& openPaths, const PasswordAsk& askPassword);
    // Before pages are replaced or decorated: false, with a message, for a document without
    // pages; unsaved edits of the pages are first written into their content, with a progress
    // dialog.
    bool PrepareDocumentPages();

    // Drops the transient mouse and key state: the scroll area's Ctrl mode, the pages' press and
    // drag state, and (through interactionReset) whatever the panels remember of held keys.
    void ResetInteractionState();

    // View.
    void GoToPage(int index);
    // Where the user is looking: the page at the top of the view (as its object number), the
    // view's top and left on it, the zoom at 72 dots per inch, and FitH while the view follows
    // the width (else XYZ).
    dest_t GetCurrentViewDest() const;

    // Find: the next or previous hit from the current position; the view goes to a hit found.
    // False, with the view left where it was, when there is none.
    bool FindNext(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments);
    bool FindPrevious(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments);
    // Edit Document on a document the user may not change asks for the protected-document
    // banner; true when it was asked for.
    bool EditDocument();
    // The banners above the pages: made by the installed factory when the tab is made (none
    // without one) or handed over later.
    using BannerBoardFactory = std::function<class BannerBoard*(QTabPage* tab)>;
    static void SetBannerBoardFactory(BannerBoardFactory factory);
    class BannerBoard* Banners() const { return banners_; }
    void SetBanners(class BannerBoard* board);
    // Whether opening a document with form fields shows the interactive-forms banner.
    void SetFormsBannerEnabled(bool on) { formsBannerEnabled_ = on; }
    bool IsFormsBannerEnabled() const { return formsBannerEnabled_; }
    // Form-field highlighting of this tab, on and off.
    void HighlightFields();
    bool IsHighlightFields() const { return fieldsHighlighted_; }
    // The preferences on their page of XFA options.
    void OpenXFASettings() { emit openSettings(2); }
    // Asks whoever shows the tab's layers to show the hidden-layers banner when one is hidden.
    void ShowLayersHiddenBanner() { emit layersHiddenCheck(); }

    // The installed-font catalogue, borrowed from the main window: handed to the document and
    // announced to the tab's panels (again when the font scan has ended).
    void SetFontLists(FontListHandle fonts);
    // The list, complete: waits for a font scan still running.
    QList<sys_font_list_t>* FontLists() const { return fonts_.Get(); }
    // The list once the font scan has ended, else nullptr (never waits).
    QList<sys_font_list_t>* ReadyFontLists() const { return fonts_.IfReady(); }
    // Undoes the document's last change. Whoever shows the tab's selection elsewhere first drops
    // it (aboutToUndo), so that nothing keeps an object the undo takes away.
    void Undo();

    // What the document's links and actions open: web and mail addresses, files and other
    // documents go through this opener's questions and refusals.
    LinkOpener& Links() { return links_; }

public slots:
    // The end of a run: the progress window goes, and the document is readied for saving and
    // shows what the run wrote.
    void OCROver();
    // Actions and destinations of links, bookmarks and form fields. RunAction runs the action
    // and its Next chain through the engine's action handler, whose requests come back to the
    // slots below; a destination moves the view.
    void RunAction(CPDF_Action action);
    void RunDest(CPDF_Dest dest);
    // "NextPage", "PrevPage", "FirstPage", "LastPage", "SaveAs", "Print", "Close",
    // "GeneralInfo"; any other name is only logged.
    void ExecuteNamedAction(const QByteArray& name);
    // A URI (isFile false) or a Launch action's file (isFile true), through the link opener.
    void OpenURL(const QString& url, bool isFile);
    // A remote go-to action's document, through the link opener and then openDocument.
    void OpenRemoteDocument(const QString& path, int page);
    void SaveAsFileName(const QString& fileName, const QString& fileType) { emit signalSaveAs(fileName, fileType); }
    void ShowStatusBarMessage(const QString& text) { emit showStatusBarMessage(text); }
    void ChangeSettings() { emit changeSettings(); }
    // The Space key a page view did not use: the view moves down a third of its height.
    void GotoNextSpace();
    void DocPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                  int bAnnotations) {
        emit docPrint(bUI, nStart, nEnd, bSilent, bShrinkToFit, bPrintAsImage, bReverse, bAnnotations);
    }
    void ShowSignatureDialog(CPDF_FormControl* control) { emit showSignatureDialog(control, true); }
    // The crop tool's rectangle: the page layout dialog for it.
    void ShowCropDialog(const CFX_FloatRect& rect) { emit pageLayoutRequested(rect); }

    void GoToPage(const dest_t& dest);
    void ChangePage() { emit changePage(); }
    void ChangeShapes() { emit changeShapes(); }
    void Rotate_clockwise();
    void Rotate_counterclockwise();
    void Rotate_180();
    void ScrollBy(int dy);
    // Keys the page views left unhandled: Control arms wheel zooming, Escape ends every editing
    // session; the document's current page then sees the key.
    void KeyPressed(QKeyEvent* event);
    void KeyReleased(QKeyEvent* event);
    // The zoom in percent, keeping the current place in view.
    void SetZoom(double percent);
    // Fit Page shows the current page whole from its top; Fit Width keeps the current place.
    void SetFitPage();
    void SetFitWidth();
    void wheel_event(int dy);
    void MoveDoc(int w, int h);

signals:
    void changePage();
    void changeDoc();
    void changeShapes();
    // The preferences dialog on a page (0 the first).
    void openSettings(int page);
    void layersHiddenCheck();
    // A stored view set these layers' states in the view (whoever shows the layers follows).
    void layerVisibilityApplied(const QMap<int, bool>& visibility);
    // Pages of `source` (its pages `range`, 1-based) were inserted with page marks for their
    // bookmarks, in place of the pages from `firstPage` on; whoever shows the bookmarks copies
    // them and removes the marks. Emitted before the source is closed.
    void pagesImportedWithBookmarks(CPDF_Document* source, const QString& range, int firstPage);
    void fontListsChanged();
    void aboutToUndo();
    void panelSizesRequested(int leftPanel, int leftWidth, int rightWidth);
    // Requests of the document for the main window.
    void signalSaveAs(const QString& fileName, const QString& fileType);
    void signalPrint();
    void signalClose();
    void showStatusBarMessage(const QString& text);
    void changeSettings();
    void docPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                  int bAnnotations);
    void showSignatureDialog(CPDF_FormControl* control, bool visible);
    void pageLayoutRequested(const CFX_FloatRect& contentBox);
    // The document properties dialog on a tab (0 the first).
    void documentPropertiesRequested(int tab);
    // A checked PDF file a link asks for, to be opened through the main window's open road.
    void openDocument(const QString& path, int page);
    void interactionReset();

private:
    void CancelRecognition();
    bool Find(bool forward, const QString& text, bool caseSensitive, bool wholeWord, bool includeComments);
    void RefreshAfterPageChange(int pageBefore);
    // The layers' states an opened document starts with, as the layer preference asks.
    void ApplyOpeningLayerStates();

    QString path_;
    QString temporaryPath_;
    ScrollArea* scrollArea_ = nullptr;
    QPDFDocument* document_ = nullptr;
    bool documentChanged_ = false;
    bool initialViewDone_ = false;
    // Runs a change of zoom or fit and brings the current page back into view: the point that
    // was at the viewport's top, or the page's top.
    void KeepPlace(const std::function<void()>& change, bool pageTop);
    bool wheelZoomEnabled_ = true;
    int lastWheelTop_ = -1;
    PanelSizes panelSizes_;
    PanelStateSource panelStateSource_;
    std::function<bool()> commentsListSource_;
    FontListHandle fonts_;
    LinkOpener links_;
    QPointer<QDialog> ocrDialog_;
    class BannerBoard* banners_ = nullptr;
    bool formsBannerEnabled_ = true;
    bool fieldsHighlighted_ = false;
};
