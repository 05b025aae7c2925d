/*
 * Checks the table of standard page sizes and the functions built on it: unit conversion, lookup
 * by row, search by size and naming by size. The table is first compared with QPageSize, then a
 * few telling rows are checked field by field. The later tests rely on those rows, such as 0 for
 * A4, 30 for the custom size and 69 for the inserted sheet. Units travel as plain ints: 0 is
 * points, 1 inches and 2 millimetres. The search and the naming follow different matching rules,
 * so their tables are best read side by side.
 */
#include <QPageSize>
#include <QtTest>

#include "app/util/pagesizes.h"

class TestPageSizes : public QObject {
    Q_OBJECT
private slots:
    // Rows 0-68 are Qt's ids 0-68, "10x17" is inserted at 69 and rows 70-119 are Qt's ids 69-118.
    void tableFollowsQtWithInsertedRow() {
        const QList<StandardPageSize>& table = StandardPageSizeTable();
        QCOMPARE(table.size(), 120);
        // Qt's ids start at 0, so there is one more size than the last id, and the inserted row
        // adds another: 118 + 2 = 120.
        QCOMPARE(kStandardPageSizeCount, int(QPageSize::LastPageSize) + 2);
        QSet<QString> keys;
        for (int row = 0; row < table.size(); ++row) {
            const StandardPageSize& r = table.at(row);
            QCOMPARE(r.id, row);
            // Collected before the skip below, so the keys of the custom and the inserted row are
            // part of the uniqueness check too.
            keys.insert(r.key);
            // Neither row can be compared with Qt: the custom one has no fixed size, and row 69
            // has no id of its own in Qt.
            if (row == kCustomPageSizeRow || row == 69)
                continue;
            // Past the inserted row the ids lag by one: row 68 is id 68, but row 72 is id 71.
            const auto id = QPageSize::PageSizeId(row < 69 ? row : row - 1);
            QCOMPARE(r.key, QPageSize::key(id));
            QCOMPARE(QSize(r.widthPoints, r.heightPoints), QPageSize::sizePoints(id));
            QCOMPARE(QSizeF(r.widthMillimetres, r.heightMillimetres), QPageSize::size(id, QPageSize::Millimeter));
        }
        // A set drops duplicates, so 120 entries for 120 rows prove that no two rows share a key.
        QCOMPARE(keys.size(), 120);
    }

    void tellingRows_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("windowsId");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QSize>("points");
        QTest::addColumn<QSizeF>("mm");
        QTest::addColumn<QSizeF>("inches");
        QTest::addColumn<QString>("key");
        QTest::newRow("0") << 0 << 9 << 2 << QSize(595, 842) << QSizeF(210, 297) << QSizeF(8.27, 11.69) << "A4";
        QTest::newRow("1") << 1 << 0 << 2 << QSize(499, 709) << QSizeF(176, 250) << QSizeF(6.9, 9.8) << "ISOB5";
        QTest::newRow("2") << 2 << 1 << 1 << QSize(612, 792) << QSizeF(215.9, 279.4) << QSizeF(8.5, 11) << "Letter";
        QTest::newRow("4") << 4 << 0 << 1 << QSize(540, 720) << QSizeF(190.5, 254) << QSizeF(7.5, 10)
                           << "Executive.7.5x10in";
        // Ledger and Tabloid are the same sheet, one the other turned by 90 degrees, which matters
        // to the search by size.
        QTest::newRow("28") << 28 << 4 << 1 << QSize(1224, 792) << QSizeF(431.8, 279.4) << QSizeF(17, 11) << "Ledger";
        QTest::newRow("29") << 29 << 3 << 1 << QSize(792, 1224) << QSizeF(279.4, 431.8) << QSizeF(11, 17) << "Tabloid";
        // The custom row holds -1 in both directions and in all three units, as a marker and not
        // as a measure.
        QTest::newRow("30") << 30 << 256 << 2 << QSize(-1, -1) << QSizeF(-1, -1) << QSizeF(-1, -1) << "Custom";
        // Same dimensions as row 0. Only the key, the row and the Windows id tell the two apart.
        QTest::newRow("35") << 35 << 10 << 2 << QSize(595, 842) << QSizeF(210, 297) << QSizeF(8.27, 11.69)
                            << "A4Small";
        // At 72 points to the inch, 10 by 17 inches gives 720 by 1224 points.
        QTest::newRow("69") << 69 << 0 << 1 << QSize(720, 1224) << QSizeF(254, 431.8) << QSizeF(10, 17) << "10x17";
        QTest::newRow("72") << 72 << 7 << 1 << QSize(522, 756) << QSizeF(184.2, 266.7) << QSizeF(7.25, 10.5)
                            << "Executive";
        QTest::newRow("119") << 119 << 91 << 2 << QSize(298, 666) << QSizeF(105, 235) << QSizeF(4.13, 9.25)
                             << "EnvYou4";
    }
    void tellingRows() {
        QFETCH(int, row);
        const StandardPageSize& r = StandardPageSizeRow(row);
        QTEST(r.windowsId, "windowsId");
        QTEST(r.definingUnit, "unit");
        QTEST(QSize(r.widthPoints, r.heightPoints), "points");
        QTEST(QSizeF(r.widthMillimetres, r.heightMillimetres), "mm");
        QTEST(QSizeF(r.widthInches, r.heightInches), "inches");
        QTEST(r.key, "key");
    }

    // Unit names are matched with their case, so "inches" is unknown. Unknown names and numbers
    // out of range both fall back to millimetres.
    void units() {
        QCOMPARE(UnitFromName("Points"), Points);
        QCOMPARE(UnitFromName("Inches"), Inches);
        QCOMPARE(UnitFromName("inches"), Millimeters);
        QCOMPARE(UnitFromName(QString()), Millimeters);
        QCOMPARE(ClampUnit(0), Points);
        QCOMPARE(ClampUnit(1), Inches);
        QCOMPARE(ClampUnit(-1), Millimeters);
        QCOMPARE(ClampUnit(7), Millimeters);
    }

    void conversions() {
        QString suffix = " pt";
        const double mm = ConvertUnits(1, Inches, Millimeters, suffix);
        QCOMPARE(mm, 1 / 0.0393700787);
        // Pins the rounded factor: 1 / 0.0393700787 is about 25.40000003, not 25.4.
        QVERIFY(mm != 25.4);
        QCOMPARE(suffix, QString(" mm"));
        QCOMPARE(ConvertUnits(72, Points, Inches, suffix), 1.0);
        QCOMPARE(suffix, QString(" in"));
        // The way back is not the same factor: 25.4 * 0.0393700787 is about 0.999999999, which is
        // too far from 1.0 for the tolerance of QCOMPARE.
        QCOMPARE(ConvertUnits(25.4, Millimeters, Inches, suffix), 1.0);
        QCOMPARE(ConvertUnits(10, Millimeters, Points, suffix), 28.3464567);
        QCOMPARE(suffix, QString(" pt"));

        suffix = "kept";
        // From inches to inches the values and the caller's suffix stay as they are, whereas
        // points to points, just below, still writes the suffix.
        QCOMPARE(ConvertUnitList({1.5, 2}, Inches, Inches, suffix), (QList<double>{1.5, 2}));
        QCOMPARE(suffix, QString("kept"));
        QCOMPARE(ConvertUnitList({3, 4}, Points, Points, suffix), (QList<double>{3, 4}));
        QCOMPARE(suffix, QString(" pt"));
        // Cleared so that the " pt" left by the call before cannot pass for the result of the next
        // one.
        suffix.clear();
        QCOMPARE(ConvertUnitList({1, 2}, Inches, Points, suffix), (QList<double>{72, 144}));
        QCOMPARE(suffix, QString(" pt"));
    }

    void sizeAt_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("row");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("A4 points") << 0 << 0 << QSizeF(595, 842);
        QTest::newRow("Letter inches") << 1 << 2 << QSizeF(8.5, 11);
        // An unknown unit means points here, while ClampUnit turns the same 7 into millimetres.
        QTest::newRow("other unit is points") << 7 << 2 << QSizeF(612, 792);
        QTest::newRow("custom") << 2 << 30 << QSizeF(-1, -1);
        QTest::newRow("10x17 inches") << 1 << 69 << QSizeF(10, 17);
        // A row outside 0 to 119 gives the size of row 0, A4, in the unit asked for. Row 120 is
        // the first one past the end.
        QTest::newRow("row too big") << 2 << 200 << QSizeF(210, 297);
        QTest::newRow("row 120") << 0 << 120 << QSizeF(595, 842);
        QTest::newRow("row negative") << 2 << -1 << QSizeF(210, 297);
    }
    void sizeAt() {
        QFETCH(int, unit);
        QFETCH(int, row);
        QFETCH(QSizeF, size);
        QCOMPARE(StandardPageSizeAt(unit, row), size);
    }

    // The search allows small deviations and accepts a sheet turned by 90 degrees. It returns the
    // lowest matching row, or -1 if there is none.
    void find_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("row");
        QTest::newRow("A4 points") << QSizeF(595, 842) << 0 << 0;
        QTest::newRow("A4 points turned") << QSizeF(842, 595) << 0 << 0;
        QTest::newRow("A4 exact") << QSizeF(595.276, 841.89) << 0 << 0;
        QTest::newRow("A4 exact turned") << QSizeF(841.89, 595.276) << 0 << 0;
        // The width is 2.1 points more than the 595 in the table, which is beyond the tolerance,
        // although the height fits.
        QTest::newRow("A4 two points off") << QSizeF(597.1, 841.89) << 0 << -1;
        QTest::newRow("A4 mm within a point") << QSizeF(210.3, 296.8) << 2 << 0;
        QTest::newRow("A4 inches within a point") << QSizeF(8.27, 11.7) << 1 << 0;
        QTest::newRow("Letter") << QSizeF(612, 792) << 0 << 2;
        QTest::newRow("Letter turned") << QSizeF(792, 612) << 0 << 2;
        QTest::newRow("Letter mm") << QSizeF(215.9, 279.4) << 2 << 2;
        // These are exactly the dimensions of Tabloid in row 29, but row 28 already matches when
        // turned, and the first match wins.
        QTest::newRow("Ledger first") << QSizeF(792, 1224) << 0 << 28;
        QTest::newRow("custom row points") << QSizeF(-1, -1) << 0 << 30;
        QTest::newRow("custom row inches") << QSizeF(-1, -1) << 1 << 30;
        QTest::newRow("10x17") << QSizeF(720, 1224) << 0 << 69;
        QTest::newRow("Executive") << QSizeF(7.25, 10.5) << 1 << 72;
        // A zero size matches nothing, not even the custom row with its -1 by -1.
        QTest::newRow("zero") << QSizeF(0, 0) << 2 << -1;
    }
    void find() {
        QFETCH(QSizeF, size);
        QFETCH(int, unit);
        QFETCH(int, row);
        QCOMPARE(FindStandardPageSize(size, unit), row);
    }

    void name_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("name");
        QTest::newRow("A4 rounded") << QSizeF(595.4, 841.6) << 0 << "A4";
        // Naming respects the orientation, unlike the search, which finds A4 either way round.
        QTest::newRow("landscape not matched") << QSizeF(841.6, 595.4) << 0 << "";
        // 8.4 by 11.2 rounds to 8 by 11. A4 (8.27 by 11.69) and Letter (8.5 by 11) both have 8 by
        // 11 as their whole inches, and A4 comes first in the table.
        QTest::newRow("inches collide") << QSizeF(8.4, 11.2) << 1 << "A4";
        // 8.5 rounds to 9, so the dimensions of Letter in inches are named 9x11.
        QTest::newRow("half rounds up") << QSizeF(8.5, 11) << 1 << "9x11";
        QTest::newRow("custom") << QSizeF(-1, -1) << 0 << "Custom";
        QTest::newRow("10x17") << QSizeF(720, 1224) << 0 << "10x17";
        QTest::newRow("nothing") << QSizeF(1, 1) << 2 << "";
    }
    void name() {
        QFETCH(QSizeF, size);
        QFETCH(int, unit);
        QFETCH(QString, name);
        QCOMPARE(StandardPageSizeName(size, unit), name);
    }
};

QTEST_GUILESS_MAIN(TestPageSizes)
#include "tst_pagesizes.moc"
