// pdfprobe find FILE TEXT [--case] [--word] [--password P]: every hit of TEXT, one a line: the
// page (1-based), the character index and the hit's rectangles (left bottom right top).
#include <cstdio>

#include <QString>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/text/cpdf_textpage.h"
#include "engine/text/cpdf_textpagefind.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_find(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    bool matchCase = PdfProbeTakeSwitch(args, "--case");
    bool wholeWord = PdfProbeTakeSwitch(args, "--word");
    if (args.size() != 2 || args[1].empty())
        return PdfProbeUsage("pdfprobe find FILE TEXT [--case] [--word] [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    // The search text is lower-cased here when case does not matter, as the program's callers do.
    QString what = QString::fromUtf8(args[1].c_str());
    if (!matchCase)
        what = what.toLower();
    CFX_WideString needle(what.toStdWString());
    int flags = (matchCase ? FPDFTEXT_MATCHCASE : 0) | (wholeWord ? FPDFTEXT_MATCHWHOLEWORD : 0);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    int hits = 0;
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        CPDF_Page page(doc, doc->GetPage(i));
        CPDF_TextPage textPage(&page);
        textPage.ParseTextPage();
        CPDF_TextPageFind find(&textPage);
        if (!find.FindFirst(needle, flags))
            continue;
        do {
            ++hits;
            printf("page %d\tchar %d", i + 1, find.GetCurOrder());
            for (const CFX_FloatRect& r : find.GetRectArray())
                printf("\t[%.2f %.2f %.2f %.2f]", r.left, r.bottom, r.right, r.top);
            printf("\n");
        } while (find.FindNext());
    }
    printf("Hits: %d\n", hits);
    FPDF_CloseDocument(handle);
    return hits > 0 ? 0 : 1;
}
