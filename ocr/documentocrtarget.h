// The document road of a recognition run: images come from the image objects of the
// controller's pages, words go to the pages' text placement, and edited images are written back.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QTransform>

#include "ocr/ocrrun.h"

class CPDF_Font;
class DocPageBase;
class PDFShape;
class PdfShapeImage;
class QPDFDocument;

class DocumentOcrTarget : public OcrTarget {
public:
    // font: the run's font; null takes the document's default recognition font (GUI thread).
    DocumentOcrTarget(QPDFDocument* document, CPDF_Font* font);
    ~DocumentOcrTarget() override;

    int PageCount() override;
    int PageImageCount(int page) override;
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
    // The inverse of Upright: the upright pixels turned back onto the image object's own grid.
    // How strongly the image's ink lies in rows (text lines across the image) rather than in
    // columns: above 1 for horizontal lines.
    static double RowPreference(const QImage& image);
    static QImage Restore(const QImage& upright, const QTransform& originalToView, const QTransform& uprightToView,
                          const QSize& pixels, QImage::Format format);

private:
    struct Pending {
        int shapeIndex = -1;
        PdfShapeImage* shape = nullptr;
        QImage prepared;   // as handed out; the page view's copy may be edited
        QTransform original, upright;
        QSize pixels;
        QImage::Format format = QImage::Format_Invalid;
        bool isMask = false;
        bool deskewed = false;
    };
    DocPageBase* Page(int page) const;

    QPointer<QPDFDocument> document_;
    CPDF_Font* font_ = nullptr;
    QMutex lock_;
    QHash<int, QList<Pending>> pending_;
    // Per page: the earlier run's invisible words, and how many words this run placed.
    QHash<int, QList<PDFShape*>> earlierLayer_;
    QHash<int, int> placed_;
    QList<int> rewritten_;
};
