// Parses the input as the content stream of a page that has a font, an image and a form to
// name, then extracts the page's text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/api/fpdf_text.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInitEngine();
    const std::string content(reinterpret_cast<const char*>(data), size);
    FuzzPdf pdf;
    // FuzzPdf numbers objects from 1 in call order, so the references written in these
    // dictionaries hold only while the eight calls keep their order; Finish names object 1 as
    // /Root.
    pdf.Add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << "
            "/F1 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R >> /ExtGState << /G1 << /CA 0.5 /ca 0.5 >> >> "
            "/ColorSpace << /CS1 [/ICCBased 8 0 R] >> >> >>");
    // The input becomes object 4, the page's /Contents. AddStream takes /Length from the string's
    // size, so zero bytes in the input stay part of the stream.
    pdf.AddStream("<<", content);
    pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Two by two pixels of 8-bit gray need 4 bytes. The length is passed explicitly because the
    // first byte is zero, where a plain C string would end.
    pdf.AddStream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8",
                  std::string("\x00\x80\xff\x40", 4));
    pdf.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m 10 10 l S");
    pdf.AddStream("<< /N 1 /Alternate /DeviceGray", "");
    const std::string file = pdf.Finish();
    FPDF_DOCUMENT handle = FPDF_LoadMemDocument(file.data(), static_cast<int>(file.size()), nullptr);
    if (!handle)
        return 0;
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    // The page lives only inside this block, so it is destroyed before FPDF_CloseDocument closes
    // the document it was built on.
    if (CPDF_Dictionary* pageDict = doc->GetPage(0)) {
        CPDF_Page page(doc, pageDict);
        page.ParseContent();
    }
    if (FPDF_TEXTPAGE text = FPDFText_LoadPage(handle, 0)) {
        FPDFText_CountChars(text);
        FPDFText_ClosePage(text);
    }
    FPDF_CloseDocument(handle);
    return 0;
}
