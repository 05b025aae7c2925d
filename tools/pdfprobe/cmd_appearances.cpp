// pdfprobe appearances IN OUT [--password P]: gives every markup annotation saved without a
// normal appearance the appearance the annotation writer makes for its kind, then saves the
// file in full. Prints one JSON object: the appearances written per subtype and the 1-based
// pages that gained one.
#include <cstdio>
#include <map>
#include <set>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annot/markupappearance.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

bool HasNormalAppearance(CPDF_Dictionary* annot) {
    CPDF_Dictionary* ap = annot->GetDictBy("AP");
    return ap && ap->GetDirectObjectBy("N");
}

}  // namespace

int PdfProbe_appearances(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe appearances IN OUT [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    std::map<std::string, int> written;
    std::set<int> pages;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Dictionary* page = doc->GetPage(i);
        CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
        for (int k = 0; annots && k < annots->GetCount(); ++k) {
            CPDF_Dictionary* annot = annots->GetDictAt(k);
            if (!annot || HasNormalAppearance(annot))
                continue;
            if (GenerateMarkupAppearance(doc, annot)) {
                written[annot->GetNameBy("Subtype").c_str()]++;
                pages.insert(i + 1);
            }
        }
    }
    const bool ok = PdfProbeWriteDocument(doc, args[1], 0);
    FPDF_CloseDocument(handle);
    if (!ok)
        return 1;
    printf("{\"written\": {");
    const char* sep = "";
    for (const auto& entry : written) {
        printf("%s\"%s\": %d", sep, entry.first.c_str(), entry.second);
        sep = ", ";
    }
    printf("}, \"pages\": [");
    sep = "";
    for (int p : pages) {
        printf("%s%d", sep, p);
        sep = ", ";
    }
    printf("]}\n");
    return 0;
}
