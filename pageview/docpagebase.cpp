#include "pageview/docpagebase.h"

#include <QAction>
#include <QCursor>
#include <QFocusEvent>
#include <QLocale>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <clocale>
#include <cmath>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/core/fx_round.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_link.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_annot.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_pageview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_number.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine_ext/render/qtdevice.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "model/optionalcontent.h"
#include "model/pageedits.h"
#include "model/pageimageexport.h"
#include "model/pageundorecord.h"
#include "pageview/texteditor.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"

namespace {

// Engine bitmaps are freed on every road out.
struct ScopedBitmap {
    FPDF_BITMAP bitmap = nullptr;
    // A zero or negative side makes no bitmap at all, so callers have to ask Valid() before they
    // draw.
    ScopedBitmap(int w, int h, bool alpha) : bitmap(w > 0 && h > 0 ? FPDFBitmap_Create(w, h, alpha ? 1 : 0) : nullptr) {}
    ~ScopedBitmap() {
        if (bitmap)
            FPDFBitmap_Destroy(bitmap);
    }
    // A handle alone is not enough: the pixel buffer behind it must exist too.
    bool Valid() const { return bitmap && FPDFBitmap_GetBuffer(bitmap); }
};

// 0x00BBGGRR, as the engine takes colours.
FPDF_DWORD EngineBgr(const QColor& c) {
    // Red sits in the lowest byte: QColor(255, 128, 0) gives 0x000080FF. Bitmap fill colours use
    // the opposite order, with red in bits 16 to 23, so the two must not be mixed.
    return FPDF_DWORD(c.red()) | FPDF_DWORD(c.green()) << 8 | FPDF_DWORD(c.blue()) << 16;
}

}  // namespace

// Takes the object, selection and undo state from the model, then sets up the widget. The page
// itself is not parsed here; that waits for LoadPageInfo and LoadShapes.
DocPageBase::DocPageBase(PageWidgetContext& context)
    : PageWidget(context),
      shapes(Model().PageObjects().shapes),
      activeIndex(Model().PageObjects().activeIndex),
      objectsChanged(Model().PageObjects().objectsChanged),
      decorationsOnly(Model().PageObjects().decorationsOnly),
      decorationsBefore(Model().PageObjects().decorationsBefore),
      decorationsAfter(Model().PageObjects().decorationsAfter),
      decorationChangeCount(Model().PageObjects().decorationChangeCount),
      formsChanged(Model().PageObjects().formsChanged),
      signaturesChanged(Model().PageObjects().signaturesChanged),
      commentsChanged(Model().PageObjects().commentsChanged),
      pendingUndo(Model().PageObjects().pendingUndo),
      undoStack(Model().PageObjects().undoStack),
      redoStack(Model().PageObjects().redoStack),
      hoverIndex(Model().PageObjects().hoverIndex),
      undoRecordOpen(Model().PageObjects().undoRecordOpen),
      undoGroupPending(Model().PageObjects().undoGroupPending) {
    // Numbers in new page content are written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Default-constructed QLocale objects then format numbers the C way as well. Both this and the
    // setlocale call act on the whole process, not on this page alone.
    QLocale::setDefault(QLocale::c());
    permissions = security_;
    currentLayer = defaultLayer_;
    // Above 144 logical dpi the grips are large and the repaint margin around shapes doubles from
    // 5 to 10; exactly 144 still counts as small.
    largeGrips = logicalDpiX() > 144;
    paintMargin = largeGrips ? 10 : 5;
    gridColor = QColor(0, 0, 255, 60);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    MakeObjectActions();
    pageId = pageId_;
    pageIndex = unsigned(pageId_);
    // Without settings in the context the page makes its own set. The flag records which case
    // holds, since the pointer alone does not tell whether others use the same settings.
    sharedViewSettings_ = context.viewSettings != nullptr;
    viewSettings_ = sharedViewSettings_ ? context.viewSettings : new DocumentViewSettings(this);
    // Comes last, when the fields above are filled. The destructor takes the host away again as
    // its first step.
    InstallModelHost();
}

// The order matters: the model loses its host first, so it cannot call into a page that is half
// gone, and the shapes are deleted only after the editors and pending paths that may still need
// them.
DocPageBase::~DocPageBase() {
    Model().SetObjectHost(nullptr);
    DiscardAnnotEdit();
    // Editors still open write back into the page; nobody listens any more.
    blockSignals(true);
    CloseEditors(false);
    DropPendingPaths();
    // qDeleteAll frees the shapes but leaves their pointers in the list, so the list has to be
    // emptied as well.
    qDeleteAll(shapes);
    shapes.clear();
}

// The object actions of the context menu; the object editing code connects them.
void DocPageBase::MakeObjectActions() {
    // The page is the parent of each action, so Qt deletes them along with the page.
    auto make = [this](const QString& text) { return new QAction(text, this); };
    actCopy = make(tr("Copy"));
    actCut = make(tr("Cut"));
    actPaste = make(tr("Paste"));
    actSelectAll = make(tr("Select All"));
    actOptions = make(tr("Options"));
    actEditText = make(tr("Edit Text"));
    actEditImage = make(tr("Edit Image"));
    actReplaceImage = make(tr("Replace Image"));
    actSign = make(tr("Signature options"));
    actClearSignature = make(tr("Clear Signature"));
    actUndo = make(tr("Undo"));
    actDelete = make(tr("Delete"));
    actFitToPage = make(tr("Set Fit to Page"));
    actSaveImage = make(tr("Save Image to file"));
    actSetLayers = make(tr("Set layer to objects"));
    actEditPathNodes = make(tr("Edit Path Nodes"));
}

// ---- loading ---------------------------------------------------------------------------------------

void DocPageBase::LoadPageInfo() {
    // Runs once per load. The flag is set before the work, so a nested call returns at once;
    // RefreshAfterFlatten clears it to force a second parse.
    if (pageInfoLoaded)
        return;
    pageInfoLoaded = true;
    if (enginePage_) {
        // Parsing goes first because whether the page needs an alpha background depends on the
        // objects found in its content.
        Model().ParseEnginePage(parseSeparateAllForms);
        pageHasAlpha = enginePage_->BackgroundAlphaNeeded();
        pageBox = enginePage_->GetPageBBox();
        rotation = enginePage_->GetPageRotation();
        const CFX_Matrix& m = enginePage_->GetPageMatrix();
        displayMatrix[0] = m.a, displayMatrix[1] = m.b, displayMatrix[2] = m.c;
        displayMatrix[3] = m.d, displayMatrix[4] = m.e, displayMatrix[5] = m.f;
    } else {
        // A page the engine cannot give: its fallback size stands for its boxes.
        pageBox = CFX_FloatRect(0, 0, float(fallbackSize_.width()), float(fallbackSize_.height()));
        // LoadShapes stops early when there is no engine page, so the media box has to be given
        // its value here.
        mediaBox = pageBox;
        rotation = 0;
    }
}

// Prepares everything a painted page needs: info, media box, widget check and form filler. The
// shape list itself is not built here; ReloadAnnotShapes only rebuilds one that already exists,
// and EnsureShapeList is there for callers that need it.
void DocPageBase::LoadShapes() {
    if (shapesLoaded)
        return;
    shapesLoaded = true;
    LoadPageInfo();
    if (!enginePage_)
        return;
    // When MediaBox is missing or is not an array, the page box stands in for it. Normalize then
    // puts the corners in order, as a PDF rectangle may name any two opposite corners.
    CPDF_Object* media = enginePage_->GetPageAttr("MediaBox");
    CPDF_Array* mediaArray = media ? media->AsArray() : nullptr;
    mediaBox = mediaArray ? mediaArray->GetRect() : pageBox;
    mediaBox.Normalize();
    ReloadAnnotShapes();
    AttachToFormFiller();
}

// The form filler learns of the page when the page loads (the first pages at open, the others
// on first paint). Its open action runs when it becomes the current page (RunPageAction).
void DocPageBase::AttachToFormFiller() {
    // Joins at most once, and only with shapes loaded, a form handle and an engine page. A call
    // that comes too early does nothing and can simply be repeated later.
    if (attached || !shapesLoaded || !formHandle_ || !enginePage_)
        return;
    attached = true;
    FORM_OnAfterLoadPage(EnginePageHandle(), formHandle_);
    // GetPageView returns null while attached is false, which is why the flag is set before this
    // call.
    pageView = GetPageView();
    // On request the widgets get fresh appearances in place of those stored in the document. Other
    // annotations are left as they are.
    if (recreateForms && pageView) {
        for (int i = 0; i < pageView->CountAnnots(); ++i) {
            CPDFSDK_Annot* annot = pageView->GetAnnot(i);
            if (annot && annot->IsWidget())
                static_cast<CPDFSDK_Widget*>(annot)->ResetAppearance(nullptr, false);
        }
    }
}

void DocPageBase::RunPageAction(bool open) {
    if (!formHandle_)
        return;
    LoadShapes();  // a page turned to before it was painted joins the form filler first
    // LoadShapes attaches only on its first run. This second call covers a page whose shapes were
    // loaded while there was no form handle yet.
    AttachToFormFiller();
    if (!enginePage_ || !attached)
        return;
    FORM_DoPageAAction(EnginePageHandle(), formHandle_, open ? FPDFPAGE_AACTION_OPEN : FPDFPAGE_AACTION_CLOSE);
}

// Null until the page has joined the form filler, so callers have to check the result. The form
// handle is the engine's form environment behind an opaque type.
CPDFSDK_PageView* DocPageBase::GetPageView() {
    if (!formHandle_ || !enginePage_ || !attached)
        return nullptr;
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle_);
    CPDFSDK_Document* sdk = env->GetSDKDocument();
    return sdk ? sdk->GetPageView(enginePage_.get(), false) : nullptr;
}

// Brings the shapes and the widget flag in line with the page's present annotations. The shape
// list is rebuilt only if it was built before; the widget flag is worked out again in both cases.
void DocPageBase::ReloadAnnotShapes() {
    if (shapeListBuilt) {
        // The annotation shapes are made again: records that address them by index are void.
        Model().DropUndoHistory();
        BuildShapeList();
        // The earlier snapshot described shapes that have just been replaced, so a new one is
        // taken from the rebuilt list.
        pendingUndo = SnapshotSelection();
    }
    hasWidgets = false;
    if (!enginePage_)
        return;
    // This list serves only to look for widgets and goes away at the end of the method; the shapes
    // do not depend on it.
    CPDF_AnnotList annots(enginePage_.get());
    for (int i = 0; i < annots.Count(); ++i) {
        CPDF_Annot* annot = annots.GetAt(i);
        if (annot && annot->GetSubtype() == "Widget")
            hasWidgets = true;
    }
}

// Answers false before LoadShapes has run, even for a page with fields, because the widgets have
// not been looked for yet.
bool DocPageBase::HasFormWidgets() {
    return shapesLoaded && hasWidgets;
}

// The widgets are gone from the page: the form filler's view of the page is rebuilt from what is
// left, and the content parsed again with the flattened appearances.
void DocPageBase::RefreshAfterFlatten() {
    // The form filler has to let go of the page before the caches are released and the view
    // pointer is cleared.
    if (attached)
        FORM_OnBeforeClosePage(EnginePageHandle(), formHandle_);
    // Clearing this lets AttachToFormFiller run again below; with the flag still set it would
    // return at once.
    attached = false;
    pageView = nullptr;
    ReleasePageCaches(true);
    if (shapesLoaded && enginePage_) {
        // LoadPageInfo would otherwise return early and the flattened content would not be parsed.
        // The annotations are then read again before the form filler comes back.
        pageInfoLoaded = false;
        LoadPageInfo();
        ReloadAnnotShapes();
        AttachToFormFiller();
    }
    update();
}

// Editors are closed first because closing them can still write into the page whose caches are
// released next.
void DocPageBase::UnloadPage() {
    CloseEditors(false);
    ReleasePageCaches(true);
}

// Passing false makes this a no-op. The render cache goes in any case, the parsed content only
// when nothing unsaved or undoable depends on it.
void DocPageBase::ReleasePageCaches(bool release) {
    if (!release || !enginePage_)
        return;
    enginePage_->ClearRenderCache();
    // Objects not yet written back live only in the parsed list, and the shapes and undo records
    // point into it: it stays until the save, or while the page has object history.
    if (!objectsChanged && undoStack.empty() && redoStack.empty()) {
        if (shapeListBuilt)
            DropShapeList();
        enginePage_->ReleaseParsedContent();
    }
}

// ---- geometry --------------------------------------------------------------------------------------

int DocPageBase::GetRotation() {
    LoadPageInfo();
    return rotation;
}

// Gives the top edge in PDF coordinates, not the height of the box. A box from 100 to 892 yields
// 892, although it is 792 high; only a top of exactly 0 falls back to the page height.
double DocPageBase::GetDestPageHeight() const {
    return pageBox.top != 0 ? double(pageBox.top) : GetPageHeight();
}

// Does not load the page by itself. Called too early it logs a message and still hands out
// whatever the two boxes hold at that moment.
void DocPageBase::GetSize(CFX_FloatRect& mediaBoxOut, CFX_FloatRect& pageBoxOut) {
    if (!shapesLoaded)
        Logger::Instance()->Log(QStringLiteral("DocPageBase"),
                                QStringLiteral("Bad getSize due to page not fully initialized yet. Call "
                                               "LoadPageShapes on QPDFDocument before call to getSize"));
    mediaBoxOut = mediaBox;
    pageBoxOut = pageBox;
}

// Writes both boxes into the page's own dictionary, where they take precedence over inherited
// ones. Loading comes first so that FollowPageBoxes has the old boxes at hand to remember for
// undo.
void DocPageBase::SetPageBoxes(const CFX_FloatRect& newMedia, const CFX_FloatRect& newPage) {
    LoadShapes();
    if (!enginePage_ || !enginePage_->GetPageDict())
        return;
    CPDF_Dictionary* dict = enginePage_->GetPageDict();
    dict->SetAtRect("MediaBox", newMedia);
    dict->SetAtRect("CropBox", newPage);
    FollowPageBoxes();
}

// Needs an engine page; both callers check for it. The dictionary must already hold the new boxes,
// because the geometry is worked out from it again.
void DocPageBase::FollowPageBoxes() {
    // The boxes before, for the undo step of a scaling that follows.
    if (shapesLoaded) {
        // Has to happen before mediaBox and pageBox are read again below. ScaleContent puts these
        // values into its undo record.
        mediaBoxBefore = mediaBox;
        pageBoxBefore = pageBox;
        boxesBeforeKnown = true;
    }
    enginePage_->RecalcGeometry();
    pageGeometryChanged = true;
    enginePage_->ClearRenderCache();
    if (shapesLoaded) {
        CPDF_Object* media = enginePage_->GetPageAttr("MediaBox");
        CPDF_Array* mediaArray = media ? media->AsArray() : nullptr;
        mediaBox = mediaArray ? mediaArray->GetRect() : enginePage_->GetPageBBox();
        mediaBox.Normalize();
    }
    // A page whose info is not loaded yet needs nothing here: LoadPageInfo will read the new
    // values when it first runs.
    if (pageInfoLoaded) {
        pageBox = enginePage_->GetPageBBox();
        const CFX_Matrix& m = enginePage_->GetPageMatrix();
        displayMatrix[0] = m.a, displayMatrix[1] = m.b, displayMatrix[2] = m.c;
        displayMatrix[3] = m.d, displayMatrix[4] = m.e, displayMatrix[5] = m.f;
    }
    // The objects stay where they are on the page; the shapes measure from the new box.
    for (PDFShape* shape : shapes) {
        shape->SetPageBox(pageBox);
        shape->UpdateBounds();
    }
    update();
    emit changeShapes(unsigned(pageId_));
}

void DocPageBase::FollowPageModel(PageModel::Changes what) {
    // The objects or the selection changed through the model: the page and its grips are
    // painted again, and the shape list's panels read the page again when asked.
    if (what & (PageModel::ObjectsChanged | PageModel::SelectionChanged))
        update();
    // Up to this point no engine page is needed, so selection and list changes reach the listeners
    // even on a page the engine cannot give.
    if (what & PageModel::ShapesListed)
        emit changeShapes(pageIndex);
    if (!enginePage_)
        return;
    if (what & PageModel::BoxesChanged)
        FollowPageBoxes();
    // A page that is not loaded yet skips the rebuild, since LoadShapes will look at the
    // annotations later anyway.
    if (what & PageModel::AnnotationListChanged) {
        if (shapesLoaded)
            ReloadAnnotShapes();
        update();
    }
    if (what & (PageModel::AnnotationsChanged | PageModel::AnnotationsChangedQuietly)) {
        // The setters change the selection and the picked comment.
        for (int i = 0; i < shapes.size(); ++i)
            if (InSelection(i) || i == hoverIndex)
                RepaintShape(shapes[i], paintMargin);
        // The quiet variant repaints the same shapes but does not tell listeners that the shapes
        // changed.
        if (what & PageModel::AnnotationsChanged)
            emit changeShapes(pageIndex);
    }
    if (!(what & PageModel::RotationChanged))
        return;
    // The render cache still holds the page in its old orientation, so it goes together with the
    // old geometry.
    enginePage_->RecalcGeometry();
    enginePage_->ClearRenderCache();
    if (pageInfoLoaded) {
        rotation = enginePage_->GetPageRotation();
        pageBox = enginePage_->GetPageBBox();
    }
    for (PDFShape* shape : shapes)
        shape->SetRotation(rotation);
    update();
    emit changeShapes(unsigned(pageId_));
}

namespace {

// Every (x, y) pair of a flat number array through the matrix.
void TransformPointArray(CPDF_Array* points, const CFX_Matrix& m) {
    // A null array is accepted and left alone. Numbers are taken in pairs and an odd one at the
    // end stays as it is: in [10 20 30] only 10 and 20 are transformed.
    for (int i = 0; points && i + 1 < points->GetCount(); i += 2) {
        // Both coordinates are read before either is written back, because the new x may depend on
        // the old y.
        float x = points->GetNumberAt(i), y = points->GetNumberAt(i + 1);
        m.TransformPoint(x, y);
        points->SetAt(i, std::make_unique<CPDF_Number>(x));
        points->SetAt(i + 1, std::make_unique<CPDF_Number>(y));
    }
}

// An annotation's rectangle and the point lists of lines, polygons, ink and markup quads.
void TransformAnnotDict(CPDF_Dictionary* dict, const CFX_Matrix& m) {
    if (!dict)
        return;
    // The corners are put in order first. The result is again an upright rectangle, as a Rect
    // entry must be.
    if (CPDF_Array* rect = dict->GetArrayBy("Rect")) {
        CFX_FloatRect r = rect->GetRect();
        r.Normalize();
        dict->SetAtRect("Rect", m.TransformRect(r));
    }
    // Keys the annotation does not have come back as null, which TransformPointArray ignores, so
    // one loop serves the different annotation types.
    for (const char* key : {"L", "QuadPoints", "Vertices", "CL"})
        TransformPointArray(dict->GetArrayBy(key), m);
    // InkList is one level deeper than the others: an array holding one point array per stroke.
    if (CPDF_Array* ink = dict->GetArrayBy("InkList"))
        for (int i = 0; i < ink->GetCount(); ++i)
            TransformPointArray(ink->GetArrayAt(i), m);
}

}  // namespace

// Scales annotations and page objects together and records it as a single undo step. The given
// origin lands on the lower left corner of the media box: with sx = 2, origin x = 10 and a left
// edge of 0 the shift is -20, so x = 10 goes to 0 and x = 15 goes to 10.
void DocPageBase::ScaleContent(double sx, double sy, const QPointF& origin) {
    // Refuses infinite, NaN, zero and negative factors, which would destroy the content or mirror
    // it. Scaling by 1 without a shift of origin has nothing to do.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0 || (sx == 1 && sy == 1 && origin.isNull()))
        return;
    CloseEditors(false);
    EnsureShapeList();
    if (!enginePage_)
        return;
    // Edits still pending are committed first, so that they do not end up in the same undo step as
    // the scaling.
    CommitPendingChanges();
    const CFX_Matrix m(float(sx), 0, 0, float(sy), float(mediaBox.left - origin.x() * sx),
                       float(mediaBox.bottom - origin.y() * sy));
    auto record = std::make_unique<PageUndoRecord>();
    // The snapshots have to be taken before anything is transformed. Text blocks are passed over
    // here and in the transforming loop alike, so the record matches what is changed.
    for (int i = 0; i < shapes.size(); ++i)
        if (!shapes[i]->IsTextBlock())
            SnapshotShape(*record, i);
    if (record->IsEmpty())
        return;
    // Undo gives the page its old size back along with the content.
    if (boxesBeforeKnown) {
        // These are the boxes FollowPageBoxes saved, so a resize followed by a scaling can be
        // taken back in one step.
        record->restoresBoxes = true;
        record->mediaBox = mediaBoxBefore;
        record->pageBox = pageBoxBefore;
    }
    pendingUndo = std::move(record);
    for (PDFShape* shape : shapes) {
        if (shape->IsTextBlock())
            continue;
        // An annotation is scaled through its dictionary, a page object through its matrix,
        // together with its soft mask so that the mask stays aligned with the object.
        if (shape->IsAnnotation()) {
            auto* annot = static_cast<AnnotShape*>(shape);
            TransformAnnotDict(annot->GetAnnotDict(), m);
        } else if (CPDF_PageObject* object = shape->GetPageObject()) {
            TransformWithSoftMask(object, m);
        }
        FlagShapeChanged(shape);
    }
    // A separate pass once everything has been moved. It includes the text blocks skipped above,
    // whose bounds must be measured again too.
    for (PDFShape* shape : shapes) {
        shape->SetPageBox(pageBox);
        shape->UpdateBounds();
    }
    undoRecordOpen = true;
    CommitUndoRecord(-1, -1);
    enginePage_->ClearRenderCache();
    update();
    emit changeShapes(unsigned(pageId_));
}

// Relies on the rotation and page box that LoadPageInfo read. Being const, this method cannot load
// them, so the page info should be there before it is called.
void DocPageBase::ScreenToPage(QPointF point, double& x, double& y) const {
    DeviceToPdfPoint(point, x, y, rotation, zoom_, pageBox);
}

CFX_FloatRect DocPageBase::ScreenRectToPage(QPointF p1, QPointF p2, bool applyZoom) const {
    CFX_FloatRect out;
    return DeviceToPdfRect(out, p1, p2, applyZoom, rotation, zoom_, pageBox);
}

// Works at the zoom passed in, not at the page's own. A copy is normalized because the caller's
// rectangle may have its corners swapped.
QRect DocPageBase::PageRectToScreen(const CFX_FloatRect& rect, double atZoom) const {
    QRect out;
    CFX_FloatRect ordered = rect;
    ordered.Normalize();
    return PdfToDeviceQRect(out, ordered, atZoom, rotation, pageBox);
}

// ---- modes, tools, settings ----------------------------------------------------------------------------

void DocPageBase::SetEditMode(int mode, bool keepSelection) {
    editMode = unsigned(mode);
    // Switching to one of the modes 0 to 4 brings hidden XFA widgets back; any other mode leaves
    // the flag as it was.
    if (xfaWidgetsHidden && mode >= 0 && mode <= 4)
        xfaWidgetsHidden = false;
    // Mode 5 keeps whatever cursor is set at the moment.
    if (mode != 5)
        setCursor(Qt::ArrowCursor);
    rubberBand = QRect();
    dragging = false;
    if (!keepSelection) {
        ClearSelection();
        update();
    }
}

void DocPageBase::ResetToolState(unsigned int newTool) {
    (void)newTool;
    // Runs while the collected points and strokes still exist; they are cleared only afterwards.
    // SetTool changes the tool after this method returns, so the old tool is still the current one
    // here.
    FinishDrawing();
    polygonPoints.clear();
    inkStrokes.clear();
    rubberBand = QRect();
    dragging = false;
    distanceStarted = false;
}

void DocPageBase::SetTool(int newTool) {
    ResetToolState(unsigned(newTool));
    tool = unsigned(newTool);
    switch (tool) {
    case AddText:
    case AddRichText:
        setCursor(Qt::IBeamCursor);
        break;
    case None:
    case Highlight:
    case Strikeout:
    case Underline:
    case Stamp:
    case CalloutComment:
    case Initials:
    case CalloutDrawing:
        break;
    default:
        // The tools listed above, and values beyond CalloutDrawing, keep the cursor they find. The
        // comparison depends on CalloutDrawing being the highest tool value that should get a
        // cross.
        if (tool <= CalloutDrawing)
            setCursor(Qt::CrossCursor);
        break;
    }
}

// Passes the zoom on to the shapes, which keep their own copy of it in step with the page. No
// repaint is asked for here.
void DocPageBase::SetZoom(double newZoom) {
    zoom_ = newZoom;
    for (PDFShape* shape : shapes)
        shape->SetZoom(newZoom);
}

void DocPageBase::LoadSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    // LoadPageInfo hands this to the parser, so a new value takes effect only the next time the
    // page is parsed.
    parseSeparateAllForms = GlobalSettings::GetParseSeparateAllForms(s);
    selectionTextColor = GlobalSettings::GetSelectionTextColor(s);
    // The alpha of the stored colour is replaced, so that text stays readable under the selection
    // whatever the setting says.
    selectionTextColor.setAlpha(80);
    changeFont = GlobalSettings::GetChangeFont(s);
    changeFontExact = GlobalSettings::GetChangeFontExact(s);
    selectionFormColor = GlobalSettings::GetSelectionFormColor(s);
    alternativeRender = GlobalSettings::GetAlternativeRenderMethod(s);
    tooltipDelaySetting = GlobalSettings::GetCommentToolTipTimerTime(s);
    // A negative setting becomes a delay of 0, as the conversion to unsigned would otherwise turn
    // it into a huge one. The raw value stays in tooltipDelaySetting.
    tooltipDelay = unsigned(std::max(0, tooltipDelaySetting));
    showQuickActions = GlobalSettings::GetShowQuickActionsTextSelection(s);
    editTextAsBlocks = GlobalSettings::GetEditTextElementsAsBlocks(s);
}

// Overwrites the path part of toolStyle with the global defaults. focusInEvent calls it when the
// page gains focus with a drawing tool active, so changed defaults are picked up then.
void DocPageBase::LoadPathToolDefaults() {
    GlobalSettings* s = GlobalSettings::Instance();
    toolStyle.pathFillColor = GlobalSettings::GetDefaultPathColorFill(s);
    toolStyle.pathStrokeColor = GlobalSettings::GetDefaultPathColorStroke(s);
    toolStyle.pathStrokeType = GlobalSettings::GetDefaultPathStrokeType(s);
    toolStyle.pathFillType = GlobalSettings::GetDefaultPathFillType(s);
    toolStyle.pathLineWidth = GlobalSettings::GetDefaultLineWidth(s);
    toolStyle.pathFillOpacity = GlobalSettings::GetDefaultFillAlpha(s);
    toolStyle.pathStrokeOpacity = GlobalSettings::GetDefaultStrokeAlpha(s);
}

void DocPageBase::SetColorScheme(const QColor& paper, const QColor& ink, bool on) {
    // Compared before the assignment below; afterwards old and new values would be the same and no
    // repaint would follow.
    const bool changed = paper != paperColor || ink != inkColor || on != colorSchemeOn;
    paperColor = paper, inkColor = ink, colorSchemeOn = on;
    if (changed)
        update();
}

void DocPageBase::SetCommentStyle(int opacity, const QColor& colour, double lineWidth) {
    toolStyle.commentOpacity = opacity;
    toolStyle.commentColor = colour;
    // The cast drops the fraction: a width of 1.9 is kept as 1.
    toolStyle.commentLineWidth = int(lineWidth);
}

void DocPageBase::focusInEvent(QFocusEvent* event) {
    event->accept();
    // A second focus event without a loss of focus in between is ignored, so activatePage is not
    // sent twice.
    if (hasFocus)
        return;
    hasFocus = true;
    // This range test rests on the order of the tool values: the path tools have to stay between
    // AddLine and AddPencil.
    if (tool >= AddLine && tool <= AddPencil)
        LoadPathToolDefaults();
    // The window coming back to the front returns the focus to this page; that does not make it
    // the current page, which follows the view.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit activatePage(FX_DWORD(pageId_));
}

void DocPageBase::focusOutEvent(QFocusEvent* event) {
    hasFocus = false;
    event->accept();
}

// ---- queries -----------------------------------------------------------------------------------------

bool DocPageBase::IsModified(bool ignoreSignatures) {
    // Only the signature flag can be left out of the answer. It is also the one flag here that
    // PrepareSave does not reset.
    return (signaturesChanged && !ignoreSignatures) || objectsChanged || formsChanged || pageGeometryChanged ||
           commentsChanged;
}


void DocPageBase::CloseEditors(bool keepTextEditor) {
    FinishAnnotEdit();
    if (!keepTextEditor) {
        // keepTextEditorOnce spares the text editor for a single call, even when the caller asks
        // for it to be closed.
        if (!keepTextEditorOnce && textEditor) {
            if (auto* editor = qobject_cast<TextEditor*>(textEditor))
                editor->Detach();
            // Deletion waits for the event loop, so this may be called from within the editor's
            // own event handling. The pointer is cleared at once so that nothing uses the editor
            // in the meantime.
            textEditor->deleteLater();
            textEditor = nullptr;
        }
    }
    // The one-time exemption is used up by this call, whether or not it made a difference.
    keepTextEditorOnce = false;
    ExitAnnotTextEditor();
    ExitRTFTextEditor();
}

// ---- painting ----------------------------------------------------------------------------------------------

int DocPageBase::ScreenRenderFlags() const {
    int flags = FPDF_ANNOT | FPDF_LCD_TEXT | FPDF_RENDER_LIMITEDIMAGECACHE;
    if (!antialiasText)
        flags |= FPDF_RENDER_NO_SMOOTHTEXT;
    if (!antialiasImages)
        flags |= FPDF_RENDER_NO_SMOOTHIMAGE;
    if (!antialiasPaths)
        flags |= FPDF_RENDER_NO_SMOOTHPATH;
    // A colour scheme is drawn from grey levels, with RenderPage supplying the ink and paper
    // colours for them.
    if (colorSchemeOn)
        flags |= FPDF_GRAYSCALE;
    return flags;
}

bool DocPageBase::LinksHighlighted() {
    bool highlight = false;
    // The answer comes back through the reference argument, which takes a directly connected slot.
    // With no listener it stays false.
    emit getHighlight(highlight);
    return highlight;
}

// Returns widget coordinates at the current zoom, so the list is valid only until the zoom or
// geometry changes. Entries the engine does not accept as links are left out.
QList<QRect> DocPageBase::LinkRects() const {
    QList<QRect> rects;
    if (!enginePage_ || !enginePage_->GetPageDict())
        return rects;
    CPDF_LinkList links(enginePage_->GetDocument());
    const int count = links.CountLinks(enginePage_->GetPageDict());
    for (int i = 0; i < count; ++i) {
        const CPDF_Link link = links.GetLink(enginePage_->GetPageDict(), i);
        if (link.IsValid())
            rects.append(PageRectToScreen(link.GetRect(), zoom_));
    }
    return rects;
}

// Paints from the bottom up: the page with its form fields, link highlights, grid, and the
// selection on top. The first paint also loads the page.
void DocPageBase::paintEvent(QPaintEvent* event) {
    ++paintCount;
    if (!shapesLoaded)
        LoadShapes();
    toolStyle.tool = tool;
    QPainter painter(this);
    RenderPage(painter, event->rect());
    if (LinksHighlighted()) {
        // A valid colour set on this page wins over the global one, while the opacity comes from
        // the global settings in both cases. It is clamped because an alpha must lie between 0 and
        // 255.
        QColor colour = highlightColor.isValid() ? highlightColor
                                                 : GlobalSettings::GetHighlightFormColor(GlobalSettings::Instance());
        colour.setAlpha(qBound(0, GlobalSettings::GetHighlightOpacity(GlobalSettings::Instance()), 255));
        for (const QRect& r : LinkRects())
            if (event->region().intersects(r))
                painter.fillRect(r, colour);
    }
    if (showGrid)
        DrawGrid(painter);
    DrawSelection(painter, event->region());
}

// Comments saved without an appearance (a note from another program, say) get one from their
// own entries before the page is drawn, so that they show; read-only ones stay undrawn.
void DocPageBase::GenerateMissingAppearances() {
    for (PDFShape* shape : shapes) {
        if (!shape->IsMarkup() || !shape->IsVisible())
            continue;
        CPDFSDK_Annot* annot = shape->GetAnnot();
        CPDF_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
        // A dictionary without an F entry reads as 0 and so counts as not read-only. An appearance
        // that is already there is kept.
        if (dict && !dict->KeyExist("AP") && !(dict->GetIntegerBy("F") & ANNOTFLAG_READONLY))
            annot->GenerateMarkupAppearance();
    }
}

void DocPageBase::RenderPage(QPainter& painter, const QRect& r) {
    if (r.isEmpty() || width() > 100000 || height() > 100000)
        return;
    if (!enginePage_) {
        painter.fillRect(r, colorSchemeOn ? paperColor : QColor(Qt::white));
        return;
    }
    GenerateMissingAppearances();
    const int flags = ScreenRenderFlags();
    const FPDF_DWORD fore = colorSchemeOn ? EngineBgr(inkColor) : 0;
    const FPDF_DWORD back = colorSchemeOn ? EngineBgr(paperColor) : 0;
    const bool drawFields = attached && hasWidgets;
    if (alternativeRender) {
        const int w = qRound(GetPageWidth() * zoom_), h = qRound(GetPageHeight() * zoom_);
        painter.fillRect(r, Qt::white);
        const FX_RECT clip(std::max(0, r.left() - 1), std::max(0, r.top() - 1), std::min(w, r.right() + 2),
                           std::min(h, r.bottom() + 2));
        painter.save();
        RenderPageToQtDevice(nullptr, &painter, EnginePageHandle(), 0, 0, w, h, clip, 0, flags, fore, back);
        painter.restore();
        if (drawFields) {
            painter.save();
            DrawFormFieldsToQtDevice(formHandle_, &painter, EnginePageHandle(), 0, 0, w, h, clip, 0);
            painter.restore();
        }
    } else {
        // The page is drawn at its own size times the zoom: a widget rounded to whole pixels
        // does not squeeze it.
        const double f = devicePixelRatioF();
        const int W = qRound(GetPageWidth() * zoom_ * f), H = qRound(GetPageHeight() * zoom_ * f);
        deviceWidth = W, deviceHeight = H;
        const int left = int(r.left() * f), top = int(r.top() * f);
        const int right = std::min(int(width() * f), int(r.right() * f + f));
        const int bottom = std::min(int(height() * f), int(r.bottom() * f + f));
        if (right <= left || bottom <= top)
            return;
        // Only the exposed part is rendered, into a bitmap of its size: the page is placed at
        // minus the part's corner.
        ScopedBitmap bitmap(right - left, bottom - top, pageHasAlpha);
        if (!bitmap.Valid())
            return;
        FPDF_DWORD fill = 0xFFFFFFFF;
        if (colorSchemeOn)
            fill = 0xFF000000 | (FPDF_DWORD(paperColor.red()) << 16) | (FPDF_DWORD(paperColor.green()) << 8) |
                   FPDF_DWORD(paperColor.blue());
        FPDFBitmap_FillRect(bitmap.bitmap, 0, 0, right - left, bottom - top, fill);
        FPDF_RenderPageBitmapEx(nullptr, bitmap.bitmap, EnginePageHandle(), -left, -top, W, H, 0, 0, right - left,
                                bottom - top, 0, flags, fore, back);
        if (drawFields)
            FPDF_FFLDrawEx(formHandle_, bitmap.bitmap, EnginePageHandle(), -left, -top, W, H, 0, 0, 0, 0,
                           right - left, bottom - top);
        // The engine's 32-bit pixels are B, G, R, A in memory, the layout of RGB32 (ARGB32 with
        // alpha) on a little-endian machine: the picture is drawn from the bitmap itself. A painter
        // that records what it is given instead of drawing it at once gets a copy, as the bitmap
        // goes when this returns; so does a machine of the other byte order, converted.
        const CFX_DIBitmap* dib = CFXBitmapFromFPDFBitmap(bitmap.bitmap);
        QImage image;
        if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
            image = BitmapToQImage(dib, right - left, bottom - top, 0, 0, right - left, bottom - top,
                                   pageHasAlpha);
        } else {
            image = QImage(dib->GetBuffer(), right - left, bottom - top, dib->GetPitch(),
                           pageHasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
                image = image.copy();
        }
        const QRectF target(left / f, top / f, (right - left) / f, (bottom - top) / f);
        painter.drawImage(target, image, image.rect());
    }
    if (caretVisible) {
        painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
        painter.drawLine(caretLine);
    }
}

void DocPageBase::DrawGrid(QPainter& painter) {
    const double w = GetPageWidth() * zoom_, h = GetPageHeight() * zoom_;
    painter.save();
    QPen pen(Qt::black, 2 * gridLineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(0, 0), QPointF(0, h));
    painter.drawLine(QPointF(0, 0), QPointF(w, 0));
    const int subdivisions = std::max(1, gridSubdivisions);
    auto styleLine = [&](int counter, double coordinate) {
        // Lines at or before 0 stay black like the page edges; from the first positive coordinate
        // on the pen takes the grid colour and keeps it.
        if (coordinate > 0)
            pen.setColor(gridColor);
        const bool major = subdivisions < 2 || counter % subdivisions == 0;
        pen.setWidthF((major ? 2 : 1) * gridLineWidth);
        painter.setPen(pen);
    };
    // A spacing of 0 would keep the loop from moving forward, so that direction is left out
    // altogether.
    if (gridSpacingX > 0) {
        int counter = 0;
        for (double x = gridOffsetX * zoom_; x < w; x += gridSpacingX * zoom_, ++counter) {
            styleLine(counter, x);
            painter.drawLine(QPointF(x, gridOffsetY * zoom_), QPointF(x, h));
        }
    }
    // The first pass may have left the grid colour in the pen; the horizontal lines start from
    // black again.
    pen.setColor(Qt::black);
    if (gridSpacingY > 0) {
        int counter = 0;
        for (double y = gridOffsetY * zoom_; y < h; y += gridSpacingY * zoom_, ++counter) {
            styleLine(counter, y);
            painter.drawLine(QPointF(gridOffsetX * zoom_, y), QPointF(w, y));
        }
    }
    painter.restore();
}

void DocPageBase::RepaintPageRect(double left, double top, double right, double bottom) {
    double x1 = left, y1 = top, x2 = right, y2 = bottom;
    PdfToDeviceCorners(x1, y1, x2, y2, GetRotation(), zoom_, pageBox);
    // Rotation can swap the corners, so the smaller and larger values are sorted out first.
    // Rounding outwards plus one pixel leaves room for smoothed edges: 10.2 to 20.5 becomes 9 to
    // 22.
    const int l = int(std::floor(std::min(x1, x2))) - 1, r = int(std::ceil(std::max(x1, x2))) + 1;
    const int t = int(std::floor(std::min(y1, y2))) - 1, b = int(std::ceil(std::max(y1, y2))) + 1;
    update(QRect(QPoint(l, t), QPoint(r, b)));
}

void DocPageBase::UpdateCaret(const QRect& rect, bool visible) {
    // The old place is noted before it is overwritten, so that the caret can be wiped there as
    // well as drawn at the new one.
    const QRect old = caretVisible ? caretRect : QRect();
    caretRect = rect;
    caretVisible = visible;
    caretLine = QLineF(QPointF(rect.left() + rect.width() / 2.0, rect.top()),
                       QPointF(rect.left() + rect.width() / 2.0, rect.bottom()));
    // The caret is drawn with a pen 2 wide, which reaches beyond the line itself; the extra margin
    // keeps traces from staying behind.
    update(old.adjusted(-2, -2, 2, 2));
    if (visible)
        update(rect.adjusted(-2, -2, 2, 2));
}

// ---- rendering services ------------------------------------------------------------------------------------

// The layers take the states the mode asks for (ocMode 1 export, 2 print, 0 the view's) for the
// render and go back to the view's afterwards.
bool DocPageBase::RenderToImage(QImage& out, double atZoom, bool grayscale, bool transparent, bool annotations,
                                bool visibleOnly, int ocMode) {
    // Fails, leaving the output image alone, when the zoom is not positive, the size is out of
    // range or the bitmap cannot be made. Form focus is taken away first, so that a field being
    // edited settles its value before it is drawn.
    LoadShapes();
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    if (!(atZoom > 0))
        return false;
    const double scaledWidth = GetPageWidth() * atZoom, scaledHeight = GetPageHeight() * atZoom;
    // Both sides must lie between 1 and kMaxPageImageSide before rounding. The test is phrased
    // positively so that NaN fails it too.
    if (!(scaledWidth >= 1 && scaledHeight >= 1 && scaledWidth <= kMaxPageImageSide &&
          scaledHeight <= kMaxPageImageSide))
        return false;
    const int w = FXSYS_RoundHalfUp(scaledWidth), h = FXSYS_RoundHalfUp(scaledHeight);
    // Onto opaque white unless a transparent image is asked for, as readers print and export
    // pages: a page whose groups want an alpha background composites differently on one.
    const bool alpha = transparent;
    ScopedBitmap bitmap(w, h, alpha);
    if (!bitmap.Valid())
        return false;
    FPDFBitmap_FillRect(bitmap.bitmap, 0, 0, w, h, transparent ? 0x00000000 : 0xFFFFFFFF);
    int flags = FPDF_PRINTING;
    if (grayscale)
        flags |= FPDF_GRAYSCALE;
    if (annotations)
        flags |= FPDF_ANNOT;
    QRect clip(0, 0, w, h);
    if (visibleOnly) {
        const QRect v = visibleRegion().boundingRect();
        const double z = zoom_ > 0 ? zoom_ : 1.0;
        // Converts the visible region from the view's zoom to the image's. With the view at 2 and
        // the image at 1, pixels 100 to 299 become 50 to 149.
        clip = QRect(QPoint(int(v.left() / z * atZoom), int(v.top() / z * atZoom)),
                     QPoint(int((v.right() + 1) / z * atZoom) - 1, int((v.bottom() + 1) / z * atZoom) - 1));
        clip = clip.intersected(QRect(0, 0, w, h));
    }
    if (enginePage_) {
        // Lives to the end of this block, so the form fields are drawn under the same layer states
        // as the content. Without an engine page the block is skipped and the result is a blank
        // image.
        ScopedLayerStates states(document_, SharedOptionalContentContext(formHandle_), ocMode);
        FPDF_RenderPageBitmapEx(nullptr, bitmap.bitmap, EnginePageHandle(), 0, 0, w, h, clip.left(), clip.top(),
                                clip.right() + 1, clip.bottom() + 1, 0, flags, 0, 0);
        // The form fields as the form-fill layer draws them, over the content.
        if (annotations && attached && hasWidgets && formHandle_)
            FPDF_FFLDrawEx(formHandle_, bitmap.bitmap, EnginePageHandle(), 0, 0, w, h, 0, flags, clip.left(),
                           clip.top(), clip.right() + 1, clip.bottom() + 1);
    }
    out = BitmapToQImage(CFXBitmapFromFPDFBitmap(bitmap.bitmap), w, h, 0, 0, w, h, alpha);
    return true;
}

// Tells whether RenderContent can do the job alone. It cannot when form fields have to be drawn,
// since that takes the form filler; otherwise the size limits are those of RenderToImage.
bool DocPageBase::PrepareContentRender(double atZoom, bool annotations) {
    LoadShapes();
    if (!enginePage_ || (annotations && attached && hasWidgets && formHandle_))
        return false;
    const double scaledWidth = GetPageWidth() * atZoom, scaledHeight = GetPageHeight() * atZoom;
    return atZoom > 0 && scaledWidth >= 1 && scaledHeight >= 1 && scaledWidth <= kMaxPageImageSide &&
           scaledHeight <= kMaxPageImageSide;
}

QImage DocPageBase::RenderContent(double atZoom,
                                  bool grayscale,
                                  bool transparent,
                                  bool annotations,
                                  PageImageBuffers* buffers) {
    if (!enginePage_ || !(atZoom > 0))
        return QImage();
    return RenderEnginePageContent(enginePage_.get(), FXSYS_RoundHalfUp(GetPageWidth() * atZoom),
                                   FXSYS_RoundHalfUp(GetPageHeight() * atZoom), grayscale, transparent,
                                   annotations, nullptr, buffers);
}

void DocPageBase::RenderMediaBoxToImage(QImage& out, double atZoom) {
    LoadShapes();
    if (!enginePage_) {
        RenderToImage(out, atZoom, false, false, false, false, 0);
        return;
    }
    // The page's geometry is swapped for that of the media box during one render and then put
    // back. Nothing between here and the restoring calls may return early, or the page would keep
    // the wrong geometry.
    const float savedWidth = enginePage_->GetPageWidth(), savedHeight = enginePage_->GetPageHeight();
    const CFX_Matrix savedMatrix = enginePage_->GetPageMatrix();
    const CFX_FloatRect savedBox = enginePage_->GetPageBBox();
    const CFX_FloatRect m = mediaBox;
    // A quarter turn exchanges width and height of the displayed page.
    const bool turned = rotation == 1 || rotation == 3;
    enginePage_->SetPageWidth(turned ? m.Height() : m.Width());
    enginePage_->SetPageHeight(turned ? m.Width() : m.Height());
    // Each matrix moves the turned media box to the origin. For rotation 1 and a box of 612 by 792
    // at (0, 0), the corner (0, 0) goes to (0, 612), the top left of a page 792 wide and 612 high.
    switch (rotation) {
    case 1:
        enginePage_->SetPageMatrix(CFX_Matrix(0, -1, 1, 0, -m.bottom, m.right));
        break;
    case 2:
        enginePage_->SetPageMatrix(CFX_Matrix(-1, 0, 0, -1, m.right, m.top));
        break;
    case 3:
        enginePage_->SetPageMatrix(CFX_Matrix(0, 1, -1, 0, m.top, -m.left));
        break;
    default:
        enginePage_->SetPageMatrix(CFX_Matrix(1, 0, 0, 1, -m.left, -m.bottom));
        break;
    }
    enginePage_->SetPageBBox(m);
    // Cleared before the render and again after restoring, so that nothing cached under one
    // geometry is used with the other.
    enginePage_->ClearRenderCache();
    RenderToImage(out, atZoom, false, false, false, false, 0);
    enginePage_->SetPageWidth(savedWidth);
    enginePage_->SetPageHeight(savedHeight);
    enginePage_->SetPageMatrix(savedMatrix);
    enginePage_->SetPageBBox(savedBox);
    enginePage_->ClearRenderCache();
}

bool DocPageBase::PaintToPainter(QPainter* painter, const QRect& target, double atZoom, bool grayscale,
                                 bool annotations, bool visibleOnly, int ocMode) {
    LoadShapes();
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    // With no painter or no engine page nothing is drawn, and the result is still true.
    if (!painter || !enginePage_)
        return true;
    int flags = FPDF_PRINTING;
    if (grayscale)
        flags |= FPDF_GRAYSCALE;
    if (annotations)
        flags |= FPDF_ANNOT;
    ScopedLayerStates states(document_, SharedOptionalContentContext(formHandle_), ocMode);
    // The form fields as the form-fill layer draws them, over the content.
    const bool drawFields = annotations && attached && hasWidgets && formHandle_;
    // Here the target supplies only an unscaled size and its position is ignored. In the other
    // branch it is the final rectangle the page is fitted into, and atZoom plays no part.
    if (visibleOnly) {
        const QRect v = visibleRegion().boundingRect();
        const double f = atZoom / (zoom_ > 0 ? zoom_ : 1.0);
        painter->fillRect(QRectF(0, 0, target.width() * atZoom, target.height() * atZoom), Qt::white);
        painter->save();
        // Moves the visible part's corner to the painter's origin. With the view at zoom 2 and
        // atZoom 1, a left edge at 100 gives a shift of -50, and the clip, in page coordinates,
        // starts at 50.
        painter->translate(-qRound(v.left() * f), -qRound(v.top() * f));
        const FX_RECT clip(qRound(v.left() * f), qRound(v.top() * f), qRound((v.right() + 1) * f),
                           qRound((v.bottom() + 1) * f));
        RenderPageToQtDevice(nullptr, painter, EnginePageHandle(), 0, 0, int(GetPageWidth() * atZoom),
                             int(GetPageHeight() * atZoom), clip, 0, flags, 0, 0);
        if (drawFields)
            DrawFormFieldsToQtDevice(formHandle_, painter, EnginePageHandle(), 0, 0, int(GetPageWidth() * atZoom),
                                     int(GetPageHeight() * atZoom), clip, 0);
        painter->restore();
    } else {
        painter->fillRect(target, Qt::white);
        RenderPageToQtDevice(nullptr, painter, EnginePageHandle(), target.left(), target.top(), target.width(),
                             target.height(), FX_RECT(), 0, flags, 0, 0);
        if (drawFields) {
            painter->save();
            DrawFormFieldsToQtDevice(formHandle_, painter, EnginePageHandle(), target.left(), target.top(),
                                     target.width(), target.height(),
                                     FX_RECT(target.left(), target.top(), target.right() + 1, target.bottom() + 1), 0);
            painter->restore();
        }
    }
    return true;
}

QImage DocPageBase::RenderPageImage() {
    LoadShapes();
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    // Points are 1/72 inch, so a page of 612 by 792 becomes 2550 by 3300 pixels at 300 dpi.
    const int w = qRound(GetPageWidth() * 300.0 / 72.0), h = qRound(GetPageHeight() * 300.0 / 72.0);
    ScopedBitmap bitmap(w, h, false);
    if (!bitmap.Valid())
        return QImage();
    FPDFBitmap_FillRect(bitmap.bitmap, 0, 0, w, h, 0xFFFFFFFF);
    if (enginePage_)
        FPDF_RenderPageBitmap(bitmap.bitmap, EnginePageHandle(), 0, 0, w, h, 0, FPDF_ANNOT | FPDF_PRINTING);
    QImage image = BitmapToQImage(CFXBitmapFromFPDFBitmap(bitmap.bitmap), w, h, 0, 0, w, h, false);
    // 300 dots per inch divided by 0.0254 metres per inch is about 11811, which lets the image
    // report its true printed size.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    return image;
}

// ---- page edits ------------------------------------------------------------------------------------------------

void DocPageBase::PlaceImageOnPage(const QImage& image, const QRect& sourceRect, const QString& file) {
    if (!enginePage_ || !document_ || image.isNull())
        return;
    // An invalid source rectangle means the whole image; a valid one is cut to the image's bounds,
    // and nothing is placed when no pixels remain.
    const QRect part = sourceRect.isValid() ? sourceRect.intersected(image.rect()) : image.rect();
    if (part.isEmpty())
        return;
    // Loading first makes sure that pageBox is known for the placement below.
    LoadShapes();
    // The pixels stay as they are: a part of the image is stored losslessly.
    std::unique_ptr<CPDF_ImageObject> object =
        !file.isEmpty() && part == image.rect() ? CreateImageObjectFromFile(file, document_, QRectF(), nullptr)
                                                : CreateImageObject(image.copy(part), document_, QRectF(), true);
    if (!object)
        return;
    // The image covers the whole page box.
    object->m_Matrix = CFX_Matrix(pageBox.Width(), 0, 0, pageBox.Height(), pageBox.left, pageBox.bottom);
    // Image content fills a unit square, so the matrix alone sets size and position. The bounds
    // have to be computed after it is assigned.
    object->CalcBoundingBox();
    // The page's object list takes ownership. Being last in the list, the image is drawn over the
    // objects already there.
    enginePage_->GetPageObjectList()->Append(std::move(object));
    // Marks the content for writing at the next save and keeps ReleasePageCaches from dropping the
    // new object before then.
    objectsChanged = true;
    enginePage_->ClearRenderCache();
    update();
}

void DocPageBase::PrepareSave(FontSubsetCollection& subsets, bool keepTextEditor) {
    // Closing the editors and ending form focus come before the writing, so that edits still in
    // progress are part of what is saved.
    CloseEditors(keepTextEditor);
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    // Only a page whose objects or geometry changed is written again; every other page keeps
    // its content stream as loaded.
    if (enginePage_ && (objectsChanged || contentRegenerated)) {
        // The light path is tried only if the number of object changes equals the number of
        // decoration changes, meaning nothing else was edited. The writer's own attempt comes last
        // in that test, so it does not touch the page unless the other conditions hold.
        PageContentWriter writer(enginePage_.get(), &subsets);
        // Decorations alone are added around the page's content; anything else rewrites it.
        const bool added = decorationsOnly && !contentRegenerated &&
                           objectsChanged.Count() == decorationChangeCount &&
                           writer.AddContentStreams(decorationsBefore, decorationsAfter);
        // Also reached when the writer could not add the streams; the full rewrite is then the
        // fallback.
        if (!added) {
            writer.GenerateContent();
            // Not reset below, so from now on each save of this page generates its content in
            // full, even without new changes.
            contentRegenerated = true;
        }
    }
    decorationsOnly = false;
    decorationsBefore = decorationsAfter = 0;
    // The signature flag is left out on purpose of the reset, so IsModified can still report it
    // after the save was prepared.
    commentsChanged = objectsChanged = formsChanged = pageGeometryChanged = false;
}
