// Fixtures for the page tests: documents built through the object model, and a compact text
// dump of page objects that the tables compare against.
#pragma once

#include <memory>
#include <string>

#include "engine/core/fx_string.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "engine/parser/cpdf_syntax_parser.h"

// Builds small PDF documents in memory and renders what the engine makes of them as text that a
// test can compare. PDF source goes through Parse into the one document the fixture holds; Obj and
// Stream file the result under a number the test picks, and Page joins such pieces into a page and
// parses its content before returning it. The dump functions further down print one line per page
// object and call each other to descend into forms. Pointers from Obj and Stream, and the page
// itself, refer to the fixture's document, so the fixture has to outlive them.
class PageFixture {
public:
    PageFixture() { m_Doc.CreateNewDoc(); }
    CPDF_Document* Doc() { return &m_Doc; }

    // Parses `text` as a PDF object and stores it as object `num`; references in the text
    // point into this document.
    CPDF_Object* Obj(FX_DWORD num, const std::string& text) {
        // Ownership moves into the document here, so the object is looked up again by number and
        // the caller gets a borrowed pointer.
        m_Doc.InsertIndirectObject(num, Parse(text));
        return m_Doc.GetIndirectObject(num);
    }
    std::unique_ptr<CPDF_Object> Parse(const std::string& text) {
        CPDF_SyntaxParser parser(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &m_Doc);
        return parser.GetObject();
    }
    CPDF_Stream* Stream(FX_DWORD num, const std::string& dictText, const std::string& data) {
        auto dict = Parse(dictText);
        // release() runs only once the cast is known to be right. When the text is not a
        // dictionary, `dict` still owns what was parsed and frees it, and the stream gets an empty
        // dictionary instead.
        std::unique_ptr<CPDF_Dictionary> d(dict && dict->IsDictionary()
                                               ? static_cast<CPDF_Dictionary*>(dict.release())
                                               : new CPDF_Dictionary);
        // The size is passed with the pointer, so data containing zero bytes arrives whole.
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(data.data()),
                                                    data.size(), std::move(d));
        m_Doc.InsertIndirectObject(num, std::move(stream));
        return m_Doc.GetIndirectObject(num)->AsStream();
    }
    // A page with the given resources and content; the page dictionary is object 1000.
    std::unique_ptr<CPDF_Page> Page(const std::string& resources,
                                    const std::string& content,
                                    const std::string& extra = std::string(),
                                    const CPDF_ParseOptions* options = nullptr) {
        // The content is stored first, under the number that /Contents names below. Objects 1000
        // and 1001 belong to this method, so tests should number their own objects differently,
        // and a second call on the same fixture stores under the same two numbers again.
        Stream(1001, "<<>>", content);
        // `resources` has to be a complete PDF object, because it is pasted in as the value of
        // /Resources, while `extra` is pasted in as further key and value pairs.
        Obj(1000, "<< /Type /Page /MediaBox [0 0 200 100] /Resources " + resources + " /Contents 1001 0 R " +
                      extra + " >>");
        auto page = std::make_unique<CPDF_Page>(&m_Doc, m_Doc.GetIndirectObject(1000)->AsDictionary());
        page->ParseContent(options);
        return page;
    }

private:
    CPDF_Document m_Doc;
};

inline std::string Num(float v) {
    return CFX_ByteString::FormatFloat(v).str();
}

inline std::string MatrixText(const CFX_Matrix& m) {
    return "[" + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " + Num(m.d) + " " + Num(m.e) + " " +
           Num(m.f) + "]";
}

inline std::string RgbText(uint32_t rgb) {
    // Tested before the mask below, which would otherwise turn this value into ffffff and make it
    // look like white.
    if (rgb == 0xFFFFFFFF)
        return "none";
    // Six digits and the terminator take seven bytes; the mask keeps the number to six digits.
    char buf[8];
    snprintf(buf, sizeof(buf), "%06x", rgb & 0xFFFFFF);
    return buf;
}

// Declared ahead because DumpHolder and DumpObject call each other.
std::string DumpObject(const CPDF_PageObject* obj, int depth);

inline std::string DumpHolder(const CPDF_PageObjectHolder* holder, int depth = 0) {
    std::string out;
    for (const auto& obj : *holder->GetPageObjectList())
        out += DumpObject(obj.get(), depth);
    return out;
}

// One line per object:
//   kind [details] m=[matrix] box=[l b r t] fill=rrggbb stroke=rrggbb [clip=paths/texts] [marks=...]
inline std::string DumpObject(const CPDF_PageObject* obj, int depth) {
    std::string line(depth * 2, ' ');
    // Kept apart from `line` because a form's box, clip and marks are still to be added to its own
    // line before the nested lines may follow.
    std::string children;
    switch (obj->GetType()) {
        case CPDF_PageObject::TEXT: {
            auto* t = static_cast<const CPDF_TextObject*>(obj);
            const CPDF_TextStateData* ts = t->m_TextState.GetObject();
            line += "text " + ts->m_FontName.str() + " " + Num(ts->m_FontSize) + " mode" +
                    std::to_string(ts->m_TextMode) + " codes=";
            for (int i = 0; i < t->CountChars(); ++i) {
                uint32_t code;
                float kerning, x, y;
                uint32_t u;
                t->GetCharInfo(i, &code, &kerning, &u, &x, &y);
                // Characters are joined by commas as code@x, so code 66 at x 12 with a kerning of
                // -50 reads 66@12k-50.
                line += (i ? "," : "") + std::to_string(code) + "@" + Num(x);
                if (kerning != 0)
                    line += "k" + Num(kerning);
            }
            line += " m=" + MatrixText(t->GetTextMatrix());
            break;
        }
        case CPDF_PageObject::PATH: {
            auto* p = static_cast<const CPDF_PathObject*>(obj);
            line += "path pts=" + std::to_string(p->m_Path.GetPointCount()) +
                    " fill=" + std::to_string(p->m_FillType) + (p->m_bStroke ? " stroke" : "") +
                    " m=" + MatrixText(p->m_Matrix);
            break;
        }
        case CPDF_PageObject::IMAGE: {
            auto* im = static_cast<const CPDF_ImageObject*>(obj);
            line += "image " + std::to_string(im->m_pImage->GetPixelWidth()) + "x" +
                    std::to_string(im->m_pImage->GetPixelHeight()) +
                    (im->m_pImage->IsInline() ? " inline" : "") + " m=" + MatrixText(im->m_Matrix);
            break;
        }
        case CPDF_PageObject::SHADING: {
            auto* sh = static_cast<const CPDF_ShadingObject*>(obj);
            line += "shading type" + std::to_string(sh->m_pShading->GetShadingType());
            break;
        }
        case CPDF_PageObject::FORM: {
            auto* f = static_cast<const CPDF_FormObject*>(obj);
            line +=
                "form kind" + std::to_string(f->GetDecorationKind()) + " m=" + MatrixText(f->m_FormMatrix);
            // A form object without a loaded form prints just its own line.
            if (f->m_pForm)
                children = DumpHolder(f->m_pForm.get(), depth + 1);
            break;
        }
    }
    CFX_FloatRect box = obj->GetBBox();
    line +=
        " box=[" + Num(box.left) + " " + Num(box.bottom) + " " + Num(box.right) + " " + Num(box.top) + "]";
    // Forms print no colours of their own; the objects inside them do.
    if (!obj->IsForm())
        line += " fill=" + RgbText(obj->m_ColorState.GetFillRGB()) +
                " stroke=" + RgbText(obj->m_ColorState.GetStrokeRGB());
    if (!obj->m_ClipPath.IsNull())
        line += " clip=" + std::to_string(obj->m_ClipPath.GetPathCount()) + "/" +
                std::to_string(obj->m_ClipPath.GetTextCount());
    if (obj->m_ContentMark.CountItems()) {
        line += " marks=";
        for (int i = 0; i < obj->m_ContentMark.CountItems(); ++i) {
            const CPDF_ContentMarkItem& item = obj->m_ContentMark.GetItem(i);
            line += (i ? "," : "") + item.GetName().str();
            // The MCID is added in brackets after the mark's name, and only when the mark has a
            // parameter dictionary holding that key.
            if (item.GetParam() && item.GetParam()->KeyExist("MCID"))
                line += "(" + std::to_string(item.GetParam()->GetIntegerBy("MCID")) + ")";
        }
    }
    return line + "\n" + children;
}
