// Undo and redo of page operations: the page list (engine page tree and page widgets together)
// is recorded before and after an operation and brought back to either.
#include <QSet>

#include <algorithm>
#include <set>

#include "app/log/logger.h"
#include "app/widgets/qpageruler.h"
#include "document/pagecommands.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_fieldtreeedit.h"
#include "engine/writer/cpdf_pagetree.h"

namespace {

// The quarter turns of a page, inherited from its ancestors where it has none.
int RotationOf(CPDF_Dictionary* dict) {
    QSet<CPDF_Dictionary*> seen;
    for (CPDF_Dictionary* d = dict; d && !seen.contains(d) && seen.size() < 64; d = d->GetDictBy("Parent")) {
        seen.insert(d);
        if (d->KeyExist("Rotate"))
            return ((d->GetIntegerBy("Rotate") / 90) % 4 + 4) % 4;
    }
    return 0;
}

// The step keeps `page` for the page of `dict`, in both of its lists.
void RememberWidget(PageListStep& step, CPDF_Dictionary* dict, PageWidget* page) {
    for (QVector<PageListEntry>* list : {&step.before, &step.after})
        for (PageListEntry& entry : *list)
            if (entry.dict == dict)
                entry.widget = page;
}

bool SameList(const QVector<PageListEntry>& a, const QVector<PageListEntry>& b, bool withRotation) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].dict != b[i].dict || (withRotation && a[i].rotation != b[i].rotation))
            return false;
    return true;
}

}  // namespace

PageListStep::PageListStep(QPDFDocument* owner) : owner_(owner) {}

PageListStep::~PageListStep() {
    for (PageWidget* page : held)
        owner_->DisposeHeldPage(page);
}

PageListChangeScope::PageListChangeScope(QPDFDocument* document) : document_(document) {
    if (document_)
        document_->BeginPageListChange();
}

PageListChangeScope::~PageListChangeScope() {
    if (document_)
        document_->EndPageListChange();
}

void QPDFDocument::BeginPageListChange() {
    if (pageListDepth_++ > 0)
        return;
    pendingPageList_ = std::make_shared<PageListStep>(this);
    pendingPageList_->before = PageListSnapshot();
}

void QPDFDocument::EndPageListChange() {
    if (pageListDepth_ <= 0 || --pageListDepth_ > 0)
        return;
    std::shared_ptr<PageListStep> step = std::move(pendingPageList_);
    if (!step)
        return;
    step->after = PageListSnapshot();
    // A document that had no pages is not taken back to none.
    if (step->before.isEmpty() || SameList(step->before, step->after, true))
        return;
    // The widgets of the pages that left go out of the form with them.
    std::set<const CPDF_Dictionary*> gone;
    for (const PageListEntry& entry : step->before)
        gone.insert(entry.dict);
    for (const PageListEntry& entry : step->after)
        gone.erase(entry.dict);
    if (!gone.empty() || step->fields) {
        if (!step->fields)
            step->fields = std::make_unique<CPDF_FieldTreeEdit>();
        if (step->fields->RemoveWidgetsOf(document_, gone))
            ReloadInteractiveForm();
        if (step->fields->IsEmpty())
            step->fields.reset();
    }
    for (PageWidget* page : step->held)
        if (CPDF_Page* engine = page->GetEnginePage())
            RememberWidget(*step, engine->GetPageDict(), page);
    undoStack_.push(DocUndoStep{QList<int>(), step});
    redoStack_.clear();
    // The command refreshed the window while the change was open, before the step was on the
    // stack: once more now, so that Undo (and the page count's commands) show what it can do.
    emit changePage();
}

void QPDFDocument::DetachFieldsOfPages(const QList<int>& pages) {
    if (!document_ || !pendingPageList_)
        return;
    std::set<const CPDF_Dictionary*> leaving;
    for (int index : pages)
        if (const CPDF_Dictionary* page = index >= 0 && index < pages_.size() ? document_->GetPage(index) : nullptr)
            leaving.insert(page);
    if (!pendingPageList_->fields)
        pendingPageList_->fields = std::make_unique<CPDF_FieldTreeEdit>();
    pendingPageList_->fields->RemoveWidgetsOf(document_, leaving);
}

void QPDFDocument::PutBackDetachedFields() {
    if (!document_ || !pendingPageList_ || !pendingPageList_->fields)
        return;
    pendingPageList_->fields->Restore(document_, false);
    pendingPageList_->fields.reset();
    ReloadInteractiveForm();
}

QVector<PageListEntry> QPDFDocument::PageListSnapshot() const {
    QVector<PageListEntry> list;
    if (!document_)
        return list;
    list.reserve(pages_.size());
    for (int i = 0; i < pages_.size(); ++i) {
        PageListEntry entry;
        CPDF_Page* engine = pages_[i] ? pages_[i]->GetEnginePage() : nullptr;
        entry.dict = engine ? engine->GetPageDict() : document_->GetPage(i);
        entry.widget = pages_[i];
        entry.rotation = RotationOf(entry.dict);
        list.append(entry);
    }
    return list;
}

PageWidget* QPDFDocument::TakePageSlot(int index) {
    PageWidget* page = pages_.takeAt(index);
    pageSizes_.removeAt(index);
    pageRects_.removeAt(index);
    const QPair<qPageRuler*, qPageRuler*> pair = rulers_.takeAt(index);
    delete pair.second;
    delete pair.first;
    if (page) {
        // Its note windows stand over the view, not in the page: they go with it.
        RunPageCommand(page, PageCmd::CloseStickyNotePopups);
        page->ClearSelection();
        page->hide();
    }
    return page;
}

void QPDFDocument::DisposeHeldPage(PageWidget* page) {
    if (!page)
        return;
    // The notes' windows read their comments, which the form filler's view of the page holds.
    RunPageCommand(page, PageCmd::CloseStickyNotePopups);
    if (formHandle_ && page->GetEnginePage())
        FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(page->GetEnginePage()), formHandle_);
    delete page;
}

bool QPDFDocument::RestorePageList(PageListStep& step, const QVector<PageListEntry>& expected,
                                   const QVector<PageListEntry>& target) {
    if (!document_ || !SameList(PageListSnapshot(), expected, false)) {
        Logger::Instance()->Log(QStringLiteral("Undo"),
                                QStringLiteral("The page list changed since the step was recorded; the step was dropped"));
        return false;
    }
    CanselAllSesions();
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    CPDF_Dictionary* current =
        currentPage_ >= 0 && currentPage_ < expected.size() ? expected[currentPage_].dict : nullptr;
    QSet<CPDF_Dictionary*> wanted;
    for (const PageListEntry& entry : target)
        wanted.insert(entry.dict);
    auto dictAt = [this](int i) {
        CPDF_Page* engine = pages_[i] ? pages_[i]->GetEnginePage() : nullptr;
        return engine ? engine->GetPageDict() : document_->GetPage(i);
    };
    // Out go the pages the target does not list; their widgets stay with the step.
    for (int i = pages_.size() - 1; i >= 0; --i) {
        CPDF_Dictionary* dict = dictAt(i);
        if (wanted.contains(dict))
            continue;
        PDF_DeletePage(document_, i);
        if (PageWidget* page = TakePageSlot(i)) {
            step.held.append(page);
            RememberWidget(step, dict, page);
        }
    }
    // Then every place of the target in turn: the page moved there, or brought back.
    for (int j = 0; j < target.size(); ++j) {
        CPDF_Dictionary* dict = target[j].dict;
        int found = -1;
        for (int k = j; k < pages_.size() && found < 0; ++k)
            if (dictAt(k) == dict)
                found = k;
        if (found == j)
            continue;
        if (found > j) {
            document_->MovePage(found, j, dict);
            pages_.move(found, j);
            pageSizes_.move(found, j);
            pageRects_.move(found, j);
            rulers_.move(found, j);
            continue;
        }
        if (!PDF_InsertPage(document_, j, dict)) {
            Logger::Instance()->Log(QStringLiteral("Undo"), QStringLiteral("A page could not be put back"));
            continue;
        }
        PageWidget* page = step.held.contains(target[j].widget) ? target[j].widget : nullptr;
        step.held.removeAll(page);
        InsertPageSlot(j, page);
    }
    for (int j = 0; j < target.size() && j < pages_.size(); ++j) {
        if (RotationOf(dictAt(j)) == target[j].rotation)
            continue;
        if (PageWidget* page = PageAt(j))
            RunPageCommand(page, PageCmd::RotatePage, target[j].rotation, false);
    }
    int index = -1;
    for (int i = 0; i < pages_.size() && index < 0; ++i)
        if (dictAt(i) == current)
            index = i;
    currentPage_ = pages_.isEmpty() ? -1 : std::clamp(index < 0 ? currentPage_ : index, 0, int(pages_.size()) - 1);
    modified_ = true;
    pageStructureChanged_ = true;
    searchText_.clear();
    if (step.fields)
        step.fields->Restore(document_, &target == &step.after);
    ReloadInteractiveForm();
    RecalcLayout();
    if (currentPage_ >= 0)
        GoToPage(currentPage_, false);
    if (pageListRestored_)
        pageListRestored_();
    emit changePage();
    return true;
}
