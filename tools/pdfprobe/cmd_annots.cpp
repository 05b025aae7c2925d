// pdfprobe annots FILE --page N [--password P]: the annotations of page N (1-based), one a line:
// index, subtype, rectangle, flags, and for links the target page or URI.
#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_annot.h"
#include "engine/doc/cpdf_link.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "tools/pdfprobe/pdfprobe.h"

// Loads the document, walks the annotation list of one page and prints a tab-separated line for
// each entry. Options are taken out of a copy of the arguments first, so what remains must be the
// file name alone. A failed load returns the loader's own exit code, and a page that cannot be
// found returns 1 after the document is closed.
int PdfProbe_annots(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    int pageNumber = PdfProbeTakePageNumber(args);
    if (args.size() != 1 || pageNumber < 1)
        return PdfProbeUsage("pdfprobe annots FILE --page N [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CPDF_Dictionary* page = PdfProbeGetPage(doc, pageNumber);
    if (!page) {
        FPDF_CloseDocument(handle);
        return 1;
    }
    CPDF_AnnotList list(doc, page);
    printf("Annotations: %d\n", list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        CPDF_Annot* annot = list.GetAt(i);
        CFX_FloatRect rect = annot->GetRect();
        printf("%d\t%s\t[%g %g %g %g]\tflags %u", i, annot->GetSubtype().c_str(), rect.left, rect.bottom,
               rect.right, rect.top, annot->GetFlags());
        if (annot->GetSubtype() == "Link") {
            CPDF_Link link(annot->GetAnnotDict());
            CPDF_Dest dest = link.GetDest(doc);
            CPDF_Action action = link.GetAction();
            // The link's own destination wins; a go-to action is looked into only when there is
            // none.
            if (!dest.IsValid() && action.GetType() == CPDF_Action::GoTo)
                dest = action.GetDest(doc);
            // GetPageIndex() counts from 0, so index 2 is printed as page 3.
            if (dest.IsValid())
                printf("\tpage %d", dest.GetPageIndex(doc) + 1);
            else if (action.GetType() == CPDF_Action::URI)
                printf("\turi %s", action.GetURI(doc).c_str());
            else if (action.IsValid())
                printf("\taction %s", action.GetTypeName().c_str());
        }
        CFX_ByteString contents = annot->GetContents().UTF8Encode();
        if (!contents.IsEmpty()) {
            // Line breaks and tabs would split the record, so each becomes a space. Going byte by
            // byte works in UTF-8, where no byte of a multi-byte character has an ASCII value.
            for (FX_STRSIZE k = 0; k < contents.GetLength(); ++k) {
                if (contents[k] == '\n' || contents[k] == '\r' || contents[k] == '\t')
                    contents.SetAt(k, ' ');
            }
            printf("\t\"%s\"", contents.c_str());
        }
        if (annot->GetAPStream(CPDF_Annot::Normal))
            printf("\tAP");
        printf("\n");
    }
    FPDF_CloseDocument(handle);
    return 0;
}
