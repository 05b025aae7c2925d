// pdfprobe regenerate IN OUT [--password P]: writes every page's content stream anew from the
// page's objects with the page content writer, then saves the file in full. OUT is written only
// when the new file keeps every page and resolves the resources its content uses.
#include <cstdio>
#include <memory>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "engine_ext/fontmatching/fontmatching.h"
#include "engine_ext/fonts/qfontsubset.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_regenerate(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe regenerate IN OUT [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    // The content is written anew: each page that drew something must still draw, not with the
    // same operators.
    CPDF_OutputCheck check(doc);
    check.SetContentRule(CPDF_OutputCheck::kContentRewritten);
    FontSubsetHash subsets;
    int pages = 0;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Dictionary* pageDict = doc->GetPage(i);
        if (!pageDict)
            continue;
        CPDF_Page page(doc, pageDict);
        page.ParseContent();
        PageContentWriter writer(&page, &subsets);
        writer.GenerateContent();
        writer.MarkAnnotations(pageDict);
        writer.MarkAdditionalActions(pageDict);
        ++pages;
    }
    for (QFontSubset* subset : subsets) {
        EmbedTrueTypeFontAsCid(subset, doc);
        delete subset;
    }
    PageContentWriter(doc).MarkCatalog();
    const bool ok = PdfProbeWriteDocument(doc, args[1], FPDFCREATE_OBJECTSTREAM, check);
    FPDF_CloseDocument(handle);
    if (!ok)
        return 1;
    printf("Regenerated %d pages into %s\n", pages, args[1].c_str());
    return 0;
}
