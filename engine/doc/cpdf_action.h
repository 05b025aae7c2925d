// Actions (a cheap, copyable handle over an action dictionary) and additional-action tables.
#pragma once

#include <vector>

#include <QMetaType>

#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_dest.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;

class CPDF_Action {
public:
    enum ActionType {
        Unknown = 0,
        GoTo,
        GoToR,
        GoToE,
        Launch,
        Thread,
        URI,
        Sound,
        Movie,
        Hide,
        Named,
        SubmitForm,
        ResetForm,
        ImportData,
        JavaScript,
        SetOCGState,
        Rendition,
        Trans,
        GoTo3DView,
    };

    // SubmitForm flags the program reads.
    enum SubmitFlags { kSubmitExclude = 1, kSubmitHTML = 4, kSubmitXFDF = 32, kSubmitPDF = 256 };

    CPDF_Action() = default;
    explicit CPDF_Action(CPDF_Dictionary* dict) : m_pDict(dict) {}

    CPDF_Dictionary* GetDict() const { return m_pDict; }
    bool IsValid() const { return m_pDict != nullptr; }
    bool operator==(const CPDF_Action& other) const { return m_pDict == other.m_pDict; }

    ActionType GetType() const;
    CFX_ByteString GetTypeName() const;
    // GoTo/GoToR destination: an array, or a name or string resolved through named destinations.
    CPDF_Dest GetDest(CPDF_Document* doc) const;
    // /URI, with the catalog's /URI /Base in front of a relative reference.
    CFX_ByteString GetURI(CPDF_Document* doc) const;
    // Launch / GoToR / GoToE / ImportData file: /F (string or file specification), or /Win /F.
    CFX_WideString GetFilePath() const;
    CFX_ByteString GetNamedAction() const;
    // /JS as a text string, or the decoded text of a stream.
    CFX_WideString GetJavaScript() const;
    bool GetNewWindow(bool* value) const;

    // Hide: /H (default true); Hide, SubmitForm and ResetForm: the fields (/T or /Fields: a
    // string, a dictionary, or an array of those).
    bool GetHideStatus() const;
    std::vector<CPDF_Object*> GetAllFields() const;
    int GetFlags() const;

    // /Next as one dictionary or an array, in order.
    int GetSubActionsCount() const;
    CPDF_Action GetSubAction(int index) const;

    // This action followed by its whole /Next chain, depth first, in execution order. An action
    // reached twice (a cycle) ends its branch; the chain length is bounded.
    std::vector<CPDF_Action> GetActionChain() const;
    static constexpr size_t kMaxChain = 10000;

private:
    CPDF_Dictionary* m_pDict = nullptr;
};

class CPDF_AAction {
public:
    enum AActionType {
        CursorEnter = 0,  // E
        CursorExit,       // X
        ButtonDown,       // D
        ButtonUp,         // U
        GetFocus,         // Fo
        LoseFocus,        // Bl
        PageOpen,         // PO
        PageClose,        // PC
        PageVisible,      // PV
        PageInvisible,    // PI
        OpenPage,         // O
        ClosePage,        // C
        KeyStroke,        // K
        Format,           // F
        Validate,         // V
        Calculate,        // C
        CloseDocument,    // WC
        SaveDocument,     // WS
        DocumentSaved,    // DS
        PrintDocument,    // WP
        DocumentPrinted,  // DP
        kTriggerCount,
    };

    CPDF_AAction() = default;
    explicit CPDF_AAction(CPDF_Dictionary* dict) : m_pDict(dict) {}

    CPDF_Dictionary* GetDict() const { return m_pDict; }
    static const char* GetTriggerKey(int trigger);
    bool ActionExist(int trigger) const;
    CPDF_Action GetAction(int trigger) const;

private:
    CPDF_Dictionary* m_pDict = nullptr;
};

Q_DECLARE_METATYPE(CPDF_Action)

// Registers the document-structure handles passed in queued signals (CPDF_Action, CPDF_Dest).
void CPDF_RegisterDocMetaTypes();
