// Language packs from a pack server on 127.0.0.1 that speaks HTTPS with a certificate of a CA
// made for the test: installs, refusals that leave the folder as it was, and Cancel.

#include <QBuffer>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtGui/private/qzipwriter_p.h>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/widgets/qextcheckbox.h"
#include "ocr/languagepacks.h"
#include "ocr/ocrdialogs.h"
#include "platform/system/tempfolder.h"

namespace {

// Serves fixed bodies by path over TLS; a held path is answered only when released.
class PackServer : public QTcpServer {
    Q_OBJECT
public:
    QMap<QString, QByteArray> bodies;
    QSet<QString> held;
    QStringList requests;
    QSslCertificate certificate;
    QSslKey key;

    void Release(const QString& path) {
        held.remove(path);
        if (QSslSocket* socket = waiting_.take(path))
            Answer(socket, path);
    }

signals:
    void Requested(const QString& path);

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket]() {
            QByteArray& buffer = buffers_[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n"))
                return;
            const QString path = QString::fromLatin1(buffer.split(' ').value(1));
            requests << path;
            emit Requested(path);
            if (held.contains(path))
                waiting_.insert(path, socket);
            else
                Answer(socket, path);
        });
        // A later connection may get the same address: its request starts a buffer of its own.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), socket,
                [socket](const QList<QSslError>&) { socket->ignoreSslErrors(); });
        socket->startServerEncryption();
    }

private:
    void Answer(QSslSocket* socket, const QString& path) {
        if (!bodies.contains(path)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else {
            const QByteArray body = bodies.value(path);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        }
        socket->disconnectFromHost();
    }
    QHash<QSslSocket*, QByteArray> buffers_;
    QHash<QString, QSslSocket*> waiting_;
};

// The dialog with its failures collected instead of shown.
class QuietInstaller : public InstalllanguagesDlg {
public:
    using InstalllanguagesDlg::InstalllanguagesDlg;
    QStringList errors;

protected:
    void ReportError(const QString& text) override { errors << text; }
};

QByteArray Zip(const QList<QPair<QString, QByteArray>>& files, const QStringList& dirs = {},
               const QStringList& links = {}) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QZipWriter zip(&buffer);
    for (const QString& dir : dirs)
        zip.addDirectory(dir);
    for (const auto& file : files)
        zip.addFile(file.first, file.second);
    for (const QString& link : links)
        zip.addSymLink(link, QStringLiteral("/etc/passwd"));
    zip.close();
    return buffer.data();
}

QByteArray PackData(char fill) {
    return QByteArray(20000, fill) + QByteArray("language data");
}

bool Run(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

class TestLanguagePacks : public QObject {
    Q_OBJECT

    QTemporaryDir certs;
    PackServer server;
    QString base;  // https://127.0.0.1:port

    QExtCheckBox* Box(InstalllanguagesDlg& dialog, const QString& code) {
        for (QExtCheckBox* box : dialog.LanguageBoxes())
            if (box->Value() == code)
                return box;
        return nullptr;
    }

    // Runs the dialog over the folder with the languages checked; returns its result.
    int Install(QuietInstaller& dialog, const QStringList& codes) {
        for (const QString& code : codes) {
            QExtCheckBox* box = Box(dialog, code);
            if (!box)
                return -1;
            box->setChecked(true);
        }
        if (!dialog.InstallButton()->isEnabled())
            return -2;
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.InstallButton()->click();
        if (finished.isEmpty() && !finished.wait(60000))
            return -3;
        return finished.first().first().toInt();
    }

    void UseServerSignedBy(const QString& ca) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certs.filePath("server-" + ca + ".pem"));
        QVERIFY(!chain.isEmpty());
        server.certificate = chain.first();
    }

private slots:
    void initTestCase() {
        // A CA and a server certificate for 127.0.0.1 made by openssl; another CA for the
        // unknown-CA case.
        const QString d = certs.path();
        QVERIFY(Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                                "ca.pem", "-days", "2", "-subj", "/CN=Pack Test CA"},
                    d));
        QVERIFY(Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out",
                                "other.pem", "-days", "2", "-subj", "/CN=Other CA"},
                    d));
        QFile ext(QDir(d).filePath("san.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        QVERIFY(Run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                                "server.csr", "-subj", "/CN=127.0.0.1"},
                    d));
        for (const QString& ca : {QStringLiteral("ca"), QStringLiteral("other")})
            QVERIFY(Run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                                    "-CAcreateserial", "-out", "server-" + ca + ".pem", "-days", "2", "-extfile",
                                    "san.ext"},
                        d));
        QFile keyFile(QDir(d).filePath("server.key"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        server.key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        QVERIFY(!server.key.isNull());
        UseServerSignedBy("ca");
        // Only the test's own CA is trusted.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(QDir(d).filePath("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(config);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        base = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_lang_server"), base);
    }

    void init() {
        server.bodies.clear();
        server.held.clear();
        server.requests.clear();
        UseServerSignedBy("ca");
        server.bodies.insert("/update/tesseract-4-lang.php", (base + "/packs/???.zip\n").toUtf8());
    }

    void table() {
        const QList<QPair<QString, QString>> rows = OcrLanguageTable();
        QCOMPARE(rows.size(), 106);
        QCOMPARE(rows.first().first, QStringLiteral("afr"));
        QCOMPARE(rows.last().first, QStringLiteral("yid"));
    }

    void boxes() {
        // Installed languages (and one the table lacks) are checked and disabled; Install waits for
        // a new choice.
        QTemporaryDir data;
        for (const char* code : {"eng", "deu", "xyz"}) {
            QFile f(data.filePath(QString::fromLatin1(code) + ".traineddata"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QuietInstaller dialog(nullptr, data.path());
        QCOMPARE(dialog.LanguageBoxes().size(), 107);
        for (const char* code : {"eng", "deu", "xyz"}) {
            QExtCheckBox* box = Box(dialog, code);
            QVERIFY(box);
            QVERIFY(box->isChecked());
            QVERIFY(!box->isEnabled());
        }
        QCOMPARE(Box(dialog, "xyz")->text(), QStringLiteral("xyz"));
        QVERIFY(!dialog.InstallButton()->isEnabled());
        Box(dialog, "fra")->setChecked(true);
        QVERIFY(dialog.InstallButton()->isEnabled());
        Box(dialog, "fra")->setChecked(false);
        QVERIFY(!dialog.InstallButton()->isEnabled());
    }

    void packUrls_data() {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("expected");
        const QString b = "https://packs.example:8443";
        QTest::newRow("code twice") << b + "/???/???.zip" << b + "/deu/deu.zip";
        QTest::newRow("http") << "http://packs.example:8443/???.zip" << QString();
        QTest::newRow("another host") << "https://elsewhere.example:8443/???.zip" << QString();
        QTest::newRow("another port") << "https://packs.example/???.zip" << QString();
        QTest::newRow("user info") << "https://me@packs.example:8443/???.zip" << QString();
    }
    void packUrls() {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, expected);
        QCOMPARE(InstalllanguagesDlg::PackUrl(urlTemplate, "deu", QUrl("https://packs.example:8443")).toString(),
                 expected);
    }

    void installsAPack() {
        QTemporaryDir data;
        // The French pack holds a directory entry and a data file named "xyz".
        server.bodies.insert("/packs/fra.zip", Zip({{"xyz.traineddata", PackData('x')}}, {"tessdata/"}));
        QuietInstaller dialog(nullptr, data.path());
        QCOMPARE(Install(dialog, {"fra"}), int(QDialog::Accepted));
        QVERIFY2(dialog.errors.isEmpty(), qPrintable(dialog.errors.join('\n')));
        QCOMPARE(Listing(data.path()), QStringList{"xyz.traineddata"});
        QFile installed(data.filePath("xyz.traineddata"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), PackData('x'));
        QCOMPARE(installed.permissions() & (QFile::WriteGroup | QFile::WriteOther), QFileDevice::Permissions());
        QVERIFY(server.requests.contains("/packs/fra.zip"));
        // Opened again, the installed code shows as a box of its own, checked and disabled.
        QuietInstaller again(nullptr, data.path());
        QExtCheckBox* box = Box(again, "xyz");
        QVERIFY(box);
        QVERIFY(box->isChecked() && !box->isEnabled());
        // No download is left in the private temporary folder.
        QVERIFY(QDir(PrivateTempFolder()).entryList({"ocr-fra-*"}, QDir::Files).isEmpty());
        // The OCR dialog offers the new language, unchecked.
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_data_path"), data.path());
        OCRDialog options(nullptr, 1, 1);
        bool offered = false;
        for (QExtCheckBox* b : options.LanguageBoxes())
            if (b->Value() == "xyz")
                offered = !b->isChecked() && b->isEnabled();
        QVERIFY(offered);
    }

    void refusals_data() {
        QTest::addColumn<QString>("listBody");
        QTest::addColumn<QByteArray>("pack");
        QTest::addColumn<bool>("unknownCa");
        QTest::addColumn<bool>("rejected");
        const QByteArray good = PackData('g');
        QTest::newRow("http template") << "http://127.0.0.1:%1/packs/???.zip" << Zip({{"fra.traineddata", good}})
                                       << false << true;
        QTest::newRow("another host") << "https://localhost:%1/packs/???.zip" << Zip({{"fra.traineddata", good}})
                                      << false << true;
        QTest::newRow("../evil") << QString() << Zip({{"fra.traineddata", good}, {"../evil", good}}) << false
                                 << false;
        QTest::newRow("absolute entry") << QString() << Zip({{"fra.traineddata", good}, {"/tmp/evil", good}})
                                        << false << false;
        QTest::newRow("entry in a subfolder") << QString() << Zip({{"sub/fra.traineddata", good}}) << false << false;
        QTest::newRow("link") << QString() << Zip({{"fra.traineddata", good}}, {}, {"evil"}) << false << false;
        QTest::newRow("oversized archive")
            << QString() << Zip({{"fra.traineddata", QByteArray(300000, 'a')}, {"fra.b", QByteArray(300000, 'b')}})
            << false << false;
        QTest::newRow("not an archive") << QString() << QByteArray("<html>moved</html>") << false << false;
        QTest::newRow("unknown CA") << QString() << Zip({{"fra.traineddata", good}}) << true << true;
        // A second entry whose compressed data is damaged: the first one is not installed either.
        QByteArray damaged = Zip({{"fra.traineddata", good}, {"fra.extra", QByteArray(50000, 'e') + "tail"}});
        const int second = damaged.indexOf(QByteArray("PK\x03\x04", 4), 4);
        for (int i = second + 60; i < second + 90 && i < damaged.size(); ++i)
            damaged[i] = char(0xA5);
        QTest::newRow("half-written archive") << QString() << damaged << false << false;
    }
    void refusals() {
        QFETCH(QString, listBody);
        QFETCH(QByteArray, pack);
        QFETCH(bool, unknownCa);
        QFETCH(bool, rejected);
        if (!listBody.isEmpty())
            server.bodies.insert("/update/tesseract-4-lang.php", listBody.arg(server.serverPort()).toUtf8());
        server.bodies.insert("/packs/fra.zip", pack);
        if (unknownCa)
            UseServerSignedBy("other");
        QTemporaryDir data;
        QFile existing(data.filePath("eng.traineddata"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        QuietInstaller dialog(nullptr, data.path());
        dialog.SetLimits(1 << 20, 400000);
        const int result = Install(dialog, {"fra"});
        QCOMPARE(result, rejected ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QCOMPARE(dialog.errors.size(), 1);
        QVERIFY(dialog.errors.first().startsWith("ERROR!"));
        QCOMPARE(Listing(data.path()), QStringList{"eng.traineddata"});
        QVERIFY(!QFile::exists(QDir(data.path()).filePath("../evil")));
        if (listBody.contains("localhost") || listBody.startsWith("http:"))
            QVERIFY(!server.requests.contains("/packs/fra.zip"));
    }

    void noServerConfigured() {
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_lang_server"), "http://127.0.0.1:1");
        QTemporaryDir data;
        QuietInstaller dialog(nullptr, data.path());
        const int result = Install(dialog, {"fra"});
        GlobalSettings::Instance()->SetValue(QStringLiteral("tesseract_lang_server"), base);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.errors.size(), 1);
        QVERIFY(dialog.errors.first().contains("tesseract_lang_server"));
        QVERIFY(server.requests.isEmpty());
    }

    void cancelAfterCurrentPack() {
        QTemporaryDir data;
        server.bodies.insert("/packs/fra.zip", Zip({{"fra.traineddata", PackData('f')}}));
        server.bodies.insert("/packs/deu.zip", Zip({{"deu.traineddata", PackData('d')}}));
        server.held.insert("/packs/deu.zip");
        QuietInstaller dialog(nullptr, data.path());
        // Cancel while the first pack (German comes first in the table) is under way.
        connect(&server, &PackServer::Requested, &dialog, [&](const QString& path) {
            if (path == "/packs/deu.zip") {
                dialog.cancel();
                server.Release(path);
            }
        });
        QCOMPARE(Install(dialog, {"fra", "deu"}), int(QDialog::Accepted));
        QVERIFY(dialog.errors.isEmpty());
        QCOMPARE(Listing(data.path()), QStringList{"deu.traineddata"});
        QVERIFY(!server.requests.contains("/packs/fra.zip"));
    }
};

QTEST_MAIN(TestLanguagePacks)
#include "tst_languagepacks.moc"
