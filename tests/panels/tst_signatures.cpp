// The Signatures panel on a fixture with signed, unsigned, inherited and page-less fields, and
// over the signed corpus files against pdfsig.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/util/notavailable.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "pageview/clabel.h"
#include "panels/documentpanels.h"
#include "panels/signatureformtab.h"
#include "tabs/qtabpage.h"
#include "tests/document/controllerfixtures.h"
#include "pageview/docpage.h"

namespace {

// Reads the text of the direct children only. A row whose content is shown by an item widget gives
// whatever text the item itself holds, which is empty for the link row.
QStringList Children(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// There is one top-level item per listed signature, so this gives the signed or unsigned headings
// in display order.
QStringList Top(QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

}  // namespace

class TestSignatures : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Written once in initTestCase() and opened anew by each fixture test. Tests change only the
    // document in memory, so the file stays the same for the next one.
    QString fixture_;

    // A tab on the file with its panels; the panel is refreshed as the tab does.
    QStringList waiting_;

    // Members are destroyed in reverse order, so the panels go before the tab they were built on.
    // The panel pointer is borrowed from the panels and is not deleted here.
    struct Opened {
        std::unique_ptr<QTabPage> tab;
        std::unique_ptr<DocumentPanels> panels;
        SignatureFormTab* panel = nullptr;
    };
    // Fills a struct passed in and returns nothing, because QCOMPARE leaves the function with a
    // bare return when it fails, which only compiles in a void function.
    static void Open(Opened& o, const QString& path) {
        o.tab = std::make_unique<QTabPage>(nullptr, false, false, 72);
        o.tab->resize(900, 700);
        QCOMPARE(o.tab->OpenFile(path, QString()), 0);
        o.panels = std::make_unique<DocumentPanels>(o.tab.get(), true);
        o.panel = o.panels->Signatures();
        o.panel->Refresh();
    }

private slots:
    // Runs before every test function and data row, so the message counts checked below start from
    // zero.
    void init() { waiting_.clear(); }
    void initTestCase() {
        InstallDocPageFactory();
        FPDF_InitLibrary();
        // The signature dialogs answer with the waiting message; collect it instead of a modal box.
        SetNotAvailableSink([this](const QString& text) { waiting_ << text; });
        QVERIFY(dir_.isValid());
        fixture_ = dir_.filePath("signatures.pdf");
        // The extra objects are numbered from 1000 in list order, and the three pages are objects
        // 10, 12 and 14. Inserting an object in the middle of the list shifts the later numbers,
        // in the references here and in the expected values of the tests.
        QVector<FixturePage> pages = NumberedPages(3);
        // A page's /Annots entry ties a widget to it: 1003 to page 1, 1004 to page 2 and 1005 to
        // page 3. Field 1002 is in none of them.
        pages[0].extra = "/Annots [1003 0 R]";
        pages[1].extra = "/Annots [1004 0 R]";
        pages[2].extra = "/Annots [1005 0 R]";
        QVERIFY(WriteFixturePdf(
            fixture_, pages, "/AcroForm << /Fields [1000 0 R 1002 0 R 1003 0 R 1004 0 R] /SigFlags 3 >>",
            {// a signed field whose widget is a separate kid: "T" and "V" come from the parent
             "<< /FT /Sig /T (Signer1) /V 1001 0 R /Kids [1005 0 R] >>",
             // the signer's name in UTF-8 without a byte-order mark, as signing tools write it
             "<< /Type /Sig /Filter /Adobe.PPKLite /Name (Jan\xC5\x98 Roe) /Reason (Approval) /Contents <3082AB> >>",
             // a field no page lists
             "<< /FT /Sig /T (Orphan) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] >>",
             // unsigned and nameless on page 1
             "<< /FT /Sig /Type /Annot /Subtype /Widget /Rect [100 100 200 150] /P 10 0 R >>",
             // a value without contents counts as unsigned
             "<< /FT /Sig /T (Empty) /V << /Type /Sig /Name (X) /Contents <> >> /Type /Annot /Subtype /Widget "
             "/Rect [100 100 200 150] /P 12 0 R >>",
             "<< /Type /Annot /Subtype /Widget /Parent 1000 0 R /Rect [100 100 200 150] /P 14 0 R >>"}));
    }

    void listsTheFields() {
        Opened o;
        Open(o, fixture_);
        QTreeWidget* tree = o.panel->Tree();
        // The order is not that of /Fields, where the signed field comes first. The field without
        // a page leads, and the others follow by page.
        QCOMPARE(Top(tree), (QStringList{"Unsigned Signature", "Unsigned Signature", "Unsigned Signature",
                                         "Signed Signature"}));
        QCOMPARE(Children(tree->topLevelItem(0)), QStringList{"Orphan Location: Document"});
        // The field on page 1 has no name, so the row falls back to "Signature".
        QCOMPARE(Children(tree->topLevelItem(1)), QStringList{"Signature Location: Page 1"});
        QCOMPARE(Children(tree->topLevelItem(2)), QStringList{"Empty Location: Page 2"});
        // The bytes C5 98 in the fixture must be read as UTF-8 to give this one letter. The last
        // child has no text of its own because a link widget covers it.
        QCOMPARE(Children(tree->topLevelItem(3)),
                 (QStringList{QString::fromUtf8("Signed by: Jan\u0158 Roe"), "Reason: Approval", "Location: Page 3", ""}));
        QVERIFY(!tree->topLevelItem(3)->isExpanded());
        // The signed field and its separate kid make one entry, not two. It carries the number of
        // the widget, 1005, and not that of the parent, 1000.
        QCOMPARE(o.panel->Entries().size(), 4);
        // No page lists this field, so -1 stands in for the page object.
        QCOMPARE(o.panel->Entries()[0].pageObjNum, -1);
        QCOMPARE(o.panel->Entries()[3].objNum, 1005);
        QCOMPARE(o.panel->Entries()[3].pageObjNum, 14);
        // Page numbers count from one, unlike the index into the fixture's pages.
        QCOMPARE(o.panel->Entries()[3].pageNumber, 3);
        QVERIFY(o.panel->HasSignedSignatures());

        // Every item carries its entry; the link shows the signed version.
        cert_list_t entry;
        // A child item gives the same entry as its heading, so code working on the current item
        // need not climb to the parent first.
        QVERIFY(SignatureFormTab::EntryOfItem(tree->topLevelItem(3)->child(1), entry));
        QCOMPARE(entry.objNum, 1005);
        auto* link = qobject_cast<CLabel*>(tree->itemWidget(tree->topLevelItem(3)->child(3), 0));
        QVERIFY(link);
        QCOMPARE(link->text(), QStringLiteral(" Click to view this version"));
        QVERIFY(link->font().underline());
        QSignalSpy pdf(o.panel, &SignatureFormTab::ShowSignaturePDF);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(pdf.count(), 1);
        // The first two arguments are the widget and page object numbers, the same pair the entry
        // holds.
        QCOMPARE(pdf[0], (QVariantList{1005, 14, 4}));
        // The signed version opens with the signing dialogs; until then the click says so.
        QCOMPARE(waiting_.size(), 1);
        QVERIFY(waiting_[0].startsWith(QStringLiteral("\"View Signed Version\" is not available yet")));
    }

    void selectionAndButtons() {
        Opened o;
        Open(o, fixture_);
        QSignalSpy go(o.panel, &SignatureFormTab::GotoAttach);
        QSignalSpy info(o.panel, &SignatureFormTab::ShowSignatureInfo);
        QSignalSpy del(o.panel, &SignatureFormTab::DeleteSignature);
        // In this mode a signature can be viewed but not deleted, so the two buttons must differ
        // for the same selection.
        o.tab->Document()->SetEditMode(1, true);
        o.panel->SelectSignature(1005);
        QCOMPARE(go.count(), 0);  // selecting from the page emits nothing back
        QVERIFY(o.panel->ViewButton()->isEnabled());
        QVERIFY(!o.panel->DeleteButton()->isEnabled());
        o.tab->Document()->SetEditMode(0, true);
        // The test asks for the update after changing the mode and does not rely on the button
        // following by itself.
        o.panel->UpdateDeleteButton();
        QVERIFY(o.panel->DeleteButton()->isEnabled());
        o.panel->ViewButton()->click();
        QCOMPARE(info.count(), 1);
        QCOMPARE(info[0], (QVariantList{1005, 14}));
        QCOMPARE(waiting_.size(), 1);
        QVERIFY(waiting_[0].startsWith(QStringLiteral("\"Signature Properties\" is not available yet")));
        o.panel->DeleteButton()->click();
        QCOMPARE(del.count(), 1);

        // Changing the current item in the tree counts as the user's choice and does emit, unlike
        // SelectSignature() above. The page object is -1 because this field has no page.
        o.panel->Tree()->setCurrentItem(o.panel->Tree()->topLevelItem(0));
        QCOMPARE(go.count(), 1);
        QCOMPARE(go[0], (QVariantList{1002, -1}));
        o.panel->ClearSelection();
        QVERIFY(!o.panel->ViewButton()->isEnabled());
        QVERIFY(!o.panel->DeleteButton()->isEnabled());
        // No entry has this number, so the call must leave nothing selected that could be deleted.
        o.panel->SelectSignature(4242);
        QVERIFY(!o.panel->DeleteButton()->isEnabled());
    }

    void signedStaysKnown() {
        Opened o;
        Open(o, fixture_);
        // A second panel on the same document that nobody has refreshed, to see that the question
        // alone makes it list the fields.
        SignatureFormTab fresh(nullptr, o.tab->Document());
        QVERIFY(fresh.HasSignedSignatures());  // refreshes first when never refreshed
        QCOMPARE(fresh.Entries().size(), 4);
        // Once a signed field was listed the answer stays, also after it is gone.
        o.tab->Document()->GetCPDFDocument()->GetIndirectObject(1000)->GetDict()->RemoveAt("V");
        // The value sat on parent 1000 and the widget only inherited it, so removing it there
        // turns the row of 1005 into an unsigned one.
        o.panel->Refresh();
        QVERIFY(!Top(o.panel->Tree()).contains("Signed Signature"));
        QVERIFY(o.panel->HasSignedSignatures());
    }

    void corpusAgreesWithPdfsig_data() {
        QTest::addColumn<QString>("file");
        // A row is added only for files that exist, so the test does not depend on having the
        // whole corpus.
        for (const char* name : {"pdfjs/issue16553.pdf", "pdfjs/issue17069.pdf", "pdfjs/xfa_filled_imm1344e.pdf"})
            if (QFile::exists(CorpusDir() + "/" + name))
                QTest::newRow(name) << CorpusDir() + "/" + name;
    }
    void corpusAgreesWithPdfsig() {
        QFETCH(QString, file);
        Opened o;
        Open(o, file);
        QStringList signedNames;
        const QString report = RunTool("pdfsig", {file});
        QRegularExpression re("Signature Field Name: ([^\\n]*)");
        // pdfsig prints the full dotted field name while the panel side reads only the field's own
        // part, so the last section is kept: "form.page.Sig1" becomes "Sig1".
        for (auto it = re.globalMatch(report); it.hasNext();)
            signedNames << it.next().captured(1).section('.', -1);
        QStringList ours;
        QTreeWidget* tree = o.panel->Tree();
        CPDF_Document* document = o.tab->Document()->GetCPDFDocument();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Unsigned fields are skipped, since the comparison is about signed ones only.
            if (tree->topLevelItem(i)->text(0) != "Signed Signature")
                continue;
            cert_list_t entry;
            QVERIFY(SignatureFormTab::EntryOfItem(tree->topLevelItem(i), entry));
            // The lookup goes up through the parents, so a kid widget without a name of its own
            // still gives its field's name.
            const CPDF_Object* name = FPDF_GetFieldAttr(document->GetIndirectObject(entry.objNum)->GetDict(), "T");
            ours << (name ? name->GetUnicodeText().ToQString() : QString());
        }
        // Two empty lists would compare equal, so the report must name at least one signature
        // before the comparison means anything.
        QVERIFY(!signedNames.isEmpty());
        // List equality also compares the order, so the panel has to show signed fields in the
        // order pdfsig reports them.
        QCOMPARE(ours, signedNames);
        QVERIFY(o.panel->HasSignedSignatures());
    }
};

QTEST_MAIN(TestSignatures)
#include "tst_signatures.moc"
