/*
 * Drives an ObjectInspector panel with Qt Test and checks its pages, sections, start values, unit
 * handling, script writing and styling. A test builds its own panel, has the controls made by
 * Form(), and then acts on them by clicks, index changes or signals emitted by hand. Script tests
 * attach a FakeField with ShowFieldScripts() and compare its log of writes, where 12 is the
 * keystroke trigger, 13 format, 14 validate and 15 calculate. The settings behind
 * GlobalSettings::Instance() outlive a single test, so tests that depend on a unit store it before
 * they make the panel.
 */
#include <QtTest>

#include "annotations/annotationinspectordialogs.h"
#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "model/documentfonts.h"
#include "pageview/annottextinspectorbase.h"
#include "panels/fieldscripts.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"

namespace {

// Gives the texts in index order, so that one QCOMPARE covers the number, order and wording of the
// entries. An empty combo gives an empty list.
QStringList Items(const QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// A field that keeps its scripts and records every write in order.
class FakeField : public FieldScripts {
public:
    // Keyed by trigger number. Tests fill it directly to set up a field, which leaves the log in
    // writes empty.
    QMap<int, QString> scripts;
    // One entry per call, such as "13=AFSpecial_Format(3);" for a write and "12 removed" for a
    // removal. The order of the entries is part of what the tests compare.
    QStringList writes;

    // An unknown trigger reads as an empty string, and value() does not insert an entry for it.
    QString Script(int trigger) const override { return scripts.value(trigger); }
    void SetScript(int trigger, const QString& text) override
    {
        scripts[trigger] = text;
        writes << QString("%1=%2").arg(trigger).arg(text);
    }
    // Logged differently from writing an empty script: removal gives "12 removed", an empty write
    // gives "12=". The tests rely on telling the two apart.
    void RemoveScript(int trigger) override
    {
        scripts.remove(trigger);
        writes << QString("%1 removed").arg(trigger);
    }
};

// Answers the script editor: appends a marker to the script, or cancels.
class Dialogs : public InspectorDialogs {
public:
    // Tests switch this between presses of a button to play OK and Cancel with one object.
    bool accept = true;
    // Holds each script as it was handed over, before the marker is added, so a test can see what
    // the panel passed in.
    QStringList shown;
    // The parameter carries the script in and the edited text out. With accept false it stays as
    // it came and the call returns false.
    bool EditScript(QString& script) override
    {
        shown << script;
        if (accept)
            script += " /*edited*/";
        return accept;
    }
};

// Plays a user's pick. setCurrentIndex() alone does not emit activated(), which Qt keeps for user
// action, so the signal is sent by hand. It goes out even if the index was already current, as
// with "category 0" on a fresh panel.
void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a partner named with _data runs once for
// each row of that partner, and QFETCH picks the row's columns by name and type.
class TestObjectInspector : public QObject {
    Q_OBJECT
private slots:
    // Fixes the order of the pages, since other tests and the panel address them by number: 0 is
    // the page shown at first, 1 holds the sections, 5 the measurement panel.
    void pages()
    {
        ObjectInspector inspector;
        QStackedWidget* stack = inspector.Form()->stackedWidget;
        QStringList names;
        for (int i = 0; i < stack->count(); ++i)
            names << stack->widget(i)->objectName();
        QCOMPARE(names, QStringList({"widget", "page", "FormPage", "page_2", "page_3", "page_4"}));
        QCOMPARE(stack->currentIndex(), 0);
        // The measurement panel is made when first asked for, once, on the last page.
        QVERIFY(stack->widget(5)->findChildren<QWidget*>().isEmpty());
        QWidget* measure = inspector.MeasurePanel();
        QCOMPARE(measure->parentWidget(), stack->widget(5));
        // A second call has to return the same pointer; a fresh panel on each call would fail
        // here.
        QCOMPARE(inspector.MeasurePanel(), measure);
        QCOMPARE(inspector.Form()->label->text(), QString("No Properties\nThere is no object selections."));
        // The form stack starts on its third page, checked both by number and by name, so that a
        // page moved within the stack is noticed.
        QCOMPARE(inspector.Form()->stackedWidget_form->currentIndex(), 2);
        QCOMPARE(inspector.Form()->stackedWidget_form->currentWidget()->objectName(), QString("page_editbox"));
        QCOMPARE(inspector.Form()->tabWidget_format->count(), 3);
        QCOMPARE(inspector.Form()->tabWidget_format->tabText(2), QString("Calculate"));
    }

    // The position of a row is the position of its section in the tree, so the order here matters
    // and a new section needs its row at the same place.
    void sections_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expanded");
        const struct {
            const char *header, *text, *body;
            bool expanded;
        } rows[] = {
            {"toolButton_geometry", "Geometry", "widget_geometry", false},
            {"toolButton_font", "Font", "widget_font", true},
            {"toolButton_style", "Style", "widget_type", true},
            {"toolButton_matrix", "Matrix", "widget_matrix", false},
            {"toolButton_cliping", "Clipping Path", "widget_cliping", false},
            {"toolButton_general", "General", "widget_General", false},
            {"toolButton_appearance", "Appearance", "widget_Appearance", false},
            {"toolButton_options", "Options", "widget_options", false},
            {"toolButton_actions", "Actions", "widget_actions", false},
            {"toolButton_format", "Format", "widget_format", false},
            {"toolButton_comment", "Options", "widget_comment", false},
            {"toolButton_selection_change", "Selection change", "widget_selection_change", false},
            {"toolButton_rtf", "Format", "AnnotTextInspectorDlg", false},
            {"toolButton_Layer", "Layer", "widget_layerSettings", false},
        };
        // Counts along with the rows and becomes the index column, which sections() passes to
        // topLevelItem().
        int i = 0;
        for (const auto& r : rows) {
            // The number keeps row names apart where two sections share a text: "7 Options" and
            // "10 Options", "9 Format" and "12 Format".
            QTest::addRow("%d %s", i, r.text) << i << r.header << r.text << r.body << r.expanded;
            ++i;
        }
    }
    // Each section shows its header over its body; a header click toggles it and turns the arrow.
    // The headers and bodies go into the tree as the section page first shows.
    void sections()
    {
        QFETCH(int, index);
        QFETCH(QString, header);
        QFETCH(QString, text);
        QFETCH(QString, body);
        QFETCH(bool, expanded);
        ObjectInspector inspector;
        QTreeWidget* tree = inspector.Form()->mainTree;
        QCOMPARE(tree->topLevelItemCount(), 14);
        QTreeWidgetItem* item = tree->topLevelItem(index);
        // A section is a top-level item with a single child. The item carries the header button
        // and the child carries the body, both as item widgets in column 1.
        QCOMPARE(item->childCount(), 1);
        // Neither header nor body is in the tree yet, although Form() has already made the tree
        // and its items.
        QVERIFY(!tree->itemWidget(item, 1));
        QVERIFY(!tree->itemWidget(item->child(0), 1));
        // Turning to page 1 is what puts the headers and bodies into the tree, so the checks on
        // them have to come after it.
        inspector.Form()->stackedWidget->setCurrentIndex(1);
        auto* button = qobject_cast<QToolButton*>(tree->itemWidget(item, 1));
        QVERIFY(button);
        QCOMPARE(button->objectName(), header);
        QCOMPARE(button->text(), text);
        QVERIFY(button->autoRaise());
        QCOMPARE(tree->itemWidget(item->child(0), 1)->objectName(), body);
        QCOMPARE(item->isExpanded(), expanded);
        // An open section points up, a closed one down. Font starts open with UpArrow, turns to
        // DownArrow with the first click and is open again after the second.
        QCOMPARE(button->arrowType(), expanded ? Qt::UpArrow : Qt::DownArrow);
        button->click();
        QCOMPARE(item->isExpanded(), !expanded);
        QCOMPARE(button->arrowType(), expanded ? Qt::DownArrow : Qt::UpArrow);
        // The second click shows that toggling works in both directions and ends in the starting
        // state.
        button->click();
        QCOMPARE(item->isExpanded(), expanded);
    }

    void combos_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("current");
        // Positions count here: formatShown_data() expects "yyyy-mm-dd" at 23 and "Custom" at 32,
        // and formatChoices_data() picks "dd.mm.yyyy" at 21. Inserting a pattern before these
        // shifts the numbers there too.
        QStringList dates = {"m/d", "m/d/yy", "m/d/yyyy", "mm/dd/yy", "mm/dd/yyyy", "mmmm/dd/yyyy", "d/m", "d/m/yy",
                             "d/m/yyyy", "dd/mm/yy", "dd/mm/yyyy", "dd/mmmm/yyyy", "mm/yy", "mm/yyyy", "m.d.yy",
                             "m.d.yyyy", "mm.dd.yy", "mm.dd.yyyy", "mm.yy", "d.m.yy", "dd.mm.yy", "dd.mm.yyyy",
                             "yy-mm-dd", "yyyy-mm-dd", "d-mmmm", "d-mmmm-yy", "d-mmmm-yyyy", "dd-mmmm-yy",
                             "m/d/yy h:MM tt", "m/d/yyyy h:MM tt", "m/d/yy h:MM", "m/d/yyyy h:MM tt", "Custom"};
        // Each row holds the object name, the entries in order and the index selected at the
        // start. An index of -1 is what QComboBox reports when it has no entries, as for the two
        // combos with an empty list. The button behaviour and link highlight combos start at 1
        // instead of 0.
        const QList<std::tuple<const char*, QStringList, int>> rows = {
            {"comboBox_coordinates", {"Absolute", "Relative"}, 0},
            {"comboBox_grid_units", {"Points", "Inches", "Millimeters"}, 0},
            {"comboTextMode", {"Fill text", "Stroke Text", "Fill and Stroke", "Invisible"}, 0},
            {"comboPathMode", {"Fill", "Stroke", "Fill and Stroke"}, 0},
            {"comboBox_orientation", {"0 Degrees", "90 Degrees", "180 Degrees", "270 Degrees"}, 0},
            {"comboBox_visible", {"Visible", "Hidden", "Visible but doesn't print", "Hidden but printable"}, 0},
            {"comboBoxBorderStyle", {"Solid", "Dashed", "Beveled", "Inset", "Underline"}, 0},
            {"comboBoxBorderWidth", {"Thin", "Medium", "Thick"}, 0},
            {"comboBox_button_layout",
             {"Label only", "Icon only", "Icon top, label bottom", "Label top, icon bottom", "Icon left, label right",
              "label left, icon right", "Label over icon"},
             0},
            {"comboBox_button_behavior", {"None", "Push", "Outline", "Invert"}, 1},
            {"comboBox_textfiled_aligment", {"Left", "Center", "Right"}, 0},
            {"comboBox_Check_style", {"Check", "Circle", "Cross", "Diamond", "Square", "Star"}, 0},
            {"comboBox_link_linestyle", {"Solid", "Dashed", "Underline"}, 0},
            {"comboBox_link_highlight", {"None", "Invert", "OutLine", "Insert"}, 1},
            {"comboBox_Symbology", {"PDF417", "QRCode", "DataMatrix"}, 0},
            {"comboBox_ECC_Level", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, 0},
            {"comboBox_X_Dimension", {}, -1},
            {"comboBox_XY_Ratio", {}, -1},
            {"comboBox_Encode_Using", {"Encode using Tab Delmited", "Encode using XML", "JavaScript"}, 0},
            {"comboBox_trigger",
             {"Mouse Up", "Mouse Down", "Mouse Enter", "Mouse Exit", "On Receive Focus", "On Lose Focus"},
             0},
            {"comboBox_action",
             {"Goto a Page View", "Open/execute a File", "Open a web link", "Reset form", "Show/Hide fields",
              "Submit a form", "Run a JavaScript"},
             0},
            {"comboBox_format_category", {"None", "Number", "Percentage", "Date", "Time", "Special", "Custom"}, 0},
            {"comboBox_decimal", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 0},
            {"comboBox_separation", {"1,234.56", "1234.56", "1.234,56", "1234,56"}, 0},
            {"comboBox_currency",
             {"None", "Dollar ($)", "Euro (\u20ac)", "Pound (\u00a3)", "Yen (\u00a5)", "Ruble (\u20bd)", "Custom"},
             0},
            {"comboBox_date", dates, 0},
            {"comboBox_time", {"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt", "Custom"}, 0},
            {"comboBox_special", {"Zip Code", "Zip Code+4", "Phone Number", "Social Security Number"}, 0},
            {"comboBox_comment_type",
             {"Check Mark", "Circle", "Comment", "Cross", "Help", "Insert Text", "Key", "New Paragraph", "Text Note",
              "Paragraph", "Right Arrow", "Right Pointer", "Star", "Up Arrow", "Up Left Arrow", "Graph",
              "Paper Clip", "Attachment", "Tag"},
             0},
            {"comboBox_comment_status", {"None", "Accepted", "Cancelled", "Completed", "Rejected"}, 0},
            {"comboBox_layers", {"<No layer>"}, 0},
        };
        for (const auto& [name, items, current] : rows)
            QTest::newRow(name) << QString(name) << items << current;
    }
    void combos()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(int, current);
        ObjectInspector inspector;
        // Called for its effect, not its result: the sections' controls are made on first use, and
        // findChild() could not find them before.
        inspector.Form();
        auto* combo = inspector.findChild<QComboBox*>(name);
        QVERIFY(combo);
        // Checked before the current index, so a wrong list shows up as such and not as a puzzling
        // index.
        QCOMPARE(Items(combo), items);
        QCOMPARE(combo->currentIndex(), current);
    }

    void valueBoxes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("suffix");
        // Columns are object name, exact class name, minimum, maximum, step and suffix. Limits are
        // doubles for all boxes, so integer and fractional boxes share one table. The comment
        // opacity starts at 1 while the text and path opacities start at 0.
        const QList<std::tuple<const char*, const char*, double, double, double, const char*>> rows = {
            {"m_left", "DoubleSpinBox", -10000, 10000, 1, " pt"},
            {"m_top", "DoubleSpinBox", -10000, 10000, 1, " pt"},
            {"m_width", "DoubleSpinBox", -10000, 10000, 1, " pt"},
            {"m_height", "DoubleSpinBox", -10000, 10000, 1, " pt"},
            {"m_rotation", "DoubleSpinBox", -360, 360, 1, ""},
            {"m_textLineWidth", "DoubleSpinBox", 1, 100, 1, ""},
            {"m_textOpacity", "SpinBox", 0, 100, 1, "%"},
            {"m_spacing1", "DoubleSpinBox", -100000, 100000, 0.1, ""},
            {"m_spacing2", "DoubleSpinBox", -100000, 100000, 0.1, ""},
            {"m_mA", "DoubleSpinBox", -100000, 100000, 0.5, ""},
            {"m_mD", "DoubleSpinBox", -100000, 100000, 0.5, ""},
            {"m_mF", "DoubleSpinBox", -100000, 100000, 0.5, ""},
            {"m_pathFillOpacity", "SpinBox", 0, 100, 1, "%"},
            {"m_pathStrokeOpacity", "SpinBox", 0, 100, 1, "%"},
            {"m_pathLineWidth", "DoubleSpinBox", 1, 1000, 1, ""},
            {"m_commentOpacity", "SpinBox", 1, 100, 1, "%"},
            {"m_commentWidth", "DoubleSpinBox", 1, 12, 1, ""},
            {"sb_fontSize", "FontSizeSpinBox", 0.5, 1024, 1, ""},
            {"fontSizeSpinBox", "FontSizeSpinBox", 0.5, 1024, 1, ""},
            {"spinBox_maxchar", "QSpinBox", 0, 99, 1, ""},
            {"spinBox_maxchar_comb", "QSpinBox", 0, 99, 1, ""},
            {"spinBox_link", "QSpinBox", 0, 12, 1, ""},
        };
        for (const auto& [name, type, min, max, step, suffix] : rows)
            QTest::newRow(name) << QString(name) << QString(type) << min << max << step << QString(suffix);
    }
    void valueBoxes()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(QString, suffix);
        // The suffix " pt" in the rows holds for points only, and another test may have stored a
        // different unit, so the unit is set before the panel is made.
        GlobalSettings::Instance()->SetValue("object_inspector_units", "Points");
        ObjectInspector inspector;
        inspector.Form();
        auto* box = inspector.findChild<QAbstractSpinBox*>(name);
        QVERIFY(box);
        // Compares the class name itself, so a box of a derived or a base class does not pass.
        QCOMPARE(QString(box->metaObject()->className()), type);
        // The boxes come from two Qt families without a common interface for their limits. The
        // font size boxes belong to this branch, as their minimum of 0.5 needs a fractional value.
        if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) {
            QCOMPARE(d->minimum(), min);
            QCOMPARE(d->maximum(), max);
            QCOMPARE(d->singleStep(), step);
            QCOMPARE(d->suffix(), suffix);
        } else {
            // Integer limits are widened to double to compare with the shared columns. The step
            // column is compared in the other branch only.
            auto* s = qobject_cast<QSpinBox*>(box);
            QCOMPARE(double(s->minimum()), min);
            QCOMPARE(double(s->maximum()), max);
            QCOMPARE(s->suffix(), suffix);
        }
    }

    // Splits the pickers into two groups: those for text, path and comment offer no transparent
    // entry, those for form fields and links do.
    void colourPickers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("transparent");
        for (const char* n : {"m_textFillColor", "m_textStrokeColor", "m_pathFillColor", "m_pathStrokeColor",
                              "m_commentColor"})
            QTest::newRow(n) << QString(n) << false;
        for (const char* n : {"m_formFillColor", "m_formBorderColor", "m_formFontColor", "m_linkColor"})
            QTest::newRow(n) << QString(n) << true;
    }
    void colourPickers()
    {
        QFETCH(QString, name);
        QFETCH(bool, transparent);
        ObjectInspector inspector;
        inspector.Form();
        auto* box = inspector.findChild<QtColorComboBox*>(name);
        QVERIFY(box);
        QVERIFY(box->IsColorDialogEnabled());
        // findText() gives -1 when no entry matches, so the comparison with 0 turns the search
        // into a yes or no that can be held against the column.
        QCOMPARE(box->findText("Transparent") >= 0, transparent);
        // The entry that leads to the colour dialog has to stay last, after the colours and, where
        // there is one, the transparent entry.
        QCOMPARE(box->itemText(box->count() - 1), QString("More..."));
    }

    // The state of a panel that has not been given a selection: alignment, stacking order, length
    // limits and action buttons are disabled until there is something to act on.
    void startStates()
    {
        ObjectInspector inspector;
        inspector.Form();
        for (const char* name :
             {"toolbutton_alignLeft", "toolbutton_alignRight", "toolbutton_alignTop", "toolbutton_alignBottom",
              "toolbutton_alignCenterHorizontal", "toolbutton_alignCenterVertical", "toolbutton_sendToBack",
              "toolbutton_sendBackward", "toolbutton_bringForward", "toolbutton_bringToFront", "spinBox_maxchar",
              "spinBox_maxchar_comb", "pushButton_action_edit", "pushButton_action_delete"}) {
            auto* w = inspector.findChild<QWidget*>(name);
            // The loop has no data rows to name the failing case, so the message carries the
            // object name. Testing the pointer first makes an unknown name fail instead of crash.
            QVERIFY2(w && !w->isEnabled(), name);
        }
        QCOMPARE(inspector.findChild<QToolButton*>("toolbutton_sendToBack")->toolTip(), QString("Send To Back"));
        // Demands exactly QtFontComboBox by comparing class names.
        QCOMPARE(inspector.findChild<QWidget*>("m_formFontFamily")->metaObject()->className(),
                 QtFontComboBox::staticMetaObject.className());
        // These boxes only display a script. Changing one goes through the script editor, as
        // scriptButtons() shows.
        for (const char* name : {"textEdit_Format", "textEdit_KeyStroke", "textEdit_Validate", "textEdit_Calculate"})
            QVERIFY(inspector.findChild<QTextEdit*>(name)->isReadOnly());
        QStringList states;
        for (int i = 0; i < inspector.Form()->listWidget_button_state->count(); ++i)
            states << inspector.Form()->listWidget_button_state->item(i)->text();
        QCOMPARE(states, QStringList({"Up", "Down", "Rollover"}));
    }

    // Opening Settings reads the setting as it is now and does not write it back.
    void settingsHeader()
    {
        GlobalSettings* settings = GlobalSettings::Instance();
        // Stored before the panel is made, so the box has a known starting state that differs from
        // the value set later.
        settings->SetValue("show ObjectInspector", true);
        ObjectInspector inspector;
        QCheckBox* box = inspector.Form()->checkBox_ObjectInspector;
        QVERIFY(box->isChecked());
        // Changes the setting without the panel's help. The box can only show the new value if
        // opening the Settings section reads it again.
        settings->SetValue("show ObjectInspector", false);
        inspector.Form()->toolButton_Settings->click();
        QVERIFY(inspector.Form()->treeWidget->topLevelItem(0)->isExpanded());
        QCOMPARE(inspector.Form()->toolButton_Settings->arrowType(), Qt::UpArrow);
        QVERIFY(!box->isChecked());
        QCOMPARE(settings->Value("show ObjectInspector").toBool(), false);
        box->setChecked(true); // the user's tick is written
        QCOMPARE(settings->Value("show ObjectInspector").toBool(), true);
        // A second click closes the section again and turns the arrow back down.
        inspector.Form()->toolButton_Settings->click();
        QCOMPARE(inspector.Form()->toolButton_Settings->arrowType(), Qt::DownArrow);
    }

    void unitsFromSettings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("points") << "Points" << 0 << " pt";
        QTest::newRow("inches") << "Inches" << 1 << " in";
        QTest::newRow("millimetres") << "Millimeters" << 2 << " mm";
        // A stored name that is not one of the three units falls back to points: index 0 and
        // suffix " pt".
        QTest::newRow("unknown") << "Furlongs" << 0 << " pt";
    }
    void unitsFromSettings()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QFETCH(QString, suffix);
        GlobalSettings::Instance()->SetValue("object_inspector_units", stored);
        ObjectInspector inspector;
        QCOMPARE(inspector.Form()->comboBox_grid_units->currentIndex(), index);
        QCOMPARE(inspector.m_height->suffix(), suffix);
        // Expected to be 0 in all four rows, even where the combo stands at 1 or 2 and the suffix
        // is " in" or " mm". It follows the combo once the unit is switched, as unitSwitches()
        // checks.
        QCOMPARE(inspector.CurrentUnit(), 0);
        // Puts points back, because the settings object is shared with the tests that run after
        // this one.
        GlobalSettings::Instance()->SetValue("object_inspector_units", "Points");
    }

    // 144 x 72 pt shows as 2.000 x 1.000 in, then 50.8 x 25.4 mm, then 144 x 72 pt again; no switch
    // announces a change, each stores its unit.
    void unitSwitches()
    {
        GlobalSettings* settings = GlobalSettings::Instance();
        settings->SetValue("object_inspector_units", "Points");
        ObjectInspector inspector;
        inspector.Form();
        inspector.m_width->SetValue(144);
        inspector.m_height->SetValue(72);
        // The spy is made after the two SetValue() calls, so it counts only what the unit switches
        // below cause.
        QSignalSpy changed(inspector.m_width, &DoubleSpinBox::Changed);
        QComboBox* units = inspector.Form()->comboBox_grid_units;
        // The steps build on each other, each converting what the previous one left: 144 / 72 = 2
        // in, 2 * 25.4 = 50.8 mm, and back to 144 pt. The boxes keep three decimals for inches and
        // millimetres and two for points, yet the text drops trailing zeros and reads "2 in".
        const struct {
            int index;
            double width, height;
            int decimals;
            const char *suffix, *stored, *text;
        } steps[] = {{1, 2, 1, 3, " in", "Inches", "2 in"},
                     {2, 50.8, 25.4, 3, " mm", "Millimeters", "50.8 mm"},
                     {0, 144, 72, 2, " pt", "Points", "144 pt"}};
        for (const auto& step : steps) {
            // A plain index change is enough here, without activated(): the panel reacts to the
            // change of index.
            units->setCurrentIndex(step.index);
            QCOMPARE(inspector.CurrentUnit(), step.index);
            QCOMPARE(inspector.m_width->value(), step.width);
            QCOMPARE(inspector.m_height->value(), step.height);
            // Decimals and suffix are read from the position boxes and the numbers from the size
            // boxes, so that all four geometry boxes are seen to follow the switch.
            QCOMPARE(inspector.m_left->decimals(), step.decimals);
            QCOMPARE(inspector.m_top->suffix(), QString(step.suffix));
            QCOMPARE(inspector.m_width->text(), QString(step.text));
            QCOMPARE(settings->Value("object_inspector_units").toString(), QString(step.stored));
            // Acts as if the user left the box without typing. The converted number must not pass
            // for an edit, or the spy would count a change.
            inspector.m_width->EditingFinished();
        }
        QCOMPARE(changed.count(), 0);

        // The unit already shown: nothing, not even a settings write.
        settings->SetValue("object_inspector_units", "Untouched");
        // The slot is called directly because setting the combo to the index it already has would
        // emit nothing and test nothing.
        inspector.comboBox_grid_units(0);
        QCOMPARE(settings->Value("object_inspector_units").toString(), QString("Untouched"));
        settings->SetValue("object_inspector_units", "Points");
    }

    // A field's format pair shows in the Format controls.
    void formatShown_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("keystroke");
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<int>("height");
        QTest::newRow("none") << "" << "" << 0 << "" << 250;
        // Traced through: 3 decimals, separator style 2, negative style 2 shown as parentheses
        // without red, and the euro at currency index 2. The currency box holds the escape as
        // written in the script, a backslash and u20ac, and is disabled because the currency is in
        // the list.
        QTest::newRow("number, parentheses, euro")
            << "AFNumber_Format(3, 2,  2, 0, \"\\u20ac\", true);" << "AFNumber_Keystroke(3, 2,  2, 0, \"\\u20ac\", true);"
            << 1 << "3 2 paren 2:\\u20ac off" << 300;
        // CHF is not among the listed currencies, so the combo goes to Custom at index 6 and the
        // text box is enabled for it. Negative style 1 ticks red alone.
        QTest::newRow("CHF is custom") << "AFNumber_Format(2, 0,  1, 0, \"CHF\", true);"
                                       << "AFNumber_Keystroke(2, 0,  1, 0, \"CHF\", true);" << 1
                                       << "2 0 red 6:CHF on" << 300;
        // The function name alone does not make a Number: a call with a single argument is shown
        // as a custom script, category 6.
        QTest::newRow("no commas") << "AFNumber_Format(2)" << "AFNumber_Keystroke(2)" << 6 << "" << 450;
        QTest::newRow("percentage") << "AFPercent_Format(4, 1);" << "AFPercent_Keystroke(4, 1);" << 2 << "4 1" << 270;
        // The pattern is in the list at 23, so its text box stays hidden, though it is still
        // filled with the pattern.
        QTest::newRow("date in list") << "AFDate_FormatEx(\"yyyy-mm-dd\");" << "AFDate_KeystrokeEx(\"yyyy-mm-dd\");"
                                      << 3 << "23 yyyy-mm-dd hidden" << 270;
        // A pattern that the list does not have selects Custom, the last entry at 32, and shows
        // the text box with the pattern in it.
        QTest::newRow("date not in list") << "AFDate_FormatEx(\"yyyy/mm\");" << "AFDate_KeystrokeEx(\"yyyy/mm\");"
                                          << 3 << "32 yyyy/mm shown" << 270;
        QTest::newRow("custom time") << "AFTime_FormatEx(\"HH.MM\");" << "AFTime_Keystroke(\"HH.MM\");" << 4
                                     << "4 HH.MM shown" << 250;
        // A Special keystroke call does not make the category Special on its own. The pair is
        // shown as Custom, so the user sees the script as it is.
        QTest::newRow("keystroke alone") << "" << "AFSpecial_Keystroke(1);" << 6 << "" << 450;
    }
    void formatShown()
    {
        QFETCH(QString, format);
        QFETCH(QString, keystroke);
        QFETCH(int, category);
        QFETCH(QString, controls);
        QFETCH(int, height);
        ObjectInspector inspector;
        Ui_ObjectInspector* ui = inspector.Form();
        FakeField field;
        // Both scripts are stored before the field is attached, since the controls are filled from
        // them in ShowFieldScripts().
        field.scripts[FieldScripts::Format] = format;
        field.scripts[FieldScripts::Keystroke] = keystroke;
        inspector.ShowFieldScripts(&field);
        QCOMPARE(ui->comboBox_format_category->currentIndex(), category);
        // The body's height depends on the category, for instance 300 for a number and 450 for
        // custom scripts, plus the allowance for high screen resolutions.
        QCOMPARE(ui->widget_format->maximumHeight(), height + inspector.ExtraHeight());
        // Asks isHidden() and not isVisible(): the panel is never shown in this test, so
        // isVisible() would be false for every control in it.
        QCOMPARE(!ui->widget_format_custom->isHidden(), category == 6);
        // Categories 1 to 5 have a page of controls. None needs nothing, and Custom uses its own
        // widget.
        QCOMPARE(!ui->stackedWidget_format->isHidden(), category > 0 && category < 6);
        // Stays empty for None, Special and Custom, which have no digest here. A row for one of
        // these has to leave its controls column empty.
        QString shown;
        if (category == 1)
            shown = QString("%1 %2%3%4 %5:%6 %7")
                        .arg(ui->comboBox_decimal->currentIndex())
                        .arg(ui->comboBox_separation->currentIndex())
                        .arg(ui->checkBox_red_text->isChecked() ? " red" : "",
                             ui->checkBox_parentheses->isChecked() ? " paren" : "")
                        .arg(ui->comboBox_currency->currentIndex())
                        .arg(ui->lineEdit_currency->text(), ui->lineEdit_currency->isEnabled() ? "on" : "off");
        else if (category == 2)
            shown = QString("%1 %2").arg(ui->comboBox_decimal->currentIndex()).arg(ui->comboBox_separation->currentIndex());
        else if (category == 3 || category == 4) {
            // Date and Time work alike: a list of patterns plus a text box for a pattern of one's
            // own, so one digest of index, text and visibility serves both.
            QComboBox* combo = category == 3 ? ui->comboBox_date : ui->comboBox_time;
            QLineEdit* edit = category == 3 ? ui->lineEdit_date : ui->lineEdit_time;
            shown = QString("%1 %2 %3").arg(combo->currentIndex()).arg(edit->text(), edit->isHidden() ? "hidden" : "shown");
        }
        QCOMPARE(shown, controls);
        QVERIFY(field.writes.isEmpty()); // reading never writes the field
    }

    // The user's Format choices write the script pair, format first (keystroke first for None).
    void formatChoices_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("writes");
        // The decimal combo is built at index 0, as combos_data() has it, yet a newly picked
        // Percentage or Number writes 2 decimals.
        QTest::newRow("percentage") << "category 2"
                                    << QStringList{"13=AFPercent_Format(2, 0);", "12=AFPercent_Keystroke(2, 0);"};
        QTest::newRow("number") << "category 1"
                                << QStringList{"13=AFNumber_Format(2, 0,  0, 0, \"\", true);",
                                               "12=AFNumber_Keystroke(2, 0,  0, 0, \"\", true);"};
        // A listed time is written by its index in the format script, but by its pattern in the
        // keystroke script.
        QTest::newRow("time") << "category 4"
                              << QStringList{"13=AFTime_Format(0);", "12=AFTime_Keystroke(\"HH:MM\");"};
        // Picking the custom entry adds no writes of its own; the second pair comes when the text
        // is finished. Custom patterns use AFTime_FormatEx with the text instead of an index, and
        // the quotes around h are escaped so that the script's string stays whole.
        QTest::newRow("custom time pattern")
            << "category 4|time 4|timetext HH \"h\""
            << QStringList{"13=AFTime_Format(0);", "12=AFTime_Keystroke(\"HH:MM\");",
                           "13=AFTime_FormatEx(\"HH \\\"h\\\"\");", "12=AFTime_Keystroke(\"HH \\\"h\\\"\");"};
        // None overwrites both scripts with empty text and does not remove them: the log has "12="
        // and "13=", not "12 removed".
        QTest::newRow("none") << "category 0" << QStringList{"12=", "13="};
        // Picking Custom only opens the script boxes. The scripts change when the user edits one
        // of them.
        QTest::newRow("custom writes nothing") << "category 6" << QStringList{};
        // Each pick writes a full pair, so the first two entries come from the category and the
        // last two from the currency. The euro sign goes into the script as an escape, which is
        // the same text that formatShown_data() reads back.
        QTest::newRow("euro") << "category 1|currency 2"
                              << QStringList{"13=AFNumber_Format(2, 0,  0, 0, \"\", true);",
                                             "12=AFNumber_Keystroke(2, 0,  0, 0, \"\", true);",
                                             "13=AFNumber_Format(2, 0,  0, 0, \"\\u20ac\", true);",
                                             "12=AFNumber_Keystroke(2, 0,  0, 0, \"\\u20ac\", true);"};
        // Special writes the index of the chosen entry in both scripts: 0 as soon as the category
        // is picked, then 3 for the last entry.
        QTest::newRow("special") << "category 5|special 3"
                                 << QStringList{"13=AFSpecial_Format(0);", "12=AFSpecial_Keystroke(0);",
                                                "13=AFSpecial_Format(3);", "12=AFSpecial_Keystroke(3);"};
        // Dates are written by pattern in both scripts, first the entry at index 0, then
        // "dd.mm.yyyy" at index 21.
        QTest::newRow("date list") << "category 3|date 21"
                                   << QStringList{"13=AFDate_FormatEx(\"m/d\");", "12=AFDate_KeystrokeEx(\"m/d\");",
                                                  "13=AFDate_FormatEx(\"dd.mm.yyyy\");",
                                                  "12=AFDate_KeystrokeEx(\"dd.mm.yyyy\");"};
    }
    void formatChoices()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, writes);
        ObjectInspector inspector;
        Ui_ObjectInspector* ui = inspector.Form();
        FakeField field;
        // Attaches a field without scripts. From here on the panel's choices write to it.
        inspector.ShowFieldScripts(&field);
        for (const QString& step : steps.split('|')) {
            const QString what = step.section(' ', 0, 0);
            // Takes everything after the first space, so an argument may itself hold spaces, as
            // the pattern in the "timetext" step does.
            const QString arg = step.section(' ', 1);
            if (what == "category")
                Choose(ui->comboBox_format_category, arg.toInt());
            else if (what == "time")
                Choose(ui->comboBox_time, arg.toInt());
            else if (what == "date")
                Choose(ui->comboBox_date, arg.toInt());
            else if (what == "currency")
                Choose(ui->comboBox_currency, arg.toInt());
            else if (what == "special")
                Choose(ui->comboBox_special, arg.toInt());
            else if (what == "timetext") {
                // The text box is only there once the custom entry is picked, so a "timetext" step
                // has to follow "time 4".
                QVERIFY(!ui->lineEdit_time->isHidden());
                ui->lineEdit_time->setText(arg);
                // setText() does not emit editingFinished(), and that is the signal that makes the
                // panel write the pattern.
                emit ui->lineEdit_time->editingFinished();
            }
        }
        QCOMPARE(field.writes, writes);
        // What was written reads back as the same choice.
        if (!writes.isEmpty()) {
            // Kept before the field is shown again, because ShowFieldScripts() sets this combo
            // from the scripts. The Custom row is left out: it has written nothing, and a field
            // without scripts reads back as None, not as Custom.
            const int category = ui->comboBox_format_category->currentIndex();
            inspector.ShowFieldScripts(&field);
            QCOMPARE(ui->comboBox_format_category->currentIndex(), category);
        }
    }

    // Only the button being checked acts; "Do nothing" removes the keystroke action alone.
    void selectionChange()
    {
        ObjectInspector inspector;
        Ui_ObjectInspector* ui = inspector.Form();
        FakeField field;
        // A script of another trigger, set up only to show at the end that it has not been
        // touched.
        field.scripts[FieldScripts::Validate] = "event.rc = true;";
        inspector.ShowFieldScripts(&field);
        // The text has to be in place first, since checking the script button writes it to the
        // field at once.
        ui->textEdit_selection_script->setPlainText("app.alert(1);");
        ui->radioButton_script->setChecked(true);
        QVERIFY(ui->pushButton_selection_script->isEnabled());
        // Checking this button unchecks the other one, so both change state. The log must still
        // gain just one entry, "12 removed"; an unchecked button that acted too would add another.
        ui->rb_do_nothing->setChecked(true);
        QVERIFY(!ui->pushButton_selection_script->isEnabled());
        QCOMPARE(field.writes, QStringList({"12=app.alert(1);", "12 removed"}));
        QCOMPARE(field.scripts.value(FieldScripts::Validate), QString("event.rc = true;"));
    }

    // A field is attached and then released with a null pointer, so the test shows both that the
    // panel works without a field and that it has let go of the earlier one.
    void noFieldNoWrites()
    {
        ObjectInspector inspector;
        FakeField field;
        inspector.ShowFieldScripts(&field);
        inspector.ShowFieldScripts(nullptr);
        // The same pick writes two scripts when a field is attached, as the percentage row of
        // formatChoices_data() has it.
        Choose(inspector.Form()->comboBox_format_category, 2);
        inspector.Form()->rb_do_nothing->setChecked(true);
        QVERIFY(field.writes.isEmpty());
    }

    // Action items carry [trigger, position, type]; Next actions take the trigger of the chain's
    // first action when deleted.
    void actionItems_data()
    {
        // Row -1 stands for the trigger item itself, other numbers for its children. The sent
        // column is the trigger and position that removeAction carries, as "trigger position".
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trigger item") << -1 << false << false << "";
        QTest::newRow("first action") << 0 << true << true << "2 -1";
        // This item stores -1 as its own trigger. The 2 in the signal comes from the first action
        // of the chain, the 0 is the item's own position.
        QTest::newRow("first Next") << 1 << true << true << "2 0";
        // The type stored with an action decides about editing only: type 3 cannot be edited, but
        // it can still be deleted.
        QTest::newRow("second Next, not editable type") << 2 << false << true << "2 1";
    }
    void actionItems()
    {
        QFETCH(int, row);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        QFETCH(QString, sent);
        ObjectInspector inspector;
        QTreeWidget* tree = inspector.Form()->treeWidget_action;
        auto* trigger = new QTreeWidgetItem(tree, {"Mouse Down"});
        // One chain under a single trigger: the first entry carries the trigger 2 and position -1,
        // the two that follow carry trigger -1 and count their positions from 0.
        const QList<QVariantList> data = {{2, -1, 14}, {-1, 0, 6}, {-1, 1, 3}};
        for (const QVariantList& d : data)
            (new QTreeWidgetItem(trigger, {"action"}))->setData(0, Qt::UserRole, d);
        QTreeWidgetItem* item = row < 0 ? trigger : trigger->child(row);
        // Making an item current does not emit itemClicked(), so the click is sent separately
        // below to have the buttons updated.
        tree->setCurrentItem(item);
        QStringList removed;
        // Collects the arguments as text, so that both the number of signals and their values are
        // checked with one comparison.
        connect(&inspector, &ObjectInspector::removeAction,
                [&](int type, int index) { removed << QString("%1 %2").arg(type).arg(index); });
        emit tree->itemClicked(item, 0);
        QCOMPARE(inspector.Form()->pushButton_action_edit->isEnabled(), edit);
        QCOMPARE(inspector.Form()->pushButton_action_delete->isEnabled(), remove);
        // Calls the slot and not the button, because the button is disabled for the trigger item
        // and a click on it would do nothing. Even when called like this, the slot must send no
        // signal for that item.
        inspector.pushButton_action_delete(false);
        QCOMPARE(removed.join(','), sent);
    }

    // Each script button edits its trigger's script; a cancelled editor changes nothing.
    void scriptButtons_data()
    {
        // The selection change button shares trigger 12 with the keystroke button: a list field's
        // reaction to a selection is kept as its keystroke script.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("trigger");
        QTest::newRow("format") << "pushButton_edit_format" << 13;
        QTest::newRow("keystroke") << "pushButton_edit_keystrike" << 12;
        QTest::newRow("validate") << "pushButton_edit_validation" << 14;
        QTest::newRow("calculate") << "pushButton_edit_calculation" << 15;
        QTest::newRow("selection change") << "pushButton_selection_script" << 12;
    }
    void scriptButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, trigger);
        Dialogs dialogs;
        InspectorDialogs::Install(&dialogs);
        ObjectInspector inspector;
        FakeField field;
        field.scripts[trigger] = "x = 1;";
        inspector.ShowFieldScripts(&field);
        // This button has an edit box of its own. Filling it makes the editor receive the same "x
        // = 1;" as in the other rows.
        if (button == "pushButton_selection_script")
            inspector.Form()->textEdit_selection_script->setPlainText("x = 1;");
        auto* push = inspector.findChild<QPushButton*>(button);
        dialogs.accept = false;
        // The buttons act on pressed(), so that signal is sent directly, first with the editor
        // cancelling and then with it accepting.
        emit push->pressed();
        QVERIFY(field.writes.isEmpty());
        dialogs.accept = true;
        emit push->pressed();
        // The editor was opened twice and saw the plain script both times, so the cancelled round
        // left nothing behind.
        QCOMPARE(dialogs.shown, QStringList({"x = 1;", "x = 1;"}));
        // A single write for two presses: the accepted one, with the marker and under the row's
        // trigger.
        QCOMPARE(field.writes, QStringList{QString("%1=x = 1; /*edited*/").arg(trigger)});
        // The dialogs object is local to this function, so it is taken out of use before it goes
        // away.
        InspectorDialogs::Install(nullptr);
    }

    void layersAndPages()
    {
        ObjectInspector inspector;
        QComboBox* layers = inspector.Form()->comboBox_layers;
        // Made before SetLayers(), to show that refilling the list is silent. A combo that is
        // cleared and filled normally emits currentIndexChanged, which could be taken for the
        // user's choice of a layer.
        QSignalSpy activated(layers, QOverload<int>::of(&QComboBox::currentIndexChanged));
        inspector.SetLayers({{"Notes", 12}, {"Dimensions", 40}});
        QCOMPARE(activated.count(), 0);
        // The list is replaced, not added to: the starting entry "<No layer>" gives way to
        // "<None>", followed by the layers in the order given.
        QCOMPARE(Items(layers), QStringList({"<None>", "Notes", "Dimensions"}));
        // The first entry carries no data, which sets it apart from real layers. The others carry
        // the number from their entry, so index 2 gives 40.
        QVERIFY(!layers->itemData(0).isValid());
        QCOMPARE(layers->itemData(2).toUInt(), 40u);

        QStackedWidget* stack = inspector.Form()->stackedWidget;
        // The call both turns to page 5 and returns the same panel that MeasurePanel() gives.
        QCOMPARE(inspector.ShowMeasurePage(20), inspector.MeasurePanel());
        QCOMPARE(stack->currentIndex(), 5);
        // Turns to page 0 at once and comes back to the earlier page by itself after a while.
        inspector.ShowFirstPageBriefly();
        QCOMPARE(stack->currentIndex(), 0);
        // Keeps the event loop running, so that the panel's return can happen, and goes on as soon
        // as page 5 is back. The 60 seconds are only the upper limit.
        QTRY_COMPARE_WITH_TIMEOUT(stack->currentIndex(), 5, 60000);
    }

    // The sections wait for their first use; made at any moment of the empty panel's life (before
    // it is polished, after its palettes, its tab style, the fonts and layers of a document, or
    // its sheet), they come out as those of a panel that made them at once: the same picture,
    // sheets, looks and contents.
    void lateSectionsComeOutTheSame_data() {
        // The moment is the step of the test's loop before which the late panel makes its
        // sections. With sheet false no pointer event is sent, so neither panel gets the sections'
        // sheet.
        QTest::addColumn<int>("moment");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("before the panel is polished") << 0 << true;
        QTest::newRow("after its palettes") << 1 << true;
        QTest::newRow("after its palettes, no sheet yet") << 1 << false;
        QTest::newRow("after the tab style and the document's lists, no sheet yet") << 2 << false;
        QTest::newRow("after the sheet") << 3 << true;
    }
    void lateSectionsComeOutTheSame() {
        QFETCH(int, moment);
        QFETCH(bool, sheet);
        // Uses a unit other than points, so that late controls made with the default unit would be
        // noticed.
        GlobalSettings::Instance()->SetValue("object_inspector_units", "Millimeters");
        sys_font_list_t sans;
        sans.filePath = "/fonts/sans.ttf";
        sans.family = sans.displayName = "Sans";
        sans.objectNumber = -1;
        // SetFontLists() takes the address of this list. It is declared before the panels and
        // therefore destroyed after them.
        const QList<sys_font_list_t> installed{sans};
        DocumentFontInfo helvetica;
        helvetica.name = helvetica.family = "Helvetica";
        helvetica.objectNumber = 24;
        const QList<ObjectInspector::LayerEntry> layers{{"Notes", 12}, {"Plan", 14}};

        ObjectInspector early, late;
        early.Form();
        // Makes sure the comparison means something: the late panel has no header buttons yet,
        // while the early one has made everything.
        QVERIFY(!late.HeaderButtons().first());
        QEvent enter(QEvent::Enter);
        // Steps 0 to 2 do the work on the panels. Step 3 does nothing to them and is there so that
        // moment 3 can make the sections after the sheet.
        for (int step = 0; step < 4; ++step) {
            if (step == moment)
                late.Form();
            // Both panels get the same calls in the same order. The only difference between them
            // is when Form() was first called.
            for (ObjectInspector* panel : {&early, &late}) {
                if (step == 0) {
                    panel->resize(400, 900);
                    panel->ensurePolished();
                } else if (step == 1) {
                    panel->ApplyTabStyle();
                    panel->SetFontLists(&installed);
                    panel->SetDocumentFonts({helvetica});
                    panel->SetLayers(layers);
                } else if (step == 2 && sheet) {
                    // Stands for the pointer coming over the panel, which brings the sheet without
                    // needing a real mouse.
                    QCoreApplication::sendEvent(panel, &enter);
                }
            }
        }
        // Comes after the loop, in which the late panel makes its sections, so both panels were
        // made under millimetres.
        GlobalSettings::Instance()->Remove("object_inspector_units");
        // Each panel is shown alone, as the active window, for its picture.
        QImage pictures[2];
        for (ObjectInspector* panel : {&early, &late}) {
            // Without the sheet the sections are compared on their holding page.
            if (sheet)
                panel->Form()->stackedWidget->setCurrentIndex(1);
            panel->show();
            QVERIFY(QTest::qWaitForWindowActive(panel));
            // The comparison gives 0 or 1 as index: the early panel's picture is the first, the
            // late one's the second.
            pictures[panel == &late] = panel->grab().toImage();
            panel->hide();
        }
        QCOMPARE(late.styleSheet(), early.styleSheet());
        // The lists are compared pair by pair, so both panels must also have their widgets in the
        // same order under the same parents. The sizes are checked first, which keeps the loop
        // within both lists.
        const QList<QWidget*> lateWidgets = late.findChildren<QWidget*>();
        const QList<QWidget*> earlyWidgets = early.findChildren<QWidget*>();
        QCOMPARE(lateWidgets.size(), earlyWidgets.size());
        for (int i = 0; i < earlyWidgets.size(); ++i) {
            QWidget* w = earlyWidgets.at(i);
            QWidget* other = lateWidgets.at(i);
            // Checked before the other properties: if the order is off by one widget, the failure
            // shows two names and not an unexplained colour.
            QCOMPARE(other->objectName(), w->objectName());
            QCOMPARE(other->styleSheet(), w->styleSheet());
            // The role decides which palette colour fills the widget, so the colours are looked up
            // through it. The message names the widget and its colour, as the loop passes over
            // many of them.
            QVERIFY2(
                other->palette().color(other->backgroundRole()) == w->palette().color(w->backgroundRole()),
                qPrintable(w->objectName() + " " + other->palette().color(other->backgroundRole()).name()));
            QCOMPARE(other->autoFillBackground(), w->autoFillBackground());
            QCOMPARE(other->property("sectionBackground"), w->property("sectionBackground"));
            // The panels are hidden again at this point, so isVisible() would be false throughout.
            // isVisibleTo() tells whether the widget would show if its panel did.
            QCOMPARE(other->isVisibleTo(&late), w->isVisibleTo(&early));
            if (auto* button = qobject_cast<QToolButton*>(w))
                QCOMPARE(qobject_cast<QToolButton*>(other)->toolButtonStyle(), button->toolButtonStyle());
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                QCOMPARE(Items(qobject_cast<QComboBox*>(other)), Items(combo));
                QCOMPARE(qobject_cast<QComboBox*>(other)->currentIndex(), combo->currentIndex());
            }
        }
        QCOMPARE(late.m_left->suffix(), QString(" mm"));
        // Document fonts come after the installed ones. As findText() gives -1 for an entry that
        // is not there, a greater index also proves that Helvetica is in the list.
        QVERIFY(late.m_fontComboBox->findText("Helvetica") > late.m_fontComboBox->findText("Sans"));
        QCOMPARE(Items(late.Form()->comboBox_layers), QStringList({"<None>", "Notes", "Plan"}));
        // Compared last, because the checks above can name the widget that differs and a picture
        // cannot.
        QCOMPARE(pictures[1], pictures[0]);
    }

    void themeAndTabStyle()
    {
        ObjectInspector inspector;
        // The section colour is read from the Light role of the tree's palette and used below as
        // the value that the other widgets have to match.
        const QString light = inspector.Form()->mainTree->palette().color(QPalette::Light).name();
        QCOMPARE(light, QString("#ffffff")); // the light theme's section colour
        // The sections take the section colour once the panel is polished.
        inspector.ensurePolished();
        // Polishes the widget first: it has not been shown, and its palette is only settled once
        // it is polished.
        auto background = [](QWidget* w) {
            w->ensurePolished();
            return w->palette().color(w->backgroundRole()).name();
        };
        QCOMPARE(background(inspector.Form()->widget_font), light);
        QCOMPARE(background(inspector.Form()->widget_Settings), light);
        QCOMPARE(background(inspector.TextAnnotationInspector()), light);
        // The sheet of the sections waits: the empty panel is polished without it, and showing no
        // object does not bring it; it goes on once the panel is to show something.
        QVERIFY(inspector.styleSheet().isEmpty());
        inspector.ShowSelection(nullptr, false, true);
        QVERIFY(inspector.styleSheet().isEmpty());
        // A measurement's page is a section: showing it brings the sheet.
        inspector.ShowMeasurePage(20);
        // The sheet has the section colour written into it as text, so it has to agree with the
        // palette that the sections took before.
        QVERIFY(inspector.styleSheet().contains(QString("background-color: %1;").arg(light)));
        QCOMPARE(background(inspector.Form()->widget_font), light);
        const QString plainTabs("QTabBar::tab {\tmin-height: 1px; min-width: 1px;max-width: 300px; }");
        // The tab sheet is still the plain one: the sections' sheet does not change it, that takes
        // ApplyTabStyle().
        QCOMPARE(inspector.Form()->tabWidget_format->styleSheet(), plainTabs);
        QCOMPARE(inspector.Form()->toolButton_Layer->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // The header buttons turn text-only at once; of their sheets only the settings header's,
        // which the empty panel shows, goes on before the sections' sheet.
        inspector.ApplyTabStyle();
        const QString hover(" QToolButton::hover {font: bold;");
        for (QToolButton* b : inspector.HeaderButtons()) {
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextOnly);
            // Compares two truths: the sheet starts with the hover rule exactly when the button is
            // the settings header. So the test fails both if that header lacks the rule and if
            // another one has it already.
            QCOMPARE(b->styleSheet().startsWith(hover), b == inspector.Form()->toolButton_Settings);
        }
        // ApplyTabStyle() has been called, but the tabs keep their plain sheet until the sections'
        // styling goes on.
        QCOMPARE(inspector.Form()->tabWidget_format->styleSheet(), plainTabs);
        // The pointer coming over the panel brings the rest, before a header can be pressed.
        QEvent enter(QEvent::Enter);
        // Sent to the panel directly, so the test does not depend on where the real pointer is.
        QCoreApplication::sendEvent(&inspector, &enter);
        QVERIFY(inspector.Form()->tabWidget_format->documentMode());
        QVERIFY(inspector.Form()->tabWidget_format->styleSheet().contains("min-width: 50px;max-width: 100px;"));
        for (QToolButton* b : inspector.HeaderButtons())
            QVERIFY(b->styleSheet().startsWith(hover));
    }

    void richTextMode()
    {
        ObjectInspector inspector;
        QTreeWidget* tree = inspector.Form()->mainTree;
        // Hidden beforehand to show that ShowRtfGroup() leaves the layer section as it was and
        // does not bring it back.
        tree->topLevelItem(ObjectInspector::Layer)->setHidden(true);
        inspector.ShowRtfGroup();
        QCOMPARE(inspector.Form()->stackedWidget->currentIndex(), 1);
        // Covers the sections that stand before the rich text one in the tree; the layer section
        // after it is checked on its own.
        for (int i = 0; i < ObjectInspector::RichText; ++i)
            QVERIFY(tree->topLevelItem(i)->isHidden());
        QVERIFY(!tree->topLevelItem(ObjectInspector::RichText)->isHidden());
        QVERIFY(tree->topLevelItem(ObjectInspector::RichText)->isExpanded());
        QVERIFY(tree->topLevelItem(ObjectInspector::Layer)->isHidden());
        QCOMPARE(inspector.Form()->toolButton_rtf->arrowType(), Qt::DownArrow);
    }

    // The panel's title names what the attached text editor edits, whatever the panel showed
    // before (a sticky note selected before a typewriter was placed).
    void richTextTitle_data()
    {
        // The two flags are set on the text editor itself and the title follows from them: neither
        // gives the typewriter, callout its own name, page text the shared wording from UiText.
        QTest::addColumn<bool>("callout");
        QTest::addColumn<bool>("pageText");
        QTest::addColumn<QString>("title");
        QTest::newRow("typewriter") << false << false << "Typewriter";
        QTest::newRow("callout") << true << false << "Callout";
        QTest::newRow("rich page text") << false << true << UiText::FormattedText();
    }
    void richTextTitle()
    {
        QFETCH(bool, callout);
        QFETCH(bool, pageText);
        QFETCH(QString, title);
        AnnotationInspectorDialogs dialogs;
        InspectorDialogs::Install(&dialogs);
        {
            // The inner block ends the panel's life before the dialogs are taken out below, so the
            // panel never outlasts what it was made with.
            ObjectInspector inspector;
            // A title left over from an earlier selection. If ShowRtfGroup() did not set the title
            // anew, this text would remain and the row would fail.
            inspector.Form()->info_label->setText("Sticky Note");
            auto* panel = qobject_cast<AnnotTextInspectorBase*>(inspector.TextAnnotationInspector());
            QVERIFY(panel);
            // The flags have to be set before ShowRtfGroup(), which is where the title is worked
            // out.
            panel->SetCallout(callout);
            panel->SetPageTextMode(pageText);
            inspector.ShowRtfGroup();
            QCOMPARE(inspector.Form()->info_label->text(), title);
        }
        InspectorDialogs::Install(nullptr);
    }

    // The Format body is 450 high plus the screen's extra height: 600 at 144 dpi (run with
    // QT_FONT_DPI=144), where the info label is at least 30 high.
    void scaledSizes()
    {
        ObjectInspector inspector;
        const int dpi = inspector.logicalDpiX();
        // No allowance up to 96 dpi, above that 100 scaled by the resolution: 125 at 120 dpi,
        // which makes the body 575 high, and 150 at 144 dpi.
        const int extra = dpi > 96 ? qRound(100.0 * dpi / 96) : 0;
        QCOMPARE(inspector.ExtraHeight(), extra);
        QCOMPARE(inspector.Form()->widget_format->minimumHeight(), 450 + extra);
        QCOMPARE(inspector.Form()->widget_format->maximumHeight(), 450 + extra);
        // The label's least height scales in the same way from a base of 20, so 120 dpi asks for
        // 25. At 96 dpi or less nothing is demanded.
        QVERIFY(inspector.Form()->info_label->minimumHeight() >= (dpi > 96 ? qRound(20.0 * dpi / 96) : 0));
        // The checks above repeat the panel's formula. These fixed numbers hold independently of
        // it, but only under the resolution that the variable forces.
        if (qEnvironmentVariable("QT_FONT_DPI") == QLatin1String("144")) {
            QCOMPARE(inspector.Form()->widget_format->minimumHeight(), 600);
            QVERIFY(inspector.Form()->info_label->minimumHeight() >= 30);
        }
    }

    // The section page's title and tree wait for their first use. Sections hidden or shown
    // before the tree is made come out so in it, whether the panel makes it with the sections or
    // as the page shows.
    void sectionStatesBeforeTheTree_data() {
        // Tells who makes the tree: the call of Form() or the stack turning to page 1 in a shown
        // window.
        QTest::addColumn<bool>("byPage");
        QTest::newRow("made with the sections") << false;
        QTest::newRow("made as the page shows") << true;
    }
    void sectionStatesBeforeTheTree() {
        QFETCH(bool, byPage);
        ObjectInspector inspector;
        inspector.SetSectionVisible(ObjectInspector::RichText, false);
        // Hidden and then shown again, so that the last call has to win and not merely any call
        // that hid the section.
        inspector.SetSectionVisible(ObjectInspector::Layer, false);
        inspector.SetSectionVisible(ObjectInspector::Layer, true);
        inspector.SetSectionVisible(ObjectInspector::Matrix, false);
        // One past the last section: hiding it must do no harm, and asking for it below gives
        // false.
        inspector.SetSectionVisible(ObjectInspector::SectionCount, false);
        QVERIFY(!inspector.IsSectionVisible(ObjectInspector::RichText));
        QVERIFY(inspector.IsSectionVisible(ObjectInspector::Layer));
        QVERIFY(!inspector.IsSectionVisible(ObjectInspector::SectionCount));
        // Setting and asking for visibility must work from remembered state and not make the tree,
        // or the rest of the test would say nothing about a late tree.
        QVERIFY(!inspector.findChild<QTreeWidget*>("mainTree"));
        QVERIFY(!inspector.findChild<QLabel*>("info_label"));
        if (byPage) {
            inspector.resize(400, 600);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            // The stack is looked up by name because Form() would make the tree itself and leave
            // nothing for the page to do.
            inspector.findChild<QStackedWidget*>("stackedWidget")->setCurrentIndex(1);
        }
        QTreeWidget* tree = inspector.Form()->mainTree;
        QCOMPARE(tree->topLevelItemCount(), int(ObjectInspector::SectionCount));
        for (int i = 0; i < ObjectInspector::SectionCount; ++i) {
            // The two sections that were hidden and not shown again. The layer section is not
            // among them.
            const bool hidden = i == ObjectInspector::RichText || i == ObjectInspector::Matrix;
            QCOMPARE(tree->topLevelItem(i)->isHidden(), hidden);
            QCOMPARE(inspector.IsSectionVisible(i), !hidden);
            // Remembered visibility must not disturb the usual opening state, in which only Font
            // and Style are expanded, as in sections_data().
            QCOMPARE(tree->topLevelItem(i)->isExpanded(),
                     i == ObjectInspector::Font || i == ObjectInspector::Style);
        }
        QLabel* title = inspector.Form()->info_label;
        QCOMPARE(title->text(), QString("Text"));
        if (byPage) {
            // isVisible() can be used here because the panel is really on screen in this case.
            QVERIFY(tree->isVisible());
            QVERIFY(title->isVisible());
            QVERIFY(tree->itemWidget(tree->topLevelItem(ObjectInspector::Font), 1));
        }
    }
};

// Supplies main() with an application object and runs the slots of the class. The class is
// declared in a source file, so its moc output is included after it, where the class is complete.
QTEST_MAIN(TestObjectInspector)
#include "tst_objectinspector.moc"
