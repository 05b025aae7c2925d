/*
 * Carries out a PDF action and then its sub-actions, depth first, sending scripts to the script
 * runtime and other kinds to the host's entries, the form or the layer context. The DoAction_
 * entries each start an empty visited set and pass it to a chain executor. All but the field one
 * meet in RunChain, which takes the event set-up as a callable; field actions have a parallel walk
 * because FieldActionData travels with them. Before a script runs, the runtime is fetched, given
 * the document and, where the trigger has one, an event. The class holds no data, so the visited
 * set and the field data are what one step hands to the next.
 */
#include "engine/forms/cpdfsdk_actionhandler.h"

#include "engine/doc/cpdf_occontext.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

// Bound on one dispatch, whatever the file's chains look like.
constexpr size_t kMaxDispatch = 10000;

// A false answer skips only the script: RunChain still goes on to the sub-actions. The field walk
// does not use this test; it checks the first two conditions itself and leaves the document's
// switch to RunFieldJavaScript.
bool ScriptsMayRun(CPDFSDK_Document* doc, const CFX_WideString& script) {
    return doc->GetEnv()->IsJSInitiated() && !script.IsEmpty() && doc->IsJavaScriptEnabled();
}

}  // namespace

// The text is printed after a failed run and after a good one, but only a failure brings the
// console up, and it does so before printing. With console output off for the document, a script
// error leaves no trace here.
void CPDFSDK_ActionHandler::ConsoleStep(CPDFSDK_Document* doc, bool ok, const CFX_WideString& info) {
    if (!doc->IsConsoleOutput())
        return;
    if (!ok)
        doc->GetEnv()->JsConsoleShow();
    doc->GetEnv()->JsPrintLn(info);
}

// False means the walk was cut short, and it travels up through every level, so later siblings are
// dropped too. Take A with sub-actions B and C, where B leads back to A: A runs, B runs, the
// second A returns false, B returns false and C never runs. The actions already carried out are
// not undone.
template <class SetUp>
bool CPDFSDK_ActionHandler::RunChain(const CPDF_Action& action, CPDFSDK_Document* doc, CPDF_VisitedActions& visited,
                                     const SetUp& setUp) {
    CPDF_Dictionary* dict = action.GetDict();
    // Identity is the dictionary's address, so one action reached by two routes runs once and the
    // second meeting ends the walk. The size is tested before the insert: 10000 actions can run
    // and the next one is refused.
    if (!dict || visited.count(dict) || visited.size() >= kMaxDispatch)
        return false;
    // The insert has to come before the descent; otherwise an action that lists itself as a
    // sub-action would recurse without being noticed.
    visited.insert(dict);
    if (action.GetType() != CPDF_Action::JavaScript) {
        // The result is dropped on purpose of the walk: a GoTo without a valid destination does
        // not stop the actions after it.
        ExecuteNonScript(action, doc);
    } else {
        CFX_WideString script = action.GetJavaScript();
        if (ScriptsMayRun(doc, script)) {
            // A null runtime skips the script without ending the chain.
            if (IPDF_JSEngine* engine = doc->GetEnv()->GetJSEngine(doc)) {
                engine->SetDocument(doc);
                // Runs once for each script in the chain, so a sub-action's script gets the same
                // kind of event as the first one.
                setUp(engine);
                CFX_WideString info;
                bool ok = engine->RunScript(script, &info);
                ConsoleStep(doc, ok, info);
            }
        }
    }
    for (int i = 0; i < action.GetSubActionsCount(); ++i) {
        if (!RunChain(action.GetSubAction(i), doc, visited, setUp))
            return false;
    }
    return true;
}

// The callable captures by reference, which holds because RunChain uses it only during this call
// and never stores it.
bool CPDFSDK_ActionHandler::RunBookmarkJavaScript(const CPDF_Action& action, CPDFSDK_Document* doc,
                                                  CPDF_Dictionary* bookmark, CPDF_VisitedActions& visited) {
    return RunChain(action, doc, visited, [&](IPDF_JSEngine* e) { e->OnBookmark_MouseUp(bookmark); });
}

bool CPDFSDK_ActionHandler::RunLinkJavaScript(const CPDF_Action& action, CPDFSDK_Document* doc,
                                              CPDF_VisitedActions& visited) {
    return RunChain(action, doc, visited, [&](IPDF_JSEngine* e) { e->OnLink_MouseUp(doc); });
}

// The trigger picks the event for every script in the chain, not just the first. Page and document
// triggers share this one switch.
bool CPDFSDK_ActionHandler::RunDocumentJavaScript(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc,
                                                  CPDF_VisitedActions& visited) {
    return RunChain(action, doc, visited, [&](IPDF_JSEngine* e) {
        switch (trigger) {
            case CPDF_AAction::PageVisible: e->OnPage_InView(doc); break;
            case CPDF_AAction::PageInvisible: e->OnPage_OutView(doc); break;
            case CPDF_AAction::OpenPage: e->OnPage_Open(doc); break;
            case CPDF_AAction::ClosePage: e->OnPage_Close(doc); break;
            case CPDF_AAction::CloseDocument: e->OnDoc_WillClose(doc); break;
            case CPDF_AAction::SaveDocument: e->OnDoc_WillSave(doc); break;
            case CPDF_AAction::DocumentSaved: e->OnDoc_DidSave(doc); break;
            case CPDF_AAction::PrintDocument: e->OnDoc_WillPrint(doc); break;
            case CPDF_AAction::DocumentPrinted: e->OnDoc_DidPrint(doc); break;
            // For any other trigger no event method is called, but RunChain still runs the script.
            default: break;
        }
    });
}

// The empty callable means the script runs with only the document set, whatever the trigger.
bool CPDFSDK_ActionHandler::RunJavaScriptAction(const CPDF_Action& action, int, CPDFSDK_Document* doc,
                                                CPDFSDK_Annot*, CPDF_VisitedActions& visited) {
    return RunChain(action, doc, visited, [](IPDF_JSEngine*) {});
}

// Follows the same rules as RunChain for repeats, the limit and an early end. The same data object
// goes down the whole chain by reference, so what one script changes is what the next one starts
// from. A script that sets bRC to false does not stop the walk; the caller has to read bRC from
// data afterwards, since the return value speaks only of the chain.
bool CPDFSDK_ActionHandler::RunFieldAction(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc,
                                           CPDF_FormField* field, FieldActionData& data,
                                           CPDF_VisitedActions& visited) {
    CPDF_Dictionary* dict = action.GetDict();
    if (!dict || visited.count(dict) || visited.size() >= kMaxDispatch)
        return false;
    visited.insert(dict);
    if (action.GetType() != CPDF_Action::JavaScript) {
        ExecuteNonScript(action, doc);
    } else {
        CFX_WideString script = action.GetJavaScript();
        if (doc->GetEnv()->IsJSInitiated() && !script.IsEmpty())
            RunFieldJavaScript(doc, field, trigger, data, script);
    }
    for (int i = 0; i < action.GetSubActionsCount(); ++i) {
        if (!RunFieldAction(action.GetSubAction(i), trigger, doc, field, data, visited))
            return false;
    }
    return true;
}

// The open event gets an empty name here, whereas RunDocOpenJavaScript passes on the name it was
// given with the script.
bool CPDFSDK_ActionHandler::DoAction_DocOpen(const CPDF_Action& action, CPDFSDK_Document* doc) {
    CPDF_VisitedActions visited;
    return RunChain(action, doc, visited,
                    [&](IPDF_JSEngine* e) { e->OnDoc_Open(doc, CFX_WideString()); });
}

bool CPDFSDK_ActionHandler::DoAction_Page(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc) {
    CPDF_VisitedActions visited;
    return RunDocumentJavaScript(action, trigger, doc, visited);
}

bool CPDFSDK_ActionHandler::DoAction_Document(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc) {
    CPDF_VisitedActions visited;
    return RunDocumentJavaScript(action, trigger, doc, visited);
}

bool CPDFSDK_ActionHandler::DoAction_Link(const CPDF_Action& action, CPDFSDK_Document* doc) {
    CPDF_VisitedActions visited;
    return RunLinkJavaScript(action, doc, visited);
}

bool CPDFSDK_ActionHandler::DoAction_BookMark(CPDF_Dictionary* bookmark, const CPDF_Action& action,
                                              CPDFSDK_Document* doc) {
    CPDF_VisitedActions visited;
    return RunBookmarkJavaScript(action, doc, bookmark, visited);
}

// The caller owns data and must keep it alive for the call; results of the scripts come back
// through it.
bool CPDFSDK_ActionHandler::DoAction_Field(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc,
                                           CPDF_FormField* field, FieldActionData& data) {
    CPDF_VisitedActions visited;
    return RunFieldAction(action, trigger, doc, field, data, visited);
}

bool CPDFSDK_ActionHandler::DoAction_Screen(const CPDF_Action& action, int trigger, CPDFSDK_Document* doc,
                                            CPDFSDK_Annot* annot) {
    CPDF_VisitedActions visited;
    return RunJavaScriptAction(action, trigger, doc, annot, visited);
}

// Takes the script text directly, so there is no action dictionary, no visited set and no
// sub-actions to follow. An empty script is not filtered out here.
void CPDFSDK_ActionHandler::RunDocOpenJavaScript(CPDFSDK_Document* doc, const CFX_WideString& name,
                                                 const CFX_WideString& script) {
    if (!doc->IsJavaScriptEnabled())
        return;
    IPDF_JSEngine* engine = doc->GetEnv()->GetJSEngine(doc);
    if (!engine)
        return;
    engine->SetDocument(doc);
    engine->OnDoc_Open(doc, name);
    CFX_WideString info;
    bool ok = engine->RunScript(script, &info);
    ConsoleStep(doc, ok, info);
}

// Called by RunFieldAction for one script at a time. The switch below turns the trigger into the
// matching event and must come before RunScript, so that the script sees the field's state.
void CPDFSDK_ActionHandler::RunFieldJavaScript(CPDFSDK_Document* doc, CPDF_FormField* field, int trigger,
                                               FieldActionData& data, const CFX_WideString& script) {
    if (!doc->IsJavaScriptEnabled())
        return;
    IPDF_JSEngine* engine = doc->GetEnv()->GetJSEngine(doc);
    if (!engine)
        return;
    engine->SetDocument(doc);
    switch (trigger) {
        case CPDF_AAction::CursorEnter: engine->OnField_MouseEnter(data.bModifier, data.bShift, field); break;
        case CPDF_AAction::CursorExit: engine->OnField_MouseExit(data.bModifier, data.bShift, field); break;
        case CPDF_AAction::ButtonDown: engine->OnField_MouseDown(data.bModifier, data.bShift, field); break;
        case CPDF_AAction::ButtonUp: engine->OnField_MouseUp(data.bModifier, data.bShift, field); break;
        // Focus and blur pass the value as well, which the four mouse events above do not.
        case CPDF_AAction::GetFocus: engine->OnField_Focus(data.bModifier, data.bShift, field, data.sValue); break;
        case CPDF_AAction::LoseFocus: engine->OnField_Blur(data.bModifier, data.bShift, field, data.sValue); break;
        case CPDF_AAction::KeyStroke:
            // The selection end goes before the selection start. Both are ints in FieldActionData,
            // so a swap would still compile.
            engine->OnField_Keystroke(data.nCommitKey, data.sChange, data.sChangeEx, data.bKeyDown, data.bModifier,
                                      data.nSelEnd, data.nSelStart, data.bShift, field, data.sValue,
                                      data.bWillCommit, data.bFieldFull, data.bRC);
            break;
        // A widget's page-open and page-close actions run as the page's.
        case CPDF_AAction::PageOpen: engine->OnPage_Open(doc); break;
        case CPDF_AAction::PageClose: engine->OnPage_Close(doc); break;
        case CPDF_AAction::Validate:
            // Takes the change and the value like a keystroke, but no selection, commit key or
            // field-full flag. bRC starts out true in FieldActionData.
            engine->OnField_Validate(data.sChange, data.sChangeEx, data.bKeyDown, data.bModifier, data.bShift, field,
                                     data.sValue, data.bRC);
            break;
        // Other triggers set up no event, yet the script below still runs.
        default: break;
    }
    CFX_WideString info;
    bool ok = engine->RunScript(script, &info);
    ConsoleStep(doc, ok, info);
}

// The success flag of the run is dropped, so a caller gets the info text alone and cannot tell a
// failed run from a good one by it.
CFX_WideString CPDFSDK_ActionHandler::RunScript(CPDFSDK_Document* doc, const CFX_WideString& script) {
    IPDF_JSEngine* engine = doc->GetEnv()->GetJSEngine(doc);
    if (!engine)
        return CFX_WideString();
    engine->SetDocument(doc);
    CFX_WideString info;
    engine->RunScript(script, &info);
    return info;
}

// True means the request was passed on, not that the host acted on it; the form kinds return the
// form's own answer. False means a needed target is missing or the kind is not handled, which
// includes JavaScript.
bool CPDFSDK_ActionHandler::ExecuteNonScript(const CPDF_Action& action, CPDFSDK_Document* doc) {
    CPDFDoc_Environment* env = doc->GetEnv();
    CPDF_Document* pdf = doc->GetPDFDocument();
    switch (action.GetType()) {
        case CPDF_Action::GoTo: {
            CPDF_Dest dest = action.GetDest(pdf);
            if (!dest.IsValid())
                return false;
            int page = dest.GetPageIndex(pdf);
            if (page < 0)
                return false;
            int mode = dest.GetZoomMode();
            // Numbers a mode does not supply stay 0, and the mode is sent along so the host can
            // tell which ones count. FitH with the parameter 700 gives left 0, top 700, zoom 0.
            float left = 0, top = 0, zoom = 0;
            switch (mode) {
                case CPDF_Dest::XYZ:
                    left = dest.GetParam(0);
                    top = dest.GetParam(1);
                    zoom = dest.GetParam(2);
                    break;
                case CPDF_Dest::FitH:
                case CPDF_Dest::FitBH:
                    top = dest.GetParam(0);
                    break;
                case CPDF_Dest::FitV:
                case CPDF_Dest::FitBV:
                    left = dest.GetParam(0);
                    break;
                // The parameters are left, bottom, right, top, so index 3 is the top. For 50 100
                // 300 400 the host gets left 50 and top 400; the right and bottom edges are not
                // passed on.
                case CPDF_Dest::FitR:
                    left = dest.GetParam(0);
                    top = dest.GetParam(3);
                    break;
                default: break;
            }
            env->FFI_DoGoToAction(page, mode, left, top, zoom);
            return true;
        }
        case CPDF_Action::GoToR:
        case CPDF_Action::Launch: {
            // Another file: the host asks before opening it.
            CFX_WideString path = action.GetFilePath();
            if (path.IsEmpty())
                return false;
            env->FFI_DoLaunchAction(path.UTF8Encode());
            return true;
        }
        case CPDF_Action::URI: {
            CFX_ByteString uri = action.GetURI(pdf);
            if (uri.IsEmpty())
                return false;
            env->FFI_DoURIAction(uri);
            return true;
        }
        case CPDF_Action::Named: {
            CFX_ByteString name = action.GetNamedAction();
            if (name.IsEmpty())
                return false;
            env->FFI_ExecuteNamedAction(name);
            return true;
        }
        case CPDF_Action::SubmitForm: return doc->GetInterForm()->DoAction_SubmitForm(action);
        case CPDF_Action::ResetForm: return doc->GetInterForm()->DoAction_ResetForm(action);
        case CPDF_Action::Hide: return doc->GetInterForm()->DoAction_Hide(action);
        case CPDF_Action::ImportData: return doc->GetInterForm()->DoAction_ImportData(action);
        // The State array is flat: a word sets the mode for the groups after it until the next
        // word. With OFF A B ON C, groups A and B are turned off and C is turned on.
        case CPDF_Action::SetOCGState: {
            CPDF_Dictionary* dict = action.GetDict();
            CPDF_Array* state = dict ? dict->GetArrayBy("State") : nullptr;
            CPDF_OCContext* oc = doc->GetOCContext();
            if (!state || !oc)
                return false;
            int mode = 0;  // 1 ON, 2 OFF, 3 Toggle
            // The bound keeps a huge array from holding up the dispatch; entries past the first
            // 10000 are ignored.
            for (int i = 0; i < state->GetCount() && i < 10000; ++i) {
                CPDF_Dictionary* group = state->GetDictAt(i);
                // Whatever is not a dictionary is read as a word. An unknown word resets the mode
                // to 0, so the groups after it stay as they are, just like groups placed before
                // the first word.
                if (!group) {
                    CFX_ByteString word = state->GetStringAt(i);
                    mode = word == "ON" ? 1 : word == "OFF" ? 2 : word == "Toggle" ? 3 : 0;
                    continue;
                }
                if (mode == 1 || mode == 2)
                    oc->SetOCGState(group, mode == 1);
                else if (mode == 3)
                    oc->SetOCGState(group, !oc->CheckOCGVisible(group));
            }
            // A group's content may lie on several pages, so no single page or rectangle is named.
            // This is sent even when no group changed.
            env->FFI_Invalidate(nullptr, CFX_FloatRect());
            return true;
        }
        default: return false;
    }
}
