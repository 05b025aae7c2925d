#include "model/pageimageexport.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/settings/globalsettings.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_cpucount.h"
#include "engine/core/fx_largebuffer.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine_ext/render/pngfile.h"
#include "model/optionalcontent.h"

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

// count is the length of the export list, not the document's page count: page 4 alone gives
// "base.png", in a longer list "base_5.png".
QString PageFileName(const QString& base, int page, int count, const QString& suffix) {
    if (count == 1)
        return base + QLatin1Char('.') + suffix;
    return base + QLatin1Char('_') + QString::number(page + 1) + QLatin1Char('.') + suffix;
}

// One page of a BMP, PNG or JPEG export into its file. An opaque PNG page goes through the
// fast RGB writer (its bands compressed on `threads` threads); the rest through Qt's writers.
bool WritePageImage(QImage& image, const QString& file, const QString& format, bool transparent, int jpegQuality,
                    int dotsPerMetre, int threads) {
    // This writer reads raw RGB32 rows and takes the resolution as an argument, so a page with
    // alpha cannot use it; Qt's writer takes the resolution from the image.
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

PageImageBuffers::~PageImageBuffers() {
    for (const Buffer& buffer : free_)
        FX_FreeZeroed(buffer.data, buffer.size);
}

uint8_t* PageImageBuffers::Take(size_t bytes, size_t* size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it)
            if (it->size >= bytes && (best == free_.end() || it->size < best->size))
                best = it;
        if (best != free_.end()) {
            const Buffer found = *best;
            free_.erase(best);
            *size = found.size;
            return found.data;
        }
        // None is large enough: the largest goes, so that no more are kept than are in use.
        if (!free_.empty()) {
            auto largest = std::max_element(free_.begin(), free_.end(),
                                            [](const Buffer& a, const Buffer& b) { return a.size < b.size; });
            FX_FreeZeroed(largest->data, largest->size);
            free_.erase(largest);
        }
    }
    *size = bytes;
    return static_cast<uint8_t*>(FX_AllocZeroed(bytes));
}

void PageImageBuffers::Give(uint8_t* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back({buffer, size});
}

namespace {

// A page bitmap over a buffer of a PageImageBuffers, and the way back for the buffer.
struct BorrowedBitmap {
    CFX_DIBitmap bitmap;
    PageImageBuffers* owner = nullptr;
    uint8_t* data = nullptr;
    size_t size = 0;
};

void DestroyPageBitmap(void* held) {
    FPDFBitmap_Destroy(static_cast<FPDF_BITMAP>(held));
}

void ReturnPageBitmap(void* held) {
    std::unique_ptr<BorrowedBitmap> borrowed(static_cast<BorrowedBitmap*>(held));
    borrowed->owner->Give(borrowed->data, borrowed->size);
}

}  // namespace

QImage RenderEnginePageContent(CPDF_Page* page,
                               int w,
                               int h,
                               bool grayscale,
                               bool transparent,
                               bool annotations,
                               FPDF_FORMHANDLE fields,
                               PageImageBuffers* buffers) {
    const FXDIB_Format format = transparent ? FXDIB_Argb : FXDIB_Rgb32;
    const int pitch = w > 0 && h > 0 ? CFX_DIBitmap::CalcPitch(w, format) : 0;
    std::unique_ptr<BorrowedBitmap> borrowed;
    FPDF_BITMAP bitmap = nullptr;
    if (buffers && pitch > 0 && uint64_t(pitch) * uint64_t(h) <= CFX_DIBitmap::kMaxBufferBytes) {
        borrowed = std::make_unique<BorrowedBitmap>();
        borrowed->owner = buffers;
        borrowed->data = buffers->Take(size_t(pitch) * size_t(h), &borrowed->size);
        if (!borrowed->data || !borrowed->bitmap.Create(w, h, format, borrowed->data, pitch)) {
            if (borrowed->data)
                buffers->Give(borrowed->data, borrowed->size);
            return QImage();
        }
        bitmap = reinterpret_cast<FPDF_BITMAP>(&borrowed->bitmap);
    } else {
        bitmap = pitch > 0 ? FPDFBitmap_Create(w, h, transparent ? 1 : 0) : nullptr;
        if (!bitmap || !FPDFBitmap_GetBuffer(bitmap)) {
            if (bitmap)
                FPDFBitmap_Destroy(bitmap);
            return QImage();
        }
    }
    FPDFBitmap_FillRect(bitmap, 0, 0, w, h, transparent ? 0x00000000 : 0xFFFFFFFF);
    int flags = FPDF_PRINTING;
    if (grayscale)
        flags |= FPDF_GRAYSCALE;
    if (annotations)
        flags |= FPDF_ANNOT;
    if (page) {
        FPDF_RenderPageBitmapEx(nullptr, bitmap, reinterpret_cast<FPDF_PAGE>(page), 0, 0, w, h, 0, 0, w, h, 0, flags,
                                0, 0);
        if (fields)
            FPDF_FFLDrawEx(fields, bitmap, reinterpret_cast<FPDF_PAGE>(page), 0, 0, w, h, 0, flags, 0, 0, w, h);
    }
    // The engine's 32-bit pixels are B, G, R and A (or unused) in memory, the layouts of ARGB32 and
    // RGB32 on this byte order: the image takes the bitmap over without a copy.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the bitmap is shared as a QImage of the same layout");
    uchar* pixels = static_cast<uchar*>(FPDFBitmap_GetBuffer(bitmap));
    const QImage::Format imageFormat = transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (borrowed)
        return QImage(pixels, w, h, pitch, imageFormat, ReturnPageBitmap, borrowed.release());
    return QImage(pixels, w, h, FPDFBitmap_GetStride(bitmap), imageFormat, DestroyPageBitmap, bitmap);
}

// An installed openMultipage must come with appendToMultipage and closeMultipage, which the export
// calls without testing them.
void SetPageImageTiffWriter(const PageImageTiffWriter& writer) {
    TiffWriter() = writer;
}

PageImageExportOutcome ExportPagesToImages(CPDF_Document* document, PageImageSource& source, const QList<int>& pages,
                                           const QString& basePath, double dpi, bool withAnnotations,
                                           const std::function<bool(int)>& step) {
    using Outcome = PageImageExportOutcome;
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

    // The intermediate bitmaps of TIFF pages live in a private folder of their own.
    std::unique_ptr<QTemporaryDir> scratch;
    auto failWrite = [](const QString& path) { return Outcome{Outcome::NotWritten, path}; };
    bool cancelled = false;
    if (!tiff) {
        const int cores = FX_AllowedCoreCount();
        const double zoom = dpi / 72.0;
        const int dotsPerMetre = int(std::lround(dpi * 39.37007874015748));
        // Declared before the pool: its buffers outlive the workers' images.
        PageImageBuffers buffers;
        QThreadPool pool;
        pool.setMaxThreadCount(cores);
        struct PageJob {
            int index = 0;  // in pages
            bool exists = false;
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
                job.exists = pages[next] >= 0 && pages[next] < source.Count();
                job.file = PageFileName(basePath, pages[next], pages.size(), format);
                inBatch.insert(pages[next]);
                batch.push_back(job);
                ++next;
            }
            return batch;
        };
        // Loading pages and drawing form fields belong to this thread, under the export's layer
        // states; the rest is the workers'.
        auto prepareOne = [&](PageJob& job) {
            if (!job.exists)
                return;
            const int page = pages[job.index];
            job.offThread = source.PrepareContentRender(page, zoom, withAnnotations);
            if (!job.offThread)
                job.rendered =
                    source.RenderToImage(page, job.image, zoom, false, transparent, withAnnotations, 0);
        };
        auto release = [&](const std::vector<PageJob>& batch) {
            for (const PageJob& job : batch)
                source.ReleaseCaches(pages[job.index]);
        };
        // One count for each job of the running batch that has ended, against those started. (The
        // workers are kept between batches: waiting for the pool to be done would end them.)
        QSemaphore ended;
        int started = 0;
        // A page's file is compressed on the cores that the other pages of its batch leave free.
        auto start = [&](PageJob& job, int bandThreads) {
            if (!job.offThread && !job.rendered)
                return;
            ++started;
            const int page = pages[job.index];
            pool.start([&job, &source, &ended, &buffers, page, zoom, transparent, withAnnotations, &format,
                        jpegQuality, dotsPerMetre, bandThreads] {
                if (job.offThread) {
                    job.image =
                        source.RenderContent(page, zoom, false, transparent, withAnnotations, &buffers);
                    job.rendered = !job.image.isNull();
                }
                if (job.rendered)
                    job.written = WritePageImage(job.image, job.file, format, transparent, jpegQuality,
                                                 dotsPerMetre, bandThreads);
                job.image = QImage();
                ended.release();
            });
        };
        auto busyIn = [&](const std::vector<PageJob>& batch) {
            QSet<int> busy;
            for (const PageJob& job : batch)
                busy.insert(pages[job.index]);
            return busy;
        };
        CPDF_OCContext* layers = source.Layers();
        // The layers as exported while pages are drawn; between batches, with no page drawing, the
        // view paints with its own.
        std::unique_ptr<ScopedLayerStates> states;
        auto bandThreadsOf = [cores](const std::vector<PageJob>& batch) {
            return std::max(1, cores / std::max(1, int(batch.size())));
        };
        // Loading the pages is this thread's and draws are the workers', so this thread loads
        // without a pause: each page of a batch starts as soon as it is loaded, and once all have
        // started, the next batch loads while they draw; its pages loaded by the time they have
        // ended start at once.
        std::vector<PageJob> coming = takeBatch({});
        size_t ready = 0;  // the pages of coming already loaded
        while (!coming.empty()) {
            started = 0;
            states = std::make_unique<ScopedLayerStates>(document, layers, 1);
            for (size_t i = 0; i < coming.size(); ++i) {
                if (i >= ready)
                    prepareOne(coming[i]);
                start(coming[i], bandThreadsOf(coming));
            }
            // The jobs hold their pages' places: the vector's storage moves along with it.
            std::vector<PageJob> running = std::move(coming);
            coming = takeBatch(busyIn(running));
            ready = 0;
            while (ready < coming.size() && ended.available() < started)
                prepareOne(coming[ready++]);
            ended.acquire(started);
            states.reset();
            release(running);
            for (const PageJob& job : running) {
                if (!job.rendered || !job.written) {
                    release(coming);
                    return job.rendered ? failWrite(job.file) : Outcome{Outcome::NotDrawn, QString()};
                }
            }
            if (!step(running.back().index)) {
                release(coming);
                cancelled = true;
                break;
            }
        }
    }
    for (int i = 0; tiff && i < pages.size(); ++i) {
        const int page = pages[i];
        QImage image;
        const bool rendered = page >= 0 && page < source.Count() &&
                              source.RenderToImage(page, image, dpi / 72.0, grayscale, transparent, withAnnotations, 1);
        if (page >= 0 && page < source.Count())
            source.ReleaseCaches(page);
        if (!rendered)
            return Outcome{Outcome::NotDrawn, QString()};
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
        if (!written)
            return failWrite(file);
        if (!step(i)) {
            cancelled = true;
            break;
        }
    }
    if (!cancelled && tiff && multipage && pages.size() >= 2 && writer.openMultipage) {
        const QString target = QFileInfo(basePath).suffix().isEmpty() ? basePath + QStringLiteral(".tiff") : basePath;
        if (writer.openMultipage(target, compression) != 0)
            return failWrite(target);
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
    return Outcome{cancelled ? Outcome::Cancelled : Outcome::Written, QString()};
}
