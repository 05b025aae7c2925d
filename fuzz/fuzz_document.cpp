// Loads a document from the input bytes (parser, repair, cross-reference and object streams,
// security handlers) and walks what a viewer reads first: pages, their boxes and annotations.
#include <cstddef>
#include <cstdint>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_document.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitEngine();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(data, static_cast<int>(size), "");
    if (!handle)
        return 0;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    const int pages = FPDF_GetPageCount(handle);
    for (int i = 0; i < pages && i < 16; ++i) {
        CPDF_Dictionary* page = doc->GetPage(i);
        if (!page)
            continue;
        CPDF_Document::GetInheritedAttribute(page, "MediaBox");
        CPDF_Document::GetInheritedAttribute(page, "Resources");
        if (CPDF_Array* annots = page->GetArrayBy("Annots")) {
            for (int k = 0; k < annots->GetCount() && k < 64; ++k)
                annots->GetDictAt(k);
        }
    }
    doc->GetInfo();
    FPDF_CloseDocument(handle);
    return 0;
}
