// The page work of a recognition run over the shapes of a document's pages, whoever holds them:
// images come from the pages' image shapes, words go to the pages' text placement, and edited
// images are written back. The page view's pages (DocumentOcrTarget) and the document model's
// own engine pages (EngineOcrTarget) answer the page hooks.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QTransform>

#include "engine/core/fx_coordinates.h"
#include "ocr/ocrrun.h"
#include "pageview/placingservices.h"

class CPDF_Document;
class CPDF_Font;
class PDFShape;
class PdfShapeImage;

class OcrShapeTarget : public OcrTarget {
public:
    ~OcrShapeTarget() override;

    QList<OcrPageImage> PrepareImages(int page, bool deskew) override;
    QImage WordImage(int page, int shapeIndex, const QRect& box) override;
    bool PlaceWord(const OcrWordPlacement& word) override;
    void FinishPage(int page) override;
    // Pages whose images were written back.
    QList<int> RewrittenPages() const { return rewritten_; }

    // The map from image pixels (row 0 at the top) to page-view points for an image object with
    // this matrix on a page of that box and quarter-turn rotation.
    static QTransform PixelsToView(const QSize& pixels, double a, double b, double c, double d, double e, double f,
                                   double left, double bottom, double right, double top, int rotation);
    // The image as the page shows it, upright, with pixelsToView replaced by the map of the
    // result; an axis-aligned upright image comes back as it is.
    static QImage Upright(const QImage& image, QTransform& pixelsToView);
    // How strongly the image's ink lies in rows (text lines across the image) rather than in
    // columns: above 1 for horizontal lines.
    static double RowPreference(const QImage& image);
    // The inverse of Upright: the upright pixels turned back onto the image object's own grid.
    static QImage Restore(const QImage& upright, const QTransform& originalToView, const QTransform& uprightToView,
                          const QSize& pixels, QImage::Format format);

protected:
    // font: the run's font (null: no word is placed).
    explicit OcrShapeTarget(CPDF_Font* font) : font_(font) {}

    // The page hooks (page 0-based). Whether the page is there to work on.
    virtual bool HasPage(int page) = 0;
    virtual CPDF_Document* EngineDocument() = 0;
    // The page's shapes built (when they are not yet) and none selected.
    virtual void LoadShapes(int page) = 0;
    virtual QList<PDFShape*> Shapes(int page) = 0;
    virtual CFX_FloatRect PageBox(int page) = 0;
    virtual int PageRotation(int page) = 0;
    // The invisible words an earlier run laid over the page.
    virtual QList<PDFShape*> RecognizedTextLayer(int page) = 0;
    // The working copies of the page's images, which editable words are erased from.
    virtual void SetImageCopies(int page, const QList<OcrImage>& images) = 0;
    virtual QList<OcrImage> ImageCopies(int page) = 0;
    // Any thread: erases the word from its image copy when editable, and places its text object.
    virtual void AddWord(int page, int shapeIndex, CPDF_Font* font, const OcrWordRecord& word, const QString& text,
                         const QRectF& wordRect, const QRect& wordPixels, double baseline) = 0;
    virtual void RemoveWords(int page, const QList<PDFShape*>& words) = 0;
    // Images of the page were written back.
    virtual void ImagesRewritten(int page) = 0;

    CPDF_Font* font_ = nullptr;

private:
    struct Pending {
        int shapeIndex = -1;
        PdfShapeImage* shape = nullptr;
        QImage prepared;   // as handed out; the working copy may be edited
        QTransform original, upright;
        QSize pixels;
        QImage::Format format = QImage::Format_Invalid;
        bool isMask = false;
        bool deskewed = false;
    };

    QMutex lock_;
    QHash<int, QList<Pending>> pending_;
    // Per page: the earlier run's invisible words, and how many words this run placed.
    QHash<int, QList<PDFShape*>> earlierLayer_;
    QHash<int, int> placed_;
    QList<int> rewritten_;
};
