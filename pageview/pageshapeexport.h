// A page's part of the table and Word exports over its shape list, without a page widget: the
// page image and shapes handed to the table job, the text blocks and images written into the
// Word document in reading order. The page view runs them on its widgets' shapes, the model's
// commands on shapes built over its own engine pages.
#pragma once

#include <QList>

class CFX_FloatRect;
class CPDF_Page;
class PDFShape;
class QImage;
class TableDocument;
class WordDocument;
struct TextBlockPageState;

// What the exports read of a page: the engine page (null: a page the engine cannot give), its
// shapes (the text-block shapes of the table export come and go at their end), the page box
// and rotation the shapes were made with, and the page's size in points.
struct PageShapeExportParts {
    CPDF_Page* page = nullptr;
    QList<PDFShape*>* shapes = nullptr;
    const CFX_FloatRect* pageBox = nullptr;
    int rotation = 0;
    double width = 0;
    double height = 0;
};

// The tables the job finds on `image` (the page at 300 dpi) handed to it with the page's shapes,
// the text blocks of `state` built for the time of the call; `index` is the page's position.
void ExportPageShapeTables(TableDocument* job, const QImage& image, const PageShapeExportParts& parts,
                           TextBlockPageState& state, int index);
// The page's text blocks and images written into the Word document; lastPage: no section follows.
void ExportPageShapesToWord(WordDocument* word, const PageShapeExportParts& parts, bool lastPage);
