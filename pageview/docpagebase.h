// The page view of one page: renders the page through the engine on every paint (only the
// exposed rectangle), keeps the page's modes, tool, geometry and change flags, renders the page
// for the rest of the program, and holds the members that the object editing code fills in.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QStack>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

#include "app/fonts/fontlisthandle.h"
#include "document/documentviewsettings.h"
#include "document/pagewidget.h"
#include "engine/core/fx_coordinates.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "model/objectarrangement.h"
#include "model/pagedecorations.h"
#include "pageview/placingservices.h"
#include "shapes/pdfshapetextblock.h"

class AnnotShape;
class CPDF_PageObject;
class CPDF_PathObject;
class CPDFSDK_InterForm;
class QAction;
class QLabel;
class QMenu;
class QPaintEvent;
class QTimer;
class StickyNoteDlg;
struct ToolStyle;
class ToolBarCommentsForm;
struct PageUndoRecord;
class QKeyEvent;
class QMouseEvent;

class DocPageBase : public PageWidget {
    Q_OBJECT
    // Applies the redaction marks with the page's undo records.
    friend class DocPageRedaction;
public:
    // The drawing or placing tool of the page.
    enum NewControl : unsigned int {
        None = 0,
        AddText = 1,
        AddImage = 2,
        AddLine = 3,
        AddRectangle = 4,
        AddEllipse = 5,
        AddPencil = 6,
        AddStickyNote = 7,
        Highlight = 8,
        Strikeout = 9,
        Underline = 10,
        Link = 11,
        EditBox = 12,
        CheckBox = 13,
        RadioButton = 14,
        ComboBox = 15,
        ListBox = 16,
        Button = 17,
        Signature = 18,
        CropPages = 19,
        Distance = 20,
        Perimeter = 21,
        Area = 22,
        LineComment = 23,
        ArrowComment = 24,
        RectangleComment = 25,
        EllipseComment = 26,
        PencilComment = 27,
        AttachFileComment = 28,
        BrushComment = 29,
        Stamp = 30,
        TypewriterComment = 31,
        CalloutComment = 32,
        AddRichText = 33,
        MarkForRedaction = 34,
        Initials = 35,
        LabelComment = 36,
        PolygonComment = 37,
        CloudComment = 38,
        CalloutDrawing = 39,
    };

    // Drawing style of the current tool.
    struct ToolStyle {
        unsigned int tool = 0;
        QColor commentColor = Qt::red;
        int commentLineWidth = 1;
        int commentOpacity = 100;
        QColor pathFillColor = Qt::black;
        double pathFillOpacity = 1.0;
        int pathFillType = 0;
        QColor pathStrokeColor = Qt::black;
        double pathStrokeOpacity = 1.0;
        int pathStrokeType = 1;
        double pathLineWidth = 1.0;
    };

    explicit DocPageBase(PageWidgetContext& context);
    ~DocPageBase() override;

protected:
    // ---- loading and geometry -----------------------------------------------------------------
    void LoadPageInfo();
public:
    void LoadShapes() override;
    bool ShapesLoaded() const override { return shapesLoaded; }
protected:
    void AttachToFormFiller();
    // Builds the annotation shapes again from the page's annotations.
    void ReloadAnnotShapes();
public:
    void AttachToForm() override { AttachToFormFiller(); }
    void RunPageAction(bool open) override;
    void UnloadPage() override;
    void ReleasePageCaches(bool release) override;
    void RefreshAfterFlatten() override;
    CPDFSDK_PageView* GetPageView() override;
    int GetRotation() override;
    double GetDestPageHeight() const override;
    void GetSize(CFX_FloatRect& mediaBoxOut, CFX_FloatRect& pageBoxOut) override;
    void FollowPageModel(PageModel::Changes what) override;
    void ScaleContent(double sx, double sy, const QPointF& origin) override;
    CFX_FloatRect GetPageBox() const { return pageBox; }
    void ScreenToPage(QPointF point, double& x, double& y) const;
protected:
    CFX_FloatRect ScreenRectToPage(QPointF p1, QPointF p2, bool applyZoom) const;
    // Gives the page the boxes (the road of a page undo step that restores them); the page
    // model's SetBoxes is the road of everything else.
    void SetPageBoxes(const CFX_FloatRect& newMedia, const CFX_FloatRect& newPage);
    // Measures the page again from the boxes of its dictionary.
    void FollowPageBoxes();
public:
    // A page rectangle as widget pixels at the zoom.
    QRect PageRectToScreen(const CFX_FloatRect& rect, double atZoom) const;
    bool HasFormWidgets() override;

    // ---- modes, tools, settings ------------------------------------------------------------------
    virtual void SetEditMode(int mode, bool keepSelection);
    void SetTool(int newTool);
    virtual void ResetToolState(unsigned int newTool);
    void SetZoom(double newZoom) override;
protected:
    void LoadPathToolDefaults();
public:
    int GetEditMode() const { return int(editMode); }
    unsigned int GetTool() const { return tool; }

    // ---- the view's settings (the document's record, or the page's own without a controller) ------------
    DocumentViewSettings& ViewSettings() const { return *viewSettings_; }
protected:
    void SetColorScheme(const QColor& paper, const QColor& ink, bool on);
    void SetFormsLocked(bool on) { formsLocked = on; }
    void SetSelectTextAllowed(bool on) { selectTextAllowed = on; }
    void SetCommentStyle(int opacity, const QColor& colour, double lineWidth);
public:
    // The settings as the page has taken them from the record (it follows each change).
    struct TakenSettings {
        int mouseMoveTime = 0;
        bool gridShown = false;
        double gridSpacingX = 0;
        bool recreatesForms = false;
        bool replacesColours = false;
        QColor paperColor;
        QColor fieldHighlightColor;
        bool fieldsHighlighted = false;
        unsigned char displayFlags[3] = {0, 0, 0};
        bool editTextAsBlocks = false;
    };
    TakenSettings TakenViewSettings() const;

    // ---- state queries -------------------------------------------------------------------------------
    PDFShape* FindShapeByObjNum(int objNum) override;
    bool IsModified(bool ignoreSignatures) override;

protected:
    void BuildReadingOrder(bool nonText);
public:
    // ---- decorations, printing and the page settings every page follows ----------------------------------
    // Removes the matching decoration containers (last first) with their page objects; the shape
    // list is built again from the page afterwards. True when one went.
    bool RemoveDecorations(int position, const QString& key, int kind) override;
    // Draws the page onto the painter of a print device (printing flag, limited image cache),
    // then its form fields.
    bool RenderToDevice(QPainter* painter, const QRect& target, bool grayscale, bool annotations) override;
    QRect VisiblePageRect() const override;
    void UpdateXFAWidgets() override;
    // Drops the press, drag, grip and modifier state of the mouse (before dialogs and saves).
    void ResetMouseState() override;

    // ---- rendering for the rest of the program --------------------------------------------------------
    bool RenderToImage(QImage& out, double atZoom, bool grayscale, bool transparent, bool annotations,
                       bool visibleOnly, int ocMode) override;
    bool PrepareContentRender(double atZoom, bool annotations) override;
    QImage RenderContent(double atZoom,
                         bool grayscale,
                         bool transparent,
                         bool annotations,
                         PageImageBuffers* buffers) override;
    void RenderMediaBoxToImage(QImage& out, double atZoom);
    bool PaintToPainter(QPainter* painter, const QRect& target, double atZoom, bool grayscale, bool annotations,
                        bool visibleOnly, int ocMode) override;
    void RenderPreview(QImage& out, double atZoom) override { RenderToImage(out, atZoom, false, false, true, false, 0); }
    QImage RenderPageImage();

    // ---- repaint requests and the caret -----------------------------------------------------------------
    void RepaintPageRect(double left, double top, double right, double bottom) override;
    void UpdateCaret(const QRect& rect, bool visible) override;
    int PaintCount() const { return paintCount; }

    // ---- page edits the viewing road already offered ----------------------------------------------------
    void PlaceImageOnPage(const QImage& image,
                          const QRect& sourceRect,
                          const QString& file = QString()) override;
    void PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) override;
protected:
    void CloseEditors(bool keepTextEditor);

    // Engine render flags of a screen paint for the antialiasing and colour-scheme settings.
    int ScreenRenderFlags() const;
public:

    // ---- object selection (shapes of page objects and annotations) ------------------------------
    int ShapeIndexAt(const QPoint& point);
protected:
    void HitGrip(PDFShape* shape, const QPoint& point);
    void UpdateGripCursor(PDFShape* shape, const QPoint& point);
public:
    bool ClearSelection() override;
    // The shapes of the page the current editing mode can select.
    int CountEditableShapes() override;
    void SelectShapes(const QList<int>& indexes, int toActivate) override;
    // Adds to the selection every shape of the kinds in kindMask whose bounds meet one of the areas.
    void SelectShapesInAreas(int kindMask, const QList<QRectF>& areas) override;
    // Selects only the shapes of the kinds in kindMask (the visible ones when asked).
    void SelectShapesOfKind(int kindMask, bool visibleOnly) override;
    void SelectAllShapes() override;
    int GetSelectionState(bool& canCopy, bool& canDelete) override;
protected:
    void SelectInRubberBand(bool emitChange);
    void UpdateRubberBand();
public:
    void SetActiveShape(int index, bool emitChange);
    int PickedShapeIndex() const override { return hoverIndex; }
    PDFShape* GetActiveShape(int& index) override;
    QRectF GetShapeRect(PDFShape* shape) override;
protected:
    bool InSelection(int index) const { return Model().InSelection(index); }
    bool HasMultipleSelection() const { return Model().HasMultipleSelection(); }
    bool IsEligible(PDFShape* shape, bool forHitTest) const;
public:

protected:
    // ---- moving and resizing --------------------------------------------------------------------------
    void MoveSelection(const QPoint& point);
public:
    void ResizeByGrip(const QPoint& point, int index);
protected:
    QRectF ComputeResizeRect(PDFShape* shape, const QPoint& point) const;
    void MoveSelectionByPageDelta(double dx, double dy) { Model().MoveSelectionBy(dx, dy); }
    void TrackModifierKey(int key, bool pressed);
    bool HandleObjectKeyPress(QKeyEvent* event);
    void SnapPositionToGrid(int index);
    void SnapSizeToGrid(int index);

protected:
    // ---- page undo and redo (the page model's records) ------------------------------------------------
    void CommitUndoRecord(int operation, int value) { Model().CommitUndoRecord(operation, value); }
    void RecordNewShapes() { Model().RecordNewShapes(); }
    void RestoreFromUndoRecord(const PageUndoRecord& record) { Model().RestoreFromUndoRecord(record); }
    std::unique_ptr<PageUndoRecord> SnapshotSelection() { return Model().SnapshotSelection(); }
    void SnapshotShape(PageUndoRecord& record, int index) { Model().SnapshotShape(record, index); }
    void FlagShapeChanged(PDFShape* shape) { Model().FlagShapeChanged(shape); }
    // Before the model steps through its history: what reads the objects as they were goes.
    virtual void BeforeObjectHistoryStep() { CloseEditors(false); }

public:
    void SetUndoReporting(bool on) override { undoGroupPending = on; }
    void CommitPendingChanges() override { Model().CommitPendingChanges(); }

    // ---- redaction ------------------------------------------------------------------------------------
    void CreateRedaction(const CFX_FloatRect& area, bool interactive) override;
    bool ApplyRedaction(QFontSubset* overlayContext) override;
    void DeleteShapes(const QList<int>& indexes, bool record);

    // ---- comment view filters (comments are annotations above the form fields and links) ------
    void CollectCommentAuthors(QStringList& authors) override;
    // Deletes the page's comments (only those shown with onlyVisible); the number deleted.
    int DeleteComments(bool onlyVisible);
protected:
    // The view settings' comment view on this page.
    virtual void ApplyCommentFilters(const QStringList& authors, const QList<int>& types,
                                     const QList<int>& states);
    virtual void ShowAllComments(bool show, bool withTextOnly);
    // Whether a comment passes the filters: the author, type category and review state lists
    // each pass everything when empty and combine with AND.
    static bool PassesCommentFilters(const QString& author, int category, int state, const QStringList& authors,
                                     const QList<int>& types, const QList<int>& states);

    // ---- placing tools, measurements, redaction marks and recognised words -------------------------------
    // Placing tools driven by the mouse; true when the event was taken.
    bool PlacingPress(QMouseEvent* event);
    bool PlacingMove(QMouseEvent* event);
    bool PlacingRelease(QMouseEvent* event);
    void CreateFieldOrLink();
    void AddFormFieldFromScript(const CFX_WideString& name, const QString& kind, float left, float top, float right,
                                float bottom);
    void CreateTextMarkup();
    // The union of the text selection in page space and its rectangles (one: the union only).
    void GetSelectionQuads(CFX_FloatRect& unionOut, bool oneRect, QList<MarkupRect>& rectsOut);
    // The view settings' stamp and initials tools on this page.
    void SetStampTool(const QString& file, const QString& name, int page, const QPixmap& preview);
    void SetInitialsTool(const QString& file, const QPixmap& preview);
public:
    void PlaceStamp(const QPointF& point);
protected:
    void AddFileAttachmentAt(const QPoint& point);
    int AddStickyNoteAt(const QPoint& point, bool label);
    void PlaceImage(const QPoint& point);
public:
    void PlaceInitials(const QPoint& point);
    bool AddFormObject(std::unique_ptr<CPDF_FormObject>& form,
                       const QPointF* point,
                       const DecorationPlacement* placement,
                       const QRectF* target,
                       double referenceLine) override;
    void DrawImageOnPage(const QImage& image, const QRectF& part);
protected:
    void CreateDistanceMeasurement();
public:
    // Hands the crop tool's rectangle (page space) to the controller's crop dialog.
    void ShowCropDialog();
    QList<QPoint> PolygonPoints() const { return polygonPoints; }
    // Places one recognised word; safe from any thread (the placement runs on this widget's
    // thread, the inpainting on the caller's).
    void AddRecognizedText(int imageIndex, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                           const QRectF& wordRect, const QRect& wordPixels, double baseline);
    void SetOcrImages(const QList<OcrImage>& images);
    QList<OcrImage> OcrImages() const;
    // The invisible words that recognition laid over the page, by the mark it gives them (text
    // the page had otherwise is never among them).
    QList<PDFShape*> RecognizedTextLayer();
    // Removes those of the shapes that are still on the page, without an undo record; how many.
    int RemoveRecognizedText(const QList<PDFShape*>& layer);
    // The controller's hand-off of one recognised word: the first number is the recognition
    // image index, the rectangle's height gives the size, its bottom the baseline, option bit 0
    // an editable word.
    void AddRecognizedText(int imageIndex,
                           void* font,
                           const QString& fontName,
                           const QString& text,
                           const QRectF& wordRect,
                           const QRect& wordPixels,
                           int options) override;
    void AddFormField(const QString& name,
                      const QString& kind,
                      double left,
                      double top,
                      double right,
                      double bottom) override {
        AddFormFieldFromScript(CFX_WideString::FromQString(name), kind, float(left), float(top), float(right),
                               float(bottom));
    }
    // The current layer onto the selected objects.
    void ActSetLayersToObjects() override;

protected:
    // ---- in-place text editor and rich-text editor -------------------------------------------------------
    // A new text object at a widget point with the page-text editor open on it (the Add Text
    // tool); keepPosition leaves it at the page origin, noUndo takes no undo record.
    void OpenTextEditorAt(const QPointF& point, bool keepPosition, bool noUndo);
    // Replaces a font that cannot be edited (not loaded for editing) before editing; true when it did.
    bool CheckFontForEditing(class PdfShapeText* text);
public:
    // A font loaded for editing with that name, or none with the file of an installed font in path.
    // fontClass: a FontClass the stand-in keeps, -1 to take it from the name.
    class CPDF_Font* FindFontForEditing(const QString& name, bool bold, bool italic, QString& path,
                                        int fontClass = -1);
    // Hands the text property panel to whichever editor is open (free text, page text, rich text).
    // Attaches the text property panel to whichever text editor is open.
    void SetInspectorForEditors(class AnnotTextInspectorBase* panel);
protected:
    // The panel set on the page, or else the document's, which is made as an editor first needs
    // it.
    AnnotTextInspectorBase* GetTextInspector();
    // The Add Rich Text tool: a new rich-text container at the point and its editor.
    void OpenRTFEditorAt(const QPointF& point);
    void OpenRTFEditorOnShape(PDFShape* shape);
    void ExitRTFTextEditor();
public:
    void ExitAnnotTextEditor();
    // The active shape (a text block's first text) or else the hovered comment; index -1 for none.
    PDFShape* GetCurrentShape(int& index);
    // The open page-text and rich-text editors, or null.
    class TextEditor* GetTextEditor() const;
    class RTFTextEdit* GetRTFEditor() const;
protected:
    // Opens the page-text editor on the text (the editors are closed by the caller).
    void OpenTextEditorOnShape(PdfShapeText* text, bool fontReplaced);
    // The press of the text tools (new text, new rich text); a press beside an open page-text or
    // rich-text editor closes it. True when the press was taken.
    bool HandleTextToolPress(const QPoint& pos);
public:
    // Pasted plain text becomes a new text object through the in-place editor, placed at the
    // cursor (or the page centre when the cursor is off the page); a web address goes to
    // PasteTextObject. Returns 2.
    int PasteText(const QString& text) override;

protected:
    // ---- comment editors: frame, grips, callout handles, free text ---------------------------------------
    // Remembers the comment a free-text editor opens on, so that closing it can tell whether
    // the comment changed.
    void BeginAnnotEdit(AnnotShape* shape, bool newShape);
    // Closes the open free-text editor without writing (the page is being destroyed and its
    // engine annotations may be gone).
    void DiscardAnnotEdit();
public:

    // ---- comment interaction, popups, replies and the floating toolbar -----------------------------------

    // ---- selection setters, geometry, clipboard, deletion and object actions -----------------------------
    // A coloured stroke-only path made invisible for printing, with the alphas it had.
    struct HiddenStroke {
        PDFShape* shape = nullptr;
        float fillAlpha = 1, strokeAlpha = 1;
    };
    // The effect of an image operation and the options of "make look scanned".
    struct ImageOperation {
        enum Kind { Contrast, Brighten, GaussianNoise } kind = Contrast;
        double value = 0, second = 0;
    };
    struct LookScannedOptions {
        bool noise = false;
        double noiseFirst = 0, noiseSecond = 0;
        bool contrast = false;
        double contrastValue = 0;
        bool brightness = false;
        double brightnessValue = 0;
    };
    // The image processing the page view hands images to; the image subsystem installs it.
    class ImageServices {
    public:
        virtual ~ImageServices() = default;
        virtual QImage ApplyOperations(const QImage& image, const QList<ImageOperation>& operations) = 0;
        // A null image when the processor made nothing of it.
        virtual QImage ProcessScanned(const QImage& image, bool autoRotate, bool removeBackground) = 0;
    };
    static void SetImageServices(ImageServices* services);

    // The font is an engine font of the document (CPDF_Font); with undo.
    void SetFontForSelection(void* font) override;

protected:
    void SaveDefaultPathStyle();
public:
    QList<HiddenStroke> HideColoredStrokesForPrinting();
protected:
    QList<PDFShape*> RestoreColoredStrokesAfterPrinting();
public:
    void HideColouredHairlines() override { HideColoredStrokesForPrinting(); }
    QList<PDFShape*> TakeColouredHairlines() override { return RestoreColoredStrokesAfterPrinting(); }

    // Auto-scroll while dragging.
protected:
    void AutoScrollWhileDragging(const QPoint& current, const QPoint& previous, bool useTimer);
    void StopMovePagesTimer();
public:

    // Clipboard and deletion.
    void CopySelected(QVector<PageCopyRecord>& clipboard) override;
    void CutSelected(QVector<PageCopyRecord>& clipboard) override;

protected:
    void DeleteSelected(bool* emitChange);
public:
    void PasteObjects(QVector<PageCopyRecord>& clipboard, bool atMouse);
    void PasteObjectsAt(QVector<PageCopyRecord>& records, bool atCopyPosition) override;
    void PasteImage(const QImage& image) override;

protected:
    // Pasted text as a new text object at the cursor; a web address is coloured, underlined and
    // gets a link (one undo step for all three).
    int PasteTextObject(const QString& text);
    int NextSelectableIndex();
    bool IsEligibleInMode(int index);
    // The cursor position in view units (page pixels divided by the zoom).
    QPointF CursorInView();

    // Object actions of the context menu and the document's image services.
    void ShowObjectMenu(class QContextMenuEvent* event);
    void ObjectDoubleClick(QMouseEvent* event);
    QString ChooseImageFile();
public:
    bool ExportPageImages(const QString& base, const QString& formatText, int pageNumber);
    void ExportImages(const QString& folder, const QString& format, PageImageCounter& counter) override;
    void ApplyImageOperations(const LookScannedOptions& options);
    bool OptimizePageImages(CPDF_Document* document, const struct OptimizeOptions& options, bool autoRotate,
                            bool removeBackground);
    QList<QPair<int, int>> TakeReplacedImageObjNums();
    QList<QPair<int, int>> GetReplacedImageObjects() override { return TakeReplacedImageObjNums(); }
    bool OptimizeImages(CPDF_Document* document, const struct OptimizeOptions& options) override {
        return OptimizePageImages(document, options, false, false);
    }
    // Optimize Scanned Pages on this page: the filters (deskew, remove background) and then the
    // recompression of the options.
    bool OptimizeScannedImages(CPDF_Document* document,
                               const struct ScanCleanupOptions& options,
                               int deskew,
                               int removeBackground) override;

signals:
    void signalEditText();

protected:
    // ---- the view's settings ----------------------------------------------------------------------------
    // Reads the settings given so far and follows the record's changes (the page view's widget
    // calls it once its own defaults are read).
    void FollowViewSettings();
    // Takes one setting from the record: the grid, highlight, display bytes, colours and
    // antialiasing repaint the page when they change; the text blocks are built again; a text
    // property panel (anything else, or null, takes the panel away) goes to the open editor.
    void FollowViewSetting(DocumentViewSettings::Setting which);
    // The stored preferences the page keeps.
    void LoadSettings();
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    void RenderPage(QPainter& painter, const QRect& exposed);
    // Gives visible comments without an appearance one, unless they are read-only.
    void GenerateMissingAppearances();
    void DrawGrid(QPainter& painter);
    // The overlays of the shapes in the exposed region (selection frames with their grips or
    // path nodes, form-field frames with their name tags, the hovered comment) and the rubber band.
    void DrawSelection(QPainter& painter, const QRegion& exposed);
    void DrawSelectionFrame(QPainter& painter, PDFShape* shape, int index);
    void DrawFormFieldFrame(QPainter& painter, PDFShape* shape);
    void DrawHoverHighlight(QPainter& painter, PDFShape* shape);
    // Builds the shape list: page objects in content order, then annotations.
    void BuildShapeList();
    // A shape of the shape list for a page object or an annotation at the page's settings.
    PDFShape* MakeShapeForObject(CPDF_PageObject* object);
    void RepaintShape(PDFShape* shape, int grow);
    void DropShapeList();
    bool TextBlockMode() const;
    bool DragAllowedNow();
    bool LinksHighlighted();
    // The page's link rectangles in widget pixels.
    QList<QRect> LinkRects() const;
    FPDF_PAGE EnginePageHandle() const { return reinterpret_cast<FPDF_PAGE>(enginePage_.get()); }

    // The page's state, kept in its model (PageModel::Objects): the shapes, the active index,
    // the change flags and the undo records.
    QList<PDFShape*>& shapes;
    int& activeIndex;
    PageModel::ChangeFlag& objectsChanged;
    bool& decorationsOnly;
    int& decorationsBefore;
    int& decorationsAfter;
    unsigned& decorationChangeCount;
    bool& formsChanged;
    bool& signaturesChanged;
    bool& commentsChanged;
    std::unique_ptr<PageUndoRecord>& pendingUndo;
    std::vector<std::unique_ptr<PageUndoRecord>>& undoStack;
    std::vector<std::unique_ptr<PageUndoRecord>>& redoStack;
    int& hoverIndex;
    bool& undoRecordOpen;
    bool& undoGroupPending;

    // Members in the order the page view keeps them; those of object editing stay empty until
    // the shapes fill them.
    DocSecurityInfo* permissions = nullptr;
    // The boxes before the last SetPageBoxes, for the undo step of a scaling that follows it.
    bool boxesBeforeKnown = false;
    CFX_FloatRect mediaBoxBefore, pageBoxBefore;
    QElapsedTimer dragTimer;
    QTimer* commentToolbarTimer = nullptr;
    ToolBarCommentsForm* commentToolbar = nullptr;
    bool showQuickActions = true;
    bool editTextAsBlocks = true;
    QVector<QRect> textSelectionRects;
    QString lastDrawnText;
    unsigned int* currentLayer = nullptr;
    QWidget* scrollArea = nullptr;
    QVector<StickyNoteDlg*> popups;
    int paintMargin = 5;
    QLineF caretLine;
    bool caretVisible = false;
    QTimer* caretTimer = nullptr;
    QColor selectionTextColor;
    QColor selectionFormColor;
    bool parseSeparateAllForms = true;
    bool storedHeaderFooter = false;
    bool changeFont = true, changeFontExact = false;
    bool selectTextAllowed = true;
    unsigned int editMode = 5;
    unsigned int tool = 0;
    CPDFSDK_PageView* pageView = nullptr;
    CPDFSDK_InterForm* interForm = nullptr;
    CFX_FloatRect pageBox;
    CFX_FloatRect mediaBox;
    bool dragging = false;
    QPoint pressPoint, mousePoint, startPoint;
    QList<int> readingOrder;
    int movedIndex = -1, resizedIndex = -1;
    int modifierCode = 0;
    bool multiSelectKey = false, shiftDown = false, altDown = false;
    // The installed fonts (the document's); the list is read where a font is looked for.
    FontListHandle fontSource;
    QObject* textEditor = nullptr;
    QObject* annotTextEditor = nullptr;
    QObject* rtfEditor = nullptr;
    int rotation = 0;
    float displayMatrix[6] = {1, 0, 0, 1, 0, 0};
    QRect rubberBand;
    QString pendingPopupId, popupCommentId;
    QRect popupRect;
    double deviceWidth = 0, deviceHeight = 0;
    bool antialiasText = true, antialiasImages = true, antialiasPaths = true;
    bool pageGeometryChanged = false;
    bool contentRegenerated = false;
    bool pressIgnored = false;
    bool dragAllowed = true;
    unsigned int pageIndex = 0;
    int pageId = -1;
    bool largeGrips = false;
    bool shapesLoaded = false;
    bool pageInfoLoaded = false;
    // Hovering an object in the object modes marks it as a selection would.
    bool selectedItemHover = false;
    bool showGrid = false;
    bool snapToGrid = false;
    QWidget* measureDialog = nullptr;
    QList<QPoint> polygonPoints;
    QString stampPath;
    int stampPage = 0;
    QString stampName;
    QSizeF placePreviewSize;
    bool gripBottomLeft = false, gripBottomRight = false, gripBottom = false, gripTopLeft = false,
         gripTopRight = false, gripTop = false, gripRight = false, gripLeft = false;
    bool pointGrabbed = false;
    QPoint grabPoint;
    int grabbedPointIndex = -1;
    bool nodeEditing = false;
    unsigned int tooltipDelay = 800;
    int tooltipDelaySetting = 800;  // as read: a negative value switches comment tool tips off
    QAction* actSign = nullptr;
    QAction* actClearSignature = nullptr;
    bool xfaWidgetsHidden = false;
    bool formsLocked = false;
    bool textBlocksDirty = true;
    QTimer* autoScrollTimer = nullptr;
    int autoScrollDx = 0, autoScrollDy = 0;
    CPDF_PathObject* cloudPreview = nullptr;
    QRectF cloudPreviewBounds;
    CPDF_PathObject* pendingInk = nullptr;
    QList<QList<QPoint>> inkStrokes;
    ToolStyle toolStyle;
    bool splitPencilComment = false, splitPencilPath = false;
    int dragDelay = 100;
    bool keepAspect = false;
    bool recreateForms = false;
    QColor highlightColor, requiredHighlightColor;
    bool highlightOn = false;
    unsigned char displayFlags[3] = {0, 0, 0};
    QAction *actCopy = nullptr, *actCut = nullptr, *actPaste = nullptr, *actSelectAll = nullptr,
            *actOptions = nullptr, *actEditText = nullptr, *actEditImage = nullptr, *actReplaceImage = nullptr,
            *actEditPathNodes = nullptr, *actUndo = nullptr, *actDelete = nullptr, *actFitToPage = nullptr,
            *actSaveImage = nullptr, *actSetLayers = nullptr;
    bool colorSchemeOn = false;
    QColor paperColor = Qt::white, inkColor = Qt::black;
    bool hasFocus = false;
    bool pageHasAlpha = false;
    QList<QImage> pageImages;
    double gridSpacingX = 50, gridSpacingY = 50;
    int gridSubdivisions = 3;
    double gridOffsetX = 0, gridOffsetY = 0, gridLineWidth = 0.5;
    QColor gridColor;
    bool xfaDynamic = false;
    bool alternativeRender = false;
    bool keepTextEditorOnce = false;
    bool shapeListBuilt = false;

    QLabel* coordinateLabel = nullptr;
    bool attached = false;        // the form filler knows the page
    bool hasWidgets = false;      // the page has form widgets
    int paintCount = 0;
    QRect caretRect;              // the caret as the form filler reported it, widget pixels

private:
    // Holds the panel until it is destroyed.
    void KeepTextInspector(AnnotTextInspectorBase* panel);
    void MakeObjectActions();
    // The document's record when a controller made the page; else the page's own.
    DocumentViewSettings* viewSettings_ = nullptr;
    bool sharedViewSettings_ = false;

    // ---- placing tools, measurements, redaction marks and recognised words -------------------------------
    // A new annotation dictionary added to the page and appended as a shape; null when the
    // page refused it.
    AnnotShape* AppendNewAnnot(CPDF_Dictionary* dict);
    void ApplyCurrentLayer(PDFShape* shape);
    // Selects the new shape alone, records its creation for undo and leaves nothing selected.
    void RecordPlacedShape(int index, bool keepActive);
    void InsertObjectShape(CPDF_PageObject* object, PDFShape* shape, int position);
    void PlaceRecognizedWord(CPDF_Font* font, const OcrWordRecord& word, const QString& text, const QRectF& wordRect,
                             double baseline);
    QPoint NoteCorner(const QPoint& point) const;
    void EraseRecognizedWord(int imageIndex, const QRect& wordPixels);
    QList<OcrImage> ocrImages;  // guarded by the recognition lock
    // A distance started by a click (without a drag) ends at the next click.
    QPoint distanceStart;
    bool distanceStarted = false;

    // ---- in-place text editor and rich-text editor -------------------------------------------------------
    AnnotTextInspectorBase* textInspector = nullptr;  // cleared when the panel is destroyed
    bool justOpenedTextEditor = false;

    // ---- comment editors: frame, grips, callout handles, free text ---------------------------------------
    QByteArray annotEditFingerprint;
    bool annotEditNew = false;

    // ---- comment interaction, popups, replies and the floating toolbar -----------------------------------
    // Hangs every reply under the comment shape it answers, replies to replies included.
    void AdoptReplies(QList<CPDFSDK_Annot*>& pending);
    void RestoreAnnotUndoExtras(const PageUndoEntry& entry, AnnotShape* shape);
    // Takes the replies under a comment that is being deleted off the page with it.
    void DeleteReplyAnnots(AnnotShape* shape);

    // ---- selection setters, geometry, clipboard, deletion and object actions -----------------------------
    // Runs op on every shape of the selection that admits; records undo and flags objects.
    bool ForPageObjects(const std::function<bool(PDFShape*)>& admits,
                        const std::function<void(PDFShape*)>& op) {
        return Model().ForSelectedObjects(admits, op);
    }
    void ReplaceActiveImage(QImage image, bool isMask);
    void ActEditImage();
    void ActReplaceImage();
    void ActSaveImageToFile();
    void ActSign();
    void ActClearSing();
    void ActEditPathNodes();
    void ActSetFitToPage() { Model().FitActiveToPage(); }
    void MovePagesTimer();
    PDFShape* SignatureTarget();
    QList<HiddenStroke> hiddenStrokes;
    // False for a shape whose layer is switched off on this page.
    bool LayerVisible(PDFShape* shape) const;

    // ---- drawing tools ----
protected:
    // The drawing tools' part of the mouse flow (lines, rectangles, ellipses, pencil and the
    // drawn comments); true when the event was taken.
    bool DrawingPress(QMouseEvent* event);
    bool DrawingMove(QMouseEvent* event);
    bool DrawingRelease(QMouseEvent* event);
    bool DrawingDoubleClick(QMouseEvent* event);
    // True once after a right press finished a polygon: the context menu of that click is dropped.
    bool TakeDrawingMenuSwallow();
    // Adds a point in widget pixels to the pending stroke, making the stroke on the first point.
    void AddInkPoint(const QPointF& point, bool newSubPath);
    // The path page object of the line, rectangle, ellipse and pencil tools from the current drag.
    void CreatePathObject();
    // The drawn comment of the line, arrow, rectangle, ellipse, pencil, brush, polygon and cloud tools.
    void CreateDrawnComment();
    // Finishes a polygon, cloud, perimeter or area; any other tool is reset.
    void FinishPolygon();
    // A press of a multi-point tool (polygon, cloud, perimeter, area) at p.
    void AddPolygonVertex(QPoint p, bool shiftAlone);
    // Creates what a pending stroke or polygon describes and drops every drawing state.
    void FinishDrawing();
    // The live preview of the drawing tool over the page.
    void DrawDrawingPreview();
    // The line, outline and value of a measurement being drawn.
    void DrawMeasurePreview();
    // The pen and fill of the previews, from the tool's drawing style.
    ::ToolStyle PreviewStyle() const;
public:
    const QList<QList<QPoint>>& InkStrokes() const { return inkStrokes; }
    bool HasPendingStroke() const { return pendingInk != nullptr; }

private:
    static bool IsDrawingTool(unsigned int tool);
    // Frees the stroke and cloud outline the page view still owns.
    void DropPendingPaths();
    bool swallowMenu = false;

    // ---- export hooks ----
public:
    void ExportTables(PageExportJob* job, int position) override;
    void ExportToWord(PageExportJob* job, bool lastPage) override;
    // The page's ruled tables, found in its 300-dpi image, handed to the table export job.
    void ExportTables(class TableDocument* job, int pageIndex);

private:
    // Text blocks built for an export are grouped loosely and removed again afterwards.
    struct TextBlockPageState ExportTextBlockState() const;
    // The page's engine page, shapes and geometry as the exports read them.
    struct PageShapeExportParts ExportParts();

    // ---- redaction and overrides ----
public:
    // Rebuilds the page's text blocks: the old ones go; new ones are built in text-block mode with
    // EditMode 1, or always when forced (then loosely grouped). Returns the blocks built, or the
    // shapes left when none is built.
    int BuildTextBlocks(bool force);
    // Adds the row of a file-attachment comment to the attachments panel.
    void AddAttachmentToPanel(CPDF_Dictionary* annot);
protected:
    // Drops the attachments panel's rows of a file-attachment comment that leaves the page.
    void RemoveAttachmentFromPanel(PDFShape* shape);
    // The rows of this page for the object tree, of the kinds the EditMode lists; the count.
    int AddObjectTreeRows(class ObjectTreeRows* tree, int pageNumber, int value);
public:
    int FillObjectTree(ObjectTreePanel* panel, int pageIndex, bool allPages) override;

private:
    TextBlockPageState textBlockState;
    // What the page view lends its model's object operations.
    class ModelHost;
    std::unique_ptr<PageModel::ObjectHost> modelHost_;
    void InstallModelHost();

protected:
    // ---- used only by the page view's own classes ----
    // The shape list of the object modes, built on first use.
    void EnsureShapeList();
    // Frees the page's text-block records and takes every text-block shape out of the list.
    void RemoveTextBlocks();
    // Closes the open free-text editor, which writes its comment back; a changed existing
    // comment becomes one undo step.
    void FinishAnnotEdit();
    // The page's text blocks and images, in reading order, written into the Word document.
    void ExportPageToWord(class WordDocument* word, bool lastPage);
};
