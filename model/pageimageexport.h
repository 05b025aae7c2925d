// Pages written as image files: BMP, PNG, JPEG, or TIFF through the writers the program installs,
// one file per page or one multi-page TIFF, in the format and options of the settings store.
// BMP, PNG and JPEG pages are drawn and written several at once, one per processor. The pages
// are drawn by a PageImageSource: the view's page widgets, or the model's own engine pages.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/api/fpdf_formfill.h"
#include "model/pageexport.h"

class CPDF_Document;
class CPDF_OCContext;
class CPDF_Page;

// Pixel buffers of pages an export has written, for the pages after them to draw into. A fresh
// page bitmap is memory the system maps, clears and unmaps again, and each of those steps holds
// up every thread of the process that touches new memory meanwhile (the one loading the next
// pages among them); a buffer drawn once and handed on costs none of that. It keeps no more
// buffers than were in use at once; they go when it does, and it outlives the images drawn
// into them. Any thread.
class PageImageBuffers {
public:
    PageImageBuffers() = default;
    PageImageBuffers(const PageImageBuffers&) = delete;
    PageImageBuffers& operator=(const PageImageBuffers&) = delete;
    ~PageImageBuffers();

    // A buffer of at least bytes (its contents left from its last page), null when none can be
    // had; *size says how large it is.
    uint8_t* Take(size_t bytes, size_t* size);
    void Give(uint8_t* buffer, size_t size);

private:
    struct Buffer {
        uint8_t* data;
        size_t size;
    };
    std::mutex mutex_;
    std::vector<Buffer> free_;
};

class PageImageSource {
public:
    virtual ~PageImageSource() = default;
    virtual int Count() = 0;
    // On the calling thread: loads the page and says whether RenderContent may then draw it on
    // another thread (not when the form layer must draw its fields, nor without content).
    virtual bool PrepareContentRender(int page, double zoom, bool annotations) = 0;
    // Any thread, after PrepareContentRender, one call per page at a time: the page drawn whole
    // with the printing flag, under the layer states the caller holds, into a buffer of buffers
    // (none: one of its own); opaque pages on white as RGB32, transparent ones as ARGB32; a null
    // image when no bitmap could be made.
    virtual QImage RenderContent(int page,
                                 double zoom,
                                 bool grayscale,
                                 bool transparent,
                                 bool annotations,
                                 PageImageBuffers* buffers) = 0;
    // On the calling thread: the page drawn with its form fields, under the layer states of
    // layerMode (0 as shown, 1 export, 2 print); false when it could not be drawn.
    virtual bool RenderToImage(int page, QImage& image, double zoom, bool grayscale, bool transparent,
                               bool annotations, int layerMode) = 0;
    // The page's drawing caches may go.
    virtual void ReleaseCaches(int page) = 0;
    // The layer context the pages are drawn with; null when there is none.
    virtual CPDF_OCContext* Layers() = 0;
};

struct PageImageExportOutcome {
    enum Result { Written, Cancelled, NotDrawn, NotWritten };
    Result result = Written;
    QString file;  // the file that could not be written
};

// The page (null: none, the paper alone) drawn whole into a new w x h image with the printing
// flag, annotations as asked, then, with a form handle, the fields as its form layer draws them;
// opaque on white as RGB32, transparent as ARGB32; a null image when no bitmap could be made.
// With buffers the pixels are one of its buffers, which goes back to it with the image.
// Any thread without a form handle, one drawing of a page at a time.
QImage RenderEnginePageContent(CPDF_Page* page,
                               int w,
                               int h,
                               bool grayscale,
                               bool transparent,
                               bool annotations,
                               FPDF_FORMHANDLE fields = nullptr,
                               PageImageBuffers* buffers = nullptr);
// The largest side in pixels of a page image: beyond it the bitmap cannot be made.
constexpr int kMaxPageImageSide = 32767;

// The TIFF writers of the conversion subsystem, installed by the program.
void SetPageImageTiffWriter(const PageImageTiffWriter& writer);

// Writes the pages (0-based, in list order, an index may come more than once) as basePath plus
// "_N.suffix" (one page: basePath.suffix) at dpi. step(i) after each written batch or TIFF page
// (i: the list position reached) answers whether to go on; false cancels.
PageImageExportOutcome ExportPagesToImages(CPDF_Document* document, PageImageSource& source, const QList<int>& pages,
                                           const QString& basePath, double dpi, bool withAnnotations,
                                           const std::function<bool(int)>& step);
