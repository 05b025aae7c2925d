// The image pass of Save Optimized and Optimize Scanned Pages over one page's shapes, with or
// without a page view: the page widgets run it over their shapes, and OptimizeEnginePageImages
// over shapes built on the document model's own engine pages.
#pragma once

#include <QImage>
#include <QList>
#include <QPair>

#include <functional>

class CPDF_Dictionary;
class CPDF_Document;
class EnginePageSet;
class PDFShape;
struct OptimizeOptions;

// Converts the shapes to gray as options.grayMode asks, then recompresses and resamples their
// images as options ask; with process (the scanned-page filters) each image is first filtered,
// and a filtered image that is not recompressed is stored as filtered. `resources` are the
// page's resources images are read with; changedShape (when given) learns of each image
// replaced. True when any object changed.
bool OptimizeShapeImages(const QList<PDFShape*>& shapes, CPDF_Document* document, CPDF_Dictionary* resources,
                         const OptimizeOptions& options,
                         const std::function<QImage(const QImage&)>& process = {},
                         const std::function<void(PDFShape*)>& changedShape = {});

// The object numbers of the images (and their masks) the pass replaced, each told once.
QList<QPair<int, int>> TakeReplacedImageObjNums(const QList<PDFShape*>& shapes);

// The image pass of Save Optimized over every page of the model's engine pages: each page's
// shapes are built for the pass, a page whose objects changed is written again at the next
// save, and the replaced images leave the document once nothing refers to them. True when any
// page changed.
bool OptimizeEnginePageImages(EnginePageSet& pages, CPDF_Document* document, const OptimizeOptions& options);
