// Named presets of a decoration dialog: the name box ("None" first: the defaults), Save and
// Delete, kept in a top-level settings array rewritten whole after each save or delete and on
// OK; the dialog's group remembers the preset chosen.
#pragma once

#include <QVariantMap>
#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;

class DecorationPresets : public QWidget {
    Q_OBJECT
public:
    // keys: the keys of one element besides "name"; read gives the dialog's values, show puts
    // values (or the defaults, for null) into the dialog.
    DecorationPresets(QWidget* parent, const QString& arrayName, const QString& groupName, const QStringList& keys,
                      std::function<QVariantMap()> read, std::function<void(const QVariantMap*)> show);
    // Shows the preset remembered by the group, if it still exists.
    void ShowRemembered();
    // On OK: the array rewritten and the chosen name remembered ("None" removes it).
    void Store();
    QStringList Names() const;
    QComboBox* NameBox() const { return names_; }
    void SaveAs(const QString& name);
    void DeleteCurrent();
    // Answers of the name input and the questions; tests set their own.
    static void SetPrompts(std::function<bool(QWidget*, QString&)> askName,
                           std::function<bool(QWidget*, const QString&)> confirm);

private:
    void Load();
    void WriteArray();
    void RememberName();
    void Choose(int index);

    QString array_, group_;
    QStringList keys_;
    std::function<QVariantMap()> read_;
    std::function<void(const QVariantMap*)> show_;
    QList<QVariantMap> presets_;
    QComboBox* names_;
    QPushButton* delete_;
    bool loading_ = false;
};
