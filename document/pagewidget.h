// The page widget as the document controller sees it: one per page, created through a factory
// that the page view installs. Every operation answers an empty result here; the viewing page
// widget and the page view override what they do for real.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

#include "document/pageexport.h"
#include "document/searchhit.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_system.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_dest.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormControl;
class CPDF_FormObject;
class CPDF_IconFit;
class CPDF_Page;
class CPDFSDK_PageView;
class DocumentScrollArea;
class AttachmentsPanel;
class ObjectTreePanel;
class PDFShape;
class QFontSubset;
class QKeyEvent;
class QObject;
class QPainter;
class QPDFDocument;
struct DocSecurityInfo;
// Declared by the subsystems that fill them; the controller passes them through.
struct ImageAdjustmentSettings;
struct ScanCleanupOptions;
struct OptimizeOptions;
struct headers_and_footers;
struct PageCopyRecord;
struct sys_font_list_t;
struct DecorationPlacement;

// Signals carry the form control by pointer only.
Q_DECLARE_OPAQUE_POINTER(CPDF_FormControl*)

using FontSubsetCollection = QHash<FX_DWORD, QFontSubset*>;

// What the controller hands a new page widget.
struct PageWidgetContext {
    DocSecurityInfo* security = nullptr;     // the controller's record, borrowed
    unsigned int* defaultLayer = nullptr;    // the controller's default-layer member
    QPDFDocument* controller = nullptr;      // parent of the widget
    std::unique_ptr<CPDF_Page> enginePage;   // owned by the widget; null when the engine has none
    FPDF_FORMHANDLE formHandle = nullptr;
    CPDF_Document* document = nullptr;
    int pageId = -1;                         // unique in the process, never reused
    QSizeF fallbackSize{612.0, 792.0};       // size in points when there is no engine page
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
    virtual void SetPageBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox) {
        (void)mediaBox, (void)cropBox;
    }
    virtual void RotatePage(int value, bool relative) { (void)value, (void)relative; }
    virtual void ScaleContent(double sx, double sy, const QPointF& origin) { (void)sx, (void)sy, (void)origin; }

    // ---- loading and caches -----------------------------------------------------------
    virtual void LoadShapes() {}
    virtual bool ShapesLoaded() const { return false; }
    virtual void ReleasePageCaches(bool release) { (void)release; }
    virtual void UnloadPage() {}
    virtual void AttachToForm() {}
    virtual CPDFSDK_PageView* GetPageView() { return nullptr; }

    // ---- settings the controller hands each page ------------------------------------------
    virtual void SetRecreateForms(bool) {}
    virtual void SetMaintainAspectRatio(bool) {}
    virtual void SetDisplayFlags(unsigned char, unsigned char, unsigned char) {}
    virtual void SetPageOptions(int, unsigned char) {}
    virtual void SetScrollArea(DocumentScrollArea*) {}
    virtual void SetAttachmentsPanel(AttachmentsPanel*) {}
    virtual void SetHighlightColors(const QColor&, const QColor&, bool) {}
    virtual void SetGrid(double stepX, double stepY, int subdivisions, double left, double top, double lineWidth,
                         const QColor& colour, bool visible) {
        (void)stepX, (void)stepY, (void)subdivisions, (void)left, (void)top, (void)lineWidth, (void)colour,
            (void)visible;
    }
    virtual void SetSnapToGrid(bool) {}
    virtual void SetSignatureLock(bool) {}
    virtual void SetCanCopy(bool) {}
    virtual void SetTextCopyAllowed(bool allowed) { (void)allowed; }
    virtual void SetFonts(const QList<sys_font_list_t>* fonts) { (void)fonts; }
    virtual void SetEditMode(int mode, bool keepSelection) { (void)mode, (void)keepSelection; }
    virtual void SetTool(int tool) { (void)tool; }
    virtual void ResetToolState() {}
    virtual void LoadSettings() {}
    virtual void SetEditTextAsBlocks(bool) {}
    virtual void PlaceInitials(const QString&, const QPixmap&) {}
    virtual void SetStampTool(const QString&, const QString&, int&, const QPixmap&) {}
    virtual void ResetMouseState() {}
    virtual void SetAntialiasing(bool, bool, bool) {}
    virtual void SetReplaceColors(const QColor&, const QColor&, bool) {}
    virtual void SetSelectedItemHover(bool) {}
    // The text property panel the page's text editors use (the page view knows its type).
    virtual void SetTextPropertyPanel(QWidget*) {}
    virtual void SetMouseMoveTime(int) {}
    virtual void SetMeasureDialog(QWidget*) {}
    virtual void SetDrawingStyle(int, const QColor&, double) {}
    virtual void SetSplitPencilComment(bool) {}
    virtual void SetSplitPencilPath(bool) {}
    virtual void ApplyCommentFilters(const QStringList&, const QList<int>&, const QList<int>&) {}
    virtual void ShowAllComments(bool, bool) {}
    virtual void CollectCommentAuthors(QStringList&) {}

    // ---- painting, repaint requests, caret and mouse ------------------------------------
    virtual void RepaintPageRect(double left, double top, double right, double bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }
    virtual void UpdateCaret(const QRect& rect, bool visible) { (void)rect, (void)visible; }
    virtual int CursorPageX() { return -1; }
    virtual int CursorPageY() { return -1; }
    virtual bool PaintToPainter(QPainter*, const QRect&, double, bool, bool, bool, int) { return false; }
    virtual bool RenderToImage(QImage&, double, bool, bool, bool, bool, int) { return false; }
    virtual void RenderPreview(QImage&, double) {}
    // Printing: draws the page through the Qt render device into target on the painter of a
    // print device (printing flag, limited image cache), then its form fields.
    virtual bool RenderToDevice(QPainter*, const QRect&, bool, bool) { return false; }
    // Stroked-only, coloured, opaque paths and shadings drawn apart by the printing code: the
    // first makes them invisible, the second makes them visible again and hands them over.
    virtual void HideColouredHairlines() {}
    virtual void TakeColouredHairlines(QList<PDFShape*>& paths) { paths.clear(); }
    // The part of the page the viewport shows, in widget pixels; empty when none.
    virtual QRect VisiblePageRect() const { return QRect(); }
    // Page loops of the exports: the page's images into the folder, its tables or its text
    // and layout into the job's writer.
    virtual void ExportImages(const QString& folder, const QString& format, PageImageCounter& counter) {
        (void)folder, (void)format, (void)counter;
    }
    virtual void ExportTables(PageExportJob* job, int position) { (void)job, (void)position; }
    virtual void ExportToWord(PageExportJob* job, bool lastPage) { (void)job, (void)lastPage; }
    virtual void ShiftFloatingWidgets(int dy) { (void)dy; }

    // ---- text, search -------------------------------------------------------------------
    virtual void SearchPage(QList<search_st_t>& results, const QString& text, bool matchCase, bool wholeWord,
                            bool includeComments) {
        (void)results, (void)text, (void)matchCase, (void)wholeWord, (void)includeComments;
    }
    virtual bool FindNextOnPage(search_st_t& hit, int start, const QString& text, bool matchCase, bool wholeWord,
                                bool includeComments) {
        (void)hit, (void)start, (void)text, (void)matchCase, (void)wholeWord, (void)includeComments;
        return false;
    }
    virtual bool FindPreviousOnPage(search_st_t& hit, int start, const QString& text, bool matchCase,
                                    bool wholeWord, bool includeComments) {
        (void)hit, (void)start, (void)text, (void)matchCase, (void)wholeWord, (void)includeComments;
        return false;
    }
    virtual void ShowSearchResult(const search_st_t& hit) { (void)hit; }
    virtual QString GetText(QString& text, bool selectionOnly) {
        (void)selectionOnly;
        text.clear();
        return text;
    }

    // ---- annotations and form fields -------------------------------------------------------
    virtual bool HasFormWidgets() { return false; }
    virtual void ReloadAnnotShapes() {}
    virtual void AddFormField(const QString&, const QString&, double, double, double, double) {}
    virtual PDFShape* FindShapeByObjNum(int) { return nullptr; }
    virtual bool SelectAnnotation(int) { return false; }
    virtual void DeleteAnnotationByObjNum(int) {}
    virtual void ImportAnnotation(CPDF_Dictionary*) {}
    virtual void RefreshAfterFlatten() {}
    virtual void UpdateXFAWidgets() {}
    virtual void CreateRedaction(const CFX_FloatRect&, bool) {}
    // Before a save: closes the editors (the in-place text editor stays when asked), writes the
    // page's changed objects back and adds the subsets of the fonts new text uses.
    virtual void PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) {
        (void)subsets, (void)keepTextEditor;
    }
    virtual bool ApplyRedaction(QFontSubset*) { return false; }
    virtual void CloseStickyNotePopups() {}

    // ---- selection and shapes ----------------------------------------------------------------
    virtual PDFShape* GetActiveShape(int& index) {
        index = -1;
        return nullptr;
    }
    // Bounds in page units of a shape of this page; an invalid rectangle for null.
    virtual QRectF GetShapeRect(PDFShape*) { return QRectF(); }
    virtual bool ClearSelection() { return false; }
    virtual QList<QRectF> GetSelectedRects() { return {}; }
    virtual void SelectShapesInAreas(int, const QList<QRectF>&) {}
    virtual void SelectShapesOfKind(int, bool) {}
    virtual void SelectShapes(const QList<int>&, int) {}
    virtual void SelectAllShapes() {}
    virtual void GetSelectedShapeIndexes(QVector<int>&) {}
    virtual int GetSelectionState(bool& flag, bool& second) {
        flag = second = false;
        return 0;
    }
    virtual int CountEditableShapes() { return 0; }
    virtual bool HasMultipleSelection() { return false; }
    virtual bool GetZOrderState(bool& back, bool& forward) {
        back = forward = false;
        return false;
    }
    virtual void GetEditActionState(bool& cut, bool& copy, bool& paste) { cut = copy = paste = false; }
    virtual bool IsModified(bool pagesOnly) {
        (void)pagesOnly;
        return false;
    }
    virtual bool HasDecoration(int) { return false; }
    virtual int CountImages() { return 0; }
    virtual void HandleKeyPress(QKeyEvent*) {}
    virtual void HandleKeyRelease(QKeyEvent*) {}
    virtual void Undo(bool emitChange) { (void)emitChange; }
    virtual void Redo(bool emitChange) { (void)emitChange; }

    virtual void BringForward() {}
    virtual void BringToFront() {}
    virtual void SendBackward() {}
    virtual void SendToBack() {}
    // Sides: 0 left, 1 right, 2 top, 3 bottom, 4 centre horizontally, 5 centre vertically.
    virtual void AlignSelection(int) {}
    virtual void SetLeftForSelection(bool, double) {}
    virtual void SetTopForSelection(bool, double) {}
    virtual void SetWidthForSelection(bool, double) {}
    virtual void SetHeightForSelection(bool, double) {}
    virtual void RemoveClipPathForSelection() {}
    virtual void SetTextRenderModeForSelection(int) {}
    virtual void SetPaintModeForSelection(int) {}
    virtual void SetTextColorsForSelection(const QColor&, const QColor&) {}
    virtual void SetPathColorsForSelection(const QColor&, const QColor&) {}
    virtual void SetTextSpacingForSelection(double, double) {}
    virtual void SetFontSizeForSelection(double) {}
    virtual void SetCharSpacingForSelection(double) {}
    virtual void SetOpacityForSelection(double, double) {}
    virtual void SetLineWidthForSelection(double) {}
    virtual void SetMatrixForSelection(double, double, double, double, double, double) {}
    virtual void RotateSelection(double) {}
    virtual void SetReviewStateForSelection(int) {}
    virtual void SetLayerForSelection(unsigned int) {}
    virtual void ActSetLayersToObjects() {}
    virtual void RemoveLayerFromObjects(unsigned int) {}
    virtual void FitActiveShapeToPage() {}
    // The font is an engine font of the document (CPDF_Font).
    virtual void SetFontForSelection(void* font) { (void)font; }
    virtual void RepaintSelection() {}
    virtual void SetCommentTexts(const QString&, const QString&, const QString&) {}
    virtual void SetCommentProperties(const QColor&, double, double, int) {}
    virtual void SetCommentFlags(int) {}
    virtual bool SetAction(unsigned int, int, unsigned int) { return false; }
    virtual void RemoveAction(int, int) {}
    virtual void AttachRichTextControls(QObject*) {}
    virtual void FocusRichTextEditor() {}
    virtual void CopySelected(QVector<PageCopyRecord>&) {}
    virtual void CutSelected(QVector<PageCopyRecord>&) {}

    // Form-field widget setters (each applies to the selected form-field widgets).
    virtual void ChangeFieldName(const QString&) {}
    virtual void ChangeFieldAlternateName(const QString&) {}
    virtual void ChangeFieldRotation(int) {}
    virtual void SetFieldFlags(int, int) {}
    virtual void ChangeFieldColorBorder(const QColor&) {}
    virtual void ChangeFieldColorFull(const QColor&) {}
    virtual void ChangeFieldColor(const QColor&) {}
    virtual void ChangeFieldFontColor(const QColor&) {}
    virtual void ChangeFieldBorderStyle(int) {}
    virtual void ChangeFieldBorderWidth(int) {}
    virtual void ChangeFieldFontFamily(const QString&) {}
    virtual void ChangeFieldFontSize(double) {}
    virtual void ChangeFieldhighlight(int) {}
    virtual void ChangeControlAlignment(int) {}
    virtual void ChangeTextValue(const QString&, bool) {}
    virtual void ChangeCheckboxExport(const QByteArray&) {}
    virtual void ChangeCheckboxStyle(int) {}
    virtual void ChangeCheckboxDefaultChecked(bool) {}
    virtual void ChangeButtonBehavior(int) {}
    virtual void ChangeButtonLabel(const QString&) {}
    virtual void ChangeButtonLabelDown(const QString&) {}
    virtual void ChangeButtonLabelRoll(const QString&) {}
    virtual void ChageButtonLayout(int) {}
    virtual void AddButtonIcon(const QString&, int) {}
    virtual void ClearButtonIcon() {}
    virtual void ClearButtonIconDown() {}
    virtual void ClearButtonIconRoll() {}
    virtual void SetIconFit(const CPDF_IconFit&) {}
    virtual void ChangeListBoxItems(int, const QStringList&, const QStringList&) {}
    virtual void ChangeListBoxSelection(int) {}

    // ---- images, recognition, object tree ---------------------------------------------------
    virtual void ApplyPendingImageEdits() {}
    virtual void GetImageRegion(QImage& image, int imageIndex, const QRect& region) {
        (void)imageIndex, (void)region;
        image = QImage();
    }
    virtual void AddRecognizedText(int, void*, const QString&, const QString&, const QRectF&, const QRect&, int) {}
    virtual int FillObjectTree(ObjectTreePanel*, int, bool) { return 0; }
    virtual void OptimizeContent() {}

    // ---- page and document operations ------------------------------------------------------
    // Puts the part of the image over the whole page as an image object.
    virtual void PlaceImageOnPage(const QImage& image, const QRect& sourceRect) { (void)image, (void)sourceRect; }
    // Deletes the selected objects; `changed` tells whether something went.
    virtual void DeleteSelection(bool flag, bool& changed) {
        (void)flag;
        changed = false;
    }
    // While off, committed page changes are not reported to the controller's undo stack.
    virtual void SetUndoReporting(bool on) { (void)on; }
    // Closes the pending changes as one page undo record.
    virtual void CommitPendingChanges() {}
    // Downsamples and recompresses the page's images; true when the page changed.
    virtual bool OptimizeImages(CPDF_Document* document, const OptimizeOptions& options) {
        (void)document, (void)options;
        return false;
    }
    // Cleans up the page's scanned images; true when the page changed.
    virtual bool OptimizeScannedImages(CPDF_Document* document, const ScanCleanupOptions& options, int first,
                                       int second) {
        (void)document, (void)options, (void)first, (void)second;
        return false;
    }
    // (image, soft mask) object numbers of the images the clean-up replaced.
    virtual QList<QPair<int, int>> GetReplacedImageObjects() { return {}; }
    virtual void ApplyImageOperations(const ImageAdjustmentSettings& settings) { (void)settings; }
    virtual void UpdateHeaderFooters(const QList<headers_and_footers>& definitions, int pageIndex) {
        (void)definitions, (void)pageIndex;
    }

    // ---- page decorations -------------------------------------------------------------------
    // Takes the form object (form becomes null) and places it on the page; false, and the caller
    // keeps it, when the page has no engine page.
    virtual bool AddFormObject(std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                               const DecorationPlacement* placement, const QRectF* target, double referenceLine) {
        (void)form, (void)point, (void)placement, (void)target, (void)referenceLine;
        return false;
    }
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
    // Removes the decorations of the kind at the box position (-1 any), or of the key; true when
    // one went.
    virtual bool RemoveDecorations(int position, const QString& key, int kind) {
        (void)position, (void)key, (void)kind;
        return false;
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
    std::unique_ptr<CPDF_Page> enginePage_;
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
