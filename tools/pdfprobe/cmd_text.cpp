// pdfprobe text FILE --page N [--password P]: the text of page N (1-based) in reading order.
#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_text(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    int pageNumber = PdfProbeTakePageNumber(args);
    if (args.size() != 1 || pageNumber < 1)
        return PdfProbeUsage("pdfprobe text FILE --page N [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CPDF_Dictionary* pageDict = PdfProbeGetPage(doc, pageNumber);
    if (!pageDict) {
        FPDF_CloseDocument(handle);
        return 1;
    }
    {
        CPDF_Page page(doc, pageDict);
        CPDF_TextPage textPage(&page);
        textPage.ParseTextPage();
        printf("%s\n", textPage.GetPageText().UTF8Encode().c_str());
    }
    FPDF_CloseDocument(handle);
    return 0;
}
