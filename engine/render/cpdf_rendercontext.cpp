/*
 * Draws a page and its annotation appearances as a list of layers, and keeps the fonts, decoded
 * images, pattern cells and optional-content contexts that renders of one document share. The
 * entry functions at the end set the clip and options, append the page and then its annotations to
 * the context, and run a progressive renderer over those layers. The renderer remembers its layer
 * and object position, so a paused render goes on where it stopped. A page whose transparency
 * group needs it is drawn on a separate bitmap first and composited once its last object is done.
 * The shared caches sit behind one mutex that is not recursive, so code holding it must not call
 * back into them.
 */
#include "engine/render/cpdf_rendercontext.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cfx_painterdriver.h"
#include "engine/render/cpdf_annotappearance.h"
#include "engine/render/cpdf_renderfont.h"
#include "engine/render/cpdf_renderstatus.h"
#include "engine/render/fx_renderdevice.h"

// ---- Document caches --------------------------------------------------------------------------

CPDF_DocRenderData::CPDF_DocRenderData(CPDF_Document* doc) : m_pDocument(doc) {}

// Defined here because the header only forward-declares CPDF_OCContext, and unique_ptr needs the
// full type to delete it.
CPDF_DocRenderData::~CPDF_DocRenderData() = default;

// Orders by all ten fields. A field left out would make two different cells equal to the map, and
// one would be drawn with the other's pixels.
bool CPDF_DocRenderData::TileKey::operator<(const TileKey& o) const {
    return std::tie(pattern, width, height, colour, overlaps, colorMode, foreColor, backColor, ocContext,
                    printing) < std::tie(o.pattern, o.width, o.height, o.colour, o.overlaps, o.colorMode,
                                         o.foreColor, o.backColor, o.ocContext, o.printing);
}

// A null image means a miss. The result shares its pixels by QImage's reference count, so it stays
// valid after the cache is emptied.
QImage CPDF_DocRenderData::GetTile(const TileKey& key) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Tiles.find(key);
    return it == m_Tiles.end() ? QImage() : it->second;
}

void CPDF_DocRenderData::PutTile(const TileKey& key, const QImage& tile) {
    const size_t bytes = size_t(tile.sizeInBytes());
    std::lock_guard<std::mutex> lock(m_Lock);
    // Refused before anything is dropped, so a cell that can never fit does not empty the cache
    // for nothing.
    if (bytes > m_TileCacheLimit)
        return;
    // With a limit of 64 MB, 60 MB held and a new cell of 8 MB, everything goes and the cache then
    // holds 8 MB.
    if (m_TileBytes + bytes > m_TileCacheLimit) {
        m_Tiles.clear();
        m_TileBytes = 0;
    }
    // Two threads may have rendered the same cell. The replaced one's size is taken off first, so
    // that m_TileBytes stays the sum of the cells held.
    auto it = m_Tiles.find(key);
    if (it != m_Tiles.end())
        m_TileBytes -= size_t(it->second.sizeInBytes());
    m_Tiles[key] = tile;
    m_TileBytes += bytes;
}

// Looks in order at the options' own context, the document's shared one, and last a context made
// here on first use. That last one belongs to this object, so the pointer must not outlive it.
const CPDF_OCContext* CPDF_DocRenderData::GetOCContext(const CPDF_RenderOptions* options) {
    if (options && options->m_pOCContext)
        return options->m_pOCContext;
    if (const CPDF_OCContext* shared = CPDF_GetSharedOCContext(m_pDocument))
        return shared;
    const bool printing = options && options->m_bPrinting;
    std::lock_guard<std::mutex> lock(m_Lock);
    auto& context = printing ? m_pPrintOC : m_pViewOC;
    if (!context)
        context = std::make_unique<CPDF_OCContext>(m_pDocument,
                                                   printing ? CPDF_OCContext::Print : CPDF_OCContext::View);
    return context.get();
}

// Loading happens under the lock, so each dictionary is loaded once, while other threads wait for
// any cache of this object. Whatever Load returns is kept, a null included, and is not tried
// again.
std::shared_ptr<CPDF_RenderFont> CPDF_DocRenderData::GetFont(CPDF_Dictionary* fontDict) {
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Fonts.find(fontDict);
    if (it != m_Fonts.end())
        return it->second;
    auto font = CPDF_RenderFont::Load(m_pDocument, fontDict);
    m_Fonts[fontDict] = font;
    return font;
}

// Looks in the cache, decodes without the lock on a miss, then locks again to store. A failed
// decode is stored too, as a null image of zero bytes, so later calls with the same key return at
// once.
QImage CPDF_DocRenderData::GetImage(const CPDF_Image* image,
                                    const CPDF_Dictionary* resources,
                                    bool* isMask,
                                    int reduceLevel,
                                    int detailSide) {
    // Without reduced decoding each level would give the same pixels, so all of them share the
    // entry of level 0.
    if (!image->CanDecodeReduced())
        reduceLevel = 0;
    // The bound keeps the shift by two below within an int: at most 1 << 22.
    detailSide = std::max(0, std::min(detailSide, 1 << 20));
    // Image objects over the same stream share an entry, while an inline image is known by its own
    // address. The low two bits hold the level and the rest the bound: level 2 with side 500 gives
    // 2000 | 2 = 2002. A level above 3 would run into the bits of the bound.
    const std::pair<const void*, int> key(
        image->IsInline() ? static_cast<const void*>(image) : static_cast<const void*>(image->GetStream()),
        reduceLevel | detailSide << 2);
    {
        // The lock ends with this block, so a slow decode does not hold up threads that want other
        // fonts, tiles or images.
        std::lock_guard<std::mutex> lock(m_Lock);
        auto it = m_Images.find(key);
        if (it != m_Images.end()) {
            *isMask = it->second.mask;
            return it->second.image;
        }
    }
    CPDF_ImageLoadResult result;
    QImage out;
    bool mask = false;
    if (image->LoadDIBSource(&result, resources, true, -1, reduceLevel, detailSide) && result.m_pBitmap) {
        const CFX_DIBitmap* bmp = result.m_pBitmap.get();
        const int w = bmp->GetWidth(), h = bmp->GetHeight();
        if (result.m_bImageMask || bmp->GetFormat() == FXDIB_1bppMask) {
            mask = true;
            out = QImage(w, h, QImage::Format_Alpha8);
            if (!out.isNull()) {
                // Masks come with one bit or one byte per pixel. Both are written row by row
                // because QImage pads its rows to four bytes: a mask 10 pixels wide has rows of
                // 12.
                const bool oneBit = bmp->GetFormat() == FXDIB_1bppMask;
                // Each byte of a 1-bit mask gives eight alpha bytes.
                const FX_BitExpansion expand = oneBit ? FX_MakeBitExpansion(0, 255) : FX_BitExpansion{};
                for (int y = 0; y < h; ++y) {
                    const uint8_t* src = bmp->GetScanline(y);
                    uchar* dst = out.scanLine(y);
                    if (oneBit)
                        FX_ExpandBitRow(src, w, expand, dst);
                    else
                        memcpy(dst, src, size_t(w));
                }
            }
        } else if (bmp->GetFormat() == FXDIB_Rgb32 && bmp->GetPitch() % 4 == 0) {
            // The loader's pixels become the image as they are (B, G, R, 255 in memory, as
            // QImage keeps them); a mask goes into their alpha bytes. The image owns the bitmap.
            CFX_DIBitmap* pixels = result.m_pBitmap.release();
            if (const CFX_DIBitmap* m = result.m_pMask.get()) {
                const int mw = m->GetWidth(), mh = m->GetHeight();
                const bool oneBit = m->GetFormat() == FXDIB_1bppMask;
                // The mask column for each image column is worked out once instead of in every
                // row. An image 4 wide with a mask 2 wide gives 0, 0, 1, 1. The 64-bit product
                // keeps large sizes from overflowing.
                std::vector<int> columns(static_cast<size_t>(w));
                for (int x = 0; x < w; ++x)
                    columns[size_t(x)] = int(int64_t(x) * mw / w);
                for (int y = 0; y < h; ++y) {
                    uint8_t* dst = pixels->GetScanline(y);
                    const uint8_t* src = m->GetScanline(int(int64_t(y) * mh / h));
                    for (int x = 0; x < w; ++x) {
                        const int mx = columns[size_t(x)];
                        // Only the fourth byte, the alpha, is written. One-bit masks have their
                        // leftmost pixel in the high bit: column 10 is byte 1, shifted right by 5.
                        dst[size_t(x) * 4 + 3] = oneBit ? (((src[mx >> 3] >> (7 - (mx & 7))) & 1) ? 255 : 0) : src[mx];
                    }
                }
            }
            // The image uses the bitmap's buffer without copying. The cleanup function deletes the
            // bitmap when the last QImage sharing these pixels goes, which may be long after the
            // cache has dropped its entry.
            out = QImage(pixels->GetBuffer(), w, h, pixels->GetPitch(),
                         result.m_pMask ? QImage::Format_ARGB32 : QImage::Format_RGB32,
                         [](void* bitmap) { delete static_cast<CFX_DIBitmap*>(bitmap); }, pixels);
            // A null image never runs the cleanup function, so the bitmap is freed here.
            if (out.isNull())
                delete pixels;
        } else {
            // Other formats, and rows whose pitch is not a multiple of four, are copied pixel by
            // pixel into a new image.
            out = QImage(w, h, result.m_pMask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (!out.isNull()) {
                for (int y = 0; y < h; ++y) {
                    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
                    // Both 32-bit formats are read directly and made opaque, so alpha in the
                    // source pixels is dropped; transparency comes only from the separate mask
                    // below.
                    if (bmp->GetFormat() == FXDIB_Rgb32 || bmp->GetFormat() == FXDIB_Argb) {
                        const uint32_t* src = reinterpret_cast<const uint32_t*>(bmp->GetScanline(y));
                        for (int x = 0; x < w; ++x)
                            dst[x] = src[x] | 0xFF000000;
                    } else {
                        for (int x = 0; x < w; ++x)
                            dst[x] = bmp->GetPixel(x, y) | 0xFF000000;
                    }
                }
                if (const CFX_DIBitmap* m = result.m_pMask.get()) {
                    // The mask may have another size: sample it by nearest neighbour.
                    // The loader has already removed any /Matte from the colours.
                    const int mw = m->GetWidth(), mh = m->GetHeight();
                    for (int y = 0; y < h; ++y) {
                        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
                        const uint8_t* src = m->GetScanline(int(int64_t(y) * mh / h));
                        for (int x = 0; x < w; ++x) {
                            int mx = int(int64_t(x) * mw / w);
                            int a = m->GetFormat() == FXDIB_1bppMask ? (((src[mx >> 3] >> (7 - (mx & 7))) & 1) ? 255 : 0)
                                                                     : src[mx];
                            // The colours stay as they are, since ARGB32 holds them without
                            // premultiplying.
                            dst[x] = (dst[x] & 0xFFFFFF) | (uint32_t(a) << 24);
                        }
                    }
                }
            }
        }
    }
    *isMask = mask;
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t bytes = size_t(out.sizeInBytes());
    // The cache is emptied whole, not entry by entry. Images already handed out keep their pixels
    // through QImage's sharing.
    if (m_ImageBytes + bytes > m_ImageCacheLimit) {
        m_Images.clear();
        m_ImageBytes = 0;
    }
    // An image larger than the whole limit is still returned, but each later call decodes it
    // again.
    if (bytes <= m_ImageCacheLimit) {
        m_Images[key] = ImageEntry{out, mask};
        m_ImageBytes += bytes;
    }
    return out;
}

// ---- Context ----------------------------------------------------------------------------------

CPDF_RenderContext::CPDF_RenderContext(CPDF_Page* page, std::shared_ptr<CPDF_DocRenderData> docData)
    : m_pPage(page), m_pDocument(page ? page->GetDocument() : nullptr), m_pDocData(std::move(docData)) {
    if (!m_pDocData)
        m_pDocData = std::make_shared<CPDF_DocRenderData>(m_pDocument);
}

// With no page set, no layer can match GetPage(), so everything drawn through such a context goes
// straight to the device without a group layer.
CPDF_RenderContext::CPDF_RenderContext(CPDF_Document* doc, std::shared_ptr<CPDF_DocRenderData> docData)
    : m_pDocument(doc), m_pDocData(std::move(docData)) {
    if (!m_pDocData)
        m_pDocData = std::make_shared<CPDF_DocRenderData>(m_pDocument);
}

CPDF_RenderContext::~CPDF_RenderContext() = default;

// Layers are drawn in the order they are added. The holder is not owned and must live until the
// render ends; null is dropped here because the renderer uses holders unchecked.
void CPDF_RenderContext::AppendLayer(CPDF_PageObjectHolder* holder, const CFX_Matrix& objectToDevice) {
    if (holder)
        m_Layers.push_back(Layer{holder, objectToDevice});
}

// With no pause given, Start returns only when the render is done or has failed, so the renderer
// can be a local.
void CPDF_RenderContext::Render(CFX_RenderDevice* device, const CPDF_RenderOptions* options) {
    CPDF_ProgressiveRenderer renderer(this, device, options);
    renderer.Start(nullptr);
}

// ---- Progressive renderer ---------------------------------------------------------------------

CPDF_ProgressiveRenderer::CPDF_ProgressiveRenderer(CPDF_RenderContext* context, CFX_RenderDevice* device,
                                                   const CPDF_RenderOptions* options)
    : m_pContext(context), m_pDevice(device), m_pOptions(options) {}

CPDF_ProgressiveRenderer::~CPDF_ProgressiveRenderer() = default;

// Works once, from Ready. Later calls change nothing, and a missing context or device turns Ready
// into Failed.
void CPDF_ProgressiveRenderer::Start(IFX_Pause* pause) {
    if (!m_pContext || !m_pDevice || m_Status != Ready) {
        if (m_Status == Ready)
            m_Status = Failed;
        return;
    }
    // Static because the renderer keeps the pointer across pauses.
    static const CPDF_RenderOptions kDefaultOptions;
    if (!m_pOptions)
        m_pOptions = &kDefaultOptions;
    m_Status = ToBeContinued;
    m_LayerIndex = 0;
    m_ObjectIndex = 0;
    Continue(pause);
}

// Resumes from m_LayerIndex and m_ObjectIndex. An m_pStatus that is still set means the current
// layer was interrupted, so its matrix and group bitmap are kept and not set up again.
void CPDF_ProgressiveRenderer::Continue(IFX_Pause* pause) {
    if (m_Status != ToBeContinued)
        return;
    const auto& layers = m_pContext->GetLayers();
    int sinceCheck = 0;
    while (m_LayerIndex < layers.size()) {
        const auto& layer = layers[m_LayerIndex];
        if (!m_pStatus) {
            // Set before BeginGroupLayer, which may shift it to the layer's origin; the root
            // matrix and every object of the layer then use the shifted one.
            m_LayerMatrix = layer.matrix;
            CFX_RenderDevice* target = BeginGroupLayer(layer) ? m_pGroupDevice.get() : m_pDevice;
            m_pStatus = std::make_unique<CPDF_RenderStatus>(m_pContext->GetDocData(), target, m_pOptions);
            m_pStatus->m_RootMatrix = m_LayerMatrix;
            m_pStatus->BeginList();
        }
        const CPDF_PageObjectList* list = layer.holder->GetPageObjectList();
        while (m_ObjectIndex < list->GetCount()) {
            if (!m_pStatus->RenderObject(list->GetObjectAt(m_ObjectIndex), m_LayerMatrix)) {
                // The status goes before the group device it draws on, and that device before its
                // bitmap. A group that failed midway is dropped without reaching the device.
                m_pStatus.reset();
                m_pGroupDevice.reset();
                m_pGroupBitmap.reset();
                m_Status = Failed;
                return;
            }
            ++m_ObjectIndex;
            // The index has already moved on, so a resumed render does not draw this object twice.
            // The pause is asked after every eighth object; the count runs on across layers and
            // starts afresh in each Continue.
            if (pause && ++sinceCheck >= 8) {
                sinceCheck = 0;
                if (pause->NeedToPauseNow())
                    return;
            }
        }
        // Ended before EndGroupLayer, which destroys the device the status may be drawing on.
        m_pStatus.reset();
        EndGroupLayer();
        ++m_LayerIndex;
        m_ObjectIndex = 0;
    }
    m_Status = Done;
}

namespace {

// True when every object, inside forms too, paints with the Normal blend mode. Normal
// compositing is associative, so such a page group drawn straight onto the paper gives the
// pixels of the group drawn apart and composited afterwards, without a page-sized layer.
bool PaintsOnlyNormal(const CPDF_PageObjectHolder* holder, int depth) {
    // Ends the recursion for forms nested too deeply or containing themselves. False is the
    // careful answer, as it leads to a separate layer.
    if (depth > 32)
        return false;
    const CPDF_PageObjectList* list = holder->GetPageObjectList();
    for (int i = 0; i < list->GetCount(); ++i) {
        const CPDF_PageObject* obj = list->GetObjectAt(i);
        if (obj->m_GeneralState.GetBlendType() != FXDIB_BLEND_NORMAL)
            return false;
        if (obj->IsForm()) {
            const auto* form = static_cast<const CPDF_FormObject*>(obj);
            if (form->m_pForm && !PaintsOnlyNormal(form->m_pForm.get(), depth + 1))
                return false;
        }
    }
    return true;
}

// The smallest rectangle holding every pixel of the ARGB32 image that is not fully transparent;
// empty when none is.
QRect PaintedArea(const QImage& image) {
    // Finds the top and bottom rows first, so that only the rows between them are searched for the
    // left and right edges.
    const int w = image.width(), h = image.height();
    auto alphaAt = [&](int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]); };
    auto rowPaints = [&](int y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (qAlpha(line[x]))
                return true;
        return false;
    };
    int top = 0;
    while (top < h && !rowPaints(top))
        ++top;
    if (top == h)
        return QRect();
    int bottom = h - 1;
    while (bottom > top && !rowPaints(bottom))
        --bottom;
    // Each row is searched only outside the span found so far. After a row painted from 10 to 20,
    // the next looks at columns 0 to 9 and from the right edge down to 21.
    int left = w, right = -1;
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < left; ++x)
            if (alphaAt(x, y)) {
                left = x;
                break;
            }
        for (int x = w - 1; x > right; --x)
            if (alphaAt(x, y)) {
                right = x;
                break;
            }
    }
    // The two-point QRect includes both corners. The top row is known to paint, so left and right
    // have been set by now.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Returns true when the layer is to be drawn on the group bitmap. On false nothing has changed,
// and the caller draws straight onto the device.
bool CPDF_ProgressiveRenderer::BeginGroupLayer(const CPDF_RenderContext::Layer& layer) {
    // Only the context's own page can get a group bitmap; annotation forms, appended as further
    // layers, do not.
    if (layer.holder != m_pContext->GetPage() || !layer.holder->HasTransparencyGroup())
        return false;
    // A knockout group gets its layer even when all is Normal: its objects replace earlier ones
    // instead of compositing over them, so drawing them directly would differ.
    if (!layer.holder->IsKnockoutGroup() && PaintsOnlyNormal(layer.holder, 0))
        return false;
    const FX_RECT& clip = m_pDevice->GetClipBox();
    // EndGroupLayer composites through the painter, so without one the group could not be brought
    // back to the device.
    if (!m_pDevice->GetPainter() || clip.IsEmpty())
        return false;
    auto bitmap = std::make_unique<CFX_DIBitmap>();
    if (!bitmap->Create(clip.Width(), clip.Height(), FXDIB_Argb))
        return false;
    auto device = std::make_unique<CFX_FxgeDevice>();
    if (!device->Attach(bitmap.get()))
        return false;
    // Members are set only once every step has succeeded, so a failure above leaves m_LayerMatrix
    // unshifted for direct drawing.
    m_GroupLeft = clip.left;
    m_GroupTop = clip.top;
    // The bitmap covers just the clip box: with a clip starting at x = 100, device column 130
    // becomes layer column 30.
    m_LayerMatrix.Translate(float(-clip.left), float(-clip.top));
    m_pGroupBitmap = std::move(bitmap);
    m_pGroupDevice = std::move(device);
    return true;
}

// Whether the part of the page group's layer at `drawn` (layer pixels) lies on the page's own
// box, which the page's painters fill with the paper before the page is drawn.
bool CPDF_ProgressiveRenderer::FlattensOntoPaper(const QRect& drawn) const {
    const CPDF_Page* page = m_pContext->GetPage();
    if (!page)
        return false;
    // The page's box on the layer: its matrix without the layer's offset.
    CFX_Matrix pageToLayer = m_LayerMatrix;
    // m_LayerMatrix already carries the shift made in BeginGroupLayer, so the box comes out in
    // layer pixels, the same space as `drawn`.
    const CFX_FloatRect box = pageToLayer.TransformRect(page->GetPageBBox());
    const QRectF onLayer(box.left, box.bottom, box.Width(), box.Height());
    // Half a pixel of slack allows for page edges between pixels: a box ending at 599.6 still
    // holds a rectangle ending at 600.
    return onLayer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(QRectF(drawn));
}

// Does nothing for layers drawn directly, so Continue can call it after each layer.
void CPDF_ProgressiveRenderer::EndGroupLayer() {
    if (!m_pGroupDevice)
        return;
    m_pGroupDevice.reset();
    if (QPainter* painter = m_pDevice->GetPainter(); painter && m_pGroupBitmap) {
        // Wraps the bitmap's memory without copying, so the bitmap must stay until drawing is over
        // and is released last.
        QImage layer(m_pGroupBitmap->GetBuffer(), m_pGroupBitmap->GetWidth(), m_pGroupBitmap->GetHeight(),
                     m_pGroupBitmap->GetPitch(), QImage::Format_ARGB32);
        // Only the part of the layer that paints is drawn, so that a writer encodes no more of the
        // page than the group covers: with a transparent pixel around it where there is one, its
        // edges out on the layer's 16-pixel grid, where a JPEG writer's blocks of the whole layer
        // fall, so that each block it writes holds the pixels it would have held uncut.
        const QRect painted = PaintedArea(layer);
        if (!painted.isEmpty()) {
            // A painted area from column 37 to 90 gives left 36 / 16 * 16 = 32 and right 107 / 16
            // * 16 = 96. Right and bottom are exclusive: of the 2 added, one turns the inclusive
            // edge into an exclusive one and the other is the transparent pixel. At the layer's
            // own edge the limit may fall off the grid.
            const int left = std::max(0, painted.left() - 1) / 16 * 16;
            const int top = std::max(0, painted.top() - 1) / 16 * 16;
            const int right = std::min(layer.width(), (painted.right() + 2 + 15) / 16 * 16);
            const int bottom = std::min(layer.height(), (painted.bottom() + 2 + 15) / 16 * 16);
            const QRect drawn(left, top, right - left, bottom - top);
            if (m_pDevice->GetDeviceClass() == FXDC_PRINTER && FlattensOntoPaper(drawn)) {
                // Over the paper the layer is opaque: a writer then keeps its colours alone,
                // without a mask of its coverage.
                QImage flat(drawn.size(), QImage::Format_RGB32);
                // White stands for the paper, so half-transparent pixels get the colours they
                // would have had on the page.
                flat.fill(Qt::white);
                QPainter onPaper(&flat);
                onPaper.drawImage(QPoint(0, 0), layer, drawn);
                onPaper.end();
                painter->drawImage(QPoint(m_GroupLeft + drawn.left(), m_GroupTop + drawn.top()), flat);
            } else if (drawn == layer.rect()) {
                painter->drawImage(QPoint(m_GroupLeft, m_GroupTop), layer);
            } else {
                painter->drawImage(QPoint(m_GroupLeft + drawn.left(), m_GroupTop + drawn.top()), layer.copy(drawn));
            }
        }
    }
    m_pGroupBitmap.reset();
}

// ---- Annotation appearances -------------------------------------------------------------------

void CPDF_RenderContext::AppendAnnotLayers(CPDF_Page* page, const CFX_Matrix& pageToDevice,
                                           const CPDF_RenderOptions* options, bool showWidgets) {
    if (!page || !page->GetPageDict())
        return;
    const CPDF_Array* annots = page->GetPageDict()->GetArrayBy("Annots");
    if (!annots)
        return;
    const bool printing = options && options->m_bPrinting;
    // The cap bounds the work for a damaged or huge array; entries past the first 10000 are not
    // drawn.
    for (int i = 0; i < annots->GetCount() && i < 10000; ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot)
            continue;
        CFX_ByteString subtype = annot->GetStringBy("Subtype");
        if (subtype == "Popup")
            continue;
        if (subtype == "Widget" && !showWidgets)
            continue;
        if (!CPDF_Annot::IsShownWithFlags(FX_DWORD(annot->GetIntegerBy("F")), printing))
            continue;
        if (const CPDF_Dictionary* oc = annot->GetDictBy("OC")) {
            const CPDF_OCContext* context = m_pDocData->GetOCContext(options);
            if (context && !context->CheckOCGVisible(oc))
                continue;
        }
        CPDF_Stream* ap = CPDF_Annot::GetAnnotAP(annot, CPDF_Annot::Normal, true);
        bool generatedAp = false;
        // An appearance is generated only when there is no AP entry at all. With an AP that yields
        // no normal stream, the annotation is skipped below.
        if (!ap && !annot->KeyExist("AP")) {
            // Drawing annotations saved without an appearance are drawn from their geometry.
            if (auto generated = GenerateAnnotAppearance(annot)) {
                ap = generated.get();
                generatedAp = true;
                // The context takes the stream over because the form made from it uses it until
                // the render ends. Moving the unique_ptr leaves the stream where it is, so `ap`
                // stays valid.
                m_OwnedStreams.push_back(std::move(generated));
            }
        }
        if (!ap || !ap->GetDict())
            continue;
        CFX_Matrix m;
        if (!AnnotAppearanceMatrix(annot, ap, generatedAp, &m))
            continue;
        auto form = std::make_unique<CPDF_Form>(m_pDocument, page->m_pPageResources, ap, page->m_pPageResources);
        CPDF_ParseOptions parse;
        form->ParseContent(nullptr, nullptr, nullptr, &parse, 0);
        // The appearance matrix applies first and the page matrix after it, so the order of this
        // Concat matters.
        m.Concat(pageToDevice);
        // The layer holds a plain pointer; handing the form to m_OwnedHolders next keeps it alive
        // as long as the context.
        AppendLayer(form.get(), m);
        m_OwnedHolders.push_back(std::move(form));
    }
}

// ---- Page render entry ------------------------------------------------------------------------

void FPDF_RenderPage_Retail(void* annotList, CPDF_RenderContext* context, CPDF_Page* page, CFX_RenderDevice* device,
                            int startX, int startY, int sizeX, int sizeY, const FX_RECT& clip, int rotate, int flags,
                            bool restoreAfter, IFX_Pause* pause, uint32_t foreColour, uint32_t backColour) {
    if (!context || !page || !device)
        return;
    CFX_Matrix matrix;
    // Turns the display rectangle and rotation into a matrix, so that both entries share one way
    // of rendering.
    page->GetDisplayMatrix(matrix, startX, startY, sizeX, sizeY, rotate);
    FPDF_RenderPageWithMatrix_Retail(annotList, context, page, device, matrix, clip, flags, pause, foreColour,
                                     backColour);
    (void)restoreAfter;
}

void FPDF_RenderPageWithMatrix_Retail(void* annotList, CPDF_RenderContext* context, CPDF_Page* page,
                                      CFX_RenderDevice* device, const CFX_Matrix& matrix, const FX_RECT& clip,
                                      int flags, IFX_Pause* pause, uint32_t foreColour, uint32_t backColour) {
    if (!context || !page || !device)
        return;
    CPDF_RenderOptions options;
    options.SetFromCallerFlags(flags, foreColour, backColour);
    // Paired with the RestoreState at the end, so the clip set here does not stay on the caller's
    // device. An empty clip leaves the device's present one in force.
    device->SaveState();
    if (clip.left < clip.right && clip.top < clip.bottom)
        device->SetClip_Rect(clip);
    // The page goes first so that annotations are painted over it. Layers add up in the context,
    // so a second call with the same one would draw the earlier layers again.
    context->AppendLayer(page, matrix);
    // annotList is only tested for null; the annotations come from the page's own dictionary. Form
    // widgets are added only with the printing flag.
    if ((flags & FPDF_ANNOT) || annotList)
        context->AppendAnnotLayers(page, matrix, &options, (flags & FPDF_PRINTING) != 0);
    // The renderer and its options live only during this call, so a pause that asks to stop ends
    // the drawing at that object.
    CPDF_ProgressiveRenderer renderer(context, device, &options);
    renderer.Start(pause);
    device->RestoreState(false);
}
