// The view's side of the document's history: the page widgets' own steps, and the page list of
// widgets brought in line with a page list the model's history restored.
#include <QSet>

#include <algorithm>

#include "app/widgets/qpageruler.h"
#include "document/pagewidget.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

PageListChangeScope::PageListChangeScope(QPDFDocument* document) : document_(document) {
    if (document_)
        document_->BeginPageListChange();
}

PageListChangeScope::~PageListChangeScope() {
    if (document_)
        document_->EndPageListChange();
}

void QPDFDocument::EndPageListChange() {
    // The command refreshed the window while the change was open, before the step was on the
    // stack: once more now, so that Undo (and the page count's commands) show what it can do.
    if (model_->EndPageListChange())
        emit changePage();
}

void QPDFDocument::PushUndoStep(const QList<PageWidget*>& pages) {
    QList<CPDF_Dictionary*> dicts;
    for (PageWidget* page : pages) {
        CPDF_Page* engine = page ? page->GetEnginePage() : nullptr;
        if (CPDF_Dictionary* dict = engine ? engine->GetPageDict() : nullptr)
            if (!dicts.contains(dict))
                dicts.append(dict);
    }
    model_->History().PushPageStep(dicts);
}

int QPDFDocument::IndexOfPageWidget(const CPDF_Dictionary* dict) const {
    for (int i = 0; dict && i < pages_.size(); ++i) {
        if (!pages_[i])
            continue;
        CPDF_Page* engine = pages_[i]->GetEnginePage();
        if ((engine ? engine->GetPageDict() : (Doc() ? Doc()->GetPage(i) : nullptr)) == dict)
            return i;
    }
    return -1;
}

void QPDFDocument::StepPageHistories(const QList<CPDF_Dictionary*>& pages, bool redo) {
    bool resized = false;
    QList<int> stepped;
    for (CPDF_Dictionary* dict : pages) {
        const int index = IndexOfPageWidget(dict);
        if (index < 0)
            continue;
        stepped << index;
        const QSizeF size(pages_[index]->GetPageWidth(), pages_[index]->GetPageHeight());
        if (index != currentPage_ && pages.size() == 1)
            GoToPage(index, false);
        if (PageModel* page = model_->Page(index))
            redo ? page->Redo(pages.size() == 1) : page->Undo(pages.size() == 1);
        pages_[index]->ClearSelection();
        // A step that gave a page its old size back (a page-layout change) moves the pages.
        resized |= size != QSizeF(pages_[index]->GetPageWidth(), pages_[index]->GetPageHeight());
    }
    if (resized)
        RecalcLayout();
    if (!stepped.isEmpty())
        model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged, stepped);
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
        page->CloseStickyNotePopups();
        page->ClearSelection();
        page->hide();
    }
    return page;
}

void QPDFDocument::DisposeHeldPage(PageWidget* page) {
    if (!page)
        return;
    // The notes' windows read their comments, which the form filler's view of the page holds.
    page->CloseStickyNotePopups();
    if (model_->FormHandle() && page->GetEnginePage())
        FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(page->GetEnginePage()), model_->FormHandle());
    delete page;
}

void QPDFDocument::FollowRestoredPageList(const PageListRestore& restore) {
    // The widgets stand for the list shown before the restore; the engine holds the new one.
    QVector<CPDF_Dictionary*> shown;
    for (const PageListEntry& entry : restore.shown)
        shown.append(entry.dict);
    CPDF_Dictionary* current = currentPage_ >= 0 && currentPage_ < shown.size() ? shown[currentPage_] : nullptr;
    const int count = Doc() ? Doc()->GetPageCount() : 0;
    QSet<CPDF_Dictionary*> now;
    for (int i = 0; i < count; ++i)
        now.insert(Doc()->GetPage(i));
    // Out go the widgets of the pages that left; the step keeps them.
    for (int i = std::min(int(shown.size()), int(pages_.size())) - 1; i >= 0; --i) {
        if (now.contains(shown[i]))
            continue;
        CPDF_Dictionary* dict = shown.takeAt(i);
        if (PageWidget* page = TakePageSlot(i))
            restore.step.Hold(dict, page);
    }
    // Then every place of the engine's list in turn: the widget moved there, or brought back.
    for (int j = 0; j < count; ++j) {
        CPDF_Dictionary* dict = Doc()->GetPage(j);
        int found = -1;
        for (int k = j; k < shown.size() && found < 0; ++k)
            if (shown[k] == dict)
                found = k;
        if (found == j)
            continue;
        if (found > j) {
            shown.move(found, j);
            pages_.move(found, j);
            pageSizes_.move(found, j);
            pageRects_.move(found, j);
            rulers_.move(found, j);
            continue;
        }
        shown.insert(j, dict);
        InsertPageSlot(j, static_cast<PageWidget*>(restore.step.TakeHeld(dict)));
    }
    // The turns the step recorded, through the pages' models (the widgets made follow them).
    for (int j = 0; j < count && j < pages_.size(); ++j) {
        CPDF_Dictionary* dict = Doc()->GetPage(j);
        auto wanted = std::find_if(restore.target.begin(), restore.target.end(),
                                   [dict](const PageListEntry& entry) { return entry.dict == dict; });
        if (wanted == restore.target.end() || DocumentModel::PageRotation(dict) == wanted->rotation)
            continue;
        if (PageModel* page = model_->Page(j); page && page->Rotate(wanted->rotation, false) && !pages_[j])
            pageSizes_[j] = QSizeF();
    }
    int index = -1;
    for (int i = 0; i < pages_.size() && index < 0; ++i)
        if (shown.value(i) == current)
            index = i;
    currentPage_ = pages_.isEmpty() ? -1 : std::clamp(index < 0 ? currentPage_ : index, 0, int(pages_.size()) - 1);
    modified_ = true;
    RecalcLayout();
    if (currentPage_ >= 0)
        GoToPage(currentPage_, false);
    if (pageListRestored_)
        pageListRestored_();
    emit changePage();
}
