// A page's shape list as the page view builds it: a shape for each page object, in paint order,
// then one for each annotation of the form layer's view of the page (no popups; replies are
// handed back instead of getting a shape of their own).
#pragma once

#include <QList>

class CFX_FloatRect;
class CPDF_Page;
class CPDFSDK_Annot;
class CPDFSDK_PageView;
class PDFShape;

// True for an annotation that answers another (it names it with "IRT") and is not grouped with it.
bool IsReplyAnnotation(CPDFSDK_Annot* annot);

// Appends the shapes of the page's objects and of the annotations of `view` (none without one)
// to `shapes`, made with the page box, grip size, zoom and rotation given; the replies met are
// hidden in the form layer and appended to `replies`. The caller owns the shapes.
void AppendPageShapes(CPDF_Page* page, CPDFSDK_PageView* view, const CFX_FloatRect* pageBox,
                      unsigned char largeGrips, double zoom, int rotation, QList<PDFShape*>& shapes,
                      QList<CPDFSDK_Annot*>& replies);
