// Tab drag and drop: the shared mailbox between running copies, the drag threshold of the tab
// bar, and a tab dropped from another copy, which opens once that copy released its lock.
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "model/filelocker.h"
#include "tabs/qdoctab.h"
#include "tabs/tabmailbox.h"
#include "tabs/toptabbar.h"

class TestTabDrag : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString PrivateKey() const { return TabMailbox::Key() + "-test-" + QString::number(QCoreApplication::applicationPid()); }

private slots:
    void keyCarriesTheUser() {
        QVERIFY(TabMailbox::Key().endsWith("-" + QString::number(getuid())));
    }

    // The receiver sets the byte, the sender reads it once and leaves it at 0.
    void mailboxRoundTrip() {
        TabMailbox sender(PrivateKey());
        TabMailbox receiver(PrivateKey());
        QVERIFY(sender.IsUsable());
        QVERIFY(receiver.IsUsable());
        QCOMPARE(sender.Peek(), 0);
        QCOMPARE(sender.TakeOutcome(), 0);
        QVERIFY(receiver.MarkTaken());
        QCOMPARE(sender.Peek(), 1);
        QCOMPARE(sender.TakeOutcome(), 1);
        QCOMPARE(sender.Peek(), 0);
        QCOMPARE(sender.TakeOutcome(), 0);
    }

    // A byte left at 1 by a copy that ended during a drag is cleared when no other copy runs,
    // and left alone while one does.
    void staleByteReset() {
        TabMailbox first(PrivateKey());
        TabMailbox second(PrivateKey());
        QVERIFY(first.MarkTaken());
        second.ResetIfAlone(true);
        QCOMPARE(second.Peek(), 1);
        second.ResetIfAlone(false);
        QCOMPARE(first.Peek(), 0);
    }

    void dragThreshold_data() {
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("drags");
        QTest::newRow("25 pixels: a tab move") << 25 << false;
        QTest::newRow("26 pixels: a drag") << 26 << true;
        QTest::newRow("upwards") << -30 << true;
    }

    void dragThreshold() {
        QFETCH(int, dy);
        QFETCH(bool, drags);
        TopTabBar bar(nullptr);
        bar.addTab("one");
        bar.addTab("two");
        bar.resize(300, 30);
        bar.show();
        bar.setCurrentIndex(1);
        QSignalSpy started(&bar, &TopTabBar::startTabDragging);
        const QPoint press = bar.tabRect(1).center();
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, press);
        QMouseEvent move(QEvent::MouseMove, press + QPoint(0, dy), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        QCOMPARE(started.size(), drags ? 1 : 0);
        if (drags) {
            QCOMPARE(started.first().first().toInt(), 1);
            QVERIFY(!bar.isTabVisible(1));
        }
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(bar.isTabVisible(1));
        QVERIFY(!bar.dragging);
        QCOMPARE(bar.hiddenIndex, -1);
    }

    // A tab coming from another window usually enters through the pages, in the lower band:
    // the enter is taken without an action so that the widget stays the drag's target, the
    // band refuses the drop, and the tab bar row accepts it once the cursor gets there.
    void tabEnteringThroughTheBandReachesTheBar() {
        QDocTab tabs(nullptr, nullptr);
        tabs.resize(600, 400);
        QMimeData data;
        data.setData(TopTabBar::TabFormat(), QByteArray("/nowhere/moved.pdf"));
        QDragEnterEvent enter(QPoint(300, 200), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tabs, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::IgnoreAction);
        QDragMoveEvent inBand(QPoint(300, 150), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tabs, &inBand);
        QVERIFY(!inBand.isAccepted());
        QDragMoveEvent atBar(QPoint(300, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tabs, &atBar);
        QVERIFY(atBar.isAccepted());
        QCOMPARE(atBar.dropAction(), Qt::MoveAction);
        QDragLeaveEvent leave;
        QApplication::sendEvent(&tabs, &leave);
    }

    // A tab from another copy: the mailbox byte is set at once, and the document opens only
    // when the sender's lock file is gone. A drop in the lower band is refused.
    void tabFromAnotherCopy() {
        QDocTab tabs(nullptr, nullptr);
        tabs.resize(600, 400);
        TabMailbox sender;
        sender.TakeOutcome();
        QSignalSpy opened(&tabs, &QDocTab::signalOpenFile);
        const QString path = dir_.filePath("moved.pdf");
        QFile(path).open(QIODevice::WriteOnly);
        const QString lock = FileLocker::LockFilePath(path);
        QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
        // The hand-written lock file stands for the sender's, which holds it while its drag lasts:
        // judge it by the time rule rather than by the advisory lock nobody holds here.
        SetSharedLockFolderRuleForTesting(true);

        QMimeData data;
        data.setData(TopTabBar::TabFormat(), path.toUtf8());
        QDropEvent inBand(QPointF(20, 200), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        tabs.SlotToDropEvent(&inBand);
        QCOMPARE(sender.Peek(), 0);

        QDropEvent onBar(QPointF(20, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        tabs.SlotToDropEvent(&onBar);
        QCOMPARE(sender.Peek(), 1);
        QTest::qWait(300);
        QCOMPARE(opened.size(), 0);
        QFile::remove(lock);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 60000);
        QCOMPARE(opened.first().first().toString(), path);
        QCOMPARE(sender.TakeOutcome(), 1);
        QCOMPARE(sender.Peek(), 0);
        SetSharedLockFolderRuleForTesting(false);
    }
};

QTEST_MAIN(TestTabDrag)
#include "tst_tabdrag.moc"
