/*
 * Runs UpdateCheck against a small HTTP server on the loopback address and compares the requests
 * sent, the messages shown and the settings changed. A test adjusts the settings and the server's
 * reply, starts a check, waits for Finished and then looks at the results. The reporting hooks are
 * overridden to write into a string list, so no dialog is needed. Server and settings outlive a
 * single test, so init() puts both back to a known state before every test and data row. The
 * server has to be listening before that, because its port goes into the endpoint setting.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/update/updatecheck.h"

namespace {

// A one-line HTTP server on 127.0.0.1 that answers every request with a fixed reply and keeps
// the request lines it saw.
class LocalServer : public QObject {
public:
    // Body and status are read when a request arrives, so a test can change them long after
    // Listen() has run.
    QByteArray body = "5986;";
    int status = 200;
    QStringList requests;

    // No port is given, so the system picks a free one. Endpoint() is useful only after this has
    // returned true.
    bool Listen() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained until it returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces. The text is collected until the blank line
                    // that ends the headers, and nothing is answered before that.
                    buffer_ += socket->readAll();
                    if (!buffer_.contains("\r\n\r\n"))
                        return;
                    // Keeps the text up to the first line break, for example "GET
                    // /update/jxv.php?VERSION=5986 HTTP/1.1", and drops the headers.
                    requests << QString::fromLatin1(buffer_.left(buffer_.indexOf("\r\n")));
                    buffer_.clear();
                    // The X stands where the reason phrase goes; clients go by the number.
                    // Content-Length is taken from the current body, so "5986;" is announced as 5
                    // bytes.
                    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) +
                                        " X\r\nContent-Type: text/plain\r\n"
                                        "Content-Length: " +
                                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                        body;
                    socket->write(answer);
                    // Qt sends the bytes still waiting to be written before it closes the socket,
                    // so this may directly follow write().
                    socket->disconnectFromHost();
                });
            }
        });
        return server_.listen(QHostAddress::LocalHost);
    }
    QString Endpoint() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    // Shared by all connections, so requests have to come one after another, as they do when a
    // test runs a single check.
    QByteArray buffer_;
};

// Records what the user would have been shown.
class RecordingCheck : public UpdateCheck {
public:
    // Messages in the order they were reported. An empty list means the check told the user
    // nothing.
    QStringList shown;

protected:
    void ReportConnectionFailure() override { shown << "failure"; }
    void OfferDownload(int latest) override { shown << QString("offer %1").arg(latest); }
    void ReportUpToDate() override { shown << "latest"; }
};

// A fixed "now" keeps the schedule tests independent of the real clock. It fits in an int, and
// even the largest gap used below, 99999999 seconds, leaves a positive time.
const quint32 kNow = 1700000000u;

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
    LocalServer server_;

    // The spy is created after the check was started, so this works only when Finished comes later
    // from the event loop. A check that finishes inside the starting call needs a spy made
    // beforehand, as in endpointMustBeHttp(). Gives false after ten seconds.
    bool WaitForFinish(UpdateCheck& check) {
        QSignalSpy finished(&check, &UpdateCheck::Finished);
        return finished.wait(10000);
    }

private slots:
    void initTestCase() {
        // QSignalSpy stores signal arguments as QVariant, so a type of our own has to be
        // registered before a spy meets it.
        qRegisterMetaType<UpdateReply>();
        QVERIFY(server_.Listen());
    }

    void init() {
        GlobalSettings* s = GlobalSettings::Instance();
        s->SetValue("update_endpoint", server_.Endpoint());
        // With the current build stored, the rule that forces a check after a build change stays
        // quiet unless a test sets another number.
        GlobalSettings::SetMainVersion(s, Pardeel::kBuildNumber);
        GlobalSettings::SetLastCheckUpdate(s, 0);
        GlobalSettings::SetCheckUpdatesAllowed(s, true);
        GlobalSettings::SetCheckUpdates(s, 1);
        server_.requests.clear();
        server_.body = "5986;";
        server_.status = 200;
    }

    // A reply must have exactly two fields separated by a semicolon: "5987;" qualifies with an
    // empty second field, while "5987" and "5987;a;b" fail. A first field that is not a decimal
    // number counts as up to date. 0x2000 would be 8192 and thus newer if it were read as
    // hexadecimal.
    void parse_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("newer, empty second field") << "5987;" << int(UpdateReply::NewerBuild);
        QTest::newRow("same build") << "5986;x" << int(UpdateReply::UpToDate);
        QTest::newRow("older") << "100;x" << int(UpdateReply::UpToDate);
        QTest::newRow("not a number") << "build;x" << int(UpdateReply::UpToDate);
        QTest::newRow("one field") << "5987" << int(UpdateReply::Failed);
        QTest::newRow("three fields") << "5987;a;b" << int(UpdateReply::Failed);
        QTest::newRow("empty") << "" << int(UpdateReply::Failed);
        QTest::newRow("hex is not decimal") << "0x2000;" << int(UpdateReply::UpToDate);
    }
    void parse() {
        QFETCH(QString, body);
        // The kind travels as an int, so the data column needs no registered enum type.
        QFETCH(int, kind);
        QCOMPARE(int(ParseUpdateReply(body, 5986).kind), kind);
    }

    // Choices 1, 2 and 3 mean 7, 30 and 90 days: 7 * 86400 = 604800 seconds, and so on. A check is
    // due at exactly that age and not one second earlier.
    void schedule_data() {
        QTest::addColumn<int>("mainVersion");
        QTest::addColumn<int>("interval");
        QTest::addColumn<quint32>("secondsSinceLast");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("checks");
        QTest::newRow("weekly, due") << 5986 << 1 << 604800u << true << true;
        QTest::newRow("weekly, not yet") << 5986 << 1 << 604799u << true << false;
        QTest::newRow("monthly, due") << 5986 << 2 << 2592000u << true << true;
        QTest::newRow("monthly, not yet") << 5986 << 2 << 2591999u << true << false;
        QTest::newRow("quarterly, due") << 5986 << 3 << 7776000u << true << true;
        QTest::newRow("quarterly, not yet") << 5986 << 3 << 7775999u << true << false;
        // Choice 0 and a number outside the known ones never become due, even after more than
        // three years.
        QTest::newRow("never") << 5986 << 0 << 99999999u << true << false;
        QTest::newRow("unknown choice") << 5986 << 7 << 99999999u << true << false;
        // A stored build other than the current one forces a check whatever the interval and age;
        // 0 stands for a first run. Only the switch that disallows checks overrides this.
        QTest::newRow("new build, never") << 5900 << 0 << 0u << true << true;
        QTest::newRow("first run") << 0 << 0 << 0u << true << true;
        QTest::newRow("new build, checks switched off") << 5900 << 0 << 0u << false << false;
    }
    void schedule() {
        QFETCH(int, mainVersion);
        QFETCH(int, interval);
        QFETCH(quint32, secondsSinceLast);
        QFETCH(bool, allowed);
        QFETCH(bool, checks);
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetMainVersion(s, mainVersion);
        GlobalSettings::SetCheckUpdatesAllowed(s, allowed);
        // For the row "weekly, due" this stores 1700000000 - 604800 = 1699395200.
        GlobalSettings::SetLastCheckUpdate(s, int(kNow - secondsSinceLast));
        RecordingCheck check;
        QCOMPARE(check.ScheduleUpdateCheckAt(interval, kNow), checks);
        // The current build is stored whether or not a check starts, so a build change forces a
        // check only once.
        QCOMPARE(GlobalSettings::GetMainVersion(s), 5986);
        if (checks) {
            QVERIFY(WaitForFinish(check));
            QCOMPARE(server_.requests, QStringList("GET /update/jxv.php?VERSION=5986 HTTP/1.1"));
            // The stored time is the one passed in, not the time of the real clock.
            QCOMPARE(quint32(GlobalSettings::GetLastCheckUpdate(s)), kNow);
            QCOMPARE(check.shown, QStringList());  // a scheduled check at the latest build says nothing
        } else {
            QVERIFY(!check.IsRunning());
            // Runs the event loop briefly so that a request sent by mistake would have time to
            // reach the server.
            QTest::qWait(50);
            QVERIFY(server_.requests.isEmpty());
            QCOMPARE(quint32(GlobalSettings::GetLastCheckUpdate(s)), kNow - secondsSinceLast);
        }
    }

    // Switching checks off hides the stored choice: 3 is still in the settings, yet the result is
    // 0.
    void intervalFromSettings() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetCheckUpdates(s, 3);
        QCOMPARE(UpdateCheck::IntervalChoiceFromSettings(), 3);
        GlobalSettings::SetCheckUpdatesAllowed(s, false);
        QCOMPARE(UpdateCheck::IntervalChoiceFromSettings(), 0);
    }

    // A newer build is offered either way. "Up to date" and failures are shown only for a manual
    // check; a scheduled one keeps them to itself. With status 500 even a well-formed body counts
    // as a failure.
    void replies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("newer, manual") << QByteArray("5987;") << 200 << true << QStringList("offer 5987");
        QTest::newRow("newer, scheduled") << QByteArray("5987;") << 200 << false << QStringList("offer 5987");
        QTest::newRow("latest, manual") << QByteArray("5986;") << 200 << true << QStringList("latest");
        QTest::newRow("latest, scheduled") << QByteArray("5986;") << 200 << false << QStringList();
        QTest::newRow("word, manual") << QByteArray("build;x") << 200 << true << QStringList("latest");
        QTest::newRow("one field, manual") << QByteArray("5987") << 200 << true << QStringList("failure");
        QTest::newRow("three fields, scheduled") << QByteArray("5987;a;b") << 200 << false << QStringList();
        QTest::newRow("HTTP error, manual") << QByteArray("5987;") << 500 << true << QStringList("failure");
    }
    void replies() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, manual);
        QFETCH(QStringList, shown);
        server_.body = body;
        server_.status = status;
        RecordingCheck check;
        if (manual) {
            check.CheckForUpdateNow();
        } else {
            // Stored build 0 looks like a first run, so the scheduled check starts although the
            // interval choice is 0.
            GlobalSettings::SetMainVersion(GlobalSettings::Instance(), 0);
            QVERIFY(check.ScheduleUpdateCheckAt(0, kNow));
        }
        QVERIFY(WaitForFinish(check));
        QCOMPARE(check.shown, shown);
    }

    // A manual check runs even when checks are switched off. It leaves the time of the last check
    // at 1234, so it does not push back the next scheduled one.
    void manualCheckIgnoresScheduleAndSettings() {
        GlobalSettings* s = GlobalSettings::Instance();
        GlobalSettings::SetCheckUpdatesAllowed(s, false);
        GlobalSettings::SetLastCheckUpdate(s, 1234);
        RecordingCheck check;
        check.CheckForUpdateNow();
        QVERIFY(WaitForFinish(check));
        QCOMPARE(server_.requests.size(), 1);
        QCOMPARE(GlobalSettings::GetLastCheckUpdate(s), 1234);
    }

    void noConnection() {
        // Listening briefly and closing again yields a port number on which nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        GlobalSettings::Instance()->SetValue("update_endpoint", QString("http://127.0.0.1:%1").arg(port));
        RecordingCheck check;
        check.CheckForUpdateNow();
        QVERIFY(WaitForFinish(check));
        QCOMPARE(check.shown, QStringList("failure"));
    }

    void silentServerTimesOut() {
        QTcpServer silent;  // accepts connections and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        GlobalSettings::Instance()->SetValue("update_endpoint",
                                             QString("http://127.0.0.1:%1").arg(silent.serverPort()));
        RecordingCheck check;
        // Must be set before the check starts, and lies far below the ten seconds that
        // WaitForFinish() allows.
        check.SetTransferTimeout(300);
        check.CheckForUpdateNow();
        QVERIFY(WaitForFinish(check));
        QCOMPARE(check.shown, QStringList("failure"));
    }

    // An endpoint needs the http or https scheme and a host. Anything else makes
    // EndpointFromSettings() return an empty address.
    void endpointMustBeHttp_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://updates.example.org" << true;
        QTest::newRow("http with port") << "http://127.0.0.1:8080" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("garbage") << "not a url" << false;
    }
    void endpointMustBeHttp() {
        QFETCH(QString, endpoint);
        QFETCH(bool, accepted);
        GlobalSettings::Instance()->SetValue("update_endpoint", endpoint);
        QCOMPARE(!UpdateCheck::EndpointFromSettings().isEmpty(), accepted);
        if (!accepted) {
            RecordingCheck check;
            // With no usable endpoint, Finished is emitted inside CheckForUpdateNow(), so the spy
            // has to exist first. The count is read without running the event loop.
            QSignalSpy finished(&check, &UpdateCheck::Finished);
            check.CheckForUpdateNow();
            QCOMPARE(finished.size(), 1);
            QCOMPARE(check.shown, QStringList("failure"));
        }
    }

    void addresses() {
        // The base address ends in a slash, and the result must still have just one before the
        // path.
        QCOMPARE(UpdateCheck::RequestUrl(QUrl("https://h.example/")).toString(),
                 QString("https://h.example/update/jxv.php?VERSION=5986"));
        QCOMPARE(UpdateCheck::DownloadPage("en_us").toString(),
                 QString("https://www.tolvane.com/get-pardeel/?-update&w&ver=5986"));
        QCOMPARE(UpdateCheck::WhatsNewPage("ru_ru").toString(),
                 QString("https://www.tolvane.ru/what-is-new-in-pardeel-5/"));
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
