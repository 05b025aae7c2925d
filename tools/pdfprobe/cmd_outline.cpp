// pdfprobe outline FILE [--password P]: the outline tree, one item a line, indented two blanks
// per level: the title, a tab, then "page N" (1-based), "uri U", "action NAME" or "-".
#include <cstdio>

#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_bookmark.h"
#include "engine/parser/cpdf_document.h"
#include "tools/pdfprobe/pdfprobe.h"

int PdfProbe_outline(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    if (args.size() != 1)
        return PdfProbeUsage("pdfprobe outline FILE [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CPDF_BookmarkTree tree(doc);
    for (const CPDF_BookmarkTree::Item& item : tree.GetAllItems()) {
        CFX_ByteString title = item.bookmark.GetTitle().UTF8Encode();
        // One item a line: line breaks in titles are shown as blanks.
        for (FX_STRSIZE i = 0; i < title.GetLength(); ++i) {
            if (title[i] == '\n' || title[i] == '\r')
                title.SetAt(i, ' ');
        }
        std::string target = "-";
        int page = item.bookmark.GetTargetPageIndex(doc);
        CPDF_Action action = item.bookmark.GetAction();
        if (page >= 0)
            target = "page " + std::to_string(page + 1);
        else if (action.GetType() == CPDF_Action::URI)
            target = std::string("uri ") + action.GetURI(doc).c_str();
        else if (action.IsValid())
            target = std::string("action ") + action.GetTypeName().c_str();
        printf("%s%s\t%s\n", std::string(static_cast<size_t>(item.depth) * 2, ' ').c_str(), title.c_str(),
               target.c_str());
    }
    FPDF_CloseDocument(handle);
    return 0;
}
