// Callout line endings: names, the geometry of each ending, the origin shift, and the drawing
// tools' preview once the real leader painter is installed.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "document/toolpreview.h"
#include "shapes/calloutarrow.h"

namespace {

QImage Canvas(int w = 200, int h = 200) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

double Distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPointF Centroid(const QList<QPointF>& points) {
    QPointF sum;
    for (const QPointF& p : points)
        sum += p;
    return sum / points.size();
}

QList<QPointF> Draw(int type, const QPoint& tip, const QPoint& knee, float zoom, int size, QImage* image = nullptr,
                    const QRectF& origin = QRectF()) {
    QImage scratch = Canvas();
    QPainter painter(image ? image : &scratch);
    painter.setPen(QPen(Qt::black, 1));
    return DrawCalloutLeader(CreateCalloutArrow(type), &painter, origin, tip, knee, QPoint(180, 20), zoom,
                             Qt::red, size, false);
}

}  // namespace

class TestCalloutArrow : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void strokeEndingsFollowZoom_data();
    void strokeEndingsFollowZoom();
    void closedEndingsKeepSize();
    void tipOnKneePointsAlongX();
    void originShiftsPixels();
    void previewUsesInstalledPainter();
};

void TestCalloutArrow::names_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("painter");
    QTest::newRow("exact") << "ClosedArrow" << 5 << "ClosedArrow";
    QTest::newRow("lower case") << "openarrow" << 4 << "OpenArrow";
    QTest::newRow("butt in lower case written back capitalised") << "butt" << 9 << "Butt";
    QTest::newRow("reversed") << "RClosedArrow" << 7 << "RClosedArrow";
    QTest::newRow("unknown") << "Arrowhead" << -1 << "None";
    QTest::newRow("part of a name") << "Arrow" << -1 << "None";
    // Names come from files: a pattern-like name is only text.
    QTest::newRow("pattern") << ".*Arrow" << -1 << "None";
    QTest::newRow("empty") << "" << -1 << "None";
}

void TestCalloutArrow::names() {
    QFETCH(QString, given);
    QFETCH(int, index);
    QFETCH(QString, painter);
    QCOMPARE(LineEndingIndex(given), index);
    QCOMPARE(CreateCalloutArrowByName(given)->GetName(), painter);
    QCOMPARE(CreateCalloutArrow(42)->GetName(), QString("None"));
    QCOMPARE(CreateCalloutArrow(-1)->GetName(), QString("None"));
}

void TestCalloutArrow::strokeEndingsFollowZoom_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("spread");  // degrees between the leader and each stroke
    QTest::newRow("open arrow") << int(LineEndingOpenArrow) << 30.0;
    QTest::newRow("closed arrow") << int(LineEndingClosedArrow) << 30.0;
    QTest::newRow("reversed open arrow") << int(LineEndingROpenArrow) << 150.0;
    QTest::newRow("butt") << int(LineEndingButt) << 90.0;
}

void TestCalloutArrow::strokeEndingsFollowZoom() {
    QFETCH(int, type);
    QFETCH(double, spread);
    // Leader from the tip straight down; size 15 at zoom 2 gives strokes of 30 pixels.
    const QPoint tip(100, 100), knee(100, 160);
    const QList<QPointF> points = Draw(type, tip, knee, 2.0f, 15);
    QCOMPARE(points.size(), 3);
    QCOMPARE(points[0], QPointF(tip));
    for (int i = 1; i < 3; ++i) {
        QVERIFY2(std::abs(Distance(points[i], tip) - 30) < 1.0, qPrintable(QString::number(Distance(points[i], tip))));
        const double direction = std::atan2(points[i].y() - tip.y(), points[i].x() - tip.x()) * 180 / M_PI;
        double offLeader = std::fmod(std::abs(direction - 90), 360.0);
        if (offLeader > 180)
            offLeader = 360 - offLeader;
        // The open arrow truncates its second stroke end to whole pixels.
        QVERIFY2(std::abs(offLeader - spread) < 3.0, qPrintable(QString::number(direction)));
    }
}

void TestCalloutArrow::closedEndingsKeepSize() {
    const QPoint tip(100, 100);
    for (const QPoint& knee : {QPoint(160, 100), QPoint(100, 160), QPoint(40, 40)}) {
        // The circle's radius is the size itself, whatever the zoom.
        QImage image = Canvas();
        const QList<QPointF> circle = Draw(LineEndingCircle, tip, knee, 2.0f, 15, &image);
        QCOMPARE(circle.size(), 9);
        QCOMPARE(circle[1], QPointF(115, 100));
        QCOMPARE(image.pixelColor(100, 100), QColor(Qt::red));  // filled

        // The square is centred on the tip, turned with the leader.
        const QList<QPointF> square = Draw(LineEndingSquare, tip, knee, 2.0f, 16);
        QCOMPARE(square.size(), 4);
        QVERIFY2(Distance(Centroid(square), tip) < 1.0, qPrintable(QString::number(Distance(Centroid(square), tip))));
        QVERIFY(std::abs(Distance(square[0], square[1]) - 15) < 0.01);

        // The diamond has one vertex on the tip and the opposite one beyond the leader's end.
        const QList<QPointF> diamond = Draw(LineEndingDiamond, tip, knee, 2.0f, 16);
        QCOMPARE(diamond[0], QPointF(tip));
        const QPointF far = diamond[3];
        QVERIFY(std::abs(Distance(far, tip) - 15 * std::sqrt(2.0)) < 0.01);
        const QPointF away = QPointF(tip) - QPointF(knee);
        QVERIFY((far - QPointF(tip)).x() * away.x() + (far - QPointF(tip)).y() * away.y() > 0);
    }
}

void TestCalloutArrow::tipOnKneePointsAlongX() {
    // atan2(0, 0) is 0: the ending is drawn as for a leader running towards +x.
    const QList<QPointF> points = Draw(LineEndingOpenArrow, QPoint(100, 100), QPoint(100, 100), 1.0f, 20);
    QCOMPARE(points.size(), 3);
    QVERIFY(points[1].x() > 110 && points[1].y() < 100);
    QVERIFY(points[2].x() > 110 && points[2].y() > 100);
}

void TestCalloutArrow::originShiftsPixels() {
    // With the origin at (100, 50) the tip (130, 80) lands at (30, 30) in the painter's pixels,
    // while the returned points stay in page-widget pixels.
    QImage image = Canvas();
    const QList<QPointF> points =
        Draw(LineEndingCircle, QPoint(130, 80), QPoint(190, 80), 1.0f, 6, &image, QRectF(100, 50, 200, 200));
    QCOMPARE(points.first(), QPointF(130, 80));
    QCOMPARE(image.pixelColor(30, 30), QColor(Qt::red));
    QCOMPARE(image.pixelColor(130, 80), QColor(Qt::white));
}

void TestCalloutArrow::previewUsesInstalledPainter() {
    // The preview's default ending is an open arrow of size 15; at zoom 2 its strokes are 30
    // pixels long, 30 degrees off the leader, which plain lines never touch.
    ToolStyle style;
    style.tool = 39;
    const QPoint start(20, 20), pointer(150, 150);
    const QPoint knee((start.x() + pointer.x()) / 2, pointer.y());
    const double leader = std::atan2(double(knee.y() - start.y()), double(knee.x() - start.x()));
    const QPoint onStroke(int(start.x() + 20 * std::cos(leader - M_PI / 6)),
                          int(start.y() + 20 * std::sin(leader - M_PI / 6)));
    auto inkNear = [](const QImage& image, const QPoint& p) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.pixelColor(p.x() + dx, p.y() + dy) != QColor(Qt::white))
                    return true;
        return false;
    };
    QImage plain = Canvas();
    {
        ToolPreviewPainter::SetCalloutLeaderPainter(CalloutLeaderPainter());
        ToolPreviewPainter preview(&plain, 2.0, start, pointer, &style);
        preview.DrawCallout();
    }
    QVERIFY(!inkNear(plain, onStroke));
    QImage real = Canvas();
    {
        InstallCalloutLeaderPainter();
        ToolPreviewPainter preview(&real, 2.0, start, pointer, &style);
        preview.DrawCallout();
    }
    QVERIFY(inkNear(real, onStroke));
    QVERIFY(inkNear(real, knee));
}

QTEST_MAIN(TestCalloutArrow)
#include "tst_calloutarrow.moc"
