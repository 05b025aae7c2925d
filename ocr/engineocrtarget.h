// The recognition run over the document model's own engine pages, with no page widget: each
// page's shapes are built as the page view builds them (its objects only; no annotation is read
// or written by a run) for the time of the run, words are placed through the page view's own
// word placement, and the pages they change are written again by the next save.
#pragma once

#include <QMutex>
#include <QObject>

#include <map>
#include <memory>

#include "ocr/ocrshapetarget.h"

class DocumentModel;
class EnginePageSet;

class EngineOcrTarget : public OcrShapeTarget {
public:
    // font: the run's font; null takes the document's default recognition font (GUI thread).
    EngineOcrTarget(DocumentModel& model, CPDF_Font* font);
    ~EngineOcrTarget() override;

    int PageCount() override;
    int PageImageCount(int page) override;

protected:
    bool HasPage(int page) override;
    CPDF_Document* EngineDocument() override;
    void LoadShapes(int page) override;
    QList<PDFShape*> Shapes(int page) override;
    CFX_FloatRect PageBox(int page) override;
    int PageRotation(int page) override;
    QList<PDFShape*> RecognizedTextLayer(int page) override;
    void SetImageCopies(int page, const QList<OcrImage>& images) override;
    QList<OcrImage> ImageCopies(int page) override;
    void AddWord(int page, int shapeIndex, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                 const QRectF& wordRect, const QRect& wordPixels, double baseline) override;
    void RemoveWords(int page, const QList<PDFShape*>& words) override;
    void ImagesRewritten(int page) override;

private:
    struct PageShapes;
    // The page's shapes, built when first asked for (GUI thread); null for a page the engine
    // cannot give.
    PageShapes* Page(int page);
    void PlaceWord(int page, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                   const QRectF& wordRect, double baseline);

    DocumentModel& model_;
    EnginePageSet& pages_;
    std::map<int, std::unique_ptr<PageShapes>> shapes_;
    // The map's entries are made on the GUI thread and looked up from the run's threads too.
    QMutex shapesLock_;
    // Placements from the run's threads are queued to the thread the target was made on; they
    // end with it.
    QObject context_;
};
