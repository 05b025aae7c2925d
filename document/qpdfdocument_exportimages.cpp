// Pages written as image files: BMP, PNG, JPEG, or TIFF through the conversion subsystem's
// writers, one file per page or one multi-page TIFF. BMP, PNG and JPEG pages are drawn and
// written several at once, one per processor.
#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/optionalcontent.h"
#include "document/qpdfdocument.h"
#include "engine/core/fx_cpucount.h"
#include "engine_ext/render/pngfile.h"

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

// One page of a BMP, PNG or JPEG export into its file. An opaque PNG page goes through the
// fast RGB writer (its bands compressed on `threads` threads); the rest through Qt's writers.
bool WritePageImage(QImage& image, const QString& file, const QString& format, bool transparent, int jpegQuality,
                    int dotsPerMetre, int threads) {
    if (format == QLatin1String("png") && !transparent)
        return WriteRgb32Png(QFile::encodeName(file).toStdString(), image.constBits(), image.width(), image.height(),
                             image.bytesPerLine(), threads, dotsPerMetre);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QImageWriter writer(file, format.toLatin1());
    if (format == QLatin1String("jpg"))
        writer.setQuality(jpegQuality);
    return writer.write(image);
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
    if (!tiff) {
        const int cores = FX_AllowedCoreCount();
        const double zoom = dpi / 72.0;
        const int dotsPerMetre = int(std::lround(dpi * 39.37007874015748));
        QThreadPool pool;
        pool.setMaxThreadCount(cores);
        struct PageJob {
            int index = 0;  // in pages
            PageWidget* widget = nullptr;
            QString file;
            QImage image;
            bool offThread = false;
            bool rendered = false;
            bool written = false;
        };
        int next = 0;
        // The next pages, four per processor, each page once and none of `busy` (two jobs must
        // not draw one page or write one file: a page listed again waits for a later batch).
        auto takeBatch = [&](const QSet<int>& busy) {
            std::vector<PageJob> batch;
            QSet<int> inBatch = busy;
            while (next < pages.size() && int(batch.size()) < 4 * cores && !inBatch.contains(pages[next])) {
                PageJob job;
                job.index = next;
                job.widget = PageAt(pages[next]);
                job.file = PageFileName(basePath, pages[next], pages.size(), format);
                inBatch.insert(pages[next]);
                batch.push_back(job);
                ++next;
            }
            return batch;
        };
        // Loading pages and drawing form fields belong to this thread, under the export's layer
        // states; the rest is the workers'.
        auto prepare = [&](std::vector<PageJob>& batch) {
            for (PageJob& job : batch) {
                if (!job.widget)
                    continue;
                job.offThread = job.widget->PrepareContentRender(zoom, withAnnotations);
                if (!job.offThread)
                    job.rendered =
                        job.widget->RenderToImage(job.image, zoom, false, transparent, withAnnotations, false, 0);
            }
        };
        auto release = [&](const std::vector<PageJob>& batch) {
            for (const PageJob& job : batch)
                ReleaseCachesUnlessCurrent(pages[job.index]);
        };
        CPDF_OCContext* layers = SharedOptionalContentContext(model_->FormHandle());
        // The layers as exported while pages are drawn; the view paints with its own between batches.
        auto states = std::make_unique<ScopedLayerStates>(Doc(), layers, 1);
        std::vector<PageJob> current = takeBatch({});
        prepare(current);
        while (!current.empty()) {
            if (!states)
                states = std::make_unique<ScopedLayerStates>(Doc(), layers, 1);
            const int bandThreads = std::max(1, cores / int(current.size()));
            QSet<int> busy;
            for (PageJob& job : current) {
                busy.insert(pages[job.index]);
                if (!job.offThread && !job.rendered)
                    continue;
                pool.start([&job, zoom, transparent, withAnnotations, &format, jpegQuality, dotsPerMetre,
                            bandThreads] {
                    if (job.offThread) {
                        job.image = job.widget->RenderContent(zoom, false, transparent, withAnnotations);
                        job.rendered = !job.image.isNull();
                    }
                    if (job.rendered)
                        job.written = WritePageImage(job.image, job.file, format, transparent, jpegQuality,
                                                     dotsPerMetre, bandThreads);
                    job.image = QImage();
                });
            }
            // The next pages load meanwhile (loading one page while others are drawn is safe).
            std::vector<PageJob> coming = takeBatch(busy);
            prepare(coming);
            pool.waitForDone();
            states.reset();
            release(current);
            for (const PageJob& job : current) {
                if (!job.rendered || !job.written) {
                    release(coming);
                    if (job.rendered) {
                        failWrite(job.file);
                    } else {
                        progress.close();
                        ShowMessageBox(QStringLiteral("Error!"));
                    }
                    return;
                }
            }
            progress.setValue(current.back().index);
            progress.repaint();
            QApplication::processEvents();
            if (progress.wasCanceled()) {
                release(coming);
                cancelled = true;
                break;
            }
            current = std::move(coming);
        }
    }
    for (int i = 0; tiff && i < pages.size(); ++i) {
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
        if (!scratch)
            scratch = std::make_unique<QTemporaryDir>();
        const QString bitmap =
            scratch->isValid() ? scratch->filePath(QStringLiteral("page_%1.bmp").arg(page + 1)) : QString();
        const QImage stored = bilevel ? image.convertToFormat(QImage::Format_Mono) : image;
        const bool written = !bitmap.isEmpty() && stored.save(bitmap, "BMP") && writer.convertBmpToTiff &&
                             writer.convertBmpToTiff(bitmap, file, compression, jpegQuality, float(dpi)) == 0 &&
                             QFileInfo::exists(file);
        if (!bitmap.isEmpty())
            QFile::remove(bitmap);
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
