#include "engine/api/fpdf_render.h"

#include <memory>

#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"

namespace {

// Key of the render context in a page's private data while it renders.
constexpr uintptr_t kRenderContextKey = 1;

void RenderToBitmap(void* annotList, CFX_DIBitmap* bmp, CPDF_Page* page, int x, int y, int w, int h,
                    const FX_RECT& clip, int rotate, int flags, uint32_t fore, uint32_t back) {
    if (!bmp || !page)
        return;
    if (!page->IsParsed())
        page->ParseContent();
    CFX_FxgeDevice device;
    if (!device.Attach(bmp))
        return;
    auto* context = new CPDF_RenderContext(page);
    page->SetPrivateData(kRenderContextKey, context,
                         [](void* data) { delete static_cast<CPDF_RenderContext*>(data); });
    FPDF_RenderPage_Retail(annotList, context, page, &device, x, y, w, h, clip, rotate, flags, true, nullptr, fore,
                           back);
    page->RemovePrivateData(kRenderContextKey);
}

}  // namespace

FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha) {
    auto bmp = std::make_unique<CFX_DIBitmap>();
    if (width <= 0 || height <= 0 || !bmp->Create(width, height, alpha ? FXDIB_Argb : FXDIB_Rgb32) ||
        !bmp->GetBuffer())
        return nullptr;
    return reinterpret_cast<FPDF_BITMAP>(bmp.release());
}

void FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD argb) {
    CFX_DIBitmap* bmp = CFXBitmapFromFPDFBitmap(bitmap);
    if (!bmp || width <= 0 || height <= 0)
        return;
    FX_RECT rect(left, top, left + width, top + height);
    rect.Intersect(FX_RECT(0, 0, bmp->GetWidth(), bmp->GetHeight()));
    if (rect.IsEmpty())
        return;
    const bool alpha = bmp->GetFormat() == FXDIB_Argb;
    for (int yy = rect.top; yy < rect.bottom; ++yy) {
        uint32_t* line = reinterpret_cast<uint32_t*>(bmp->GetScanline(yy));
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
    if (!bmp)
        return;
    RenderToBitmap(nullptr, bmp, CPDFPageFromFPDFPage(page), x, y, w, h,
                   FX_RECT(0, 0, bmp->GetWidth(), bmp->GetHeight()), rotate, flags, 0, 0);
}

void FPDF_RenderPageBitmapEx(void* annotList, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h,
                             int clipLeft, int clipTop, int clipRight, int clipBottom, int rotate, int flags,
                             FPDF_DWORD foreColour, FPDF_DWORD backColour) {
    RenderToBitmap(annotList, CFXBitmapFromFPDFBitmap(bitmap), CPDFPageFromFPDFPage(page), x, y, w, h,
                   FX_RECT(clipLeft, clipTop, clipRight, clipBottom), rotate, flags, uint32_t(foreColour),
                   uint32_t(backColour));
}
