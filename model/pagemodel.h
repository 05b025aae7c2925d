// One page of the document model: what a page is apart from any view of it. Made by the
// document model when first asked for and kept with its page dictionary, so that it follows
// the page through insertions, deletions, moves and undo. It holds no widget. The page's engine
// page, its objects (the shapes over the engine's page objects and annotations), their selection,
// the change flags and the undo records live here while a view has the page loaded; the views
// that show the page hear `changed` and repaint or load again what they show.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "model/objectarrangement.h"
#include "model/pageundorecord.h"

// The path style an inspector setter gave the selected paths; what it did not set is empty.
struct PathStyleChange {
    std::optional<int> paintMode;
    std::optional<QColor> fill, stroke;
    std::optional<double> fillOpacity, strokeOpacity;
    std::optional<double> lineWidth;
};

class CPDF_Dictionary;
class AnnotShape;
class CPDF_Document;
class CPDF_IconFit;
class CPDF_Page;
class DocumentModel;
class PDFShape;
struct ManageHeaderData;

class PageModel : public QObject {
    Q_OBJECT
public:
    // What changed on the page, for its views.
    enum Change : unsigned {
        RotationChanged = 1u << 0,
        BoxesChanged = 1u << 4,
        // Form fields or comments of the selection changed: views repaint them and tell their
        // panels (quietly: repaint only).
        AnnotationsChanged = 1u << 8,
        AnnotationsChangedQuietly = 1u << 9,
        // Annotations were added to the page or taken off it.
        AnnotationListChanged = 1u << 10,
        // The page's objects changed (their content, place or paint order): the views repaint.
        ObjectsChanged = 1u << 1,
        // The selection changed: the views repaint the grips.
        SelectionChanged = 1u << 2,
        // The shape list's panels read the page again (a view passes it on as changeShapes).
        ShapesListed = 1u << 3,
    };
    Q_DECLARE_FLAGS(Changes, Change)

    PageModel(DocumentModel& document, CPDF_Dictionary* dict);
    // A page outside any document model: a view's own, of the page dictionary of the engine
    // document (both null for a page the engine cannot give).
    explicit PageModel(CPDF_Document* document, CPDF_Dictionary* dict);
    ~PageModel() override;

    CPDF_Dictionary* Dict() const { return dict_; }
    // The page's place in the document's page list, -1 while it is out of it (deleted, kept by
    // the history).
    int Index() const;

    // Quarter turns clockwise (0-3), inherited from the page tree where the page has none.
    int Rotation() const;
    // Turns the page to `value` quarter turns, or by `value` with relative. False when there is
    // no page to turn.
    bool Rotate(int value, bool relative);

    // The page's media box, inherited from the page tree where the page has none (the engine's
    // letter size when there is none or it is empty), and its crop box within it (the media
    // box where there is none), both normalised: what the engine shows of the page.
    CFX_FloatRect MediaBox() const;
    CFX_FloatRect CropBox() const;
    // Gives the page these boxes of its own (its ancestors keep theirs, for its siblings). False,
    // and nothing changed, when there is no page or a box is empty or not finite.
    bool SetBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox);

    // ---- the page's objects, their selection and their paint order ----

    // The engine page, made from the page dictionary when first asked for and held until a view
    // gives it back (DropEnginePage); null without a page dictionary.
    CPDF_Page* LoadEnginePage();
    CPDF_Page* EnginePage() const { return enginePage_.get(); }
    // The holder itself, for the view that shows the page.
    std::unique_ptr<CPDF_Page>& HeldEnginePage() { return enginePage_; }
    void DropEnginePage();
    // Parses the engine page's content for editing (marked content kept, inline images left
    // encoded) unless it is parsed; form XObjects stay whole unless separateForms.
    void ParseEnginePage(bool separateForms);
    // One view at a time loads the page through its model: false when another view has it.
    bool TakeForView();
    void ReleaseFromView() { viewHeld_ = false; }

    // Whether the page's objects changed since the last save, and how many times a change was
    // recorded: the decoration road tells from the count whether anything else changed them
    // after it added its own.
    class ChangeFlag {
    public:
        ChangeFlag& operator=(bool changed) {
            value = changed;
            if (changed)
                ++count;
            return *this;
        }
        operator bool() const { return value; }
        unsigned Count() const { return count; }

    private:
        bool value = false;
        unsigned count = 0;
    };

    // What a loaded page holds. The shapes point into the engine page's objects and annotations,
    // and the undo records address the shapes by index: they go together with the engine page.
    struct Objects {
        QList<PDFShape*> shapes;
        // The active shape of the selection; the others carry their own selected mark.
        int activeIndex = -1;
        ChangeFlag objectsChanged;
        // Decorations added since the last save to a page whose objects nothing else changed:
        // how many went before its content and after it, and the change count after the last
        // one. The save writes them as content of their own and leaves the page's content as it is.
        bool decorationsOnly = false;
        int decorationsBefore = 0, decorationsAfter = 0;
        unsigned decorationChangeCount = 0;
        bool formsChanged = false;
        bool signaturesChanged = false;
        bool commentsChanged = false;
        // The comment under the mouse: the selection's snapshots and the comment setters take it too.
        int hoverIndex = -1;
        // The changes since the last undo record, and the page's undo and redo stacks.
        std::unique_ptr<PageUndoRecord> pendingUndo;
        std::vector<std::unique_ptr<PageUndoRecord>> undoStack, redoStack;
        // Whether the pending record holds a change to commit, and whether commits are reported
        // (to the document's undo stack, through the view).
        bool undoRecordOpen = false;
        bool undoGroupPending = true;
    };
    Objects& PageObjects() { return objects_; }
    const Objects& PageObjects() const { return objects_; }
    // Frees the shapes and the undo records (the engine page they point into is going).
    void DropObjects();

    // What the page view showing the page lends the operations below: the parts of an edit
    // that belong to the view. Without a view the page builds its shapes itself and the
    // operations act on page objects and their undo records alone.
    class ObjectHost {
    public:
        virtual ~ObjectHost() = default;
        // Builds the shape list when it is not built yet.
        virtual void EnsureObjects() = 0;
        // Closes the in-place editors before the selection is moved or reordered.
        virtual void CloseEditors() {}
        // Whether the geometry fields and alignment move the text blocks alone (text editing in blocks).
        virtual bool EditsTextBlocks() const { return false; }
        // Whether a width or height field keeps the object's aspect ratio.
        virtual bool KeepsAspect() const { return false; }
        // Whether Select All takes the shape in the view's editing mode.
        virtual bool SelectableInMode(PDFShape* shape) const = 0;
        // A committed record, for the document's undo stack.
        virtual void UndoRecorded() {}
        virtual void UndoHistoryDropped() {}
        // Text objects changed size or spacing: the view groups its text blocks again.
        virtual void TextObjectsChanged() {}
        // Before an undo or redo step: the view drops what reads the objects as they were.
        virtual void BeforeHistoryStep() {}
        // The path style an inspector setter applied, which the drawing tools take next.
        virtual void PathStyleApplied(const struct PathStyleChange& change) { (void)change; }
        // The annotation side of an undo step, which goes through the form filler's page view.
        virtual void RemoveAnnotation(class AnnotShape* shape) { (void)shape; }
        // Puts the entry's annotation back at its index; false when the page took none.
        virtual bool ReinsertAnnotation(const PageUndoEntry& entry) {
            (void)entry;
            return false;
        }
        virtual PDFShape* MakeObjectShape(class CPDF_PageObject* object) = 0;
        // The boxes a step brings back with it, and the boxes now.
        virtual void RestoreBoxes(const CFX_FloatRect& media, const CFX_FloatRect& page) {
            (void)media, (void)page;
        }
        virtual void CurrentBoxes(CFX_FloatRect& media, CFX_FloatRect& page) const = 0;
    };
    void SetObjectHost(ObjectHost* host) { host_ = host; }

    // Builds the shape list (through the view when one shows the page); false without an engine page.
    bool EnsureObjects();
    // The selection: the active shape and the shapes marked selected.
    bool InSelection(int index) const;
    PDFShape* ActiveShape() const;
    QVector<int> SelectedIndexes() const;
    QList<QRectF> SelectedRects() const;
    // Two or more shapes selected (text blocks alone when the geometry acts on blocks).
    bool HasMultipleSelection() const;
    // Selects the shapes at the indexes, the one at `active` as the active one (-1 none).
    void Select(const QList<int>& indexes, int active);
    // Selects every shape the editing mode can take.
    void SelectAll();
    // The views paint the selection's grips again.
    void RepaintSelection() { Note(SelectionChanged); }

    // Moves the active page object in the paint order; one undo step.
    bool MovePaintOrder(PaintOrder where);
    void BringForward() { MovePaintOrder(PaintOrder::BringForward); }
    void BringToFront() { MovePaintOrder(PaintOrder::BringToFront); }
    void SendBackward() { MovePaintOrder(PaintOrder::SendBackward); }
    void SendToBack() { MovePaintOrder(PaintOrder::SendToBack); }
    // Whether the active page object can go back or forward; false when no page object is active.
    bool ZOrderState(bool& back, bool& forward) const;

    // Aligns the selection on the active shape when several are selected, else on the page.
    void Align(Alignment how);
    // The geometry fields (page units, top-left origin): absolute values or deltas from the
    // active shape; width and height at least 2.5.
    void SetLeft(bool absolute, double x);
    void SetTop(bool absolute, double y);
    void SetWidth(bool absolute, double w);
    void SetHeight(bool absolute, double h);
    // The active shape fills the page.
    void FitActiveToPage();
    // Moves the selection by a distance in page space (the arrow keys).
    void MoveSelectionBy(double dx, double dy);

    // Object Inspector setters of the selected page objects, one undo step each.
    void RemoveClipPath();
    void SetTextRenderMode(int mode);
    void SetPaintMode(int mode);
    void SetTextColors(const QColor& fill, const QColor& stroke);
    void SetPathColors(const QColor& fill, const QColor& stroke);
    void SetTextSpacing(double wordSpacing, double charSpacing);
    void SetFontSize(double size);
    void SetOpacity(double fill, double stroke);
    void SetLineWidth(double width);
    void SetMatrix(double a, double b, double c, double d, double e, double f);
    void RotateObjects(double degrees);
    // Changes the line height of the edited texts of the selection by delta.
    void ChangeLineHeight(double delta);
    // Puts the selected objects (and the hovered one) on the layer of that object number, or on
    // none when it names no layer; one undo step.
    void SetLayer(unsigned int objNum);
    // Takes every object of the page off the layer (a layer being deleted); no undo step.
    void RemoveLayer(unsigned int objNum);
    // Runs op on every selected shape that admits; one undo step, the objects flagged changed.
    bool ForSelectedObjects(const std::function<bool(PDFShape*)>& admits,
                            const std::function<void(PDFShape*)>& op);
    // Flags the change of the shape's kind: page objects, comments, signatures or form fields.
    void FlagShapeChanged(PDFShape* shape);

    // The page's undo records. A record opens with the snapshot of the selection taken after
    // the last commit; committing closes it as one step.
    void CommitUndoRecord(int operation, int value);
    // The shapes just added (selected) become one step whose undo removes them.
    void RecordNewShapes();
    void CommitPendingChanges();
    std::unique_ptr<PageUndoRecord> SnapshotSelection();
    void SnapshotShape(PageUndoRecord& record, int index);
    // The shape list changed without a record: older records would address other shapes.
    void DropUndoHistory();
    // A record made elsewhere (a redaction's group header) goes on the undo stack; redo is cleared.
    void PushUndoRecord(std::unique_ptr<PageUndoRecord> record);
    // Applies a record to the page: removes, restores, reorders or puts back its shapes.
    void RestoreFromUndoRecord(const PageUndoRecord& record);
    void Undo(bool tellPanels) { StepHistory(true, tellPanels); }
    void Redo(bool tellPanels) { StepHistory(false, tellPanels); }
    int UndoDepth() const { return int(objects_.undoStack.size()); }
    int RedoDepth() const { return int(objects_.redoStack.size()); }

    // ---- form fields and comments ----
    // The setters of the form fields and comments of the selection: each changes the selected
    // annotations it applies to (and the one at `picked`, the comment a view picked, where it
    // takes one), sets the page's form or comment change flag, tells the views
    // AnnotationsChanged (AnnotationsChangedQuietly for the setters whose panel shows the value
    // already) and the document model's observers. None has an undo step.
    void ChangeFieldName(const QString& text);
    void ChangeFieldAlternateName(const QString& text);
    void ChangeFieldRotation(int rotation);
    void ChangeFieldColor(const QColor& colour);
    void ChangeFieldColorFull(const QColor& colour);
    void ChangeFieldColorBorder(const QColor& colour);
    void ChangeFieldFontColor(const QColor& colour);
    void ChangeFieldBorderStyle(int style);
    void ChangeFieldBorderWidth(int width);
    void ChangeFieldFontFamily(const QString& name);
    void ChangeFieldFontSize(double size);
    void ChangeFieldHighlight(int mode);
    void ChangeControlAlignment(int alignment);
    void ChangeTextValue(const QString& text, bool asDefault);
    void ChangeCheckboxExport(const QByteArray& name);
    void ChangeCheckboxStyle(int style);
    void ChangeCheckboxDefaultChecked(bool on);
    void ChangeButtonBehavior(int mode);
    void ChangeButtonLabel(const QString& text);
    void ChangeButtonLabelDown(const QString& text);
    void ChangeButtonLabelRoll(const QString& text);
    void ChangeButtonLayout(int layout);
    // which: 0 normal, 1 down, 2 rollover.
    void AddButtonIcon(const QString& path, int which);
    void ClearButtonIcon();
    void ClearButtonIconDown();
    void ClearButtonIconRoll();
    void SetIconFit(const CPDF_IconFit& fit);
    void ChangeListBoxItems(int selected, const QStringList& texts, const QStringList& values);
    void ChangeListBoxSelection(int index);
    void SetFieldFlags(int flags, int maxLength);
    void SetCommentFlags(int flags, int picked = -1);
    // Subject, author and text of the selected comments.
    void SetCommentTexts(const QString& subject,
                         const QString& author,
                         const QString& contents,
                         int picked = -1);
    void SetCommentProperties(const QColor& colour, double opacity, double width, int icon, int picked = -1);
    void SetReviewState(int state, int picked = -1);
    // The action (an object number) of a trigger of the annotation with that object number, or
    // of the active one (annotObjNum 0). False when the page has no annotation of that number.
    bool SetAction(unsigned int actionObjNum, int trigger, unsigned int annotObjNum);
    // Removes the action at `position` of the trigger's chain of the active annotation.
    void RemoveAction(int trigger, int position);
    // A copy of the annotation (of this or another document, with what it refers to) added to
    // the page; the annotation with that object number and its pop-up taken off the page and out
    // of the document. Views build their annotation shapes again (AnnotationListChanged). False
    // when nothing changed.
    bool ImportAnnotation(CPDF_Dictionary* annot);
    bool DeleteAnnotation(int objNum);
    // The page's annotations changed by another road (the engine's scripts) or are to be read
    // again in a new order: views build their annotation shapes again.
    void NoteAnnotationListChanged() { Note(AnnotationListChanged); }

    // ---- decorations, export, text recognition and optimisation ----

    // Queries on the page's content. A page no view holds, or one whose content its view let
    // go, is read from its dictionary for the query alone: only the pages near the view keep
    // engine pages, and a page a view holds is read as the view has it, edits included.
    // Whether the page holds a decoration of the kind (CPDF_FormObject's decoration kinds).
    bool HasDecoration(int kind);
    // Adds the page's headers and footers to entries, as the page at pageIndex.
    void CollectHeaderFooterEntries(QMap<QString, ManageHeaderData>& entries, int pageIndex);
    // The image objects of the page's content.
    int CountImages();

    // Every change made through the model since the page model was made, or since the flags
    // were last cleared.
    Changes ChangeFlags() const { return changes_; }
    void ClearChangeFlags() { changes_ = {}; }

signals:
    void changed(PageModel::Changes what);

private:
    void Note(Changes what);
    // Runs op on the selected annotations (with the one at picked) that admits takes; sets the
    // form or comment flag of each (None: op does) and tells the views and the document's
    // observers. False when none was changed.
    enum class AnnotationFlag { None, Forms, CommentsOrForms, Comments };
    bool ForAnnotations(int picked,
                        AnnotationFlag flag,
                        bool quietly,
                        const std::function<bool(AnnotShape*)>& admits,
                        const std::function<void(AnnotShape*)>& op);
    void ForAnnotations(AnnotationFlag flag, bool quietly, const std::function<void(AnnotShape*)>& op);
    // Runs edit on the page's engine page (a passing one when the model holds none); when it
    // changed the page, flags the comments and tells the views and the document's observers.
    bool EditAnnotationList(const std::function<bool(CPDF_Page*, CPDF_Document*)>& edit);
    // A geometry change of every selected shape (text blocks alone when asked); one undo step.
    void ChangeSelectedGeometry(bool blocksOnly, const std::function<void(PDFShape*, const QRectF&)>& change);
    void RecordUndo(const PageUndoRecord& record, bool toRedo);
    void StepHistory(bool undo, bool tellPanels);
    void BuildOwnObjects();
    bool TextBlocksOnly() const;

    DocumentModel* document_ = nullptr;
    CPDF_Document* engineDocument_ = nullptr;  // without a document model
    CPDF_Dictionary* dict_ = nullptr;
    bool viewHeld_ = false;
    Changes changes_;
    std::unique_ptr<CPDF_Page> enginePage_;
    Objects objects_;
    ObjectHost* host_ = nullptr;
    // The page box the shapes the model built measure from (a view's shapes use the view's).
    CFX_FloatRect ownPageBox_;
    bool ownObjects_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PageModel::Changes)

// The image objects of a parsed engine page (0 for none).
int CountImageObjects(CPDF_Page* page);
