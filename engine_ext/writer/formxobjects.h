// Form XObjects made from an image file or from a page of another PDF file.
#pragma once

#include "engine/core/fx_string.h"

class CPDF_Document;
class CPDF_Stream;

// A form centred on its origin that draws the image file at its pixel size; a file that is
// not an image is tried as a PDF file (CreateFormXObjectFromPage). Null without a document.
CPDF_Stream* CreateFormXObjectFromImage(CPDF_Document* document, const CFX_WideString& path, int pageIndex);
// A form holding page `pageIndex` of the PDF file at path (opened without a password) with
// the page's effective resources copied into the document; its box is the page's box moved
// to 0 0. The page is taken as it shows on screen: its content, then the normal appearances
// of its shown annotations. Null (the load error in FPDF_GetLastError) when the file does not
// load, when the page does not exist, and when neither content nor an appearance draws it.
CPDF_Stream* CreateFormXObjectFromPage(CPDF_Document* document, const CFX_WideString& path, int pageIndex);
// The present local time as a PDF date with the offset in whole hours: "D:YYYYMMDDHHmmSS+HH'00'".
CFX_ByteString CurrentPdfDateForForms();
