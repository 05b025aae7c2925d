/*
 * Builds the main window's actions, menus, central area and status bar, sets their texts, and
 * finds actions and menus by object name. Two .def lists drive it: each inclusion under another
 * macro body yields a text table, a list of members or a run of creation code, all in the same row
 * order, so one row number fits them all. setupUi creates the objects, fills the menus and ends in
 * retranslateUi, which can run again for a new language. Before setupUi the members are null and
 * the lookups return null, while retranslateUi would dereference null actions.
 */
#include "mainwindow/mainwindowform.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <iterator>

#include "mainwindow/actionregistry.h"

namespace {

// Bits that may be combined: a row with 3 carries both. setupUi applies only kCheckable;
// kCheckableLater is merely reported by IsCheckableAfterConstruction.
enum ActionFlag { kCheckable = 1, kCheckableLater = 2 };

// The texts of one action. A null shortcut, tip or status text means that retranslateUi leaves
// that property of the action alone.
struct ActionText {
    const char* text;
    const char* shortcut;
    int flags;
    const char* tipTitle;
    const char* tipDescription;
    const char* plainTip;
    const char* statusTip;
};

// Texts are looked up in the "MainWindow" context when the form is (re)translated.
const ActionText kActionTexts[] = {
#define PARDEEL_ACTION(name, text, shortcut, flags, title, description, plain, status) \
    {QT_TRANSLATE_NOOP("MainWindow", text),                                          \
     QT_TRANSLATE_NOOP("MainWindow", shortcut),                                      \
     flags,                                                                          \
     QT_TRANSLATE_NOOP("MainWindow", title),                                         \
     QT_TRANSLATE_NOOP("MainWindow", description),                                   \
     QT_TRANSLATE_NOOP("MainWindow", plain),                                         \
     QT_TRANSLATE_NOOP("MainWindow", status)},
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
};

// One menu row. A parent other than "menuBar" must name a menu from an earlier row, because
// setupUi looks it up among the menus made so far.
struct MenuDefinition {
    const char* name;
    const char* title;
    const char* parent;
    // Object names of actions or submenus separated by spaces, with "-" for a separator.
    const char* entries;
};

const MenuDefinition kMenus[] = {
#define PARDEEL_MENU(name, title, parent, entries) \
    {#name, QT_TRANSLATE_NOOP("MainWindow", title), #parent, entries},
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
};

// The row of each menu of the table by object name, made once: the menus are filled from their
// entries' names, and other subsystems find menus by name too. Actions are found by name through
// the registry's index of the same table.
const QHash<QString, int>& MenuRowsByName() {
    // Expanded from the same list as kMenus and the member table in MenuByName, so position i
    // means the same menu in all three.
    static const char* const names[] = {
#define PARDEEL_MENU(name, ...) #name,
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
    };
    static const QHash<QString, int> index = [] {
        QHash<QString, int> rows;
        rows.reserve(int(std::size(names)));
        for (int i = 0; i < int(std::size(names)); ++i)
            rows.insert(QLatin1String(names[i]), i);
        return rows;
    }();
    return index;
}

QString Translate(const char* text) {
    return QCoreApplication::translate("MainWindow", text);
}

QString RichToolTip(const char* title, const char* description) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a translated title is
    // not replaced by the description. Both texts land in HTML, where markup characters in them
    // take effect.
    return QStringLiteral(
               "<html><head/><body><p><span style=\" font-weight:600;\">%1</span></p><p>%2</p></body></html>")
        .arg(Translate(title), Translate(description));
}

}  // namespace

// Reads the members at the time of the call. The order matches kActionTexts, which retranslateUi
// relies on to pair each action with its texts.
QList<QAction*> Ui_MainWindow::Actions() const {
    return {
#define PARDEEL_ACTION(name, ...) name,
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
    };
}

QList<QMenu*> Ui_MainWindow::Menus() const {
    return {
#define PARDEEL_MENU(name, ...) name,
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
    };
}

QAction* Ui_MainWindow::ActionByName(const QString& objectName) const {
    // The action of the row of that name, unless it was renamed since: then, and for any other
    // name, the actions' names as they stand decide.
    const WindowAction row = ActionRegistry::FromName(objectName);
    if (QAction* action = row != WindowAction::Count ? Action(row) : nullptr)
        if (action->objectName() == objectName)
            return action;
    // Reached for renamed actions and unknown names, so a miss costs a walk over the whole list.
    for (QAction* action : Actions())
        if (action && action->objectName() == objectName)
            return action;
    return nullptr;
}

QAction* Ui_MainWindow::Action(WindowAction action) const {
    // Pointers to members rather than to actions, so one static table serves every form object.
    static QAction* Ui_MainWindow::*const members[] = {
#define PARDEEL_ACTION(name, ...) &Ui_MainWindow::name,
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
    };
    const int index = int(action);
    // WindowAction::Count and negative values give null instead of reading past the table.
    return index >= 0 && index < int(WindowAction::Count) ? this->*members[index] : nullptr;
}

QMenu* Ui_MainWindow::MenuByName(const QString& objectName) const {
    const int row = MenuRowsByName().value(objectName, -1);
    if (row >= 0) {
        static QMenu* Ui_MainWindow::*const members[] = {
#define PARDEEL_MENU(name, ...) &Ui_MainWindow::name,
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
        };
        QMenu* menu = this->*members[row];
        // The row comes from the compiled name, so the object's present name is checked too; a
        // menu renamed at run time is found by the scan below under its new name only.
        if (menu && menu->objectName() == objectName)
            return menu;
    }
    for (QMenu* menu : Menus())
        if (menu && menu->objectName() == objectName)
            return menu;
    return nullptr;
}

void Ui_MainWindow::setupUi(QMainWindow* window) {
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(657, 442);
    window->setMinimumSize(250, 250);
    window->setWindowTitle(QStringLiteral("Pardeel"));

    // Advances once per expanded row to keep step with kActionTexts.
    int index = 0;
#define PARDEEL_ACTION(name, ...)                                  \
    name = new QAction(window);                                    \
    name->setObjectName(QStringLiteral(#name));                    \
    name->setCheckable(kActionTexts[index].flags & kCheckable);    \
    ++index;
#include "mainwindow/mainwindow_actions.def"
#undef PARDEEL_ACTION
    // Must follow the loop above: setChecked has no effect on an action that is not checkable yet.
    actionStatusbar->setChecked(true);
    actionShowMenu->setChecked(true);
    actionSet_layer_to_selected_objects->setIconVisibleInMenu(true);

    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout_1 = new QGridLayout(centralWidget);
    gridLayout_1->setObjectName(QStringLiteral("gridLayout_1"));
    gridLayout_1->setSpacing(0);
    gridLayout_1->setContentsMargins(0, 0, 0, 0);
    widget_central = new QWidget(centralWidget);
    widget_central->setObjectName(QStringLiteral("widget_central"));
    gridLayout = new QGridLayout(widget_central);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout_1->addWidget(widget_central, 0, 0, 1, 1);
    window->setCentralWidget(centralWidget);

    // The menu bar is always the window's own, never handed to a desktop's global menu: finding
    // out whether the desktop offers one connects to the session bus and waits for its answer,
    // before the first window shows.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 657, 30));
    QHash<QString, QMenu*> menus;
    // First pass: create every menu before any is filled, so that entries may name a menu from a
    // later row.
    for (const MenuDefinition& definition : kMenus) {
        const QString parentName = QLatin1String(definition.parent);
        QWidget* parent = parentName == QLatin1String("menuBar") ? static_cast<QWidget*>(menuBar)
                                                                  : menus.value(parentName);
        auto* menu = new QMenu(parent);
        menu->setObjectName(QLatin1String(definition.name));
        menus.insert(menu->objectName(), menu);
    }
// The members must be set before retranslateUi, which reaches the menus through MenuByName.
#define PARDEEL_MENU(name, ...) name = menus.value(QStringLiteral(#name));
#include "mainwindow/mainwindow_menus.def"
#undef PARDEEL_MENU
    window->setMenuBar(menuBar);

    statusBar = new QStatusBar(window);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    window->setStatusBar(statusBar);

    for (const MenuDefinition& definition : kMenus) {
        QMenu* menu = menus.value(QLatin1String(definition.name));
        // Being a child of the menu bar does not display a menu; adding its action does. A submenu
        // shows up only where some menu's entries name it.
        if (QLatin1String(definition.parent) == QLatin1String("menuBar"))
            menuBar->addAction(menu->menuAction());
        // For example, "a - b" gives three entries: a, a separator, b. Repeated spaces add
        // nothing.
        const QStringList entries =
            QString::fromLatin1(definition.entries).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& entry : entries) {
            // Menus are tried before actions, and a name that matches neither is skipped silently.
            // ActionByName works here because the actions already exist.
            if (entry == QLatin1String("-"))
                menu->addSeparator();
            else if (QMenu* submenu = menus.value(entry))
                menu->addAction(submenu->menuAction());
            else if (QAction* action = ActionByName(entry))
                menu->addAction(action);
        }
    }

    retranslateUi(window);

    // Connected after the initial setChecked, so only later toggles change the status bar's
    // visibility.
    QObject::connect(actionStatusbar, &QAction::toggled, statusBar, &QStatusBar::setVisible);
}

void Ui_MainWindow::retranslateUi(QMainWindow* window) {
    Q_UNUSED(window);
    int index = 0;
    for (QAction* action : Actions()) {
        const ActionText& text = kActionTexts[index++];
        action->setText(Translate(text.text));
        // The titled rich tip wins over the plain one when a row has both.
        if (text.tipTitle)
            action->setToolTip(RichToolTip(text.tipTitle, text.tipDescription));
        else if (text.plainTip)
            action->setToolTip(Translate(text.plainTip));
        if (text.statusTip)
            action->setStatusTip(Translate(text.statusTip));
        if (text.shortcut)
            action->setShortcut(QKeySequence(Translate(text.shortcut), QKeySequence::NativeText));
    }
    for (const MenuDefinition& definition : kMenus)
        if (QMenu* menu = MenuByName(QLatin1String(definition.name)))
            menu->setTitle(Translate(definition.title));
}

bool Ui_MainWindow::IsCheckableAfterConstruction(const QString& objectName) {
    const WindowAction row = ActionRegistry::FromName(objectName);
    // The Count test comes first because an unknown name has no row to index; such a name yields
    // false.
    return row != WindowAction::Count && (kActionTexts[int(row)].flags & kCheckableLater);
}
