// The SMTP road against a server written here: STARTTLS and implicit TLS with a certificate of a
// test authority, what arrives (attachment bytes, encoded subject, a stuffed "." line), when the
// login is sent, and the refusals: a password over a plain connection, an untrusted server, line
// breaks in header fields. Then File > Email's road through the settings and the e-mail dialog.
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "libs/smtp/smtpclient.h"
#include "platform/crypto/certificatestore.h"
#include "print/qemail.h"
#include "print/qemaildlg.h"
#include "tests/support/testfiles.h"

namespace {

// One connection, served on a thread of its own with blocking sockets (the client blocks too).
class TestSmtpServer : public QThread {
public:
    // RejectRcpt: plain, every RCPT answered 550; Silent: accepts the connection, says nothing.
    enum class Mode { StartTls, Ssl, Plain, RejectRcpt, Silent };

    // Reads the certificate and key before start(), so run() finds them in place without a lock.
    // The constructor returns only once the server listens, which makes Port() usable at once.
    TestSmtpServer(Mode mode, const QString& certificate, const QString& key) : mode_(mode) {
        QFile c(certificate), k(key);
        c.open(QIODevice::ReadOnly);
        k.open(QIODevice::ReadOnly);
        certificate_ = QSslCertificate(c.readAll(), QSsl::Pem);
        key_ = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
        start();
        // Pairs with the release in run(), which comes after port_ is set; without it a caller
        // could read port 0.
        ready_.acquire();
    }
    // run() uses the members, so they must outlive the thread. The time limits in run() end the
    // wait even if no client ever connects.
    ~TestSmtpServer() override { wait(); }

    quint16 Port() const { return port_; }
    // Waits for run() to end, so the list is complete and no lock is needed. The client must have
    // closed its connection first, otherwise this sits out the server's read timeout.
    QStringList Commands() {
        wait(20000);
        return commands_;
    }
    QByteArray Data() {
        wait(20000);
        return data_;
    }

protected:
    void run() override {
        Listener server;
        // Listens on every address because "localhost" may resolve to IPv4 or IPv6; port 0 lets
        // the system pick a free one, so servers never collide.
        server.listen(QHostAddress::Any, 0);
        port_ = server.serverPort();
        ready_.release();
        // The wait ends up in Listener::incomingConnection, which stores the descriptor; -1 means
        // none arrived.
        if (!server.waitForNewConnection(20000) || server.descriptor < 0)
            return;
        // Created here rather than as a member because a Qt socket belongs to the thread that
        // creates it.
        QSslSocket socket;
        socket.setSocketDescriptor(server.descriptor);
        socket.setLocalCertificate(certificate_);
        socket.setPrivateKey(key_);
        // Keeps the connection open without a greeting until the client gives up, for at most 30
        // seconds.
        if (mode_ == Mode::Silent) {
            socket.waitForDisconnected(30000);
            return;
        }
        // With implicit TLS the handshake comes before the greeting; with STARTTLS it follows the
        // command of that name further down.
        if (mode_ == Mode::Ssl) {
            socket.startServerEncryption();
            if (!socket.waitForEncrypted(10000))
                return;
        }
        // No event loop runs in this thread, so each reply is pushed out by the blocking wait;
        // otherwise it could stay in the buffer while the client waits for it.
        auto say = [&](const QByteArray& line) {
            socket.write(line + "\r\n");
            socket.waitForBytesWritten(5000);
        };
        say("220 test ESMTP");
        while (socket.state() == QAbstractSocket::ConnectedState) {
            // Buffered lines are checked first, as waitForReadyRead() waits for new data only. Ten
            // quiet seconds or a closed connection end the thread.
            if (!socket.canReadLine() && !socket.waitForReadyRead(10000))
                return;
            while (socket.canReadLine()) {
                const QByteArray line = socket.readLine().trimmed();
                // The prefix records whether the line came in encrypted, for instance "TLS AUTH
                // PLAIN ..." against "EHLO ...". The tests compare against it to prove what went
                // over which kind of connection.
                commands_ << (socket.isEncrypted() ? "TLS " : "") + QString::fromLatin1(line);
                const QByteArray verb = line.split(' ').first().toUpper();
                if (verb == "EHLO") {
                    // In a multi-line reply "250-" announces another line and "250 " ends it.
                    // STARTTLS is offered only while the connection is still plain, and not at all
                    // in Plain mode.
                    socket.write("250-test\r\n");
                    if (mode_ == Mode::StartTls && !socket.isEncrypted())
                        socket.write("250-STARTTLS\r\n");
                    say("250-AUTH PLAIN LOGIN\r\n250 SIZE 10000000");
                } else if (verb == "STARTTLS") {
                    // This reply still goes out in plain text and has to be flushed before the
                    // handshake starts on the same socket.
                    say("220 go ahead");
                    socket.startServerEncryption();
                    if (!socket.waitForEncrypted(10000))
                        return;
                } else if (verb == "AUTH") {
                    // Any login succeeds in one step; the tests judge the credentials from the
                    // recorded line.
                    say("235 accepted");
                } else if (verb == "RCPT" && mode_ == Mode::RejectRcpt) {
                    // Must stand before the general RCPT branch, which would answer 250.
                    say("550 no such user here");
                } else if (verb == "MAIL" || verb == "RCPT") {
                    say("250 ok");
                } else if (verb == "DATA") {
                    say("354 go on");
                    // Reads raw bytes instead of lines, so data_ keeps the stuffing and the end
                    // mark. A stuffed line, "\r\n..\r\n", does not match the end mark. data_ is
                    // not cleared, so one server takes one message.
                    while (!data_.endsWith("\r\n.\r\n")) {
                        if (!socket.bytesAvailable() && !socket.waitForReadyRead(10000))
                            return;
                        data_ += socket.readAll();
                    }
                    say("250 queued");
                } else if (verb == "QUIT") {
                    // Leaving run() here is what lets Commands() and Data() return without delay.
                    say("221 bye");
                    socket.disconnectFromHost();
                    return;
                } else {
                    say("502 unknown");
                }
            }
        }
    }

private:
    // The stock QTcpServer would wrap the connection in a QTcpSocket. Keeping the bare descriptor
    // lets run() hand it to a QSslSocket.
    class Listener : public QTcpServer {
    public:
        qintptr descriptor = -1;

    protected:
        void incomingConnection(qintptr handle) override { descriptor = handle; }
    };

    Mode mode_;
    QSslCertificate certificate_;
    QSslKey key_;
    quint16 port_ = 0;
    QSemaphore ready_;
    QStringList commands_;
    QByteArray data_;
};

// Runs in the given folder so that the arguments can use bare file names. A missing program, a run
// over 60 seconds and a non-zero exit code all give false.
bool Openssl(const QStringList& args, const QString& folder) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The decoded bytes of the message's base64 attachment part.
QByteArray AttachmentOf(const QByteArray& data) {
    const int disposition = data.indexOf("Content-Disposition: attachment");
    // The part's content begins after the blank line that ends its headers. If there is none,
    // indexOf gives -1 and start becomes 3, which the check for start < 4 catches.
    const int start = data.indexOf("\r\n\r\n", disposition) + 4;
    // Base64 has no "-", so the first line starting with "--" is the boundary.
    const int end = data.indexOf("\r\n--", start);
    if (disposition < 0 || start < 4 || end < 0)
        return QByteArray();
    return QByteArray::fromBase64(data.mid(start, end - start).replace("\r\n", ""));
}

}  // namespace

// Each test starts its own server, as one serves a single connection. The settings are shared by
// all tests: initTestCase fills in the account, and tests that go through QEmail set smtp_port to
// their own server.
class TestSmtp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void delivers_data();
    void delivers();
    void passwordNeverOverPlainConnection();
    void untrustedServerGetsNothing();
    void refusedRecipientAndSilentServer();
    void headerFieldsWithLineBreaksRefused_data();
    void headerFieldsWithLineBreaksRefused();
    void emailCommandThroughTheDialog();
    void formDataShownFilledInThenSent();

private:
    MailMessage Message() const;
    // ca_ signs the server's certificate; caOther_ is an authority that has signed nothing the
    // server shows.
    QString ca_, caOther_, certificate_, key_, attachment_;
    ScratchFolder dir_;
};

// Builds the certificates, the attachment and the mail account that the tests rely on. Skipping
// here skips the whole test class.
void TestSmtp::initTestCase() {
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    const QString d = dir_.path();
    QFile ext(dir_.Path("server.ext"));
    QVERIFY(ext.open(QIODevice::WriteOnly));
    // Names localhost and both loopback addresses, so the host name check passes whichever the
    // client uses.
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // The server loads its key as an elliptic curve key without a passphrase, hence "ec" and
    // "-nodes".
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    for (const QString& name : {QStringLiteral("ca"), QStringLiteral("other")})
        QVERIFY(Openssl(QStringList{"req", "-x509"} + ec +
                            QStringList{"-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj",
                                        "/CN=Test " + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                        "keyUsage=critical,keyCertSign,cRLSign"},
                        d));
    QVERIFY(Openssl(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                                           "/CN=localhost"},
                    d));
    // The extensions are passed in a file because "x509 -req" does not by default take them over
    // from the request.
    QVERIFY(Openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                     "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                    d));
    ca_ = dir_.Path("ca.pem");
    caOther_ = dir_.Path("other.pem");
    certificate_ = dir_.Path("server.pem");
    key_ = dir_.Path("server.key");
    // The umlaut and the space make the file name need encoding in the attachment header.
    attachment_ = dir_.Path(QString::fromUtf8("Bericht März.pdf"));
    QFile file(attachment_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes = "%PDF-1.4\n";
    // 7 and 256 share no factor, so 3000 steps produce every byte value, zeros and line breaks
    // included: i = 1 gives 7, i = 37 gives 259 % 256 = 3. Damage from text handling would show.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7 % 256);
    file.write(bytes);
    file.close();
    // The account File > Email and submissions use: STARTTLS to the test server, which the
    // user's trusted roots vouch for, no login.
    qputenv("XDG_DATA_HOME", dir_.Path("data").toUtf8());
    // QFile::copy does not create folders, so this one has to exist first.
    QDir().mkpath(CertificateStore::TrustedRootsFolder());
    QVERIFY(QFile::copy(ca_, CertificateStore::TrustedRootsFolder() + "/test-ca.pem"));
    GlobalSettings* s = GlobalSettings::Instance();
    s->SetValue("use_default_email_program", false);
    s->SetValue("smtp_sll", "STARTTLS");
    s->SetValue("smtp_server", "localhost");
    s->SetValue("smtp_email_address", "me@example.org");
    s->SetValue("smtp_user_name", QString());
}

// A valid message with one recipient of each kind, a non-ASCII subject and a body line holding
// just ".", which SMTP would take for the end of the message if it were sent unchanged.
MailMessage TestSmtp::Message() const {
    MailMessage m;
    m.from = "me@example.org";
    m.to = QStringList{"ann@example.org"};
    m.cc = QStringList{"cy@example.org"};
    m.bcc = QStringList{"hidden@example.org"};
    m.subject = QString::fromUtf8("Größen für März");
    m.body = "First line\n.\nlast line";
    m.attachmentPath = attachment_;
    return m;
}

void TestSmtp::delivers_data() {
    QTest::addColumn<bool>("implicitTls");
    QTest::newRow("STARTTLS") << false;
    QTest::newRow("SSL") << true;
}

void TestSmtp::delivers() {
    QFETCH(bool, implicitTls);
    TestSmtpServer server(implicitTls ? TestSmtpServer::Mode::Ssl : TestSmtpServer::Mode::StartTls, certificate_, key_);
    SmtpClient client("localhost", server.Port(),
                      implicitTls ? SmtpClient::Security::Ssl : SmtpClient::Security::StartTls);
    client.SetExtraCaCertificates(QSslCertificate::fromPath(ca_));
    client.SetCredentials("ann", "secret");
    QVERIFY2(client.ConnectToHost(), qPrintable(client.ErrorText()));
    QVERIFY2(client.Login(), qPrintable(client.ErrorText()));
    QVERIFY2(client.SendMail(Message()), qPrintable(client.ErrorText()));
    // Has to come before Commands() and Data(), which wait for the server thread to end.
    client.Quit();
    const QStringList commands = server.Commands();
    const QByteArray data = server.Data();
    // The login goes only over the encrypted connection, as PLAIN with the user and password.
    const QStringList auth = commands.filter("AUTH");
    QCOMPARE(auth.size(), 1);
    QVERIFY2(auth[0].startsWith("TLS AUTH PLAIN "), qPrintable(auth[0]));
    // "TLS AUTH PLAIN " is 15 characters long, so the Base64 text starts at 15. The expected value
    // needs its length of 11 (1 + 3 + 1 + 6) because it contains zero bytes.
    QCOMPARE(QByteArray::fromBase64(auth[0].mid(15).toLatin1()), QByteArray("\0ann\0secret", 11));
    // Every recipient is in the envelope; the blind copy is not in the headers.
    QCOMPARE(commands.filter("RCPT TO:").size(), 3);
    QVERIFY(commands.contains("TLS RCPT TO:<hidden@example.org>"));
    QVERIFY(!data.contains("hidden@example.org"));
    QVERIFY(data.contains("Subject: =?UTF-8?B?"));
    // The body's "." line went over the wire stuffed.
    QVERIFY2(data.contains("\r\n..\r\n"), data.left(2000).constData());
    QCOMPARE(AttachmentOf(data), [&] {
        QFile f(attachment_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    // The name is percent-encoded UTF-8: the space becomes %20 and "ä" the two bytes C3 A4.
    QVERIFY(data.contains("filename*=UTF-8''Bericht%20M%C3%A4rz.pdf"));
}

void TestSmtp::passwordNeverOverPlainConnection() {
    // This server offers AUTH but no STARTTLS, so it is the client that has to hold the password
    // back.
    TestSmtpServer server(TestSmtpServer::Mode::Plain, certificate_, key_);
    SmtpClient client("localhost", server.Port(), SmtpClient::Security::None);
    client.SetCredentials("ann", "secret");
    QVERIFY(client.ConnectToHost());
    QVERIFY(!client.Login());
    QVERIFY2(client.ErrorText().contains("STARTTLS"), qPrintable(client.ErrorText()));
    client.Quit();
    // The server records every line it reads, so an empty filter result shows that no login was
    // attempted.
    QVERIFY(server.Commands().filter("AUTH").isEmpty());
    // Without a user the same plain account sends.
    TestSmtpServer open(TestSmtpServer::Mode::Plain, certificate_, key_);
    SmtpClient anonymous("localhost", open.Port(), SmtpClient::Security::None);
    // Without credentials Login() succeeds and sends nothing, so callers can use the same sequence
    // with or without a user.
    QVERIFY(anonymous.ConnectToHost() && anonymous.Login() && anonymous.SendMail(Message()));
    anonymous.Quit();
    QVERIFY(open.Commands().filter("AUTH").isEmpty());
    QVERIFY(!open.Data().isEmpty());
}

void TestSmtp::untrustedServerGetsNothing() {
    TestSmtpServer server(TestSmtpServer::Mode::StartTls, certificate_, key_);
    SmtpClient client("localhost", server.Port(), SmtpClient::Security::StartTls);
    client.SetExtraCaCertificates(QSslCertificate::fromPath(caOther_));
    client.SetCredentials("ann", "secret");
    // The handshake is part of ConnectToHost(), so a certificate from the wrong authority already
    // fails here, before any login or mail command.
    QVERIFY(!client.ConnectToHost());
    QVERIFY2(client.ErrorText().contains("secure connection"), qPrintable(client.ErrorText()));
    client.Quit();
    const QStringList commands = server.Commands();
    QVERIFY(commands.filter("AUTH").isEmpty());
    QVERIFY(commands.filter("MAIL").isEmpty());
}

void TestSmtp::refusedRecipientAndSilentServer() {
    GlobalSettings* s = GlobalSettings::Instance();
    // Kept because this test switches the shared account to an unencrypted connection and later
    // tests need STARTTLS again.
    const QVariant security = s->Value("smtp_sll");
    {
        TestSmtpServer server(TestSmtpServer::Mode::RejectRcpt, certificate_, key_);
        s->SetValue("smtp_sll", "NONE");
        s->SetValue("smtp_port", server.Port());
        QEmail mail;
        mail.to = QStringList{"nobody@example.org"};
        mail.subject = "Plan";
        mail.body = "Text";
        // Takes server, port and security from the settings, and its error text carries the
        // server's own reply.
        QVERIFY(!mail.SendViaSmtp());
        QVERIFY2(mail.errorText.startsWith("Failed to send mail!"), qPrintable(mail.errorText));
        QVERIFY2(mail.errorText.contains("550 no such user here"), qPrintable(mail.errorText));
        QVERIFY(server.Commands().filter("DATA").isEmpty());
    }
    s->SetValue("smtp_sll", security);
    // A server that never greets: the client gives up after its time limit.
    TestSmtpServer silent(TestSmtpServer::Mode::Silent, certificate_, key_);
    SmtpClient client("localhost", silent.Port(), SmtpClient::Security::None);
    client.SetTimeout(500);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!client.ConnectToHost());
    // The bound is generous for slow machines but below the 30 seconds the silent server holds on,
    // so a client that merely waits for the server to hang up fails the test.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(!client.ErrorText().isEmpty());
    client.Quit();
}

void TestSmtp::headerFieldsWithLineBreaksRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("subject") << "subject" << "Hello\r\nBcc: evil@example.org";
    // Put unchecked into a RCPT line, this value would add a second command and with it a second
    // recipient. The last row has no line break: it shows that a recipient must be a bare address.
    QTest::newRow("recipient") << "to" << "ann@example.org\r\nRCPT TO:<evil@example.org>";
    QTest::newRow("sender") << "from" << "me@example.org>\r\nX: y";
    QTest::newRow("display name") << "to" << "Ann <ann@example.org>";
}

void TestSmtp::headerFieldsWithLineBreaksRefused() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    // One field of an otherwise valid message is replaced, so the refusal can only come from that
    // field.
    MailMessage m = Message();
    if (field == "subject")
        m.subject = value;
    else if (field == "to")
        m.to = QStringList{value};
    else
        m.from = value;
    TestSmtpServer server(TestSmtpServer::Mode::Plain, certificate_, key_);
    SmtpClient client("localhost", server.Port(), SmtpClient::Security::None);
    QVERIFY(client.ConnectToHost());
    QVERIFY(!client.SendMail(m));
    QVERIFY(!client.ErrorText().isEmpty());
    client.Quit();
    // The refusal comes before the first mail command, so the server sees neither an envelope nor
    // data.
    QVERIFY(server.Commands().filter("MAIL").isEmpty());
    QVERIFY(server.Data().isEmpty());
}

// File > Email over the account of the settings: the dialog asks, Send delivers the file, and
// Cancel gives false with nothing to show.
void TestSmtp::emailCommandThroughTheDialog() {
    GlobalSettings* s = GlobalSettings::Instance();
    auto answer = [](bool send) {
        // SendDocument() blocks while the modal dialog is open, so the answer is queued beforehand
        // and runs in the dialog's event loop. Called afterwards, it would leave the dialog
        // waiting forever.
        QTimer::singleShot(0, [send] {
            auto* dialog = qobject_cast<QEmailDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* to = dialog->findChild<QLineEdit*>("le_to");
            to->setText("ann@example.org");
            // setText() does not emit textEdited, so the signal is sent by hand as if the user had
            // typed.
            emit to->textEdited(to->text());
            if (!send) {
                dialog->reject();
                return;
            }
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "Send")
                    b->click();
        });
    };
    {
        TestSmtpServer server(TestSmtpServer::Mode::StartTls, certificate_, key_);
        s->SetValue("smtp_port", server.Port());
        QEmail mail;
        answer(true);
        QVERIFY2(mail.SendDocument(attachment_), qPrintable(mail.errorText));
        QVERIFY(server.Commands().contains("TLS RCPT TO:<ann@example.org>"));
        QVERIFY(!AttachmentOf(server.Data()).isEmpty());
        // The address used is remembered in the settings after a successful send.
        QCOMPARE(s->Value("email_sent_to").toString(), QString("ann@example.org"));
    }
    {
        TestSmtpServer server(TestSmtpServer::Mode::StartTls, certificate_, key_);
        s->SetValue("smtp_port", server.Port());
        QEmail mail;
        answer(false);
        QVERIFY(!mail.SendDocument(attachment_));
        // The empty error text is what tells a cancel from a failed send, as both return false.
        QVERIFY(mail.errorText.isEmpty());
        // The server only sees the connection that nobody uses.
        QSslSocket poke;
        // Without a connection the server would wait its full 20 seconds; connecting and dropping
        // at once lets its thread end early.
        poke.connectToHost("localhost", server.Port());
        poke.waitForConnected(5000);
        poke.abort();
        QVERIFY(server.Commands().filter("MAIL").isEmpty());
    }
}

// A mailto submission over SMTP: the dialog opens filled in from the address and names the
// attachment; Send delivers the form data, and the temporary file is gone afterwards.
void TestSmtp::formDataShownFilledInThenSent() {
    TestSmtpServer server(TestSmtpServer::Mode::StartTls, certificate_, key_);
    GlobalSettings::Instance()->SetValue("smtp_port", server.Port());
    QString shownTo, shownAttachment;
    // Capturing by reference works because the timer fires inside SendData(), while the locals
    // still exist. The fields are read before the click, as the dialog may close on it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QEmailDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shownTo = dialog->findChild<QLineEdit*>("le_to")->text();
        shownAttachment = dialog->findChild<QLabel*>("lb_attachment")->text();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Send")
                b->click();
    });
    QEmail mail;
    mail.ParseMailtoUrl("mailto:forms@example.org?subject=Order");
    // Starts as false so that the check below proves SendData() has set it.
    bool direct = false;
    QVERIFY2(mail.SendData("%FDF-1.2\n1 0 obj <<>> endobj\n", ".fdf", direct), qPrintable(mail.errorText));
    QVERIFY(direct);
    QCOMPARE(shownTo, QString("forms@example.org"));
    // The shown name ends in the suffix handed to SendData().
    QCOMPARE(shownAttachment, QString("Attachment: form data.fdf"));
    QVERIFY(server.Commands().contains("TLS RCPT TO:<forms@example.org>"));
    QVERIFY(AttachmentOf(server.Data()).startsWith("%FDF-1.2"));
    QVERIFY(!QFile::exists(mail.attachmentPath));
}

// The dialogs need the QApplication that this main function creates.
QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
