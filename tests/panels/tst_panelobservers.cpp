// The panels of a tab as observers of its document: each change reaches exactly the panels that
// listen to it, and every panel learns that a document may not be changed.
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

    void Open(const QString& path) {
        panels_ = OpenTabWithPanels(tab_, path);
        QVERIFY(panels_);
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

    void everyPanelIsListed() {
        Open(dir_.Path("three.pdf"));
        QCOMPARE(panels_->Panels().size(), 8);
        QVERIFY(panels_->Panels().contains(panels_->Thumbnails()));
        QVERIFY(panels_->Panels().contains(panels_->Bookmarks()));
        QVERIFY(panels_->Panels().contains(panels_->Attachments()));
        QVERIFY(panels_->Panels().contains(panels_->Search()));
        QVERIFY(panels_->Panels().contains(panels_->ObjectTree()));
        QVERIFY(panels_->Panels().contains(panels_->Layers()));
        QVERIFY(panels_->Panels().contains(panels_->Signatures()));
        QVERIFY(panels_->Panels().contains(panels_->Inspector()));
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
