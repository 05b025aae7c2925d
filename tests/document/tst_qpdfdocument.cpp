// The document controller: opening and load codes, the security record, the registry, page
// widgets and ids, layout, zoom, navigation, history, search, engine callbacks, forwarders.
#include <QFocusEvent>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QMessageBox>
#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QRegularExpression>

#include "app/fonts/sysfontlist.h"
#include "app/widgets/qpageruler.h"
#include "engine/parser/cpdf_array.h"

#include "app/settings/globalsettings.h"
#include "controllerfixtures.h"
#include "document/enginecallbacks.h"
#include "document/pagewidget.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/doc/resourceregistry.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "productpage.h"
#include "tests/rendercompare.h"
#include "tests/support/testfiles.h"

namespace {

// Answers the next modal message box with the button of the given role.
// The records the engine calls the controller through.
EngineCallbackRecords Records(QPDFDocument* controller) {
    // Filled for the given controller, so that a test can call the function pointers the way the
    // engine does, with the address of the record itself as the first argument.
    EngineCallbackRecords records;
    FillEngineCallbackRecords(records, controller);
    return records;
}

// Only reinterprets the pointer, both types being 16-bit units. Nothing is copied, so the text
// must live as long as the call; the tests pass literals.
FPDF_WIDESTRING W(const char16_t* text) {
    return reinterpret_cast<FPDF_WIDESTRING>(text);
}

// Call it before the code that opens the box: a modal box runs its own event loop, and the timer
// set here fires inside it. Each call answers one box, so every expected box needs its own call.
void AnswerNextBox(QMessageBox::StandardButton button, QString* seenText = nullptr) {
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                // The text is taken before the click, since the box may be gone once its loop has
                // ended.
                if (seenText)
                    *seenText = box->text() + "|" + box->informativeText();
                // A box without the wanted button is closed all the same; otherwise its loop would
                // never end and the test would hang.
                box->button(button) ? box->button(button)->click() : box->done(0);
                return;
            }
        }
        // No visible box yet, so look again on the next turn of the event loop. An unanswered call
        // stays armed and takes whichever box comes later.
        AnswerNextBox(button, seenText);
    });
}

}  // namespace

// The tests share only the scratch folder, the ten-page base file and the process-wide engine,
// registry and page factory. Each makes its own View, so that zoom, layout and history start
// fresh.
class TestQPDFDocument : public QObject {
    Q_OBJECT
    ScratchFolder dir;
    QString base;  // 10 pages
    // Returns an empty string on success, so that callers can check isEmpty(). Exit code 3 means
    // qpdf wrote the file but had warnings, which the hand-made fixtures may cause.
    QString Qpdf(const QStringList& args) {
        int code = 0;
        RunTool("qpdf", args, &code);
        return code == 0 || code == 3 ? QString() : QString("qpdf failed");
    }

    // A controller inside a shown scroll area, as the window holds it. setWidget hands the
    // controller to the area, so doc is a plain pointer that dies with the View. At 72 dpi zoom
    // 1.0 makes a point a pixel, which lets the tests write geometry in page units.
    struct View {
        TestScrollArea area;
        QPDFDocument* doc;
        explicit View(QSize size = QSize(800, 600), int dpi = 72) {
            area.resize(size);
            doc = new QPDFDocument(nullptr, false, false, dpi);
            doc->SetScrollArea(&area);
            area.setWidget(doc);
            area.show();
        }
    };

private slots:
    // The page factory and the glyph outliner are installed before any controller exists. The base
    // file has ten pages of 612 x 792 points, the numbers most expectations below are worked out
    // from.
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        base = dir.Path("ten.pdf");
        QVERIFY(WriteFixturePdf(base, NumberedPages(10)));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Pins the names and the order of the controller's own signals; adding, removing or moving one
    // in the class means changing this list as well.
    void signalOrder() {
        const QStringList expected{"rotatePageLeft", "rotatePageRight", "rotatePage180", "JSPrintLn",
                                   "JSConsoleClear", "JSConsoleShow", "JSConsoleHide", "JSCloseDoc",
                                   "act_addBookmark", "changePage", "changeShapes", "changeSign",
                                   "changeSettings", "saveAsFileName", "openURL", "openRemoteDocument", "moveDoc", "runAction",
                                   "goToPage", "runDest", "showSignatureDialog", "showObjectInspector",
                                   "signalCut", "signalCopy", "signalPaste", "showCropDialog", "gotoNextSpace",
                                   "executeNamedAction", "docPrint", "showStatusBarMessage", "openAttachFile",
                                   "showRTFEditor", "setPageRotations", "blockWheelEvent", "updateProgress",
                                   "searchResultShown"};
        const QMetaObject& mo = QPDFDocument::staticMetaObject;
        QStringList signals_;
        // methodOffset() skips the methods inherited from the base classes. The meta-object lists
        // signals in the order of their declaration.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                signals_ << QString::fromLatin1(mo.method(i).name());
        QCOMPARE(signals_, expected);
    }

    // Two files that cannot be opened plus five rows for each of four ciphers, 22 in all. The
    // codes are 0 for opened, 2 for a missing file, 3 for one that is no PDF and 4 for a wrong or
    // missing password.
    void loadCodes_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fullAccess");
        QFile garbage(dir.Path("garbage.pdf"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4000, 'x'));
        garbage.close();
        // For rows with a code other than 0 the last column is not looked at, since loadCodes
        // returns before it.
        QTest::newRow("missing") << dir.Path("nothing.pdf") << "" << 2 << true;
        QTest::newRow("garbage") << dir.Path("garbage.pdf") << "" << 3 << true;
        const QList<QPair<QString, QStringList>> ciphers{
            {"rc4-40", {"40"}}, {"rc4-128", {"128", "--use-aes=n"}}, {"aes-128", {"128", "--use-aes=y"}},
            {"aes-256", {"256"}}};
        for (const auto& c : ciphers) {
            const QString out = dir.Path(c.first + ".pdf");
            // qpdf wants the user password, the owner password and the key length in this order
            // straight after --encrypt, then the options up to "--", then input and output.
            QStringList args{"--allow-weak-crypto", "--encrypt", "user", "owner"};
            args << c.second.first();
            // The option is spelled differently for 40-bit keys. The 256-bit file gets no
            // restriction, and its user row still expects no full access: that flag depends on the
            // password, not on the permission bits.
            if (c.first == "rc4-40")
                args << "--modify=n";
            else if (c.first != "aes-256")
                args << "--modify=none";
            args << c.second.mid(1) << "--" << base << out;
            QVERIFY(Qpdf(args).isEmpty());
            QTest::newRow(qPrintable(c.first + " empty")) << out << "" << 4 << false;
            QTest::newRow(qPrintable(c.first + " wrong")) << out << "nope" << 4 << false;
            QTest::newRow(qPrintable(c.first + " user")) << out << "user" << 0 << false;
            QTest::newRow(qPrintable(c.first + " owner")) << out << "owner" << 0 << true;
            // One password for both: opened as user password, it gives owner rights too.
            const QString same = dir.Path(c.first + "-same.pdf");
            // The pattern matches whole arguments only, so a path that contains one of the two
            // words stays as it is.
            args.replaceInStrings(QRegularExpression("^(user|owner)$"), "same");
            args.last() = same;
            QVERIFY(Qpdf(args).isEmpty());
            QTest::newRow(qPrintable(c.first + " same")) << same << "same" << 0 << true;
        }
    }
    void loadCodes() {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(bool, fullAccess);
        View v;
        // Sets mode 0 before loading, so that the mode found afterwards is the work of the load.
        v.doc->SetEditMode(0, true);
        QCOMPARE(v.doc->LoadPDF(file, password), code);
        // A failed load leaves the controller empty, with no pages and no engine document.
        if (code != 0) {
            QCOMPARE(v.doc->PageCount(), 0);
            QVERIFY(!v.doc->GetCPDFDocument());
            return;
        }
        QCOMPARE(v.doc->PageCount(), 10);
        QCOMPARE(v.doc->GetSecurity().fullAccess, fullAccess);
        // Each password is kept in the slot it opened. "user" fills the user slot only and "owner"
        // the owner slot only, while one password for both fills the two.
        QCOMPARE(v.doc->GetSecurity().userPassword, password == "owner" ? QString() : password);
        QCOMPARE(v.doc->GetSecurity().ownerPassword, fullAccess ? password : QString());
        QCOMPARE(v.doc->GetSecurity().handlerKind, 1);
        // Without full access the load moves the controller from mode 0 to mode 5.
        QCOMPARE(v.doc->GetEditMode(), fullAccess ? 0 : 5);
    }

    // The same locked file is opened twice in one controller. The user password, without the right
    // to modify, leaves the registry empty for the document; the owner password registers both
    // form fonts.
    void userPasswordRegistersNoFontsWithoutModify() {
        const QString withForm = dir.Path("dr.pdf");
        QVERIFY(WriteFixturePdf(withForm, NumberedPages(1),
                                "/AcroForm << /Fields [] /DR << /Font << /Helv 3 0 R /ZaDb 3 0 R >> >> >>"));
        const QString locked = dir.Path("dr-locked.pdf");
        QVERIFY(Qpdf({"--encrypt", "user", "owner", "256", "--modify=none", "--", withForm, locked}).isEmpty());
        View v;
        QCOMPARE(v.doc->LoadPDF(locked, "user"), 0);
        auto* registry = CPDFResourceRegistry::Instance();
        QVERIFY(registry->ResourceKeys(v.doc->GetCPDFDocument()).isEmpty());
        QCOMPARE(v.doc->LoadPDF(locked, "owner"), 0);
        QCOMPARE(registry->ResourceKeys(v.doc->GetCPDFDocument()), QStringList({"Helv", "ZaDb"}));
        QCOMPARE(registry->Controller(v.doc->GetCPDFDocument()), v.doc);
    }

    // Checks the flags against the permission bits of the PDF standard in both directions, from
    // the number to the flags and back.
    void permissionTable() {
        DocSecurityInfo info;
        // The low twelve bits of -3884 are 0x0D4, that is 4 + 16 + 64 + 128. 4 is print and 16 is
        // copy, while 64 and 128 belong to no flag, so the other six flags must come out false.
        info.permissions = -3884;
        DocumentPermissions::FromFlags(info);
        QVERIFY(info.print && info.copy);
        QVERIFY(!info.modify && !info.annotate && !info.fillForms && !info.accessibility && !info.assemble &&
                !info.printHighQuality);
        DocSecurityInfo defaults;
        DocumentPermissions::FromFlags(defaults);
        DocumentPermissions::ToFlags(defaults);
        // All eight flags set and the reserved bits left out: 4 + 8 + 16 + 32 + 256 + 512 + 1024 +
        // 2048 = 3900.
        QCOMPARE(defaults.permissions, 3900);
    }

    // The field carries a lock on all fields but no value. The lock entry alone takes away
    // annotating and filling, while printing stays allowed.
    void signatureLockClearsAnnotateAndFill() {
        const QString file = dir.Path("siglock.pdf");
        QVERIFY(WriteFixturePdf(file, NumberedPages(1), "/AcroForm << /Fields [1000 0 R] >>",
                                {"<< /FT /Sig /T (sig) /Lock << /Type /SigFieldLock /Action /All >> >>"}));
        View v;
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QVERIFY(!v.doc->GetSecurity().annotate);
        QVERIFY(!v.doc->GetSecurity().fillForms);
        QVERIFY(v.doc->GetSecurity().print);
    }

    // An XFA entry makes the form static; /NeedsRendering true in the catalog makes it dynamic. An
    // empty XFA array is enough for both.
    void xfaTypes() {
        const QString dynamicXfa = dir.Path("dyn.pdf"), staticXfa = dir.Path("static.pdf");
        QVERIFY(WriteFixturePdf(dynamicXfa, NumberedPages(1), "/NeedsRendering true /AcroForm << /XFA [] >>"));
        QVERIFY(WriteFixturePdf(staticXfa, NumberedPages(1), "/AcroForm << /XFA [] >>"));
        View v;
        v.doc->SetEditMode(0, true);
        QCOMPARE(v.doc->LoadPDF(staticXfa, ""), 0);
        QVERIFY(v.doc->IsStaticXFA());
        QCOMPARE(v.doc->GetEditMode(), 0);
        QCOMPARE(v.doc->LoadPDF(dynamicXfa, ""), 0);
        QVERIFY(v.doc->IsDynamicXFA());
        QCOMPARE(v.doc->GetEditMode(), 5);
        // A dynamic form stays in mode 5 when mode 2 is asked for, but mode 7 is let through.
        v.doc->SetEditMode(2);
        QCOMPARE(v.doc->GetEditMode(), 5);
        v.doc->SetEditMode(7);
        QCOMPARE(v.doc->GetEditMode(), 7);
    }

    void lazyPagesAndIds() {
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QCOMPARE(v.doc->PageCount(), 10);
        QCOMPARE(v.doc->CurrentPage(), 0);
        for (int i = 0; i < 10; ++i) {
            auto* page = Probed(v.doc->GetPageWidget(i));
            QVERIFY(page);
            // Opening parses the first six pages, 0 to 5; the other widgets exist but have read
            // nothing yet.
            QCOMPARE(page->HasParsedContent(), i <= 5);
        }
        auto* eight = Probed(v.doc->GetPageWidget(8));
        // Grabbing paints the widget, and painting is what makes a page read its content.
        eight->grab();
        QVERIFY(eight->HasParsedContent());
        // Ids are unique in the process: a second load gets new ones.
        QSet<int> ids;
        for (int i = 0; i < 10; ++i)
            ids.insert(v.doc->GetPageId(i));
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!ids.contains(v.doc->GetPageId(i)));
            // FindPageById is the inverse of GetPageId for the pages now loaded; the ids of the
            // earlier load must not come back, or a stored id could lead to a page of another
            // file.
            QCOMPARE(v.doc->FindPageById(v.doc->GetPageId(i)), i);
        }
        // Out of range each getter has its own answer: 0 for an id, -1 for a widget id and 1.0 for
        // a width, so a caller never divides by a width of zero here.
        QCOMPARE(v.doc->GetPageId(10), 0);
        QCOMPARE(v.doc->GetPageWidgetId(-1), -1);
        QCOMPARE(v.doc->PageWidth(99), 1.0);
    }

    // A long document makes widgets only for the pages near the view and reads the sizes of its
    // later pages after opening. A page made later sits
    // where the layout put it (pages of other sizes and turns included) and takes the zoom and
    // the settings the controller was given before it existed.
    void widgetsMadeOnFirstNeed() {
        const QString file = dir.Path("long.pdf");
        QVector<FixturePage> pages = NumberedPages(400);
        // Landscape pages at 3, 10, 17 and so on, turned pages at 5, 16, 27 and so on. Page 38
        // falls in both series and is landscape and turned.
        for (int i = 3; i < pages.size(); i += 7)
            pages[i].size = QSizeF(842, 595);
        for (int i = 5; i < pages.size(); i += 11)
            pages[i].rotate = 90;
        QVERIFY(WriteFixturePdf(file, pages));
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QCOMPARE(v.doc->PageCount(), 400);
        QVERIFY2(v.doc->findChildren<PageWidget*>().size() <= 12,
                 qPrintable(QString::number(v.doc->findChildren<PageWidget*>().size())));
        // The layout worked out by hand: every page starts where the slots above it end, a turned
        // page swaps its sides, and a widget is one pixel smaller than its slot.
        QVector<QRect> expected;
        int top = 0, widest = 0;
        for (const FixturePage& p : pages) {
            const QSize size = p.rotate == 90 ? p.size.transposed().toSize() : p.size.toSize();
            expected.append(QRect(0, top, size.width() - 1, size.height() - 1));
            top += size.height();
            widest = std::max(widest, size.width());
        }
        // Sizes past the first pages are read in the background, or at once when asked for.
        QCOMPARE(v.doc->PageWidth(395), 842.0);
        // Page 38 is 842 x 595 turned by 90 degrees, so its width is 595. Page 390 below is only
        // turned, so its height is the 612 of its unturned width.
        QCOMPARE(v.doc->PageWidth(38), 595.0);
        QCOMPARE(v.doc->PageHeight(390), 612.0);
        // The controller reaches its full size only when the sizes of all pages are known, so this
        // waits for them; the positions compared below depend on it.
        QTRY_COMPARE_WITH_TIMEOUT(v.doc->size(), QSize(widest, top), 60000);
        v.doc->GoToPage(390, false);
        QCOMPARE(v.doc->y(), -expected[390].y());
        for (int i : {389, 390, 391}) {
            QCOMPARE(v.doc->GetPageWidget(i)->geometry(), expected[i]);
            QVERIFY(v.doc->GetPageWidget(i)->isVisible());
        }
        // The jump to page 390 makes widgets around the target only, not for the pages passed
        // over.
        QVERIFY(v.doc->findChildren<PageWidget*>().size() <= 24);
        v.doc->GoToNextPage();
        QCOMPARE(v.doc->CurrentPage(), 391);
        // Zoom and facing layout reach pages made afterwards.
        v.doc->SetZoom(50);
        // Page 200 is in neither series: 612 x 792 at half size is a slot of 306 x 396, and the
        // widget is 305 x 395.
        QCOMPARE(v.doc->GetPageWidget(200)->geometry().size(), QSize(qRound(612 * 0.5) - 1, qRound(792 * 0.5) - 1));
        v.doc->SetFacingPages(true, false);
        QCOMPARE(v.doc->GetPageWidget(301)->x(), v.doc->GetPageWidget(300)->width() + 1);
        QCOMPARE(v.doc->GetPageWidget(301)->y(), v.doc->GetPageWidget(300)->y());
        // Making widgets late, reading sizes and changing the layout must not count as an edit.
        QVERIFY(!v.doc->IsModified(false));
    }

    // Opening a long form reads the widgets of the pages shown and no others; a page's widgets
    // are read when it is painted, and the whole form when it is asked for as a whole.
    void longFormReadsShownPagesOnly() {
        // Two objects per page, numbered from 1000: for page i the annotation array is 1000 + 2i
        // and its widget 1001 + 2i, while the page itself is object 10 + 2i. For page 40 that
        // makes 1080, 1081 and 90.
        const QString file = dir.Path("longform.pdf");
        const int count = 60;
        QVector<FixturePage> pages = NumberedPages(count);
        QList<QByteArray> objects;
        QByteArray fields;
        auto annotsObj = [](int i) { return 1000 + 2 * i; };
        for (int i = 0; i < count; ++i) {
            pages[i].extra = "/Annots " + QByteArray::number(annotsObj(i)) + " 0 R";
            objects << "[" + QByteArray::number(annotsObj(i) + 1) + " 0 R]";
            objects << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + QByteArray::number(i) +
                           ") /Rect [36 600 300 630] /P " + QByteArray::number(10 + 2 * i) + " 0 R >>";
            // Every other field is listed in /Fields; the rest are reached only from their page.
            if (i % 2 == 0)
                fields += QByteArray::number(annotsObj(i) + 1) + " 0 R ";
        }
        QVERIFY(WriteFixturePdf(file, pages, "/AcroForm << /Fields [" + fields + "] >>", objects));
        View v;
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QTRY_VERIFY_WITH_TIMEOUT(v.doc->PageHeight(count - 1) > 0, 60000);  // sizes read in the background too
        // Gives the background work time to run, so that a read it should not make would show in
        // the checks below.
        QTest::qWait(50);
        CPDF_Document* engineDoc = v.doc->GetCPDFDocument();
        // Looks only at objects already read. A lookup that loads the array would make the check
        // true by asking.
        auto annotsRead = [&](int i) { return engineDoc->GetLoadedObject(annotsObj(i)) != nullptr; };
        // Starts at page 6 because opening parses pages 0 to 5 anyway.
        for (int i = 6; i < count; ++i)
            QVERIFY2(!annotsRead(i), qPrintable(QString("page %1").arg(i)));
        QVERIFY(annotsRead(0));
        v.doc->GetPageWidget(40)->grab();
        QVERIFY(annotsRead(40));
        QVERIFY(!annotsRead(41));

        // The form handle is the engine's environment behind an opaque type; the form hangs below
        // its document object.
        auto* environment = reinterpret_cast<CPDFDoc_Environment*>(v.doc->GetFormHandle());
        CPDF_InterForm* form = environment->GetSDKDocument()->GetInterForm()->GetInterForm();
        // Asking the form for its count is what makes it read everything: the 30 fields listed in
        // /Fields and the 30 that only their pages name.
        QCOMPARE(form->CountFields(), count);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            CPDF_FormField* field = form->GetField(0, CFX_WideString::FromUTF8(name.constData()));
            QVERIFY(field);
            QCOMPARE(field->CountControls(), 1);
            // Each field must lead back to its own page, also when the form was read as a whole
            // and not page by page.
            QCOMPARE(form->GetControlPageIndex(field->GetControl(0)), i);
        }
    }

    // The field names page object 26 (10 + 2 x 8, index 8) as its page, but that page does not
    // list the widget in the file. The test adds the annotation in memory, then checks that the
    // answer changes only once the page has been loaded.
    void isXFAFormFollowsLoadedPages() {
        const QString file = dir.Path("fields8.pdf");
        QVector<FixturePage> pages = NumberedPages(10);
        QVERIFY(WriteFixturePdf(file, pages, "/AcroForm << /Fields [1000 0 R] >>",
                                {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [10 10 100 30] /P 26 0 R >>"}));
        // Put the widget on page 9 (object 26).
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        QVERIFY(Qpdf({"--qdf", file, dir.Path("fields8-qdf.pdf")}).isEmpty());
        const QString json = RunTool("qpdf", {"--show-npages", file});
        QCOMPARE(json.trimmed(), QString("10"));
        // Attach the annotation through the engine, then save with qpdf to keep the file clean.
        View v;
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        // Takes an index from 0, so this is object 26. The array is handed over by move, and the
        // page dictionary owns it from then on.
        CPDF_Dictionary* pageDict = v.doc->GetCPDFDocument()->GetPage(8);
        auto annots = std::make_unique<CPDF_Array>();
        annots->AddReference(v.doc->GetCPDFDocument(), 1000);
        pageDict->SetAt("Annots", std::move(annots));
        // The page has not been read yet, so its widget is not counted; the grab below loads it.
        QVERIFY(!v.doc->IsXFAForm());
        v.doc->GetPageWidget(8)->grab();
        QVERIFY(v.doc->IsXFAForm());
    }

    // A destination given as the number 12 lies outside ten pages: running the action removes it
    // from the catalog without marking the document as changed. The reference 12 0 R is the second
    // page (10 + 2 x 1), so there the action stays.
    void openActionPastTheEnd() {
        const QString file = dir.Path("openaction.pdf");
        QVERIFY(WriteFixturePdf(file, NumberedPages(10), "/OpenAction [12 /Fit]"));
        View v;
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        v.doc->RunOpenAction();
        QVERIFY(!v.doc->GetCPDFDocument()->GetRoot()->KeyExist("OpenAction"));
        QVERIFY(!v.doc->IsModified(false));
        QVERIFY(WriteFixturePdf(file, NumberedPages(10), "/OpenAction [12 0 R /Fit]"));
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        v.doc->RunOpenAction();
        QVERIFY(v.doc->GetCPDFDocument()->GetRoot()->KeyExist("OpenAction"));
    }

    void registryAndPaths() {
        View v;
        const QString file = dir.Path("dr2.pdf");
        QVERIFY(WriteFixturePdf(file, NumberedPages(1), "/AcroForm << /DR << /Font << /Helv 3 0 R >> >> >>"));
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        CPDF_Document* doc = v.doc->GetCPDFDocument();
        // Empty parts of a path are passed over, so doubled and trailing slashes lead to the same
        // object.
        QVERIFY(ResolvePDFPath("AcroForm//DR/Font/", doc) == ResolvePDFPath("AcroForm/DR/Font", doc));
        QVERIFY(ResolvePDFPath("AcroForm/DR/Font", doc));
        // In an array the path part must be an index: "x" finds nothing, "0" finds the first page.
        // A missing part in the middle gives null as well.
        QVERIFY(!ResolvePDFPath("Pages/Kids/x", doc));
        QVERIFY(ResolvePDFPath("Pages/Kids/0", doc));
        QVERIFY(!ResolvePDFPath("Names/Dests", doc));
        auto* registry = CPDFResourceRegistry::Instance();
        // A minimal font owner, object 12 of the document, with the fields the registry asks for
        // made settable by the test.
        struct Shape : FontOwnerShape {
            CPDF_Document* d;
            QString font;
            bool freeText = true;
            bool IsFreeText() const override { return freeText; }
            QString GetFontName() const override { return font; }
            CPDF_Document* GetDocument() const override { return d; }
            int GetObjNum() const override { return 12; }
        } shape;
        shape.d = doc;
        shape.font = "Helv";
        GenericCPDFResource* first = registry->FindResource(doc, "Helv");
        QVERIFY(first);
        // Adding the same owner twice lists it once; the resource it belongs to is still the one
        // registered at loading.
        registry->AddFontOwner(&shape);
        registry->AddFontOwner(&shape);
        QCOMPARE(registry->Owners(doc, "Helv"), QStringList{"12"});
        QCOMPARE(registry->FindResource(doc, "Helv"), first);
        // A key that is already registered keeps its first resource, so pointers handed out
        // earlier stay the ones in use.
        registry->AddResource("Helv", new GenericCPDFResource("AcroForm/DR/Font/Helv", doc));
        QCOMPARE(registry->FindResource(doc, "Helv"), first);
        shape.freeText = false;
        registry->AddFontOwner(&shape);
        // The test also fails if this message does not appear, so it proves that removing an
        // unknown owner is reported and leaves the list alone.
        QTest::ignoreMessage(QtDebugMsg, "unreferencing resource owner that didn't own the resource");
        registry->RemoveOwner(doc, "99", "Helv");
        QCOMPARE(registry->Owners(doc, "Helv"), QStringList{"12"});
        // No document lives at this address. The call returns only because the registry uses the
        // pointer as a key and does not read through it.
        registry->UnregisterDocument(reinterpret_cast<CPDF_Document*>(0x1));
        // EnsurePDFPath makes the missing dictionaries direct.
        const QString bare = dir.Path("bare.pdf");
        QVERIFY(WriteFixturePdf(bare, NumberedPages(1)));
        QCOMPARE(v.doc->LoadPDF(bare, ""), 0);
        doc = v.doc->GetCPDFDocument();
        // Makes AcroForm and DR, which the bare file lacks, and returns the last one, the same
        // object ResolvePDFPath finds afterwards.
        CPDF_Dictionary* dr = EnsurePDFPath("AcroForm/DR/", doc);
        QVERIFY(dr);
        QCOMPARE(dr, ResolvePDFPath("AcroForm/DR", doc));
        // Object number 0 marks a direct object, written inside the catalog.
        QCOMPARE(doc->GetRoot()->GetDictBy("AcroForm")->GetObjNum(), 0u);
    }

    void transforms() {
        const CFX_FloatRect box(0, 0, 612, 792);
        // Device point (100, 200) at zoom 2 is (50, 100) on the page. Unturned, y is measured from
        // the top: 792 - 100 = 692. The quarter turn swaps the axes to (100, 50), the half turn
        // gives 612 - 50 = 562 and 100, the last one 612 - 100 = 512 and 792 - 50 = 742.
        const double expected[4][2] = {{50, 692}, {100, 50}, {562, 100}, {512, 742}};
        for (int r = 0; r < 4; ++r) {
            double X, Y;
            DeviceToPdfPoint(QPointF(100, 200), X, Y, r, 2, box);
            QCOMPARE(X, expected[r][0]);
            QCOMPARE(Y, expected[r][1]);
        }
        // Page to widget and back gives the point (a rectangle of no size) again, in every rotation
        // and zoom.
        for (int r = 0; r < 4; ++r)
            for (double zoom : {0.5, 1.0, 1.33, 4.0}) {
                double x1 = 100.25, y1 = 200.75, x2 = x1, y2 = y1;
                // Works in place: the four page coordinates go in and the device corners come out
                // in the same variables, which is why the check below uses the literal numbers
                // again.
                PdfToDeviceCorners(x1, y1, x2, y2, r, zoom, box);
                double backX, backY;
                DeviceToPdfPoint(QPointF(x1, y1), backX, backY, r, zoom, box);
                QVERIFY2(qAbs(backX - 100.25) < 1e-9 && qAbs(backY - 200.75) < 1e-9,
                         qPrintable(QString("rotation %1 zoom %2: %3 %4").arg(r).arg(zoom).arg(backX).arg(backY)));
            }
        const CFX_FloatRect negative(0, -792, 612, 0);
        double X, Y, X2, Y2;
        DeviceToPdfPoint(QPointF(100, 200), X, Y, 0, 1, negative);
        QCOMPARE(Y, 200.0);
        DeviceToPdfLine(QPointF(100, 200), QPointF(0, 0), X, Y, X2, Y2, 0, 1, negative);
        QCOMPARE(Y, -200.0);
        QRect out;
        // Turned once, the box of 612 x 792 covers 792 across and 612 down.
        PdfToDeviceQRect(out, box, 1.0, 1, box);
        QCOMPARE(out.left(), 0);
        QCOMPARE(out.right(), 792);
        QCOMPARE(out.bottom(), 612);
        // The left edge 10.9 becomes pixel 10: it is cut down, not rounded to 11.
        PdfToDeviceQRect(out, CFX_FloatRect(10.9f, 0, 20, 792), 1.0, 0, box);
        QCOMPARE(out.left(), 10);
        CFX_FloatRect bounds;
        QList<QPointF> points;
        // One point is a valid polygon; its bounds have no width and no height, and the point list
        // holds just that point.
        DeviceToPdfPolygon(bounds, points, {QPoint(10, 20)}, 0, 1, box, QPoint(10, 20));
        QCOMPARE(points.size(), 1);
        QCOMPARE(bounds.left, bounds.right);
        QCOMPARE(bounds.top, bounds.bottom);
    }

    // ---- layout and zoom ----------------------------------------------------------------------
    void layoutContinuousAndGrid() {
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QCOMPARE(v.doc->GetZoom(), 1.0);
        // Slots of W x H with widgets one pixel smaller.
        for (int i = 0; i < 3; ++i) {
            // With slots of 792 pixels the third page starts at 1584; its widget is 611 x 791.
            QCOMPARE(v.doc->GetPageWidget(i)->geometry(), QRect(0, i * 792, 611, 791));
        }
        QCOMPARE(v.doc->size(), QSize(612, 7920));
        v.doc->ShowGrid(true);
        // The grid makes room for rulers: one and a half thicknesses on the left, cut to a whole
        // pixel, and one thickness plus a pixel above each page.
        const int T = v.doc->RulerThickness(), L = int(1.5 * T);
        QCOMPARE(v.doc->GetPageWidget(0)->pos(), QPoint(L, T + 1));
        // The second page has two ruler strips above it, its own and that of the first page, hence
        // the factor 2.
        QCOMPARE(v.doc->GetPageWidget(1)->pos(), QPoint(L, 792 + 2 * (T + 1)));
        QVERIFY(v.doc->GetRulers(1).first->isVisible());
        v.doc->ShowGrid(false);
        QCOMPARE(v.doc->GetPageWidget(1)->pos(), QPoint(0, 792));
    }

    void layoutFacing() {
        const QString mixed = dir.Path("mixed.pdf");
        QVector<FixturePage> pages = NumberedPages(5);
        // One taller page in the first pair. The row takes the height of its taller page, so page
        // 2 starts at 900 and not at 792.
        pages[1].size = QSizeF(612, 900);
        QVERIFY(WriteFixturePdf(mixed, pages));
        View v(QSize(1400, 600), 72);
        QCOMPARE(v.doc->LoadPDF(mixed, ""), 0);
        v.doc->SetFacingPages(true, false);
        QCOMPARE(v.doc->GetPageWidget(0)->geometry(), QRect(0, 0, 611, 791));
        QCOMPARE(v.doc->GetPageWidget(1)->geometry(), QRect(612, 0, 611, 899));
        QCOMPARE(v.doc->GetPageWidget(2)->pos(), QPoint(0, 900));
        v.doc->SetFacingPages(true, true);
        // The cover stands alone, centred over a row of two slots: (1224 - 612) / 2 = 306, which
        // is also 611 / 2 + 1 in whole numbers.
        QCOMPARE(v.doc->GetPageWidget(0)->pos(), QPoint(611 / 2 + 1, 0));
        QCOMPARE(v.doc->GetPageWidget(1)->pos(), QPoint(0, 792));
        QCOMPARE(v.doc->GetPageWidget(2)->pos(), QPoint(612, 792));
        // With a cover the pairs are 1-2 and 3-4, so the tall page 1 now sets the second row and
        // page 3 starts at 792 + 900 = 1692.
        QCOMPARE(v.doc->GetPageWidget(3)->pos(), QPoint(0, 792 + 900));
        QCOMPARE(v.doc->width(), 2 * 612);
        const QString one = dir.Path("one.pdf");
        QVERIFY(WriteFixturePdf(one, NumberedPages(1)));
        QCOMPARE(v.doc->LoadPDF(one, ""), 0);
        v.doc->SetFacingPages(true, false);
        QCOMPARE(v.doc->GetPageWidget(0)->pos(), QPoint(0, 0));
        // A single page keeps the left slot, and the empty right slot still counts in the width.
        QCOMPARE(v.doc->width(), 2 * 612);
    }

    void layoutSinglePageCentred() {
        View v(QSize(800, 1000), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        v.doc->SetSinglePage(true);
        const int V = v.area.viewport()->height();
        const int P = v.doc->GetPageWidget(0)->height();
        // Half of the height left over goes above the page, plus one pixel. The controller itself
        // fills the viewport, so nothing can be scrolled.
        QCOMPARE(v.doc->GetPageWidget(0)->y(), 1 + (V - P) / 2);
        QVERIFY(!v.doc->GetPageWidget(1)->isVisible());
        QCOMPARE(v.doc->height(), V);
    }

    void fitModes_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("facing");
        QTest::addColumn<bool>("fitPage");
        QTest::addColumn<double>("zoom");
        // Fitting the width keeps 50 pixels free: 750 / 612 is about 1.23, and facing pages share
        // the same room, which halves it. In both page rows the expected zoom is the smaller
        // ratio: 600 / 792 = 0.76 against 950 / 612 = 1.55, and 550 / 612 = 0.90 against 1000 /
        // 792 = 1.26.
        QTest::newRow("width") << QSize(800, 600) << false << false << (800 - 50) / 612.0;
        QTest::newRow("width facing") << QSize(800, 600) << true << false << (800 - 50) / 612.0 / 2;
        QTest::newRow("page landscape") << QSize(1000, 600) << false << true << 600 / 792.0;
        QTest::newRow("page portrait") << QSize(600, 1000) << false << true << (600 - 50) / 612.0;
    }
    void fitModes() {
        QFETCH(QSize, window);
        QFETCH(bool, facing);
        QFETCH(bool, fitPage);
        QFETCH(double, zoom);
        View v(window, 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        if (facing)
            v.doc->SetFacingPages(true, false);
        fitPage ? v.doc->SetFitPage() : v.doc->SetFitWidth();
        QCOMPARE(v.doc->GetZoom(), zoom);
        v.doc->SetZoom(150);
        // A zoom set by hand ends both fit modes, so a later resize has no mode left to follow.
        QVERIFY(!v.doc->IsFitPage() && !v.doc->IsFitWidth());
    }

    void zoomPercentAndZoomAtPoint() {
        View v(QSize(800, 600), 96);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QSignalSpy pageSpy(v.doc, &QPDFDocument::changePage);
        v.doc->SetZoomPercent(100);
        // 100 percent means true size on the screen: at 96 dpi a point is 96 / 72 = 1.3333 pixels.
        QCOMPARE(qRound(v.doc->GetZoom() * 10000), 13333);
        pageSpy.clear();
        v.doc->SetZoomPercent(100);
        // Setting the zoom already in force emits nothing.
        QCOMPARE(pageSpy.count(), 0);
        // Ctrl + wheel: the document point under the cursor stays under it.
        View w(QSize(800, 600), 72);
        QCOMPARE(w.doc->LoadPDF(base, ""), 0);
        for (bool facing : {false, true}) {
            w.doc->SetFacingPages(facing, false);
            w.doc->SetZoom(100);
            w.doc->move(0, -(792 + 300));  // second row (or page) 300 pixels in
            const int cursorY = 200;
            // The view is scrolled by 1092 pixels and the cursor is 200 below its top, so it
            // points at document pixel 1292. After zooming by 1.5 that spot lies at 1938.
            const double docY = -w.doc->y() + cursorY;  // document pixel under the cursor
            const int r = w.doc->ZoomAtPoint(150, cursorY);
            // The call returns the new y of the controller, which is negative when scrolled;
            // turned round and with the cursor added it is a document pixel again. Two pixels are
            // allowed for rounding.
            const double newDocY = r * -1 + cursorY;
            QVERIFY2(qAbs(newDocY - docY * 1.5) <= 2, qPrintable(QString("%1 %2").arg(newDocY).arg(docY * 1.5)));
        }
    }

    // ---- navigation and history ---------------------------------------------------------------
    void facingNextPrevious_data() {
        QTest::addColumn<bool>("cover");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("to");
        // Without a cover the pairs are 0-1, 2-3 up to 8-9. Next goes to the first page of the
        // next pair; from page 8 there is no further pair, so it goes to the last page.
        QTest::newRow("next 2") << false << 2 << true << 4;
        QTest::newRow("next 8") << false << 8 << true << 9;
        // Previous goes to the last page of the pair before, from either page of the present pair.
        // With a cover the pairs shift to 1-2 and 3-4, so both 3 and 4 lead to 2.
        QTest::newRow("prev 3") << false << 3 << false << 1;
        QTest::newRow("prev 2") << false << 2 << false << 1;
        QTest::newRow("cover prev 3") << true << 3 << false << 2;
        QTest::newRow("cover prev 4") << true << 4 << false << 2;
    }
    void facingNextPrevious() {
        QFETCH(bool, cover);
        QFETCH(int, from);
        QFETCH(bool, next);
        QFETCH(int, to);
        View v(QSize(1400, 600), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        v.doc->SetFacingPages(true, cover);
        v.doc->GoToPage(from, false);
        QCOMPARE(v.doc->CurrentPage(), from);
        QCOMPARE(next ? v.doc->GoToNextPage() : v.doc->GoToPreviousPage(), to);
    }

    void wheelTurnsPageOnSeventhNotch() {
        for (bool withoutDelay : {false, true}) {
            // The window is taller than the page, so the wheel has nothing to scroll and each
            // notch counts towards turning the page.
            View v(QSize(800, 2000), 72);
            QCOMPARE(v.doc->LoadPDF(base, ""), 0);
            v.doc->SetSinglePage(true);
            v.doc->SetScrollSettings(7, withoutDelay);
            QSignalSpy block(v.doc, &QPDFDocument::blockWheelEvent);
            // With the delay on, six notches leave the page as it is and the seventh turns it;
            // with the delay off, the first one does.
            const int notches = withoutDelay ? 1 : 7;
            for (int i = 0; i < notches - 1; ++i)
                v.doc->ScrollPages(-120);
            QCOMPARE(v.doc->CurrentPage(), 0);
            v.doc->ScrollPages(-120);
            QCOMPARE(v.doc->CurrentPage(), 1);
            // The wheel is blocked once per turn, when the page changes and not for the notches
            // before.
            QCOMPARE(block.count(), 1);
        }
    }

    void viewHistory() {
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        // A position enters the history only after the view has rested; 350 ms is longer than that
        // rest, here and after each move below.
        QTest::qWait(350);
        QScrollBar* bar = v.area.verticalScrollBar();
        bar->setValue(100);
        bar->setValue(200);  // a burst: nothing recorded in between
        QTest::qWait(350);
        bar->setValue(2000);
        QTest::qWait(350);
        // Left without a wait: going back from 4000 must still reach the last position that had
        // settled, 2000.
        bar->setValue(4000);
        QVERIFY(v.doc->HasPreviousView());
        v.doc->PreviousView();
        QCOMPARE(v.doc->y(), -2000);
        QVERIFY(v.doc->HasNextView());
        // The second step back lands on 200, the end of the burst, and not on the 100 passed on
        // the way.
        v.doc->PreviousView();
        QCOMPARE(v.doc->y(), -200);
        v.doc->NextView();
        QCOMPARE(v.doc->y(), -2000);
        // A horizontal move alone adds nothing.
        View h(QSize(300, 600), 72);
        // The window is narrower than the 612-pixel page, so that there is a horizontal bar to
        // move.
        QCOMPARE(h.doc->LoadPDF(base, ""), 0);
        QTest::qWait(350);
        h.area.verticalScrollBar()->setValue(100);
        QTest::qWait(350);
        const int entries = h.doc->PreviousViewCount();
        h.area.horizontalScrollBar()->setValue(50);
        QTest::qWait(350);
        h.area.horizontalScrollBar()->setValue(80);
        QCOMPARE(h.doc->PreviousViewCount(), entries);
    }

    void viewPositionInGap() {
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        v.doc->GoToPage(3, false);
        // Page 3 starts at 2376, so the viewport begins at 2366, still inside the slot of page 2,
        // and that page is reported.
        v.doc->move(0, -(v.doc->GetPageWidget(3)->y() - 10));  // the viewport top 10 px above page 3
        int page = -1;
        const double y = v.doc->GetViewPosition(page);
        QCOMPARE(page, 2);
        Q_UNUSED(y);
    }

    // The focus coming back with the window (after a message box a link asked, say) leaves the
    // current page with the view; a page the user clicks or tabs to becomes the current page.
    void activationFollowsTheView() {
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        v.doc->GoToPage(3, false);
        QWidget* first = v.doc->GetPageWidget(0);
        // The event is sent by hand, with the reason Qt gives when a window becomes active; that
        // reason is all that sets it apart from the tab below.
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(first, &back);
        QCOMPARE(v.doc->CurrentPage(), 3);
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(first, &away);
        QFocusEvent tabbed(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(v.doc->GetPageWidget(1), &tabbed);
        QCOMPARE(v.doc->CurrentPage(), 1);
    }

    // ---- search ---------------------------------------------------------------------------------
    void searchAgainstProbe() {
        const QString file = CorpusDir() + "/samples/004-pdflatex-4-pages/pdflatex-4-pages.pdf";
        if (!QFile::exists(file))
            QSKIP("corpus file missing");
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QList<search_st_t> hits;
        v.doc->SearchAll(hits, "the", 0, false, false);
        const QString probe = RunTool(QString(PARDEEL_BINARY_DIR) + "/bin/pdfprobe", {"find", file, "the"});
        const QStringList lines = probe.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^page "));
        // The probe prints one line per hit and one bracket per rectangle. A hit broken over two
        // text lines has two rectangles, and SearchAll returns an entry for each, so brackets are
        // counted here and not lines.
        int rects = 0;
        for (const QString& l : lines)
            rects += l.count('[');
        QCOMPARE(hits.size(), rects);
        QVERIFY(!hits.isEmpty());
        QVERIFY(hits.first().line.contains("<b>"));
        // FindNext visits the same hits in order and wraps.
        search_st_t hit;
        QList<QPair<int, int>> visited;
        // FindNext visits whole hits, not rectangles, so it is called once per line of the probe.
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY(v.doc->FindNext("the", hit, 0, false, false));
            visited.append({hit.page, hit.index});
            v.doc->GotoSearchResult(hit, 2);
        }
        // The fields are separated by tabs, each with five characters in front of its number. The
        // probe counts pages from 1 and the controller from 0.
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines[i].split('\t');
            QCOMPARE(visited[i].first + 1, f[0].mid(5).toInt());
            QCOMPARE(visited[i].second, f[1].mid(5).toInt());
        }
        // One call past the last hit comes round to the first.
        QVERIFY(v.doc->FindNext("the", hit, 0, false, false));
        QCOMPARE(qMakePair(hit.page, hit.index), visited.first());
        // Find Previous from page 0 wraps to the last page.
        v.doc->GoToPage(0, false);
        View w(QSize(800, 600), 72);
        // A fresh controller has no earlier search to go on from, so its first FindNext gives the
        // first hit and FindPrevious from there must wrap to the last.
        QCOMPARE(w.doc->LoadPDF(file, ""), 0);
        QVERIFY(w.doc->FindNext("the", hit, 0, false, false));
        QCOMPARE(qMakePair(hit.page, hit.index), visited.first());
        QVERIFY(w.doc->FindPrevious("the", hit, 0, false, false));
        QCOMPARE(qMakePair(hit.page, hit.index), visited.last());
        QVERIFY(!w.doc->FindNext("zzqqxx", hit, 0, false, false));
    }

    void searchEscapesAndPlacesHit() {
        const QString file = dir.Path("markup.pdf");
        QVector<FixturePage> pages = NumberedPages(3);
        // Page text that looks like markup. The line of a hit is shown as rich text, so the
        // characters of the page must be escaped and only the added bold tags left as tags.
        pages[2].text = "<i>target</i> end";
        QVERIFY(WriteFixturePdf(file, pages));
        View v(QSize(800, 600), 72);
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QList<search_st_t> hits;
        v.doc->SearchAll(hits, "target", 0, false, false);
        QCOMPARE(hits.size(), 1);
        QVERIFY2(hits[0].line.contains("&lt;/i&gt;"), qPrintable(hits[0].line));
        QVERIFY(hits[0].line.contains("<b>target</b>"));
        search_st_t hit;
        QVERIFY(v.doc->FindNext("target", hit, 0, false, false));
        QCOMPARE(hit.page, 2);
        v.doc->GotoSearchResult(hit, 2);
        QCOMPARE(v.doc->CurrentPage(), 2);
        // hit.top counts from the top of the page widget. With the position of the page added, and
        // the scroll offset below, it is the height in the viewport: 100 pixels from the top.
        const int hitTop = v.doc->GetPageWidget(2)->y() + hit.top;
        QCOMPARE(hitTop + v.doc->y(), 100);
        // A hit on the first page never scrolls above the start.
        QVERIFY(v.doc->FindNext("Page 1", hit, 1, false, false));
        v.doc->GotoSearchResult(hit, 2);
        QCOMPARE(v.doc->y(), 0);
        // A fitting document is not scrolled.
        View big(QSize(900, 3000), 72);
        // Three pages are 2376 pixels high and the window is 3000, so there is nothing to scroll;
        // the page of the hit becomes current all the same.
        QCOMPARE(big.doc->LoadPDF(file, ""), 0);
        QVERIFY(big.doc->FindNext("target", hit, 0, false, false));
        big.doc->GotoSearchResult(hit, 2);
        QCOMPARE(big.doc->y(), 0);
        QCOMPARE(big.doc->CurrentPage(), 2);
    }

    void searchReleasesDistantPages() {
        const QString file = dir.Path("three-hundred.pdf");
        QVERIFY(WriteFixturePdf(file, NumberedPages(300)));
        View v(QSize(800, 600), 72);
        // The lowest memory setting, applied before loading, so that the controller keeps as few
        // parsed pages as it can.
        GlobalSettings::SetMemoryUsage(GlobalSettings::Instance(), 0);
        v.doc->ApplySettings();
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QList<search_st_t> hits;
        v.doc->SearchAll(hits, "alpha", 0, false, false);
        QCOMPARE(hits.size(), 300);
        for (int i = 0; i < 300; ++i) {
            auto* p = Probed(v.doc->GetPageWidget(i));
            // The search has read all 300 pages, one hit on each, yet afterwards only pages 0 and
            // 1, those at the view, still hold their content.
            QCOMPARE(p->HasParsedContent(), i <= 1);
        }
    }

    // ---- callbacks ------------------------------------------------------------------------------
    // A page with a text field and an open action that goes to page 3: the form-fill
    // environment gets the page when it loads, typing reaches the callbacks, and reset,
    // highlight and flatten act on the engine's form.
    void formFillThroughTheEngine() {
        const QString raw = dir.Path("form-raw.pdf"), file = dir.Path("form.pdf");
        // Object 1000 is the text field on the first page and 1001 the action, whose target 14 0 R
        // is the third page (10 + 2 x 2).
        QVERIFY(WriteFixturePdf(
            raw, NumberedPages(3),
            "/AcroForm << /Fields [1000 0 R] /DR << /Font << /Helv 3 0 R >> >> /DA (/Helv 12 Tf 0 g) >>",
            {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (start) /DV (start) /F 4 "
             "/Rect [100 600 300 630] /P 10 0 R /DA (/Helv 12 Tf 0 g) >>",
             "<< /S /GoTo /D [14 0 R /Fit] >>"}));
        QFile f(raw);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // Only the first page has object 11 as its contents, so this changes that page alone: it
        // gains the field and an action to run when it is opened.
        bytes.replace("/Contents 11 0 R >>", "/Contents 11 0 R /Annots [1000 0 R] /AA << /O 1001 0 R >> >>");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QVERIFY(Qpdf({raw, file}).isEmpty());  // qpdf writes the offsets anew

        View v(QSize(900, 1100), 72);
        QSignalSpy goTo(v.doc, &QPDFDocument::goToPage);
        QCOMPARE(v.doc->LoadPDF(file, ""), 0);
        QVERIFY(v.doc->GetFormHandle());
        // Loading opens the first page, which runs its action exactly once. The destination names
        // the target by page id, not by index.
        QCOMPARE(goTo.count(), 1);
        QCOMPARE(goTo.first().at(0).value<dest_t>().pageId, v.doc->GetPageId(2));

        auto* page = Probed(v.doc->GetPageWidget(0));
        QVERIFY(page && page->HasFormWidgets());
        QTRY_VERIFY_WITH_TIMEOUT(page->PaintCount() > 0, 60000);
        FPDF_FORMHANDLE form = v.doc->GetFormHandle();
        FPDF_PAGE enginePage = reinterpret_cast<FPDF_PAGE>(page->GetEnginePage());
        // The field's dictionary in the document itself, so that the value checks below read what
        // a save would write, not what the screen shows.
        CPDF_Dictionary* widget = page->GetEnginePage()->GetPageDict()->GetArrayBy("Annots")->GetDictAt(0);
        QVERIFY(!v.doc->IsModified(false));
        // Page coordinates, measured from the bottom: (200, 615) is the middle of the field's
        // rectangle. Pressing and releasing there gives the field the focus, which the keys below
        // need.
        QVERIFY(FORM_OnLButtonDown(form, enginePage, 0, 200, 615));
        FORM_OnLButtonUp(form, enginePage, 0, 200, 615);
        QVERIFY(v.doc->ActiveEngineTimers() > 0);  // the caret blinks
        QVERIFY(!page->CaretRect().isEmpty());
        const int paints = page->PaintCount();
        // Puts the caret behind "start", so the typed characters are appended and the value
        // becomes "startX!".
        FORM_OnKeyDown(form, enginePage, 0x23 /* End */, 0);
        for (QChar c : QString("X!"))
            FORM_OnChar(form, enginePage, c.unicode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(page->PaintCount() > paints, 60000);  // the engine's invalidation repaints the page
        FORM_ForceToKillFocus(form);  // the typed value is committed: the engine reports the change
        QVERIFY(v.doc->IsModified(false));
        QCOMPARE(QString::fromLatin1(widget->GetStringBy("V").c_str()), QString("startX!"));

        v.doc->ResetForms();
        // Resetting brings back the default value /DV, whatever was typed before.
        QCOMPARE(QString::fromLatin1(widget->GetStringBy("V").c_str()), QString("start"));

        // The field's right end holds no text: highlighted it takes the field colour.
        const QPoint inField(qRound(290 * v.doc->GetZoom()), qRound((792 - 615) * v.doc->GetZoom()));
        const QColor plain = page->grab().toImage().pixelColor(inField);
        v.doc->HighlightFields();
        const QColor lit = page->grab().toImage().pixelColor(inField);
        // The colour must change, and to a clear tint with blue at least 40 below red, so a small
        // difference from smoothing does not pass.
        QVERIFY2(lit != plain && lit.blue() < lit.red() - 40, qPrintable(lit.name()));
        v.doc->RemoveFieldHighlight();
        QCOMPARE(page->grab().toImage().pixelColor(inField), plain);

        const QString before = dir.Path("flatten-before"), after = dir.Path("flatten-after");
        // The comparison works on two folders, so the page is saved under the same name in each.
        QDir().mkpath(before), QDir().mkpath(after);
        QVERIFY(page->grab().save(before + "/page.png"));
        v.doc->FlattenForms();
        // Flattening draws the fields into the page and takes the form out of the catalog; the
        // page must look the same as before.
        QVERIFY(!v.doc->GetCPDFDocument()->GetRoot()->KeyExist("AcroForm"));
        QVERIFY(!page->HasFormWidgets());
        QVERIFY(page->grab().save(after + "/page.png"));
        const QString mismatch = RenderMismatch(before, after);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void engineTimers() {
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        // Static because the engine takes a plain function pointer: a lambda that becomes one
        // cannot capture, so it can reach only static data. Cleared so that a repeated run starts
        // empty.
        static QList<int> fired;
        fired.clear();
        // The engine's road: each timer it sets names the procedure the controller calls.
        EngineCallbackRecords r = Records(v.doc);
        QList<int> ids;
        for (int i = 0; i < 5; ++i)
            ids.append(r.formFill.FFI_SetTimer(&r.formFill, 10, [](int id) { fired.append(id); }));
        QVERIFY(!ids.contains(0));
        // Five engine timers are the limit. With all of them running a sixth is refused with 0,
        // which is why 0 must not be among the ids above.
        QCOMPARE(v.doc->SetTimer(10), 0);
        v.doc->KillTimer(ids[2], false);
        QCOMPARE(v.doc->ActiveEngineTimers(), 4);
        // Killing one timer made room, so the same call now succeeds.
        const int again = v.doc->SetTimer(10);
        QVERIFY(again != 0);
        QTRY_VERIFY_WITH_TIMEOUT(fired.contains(again), 60000);
        // Loading another file kills the engine timers of the previous one.
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QCOMPARE(v.doc->ActiveEngineTimers(), 0);
    }

    void alertsAndResponse() {
        // Spaces become non-breaking and the special characters entities, so that a script's text
        // is shown as written and its lines break only where the text says so.
        QCOMPARE(QPDFDocument::AlertMessageToRichText("a < & b"), QString("<nobr>a&nbsp;&lt;&nbsp;&amp;&nbsp;b</nobr>"));
        View v;
        QString seen;
        AnswerNextBox(QMessageBox::Yes, &seen);
        // The Yes button comes back to the script as 4.
        QCOMPARE(v.doc->Alert("x < y", "T", 2, 7), 4);
        QVERIFY(seen.contains("&lt;"));
        // app_response: a 10-byte buffer takes the first five characters of an 8-character answer.
        QTimer::singleShot(0, [] {
            // Runs inside the dialog's own loop, as with the message boxes: it must be set before
            // the callback below, which blocks until the dialog is answered.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QInputDialog*>(w)) {
                    d->setTextValue("abcdefgh");
                    d->accept();
                }
        });
        char16_t buffer[8] = {};
        EngineCallbackRecords r = Records(v.doc);
        // The length is in bytes, not characters: 10 bytes hold five 16-bit units. The return
        // value is the number of bytes written.
        QCOMPARE(r.jsPlatform.app_response(&r.jsPlatform, W(u"q"), W(u"t"), W(u""), W(u""), false, buffer, 10), 10);
        QCOMPARE(QString::fromUtf16(buffer, 5), QString("abcde"));
        // The sixth unit keeps the zero it started with, as nothing may be written past the length
        // given.
        QCOMPARE(int(buffer[5]), 0);
    }

    void copyProtocols() {
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        const QByteArray path = base.toUtf8();
        EngineCallbackRecords r = Records(v.doc);
        // With no buffer the callback returns the bytes needed, without a terminating zero; a
        // caller asks for the size first and then for the text.
        QCOMPARE(r.jsPlatform.Doc_getFilePath(&r.jsPlatform, nullptr, 0), path.size());
        // Filled with a marker byte, so that a write beyond the five bytes allowed, a terminating
        // zero included, shows at index 5.
        QByteArray buffer(path.size() + 4, 'z');
        QCOMPARE(r.jsPlatform.Doc_getFilePath(&r.jsPlatform, buffer.data(), 5), 5);
        QCOMPARE(buffer.left(5), path.left(5));
        QCOMPARE(buffer[5], 'z');
        const QByteArray name = QFileInfo(base).fileName().toUtf8();
        QCOMPARE(r.jsPlatform.Doc_getExportFileName(&r.jsPlatform, nullptr, 0), name.size());
    }

    void goToActionAndXfaEvents() {
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QSignalSpy go(v.doc, &QPDFDocument::goToPage);
        EngineCallbackRecords r = Records(v.doc);
        // Page index 3, fit mode 1 and a negative vertical position, which the destination gives
        // as -1.
        r.formFill.FFI_DoGoToAction(&r.formFill, 3, 1, 10, -5, 1.5);
        QCOMPARE(go.count(), 1);
        const dest_t d = go.first().first().value<dest_t>();
        QCOMPARE(d.top, -1.0);
        QCOMPARE(d.pageId, v.doc->GetPageId(3));
        QCOMPARE(d.fitMode, 1);
        // While navigation is suppressed neither road works: the form-fill callback emits no
        // signal and the script callback leaves the page as it is.
        v.doc->SetNavigationSuppressed(true);
        r.formFill.FFI_DoGoToAction(&r.formFill, 3, 1, 10, 5, 1.5);
        r.jsPlatform.Doc_gotoPage(&r.jsPlatform, 4);
        QCOMPARE(go.count(), 1);
        QCOMPARE(v.doc->CurrentPage(), 0);
        v.doc->SetNavigationSuppressed(false);
        r.jsPlatform.Doc_gotoPage(&r.jsPlatform, 99);  // out of range: nothing
        QCOMPARE(v.doc->CurrentPage(), 0);
        QSignalSpy url(v.doc, &QPDFDocument::openURL);
        r.formFill.FFI_DoLaunchAction(&r.formFill, "/bin/sh");
        // The second argument of the signal is what marks a launch action, as opposed to an
        // ordinary address.
        QCOMPARE(url.first().at(1).toBool(), true);
        // Taken before the page is removed, since the index 2 names another page afterwards. The
        // old id must then find nothing.
        const int removedId = v.doc->GetPageId(2);
        v.doc->OnXFAPageEvent(2, 3);
        QCOMPARE(v.doc->PageCount(), 9);
        QCOMPARE(v.doc->FindPageById(removedId), -1);
        // An index past the end changes nothing; the event below with kind 1 adds a page and
        // brings the count back to 10.
        v.doc->OnXFAPageEvent(42, 3);
        QCOMPARE(v.doc->PageCount(), 9);
        v.doc->OnXFAPageEvent(0, 1);
        QCOMPARE(v.doc->PageCount(), 10);
        // There is a pair of rulers for each page, and their number has followed the removal and
        // the insertion.
        QVERIFY(v.doc->GetRulers(9).first);
        QVERIFY(!v.doc->GetRulers(10).first);
        // The count itself is already out of range, as the last index is 9; like -1 it gives null.
        QVERIFY(!r.formFill.FFI_GetPage(&r.formFill, nullptr, 10));
        QVERIFY(!r.formFill.FFI_GetPage(&r.formFill, nullptr, -1));
    }

    void closeFromScriptKeepsChanges() {
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        v.doc->SetModified(true);
        // The signal has overloads, so the one with the flag must be picked by its type.
        QSignalSpy close(v.doc, QOverload<bool>::of(&QPDFDocument::JSCloseDoc));
        v.doc->CloseDocumentLater(false);
        QTRY_COMPARE_WITH_TIMEOUT(close.count(), 1, 60000);
        // The caller passed false, but the document has unsaved changes, so the flag that reaches
        // the window is true.
        QCOMPARE(close.first().first().toBool(), true);
    }

    void submissionOverHttp() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray request;
        // The server lives in the same thread as the controller. It can answer only because
        // SubmitForm runs an event loop while it waits.
        connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, [&, s] {
                request += s->readAll();
                // The request may come in several pieces; the answer goes out only when the end of
                // the headers and the whole body have arrived.
                if (request.contains("\r\n\r\n") && request.endsWith("a=1&b=2")) {
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    s->disconnectFromHost();
                }
            });
        });
        const QString url = QString("http://127.0.0.1:%1/submit").arg(server.serverPort());
        View v;
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QString question;
        AnswerNextBox(QMessageBox::Yes, &question);
        // Returns only after the exchange is over, so the request can be checked on the next lines
        // without waiting.
        v.doc->SubmitForm("a=1&b=2", url);
        QVERIFY(question.contains(url));
        QVERIFY(request.startsWith("POST /submit"));
        QVERIFY(request.toLower().contains("content-type: application/x-www-form-urlencoded"));
        QVERIFY(request.endsWith("a=1&b=2"));

        // A server that never answers ends in the failure message.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Short, because the server below accepts connections but never replies and the test has
        // to sit out the whole time.
        v.doc->SetPostTimeout(300);
        const QString silentUrl = QString("http://127.0.0.1:%1/x").arg(silent.serverPort());
        QString failure;
        AnswerNextBox(QMessageBox::Yes);
        // Armed 100 ms later, after the question has been answered. If both were armed at once,
        // this one could take the question box in place of the failure message.
        QTimer::singleShot(100, [&] { AnswerNextBox(QMessageBox::Ok, &failure); });
        v.doc->SubmitForm("a=1", silentUrl);
        QVERIFY2(failure.contains("There was a problem with your form submission."), qPrintable(failure));
        QVERIFY(failure.contains(silentUrl));

        // Closing the controller during the wait is safe.
        auto* doomed = new QPDFDocument(nullptr, false, false, 72);
        // Becomes null when the controller is deleted, which the last check uses.
        QPointer<QPDFDocument> guard(doomed);
        AnswerNextBox(QMessageBox::Yes);
        // Fires inside the wait of SubmitForm, so the object goes away while its own method is
        // still running; that method must return without touching a member again.
        QTimer::singleShot(150, [&] { delete doomed; });
        doomed->SubmitForm("a=1", silentUrl);
        QVERIFY(!guard);

        // Other schemes fail without touching the network; No stops without a message.
        AnswerNextBox(QMessageBox::No);
        v.doc->SubmitForm("a=1", "gopher://example/");
    }

    // ---- forwarders -------------------------------------------------------------------------------
    // Without an installed page view the pages keep their place and size and show nothing; the
    // page commands find no handler for them and answer empty.
    void withoutPageView() {
        SetDefaultPageWidgetFactory(nullptr);
        {
            // An inner scope, so that the controller and its plain pages are gone before the
            // factory is put back.
            View v;
            QCOMPARE(v.doc->LoadPDF(base, ""), 0);
            QCOMPARE(v.doc->PageCount(), 10);
            PageWidget* page = v.doc->GetPageWidget(0);
            // The page widget exists, but it is not of the probed kind. Its size still comes from
            // the file, portrait as the fixture has it.
            QVERIFY(page && !Probed(page));
            QVERIFY(page->width() > 0 && page->height() > page->width());
            QImage image;
            QVERIFY(!v.doc->RenderPageToImage(image, 0, 1.0, false, true, 0));
            QCOMPARE(page->CountEditableShapes(), 0);
            QList<search_st_t> hits;
            v.doc->SearchAll(hits, "1", 0, false, false);
            QVERIFY(hits.isEmpty());
        }
        // The factory is shared by the process; without this the tests that follow would get empty
        // pages.
        InstallProbedPages();
    }

    void forwarders() {
        View v;
        // Set before loading, since pages are made with the factory in force. The casts in this
        // test rely on every page being a RecordingPageWidget.
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new RecordingPageWidget(c); });
        v.doc->SetShapesWidth(true, 1.0);  // no pages: nothing happens
        // Both start as true, so the check below shows that the call clears them even without
        // pages.
        bool flag = true, second = true;
        QCOMPARE(v.doc->CountSelectedObjects(flag, second), 0);
        QVERIFY(!flag && !second);
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        auto page = [&](int i) { return static_cast<RecordingPageWidget*>(v.doc->GetPageWidget(i)); };
        // The geometry fields act on the current page's model, the width at least 2.5.
        v.doc->SetShapesWidth(true, 1.0);
        PageModel* first = v.doc->Model()->Page(0);
        QCOMPARE(first->UndoDepth(), 0);  // nothing selected
        // Reads the page's objects into the model; before that there is no shape to select.
        page(0)->Model().EnsureObjects();
        QVERIFY(!first->PageObjects().shapes.isEmpty());
        first->Select({0}, 0);
        v.doc->SetShapesWidth(true, 1.0);
        QCOMPARE(first->UndoDepth(), 1);
        // The width of 1.0 is raised to 2.5, and the change is a single undo step.
        QCOMPARE(first->ActiveShape()->GetRectF().width(), 2.5);
        v.doc->SetEditTextElementsAsBlocks(false);
        for (int i = 0; i < 10; ++i)
            QVERIFY(!page(i)->TakenViewSettings().editTextAsBlocks);
        // Boxes go through the page's model, which its widget follows; empty boxes change nothing.
        QVERIFY(page(4));
        v.doc->SetPageBoxes(CFX_FloatRect(0, 0, 300, 400), CFX_FloatRect(10, 10, 290, 390), 4);
        v.doc->SetPageBoxes(CFX_FloatRect(0, 0, 300, 400), CFX_FloatRect(10, 10, 290, 390), 40);
        v.doc->SetPageBoxes(CFX_FloatRect(), CFX_FloatRect(), 4);
        // Of the three calls only the first counts: page 40 does not exist and the last boxes are
        // empty.
        QCOMPARE(page(4)->calls.count("Boxes"), 1);
        // The page width follows the second box, from 10 to 290, and not the first one of 300.
        QCOMPARE(page(4)->GetPageWidth(), 280.0);
        // Selecting on a page that is not current first goes to that page.
        v.doc->SelectItems({1, 2}, 1, 6);
        QCOMPARE(v.doc->CurrentPage(), 6);
        QVERIFY(page(6)->calls.contains("Select 2 1"));
        page(7)->modified = true;
        // One page's own mark is enough to make the document modified, and the flag read below
        // then says so too.
        QVERIFY(v.doc->IsModified(true));
        QVERIFY(v.doc->IsModifiedFlag());
        // Escape ends pending work before the page sees the key.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        page(6)->calls.clear();
        v.doc->KeyPressed(&escape);
        QCOMPARE(page(6)->calls.indexOf("ResetToolState"), 0);
        QCOMPARE(page(6)->calls.last(), QString("KeyPress"));
        // Comment filters.
        v.doc->ToggleCommentTypeFilter(3);
        v.doc->ToggleCommentTypeFilter(3);
        // Type 3 switched on and off again leaves type 0 in the filter, which is not yet the
        // unfiltered state; taking out 0 as well brings all comments back.
        QCOMPARE(v.doc->GetCommentTypeFilter(), QList<int>{0});
        QVERIFY(!v.doc->IsShowingAllComments());
        v.doc->ToggleCommentTypeFilter(0);
        QVERIFY(v.doc->IsShowingAllComments());
        // Document undo walks to the page of a one-page step, not for several pages.
        v.doc->GoToPage(0, false);
        v.doc->Model()->History().PushPageStep({v.doc->GetCPDFDocument()->GetPage(5)});
        v.doc->Undo();
        // The step names the sixth page, so undo moves there from page 0 before the page is told,
        // and the user sees what changes.
        QCOMPARE(v.doc->CurrentPage(), 5);
        QCOMPARE(page(5)->calls.count("HistoryStep"), 1);
        v.doc->Redo();
        QCOMPARE(page(5)->calls.count("HistoryStep"), 2);
        v.doc->GoToPage(0, false);
        // Possible because the redo above has put the step back on the undo side; this road goes
        // to the page as well.
        v.doc->SignalUndo();
        QCOMPARE(v.doc->CurrentPage(), 5);
    }

    // The window's keys reach the current page alone, through the page-widget interface.
    void keysReachTheCurrentPage() {
        View v;
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new RecordingPageWidget(c); });
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        auto page = [&](int i) { return static_cast<RecordingPageWidget*>(v.doc->GetPageWidget(i)); };
        v.doc->GoToPage(3, false);
        QCOMPARE(v.doc->CurrentPage(), 3);
        // Loading and moving have already left entries, so the neighbours are cleared too; only
        // the keys sent below may show up.
        for (int i : {2, 3, 4})
            page(i)->calls.clear();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        v.doc->KeyPressed(&press);
        v.doc->KeyReleased(&release);
        QCOMPARE(page(3)->calls, QStringList({"KeyPress", "KeyRelease"}));
        QVERIFY(page(2)->calls.isEmpty() && page(4)->calls.isEmpty());
    }

    void shapeFontByFamilyName() {
        View v;
        v.doc->SetPageWidgetFactory([](PageWidgetContext& c) { return new RecordingPageWidget(c); });
        QCOMPARE(v.doc->LoadPDF(base, ""), 0);
        QList<sys_font_list_t> fonts;
        sys_font_list_t installed;
        // The list entry holds the file, while the entry asked for below carries only the family
        // name. The controller has to find the file by that name.
        installed.filePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        installed.family = installed.displayName = "DejaVu Sans";
        installed.objectNumber = -1;
        if (!QFile::exists(installed.filePath))
            QSKIP("DejaVu Sans not installed");
        fonts << installed;
        // Passed as a pointer, so the list must live as long as the controller uses it.
        v.doc->SetFontList(&fonts);
        sys_font_list_t entry;
        entry.family = entry.displayName = "DejaVu Sans";
        v.doc->SetShapeFontFamily(entry);
        // The page gets the font once, and the view's current page is the one that gets it.
        QCOMPARE(static_cast<RecordingPageWidget*>(v.doc->GetPageWidget(0))->calls.filter("Font"),
                 QStringList{"Font"});
    }
};

QTEST_MAIN(TestQPDFDocument)
#include "tst_qpdfdocument.moc"
