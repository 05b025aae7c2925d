// Common base of the two document kinds behind an FPDF_DOCUMENT handle: the PDF document and
// the XFA wrapper around one. Every C entry accepts either and resolves it to the PDF document.
#pragma once

#include <cstdint>

class CPDF_Document;

class CFPDF_DocHandle {
public:
    enum Kind : uint32_t { kPDFDocument = 0x50444644u, kXFADocument = 0x58464144u };

    explicit CFPDF_DocHandle(Kind kind) : m_HandleKind(kind) {}
    virtual ~CFPDF_DocHandle() = default;
    Kind GetHandleKind() const { return m_HandleKind; }
    // The PDF document behind the handle (itself, or the wrapped one).
    virtual CPDF_Document* GetPDFDocument() = 0;

private:
    Kind m_HandleKind;
};
