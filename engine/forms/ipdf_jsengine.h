// The script runtime as the form-fill layer sees it. The engine runs no scripts itself: the
// program registers a factory that makes the runtime (on Qt's script engine) for an
// environment, and the layer sets up each event and runs the script through this interface.
#pragma once

#include <memory>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_FormField;
class CPDFDoc_Environment;
class CPDFSDK_Document;

class IPDF_JSEngine {
public:
    virtual ~IPDF_JSEngine() = default;

    // The document the next script runs for; set before every set-up and run.
    virtual void SetDocument(CPDFSDK_Document* document) = 0;
    // Runs the script; *info receives the run's information text. False when it failed.
    virtual bool RunScript(const CFX_WideString& script, CFX_WideString* info) = 0;

    // Event set-ups. Arguments passed by reference stay the caller's storage while its run lasts.
    virtual void OnDoc_Open(CPDFSDK_Document* document, const CFX_WideString& scriptName) = 0;
    virtual void OnDoc_WillPrint(CPDFSDK_Document* document) = 0;
    virtual void OnDoc_DidPrint(CPDFSDK_Document* document) = 0;
    virtual void OnDoc_WillSave(CPDFSDK_Document* document) = 0;
    virtual void OnDoc_DidSave(CPDFSDK_Document* document) = 0;
    virtual void OnDoc_WillClose(CPDFSDK_Document* document) = 0;
    virtual void OnPage_Open(CPDFSDK_Document* document) = 0;
    virtual void OnPage_Close(CPDFSDK_Document* document) = 0;
    virtual void OnPage_InView(CPDFSDK_Document* document) = 0;
    virtual void OnPage_OutView(CPDFSDK_Document* document) = 0;
    virtual void OnField_MouseDown(bool modifier, bool shift, CPDF_FormField* target) = 0;
    virtual void OnField_MouseUp(bool modifier, bool shift, CPDF_FormField* target) = 0;
    virtual void OnField_MouseEnter(bool modifier, bool shift, CPDF_FormField* target) = 0;
    virtual void OnField_MouseExit(bool modifier, bool shift, CPDF_FormField* target) = 0;
    virtual void OnField_Focus(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) = 0;
    virtual void OnField_Blur(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) = 0;
    virtual void OnField_Keystroke(int commitKey, CFX_WideString& change, const CFX_WideString& changeEx,
                                   bool keyDown, bool modifier, int& selEnd, int& selStart, bool shift,
                                   CPDF_FormField* target, CFX_WideString& value, bool willCommit, bool fieldFull,
                                   bool& rc) = 0;
    virtual void OnField_Validate(CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown,
                                  bool modifier, bool shift, CPDF_FormField* target, CFX_WideString& value,
                                  bool& rc) = 0;
    virtual void OnField_Calculate(CPDF_FormField* source, CPDF_FormField* target, CFX_WideString& value,
                                   bool& rc) = 0;
    virtual void OnField_Format(int commitKey, CPDF_FormField* target, CFX_WideString& value, bool willCommit,
                                bool& rc) = 0;
    virtual void OnBookmark_MouseUp(CPDF_Dictionary* bookmark) = 0;
    virtual void OnLink_MouseUp(CPDFSDK_Document* document) = 0;
    // True while one of the runtime's scripts runs or waits in a dialog it opened: the
    // environment is not torn down then.
    virtual bool IsRunning() const { return false; }
};

// Makes the runtime of an environment (the environment owns the result).
using IPDF_JSEngineFactory = std::unique_ptr<IPDF_JSEngine> (*)(CPDFDoc_Environment* environment);

// The program registers its factory once at start; null unregisters.
void CPDFDoc_SetJSEngineFactory(IPDF_JSEngineFactory factory);
IPDF_JSEngineFactory CPDFDoc_GetJSEngineFactory();
