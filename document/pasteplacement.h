// Where pasted items land on a page and their insertion into the engine page: the arithmetic
// and the engine side of a paste, written once for every page widget. The page view calls these
// and makes its shapes and undo records around them.
//
// View units are points of the page as shown: x to the right and y downwards from the top-left
// of the shown (turned) page box, that is page-widget pixels divided by the zoom.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVector>

#include "document/pagecopyrecord.h"
#include "engine/core/fx_coordinates.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Page;
class QImage;

struct PastePlan {
    QPointF copiedCentre;  // centre of the union of the items' copied bounds
    QPointF target;        // where that centre goes
};

// The union of the records' copied bounds, centred on the mouse: when it then meets the page
// rectangle and the paste goes to the mouse, the items go there; otherwise they keep their
// copied place.
PastePlan PlanPaste(const QVector<PageCopyRecord>& records, const QPointF& mouse, const QRectF& pageRect,
                    bool atMouse);
// Where the item's centre goes: it moves with the group, so the items keep their distances.
QPointF PastedItemCentre(const PageCopyRecord& record, const PastePlan& plan);

// Dots per inch of a pasted image from its horizontal dots per metre, truncated; 72 when that
// gives 1 or less.
int PastedImageDpi(const QImage& image);
// The pasted image's size in points.
QSizeF PastedImageSize(const QImage& image);
// Where a pasted image or text of the size goes, in page-widget pixels (the top-left is this
// minus half the size): the cursor when the item centred on it meets the page, else the page's
// centre.
QPointF PastePosition(const QSizeF& size, const QPointF& cursor, const QSizeF& pageSize, double zoom);

// The engine page's bounds of a page object or annotation rectangle in view units.
QRectF PageRectToView(const CFX_FloatRect& rect, int rotation, const CFX_FloatRect& pageBox);

// Appends a copy of the record's latest pasted object to the page, moved so that the centre of
// its bounds lands on centre (view units); returns its index in the page's object list, or -1.
int InsertPastedObject(CPDF_Page* page, const PageCopyRecord& record, const QPointF& centre, int rotation);
// Adds the record's latest pasted annotation to the page, moved the same way (Rect and every
// point array); a form field gets a name no other field of the document has and joins the
// document's fields. Returns the annotation, or null when there is none to add (also when it
// is already on a page).
CPDF_Dictionary* InsertPastedAnnotation(CPDF_Page* page, CPDF_Document* document, const PageCopyRecord& record,
                                        const QPointF& centre, int rotation);
