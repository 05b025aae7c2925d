#pragma once

#include <QWidget>

// The one place where the Object Inspector gets the dialogs and embedded panels of other
// subsystems (the text-annotation inspector, the measurement panel, and later the action,
// script and icon editors and the link-destination picker). The default maker builds empty
// stand-in widgets; the program installs its own when those dialogs exist, and tests install one
// that answers them.
class InspectorDialogs {
public:
    virtual ~InspectorDialogs() = default;

    // Body of the rich-text section.
    virtual QWidget* CreateTextInspector(QWidget* parent);
    // Body of the measurement settings page.
    virtual QWidget* CreateMeasurePanel(QWidget* parent);

    // Tells the measurement panel which measuring tool it serves.
    virtual void SetMeasurementType(QWidget* panel, int kind);

    // The script editor: shows `script` with the function name hidden and, when the user accepts,
    // puts the new text into it and answers true. Without an editor nothing is accepted.
    virtual bool EditScript(QString& script);

    // The maker in use; never null.
    static InspectorDialogs* Current();
    // Installs a maker (null restores the default). The caller keeps ownership.
    static void Install(InspectorDialogs* maker);
};
