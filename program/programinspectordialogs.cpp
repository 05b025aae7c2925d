#include "program/programinspectordialogs.h"

#include "annotations/annottextinspectordlg.h"

QWidget* ProgramInspectorDialogs::CreateTextInspector(QWidget* parent) {
    auto* panel = new AnnotTextInspectorDlg(parent);
    // The editors attach the panel; until one does, it shows the defaults of new comments.
    panel->LoadDefaults();
    return panel;
}
