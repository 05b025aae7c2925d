#include "security/signaturedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine_ext/security/qpdfsignature.h"
#include "engine_ext/security/signatureplaceholder.h"
#include "platform/crypto/certificatedialog.h"
#include "security/certificatemanager.h"
#include "security/securityprompts.h"

SignatureDialog::SignatureDialog(QWidget* parent) : QDialog(parent), signature_(new QPDFSignature) {
    setWindowTitle(tr("Sign Document"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* identityRow = new QHBoxLayout;
    signAs_ = new QComboBox(this);
    signAs_->setObjectName(QStringLiteral("comboBox_signAs"));
    info_ = new QPushButton(tr("Info"), this);
    info_->setObjectName(QStringLiteral("pushButton_info"));
    auto* manager = new QPushButton(tr("Certificate Manager..."), this);
    manager->setObjectName(QStringLiteral("pushButton_certificateManager"));
    identityRow->addWidget(signAs_, 1);
    identityRow->addWidget(info_);
    identityRow->addWidget(manager);
    form->addRow(tr("Sign As:"), identityRow);
    reason_ = new QComboBox(this);
    reason_->setObjectName(QStringLiteral("comboBox_reason"));
    reason_->setEditable(true);
    reason_->addItems({QString(), tr("I am the author of this document"), tr("I have reviewed this document"),
                       tr("I am approving this document"), tr("I agree to the terms defined by this document")});
    form->addRow(tr("Reason:"), reason_);
    location_ = new QLineEdit(this);
    location_->setObjectName(QStringLiteral("lineEdit_location"));
    form->addRow(tr("Location:"), location_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    sign_ = buttons->addButton(tr("Sign"), QDialogButtonBox::AcceptRole);
    sign_->setObjectName(QStringLiteral("pushButton_sign"));
    layout->addWidget(buttons);
    connect(sign_, &QPushButton::clicked, this, &SignatureDialog::pb_sign);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(manager, &QPushButton::clicked, this, &SignatureDialog::ShowCertificateManager);
    connect(info_, &QPushButton::clicked, this, [this] {
        const int index = signAs_->currentData().toInt();
        if (index < 0 || index >= signature_->GetCertificates().size())
            return;
        CertificateDialog dialog(signature_->GetCertificates().at(index).certificate, {}, this);
        dialog.exec();
    });
    connect(signAs_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &SignatureDialog::updateButtons);
    updateButtons();
}

SignatureDialog::~SignatureDialog() = default;

void SignatureDialog::LoadIdentities() {
    signature_.reset(new QPDFSignature);
    signature_->LoadCertificates(true);
    signAs_->clear();
    const QList<SigningCertificateInfo>& records = signature_->GetCertificates();
    for (int i = 0; i < records.size(); ++i) {
        const SigningCertificateInfo& record = records.at(i);
        if (record.identityPath.isEmpty())
            continue;
        QString text = record.text(SigningCertificateInfo::CommonName);
        if (text.isEmpty())
            text = record.text(SigningCertificateInfo::Subject);
        const QString email = record.text(SigningCertificateInfo::Email);
        if (!email.isEmpty())
            text += QStringLiteral(" <") + email + QLatin1Char('>');
        signAs_->addItem(text, i);
    }
    updateButtons();
}

int SignatureDialog::IdentityCount() const {
    return signAs_->count();
}

QString SignatureDialog::Reason() const {
    return reason_->currentText().trimmed();
}

QString SignatureDialog::Location() const {
    return location_->text().trimmed();
}

void SignatureDialog::updateButtons() {
    const bool chosen = signAs_->currentIndex() >= 0;
    sign_->setEnabled(chosen);
    info_->setEnabled(chosen);
}

void SignatureDialog::pb_sign() {
    const int index = signAs_->currentData().toInt();
    if (signAs_->currentIndex() < 0 || index < 0 || index >= signature_->GetCertificates().size())
        return;
    signature_->SelectCertificate(index);
    if (signature_->GetHexBudget() <= 0) {
        SecurityPrompts::Message(tr("The key of this certificate could not be unlocked."));
        return;
    }
    accept();
}

void SignatureDialog::ShowCertificateManager() {
    CertificateManagerDialog manager(this);
    manager.exec();
    LoadIdentities();
}

bool SignDocumentAs(SignatureDialog& dialog, const QString& inPath, const QString& password, const QString& outPath,
                    const QString& fieldName, QString* error) {
    const QByteArray pw = password.toUtf8();
    return SignDocumentFile(dialog.Signature(), inPath, outPath, fieldName, password.isEmpty() ? nullptr : pw.constData(),
                            error, dialog.Reason(), dialog.Location());
}
