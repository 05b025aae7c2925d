// The "Add an Action" group that the bookmark and page property dialogs share: a trigger box,
// the seven kinds of action and the Add button.
#pragma once

#include <QStringList>

class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

struct AddActionGroup {
    QGroupBox* group;
    QComboBox* trigger;
    QComboBox* kind;
    QPushButton* add;
};

AddActionGroup MakeAddActionGroup(QWidget* parent, const QStringList& triggers);
