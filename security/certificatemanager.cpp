/*
 * Shows the store's entries in a table and imports, removes, views or trusts them through files on
 * disk. entries_ and the table run in parallel: Reload fills both in one pass, and the other
 * methods take a table row as an index into entries_, so the table must not be sorted or edited on
 * its own. Import and Remove finish a successful run with Reload, which asks CertificateStore for
 * the entries anew instead of patching the table. An imported identity is kept as two files with
 * one base name, the container and a .pem of its certificate, and both are removed together.
 */
#include "security/certificatemanager.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/crypto/certificatedialog.h"
#include "security/securityprompts.h"

namespace {

// A file name in `folder` for `base` with `suffix` that no file has yet.
QString FreePath(const QString& folder, const QString& base, const QString& suffix) {
    // The folder is joined as it stands, so it must end with a separator. The base name has to be
    // free as .pem too, because an identity gets a .pem beside it: if a.pem exists but a.p12 does
    // not, the result for base "a" and suffix ".p12" is still a-2.p12.
    QString path = folder + base + suffix;
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(folder + QFileInfo(path).completeBaseName() + ".pem");
         ++n)
        path = folder + base + QStringLiteral("-%1").arg(n) + suffix;
    return path;
}

// Replaces a file that already has this name. A short write counts as a failure and deletes the
// file, so no cut-off certificate is left in the folder.
bool WritePrivate(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Narrowed to the owner before the first byte is written, since the data may be a container
    // with a private key.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool ok = file.write(data) == data.size();
    file.close();
    if (!ok)
        QFile::remove(path);
    return ok;
}

}  // namespace

CertificateManagerDialog::CertificateManagerDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Certificate Manager"));
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("tableWidget_certificates"));
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Email"), tr("Kind"), tr("Expires")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);
    auto* row = new QHBoxLayout;
    view_ = new QPushButton(tr("View"), this);
    auto* import = new QPushButton(tr("&Import..."), this);
    remove_ = new QPushButton(tr("Remove"), this);
    trust_ = new QPushButton(tr("Trust as Root"), this);
    view_->setObjectName(QStringLiteral("pushButton_view"));
    import->setObjectName(QStringLiteral("pushButton_import"));
    remove_->setObjectName(QStringLiteral("pushButton_remove"));
    trust_->setObjectName(QStringLiteral("pushButton_trust"));
    for (QPushButton* b : {view_, import, remove_, trust_})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The row is read at the moment of the click. With no current cell it is -1, which View,
    // Remove and TrustAsRoot each turn away themselves.
    connect(view_, &QPushButton::clicked, this, [this] { View(table_->currentRow()); });
    connect(remove_, &QPushButton::clicked, this, [this] { Remove(table_->currentRow()); });
    connect(trust_, &QPushButton::clicked, this, [this] { TrustAsRoot(table_->currentRow()); });
    connect(import, &QPushButton::clicked, this, [this] {
        QString path;
        if (SecurityPrompts::AskOpenPath(this, tr("Import"),
                                         tr("Identities and certificates (*.p12 *.pfx *.pem *.crt *.cer *.der)"),
                                         path))
            Import(path);
    });
    connect(table_, &QTableWidget::itemSelectionChanged, this, &CertificateManagerDialog::updateButtons);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { View(r); });
    // Comes last because Reload ends in updateButtons, which uses the table and the three buttons
    // made above.
    Reload();
}

CertificateManagerDialog::~CertificateManagerDialog() = default;

void CertificateManagerDialog::Reload() {
    // Replaced before the rows are cleared: clearing can fire itemSelectionChanged and so
    // updateButtons, which compares the current row with the size of entries_.
    entries_ = CertificateStore::Entries();
    table_->setRowCount(0);
    for (const CertificateStoreEntry& entry : entries_) {
        const int r = table_->rowCount();
        table_->insertRow(r);
        const QString subject = entry.certificate.SubjectText();
        // A subject without a common name is shown whole, so that the row can still be told from
        // others.
        QString name = X500Attribute(subject, QStringLiteral("CN="));
        if (name.isEmpty())
            name = subject;
        const QStringList cells = {name, X500Attribute(subject, QStringLiteral("E=")),
                                   entry.isIdentity ? tr("Identity") : tr("Certificate"),
                                   entry.certificate.NotAfter().toLocalTime().toString(Qt::SystemLocaleShortDate)};
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    updateButtons();
}

int CertificateManagerDialog::RowCount() const {
    return table_->rowCount();
}

void CertificateManagerDialog::updateButtons() {
    const bool chosen = table_->currentRow() >= 0 && table_->currentRow() < entries_.size();
    view_->setEnabled(chosen);
    remove_->setEnabled(chosen);
    trust_->setEnabled(chosen);
}

// The suffix alone, compared in lower case, decides how the file is read: p12 and pfx are taken as
// identities, everything else is parsed as a certificate. Nothing is written until the content has
// been opened or parsed.
bool CertificateManagerDialog::Import(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const QString folder = CertificateStore::IdentitiesFolder();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SecurityPrompts::Message(tr("The file could not be read."));
        return false;
    }
    const QByteArray data = file.readAll();
    if (suffix == QLatin1String("p12") || suffix == QLatin1String("pfx")) {
        // Opened once, with its passphrase, to prove it is an identity and to list it without
        // asking again: its certificate goes beside it.
        std::unique_ptr<UnlockedIdentity> identity = CertificateStore::Unlock(path);
        if (!identity) {
            SecurityPrompts::Message(tr("The identity could not be opened. Please check its passphrase."));
            return false;
        }
        // A .pfx is stored as .p12 as well, with its bytes unchanged; my.key.pfx becomes
        // my.key.p12.
        const QString target = FreePath(folder, info.completeBaseName(), QStringLiteral(".p12"));
        // Derived from the target and not from the imported name, so that a numbered key-2.p12
        // gets key-2.pem and the pair keeps one base name, on which Remove relies.
        const QString pem = QFileInfo(target).path() + QLatin1Char('/') + QFileInfo(target).completeBaseName() +
                            QStringLiteral(".pem");
        // If the container fails, the .pem is not tried. If the .pem fails, WritePrivate has
        // already deleted it and the container goes here, so neither half stays behind alone.
        if (!WritePrivate(target, data) || !WritePrivate(pem, identity->Certificate().ToPem())) {
            QFile::remove(target);
            SecurityPrompts::Message(tr("The identity could not be copied into the certificate store."));
            return false;
        }
    } else {
        const CryptoCertificate certificate = CryptoCertificate::FromData(data);
        if (certificate.IsNull()) {
            SecurityPrompts::Message(tr("The file holds no certificate."));
            return false;
        }
        // Written out again as PEM whichever encoding was read, so the .pem suffix holds for DER
        // input too.
        if (!WritePrivate(FreePath(folder, info.completeBaseName(), QStringLiteral(".pem")), certificate.ToPem())) {
            SecurityPrompts::Message(tr("The certificate could not be copied into the certificate store."));
            return false;
        }
    }
    Reload();
    return true;
}

bool CertificateManagerDialog::Remove(int row) {
    if (row < 0 || row >= entries_.size())
        return false;
    // A copy, so that the paths used below do not depend on entries_ while the question is open.
    const CertificateStoreEntry entry = entries_.at(row);
    // Only files of the store itself are removed.
    if (!QFileInfo(entry.path).absoluteFilePath().startsWith(QDir(CertificateStore::IdentitiesFolder()).absolutePath()))
        return false;
    if (!SecurityPrompts::AskQuestion(this, tr("Remove the selected certificate from the store?")))
        return false;
    QFile::remove(entry.path);
    if (entry.isIdentity) {
        const QFileInfo info(entry.path);
        // The certificate that Import put beside the container; left here, it would outlive its
        // identity.
        QFile::remove(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pem"));
    }
    Reload();
    return true;
}

bool CertificateManagerDialog::TrustAsRoot(int row) {
    if (row < 0 || row >= entries_.size())
        return false;
    const CryptoCertificate& certificate = entries_.at(row).certificate;
    // Named by serial number, so trusting the same certificate a second time overwrites its file
    // and adds no other.
    const QString path = CertificateStore::TrustedRootsFolder() + certificate.SerialHex() + QStringLiteral(".pem");
    if (!WritePrivate(path, certificate.ToPem())) {
        SecurityPrompts::Message(tr("The certificate could not be added to the trusted roots."));
        return false;
    }
    return true;
}

void CertificateManagerDialog::View(int row) {
    if (row < 0 || row >= entries_.size())
        return;
    CertificateDialog dialog(entries_.at(row).certificate, {}, this);
    dialog.exec();
}
