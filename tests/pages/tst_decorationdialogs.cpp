// Stamps from stamp files, the decoration dialogs and the tab's decoration commands: what the
// dialogs start with and hand back, and decorations that readers see and the program recognises
// again after a save and reopen.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "../document/controllerfixtures.h"
#include "app/fonts/sysfontlist.h"
#include "app/settings/globalsettings.h"
#include "model/headerfootermacros.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "platform/system/username.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/render/cpdf_renderoptions.h"
#include "engine/parser/cpdf_streamacc.h"
#include "pages/decoration_dialogs/appearanceoptionsdlg.h"
#include "pages/decoration_dialogs/decorationpresets.h"
#include "pages/decoration_dialogs/decorationsubdialogs.h"
#include "pages/decoration_dialogs/headerandfooterdlg.h"
#include "pages/decoration_dialogs/headerfooterbatchjob.h"
#include "pages/decoration_dialogs/managedecorationsdialogs.h"
#include "pages/decoration_dialogs/watermarkdlg.h"
#include "pages/decoration_dialogs/previewpane.h"
#include "pages/decorations/previewupdater.h"
#include "pages/decorations/stampformobjects.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "panels/pagerangewidget.h"
#include "tabs/decorationdialogrunner.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tests/pdfbytes.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/testfiles.h"

namespace {

// A stamp page of 200 x 100 points drawn by two content streams, with the two dynamic fields
// (the user field already holding "D"), or without fields and resources.
// userField: the value and extra entries of the user-and-date field; catalogExtra: entries added
// to the catalog (a document script).
QByteArray StampPdf(bool withFields, const QByteArray& userField = "/V (D)", const QByteArray& catalogExtra = "") {
    // The list position is the object number: the first entry becomes object 1, so the literal
    // references such as 4 0 R and 9 0 R hold only while the entries keep this order. Without
    // fields, objects 6 to 9 are still written, but neither the catalog nor the page refers to
    // them.
    const QByteArray blue = "0 0 1 rg 0 0 200 100 re f";
    const QByteArray label = "BT /F1 10 Tf 5 5 Td (STAMP) Tj ET";
    QList<QByteArray> objects;
    objects << (withFields ? "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R " + catalogExtra + " >>"
                           : "<< /Type /Catalog /Pages 2 0 R >>");
    objects << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects << (withFields ? "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents [4 0 R 5 0 R] "
                             "/Annots [7 0 R 8 0 R] /Resources << /Font << /F1 9 0 R >> >> >>"
                           : "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents [4 0 R 5 0 R] >>");
    // The length is taken from the bytes themselves, so the drawing text can change without the
    // dictionary going wrong. stampWithoutFieldsOrResources compares these two streams literally,
    // so an edit here must be repeated there.
    objects << "<< /Length " + QByteArray::number(blue.size()) + " >>\nstream\n" + blue + "\nendstream";
    objects << "<< /Length " + QByteArray::number(label.size()) + " >>\nstream\n" + label + "\nendstream";
    objects << "<< /Fields [7 0 R 8 0 R] /DR << /Font << /Helv 9 0 R >> >> /DA (/Helv 10 Tf 0 g) >>";
    objects << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Text Field File_Name) /Rect [0 60 200 80] /P 3 0 R "
               "/DA (/Helv 10 Tf 0 g) >>";
    // userField is pasted into the middle of the widget dictionary. It may therefore hold several
    // entries, such as an /AA action, or nothing at all, but it must be a run of complete key and
    // value pairs.
    objects << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Text Field User_Name_and_Date) " + userField +
                   " /Rect [0 30 200 50] /P 3 0 R /DA (/Helv 10 Tf 0 g) >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return PdfFromObjects(objects);
}

// Loads the stream through its filters, so the result is the drawing text whether or not the
// writer compressed it. The bytes are copied into the QByteArray because the buffer belongs to acc
// and goes away with it on return.
QByteArray StreamBytes(const CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Cuts from the last "/ID" up to and including the next closing bracket. In "/ID[<a><b>]" found at
// 10 the bracket is at 20, so 20 + 1 - 10 = 11 bytes go. The search runs from the end because the
// trailer stands there; bytes without an identifier come back unchanged.
QByteArray WithoutFileId(QByteArray bytes) {
    const int at = bytes.lastIndexOf("/ID");
    if (at >= 0)
        bytes.remove(at, bytes.indexOf(']', at) + 1 - at);
    return bytes;
}

// The page counts from 1, as the tool expects, while the engine and widget calls in these tests
// count from 0. The same page is given as first and last, and "-" sends the text to standard
// output instead of a file.
QString PageText(const QString& pdf, int page) {
    return RunTool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// Where pdftotext finds the first word on a page (points from the top left); empty when absent.
QRectF WordBox(const QString& pdf, int page, const QString& word) {
    const QString xml = RunTool("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    // The word must fill the whole element, so "Page" does not match "Pages", and it is escaped so
    // that characters special to regular expressions stand for themselves. The four captures are
    // left, top, right and bottom, with y growing downwards: a footer has a large top value.
    const QRegularExpression re(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                               "yMax=\"([0-9.]+)\">") + QRegularExpression::escape(word) + "</word>");
    const QRegularExpressionMatch m = re.match(xml);
    // A missing word gives a null rectangle, for which isEmpty() is true. Callers that compare
    // positions need to check this first, as decorationsAroundContent does for the body text.
    if (!m.hasMatch())
        return QRectF();
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// The object numbers of a page's content streams in the file, in their order.
QList<int> ContentStreamNumbers(CPDF_Document* document, int page) {
    // /Contents may be one stream or an array of streams, and both forms are flattened into one
    // list. The order is kept because later streams go on in the graphics state earlier ones
    // leave. A null document, a missing page or a page without contents gives an empty list.
    QList<int> numbers;
    const CPDF_Dictionary* dict = document ? document->GetPage(page) : nullptr;
    const CPDF_Object* contents = dict ? dict->GetElementValue("Contents") : nullptr;
    if (contents && contents->IsArray()) {
        for (int i = 0; i < contents->AsArray()->GetCount(); ++i)
            if (const CPDF_Object* element = contents->AsArray()->GetElementValue(i))
                numbers << int(element->GetObjNum());
    } else if (contents) {
        numbers << int(contents->GetObjNum());
    }
    return numbers;
}

// Answers the tab's dialogs as a test sets them up.
class ScriptedDialogs : public DecorationDialogRunner {
public:
    // What the next dialog hands back. One object serves the whole test class and nothing resets
    // these fields between tests, so a test must set those it depends on.
    headers_and_footers definition;
    WatermarkOptions watermark;
    BackgroundOptions background;
    // One list serves the header, watermark, background and delete questions alike. A test that
    // adds to some pages and deletes from others must change it in between.
    QList<int> pages;
    bool accept = true;
    int manageRuns = 0;
    // Left empty, RunManage only counts the call. When set, it gets the operation callback first
    // and the entries second, the reverse of RunManage's own order.
    std::function<void(const EntryOperation&, std::shared_ptr<HeaderFooterEntries>)> manage;
    // The answers are written even when accept is false. A caller that looked at the definition
    // and not at the return value would apply a cancelled dialog, and
    // cancelledDialogLeavesDocument would show it.
    bool AskHeaderFooter(QWidget*, QPDFDocument*, bool, const HeaderFooterEntry*, headers_and_footers& d,
                         QList<int>& p) override {
        d = definition;
        p = pages;
        return accept;
    }
    bool AskWatermark(QWidget*, QPDFDocument*, WatermarkOptions& o, QList<int>& p) override {
        o = watermark;
        p = pages;
        return accept;
    }
    bool AskBackground(QWidget*, QPDFDocument*, BackgroundOptions& o, QList<int>& p) override {
        o = background;
        p = pages;
        return accept;
    }
    bool AskDeletePages(QWidget*, int, int, int, QList<int>& p) override {
        p = pages;
        return accept;
    }
    // Batch runs do not pass through this runner: batchJob builds a HeaderFooterBatchJob itself,
    // with its own prompts.
    void RunHeaderFooterBatch(QDocTab*) override {}
    void RunManage(QWidget*, int, std::shared_ptr<HeaderFooterEntries> entries, const EntryOperation& perform) override {
        ++manageRuns;
        if (manage)
            manage(perform, entries);
    }
};

// A list of one font, so text decorations do not depend on what else is installed. The file must
// exist at this path, and the family must be the one that Definition() and the watermark options
// name.
QList<sys_font_list_t> TestFonts() {
    QList<sys_font_list_t> list;
    sys_font_list_t r;
    r.filePath = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    r.family = r.displayName = QStringLiteral("Liberation Sans");
    r.objectNumber = -1;
    list << r;
    return list;
}

// The keys of the decorations of a kind on the controller's pages.
QSet<QString> KeysOfKind(QPDFDocument* document, int kind) {
    // Gathers the keys into a set, so equal keys collapse: one watermark applied to twelve pages
    // gives size 1. That is how the tests tell one application on many pages from several
    // applications.
    QSet<QString> keys;
    for (int i = 0; i < document->PageCount(); ++i) {
        PageWidget* widget = document->GetPageWidget(i);
        // The shapes are loaded before the engine page's object list is walked, since a page
        // nobody has displayed yet may not have been read.
        widget->LoadShapes();
        CPDF_Page* page = widget->GetEnginePage();
        // The cast to a form object is valid only after IsForm() has said yes, so the test on the
        // left of && must stay first.
        for (const auto& object : *page->GetPageObjectList())
            if (object->IsForm() && static_cast<CPDF_FormObject*>(object.get())->GetDecorationKind() == kind)
                keys << DecorationKey(static_cast<CPDF_FormObject*>(object.get()));
    }
    return keys;
}

// Pixels that are not white inside the rectangle of page 0 of the file, drawn by the engine
// for the screen or for printing at 72 dpi.
int InkOnPage(const QString& pdf, bool printing, const QRect& area) {
    // Returns the number of coloured pixels, or -1 when the file or its first page cannot be
    // loaded. One pixel stands for one point, so the area is given in page points from the top
    // left and must lie inside the page.
    FPDF_DOCUMENT handle = FPDF_LoadDocument(pdf.toUtf8().constData(), "");
    FPDF_PAGE page = handle ? FPDF_LoadPage(handle, 0) : nullptr;
    int ink = -1;
    if (page) {
        const int w = int(FPDF_GetPageWidth(page)), h = int(FPDF_GetPageHeight(page));
        FPDF_BITMAP bitmap = FPDFBitmap_Create(w, h, 0);
        // A new bitmap has no defined background, so it is painted white first; what differs from
        // white afterwards was drawn by the page.
        FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xFFFFFFFF);
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, printing ? FPDF_PRINTING : 0);
        // The image only wraps the bitmap's buffer and copies nothing, so the bitmap must live
        // until the counting is done. With the RGB32 format the unused fourth byte reads as
        // opaque, which lets white compare equal to 0xFFFFFFFF.
        const QImage image(static_cast<uchar*>(FPDFBitmap_GetBuffer(bitmap)), w, h, FPDFBitmap_GetStride(bitmap),
                           QImage::Format_RGB32);
        ink = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops. A rectangle at 346 with height 100 covers the rows 346 to 445.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += image.pixel(x, y) != 0xFFFFFFFF ? 1 : 0;
        FPDFBitmap_Destroy(bitmap);
        // The page is closed before its document, as the engine's interface requires, and the
        // handle is closed even when the page failed to load.
        FPDF_ClosePage(page);
    }
    if (handle)
        FPDF_CloseDocument(handle);
    return ink;
}

// Margins are in points: an inch at the sides and half an inch above and below. On a page 792
// points high the footer therefore stands near 756 from the top. The six texts are left to the
// caller.
headers_and_footers Definition() {
    headers_and_footers d;
    d.leftMargin = d.rightMargin = 72;
    d.topMargin = d.bottomMargin = 36;
    d.fontSize = 10;
    d.color = Qt::black;
    d.fontFamily = "Liberation Sans";
    return d;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The slots share one temporary folder, one
// dialog script and the program's global settings, so a test that installs a runner or writes
// settings has to put them back.
class TestDecorationDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The tabs' dialog runner is installed as a plain pointer to this member. It is static in
    // QTabPage, so it stays in force beyond the test that set it until
    // SetDecorationDialogRunner(nullptr) is called.
    ScriptedDialogs dialogs_;
    // Documents and tabs get the address of this list, so it has to outlive the ones opened in the
    // tests; as a member it does.
    QList<sys_font_list_t> fonts_ = TestFonts();

private slots:
    // Runs once before the tests. The page factory has to be in place before a document is opened,
    // because tests cast page widgets to DocPageBase, and the engine must be initialised before
    // its first call.
    void initTestCase() {
        InstallDocPageFactory();
        QVERIFY(dir_.isValid());
        FPDF_InitLibrary();
        // A unit left over from an earlier run would change what the margin boxes start with;
        // headerFooterDialog expects 72.0, which is points.
        GlobalSettings::Instance()->Remove(QStringLiteral("HeaderAndFooter/units"));
    }

    // The fields take the display name unchanged and the user name before the stamp's own
    // value; the page's two streams become one form, tagged without a kind, and the filled
    // stamp placed on a page reads back through a real reader.
    void dynamicStampDate_data() {
        QTest::addColumn<QByteArray>("userField");
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<QString>("text");
        // The parentheses inside the script are escaped because the script itself is a PDF string
        // in parentheses. In the format, mm is the month and MM the minutes, so 28 December 2026
        // at 14:05 reads 2026/12/28 14:05.
        QTest::newRow("document script") << QByteArray("/V ()")
                                         << QByteArray("/Names << /JavaScript << /Names [(DateStamp) << /S /JavaScript "
                                                       "/JS (var f = this.getField\\(\"x\"\\); f.value = f.value + "
                                                       "util.printd\\(\"yyyy/mm/dd HH:MM\", new Date\\(\\)\\);) >>] >> >>")
                                         << "Ann, 2026/12/28 14:05";
        // Here the format stands in the field's own format action and the catalog has no script,
        // so the two sources of a date format are tested apart.
        QTest::newRow("field format") << QByteArray("/AA << /F << /S /JavaScript /JS (AFDate_FormatEx\\('d mmm yyyy'\\);) >> >>")
                                      << QByteArray() << "Ann, 28 Dec 2026";
        // With neither a script nor a value, the date takes the default form with a twelve-hour
        // clock: 14:05 becomes 2:05 pm. The next row shows that a value already in the field is
        // kept instead of a date.
        QTest::newRow("no script, empty field") << QByteArray() << QByteArray() << "Ann, Dec 28, 2026 2:05 pm";
        QTest::newRow("no script, own text") << QByteArray("/V (D)") << QByteArray() << "Ann, D";
    }
    // The user field of a dynamic stamp takes the name and the date in the stamp's own format.
    void dynamicStampDate() {
        QFETCH(QByteArray, userField);
        QFETCH(QByteArray, catalog);
        QFETCH(QString, text);
        const QString path = dir_.filePath("dated stamp.pdf");
        QVERIFY(WriteFile(path, StampPdf(true, userField, catalog)));
        // The engine document is owned by the unique_ptr from here on. The form below is declared
        // after it and so destroyed before it, which matters because the form refers to the
        // document.
        std::unique_ptr<CPDF_Document> stamp(CPDFDocumentFromFPDFDocument(FPDF_LoadDocument(path.toUtf8(), "")));
        QVERIFY(stamp);
        CPDF_InterForm fields(stamp.get());
        fields.LoadAllPages();
        CPDF_FormField* field = fields.GetField(0, CFX_WideString::FromQString(kStampUserNameField));
        QVERIFY(field);
        // A fixed moment makes the whole text comparable. Single digits would hide the difference
        // between padded and unpadded forms, and 14 hours that between the twelve-hour and
        // twenty-four-hour clock.
        QCOMPARE(DynamicStampUserText(stamp.get(), field, "Ann", QDateTime(QDate(2026, 12, 28), QTime(14, 5))), text);
        // Filling the stamp writes the present date in that format.
        const QString year = QString::number(QDate::currentDate().year());
        // This call takes the present time, which the test cannot know to the minute, so only the
        // name in front and the year are checked. The row whose text ends in "D" is exempt from
        // the year, because its own value replaces the date.
        FillStampFields(fields, "Approved", "Ann");
        const QString filled = field->GetValue().ToQString();
        QVERIFY2(filled.startsWith("Ann, ") && (text.endsWith("D") || filled.contains(year)), qPrintable(filled));
    }

    // The name on a dynamic stamp: the author name when one is set, else the account's.
    void dynamicStampName() {
        // The author name is stored, read back and removed again. The removal does double duty: it
        // sets up the second half of the test and leaves no name behind for later tests.
        GlobalSettings::SetUserName(GlobalSettings::Instance(), "Ann Author");
        QCOMPARE(DynamicStampUserName(), QString("Ann Author"));
        GlobalSettings::Instance()->Remove("user_name");
        // The expected fallback has two steps, the account's full name and, when that is empty,
        // the login name. It is computed rather than written down, since it depends on the
        // machine.
        const QString account = GetUserFullName().isEmpty() ? GetWindowsUserName() : GetUserFullName();
        QCOMPARE(DynamicStampUserName(), account);
    }

    // Follows one stamp through its stages: loading with filled fields, conversion to a form
    // object in another document, and placing it with the stamp tool, saving and reading the
    // result.
    void stampFormObjects() {
        const QString path = dir_.filePath("Dynamic stamp.pdf");
        QVERIFY(WriteFile(path, StampPdf(true)));
        const QString name = QStringLiteral("O'Brien \\ \"Draft\"");
        std::unique_ptr<CPDF_Document> stamp = LoadDynamicStamp(path, 0, name, QStringLiteral("U"));
        QVERIFY(stamp);
        // The stamp has a single page, so index 3 lies outside it. Both that and a missing file
        // end in a null pointer, which callers have to test for.
        QVERIFY(!LoadDynamicStamp(path, 3, QString(), QString()));
        QVERIFY(!LoadDynamicStamp(dir_.filePath("missing.pdf"), 0, QString(), QString()));

        const QString targetPath = dir_.filePath("stamp-target.pdf");
        QVERIFY(WriteFixturePdf(targetPath, NumberedPages(1)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(targetPath, QString()), 0);
        CPDF_Document* target = tab.Document()->GetCPDFDocument();
        // The stamp document is the source and the tab's document the one the form is made for;
        // the form object belongs to the caller. The last two arguments are 0 here, and the tag
        // carries no /Private entry; with 2 and 1 in the next test it reads Watermark.
        std::unique_ptr<CPDF_FormObject> form =
            CreateStampFormObject(stamp.get(), QRectF(0, 0, 200, 100), 0, target, nullptr, 0, 0);
        QVERIFY(form);
        const CPDF_Dictionary* dict = form->m_pForm->GetFormStream()->GetDict();
        const CPDF_Dictionary* tag = dict->GetDictBy("PieceInfo")->GetDictBy("ADBE_CompoundType");
        QVERIFY(tag);
        QVERIFY(!tag->KeyExist("Private"));
        // PDF dates begin with "D:", so a length above 2 means that something follows the prefix.
        // The moment itself cannot be compared.
        QVERIFY(tag->GetStringBy("LastModified").GetLength() > 2);
        QVERIFY(dict->GetDictBy("Resources"));
        // The filled widgets are drawn into the page the form is made from.
        const QByteArray content = StreamBytes(form->m_pForm->GetFormStream());
        QVERIFY2(content.contains("/FlatWidget1 Do") && content.contains("/FlatWidget2 Do"), content);
        QVERIFY(dict->GetDictBy("Resources")->GetDictBy("XObject"));
        // The field values themselves, on a copy not drawn into its page.
        {
            // The fields are filled twice in this test for different ends: LoadDynamicStamp leaves
            // its copy with the widgets already drawn, so the values are read from a newly opened
            // file that is filled by hand.
            std::unique_ptr<CPDF_Document> fresh(CPDFDocumentFromFPDFDocument(FPDF_LoadDocument(path.toUtf8(), "")));
            QVERIFY(fresh);
            CPDF_InterForm fields(fresh.get());
            FillStampFields(fields, name, QStringLiteral("U"));
            QCOMPARE(fields.GetField(0, CFX_WideString::FromQString(kStampFileNameField))->GetValue().ToQString(), name);
            QCOMPARE(fields.GetField(0, CFX_WideString::FromQString(kStampUserNameField))->GetValue().ToQString(),
                     QStringLiteral("U, D"));
        }

        // Placed through the page view's stamp tool (the same builder), saved and read.
        InstallStampSource();
        // The widget is known only by its base type; the cast gives access to the stamp tool and
        // is null if some other page class was created.
        auto* page = dynamic_cast<DocPageBase*>(tab.Document()->GetPageWidget(0));
        QVERIFY(page);
        int kind = 0;
        tab.Document()->SetStamp(path, name, kind, QPixmap());
        // Choosing a stamp also switches the page to the stamp tool, and PlaceStamp relies on
        // both. The cast makes the two sides the same type, which QCOMPARE demands.
        QCOMPARE(page->GetTool(), unsigned(DocPageBase::Stamp));
        page->PlaceStamp(QPointF(200, 200));
        const QString saved = dir_.filePath("stamp-out.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        int rc = 0;
        // qpdf checks the file's structure independently of the program's own reader. Its exit
        // code decides, and its output is kept only to explain a failure.
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        const QString text = RunTool("pdftotext", {"-raw", saved, "-"});
        QVERIFY2(text.contains("STAMP"), qPrintable(text));
        // The stamp source is global, so it is taken out again and later tests start without it.
        SetStampSource(nullptr);
    }

    // The plain counterpart of the previous test: no form, no resources, and a target document
    // that exists only in memory. It also collects the stamps that must be turned down.
    void stampWithoutFieldsOrResources() {
        const QString path = dir_.filePath("plain stamp.pdf");
        QVERIFY(WriteFile(path, StampPdf(false)));
        std::unique_ptr<CPDF_Document> stamp = LoadDynamicStamp(path, 0, QString(), QString());
        QVERIFY(stamp);
        // The target is declared before the form object made for it, so it is destroyed after it.
        CPDF_Document target;
        target.CreateNewDoc();
        std::unique_ptr<CPDF_FormObject> form =
            CreateStampFormObject(stamp.get(), QRectF(0, 0, 200, 100), 0, &target, nullptr, 2, 1);
        QVERIFY(form);
        const CPDF_Stream* stream = form->m_pForm->GetFormStream();
        // The two content streams are joined by a line break. Without a separator the last
        // operator of the first and the first of the second would run together as "fBT", which is
        // no operator.
        QCOMPARE(StreamBytes(stream), QByteArray("0 0 1 rg 0 0 200 100 re f\nBT /F1 10 Tf 5 5 Td (STAMP) Tj ET"));
        // The stamp page has no resources, yet the form gets a dictionary with no entries. The
        // cast again only serves QCOMPARE, which needs equal types.
        QCOMPARE(stream->GetDict()->GetDictBy("Resources")->GetCount(), FX_DWORD(0));
        QCOMPARE(QByteArray(stream->GetDict()->GetDictBy("PieceInfo")->GetDictBy("ADBE_CompoundType")
                                ->GetStringBy("Private").c_str()),
                 QByteArray("Watermark"));
        // Index 4 is beyond the stamp's only page, so no form object is made.
        QVERIFY(!CreateStampFormObject(stamp.get(), QRectF(0, 0, 1, 1), 4, &target, nullptr, 0, 0));

        // A password-protected stamp and a dynamic XFA stamp give nothing.
        const QString locked = dir_.filePath("locked.pdf");
        int rc = 0;
        // The arguments are the user password, the owner password and the key length. With a user
        // password set, the file cannot be opened without it, and LoadDynamicStamp has no
        // parameter to pass one.
        RunTool("qpdf", {"--encrypt", "user", "owner", "256", "--", path, locked}, &rc);
        QCOMPARE(rc, 0);
        QVERIFY(!LoadDynamicStamp(locked, 0, QString(), QString()));
        // The XFA entry together with /NeedsRendering true marks a form whose pages are laid out
        // by an XFA processor. The one page in the file is valid and blank, so loading has to fail
        // because of the form and not because of the page.
        QList<QByteArray> xfa = {"<< /Type /Catalog /Pages 2 0 R /NeedsRendering true /AcroForm << /Fields [] /XFA 4 0 R >> >>",
                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                 "<< /Length 0 >>\nstream\n\nendstream"};
        const QString dynamic = dir_.filePath("xfa.pdf");
        QVERIFY(WriteFile(dynamic, PdfFromObjects(xfa)));
        QVERIFY(!LoadDynamicStamp(dynamic, 0, QString(), QString()));
    }

    void batesMacros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expanded");
        // The parts after the name are the number of digits, the first number and, when present,
        // the text in front. Six digits and a start of 1 give 000001.
        QTest::newRow("plain") << "<<Bates Number#6#1>>" << "000001";
        // The digit count is limited to 15, so the result is fourteen zeros and a 1, and not a
        // text of almost a billion characters.
        QTest::newRow("digits clamped") << "<<Bates Number#999999999#1>>" << "000000000000001";
        // A closing bracket inside the prefix is escaped with a backslash. In #a\>>>x the first >
        // belongs to the prefix, the next two end the macro, and x is ordinary text after it,
        // which gives a>001x.
        QTest::newRow("escaped >") << "<<Bates Number#3#1#a\\>>>x" << "a>001x";
    }
    void batesMacros() {
        QFETCH(QString, text);
        // The text is replaced in place. The second argument is 0, so the macro's own first number
        // is the one written.
        ExpandBatesMacros(text, 0);
        QTEST(text, "expanded");
    }

    // Settings read from a document are outside input: a huge digit count or date form gives a
    // short text, and Manage shows the entry in bounded memory.
    void craftedSettings() {
        headers_and_footers d = Definition();
        d.footerLeft = "<<Bates Number#6#1>>";
        d.footerRight = "<<mm/dd>>";
        QByteArray xml;
        // The settings are written by the program and then altered, so everything but the two
        // numbers is in the form the reader knows.
        WriteHeaderFooterXml(xml, d, 0);
        // Replacing a text that is not there does nothing and reports nothing. Checking both
        // attributes first makes sure the oversized values really get into the settings.
        QVERIFY2(xml.contains("ndigits=\"6\"") && xml.contains("format=\"2\""), xml);
        xml.replace("ndigits=\"6\"", "ndigits=\"2000000000\"").replace("format=\"2\"", "format=\"2000000000\"");
        headers_and_footers read;
        ReadHeaderFooterXml(read, QString::fromUtf8(xml));
        // The macros are expanded on copies, because expansion overwrites its argument and the
        // entry below needs the settings as they were read.
        QString bates = read.footerLeft, date = read.footerRight;
        ExpandBatesMacros(bates, 0);
        ExpandDateMacros(date);
        // 15 is the same digit limit as in batesMacros. For the date, the check is on the text
        // before expansion, which shows that an unknown format number gives a short macro.
        QVERIFY2(bates.size() <= 15, qPrintable(bates));
        QVERIFY2(read.footerRight.size() < 20, qPrintable(read.footerRight));
        auto entries = std::make_shared<HeaderFooterEntries>();
        ManageHeaderData entry;
        entry.kind = 6;
        entry.pages = {0};
        entry.definition = read;
        // The key is a date followed by the kind as its last digit, here 6 for Bates numbering,
        // which must agree with entry.kind.
        entries->insert("D:20260101120000+01'00'6", entry);
        ManageHeaderAndFooterDialog dialog(nullptr, 1);
        dialog.SetEntries(entries, false);
        QCOMPARE(dialog.Table()->rowCount(), 1);
    }

    // The sub-dialogs: formats survive, the page range narrows, the Bates macro escapes.
    void subDialogs() {
        // A page format that is not one of the choices falls back to "1", while the known date
        // format and the start number come back as they were set.
        DlgPageNumberDateFormat formats(nullptr);
        formats.SetFormats(QStringLiteral("Page 1 of 9 unknown"), QStringLiteral("dd mmmm"), 4);
        QString page, date;
        int start = 0;
        formats.GetFormats(page, date, start);
        QCOMPARE(page, QStringLiteral("1"));
        QCOMPARE(date, QStringLiteral("dd mmmm"));
        QCOMPARE(start, 4);
        formats.SetFormats(QStringLiteral("1/n"), QStringLiteral("yyyy-mm-dd"), 1);
        // The index follows from the order of the list, so inserting a date format before this one
        // moves it and this number has to move too.
        QCOMPARE(formats.findChild<QComboBox*>("comboBox_date")->currentIndex(), 23);

        DlgPageRange range(10, 0, nullptr);
        // The first argument narrows the typed range to every second page, leaving five of the
        // ten. Reading the state back must return the same three values, or reopening the dialog
        // would change the choice.
        range.SetRangeState(1, QStringLiteral("1-10"), 1);
        QList<int> pages;
        range.GetPages(pages);
        QCOMPARE(pages, (QList<int>{1, 3, 5, 7, 9}));
        int subset = -1, option = -1;
        QString text;
        range.GetRangeState(subset, text, option);
        QCOMPARE(subset, 1);
        QCOMPARE(option, 1);
        QCOMPARE(text, QStringLiteral("1-10"));

        // The # separates the parts, so one inside the prefix is written as \#. In the second case
        // the empty prefix keeps its place as ##, since otherwise the suffix "s" would be read as
        // a prefix; an empty suffix at the end is simply left out.
        QCOMPARE(MakeBatesMacro(6, 1, QStringLiteral("ab#"), QString()), QStringLiteral("Bates Number#6#1#ab\\#"));
        QCOMPARE(MakeBatesMacro(6, 1, QString(), QStringLiteral("s")), QStringLiteral("Bates Number#6#1##s"));

        QCustomPlainTextEdit box(nullptr);
        QSignalSpy released(&box, &QCustomPlainTextEdit::KeyIsReleased);
        // The last constructor argument marks an automatic repeat. A key held down can send such
        // releases again and again, and only the real one at the end may raise the signal: three
        // events, one signal.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
        QKeyEvent last(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
        QApplication::sendEvent(&box, &repeat);
        QApplication::sendEvent(&box, &repeat);
        QApplication::sendEvent(&box, &last);
        QCOMPARE(released.count(), 1);
    }

    // Margins across the units; a macro goes to the last-focused box, the left header first.
    void headerFooterDialog() {
        const QString path = dir_.filePath("twelve.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(12)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
        // The box shows 72 points as 1.000 in and 25.40 mm, since an inch is 72 points or 25.4 mm.
        // After the round trip it must be 72.00 again, and the settings are given in points
        // whatever unit is shown.
        auto* left = dialog.findChild<QDoubleSpinBox*>("spinBox_left");
        QCOMPARE(left->value(), 72.0);
        dialog.SetUnit(1);
        QCOMPARE(left->text(), QStringLiteral("1.000 in"));
        dialog.SetUnit(2);
        QCOMPARE(left->text(), QStringLiteral("25.40 mm"));
        dialog.SetUnit(0);
        QCOMPARE(left->text(), QStringLiteral("72.00 pt"));
        QCOMPARE(dialog.GetHeadersAndFooters().leftMargin, 72.0);
        // No box has had the focus yet, so the macro goes to box 0, the left header. Box 4, used
        // below, is the centre of the footer.
        dialog.InsertMacro(QStringLiteral("<<1>>"));
        QCOMPARE(dialog.Box(0)->toPlainText(), QStringLiteral("<<1>>"));
        // Only a shown window can take the focus. The window system hands it over some time later,
        // so the test waits for it before inserting the second macro.
        dialog.show();
        dialog.Box(4)->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.Box(4)->hasFocus(), 60000);
        dialog.InsertMacro(QStringLiteral("<<1 of n>>"));
        QCOMPARE(dialog.GetHeadersAndFooters().footerCenter, QStringLiteral("<<1 of n>>"));
        QCOMPARE(dialog.GetPages().size(), 12);
    }

    // Presets: saved at once, replaced only after OK, deleted back to "None"; the array is
    // rewritten in order and the group forgets the name on "None".
    void presets() {
        GlobalSettings* settings = GlobalSettings::Instance();
        // The keys come back without their group, so it is put in front again for the removal.
        // Presets left by an earlier run would upset the counts and positions checked below.
        for (const QString& key : settings->KeysContaining(QStringLiteral("HeaderAndFooters/")))
            settings->Remove(QStringLiteral("HeaderAndFooters/") + key);
        settings->Remove(QStringLiteral("HeaderAndFooter/name"));
        const QString path = dir_.filePath("presets.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(2)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        QString answerName;
        bool answerConfirm = true;
        // The prompts are replaced so that no window waits for a person. They capture by
        // reference, so changing answerConfirm between two calls changes the next answer.
        DecorationPresets::SetPrompts(
            [&](QWidget*, QString& name) {
                name = answerName;
                return true;
            },
            [&](QWidget*, const QString&) { return answerConfirm; });
        {
            HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
            QCOMPARE(dialog.Presets()->Names(), QStringList());
            // SaveAs stores what the dialog holds at that moment, so the box is filled before each
            // call and each preset remembers its own name as its text.
            for (const char* name : {"first", "second", "third"}) {
                dialog.Box(0)->setPlainText(QString::fromLatin1(name));
                dialog.Presets()->SaveAs(QString::fromLatin1(name));
            }
            // Presets are stored as a numbered array starting at 1 with its length beside it:
            // three entries, and "second" has number 2.
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/size").toInt(), 3);
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/2/left_header_text").toString(), QStringLiteral("second"));
            // Replacing needs the OK; Cancel keeps the old values in place.
            dialog.Box(0)->setPlainText(QStringLiteral("changed"));
            answerConfirm = false;
            // With the answer "no" the stored text must stay, although the box already shows
            // "changed". Only the second attempt, after answerConfirm is true, writes it, and it
            // does so in place, so the order of names is unchanged.
            dialog.Presets()->SaveAs(QStringLiteral("second"));
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/2/left_header_text").toString(), QStringLiteral("second"));
            answerConfirm = true;
            dialog.Presets()->SaveAs(QStringLiteral("second"));
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/2/left_header_text").toString(), QStringLiteral("changed"));
            QCOMPARE(dialog.Presets()->Names(), (QStringList{"first", "second", "third"}));
            dialog.accept();
        }
        // Accepting the dialog stores the name of the preset in use, the last one saved. The next
        // dialog starts from it.
        QCOMPARE(settings->ValueAbsolute("HeaderAndFooter/name").toString(), QStringLiteral("second"));
        {
            // The remembered preset comes back; deleting it returns to the defaults.
            HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
            QCOMPARE(dialog.Box(0)->toPlainText(), QStringLiteral("changed"));
            QCOMPARE(dialog.Presets()->NameBox()->currentText(), QStringLiteral("second"));
            // Deleting number 2 moves "third" from 3 to 2 and drops the length to 2. The old
            // number 3 has to disappear as well, or it would linger as a stale entry behind the
            // end of the array.
            dialog.Presets()->DeleteCurrent();
            QCOMPARE(dialog.Presets()->NameBox()->currentIndex(), 0);
            QCOMPARE(dialog.Box(0)->toPlainText(), QString());
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/size").toInt(), 2);
            QCOMPARE(settings->ValueAbsolute("HeaderAndFooters/2/name").toString(), QStringLiteral("third"));
            QVERIFY(!settings->ValueAbsolute("HeaderAndFooters/3/name").isValid());
            dialog.accept();
        }
        QVERIFY(!settings->ValueAbsolute("HeaderAndFooter/name").isValid());
        // A watermark preset "On the Background" with a file that has vanished comes back as it was.
        {
            const QString source = dir_.filePath("vanishing.pdf");
            QVERIFY(WriteFixturePdf(source, NumberedPages(1)));
            WatermarkDlg dialog(nullptr, tab.Document());
            dialog.findChild<QRadioButton*>("radioButton_file")->setChecked(true);
            dialog.findChild<QLineEdit*>("lineEdit_file")->setText(source);
            // Location 1 places the watermark behind the page. The preset is saved while the file
            // still exists, and the file is removed only afterwards.
            dialog.findChild<QComboBox*>("comboBox_location")->setCurrentIndex(1);
            dialog.Presets()->SaveAs(QStringLiteral("behind"));
            QFile::remove(source);
            // Going through "None" first resets the options, so the values seen after choosing the
            // preset come from the preset and not from what the dialog still held.
            dialog.Presets()->NameBox()->setCurrentIndex(0);
            QVERIFY(!dialog.GetOptions().background);
            dialog.Presets()->NameBox()->setCurrentIndex(1);
            QVERIFY(dialog.GetOptions().background);
            QVERIFY(dialog.GetOptions().fromFile);
            // The choices are restored in full, but OK stays disabled because the source file is
            // gone.
            QVERIFY(!dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
            // Deleting the preset again keeps the settings free of it for later runs and also
            // clears the remembered name, which the check after the block confirms.
            dialog.Presets()->DeleteCurrent();
        }
        QVERIFY(!settings->ValueAbsolute("WatermarkDlg/name").isValid());
    }

    // Watermark and background: OK waits for a text or a real file; a file without pages is refused.
    void watermarkAndBackgroundDialogs() {
        const QString path = dir_.filePath("three.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(3)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        WatermarkDlg watermark(nullptr, tab.Document());
        QPushButton* ok = watermark.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        // A new watermark has neither text nor file, so there is nothing to accept. Each change of
        // source below must update the button at once.
        QVERIFY(!ok->isEnabled());
        watermark.SetText(QStringLiteral("DRAFT"));
        QVERIFY(ok->isEnabled());
        QCOMPARE(watermark.GetOptions().text, QStringLiteral("DRAFT"));
        QCOMPARE(watermark.GetPages(), (QList<int>{0, 1, 2}));
        watermark.findChild<QRadioButton*>("radioButton_file")->setChecked(true);
        // The folder exists but is not a file, which shows that mere existence of the path is not
        // enough.
        watermark.findChild<QLineEdit*>("lineEdit_file")->setText(dir_.path());
        QVERIFY(!ok->isEnabled());
        const QString text = dir_.filePath("notes.txt");
        QVERIFY(WriteFile(text, "not a picture"));
        // The check returns the message to show, so an empty text means that the file can be used.
        // A text file and a PDF without pages are both turned down, and the last call shows a good
        // file passing.
        QVERIFY(!CheckDecorationSourceFile(text).isEmpty());
        const QString empty = dir_.filePath("empty.pdf");
        QVERIFY(WriteFile(empty, PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [] /Count 0 >>"})));
        QVERIFY(!CheckDecorationSourceFile(empty).isEmpty());
        QVERIFY(CheckDecorationSourceFile(path).isEmpty());

        // Distances across the units: 10 mm is 28.3464567 pt, shown as 0.394 in and then 28.37 pt.
        auto* vertical = watermark.findChild<QDoubleSpinBox*>("doubleSpinBox_verticalDistance");
        watermark.SetUnit(2);
        vertical->setValue(10);
        // 10 mm are 10 / 25.4 x 72 = 28.3464567 points. The options carry the full value, hence
        // the narrow tolerance, although the box shows two decimals.
        QVERIFY(qAbs(watermark.GetOptions().verticalDistance - 28.3464567) < 1e-6);
        // Each change of unit starts from the number shown, rounding included: 28.3464567 / 72 =
        // 0.3937 becomes 0.394 in, and 0.394 x 72 = 28.368 becomes 28.37 pt.
        watermark.SetUnit(1);
        QCOMPARE(vertical->text(), QStringLiteral("0.394 in"));
        watermark.SetUnit(0);
        QCOMPARE(vertical->text(), QStringLiteral("28.37 pt"));

        BackgroundDlg background(nullptr, tab.Document());
        // A background starts with a colour, so unlike a watermark it can be accepted at once.
        QVERIFY(background.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(background.GetOptions().background);
        QVERIFY(!background.IsFromFile());
    }

    // "Show Preview" hides the preview and gives its room back; shown again it takes the room
    // back and draws what changed meanwhile, while nothing is drawn as long as it is hidden.
    void headerFooterShowPreview() {
        const QString path = dir_.filePath("show-preview.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(3)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
        auto* toggle = dialog.findChild<QToolButton*>("toolButton_ShowPreview");
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Show Preview"));
        QVERIFY(toggle->isCheckable() && toggle->isChecked());
        dialog.show();
        // Sizes are reliable only once the window is on the screen, so the size to compare with is
        // taken after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.Preview()->isVisible());
        const QSize shown = dialog.size();
        toggle->click();
        QVERIFY(!toggle->isChecked());
        QVERIFY(!dialog.Preview()->isVisible());
        // Only the width gives way, as the height check after it shows.
        QVERIFY2(dialog.width() < shown.width(), qPrintable(QString::number(dialog.width())));
        QCOMPARE(dialog.height(), shown.height());
        dialog.Box(0)->setPlainText(QStringLiteral("Hidden"));
        // A request made while the preview is hidden must not be left waiting. The change is
        // picked up when the preview is shown again, which the render count at the end confirms.
        dialog.Preview()->Schedule();
        QVERIFY(!dialog.Preview()->Updater()->IsUpdatePending());
        // The spy is created before the click so that a render finishing quickly is counted too.
        QSignalSpy rendered(dialog.Preview()->Updater(), &PreviewUpdater::RenderFinishedSignal);
        toggle->click();
        QVERIFY(toggle->isChecked());
        QVERIFY(dialog.Preview()->isVisible());
        QCOMPARE(dialog.size(), shown);
        QTRY_VERIFY_WITH_TIMEOUT(rendered.count() > 0, 60000);
    }

    void appearanceOptions_data() {
        // The first column chooses the dialog and the second the box to toggle; the last three are
        // the flags expected afterwards. Print and screen start checked and keep-position does
        // not, so toggling switches the first two off and the last one on.
        QTest::addColumn<bool>("watermark");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("print");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("keep");
        QTest::newRow("watermark not printed") << true << "checkBox_print" << false << true << false;
        QTest::newRow("watermark not on screen") << true << "checkBox_screen" << true << false << false;
        QTest::newRow("watermark keeps print position") << true << "checkBox_keepPos" << true << true << true;
        // There is no keep-position row for backgrounds, because their options do not show that
        // box.
        QTest::newRow("background not printed") << false << "checkBox_print" << false << true << false;
        QTest::newRow("background not on screen") << false << "checkBox_screen" << true << false << false;
    }

    // Each flag set in the appearance options reaches the decoration written: a layer whose
    // usage and automatic states hide it on paper or on screen, the keep-position mark in its
    // tag; the engine draws it accordingly for the screen and for printing.
    void appearanceOptions() {
        QFETCH(bool, watermark);
        QFETCH(QString, box);
        QFETCH(bool, print);
        QFETCH(bool, screen);
        QFETCH(bool, keep);
        const QString path = dir_.filePath("appearance.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(1)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        tab.Document()->SetFontList(&fonts_);
        std::unique_ptr<DecorationDialogBase> dialog;
        if (watermark) {
            auto* w = new WatermarkDlg(nullptr, tab.Document());
            w->SetText(QStringLiteral("MARK"));
            dialog.reset(w);
        } else {
            dialog.reset(new BackgroundDlg(nullptr, tab.Document()));
        }
        auto* options = dialog->findChild<QPushButton*>("pushButton_appearance");
        QVERIFY(options && options->isVisibleTo(dialog.get()));
        // Cancel first: the flags stay as they were.
        bool keepShown = !watermark;
        // The answer is registered before the click, because the click opens a modal dialog and
        // does not return until it is closed. keepShown starts with the wrong value, so the
        // comparison afterwards fails if the answer was never run.
        AnswerNextModal([&](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("Appearance Options"));
            keepShown = modal->findChild<QCheckBox*>("checkBox_keepPos")->isVisibleTo(modal);
            modal->findChild<QCheckBox*>(box)->toggle();
            static_cast<QDialog*>(modal)->reject();
        });
        options->click();
        QCOMPARE(keepShown, watermark);
        AnswerNextModal([&](QWidget* modal) {
            const QList<QCheckBox*> boxes = modal->findChildren<QCheckBox*>();
            QCOMPARE(boxes.size(), 3);
            // All boxes must show their starting state again; a change left over from the
            // cancelled dialog would be seen here.
            for (QCheckBox* b : boxes)
                QCOMPARE(b->isChecked(), b->objectName() != QLatin1String("checkBox_keepPos"));
            modal->findChild<QCheckBox*>(box)->toggle();
            static_cast<QDialog*>(modal)->accept();
        });
        options->click();
        // The rectangle is centred on a page of 612 x 792 points: 206 + 100 = 306 and 346 + 50 =
        // 396. The page's own text must stay out of it, since the checks at the end expect no ink
        // there when the decoration is hidden.
        const QRect middle(206, 346, 200, 100);
        if (watermark) {
            WatermarkOptions o = static_cast<WatermarkDlg*>(dialog.get())->GetOptions();
            QCOMPARE(o.showPrint, print);
            QCOMPARE(o.showScreen, screen);
            QCOMPARE(o.keepPrintPosition, keep);
            // Full opacity makes the mark plain to see, and the background colour below is pale
            // but not white, so both count as ink.
            o.opacity = 100;
            QVERIFY(tab.Document()->CreateWatermark({0}, o, -1, nullptr, nullptr));
        } else {
            BackgroundOptions o = static_cast<BackgroundDlg*>(dialog.get())->GetOptions();
            QCOMPARE(o.showPrint, print);
            QCOMPARE(o.showScreen, screen);
            o.color = QColor(200, 220, 255);
            QVERIFY(tab.Document()->CreateBackground({0}, o, -1, nullptr, nullptr));
        }
        const QString saved = dir_.filePath("appearance-out.pdf");
        QVERIFY(tab.Save(saved, nullptr, false));
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));

        FPDF_DOCUMENT handle = FPDF_LoadDocument(saved.toUtf8().constData(), "");
        QVERIFY(handle);
        CPDF_Document* document = CPDFDocumentFromFPDFDocument(handle);
        CPDF_Dictionary* xobjects = document->GetPage(0)->GetDictBy("Resources")->GetDictBy("XObject");
        const CPDF_Dictionary* form = nullptr;
        // The names of form objects in the resources are chosen by the program, so the decoration
        // is found by its tag. Entries without a tag, or with another kind, are passed over.
        for (const CFX_ByteString& key : xobjects->GetKeys()) {
            const CPDF_Dictionary* d = xobjects->GetDictBy(key);
            const CPDF_Dictionary* piece = d ? d->GetDictBy("PieceInfo") : nullptr;
            if (piece && piece->GetDictBy("ADBE_CompoundType") &&
                piece->GetDictBy("ADBE_CompoundType")->GetStringBy("Private") ==
                    (watermark ? "Watermark" : "Background"))
                form = d;
        }
        QVERIFY(form);
        QCOMPARE(form->GetDictBy("PieceInfo")->GetDictBy("ADBE_CompoundType")->GetBooleanBy("KeepPrintPosition"), keep);
        const CPDF_Dictionary* layer = form->GetDictBy("OC");
        // A layer is written only when at least one of the two flags is off; a decoration shown
        // everywhere needs none.
        QCOMPARE(layer != nullptr, !print || !screen);
        if (layer) {
            QCOMPARE(layer->GetStringBy("Type"), CFX_ByteString("OCG"));
            const CPDF_Dictionary* usage = layer->GetDictBy("Usage");
            QCOMPARE(usage->GetDictBy("Print")->GetStringBy("PrintState"), CFX_ByteString(print ? "ON" : "OFF"));
            QCOMPARE(usage->GetDictBy("View")->GetStringBy("ViewState"), CFX_ByteString(screen ? "ON" : "OFF"));
            const CPDF_Dictionary* config = document->GetRoot()->GetDictBy("OCProperties")->GetDictBy("D");
            // The AS array tells a viewer to apply the usage states by itself when showing or
            // printing. Without it the Print and View states above would be stored without effect.
            QCOMPARE(config->GetArrayBy("AS")->GetCount(), 2);
        }
        FPDF_CloseDocument(handle);
        // The same saved file is drawn twice, for the screen and for printing, and ink in the
        // middle must agree with the matching flag each time.
        QCOMPARE(InkOnPage(saved, false, middle) > 0, screen);
        QCOMPARE(InkOnPage(saved, true, middle) > 0, print);
    }

    void deleteDialog_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::newRow("headers and footers")
            << 1 << "Delete Headers and Footers"
            << "Do you want to delete all headers, footers and Bates numbers on the selected pages from the document?";
        QTest::newRow("watermarks") << 2 << "Delete Watermarks"
                                    << "Do you want to delete all watermarks on the selected pages from the document?";
        QTest::newRow("backgrounds") << 3 << "Delete Backgrounds"
                                     << "Do you want to delete all backgrounds on the selected pages from the document?";
    }

    void deleteDialog() {
        QFETCH(int, kind);
        DeleteHeaderAndFooterDialog dialog(kind, 0, 12, nullptr);
        QTEST(dialog.windowTitle(), "title");
        QTEST(dialog.Question(), "question");
        // Option 2 makes the typed range count. Page numbers are typed from 1 and returned from 0.
        dialog.Range()->SelectOption(2);
        dialog.Range()->SetRangeText(QStringLiteral("3, 1, 3"));
        QList<int> pages;
        dialog.GetPages(pages);
        // std::unique removes only neighbouring duplicates, so this relies on the pages coming
        // back in order: 3, 1, 3 may arrive as 0, 2, 2 and becomes 0, 2.
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        QCOMPARE(pages, (QList<int>{0, 2}));
    }

    void manageDialog() {
        // Indexes from 0 are shown as numbers from 1, and runs are joined: 0, 1, 2 becomes 1-3,
        // and the lone 4 becomes 5. When the pages cover the whole document, this is added in
        // words.
        QCOMPARE(ManageHeaderAndFooterDialog::FormatPageRange({0, 1, 2, 4}, 10), QStringLiteral("1-3, 5"));
        QCOMPARE(ManageHeaderAndFooterDialog::FormatPageRange({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10),
                 QStringLiteral("1-10 (All Pages)"));
        auto entries = std::make_shared<HeaderFooterEntries>();
        ManageHeaderData header;
        header.kind = 1;
        header.pages = {0, 1};
        header.definition = Definition();
        header.definition.headerLeft = "a";
        header.definition.headerRight = "c";
        header.definition.color = Qt::white;
        // The Bates entry starts as a copy to share pages and margins, so the header texts it must
        // not have are cleared.
        ManageHeaderData bates = header;
        bates.kind = 6;
        bates.definition.headerLeft.clear();
        bates.definition.headerRight.clear();
        bates.definition.footerRight = "<<Bates Number#6#1>>";
        // The entries are kept in the order of their keys. Both have the same date, so the kind
        // digit at the end decides, and the header stands in row 0.
        entries->insert("D:20260101120000+01'00'1", header);
        entries->insert("D:20260101120000+01'00'6", bates);
        ManageHeaderAndFooterDialog dialog(nullptr, 10);
        dialog.SetEntries(entries, false);
        QCOMPARE(dialog.Table()->rowCount(), 2);
        const QString description = dialog.Table()->item(0, 1)->text();
        QVERIFY2(description.contains("Header: Left: a, Right: c"), qPrintable(description));
        // The time is shown as it is written in the key, without converting it from its +01'00'
        // zone.
        QVERIFY2(description.contains("Modified: 01.01.2026, 12:00:00"), qPrintable(description));
        QVERIFY(description.contains("Page Range: 1-2"));
        // White text is drawn black.
        auto* label = dialog.Table()->cellWidget(0, 0)->findChild<QLabel*>("previewLabel0");
        QVERIFY(label->styleSheet().contains("rgb(0, 0, 0)"));
        // Filter 2 leaves only the Bates entry. GetEntryAt counts the rows shown, so row 0 now
        // means another entry than before.
        dialog.SetFilter(2);
        QCOMPARE(dialog.Table()->rowCount(), 1);
        QCOMPARE(dialog.GetEntryAt(0).second.kind, 6);
        QList<QPair<int, QString>> requests;
        connect(&dialog, &ManageHeaderAndFooterDialog::performOperationSignal, this,
                [&requests](int operation, const QPair<QString, ManageHeaderData>& entry) {
                    requests << qMakePair(operation, entry.first);
                });
        // Removing asks for confirmation; the replacement agrees at once, so the click is not held
        // up by a window.
        ManageHeaderAndFooterDialog::SetConfirm([](QWidget*, const QString&, const QString&) { return true; });
        dialog.Table()->selectRow(0);
        dialog.findChild<QPushButton*>("pushButtonRemove")->click();
        QCOMPARE(requests.size(), 1);
        // Operation 2 stands for removing, the same number saveAndReopen passes to perform. The
        // dialog only announces the request with the entry's key and leaves the change to the
        // receiver.
        QCOMPARE(requests[0].first, 2);
        QCOMPARE(requests[0].second, QStringLiteral("D:20260101120000+01'00'6"));
        // Zoom steps and the font shrink floor.
        dialog.ZoomOriginal();
        QList<int> sizes;
        for (int i = 0; i < 3; ++i) {
            dialog.ZoomIn();
            sizes << dialog.CellSize();
        }
        // From 240 on, each step adds 40.
        QCOMPARE(sizes, (QList<int>{240, 280, 320}));
        QCOMPARE(dialog.PreviewFontSize(), 18);
        for (int i = 0; i < 40; ++i)
            dialog.ZoomIn();
        // Forty further steps of 40 would lead from 320 to 1920, so the size has to stop at its
        // limit of 1600.
        QCOMPARE(dialog.CellSize(), 1600);
        // Five hundred wide letters fit no cell at any readable size, so shrinking from 12 must
        // end at the smallest size, 5, instead of running on to zero.
        const int fitted =
            ManageHeaderAndFooterDialog::FitPreviewFontSize({QString(500, 'W')}, "Liberation Sans", false, 12, 56, 90);
        QCOMPARE(fitted, 5);
    }

    // Through the tab: a header with page numbers, a Bates footer, a watermark and a background
    // on twelve pages turned every way, saved, reopened, listed, partly deleted.
    void saveAndReopen() {
        // The pages are turned by 0, 90, 180 and 270 degrees in succession, so twelve pages meet
        // each turn three times.
        QVector<FixturePage> pages = NumberedPages(12);
        for (int i = 0; i < 12; ++i)
            pages[i].rotate = (i % 4) * 90;
        const QString path = dir_.filePath("turned.pdf");
        QVERIFY(WriteFixturePdf(path, pages));
        QTabPage::SetDecorationDialogRunner(&dialogs_);
        QString saved = dir_.filePath("turned-out.pdf");
        {
            // The block ends the first tab before the file is opened again, so what is found later
            // was read from the file and not from memory.
            QTabPage tab(nullptr, false, false, 72);
            QCOMPARE(tab.OpenFile(path, QString()), 0);
            tab.Document()->SetFontList(&fonts_);
            dialogs_.definition = Definition();
            dialogs_.definition.headerCenter = "Page <<1 of n>>";
            dialogs_.pages.clear();
            for (int i = 0; i < 12; ++i)
                dialogs_.pages << i;
            QVERIFY(tab.AddHeaderFooter(false, {}, nullptr));
            // The definition is started afresh, otherwise the second application would repeat the
            // header text of the first.
            dialogs_.definition = Definition();
            dialogs_.definition.footerRight = "<<Bates Number#6#1>>";
            QVERIFY(tab.AddHeaderFooter(false, {}, nullptr));
            dialogs_.watermark.text = "DRAFT";
            dialogs_.watermark.opacity = 35;
            dialogs_.watermark.background = true;
            dialogs_.watermark.fontName = "Liberation Sans";
            dialogs_.watermark.fontSize = 48;
            tab.AddWatermark();
            dialogs_.background.color = QColor(255, 255, 200);
            tab.AddBackground();
            QVERIFY(tab.HasPageDecorations(2));
            QVERIFY(tab.Save(saved, nullptr, false));
        }
        int rc = 0;
        QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QVERIFY(PageText(saved, 1).contains("Page 1 of 12"));
        QVERIFY(PageText(saved, 12).contains("Page 12 of 12"));
        // Numbering starts at 1 on the first page, so page 4 carries 000004.
        QVERIFY(PageText(saved, 4).contains("000004"));
        QVERIFY(PageText(saved, 2).contains("DRAFT"));
        // One embedded subset per text application: the header, the Bates footer, the watermark.
        const QStringList fontLines = RunTool("pdffonts", {saved}).split('\n').filter(QRegularExpression("^[A-Z]{6}\\+"));
        QCOMPARE(fontLines.size(), 3);

        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(saved, QString()), 0);
        tab.Document()->SetFontList(&fonts_);
        auto entries = std::make_shared<HeaderFooterEntries>();
        tab.Document()->CollectHeaderFooterEntries(entries);
        QCOMPARE(entries->size(), 2);
        QSet<int> kinds;
        for (const ManageHeaderData& e : *entries) {
            kinds << e.kind;
            // Each of the two entries covers all twelve pages, so the pages of one application are
            // gathered under one key.
            QCOMPARE(e.pages.size(), 12);
        }
        QCOMPARE(kinds, (QSet<int>{1, 6}));
        QCOMPARE(entries->first().definition.headerCenter, QStringLiteral("Page <<1 of n>>"));
        // One application is one key on every page; two applications never share one.
        const QSet<QString> watermarks = KeysOfKind(tab.Document(), 2), backgrounds = KeysOfKind(tab.Document(), 3);
        QCOMPARE(watermarks.size(), 1);
        QCOMPARE(backgrounds.size(), 1);
        QVERIFY(!entries->contains(*watermarks.begin()) && watermarks != backgrounds);
        // chopped(1) takes off the kind digit, leaving the date. The dates have to differ too,
        // although the two applications follow each other directly. That also puts the header,
        // added first, at the front of the map.
        QVERIFY(entries->firstKey().chopped(1) != entries->lastKey().chopped(1));

        // Manage removes the Bates numbering by its key; Delete Watermark takes only watermarks.
        dialogs_.manage = [](const DecorationDialogRunner::EntryOperation& perform,
                             std::shared_ptr<HeaderFooterEntries> shown) {
            for (auto it = shown->cbegin(); it != shown->cend(); ++it)
                if (it->kind == 6) {
                    // The entry is copied before the call, because perform returns a new map and
                    // the assignment gives up this reference to the old one. The iterator belongs
                    // to the old map, so the loop must end at once.
                    const HeaderFooterEntry entry(it.key(), *it);
                    shown = perform(2, entry);
                    break;
                }
            QCOMPARE(shown->size(), 1);
        };
        tab.ManageHeaderAndFooter();
        // The checks inside the callback count for nothing if it never ran, so the number of runs
        // is verified as well.
        QCOMPARE(dialogs_.manageRuns, 1);
        for (int i = 0; i < 12; ++i)
            dialogs_.pages[i] = i;
        // The result tells whether something was removed. The repeated call a few lines below
        // finds no watermarks left and returns false.
        QVERIFY(tab.DeletePageDecorations(2));
        QVERIFY(!tab.HasPageDecorations(2));
        QVERIFY(tab.HasPageDecorations(3));
        QVERIFY(tab.HasPageDecorations(1));
        QVERIFY(!tab.DeletePageDecorations(2));
        const QString again = dir_.filePath("turned-again.pdf");
        QVERIFY(tab.Save(again, nullptr, false));
        check = RunTool("qpdf", {"--check", again}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QVERIFY(!PageText(again, 2).contains("DRAFT"));
        QVERIFY(!PageText(again, 4).contains("000004"));
        QVERIFY(PageText(again, 3).contains("Page 3 of 12"));
        // Saved as an update of its file, the rest is recognised again.
        const QString update = dir_.filePath("turned-update.pdf");
        // The last argument asks for an update appended to the file instead of a full rewrite.
        QVERIFY(tab.Save(update, nullptr, true));
        check = RunTool("qpdf", {"--check", update}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        QTabPage updated(nullptr, false, false, 72);
        QCOMPARE(updated.OpenFile(update, QString()), 0);
        auto remaining = std::make_shared<HeaderFooterEntries>();
        updated.Document()->CollectHeaderFooterEntries(remaining);
        QCOMPARE(remaining->size(), 1);
        QCOMPARE(remaining->first().kind, 1);
        QVERIFY(updated.HasPageDecorations(3) && !updated.HasPageDecorations(2));
        QTabPage::SetDecorationDialogRunner(nullptr);
    }

    // A decoration added to a page nothing else changed goes into content streams of its own
    // around the page's content, which keeps its object and bytes, whatever state that content
    // leaves behind; the program finds and removes it again after a reopen. Pages whose content
    // cannot be closed off, or that were edited too, are written anew.
    void decorationsAroundContent_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("resources");  // the first page's entry; object 7 is the shared one
        QTest::addColumn<bool>("pagesResources");   // resources inherited from the page tree
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("kept");
        const QByteArray text = "BT /F1 24 Tf 100 400 Td (Body) Tj ET";
        // The page's own dictionary names the font directly; the rows below replace it by the
        // shared object 7, or by nothing so that the page tree supplies it.
        const QByteArray direct = "/Resources << /Font << /F1 6 0 R >> >>";
        QTest::newRow("plain") << text << direct << false << false << true;
        // Both q operators stay open and the scale remains in force at the end of the stream.
        // Decorations written after it would be halved and shifted if the old state were not
        // closed off first.
        QTest::newRow("two q left open, scaled") << "q 0.5 0 0 0.5 0 0 cm q 1 0 0 1 10 10 cm " + text << direct << false
                                                 << false << true;
        // Here the change of matrix stands outside any q, so the content has to be enclosed in a
        // pair of its own to undo it.
        QTest::newRow("moved without q") << "1 0 0 1 150 -200 cm " + text << direct << false << false << true;
        // Both pages use object 7. Adding the decorations' forms to it would change the second
        // page, so the first page needs resources of its own.
        QTest::newRow("shared resources") << text << QByteArray("/Resources 7 0 R") << false << false << true;
        QTest::newRow("inherited resources") << text << QByteArray() << true << false << true;
        // The text object is ended before the decorations that follow it.
        QTest::newRow("ends inside a text object") << QByteArray("BT /F1 24 Tf 100 400 Td (Body) Tj") << direct << false << false
                                                   << true;
        // Drawing an image changes the content itself, so the old stream is not expected to
        // survive in this row.
        QTest::newRow("edited as well") << text << direct << false << true << false;
    }

    void decorationsAroundContent() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, resources);
        QFETCH(bool, pagesResources);
        QFETCH(bool, edited);
        QFETCH(bool, kept);
        const QByteArray second = "BT /F1 24 Tf 100 400 Td (Second) Tj ET";
        // Again the position in the list is the object number: 3 and 4 are the pages, 5 the first
        // page's content, 6 the font, 7 the shared resources and 8 the second page's content. The
        // checks after saving look for object 5 by that number.
        QList<QByteArray> objects;
        objects << "<< /Type /Catalog /Pages 2 0 R >>";
        objects << QByteArray("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 ") +
                       (pagesResources ? "/Resources 7 0 R " : "") + ">>";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents [5 0 R] >>";
        objects << QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                       (pagesResources ? "" : "/Resources 7 0 R ") + "/Contents 8 0 R >>";
        objects << "<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream";
        objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
        objects << "<< /Font << /F1 6 0 R >> >>";
        objects << "<< /Length " + QByteArray::number(second.size()) + " >>\nstream\n" + second + "\nendstream";
        const QString path = dir_.filePath("around.pdf"), saved = dir_.filePath("around-out.pdf");
        {
            // The inner block closes the file, so its bytes have been written out before the tools
            // and the program read it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(PdfFromObjects(objects));
        }
        const QRectF bodyBefore = WordBox(path, 1, "Body");
        QVERIFY(!bodyBefore.isEmpty());

        QTabPage::SetDecorationDialogRunner(&dialogs_);
        {
            QTabPage tab(nullptr, false, false, 72);
            QCOMPARE(tab.OpenFile(path, QString()), 0);
            tab.Document()->SetFontList(&fonts_);
            dialogs_.pages = {0};
            dialogs_.definition = Definition();
            dialogs_.definition.footerCenter = "Page <<1 of n>>";
            QVERIFY(tab.AddHeaderFooter(false, {}, nullptr));
            // A new set of options clears what another test left in the shared script.
            dialogs_.watermark = WatermarkOptions();
            dialogs_.watermark.text = "DRAFT";
            dialogs_.watermark.fontName = "Liberation Sans";
            dialogs_.watermark.fontSize = 48;
            dialogs_.watermark.background = true;
            tab.AddWatermark();
            if (edited) {
                QImage red(4, 4, QImage::Format_ARGB32);
                red.fill(Qt::red);
                // The image is put on the page besides the decorations, which turns the case into
                // a page edited for another reason.
                static_cast<DocPageBase*>(tab.Document()->GetPageWidget(0))->DrawImageOnPage(red, QRectF());
            }
            QVERIFY(tab.Save(saved, nullptr, false));
        }
        int rc = 0;
        const QString check = RunTool("qpdf", {"--check", saved}, &rc);
        QVERIFY2(rc == 0, qPrintable(check));
        {
            std::unique_ptr<CPDF_Document> out(CPDFDocumentFromFPDFDocument(FPDF_LoadDocument(saved.toUtf8(), "")));
            QVERIFY(out);
            const QList<int> streams = ContentStreamNumbers(out.get(), 0);
            // The writer keeps object numbers: the old stream is still object 5 when it is kept.
            QVERIFY2(streams.contains(5) == kept, qPrintable(QString::number(streams.size())));
            if (kept) {
                // Before the watermark's dialog the footer was committed: watermark, q, the old
                // content, the footer after a Q.
                QCOMPARE(streams.size(), 4);
                // The four streams are the watermark behind the page, the opening q, the old
                // content and the footer with its closing Q, so the old content has index 2. Its
                // bytes must equal the body, including operators it leaves open.
                QCOMPARE(streams[2], 5);
                QCOMPARE(StreamBytes(out->GetIndirectObject(5)->AsStream()), body);
            }
            // The other page keeps its resources as they were.
            const CPDF_Dictionary* other = out->GetPage(1);
            // GetDictBy does not look into the page tree, so for inherited resources the parent is
            // asked. An XObject entry there would mean that the decorations were written into the
            // shared dictionary.
            const CPDF_Dictionary* otherResources = other->GetDictBy("Resources");
            if (!otherResources)
                otherResources = out->GetPage(1)->GetDictBy("Parent")->GetDictBy("Resources");
            QVERIFY(otherResources && !otherResources->KeyExist("XObject"));
        }
        // The decorations stand where they belong, the body where it stood.
        const QRectF footer = WordBox(saved, 1, "Page");
        // 306 is half the page width of 612. The footer must lie in the bottom strip, between 740
        // and the page's edge at 792, whatever matrix the content left behind.
        QVERIFY2(footer.top() > 740 && footer.bottom() < 792 && std::abs(footer.center().x() - 306) < 20,
                 qPrintable(QString("%1 %2").arg(footer.center().x()).arg(footer.top())));
        const QRectF draft = WordBox(saved, 1, "DRAFT");
        // The watermark belongs in the middle, at 306 by 396. The wide tolerance allows for the
        // word's box not matching its letters exactly.
        QVERIFY2(std::abs(draft.center().x() - 306) < 40 && std::abs(draft.center().y() - 396) < 40,
                 qPrintable(QString("%1 %2").arg(draft.center().x()).arg(draft.center().y())));
        const QRectF bodyAfter = WordBox(saved, 1, "Body");
        QVERIFY(std::abs(bodyAfter.left() - bodyBefore.left()) < 0.5 && std::abs(bodyAfter.top() - bodyBefore.top()) < 0.5);
        QVERIFY(!PageText(saved, 2).contains("DRAFT") && !PageText(saved, 2).contains("Page"));

        // As an update of the file: the old bytes stay in front, the footer is read and found again.
        const QString update = dir_.filePath("around-update.pdf");
        {
            QTabPage tab(nullptr, false, false, 72);
            QCOMPARE(tab.OpenFile(path, QString()), 0);
            tab.Document()->SetFontList(&fonts_);
            // The page selection from above is still in force; only the definition is set again,
            // and this time there is no watermark.
            dialogs_.definition = Definition();
            dialogs_.definition.footerCenter = "Page <<1 of n>>";
            QVERIFY(tab.AddHeaderFooter(false, {}, nullptr));
            QVERIFY(tab.Save(update, nullptr, true));
        }
        // An update may only append, so the old file must be found byte for byte at the start of
        // the new one.
        QVERIFY(ReadFile(update).startsWith(ReadFile(path)));
        // The tool has to run on the left of &&, because rc is filled by that call and read on the
        // right.
        QVERIFY(RunTool("qpdf", {"--check", update}, &rc).size() > 0 && rc == 0);
        QVERIFY(PageText(update, 1).contains("Page 1 of 2") && PageText(update, 1).contains("Body"));
        {
            QTabPage tab(nullptr, false, false, 72);
            QCOMPARE(tab.OpenFile(update, QString()), 0);
            auto found = std::make_shared<HeaderFooterEntries>();
            tab.Document()->CollectHeaderFooterEntries(found);
            QCOMPARE(found->size(), 1);
        }

        // Reopened: both are found; the watermark goes and the rest stays.
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(saved, QString()), 0);
        tab.Document()->SetFontList(&fonts_);
        auto entries = std::make_shared<HeaderFooterEntries>();
        tab.Document()->CollectHeaderFooterEntries(entries);
        QCOMPARE(entries->size(), 1);
        QCOMPARE(entries->first().pages, QList<int>{0});
        QCOMPARE(KeysOfKind(tab.Document(), 2).size(), 1);
        // Deleting uses the scripted page list, still holding page 0. The footer shares the page,
        // so the checks after the save show that only the watermark was taken out.
        QVERIFY(tab.DeletePageDecorations(2));
        const QString again = dir_.filePath("around-again.pdf");
        QVERIFY(tab.Save(again, nullptr, false));
        QVERIFY(RunTool("qpdf", {"--check", again}, &rc).size() > 0 && rc == 0);
        QVERIFY(!PageText(again, 1).contains("DRAFT"));
        QVERIFY(PageText(again, 1).contains("Page 1 of 2") && PageText(again, 1).contains("Body"));
        QTabPage::SetDecorationDialogRunner(nullptr);
    }

    void previewPieces() {
        // The size is the page in points times the scale: 595 x 2 = 1190 and 842 x 2 = 1684.
        QCOMPARE(PreviewUpdater::ImageSize(595, 842, 2), QSize(1190, 1684));
        QCOMPARE(PreviewUpdater::ImageSize(595, 842, 5), QSize(2975, 4210));
        // The picture is fitted to the narrower direction and centred: 200 x 100 grows by 1.5 to
        // 300 x 150, which leaves (300 - 150) / 2 = 75 above and below.
        QCOMPARE(ResizablePreviewWidget::ImageRect(QSize(200, 100), QSize(300, 300)), QRect(0, 75, 300, 150));
        // A source taken from a file is invalid when the path is a folder, missing or empty. When
        // no file is used the path does not matter, and only the last argument can make the source
        // invalid.
        QVERIFY(IsDecorationSourceInvalid(true, dir_.path(), false));
        QVERIFY(IsDecorationSourceInvalid(true, dir_.filePath("nothing.pdf"), false));
        QVERIFY(IsDecorationSourceInvalid(true, QString(), false));
        QVERIFY(!IsDecorationSourceInvalid(false, QString(), false));
        QVERIFY(IsDecorationSourceInvalid(false, QString(), true));
        PreviewUpdater pacing(nullptr, 2);
        QList<int> delays;
        // The delay only grows and is at least 100: 30 gives 100, 250 gives 250, and the later 120
        // leaves it at 250.
        for (int ms : {30, 250, 120}) {
            pacing.RaiseDelay(ms);
            delays << pacing.GetDelay();
        }
        QCOMPARE(delays, (QList<int>{100, 250, 250}));
        // Page 1 is shown and page 4 is queued, so a delayed update is current only for page 4.
        // Even one for the page now shown is stale, since it would overtake the page asked for.
        pacing.SetShownPage(1);
        pacing.SetQueuedPage(4);
        QVERIFY(!pacing.IsDelayedUpdateStale(4));
        QVERIFY(pacing.IsDelayedUpdateStale(5));
        QVERIFY(pacing.IsDelayedUpdateStale(1));
    }

    // The preview shows the typed footer on a copy: its pixels change there, the document does
    // not, and a dialog cancelled leaves the saved file byte for byte as a save without it.
    void previewOnCopy() {
        const QString path = dir_.filePath("preview.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(12)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        tab.Document()->SetFontList(&fonts_);
        // The first save completes the document (its information dictionary); the second is the
        // one compared.
        QVERIFY(tab.Save(dir_.filePath("preview-first.pdf"), nullptr, false));
        const QString plain = dir_.filePath("preview-plain.pdf");
        QVERIFY(tab.Save(plain, nullptr, false));
        QImage before, after;
        {
            HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
            PreviewUpdater* updater = dialog.Preview()->Updater();
            QCOMPARE(updater->PageCount(), 12);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Preview()->Picture()->Image().isNull(), 60000);
            before = dialog.Preview()->Picture()->Image();
            // A page of 612 x 792 points drawn at two pixels a point gives 1224 x 1584.
            QCOMPARE(before.size(), QSize(1224, 1584));
            dialog.Box(4)->setPlainText(QStringLiteral("<<1 of n>>"));
            // Typing may have started a render already, and a normal request during a render
            // starts nothing. Waiting for it to end makes sure the following update is accepted.
            QTRY_VERIFY_WITH_TIMEOUT(!updater->IsRendering(), 60000);
            dialog.Preview()->Update(false);
            QTRY_VERIFY_WITH_TIMEOUT(dialog.Preview()->Picture()->Image() != before, 60000);
            after = dialog.Preview()->Picture()->Image();
            // A render running: a normal request starts nothing, a forced one takes over.
            updater->StartRender(0, true);
            const int last = updater->LastUpdatedPage();
            updater->StartRender(3, false);
            QCOMPARE(updater->LastUpdatedPage(), last);
            updater->StartRender(3, true);
            QCOMPARE(updater->LastUpdatedPage(), 3);
            dialog.reject();
        }
        // Only the footer band changed.
        int changedTop = 0, changedBottom = 0;
        // Every second pixel in each direction is compared, which is enough to find text. The
        // footer band is the last 2 x 72 = 144 rows, one inch of the page at two pixels a point; a
        // change above it counts as wrong.
        for (int y = 0; y < before.height(); y += 2)
            for (int x = 0; x < before.width(); x += 2)
                if (before.pixel(x, y) != after.pixel(x, y))
                    (y > before.height() - 2 * 72 ? changedBottom : changedTop)++;
        QVERIFY(changedBottom > 0);
        QCOMPARE(changedTop, 0);
        QVERIFY(!tab.IsModified(false));
        QVERIFY(!tab.HasPageDecorations(1));
        const QString afterCancel = dir_.filePath("preview-cancelled.pdf");
        QVERIFY(tab.Save(afterCancel, nullptr, false));
        // Every save writes a new file identifier; the rest is the same byte for byte.
        QCOMPARE(WithoutFileId(ReadFile(afterCancel)), WithoutFileId(ReadFile(plain)));
    }

    // Each preview dialog opened and destroyed 50 times with renders in flight, the preview page
    // moving every 10 ms and text typed meanwhile (also run under the sanitizers).
    void previewStress() {
        const QString path = dir_.filePath("stress.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(12)));
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        tab.Document()->SetFontList(&fonts_);
        auto exercise = [](QDialog& dialog, PreviewPane* preview, QTextEdit* text, int round) {
            dialog.show();
            for (int step = 0; step < 4; ++step) {
                // The page number stays within 1 to 12 and moves on with each step: round 0 visits
                // 1, 2, 3, 4 and round 11 visits 12, 1, 2, 3.
                preview->PageBox()->setValue(1 + (round + step) % 12);
                if (text)
                    QTest::keyClicks(text, QStringLiteral("x"));
                preview->Schedule();
                // Forced and unforced updates alternate, and the short wait lets events run so
                // that results arrive between the steps.
                preview->Update(step % 2 == 0);
                QTest::qWait(10);
            }
        };
        for (int round = 0; round < 50; ++round) {
            {
                // Each dialog lives in a block of its own, so it is destroyed directly after its
                // last step, while a render may still be running.
                HeaderAndFooterDlg dialog(nullptr, tab.Document(), false, nullptr);
                exercise(dialog, dialog.Preview(), dialog.Box(4), round);
            }
            {
                WatermarkDlg dialog(nullptr, tab.Document());
                dialog.SetText(QStringLiteral("DRAFT"));
                exercise(dialog, dialog.Preview(), dialog.findChild<QTextEdit*>("textEdit_text"), round);
            }
            {
                BackgroundDlg dialog(nullptr, tab.Document());
                // The background dialog has no text box, so null is passed and the typing is
                // skipped.
                exercise(dialog, dialog.Preview(), nullptr, round);
            }
        }
        // After all these renders the document itself must be unmodified and without decorations.
        QVERIFY(!tab.IsModified(false));
        QVERIFY(!tab.HasPageDecorations(1) && !tab.HasPageDecorations(2) && !tab.HasPageDecorations(3));
    }

    // Bates numbers run on over A (pages 1-3), B (both pages) and C (page 2); a document that may
    // not be changed is named before anything is saved and keeps its numbers; with the close
    // option exactly the listed tabs go, and a failed save leaves its tab open and modified.
    void batchJob_data() {
        QTest::addColumn<bool>("restrictB");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<bool>("unreadableB");
        // B open before the job, its folder replaced by a file once the job has started: even
        // for root, nothing can be written there.
        QTest::addColumn<bool>("folderGoneB");
        QTest::newRow("plain") << false << false << false << false;
        QTest::newRow("B restricted") << true << false << false << false;
        QTest::newRow("save and close") << false << true << false << false;
        QTest::newRow("B unreadable") << false << false << true << false;
        QTest::newRow("save and close, B's folder gone") << false << true << false << true;
    }
    void batchJob() {
        QFETCH(bool, restrictB);
        QFETCH(bool, closeAfter);
        QFETCH(bool, unreadableB);
        QFETCH(bool, folderGoneB);
        const QString folderB = folderGoneB ? dir_.filePath("folderB") : dir_.path();
        QVERIFY(QDir().mkpath(folderB));
        const QString a = dir_.filePath("A.pdf"), b = folderB + "/B.pdf", c = dir_.filePath("C.pdf");
        QVERIFY(WriteFixturePdf(a, NumberedPages(3)));
        // An untouched copy of B is kept beside it. It is the source for the restricted and the
        // normal variant and later the reference for a file that must not have changed.
        QVERIFY(WriteFixturePdf(b + ".plain", NumberedPages(2)));
        // QFile::copy refuses to overwrite, so the B left by the previous row has to go first.
        QFile::remove(b);
        if (restrictB) {
            int rc = 0;
            // The empty user password lets the file open without asking, while --modify=none
            // forbids changes to it.
            RunTool("qpdf", {"--encrypt", "", "owner", "256", "--modify=none", "--", b + ".plain", b}, &rc);
            QCOMPARE(rc, 0);
        } else if (unreadableB) {
            QVERIFY(WriteFile(b, "not a PDF file"));
        } else {
            QVERIFY(QFile::copy(b + ".plain", b));
        }
        QVERIFY(WriteFixturePdf(c, NumberedPages(2)));
        QTabPage::SetDecorationDialogRunner(&dialogs_);
        dialogs_.definition = Definition();
        dialogs_.definition.footerRight = "<<Bates Number#6#1>>";
        QDocTab tabs(nullptr, nullptr);
        tabs.SetFontList(&fonts_);
        // An unrelated document stays open throughout.
        const QString other = dir_.filePath("other.pdf");
        QVERIFY(WriteFixturePdf(other, NumberedPages(1)));
        // This tab takes index 0, so the tabs of the job start at 1.
        QCOMPARE(tabs.OpenDocument(other, QString(), QString()), 0);
        if (folderGoneB)
            QCOMPARE(tabs.OpenDocument(b, QString(), QString()), 0);
        const QString movedB = folderB + ".moved";
        bool folderReplaced = false;
        QList<int> closed;
        // The tab widget only asks for a tab to be closed; the handler plays the part of the
        // window around it and removes the tab.
        connect(&tabs, &QDocTab::closeRequested, this, [&](int index, bool) {
            closed << index;
            tabs.removeTab(index);
        });
        QStringList named;
        HeaderFooterBatchJob::Prompts prompts;
        // The job calls this to learn its files, so the code in it runs after the job has started
        // but before its files are processed. That is the moment when B's folder is replaced by a
        // file of the same name.
        prompts.chooseFiles = [&](QWidget*, const QList<QPair<QString, int>>&, const QString&, int,
                                  QList<BatchFile>& files, bool& close) {
            files = {{a, "1-3"}, {b, "1-2"}, {c, "2"}};
            close = closeAfter;
            if (folderGoneB)
                folderReplaced = QDir().rename(folderB, movedB) && WriteFile(folderB, "a file, not a folder");
            return true;
        };
        // Returning true lets the job go on without the documents named in the text.
        prompts.leftOut = [&](QWidget*, const QString& text, bool) {
            named << text;
            return true;
        };
        prompts.saveFailed = [&](QWidget*, const QString& text) { named << text; };
        HeaderFooterBatchJob job(&tabs, prompts);
        // The job has done its work by the time its constructor returns. The steps are the listed
        // pages, 3 + 2 + 1 = 6, and with closing one more for each of the three files, 9. B's
        // pages are counted even when it cannot be used.
        QCOMPARE(job.ProgressMaximum(), closeAfter ? 9 : 6);
        // Uninstalled here, before the branches below that return early.
        QTabPage::SetDecorationDialogRunner(nullptr);
        if (folderGoneB) {
            QVERIFY(folderReplaced);
            // Named once; A and C saved and closed; B's tab stays, modified, its file as it was.
            QCOMPARE(named.size(), 1);
            QVERIFY2(named[0].contains("Can't save") && named[0].contains("B.pdf"), qPrintable(named[0]));
            // Only the unrelated document and B remain. B was opened before the job and keeps
            // index 1.
            QCOMPARE(tabs.count(), 2);
            QTabPage* left = tabs.PageAt(1);
            QCOMPARE(left->GetFilePath(), b);
            QVERIFY(left->IsModified(false));
            QVERIFY(PageText(a, 3).contains("000003"));
            QVERIFY(PageText(c, 2).contains("000006"));
            // The saving failed, so B's file must equal the untouched copy. Both moved along with
            // the renamed folder.
            QCOMPARE(ReadFile(movedB + "/B.pdf"), ReadFile(movedB + "/B.pdf.plain"));
            // With the folder back, the tab saves its numbers.
            QVERIFY(QFile::remove(folderB) && QDir().rename(movedB, folderB));
            QVERIFY(left->Save(b, nullptr, false));
            QVERIFY(PageText(b, 1).contains("000004"));
            QVERIFY(PageText(b, 2).contains("000005"));
            QDir(folderB).removeRecursively();
            return;
        }
        if (restrictB || unreadableB) {
            QCOMPARE(named.size(), 1);
            QVERIFY2(named[0].contains("B.pdf"), qPrintable(named[0]));
        } else {
            QVERIFY(named.isEmpty());
        }
        if (unreadableB) {
            // B got no tab and keeps no numbers: C's page 2 follows A directly.
            QCOMPARE(tabs.count(), 3);
            // Without B the tabs are the unrelated document, A and C, so C has index 2. Its number
            // is 000004, directly after A's three pages.
            QVERIFY(tabs.PageAt(2)->Save(dir_.filePath("batch-c.pdf"), nullptr, false));
            QVERIFY(PageText(dir_.filePath("batch-c.pdf"), 2).contains("000004"));
            return;
        }
        if (closeAfter) {
            QCOMPARE(tabs.count(), 1);
            QCOMPARE(tabs.PageAt(0)->GetFilePath(), other);
            QVERIFY(PageText(a, 3).contains("000003"));
            QVERIFY(PageText(b, 1).contains("000004"));
            QVERIFY(PageText(c, 2).contains("000006"));
            // C was listed with page 2 only, so its first page must carry no number.
            QVERIFY(!PageText(c, 1).contains("0000"));
            return;
        }
        QCOMPARE(tabs.count(), 4);
        QVERIFY(closed.isEmpty());
        // The star marks a modified tab. The != works as an exclusive or: A and C must have the
        // star, and a restricted B at index 2 must not.
        for (int i = 1; i < 4; ++i)
            QVERIFY(tabs.tabText(i).startsWith('*') != (restrictB && i == 2));
        // Saved from the tabs, the numbers read: C's page 2 shows 000006 either way.
        for (int i = 1; i < 4; ++i)
            QVERIFY(tabs.PageAt(i)->Save(dir_.filePath(QString("batch%1.pdf").arg(i)), nullptr, false) ||
                    (restrictB && i == 2));
        QVERIFY(PageText(dir_.filePath("batch1.pdf"), 1).contains("000001"));
        // C's number is the same with a restricted B, because B's two pages keep 000004 and 000005
        // reserved.
        QVERIFY(PageText(dir_.filePath("batch3.pdf"), 2).contains("000006"));
        if (!restrictB)
            QVERIFY(PageText(dir_.filePath("batch2.pdf"), 2).contains("000005"));
    }

    // A cancelled dialog changes nothing.
    void cancelledDialogLeavesDocument() {
        const QString path = dir_.filePath("cancel.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(2)));
        QTabPage::SetDecorationDialogRunner(&dialogs_);
        QTabPage tab(nullptr, false, false, 72);
        QCOMPARE(tab.OpenFile(path, QString()), 0);
        dialogs_.accept = false;
        // The script still hands over a header text and only the return value says no, so a tab
        // that ignored the refusal would change the document.
        dialogs_.definition = Definition();
        dialogs_.definition.headerLeft = "X";
        QVERIFY(!tab.AddHeaderFooter(false, {}, nullptr));
        tab.AddWatermark();
        tab.AddBackground();
        QVERIFY(!tab.Document()->IsModified(false));
        QVERIFY(!tab.HasPageDecorations(1));
        // The script is shared by the whole class, so it is set back to accepting.
        dialogs_.accept = true;
        QTabPage::SetDecorationDialogRunner(nullptr);
    }
};

// The macro creates the QApplication that the widgets need. The class with Q_OBJECT is defined in
// a source file, so its generated code has to be included after it.
QTEST_MAIN(TestDecorationDialogs)
#include "tst_decorationdialogs.moc"
