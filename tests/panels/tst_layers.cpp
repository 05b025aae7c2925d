// The Layers panel on the real controller: the tree from the Order, view visibility in renders,
// and the structure, default-state and usage edits as qpdf reads them from the saved file.
#include <QComboBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "panels/layerform.h"
#include "panels/thumbnailpages.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/panels/tabsavecheck.h"
#include "tests/pdfbytes.h"
#include "tests/support/modalhelpers.h"

namespace {

// One page with a square of its own colour in each of the layers A (red), B (green), C (blue)
// and D (black); `order` and `extra` go into the default configuration.
QByteArray LayersPdf(const QByteArray& order, const QByteArray& extra = QByteArray()) {
    // Each square is 50 points wide and enclosed in marked content tied to one layer. Together
    // they fill the 200 x 50 page from edge to edge, so a hidden layer leaves a white gap at a
    // known place.
    const QByteArray content =
        "/OC /A BDC 1 0 0 rg 0 0 50 50 re f EMC /OC /B BDC 0 1 0 rg 50 0 50 50 re f EMC "
        "/OC /C BDC 0 0 1 rg 100 0 50 50 re f EMC /OC /D BDC 0 0 0 rg 150 0 50 50 re f EMC";
    // Objects are numbered from 1 in list order: catalog 1, page tree 2, page 3, contents 4, and
    // the layers A to D are 5 to 8. The tests use these numbers as keys for visibility, so a new
    // object may only go at the end. The empty OFF array makes all layers visible by default.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R 8 0 R] /D << /Order " + order +
            " /OFF [] " + extra + " >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 50] /Resources << /Properties << /A 5 0 R /B 6 0 R "
        "/C 7 0 R /D 8 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /OCG /Name (A) >>",
        "<< /Type /OCG /Name (B) >>",
        "<< /Type /OCG /Name (C) >>",
        "<< /Type /OCG /Name (D) >>",
    };
    return PdfFromObjects(objects);
}

using LayerStates = QMap<int, bool>;

// The four squares' visibility in an image of the page: A, B, C, D.
QString Squares(const QImage& image) {
    QString out;
    // Samples the middle of each square: at a width of 200, x is 25, 75, 125 and 175. A smaller
    // render works as well because the position scales with the width.
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(image.width() * (2 * i + 1) / 8, image.height() / 2);
        // White paper means the layer is hidden. All three channels must be above 200, so pure red
        // or green still counts as a square, and slight colour changes in rendering do no harm.
        out += (c.red() > 200 && c.green() > 200 && c.blue() > 200) ? '-' : QChar('A' + i);
    }
    return out;
}

// The objects of a file as qpdf's JSON shows them.
class QpdfJson {
public:
    explicit QpdfJson(const QString& path) {
        // The saved file is read by an outside tool, so an error that the application's own writer
        // and reader share cannot hide itself.
        const QJsonDocument json = QJsonDocument::fromJson(RunTool("qpdf", {"--json", "--json-key=qpdf", path}).toUtf8());
        // qpdf puts a header in element 0 and the objects in element 1. If the tool's output
        // cannot be parsed, this ends up as an empty object, and the tests fail on empty names
        // instead of crashing.
        objects_ = json.object().value("qpdf").toArray().at(1).toObject();
    }
    QJsonValue Resolve(const QJsonValue& value) const {
        // An indirect reference is a string such as "5 0 R" and is looked up as "obj:5 0 R". Any
        // value that is not a string converts to an empty one and is returned unchanged, so
        // callers can pass direct and indirect values alike.
        const QString text = value.toString();
        if (text.endsWith(" R"))
            return objects_.value("obj:" + text).toObject().value("value");
        return value;
    }
    QJsonObject Catalog() const {
        return Resolve(objects_.value("trailer").toObject().value("value").toObject().value("/Root")).toObject();
    }
    // A missing key gives an empty object, so calls can be chained down a path without checking
    // each step.
    QJsonObject Dict(const QJsonObject& parent, const QString& key) const {
        return Resolve(parent.value(key)).toObject();
    }
    // Names of the groups an array of references lists, nested arrays as "[...]".
    QString Names(const QJsonValue& value) const {
        QStringList parts;
        // Both the array itself and its elements may be references, so each is resolved. The Order
        // [5 0 R [6 0 R [7 0 R]] 8 0 R] becomes "A [B [C]] D".
        for (const QJsonValue& element : Resolve(value).toArray()) {
            const QJsonValue resolved = Resolve(element);
            if (resolved.isArray())
                parts << "[" + Names(resolved) + "]";
            else
                parts << resolved.toObject().value("/Name").toString().mid(2);  // "u:" prefix
        }
        return parts.join(' ');
    }

private:
    QJsonObject objects_;
};

// Writes each top-level item as one string with its children in brackets: A containing B
// containing C becomes "A(B(C))". Structure and order can then be compared in one step.
QStringList TreeText(QTreeWidget* tree) {
    QStringList out;
    // A std::function with a name is needed because the lambda calls itself for the children; it
    // captures by reference so that it sees the finished object.
    std::function<QString(QTreeWidgetItem*)> node = [&](QTreeWidgetItem* item) {
        QString text = item->text(0);
        if (item->childCount()) {
            QStringList kids;
            for (int i = 0; i < item->childCount(); ++i)
                kids << node(item->child(i));
            text += "(" + kids.join(',') + ")";
        }
        return text;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << node(tree->topLevelItem(i));
    return out;
}

// Searches all depths, as layers may be nested, and wants the exact text: " Alpha " is not found
// as "Alpha". The result is null when there is no match, and the pointer is valid only until the
// tree drops the item.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& name) {
    const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Has to be called before the click that opens the question, because the click does not return
// until the box is closed. It answers a single box, so each question needs its own call.
void AnswerYes() {
    AnswerNextModal([](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->button(QMessageBox::Yes)->click();
    });
}

}  // namespace

class TestLayers : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<QTabPage> tab_;
    // Declared after tab_, and so destroyed before it; the panels are built on a plain pointer to
    // the tab.
    std::unique_ptr<DocumentPanels> panels_;

    layerForm* Open(const QString& path) {
        // The old panels go before the next line replaces the tab they point to. Panel and item
        // pointers from an earlier Open() are invalid from here on.
        panels_.reset();
        tab_ = std::make_unique<QTabPage>(nullptr, false, false, 72);
        tab_->resize(900, 700);
        // A failed open is reported as null, which the tests check first. No panels exist in that
        // case.
        if (tab_->OpenFile(path, QString()) != 0)
            return nullptr;
        panels_ = std::make_unique<DocumentPanels>(tab_.get(), true);
        return panels_->Layers();
    }
    // A tab with its panels whose layers panel is not made yet, as a document opens.
    void OpenWithoutLayersPanel(const QString& path) {
        panels_.reset();
        tab_ = std::make_unique<QTabPage>(nullptr, false, false, 72);
        tab_->resize(900, 700);
        // QCOMPARE leaves only this helper when it fails, and it can be used here because the
        // function returns void. Open() has to return a pointer and therefore reports the failure
        // through its result.
        QCOMPARE(tab_->OpenFile(path, QString()), 0);
        panels_ = std::make_unique<DocumentPanels>(tab_.get(), true);
    }
    // An existing file of the same name is overwritten, which lets data rows share one name. The
    // file is closed by its destructor on return, before the tab opens it.
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // Shows what the open document displays now, including view changes that were never saved. The
    // saved state is checked separately, through the file.
    QString ViewSquares() {
        QImage image;
        ThumbnailPages::RenderThumbnail(tab_->Document(), image, 0, 200);
        return Squares(image);
    }
    // Gives the path of the saved file, or an empty string when saving or its checks fail, so the
    // tests look at that before reading the file.
    QString SaveAs(const QString& name) { return SaveTabChecked(tab_.get(), dir_.filePath(name)); }

private slots:
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        // Set to a fixed value so that a preference left on the machine cannot decide which layers
        // start visible. Tests that need another value put 0 back straight after opening.
        GlobalSettings::Instance()->SetValue("LayerDefaultVisibility", 0);
    }
    void cleanupTestCase() {
        panels_.reset();
        tab_.reset();
    }

    void treeFromOrder_data() {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QStringList>("tree");
        // An array that follows a group holds the children of that group, so C lies under B and B
        // under A, while D is back at the top.
        QTest::newRow("nested") << QByteArray("[5 0 R [6 0 R [7 0 R]] 8 0 R]") << QStringList{"A(B(C))", "D"};
        // The tree follows the Order even where it runs against the object numbers and names.
        QTest::newRow("flat") << QByteArray("[8 0 R 7 0 R 6 0 R 5 0 R]") << QStringList{"D", "C", "B", "A"};
        // A labelled sub-array is not shown: its groups follow at the top level.
        QTest::newRow("label") << QByteArray("[5 0 R 6 0 R [(Label) 7 0 R 8 0 R]]") << QStringList{"A", "B", "C", "D"};
        // Groups that the Order leaves out are still listed, in the sequence of the OCGs array, so
        // a layer cannot become unreachable.
        QTest::newRow("no order") << QByteArray("[]") << QStringList{"A", "B", "C", "D"};
    }
    void treeFromOrder() {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, tree);
        layerForm* panel = Open(Write("order.pdf", LayersPdf(order)));
        QVERIFY(panel);
        QCOMPARE(TreeText(panel->List()), tree);
        // "<None>" plus four layers. Nested layers count too, as the combo is flat whatever the
        // shape of the tree.
        QCOMPARE(panel->DefaultLayerCombo()->count(), 5);
        QCOMPARE(panel->DefaultLayerCombo()->itemText(0), QStringLiteral("<None>"));
        QVERIFY(!tab_->Document()->IsModifiedFlag());  // loading writes nothing
    }

    void noLayers() {
        const QString path = dir_.filePath("plain.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(1)));
        layerForm* panel = Open(path);
        QVERIFY(panel && panel->IsEmpty());
        QCOMPARE(panel->List()->topLevelItemCount(), 0);
        // Creating a layer is the one action that makes sense without any; the buttons in the loop
        // need at least one layer to work on.
        QVERIFY(panel->Button("pushButton_createNewLayer")->isEnabled());
        for (const char* name : {"pushButton_deleteAll", "pushButton_showAll", "pushButton_hideAll",
                                 "pushButton_sortLayers", "pushButton_resetToDefault"})
            QVERIFY2(!panel->Button(name)->isEnabled(), name);
        QCOMPARE(panel->DefaultLayerCombo()->count(), 1);

        // The first layer made here writes the properties with the group in OCGs and Order.
        AnswerNextModal([](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            // One character more than the limit, so this finds a limit that is off by one.
            dialog->setTextValue(QString(31, 'N'));  // cut to 30
            dialog->accept();
        });
        panel->Button("pushButton_createNewLayer")->click();
        QCOMPARE(TreeText(panel->List()), QStringList{QString(30, 'N')});
        const QString out = SaveAs("first-layer.pdf");
        QVERIFY(!out.isEmpty());
        QpdfJson json(out);
        const QJsonObject properties = json.Dict(json.Catalog(), "/OCProperties");
        QCOMPARE(json.Names(properties.value("/OCGs")), QString(30, 'N'));
        QCOMPARE(json.Names(json.Dict(properties, "/D").value("/Order")), QString(30, 'N'));
    }

    void visibilityInTheView() {
        layerForm* panel = Open(Write("view.pdf", LayersPdf("[5 0 R [6 0 R [7 0 R]] 8 0 R]")));
        QVERIFY(panel);
        QSignalSpy update(panel, &layerForm::updateLayer);
        QCOMPARE(ViewSquares(), QStringLiteral("ABCD"));
        QTreeWidgetItem* b = FindItem(panel->List(), "B");
        // Setting the state from code changes only the item. The call to itemClicked that follows
        // plays the user's click, and that is what carries the state over to the view and emits
        // updateLayer.
        b->setCheckState(0, Qt::Unchecked);
        panel->itemClicked(b, 0);
        QCOMPARE(update.count(), 1);
        QCOMPARE(ViewSquares(), QStringLiteral("A-CD"));  // the child C keeps its own state
        // The map is keyed by object number, and B is object 6.
        QVERIFY(!panel->VisibilityMap().value(6));
        panel->Button("pushButton_hideAll")->click();
        QCOMPARE(ViewSquares(), QStringLiteral("----"));
        QCOMPARE(FindItem(panel->List(), "C")->checkState(0), Qt::Unchecked);
        // With all layers hidden there is nothing left to hide, so the button turns itself off.
        QVERIFY(!panel->Button("pushButton_hideAll")->isEnabled());
        // Goes back to the defaults stored in the file, where OFF is empty, so all four layers
        // return at once.
        panel->Button("pushButton_resetToDefault")->click();
        QCOMPARE(ViewSquares(), QStringLiteral("ABCD"));
        QCOMPARE(FindItem(panel->List(), "B")->checkState(0), Qt::Checked);
        QVERIFY(!tab_->Document()->IsModifiedFlag());  // the view is no document change
        // Only object 8, layer D, is named. Layers that the map does not mention keep the state
        // they have.
        panel->ApplyVisibility({{8, false}});
        QCOMPARE(ViewSquares(), QStringLiteral("ABC-"));

        // "Set current state of visibility as default": saved, the file renders like our view.
        panel->Action("actionSaveAll")->trigger();
        const QString out = SaveAs("default-state.pdf");
        QVERIFY(!out.isEmpty());
        // At 36 dpi the page is 100 x 25 pixels, so Squares samples x at 12, 37, 62 and 87, still
        // inside each square. With -singlefile no page number is added, which is why the image is
        // found as default-state.png.
        RunTool("pdftoppm", {"-r", "36", "-png", "-singlefile", out, dir_.filePath("default-state")});
        QCOMPARE(Squares(QImage(dir_.filePath("default-state.png"))), QStringLiteral("ABC-"));
        QpdfJson json(out);
        const QJsonObject d = json.Dict(json.Dict(json.Catalog(), "/OCProperties"), "/D");
        // Each layer is listed in exactly one of OFF and ON, and saving the states must leave the
        // nesting in Order as it was.
        QCOMPARE(json.Names(d.value("/OFF")), QStringLiteral("D"));
        QCOMPARE(json.Names(d.value("/ON")), QStringLiteral("A B C"));
        QCOMPARE(json.Names(d.value("/Order")), QStringLiteral("A [B [C]] D"));
    }

    void structureEdits() {
        layerForm* panel = Open(Write("edit.pdf", LayersPdf("[5 0 R [6 0 R [7 0 R]] 8 0 R]")));
        QVERIFY(panel);
        QSignalSpy removed(panel, &layerForm::removedLayer);
        QSignalSpy changed(panel, &layerForm::changedTree);
        // Rename: blanks only keep the old name, a name with blanks is kept as typed.
        QTreeWidgetItem* a = FindItem(panel->List(), "A");
        // Changing the text triggers the same item signal as editing in place, so the rename is
        // complete when setText returns and changedTree has been emitted once.
        a->setText(0, " Alpha ");
        QCOMPARE(changed.count(), 1);
        // Reorder: D moves to the front.
        QTreeWidgetItem* d = panel->List()->takeTopLevelItem(1);
        // D is top-level item 1, since B and C lie under A. Taking an item out passes its
        // ownership to the caller, and inserting it gives it back to the tree.
        panel->List()->insertTopLevelItem(0, d);
        QCOMPARE(TreeText(panel->List()), (QStringList{"D", " Alpha (B(C))"}));
        // Delete B with its child C, both selected: each group goes once.
        FindItem(panel->List(), "B")->setSelected(true);
        FindItem(panel->List(), "C")->setSelected(true);
        AnswerYes();
        panel->Button("pushButton_deleteSelected")->click();
        // Deleting B already takes C along. C is selected as well, so careless handling would
        // delete it twice and report 3.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(TreeText(panel->List()), (QStringList{"D", " Alpha "}));
        // "<None>" and the two remaining layers.
        QCOMPARE(panel->DefaultLayerCombo()->count(), 3);
        QVERIFY(tab_->Document()->IsModifiedFlag());
        // Usage: D invisible on print and export, then on opening.
        panel->List()->clearSelection();
        FindItem(panel->List(), "D")->setSelected(true);
        // The usage actions apply to the selected layers, here D alone. Print gets OFF, export
        // gets ON and the editor gets OFF; the mix shows whether one setting spills over into
        // another.
        panel->Action("actionSetInvisibleOnPrint")->trigger();
        panel->Action("actionSetVisibleOnExport")->trigger();
        panel->Action("actionSetInvisibleInEditor")->trigger();
        // Building the menu is what brings the actions' check marks up to date, so it has to
        // happen before they are read. The caller owns the menu and releases it before asking for
        // another.
        std::unique_ptr<QMenu> menu(panel->BuildUsageMenu());
        QVERIFY(menu);
        QVERIFY(panel->Action("actionSetInvisibleOnPrint")->isChecked());
        QVERIFY(panel->Action("actionSetVisibleOnExport")->isChecked());
        QVERIFY(panel->Action("actionSetInvisibleInEditor")->isChecked());
        menu.reset();

        const QString out = SaveAs("edited.pdf");
        QVERIFY(!out.isEmpty());
        QpdfJson json(out);
        const QJsonObject properties = json.Dict(json.Catalog(), "/OCProperties");
        // The double blank is one from the end of the name and one from the join. Moving D to the
        // front changes only Order; the OCGs array keeps its own sequence, so D is element 1
        // there.
        QCOMPARE(json.Names(properties.value("/OCGs")), QStringLiteral(" Alpha  D"));
        const QJsonObject config = json.Dict(properties, "/D");
        QCOMPARE(json.Names(config.value("/Order")), QStringLiteral("D  Alpha "));
        const QJsonObject usage = json.Dict(json.Resolve(properties.value("/OCGs").toArray().at(1)).toObject(), "/Usage");
        QCOMPARE(json.Dict(usage, "/Print").value("/PrintState").toString(), QStringLiteral("/OFF"));
        QCOMPARE(json.Dict(usage, "/Export").value("/ExportState").toString(), QStringLiteral("/ON"));
        QCOMPARE(json.Dict(usage, "/View").value("/ViewState").toString(), QStringLiteral("/OFF"));
        QStringList events;
        for (const QJsonValue& entry : json.Resolve(config.value("/AS")).toArray()) {
            const QJsonObject as = json.Resolve(entry).toObject();
            events << as.value("/Event").toString() + ":" + json.Names(as.value("/OCGs"));
        }
        // Sorted because the sequence of the AS entries carries no meaning for this test. Each
        // event must list D and nothing else.
        events.sort();
        QCOMPARE(events, (QStringList{"/Export:D", "/Print:D", "/View:D"}));

        // "Print as configured" takes D out of every print entry again.
        panel->Action("actionUnsetVisibleOnPrint")->trigger();
        // The check marks reflect the document only after a new build, so the menu is made again
        // after the change.
        menu.reset(panel->BuildUsageMenu());
        QVERIFY(panel->Action("actionUnsetVisibleOnPrint")->isChecked());
        menu.reset();

        // Deleting every layer removes the properties from the catalog.
        AnswerYes();
        panel->Button("pushButton_deleteAll")->click();
        QVERIFY(panel->IsEmpty());
        const QString none = SaveAs("no-layers.pdf");
        QVERIFY(!none.isEmpty());
        QVERIFY(!QpdfJson(none).Catalog().contains("/OCProperties"));
    }

    void usageMenuAgreement() {
        layerForm* panel = Open(Write("usage.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        QVERIFY(panel);
        FindItem(panel->List(), "A")->setSelected(true);
        panel->Action("actionSetVisibleOnExport")->trigger();
        // A stays selected, as setSelected adds to the selection. The menu now has to describe two
        // layers, one with an export setting and one without.
        FindItem(panel->List(), "B")->setSelected(true);
        std::unique_ptr<QMenu> menu(panel->BuildUsageMenu());
        // A and B differ on export: no export action is checked; both have no print entry.
        for (const char* name : {"actionSetVisibleOnExport", "actionSetInvisibleOnExport", "actionUnsetVisibleOnExport"})
            QVERIFY2(!panel->Action(name)->isChecked(), name);
        // The entry for "no setting" is checked because it is true of both layers; agreement is
        // judged for each usage separately.
        QVERIFY(panel->Action("actionUnsetVisibleOnPrint")->isChecked());
        menu.reset();
        panel->Action("actionSetInvisibleOnExport")->trigger();  // sets both
        menu.reset(panel->BuildUsageMenu());
        QVERIFY(panel->Action("actionSetInvisibleOnExport")->isChecked());
    }

    void saveAllVisibleKeepsViewState() {
        layerForm* panel = Open(Write("viewstate.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        QVERIFY(panel);
        FindItem(panel->List(), "C")->setSelected(true);
        panel->Action("actionSetInvisibleInEditor")->trigger();
        panel->Action("actionSaveVisible")->trigger();
        // After both actions C alone is hidden in the view, and the check box has to agree with
        // what is rendered.
        QCOMPARE(ViewSquares(), QStringLiteral("AB-D"));
        QCOMPARE(FindItem(panel->List(), "C")->checkState(0), Qt::Unchecked);
    }

    void sortAndReadOnly() {
        layerForm* panel = Open(Write("sort.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        QVERIFY(panel);
        // The loaded tree is already in ascending order and is recognised as such, so the first
        // click reverses it and the second restores it.
        QVERIFY(panel->IsSorted());
        panel->Button("pushButton_sortLayers")->click();
        QCOMPARE(TreeText(panel->List()), (QStringList{"D", "C", "B", "A"}));
        panel->Button("pushButton_sortLayers")->click();
        QCOMPARE(TreeText(panel->List()), (QStringList{"A", "B", "C", "D"}));
        panel->SetReadOnly(true);
        QVERIFY(!panel->Button("pushButton_createNewLayer")->isEnabled());
        // Flags are set on the items themselves, so read-only mode blocks both renaming in place
        // and the check boxes.
        QVERIFY(!(panel->List()->topLevelItem(0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(panel->List()->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
        FindItem(panel->List(), "A")->setSelected(true);
        // No menu is built in read-only mode even with a layer selected, so callers have to expect
        // null.
        QVERIFY(!panel->BuildUsageMenu());
        // Hiding all layers changes only the view and not the document, so it remains available.
        QVERIFY(panel->Button("pushButton_hideAll")->isEnabled());
    }

    // A layer hidden in one tab is hidden in a tab that takes the first one's stored view, and the
    // layers panel shows it unchecked, whether it was made before the view came or after.
    void storedViewCarriesLayerVisibility_data() {
        QTest::addColumn<bool>("panelFirst");
        QTest::newRow("layers panel made before") << true;
        QTest::newRow("layers panel made on first use") << false;
    }
    void storedViewCarriesLayerVisibility() {
        QFETCH(bool, panelFirst);
        const QString path = Write("stored.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]"));
        layerForm* panel = Open(path);
        QVERIFY(panel);
        QTreeWidgetItem* b = FindItem(panel->List(), "B");
        b->setCheckState(0, Qt::Unchecked);
        panel->itemClicked(b, 0);
        // The entry is a value of its own and survives the tab it came from, which the next open
        // destroys together with the panel and its items.
        const DocumentViewState entry = tab_->GetSessionEntry();
        QCOMPARE(entry.visibleLayers, (QMap<int, bool>{{5, true}, {6, false}, {7, true}, {8, true}}));

        // The same file in a new tab, as a restored session, Duplicate tab or a reopen sees it.
        OpenWithoutLayersPanel(path);
        // A fresh tab starts from the file's defaults. This shows that the hidden B below comes
        // from the stored view and is not left over from the first tab.
        QCOMPARE(ViewSquares(), QStringLiteral("ABCD"));
        if (panelFirst)
            panels_->Layers();
        tab_->ApplyViewState(entry);
        QCOMPARE(ViewSquares(), QStringLiteral("A-CD"));
        // Reading the state back gives the same map, so it can be stored and applied again without
        // loss.
        QCOMPARE(tab_->GetSessionEntry().visibleLayers, entry.visibleLayers);
        // In the second data row the panel is made only by this call. It must take over the states
        // already in force and not reset them to the defaults.
        QCOMPARE(FindItem(panels_->Layers()->List(), "B")->checkState(0), Qt::Unchecked);
        QCOMPARE(FindItem(panels_->Layers()->List(), "A")->checkState(0), Qt::Checked);
    }

    // Layer states stored for a file that changed since: layers it no longer has are passed
    // over; numbers that now name other objects (the file was written anew) change nothing.
    void storedLayersOfAChangedFile_data() {
        QTest::addColumn<LayerStates>("stored");
        QTest::addColumn<QString>("squares");
        // Object 5 is A and gets hidden. The file ends at object 8, so 9 and 40 do not exist and
        // are skipped without affecting A.
        QTest::newRow("a layer gone") << LayerStates{{5, false}, {9, false}, {40, true}} << "-BCD";
        // Objects 3 and 4 are the page and its contents. Object 6 is layer B, yet it stays
        // visible: numbers that name something other than a layer show that the numbering has
        // changed, and the whole set is dropped.
        QTest::newRow("numbers of other objects")
            << LayerStates{{3, false}, {4, false}, {6, false}} << "ABCD";
        QTest::newRow("numbers out of range") << LayerStates{{-2, false}, {0, false}} << "ABCD";
        QTest::newRow("file without those layers") << LayerStates{} << "ABCD";
    }
    void storedLayersOfAChangedFile() {
        // QFETCH is a macro and would split QMap<int, bool> at the comma, hence the alias
        // LayerStates. The comparisons with literal maps use extra brackets for the same reason.
        QFETCH(LayerStates, stored);
        QFETCH(QString, squares);
        OpenWithoutLayersPanel(Write("changed.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        // Starts from the tab's current state and replaces only the layers, so applying it changes
        // nothing else in the view.
        DocumentViewState entry = tab_->GetSessionEntry();
        entry.visibleLayers = stored;
        tab_->ApplyViewState(entry);
        QCOMPARE(ViewSquares(), squares);
        QCOMPARE(TreeText(panels_->Layers()->List()), (QStringList{"A", "B", "C", "D"}));
        QCOMPARE(FindItem(panels_->Layers()->List(), "A")->checkState(0),
                 squares.startsWith('A') ? Qt::Checked : Qt::Unchecked);
    }

    // "Hide all layers" holds from the open on, before any layers panel is made; a stored view
    // then shows the layers it keeps shown.
    void openingPreferenceBeforeTheLayersPanel() {
        GlobalSettings::Instance()->SetValue("LayerDefaultVisibility", 2);
        OpenWithoutLayersPanel(Write("hidden-open.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        // Put back before the first check, because a failing check leaves the test and would pass
        // the setting on to the tests that follow.
        GlobalSettings::Instance()->SetValue("LayerDefaultVisibility", 0);
        QCOMPARE(ViewSquares(), QStringLiteral("----"));
        DocumentViewState entry = tab_->GetSessionEntry();
        QCOMPARE(entry.visibleLayers, (QMap<int, bool>{{5, false}, {6, false}, {7, false}, {8, false}}));
        // Only B is named. The other three keep the hidden state that the preference gave them, so
        // the result is "-B--" and not the file's default.
        entry.visibleLayers = {{6, true}};
        tab_->ApplyViewState(entry);
        QCOMPARE(ViewSquares(), QStringLiteral("-B--"));
        QCOMPARE(FindItem(panels_->Layers()->List(), "B")->checkState(0), Qt::Checked);
        QCOMPARE(FindItem(panels_->Layers()->List(), "C")->checkState(0), Qt::Unchecked);
    }

    void defaultVisibilitySetting() {
        GlobalSettings::Instance()->SetValue("LayerDefaultVisibility", 2);
        layerForm* panel = Open(Write("setting.pdf", LayersPdf("[5 0 R 6 0 R 7 0 R 8 0 R]")));
        GlobalSettings::Instance()->SetValue("LayerDefaultVisibility", 0);
        QVERIFY(panel);
        QCOMPARE(ViewSquares(), QStringLiteral("----"));
        // Reset means the defaults in the file, not the preference: all four layers appear
        // although the document was opened with all of them hidden.
        panel->Button("pushButton_resetToDefault")->click();
        QCOMPARE(ViewSquares(), QStringLiteral("ABCD"));
    }
};

QTEST_MAIN(TestLayers)
#include "tst_layers.moc"
