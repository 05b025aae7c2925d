#pragma once

#include <QString>

// The JavaScript of a form field's additional actions that the Object Inspector shows and writes
// straight into the field (keystroke 12, format 13, validate 14, calculate 15). The panel reaches
// the selected field through this; the field's owner supplies it with the selection and marks
// the document modified on every write.
class FieldScripts {
public:
    enum Trigger { Keystroke = 12, Format = 13, Validate = 14, Calculate = 15 };

    virtual ~FieldScripts() = default;
    // The script of a trigger; empty when the field has none.
    virtual QString Script(int trigger) const = 0;
    // Stores a script for the trigger, also an empty one.
    virtual void SetScript(int trigger, const QString& text) = 0;
    // Removes the trigger's action; the field's other additional actions stay.
    virtual void RemoveScript(int trigger) = 0;
};
