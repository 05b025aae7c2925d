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

template <typename Item>
void ThemeManager::Register(QHash<uint, Item>& items,
                            QHash<const QObject*, uint>& itemOfTarget,
                            const QPointer<QObject>& target,
                            const Item& item) {
    const QObject* object = target.data();
    if (!object) {
        // A target that has gone: the dead entries of every item go.
        for (auto& registered : items)
            registered.RemoveTarget(target);
        PurgeDeadTargets();
    } else {
        const auto previous = itemOfTarget.constFind(object);
        if (previous != itemOfTarget.constEnd()) {
            const auto it = items.find(previous.value());
            if (it != items.end())
                it->RemoveTarget(target);
        }
        PurgeWhenDue();
    }
    auto it = items.find(item.Key());
    if (it == items.end())
        it = items.insert(item.Key(), item);
    it->AddTarget(target);
    if (object)
        itemOfTarget.insert(object, item.Key());
}

void ThemeManager::PurgeWhenDue() {
    if (++registrationsSincePurge_ >= qMax(64, iconOfTarget_.size() + styleSheetOfTarget_.size()))
        PurgeDeadTargets();
}

void ThemeManager::SetIcon(const QPointer<QObject>& target, const ThemeManagerUtils::Icon& icon) {
    Register(icons_, iconOfTarget_, target, icon);
}

void ThemeManager::SetStyleSheet(const QPointer<QObject>& target,
                                 const QString& dark,
                                 const QString& normal) {
    Register(styleSheets_, styleSheetOfTarget_, target, ThemeManagerUtils::StyleSheet(dark, normal));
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

void ThemeManager::PurgeDeadTargets() {
    registrationsSincePurge_ = 0;
    // The index keeps the live targets only, each with the item that holds it.
    auto purge = [](auto& items, QHash<const QObject*, uint>& itemOfTarget) {
        itemOfTarget.clear();
        for (auto it = items.begin(); it != items.end(); ++it) {
            it->DropDeadTargets();
            for (const QPointer<QObject>& target : it->Targets())
                itemOfTarget.insert(target.data(), it.key());
        }
    };
    purge(icons_, iconOfTarget_);
    purge(styleSheets_, styleSheetOfTarget_);
    DropDead(trackedWidgets_);
    DropDead(tabWidgets_);
}
