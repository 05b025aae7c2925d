// The toolbars of the real main window: the catalogue, the model with its stored layout, the
// built-in layouts, the composite items and the Toolbars page of the preferences.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/widgets/valuespinbox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "pageview/docpage.h"
#include "preferences/optiontoolbarform.h"
#include "preferences/toolbarcatalogue.h"
#include "preferences/toolbarsettings.h"
#include "preferences/windowpreferences.h"

namespace {

// A window whose reset question answers as told.
class TestWindow : public MainWindow {
public:
    TestWindow() : MainWindow(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false) {}
    // Stands in for the question, so a reset can be driven without someone at the screen. The
    // default of false counts as Cancel, so a test that wants the rebuild must set the answer
    // first, as resetFromTheMenu does.
    bool ConfirmToolbarReset() override { return answer; }
    bool answer = false;
};

// The file goes before the restart, so nothing stored by an earlier run is on disk when the
// settings object starts again. That matters to firstStartBuildsMaximumTools, which expects no
// stored layout. A missing file is fine: the result of the removal is ignored.
void FreshSettings() {
    QFile::remove(GlobalSettings::FileName());
    GlobalSettings::RestartForTesting(false);
}

// "name: id id id" per toolbar, "|" marking a hidden toolbar.
QStringList Layout(ToolBarSettings* model) {
    QStringList lines;
    // The test windows are not shown, so isVisible() would be false for their toolbars whatever
    // the layout says. isHidden() tells a toolbar that was hidden on its own account from one that
    // merely waits for its parent.
    for (ToolBarData* data : model->Toolbars())
        lines << (data->ToolBar()->isHidden() ? QStringLiteral("|") : QString()) + data->Name() + QStringLiteral(": ") +
                     data->ItemIds().join(QLatin1Char(' '));
    return lines;
}

// The expected result of Layout() for the full built-in set: eleven toolbars in order, none with
// the "|" of a hidden one. Adjacent literals without a comma join into one entry, so Zoom, Objects
// and Comments are one string apiece; a comma added at such a break would make an extra toolbar.
const QStringList kMaximum = {
    "Main: new open save save_as separator email_delivery separator print",
    "Edit: cut copy paste delete separator undo redo separator grid snap_to_grid",
    "View: previous_view next_view previous_page next_page page_counter",
    "Zoom: zoom_out actual_size combo_zoom zoom_in fit_page fit_width separator continuous_page separator "
    "rotate_counterclockwise rotate_clockwise",
    "Find: find_line_edit",
    "Toolbars: toolbars",
    "Tools: edit_document edit_text edit_images edit_vector_images edit_forms hand_tool select_text take_snapshot",
    "Forms: insert_link button check_box combo_box text_field list_box radio_button signature",
    "Objects: insert_formatted_text insert_text insert_image separator line rectangle ellipse pencil "
    "button_place_initials",
    "Comments: sticky_note label attach_file_comment highlight_text draw_comment measurement_comment typewriter "
    "callout button_stamp button_show",
    "Redaction: mark_redaction search_redact apply_redaction"};

}  // namespace

// Qt Test runs the private slots in the order they are declared, and they share one window, one
// model and the global settings. Layouts carry over: zoomBox and pageCounterReportsEnter build
// none and use the one resetFromTheMenu leaves. A new or moved test must therefore leave a layout
// with combo_zoom and page_counter in front of those two.
class TestToolbars : public QObject {
    Q_OBJECT
private slots:
    // The settings are emptied before the window is built and before Install, so both meet a first
    // start. Nothing here asks for a layout; firstStartBuildsMaximumTools checks that Install
    // alone has produced one.
    void initTestCase() {
        InstallDocPageFactory();
        FreshSettings();
        window_ = std::make_unique<TestWindow>();
        host_ = WindowPreferences::Install(window_.get());
        model_ = host_->Toolbars();
    }

    void catalogue() {
        InitToolbarItemTitles();
        InitToolbarCatalogue();
        const auto titles = ToolbarItemTitles();
        const auto catalogue = ToolbarCatalogue();
        // A second initialisation must leave the tables as they were. If it appended instead of
        // refilling or returning, the lists would grow and the comparison with the copies taken
        // above would fail.
        InitToolbarItemTitles();
        InitToolbarCatalogue();
        QCOMPARE(ToolbarItemTitles(), titles);
        QCOMPARE(ToolbarCatalogue(), catalogue);
        QCOMPARE(ToolbarItemTitles().size(), 98);
        QCOMPARE(ToolbarCategoryOrder().size(), 11);
        // The ids summed over the categories must equal the number of titles. An id added to one
        // table but forgotten in the other makes the totals differ.
        int ids = 0;
        for (const QStringList& list : ToolbarCatalogue())
            ids += list.size();
        QCOMPARE(ids, 98);
        // An unknown id yields an empty category instead of an error. Ids are matched with their
        // case: "SAVE" finds nothing although "save" is an id, and "Separator" finds nothing
        // either.
        QCOMPARE(AbstractToolbarSettings::CategoryOfItem("nonexistent"), QString());
        QVERIFY(!ToolbarItemTitles().contains("nonexistent"));
        QCOMPARE(AbstractToolbarSettings::CategoryOfItem("Separator"), QString());
        QCOMPARE(AbstractToolbarSettings::CategoryOfItem("SAVE"), QString());
        QCOMPARE(AbstractToolbarSettings::CategoryOfItem("single_page"), QString("view"));
        QCOMPARE(AbstractToolbarSettings::CategoryOfItem("find_line_edit"), QString("find_line_edit"));
    }

    // Each of the 80 action ids finds its action, each composite id its widget.
    void registry() {
        int actions = 0;
        for (const QString& id : ToolbarItemTitles().keys()) {
            // Of the 98 ids 80 have an action, which leaves 18. Apart from separator and
            // single_page, those must have a factory that builds a widget, or a toolbar could not
            // show them.
            if (model_->RegisteredAction(id))
                ++actions;
            else if (id != "separator" && id != "single_page")
                QVERIFY2(model_->HasFactory(id), qPrintable(id));
        }
        QCOMPARE(actions, 80);
        QCOMPARE(model_->RegisteredAction("rotate_clockwise"), window_->Form()->actionRotate_Clockwise_90_degrees);
        QCOMPARE(model_->RegisteredAction("header_footer")->menu()->actions().value(0),
                 window_->Form()->actionDeleteHeader);
    }

    // A first start builds "Maximum tools" in two rows and stores it at once.
    void firstStartBuildsMaximumTools() {
        QCOMPARE(Layout(model_), kMaximum);
        QVERIFY(AbstractToolbarSettings::HasStoredLayout());
        // A break before Tools starts the second row, so the first six toolbars, Main to Toolbars,
        // share the first. Forms must have no break of its own, or there would be a third row.
        QVERIFY(window_->toolBarBreak(model_->ToolbarByName("Tools")));
        QVERIFY(!window_->toolBarBreak(model_->ToolbarByName("Forms")));
        // The model is also the window's find box. The cast converts it to its FindBox base, so
        // that two pointers of the same type are compared.
        QCOMPARE(window_->GetFindBox(), static_cast<FindBox*>(model_));
        // The toolbars menu lists them between its separator and Toolbar Settings.
        QMenu* menu = model_->ToolbarMenu();
        // Index 0 is the separator, so the toolbars take 1 to 11, with Main first and Redaction
        // last, and two entries follow them: 1 + 11 + 2 = 14.
        QCOMPARE(menu->actions().size(), 11 + 3);
        QCOMPARE(menu->actions().at(1)->text(), QString("Main"));
        QCOMPARE(menu->actions().at(11)->text(), QString("Redaction"));
    }

    void saveAndLoad() {
        model_->SaveLayout();
        const QStringList before = Layout(model_);
        // Layout() shows ids but not categories, so these are gathered separately to prove that
        // the category of an item survives the round trip too.
        QList<QStringList> categories;
        for (ToolBarData* data : model_->Toolbars()) {
            QStringList list;
            for (ToolbarItem* item : data->Items())
                list << item->Category();
            categories << list;
        }
        // The model is emptied between saving and loading, so what is compared afterwards can come
        // from the settings alone.
        model_->RemoveAllToolbars();
        QVERIFY(model_->Toolbars().isEmpty());
        model_->LoadLayout();
        QCOMPARE(Layout(model_), before);
        // Indexing with at(i) is in range here because the layout comparison above has already
        // matched the number of toolbars; a failed QCOMPARE leaves the function.
        for (int i = 0; i < categories.size(); ++i) {
            QStringList list;
            for (ToolbarItem* item : model_->Toolbars().at(i)->Items())
                list << item->Category();
            QCOMPARE(list, categories.at(i));
        }
        // Main holds new, open, save and save_as at 0 to 3, so index 4 is its first separator. It
        // must come back as a real separator action, not as an ordinary item that carries the id.
        QCOMPARE(model_->FindToolbar("Main")->Items().at(4)->Action()->isSeparator(), true);
    }

    // A stored layout naming an id that no longer exists loads the rest; an empty stored
    // layout stays empty; no stored layout at all (an upgrade) builds "Maximum tools".
    void storedLayoutCases() {
        GlobalSettings* s = GlobalSettings::Instance();
        model_->RemoveAllToolbars();
        model_->AddToolbar("Mine", false);
        model_->AddItemToToolbar("Mine", "print", "main");
        model_->AddItemToToolbar("Mine", "ocr", "document");
        model_->SaveLayout();
        // Stored items are numbered from 1: print is 1 and ocr is 2, so the unknown one becomes 3.
        // The size has to be raised to 3 as well, or the loader would have no reason to look at
        // the third entry and the test would prove nothing.
        s->SetValue("toolbars/toolbars_items/Mine/single_toolbar_items/3/name", "retired_tool");
        s->SetValue("toolbars/toolbars_items/Mine/single_toolbar_items/size", 3);
        model_->RemoveAllToolbars();
        model_->LoadLayout();
        QCOMPARE(Layout(model_), QStringList{"Mine: print ocr"});

        model_->RemoveAllToolbars();
        // Saving with no toolbars still counts as a stored layout. This keeps a user who removed
        // them all apart from one who has no layout yet.
        model_->SaveLayout();
        QVERIFY(AbstractToolbarSettings::HasStoredLayout());
        model_->LoadLayout();
        QVERIFY(model_->Toolbars().isEmpty());

        // An older settings file: a version that skips the first-start build, no layout.
        TestWindow upgraded;
        GlobalSettings::SetMainVersion(s, 5986);
        // Taking away the size of the list is enough to make the settings count as having no
        // layout, even though other toolbar keys may remain.
        s->Remove("toolbars/toolbars_list/size");
        WindowPreferences* host = WindowPreferences::Install(&upgraded);
        QCOMPARE(Layout(host->Toolbars()), kMaximum);
        // And with the stored empty layout the window has no toolbar.
        host->Toolbars()->RemoveAllToolbars();
        // This stores the empty layout again, which the next window must respect. It also sets up
        // the version check below: the full set can then come only from a rebuild, not from
        // loading.
        host->Toolbars()->SaveLayout();
        TestWindow emptied;
        WindowPreferences* host2 = WindowPreferences::Install(&emptied);
        QVERIFY(host2->Toolbars()->Toolbars().isEmpty());
        // A version below 5901 rebuilds whatever is stored, 5901 loads it.
        GlobalSettings::SetMainVersion(s, 5900);
        TestWindow old;
        QCOMPARE(Layout(WindowPreferences::Install(&old)->Toolbars()), kMaximum);
        GlobalSettings::SetMainVersion(s, 5901);
        model_->RemoveAllToolbars();
        // The minimum set differs from the full one, so a match shows that the layout was loaded
        // and not rebuilt. As Layout() marks hidden toolbars, the match covers their hidden state
        // too.
        model_->CreateMinimumTools();
        host_->SaveToolbars();
        TestWindow loaded;
        QCOMPARE(Layout(WindowPreferences::Install(&loaded)->Toolbars()), Layout(model_));
    }

    void modelEdges() {
        model_->RemoveAllToolbars();
        // A toolbar's name becomes part of its settings key, as in
        // "toolbars/toolbars_items/Mine/...", where a slash would split the key into further
        // groups. Both kinds of slash are refused with a null result, and no toolbar is left
        // behind.
        QVERIFY(!model_->AddToolbar("a/b", false));
        QVERIFY(!model_->AddToolbar("a\\b", false));
        QVERIFY(model_->Toolbars().isEmpty());
        ToolBarData* one = model_->AddToolbar("One", false);
        ToolBarData* two = model_->AddToolbar("Two", false);
        model_->AddItem(one, "save", "main");
        model_->AddItem(two, "save", "main");
        model_->AddItem(one, "align_button", "edit");
        // Positions just outside either end give null, so callers can test the result instead of
        // the index.
        QVERIFY(!one->ItemAt(-1));
        QVERIFY(!one->ItemAt(one->Items().size()));
        QCOMPARE(model_->ItemsWithId("save").size(), 2);
        // One action on two toolbars; removing it leaves it in its menus.
        QVERIFY(one->ToolBar()->actions().contains(window_->Form()->actionSave));
        QVERIFY(two->ToolBar()->actions().contains(window_->Form()->actionSave));
        // A QPointer turns null when its widget is destroyed. The check straight after the removal
        // therefore demands that a composite's widget is deleted at once, with no wait for the
        // event loop. A shared action such as Save must outlive its removal.
        QPointer<QWidget> align = one->ItemAt(1)->Widget();
        QVERIFY(align);
        // The higher index goes first, so that Save is still at 0 for the second removal.
        model_->RemoveItemFromToolbar("One", 1);
        QVERIFY(!align);
        model_->RemoveItemFromToolbar("One", 0);
        QVERIFY(window_->Form()->menuFile->actions().contains(window_->Form()->actionSave));
        QVERIFY(two->ToolBar()->actions().contains(window_->Form()->actionSave));
        // single_page has a category, yet adding it leaves the toolbar empty. A known category is
        // thus no promise that an item appears.
        model_->AddItem(one, "single_page", "view");
        QVERIFY(one->Items().isEmpty());
    }

    void builtInLayouts() {
        model_->RemoveAllToolbars();
        model_->CreateMinimumTools();
        QCOMPARE(Layout(model_), (QStringList{
                                     "File: new open save print",
                                     "Tools: edit_tools hand_tool",
                                     "View: previous_view next_view page_counter",
                                     "Zoom: zoom_out actual_size combo_zoom zoom_in fit_page fit_width separator "
                                     "continuous_page separator toolbars",
                                     "|Comments: sticky_note label attach_file_comment highlight_text draw_comment "
                                     "measurement_comment typewriter callout button_stamp button_show",
                                     "|Edit: undo redo separator cut copy paste separator delete separator",
                                     "|Find: find_line_edit",
                                     "|Forms: signature radio_button list_box text_field combo_box check_box button "
                                     "insert_link",
                                     "|Objects: insert_formatted_text insert_text insert_image pencil ellipse rectangle "
                                     "line button_place_initials",
                                     "|Redaction: mark_redaction search_redact apply_redaction"}));
        // The six toolbars marked "|" above must be the ones unchecked in the toolbars menu: ten
        // in all, four of them shown.
        int unchecked = 0;
        for (ToolBarData* data : model_->Toolbars())
            unchecked += data->MenuAction()->isChecked() ? 0 : 1;
        QCOMPARE(unchecked, 6);
        QVERIFY(window_->toolBarBreak(model_->ToolbarByName("Comments")));
    }

    // Reset toolbars: Cancel changes nothing, OK rebuilds after 500 ms.
    void resetFromTheMenu() {
        // Starts from the minimum set, so that a rebuild to the full one is visible as a change.
        model_->RemoveAllToolbars();
        model_->CreateMinimumTools();
        const QStringList before = Layout(model_);
        window_->answer = false;
        window_->ResetToolbarsAfterConfirmation(true);
        // Waits past the 500 ms delay, so that a rebuild wrongly scheduled after Cancel would have
        // happened by now.
        QTest::qWait(700);
        QCOMPARE(Layout(model_), before);
        window_->answer = true;
        QElapsedTimer timer;
        timer.start();
        window_->ResetToolbarsAfterConfirmation(true);
        // Right after the call the old layout must still stand, since the rebuild waits for the
        // event loop.
        QCOMPARE(Layout(model_), before);
        QTRY_COMPARE_WITH_TIMEOUT(Layout(model_), kMaximum, 20000);
        // The limit is 450 and not 500 because Qt's coarse timers may fire up to 5% early, which
        // for 500 ms means at about 475.
        QVERIFY(timer.elapsed() >= 450);
    }

    // The index is the entry the text should select; -1 stands for a zoom that is not in the list.
    // The 150% row follows the 100% one, so it also shows that Actual Size is unchecked again.
    void zoomBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("actual");
        QTest::newRow("100") << "100%" << 3 << true;
        QTest::newRow("150") << "150%" << 5 << false;
        QTest::newRow("133") << "133%" << -1 << false;
    }
    void zoomBox() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(bool, actual);
        model_->SetZoomText(text);
        auto* box = qobject_cast<QComboBox*>(model_->ItemsWithId("combo_zoom").value(0)->Widget());
        QVERIFY(box);
        // The count stays at 27 for 133% too: a zoom outside the list is shown as text with no
        // entry selected and is not added to the list.
        QCOMPARE(box->count(), 27);
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(box->currentText(), text);
        QCOMPARE(window_->Form()->actionActual_Size->isChecked(), actual);
    }

    void pageCounterReportsEnter() {
        auto* counter = qobject_cast<PageCounterWidget*>(model_->ItemsWithId("page_counter").value(0)->Widget());
        QVERIFY(counter);
        // A disabled widget ignores key presses, so the counter is enabled before any typing.
        // Selecting all then makes the typed digits replace the old number instead of joining it.
        counter->setEnabled(true);
        QSignalSpy spy(model_, &ToolBarSettings::EnterPressed);
        counter->Spin()->setFocus();
        counter->Spin()->selectAll();
        // The largest 32-bit int must arrive unchanged, so the counter may neither clamp it to a
        // page count nor overflow. Deciding whether such a page exists is left to the receiver of
        // the signal.
        QTest::keyClicks(counter->Spin(), "2147483647");
        QTest::keyClick(counter->Spin(), Qt::Key_Return);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2147483647);
    }

    // Items added later start as the window's state says.
    void composites() {
        model_->RemoveAllToolbars();
        ToolBarData* data = model_->AddToolbar("Late", false);
        // The states are set while the toolbar is still empty, so the items below can get them
        // only when they are added. "new" is among them to show that forbidding editing does not
        // disable everything.
        model_->SetEditingAllowed(false);
        model_->SetZoomComboEnabled(false);
        model_->SetPageCounterEnabled(true);
        for (const char* id : {"draw_comment", "new", "combo_zoom", "page_counter"})
            model_->AddItem(data, id, AbstractToolbarSettings::CategoryOfItem(id));
        QCOMPARE(data->ItemAt(0)->Widget()->isEnabled(), false);
        QCOMPARE(data->ItemAt(1)->Widget()->isEnabled(), true);
        QCOMPARE(data->ItemAt(2)->Widget()->isEnabled(), false);
        QCOMPARE(data->ItemAt(3)->Widget()->isEnabled(), true);
        // Editing is allowed again before the align buttons are added, since one of them is
        // clicked below.
        model_->SetEditingAllowed(true);
        // Two align buttons follow one choice.
        ToolBarData* other = model_->AddToolbar("Other", false);
        model_->AddItem(data, "align_button", "edit");
        model_->AddItem(other, "align_button", "edit");
        window_->Form()->actionAlign_Right->trigger();
        for (ToolbarItem* item : model_->ItemsWithId("align_button")) {
            auto* button = qobject_cast<QToolButton*>(item->Widget());
            QCOMPARE(button->text(), window_->Form()->actionAlign_Right->text());
            // QIcon has no equality operator; copies of one icon share a cache key, so equal keys
            // mean the same icon.
            QCOMPARE(button->icon().cacheKey(), window_->Form()->actionAlign_Right->icon().cacheKey());
        }
        QCOMPARE(GlobalSettings::Instance()->Value("last_action_align").toInt(), 1);
        // A split button runs the tool it shows.
        QSignalSpy triggered(window_->Form()->actionAlign_Right, &QAction::triggered);
        qobject_cast<QToolButton*>(model_->ItemsWithId("align_button").value(0)->Widget())->click();
        QCOMPARE(triggered.size(), 1);
        // Disabling the find fields clears them.
        model_->AddItem(other, "find_line_edit", "find_line_edit");
        auto* field = qobject_cast<QLineEdit*>(model_->ItemsWithId("find_line_edit").value(0)->Widget());
        field->setText("needle");
        QCOMPARE(model_->Text(), QString("needle"));
        model_->SetFindLineEditEnabled(false);
        QCOMPARE(field->text(), QString());
    }

    void toolbarsPage() {
        model_->RemoveAllToolbars();
        model_->CreateMaximumTools();
        QString message;
        // Messages go into a local string instead of a box that would block the test. The sink
        // refers to that string, which is why the end of the test replaces it with an empty one.
        OptionToolBarForm::SetMessageSink([&message](const QString& text) { message = text; });
        OptionToolBarForm page(nullptr, 0);
        page.SetToolbarSettings(model_);
        QCOMPARE(page.ToolbarList()->count(), 11);
        QStringList top;
        for (int i = 0; i < page.AllTools()->topLevelItemCount(); ++i)
            top << page.AllTools()->topLevelItem(i)->text(0);
        QCOMPARE(top, (QStringList{"Document", "Redaction", "Comments", "Objects", "Forms", "Tools", "Find", "View",
                                   "Edit", "Main", "Separator"}));
        // A new toolbar: names with "/" and duplicates are refused, another case is accepted.
        page.NameEdit()->setText("Mi/ne");
        page.findChild<QPushButton*>("pushButton_AddToolbar")->click();
        QVERIFY(message.contains("/"));
        QVERIFY(!model_->FindToolbar("Mi/ne"));
        // Cleared so that the next check cannot pass on the message of the previous refusal.
        message.clear();
        page.NameEdit()->setText("Main");
        page.findChild<QPushButton*>("pushButton_AddToolbar")->click();
        QCOMPARE(message, QString("ToolBar with this name already exist."));
        page.NameEdit()->setText("main");
        page.findChild<QPushButton*>("pushButton_AddToolbar")->click();
        QVERIFY(model_->FindToolbar("main"));
        page.NameEdit()->setText("Mine");
        page.findChild<QPushButton*>("pushButton_AddToolbar")->click();
        // The new toolbar becomes the current one, which is why the items added below land in
        // "Mine".
        QCOMPARE(page.ToolbarList()->currentItem()->text(), QString("Mine"));
        QTreeWidgetItem* mainRow = page.AllTools()->findItems("Main", Qt::MatchExactly).value(0);
        QStringList mainItems;
        for (int i = 0; i < mainRow->childCount(); ++i)
            mainItems << mainRow->child(i)->text(0);
        QCOMPARE(mainItems, (QStringList{"System Print...", "Print", "Email delivery", "Save As...", "Save", "Open", "New"}));
        // Both the current item and the selection are set, as a user's click would do, before the
        // button is pressed.
        auto add = [&page](QTreeWidgetItem* row) {
            page.AllTools()->setCurrentItem(row);
            row->setSelected(true);
            page.findChild<QToolButton*>("pushButton_AddToolButton")->click();
        };
        add(mainRow->child(1));  // Print
        QTreeWidgetItem* separator = page.AllTools()->findItems("Separator", Qt::MatchExactly).value(0);
        // The same row can be added three times because Separator stays in the tree.
        for (int i = 0; i < 3; ++i)
            add(separator);
        QTreeWidgetItem* findCategory = page.AllTools()->findItems("Find", Qt::MatchExactly).value(0);
        // With a category row selected the button adds nothing: the toolbar still has its four
        // items. Only the child below it stands for the find field.
        add(findCategory);
        QCOMPARE(model_->FindToolbar("Mine")->ItemIds(),
                 (QStringList{"print", "separator", "separator", "separator"}));
        add(findCategory->child(0));
        QCOMPARE(model_->FindToolbar("Mine")->ItemIds().last(), QString("find_line_edit"));
        QCOMPARE(page.CurrentTools()->count(), 5);
        // Up and down reorder the live toolbar.
        page.CurrentTools()->setCurrentRow(4);
        page.findChild<QToolButton*>("pushButtonUp")->click();
        QCOMPARE(model_->FindToolbar("Mine")->ItemIds(),
                 (QStringList{"print", "separator", "separator", "find_line_edit", "separator"}));
        // The order on the toolbar widget must follow the model's, so the action at index 3 is
        // compared with the item at index 3.
        QCOMPARE(model_->FindToolbar("Mine")->ToolBar()->actions().at(3),
                 model_->FindToolbar("Mine")->ItemAt(3)->Action());
        // Down on the last row has nowhere to go; no item may be lost.
        page.CurrentTools()->setCurrentRow(4);
        page.findChild<QToolButton*>("pushButtonDown")->click();
        QCOMPARE(model_->FindToolbar("Mine")->ItemIds().size(), 5);
        // Remove gives Print back to the tree.
        page.CurrentTools()->setCurrentRow(0);
        page.findChild<QToolButton*>("pushButton_RemoveToolButton")->click();
        QCOMPARE(model_->FindToolbar("Mine")->ItemIds().first(), QString("separator"));
        // The row is looked up afresh, so the check does not depend on the earlier pointer. Print
        // must return to its old place, index 1, and not to the end.
        mainRow = page.AllTools()->findItems("Main", Qt::MatchExactly).value(0);
        QCOMPARE(mainRow->child(1)->text(0), QString("Print"));
        // Accepting the preferences removes the page's own key.
        GlobalSettings::Instance()->SetValue("OptionToolBarForm", 1);
        page.WriteSettings();
        QVERIFY(!GlobalSettings::Instance()->Contains("OptionToolBarForm"));
        OptionToolBarForm::SetMessageSink({});
    }

    void cleanupTestCase() {
        // Destroys the window while the application object still exists, as Qt requires of
        // widgets. host_ and model_ are plain pointers that this class does not delete, and
        // nothing uses them after this point.
        window_.reset();
    }

private:
    std::unique_ptr<TestWindow> window_;
    WindowPreferences* host_ = nullptr;
    ToolBarSettings* model_ = nullptr;
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below; without it the slots could not be found and the program would not link.
QTEST_MAIN(TestToolbars)
#include "tst_toolbars.moc"
