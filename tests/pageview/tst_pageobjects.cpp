// Selecting, moving, resizing and re-ordering page objects and comments with the mouse and the
// keys, each change undone and redone in one step, and the edited page saved and read back by
// the outside tools.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings/globalsettings.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "document/documentservices.h"
#include "pageview/panelrows.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Widget pixels of a page point at zoom 1 on the unrotated 792-point-high page.
QPoint At(double x, double y) {
    return QPoint(qRound(x), qRound(792 - y));
}

int IndexOfKind(DocPage* page, unsigned kind) {
    for (int i = 0; i < page->Model().PageObjects().shapes.size(); ++i)
        if (page->Model().PageObjects().shapes[i]->GetKind() == kind)
            return i;
    return -1;
}

CFX_FloatRect Bounds(DocPage* page, int index) {
    return page->Model().PageObjects().shapes[index]->GetPageObject()->GetBBox();
}

// An object tree that keeps the rows it is handed.
class RecordingTree : public ObjectTreePanel, public ObjectTreeRows {
public:
    QList<int> commentIndexes;
    QList<object_row_t> rows;
    int value = -1;
    void SetMode(int, const QString&, int) override {}
    void FinishFill() override {}
    void AddPageAnnotations(int, const QList<AnnotShape*>&, const QList<int>& indexes) override {
        commentIndexes = indexes;
    }
    void AddPageObjects(int, const QList<object_row_t>& objects, bool withPageRow) override {
        rows = objects;
        value = withPageRow ? 1 : 0;
    }
};

}  // namespace

class TestPageObjects : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

private slots:
    void initTestCase() {
        fixture = tmp.filePath("objects.pdf");
        QVERIFY(StartObjectTests(fixture));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    void shapeList() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        // Page objects in content order, then the comment.
        QCOMPARE(page->Model().PageObjects().shapes.size(), 4);
        QCOMPARE(page->Model().PageObjects().shapes[0]->GetKind(), unsigned(ShapeKindText));
        QCOMPARE(page->Model().PageObjects().shapes[1]->GetKind(), unsigned(ShapeKindPath));
        QCOMPARE(page->Model().PageObjects().shapes[2]->GetKind(), unsigned(ShapeKindImage));
        QCOMPARE(page->Model().PageObjects().shapes[3]->GetKind(), unsigned(ShapeKindAnnotation));
    }

    // The object tree gets one row per object of the kinds the mode lists, with the shape's
    // index; in the comment mode the comments go as they are.
    void objectTreeRows_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("all objects") << int(EditAllObjects) << QList<int>{0, 1, 2, 3};
        QTest::newRow("text") << int(EditText) << QList<int>{0};
        QTest::newRow("vector images") << int(EditVectorImages) << QList<int>{1};
        QTest::newRow("images") << int(EditImages) << QList<int>{2};
        QTest::newRow("forms") << int(EditForms) << QList<int>{};
        QTest::newRow("comments") << int(EditHand) << QList<int>{3};
    }
    void objectTreeRows() {
        QFETCH(int, mode);
        QFETCH(QList<int>, indexes);
        GlobalSettings::SetEditTextElementsAsBlocks(GlobalSettings::Instance(), false);
        ObjectView v;
        DocPage* page = v.Open(fixture, mode);
        QVERIFY(page);
        RecordingTree tree;
        // Through the page-widget interface, as the Object Inspector reaches it.
        PageWidget* widget = page;
        QCOMPARE(widget->FillObjectTree(&tree, 0, true), indexes.size());
        if (mode == EditHand) {
            QCOMPARE(tree.commentIndexes, indexes);
            QVERIFY(tree.rows.isEmpty());
            return;
        }
        QList<int> got;
        for (const object_row_t& row : tree.rows) {
            got << row.index;
            QCOMPARE(row.kind, int(page->Model().PageObjects().shapes[row.index]->GetKind()));
            QCOMPARE(row.typeName, page->Model().PageObjects().shapes[row.index]->GetTypeName());
        }
        QCOMPARE(got, indexes);
        QCOMPARE(tree.value, indexes.isEmpty() ? -1 : 1);
    }

    // What a click selects in each mode: only eligible shapes, nothing on empty page.
    void clickSelects_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("kind");  // -1 nothing
        QTest::newRow("all: path") << int(EditAllObjects) << At(240, 530) << int(ShapeKindPath);
        QTest::newRow("all: image") << int(EditAllObjects) << At(420, 320) << int(ShapeKindImage);
        QTest::newRow("all: text") << int(EditAllObjects) << At(50, 748) << int(ShapeKindText);
        QTest::newRow("all: comment") << int(EditAllObjects) << At(400, 530) << int(ShapeKindAnnotation);
        QTest::newRow("all: empty page") << int(EditAllObjects) << At(300, 100) << -1;
        QTest::newRow("text: path ignored") << int(EditText) << At(240, 530) << -1;
        QTest::newRow("text: text") << int(EditText) << At(50, 748) << int(ShapeKindText);
        QTest::newRow("vector: path") << int(EditVectorImages) << At(240, 530) << int(ShapeKindPath);
        QTest::newRow("images: path ignored") << int(EditImages) << At(240, 530) << -1;
        QTest::newRow("images: image") << int(EditImages) << At(420, 320) << int(ShapeKindImage);
    }
    void clickSelects() {
        QFETCH(int, mode);
        QFETCH(QPoint, point);
        QFETCH(int, kind);
        ObjectView v;
        DocPage* page = v.Open(fixture, mode);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, point);
        const int active = page->Model().PageObjects().activeIndex;
        if (kind < 0) {
            QCOMPARE(active, -1);
        } else {
            QVERIFY(active >= 0);
            QCOMPARE(int(page->Model().PageObjects().shapes[active]->GetKind()), kind);
        }
    }

    void ctrlTogglesAndRubberBand() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath), image = IndexOfKind(page, ShapeKindImage);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(420, 320));
        QVector<int> selected;
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, (QVector<int>{path, image}));
        QVERIFY(page->Model().HasMultipleSelection());
        // Ctrl on the active shape takes it out again.
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(420, 320));
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, QVector<int>{path});
        // A band that holds only the image's top-left corner selects it and drops the path.
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(300, 100));
        Drag(page, At(380, 360), At(405, 335));
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, QVector<int>{image});
    }

    // Selection by kind and by areas, as delete across pages uses them: the areas of the current
    // page's selection pick the shapes of the wanted kinds they meet and keep what was selected.
    void selectByKindAndArea() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int text = IndexOfKind(page, ShapeKindText), path = IndexOfKind(page, ShapeKindPath),
                  image = IndexOfKind(page, ShapeKindImage);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        const QList<QRectF> areas = page->Model().SelectedRects();
        QCOMPARE(areas.size(), 1);
        page->ClearSelection();
        QVector<int> selected;
        page->SelectShapesInAreas(ShapeMaskImage, areas);
        selected = page->Model().SelectedIndexes();
        QVERIFY(selected.isEmpty());
        page->SelectShapesInAreas(16127, areas);
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, QVector<int>{path});
        page->SelectShapesInAreas(16127, {QRectF(400, 440, 50, 50)});
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, (QVector<int>{path, image}));

        page->SelectShapesOfKind(ShapeMaskText | ShapeMaskImage, false);
        selected = page->Model().SelectedIndexes();
        QCOMPARE(selected, (QVector<int>{text, image}));
    }

    // A drag moves every selected shape; one undo brings both back, redo moves them again, and
    // a new change empties the redo stack.
    void moveUndoRedo() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath), image = IndexOfKind(page, ShapeKindImage);
        const CFX_FloatRect path0 = Bounds(page, path), image0 = Bounds(page, image);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(420, 320));
        QTest::mouseClick(page, Qt::LeftButton, Qt::ControlModifier, At(240, 530));
        QSignalSpy docUndo(page, &PageWidget::addToDocUndoStack);
        Drag(page, At(240, 530), At(270, 510));
        QCOMPARE(page->Model().UndoDepth(), 1);
        QCOMPARE(docUndo.count(), 1);
        QVERIFY(page->IsModified(false));
        QCOMPARE(Bounds(page, path).left, path0.left + 30);
        QCOMPARE(Bounds(page, path).bottom, path0.bottom - 20);
        QCOMPARE(Bounds(page, image).left, image0.left + 30);
        page->Model().Undo(true);
        QCOMPARE(Bounds(page, path).left, path0.left);
        QCOMPARE(Bounds(page, image).bottom, image0.bottom);
        QCOMPARE(page->Model().RedoDepth(), 1);
        page->Model().Redo(true);
        QCOMPARE(Bounds(page, path).left, path0.left + 30);
        QCOMPARE(Bounds(page, image).left, image0.left + 30);
        page->Model().Undo(true);
        QCOMPARE(page->Model().RedoDepth(), 1);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::keyClick(page, Qt::Key_Right);
        QCOMPARE(page->Model().RedoDepth(), 0);
        // Undo with an empty stack does nothing and says nothing.
        page->Model().Undo(false);
        page->Model().Undo(false);
        QSignalSpy changes(page, &PageWidget::changeShapes);
        page->Model().Undo(true);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(Bounds(page, path).left, path0.left);
    }

    void arrowKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << 5.0 << 0.0;
        QTest::newRow("left, shift") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << -1.0 << 0.0;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << 0.0 << 5.0;
        QTest::newRow("down, ctrl") << int(Qt::Key_Down) << int(Qt::ControlModifier) << 0.0 << -1.0;
    }
    void arrowKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(double, dx);
        QFETCH(double, dy);
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath);
        const CFX_FloatRect before = Bounds(page, path);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QTest::keyClick(page, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(double(Bounds(page, path).left), before.left + dx);
        QCOMPARE(double(Bounds(page, path).bottom), before.bottom + dy);
        page->Model().Undo(true);
        QCOMPARE(Bounds(page, path).left, before.left);
    }

    // The bottom-right grip dragged up and left past the top-left corner leaves the minimum
    // size anchored at the top-left; Shift keeps the proportions.
    void resizeByGrip() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        PDFShape* shape = page->Model().PageObjects().shapes[path];
        const QRect r0 = shape->GetRect();
        const QPoint grip = shape->GetGripRectBottomRight().center();
        Drag(page, grip, grip - QPoint(200, 200));
        const QRect r1 = shape->GetRect();
        QCOMPARE(r1.topLeft(), r0.topLeft());
        QVERIFY2(std::abs(r1.width() - (2.5 + 9.38)) <= 2 && std::abs(r1.height() - (2.5 + 9.38)) <= 2,
                 qPrintable(QString("%1 x %2").arg(r1.width()).arg(r1.height())));
        page->Model().Undo(true);
        QCOMPARE(shape->GetRect(), r0);
        // Shift: 80 x 60 doubled in width doubles the height too.
        const QPoint right = shape->GetGripRectBottomRight().center();
        Drag(page, right, right + QPoint(80, 0), Qt::ShiftModifier);
        const CFX_FloatRect b = Bounds(page, path);
        QVERIFY2(std::abs(b.Width() - 160) < 2 && std::abs(b.Height() - 120) < 2,
                 qPrintable(QString("%1 x %2").arg(b.Width()).arg(b.Height())));
    }

    void paintOrder() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath);
        CPDF_PageObject* object = page->Model().PageObjects().shapes[path]->GetPageObject();
        CPDF_PageObjectList* list = page->GetEnginePage()->GetPageObjectList();
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        page->Model().BringToFront();
        QCOMPARE(list->IndexOf(object), list->GetCount() - 1);
        QCOMPARE(page->Model().PageObjects().shapes[list->GetCount() - 1]->GetPageObject(), object);
        // The last page object stays where it is even with comments after it.
        page->Model().BringForward();
        QCOMPARE(page->Model().UndoDepth(), 1);
        page->Model().Undo(true);
        QCOMPARE(list->IndexOf(object), path);
        QCOMPARE(page->Model().PageObjects().shapes[path]->GetPageObject(), object);
        page->Model().Redo(true);
        QCOMPARE(list->IndexOf(object), list->GetCount() - 1);
    }

    // A command on the page's model, from the controller, repaints the page view and tells the
    // panels; a step without effect does neither.
    void modelCommandRepaintsTheView() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int path = IndexOfKind(page, ShapeKindPath);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        QCOMPARE(page->Model().ActiveShape(), page->Model().PageObjects().shapes[path]);
        QSignalSpy listed(page, &PageWidget::changeShapes);
        QTRY_VERIFY(page->PaintCount() > 0);
        int painted = page->PaintCount();
        v.doc->SetShapesLeft(true, 30);
        QCOMPARE(listed.count(), 1);
        QTRY_VERIFY(page->PaintCount() > painted);
        QVERIFY(std::abs(page->Model().PageObjects().shapes[path]->GetRectF().left() - 30) < 0.01);
        painted = page->PaintCount();
        v.doc->SetAlignLeft();  // alone on the page: to its left edge
        QTRY_VERIFY(page->PaintCount() > painted);
        QVERIFY(std::abs(page->Model().PageObjects().shapes[path]->GetRectF().left()) < 0.01);
        QCOMPARE(listed.count(), 2);
        page->Model().Undo(true);
        QVERIFY(std::abs(page->Model().PageObjects().shapes[path]->GetRectF().left() - 30) < 0.01);
        QCOMPARE(listed.count(), 3);
        page->ClearSelection();
        listed.clear();
        v.doc->BringForward();
        QCOMPARE(listed.count(), 0);
    }

    // Undo of a moved comment brings back its line as well as its rectangle.
    void commentMoveUndoRestoresGeometry() {
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        const int index = IndexOfKind(page, ShapeKindAnnotation);
        QVERIFY(index >= 0);
        auto* shape = static_cast<AnnotShape*>(page->Model().PageObjects().shapes[index]);
        CPDF_Dictionary* dict = shape->GetAnnotDict();
        QVERIFY(dict);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(400, 530));
        QCOMPARE(page->Model().PageObjects().activeIndex, index);
        Drag(page, At(400, 530), At(420, 530));
        QCOMPARE(dict->GetArrayBy("L")->GetNumberAt(0), 375.0f);
        QCOMPARE(dict->GetRectBy("Rect").left, 370.0f);
        page->Model().Undo(true);
        QCOMPARE(dict->GetArrayBy("L")->GetNumberAt(0), 355.0f);
        QCOMPARE(dict->GetArrayBy("L")->GetNumberAt(2), 445.0f);
        QCOMPARE(dict->GetRectBy("Rect").left, 350.0f);
    }

    // Moved objects are written back: the saved file is sound, reads the same words and shows
    // the rectangle at its new place.
    // Saved as a new file and, like the window's Save, as an update of the loaded bytes.
    void savedAfterMove_data() {
        QTest::addColumn<bool>("incremental");
        QTest::newRow("full") << false;
        QTest::newRow("incremental") << true;
    }
    void savedAfterMove() {
        QFETCH(bool, incremental);
        ObjectView v;
        DocPage* page = v.Open(fixture, EditAllObjects);
        QVERIFY(page);
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(240, 530));
        Drag(page, At(240, 530), At(340, 630));
        QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, At(50, 748));
        Drag(page, At(50, 748), At(50, 648));
        const QString saved = tmp.filePath(incremental ? "moved-update.pdf" : "moved.pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, incremental));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString words = RunTool("pdftotext", {saved, "-"}).simplified();
        QCOMPARE(words, QStringLiteral("Keep SECRET words"));
        // The rectangle now covers 300..380 x 600..660: blue there, white at its old centre.
        ObjectView again;
        DocPage* reopened = again.Open(saved, EditHand);
        QVERIFY(reopened);
        QImage image;
        QVERIFY(reopened->RenderToImage(image, 1.0, false, false, false, false, 0));
        QCOMPARE(QColor(image.pixel(At(340, 630))), QColor(Qt::blue));
        QCOMPARE(QColor(image.pixel(At(240, 530))), QColor(Qt::white));
    }
};

QTEST_MAIN(TestPageObjects)
#include "tst_pageobjects.moc"
