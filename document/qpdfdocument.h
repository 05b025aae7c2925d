// The controller of one open document: the view of its DocumentModel (which owns the engine
// document, its security, saving, metadata and fonts). It holds one page widget and one ruler
// pair per page, lays the pages out, moves between pages and views, searches, answers the
// engine's callbacks and forwards the tab's commands to the pages; what is the document's it
// forwards to the model.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStack>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

#include "document/editmode.h"
#include "document/pagewidget.h"
#include "document/documentviewsettings.h"
#include "model/pageexport.h"
#include "model/searchhit.h"
#include "model/headerfooter.h"
#include "model/pagecopyrecord.h"
#include "model/pagedecorations.h"
#include "document/pagelistundo.h"
#include "model/watermarkoptions.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_system.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"
#include "engine_ext/doc/dest.h"
#include "model/decorationpages.h"
#include "model/documentmodel.h"
#include "model/documentformdata.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_OutputCheck;
class CPDF_Font;
class CPDF_FormObject;
class CPDF_Stream;
class CPDF_FormControl;
class CPDF_InterForm;
class CPDF_Object;
class CPDF_IconFit;
class CPDF_Page;
class CPDFSDK_PageView;
class CPDFXFA_Document;
class CPDFXFA_Page;
class QEventLoop;
class QImage;
class QPainter;
class QKeyEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QTimer;
struct OptimizeOptions;
class qPageRuler;
struct EngineCallbackRecords;

// One recorded view: the layout flags, the controller's position, the current page and zoom.
struct ControllerViewState {
    bool facing = false;
    bool cover = false;
    bool fitWidth = false;
    bool fitPage = false;
    bool singlePage = false;
    int left = 0;
    int top = 0;
    int currentPage = -1;
    double zoom = -1.0;  // -1: nothing recorded
};

class DocumentDecorations;
struct EngineCallbackRecords;

class QPDFDocument : public QWidget {
    Q_OBJECT
public:
    QPDFDocument(QWidget* parent, bool javaScript, bool javaScriptConsole, int dpi = 0, bool unused = false);
    ~QPDFDocument() override;

    // ---- set-up ---------------------------------------------------------------------------
    void SetScrollArea(DocumentScrollArea* area);
    // The attachments list that the page views serve, for the pages made so far and later.
    void SetAttachmentsPanel(AttachmentsPanel* panel);
    // The list made when a page first has a row for it (until then the list is not made).
    void SetAttachmentsPanelMaker(std::function<AttachmentsPanel*()> maker);
    // The factory that makes this controller's page widgets; without one the factory the page
    // view installed for the program makes them.
    void SetPageWidgetFactory(PageWidgetFactory factory);
    void ApplySettings();
    void SetFormFillOptions(bool javaScript, bool javaScriptConsole);
    void SetPageOptions(int option, unsigned char byteOption);
    void SetDisplayFlags(unsigned char a, unsigned char b, unsigned char c);
    void SetFontList(FontListHandle fonts);
    // Page-flip settings of single-page mode ("scroll_value", "enable_scroll_without_delay").
    void SetScrollSettings(int scrollValue, bool withoutDelay);

    // ---- lifecycle --------------------------------------------------------------------------
    int LoadPDF(const QString& path, const QString& password);
    void Clear();
    int CreateNewDocument(int count, float width, float height, const CFX_FloatRect& cropBox);
    bool IsDynamicXFA() const;
    bool IsStaticXFA() const;
    bool IsXFAForm() const;
    void RunOpenAction();
    void LoadObjectTree(ObjectTreePanel* panel);

    // The document this controller shows; new callers use it directly.
    DocumentModel* Model() const { return model_; }
    CPDF_Document* GetCPDFDocument() const { return model_->Document(); }
    CPDF_Page* GetCPDFPage(int index = -1) const;
    FPDF_FORMHANDLE GetFormHandle() const { return model_->FormHandle(); }
    int PageCount() const { return pages_.size(); }
    int CurrentPage() const { return currentPage_; }
    int CurrentPageId() const;
    int GetPageId(int index) const;
    int GetPageWidgetId(int index) const;
    int FindPageById(int pageId) const;
    PageWidget* GetPageWidget(int index) const;
    double PageWidth(int index) const;
    double PageHeight(int index) const;
    double DestPageHeight(int index) const;
    // Where the viewport's top-left corner lies on the current page, in points from the page's
    // top-left corner (negative above or left of it).
    QPointF ViewTopOnCurrentPage() const;
    double Resolution() const { return resolution_; }
    int GetEditMode() const { return viewSettings_->EditingMode(); }
    int GetTool() const { return viewSettings_->CurrentTool().tool; }
    DocSecurityInfo GetSecurity() const { return model_->Security(); }
    // The installed-font list, complete (waits for a font scan still running).
    QList<sys_font_list_t>* GetFonts() const { return model_->FontList(); }
    // The installed fonts' handle, for a reader that passes it on (no wait).
    FontListHandle FontSource() const { return model_->FontSource(); }
    // The settings of the view every page follows (the grid, colours, tools' panels).
    DocumentViewSettings& ViewSettings() const { return *viewSettings_; }
    bool IsSinglePage() const { return singlePage_; }
    bool CanUndo() const { return model_->History().CanUndo(); }
    bool CanRedo() const { return model_->History().CanRedo(); }
    QString GetFilePath() const { return model_->FilePath(); }
    bool IsModifiedFlag() const { return modified_; }
    int RulerThickness() const { return rulerThickness_; }
    QPair<qPageRuler*, qPageRuler*> GetRulers(int index) const;
    bool IsNavigationSuppressed() const { return navigationSuppressed_; }
    void SetNavigationSuppressed(bool on) { navigationSuppressed_ = on; }
    void SetModified(bool modified = true);
    void SetHighlightFieldsFlag(bool on) { highlightFields_ = on; }
    void SetAutosaving(bool on) { model_->SetAutosaving(on); }

    // ---- edit mode and pending work ---------------------------------------------------------
    // Every page takes the mode; unless quiet, the pages' tools and sessions end first.
    void SetEditMode(int mode, bool quiet = false);
    // Releases the caches of the pages away from the current one; `keep` (a page index) keeps
    // its own too.
    void ClearCache(int keep = -1);

    // ---- layout and zoom ----------------------------------------------------------------------
    void RecalcLayout();
    // The layout again after the view changed size: the view shown stays the one the history
    // knows (a fit zoom followed the new size), so no view is recorded to go back to.
    void RelayoutForViewSize();
    void SetContentTop(double y);
    int GetContentTop() const;
    double GetZoom() const { return zoom_; }
    bool IsFitWidth() const { return fitWidth_; }
    bool IsFitPage() const { return fitPage_; }
    bool GetFacingPages(bool& cover) const {
        cover = cover_;
        return facing_;
    }
    int SetFitPage();
    int SetFitWidth();
    int SetZoom(double percent);
    int ZoomAtPoint(double percent, int cursorY);
    void SetZoomPercent(double percent);
    void SetFacingPages(bool facing, bool cover);
    void SetSinglePage(bool on);
    // Both modes at once, laid out once: facing pages hold only in the continuous layout.
    void SetPageModes(bool facing, bool cover, bool singlePage);
    void ShowGrid(bool on);
    void SetResolution(int dpi);
    void UpdatePageViews(const QRectF& rect);

    // ---- navigation and history -------------------------------------------------------------
    void GoToPage(int page, bool alignBottom);
    void GoToPagePosition(int page, int yPoints, int xPoints);
    void GoToFirstPage();
    int GoToLastPage();
    int GoToNextPage();
    int GoToPreviousPage();
    void ScrollToNextSpace();
    void ScrollBy(int dy);
    double GetHorizontalOffset() const;
    double GetViewPosition(int& page) const;
    void NextView();
    void PreviousView();
    bool HasNextView() const { return !nextViews_.isEmpty(); }
    bool HasPreviousView() const { return !previousViews_.isEmpty(); }
    int PreviousViewCount() const { return previousViews_.size(); }
    void ApplyViewState(const ControllerViewState& view);
    // The view as it is now is where the history starts: no view before it, none after.
    void StartViewHistory();
    // The place a navigation asked for while the view could not show it yet (hidden, or shown
    // but not settled at its size), kept on its page: the scroll area cuts a place it cannot
    // reach at the size it has then, and puts the view back here once it shows. A scroll of the
    // user's forgets it.
    bool HasAskedPlace() const { return askedPlace_.set; }
    void RestoreAskedPlace();
    void ForgetAskedPlace() { askedPlace_.set = false; }
    void Undo();
    void Redo();

    // ---- search ----------------------------------------------------------------------------------
    void SearchAll(QList<search_st_t>& results, const QString& text, int matchCase, bool wholeWord,
                   bool includeComments);
    bool FindNext(const QString& text, search_st_t& hit, int matchCase, bool wholeWord, bool includeComments);
    bool FindPrevious(const QString& text, search_st_t& hit, int matchCase, bool wholeWord, bool includeComments);
    void GotoSearchResult(const search_st_t& hit, int align);
    // The query the Search panel ran last, which Find Next and Find Previous continue until a
    // search of the find box replaces it.
    void SetPanelSearch(const QString& text, bool caseSensitive, bool wholeWord, bool includeComments);
    bool PanelSearch(QString& text, bool& caseSensitive, bool& wholeWord, bool& includeComments) const;
    void ClearPanelSearch() { panelSearchText_.clear(); }
    // The query whose hits the pages mark while they are shown: set by a search of the panel and
    // by a find that found something, dropped by a find that found nothing. `generation` changes
    // with every new query, so that a page knows when its marks are out of date.
    struct SearchMarks {
        QString text;
        bool matchCase = false;
        bool wholeWord = false;
        int generation = 0;
    };
    const SearchMarks& GetSearchMarks() const { return searchMarks_; }

    int SetTimer(int intervalMs);
    void KillTimer(int timerId, bool all);
    using EngineTimerProc = void (*)(int timerId);
    int ActiveEngineTimers() const;
    void SubmitForm(const QByteArray& data, const QString& url);
    void CloseDocumentLater(bool keepChanges);
    void OnXFAPageEvent(int pageIndex, int event);
    void AddFieldFromEngine(const QString& name, const QString& type, int pageIndex, double left, double top,
                            double right, double bottom);
    int Alert(const QString& message, const QString& title, int buttonType, int iconType);
    // True once for an address a script opened after the gate's question: the link road then
    // does not ask again.
    bool TakeScriptAskedURL(const QString& url) { return scriptAskedUrls_.removeOne(url); }
    static QString AlertMessageToRichText(const QString& message);

    // Entries of the callback records that only the engine reaches, through the records.
    friend void FillEngineCallbackRecords(EngineCallbackRecords& records, QPDFDocument* controller);

private:
    // Entries of the callback records, as the engine reaches them.
    void SetEngineTimerProc(EngineTimerProc proc) { timerProc_ = proc; }
    CPDF_Page* OnEngineGetPage(int pageIndex) const;
    void OnEngineDoGoToAction(int pageIndex, int fitMode, float left, float top, float zoom);
    void OnDoLaunchAction(const QByteArray& path);
    int Response(const QString& question, const QString& title, const QString& defaultText, bool password,
                 void* buffer, int length);
    int GetFilePathBytes(void* buffer, int length) const;
    int GetExportFileNameBytes(void* buffer, int length) const;
    void OnDocGotoPage(int pageIndex);
    void Mail(const QByteArray& data, bool userInterface, const QString& to, const QString& subject,
              const QString& cc, const QString& bcc, const QString& body);
    void OnEngineInvalidate(CPDF_Page* page, double left, double top, double right, double bottom);
    void OnEngineDisplayCaret(CPDF_Page* page, bool visible, double left, double top, double right, double bottom);
    void OnEngineSetCurrentPage(int pageIndex);
    void OnEngineGetPageViewRect(double& left, double& top, double& right, double& bottom) const;
    int OnEngineRefreshAnnotations();
    int OnEngineGetMouseX();
    int OnEngineGetMouseY();
    void OnDoURIAction(const QByteArray& uri);
    void OnGotoURL(const QString& url);
    void OnExecuteNamedAction(const QByteArray& name);
    bool OnSaveAs(const QString& fileName, const QString& fileType);
    void Beep(int type);
    int BrowseFdf(void* buffer, int length);
    // The file gate of scripts: a write opens the save dialog at the path (its own question
    // comes before a file is replaced), a read asks naming the path. Copies the path the user
    // confirmed into the buffer as UTF-16 and returns its byte size; 0 when declined.
    int ConfirmScriptFile(bool forWrite, const QString& path, void* buffer, int length);
    bool IsJavaScriptSafeMode() const { return javaScriptSafeMode_; }

public:
    // ---- forwarded commands --------------------------------------------------------------------
    void BringForward();
    void BringToFront();
    void SendBackward();
    void SendToBack();
    void SetAlignLeft();
    void SetAlignRight();
    void SetAlignTop();
    void SetAlignBottom();
    void SetAlignCenterHorizontal();
    void SetAlignCenterVertical();
    void SetShapesLeft(bool absolute, double value);
    void SetShapesTop(bool absolute, double value);
    void SetShapesWidth(bool absolute, double value);
    void SetShapesHeight(bool absolute, double value);
    void SetMaintainAspectRatio(bool on);
    void ToggleClipping();
    void SetTextRenderMode(int mode);
    void SetPathPaintType(int type);
    void SetTextColors(const QColor& stroke, const QColor& fill);
    void SetPathColors(const QColor& stroke, const QColor& fill);
    void SetTextSpacing(double character, double word);
    void SetTextFontSize(double size);
    void SetShapesOpacity(double stroke, double fill);
    void SetLineWidth(double width);
    void SetShapesMatrix(double a, double b, double c, double d, double e, double f);
    void SetShapesRotation(double angle);
    void SetCommentStatus(int status);
    void SetLayerToObjects(unsigned int layer);
    void RepaintSelection();
    void ChangeTextLineHeight(double value);
    void SetShapeFontFamily(const sys_font_list_t& entry);
    void SetLayerToSelectedObjects();
    void RemoveLayerFromObjects(unsigned int layer);
    void SetFitToPageShape();
    void SelectAll();
    void CopySelection(QVector<PageCopyRecord>& records);
    void CutSelection(QVector<PageCopyRecord>& records);
    void ChangeFieldComment(const QString& subject, const QString& author, const QString& text);
    void ChangeFieldCommentColor(const QColor& colour, double alpha, double width, int icon);
    void SetAction(unsigned int action, int trigger, unsigned int annotObjNum);
    void RemoveAction(int trigger, int index);
    void ChangeFieldName(const QString& v);
    void ChangeFieldAlternateName(const QString& v);
    void ChangeFieldRotation(int v);
    void ChangeFieldFlag(int v);
    void SetFieldFlags(int flags, int maxChars);
    void ChangeFieldColorBorder(const QColor& v);
    void ChangeFieldColorFull(const QColor& v);
    void ChangeFieldColor(const QColor& v);
    void ChangeFieldFontColor(const QColor& v);
    void ChangeFieldBorderStyle(int v);
    void ChangeFieldBorderWidth(int v);
    void ChangeFieldFontFamily(const QString& v);
    void ChangeFieldFontSize(double v);
    void ChangeFieldHighlight(int v);
    void ChangeControlAlignment(int v);
    void ChangeTextValue(const QString& value, bool def);
    void ChangeCheckboxExport(const QByteArray& v);
    void ChangeCheckboxStyle(int v);
    void ChangeCheckboxDefaultChecked(bool v);
    void ChangeButtonBehavior(int v);
    void ChangeButtonLabel(const QString& v);
    void ChangeButtonLabelDown(const QString& v);
    void ChangeButtonLabelRoll(const QString& v);
    void ChangeButtonLayout(int v);
    void AddButtonIcon(const QString& file, int kind);
    void ClearButtonIcon();
    void ClearButtonIconDown();
    void ClearButtonIconRoll();
    void SetIconFit(const CPDF_IconFit& fit);
    void ChangeListBoxItems(int index, const QStringList& items, const QStringList& exportValues);
    void ChangeListBoxSelection(int index);
    PDFShape* GetActiveShape(int& index);
    void GetSelectedShapeIndexes(QVector<int>& indexes);
    int CountSelectedObjects(bool& flag, bool& second);
    int CountEditableShapes();
    bool HasMultipleSelection();
    bool GetZOrderState(bool& back, bool& forward);
    void GetEditActionState(bool& cut, bool& copy, bool& paste);
    // A comment of the current page picked in the viewing modes, which Delete removes.
    bool HasPickedComment();
    void SetEditTextElementsAsBlocks(bool on);
    void PlaceInitials(const QString& path, const QPixmap& image);
    void SetStamp(const QString& name, const QString& text, int& kind, const QPixmap& image);
    void ResetInteractionState();
    void SetAntialiasing(bool text, bool image, bool path);
    void SetReplaceColors(const QColor& background, const QColor& text, bool replace);
    void SetSelectedItemHover(bool on);
    // The text property panel (the Object Inspector's format section) that every page hands to
    // its free-text, callout and rich-text editors, made by `maker` when an editor first needs
    // it; an empty maker takes it away.
    void SetTextPropertyPanel(std::function<QWidget*()> maker);
    void SetMouseMoveTime(int ms);
    void SetSnapToGrid(bool on);
    void SetMeasureDialog(QWidget* dialog);
    void SetDrawingStyle(int opacity, const QColor& colour, double lineWidth);
    void SetSplitPencilComment(bool on);
    void SetSplitPencilPath(bool on);
    void RepaintAllPages();
    void LoadPageShapes(int page);
    int GetPageRotation(int page);
    void GetPageBoxes(CFX_FloatRect& mediaBox, CFX_FloatRect& cropBox, int page);
    void SetPageBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox, int page);
    void ScalePageContent(int page, double sx, double sy, const QPointF& origin);
    void RenderPagePreview(QImage& image, int page, double zoom);
    void RotatePage(int page, int value, bool relative);
    CPDFSDK_PageView* GetPageView(int page);
    int CountPageImages(int page);
    PDFShape* FindAnnotation(int annotObjNum, int pageObjNum);
    int SelectAnnotation(int annotObjNum, int pageObjNum);
    void KeyPressed(QKeyEvent* event);
    void KeyReleased(QKeyEvent* event);
    void SelectItems(const QList<int>& shapes, int currentShape, int page);
    bool IsModified(bool pagesOnly);
    bool HasPageDecorations(int kind, const QList<int>& pages);
    // The catalog's additional action of a trigger (16 will close, 17 will save, 18 did save,
    // 19 will print, 20 did print) through the form-fill environment.
    void RunDocumentAction(int trigger);
    // Runs an action and its Next chain (each action once) through the engine's action handler:
    // go-to actions move the view, the others come back as openURL, openRemoteDocument and
    // executeNamedAction. A go-to to a page the document no longer has, and a script while
    // scripts do not run, do nothing and log one line. True when an action ran.
    bool DoEngineAction(const CPDF_Action& action);
    // Moves the view to a destination of this document; false, with one log line, when its page
    // is not in the document.
    bool ShowDestination(const CPDF_Dest& dest);
    void RequestPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                      int bAnnotations);
    void ToggleCommentStatusFilter(int status);
    void ToggleCommentTypeFilter(int type);
    void ToggleCommentReviewerFilter(const QString& author);
    void ShowAllComments(bool all, bool withTextOnly);
    QList<int> GetCommentStatusFilter() const;
    QList<int> GetCommentTypeFilter() const;
    QStringList GetCommentReviewers(QStringList& authors);
    bool IsShowingAllComments() const { return showAllComments_; }
    void HighlightFields();
    void RemoveFieldHighlight();
    void ResetForms();
    void FlattenForms();
    void EditTabOrder();
    void RemoveOCProperties();

    // ==== page management and document-wide operations (qpdfdocument_pages.cpp,
    // ==== qpdfdocument_docops.cpp) =============================================================
    // Inserts pages of another file at `index`: `range` names them ("1-" and the page count when
    // `count` is 0 or less, and the text is then set so). Returns the opened source document,
    // which the caller closes with CloseImportSource (model/pageimport.h); null when it does not
    // open or the import fails, with the document unchanged. With markPages the hook the page
    // organisation installs (SetImportMarkPagesHook) marks the pages of both documents first.
    CPDF_Document* InsertPages(const QString& path, const QString& password, QString& range, int index, int count,
                               bool markPages);
    int FirstInsertedPageId() const { return firstInsertedPageId_; }
    // Why the last InsertPages returned null: the load code of the source (FPDF_ERR_FILE,
    // FPDF_ERR_FORMAT, FPDF_ERR_PASSWORD, ...) or FPDF_ERR_PAGE when its pages did not import.
    int LastInsertError() const { return insertError_; }
    void InsertBlankPage(int width, int height, const CFX_FloatRect& cropBox, int index);
    void InsertImageAsPage(const QString& path, const QRect& sourceRect, int index);
    // file: where the image was read from, so that the whole image goes in as its file holds it.
    void InsertImage(const QImage& image, const QRectF& part, int index, const QString& file = QString());
    void ReplacePages(int index);
    void MovePageList(int from, int to);
    // Called when undo or redo gave the document another page list (order, rotation, pages),
    // for the views of the page list (the thumbnails).
    void SetPageListRestoredHandler(std::function<void()> handler) { pageListRestored_ = std::move(handler); }
    QList<QRectF> GetSelectedAreas();
    void SelectObjectsInAreas(const QList<int>& pages, const QList<QRectF>& areas, int kindMask);
    void DeleteSelectedOnPages(const QList<int>& pages, bool flag);
    void SelectObjectsOfKind(int kindMask, bool currentOnly, bool visibleOnly);
    void DeleteObject(bool allPages, bool flag);
    // Set with the modified flag when a page is removed: the saved file is worth writing anew
    // from a fresh load, which leaves the removed pages' objects behind.
    bool IsOptimizeSizeFlag() const { return optimizeSize_; }
    void ClearOptimizeSizeFlag() { optimizeSize_ = false; }

    void CreateNewRedact(const QList<search_st_t>& hits);
    // Applies every redaction mark of the document; false when there is none or, with `error`
    // set to the reason, when the marks cannot be applied (nothing is applied then).
    bool ApplyRedactions(QString* error = nullptr);
    // Set once marks were applied until the next save: the file on disk still holds what they
    // removed, so no backup copy is made of it.
    bool HasUnsavedRedactions() const { return unsavedRedactions_; }
    void SetUnsavedRedactions(bool on) { unsavedRedactions_ = on; }
    // Asks that question when the document holds a signature; true when there is none or the
    // user goes on, and from then on every save of the document is written in full.
    bool ConfirmFullSave(QWidget* parent);
    // Comments and form data as FDF (form data also as XFDF, by the file's suffix ".xfdf").
    // Exports are false when the file could not be written.
    bool ExportCommentsData(const QString& path);
    bool ExportFormData(const QString& path);
    // Imports change the document only when the whole file can be used: a file that does not
    // parse, holds nothing to import, or names a form field the document does not have leaves
    // the document as it was (the names of such fields go to unknownFields).
    using DataImport = FormDataImport;
    DataImport ImportAnnotationsFromFDF(const QString& path);
    DataImport ImportFormData(const QString& path, QStringList* unknownFields = nullptr);
    void DeleteAttach(const QList<int>& annotObjNums, const QList<int>& pageObjNums);
    void DeleteSignature(int fieldObjNum, int pageObjNum);
    // Builds a form-field widget dictionary (the field writer installs it).
    using FieldAnnotFactory = std::function<CPDF_Dictionary*(CPDF_Document* document, const CFX_FloatRect& rect,
                                                             int kind, int pageId, int rotation, const QString& name)>;
    static void SetFieldAnnotFactory(FieldAnnotFactory factory);
    void AddInvisibleSignature();
    void OptimizeScannedPages(const QList<int>& pages, QProgressBar* bar, const ScanCleanupOptions& options,
                              int first, int second);
    // Recompresses the images of every page with the options of an optimised save.
    void OptimizeImages(QProgressBar* bar, const OptimizeOptions& options);

private:
    // Runs pass over the listed pages with progress, then deletes the images the pass replaced
    // that nothing refers to any more.
    void RunImagePass(const QList<int>& pages,
                      QProgressBar* bar,
                      const std::function<bool(PageWidget*)>& pass);
    void InsertPageWidget(int index, PageWidget* page);
    void ReloadInteractiveForm();
    int PageIndexOfObjNum(int objNum) const;
    // Page-list changes between a begin and its end are one undo step (PageListChangeScope).
    friend class PageListChangeScope;
    void BeginPageListChange() { model_->BeginPageListChange(); }
    void EndPageListChange();
    // The question before a change that only a full save writes, naming the signatures it
    // invalidates ("" when the document holds none): a save of the whole file breaks them all.
    QString InvalidatedSignaturesText() const;

public:
    // ==== end of page management and document-wide operations ==================================

signals:
    void rotatePageLeft();
    void rotatePageRight();
    void rotatePage180();
    void JSPrintLn(const QString& msg);
    void JSConsoleClear();
    void JSConsoleShow();
    void JSConsoleHide();
    void JSCloseDoc(bool IsNeedSave);
    void act_addBookmark(const QString& text);
    void changePage();
    void changeShapes();
    void changeSign();
    void changeSettings();
    void saveAsFileName(const QString& fileName, const QString& fileType);
    void openURL(const QString& url, bool is_file);
    // A remote go-to action: another document, with the 0-based page it names.
    void openRemoteDocument(const QString& path, int page);
    void moveDoc(int w, int h);
    void runAction(CPDF_Action action);
    void goToPage(dest_t dest);
    void runDest(CPDF_Dest dest);
    void showSignatureDialog(CPDF_FormControl* control);
    void showObjectInspector();
    void signalCut();
    void signalCopy();
    void signalPaste();
    void showCropDialog(CFX_FloatRect rect);
    void gotoNextSpace();
    void executeNamedAction(const QByteArray& name);
    void docPrint(int bUI, int nStart, int nEnd, int bSilent, int bShrinkToFit, int bPrintAsImage, int bReverse,
                  int bAnnotations);
    void showStatusBarMessage(const QString& text);
    void openAttachFile(int objNum);
    void showRTFEditor();
    void setPageRotations(int nStart, int nEnd, int nRotate);
    void blockWheelEvent();
    void updateProgress(int value);
    // A search hit was brought into view and marked on its page.
    void searchResultShown(const search_st_t& hit);

public slots:
    void GotoNextSpace();
    void ShowCropDialog(const CFX_FloatRect& rect);
    void GetHighlight(bool& highlight);
    void SetDefaultLayer(unsigned int objNum);
    void SignalUndo();
    void CanselAllSesions();
    void JSCloseDoc();
    void ChangeShapes(unsigned int pageId);
    void ScrollPages(int scroll);
    void SetCurrentView();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    friend class PageWidget;  // connects itself on first need (ConnectPage)
    static constexpr int kEngineTimers = 5;

    void FireTimer(int slot);
    void ConnectPage(PageWidget* page);
    // Makes the widget of page index, placed where the layout puts it, with the settings kept
    // for pages made later.
    void MakePage(int index);
    // Every page widget, making those not made yet: for work that must reach every page.
    const QList<PageWidget*>& AllPages();
    // Where page index sits in the current layout, whether or not its widget is made.
    QRect PageRect(int index) const;
    void ApplyCommentFiltersToPages();
    void PlacePage(int index, int x, int y, int width, int height);
    QSizeF EnginePageSize(int index) const;
    void InsertPageSlot(int index, PageWidget* page);
    void RemovePageSlot(int index);
    void DestroyPages();
    void ReleaseDocument();
    // The view's part of opening a document the model loaded: the form environment, the page
    // slots and the sizes read so far, the first pages, the page-turn actions.
    int LayOutLoadedDocument();
    QWidget* Viewport() const;
    QWidget* ScrollAreaWidget() const;
    int ViewportHeight() const;
    int ViewportWidth() const;
    // The view's top for a place asked at `top`, within the scroll range: a page near the end goes
    // only as far up as the document's end lets it, where the scroll bar stops, so the view shows
    // what the bar says and the next scroll continues from there.
    int TopInRange(int top) const;
    // Notes top (the view's top asked for, in the document's pixels, before the scroll range
    // cuts it) as the place asked for, while the view cannot show it yet; current says the page
    // noted is to be the current one again (a page gone to, not only a top).
    void NoteAskedPlace(int top, bool current = true);
    // The view as it stands, as the view history records it.
    ControllerViewState ViewNow() const;
    PageWidget* Current() const;
    PageWidget* PageAt(int index) const;
    void DoLayout();
    void PlaceRulers(int i, int top, int W, int H, int L, int T);
    QPair<qPageRuler*, qPageRuler*> EnsureRulers(int i) const;
    void HideRulers();
    void ShowPagesInView();
    // One step of the document's history for these pages' own histories.
    void PushUndoStep(const QList<PageWidget*>& pages);
    // The page of that engine dictionary among the widgets made (-1: none).
    int IndexOfPageWidget(const CPDF_Dictionary* dict) const;
    // The history's side in the view: the pages' own steps, and the page widgets brought in line
    // with a page list the history restored.
    void StepPageHistories(const QList<CPDF_Dictionary*>& pages, bool redo);
    void FollowRestoredPageList(const PageListRestore& restore);
    // Takes page index out of the page list without deleting its widget (returned, may be null).
    PageWidget* TakePageSlot(int index);
    void DisposeHeldPage(PageWidget* page);
    // Marks the hits of a find that found one, or none.
    bool ShowFound(bool found, const QString& text, bool matchCase, bool wholeWord);
    void ReadSettings();
    int RowTopAtZoom(int anchor, double z) const;
    void ShowSubmissionFailure(const QString& url);
    bool WriteSubmissionFile(const QByteArray& data, const QString& url);
    void AbortPost();
    // The pages whose widget is made; a page made later takes the controller's state then.
    template <typename F>
    void ForAllPages(F f) {
        for (PageWidget* p : pages_)
            if (p)
                f(p);
    }
    template <typename F>
    void ForCurrentPage(F f) {
        if (PageWidget* p = Current())
            f(p);
    }
    // The current page's model; no page widget is made for it.
    template <typename F>
    void ForCurrentPageModel(F f) {
        if (PageModel* page = model_->Page(currentPage_))
            f(*page);
    }

    // engine
    // The document; a child of this controller.
    DocumentModel* model_ = nullptr;
    // The pages' side of a save and the save's questions, for the model.
    class ModelPeer;
    std::unique_ptr<ModelPeer> modelPeer_;
    DocumentQuestions* questions_ = nullptr;  // modelPeer_ as the model's question asker
    CPDF_Document* Doc() const { return model_->Document(); }
    EngineTimerProc timerProc_ = nullptr;
    QTimer* timers_[kEngineTimers] = {};
    std::unique_ptr<EngineCallbackRecords> records_;
    PageWidgetFactory factory_;
    // file
    bool modified_ = false;
    bool optimizeSize_ = false;
    // pages: a widget is made when the page is first needed (shown, asked for by index, or
    // reached by work on every page); until then its entry is null and the page's size in
    // points and its place in the layout stand for it.
    QList<PageWidget*> pages_;
    QList<QSizeF> pageSizes_;
    QList<QRect> pageRects_;
    // The settings every page follows; the controller keeps them there, not in members of its own.
    DocumentViewSettings* viewSettings_ = nullptr;
    void GiveViewSettings();
    DocumentScrollArea* ScrollArea() const { return viewSettings_->Scroller(); }
    // Ruler pair i belongs to page i; a pair is made the first time the grid needs it.
    mutable QList<QPair<qPageRuler*, qPageRuler*>> rulers_;
    int firstInsertedPageId_ = -1;
    int insertError_ = 0;
    int currentPage_ = -1;
    int openedPageId_ = -1;  // the page whose open action ran last
    bool turningPages_ = false;
    unsigned int defaultLayer_ = 0;
    // view
    double zoom_ = 1.0;
    double resolution_ = 96.0;
    int rulerThickness_ = 30;
    bool facing_ = false;
    bool cover_ = false;
    bool fitWidth_ = false;
    bool fitPage_ = false;
    bool singlePage_ = false;
    bool bulk_ = false;
    dest_t lastDestination_;
    bool navigationSuppressed_ = false;
    QStack<ControllerViewState> previousViews_;
    QStack<ControllerViewState> nextViews_;
    ControllerViewState recordedView_;
    bool recording_ = false;
    struct AskedPlace {
        bool set = false;
        bool current = false;
        int page = 0;
        double top = 0.0;  // points below the page's top (negative above it)
    } askedPlace_;
    QTimer* viewTimer_ = nullptr;
    int wheelCounter_ = 0;
    int scrollValue_ = 7;
    bool scrollWithoutDelay_ = false;
    // rulers
    double unitScale_ = 1.0;
    QString unitSuffix_;
    bool highlightFields_ = false;
    int sharedPageState_ = 0;
    int openActionFlag_ = 0;
    // search
    QString panelSearchText_;
    bool panelSearchCase_ = false, panelSearchWhole_ = false, panelSearchComments_ = false;
    SearchMarks searchMarks_;
    void MarkSearch(const QString& text, bool matchCase, bool wholeWord);
    // forms
    QString browsedFdfPath_;
    int postState_ = 1;
    bool postSuccess_ = false;
    QPointer<QNetworkReply> postReply_;
    QPointer<QEventLoop> postLoop_;
    int postTimeoutMs_ = 30000;
    // undo: the history is the model's
    std::function<void()> pageListRestored_;
    // settings
    int memoryUsage_ = 0;
    bool convertXfa_ = true;
    bool javaScriptSafeMode_ = true;
    QSet<QString> scriptGateAllowed_;
    QStringList scriptAskedUrls_;
    bool javaScript_ = false;
    bool javaScriptConsole_ = false;
    // comment filters
    QList<int> statusFilter_;
    QList<int> typeFilter_;
    QStringList authorFilter_;
    bool showAllComments_ = true;

    // ==== saving and document metadata =========================================================
public:
    // Writes the document to `path` (full, or the loaded bytes followed by one update section).
    // True when the file was written; on failure the target stays as it was and the document
    // stays modified.
    bool SaveFile(const QString& path, QProgressBar* progress, bool incremental);
    // Why the last SaveFile or ExportPages wrote nothing when the written file fell short of the
    // document (the write guard's words); empty after a save that failed for another reason.
    const QString& LastSaveError() const { return model_->LastSaveError(); }
    // Notes what the pages hold now (their content and resources, the form) as what the next
    // SaveFile must keep, for a change made just before that save which could lose some of it
    // (decorations, redaction, flattening, page edits of a command). Without it SaveFile notes
    // the document as it stands when the save starts. contentRewritten: the change may cut or
    // rewrite page content (a page that drew something must still draw something); formKept:
    // the change keeps the form's fields and values.
    void TakeSaveGuard(bool contentRewritten, bool formKept) { model_->TakeSaveGuard(contentRewritten, formKept); }
    // Writes the edited pages (all, or those listed by 0-based index), embeds the font subsets
    // and groups form fields that share a name.
    void PrepareToSave(QProgressBar* progress, const QList<int>* pages);
    // The same for all pages, reporting each page through updateProgress.
    void CommitPageEdits();
    // Prepares the listed pages, imports them into `target` in list order and saves `target` to
    // `path`. False when nothing was written. Callable from a pool thread: the preparation and
    // the import run on the controller's thread, the save on the caller's.
    bool ExportPages(CPDF_Document* target, const QString& path, const QList<int>& pages, QProgressBar* progress);
    // Removes catalog and page entries the display does not need; flattens the page tree. With
    // keepPdfA the structure, mark information, output intents and metadata of a PDF/A file stay.
    void RemoveUnusedElements(bool keepPdfA = false);
    // Takes the record; it applies at the next save.
    void SetSecurity(const DocSecurityInfo& record) { model_->SetSecurity(record); }
    // Makes the document PDF/A-2b compatible for every later save: fonts embedded (an installed
    // match for a simple font without a program), an sRGB output intent, the identification
    // packet. Empty when done; otherwise the reason, and the document is as it was.
    QString MakePdfACompatible();
    // Save Optimized: every later full save packs its streams as tightly as Flate allows.
    void SetPackStreams(bool on) { model_->SetPackStreams(on); }

    DocInfo GetDocInfo() const { return model_->GetDocInfo(); }
    QString GetTitle() const { return model_->GetTitle(); }
    CPDF_Dictionary* GetOpenActionDict() const { return model_->GetOpenActionDict(); }
    CPDF_Object* GetOpenDestination() const { return model_->GetOpenDestination(); }
    bool IsFullScreenMode() const { return model_->IsFullScreenMode(); }
    // The catalog's page mode: 0 UseNone (also a missing one), 1 UseOutlines, 2 UseThumbs,
    // 3 FullScreen, 4 UseOC, 5 UseAttachments, -1 unknown or no document.
    int GetPageMode() const { return model_->GetPageMode(); }
    // The catalog's page layout: 0 none or unknown, 1 SinglePage, 2 OneColumn, 3 TwoPageLeft,
    // 4 TwoColumnLeft, 5 TwoPageRight, 6 TwoColumnRight.
    int GetPageLayout() const { return model_->GetPageLayout(); }
    bool IsHideMenubar() const { return model_->IsHideMenubar(); }
    bool IsHideToolbar() const { return model_->IsHideToolbar(); }
    bool IsDisplayDocTitle() const { return model_->IsDisplayDocTitle(); }
    // Replaces the catalog's Metadata by a new PDF/A-2b identification packet that agrees with the
    // information dictionary (whose modification date it sets).
    void AddMetadata() { model_->AddMetadata(); }

private:
    // After the model's save: the document is unmodified, the page caches go when memory use
    // asks for it.
    bool FinishSave(bool written);
    bool unsavedRedactions_ = false;
    // ==== end of saving and document metadata ==================================================

public:
    // Tests shorten the network wait.
    void SetPostTimeout(int ms) { postTimeoutMs_ = ms; }
    // ==== rendering for printing and export, image export ======================================
public:
    // layerMode: 0 the view's layer states, 1 each group's export state, 2 its print state.
    bool RenderPageToImage(QImage& image, int page, double zoom, bool grayscale, bool annotations, int layerMode);
    bool RenderCurrentPageToImage(QImage& image, double zoom, bool grayscale, bool annotations, int layerMode);
    // keptWatermarkScale: device pixels per point at which the watermarks that keep their print
    // position are drawn (0 scales them with the page).
    bool PaintPage(QPainter* painter, QRect target, double zoom, int page, bool grayscale, bool annotations,
                   int layerMode, double keptWatermarkScale = 0);
    bool PaintCurrentPage(QPainter* painter, QRect target, double zoom, bool grayscale, bool annotations,
                          int layerMode);
    // The device context of printing is a painter open on the print device.
    bool PrintPageToDevice(QPainter* painter, int& page, QRect target, bool grayscale, bool annotations);
    void HideColouredHairlines(int& page);
    void TakeColouredHairlines(QList<PDFShape*>& paths, int& page);
    // The visible part of the current page in points from its top-left corner.
    QRect GetCurrentPageRect() const;
    QString GetPageText(int page) const;
    // False when an image could not be written.
    bool ExportAllImages(const QString& folder, const QString& format);
    void ExportTables(PageExportJob* job);
    void ExportToWord(PageExportJob* job);
    // Writes the pages as BMP, PNG, JPEG or TIFF files in the format of the settings.
    void ExportToImages(const QList<int>& pages, const QString& basePath, double dpi, bool withAnnotations);

private:
    void ReleaseCachesUnlessCurrent(int page);
    // ==== end of rendering for printing and export ===========================================

    // ==== fonts, page decorations and pasting ===================================================
public:
    // The default text font ("default_font", else the first installed of a fallback list) in
    // the document; its lookup name, empty without a document or a readable font file.
    QByteArray AddDefaultFont();
    // A font for the installed font of that display name; with reuse an added font of that
    // lookup name is returned instead of a new copy.
    CPDF_Font* GetFont(const char* name, bool reuse);
    CPDF_Font* AddInstalledFont(const sys_font_list_t& record);
    CPDF_Font* GetOcrFont(const OcrFontRequest& request);
    // Places a recognised word through the page. Callable from any thread: a call off the GUI
    // thread is carried out on it, font look-up and placement together.
    void AddOcrText(int page, int mode, const OcrFontRequest& request, CPDF_Font* font, const QString& text,
                    const QRectF& pointsRect, const QRect& pixelRect, int options);
    QList<DocumentFontInfo> GetDocumentFonts();
    // Makes sure the default font exists before text is typed (tools 1 and 33).
    void SetTool(int tool);

    // Decorations on the listed pages of this view, applied by the model's decorations
    // (pageWidgets: always this view's pages; the argument is not read). singlePage -1 decorates them all; a page index re-applies the decoration to that
    // page alone, replacing the one of the same kind there. A watermark or background (from
    // a text, a colour or a file) replaces the watermarks or backgrounds of every page it goes
    // on; header and footer definitions add to the ones a page has.
    bool CreateHeaderFooter(QList<int> pages, headers_and_footers definition, int batesStart, int singlePage,
                            const QList<PageWidget*>* pageWidgets);
    bool CreateWatermark(QList<int> pages, WatermarkOptions options, int singlePage,
                         const QList<PageWidget*>* pageWidgets, CPDF_Stream* source);
    bool CreateBackground(QList<int> pages, BackgroundOptions options, int singlePage,
                          const QList<PageWidget*>* pageWidgets, CPDF_Stream* source);
    bool InsertFileAsObject(QList<int> pages, DecorationPlacement placement, int kind, int singlePage,
                            const QList<PageWidget*>* pageWidgets, CPDF_Stream* source);
    bool PlaceDecoration(std::unique_ptr<CPDF_FormObject> form, float opacity, const DecorationPlacement& placement,
                         PageWidget* page, const QRectF* target, int sourceRotation);
    bool DeleteDecorations(int pageIndex, int position, const QString& key, const QList<PageWidget*>* pageWidgets,
                           int kind);
    // Every header, footer and Bates application of the document, asking the pages in order.
    void CollectHeaderFooterEntries(std::shared_ptr<QMap<QString, ManageHeaderData>> entries);

    void PasteObjects(QVector<PageCopyRecord>& records, bool several, QList<int> pages, bool atCopyPosition);
    void PasteImage(const QImage& image, bool several, QList<int> pages);
    int PasteText(const QString& text, bool several, QList<int> pages);

private:
    void AddOcrTextNow(int page, int mode, const OcrFontRequest& request, CPDF_Font* font, const QString& text,
                       const QRectF& pointsRect, const QRect& pixelRect, int options);
    // The model's decorations over this view's pages.
    DocumentDecorations& Decorations();
    // Tells the model's observers that the pages' content changed when it did; `changed`.
    bool NoteContentChange(bool changed, const QList<int>& pages);
    // The model of the current page as its view holds it (its objects and their selection);
    // null without a current page.
    PageModel* CurrentPageModel() const;
    // The model of page `index` as its view holds it, or the document model's for a page
    // without a view; null without such a page.
    PageModel* ObjectsModel(int index) const;
    class DecorationPeer;
    std::unique_ptr<DecorationPages> decorationPeer_;
    // The model's search over this view's pages.
    DocumentSearch& Search();
    class SearchPeer;
    std::unique_ptr<SearchPages> searchPeer_;
    // ==== end of fonts, page decorations and pasting ============================================

private:
    // Used by the controller itself only.
    PageWidget* CreatePage(int pageIndex, bool applyState, bool loadNow);
    // The page actions of a turn: the page left closes, the current page opens (each with its
    // widgets' page actions). The first call, as the document opens, opens the current page.
    void RunPageTurnActions();
    void UpdateSignatureLock();
    CPDFXFA_Document* GetXFADocument() const { return nullptr; }
    dest_t GetLastDestination() const { return lastDestination_; }
    int MemoryUsage() const { return memoryUsage_; }
    void LayoutPages();
    void LayoutFacingPages();
    void CheckFit();
    double RescaleTop();
    bool IsGridShown() const { return viewSettings_->GridLines().shown; }
    void SetBulkChange(bool on) { bulk_ = on; }
    int GoToPageId(int pageId);
    int FindPagePosition(int pageId);
    void GoToDestination(const dest_t& dest);
    void ClearViewHistory();
    void InitFormFillCallbacks();
    bool PostForm(const QByteArray& data, const QString& url, bool put);
    void InvalidatePageRect(int index, double left, double top, double right, double bottom);
    // The script gate: asks before a script reaches outside the document (an address, mail),
    // naming the exact target, with an "allow for this document" box that lasts until the
    // document closes. `kind` groups what one allowance covers.
    bool AskScriptGate(const QString& kind, const QString& question, const QString& target);
    static int CopyBytes(const QByteArray& bytes, void* buffer, int length);
    void UnloadAllPages();
    CPDF_Document* GetBusyEngineDocument() const;
    int* GetSharedPageState() { return &sharedPageState_; }
    void DoDocumentOpenAction(int flag);
    // Whether a signature field of the document holds a signature.
    bool HasSignedFields() const;
    // The fully qualified names of the fields that hold a signature, in form order.
    QStringList SignedFieldNames() const;
    QString GetExportFileName() const;
    void ChangeSign();
    void SignalCut();
    void SignalCopy();
    void SignalPaste();
    void ShowRTFEditor();
    void IsAddCurrentView();
    void UpdateTimer();
    void UpdateTimer_1();
    void UpdateTimer_2();
    void UpdateTimer_3();
    void UupdateTimer_4();
    void PostReplyFinished(QNetworkReply* reply);
    void ActivatePage(FX_DWORD pageId);
    // From now on every save of this controller is written in full, whatever `incremental`
    // says: used once content was removed from pages, which must not survive in the loaded
    // bytes at the front of an incremental save.
    void ForceFullSaves() { model_->ForceFullSaves(); }
};
