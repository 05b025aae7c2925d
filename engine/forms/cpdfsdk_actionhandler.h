// Carries out actions: the non-script kinds through the host's entries and the form, scripts
// through the script runtime with the event set up for their trigger. Chains follow /Next
// with one visited set per dispatch.
#pragma once

#include <set>

#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_action.h"

class CPDF_Dictionary;
class CPDF_FormField;
class CPDFSDK_Annot;
class CPDFSDK_Document;

// What a field script sees and may change.
struct FieldActionData {
    bool bModifier = false;
    bool bShift = false;
    int nCommitKey = 0;
    CFX_WideString sChange;
    CFX_WideString sChangeEx;
    bool bKeyDown = false;
    int nSelEnd = -1;
    int nSelStart = -1;
    CFX_WideString sValue;
    bool bWillCommit = false;
    bool bFieldFull = false;
    bool bRC = true;
};

using CPDF_VisitedActions = std::set<const CPDF_Dictionary*>;

class CPDFSDK_ActionHandler {
public:
    CPDFSDK_ActionHandler() = default;

    // Top-level dispatches (each with a fresh visited set).
    bool DoAction_DocOpen(const CPDF_Action& action, CPDFSDK_Document* doc);
    bool DoAction_Page(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc);
    bool DoAction_Document(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc);
    bool DoAction_Link(const CPDF_Action& action, CPDFSDK_Document* doc);
    bool DoAction_BookMark(CPDF_Dictionary* bookmark, const CPDF_Action& action, CPDFSDK_Document* doc);
    bool DoAction_Field(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc, CPDF_FormField* field,
                        FieldActionData& data);
    bool DoAction_Screen(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc, CPDFSDK_Annot* annot);

    // Chain executors.
    bool RunBookmarkJavaScript(const CPDF_Action& action, CPDFSDK_Document* doc, CPDF_Dictionary* bookmark,
                               CPDF_VisitedActions& visited);
    bool RunLinkJavaScript(const CPDF_Action& action, CPDFSDK_Document* doc, CPDF_VisitedActions& visited);
    bool RunDocumentJavaScript(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc,
                               CPDF_VisitedActions& visited);
    bool RunJavaScriptAction(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc, CPDFSDK_Annot* annot,
                             CPDF_VisitedActions& visited);
    bool RunFieldAction(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc, CPDF_FormField* field,
                        FieldActionData& data, CPDF_VisitedActions& visited);

    // One script each, gated on the document's JavaScript switch, then the console step.
    void RunDocOpenJavaScript(CPDFSDK_Document* doc, const CFX_WideString& name, const CFX_WideString& script);
    void RunFieldJavaScript(CPDFSDK_Document* doc, CPDF_FormField* field, int trigger, FieldActionData& data,
                            const CFX_WideString& script);
    // No event, no switch check, no console; the info text (empty without a runtime).
    CFX_WideString RunScript(CPDFSDK_Document* doc, const CFX_WideString& script);

    // Non-script actions.
    bool ExecuteNonScript(const CPDF_Action& action, CPDFSDK_Document* doc);
    // The console step after a run.
    static void ConsoleStep(CPDFSDK_Document* doc, bool ok, const CFX_WideString& info);

private:
    template <class SetUp>
    bool RunChain(const CPDF_Action& action, CPDFSDK_Document* doc, CPDF_VisitedActions& visited,
                  const SetUp& setUp);
};
