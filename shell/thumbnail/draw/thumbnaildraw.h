// The first page of a PDF drawn by the engine for a thumbnail: shared by the thumbnail provider
// library and the pardeel-thumbnailer program.
#pragma once

#include <memory>

#include <QImage>

#include "engine/api/fpdfview.h"

class CPDFXFA_Document;
class CPDFXFA_Page;

// The engine's library set-up, once per process whoever asks first (providers may be created
// on several threads at once).
void InitThumbnailEngine(void* moduleHandle);

struct ThumbnailSize {
    int width = 0;
    int height = 0;
};

// Page sides in points to whole pixels at one pixel per point: halves go up.
int ThumbnailPoints(double points);

// The provider's size rule: the picture is scaled so that its larger side becomes cx (single
// precision, truncated), except when a side already equals cx or a side is 0, when it stays as
// it is.
ThumbnailSize ProviderThumbnailSize(int width, int height, unsigned cx);

// The same arithmetic, always fitted within size x size (no side larger than size, none below
// one pixel).
ThumbnailSize FittedThumbnailSize(int width, int height, unsigned size);

// A document opened for its first page, through a block reader, wrapped as the program wraps
// every document (XFA forms show their PDF pages). Nothing of the document runs: no form
// environment, no scripts.
class ThumbnailDocument {
public:
    // Null when the document does not load or has no first page; loadCode receives the
    // engine's load code (FPDF_ERR_*, FPDF_ERR_PAGE for a missing first page).
    static std::unique_ptr<ThumbnailDocument> Load(FPDF_FILEACCESS* access, int* loadCode);
    ~ThumbnailDocument();

    // The first page's size in points (crop box, page rotation applied).
    double PageWidth() const;
    double PageHeight() const;

    // The page drawn onto white filling a width x height picture (annotations not drawn);
    // ARGB32 with alpha, RGB32 without. Null when the bitmap cannot be made.
    QImage Render(int width, int height, int renderFlags, bool alpha) const;

private:
    ThumbnailDocument() = default;
    std::unique_ptr<CPDFXFA_Document> m_document;
    CPDFXFA_Page* m_page = nullptr;
};
