// The engine pages of a document that no view shows, loaded and written by the document model.
#pragma once

#include <memory>
#include <vector>

#include "engine/api/fpdf_formfill.h"
#include "model/decorationpages.h"
#include "model/documentmodel.h"
#include "model/pageimageexport.h"

class CPDF_OCContext;

// The engine pages of a document without a view: each loaded when first asked for and parsed as
// the page view parses it; a save writes a page only when its objects changed, decorations
// alone as content streams of their own around the page's content, anything else by writing
// the page's content again. The set holds a form-fill layer of its own over the document (no
// scripts, no callbacks), which learns of each page as it loads, as the program's does: it
// draws the form fields of exported pages, holds the layer states they are drawn with, and the
// saves group the fields of one name through it.
class EnginePageSet : public DecorationPages, public DocumentPages, public PageImageSource {
public:
    explicit EnginePageSet(CPDF_Document* document);
    ~EnginePageSet() override;

    int Count() override;
    CPDF_Page* EnginePage(int index) override;
    double Width(int index) override;
    double Height(int index) override;
    int Rotation(int index) override;
    bool AddFormObject(int index, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                       const DecorationPlacement* placement, const QRectF* target, double referenceLine) override;
    bool RemoveDecorations(int index, int position, const QString& key, int kind) override;
    void CollectHeaderFooterEntries(int index, HeaderFooterEntries& entries) override;

    int PageCount() const override;
    void PreparePageForSave(int index, FontSubsetCollection& subsets, bool autosaving) override;

    bool PrepareContentRender(int page, double zoom, bool annotations) override;
    QImage RenderContent(int page,
                         double zoom,
                         bool grayscale,
                         bool transparent,
                         bool annotations,
                         PageImageBuffers* buffers) override;
    bool RenderToImage(int page, QImage& image, double zoom, bool grayscale, bool transparent, bool annotations,
                       int layerMode) override;
    void ReleaseCaches(int page) override;
    CPDF_OCContext* Layers() override;

    FPDF_FORMHANDLE FormHandle() const { return form_; }
    // Whether the page (loaded when asked) has form widgets, which the form layer draws.
    bool HasFormWidgets(int index) {
        Page* p = Load(index);
        return p && p->widgets;
    }

    // The objects of the page were changed in place (a redaction cut them, text recognition added
    // or removed text objects, the image pass replaced images): the save writes the page's content
    // again.
    void ObjectsChanged(int index);

    // The document's page list changed: each loaded page goes to its page's new place, new pages
    // load when first asked for, and the pages that left are kept with their edits until they
    // come back (undo) or the set ends. With turns (a restored list), the pages take the turns
    // it lists.
    void FollowPageList(const QVector<PageListEntry>* turns = nullptr);

    // The page dictionary's rotation changed: a loaded page measures itself again.
    void PageGeometryChanged(CPDF_Dictionary* dict);

private:
    struct Page {
        std::unique_ptr<CPDF_Page> page;
        bool loaded = false;
        bool changed = false;
        unsigned changes = 0;            // every change counted, never reset
        unsigned decorationChanges = 0;  // the count after the last decoration added
        bool decorationsOnly = false;
        bool regenerated = false;
        int before = 0, after = 0;
        bool widgets = false;  // the page has form widgets
        CPDF_Dictionary* dict = nullptr;  // the page dictionary it was loaded from
    };
    Page* Load(int index);

    CPDF_Document* document_;
    std::vector<Page> pages_;
    std::vector<Page> held_;  // loaded pages out of the document's page list
    bool separateForms_ = true;
    FPDF_FORMFILLINFO formInfo_{};
    FPDF_FORMHANDLE form_ = nullptr;
};
