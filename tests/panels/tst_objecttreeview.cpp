// The object tree filled by real page views through the controller, its filters, and its
// selection kept in step with the page view's both ways, as the tab page wires them.
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "document/editmode.h"
#include "panels/objecttreeview.h"
#include "shapes/annotshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Three pages. Page 1: the text "Keep", a blue rectangle, a text field "Name", a link and a
// square comment with a reply. Page 2: a check box. Page 3: text only.
bool WriteTreePdf(const QString& path) {
    // The objects handed over in the last argument are numbered from 1000 in list order, so their
    // order must match the references: 1000 text field, 1001 link, 1002 square, 1003 reply, 1004
    // drawing stream, 1005 check box. Pages are referred to by number too: 10 0 R is the first and
    // 12 0 R the second.
    FixturePage first;
    first.text = "Keep";
    first.extra = "/Annots [1000 0 R 1001 0 R 1002 0 R 1003 0 R] /Contents [11 0 R 1004 0 R]";
    FixturePage second;
    second.text = "Two";
    second.extra = "/Annots [1005 0 R]";
    FixturePage third;
    third.text = "Three";
    // The stream is a second entry in page 1's /Contents, drawn after the text. It fills a
    // rectangle 80 wide and 60 high at (200, 500), and q/Q keeps the blue from reaching anything
    // drawn later. /Length below is taken from this string, so editing the drawing cannot leave it
    // out of date.
    const QByteArray drawing = "q 0 0 1 rg 200 500 80 60 re f Q";
    return WriteFixturePdf(
        path, {first, second, third},
        "/AcroForm << /Fields [1000 0 R 1005 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 600 200 620] /F 4 /DA (/Helv 10 Tf 0 "
         "g) "
         "/P 10 0 R >>",
         "<< /Type /Annot /Subtype /Link /Rect [400 700 500 720] /Border [0 0 1] /P 10 0 R "
         "/A << /S /URI /URI (http://a.example/) >> >>",
         "<< /Type /Annot /Subtype /Square /Rect [300 300 350 350] /C [1 0 0] /F 4 /T (Ann) /Contents (Top) "
         "/M (D:20240102030405Z) /P 10 0 R >>",
         "<< /Type /Annot /Subtype /Text /IRT 1002 0 R /Rect [300 330 320 350] /F 28 /T (Bob) "
         "/Contents (Reply) /M (D:20240103030405Z) /P 10 0 R >>",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /Rect [50 650 70 670] /F 4 /MK << /CA (4) >> "
         "/DA (/ZaDb 9 Tf 0 g) /AS /Off /P 12 0 R >>"});
}

// Separators become "-", so one comparison covers the entries, their order and where the separator
// stands.
QStringList MenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Looks at top-level rows only. The text row nested under a text object is therefore not counted,
// and in a mode with page rows this would see the page rows rather than the objects.
QList<int> VisibleKinds(QTreeWidget* tree) {
    QList<int> kinds;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isHidden())
            kinds << ObjectTreeView::RowInfo(tree->topLevelItem(i)).kind;
    }
    return kinds;
}

}  // namespace

class TestObjectTreeView : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Written once in initTestCase and only read afterwards. Each test opens it through its own
    // Setup, so a selection made in one test does not reach the next.
    QString fixture;

    // The controller on the fixture, the tree, and the tab page's two wires between them.
    struct Setup {
        // Members are destroyed in reverse order, so the tree goes first, while the view it sends
        // its signal to is still there.
        ObjectView view;
        ObjectTreeView tree;
        // Opens the file and sets the mode but leaves the tree empty; a test calls Load() when it
        // wants rows. The mode decides what Load() lists: the current page's objects, the fields
        // and links of every page, or the comments of every page.
        Setup(const QString& file, int mode) {
            view.Open(file, mode);
            view.doc->SetEditMode(mode);
            QObject::connect(&tree, &ObjectTreeView::SelectItems, view.doc,
                             [this](QList<int> items, int current, int page) {
                                 view.doc->SelectItems(items, current, page);
                             });
        }
        // Clears first so that a second call rebuilds the rows instead of adding to them. Item
        // pointers taken before a call are dangling after it, so rows have to be looked up again.
        void Load() {
            tree.Clear();
            view.doc->LoadObjectTree(&tree);
        }
        PageWidget* Page(int i) { return view.doc->GetPageWidget(i); }
        // Sorted, so that tests compare which objects are selected and not the order in which they
        // were picked. A page that is not a DocPage gives an empty list.
        QVector<int> SelectedOnPage(int i) {
            QVector<int> indexes;
            if (auto* p = qobject_cast<DocPage*>(Page(i)))
                indexes = p->Model().SelectedIndexes();
            std::sort(indexes.begin(), indexes.end());
            return indexes;
        }
        // Index of the first shape on page i whose kind (and annotation type, when given) match.
        int IndexOf(int i, int kind, int annotType = -2) {
            auto* page = qobject_cast<DocPage*>(Page(i));
            if (!page)
                return -1;
            // Comes before the shapes are read, so the search does not depend on what earlier
            // calls have loaded.
            page->Model().EnsureObjects();
            const auto& shapes = page->Model().PageObjects().shapes;
            for (int k = 0; k < shapes.size(); ++k) {
                if (int(shapes[k]->GetKind()) == kind &&
                    (annotType == -2 || shapes[k]->GetAnnotType() == annotType))
                    return k;
            }
            return -1;
        }
        // The iterator visits a parent before its children. A text object's row and the row under
        // it carry the same index and page, so this order makes the object's own row the one
        // returned. Both index and page are compared because indexes start again on each page.
        QTreeWidgetItem* RowOf(int index, int page) {
            QTreeWidget* t = tree.Tree();
            for (QTreeWidgetItemIterator it(t); *it; ++it) {
                const object_info_t info = ObjectTreeView::RowInfo(*it);
                if (info.index == index && info.page == page && (*it)->childCount() >= 0)
                    return *it;
            }
            return nullptr;
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(StartObjectTests(tmp.filePath("objects.pdf")));
        fixture = tmp.filePath("tree.pdf");
        QVERIFY(WriteTreePdf(fixture));
    }
    // Each Setup is a local of its test, so the views and their documents are gone before the
    // library is shut down.
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // A tree that has never been loaded: only what the constructor sets up is checked, with no
    // document behind it.
    void construction() {
        ObjectTreeView view;
        QCOMPARE(view.objectName(), QStringLiteral("ObjectTreeView"));
        QCOMPARE(view.TitleLabel()->text(), QStringLiteral("Object TreeView"));
        QCOMPARE(view.ViewButton()->text(), QStringLiteral("Show"));
        QCOMPARE(view.ViewButton()->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(view.OptionsButton()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!view.OptionsButton()->icon().isNull());
        QCOMPARE(MenuTexts(view.OptionsButton()->menu()), (QStringList{"Expand All", "Collapse All"}));
        QCOMPARE(MenuTexts(view.ObjectFilterMenu()),
                 (QStringList{"All", "-", "Text", "Images", "Paths", "Shadings", "Containers", "Forms",
                              "Comments"}));
        QCOMPARE(MenuTexts(view.FormFilterMenu()),
                 (QStringList{"All", "-", "Text Fields", "List Boxes", "Combo Boxes", "Check Boxes",
                              "Radio Buttons", "Buttons", "Links", "Signatures"}));
        QVERIFY(view.ObjectFilterMenu()->actions().first()->isChecked());
        QVERIFY(!view.ObjectFilterMenu()->actions().last()->isChecked());
        QCOMPARE(view.Tree()->columnCount(), 2);
        QCOMPARE(view.Tree()->header()->defaultSectionSize(), 200);
        QCOMPARE(view.Tree()->headerItem()->text(0), QStringLiteral("Page"));
        // Busy from construction on; allObjectsAndFilter checks that a finished load ends it.
        QVERIFY(view.IsBusy());

        // Every named icon resolves in both themes; 14, 25 and unknown types have none.
        for (int kind = 1; kind <= 5; ++kind) {
            // Kinds 1 to 5 have no annotation type, hence -1. Kind 6 is the annotations, where the
            // type picks the icon, as in the loop after this one. The number passed to QVERIFY2
            // tells which pass of the loop failed.
            const ThemeManagerUtils::Icon icon = view.IconFor(kind, -1);
            QVERIFY2(!icon.Normal().pixmap(16).isNull() && !icon.Dark().pixmap(16).isNull(),
                     qPrintable(QString::number(kind)));
        }
        for (int type :
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26}) {
            const ThemeManagerUtils::Icon icon = view.IconFor(6, type);
            QVERIFY2(!icon.Normal().pixmap(16).isNull() && !icon.Dark().pixmap(16).isNull(),
                     qPrintable(QString::number(type)));
        }
        for (int type : {14, 25, 100})
            QVERIFY(view.IconFor(6, type).Normal().isNull());
        // A kind past the last known one gives an empty icon, just as an unknown annotation type
        // does.
        QVERIFY(view.IconFor(7, -1).Normal().isNull());
    }

    // All objects of the current page at the top level, a text object's text under it; the
    // objects filter hides by kind.
    void allObjectsAndFilter() {
        Setup s(fixture, EditAllObjects);
        s.Load();
        QTreeWidget* tree = s.tree.Tree();
        const int count = tree->topLevelItemCount();
        // The text, the rectangle, the field, the link and the square make five. The checks below
        // use the measured count, so the title, the recorded count and the rows have to agree with
        // each other.
        QVERIFY(count >= 5);
        QCOMPARE(s.tree.TitleLabel()->text(), QStringLiteral("All Objects (%1)").arg(count));
        QCOMPARE(s.tree.RecordedObjectCount(0), count);
        // Only the current page is listed in this mode, so nothing is recorded for page 2 although
        // it has a check box.
        QCOMPARE(s.tree.RecordedObjectCount(1), 0);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Page 1"));
        QVERIFY(tree->isColumnHidden(1));
        QVERIFY(!s.tree.ViewButton()->isHidden());
        QCOMPARE(s.tree.ViewButton()->menu(), s.tree.ObjectFilterMenu());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!s.tree.IsBusy());

        const int text = s.IndexOf(0, ShapeKindText);
        QTreeWidgetItem* textRow = s.RowOf(text, 0);
        QVERIFY(textRow && textRow->parent() == nullptr);
        QCOMPARE(textRow->childCount(), 1);
        QVERIFY(textRow->child(0)->text(0).contains("Keep"));
        // The nested row carries its parent's index. This is what lets a click on the text select
        // the text object in selectionBothWays.
        QCOMPARE(ObjectTreeView::RowInfo(textRow->child(0)).index, text);
        QVERIFY(!textRow->icon(0).isNull());
        const QList<int> kinds = VisibleKinds(tree);
        QVERIFY(kinds.contains(ShapeKindText) && kinds.contains(ShapeKindPath) && kinds.contains(6));

        // The separator counts as an action, so the positions are 0 "All", 1 separator, 2 "Text",
        // 3 "Images", 4 "Paths" and so on up to 8 "Comments".
        QList<QAction*> entries = s.tree.ObjectFilterMenu()->actions();
        QAction* all = entries.at(0);
        QAction* paths = entries.at(4);
        // Choosing one type while "All" is checked switches "All" off and leaves that type alone.
        // The fixture has a single path, so exactly one row remains.
        paths->trigger();
        QVERIFY(!all->isChecked());
        QCOMPARE(VisibleKinds(tree), QList<int>{ShapeKindPath});
        // Unchecking the only checked type leaves "All" off: every listed kind is hidden.
        paths->trigger();
        QVERIFY(!all->isChecked() && !paths->isChecked());
        QVERIFY(VisibleKinds(tree).isEmpty());
        // "All" clicked while checked stays checked and unchecks the types.
        entries.at(8)->trigger();
        all->trigger();
        // The first click turned "All" on and "Comments" off. This second one lands on an entry
        // that is already checked, which a plain checkable action would switch off, showing no
        // type at all.
        all->trigger();
        QVERIFY(all->isChecked());
        QVERIFY(!entries.at(8)->isChecked());
        QCOMPARE(VisibleKinds(tree).size(), count);

        // The filter holds across a rebuild.
        entries.at(8)->trigger();
        // The rows are new items after this, so the filter has to be applied to them again; it is
        // kept in the menu's checks and not in the rows.
        s.Load();
        QList<int> comments = VisibleKinds(tree);
        QVERIFY(!comments.isEmpty());
        for (int kind : comments)
            QCOMPARE(kind, 6);
        all->trigger();
    }

    // Rows selected in the tree select the objects in the page view; the page view's selection
    // selects the rows without being sent back.
    void selectionBothWays() {
        Setup s(fixture, EditAllObjects);
        s.Load();
        const int path = s.IndexOf(0, ShapeKindPath);
        const int text = s.IndexOf(0, ShapeKindText);
        QVERIFY(path >= 0 && text >= 0);
        // Created after Load(), so that signals sent while the rows are filled are not counted.
        // The arguments are the selected indexes, the current index and the page.
        QSignalSpy sent(&s.tree, &ObjectTreeView::SelectItems);
        QTreeWidget* tree = s.tree.Tree();
        // Setting the current item also selects it and drops the other rows, as a plain click
        // would, so one call gives one signal with one index.
        tree->setCurrentItem(s.RowOf(path, 0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<QList<int>>(), QList<int>{path});
        QCOMPARE(sent.at(0).at(1).toInt(), path);
        QCOMPARE(sent.at(0).at(2).toInt(), 0);
        QCOMPARE(s.SelectedOnPage(0), QVector<int>{path});
        // Another row alone replaces the page view's selection.
        tree->setCurrentItem(s.RowOf(text, 0));
        QCOMPARE(s.SelectedOnPage(0), QVector<int>{text});
        tree->setCurrentItem(s.RowOf(path, 0));
        QCOMPARE(s.SelectedOnPage(0), QVector<int>{path});
        sent.clear();
        // The text row's child stands for the text object.
        s.RowOf(text, 0)->child(0)->setSelected(true);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.last().at(0).value<QList<int>>().size(), 2);
        QVector<int> both{path, text};
        std::sort(both.begin(), both.end());
        QCOMPARE(s.SelectedOnPage(0), both);

        sent.clear();
        // From here the calls are those made when the page view's selection changes. The spy must
        // stay at 0 through all three of them: a signal here would go back to the page view and
        // could start a loop between the two.
        s.tree.SelectObjects({text}, 0);
        QVERIFY(s.RowOf(text, 0)->isSelected());
        QVERIFY(!s.RowOf(path, 0)->isSelected());
        s.tree.SetCurrent(text, 0);
        QCOMPARE(tree->currentItem(), s.RowOf(text, 0));
        // An index of -1 means no current object and leaves the tree without a current row.
        s.tree.SetCurrent(-1, 0);
        QCOMPARE(tree->currentItem(), nullptr);
        QCOMPARE(sent.count(), 0);
        // Clearing is reported like a user's change.
        s.tree.SelectObjects({text}, 0);
        s.tree.ClearSelection();
        QCOMPARE(sent.count(), 1);
        QVERIFY(sent.at(0).at(0).value<QList<int>>().isEmpty());
    }

    // Fields and links of every page under page rows; a page without any adds no row.
    void formsMode() {
        Setup s(fixture, EditForms);
        s.Load();
        QTreeWidget* tree = s.tree.Tree();
        QCOMPARE(s.tree.TitleLabel()->text(), QStringLiteral("Forms"));
        // The rows belong to several pages, so the header names none of them; the page rows do
        // that instead.
        QCOMPARE(tree->headerItem()->text(0), QString());
        QCOMPARE(s.tree.ViewButton()->menu(), s.tree.FormFilterMenu());
        // Page 3 has no annotations and so no row, while its recorded count is still set, to 0.
        // The number in a page row's text counts its fields and links: the square and its reply
        // are left out of "Page 1 (2)".
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Page 1 (2)"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Page 2 (1)"));
        QCOMPARE(s.tree.RecordedObjectCount(0), 2);
        QCOMPARE(s.tree.RecordedObjectCount(1), 1);
        QCOMPARE(s.tree.RecordedObjectCount(2), 0);
        QTreeWidgetItem* first = tree->topLevelItem(0);
        QCOMPARE(ObjectTreeView::RowInfo(first->child(0)).annotType, int(AnnotTextField));
        QCOMPARE(ObjectTreeView::RowInfo(first->child(1)).annotType, int(AnnotLink));

        // Only links: the text field goes, the page rows stay.
        QList<QAction*> entries = s.tree.FormFilterMenu()->actions();
        // With the separator counted, entry 8 of this menu is "Links". The filter works on the
        // children of the page rows, so page 2 keeps its row even though its only child is hidden.
        entries.at(8)->trigger();
        QVERIFY(first->child(0)->isHidden());
        QVERIFY(!first->child(1)->isHidden());
        QVERIFY(tree->topLevelItem(1)->child(0)->isHidden());
        QVERIFY(!first->isHidden());
        entries.at(0)->trigger();
        QVERIFY(!first->child(0)->isHidden());

        // The check box on page 2 and the text field on page 1 may share an index: SetCurrent
        // picks the row of the page asked for.
        const int box = s.IndexOf(1, 6, AnnotCheckBox);
        QVERIFY(box >= 0);
        s.tree.SetCurrent(box, 1);
        QCOMPARE(tree->currentItem(), tree->topLevelItem(1)->child(0));

        // A page row sends -1.
        QSignalSpy sent(&s.tree, &ObjectTreeView::SelectItems);
        tree->setCurrentItem(first);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<QList<int>>(), QList<int>{-1});
        QCOMPARE(sent.at(0).at(1).toInt(), -1);

        // Selecting the check box goes to its page.
        tree->setCurrentItem(tree->topLevelItem(1)->child(0));
        QCOMPARE(s.view.doc->CurrentPage(), 1);
        QCOMPARE(s.SelectedOnPage(1), QVector<int>{box});
    }

    // Comments of every page with their replies; a reply selects its comment. A rebuild keeps
    // the expansion row by row.
    void commentsMode() {
        Setup s(fixture, EditHand);
        s.Load();
        QTreeWidget* tree = s.tree.Tree();
        QCOMPARE(s.tree.TitleLabel()->text(), QStringLiteral("Comments"));
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Comment"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Text"));
        QVERIFY(!tree->isColumnHidden(1));
        QVERIFY(s.tree.ViewButton()->isHidden());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
        // The field, the link and the check box are not comments, so page 2 has no row and page 1
        // has a single child.
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* pageRow = tree->topLevelItem(0);
        QCOMPARE(pageRow->childCount(), 1);
        QTreeWidgetItem* square = pageRow->child(0);
        QCOMPARE(square->text(1), QStringLiteral("Top"));
        QVERIFY(!square->icon(0).isNull());
        QCOMPARE(square->childCount(), 1);
        QTreeWidgetItem* reply = square->child(0);
        // Only the author and the line break after it are checked, not what the second line holds.
        QVERIFY(reply->text(0).startsWith(QStringLiteral("Bob\n")));
        QCOMPARE(reply->text(1), QStringLiteral("Reply"));
        QVERIFY(!reply->icon(0).isNull());
        const int squareIndex = ObjectTreeView::RowInfo(square).index;
        // The reply has no selection of its own in the page view. It carries the square's index,
        // so choosing it selects the square.
        QCOMPARE(ObjectTreeView::RowInfo(reply).index, squareIndex);

        QSignalSpy sent(&s.tree, &ObjectTreeView::SelectItems);
        tree->setCurrentItem(reply);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<QList<int>>(), QList<int>{squareIndex});
        QCOMPARE(s.SelectedOnPage(0), QVector<int>{squareIndex});

        s.tree.ExpandAll(false);
        // Leaves the page row open and its child closed, so the saved state differs from row to
        // row.
        square->setExpanded(false);
        // Has to run before Load(), which removes the rows whose state is to be kept. Rebuilt rows
        // start collapsed, so the page row checked below can only have been opened by
        // RestoreExpansion.
        s.tree.SaveExpansion();
        s.Load();
        QVERIFY(!tree->topLevelItem(0)->isExpanded());
        s.tree.RestoreExpansion();
        QVERIFY(tree->topLevelItem(0)->isExpanded());
        // The second round saves the opposite state. The page row must stay closed, which shows
        // that the state saved in the first round has been replaced.
        s.tree.CollapseAll(false);
        s.tree.SaveExpansion();
        s.Load();
        s.tree.RestoreExpansion();
        QVERIFY(!tree->topLevelItem(0)->isExpanded());
    }
};

// The generated .moc is included because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(TestObjectTreeView)
#include "tst_objecttreeview.moc"
