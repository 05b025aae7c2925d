// The controller's roads that change pages or comments tell the document model's observers
// (the panels) what changed, once, with the pages concerned.
#include <QTest>

#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "model/pageimport.h"
#include "pageopsfixtures.h"
#include "productpage.h"
#include "tests/support/testfiles.h"

namespace {

using Heard = QList<QPair<DocumentModel::Changes, QList<int>>>;

// The rows join these two flags with |, so a single signal can report a change of content and of
// comments together.
constexpr auto kContent = DocumentModel::ContentChanged;
constexpr auto kComments = DocumentModel::AnnotationsChanged;

// The comment of the fixture's third page, object 1000.
constexpr int kComment = 1000;

// The text of the fixture's comment on the third page; "(gone)" when the page lists none.
QString CommentText(QPDFDocument* doc) {
    // The page is looked up again on each call, so the answer shows the document as it stands
    // after a deletion or an undo.
    CPDF_Array* annots = doc->GetCPDFDocument()->GetPage(2)->GetArrayBy("Annots");
    // A page without "Annots" gives a null array; testing it in the loop condition lets such a
    // page fall through to "(gone)".
    for (int i = 0; annots && i < annots->GetCount(); ++i)
        if (CPDF_Dictionary* annot = annots->GetDictAt(i); annot && annot->GetStringBy("NM") == "note-1")
            return annot->GetUnicodeTextBy("Contents").ToQString();
    return QStringLiteral("(gone)");
}

}  // namespace

// addColumn and QFETCH carry the list in a QVariant, which needs this declaration at global scope.
// The alias also keeps the commas of the nested template out of the macro's argument.
Q_DECLARE_METATYPE(Heard)

class TestDocumentChanges : public QObject {
    Q_OBJECT
    ScratchFolder dir;

private slots:
    // Both files are written once. Each row loads five.pdf into a view of its own, so an edit made
    // in one row does not reach the next.
    void initTestCase() {
        InstallProbedPages();
        FPDF_InitLibrary();
        QVector<FixturePage> pages = NumberedPages(5);
        // Object 1000 is the first of the extra objects handed to WriteFixturePdf below. kComment
        // repeats the number, so the two must change together.
        pages[2].extra = "/Annots [1000 0 R]";
        QVERIFY(WriteFixturePdf(dir.Path("five.pdf"), pages, QByteArray(),
                                {"<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (Note) "
                                 "/T (Reviewer) /NM (note-1) >>"}));
        QVERIFY(WriteFixturePdf(dir.Path("two.pdf"), NumberedPages(2)));
    }

    // Each row lists the complete run of signals it expects, in order, with zero-based page
    // indexes.
    void roadsTellTheObservers_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<Heard>("expected");
        QTest::newRow("insert blank page") << "blank" << Heard{{DocumentModel::PageAdded, {2}}};
        // The two pages of two.pdf land at the front and are reported in one signal with both
        // indexes, not in one signal per page.
        QTest::newRow("insert pages of a file") << "file" << Heard{{DocumentModel::PageAdded, {0, 1}}};
        QTest::newRow("delete page") << "delete" << Heard{{DocumentModel::PageRemoved, {1}}};
        // A move is reported with an empty page list.
        QTest::newRow("move page") << "move" << Heard{{DocumentModel::PageMoved, {}}};
        QTest::newRow("turn page") << "turn" << Heard{{kContent, {3}}};
        QTest::newRow("page boxes") << "boxes" << Heard{{kContent, {4}}};
        QTest::newRow("delete comment") << "delete comment" << Heard{{kContent | kComments, {2}}};
        // Two equal signals are expected here: the first comes from the deletion, the second from
        // Undo.
        QTest::newRow("undo comment deletion")
            << "undo" << Heard{{kContent | kComments, {2}}, {kContent | kComments, {2}}};
        // Editing the text raises the comment flag alone, unlike a deletion, which raises the
        // content flag too.
        QTest::newRow("edit comment text") << "edit comment" << Heard{{kComments, {2}}};
    }
    void roadsTellTheObservers() {
        QFETCH(QString, road);
        QFETCH(Heard, expected);
        ControllerView v;
        QPDFDocument* doc = v.doc;
        QCOMPARE(doc->LoadPDF(dir.Path("five.pdf"), ""), 0);
        Heard heard;
        // The connection is made after LoadPDF, so signals sent while loading stay out of the
        // list.
        connect(doc->Model(), &DocumentModel::changed, this,
                [&heard](DocumentModel::Changes what, const QList<int>& pages) {
                    heard.append({what, pages});
                });
        // This is the object number of the page's dictionary, not its index; SelectAnnotation
        // takes it beside the comment's number and answers with the page index, 2.
        const int pageObjNum = int(doc->GetCPDFDocument()->GetPage(2)->GetObjNum());
        // DeleteObject and ChangeFieldComment are not told which comment to work on, so they
        // depend on the selection made here.
        auto pickComment = [&] {
            doc->LoadPageShapes(2);
            QCOMPARE(doc->SelectAnnotation(kComment, pageObjNum), 2);
            doc->GoToPage(2, false);
        };
        if (road == "blank") {
            doc->InsertBlankPage(612, 792, CFX_FloatRect(), 2);
            QCOMPARE(doc->PageCount(), 6);
        } else if (road == "file") {
            QString range;
            // Both pages of two.pdf come in, 5 + 2 = 7. What InsertPages returns is handed to
            // CloseImportSource at once.
            CloseImportSource(doc->InsertPages(dir.Path("two.pdf"), "", range, 0, 0, false));
            QCOMPARE(doc->PageCount(), 7);
        } else if (road == "delete") {
            // Given nothing but an index, the call takes that page out: five pages become four.
            doc->ReplacePages(1);
            QCOMPARE(doc->PageCount(), 4);
        } else if (road == "move") {
            doc->MovePageList(0, 3);
        } else if (road == "turn") {
            doc->RotatePage(3, 1, true);
        } else if (road == "boxes") {
            doc->SetPageBoxes(CFX_FloatRect(0, 0, 300, 300), CFX_FloatRect(0, 0, 300, 300), 4);
        } else if (road == "delete comment" || road == "undo") {
            // The two rows share the deletion; "undo" then goes one step further in the same
            // branch.
            pickComment();
            heard.clear();                    // the selection is no change of the document
            doc->DeleteObject(false, false);  // the window's Delete in the viewing modes
            QCOMPARE(CommentText(doc), QStringLiteral("(gone)"));
            if (road == "undo") {
                doc->Undo();
                QCOMPARE(CommentText(doc), QStringLiteral("Note"));
            }
        } else if (road == "edit comment") {
            pickComment();
            heard.clear();
            doc->ChangeFieldComment(QStringLiteral("Subject"), QStringLiteral("Reviewer"),
                                    QStringLiteral("Edited"));
            QCOMPARE(CommentText(doc), QStringLiteral("Edited"));
        }
        // The whole list is compared, so a doubled or additional signal fails the row just as a
        // missing one does.
        QCOMPARE(heard, expected);
    }
};

QTEST_MAIN(TestDocumentChanges)
#include "tst_documentchanges.moc"
