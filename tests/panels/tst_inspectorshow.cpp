// The Object Inspector filled from real shapes of a generated page: each kind of page object,
// comments, a link with a chained action, every kind of form field, and the layer combo.
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "app/fonts/fontpickers.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "model/documentfonts.h"
#include "engine/doc/cpdf_action.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"
#include "shapes/pdfshapecontainer.h"
#include "tests/panels/inspectorfixture.h"
#include "tests/shapes/annotfixture.h"

using namespace inspectorfixture;

namespace {

// Sections are tested by index from 0 upwards, so the result is in ascending order. The tests
// compare it with a complete expected list, so a section that wrongly stays visible fails just as
// one that is missing does.
QList<int> VisibleSections(ObjectInspector& inspector)
{
    QList<int> shown;
    for (int i = 0; i < ObjectInspector::SectionCount; ++i) {
        if (inspector.IsSectionVisible(i))
            shown << i;
    }
    return shown;
}

// Keeps what the panel hands to the rich-text section.
class FontListDialogs : public InspectorDialogs {
public:
    // Both pointers stay null until the panel calls SetTextInspectorFonts, so a call that never
    // came shows up as a failed comparison. Nothing here is owned; the list is kept as the address
    // that was passed, not as a copy.
    QWidget* panel = nullptr;
    const QList<sys_font_list_t>* fonts = nullptr;
    void SetTextInspectorFonts(QWidget* p, const QList<sys_font_list_t>* f) override
    {
        panel = p;
        fonts = f;
    }
};

} // namespace

// One open document and one set of page shapes serve all the tests, while each test makes its own
// ObjectInspector, so no panel state passes from one test to the next. Tests must therefore leave
// the shared shapes as they found them.
class TestInspectorShow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageObjects();
    void fontLists();
    void repeatedPathKeepsSections();
    void layers();
    void comments();
    void commentColourEntries();
    void link();
    void formFields_data();
    void formFields();
    void textFieldOptions();
    void noneClears();

private:
    // The index is the object's position on the page, since initTestCase appends the shapes in the
    // order GetObjectAt counts them. Adding an object in the middle of the fixture page would
    // shift the numbers used below.
    PDFShape* PageShape(int index);
    std::unique_ptr<annotfixture::Doc> m_doc;
    // Owned here as raw pointers and deleted in cleanupTestCase.
    QList<PDFShape*> m_pageShapes;
    // Its address goes to CreatePageObjectShape for each shape, so it is a member, which outlives
    // initTestCase, and not a local variable.
    CFX_FloatRect m_box;
};

void TestInspectorShow::initTestCase()
{
    m_doc = std::make_unique<annotfixture::Doc>(ObjectsPdf());
    QVERIFY(m_doc->IsOpen());
    // The two counts, here and after the loop, are checked before any test runs. If the fixture
    // gains or loses an object, the run stops here instead of failing later with a confusing label
    // or value.
    QCOMPARE(m_doc->shapes.size(), 12);
    m_box = m_doc->Page()->GetPageBBox();
    CPDF_Page* page = m_doc->Page();
    for (int i = 0; i < page->CountObjects(); ++i)
        m_pageShapes << CreatePageObjectShape(page->GetObjectAt(i), &m_box, 0, 1.0, 0);
    QCOMPARE(m_pageShapes.size(), 6);
}

void TestInspectorShow::cleanupTestCase()
{
    // The shapes were created from objects of the document's page, so they are deleted first and
    // the document is released after them.
    qDeleteAll(m_pageShapes);
    m_doc.reset();
}

PDFShape* TestInspectorShow::PageShape(int index)
{
    // value() gives a null pointer for an index outside the list, where at() would assert.
    return m_pageShapes.value(index);
}

void TestInspectorShow::pageObjects()
{
    // One inspector shows text, two paths and an image in turn. Each step thus also checks that
    // the sections and disabled controls of the previous kind do not linger.
    ObjectInspector inspector;
    Ui_ObjectInspector* ui = inspector.Form();
    inspector.SetDocument(m_doc->pdf, nullptr);

    // Text: font, matrix and clipping sections; fill and stroke; the spacing of the text state.
    inspector.ShowSelection(PageShape(0), false, true);
    // Page 1 of the stack holds the object's properties; noneClears finds page 0 when no object is
    // shown.
    QCOMPARE(ui->stackedWidget->currentIndex(), 1);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Text"));
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Font,
                                                      ObjectInspector::Matrix, ObjectInspector::ClippingPath,
                                                      ObjectInspector::Layer}));
    // Mode 2 stands for fill and stroke, which is why both colours are read from the text and the
    // stroke colour is enabled.
    QCOMPARE(ui->comboTextMode->currentIndex(), 2);
    QCOMPARE(inspector.m_textFillColor->CurrentColor(), QColor(255, 0, 0));
    QCOMPARE(inspector.m_textStrokeColor->CurrentColor(), QColor(0, 0, 255));
    QVERIFY(inspector.m_textStrokeColor->isEnabled());
    QCOMPARE(inspector.m_textLineWidth->value(), 3.0);
    QCOMPARE(inspector.m_sbFontSize->value(), 12.0);
    QCOMPARE(inspector.m_spacing1->value(), 0.5);
    QCOMPARE(inspector.m_spacing2->value(), 1.0);
    QCOMPARE(inspector.m_textOpacity->value(), 100);
    // In a PDF matrix the last two entries are the translation, so the text starts at x 10, y 250.
    QCOMPARE(inspector.m_mE->value(), 10.0);
    QCOMPARE(inspector.m_mF->value(), 250.0);
    // This call passes false as the second argument and leaves the coordinates combo disabled; the
    // path below is shown with true and finds it enabled.
    QVERIFY(!ui->comboBox_coordinates->isEnabled());

    // Path: 144 x 72 points at 128 of 255 shows 50 %; only filled, so stroke controls are off.
    inspector.ShowSelection(PageShape(1), true, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Path"));
    QVERIFY(ui->comboBox_coordinates->isEnabled());
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Style,
                                                      ObjectInspector::Matrix, ObjectInspector::ClippingPath,
                                                      ObjectInspector::Layer}));
    QCOMPARE(inspector.m_left->value(), 20.0);
    QCOMPARE(inspector.m_width->value(), 144.0);
    QCOMPARE(inspector.m_height->value(), 72.0);
    // The top value is measured downwards from the upper page edge, while PDF coordinates run
    // upwards. With the page top at 300 and the path's upper edge at 172, the distance is 128; the
    // height of 72 puts the lower edge at 100.
    QCOMPARE(inspector.m_top->value(), 300.0 - 172.0);
    QCOMPARE(inspector.m_pathFillOpacity->value(), 50);
    QCOMPARE(ui->comboPathMode->currentIndex(), 0);
    QCOMPARE(inspector.m_pathFillColor->CurrentColor(), QColor(0, 255, 0));
    // A path without a stroke still gets a defined colour, black, in the disabled control, so the
    // colour of an object shown earlier cannot remain there.
    QCOMPARE(inspector.m_pathStrokeColor->CurrentColor(), QColor(Qt::black));
    QVERIFY(!inspector.m_pathStrokeColor->isEnabled());
    QVERIFY(!inspector.m_pathLineWidth->isEnabled());
    QVERIFY(ui->comboPathMode->isEnabled());

    // A two-point line cannot change its paint mode.
    inspector.ShowSelection(PageShape(2), false, true);
    // Index 1 is stroke only. A line of two points encloses no area to fill, so the mode combo is
    // locked, while the stroke colour, disabled for the filled path before, must come on again.
    QCOMPARE(ui->comboPathMode->currentIndex(), 1);
    QVERIFY(!ui->comboPathMode->isEnabled());
    QVERIFY(inspector.m_pathStrokeColor->isEnabled());
    QCOMPARE(inspector.m_pathStrokeColor->CurrentColor(), QColor(255, 0, 0));

    // Image: geometry, matrix, clipping; no style.
    inspector.ShowSelection(PageShape(5), false, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Image"));
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Matrix,
                                                      ObjectInspector::ClippingPath, ObjectInspector::Layer}));
    // PDF paints an image into a unit square scaled by the matrix. Without rotation the first
    // matrix entry is the width itself, so both controls show 40.
    QCOMPARE(inspector.m_width->value(), 40.0);
    QCOMPARE(inspector.m_mA->value(), 40.0);
    QVERIFY(inspector.m_width->isEnabled());
}

// The text picker lists the installed fonts and then the document's, and finds a text object's
// font by its dictionary's number; the field picker starts with the standard fonts.
void TestInspectorShow::fontLists()
{
    // The dialogs object is installed before the panel asks for its text section, because the font
    // list is handed over at the moment that section is made.
    FontListDialogs dialogs;
    InspectorDialogs::Install(&dialogs);
    ObjectInspector inspector;
    sys_font_list_t sans;
    sans.filePath = "/fonts/sans.ttf";
    sans.family = sans.displayName = "Sans";
    // The installed fonts carry -1, which matches no font dictionary. Only the document's own font
    // below has a real object number, so a search by number cannot land on an installed font. The
    // copy made for the second font inherits this value.
    sans.objectNumber = -1;
    sys_font_list_t serif = sans;
    serif.filePath = "/fonts/serif.ttf";
    serif.family = serif.displayName = "Serif";
    const QList<sys_font_list_t> installed{sans, serif};
    inspector.SetFontLists(&installed);
    // The text format panel takes the lists as it is made.
    QWidget* textPanel = inspector.TextAnnotationInspector();
    // Uninstalled before the checks, because a failing QCOMPARE returns from the test at once and
    // would leave the installed pointer aimed at a destroyed local object.
    InspectorDialogs::Install(nullptr);
    // Addresses are compared, not contents: the list must arrive as the very object given to
    // SetFontLists, and a copy with equal entries would fail.
    QCOMPARE(dialogs.fonts, &installed);
    QCOMPARE(dialogs.panel, textPanel);

    DocumentFontInfo helvetica;
    helvetica.name = "Helvetica";
    helvetica.family = "Helvetica";
    // This is the object number of the font dictionary used by the first page object, as the
    // selection of that text further down depends on it.
    helvetica.objectNumber = 24;
    helvetica.bold = true;
    inspector.SetDocumentFonts({helvetica});

    // The sections made after the lists were given take them.
    QComboBox* text = inspector.Form() ? inspector.m_fontComboBox : nullptr;
    // The form is requested before the combo pointer is read, since the widget exists only once
    // the form is built. The count of 3 is two installed fonts plus one from the document.
    QCOMPARE(text->count(), 3);
    QCOMPARE(text->itemText(0), QStringLiteral("Sans"));
    QCOMPARE(text->itemText(2), QStringLiteral("Helvetica"));
    // The DocumentFontInfo has been turned into a sys_font_list_t. The empty file path tells it
    // apart from an installed font, and the object number is what identifies it.
    const sys_font_list_t document = text->itemData(2).value<sys_font_list_t>();
    QVERIFY(document.filePath.isEmpty());
    QCOMPARE(document.family, QStringLiteral("Helvetica"));
    QCOMPARE(document.objectNumber, 24);
    QVERIFY(document.bold && !document.italic);

    // 14 standard fonts, a separator, then the installed ones.
    QComboBox* field = inspector.m_formFontFamily;
    // Indexes 0 to 13 are the standard fonts, 14 is the separator, 15 and 16 are the installed
    // fonts, which makes 17. The document's Helvetica is not added to this picker.
    QCOMPARE(field->count(), 17);
    QVERIFY(field->itemText(14).isEmpty());
    QCOMPARE(field->itemText(15), QStringLiteral("Sans"));
    QCOMPARE(field->itemData(16).value<sys_font_list_t>().filePath, QStringLiteral("/fonts/serif.ttf"));

    inspector.SetDocument(m_doc->pdf, nullptr);
    inspector.ShowSelection(PageShape(0), false, true);
    // The entry is found through number 24; the earlier entries have -1 and are passed over.
    QCOMPARE(text->currentIndex(), 2);

    // Choosing a document font hands on its record whole.
    QSignalSpy family(&inspector, &ObjectInspector::setShapeFontFamily);
    text->setCurrentIndex(2);
    // Setting the index from code does not count as a choice by the user, and index 2 was already
    // current. The signal is therefore emitted by hand, and exactly one setShapeFontFamily must
    // follow.
    emit inspector.m_fontComboBox->activatedFont(QStringLiteral("Helvetica"));
    QCOMPARE(family.count(), 1);
    QCOMPARE(family.at(0).at(0).value<sys_font_list_t>().objectNumber, 24);

    // A new list replaces the old entries.
    inspector.SetFontLists(&installed);
    // Even the same installed list rebuilds the picker from scratch, so the count falls from 3 to
    // 2. The document's fonts have to be given again after each SetFontLists call.
    QCOMPARE(text->count(), 2);
}

void TestInspectorShow::repeatedPathKeepsSections()
{
    ObjectInspector inspector;
    inspector.ShowSelection(PageShape(1), false, true);
    // A section the panel shows for another object stays as the user left it when the same path
    // comes again, while its values are reloaded.
    inspector.SetSectionVisible(ObjectInspector::Style, false);
    // A wrong width is put in on purpose: the 144 expected below can then only come from reading
    // the path again.
    inspector.m_width->SetValue(1);
    inspector.ShowSelection(PageShape(1), false, true);
    QVERIFY(!inspector.IsSectionVisible(ObjectInspector::Style));
    QCOMPARE(inspector.m_width->value(), 144.0);
    // A different path, though of the same kind, counts as a new object, so the Style section
    // hidden above returns.
    inspector.ShowSelection(PageShape(2), false, true);
    QVERIFY(inspector.IsSectionVisible(ObjectInspector::Style));
}

void TestInspectorShow::layers()
{
    ObjectInspector inspector;
    QComboBox* combo = inspector.Form()->comboBox_layers;
    // Each pair is a layer name and the object number of its group. The list gets "<None>" in
    // front, which makes 3 entries for 2 layers.
    inspector.SetLayers({{"Ink", 22}, {"Notes", 23}});
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("<None>"));

    inspector.ShowSelection(PageShape(2), false, true);
    QCOMPARE(combo->currentText(), QStringLiteral("Ink"));
    // Two groups: "OCMD", added once.
    inspector.ShowSelection(PageShape(3), false, true);
    QCOMPARE(combo->currentText(), QStringLiteral("OCMD"));
    // This path belongs to no layer, so the combo returns to "<None>" at index 0. It stands
    // between the two uses of the shape with two groups so that the second one has to select the
    // entry anew.
    inspector.ShowSelection(PageShape(1), false, true);
    QCOMPARE(combo->currentIndex(), 0);
    inspector.ShowSelection(PageShape(3), false, true);
    QCOMPARE(combo->currentText(), QStringLiteral("OCMD"));
    // "<None>", "Ink", "Notes" and one "OCMD" make 4; adding the entry on each showing would give
    // 5.
    QCOMPARE(combo->count(), 4);
    // A membership of one group shows that group.
    inspector.ShowSelection(PageShape(4), false, true);
    QCOMPARE(combo->currentText(), QStringLiteral("Notes"));
    // Rebuilding the list keeps the shown object's layer.
    inspector.SetLayers({{"Notes", 23}, {"Ink", 22}});
    // "Notes" was at index 2 and is now at 1. Keeping the old index would have selected "Ink", so
    // the selection has to follow the layer itself, whose number 23 is stored as the item's data.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->currentData().toUInt(), 23u);
}

void TestInspectorShow::comments()
{
    ObjectInspector inspector;
    Ui_ObjectInspector* ui = inspector.Form();

    // Sticky note: icon combo with its icon, no width row; locked; colour and opacity.
    inspector.ShowSelection(m_doc->Shape(Note), false, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Sticky Note"));
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Comment,
                                                      ObjectInspector::Layer}));
    // The panel is never put on screen, so isVisible() would be false for all of its widgets.
    // isHidden() reads the widget's own state and works without a window.
    QVERIFY(ui->widget_rotate->isHidden());
    QVERIFY(!ui->comboBox_comment_type->isHidden());
    QCOMPARE(ui->comboBox_comment_type->currentIndex(), 6);
    QVERIFY(inspector.m_commentWidth->isHidden());
    QCOMPARE(inspector.m_commentOpacity->value(), 60);
    // The colour is given in PDF's range of 0 to 1; 0.2, 0.4 and 0.6 correspond to 51, 102 and 153
    // out of 255.
    QCOMPARE(inspector.m_commentColor->CurrentColor(), QColor::fromRgbF(0.2, 0.4, 0.6));
    QCOMPARE(ui->textEdit_text->toPlainText(), QStringLiteral("note text"));
    QCOMPARE(ui->lineEdit_Author->text(), QStringLiteral("Ann"));
    QCOMPARE(ui->lineEdit_Subject->text(), QStringLiteral("Sticky Note"));
    QVERIFY(ui->checkBox_Locked_comment->isChecked());
    QCOMPARE(ui->comboBox_comment_status->currentIndex(), 0);

    // Geometry hidden when the edit mode forbids it.
    inspector.ShowSelection(m_doc->Shape(Note), false, false);
    // The third argument wins even when the same note is shown again, although repeated objects
    // otherwise keep the sections they had.
    QVERIFY(!inspector.IsSectionVisible(ObjectInspector::Geometry));

    // Stamp: neither width nor opacity.
    inspector.ShowSelection(m_doc->Shape(Stamp), false, true);
    QVERIFY(inspector.m_commentWidth->isHidden());
    QVERIFY(inspector.m_commentOpacity->isHidden());
    // The icon combo was visible for the note, so switching to a stamp has to hide it actively.
    QVERIFY(ui->comboBox_comment_type->isHidden());

    // Free text: no colour group, the text is edited on the page; its colour is the DA colour.
    inspector.ShowSelection(m_doc->Shape(FreeText), false, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Typewriter"));
    QVERIFY(!ui->textEdit_text->isEnabled());
    // This group box is looked up by its object name, so renaming it in the panel means changing
    // the string here too.
    QVERIFY(inspector.findChild<QWidget*>("groupBox_color")->isHidden());
    QVERIFY(!inspector.m_commentWidth->isHidden());

    // Caret: a subtype without comment options shows only geometry and layer.
    inspector.ShowSelection(m_doc->Shape(Caret), false, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Caret"));
    // The comment section that the free text showed must be gone again.
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Layer}));
}

void TestInspectorShow::commentColourEntries()
{
    ObjectInspector inspector;
    inspector.Form();
    QtColorComboBox* colours = inspector.m_commentColor;
    // The colour is not among the combo's entries, so the first showing adds it. The second must
    // find and reuse it, or the list would grow with each click on the same comment.
    const int before = colours->count();
    inspector.ShowSelection(m_doc->Shape(Note), false, true);
    inspector.ShowSelection(m_doc->Shape(Note), false, true);
    QCOMPARE(colours->count(), before + 1);
    QCOMPARE(colours->CurrentColor(), QColor::fromRgbF(0.2, 0.4, 0.6));
}

void TestInspectorShow::link()
{
    ObjectInspector inspector;
    Ui_ObjectInspector* ui = inspector.Form();
    inspector.SetDocument(m_doc->pdf, nullptr);
    inspector.ShowSelection(m_doc->Shape(Link), false, true);
    QCOMPARE(ui->info_label->text(), QStringLiteral("Link"));
    QCOMPARE(VisibleSections(inspector), (QList<int>{ObjectInspector::Geometry, ObjectInspector::Options,
                                                      ObjectInspector::Actions, ObjectInspector::Layer}));
    QCOMPARE(ui->stackedWidget_form->currentIndex(), 4);
    QCOMPARE(ui->comboBox_link_linestyle->currentText(), QStringLiteral("Underline"));
    // Index -1 means that no highlight entry is selected, so the panel must not fall back to the
    // first one when the link gives it nothing to select.
    QCOMPARE(ui->comboBox_link_highlight->currentIndex(), -1);
    QCOMPARE(ui->spinBox_link->value(), 2);
    QCOMPARE(inspector.m_linkColor->CurrentColor(), QColor(0, 0, 255));
    // A link has the single trigger "Mouse Up", so the choice is hidden but still set to index 0.
    // Form fields, tested below, show the combo.
    QVERIFY(ui->comboBox_trigger->isHidden());
    QCOMPARE(ui->comboBox_trigger->currentIndex(), 0);

    // The action and its two Next actions under one "Mouse Up" item.
    QTreeWidget* tree = ui->treeWidget_action;
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), QStringLiteral("Mouse Up"));
    QCOMPARE(top->childCount(), 3);
    // Each child carries three numbers. The middle one is -1 for the link's own action and then 0
    // and 1, the position of a chained action among the Next actions. Code that edits an action
    // depends on telling these apart.
    QCOMPARE(top->child(0)->data(0, Qt::UserRole).toList(), (QVariantList{-1, -1, 6}));
    QCOMPARE(top->child(1)->data(0, Qt::UserRole).toList(), (QVariantList{-1, 0, 14}));
    QCOMPARE(top->child(2)->data(0, Qt::UserRole).toList(), (QVariantList{-1, 1, 10}));
    // No action has been picked in the tree yet, so there is nothing to edit.
    QVERIFY(!ui->pushButton_action_edit->isEnabled());
}

void TestInspectorShow::formFields_data()
{
    // The column types must match the streamed values exactly, which is why the rows convert the
    // annotation enum with int().
    QTest::addColumn<int>("annot");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("formPage");
    QTest::addColumn<bool>("formatShown");
    QTest::addColumn<bool>("fontSizeEnabled");
    QTest::addColumn<double>("fontSize");
    // Check box and radio button share form page 3, and list box and combo box share page 1. The
    // shared pages make it necessary to check below which of their controls are hidden for each
    // kind.
    QTest::newRow("check box") << int(CheckBox) << "Check Box" << 3 << false << false << 9.0;
    QTest::newRow("radio button") << int(Radio) << "Radio Button" << 3 << false << false << 9.0;
    QTest::newRow("text field") << int(TextField) << "Text Field" << 2 << true << true << 10.0;
    QTest::newRow("list box") << int(ListBox) << "List Box" << 1 << false << true << 10.0;
    QTest::newRow("combo box") << int(ComboBox) << "Combo Box" << 1 << true << true << 11.0;
    QTest::newRow("push button") << int(PushButton) << "Button" << 0 << false << true << 9.0;
}

void TestInspectorShow::formFields()
{
    QFETCH(int, annot);
    QFETCH(QString, label);
    QFETCH(int, formPage);
    QFETCH(bool, formatShown);
    QFETCH(bool, fontSizeEnabled);
    QFETCH(double, fontSize);
    ObjectInspector inspector;
    Ui_ObjectInspector* ui = inspector.Form();
    inspector.SetDocument(m_doc->pdf, nullptr);
    AnnotShape* shape = m_doc->Shape(annot);
    inspector.ShowSelection(shape, false, true);
    QCOMPARE(ui->info_label->text(), label);
    QCOMPARE(ui->stackedWidget_form->currentIndex(), formPage);
    QVERIFY(inspector.IsSectionVisible(ObjectInspector::General));
    QVERIFY(inspector.IsSectionVisible(ObjectInspector::Options));
    QCOMPARE(inspector.IsSectionVisible(ObjectInspector::Format), formatShown);
    QCOMPARE(inspector.m_formFontSize->isEnabled(), fontSizeEnabled);
    QCOMPARE(inspector.m_formFontSize->value(), fontSize);
    // The name shown is the field's full name, with the names of its parents, and is compared with
    // what the shape itself reports.
    QCOMPARE(ui->lineEdit_name->text(), shape->GetFullName());
    QCOMPARE(ui->comboBox_visible->currentIndex(), 0);
    QVERIFY(!ui->comboBox_trigger->isHidden());

    // What all kinds have in common is checked above; each case adds the values that only its own
    // controls can show.
    switch (annot) {
    case CheckBox:
        QCOMPARE(ui->lineEdit_checkbox_export->text(), QStringLiteral("Ja"));
        QVERIFY(!inspector.m_formFontFamily->isEnabled());
        QVERIFY(ui->widget_ch_unison->isHidden());
        QCOMPARE(inspector.m_formFillColor->CurrentColor(), QColor(255, 255, 0));
        QCOMPARE(inspector.m_formBorderColor->CurrentColor(), QColor(255, 0, 0));
        break;
    case Radio:
        QVERIFY(!ui->widget_ch_unison->isHidden());
        QCOMPARE(ui->lineEdit_checkbox_export->text(), QStringLiteral("One"));
        break;
    case TextField:
        QCOMPARE(ui->lineEdit_tooltip->text(), QStringLiteral("Tip"));
        QCOMPARE(ui->plainTextEdit_textfield->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(ui->plainTextEdit_textfield_def->toPlainText(), QStringLiteral("def"));
        QCOMPARE(ui->comboBox_textfiled_aligment->currentIndex(), 1);
        QCOMPARE(inspector.m_formFontColor->CurrentColor(), QColor(0, 0, 255));
        break;
    case ListBox:
        QVERIFY(inspector.IsSectionVisible(ObjectInspector::SelectionChange));
        QCOMPARE(ui->listWidget_listbox->count(), 2);
        // Rows count from 0, so the second option is current, and the two edit lines show that
        // option's label and export value.
        QCOMPARE(ui->listWidget_listbox->currentRow(), 1);
        QCOMPARE(ui->lineEdit_listbox->text(), QStringLiteral("Two"));
        QCOMPARE(ui->lineEdit_listbox_export->text(), QStringLiteral("e2"));
        QVERIFY(ui->radioButton_script->isChecked());
        QCOMPARE(ui->textEdit_selection_script->toPlainText(), QStringLiteral("check();"));
        QVERIFY(ui->textEdit_selection_script->isEnabled());
        // The page is shared with the combo box: a list box hides the check box for typed text,
        // while the combo box case hides the one for multiple selection.
        QVERIFY(ui->checkBox_ComBox_textEdit->isHidden());
        QVERIFY(!ui->ch_required->isEnabled());
        break;
    case ComboBox:
        QVERIFY(ui->checkBox_ComBox_textEdit->isChecked());
        QVERIFY(ui->checkBox_listbox_mselect->isHidden());
        // The field's format pair reads back as Number with 2 decimals.
        QCOMPARE(ui->comboBox_format_category->currentIndex(), 1);
        QCOMPARE(ui->comboBox_decimal->currentIndex(), 2);
        break;
    case PushButton: {
        QCOMPARE(ui->comboBox_button_behavior->currentIndex(), 1);
        QListWidget* states = ui->listWidget_button_state;
        QVERIFY(!states->item(1)->isHidden());
        QVERIFY(!states->item(2)->isHidden());
        QCOMPARE(ui->lineEdit_label->text(), QStringLiteral("Go"));
        QVERIFY(!ui->pushButton_select_icon->isEnabled());
        QVERIFY(!ui->ch_required->isEnabled());
        break;
    }
    default:
        break;
    }
}

void TestInspectorShow::textFieldOptions()
{
    ObjectInspector inspector;
    Ui_ObjectInspector* ui = inspector.Form();
    // Comb with MaxLen 8: "Split into" 8 and every other option off.
    inspector.ShowSelection(m_doc->Shape(TextField), false, true);
    QVERIFY(ui->checkBox_comb_char->isChecked());
    // The 8 comes from the field's MaxLen. While comb is on it is shown in this spin box, and the
    // ordinary limit is disabled along with the other options.
    QCOMPARE(ui->spinBox_maxchar_comb->value(), 8);
    QVERIFY(ui->spinBox_maxchar_comb->isEnabled());
    // Each check box is reported by its object name on failure, because a bare failure inside the
    // loop would not tell which one was enabled.
    for (QCheckBox* box : {ui->checkBox_maxchar, ui->checkBox_Password, ui->checkBox_MultipleLineText,
                           ui->checkBox_ScrollLongText, ui->checkBox_spelling, ui->checkBox_AllowRichText})
        QVERIFY2(!box->isEnabled(), qPrintable(box->objectName()));

    // Barcode: QR code level 2 among "0" to "3"; shown, not edited.
    inspector.ShowSelection(m_doc->Shape(Barcode), false, true);
    QCOMPARE(ui->stackedWidget_form->currentIndex(), 6);
    QCOMPARE(ui->comboBox_ECC_Level->count(), 4);
    QCOMPARE(ui->comboBox_ECC_Level->currentText(), QStringLiteral("2"));
    // The same inspector has just shown an ordinary text field, so this also proves that the
    // Appearance section is taken away for a barcode.
    QVERIFY(!inspector.IsSectionVisible(ObjectInspector::Appearance));
}

void TestInspectorShow::noneClears()
{
    ObjectInspector inspector;
    inspector.ShowSelection(m_doc->Shape(ComboBox), false, true);
    // The combo box field is chosen because it has a number format, which the last checks need as
    // evidence that nothing was written.
    QCOMPARE(inspector.CurrentObject(), m_doc->Shape(ComboBox));
    inspector.ShowSelection(nullptr, false, true);
    QCOMPARE(inspector.CurrentObject(), nullptr);
    QCOMPARE(inspector.Form()->stackedWidget->currentIndex(), 0);
    // The format controls no longer reach the field that was shown: its number format stays.
    inspector.Form()->comboBox_format_category->setCurrentIndex(0);
    // The handler is also called directly. If the combo already stood at 0, setting the index
    // would emit no signal and the handler would not run at all.
    inspector.comboBox_format_category(0);
    CPDF_Dictionary* aa = m_doc->Shape(ComboBox)->GetAdditionalActions();
    // The format script is read from the field's own additional actions and not from the panel.
    // Under F it must still begin with the number format call; a panel that kept its pointer to
    // the field would have changed it.
    QVERIFY(aa && aa->GetDictBy("F"));
    QVERIFY(CPDF_Action(aa->GetDictBy("F")).GetJavaScript().ToQString().startsWith("AFNumber_Format("));
}

// The macro supplies main() with an application object, which widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInspectorShow)
#include "tst_inspectorshow.moc"
