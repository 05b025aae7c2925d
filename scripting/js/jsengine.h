// The JavaScript runtime of one open document, on Qt's script engine. The form-fill layer makes
// it through the factory (RegisterJSEngineFactory), sets up each event and runs the script.
#pragma once

#include <QHash>
#include <QJSEngine>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "engine/forms/ipdf_jsengine.h"

class QTimer;
class CPDFDoc_Environment;
class JS_EventHandler;
class JSEvent;
class JSDoc;
class JSApp;
class JSUtil;
class JSColor;
class JSConsole;
class JSIdentity;
class JSADBE;
class JSIcon;
class JSField;
class PublicMethods;
class ScriptWatchdog;

// A script timer: fires its script through the engine, once or repeatedly.
class JS_Timer : public QObject {
    Q_OBJECT
public:
    explicit JS_Timer(QObject* parent = nullptr, const QString& script = QString(), int ms = 0, bool repeat = true);
    ~JS_Timer() override;
    const QString& Script() const { return m_Script; }
    bool IsRepeating() const { return m_bRepeat; }
    void Stop();

signals:
    void timerJSEvent(const QString& js_script);

public slots:
    void timerJSEvent();

private:
    QTimer* m_pTimer;
    QString m_Script;
    bool m_bRepeat;
};

class JSEngine : public QJSEngine, public IPDF_JSEngine {
    Q_OBJECT
public:
    explicit JSEngine(CPDFDoc_Environment* environment, QObject* parent = nullptr);
    ~JSEngine() override;

    // Script time a run may take, nested runs included (0: never stopped). Set by the program
    // from its settings; 5000 unless set.
    static void SetTimeLimitMs(int ms);
    static int TimeLimitMs();
    // The name `identity.name` shares when the user agrees (the comment author name). Unset:
    // the account name.
    static void SetUserNameProvider(std::function<QString()> provider);
    static QString AccountName();
    static QString UserName();

    // IPDF_JSEngine
    void SetDocument(CPDFSDK_Document* document) override;
    bool RunScript(const CFX_WideString& script, CFX_WideString* info) override;
    void OnDoc_Open(CPDFSDK_Document* document, const CFX_WideString& scriptName) override;
    void OnDoc_WillPrint(CPDFSDK_Document* document) override;
    void OnDoc_DidPrint(CPDFSDK_Document* document) override;
    void OnDoc_WillSave(CPDFSDK_Document* document) override;
    void OnDoc_DidSave(CPDFSDK_Document* document) override;
    void OnDoc_WillClose(CPDFSDK_Document* document) override;
    void OnPage_Open(CPDFSDK_Document* document) override;
    void OnPage_Close(CPDFSDK_Document* document) override;
    void OnPage_InView(CPDFSDK_Document* document) override;
    void OnPage_OutView(CPDFSDK_Document* document) override;
    void OnField_MouseDown(bool modifier, bool shift, CPDF_FormField* target) override;
    void OnField_MouseUp(bool modifier, bool shift, CPDF_FormField* target) override;
    void OnField_MouseEnter(bool modifier, bool shift, CPDF_FormField* target) override;
    void OnField_MouseExit(bool modifier, bool shift, CPDF_FormField* target) override;
    void OnField_Focus(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) override;
    void OnField_Blur(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) override;
    void OnField_Keystroke(int commitKey, CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown,
                           bool modifier, int& selEnd, int& selStart, bool shift, CPDF_FormField* target,
                           CFX_WideString& value, bool willCommit, bool fieldFull, bool& rc) override;
    void OnField_Validate(CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown, bool modifier,
                          bool shift, CPDF_FormField* target, CFX_WideString& value, bool& rc) override;
    void OnField_Calculate(CPDF_FormField* source, CPDF_FormField* target, CFX_WideString& value,
                           bool& rc) override;
    void OnField_Format(int commitKey, CPDF_FormField* target, CFX_WideString& value, bool willCommit,
                        bool& rc) override;
    void OnBookmark_MouseUp(CPDF_Dictionary* bookmark) override;
    void OnLink_MouseUp(CPDFSDK_Document* document) override;
    bool IsRunning() const override { return m_nActiveRuns > 0 || m_nDialogs > 0; }

    CPDFSDK_Document* GetDocument() const { return m_pDocument; }
    JS_EventHandler* GetEventHandler() const { return m_pEventHandler; }
    CPDFDoc_Environment* GetEnvironment() const;
    JSDoc* GetDocObject() const { return m_pDoc; }
    PublicMethods* GetPublicMethods() const { return m_pPublicMethods; }

    // Timers of app.setTimeOut (once) and app.setInterval (repeating).
    QObject* CreateTimer(const QString& script, int milliseconds, bool repeat = true);
    void RemoveTimer(QObject* timer);
    int TimerCount() const { return m_Timers.size(); }

    bool IsSafeMode();
    // The message box of the AF functions' input errors.
    void Alert(const wchar_t* message);
    void Alert(const QString& message);
    // app.alert: the host's box; from the third box of one run on it offers to stop the
    // document's scripts. Returns the pressed button (1 OK, 2 Cancel, 3 No, 4 Yes).
    int AppAlert(const QString& message, const QString& title, int buttonType, int iconType);
    // The host's question box for a gate of this engine (identity); true on Yes.
    bool Ask(const QString& question);
    // Scripts of this document turned off by the user (after a runaway script or an alert storm).
    bool AreScriptsStopped() const { return m_bScriptsStopped; }
    void StopScripts();

    // The field object of a full name, one per name for the engine's life (null when the current
    // document has no field of that name).
    QObject* FieldObject(const QString& name);
    int FieldObjectCount() const { return m_FieldObjects.size(); }

    // Brackets around host calls that wait for the user: script time stops meanwhile, and the
    // engine counts as busy so the document is not torn down under the waiting script.
    void BeginDialog();
    void EndDialog();

public slots:
    void timerJSEvent(const QString& js_script);

private:
    void DefineGlobals();
    void BeginRun();
    void EndRun(bool ownsRecord);
    void AfterRunaway();
    bool OnGuiThread() const;
    // A set-up: the record is saved for the run that follows.
    JS_EventHandler* SetUp();
    // A script that is one call of an AF function with literal arguments runs the function
    // directly (afdirectcall.cpp); false: the script engine must run it.
    bool RunDirectAFCall(const QString& script);

    CPDFDoc_Environment* m_pEnvironment;
    JSDoc* m_pDoc = nullptr;
    CPDFSDK_Document* m_pDocument = nullptr;
    JS_EventHandler* m_pEventHandler = nullptr;
    PublicMethods* m_pPublicMethods = nullptr;
    JSEvent* m_pEvent = nullptr;
    JSIdentity* m_pIdentity = nullptr;
    JSConsole* m_pConsole = nullptr;
    JSUtil* m_pUtil = nullptr;
    JSADBE* m_pADBE = nullptr;
    JSIcon* m_pIcon = nullptr;
    JSColor* m_pColor = nullptr;
    JSApp* m_pApp = nullptr;
    QList<JS_Timer*> m_Timers;
    QHash<QString, JSField*> m_FieldObjects;
    QHash<QString, QJSValue> m_AFGlobals;  // the AF globals as published, to see a replaced one
    int m_nDepth = 0;
    int m_nActiveRuns = 0;
    int m_nDialogs = 0;
    int m_nAlertsThisRun = 0;
    bool m_bSetUpPending = false;
    std::vector<bool> m_OwnsRecord;
    std::vector<int> m_Suspended;
    bool m_bStoppedByWatchdog = false;
    bool m_bRunawayReported = false;
    bool m_bScriptsStopped = false;
    std::unique_ptr<ScriptWatchdog> m_pWatchdog;
};

// The factory the program registers with CPDFDoc_SetJSEngineFactory.
std::unique_ptr<IPDF_JSEngine> CreateJSEngine(CPDFDoc_Environment* environment);
void RegisterJSEngineFactory();
