// pdfprobe formpage IN OUT: makes page 1 of IN into a form XObject of a new document and draws
// it alone on a page of the form's size, then saves the new document in full (the source is
// closed by then). Exit code 3 when page 1 is rotated, which the form does not carry, and 4
// when there is no page 1 or it has no contents.
#include <cstdio>
#include <memory>

#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/writer/formxobjects.h"
#include "tools/pdfprobe/pdfprobe.h"

namespace {

constexpr int kRotatedExitCode = 3;
constexpr int kNoContentsExitCode = 4;

// Whether page 1 of the file opens without a password and carries no rotation.
int CheckSource(const std::string& path) {
    PdfProbeArgs none;
    PdfProbeLoader loader(none);
    FPDF_DOCUMENT handle = loader.Load(path);
    if (!handle)
        return loader.ExitCode();
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CPDF_Dictionary* dict = doc->GetPageCount() > 0 ? doc->GetPage(0) : nullptr;
    int rc = 0;
    if (!dict) {
        fprintf(stderr, "The document has no page 1.\n");
        rc = kNoContentsExitCode;
    } else if (CPDF_Page(doc, dict).GetPageRotation() != 0) {
        fprintf(stderr, "Page 1 is rotated.\n");
        rc = kRotatedExitCode;
    } else if (!dict->GetDirectObjectBy("Contents")) {
        fprintf(stderr, "Page 1 has no contents.\n");
        rc = kNoContentsExitCode;
    }
    FPDF_CloseDocument(handle);
    return rc;
}

}  // namespace

int PdfProbe_formpage(const PdfProbeArgs& args) {
    if (args.size() != 2)
        return PdfProbeUsage("pdfprobe formpage IN OUT");
    if (int rc = CheckSource(args[0]))
        return rc;
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Stream* form = CreateFormXObjectFromPage(&doc, CFX_WideString::FromUTF8(args[0].c_str()), 0);
    if (!form) {
        fprintf(stderr, "Page 1 could not be made into a form (load code %lu).\n", FPDF_GetLastError());
        return 1;
    }
    const CFX_FloatRect box = form->GetDict()->GetRectBy("BBox");
    CPDF_Dictionary* page = PDF_CreateNewPage(&doc, 0, box.Width(), box.Height());
    auto xobjects = std::make_unique<CPDF_Dictionary>();
    xobjects->SetAtReference("P", &doc, form->GetObjNum());
    page->GetDictBy("Resources")->SetAt("XObject", std::move(xobjects));
    static const char kContent[] = "/P Do";
    page->SetAtReference("Contents", &doc,
                         doc.AddIndirectObject(std::make_unique<CPDF_Stream>(
                             reinterpret_cast<const uint8_t*>(kContent), sizeof(kContent) - 1,
                             std::make_unique<CPDF_Dictionary>())));
    if (!PdfProbeWriteDocument(&doc, args[1], 0))
        return 1;
    printf("{\"width\": %g, \"height\": %g}\n", box.Width(), box.Height());
    return 0;
}
