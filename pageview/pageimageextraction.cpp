/*
 * Walks a page's shapes in list order and saves the picture of each image shape under a numbered
 * name, with the shared part of the path built once before the loop.
 */
#include "pageview/pageimageextraction.h"

#include <QCoreApplication>
#include <QImage>

#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"

namespace {

// A number padded with zeros to four digits; longer numbers stay as they are.
QString Padded(int n) {
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

}  // namespace

bool WritePageShapeImages(const QList<PDFShape*>& shapes,
                          CPDF_Dictionary* resources,
                          const QString& base,
                          const QString& format,
                          int pageNumber,
                          QStringList* written) {
    // The words of the file names are the page view's.
    const QString prefix = base + QLatin1Char('_') + QCoreApplication::translate("DocPageBase", "Page") +
                           QLatin1Char('_') + Padded(pageNumber) + QLatin1Char('_') +
                           QCoreApplication::translate("DocPageBase", "Image") + QLatin1Char('_');
    const bool png = format.contains(QLatin1String("png"));
    int number = 0;
    bool ok = true;
    for (PDFShape* shape : shapes) {
        if (!shape->IsImage())
            continue;
        // Counted before the save, so an image that fails to save still uses up its number: when
        // the second of three fails, the files written end in 0001 and 0003.
        ++number;
        bool isMask = false;
        const QImage image = static_cast<PdfShapeImage*>(shape)->GetImage(&isMask, resources);
        const QString file =
            prefix + Padded(number) + (png ? QStringLiteral(".png") : QStringLiteral(".bmp"));
        if (image.save(file, png ? "png" : "bmp")) {
            if (written)
                *written << file;
        } else {
            // The failure is only remembered; the images after it are still tried, and written
            // lists just the files that were saved.
            ok = false;
        }
    }
    return ok;
}
