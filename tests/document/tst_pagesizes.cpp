/*
 * Holds the page size table to QPageSize row by row, so a row number doubles as a Qt page id, and
 * checks the lookups built on it. The sizeAt cases go from unit and row to a size, the find cases
 * from size and unit back to a row, or to -1 when nothing fits.
 */
#include <QPageSize>
#include <QtTest>

#include "document/pagesizes.h"

class TestPageSizes : public QObject {
    Q_OBJECT
private slots:
    void tableFollowsQtIds() {
        QCOMPARE(kStandardPageSizeCount, int(QPageSize::LastPageSize) + 1);
        for (int row = 0; row < kStandardPageSizeCount; ++row) {
            const StandardPageSize& r = StandardPageSizeRow(row);
            QCOMPARE(r.id, row);
            // QPageSize has no fixed measures for the custom id to compare with, so this row is
            // held to its id alone here and to its key after the loop.
            if (row == kCustomPageSizeRow)
                continue;
            const auto id = QPageSize::PageSizeId(row);
            QCOMPARE(QString(r.key), QPageSize::key(id));
            QCOMPARE(QSize(r.widthPoints, r.heightPoints), QPageSize::sizePoints(id));
            QCOMPARE(QSizeF(r.widthMillimetres, r.heightMillimetres),
                     QPageSize::size(id, QPageSize::Millimeter));
        }
        QCOMPARE(QString(StandardPageSizeRow(30).key), QString("Custom"));
    }

    void sizeAt_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("row");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("A4 points") << 0 << 0 << QSizeF(595, 842);
        QTest::newRow("A4 mm") << 2 << 0 << QSizeF(210, 297);
        QTest::newRow("Letter inches") << 1 << 2 << QSizeF(8.5, 11);
        QTest::newRow("other unit is points") << 7 << 2 << QSizeF(612, 792);
        QTest::newRow("custom") << 2 << 30 << QSizeF(-1, -1);
        // A row outside the table falls back to row 0, A4, in the unit asked for.
        QTest::newRow("row too big") << 2 << 500 << QSizeF(210, 297);
        QTest::newRow("row negative") << 0 << -1 << QSizeF(595, 842);
    }
    void sizeAt() {
        QFETCH(int, unit);
        QFETCH(int, row);
        QFETCH(QSizeF, size);
        QCOMPARE(StandardPageSizeAt(unit, row), size);
    }

    void find_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("row");
        QTest::newRow("A4 points") << QSizeF(595, 842) << 0 << 0;
        QTest::newRow("A4 points turned") << QSizeF(842, 595) << 0 << 0;
        // Points are matched as whole numbers: 595.28 is not 595, so nothing fits.
        QTest::newRow("A4 almost") << QSizeF(595.28, 841.89) << 0 << -1;
        QTest::newRow("Letter mm") << QSizeF(215.9, 279.4) << 5 << 2;
        // Ledger and Tabloid are the same sheet turned, so the lower row wins.
        QTest::newRow("Ledger first") << QSizeF(792, 1224) << 0 << 28;
        QTest::newRow("custom row") << QSizeF(-1, -1) << 0 << 30;
        QTest::newRow("zero") << QSizeF(0, 0) << 2 << -1;
    }
    void find() {
        QFETCH(QSizeF, size);
        QFETCH(int, unit);
        QFETCH(int, row);
        QCOMPARE(FindStandardPageSize(size, unit), row);
    }
};

QTEST_GUILESS_MAIN(TestPageSizes)
#include "tst_pagesizes.moc"
