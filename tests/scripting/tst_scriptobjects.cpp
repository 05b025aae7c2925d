// The script field, document and application objects on a generated form: value conversions,
// items, colours, the default appearance, flags, rectangles on a turned page, writes through a
// group name, the information dictionary, page boxes and form reset; the saved file is checked
// by qpdf.
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "scripting/js/jsengine.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// The form fixture with a second page turned by 90 degrees holding the text field "turned",
// and a field "plain" whose DA is "/Helv 12 Tf".
QByteArray ObjectsFixture() {
    // FormFixture returns a finished file, so it is taken apart into object bodies, changed, and
    // put together again by BuildPdf.
    QByteArray pdf = FormFixture();
    QList<QByteArray> o;
    // Rebuild from the fixture's bodies: take them back out of the file.
    int at = 0;
    // The marker " 0 obj\n" is 7 characters long, hence at + 7. Bodies come out in file order, and
    // everything below relies on that order being the numbering: o[i] is object i + 1. The search
    // resumes at the end of the body just read, so text inside a body is not taken for a new
    // object.
    while ((at = pdf.indexOf(" 0 obj\n", at)) >= 0) {
        const int start = at + 7;
        const int end = pdf.indexOf("\nendobj\n", start);
        o << pdf.mid(start, end - start);
        at = end;
    }
    // A stream body reads "<<dict /Length n>>", a line "stream", the data, then "\nendstream".
    // Both ">>\nstream\n" and "\nendstream" are 10 characters, which gives the two tens in the
    // data's length. The dictionary is cut at " /Length", so an entry that followed /Length would
    // be lost.
    for (QByteArray& body : o)
        if (body.contains("/Length")) {
            // Streams go back to the builder's form.
            const int dictEnd = body.indexOf(">>\nstream\n");
            QByteArray dict = body.mid(2, dictEnd - 2);
            dict = dict.left(dict.indexOf(" /Length"));
            const QByteArray data = body.mid(dictEnd + 10, body.size() - dictEnd - 10 - 10);
            body = "STREAM:" + dict + "|" + data;
        }
    // The count is read before anything is appended. Object numbers start at 1, so the next three
    // bodies get count + 1, count + 2 and count + 3; they must be appended in the order page,
    // "turned", "plain", or the references point at the wrong objects.
    const int count = o.size();
    const QByteArray page2 = QByteArray::number(count + 1);
    const QByteArray turned = QByteArray::number(count + 2);
    const QByteArray plain = QByteArray::number(count + 3);
    // o[1] is object 2, the page tree, and is replaced whole. The fixture's own page is object 4
    // and stays first, so the new page has index 1.
    o[1] = "<< /Type /Pages /Kids [4 0 R " + page2 + " 0 R] /Count 2 >>";
    // o[2] is object 3, which holds the form's field list. The new fields go in front of the old
    // ones; the replacement depends on the exact spelling "/Fields [" and does nothing without it.
    o[2].replace("/Fields [", "/Fields [" + turned + " 0 R " + plain + " 0 R ");
    // The 300 by 400 page is turned by 90 degrees, so scripts see it 400 wide and 300 high.
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 90 /Annots [" + turned + " 0 R " + plain +
             " 0 R] >>";
    // The size 10.5 and the colour "0 g" matter to widgetWrites, which checks what becomes of both
    // when the text colour changes. /F 4 is the Print flag alone.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (turned) /Rect [50 60 150 90] /F 4"
         " /DA (/Helv 10.5 Tf 0 g) /P " +
             page2 + " 0 R >>";
    // /F 1 is the Invisible flag, which the display tests start from. The DA has no colour
    // operator, so a rewritten string has none to carry over.
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (plain) /Rect [50 200 150 230] /F 1"
         " /DA (/Helv 12 Tf) /P " +
             page2 + " 0 R >>";
    return BuildPdf(o);
}

// A null pointer gives an empty string, so the recorders below can pass on arguments the engine
// left out.
QString FromUTF16(FPDF_WIDESTRING s) {
    return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
}

// What the host's boxes were asked to show; the answer a response box gives.
QStringList g_boxes;
// The recorders are lambdas without captures, since they must convert to plain C function
// pointers. They cannot reach a Session and so use these globals, which outlive each test: a test
// clears or sets what it reads.
QString g_answer;
// What reached the platform's submit and mail entries.
QStringList g_sent;
// Read afresh on every app_isSafeMode call, so a test can switch it while a Session is open. It
// has to be false again before the next test.
bool g_safeMode = false;

// One loaded document with its form environment and a host that only records what it is asked.
// info and js are handed to the engine by address, so they live in the Session as long as the form
// does, and a Session must not be copied.
struct Session {
    FPDF_FORMFILLINFO info;
    IPDF_JSPLATFORM js;
    QTemporaryDir dir;
    FPDF_DOCUMENT doc = nullptr;
    FPDF_FORMHANDLE form = nullptr;

    // The order matters: the callback tables are filled first, the file is written and closed, the
    // document is loaded, and the environment is created on top of it.
    explicit Session(const QByteArray& bytes = ObjectsFixture()) {
        // Zeroing leaves every entry that is not assigned below as a null pointer instead of
        // garbage.
        memset(&info, 0, sizeof(info));
        memset(&js, 0, sizeof(js));
        info.version = 1;
        js.version = 1;
        js.app_isSafeMode = [](IPDF_JSPLATFORM*) -> FPDF_BOOL { return g_safeMode; };
        // Works in two steps: the full length is returned even when the buffer is null or too
        // short, so the caller can ask for the size first. At most length bytes are copied, and no
        // terminating zero is added or counted.
        js.Doc_getFilePath = [](IPDF_JSPLATFORM*, void* buffer, int length) {
            const QByteArray path = (QDir::homePath() + "/forms/objects.pdf").toUtf8();
            if (buffer && length > 0)
                memcpy(buffer, path.constData(), size_t(std::min(length, int(path.size()))));
            return int(path.size());
        };
        // The data has an explicit length and is read as Latin-1, one character per byte, so
        // binary content neither ends the text early nor fails to decode.
        js.Doc_submitForm = [](IPDF_JSPLATFORM*, void* data, int length, FPDF_WIDESTRING url) {
            g_sent << "submit " + FromUTF16(url) + " " + QString::fromLatin1(static_cast<const char*>(data), length);
        };
        js.Doc_print = [](IPDF_JSPLATFORM*, FPDF_BOOL ui, int start, int end, FPDF_BOOL silent, FPDF_BOOL, FPDF_BOOL,
                          FPDF_BOOL, FPDF_BOOL) {
            g_sent << QString("print %1 %2-%3 %4").arg(ui ? "dialog" : "no dialog").arg(start).arg(end)
                          .arg(silent ? "silent" : "shown");
        };
        // Mail with form data attached is recorded as "form", mail without data as "document";
        // this is how the tests tell mailForm from mailDoc.
        js.Doc_mail = [](IPDF_JSPLATFORM*, void* data, int length, FPDF_BOOL ui, FPDF_WIDESTRING to, FPDF_WIDESTRING,
                         FPDF_WIDESTRING, FPDF_WIDESTRING, FPDF_WIDESTRING) {
            g_sent << QString("mail %1 %2 %3").arg(FromUTF16(to)).arg(ui ? "ui" : "quiet").arg(data && length > 0 ? "form" : "document");
        };
        // The record puts type before icon, while scripts pass the icon first: alert('…', 0, 1,
        // 'T') is recorded as "…|T|1|0".
        js.app_alert = [](IPDF_JSPLATFORM*, FPDF_WIDESTRING message, FPDF_WIDESTRING title, int type, int icon) {
            g_boxes << QString("%1|%2|%3|%4").arg(FromUTF16(message), FromUTF16(title)).arg(type).arg(icon);
            return 1;
        };
        // length counts bytes and a UTF-16 unit takes two, so the answer is cut to length / 2
        // units before the copy. The result is again in bytes, without a terminator: a five-letter
        // answer returns 10.
        js.app_response = [](IPDF_JSPLATFORM*, FPDF_WIDESTRING question, FPDF_WIDESTRING title, FPDF_WIDESTRING,
                             FPDF_WIDESTRING, FPDF_BOOL, void* buffer, int length) {
            g_boxes << FromUTF16(question) + "|" + FromUTF16(title);
            const QString text = g_answer.left(length / 2);
            memcpy(buffer, text.utf16(), size_t(text.size() * 2));
            return int(text.size() * 2);
        };
        info.FFI_CloseDocument = [](FPDF_FORMFILLINFO*, FPDF_BOOL saveWanted) {
            g_sent << QString("close %1").arg(saveWanted ? "save" : "no save");
        };
        info.FFI_DeletePages = [](FPDF_FORMFILLINFO*, int first, int count) {
            g_sent << QString("delete %1 count %2").arg(first).arg(count);
        };
        // Records whether the host was given an opened source document; pageRequests expects none,
        // even when the script names a path.
        info.FFI_InsertPages = [](FPDF_FORMFILLINFO*, int position, FPDF_DOCUMENT source, int first, int last) {
            g_sent << QString("insert at %1 pages %2-%3 %4").arg(position).arg(first).arg(last)
                          .arg(source ? "with a source" : "no source");
        };
        // Must be set before the environment is created, which receives info with this pointer in
        // it.
        info.m_pJsPlatform = &js;
        const QString file = dir.filePath("objects.pdf");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        // Closing flushes the bytes to disk; FPDF_LoadDocument opens the file by name and would
        // otherwise see it incomplete.
        out.close();
        doc = FPDF_LoadDocument(file.toUtf8().constData(), nullptr);
        form = FPDFDOC_InitFormFillEnvironment(doc, &info);
        // SDK() is reached through the form handle, so scripts can be enabled only once the
        // environment exists.
        SDK()->SetJavaScriptEnabled(true);
    }
    // The environment works on the document and is shut down before it. The temporary folder goes
    // last, because members are destroyed after this body has run.
    ~Session() {
        FPDFDOC_ExitFormFillEnvironment(form);
        FPDF_CloseDocument(doc);
    }
    CPDFDoc_Environment* Env() const { return reinterpret_cast<CPDFDoc_Environment*>(form); }
    CPDFSDK_Document* SDK() const { return Env()->GetSDKDocument(); }
    CPDF_Document* Pdf() const { return CPDFDocumentFromFPDFDocument(doc); }
    // The cast holds because initTestCase registered the JSEngine factory.
    JSEngine* Engine() const { return static_cast<JSEngine*>(Env()->GetJSEngine(SDK())); }
    // The outer form object is the SDK's, the inner one the parser's. Index 0 picks the first
    // field of that full name; Widget uses the result directly, so its callers must name an
    // existing field and control.
    CPDF_FormField* Field(const char* name) const {
        return SDK()->GetInterForm()->GetInterForm()->GetField(0, CFX_WideString::FromQString(name));
    }
    CPDF_Dictionary* Widget(const char* name, int index = 0) const {
        return Field(name)->GetControl(index)->GetWidget();
    }
    // The value of the script's last expression as text ("Error: …" for a thrown error), run as
    // the document's scripts run.
    QString Eval(const QString& script) {
        // The script is placed inside a single-quoted literal for eval. Backslashes are doubled
        // first; the other way round, the backslash put before a quote would be doubled too and
        // the quote would end the literal. A script must not contain a line break, which such a
        // literal cannot hold.
        QString quoted = script;
        quoted.replace('\\', "\\\\").replace('\'', "\\'");
        // The wrapping function keeps variables declared by the script out of the global scope,
        // and its catch turns a thrown error into text. Null and undefined become the words "null"
        // and "undefined" when joined to the brackets.
        const QString info = Env()->GetActionHandler()
                                 ->RunScript(SDK(), CFX_WideString::FromQString(
                                                        "(function(){ try { return '[' + eval('" + quoted +
                                                        "') + ']'; } catch (e) { return '[Error: ' + e.message + ']'; } })()"))
                                 .ToQString();
        // The marker " Result : [" is 11 characters long. For " Result : [90]" the closing bracket
        // is at 13, so mid(11, 2) gives "90". Using the last bracket lets the value contain
        // brackets itself; without the marker the whole text comes back, so a failed comparison
        // shows it.
        const int start = info.indexOf(" Result : [");
        return start < 0 ? info : info.mid(start + 11, info.lastIndexOf(']') - start - 11);
    }
    // Runs at the top level without the catch, so an error a script throws does not reach the
    // test; callers check the effect on the document instead.
    void Run(const QString& script) {
        Env()->GetActionHandler()->RunScript(SDK(), CFX_WideString::FromQString(script));
    }
    // A null array gives an empty string, since the loop's condition tests the pointer first.
    QString Numbers(CPDF_Array* array) const {
        QStringList parts;
        for (int i = 0; array && i < array->GetCount(); ++i)
            parts << QString::number(array->GetNumberAt(i));
        return parts.join(' ');
    }
    QString Save() {
        const QString path = dir.filePath("saved.pdf");
        // The engine hands back the FPDF_FILEWRITE it was given. Because Writer derives from it,
        // the callback can cast down to find the file.
        struct Writer : FPDF_FILEWRITE {
            QFile* file;
        } writer;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        writer.version = 1;
        writer.file = &file;
        // Reports success only if the whole block was written; a short write returns 0.
        writer.WriteBlock = [](FPDF_FILEWRITE* self, const void* data, unsigned long size) {
            return int(static_cast<Writer*>(self)->file->write(static_cast<const char*>(data), qint64(size)) ==
                       qint64(size));
        };
        FPDF_SaveAsCopy(doc, &writer, 0);
        // The file is flushed and closed before its path is returned, because other programs read
        // it next.
        file.close();
        return path;
    }
};

}  // namespace

// Each test, and each row of a data-driven test, opens a Session of its own, so changes made to a
// document never reach another one. Only the recording globals are shared.
class TestScriptObjects : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so the script engine is available to the first Session.
    void initTestCase() { RegisterJSEngineFactory(); }

    void fieldReads_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text value") << "getField('addr.street').value" << "Main St";
        // The strict comparison is the point: "12345" as a string would also equal 12345 under ==.
        QTest::newRow("number text reads as number") << "getField('comb').value === 12345" << "true";
        QTest::newRow("check box on") << "getField('agree').value + '|' + getField('agree').valueAsString"
                                      << "Yes|Yes";
        QTest::newRow("radio group") << "getField('choice').value + '|' + getField('choice').valueAsString"
                                     << "b|b";
        QTest::newRow("one widget page is a number") << "typeof getField('name').page + getField('name').page"
                                                      << "number0";
        // The pages come as an object with a length, not as a real array. The expected text is
        // "object", then length 2, then page 0 for each of the two widgets.
        QTest::newRow("two widgets page is an object")
            << "var p = getField('choice').page; (Array.isArray(p) ? 'array' : typeof p) + p.length + p[0] + p[1]"
            << "object200";
        // Page numbers start at 0, so the second page is 1.
        QTest::newRow("turned page") << "getField('turned').page" << "1";
        // Index -1 and an index past the end both give the last item instead of an error.
        QTest::newRow("getItemAt -1") << "getField('size').getItemAt(-1)" << "L";
        QTest::newRow("getItemAt past the end") << "getField('size').getItemAt(getField('size').numItems)" << "L";
        QTest::newRow("getItemAt export falls back to label") << "getField('size').getItemAt(0, true)" << "S";
        QTest::newRow("getItemAt export value") << "getField('colors').getItemAt(1, true)" << "g";
        QTest::newRow("indices of a multi-select") << "var c = getField('colors').currentValueIndices; c[0] + ',' + c[1]"
                                                   << "0,2";
        QTest::newRow("fill colour") << "getField('name').fillColor.join(',')" << "RGB,0.9,0.9,1";
        QTest::newRow("stroke colour") << "getField('name').strokeColor.join(',')" << "RGB,0,0,1";
        QTest::newRow("text size") << "getField('name').textSize" << "12";
        QTest::newRow("text font") << "getField('go').textFont + '|' + getField('size').textFont" << "Helvetica|Helvetica";
        QTest::newRow("border style") << "getField('name').borderStyle" << "dashed";
        QTest::newRow("alignment") << "getField('name').alignment" << "center";
        QTest::newRow("required") << "getField('addr.city').required + ',' + getField('go').required" << "true,false";
        QTest::newRow("button caption") << "getField('go').buttonGetCaption() + getField('go').buttonGetCaption(1)"
                                        << "GoGoing";
        QTest::newRow("button align without IF") << "getField('go').buttonAlignX" << "0";
        QTest::newRow("getArray sorts") << "getField('addr').getArray().join(',')" << "addr.city,addr.street";
        // The widget has the Invisible flag and no Hidden flag, yet reads as 1, the script value
        // for hidden.
        QTest::newRow("display of an invisible widget") << "getField('plain').display" << "1";
        QTest::newRow("export values") << "getField('choice').exportValues.join(',')" << "a,b";
        // Two strings joined: "a" from the radio group and "S" from the combo box.
        QTest::newRow("default value") << "getField('choice').defaultValue + getField('size').defaultValue"
                                       << "aS";
        // A missing field is null and does not throw; Eval would show "Error: …" otherwise.
        QTest::newRow("no such field") << "getField('nothing')" << "null";
    }
    void fieldReads() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        Session s;
        QCOMPARE(s.Eval(script), expected);
    }

    void valueWrites_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("stored");
        // A number is stored as the script language writes it, as event.value stores it.
        QTest::newRow("sum") << "getField('name').value = 0.1 + 0.2" << "0.30000000000000004";
        QTest::newRow("whole") << "getField('name').value = 12300" << "12300";
        QTest::newRow("boolean stores empty") << "getField('name').value = true" << "";
        QTest::newRow("array stores empty") << "getField('name').value = [1, 2]" << "";
        QTest::newRow("text") << "getField('name').value = 'Hello'" << "Hello";
        QTest::newRow("infinite stores empty") << "getField('name').value = 1 / 0" << "";
    }
    void valueWrites() {
        QFETCH(QString, script);
        QFETCH(QString, stored);
        Session s;
        s.Run(script);
        // The value is read from the form field itself. The script's getter would turn number text
        // back into a number and hide how it was stored.
        QCOMPARE(s.Field("name")->GetValue().ToQString(), stored);
    }

    void itemsAndSelection() {
        Session s;
        // A bad inner array throws and leaves the options as they were.
        QCOMPARE(s.Eval("getField('size').setItems(['a', ['b']])"), QString("Error: inner arrays must contain 2 strings"));
        // 'a' was valid and came before the bad entry, so all items have to be checked before the
        // first one is stored.
        QCOMPARE(s.Field("size")->CountOptions(), 3);
        QCOMPARE(s.Eval("getField('size').setItems(7)"),
                 QString("Error: setItems accepts arrays of strings and subarrays with 2 strings inside"));
        QCOMPARE(s.Eval("getField('name').setItems(['a'])"), QString("Error: called item must be combobox or listbox"));
        s.Run("getField('size').setItems([['Label', 'L1'], 'Plain'])");
        // Scripts give a pair as label, then export value; the file's Opt array holds export
        // value, then label. The pair ['Label', 'L1'] must therefore be stored swapped.
        CPDF_Array* opt = s.Field("size")->GetFieldDict()->GetArrayBy("Opt");
        QCOMPARE(opt->GetCount(), 2);
        QCOMPARE(opt->GetArrayAt(0)->GetUnicodeTextAt(0).ToQString(), QString("L1"));
        QCOMPARE(opt->GetArrayAt(0)->GetUnicodeTextAt(1).ToQString(), QString("Label"));
        // A label alone goes first and is selected; nIdx -1 appends.
        s.Run("getField('size').insertItemAt('First')");
        QCOMPARE(s.Eval("getField('size').getItemAt(0) + '|' + getField('size').value"), QString("First|First"));
        s.Run("getField('size').insertItemAt({cName: 'Last', nIdx: -1})");
        QCOMPARE(s.Eval("getField('size').getItemAt(-1)"), QString("Last"));
        // A combo box takes one index of several.
        s.Run("getField('size').currentValueIndices = [2, 0]");
        // The first index given wins, not the smallest: [2, 0] selects 2.
        QCOMPARE(s.Eval("getField('size').currentValueIndices"), QString("2"));
        s.Run("getField('colors').currentValueIndices = [2, 0]");
        // A multiple selection reads back in ascending order, whatever order it was set in.
        QCOMPARE(s.Eval("var c = getField('colors').currentValueIndices; c[0] + ',' + c[1]"), QString("0,2"));
    }

    void widgetWrites() {
        Session s;
        s.Run("getField('name').fillColor = ['G', 0.5]");
        // Colours are stored as RGB: grey 0.5 becomes three equal components, and the CMYK black
        // that follows becomes 0 0 0.
        QCOMPARE(s.Numbers(s.Widget("name")->GetDictBy("MK")->GetArrayBy("BG")), QString("0.5 0.5 0.5"));
        s.Run("getField('name').fillColor = ['CMYK', 0, 0, 0, 1]");
        QCOMPARE(s.Numbers(s.Widget("name")->GetDictBy("MK")->GetArrayBy("BG")), QString("0 0 0"));
        s.Run("getField('name').fillColor = ['T']");
        // Transparent is stored as an empty array, and the BG entry itself stays.
        QCOMPARE(s.Widget("name")->GetDictBy("MK")->GetArrayBy("BG")->GetCount(), 0);
        // The array is empty from the step before and has to stay so: no component of a colour
        // containing NaN is written.
        s.Run("getField('name').fillColor = ['RGB', NaN, 0, 0]");
        QCOMPARE(s.Widget("name")->GetDictBy("MK")->GetArrayBy("BG")->GetCount(), 0);
        // The exact default appearance strings.
        s.Run("getField('turned').textColor = ['RGB', 1, 0, 0]");
        // The size is written as a whole number, so 10.5 turns into 10, and the old "0 g" is
        // replaced, not followed, by the new colour.
        QCOMPARE(s.Widget("turned")->GetStringBy("DA").ToQString(), QString("/Helv 10 Tf 1 0 0 rg"));
        s.Run("getField('plain').textFont = 'Cour'");
        // With no colour to carry over, the string ends in the space after Tf.
        QCOMPARE(s.Widget("plain")->GetStringBy("DA").ToQString(), QString("/Cour 12 Tf "));
        // An unknown font name and an infinite size are both ignored, so the string stays exactly
        // as it was.
        s.Run("getField('plain').textFont = 'NoSuchFont'; getField('plain').textSize = Infinity");
        QCOMPARE(s.Widget("plain")->GetStringBy("DA").ToQString(), QString("/Cour 12 Tf "));
        s.Run("getField('name').textSize = 0");
        // Size 0 is valid in PDF and means that the text is sized to fit. The field's blue text
        // colour survives the change of size.
        QCOMPARE(s.Widget("name")->GetStringBy("DA").ToQString(), QString("/Helv 0 Tf 0 0 1 rg"));
        // display 3 on an invisible widget keeps Invisible.
        s.Run("getField('plain').display = 3");
        // 0x25 is 1 + 4 + 32: Invisible kept from the file, Print, and NoView.
        QCOMPARE(s.Widget("plain")->GetIntegerBy("F"), 0x25);
        s.Run("getField('name').borderStyle = 'dotted'");
        QCOMPARE(s.Widget("name")->GetDictBy("BS")->GetNameBy("S").ToQString(), QString("D"));
        s.Run("getField('name').readonly = true; getField('name').userName = 'Tip'");
        // Bit 1 of the field flags is ReadOnly.
        QVERIFY(s.Field("name")->GetFieldFlags() & 1);
        QCOMPARE(s.Eval("getField('name').userName + getField('name').name"), QString("Tipname"));
        // A group name: colours reach both fields below it, the value reaches none.
        s.Run("getField('addr').fillColor = ['RGB', 0, 1, 0]; getField('addr').value = 'x'");
        QCOMPARE(s.Numbers(s.Widget("addr.street")->GetDictBy("MK")->GetArrayBy("BG")), QString("0 1 0"));
        QCOMPARE(s.Numbers(s.Widget("addr.city")->GetDictBy("MK")->GetArrayBy("BG")), QString("0 1 0"));
        QCOMPARE(s.Field("addr.street")->GetValue().ToQString(), QString("Main St"));
        // A short export value list leaves the other controls' states alone.
        s.Run("getField('choice').exportValues = ['first']");
        QCOMPARE(s.Eval("getField('choice').exportValues.join(',')"), QString("first,b"));
        // The saved file is sound.
        const QString saved = s.Save();
        QProcess qpdf;
        qpdf.start("qpdf", {"--check", saved});
        QVERIFY(qpdf.waitForFinished(60000));
        // qpdf exits with 0 for no findings and with 3 for warnings only; errors give another
        // code. The program must be on the path, or the wait above already fails.
        QVERIFY2(qpdf.exitCode() == 0 || qpdf.exitCode() == 3, qpdf.readAllStandardOutput().constData());
    }

    // Appearances changed by scripts, saved: pdfprobe reads the values, and mutool and pdftoppm
    // draw the pages as we do.
    void changedAppearancesRender() {
        Session s;
        s.Run("getField('name').value = 'Hello'; getField('addr.street').fillColor = ['RGB', 1, 1, 0];"
              "getField('addr.street').textColor = ['RGB', 1, 0, 0]; getField('addr.street').value = 'High St';"
              "getField('turned').value = 'Turned'; getField('turned').textSize = 14;"
              "getField('agree').checkThisBox(0, false); getField('size').value = 'L';"
              "getField('comb').display = display.hidden;");
        const QString saved = s.Save();
        // Gives back standard output only. A program that does not start yields an empty result,
        // which the checks on its files or report then catch.
        auto run = [](const QString& program, const QStringList& args) {
            QProcess p;
            p.start(program, args);
            p.waitForFinished(120000);
            return p.readAllStandardOutput();
        };
        const QString probe = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/bin/pdfprobe"));
        if (!QFile::exists(probe))
            QSKIP("pdfprobe is not built");
        QMap<QString, QString> values;
        for (const QJsonValue& f : QJsonDocument::fromJson(run(probe, {"fields", saved})).array())
            values[f.toObject()["name"].toString()] = f.toObject()["value"].toVariant().toString();
        QCOMPARE(values.value("name"), QString("Hello"));
        QCOMPARE(values.value("addr.street"), QString("High St"));
        QCOMPARE(values.value("turned"), QString("Turned"));
        QCOMPARE(values.value("agree"), QString("Off"));
        QCOMPARE(values.value("size"), QString("L"));
        const QString ours = s.dir.filePath("ours"), mu = s.dir.filePath("mutool"), pp = s.dir.filePath("pdftoppm");
        for (const QString& d : {ours, mu, pp})
            QDir().mkpath(d);
        run(probe, {"render", saved, "--dpi", "72", "--out", ours});
        // Drops the last part after a dash, the page number: "a-b-1.png" gives "a-b". The other
        // two renderers' pages are named with the same stem, so that pages can be paired by name.
        const QString stem = QDir(ours).entryList({"*.png"}).value(0).section('-', 0, -2);
        QVERIFY2(!stem.isEmpty(), "pdfprobe rendered nothing");
        run("mutool", {"draw", "-q", "-r", "72", "-o", mu + "/" + stem + "-%d.png", saved});
        run("pdftoppm", {"-cropbox", "-r", "72", "-png", saved, pp + "/raw"});
        // Page numbers may be padded with zeros. "raw-" and ".png" are four characters each, so
        // "raw-01.png" leaves "01", which toInt makes 1, matching the "-1.png" of the others.
        for (const QString& name : QDir(pp).entryList({"raw-*.png"}))
            QFile::rename(pp + "/" + name, pp + "/" + stem + "-" + QString::number(name.mid(4, name.size() - 8).toInt()) + ".png");
        const QString compare =
            qEnvironmentVariable("PARDEEL_SHARED_DIR", (QString::fromUtf8(PARDEEL_CORPUS_DIR) + QStringLiteral("/.."))) + "/tools/compare-renders.py";
        // The fixture's odd widgets (a damaged one, a comb, an auto-sized note) leave under 1 % of
        // a page to the renderers' own ways.
        for (const QString& reference : {mu, pp}) {
            const QString report = QString::fromUtf8(run("/usr/bin/python3", {compare, "--max-diff", "0.01", reference, ours}));
            // Both pages must have been compared and both must match; a report on fewer pages
            // fails too.
            QVERIFY2(report.contains(QRegularExpression("pages 2, matching 2 ")), qPrintable(reference + ": " + report));
        }
        // Each renderer shows the new yellow fill of "addr.street" and no longer the hidden comb's
        // red underline (page 1 is 400 x 500 points, drawn at 72 dpi).
        for (const QString& folder : {ours, mu, pp}) {
            const QImage page(folder + "/" + stem + "-1.png");
            QVERIFY2(!page.isNull(), qPrintable(folder));
            // At 72 dpi a point is a pixel, but image rows count from the top and PDF coordinates
            // from the bottom: the point (375, 430) is at row 500 - 430 = 70.
            const QColor fill = page.pixelColor(375, 500 - 430);
            QVERIFY2(fill.red() > 200 && fill.green() > 200 && fill.blue() < 80, qPrintable(folder + " " + fill.name()));
            bool red = false;
            // Scans the strip of the page from x 30 to 189 and y 409 to 413 in points, rows 87 to
            // 91 of the image, where the comb's underline would be.
            for (int x = 30; x < 190; ++x)
                for (int y = 500 - 413; y <= 500 - 409; ++y) {
                    const QColor c = page.pixelColor(x, y);
                    red = red || (c.red() > 180 && c.green() < 100 && c.blue() < 100);
                }
            QVERIFY2(!red, qPrintable(folder + ": the hidden comb still shows"));
        }
    }

    void rectOnTurnedPage() {
        Session s;
        // Scripts get left, top, right, bottom as seen on the turned page. The file's Rect is [50
        // 60 150 90]: its y range 60 to 90 becomes left and right, and its x range becomes 300 -
        // 50 = 250 for the top and 300 - 150 = 150 for the bottom.
        QCOMPARE(s.Eval("getField('turned').rect.join(',')"), QString("60,250,90,150"));
        s.Run("getField('turned').rect = [10, 280, 40, 200]");
        QCOMPARE(s.Eval("getField('turned').rect.join(',')"), QString("10,280,40,200"));
        // The way back: top 280 and bottom 200 give x from 300 - 280 = 20 to 300 - 200 = 100,
        // while left 10 and right 40 become the y range.
        CFX_FloatRect r = s.Field("turned")->GetControl(0)->GetRect();
        QCOMPARE(QString("%1 %2 %3 %4").arg(r.left).arg(r.bottom).arg(r.right).arg(r.top), QString("20 10 100 40"));
        // One unusable number rejects the whole rectangle; the other three are not applied either.
        s.Run("getField('turned').rect = [NaN, 1, 2, 3]");
        QCOMPARE(s.Eval("getField('turned').rect.join(',')"), QString("10,280,40,200"));
        QCOMPARE(s.Eval("getField('name').rect.join(',')"), QString("20,475,200,450"));
    }

    void fieldObjectsAreOnePerName() {
        Session s;
        s.Eval("getField('name')");
        // The first lookup has already created the object for "name", so the 500 that follow must
        // reuse it and leave the count unchanged.
        const int before = s.Engine()->FieldObjectCount();
        s.Eval("for (var i = 0; i < 500; ++i) getField('name').value");
        QCOMPARE(s.Engine()->FieldObjectCount(), before);
    }

    void documentInfoAndPages() {
        Session s;
        QCOMPARE(s.Eval("title"), QString());
        s.Run("title = 'Grüße'; author = 'Ἀθῆναι'");
        CPDF_Dictionary* info = s.Pdf()->GetInfo();
        QVERIFY(info);
        QCOMPARE(info->GetUnicodeTextBy("Title").ToQString(), QString::fromUtf8("Grüße"));
        // Greek letters do not fit PDFDocEncoding, so the author is stored as UTF-16 with the byte
        // order mark FE FF. The title's letters do fit and are stored without it. rfind with
        // position 0 tests for a prefix.
        QVERIFY(info->GetStringBy("Author").str().rfind("\xFE\xFF", 0) == 0);
        QVERIFY(info->GetStringBy("Title").str().rfind("\xFE\xFF", 0) != 0);
        QCOMPARE(s.Eval("info.Author"), QString::fromUtf8("Ἀθῆναι"));
        // The writes above have already marked the document as changed; clearing the mark lets the
        // next check show that assigning info, even an empty object, sets it.
        s.SDK()->ClearChangeMark();
        s.Run("info = {}");
        QCOMPARE(s.Eval("dirty"), QString("true"));
        s.Run("dirty = false");
        QCOMPARE(s.Eval("dirty"), QString("false"));
        // The page has no CropBox, so its MediaBox is used, turned: left 0, top 300, right 400,
        // bottom 0.
        QCOMPARE(s.Eval("getPageBox('Crop', 1).join(',')"), QString("0,300,400,0"));
        QCOMPARE(s.Eval("getPageBox('Media', 0).join(',')"), QString("0,500,400,0"));
        QCOMPARE(s.Eval("getPageRotation(1)"), QString("90"));
        // The Session opens no page view, so there is no current page.
        QCOMPARE(s.Eval("pageNum"), QString("-1"));
        // The home folder is /~ in every path a script sees.
        QCOMPARE(s.Eval("path + '|' + URL + '|' + documentFileName"),
                 QString("/~/forms/objects.pdf|file:///~/forms/objects.pdf|objects.pdf"));
    }

    void appBoxes() {
        Session s;
        g_boxes.clear();
        s.Run("app.alert('Done')");
        s.Run("app.alert({cMsg: 'Object', cTitle: 'Own', nIcon: 1, nType: 2}, 0, 0, 'ignored')");
        s.Run("app.alert('<b>as written</b>', 0, 1, 'T')");
        // An alert with only a message gets a default title, type 0 and icon 3. When the first
        // argument is an object, the arguments after it are ignored.
        QCOMPARE(g_boxes, QStringList({"Done|Pardeel|0|3", "Object|Own|2|1", "<b>as written</b>|T|1|0"}));
        g_boxes.clear();
        g_answer = QString(2000, QChar('a'));
        // The 2000-letter answer arrives cut to 1024 characters.
        QCOMPARE(s.Eval("app.response('Вопрос?').length"), QString("1024"));
        g_answer = QString::fromUtf8("Ответ");
        QCOMPARE(s.Eval("app.response({cQuestion: 'Ваше имя?', cTitle: 'Имя'})"), QString::fromUtf8("Ответ"));
        // Unlike an alert, a response box without a title passes an empty one on.
        QCOMPARE(g_boxes, QStringList({QString::fromUtf8("Вопрос?|"), QString::fromUtf8("Ваше имя?|Имя")}));
    }

    void submitAndMail() {
        Session s;
        g_sent.clear();
        g_safeMode = false;
        s.Run("submitForm({cURL: 'http://127.0.0.1/in', bFDF: false, aFields: ['name', 'size']})");
        QCOMPARE(g_sent.size(), 1);
        // Without FDF the fields go out as name=value pairs.
        QVERIFY2(g_sent[0].startsWith("submit http://127.0.0.1/in ") && g_sent[0].contains("size=M") &&
                     !g_sent[0].contains("%FDF"),
                 qPrintable(g_sent[0]));
        g_sent.clear();
        s.Run("submitForm('http://127.0.0.1/in', true, false, ['name'])");
        QVERIFY(g_sent.size() == 1 && g_sent[0].contains("%FDF-"));
        // A required field left empty among those sent: nothing leaves.
        g_sent.clear();
        // "addr" is a group name, so it takes in "addr.city", which is the required field.
        s.Run("submitForm('http://127.0.0.1/in', true, true, ['addr'])");
        QVERIFY(g_sent.isEmpty());
        s.Run("mailDoc(false, 'ann@example.org'); mailForm({cTo: 'bob@example.org'})");
        // mailDoc passes its false on, while mailForm without a bUI argument asks for the dialog.
        QCOMPARE(g_sent, QStringList({"mail ann@example.org quiet document", "mail bob@example.org ui form"}));
        // Print requests always show the dialog.
        g_sent.clear();
        s.Run("print({bUI: false, bSilent: true, nStart: 1, nEnd: 9})");
        // Both bUI false and bSilent true are overridden, and the end page 9 is clamped to the
        // last index, 1.
        QCOMPARE(g_sent, QStringList({"print dialog 1-1 shown"}));
        g_sent.clear();
        // The argument means "do not save", so the host receives the opposite.
        s.Run("closeDoc(true)");
        QCOMPARE(g_sent, QStringList({"close no save"}));
        g_sent.clear();
        g_safeMode = true;
        s.Run("mailDoc(true, 'ann@example.org'); mailForm(true, 'ann@example.org'); closeDoc()");
        // Reset before the check, because a failing QVERIFY leaves the function at once and would
        // carry safe mode into the next test.
        g_safeMode = false;
        QVERIFY(g_sent.isEmpty());
    }

    // Page requests reach the host's entries clamped to the document's two pages; insertPages
    // opens no file (the host gets no source), and only deletePages stops in safe mode.
    void pageRequests_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("safeMode");
        QTest::addColumn<QString>("expected");
        // The start 5 is clamped to the last index, 1, and the end 2 likewise, which leaves one
        // page.
        QTest::newRow("delete start after end") << "deletePages(5, 2)" << false << "delete 1 count 1";
        // The end 1.7 is cut to 1, so pages 0 and 1 make a count of 2.
        QTest::newRow("delete object form") << "deletePages({nStart: 0, nEnd: 1.7})" << false << "delete 0 count 2";
        QTest::newRow("delete below zero") << "deletePages(-3)" << false << "delete 0 count 1";
        QTest::newRow("delete in safe mode") << "deletePages(0, 1)" << true << "";
        // The host's position is nPage + 1: inserting after page -1 means position 0.
        QTest::newRow("insert before the first") << "insertPages({nPage: -1, cPath: '/etc/passwd'})" << false
                                                 << "insert at 0 pages 0-0 no source";
        // nPage 9 is clamped to 1, giving position 2. The end 1 is raised to the start 2, and this
        // range is not limited to the two pages here, since it refers to the other file.
        QTest::newRow("insert after the last") << "insertPages({nPage: 9, cPath: 'a.pdf', nStart: 2, nEnd: 1})"
                                               << false << "insert at 2 pages 2-2 no source";
        QTest::newRow("insert without a path") << "insertPages({nPage: 0})" << false << "";
        // With no nPage given, the pages go after page 0, at position 1.
        QTest::newRow("insert in safe mode") << "insertPages({cPath: 'a.pdf'})" << true
                                             << "insert at 1 pages 0-0 no source";
    }
    void pageRequests() {
        QFETCH(QString, script);
        QFETCH(bool, safeMode);
        QFETCH(QString, expected);
        Session s;
        g_sent.clear();
        g_safeMode = safeMode;
        s.Run(script);
        g_safeMode = false;
        QCOMPARE(g_sent.join('|'), expected);
        // The host only records requests, so a changed count would mean that the engine had
        // altered the pages by itself.
        QCOMPARE(s.Pdf()->GetPageCount(), 2);
    }

    // Without the host's file gate nothing is written or read, whatever the path.
    void filesNeedTheGate() {
        Session s;
        const QString target = s.dir.filePath("out.fdf");
        s.Run("exportAsFDF(true, false, null, true, '" + target + "'); importAnFDF('" + target + "');"
              "saveAs('" + target + "')");
        QVERIFY(!QFile::exists(target));
        QCOMPARE(s.Eval("filesize"), QString("0"));  // the host's path names no file here
    }

    void pageWords() {
        // Latin words with their spaces, and two CJK characters (through a ToUnicode map) that are
        // a word each.
        const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                                "<00> <FF> endcodespacerange 2 beginbfchar <41> <4E2D> <42> <6587> endbfchar "
                                "endcmap CMapName currentdict /CMap defineresource pop end end";
        QList<QByteArray> o;
        // Objects are numbered by their place in the list, so the references 2 0 R to 7 0 R depend
        // on this order.
        o << "<< /Type /Catalog /Pages 2 0 R >>";
        o << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
             " /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>";
        o << "STREAM:|BT /F1 12 Tf 72 700 Td (Hello  big world) Tj ET BT /F2 12 Tf 72 650 Td (AB) Tj ET";
        o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        // The same font as F1 but with a ToUnicode map, so the codes A and B in the text read as
        // the two CJK characters.
        o << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>";
        o << "STREAM:|" + cmap;
        Session s(BuildPdf(o));
        // Three Latin words and two CJK characters; the double space does not count as a word.
        QCOMPARE(s.Eval("getPageNumWords(0)"), QString("5"));
        QCOMPARE(s.Eval("getPageNthWord(0, 0, false) + '|' + getPageNthWord(0, 0) + '|' + getPageNthWord(0, 2)"),
                 QString("Hello  |Hello|world"));
        QCOMPARE(s.Eval("getPageNthWord(0, 3) + getPageNthWord(0, 4)"), QString::fromUtf8("中文"));
        // A word index past the end gives an empty string and a page past the end gives 0; neither
        // throws.
        QCOMPARE(s.Eval("getPageNthWord(0, 9) + '|' + getPageNumWords(3)"), QString("|0"));
    }

    void resetForm() {
        Session s;
        s.Run("getField('name').value = 'A'; getField('addr.street').value = 'B'");
        s.Run("resetForm(['addr'])");
        // Reset goes to the field's default, not to the value the file was loaded with: "Main St"
        // does not come back.
        QCOMPARE(s.Field("addr.street")->GetValue().ToQString(), QString());
        QCOMPARE(s.Field("name")->GetValue().ToQString(), QString("A"));
        s.Run("resetForm()");
        // Without a list the whole form is reset, and "name" returns to its default, "x".
        QCOMPARE(s.Field("name")->GetValue().ToQString(), QString("x"));
    }
};

QTEST_MAIN(TestScriptObjects)
#include "tst_scriptobjects.moc"
