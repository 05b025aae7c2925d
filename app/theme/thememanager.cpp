/*
 * Holds the one manager of the process and its icons and style sheets, stored by key. Setting
 * either on a target first removes the target from the registered items of that kind, then purges
 * dead entries, and last finds or inserts the item and adds the target, which applies it. Tab and
 * tree icons are put on directly, without a recorded target.
 */
#include "app/theme/thememanager.h"

#include <QTabWidget>
#include <QTreeWidgetItem>
#include <QWidget>

namespace {

// The local static is created on first use, so callers do not depend on the order in which globals
// are initialised.
QSharedPointer<ThemeManager>& Slot() {
    static QSharedPointer<ThemeManager> instance;
    return instance;
}

template <typename T>
void DropDead(QList<QPointer<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<T>& p) { return p.isNull(); }),
               list.end());
}

template <typename T>
void AppendOnce(QList<QPointer<T>>& list, const QPointer<T>& item) {
    // Objects are compared, so a null item is added only while the list holds no null entry.
    for (const auto& p : list) {
        if (p.data() == item.data())
            return;
    }
    list.append(item);
}

}  // namespace

ThemeManager::ThemeManager(bool dark, int iconPack) : dark_(dark), iconPack_(iconPack) {}

QSharedPointer<ThemeManager> ThemeManager::Initialize(bool dark, int iconPack) {
    QSharedPointer<ThemeManager>& slot = Slot();
    if (!slot)
        slot = QSharedPointer<ThemeManager>(new ThemeManager(dark, iconPack));
    return slot;
}

QSharedPointer<ThemeManager> ThemeManager::Instance() {
    return Slot();
}

void ThemeManager::ResetForTesting() {
    Slot().reset();
}

QSize ThemeManager::ToolbarIconSizeForDpi(int dpi) {
    // The limits are exclusive: 124 gives 20, 125 to 134 give 28, 135 to 160 give 36 and 161 gives
    // 48.
    if (dpi > 160)
        return QSize(48, 48);
    if (dpi > 134)
        return QSize(36, 36);
    if (dpi > 124)
        return QSize(28, 28);
    return QSize(20, 20);
}

QSize ThemeManager::ToolbarIconSizeForWidget(const QWidget* widget) {
    return ToolbarIconSizeForDpi(widget ? widget->logicalDpiX() : 96);
}

void ThemeManager::SetIcon(const QPointer<QObject>& target, const ThemeManagerUtils::Icon& icon) {
    for (auto& registered : icons_)
        registered.RemoveTarget(target);
    PurgeDeadTargets();
    // The icon first stored under a key stays; a later one with that key only lends its target to
    // it.
    auto it = icons_.find(icon.Key());
    if (it == icons_.end())
        it = icons_.insert(icon.Key(), icon);
    it->AddTarget(target);
}

void ThemeManager::SetStyleSheet(const QPointer<QObject>& target,
                                 const QString& dark,
                                 const QString& normal) {
    for (auto& registered : styleSheets_)
        registered.RemoveTarget(target);
    PurgeDeadTargets();
    ThemeManagerUtils::StyleSheet sheet(dark, normal);
    auto it = styleSheets_.find(sheet.Key());
    if (it == styleSheets_.end())
        it = styleSheets_.insert(sheet.Key(), sheet);
    it->AddTarget(target);
}

void ThemeManager::SetTabIcon(const QPointer<QTabWidget>& tabWidget,
                              int index,
                              const ThemeManagerUtils::Icon& icon) {
    AppendOnce(tabWidgets_, tabWidget);
    auto it = icons_.find(icon.Key());
    if (it == icons_.end())
        it = icons_.insert(icon.Key(), icon);
    if (tabWidget)
        tabWidget->setTabIcon(index, it->Current());
}

// A tree item is not a QObject, so no weak pointer can follow it and it is not recorded.
void ThemeManager::SetTreeItemIcon(QTreeWidgetItem* item, int column, const ThemeManagerUtils::Icon& icon) {
    auto it = icons_.find(icon.Key());
    if (it == icons_.end())
        it = icons_.insert(icon.Key(), icon);
    if (item)
        item->setIcon(column, it->Current());
}

void ThemeManager::TrackWidget(const QPointer<QWidget>& widget) {
    AppendOnce(trackedWidgets_, widget);
}

// Items left without targets stay registered, so their keys are still found later.
void ThemeManager::PurgeDeadTargets() {
    for (auto& icon : icons_)
        icon.DropDeadTargets();
    for (auto& sheet : styleSheets_)
        sheet.DropDeadTargets();
    DropDead(trackedWidgets_);
    DropDead(tabWidgets_);
}
