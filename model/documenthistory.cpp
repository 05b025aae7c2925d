// The document's undo history and the engine side of its page-list steps: a page list recorded
// before and after an operation, and brought back to either.
#include "model/documenthistory.h"

#include <QHash>
#include <QSet>

#include <set>

#include "app/log/logger.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_fieldtreeedit.h"
#include "engine/writer/cpdf_pagetree.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"

namespace {

// Equal means the same page dictionaries in the same order. Rotation counts when a change is
// recorded, but not when a restore checks its starting point, so a turn alone does not make a step
// unusable.
bool SameList(const QVector<PageListEntry>& a, const QVector<PageListEntry>& b, bool withRotation) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].dict != b[i].dict || (withRotation && a[i].rotation != b[i].rotation))
            return false;
    return true;
}

}  // namespace

// ---- steps and the history ----------------------------------------------------------------------

PageListStep::PageListStep(DocumentModel* owner) : owner_(owner) {}

// Views still held go back to the DocumentPages for disposal, which is looked up now rather than
// when the step was made. Without one they are left untouched.
PageListStep::~PageListStep() {
    DocumentPages* views = owner_ ? owner_->Pages() : nullptr;
    for (const auto& entry : held_)
        if (views)
            views->DisposeHeldPage(entry.second);
}

void PageListStep::Hold(CPDF_Dictionary* page, QObject* view) {
    if (view)
        held_.append({page, view});
}

// Taking the entry out of held_ passes the view to the caller; the destructor then no longer
// disposes of it.
QObject* PageListStep::TakeHeld(CPDF_Dictionary* page) {
    for (int i = 0; i < held_.size(); ++i)
        if (held_[i].first == page)
            return held_.takeAt(i).second;
    return nullptr;
}

void DocumentHistory::PushPageStep(const QList<CPDF_Dictionary*>& pages) {
    if (pages.isEmpty())
        return;
    undo_.push(DocumentUndoStep{pages, nullptr});
    // Dropping the redo steps also releases the page views they held, once no one else shares
    // those steps.
    redo_.clear();
}

void DocumentHistory::PushPageList(std::shared_ptr<PageListStep> step) {
    undo_.push(DocumentUndoStep{QList<CPDF_Dictionary*>(), std::move(step)});
    redo_.clear();
}

// Rebuilds both stacks in their old order without the page. A step on pages A and B shrinks to B,
// and a step on A alone disappears. Page-list steps stay even though their own pages list is
// empty.
void DocumentHistory::ForgetPage(CPDF_Dictionary* page) {
    for (QStack<DocumentUndoStep>* stack : {&undo_, &redo_}) {
        QStack<DocumentUndoStep> kept;
        for (DocumentUndoStep step : *stack) {
            step.pages.removeAll(page);
            if (step.pageList || !step.pages.isEmpty())
                kept.push(step);
        }
        *stack = kept;
    }
}

void DocumentHistory::Clear() {
    undo_.clear();
    redo_.clear();
}

void DocumentHistory::Walk(QStack<DocumentUndoStep>& from, QStack<DocumentUndoStep>& to, bool redo) {
    if (from.isEmpty())
        return;
    // The copy keeps the shared page-list step alive while it is on neither stack. If the restore
    // refuses it, this may be the last reference, and the views it held go with it.
    const DocumentUndoStep step = from.pop();
    if (step.pageList) {
        // A list that changed by other roads since the step was recorded is left as it is, and
        // the step goes.
        if (model_->RestorePageList(*step.pageList, redo))
            to.push(step);
        return;
    }
    if (DocumentPages* views = model_->Pages())
        views->StepPageHistories(step.pages, redo);
    to.push(step);
}

// ---- the model's page list ----------------------------------------------------------------------

int DocumentModel::PageRotation(CPDF_Dictionary* page) {
    // The walk up the Parent chain stops at a repeated dictionary or after 64 levels, so a damaged
    // tree with a loop still ends, with rotation 0.
    QSet<CPDF_Dictionary*> seen;
    for (CPDF_Dictionary* d = page; d && !seen.contains(d) && seen.size() < 64; d = d->GetDictBy("Parent")) {
        seen.insert(d);
        if (d->KeyExist("Rotate"))
            return ((d->GetIntegerBy("Rotate") / 90) % 4 + 4) % 4;
    }
    return 0;
}

QVector<PageListEntry> DocumentModel::PageListSnapshot() const {
    QVector<PageListEntry> list;
    if (!document_)
        return list;
    const int count = document_->GetPageCount();
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        PageListEntry entry;
        entry.dict = document_->GetPage(i);
        entry.rotation = PageRotation(entry.dict);
        list.append(entry);
    }
    return list;
}

void DocumentModel::BeginPageListChange() {
    // Only the outermost begin takes the snapshot; an inner one just raises the depth, and its
    // matching end lowers it again.
    if (pageListDepth_++ > 0)
        return;
    pendingPageList_ = std::make_shared<PageListStep>(this);
    pendingPageList_->before = PageListSnapshot();
}

bool DocumentModel::EndPageListChange() {
    // An end without a begin does nothing, and an inner end returns false because the outermost
    // one records the step.
    if (pageListDepth_ <= 0 || --pageListDepth_ > 0)
        return false;
    std::shared_ptr<PageListStep> step = std::move(pendingPageList_);
    if (!step)
        return false;
    step->after = PageListSnapshot();
    // With rotations compared, a change that only turned pages still counts, while one that put
    // everything back leaves no step and tells the views nothing.
    if (SameList(step->before, step->after, true))
        return false;
    NotePageListChange(step->before, step->after);
    // A document that had no pages is not taken back to none.
    if (step->before.isEmpty())
        return false;
    // The widgets of the pages that left go out of the form with them.
    std::set<const CPDF_Dictionary*> gone;
    for (const PageListEntry& entry : step->before)
        gone.insert(entry.dict);
    for (const PageListEntry& entry : step->after)
        gone.erase(entry.dict);
    // The fields may already hold an edit from DetachFieldsOfPages; the widgets of the pages that
    // left are then added to that same edit, so one Restore brings back both.
    if (!gone.empty() || step->fields) {
        if (!step->fields)
            step->fields = std::make_unique<CPDF_FieldTreeEdit>();
        if (step->fields->RemoveWidgetsOf(document_, gone))
            ReloadInteractiveForm();
        if (step->fields->IsEmpty())
            step->fields.reset();
    }
    history_.PushPageList(step);
    return true;
}

void DocumentModel::NotePageListChange(const QVector<PageListEntry>& before,
                                       const QVector<PageListEntry>& after) {
    // Places are looked up by page dictionary, since indices shift between the lists. Removed
    // pages are reported by their place in the old list, added and turned ones by their place in
    // the new list.
    QHash<CPDF_Dictionary*, int> was, is;
    for (int i = 0; i < before.size(); ++i)
        was.insert(before[i].dict, i);
    for (int j = 0; j < after.size(); ++j)
        is.insert(after[j].dict, j);
    QList<int> removed, added, turned;
    for (int i = 0; i < before.size(); ++i)
        if (!is.contains(before[i].dict))
            removed << i;
    // The pages that stayed keep their order unless one moved; those turned are told by place.
    bool moved = false;
    // The old places of the surviving pages must rise along the new list. From A B C to C A B they
    // read 2, 0, 1, and 0 after 2 means a move. From A B C to A C they read 0, 2, so a removal
    // alone is no move.
    int lastKept = -1;
    for (int j = 0; j < after.size(); ++j) {
        const auto earlier = was.constFind(after[j].dict);
        if (earlier == was.cend()) {
            added << j;
            continue;
        }
        moved |= *earlier < lastKept;
        lastKept = *earlier;
        if (before[*earlier].rotation != after[j].rotation)
            turned << j;
    }
    if (!removed.isEmpty())
        NoteChange(PageRemoved, removed);
    if (!added.isEmpty())
        NoteChange(PageAdded, added);
    if (moved)
        NoteChange(PageMoved);
    if (!turned.isEmpty())
        NoteChange(ContentChanged, turned);
}

// Call it while the pages are still in the document, because they are found by index. Indices out
// of range are skipped, and outside a page-list change nothing happens.
void DocumentModel::DetachFieldsOfPages(const QList<int>& pages) {
    if (!document_ || !pendingPageList_)
        return;
    std::set<const CPDF_Dictionary*> leaving;
    const int count = document_->GetPageCount();
    for (int index : pages)
        if (const CPDF_Dictionary* page = index >= 0 && index < count ? document_->GetPage(index) : nullptr)
            leaving.insert(page);
    if (!pendingPageList_->fields)
        pendingPageList_->fields = std::make_unique<CPDF_FieldTreeEdit>();
    pendingPageList_->fields->RemoveWidgetsOf(document_, leaving);
}

void DocumentModel::PutBackDetachedFields() {
    if (!document_ || !pendingPageList_ || !pendingPageList_->fields)
        return;
    // False restores the state before the edit, as in an undo. The edit is then dropped so that
    // EndPageListChange does not record it.
    pendingPageList_->fields->Restore(document_, false);
    pendingPageList_->fields.reset();
    ReloadInteractiveForm();
}

bool DocumentModel::RestorePageList(PageListStep& step, bool redo) {
    // The list the engine should have now, and the one it is to get: undo goes from after to
    // before, redo from before to after.
    const QVector<PageListEntry>& shown = redo ? step.before : step.after;
    const QVector<PageListEntry>& target = redo ? step.after : step.before;
    if (!document_ || !SameList(PageListSnapshot(), shown, false)) {
        Logger::Instance()->Log(QStringLiteral("Undo"),
                                QStringLiteral("The page list changed since the step was recorded; the step was dropped"));
        return false;
    }
    if (pages_)
        pages_->PageListRestoreBegins();
    // Form focus is given up before any page is deleted, so that no widget on a leaving page still
    // has it.
    if (formHandle_)
        FORM_ForceToKillFocus(formHandle_);
    QSet<CPDF_Dictionary*> wanted;
    for (const PageListEntry& entry : target)
        wanted.insert(entry.dict);
    // Out go the pages the target does not list.
    for (int i = document_->GetPageCount() - 1; i >= 0; --i)
        if (!wanted.contains(document_->GetPage(i)))
            PDF_DeletePage(document_, i);
    // Then every place of the target in turn: the page moved there, or brought back.
    for (int j = 0; j < target.size(); ++j) {
        CPDF_Dictionary* dict = target[j].dict;
        // Places below j are already settled, so the search starts at j. With A C in the engine
        // and A B C wanted, B is not found and goes in at 1; C is then found at 2, its right
        // place.
        int found = -1;
        for (int k = j, n = document_->GetPageCount(); k < n && found < 0; ++k)
            if (document_->GetPage(k) == dict)
                found = k;
        if (found == j)
            continue;
        if (found > j) {
            document_->MovePage(found, j, dict);
            continue;
        }
        if (!PDF_InsertPage(document_, j, dict))
            Logger::Instance()->Log(QStringLiteral("Undo"), QStringLiteral("A page could not be put back"));
    }
    NotePageStructureChanged();
    // The fields follow once the pages are back in place, and the form is reloaded after that to
    // read the result.
    if (step.fields)
        step.fields->Restore(document_, redo);
    ReloadInteractiveForm();
    // The model's own pages follow the list and its turns.
    if (enginePages_)
        enginePages_->FollowPageList(&target);
    // The views bring their pages in line with the engine's list (and the turns with the target).
    const PageListRestore restore{shown, target, step};
    // The restore record is a local, so the pointer is valid only during the emit. A view must
    // read it within its slot and not keep it.
    restoring_ = &restore;
    emit changed(PageAdded | PageRemoved | PageMoved, QList<int>());
    restoring_ = nullptr;
    return true;
}
