// Keyboard handling of the main window: menu shortcuts while the menu bar is hidden, the
// user's shortcut settings and the print presets.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "app/settings/globalsettings.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"

namespace {

// The handler lives in a function-local static, so one handler serves every main window of the
// process. It stays empty until SetPrintPresetHandler fills it, and keyPressEvent tests it before
// the call.
MainWindow::PrintPresetHandler& PresetHandler() {
    static MainWindow::PrintPresetHandler handler;
    return handler;
}

}  // namespace

void MainWindow::SetPrintPresetHandler(PrintPresetHandler handler) {
    PresetHandler() = std::move(handler);
}

// TriggerActionByShortcut does not enter submenus, so a nested menu has to be listed here itself
// to be searched. The order counts as well: of two enabled actions with the same shortcut, the one
// in the earlier menu runs.
QList<QMenu*> MainWindow::ShortcutSearchMenus() const {
    return {ui->menuFile,     ui->menuNew,          ui->menuExport_to,         ui->menuView,
            ui->menuGo_To,    ui->menuZoom,         ui->menuSearch,            ui->menuInsert,
            ui->menuEdit,     ui->menuAlign_Objects, ui->menuComments,         ui->menuMeasurements,
            ui->menuDrawingComments, ui->menuForms, ui->menuDocument,          ui->menuTools,
            ui->menuRedaction, ui->menuHelp,        ui->menuHeader_And_Footer, ui->menuWatermark,
            ui->menuBackground};
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // Pressing Ctrl on its own sends a key event too; it is kept out of the chord branch, which
    // leaves m_pendingChords untouched.
    const bool modifierKey = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta;
    if (modifiers && key != Qt::Key_unknown && !modifierKey) {
        // Qt packs a chord into one integer: Ctrl+S is 0x04000000 | 0x53, so 0x04000053.
        const int chord = key | int(modifiers);
        bool matched = false;
        // A shortcut of several chords: the chords typed so far, then this one.
        if (!m_pendingChords.isEmpty()) {
            QList<int> chords = m_pendingChords;
            chords.append(chord);
            m_pendingChords.clear();
            // QList::value gives 0 past the end of the list, and QKeySequence reads 0 as no
            // further chord; two chords therefore fill the first two places and leave the others
            // empty.
            const QKeySequence longer(chords.value(0), chords.value(1), chords.value(2), chords.value(3));
            for (QMenu* menu : ShortcutSearchMenus()) {
                if (TriggerActionByShortcut(menu->actions(), longer)) {
                    matched = true;
                    break;
                }
            }
            if (!matched && chords.size() < 4 && StartsShortcut(longer))
                m_pendingChords = chords, matched = true;
        }
        const QKeySequence sequence(chord);
        for (QMenu* menu : ShortcutSearchMenus()) {
            if (matched)
                break;
            if (TriggerActionByShortcut(menu->actions(), sequence)) {
                matched = true;
                break;
            }
        }
        if (!matched && StartsShortcut(sequence)) {
            m_pendingChords = {chord};
            matched = true;
        }
        if (!matched) {
            // Presets sit in m_printPresets and not in the searched menus, so they get a loop of
            // their own. The handler receives the preset's name, which LoadPrintPresets gave the
            // action as its text.
            for (QAction* action : m_printPresets) {
                if (action->isEnabled() && !action->shortcut().isEmpty() &&
                    action->shortcut().matches(sequence) == QKeySequence::ExactMatch && PresetHandler()) {
                    PresetHandler()(this, action->text());
                    matched = true;
                    break;
                }
            }
        }
        if (!matched && key == Qt::Key_F3 && modifiers == Qt::ShiftModifier)
            on_actionFind_Previous_triggered();
    } else if (key != Qt::Key_unknown && ui->actionShowMenu->isEnabled() && ui->actionFull_Screen->isEnabled() &&
               (QKeySequence(key) == ui->actionShowMenu->shortcut() ||
                QKeySequence(key) == ui->actionFull_Screen->shortcut())) {
        // The slot is called directly, not through trigger(), so the check mark that trigger()
        // would flip is flipped here first.
        if (QKeySequence(key) == ui->actionShowMenu->shortcut()) {
            ui->actionShowMenu->setChecked(!ui->actionShowMenu->isChecked());
            on_actionShowMenu_triggered();
        }
        if (QKeySequence(key) == ui->actionFull_Screen->shortcut()) {
            ui->actionFull_Screen->setChecked(!ui->actionFull_Screen->isChecked());
            on_actionFull_Screen_triggered();
        }
    } else if (key == Qt::Key_F3) {
        on_actionFind_Next_triggered();
    }
    // A matched shortcut does not end the handling: the base class and then the document tabs
    // still get the event. Only Escape in edit mode 7 stops short of the tabs, once the hand tool
    // is chosen.
    QMainWindow::keyPressEvent(event);
    if (key == Qt::Key_Escape && m_docTab->GetEditMode() == 7) {
        on_actionHand_Tool_triggered();
        return;
    }
    m_docTab->KeyPressed(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    QMainWindow::keyReleaseEvent(event);
    m_docTab->KeyReleased(event);
}

bool MainWindow::StartsShortcut(const QKeySequence& sequence) const {
    for (QMenu* menu : ShortcutSearchMenus())
        for (QAction* action : menu->actions())
            if (action->isEnabled() && action->shortcut().matches(sequence) == QKeySequence::PartialMatch)
                return true;
    return false;
}

// Runs the first enabled action in list order whose shortcut equals the sequence. A disabled
// action with the same shortcut is passed over, so a later enabled one can still run.
bool MainWindow::TriggerActionByShortcut(const QList<QAction*>& actions, const QKeySequence& sequence) {
    for (QAction* action : actions) {
        if (action->isEnabled() && !action->shortcut().isEmpty() &&
            action->shortcut().matches(sequence) == QKeySequence::ExactMatch) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// With rememberDefaults, each visited action keeps its present shortcut as its data. That must
// happen before user shortcuts are first applied; a later call with true would record the user's
// shortcuts as the defaults.
void MainWindow::ApplyKeyboardShortcuts(bool rememberDefaults) {
    for (QMenu* menu : {ui->menuFile, ui->menuView, ui->menuInsert, ui->menuEdit, ui->menuComments, ui->menuForms,
                        ui->menuDocument, ui->menuTools, ui->menuHelp})
        ApplyShortcutsToActions(menu->actions(), rememberDefaults);
    LoadPrintPresets(rememberDefaults);
}

void MainWindow::ApplyShortcutsToActions(const QList<QAction*>& actions, bool rememberDefaults) {
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu* submenu = action->menu()) {
            const QString name = submenu->objectName();
            if (name != QLatin1String("menuRecentFiles") && name != QLatin1String("menuCommentLabel"))
                ApplyShortcutsToActions(submenu->actions(), rememberDefaults);
            continue;
        }
        if (rememberDefaults)
            action->setData(action->shortcut());
        // The settings group is open only around this one read, so the recursive call above never
        // runs inside it.
        GlobalSettings* group = GlobalSettings::OpenKeyboardShortcutsGroup();
        const QVariant value = group->GetValue(action->objectName());
        GlobalSettings::CloseGroup(group);
        // No stored value leaves the shortcut alone, while a stored empty text is valid and
        // removes it.
        if (value.isValid() && !action->objectName().isEmpty())
            action->setShortcut(QKeySequence::fromString(value.toString(), QKeySequence::NativeText));
    }
}

void MainWindow::LoadPrintPresets(bool rememberDefaults) {
    qDeleteAll(m_printPresets);
    m_printPresets.clear();
    GlobalSettings* settings = GlobalSettings::Instance();
    const int size = settings->BeginReadArray(QStringLiteral("PrintDialog"));
    for (int i = 0; i < size; ++i) {
        settings->SetArrayIndex(i);
        const QString name = settings->GetStringValue(QStringLiteral("Name"));
        auto* action = new QAction(name, this);
        // ApplyShortcutsToActions looks up the stored shortcut by object name, so the preset's
        // name doubles as its key.
        action->setObjectName(name);
        m_printPresets.append(action);
    }
    settings->EndArray();
    ApplyShortcutsToActions(m_printPresets, rememberDefaults);
}
