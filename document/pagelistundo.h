// The steps of a document's undo history: the pages whose own histories go one step together,
// or one change of the page list (pages rotated, moved, inserted or deleted).
#pragma once

#include <QList>
#include <QVector>

#include <memory>

class CPDF_Dictionary;
class CPDF_FieldTreeEdit;
class PageWidget;
class QPDFDocument;

// One page of the page list as a page-list step remembers it.
struct PageListEntry {
    CPDF_Dictionary* dict = nullptr;
    PageWidget* widget = nullptr;  // null for a page whose widget was not made yet
    int rotation = 0;              // quarter turns
};

// The page list before and after one page operation. The pages that are out of the document
// while the step is on a stack (the deleted ones while it can be undone, the inserted ones while
// it can be redone) live on in `held` with their content and their own history, until the step
// leaves the stacks. The fields of the deleted pages leave the form with them (`fields`), and
// come back with them.
class PageListStep {
public:
    explicit PageListStep(QPDFDocument* owner);
    ~PageListStep();
    PageListStep(const PageListStep&) = delete;
    PageListStep& operator=(const PageListStep&) = delete;

    QVector<PageListEntry> before, after;
    QList<PageWidget*> held;
    std::unique_ptr<CPDF_FieldTreeEdit> fields;

private:
    QPDFDocument* owner_;
};

struct DocUndoStep {
    QList<int> pageIds;                       // page-level steps of these pages
    std::shared_ptr<PageListStep> pageList;   // or a change of the page list
};

// The page operations made while one of these lives are one step of the document's undo; scopes
// nest, the outermost one records.
class PageListChangeScope {
public:
    explicit PageListChangeScope(QPDFDocument* document);
    ~PageListChangeScope();
    PageListChangeScope(const PageListChangeScope&) = delete;
    PageListChangeScope& operator=(const PageListChangeScope&) = delete;

private:
    QPDFDocument* document_;
};
