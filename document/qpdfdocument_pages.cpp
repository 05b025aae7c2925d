// Page management of the controller: inserting pages of another file, blank and image pages,
// deleting and moving pages, and selecting or deleting objects across pages. Each operation
// changes the engine document and the page list together, so widget i always shows page i.
#include <QImage>

#include "app/settings/globalsettings.h"
#include "app/widgets/qpageruler.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pagetree.h"
#include "model/docsecurityinfo.h"
#include "model/pageimport.h"
#include "model/pageoperations.h"

namespace {

// Dots per inch of an image; 72 when it carries none.
double ImageResolution(const QImage& image) {
    // Metres are turned into inches, so 11811 dots per metre gives about 300. Only the horizontal
    // figure is read, and InsertImage uses it for both axes.
    const double dpi = image.dotsPerMeterX() / 39.37007874015748;
    // The caller divides by this result, so a missing or tiny resolution must not reach it as
    // zero.
    return dpi <= 1.0 ? 72.0 : dpi;
}

}  // namespace

// Keeps the same page current after an insertion at or before it: with page 2 current, inserting
// at 1 or 2 makes it 3, while inserting at 3 leaves it 2. A negative currentPage_ means no current
// page, and the first insertion turns it into 0.
void QPDFDocument::InsertPageWidget(int index, PageWidget* page) {
    InsertPageSlot(index, page);
    if (currentPage_ < 0)
        currentPage_ = 0;
    else if (index <= currentPage_)
        ++currentPage_;
}

void QPDFDocument::ReloadInteractiveForm() {
    model_->ReloadInteractiveForm();
}

// An index past the end of the page list becomes -1, so a caller can use any non-negative result
// directly with pages_.
int QPDFDocument::PageIndexOfObjNum(int objNum) const {
    const int index = ::PageIndexOfObjNum(*model_, objNum);
    return index < pages_.size() ? index : -1;
}

// index may equal the page count, which appends. Returns the source document, or null when the
// position is refused or the import yields no source; in the latter case insertError_ tells why.
CPDF_Document* QPDFDocument::InsertPages(const QString& path, const QString& password, QString& range, int index,
                                         int count, bool markPages) {
    if (!Doc() || index < 0 || index > pages_.size())
        return nullptr;
    // Opened before the import, so that the engine's change and the widget insertions both fall
    // within one scope.
    const PageListChangeScope scope(this);
    // Stays -1 if the import fails; otherwise the first widget made below sets it.
    firstInsertedPageId_ = -1;
    const ImportedPages imported =
        ImportPagesOfFile(*model_, path, password, range, index, count, markPages);
    insertError_ = imported.error;
    if (!imported.source)
        return nullptr;
    // The pages the engine really added: a range may name fewer or more pages than the count.
    for (int i = index; i < index + imported.added; ++i) {
        if (!Doc()->GetPage(i))
            continue;
        // Pages are handled in ascending order, so the widgets of earlier positions are already in
        // place when this one goes in at i.
        PageWidget* page = CreatePage(i, true, true);
        InsertPageWidget(i, page);
        if (firstInsertedPageId_ < 0)
            firstInsertedPageId_ = page->GetPageIndex();
    }
    modified_ = true;
    model_->NotePageStructureChanged();
    ClearViewHistory();
    return imported.source;
}

void QPDFDocument::InsertBlankPage(int width, int height, const CFX_FloatRect& cropBox, int index) {
    const PageListChangeScope scope(this);
    if (Doc() && index >= 0 && index <= pages_.size()) {
        // The widget is made only after the engine has accepted the page; on refusal the page list
        // and modified_ stay as they were.
        if (PageOperations::InsertBlankPage(*model_, width, height, cropBox, index)) {
            modified_ = true;
            model_->NotePageStructureChanged();
            InsertPageWidget(index, CreatePage(index, true, true));
        }
    }
    ClearViewHistory();
}

void QPDFDocument::InsertImageAsPage(const QString& path, const QRect& sourceRect, int index) {
    QImage image(path);
    if (image.isNull())
        return;
    // InsertImage takes the part as fractions of the image, not pixels: x = 50 in an image 200
    // pixels wide becomes 0.25. The casts prevent integer division, and an invalid rectangle
    // becomes an empty part, which stands for the whole image.
    InsertImage(image, sourceRect.isValid() ? QRectF(double(sourceRect.x()) / image.width(),
                                                     double(sourceRect.y()) / image.height(),
                                                     double(sourceRect.width()) / image.width(),
                                                     double(sourceRect.height()) / image.height())
                                            : QRectF(),
                index, path);
}

void QPDFDocument::InsertImage(const QImage& image, const QRectF& part, int index, const QString& file) {
    if (image.isNull() || !Doc() || index < 0 || index > pages_.size())
        return;
    const PageListChangeScope scope(this);
    QRect source = image.rect();
    if (!part.isEmpty()) {
        // Back from fractions to pixels, clipped to the image. With a width of 1000, left 0.25 and
        // width 0.9 give 250 and 900, and clipping cuts the 900 to 750.
        source = QRect(qRound(part.left() * image.width()), qRound(part.top() * image.height()),
                       qRound(part.width() * image.width()), qRound(part.height() * image.height()))
                     .intersected(image.rect());
        // A part outside the image, or so thin that it rounds to no pixels, inserts nothing.
        if (source.isEmpty())
            return;
    }
    const double dpi = ImageResolution(image);
    // Page sizes are in points, 72 to the inch: 600 pixels at 300 dpi make a page 144 points wide.
    const float width = float(source.width() / dpi * 72.0);
    const float height = float(source.height() / dpi * 72.0);
    if (PDF_CreateNewPage(Doc(), index, width, height, nullptr)) {
        modified_ = true;
        model_->NotePageStructureChanged();
        PageWidget* page = CreatePage(index, true, true);
        // The image is placed before the widget joins the list. A null widget still takes its slot
        // below, which keeps the later positions in step with the engine.
        if (page)
            page->PlaceImageOnPage(image, source, file);
        InsertPageWidget(index, page);
    }
    ForAllPages([](PageWidget* p) { p->ReleasePageCaches(true); });
    ClearCache();
    ClearViewHistory();
}

// Removes the page at index. The widget leaves the list before the engine page is deleted, and an
// index out of range removes nothing.
void QPDFDocument::ReplacePages(int index) {
    const PageListChangeScope scope(this);
    if (index >= 0 && index < pages_.size()) {
        // Dropping the focus lets a form field being edited store its value while its page still
        // exists.
        if (model_->FormHandle())
            FORM_ForceToKillFocus(model_->FormHandle());
        // The widget goes with the undo step, which gives it back to the page list on undo.
        CPDF_Dictionary* dict = Doc() ? Doc()->GetPage(index) : nullptr;
        // The dictionary was fetched above because after the deletion index names the following
        // page. A pending undo step takes over the widget together with that dictionary; without
        // one the widget is disposed of here.
        if (PageWidget* page = TakePageSlot(index)) {
            if (PageListStep* step = model_->PendingPageList())
                step->Hold(dict, page);
            else
                DisposeHeldPage(page);
        }
        PageOperations::DeletePage(*model_, index);
        // Deleting the last page while it is current moves to the new last one. Emptying the list
        // gives -1, which InsertPageWidget reads as no current page.
        if (currentPage_ >= pages_.size())
            currentPage_ = pages_.size() - 1;
        modified_ = true;
        optimizeSize_ = true;
    }
    ClearViewHistory();
}

void QPDFDocument::MovePageList(int from, int to) {
    if (!Doc() || from < 0 || from >= pages_.size() || to < 0 || to >= pages_.size())
        return;
    const PageListChangeScope scope(this);
    PageOperations::MovePage(*model_, from, to);
    if (from != to) {
        // These four lists are indexed by the same page number, so a move must be applied to all
        // of them. As in QList::move, to is the page's final position.
        pages_.move(from, to);
        pageSizes_.move(from, to);
        pageRects_.move(from, to);
        rulers_.move(from, to);
    }
    modified_ = true;
}

QList<QRectF> QPDFDocument::GetSelectedAreas() {
    PageModel* page = model_->Page(currentPage_);
    return page ? page->SelectedRects() : QList<QRectF>();
}

void QPDFDocument::SelectObjectsInAreas(const QList<int>& pages, const QList<QRectF>& areas, int kindMask) {
    CanselAllSesions();
    for (int index : pages) {
        PageWidget* page = PageAt(index);
        if (!page)
            continue;
        // Selection works on a page's shapes, so they are loaded before the areas are tested.
        if (!page->ShapesLoaded())
            page->LoadShapes();
        page->SelectShapesInAreas(kindMask, areas);
        page->Model().RepaintSelection();
    }
}

// Each page reports whether it really changed, and the model then gets one note naming just those
// pages. The selection is cleared even where nothing was deleted.
void QPDFDocument::DeleteSelectedOnPages(const QList<int>& pages, bool flag) {
    QList<int> changedPages;
    for (int index : pages) {
        if (PageWidget* page = PageAt(index)) {
            bool changed = false;
            page->DeleteSelection(flag, changed);
            page->ClearSelection();
            if (changed)
                changedPages << index;
        }
    }
    if (!changedPages.isEmpty())
        model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged, changedPages);
    emit changePage();
}

void QPDFDocument::SelectObjectsOfKind(int kindMask, bool currentOnly, bool visibleOnly) {
    // Without a current page, a request for the current one alone falls through to all pages.
    if (currentOnly && Current()) {
        Current()->SelectShapesOfKind(kindMask, visibleOnly);
        return;
    }
    // The page is remembered by id and looked up again after the loop, so the view can return to
    // it if currentPage_ no longer points there.
    const int currentId = CurrentPageId();
    for (PageWidget* page : AllPages()) {
        page->ClearSelection();
        page->SelectShapesOfKind(kindMask, visibleOnly);
        page->update();
    }
    if (memoryUsage_ == 0)
        ClearCache();
    const int index = FindPageById(currentId);
    if (index >= 0 && index != currentPage_) {
        currentPage_ = index;
        update();
        emit changePage();
    }
}

// With allPages false and a current page, only that page is touched and changePage is not emitted.
// Otherwise every page that has a widget loses its selected objects.
void QPDFDocument::DeleteObject(bool allPages, bool flag) {
    bool changed = false;
    if (!allPages && Current()) {
        Current()->DeleteSelection(flag, changed);
        if (changed)
            model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged,
                               {currentPage_});
        return;
    }
    const int current = currentPage_;
    QList<int> changedPages;
    for (int i = 0; i < pages_.size(); ++i) {
        PageWidget* page = pages_[i];
        if (!page)
            continue;  // a page not made has no selection
        // Reset for each page, or one page's deletion would mark all later pages as changed.
        changed = false;
        page->DeleteSelection(flag, changed);
        page->ClearSelection();
        if (changed)
            changedPages << i;
    }
    if (!changedPages.isEmpty())
        model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged, changedPages);
    // Put back before changePage is emitted, so listeners see the page that was current at the
    // start.
    currentPage_ = current;
    emit changePage();
}
