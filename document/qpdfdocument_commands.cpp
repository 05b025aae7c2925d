// The tab's commands forwarded to the current page, to every page or to a page by position.
#include <QPointer>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProgressBar>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "document/enginecallbacks.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_font.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/fontmatching/fontmatching.h"

// Passes each command to one of three receivers: a page's widget, a page's model, or the settings
// record in viewSettings_. Commands on objects go through ForCurrentPage or ForCurrentPageModel,
// while commands that name a position use PageAt when they need the widget and model_->Page when
// the model is enough. Slots in pages_ can be null because a widget may not be made yet, so
// reading pages_ directly and calling PageAt are not interchangeable. Several edits report
// themselves through model_->NoteChange or modified_, which IsModified reads. The comment filter
// lists are kept here and pushed to viewSettings_ after a toggle, and form commands work through
// the engine handle held by model_.
void QPDFDocument::SetLayerToSelectedObjects() {
    ForCurrentPage([](PageWidget* p) { p->ActSetLayersToObjects(); });
}

void QPDFDocument::SelectAll() {
    ForCurrentPage([](PageWidget* p) { p->SelectAllShapes(); });
}

// The caller's list is handed on by reference and is not cleared here, so a caller who wants only
// this copy must pass an empty list.
void QPDFDocument::CopySelection(QVector<PageCopyRecord>& records) {
    ForCurrentPage([&](PageWidget* p) { p->CopySelected(records); });
}

void QPDFDocument::CutSelection(QVector<PageCopyRecord>& records) {
    ForCurrentPage([&](PageWidget* p) { p->CutSelected(records); });
}

// The object-editing commands act on the current page's model.
void QPDFDocument::BringForward() {
    ForCurrentPageModel([](PageModel& page) { page.BringForward(); });
}
void QPDFDocument::BringToFront() {
    ForCurrentPageModel([](PageModel& page) { page.BringToFront(); });
}
void QPDFDocument::SendBackward() {
    ForCurrentPageModel([](PageModel& page) { page.SendBackward(); });
}
void QPDFDocument::SendToBack() {
    ForCurrentPageModel([](PageModel& page) { page.SendToBack(); });
}
void QPDFDocument::SetAlignLeft() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::Left); });
}
void QPDFDocument::SetAlignRight() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::Right); });
}
void QPDFDocument::SetAlignTop() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::Top); });
}
void QPDFDocument::SetAlignBottom() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::Bottom); });
}
void QPDFDocument::SetAlignCenterHorizontal() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::CenterHorizontal); });
}
void QPDFDocument::SetAlignCenterVertical() {
    ForCurrentPageModel([](PageModel& page) { page.Align(Alignment::CenterVertical); });
}
// The arguments are captured by reference here and in the setters below, so the lambda has to run
// before this method returns; it must not be stored or queued.
void QPDFDocument::SetShapesLeft(bool absolute, double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetLeft(absolute, v); });
}
void QPDFDocument::SetShapesTop(bool absolute, double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetTop(absolute, v); });
}
void QPDFDocument::SetShapesWidth(bool absolute, double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetWidth(absolute, v); });
}
void QPDFDocument::SetShapesHeight(bool absolute, double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetHeight(absolute, v); });
}
// Each call asks for the same removal. No state is kept here that would let a second call bring a
// clip path back.
void QPDFDocument::ToggleClipping() {
    ForCurrentPageModel([](PageModel& page) { page.RemoveClipPath(); });
}
void QPDFDocument::SetTextRenderMode(int v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetTextRenderMode(v); });
}
void QPDFDocument::SetPathPaintType(int v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetPaintMode(v); });
}
void QPDFDocument::SetTextColors(const QColor& s, const QColor& f) {
    ForCurrentPageModel([&](PageModel& page) { page.SetTextColors(s, f); });
}
void QPDFDocument::SetPathColors(const QColor& s, const QColor& f) {
    ForCurrentPageModel([&](PageModel& page) { page.SetPathColors(s, f); });
}
void QPDFDocument::SetTextSpacing(double c, double w) {
    ForCurrentPageModel([&](PageModel& page) { page.SetTextSpacing(c, w); });
}
void QPDFDocument::SetTextFontSize(double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetFontSize(v); });
}
void QPDFDocument::SetShapesOpacity(double s, double f) {
    ForCurrentPageModel([&](PageModel& page) { page.SetOpacity(s, f); });
}
void QPDFDocument::SetLineWidth(double v) {
    ForCurrentPageModel([&](PageModel& page) { page.SetLineWidth(v); });
}
void QPDFDocument::SetShapesMatrix(double a, double b, double c, double d, double e, double f) {
    ForCurrentPageModel([&](PageModel& page) { page.SetMatrix(a, b, c, d, e, f); });
}
void QPDFDocument::SetShapesRotation(double v) {
    ForCurrentPageModel([&](PageModel& page) { page.RotateObjects(v); });
}
void QPDFDocument::RepaintSelection() {
    ForCurrentPageModel([](PageModel& page) { page.RepaintSelection(); });
}
void QPDFDocument::ChangeTextLineHeight(double v) {
    ForCurrentPageModel([&](PageModel& page) { page.ChangeLineHeight(v); });
}
void QPDFDocument::SetFitToPageShape() {
    ForCurrentPageModel([](PageModel& page) { page.FitActiveToPage(); });
}
void QPDFDocument::SetLayerToObjects(unsigned int layer) {
    ForCurrentPageModel([&](PageModel& page) { page.SetLayer(layer); });
}
void QPDFDocument::RemoveLayerFromObjects(unsigned int layer) {
    ForCurrentPageModel([&](PageModel& page) { page.RemoveLayer(layer); });
}
void QPDFDocument::GetSelectedShapeIndexes(QVector<int>& indexes) {
    // Cleared before the page is asked, so that a tab without a current page model gives an empty
    // list and not the caller's old one.
    indexes.clear();
    ForCurrentPageModel([&](PageModel& page) { indexes = page.SelectedIndexes(); });
}

// Settings of every page go to the view's record, which pages made later read too.
void QPDFDocument::SetEditTextElementsAsBlocks(bool on) {
    viewSettings_->SetEditTextAsBlocks(on);
}

void QPDFDocument::SetSnapToGrid(bool on) {
    viewSettings_->SetSnapToGrid(on);
}

void QPDFDocument::SetMeasureDialog(QWidget* dialog) {
    viewSettings_->SetMeasureDialog(dialog);
}

void QPDFDocument::SetDrawingStyle(int opacity, const QColor& colour, double lineWidth) {
    viewSettings_->SetDrawingStyle(opacity, colour, lineWidth);
}

void QPDFDocument::SetSplitPencilComment(bool on) {
    viewSettings_->SetSplitPencilComment(on);
}

void QPDFDocument::SetSplitPencilPath(bool on) {
    viewSettings_->SetSplitPencilPath(on);
}

// Mouse state belongs to the widgets and not to the settings record, so this one walks the pages
// where its neighbours write to viewSettings_.
void QPDFDocument::ResetInteractionState() {
    ForAllPages([](PageWidget* p) { p->ResetMouseState(); });
}

void QPDFDocument::SetMaintainAspectRatio(bool on) {
    viewSettings_->SetMaintainAspectRatio(on);
}

// Looks for the font in two places: first as an object already in this document, then as a font
// file to be loaded into it. If neither gives a font, the selection keeps the one it has and
// nothing is reported.
void QPDFDocument::SetShapeFontFamily(const sys_font_list_t& entry) {
    PageWidget* p = Current();
    if (!p || !Doc())
        return;
    // A positive object number is only a first try. If the object is missing, is not a dictionary
    // or does not load as a font, control falls through to the file lookup below.
    if (entry.objectNumber > 0) {
        CPDF_Object* obj = Doc()->GetIndirectObject(FX_DWORD(entry.objectNumber));
        CPDF_Dictionary* dict = obj ? obj->AsDictionary() : nullptr;
        if (CPDF_Font* font = dict ? CPDF_DocPageData::FromDocument(Doc())->LoadFont(dict) : nullptr) {
            p->SetFontForSelection(font);
            return;
        }
    }
    // Not in the document yet: the entry's file, or the catalogue's file for the family name.
    sys_font_list_t record = entry;
    // A path of three characters or fewer counts as no path, so a bare drive root such as "C:\" is
    // looked up by name, while a five-character "a.ttf" is kept. The lookup uses the family and
    // takes the display name only when the family is empty.
    if (record.filePath.size() <= 3)
        record.filePath = FindFontPathByName(model_->FontList(), entry.family.isEmpty() ? entry.displayName : entry.family);
    // Covers both a failed lookup and an entry whose file is no longer on disk; the loader is
    // reached only with a path that exists.
    if (record.filePath.isEmpty() || !QFile::exists(record.filePath))
        return;
    // The loader gets the whole record, so an empty display name is filled from the family first.
    // This is done on the copy because the caller's entry is const.
    if (record.displayName.isEmpty())
        record.displayName = entry.family;
    if (CPDF_Font* font = LoadFontFileData(record, Doc(), model_->FontList()))
        p->SetFontForSelection(font);
}

PDFShape* QPDFDocument::GetActiveShape(int& index) {
    // Set before the page is asked, so without a current page the caller reads -1 together with
    // the null result.
    index = -1;
    PageWidget* p = Current();
    return p ? p->GetActiveShape(index) : nullptr;
}

int QPDFDocument::CountSelectedObjects(bool& flag, bool& second) {
    // Both flags get a value before the widget is looked up, so they are defined even when the
    // count is 0 for want of a page.
    flag = second = false;
    PageWidget* p = Current();
    return p ? p->GetSelectionState(flag, second) : 0;
}

int QPDFDocument::CountEditableShapes() {
    PageWidget* p = Current();
    return p ? p->CountEditableShapes() : 0;
}

bool QPDFDocument::HasMultipleSelection() {
    // Asks the model and not the widget, so the answer does not depend on a widget having been
    // made for the current page.
    PageModel* page = model_->Page(currentPage_);
    return page && page->HasMultipleSelection();
}

bool QPDFDocument::GetZOrderState(bool& back, bool& forward) {
    // The two flags are outputs apart from the return value. Without a page model all three are
    // false.
    back = forward = false;
    PageModel* page = model_->Page(currentPage_);
    return page && page->ZOrderState(back, forward);
}

void QPDFDocument::GetEditActionState(bool& cut, bool& copy, bool& paste) {
    cut = copy = paste = false;
    ForCurrentPage([&](PageWidget* p) { p->GetEditActionState(cut, copy, paste); });
}

bool QPDFDocument::HasPickedComment() {
    PageWidget* p = Current();
    return p && p->HasPickedComment();
}

void QPDFDocument::PlaceInitials(const QString& path, const QPixmap& image) {
    viewSettings_->SetInitialsTool(path, image);
}

void QPDFDocument::SetStamp(const QString& name, const QString& text, int& kind, const QPixmap& image) {
    viewSettings_->SetStampTool(name, text, kind, image);
}

void QPDFDocument::SetAntialiasing(bool text, bool image, bool path) {
    viewSettings_->SetAntialiasing(text, image, path);
}

void QPDFDocument::SetReplaceColors(const QColor& background, const QColor& text, bool replace) {
    viewSettings_->SetReplaceColours(background, text, replace);
}

void QPDFDocument::SetTextPropertyPanel(std::function<QWidget*()> maker) {
    // The callable arrives by value and is moved on, so maker must not be used after this line.
    viewSettings_->SetTextPropertyPanel(std::move(maker));
}

void QPDFDocument::SetSelectedItemHover(bool on) {
    viewSettings_->SetSelectedItemHover(on);
}

void QPDFDocument::SetMouseMoveTime(int ms) {
    viewSettings_->SetMouseMoveTime(ms);
}

void QPDFDocument::RepaintAllPages() {
    ForAllPages([](PageWidget* p) { p->update(); });
}

// The order matters. The highlight is removed while the pages are still loaded, then the widgets
// let go of their pages, and only then are the document's caches dropped, since a loaded page
// could still refer to cached data. The highlight stays switched off afterwards until
// HighlightFields is called again.
void QPDFDocument::UnloadAllPages() {
    RemoveFieldHighlight();
    ForAllPages([](PageWidget* p) { p->UnloadPage(); });
    if (Doc()) {
        Doc()->ClearPageData();
        Doc()->ClearRenderData();
        Doc()->ReleaseRenderCachedObjects();
    }
}

void QPDFDocument::LoadPageShapes(int page) {
    if (PageWidget* p = PageAt(page))
        p->LoadShapes();
}

// A widget that exists answers first. The slot is read with pages_.value, which gives null for a
// position out of range and makes no widget just to learn an angle; the model answers next, and a
// page that is not there counts as 0.
int QPDFDocument::GetPageRotation(int page) {
    if (PageWidget* p = pages_.value(page))
        return p->GetRotation();
    PageModel* model = model_->Page(page);
    return model ? model->Rotation() : 0;
}

// A position without a model falls back to the current page. If that has no model either, both
// rectangles keep what the caller put in them, so callers should initialise them.
void QPDFDocument::GetPageBoxes(CFX_FloatRect& mediaBox, CFX_FloatRect& cropBox, int page) {
    PageModel* model = model_->Page(page) ? model_->Page(page) : model_->Page(currentPage_);
    if (model) {
        mediaBox = model->MediaBox();
        cropBox = model->CropBox();
    }
}

void QPDFDocument::SetPageBoxes(const CFX_FloatRect& mediaBox, const CFX_FloatRect& cropBox, int page) {
    PageModel* model = page < pages_.size() ? model_->Page(page) : nullptr;
    // When the model does not accept the boxes, the method ends before the stored size is dropped
    // and before a change is noted.
    if (!model || !model->SetBoxes(mediaBox, cropBox))
        return;
    // A page without a widget is measured again when the layout next asks for its size.
    if (page < pageSizes_.size() && !pages_.value(page))
        pageSizes_[page] = QSizeF();
    model_->NoteChange(DocumentModel::ContentChanged, {page});
}

void QPDFDocument::ScalePageContent(int page, double sx, double sy, const QPointF& origin) {
    if (PageWidget* p = PageAt(page)) {
        p->ScaleContent(sx, sy, origin);
        model_->NoteChange(DocumentModel::ContentChanged, {page});
    }
}

void QPDFDocument::RenderPagePreview(QImage& image, int page, double zoom) {
    if (PageWidget* p = PageAt(page))
        p->RenderPreview(image, zoom);
}

void QPDFDocument::RotatePage(int page, int value, bool relative) {
    // A named local, so it lasts until the method returns on either path. It is opened before the
    // model rotates so that the whole change, including the reset of the stored size, falls inside
    // it.
    const PageListChangeScope scope(this);
    PageModel* model = model_->Page(page);
    if (!model || !model->Rotate(value, relative))
        return;
    // A page without a widget is measured again when the layout next asks for its size.
    if (page < pageSizes_.size() && !pages_.value(page))
        pageSizes_[page] = QSizeF();
}

CPDFSDK_PageView* QPDFDocument::GetPageView(int page) {
    // Position -1 stands for the current page; other values go to PageAt.
    PageWidget* p = page == -1 ? Current() : PageAt(page);
    return p ? p->GetPageView() : nullptr;
}

int QPDFDocument::CountPageImages(int page) {
    PageModel* p = page >= 0 && page < PageCount() ? model_->Page(page) : nullptr;
    return p ? p->CountImages() : 0;
}

// Matches the page by the object number of its dictionary and not by its position, so the result
// does not change when pages are reordered. The search ends at the first page that matches, and an
// annotation that page does not know is not looked for elsewhere.
PDFShape* QPDFDocument::FindAnnotation(int annotObjNum, int pageObjNum) {
    for (PageWidget* p : AllPages()) {
        CPDF_Page* engine = p->GetEnginePage();
        if (engine && engine->GetPageDict() && int(engine->GetPageDict()->GetObjNum()) == pageObjNum)
            return p->FindShapeByObjNum(annotObjNum);
    }
    return nullptr;
}

// Returns the position of the page that matched, not whether the annotation was selected on it. -1
// means that no page dictionary has the given object number.
int QPDFDocument::SelectAnnotation(int annotObjNum, int pageObjNum) {
    for (int i = 0; i < pages_.size(); ++i) {
        // PageAt has to come before the use of pages_[i] below: the slot may be empty until the
        // widget is made, and both results are used without a null test.
        CPDF_Page* engine = PageAt(i)->GetEnginePage();
        if (engine && engine->GetPageDict() && int(engine->GetPageDict()->GetObjNum()) == pageObjNum) {
            pages_[i]->SelectAnnotation(annotObjNum);
            return i;
        }
    }
    return -1;
}

void QPDFDocument::KeyPressed(QKeyEvent* event) {
    // Escape first stops pending work for the whole tab. It is not swallowed here, so the current
    // page still receives the key and can end its own action.
    if (event && event->key() == Qt::Key_Escape) {
        AbortPost();
        CanselAllSesions();
    }
    if (PageWidget* p = Current())
        p->HandleKey(event, true);
}

void QPDFDocument::KeyReleased(QKeyEvent* event) {
    if (PageWidget* p = Current())
        p->HandleKey(event, false);
}

void QPDFDocument::SelectItems(const QList<int>& shapes, int currentShape, int page) {
    // A position without a page falls back to the current one, so the shape indexes are then
    // applied to the current page.
    const int target = PageAt(page) ? page : currentPage_;
    if (!PageAt(target))
        return;
    // The view moves only when the target is another page. This comes before the selection is set,
    // so the selection is made on a page that is already current.
    if (target != currentPage_)
        GoToPage(target, false);
    // The listed objects become the selection; objects chosen before do not stay in it.
    PageAt(target)->ClearSelection();
    PageAt(target)->SelectShapes(shapes, currentShape);
}

// With pagesOnly set, the document flag is left out, so a change recorded only there, as
// RemoveOCProperties does, is not reported.
bool QPDFDocument::IsModified(bool pagesOnly) {
    if (!pagesOnly && modified_)
        return true;
    // A page whose widget is not made has not been changed.
    for (PageWidget* p : pages_) {
        if (p && p->IsModified(pagesOnly)) {
            // The result is kept, so later calls without pagesOnly answer at once and do not walk
            // the pages. This also happens when the question was about pages only.
            modified_ = true;
            return true;
        }
    }
    return false;
}

// An empty list means the whole document, not no pages. In a given list, positions out of range
// are passed over: with 5 pages and the list -1, 2, 9 only page 2 is asked. The search stops at
// the first page with the decoration.
bool QPDFDocument::HasPageDecorations(int kind, const QList<int>& pages) {
    if (pages.isEmpty()) {
        for (int i = 0; i < PageCount(); ++i)
            if (PageModel* p = model_->Page(i); p && p->HasDecoration(kind))
                return true;
        return false;
    }
    for (int i : pages)
        if (PageModel* p = i >= 0 && i < PageCount() ? model_->Page(i) : nullptr; p && p->HasDecoration(kind))
            return true;
    return false;
}

// Null has two meanings here: there is no document, or there is one and it is not in use.
CPDF_Document* QPDFDocument::GetBusyEngineDocument() const {
    return Doc() && Doc()->IsInUse() ? Doc() : nullptr;
}

void QPDFDocument::DoDocumentOpenAction(int flag) {
    // Held in a member for the length of the call, so that code reached from the open action can
    // read it. It goes back to 0 at the end even when no action was run.
    openActionFlag_ = flag;
    // The action handler of the form-fill environment runs the catalog's OpenAction when it is an
    // action dictionary; a destination array is left to the view.
    CPDF_Dictionary* root = Doc() ? Doc()->GetRoot() : nullptr;
    CPDF_Object* open = root ? root->GetDirectObjectBy("OpenAction") : nullptr;
    if (model_->FormHandle() && records_ && records_->formFill.m_pJsPlatform && open && open->IsDictionary())
        FORM_DoDocumentOpenAction(model_->FormHandle());
    openActionFlag_ = 0;
}

void QPDFDocument::RunDocumentAction(int trigger) {
    if (model_->FormHandle())
        FORM_DoDocumentAAction(model_->FormHandle(), trigger);
}

// Walks the chain itself instead of handing it over whole, because page jumps, other files and
// scripts each need a check first. In the switch, continue ends the current step and break sends
// it on to ExecuteNonScript. The result is true as soon as one step ran, even if others were
// skipped.
bool QPDFDocument::DoEngineAction(const CPDF_Action& action) {
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(model_->FormHandle());
    CPDFSDK_Document* sdk = env && env->IsAlive() ? env->GetSDKDocument() : nullptr;
    CPDFSDK_ActionHandler* handler = sdk ? env->GetActionHandler() : nullptr;
    if (!Doc() || !action.GetDict() || !handler)
        return false;
    auto log = [](const QString& text) { Logger::Instance()->Log(QStringLiteral("Actions"), text); };
    // The chain in the order the handler runs it, every action once however its Next entries
    // loop back.
    const std::vector<CPDF_Action> chain = action.GetActionChain();
    bool ran = false;
    for (size_t i = 0; i < chain.size(); ++i) {
        const CPDF_Action& step = chain[i];
        switch (step.GetType()) {
            case CPDF_Action::GoTo: {
                const int page = step.GetDest(Doc()).GetPageIndex(Doc());
                // Valid positions run from 0 to PageCount() - 1: with 10 pages, 9 passes while 10
                // and -1 are logged and skipped. The rest of the chain still runs.
                if (page < 0 || page >= PageCount()) {
                    log(QStringLiteral("A go-to action names a page the document does not have; nothing was done"));
                    continue;
                }
                break;
            }
            case CPDF_Action::GoToR: {
                // Another document: only a PDF file, opened by the program itself.
                const QString path = step.GetFilePath().ToQString();
                if (path.isEmpty())
                    continue;
                // The destination belongs to the other file, so this document is not passed for
                // resolving it.
                const CPDF_Dest dest = step.GetDest(nullptr);
                // In an explicit destination in another file the first array element is a page
                // number counted from 0, not a reference to a page object.
                CPDF_Object* target = dest.GetArray() && dest.GetArray()->GetCount() > 0
                                          ? dest.GetArray()->GetElementValue(0)
                                          : nullptr;
                // An array that starts with 4 asks for page index 4, one that starts with -2 is
                // raised to 0, and a missing or non-numeric target also gives 0. The step counts
                // as run once the signal is sent, whatever the receiver does with it.
                emit openRemoteDocument(path, target && target->IsNumber() ? std::max(0, target->GetInteger()) : 0);
                ran = true;
                continue;
            }
            case CPDF_Action::JavaScript:
                // All three must hold: the script runtime is initiated, the document allows
                // scripts, and an engine can be had for it. Otherwise the step is logged and the
                // chain goes on.
                if (!env->IsJSInitiated() || !sdk->IsJavaScriptEnabled() || !env->GetJSEngine(sdk)) {
                    log(QStringLiteral("A JavaScript action was not run: scripts do not run here"));
                    continue;
                }
                {
                    // The script alone: every other action of the chain counts as already run.
                    CPDF_VisitedActions others;
                    // The current step is left out of the set. If its own dictionary were in it,
                    // the script would count as already run too.
                    for (size_t j = 0; j < chain.size(); ++j)
                        if (j != i)
                            others.insert(chain[j].GetDict());
                    // The call stands to the left of ran on purpose: with the operands swapped, ||
                    // would skip the script once an earlier step had succeeded. The same holds for
                    // ExecuteNonScript below.
                    ran = handler->RunLinkJavaScript(step, sdk, others) || ran;
                }
                continue;
            default:
                break;
        }
        ran = handler->ExecuteNonScript(step, sdk) || ran;
    }
    return ran;
}

// ---- comment filters -------------------------------------------------------------------------------

namespace {
template <typename T>
void Toggle(QList<T>& list, const T& value) {
    // removeOne tells whether the value was there, so one call both tests and removes. Toggling 2
    // in the list 1, 2 leaves 1, and toggling it again gives 1, 2, so no value enters twice this
    // way.
    if (!list.removeOne(value))
        list.append(value);
}
}  // namespace

// Sends all three lists together, so every change to one of them has to be followed by this call
// or the pages go on filtering by the old lists.
void QPDFDocument::ApplyCommentFiltersToPages() {
    viewSettings_->SetCommentFilters(authorFilter_, typeFilter_, statusFilter_);
}

// Status 0 is not a filter value but the request to clear this list. Clearing turns
// showAllComments_ on only if the other two lists are empty: with a type filter still set, it
// stays as it was. Only the 0 branch can set the flag to true here.
void QPDFDocument::ToggleCommentStatusFilter(int status) {
    if (status != 0) {
        showAllComments_ = false;
        Toggle(statusFilter_, status);
    } else {
        statusFilter_.clear();
        if (typeFilter_.isEmpty() && authorFilter_.isEmpty())
            showAllComments_ = true;
    }
    ApplyCommentFiltersToPages();
}

void QPDFDocument::ToggleCommentTypeFilter(int type) {
    if (type != 0) {
        showAllComments_ = false;
        Toggle(typeFilter_, type);
    } else {
        typeFilter_.clear();
        if (statusFilter_.isEmpty() && authorFilter_.isEmpty())
            showAllComments_ = true;
    }
    ApplyCommentFiltersToPages();
}

// Works like the status and type toggles, with an empty author name in the part that 0 plays
// there.
void QPDFDocument::ToggleCommentReviewerFilter(const QString& author) {
    if (!author.isEmpty()) {
        showAllComments_ = false;
        if (!authorFilter_.removeOne(author))
            authorFilter_.append(author);
    } else {
        authorFilter_.clear();
        if (statusFilter_.isEmpty() && typeFilter_.isEmpty())
            showAllComments_ = true;
    }
    ApplyCommentFiltersToPages();
}

void QPDFDocument::ShowAllComments(bool all, bool withTextOnly) {
    statusFilter_.clear();
    typeFilter_.clear();
    authorFilter_.clear();
    // withTextOnly wins over all: with both true the flag kept here is false, because a view
    // limited to comments with text does not show every comment. The settings record still
    // receives both values unchanged.
    showAllComments_ = withTextOnly ? false : all;
    viewSettings_->ShowAllComments(all, withTextOnly);
}

QList<int> QPDFDocument::GetCommentStatusFilter() const {
    // An empty list is reported as the single value 0, the same value that clears the filter in
    // ToggleCommentStatusFilter, so callers never get an empty list.
    return statusFilter_.isEmpty() ? QList<int>{0} : statusFilter_;
}

QList<int> QPDFDocument::GetCommentTypeFilter() const {
    return typeFilter_.isEmpty() ? QList<int>{0} : typeFilter_;
}

// Gives two different lists: the authors found on the pages go into the argument, which is not
// cleared first, and the return value is the active author filter.
QStringList QPDFDocument::GetCommentReviewers(QStringList& authors) {
    for (PageWidget* p : AllPages())
        p->CollectCommentAuthors(authors);
    return authorFilter_;
}

// ---- form fields ------------------------------------------------------------------------------------

namespace {

// The engine's field model behind a form-fill handle; null without an environment.
CPDF_InterForm* FieldModel(FPDF_FORMHANDLE handle) {
    // The handle is the environment's address under an opaque type, so only a handle from the
    // form-fill module may be passed. Each step tests the one before, and a null at any stage ends
    // as a null result.
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(handle);
    CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* form = sdk ? sdk->GetInterForm() : nullptr;
    return form ? form->GetInterForm() : nullptr;
}

// 0x00BBGGRR, as the form environment takes colours.
unsigned long EngineColour(const QColor& c) {
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023, which is 0x000080FF. The alpha of
    // the QColor is not carried over; HighlightFields sets the opacity in a call of its own.
    return (unsigned long)(c.red()) | (unsigned long)(c.green()) << 8 | (unsigned long)(c.blue()) << 16;
}

}  // namespace

void QPDFDocument::HighlightFields() {
    GlobalSettings* s = GlobalSettings::Instance();
    const QColor field = GlobalSettings::GetHighlightFormColor(s);
    const QColor required = GlobalSettings::GetHighlightRequiredFormColor(s);
    if (model_->FormHandle()) {
        // Clamped before the cast to unsigned char below, which would otherwise wrap: 300 would
        // turn into 44, almost transparent, where the clamp gives 255.
        const int opacity = qBound(0, GlobalSettings::GetHighlightOpacity(s), 255);
        FPDF_SetFormFieldHighlightColor(model_->FormHandle(), 0, EngineColour(field));
        FPDF_SetFormFieldRequiredHighlightColor(model_->FormHandle(), EngineColour(required));
        FPDF_SetFormFieldHighlightAlpha(model_->FormHandle(), (unsigned char)opacity);
    }
    // Done with or without a form handle, so the pages' record also holds the colours for a
    // document that has no form environment.
    viewSettings_->SetHighlightColours(field, required, true);
    RepaintAllPages();
}

void QPDFDocument::RemoveFieldHighlight() {
    if (model_->FormHandle())
        FPDF_RemoveFormFieldHighlight(model_->FormHandle());
    // The stored colours are written back unchanged and only the last argument switches the
    // highlight off, so the record does not lose them.
    viewSettings_->SetHighlightColours(viewSettings_->FieldHighlight(),
                                       viewSettings_->RequiredFieldHighlight(), false);
    RepaintAllPages();
}

void QPDFDocument::ResetForms() {
    if (model_->DocType() == 1) {
        ForAllPages([](PageWidget* p) { p->UpdateXFAWidgets(); });
    } else if (model_->FormHandle()) {
        // Focus is taken away before the reset, because a field still being edited could otherwise
        // write its text back over the restored value.
        FORM_ForceToKillFocus(model_->FormHandle());
        if (CPDF_InterForm* form = FieldModel(model_->FormHandle()))
            form->ResetForm(true);
    }
    RepaintAllPages();
    model_->NoteChange(DocumentModel::FormValuesChanged);
}

// Works in a fixed order: end any editing, flatten every page, remove the form from the catalog,
// then tell the model. Ending the edit first lets the typed value reach the field before its
// appearance becomes page content.
void QPDFDocument::FlattenForms() {
    if (model_->FormHandle())
        FORM_ForceToKillFocus(model_->FormHandle());
    CPDF_InterForm* form = FieldModel(model_->FormHandle());
    for (PageWidget* p : AllPages()) {
        CPDF_Page* page = p->GetEnginePage();
        if (form && page && page->GetPageDict())
            form->FlattenPage(page->GetPageDict());
        // Called for each widget, even when there was no form model or page dictionary to flatten
        // with.
        p->RefreshAfterFlatten();
    }
    // Only after the loop, since the field model used for flattening describes the fields listed
    // under this entry.
    if (Doc() && Doc()->GetRoot())
        Doc()->GetRoot()->RemoveAt("AcroForm");
    model_->NoteFormRemoved();
    model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged |
                       DocumentModel::FormValuesChanged);
}

// Changes no order by itself; it only tells the current page's model that its annotation list is
// to be treated as changed.
void QPDFDocument::EditTabOrder() {
    if (PageModel* page = CurrentPageModel())
        page->NoteAnnotationListChanged();
}

void QPDFDocument::RemoveOCProperties() {
    if (!Doc() || !Doc()->GetRoot())
        return;
    // Runs before the catalog entry is removed, and only once a document with a catalog is known
    // to exist.
    RebuildFlatPageTree(Doc());
    Doc()->GetRoot()->RemoveAt("OCProperties");
    // Set directly because no page widget took part in this change; without it, IsModified would
    // not learn of it from the pages.
    modified_ = true;
}
