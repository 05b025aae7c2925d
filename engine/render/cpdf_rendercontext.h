// Page rendering: the render context (layers to draw and the caches of one render), the
// progressive renderer that runs it (pausable and cancellable), and the entry that renders
// a page with the options of the caller-side flags.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/render/cpdf_renderoptions.h"

class CFX_RenderDevice;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Image;
class CPDF_OCContext;
class CPDF_Page;
class CPDF_PageObject;
class CPDF_PageObjectHolder;
class CPDF_RenderFont;
class CPDF_Stream;

// Decides whether a render should stop for now.
class IFX_Pause {
public:
    virtual ~IFX_Pause() = default;
    virtual bool NeedToPauseNow() = 0;
};

// Fonts and decoded images shared by the renders of one document (thread-safe).
class CPDF_DocRenderData {
public:
    explicit CPDF_DocRenderData(CPDF_Document* doc);
    ~CPDF_DocRenderData();
    CPDF_Document* GetDocument() const { return m_pDocument; }
    std::shared_ptr<CPDF_RenderFont> GetFont(CPDF_Dictionary* fontDict);
    // Decoded image (ARGB, not premultiplied) with its mask applied; null image when it
    // cannot be decoded. Image masks are returned as alpha only (colour black).
    // reduceLevel (0 to 3): the image may come at 1/2^reduceLevel of its size (DCT decodes so
    // directly, the loader reduces the samples of other filters; JPX stays at full size);
    // each level is cached apart.
    // detailSide bounds the side an image is raised to by a finer soft mask (0: no bound but
    // the loader's); each bound is cached apart.
    QImage GetImage(const CPDF_Image* image, const CPDF_Dictionary* resources, bool* isMask, int reduceLevel = 0,
                    int detailSide = 0);
    void SetImageCacheLimit(size_t bytes) { m_ImageCacheLimit = bytes; }
    // Rendered cells of tiling patterns, by pattern object, cell size in pixels and what else
    // changes the cell's pixels (the colour of an uncoloured pattern, the options). Bounded:
    // the cache empties when a new cell would pass its byte limit.
    struct TileKey {
        const void* pattern;
        int width, height;
        uint32_t colour;
        bool overlaps;
        int colorMode;
        uint32_t foreColor, backColor;
        const void* ocContext;
        bool printing;
        bool operator<(const TileKey& other) const;
    };
    QImage GetTile(const TileKey& key);
    void PutTile(const TileKey& key, const QImage& tile);
    void SetTileCacheLimit(size_t bytes) { m_TileCacheLimit = bytes; }
    // The options' optional-content context, or the document's default one for the options'
    // usage (View, or Print when printing).
    const CPDF_OCContext* GetOCContext(const CPDF_RenderOptions* options);

private:
    CPDF_Document* m_pDocument;
    std::mutex m_Lock;
    std::map<const CPDF_Dictionary*, std::shared_ptr<CPDF_RenderFont>> m_Fonts;
    struct ImageEntry {
        QImage image;
        bool mask = false;
    };
    std::map<std::pair<const void*, int>, ImageEntry> m_Images;
    size_t m_ImageBytes = 0;
    size_t m_ImageCacheLimit = size_t(256) << 20;
    std::map<TileKey, QImage> m_Tiles;
    size_t m_TileBytes = 0;
    size_t m_TileCacheLimit = size_t(64) << 20;
    std::unique_ptr<CPDF_OCContext> m_pViewOC;
    std::unique_ptr<CPDF_OCContext> m_pPrintOC;
};

class CPDF_RenderContext {
public:
    // docData: caches to share with other renders of the document (null: a private one).
    explicit CPDF_RenderContext(CPDF_Page* page, std::shared_ptr<CPDF_DocRenderData> docData = nullptr);
    CPDF_RenderContext(CPDF_Document* doc, std::shared_ptr<CPDF_DocRenderData> docData = nullptr);
    ~CPDF_RenderContext();

    // Adds a page or form to draw with the matrix from its space to device space.
    void AppendLayer(CPDF_PageObjectHolder* holder, const CFX_Matrix& objectToDevice);
    // Renders every layer to completion.
    void Render(CFX_RenderDevice* device, const CPDF_RenderOptions* options);

    // Adds the normal appearances of the page's annotations as layers (after the page):
    // hidden ones never, no-view ones only when printing, unprintable ones not when
    // printing; widgets only with showWidgets.
    void AppendAnnotLayers(CPDF_Page* page, const CFX_Matrix& pageToDevice, const CPDF_RenderOptions* options,
                           bool showWidgets);

    CPDF_Page* GetPage() const { return m_pPage; }
    CPDF_Document* GetDocument() const { return m_pDocument; }
    CPDF_DocRenderData* GetDocData() const { return m_pDocData.get(); }

    struct Layer {
        CPDF_PageObjectHolder* holder;
        CFX_Matrix matrix;
    };
    const std::vector<Layer>& GetLayers() const { return m_Layers; }

private:
    CPDF_Page* m_pPage = nullptr;
    CPDF_Document* m_pDocument = nullptr;
    std::shared_ptr<CPDF_DocRenderData> m_pDocData;
    std::vector<Layer> m_Layers;
    // Appearance streams made for annotations that have none (the forms below use them, so
    // they go last).
    std::vector<std::unique_ptr<CPDF_Stream>> m_OwnedStreams;
    std::vector<std::unique_ptr<CPDF_PageObjectHolder>> m_OwnedHolders;
};

class CPDF_RenderStatus;
class CFX_DIBitmap;

class CPDF_ProgressiveRenderer {
public:
    enum Status { Ready, ToBeContinued, Done, Failed };

    CPDF_ProgressiveRenderer(CPDF_RenderContext* context, CFX_RenderDevice* device, const CPDF_RenderOptions* options);
    ~CPDF_ProgressiveRenderer();

    // Renders until done, or until pause asks to stop (then Continue resumes). Without a
    // pause it runs to completion.
    void Start(IFX_Pause* pause = nullptr);
    void Continue(IFX_Pause* pause = nullptr);
    // Stops the render; later Continue calls do nothing.
    void Cancel() { m_Status = Failed; }
    Status GetStatus() const { return m_Status; }

private:
    CPDF_RenderContext* m_pContext;
    CFX_RenderDevice* m_pDevice;
    const CPDF_RenderOptions* m_pOptions;
    Status m_Status = Ready;
    size_t m_LayerIndex = 0;
    int m_ObjectIndex = 0;
    std::unique_ptr<CPDF_RenderStatus> m_pStatus;
    // A page that is a transparency group is drawn on a transparent layer (its objects blend
    // with an empty backdrop), composited onto the device when the page is done.
    std::unique_ptr<CFX_DIBitmap> m_pGroupBitmap;
    std::unique_ptr<CFX_RenderDevice> m_pGroupDevice;
    int m_GroupLeft = 0;
    int m_GroupTop = 0;
    CFX_Matrix m_LayerMatrix;
    bool BeginGroupLayer(const CPDF_RenderContext::Layer& layer);
    void EndGroupLayer();
    bool FlattensOntoPaper(const QRect& drawn) const;
};

// Renders a page with the annotation, OC and colour handling of the caller-side flags
// onto a device: the display matrix of (startX, startY, sizeX, sizeY, rotate), the clip
// when not empty, colours as 0x00BBGGRR.
void FPDF_RenderPage_Retail(void* annotList, CPDF_RenderContext* context, CPDF_Page* page, CFX_RenderDevice* device,
                            int startX, int startY, int sizeX, int sizeY, const FX_RECT& clip, int rotate, int flags,
                            bool restoreAfter, IFX_Pause* pause, uint32_t foreColour, uint32_t backColour);
// The same with the page-to-device matrix given in place of the display rectangle.
void FPDF_RenderPageWithMatrix_Retail(void* annotList, CPDF_RenderContext* context, CPDF_Page* page,
                                      CFX_RenderDevice* device, const CFX_Matrix& matrix, const FX_RECT& clip,
                                      int flags, IFX_Pause* pause, uint32_t foreColour, uint32_t backColour);
