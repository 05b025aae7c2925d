/*
 * Turns a page's image shapes into upright pictures for recognition, hands the words found to the
 * page hooks and writes changed pictures back onto their shapes. PrepareImages records a Pending
 * entry per picture with the maps needed to undo its turning, and FinishPage takes those entries
 * to decide what goes back. PlaceWord runs between the two, so the order for a page is prepare,
 * place, finish. The maps pending_, earlierLayer_ and placed_ are guarded by lock_, which is not
 * held while a hook is called or the document's mutex is taken.
 */
#include "ocr/ocrshapetarget.h"

#include <QMutexLocker>

#include <cmath>
#include <mutex>
#include <vector>

#include "engine/parser/cpdf_document.h"
#include "ocr/imageprocessing.h"
#include "shapes/pdfshapeimage.h"

namespace {

constexpr int kMinimalSide = 10;

// The tolerance keeps rounding residue in a multiplied matrix from sending an axis-aligned image
// down the path for skewed ones.
bool Near(double value, double to) {
    return std::abs(value - to) < 1e-9;
}

}  // namespace

OcrShapeTarget::~OcrShapeTarget() = default;

// Works in three steps: pixels to the unit square with y flipped, the unit square to the page by
// the object's matrix, the page to the view. A 100 x 200 image with matrix (50, 0, 0, 100, 10, 20)
// on an unturned 600 x 800 page at the origin has its pixel (0, 0) go to (0, 1), then (10, 120),
// then view point (10, 680).
QTransform OcrShapeTarget::PixelsToView(const QSize& pixels, double a, double b, double c, double d, double e,
                                        double f, double left, double bottom, double right, double top,
                                           int rotation) {
    const double w = std::max(1, pixels.width()), h = std::max(1, pixels.height());
    const QTransform unit(1.0 / w, 0, 0, -1.0 / h, 0, 1);
    const QTransform matrix(a, b, c, d, e, f);
    QTransform view;
    // The mask wraps the count of quarter turns, so 5 acts as 1 and -1 as 3. Each case also moves
    // the turned box's corner to the view's origin.
    switch (rotation & 3) {
    case 1: view = QTransform(0, 1, 1, 0, -bottom, -left); break;
    case 2: view = QTransform(-1, 0, 0, 1, right, -bottom); break;
    case 3: view = QTransform(0, -1, -1, 0, top, right); break;
    default: view = QTransform(1, 0, 0, -1, -left, top); break;
    }
    // QTransform multiplies row vectors, so the leftmost factor is applied first; the order cannot
    // be swapped.
    return unit * matrix * view;
}

QImage OcrShapeTarget::Upright(const QImage& image, QTransform& toView) {
    if (image.isNull())
        return image;
    const QRectF rect = toView.mapRect(QRectF(0, 0, image.width(), image.height()));
    if (Near(toView.m12(), 0) && Near(toView.m21(), 0) && toView.m11() > 0 && toView.m22() > 0)
        return image;
    // The scales below cancel the view's scaling, so the picture is only turned or mirrored and
    // keeps its pixel resolution. After a quarter turn the image's height runs along the view's
    // width, hence the swapped sides.
    const QTransform linear(toView.m11(), toView.m12(), toView.m21(), toView.m22(), 0, 0);
    double sx = 1, sy = 1;
    if (Near(toView.m12(), 0) && Near(toView.m21(), 0)) {
        sx = image.width() / rect.width(), sy = image.height() / rect.height();
    } else if (Near(toView.m11(), 0) && Near(toView.m22(), 0)) {
        sx = image.height() / rect.width(), sy = image.width() / rect.height();
    } else {
        // A skewed image has no single side ratio, so one scale keeps its area: a determinant of
        // 0.25 gives a scale of 2.
        const double det = std::abs(linear.determinant());
        sx = sy = det > 0 ? std::sqrt(1.0 / det) : 1.0;
    }
    QImage upright = image.transformed(linear * QTransform::fromScale(sx, sy), Qt::FastTransformation);
    if (upright.isNull())
        return image;
    if (upright.format() != image.format())
        upright = upright.convertToFormat(image.format());
    // The new map is built from the size the turned picture really has, since that is rounded to
    // whole pixels. When the turn fails above, toView is left as it was and still fits the
    // returned image.
    toView = QTransform::fromScale(rect.width() / upright.width(), rect.height() / upright.height()) *
             QTransform::fromTranslate(rect.left(), rect.top());
    return upright;
}

QImage OcrShapeTarget::Restore(const QImage& upright, const QTransform& original, const QTransform& uprightToView,
                                  const QSize& pixels, QImage::Format format) {
    QImage back = upright;
    if (original != uprightToView) {
        // Goes from upright pixels to the view and from there to the original pixels. Only the
        // linear part is used, because QImage::transformed shifts its result to fit anyway.
        const QTransform map = uprightToView * original.inverted();
        const QTransform linear(map.m11(), map.m12(), map.m21(), map.m22(), 0, 0);
        back = upright.transformed(linear, Qt::FastTransformation);
    }
    // Turning rounds the sides and straightening may change them, so the size is forced back to
    // that of the decoded image.
    if (back.size() != pixels)
        back = back.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (back.format() != format) {
        // A two-colour picture hands its own colour table on, so both values keep their colours;
        // the threshold avoids scattering dots.
        if ((format == QImage::Format_Mono || format == QImage::Format_MonoLSB) && upright.colorCount() == 2)
            back = back.convertToFormat(format, upright.colorTable(), Qt::ThresholdDither);
        else
            back = back.convertToFormat(format);
    }
    return back;
}

// Counts dark pixels per row and per column and divides the relative spread of the first by that
// of the second. Rows alternating between 100 and 0 have mean 50 and deviation 50, a spread of 1;
// with a column spread of 0.25 the result is 4. A blank image gives the neutral 1.
double OcrShapeTarget::RowPreference(const QImage& image) {
    if (image.isNull())
        return 1;
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (std::max(grey.width(), grey.height()) > 800)
        grey = grey.scaled(800, 800, Qt::KeepAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_Grayscale8);
    std::vector<double> rows(size_t(grey.height())), columns(size_t(grey.width()));
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] < 128)
                rows[size_t(y)] += 1, columns[size_t(x)] += 1;
    }
    // The spread of the profile against its mean: text lines make the row profile uneven.
    auto spread = [](const std::vector<double>& profile) {
        double sum = 0, squares = 0;
        for (double v : profile)
            sum += v, squares += v * v;
        const double n = double(profile.size()), mean = n > 0 ? sum / n : 0;
        // Rounding can push the variance of an even profile slightly below zero, which the square
        // root would turn into NaN.
        return mean > 0 ? std::sqrt(std::max(0.0, squares / n - mean * mean)) / mean : 0;
    };
    const double across = spread(rows), down = spread(columns);
    return down > 0 ? across / down : 1;
}

QList<OcrPageImage> OcrShapeTarget::PrepareImages(int pageIndex, bool deskew) {
    QList<OcrPageImage> result;
    if (!HasPage(pageIndex))
        return result;
    {
        // The words an earlier run laid over the page, replaced once this run placed its own.
        const QList<PDFShape*> earlier = RecognizedTextLayer(pageIndex);
        QMutexLocker locker(&lock_);
        earlierLayer_.insert(pageIndex, earlier);
        placed_.remove(pageIndex);
    }
    CPDF_Document* engine = EngineDocument();
    // Held to the end of the method, so decoding and reading the shapes happen under one lock; it
    // stays empty when there is no engine document.
    std::unique_lock<std::recursive_mutex> documentLock;
    if (engine)
        documentLock = std::unique_lock<std::recursive_mutex>(engine->GetMutex());
    LoadShapes(pageIndex);
    const CFX_FloatRect box = PageBox(pageIndex);
    const int rotation = PageRotation(pageIndex);
    QList<OcrImage> pageCopies;
    QList<Pending> pending;
    const QList<PDFShape*> shapes = Shapes(pageIndex);
    // The index counts all shapes, not just images, and is the key by which words and working
    // copies find their image again.
    for (int i = 0; i < shapes.size(); ++i) {
        auto* shape = dynamic_cast<PdfShapeImage*>(shapes[i]);
        if (!shape)
            continue;
        bool isMask = false;
        const QImage decoded = shape->GetImage(&isMask);
        if (decoded.isNull() || decoded.width() < kMinimalSide || decoded.height() < kMinimalSide)
            continue;
        const CFX_Matrix m = shape->GetMatrix();
        Pending entry;
        entry.shapeIndex = i;
        entry.shape = shape;
        entry.pixels = decoded.size();
        entry.format = decoded.format();
        entry.isMask = isMask;
        entry.original = PixelsToView(decoded.size(), m.a, m.b, m.c, m.d, m.e, m.f, box.left, box.bottom, box.right,
                                      box.top, rotation);
        entry.upright = entry.original;
        QImage upright = Upright(decoded, entry.upright);
        bool unturned = false;
        if (rotation & 1) {
            // A page turned a quarter: its text may read upright as shown or as stored.
            QTransform stored = PixelsToView(decoded.size(), m.a, m.b, m.c, m.d, m.e, m.f, box.left, box.bottom,
                                             box.right, box.top, 0);
            const QTransform storedOriginal = stored;
            const QImage storedUpright = Upright(decoded, stored);
            // A tie keeps the picture as shown. When the stored reading wins, both maps change
            // together, since Restore needs a matching pair.
            if (RowPreference(storedUpright) > RowPreference(upright)) {
                entry.original = storedOriginal;
                entry.upright = stored;
                upright = storedUpright;
                unturned = true;
            }
        }
        if (deskew) {
            const QImage straight = ScannedImageProcessor(true, false, false).Process(upright);
            // An image that straightening leaves identical is not marked, so it is not written
            // back for that reason.
            if (!straight.isNull() && straight != upright) {
                upright = straight;
                entry.deskewed = true;
            }
        }
        entry.prepared = upright;
        OcrPageImage image;
        image.page = pageIndex;
        image.shapeIndex = i;
        image.rect = entry.upright.mapRect(QRectF(0, 0, upright.width(), upright.height()));
        if (image.rect.width() <= 0 || image.rect.height() <= 0)
            continue;
        // Pixels per point times 72: 3300 rows over 792 points give 300.
        image.dpi = int(std::lround(upright.height() / image.rect.height() * 72.0));
        image.unturned = unturned;
        // The engine takes the pixels to its own format on the job's thread.
        image.image = upright;
        result << image;
        OcrImage copy;
        copy.index = i;
        copy.image = upright;
        pageCopies << copy;
        pending << entry;
    }
    SetImageCopies(pageIndex, pageCopies);
    QMutexLocker locker(&lock_);
    pending_.insert(pageIndex, pending);
    return result;
}

// Reads the working copy, so words already erased from it are missing in the cut-out.
QImage OcrShapeTarget::WordImage(int pageIndex, int shapeIndex, const QRect& box) {
    if (!HasPage(pageIndex))
        return QImage();
    for (const OcrImage& image : ImageCopies(pageIndex))
        if (image.index == shapeIndex)
            return image.image.copy(box.intersected(image.image.rect()));
    return QImage();
}

bool OcrShapeTarget::PlaceWord(const OcrWordPlacement& word) {
    if (!HasPage(word.page) || !font_)
        return false;
    OcrWordRecord record;
    record.fontSize = word.fontSize;
    record.editable = word.editable;
    record.unturned = word.unturned;
    {
        // Counted under the lock because words arrive from several threads; FinishPage reads the
        // count to decide whether the earlier layer goes.
        QMutexLocker locker(&lock_);
        ++placed_[word.page];
    }
    AddWord(word.page, word.shapeIndex, font_, record, word.text, word.wordRect, word.wordBox, word.baseline);
    return true;
}

void OcrShapeTarget::FinishPage(int pageIndex) {
    QList<Pending> pending;
    QList<PDFShape*> earlier;
    int placed = 0;
    {
        // The entries are taken out even if the page is gone, so no shape pointers linger; a
        // second call finds nothing to do.
        QMutexLocker locker(&lock_);
        pending = pending_.take(pageIndex);
        earlier = earlierLayer_.take(pageIndex);
        placed = placed_.take(pageIndex);
    }
    if (!HasPage(pageIndex))
        return;
    CPDF_Document* engine = EngineDocument();
    std::unique_lock<std::recursive_mutex> documentLock;
    if (engine)
        documentLock = std::unique_lock<std::recursive_mutex>(engine->GetMutex());
    // A page on which this run found nothing keeps the words an earlier run found.
    if (placed > 0)
        RemoveWords(pageIndex, earlier);
    const QList<OcrImage> copies = ImageCopies(pageIndex);
    // Listed after the removal above, so it reflects the shapes that are left.
    const QList<PDFShape*> shapes = Shapes(pageIndex);
    bool changed = false;
    for (const Pending& entry : pending) {
        // Only images whose pixels changed go back: erased words or a straightened page.
        QImage edited;
        for (const OcrImage& copy : copies)
            if (copy.index == entry.shapeIndex)
                edited = copy.image;
        if (edited.isNull() || (!entry.deskewed && edited == entry.prepared))
            continue;
        // Compares pointers only, so a shape that has left the page since PrepareImages is skipped
        // without being touched.
        if (!shapes.contains(entry.shape))
            continue;
        const QImage back = Restore(edited, entry.original, entry.upright, entry.pixels, entry.format);
        if (entry.shape->SetImage(back, entry.isMask, false, engine))
            changed = true;
    }
    SetImageCopies(pageIndex, {});
    if (changed) {
        rewritten_ << pageIndex;
        ImagesRewritten(pageIndex);
    }
}
