// True redaction: the area that the page view hands every object a mark touches. Text loses the
// glyphs under the area, paths the covered part, images have the covered pixels painted over
// (their masks made opaque there), shadings are clipped around the area, and form objects are
// cut child by child on a private copy of their content.
#pragma once

#include <QColor>

#include "engine/core/fx_coordinates.h"
#include "pageview/redactionarea.h"

class CPDF_FormObject;
class CPDF_ImageObject;
class CPDF_PageObject;
class CPDF_PathObject;
class CPDF_ShadingObject;

class ContentRedactionArea : public RedactionArea {
public:
    // The fill colour of covered pixels is the one the user chose for redactions.
    ContentRedactionArea(CPDF_Page* page, CPDF_Document* document);

    void SetRect(const CFX_FloatRect& area) override;
    RedactionResult Apply(PDFShape* shape) override;

    // The object lies in a space that toPage maps to the page (identity on the page itself,
    // a form's placement for its children).
    RedactionResult ApplyToObject(CPDF_PageObject* object, const CFX_Matrix& toPage, PDFShape* shape, int depth);
    RedactionResult RedactPath(CPDF_PathObject* path, const CFX_Matrix& toPage);
    RedactionResult RedactImage(CPDF_ImageObject* image, const CFX_Matrix& toPage, PDFShape* shape);
    RedactionResult RedactShading(CPDF_ShadingObject* shading, const CFX_Matrix& toPage);
    RedactionResult RedactForm(CPDF_FormObject* form, const CFX_Matrix& toPage, int depth);

private:
    CPDF_Document* document_;
    QColor fill_;
    CFX_FloatRect area_;
    CFX_FloatRect pageBox_;
    int rotation_ = 0;
};

// Makes applied marks cut with ContentRedactionArea.
void InstallRedactionArea();
