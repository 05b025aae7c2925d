/*
 * Keeps one slot for each page position and fills it through Load the first time a page is
 * measured, edited or drawn. Edits raise a slot's change counters and clear its render cache;
 * PreparePageForSave reads those counters to choose between adding streams and writing the whole
 * content, then resets part of them. Drawing uses the same parsed pages, with one form layer
 * shared by all of them. FollowPageList must run after the document's page list changes, since
 * slots are found by position but belong to page dictionaries.
 */
#include <algorithm>

#include "app/settings/globalsettings.h"
#include "engine/core/fx_round.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "model/enginepageset.h"
#include "model/optionalcontent.h"
#include "model/watermarkoptions.h"

// A null document gives no slots and no form layer, so Load answers null for every index.
EnginePageSet::EnginePageSet(CPDF_Document* document)
    : document_(document), pages_(document ? size_t(std::max(0, document->GetPageCount())) : 0) {
    separateForms_ = GlobalSettings::GetParseSeparateAllForms(GlobalSettings::Instance());
    if (document_) {
        formInfo_.version = 1;
        form_ = FPDFDOC_InitFormFillEnvironment(reinterpret_cast<FPDF_DOCUMENT>(document_), &formInfo_);
    }
}

// The order matters: the form layer hears of each closing page while that page still exists, held
// ones included, then the pages go, and the layer they were registered with goes last.
EnginePageSet::~EnginePageSet() {
    for (std::vector<Page>* set : {&pages_, &held_})
        for (Page& p : *set)
            if (p.page && form_)
                FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(p.page.get()), form_);
    pages_.clear();
    held_.clear();
    if (form_)
        FPDFDOC_ExitFormFillEnvironment(form_);
}

int EnginePageSet::Count() {
    return int(pages_.size());
}

int EnginePageSet::PageCount() const {
    return int(pages_.size());
}

// Returns null only for an index out of range; a page the engine cannot give still yields a slot,
// with a null page, so callers test both. The pointer holds until FollowPageList replaces the
// slots.
EnginePageSet::Page* EnginePageSet::Load(int index) {
    if (index < 0 || index >= int(pages_.size()))
        return nullptr;
    Page& p = pages_[size_t(index)];
    if (!p.loaded) {
        // Set before the attempt, so a page that fails is not tried again at each call.
        p.loaded = true;
        if (CPDF_Dictionary* dict = document_->GetPage(index)) {
            p.dict = dict;
            p.page = std::make_unique<CPDF_Page>(document_, dict, true);
            CPDF_ParseOptions options;
            options.m_bTextOnly = false;
            options.m_bMarkedContent = true;
            options.m_bSeparateForm = separateForms_;
            options.m_bDecodeInlineImage = false;
            p.page->ParseContent(&options);
            // As the page view loads a page: its annotations read, then the form layer told.
            CPDF_AnnotList annots(p.page.get());
            for (int i = 0; i < annots.Count(); ++i)
                if (CPDF_Annot* annot = annots.GetAt(i); annot && annot->GetSubtype() == "Widget")
                    p.widgets = true;
            if (form_)
                FORM_OnAfterLoadPage(reinterpret_cast<FPDF_PAGE>(p.page.get()), form_);
        }
    }
    return &p;
}

CPDF_Page* EnginePageSet::EnginePage(int index) {
    Page* p = Load(index);
    return p ? p->page.get() : nullptr;
}

// A page the engine cannot give stands as an empty Letter page, as in the view.
double EnginePageSet::Width(int index) {
    CPDF_Page* page = EnginePage(index);
    return page ? page->GetPageWidth() : 612.0;
}

double EnginePageSet::Height(int index) {
    CPDF_Page* page = EnginePage(index);
    return page ? page->GetPageHeight() : 792.0;
}

int EnginePageSet::Rotation(int index) {
    CPDF_Page* page = EnginePage(index);
    return page ? page->GetPageRotation() : 0;
}

bool EnginePageSet::AddFormObject(int index, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                                  const DecorationPlacement* placement, const QRectF* target, double referenceLine) {
    Page* p = Load(index);
    if (!p || !p->page) {
        form.reset();
        return false;
    }
    // Worked out before the counters move. One decoration leaves changes and decorationChanges at
    // 1; a removal then makes changes 2, so the next decoration no longer counts as the only kind
    // of change and the save writes the whole content.
    const bool onlyDecorations =
        !p->regenerated && (!p->changed || (p->decorationsOnly && p->changes == p->decorationChanges));
    if (PlaceFormObjectOnPage(p->page.get(), form, point, placement, target, referenceLine) < 0) {
        form.reset();
        return false;
    }
    p->decorationsOnly = onlyDecorations;
    if (onlyDecorations) {
        // The new object is already in the list here, so a count of 1 means the page was empty:
        // with nothing to stand behind, the decoration is counted as after.
        if (placement && placement->behindPage && p->page->GetPageObjectList()->GetCount() > 1)
            ++p->before;
        else
            ++p->after;
    }
    p->changed = true;
    p->decorationChanges = ++p->changes;
    p->page->ClearRenderCache();
    return true;
}

// A page without such a decoration, or where none matched, stays unmarked, so the save does not
// write it on this account.
bool EnginePageSet::RemoveDecorations(int index, int position, const QString& key, int kind) {
    Page* p = Load(index);
    if (!p || !p->page || !PageHasDecoration(p->page.get(), kind))
        return false;
    if (RemovePageDecorations(p->page.get(), position, key, kind) == 0)
        return false;
    p->changed = true;
    ++p->changes;
    p->page->ClearRenderCache();
    return true;
}

void EnginePageSet::ObjectsChanged(int index) {
    Page* p = Load(index);
    if (!p || !p->page)
        return;
    p->changed = true;
    // Also keeps decorations added later from being saved as streams alone, which would lose the
    // changed objects.
    p->decorationsOnly = false;
    ++p->changes;
    p->page->ClearRenderCache();
}

void EnginePageSet::CollectHeaderFooterEntries(int index, HeaderFooterEntries& entries) {
    CollectPageHeaderFooterEntries(EnginePage(index), index, entries);
}

// Reads the slot without loading it, as a page never loaded has no edits to write.
void EnginePageSet::PreparePageForSave(int index, FontSubsetCollection& subsets, bool) {
    if (index < 0 || index >= int(pages_.size()))
        return;
    Page& p = pages_[size_t(index)];
    // A page once regenerated is written again at every save, even with no newer change, and its
    // decorations no longer go out as separate streams.
    if (p.page && (p.changed || p.regenerated)) {
        PageContentWriter writer(p.page.get(), &subsets);
        const bool added = p.decorationsOnly && !p.regenerated && p.changes == p.decorationChanges &&
                           writer.AddContentStreams(p.before, p.after);
        // Covers both a page with other changes and a refusal by AddContentStreams.
        if (!added) {
            writer.GenerateContent();
            p.regenerated = true;
        }
    }
    p.decorationsOnly = false;
    // Counting restarts so that the next save adds only the decorations placed after this one.
    p.before = p.after = 0;
    p.changed = false;
}

// ---- drawing for the image export ----------------------------------------------------------------

namespace {

// Refuses sizes outside 1 to kMaxPageImageSide pixels: a 612 by 792 page at zoom 0.001 would be
// 0.612 wide and is turned down.
bool DrawableAt(double width, double height, double zoom) {
    const double w = width * zoom, h = height * zoom;
    return zoom > 0 && w >= 1 && h >= 1 && w <= kMaxPageImageSide && h <= kMaxPageImageSide;
}

}  // namespace

bool EnginePageSet::PrepareContentRender(int index, double zoom, bool annotations) {
    // Loads the page, which RenderContent relies on. Pages whose fields must show are refused,
    // because RenderContent draws without the form layer; RenderToImage passes it.
    Page* p = Load(index);
    if (!p || !p->page || (annotations && p->widgets && form_))
        return false;
    return DrawableAt(Width(index), Height(index), zoom);
}

QImage EnginePageSet::RenderContent(int index,
                                    double zoom,
                                    bool grayscale,
                                    bool transparent,
                                    bool annotations,
                                    PageImageBuffers* buffers) {
    // Takes only a page already loaded, and gives a null image otherwise.
    CPDF_Page* page = index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)].page.get() : nullptr;
    if (!page || !(zoom > 0))
        return QImage();
    return RenderEnginePageContent(page, FXSYS_RoundHalfUp(page->GetPageWidth() * zoom),
                                   FXSYS_RoundHalfUp(page->GetPageHeight() * zoom), grayscale, transparent,
                                   annotations, nullptr, buffers);
}

bool EnginePageSet::RenderToImage(int index, QImage& image, double zoom, bool grayscale, bool transparent,
                                  bool annotations, int layerMode) {
    CPDF_Page* page = EnginePage(index);
    if (!DrawableAt(Width(index), Height(index), zoom))
        return false;
    const int w = FXSYS_RoundHalfUp(Width(index) * zoom), h = FXSYS_RoundHalfUp(Height(index) * zoom);
    // Must stay in scope until the drawing below is done, so the page is drawn under the layer
    // states of layerMode.
    ScopedLayerStates states(document_, page ? Layers() : nullptr, layerMode);
    const bool fields = page && annotations && pages_[size_t(index)].widgets;
    const QImage drawn =
        RenderEnginePageContent(page, w, h, grayscale, transparent, annotations, fields ? form_ : nullptr);
    if (drawn.isNull())
        return false;
    image = drawn.convertToFormat(QImage::Format_ARGB32);
    return true;
}

void EnginePageSet::ReleaseCaches(int index) {
    if (CPDF_Page* page = index >= 0 && index < int(pages_.size()) ? pages_[size_t(index)].page.get() : nullptr)
        page->ClearRenderCache();
}

CPDF_OCContext* EnginePageSet::Layers() {
    return SharedOptionalContentContext(form_);
}

// ---- following the page list ---------------------------------------------------------------------

void EnginePageSet::FollowPageList(const QVector<PageListEntry>* turns) {
    if (!document_)
        return;
    // Moving a slot moves its counters and edits along, while the engine page keeps its address,
    // which the form layer knows. Slots without an engine page are dropped and may load afresh.
    for (Page& p : pages_)
        if (p.loaded && p.page)
            held_.push_back(std::move(p));
    const int count = std::max(0, document_->GetPageCount());
    std::vector<Page> next(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        CPDF_Dictionary* dict = document_->GetPage(i);
        auto found = std::find_if(held_.begin(), held_.end(), [dict](const Page& p) { return p.dict == dict; });
        if (dict && found != held_.end()) {
            next[size_t(i)] = std::move(*found);
            // Taken out once placed, so a dictionary listed twice gives the loaded page to its
            // first position and a fresh slot to the second. What remains in held_ waits for a
            // later call.
            held_.erase(found);
        }
    }
    pages_ = std::move(next);
    for (int i = 0; turns && i < turns->size() && i < count; ++i) {
        CPDF_Dictionary* dict = document_->GetPage(i);
        const PageListEntry& entry = turns->at(i);
        if (!dict || entry.dict != dict || DocumentModel::PageRotation(dict) == entry.rotation)
            continue;
        // Brings any count of quarter turns into 0 to 270 degrees: -1 becomes 3, so 270, and 5
        // becomes 1, so 90.
        dict->SetAtInteger("Rotate", ((entry.rotation % 4 + 4) % 4) * 90);
        if (CPDF_Page* page = pages_[size_t(i)].page.get()) {
            page->RecalcGeometry();
            page->ClearRenderCache();
        }
    }
}

void EnginePageSet::PageGeometryChanged(CPDF_Dictionary* dict) {
    // Held pages are measured again too, so one that returns to the list has its current size.
    for (std::vector<Page>* list : {&pages_, &held_})
        for (Page& p : *list)
            if (p.page && p.dict == dict) {
                p.page->RecalcGeometry();
                p.page->ClearRenderCache();
            }
}
