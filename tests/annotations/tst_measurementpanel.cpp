// The measuring tools' panel: lengths, angles, perimeters and lattice areas in the chosen units
// and scale, the label of the finished comment, and the stored units.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "annotations/distancetooldlg.h"
#include "app/settings/globalsettings.h"

class TestMeasurementPanel : public QObject {
    Q_OBJECT

    template <class T>
    static T* Child(QWidget* w, const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }
    static void SetUnits(DistanceToolDlg& d, int first, double a, int second, double b) {
        Child<QComboBox>(&d, "comboBox_unitFirst")->setCurrentIndex(first);
        Child<QDoubleSpinBox>(&d, "doubleSpinBox_scaleFirst")->setValue(a);
        Child<QComboBox>(&d, "comboBox_unitSecond")->setCurrentIndex(second);
        Child<QDoubleSpinBox>(&d, "doubleSpinBox_scaleSecond")->setValue(b);
    }

private slots:
    void initTestCase() {
        GlobalSettings* s = GlobalSettings::Instance();
        for (const char* key : {"DistanceTool/units_1", "DistanceTool/value", "DistanceTool/value_1"})
            s->Remove(QLatin1String(key));
        s->SetValue(QStringLiteral("DistanceTool/units"), QStringLiteral("yards"));
    }

    // 144 pixels at zoom 2 are 72 points: one inch, which at 1 in to 10 ft is 10 ft.
    void distanceInScale() {
        DistanceToolDlg d;
        QCOMPARE(Child<QComboBox>(&d, "comboBox_unitFirst")->currentIndex(), 0);  // unknown unit: points
        d.SetMeasurementType(20);
        SetUnits(d, 1, 1, 3, 10);
        d.UpdateDistance(QPointF(0, 0), QPointF(144 / 2.0, 0));
        QCOMPARE(Child<QDoubleSpinBox>(&d, "doubleSpinBox_distance")->value(), 10.0);
        QCOMPARE(Child<QSpinBox>(&d, "spinBox_angle")->value(), 0);
        QCOMPARE(d.GetValueText(), QStringLiteral("10.000 ft"));
        QCOMPARE(d.GetLabelText(), QStringLiteral("Distance 10.00 ft"));
        Child<QLineEdit>(&d, "lineEdit_annotation")->setText(QStringLiteral("Wall"));
        QCOMPARE(d.GetLabelText(), QStringLiteral("Wall\nDistance 10.00 ft"));
    }

    // Page points run upwards: a line up the page has angle 90, one down the page 270.
    void angles_data() {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("angle");
        QTest::newRow("up") << QPointF(0, 50) << 90;
        QTest::newRow("down") << QPointF(0, -50) << 270;
        QTest::newRow("left") << QPointF(-50, 0) << 180;
    }
    void angles() {
        QFETCH(QPointF, to);
        QFETCH(int, angle);
        DistanceToolDlg d;
        d.UpdateDistance(QPointF(0, 0), to);
        QCOMPARE(Child<QSpinBox>(&d, "spinBox_angle")->value(), angle);
    }

    void perimeterAndArea() {
        DistanceToolDlg d;
        SetUnits(d, 1, 1, 1, 1);
        d.SetMeasurementType(21);
        auto* value = Child<QDoubleSpinBox>(&d, "doubleSpinBox_distance_2");
        QCOMPARE(value->suffix(), QStringLiteral(" in"));
        // One placed point and the cursor: the side being drawn.
        d.UpdateDistance(QPointF(0, 0), QPointF(72, 0));
        d.UpdatePerimeter({QPointF(0, 0), QPointF(72, 0)});
        QCOMPARE(value->value(), 1.0);
        d.UpdatePerimeter({QPointF(0, 0), QPointF(72, 0), QPointF(72, 72)});
        QCOMPARE(value->value(), 2.0);
        QCOMPARE(d.GetLabelText(), QStringLiteral("Perimeter 2.00 in"));

        d.SetMeasurementType(22);
        QCOMPARE(value->suffix(), QStringLiteral(" sq"));
        d.UpdatePerimeter({QPointF(0, 0), QPointF(72, 0)});
        QCOMPARE(value->value(), 0.0);
        d.UpdateArea({QPointF(0, 0), QPointF(72, 0)}, 1);
        QCOMPARE(value->value(), 0.0);
        // A 72-point square is about one square inch.
        d.UpdateArea({QPointF(0, 0), QPointF(72, 0), QPointF(72, 72), QPointF(0, 72)}, 2);
        QCOMPARE(value->value(), 1.0);
        QCOMPARE(d.GetLabelText(), QStringLiteral("Area 1.00 sq"));
        // Back to perimeter: the unit again, not " sq".
        d.SetMeasurementType(21);
        QCOMPARE(value->suffix(), QStringLiteral(" in"));
    }

    // The lattice count: whole points inside, even-odd, counted row by row.
    void latticeArea_data() {
        QTest::addColumn<QList<QPointF>>("polygon");
        QTest::addColumn<qint64>("count");
        QTest::newRow("square 72") << QList<QPointF>{{0, 0}, {72, 0}, {72, 72}, {0, 72}} << qint64(72 * 72);
        QTest::newRow("triangle") << QList<QPointF>{{0, 0}, {10, 0}, {0, 10}} << qint64(55);
        QTest::newRow("rounded") << QList<QPointF>{{0.4, 0.4}, {10.5, 0}, {10.5, 10.2}, {0, 10}} << qint64(110);
        QTest::newRow("two points") << QList<QPointF>{{0, 0}, {10, 10}} << qint64(0);
    }
    void latticeArea() {
        QFETCH(QList<QPointF>, polygon);
        QFETCH(qint64, count);
        QCOMPARE(DistanceToolDlg::LatticeArea(polygon), count);
    }

    // A polygon over a 200-inch page is counted without visiting every point.
    void largeAreaIsFast() {
        const double side = 200 * 72;
        QElapsedTimer timer;
        timer.start();
        const qint64 n = DistanceToolDlg::LatticeArea({{0, 0}, {side, 0}, {side, side}, {0, side}});
        QCOMPARE(n, qint64(side) * qint64(side));
        QVERIFY(timer.elapsed() < 5000);
    }

    // A change of the second unit changes the suffixes at once, the values on the next update.
    void unitChangeAndSettings() {
        {
            DistanceToolDlg d;
            d.SetMeasurementType(20);
            SetUnits(d, 2, 1, 0, 2);
            d.UpdateDistance(QPointF(0, 0), QPointF(72, 0));
            const double before = Child<QDoubleSpinBox>(&d, "doubleSpinBox_distance")->value();
            Child<QComboBox>(&d, "comboBox_unitSecond")->setCurrentIndex(1);
            QCOMPARE(Child<QDoubleSpinBox>(&d, "doubleSpinBox_distance")->suffix(), QStringLiteral(" in"));
            QCOMPARE(Child<QDoubleSpinBox>(&d, "doubleSpinBox_x")->suffix(), QStringLiteral(" in"));
            QCOMPARE(Child<QDoubleSpinBox>(&d, "doubleSpinBox_distance")->value(), before);
        }
        GlobalSettings* s = GlobalSettings::Instance();
        QCOMPARE(s->Value(QStringLiteral("DistanceTool/units")).toString(), QStringLiteral("mm"));
        QCOMPARE(s->Value(QStringLiteral("DistanceTool/units_1")).toString(), QStringLiteral("in"));
        QCOMPARE(s->Value(QStringLiteral("DistanceTool/value_1")).toDouble(), 2.0);
        DistanceToolDlg again;
        QCOMPARE(Child<QComboBox>(&again, "comboBox_unitFirst")->currentIndex(), 2);
        QCOMPARE(Child<QDoubleSpinBox>(&again, "doubleSpinBox_scaleSecond")->value(), 2.0);
        // The scale cannot reach zero, and the value boxes hold their range.
        auto* first = Child<QDoubleSpinBox>(&again, "doubleSpinBox_scaleFirst");
        first->setValue(0);
        QCOMPARE(first->value(), 0.01);
        QCOMPARE(Child<QDoubleSpinBox>(&again, "doubleSpinBox_distance")->maximum(), 1e11);
    }
};

QTEST_MAIN(TestMeasurementPanel)
#include "tst_measurementpanel.moc"
