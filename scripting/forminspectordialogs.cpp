/*
 * Runs one modal dialog per request from the inspector and turns its outcome into a return value.
 * Each dialog is a local object, so it is filled before exec() and gone when the method returns.
 * Cancelling yields null or false.
 */
#include "scripting/forminspectordialogs.h"

#include "engine/parser/cpdf_dictionary.h"
#include "scripting/actioneditors.h"
#include "scripting/dlgiconplacement.h"
#include "scripting/scriptdialogs.h"

// Null means the dialog was cancelled. An accepted dialog hands over a dictionary that the caller
// owns, and current is taken as const, so the caller has to store the result itself.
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

bool FormInspectorDialogs::EditActionSmall(QWidget* parent, PDFActionList& list, int index,
                                           const dest_t& currentView, const QString& documentFolder) {
    EditActionSmallForm dialog(parent);
    dialog.SetCurrentView(currentView);
    dialog.SetAction(&list, index, documentFolder);
    return dialog.exec() == QDialog::Accepted;
}

bool FormInspectorDialogs::EditActionFull(QWidget* parent, PDFActionList& list, int index,
                                          const QStringList& fieldNames) {
    EditActionForm dialog(parent);
    dialog.SetFieldNames(fieldNames);
    dialog.SetAction(&list, index);
    return dialog.exec() == QDialog::Accepted;
}
