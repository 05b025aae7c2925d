// pdfprobe flatten IN OUT [--password P]: draws every page's form fields into the page content,
// removes the widgets and saves the result in full. OUT is replaced only after a complete write
// that keeps every page and the resources the flattened content uses.
#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_flatten(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe flatten IN OUT [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    const int pages = doc->GetPageCount();
    int widgets = 0;
    {
        CPDF_InterForm form(doc);
        for (int i = 0; i < doc->GetPageCount(); ++i) {
            int n = form.FlattenPage(doc->GetPage(i));
            if (n > 0)
                widgets += n;
        }
    }
    CPDF_OutputCheck check(doc);
    check.ExpectPageCount(pages);
    if (!PdfProbeWriteDocument(doc, args[1], 0, check)) {
        fprintf(stderr, "Flatten failed: %s was not written\n", args[1].c_str());
        FPDF_CloseDocument(handle);
        return 1;
    }
    printf("Flattened %d widgets into %s\n", widgets, args[1].c_str());
    FPDF_CloseDocument(handle);
    return 0;
}
