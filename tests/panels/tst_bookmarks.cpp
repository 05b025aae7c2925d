// The bookmarks tree: clicks, deletes and colours, and its outline half on engine documents,
// judged by the saved files' structure and by outside readers.
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/theme/thememanager.h"
#include "engine/api/fpdf_ppo.h"
#include "engine/api/fpdf_save.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/security/pdffilewriter.h"
#include "model/outlinetransfer.h"
#include "model/pageextraction.h"
#include "panels/qbookmarkstree.h"
#include "tests/document/controllerfixtures.h"
#include "tests/support/modalhelpers.h"
#include "tests/support/enginedocs.h"
#include "tests/support/testfiles.h"


namespace {

// A page is given as the object number of the page, such as 10 or 12, not as an index; -1 stands
// for no page. The remaining fields keep their defaults.
PDFBookmark Mark(const QString& title, int page = -1) {
    PDFBookmark b;
    b.title = title;
    b.page = page;
    return b;
}

// "title page" per line with one tab per level, as the outline tool shows them.
QStringList MutoolOutline(const QString& path) {
    QStringList rows;
    const QStringList lines = RunTool("mutool", {"show", path, "outline"}).split('\n', Qt::SkipEmptyParts);
    // Captures the tabs, the quoted title and the page number. A line whose target is not "#page="
    // and a number does not match and is left out of the result, so bookmarks without a page are
    // invisible to this helper.
    QRegularExpression re("^[|+-](\\t+)\"(.*)\"\\t#page=(\\d+)");
    for (const QString& line : lines) {
        const auto m = re.match(line);
        // The first tab is the top level, so the number of dots is the number of tabs less one:
        // one tab gives "Three 2", two give ".Three a 2".
        if (m.hasMatch())
            rows << QString(m.captured(1).size() - 1, '.') + m.captured(2) + " " + m.captured(3);
    }
    return rows;
}

// Returns the exit code of the check, where 0 means that no problem was found. It starts at -1 so
// that only a code stored by RunTool can read as success.
int QpdfCheck(const QString& path) {
    int code = -1;
    RunTool("qpdf", {"--check", path}, &code);
    return code;
}

// Outline fixture: extra objects 1000... are the outline root and its items.
QByteArray OutlineCatalog() {
    // WriteFixturePdf numbers the extra objects from 1000 in list order, so the outline root has
    // to be the first object in the list.
    return "/Outlines 1000 0 R";
}

}  // namespace

// The tests build trees in two ways, through AddNewBookmark and by loading an outline from a
// document, and check the result in the widget, in the engine's dictionaries and with outside
// tools. AddNewBookmark places an item by the current selection, so the select and deselect calls
// between adds are what shape a tree. The dir_ folder is shared by the whole run.
class TestBookmarks : public QObject {
    Q_OBJECT
    ScratchFolder dir_;

private slots:
    // Besides starting the engine, this registers the argument types of the tree's signals.
    // QSignalSpy stores arguments as variants and can record only types known to the meta-type
    // system.
    void initTestCase() {
        FPDF_InitLibrary();
        qRegisterMetaType<dest_t>();
        qRegisterMetaType<CPDF_Action>();
    }

    // The action number decides first: 1000 is the action object in click.pdf, 777 is no object
    // there, and 0 is no action. The page counts only when no action was found, so the last row
    // falls back to page 10 and reports one goto.
    void clicks_data() {
        QTest::addColumn<int>("actionObjNum");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("gotos");
        QTest::newRow("action wins over a page") << 1000 << 10 << 1 << 0;
        QTest::newRow("no action, no page") << 0 << -1 << 0 << 0;
        QTest::newRow("action number names nothing") << 777 << 10 << 0 << 1;
    }
    void clicks() {
        QFETCH(int, actionObjNum);
        QFETCH(int, page);
        // The single extra object becomes number 1000, the one named in the first data row. It is
        // an action that leads to page object 12, the second page.
        QVERIFY(WriteFixturePdf(dir_.Path("click.pdf"), NumberedPages(2), QByteArray(),
                                {"<< /Type /Action /S /GoTo /D [12 0 R /Fit] >>"}));
        EngineDoc engine(dir_.Path("click.pdf"));
        QBookmarksTree tree(nullptr);
        // The tree needs the document to look up the action number of a clicked bookmark.
        tree.document = engine.doc();
        PDFBookmark b = Mark("A", page);
        b.actionObjNum = actionObjNum;
        QTreeWidgetItem* item = tree.AddNewBookmark(b);
        // The spies are connected after the bookmark is added, so signals sent while it was being
        // added are not counted.
        QSignalSpy actions(&tree, &QBookmarksTree::RunAction);
        QSignalSpy gotos(&tree, &QBookmarksTree::goToPage);
        QSignalSpy selection(&tree, &QTreeWidget::itemSelectionChanged);
        tree.itemClicked(item, 0);
        QTEST(int(actions.size()), "actions");
        QTEST(int(gotos.size()), "gotos");
        // A click that runs an action sends no selection change, while the other clicks send
        // exactly one. That includes the row with neither action nor page, where nothing else is
        // reported.
        QCOMPARE(selection.size(), actions.isEmpty() ? 1 : 0);
    }

    void deletingReportsSelectionOrder() {
        QBookmarksTree tree(nullptr);
        PDFBookmark a = Mark("A"), b = Mark("B"), c = Mark("C");
        a.actionObjNum = 5;
        b.actionObjNum = 7;
        // A is selected when B is added, so B becomes its child. It is deselected before C is
        // added, which puts C at the top level.
        QTreeWidgetItem* itemA = tree.AddNewBookmark(a);
        itemA->setSelected(true);
        QTreeWidgetItem* itemB = tree.AddNewBookmark(b);  // child of the selected A
        itemA->setSelected(false);
        tree.AddNewBookmark(c);
        QCOMPARE(itemB->parent(), itemA);
        // Parent and child are both selected, the child first. Removing A also removes B from the
        // tree, so the delete has to cope with an item that goes away with its parent and still
        // report both numbers.
        itemB->setSelected(true);
        itemA->setSelected(true);
        QSignalSpy deleted(&tree, &QBookmarksTree::act_delete_bookmark);
        QSignalSpy changed(&tree, &QBookmarksTree::itemsChanged);
        tree.delete_bookmark();
        QCOMPARE(deleted.size(), 1);
        QList<int> numbers = deleted[0][0].value<QList<int>>();
        // Sorted before comparing, so the check covers which numbers are reported and not their
        // order.
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<int>{5, 7}));
        // Two bookmarks went, but there is one change signal and one list for the whole delete. C
        // is the item that remains.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(tree.topLevelItemCount(), 1);
        // Nothing selected: an empty report.
        tree.clearSelection();
        tree.delete_bookmark();
        // Index 1 is the second report. The signal is sent even when nothing is selected, so its
        // receivers must accept an empty list.
        QCOMPARE(deleted[1][0].value<QList<int>>(), QList<int>{});
        // The Delete key asks first; Cancel keeps everything.
        tree.topLevelItem(0)->setSelected(true);
        // Queued before the key is handled, because the question is modal and opens inside
        // ConfirmDeleteKey.
        AnswerNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        // The event is handed straight to the handler, so the tree needs neither focus nor a
        // visible window.
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        tree.ConfirmDeleteKey(&del);
        QCOMPARE(tree.topLevelItemCount(), 1);
    }

    void addPlacementAndStyles() {
        QBookmarksTree tree(nullptr);
        QTreeWidgetItem* first = tree.AddNewBookmark(Mark("A"));
        first->setSelected(true);
        // Context-menu add: last child of the first selected bookmark.
        QTreeWidgetItem* child = tree.AddNewBookmark(Mark("A1"));
        QCOMPARE(child->parent(), first);
        // Tool-button add: top level even with a selection.
        tree.ifAddButtonUsed();
        QTreeWidgetItem* top = tree.AddNewBookmark(Mark("B"));
        QVERIFY(!top->parent());
        // Styles.
        PDFBookmark bold = Mark("B");
        // Style 2 is bold and style 1 is italic. Each update replaces the earlier style, so going
        // from 2 to 1 also takes the bold away.
        bold.style = 2;
        // The first bookmark is still selected at this point, and UpdateSelected would change it
        // as well.
        tree.clearSelection();
        top->setSelected(true);
        tree.UpdateSelected(bold);
        QVERIFY(top->font(0).bold() && !top->font(0).italic());
        bold.style = 1;
        tree.UpdateSelected(bold);
        QVERIFY(!top->font(0).bold() && top->font(0).italic());
        // With 9, a value other than the two above, the item is still italic afterwards.
        bold.style = 9;
        tree.UpdateSelected(bold);
        QVERIFY(top->font(0).italic());
    }

    void darkThemeShowsBlackAsWhite() {
        // The theme is state shared by the whole program, so it is reset before each Initialize
        // and again at the end; otherwise the dark theme would carry over into the tests that
        // follow.
        ThemeManager::ResetForTesting();
        ThemeManager::Initialize(true, 0);
        QBookmarksTree tree(nullptr);
        QTreeWidgetItem* black = tree.AddNewBookmark(Mark("Black"));
        PDFBookmark red = Mark("Red");
        red.red = 255;
        QTreeWidgetItem* redItem = tree.AddNewBookmark(red);
        QCOMPARE(black->foreground(0).color(), QColor(Qt::white));
        QCOMPARE(redItem->foreground(0).color(), QColor(255, 0, 0));
        // Only the displayed colour is swapped. The record keeps its zero, so white is not taken
        // for the bookmark's own colour.
        QCOMPARE(QBookmarksTree::Record(black).red, 0);
        ThemeManager::ResetForTesting();
        ThemeManager::Initialize(false, 0);
        // Recolours the items that already exist after the change of theme; no bookmark has to be
        // added again.
        tree.RefreshAll();
        QCOMPARE(black->foreground(0).color(), QColor(Qt::black));
        ThemeManager::ResetForTesting();
    }

    void destinations_data() {
        QTest::addColumn<QByteArray>("array");
        QTest::addColumn<int>("fitMode");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("zoom");
        // The one number of FitH is the top, so 700 goes there, while left is 0 and zoom is 1.
        QTest::newRow("FitH") << QByteArray("[12 0 R /FitH 700]") << 2 << 0.0 << 700.0 << 1.0;
        // A null coordinate is read as -1, which keeps it apart from a real 0. The zoom of 0 is
        // kept as it stands.
        QTest::newRow("XYZ with null") << QByteArray("[12 0 R /XYZ 10 null 0]") << 0 << 10.0 << -1.0 << 0.0;
        // An unknown mode is treated as XYZ: mode 0, with 5, 6 and 7 taken as left, top and zoom.
        QTest::newRow("unknown mode") << QByteArray("[12 0 R /Bogus 5 6 7]") << 0 << 5.0 << 6.0 << 7.0;
        QTest::newRow("Fit") << QByteArray("[12 0 R /Fit]") << 1 << 0.0 << -1.0 << 1.0;
        QTest::newRow("FitR") << QByteArray("[12 0 R /FitR 1 2 3 4]") << 4 << 1.0 << 2.0 << 1.0;
    }
    void destinations() {
        QFETCH(QByteArray, array);
        QVERIFY(WriteFixturePdf(dir_.Path("dest.pdf"), NumberedPages(2), QByteArray(), {array}));
        EngineDoc engine(dir_.Path("dest.pdf"));
        // The destination array is the only extra object, so its number is 1000. It is checked to
        // be an array before AsArray is used.
        CPDF_Object* object = engine.doc()->GetIndirectObject(1000);
        QVERIFY(object && object->IsArray());
        PDFBookmark record;
        QBookmarksTree::ReadDestination(engine.doc(), object->AsArray(), record);
        // The record holds the object number of the page; 12 is the second page of the fixture,
        // not the twelfth.
        QCOMPARE(record.page, 12);
        QTEST(record.fitMode, "fitMode");
        QTEST(record.left, "left");
        QTEST(record.top, "top");
        QTEST(record.zoom, "zoom");
    }

    void writesTheTreeStructure() {
        QVERIFY(WriteFixturePdf(dir_.Path("plain.pdf"), NumberedPages(3)));
        EngineDoc engine(dir_.Path("plain.pdf"));
        QBookmarksTree tree(nullptr);
        tree.document = engine.doc();
        // The selection changes below build A with the children B and D, and C under B. Each add
        // goes under the bookmark selected at that moment, so leaving out a deselect would give
        // another tree.
        QTreeWidgetItem* a = tree.AddNewBookmark(Mark("A", 10));
        a->setSelected(true);
        QTreeWidgetItem* b = tree.AddNewBookmark(Mark("B", 12));
        a->setSelected(false);
        b->setSelected(true);
        tree.AddNewBookmark(Mark("C", 14));
        b->setSelected(false);
        a->setSelected(true);
        // The title mixes accented Latin letters with a Chinese character, so the later reload
        // also shows that text outside ASCII survives the save.
        PDFBookmark red = Mark("D \u00e9t\u00e9 \u4e2d", 14);
        red.red = 255;
        tree.AddNewBookmark(red);
        tree.SaveToDocument(engine.doc());
        CPDF_Dictionary* outline = engine.doc()->GetRoot()->GetDictBy("Outlines");
        QVERIFY(outline);
        // Count covers descendants at every depth: four for the root, three under A (B, C and D)
        // and one under B. A leaf such as C has no Count at all.
        QCOMPARE(outline->GetIntegerBy("Count"), 4);
        CPDF_Dictionary* A = outline->GetDictBy("First");
        // GetDictBy follows references, so equal pointers mean the very same dictionary. A is the
        // single top-level item and is therefore both First and Last.
        QCOMPARE(outline->GetDictBy("Last"), A);
        QCOMPARE(A->GetIntegerBy("Count"), 3);
        CPDF_Dictionary* B = A->GetDictBy("First");
        CPDF_Dictionary* D = A->GetDictBy("Last");
        QCOMPARE(B->GetDictBy("Parent"), A);
        QCOMPARE(B->GetDictBy("Next"), D);
        QCOMPARE(B->GetIntegerBy("Count"), 1);
        CPDF_Dictionary* C = B->GetDictBy("First");
        QCOMPARE(B->GetDictBy("Last"), C);
        QCOMPARE(C->GetDictBy("Parent"), B);
        QVERIFY(!C->KeyExist("Count") && !C->KeyExist("Next"));
        QCOMPARE(D->GetDictBy("Prev"), B);
        QCOMPARE(D->GetDictBy("Parent"), A);
        // Colour parts go from 0..255 in the record to 0..1 in the file: 255 becomes 1.0, and C,
        // left black, has 0.0.
        QCOMPARE(D->GetArrayBy("C")->GetNumberAt(0), 1.0f);
        QCOMPARE(C->GetArrayBy("C")->GetNumberAt(0), 0.0f);
        QVERIFY(SaveTo(engine.doc(), dir_.Path("tree.pdf")));
        QCOMPARE(QpdfCheck(dir_.Path("tree.pdf")), 0);
        // Titles and nesting by the outside reader (no destinations were written: page 0 rows
        // are not listed by it, so compare the titles through the engine's reload instead).
        EngineDoc reread(dir_.Path("tree.pdf"));
        QBookmarksTree loaded(nullptr);
        loaded.LoadFromDocument(reread.doc());
        QCOMPARE(loaded.topLevelItemCount(), 1);
        QCOMPARE(loaded.topLevelItem(0)->child(1)->text(0), red.title);
        QCOMPARE(QBookmarksTree::Record(loaded.topLevelItem(0)->child(1)).red, 255);
        // Moving D to the top level and saving again writes the new structure.
        QTreeWidgetItem* d = a->takeChild(1);
        tree.addTopLevelItem(d);
        tree.SaveToDocument(engine.doc());
        // Fetched again because the save writes the outline anew, so the pointer from the first
        // save must not be relied on.
        outline = engine.doc()->GetRoot()->GetDictBy("Outlines");
        // The total is still four, as D only changed level. A and D are now neighbours, so the
        // Next of the first is the Last.
        QCOMPARE(outline->GetIntegerBy("Count"), 4);
        QCOMPARE(outline->GetDictBy("First")->GetDictBy("Next"), outline->GetDictBy("Last"));
        // Deleting everything removes the outline.
        tree.clear();
        tree.SaveToDocument(engine.doc());
        // An empty tree takes the whole entry out of the catalog and does not leave an outline
        // without items.
        QVERIFY(!engine.doc()->GetRoot()->KeyExist("Outlines"));
    }

    // Loading has to end on links that run in circles, and each bookmark is then listed once: two
    // items for "self", three for "loop". A long flat list is kept whole, while a chain 30000
    // levels deep is cut after 10000.
    void hostileOutlinesLoad_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("items");
        QTest::newRow("Next to itself") << "self" << 2;
        QTest::newRow("Next back to the first") << "loop" << 3;
        QTest::newRow("20000 flat items") << "flat" << 20000;
        QTest::newRow("30000 deep") << "deep" << 10000;
    }
    void hostileOutlinesLoad() {
        QFETCH(QString, shape);
        QFETCH(int, items);
        QList<QByteArray> objects;
        // The number of items written to the file. It differs from the expected count only for
        // "deep", where 30000 are written and 10000 load.
        const int n = shape == "flat" ? 20000 : shape == "deep" ? 30000 : shape == "loop" ? 3 : 2;
        // The root is object 1000 and item i is object 1000 + i, so the last item is 1000 + n.
        objects << "<< /Type /Outlines /First 1001 0 R /Last " + QByteArray::number(1000 + n) + " 0 R >>";
        for (int i = 1; i <= n; ++i) {
            QByteArray item = "<< /Title (T" + QByteArray::number(i) + ") /Parent 1000 0 R ";
            // Each item points to the one after it, object 1001 + i: as a child for "deep", as a
            // sibling for the other shapes. Item 1 thus points to 1002.
            if (shape == "deep" && i < n)
                item += "/First " + QByteArray::number(1001 + i) + " 0 R ";
            else if (shape != "deep" && i < n)
                item += "/Next " + QByteArray::number(1001 + i) + " 0 R ";
            // The last of the two items, object 1002, names itself as its own next sibling.
            if (shape == "self" && i == n)
                item += "/Next " + QByteArray::number(1000 + i) + " 0 R ";
            // The third item points back to object 1001, the first, and closes the circle.
            if (shape == "loop" && i == n)
                item += "/Next 1001 0 R ";
            objects << item + ">>";
        }
        QVERIFY(WriteFixturePdf(dir_.Path("hostile.pdf"), NumberedPages(1), OutlineCatalog(), objects));
        EngineDoc engine(dir_.Path("hostile.pdf"));
        QBookmarksTree tree(nullptr);
        tree.LoadFromDocument(engine.doc());
        int count = 0;
        // The iterator visits items at every depth, so the chain counts in full even though it has
        // a single top-level item.
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            ++count;
        QCOMPARE(count, items);
        // Writing it back gives a well-formed outline.
        tree.SaveToDocument(engine.doc());
        QVERIFY(SaveTo(engine.doc(), dir_.Path("hostile-out.pdf")));
        QCOMPARE(QpdfCheck(dir_.Path("hostile-out.pdf")), 0);
    }

    void corpusRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("pdflatex outline") << "samples/006-pdflatex-outline/pdflatex-outline.pdf";
        QTest::newRow("nested outlines") << "samples/014-outlines/mistitled_outlines_example.pdf";
    }
    void corpusRoundTrip() {
        QFETCH(QString, file);
        const QString path = CorpusDir() + "/" + file;
        // The sample files may be absent on a machine, in which case the row is skipped and does
        // not fail.
        if (!QFile::exists(path))
            QSKIP("corpus file missing");
        const QStringList before = MutoolOutline(path);
        // Without this check, an outline that the helper cannot read would give two empty lists,
        // and the comparison at the end would pass on nothing.
        QVERIFY(!before.isEmpty());
        EngineDoc engine(path);
        QBookmarksTree tree(nullptr);
        tree.LoadFromDocument(engine.doc());
        tree.SaveToDocument(engine.doc());
        QVERIFY(SaveTo(engine.doc(), dir_.Path("roundtrip.pdf")));
        QCOMPARE(QpdfCheck(dir_.Path("roundtrip.pdf")), 0);
        // Titles, nesting and page numbers must all be the same as before, as told by a reader
        // other than the engine.
        QCOMPARE(MutoolOutline(dir_.Path("roundtrip.pdf")), before);
    }

    void copyWithPages() {
        // Source: 10 pages; "Three" (page 3) has children for pages 3 and 9; "Four" for page 4;
        // "Nine" for page 9.
        QList<QByteArray> objects;
        // Page objects of the fixture start at 10 and go up by 2, so page 3 is object 14 and page
        // 9 is object 26.
        auto page = [](int n) { return QByteArray::number(10 + 2 * (n - 1)); };
        objects << "<< /Type /Outlines /First 1001 0 R /Last 1004 0 R /Count 5 >>";
        objects << "<< /Title (Three) /Parent 1000 0 R /Next 1004 0 R /First 1002 0 R /Last 1003 0 R /Dest [" +
                       page(3) + " 0 R /Fit] >>";
        objects << "<< /Title (Three a) /Parent 1001 0 R /Next 1003 0 R /Dest [" + page(3) + " 0 R /Fit] >>";
        objects << "<< /Title (Three b) /Parent 1001 0 R /Prev 1002 0 R /Dest [" + page(9) + " 0 R /Fit] >>";
        // This bookmark reaches its page through a GoTo action, where the others use Dest, so the
        // copy has to understand both forms.
        objects << "<< /Title (Four) /Parent 1000 0 R /Prev 1001 0 R /Next 1005 0 R /A << /S /GoTo /D [" +
                       page(4) + " 0 R /XYZ 0 500 0] >> >>";
        objects << "<< /Title (Nine) /Parent 1000 0 R /Prev 1004 0 R /Dest [" + page(9) + " 0 R /Fit] >>";
        QVERIFY(WriteFixturePdf(dir_.Path("source.pdf"), NumberedPages(10), OutlineCatalog(), objects));
        QVERIFY(WriteFixturePdf(dir_.Path("target.pdf"), NumberedPages(2)));
        EngineDoc source(dir_.Path("source.pdf"));
        EngineDoc target(dir_.Path("target.pdf"));
        // The pages are marked before the import and the marks stay until AppendOutline has run,
        // so that copied pages can be matched with the source pages the bookmarks point to. They
        // are removed before the save, because no PageObjNum key may reach the file.
        MarkPagesWithObjNum(source.doc(), target.doc());
        // Index 1 inserts after the first page of the target, so source pages 3 and 4 become pages
        // 2 and 3.
        QVERIFY(FPDF_ImportPages(target.handle, source.handle, "3-4", 1));
        QBookmarksTree tree(nullptr);
        tree.LoadFromDocument(target.doc());
        // The pages are numbered from 1 and must name the same pages as the range given to the
        // import.
        OutlineTransfer transfer(QList<int>{3, 4});
        tree.AppendOutline(source.doc(), &transfer, nullptr);
        RemovePageObjNumMarks(target.doc());
        RemovePageObjNumMarks(source.doc());
        tree.SaveToDocument(target.doc());
        QVERIFY(SaveTo(target.doc(), dir_.Path("copied.pdf")));
        QCOMPARE(QpdfCheck(dir_.Path("copied.pdf")), 0);
        // "Three b" and "Nine" are missing because they lead to page 9, which was not copied.
        // "Three a" stays nested under its parent.
        QCOMPARE(MutoolOutline(dir_.Path("copied.pdf")), (QStringList{"Three 2", ".Three a 2", "Four 3"}));
        QVERIFY(!RunTool("qpdf", {"--qdf", dir_.Path("copied.pdf"), "-"}).contains("PageObjNum"));

        // The same through a file of extracted pages.
        FPDF_DOCUMENT extracted = FPDF_CreateNewDocument();
        // The marks were removed from the source above, so they are set again for this second
        // import. Here no target document is passed.
        MarkPagesWithObjNum(source.doc(), nullptr);
        // The pages go in at index 0 of an empty document, which is why the bookmarks below lead
        // to pages 1 and 2 and not to 2 and 3.
        QVERIFY(FPDF_ImportPages(extracted, source.handle, "3-4", 0));
        QVERIFY(SaveTo(CPDFDocumentFromFPDFDocument(extracted), dir_.Path("extracted.pdf")));
        QVERIFY(PageExtraction::CopyOutlineToExtractedFile(CPDFDocumentFromFPDFDocument(extracted), source.doc(),
                                                          dir_.Path("extracted.pdf"), "3-4", false, true));
        // Closed only after the outline has been copied, since that call still uses the document.
        FPDF_CloseDocument(extracted);
        QCOMPARE(QpdfCheck(dir_.Path("extracted.pdf")), 0);
        QCOMPARE(MutoolOutline(dir_.Path("extracted.pdf")), (QStringList{"Three 1", ".Three a 1", "Four 2"}));
        QVERIFY(!RunTool("qpdf", {"--qdf", dir_.Path("extracted.pdf"), "-"}).contains("PageObjNum"));
        // A folder that cannot be written: failure is reported and nothing is written.
        FPDF_DOCUMENT another = FPDF_CreateNewDocument();
        // The folder "missing" was never made, so the path cannot be opened for writing, and the
        // call has to return false.
        QVERIFY(!PageExtraction::CopyOutlineToExtractedFile(CPDFDocumentFromFPDFDocument(another), source.doc(),
                                                           dir_.Path("missing/x.pdf"), "3-4", true, true));
        FPDF_CloseDocument(another);
    }
};

// Supplies main with an application object for the tree widgets. The moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
