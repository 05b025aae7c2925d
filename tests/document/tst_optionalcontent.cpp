// The layers model: groups with their usage, configurations with their order trees and usage
// applications, memberships, and the print and export states on the engine's context.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "model/optionalcontent.h"
#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_textcodec.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_string.h"
#include "engine/parser/cpdf_syntax_parser.h"
#include "layersfixtures.h"

namespace {

// An engine object read from PDF syntax, with references into the document.
std::unique_ptr<CPDF_Object> Parse(CPDF_Document* doc, const QByteArray& text) {
    // The parser reads from the buffer while it parses only.
    CPDF_SyntaxParser syntax(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), doc);
    // The caller must keep the result alive: the tests build model objects on the raw dictionary
    // inside it.
    return syntax.GetObject();
}

// Lists the object numbers the array refers to, in order and with duplicates. Each element must be
// a reference. A null array gives an empty list, so a missing entry and an empty array look alike
// here.
QList<int> Numbers(const CPDF_Array* array) {
    QList<int> numbers;
    for (int i = 0; array && i < array->GetCount(); ++i)
        numbers << int(array->GetElement(i)->AsReference()->GetRefObjNum());
    return numbers;
}

// Writes an order tree as one line: a group as its object number, a label as its name in quotes,
// children in brackets. Group 20 holding 21 and 22, followed by 23, reads "20[21 22] 23".
QString Describe(const QList<OptionalContentOrderItem>& items) {
    QStringList parts;
    for (const OptionalContentOrderItem& item : items) {
        // Object number 0 marks an item that is a label and not a group; one without a name shows
        // as ''.
        QString s = item.objNum ? QString::number(item.objNum) : "'" + item.name + "'";
        if (!item.children.isEmpty())
            s += "[" + Describe(item.children) + "]";
        parts << s;
    }
    return parts.join(' ');
}

}  // namespace

// Most tests open a document of their own from LayeredObjects(), some after replacing or adding
// objects, then build the model on it and check the model, the saved dictionaries or both. The
// models are locals that point into the document, so they are gone before cleanup() closes it.
class TestOptionalContent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loadReadsTheModel();
    void usageStates_data();
    void usageStates();
    void visibility_data();
    void visibility();
    void groupSave();
    void usageApplications();
    void orderTrees_data();
    void orderTrees();
    void orderWithLabelsSurvivesRoundTrips();
    void removeGroups();
    void inlineConfigurationsStayValid();
    void printAndExportStates();
    void membership_data();
    void membership();
    void documentWithoutLayers();

private:
    CPDF_Document* Open(const QMap<int, QByteArray>& objects);
    QTemporaryDir dir_;
    // Handles of the documents opened by the running test; the last one belongs to the latest call
    // of Open.
    QList<FPDF_DOCUMENT> open_;
    // Numbers the files f0.pdf, f1.pdf and so on, so no document is written over one that may
    // still be open.
    int files_ = 0;
};

void TestOptionalContent::initTestCase() {
    FPDF_InitLibrary();
    QVERIFY(dir_.isValid());
}

// Qt Test calls this after each test and each data row, failed ones included, so the tests do not
// close their documents themselves.
void TestOptionalContent::cleanup() {
    for (FPDF_DOCUMENT d : open_)
        FPDF_CloseDocument(d);
    open_.clear();
}

// The map goes from object number to object text. Returns null when the file cannot be written or
// loaded; otherwise the document belongs to open_ and the caller must not close it.
CPDF_Document* TestOptionalContent::Open(const QMap<int, QByteArray>& objects) {
    const QString path = dir_.filePath(QString("f%1.pdf").arg(files_++));
    if (!WriteObjectsPdf(path, objects))
        return nullptr;
    FPDF_DOCUMENT d = FPDF_LoadDocument(path.toUtf8().constData(), nullptr);
    if (!d)
        return nullptr;
    open_ << d;
    return CPDFDocumentFromFPDFDocument(d);
}

void TestOptionalContent::loadReadsTheModel() {
    CPDF_Document* doc = Open(LayeredObjects());
    QVERIFY(doc);
    OptionalContentProperties props(doc);
    // The missing object and the string in "OCGs" are skipped, the others keep their order.
    QCOMPARE(props.GetGroupNumbers(), (QList<int>{20, 21, 22, 23}));
    QCOMPARE(props.GetGroups()[2].GetName(), QString::fromUtf8("Blå ☺"));
    // Intents come out as a list in each case: one name, another name, two names, and an empty
    // list for group 23, whose "Intent" array has no entries.
    QCOMPARE(props.GetGroups()[0].GetIntents(), QStringList{"View"});
    QCOMPARE(props.GetGroups()[1].GetIntents(), QStringList{"Design"});
    QCOMPARE(props.GetGroups()[2].GetIntents(), (QStringList{"View", "Design"}));
    QCOMPARE(props.GetGroups()[3].GetIntents(), QStringList());
    QVERIFY(!props.FindGroup(999));
    QCOMPARE(props.FindGroup(21)->GetName(), QString("Green"));
    // Loading may leave the model marked as modified, but then group 23 must be marked as well.
    QVERIFY(!props.IsModified() || props.FindGroup(23)->IsModified());

    OptionalContentConfiguration& d = props.GetDefaultConfiguration();
    QCOMPARE(d.GetName(), QString("Default"));
    // A configuration read without a creator keeps it empty; one made anew starts with the
    // product's name, as usageApplications shows.
    QCOMPARE(d.GetCreator(), QString());
    QCOMPARE(d.GetBaseState(), QString("ON"));
    QCOMPARE(d.GetGroupsOff(), QList<int>{22});
    QCOMPARE(d.GetListMode(), QString("VisiblePages"));
    // The "AS" entry given by reference is not read.
    QCOMPARE(d.GetUsageApplications().size(), 1);
    // Event 2 is the one written as "Print" in usageApplications.
    QCOMPARE(d.GetUsageApplications()[0].GetEvent(), 2);
    QCOMPARE(d.GetUsageApplications()[0].GetCategories(), int(OptionalContentUtils::Print));
    // A group may stand in the tree more than once: 21 and 22 are children of 20 and appear again
    // under the label, there with 22 nested in 21.
    QCOMPARE(Describe(d.GetOrder()), QString("20[21 22] 23 'Label'[21[22]]"));

    // The default configuration is not part of this list; the two here are the additional ones.
    QCOMPARE(props.GetConfigurations().size(), 2);
    const OptionalContentConfiguration& alt = props.GetConfigurations()[0];
    QCOMPARE(alt.GetBaseState(), QString("OFF"));
    // A group listed twice stays listed twice.
    QCOMPARE(alt.GetGroupsOn(), (QList<int>{20, 20}));
    QCOMPARE(alt.GetIntents(), QStringList{"View"});
    QCOMPARE(alt.GetListMode(), QString("AllPages"));
    // Categories are bits of one number, so an entry with two of them is compared with both joined
    // by |.
    QCOMPARE(alt.GetUsageApplications()[0].GetCategories(),
             int(OptionalContentUtils::View | OptionalContentUtils::Zoom));
    QCOMPARE(props.GetConfigurations()[1].GetName(), QString("Inline"));

    // Loading another document replaces everything.
    QMap<int, QByteArray> other = LayeredObjects();
    // Object 4 holds the layer properties; the new text leaves one group and an empty default
    // configuration. The first document is still open during the Load below, so anything left over
    // in the model would be its data.
    other[4] = "<< /OCGs [23 0 R] /D << >> >>";
    props.Load(Open(other));
    QCOMPARE(props.GetGroupNumbers(), QList<int>{23});
    QVERIFY(props.GetConfigurations().isEmpty());
    QVERIFY(props.GetDefaultConfiguration().GetOrder().isEmpty());
}

// The states are numbers: 0 for unset, 1 for OFF and 2 for ON. No row reads a view state of OFF,
// so each group counts as visible in the view.
void TestOptionalContent::usageStates_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("print");
    QTest::addColumn<int>("exportState");
    QTest::addColumn<bool>("visibleInView");
    QTest::newRow("print off, export on") << 20 << 0 << 1 << 2 << true;
    // A print subtype without a state counts as ON; a view state other than ON/OFF is unset.
    QTest::newRow("print subtype only") << 21 << 0 << 2 << 0 << true;
    QTest::newRow("export off") << 22 << 0 << 0 << 1 << true;
    QTest::newRow("no usage") << 23 << 0 << 0 << 0 << true;
}

void TestOptionalContent::usageStates() {
    QFETCH(int, group);
    CPDF_Document* doc = Open(LayeredObjects());
    OptionalContentProperties props(doc);
    // Group 23 has no usage in the file, and the pointer must be usable even so, with each state
    // unset.
    auto usage = props.FindGroup(group)->PeekUsage();
    QTEST(usage->GetViewState(), "view");
    QTEST(usage->GetPrintState(), "print");
    QTEST(usage->GetExportState(), "exportState");
    QTEST(usage->IsVisibleInView(), "visibleInView");
}

// The rows spell out the precedence. A view state of ON or OFF in the group's own usage decides
// first. After that, a base state of OFF needs the group in ON and not in OFF; with the base state
// ON, Unchanged or missing, the group shows unless it stands in OFF.
void TestOptionalContent::visibility_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("viewState");
    QTest::addColumn<bool>("visible");
    // The group under test is object 100; 101 is another group.
    QTest::newRow("ON, in neither") << QByteArray("<< /BaseState /ON >>") << QByteArray() << true;
    QTest::newRow("ON, in OFF") << QByteArray("<< /OFF [100 0 R] >>") << QByteArray() << false;
    QTest::newRow("OFF, in both") << QByteArray("<< /BaseState /OFF /ON [100 0 R] /OFF [100 0 R] >>")
                                  << QByteArray() << false;
    QTest::newRow("OFF, in neither") << QByteArray("<< /BaseState /OFF /ON [101 0 R] >>") << QByteArray() << false;
    QTest::newRow("OFF, in ON") << QByteArray("<< /BaseState /OFF /ON [100 0 R] >>") << QByteArray() << true;
    QTest::newRow("Unchanged, in neither") << QByteArray("<< /BaseState /Unchanged >>") << QByteArray() << true;
    // The configuration hides the group, yet its own view state wins.
    QTest::newRow("view ON beats OFF") << QByteArray("<< /OFF [100 0 R] >>") << QByteArray("ON") << true;
    QTest::newRow("view OFF beats ON") << QByteArray("<< /BaseState /OFF /ON [100 0 R] >>") << QByteArray("OFF")
                                       << false;
}

void TestOptionalContent::visibility() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, viewState);
    QMap<int, QByteArray> objects = LayeredObjects();
    // The usage is written only when the row names a view state, so the other rows test the
    // configuration's lists alone.
    objects[100] = "<< /Type /OCG /Name (G)" +
                   (viewState.isEmpty() ? QByteArray() : " /Usage << /View << /ViewState /" + viewState + " >> >>") +
                   " >>";
    objects[101] = "<< /Type /OCG /Name (H) >>";
    CPDF_Document* doc = Open(objects);
    auto dict = Parse(doc, config);
    // The configuration is built straight on the parsed dictionary, without the document's own
    // layer properties, so the fixture's default configuration has no say in the result.
    OptionalContentConfiguration configuration(dict->AsDictionary());
    OptionalContentGroup group(doc->GetIndirectObject(100)->AsDictionary());
    QTEST(configuration.IsGroupVisible(group), "visible");
}

void TestOptionalContent::groupSave() {
    CPDF_Document* doc = Open(LayeredObjects());
    // A new group: Type, Name and Intent, no usage.
    OptionalContentGroup fresh;
    // A group has the number 0 until it is saved. Saving without a document fails; saving into one
    // adds the dictionary as an object with a number of its own.
    QCOMPARE(fresh.GetObjNum(), 0);
    QVERIFY(!fresh.Save(nullptr));
    fresh.SetName("New");
    QVERIFY(fresh.Save(doc));
    QVERIFY(fresh.GetObjNum() > 0);
    const CPDF_Dictionary* d = fresh.Dictionary();
    QCOMPARE(QByteArray(d->GetNameBy("Type").c_str()), QByteArray("OCG"));
    QCOMPARE(QByteArray(d->GetStringBy("Name").c_str()), QByteArray("New"));
    QCOMPARE(QByteArray(d->GetNameBy("Intent").c_str()), QByteArray("View"));
    // A new group on which no usage was set gets no "Usage" entry at all, unlike the read group
    // below.
    QVERIFY(!d->GetElement("Usage"));

    // A read group without usage gains the product's creator; an empty Intent array stays.
    OptionalContentProperties props(doc);
    OptionalContentGroup* black = props.FindGroup(23);
    black->SetName("Black");
    QVERIFY(black->Save(doc));
    const CPDF_Dictionary* info = black->Dictionary()->GetDictBy("Usage")->GetDictBy("CreatorInfo");
    QVERIFY(info);
    QCOMPARE(QByteArray(info->GetStringBy("Creator").c_str()), QByteArray("Pardeel"));
    // The type is checked as well as the length, because a missing "Subtype" would also read as a
    // name of length 0.
    QVERIFY(info->GetElement("Subtype")->IsName());
    QCOMPARE(info->GetNameBy("Subtype").GetLength(), 0);
    QVERIFY(black->Dictionary()->GetArrayBy("Intent"));
    // The array had no entries when it was read, and saving must not fill in "View" as it does for
    // a new group.
    QCOMPARE(black->Dictionary()->GetArrayBy("Intent")->GetCount(), 0);

    // A print subtype keeps the state ON even when the state is cleared.
    OptionalContentUsage* green = props.FindGroup(21)->GetUsage();
    // Group 21 has a print subtype, so clearing the state to 0 reads back as 2, ON. An explicit 1,
    // OFF, is kept.
    green->SetPrintState(0);
    QCOMPARE(green->GetPrintState(), 2);
    green->SetPrintState(1);
    QCOMPARE(green->GetPrintState(), 1);

    // The zoom limit read as missing and the empty user name are written back.
    OptionalContentGroup* blue = props.FindGroup(22);
    // The file gives no upper zoom limit, and the model reads 999999 in its place.
    QCOMPARE(*blue->PeekUsage()->GetZoomMax(), 999999.0);
    // An empty user name counts as one name, not as none.
    QCOMPARE(blue->PeekUsage()->GetUserNames(), QStringList{QString()});
    blue->GetUsage()->GetDictionary();
    blue->SetName(QString::fromUtf8("Blå ☺"));
    QVERIFY(blue->Save(doc));
    const CPDF_Dictionary* usage = blue->Dictionary()->GetDictBy("Usage");
    QCOMPARE(usage->GetDictBy("Zoom")->GetNumberBy("max"), 999999.0f);
    // The entry must exist as a string and be empty; the length alone would be 0 for a missing
    // entry too.
    QVERIFY(usage->GetDictBy("User")->GetElementValue("Name")->IsString());
    QCOMPARE(usage->GetDictBy("User")->GetStringBy("Name").GetLength(), 0);
    // Outside PDFDocEncoding: UTF-16BE with a byte-order mark, read back unchanged.
    const CFX_ByteString raw = blue->Dictionary()->GetStringBy("Name");
    QCOMPARE(raw.GetAt(0), uint8_t(0xFE));
    QCOMPARE(raw.GetAt(1), uint8_t(0xFF));
    // A fresh group is built on the saved dictionary, so the name comes from the written bytes and
    // not from the model that wrote them.
    QCOMPARE(OptionalContentGroup(const_cast<CPDF_Dictionary*>(blue->Dictionary())).GetName(),
             QString::fromUtf8("Blå ☺"));

    // A group copied shares its usage model.
    OptionalContentGroup copy = *props.FindGroup(20);
    // The change is made through the copy and seen through the original, so copying a group does
    // not shield its usage from edits.
    copy.GetUsage()->SetExportState(1);
    QCOMPARE(props.FindGroup(20)->PeekUsage()->GetExportState(), 1);
}

void TestOptionalContent::usageApplications() {
    CPDF_Document* doc = Open(LayeredObjects());
    OptionalContentConfiguration config;
    // A configuration that was not read from a file starts with the product's name and version as
    // its creator.
    QCOMPARE(config.GetCreator(), QString("Pardeel 5.9.86"));
    QVERIFY(!config.Save(nullptr));
    const int viewZoom = OptionalContentUtils::View | OptionalContentUtils::Zoom;
    // The arguments are group, categories and event. The first two calls agree in categories and
    // event and share one entry with two groups; the third differs and opens a second entry.
    config.AddGroupToUsageApplication(20, viewZoom, 1);
    config.AddGroupToUsageApplication(21, viewZoom, 1);
    config.AddGroupToUsageApplication(22, OptionalContentUtils::Print, 2);
    QCOMPARE(config.GetUsageApplications().size(), 2);
    QCOMPARE(config.GetUsageApplications()[0].GetGroupCount(), 2);
    QVERIFY(config.IsModified());
    QVERIFY(config.Save(doc));
    // A successful save clears the modified mark.
    QVERIFY(!config.IsModified());
    const CPDF_Array* as = config.GetDictionary()->GetArrayBy("AS");
    QCOMPARE(as->GetCount(), 2);
    // Categories in the written order Print, Export, Zoom, User, Language, View.
    const CPDF_Array* categories = as->GetDictAt(0)->GetArrayBy("Category");
    // The categories were joined as View | Zoom but are written as Zoom, then View: the fixed
    // order decides, not the order in which they were set.
    QCOMPARE(categories->GetCount(), 2);
    QCOMPARE(QByteArray(categories->GetStringAt(0).c_str()), QByteArray("Zoom"));
    QCOMPARE(QByteArray(categories->GetStringAt(1).c_str()), QByteArray("View"));
    QCOMPARE(QByteArray(as->GetDictAt(1)->GetNameBy("Event").c_str()), QByteArray("Print"));
    // The configuration's written "ListMode" and "BaseState" stay away while they are empty.
    QVERIFY(!config.GetDictionary()->GetElement("ListMode"));

    // With every entry emptied, "AS" goes.
    config.RemoveGroupFromUsageApplications(20, 1);
    config.RemoveGroupFromUsageApplications(21, 1);
    config.RemoveGroupFromUsageApplications(22, 2);
    QVERIFY(config.IsModified());
    QVERIFY(config.Save(doc));
    QVERIFY(!config.GetDictionary()->GetElement("AS"));

    // A configuration read without "ListMode" writes "AllPages".
    auto read = Parse(doc, "<< /Name (R) /ON [20 0 R] >>");
    OptionalContentConfiguration fromFile(read->AsDictionary());
    // Group 20 moves from one list to the other. It was the single entry of "ON", and that key is
    // gone after the save.
    fromFile.SetGroupsOff({20});
    QVERIFY(fromFile.Save(doc));
    // The save writes into the dictionary the configuration was read from, so "read" must stay
    // alive and shows the result directly.
    QCOMPARE(QByteArray(read->AsDictionary()->GetNameBy("ListMode").c_str()), QByteArray("AllPages"));
    QCOMPARE(Numbers(read->AsDictionary()->GetArrayBy("OFF")), QList<int>{20});
    QVERIFY(!read->AsDictionary()->GetElement("ON"));
}

// The last column is the number of warnings the parser of the order array must give for the row.
void TestOptionalContent::orderTrees_data() {
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("warnings");
    QTest::newRow("nested after a group") << QByteArray("[20 0 R [21 0 R 22 0 R] 23 0 R]") << "20[21 22] 23" << 0;
    // With no group before it, the nested array has no parent and hangs under a label without a
    // name.
    QTest::newRow("nested first") << QByteArray("[[21 0 R 22 0 R]]") << "''[21 22]" << 0;
    // "Top" stands directly in the order array and does not lead a nested one, so it is skipped
    // with a warning. "Inner" leads its array, which therefore becomes an item of its own beside
    // 20 and not a child of it.
    QTest::newRow("labelled") << QByteArray("[(Top) 20 0 R [(Inner) 21 0 R]]") << "20 'Inner'[21]" << 1;
    // The label leads the nested array and becomes the parent of 20, while [21 0 R] follows 20 and
    // becomes its child.
    QTest::newRow("labelled array") << QByteArray("[[(Top) 20 0 R [21 0 R]]]") << "'Top'[20[21]]" << 0;
    // Four of the six entries are dropped, with three warnings.
    QTest::newRow("stray values") << QByteArray("[20 0 R 5 /N true 21 0 R 98 0 R]") << "20 21" << 3;
}

void TestOptionalContent::orderTrees() {
    QFETCH(QByteArray, order);
    QFETCH(int, warnings);
    CPDF_Document* doc = Open(LayeredObjects());
    // Each call covers one message. Qt Test also fails the row when an announced message does not
    // come, so the count has to be exact.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown item in order array, skipping"));
    auto dict = Parse(doc, "<< /Order " + order + " >>");
    OptionalContentConfiguration config(dict->AsDictionary());
    QTEST(Describe(config.GetOrder()), "tree");
}

void TestOptionalContent::orderWithLabelsSurvivesRoundTrips() {
    CPDF_Document* doc = Open(LayeredObjects());
    OptionalContentProperties props(doc);
    const QString before = Describe(props.GetDefaultConfiguration().GetOrder());
    // The second round reads what the first one wrote, so a tree that gains or loses a level on
    // each save would show here.
    for (int round = 0; round < 2; ++round) {
        // The reference is taken anew in each round, since Load replaces the model's contents.
        OptionalContentConfiguration& d = props.GetDefaultConfiguration();
        d.SetOrder(d.GetOrder());
        props.Save();
        props.Load(doc);
        QCOMPARE(Describe(props.GetDefaultConfiguration().GetOrder()), before);
    }
    // The label leads its own array.
    const CPDF_Array* order = doc->GetIndirectObject(30)->AsDictionary()->GetArrayBy("Order");
    // The labelled array is the last entry of the fixture's order, so it is found from the end,
    // whatever stands before it.
    const CPDF_Array* labelled = order->GetArrayAt(order->GetCount() - 1);
    QVERIFY(labelled && labelled->GetElement(0)->IsString());
    QCOMPARE(QByteArray(labelled->GetStringAt(0).c_str()), QByteArray("Label"));
    // An unlisted item at the top level is left out.
    QList<OptionalContentOrderItem> items = props.GetDefaultConfiguration().GetOrder();
    // The first item is group 20 with its children 21 and 22, and the whole branch goes with it.
    // The other places of 21 and 22, under the label, are untouched.
    items[0].listed = false;
    props.GetDefaultConfiguration().SetOrder(items);
    props.Save();
    props.Load(doc);
    QCOMPARE(Describe(props.GetDefaultConfiguration().GetOrder()), QString("23 'Label'[21[22]]"));
}

void TestOptionalContent::removeGroups() {
    CPDF_Document* doc = Open(LayeredObjects());
    OptionalContentProperties props(doc);
    // 22 stands in OFF, in "Order" at two depths and in the additional configuration's "AS".
    props.GetDefaultConfiguration().AddGroupToUsageApplication(22, OptionalContentUtils::Print, 2);
    props.RemoveGroup(22);
    QVERIFY(props.IsModified());
    QCOMPARE(props.GetGroupNumbers(), (QList<int>{20, 21, 23}));
    // The tree was "20[21 22] 23 'Label'[21[22]]"; both places of 22 are gone, and their parents
    // stay.
    QCOMPARE(Describe(props.GetDefaultConfiguration().GetOrder()), QString("20[21] 23 'Label'[21]"));
    QVERIFY(props.GetDefaultConfiguration().GetGroupsOff().isEmpty());
    QVERIFY(!props.GetConfigurations()[0].GetUsageApplications()[0].ContainsGroup(22));
    props.Save();
    CPDF_Dictionary* ocp = doc->GetRoot()->GetDictBy("OCProperties");
    QCOMPARE(Numbers(ocp->GetArrayBy("OCGs")), (QList<int>{20, 21, 23}));
    // Group 22 was the single entry of "OFF", and an emptied list loses its key.
    QVERIFY(!doc->GetIndirectObject(30)->AsDictionary()->GetElement("OFF"));
    // The group's dictionary stays in the file.
    QVERIFY(doc->GetIndirectObject(22));

    for (int n : props.GetGroupNumbers())
        props.RemoveGroup(n);
    // With the last group gone, saving takes the layer properties out of the catalog. The default
    // configuration starts afresh: it has no dictionary and carries the creator of a new one.
    props.Save();
    QVERIFY(!doc->GetRoot()->GetElement("OCProperties"));
    QVERIFY(!props.GetDefaultConfiguration().GetDictionary());
    QCOMPARE(props.GetDefaultConfiguration().GetCreator(), QString("Pardeel 5.9.86"));
    QVERIFY(props.GetConfigurations().isEmpty());
}

void TestOptionalContent::inlineConfigurationsStayValid() {
    CPDF_Document* doc = Open(LayeredObjects());
    OptionalContentProperties props(doc);
    // The second configuration is written directly inside the "Configs" array and is not an object
    // of its own. Changing it makes the save rewrite it there.
    props.GetConfigurations()[1].SetGroupsOff({23});
    props.Save();
    const CPDF_Array* configs = doc->GetRoot()->GetDictBy("OCProperties")->GetArrayBy("Configs");
    QCOMPARE(configs->GetCount(), 2);
    // The first configuration was a reference to object 31 and must stay one.
    QCOMPARE(configs->GetElement(0)->AsReference()->GetRefObjNum(), FX_DWORD(31));
    const CPDF_Dictionary* inlined = configs->GetDictAt(1);
    // GetDictAt also follows references, so the object number 0 is what proves that the dictionary
    // still stands in the array itself.
    QVERIFY(inlined && inlined->GetObjNum() == 0);
    QCOMPARE(QByteArray(inlined->GetStringBy("Name").c_str()), QByteArray("Inline"));
    // The call named 23 alone, yet 21 is listed too: setting groups OFF adds to the list and does
    // not replace it.
    QCOMPARE(Numbers(inlined->GetArrayBy("OFF")), (QList<int>{21, 23}));
    // The model still points at the moved dictionary.
    QCOMPARE(props.GetConfigurations()[1].GetDictionary(), inlined);
    // Nothing changed in the first: written back as it was.
    QCOMPARE(Numbers(doc->GetIndirectObject(31)->AsDictionary()->GetArrayBy("ON")), (QList<int>{20, 20}));
}

void TestOptionalContent::printAndExportStates() {
    CPDF_Document* doc = Open(LayeredObjects());
    FPDF_FORMFILLINFO info;
    // The structure is zeroed, so each callback is null, and just the version is filled in.
    memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(open_.last(), &info);
    // The context comes from the form handle, so states set on it are also what
    // IsGroupVisibleOnPage answers from below.
    CPDF_OCContext* context = SharedOptionalContentContext(form);
    QVERIFY(context);
    OptionalContentProperties props(doc);
    // The view's states before any change; group 22 is hidden because the default configuration
    // lists it in OFF.
    const QMap<int, bool> initial = props.GetStates(context);
    QCOMPARE(initial, (QMap<int, bool>{{20, true}, {21, true}, {22, false}, {23, true}}));

    props.ApplyPrintStates(context);
    // Print OFF hides, a subtype alone shows, no print entry keeps the view's state.
    QCOMPARE(props.GetStates(context), (QMap<int, bool>{{20, false}, {21, true}, {22, false}, {23, true}}));
    // The view's states are put back first, so the export states are applied to them and not to
    // the print result.
    props.ApplyStates(context, initial);
    QCOMPARE(props.GetStates(context), initial);

    props.ApplyExportStates(context);
    // Group 20 has the export state ON and 22 has OFF; 21 and 23 have none and keep the view's
    // state. The outcome equals the view's states.
    QCOMPARE(props.GetStates(context), (QMap<int, bool>{{20, true}, {21, true}, {22, false}, {23, true}}));
    // ApplyStates left a state set for the groups. Clearing them lets the check after the block
    // tell "nothing set" from "set to the same values".
    context->ClearOCGStates();
    {
        // Inside the block group 20 is hidden, as with the print states above. Leaving the block
        // ends the object, which puts back what was there before.
        ScopedLayerStates states(doc, context, 2);
        QCOMPARE(props.GetStates(context).value(20), false);
    }
    // The view's states are back exactly: nothing set.
    QVERIFY(context->GetStates().empty());

    FPDF_PAGE page = FPDF_LoadPage(open_.last(), 0);
    CPDF_Page* enginePage = reinterpret_cast<CPDF_Page*>(page);
    QVERIFY(IsGroupVisibleOnPage(enginePage, form, 20));
    QVERIFY(!IsGroupVisibleOnPage(enginePage, form, 22));
    // A number that belongs to no group counts as visible.
    QVERIFY(IsGroupVisibleOnPage(enginePage, form, 12345));
    // The page is closed before the form environment, and both before cleanup() closes the
    // document they depend on.
    FPDF_ClosePage(page);
    FPDFDOC_ExitFormFillEnvironment(form);
}

void TestOptionalContent::membership_data() {
    QTest::addColumn<QByteArray>("ocmd");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("unset");
    QTest::addColumn<QString>("expression");
    // "OCGs" may be a single reference or an array; both give a list.
    QTest::newRow("one group") << QByteArray("<< /Type /OCMD /OCGs 20 0 R >>") << QList<int>{20} << "" << true << "";
    QTest::newRow("AllOn") << QByteArray("<< /Type /OCMD /OCGs [20 0 R] /P /AllOn >>") << QList<int>{20} << "AllOn"
                           << false << "";
    // There is no "P" here either, yet the policy does not count as unset when the membership has
    // an expression and no groups.
    QTest::newRow("expression") << QByteArray("<< /Type /OCMD /VE [/Or 20 0 R [/Not 21 0 R]] >>") << QList<int>{}
                                << "" << false << "Or{20}(Not{21})";
    // The number 7 and the reference to object 99 are dropped, the order of the rest stays, and a
    // missing "Type" does no harm.
    QTest::newRow("skips non-groups") << QByteArray("<< /OCGs [20 0 R 7 99 0 R 22 0 R] >>") << QList<int>{20, 22}
                                      << "" << true << "";
}

void TestOptionalContent::membership() {
    QFETCH(QByteArray, ocmd);
    CPDF_Document* doc = Open(LayeredObjects());
    auto dict = Parse(doc, ocmd);
    OptionalContentMembership m(dict->AsDictionary());
    QTEST(m.GetGroups(), "groups");
    QTEST(m.GetPolicy(), "policy");
    QTEST(m.IsPolicyUnset(), "unset");
    // The lambda calls itself for the nested expressions, which needs the named std::function.
    std::function<QString(const OptionalContentVisibilityExpression&)> describe =
        [&](const OptionalContentVisibilityExpression& e) {
            // The groups are sorted so that the text does not depend on the order in which the
            // container yields them.
            QList<int> groups = e.GetGroups().values();
            std::sort(groups.begin(), groups.end());
            QStringList numbers;
            for (int g : groups)
                numbers << QString::number(g);
            // An expression without an operator shows as "?". Nested ones follow in parentheses,
            // so [/Or 20 0 R [/Not 21 0 R]] reads "Or{20}(Not{21})".
            QString s = e.GetOperator().value_or("?") + "{" + numbers.join(',') + "}";
            for (const auto& sub : e.GetSubExpressions())
                s += "(" + describe(sub) + ")";
            return s;
        };
    // Without an expression the result is an empty string, which the other rows expect.
    QTEST(m.GetVisibilityExpression() ? describe(*m.GetVisibilityExpression()) : QString(), "expression");
}

void TestOptionalContent::documentWithoutLayers() {
    QMap<int, QByteArray> objects = LayeredObjects();
    // Object 1 is the catalog, written here without "OCProperties"; the layer objects stay in the
    // file, but the catalog no longer leads to them.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>";
    CPDF_Document* doc = Open(objects);
    OptionalContentProperties props(doc);
    QVERIFY(props.GetGroups().empty());
    // Saving a model without groups must neither create the layer properties nor touch the
    // catalog's page mode.
    props.Save();
    QVERIFY(!doc->GetRoot()->GetElement("OCProperties"));
    QCOMPARE(QByteArray(doc->GetRoot()->GetNameBy("PageMode").c_str()), QByteArray("UseNone"));
    // Without a document nothing is written.
    OptionalContentProperties empty;
    // A model that was never loaded has no document, and saving it must simply return.
    empty.Save();
    QVERIFY(!empty.GetDocument());
}

QTEST_GUILESS_MAIN(TestOptionalContent)
#include "tst_optionalcontent.moc"
