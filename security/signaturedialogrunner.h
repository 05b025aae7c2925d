// The signature dialog as the main window runs it on a document tab.
#pragma once

#include "mainwindow/signaturerunner.h"

class SignatureDialogRunner : public SignatureRunner {
public:
    bool Sign(QWidget* parent, QPDFDocument* document, const QString& filePath, const QString& fieldName,
              QString* signedPath) override;
    void ShowStatus(QWidget* parent, QPDFDocument* document, const QString& filePath, int fieldObjNum) override;
    void ShowCertificateManager(QWidget* parent) override;
};
