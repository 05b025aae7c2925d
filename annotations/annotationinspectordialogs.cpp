#include "annotations/annotationinspectordialogs.h"

#include "annotations/annottextinspectordlg.h"
#include "annotations/distancetooldlg.h"

QWidget* AnnotationInspectorDialogs::CreateTextInspector(QWidget* parent) {
    auto* panel = new AnnotTextInspectorDlg(parent);
    // The editors attach the panel; until one does, it shows the defaults of new comments.
    panel->LoadDefaults();
    return panel;
}

QWidget* AnnotationInspectorDialogs::CreateMeasurePanel(QWidget* parent) {
    return new DistanceToolDlg(parent);
}

void AnnotationInspectorDialogs::SetMeasurementType(QWidget* panel, int kind) {
    if (auto* measure = qobject_cast<DistanceToolDlg*>(panel))
        measure->SetMeasurementType(kind);
}
