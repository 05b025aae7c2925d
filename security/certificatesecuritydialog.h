// The "Certificate Security" dialog: recipients from the personal store, one set of
// permissions for all of them and the AES key length. It encrypts nothing: the controller
// encrypts for the recipients' certificates, found again by serial number, at the next save.
#pragma once

#include <QDialog>
#include <QList>

#include "model/docsecurityinfo.h"
#include "engine_ext/security/qpdfsignature.h"

class QCheckBox;
class QRTFComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

class SecurityCertificateDialog : public QDialog {
    Q_OBJECT
public:
    explicit SecurityCertificateDialog(QWidget* parent = nullptr);
    ~SecurityCertificateDialog() override;

    void SetSecurityInfo(const DocSecurityInfo& record);
    DocSecurityInfo GetSecurityInfo();

    void pushButton_add();
    void pushButton_del();

private:
    void addRow(const QString& subject, const QString& email);
    void updatePermissions();
    void updateButtons();

    bool loading_ = false;
    DocSecurityInfo record_;
    QList<SigningCertificateInfo> certificates_;
    QRTFComboBox* certificate_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTableWidget* table_ = nullptr;
    QGroupBox* permissions_ = nullptr;
    QList<QCheckBox*> boxes_;  // print, high print, accessible, copy, assemble, fill, notes, edit
    QRadioButton* aes128_ = nullptr;
    QRadioButton* aes256_ = nullptr;
};
