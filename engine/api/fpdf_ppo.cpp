/*
 * Turns a page range text, or its absence, into a list of source page indices and hands it to the
 * page importer.
 */
#include "engine/api/fpdf_ppo.h"

#include <vector>

#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_pageimport.h"

FPDF_BOOL FPDF_ImportPages(FPDF_DOCUMENT destDoc,
                           FPDF_DOCUMENT srcDoc,
                           FPDF_BYTESTRING pageRange,
                           int index) {
    CPDF_Document* dest = CPDFDocumentFromFPDFDocument(destDoc);
    CPDF_Document* src = CPDFDocumentFromFPDFDocument(srcDoc);
    if (!dest || !src)
        return 0;
    std::vector<int> pages;
    if (pageRange) {
        // The whole range is parsed first, so a bad part stops the call before the target changes.
        if (!PDF_ParsePageRange(pageRange, src->GetPageCount(), &pages))
            return 0;
    } else {
        for (int i = 0; i < src->GetPageCount(); ++i)
            pages.push_back(i);
    }
    return PDF_ImportPages(dest, src, pages, index) ? 1 : 0;
}
