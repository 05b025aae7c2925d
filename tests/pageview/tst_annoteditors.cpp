// The typewriter and callout tools driven by the mouse and the keys on an unrotated and a
// quarter-turned page: typing, Escape, the callout's three handles, the editor's grips, a
// delete, undo and redo; the saved file is read back by the outside tools and rendered by the
// reference renderers like ours.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "document/editmode.h"
#include "engine_ext/geometry/pagetransforms.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_streamacc.h"
#include "pageview/annottextedit.h"
#include "pageview/callouttextedit.h"
#include "shapes/annotdict.h"
#include "shapes/annotshape.h"
#include "shapes/calloutshape.h"
#include "tests/pageview/pageobjectfixture.h"

using annotdict::ReadText;

namespace {

// Widget pixel of a page point on the page view.
QPoint Widget(DocPage* page, double x, double y) {
    // The conversion works on two corners in place, so a single point goes in as a rectangle of no
    // size, with x2 and y2 as throwaway copies. x and y are by-value parameters, so the caller's
    // numbers stay as they were.
    double x2 = x, y2 = y;
    PdfToDeviceCorners(x, y, x2, y2, page->GetRotation(), page->GetZoom(), page->GetPageBox());
    return QPoint(qRound(x), qRound(y));
}

// A null dictionary or a missing key gives an empty vector, not a failure. Callers that index the
// result rely on the entry being there, so check the size first where it might not be.
QVector<double> Numbers(CPDF_Dictionary* dict, const char* key) {
    QVector<double> out;
    CPDF_Array* a = dict ? dict->GetArrayBy(key) : nullptr;
    for (int i = 0; a && i < int(a->GetCount()); ++i)
        out << a->GetNumberAt(i);
    return out;
}

// Press, moves and release sent to a widget, the points given in its parent's pixels.
void DragChild(QWidget* w, QPoint from, QPoint to) {
    // The points are in the parent's pixels because the widget itself moves during the drag. The
    // local position is worked out from w->pos() anew for each event, while the global one stays
    // tied to the parent; a fixed local position would drift as the handle follows the mouse.
    QWidget* parent = w->parentWidget();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // Qt names no changed button on a move and reports the held one through buttons; on
        // release the button is the left one and buttons is already empty.
        QMouseEvent e(type, at - w->pos(), parent->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The moves go a quarter of the way at a time: a drag by (40, 20) passes (10, 5), (20, 10) and
    // (30, 15) and ends exactly on the target before the release.
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// A click sent as real events, twice for a double click.
void Click(QWidget* w, QPoint at, bool twice = false) {
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    // Qt delivers the second press of a double click as its own event type, so the sequence is
    // press, release, double click, release, with no second plain press.
    if (twice) {
        SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
}

// The result is in the parent's pixels, which is what DragChild expects. For a 15 pixel handle the
// centre lies 7 pixels from its top-left corner.
QPoint Centre(QWidget* w) {
    return w->geometry().center();
}

// Gives -1 when the shape is no longer on the page.
int IndexOf(DocPage* page, AnnotShape* shape) {
    return page->Model().PageObjects().shapes.indexOf(shape);
}

// Looks for the dictionary rather than a shape pointer, so another shape object made for the same
// annotation would count too. Page objects that are not annotations fail the cast and are passed
// over.
bool OnPage(DocPage* page, CPDF_Dictionary* dict) {
    for (PDFShape* s : page->Model().PageObjects().shapes)
        if (auto* a = dynamic_cast<AnnotShape*>(s); a && a->GetAnnotDict() == dict)
            return true;
    return false;
}

// A leader handle on a 400 x 300 page view.
template <class Handle>
struct InView {
    // The view must be declared before the handle. Members are destroyed in reverse order, so the
    // handle goes first and leaves its parent; the other way round the view would delete its
    // child, which is a member and not a heap object.
    QWidget view;
    Handle handle;
    InView() {
        view.resize(400, 300);
        handle.setParent(&view);
    }
};

// The bottom-right grip drags the editor's box wider (once the grips sit on its corners).
void Widen(AnnotTextEdit* editor, int dx) {
    // The short wait runs the event loop so that the grips get to their corners; without it the
    // drag could start from a stale position. Grip 3 is the bottom-right one, and a purely
    // horizontal drag leaves the height alone.
    QTest::qWait(20);
    QWidget* grip = editor->GetSizeGrip(3);
    DragChild(grip, Centre(grip), Centre(grip) + QPoint(dx, 0));
}

// Escape ends editing once the queued exit has run.
bool CloseWithEscape(DocPage* page) {
    // Returns false at once when no editor is open. Otherwise the page is polled up to 50 times at
    // 10 ms, about half a second, and each wait lets queued events run. The editor pointer is not
    // used after the key press, and callers must not use theirs either.
    AnnotTextEdit* editor = page->GetAnnotTextEditor();
    if (!editor)
        return false;
    QTest::keyClick(editor, Qt::Key_Escape);
    for (int i = 0; i < 50 && page->GetAnnotTextEditor(); ++i)
        QTest::qWait(10);
    return !page->GetAnnotTextEditor();
}

}  // namespace

// Tests of the tools open the shared two-page file through OpenPage, those of particular
// annotation entries write a small PDF of their own, and the knee and tip tests use bare handles
// with no document. Files made by the tests go into one temporary folder that disappears with this
// object, and each test has its own view, so no test depends on what another left behind.
class TestAnnotEditors : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Path of the file written by initTestCase: page 0 is upright and page 1 has a rotation of 90.
    // Saves go to other names, so each test starts from the same content.
    QString fixture;

    // Gives null when loading fails or the widget at the index is no DocPage, so callers must
    // check it before going on. The view owns the document and has to outlive the returned page.
    DocPage* OpenPage(ObjectView& v, int index) {
        if (v.doc->LoadPDF(fixture, "") != 0)
            return nullptr;
        // At 100 percent one widget pixel is one page point, which the pixel counts in the tests
        // and the mark given to CheckSaved depend on.
        v.doc->SetZoomPercent(100);
        auto* page = qobject_cast<DocPage*>(v.doc->GetPageWidget(index));
        if (page) {
            page->LoadShapes();
            page->ViewSettings().SetMouseMoveTime(0);
            page->SetEditMode(EditHand, false);
            page->Model().EnsureObjects();
        }
        return page;
    }

    // The comment reopened by a double click and resized by the editor's bottom-right grip is
    // one undo step; a delete is one more; undo and redo each take one step.
    void ResizeDeleteUndoRedo(DocPage* page, AnnotShape* shape) {
        // The shape must be the last on the page, because the counts below compare the list's size
        // with its index. The dictionary pointer is kept throughout, but the shape pointer is not
        // used after the delete. A failed check returns from this helper alone, so callers have to
        // ask currentTestFailed.
        CPDF_Dictionary* dict = shape->GetAnnotDict();
        const QVector<double> before = Numbers(dict, "Rect");
        // Depths are compared with this starting value, as the caller has already left steps of
        // its own on the stack.
        const int depth = page->Model().UndoDepth();
        // With the placing tool off, the double click reopens the comment instead of putting down
        // another one.
        page->SetTool(0);
        Click(page, shape->GetRect().center(), true);
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        // Lets the event loop place the grips before their centres are read.
        QTest::qWait(20);
        const int width = editor->width();
        DragChild(editor->GetSizeGrip(3), Centre(editor->GetSizeGrip(3)),
                  Centre(editor->GetSizeGrip(3)) + QPoint(40, 20));
        QCOMPARE(editor->width(), width + 40);
        QVERIFY(CloseWithEscape(page));
        // Read after the editor has closed, since the new rectangle is checked as stored in the
        // dictionary and not as shown by the widget.
        const QVector<double> resized = Numbers(dict, "Rect");
        QCOMPARE(page->Model().UndoDepth(), depth + 1);
        // Width and height growth are added together so that the check holds on both pages: on a
        // quarter-turned page 40 pixels across become 40 points of height. Either way 40 + 20
        // gives 60, with less than 3 allowed for rounding.
        const double growth = (resized[2] - resized[0]) + (resized[3] - resized[1]) -
                              (before[2] - before[0]) - (before[3] - before[1]);
        // A callout's rectangle also holds its leader, which may reach further than the box.
        if (!shape->IsCallout())
            QVERIFY2(qAbs(growth - 60) < 3, qPrintable(QString::number(growth)));
        else
            QVERIFY(resized != before);
        // Undo and redo have to change the same dictionary, because the pointer taken at the start
        // is read again after each of them.
        page->Model().Undo(true);
        QCOMPARE(Numbers(dict, "Rect"), before);
        page->Model().Redo(true);
        QCOMPARE(Numbers(dict, "Rect"), resized);

        const int index = IndexOf(page, shape);
        QVERIFY(index >= 0);
        page->DeleteShapes({index}, true);
        QCOMPARE(page->Model().UndoDepth(), depth + 2);
        QVERIFY(!OnPage(page, dict));
        page->Model().Undo(true);
        // A size of index + 1 says that the comment came back as the last shape, in its old place
        // in the drawing order.
        QCOMPARE(page->Model().PageObjects().shapes.size(), index + 1);
        // The shape is fetched again instead of reusing the argument, since undo may bring back
        // another object. value() gives null for an index out of range, which the check below
        // catches.
        auto* back = dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.value(index));
        QVERIFY(back);
        // Undoing the delete must bring back the resized rectangle, not the one from before the
        // resize.
        QCOMPARE(Numbers(back->GetAnnotDict(), "Rect"), resized);
        page->Model().Redo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), index);
        // The last undo leaves the comment on the page, because the callers go on to save the file
        // and look for its text.
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), index + 1);
    }

    // The saved page read back by qpdf and pdftotext, and rendered by both reference renderers
    // as ours renders it.
    // mark: a widget point (zoom 1) where each render must show ink, such as a leader's tip.
    void CheckSaved(ObjectView& v, int pageIndex, const QString& name, const QString& text,
                    QPoint mark = QPoint(-1, -1)) {
        // The name also serves as the folder for the rendered images, so it must differ between
        // rows; the callers append the page index.
        const QString saved = tmp.filePath(name + ".pdf");
        QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0 && check.contains("No syntax or stream encoding errors"), qPrintable(check));
        // The outside tools count pages from 1, so index 1 is asked for as page 2.
        const QString page = QString::number(pageIndex + 1);
        const QString words = RunTool("pdftotext", {"-f", page, "-l", page, saved, "-"}, &code);
        // Runs of blanks and line ends are collapsed to one blank first, so a line wrapped in the
        // box still matches. The expected text must therefore have single blanks itself.
        QVERIFY2(words.simplified().contains(text), qPrintable(words));

        // A second view loads the saved file, so the image shows what was written and not what the
        // first view still holds in memory.
        ObjectView reopened;
        QVERIFY(reopened.doc->LoadPDF(saved, "") == 0);
        reopened.doc->SetZoomPercent(100);
        auto* savedPage = qobject_cast<DocPage*>(reopened.doc->GetPageWidget(pageIndex));
        QVERIFY(savedPage);
        QImage ours;
        QVERIFY(savedPage->RenderToImage(ours, 1.0, false, false, true, false, 0));
        const QString dir = tmp.filePath(name);
        // Each renderer writes page.png into a folder of its own, so that the images can be
        // compared folder against folder under the same name.
        for (const QString& sub : {"ours", "mutool", "pdftoppm"})
            QDir().mkpath(dir + "/" + sub);
        QVERIFY(ours.save(dir + "/ours/page.png"));
        // 72 dots per inch is one pixel per point, the scale of our own render at 1.0; another
        // resolution would give images of a different size.
        RunTool("mutool", {"draw", "-q", "-r", "72", "-o", dir + "/mutool/page.png", saved, page}, &code);
        QCOMPARE(code, 0);
        // With -singlefile no page number is added to the name, so the result is page.png like the
        // others.
        RunTool("pdftoppm", {"-cropbox", "-r", "72", "-png", "-singlefile", "-f", page, "-l", page, saved,
                             dir + "/pdftoppm/page"},
                &code);
        QCOMPARE(code, 0);
        // The default mark of (-1, -1) skips this check, as the typewriter comment has no leader.
        if (mark.x() >= 0) {
            for (const QString& sub : {"ours", "mutool", "pdftoppm"}) {
                const QImage image(dir + "/" + sub + "/page.png");
                // Counts pixels darker than mid grey in a square of 13 by 13 around the mark.
                // Three are enough, since renderers smooth thin lines differently, and valid()
                // leaves out places beyond the image's edge.
                int ink = 0;
                for (int y = mark.y() - 6; y <= mark.y() + 6; ++y)
                    for (int x = mark.x() - 6; x <= mark.x() + 6; ++x)
                        ink += image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
                QVERIFY2(ink >= 3, qPrintable(sub + ": no ink at the leader's tip"));
            }
        }
        for (const QString& ref : {"mutool", "pdftoppm"}) {
            // Both references are compared with our image, so an appearance that just one of them
            // draws like ours still fails.
            const QString mismatch = RenderMismatch(dir + "/" + ref, dir + "/ours", "0.002");
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }

private slots:
    void initTestCase() {
        fixture = tmp.filePath("comments.pdf");
        // The library must be up before any test loads a document. It is taken down once in
        // cleanupTestCase, which Qt Test runs after the last test, when the views local to the
        // tests are gone.
        FPDF_InitLibrary();
        QtGlyphOutliner::Install();
        FixturePage flat, turned;
        flat.text = "Flat page";
        turned.text = "Turned page";
        turned.rotate = 90;
        QVERIFY(WriteFixturePdf(fixture, {flat, turned}));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Qt Test calls the slot ending in _data first and then runs the test once per row. The number
    // is the page's index in the shared file.
    void typewriter_data() {
        QTest::addColumn<int>("pageIndex");
        QTest::newRow("unrotated") << 0;
        QTest::newRow("quarter turn") << 1;
    }
    void typewriter() {
        QFETCH(int, pageIndex);
        ObjectView v;
        DocPage* page = OpenPage(v, pageIndex);
        QVERIFY(page);
        page->SetTool(DocPageBase::TypewriterComment);
        Click(page, Widget(page, 200, 400));
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        QVERIFY(!editor->IsCallout());
        QVERIFY(editor->GetFrame()->isVisible());
        AnnotShape* shape = editor->GetShape();
        CPDF_Dictionary* dict = shape->GetAnnotDict();
        // While editing the comment has no appearance and is hidden.
        QVERIFY(!dict->GetDictBy("AP"));
        // Placing the comment is already one undo step. The depth is still 1 after widening,
        // typing and closing, so the whole first session undoes together.
        QCOMPARE(page->Model().UndoDepth(), 1);
        const int narrow = editor->width();
        // The box left by a plain click is widened before typing to give the sentence room.
        Widen(editor, 200);
        QCOMPARE(editor->width(), narrow + 200);
        // The text holds characters that mean something in XML: they must be stored as typed in
        // Contents, but escaped in the rich text RC.
        QTest::keyClicks(editor, "Typed <note> & more");
        QCOMPARE(editor->toPlainText(), QString("Typed <note> & more"));
        QVERIFY(CloseWithEscape(page));
        QCOMPARE(page->Model().UndoDepth(), 1);

        QCOMPARE(ReadText(dict, "Contents"), QString("Typed <note> & more"));
        QVERIFY(dict->GetDictBy("AP") && dict->GetDictBy("AP")->GetStreamBy("N"));
        QCOMPARE(Numbers(dict, "RD").size(), 4);
        const QString ds = ReadText(dict, "DS");
        // The same size is written in two forms: with a decimal and a unit in the style string, as
        // 12.0pt, and as a bare 12 before Tf in DA.
        QVERIFY2(ds.contains("font-size:12.0pt;") && ds.contains("color:#000000;"), qPrintable(ds));
        const QString rc = ReadText(dict, "RC");
        QVERIFY2(rc.contains("Typed &lt;note&gt; &amp; more"), qPrintable(rc));
        QVERIFY2(ReadText(dict, "DA").endsWith(" 12 Tf"), qPrintable(ReadText(dict, "DA")));
        // The appearance is turned with the page.
        const QVector<double> matrix = Numbers(dict->GetDictBy("AP")->GetStreamBy("N")->GetDict(), "Matrix");
        // The matrix 0 1 -1 0 takes the point (1, 0) to (0, 1), a quarter turn counterclockwise.
        // The page's own clockwise turn of 90 degrees cancels it, so the text reads upright on
        // screen.
        const QVector<double> turned{0, 1, -1, 0, 0, 0}, upright{1, 0, 0, 1, 0, 0};
        QCOMPARE(matrix, pageIndex == 1 ? turned : upright);

        // Reopened, the text comes back as typed.
        page->SetTool(0);
        Click(page, shape->GetRect().center(), true);
        QVERIFY(page->GetAnnotTextEditor());
        QCOMPARE(page->GetAnnotTextEditor()->toPlainText(), QString("Typed <note> & more"));
        QVERIFY(CloseWithEscape(page));
        // Opening and closing without a change must not add an undo step.
        QCOMPARE(page->Model().UndoDepth(), 1);

        ResizeDeleteUndoRedo(page, dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last()));
        // A check that fails inside the helper returns from the helper alone; without this test
        // the save would go on with a page in an unknown state.
        if (QTest::currentTestFailed())
            return;
        CheckSaved(v, pageIndex, QStringLiteral("typewriter-%1").arg(pageIndex), "Typed <note> & more");
    }

    void callout_data() {
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QPointF>("tipAt");
        QTest::addColumn<QPointF>("boxAt");
        // Both points are in page units: the drag starts where the tip goes and ends where the box
        // goes.
        QTest::newRow("unrotated") << 0 << QPointF(100, 700) << QPointF(200, 650);
        QTest::newRow("quarter turn") << 1 << QPointF(300, 250) << QPointF(400, 200);
    }
    void callout() {
        QFETCH(int, pageIndex);
        QFETCH(QPointF, tipAt);
        QFETCH(QPointF, boxAt);
        ObjectView v;
        DocPage* page = OpenPage(v, pageIndex);
        QVERIFY(page);
        page->SetTool(DocPageBase::CalloutComment);
        Drag(page, Widget(page, tipAt.x(), tipAt.y()), Widget(page, boxAt.x(), boxAt.y()));
        // The callout ends its tool once placed, through the document's cancel.
        QCOMPARE(page->GetTool(), unsigned(DocPageBase::None));
        AnnotTextEdit* plain = page->GetAnnotTextEditor();
        QVERIFY(plain && plain->IsCallout());
        auto* editor = static_cast<CalloutTextEdit*>(plain);
        AnnotShape* shape = editor->GetShape();
        QVERIFY(dynamic_cast<CalloutShape*>(shape));
        CPDF_Dictionary* dict = shape->GetAnnotDict();
        // CL runs tip, knee, base: (100, 700), (149, 650), (199, 650). The knee is level with the
        // base and about half way from 100 to 199. On the turned page just the tip, the first two
        // numbers, is compared.
        if (pageIndex == 0)
            QCOMPARE(Numbers(dict, "CL"), (QVector<double>{100, 700, 149, 650, 199, 650}));
        else
            QCOMPARE(Numbers(dict, "CL").mid(0, 2), (QVector<double>{tipAt.x(), tipAt.y()}));
        QCOMPARE(QByteArray(dict->GetNameBy("LE").c_str()), QByteArray("OpenArrow"));
        QCOMPARE(editor->GetArrow()->GetName(), QString("OpenArrow"));
        Widen(editor, 120);
        QTest::keyClicks(editor, "Callout text");

        // The tip goes where it is dragged.
        QWidget* tip = editor->GetTipHandle();
        const QPoint tip0 = Centre(tip);
        // Widget pixels grow downwards, so this moves the tip 20 left and 30 down on screen.
        DragChild(tip, tip0, tip0 + QPoint(-20, 30));
        QCOMPARE(Centre(tip), tip0 + QPoint(-20, 30));
        // The base snaps to the middle of the box's side nearest to where it is dropped, and the
        // knee turns with it, standing out from that side.
        DraggableArrowBase* base = editor->GetBaseHandle();
        DraggableArrowMiddle* knee = editor->GetKneeHandle();
        // This is the text box alone. The geometry of GetFrame() is larger, as it has to take in
        // the leader as well.
        const QRect box = editor->GetFrameRect();
        // Dropped 4 pixels right of the side and 3 below its middle, the base must end exactly on
        // the side's middle. right() is the last pixel inside the box, not the one after it.
        DragChild(base, Centre(base), QPoint(box.right() + 4, box.center().y() + 3));
        QCOMPARE(base->Side(), utils::Right);
        QCOMPARE(Centre(base), QPoint(box.right(), box.center().y()));
        QCOMPARE(knee->Side(), utils::Right);
        QCOMPARE(Centre(knee).y(), Centre(base).y());
        QVERIFY(Centre(knee).x() > Centre(base).x());
        // With the base on the right side the knee can move horizontally alone, and its cursor
        // says so.
        QCOMPARE(knee->cursor().shape(), Qt::SizeHorCursor);
        // The knee slides only along the base's line, never into the box.
        const QPoint knee0 = Centre(knee);
        // Of the drag by (25, 40) just the 25 along the base's line may count.
        DragChild(knee, knee0, knee0 + QPoint(25, 40));
        QCOMPARE(Centre(knee), knee0 + QPoint(25, 0));
        // Dragged towards the far side of the box, the knee must stop at the base.
        DragChild(knee, Centre(knee), QPoint(box.left(), Centre(knee).y()));
        QCOMPARE(Centre(knee).x(), Centre(base).x());
        // Pulls the knee out again, so that the leader has two segments of real length when it is
        // written and its strokes are counted.
        DragChild(knee, Centre(knee), Centre(knee) + QPoint(30, 0));

        // The frame holds the whole leader.
        QVERIFY(editor->GetFrame()->geometry().contains(Centre(tip)));
        // Positions are copied before closing because the handles belong to the editor and cannot
        // be asked afterwards.
        const QPoint tipEnd = Centre(tip), kneeEnd = Centre(knee), baseEnd = Centre(base);
        QVERIFY(CloseWithEscape(page));
        const QVector<double> cl = Numbers(dict, "CL");
        QCOMPARE(cl.size(), 6);
        // These points run base, knee, tip, the reverse of the order in CL. They are in widget
        // pixels, like the handle centres they are compared with.
        const QList<QPoint> points = shape->GetCalloutPoints(page->rect());
        for (int i = 0; i < 3; ++i) {
            const QPoint want = QList<QPoint>{baseEnd, kneeEnd, tipEnd}[i];
            // Up to 2 pixels, across and down together, are allowed for the way to page units and
            // back.
            QVERIFY2((points[i] - want).manhattanLength() <= 2,
                     qPrintable(QString("%1: %2,%3").arg(i).arg(points[i].x()).arg(points[i].y())));
        }
        QVERIFY(dict->GetDictBy("AP") && dict->GetDictBy("AP")->GetStreamBy("N"));
        {
            // The appearance carries the leader (two segments) and the open arrow (two strokes).
            CPDF_StreamAcc data;
            QVERIFY(data.LoadAllData(dict->GetDictBy("AP")->GetStreamBy("N")));
            // The stream is read after decoding, so the line operators can be counted as plain
            // text: two for the leader and two for the arrow make at least four.
            const QByteArray content(reinterpret_cast<const char*>(data.GetData()), int(data.GetSize()));
            QVERIFY2(content.count(" l") >= 4, content.constData());
        }
        // Placing, widening, typing and all the handle drags together are still one undo step.
        QCOMPARE(page->Model().UndoDepth(), 1);

        // Moving the comment moves its leader by the same distance.
        const QVector<double> rect0 = Numbers(dict, "Rect");
        shape->MoveByPageDelta(QPointF(10, 5));
        const QVector<double> rect1 = Numbers(dict, "Rect"), moved = Numbers(dict, "CL");
        // Even entries are x values and must shift as the rectangle's left edge did; odd ones are
        // y values and follow its top edge. Comparing with the rectangle instead of 10 and 5 makes
        // the check hold on the turned page too.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(moved[i] - cl[i], (i % 2 == 0 ? rect1[0] - rect0[0] : rect1[3] - rect0[3]));
        // Moved back, so that the steps below start from the place where the comment was closed.
        shape->MoveByPageDelta(QPointF(-10, -5));

        ResizeDeleteUndoRedo(page, dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last()));
        if (QTest::currentTestFailed())
            return;
        // The leader ends where its tip was left, as written into CL.
        auto* restored = dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last());
        QVERIFY(restored && restored->IsCallout());
        // Index 2 is the tip. It is read from the restored shape, since the delete and its undo
        // came after the tip was last measured.
        const QPoint tipNow = restored->GetCalloutPoints(page->rect()).value(2);
        CheckSaved(v, pageIndex, QStringLiteral("callout-%1").arg(pageIndex), "Callout text", tipNow);
    }

    // A leader given as four numbers has its knee at the base; a missing one is built from the
    // box; either is written back as six numbers.
    void leaderForms_data() {
        QTest::addColumn<QByteArray>("leader");
        // The leader goes from the tip at (100, 700) to (200, 650), the middle of the left side of
        // the box, as (620 + 680) / 2 is 650.
        QTest::newRow("four numbers") << QByteArray("[100 700 200 650]");
        QTest::newRow("missing") << QByteArray();
    }
    void leaderForms() {
        QFETCH(QByteArray, leader);
        // The length of the leader text keeps the rows' files apart: 17 characters for the four
        // numbers, 0 for the missing one.
        const QString file = tmp.filePath(QString("leader-%1.pdf").arg(leader.size()));
        FixturePage p;
        // Objects handed to WriteFixturePdf in its last list are numbered from 1000, so this
        // refers to the annotation written below.
        p.extra = "/Annots [1000 0 R]";
        QByteArray annot = "<< /Type /Annot /Subtype /FreeText /IT /FreeTextCallout /Rect [200 620 300 680] "
                           "/DA (0 0 1 rg /Helv 10 Tf) /Contents (Leader) /LE /Circle ";
        if (!leader.isEmpty())
            annot += "/CL " + leader;
        QVERIFY(WriteFixturePdf(file, {p}, QByteArray(), {annot + " >>"}));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        auto* shape = dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last());
        QVERIFY(shape && shape->IsCallout());
        const QList<QPoint> points = shape->GetCalloutPoints(page->rect());
        QCOMPARE(points.size(), 3);
        if (!leader.isEmpty()) {
            // With four numbers there is no separate knee, so base and knee fall on the same
            // point.
            QCOMPARE(points[0], points[1]);
            QCOMPARE(points[2], Widget(page, 100, 700));
        } else {
            // Without a leader the base is put on the middle of the box's left side, and the tip
            // somewhere to the left of it.
            const QRectF box = shape->GetContentRect(page->rect());
            QCOMPARE(points[0], QPoint(int(box.left()), int(box.center().y())));
            QVERIFY(points[2].x() < points[0].x());
        }
        page->CreateAnnotTextEditor(shape, false);
        auto* editor = static_cast<CalloutTextEdit*>(page->GetAnnotTextEditor());
        QVERIFY(editor && editor->IsCallout());
        QCOMPARE(editor->GetArrow()->GetName(), QString("Circle"));
        QVERIFY(CloseWithEscape(page));
        // Opening and closing the editor is enough to write the full form, although neither text
        // nor handles were touched.
        QCOMPARE(Numbers(shape->GetAnnotDict(), "CL").size(), 6);
    }

    // Style values come from the rich text first, then the default style; text read back from
    // the rich text keeps its breaks and double blanks.
    void styleValues_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("colour");
        // The two entries disagree on purpose, so the result shows which one was read first.
        QTest::newRow("rich text") << QByteArray("/RC (<body style=\"font-family:Serif;color:#ff0000;\"><p>x</p></body>) "
                                                 "/DS (font-family:Mono;color:#00ff00;)")
                                   << "Serif" << "#ff0000";
        QTest::newRow("default style") << QByteArray("/DS (font-family:Mono;color:#00ff00;)") << "Mono" << "#00ff00";
        // Both values stay empty although the annotation's DA sets a blue fill and a font: this
        // lookup does not fall back on DA.
        QTest::newRow("none") << QByteArray() << "" << "";
    }
    void styleValues() {
        QFETCH(QByteArray, entries);
        QFETCH(QString, family);
        QFETCH(QString, colour);
        // The rows share one file name; each view is local to its run, so the file is closed
        // before the next row writes it again.
        const QString file = tmp.filePath("style.pdf");
        FixturePage p;
        p.extra = "/Annots [1000 0 R]";
        QVERIFY(WriteFixturePdf(file, {p}, QByteArray(),
                                {"<< /Type /Annot /Subtype /FreeText /Rect [200 620 300 680] /DA (0 0 1 rg /Helv 10 Tf) " +
                                 entries + " >>"}));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        auto* shape = dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last());
        QVERIFY(shape);
        QCOMPARE(ReadRichTextStyleValue("font-family", shape->GetAnnotDict()), family);
        QCOMPARE(ReadRichTextStyleValue("color", shape->GetAnnotDict()), colour);
    }

    // Without a family in the style, a composite font of the form's resources names the family:
    // the face of its descendant font, else the descendant's name without its subset tag; a
    // descendant that is no dictionary leaves the font's resource name.
    void familyFromDescendantFont_data() {
        QTest::addColumn<QByteArray>("descendants");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("family");
        // The name in the PDF is LiberationSans, without a blank. Getting "Liberation Sans"
        // therefore proves that the family came from the embedded font program.
        QTest::newRow("embedded face") << QByteArray("[1002 0 R]")
                                       << "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
                                       << "Liberation Sans";
        // With no program the name ABCDEF+GentiumBook is used, less the six letters and the plus
        // sign.
        QTest::newRow("descendant name") << QByteArray("[1002 0 R]") << QString() << "GentiumBook";
        // The array holds a number instead of a reference, so neither face nor name can be read
        // and CF1, the name used in DA, remains.
        QTest::newRow("no dictionary") << QByteArray("[5]") << QString() << "CF1";
    }
    void familyFromDescendantFont() {
        QFETCH(QByteArray, descendants);
        QFETCH(QString, program);
        QFETCH(QString, family);
        QByteArray fontFile;
        if (!program.isEmpty()) {
            QFile f(program);
            // This row needs the font installed at the path given; if it is missing the test fails
            // rather than being skipped.
            QVERIFY(f.open(QIODevice::ReadOnly));
            fontFile = f.readAll();
        }
        const QByteArray baseFont = program.isEmpty() ? "/ABCDEF+GentiumBook" : "/ABCDEF+LiberationSans";
        // The row's tag goes into the file name with blanks turned to dashes, as in
        // descendant-embedded-face.pdf.
        const QString file = tmp.filePath(QString("descendant-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
        FixturePage p;
        p.extra = "/Annots [1000 0 R]";
        // The order of the list fixes the references: 1000 is the annotation, 1001 the composite
        // font, 1002 its descendant, 1003 the descriptor and 1004 the font program. An object put
        // in between shifts the later numbers. Without a program 1004 is an empty stream that the
        // descriptor does not mention.
        QVERIFY(WriteFixturePdf(
            file, {p}, "/AcroForm << /DR << /Font << /CF1 1001 0 R >> >> >>",
            {"<< /Type /Annot /Subtype /FreeText /Rect [200 620 300 680] /DA (0 0 1 rg /CF1 10 Tf) /Contents (Face) >>",
             "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding /Identity-H /DescendantFonts " +
                 descendants + " >>",
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + baseFont +
                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 1003 0 R "
                 "/CIDToGIDMap /Identity >>",
             "<< /Type /FontDescriptor /FontName " + baseFont +
                 " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                 "/StemV 80" + (fontFile.isEmpty() ? QByteArray() : QByteArray(" /FontFile2 1004 0 R")) + " >>",
             "<< /Length " + QByteArray::number(fontFile.size()) + " >>\nstream\n" + fontFile + "\nendstream"}));
        ObjectView v;
        DocPage* page = v.Open(file, EditHand);
        QVERIFY(page);
        auto* shape = dynamic_cast<AnnotShape*>(page->Model().PageObjects().shapes.last());
        QVERIFY(shape);
        page->CreateAnnotTextEditor(shape, false);
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        QCOMPARE(editor->CurrentFormat().family, family);
        page->ExitAnnotTextEditor();
    }

    // What is written for sizes and texts that need care.
    void writtenValues_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("da");
        QTest::addColumn<QString>("ds");
        // The double blank and the line break must both survive the way through the file entries.
        // The size keeps its fraction in DA and in DS.
        QTest::newRow("fraction") << 10.5 << "a  b\nc" << " 10.5 Tf" << "font-size:10.5pt;";
        // A whole size loses its decimals in DA but keeps one in DS, and the text needs escaping
        // in the rich text.
        QTest::newRow("whole") << 12.0 << "x < y & z" << " 12 Tf" << "font-size:12.0pt;";
    }
    void writtenValues() {
        QFETCH(double, size);
        QFETCH(QString, text);
        QFETCH(QString, da);
        QFETCH(QString, ds);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        page->SetTool(DocPageBase::TypewriterComment);
        Click(page, Widget(page, 300, 300));
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        AnnotShape* shape = editor->GetShape();
        Widen(editor, 150);
        editor->textSizeChange(size);
        editor->setPlainText(text);
        QVERIFY(CloseWithEscape(page));
        CPDF_Dictionary* dict = shape->GetAnnotDict();
        QVERIFY2(ReadText(dict, "DA").endsWith(da), qPrintable(ReadText(dict, "DA")));
        QVERIFY2(ReadText(dict, "DS").contains(ds), qPrintable(ReadText(dict, "DS")));
        // Reopened, the text is as it was written.
        page->SetTool(0);
        // Opened directly on the shape, without a click, so the check does not depend on where the
        // box lies.
        page->CreateAnnotTextEditor(shape, false);
        QVERIFY(page->GetAnnotTextEditor());
        QCOMPARE(page->GetAnnotTextEditor()->toPlainText(), text);
        QCOMPARE(page->GetAnnotTextEditor()->GetFontSize(), size);
        page->ExitAnnotTextEditor();
    }

    // The knee re-placed for a base that moved: it keeps its distance and stands out from the
    // new side, unless it was within 25 pixels, when it keeps its place on the side's line.
    void kneeFollowsBase_data() {
        QTest::addColumn<QPoint>("kneeCentre");
        QTest::addColumn<QPoint>("oldBase");
        QTest::addColumn<QPoint>("newBase");  // the base's new top-left
        QTest::addColumn<int>("side");
        QTest::addColumn<QPoint>("kneeTopLeft");
        // The knee is 140 - 100 = 40 from the old base, so above the new base at y 50 it lands at
        // 50 - 40 = 10.
        QTest::newRow("top, 40 away") << QPoint(150, 140) << QPoint(150, 100) << QPoint(100, 50) << int(utils::Top)
                                      << QPoint(100, 10);
        // The knee stood 50 to the left of the old base, yet goes to the right: 200 + 50 = 250.
        // The distance is kept, the direction comes from the new side.
        QTest::newRow("right, 50 away") << QPoint(100, 150) << QPoint(150, 150) << QPoint(200, 100)
                                        << int(utils::Right) << QPoint(250, 100);
        // The knee's corner was at (130, 153). Being this close to the old base it is not pushed
        // out by its distance, and here it ends on the new base's own corner.
        QTest::newRow("left, 20 away: pulled onto the line")
            << QPoint(137, 160) << QPoint(150, 150) << QPoint(120, 100) << int(utils::Left) << QPoint(120, 100);
        // The distance of 30 is measured upwards and laid off downwards, 40 + 30 = 70.
        QTest::newRow("bottom, 30 away") << QPoint(150, 120) << QPoint(150, 150) << QPoint(60, 40)
                                         << int(utils::Bottom) << QPoint(60, 70);
    }
    void kneeFollowsBase() {
        QFETCH(QPoint, kneeCentre);
        QFETCH(QPoint, oldBase);
        QFETCH(QPoint, newBase);
        QFETCH(int, side);
        QFETCH(QPoint, kneeTopLeft);
        InView<DraggableArrowMiddle> v;
        DraggableArrowMiddle& knee = v.handle;
        knee.SetLimited(true);
        // Half of 15 rounded down is 7, so the handle's centre falls exactly on the given point.
        knee.setGeometry(QRect(kneeCentre - QPoint(7, 7), QSize(15, 15)));
        // The new base comes first and the old one second. They are also measured differently: the
        // new one is a top-left corner, while the old one is a centre, compared with the knee's
        // centre.
        knee.SetDirection(newBase, oldBase, utils::direction(side));
        QCOMPARE(knee.pos(), kneeTopLeft);
    }

    // The tip goes anywhere, but its centre stays inside the page view.
    void tipStaysInside_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("centre");
        QTest::newRow("inside") << QPoint(100, 80) << QPoint(100, 80);
        QTest::newRow("past the top left") << QPoint(-50, -40) << QPoint(0, 0);
        // The view is 400 by 300 pixels, so its last pixel is (399, 299), and the centre must stop
        // there.
        QTest::newRow("past the bottom right") << QPoint(500, 380) << QPoint(399, 299);
    }
    void tipStaysInside() {
        QFETCH(QPoint, to);
        QFETCH(QPoint, centre);
        InView<AnnotDraggableArrow> v;
        AnnotDraggableArrow& tip = v.handle;
        // The handle starts with its centre at (197, 147), well away from all four edges.
        tip.setGeometry(190, 140, 15, 15);
        DragChild(&tip, tip.geometry().center(), to);
        QVERIFY2((tip.geometry().center() - centre).manhattanLength() <= 1,
                 qPrintable(QString("%1,%2").arg(tip.geometry().center().x()).arg(tip.geometry().center().y())));
    }

    // Closing the document while a comment is being edited.
    void closeWhileEditing_data() {
        QTest::addColumn<int>("tool");
        QTest::newRow("typewriter") << int(DocPageBase::TypewriterComment);
        QTest::newRow("callout") << int(DocPageBase::CalloutComment);
    }
    void closeWhileEditing() {
        QFETCH(int, tool);
        // Held by a pointer so that the test itself decides when the view is destroyed, while the
        // editor is still open.
        auto v = std::make_unique<ObjectView>();
        DocPage* page = OpenPage(*v, 0);
        QVERIFY(page);
        page->SetTool(tool);
        Drag(page, Widget(page, 200, 500), Widget(page, 300, 450));
        QVERIFY(page->GetAnnotTextEditor());
        QTest::keyClicks(page->GetAnnotTextEditor(), "Unsaved");
        // There is nothing to compare afterwards: the test passes when the teardown with an open
        // editor gets through without a crash.
        v.reset();
    }

    // The move grip stops the editor flush with the page's edge.
    void gripAndFrame() {
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        page->SetTool(DocPageBase::TypewriterComment);
        Click(page, Widget(page, 300, 400));
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        editor->MoveGripChange(2);
        QWidget* grip = editor->GetMoveGrip();
        // The grip need not be visible at once. The minute is an upper limit for slow machines;
        // the wait ends as soon as it shows.
        QTRY_VERIFY_WITH_TIMEOUT(grip->isVisible(), 60000);
        QCOMPARE(grip->width(), 11);
        // Dragged far past the left edge, it stops at 0.
        const QPoint start = editor->mapToParent(grip->geometry().center());
        QWidget* w = grip;
        // The grip sits inside the editor, which moves with it, so DragChild does not fit here.
        // Points are given in page pixels and mapped through the screen to the grip for each
        // event, wherever it has got to by then.
        auto send = [&](QEvent::Type type, QPoint atPage, Qt::MouseButtons buttons) {
            QMouseEvent e(type, w->mapFromGlobal(page->mapToGlobal(atPage)), page->mapToGlobal(atPage),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Far to the left, but just 30 pixels up, so that the sideways limit is hit while the
        // vertical move stays free.
        send(QEvent::MouseMove, QPoint(-500, start.y() - 30), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(-500, start.y() - 30), Qt::NoButton);
        QCOMPARE(editor->x(), 0);
        // Upwards nothing stops the editor, so its vertical middle follows the mouse by the full
        // 30 pixels.
        QCOMPARE(editor->y() + editor->height() / 2, start.y() - 30);
        page->ExitAnnotTextEditor();
    }

    // Screenshots of the editors for a person to look at, written into the build tree when a
    // folder is named (the Xvfb run does).
    void screenshots() {
        const QString dir = qEnvironmentVariable("PARDEEL_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("no screenshot folder named");
        QDir().mkpath(dir);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        v.area.resize(700, 900);
        page->SetTool(DocPageBase::TypewriterComment);
        Click(page, Widget(page, 120, 700));
        AnnotTextEdit* editor = page->GetAnnotTextEditor();
        QVERIFY(editor);
        Widen(editor, 180);
        QTest::keyClicks(editor, "Free text being typed");
        editor->lineColorChange(Qt::darkBlue);
        editor->MoveGripChange(2);
        QTest::qWait(100);
        // The margin of 40 pixels takes in what is drawn around the frame, such as the grips.
        const QRect around = editor->GetFrame()->geometry().adjusted(-40, -40, 40, 40);
        QVERIFY(page->grab(around).save(dir + "/freetext-editor.png"));
        // The first editor is closed before the next tool is chosen, so that the pointer fetched
        // after the drag is the callout's.
        page->ExitAnnotTextEditor();

        page->SetTool(DocPageBase::CalloutComment);
        Drag(page, Widget(page, 100, 560), Widget(page, 220, 500));
        auto* callout = static_cast<CalloutTextEdit*>(page->GetAnnotTextEditor());
        QVERIFY(callout);
        Widen(callout, 100);
        QTest::keyClicks(callout, "Callout");
        QTest::qWait(100);
        // The frame holds the whole leader, so this picture includes the tip's handle as well.
        const QRect all = callout->GetFrame()->geometry().adjusted(-40, -40, 40, 40);
        QVERIFY(page->grab(all).save(dir + "/callout-handles.png"));
        page->ExitAnnotTextEditor();
    }
};

// The macro creates the application object that widgets need before the tests run. The generated
// file is included below because the class with Q_OBJECT is declared in this source and not in a
// header.
QTEST_MAIN(TestAnnotEditors)
#include "tst_annoteditors.moc"
