/*
 * Drives the go-to-page and delete-pages dialogs by setting their fields and clicking their
 * buttons, then reads the result, the signal or the page list. Both dialogs show page numbers from
 * 1 and hand them out from 0, and most of the expected values rest on that shift. The delete
 * dialog leaves parsing to its embedded range widget and adds a refusal of its own when the range
 * yields no pages. Refusals open a modal message box, so the helper that closes it must be armed
 * before the click.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include "panels/dialogdeletepages.h"
#include "panels/dlggotopage.h"
#include "panels/pagerangewidget.h"
#include "tests/support/modalhelpers.h"

class TestPageDialogs : public QObject {
    Q_OBJECT
private slots:
    void goToPage_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("typed");  // 0: leave the spin box alone
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("emitted");
        // Typed 12 comes out as 11, since the signal counts pages from 0.
        QTest::newRow("12 pages, last") << 12 << 12 << "/ 12" << 11;
        QTest::newRow("unchanged") << 12 << 0 << "/ 12" << 0;
        // The spin box's maximum is the page count, so 40 becomes 12 before the dialog reads it
        // and 11 is sent.
        QTest::newRow("above the count is clamped") << 12 << 40 << "/ 12" << 11;
        // With no pages the result stops at 0 and does not become -1.
        QTest::newRow("no pages") << 0 << 0 << "/ 0" << 0;
    }
    void goToPage() {
        QFETCH(int, count);
        QFETCH(int, typed);
        QFETCH(QString, label);
        QFETCH(int, emitted);
        DlgGoToPage dialog(count, nullptr);
        QCOMPARE(dialog.MaxPagesLabel()->text(), label);
        QCOMPARE(dialog.SpinBox()->maximum(), count);
        if (typed)
            dialog.SpinBox()->setValue(typed);
        QSignalSpy spy(&dialog, &DlgGoToPage::goToPage);
        dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), emitted);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void goToPageCancelEmitsNothing() {
        DlgGoToPage dialog(5, nullptr);
        QSignalSpy spy(&dialog, &DlgGoToPage::goToPage);
        dialog.ButtonBox()->button(QDialogButtonBox::Cancel)->click();
        // Closing after Cancel is tried as well, so neither way out may send a page.
        dialog.close();
        QCOMPARE(spy.size(), 0);
    }

    void deletePrefill_data() {
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QString>("text");
        QTest::newRow("current page only") << QList<int>{3} << "4";
        QTest::newRow("selection") << QList<int>{1, 4, 5} << "2,5,6";
        // An empty selection leaves the text from construction, the whole document, and OK then
        // returns all eight pages.
        QTest::newRow("nothing keeps the default range") << QList<int>{} << "1-8";
    }
    void deletePrefill() {
        QFETCH(QList<int>, selection);
        QFETCH(QString, text);
        DialogDeletePages dialog(3, 8, nullptr);
        dialog.SetPages(selection);
        QCOMPARE(dialog.RangeWidget()->RangeEdit()->text(), text);
        // The dialog is never shown here, so isVisible() would be false for every child;
        // isVisibleTo tells whether the option itself was hidden.
        QVERIFY(!dialog.RangeWidget()->OptionButton(1)->isVisibleTo(&dialog));
        dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The leftover 42 shows that GetPages replaces the list instead of appending to it.
        QList<int> pages{42};
        dialog.GetPages(pages);
        QCOMPARE(pages, selection.isEmpty() ? (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}) : selection);
    }

    void deleteRefusals() {
        DialogDeletePages dialog(0, 8, nullptr);
        dialog.show();
        // A range that does not parse: the widget's warning, the dialog stays open.
        dialog.RangeWidget()->RangeEdit()->setText("abc");
        QString shown;
        // Armed first because click() does not return until the message box is closed.
        AcceptNextMessageBox(&shown);
        dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shown, QStringLiteral("Page Range input is incorrect"));
        QVERIFY(dialog.isVisible());
        // Accepted as a range, but its even pages are none.
        const QList<int> both{0, 1};
        dialog.RangeWidget()->SetPages(&both);
        dialog.RangeWidget()->SubsetBox()->setCurrentIndex(1);
        dialog.RangeWidget()->RangeEdit()->setText("1,3");
        shown.clear();
        AcceptNextMessageBox(&shown);
        dialog.ButtonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(shown, QStringLiteral("No pages selected."));
        QVERIFY(dialog.isVisible());
        // Cancel closes without validation.
        dialog.RangeWidget()->RangeEdit()->setText("zz");
        dialog.ButtonBox()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void deleteDialogSize_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("96 dpi keeps it") << 96 << QRect(100, 50, 467, 280);
        QTest::newRow("110 dpi keeps it") << 110 << QRect(100, 50, 467, 280);
        // The size grows by 144/110: 467 becomes 611 and 280 becomes 367. The extra width of 144
        // is split between both sides, so left moves from 100 to 28, while the top stays at 50.
        QTest::newRow("144 dpi grows centred") << 144 << QRect(28, 50, 611, 367);
    }
    void deleteDialogSize() {
        QFETCH(int, dpi);
        QFETCH(QRect, expected);
        QCOMPARE(DialogDeletePages::ScaledGeometry(QRect(100, 50, 467, 280), dpi), expected);
    }
};

QTEST_MAIN(TestPageDialogs)
#include "tst_pagedialogs.moc"
