/*
 * Composes a MIME mail message and delivers it through a blocking SMTP conversation. MailMessage
 * checks the addresses and turns its fields into one byte block; SmtpClient connects, logs in and
 * passes that block to the server. The calls go in the order ConnectToHost, Login, SendMail, Quit.
 * Commands go through Command and ReadReply, which leaves the reply in lastResponse_; Ehlo turns
 * that reply into capabilities_, which ConnectToHost and Login consult. A failing step stores its
 * reason in errorText_ and returns false.
 */
#include "libs/smtp/smtpclient.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QUuid>

namespace {

// The line limit for both encodings, without the CRLF. It is a multiple of 4, so each full base64
// line holds whole groups (57 bytes of data).
constexpr int kLineLength = 76;

bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// DEL (127) counts as not ASCII, so a file name holding it takes the percent-encoded form.
bool IsAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 126)
            return false;
    return true;
}

// Base64 in lines of at most 76 characters, each ended by CRLF.
QByteArray WrappedBase64(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // 100 bytes encode to 136 characters, giving lines of 76 and 60. Empty data gives no line at
    // all.
    for (int i = 0; i < encoded.size(); i += kLineLength)
        out += encoded.mid(i, kLineLength) + "\r\n";
    return out;
}

// Quoted-printable (RFC 2045, 6.7) of UTF-8 text whose lines end in CRLF: line starts stay as
// they are, so SMTP's dot-stuffing still applies to them.
QByteArray QuotedPrintable(const QByteArray& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Text ending in CRLF yields an empty last element. As a CRLF is written only between
    // elements, the output then ends in exactly one CRLF, like the input.
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray encoded;
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // A space or tab at the end of a line is encoded, since mail transport may strip it:
            // "a " becomes "a=20".
            const bool last = i == line.size() - 1;
            QByteArray piece;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            // One column stays free for the "=" of a soft break, and an escape is never split. At
            // column 73 a three-character "=C3" would reach 76, more than 75, so the break comes
            // first and the escape opens the next line.
            if (column + piece.size() > kLineLength - 1) {
                encoded += "=\r\n";
                column = 0;
            }
            encoded += piece;
            column += piece.size();
        }
        out += encoded;
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// Only the suffix decides, in any letter case; the file's contents are not looked at.
QByteArray ContentTypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    if (suffix == QLatin1String("fdf"))
        return "application/vnd.fdf";
    return "application/octet-stream";
}

// The attachment's file name parameter: quoted ASCII, or RFC 2231's UTF-8 form.
QByteArray FileNameParameter(const QString& name) {
    if (IsAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\')))
        return "filename=\"" + name.toLatin1() + "\"";
    return "filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

QByteArray RfcDate(const QDateTime& when) {
    // The sign is taken from the offset and the digits from its absolute value, because / and % of
    // a negative number would bring their own minus signs. -12600 seconds are -210 minutes,
    // written as -0330.
    const int offset = when.offsetFromUtc() / 60;
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+") +
                            QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0') +
                            QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0');
    // The C locale keeps day and month names in English, as mail dates require, whatever the
    // user's language.
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " " + zone;
}

// Blank entries vanish, so an empty input field does not count as a recipient. Order and
// duplicates are kept.
QStringList Trimmed(const QStringList& list) {
    QStringList out;
    for (const QString& item : list)
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

}  // namespace

// ---- MailMessage ------------------------------------------------------------------------------

QStringList MailMessage::Recipients() const {
    // SendMail names these addresses to the server. Compose writes no Bcc field, so the bcc
    // addresses stay out of the message text.
    return Trimmed(to) + Trimmed(cc) + Trimmed(bcc);
}

// Dots may only stand between non-empty groups, so "a..b@x" fails, and a domain label may not
// start or end with a hyphen. A domain without a dot passes, which Ehlo needs for plain machine
// names.
bool MailMessage::IsPlainAddress(const QString& address) {
    static const QRegularExpression plain(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    return address.size() <= 254 && plain.match(address).hasMatch();
}

// ASCII text containing "=?" is encoded too, because a mail reader could take it for an encoded
// word. Control characters also force encoding.
QByteArray MailMessage::EncodeHeaderText(const QString& text) {
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() >= 32 && c.unicode() <= 126;
    if (plain && !text.contains(QLatin1String("=?")))
        return text.toLatin1();
    // Encoded words of at most 75 characters, never splitting a character's UTF-8 bytes.
    QByteArray out;
    // The raw UTF-8 bytes of the encoded word being built. flush writes them out and folds the
    // header before each word but the first; readers drop the white space between adjacent encoded
    // words, so the text joins without gaps.
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character and is converted as a whole; converting its halves
        // separately would destroy it.
        int length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        // The wrapping "=?UTF-8?B?" and "?=" takes 12 of the 75 characters, leaving 63 for base64.
        // 45 bytes need 60 and fit; 46 would need 64, so the word is closed first.
        if ((chunk.size() + bytes.size() + 2) / 3 * 4 > 75 - 12)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

// The receiver removes one dot from each line that starts with one, so a line "." travels as ".."
// and cannot be taken for the end marker. If the last CRLF is missing it is added, since the
// marker must stand on a line of its own.
QByteArray MailMessage::DotStuffed(const QByteArray& message) {
    QByteArray out;
    out.reserve(message.size() + 16);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}

// All checks and the reading of the attachment come before any text is built. A composed message
// holds at least its headers, so SendMail can take an empty result as failure.
QByteArray MailMessage::Compose(QString* error) const {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (!IsPlainAddress(from))
        return fail(QObject::tr("The sender address \"%1\" is not a valid e-mail address.").arg(from));
    for (const QString& address : Recipients())
        if (!IsPlainAddress(address))
            return fail(QObject::tr("The address \"%1\" is not a valid e-mail address.").arg(address));
    if (Recipients().isEmpty())
        return fail(QObject::tr("The message has no recipient."));
    // Tested on the raw subject, because EncodeHeaderText would carry a line break along inside an
    // encoded word.
    if (HasLineBreak(subject))
        return fail(QObject::tr("The subject may not contain line breaks."));
    QByteArray attachment;
    if (!attachmentPath.isEmpty()) {
        QFile file(attachmentPath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QObject::tr("The attachment \"%1\" cannot be read: %2").arg(attachmentPath, file.errorString()));
        attachment = file.readAll();
    }
    const QString domain = from.mid(from.indexOf(QLatin1Char('@')) + 1);
    QByteArray head;
    head += "From: <" + from.toLatin1() + ">\r\n";
    // The separator closes one address and opens the next: two entries give "<a@x>, <b@x>". With
    // no usable entry the field is left out, as for a message with only bcc recipients.
    if (!Trimmed(to).isEmpty())
        head += "To: <" + Trimmed(to).join(QStringLiteral(">, <")).toLatin1() + ">\r\n";
    if (!Trimmed(cc).isEmpty())
        head += "Cc: <" + Trimmed(cc).join(QStringLiteral(">, <")).toLatin1() + ">\r\n";
    if (!subject.isEmpty())
        head += "Subject: " + EncodeHeaderText(subject) + "\r\n";
    head += "Date: " + RfcDate(QDateTime::currentDateTime()) + "\r\n";
    head += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
            domain.toLatin1() + ">\r\n";
    head += "MIME-Version: 1.0\r\n";
    QByteArray text = body.toUtf8();
    // The order matters: CRLF must shrink to LF before lone CRs are converted, or each CRLF would
    // turn into two line breaks. "a\r\nb\rc" becomes "a\nb\nc", and then every LF becomes CRLF.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    // Serves as the whole body when there is no attachment, and otherwise as the first part of the
    // multipart body.
    const QByteArray textPart = "Content-Type: text/plain; charset=utf-8\r\n"
                                "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                QuotedPrintable(text) + "\r\n";
    if (attachmentPath.isEmpty())
        return head + textPart;
    // "=_" cannot occur in the encoded parts: in quoted-printable a "=" is followed by a hex digit
    // or a line break, and base64 has no underscore.
    const QByteArray boundary = "=_part_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    const QString name = QFileInfo(attachmentPath).fileName();
    QByteArray message = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n" + textPart;
    message += "--" + boundary + "\r\n";
    message += "Content-Type: " + ContentTypeOf(attachmentPath) + "\r\n";
    message += "Content-Transfer-Encoding: base64\r\n";
    message += "Content-Disposition: attachment; " + FileNameParameter(name) + "\r\n\r\n";
    // The encoded data ends in CRLF, so the closing boundary starts on a new line. With an empty
    // file, the blank line after the part's headers does this.
    message += WrappedBase64(attachment);
    message += "--" + boundary + "--\r\n";
    return message;
}

// ---- SmtpClient -------------------------------------------------------------------------------

SmtpClient::SmtpClient(const QString& host, quint16 port, Security security, QObject* parent)
    : QObject(parent), host_(host), port_(port), security_(security), socket_(std::make_unique<QSslSocket>()) {
    QSslConfiguration config = socket_->sslConfiguration();
    config.setCaCertificates(QSslConfiguration::systemCaCertificates());
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_->setSslConfiguration(config);
    // Ties the certificate's name to the configured host, for implicit TLS and STARTTLS alike.
    socket_->setPeerVerifyName(host);
}

// Defined here because the header only forward-declares QSslSocket, and unique_ptr needs the full
// type to delete it. No QUIT is sent; that is left to Quit.
SmtpClient::~SmtpClient() = default;

void SmtpClient::SetProxy(const QNetworkProxy& proxy) {
    socket_->setProxy(proxy);
}

// Builds the list from the system's certificates each time, so a second call replaces the
// certificates of the first. Call it before ConnectToHost, whose handshake uses the list.
void SmtpClient::SetExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    QSslConfiguration config = socket_->sslConfiguration();
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    socket_->setSslConfiguration(config);
}

void SmtpClient::SetCredentials(const QString& user, const QString& password) {
    user_ = user;
    password_ = password;
}

void SmtpClient::SetTimeout(int milliseconds) {
    timeout_ = milliseconds;
}

// Returns false so that a caller can record the reason and leave in one statement. Success does
// not clear the text, so it is meaningful only after a failure.
bool SmtpClient::Fail(const QString& reason) {
    errorText_ = reason;
    return false;
}

// Reads one whole reply, which may span lines: "250-SIZE" announces more, "250 OK" ends it. If
// reading breaks off, replyCode_ is 0 and lastResponse_ still holds the reply before.
bool SmtpClient::ReadReply(int expected) {
    QStringList lines;
    replyCode_ = 0;
    for (;;) {
        while (!socket_->canReadLine()) {
            // Lines that arrived before the server hung up are still read; a closed connection is
            // reported only once the buffer is empty.
            if (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
                return Fail(tr("The server closed the connection."));
            // The timeout applies to each wait, so a reply that arrives in pieces may take longer
            // in total.
            if (!socket_->waitForReadyRead(timeout_) && !socket_->canReadLine())
                return Fail(tr("The server did not answer in time."));
        }
        const QString line = QString::fromUtf8(socket_->readLine()).trimmed();
        lines << line;
        // The line limit ends the loop for a server that never sends a final line.
        if (line.size() < 3 || lines.size() > 500)
            return Fail(tr("The server's reply cannot be read."));
        if (line.size() == 3 || line[3] == QLatin1Char(' ')) {
            replyCode_ = line.left(3).toInt();
            break;
        }
    }
    lastResponse_ = lines.join(QLatin1Char('\n'));
    // Only the first digit has to agree: 251 passes where 250 is expected, 550 does not. A code
    // that is not a number became 0 and fails here.
    if (replyCode_ / 100 != expected / 100)
        return Fail(tr("The server answered: %1").arg(lastResponse_));
    return true;
}

bool SmtpClient::Command(const QByteArray& line, int expected) {
    socket_->write(line + "\r\n");
    // waitForBytesWritten also returns false when nothing is left to write, so only bytes still
    // pending count as failure.
    if (!socket_->waitForBytesWritten(timeout_) && socket_->bytesToWrite() > 0)
        return Fail(tr("The message could not be sent to the server."));
    return ReadReply(expected);
}

bool SmtpClient::Ehlo() {
    QByteArray name = QSysInfo::machineHostName().toLatin1();
    // The machine name is tested as the domain of a made-up address. A name such as "my_pc" fails
    // because of its underscore, and "localhost" is sent instead.
    if (name.isEmpty() || !MailMessage::IsPlainAddress(QStringLiteral("x@") + QString::fromLatin1(name)))
        name = "localhost";
    if (!Command("EHLO " + name, 250))
        return false;
    // The lines after the greeting name what the server offers.
    capabilities_.clear();
    const QStringList lines = lastResponse_.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i)
        capabilities_ << lines[i].mid(4).trimmed();
    return true;
}

bool SmtpClient::WaitEncrypted() {
    if (socket_->waitForEncrypted(timeout_))
        return true;
    // Handshake errors come first because they name the certificate problem; the socket's own text
    // covers the other cases, such as a timeout.
    QStringList reasons;
    for (const QSslError& e : socket_->sslHandshakeErrors())
        reasons << e.errorString();
    if (reasons.isEmpty())
        reasons << socket_->errorString();
    return Fail(tr("The secure connection to %1 failed: %2").arg(host_, reasons.join(QStringLiteral("; "))));
}

bool SmtpClient::ConnectToHost() {
    if (security_ == Security::Ssl) {
        socket_->connectToHostEncrypted(host_, port_);
        if (!WaitEncrypted())
            return false;
    } else {
        socket_->connectToHost(host_, port_);
        if (!socket_->waitForConnected(timeout_))
            return Fail(tr("Cannot reach %1:%2: %3").arg(host_).arg(port_).arg(socket_->errorString()));
    }
    // The server speaks first, so its 220 greeting must be read before EHLO is sent.
    if (!ReadReply(220) || !Ehlo())
        return false;
    if (security_ != Security::StartTls)
        return true;
    // The connection is given up rather than continued without encryption.
    if (!capabilities_.contains(QStringLiteral("STARTTLS"), Qt::CaseInsensitive))
        return Fail(tr("The server %1 does not offer STARTTLS.").arg(host_));
    if (!Command("STARTTLS", 220))
        return false;
    // No new greeting follows the handshake, so EHLO is sent straight away. Its answer replaces
    // the capabilities read before encryption, which may differ, for example in the login methods
    // offered.
    socket_->startClientEncryption();
    return WaitEncrypted() && Ehlo();
}

bool SmtpClient::Login() {
    if (user_.isEmpty())
        return true;
    // This comes before the look at the server's offer, so a user name on an unencrypted
    // connection fails even if the server wants no login.
    if (!socket_->isEncrypted())
        return Fail(tr("The account has a user name, but its connection is not encrypted: choose SSL or STARTTLS "
                       "so that the password is never sent in the clear."));
    QStringList mechanisms;
    // Both spellings have a five-character prefix, so one cut serves both.
    for (const QString& capability : capabilities_)
        if (capability.startsWith(QLatin1String("AUTH "), Qt::CaseInsensitive) ||
            capability.startsWith(QLatin1String("AUTH="), Qt::CaseInsensitive))
            mechanisms += capability.mid(5).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (mechanisms.isEmpty())
        return true;  // the server takes mail without a login
    if (mechanisms.contains(QStringLiteral("PLAIN"))) {
        // The token is an empty identity, the user and the password, separated by zero bytes:
        // "ann" and "pw" give 7 bytes before base64.
        const QByteArray token = QByteArray(1, '\0') + user_.toUtf8() + QByteArray(1, '\0') + password_.toUtf8();
        return Command("AUTH PLAIN " + token.toBase64(), 235);
    }
    if (mechanisms.contains(QStringLiteral("LOGIN"))) {
        // The server asks for the name and then for the password, each with 334. The chain stops
        // at the first refusal, so the password is not sent after a rejected name.
        return Command("AUTH LOGIN", 334) && Command(user_.toUtf8().toBase64(), 334) &&
               Command(password_.toUtf8().toBase64(), 235);
    }
    return Fail(tr("The server offers no login method this program can use (%1).").arg(mechanisms.join(' ')));
}

bool SmtpClient::SendMail(const MailMessage& message) {
    QString error;
    // Composed before the first command, so an invalid message leaves the SMTP session untouched.
    const QByteArray data = message.Compose(&error);
    if (data.isEmpty())
        return Fail(error);
    if (!Command("MAIL FROM:<" + message.from.toLatin1() + ">", 250))
        return false;
    // One refused recipient ends the attempt before DATA, so nobody receives the message.
    for (const QString& recipient : message.Recipients())
        if (!Command("RCPT TO:<" + recipient.toLatin1() + ">", 250))
            return false;
    if (!Command("DATA", 354))
        return false;
    socket_->write(MailMessage::DotStuffed(data));
    // A large message leaves in several writes, each with its own timeout. The 250 read afterwards
    // is the server's acceptance of the message.
    while (socket_->bytesToWrite() > 0)
        if (!socket_->waitForBytesWritten(timeout_))
            return Fail(tr("The message could not be sent to the server."));
    return ReadReply(250);
}

void SmtpClient::Quit() {
    // A connection that is already gone gets no QUIT and no wait for a reply.
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->write("QUIT\r\n");
        socket_->waitForBytesWritten(timeout_);
        // The reply to QUIT is not what a caller reads after a failure: it is read and dropped.
        const QString error = errorText_;
        const QString response = lastResponse_;
        ReadReply(221);
        errorText_ = error;
        lastResponse_ = response;
    }
    socket_->disconnectFromHost();
}
