/*
 * Holds the record of the event being handled and lets scripts read and change it. A caller fills
 * the record through one of the On methods, which starts from a fresh record, copies plain values
 * in and keeps in/out values as pointers to the caller's own variables. JSEvent looks up the
 * handler through its engine on each property access, so a script's write to change, rc or value
 * lands directly in those variables. Save before a set-up and Restore after its run keep nested
 * events apart: the outer record comes back from a stack when the inner run is finished.
 */
#include "scripting/js/jsevent.h"

#include "engine/forms/cpdf_formfield.h"
#include "scripting/js/jsengine.h"
#include "scripting/js/jswidetext.h"

JS_EventHandler::JS_EventHandler(JSEngine* engine) : QObject(engine), m_pEngine(engine) {}

// Assigning a fresh record drops whatever the previous event left: pointers become null, names
// empty, commitKey -1 and the own rc true. It must therefore come first in a set-up; a field
// written before it would be lost. The saved stack is not touched.
void JS_EventHandler::Initial(int kind) {
    m_Rec = JSEventRecord();
    m_Rec.kind = kind;
    m_Rec.valid = true;
}

// Undoes one Save. With nothing saved the current record stays readable, but its pointers are
// cleared because the variables they refer to belong to a run that has ended.
void JS_EventHandler::Restore() {
    if (m_Saved.empty()) {
        m_Rec.ClearCallerStorage();
        return;
    }
    m_Rec = m_Saved.back();
    m_Saved.pop_back();
}

// The kind is the index into the table, which has 38 entries for 0 to 37; kind 18 gives Keystroke.
// Several kinds share a name, so telling a page's Open from a document's Open takes TypeOf as
// well.
QString JS_EventHandler::NameOf(int kind) {
    static const char* const kNames[] = {
        "",           "Init",        "Open",        "WillPrint",  "DidPrint",   "WillSave",    "DidSave",
        "WillClose",  "Open",        "Close",       "InView",     "OutView",    "Mouse Down",  "Mouse Up",
        "Mouse Enter", "Mouse Exit", "Focus",       "Blur",       "Keystroke",  "Validate",    "Calculate",
        "Format",     "Focus",       "Blur",        "Open",       "Close",      "Mouse Down",  "Mouse Up",
        "Mouse Enter", "Mouse Exit", "InView",      "OutView",    "Exec",       "Exec",        "Exec",
        "Exec",       "Mouse Up",    "Mouse Up"};
    // The upper bound must follow the table's length, since a larger kind would read past its end.
    if (kind < 0 || kind > 37)
        return QString();
    return QString::fromLatin1(kNames[kind]);
}

// Sorts the kind by upper bounds tested in rising order, so each test relies on the ones before
// it: 9 fails the test for 7 and passes the one for 11, giving Page. Kind 0 has no type and gives
// a null string.
QString JS_EventHandler::TypeOf(int kind) {
    if (kind <= 0 || kind > 37)
        return QString();
    if (kind == 1)
        return QStringLiteral("App");
    if (kind <= 7)
        return QStringLiteral("Doc");
    if (kind <= 11)
        return QStringLiteral("Page");
    if (kind <= 21)
        return QStringLiteral("Field");
    if (kind <= 31)
        return QStringLiteral("Screen");
    // Kinds 32 to 35 map to entries 0 to 3, so 33 gives Menu.
    static const char* const kExec[] = {"Batch", "Menu", "Console", "External"};
    if (kind <= 35)
        return QString::fromLatin1(kExec[kind - 32]);
    return kind == 36 ? QStringLiteral("BookMark") : QStringLiteral("Link");
}

// Shared set-up for events whose target is a document rather than a field; the document, page and
// link events come through here.
void JS_EventHandler::Doc(int kind, CPDFSDK_Document* document) {
    Initial(kind);
    m_Rec.targetDoc = document;
}

void JS_EventHandler::OnDoc_Open(CPDFSDK_Document* document, const CFX_WideString& scriptName) {
    Doc(JET_DOC_OPEN, document);
    m_Rec.targetName = scriptName;
}

// Needs Initial to have run: with a null target the name simply stays empty, as the fresh record
// has it.
void JS_EventHandler::FieldTarget(CPDF_FormField* target) {
    if (target)
        m_Rec.targetName = target->GetFullName();
}

// Stores no value pointer, so for a plain mouse event the script reads event.value as an empty
// string and its writes to it are dropped.
void JS_EventHandler::OnField_Mouse(int kind, bool modifier, bool shift, CPDF_FormField* target) {
    Initial(kind);
    m_Rec.modifier = modifier;
    m_Rec.shift = shift;
    FieldTarget(target);
}

void JS_EventHandler::OnField_Focus(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) {
    OnField_Mouse(JET_FIELD_FOCUS, modifier, shift, target);
    // Set after OnField_Mouse because the Initial call inside it would reset the pointer to null.
    m_Rec.value = const_cast<CFX_WideString*>(&value);
}

void JS_EventHandler::OnField_Blur(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value) {
    OnField_Mouse(JET_FIELD_BLUR, modifier, shift, target);
    m_Rec.value = const_cast<CFX_WideString*>(&value);
}

// The one set-up that hands over the selection ends. The references for change, selection, value
// and rc are kept as pointers, so those variables must outlive the script run, and the caller
// reads the script's answers from them afterwards.
void JS_EventHandler::OnField_Keystroke(int commitKey, CFX_WideString& change, const CFX_WideString& changeEx,
                                        bool keyDown, bool modifier, int& selEnd, int& selStart, bool shift,
                                        CPDF_FormField* target, CFX_WideString& value, bool willCommit,
                                        bool fieldFull, bool& rc) {
    Initial(JET_FIELD_KEYSTROKE);
    m_Rec.commitKey = commitKey;
    m_Rec.change = &change;
    m_Rec.changeEx = changeEx;
    m_Rec.keyDown = keyDown;
    m_Rec.modifier = modifier;
    m_Rec.selEnd = &selEnd;
    m_Rec.selStart = &selStart;
    m_Rec.shift = shift;
    FieldTarget(target);
    m_Rec.value = &value;
    m_Rec.willCommit = willCommit;
    m_Rec.fieldFull = fieldFull;
    m_Rec.rc = &rc;
}

// No selection pointers are given here, so the handler's selection accessors fall back to the
// record's own integers.
void JS_EventHandler::OnField_Validate(CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown,
                                       bool modifier, bool shift, CPDF_FormField* target, CFX_WideString& value,
                                       bool& rc) {
    Initial(JET_FIELD_VALIDATE);
    m_Rec.change = &change;
    m_Rec.changeEx = changeEx;
    m_Rec.keyDown = keyDown;
    m_Rec.modifier = modifier;
    m_Rec.shift = shift;
    FieldTarget(target);
    m_Rec.value = &value;
    m_Rec.rc = &rc;
}

void JS_EventHandler::OnField_Calculate(CPDF_FormField* source, CPDF_FormField* target, CFX_WideString& value,
                                        bool& rc) {
    Initial(JET_FIELD_CALCULATE);
    // Without a source field the source name stays empty.
    if (source)
        m_Rec.sourceName = source->GetFullName();
    FieldTarget(target);
    m_Rec.value = &value;
    m_Rec.rc = &rc;
}

void JS_EventHandler::OnField_Format(int commitKey, CPDF_FormField* target, CFX_WideString& value,
                                     bool willCommit, bool& rc) {
    Initial(JET_FIELD_FORMAT);
    m_Rec.commitKey = commitKey;
    FieldTarget(target);
    m_Rec.value = &value;
    m_Rec.willCommit = willCommit;
    m_Rec.rc = &rc;
}

void JS_EventHandler::OnBookmark_MouseUp(CPDF_Dictionary* bookmark) {
    Initial(JET_BOOKMARK_MOUSEUP);
    m_Rec.targetBookmark = bookmark;
}

void JS_EventHandler::OnLink_MouseUp(CPDFSDK_Document* document) {
    Doc(JET_LINK_MOUSEUP, document);
}

QObject* JS_EventHandler::Source() {
    return m_pEngine->FieldObject(m_Rec.sourceName.ToQString());
}

// The target is kept by name and looked up on each call, so no field pointer is held while the
// script runs.
QObject* JS_EventHandler::Target() {
    return m_pEngine->FieldObject(m_Rec.targetName.ToQString());
}

// ---- JSEvent -------------------------------------------------------------------------------------

JSEvent::JSEvent(QObject* parent) : QObject(parent) {}

JSEvent::JSEvent(JSEngine* engine, QObject* parent) : QObject(parent), m_pEngine(engine) {}

// Null when the object was made without an engine; the getters and setters below then give
// defaults or do nothing.
JS_EventHandler* JSEvent::Handler() const {
    return m_pEngine ? m_pEngine->GetEventHandler() : nullptr;
}

QString JSEvent::getChange() {
    return Handler() ? Handler()->Change().ToQString() : QString();
}

// Change() returns a reference, so the assignment goes into the caller's string, or into the
// record's own one when none was handed over.
void JSEvent::setChange(const QString& change) {
    if (Handler())
        Handler()->Change() = WideViaUtf8(change);
}

QJSValue JSEvent::getChangeEx() {
    return Handler() ? QJSValue(Handler()->ChangeEx().ToQString()) : QJSValue(QString());
}

int JSEvent::getCommitKey() {
    return Handler() ? Handler()->CommitKey() : -1;
}

bool JSEvent::getFieldFull() {
    return Handler() && Handler()->FieldFull();
}

bool JSEvent::getKeyDown() {
    return Handler() && Handler()->KeyDown();
}

bool JSEvent::getModifier() {
    return Handler() && Handler()->Modifier();
}

QString JSEvent::getName() {
    return Handler() ? Handler()->Name() : QString();
}

// True is the default without a handler, the same as the record's own rc, so an event nobody
// vetoed counts as accepted.
bool JSEvent::getRc() {
    return Handler() ? Handler()->Rc() : true;
}

void JSEvent::setRc(bool rc) {
    if (Handler())
        Handler()->Rc() = rc;
}

QJSValue JSEvent::getRich() {
    return QJSValue(QString());
}

// The selection is reported for keystroke events alone; for other kinds the answer is 0, even if a
// script has written a position.
int JSEvent::getSelEnd() {
    if (!Handler() || Handler()->Kind() != JET_FIELD_KEYSTROKE)
        return 0;
    return Handler()->SelEnd();
}

void JSEvent::setSelEnd(int pos) {
    if (Handler())
        Handler()->SelEnd() = pos;
}

int JSEvent::getSelStart() {
    if (!Handler() || Handler()->Kind() != JET_FIELD_KEYSTROKE)
        return 0;
    return Handler()->SelStart();
}

void JSEvent::setSelStart(int pos) {
    if (Handler())
        Handler()->SelStart() = pos;
}

bool JSEvent::getShift() {
    return Handler() && Handler()->Shift();
}

QJSValue JSEvent::getSource() {
    QObject* field = Handler() ? Handler()->Source() : nullptr;
    return field && m_pEngine ? m_pEngine->newQObject(field) : QJSValue(QJSValue::NullValue);
}

QJSValue JSEvent::getTarget() {
    QObject* field = Handler() ? Handler()->Target() : nullptr;
    return field && m_pEngine ? m_pEngine->newQObject(field) : QJSValue(QJSValue::NullValue);
}

QString JSEvent::getTargetName() {
    return Handler() ? Handler()->TargetName().ToQString() : QString();
}

QString JSEvent::getType() {
    return Handler() ? Handler()->Type() : QString();
}

// Two conditions must hold: a kind from 12 to 21, which TypeOf calls Field, and a value pointer
// from the set-up. Otherwise the script sees an empty string rather than undefined.
QJSValue JSEvent::getValue() {
    JS_EventHandler* h = Handler();
    if (!h || h->Type() != "Field" || !h->Value())
        return QJSValue(QString());
    return QJSValue(h->Value()->ToQString());
}

// Uses the same conditions as getValue and ignores the write when they fail. Any script value is
// stored as its text, so the number 5 becomes "5".
void JSEvent::setValue(const QJSValue& value) {
    JS_EventHandler* h = Handler();
    if (!h || h->Type() != "Field" || !h->Value())
        return;
    *h->Value() = WideViaUtf8(value.toString());
}

bool JSEvent::getWillCommit() {
    return Handler() && Handler()->WillCommit();
}
