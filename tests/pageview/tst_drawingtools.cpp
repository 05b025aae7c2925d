// The drawing tools driven by mouse scripts through the page view's event flow, on an unrotated
// page and a page turned by 90 degrees: the path objects and drawn comments each tool makes, where
// they land, the size thresholds, pencil strokes with and without splitting, polygons and clouds,
// one undo step per creation, and the saved file judged by qpdf and pdftoppm.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings/globalsettings.h"
#include "engine/core/fx_path.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapepath.h"
#include "tests/pageview/pageobjectfixture.h"

namespace {

// Gives an empty string for null, for a path and for a comment without a dictionary, so callers
// can compare the result with a subtype name without testing the shape first. The cast holds only
// because IsAnnotation() has been checked.
QString Subtype(PDFShape* shape) {
    if (!shape || !shape->IsAnnotation())
        return QString();
    CPDF_Dictionary* dict = static_cast<AnnotShape*>(shape)->GetAnnotDict();
    return dict ? QString::fromLatin1(dict->GetStringBy("Subtype").c_str()) : QString();
}

// The normal appearance's content of a comment.
QByteArray Appearance(PDFShape* shape) {
    // The shape must be a comment that has a dictionary, as neither is checked here. A missing AP
    // or N entry gives an empty array, which then fails the caller's search for a width.
    CPDF_Dictionary* ap = static_cast<AnnotShape*>(shape)->GetAnnotDict()->GetDictBy("AP");
    CPDF_Stream* stream = ap ? ap->GetStreamBy("N") : nullptr;
    if (!stream)
        return QByteArray();
    // The accessor undoes the stream's filters, so the result can be searched as plain operators.
    // The bytes belong to acc, and the returned array is a copy that outlives it.
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    return QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
}

// Text for failure messages: a rectangle at 150,200 that is 181 wide and 121 high reads "150,200
// 181x121".
QString Describe(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Sends no move between press and release. With the polygon tools one such left click adds one
// vertex.
void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(w, button, Qt::NoModifier, at);
    QTest::mouseRelease(w, button, Qt::NoModifier, at);
}

// A stroke: press, a zigzag of moves through the points, release.
void Stroke(QWidget* w, const QList<QPoint>& points) {
    // The list must not be empty. The press uses up the first point, the moves cover the rest, and
    // the release repeats the last point, so it adds no new position.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, points.first());
    for (const QPoint& p : points.mid(1))
        SendMouse(w, QEvent::MouseMove, p, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, points.last());
}

// Counts the move-to points, as each separate stroke in a path starts with one. The shape must be
// a path, since the cast is unchecked.
int SubPaths(PDFShape* shape) {
    auto* path = static_cast<PdfShapePath*>(shape)->GetPathObject();
    int n = 0;
    // A point's flag can carry a close bit beside its type, so it is masked with FXPT_TYPE before
    // the comparison.
    for (int i = 0; i < path->m_Path.GetPointCount(); ++i)
        n += (path->m_Path.GetFlag(i) & FXPT_TYPE) == FXPT_MOVETO ? 1 : 0;
    return n;
}

}  // namespace

// Each test function opens its own ObjectView on a fixture file, so objects drawn in one data row
// are not there in the next. Only the temporary directory, the fixture paths and the global path
// defaults are shared.
class TestDrawingTools : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Indexed by the number of quarter turns: 0 is the unrotated page, 1 the page turned by 90
    // degrees. Filled in initTestCase().
    QString files[2];

    // Returns null when the file does not open, so callers verify the result before using it. The
    // settings are made on each open, so a test that changes them starts from the same state as
    // the others.
    DocPage* OpenPage(ObjectView& v, int quarter) {
        DocPage* page = v.Open(files[quarter], EditHand);
        if (page) {
            // With splitting on, each pencil stroke becomes an object of its own at the release.
            // unsplitStrokes() turns both switches off again after opening.
            page->ViewSettings().SetSplitPencilPath(true);
            page->ViewSettings().SetSplitPencilComment(true);
            // The width of 2 is what drag() looks for in the appearance of a pencil comment, and
            // three times that for the brush.
            page->ViewSettings().SetDrawingStyle(100, Qt::red, 2);
        }
        return page;
    }

private slots:
    // Runs once before the tests. The path defaults are fixed here so that the bounds and the ink
    // of drawn paths do not hang on whatever the settings held before.
    void initTestCase() {
        QVERIFY(StartTurnedPageTests(tmp.path(), "Drawn over", files));
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetDefaultPathColorStroke(s, Qt::blue);
        GlobalSettings::SetDefaultPathStrokeType(s, 1);
        GlobalSettings::SetDefaultPathFillType(s, 0);
        GlobalSettings::SetDefaultLineWidth(s, 2.0);
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Every tool that draws with a drag: what it makes, that it lies where it was drawn, and that
    // the creation is one undo step.
    void drag_data() {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("tool");
        QTest::addColumn<QString>("kind");  // "path" or the comment's subtype
        struct Row {
            const char* name;
            int tool;
            const char* kind;
        };
        // The kind alone does not tell all tools apart: line comment and arrow are both Line,
        // pencil comment and brush both Ink. For the two Ink tools drag() also checks the stroke
        // width.
        const Row rows[] = {{"line", 3, "path"},         {"rectangle", 4, "path"},    {"ellipse", 5, "path"},
                            {"pencil", 6, "path"},       {"line comment", 23, "Line"}, {"arrow", 24, "Line"},
                            {"rectangle comment", 25, "Square"}, {"ellipse comment", 26, "Circle"},
                            {"pencil comment", 27, "Ink"}, {"brush", 29, "Ink"}};
        for (int quarter = 0; quarter < 2; ++quarter)
            for (const Row& r : rows)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(r.name).arg(quarter * 90)))
                    << quarter << r.tool << QString::fromLatin1(r.kind);
    }
    void drag() {
        QFETCH(int, quarter);
        QFETCH(int, tool);
        QFETCH(QString, kind);
        ObjectView v;
        DocPage* page = OpenPage(v, quarter);
        QVERIFY(page);
        // The fixture page may hold shapes already, so the checks compare with this count and not
        // with zero.
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        // A QRect built from two points includes both corners: topLeft() and bottomRight() return
        // exactly these points, but the size is 181 by 121.
        const QRect drawn(QPoint(150, 200), QPoint(330, 320));
        // The freehand tools get a zigzag that touches the top and bottom edges and runs from the
        // left edge to the right, so its bounds match a plain drag and the same position check
        // serves all tools.
        if (tool == 6 || tool == 27 || tool == 29)
            Stroke(page, {drawn.topLeft(), QPoint(200, 320), QPoint(260, 200), drawn.bottomRight()});
        else
            Drag(page, drawn.topLeft(), drawn.bottomRight());
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QVERIFY(!page->HasPendingStroke());
        QVERIFY(page->InkStrokes().isEmpty());
        // Paths are inserted by their place in the content, comments appended.
        PDFShape* made = nullptr;
        // The loop does not stop at the first match, so the last fitting shape in the list is
        // taken.
        for (PDFShape* s : page->Model().PageObjects().shapes)
            if (kind == "path" ? s->IsPath() : Subtype(s) == kind)
                made = s;
        QVERIFY(made);
        const QRectF r = made->GetRectF();
        // The brush's wide stroke reaches further out at the zigzag's mitred corners.
        const int reach = tool == 29 ? 40 : 14;
        // The shape's bounds must lie between two frames around the drawn rectangle. Inner is
        // 153,203 175x115; outer is 136,186 209x149, or 110,160 261x201 for the brush. The bounds
        // are compared with the mouse points directly, on the turned page too.
        const QRectF inner = QRectF(drawn).adjusted(3, 3, -3, -3), outer = QRectF(drawn).adjusted(-reach, -reach, reach, reach);
        QVERIFY2(r.contains(inner) && outer.contains(r), qPrintable(Describe(r)));
        if (tool == 27 || tool == 29) {
            // The brush strokes three times as wide as the drawing width of 2.
            const QByteArray content = Appearance(made);
            // The space before the number keeps a width such as 16.000000 from matching 6.000000.
            QVERIFY2(content.contains(tool == 29 ? " 6.000000 w" : " 2.000000 w"), content.left(200).constData());
        }
        // The tool stays active after drawing, so a user can draw the next object at once.
        QCOMPARE(page->GetTool(), unsigned(tool));
        // A path stays selected; a comment ends unselected.
        QCOMPARE(made->IsSelected(), kind == "path");
        QCOMPARE(page->IsModified(false), true);
        // A single undo must bring back the old count, and a single redo the new one. The shape in
        // made is not used from here on, since undo takes it off the page.
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        page->Model().Redo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
    }

    // The smallest drags that make something, and those that do not.
    void thresholds_data() {
        QTest::addColumn<int>("tool");
        // Offset of the release from the press at 300,300.
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("made");
        QTest::newRow("rectangle comment click") << 25 << QPoint(0, 0) << false;
        // Together with the next row this puts the limit for a rectangle comment between 4 and 6
        // points a side.
        QTest::newRow("rectangle comment 4x4") << 25 << QPoint(4, 4) << false;
        QTest::newRow("rectangle comment 6x6") << 25 << QPoint(6, 6) << true;
        // A long side does not make up for a flat one: 30 points wide is refused because the
        // height is only 3.
        QTest::newRow("ellipse comment 30x3") << 26 << QPoint(30, 3) << false;
        QTest::newRow("line comment 2 right") << 23 << QPoint(2, 0) << true;
        QTest::newRow("line comment click") << 23 << QPoint(0, 0) << false;
        QTest::newRow("arrow 1 down") << 24 << QPoint(0, 1) << false;
        QTest::newRow("rectangle click") << 4 << QPoint(0, 0) << false;
        // A line may have no width at all. A size test on both sides, as for the rectangle
        // comments, would wrongly refuse it.
        QTest::newRow("line 0x40") << 3 << QPoint(0, 40) << true;
    }
    // With Shift alone a line lies on the nearer axis.
    void shiftLines_data() {
        QTest::addColumn<int>("tool");
        QTest::newRow("line") << 3;
        QTest::newRow("line comment") << 23;
    }
    void shiftLines() {
        QFETCH(int, tool);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        page->SetTool(tool);
        // 160 points across and 30 down is nearer to the horizontal, so the line should stay at y
        // 300.
        Drag(page, QPoint(100, 300), QPoint(260, 330), Qt::ShiftModifier);
        // A new comment is the last shape, but a path is inserted by its place in the content, so
        // it has to be searched for.
        PDFShape* made = tool == 3 ? nullptr : page->Model().PageObjects().shapes.last();
        for (PDFShape* s : page->Model().PageObjects().shapes)
            if (tool == 3 && s->IsPath())
                made = s;
        QVERIFY(made);
        // An unsnapped line would have its centre at y 315 and miss the 3 point tolerance around
        // 300.
        const QRectF r = made->GetRectF();
        // A path shape keeps 10 points of room around a thin line.
        QVERIFY2(r.height() <= 20 && r.width() > 150 && std::abs(r.center().y() - 300) < 3, qPrintable(Describe(r)));
    }

    void thresholds() {
        QFETCH(int, tool);
        QFETCH(QPoint, delta);
        QFETCH(bool, made);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        // A zero offset releases at the point of the press, which stands for a plain click.
        Drag(page, QPoint(300, 300), QPoint(300, 300) + delta);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + (made ? 1 : 0));
    }

    // Without splitting the strokes stay pending until a right press, which makes one path (or
    // one comment) of all of them; a tool change finishes a pending stroke too.
    void unsplitStrokes() {
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        // Overrides what OpenPage() set; otherwise each stroke would become an object at its
        // release.
        page->ViewSettings().SetSplitPencilPath(false);
        page->ViewSettings().SetSplitPencilComment(false);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(DocPageBase::AddPencil);
        for (int i = 0; i < 3; ++i)
            Stroke(page, {QPoint(100, 100 + 40 * i), QPoint(150, 120 + 40 * i), QPoint(200, 100 + 40 * i)});
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        QCOMPARE(page->InkStrokes().size(), 3);
        // The press lies well away from the strokes, so it acts as the finish and not as a click
        // on them.
        QTest::mousePress(page, Qt::RightButton, Qt::NoModifier, QPoint(400, 400));
        QTest::mouseRelease(page, Qt::RightButton, Qt::NoModifier, QPoint(400, 400));
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        // The finished path stays selected, which tells it from other paths on the page.
        PDFShape* path = nullptr;
        for (PDFShape* s : page->Model().PageObjects().shapes)
            if (s->IsPath() && s->IsSelected())
                path = s;
        QVERIFY(path);
        // Three strokes must give three separate subpaths; fewer would mean that strokes had been
        // joined or lost.
        QCOMPARE(SubPaths(path), 3);
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);

        page->SetTool(DocPageBase::PencilComment);
        Stroke(page, {QPoint(300, 100), QPoint(350, 150)});
        Stroke(page, {QPoint(300, 200), QPoint(350, 250)});
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
        // No right press here: changing the tool is what turns the two pending strokes into a
        // comment.
        page->SetTool(DocPageBase::None);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + 1);
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("Ink"));
        // One comment covers both strokes.
        const QRectF ink = page->Model().PageObjects().shapes.last()->GetRectF();
        // The strokes span 300,100 to 350,250. The expected area is that span less 2 points on
        // each side, so a comment holding only the first stroke, which ends at y 150, would fail.
        QVERIFY2(ink.contains(QRectF(302, 102, 46, 146)), qPrintable(Describe(ink)));
        QVERIFY(!page->HasPendingStroke());
    }

    // Polygon and cloud comments: clicks add vertices, a right press or a double click finishes.
    void polygons_data() {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QList<QPoint>>("clicks");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<int>("pending");   // vertices collected before the finish
        QTest::addColumn<int>("vertices");  // of the comment; 0 for none
        const QList<QPoint> three{QPoint(100, 100), QPoint(250, 100), QPoint(200, 220)};
        // Two vertices enclose no area, so finishing throws them away and makes no comment.
        QTest::newRow("two vertices") << 37 << QList<QPoint>{QPoint(100, 100), QPoint(250, 100)} << false << 2 << 0;
        // Three clicks give four stored vertices, because the outline is closed with one more.
        QTest::newRow("three, right press") << 37 << three << false << 3 << 4;
        // The fourth click already closes the outline, so no further vertex is added and the count
        // stays at 4.
        QTest::newRow("last on first") << 37 << (three + QList<QPoint>{QPoint(100, 100)}) << false << 4 << 4;
        // Sharing only x with the first vertex does not count as closed: four clicks plus the
        // closing vertex give 5.
        QTest::newRow("last shares x with first")
            << 37 << (three + QList<QPoint>{QPoint(100, 300)}) << false << 4 << 5;
        QTest::newRow("vertex within 2 points dropped")
            << 37 << QList<QPoint>{QPoint(100, 100), QPoint(101, 101), QPoint(250, 100), QPoint(200, 220)} << false
            << 3 << 4;
        // The double click lands on a new spot and adds a vertex there, so 3 collected, 1 from the
        // double click and 1 for closing make 5.
        QTest::newRow("double click") << 37 << three << true << 3 << 5;
        QTest::newRow("cloud") << 38 << three << false << 3 << 4;
    }
    void polygons() {
        QFETCH(int, tool);
        QFETCH(QList<QPoint>, clicks);
        QFETCH(bool, doubleClick);
        QFETCH(int, pending);
        QFETCH(int, vertices);
        ObjectView v;
        DocPage* page = OpenPage(v, 0);
        QVERIFY(page);
        const int count = page->Model().PageObjects().shapes.size();
        page->SetTool(tool);
        for (const QPoint& p : clicks)
            Click(page, p);
        // Checked before the finish, as finishing empties the list.
        QCOMPARE(page->PolygonPoints().size(), pending);
        if (doubleClick) {
            QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(120, 260));
        } else {
            // The position of the right press does not become a vertex, unlike that of the double
            // click.
            QTest::mousePress(page, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
            QTest::mouseRelease(page, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
        }
        QVERIFY(page->PolygonPoints().isEmpty());
        QCOMPARE(page->Model().PageObjects().shapes.size(), count + (vertices ? 1 : 0));
        // Without a new comment the last shape would be one the page already had, so the checks
        // below would look at the wrong object.
        if (!vertices)
            return;
        CPDF_Dictionary* dict =
            static_cast<AnnotShape*>(page->Model().PageObjects().shapes.last())->GetAnnotDict();
        QCOMPARE(Subtype(page->Model().PageObjects().shapes.last()), QStringLiteral("Polygon"));
        // Vertices is a flat array of x and y values, so 4 vertices are 8 numbers.
        QCOMPARE(int(dict->GetArrayBy("Vertices")->GetCount()), 2 * vertices);
        // A cloud has the subtype Polygon as well; only the IT entry marks it as a cloud.
        if (tool == 38)
            QCOMPARE(QByteArray(dict->GetStringBy("IT").c_str()), QByteArray("PolygonCloud"));
        page->Model().Undo(true);
        QCOMPARE(page->Model().PageObjects().shapes.size(), count);
    }

    // Everything the tools draw, saved from an unrotated and a turned page: the file is clean and
    // pdftoppm shows ink where each object was drawn.
    void saved_data() {
        QTest::addColumn<int>("quarter");
        QTest::newRow("0") << 0;
        QTest::newRow("90") << 1;
    }
    void saved() {
        QFETCH(int, quarter);
        const QString saved = tmp.filePath(QStringLiteral("drawn%1.pdf").arg(quarter));
        // Each rectangle serves twice, as mouse points for drawing and later as pixels in the 72
        // dpi image, where one point is one pixel. The rectangles do not overlap, so ink in one
        // cannot come from its neighbour.
        const QList<QPair<int, QRect>> drawings{
            {3, QRect(50, 100, 120, 60)},   {4, QRect(200, 100, 120, 60)},  {5, QRect(350, 100, 120, 60)},
            {23, QRect(50, 250, 120, 60)},  {24, QRect(200, 250, 120, 60)}, {25, QRect(350, 250, 120, 60)},
            {26, QRect(50, 400, 120, 60)},  {6, QRect(200, 400, 120, 60)},  {27, QRect(350, 400, 120, 60)},
            {29, QRect(50, 520, 120, 60)}};
        {
            // The inner scope ends the view and its page before the outside tools read the saved
            // file.
            ObjectView v;
            DocPage* page = OpenPage(v, quarter);
            QVERIFY(page);
            for (const auto& d : drawings) {
                page->SetTool(d.first);
                const QRect r = d.second;
                // The freehand tools go down to the middle of the bottom edge and then along it,
                // since a straight drag would not show that the points between are kept.
                if (d.first == 6 || d.first == 27 || d.first == 29)
                    Stroke(page, {r.topLeft(), QPoint(r.center().x(), r.bottom()), r.bottomRight()});
                else
                    Drag(page, r.topLeft(), r.bottomRight());
            }
            page->SetTool(DocPageBase::PolygonComment);
            for (const QPoint& p : {QPoint(250, 520), QPoint(400, 520), QPoint(330, 600)})
                Click(page, p);
            QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(330, 600));
            page->SetTool(DocPageBase::CloudComment);
            for (const QPoint& p : {QPoint(60, 640), QPoint(180, 640), QPoint(120, 700)})
                Click(page, p);
            QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(120, 700));
            // Leaving the tool finishes anything still pending, so that it is on the page before
            // the save.
            page->SetTool(DocPageBase::None);
            QVERIFY(v.doc->SaveFile(saved, nullptr, false));
        }
        // Starts at a failing value, so a code that was not filled in cannot pass for success.
        int code = -1;
        // qpdf --check returns 0 only when it finds neither errors nor warnings.
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        QVERIFY2(code == 0, qPrintable(check));
        const QString png = tmp.filePath(QStringLiteral("drawn%1").arg(quarter));
        // With -singlefile pdftoppm adds no page number, so the result is the given name plus
        // ".png".
        RunTool("pdftoppm", {"-r", "72", "-png", "-singlefile", saved, png}, &code);
        QCOMPARE(code, 0);
        QImage image(png + ".png");
        QVERIFY(!image.isNull());
        // Counts the dark pixels of an area, clipped to the image so that no pixel outside it is
        // read. White has a grey value of 255, pure red 87 and pure blue 39, so both drawing
        // colours fall below the limit of 200.
        auto inked = [&](const QRect& area) {
            int n = 0;
            for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
                for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                    n += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
            return n;
        };
        QList<QRect> areas;
        // A stroke 2 wide reaches past the rectangle it was drawn in, hence the margin of 3
        // pixels.
        for (const auto& d : drawings)
            areas << d.second.adjusted(-3, -3, 3, 3);
        // Bounds of the polygon comment. The cloud has no area here and is covered by the
        // comparison of renderers below.
        areas << QRect(250, 520, 150, 80).adjusted(-3, -3, 3, 3);
        for (const QRect& a : areas)
            QVERIFY2(inked(a) > 40, qPrintable(Describe(a)));
        // Nothing was drawn between the rows.
        QCOMPARE(inked(QRect(40, 180, 450, 50)), 0);

        // Our renderer, mutool and pdftoppm show the saved page alike, every drawn comment kind
        // (line, arrow, rectangle, ellipse, pencil, brush, polygon, cloud) included.
        const QString dir = tmp.filePath(QStringLiteral("compare%1").arg(quarter));
        // Each renderer writes page-1.png into a directory of its own, so the pictures can be
        // paired by name.
        const QString ours = dir + "/ours", mu = dir + "/mutool", pp = dir + "/pdftoppm";
        for (const QString& d : {ours, mu, pp})
            QDir().mkpath(d);
        {
            // Opens the saved file anew, so the picture shows what was written and not what the
            // drawing view still held.
            ObjectView v;
            DocPage* page = v.Open(saved, EditHand);
            QVERIFY(page);
            // The page as the page view shows it: an export image renders for print, without
            // the comments that do not print.
            QVERIFY(page->grab().toImage().save(ours + "/page-1.png"));
        }
        RunTool("mutool", {"draw", "-q", "-r", "72", "-o", mu + "/page-%d.png", saved}, &code);
        QCOMPARE(code, 0);
        // The number is part of the given name, because -singlefile adds none; this matches the
        // page-1.png that mutool makes from %d.
        RunTool("pdftoppm", {"-cropbox", "-r", "72", "-png", "-singlefile", saved, pp + "/page-1"}, &code);
        QCOMPARE(code, 0);
        for (const QString& ref : {mu, pp}) {
            const QString mismatch = RenderMismatch(ref, ours, "0.005");
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        }
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDrawingTools)
#include "tst_drawingtools.moc"
