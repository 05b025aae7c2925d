/*
 * Builds the shape that matches an engine page object, and implements the shape of a form object,
 * which is handled as one unit on the page. LoadChildren copies the form's object pointers into
 * children; CreateChildShape and ConvertToGray work from that list, so they find nothing until it
 * has been loaded. Child shapes are made on demand through the same factory, with the container's
 * own page box, zoom and rotation.
 */
#include "shapes/pdfshapecontainer.h"

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"
#include "shapes/pdfshapeshading.h"
#include "shapes/pdfshapetext.h"

PDFShape* CreatePageObjectShape(CPDF_PageObject* object, const CFX_FloatRect* pageBox, unsigned char largeGrips,
                                double zoom, int rotation) {
    if (!object)
        return nullptr;
    switch (object->GetType()) {
    case CPDF_PageObject::TEXT:
        return new PdfShapeText(object, pageBox, largeGrips, zoom, rotation);
    case CPDF_PageObject::PATH:
        return new PdfShapePath(object, pageBox, largeGrips, zoom, rotation);
    case CPDF_PageObject::IMAGE:
        return new PdfShapeImage(object, pageBox, largeGrips, zoom, rotation);
    case CPDF_PageObject::SHADING:
        return new PdfShapeShading(object, pageBox, largeGrips, zoom, rotation);
    case CPDF_PageObject::FORM:
        return new PDFShape_Container(object, pageBox, largeGrips, zoom, rotation);
    }
    // Reached for an object type with no case above, so callers have to check for null.
    return nullptr;
}

PDFShape_Container::PDFShape_Container(CPDF_PageObject* object, const CFX_FloatRect* box, unsigned char large,
                                       double z, int rot)
    : PDFShape(object, box, large, z, rot) {}

PDFShape_Container::~PDFShape_Container() = default;

CPDF_FormObject* PDFShape_Container::GetFormObject() const {
    return pageObject && pageObject->IsForm() ? static_cast<CPDF_FormObject*>(pageObject) : nullptr;
}

void PDFShape_Container::LoadChildren() {
    children.clear();
    CPDF_FormObject* form = GetFormObject();
    if (!form || !form->m_pForm)
        return;
    // Null entries are skipped, so an index into children can differ from the index in the form.
    // The pointers still belong to the form: load again after its object list changes.
    for (int i = 0; i < form->m_pForm->CountObjects(); ++i)
        if (CPDF_PageObject* child = form->m_pForm->GetObjectAt(i))
            children << child;
}

PDFShape* PDFShape_Container::CreateChildShape(int index) const {
    if (index < 0 || index >= children.size())
        return nullptr;
    return CreatePageObjectShape(children[index], &pageBox, largeGrips, zoom, rotation);
}

void PDFShape_Container::FitToRect(const QRectF& target) {
    if (boundsF.width() <= 0 || boundsF.height() <= 0 || zoom <= 0)
        return;
    // One factor for both axes keeps the proportions, and the target's longer side decides it. A
    // 200 x 100 pixel target at zoom 2 over bounds of 50 x 20 points gives (200 / 2) / 50 = 2.
    const double s = target.width() > target.height() ? (target.width() / zoom) / boundsF.width()
                                                      : (target.height() / zoom) / boundsF.height();
    Scale(s, s);
    if (!initialsName.isEmpty())
        GlobalSettings::SetInitialsSize(GlobalSettings::Instance(), initialsName, boundsF.size());
}

void PDFShape_Container::ConvertToGray(CPDF_ColorSpace* colorSpace) {
    for (int i = 0; i < children.size(); ++i) {
        // The temporary shape lives for one turn of the loop; its colour change stays in the
        // engine object.
        std::unique_ptr<PDFShape> child(CreateChildShape(i));
        if (child)
            child->ConvertToGray(colorSpace);
    }
    // The form's content is written anew from its converted objects when the page is saved.
    if (!children.isEmpty() && colorSpace && colorSpace->GetFamily() == PDFCS_DEVICEGRAY)
        SetFormChanged();
}

bool PDFShape_Container::IsInitials() {
    return !initialsName.isEmpty();
}

QString PDFShape_Container::GetCompoundSettings() const {
    CPDF_FormObject* form = GetFormObject();
    CPDF_Stream* stream = form && form->m_pForm ? form->m_pForm->GetFormStream() : nullptr;
    CPDF_Dictionary* dict = stream ? stream->GetDict() : nullptr;
    CPDF_Dictionary* pieceInfo = dict ? dict->GetDictBy("PieceInfo") : nullptr;
    CPDF_Dictionary* compound = pieceInfo ? pieceInfo->GetDictBy("ADBE_CompoundType") : nullptr;
    CPDF_Stream* settings = compound ? compound->GetStreamBy("DocSettings") : nullptr;
    if (!settings)
        return QString();
    // fromUtf8 copies the bytes, so the returned string outlives acc and its buffer.
    CPDF_StreamAcc acc;
    acc.LoadAllData(settings);
    return QString::fromUtf8(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

void PDFShape_Container::SetFormChanged() {
    if (CPDF_FormObject* form = GetFormObject())
        form->SetFormChanged(true);
}

void PDFShape_Container::ScaleToSize(const QSizeF& size) {
    // The axes scale apart here, unlike in FitToRect: bounds of 100 x 40 asked to become 50 x 40
    // get the factors 0.5 and 1. The check also keeps the divisions away from zero.
    if (boundsF.width() > 0 && boundsF.height() > 0)
        Scale(size.width() / boundsF.width(), size.height() / boundsF.height());
}
