// The enabling rules of the window's actions. The window captures what they read (EnablingState)
// once per enabling pass, when the current document, its page, its mode or its selection changes;
// each action's row names one rule, and the pass sets every action from its rules. A rule reads
// only the captured state, so it answers the same between passes.
#pragma once

#include "model/docsecurityinfo.h"

class MainWindow;

struct EnablingState {
    // A document tab is current and holds a document.
    bool document = false;
    int pages = 0;
    int current = -1;
    // The window's read-only mode and its JavaScript preference.
    bool readOnly = false;
    bool javascript = false;
    // The document's rights as the rules see them (read-only mode takes modification and
    // assembly away); restricted: not every right is granted.
    DocSecurityInfo security;
    bool restricted = false;
    bool xfa = false;
    bool formFields = false;
    // The hand tool or text selection: the page's text selection and a focused field decide
    // the Edit menu.
    bool viewing = false;
    bool textRemove = false, textCopy = false, textPaste = false;
    bool pickedComment = false;
    // The selected page objects (Edit modes).
    int selectedCount = 0;
    bool selected = false, deletable = false;
    bool toBack = false, toFront = false;
    bool canUndo = false, canRedo = false;
    bool nextView = false, previousView = false;
};

namespace EnablingRules {

// The state the window captured last; a state without a document before the first pass.
const EnablingState& State(const MainWindow* window);
void SetState(const MainWindow* window, const EnablingState& state);

// A document is open.
bool Document(const MainWindow* window);
// It has a page (one at least, two at least).
bool Pages(const MainWindow* window);
bool TwoPages(const MainWindow* window);
bool NotFirstPage(const MainWindow* window);
bool NotLastPage(const MainWindow* window);
bool NextView(const MainWindow* window);
bool PreviousView(const MainWindow* window);
// The document's rights allow changes, page assembly, comments, printing.
bool Modify(const MainWindow* window);
bool Assemble(const MainWindow* window);
bool AssemblePages(const MainWindow* window);
bool Annotate(const MainWindow* window);
bool Print(const MainWindow* window);
bool ReplacePages(const MainWindow* window);
// Edit Document and Save Optimized As: off only for a dynamic XFA form or in read-only mode
// when changes are forbidden.
bool EditDocument(const MainWindow* window);
bool SaveOptimized(const MainWindow* window);
// Document scripts and actions: changes allowed, and form filling where the form has fields.
bool DocumentScripts(const MainWindow* window);
bool JavaScriptConsole(const MainWindow* window);
bool ResetForms(const MainWindow* window);
bool FormData(const MainWindow* window);
// Find and text selection: not on a dynamic XFA form.
bool Find(const MainWindow* window);
bool SelectText(const MainWindow* window);
// File > Export: pages, and copying allowed.
bool ExportMenu(const MainWindow* window);
// The header and footer menu: no document, or one that may change.
bool HeaderFooterMenu(const MainWindow* window);
// The Edit menu.
bool Undo(const MainWindow* window);
bool Redo(const MainWindow* window);
bool Copy(const MainWindow* window);
bool Cut(const MainWindow* window);
bool Paste(const MainWindow* window);
bool PasteToPages(const MainWindow* window);
bool DeleteObject(const MainWindow* window);
bool DeleteAcrossPages(const MainWindow* window);
bool SetLayer(const MainWindow* window);
bool SelectAll(const MainWindow* window);
bool Align(const MainWindow* window);
bool ToBack(const MainWindow* window);
bool ToFront(const MainWindow* window);

}  // namespace EnablingRules
