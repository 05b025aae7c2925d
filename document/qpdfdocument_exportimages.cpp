// Pages written as image files: BMP, PNG, JPEG, or TIFF through the conversion subsystem's
// writers, one file per page or one multi-page TIFF.
#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"

namespace {

PageImageTiffWriter& TiffWriter() {
    static PageImageTiffWriter writer;
    return writer;
}

// The TIFF compression code of the dialog's choice, and whether the pages go one bit deep.
uint16_t TiffCompression(int choice, bool* bilevel) {
    *bilevel = choice == 2 || choice == 3;
    switch (choice) {
        case 1:
            return 32946;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 7;
        default:
            return 5;
    }
}

QString PageFileName(const QString& base, int page, int count, const QString& suffix) {
    if (count == 1)
        return base + QLatin1Char('.') + suffix;
    return base + QLatin1Char('_') + QString::number(page + 1) + QLatin1Char('.') + suffix;
}

}  // namespace

void QPDFDocument::SetTiffWriter(const PageImageTiffWriter& writer) {
    TiffWriter() = writer;
}

void QPDFDocument::ExportToImages(const QList<int>& pages, const QString& basePath, double dpi,
                                  bool withAnnotations) {
    GlobalSettings* settings = GlobalSettings::Instance();
    const QString format = GlobalSettings::GetExportImageImageFormat(settings);
    const int tiffChoice = GlobalSettings::GetExportImageTiffFormat(settings);
    const int jpegQuality = GlobalSettings::GetExportImageJpegLevel(settings);
    const bool transparent = GlobalSettings::GetExportImageTransparent(settings);
    const bool multipage = GlobalSettings::GetExportImageMultipage(settings);
    const bool tiff = format == QLatin1String("tif");
    bool bilevel = false;
    const uint16_t compression = TiffCompression(tiffChoice, &bilevel);
    const bool grayscale = tiff && bilevel;
    const PageImageTiffWriter& writer = TiffWriter();

    QProgressDialog progress(this);
    progress.setMaximum(pages.size() - 1);
    progress.setWindowModality(Qt::WindowModal);
    progress.open();
    // The intermediate bitmaps of TIFF pages live in a private folder of their own.
    std::unique_ptr<QTemporaryDir> scratch;
    auto failWrite = [&](const QString& path) {
        progress.close();
        QMessageBox::warning(this, tr("Save failed"), tr("Can't save to the file:") + path);
    };
    bool cancelled = false;
    for (int i = 0; i < pages.size(); ++i) {
        const int page = pages[i];
        QImage image;
        PageWidget* widget = PageAt(page);
        const bool rendered =
            widget && widget->RenderToImage(image, dpi / 72.0, grayscale, transparent, withAnnotations, false, 1);
        ReleaseCachesUnlessCurrent(page);
        if (!rendered) {
            progress.close();
            ShowMessageBox(QStringLiteral("Error!"));
            return;
        }
        const QString file = PageFileName(basePath, page, pages.size(), format);
        const int dotsPerMetre = int(std::lround(dpi * 39.37007874015748));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        bool written = true;
        if (format == QLatin1String("bmp") || format == QLatin1String("png")) {
            written = QImageWriter(file, format.toLatin1()).write(image);
        } else if (format == QLatin1String("jpg")) {
            QImageWriter jpeg(file, "jpg");
            jpeg.setQuality(jpegQuality);
            written = jpeg.write(image);
        } else if (tiff) {
            if (!scratch)
                scratch = std::make_unique<QTemporaryDir>();
            const QString bitmap =
                scratch->isValid() ? scratch->filePath(QStringLiteral("page_%1.bmp").arg(page + 1)) : QString();
            const QImage stored = bilevel ? image.convertToFormat(QImage::Format_Mono) : image;
            written = !bitmap.isEmpty() && stored.save(bitmap, "BMP") && writer.convertBmpToTiff &&
                      writer.convertBmpToTiff(bitmap, file, compression, jpegQuality, float(dpi)) == 0 &&
                      QFileInfo::exists(file);
            if (!bitmap.isEmpty())
                QFile::remove(bitmap);
        }
        if (!written) {
            failWrite(file);
            return;
        }
        progress.setValue(i);
        progress.repaint();
        QApplication::processEvents();
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
    }
    if (!cancelled && tiff && multipage && pages.size() >= 2 && writer.openMultipage) {
        const QString target = QFileInfo(basePath).suffix().isEmpty() ? basePath + QStringLiteral(".tiff") : basePath;
        if (writer.openMultipage(target, compression) != 0) {
            failWrite(target);
            return;
        }
        QHash<int, int> uses;
        for (int page : pages)
            ++uses[page];
        for (int page : pages) {
            const QString single = PageFileName(basePath, page, pages.size(), format);
            writer.appendToMultipage(single);
            if (--uses[page] == 0)
                QFile::remove(single);
        }
        writer.closeMultipage();
    }
    progress.close();
}
