// Page decorations: the document model applies and removes them (model/documentdecorations.h);
// the view answers for its pages, whose widgets place and remove the decoration objects so that
// their shapes, undo records and save flags follow.
#include <memory>

#include "document/qpdfdocument.h"
#include "engine/page/cpdf_pageobject.h"
#include "model/decorationpages.h"
#include "model/documentdecorations.h"

// Applies and removes page decorations (headers and footers, watermarks, backgrounds, inserted
// files) for a document that has a view. The document's calls go to the model's
// DocumentDecorations, and the model reaches the pages through the peer defined here, which
// forwards page questions and object changes to the page widgets. Each call that changes pages
// hands its result to NoteContentChange, which tells the model which pages changed. Work must go
// through Decorations(), because its first call creates the peer and registers it with the model.
class QPDFDocument::DecorationPeer : public DecorationPages {
public:
    explicit DecorationPeer(QPDFDocument* view) : view_(view) {}
    int Count() override { return view_->AllPages().size(); }
    CPDF_Page* EnginePage(int index) override {
        PageWidget* page = view_->PageAt(index);
        return page ? page->GetEnginePage() : nullptr;
    }
    double Width(int index) override { return view_->PageAt(index)->GetPageWidth(); }
    double Height(int index) override { return view_->PageAt(index)->GetPageHeight(); }
    int Rotation(int index) override { return view_->PageAt(index)->GetRotation(); }
    // The form travels by reference to the unique_ptr, so when there is no page widget the caller
    // still owns it. False covers both a missing page and a placement the page did not make.
    bool AddFormObject(int index, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                       const DecorationPlacement* placement, const QRectF* target, double referenceLine) override {
        PageWidget* page = view_->PageAt(index);
        return page && page->AddFormObject(form, point, placement, target, referenceLine);
    }
    bool RemoveDecorations(int index, int position, const QString& key, int kind) override {
        PageWidget* page = view_->PageAt(index);
        return page && page->RemoveDecorations(position, key, kind);
    }
    // Reads from the page model instead of the widget; a page without a model adds no entries.
    void CollectHeaderFooterEntries(int index, HeaderFooterEntries& entries) override {
        if (PageModel* page = view_->Model()->Page(index))
            page->CollectHeaderFooterEntries(entries, index);
    }
    void CancelSessions() override { view_->CanselAllSesions(); }

private:
    // Not owned: the document passes itself in and holds this peer in decorationPeer_.
    QPDFDocument* view_;
};

// Returns its first argument unchanged, so a caller can report and return in one expression. A
// false result sends no note to the model.
bool QPDFDocument::NoteContentChange(bool changed, const QList<int>& pages) {
    if (changed)
        model_->NoteChange(DocumentModel::ContentChanged, pages);
    return changed;
}

DocumentDecorations& QPDFDocument::Decorations() {
    // The model gets a raw pointer while decorationPeer_ keeps ownership, so the peer has to live
    // as long as the model may call it.
    if (!decorationPeer_) {
        decorationPeer_ = std::make_unique<DecorationPeer>(this);
        model_->SetDecorationPages(decorationPeer_.get());
    }
    return model_->Decorations();
}

bool QPDFDocument::CreateHeaderFooter(QList<int> pages, headers_and_footers definition, int batesStart,
                                      int singlePage, const QList<PageWidget*>*) {
    // A singlePage of zero or more narrows the note: pages {0, 1, 2} with singlePage 2 reports
    // {2}, with -1 the whole list.
    return NoteContentChange(Decorations().CreateHeaderFooter(pages, definition, batesStart, singlePage),
                             singlePage >= 0 ? QList<int>{singlePage} : pages);
}

bool QPDFDocument::CreateWatermark(QList<int> pages, WatermarkOptions options, int singlePage,
                                   const QList<PageWidget*>*, CPDF_Stream* source) {
    return NoteContentChange(Decorations().CreateWatermark(pages, options, singlePage, source),
                             singlePage >= 0 ? QList<int>{singlePage} : pages);
}

bool QPDFDocument::CreateBackground(QList<int> pages, BackgroundOptions options, int singlePage,
                                    const QList<PageWidget*>*, CPDF_Stream* source) {
    return NoteContentChange(Decorations().CreateBackground(pages, options, singlePage, source),
                             singlePage >= 0 ? QList<int>{singlePage} : pages);
}

bool QPDFDocument::InsertFileAsObject(QList<int> pages, DecorationPlacement placement, int kind, int singlePage,
                                      const QList<PageWidget*>*, CPDF_Stream* source) {
    return NoteContentChange(Decorations().InsertFileAsObject(pages, placement, kind, singlePage, source),
                             singlePage >= 0 ? QList<int>{singlePage} : pages);
}

bool QPDFDocument::PlaceDecoration(std::unique_ptr<CPDF_FormObject> form, float opacity,
                                   const DecorationPlacement& placement, PageWidget* page, const QRectF* target,
                                   int sourceRotation) {
    // The model works with page positions, so the widget is looked up once and the same index
    // serves the placement and the note.
    const int index = AllPages().indexOf(page);
    return NoteContentChange(
        Decorations().PlaceDecoration(std::move(form), opacity, placement, index, target, sourceRotation),
        {index});
}

void QPDFDocument::CollectHeaderFooterEntries(std::shared_ptr<QMap<QString, ManageHeaderData>> entries) {
    // The caller's shared map is filled in place; a null pointer means there is nothing to fill.
    if (entries)
        Decorations().CollectHeaderFooterEntries(*entries);
}

bool QPDFDocument::DeleteDecorations(int pageIndex, int position, const QString& key, const QList<PageWidget*>*,
                                     int kind) {
    // A pageIndex of 2 reports {2}; a negative one reports an empty list, as the change is then
    // not tied to one page.
    return NoteContentChange(Decorations().DeleteDecorations(pageIndex, position, key, kind),
                             pageIndex >= 0 ? QList<int>{pageIndex} : QList<int>());
}
