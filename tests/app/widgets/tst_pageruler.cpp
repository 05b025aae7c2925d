/*
 * Checks where the page ruler puts its ticks, which of them are major or labelled, and where it
 * marks the selection. A test sizes the ruler, passes the spacing, major interval, offset and unit
 * to Configure, sets the zoom and then reads the computed Ticks() or SelectionMarks(). Both
 * Configure and a non-zero zoom are needed before there are ticks. Calls to grab() merely make the
 * painting code run; no pixels are compared.
 */
#include <QtTest>

#include "app/widgets/qpageruler.h"

namespace {

// Reduces the ticks to their positions, so that a whole row can be compared at once.
QVector<double> Positions(const QVector<qPageRuler::Tick>& ticks) {
    QVector<double> p;
    for (const auto& t : ticks)
        p << t.position;
    return p;
}

}  // namespace

class TestPageRuler : public QObject {
    Q_OBJECT
private slots:
    void nothingBeforeConfigure() {
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(100, 31);
        ruler.SetZoom(1);
        QVERIFY(ruler.Ticks().isEmpty());
        // Now configured but with zoom 0, the opposite case to the one above; either gap alone
        // leaves the ruler empty.
        ruler.Configure(10, 10, 5, 0, 0, 1, "pt");
        ruler.SetZoom(0);
        QVERIFY(ruler.Ticks().isEmpty());
    }

    void ticksAtZoomOne() {
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(100, 31);
        ruler.Configure(10, 10, 5, 0, 0, 1, "pt");
        ruler.SetZoom(1);
        const auto ticks = ruler.Ticks();
        // Neither end gets a tick: 0 and the width of 100 are both left out.
        QCOMPARE(Positions(ticks), QVector<double>({10, 20, 30, 40, 50, 60, 70, 80, 90}));
        // Index 4 is the fifth tick, and the interval of 5 makes every fifth one major.
        QVERIFY(ticks[4].major);
        QVERIFY(ticks[4].labelled);
        QCOMPARE(ticks[4].label, QString("50"));
        QVERIFY(!ticks[0].major);
        // A minor tick carries its label text as well; whether a label is wanted is told by the
        // separate labelled flag.
        QCOMPARE(ticks[0].label, QString("10"));
        ruler.grab();
    }

    void millimetreValues() {
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(300, 31);
        // A millimetre is 2.83464567 points, so a spacing of 28.3464567 points is 10 mm and the
        // labels go up in tens. A width of 300 holds 300 / 28.35 = 10 whole steps.
        ruler.Configure(28.3464567, 28.3464567, 5, 0, 0, 2.83464567, "mm");
        ruler.SetZoom(1);
        const auto ticks = ruler.Ticks();
        QCOMPARE(ticks.size(), 10);
        QCOMPARE(ticks[0].label, QString("10"));
        QCOMPARE(ticks[1].label, QString("20"));
        QCOMPARE(ticks[2].label, QString("30"));
    }

    void zoomThinsTheTicks_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("firstTick");
        QTest::addColumn<bool>("minorDrawn");
        QTest::addColumn<QVector<int>>("labelledMajors");
        // Ticks are 10 * 0.5 = 5 pixels apart and majors 25, enough to draw the minors and label
        // each major. Tick 35 lies at 175; tick 40 would fall on the end at 200.
        QTest::newRow("0.5") << 0.5 << 1 << true << QVector<int>({5, 10, 15, 20, 25, 30, 35});
        // Ticks would be 3 pixels apart, so the minors go and the first one left is number 5.
        // Majors are then 15 pixels apart, and every second one is labelled, from 10 at 30 pixels
        // to 60 at 180.
        QTest::newRow("0.3") << 0.3 << 5 << false << QVector<int>({10, 20, 30, 40, 50, 60});
    }
    void zoomThinsTheTicks() {
        QFETCH(double, zoom);
        QFETCH(int, firstTick);
        QFETCH(bool, minorDrawn);
        QFETCH(QVector<int>, labelledMajors);
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(200, 31);
        ruler.Configure(10, 10, 5, 0, 0, 1, "pt");
        ruler.SetZoom(zoom);
        const auto ticks = ruler.Ticks();
        // The counter numbers the steps from the origin and keeps its value when ticks in between
        // are dropped.
        QCOMPARE(ticks.first().counter, firstTick);
        bool anyMinor = false;
        QVector<int> labelled;
        for (const auto& t : ticks) {
            anyMinor |= !t.major;
            if (t.major && t.labelled)
                labelled << t.counter;
        }
        QCOMPARE(anyMinor, minorDrawn);
        QCOMPARE(labelled, labelledMajors);
    }

    void offsetMovesTheOrigin() {
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(100, 31);
        ruler.Configure(10, 10, 5, 20, 0, 1, "pt");
        ruler.SetZoom(1);
        const auto ticks = ruler.Ticks();
        // Origin 20 plus one step of 10. The label counts from the origin, not from the edge of
        // the widget, and nothing is drawn at or before the origin.
        QCOMPARE(ticks.first().position, 30.0);
        QCOMPARE(ticks.first().label, QString("10"));
    }

    void verticalStartsBelowTheHorizontalRuler() {
        qPageRuler ruler(nullptr, 30, true);
        ruler.resize(45, 131);
        ruler.Configure(10, 10, 5, 0, 0, 1, "pt");
        ruler.SetZoom(1);
        const auto ticks = ruler.Ticks();
        // 31 pixels, the height the horizontal rulers have in these tests, come before the origin:
        // 31 + 10 = 41, and the last tick is at 31 + 90 = 121.
        QCOMPARE(ticks.first().position, 41.0);
        QCOMPARE(ticks.last().position, 121.0);
        ruler.grab();
    }

    void selectionMarks() {
        qPageRuler horizontal(nullptr, 30, false);
        horizontal.Configure(10, 10, 5, 0, 0, 1, "pt");
        horizontal.SetZoom(1.5);
        horizontal.SetSelectionRect(QRectF(QPointF(100, 10), QPointF(200, 50)));
        // The left and right edges times the zoom: 100 * 1.5 and 200 * 1.5.
        QCOMPARE(horizontal.SelectionMarks(), QVector<int>({150, 300}));
        qPageRuler vertical(nullptr, 30, true);
        vertical.Configure(10, 10, 5, 0, 0, 1, "pt");
        vertical.SetZoom(1.5);
        vertical.SetSelectionRect(QRectF(QPointF(100, 10), QPointF(200, 50)));
        // The top and bottom edges, shifted like the vertical ticks: 10 * 1.5 + 31 = 46 and 50 *
        // 1.5 + 31 = 106.
        QCOMPARE(vertical.SelectionMarks(), QVector<int>({46, 106}));
        // An empty rectangle takes the marks away.
        vertical.SetSelectionRect(QRectF());
        QVERIFY(vertical.SelectionMarks().isEmpty());
    }

    void degenerateSettingsDrawNothingForever() {
        qPageRuler ruler(nullptr, 30, false);
        ruler.resize(100, 31);
        // A step of zero, or a negative one as below, would never carry a loop across the width,
        // so it is part of the check that Ticks() returns at all.
        ruler.Configure(0, 0, 0, 0, 0, 1, "pt");
        ruler.SetZoom(1);
        QVERIFY(ruler.Ticks().isEmpty());
        ruler.Configure(-10, 10, 0, 0, 0, 1, "pt");
        QVERIFY(ruler.Ticks().isEmpty());
        ruler.grab();
    }
};

QTEST_MAIN(TestPageRuler)
#include "tst_pageruler.moc"
