// PDF date strings of the local time in several zones (set through TZ while the test runs).
#include <QRegularExpression>
#include <QtTest>
#include <ctime>

#include "app/util/pdfdate.h"

// Each row of the data table is one time zone. The two fixed dates, one in each half of the year,
// show whether daylight saving is taken from the date written and not from today.
class TestPdfDate : public QObject {
    Q_OBJECT

    static void SetZone(const QByteArray& zone) {
        // TZ belongs to the whole process. tzset() makes the C library read it again, as a zone
        // loaded earlier could otherwise stay in effect.
        qputenv("TZ", zone);
        tzset();
    }

private slots:
    // Runs after each data row too, so no zone outlives its row.
    void cleanup() { SetZone("UTC"); }

    void zones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("winter");
        QTest::addColumn<QString>("summer");
        QTest::addColumn<QString>("hours");  // of the offset in winter
        // A zero offset is expected with a minus sign.
        QTest::newRow("UTC") << QByteArray("UTC") << "-00'00'" << "-00'00'" << "-00";
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << "+01'00'" << "+02'00'" << "+01";
        QTest::newRow("Los Angeles") << QByteArray("America/Los_Angeles") << "-08'00'" << "-07'00'" << "-08";
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << "+05'30'" << "+05'30'" << "+05";
        // The hours are cut toward zero: -03'30' gives "-03", not "-04".
        QTest::newRow("St John's") << QByteArray("America/St_Johns") << "-03'30'" << "-02'30'" << "-03";
    }
    void zones() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, winter);
        QFETCH(QString, summer);
        QFETCH(QString, hours);
        SetZone(zone);
        const QDateTime january(QDate(2026, 1, 15), QTime(9, 8, 7), Qt::LocalTime);
        const QDateTime july(QDate(2026, 7, 15), QTime(23, 59, 58), Qt::LocalTime);
        QCOMPARE(PdfDateString(january), "D:20260115090807" + winter);
        QCOMPARE(PdfDateString(july), "D:20260715235958" + summer);

        const QDateTime before = QDateTime::currentDateTime();
        const QString now = CurrentPdfDateString();
        QVERIFY2(QRegularExpression("^D:\\d{14}[+-]\\d\\d'\\d\\d'$").match(now).hasMatch(), qPrintable(now));
        // The offset belongs to the moment written (one clock read).
        const QDateTime written =
            QDateTime::fromString(now.mid(2, 14), QStringLiteral("yyyyMMddHHmmss"));
        // Allows for the clock moving on between the two reads.
        QVERIFY(qAbs(before.secsTo(written)) <= 2);
        // "D:" and 14 digits fill positions 0 to 15, so the offset starts at 16.
        QCOMPARE(now.mid(16), PdfDateString(written).mid(16));
        QCOMPARE(CurrentPdfDateBytes(), now.toLatin1());
        if (before.date().month() == 12 || before.date().month() == 1)
            QCOMPARE(UtcOffsetHoursText(), hours);
    }
};

QTEST_MAIN(TestPdfDate)
#include "tst_pdfdate.moc"
