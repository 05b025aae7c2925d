// The main window's menus, actions, shortcuts and enabling as the user finally sees them.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest>

#include <algorithm>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/theme/thememanager.h"
#include "app/util/notavailable.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/qtsingleapplication.h"
#include "pageview/docpage.h"
#include "tests/support/windowcommands.h"

namespace {

// One line per menu: its object name, its title, then its entries (separators as "-").
QStringList DumpMenu(QMenu* menu) {
    // Works depth first: a submenu shows up by its object name inside its parent's line, and its
    // own line follows once the parent's is done. For the File menu this gives the line of
    // menuFile, then those of menuNew, menuRecentFiles, menuSessions and menuExport_to, before the
    // next menu of the bar.
    QStringList lines;
    QStringList entries;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (action->menu())
            entries << action->menu()->objectName();
        else
            entries << action->objectName();
    }
    // An entry without an object name adds an empty string, so it can be seen only as an extra
    // space. A menu with no entries ends in the one space after the colon, and n unnamed entries
    // end in n spaces, that one plus n - 1 from the join.
    lines << menu->objectName() + QStringLiteral(" \"") + menu->title() + QStringLiteral("\": ") +
                 entries.join(QLatin1Char(' '));
    // The submenus are visited in a second pass because the parent's line has to be complete
    // before their lines are added.
    for (QAction* action : menu->actions())
        if (action->menu())
            lines << DumpMenu(action->menu());
    return lines;
}

}  // namespace

// Checks one MainWindow that all the tests share. Qt Test runs the slots in the order they are
// declared, so a test meets whatever state the earlier ones left: names, shortcuts and enabling
// that a later test relies on have to be put back. A slot ending in _data fills the rows for the
// slot of the same name without the ending, which then runs once for each row.
class TestMainWindowMenus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InstallDocPageFactory();
        // The user's own shortcut is stored before the window is made, so that it is already there
        // when the window sets up its actions. userShortcutSurvivesLanguageChange later expects to
        // find exactly this key on the action. The group that is opened here is handed back to
        // CloseGroup once the value is written.
        GlobalSettings* group = GlobalSettings::OpenKeyboardShortcutsGroup();
        group->SetValue(QStringLiteral("actionRotate_Clockwise_90_degrees"), QStringLiteral("Ctrl+Alt+R"));
        GlobalSettings::CloseGroup(group);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        AttachDocumentCommands(window_.get());
    }

    void menuTree() {
        QStringList lines;
        // Each entry of the menu bar has to carry a menu, since DumpMenu uses the pointer without
        // a check.
        for (QAction* action : window_->Form()->menuBar->actions())
            lines << DumpMenu(action->menu());
        // Spaces count in these lines. The 19 spaces of menuCommentLabel stand for 19 entries
        // without an object name: one space after the colon and 18 between the entries. In
        // menuCommentView the three spaces before actionShow_Comments_List stand for two such
        // entries, and the two spaces after the last separator for two more. Two dashes in a row
        // are two separators with nothing between them.
        const QStringList expected = {
            "menuFile \"File\": menuNew - actionOpen actionReload_File - menuRecentFiles menuSessions - - actionSave "
            "actionSave_As actionSave_Optimized_As menuExport_to - actionEmail actionPrint actionSystemPrint - "
            "actionProperties - actionClose actionExit",
            "menuNew \"New\": actionNew actionFrom_Files actionFrom_Scanner",
            "menuRecentFiles \"Recent Files\": ",
            "menuSessions \"Sessions\": actionManage_sessions actionOpen_session_from_file "
            "actionSave_session_to_settings actionSave_session_to_file actionSave_session_to_managed_sessions "
            "actionSave_and_close_current_session actionClear_recent_sessions - - actionCurrent_Session",
            "menuExport_to \"Export\": actionExportToImages actionExportToText actionExportToExcel actionExportToCSV "
            "actionExportToWord - actionExport_all_images",
            "menuEdit \"Edit\": actionUndo actionRedo - actionCut actionCopy actionPaste actionPasteAtCopyPosition "
            "actionPasteAll actionDelete_Object actionDelete_across_pages actionSelect_All - actionSend_to_Back "
            "actionSend_Backward actionBring_Forward actionBring_to_Front - menuAlign_Objects "
            "actionSet_Fit_to_Page_Shape actionSet_layer_to_selected_objects",
            "menuAlign_Objects \"Align Objects\": actionAlign_Left actionAlign_Right actionAlign_Top "
            "actionAlign_Bottom actionAlign_Center_Horizontal actionAlign_Center_Vertical",
            "menuView \"View\": menuGo_To - menuZoom menuPage_layout - actionGrid actionSnap_to_Grid - "
            "actionReplace_Document_Colors - actionRotate_Clockwise_90_degrees "
            "actionRotate_Counterclockwise_90_degrees - menuSearch - menuNavigation_Panels actionObject_Inspector "
            "actionShowMenu actionFull_Screen menuToolbars - actionStatusbar",
            "menuGo_To \"Go To\": actionFirst_Page actionPrevious_Page actionNext_Page actionLast_Page "
            "actionGoToPage - actionNext_View actionPrevious_View",
            "menuZoom \"Zoom\": actionZoom_In actionActual_Size actionZoom_Out",
            "menuPage_layout \"Page Display\": actionFit_Page actionFit_Width actionFacing_Pages actionContinuous "
            "actionShow_Cover_Page_During_Facing",
            "menuSearch \"Search\": actionFind actionFind_Next actionFind_Previous",
            "menuNavigation_Panels \"Navigation Panels\": actionDocument_Only - actionPages actionBookmarks "
            "actionAttachment actionSearch actionObject_TreeView actionSignatures actionLayers",
            "menuToolbars \"Toolbars\": - action_Toolbar_Settings menuResetToolbars",
            "menuResetToolbars \"Reset toolbars\": actionMin_Toolbars actionMax_Toolbars",
            "menuInsert \"Objects\": actionAdd_RTF actionAdd_Text actionAdd_Image actionAdd_Line actionAdd_Rectangle "
            "actionAdd_Ellipse actionAdd_Pencil - menuPlaceInitials",
            "menuPlaceInitials \"Place Initials\": actionPlace_Initials actionOpenFolder_Initials",
            "menuComments \"Comments\": actionAdd_Sticky_Note actionTypewriter_Comment actionCallout_Comment "
            "menuCommentLabel - menuCommentView actionShow_Comments_List - menuMeasurements menuDrawingComments "
            "menuStampComment actionHighlight_Text actionStrikeout_Text actionUnderline_Text - "
            "actionAttach_File_Comment - actionExport_Comments_Data actionImport_Comments_Data",
            "menuCommentLabel \"Label\":" + QString(19, QLatin1Char(' ')),
            "menuCommentView \"Comment View\":   actionShow_Comments_List - menuShowByType menuShowByReviewer "
            "menuShowByStatus -  ",
            "menuShowByType \"Show by Type\": ",
            "menuShowByReviewer \"Show by Reviewer\": ",
            "menuShowByStatus \"Show by Status\": ",
            "menuMeasurements \"Measurements\": actionDistance_tool actionPerimeter_tool actionArea_tool",
            "menuDrawingComments \"Drawing\": actionArrow_comment actionLine_comment actionRectangle_comment "
            "actionEllipse_comment actionPencil_comment actionBrush_comment actionPolygon_comment "
            "actionCloud_comment",
            "menuStampComment \"Stamp\": actionChoose_Stamp",
            "menuForms \"Forms\": actionHighlight_Fields actionReset_Forms actionEdit_Tab_Order actionEdit_Forms_2 - "
            "actionAdd_Link actionAdd_Edit_Box actionAdd_Check_box actionAdd_Radio_button actionAdd_Combo_box "
            "actionAdd_List_box actionAdd_Button actionAdd_Signature actionInvisibile_Signature - "
            "actionExport_Form_Data actionImport_Form_Data",
            "menuDocument \"Document\": actionInsert_a_Blank_Pages actionReplace_Pages actionDelete_Pages "
            "actionMove_Pages - actionCrop_Pages actionPage_layout actionRotate_Pages - actionExtract_Pages_to_PDF "
            "actionImport_Pages_from_Files actionOrganize_Pages - actionDocument_Actions actionDocument_JavaScript "
            "actionJavaScript_Console - menuHeader_And_Footer menuWatermark menuBackground - actionPage_Properties "
            "- menuRedaction actionOCR actionOptimize_Scanned_Pages actionMake_document_look_scanned",
            "menuHeader_And_Footer \"Header and Footer\": actionAddHeader actionAddHeaderToMultiple "
            "actionManageHeaderAndFooter actionDeleteHeader",
            "menuWatermark \"Watermark\": actionAddWatermark actionDeleteWatermark",
            "menuBackground \"Background\": actionAddBackground actionDeleteBackground",
            "menuRedaction \"Redaction\": actionMark_for_Redaction actionSearch_and_Redact actionApply_Redaction - "
            "actionRedaction_Properties",
            "menuTools \"Tools\": actionEdit_Document actionEdit_Text actionEdit_Forms actionEdit_Images "
            "actionEdit_Vector_Images actionSelect_Text actionTake_Snapshot - actionHand_Tool - actionSettings "
            "action_Toolbar_Settings actionEdit_Text_Elements_as_Blocks",
            "menuHelp \"Help\": actionContents actionHome_page actionCheck_for_Update actionAbout",
        };
        // The loop runs to the longer of the two lists, and value() gives an empty string past the
        // end of the shorter one. A menu too many or too few therefore fails as a difference in
        // its row and does not read out of range. Comparing row by row also makes the failure show
        // the one menu that differs.
        for (int i = 0; i < qMax(lines.size(), expected.size()); ++i)
            QCOMPARE(lines.value(i), expected.value(i));
    }

    void actionCatalogue() {
        // The totals below are exact, so an action added to the form or taken out of it means
        // changing both counts of 176, and also the 62 or the sum 45 + 22 if it has a built-in
        // shortcut or can be checked.
        const QList<QAction*> actions = window_->Form()->Actions();
        QCOMPARE(actions.size(), 176);
        QSet<QString> names;
        int shortcuts = 0;
        QStringList checkable;
        for (QAction* action : actions) {
            names.insert(action->objectName());
            // This reads the key kept in the action's data, not shortcut(), so the user's
            // Ctrl+Alt+R from initTestCase has no effect on the count.
            if (!action->data().value<QKeySequence>().isEmpty())
                ++shortcuts;
            if (action->isCheckable())
                checkable << action->objectName();
        }
        // As many different names as actions means that no two actions share a name, which a
        // lookup by name depends on. An action without a name would pass once, but a second one
        // would make the set smaller than the list.
        QCOMPARE(names.size(), 176);
        // The built-in shortcuts are kept as each action's default.
        QCOMPARE(shortcuts, 62);
        QCOMPARE(checkable.size(), 45 + 22);
        // isChecked() is true only for an action that can be checked, so these lines also show
        // that the three are checkable.
        QVERIFY(window_->Form()->actionStatusbar->isChecked());
        QVERIFY(window_->Form()->actionShowMenu->isChecked());
        QVERIFY(window_->Form()->actionHand_Tool->isChecked());
        // On macOS Qt moves menu entries into the application menu, going by their text unless a
        // role is set. NoRole keeps the settings entry in its own menu, while AboutRole asks for
        // the move.
        QCOMPARE(window_->Form()->actionSettings->menuRole(), QAction::NoRole);
        QCOMPARE(window_->Form()->actionAbout->menuRole(), QAction::AboutRole);
    }

    // The shortcut column holds the key as text, and the test turns it into a key sequence before
    // comparing. An empty text gives an empty sequence, which equals what an action without a
    // built-in shortcut yields from its data.
    void texts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("statusTip");
        QTest::newRow("open") << "actionOpen" << "Open" << "Ctrl+O" << "Open a PDF file";
        QTest::newRow("zoom in") << "actionZoom_In" << "Zoom In" << "Ctrl++" << "Zoom In";
        QTest::newRow("delete") << "actionDelete_Object" << "Delete" << "Del"
                                << "Delete the currently selected object(s)";
        QTest::newRow("delete pages") << "actionDelete_Pages" << "Delete Pages" << "Alt+Del" << "Delete Pages";
        QTest::newRow("next page") << "actionNext_Page" << "Next Page" << "PgDown" << "Next Page";
        QTest::newRow("find previous") << "actionFind_Previous" << "Find Previous" << "Shift+F3" << "";
        QTest::newRow("hand") << "actionHand_Tool" << "Hand Tool" << "Alt+6" << "Hand Tool";
        QTest::newRow("scanner") << "actionFrom_Scanner" << "From Scanner" << ""
                                 << "Create a new document from scanner";
        // This action is in none of the menus that menuTree expects, yet it must be found by name:
        // the lookup goes through the actions of the form, not through the menus.
        QTest::newRow("outside menus") << "actionAdd_HTML" << "HTML" << "" << "";
        QTest::newRow("typo kept") << "actionInvisibile_Signature" << "Invisibile Signature" << "" << "";
    }
    void texts() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QString, statusTip);
        QAction* found = window_->Form()->ActionByName(action);
        QVERIFY(found);
        QCOMPARE(found->text(), text);
        // The key comes from the action's data, so the rows describe the built-in defaults
        // whatever the user's settings say. "Ctrl++" is read as Ctrl together with the plus key.
        QCOMPARE(found->data().value<QKeySequence>(), QKeySequence(shortcut, QKeySequence::NativeText));
        QCOMPARE(found->statusTip(), statusTip);
    }

    // Actions are found by the names they have now: an action renamed after the form was built
    // answers to its new name only, and one of the table to nothing else; the same for menus.
    void findingByName() {
        Ui_MainWindow* form = window_->Form();
        QCOMPARE(form->ActionByName(QStringLiteral("actionSave")), form->actionSave);
        // The cast gives both sides of the comparison the same pointer type. An unknown name is
        // answered with a null pointer.
        QCOMPARE(form->ActionByName(QStringLiteral("actionNoSuchThing")), static_cast<QAction*>(nullptr));
        QCOMPARE(form->MenuByName(QStringLiteral("menuFile")), form->menuFile);
        // The menu takes over the name that the action has just given up. A search for an action
        // called actionSave must then find nothing, although an object of that name exists,
        // because the two lookups keep actions and menus apart.
        form->actionSave->setObjectName(QStringLiteral("actionSaveRenamed"));
        form->menuFile->setObjectName(QStringLiteral("actionSave"));
        QCOMPARE(form->ActionByName(QStringLiteral("actionSaveRenamed")), form->actionSave);
        QCOMPARE(form->ActionByName(QStringLiteral("actionSave")), static_cast<QAction*>(nullptr));
        QCOMPARE(form->MenuByName(QStringLiteral("menuFile")), static_cast<QMenu*>(nullptr));
        // The id belongs to the action object and not to its name, so it stays the same while the
        // action is renamed and after the name is put back.
        QCOMPARE(ActionRegistry::IdOf(window_.get(), form->actionSave), WindowAction::actionSave);
        // Later tests look up actionSave by its name again, so both names are restored here.
        form->actionSave->setObjectName(QStringLiteral("actionSave"));
        form->menuFile->setObjectName(QStringLiteral("menuFile"));
        QCOMPARE(ActionRegistry::IdOf(window_.get(), form->actionSave), WindowAction::actionSave);
        // Count is the answer for "no such action", so a caller has to check for it before using
        // the id as an index.
        QCOMPARE(ActionRegistry::IdOf(window_.get(), nullptr), WindowAction::Count);
        // This asks about a name, not about the state of an action. actionHand_Tool gets false
        // although actionCatalogue finds it checked, so the answer must not be used in place of
        // isCheckable(). An unknown name gets false too.
        QVERIFY(Ui_MainWindow::IsCheckableAfterConstruction(QStringLiteral("actionHighlight_Text")));
        QVERIFY(!Ui_MainWindow::IsCheckableAfterConstruction(QStringLiteral("actionHand_Tool")));
        QVERIFY(!Ui_MainWindow::IsCheckableAfterConstruction(QStringLiteral("actionNoSuchThing")));
    }

    void richToolTip() {
        // Only the bold title and the paragraph with the description are compared, so the rest of
        // the markup can change without failing the test.
        const QString tip = window_->Form()->actionSave->toolTip();
        QVERIFY(tip.contains(QStringLiteral("font-weight:600;\">Save</span>")));
        QVERIFY(tip.contains(QStringLiteral("<p>Save the document</p>")));
    }

    void userShortcutSurvivesLanguageChange() {
        QAction* rotate = window_->Form()->actionRotate_Clockwise_90_degrees;
        QCOMPARE(rotate->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        // sendEvent() delivers the event before it returns, so the window has handled the language
        // change by the time the shortcuts are compared.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window_.get(), &change);
        QCOMPARE(rotate->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        // A built-in shortcut is set again by the retranslation.
        QCOMPARE(window_->Form()->actionSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    }

    void statusbarToggle() {
        // isVisible() is true for a child widget only while its window is shown, so the window has
        // to be shown first. It stays shown for the tests after this one; f12TogglesMenu also
        // looks at the visibility of a child, the menu bar.
        window_->show();
        QVERIFY(window_->statusBar()->isVisible());
        // The action is triggered twice, which checks both directions and leaves the status bar
        // visible as it was.
        window_->Form()->actionStatusbar->trigger();
        QVERIFY(!window_->statusBar()->isVisible());
        window_->Form()->actionStatusbar->trigger();
        QVERIFY(window_->statusBar()->isVisible());
    }

    void noTabDisablesDocumentCommands_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        // These commands work on an open document, and the window has none here. The names in the
        // second loop are commands that must stay usable without one. Each name serves both as the
        // label of the row and as the action to look up.
        for (const char* name : {"actionSave", "actionSave_As", "actionClose", "actionPrint", "actionZoom_In",
                                 "actionFit_Page", "actionNext_Page", "actionRotate_Clockwise_90_degrees",
                                 "actionDelete_Pages", "actionObject_Inspector", "actionSelect_All"})
            QTest::newRow(name) << name << false;
        for (const char* name : {"actionOpen", "actionExit", "actionFull_Screen", "actionShowMenu", "actionStatusbar",
                                 "actionContents", "actionHome_page"})
            QTest::newRow(name) << name << true;
    }
    void noTabDisablesDocumentCommands() {
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QCOMPARE(window_->Form()->ActionByName(action)->isEnabled(), enabled);
        QCOMPARE(window_->windowTitle(), QStringLiteral("Pardeel"));
    }

    void waitingTable() {
        // Every row names an action of the form, once, and names what it waits for.
        QSet<QString> seen;
        // The row is taken by reference because its address is compared below: FindWaitingCommand
        // must return the table's own entry, not a copy of it.
        for (const MainWindow::WaitingCommand& row : MainWindow::WaitingCommands()) {
            QAction* action = window_->Form()->ActionByName(QLatin1String(row.action));
            QVERIFY2(action, row.action);
            QVERIFY2(!seen.contains(QLatin1String(row.action)), row.action);
            seen.insert(QLatin1String(row.action));
            QVERIFY(!LaterPartName(row.part).isEmpty());
            QCOMPARE(MainWindow::FindWaitingCommand(QLatin1String(row.action)), &row);
        }
        // Without a document the rules still grey out the document's commands, waiting or not;
        // the application's own ones stay available and say what they wait for.
        QVERIFY(!window_->Form()->actionPrint->isEnabled());
        // A command can be enabled and still wait: choosing it then brings up the notice whose
        // wording is checked next.
        QVERIFY(window_->Form()->actionSettings->isEnabled());
        // The shortcut mark and the trailing dots of a menu text are left out of the notice, so
        // "&Settings..." appears as "Settings".
        const QString text = NotAvailableYetText(QStringLiteral("&Settings..."), LaterPart::Preferences);
        QCOMPARE(text, QStringLiteral("\"Settings\" is not available yet: it waits for preferences, toolbars and "
                                      "shortcuts."));
    }

    // The README's list of what does not work yet names every waiting command as the window
    // shows it ("menu ▸ entry", the entry alone for a command in no menu), and every menu
    // entry it names waits: it is in the table or says what it waits for when chosen.
    void readmeListsTheWaitingCommands() {
        QFile file(QString::fromUtf8(PARDEEL_README));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(file.readAll());
        // The check goes both ways: a list with an empty table fails, and so does a table with
        // rows but no list.
        const int start = readme.indexOf(QLatin1String("- Some commands wait"));
        // Without waiting commands there is no list.
        QCOMPARE(start >= 0, !MainWindow::WaitingCommands().isEmpty());
        if (start < 0)
            return;
        // The list ends where the next top-level item begins. The search can start at the list's
        // own dash because the line break before that dash lies outside the searched part. With no
        // later item, the length -1 takes everything to the end of the file. simplified() turns
        // line breaks and indents into single spaces, so a name wrapped over two lines is still
        // found.
        const int end = readme.indexOf(QLatin1String("\n- "), start);
        const QString list = readme.mid(start, end < 0 ? -1 : end - start).simplified();
        // Brings a text from the window into the form the README uses: "&Settings..." becomes
        // "Settings". The spaces are trimmed last, since removing the dots can leave one at the
        // end.
        const auto plain = [](QString text) {
            text.remove(QLatin1Char('&'));
            while (text.endsWith(QLatin1Char('.')))
                text.chop(1);
            return text.trimmed();
        };
        const auto entry = [&](QMenu* menu, QAction* action) {
            return plain(menu->title()) + QString::fromUtf8(" ▸ ") + plain(action->text());
        };
        // A name counts where the list has it whole: not the start of a longer one.
        const auto listed = [&](const QString& name) {
            // The name is escaped so that signs in it, such as brackets, are matched as they
            // stand. The part after it must be punctuation, the word "and" or the end of the list:
            // "Search ▸ Find" is found in "Search ▸ Find, ..." but not in "Search ▸ Find Next",
            // because a space and another word follow there.
            return list.contains(QRegularExpression(QRegularExpression::escape(name) +
                                                    QStringLiteral("(?= ?[,;.()]| and |$)")));
        };
        for (const MainWindow::WaitingCommand& row : MainWindow::WaitingCommands()) {
            QAction* action = window_->Form()->ActionByName(QLatin1String(row.action));
            QStringList names;
            // An action can sit in several menus and in toolbars as well, and only the menus give
            // a name of the form used here. action_Toolbar_Settings, for example, is in both
            // menuToolbars and menuTools. It is enough that the README has one of the names.
            for (QWidget* widget : action->associatedWidgets())
                if (auto* menu = qobject_cast<QMenu*>(widget))
                    names << entry(menu, action);
            if (names.isEmpty())
                names << plain(action->text());
            QVERIFY2(std::any_of(names.begin(), names.end(), listed),
                     qPrintable(names.join(QLatin1String(" or ")) + QLatin1String(" is missing from the README")));
        }
        QStringList said;
        // Collects the texts of the notices, so that the loop below can count what each triggered
        // action reports.
        SetNotAvailableSink([&said](const QString& text) { said << text; });
        for (QMenu* menu : window_->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions()) {
                // What remains after this condition are entries that the README lists but the
                // table does not have. They have to prove that they wait by raising a notice
                // themselves. Commands from the table were dealt with in the loop above.
                if (action->isSeparator() || action->menu() || !listed(entry(menu, action)) ||
                    MainWindow::FindWaitingCommand(action->objectName()))
                    continue;
                said.clear();
                // trigger() does nothing on a disabled action, and many are disabled while no
                // document is open. The action is therefore enabled for the one call and then gets
                // its former state back.
                const bool enabled = action->isEnabled();
                action->setEnabled(true);
                action->trigger();
                action->setEnabled(enabled);
                // Exactly one notice is expected. None means that the action did something else or
                // nothing, and more than one means that it is answered twice.
                QVERIFY2(said.size() == 1, qPrintable(entry(menu, action) + QLatin1String(" is listed but works")));
            }
        }
        SetNotAvailableSink(nullptr);
    }

    void zoomArithmetic_data() {
        QTest::addColumn<double>("z");
        QTest::addColumn<double>("zoomIn");
        QTest::addColumn<double>("zoomOut");
        // The zoom z is a scale, and f is the scale that counts as actual size, 96 / 72 or about
        // 1.333. The functions answer in percent of z, with steps in multiples of f, and -1 means
        // that there is no further step in that direction.
        const double f = 96.0 / 72.0;
        QTest::newRow("tiny") << 0.05 << 5 + f << -1.0;
        QTest::newRow("edge 0.1") << 0.1 << 10 + f << -1.0;
        // The step depends on where the zoom stands. Zooming in adds f up to 0.1, 10 * f at 0.11
        // and 0.26, and 25 * f from 0.5 on. Here 0.11 goes to 11 + 13.33 = 24.33 when zooming in
        // and to 11 - 1.33 = 9.67 when zooming out.
        QTest::newRow("edge 0.11") << 0.11 << 11 + 10 * f << 11 - f;
        QTest::newRow("edge 0.26") << 0.26 << 26 + 10 * f << 26 - f;
        QTest::newRow("edge 0.5") << 0.5 << 50 + 25 * f << 50 - 10 * f;
        QTest::newRow("edge 1.0") << 1.0 << 100 + 25 * f << 100 - 10 * f;
        // From 1.0 the step out is still 10 * f, but from actual size it is 25 * f: 133.33 - 33.33
        // gives 100.
        QTest::newRow("actual size") << f << 100 * f + 25 * f << 100 * f - 25 * f;
        QTest::newRow("limit") << 20.0 << -1.0 << 2000 - 25 * f;
    }
    void zoomArithmetic() {
        QFETCH(double, z);
        QFETCH(double, zoomIn);
        QFETCH(double, zoomOut);
        const double f = 96.0 / 72.0;
        // QCOMPARE allows a tiny relative difference between doubles, so the expected values can
        // be computed in another order than in the window.
        QCOMPARE(MainWindow::ZoomInPercent(z, f), zoomIn);
        QCOMPARE(MainWindow::ZoomOutPercent(z, f), zoomOut);
    }

    void shownZoom() {
        const double f = 96.0 / 72.0;
        QCOMPARE(MainWindow::ShownZoom(f, f), 100);
        // The shown number is relative to f. One step in from actual size gives 166.67 percent,
        // which is a scale of 1.6667, and divided by 1.3333 that is 1.25, shown as 125. In the
        // next line the factors come to 0.25 * f, shown as 25.
        QCOMPARE(MainWindow::ShownZoom(MainWindow::ZoomInPercent(f, f) / 100, f), 125);
        QCOMPARE(MainWindow::ShownZoom(0.125 * f / 0.25 * 0.5, f), 25);
    }

    void shortcutSearchOrder() {
        // The order decides which action gets a key that two menus share, as the next test shows.
        // It differs from the order on the menu bar: menuInsert comes before menuEdit, and
        // menuRedaction after menuTools. Some menus, such as menuSessions and menuPage_layout, are
        // not in the list.
        const QList<QMenu*> menus = window_->ShortcutSearchMenus();
        QStringList names;
        for (QMenu* menu : menus)
            names << menu->objectName();
        QCOMPARE(names, (QStringList{"menuFile", "menuNew", "menuExport_to", "menuView", "menuGo_To", "menuZoom",
                                     "menuSearch", "menuInsert", "menuEdit", "menuAlign_Objects", "menuComments",
                                     "menuMeasurements", "menuDrawingComments", "menuForms", "menuDocument",
                                     "menuTools", "menuRedaction", "menuHelp", "menuHeader_And_Footer",
                                     "menuWatermark", "menuBackground"}));
    }

    void hiddenMenuBarShortcutTriggersFirstMenu() {
        // The same key on an Edit action and a Help action: only the Edit one runs.
        QAction* edit = window_->Form()->actionSet_Fit_to_Page_Shape;
        // The Edit menu stands before the Help menu in the search order, so the key belongs to the
        // Edit action while that one is enabled.
        QAction* help = window_->Form()->actionHome_page;
        const QKeySequence key(QStringLiteral("Ctrl+Shift+F9"));
        edit->setShortcut(key);
        help->setShortcut(key);
        edit->setEnabled(true);
        QSignalSpy editSpy(edit, &QAction::triggered);
        QSignalSpy helpSpy(help, &QAction::triggered);
        window_->Form()->menuBar->hide();
        QTest::keyClick(window_.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editSpy.count(), 1);
        QCOMPARE(helpSpy.count(), 0);
        // A disabled action never triggers; the next menu in the order does.
        edit->setEnabled(false);
        // Cuts the connections from the action to the window, so that the window does not act on
        // the home page command when the key reaches it. The spy is a receiver of its own and goes
        // on counting.
        help->disconnect(window_.get());
        QTest::keyClick(window_.get(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editSpy.count(), 1);
        QCOMPARE(helpSpy.count(), 1);
        // The test key is taken off both actions, and the menu bar is shown again for
        // f12TogglesMenu, which expects to start with it visible.
        edit->setShortcut(QKeySequence());
        help->setShortcut(QKeySequence());
        window_->Form()->menuBar->show();
    }

    void f12TogglesMenu() {
        // The first press must find the menu shown, or the two presses would check the opposite
        // changes. The second one arrives while the menu bar is hidden, and the key still has to
        // work then, since it brings the menu back.
        QVERIFY(window_->Form()->actionShowMenu->isChecked());
        QTest::keyClick(window_.get(), Qt::Key_F12);
        QVERIFY(!window_->Form()->actionShowMenu->isChecked());
        QVERIFY(!window_->Form()->menuBar->isVisible());
        QTest::keyClick(window_.get(), Qt::Key_F12);
        QVERIFY(window_->Form()->menuBar->isVisible());
    }


    void iconResourcesExist() {
        // Each themed action picture in its three variants, and the pictures of the banners,
        // the start page and the password dialog.
        const QStringList names = QStringLiteral(
            "document-new scanner document-new-from-files document-open document-save document-save-as "
            "document-optimized-as document-print document-print-direct document-settings mail-reply-all "
            "document-reload edit-cut edit-copy edit-paste edit-select-all cancel undo redo object-order-back "
            "object-order-lower object-order-raise object-order-front align-horizontal-left align-horizontal-right "
            "align-vertical-top align-vertical-bottom align-horizontal-center align-vertical-center page-multiple "
            "go-up go-down go-top go-bottom go-next go-previous grid snap-to-grid zoom-in zoom-original zoom-out "
            "zoom-fit-best zoom-fit-width dictionary rotate-right rotate-left document-new-insert "
            "document-delete-pages document-export document-import page-layout crop page-properties JSConsole "
            "document-javascript page-action ocr document-rotate page-header-footer page-background page-watermark "
            "edit-select draw-text edit-form edit-image edit-path hand select-text configure take-snapshot "
            "formated-text insert-text insert-image draw-line draw-rectangle draw-ellipse draw-pencil tool-Initials "
            "insert-link checkbox radiobutton combobox button listbox text-field view-certificate-sign "
            "format-text-strikethrough format-text-underline highlight insert-annotation draw-comment-line "
            "draw-comment-rectangle draw-comment-ellipse draw-comment-pencil draw-comment-arrow draw-comment-brush "
            "attachment draw-comment-polygon draw-comment-cloud distance area perimeter view-list-icons add-stamp "
            "insert-text-frame callout mark-for-redaction apply-redaction search-and-redact application-menu")
                                    .split(QLatin1Char(' '));
        // Paths that start with a colon lead into the resources built into the program. An icon
        // made from a path that does not exist raises no error and simply shows no picture, so the
        // files are looked for here directly. For the name "scanner" the first path is
        // ":/toolbar/icons/dark/scanner.svg".
        QStringList missing;
        for (const QString& name : names)
            for (const char* variant : {"dark", "normal", "disabled"})
                if (!QFile::exists(QStringLiteral(":/toolbar/icons/%1/%2.svg").arg(QLatin1String(variant), name)))
                    missing << QStringLiteral("%1/%2").arg(QLatin1String(variant), name);
        // These pictures do not follow the scheme of three variants, so their paths are written
        // out or put together in the loops below.
        QStringList files = {":/office/icons-v6/normal/cancel_bw.svg", ":/icons/png/Keys-icon.png",
                             ":/icons/png/open_24.png", ":/icons/png/open_dark_24.png", ":/icons/png/open_48.png",
                             ":/icons/png/open_dark_48.png", ":/toolbar/icons/color/draw-star-red.svg",
                             ":/toolbar/icons/color/draw-star-color-red.svg",
                             ":/toolbar/icons/color/draw-star-color.svg", ":/toolbar/icons/color/edit-delete.svg"};
        for (const char* name : {"distance-comment", "area-comment", "perimeter-comment"})
            files << QStringLiteral(":/toolbar/icons/normal/%1.svg").arg(QLatin1String(name));
        for (const char* name : {"Document-PDF_24", "Folder-Open_24", "Document-New_24", "Document-New-From-Files_24",
                                 "Scanner_24", "Window-Settings_24", "About_24"})
            files << QStringLiteral(":/office/icons-v6/startwidget/%1.svg").arg(QLatin1String(name));
        // The start page's pictures have no disabled look.
        for (const char* name : {"acrobat", "help", "draw-star", "cancel", "document-new", "document-import",
                                 "scanner", "configure"})
            for (const char* variant : {"dark", "normal"})
                files << QStringLiteral(":/toolbar/icons/%1/%2.svg").arg(QLatin1String(variant), QLatin1String(name));
        files << QStringLiteral(":/toolbar/icons/disabled/cancel.svg");
        for (const QString& file : files)
            if (!QFile::exists(file))
                missing << file;
        QCOMPARE(missing, QStringList());
    }

    void iconTargets() {
        // Every row finds its target: 114 rows less the three decoration buttons of the toolbars.
        QSet<QObject*> targets;
        // A row can have several targets, and a target that has been deleted reads as null through
        // its QPointer. Only actions that belong to this window are counted, and the set counts an
        // action once even if several rows point to it.
        for (const ThemeManagerUtils::Icon& icon : ThemeManager::Instance()->Icons())
            for (const QPointer<QObject>& target : icon.Targets())
                if (target && (qobject_cast<QAction*>(target) && window_->findChildren<QAction*>().contains(
                                                                     static_cast<QAction*>(target.data()))))
                    targets.insert(target);
        QCOMPARE(targets.size(), 111 + 19);  // the icon table and the nineteen note icons
        QVERIFY(!window_->Form()->actionEdit_Forms->icon().isNull());
        QCOMPARE(window_->Form()->actionEdit_Forms->icon().cacheKey() != 0, true);
    }

    // The window is destroyed while the application object still exists, which Qt requires of
    // widgets.
    void cleanupTestCase() { window_.reset(); }

private:
    // The window is made without a parent, so this pointer is its only owner.
    std::unique_ptr<MainWindow> window_;
};

int main(int argc, char** argv) {
    // The application object comes first because widgets cannot be made without it. The test
    // object is declared after it and so is destroyed before it. qExec() returns 0 when all tests
    // pass, and that becomes the exit code.
    QtSingleApplication app(argc, argv, true);
    TestMainWindowMenus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow_menus.moc"
