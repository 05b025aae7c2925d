// Decorations on one engine page: where a decoration form object goes, which decorations a
// removal matches, and whether a page holds one; the page view places and finds them here.
#pragma once

#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

#include "model/headerfooter.h"
#include "engine/core/fx_coordinates.h"

class CPDF_FormObject;
class CPDF_Page;
struct DecorationPlacement;

// Places the form object on the page and inserts it, first in the object list when the
// placement says behind the page, else last. Positions are in points from the top left of the
// page as shown. With a point: the box's top left goes there, or its bottom onto the reference
// line when that is not negative. With a placement: rotated by its degrees (counter-clockwise),
// scaled to its percentage of the page (relative scale, or the file scale of a target that is
// not 100), then aligned (0 at the distance from the left or top, 1 centred plus the distance,
// 2 at the distance from the right or bottom). Returns the index of the inserted object, -1
// (and the object stays with the caller) without a page.
int PlaceFormObjectOnPage(CPDF_Page* page, std::unique_ptr<CPDF_FormObject>& form, const QPointF* point,
                          const DecorationPlacement* placement, const QRectF* target, double referenceLine);

// Box position of a decoration on the page as shown: 0-2 header left, centre, right by the
// third of the page width its centre lies in, 3-5 the same for the footer (centre in the lower
// half).
int DecorationBoxPosition(CPDF_Page* page, const CPDF_FormObject* form);

// Whether a removal of (position, key, kind) takes this decoration: its kind is the kind (or
// the kind is 1 and it is a Bates box, 6); with a key, LastModified equals the key without its
// last character and the kind equals that digit; without one, any position for -1, else it sits
// at that box position.
bool DecorationMatches(CPDF_Page* page, const CPDF_FormObject* form, int position, const QString& key, int kind);

// Removes the matching decorations, last first; returns how many went.
int RemovePageDecorations(CPDF_Page* page, int position, const QString& key, int kind);
bool PageHasDecoration(CPDF_Page* page, int kind);

// While it lives, the watermarks of the page whose tag keeps their print position are drawn at
// scale device pixels per point, whatever size the page itself is drawn at (target, in device
// pixels): each is scaled about its centre by scale over the page's scale on each axis, so it
// keeps its size on the sheet and its centre keeps its place on the page. A scale of 0 changes
// nothing. The watermarks get their own matrices back when it goes.
class KeptPrintWatermarks {
public:
    KeptPrintWatermarks(CPDF_Page* page, const QSizeF& target, double scale);
    ~KeptPrintWatermarks();
    KeptPrintWatermarks(const KeptPrintWatermarks&) = delete;
    KeptPrintWatermarks& operator=(const KeptPrintWatermarks&) = delete;
    int Count() const { return saved_.size(); }

private:
    struct Saved {
        CPDF_FormObject* form;
        CFX_Matrix matrix;
    };
    CPDF_Page* page_;
    QList<Saved> saved_;
};

// One applied header and footer definition, or one Bates numbering, read back from a document:
// the definition from its settings document (an entry of kind 1 keeps the boxes without a Bates
// macro, one of kind 6 those with one), its pages ascending without repeats, and the kind.
struct ManageHeaderData {
    headers_and_footers definition;
    QList<int> pages;
    int kind = 0;
};
using HeaderFooterEntries = QMap<QString, ManageHeaderData>;

// The key of an application: its LastModified text and the kind as one digit.
QString DecorationKey(const CPDF_FormObject* form);

// Adds the header, footer and Bates boxes of the page to the entries, keyed by application, with
// pageIndex among the pages of each.
void CollectPageHeaderFooterEntries(CPDF_Page* page, int pageIndex, HeaderFooterEntries& entries);
