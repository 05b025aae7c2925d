// The form-fill environment of a document (FPDF_FORMHANDLE): the host's records, the SDK
// document, the action handler, the script runtime and the timers the layer started.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "engine/api/fpdf_formfill.h"
#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/forms/ipdf_jsengine.h"

class CPDF_Document;
class CPDF_Page;
class CPDFSDK_ActionHandler;
class CPDFSDK_Document;

class CPDFDoc_Environment {
public:
    // The record must outlive the environment.
    CPDFDoc_Environment(CPDF_Document* doc, FPDF_FORMFILLINFO* info);
    ~CPDFDoc_Environment();
    CPDFDoc_Environment(const CPDFDoc_Environment&) = delete;
    CPDFDoc_Environment& operator=(const CPDFDoc_Environment&) = delete;

    FPDF_FORMFILLINFO* GetFormFillInfo() const { return m_pInfo; }
    CPDF_Document* GetPDFDocument() const { return m_pDocument; }
    CPDFSDK_Document* GetSDKDocument() const { return m_pSDKDoc.get(); }
    CPDFSDK_ActionHandler* GetActionHandler();

    // Scripts. The runtime exists only when the host gave a JavaScript-platform record and
    // the program registered a factory; it is made on first use and owned here.
    bool IsJSInitiated() const { return m_pInfo && m_pInfo->m_pJsPlatform; }
    IPDF_JSEngine* GetJSEngine(CPDFSDK_Document* doc = nullptr);
    // True while the runtime (when there is one) runs a script or waits in a dialog a script opened.
    bool IsScriptRunning() const { return m_pJSEngine && m_pJSEngine->IsRunning(); }
    IPDF_JSPLATFORM* GetJSPlatform() const { return IsJSInitiated() ? m_pInfo->m_pJsPlatform : nullptr; }

    // JavaScript-platform entries (a missing entry does nothing, -1 where a number is asked).
    void JsPrintLn(const CFX_WideString& text);
    void JsConsoleShow();
    int JsAlert(const CFX_WideString& message, const CFX_WideString& title, int buttonType, int iconType);
    int JsResponse(const CFX_WideString& question, const CFX_WideString& title, const CFX_WideString& defaultText,
                   const CFX_WideString& label, bool password, void* buffer, int bufferBytes);
    void JsMail(void* data, int length, bool userInterface, const CFX_WideString& to,
                const CFX_WideString& subject, const CFX_WideString& cc, const CFX_WideString& bcc,
                const CFX_WideString& message);
    void JsSubmitForm(const CFX_ByteString& data, const CFX_WideString& url);
    void JsLaunchURL(const CFX_WideString& url);
    void JsBeep(int type);
    // Missing entry or no record: safe mode on.
    bool JsIsSafeMode();
    CFX_WideString JsGetFilePath();
    // The "F" entry of exported form data: the document's path or only its file name.
    CFX_WideString JsGetExportFileName();
    // The host's open dialog for form data; empty when the user chose nothing.
    CFX_WideString JsBrowse();
    // The host's file gate (see IPDF_JSPLATFORM::Doc_confirmFile): the path the user confirmed,
    // empty when declined or without the entry.
    CFX_WideString JsConfirmFile(bool forWrite, const CFX_WideString& path);

    // Form-fill entries.
    void FFI_Invalidate(CPDF_Page* page, const CFX_FloatRect& pageRect);
    void FFI_DisplayCaret(CPDF_Page* page, bool visible, const CFX_FloatRect& pageRect);
    void FFI_OnChange();
    void FFI_ExecuteNamedAction(const CFX_ByteString& name);
    void FFI_DoURIAction(const CFX_ByteString& uri);
    void FFI_DoLaunchAction(const CFX_ByteString& path);
    void FFI_DoGoToAction(int pageIndex, int fitMode, float left, float top, float zoom);
    void FFI_SetCursor(int cursor);
    CPDF_Page* FFI_GetPage(int index);
    void FFI_SaveAs(const CFX_WideString& path, const CFX_WideString& conversion);
    void FFI_DeletePages(int firstPage, int count);
    void FFI_InsertPages(int position, int firstPage, int lastPage);

    // Timers through the host: one procedure for all; the handler runs on each tick until
    // killed. 0 means no timer. Ids the environment did not start, or killed, are ignored.
    int SetTimer(int elapseMs, std::function<void()> handler);
    void KillTimer(int timerId);
    void KillAllTimers();
    // The procedure handed to FFI_SetTimer.
    static void TimerProc(int timerId);

    // Set by the C entries when the host's record changes; false after exit.
    bool IsAlive() const { return m_bAlive; }
    void Shutdown();

private:
    CPDF_Document* m_pDocument;
    FPDF_FORMFILLINFO* m_pInfo;
    std::unique_ptr<CPDFSDK_Document> m_pSDKDoc;
    std::unique_ptr<CPDFSDK_ActionHandler> m_pActionHandler;
    std::unique_ptr<IPDF_JSEngine> m_pJSEngine;
    std::map<int, std::function<void()>> m_Timers;
    bool m_bAlive = true;
};
