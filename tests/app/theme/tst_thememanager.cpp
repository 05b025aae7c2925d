/*
 * Drives ThemeManager through its public calls and checks two things: what a widget shows and
 * which targets the manager has recorded. A test first calls Initialize, then registers targets
 * with the Set calls, and finally reads back the icon, style sheet or target list. Icons of one
 * solid colour let a single pixel tell which variant is showing. The manager is one shared
 * instance that ignores later Initialize arguments, so init() resets it before every test and data
 * row.
 */
#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include "app/theme/thememanager.h"

using ThemeManagerUtils::Icon;

namespace {

QIcon Solid(const QColor& colour) {
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Asks for the same 8x8 size that Solid() draws, so the corner pixel holds the fill colour and can
// be compared with QColor::rgb().
QRgb Corner(const QIcon& icon) {
    return icon.pixmap(8, 8).toImage().pixel(0, 0);
}

// The key comes first here but last in the Icon constructor. Icons with equal keys share one entry
// in the manager, so tests use different numbers wherever they expect separate entries.
Icon MakeIcon(uint key, const QColor& dark = Qt::black, const QColor& normal = Qt::white) {
    return Icon(Solid(dark), Solid(normal), key);
}

// Counts matches instead of stopping at the first, so a target registered twice would show up as
// 2. Entries whose object has died hold null and do not match a live object.
int CountTargets(const ThemeManagerUtils::Base& item, QObject* object) {
    int n = 0;
    for (const auto& t : item.Targets())
        n += t.data() == object ? 1 : 0;
    return n;
}

}  // namespace

class TestThemeManager : public QObject {
    Q_OBJECT
private slots:
    void init() { ThemeManager::ResetForTesting(); }

    // The second call asks for the opposite theme and another icon pack. It must return the first
    // manager unchanged: still dark, still pack 1.
    void initializeOnce() {
        QVERIFY(ThemeManager::Instance().isNull());
        auto first = ThemeManager::Initialize(true, 1);
        auto second = ThemeManager::Initialize(false, 0);
        QCOMPARE(first.data(), second.data());
        QVERIFY(second->IsDarkTheme());
        QCOMPARE(second->GetIconPack(), 1);
        QCOMPARE(ThemeManager::Instance().data(), first.data());
    }

    void iconAppliesCurrentVariant_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("normal") << false;
    }
    void iconAppliesCurrentVariant() {
        QFETCH(bool, dark);
        auto manager = ThemeManager::Initialize(dark, 0);
        QPushButton button;
        QAction action(nullptr);
        QObject plain;
        const Icon icon = MakeIcon(1, Qt::red, Qt::green);
        manager->SetIcon(&button, icon);
        manager->SetIcon(&action, icon);
        manager->SetIcon(&plain, icon);  // recorded, but nothing to show it on
        const QRgb expected = QColor(dark ? Qt::red : Qt::green).rgb();
        QCOMPARE(Corner(button.icon()), expected);
        QCOMPARE(Corner(action.icon()), expected);
        // Three targets are recorded: the button, the action and the plain object that has no icon
        // to set.
        QCOMPARE(manager->Icons().value(1).Targets().size(), 3);
    }

    // A target belongs to one icon entry at a time. Moving the first button from key 10 to key 20
    // must remove it from entry 10 and leave the second button there.
    void reRegisteringMovesTarget() {
        auto manager = ThemeManager::Initialize(false, 0);
        QPushButton one, two;
        manager->SetIcon(&one, MakeIcon(10));
        manager->SetIcon(&two, MakeIcon(10));
        manager->SetIcon(&one, MakeIcon(20, Qt::black, Qt::blue));
        QCOMPARE(CountTargets(manager->Icons().value(10), &one), 0);
        QCOMPARE(CountTargets(manager->Icons().value(10), &two), 1);
        QCOMPARE(CountTargets(manager->Icons().value(20), &one), 1);
        QCOMPARE(Corner(one.icon()), QColor(Qt::blue).rgb());
        // Registering the same target twice keeps one entry.
        manager->SetIcon(&one, MakeIcon(20));
        QCOMPARE(CountTargets(manager->Icons().value(20), &one), 1);
    }

    // The key alone identifies an icon. Key 5 is already stored with yellow, so the magenta passed
    // later is dropped and the second button shows yellow too. A different picture therefore needs
    // a different key.
    void equalKeysKeepFirstVariants() {
        auto manager = ThemeManager::Initialize(false, 0);
        QPushButton one, two;
        manager->SetIcon(&one, MakeIcon(5, Qt::black, Qt::yellow));
        manager->SetIcon(&two, MakeIcon(5, Qt::black, Qt::magenta));
        QCOMPARE(Corner(two.icon()), QColor(Qt::yellow).rgb());
        QCOMPARE(manager->Icons().size(), 1);
        QCOMPARE(manager->Icons().value(5).Targets().size(), 2);
    }

    void deadTargetsArePurged() {
        auto manager = ThemeManager::Initialize(false, 0);
        QPushButton keep;
        // These three live on the heap so they can be deleted before the purge, while the button
        // on the stack stays alive as the one target to keep.
        auto* gone = new QPushButton;
        auto* goneWidget = new QWidget;
        auto* goneTabs = new QTabWidget;
        manager->SetIcon(gone, MakeIcon(7));
        manager->SetIcon(&keep, MakeIcon(7));
        manager->SetStyleSheet(goneWidget, "a{}", "b{}");
        manager->TrackWidget(goneWidget);
        manager->TrackWidget(goneWidget);
        QCOMPARE(manager->TrackedWidgets().size(), 1);
        // The tab has to exist before an icon can be set at index 0. The tab widget owns the page
        // and deletes it along with itself.
        goneTabs->addTab(new QWidget, "x");
        manager->SetTabIcon(goneTabs, 0, MakeIcon(8));
        manager->SetTabIcon(goneTabs, 0, MakeIcon(8));
        QCOMPARE(manager->TabWidgets().size(), 1);
        delete gone;
        delete goneWidget;
        delete goneTabs;
        manager->PurgeDeadTargets();
        // Entry 7 had two targets, and the purge may take only the deleted one.
        QCOMPARE(manager->Icons().value(7).Targets().size(), 1);
        QCOMPARE(manager->Icons().value(7).Targets().first().data(), &keep);
        QVERIFY(manager->TrackedWidgets().isEmpty());
        QVERIFY(manager->TabWidgets().isEmpty());
        // Items whose targets all died stay registered.
        QCOMPARE(manager->StyleSheets().size(), 1);
        QVERIFY(manager->StyleSheets().begin()->Targets().isEmpty());
    }

    // A QPointer whose object was deleted reads as null, just like an empty one. Passing an empty
    // reference therefore matches the dead entry and must leave the live button in place.
    void removeTargetOfDeadReferenceDropsDeadEntries() {
        Icon icon = MakeIcon(3);
        QPushButton alive;
        auto* dead = new QPushButton;
        icon.AddTarget(dead);
        icon.AddTarget(&alive);
        delete dead;
        icon.RemoveTarget(QPointer<QObject>());
        QCOMPARE(icon.Targets().size(), 1);
        QCOMPARE(icon.Targets().first().data(), &alive);
    }

    void applyingToDeadTargetIsSkipped() {
        auto manager = ThemeManager::Initialize(false, 0);
        QPointer<QObject> dead;
        {
            // The button dies at the end of this block, so the pointer is already null when it
            // reaches SetIcon.
            QPushButton b;
            dead = &b;
        }
        manager->SetIcon(dead, MakeIcon(9));  // no crash; the dead entry goes with the next purge
        manager->PurgeDeadTargets();
        QVERIFY(manager->Icons().value(9).Targets().isEmpty());
    }

    void styleSheetMovesToNewPair() {
        auto manager = ThemeManager::Initialize(true, 0);
        QWidget widget;
        manager->SetStyleSheet(&widget, "dark1", "normal1");
        QCOMPARE(widget.styleSheet(), QString("dark1"));
        manager->SetStyleSheet(&widget, "dark2", "normal2");
        QCOMPARE(widget.styleSheet(), QString("dark2"));
        // A style sheet is filed under the hash of the dark text followed directly by the normal
        // text, as in "dark1" + "normal1". Seed 0 makes the test's hash equal to the manager's.
        const uint oldKey = qHash(QString("dark1normal1"), 0);
        const uint newKey = qHash(QString("dark2normal2"), 0);
        QVERIFY(manager->StyleSheets().value(oldKey).Targets().isEmpty());
        QCOMPARE(manager->StyleSheets().value(newKey).Targets().size(), 1);
    }

    void tabAndTreeIcons() {
        auto manager = ThemeManager::Initialize(true, 0);
        QTabWidget tabs;
        tabs.addTab(new QWidget, "a");
        manager->SetTabIcon(&tabs, 0, MakeIcon(11, Qt::red, Qt::green));
        QCOMPARE(Corner(tabs.tabIcon(0)), QColor(Qt::red).rgb());
        // A tree item is not a QObject, so it cannot be watched by a QPointer and is registered
        // through a call of its own, with a column number. Its icon still lands in the same table
        // as the others.
        QTreeWidgetItem item;
        manager->SetTreeItemIcon(&item, 1, MakeIcon(12, Qt::blue, Qt::green));
        QCOMPARE(Corner(item.icon(1)), QColor(Qt::blue).rgb());
        QVERIFY(manager->Icons().contains(11));
        QVERIFY(manager->Icons().contains(12));
    }

    // The rows sit on both sides of each step: 124 gives 20 and 125 gives 28, 134 gives 28 and 135
    // gives 36, 160 gives 36 and 161 gives 48.
    void toolbarIconSizeByDpi_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("size");
        QTest::newRow("96") << 96 << 20;
        QTest::newRow("124") << 124 << 20;
        QTest::newRow("125") << 125 << 28;
        QTest::newRow("134") << 134 << 28;
        QTest::newRow("135") << 135 << 36;
        QTest::newRow("160") << 160 << 36;
        QTest::newRow("161") << 161 << 48;
    }
    void toolbarIconSizeByDpi() {
        QFETCH(int, dpi);
        QFETCH(int, size);
        QCOMPARE(ThemeManager::ToolbarIconSizeForDpi(dpi), QSize(size, size));
    }
};

// QTEST_MAIN creates the QApplication that widgets and pixmaps need. The moc output is included
// afterwards because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
