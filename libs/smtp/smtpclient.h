// A small blocking SMTP client (RFC 5321) with implicit TLS or STARTTLS (RFC 3207), AUTH PLAIN
// and LOGIN (RFC 4954), and the message it sends: a MIME message (RFC 2045, 2047, 2231) with a
// text part and one attachment. Credentials never travel over an unencrypted connection.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>

class QSslSocket;

struct MailMessage {
    QString from;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QString attachmentPath;

    // Every recipient of the envelope: To, Cc and Bcc.
    QStringList Recipients() const;
    // The message as it goes after DATA, lines ended by CRLF, not yet dot-stuffed. Empty with
    // *error set when an address is not a plain local@domain address, a header field holds a
    // line break, or the attachment cannot be read.
    QByteArray Compose(QString* error) const;
    // True for a plain ASCII "local@domain" without spaces, quotes or control characters.
    static bool IsPlainAddress(const QString& address);
    // A header field's text: ASCII as it is, anything else as RFC 2047 encoded words.
    static QByteArray EncodeHeaderText(const QString& text);
    // The body of DATA: lines starting with "." get another one, and the end marker follows.
    static QByteArray DotStuffed(const QByteArray& message);
};

class SmtpClient : public QObject {
    Q_OBJECT
public:
    enum class Security { None, Ssl, StartTls };

    SmtpClient(const QString& host, quint16 port, Security security, QObject* parent = nullptr);
    ~SmtpClient() override;

    void SetProxy(const QNetworkProxy& proxy);
    // Certificates trusted for the server besides the system's.
    void SetExtraCaCertificates(const QList<QSslCertificate>& certificates);
    void SetCredentials(const QString& user, const QString& password);
    // How long one server reply may take.
    void SetTimeout(int milliseconds);

    // Greeting, EHLO, and TLS as chosen. False with the reason in ErrorText.
    bool ConnectToHost();
    // Logs in when a user is set and the server offers AUTH; refuses to send a password over a
    // connection that is not encrypted. True without a user.
    bool Login();
    bool SendMail(const MailMessage& message);
    void Quit();

    // The server's last reply (all its lines) and the reason of the last failure.
    QString LastResponse() const { return lastResponse_; }
    QString ErrorText() const { return errorText_; }

private:
    bool Fail(const QString& reason);
    bool Command(const QByteArray& line, int expected);
    bool ReadReply(int expected);
    bool Ehlo();
    bool WaitEncrypted();

    QString host_;
    quint16 port_;
    Security security_;
    QString user_;
    QString password_;
    int timeout_ = 30000;
    std::unique_ptr<QSslSocket> socket_;
    QStringList capabilities_;
    int replyCode_ = 0;
    QString lastResponse_;
    QString errorText_;
};
