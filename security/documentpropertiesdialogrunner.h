// The document properties dialog as the document tabs run it.
#pragma once

#include "tabs/documentpropertiesrunner.h"

class DocumentPropertiesDialogRunner : public DocumentPropertiesRunner {
public:
    bool Run(QWidget* parent, QPDFDocument* document, const QString& filePath, int tab) override;
};
