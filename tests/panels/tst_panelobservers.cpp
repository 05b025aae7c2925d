// The panels of a tab as observers of its document: each change reaches exactly the panels that
// listen to it, and every panel learns that a document may not be changed.
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "model/documentmodel.h"
#include "model/pageoperations.h"
#include "panels/documentpanel.h"
#include "panels/documentpanels.h"
#include "panels/layerform.h"
#include "panels/objectinspector.h"
#include "panels/objecttreeview.h"
#include "panels/qattachment.h"
#include "panels/searchformtab.h"
#include "panels/qbookmarkstree.h"
#include "panels/qthumbnailslist.h"
#include "panels/signatureformtab.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "tests/panels/tabfixture.h"
#include "tests/support/testfiles.h"

class TestPanelObservers : public QObject {
    Q_OBJECT
    ScratchFolder dir_;
    QTabPage* tab_ = nullptr;
    DocumentPanels* panels_ = nullptr;

    // With `all`, the panels made on first use are asked for, so every panel is made.
    void Open(const QString& path, bool all = true) {
        panels_ = OpenTabWithPanels(tab_, path);
        QVERIFY(panels_);
        if (all) {
            QVERIFY(panels_->Bookmarks() && panels_->Attachments() && panels_->Search() &&
                    panels_->ObjectTree() && panels_->Layers() && panels_->Signatures());
            QCOMPARE(panels_->Panels().size(), 8);
        }
    }
    QStringList Listed() const {
        QStringList names;
        for (DocumentPanel* panel : panels_->Panels())
            names << dynamic_cast<QObject*>(panel)->metaObject()->className();
        return names;
    }
    // The panels that were told anything, and what.
    QMap<QString, int> Told() const {
        QMap<QString, int> told;
        for (DocumentPanel* panel : panels_->Panels())
            if (panel->Told())
                told[dynamic_cast<QObject*>(panel)->metaObject()->className()] = int(panel->Told());
        return told;
    }

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFixturePdf(dir_.Path("three.pdf"), NumberedPages(3)));
        // The same pages with an owner password that forbids changing the document.
        int code = -1;
        RunTool("qpdf", {"--encrypt", "", "owner", "256", "--modify=none", "--", dir_.Path("three.pdf"),
                         dir_.Path("locked.pdf")},
                &code);
        QCOMPARE(code, 0);
    }
    void cleanupTestCase() { delete tab_; }

    // A new tab makes the panels of its first window; each made panel has the tab's document.
    void everyPanelIsListed() {
        Open(dir_.Path("three.pdf"), false);
        QCOMPARE(Listed(), QStringList({"QThumbnailsList", "ObjectInspector"}));
        for (DocumentPanel* panel : panels_->Panels())
            QCOMPARE(panel->LoadedDocument(), tab_->Document());
        QVERIFY(panels_->Panels().contains(panels_->Bookmarks()));
        QVERIFY(panels_->Panels().contains(panels_->Attachments()));
        QVERIFY(panels_->Panels().contains(panels_->Search()));
        QVERIFY(panels_->Panels().contains(panels_->ObjectTree()));
        QVERIFY(panels_->Panels().contains(panels_->Layers()));
        QVERIFY(panels_->Panels().contains(panels_->Signatures()));
        QCOMPARE(panels_->Panels().size(), 8);
        QVERIFY(panels_->Panels().contains(panels_->Thumbnails()));
        QVERIFY(panels_->Panels().contains(panels_->Bookmarks()));
        QVERIFY(panels_->Panels().contains(panels_->Attachments()));
        QVERIFY(panels_->Panels().contains(panels_->Layers()));
        QVERIFY(panels_->Panels().contains(panels_->Inspector()));
        // Changes and a new reading of the document reach the panels made later too.
        for (DocumentPanel* panel : panels_->Panels())
            QCOMPARE(panel->LoadedDocument(), tab_->Document());
        tab_->Document()->Model()->NoteChange(DocumentModel::FormValuesChanged);
        QCOMPARE(int(panels_->Signatures()->Told()), int(DocumentModel::FormValuesChanged));
        panels_->Reload();
        QVERIFY(Told().isEmpty());
    }

    // A panel not made yet is made when its tab is first shown, then holds the document and its
    // read-only state, and stands in its tab.
    void panelMadeOnFirstShow_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("file");
        for (const QString file : {"three.pdf", "locked.pdf"}) {
            QTest::newRow(qPrintable("search " + file)) << 3 << "SearchFormTab" << file;
            QTest::newRow(qPrintable("object tree " + file)) << 4 << "ObjectTreeView" << file;
            QTest::newRow(qPrintable("layers " + file)) << 6 << "layerForm" << file;
            QTest::newRow(qPrintable("signatures " + file)) << 5 << "SignatureFormTab" << file;
        }
    }
    void panelMadeOnFirstShow() {
        QFETCH(int, number);
        QFETCH(QString, panel);
        QFETCH(QString, file);
        Open(dir_.Path(file), false);
        QVERIFY(!Listed().contains(panel));
        // Clicked in the tab bar, as the user opens it.
        QTabWidget* tabs = panels_->PanelTabs();
        // The layers' tab comes before the signatures'.
        const int index = number == 5 ? 6 : number == 6 ? 5 : number;
        emit tabs->tabBar()->tabBarClicked(index);
        QVERIFY(panels_->IsLeftPanelOpen());
        QApplication::processEvents();
        QCOMPARE(Listed().count(panel), 1);
        QWidget* made = panels_->CurrentLeftPanel();
        QVERIFY(made);
        QCOMPARE(QString(made->metaObject()->className()), panel);
        QVERIFY(made->isVisible());
        QVERIFY(made->width() > tab_->CollapsedPanelWidth());
        auto* observer = dynamic_cast<DocumentPanel*>(made);
        QCOMPARE(observer->LoadedDocument(), tab_->Document());
        QCOMPARE(observer->IsReadOnly(), file == "locked.pdf");
        // Shown again, it is the same panel.
        emit tabs->tabBar()->tabBarClicked(0);
        emit tabs->tabBar()->tabBarClicked(index);
        QCOMPARE(panels_->CurrentLeftPanel(), made);
        QCOMPARE(Listed().count(panel), 1);
    }

    void changesReachTheirListeners_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("flags");
        QTest::newRow("bookmark added") << "bookmark" << QString() << 0;
        QTest::newRow("page turned") << "rotate" << "QThumbnailsList" << int(DocumentModel::ContentChanged);
        QTest::newRow("page added") << "insert" << QString() << 0;
        QTest::newRow("signature signed") << "sign" << "SignatureFormTab" << int(DocumentModel::FormValuesChanged);
        QTest::newRow("every change") << "all" << QString() << 0;
    }
    void changesReachTheirListeners() {
        QFETCH(QString, change);
        QFETCH(QString, panel);
        QFETCH(int, flags);
        Open(dir_.Path("three.pdf"));
        QVERIFY(Told().isEmpty());
        QPDFDocument* document = tab_->Document();
        DocumentModel* model = document->Model();
        QList<DocumentModel::Changes> spy;
        connect(model, &DocumentModel::changed, this, [&spy](DocumentModel::Changes what) { spy << what; });
        QMap<QString, int> expected;
        if (!panel.isEmpty())
            expected[panel] = flags;
        if (change == "bookmark") {
            // The panel's own Add Bookmark writes the outline into the document.
            panels_->Bookmarks()->AddAtView(QStringLiteral("Chapter"));
            QCOMPARE(panels_->Bookmarks()->topLevelItemCount(), 1);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0), DocumentModel::Changes(DocumentModel::BookmarksChanged));
        } else if (change == "rotate") {
            PageOperations::RotatePages(*model, {1}, 1);
            QCOMPARE(spy.size(), 1);
        } else if (change == "insert") {
            // Nothing shows the page list through a change yet: the page operations place the
            // thumbnails themselves.
            model->NoteChange(DocumentModel::PageAdded, {3});
        } else if (change == "sign") {
            emit document->changeSign();
            QCOMPARE(spy.size(), 1);
        } else {
            model->NoteChange(DocumentModel::Changes(0x3ff));
            expected["QThumbnailsList"] = int(DocumentModel::ContentChanged);
            expected["SignatureFormTab"] = int(DocumentModel::FormValuesChanged);
        }
        QCOMPARE(Told(), expected);
        disconnect(model, &DocumentModel::changed, this, nullptr);
        // Reading the document again forgets what the panels were told.
        panels_->Reload();
        QVERIFY(Told().isEmpty());
    }

    void readOnlyReachesEveryPanel() {
        Open(dir_.Path("three.pdf"));
        for (DocumentPanel* panel : panels_->Panels())
            QVERIFY(!panel->IsReadOnly());
        QVERIFY(panels_->Layers()->findChild<QWidget*>("pushButton_createNewLayer")->isEnabled());
        Open(dir_.Path("locked.pdf"));
        QCOMPARE(panels_->Panels().size(), 8);
        for (DocumentPanel* panel : panels_->Panels())
            QVERIFY2(panel->IsReadOnly(), dynamic_cast<QObject*>(panel)->metaObject()->className());
        // The layers panel offers no edits of a locked document.
        QVERIFY(!panels_->Layers()->findChild<QWidget*>("pushButton_createNewLayer")->isEnabled());
    }
};

QTEST_MAIN(TestPanelObservers)
#include "tst_panelobservers.moc"
