#include "scripting/forminspectordialogs.h"

#include "engine/parser/cpdf_dictionary.h"
#include "scripting/dlgiconplacement.h"
#include "scripting/scriptdialogs.h"

std::unique_ptr<CPDF_Dictionary> FormInspectorDialogs::EditIconFit(const CPDF_Dictionary* current) {
    DlgIconPlacement dialog(nullptr);
    dialog.SetIconFit(current);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return dialog.GetIconFit();
}

bool FormInspectorDialogs::EditScript(QString& script) {
    return JavaScriptEditDialog::Edit(nullptr, &script);
}
