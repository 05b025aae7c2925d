/*
 * Ties a page index of the wrapper document to a parsed PDF page. LoadPDFPage has to succeed
 * before the other methods give real values; until then the size is 0, the dictionary is null and
 * the display matrix is the identity.
 */
#include "engine/forms/cpdfxfa_page.h"

#include "engine/forms/cpdfxfa_document.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_document.h"

CPDFXFA_Page::CPDFXFA_Page(CPDFXFA_Document* doc, int index) : m_pDocument(doc), m_Index(index) {}

CPDFXFA_Page::~CPDFXFA_Page() = default;

// Repeated calls keep the page already parsed, so pointers from GetPDFPage stay valid. On failure
// nothing is stored and a later call can try again.
bool CPDFXFA_Page::LoadPDFPage() {
    if (m_pPDFPage)
        return true;
    CPDF_Document* doc = m_pDocument ? m_pDocument->GetPDFDoc() : nullptr;
    CPDF_Dictionary* dict = doc ? doc->GetPage(m_Index) : nullptr;
    if (!dict)
        return false;
    m_pPDFPage = std::make_unique<CPDF_Page>(doc, dict, true);
    m_pPDFPage->ParseContent();
    return true;
}

CPDF_Dictionary* CPDFXFA_Page::GetPageDict() const {
    return m_pPDFPage ? m_pPDFPage->GetPageDict() : nullptr;
}

float CPDFXFA_Page::GetPageWidth() const {
    return m_pPDFPage ? m_pPDFPage->GetPageWidth() : 0;
}

float CPDFXFA_Page::GetPageHeight() const {
    return m_pPDFPage ? m_pPDFPage->GetPageHeight() : 0;
}

void CPDFXFA_Page::GetDisplayMatrix(CFX_Matrix& matrix, int xPos, int yPos, int xSize, int ySize, int rotate) const {
    if (m_pPDFPage)
        m_pPDFPage->GetDisplayMatrix(matrix, xPos, yPos, xSize, ySize, rotate);
    else
        matrix.SetIdentity();
}
