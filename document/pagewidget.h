// The page widget as the document controller sees it: one per page, created through a factory
// that the page view installs. The members here are what the controller asks of every page
// (geometry, loading, painting and rendering, the caret and the selection it reads, the save,
// and what it asks of one page's view: keys, search hits, floating windows, printing); they
// answer an empty result here and the page view overrides them. The settings every page
// follows are in the document's view settings (document/documentviewsettings.h); what belongs
// to the page apart from any view is its page model (model/pagemodel.h).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

#include "model/pageexport.h"
#include "model/searchhit.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_system.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"
#include "model/documentmodel.h"
#include "model/pagemodel.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormControl;
class CPDF_FormObject;
class CPDF_IconFit;
class CPDF_Page;
class CPDFSDK_PageView;
class DocumentScrollArea;
class AttachmentsPanel;
class DocumentViewSettings;
class PageImageBuffers;
class ObjectTreePanel;
class PDFShape;
class QFontSubset;
class QKeyEvent;
class QObject;
class QPainter;
class QPDFDocument;
struct DocSecurityInfo;
// Declared by the subsystems that fill them; the controller passes them through.
struct ScanCleanupOptions;
struct OptimizeOptions;
struct headers_and_footers;
struct PageCopyRecord;
struct sys_font_list_t;
struct DecorationPlacement;

// Signals carry the form control by pointer only.
Q_DECLARE_OPAQUE_POINTER(CPDF_FormControl*)

// What the controller hands a new page widget.
struct PageWidgetContext {
    DocSecurityInfo* security = nullptr;     // the controller's record, borrowed
    unsigned int* defaultLayer = nullptr;    // the controller's default-layer member
    QPDFDocument* controller = nullptr;      // parent of the widget
    PageModel* model = nullptr;              // the page's model, borrowed; null: the widget keeps its own
    CPDF_Dictionary* pageDict = nullptr;     // the page, for a widget that keeps its own model
    FPDF_FORMHANDLE formHandle = nullptr;
    CPDF_Document* document = nullptr;
    int pageId = -1;                         // unique in the process, never reused
    QSizeF fallbackSize{612.0, 792.0};       // size in points when there is no engine page
    DocumentViewSettings* viewSettings = nullptr; // the document's view settings, borrowed; null: the page's own
};

class PageWidget : public QWidget {
    Q_OBJECT
public:
    explicit PageWidget(PageWidgetContext& context);
    ~PageWidget() override;

    // The controller hears the page's signals from the page's first paint or input on, or
    // earlier when it loads the page itself: connecting every page of a long document at open
    // would cost more than the open.
    void EnsureConnected();

    // ---- identity and engine page ------------------------------------------------------
    int GetPageIndex() const { return pageId_; }  // the page id, not the position
    CPDF_Page* GetEnginePage() const { return enginePage_.get(); }
    // The page's model: it holds the engine page, the page's objects, their selection, the change
    // flags and the undo records while the widget lives.
    PageModel& Model() const { return *pageModel_; }
    CPDF_Document* GetDocument() const { return document_; }
    FPDF_FORMHANDLE GetFormHandle() const { return formHandle_; }
    QPDFDocument* GetController() const { return controller_; }
    DocSecurityInfo* GetSecurity() const { return security_; }

    // ---- geometry -----------------------------------------------------------------------
    virtual double GetPageWidth() const;
    virtual double GetPageHeight() const;
    virtual double GetDestPageHeight() const;
    virtual int GetRotation();
    virtual void SetZoom(double zoom) { zoom_ = zoom; }
    double GetZoom() const { return zoom_; }
    virtual void GetSize(CFX_FloatRect& mediaBox, CFX_FloatRect& cropBox) { (void)mediaBox, (void)cropBox; }
    // The page's model changed the page (its rotation, its boxes): the page measures and paints
    // again.
    virtual void FollowPageModel(PageModel::Changes what);
    // The shape of the page's model that the view picked (the hovered comment), -1 for none.
    virtual int PickedShapeIndex() const { return -1; }
    // Scales the page's objects and comments by (sx, sy) in page space, taking the point
    // `origin` of the old page box to the lower-left corner of the current media box: after a
    // page-size change the content fills the new page as it filled the old one. One undo step
    // of the page, which gives back the boxes the page model set just before.
    virtual void ScaleContent(double sx, double sy, const QPointF& origin) {
        (void)sx, (void)sy, (void)origin;
    }

    // ---- loading and caches -----------------------------------------------------------
    virtual void LoadShapes() {}
    virtual bool ShapesLoaded() const { return false; }
    virtual void ReleasePageCaches(bool release) { (void)release; }
    virtual void UnloadPage() {}
    virtual void AttachToForm() {}
    // Runs the page's open (or close) action and its widgets' page actions.
    virtual void RunPageAction(bool open) { (void)open; }
    virtual CPDFSDK_PageView* GetPageView() { return nullptr; }
    // The form layer flattened into the page's content: the page reads its objects again.
    virtual void RefreshAfterFlatten() {}
    // The XFA widgets show their fields' values again.
    virtual void UpdateXFAWidgets() {}

    // ---- painting, repaint requests, caret and mouse ------------------------------------
    virtual void RepaintPageRect(double left, double top, double right, double bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }
    virtual void UpdateCaret(const QRect& rect, bool visible) { (void)rect, (void)visible; }
    virtual int CursorPageX() { return -1; }
    virtual int CursorPageY() { return -1; }
    virtual bool PaintToPainter(QPainter*, const QRect&, double, bool, bool, bool, int) { return false; }
    virtual bool RenderToImage(QImage&, double, bool, bool, bool, bool, int) { return false; }
    // Pages to Images draws several pages at once. On the GUI thread PrepareContentRender loads the
    // page and says whether RenderContent may then draw it on another thread: not when form fields
    // are to be drawn (the form layer lives on the GUI thread), nor without content.
    virtual bool PrepareContentRender(double, bool) { return false; }
    // Any thread, after PrepareContentRender, one call per page at a time and nothing else drawing
    // the page meanwhile: the page as RenderToImage draws it (whole, printing flag), under the
    // layer states the caller holds, into one of the buffers given (none: a bitmap of its own).
    // Opaque pages come on white as RGB32, transparent ones as ARGB32; a null image when no
    // bitmap could be made.
    virtual QImage RenderContent(double, bool, bool, bool, PageImageBuffers*) { return QImage(); }
    virtual void RenderPreview(QImage&, double) {}
    // Printing: draws the page through the Qt render device into target on the painter of a
    // print device (printing flag, limited image cache), then its form fields.
    virtual bool RenderToDevice(QPainter*, const QRect&, bool, bool) { return false; }
    // The part of the page the viewport shows, in widget pixels; empty when none.
    virtual QRect VisiblePageRect() const { return QRect(); }
    // Printing draws stroke-only coloured paths apart: the first makes them invisible on the
    // page, the second makes them visible again and hands them over.
    virtual void HideColouredHairlines() {}
    virtual QList<PDFShape*> TakeColouredHairlines() { return {}; }

    // ---- input and the view's floating windows --------------------------------------------
    // A key the window passes to the current page (press or release); true when it was taken.
    virtual bool HandleKey(QKeyEvent* event, bool press) {
        (void)event, (void)press;
        return false;
    }
    // Drops the press, drag, grip and modifier state of the mouse (before dialogs and saves).
    virtual void ResetMouseState() {}
    // The note windows stand over the view, not in the page: they close before the page goes
    // or its comments change under them.
    virtual void CloseStickyNotePopups() {}
    // The view scrolled by dy: the note windows and the comment toolbar follow the page.
    virtual void ShiftFloatingWidgets(int dy) { (void)dy; }

    // ---- text, search -------------------------------------------------------------------
    virtual QString GetText(QString& text, bool selectionOnly) {
        (void)selectionOnly;
        text.clear();
        return text;
    }
    // Shows the search hit on the page as the current one.
    virtual void ShowSearchResult(const search_st_t& hit) { (void)hit; }

    // ---- annotations and form fields -------------------------------------------------------
    virtual bool HasFormWidgets() { return false; }
    virtual PDFShape* FindShapeByObjNum(int) { return nullptr; }
    // Adds the authors of the page's comments that the list lacks.
    virtual void CollectCommentAuthors(QStringList& authors) { (void)authors; }
    // Before a save: closes the editors (the in-place text editor stays when asked), writes the
    // page's changed objects back and adds the subsets of the fonts new text uses.
    virtual void PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) {
        (void)subsets, (void)keepTextEditor;
    }

    // ---- selection and shapes ----------------------------------------------------------------
    virtual PDFShape* GetActiveShape(int& index) {
        index = -1;
        return nullptr;
    }
    // Bounds in page units of a shape of this page; an invalid rectangle for null.
    virtual QRectF GetShapeRect(PDFShape*) { return QRectF(); }
    virtual bool ClearSelection() { return false; }
    virtual int GetSelectionState(bool& flag, bool& second) {
        flag = second = false;
        return 0;
    }
    virtual bool IsModified(bool pagesOnly) {
        (void)pagesOnly;
        return false;
    }
    // Adds the page's object rows to the object tree (allPages: the tree lists every page);
    // the number of rows.
    virtual int FillObjectTree(ObjectTreePanel* panel, int pageIndex, bool allPages) {
        (void)panel, (void)pageIndex, (void)allPages;
        return 0;
    }
    // While off, committed page changes are not reported to the controller's undo stack.
    virtual void SetUndoReporting(bool on) { (void)on; }
    // Closes the pending changes as one page undo record.
    virtual void CommitPendingChanges() {}

    // ---- work on the page that needs its view (editors, tools, the shapes it shows) ------------------
    // The page loops of the exports: the page's images into the folder, its tables or its text
    // and layout into the job's writer.
    virtual void ExportImages(const QString& folder, const QString& format, PageImageCounter& counter) {
        (void)folder, (void)format, (void)counter;
    }
    virtual void ExportTables(PageExportJob* job, int position) { (void)job, (void)position; }
    virtual void ExportToWord(PageExportJob* job, bool lastPage) { (void)job, (void)lastPage; }
    // The engine page, parsed (with its shapes loaded when asked), for the document's search to
    // read; null when the engine has none.
    virtual CPDF_Page* TextSource(bool withShapes) {
        (void)withShapes;
        return nullptr;
    }
    // Places one recognised word: the first number is the recognition image index, the font an
    // engine font of the document (CPDF_Font), the rectangle's height gives the size, its bottom
    // the baseline, option bit 0 an editable word.
    virtual void AddRecognizedText(int imageIndex,
                                   void* font,
                                   const QString& fontName,
                                   const QString& text,
                                   const QRectF& wordRect,
                                   const QRect& wordPixels,
                                   int options) {
        (void)imageIndex, (void)font, (void)fontName, (void)text, (void)wordRect, (void)wordPixels,
            (void)options;
    }
    // Puts the part of the image over the whole page as an image object, losslessly; with the
    // image's file and the whole image, the file goes in as the image tool places it (a JPEG
    // file byte for byte).
    virtual void PlaceImageOnPage(const QImage& image, const QRect& sourceRect, const QString& file) {
        (void)image, (void)sourceRect, (void)file;
    }
    // Downsamples and recompresses the page's images; true when the page changed.
    virtual bool OptimizeImages(CPDF_Document* document, const OptimizeOptions& options) {
        (void)document, (void)options;
        return false;
    }
    // Cleans up the page's scanned images; true when the page changed.
    virtual bool OptimizeScannedImages(CPDF_Document* document,
                                       const ScanCleanupOptions& options,
                                       int deskew,
                                       int removeBackground) {
        (void)document, (void)options, (void)deskew, (void)removeBackground;
        return false;
    }
    // (image, soft mask) object numbers of the images the clean-up replaced.
    virtual QList<QPair<int, int>> GetReplacedImageObjects() { return {}; }
    // Removes the decorations of the kind at the box position (-1 any), or of the key; true when
    // one went.
    virtual bool RemoveDecorations(int position, const QString& key, int kind) {
        (void)position, (void)key, (void)kind;
        return false;
    }
    // Takes the form object (form becomes null) and places it on the page; false, and the caller
    // keeps it, when the page has no engine page.
    virtual bool AddFormObject(std::unique_ptr<CPDF_FormObject>& form,
                               const QPointF* point,
                               const DecorationPlacement* placement,
                               const QRectF* target,
                               double referenceLine) {
        (void)form, (void)point, (void)placement, (void)target, (void)referenceLine;
        return false;
    }
    // A form field the document's scripts made, at the rectangle in page space.
    virtual void AddFormField(const QString& name,
                              const QString& kind,
                              double left,
                              double top,
                              double right,
                              double bottom) {
        (void)name, (void)kind, (void)left, (void)top, (void)right, (void)bottom;
    }
    // A redaction mark over the area (page space); interactive: as the user's tool makes it.
    virtual void CreateRedaction(const CFX_FloatRect& area, bool interactive) {
        (void)area, (void)interactive;
    }
    // Burns the page's redaction marks in; true when the page changed.
    virtual bool ApplyRedaction(QFontSubset* overlayContext) {
        (void)overlayContext;
        return false;
    }

    // ---- the selection's commands and the clipboard ---------------------------------------
    // Selects the shapes of the kinds in the mask inside the areas (page units), of the kinds
    // in the mask (visible ones only when asked), the shapes of the indexes (activating one),
    // or every shape; true from SelectAnnotation when the comment of the object number is on
    // the page and now selected.
    virtual void SelectShapesInAreas(int kindMask, const QList<QRectF>& areas) {
        (void)kindMask, (void)areas;
    }
    virtual void SelectShapesOfKind(int kindMask, bool visibleOnly) { (void)kindMask, (void)visibleOnly; }
    virtual void SelectShapes(const QList<int>& indexes, int toActivate) { (void)indexes, (void)toActivate; }
    virtual void SelectAllShapes() {}
    virtual bool SelectAnnotation(int objNum) {
        (void)objNum;
        return false;
    }
    virtual int CountEditableShapes() { return 0; }
    // Sets the flags of the edit actions the page enables; leaves them as they are otherwise.
    virtual void GetEditActionState(bool& cut, bool& copy, bool& paste) {
        (void)cut, (void)copy, (void)paste;
    }
    virtual bool HasPickedComment() { return false; }
    // Puts the selected objects on the default layer.
    virtual void ActSetLayersToObjects() {}
    // The font is an engine font of the document (CPDF_Font).
    virtual void SetFontForSelection(void* font) { (void)font; }
    virtual void CopySelected(QVector<PageCopyRecord>& clipboard) { (void)clipboard; }
    virtual void CutSelected(QVector<PageCopyRecord>& clipboard) { (void)clipboard; }
    // Deletes the selected objects; `changed` tells whether something went.
    virtual void DeleteSelection(bool force, bool& changed) { (void)force, (void)changed; }
    // Paste targets: insert the copy records' pasted items (at the mouse or at their recorded
    // place), an image, or text through the in-place editor (the page's answer).
    virtual void PasteObjectsAt(QVector<PageCopyRecord>& records, bool atCopyPosition) {
        (void)records, (void)atCopyPosition;
    }
    virtual void PasteImage(const QImage& image) { (void)image; }
    virtual int PasteText(const QString& text) {
        (void)text;
        return 0;
    }
    // The search hit's rectangle (page units) in widget pixels.
    virtual QRect HitRect(const CFX_FloatRect& rect) {
        (void)rect;
        return QRect();
    }

signals:
    void changeSettings();
    void changeShapes(unsigned int pageId);
    void changeSign();
    void moveDoc(const int w, const int h);
    void openAttachFile(const int objNum);
    void activatePage(FX_DWORD pageId);
    void runAction(CPDF_Action action);
    void runDest(CPDF_Dest dest);
    void canselAllSesions();
    void showObjectInspector();
    void showSignatureDialog(CPDF_FormControl* control);
    void signalCut();
    void signalCopy();
    void signalPaste();
    void signalUndo();
    void gotoNextSpace();
    void showCropDialog(const CFX_FloatRect& rect);
    void act_addBookmark(const QString& text);
    void showStatusBarMessage(const QString& text);
    void showRTFEditor();
    void addToDocUndoStack(const int pageId);
    // The page dropped its undo history; the controller forgets the page in its own stacks.
    void undoHistoryDropped(int pageId);
    void rotatePageLeft();
    void rotatePageRight();
    void rotatePage180();
    void getHighlight(bool& highlight);
    void wheelEvent(int scroll);

protected:
    using QWidget::wheelEvent;
    bool event(QEvent* event) override;

    DocSecurityInfo* security_ = nullptr;
    unsigned int* defaultLayer_ = nullptr;
    QPDFDocument* controller_ = nullptr;
    // A model of the widget's own when the controller gave none (or another widget shows the page).
    std::unique_ptr<PageModel> ownModel_;
    PageModel* pageModel_ = nullptr;
    // The model's holder of the engine page (loaded when the widget is made).
    std::unique_ptr<CPDF_Page>& enginePage_;
    FPDF_FORMHANDLE formHandle_ = nullptr;
    CPDF_Document* document_ = nullptr;
    int pageId_ = -1;
    QSizeF fallbackSize_;
    double zoom_ = 1.0;

private:
    bool connected_ = false;
};

// Makes the page widget of one page; the page view installs its own.
using PageWidgetFactory = std::function<PageWidget*(PageWidgetContext& context)>;

// The factory a controller uses when none was set on it; the page view installs its own at
// start-up. Without one the pages are shown blank.
void SetDefaultPageWidgetFactory(PageWidgetFactory factory);
const PageWidgetFactory& DefaultPageWidgetFactory();
