// Pasting onto the shown pages: the document model re-homes the copied objects
// (DocumentModel::ImportCopiedObjects); the page widgets place them, with their shapes and undo
// records.
#include <QImage>

#include "document/pagewidget.h"
#include "document/qpdfdocument.h"

// pages counts only when several is true; otherwise the current page replaces it. A page without a
// widget is skipped.
void QPDFDocument::PasteObjects(QVector<PageCopyRecord>& records, bool several, QList<int> pages,
                                bool atCopyPosition) {
    if (!several)
        pages = {currentPage_};
    // bulk_ is raised only while the widgets paste, and lowered before the model is told of the
    // change.
    bulk_ = several;
    for (int page : pages) {
        PageWidget* widget = PageAt(page);
        if (!widget)
            continue;
        // Each page gets objects of its own.
        model_->ImportCopiedObjects(records);
        widget->PasteObjectsAt(records, atCopyPosition);
    }
    bulk_ = false;
    // One note covers all target pages, after the last of them has been filled.
    model_->NoteChange(DocumentModel::ContentChanged | DocumentModel::AnnotationsChanged, pages);
}

void QPDFDocument::PasteImage(const QImage& image, bool several, QList<int> pages) {
    if (!several)
        pages = {currentPage_};
    bulk_ = several;
    for (int page : pages)
        if (PageWidget* widget = PageAt(page))
            widget->PasteImage(image);
    bulk_ = false;
    model_->NoteChange(DocumentModel::ContentChanged, pages);
}

int QPDFDocument::PasteText(const QString& text, bool several, QList<int> pages) {
    // Documents of type 1 take text on the current page only, whatever several and pages say, and
    // bulk_ is not raised for them.
    if (model_->DocType() == 1) {
        const bool before = bulk_;
        PageWidget* widget = PageAt(currentPage_);
        const int result = widget ? widget->PasteText(text) : 0;
        bulk_ = before;
        model_->NoteChange(DocumentModel::ContentChanged, {currentPage_});
        return result;
    }
    if (!several)
        pages = {currentPage_};
    // Done once, before any page receives its text.
    AddDefaultFont();
    bulk_ = several;
    int result = 0;
    for (int page : pages)
        if (PageWidget* widget = PageAt(page))
            result = widget->PasteText(text);
    bulk_ = false;
    model_->NoteChange(DocumentModel::ContentChanged, pages);
    return result;
}
