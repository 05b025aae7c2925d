// The recognition run over the controller's pages: the page widgets' image shapes and their text
// placement (placements from the run's threads are queued to the pages' own thread).
#pragma once

#include <QPointer>

#include "ocr/ocrshapetarget.h"

class DocPageBase;
class QPDFDocument;

class DocumentOcrTarget : public OcrShapeTarget {
public:
    // font: the run's font; null takes the document's default recognition font (GUI thread).
    DocumentOcrTarget(QPDFDocument* document, CPDF_Font* font);
    ~DocumentOcrTarget() override;

    int PageCount() override;
    int PageImageCount(int page) override;

protected:
    bool HasPage(int page) override { return Page(page) != nullptr; }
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
    DocPageBase* Page(int page) const;

    QPointer<QPDFDocument> document_;
};
