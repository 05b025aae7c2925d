// pdfprobe text FILE [--page N] [--password P]: the text of page N (1-based) in reading order, words
// broken by a hyphen at a line end given whole;
// without --page, every page's text in page order, each page ended by a form feed.
#include <algorithm>
#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_text(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    const bool onePage = std::find(args.begin(), args.end(), "--page") != args.end();
    int pageNumber = PdfProbeTakePageNumber(args);
    if (args.size() != 1 || (onePage && pageNumber < 1))
        return PdfProbeUsage("pdfprobe text FILE [--page N] [--password P]");
#ifdef __GLIBC__
    // Every page decodes its content and builds its text in buffers of some hundred kilobytes:
    // keep them in the heap for the next page instead of mapping fresh zeroed memory each time
    // and handing it back at the page's end.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    FPDF_DOCUMENT handle = loader.LoadToRead(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    auto printPage = [doc](CPDF_Dictionary* pageDict) {
        CPDF_Page page(doc, pageDict);
        // Parsed as the text page would parse it, without what only an edit or a render of the
        // page needs (paths, images, the saves and open syntax an edit closes).
        CPDF_ParseOptions options;
        options.m_bSeparateForm = false;
        options.m_bScanContentEnd = false;
        options.m_bTextOnly = true;
        page.ParseContent(&options);
        CPDF_TextPage textPage(&page);
        textPage.ParseTextPage();
        printf("%s\n", textPage.GetReadingText().UTF8Encode().c_str());
    };
    if (onePage) {
        CPDF_Dictionary* pageDict = PdfProbeGetPage(doc, pageNumber);
        if (!pageDict) {
            FPDF_CloseDocument(handle);
            return 1;
        }
        printPage(pageDict);
    } else {
        int failures = 0;
        const int count = doc->GetPageCount();
        for (int index = 0; index < count; ++index) {
            if (CPDF_Dictionary* pageDict = doc->GetPage(index))
                printPage(pageDict);
            else
                ++failures;
            printf("\f");
        }
        if (failures) {
            fprintf(stderr, "pdfprobe: %d page%s could not be read\n", failures, failures == 1 ? "" : "s");
            FPDF_CloseDocument(handle);
            return 1;
        }
    }
    FPDF_CloseDocument(handle);
    return 0;
}
