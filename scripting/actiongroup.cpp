/*
 * Builds a labelled form of two boxes and a button and returns pointers to its widgets; it
 * connects no signals, so the caller does that, and Qt's parent chain owns the widgets.
 */
#include "scripting/actiongroup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>

AddActionGroup MakeAddActionGroup(QWidget* parent, const QStringList& triggers) {
    // A free function has no tr() of its own, so the translation context is named here.
    auto tr = [](const char* text) { return QCoreApplication::translate("AddActionGroup", text); };
    AddActionGroup g;
    g.group = new QGroupBox(tr("Add an Action"), parent);
    g.group->setObjectName(QStringLiteral("groupBox_4"));
    auto* layout = new QFormLayout(g.group);
    g.trigger = new QComboBox(g.group);
    g.trigger->setObjectName(QStringLiteral("comboBox_trigger"));
    g.trigger->addItems(triggers);
    g.kind = new QComboBox(g.group);
    g.kind->setObjectName(QStringLiteral("comboBox_action"));
    // Callers rely on this order: the bookmark dialog uses the index to pick from its own table of
    // action names.
    g.kind->addItems({tr("Goto a Page View"), tr("Open/execute a File"), tr("Open a web link"), tr("Reset form"),
                      tr("Show/Hide fields"), tr("Submit a form"), tr("Run a JavaScript")});
    g.add = new QPushButton(tr("Add"), g.group);
    g.add->setObjectName(QStringLiteral("pushButton_addAction"));
    layout->addRow(tr("Trigger"), g.trigger);
    layout->addRow(tr("Action"), g.kind);
    layout->addRow(QString(), g.add);
    return g;
}
