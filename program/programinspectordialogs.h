// The Object Inspector's makers as the whole program has them: the forms subsystem's editors and
// the annotation tools' text property panel as the inspector's format section.
#pragma once

#include "scripting/forminspectordialogs.h"

class ProgramInspectorDialogs : public FormInspectorDialogs {
public:
    QWidget* CreateTextInspector(QWidget* parent) override;
};
