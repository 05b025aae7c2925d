// The page's objects on the page model alone, no page widget: paint order, alignment and a
// geometry field on a selection, each one undo step that undo and redo walk; what the model
// tells its views; and the engine page and objects going with the view that loaded them.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "../pdfbytes.h"
#include "engine/api/fpdfview.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "model/documentmodel.h"
#include "model/pagemodel.h"
#include "shapes/pdfshape.h"

// Drives a PageModel through select, edit, undo and redo, and checks each step against the
// engine's object list, the shapes' rectangles, the undo and redo depths and the changed signal.
// Qt Test runs initTestCase first, which starts the engine library and writes one PDF; each test
// then opens that file in a document of its own, so no edit reaches the next test. The tests with
// a _data twin run once for each of its rows. Declaring the metatype lets QSignalSpy hand back the
// signal's flags through a QVariant.
Q_DECLARE_METATYPE(PageModel::Changes)

namespace {

// One 400 x 400 page with three filled squares, in paint order: 20 at (10, 10), 40 at
// (100, 100), 60 at (200, 200) (page space, bottom-left origin).
QByteArray ThreeSquares() {
    // Each square has its own fill operator, which gives three separate page objects rather than
    // one path with three rectangles.
    const QByteArray content =
        "0 0 1 rg 10 10 20 20 re f 1 0 0 rg 100 100 40 40 re f 0 1 0 rg 200 200 60 60 re f";
    // The references 2 0 R, 3 0 R and 4 0 R follow the places in this list counted from 1, so an
    // object inserted in between means renumbering them.
    return PdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

// The page objects of the page, in paint order.
QList<CPDF_PageObject*> ObjectOrder(PageModel& page) {
    // The pointers are borrowed from the engine page and serve as identities; they are good only
    // while that page is loaded.
    QList<CPDF_PageObject*> objects;
    for (const auto& object : *page.EnginePage()->GetPageObjectList())
        objects << object.get();
    return objects;
}

}  // namespace

class TestPageModelObjects : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file;

    // A document model with the fixture open and its first page's objects built.
    struct Open {
        // The document lives as long as this struct and page points at what it handed out, so a
        // test keeps its Open in a local variable to the end.
        DocumentModel document;
        PageModel* page = nullptr;
        explicit Open(const QString& path) {
            // Load reports success as 0. A failure here or in EnsureObjects leaves page null,
            // which is why the tests check open.page before anything else.
            if (document.Load(path, QString()) != 0)
                return;
            page = document.Page(0);
            if (page && !page->EnsureObjects())
                page = nullptr;
        }
    };

private slots:
    void initTestCase() {
        FPDF_InitLibrary();
        qRegisterMetaType<PageModel::Changes>();
        file = dir.filePath("squares.pdf");
        QFile out(file);
        // A failed check in initTestCase makes Qt Test skip all the test functions. The QFile
        // closes when this function returns, so the bytes are on disk before the first Load.
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ThreeSquares());
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void paintOrderWithUndo_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("forward") << int(PaintOrder::BringForward) << 0 << 1;
        QTest::newRow("front") << int(PaintOrder::BringToFront) << 0 << 2;
        QTest::newRow("backward") << int(PaintOrder::SendBackward) << 2 << 1;
        QTest::newRow("back") << int(PaintOrder::SendToBack) << 2 << 0;
        // Already at the end: nothing moves and no step is recorded.
        QTest::newRow("front of front") << int(PaintOrder::BringToFront) << 2 << 2;
        QTest::newRow("back of back") << int(PaintOrder::SendToBack) << 0 << 0;
    }
    void paintOrderWithUndo() {
        QFETCH(int, where);
        QFETCH(int, from);
        QFETCH(int, to);
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        QCOMPARE(page.PageObjects().shapes.size(), 3);
        // Taken before the move, so before[from] names the moved object wherever it ends up.
        const QList<CPDF_PageObject*> before = ObjectOrder(page);
        page.Select({from}, from);
        bool back = false, forward = false;
        QVERIFY(page.ZOrderState(back, forward));
        QCOMPARE(back, from > 0);
        QCOMPARE(forward, from < 2);
        // Created after Select, so only signals from the move itself are counted.
        QSignalSpy changed(&page, &PageModel::changed);
        QCOMPARE(page.MovePaintOrder(PaintOrder(where)), from != to);
        // The engine's list and the model's shapes must stay parallel. In the row "front", the
        // object from index 0 has to be at index 2 in both, and the active index follows it there.
        QCOMPARE(ObjectOrder(page).indexOf(before[from]), to);
        QCOMPARE(page.PageObjects().shapes[to]->GetPageObject(), before[from]);
        QCOMPARE(page.PageObjects().activeIndex, to);
        QCOMPARE(page.UndoDepth(), from != to ? 1 : 0);
        QCOMPARE(bool(page.PageObjects().objectsChanged), from != to);
        if (from == to) {
            QCOMPARE(changed.count(), 0);
            return;
        }
        // One signal covers the whole move, even when "front" carries the object past two others.
        QCOMPARE(changed.count(), 1);
        const auto what = changed.first().first().value<PageModel::Changes>();
        QVERIFY(what & PageModel::ObjectsChanged);
        QVERIFY(what & PageModel::ShapesListed);
        page.Undo(true);
        QCOMPARE(ObjectOrder(page), before);
        QCOMPARE(page.UndoDepth(), 0);
        QCOMPARE(page.RedoDepth(), 1);
        // Undo leaves nothing selected, so the redo below has to find its object without the help
        // of a selection.
        QVERIFY(page.SelectedIndexes().isEmpty());
        page.Redo(true);
        QCOMPARE(ObjectOrder(page).indexOf(before[from]), to);
        QCOMPARE(page.UndoDepth(), 1);
    }

    void alignmentWithUndo_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<QRectF>("first");   // the 20 square after the step
        QTest::addColumn<QRectF>("second");  // the 40 square (active)
        // Two selected: the active one is the reference (top-left origin, page 400 high).
        QTest::newRow("left") << int(Alignment::Left) << QRectF(100, 370, 20, 20) << QRectF(100, 260, 40, 40);
        // Right edges meet: 100 + 40 - 20 = 120.
        QTest::newRow("right") << int(Alignment::Right) << QRectF(120, 370, 20, 20)
                               << QRectF(100, 260, 40, 40);
        QTest::newRow("top") << int(Alignment::Top) << QRectF(10, 260, 20, 20) << QRectF(100, 260, 40, 40);
        // Bottom edges meet at 260 + 40 = 300, so the smaller square's top is 300 - 20 = 280.
        QTest::newRow("bottom") << int(Alignment::Bottom) << QRectF(10, 280, 20, 20)
                                << QRectF(100, 260, 40, 40);
        // The reference's centre is at 100 + 20 = 120, less half of 20 gives 110; vertically 260 +
        // 20 - 10 = 270.
        QTest::newRow("centre horizontally")
            << int(Alignment::CenterHorizontal) << QRectF(110, 370, 20, 20) << QRectF(100, 260, 40, 40);
        QTest::newRow("centre vertically")
            << int(Alignment::CenterVertical) << QRectF(10, 270, 20, 20) << QRectF(100, 260, 40, 40);
    }
    void alignmentWithUndo() {
        QFETCH(int, how);
        QFETCH(QRectF, first);
        QFETCH(QRectF, second);
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        // Bound by reference rather than copied, so the reads after undo and redo see the list as
        // it then is.
        const QList<PDFShape*>& shapes = page.PageObjects().shapes;
        const QRectF firstBefore = shapes[0]->GetRectF(), secondBefore = shapes[1]->GetRectF();
        // The fixture counts y from the bottom and the shapes from the top: the square spans 10 to
        // 30, so its top is 400 - 30 = 370.
        QCOMPARE(firstBefore, QRectF(10, 370, 20, 20));
        page.Select({0, 1}, 1);
        QVERIFY(page.HasMultipleSelection());
        page.Align(Alignment(how));
        QCOMPARE(shapes[0]->GetRectF(), first);
        QCOMPARE(shapes[1]->GetRectF(), second);
        QCOMPARE(shapes[2]->GetRectF(), QRectF(200, 140, 60, 60));  // not selected
        QCOMPARE(page.UndoDepth(), 1);
        page.Undo(true);
        QCOMPARE(shapes[0]->GetRectF(), firstBefore);
        QCOMPARE(shapes[1]->GetRectF(), secondBefore);
        page.Redo(true);
        QCOMPARE(shapes[0]->GetRectF(), first);
    }

    // One selected shape aligns on the page.
    void alignmentOnThePage() {
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        page.Select({2}, 2);
        QVERIFY(!page.HasMultipleSelection());
        // With a single shape the page edge is the reference: 400 - 60 = 340. Each call records
        // its own step, hence the depth of 2 at the end.
        page.Align(Alignment::Right);
        QCOMPARE(page.ActiveShape()->GetRectF(), QRectF(340, 140, 60, 60));
        page.Align(Alignment::Top);
        QCOMPARE(page.ActiveShape()->GetRectF(), QRectF(340, 0, 60, 60));
        QCOMPARE(page.UndoDepth(), 2);
    }

    void geometryFieldsWithUndo_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<double>("value");
        QTest::addColumn<QRectF>("active");  // the 40 square after the step
        QTest::addColumn<QRectF>("other");   // the 20 square, selected too
        // Absolute values go to every selected shape; deltas are measured on the active one.
        QTest::newRow("left") << "left" << true << 50.0 << QRectF(50, 260, 40, 40) << QRectF(50, 370, 20, 20);
        // The value is still the active shape's target: 100 to 150 is a delta of 50, which takes
        // the other square from 10 to 60.
        QTest::newRow("left by") << "left" << false << 150.0 << QRectF(150, 260, 40, 40)
                                 << QRectF(60, 370, 20, 20);
        QTest::newRow("top") << "top" << true << 10.0 << QRectF(100, 10, 40, 40) << QRectF(10, 10, 20, 20);
        QTest::newRow("width") << "width" << true << 80.0 << QRectF(100, 260, 80, 40)
                               << QRectF(10, 370, 80, 20);
        QTest::newRow("width at least 2.5")
            << "width" << true << 1.0 << QRectF(100, 260, 2.5, 40) << QRectF(10, 370, 2.5, 20);
        // 40 to 30 is a delta of -10, so the other square shrinks from 20 to 10. The top edges
        // stay and the bottom edges move up.
        QTest::newRow("height by") << "height" << false << 30.0 << QRectF(100, 260, 40, 30)
                                   << QRectF(10, 370, 20, 10);
    }
    void geometryFieldsWithUndo() {
        QFETCH(QString, field);
        QFETCH(bool, absolute);
        QFETCH(double, value);
        QFETCH(QRectF, active);
        QFETCH(QRectF, other);
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        const QList<PDFShape*>& shapes = page.PageObjects().shapes;
        page.Select({0, 1}, 1);
        // The last branch takes any name not listed before it, so a row for a new field needs a
        // branch of its own here.
        if (field == "left")
            page.SetLeft(absolute, value);
        else if (field == "top")
            page.SetTop(absolute, value);
        else if (field == "width")
            page.SetWidth(absolute, value);
        else
            page.SetHeight(absolute, value);
        QCOMPARE(shapes[1]->GetRectF(), active);
        QCOMPARE(shapes[0]->GetRectF(), other);
        QVERIFY(page.PageObjects().objectsChanged);
        // Both shapes changed, yet a single undo has to restore the two of them.
        QCOMPARE(page.UndoDepth(), 1);
        page.Undo(true);
        QCOMPARE(shapes[1]->GetRectF(), QRectF(100, 260, 40, 40));
        QCOMPARE(shapes[0]->GetRectF(), QRectF(10, 370, 20, 20));
    }

    // Without a selection the operations change nothing and record nothing.
    void nothingSelected() {
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        QSignalSpy changed(&page, &PageModel::changed);
        QVERIFY(!page.MovePaintOrder(PaintOrder::BringForward));
        page.Align(Alignment::Left);
        page.SetWidth(true, 50);
        page.SetLineWidth(3);
        QCOMPARE(page.UndoDepth(), 0);
        QVERIFY(!page.PageObjects().objectsChanged);
        QCOMPARE(changed.count(), 0);
        // Both start as true, so the check below shows that the call clears them even though it
        // returns false.
        bool back = true, forward = true;
        QVERIFY(!page.ZOrderState(back, forward));
        QVERIFY(!back && !forward);
    }

    // The engine page and what points into it go when the view that loaded them gives them
    // back; the page model stays with its page.
    void enginePageGoesWithTheView() {
        Open open(file);
        QVERIFY(open.page);
        PageModel& page = *open.page;
        page.Select({0}, 0);
        page.BringToFront();
        // Makes sure there is a recorded step to lose, otherwise the depth of 0 after the drop
        // would prove nothing.
        QCOMPARE(page.UndoDepth(), 1);
        page.DropEnginePage();
        QVERIFY(!page.EnginePage());
        QVERIFY(page.PageObjects().shapes.isEmpty());
        QCOMPARE(page.UndoDepth(), 0);
        QCOMPARE(open.document.Page(0), &page);
        // The same model must be able to load its page again after the drop and list all three
        // shapes.
        QVERIFY(page.EnsureObjects());
        QCOMPARE(page.PageObjects().shapes.size(), 3);
    }
};

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestPageModelObjects test;
    // The result is the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pagemodelobjects.moc"
