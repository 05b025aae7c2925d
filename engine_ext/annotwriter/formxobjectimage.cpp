// A form XObject (a button icon, for example) rendered on its own into an image.
#include <cmath>

#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/render/cfx_fxgedevice.h"
#include "engine/render/cpdf_rendercontext.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

namespace {

// Largest image side in pixels.
constexpr float kMaxImageSide = 16384;

}  // namespace

// Works through a throwaway document: a blank page the size of the form's BBox gets the form as a
// page object, and that page is drawn into a bitmap. A null form, a missing dictionary, an
// unusable box or a failed setup step gives a null image.
QImage RenderFormXObjectToImage(CPDF_Stream* form) {
    CPDF_Dictionary* dict = form ? form->GetDict() : nullptr;
    if (!dict)
        return QImage();
    CFX_FloatRect box = dict->GetRectBy("BBox");
    box.Normalize();
    const float w = box.right - box.left, h = box.top - box.bottom;
    // Written as a negated test so that a NaN side, which fails every comparison, is turned away
    // too. The upper bound also keeps the casts to int in range.
    if (!(w >= 1 && h >= 1 && w <= kMaxImageSide && h <= kMaxImageSide))
        return QImage();
    // Fractions are cut off: a box 20.7 units wide gives an image 20 pixels wide.
    const int width = int(w), height = int(h);

    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* pageDict = PDF_CreateNewPage(&doc, 0, float(width), float(height));
    if (!pageDict)
        return QImage();
    CPDF_Page page(&doc, pageDict);
    page.ParseContent();

    auto object = std::make_unique<CPDF_FormObject>();
    object->DefaultStates();
    object->m_pForm = std::make_shared<CPDF_Form>(&doc, nullptr, form);
    // The form's box is moved onto the page.
    const CFX_Matrix formMatrix = dict->GetMatrixBy("Matrix");
    // A BBox of [10 20 110 70] gives a shift of (-10, -20) and a page of 100 by 50.
    CFX_Matrix matrix(1, 0, 0, 1, -box.left, -box.bottom);
    CFX_Matrix placement = formMatrix;
    // The order matters: the form's own Matrix applies first, then the shift.
    placement.Concat(matrix);
    object->m_FormMatrix = placement;
    object->m_pForm->ParseContent(nullptr, &placement, nullptr, nullptr, 0);
    object->CalcBoundingBox();
    page.GetPageObjectList()->Append(std::move(object));

    CFX_DIBitmap bitmap;
    if (!bitmap.Create(width, height, FXDIB_Argb))
        return QImage();
    // The ground is opaque white, so unpainted parts come out white even though the alpha is kept
    // in the copy below.
    bitmap.Clear(0xFFFFFFFF);
    CFX_FxgeDevice device;
    if (!device.Attach(&bitmap))
        return QImage();
    auto docData = std::make_shared<CPDF_DocRenderData>(&doc);
    CPDF_RenderContext context(&page, docData);
    CPDF_RenderOptions options;
    options.SetFromCallerFlags(0x801);
    CFX_Matrix display;
    page.GetDisplayMatrix(display, 0, 0, width, height, 0);
    context.AppendLayer(&page, display);
    CPDF_ProgressiveRenderer renderer(&context, &device, &options);
    renderer.Start(nullptr);
    return BitmapToQImage(&bitmap, width, height, 0, 0, width, height, true);
}
