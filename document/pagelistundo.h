// One page operation as one step of the document's history (DocumentModel::History): the page
// list before and after it, whatever roads the operation takes.
#pragma once

class QPDFDocument;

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
