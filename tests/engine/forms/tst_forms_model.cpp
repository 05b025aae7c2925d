// The form model over a fixture with a field of every kind: names, kinds, values, options and
// selection, states, defaults, reset by action lists, required fields, widget order, hostile
// entries; form data (FDF, URL-encoded, XFDF); flattening; XFA detection.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "engine/api/fpdfview.h"
#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfxfa_document.h"
#include "engine/forms/cpdfxfa_page.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// Opens a PDF from memory and keeps the document together with its form model for the length of a
// test. The unique_ptr member rules out copies, so a handle is closed by one object only.
struct Loaded {
    FPDF_DOCUMENT handle = nullptr;
    CPDF_Document* doc = nullptr;
    std::unique_ptr<CPDF_InterForm> form;

    explicit Loaded(const QByteArray& bytes) {
        handle = FPDF_LoadMemDocument(bytes.constData(), bytes.size(), nullptr);
        doc = CPDFDocumentFromFPDFDocument(handle);
        // Without a document the form stays null, so QVERIFY(f.form) tells whether the bytes could
        // be opened. Field() and Save() do not check this themselves.
        if (doc)
            form = std::make_unique<CPDF_InterForm>(doc);
    }
    ~Loaded() {
        // The form goes first because it works on the document. Left to the member's own
        // destructor it would end only after FPDF_CloseDocument().
        form.reset();
        FPDF_CloseDocument(handle);
    }
    // CountFields(name) also counts the fields below that name, so the full name is compared as
    // well. For "addr" the loop meets addr.street and addr.city, neither is equal, and the result
    // is null.
    CPDF_FormField* Field(const wchar_t* name) const {
        for (int i = 0; i < form->CountFields(name); ++i) {
            if (form->GetField(i, name)->GetFullName() == name)
                return form->GetField(i, name);
        }
        return nullptr;
    }
    // Writes the document as it stands, with the changes made so far, and gives an empty array
    // when writing fails.
    QByteArray Save() const {
        CFX_MemoryFileWrite out;
        CPDF_Creator creator(doc);
        if (!creator.Create(&out, 0))
            return QByteArray();
        return QByteArray::fromStdString(out.GetData());
    }
};

QString Q(const CFX_WideString& s) {
    return s.ToQString();
}

}  // namespace

// Each test opens its own documents and the class has no members, so the tests can run alone or in
// another order.
class TestFormsModel : public QObject {
    Q_OBJECT
private slots:
    void fieldsByNameAndKind_data();
    void fieldsByNameAndKind();
    void prefixNames();
    void newFieldsJoinTheTree_data();
    void newFieldsJoinTheTree();
    void restoredFieldListedAgain();
    void choiceValuesAndSelection();
    void buttonStates();
    void defaultValuesAndReset();
    void requiredFieldsAndOrder();
    void hostileEntries();
    void passwordNeverStored();
    void formDataRoundTrip();
    void formDataImportRules();
    void submissionEncodings();
    void flattenWrapsContent();
    void boxlessAppearanceMadeAnew_data();
    void boxlessAppearanceMadeAnew();
    void xfaDocumentTypes();
    void pagesReadOnDemand();
    void lookupsReadTheirPages();
};

void TestFormsModel::fieldsByNameAndKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("widgetType");
    QTest::addColumn<QString>("value");
    // The type and widgetType columns are both int, but they check different getters: type is the
    // CPDF_FormField enum from GetType(), widgetType the FIELDTYPE_ constant from GetFieldType().
    QTest::newRow("text") << "name" << int(CPDF_FormField::Text) << FIELDTYPE_TEXTFIELD << QString::fromUtf8("Grüße");
    QTest::newRow("comb") << "comb" << int(CPDF_FormField::Text) << FIELDTYPE_TEXTFIELD << "12345";
    QTest::newRow("kid") << "addr.street" << int(CPDF_FormField::Text) << FIELDTYPE_TEXTFIELD << "Main St";
    QTest::newRow("check") << "agree" << int(CPDF_FormField::CheckBox) << FIELDTYPE_CHECKBOX << "Yes";
    QTest::newRow("radio") << "choice" << int(CPDF_FormField::RadioButton) << FIELDTYPE_RADIOBUTTON << "b";
    // Two items of this list are selected in the fixture, as choiceValuesAndSelection() shows; the
    // value is the first of them alone.
    QTest::newRow("list") << "colors" << int(CPDF_FormField::ListBox) << FIELDTYPE_LISTBOX << "Red";
    QTest::newRow("combo") << "size" << int(CPDF_FormField::ComboBox) << FIELDTYPE_COMBOBOX << "M";
    QTest::newRow("button") << "go" << int(CPDF_FormField::PushButton) << FIELDTYPE_PUSHBUTTON << "";
    QTest::newRow("signature") << "sig" << int(CPDF_FormField::Sign) << FIELDTYPE_SIGNATURE << "";
}

void TestFormsModel::fieldsByNameAndKind() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, widgetType);
    QFETCH(QString, value);
    Loaded f(FormFixture());
    QVERIFY(f.form);
    // The temporary wide string lives until the end of this statement, so the pointer from c_str()
    // holds for the whole call but must not be kept.
    CPDF_FormField* field = f.Field(CFX_WideString::FromQString(name).c_str());
    QVERIFY(field);
    QCOMPARE(int(field->GetType()), type);
    QCOMPARE(field->GetFieldType(), widgetType);
    QCOMPARE(Q(field->GetValue()), value);
    QVERIFY(field->CountControls() >= 1);
    QCOMPARE(f.form->GetControlPageIndex(field->GetControl(0)), 0);
}

void TestFormsModel::prefixNames() {
    Loaded f(FormFixture());
    // A name stands for the whole branch below it: "addr" covers addr.street and addr.city, while
    // the full name "addr.city" covers just itself.
    QCOMPARE(f.form->CountFields(L"addr"), 2);
    QCOMPARE(Q(f.form->GetField(1, L"addr")->GetFullName()), QString("addr.city"));
    QCOMPARE(f.form->CountFields(L"add"), 0);  // a name part, not a text prefix
    QCOMPARE(f.form->CountFields(L"addr.city"), 1);
    // The loop of fields (22 → 23 → 22) is read once and ends.
    QVERIFY(f.form->CountFields() >= 13);
    // Object 16 is one of the two widgets of "choice". Looking it up by dictionary and by a point
    // inside its rectangle must give the same control object, hence the comparison of pointers
    // below.
    CPDF_Object* widget = f.doc->GetIndirectObject(16);
    CPDF_FormControl* control = f.form->GetControlByDict(widget->GetDict());
    QVERIFY(control);
    QCOMPARE(Q(control->GetField()->GetFullName()), QString("choice"));
    QCOMPARE(f.form->GetControlAtPoint(f.doc->GetPage(0), 270, 380), control);
    QVERIFY(!f.form->GetControlAtPoint(f.doc->GetPage(0), 5, 5));
}

namespace {

// A new text field widget of that name on the fixture's page, as the form tools make one.
CPDF_Dictionary* NewTextWidget(CPDF_Document* doc, const QString& name) {
    auto widget = std::make_unique<CPDF_Dictionary>();
    widget->SetAtName("Type", "Annot");
    widget->SetAtName("Subtype", "Widget");
    widget->SetAtName("FT", "Tx");
    widget->SetAtString("T", CFX_WideString::FromQString(name));
    // Taken before the move: from AddIndirectObject() on, the document owns the dictionary and the
    // unique_ptr is empty.
    CPDF_Dictionary* dict = widget.get();
    doc->AddIndirectObject(std::move(widget));
    // Has to follow AddIndirectObject(), which gives the dictionary the number referred to here.
    // The page must already have an /Annots array, as the fixture's page does.
    doc->GetPage(0)->GetArrayBy("Annots")->AddReference(doc, dict->GetObjNum());
    return dict;
}

}  // namespace

// A field made in the window joins /Fields, or the kids of the fields its dotted name leads
// through (made where missing); the saved file has it under that full name.
void TestFormsModel::newFieldsJoinTheTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("partial");
    QTest::addColumn<int>("topLevelAdded");
    QTest::newRow("plain") << "phone" << "phone" << "phone" << 1;
    // "addr" is already in the tree, so "zip" joins its kids and /Fields does not grow.
    QTest::newRow("under an existing parent") << "addr.zip" << "addr.zip" << "zip" << 0;
    // "new" and "new.part" are made on the way. Only "new" joins /Fields, so the array grows by 1
    // although two parents and a leaf were added.
    QTest::newRow("parents made") << "new.part.leaf" << "new.part.leaf" << "leaf" << 1;
    // Split at the dots this gives "", "a", "" and "b". The empty parts are dropped, which leaves
    // "a" at the top level with the kid "b".
    QTest::newRow("empty parts") << ".a..b" << "a.b" << "b" << 1;
    // "name" is a field with its own widget: it cannot take named kids.
    QTest::newRow("through a widget") << "name.x" << "name.x" << "name.x" << 1;
}

void TestFormsModel::newFieldsJoinTheTree() {
    QFETCH(QString, name);
    QFETCH(QString, fullName);
    QFETCH(QString, partial);
    QFETCH(int, topLevelAdded);
    // Declared outside the block, so the first document is closed before its saved bytes are
    // opened; what is found then comes from the file alone.
    QByteArray saved;
    {
        Loaded f(FormFixture());
        CPDF_Array* fields = f.form->GetFormDict()->GetArrayBy("Fields");
        const int before = fields->GetCount();
        CPDF_Dictionary* widget = NewTextWidget(f.doc, name);
        CPDF_FormField* field = f.form->AddNewField(widget);
        QVERIFY(field);
        // Field and widget share one dictionary: no separate field dictionary is put above the
        // widget.
        QCOMPARE(field->GetFieldDict(), widget);
        QCOMPARE(Q(field->GetFullName()), fullName);
        // The widget came with the whole dotted name in /T. AddNewField() cuts it to the last
        // part, as the parents now carry the rest: for "addr.zip" it is "zip".
        QCOMPARE(Q(widget->GetUnicodeTextBy("T")), partial);
        QCOMPARE(fields->GetCount(), before + topLevelAdded);
        // A second call lists nothing twice.
        f.form->AddNewField(widget);
        QCOMPARE(fields->GetCount(), before + topLevelAdded);
        saved = f.Save();
    }
    Loaded again(saved);
    QVERIFY(again.form);
    CPDF_FormField* field = again.Field(CFX_WideString::FromQString(fullName).c_str());
    QVERIFY2(field, qPrintable(fullName));
    // The widget is reached both through the field tree and through the page's /Annots, yet it
    // must count as one control of one field.
    QCOMPARE(field->CountControls(), 1);
    QCOMPARE(again.form->CountFields(CFX_WideString::FromQString(fullName)), 1);
}

// Deleting a field empties its parent out of the tree; bringing it back lists the chain again.
void TestFormsModel::restoredFieldListedAgain() {
    Loaded f(FormFixture());
    // The dotted name makes AddNewField() create the parent "group", whose only kid is this
    // widget.
    CPDF_Dictionary* widget = NewTextWidget(f.doc, "group.only");
    QVERIFY(f.form->AddNewField(widget));
    CPDF_Dictionary* group = widget->GetDictBy("Parent");
    QVERIFY(group);
    // Taking out the only kid leaves "group" without any, so the parent has to go from /Fields
    // too. Its dictionary is still used below, so it must outlive being taken out of the tree.
    CPDF_InterForm::DetachFromFieldTree(f.form->GetFormDict(), widget);
    CPDF_Array* fields = f.form->GetFormDict()->GetArrayBy("Fields");
    bool listed = false;
    for (int i = 0; i < fields->GetCount(); ++i)
        listed = listed || fields->GetDictAt(i) == group;
    // This also proves that listed is false again, so the second loop can go on with the same
    // variable.
    QVERIFY(!listed);
    QVERIFY(f.form->AddNewField(widget));
    for (int i = 0; i < fields->GetCount(); ++i)
        listed = listed || fields->GetDictAt(i) == group;
    QVERIFY(listed);
    // One kid, not two: the parent must not keep its old entry for the widget next to the new one.
    QCOMPARE(group->GetArrayBy("Kids")->GetCount(), 1);
    Loaded again(f.Save());
    QVERIFY(again.Field(L"group.only"));
}

void TestFormsModel::choiceValuesAndSelection() {
    Loaded f(FormFixture());
    CPDF_FormField* list = f.Field(L"colors");
    QCOMPARE(list->CountOptions(), 3);
    QCOMPARE(Q(list->GetOptionLabel(1)), QString("Green"));
    QCOMPARE(Q(list->GetOptionValue(1)), QString("g"));
    QCOMPARE(list->CountSelectedItems(), 2);
    // GetSelectedIndex(n) gives the row of the nth selected item. Rows 0 and 2 are selected here,
    // so the second item is row 2.
    QCOMPARE(list->GetSelectedIndex(1), 2);
    QVERIFY(list->SetItemSelection(1, true));
    QCOMPARE(list->CountSelectedItems(), 3);
    // /V has to follow the selection: with rows 0, 1 and 2 selected it is an array of three.
    QCOMPARE(list->GetFieldDict()->GetArrayBy("V")->GetCount(), 3);
    QVERIFY(list->SetItemSelection(0, false));
    // Rows 1 and 2 are left, so the first selected item is now row 1.
    QCOMPARE(list->GetSelectedIndex(0), 1);
    QCOMPARE(list->FindOption(L"Green"), 1);
    // Returns the row of the new option. Rows 1 and 2 move down to 2 and 3, so the first selected
    // row becomes 2; deleting the option brings it back to 1.
    QCOMPARE(list->InsertOption(L"Black", 0), 0);
    QCOMPARE(list->GetSelectedIndex(0), 2);  // the selection moved with its rows
    QVERIFY(list->DeleteOption(0));
    QCOMPARE(list->GetSelectedIndex(0), 1);

    CPDF_FormField* combo = f.Field(L"size");
    QVERIFY(combo->SetValue(L"L"));
    // "L" is the third option, so /I holds the index 2.
    QCOMPARE(combo->GetFieldDict()->GetArrayBy("I")->GetIntegerAt(0), 2);
    QVERIFY(combo->SetValue(L"XXL"));  // an editable value that is no option
    // An index left over from "L" would contradict the new /V, so /I has to go when the value
    // matches no option.
    QVERIFY(!combo->GetFieldDict()->KeyExist("I"));

    CPDF_FormField* comb = f.Field(L"comb");
    QCOMPARE(comb->GetMaxLen(), 5);
    // Too long by one character for a /MaxLen of 5. A text cut to five characters would also read
    // "12345", so it is the false result that tells a refusal from a cut.
    QVERIFY(!comb->SetValue(L"123456"));
    QCOMPARE(Q(comb->GetValue()), QString("12345"));
}

void TestFormsModel::buttonStates() {
    Loaded f(FormFixture());
    CPDF_FormField* radio = f.Field(L"choice");
    QCOMPARE(radio->CountControls(), 2);
    CPDF_FormControl* a = radio->GetControl(0);
    CPDF_FormControl* b = radio->GetControl(1);
    QCOMPARE(a->GetOnStateName(), CFX_ByteString("a"));
    QCOMPARE(Q(b->GetExportValue()), QString("b"));
    // In the fixture the value is "b" and the default is "a", so the current and the default state
    // can be told apart.
    QVERIFY(b->IsChecked());
    QVERIFY(a->IsDefaultChecked());
    // A radio field takes the name of an on state as its value. The buttons exclude each other:
    // "a" goes on and the /AS of the other widget becomes "Off".
    QVERIFY(radio->SetValue(L"a"));
    QVERIFY(a->IsChecked());
    QVERIFY(!b->IsChecked());
    QCOMPARE(b->GetAppearanceState(), CFX_ByteString("Off"));
    // Renaming an on state moves the appearance entry and the values with it.
    a->SetOnStateName("alpha");
    QVERIFY(a->GetWidget()->GetDictBy("AP")->GetDictBy("N")->KeyExist("alpha"));
    QCOMPARE(a->GetAppearanceState(), CFX_ByteString("alpha"));
    QCOMPARE(radio->GetFieldDict()->GetNameBy("V"), CFX_ByteString("alpha"));
    QCOMPARE(radio->GetFieldDict()->GetNameBy("DV"), CFX_ByteString("alpha"));
    // No button has such a state, so the value is refused.
    QVERIFY(!radio->SetValue(L"nothing"));

    CPDF_FormField* check = f.Field(L"agree");
    QVERIFY(check->GetControl(0)->IsChecked());
    QVERIFY(check->CheckControl(0, false));
    // Switching a check box off writes "Off" to both the field's value and the widget's /AS.
    QCOMPARE(Q(check->GetValue()), QString("Off"));
    QCOMPARE(check->GetControl(0)->GetAppearanceState(), CFX_ByteString("Off"));
}

void TestFormsModel::defaultValuesAndReset() {
    Loaded f(FormFixture());
    CPDF_FormField* name = f.Field(L"name");
    CPDF_FormField* size = f.Field(L"size");
    CPDF_FormField* check = f.Field(L"agree");
    // The combo box takes a default that is none of its options, as it does with values. A check
    // box takes only the name of a state, so "Maybe" is refused below.
    QVERIFY(size->SetDefaultValue(L"Custom"));
    QCOMPARE(Q(size->GetDefaultValue()), QString("Custom"));
    QVERIFY(check->SetDefaultValue(L"Yes"));
    QCOMPARE(check->GetFieldDict()->GetNameBy("DV"), CFX_ByteString("Yes"));
    QVERIFY(!check->SetDefaultValue(L"Maybe"));
    // Switched off so that the reset has something to bring back; without this the "Yes" below
    // would prove nothing.
    check->CheckControl(0, false);

    // A ResetForm action naming "name" with flag 1 resets every field but that one.
    CPDF_String named(CFX_ByteString("name"));
    std::vector<CPDF_FormField*> targets = f.form->GetFieldsForAction({&named}, true);
    QCOMPARE(int(targets.size()), f.form->CountFields() - 1);
    QVERIFY(f.form->ResetForm(targets, true));
    // Left out of the targets, so it keeps the value of the file although it has a default, "x".
    QCOMPARE(Q(name->GetValue()), QString::fromUtf8("Grüße"));
    QCOMPARE(Q(size->GetValue()), QString("Custom"));
    QCOMPARE(Q(check->GetValue()), QString("Yes"));
    QVERIFY(check->GetControl(0)->IsChecked());
    // The file has /V "b" and /DV "a", so a reset switches to the other button.
    QCOMPARE(Q(f.Field(L"choice")->GetValue()), QString("a"));
    // A field without a default loses /V altogether; it does not get an empty one.
    QVERIFY(!f.Field(L"addr.street")->GetFieldDict()->KeyExist("V"));
    // Without flag 1 only the named ones.
    targets = f.form->GetFieldsForAction({&named}, false);
    QCOMPARE(int(targets.size()), 1);
    QVERIFY(f.form->ResetForm(targets, true));
    QCOMPARE(Q(name->GetValue()), QString("x"));
}

void TestFormsModel::requiredFieldsAndOrder() {
    Loaded f(FormFixture());
    CPDF_FormField* city = f.Field(L"addr.city");
    // The result is the field that lacks its value, or null when none does. addr.city is required
    // and empty in the fixture.
    QCOMPARE(f.form->CheckRequiredFields(), city);
    std::vector<CPDF_FormField*> others = {city};
    // With false the list names the fields to leave out of the check, so nothing is missing
    // although addr.city is still empty.
    QVERIFY(!f.form->CheckRequiredFields(&others, false));
    QVERIFY(city->SetValue(L"Bern"));
    QVERIFY(!f.form->CheckRequiredFields());

    // /Tabs /R: rows from the top, left to right.
    std::vector<CPDF_FormControl*> order = f.form->GetWidgetOrder(f.doc->GetPage(0));
    // The order must hold each widget of the page once, so none may get lost in sorting.
    QCOMPARE(int(order.size()), f.form->CountPageControls(f.doc->GetPage(0)));
    QStringList names;
    for (int i = 0; i < 4; ++i)
        names << Q(order[i]->GetField()->GetFullName());
    QCOMPARE(names, QStringList({"name", "pass", "comb", "addr.street"}));
    // PDF coordinates grow upwards, so going down the page the top edge may only fall or, within a
    // row, stay the same.
    for (size_t i = 1; i < order.size(); ++i)
        QVERIFY(order[i - 1]->GetRect().top >= order[i]->GetRect().top);
    QCOMPARE(f.form->CountFieldsInCalculationOrder(), 1);
    QCOMPARE(f.form->GetFieldInCalculationOrder(0), f.Field(L"pass"));
}

void TestFormsModel::hostileEntries() {
    Loaded f(FormFixture());
    CPDF_FormField* bad = f.Field(L"bad");
    QVERIFY(bad);
    CPDF_FormControl* control = bad->GetControl(0);
    CFX_ByteString font;
    float size = 0;
    // The broken /DA gives no font, and the colour falls back to opaque black, 0xFF000000.
    QVERIFY(!control->GetDefaultAppearance().GetFont(&font, &size));
    QCOMPARE(control->GetDefaultAppearance().GetColor().ToARGB(), 0xFF000000u);
    // Entries of the wrong type count as absent: no length limit, no options, no /MK dictionary
    // and an empty value.
    QCOMPARE(bad->GetMaxLen(), 0);
    QCOMPARE(bad->CountOptions(), 0);
    QVERIFY(!control->GetMK());
    QCOMPARE(Q(bad->GetValue()), QString());
    // An appearance can still be made from the fallbacks, because the rectangle is usable.
    QVERIFY(CPDF_AppearanceGenerator::Generate(control));
    // A widget without a usable rectangle gets no appearance.
    control->GetWidget()->SetAt("Rect", std::make_unique<CPDF_Array>());
    QVERIFY(!CPDF_AppearanceGenerator::Generate(control));
    // A parent chain with a cycle ends.
    CPDF_Dictionary* loop = f.doc->GetIndirectObject(23)->GetDict();
    QVERIFY(!FPDF_GetFieldAttr(loop, "FT"));
    QVERIFY(!CPDF_InterForm::GetFullName(loop).IsEmpty());
}

void TestFormsModel::passwordNeverStored() {
    Loaded f(FormFixture());
    CPDF_FormField* pass = f.Field(L"pass");
    // A value the file stored goes with the first typed one.
    pass->GetFieldDict()->SetAtString("V", CFX_WideString(L"stored-secret"));
    QVERIFY(pass->SetValue(L"secret"));
    // The typed text is still there for the session although /V is gone, so it is kept outside the
    // dictionary.
    QCOMPARE(Q(pass->GetValue()), QString("secret"));
    QVERIFY(!pass->GetFieldDict()->KeyExist("V"));
    // The appearance is made before saving, because its stream is another place where the typed
    // characters could reach the file.
    QVERIFY(CPDF_AppearanceGenerator::GenerateField(pass));
    QByteArray saved = f.Save();
    QVERIFY(!saved.isEmpty());
    QVERIFY(!saved.contains("secret"));
    QVERIFY(!saved.contains("stored-secret"));
    // Submission still gets it.
    std::unique_ptr<CFDF_Document> fdf = f.form->ExportToFDF(L"x.pdf");
    QVERIFY(FDF_ToURLEncodedData(fdf.get()).str().find("pass=secret") != std::string::npos);
}

void TestFormsModel::formDataRoundTrip() {
    // Both documents are made from these same bytes, so what differs in the second one can come
    // only from the form data.
    QByteArray fixture = FormFixture();
    QTemporaryDir dir;
    QString fdfPath = dir.filePath("data.fdf");
    {
        Loaded f(fixture);
        // The texts mix several scripts that no single-byte encoding holds together, so they come
        // back intact only if they are written as Unicode.
        QVERIFY(f.Field(L"name")->SetValue(L"Привет Γειά 你好"));
        QVERIFY(f.Field(L"addr.city")->SetValue(L"Zürich"));
        QVERIFY(f.Field(L"agree")->CheckControl(0, false));
        QVERIFY(f.Field(L"choice")->SetValue(L"a"));
        QVERIFY(f.Field(L"colors")->SetItemSelection(1, true));
        std::unique_ptr<CFDF_Document> fdf = f.form->ExportToFDF(L"form.pdf");
        QVERIFY(fdf->WriteFile(CFX_WideString::FromQString(fdfPath)));
    }
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::ParseFile(CFX_WideString::FromQString(fdfPath));
    QVERIFY(fdf);
    // The name passed to ExportToFDF() travels in the data and has nothing to do with the file the
    // data is stored in.
    QCOMPARE(Q(fdf->GetFilePath()), QString("form.pdf"));
    Loaded fresh(fixture);
    QVERIFY(fresh.form->ImportFromFDF(fdf.get()));
    QCOMPARE(Q(fresh.Field(L"name")->GetValue()), QString("Привет Γειά 你好"));
    QCOMPARE(Q(fresh.Field(L"addr.city")->GetValue()), QString("Zürich"));
    QCOMPARE(Q(fresh.Field(L"agree")->GetValue()), QString("Off"));
    QVERIFY(fresh.Field(L"choice")->GetControl(0)->IsChecked());
    // Two rows were selected in the file and row 1 was added, so all three must arrive, not just
    // the first value.
    QCOMPARE(fresh.Field(L"colors")->CountSelectedItems(), 3);
    // Not changed before the export: its value must come through the import as it was.
    QCOMPARE(Q(fresh.Field(L"addr.street")->GetValue()), QString("Main St"));

    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        QString pdfPath = dir.filePath("filled.pdf");
        QFile out(pdfPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(fresh.Save());
        // Closed before qpdf starts, so that everything written has reached the file.
        out.close();
        QProcess qpdf;
        qpdf.start("qpdf", {"--json", "--json-key=acroform", pdfPath});
        QVERIFY(qpdf.waitForFinished(-1));
        QByteArray json = qpdf.readAllStandardOutput();
        QVERIFY(json.contains("u:Z\\u00fcrich") || json.contains(QString("u:Zürich").toUtf8()));
    }
}

void TestFormsModel::formDataImportRules() {
    // Nested /Kids and dotted names both reach fields; unknown names, the file named by /F and
    // scripts are left alone.
    QByteArray text =
        "%FDF-1.2\n1 0 obj\n<< /FDF << /F (other.pdf) /JavaScript << /Before (app.alert(1)) >>"
        " /Fields [ << /T (addr) /Kids [ << /T (city) /V (Nested) >> ] >> << /T (addr.street) /V (Dotted) >>"
        " << /T (missing) /V (x) >> << /T (size) /V (L) /A << /S /JavaScript /JS (x) >> >> ] >> >>\nendobj\n"
        "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    // The data has no cross-reference table, so the parser has to find its object without one.
    std::unique_ptr<CFDF_Document> fdf =
        CFDF_Document::ParseMemory(reinterpret_cast<const uint8_t*>(text.constData()), text.size());
    QVERIFY(fdf);
    Loaded f(FormFixture());
    QVERIFY(f.form->ImportFromFDF(fdf.get()));
    // The nested entry gives its name in two steps, "addr" and its kid "city"; the next one gives
    // "addr.street" in one. Both must lead to fields of the same parent.
    QCOMPARE(Q(f.Field(L"addr.city")->GetValue()), QString("Nested"));
    QCOMPARE(Q(f.Field(L"addr.street")->GetValue()), QString("Dotted"));
    // The entry also carries an action. The value is taken all the same, and the action does not
    // get in its way.
    QCOMPARE(Q(f.Field(L"size")->GetValue()), QString("L"));
    // An entry for an unknown name makes no new field.
    QCOMPARE(f.form->CountFields(L"missing"), 0);

    // Damaged or foreign data fails before anything changes.
    for (const QByteArray& broken : {text.left(text.size() / 2), QByteArray("%PDF-1.4\n"),
                                     QByteArray("%FDF-1.2\n1 0 obj\n<< /FDF 5 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n")}) {
        // The three cases are data cut in the middle, with no trailer left, a file with the header
        // of another format, and an /FDF entry that is a number instead of a dictionary.
        QVERIFY(!CFDF_Document::ParseMemory(reinterpret_cast<const uint8_t*>(broken.constData()), broken.size()));
    }
    QByteArray unknown = "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [ << /T (nobody) /V (x) >> ] >> >>\nendobj\n"
                         "trailer\n<< /Root 1 0 R >>\n";
    fdf = CFDF_Document::ParseMemory(reinterpret_cast<const uint8_t*>(unknown.constData()), unknown.size());
    QVERIFY(fdf);
    // The data itself is well formed, but none of its names is in the form, so the import reports
    // that nothing was taken over.
    QVERIFY(!f.form->ImportFromFDF(fdf.get()));
    QVERIFY(!f.form->IsModified() || Q(f.Field(L"size")->GetValue()) == "L");
}

void TestFormsModel::submissionEncodings() {
    Loaded f(FormFixture());
    // Holds characters that both encodings must escape: & separates pairs in a URL and starts an
    // entity in XML, < opens a tag, and ü and ß take two bytes each in UTF-8.
    QVERIFY(f.Field(L"name")->SetValue(L"a<b & \"c\" Grüße"));
    std::unique_ptr<CFDF_Document> fdf = f.form->ExportToFDF(L"dir/form & co.pdf");
    std::string url = FDF_ToURLEncodedData(fdf.get()).str();
    // Each UTF-8 byte is escaped on its own: ü is C3 BC and becomes %C3%BC, ß is C3 9F and becomes
    // %C3%9F. Spaces are written as %20, not as a plus sign.
    QVERIFY2(url.find("name=a%3Cb%20%26%20%22c%22%20Gr%C3%BC%C3%9Fe") != std::string::npos, url.c_str());
    QVERIFY(url.find("addr.street=Main%20St") != std::string::npos);
    QByteArray xfdf = QByteArray::fromStdString(FDF_ToXFDF(fdf.get()).str());
    // Read with an XML parser and not compared as text, which checks that the result is well
    // formed and that unescaping gives back the original.
    QXmlStreamReader xml(xfdf);
    QMap<QString, QString> values;
    QString current, href;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("field"))
            current = xml.attributes().value("name").toString();
        if (xml.isStartElement() && xml.name() == QLatin1String("f"))
            href = xml.attributes().value("href").toString();
        if (xml.isStartElement() && xml.name() == QLatin1String("value"))
            values[current] += xml.readElementText();
    }
    // The loop also ends on a parse error, so this must come before the values are trusted to be
    // complete.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(values["name"], QString::fromUtf8("a<b & \"c\" Grüße"));
    QCOMPARE(values["colors"], QString("RedBlue"));
    QCOMPARE(href, QString("dir/form & co.pdf"));
}

void TestFormsModel::flattenWrapsContent() {
    Loaded f(FormFixture());
    CPDF_Dictionary* page = f.doc->GetPage(0);
    // Counted beforehand, since flattening removes them; the result of FlattenPage() is the number
    // of widgets it drew into the page.
    int widgets = f.form->CountPageControls(page);
    QCOMPARE(f.form->FlattenPage(page), widgets);
    // With no annotation left the array itself is removed, not left empty.
    QVERIFY(!page->GetArrayBy("Annots"));
    CPDF_Array* contents = page->GetArrayBy("Contents");
    QVERIFY(contents);
    // The old content is put between a "q" in front and a "Q" behind it. A transform or clip it
    // leaves set is undone that way before the widgets are drawn, which would otherwise land in
    // the wrong place.
    CPDF_Stream* first = contents->GetStreamAt(0);
    QCOMPARE(QByteArray::fromStdString(std::string(reinterpret_cast<const char*>(first->GetRawData()),
                                                   first->GetRawSize())),
             QByteArray("q\n"));
    CPDF_Stream* last = contents->GetStreamAt(contents->GetCount() - 1);
    QByteArray tail(reinterpret_cast<const char*>(last->GetRawData()), int(last->GetRawSize()));
    // The newline in front keeps the "Q" apart from the last token of the old content, as the
    // streams of a page are read as one.
    QVERIFY(tail.startsWith("\nQ\n"));
    QVERIFY(tail.contains(" Do Q"));
    // Fields whose every widget went leave the tree.
    QCOMPARE(f.form->CountFields(L"name"), 0);
    if (!QStandardPaths::findExecutable("qpdf").isEmpty()) {
        QTemporaryDir dir;
        QFile out(dir.filePath("flat.pdf"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f.Save());
        // Closed first, so that qpdf reads the complete file.
        out.close();
        QProcess qpdf;
        qpdf.start("qpdf", {"--check", out.fileName()});
        QVERIFY(qpdf.waitForFinished(-1));
        QCOMPARE(qpdf.exitCode(), 0);
    }
}

void TestFormsModel::boxlessAppearanceMadeAnew_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("madeAnew");
    QTest::newRow("states with their boxes") << "" << false;
    // One undrawable state is enough, even though the "Off" state is untouched.
    QTest::newRow("the on state without a box") << "on" << true;
    // The keys are all there but lead to names instead of streams, so a test for the keys alone
    // would take this appearance as usable.
    QTest::newRow("states named, none drawn") << "names" << true;
}

// A check box whose stored appearance cannot be drawn (a form without /BBox shows nothing) gets
// one made anew, in the viewer and when flattened, as one that has none.
void TestFormsModel::boxlessAppearanceMadeAnew() {
    QFETCH(QString, damage);
    QFETCH(bool, madeAnew);
    Loaded f(FormFixture());
    CPDF_FormControl* agree = f.Field(L"agree")->GetControl(0);
    // The dictionary of the loaded document itself, so the damage done below is what
    // AsksForNewAppearance() then sees.
    CPDF_Dictionary* states = agree->GetWidget()->GetDictBy("AP")->GetDictBy("N");
    if (damage == "on") {
        states->GetStreamBy("Yes")->GetDict()->RemoveAt("BBox");
    } else if (damage == "names") {
        states->SetAtName("Yes", "Yes");
        states->SetAtName("Off", "Off");
    }
    QCOMPARE(f.form->AsksForNewAppearance(agree->GetWidget(), agree), madeAnew);
    QVERIFY(CPDF_AppearanceGenerator::GenerateField(f.Field(L"agree")));
    // Holds in every row: what the generator makes must pass the same test, or the appearance
    // would be made again each time.
    QVERIFY(!f.form->AsksForNewAppearance(agree->GetWidget(), agree));
}

void TestFormsModel::xfaDocumentTypes() {
    // The objects are numbered by their place in the list, starting at 1: objects[0] is the
    // catalog 1 0 R and objects[2] the form dictionary 3 0 R. The changes below rely on this.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R /NeedsRendering true >>",
                                 "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Fields [] /XFA 5 0 R >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                 "STREAM:|<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"/>"};
    QByteArray dynamicXfa = BuildPdf(objects);
    // The three files differ in two entries. /XFA with /NeedsRendering true is dynamic, /XFA alone
    // is static, and with /XFA removed too it is a plain PDF. The stream stays in the last one,
    // but nothing refers to it.
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    QByteArray staticXfa = BuildPdf(objects);
    objects[2] = "<< /Fields [] >>";
    QByteArray plain = BuildPdf(objects);

    int type = -1;
    FPDF_DOCUMENT doc = FPDF_LoadMemDocument(dynamicXfa.constData(), dynamicXfa.size(), nullptr);
    QVERIFY(FPDF_HasXFAField(doc, &type));
    QCOMPARE(type, DOCTYPE_DYNAMIC_XFA);
    CPDFXFA_Document wrapper(CPDFDocumentFromFPDFDocument(doc));
    QVERIFY(wrapper.LoadXFADoc());
    QCOMPARE(wrapper.GetDocType(), DOCTYPE_DYNAMIC_XFA);
    // The wrapper can be passed as a document handle too and must give the same answer as the
    // document it wraps.
    QVERIFY(FPDF_HasXFAField(&wrapper, &type));
    QCOMPARE(wrapper.GetPageCount(), 1);
    QVERIFY(wrapper.GetPage(0));
    QCOMPARE(wrapper.GetPage(0)->GetPageWidth(), 100.0f);
    // The only page has index 0, so index 1 gives null.
    QVERIFY(!wrapper.GetPage(1));

    doc = FPDF_LoadMemDocument(staticXfa.constData(), staticXfa.size(), nullptr);
    CPDFXFA_Document staticWrapper(CPDFDocumentFromFPDFDocument(doc));
    QVERIFY(staticWrapper.LoadXFADoc());
    QCOMPARE(staticWrapper.GetDocType(), DOCTYPE_STATIC_XFA);
    // With nothing changed the packets still match the form, so they stay and the type does not
    // change.
    staticWrapper.PrepareForSave(false);
    QCOMPARE(staticWrapper.GetDocType(), DOCTYPE_STATIC_XFA);
    staticWrapper.PrepareForSave(true);  // changed values: the packets go
    QCOMPARE(staticWrapper.GetDocType(), DOCTYPE_PDF);
    QVERIFY(!FPDF_HasXFAField(&staticWrapper, &type));

    doc = FPDF_LoadMemDocument(plain.constData(), plain.size(), nullptr);
    // Set again because the calls above wrote to it; a document without XFA must leave it at -1.
    type = -1;
    QVERIFY(!FPDF_HasXFAField(doc, &type));
    QCOMPARE(type, -1);
    FPDF_CloseDocument(doc);
}

// A long form: each page's /Annots is an indirect array, so reading a page's widgets shows in
// the loaded objects. Even pages hold fields listed in /Fields, odd pages widgets reached only
// from their page; pages 100 and 160 hold the two widgets of "group", a field missing from
// /Fields; the widget of page 121 names no /P.
namespace {
constexpr int kLongPages = 200;
// Objects 1 to 4 are the catalog, the page tree, the form and "group"; then each page takes three
// in a row. Page 0 has 5, 6 and 7, page 160 has 485, 486 and 487. LongForm() must add its objects
// in exactly this order.
int PageObj(int i) { return 5 + 3 * i; }
int AnnotsObj(int i) { return 6 + 3 * i; }
int WidgetObj(int i) { return 7 + 3 * i; }
bool InGroup(int i) { return i == 100 || i == 160; }

QByteArray LongForm() {
    QByteArray kids, fields;
    for (int i = 0; i < kLongPages; ++i) {
        kids += QByteArray::number(PageObj(i)) + " 0 R ";
        // Of the 100 even pages two belong to the group, so /Fields lists 98 widgets.
        if (i % 2 == 0 && !InGroup(i))
            fields += QByteArray::number(WidgetObj(i)) + " 0 R ";
    }
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
    o << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kLongPages) + " >>";
    o << "<< /Fields [" + fields + "] >>";
    o << "<< /FT /Tx /T (group) >>";
    for (int i = 0; i < kLongPages; ++i) {
        const QByteArray n = QByteArray::number(i);
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + QByteArray::number(AnnotsObj(i)) +
                 " 0 R >>";
        o << "[" + QByteArray::number(WidgetObj(i)) + " 0 R]";
        QByteArray widget = "<< /Type /Annot /Subtype /Widget /Rect [10 10 90 30] ";
        // A widget of the group has neither /T nor /FT of its own: its name and type come from
        // object 4 through /Parent.
        if (InGroup(i))
            widget += "/Parent 4 0 R ";
        else
            widget += "/FT /Tx /T (" + QByteArray(i % 2 ? "o" : "t") + n + ") ";
        // An odd page, so this widget is not in /Fields either: only the /Annots of its page leads
        // to it.
        if (i != 121)
            widget += "/P " + QByteArray::number(PageObj(i)) + " 0 R ";
        o << widget + ">>";
    }
    return BuildPdf(o);
}
}  // namespace

void TestFormsModel::pagesReadOnDemand() {
    Loaded f(LongForm());
    // GetLoadedObject() gives null for an object that has not been read and does not read it, so
    // asking leaves the state as it is. GetIndirectObject() would load the array and spoil the
    // check.
    auto annotsRead = [&](int page) { return f.doc->GetLoadedObject(AnnotsObj(page)) != nullptr; };
    auto pagesRead = [&] {
        QList<int> read;
        for (int i = 0; i < kLongPages; ++i) {
            if (annotsRead(i))
                read << i;
        }
        return read;
    };
    // The field tree is read without the pages.
    QCOMPARE(pagesRead(), QList<int>());
    // Finding the fields must not even load the page dictionaries, so the last one is still
    // unread.
    QVERIFY(!f.doc->GetLoadedObject(PageObj(kLongPages - 1)));

    // Asking about one page reads that page alone.
    CPDF_Dictionary* page160 = f.doc->GetPage(160);
    QCOMPARE(f.form->CountPageControls(page160), 1);
    QCOMPARE(Q(f.form->GetPageControl(page160, 0)->GetField()->GetFullName()), QString("group"));
    // The point (50, 20) lies inside the widget's rectangle [10 10 90 30], so the lookup must have
    // read page 3.
    QVERIFY(f.form->GetControlAtPoint(f.doc->GetPage(3), 50, 20));
    QCOMPARE(pagesRead(), QList<int>({3, 160}));
    // A widget known only to its page is found through its /P.
    auto* widget57 = f.doc->GetIndirectObject(WidgetObj(57))->AsDictionary();
    QVERIFY(f.form->GetControlByDict(widget57));
    // The list follows the page numbers, not the order of reading, so 57 stands between 3 and 160.
    QCOMPARE(pagesRead(), QList<int>({3, 57, 160}));
    QCOMPARE(f.form->GetControlPageIndex(f.form->GetControlByDict(widget57)), 57);

    // Asking about the whole form reads every page: all fields, tree fields first, then the
    // others in page order whatever order their pages were read in.
    QCOMPARE(f.form->CountFields(), kLongPages - 1);
    QCOMPARE(pagesRead().size(), kLongPages);
    QStringList expected;
    for (int i = 0; i < kLongPages; i += 2) {
        if (!InGroup(i))
            expected << QString("t%1").arg(i);
    }
    for (int i = 1; i < kLongPages; i += 2) {
        expected << QString("o%1").arg(i);
        // The first widget of the group is on page 100, so its field comes between o99 and o101.
        // That page 160 was read long before must not move it.
        if (i == 99)
            expected << "group";
    }
    QStringList names;
    for (int i = 0; i < f.form->CountFields(); ++i)
        names << Q(f.form->GetField(i)->GetFullName());
    QCOMPARE(names, expected);
    QCOMPARE(f.form->CountControls(), kLongPages);
    CPDF_FormField* group = f.Field(L"group");
    QCOMPARE(group->CountControls(), 2);
    // Compared as sets, so the order of the two controls does not matter; page 160 was read before
    // page 100.
    QCOMPARE(QSet<int>({f.form->GetControlPageIndex(group->GetControl(0)),
                        f.form->GetControlPageIndex(group->GetControl(1))}),
             QSet<int>({100, 160}));
    for (int i = 0; i < f.form->CountFields(); ++i) {
        CPDF_FormField* field = f.form->GetField(i);
        if (field == group)
            continue;
        // The digits after the first letter are the page: "o57" gives 57. The group has no such
        // number and is passed over above.
        const int page = names[i].mid(1).toInt();
        QCOMPARE(field->CountControls(), 1);
        QCOMPARE(f.form->GetControlPageIndex(field->GetControl(0)), page);
        // The page's list and the field must hold the same control object, not two made for one
        // widget.
        QCOMPARE(f.form->GetPageControl(f.doc->GetPage(page), 0), field->GetControl(0));
    }
}

void TestFormsModel::lookupsReadTheirPages() {
    // A widget without /P and a field reached only from widgets are found by reading the pages.
    {
        // Each block opens the form anew, since a lookup leaves pages read behind it and the next
        // one could then succeed without reading any.
        Loaded f(LongForm());
        auto* widget121 = f.doc->GetIndirectObject(WidgetObj(121))->AsDictionary();
        CPDF_FormControl* control = f.form->GetControlByDict(widget121);
        QVERIFY(control);
        // Nothing in the widget names its page, so the index can come only from the /Annots that
        // lists it.
        QCOMPARE(f.form->GetControlPageIndex(control), 121);
    }
    {
        Loaded f(LongForm());
        auto* groupDict = f.doc->GetIndirectObject(4)->AsDictionary();
        // Object 4 is not in /Fields, and it has no /Kids leading to its widgets. Only the /Parent
        // entries on pages 100 and 160 point to it, so those pages must be read, and both widgets
        // must end up in one field.
        CPDF_FormField* group = f.form->GetFieldByDict(groupDict);
        QVERIFY(group);
        QCOMPARE(group->CountControls(), 2);
        QCOMPARE(f.form->GetFieldsByObjects({groupDict}), std::vector<CPDF_FormField*>({group}));
    }
    {
        // Reset reaches fields of pages never shown.
        Loaded f(LongForm());
        auto* widget199 = f.doc->GetIndirectObject(WidgetObj(199))->AsDictionary();
        // Set while no page has been read; page 199 is odd, so its field is not in the tree and
        // the reset has to find it through the page.
        widget199->SetAtString("V", L"typed");
        QVERIFY(f.form->ResetForm());
        // The field has no default, so either no /V or an empty one is accepted.
        QVERIFY(!widget199->KeyExist("V") || widget199->GetUnicodeTextBy("V").IsEmpty());
    }
}

QTEST_GUILESS_MAIN(TestFormsModel)
#include "tst_forms_model.moc"
