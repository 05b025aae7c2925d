#pragma once

#include "panels/inspectordialogs.h"

// The Object Inspector's dialogs that the forms subsystem provides: the program installs one of
// these so that the inspector opens the real editors.
class FormInspectorDialogs : public InspectorDialogs {
public:
    std::unique_ptr<CPDF_Dictionary> EditIconFit(const CPDF_Dictionary* current) override;
    bool EditScript(QString& script) override;
    bool EditActionSmall(QWidget* parent, PDFActionList& list, int index, const dest_t& currentView,
                         const QString& documentFolder) override;
    bool EditActionFull(QWidget* parent, PDFActionList& list, int index, const QStringList& fieldNames) override;
};
