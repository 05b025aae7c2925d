// The cutting under a redaction mark. Applying a page's marks hands every object that a mark
// touches but does not cover whole to a redaction area, which cuts the covered part out of it.
// The image and path cutting belongs to a higher layer, which installs its own area; until it
// does, the page view's built-in area cuts text only.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/fx_coordinates.h"

class CPDF_Document;
class CPDF_Page;
class CPDF_TextObject;
class PDFShape;

// What cutting an object under a mark did to it.
enum class RedactionResult {
    Cut,          // the covered part is gone and the rest stays on the page
    Untouched,    // nothing of the object lies under the area: it stays as it was
    NothingLeft,  // all of it lay under the area: the page view removes it
};

class RedactionArea {
public:
    virtual ~RedactionArea() = default;
    // The area of the next mark, in the page's PDF space (points, y upwards, unrotated); set once
    // per mark, before the objects it touches are applied.
    virtual void SetRect(const CFX_FloatRect& area) = 0;
    // Cuts the area out of the shape's object.
    virtual RedactionResult Apply(PDFShape* shape) = 0;
};

// Makes the area for one apply run over one page; it lives until the run ends.
using RedactionAreaFactory = std::function<std::unique_ptr<RedactionArea>(CPDF_Page* page, CPDF_Document* doc)>;
// Installs the factory of the higher layer; an empty one brings back the built-in text cutter.
void SetRedactionAreaFactory(RedactionAreaFactory factory);
// Removes the characters of a text object whose boxes meet the area (in the space the object
// lies in, mapped to the area's space by toArea when given); the others keep their places.
// Vertical text is cut glyph by glyph as well: the kept glyphs stay where they were shown.
RedactionResult CutTextUnderArea(CPDF_TextObject* text, const CFX_FloatRect& area, const CFX_Matrix* toArea);
// The installed area, or the built-in one that removes the characters under the area from text
// objects and changes nothing else.
std::unique_ptr<RedactionArea> CreateRedactionArea(CPDF_Page* page, CPDF_Document* doc);
