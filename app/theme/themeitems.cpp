/*
 * Puts the dark or the normal variant of an icon or style sheet on target objects. AddTarget
 * applies the item through the virtual Apply and then records a weak pointer. The item stores no
 * choice of variant: it asks ThemeManager at each Apply, and takes the normal one while no manager
 * exists.
 */
#include "app/theme/themeitems.h"

#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QWidget>

#include "app/theme/thememanager.h"

namespace ThemeManagerUtils {

namespace {

bool DarkThemeInForce() {
    const auto manager = ThemeManager::Instance();
    return manager && manager->IsDarkTheme();
}

}  // namespace

void Base::AddTarget(const QPointer<QObject>& target) {
    Apply(target);
    targets_.append(target);
}

void Base::RemoveTarget(const QPointer<QObject>& target) {
    QObject* object = target.data();
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [object](const QPointer<QObject>& p) { return p.data() == object; }),
                   targets_.end());
}

void Base::DropDeadTargets() {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [](const QPointer<QObject>& p) { return p.isNull(); }),
                   targets_.end());
}

QIcon Icon::Current() const {
    return DarkThemeInForce() ? dark_ : normal_;
}

void Icon::Apply(const QPointer<QObject>& target) const {
    QObject* object = target.data();
    if (!object)
        return;
    // Other kinds of object are left unchanged here, although AddTarget still records them.
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setIcon(Current());
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setIcon(Current());
}

// The fixed seed 0 gives equal pairs of texts equal keys, by which the manager finds a sheet it
// already holds.
StyleSheet::StyleSheet(const QString& dark, const QString& normal)
    : Base(qHash(dark + normal, 0)), dark_(dark), normal_(normal) {}

void StyleSheet::Apply(const QPointer<QObject>& target) const {
    if (auto* widget = qobject_cast<QWidget*>(target.data()))
        widget->setStyleSheet(DarkThemeInForce() ? dark_ : normal_);
}

}  // namespace ThemeManagerUtils
