#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ThemeManagerUtils {

// A themed item: something with a dark and a normal variant, shown by a list of objects.
// Targets are weak references; a destroyed target reads as null and is skipped.
class Base {
public:
    Base() = default;
    explicit Base(uint key) : key_(key) {}
    Base(const Base&) = default;
    Base& operator=(const Base&) = default;
    virtual ~Base() = default;

    // Puts the variant of the current theme on one target.
    virtual void Apply(const QPointer<QObject>& target) const = 0;

    // Applies the item to the target, then records it.
    void AddTarget(const QPointer<QObject>& target);
    // Forgets every entry that references the same object as the target (a dead target
    // therefore forgets the dead entries).
    void RemoveTarget(const QPointer<QObject>& target);
    // Forgets the entries whose object has been destroyed; the others keep their order.
    void DropDeadTargets();

    uint Key() const { return key_; }
    const QList<QPointer<QObject>>& Targets() const { return targets_; }

protected:
    uint key_ = 0;
    QList<QPointer<QObject>> targets_;
};

// An icon in a dark and a normal variant. The key is qHash of the cache key built while the
// icon files were added, so two icons made from the same files are the same item.
class Icon : public Base {
public:
    Icon() = default;
    Icon(const QIcon& dark, const QIcon& normal, uint key) : Base(key), dark_(dark), normal_(normal) {}

    void Apply(const QPointer<QObject>& target) const override;

    // The dark variant while the dark theme is in force, else the normal one.
    QIcon Current() const;
    const QIcon& Dark() const { return dark_; }
    const QIcon& Normal() const { return normal_; }
    QIcon& Dark() { return dark_; }
    QIcon& Normal() { return normal_; }
    void SetKey(uint key) { key_ = key; }

private:
    QIcon dark_;
    QIcon normal_;
};

// A style sheet in a dark and a normal text.
class StyleSheet : public Base {
public:
    StyleSheet() = default;
    StyleSheet(const QString& dark, const QString& normal);

    void Apply(const QPointer<QObject>& target) const override;

    const QString& DarkText() const { return dark_; }
    const QString& NormalText() const { return normal_; }

private:
    QString dark_;
    QString normal_;
};

}  // namespace ThemeManagerUtils
