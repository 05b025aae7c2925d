// The signature dialog as the main window runs it on a document tab.
#pragma once

#include <QStringList>

#include "mainwindow/signaturerunner.h"

class SignatureDialogRunner : public SignatureRunner {
public:
    // Removes the signed-version copies still open.
    ~SignatureDialogRunner() override;
    bool Sign(QWidget* parent, QPDFDocument* document, const QString& filePath, const QString& fieldName,
              QString* signedPath) override;
    void ShowStatus(QWidget* parent, QPDFDocument* document, const QString& filePath, int fieldObjNum) override;
    void ShowSignedVersion(QWidget* parent, QPDFDocument* document, const QString& filePath, int fieldObjNum,
                           int number) override;
    void ShowCertificateManager(QWidget* parent) override;
    QString StatusText(QPDFDocument* document, const QString& filePath, int fieldObjNum) override;
    // Signed-version copies whose tabs are open.
    const QStringList& SignedVersionCopies() const { return copies_; }

private:
    void RemoveCopy(const QString& copy);

    QStringList copies_;
};
