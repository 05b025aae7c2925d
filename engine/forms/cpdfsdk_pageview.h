// The form-fill view of one page: its annotations in order, drawing, hit-testing, focus and
// the mouse and key events that reach the form filler.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CFX_RenderDevice;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Page;
class CPDF_Stream;
class CPDFSDK_Annot;
class CPDFSDK_Document;
class CPDFSDK_Widget;

class CPDFSDK_PageView {
public:
    CPDFSDK_PageView(CPDFSDK_Document* doc, CPDF_Page* page);
    ~CPDFSDK_PageView();
    CPDFSDK_PageView(const CPDFSDK_PageView&) = delete;
    CPDFSDK_PageView& operator=(const CPDFSDK_PageView&) = delete;

    CPDFSDK_Document* GetSDKDocument() const { return m_pSDKDoc; }
    CPDF_Page* GetPDFPage() const { return m_pPage; }
    int GetPageIndex() const;

    // Rebuilds the list from /Annots; appearance generation is off meanwhile. On pages of a
    // static XFA document every widget gets the xfaDoubled flag.
    void LoadPageViewAnnotations();
    int CountAnnots() const { return static_cast<int>(m_Annots.size()); }
    CPDFSDK_Annot* GetAnnot(int index) const;
    CPDFSDK_Annot* GetAnnotByDict(const CPDF_Dictionary* dict) const;
    // Appends the dictionary to /Annots and makes its annotation; null on failure.
    CPDFSDK_Annot* AddAnnot(CPDF_Dictionary* annotDict);
    // Removes it from /Annots, from /AcroForm /Fields and from the document, and frees it.
    bool DeleteAnnot(CPDFSDK_Annot* annot);

    // The topmost shown widget at a page point.
    CPDFSDK_Widget* GetFXWidgetAtPoint(float x, float y) const;
    CPDFSDK_Annot* GetFocusAnnot() const;
    bool SetFocusAnnot(CPDFSDK_Annot* annot, int flags = 0);
    bool KillFocusAnnot(int flags = 0);

    // A form XObject of the document made from an image file (or page 1 of a PDF file) by the
    // installed maker, for a push button's icon; null without a maker or when the file gives
    // nothing.
    CPDF_Stream* AddImageFormXObject(const CFX_WideString& path);
    using ImageFormMaker = CPDF_Stream* (*)(CPDF_Document* document, const CFX_WideString& path, int pageIndex);
    static void SetImageFormMaker(ImageFormMaker maker);

    // Draws the annotations (only widgets with widgetsOnly) with the page-to-device matrix.
    // An annotation without /AP gets a generated appearance first, unless it is read-only
    // (then it is not drawn).
    void PageView_OnDraw(CFX_RenderDevice* device, const CFX_Matrix& pageToDevice, bool highlight,
                         const FX_RECT& clip, bool widgetsOnly);

    // Events in page space.
    bool OnLButtonDown(const CFX_PointF& point, int flags);
    bool OnLButtonUp(const CFX_PointF& point, int flags);
    bool OnLButtonDblClk(const CFX_PointF& point, int flags);
    bool OnMouseMove(const CFX_PointF& point, int flags);
    bool OnKeyDown(int keyCode, int flags);
    bool OnKeyUp(int keyCode, int flags);
    bool OnChar(int charCode, int flags);

    // Repaints a page-space rectangle through the host.
    void UpdateRect(const CFX_FloatRect& rect);

private:
    CPDFSDK_Document* m_pSDKDoc;
    CPDF_Page* m_pPage;
    std::vector<std::unique_ptr<CPDFSDK_Annot>> m_Annots;
    CPDFSDK_Annot* m_pCaptured = nullptr;
    CPDFSDK_Annot* m_pHover = nullptr;
};
