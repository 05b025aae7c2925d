/*
 * Decides whether a command is available from the last state captured for the window, held in a
 * static hash keyed by window. SetState replaces that state whole and the rules read it back
 * through State, so they touch neither the window nor the document. The helpers that turn document
 * rights into refusals refuse nothing while no document is open, so a rule that needs a document
 * asks for it separately. Where a rule looks at viewing, it picks between the text flags and the
 * object flags.
 */
#include "mainwindow/enablingrules.h"

#include <QHash>

namespace {

QHash<const MainWindow*, EnablingState>& States() {
    static QHash<const MainWindow*, EnablingState> states;
    return states;
}

// Whether a right the document withholds (or a dynamic XFA form) takes a command away.
bool Withheld(const EnablingState& s, bool right) {
    // xfa refuses whatever the right says; without it the right counts only when restricted is
    // set. Restricted with modify granted gives false, restricted with modify denied gives true.
    return s.document && (s.restricted || s.xfa) && (!right || s.xfa);
}

bool ChangesWithheld(const EnablingState& s) {
    return Withheld(s, s.security.modify);
}

// Read-only mode, or a document that forbids changes: no cutting, pasting or deleting.
bool EditingWithheld(const EnablingState& s) {
    return s.document && (s.readOnly || (s.restricted && !s.security.modify));
}

}  // namespace

namespace EnablingRules {

const EnablingState& State(const MainWindow* window) {
    static const EnablingState none;
    auto found = States().constFind(window);
    // The reference points into the hash, so it must not be kept across SetState, which can
    // overwrite or move the entry.
    return found == States().constEnd() ? none : *found;
}

void SetState(const MainWindow* window, const EnablingState& state) {
    States().insert(window, state);
}

bool Document(const MainWindow* w) {
    return State(w).document;
}

bool Pages(const MainWindow* w) {
    return State(w).pages >= 1;
}

bool TwoPages(const MainWindow* w) {
    return State(w).pages >= 2;
}

bool NotFirstPage(const MainWindow* w) {
    // Pages count from 0: of 2 pages, current 1 passes here and fails NotLastPage, where 1 equals
    // 2 - 1.
    return TwoPages(w) && State(w).current != 0;
}

bool NotLastPage(const MainWindow* w) {
    return TwoPages(w) && State(w).current != State(w).pages - 1;
}

bool NextView(const MainWindow* w) {
    return Pages(w) && State(w).nextView;
}

bool PreviousView(const MainWindow* w) {
    return Pages(w) && State(w).previousView;
}

bool Modify(const MainWindow* w) {
    return State(w).document && !ChangesWithheld(State(w));
}

bool Assemble(const MainWindow* w) {
    return State(w).document && !Withheld(State(w), State(w).security.assemble);
}

bool AssemblePages(const MainWindow* w) {
    return Pages(w) && Assemble(w);
}

bool Annotate(const MainWindow* w) {
    return State(w).document && !Withheld(State(w), State(w).security.annotate);
}

bool Print(const MainWindow* w) {
    const EnablingState& s = State(w);
    // Unlike in Withheld, xfa does not refuse by itself: it only makes the print right count, so
    // an XFA form that grants printing can be printed.
    return Pages(w) && !(s.document && (s.restricted || s.xfa) && !s.security.print);
}

bool ReplacePages(const MainWindow* w) {
    return Pages(w) && Modify(w);
}

bool EditDocument(const MainWindow* w) {
    const EnablingState& s = State(w);
    // A document that only forbids changes keeps the command on, and
    // on_actionEdit_Document_triggered has the tab show why it cannot be edited.
    return s.document && !(ChangesWithheld(s) && (s.xfa || s.readOnly));
}

bool SaveOptimized(const MainWindow* w) {
    const EnablingState& s = State(w);
    return Pages(w) && !(ChangesWithheld(s) && (s.xfa || s.readOnly));
}

bool DocumentScripts(const MainWindow* w) {
    const EnablingState& s = State(w);
    return Modify(w) && (!s.formFields || !s.restricted || s.security.fillForms);
}

bool JavaScriptConsole(const MainWindow* w) {
    return Pages(w) && State(w).javascript && Modify(w);
}

bool ResetForms(const MainWindow* w) {
    const EnablingState& s = State(w);
    // xfa alone is enough here, without fields or the right to fill them, whereas FormData refuses
    // it.
    return s.document && ((s.formFields && (!s.restricted || s.security.fillForms)) || s.xfa);
}

bool FormData(const MainWindow* w) {
    const EnablingState& s = State(w);
    return s.document && s.formFields && !s.xfa && (!s.restricted || s.security.fillForms);
}

bool Find(const MainWindow* w) {
    // True without a document, where SelectText is false.
    return !(State(w).document && State(w).xfa);
}

bool SelectText(const MainWindow* w) {
    return State(w).document && !State(w).xfa;
}

bool ExportMenu(const MainWindow* w) {
    const EnablingState& s = State(w);
    return Pages(w) && !(s.document && (s.restricted || s.xfa) && !s.security.copy);
}

bool HeaderFooterMenu(const MainWindow* w) {
    return !ChangesWithheld(State(w));
}

bool Undo(const MainWindow* w) {
    return State(w).canUndo;
}

bool Redo(const MainWindow* w) {
    return State(w).canRedo;
}

bool Copy(const MainWindow* w) {
    const EnablingState& s = State(w);
    // Read-only mode does not stop copying; a restricted document without the copy right does.
    return (s.viewing ? s.textCopy : s.selectedCount != 0) &&
           !(s.document && s.restricted && !s.security.copy);
}

bool Cut(const MainWindow* w) {
    const EnablingState& s = State(w);
    return (s.viewing ? s.textRemove : s.selected) && !EditingWithheld(s);
}

bool Paste(const MainWindow* w) {
    const EnablingState& s = State(w);
    return (s.viewing ? s.textPaste : Pages(w)) && !EditingWithheld(s);
}

bool PasteToPages(const MainWindow* w) {
    const EnablingState& s = State(w);
    // Both tests are needed: Modify refuses xfa, and EditingWithheld refuses readOnly even when
    // modify is granted.
    return !s.viewing && Pages(w) && Modify(w) && !EditingWithheld(s);
}

bool DeleteObject(const MainWindow* w) {
    const EnablingState& s = State(w);
    return (s.viewing ? s.textRemove || (s.document && s.pickedComment) : s.deletable) && !EditingWithheld(s);
}

bool DeleteAcrossPages(const MainWindow* w) {
    const EnablingState& s = State(w);
    return s.viewing ? s.textRemove : s.deletable;
}

bool SetLayer(const MainWindow* w) {
    const EnablingState& s = State(w);
    return s.viewing ? s.textRemove : s.selected;
}

bool SelectAll(const MainWindow* w) {
    const EnablingState& s = State(w);
    // While viewing, textPaste is enough even on an XFA form; without it the document must not be
    // one.
    return s.viewing ? s.textPaste || (s.document && !s.xfa) : s.document;
}

bool Align(const MainWindow* w) {
    return !State(w).viewing && State(w).selected;
}

bool ToBack(const MainWindow* w) {
    return !State(w).viewing && State(w).toBack;
}

bool ToFront(const MainWindow* w) {
    return !State(w).viewing && State(w).toFront;
}

}  // namespace EnablingRules
