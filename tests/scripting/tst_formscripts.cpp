// Form scripts through the form-fill layer with the real runtime: typing, formatting, validation,
// the calculation order, document, page, link and bookmark scripts, the script gate of identity,
// the watchdog, alert storms and renders on another thread.
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "scripting/js/jsengine.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// Puts the script into a PDF literal string as it stands. That works only while its parentheses
// balance and it has no backslash; Script() below escapes them and takes any script.
QByteArray JS(const char* script) {
    return QByteArray("<< /S /JavaScript /JS (") + script + ") >>";
}

// A text field that is also its own widget, 180 points wide and 20 high with its lower edge at y.
// It names object 4 as its page, so it fits only fixtures whose page is the fourth object.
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
    // Shared by a and b: the keystroke script refuses what is not a number and the format script
    // shows two decimals with comma grouping.
    const QByteArray number = "/K " + JS("AFNumber_Keystroke(2,0,0,0,\"\",true);") + " /F " +
                              JS("AFNumber_Format(2,0,0,0,\"\",true);");
    // An object's number is its place in this list, counted from 1: the catalog is 1, the page 4,
    // field a 6. Tests fetch some by number (20, 21, 29 and 30), so new objects belong at the end;
    // one put in the middle shifts every reference after it.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R /Names << /JavaScript << /Names [(init) 15 0 R] >> >>"
         " /OpenAction 16 0 R /AA << /WS 17 0 R /DS 18 0 R >> /Outlines 19 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    // CO lists total (8) before grand (9) because grand adds up total. In the other order grand
    // would be calculated from the previous total.
    o << "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 25 0 R 26 0 R 27 0 R]"
         " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [8 0 R 9 0 R 13 0 R 27 0 R] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R"
         " 12 0 R 13 0 R 14 0 R 25 0 R 26 0 R 27 0 R 28 0 R] /AA << /O 22 0 R >> >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o << Field("a", 450, number);
    o << Field("b", 420, number);
    // The counter in the script lets a test see how often the calculation ran, which the resulting
    // value alone cannot show.
    o << Field("total", 390,
               "/C " + JS("global.calcTotal = (global.calcTotal || 0) + 1; AFSimple_Calculate(\"SUM\", "
                          "new Array(\"a\", \"b\"));") +
                   " /F " + JS("AFNumber_Format(2,0,0,0,\"\",true);"));
    // The names are given here as one string with a comma, not as an array, so the call has to
    // split it into "total" and "b".
    o << Field("grand", 360,
               "/C " + JS("global.calcGrand = (global.calcGrand || 0) + 1; AFSimple_Calculate(\"SUM\", \"total, b\");"));
    o << Field("date", 330, "/K " + JS("AFDate_KeystrokeEx(\"mm/dd/yyyy\");") + " /F " +
                                JS("AFDate_FormatEx(\"mm/dd/yyyy\");"));
    o << Field("phone", 300, "/K " + JS("AFSpecial_Keystroke(2);") + " /F " + JS("AFSpecial_Format(2);"));
    o << Field("range", 270, "/V " + JS("AFRange_Validate(true, 0, true, 100);"));
    // Reading identity.name from a calculate script means each calculation pass asks for it again,
    // which is what identityAsksOncePerDocument needs.
    o << Field("who", 240, "/C " + JS("event.value = identity.name;"));
    o << "<< /Type /Annot /Subtype /Link /Rect [300 20 380 40] /A 20 0 R >>";
    o << JS("global.initEvent = [event.name, event.type, event.targetName].join(\"|\");");
    o << JS("global.opened = [event.name, event.type].join(\"|\");");
    o << JS("global.willSave = (global.willSave || 0) + 1; global.saveEvent = event.name;");
    // Copies the will-save counter instead of counting by itself, so the value is 1 only if the
    // will-save action ran before this one.
    o << JS("global.didSave = global.willSave;");
    o << "<< /Type /Outlines /First 21 0 R /Last 30 0 R /Count 2 >>";
    // The script counts first and then throws, so a test can tell that it ran and that the go-to
    // in Next was still followed. It is written out because JS() has no place for a Next entry.
    o << "<< /S /JavaScript /JS (global.linkRan = (global.linkRan || 0) + 1; throw new Error\\(\"x\"\\);)"
         " /Next << /S /GoTo /D [4 0 R /Fit] >> >>";
    o << "<< /Title (loop) /Parent 19 0 R /A 23 0 R /Next 30 0 R >>";
    o << JS("global.pageOpen = (global.pageOpen || 0) + 1;");
    // Objects 23 and 24 name each other as Next. Following the chain without remembering visited
    // actions would never end.
    o << "<< /S /JavaScript /JS (global.bm = (global.bm || 0) + 1;) /Next 24 0 R >>";
    o << "<< /S /JavaScript /JS (global.bm2 = (global.bm2 || 0) + 1;) /Next 23 0 R >>";
    o << Field("pct", 210, "/F " + JS("AFPercent_Format(1,0);"));
    // The name holds a comma and a blank, so it looks just like a list of the fields a and b. Its
    // fixed value 7 tells the two readings apart, since pair would otherwise hold the sum of those
    // fields.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a, b) /V (7) /Rect [220 450 380 470] /F 4"
         " /DA (/Helv 10 Tf 0 g) /P 4 0 R >>";
    o << Field("pair", 180, "/C " + JS("AFSimple_Calculate(\"SUM\", \"a, b\");"));
    o << "<< /Type /Annot /Subtype /Link /Rect [300 60 380 80] /A 29 0 R >>";
    // Object 29, the action of the second link. It can be ended only from outside the script, by
    // the time limit.
    o << JS("while (true) {}");
    o << "<< /Title (goto) /Parent 19 0 R /Prev 21 0 R /A 31 0 R >>";
    o << "<< /S /GoTo /D [4 0 R /XYZ 0 200 0] >>";
    return BuildPdf(o);
}

// Reads up to the terminating zero. A null pointer gives an empty string, so the callbacks can
// pass on optional texts unchecked.
QString FromUTF16(FPDF_WIDESTRING s) {
    return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
}

// A fake host: the two callback tables the form-fill layer calls, the answers to give and a record
// of what was asked. The tables point back to this object and to each other, so it must stay at
// one address and must not be copied or moved while a form uses it.
struct Host {
    FPDF_FORMFILLINFO info;
    IPDF_JSPLATFORM js;
    QStringList log;
    QStringList alerts;
    // Refusing is the default, so a test that wants consent has to say so.
    int yesNoAnswer = JSPLATFORM_ALERT_RETURN_NO;
    bool stopOnOffer = false;
    bool safeMode = false;
    // The path given to scripts, not the file that was loaded. The watchdog test looks for its
    // last part in the message.
    QByteArray path = "/tmp/fixture form.pdf";

    // The callbacks are plain function pointers and cannot capture anything, so each finds its
    // Host through the controller pointer in the table it receives.
    static Host* Of(FPDF_FORMFILLINFO* p) { return static_cast<Host*>(p->controller); }
    static Host* OfJs(IPDF_JSPLATFORM* p) { return static_cast<Host*>(p->controller); }

    Host() {
        // Every entry not set below stays null, so this host offers only the callbacks listed
        // here. The pointers must be filled in after the clearing.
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
        // Records each box as its message, followed by the title in brackets when there is one, as
        // in "box 0 [Pardeel]". Tests compare these strings exactly.
        js.app_alert = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING message, FPDF_WIDESTRING title, int type, int) {
            Host* h = OfJs(p);
            h->alerts << FromUTF16(message) + (FromUTF16(title).isEmpty() ? QString() : " [" + FromUTF16(title) + "]");
            // With stopOnOffer set, a box whose type carries the 0x100 bit is answered with 5.
            // alertStormOffersStop expects the scripts to be stopped after that.
            if ((type & 0x100) && h->stopOnOffer)
                return 5;
            // The extra bit is masked off before the kind of buttons is judged. Kinds from YESNO
            // upward get the chosen answer, the others a plain OK.
            return (type & 0xff) >= JSPLATFORM_ALERT_BUTTON_YESNO ? h->yesNoAnswer : JSPLATFORM_ALERT_RETURN_OK;
        };
        js.console_println = [](IPDF_JSPLATFORM* p, FPDF_WIDESTRING text) { OfJs(p)->log << "console:" + FromUTF16(text); };
        js.console_show = [](IPDF_JSPLATFORM* p) { OfJs(p)->log << "console shown"; };
        // Returns the full length whether or not anything was copied, so a caller can ask with a
        // null buffer first and then come back with one that is large enough. A short buffer gets
        // the part that fits, and no terminator is added.
        js.Doc_getFilePath = [](IPDF_JSPLATFORM* p, void* buffer, int length) {
            const QByteArray& path = OfJs(p)->path;
            if (buffer && length > 0)
                memcpy(buffer, path.constData(), size_t(std::min(length, int(path.size()))));
            return int(path.size());
        };
        // The return type is spelled out because a lambda returning bool would not convert to the
        // table's function pointer type.
        js.app_isSafeMode = [](IPDF_JSPLATFORM* p) -> FPDF_BOOL { return OfJs(p)->safeMode; };
        info.m_pJsPlatform = &js;
    }
};

// An open document with its form environment, its pages and a fake host, plus short ways to act on
// fields by name. The host is declared first and so destroyed last. The constructor builds from
// the document up and the destructor takes down in the opposite order.
struct Session {
    Host host;
    QTemporaryDir dir;
    FPDF_DOCUMENT doc = nullptr;
    CPDF_Page* page = nullptr;
    std::vector<std::unique_ptr<CPDF_Page>> otherPages;
    FPDF_FORMHANDLE form = nullptr;

    // The script fixture, or the PDF given (from a file when it is a path), every page loaded.
    explicit Session(const QByteArray& pdf = ScriptFixture(), const char* password = nullptr) {
        // Bytes beginning with %PDF are written to the temporary folder and loaded from there;
        // anything else is taken as a UTF-8 path. Both ways end in the same FPDF_LoadDocument
        // call.
        QString file = dir.filePath("fixture.pdf");
        if (pdf.startsWith("%PDF")) {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(pdf);
            // Closed before loading, so that the buffered bytes are on disk when the library opens
            // the file by name.
            out.close();
        } else {
            file = QString::fromUtf8(pdf);
        }
        doc = FPDF_LoadDocument(file.toUtf8().constData(), password);
        CPDF_Document* engineDoc = CPDFDocumentFromFPDFDocument(doc);
        page = new CPDF_Page(engineDoc, engineDoc->GetPage(0));
        page->ParseContent();
        // SDK() reads the form handle, so the environment must exist before scripts can be
        // switched on. Pages are announced to it last, once they are parsed.
        form = FPDFDOC_InitFormFillEnvironment(doc, &host.info);
        SDK()->SetJavaScriptEnabled(true);
        FORM_OnAfterLoadPage(P(), form);
        // Page 1 is kept in page, so otherPages starts with the second page: index i of the
        // document is at i - 1 here.
        for (int i = 1; i < engineDoc->GetPageCount(); ++i) {
            otherPages.push_back(std::make_unique<CPDF_Page>(engineDoc, engineDoc->GetPage(i)));
            otherPages.back()->ParseContent();
            FORM_OnAfterLoadPage(reinterpret_cast<FPDF_PAGE>(otherPages.back().get()), form);
        }
    }
    // The form is told of each closing page while both still exist, then the environment goes,
    // then the page objects. The document is closed last because the pages are built on its
    // dictionaries.
    ~Session() {
        for (auto& other : otherPages)
            FORM_OnBeforeClosePage(reinterpret_cast<FPDF_PAGE>(other.get()), form);
        FORM_OnBeforeClosePage(P(), form);
        FPDFDOC_ExitFormFillEnvironment(form);
        otherPages.clear();
        delete page;
        FPDF_CloseDocument(doc);
    }
    // Index 0 is the first page and n is otherPages[n - 1]. The index must be below the document's
    // page count.
    FPDF_PAGE P(int index = 0) const {
        return reinterpret_cast<FPDF_PAGE>(index == 0 ? page : otherPages[size_t(index - 1)].get());
    }
    CPDFDoc_Environment* Env() const { return reinterpret_cast<CPDFDoc_Environment*>(form); }
    CPDFSDK_Document* SDK() const { return Env()->GetSDKDocument(); }
    // The cast holds because initTestCase registers the factory that makes JSEngine objects.
    // Without a script table in the host there is no engine and this gives null.
    JSEngine* Engine() const { return static_cast<JSEngine*>(Env()->GetJSEngine(SDK())); }
    // Looks the field up by its full name. The helpers below use the result at once, so they need
    // a name the form really has.
    CPDF_FormField* Field(const char* name) const {
        return SDK()->GetInterForm()->GetInterForm()->GetField(0, CFX_WideString::FromQString(name));
    }
    QString Value(const char* name) const { return Field(name)->GetValue().ToQString(); }
    // Read inside the script engine and turned into text there. A number comes back as "1", and a
    // global that was never set as "undefined" rather than an error.
    QString Global(const char* name) const { return Engine()->evaluate(QString("String(global.") + name + ")").toString(); }
    // Presses and releases in the middle of the field's first widget, on the first page. This puts
    // the focus into a text field and takes it from the field that had it.
    void Click(const char* name) {
        CFX_FloatRect r = Field(name)->GetControl(0)->GetRect();
        double x = (r.left + r.right) / 2, y = (r.bottom + r.top) / 2;
        FORM_OnLButtonDown(form, P(), 0, x, y);
        FORM_OnLButtonUp(form, P(), 0, x, y);
    }
    // Goes through the same events as a user: click, one call per character, then Tab to leave the
    // field and so commit it. Text already in the field stays, and the new characters are added to
    // it; clear the field first to replace it.
    void Type(const char* name, const QString& text) {
        Click(name);
        for (QChar c : text)
            FORM_OnChar(form, P(), c.unicode(), 0);
        FORM_OnKeyDown(form, P(), FWL_VKEY_Tab, 0);
    }
    // The text the format script produces, without changing the stored value. A field that gets no
    // formatting gives its value as it is.
    QString Shown(const char* name) {
        bool formatted = false;
        return SDK()->GetInterForm()->OnFormat(Field(name), 0, &formatted).ToQString();
    }
    CPDFSDK_InterForm* Form() const { return SDK()->GetInterForm(); }
    // Sets a whole value at once, as pasting does, so the checks run on the final text and not on
    // each character. False means it was refused and the old value kept.
    bool Commit(const char* name, const QString& value) {
        return Form()->CommitFieldValue(Field(name), CFX_WideString::FromQString(value));
    }
    // Gives the runtime's report, not the bare result: "It runs successfully. Result : " followed
    // by the value as text.
    QString Run(const QString& script) {
        return Env()->GetActionHandler()->RunScript(SDK(), CFX_WideString::FromQString(script)).ToQString();
    }
    // The raw bytes of the first widget's normal appearance.
    QByteArray Appearance(const char* name) const {
        // Empty when the widget has no normal appearance, which AppearanceShows counts as a
        // failure. The bytes are those stored in the stream, with no filter undone.
        CPDF_Dictionary* ap = Field(name)->GetControl(0)->GetWidget()->GetDictBy("AP");
        CPDF_Stream* normal = ap ? ap->GetStreamBy("N") : nullptr;
        if (!normal)
            return QByteArray();
        std::vector<uint8_t> bytes = normal->GetRawBytes();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }
    // Whether the field's appearance draws exactly this text: the appearance of that text, made
    // on the same widget, is the same stream. (Text is drawn as outlines, so it cannot be read.)
    // The document saved now and read again holds the field with that value and appearance.
    bool AppearanceShows(const char* name, const QString& text, const QString& savedValue = QString()) const {
        // The current bytes are taken first because generating writes over the same widget's
        // appearance. On a match nothing has changed; on a mismatch the field is left with the
        // newly made appearance.
        const QByteArray now = Appearance(name);
        const CFX_WideString wide = CFX_WideString::FromQString(text);
        CPDF_AppearanceGenerator::Generate(Field(name)->GetControl(0), &wide);
        if (now.isEmpty() || Appearance(name) != now)
            return false;
        // A null savedValue means the field's present value. An empty but non-null string asks for
        // an empty value, hence isNull and not isEmpty.
        return Saved(name, savedValue.isNull() ? Value(name) : savedValue, now);
    }
    // The field in the document saved in full and loaded again: its value and its normal
    // appearance's content.
    bool Saved(const char* name, const QString& value, const QByteArray& appearance) const {
        // Writes the document to memory and reads it back, to show that value and appearance
        // reached the saved objects and not only the live form.
        CFX_MemoryFileWrite out;
        CPDF_Creator creator(CPDFDocumentFromFPDFDocument(doc));
        if (!creator.Create(&out, 0))
            return false;
        // The loaded document reads from this buffer without copying it, so the string must live
        // until the document is closed below.
        const std::string bytes = out.TakeData();
        FPDF_DOCUMENT saved = FPDF_LoadMemDocument(bytes.data(), int(bytes.size()), nullptr);
        if (!saved)
            return false;
        // The inner block makes the form and the stream reader go away before the document they
        // read from is closed.
        bool same = false;
        {
            CPDF_InterForm form(CPDFDocumentFromFPDFDocument(saved));
            CPDF_FormField* field = form.GetField(0, CFX_WideString::FromQString(name));
            CPDF_Dictionary* ap = field ? field->GetControl(0)->GetWidget()->GetDictBy("AP") : nullptr;
            CPDF_StreamAcc content;
            // Compares the decoded content with the raw bytes taken in memory, so a match also
            // needs the appearance in memory to be stored unfiltered.
            if (ap && ap->GetStreamBy("N") && content.LoadAllData(ap->GetStreamBy("N"))) {
                same = field->GetValue().ToQString() == value &&
                       QByteArray(reinterpret_cast<const char*>(content.GetData()), int(content.GetSize())) == appearance;
            }
        }
        FPDF_CloseDocument(saved);
        return same;
    }
};

// A form of text fields on one page (objects from 6 on are the widgets given, in the page's and
// the form's order; /CO lists the calculated ones).
QByteArray SmallForm(const QList<QByteArray>& widgets, const QByteArray& calculationOrder = QByteArray(),
                     const QByteArray& catalogExtra = QByteArray()) {
    // The five fixed objects come first, so widget i gets number 6 + i: the third widget is "8 0
    // R". Callers use this rule to write the calculation order.
    QByteArray refs;
    for (int i = 0; i < widgets.size(); ++i)
        refs += QByteArray::number(6 + i) + " 0 R ";
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R " + catalogExtra + ">>";
    o << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    o << "<< /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [" +
             calculationOrder + "] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Annots [" + refs + "] >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o << widgets;
    return BuildPdf(o);
}

// A text field widget at row `row` (20 points high, from the top) with its additional actions.
QByteArray TextField(const QByteArray& name, int row, const QByteArray& aa = QByteArray(),
                     const QByteArray& extra = QByteArray()) {
    // Rows are 24 points apart, leaving gaps of 4. Row 0 spans 770 to 790 and row 32 spans 2 to
    // 22, the last to lie on the 800-point page, so a field that is to be clicked needs a row no
    // higher than that.
    const int y = 770 - row * 24;
    // extra comes after the fixed entries, so it can repeat one: validateRunsAfterCalculate passes
    // "/F 6" and counts on it taking the place of "/F 4".
    return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /Rect [20 " + QByteArray::number(y) +
           " 380 " + QByteArray::number(y + 20) + "] /F 4 /DA (/Helv 10 Tf 0 g) /P 4 0 R " + extra +
           (aa.isEmpty() ? QByteArray() : " /AA << " + aa + " >>") + " >>";
}

// A script as a PDF string: parentheses and backslashes escaped.
QByteArray Script(const QString& script) {
    // The script is written as Latin-1, so it can hold only characters of that set. Escaping all
    // parentheses means that unbalanced ones, in a string or a pattern, do no harm.
    QByteArray out;
    for (char c : script.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return "<< /S /JavaScript /JS (" + out + ") >>";
}

}  // namespace

// Each test opens its own Session, so documents, globals and alerts are not shared. What is shared
// is static in JSEngine: the factory, the user name and the time limit. A test that changes one of
// these has to put it back.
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
    void calculatedNumbersAsScriptText_data();
    void calculatedNumbersAsScriptText();
    void validateRunsAfterCalculate_data();
    void validateRunsAfterCalculate();
    void specialFormatsTakeTheirPunctuation_data();
    void specialFormatsTakeTheirPunctuation();
    void dateAndTimeKeystrokeStyles_data();
    void dateAndTimeKeystrokeStyles();
    void apostropheSeparatorStyle_data();
    void apostropheSeparatorStyle();
    void typedValuesPassTheKeystrokeScript_data();
    void typedValuesPassTheKeystrokeScript();
    void choicePicksRunKeystrokeAndValidate_data();
    void choicePicksRunKeystrokeAndValidate();
    void pageOpenAndCloseWithTheirWidgets_data();
    void pageOpenAndCloseWithTheirWidgets();
    void rotationCharLimitAndSecurityHandler_data();
    void rotationCharLimitAndSecurityHandler();
    void editingShowsTheValue_data();
    void editingShowsTheValue();
    void scandReadsPrintdFormats_data();
    void scandReadsPrintdFormats();
    void radioGroupWithNestedWidgets_data();
    void radioGroupWithNestedWidgets();
    void afFunctionsOnOneForm_data();
    void afFunctionsOnOneForm();
    void securityHandlerOfAnEncryptedDocument();
};

// Runs before the first test. The library has to be started and the engine factory registered
// before a Session is built, and the fixed name makes the identity question predictable on any
// machine.
void TestFormScripts::initTestCase() {
    FPDF_InitLibrary();
    RegisterJSEngineFactory();
    JSEngine::SetUserNameProvider([] { return QStringLiteral("Ann Author"); });
}

void TestFormScripts::typingFormatsAndRefuses() {
    Session s;
    s.Type("a", "12x");  // the letter is refused while typing
    QCOMPARE(s.Value("a"), QString("12"));
    // The stored value stays as typed and only the shown text gets the two decimals. The other
    // scripts calculate with the stored value.
    QCOMPARE(s.Shown("a"), QString("12.00"));
    // A value set as a whole ("12a" pasted) fails the commit check and keeps the old value.
    QVERIFY(!s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"12a"));
    QVERIFY(s.host.alerts.contains("The input value is invalid."));
    QCOMPARE(s.Value("a"), QString("12"));

    // Typed with dashes and without a leading zero, yet accepted for mm/dd/yyyy and shown in that
    // format's own spelling.
    s.Type("date", "3-15-2024");
    QCOMPARE(s.Shown("date"), QString("03/15/2024"));
    s.Type("phone", "5551234567");
    QCOMPARE(s.Shown("phone"), QString("(555) 123-4567"));
    // A percentage is stored as a fraction: 0.1234 times 100 is 12.34, shown with one decimal.
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("pct"), L"0.1234"));
    QCOMPARE(s.Shown("pct"), QString("12.3%"));
    // The refused "12a" has left an alert behind, and the next check compares the whole list.
    s.host.alerts.clear();
    QVERIFY(!s.SDK()->GetInterForm()->CommitFieldValue(s.Field("range"), L"150"));
    QCOMPARE(s.host.alerts, QStringList{"Invalid value: must be greater or equal to 0 and less than or equal to 100."});
    // The upper limit itself is allowed.
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("range"), L"100"));
}

void TestFormScripts::calculationOrderRunsOnce() {
    Session s;
    // This commit already runs a calculation pass, so the counters are set to zero after it and
    // then count the second commit alone.
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    s.Engine()->evaluate("global.calcTotal = 0; global.calcGrand = 0;");
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("b"), L"2"));
    // 1234.5 + 2 = 1236.5. Grand is then 1236.5 + 2 = 1238.5, which is right only if total was
    // calculated before it in the same pass.
    QCOMPARE(s.Value("total").toDouble(), 1236.5);
    QCOMPARE(s.Shown("total"), QString("1,236.50"));
    // "total, b" is split at the comma: no field carries the whole text as its name.
    QCOMPARE(s.Value("grand").toDouble(), 1238.5);
    // Storing a calculated value must not start another pass. If it did, these counters would go
    // above 1 although the sums stayed the same.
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
    // The pass counter is compared relative to this value, since opening the document may have run
    // passes of its own.
    const unsigned passes = form->CalculationPass();
    // Batches nest: two begins need two ends, and only the outer end calculates. A caller can
    // therefore wrap code that uses a batch itself.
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
    // Two values were committed but the total was calculated once, which is the point of the
    // batch.
    QCOMPARE(s.Global("calcTotal"), QString("1"));
    // An end without a change runs nothing; an unmatched end is ignored.
    form->BeginValueBatch();
    form->EndValueBatch();
    form->EndValueBatch();
    QCOMPARE(form->CalculationPass(), passes + 1);
}

void TestFormScripts::documentPageLinkAndBookmarkScripts() {
    Session s;
    // After this one call both the named document script and the open action have run. The first
    // sees its own name as event.targetName.
    FORM_DoDocumentJSAction(s.form);
    QCOMPARE(s.Global("initEvent"), QString("Open|Doc|init"));
    QCOMPARE(s.Global("opened"), QString("Open|Doc"));
    FORM_DoPageAAction(s.P(), s.form, FPDFPAGE_AACTION_OPEN);
    QCOMPARE(s.Global("pageOpen"), QString("1"));

    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(s.doc);
    // Object 20 is the link's action. It is run directly, so the test does not depend on where the
    // link lies on the page.
    CPDF_Dictionary* linkAction = pdf->GetIndirectObject(20)->GetDict();
    s.Env()->GetActionHandler()->DoAction_Link(CPDF_Action(linkAction), s.SDK());
    QCOMPARE(s.Global("linkRan"), QString("1"));
    QCOMPARE(s.host.log.filter("goto:").size(), 1);  // the go-to follows the failed script

    CPDF_Dictionary* item = pdf->GetIndirectObject(21)->GetDict();
    // False means that the chain did not move the view. Each script ran exactly once, although
    // object 24 names 23 as its next action.
    QVERIFY(!s.Env()->GetActionHandler()->DoAction_BookMark(item, CPDF_Action(item->GetDictBy("A")), s.SDK()));
    QCOMPARE(s.Global("bm"), QString("1"));
    QCOMPARE(s.Global("bm2"), QString("1"));
    // A bookmark whose action is an object of its own moves the view.
    s.host.log.clear();
    CPDF_Dictionary* gotoItem = pdf->GetIndirectObject(30)->GetDict();
    // Here the action is a reference to object 31, which GetDictBy has to resolve. True means a
    // go-to was carried out, and the host saw page index 0.
    QVERIFY(s.Env()->GetActionHandler()->DoAction_BookMark(gotoItem, CPDF_Action(gotoItem->GetDictBy("A")), s.SDK()));
    QCOMPARE(s.host.log.filter("goto:0:").size(), 1);

    // The order matters: did-save copies the counter that will-save raises, so 1 shows that both
    // ran, in this order.
    FORM_DoDocumentAAction(s.form, FPDFDOC_AACTION_WS);
    FORM_DoDocumentAAction(s.form, FPDFDOC_AACTION_DS);
    QCOMPARE(s.Global("saveEvent"), QString("WillSave"));
    QCOMPARE(s.Global("didSave"), QString("1"));
}

void TestFormScripts::identityAsksOncePerDocument() {
    for (bool yes : {false, true}) {
        Session s;
        s.host.yesNoAnswer = yes ? JSPLATFORM_ALERT_RETURN_YES : JSPLATFORM_ALERT_RETURN_NO;
        // Each commit runs a calculation pass and so reads identity.name. The second pass must use
        // the remembered answer, whether it was yes or no, and so only one question may appear.
        QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1"));
        QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("b"), L"2"));
        QCOMPARE(s.host.alerts.filter("asks for your name").size(), 1);
        QVERIFY(s.host.alerts.first().contains(QString::fromUtf8("Share \u201cAnn Author\u201d?")));
        // A refusal leaves the field empty; the script gets no name and does not fail with an
        // alert.
        QCOMPARE(s.Value("who"), yes ? QString("Ann Author") : QString());
    }
    // Safe mode, and a host without the safe-mode entry (which counts as safe mode): no question,
    // no name, and app.launchURL opens nothing.
    for (bool withoutEntry : {false, true}) {
        Session safe;
        // The safe mode flag, and below the table entry itself, are changed after the environment
        // exists. The checks hold only if the runtime looks at the table when a script runs.
        safe.host.safeMode = true;
        if (withoutEntry)
            safe.host.js.app_isSafeMode = nullptr;
        QVERIFY(safe.SDK()->GetInterForm()->CommitFieldValue(safe.Field("a"), L"1"));
        QVERIFY(safe.host.alerts.isEmpty());
        QCOMPARE(safe.Value("who"), QString());
        safe.Env()->GetActionHandler()->RunScript(safe.SDK(), L"app.launchURL('https://example.org/')");
        QVERIFY(safe.host.log.filter("url:").isEmpty());
    }
    // The counterpart with safe mode off: the same call does reach the host, so the empty logs
    // above are due to safe mode and not to a call that never works.
    Session open;
    open.Env()->GetActionHandler()->RunScript(open.SDK(), L"app.launchURL('https://example.org/')");
    QCOMPARE(open.host.log.filter("url:"), QStringList{"url:https://example.org/"});
}

void TestFormScripts::runawayScriptStoppedWithMessage() {
    // A short limit keeps the endless script from holding up the test. The limit is static, so it
    // applies to the other tests too until it is put back.
    JSEngine::SetTimeLimitMs(300);
    Session s;
    s.host.yesNoAnswer = JSPLATFORM_ALERT_RETURN_YES;  // turn JavaScript off for the document
    // The interval of ten seconds is longer than the test, so the timer is not meant to tick. It
    // is there to be counted, and to be gone once scripts are off.
    s.Engine()->evaluate("var t = app.setInterval('global.ticks = (global.ticks || 0) + 1', 10000);");
    QCOMPARE(s.Engine()->TimerCount(), 1);
    // The link whose script never ends.
    CPDF_Document* pdf = CPDFDocumentFromFPDFDocument(s.doc);
    s.Env()->GetActionHandler()->DoAction_Link(CPDF_Action(pdf->GetIndirectObject(29)->GetDict()), s.SDK());
    // Put back before the first check, because a failing check leaves the function at once and
    // would pass the short limit on to the tests that follow.
    JSEngine::SetTimeLimitMs(5000);
    // One message for one stopped script. It names the file by the host's path and asks whether to
    // turn scripts off, which the host answers with yes.
    QCOMPARE(s.host.alerts.size(), 1);
    QVERIFY(s.host.alerts.first().contains("fixture form.pdf"));
    QVERIFY(s.host.alerts.first().contains("Turn JavaScript off for this document"));
    // Turning scripts off also removes running timers, and from then on even a harmless script
    // such as "1" is refused.
    QCOMPARE(s.Engine()->TimerCount(), 0);
    QVERIFY(s.Engine()->AreScriptsStopped());
    CFX_WideString info;
    QVERIFY(!s.Engine()->RunScript(L"1", &info));
}

void TestFormScripts::alertStormOffersStop() {
    Session s;
    s.host.stopOnOffer = true;
    // Ten boxes in a loop, of which three are shown. After the host's answer to the offer the loop
    // must not go on, so the other seven never appear.
    s.Env()->GetActionHandler()->RunDocOpenJavaScript(s.SDK(), L"storm",
                                                      L"for (var i = 0; i < 10; ++i) app.alert('box ' + i);");
    QCOMPARE(s.host.alerts, (QStringList{"box 0 [Pardeel]", "box 1 [Pardeel]", "box 2 [Pardeel]"}));
    QVERIFY(s.Engine()->AreScriptsStopped());
}

void TestFormScripts::formatOnAnotherThreadKeepsStoredValue() {
    Session s;
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    QString shown;
    // Starts as true, so the false checked below must have been written by OnFormat.
    bool formatted = true;
    // Scripts belong to the thread of the form, so a call from another thread must give the stored
    // value and run no format script. The thread is joined at once: what is tested is the calling
    // thread, not two calls at the same time.
    std::thread render([&] {
        shown = s.SDK()->GetInterForm()->OnFormat(s.Field("a"), 0, &formatted).ToQString();
    });
    render.join();
    QCOMPARE(shown, QString("1234.5"));
    QVERIFY(!formatted);
    // Back on the first thread the same field is formatted again, so the call from outside has
    // left nothing behind.
    QCOMPARE(s.Shown("a"), QString("1,234.50"));
}

void TestFormScripts::consoleShowsFailures() {
    Session s;
    s.SDK()->SetConsoleOutput(true);
    CPDFSDK_ActionHandler* handler = s.Env()->GetActionHandler();
    // The bad call is on the third line, and the printed line number must say so. A failure also
    // brings the console up, before the text is printed.
    handler->RunDocOpenJavaScript(s.SDK(), L"fails", L"var a = 1;\nvar b = 2;\nnoSuchName();");
    QCOMPARE(s.host.log, (QStringList{"console shown", "console:Line: 3 ReferenceError: noSuchName is not defined"}));
    s.host.log.clear();
    // A success prints its result but does not bring the console up: the log has a single entry.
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
    // The engine is called directly here and not through the action handler, so the test has to
    // name the document itself before a script can use its fields.
    engine->SetDocument(s.SDK());
    CFX_WideString value;
    bool rc = true;
    // Sets up the event with a as its source and total as its target. The script run after it
    // reads the two from that event.
    engine->OnField_Calculate(s.Field("a"), s.Field("total"), value, rc);
    CFX_WideString info;
    // The first and the last of a thousand reads must be the same object, not merely equal ones;
    // === on objects tests just that.
    QVERIFY(engine->RunScript(L"var seen = []; for (var i = 0; i < 1000; ++i) seen.push(event.target);"
                              L"[seen[0] === seen[999], event.source === event.source, event.target.name,"
                              L" event.source.name].join('|')",
                              &info));
    QCOMPARE(info.ToQString(), QString("It runs successfully. Result : true|true|total|a"));
    // One object for a and one for total, however often they were read.
    QCOMPARE(engine->FieldObjectCount(), 2);
}

void TestFormScripts::safeModeRefusesMailWithConsoleLine() {
    Session s;
    s.host.safeMode = true;
    s.Env()->GetActionHandler()->RunScript(s.SDK(), L"app.mailMsg(false, 'someone@example.org')");
    // Only console lines are compared, so other entries in the log do not matter. The refusal must
    // name the address, to let the user see what the script wanted.
    QCOMPARE(s.host.log.filter("console:"),
             QStringList{"console:A script asked to send mail to someone@example.org; refused in JavaScript safe mode."});
}

// A host without the script table: no runtime, the "none" answers, no crash.
void TestFormScripts::hostWithoutScriptTableRunsNothing() {
    Session s;
    // The environment is taken down and built again in the order the Session uses, this time with
    // a null script table. The new handle goes into the Session, whose destructor then closes it
    // as usual.
    FORM_OnBeforeClosePage(s.P(), s.form);
    FPDFDOC_ExitFormFillEnvironment(s.form);
    s.host.info.m_pJsPlatform = nullptr;
    s.form = FPDFDOC_InitFormFillEnvironment(s.doc, &s.host.info);
    s.SDK()->SetJavaScriptEnabled(true);
    FORM_OnAfterLoadPage(s.P(), s.form);
    // Switching scripts on is not enough: with no table there is no engine, and running a script
    // gives an empty report.
    QVERIFY(!s.Env()->GetJSEngine(s.SDK()));
    QVERIFY(s.Env()->GetActionHandler()->RunScript(s.SDK(), L"1 + 1").IsEmpty());
    // With no scripts nothing checks, formats or calculates: the value is taken as given, shown as
    // given, and total stays empty.
    QVERIFY(s.SDK()->GetInterForm()->CommitFieldValue(s.Field("a"), L"1234.5"));
    QCOMPARE(s.Shown("a"), QString("1234.5"));
    QVERIFY(s.Value("total").isEmpty());
    // These calls find scripts in the document but no runtime. They only have to return.
    FORM_DoDocumentJSAction(s.form);
    FORM_DoPageAAction(s.P(), s.form, FPDFPAGE_AACTION_OPEN);
    // A runtime made without any environment answers "none" everywhere.
    JSEngine bare(nullptr);
    CFX_WideString info;
    // The calls run in one script that ends in 'done'. An exception in any of them would give an
    // error report instead, so this single result covers the whole list.
    QVERIFY(bare.RunScript(L"[getField('a'), numFields, numPages, app.alert('x'), app.response('q'),"
                           L" identity.name, identity.loginName, event.target, event.source, this.path,"
                           L" AFSimple_Calculate('SUM', ['a'])].join('|');"
                           L"console.println('x'); console.show(); app.launchURL('https://example.org/');"
                           L"app.mailMsg(false, 'x@example.org'); app.beep(0); 'done'",
                           &info));
    QCOMPARE(info.ToQString(), QString("It runs successfully. Result : done"));
}

// ---- form authoring: what scripted forms expect of the common viewers ------------------------

// A number a calculate script stores is written as the script language writes it.
void TestFormScripts::calculatedNumbersAsScriptText_data() {
    QTest::addColumn<QString>("calculate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << "event.value = 0;" << "0";
    QTest::newRow("whole") << "event.value = 123 * 100;" << "12300";
    QTest::newRow("half") << "event.value = 13 / 2;" << "6.5";
    QTest::newRow("sum") << "AFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"));" << "3.5";
    // The added "1;" makes the script more than the one call, and its own result differs from the
    // sum. The field must get the same 3.5 as in the row above.
    QTest::newRow("sum through the script engine") << "AFSimple_Calculate('SUM', ['a', 'b']); 1;" << "3.5";
    // The nearest doubles do not give exactly 0.3. The text must be the full one the language
    // prints, with no rounding to fewer digits.
    QTest::newRow("sum of tenths") << "event.value = 0.1 * 3;" << "0.30000000000000004";
    // The script sets a second field as well as its own, and uses a number so large that the
    // language writes it with an exponent.
    QTest::newRow("field value set") << "this.getField('copy').value = 2.25; event.value = 1e21;" << "1e+21";
}

void TestFormScripts::calculatedNumbersAsScriptText() {
    QFETCH(QString, calculate);
    QFETCH(QString, expected);
    // The out field is the third widget and therefore object 8, the only one in the calculation
    // order.
    Session s(SmallForm({TextField("a", 0), TextField("b", 1), TextField("out", 2, "/C " + Script(calculate)),
                         TextField("copy", 3)},
                        "8 0 R"));
    QVERIFY(s.Commit("a", "1"));
    // The second commit calculates again with both amounts: 1 + 2.5 = 3.5 in the rows that add
    // them up.
    QVERIFY(s.Commit("b", "2.5"));
    QCOMPARE(s.Value("out"), expected);
    QVERIFY(s.AppearanceShows("out", expected));
    if (calculate.contains("copy"))
        QCOMPARE(s.Value("copy"), QString("2.25"));
}

// A calculated value goes through the field's validate script, as a typed one does: a total
// that shows itself once it is above zero shows, and a value the validation refuses is not set.
void TestFormScripts::validateRunsAfterCalculate_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("shown");
    // 5 passes the limit of 100 and makes the total visible. 150 is refused, so neither the value
    // nor the visibility may change.
    QTest::newRow("shows once something is entered") << "5" << "5" << true;
    QTest::newRow("refused stays empty and hidden") << "150" << "" << false;
}

void TestFormScripts::validateRunsAfterCalculate() {
    QFETCH(QString, amount);
    QFETCH(QString, total);
    QFETCH(bool, shown);
    // The display changes only if the value is accepted, while global.validated is set in both
    // cases. A test can thus tell "refused" from "never validated".
    const QByteArray validate =
        Script("event.rc = event.value <= 100; if (event.rc) event.target.display = event.value > 0 ? display.visible"
               " : display.hidden; global.validated = event.value;");
    // Total starts with flags 6, which are hidden (2) and print (4), and is object 7 as the second
    // widget. It gets its value from the calculation, never from a commit.
    Session s(SmallForm({TextField("amount", 0),
                         TextField("total", 1,
                                   "/C " + Script("AFSimple_Calculate('SUM', ['amount']);") + " /V " + validate +
                                       " /F " + Script("AFNumber_Format(2, 0, 0, 0, '', false);"),
                                   "/F 6")},
                        "7 0 R"));
    QVERIFY(s.Commit("amount", amount));
    QCOMPARE(s.Global("validated"), amount);
    QCOMPARE(s.Value("total"), total);
    // Bit 2 of the annotation flags is the hidden one. It must be cleared when the script shows
    // the field and still be set when the value was refused.
    const int flags = s.Field("total")->GetControl(0)->GetWidget()->GetIntegerBy("F");
    QCOMPARE((flags & 2) == 0, shown);
    if (shown)
        QVERIFY(s.AppearanceShows("total", "5.00"));
}

// Special formats take what they show, typed key by key into the field with its punctuation.
void TestFormScripts::specialFormatsTakeTheirPunctuation_data() {
    // typed is what goes in key by key, value what is stored, and shown what the format makes of
    // it. The punctuation typed is kept in the value, so the same number can be stored in two ways
    // and still look the same.
    QTest::addColumn<int>("psf");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("phone") << 2 << "(123) 456-7890" << "(123) 456-7890" << "(123) 456-7890";
    QTest::newRow("phone digits") << 2 << "1234567890" << "1234567890" << "(123) 456-7890";
    QTest::newRow("local phone") << 2 << "123-4567" << "123-4567" << "123-4567";
    QTest::newRow("zip+4") << 1 << "12345-6789" << "12345-6789" << "12345-6789";
    QTest::newRow("zip+4 digits") << 1 << "123456789" << "123456789" << "12345-6789";
    QTest::newRow("ssn") << 3 << "123-45-6789" << "123-45-6789" << "123-45-6789";
    QTest::newRow("ssn with blanks") << 3 << "123 45 6789" << "123 45 6789" << "123-45-6789";
    // The refused character is dropped and typing goes on: from "12a345" only the a is missing.
    QTest::newRow("zip refuses a letter") << 0 << "12a345" << "12345" << "12345";
    QTest::newRow("zip refuses a sixth digit") << 0 << "123456" << "12345" << "12345";
    QTest::newRow("ssn refuses a letter") << 3 << "123-4x5-6789" << "123-45-6789" << "123-45-6789";
}

void TestFormScripts::specialFormatsTakeTheirPunctuation() {
    QFETCH(int, psf);
    QFETCH(QString, typed);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // Keystroke and format script get the same style number, so what one lets through the other
    // must be able to show.
    const QByteArray aa = "/K " + Script(QString("AFSpecial_Keystroke(%1);").arg(psf)) + " /F " +
                          Script(QString("AFSpecial_Format(%1);").arg(psf));
    Session s(SmallForm({TextField("special", 0, aa)}));
    s.Type("special", typed);
    QCOMPARE(s.Value("special"), value);
    // A character refused while typing is dropped in silence; an alert is for a value refused on
    // commit.
    QVERIFY(s.host.alerts.isEmpty());
    QCOMPARE(s.Shown("special"), shown);
    QVERIFY(s.AppearanceShows("special", shown));
    // A value that does not fill its form is refused on commit.
    QVERIFY(!s.Commit("special", psf == 2 ? "(123) 456-789" : "1234"));
    QCOMPARE(s.host.alerts, QStringList{"The input value is invalid."});
}

// A numeric date or time style picks the format of its table; each accepts what it shows, and a
// refusal names the field's own format.
void TestFormScripts::dateAndTimeKeystrokeStyles_data() {
    // format is the text a refusal has to name. It is given for accepted rows too, where no alert
    // is expected and it is not compared.
    QTest::addColumn<QString>("keystroke");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("format");
    QTest::newRow("time 0") << "AFTime_Keystroke(0);" << "14:30" << true << "HH:MM";
    QTest::newRow("time 1") << "AFTime_Keystroke(1);" << "2:30 pm" << true << "h:MM tt";
    // A style with am and pm still takes a time on the 24-hour clock.
    QTest::newRow("time 1 typed as 24 hours") << "AFTime_Keystroke(1);" << "14:30" << true << "h:MM tt";
    QTest::newRow("time 2") << "AFTime_Keystroke(2);" << "14:30:15" << true << "HH:MM:ss";
    QTest::newRow("time 3") << "AFTime_Keystroke(3);" << "2:30:15 pm" << true << "h:MM:ss tt";
    // The same style with a second statement behind it, so the script is not just the one call. An
    // hour without a leading zero is accepted for HH.
    QTest::newRow("time 0 through the engine") << "AFTime_Keystroke(0); 1;" << "9:05" << true << "HH:MM";
    QTest::newRow("time refused") << "AFTime_Keystroke(0);" << "25:99" << false << "HH:MM";
    QTest::newRow("date 0") << "AFDate_Keystroke(0);" << "3/15" << true << "m/d";
    QTest::newRow("date 1") << "AFDate_Keystroke(1);" << "3/15/24" << true << "m/d/yy";
    // A two-digit year format accepts a year of four digits as well.
    QTest::newRow("date 1 with four digits") << "AFDate_Keystroke(1);" << "3/15/2024" << true << "m/d/yy";
    QTest::newRow("date 2 refused") << "AFDate_Keystroke(2);" << "today" << false << "mm/dd/yy";
    QTest::newRow("date format text") << "AFDate_Keystroke(\"dd.mm.yyyy\");" << "31.12.2024" << true
                                      << "dd.mm.yyyy";
    QTest::newRow("date ex refused") << "AFDate_KeystrokeEx(\"yyyy-mm-dd\");" << "2024-13-45" << false
                                     << "yyyy-mm-dd";
}

void TestFormScripts::dateAndTimeKeystrokeStyles() {
    QFETCH(QString, keystroke);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, format);
    // The field has no format script, so an accepted entry must be stored exactly as it was typed.
    Session s(SmallForm({TextField("when", 0, "/K " + Script(keystroke))}));
    QCOMPARE(s.Commit("when", typed), accepted);
    // A refused entry leaves the field as it was, which is empty here.
    QCOMPARE(s.Value("when"), accepted ? typed : QString());
    const QStringList expected;
    QCOMPARE(s.host.alerts,
             accepted ? expected
                      : QStringList{"Incorrect date/time format. Please, insert date/time to match format: " + format});
}

// Separator style 4 groups thousands with an apostrophe.
void TestFormScripts::apostropheSeparatorStyle_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // 1234.56 is rounded to one decimal, 1234.6, and then grouped.
    QTest::newRow("one decimal") << "AFNumber_Format(1, 4, 0, 0, '', false);" << "1234.56" << "1'234.6";
    // The minus sign goes before the currency text, not between it and the number, and the last
    // decimal of .891 is rounded away.
    QTest::newRow("millions, currency in front")
        << "AFNumber_Format(2, 4, 0, 0, 'CHF ', true);" << "-1234567.891" << "-CHF 1'234'567.89";
    QTest::newRow("parentheses") << "AFNumber_Format(0, 4, 2, 0, '', false);" << "-1234" << "(1'234)";
    // The fraction is multiplied by 100 first: 12.3456 gives 1234.56, which is large enough to
    // need a separator.
    QTest::newRow("percent") << "AFPercent_Format(1, 4);" << "12.3456" << "1'234.6%";
}

void TestFormScripts::apostropheSeparatorStyle() {
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    Session s(SmallForm({TextField("n", 0, "/K " + Script("AFNumber_Keystroke(2, 4, 0, 0, '', false);") + " /F " +
                                               Script(format))}));
    QVERIFY(s.Commit("n", value));
    QCOMPARE(s.Shown("n"), shown);
    QVERIFY(s.AppearanceShows("n", shown));
    // The decimal point is the one of style 4; its apostrophe is not typed.
    QVERIFY(s.Commit("n", ""));
    // Of 1'5.25,1 the apostrophe and the comma are refused, leaving 15.251. The third decimal
    // stays: the keystroke script does not cut the number to its two places.
    s.Type("n", "1'5.25,1");
    QCOMPARE(s.Value("n"), QString("15.251"));
}

// Entering a value as typing does runs the keystroke script on every character, as the window
// does: pdfprobe fill enters its values this way.
void TestFormScripts::typedValuesPassTheKeystrokeScript_data() {
    QTest::addColumn<QString>("keystroke");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("value");
    // The script may replace the character being entered. The digit has no upper case and passes
    // unchanged.
    QTest::newRow("upper case") << "if (!event.willCommit) event.change = event.change.toUpperCase();" << "abc1"
                                << true << "ABC1";
    QTest::newRow("characters counted") << "if (!event.willCommit) global.keys = (global.keys || 0) + 1;"
                                        << "12345" << true << "12345";
    // The whole entry counts as refused and the field stays empty. Session::Type differs here: it
    // drops the x and keeps 12.
    QTest::newRow("number refuses a letter") << "AFNumber_Keystroke(2, 0, 0, 0, '', false);" << "12x" << false << "";
    QTest::newRow("phone with punctuation") << "AFSpecial_Keystroke(2);" << "(555) 123-4567" << true
                                            << "(555) 123-4567";
    // The fourth digit meets the dash of the mask, which is put in before it. In the next row the
    // dash is typed and must not appear twice.
    QTest::newRow("mask punctuation put in") << "AFSpecial_KeystrokeEx('999-9999');" << "5551234" << true
                                             << "555-1234";
    QTest::newRow("mask punctuation typed") << "AFSpecial_KeystrokeEx('AA-9999');" << "AB-1234" << true
                                            << "AB-1234";
    // The script moves the insertion point to the front each time, so the text grows as a, ba,
    // cba.
    QTest::newRow("selection moved by the script")
        << "if (!event.willCommit) { event.selStart = 0; event.selEnd = 0; }" << "abc" << true << "cba";
}

void TestFormScripts::typedValuesPassTheKeystrokeScript() {
    QFETCH(QString, keystroke);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, value);
    Session s(SmallForm({TextField("t", 0, "/K " + Script(keystroke))}));
    QCOMPARE(s.Form()->TypeFieldValue(s.Field("t"), CFX_WideString::FromQString(typed)), accepted);
    QCOMPARE(s.Value("t"), value);
    // The script skips the final call with willCommit set, so the count must be one for each
    // character: 5 for "12345".
    if (keystroke.contains("global.keys"))
        QCOMPARE(s.Global("keys"), QString::number(typed.size()));
}

namespace {

// The first argument is used as the field's name; whether it is a combo or a list box is decided
// by flags. Each option is a pair of export value and label, so "m" is stored and "Medium" is
// shown.
QByteArray ChoiceField(const QByteArray& type, int flags, const QByteArray& aa) {
    return "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff " + QByteArray::number(flags) + " /T (" + type +
           ") /Rect [20 600 200 680] /F 4 /DA (/Helv 10 Tf 0 g) /P 4 0 R"
           " /Opt [[(s) (Small)] [(m) (Medium)] [(x) (Refused)]] /AA << " + aa + " >> >>";
}

}  // namespace

// Picking an item of a combo or list box runs its keystroke script with the item's label and
// export value, then its validate script; a refused pick leaves the selection.
void TestFormScripts::choicePicksRunKeystrokeAndValidate_data() {
    // Bit 1 << 17 makes the choice field a combo box and 1 << 18 lets text be typed into it. With
    // neither it is a list box.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("byClick");
    QTest::newRow("combo, picked in its list") << (1 << 17) << true;
    QTest::newRow("combo, filled") << (1 << 17) << false;
    QTest::newRow("editable combo, picked") << ((1 << 17) | (1 << 18)) << true;
    QTest::newRow("list box, clicked") << 0 << true;
    QTest::newRow("list box, filled") << 0 << false;
}

void TestFormScripts::choicePicksRunKeystrokeAndValidate() {
    QFETCH(int, flags);
    QFETCH(bool, byClick);
    // The keystroke script records what it was offered before it decides, so even the refused pick
    // leaves a trace. The validate script runs only for picks that went through.
    const QByteArray aa =
        "/K " + Script("if (!event.willCommit) { global.keys = [event.change, event.changeEx].join('|');"
                       " event.rc = event.change != 'Refused'; }") +
        " /V " + Script("global.validated = event.value;");
    Session s(SmallForm({ChoiceField("pick", flags, aa)}));
    CPDF_FormField* field = s.Field("pick");
    const bool combo = flags & (1 << 17);
    // Picks a row by mouse or by filling in its label. The mouse way has no result of its own and
    // returns true, so a refusal is seen from the recorded globals and the selection.
    auto pick = [&](int row) {
        if (!byClick)
            return s.Form()->TypeFieldValue(field, field->GetOptionLabel(row));
        CFX_FloatRect r = field->GetControl(0)->GetRect();
        const double x = (r.left + r.right) / 2;
        if (combo) {
            // Open the list with a click on the button part, then click the row in it.
            FORM_OnLButtonDown(s.form, s.P(), 0, r.right - 2, r.bottom + 2);
            FORM_OnLButtonUp(s.form, s.P(), 0, r.right - 2, r.bottom + 2);
            // A row is the font size times 1.15, so 11.5 points. The open list hangs below the
            // field: row 1 has its middle at 600 - 1 - 17.25 = 581.75. The press alone makes the
            // pick.
            const double rowHeight = 10 * 1.15;
            FORM_OnLButtonDown(s.form, s.P(), 0, x, r.bottom - 1 - rowHeight * (row + 0.5));
        } else {
            // A list box shows its rows inside the field, counted from the top: the middle of row
            // 1 is at 680 - 2 - 17.25 = 660.75.
            FORM_OnLButtonDown(s.form, s.P(), 0, x, r.top - 2 - 10 * 1.15 * (row + 0.5));
            FORM_OnLButtonUp(s.form, s.P(), 0, x, r.top - 2 - 10 * 1.15 * (row + 0.5));
        }
        return true;
    };
    QVERIFY(pick(1));
    QCOMPARE(s.Global("keys"), QString("Medium|m"));
    // The validate script sees the label, while the field stores the export value "m" checked
    // below.
    QCOMPARE(s.Global("validated"), QString("Medium"));
    QCOMPARE(field->GetSelectedIndex(0), 1);
    QCOMPARE(s.Value("pick"), QString("m"));
    // A marker that the validate script would overwrite. It is still there after the refused pick,
    // so validation was not run for it.
    s.Engine()->evaluate("global.validated = 'none';");
    pick(2);
    QCOMPARE(s.Global("keys"), QString("Refused|x"));
    QCOMPARE(s.Global("validated"), QString("none"));
    // The selection is still on Medium, the last pick that was accepted.
    QCOMPARE(field->GetSelectedIndex(0), 1);
}

// Turning from page 1 to page 2 closes page 1 and opens page 2, each with its widgets' page
// actions: a widget's page-open after its page's, its page-close before its page's.
void TestFormScripts::pageOpenAndCloseWithTheirWidgets_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("log");
    QTest::newRow("1 to 2") << 0 << 1 << "widget close 1,close 1,open 2,widget open 2";
    // The second page has no close action of its own, so its log goes from the widget's close
    // straight to the opening of page 1.
    QTest::newRow("2 to 1") << 1 << 0 << "widget close 2,open 1,widget open 1";
}

void TestFormScripts::pageOpenAndCloseWithTheirWidgets() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, log);
    // Adds its text to one log string, so the order of the scripts can be compared in one go. An
    // event whose type is not "Page" adds an exclamation mark and so fails the comparison.
    auto note = [](const char* text) {
        return Script(QString("global.log = (global.log ? global.log + ',' : '') + '%1' + "
                              "(event.type == 'Page' ? '' : '!');")
                          .arg(text));
    };
    // The pages are objects 4 and 5, with widgets 7 and 8. Each widget is listed on its page and
    // names that page in P.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>";
    o << "<< /Fields [7 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [7 0 R] /AA << /O " + note("open 1") +
             " /C " + note("close 1") + " >> >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [8 0 R] /AA << /O " + note("open 2") + " >> >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (one) /Rect [20 20 200 40] /F 4 /P 4 0 R /AA << /PO " +
             note("widget open 1") + " /PC " + note("widget close 1") + " >> >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (two) /Rect [20 20 200 40] /F 4 /P 5 0 R /AA << /PO " +
             note("widget open 2") + " /PC " + note("widget close 2") + " >> >>";
    Session s(BuildPdf(o));
    // The host's order for turning a page: first close the old one, then open the new one. The
    // widgets' own actions follow from these two calls.
    FORM_DoPageAAction(s.P(from), s.form, FPDFPAGE_AACTION_CLOSE);
    FORM_DoPageAAction(s.P(to), s.form, FPDFPAGE_AACTION_OPEN);
    QCOMPARE(s.Global("log"), log);
}

// Field and document properties that form scripts set and read.
void TestFormScripts::rotationCharLimitAndSecurityHandler_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("result");
    QTest::newRow("rotation") << "var f = getField('t'); f.rotation = 90; f.rotation" << "90";
    // Whole turns are taken off, 450 - 360 = 90. In the next row 45 is no quarter turn and the
    // field stays at 0.
    QTest::newRow("rotation past a turn") << "var f = getField('t'); f.rotation = 450; f.rotation" << "90";
    QTest::newRow("rotation off quarter turns") << "var f = getField('t'); f.rotation = 45; f.rotation" << "0";
    QTest::newRow("character limit") << "var f = getField('t'); f.charLimit = 3; f.charLimit" << "3";
    // Asked for both as a property of this and as a bare name, and null in both cases because the
    // document is not encrypted.
    QTest::newRow("no security handler") << "String(this.securityHandler) + '|' + String(securityHandler)"
                                         << "null|null";
}

void TestFormScripts::rotationCharLimitAndSecurityHandler() {
    QFETCH(QString, script);
    QFETCH(QString, result);
    Session s(SmallForm({TextField("t", 0, QByteArray(), "/V (abc)")}));
    // Kept to show that setting the rotation redraws the field and does not merely store a number.
    const QByteArray before = s.Appearance("t");
    QCOMPARE(s.Run(script), "It runs successfully. Result : " + result);
    CPDF_Dictionary* widget = s.Field("t")->GetControl(0)->GetWidget();
    if (script.contains("rotation") && result != "0") {
        // The rotation is kept in the widget's MK dictionary as R, brought down to 90 for both 90
        // and 450.
        QCOMPARE(widget->GetDictBy("MK")->GetIntegerBy("R"), 90);
        QVERIFY(s.Appearance("t") != before);  // the content is drawn turned
        QVERIFY(s.AppearanceShows("t", "abc"));
    }
    if (script.contains("charLimit")) {
        QCOMPARE(widget->GetIntegerBy("MaxLen"), 3);
        s.Type("t", "wxyz");  // typed after the old text: the limit keeps the three it has
        QCOMPARE(s.Value("t"), QString("abc"));
        // With the old text gone there is room for three characters, and the fourth, z, is
        // refused.
        s.Commit("t", "");
        s.Type("t", "wxyz");
        QCOMPARE(s.Value("t"), QString("wxy"));
    }
}

void TestFormScripts::securityHandlerOfAnEncryptedDocument() {
    // The argument does not begin with %PDF, so the Session opens it as a path, with the password
    // needed to read it.
    Session s((QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/samples/005-libreoffice-writer-password/libreoffice-writer-password.pdf"))
                  .toUtf8(),
              "openpassword");
    QCOMPARE(s.Run("this.securityHandler"), QString("It runs successfully. Result : Standard"));
}

// A formatted field is edited as its value and shows its formatted text again when left.
void TestFormScripts::editingShowsTheValue_data() {
    // No row has a keystroke script, so nothing stands in the way of the extra digit added at the
    // end of the test.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // Style 2 groups with points and has a decimal comma. An editor working on the shown text
    // would turn 61.803,00 into another number, so editing has to start from the stored value.
    QTest::newRow("thousands") << "AFNumber_Format(2, 2, 0, 0, '', false);" << "61803" << "61.803,00";
    QTest::newRow("decimals") << "AFNumber_Format(2, 3, 0, 0, '', false);" << "5.25" << "5,25";
    QTest::newRow("date") << "AFDate_FormatEx('dd mmm yyyy');" << "15-03-2024" << "15 Mar 2024";
}

void TestFormScripts::editingShowsTheValue() {
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // The second field is there to be clicked, which takes the focus from the first one.
    Session s(SmallForm({TextField("f", 0, "/F " + Script(format)), TextField("other", 1)}));
    QVERIFY(s.Commit("f", value));
    QVERIFY(s.AppearanceShows("f", shown));
    s.Click("f");
    QVERIFY(s.AppearanceShows("f", value));
    // Leaving without a change must bring back the formatted text and not store what was shown as
    // the new value.
    s.Click("other");  // left without a change
    QVERIFY(s.AppearanceShows("f", shown));
    QCOMPARE(s.Value("f"), value);
    s.Click("f");
    // End puts the caret behind the last character, so the digit is appended wherever the click
    // had placed it.
    FORM_OnKeyDown(s.form, s.P(), FWL_VKEY_End, 0);
    FORM_OnChar(s.form, s.P(), '1', 0);
    QVERIFY(s.AppearanceShows("f", value + "1"));
    // Only leaving the field commits the edit, so the stored value is checked after this click.
    s.Click("other");
    QCOMPARE(s.Value("f"), value + "1");
}

// util.scand reads what util.printd writes, as a Date; what it cannot read is null.
void TestFormScripts::scandReadsPrintdFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("date");
    // The format has no separators but the text has slashes; they are accepted all the same.
    QTest::newRow("mmddyyyy") << "mmddyyyy" << "02/01/2000" << "2000-02-01";
    QTest::newRow("mm/dd/yyyy") << "mm/dd/yyyy" << "03/15/2024" << "2024-03-15";
    QTest::newRow("dd.mm.yyyy") << "dd.mm.yyyy" << "15.03.2024" << "2024-03-15";
    QTest::newRow("mmm d, yyyy") << "mmm d, yyyy" << "Mar 5, 2024" << "2024-03-05";
    // The time is read as well, but only the day is compared.
    QTest::newRow("yyyy-mm-dd HH:MM") << "yyyy-mm-dd HH:MM" << "2024-12-31 23:59" << "2024-12-31";
    QTest::newRow("unreadable") << "mm/dd/yyyy" << "next week" << "null";
}

void TestFormScripts::scandReadsPrintdFormats() {
    QFETCH(QString, format);
    QFETCH(QString, source);
    QFETCH(QString, date);
    Session s(SmallForm({TextField("t", 0)}));
    // What printd writes in the format reads back as the same day.
    const QString script = QString("var d = util.scand('%1', '%2'); d === null ? 'null' : (d instanceof Date) + '|' +"
                                   " util.printd('yyyy-mm-dd', d) + '|' + (util.printd('yyyy-mm-dd',"
                                   " util.scand('%1', util.printd('%1', d))) == util.printd('yyyy-mm-dd', d))")
                               .arg(format, source);
    QCOMPARE(s.Run(script), "It runs successfully. Result : " + (date == "null" ? date : "true|" + date + "|true"));
}

// A radio group whose options sit two levels below it (its kids only group the widgets): a click
// selects the option, clears the others, and the value follows.
void TestFormScripts::radioGroupWithNestedWidgets_data() {
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("value");
    // The values are the names of the on states, which are the plain indexes. The labels Small,
    // Medium and Large come from Opt.
    QTest::newRow("first") << 0 << "0";
    QTest::newRow("second") << 1 << "1";
    QTest::newRow("third") << 2 << "2";
}

void TestFormScripts::radioGroupWithNestedWidgets() {
    QFETCH(int, clicked);
    QFETCH(QString, value);
    // Object numbers are again the places in the list: the group is 6, the middle level 7 to 9,
    // the widgets 10 to 12 and their shared appearance 13.
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    o << "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
    o << "<< /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R 11 0 R 12 0 R] >>";
    o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    // The flags 49152 are 32768 for a radio group plus 16384, which forbids switching off the
    // chosen button by clicking it again.
    o << "<< /FT /Btn /Ff 49152 /T (size) /V /0 /Opt [(Small) (Medium) (Large)] /Kids [7 0 R 8 0 R 9 0 R] >>";
    // The middle level has no name of its own, so it adds nothing to the field's name. The widgets
    // still belong to "size", though they are not its direct children.
    for (int i = 0; i < 3; ++i)
        o << "<< /Parent 6 0 R /Kids [" + QByteArray::number(10 + i) + " 0 R] >>";
    for (int i = 0; i < 3; ++i) {
        // Each widget has its own on state, named by its index, and the first one starts out
        // chosen. Both states use the same drawing because the test looks at the state names and
        // not at the picture.
        const QByteArray on = QByteArray::number(i);
        o << "<< /Type /Annot /Subtype /Widget /Parent " + QByteArray::number(7 + i) + " 0 R /Rect [" +
                 QByteArray::number(20 + 60 * i) + " 300 " + QByteArray::number(40 + 60 * i) +
                 " 320] /F 4 /P 4 0 R /AS /" + (i == 0 ? on : QByteArray("Off")) + " /MK << /CA (l) >>"
                 " /AP << /N << /" + on + " 13 0 R /Off 13 0 R >> >> >>";
    }
    o << "STREAM:/Type /XObject /Subtype /Form /BBox [0 0 20 20]|0 g 4 4 12 12 re f";
    Session s(BuildPdf(o));
    CPDF_FormField* field = s.Field("size");
    QVERIFY(field);
    // All three widgets must be found through the middle level, or there is nothing to click.
    QCOMPARE(field->CountControls(), 3);
    CFX_FloatRect r = field->GetControl(clicked)->GetRect();
    const double x = (r.left + r.right) / 2, y = (r.bottom + r.top) / 2;
    FORM_OnLButtonDown(s.form, s.P(), 0, x, y);
    FORM_OnLButtonUp(s.form, s.P(), 0, x, y);
    QCOMPARE(s.Value("size"), value);
    for (int i = 0; i < 3; ++i) {
        // Exactly one button may be on. In the first row it is the one that was on already, so
        // clicking it must not switch it off.
        QCOMPARE(field->GetControl(i)->IsChecked(), i == clicked);
        QCOMPARE(QString(field->GetControl(i)->GetWidget()->GetStringBy("AS").c_str()),
                 i == clicked ? value : QString("Off"));
    }
    // A script reads the option's label, while the stored value is the index: a click on the
    // second button stores "1" and reads as "Medium".
    QCOMPARE(s.Run("getField('size').value"), "It runs successfully. Result : " +
                                                  QString(clicked == 0 ? "Small" : clicked == 1 ? "Medium" : "Large"));
}

namespace {

// The AF cases of the one fixture form: a field per case, with its format (and keystroke)
// script; the value committed and what the field shows then.
struct AFCase {
    // Used as the field's name in the PDF too, so it must be unique in the table and hold no
    // period, which separates the levels of a field name.
    const char* name;
    const char* format;
    // Null when the case has no keystroke script, and then any committed value is accepted.
    const char* keystroke;
    const char* value;
    const char* shown;
};

// Expected texts for the same value under different styles stand together: sep0 to sep4 vary only
// the separators, neg0 to neg3 only the negative style. In neg1 the minus sign is missing from the
// text on purpose. Rounding shows in "currency before", where 0.05 with one decimal gives 0,1.
const AFCase kAFCases[] = {
    {"sep0", "AFNumber_Format(2, 0, 0, 0, '', false);", nullptr, "1234567.891", "1,234,567.89"},
    {"sep1", "AFNumber_Format(2, 1, 0, 0, '', false);", nullptr, "1234567.891", "1234567.89"},
    {"sep2", "AFNumber_Format(2, 2, 0, 0, '', false);", nullptr, "1234567.891", "1.234.567,89"},
    {"sep3", "AFNumber_Format(2, 3, 0, 0, '', false);", nullptr, "1234567.891", "1234567,89"},
    {"sep4", "AFNumber_Format(2, 4, 0, 0, '', false);", nullptr, "1234567.891", "1'234'567.89"},
    {"neg0", "AFNumber_Format(2, 0, 0, 0, '$', true);", nullptr, "-1234.5", "-$1,234.50"},
    {"neg1", "AFNumber_Format(2, 0, 1, 0, '$', true);", nullptr, "-1234.5", "$1,234.50"},
    {"neg2", "AFNumber_Format(2, 0, 2, 0, '$', true);", nullptr, "-1234.5", "($1,234.50)"},
    {"neg3", "AFNumber_Format(2, 0, 3, 0, '$', true);", nullptr, "-1234.5", "($1,234.50)"},
    {"neg0 sep2", "AFNumber_Format(2, 2, 0, 0, ' EUR', false);", nullptr, "-1234.5", "-1.234,50 EUR"},
    {"currency after", "AFNumber_Format(0, 0, 0, 0, ' kr', false);", nullptr, "1234567", "1,234,567 kr"},
    {"currency before", "AFNumber_Format(1, 2, 0, 0, 'EUR ', true);", nullptr, "0.05", "EUR 0,1"},
    {"no decimals", "AFNumber_Format(0, 0, 0, 0, '', false);", nullptr, "0.4", "0"},
    {"percent", "AFPercent_Format(1, 0);", nullptr, "0.1234", "12.3%"},
    {"percent negative", "AFPercent_Format(0, 0);", nullptr, "-0.5", "-50%"},
    {"percent sep2", "AFPercent_Format(2, 2);", "AFPercent_Keystroke(2, 2);", "12.345", "1.234,50%"},
    {"date 2", "AFDate_Format(2);", "AFDate_Keystroke(2);", "3/5/2024", "03/05/24"},
    {"date 10", "AFDate_Format(10);", "AFDate_Keystroke(10);", "Mar 5, 2024", "Mar 5, 2024"},
    {"date mmmm", "AFDate_FormatEx('mmmm d, yyyy');", "AFDate_KeystrokeEx('mmmm d, yyyy');", "3-15-2024",
     "March 15, 2024"},
    {"date iso", "AFDate_FormatEx('yyyy-mm-dd');", "AFDate_KeystrokeEx('yyyy-mm-dd');", "2024-12-31", "2024-12-31"},
    {"date dots", "AFDate_FormatEx('dd.mm.yyyy');", "AFDate_KeystrokeEx('dd.mm.yyyy');", "31.12.2024", "31.12.2024"},
    {"time 0", "AFTime_Format(0);", "AFTime_Keystroke(0);", "14:05", "14:05"},
    {"time 1", "AFTime_Format(1);", "AFTime_Keystroke(1);", "2:05 pm", "2:05 pm"},
    {"time 2", "AFTime_Format(2);", "AFTime_Keystroke(2);", "14:05:09", "14:05:09"},
    {"time 3", "AFTime_Format(3);", "AFTime_Keystroke(3);", "2:05:09 pm", "2:05:09 pm"},
    {"time ex", "AFTime_FormatEx('HH:MM');", "AFTime_KeystrokeEx('HH:MM');", "9:30", "09:30"},
    {"zip", "AFSpecial_Format(0);", "AFSpecial_Keystroke(0);", "12345", "12345"},
    {"zip+4", "AFSpecial_Format(1);", "AFSpecial_Keystroke(1);", "12345-6789", "12345-6789"},
    {"phone", "AFSpecial_Format(2);", "AFSpecial_Keystroke(2);", "555 123 4567", "(555) 123-4567"},
    {"phone local", "AFSpecial_Format(2);", "AFSpecial_Keystroke(2);", "123.4567", "123-4567"},
    {"ssn", "AFSpecial_Format(3);", "AFSpecial_Keystroke(3);", "123456789", "123-45-6789"},
    {"mask", "event.value = util.printx('AA-9999', event.value);", "AFSpecial_KeystrokeEx('AA-9999');", "AB-1234",
     "AB-1234"},
    {"mask upper", "event.value = util.printx('>AAA', event.value);", "AFSpecial_KeystrokeEx('AAA');", "abc", "ABC"},
};

// The simple calculations over the fields x1 (1.5), x2 (-2) and x3 (4).
const struct {
    const char* name;
    const char* function;
    // Worked out from 1.5, -2 and 4: the sum is 3.5, the average 3.5 / 3 rounded to six decimals,
    // the product -12.
    const char* shown;
} kCalcCases[] = {{"SUM", "SUM", "3.5"},  {"AVG", "AVG", "1.166667"}, {"MIN", "MIN", "-2"},
                  {"MAX", "MAX", "4"},    {"PRD", "PRD", "-12"}};

// One form holds all cases, so they also have to work side by side. The 33 format cases come
// first, then the three inputs, then the calculated fields.
QByteArray AFFixture() {
    QList<QByteArray> widgets;
    int row = 0;
    for (const AFCase& c : kAFCases) {
        QByteArray aa = "/F " + Script(c.format);
        if (c.keystroke)
            aa += " /K " + Script(c.keystroke);
        widgets << TextField(c.name, row++, aa);
    }
    for (const char* x : {"x1", "x2", "x3"})
        widgets << TextField(x, row++);
    QByteArray order;
    for (const auto& c : kCalcCases) {
        // Taken before the widget is added, so the list's size is the index the widget is about to
        // get: with 36 widgets in place the first calculated field is object 42.
        order += QByteArray::number(6 + widgets.size()) + " 0 R ";
        widgets << TextField(QByteArray("calc ") + c.name, row++,
                             "/C " + Script(QString("AFSimple_Calculate('%1', ['x1', 'x2', 'x3']);").arg(c.function)));
    }
    return SmallForm(widgets, order);
}

}  // namespace

void TestFormScripts::afFunctionsOnOneForm_data() {
    // Rows are made from the same tables as the form, so a new entry there gets both its field and
    // its test.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    for (const AFCase& c : kAFCases)
        QTest::newRow(c.name) << c.name << c.value << c.shown;
    // The empty value marks a calculated field, which the test fills through its inputs instead.
    for (const auto& c : kCalcCases)
        QTest::newRow(c.name) << QString("calc ") + c.name << QString() << c.shown;
}

void TestFormScripts::afFunctionsOnOneForm() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    Session s(AFFixture());
    // Must outlive the pointer below, which points into its bytes.
    const QByteArray latin = name.toLatin1();
    const char* field = latin.constData();
    if (!value.isEmpty()) {
        QVERIFY(s.Commit(field, value));
    } else {
        // The batch holds back the calculation until all three inputs are in, so the result comes
        // from one pass over the full set.
        s.Form()->BeginValueBatch();
        QVERIFY(s.Commit("x1", "1.5"));
        QVERIFY(s.Commit("x2", "-2"));
        QVERIFY(s.Commit("x3", "4"));
        s.Form()->EndValueBatch();
        // The calculated fields have no format script, so the stored value and the shown text are
        // the same.
        QCOMPARE(s.Value(field), shown);
    }
    // No case expects an alert. If one comes, its text becomes the failure message and says what
    // was refused.
    QVERIFY2(s.host.alerts.isEmpty(), qPrintable(s.host.alerts.join('\n')));
    QCOMPARE(s.Shown(field), shown);
    QVERIFY(s.AppearanceShows(field, shown));
}

// Creates the application object that the runtime's timers need, then runs the slots.
QTEST_MAIN(TestFormScripts)
#include "tst_formscripts.moc"
