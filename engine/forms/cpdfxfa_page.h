// A page of an XFA-capable document: always backed by its PDF page here.
#pragma once

#include <memory>

#include "engine/core/fx_coordinates.h"

class CPDF_Dictionary;
class CPDF_Page;
class CPDFXFA_Document;

class CPDFXFA_Page {
public:
    CPDFXFA_Page(CPDFXFA_Document* doc, int index);
    ~CPDFXFA_Page();
    CPDFXFA_Page(const CPDFXFA_Page&) = delete;
    CPDFXFA_Page& operator=(const CPDFXFA_Page&) = delete;

    // Loads (and parses) the PDF page; false when the index has no page.
    bool LoadPDFPage();
    bool LoadPage() { return LoadPDFPage(); }
    CPDF_Page* GetPDFPage() const { return m_pPDFPage.get(); }
    CPDF_Dictionary* GetPageDict() const;
    CPDFXFA_Document* GetDocument() const { return m_pDocument; }
    // The index at creation (kept when pages move).
    int GetPageIndex() const { return m_Index; }
    int GetPageID() const { return m_Index; }
    float GetPageWidth() const;
    float GetPageHeight() const;
    // Page space to the device rectangle (x, y, w, h) at a rotation of 0–3 quarter turns.
    void GetDisplayMatrix(CFX_Matrix& matrix, int xPos, int yPos, int xSize, int ySize, int rotate) const;

private:
    CPDFXFA_Document* m_pDocument;
    int m_Index;
    std::unique_ptr<CPDF_Page> m_pPDFPage;
};
