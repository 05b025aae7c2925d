/*
 * Builds a dialog that lists a certificate chain as a nested tree and shows the details of one
 * member in a form. The constructor puts m_Chain in order, creates the tree and the labels, and
 * then calls ShowCertificate, which fills the labels from one index of m_Chain. Each tree item
 * carries that index, so a new current item leads back to its certificate. FieldText reads the
 * labels, so its answers follow the selection.
 */
#include "platform/crypto/certificatedialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel* NewValueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QString CommonNameOrSubject(const CryptoCertificate& cert) {
    const QString name = X500Attribute(cert.SubjectText(), QStringLiteral("CN="));
    return name.isEmpty() ? cert.SubjectText() : name;
}

}  // namespace

CertificateDialog::CertificateDialog(const CryptoCertificate& certificate,
                                     const QList<CryptoCertificate>& chain,
                                     QWidget* parent)
    : QDialog(parent), m_Chain(chain) {
    // Index 0 has to be the certificate itself, because the first display starts there. The empty
    // test comes first, as first() needs a non-empty list.
    if (m_Chain.isEmpty() || !(m_Chain.first() == certificate))
        m_Chain.prepend(certificate);
    setWindowTitle(tr("Certificate"));

    auto* layout = new QVBoxLayout(this);
    m_ChainView = new QTreeWidget(this);
    m_ChainView->setHeaderLabel(tr("Certification path"));
    // Null in the first turn, which makes the root a top-level item; each later item nests under
    // the one before. With leaf, intermediate and root the indexes run 2, 1, 0.
    QTreeWidgetItem* parentItem = nullptr;
    // The root at the top, the certificate itself at the bottom.
    for (int i = m_Chain.size() - 1; i >= 0; --i) {
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_ChainView);
        item->setText(0, CommonNameOrSubject(m_Chain.at(i)));
        item->setData(0, Qt::UserRole, i);
        parentItem = item;
    }
    m_ChainView->expandAll();
    layout->addWidget(m_ChainView);

    auto* form = new QFormLayout;
    m_Subject = NewValueLabel(this);
    m_Issuer = NewValueLabel(this);
    m_ValidFrom = NewValueLabel(this);
    m_ValidTo = NewValueLabel(this);
    m_Serial = NewValueLabel(this);
    m_Fingerprint = NewValueLabel(this);
    form->addRow(tr("Subject:"), m_Subject);
    form->addRow(tr("Issuer:"), m_Issuer);
    form->addRow(tr("Valid from:"), m_ValidFrom);
    form->addRow(tr("Valid to:"), m_ValidTo);
    form->addRow(tr("Serial number:"), m_Serial);
    form->addRow(tr("SHA-256 fingerprint:"), m_Fingerprint);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the labels exist, since the handler writes to them. The item is null when
    // the tree loses its current item; the last certificate then stays shown.
    connect(m_ChainView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowCertificate(item->data(0, Qt::UserRole).toInt());
    });
    ShowCertificate(0);
}

void CertificateDialog::ShowCertificate(int chainIndex) {
    if (chainIndex < 0 || chainIndex >= m_Chain.size())
        return;
    const CryptoCertificate& cert = m_Chain.at(chainIndex);
    m_Subject->setText(cert.SubjectText());
    m_Issuer->setText(cert.IssuerText());
    m_ValidFrom->setText(CertificateTimeText(cert.NotBefore()));
    m_ValidTo->setText(CertificateTimeText(cert.NotAfter()));
    m_Serial->setText(cert.SerialHex());
    // Bytes AB and 0F become "AB:0F"; a 32-byte digest gives 64 digits and 31 colons.
    const QByteArray fingerprint = cert.Sha256Fingerprint().toHex(':').toUpper();
    m_Fingerprint->setText(QString::fromLatin1(fingerprint));
}

// Names match exactly, including case; an unknown one gives a null string.
QString CertificateDialog::FieldText(const QString& field) const {
    if (field == QLatin1String("subject"))
        return m_Subject->text();
    if (field == QLatin1String("issuer"))
        return m_Issuer->text();
    if (field == QLatin1String("valid from"))
        return m_ValidFrom->text();
    if (field == QLatin1String("valid to"))
        return m_ValidTo->text();
    if (field == QLatin1String("serial"))
        return m_Serial->text();
    if (field == QLatin1String("fingerprint"))
        return m_Fingerprint->text();
    return QString();
}
