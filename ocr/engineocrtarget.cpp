/*
 * Runs recognition on the document model's engine pages, keeping for each page a lazily built set
 * of shapes and image copies. Preparing a page fills the map through Page(); the run's threads
 * then only look entries up, under shapesLock_. A recognized word is erased from the image copy on
 * the calling thread, while the change to the page itself is passed to the thread the target was
 * made on. Entries stay until the target is destroyed, so a pointer to one remains valid while
 * others are added.
 */
#include "ocr/engineocrtarget.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

#include "engine/page/cpdf_page.h"
#include "model/documentfonts.h"
#include "model/documentmodel.h"
#include "model/enginepageset.h"
#include "model/pagemodel.h"
#include "pageview/enginepageshapes.h"
#include "pageview/recognizedwords.h"
#include "shapes/pageshapelist.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapecontainer.h"

// The page's objects as shapes (a run reads and writes no annotation), and its image copies.
struct EngineOcrTarget::PageShapes {
    PageShapes(EnginePageSet& set, int index) : built(set, index, false) {}
    EnginePageShapes built;
    QList<OcrImage> copies;  // guarded by the recognition lock
};

// Both members are references into the model, so the model must outlive the target.
EngineOcrTarget::EngineOcrTarget(DocumentModel& model, CPDF_Font* font)
    : OcrShapeTarget(font), model_(model), pages_(model.EnginePages()) {
    if (!font_)
        font_ = model_.GetOcrFont(OcrFontRequest());
}

EngineOcrTarget::~EngineOcrTarget() = default;

EngineOcrTarget::PageShapes* EngineOcrTarget::Page(int index) {
    if (index < 0 || index >= pages_.Count())
        return nullptr;
    {
        QMutexLocker locker(&shapesLock_);
        auto found = shapes_.find(index);
        if (found != shapes_.end())
            return found->second.get();
    }
    // A failure is not remembered: the next call for this index asks the engine again.
    if (!pages_.EnginePage(index))
        return nullptr;
    // The shapes are built without holding the lock, so lookups from the run's threads need not
    // wait. This relies on a single building thread: if another had added the same index
    // meanwhile, emplace would drop this entry and raw would point at freed memory.
    auto entry = std::make_unique<PageShapes>(pages_, index);
    PageShapes* raw = entry.get();
    QMutexLocker locker(&shapesLock_);
    shapes_.emplace(index, std::move(entry));
    return raw;
}

int EngineOcrTarget::PageCount() {
    return pages_.Count();
}

int EngineOcrTarget::PageImageCount(int index) {
    // Counts on the engine page itself, so asking for the number of images builds no shapes.
    return CountImageObjects(index >= 0 && index < pages_.Count() ? pages_.EnginePage(index) : nullptr);
}

bool EngineOcrTarget::HasPage(int index) {
    return Page(index) != nullptr;
}

CPDF_Document* EngineOcrTarget::EngineDocument() {
    return model_.Document();
}

void EngineOcrTarget::LoadShapes(int index) {
    // Built with the page, and never selected.
    Page(index);
}

// The list is a copy but the shapes in it are not: RemoveWords deletes them, after which an
// earlier list holds dead pointers.
QList<PDFShape*> EngineOcrTarget::Shapes(int index) {
    PageShapes* p = Page(index);
    return p ? p->built.shapes : QList<PDFShape*>();
}

CFX_FloatRect EngineOcrTarget::PageBox(int index) {
    PageShapes* p = Page(index);
    return p ? p->built.pageBox : CFX_FloatRect();
}

int EngineOcrTarget::PageRotation(int index) {
    PageShapes* p = Page(index);
    return p ? p->built.parts.rotation : 0;
}

QList<PDFShape*> EngineOcrTarget::RecognizedTextLayer(int index) {
    QList<PDFShape*> layer;
    if (PageShapes* p = Page(index))
        for (PDFShape* shape : p->built.shapes)
            if (IsRecognizedTextLayerShape(shape))
                layer << shape;
    return layer;
}

void EngineOcrTarget::SetImageCopies(int index, const QList<OcrImage>& images) {
    if (PageShapes* p = Page(index))
        StoreOcrImages(p->copies, images);
}

QList<OcrImage> EngineOcrTarget::ImageCopies(int index) {
    PageShapes* p = Page(index);
    return p ? LoadOcrImages(p->copies) : QList<OcrImage>();
}

void EngineOcrTarget::AddWord(int index, int shapeIndex, CPDF_Font* font, const OcrWordRecord& word,
                              const QString& text, const QRectF& wordRect, const QRect& wordPixels, double baseline) {
    if (text.isEmpty())
        return;
    // The page was prepared on the GUI thread before any job of it ran: no entry is made here.
    PageShapes* p = nullptr;
    {
        QMutexLocker locker(&shapesLock_);
        auto found = shapes_.find(index);
        p = found != shapes_.end() ? found->second.get() : nullptr;
    }
    if (!p)
        return;
    // Done at once on the calling thread, not queued with the placement, so the image copy is
    // already updated when this call returns. A negative shapeIndex means there is no image to
    // erase from.
    if (word.editable && shapeIndex >= 0)
        EraseRecognizedWordIn(p->copies, shapeIndex, wordPixels);
    if (QThread::currentThread() != context_.thread()) {
        // The lambda holds copies of the word, text and rectangle, since the caller's references
        // may be gone when it runs. The font is copied only as a pointer and must live until then.
        QMetaObject::invokeMethod(
            &context_, [=]() { PlaceWord(index, font, word, text, wordRect, baseline); }, Qt::QueuedConnection);
        return;
    }
    PlaceWord(index, font, word, text, wordRect, baseline);
}

void EngineOcrTarget::PlaceWord(int index, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                                const QRectF& wordRect, double baseline) {
    PageShapes* p = Page(index);
    if (!p)
        return;
    int position = -1;
    PDFShape* shape = PlaceRecognizedWordObject(
        p->built.page, p->built.pageBox, p->built.parts.rotation, font, word, text, wordRect, baseline,
        [p](CPDF_PageObject* object) {
            return CreatePageObjectShape(object, &p->built.pageBox, 0, 1.0, p->built.parts.rotation);
        },
        &position);
    // The position is still -1 when no object was placed, so the page is not reported as changed.
    if (position < 0)
        return;
    // Reported even when no shape came back, because the page's objects have changed already.
    pages_.ObjectsChanged(index);
    // Keeps the shape at its object's place in the order, limited to the end of the list: position
    // 12 in a list of 10 inserts at 10.
    if (shape)
        p->built.shapes.insert(std::min(position, int(p->built.shapes.size())), shape);
}

void EngineOcrTarget::RemoveWords(int index, const QList<PDFShape*>& words) {
    PageShapes* p = Page(index);
    if (!p)
        return;
    bool removed = false;
    for (PDFShape* shape : words) {
        // The pointer is only compared here, not followed, so a shape listed twice is skipped the
        // second time although it is already deleted.
        const int at = p->built.shapes.indexOf(shape);
        if (at < 0)
            continue;
        p->built.shapes.removeAt(at);
        // The page object is reached through the shape, so it must be taken off the page before
        // the shape is deleted.
        if (CPDF_PageObject* object = shape->GetPageObject())
            p->built.page->GetPageObjectList()->Remove(object);
        delete shape;
        removed = true;
    }
    // One report covers the whole batch, and none is made when nothing was removed.
    if (removed)
        pages_.ObjectsChanged(index);
}

void EngineOcrTarget::ImagesRewritten(int index) {
    // Drops what was cached for rendering, which still reflects the old image data.
    if (PageShapes* p = Page(index))
        p->built.page->ClearRenderCache();
}
