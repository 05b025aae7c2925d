// One copied item of the tab's copy records: a page object or an annotation cloned from its
// source page at copy time, and what the latest paste made of it in the target document.
#pragma once

#include <QRectF>

#include <memory>

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_PageObject;

struct PageCopyRecord {
    // Clone of the source page's object, still belonging to the source document; null for an
    // annotation.
    std::shared_ptr<CPDF_PageObject> object;
    // Clone of object re-homed into the document of the latest paste.
    std::shared_ptr<CPDF_PageObject> pastedObject;
    // Clone of the source annotation dictionary; null for a page object.
    std::shared_ptr<CPDF_Dictionary> annotation;
    // The annotation's copy, an indirect object of the document of the latest paste.
    CPDF_Dictionary* pastedAnnotation = nullptr;
    CPDF_Document* sourceDocument = nullptr;
    // Place and size on the source page (points), used to place the paste.
    QRectF sourceRect;
    int sourcePageId = -1;
};
