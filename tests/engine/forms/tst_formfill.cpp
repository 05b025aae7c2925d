// The form-fill layer through its C entries with a host that logs every call, and a script
// runtime registered through the factory that logs set-ups and acts as a script would.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/engine/forms/corpuspath.h"

#include <cstring>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"

namespace {


// A null string becomes an empty QString. No length is passed, so the text must end in a zero
// unit.
QString FromUTF16(FPDF_WIDESTRING s) {
    return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
}

// The host: both records, every call logged.
struct Host {
    // The constructor stores this in both records and the address of js in info, so a Host must
    // stay at one address for as long as the form layer uses it.
    FPDF_FORMFILLINFO info;
    IPDF_JSPLATFORM js;
    QStringList log;
    int invalidates = 0;
    int changes = 0;
    int caretShown = 0;
    QRectF caret;  // the last caret shown, in page space
    // Ids are handed out after the increment, so the first timer is 101, and no id repeats within
    // one Host.
    int nextTimer = 100;
    // Ids set and not yet killed; an empty list means the form layer has ended every timer it
    // asked for.
    QList<int> timers;
    TimerCallback timerProc = nullptr;
    QString submitUrl;
    QByteArray submitData;
    int alertAnswer = 3;  // No
    QStringList printed;

    static Host* Of(FPDF_FORMFILLINFO* p) { return static_cast<Host*>(p->controller); }
    static Host* OfJs(IPDF_JSPLATFORM* p) { return static_cast<Host*>(p->controller); }

    explicit Host(bool withJs = true) {
        // Both records are zeroed first, so an entry without a lambda below is a null pointer
        // rather than garbage.
        memset(&info, 0, sizeof(info));
        memset(&js, 0, sizeof(js));
        info.version = 1;
        info.controller = this;
        js.version = 1;
        js.controller = this;
        info.FFI_Invalidate = [](FPDF_FORMFILLINFO* p, FPDF_PAGE, double, double, double, double) {
            Of(p)->invalidates++;
        };
        // No real timer runs. The callback is kept so that a test can tick it by hand, with the id
        // returned here.
        info.FFI_SetTimer = [](FPDF_FORMFILLINFO* p, int, TimerCallback proc) {
            Host* h = Of(p);
            h->timerProc = proc;
            h->timers << ++h->nextTimer;
            return h->nextTimer;
        };
        info.FFI_KillTimer = [](FPDF_FORMFILLINFO* p, int id) { Of(p)->timers.removeAll(id); };
        info.FFI_OnChange = [](FPDF_FORMFILLINFO* p) { Of(p)->changes++; };
        info.FFI_DisplayCaret = [](FPDF_FORMFILLINFO* p, FPDF_PAGE, FPDF_BOOL visible, double left, double top,
                                   double right, double bottom) {
            // A call that hides the caret is ignored, so the rectangle of the last shown caret
            // survives the dark half of a blink. Bottom and top are passed in page space, where y
            // grows upwards, and normalized() gives a positive size whichever way round they come.
            if (visible) {
                Of(p)->caretShown++;
                Of(p)->caret = QRectF(QPointF(left, bottom), QPointF(right, top)).normalized();
            }
        };
        info.FFI_ExecuteNamedAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING name) {
            Of(p)->log << QString("named:") + name;
        };
        info.FFI_DoURIAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING uri) { Of(p)->log << QString("uri:") + uri; };
        info.FFI_DoLaunchAction = [](FPDF_FORMFILLINFO* p, FPDF_BYTESTRING path) {
            Of(p)->log << QString("launch:") + QString::fromUtf8(path);
        };
        info.FFI_DoGoToAction = [](FPDF_FORMFILLINFO* p, int page, int mode, float, float, float) {
            Of(p)->log << QString("goto:%1:%2").arg(page).arg(mode);
        };
        js.console_println = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING text) { OfJs(p)->printed << FromUTF16(text); };
        js.app_alert = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING message, FPDF_WIDESTRING, int, int) {
            OfJs(p)->log << "alert:" + FromUTF16(message);
            return OfJs(p)->alertAnswer;
        };
        // The bytes are copied with their length, so a test can read them after the call has
        // returned and a zero byte does not cut them short.
        js.Doc_submitForm = [](IPDF_JSPLATFORM* p, void* data, int length, FPDF_WIDESTRING url) {
            OfJs(p)->submitUrl = FromUTF16(url);
            OfJs(p)->submitData = QByteArray(static_cast<const char*>(data), length);
            OfJs(p)->log << "submit";
        };
        js.app_isSafeMode = [](IPDF_JSPLATFORM*) -> FPDF_BOOL { return false; };
        // Without the platform record the form layer sees a null pointer, as with a host that
        // offers no script support.
        info.m_pJsPlatform = withJs ? &js : nullptr;
    }
};

// Scripts of the test runtime: ';'-separated commands acting on the event's storage.
struct TestRuntime : IPDF_JSEngine {
    // Static because the runtimes are created through the factory and the tests hold no pointer to
    // one. It must be set before the first event, since every handler that logs writes through it
    // unchecked.
    static QStringList* s_Log;
    // These three point into the storage of the event announced last. An OnField handler sets
    // them, the RunScript call that follows writes through them and then clears them; null means
    // the event has no such item.
    CFX_WideString* value = nullptr;
    CFX_WideString* change = nullptr;
    bool* rc = nullptr;

    void SetDocument(CPDFSDK_Document*) override {}
    // Runs the commands in order and returns false only if one of them is "fail". A command whose
    // storage is null is skipped, and an unknown word does nothing, so the tests use "x" as a
    // script that succeeds without effect.
    bool RunScript(const CFX_WideString& script, CFX_WideString* info) override {
        QString text = script.ToQString();
        s_Log->append("run:" + text);
        bool ok = true;
        for (const QString& cmd : text.split(';')) {
            if (cmd == "rc=false" && rc)
                *rc = false;
            else if (cmd == "upper" && change)
                *change = CFX_WideString::FromQString(change->ToQString().toUpper());
            else if (cmd.startsWith("value=") && value)
                *value = CFX_WideString::FromQString(cmd.mid(6));
            else if (cmd == "fail")
                ok = false;
        }
        *info = ok ? CFX_WideString(L"It runs successfully.") : CFX_WideString(L"Line: 1 Error");
        // The storage belongs to the caller of the event, so the pointers are dropped here; a
        // later script with no event of its own would otherwise write into variables that may be
        // gone.
        Clear();
        return ok;
    }
    void Clear() { value = change = nullptr, rc = nullptr; }
    // Used by the events that give a script nothing to change. Clearing also removes pointers left
    // by a field event whose script never ran.
    void Doc(const char* name) { s_Log->append(name), Clear(); }
    void OnDoc_Open(CPDFSDK_Document*, const CFX_WideString&) override { Doc("DocOpen"); }
    void OnDoc_WillPrint(CPDFSDK_Document*) override { Doc("WillPrint"); }
    void OnDoc_DidPrint(CPDFSDK_Document*) override { Doc("DidPrint"); }
    void OnDoc_WillSave(CPDFSDK_Document*) override { Doc("WillSave"); }
    void OnDoc_DidSave(CPDFSDK_Document*) override { Doc("DidSave"); }
    void OnDoc_WillClose(CPDFSDK_Document*) override { Doc("WillClose"); }
    void OnPage_Open(CPDFSDK_Document*) override { Doc("PageOpen"); }
    void OnPage_Close(CPDFSDK_Document*) override { Doc("PageClose"); }
    void OnPage_InView(CPDFSDK_Document*) override { Doc("InView"); }
    void OnPage_OutView(CPDFSDK_Document*) override { Doc("OutView"); }
    void OnField_MouseDown(bool, bool, CPDF_FormField*) override { Doc("MouseDown"); }
    void OnField_MouseUp(bool, bool, CPDF_FormField*) override { Doc("MouseUp"); }
    void OnField_MouseEnter(bool, bool, CPDF_FormField*) override { Doc("MouseEnter"); }
    void OnField_MouseExit(bool, bool, CPDF_FormField*) override { Doc("MouseExit"); }
    void OnField_Focus(bool, bool, CPDF_FormField*, const CFX_WideString&) override { Doc("Focus"); }
    void OnField_Blur(bool, bool, CPDF_FormField*, const CFX_WideString&) override { Doc("Blur"); }
    // The commit pass is logged under its own name, so a test can tell the check of the whole
    // value from that of a single typed character. Both the change text and the value can be
    // altered by the script.
    void OnField_Keystroke(int, CFX_WideString& c, const CFX_WideString&, bool, bool, int&, int&, bool,
                           CPDF_FormField*, CFX_WideString& v, bool willCommit, bool, bool& r) override {
        s_Log->append(willCommit ? "KeystrokeCommit" : "Keystroke");
        change = &c, value = &v, rc = &r;
    }
    void OnField_Validate(CFX_WideString& c, const CFX_WideString&, bool, bool, bool, CPDF_FormField*,
                          CFX_WideString& v, bool& r) override {
        s_Log->append("Validate");
        change = &c, value = &v, rc = &r;
    }
    // There is no change text in a calculation, so change is reset and an "upper" command would do
    // nothing here.
    void OnField_Calculate(CPDF_FormField*, CPDF_FormField*, CFX_WideString& v, bool& r) override {
        s_Log->append("Calculate");
        change = nullptr, value = &v, rc = &r;
    }
    void OnField_Format(int, CPDF_FormField*, CFX_WideString& v, bool, bool& r) override {
        s_Log->append("Format");
        change = nullptr, value = &v, rc = &r;
    }
    void OnBookmark_MouseUp(CPDF_Dictionary*) override { Doc("Bookmark"); }
    void OnLink_MouseUp(CPDFSDK_Document*) override { Doc("Link"); }
};
QStringList* TestRuntime::s_Log = nullptr;

// An open document, its first page and the environment.
struct Session {
    // The environment keeps the address of host.info, so the host must outlive it. The destructor
    // body ends the environment before any member is destroyed.
    Host host;
    FPDF_DOCUMENT doc = nullptr;
    CPDF_Page* page = nullptr;
    FPDF_FORMHANDLE form = nullptr;
    QString path;

    // The two flags are independent: withJs decides whether the host offers a script platform,
    // jsOn whether the document may run scripts. The switches need the environment, and they are
    // set before the page is announced to it. A file that does not open ends the whole test
    // program.
    explicit Session(const QString& file, bool withJs = true, bool jsOn = true) : host(withJs), path(file) {
        doc = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
        if (!doc)
            qFatal("cannot open %s", qPrintable(file));
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        // The page is built directly on the engine class, not by the C interface, so the
        // destructor deletes it itself.
        page = new CPDF_Page(pdf, pdf->GetPage(0));
        page->ParseContent();
        form = FPDFDOC_InitFormFillEnvironment(doc, &host.info);
        Env()->GetSDKDocument()->SetJavaScriptEnabled(jsOn);
        Env()->GetSDKDocument()->SetConsoleOutput(true);
        FORM_OnAfterLoadPage(P(), form);
    }
    // Teardown runs against the order of construction: the page is withdrawn from the form layer,
    // the environment ends, then the page goes before the document it was built on. A test that
    // ended the environment itself sets form to null, which skips the first call; the exit call is
    // then made with a null handle.
    ~Session() {
        if (form)
            FORM_OnBeforeClosePage(P(), form);
        FPDFDOC_ExitFormFillEnvironment(form);
        delete page;
        FPDF_CloseDocument(doc);
    }
    FPDF_PAGE P() const { return reinterpret_cast<FPDF_PAGE>(page); }
    CPDFDoc_Environment* Env() const { return reinterpret_cast<CPDFDoc_Environment*>(form); }
    CPDF_InterForm* Form() const { return Env()->GetSDKDocument()->GetInterForm()->GetInterForm(); }
    // The lookup by name may return several fields, so only one whose full name is equal is
    // accepted. Gives null if there is none; Value and Click use the result directly and need a
    // name that exists.
    CPDF_FormField* Field(const QString& name) const {
        CFX_WideString wide = CFX_WideString::FromQString(name);
        for (int i = 0; i < Form()->CountFields(wide); ++i) {
            if (Form()->GetField(i, wide)->GetFullName() == wide)
                return Form()->GetField(i, wide);
        }
        return nullptr;
    }
    QString Value(const QString& name) const { return Field(name)->GetValue().ToQString(); }
    // Presses and releases at the middle of the chosen widget, in page space: a rectangle from 100
    // to 200 across is hit at 150. The index picks one widget of a field that has several, such as
    // a radio group.
    void Click(const QString& name, int control = 0, int flags = 0) {
        CFX_FloatRect r = Field(name)->GetControl(control)->GetRect();
        double x = (r.left + r.right) / 2, y = (r.bottom + r.top) / 2;
        FORM_OnLButtonDown(form, P(), flags, x, y);
        FORM_OnLButtonUp(form, P(), flags, x, y);
    }
    // Sends one character event per UTF-16 unit to whatever has the focus, so a Click on the field
    // has to come first.
    void Type(const QString& text) {
        for (QChar c : text)
            FORM_OnChar(form, P(), c.unicode(), 0);
    }
    // The first call, with no buffer, only asks for the size in bytes; the second fills a buffer
    // of that size. The conversion reads up to the terminating zero.
    QString Selected() {
        unsigned long need = FORM_GetSelectedText(form, P(), nullptr, 0);
        QByteArray buffer(int(need), 0);
        FORM_GetSelectedText(form, P(), buffer.data(), need);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()));
    }
    // The file is committed only after Create has succeeded, and the result is true only if both
    // steps did. An incremental save appends to the original instead of writing the document anew.
    bool Save(const QString& out, bool incremental) {
        CFX_SafeFileWrite file(out.toStdString());
        CPDF_Creator creator(CPDFDocumentFromFPDFDocument(doc));
        return creator.Create(&file, incremental ? FPDFCREATE_INCREMENTAL : 0) && file.Commit();
    }
};

// Setting a key again replaces the action stored there, which is how the tests swap scripts in the
// middle of an edit. The owner takes the action, so the returned pointer holds only until that key
// is replaced or the owner goes.
CPDF_Dictionary* JSAction(CPDF_Dictionary* owner, const char* key, const char* script) {
    auto action = std::make_unique<CPDF_Dictionary>();
    action->SetAtName("S", "JavaScript");
    action->SetAtString("JS", CFX_ByteString(script));
    CPDF_Dictionary* raw = action.get();
    owner->SetAt(key, std::move(action));
    return raw;
}

// qpdf's view of the fields: full name to value.
QMap<QString, QString> QpdfValues(const QString& file) {
    // Runs the qpdf found on the path. If it fails to start or prints no valid JSON the map stays
    // empty, and the comparisons of the caller then fail on empty strings.
    QProcess qpdf;
    qpdf.start("qpdf", {"--json", "--json-key=acroform", file});
    qpdf.waitForFinished(60000);
    QJsonObject root = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
    QMap<QString, QString> values;
    for (const QJsonValue& f : root["acroform"].toObject()["fields"].toArray())
        values[f.toObject()["fullname"].toString()] = f.toObject()["value"].toVariant().toString();
    return values;
}

// qpdf exits with 0 only if it found neither errors nor warnings, so comparing with 0 is a strict
// check.
int QpdfCheck(const QString& file) {
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", file});
    qpdf.waitForFinished(60000);
    return qpdf.exitCode();
}

// Each call gives a new runtime; they all write to the one static log.
std::unique_ptr<IPDF_JSEngine> MakeTestRuntime(CPDFDoc_Environment*) {
    return std::make_unique<TestRuntime>();
}

}  // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared here. Each test
// opens its own Session, so edits do not carry over; only the library, the runtime factory and the
// script log are shared.
class TestFormFill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void versionTwoRefusedAndTimersEndWithEnvironment();
    void typingSavingAndSubmitting();
    void editingKeys();
    void resetButtonsAndChoices();
    void readOnlyFieldsRefuseInput();
    void keystrokeAndValidateScripts();
    void calculateAndFormat();
    void disabledScriptsAndActionChains();
    void passwordNeverReachesTheFile();
    void resetFormRedrawsTypedFields();
    void clicksLandWhereTheyPoint();

private:
    // Grows across all tests, so a test that counts entries or expects none has to clear it first.
    QStringList m_RuntimeLog;
};

// The log is set before the factory is registered, so no runtime can exist without a log to write
// to.
void TestFormFill::initTestCase() {
    FPDF_InitLibrary();
    TestRuntime::s_Log = &m_RuntimeLog;
    CPDFDoc_SetJSEngineFactory(&MakeTestRuntime);
}

void TestFormFill::versionTwoRefusedAndTimersEndWithEnvironment() {
    Host host;
    FPDF_DOCUMENT doc = FPDF_LoadDocument(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf").toUtf8(), nullptr);
    QVERIFY(doc);
    host.info.version = 2;
    // A refused version gives a null handle and no environment, so only the document is left to
    // close.
    QVERIFY(!FPDFDOC_InitFormFillEnvironment(doc, &host.info));
    FPDF_CloseDocument(doc);

    // Callback and timer id are copied out of the block because the host that holds them is gone
    // when the late tick is sent.
    TimerCallback proc = nullptr;
    int timer = 0;
    {
        Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"));
        s.Click("Name");
        QCOMPARE(s.host.timers.size(), 1);  // the caret blinks
        proc = s.host.timerProc;
        timer = s.host.timers.first();
        int shown = s.host.caretShown;
        // The caret blinks, so one tick may only hide it. Two ticks cover both halves, and at
        // least one of them has to show it.
        proc(timer);
        proc(timer);
        QVERIFY(s.host.caretShown > shown);
        FPDFDOC_ExitFormFillEnvironment(s.form);
        QVERIFY(s.host.timers.isEmpty());
        // The environment has already ended; with a null handle the destructor does not announce
        // the page to it or end it a second time.
        s.form = nullptr;
    }
    proc(timer);  // a late tick reaches nothing
}

void TestFormFill::typingSavingAndSubmitting() {
    QTemporaryDir dir;
    Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"));
    QVERIFY(s.form);
    s.Click("Name");
    QVERIFY(s.host.caretShown > 0);
    int before = s.host.invalidates;
    s.Type(QString::fromUtf8("Grüße 123"));
    // The typed text has nine characters, and each must cause at least one repaint.
    QVERIFY(s.host.invalidates >= before + 9);
    // Tab leaves the field, and that commits the typed text to its value.
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Tab, 0);
    QCOMPARE(s.Value("Name"), QString::fromUtf8("Grüße 123"));
    s.Click("Check");
    QCOMPARE(s.Value("Check"), QString("Yes"));
    QVERIFY(s.host.changes >= 2);

    s.Click("Submit");
    QCOMPARE(s.host.submitUrl, QString("http://exampe.com"));
    // The value is sent as percent-encoded UTF-8: ü becomes C3 BC, ß becomes C3 9F and the space
    // becomes 20.
    QVERIFY2(s.host.submitData.contains("Name=Gr%C3%BC%C3%9Fe%20123"), s.host.submitData.constData());
    QVERIFY(s.host.submitData.contains("Check=Yes"));
    QCOMPARE(s.host.log.filter("submit").size(), 1);
    // With the line above, this shows that the click submitted once and caused no other logged
    // call, such as an alert or a link.
    QCOMPARE(s.host.log.size(), 1);

    const QString full = dir.filePath("full.pdf"), inc = dir.filePath("inc.pdf");
    QVERIFY(s.Save(full, false));
    QVERIFY(s.Save(inc, true));
    for (const QString& out : {full, inc}) {
        QCOMPARE(QpdfCheck(out), 0);
        auto values = QpdfValues(out);
        // qpdf writes PDF names with their slash, so the state read as "Yes" through the form
        // model appears as "/Yes" here.
        QCOMPARE(values["Check"], QString("/Yes"));
        // Either string encoding is accepted. In the first form qpdf prints the bytes in hex: 47
        // 72 fc df 65 are the single-byte codes of "Grüße".
        QVERIFY2(values["Name"].startsWith("b:4772fcdf65") || values["Name"] == QString::fromUtf8("u:Grüße 123"),
                 qPrintable(values["Name"]));
    }
    // An incremental save may only append, so its first bytes must equal the whole original file.
    QFile original(s.path), incremental(inc);
    QVERIFY(original.open(QIODevice::ReadOnly) && incremental.open(QIODevice::ReadOnly));
    QByteArray head = original.readAll();
    QCOMPARE(incremental.read(head.size()), head);
}

void TestFormFill::editingKeys() {
    Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"));
    s.Click("Name");
    s.Type("hello world");
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_BackAlt, 0);  // 7 and 8 are both Backspace
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Back, 0);
    // The two Backspaces leave "hello wor" with the caret at the end, so three steps left with
    // Shift select "wor".
    for (int i = 0; i < 3; ++i)
        FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Left, FWL_EVENTFLAG_ShiftKey);
    QCOMPARE(s.Selected(), QString("wor"));
    QVERIFY(FORM_GetEditState(s.form, s.P()) & FPDF_EDITSTATE_CANCUT);
    const char16_t paste[] = u"XY";
    FORM_ReplaceSelection(s.form, s.P(), reinterpret_cast<FPDF_WIDESTRING>(paste));
    QVERIFY(FORM_SelectAllText(s.form, s.P()));
    QCOMPARE(s.Selected(), QString("hello XY"));
    // One undo takes back the whole replacement, the removal of "wor" as well as the insertion of
    // "XY". Selecting all to read the text must not disturb the history, or the redo below would
    // have nothing to bring back.
    FORM_OnKeyDown(s.form, s.P(), 'Z', FWL_EVENTFLAG_ControlKey);
    QVERIFY(FORM_SelectAllText(s.form, s.P()));
    QCOMPARE(s.Selected(), QString("hello wor"));
    FORM_OnKeyDown(s.form, s.P(), 'Y', FWL_EVENTFLAG_ControlKey);
    QVERIFY(FORM_SelectAllText(s.form, s.P()));
    QCOMPARE(s.Selected(), QString("hello XY"));
    // Escape brings back the value from before the edit; nothing is committed.
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Escape, 0);
    QVERIFY(FORM_ForceToKillFocus(s.form));
    QCOMPARE(s.Value("Name"), QString());
}

void TestFormFill::resetButtonsAndChoices() {
    Session s(Corpus("pdfjs/resetform.pdf"));
    QVERIFY(s.form);
    s.Click("Text1");
    s.Type("one");
    s.Click("Text6");  // moves the focus, committing Text1
    s.Type("six");
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Tab, 0);
    QCOMPARE(s.Value("Text1"), QString("one"));
    QCOMPARE(s.Value("Text6"), QString("six"));
    // Radio group: one stays on.
    s.Click("Group11", 1);
    // A second click on the button that is already on must not turn it off, or the count below
    // would be 0.
    s.Click("Group11", 1);
    CPDF_FormField* group = s.Field("Group11");
    int on = 0;
    for (int i = 0; i < group->CountControls(); ++i)
        on += group->GetControl(i)->IsChecked() ? 1 : 0;
    QCOMPARE(on, 1);
    // A list pick.
    CPDF_FormField* list = s.Field("List Box13");
    CFX_FloatRect r = list->GetControl(0)->GetRect();
    // The point lies 3 points below the top edge, inside the first visible row, so the picked
    // index must equal the top visible one.
    FORM_OnLButtonDown(s.form, s.P(), 0, r.left + 5, r.top - 3);
    FORM_OnLButtonUp(s.form, s.P(), 0, r.left + 5, r.top - 3);
    QCOMPARE(list->CountSelectedItems(), 1);
    QCOMPARE(list->GetSelectedIndex(0), list->GetTopVisibleIndex());
    // The combo opens by click and picks by keys.
    s.Click("Dropdown12");
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Down, 0);
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Down, 0);
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_Return, 0);
    QVERIFY(s.Value("Dropdown12") != QString("a"));
    // Button15 resets every field but those it names (Text6 among them).
    s.Click("Button15");
    // The emptied Text1 and the kept Text6 together show that the list of the button is read as
    // fields to leave out.
    QCOMPARE(s.Value("Text1"), QString());
    QCOMPARE(s.Value("Text6"), QString("six"));
    // Button14 names none: everything resets.
    s.Click("Button14");
    QCOMPARE(s.Value("Text6"), QString());
}

void TestFormFill::readOnlyFieldsRefuseInput() {
    Session s(Corpus("pdfjs/issue17064_readonly.pdf"));
    QVERIFY(s.form);
    // The click and the typing are sent as for a writable field; the stored "Foo" must survive
    // both, and leaving the field must not commit anything.
    s.Click("name");
    s.Type("Bar");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("name"), QString("Foo"));
    s.Click("option");
    QCOMPARE(s.Value("option"), QString("Yes"));
}

void TestFormFill::keystrokeAndValidateScripts() {
    Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"));
    CPDF_Dictionary* dict = s.Field("Name")->GetFieldDict();
    auto aa = std::make_unique<CPDF_Dictionary>();
    CPDF_Dictionary* aaDict = aa.get();
    dict->SetAt("AA", std::move(aa));
    // K is the keystroke action and V the validation action of a field. They are looked up when
    // the event happens, so a script replaced while the field has the focus applies from the next
    // event on.
    JSAction(aaDict, "K", "upper");
    s.Click("Name");
    s.Type("ab");
    FORM_SelectAllText(s.form, s.P());
    QCOMPARE(s.Selected(), QString("AB"));  // the script's change text is applied
    JSAction(aaDict, "K", "rc=false");
    // All the text is selected at this point, so an accepted "c" would replace "AB". The refusal
    // must leave both letters in place.
    s.Type("c");
    FORM_SelectAllText(s.form, s.P());
    QCOMPARE(s.Selected(), QString("AB"));  // the keystroke is undone
    // The commit runs K once more with the whole value. A script without effect lets that pass, so
    // the refusal comes from V alone.
    JSAction(aaDict, "K", "x");
    JSAction(aaDict, "V", "rc=false");
    m_RuntimeLog.clear();
    QVERIFY(!FORM_ForceToKillFocus(s.form));  // validation rejects the commit
    QCOMPARE(s.Value("Name"), QString());
    QVERIFY(m_RuntimeLog.contains("KeystrokeCommit"));
    QVERIFY(m_RuntimeLog.contains("Validate"));
    JSAction(aaDict, "V", "x");
    // The refused commit kept the focus and the edited text, so once V accepts, a second attempt
    // stores "AB" without any new typing.
    QVERIFY(FORM_ForceToKillFocus(s.form));
    QCOMPARE(s.Value("Name"), QString("AB"));
    QVERIFY(s.host.printed.contains("It runs successfully."));  // console text as UTF-16LE
}

void TestFormFill::calculateAndFormat() {
    Session s(Corpus("pdfjs/resetform.pdf"));
    CPDF_Dictionary* acro = s.Form()->GetFormDict();
    auto co = std::make_unique<CPDF_Array>();
    // The calculation order holds references to the field dictionaries, so Text2 is entered by its
    // object number.
    co->Add(std::make_unique<CPDF_Reference>(CPDFDocumentFromFPDFDocument(s.doc),
                                             s.Field("Text2")->GetFieldDict()->GetObjNum()));
    acro->SetAt("CO", std::move(co));
    // The form model has to be read again to pick up the new CO array. Fields are looked up by
    // name afterwards, since pointers into the earlier model should not be used.
    s.Form()->Reload();
    auto aa2 = std::make_unique<CPDF_Dictionary>();
    JSAction(aa2.get(), "C", "value=calculated");
    s.Field("Text2")->GetFieldDict()->SetAt("AA", std::move(aa2));
    auto aa1 = std::make_unique<CPDF_Dictionary>();
    JSAction(aa1.get(), "F", "value=formatted");
    s.Field("Text1")->GetFieldDict()->SetAt("AA", std::move(aa1));
    m_RuntimeLog.clear();
    s.Click("Text1");
    s.Type("raw");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("Text1"), QString("raw"));  // /V keeps the raw value
    QCOMPARE(s.Value("Text2"), QString("calculated"));
    // The filter is case-sensitive, so the entry "run:value=calculated" is not counted with the
    // event itself.
    QCOMPARE(m_RuntimeLog.filter("Calculate").size(), 1);  // no re-entry from the calculated value
    QVERIFY(m_RuntimeLog.contains("Format"));
    CPDF_Dictionary* widget = s.Field("Text1")->GetControl(0)->GetWidget();
    QVERIFY(widget->GetDictBy("AP") && widget->GetDictBy("AP")->GetStreamBy("N"));
}

void TestFormFill::disabledScriptsAndActionChains() {
    Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"), true, false);
    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(s.doc);
    CPDF_Dictionary* root = pdf->GetRoot();
    // This action becomes an indirect object because two places refer to it: the WS entry of the
    // catalog and the end of its own chain. The document takes ownership, and the raw pointer is
    // kept to attach the rest of the chain.
    auto first = std::make_unique<CPDF_Dictionary>();
    first->SetAtName("S", "JavaScript");
    first->SetAtString("JS", CFX_ByteString("value=x"));
    CPDF_Dictionary* script = first.get();
    FX_DWORD firstNum = pdf->AddIndirectObject(std::move(first));
    auto named = std::make_unique<CPDF_Dictionary>();
    named->SetAtName("S", "Named");
    named->SetAtName("N", "NextPage");
    // The chain leads back to its first action.
    named->SetAtReference("Next", pdf, firstNum);
    script->SetAt("Next", std::move(named));
    auto aa = std::make_unique<CPDF_Dictionary>();
    aa->SetAtReference("WS", pdf, firstNum);
    root->SetAt("AA", std::move(aa));
    m_RuntimeLog.clear();
    // The chain is script, NextPage, then the script again. The call has to return in spite of the
    // loop and must step over the script without dropping what follows it.
    FORM_DoDocumentAAction(s.form, FPDFDOC_AACTION_WS);
    QVERIFY(m_RuntimeLog.filter("run:").isEmpty());  // scripts off
    QVERIFY(s.host.log.contains("named:NextPage"));   // non-script actions still run
    s.Env()->GetSDKDocument()->SetJavaScriptEnabled(true);
    s.host.log.clear();
    CPDF_Action action(script);
    QVERIFY(!s.Env()->GetActionHandler()->DoAction_Document(action, CPDF_AAction::SaveDocument,
                                                             s.Env()->GetSDKDocument()));
    // The script log was not cleared after the first run, so a count of 1 covers both: no WillSave
    // while scripts were off, one with them on, and no second one from the loop.
    QCOMPARE(m_RuntimeLog.filter("WillSave").size(), 1);
    QCOMPARE(s.host.log.filter("named:").size(), 1);
}

void TestFormFill::passwordNeverReachesTheFile() {
    Session s(Corpus("samples/010-pdflatex-forms/pdflatex-forms.pdf"));
    CPDF_FormField* field = s.Field("Name");
    // The flag is added to those already set, so the other properties of the field stay as the
    // file has them.
    field->SetFieldFlags(field->GetFieldFlags() | FORMTEXT_PASSWORD);
    // The value the file held goes when a new one is typed: neither is saved.
    field->GetFieldDict()->SetAtString("V", CFX_WideString(L"stored-secret"));
    s.Click("Name");
    s.Type("secret");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("Name"), QString());
    CPDF_Stream* ap = field->GetControl(0)->GetWidget()->GetDictBy("AP")->GetStreamBy("N");
    QVERIFY(ap);
    // The key itself must be gone, not merely read as empty.
    QVERIFY(!field->GetFieldDict()->KeyExist("V"));
    s.Click("Submit");
    // What the field held is the editor's starting text: the typed characters follow it.
    QVERIFY2(QRegularExpression("Name=[^&]*secret").match(QString::fromUtf8(s.host.submitData)).hasMatch(),
             s.host.submitData.constData());
}

// The raw bytes of a widget's normal appearance.
QByteArray NormalAppearance(CPDF_FormField* field) {
    // Only the first widget is read, and a missing AP or N gives an empty array. The stream data
    // is not decoded, so two results are equal only if they were also stored in the same way.
    CPDF_Dictionary* ap = field->GetControl(0)->GetWidget()->GetDictBy("AP");
    CPDF_Stream* normal = ap ? ap->GetStreamBy("N") : nullptr;
    if (!normal)
        return QByteArray();
    std::vector<uint8_t> bytes = normal->GetRawBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// Resetting the form shows each field's default again, not the text typed before, also after
// the field model was read anew (as saving does).
void TestFormFill::resetFormRedrawsTypedFields() {
    Session s(Corpus("samples/012-libreoffice-form/libreoffice-form.pdf"));
    s.Click("Birthday");
    s.Type("1990-01-02");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("Birthday"), QString("1990-01-02"));
    const QByteArray typed = NormalAppearance(s.Field("Birthday"));
    // This stands for the fresh reading of the model; the reset below has to redraw Birthday
    // although its text was typed under the earlier one.
    s.Form()->Reload();
    // Typing into the field again still works on the new model.
    s.Click("Last Name");
    s.Type("Smith");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("Last Name"), QString("Smith"));
    QVERIFY(s.Form()->ResetForm(true));
    QCOMPARE(s.Value("Birthday"), QString());
    // The bytes are copied before Generate draws the appearance again. Being different from the
    // typed look is not enough: the reset must give exactly what a fresh drawing of the empty
    // field gives.
    const QByteArray reset = NormalAppearance(s.Field("Birthday"));
    QVERIFY(reset != typed);
    CPDF_AppearanceGenerator::Generate(s.Field("Birthday")->GetControl(0), nullptr);
    QCOMPARE(reset, NormalAppearance(s.Field("Birthday")));
    QCOMPARE(s.Value("Last Name"), QString());
    const QByteArray lastName = NormalAppearance(s.Field("Last Name"));
    CPDF_AppearanceGenerator::Generate(s.Field("Last Name")->GetControl(0), nullptr);
    QCOMPARE(lastName, NormalAppearance(s.Field("Last Name")));
}

// A click in a field acts where it points: on the row of a list under it, at the caret place
// in a text field (which shows its caret inside the field), wherever the field lies on the page.
void TestFormFill::clicksLandWhereTheyPoint() {
    Session s(Corpus("pdfjs/resetform.pdf"));
    // List Box13 holds d, e, f in 12-point rows of 13.8 points under a one-point border.
    CPDF_FormField* list = s.Field("List Box13");
    CFX_FloatRect r = list->GetControl(0)->GetRect();
    // Going down from the top edge, 1 point is border and 2.5 rows of 13.8 are 34.5, which is the
    // middle of the third row (27.6 to 41.4). That row is "f".
    FORM_OnLButtonDown(s.form, s.P(), 0, r.left + 5, r.top - 1 - 2.5 * 13.8);
    FORM_OnLButtonUp(s.form, s.P(), 0, r.left + 5, r.top - 1 - 2.5 * 13.8);
    QCOMPARE(s.Value("List Box13"), QString("f"));

    CFX_FloatRect t = s.Field("Text1")->GetControl(0)->GetRect();
    s.Click("Text1");
    s.Type("hello");
    // Built from the bottom-left to the top-right corner, as the host builds the caret, so both
    // rectangles lie in the same page space and can be compared.
    const QRectF field(QPointF(t.left, t.bottom), QPointF(t.right, t.top));
    QVERIFY2(field.contains(s.host.caret.center()),
             qPrintable(QString("caret at %1,%2").arg(s.host.caret.center().x()).arg(s.host.caret.center().y())));
    // A point 1.5 in from the left edge lies before the first letter, so the caret goes to the
    // start and "X" lands in front. A click that left the caret at the end would give "helloX".
    FORM_OnLButtonDown(s.form, s.P(), 0, t.left + 1.5, (t.top + t.bottom) / 2);
    FORM_OnLButtonUp(s.form, s.P(), 0, t.left + 1.5, (t.top + t.bottom) / 2);
    s.Type("X");
    FORM_ForceToKillFocus(s.form);
    QCOMPARE(s.Value("Text1"), QString("Xhello"));
}

QTEST_MAIN(TestFormFill)
#include "tst_formfill.moc"
