/*
 * Opens a PDF through the caller's block reader, keeps its first page and draws it into a QImage,
 * and does the size arithmetic that callers apply around the drawing. InitThumbnailEngine has to
 * run before a document is loaded. A caller then loads the document, turns the page's sides into
 * whole pixels, picks a target with one of the two size rules and renders. A ThumbnailDocument
 * exists only with a usable page, which is why its methods use the page pointer unchecked.
 */
#include "shell/thumbnail/draw/thumbnaildraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/api/fpdf_render.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/forms/cpdfxfa_page.h"

namespace {

std::once_flag g_engineOnce;

// Lets Render leave at any return without leaking the engine's bitmap.
struct BitmapDeleter {
    void operator()(void* bitmap) const { FPDFBitmap_Destroy(static_cast<FPDF_BITMAP>(bitmap)); }
};
using BitmapPtr = std::unique_ptr<std::remove_pointer<FPDF_BITMAP>::type, BitmapDeleter>;

// The scale factor of both size rules, in single precision.
float FitFactor(int width, int height, unsigned cx) {
    // Divides by both sides, so callers rule out zero first. For 512 x 1024 and cx 256 the factors
    // are 0.25 by height and 0.5 by width; the smaller keeps both sides within cx.
    const float byHeight = float(cx) / float(height);
    const float byWidth = float(cx) / float(width);
    return std::min(byHeight, byWidth);
}

}  // namespace

void InitThumbnailEngine(void* moduleHandle) {
    // Later calls do nothing, and their handle is ignored; a thread arriving during the first call
    // waits until it has finished.
    std::call_once(g_engineOnce, [moduleHandle] { FPDF_InitLibrary(moduleHandle); });
}

int ThumbnailPoints(double points) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(points > 0))
        return 0;
    // Converting a double beyond int's range is undefined, so the value is capped first.
    if (points > 1e9)
        return 1000000000;
    return int(points + 0.5);
}

ThumbnailSize ProviderThumbnailSize(int width, int height, unsigned cx) {
    if (width == int(cx) || height == int(cx) || width <= 0 || height <= 0)
        return {width, height};
    // Truncation can leave a side at 0: 1024 x 2 with cx 256 has factor 0.25 and gives 256 x 0.
    // Callers must check for that.
    const float factor = FitFactor(width, height, cx);
    return {int(float(width) * factor), int(float(height) * factor)};
}

ThumbnailSize FittedThumbnailSize(int width, int height, unsigned size) {
    if (width <= 0 || height <= 0 || size == 0)
        return {0, 0};
    const float factor = FitFactor(width, height, size);
    const int limit = int(size);
    ThumbnailSize result{int(float(width) * factor), int(float(height) * factor)};
    // Raises a side truncated to 0, so 1024 x 2 at size 256 gives 256 x 1, and stops rounding from
    // passing the limit. Size 0 was refused above because clamp needs a limit of at least 1.
    result.width = std::clamp(result.width, 1, limit);
    result.height = std::clamp(result.height, 1, limit);
    return result;
}

std::unique_ptr<ThumbnailDocument> ThumbnailDocument::Load(FPDF_FILEACCESS* access, int* loadCode) {
    FPDF_DOCUMENT loaded = FPDF_LoadCustomDocument(access, "");
    if (!loaded) {
        // Read at once, since the engine keeps only its latest error.
        if (loadCode)
            *loadCode = int(FPDF_GetLastError());
        return nullptr;
    }
    std::unique_ptr<ThumbnailDocument> doc(new ThumbnailDocument);
    doc->m_document = std::make_unique<CPDFXFA_Document>(CPDFDocumentFromFPDFDocument(loaded));
    doc->m_document->LoadXFADoc(false);
    doc->m_page = doc->m_document->GetPage(0);
    if (!doc->m_page || !doc->m_page->LoadPDFPage() || !doc->m_page->GetPDFPage()) {
        if (loadCode)
            *loadCode = FPDF_ERR_PAGE;
        return nullptr;
    }
    if (loadCode)
        *loadCode = FPDF_ERR_SUCCESS;
    return doc;
}

// Defined here, where CPDFXFA_Document is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
ThumbnailDocument::~ThumbnailDocument() = default;

double ThumbnailDocument::PageWidth() const {
    return FPDF_GetPageWidth(reinterpret_cast<FPDF_PAGE>(m_page->GetPDFPage()));
}

double ThumbnailDocument::PageHeight() const {
    return FPDF_GetPageHeight(reinterpret_cast<FPDF_PAGE>(m_page->GetPDFPage()));
}

QImage ThumbnailDocument::Render(int width, int height, int renderFlags, bool alpha) const {
    BitmapPtr bitmap(FPDFBitmap_Create(width, height, alpha ? 1 : 0));
    if (!bitmap)
        return QImage();
    // The page paints only its own marks, so the paper has to be laid down first.
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
    FPDF_RenderPageBitmap(bitmap.get(), reinterpret_cast<FPDF_PAGE>(m_page->GetPDFPage()), 0, 0, width, height, 0,
                          renderFlags);
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const auto* buffer = static_cast<const uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get()));
    const int stride = FPDFBitmap_GetStride(bitmap.get());
    // Copied row by row because the engine's stride and QImage's line length may differ. Both
    // image formats use 4 bytes a pixel, so a width of 100 copies 400 bytes from each row.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), buffer + size_t(y) * size_t(stride), size_t(width) * 4);
    return image;
}
