// pdfprobe text FILE --page N [--password P]: the text of page N (1-based) in reading order.
#include <cstdio>
#include <cstdlib>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_text(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    std::string password, pageText;
    bool hasPassword = PdfProbeTakeOption(args, "--password", &password);
    bool hasPage = PdfProbeTakeOption(args, "--page", &pageText);
    int pageNumber = hasPage ? atoi(pageText.c_str()) : 0;
    if (args.size() != 1 || pageNumber < 1) {
        fprintf(stderr, "usage: pdfprobe text FILE --page N [--password P]\n");
        return kPdfProbeUsage;
    }
    FPDF_DOCUMENT handle = FPDF_LoadDocument(args[0].c_str(), hasPassword ? password.c_str() : nullptr);
    if (!handle) {
        unsigned long code = FPDF_GetLastError();
        printf("Load code: %lu (%s)\n", code, PdfProbeLoadCodeText(code));
        return kPdfProbeLoadFailureBase + static_cast<int>(code);
    }
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CPDF_Dictionary* pageDict = doc->GetPage(pageNumber - 1);
    if (!pageDict) {
        fprintf(stderr, "pdfprobe: the document has no page %d (it has %d)\n", pageNumber,
                doc->GetPageCount());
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
