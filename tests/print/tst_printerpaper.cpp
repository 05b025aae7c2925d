// The printer paper lookup with a table standing in for the print system.
#include <QtTest>

#include "platform/printing/printerpapersize.h"

namespace {

// Feeds the paper lookup canned answers keyed by printer name, so each data row picks a case by
// its printer string alone. Lookup either gives a size in millimetres, gives just a form name, or
// fails. The test then compares the return value and the two outputs.
class Table : public PrinterPaperSource {
public:
    bool Lookup(const QString& name, PrinterPaper& paper) const override {
        if (name == "explicit") {
            paper.hasSize = true;
            paper.sizeMm = QSizeF(210, 297);
            paper.formName = "Letter";  // the explicit size wins over the form
            return true;
        }
        if (name == "gone")
            return false;
        // The printer name doubles as the form name, so the row "A4" asks for the form A4 and
        // "Roll 62mm" for a form expected to have no known size.
        paper.formName = name;
        return true;
    }
};

}  // namespace

class TestPrinterPaper : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
};

void TestPrinterPaper::lookup_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::newRow("explicit size") << "explicit" << true << 297.0 << 210.0;
    QTest::newRow("A4") << "A4" << true << 297.0 << 210.0;
    QTest::newRow("Letter") << "Letter" << true << 279.4 << 215.9;
    QTest::newRow("driver's own form") << "Roll 62mm" << false << -7.0 << -7.0;
    QTest::newRow("Custom") << "Custom" << false << -7.0 << -7.0;
    QTest::newRow("unknown printer") << "gone" << false << -7.0 << -7.0;
}

void TestPrinterPaper::lookup() {
    QFETCH(QString, printer);
    QFETCH(bool, found);
    QFETCH(double, height);
    QFETCH(double, width);
    Table table;
    // The -7 start values show that a failed lookup leaves both outputs untouched, which is why
    // the failing rows expect -7.
    double h = -7, w = -7;
    QCOMPARE(GetPrinterPaperSize(printer, &h, &w, &table), found);
    QVERIFY(qAbs(h - height) < 0.1);
    QVERIFY(qAbs(w - width) < 0.1);
    // No printer of that name on this machine's print system.
    QVERIFY(!GetPrinterPaperSize("no such printer here", &h, &w));
}

QTEST_MAIN(TestPrinterPaper)
#include "tst_printerpaper.moc"
