// The current-event record of a script engine and the script-visible `event` object over it.
#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <vector>

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_FormField;
class CPDFSDK_Document;
class JSEngine;

// The numbers matter: NameOf uses the kind as a table index and TypeOf sorts it by range, so a
// changed or added value must be matched in both. The tables also cover 22 to 35; kind 24, for
// example, has the name Open and the type Screen.
enum JSEventKind {
    JET_UNKNOWN = 0,
    JET_APP_INIT = 1,
    JET_DOC_OPEN = 2,
    JET_DOC_WILLPRINT = 3,
    JET_DOC_DIDPRINT = 4,
    JET_DOC_WILLSAVE = 5,
    JET_DOC_DIDSAVE = 6,
    JET_DOC_WILLCLOSE = 7,
    JET_PAGE_OPEN = 8,
    JET_PAGE_CLOSE = 9,
    JET_PAGE_INVIEW = 10,
    JET_PAGE_OUTVIEW = 11,
    JET_FIELD_MOUSEDOWN = 12,
    JET_FIELD_MOUSEUP = 13,
    JET_FIELD_MOUSEENTER = 14,
    JET_FIELD_MOUSEEXIT = 15,
    JET_FIELD_FOCUS = 16,
    JET_FIELD_BLUR = 17,
    JET_FIELD_KEYSTROKE = 18,
    JET_FIELD_VALIDATE = 19,
    JET_FIELD_CALCULATE = 20,
    JET_FIELD_FORMAT = 21,
    JET_BOOKMARK_MOUSEUP = 36,
    JET_LINK_MOUSEUP = 37,
};

// The data of one event. Pointers point into the storage of the caller that set the event up;
// they are valid while that caller's run lasts.
struct JSEventRecord {
    int kind = JET_UNKNOWN;
    // False until Initial has run once on the record.
    bool valid = false;
    CFX_WideString targetName;
    CFX_WideString sourceName;
    // Null means the set-up handed over no string, and ownChange is used instead. The pointers
    // here refer to a caller's variables and not to the own members, so a copied record holds no
    // pointer into the record it was copied from.
    CFX_WideString* change = nullptr;
    CFX_WideString ownChange;
    CFX_WideString changeEx;
    // Stays -1 for events that carry no commit key; the keystroke and format set-ups fill it.
    int commitKey = -1;
    bool keyDown = false;
    bool modifier = false;
    bool shift = false;
    // Filled for keystroke events; ownSelEnd stands in for the others.
    int* selEnd = nullptr;
    int ownSelEnd = 0;
    int* selStart = nullptr;
    int ownSelStart = 0;
    bool willCommit = false;
    // Unlike change, the selection and rc, this has no own counterpart, so null means the event
    // has no value at all and users must test it.
    CFX_WideString* value = nullptr;
    bool fieldFull = false;
    bool* rc = nullptr;
    // Starts true, so an event without a caller's rc counts as accepted unless a script says
    // otherwise.
    bool ownRc = true;
    CPDFSDK_Document* sourceDoc = nullptr;
    // Held as a plain pointer and not deleted here.
    CPDF_Dictionary* targetBookmark = nullptr;
    CPDFSDK_Document* targetDoc = nullptr;

    // Forget every pointer into a caller's storage (the own values serve from then on).
    void ClearCallerStorage() {
        // From here Change() gives ownChange, which need not equal the text the caller's string
        // held.
        change = nullptr;
        selEnd = selStart = nullptr;
        // Value() returns null after this.
        value = nullptr;
        rc = nullptr;
    }
};

// Keeps one current record and a stack of earlier ones. A run goes Save, one On method, the
// script, then Restore, so that an event raised from inside a script does not overwrite the record
// of the event around it.
class JS_EventHandler : public QObject {
    Q_OBJECT
public:
    // The engine becomes the QObject parent and so deletes the handler; the handler does not own
    // the engine.
    explicit JS_EventHandler(JSEngine* engine);

    // Resets the record for a new event of that kind.
    void Initial(int kind);
    // The engine keeps the record in use before a set-up and brings it back when the run of
    // that set-up ends.
    void Save() { m_Saved.push_back(m_Rec); }
    // Must pair with an earlier Save; on an empty stack it only clears the caller pointers of the
    // current record.
    void Restore();
    // Called when the outermost run ends: no pointer into a finished run stays.
    void ClearCallerStorage() { m_Rec.ClearCallerStorage(); }
    // The nesting depth: two Saves without a Restore give 2.
    int SavedCount() const { return static_cast<int>(m_Saved.size()); }

    void OnDoc_Open(CPDFSDK_Document* document, const CFX_WideString& scriptName);
    void OnDoc_WillPrint(CPDFSDK_Document* document) { Doc(JET_DOC_WILLPRINT, document); }
    void OnDoc_DidPrint(CPDFSDK_Document* document) { Doc(JET_DOC_DIDPRINT, document); }
    void OnDoc_WillSave(CPDFSDK_Document* document) { Doc(JET_DOC_WILLSAVE, document); }
    void OnDoc_DidSave(CPDFSDK_Document* document) { Doc(JET_DOC_DIDSAVE, document); }
    void OnDoc_WillClose(CPDFSDK_Document* document) { Doc(JET_DOC_WILLCLOSE, document); }
    void OnPage_Open(CPDFSDK_Document* document) { Doc(JET_PAGE_OPEN, document); }
    void OnPage_Close(CPDFSDK_Document* document) { Doc(JET_PAGE_CLOSE, document); }
    void OnPage_InView(CPDFSDK_Document* document) { Doc(JET_PAGE_INVIEW, document); }
    void OnPage_OutView(CPDFSDK_Document* document) { Doc(JET_PAGE_OUTVIEW, document); }
    // The kind is given by the caller because the four mouse events, 12 to 15, share this set-up;
    // focus and blur build on it too.
    void OnField_Mouse(int kind, bool modifier, bool shift, CPDF_FormField* target);
    void OnField_Focus(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value);
    void OnField_Blur(bool modifier, bool shift, CPDF_FormField* target, const CFX_WideString& value);
    // The non-const references are answers as well as inputs: a script may change the text, the
    // selection and the value, or set rc to false.
    void OnField_Keystroke(int commitKey, CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown,
                           bool modifier, int& selEnd, int& selStart, bool shift, CPDF_FormField* target,
                           CFX_WideString& value, bool willCommit, bool fieldFull, bool& rc);
    void OnField_Validate(CFX_WideString& change, const CFX_WideString& changeEx, bool keyDown, bool modifier,
                          bool shift, CPDF_FormField* target, CFX_WideString& value, bool& rc);
    void OnField_Calculate(CPDF_FormField* source, CPDF_FormField* target, CFX_WideString& value, bool& rc);
    void OnField_Format(int commitKey, CPDF_FormField* target, CFX_WideString& value, bool willCommit, bool& rc);
    void OnBookmark_MouseUp(CPDF_Dictionary* bookmark);
    void OnLink_MouseUp(CPDFSDK_Document* document);

    // In-use accessors: the caller's storage when one was handed over, else the record's own.
    CFX_WideString& Change() { return m_Rec.change ? *m_Rec.change : m_Rec.ownChange; }
    // Returns a reference so that JSEvent can assign through it; do not keep it past the next
    // set-up, which replaces the record.
    int& SelEnd() { return m_Rec.selEnd ? *m_Rec.selEnd : m_Rec.ownSelEnd; }
    int& SelStart() { return m_Rec.selStart ? *m_Rec.selStart : m_Rec.ownSelStart; }
    bool& Rc() { return m_Rc(); }
    // Tells whether a caller waits for the verdict; Rc() alone cannot show this, since it falls
    // back to ownRc.
    bool HasRc() const { return m_Rec.rc != nullptr; }
    CFX_WideString ChangeEx() const { return m_Rec.changeEx; }
    int CommitKey() const { return m_Rec.commitKey; }
    bool KeyDown() const { return m_Rec.keyDown; }
    bool Modifier() const { return m_Rec.modifier; }
    bool Shift() const { return m_Rec.shift; }
    bool WillCommit() const { return m_Rec.willCommit; }
    bool FieldFull() const { return m_Rec.fieldFull; }
    // May be null, so test it before use.
    CFX_WideString* Value() const { return m_Rec.value; }
    CFX_WideString TargetName() const { return m_Rec.targetName; }
    CFX_WideString SourceName() const { return m_Rec.sourceName; }
    int Kind() const { return m_Rec.kind; }
    bool IsValid() const { return m_Rec.valid; }
    QString Name() const { return NameOf(m_Rec.kind); }
    QString Type() const { return TypeOf(m_Rec.kind); }
    static QString NameOf(int kind);
    static QString TypeOf(int kind);

    // Field objects for the source and target names: one per name for the engine's life.
    QObject* Source();
    // Works on the name in the current record, so the answer changes with the next set-up or
    // Restore.
    QObject* Target();

private:
    // Chooses between the caller's bool and ownRc; the public Rc() goes through it.
    bool& m_Rc() { return m_Rec.rc ? *m_Rec.rc : m_Rec.ownRc; }
    void Doc(int kind, CPDFSDK_Document* document);
    // Call after Initial, which would wipe the name.
    void FieldTarget(CPDF_FormField* target);

    JSEngine* m_pEngine;
    JSEventRecord m_Rec;
    // Holds full copies of the records, the innermost at the back. The pointers in a saved record
    // stay usable because the caller that owns their targets is still running.
    std::vector<JSEventRecord> m_Saved;
};

// The global `event`: every property reads or writes the engine's current record.
class JSEvent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString change READ getChange WRITE setChange)
    Q_PROPERTY(QJSValue changeEx READ getChangeEx)
    Q_PROPERTY(int commitKey READ getCommitKey)
    Q_PROPERTY(bool fieldFull READ getFieldFull)
    Q_PROPERTY(bool keyDown READ getKeyDown)
    Q_PROPERTY(bool modifier READ getModifier)
    Q_PROPERTY(QString name READ getName)
    Q_PROPERTY(bool rc READ getRc WRITE setRc)
    Q_PROPERTY(QJSValue richChange READ getRich WRITE setRich)
    Q_PROPERTY(QJSValue richChangeEx READ getRich WRITE setRich)
    Q_PROPERTY(QJSValue richValue READ getRich WRITE setRich)
    Q_PROPERTY(int selEnd READ getSelEnd WRITE setSelEnd)
    Q_PROPERTY(int selStart READ getSelStart WRITE setSelStart)
    Q_PROPERTY(bool shift READ getShift)
    Q_PROPERTY(QJSValue source READ getSource)
    Q_PROPERTY(QJSValue target READ getTarget)
    Q_PROPERTY(QString targetName READ getTargetName)
    Q_PROPERTY(QString type READ getType)
    Q_PROPERTY(QJSValue value READ getValue WRITE setValue)
    Q_PROPERTY(bool willCommit READ getWillCommit)
public:
    // Leaves the engine null, so an object made this way has no handler and answers with defaults.
    Q_INVOKABLE explicit JSEvent(QObject* parent = nullptr);
    JSEvent(JSEngine* engine, QObject* parent);

public slots:
    QString getChange();
    void setChange(const QString& change);
    QJSValue getChangeEx();
    int getCommitKey();
    bool getFieldFull();
    bool getKeyDown();
    bool getModifier();
    QString getName();
    bool getRc();
    void setRc(bool rc);
    QJSValue getRich();
    // Accepts and drops the write, so a script that assigns a rich property runs on; getRich keeps
    // giving an empty string.
    void setRich(const QJSValue&) {}
    int getSelEnd();
    void setSelEnd(int pos);
    int getSelStart();
    void setSelStart(int pos);
    bool getShift();
    QJSValue getSource();
    QJSValue getTarget();
    QString getTargetName();
    QString getType();
    QJSValue getValue();
    void setValue(const QJSValue& value);
    bool getWillCommit();

private:
    // Looked up on each use rather than stored; check for null.
    JS_EventHandler* Handler() const;
    JSEngine* m_pEngine = nullptr;
};
