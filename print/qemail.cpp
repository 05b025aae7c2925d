/*
 * Sends a document, or data written to a temporary file, as an e-mail attachment. The sending
 * methods fill the message fields and then take one of two routes by a setting: the desktop's mail
 * program, or a confirming dialog followed by SMTP. tempAttachment_ names the temporary file this
 * object must delete; the SMTP route deletes it after the attempt, while a successful desktop send
 * passes it to a list emptied at program exit. errorText carries the reason of a failed send.
 */
#include "print/qemail.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include "app/settings/globalsettings.h"
#include "app/util/networkproxy.h"
#include "libs/smtp/smtpclient.h"
#include "platform/crypto/certificatestore.h"
#include "platform/mail/desktopmail.h"
#include "platform/system/tempfolder.h"
#include "print/qemaildlg.h"

namespace {

// Attachments handed to the desktop's composer, which reads them later: removed at exit.
QStringList& ComposerAttachments() {
    static QStringList files;
    return files;
}

void RemoveComposerAttachmentsAtExit() {
    static bool connected = false;
    // With no application object yet, the flag stays unset and a later call can still connect;
    // once set, it prevents a second connection.
    if (connected || !QCoreApplication::instance())
        return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        for (const QString& file : ComposerAttachments()) {
            QFile::remove(file);
            QDir().rmdir(QFileInfo(file).path());
        }
        ComposerAttachments().clear();
    });
}

QStringList SplitAddresses(const QString& text) {
    QStringList out;
    // Commas and semicolons both separate, and blank parts are dropped: "a, b;; c" gives a, b and
    // c.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

QList<QSslCertificate> UserTrustedRoots() {
    QList<QSslCertificate> roots;
    const QDir folder(CertificateStore::TrustedRootsFolder());
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files, QDir::Name)) {
        QFile f(file.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        // PEM is tried first and DER only when that finds nothing, so the file's extension does
        // not matter. A file in neither form adds nothing.
        QList<QSslCertificate> found = QSslCertificate::fromData(data, QSsl::Pem);
        if (found.isEmpty())
            found = QSslCertificate::fromData(data, QSsl::Der);
        roots += found;
    }
    return roots;
}

}  // namespace

QEmail::QEmail(QObject* parent) : QObject(parent) {}

QEmail::~QEmail() {
    RemoveTempAttachment();
}

bool QEmail::UsesDesktopMail() {
    return GlobalSettings::Instance()->Value(QStringLiteral("use_default_email_program"), false).toBool();
}

void QEmail::ParseMailtoUrl(const QString& url) {
    QString text = url.trimmed();
    if (text.startsWith(QLatin1String("mailto:")))
        text = text.mid(7);
    const int question = text.indexOf(QLatin1Char('?'));
    const QString recipients = question < 0 ? text : text.left(question);
    const QString query = question < 0 ? QString() : text.mid(question + 1);
    auto decode = [](const QString& s) {
        // A plus sign stays a plus and is not read as a space: "a+b%20c" becomes "a+b c". Items
        // are split before they are decoded, so an encoded "&" in a value does not end it.
        return QUrl::fromPercentEncoding(QString(s).replace(QLatin1Char('+'), QLatin1String("%2B")).toUtf8());
    };
    to.clear();
    for (const QString& r : recipients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = decode(r).trimmed();
        if (!address.isEmpty())
            to.append(address);
    }
    subject.clear();
    cc.clear();
    bcc.clear();
    body.clear();
    // The first subject, cc, bcc or body wins and repeats are ignored, whereas each "to" with a
    // value adds to the recipients before the question mark.
    bool seen[4] = {false, false, false, false};
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? item : item.left(eq)).toLower();
        const QString value = eq < 0 ? QString() : decode(item.mid(eq + 1));
        QString* fields[] = {&subject, &cc, &bcc, &body};
        const char* names[] = {"subject", "cc", "bcc", "body"};
        for (int i = 0; i < 4; ++i) {
            if (key == QLatin1String(names[i]) && !seen[i]) {
                *fields[i] = value;
                seen[i] = true;
            }
        }
        if (key == QLatin1String("to") && !value.isEmpty())
            to.append(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
}

bool QEmail::SendViaDesktopMail() {
    MailFields fields;
    fields.to = to;
    if (!cc.isEmpty())
        fields.cc = cc.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!bcc.isEmpty())
        fields.bcc = bcc.split(QLatin1Char(','), Qt::SkipEmptyParts);
    fields.subject = subject;
    fields.body = body;
    if (!attachmentPath.isEmpty())
        fields.attachments = QStringList{attachmentPath};
    errorText.clear();
    const bool sent = DesktopMail::Send(fields, &errorText) == DesktopMail::Result::Sent;
    if (sent && !tempAttachment_.isEmpty()) {
        // The composer reads the file after this returns: it stays until the program exits.
        ComposerAttachments() << tempAttachment_;
        // Clearing the member keeps the destructor from deleting the file under the composer.
        // After a failed send it stays set, and the destructor or the next temporary attachment
        // removes the file.
        tempAttachment_.clear();
        RemoveComposerAttachmentsAtExit();
    }
    return sent;
}

bool QEmail::SendDocument(const QString& path) {
    // This is the caller's own file: it is not entered in tempAttachment_, so it is not deleted
    // here.
    attachmentPath = path;
    if (subject.isEmpty())
        subject = QFileInfo(path).completeBaseName();
    if (UsesDesktopMail())
        return SendViaDesktopMail();
    // Cancelling the dialog also returns false, but with an empty errorText, which sets it apart
    // from a failed SMTP send.
    errorText.clear();
    return ConfirmInDialog(false) && SendViaSmtp();
}

bool QEmail::SendMail(const QByteArray& data, bool /*userInterface*/, const QString& to, const QString& subject,
                      const QString& cc, const QString& bcc, const QString& body, const QString& documentPath) {
    this->to = SplitAddresses(to);
    this->subject = subject;
    this->cc = cc;
    this->bcc = bcc;
    this->body = body;
    // Without data, or when the temporary file can't be written, the document itself is attached
    // instead.
    if (data.isEmpty() || !WriteTempAttachment(data, QStringLiteral(".fdf"), documentPath))
        attachmentPath = documentPath;
    if (UsesDesktopMail())
        return SendViaDesktopMail();
    const bool sent = ConfirmInDialog(true) && SendViaSmtp();
    RemoveTempAttachment();
    return sent;
}

bool QEmail::SendData(const QByteArray& data, const QString& extension, bool& sentDirectly) {
    if (!WriteTempAttachment(data, extension))
        return false;
    // Tells the route, not the outcome: true means SMTP, even if the dialog is then cancelled. It
    // is left untouched when the attachment could not be written.
    sentDirectly = !UsesDesktopMail();
    if (!sentDirectly)
        return SendViaDesktopMail();
    const bool sent = ConfirmInDialog(true) && SendViaSmtp();
    RemoveTempAttachment();
    return sent;
}

bool QEmail::WriteTempAttachment(const QByteArray& data, const QString& extension, const QString& documentPath) {
    attachmentPath.clear();
    RemoveTempAttachment();
    // A folder of its own keeps the file's name readable for the recipient and unguessable.
    QTemporaryDir folder(PrivateTempFolder() + QStringLiteral("/mail-XXXXXX"));
    if (!folder.isValid())
        return false;
    // Otherwise the folder and the file in it would vanish when the local object is destroyed on
    // return.
    folder.setAutoRemove(false);
    // Only the last extension is dropped: "report.v2.pdf" with ".fdf" gives "report.v2.fdf".
    QString stem = documentPath.isEmpty() ? QString() : QFileInfo(documentPath).completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("form data");
    const QString path = folder.filePath(stem + extension);
    QFile file(path);
    // NewOnly refuses an existing file, and a short write counts as failure; the partial file and
    // its folder are then removed and both path members stay empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size()) {
        file.remove();
        QDir().rmdir(folder.path());
        return false;
    }
    file.close();
    attachmentPath = tempAttachment_ = path;
    return true;
}

void QEmail::RemoveTempAttachment() {
    if (tempAttachment_.isEmpty())
        return;
    QFile::remove(tempAttachment_);
    QDir().rmdir(QFileInfo(tempAttachment_).path());
    tempAttachment_.clear();
}

// The user's entries replace to, subject and body for the SMTP send that follows; cc and bcc are
// not passed to the dialog and keep their values. A cancel leaves the fields unchanged.
bool QEmail::ConfirmInDialog(bool prefill) {
    QEmailDlg dialog;
    const QString server = GlobalSettings::Instance()->Value(QStringLiteral("smtp_server")).toString();
    dialog.SetServerMissing(server.trimmed().isEmpty());
    if (prefill)
        dialog.Prefill(to.join(QStringLiteral(", ")), subject, body,
                       attachmentPath.isEmpty() ? QString() : QFileInfo(attachmentPath).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QString recipients;
    dialog.GetFields(recipients, subject, body);
    to = SplitAddresses(recipients);
    return true;
}

bool QEmail::SendViaSmtp() {
    GlobalSettings* s = GlobalSettings::Instance();
    const QString security = s->Value(QStringLiteral("smtp_sll"), QStringLiteral("NONE")).toString();
    // Anything but these two exact, case-sensitive values selects None.
    const SmtpClient::Security type = security == QLatin1String("SSL")        ? SmtpClient::Security::Ssl
                                      : security == QLatin1String("STARTTLS") ? SmtpClient::Security::StartTls
                                                                              : SmtpClient::Security::None;
    const QString host = s->Value(QStringLiteral("smtp_server")).toString();
    const int port = s->Value(QStringLiteral("smtp_port"), 25).toInt();
    SmtpClient client(host, quint16(port), type);
    client.SetProxy(ProxyFromSettings());
    client.SetExtraCaCertificates(UserTrustedRoots());
    client.SetCredentials(s->Value(QStringLiteral("smtp_user_name")).toString(), GlobalSettings::GetSmtpPassword(s));
    MailMessage message;
    message.from = s->Value(QStringLiteral("smtp_email_address")).toString().trimmed();
    message.to = to;
    message.cc = SplitAddresses(cc);
    message.bcc = SplitAddresses(bcc);
    message.subject = subject;
    message.body = body;
    message.attachmentPath = attachmentPath;
    QString step;
    // The port is checked as an int because the cast to quint16 above wraps: 65561 would become
    // 25. The chain stops at the first step that fails, and its text is kept for the error.
    if (host.isEmpty() || port <= 0 || port > 65535)
        step = tr("Failed to connect to host!");
    else if (!client.ConnectToHost())
        step = tr("Failed to connect to host!");
    else if (!client.Login())
        step = tr("Failed to login!");
    else if (!client.SendMail(message))
        step = tr("Failed to send mail!");
    // Runs after success and failure alike, and before the client's error text is read.
    client.Quit();
    if (step.isEmpty()) {
        errorText.clear();
        return true;
    }
    const QString reason = host.isEmpty() ? tr("No mail server is set in the e-mail settings.") : client.ErrorText();
    errorText = step + "\n" + reason;
    qDebug().noquote() << step;
    return false;
}
