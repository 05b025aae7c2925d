// The image objects an image pass replaced by new ones, taken out of the document once nothing
// refers to them any more.
#pragma once

#include <QList>
#include <QPair>

#include <functional>

class CPDF_Document;

// Each pair is an image's replaced object number and its soft mask's (-1 or 0: none). An image
// goes when no object of the document refers to it (pages, forms, patterns, annotations,
// whether or not their pages were loaded) and heldElsewhere (when given) says no page outside
// the pass still draws it; its mask goes with it when nothing refers to the mask either.
void DeleteReplacedImages(CPDF_Document* document, const QList<QPair<int, int>>& replaced,
                          const std::function<bool(int objNum)>& heldElsewhere = {});
