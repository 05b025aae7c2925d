// Form scripts through the form-fill layer with the real runtime: typing, formatting, validation,
// the calculation order, document, page, link and bookmark scripts, the script gate of identity,
// the watchdog, alert storms and renders on another thread.
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <thread>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "scripting/js/jsengine.h"
#include "tests/engine/forms/formfixture.h"

namespace {

QByteArray JS(const char* script) {
    return QByteArray("<< /S /JavaScript /JS (") + script + ") >>";
}

QByteArray Field(const char* name, int y, const QByteArray& aa) {
    return QByteArray("<< /Type /Annot /Subtype /Widget /FT /Tx /T (") + name + ") /Rect [20 " +
           QByteArray::number(y) + " 200 " + QByteArray::number(y + 20) +
           "] /F 4 /DA (/Helv 10 Tf 0 g) /P 4 0 R /AA << " + aa + " >> >>";
}

// The generated form: amounts a and b, their total and a grand total (calculation order), a
// percentage, a date, a phone number, a range-checked field, a field calculated from
// identity.name, a field really named "a, b" and one summing it, with a document-level script
// "init", an open action, will-save and did-save actions, a page open action, a link whose script
// is followed by a go-to, a link whose script never ends, a bookmark whose chain returns to
// itself and one whose action is an indirect go-to.
QByteArray ScriptFixture() {
    const QByteArray number = "/K " + JS("AFNumber_Keystroke(2,0,0,0,\"\",true);") + " /F " +
                              JS("AFNumber_Format(2,0,0,0,\"\",true);");
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R /Names << /JavaScript << /Names [(init) 15 0 R] >> >>"
         " /OpenAction 16 0 R /AA << /WS 17 0 R /DS 18 0 R >> /Outlines 19 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    o << "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 25 0 R 26 0 R 27 0 R]"
         " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [8 0 R 9 0 R 13 0 R 27 0 R] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R"
         " 12 0 R 13 0 R 14 0 R 25 0 R 26 0 R 27 0 R 28 0 R] /AA << /O 22 0 R >> >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o << Field("a", 450, number);
    o << Field("b", 420, number);
    o << Field("total", 390,
               "/C " + JS("global.calcTotal = (global.calcTotal || 0) + 1; AFSimple_Calculate(\"SUM\", "
                          "new Array(\"a\", \"b\"));") +
                   " /F " + JS("AFNumber_Format(2,0,0,0,\"\",true);"));
    o << Field("grand", 360,
               "/C " + JS("global.calcGrand = (global.calcGrand || 0) + 1; AFSimple_Calculate(\"SUM\", \"total, b\");"));
    o << Field("date", 330, "/K " + JS("AFDate_KeystrokeEx(\"mm/dd/yyyy\");") + " /F " +
                                JS("AFDate_FormatEx(\"mm/dd/yyyy\");"));
    o << Field("phone", 300, "/K " + JS("AFSpecial_Keystroke(2);") + " /F " + JS("AFSpecial_Format(2);"));
    o << Field("range", 270, "/V " + JS("AFRange_Validate(true, 0, true, 100);"));
    o << Field("who", 240, "/C " + JS("event.value = identity.name;"));
    o << "<< /Type /Annot /Subtype /Link /Rect [300 20 380 40] /A 20 0 R >>";
    o << JS("global.initEvent = [event.name, event.type, event.targetName].join(\"|\");");
    o << JS("global.opened = [event.name, event.type].join(\"|\");");
    o << JS("global.willSave = (global.willSave || 0) + 1; global.saveEvent = event.name;");
    o << JS("global.didSave = global.willSave;");
    o << "<< /Type /Outlines /First 21 0 R /Last 30 0 R /Count 2 >>";
    o << "<< /S /JavaScript /JS (global.linkRan = (global.linkRan || 0) + 1; throw new Error\\(\"x\"\\);)"
         " /Next << /S /GoTo /D [4 0 R /Fit] >> >>";
    o << "<< /Title (loop) /Parent 19 0 R /A 23 0 R /Next 30 0 R >>";
    o << JS("global.pageOpen = (global.pageOpen || 0) + 1;");
    o << "<< /S /JavaScript /JS (global.bm = (global.bm || 0) + 1;) /Next 24 0 R >>";
    o << "<< /S /JavaScript /JS (global.bm2 = (global.bm2 || 0) + 1;) /Next 23 0 R >>";
    o << Field("pct", 210, "/F " + JS("AFPercent_Format(1,0);"));
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a, b) /V (7) /Rect [220 450 380 470] /F 4"
         " /DA (/Helv 10 Tf 0 g) /P 4 0 R >>";
    o << Field("pair", 180, "/C " + JS("AFSimple_Calculate(\"SUM\", \"a, b\");"));
    o << "<< /Type /Annot /Subtype /Link /Rect [300 60 380 80] /A 29 0 R >>";
    o << JS("while (true) {}");
    o << "<< /Title (goto) /Parent 19 0 R /Prev 21 0 R /A 31 0 R >>";
    o << "<< /S /GoTo /D [4 0 R /XYZ 0 200 0] >>";
    return BuildPdf(o);
}

QString FromUTF16(FPDF_WIDESTRING s) {
    return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
}

struct Host {
    FPDF_FORMFILLINFO info;
    IPDF_JSPLATFORM js;
    QStringList log;
    QStringList alerts;
    int yesNoAnswer = JSPLATFORM_ALERT_RETURN_NO;
    bool stopOnOffer = false;
    bool safeMode = false;
    QByteArray path = "/tmp/fixture form.pdf";

    static Host* Of(FPDF_FORMFILLINFO* p) { return static_cast<Host*>(p->controller); }
    static Host* OfJs(IPDF_JSPLATFORM* p) { return static_cast<Host*>(p->controller); }

    Host() {
        memset(&info, 0, sizeof(info));
        memset(&js, 0, sizeof(js));
        info.version = 1;
        info.controller = this;
        js.version = 1;
        js.controller = this;
        info.FFI_GotoURL = [](FPDF_FORMFILLINFO* p, FPDF_DOCUMENT, FPDF_WIDESTRING url) {
            Of(p)->log << "url:" + FromUTF16(url);
        };
        info.FFI_DoGoToAction = [](FPDF_FORMFILLINFO* p, int page, int mode, float, float, float) {
            Of(p)->log << QString("goto:%1:%2").arg(page).arg(mode);
        };
        js.app_alert = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING message, FPDF_WIDESTRING title, int type, int) {
            Host* h = OfJs(p);
            h->alerts << FromUTF16(message) + (FromUTF16(title).isEmpty() ? QString() : " [" + FromUTF16(title) + "]");
            if ((type & 0x100) && h->stopOnOffer)
                return 5;
            return (type & 0xff) >= JSPLATFORM_ALERT_BUTTON_YESNO ? h->yesNoAnswer : JSPLATFORM_ALERT_RETURN_OK;
        };
        js.console_println = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING text) { OfJs(p)->log << "console:" + FromUTF16(text); };
        js.console_show = [](IPDF_JSPLATFORM* p) { OfJs(p)->log << "console shown"; };
        js.Doc_getFilePath = [](IPDF_JSPLATFORM* p, void* buffer, int length) {
            const QByteArray& path = OfJs(p)->path;
            if (buffer && length > 0)
                memcpy(buffer, path.constData(), size_t(std::min(length, int(path.size()))));
            return int(path.size());
        };
        js.app_isSafeMode = [](IPDF_JSPLATFORM* p) -> FPDF_BOOL { return OfJs(p)->safeMode; };
        info.m_pJsPlatform = &js;
    }
};

struct Session {
    Host host;
    QTemporaryDir dir;
    FPDF_DOCUMENT doc = nullptr;
    CPDF_Page* page = nullptr;
    FPDF_FORMHANDLE form = nullptr;

    Session() {
        QString file = dir.filePath("fixture.pdf");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(ScriptFixture());
        out.close();
        doc = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
        CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(doc);
        page = new CPDF_Page(pdf, pdf->GetPage(0));
        page->ParseContent();
        form = FPDFDOC_InitFormFillEnvironment(doc, &host.info);
        SDK()->SetJavaScriptEnabled(true);
        FORM_OnAfterLoadPage(P(), form);
    }
    ~Session() {
        FORM_OnBeforeClosePage(P(), form);
        FPDFDOC_ExitFormFillEnvironment(form);
        delete page;
        FPDF_CloseDocument(doc);
    }
    FPDF_PAGE P() const { return reinterpret_cast<FPDF_PAGE>(page); }
    CPDFDoc_Environment* Env() const { return reinterpret_cast<CPDFDoc_Environment*>(form); }
    CPDFSDK_Document* SDK() const { return Env()->GetSDKDocument(); }
    JSEngine* Engine() const { return static_cast<JSEngine*>(Env()->GetJSEngine(SDK())); }
    CPDF_FormField* Field(const char* name) const {
        return SDK()->GetInterForm()->GetInterForm()->GetField(0, CFX_WideString::FromQString(name));
    }
    QString Value(const char* name) const { return Field(name)->GetValue().ToQString(); }
    QString Global(const char* name) const { return Engine()->evaluate(QString("String(global.") + name + ")").toString(); }
    void Click(const char* name) {
        CFX_FloatRect r = Field(name)->GetControl(0)->GetRect();
        double x = (r.left + r.right) / 2, y = (r.bottom + r.top) / 2;
        FORM_OnLButtonDown(form, P(), 0, x, y);
        FORM_OnLButtonUp(form, P(), 0, x, y);
    }
    void Type(const char* name, const QString& text) {
        Click(name);
        for (QChar c : text)
            FORM_OnChar(form, P(), c.unicode(), 0);
        FORM_OnKeyDown(form, P(), FWL_VKEY_Tab, 0);
    }
    QString Shown(const char* name) {
        bool formatted = false;
        return SDK()->GetInterForm()->OnFormat(Field(name), 0, &formatted).ToQString();
    }
};

}  // namespace

class TestFormScripts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typingFormatsAndRefuses();
    void calculationOrderRunsOnce();
    void batchOfValuesCalculatesOnceAtTheEnd();
    void documentPageLinkAndBookmarkScripts();
    void identityAsksOncePerDocument();
    void runawayScriptStoppedWithMessage();
    void alertStormOffersStop();
    void formatOnAnotherThreadKeepsStoredValue();
    void consoleShowsFailures();
    void sourceAndTargetKeptPerField();
    void safeModeRefusesMailWithConsoleLine();
    void hostWithoutScriptTableRunsNothing();
};

void TestFormScripts::initTestCase() {
    FPDF_InitLibrary();
    RegisterJSEngineFactory();
    JSEngine::SetUserNameProvider([] { return QStringLiteral("Ann Author"); });
}

void TestFormScripts::typingFormatsAndRefuses() {
    Session s;
    s.Type("a", "12x");  // the letter is refused while typing
    QCOMPARE(s.Value("a"), QString("12"));
    QCOMPARE(s.Shown("a"), QString("12.00"));
    // A value set as a whole ("12a" pasted) fails the commit check and keeps the old value.
    QVERIFY(!s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"12a"));
    QVERIFY(s.host.alerts.contains("The input value is invalid."));
    QCOMPARE(s.Value("a"), QString("12"));

    s.Type("date", "3-15-2024");
    QCOMPARE(s.Shown("date"), QString("03/15/2024"));
    s.Type("phone", "5551234567");
    QCOMPARE(s.Shown("phone"), QString("(555) 123-4567"));
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("pct"), L"0.1234"));
    QCOMPARE(s.Shown("pct"), QString("12.3%"));
    s.host.alerts.clear();
    QVERIFY(!s.SDK()->GetInterForm()->CommitFieldValue(s.Field("range"), L"150"));
    QCOMPARE(s.host.alerts, QStringList{"Invalid value: must be greater or equal to 0 and less than or equal to 100."});
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("range"), L"100"));
}

void TestFormScripts::calculationOrderRunsOnce() {
    Session s;
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    s.Engine()->evaluate("global.calcTotal = 0; global.calcGrand = 0;");
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("b"), L"2"));
    QCOMPARE(s.Value("total").toDouble(), 1236.5);
    QCOMPARE(s.Shown("total"), QString("1,236.50"));
    // "total, b" is split at the comma: no field carries the whole text as its name.
    QCOMPARE(s.Value("grand").toDouble(), 1238.5);
    QCOMPARE(s.Global("calcTotal"), QString("1"));
    QCOMPARE(s.Global("calcGrand"), QString("1"));
    // A field really named "a, b" is found before the text is split.
    QCOMPARE(s.Value("pair").toDouble(), 7.0);
}

// Values committed as a batch (a command-line fill) are formatted as they come; one pass follows
// the last of them and gives the totals that typing them one by one gives.
void TestFormScripts::batchOfValuesCalculatesOnceAtTheEnd() {
    Session s;
    CPDFSDK_InterForm* form = s.SDK()->GetInterForm();
    s.Engine()->evaluate("global.calcTotal = 0; global.calcGrand = 0;");
    const unsigned passes = form->CalculationPass();
    form->BeginValueBatch();
    form->BeginValueBatch();
    QVERIFY(form->CommitFieldValue(s.Field("a"), L"1234.5"));
    QVERIFY(form->CommitFieldValue(s.Field("b"), L"2"));
    form->EndValueBatch();
    QCOMPARE(form->CalculationPass(), passes);  // the inner end leaves the batch open
    QCOMPARE(s.Shown("a"), QString("1,234.50"));
    form->EndValueBatch();
    QCOMPARE(form->CalculationPass(), passes + 1);
    QCOMPARE(s.Value("total").toDouble(), 1236.5);
    QCOMPARE(s.Shown("total"), QString("1,236.50"));
    QCOMPARE(s.Value("grand").toDouble(), 1238.5);
    QCOMPARE(s.Global("calcTotal"), QString("1"));
    // An end without a change runs nothing; an unmatched end is ignored.
    form->BeginValueBatch();
    form->EndValueBatch();
    form->EndValueBatch();
    QCOMPARE(form->CalculationPass(), passes + 1);
}

void TestFormScripts::documentPageLinkAndBookmarkScripts() {
    Session s;
    FORM_DoDocumentJSAction(s.form);
    QCOMPARE(s.Global("initEvent"), QString("Open|Doc|init"));
    QCOMPARE(s.Global("opened"), QString("Open|Doc"));
    FORM_DoPageAAction(s.P(), s.form, FPDFPAGE_AACTION_OPEN);
    QCOMPARE(s.Global("pageOpen"), QString("1"));

    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(s.doc);
    CPDF_Dictionary* linkAction = pdf->GetIndirectObject(20)->GetDict();
    s.Env()->GetActionHandler()->DoAction_Link(CPDF_Action(linkAction), s.SDK());
    QCOMPARE(s.Global("linkRan"), QString("1"));
    QCOMPARE(s.host.log.filter("goto:").size(), 1);  // the go-to follows the failed script

    CPDF_Dictionary* item = pdf->GetIndirectObject(21)->GetDict();
    QVERIFY(!s.Env()->GetActionHandler()->DoAction_BookMark(item, CPDF_Action(item->GetDictBy("A")), s.SDK()));
    QCOMPARE(s.Global("bm"), QString("1"));
    QCOMPARE(s.Global("bm2"), QString("1"));
    // A bookmark whose action is an object of its own moves the view.
    s.host.log.clear();
    CPDF_Dictionary* gotoItem = pdf->GetIndirectObject(30)->GetDict();
    QVERIFY(s.Env()->GetActionHandler()->DoAction_BookMark(gotoItem, CPDF_Action(gotoItem->GetDictBy("A")), s.SDK()));
    QCOMPARE(s.host.log.filter("goto:0:").size(), 1);

    FORM_DoDocumentAAction(s.form, FPDFDOC_AACTION_WS);
    FORM_DoDocumentAAction(s.form, FPDFDOC_AACTION_DS);
    QCOMPARE(s.Global("saveEvent"), QString("WillSave"));
    QCOMPARE(s.Global("didSave"), QString("1"));
}

void TestFormScripts::identityAsksOncePerDocument() {
    for (bool yes : {false, true}) {
        Session s;
        s.host.yesNoAnswer = yes ? JSPLATFORM_ALERT_RETURN_YES : JSPLATFORM_ALERT_RETURN_NO;
        QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1"));
        QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("b"), L"2"));
        QCOMPARE(s.host.alerts.filter("asks for your name").size(), 1);
        QVERIFY(s.host.alerts.first().contains(QString::fromUtf8("Share \u201cAnn Author\u201d?")));
        QCOMPARE(s.Value("who"), yes ? QString("Ann Author") : QString());
    }
    // Safe mode, and a host without the safe-mode entry (which counts as safe mode): no question,
    // no name, and app.launchURL opens nothing.
    for (bool withoutEntry : {false, true}) {
        Session safe;
        safe.host.safeMode = true;
        if (withoutEntry)
            safe.host.js.app_isSafeMode = nullptr;
        QVERIFY(safe.SDK()->GetInterForm()->CommitFieldValue(safe.Field("a"), L"1"));
        QVERIFY(safe.host.alerts.isEmpty());
        QCOMPARE(safe.Value("who"), QString());
        safe.Env()->GetActionHandler()->RunScript(safe.SDK(), L"app.launchURL('https://example.org/')");
        QVERIFY(safe.host.log.filter("url:").isEmpty());
    }
    Session open;
    open.Env()->GetActionHandler()->RunScript(open.SDK(), L"app.launchURL('https://example.org/')");
    QCOMPARE(open.host.log.filter("url:"), QStringList{"url:https://example.org/"});
}

void TestFormScripts::runawayScriptStoppedWithMessage() {
    JSEngine::SetTimeLimitMs(300);
    Session s;
    s.host.yesNoAnswer = JSPLATFORM_ALERT_RETURN_YES;  // turn JavaScript off for the document
    s.Engine()->evaluate("var t = app.setInterval('global.ticks = (global.ticks || 0) + 1', 10000);");
    QCOMPARE(s.Engine()->TimerCount(), 1);
    // The link whose script never ends.
    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(s.doc);
    s.Env()->GetActionHandler()->DoAction_Link(CPDF_Action(pdf->GetIndirectObject(29)->GetDict()), s.SDK());
    JSEngine::SetTimeLimitMs(5000);
    QCOMPARE(s.host.alerts.size(), 1);
    QVERIFY(s.host.alerts.first().contains("fixture form.pdf"));
    QVERIFY(s.host.alerts.first().contains("Turn JavaScript off for this document"));
    QCOMPARE(s.Engine()->TimerCount(), 0);
    QVERIFY(s.Engine()->AreScriptsStopped());
    CFX_WideString info;
    QVERIFY(!s.Engine()->RunScript(L"1", &info));
}

void TestFormScripts::alertStormOffersStop() {
    Session s;
    s.host.stopOnOffer = true;
    s.Env()->GetActionHandler()->RunDocOpenJavaScript(s.SDK(), L"storm",
                                                      L"for (var i = 0; i < 10; ++i) app.alert('box ' + i);");
    QCOMPARE(s.host.alerts, (QStringList{"box 0", "box 1", "box 2"}));
    QVERIFY(s.Engine()->AreScriptsStopped());
}

void TestFormScripts::formatOnAnotherThreadKeepsStoredValue() {
    Session s;
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    QString shown;
    bool formatted = true;
    std::thread render([&] {
        shown = s.SDK()->GetInterForm()->OnFormat(s.Field("a"), 0, &formatted).ToQString();
    });
    render.join();
    QCOMPARE(shown, QString("1234.5"));
    QVERIFY(!formatted);
    QCOMPARE(s.Shown("a"), QString("1,234.50"));
}

void TestFormScripts::consoleShowsFailures() {
    Session s;
    s.SDK()->SetConsoleOutput(true);
    CPDFSDK_ActionHandler* handler = s.Env()->GetActionHandler();
    handler->RunDocOpenJavaScript(s.SDK(), L"fails", L"var a = 1;\nvar b = 2;\nnoSuchName();");
    QCOMPARE(s.host.log, (QStringList{"console shown", "console:Line: 3 ReferenceError: noSuchName is not defined"}));
    s.host.log.clear();
    handler->RunDocOpenJavaScript(s.SDK(), L"works", L"3 + 3");
    QCOMPARE(s.host.log, QStringList{"console:It runs successfully. Result : 6"});
    // Console output off: nothing printed, nothing shown.
    s.SDK()->SetConsoleOutput(false);
    s.host.log.clear();
    handler->RunDocOpenJavaScript(s.SDK(), L"fails", L"noSuchName();");
    QVERIFY(s.host.log.isEmpty());
}

// A timer reading event.target every tick must not make a new object each time.
void TestFormScripts::sourceAndTargetKeptPerField() {
    Session s;
    JSEngine* engine = s.Engine();
    engine->SetDocument(s.SDK());
    CFX_WideString value;
    bool rc = true;
    engine->OnField_Calculate(s.Field("a"), s.Field("total"), value, rc);
    CFX_WideString info;
    QVERIFY(engine->RunScript(L"var seen = []; for (var i = 0; i < 1000; ++i) seen.push(event.target);"
                              L"[seen[0] === seen[999], event.source === event.source, event.target.name,"
                              L" event.source.name].join('|')",
                              &info));
    QCOMPARE(info.ToQString(), QString("It runs successfully. Result : true|true|total|a"));
    QCOMPARE(engine->FieldObjectCount(), 2);
}

void TestFormScripts::safeModeRefusesMailWithConsoleLine() {
    Session s;
    s.host.safeMode = true;
    s.Env()->GetActionHandler()->RunScript(s.SDK(), L"app.mailMsg(false, 'someone@example.org')");
    QCOMPARE(s.host.log.filter("console:"),
             QStringList{"console:A script asked to send mail to someone@example.org; refused in JavaScript safe mode."});
}

// A host without the script table: no runtime, the "none" answers, no crash.
void TestFormScripts::hostWithoutScriptTableRunsNothing() {
    Session s;
    FORM_OnBeforeClosePage(s.P(), s.form);
    FPDFDOC_ExitFormFillEnvironment(s.form);
    s.host.info.m_pJsPlatform = nullptr;
    s.form = FPDFDOC_InitFormFillEnvironment(s.doc, &s.host.info);
    s.SDK()->SetJavaScriptEnabled(true);
    FORM_OnAfterLoadPage(s.P(), s.form);
    QVERIFY(!s.Env()->GetJSEngine(s.SDK()));
    QVERIFY(s.Env()->GetActionHandler()->RunScript(s.SDK(), L"1 + 1").IsEmpty());
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    QCOMPARE(s.Shown("a"), QString("1234.5"));
    QVERIFY(s.Value("total").isEmpty());
    FORM_DoDocumentJSAction(s.form);
    FORM_DoPageAAction(s.P(), s.form, FPDFPAGE_AACTION_OPEN);
    // A runtime made without any environment answers "none" everywhere.
    JSEngine bare(nullptr);
    CFX_WideString info;
    QVERIFY(bare.RunScript(L"[getField('a'), numFields, numPages, app.alert('x'), app.response('q'),"
                           L" identity.name, identity.loginName, event.target, event.source, this.path,"
                           L" AFSimple_Calculate('SUM', ['a'])].join('|');"
                           L"console.println('x'); console.show(); app.launchURL('https://example.org/');"
                           L"app.mailMsg(false, 'x@example.org'); app.beep(0); 'done'",
                           &info));
    QCOMPARE(info.ToQString(), QString("It runs successfully. Result : done"));
}

QTEST_MAIN(TestFormScripts)
#include "tst_formscripts.moc"
