/*
 * Converts a page's shapes to gray and recompresses or filters its images in place, either on a
 * list the caller holds or on lists built page by page for a whole document. The per-page pass
 * reports whether it changed anything, and the document pass uses that answer to tell the page set
 * which pages changed. Numbers of replaced images are gathered from the shapes after each page and
 * deleted together at the end, since pages can share an image.
 */
#include "pageview/pageimageoptimize.h"

#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_page.h"
#include "engine_ext/writer/optimizeoptions.h"
#include "model/enginepageset.h"
#include "model/replacedimages.h"
#include "pageview/enginepageshapes.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"

bool OptimizeShapeImages(const QList<PDFShape*>& shapes, CPDF_Document* document, CPDF_Dictionary* resources,
                         const OptimizeOptions& options, const std::function<QImage(const QImage&)>& process,
                         const std::function<void(PDFShape*)>& changedShape) {
    const bool imageFlags = options.optimiseColour || options.optimiseMono;
    bool changed = false;
    if (options.grayMode != 0) {
        // A gray request counts as a change by itself, even for an empty list, and changedShape is
        // not called for it.
        changed = true;
        for (PDFShape* shape : shapes) {
            shape->ConvertToGray(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICEGRAY).get());
            if (shape->IsImage())
                static_cast<PdfShapeImage*>(shape)->ConvertImage(options.grayMode);
        }
    }
    for (PDFShape* shape : shapes) {
        if (!shape->IsImage())
            continue;
        auto* image = static_cast<PdfShapeImage*>(shape);
        if (process) {
            bool isMask = false;
            const QImage source = image->GetImage(&isMask, resources);
            QImage processed = !source.isNull() ? process(source) : QImage();
            // Covers both a source that gave no picture and a filter that returned none: the image
            // stays as it is and is not reported.
            if (processed.isNull())
                continue;
            // Once the filter has returned a picture, the shape always counts as changed: either
            // OptimizeImage takes it or SetImage stores it.
            if (!imageFlags || !image->OptimizeImage(options, document, processed, isMask)) {
                if (processed.format() == QImage::Format_Mono && !isMask)
                    processed.invertPixels();
                image->SetImage(processed, isMask, false, document);
            }
        } else if (!imageFlags || !image->OptimizeImage(options, document, QImage(), false)) {
            continue;
        }
        if (changedShape)
            changedShape(shape);
        changed = true;
    }
    return changed;
}

QList<QPair<int, int>> TakeReplacedImageObjNums(const QList<PDFShape*>& shapes) {
    QList<QPair<int, int>> pairs;
    for (PDFShape* shape : shapes) {
        if (!shape->IsImage())
            continue;
        int mask = -1;
        const int image = static_cast<PdfShapeImage*>(shape)->TakeReplacedObjNums(&mask);
        // A negative number means there is nothing to report for this shape.
        if (image >= 0)
            pairs.append(qMakePair(image, mask));
    }
    return pairs;
}

bool OptimizeEnginePageImages(EnginePageSet& pages, CPDF_Document* document, const OptimizeOptions& options) {
    if (!options.optimiseColour && !options.optimiseMono && options.grayMode == 0)
        return false;
    bool changed = false;
    QList<QPair<int, int>> replaced;
    for (int i = 0; i < pages.Count(); ++i) {
        EnginePageShapes page(pages, i);
        if (!page.page)
            continue;
        if (OptimizeShapeImages(page.shapes, document, page.page->m_pResources, options)) {
            pages.ObjectsChanged(i);
            changed = true;
        }
        // Taken before page goes out of scope with this iteration, and whether or not the pass
        // reported a change.
        replaced += TakeReplacedImageObjNums(page.shapes);
    }
    // Every page took part: only references in the document can still hold a replaced image.
    DeleteReplacedImages(document, replaced);
    return changed;
}
