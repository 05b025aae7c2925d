// The Certificate Manager: the identities and certificates of the personal store, with View,
// Import (a PKCS#12 identity, or a PEM or DER certificate of someone to encrypt for), Remove
// and Trust as Root.
#pragma once

#include <QDialog>
#include <QList>

#include "platform/crypto/certificatestore.h"

class QPushButton;
class QTableWidget;

class CertificateManagerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CertificateManagerDialog(QWidget* parent = nullptr);
    ~CertificateManagerDialog() override;

    void Reload();
    int RowCount() const;
    // Imports a file into the store; false, after a message, when it cannot be read.
    bool Import(const QString& path);
    // Removes the entry of `row` after the question; false when declined.
    bool Remove(int row);
    // Copies the certificate of `row` into the trusted roots.
    bool TrustAsRoot(int row);
    void View(int row);

private:
    void updateButtons();

    QList<CertificateStoreEntry> entries_;
    QTableWidget* table_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* trust_ = nullptr;
};
