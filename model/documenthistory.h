// The document's one undo history: steps of the pages' own histories taken together, and changes
// of the page list (pages rotated, moved, inserted or deleted). The history and the engine side of
// a page-list change live here; the views keep the pages' own records and their page views, and
// are reached through DocumentPages.
#pragma once

#include <QList>
#include <QStack>
#include <QVector>

#include <memory>

class CPDF_Dictionary;
class CPDF_FieldTreeEdit;
class DocumentModel;
class QObject;

// One page of the page list as a page-list step remembers it.
struct PageListEntry {
    CPDF_Dictionary* dict = nullptr;
    int rotation = 0;  // quarter turns
};

// The page list before and after one page operation. The pages that are out of the document
// while the step is on a stack (the deleted ones while it can be undone, the inserted ones while
// it can be redone) live on in the step with their view (content and own history), until the step
// leaves the stacks. The fields of the deleted pages leave the form with them (`fields`), and come
// back with them.
class PageListStep {
public:
    explicit PageListStep(DocumentModel* owner);
    ~PageListStep();
    PageListStep(const PageListStep&) = delete;
    PageListStep& operator=(const PageListStep&) = delete;

    // Keeps the view of a page that left the document.
    void Hold(CPDF_Dictionary* page, QObject* view);
    // The view kept for that page, handed back (null when none was kept).
    QObject* TakeHeld(CPDF_Dictionary* page);
    int HeldCount() const { return held_.size(); }

    QVector<PageListEntry> before, after;
    std::unique_ptr<CPDF_FieldTreeEdit> fields;

private:
    DocumentModel* owner_;
    QList<QPair<CPDF_Dictionary*, QObject*>> held_;
};

// A restore of the page list under way, for the views that follow it (DocumentModel::changed with
// the page flags while it lasts): the list the views show, the list the engine now has, and the
// step that keeps the views of the pages out of the document.
struct PageListRestore {
    const QVector<PageListEntry>& shown;
    const QVector<PageListEntry>& target;
    PageListStep& step;
};

struct DocumentUndoStep {
    QList<CPDF_Dictionary*> pages;           // one step of each of these pages' own histories
    std::shared_ptr<PageListStep> pageList;  // or a change of the page list
};

class DocumentHistory {
public:
    explicit DocumentHistory(DocumentModel* model) : model_(model) {}
    bool CanUndo() const { return !undo_.isEmpty(); }
    bool CanRedo() const { return !redo_.isEmpty(); }
    int UndoCount() const { return undo_.size(); }
    int RedoCount() const { return redo_.size(); }
    void Undo() { Walk(undo_, redo_, false); }
    void Redo() { Walk(redo_, undo_, true); }
    // A step of these pages' own histories; clears what could be redone.
    void PushPageStep(const QList<CPDF_Dictionary*>& pages);
    void PushPageList(std::shared_ptr<PageListStep> step);
    // The page's own history is gone: the steps no longer step into it.
    void ForgetPage(CPDF_Dictionary* page);
    // Drops every step (and the page views they held).
    void Clear();

private:
    void Walk(QStack<DocumentUndoStep>& from, QStack<DocumentUndoStep>& to, bool redo);

    DocumentModel* model_;
    QStack<DocumentUndoStep> undo_, redo_;
};
