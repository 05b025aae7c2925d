// The built-in redaction area and the hook through which a higher layer replaces it.
#include "pageview/redactionarea.h"

#include <vector>

#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshape.h"

namespace {

RedactionAreaFactory& Factory() {
    static RedactionAreaFactory factory;
    return factory;
}

bool Intersects(const CFX_FloatRect& a, const CFX_FloatRect& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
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
    // position of the item before it.
    int count = 0;
    std::vector<uint32_t> codes;
    std::vector<float> xs;
    for (int i = 0; i < text->CountItems(); ++i) {
        const uint32_t code = text->GetItemCode(i);
        if (code == CPDF_TextObject::kKerningCode)
            continue;
        ++count;
        CFX_FloatRect box = text->GetItemBox(i);
        box.Normalize();
        if (toArea)
            box = toArea->TransformRect(box);
        if (Intersects(box, area))
            continue;
        codes.push_back(code);
        xs.push_back(i > 0 ? text->GetItemPos(i - 1) : 0);
    }
    if (count == 0 || int(codes.size()) == count)
        return RedactionResult::Untouched;
    if (codes.empty() || text->IsVertWriting() || !text->GetVertOffsets().empty())
        return RedactionResult::NothingLeft;
    // The first kept character becomes the origin of the text.
    const float x0 = xs.front();
    for (float& x : xs)
        x -= x0;
    CFX_Matrix matrix = text->GetTextMatrix();
    float ox = x0, oy = 0;
    matrix.TransformPoint(ox, oy);
    text->SetText(int(codes.size()), codes.data(), xs.data());
    // The kept glyphs are written at their own places, so the gap stays and nothing moves.
    text->SetPerCharPlacement(true);
    matrix.e = ox;
    matrix.f = oy;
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
