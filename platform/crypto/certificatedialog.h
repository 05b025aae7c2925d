#pragma once

#include <QDialog>
#include <QList>

#include "platform/crypto/certificate.h"

class QTreeWidget;
class QFormLayout;
class QLabel;

// Shows one certificate: subject, issuer, validity, serial number, SHA-256 fingerprint and the
// chain up to its root. Choosing a certificate of the chain shows that one.
class CertificateDialog : public QDialog {
    Q_OBJECT
public:
    // `chain` starts with the certificate to show; an empty chain shows `certificate` alone.
    CertificateDialog(const CryptoCertificate& certificate,
                      const QList<CryptoCertificate>& chain,
                      QWidget* parent = nullptr);

    // The texts shown for the current certificate, by field ("subject", "issuer", "valid from",
    // "valid to", "serial", "fingerprint").
    QString FieldText(const QString& field) const;

private:
    void ShowCertificate(int chainIndex);

    QList<CryptoCertificate> m_Chain;
    QTreeWidget* m_ChainView = nullptr;
    QLabel* m_Subject = nullptr;
    QLabel* m_Issuer = nullptr;
    QLabel* m_ValidFrom = nullptr;
    QLabel* m_ValidTo = nullptr;
    QLabel* m_Serial = nullptr;
    QLabel* m_Fingerprint = nullptr;
};
