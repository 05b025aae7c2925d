#include "security/signaturestatus.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/log/logger.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine_ext/security/qpdfsignature.h"
#include "platform/crypto/certificatedialog.h"

namespace {
const char kContext[] = "SignatureDialog";

QString text(const char* source) {
    return QCoreApplication::translate(kContext, source);
}
}  // namespace

QString SigningTimeText(const QString& stored) {
    if (!stored.startsWith(QLatin1String("D:")) || stored.size() != 23)
        return stored;
    QString t = stored.mid(2);
    t.insert(4, QLatin1Char('/'));
    t.insert(7, QLatin1Char('/'));
    t.insert(10, QLatin1Char(' '));
    t.insert(13, QLatin1Char(':'));
    t.insert(16, QLatin1Char(':'));
    return t;
}

SignatureStatus ComputeSignatureStatus(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                                       QPDFSignature& signature) {
    SignatureStatus status;
    const QString altered = text("The document has been altered or corrupted since the signatures was applied.");
    const QString unchanged = text("Document has not been changed since the signatures was applied.");
    const QString identityUnknown =
        text("The signers identity is unknown because it has not been include in your list of trusted identities "
             "and none of its parent certificates is trust identities.");
    const QString badRange = text("Details: The signature byte range is invalid");
    if (!value) {
        status.label = text("Signature is INVALID");
        status.summary = altered;
        return status;
    }
    status.date = SigningTimeText(value->GetUnicodeTextBy("M").ToQString());
    status.location = value->GetUnicodeTextBy("Location").ToQString();
    status.reason = value->GetUnicodeTextBy("Reason").ToQString();
    status.signer = value->GetUnicodeTextBy("Name").ToQString();
    status.contact = value->GetUnicodeTextBy("ContactInfo").ToQString();

    CPDF_Array* range = value->GetArrayBy("ByteRange");
    auto element = [range](int i) {
        CPDF_Object* o = range && i < range->GetCount() ? range->GetElementValue(i) : nullptr;
        return o && o->IsNumber() ? o->GetInteger() : -1;
    };
    const CFX_ByteString raw = value->GetStringBy("Contents");
    const QByteArray contents(raw.c_str(), raw.GetLength());
    signature.SetFileName(filePath);
    signature.SetByteRange(element(1), element(2), element(3));
    const int r = signature.Verify(contents, nullptr);
    status.signerKnown = r >= 0;
    status.wholeFile = r >= 0 && signature.IsWholeFileSigned();
    if (xrefRebuilt || r < 0) {
        status.verdict = SignatureStatus::Invalid;
        status.label = text("Signature is INVALID");
        status.summary = altered;
    } else if (!signature.CheckSignatureInFile(contents)) {
        status.verdict = SignatureStatus::Invalid;
        status.label = r == 1 ? badRange : altered;
        status.summary = r == 1 ? altered : badRange;
    } else if (r == 1) {
        status.verdict = SignatureStatus::Valid;
        status.label = text("Signature is VALID");
        status.summary = unchanged;
    } else {
        status.verdict = SignatureStatus::Unknown;
        status.label = text("Signature validity is UNKNOWN");
        status.summary = unchanged + QStringLiteral("\n\n") + identityUnknown;
    }
    // Bytes after the signed revision: the verdict stands for that revision, not for the file.
    if (status.verdict != SignatureStatus::Invalid && !status.wholeFile) {
        status.summary.replace(unchanged, text("The document has been changed since it was signed. The signed "
                                               "version opens from the Signatures panel."));
    }
    return status;
}

SignatureStatusDialog::SignatureStatusDialog(CPDF_Dictionary* value, const QString& filePath, bool xrefRebuilt,
                                             QWidget* parent)
    : QDialog(parent), signature_(new QPDFSignature) {
    setWindowTitle(QCoreApplication::translate(kContext, "Signature Properties"));
    status_ = ComputeSignatureStatus(value, filePath, xrefRebuilt, *signature_);
    Logger::Instance()->Log(QStringLiteral("Signature"), status_.label + QStringLiteral(": ") + status_.summary);

    auto* layout = new QVBoxLayout(this);
    auto* verdictRow = new QHBoxLayout;
    auto* pix = new QLabel(this);
    pix->setObjectName(QStringLiteral("label_pix"));
    const QStyle::StandardPixmap icon = status_.verdict == SignatureStatus::Valid     ? QStyle::SP_DialogApplyButton
                                        : status_.verdict == SignatureStatus::Unknown ? QStyle::SP_MessageBoxQuestion
                                                                                      : QStyle::SP_MessageBoxCritical;
    pix->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    auto* label = new QLabel(status_.label, this);
    label->setObjectName(QStringLiteral("label_sig"));
    verdictRow->addWidget(pix);
    verdictRow->addWidget(label, 1);
    layout->addLayout(verdictRow);
    auto* summary = new QTextEdit(this);
    summary->setObjectName(QStringLiteral("textEdit_summary"));
    summary->setReadOnly(true);
    summary->setPlainText(status_.summary);
    layout->addWidget(summary);
    auto* form = new QFormLayout;
    const QList<QPair<QString, QPair<const char*, QString>>> rows = {
        {QCoreApplication::translate(kContext, "Signed by:"), {"le_signed", status_.signer}},
        {QCoreApplication::translate(kContext, "Date:"), {"le_date", status_.date}},
        {QCoreApplication::translate(kContext, "Reason:"), {"le_reason", status_.reason}},
        {QCoreApplication::translate(kContext, "Location:"), {"le_location", status_.location}},
        {QCoreApplication::translate(kContext, "Contact:"), {"le_contact", status_.contact}}};
    for (const auto& row : rows) {
        auto* edit = new QLineEdit(row.second.second, this);
        edit->setObjectName(QLatin1String(row.second.first));
        edit->setReadOnly(true);
        form->addRow(row.first, edit);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* info = buttons->addButton(QCoreApplication::translate(kContext, "Info"), QDialogButtonBox::ActionRole);
    info->setObjectName(QStringLiteral("pb_info_2"));
    info->setEnabled(status_.signerKnown);
    connect(info, &QPushButton::clicked, this, [this] {
        CertificateDialog dialog(signature_->GetSignerCertificate(), signature_->GetSignerChain(), this);
        dialog.exec();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SignatureStatusDialog::~SignatureStatusDialog() {
    delete signature_;
}
