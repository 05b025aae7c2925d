/*
 * Lets a recognition run work on an open document by forwarding its requests to the page widgets.
 * Page() turns a page index into a widget, or null, and nearly every page request goes through it.
 * Requests for a page that cannot be had do nothing or return an empty value, so a run can outlast
 * its document without touching a dead pointer.
 */
#include "ocr/documentocrtarget.h"

#include "document/qpdfdocument.h"
#include "model/documentfonts.h"
#include "pageview/docpagebase.h"

DocumentOcrTarget::DocumentOcrTarget(QPDFDocument* document, CPDF_Font* font)
    : OcrShapeTarget(font), document_(document) {
    // A font passed in wins; the document is asked only when there is none, and font_ stays null
    // if the document is null too.
    if (!font_ && document_)
        font_ = document_->GetOcrFont(OcrFontRequest());
}

DocumentOcrTarget::~DocumentOcrTarget() = default;

// The document pointer is a QPointer and reads null once the document is destroyed, so it is
// tested on each call. The cast also gives null for a widget that is not a DocPageBase.
DocPageBase* DocumentOcrTarget::Page(int page) const {
    if (!document_ || page < 0 || page >= document_->PageCount())
        return nullptr;
    return dynamic_cast<DocPageBase*>(document_->GetPageWidget(page));
}

int DocumentOcrTarget::PageCount() {
    return document_ ? document_->PageCount() : 0;
}

int DocumentOcrTarget::PageImageCount(int page) {
    return document_ ? document_->CountPageImages(page) : 0;
}

CPDF_Document* DocumentOcrTarget::EngineDocument() {
    return document_ ? document_->GetCPDFDocument() : nullptr;
}

void DocumentOcrTarget::LoadShapes(int page) {
    if (DocPageBase* p = Page(page)) {
        // Shapes() hands out the model's list without calling EnsureObjects itself, so this step
        // belongs before it.
        p->Model().EnsureObjects();
        p->ClearSelection();
    }
}

QList<PDFShape*> DocumentOcrTarget::Shapes(int page) {
    DocPageBase* p = Page(page);
    return p ? p->Model().PageObjects().shapes : QList<PDFShape*>();
}

CFX_FloatRect DocumentOcrTarget::PageBox(int page) {
    DocPageBase* p = Page(page);
    return p ? p->GetPageBox() : CFX_FloatRect();
}

int DocumentOcrTarget::PageRotation(int page) {
    DocPageBase* p = Page(page);
    return p ? p->GetRotation() : 0;
}

QList<PDFShape*> DocumentOcrTarget::RecognizedTextLayer(int page) {
    DocPageBase* p = Page(page);
    return p ? p->RecognizedTextLayer() : QList<PDFShape*>();
}

void DocumentOcrTarget::SetImageCopies(int page, const QList<OcrImage>& images) {
    if (DocPageBase* p = Page(page))
        p->SetOcrImages(images);
}

QList<OcrImage> DocumentOcrTarget::ImageCopies(int page) {
    DocPageBase* p = Page(page);
    return p ? p->OcrImages() : QList<OcrImage>();
}

void DocumentOcrTarget::AddWord(int page, int shapeIndex, CPDF_Font* font, const OcrWordRecord& word,
                                const QString& text, const QRectF& wordRect, const QRect& wordPixels, double baseline) {
    if (DocPageBase* p = Page(page))
        p->AddRecognizedText(shapeIndex, font, word, text, wordRect, wordPixels, baseline);
}

void DocumentOcrTarget::RemoveWords(int page, const QList<PDFShape*>& words) {
    if (DocPageBase* p = Page(page))
        p->RemoveRecognizedText(words);
}

void DocumentOcrTarget::ImagesRewritten(int page) {
    // The image data changed underneath the widget, so a repaint is requested.
    if (DocPageBase* p = Page(page))
        p->update();
}
