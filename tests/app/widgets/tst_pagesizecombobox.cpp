/*
 * Checks the page size combo box, which turns a size in points or millimetres into a list entry
 * and back, and the combo box that shows HTML entries. A size that matches no entry selects
 * "Custom" at index 30. The box keeps two pieces of state that can differ: the current index and
 * the size last passed to SelectByPoints or SelectByMillimetres. The expected values below depend
 * on which of the two a getter reads.
 */
#include <QtTest>

#include "app/widgets/qpagesizecombobox.h"
#include "app/widgets/qrtfcombobox.h"
#include "app/util/pagesizes.h"

class TestPageSizeComboBox : public QObject {
    Q_OBJECT
private slots:
    void fresh() {
        QPageSizeComboBox box;
        QCOMPARE(box.count(), 120);
        // The positions matter as much as the names, because the tests below use the index as the
        // page size id.
        QCOMPARE(box.itemText(69), QString("10x17"));
        QCOMPARE(box.itemText(72), QString("Executive"));
        QCOMPARE(box.itemText(119), QString("EnvYou4"));
        QCOMPARE(box.itemText(0), QString("A4"));
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.itemText(30), QString("Custom"));
        // Not the same entry as the plain "Executive" at 72.
        QCOMPARE(box.itemText(4), QString("Executive.7.5x10in"));
        // The argument picks the unit of the result: 0 gives points and 2 gives millimetres.
        QCOMPARE(box.CurrentPageSize(0), QSizeF(595, 842));
        QCOMPARE(box.CurrentPageSize(2), QSizeF(210, 297));
        QCOMPARE(box.CurrentPageSizeId(), 0);
    }

    void selectPageSize_data() {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QString>("selected");
        // Width and height may be swapped when matching in points.
        QTest::newRow("A4 landscape") << QSizeF(842, 595) << "A4";
        QTest::newRow("A4 exact") << QSizeF(595.28, 841.89) << "A4";
        // 597.3 is about two points from A4's 595, too far to match, whereas the 0.28 of the row
        // above is accepted.
        QTest::newRow("A4 two points off") << QSizeF(597.3, 841.89) << "Custom";
        QTest::newRow("Letter") << QSizeF(612, 792) << "Letter";
        QTest::newRow("odd") << QSizeF(100, 100) << "Custom";
    }
    void selectPageSize() {
        QFETCH(QSizeF, points);
        QFETCH(QString, selected);
        QPageSizeComboBox box;
        // A new box already shows A4, so starting elsewhere makes sure that an "A4" result was
        // really selected.
        box.setCurrentIndex(5);
        box.SelectPageSize(points);
        QCOMPARE(box.currentText(), selected);
        // SelectPageSize leaves the stored size at its unset value of -1 by -1, even when it ends
        // on "Custom".
        QCOMPARE(box.CustomSize(), QSizeF(-1, -1));
    }

    void selectByUnits() {
        QPageSizeComboBox box;
        // A4 on its side: in millimetres the orientation counts, unlike in points.
        box.SelectByMillimetres(QSizeF(297, 210));
        QCOMPARE(box.currentText(), QString("Custom"));
        QCOMPARE(box.CurrentPageSizeId(), 30);
        box.SelectByMillimetres(QSizeF(215.9, 279.4));
        QCOMPARE(box.currentText(), QString("Letter"));
        box.SelectByPoints(QSizeF(842, 595));
        QCOMPARE(box.currentText(), QString("A4"));
        // The size is stored as given, in landscape, although a listed entry was found.
        QCOMPARE(box.CustomSize(), QSizeF(842, 595));
    }

    void customSizeMillimetres() {
        QPageSizeComboBox box;
        box.SelectByMillimetres(QSizeF(100, 150));
        QCOMPARE(box.currentIndex(), 30);
        // With "Custom" current this gives A4's measure; the stored 100 by 150 appears once the
        // index is -1.
        QCOMPARE(box.CurrentSizeMillimetres(), QSizeF(210, 297));
        QCOMPARE(box.CurrentPageSize(0), QSizeF(-1, -1));
        box.setCurrentIndex(-1);
        QCOMPARE(box.CurrentSizeMillimetres(), QSizeF(100, 150));
        QCOMPARE(box.CurrentPageSize(2), QSizeF(210, 297));  // outside the table: A4
        box.setCurrentIndex(69);
        QCOMPARE(box.CurrentPageSizeId(), 69);
        // 10 by 17 inches at 72 points each: 720 by 1224.
        QCOMPARE(box.CurrentPageSize(0), QSizeF(720, 1224));
        box.clear();
        QCOMPARE(box.CurrentPageSizeId(), 0);
    }

    void richTextEntries() {
        QRTFComboBox box;
        box.AddRichTextItem("one", "<p>First line</p><p>Second line</p>");
        box.AddRichTextItem("two", "<b>Short</b>");
        // Pushes the entry "two" from row 1 to row 2, which is why it is measured at index 2
        // below.
        box.insertSeparator(1);
        QCOMPARE(box.itemText(0), QString("one"));
        QCOMPARE(box.itemData(0).toString(), QString("<p>First line</p><p>Second line</p>"));
        QVERIFY(!box.isEditable());
        QCOMPARE(box.insertPolicy(), QComboBox::NoInsert);
        QAbstractItemDelegate* delegate = box.itemDelegate();
        QVERIFY(qobject_cast<RTFDelegate*>(delegate));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 300, 20);
        option.font = box.font();
        // The names count paragraphs: the entry "one" has two of them and the entry "two" has one.
        const QSize two = delegate->sizeHint(option, box.model()->index(0, 0));
        const QSize one = delegate->sizeHint(option, box.model()->index(2, 0));
        // Room for two lines shows that the HTML is laid out, not the one-word item text.
        QVERIFY(two.height() >= 2 * QFontMetrics(box.font()).height());
        QVERIFY(one.height() < two.height());
        QCOMPARE(delegate->sizeHint(option, box.model()->index(1, 0)), QSize(5, 5));
        box.show();
        // The popup and the painting only have to run through; nothing they draw is compared.
        box.showPopup();
        box.hidePopup();
        box.grab();
    }
};

QTEST_MAIN(TestPageSizeComboBox)
#include "tst_pagesizecombobox.moc"
