// The built-in redaction area and the hook through which a higher layer replaces it.
#include "pageview/redactionarea.h"

#include <cmath>
#include <vector>

#include "engine/page/cpdf_pageobject.h"
#include "pageview/rectgeometry.h"
#include "shapes/pdfshape.h"

namespace {

RedactionAreaFactory& Factory() {
    static RedactionAreaFactory factory;
    return factory;
}

// Cuts text only: every other object is reported unchanged and so goes whole.
class TextRedactionArea : public RedactionArea {
public:
    void SetRect(const CFX_FloatRect& r) override {
        area = r;
        area.Normalize();
    }
    RedactionResult Apply(PDFShape* shape) override {
        CPDF_PageObject* object = shape ? shape->GetPageObject() : nullptr;
        if (!object || !object->IsText())
            return RedactionResult::NothingLeft;
        return CutTextUnderArea(static_cast<CPDF_TextObject*>(object), area, nullptr);
    }

private:
    CFX_FloatRect area;
};

}  // namespace

RedactionResult CutTextUnderArea(CPDF_TextObject* text, const CFX_FloatRect& area, const CFX_Matrix* toArea) {
    // The items are walked once (kerning entries skipped): a character's origin is the stored
    // position of the item before it across, and its vertical offset down (vertical writing,
    // or text edited into lines).
    const std::vector<float>& offsets = text->GetVertOffsets();
    int count = 0;
    std::vector<uint32_t> codes, unicodes;
    std::vector<float> xs, ys;
    for (int i = 0; i < text->CountItems(); ++i) {
        const uint32_t code = text->GetItemCode(i);
        if (code == CPDF_TextObject::kKerningCode)
            continue;
        ++count;
        CFX_FloatRect box = text->GetItemBox(i);
        box.Normalize();
        if (toArea)
            box = toArea->TransformRect(box);
        if (FloatRectsOverlap(box, area))
            continue;
        codes.push_back(code);
        unicodes.push_back(text->GetCharUnicode(i));
        xs.push_back(i > 0 ? text->GetItemPos(i - 1) : 0);
        ys.push_back(i > 0 && i < int(offsets.size()) ? offsets[i] : 0);
    }
    if (count == 0 || int(codes.size()) == count)
        return RedactionResult::Untouched;
    if (codes.empty())
        return RedactionResult::NothingLeft;
    // The first kept character becomes the origin of the text.
    const float x0 = xs.front(), y0 = ys.front();
    for (float& x : xs)
        x -= x0;
    for (float& y : ys)
        y -= y0;
    CFX_Matrix matrix = text->GetTextMatrix();
    float ox = x0, oy = y0;
    matrix.TransformPoint(ox, oy);
    matrix.e = ox;
    matrix.f = oy;
    if (text->IsVertWriting() || !offsets.empty()) {
        // Each kept glyph is placed at its own origin, down the column as across the line.
        text->SetTextMatrix(matrix);
        const float xUnit = std::fabs(matrix.GetXUnit()) > 0 ? std::fabs(matrix.GetXUnit()) : 1;
        const float yUnit = std::fabs(matrix.GetYUnit()) > 0 ? std::fabs(matrix.GetYUnit()) : 1;
        for (float& x : xs)
            x *= xUnit;
        for (float& y : ys)
            y *= yUnit;
        text->SetEditedChars(int(codes.size()), codes.data(), xs.data(), ys.data(), unicodes.data());
        return RedactionResult::Cut;
    }
    text->SetText(int(codes.size()), codes.data(), xs.data());
    // The kept glyphs are written at their own places, so the gap stays and nothing moves.
    text->SetPerCharPlacement(true);
    text->SetTextMatrix(matrix);
    return RedactionResult::Cut;
}

void SetRedactionAreaFactory(RedactionAreaFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<RedactionArea> CreateRedactionArea(CPDF_Page* page, CPDF_Document* doc) {
    if (Factory())
        if (std::unique_ptr<RedactionArea> area = Factory()(page, doc))
            return area;
    return std::make_unique<TextRedactionArea>();
}
