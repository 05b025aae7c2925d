// pdfprobe objects FILE --page N [--password P] [--flatten]: the page's objects as JSON (kind,
// matrix, bounds, colours, text codes, clip and marks); form objects list their own objects.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/page/cpdf_pattern.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_objects.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

std::string Num(float v) {
    return CFX_ByteString::FormatFloat(v).str();
}

std::string Quote(const CFX_ByteString& s) {
    std::string out = "\"";
    for (int i = 0; i < s.GetLength(); ++i) {
        // Unsigned on purpose: as a signed char, bytes from 0x80 up would be negative and print as
        // more than four hex digits.
        uint8_t c = s[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Matrix(const CFX_Matrix& m) {
    return "[" + Num(m.a) + "," + Num(m.b) + "," + Num(m.c) + "," + Num(m.d) + "," + Num(m.e) + "," +
           Num(m.f) + "]";
}

std::string Rect(const CFX_FloatRect& r) {
    return "[" + Num(r.left) + "," + Num(r.bottom) + "," + Num(r.right) + "," + Num(r.top) + "]";
}

// Writes null for a missing or null colour, otherwise an object with the colour space family and
// the raw component values. The keys rgb and pattern appear only where they apply.
std::string Colour(const CPDF_Color* colour) {
    if (!colour || colour->IsNull())
        return "null";
    std::string out = "{\"cs\":" + Quote(colour->GetColorSpace()->GetFamilyName()) + ",\"values\":[";
    const auto& values = colour->GetValues();
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + Num(values[i]);
    out += "]";
    int r, g, b;
    // r, g and b are not initialised, so they may be read only when the conversion succeeds;
    // otherwise the rgb key is left out.
    if (colour->GetRGB(r, g, b)) {
        char buf[16];
        snprintf(buf, sizeof(buf), "#%02x%02x%02x", r, g, b);
        out += ",\"rgb\":\"" + std::string(buf) + "\"";
    }
    if (colour->IsPattern())
        out +=
            ",\"pattern\":" +
            std::string(colour->GetPattern()
                            ? (colour->GetPattern()->GetPatternType() == CPDF_Pattern::TILING ? "\"tiling\""
                                                                                              : "\"shading\"")
                            : "null");
    return out + "}";
}

// Declared ahead because Dump and DumpList call each other: a form object lists its own objects
// through DumpList.
std::string Dump(const CPDF_PageObject* obj, int depth);

// Depth sets the indentation only. At depth 0 items are indented by 2 blanks and the closing
// bracket by none; in a form on the page, at depth 1, by 4 and 2.
std::string DumpList(const CPDF_PageObjectHolder* holder, int depth) {
    std::string out = "[";
    // Tracks the first item written, not the first index, because null entries are skipped and a
    // comma chosen by index could then open the list. If it is still true at the end, the list
    // prints as [].
    bool first = true;
    for (const auto& obj : *holder->GetPageObjectList()) {
        if (!obj)
            continue;
        out += (first ? "\n" : ",\n") + std::string(depth * 2 + 2, ' ') + Dump(obj.get(), depth + 1);
        first = false;
    }
    return out + (first ? "]" : "\n" + std::string(depth * 2, ' ') + "]");
}

std::string Dump(const CPDF_PageObject* obj, int depth) {
    // Indexed by the object type, so the order must follow the enum's values; slot 0 is an empty
    // filler.
    static const char* kKinds[] = {"", "text", "path", "image", "shading", "form"};
    std::string out = "{\"kind\":\"" + std::string(kKinds[obj->GetType()]) + "\"";
    switch (obj->GetType()) {
        case CPDF_PageObject::TEXT: {
            auto* text = static_cast<const CPDF_TextObject*>(obj);
            out += ",\"matrix\":" + Matrix(text->GetTextMatrix());
            const CPDF_TextStateData* ts = text->m_TextState.GetObject();
            // The font, size and mode keys are missing when the object has no text state, so a
            // reader of the JSON can't count on them.
            if (ts) {
                out += ",\"font\":" + Quote(ts->m_FontName);
                if (ts->m_pFontDict)
                    out += ",\"basefont\":" + Quote(ts->m_pFontDict->GetStringBy("BaseFont"));
                out += ",\"size\":" + Num(ts->m_FontSize) + ",\"mode\":" + std::to_string(ts->m_TextMode);
            }
            out += ",\"chars\":[";
            for (int i = 0; i < text->CountChars(); ++i) {
                uint32_t code = 0, unicode = 0;
                float kerning = 0, x = 0, y = 0;
                text->GetCharInfo(i, &code, &kerning, &unicode, &x, &y);
                out += (i ? "," : "") + std::string("{\"code\":") + std::to_string(code) + ",\"x\":" + Num(x);
                // A code with no Unicode value yields 0, and the key is then left out. Kerning and
                // y are fetched because the call returns them together, but they are not written.
                if (unicode)
                    out += ",\"unicode\":" + std::to_string(unicode);
                out += "}";
            }
            out += "]";
            break;
        }
        case CPDF_PageObject::PATH: {
            auto* path = static_cast<const CPDF_PathObject*>(obj);
            out += ",\"matrix\":" + Matrix(path->m_Matrix) +
                   ",\"points\":" + std::to_string(path->m_Path.GetPointCount()) +
                   ",\"fill\":" + std::to_string(path->m_FillType) +
                   ",\"stroke\":" + (path->m_bStroke ? "true" : "false");
            if (const CFX_GraphStateData* gs = path->m_GraphState.GetObject())
                out += ",\"lineWidth\":" + Num(gs->m_LineWidth);
            break;
        }
        case CPDF_PageObject::IMAGE: {
            auto* image = static_cast<const CPDF_ImageObject*>(obj);
            out += ",\"matrix\":" + Matrix(image->m_Matrix);
            // An image object without image data still gets its matrix and the common keys below,
            // but no size, inline flag or filter.
            if (image->m_pImage) {
                out += ",\"width\":" + std::to_string(image->m_pImage->GetPixelWidth()) +
                       ",\"height\":" + std::to_string(image->m_pImage->GetPixelHeight()) +
                       ",\"inline\":" + (image->m_pImage->IsInline() ? "true" : "false") +
                       ",\"filter\":" + Quote(image->m_pImage->GetFilterName());
                if (image->m_pImage->IsMask())
                    out += ",\"imageMask\":true";
            }
            break;
        }
        case CPDF_PageObject::SHADING: {
            auto* sh = static_cast<const CPDF_ShadingObject*>(obj);
            out += ",\"matrix\":" + Matrix(sh->m_Matrix);
            if (sh->m_pShading)
                out += ",\"shadingType\":" + std::to_string(sh->m_pShading->GetShadingType());
            break;
        }
        case CPDF_PageObject::FORM: {
            auto* form = static_cast<const CPDF_FormObject*>(obj);
            out += ",\"matrix\":" + Matrix(form->m_FormMatrix) +
                   ",\"decoration\":" + std::to_string(form->GetDecorationKind());
            // Depth is passed on unchanged because DumpList already raised it by one when it
            // called Dump for this object.
            if (form->m_pForm)
                out += ",\"objects\":" + DumpList(form->m_pForm.get(), depth);
            break;
        }
    }
    out += ",\"bbox\":" + Rect(obj->GetBBox());
    // Forms get no colours of their own here; the objects listed inside them carry theirs.
    if (obj->GetType() != CPDF_PageObject::FORM) {
        out += ",\"fillColor\":" + Colour(obj->m_ColorState.GetFillColor());
        out += ",\"strokeColor\":" + Colour(obj->m_ColorState.GetStrokeColor());
    }
    // Values at their defaults are left out to keep the output short. Alpha is written as a pair
    // as soon as either differs from 1: fill 0.5 with stroke 1 gives [0.5,1].
    if (const CPDF_GeneralStateData* g = obj->m_GeneralState.GetObject()) {
        if (g->m_FillAlpha != 1 || g->m_StrokeAlpha != 1)
            out += ",\"alpha\":[" + Num(g->m_FillAlpha) + "," + Num(g->m_StrokeAlpha) + "]";
        if (g->m_BlendType != 0)
            out += ",\"blend\":" + Quote(g->m_BlendMode);
        if (g->m_pSoftMask)
            out += ",\"softMask\":true";
    }
    if (!obj->m_ClipPath.IsNull()) {
        out += ",\"clip\":{\"paths\":" + std::to_string(obj->m_ClipPath.GetPathCount()) +
               ",\"texts\":" + std::to_string(obj->m_ClipPath.GetTextCount()) +
               ",\"box\":" + Rect(obj->m_ClipPath.GetClipBox()) + "}";
    }
    if (obj->m_ContentMark.CountItems()) {
        out += ",\"marks\":[";
        for (int i = 0; i < obj->m_ContentMark.CountItems(); ++i) {
            const CPDF_ContentMarkItem& item = obj->m_ContentMark.GetItem(i);
            out += (i ? "," : "") + std::string("{\"name\":") + Quote(item.GetName());
            if (CPDF_Dictionary* param = item.GetParam()) {
                // Tests for the key, not the value, since 0 is a valid MCID and a missing one
                // would also read as 0.
                if (param->KeyExist("MCID"))
                    out += ",\"mcid\":" + std::to_string(param->GetIntegerBy("MCID"));
                if (!item.GetPropertyName().IsEmpty())
                    out += ",\"property\":" + Quote(item.GetPropertyName());
            }
            out += "}";
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace

int PdfProbe_objects(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string pageText;
    PdfProbeLoader loader(args);
    // Both options are taken out of args before the count is checked, so that only the file name
    // is left and the options may stand anywhere on the command line.
    bool hasPage = PdfProbeTakeOption(args, "--page", &pageText);
    bool flatten = PdfProbeTakeSwitch(args, "--flatten");
    if (args.size() != 1 || !hasPage || pageText.empty())
        return PdfProbeUsage("pdfprobe objects FILE --page N [--password P] [--flatten]");
    char* end = nullptr;
    long pageNumber = strtol(pageText.c_str(), &end, 10);
    // The whole text must be a number: "3x" stops at the x and is rejected, as are 0 and negative
    // numbers. A number too large for long is clamped by strtol and fails the page count test
    // below.
    if (!end || *end || pageNumber < 1) {
        fprintf(stderr, "pdfprobe: page numbers start at 1\n");
        return kPdfProbeUsage;
    }
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    // The upper limit is known only once the file is loaded, so this path has to close the
    // document. The test also keeps the later cast to int in range, as the number is at most an
    // int page count.
    if (pageNumber > doc->GetPageCount()) {
        fprintf(stderr, "pdfprobe: the file has %d pages\n", doc->GetPageCount());
        FPDF_CloseDocument(handle);
        return kPdfProbeUsage;
    }
    CPDF_Page page(doc, doc->GetPage(static_cast<int>(pageNumber - 1)));
    CPDF_ParseOptions options;
    // Must be set before ParseContent, which takes the options. Without --flatten forms stay
    // separate objects and Dump nests their contents.
    options.m_bSeparateForm = !flatten;
    page.ParseContent(&options);
    // The strings behind the c_str() calls are temporaries that live until the printf statement
    // ends, so the pointers must not be stored for later use.
    printf("{\"page\":%ld,\"width\":%s,\"height\":%s,\"rotation\":%d,\"objects\":%s}\n", pageNumber,
           Num(page.GetPageWidth()).c_str(), Num(page.GetPageHeight()).c_str(), page.GetPageRotation(),
           DumpList(&page, 0).c_str());
    FPDF_CloseDocument(handle);
    return 0;
}
