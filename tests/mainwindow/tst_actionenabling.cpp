// Which of the window's actions are enabled in each state of the window, with every subsystem
// attached as the program attaches them: no document, an editable document (first and last page,
// in the hand tool and in Edit Document mode with and without a selection), the same document in
// read-only mode, and a document whose rights forbid changes. Each row lists the actions and
// menus that are off (or, without a document, the ones that are on).
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "document/editmode.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "pageview/docpagebase.h"
#include "tabs/qdoctab.h"
#include "tests/support/windowcommands.h"

namespace {

// One page with three blue squares and nothing else.
bool WriteSquares(const QString& path) {
    // Only the first page gets this drawing. The other two are default pages, which are enough for
    // the rows that need a next, previous and last page.
    FixturePage page;
    // The page names its content by object number, so 1000 has to match the number under which
    // WriteFixturePdf writes the stream given as its last argument.
    page.extra = "/Contents 1000 0 R";
    // Each square has its own path and its own fill, so the page holds three separate objects and
    // one can be selected without the others. The first covers x 100 to 150 and y 600 to 650; the
    // blue set once at the start holds for all three.
    const QByteArray drawing = "0 0 1 rg 100 600 50 50 re f 250 550 50 50 re f 400 500 50 50 re f";
    // The stream length is taken from the drawing itself, so the squares can be edited without
    // correcting a number. The line break before endstream is not part of that length.
    return WriteFixturePdf(
        path, {page, {}, {}}, QByteArray(),
        {"<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream"});
}

}  // namespace

// Each row gets a window of its own, brings it into the state the row names and compares one
// sorted text of names with the expected one. What the rows share is the pair of files in dir_ and
// the process-wide GlobalSettings, which is why a setting changed for one row has to be put back.
class TestActionEnabling : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Hands the caller a window that is shown but may still be initializing, so the caller has to
    // wait for IsInitializationFinished before opening a file or reading an action. The caller
    // owns the window, and it is destroyed with the returned pointer.
    static std::unique_ptr<MainWindow> NewWindow() {
        auto window = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0,
                                                   false, false, false, false);
        MainWindow* w = window.get();
        // The commands are attached before the window is shown and before anything is listed,
        // because the expected lists describe a window with all of them in place.
        AttachEveryCommand(w);
        w->resize(1000, 800);
        w->show();
        return window;
    }

    // The actions and menus of the window that are enabled (on) or not.
    static QStringList Listed(MainWindow* window, bool on) {
        // Serves both kinds of list: with on true it collects what is enabled, with on false what
        // is disabled. The two results together name every action and menu looked at here, apart
        // from the optional menus that do not exist.
        QStringList names;
        // Walks the ids from 0 up to Count, so the enumerators have to stay consecutive with Count
        // last, and every id has to resolve to an action. A newly added action is picked up by
        // itself and then belongs in the expected list of each state whose listing shows it.
        for (int i = 0; i < int(WindowAction::Count); ++i) {
            QAction* action = ActionRegistry::Action(window, WindowAction(i));
            if (action->isEnabled() == on)
                names << action->objectName();
        }
        // A menu's state is read from its menuAction, the entry that stands for it in the menu bar
        // or parent menu. Menus are listed beside the actions because disabling a menu leaves its
        // actions' own flags alone: in the read-only rows menuBackground is off while
        // actionAddBackground is not.
        for (QMenu* menu : window->Form()->Menus())
            if (menu->menuAction()->isEnabled() == on)
                names << menu->objectName();
        // These three menus are fetched by their own getters and may be null, in which case they
        // are left out. They are listed by title with a "menu:" prefix, as in "menu:Place
        // Initials", so changing a title changes the expected text.
        for (QMenu* menu : {window->StampMenu(), window->InitialsMenu(), window->CommentViewMenu()})
            if (menu && menu->menuAction()->isEnabled() == on)
                names << QStringLiteral("menu:") + menu->title();
        // Sorting makes the text independent of the order of the enum and of the menus. The
        // comparison goes by character code, so capitals come before the underscore and the
        // underscore before small letters: actionAddHeader precedes actionAdd_Button, and
        // actionDelete_Pages precedes actionDelete_across_pages. Expected lists have to be written
        // in that order.
        names.sort();
        return names;
    }

private slots:
    // Runs once before all rows and writes the two files they open. If a check fails here, Qt Test
    // runs none of the rows, so a missing qpdf shows up as one failure at this point rather than
    // in each row.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        // The settings object is shared by the whole process, so this one call holds for every
        // window the rows create.
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        const QString squares = dir_.filePath(QStringLiteral("squares.pdf"));
        QVERIFY(WriteSquares(squares));
        // The same pages with an empty user password and no rights but viewing.
        QProcess qpdf;
        // The order of the arguments matters: the encryption options run from --encrypt to the
        // bare --, and the input and output files follow. The program is looked up by name, so it
        // has to be on the search path of the machine running the test.
        qpdf.start(QStringLiteral("qpdf"),
                   {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("256"),
                    QStringLiteral("--modify-other=n"), QStringLiteral("--extract=n"),
                    QStringLiteral("--print=none"), QStringLiteral("--annotate=n"),
                    QStringLiteral("--form=n"), QStringLiteral("--assemble=n"), QStringLiteral("--"), squares,
                    dir_.filePath(QStringLiteral("restricted.pdf"))});
        // The exit code means something only once the process has ended, so the wait comes first.
        // It also returns false when the program could not be started, or is still running after
        // 60 seconds.
        QVERIFY(qpdf.waitForFinished(60000));
        // 3: written, with warnings about the fixture.
        QVERIFY(qpdf.exitCode() == 0 || qpdf.exitCode() == 3);
    }

    // The state column is more than a label, since enabledByState picks its steps from the words
    // in it. "read-only" and "restricted" count at the start, "last page" and "selection" at the
    // end, and "hand tool" and "edit" anywhere. A new row named with these words gets the matching
    // steps without further code.
    void enabledByState_data() {
        QTest::addColumn<QString>("state");
        // The expected text includes its "on: " or "off: " prefix, because the test builds the
        // same prefix into the text it compares.
        QTest::addColumn<QString>("expected");
        // clang-format off
        // Before the first document and after the last one closes. The export entries and the
        // thumbnail sizes need a document, as their menus do.
        const QString noDocument = QStringLiteral("on: actionAbout actionAddBackground actionAddHeaderToMultiple actionAddWatermark "
                              "actionArea_tool actionArrow_comment actionAttachment actionBookmarks "
                              "actionBrush_comment actionCertificate_Manager actionCheck_for_Update "
                              "actionClear_recent_sessions actionCloud_comment actionContents actionCurrent_Session "
                              "actionDeleteBackground actionDeleteWatermark actionDistance_tool actionDocument_Only "
                              "actionEdit_Text_Elements_as_Blocks actionEllipse_comment actionExit actionFind "
                              "actionFind_Next actionFind_Previous actionFrom_Files actionFrom_Scanner "
                              "actionFull_Screen actionHighlight_Fields actionHome_page actionLayers "
                              "actionLine_comment actionManage_sessions actionNew actionObject_TreeView actionOpen "
                              "actionOpen_session_from_file actionPages actionPencil_comment actionPerimeter_tool "
                              "actionPolygon_comment actionRectangle_comment actionRedaction_Properties "
                              "actionSave_and_close_current_session actionSave_session_to_file "
                              "actionSave_session_to_managed_sessions actionSave_session_to_settings actionSearch "
                              "actionSettings actionShowMenu actionSignatures actionStatusbar "
                              "action_Toolbar_Settings menu:Place Initials menuComments menuDocument menuEdit "
                              "menuFile menuForms menuGo_To menuHeader_And_Footer menuHelp menuInsert menuNew "
                              "menuPage_layout menuRedaction menuSearch menuSessions menuTools menuView menuZoom");
        QTest::newRow("no document") << QStringLiteral("no document") << noDocument;
        // Shares its list with the row before, so closing the last document has to bring every
        // action and menu back to its state at startup.
        QTest::newRow("document closed") << QStringLiteral("document closed") << noDocument;
        // The document has just been opened at its first page, so there is no earlier page or view
        // to go to, nothing to undo and no selected object to arrange, copy or delete.
        QTest::newRow("document") << QStringLiteral("document")
            << QStringLiteral("off: actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical "
                              "actionAlign_Left actionAlign_Right actionAlign_Top actionBring_Forward "
                              "actionBring_to_Front actionCopy actionCut actionDelete_Object "
                              "actionDelete_across_pages actionExport_Form_Data actionFirst_Page "
                              "actionImport_Form_Data actionNext_View actionPaste actionPasteAll "
                              "actionPasteAtCopyPosition actionPrevious_Page actionPrevious_View actionRedo "
                              "actionReset_Forms actionSend_Backward actionSend_to_Back actionSet_Fit_to_Page_Shape "
                              "actionSet_layer_to_selected_objects actionUndo menuAlign_Objects");
        // The jump to the last page is a view to go back to.
        QTest::newRow("document, last page") << QStringLiteral("document, last page")
            << QStringLiteral("off: actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical "
                              "actionAlign_Left actionAlign_Right actionAlign_Top actionBring_Forward "
                              "actionBring_to_Front actionCopy actionCut actionDelete_Object "
                              "actionDelete_across_pages actionExport_Form_Data actionImport_Form_Data "
                              "actionLast_Page actionNext_Page actionNext_View actionPaste actionPasteAll "
                              "actionPasteAtCopyPosition actionRedo actionReset_Forms "
                              "actionSend_Backward actionSend_to_Back actionSet_Fit_to_Page_Shape "
                              "actionSet_layer_to_selected_objects actionUndo menuAlign_Objects");
        // The list equals that of the plain document row: choosing the hand tool must neither
        // enable nor disable anything.
        QTest::newRow("document, hand tool") << QStringLiteral("document, hand tool")
            << QStringLiteral("off: actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical "
                              "actionAlign_Left actionAlign_Right actionAlign_Top actionBring_Forward "
                              "actionBring_to_Front actionCopy actionCut actionDelete_Object "
                              "actionDelete_across_pages actionExport_Form_Data actionFirst_Page "
                              "actionImport_Form_Data actionNext_View actionPaste actionPasteAll "
                              "actionPasteAtCopyPosition actionPrevious_Page actionPrevious_View actionRedo "
                              "actionReset_Forms actionSend_Backward actionSend_to_Back actionSet_Fit_to_Page_Shape "
                              "actionSet_layer_to_selected_objects actionUndo menuAlign_Objects");
        // With an object selected, the arranging, copying, cutting and deleting entries leave the
        // list, and so do the three paste entries, although nothing was copied in the test. What
        // stays off concerns form data, page and view navigation, undo and redo.
        QTest::newRow("document, edit, selection") << QStringLiteral("document, edit, selection")
            << QStringLiteral("off: actionExport_Form_Data actionFirst_Page actionImport_Form_Data actionNext_View "
                              "actionPrevious_Page actionPrevious_View actionRedo actionReset_Forms actionUndo");
        // Opens the same file as the editable rows; the difference comes from the global read-only
        // setting alone. Commenting and printing stay available here, unlike in the restricted
        // rows.
        QTest::newRow("read-only document") << QStringLiteral("read-only document")
            << QStringLiteral("off: actionAddHeader actionAdd_Button actionAdd_Check_box actionAdd_Combo_box "
                              "actionAdd_Edit_Box actionAdd_Ellipse actionAdd_HTML actionAdd_Image actionAdd_Line "
                              "actionAdd_Link actionAdd_List_box actionAdd_Pencil actionAdd_Radio_button "
                              "actionAdd_Rectangle actionAdd_Signature actionAdd_Text actionAlign_Bottom "
                              "actionAlign_Center_Horizontal actionAlign_Center_Vertical actionAlign_Left "
                              "actionAlign_Right actionAlign_Top actionApply_Redaction actionBring_Forward "
                              "actionBring_to_Front actionCopy actionCrop_Pages actionCut actionDeleteHeader "
                              "actionDelete_Object actionDelete_Pages actionDelete_across_pages "
                              "actionDocument_Actions actionDocument_JavaScript actionEdit_Document "
                              "actionEdit_Forms actionEdit_Forms_2 actionEdit_Images actionEdit_Text "
                              "actionEdit_Vector_Images actionExport_Form_Data actionExtract_Pages_to_PDF "
                              "actionFirst_Page actionImport_Form_Data actionImport_Pages_from_Files "
                              "actionInsert_a_Blank_Pages actionInvisibile_Signature actionJavaScript_Console "
                              "actionManageHeaderAndFooter actionMark_for_Redaction actionMove_Pages "
                              "actionNext_View actionOCR actionOptimize_Scanned_Pages actionPage_Properties "
                              "actionPage_layout actionPaste actionPasteAll actionPasteAtCopyPosition "
                              "actionPrevious_Page actionPrevious_View actionRedo actionReplace_Pages "
                              "actionReset_Forms actionRotate_Clockwise_90_degrees "
                              "actionRotate_Counterclockwise_90_degrees actionRotate_Pages actionSave_Optimized_As "
                              "actionSearch_and_Redact actionSend_Backward actionSend_to_Back "
                              "actionSet_Fit_to_Page_Shape actionSet_layer_to_selected_objects actionUndo "
                              "menuAlign_Objects menuBackground menuHeader_And_Footer menuWatermark");
        // Compared with the row before, the selection enables copying, aligning, stacking order
        // and the layer entry, among others. Cutting, deleting the object and pasting stay off.
        QTest::newRow("read-only document, edit, selection") << QStringLiteral("read-only document, edit, selection")
            << QStringLiteral("off: actionAddHeader actionAdd_Button actionAdd_Check_box actionAdd_Combo_box "
                              "actionAdd_Edit_Box actionAdd_Ellipse actionAdd_HTML actionAdd_Image actionAdd_Line "
                              "actionAdd_Link actionAdd_List_box actionAdd_Pencil actionAdd_Radio_button "
                              "actionAdd_Rectangle actionAdd_Signature actionAdd_Text actionApply_Redaction "
                              "actionCrop_Pages actionCut actionDeleteHeader actionDelete_Object actionDelete_Pages "
                              "actionDocument_Actions actionDocument_JavaScript actionEdit_Document "
                              "actionEdit_Forms actionEdit_Forms_2 actionEdit_Images actionEdit_Text "
                              "actionEdit_Vector_Images actionExport_Form_Data actionExtract_Pages_to_PDF "
                              "actionFirst_Page actionImport_Form_Data actionImport_Pages_from_Files "
                              "actionInsert_a_Blank_Pages actionInvisibile_Signature actionJavaScript_Console "
                              "actionManageHeaderAndFooter actionMark_for_Redaction actionMove_Pages "
                              "actionNext_View actionOCR actionOptimize_Scanned_Pages actionPage_Properties "
                              "actionPage_layout actionPaste actionPasteAll actionPasteAtCopyPosition "
                              "actionPrevious_Page actionPrevious_View actionRedo actionReplace_Pages "
                              "actionReset_Forms actionRotate_Clockwise_90_degrees "
                              "actionRotate_Counterclockwise_90_degrees actionRotate_Pages actionSave_Optimized_As "
                              "actionSearch_and_Redact actionUndo menuBackground menuHeader_And_Footer "
                              "menuWatermark");
        // Here the limits come from the file's rights and not from the setting. Beyond what the
        // read-only row loses, commenting, measuring, exporting and printing are off as well,
        // while actionEdit_Document and actionSave_Optimized_As, off in the read-only row, are on.
        QTest::newRow("restricted document") << QStringLiteral("restricted document")
            << QStringLiteral("off: actionAddHeader actionAdd_Button actionAdd_Check_box actionAdd_Combo_box "
                              "actionAdd_Edit_Box actionAdd_Ellipse actionAdd_HTML actionAdd_Image actionAdd_Line "
                              "actionAdd_Link actionAdd_List_box actionAdd_Pencil actionAdd_Radio_button "
                              "actionAdd_Rectangle actionAdd_Signature actionAdd_Sticky_Note actionAdd_Text "
                              "actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical "
                              "actionAlign_Left actionAlign_Right actionAlign_Top actionApply_Redaction "
                              "actionAttach_File_Comment actionBring_Forward actionBring_to_Front "
                              "actionCallout_Comment actionCopy actionCrop_Pages actionCut actionDeleteHeader "
                              "actionDelete_Object actionDelete_Pages actionDelete_across_pages "
                              "actionDocument_Actions actionDocument_JavaScript actionEdit_Forms actionEdit_Forms_2 "
                              "actionEdit_Images actionEdit_Text actionEdit_Vector_Images "
                              "actionExport_Comments_Data actionExport_Form_Data actionExtract_Pages_to_PDF "
                              "actionFirst_Page actionHighlight_Text actionImport_Comments_Data "
                              "actionImport_Form_Data actionImport_Pages_from_Files actionInsert_a_Blank_Pages "
                              "actionInvisibile_Signature actionJavaScript_Console actionMake_document_look_scanned "
                              "actionManageHeaderAndFooter actionMark_for_Redaction actionMove_Pages "
                              "actionNext_View actionOCR actionOptimize_Scanned_Pages actionPage_Properties "
                              "actionPage_layout actionPaste actionPasteAll actionPasteAtCopyPosition "
                              "actionPrevious_Page actionPrevious_View actionPrint actionRedo actionReplace_Pages "
                              "actionReset_Forms actionRotate_Clockwise_90_degrees "
                              "actionRotate_Counterclockwise_90_degrees actionRotate_Pages actionSearch_and_Redact "
                              "actionSend_Backward actionSend_to_Back actionSet_Fit_to_Page_Shape "
                              "actionSet_layer_to_selected_objects actionShow_Comments_List actionStrikeout_Text "
                              "actionSystemPrint actionTypewriter_Comment actionUnderline_Text actionUndo "
                              "menuAlign_Objects menuBackground menuCommentLabel menuDrawingComments menuExport_to "
                              "menuHeader_And_Footer menuMeasurements menuWatermark");
        // The same list as the row before, so the hand tool changes nothing under restricted
        // rights either.
        QTest::newRow("restricted document, hand tool") << QStringLiteral("restricted document, hand tool")
            << QStringLiteral("off: actionAddHeader actionAdd_Button actionAdd_Check_box actionAdd_Combo_box "
                              "actionAdd_Edit_Box actionAdd_Ellipse actionAdd_HTML actionAdd_Image actionAdd_Line "
                              "actionAdd_Link actionAdd_List_box actionAdd_Pencil actionAdd_Radio_button "
                              "actionAdd_Rectangle actionAdd_Signature actionAdd_Sticky_Note actionAdd_Text "
                              "actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical "
                              "actionAlign_Left actionAlign_Right actionAlign_Top actionApply_Redaction "
                              "actionAttach_File_Comment actionBring_Forward actionBring_to_Front "
                              "actionCallout_Comment actionCopy actionCrop_Pages actionCut actionDeleteHeader "
                              "actionDelete_Object actionDelete_Pages actionDelete_across_pages "
                              "actionDocument_Actions actionDocument_JavaScript actionEdit_Forms actionEdit_Forms_2 "
                              "actionEdit_Images actionEdit_Text actionEdit_Vector_Images "
                              "actionExport_Comments_Data actionExport_Form_Data actionExtract_Pages_to_PDF "
                              "actionFirst_Page actionHighlight_Text actionImport_Comments_Data "
                              "actionImport_Form_Data actionImport_Pages_from_Files actionInsert_a_Blank_Pages "
                              "actionInvisibile_Signature actionJavaScript_Console actionMake_document_look_scanned "
                              "actionManageHeaderAndFooter actionMark_for_Redaction actionMove_Pages "
                              "actionNext_View actionOCR actionOptimize_Scanned_Pages actionPage_Properties "
                              "actionPage_layout actionPaste actionPasteAll actionPasteAtCopyPosition "
                              "actionPrevious_Page actionPrevious_View actionPrint actionRedo actionReplace_Pages "
                              "actionReset_Forms actionRotate_Clockwise_90_degrees "
                              "actionRotate_Counterclockwise_90_degrees actionRotate_Pages actionSearch_and_Redact "
                              "actionSend_Backward actionSend_to_Back actionSet_Fit_to_Page_Shape "
                              "actionSet_layer_to_selected_objects actionShow_Comments_List actionStrikeout_Text "
                              "actionSystemPrint actionTypewriter_Comment actionUnderline_Text actionUndo "
                              "menuAlign_Objects menuBackground menuCommentLabel menuDrawingComments menuExport_to "
                              "menuHeader_And_Footer menuMeasurements menuWatermark");
        // clang-format on
    }
    void enabledByState() {
        QFETCH(QString, state);
        QFETCH(QString, expected);
        const bool readOnly = state.startsWith(QLatin1String("read-only"));
        // Set before the window is created and the file opened, so both see the setting from the
        // start. It is written for every row, with false for those that are not read-only.
        GlobalSettings::SetReadOnly(GlobalSettings::Instance(), readOnly);
        // The guard also runs when a failed check returns early, so a failing read-only row cannot
        // leave later ones read-only. It is declared before the window and therefore runs after
        // the window is destroyed.
        auto restore = qScopeGuard([] { GlobalSettings::SetReadOnly(GlobalSettings::Instance(), false); });
        std::unique_ptr<MainWindow> window = NewWindow();
        // Polls with events being processed, so initialization can go on during the wait. The
        // steps below need a finished window.
        QTRY_VERIFY_WITH_TIMEOUT(window->IsInitializationFinished(), 60000);
        QString listed;
        if (state == QLatin1String("document closed")) {
            // The tab count is checked directly after opening and again after closing, without a
            // wait, so the tab has to appear and disappear within the calls themselves.
            window->OpenFile(dir_.filePath(QStringLiteral("squares.pdf")));
            QCOMPARE(window->DocTab()->count(), 1);
            window->CloseRequested(0, false);
            QCOMPARE(window->DocTab()->count(), 0);
            listed = QStringLiteral("on: ") + Listed(window.get(), true).join(QLatin1Char(' '));
        } else if (state == QLatin1String("no document")) {
            listed = QStringLiteral("on: ") + Listed(window.get(), true).join(QLatin1Char(' '));
        } else {
            // Only the restricted rows open the encrypted copy. A read-only row gives false here
            // and opens squares.pdf.
            const bool restricted = state.startsWith(QLatin1String("restricted"));
            window->OpenFile(
                dir_.filePath(restricted ? QStringLiteral("restricted.pdf") : QStringLiteral("squares.pdf")));
            QCOMPARE(window->DocTab()->count(), 1);
            QPDFDocument* doc = window->CurrentDocument();
            // Loading may go on after the tab exists, so the test waits for all three pages before
            // it acts. The pointer itself was read once above; only the page count is polled anew.
            QTRY_VERIFY_WITH_TIMEOUT(doc && doc->PageCount() == 3, 60000);
            if (state.endsWith(QLatin1String("last page"))) {
                ActionRegistry::Action(window.get(), WindowAction::actionLast_Page)->trigger();
                // Pages count from 0, so the last of three is 2. The listing has to wait for the
                // jump, since the page and view entries depend on where the document stands.
                QTRY_COMPARE_WITH_TIMEOUT(doc->CurrentPage(), 2, 60000);
            }
            if (state.contains(QLatin1String("hand tool")))
                ActionRegistry::Action(window.get(), WindowAction::actionHand_Tool)->trigger();
            if (state.contains(QLatin1String("edit"))) {
                ActionRegistry::Action(window.get(), WindowAction::actionEdit_Document)->trigger();
                // Confirms that the mode was really entered, in the read-only row too. Otherwise
                // the listing would describe a different state under this row's name.
                QCOMPARE(doc->GetEditMode(), int(EditAllObjects));
            }
            // These rows also contain "edit", so the document is already in its edit mode when the
            // object is selected.
            if (state.endsWith(QLatin1String("selection"))) {
                // Page 0 is the one with the squares. A page widget of another type gives null
                // from the cast, and the check ends the row.
                auto* page = dynamic_cast<DocPageBase*>(doc->GetPageWidget(0));
                QVERIFY(page);
                // The shapes and the model's objects are loaded explicitly before the selection,
                // so that there is something to select without relying on the page having been
                // painted.
                page->LoadShapes();
                page->Model().EnsureObjects();
                page->SelectShapes({1}, 1);
                // The selection was made on the page by code and not through the mouse, so the
                // window is told of it here, before its actions are read.
                window->changeShapes();
            }
            listed = QStringLiteral("off: ") + Listed(window.get(), false).join(QLatin1Char(' '));
        }
        // Setting this variable, even to nothing, prints each row as source text with the list
        // found. It happens before the comparison, so failing rows are printed too and can be used
        // to update the table after an intended change.
        if (qEnvironmentVariableIsSet("PARDEEL_PRINT_ENABLING"))
            printf("QTest::newRow(\"%s\") << QStringLiteral(\"%s\") << QStringLiteral(\"%s\");\n",
                   qPrintable(state), qPrintable(state), qPrintable(listed));
        // One comparison covers the whole state, so a single action more or less fails the row.
        QCOMPARE(listed, expected);
        // Closes tab 0 until none is left, since the remaining tabs move down after each close. In
        // the rows without an open document the loop does nothing.
        while (window->DocTab()->count() > 0)
            window->CloseRequested(0, false);
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// after it, at the end.
QTEST_MAIN(TestActionEnabling)
#include "tst_actionenabling.moc"
