#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSize>

#include "app/theme/themeitems.h"

class QTabWidget;
class QTreeWidgetItem;
class QWidget;

// The process-wide keeper of the look: the dark flag and the icon pack chosen at start-up, and
// the themed icons and style sheets registered by the widgets that show them. Registering an
// item puts the variant of the current theme on its target at once; the look stays fixed until
// the next start, so nothing is re-applied later.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    // Creates the one instance on the first call; later calls return it and ignore the values.
    static QSharedPointer<ThemeManager> Initialize(bool dark, int iconPack);
    // The instance, or an empty pointer before Initialize.
    static QSharedPointer<ThemeManager> Instance();

    bool IsDarkTheme() const { return dark_; }
    int GetIconPack() const { return iconPack_; }

    // Icon size of the small toolbars of the side panels for the widget's logical DPI.
    static QSize ToolbarIconSizeForWidget(const QWidget* widget);
    static QSize ToolbarIconSizeForDpi(int dpi);

    void SetIcon(const QPointer<QObject>& target, const ThemeManagerUtils::Icon& icon);
    void SetStyleSheet(const QPointer<QObject>& target, const QString& dark, const QString& normal);
    void SetTabIcon(const QPointer<QTabWidget>& tabWidget, int index, const ThemeManagerUtils::Icon& icon);
    void SetTreeItemIcon(QTreeWidgetItem* item, int column, const ThemeManagerUtils::Icon& icon);
    void TrackWidget(const QPointer<QWidget>& widget);
    void PurgeDeadTargets();

    // Read access for diagnostics and tests.
    const QHash<uint, ThemeManagerUtils::Icon>& Icons() const { return icons_; }
    const QHash<uint, ThemeManagerUtils::StyleSheet>& StyleSheets() const { return styleSheets_; }
    const QList<QPointer<QWidget>>& TrackedWidgets() const { return trackedWidgets_; }
    const QList<QPointer<QTabWidget>>& TabWidgets() const { return tabWidgets_; }

    // TEST ONLY: clears the process-wide slot so that the next Initialize creates a new manager.
    static void ResetForTesting();

private:
    ThemeManager(bool dark, int iconPack);

    bool dark_;
    int iconPack_;
    QHash<uint, ThemeManagerUtils::Icon> icons_;
    QHash<uint, ThemeManagerUtils::StyleSheet> styleSheets_;
    QList<QPointer<QWidget>> trackedWidgets_;
    QList<QPointer<QTabWidget>> tabWidgets_;
    // The item each live target was last registered with, so that registering a target again
    // leaves only that item instead of searching every item's targets. An entry of an object that
    // has gone is harmless (its item no longer holds it) and goes with the next purge.
    QHash<const QObject*, uint> iconOfTarget_;
    QHash<const QObject*, uint> styleSheetOfTarget_;
    // Registrations since the last purge: the dead targets are dropped once these reach the
    // number of targets recorded, which keeps a registration's share of the purges constant.
    int registrationsSincePurge_ = 0;

    template <typename Item>
    void Register(QHash<uint, Item>& items,
                  QHash<const QObject*, uint>& itemOfTarget,
                  const QPointer<QObject>& target,
                  const Item& item);
    void PurgeWhenDue();
};
