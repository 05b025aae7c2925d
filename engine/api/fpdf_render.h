// C entries for bitmaps and page rendering.
#pragma once

#include <memory>

#include "engine/api/fpdfview.h"

class CFX_DIBitmap;
class CPDF_Page;

// FPDF_BITMAP is a CFX_DIBitmap; FPDF_PAGE is a CPDF_Page.
inline CFX_DIBitmap* CFXBitmapFromFPDFBitmap(FPDF_BITMAP bitmap) {
    return reinterpret_cast<CFX_DIBitmap*>(bitmap);
}
inline CPDF_Page* CPDFPageFromFPDFPage(FPDF_PAGE page) {
    return reinterpret_cast<CPDF_Page*>(page);
}

extern "C" {

// A 2-D transformation (x' = a x + c y + e, y' = b x + d y + f) and a rectangle in device pixels.
typedef struct FS_MATRIX_ {
    float a, b, c, d, e, f;
} FS_MATRIX;
typedef struct FS_RECTF_ {
    float left, top, right, bottom;
} FS_RECTF;

// 32 bpp bitmap: RGB32 without alpha, ARGB with it; null when the size is refused.
FPDF_BITMAP FPDFBitmap_Create(int width, int height, int alpha);
void FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD argb);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
int FPDFBitmap_GetWidth(FPDF_BITMAP bitmap);
int FPDFBitmap_GetHeight(FPDF_BITMAP bitmap);
int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);

// Renders the page into the bitmap at (x, y, w, h) with rotate quarter turns; the whole
// bitmap is the clip, colours are the defaults, annotations drawn with flag FPDF_ANNOT.
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags);
// The same with a device clip rectangle, fore and back colours (0x00BBGGRR) and an
// optional caller-owned annotation list.
void FPDF_RenderPageBitmapEx(void* annotList, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h,
                             int clipLeft, int clipTop, int clipRight, int clipBottom, int rotate, int flags,
                             FPDF_DWORD foreColour, FPDF_DWORD backColour);
// Renders the page at an exact scale: matrix maps the page as displayed (crop box and page
// rotation applied, y down, one unit a point) into the bitmap, so a scale of dpi / 72 draws the
// page at its true size in pixels, partial pixels included. clipping is a device rectangle (null:
// the whole bitmap); annotations are drawn with flag FPDF_ANNOT.
void FPDF_RenderPageBitmapWithMatrix(FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                                     const FS_RECTF* clipping, int flags);
}

class CFX_Matrix;
struct FX_RECT;
// The page-to-device matrix of the matrix entries; false for a null page or matrix or a value
// that is not finite.
bool FPDFPageToDeviceMatrix(const CPDF_Page* page, const FS_MATRIX* matrix, CFX_Matrix* out);
// The pixels of the bitmap that clipping touches (the whole bitmap when it is null).
FX_RECT FPDFDeviceClip(const CFX_DIBitmap* bmp, const FS_RECTF* clipping);

class CPDF_DocRenderData;
// Fonts, images and tiles of the page's document for renders that share them: a page drawn in
// strips, one render after another, loads them once. Null for a null page.
std::shared_ptr<CPDF_DocRenderData> FPDF_PageRenderCaches(FPDF_PAGE page);
// FPDF_RenderPageBitmapWithMatrix with those caches (null: caches of its own, as there).
void FPDF_RenderPageBitmapWithCaches(FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                                     const FS_RECTF* clipping, int flags,
                                     const std::shared_ptr<CPDF_DocRenderData>& caches);
