// The Object Inspector's maker as the whole program has it: the forms subsystem's editors, the
// annotation tools' text property panel as the inspector's format section and the measuring
// tools' panel as its measurement page.
#pragma once

#include "scripting/forminspectordialogs.h"

class AnnotationInspectorDialogs : public FormInspectorDialogs {
public:
    QWidget* CreateTextInspector(QWidget* parent) override;
    QWidget* CreateMeasurePanel(QWidget* parent) override;
    void SetMeasurementType(QWidget* panel, int kind) override;
};
