// The SDK document of a form-fill environment: script switches, page views, the focused
// widget, the interactive form of the layer and the change mark.
#pragma once

#include <map>
#include <memory>

#include "engine/core/fx_string.h"

class CPDF_Document;
class CPDF_OCContext;
class CPDF_Page;
class CFFL_FormFiller;
class CPDFDoc_Environment;
class CPDFSDK_Annot;
class CPDFSDK_InterForm;
class CPDFSDK_PageView;

class CPDFSDK_Document {
public:
    // The two switches lead the members: JavaScript enabled (off at creation) and console
    // output. The host sets both with its form-fill options.
    bool m_bJSEnabled = false;
    bool m_bConsoleOutput = false;

    CPDFSDK_Document(CPDF_Document* doc, CPDFDoc_Environment* env);
    ~CPDFSDK_Document();
    CPDFSDK_Document(const CPDFSDK_Document&) = delete;
    CPDFSDK_Document& operator=(const CPDFSDK_Document&) = delete;

    CPDF_Document* GetPDFDocument() const { return m_pDocument; }
    bool IsLoaded() const { return m_pDocument != nullptr; }
    CPDFDoc_Environment* GetEnv() const { return m_pEnv; }
    CPDFSDK_InterForm* GetInterForm();
    CFFL_FormFiller* GetFormFiller();
    CPDF_OCContext* GetOCContext();
    unsigned GetUserPermissions() const;

    bool IsJavaScriptEnabled() const { return m_bJSEnabled; }
    void SetJavaScriptEnabled(bool on) { m_bJSEnabled = on; }
    bool IsConsoleOutput() const { return m_bConsoleOutput; }
    void SetConsoleOutput(bool on) { m_bConsoleOutput = on; }

    // Runs a script through the action handler (no event, no switch check); the info text.
    CFX_WideString RunScript(const CFX_WideString& script);

    // Page views by engine page; create makes one when missing.
    CPDFSDK_PageView* GetPageView(CPDF_Page* page, bool create = true);
    CPDFSDK_PageView* GetPageViewByIndex(int index);
    void RemovePageView(CPDF_Page* page);
    const std::map<CPDF_Page*, std::unique_ptr<CPDFSDK_PageView>>& GetPageViews() const { return m_PageViews; }

    // Focus. KillFocusAnnot commits the focused field's typing.
    CPDFSDK_Annot* GetFocusAnnot() const { return m_pFocusAnnot; }
    bool SetFocusAnnot(CPDFSDK_Annot* annot, int flags = 0);
    bool KillFocusAnnot(int flags = 0);
    // The annotation is going away.
    void OnAnnotDeleted(CPDFSDK_Annot* annot);

    // Marks the document changed (FFI_OnChange), unless the document refuses changes or a
    // page's widgets are being set up.
    void SetChangeMark();
    // Whether a change was flagged since the last clear (a script's `dirty`).
    bool GetChangeMark() const { return m_bChangeMark; }
    void ClearChangeMark() { m_bChangeMark = false; }
    void SetLoadingAnnots(bool on) { m_bLoadingAnnots = on; }
    bool IsLoadingAnnots() const { return m_bLoadingAnnots; }

    // Pages of the document the views were made for by the layer itself (no host page).
    CPDF_Page* GetOwnPage(int index);

private:
    CPDF_Document* m_pDocument;
    CPDFDoc_Environment* m_pEnv;
    std::unique_ptr<CPDFSDK_InterForm> m_pInterForm;
    std::unique_ptr<CFFL_FormFiller> m_pFormFiller;
    std::unique_ptr<CPDF_OCContext> m_pOCContext;
    std::map<CPDF_Page*, std::unique_ptr<CPDFSDK_PageView>> m_PageViews;
    std::map<int, std::unique_ptr<CPDF_Page>> m_OwnPages;
    CPDFSDK_Annot* m_pFocusAnnot = nullptr;
    bool m_bChangeMark = false;
    bool m_bLoadingAnnots = false;
    bool m_bChangingFocus = false;
};
