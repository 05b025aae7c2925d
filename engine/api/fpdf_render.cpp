/*
 * Draws pages into 32-bit bitmaps and manages those bitmaps behind opaque handles. The render
 * entries all end in RenderWithMatrix: those taking a rectangle and quarter turns get their matrix
 * in RenderToBitmap, those taking an exact matrix get it from FPDFPageToDeviceMatrix and their
 * clip from FPDFDeviceClip. The render context is attached to the page for one render, while
 * caches outlive it only when the caller passes them in.
 */
#include "engine/api/fpdf_render.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"

namespace {

// Key of the render context in a page's private data while it renders.
constexpr uintptr_t kRenderContextKey = 1;

void RenderWithMatrix(void* annotList, CFX_DIBitmap* bmp, CPDF_Page* page, const CFX_Matrix& matrix,
                      const FX_RECT& clip, int flags, uint32_t fore, uint32_t back,
                      std::shared_ptr<CPDF_DocRenderData> caches = nullptr) {
    if (!bmp || !page)
        return;
    // A page that already has its content is not parsed again, so strips of one page share a
    // single parse.
    if (!page->IsParsed())
        page->ParseContent();
    CFX_FxgeDevice device;
    // Attaching comes before the context is allocated, so a failure here leaves nothing to
    // release.
    if (!device.Attach(bmp))
        return;
    auto* context = new CPDF_RenderContext(page, std::move(caches));
    // The page holds untyped data, so the deleter casts the pointer back to its real type. The key
    // is a constant: renders of one page use the same slot, and one must end before the next
    // begins.
    page->SetPrivateData(kRenderContextKey, context,
                         [](void* data) { delete static_cast<CPDF_RenderContext*>(data); });
    FPDF_RenderPageWithMatrix_Retail(annotList, context, page, &device, matrix, clip, flags, nullptr, fore, back);
    page->RemovePrivateData(kRenderContextKey);
}

void RenderToBitmap(void* annotList, CFX_DIBitmap* bmp, CPDF_Page* page, int x, int y, int w, int h,
                    const FX_RECT& clip, int rotate, int flags, uint32_t fore, uint32_t back) {
    if (!bmp || !page)
        return;
    CFX_Matrix matrix;
    page->GetDisplayMatrix(matrix, x, y, w, h, rotate);
    RenderWithMatrix(annotList, bmp, page, matrix, clip, flags, fore, back);
}

}  // namespace

bool FPDFPageToDeviceMatrix(const CPDF_Page* page, const FS_MATRIX* matrix, CFX_Matrix* out) {
    if (!page || !matrix)
        return false;
    // A single NaN or infinity would spread through the concatenated matrix, so it is refused
    // before `out` is written.
    const float values[6] = {matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    // The display matrix at one pixel a point: the page matrix, then y turned down.
    *out = page->GetPageMatrix();
    // With a page height of 792, y 792 becomes 0 and y 0 becomes 792, which puts the top edge on
    // row 0.
    out->Concat(CFX_Matrix(1, 0, 0, -1, 0, page->GetPageHeight()));
    // The caller's matrix comes last and so works on the flipped page: at scale 2, a point 72
    // units below the top lands on row 144.
    out->Concat(CFX_Matrix(matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f));
    return true;
}

// `bmp` must not be null. A null `clipping` means no limit, but one with a non-finite edge gives
// an empty rectangle, for which nothing is drawn.
FX_RECT FPDFDeviceClip(const CFX_DIBitmap* bmp, const FS_RECTF* clipping) {
    FX_RECT whole(0, 0, bmp->GetWidth(), bmp->GetHeight());
    if (!clipping)
        return whole;
    const float edges[4] = {clipping->left, clipping->top, clipping->right, clipping->bottom};
    for (float v : edges)
        if (!std::isfinite(v))
            return FX_RECT(0, 0, 0, 0);
    // Every pixel the rectangle touches, within the bitmap.
    auto clamp = [](float v, int hi) { return int(std::max(0.0f, std::min(float(hi), v))); };
    // Rounding outwards keeps partly covered pixels: in a bitmap 100 wide, 10.4 to 20.2 becomes 10
    // to 21, and a right edge of 250 becomes 100. Clamping happens while the value is still a
    // float, because converting one beyond the int range is undefined.
    FX_RECT clip(clamp(std::floor(clipping->left), whole.right), clamp(std::floor(clipping->top), whole.bottom),
                 clamp(std::ceil(clipping->right), whole.right), clamp(std::ceil(clipping->bottom), whole.bottom));
    return clip;
}

FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha) {
    auto bmp = std::make_unique<CFX_DIBitmap>();
    if (width <= 0 || height <= 0 || !bmp->Create(width, height, alpha ? FXDIB_Argb : FXDIB_Rgb32) ||
        !bmp->GetBuffer())
        return nullptr;
    // Ownership passes to the handle, which the caller ends with FPDFBitmap_Destroy; on the
    // refusals above the unique_ptr frees the object.
    return reinterpret_cast<FPDF_BITMAP>(bmp.release());
}

void FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD argb) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    if (!bmp || width <= 0 || height <= 0)
        return;
    FX_RECT rect(left, top, left + width, top + height);
    // Pixels are written through raw row pointers below, so this cut is what keeps the loops
    // inside the buffer.
    rect.Intersect(FX_RECT(0, 0, bmp->GetWidth(), bmp->GetHeight()));
    if (rect.IsEmpty())
        return;
    const bool alpha = bmp->GetFormat() == FXDIB_Argb;
    for (int yy = rect.top; yy < rect.bottom; ++yy) {
        uint32_t* line = reinterpret_cast<uint32_t*>(bmp->GetScanline(yy));
        // The colour replaces the pixel without blending. A bitmap without alpha gets its top byte
        // set, so 0x00112233 is stored as 0xFF112233.
        for (int xx = rect.left; xx < rect.right; ++xx)
            line[xx] = alpha ? uint32_t(argb) : (uint32_t(argb) | 0xFF000000);
    }
}

void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    return bmp ? bmp->GetBuffer() : nullptr;
}

int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    return bmp ? bmp->GetWidth() : 0;
}

int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    return bmp ? bmp->GetHeight() : 0;
}

int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    return bmp ? bmp->GetPitch() : 0;
}

void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) {
    delete CFXBitmapFromFPDFBitmap(bitmap);
}

void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    // Needed here although RenderToBitmap checks too, since the clip reads the bitmap's size
    // before that call.
    if (!bmp)
        return;
    RenderToBitmap(nullptr, bmp, CPDFPageFromFPDFPage(page), x, y, w, h,
                   FX_RECT(0, 0, bmp->GetWidth(), bmp->GetHeight()), rotate, flags, 0, 0);
}

std::shared_ptr<CPDF_DocRenderData> FPDF_PageRenderCaches(FPDF_PAGE page) {
    CPDF_Page* pdfPage = CPDFPageFromFPDFPage(page);
    // Each call makes a new set, so a caller drawing strips must keep one pointer and pass it to
    // every strip.
    return pdfPage ? std::make_shared<CPDF_DocRenderData>(pdfPage->GetDocument()) : nullptr;
}

void FPDF_RenderPageBitmapWithMatrix(FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                                     const FS_RECTF* clipping, int flags) {
    FPDF_RenderPageBitmapWithCaches(bitmap, page, matrix, clipping, flags, nullptr);
}

void FPDF_RenderPageBitmapWithCaches(FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                                     const FS_RECTF* clipping, int flags,
                                     const std::shared_ptr<CPDF_DocRenderData>& caches) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    CPDF_Page* pdfPage = CPDFPageFromFPDFPage(page);
    CFX_Matrix toDevice;
    // The bitmap is tested first because FPDFDeviceClip reads its size; a null page or matrix is
    // caught by FPDFPageToDeviceMatrix.
    if (!bmp || !FPDFPageToDeviceMatrix(pdfPage, matrix, &toDevice))
        return;
    const FX_RECT clip = FPDFDeviceClip(bmp, clipping);
    if (!clip.IsEmpty())
        RenderWithMatrix(nullptr, bmp, pdfPage, toDevice, clip, flags, 0, 0, caches);
}

void FPDF_RenderPageBitmapEx(void* annotList, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h,
                             int clipLeft, int clipTop, int clipRight, int clipBottom, int rotate, int flags,
                             FPDF_DWORD foreColour, FPDF_DWORD backColour) {
    RenderToBitmap(annotList, CFXBitmapFromFPDFBitmap(bitmap), CPDFPageFromFPDFPage(page), x, y, w, h,
                   FX_RECT(clipLeft, clipTop, clipRight, clipBottom), rotate, flags, uint32_t(foreColour),
                   uint32_t(backColour));
}
