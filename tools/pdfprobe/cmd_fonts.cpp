// pdfprobe fonts FILE [--password P]: every font of the document (page resources, forms,
// Type3 glyph resources and annotation appearances), its type, base font, whether it is
// embedded and how it loaded.
#include <cstdio>
#include <vector>

#include "engine/api/fpdfview.h"
#include "engine/font/cpdf_cidfont.h"
#include "engine/font/cpdf_docpagedata.h"
#include "engine/font/cpdf_fontwalk.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

// Text for the status column. kNoFace has no case of its own and falls to the default, so a status
// added to the enum also prints "no face" until it gets a case here.
const char* StatusText(CPDF_Font::LoadStatus status) {
    switch (status) {
        case CPDF_Font::kEmbeddedProgram:
            return "loaded";
        case CPDF_Font::kSubstituted:
            return "substituted";
        case CPDF_Font::kFellBack:
            return "fell back";
        case CPDF_Font::kType3Glyphs:
            return "glyph procedures";
        default:
            return "no face";
    }
}

}  // namespace

int PdfProbe_fonts(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    // The count below must be 1 although the usage allows --password P, so the loader has to be
    // built on this local copy first, with the option out of the list by then.
    PdfProbeLoader loader(args);
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe fonts FILE [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    std::vector<CPDF_Dictionary*> fontDicts = CPDF_CollectDocumentFonts(doc);
    CPDF_DocPageData* data = CPDF_DocPageData::FromDocument(doc);
    // One slot per load status, indexed by the enum value itself, so the values must stay within 0
    // to 4.
    int counts[5] = {0, 0, 0, 0, 0};
    int unusable = 0;
    printf("%-6s %-9s %-40s %-8s %s\n", "object", "type", "base font", "embedded", "status");
    for (CPDF_Dictionary* dict : fontDicts) {
        // Held for one font at a time: the scope ends with each pass, the early continue included,
        // so the lock is released before the document is closed.
        CFX_DocLock lock(doc);
        CPDF_Font* font = data->LoadFont(dict);
        // Without a font object the row is filled from the dictionary. Such entries go to unusable
        // and skip counts, so the six numbers after the total add up to fontDicts.size().
        if (!font) {
            ++unusable;
            printf("%-6u %-9s %-40s %-8s %s\n", dict->GetObjNum(), dict->GetNameBy("Subtype").c_str(),
                   dict->GetNameBy("BaseFont").c_str(), "-", "not a font");
            continue;
        }
        ++counts[font->GetLoadStatus()];
        CFX_ByteString type = font->GetFontTypeName();
        if (font->IsCIDFont()) {
            // Keeps just the last character of the CID subtype: CIDFontType2 adds "/2" to the
            // type.
            const CFX_ByteString& sub = static_cast<CPDF_CIDFont*>(font)->GetCIDSubtype();
            if (!sub.IsEmpty())
                type += "/" + sub.Right(1);
        } else if (font->GetSubtype() == "MMType1") {
            type = "MMType1";
        }
        CFX_ByteString status = StatusText(font->GetLoadStatus());
        if (const CFX_SubstFont* subst = font->GetSubstFont())
            status += " (" + subst->m_FaceName + ")";
        printf("%-6u %-9s %-40s %-8s %s\n", font->GetFontDictObjNum(), type.c_str(),
               font->GetBaseFont().c_str(), font->IsEmbedded() ? "yes" : "no", status.c_str());
    }
    printf("Fonts: %zu, loaded: %d, substituted: %d, fell back: %d, Type3: %d, no face: %d, not a font: %d\n",
           fontDicts.size(), counts[CPDF_Font::kEmbeddedProgram], counts[CPDF_Font::kSubstituted],
           counts[CPDF_Font::kFellBack], counts[CPDF_Font::kType3Glyphs], counts[CPDF_Font::kNoFace],
           unusable);
    FPDF_CloseDocument(handle);
    return 0;
}
