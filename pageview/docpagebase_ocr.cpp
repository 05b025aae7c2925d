// Words of a recognition job placed on the page as text objects. Jobs run on pool threads: the
// erasing of a word from its page image runs there too, under the recognition lock (released
// while the strokes are inpainted); the text object and its shape are made on the page's own
// thread, so the shape list and the engine page are only ever touched where they are painted.
#include <QMetaObject>
#include <QThread>

#include <algorithm>

#include "engine/page/cpdf_page.h"
#include "pageview/docpagebase.h"
#include "pageview/recognizedwords.h"
#include "shapes/pdfshape.h"

void DocPageBase::SetOcrImages(const QList<OcrImage>& images) {
    StoreOcrImages(ocrImages, images);
}

QList<OcrImage> DocPageBase::OcrImages() const {
    return LoadOcrImages(ocrImages);
}

void DocPageBase::EraseRecognizedWord(int imageIndex, const QRect& wordPixels) {
    EraseRecognizedWordIn(ocrImages, imageIndex, wordPixels);
}

void DocPageBase::AddRecognizedText(int imageIndex, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                                    const QRectF& wordRect, const QRect& wordPixels, double baseline) {
    if (text.isEmpty())
        return;
    if (word.editable && imageIndex >= 0)
        EraseRecognizedWord(imageIndex, wordPixels);
    if (QThread::currentThread() != thread()) {
        // Queued to the page's thread; dropped when the page goes first.
        QMetaObject::invokeMethod(
            this, [=]() { PlaceRecognizedWord(font, word, text, wordRect, baseline); }, Qt::QueuedConnection);
        return;
    }
    PlaceRecognizedWord(font, word, text, wordRect, baseline);
}

void DocPageBase::AddRecognizedText(int imageIndex, void* font, const QString& fontName, const QString& text,
                                    const QRectF& wordRect, const QRect& wordPixels, int options) {
    (void)fontName;
    OcrWordRecord word;
    word.fontSize = wordRect.height() / 1.33;
    word.editable = options & 1;
    AddRecognizedText(imageIndex, static_cast<CPDF_Font*>(font), word, text, wordRect, wordPixels,
                      wordRect.bottom());
}

void DocPageBase::PlaceRecognizedWord(CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                                      const QRectF& wordRect, double baseline) {
    EnsureShapeList();
    if (text.isEmpty() || !enginePage_)
        return;
    // Without a font no text object is made: the controller hands one with every word.
    int position = -1;
    PDFShape* shape = PlaceRecognizedWordObject(
        enginePage_.get(), pageBox, rotation, font, word, text, wordRect, baseline,
        [this](CPDF_PageObject* object) { return MakeShapeForObject(object); }, &position);
    if (position < 0)
        return;
    objectsChanged = true;
    if (!shape)
        return;
    shapes.insert(std::min(position, int(shapes.size())), shape);
    activeIndex = -1;
    // The list changed without a record; older records would address other shapes.
    Model().DropUndoHistory();
    enginePage_->ClearRenderCache();
    update();
}

QList<PDFShape*> DocPageBase::RecognizedTextLayer() {
    EnsureShapeList();
    QList<PDFShape*> layer;
    for (PDFShape* shape : shapes)
        if (IsRecognizedTextLayerShape(shape))
            layer << shape;
    return layer;
}

int DocPageBase::RemoveRecognizedText(const QList<PDFShape*>& layer) {
    QList<int> indexes;
    for (PDFShape* shape : layer) {
        const int index = shapes.indexOf(shape);
        if (index >= 0)
            indexes << index;
    }
    if (indexes.isEmpty())
        return 0;
    DeleteShapes(indexes, false);
    objectsChanged = true;
    // The list changed without a record; older records would address other shapes.
    Model().DropUndoHistory();
    enginePage_->ClearRenderCache();
    update();
    return indexes.size();
}
