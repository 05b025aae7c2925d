// Sending by e-mail: mailto addresses, the e-mail dialog's Send rule, and the desktop's mail
// program through a stub launcher first on PATH that records its arguments and exits with a
// chosen code.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "platform/mail/desktopmail.h"
#include "print/qemail.h"
#include "print/qemaildlg.h"
#include "tests/support/testfiles.h"

// Checks the mail code without sending anything. The first slot puts a scratch bin folder at the
// front of PATH; tests that launch a mail program have Stub write a fake xdg-email there, and
// Recorded reads back the arguments that script saved. The parsing and dialog tests need no
// launcher. PATH and the bin folder are shared by the slots, which Qt Test runs in declared order,
// so a test that changes PATH has to put it back.
class TestEmail : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mailto_data();
    void mailto();
    void refusedBeforeStarting_data();
    void refusedBeforeStarting();
    void launcherArguments();
    void exitCodes_data();
    void exitCodes();
    void missingLauncher();
    void sendRule_data();
    void sendRule();
    void noServerSaidBeforeSend();

private:
    void Stub(int exitCode);
    QStringList Recorded() const;
    ScratchFolder dir_;
    QByteArray path_;
};

void TestEmail::initTestCase() {
    // Kept without the scratch folder, so that missingLauncher can build the same search path
    // again afterwards.
    path_ = qgetenv("PATH");
    qputenv("PATH", dir_.Path("bin").toUtf8() + ":" + path_);
    QDir().mkpath(dir_.Path("bin"));
    GlobalSettings::Instance()->SetValue("use_default_email_program", true);
}

void TestEmail::Stub(int exitCode) {
    QFile script(dir_.Path("bin/xdg-email"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The quoted "$@" keeps each argument whole, so "Two words" fills one line, and printf writes
    // a leading dash unchanged. The redirection creates the args file even for a call without
    // arguments, which makes the file's existence proof that the launcher ran.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + dir_.Path("args").toUtf8() +
                 "'\nexit " + QByteArray::number(exitCode) + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A record left by an earlier test or data row would otherwise pass for a run of this stub.
    QFile::remove(dir_.Path("args"));
}

QStringList TestEmail::Recorded() const {
    QFile f(dir_.Path("args"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the last line feed. An empty argument would
    // vanish the same way, so a comparison with this list cannot show one.
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestEmail::mailto_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");
    QTest::addColumn<QString>("body");
    QTest::newRow("recipient alone") << "mailto:ann@example.org" << QStringList{"ann@example.org"} << "" << "" << ""
                                     << "";
    QTest::newRow("every field") << "mailto:ann@example.org?subject=Hi&cc=bob@example.org&bcc=cy@example.org&body=Text"
                                 << QStringList{"ann@example.org"} << "Hi" << "bob@example.org" << "cy@example.org"
                                 << "Text";
    QTest::newRow("subject after bare name") << "mailto:team?subject=Plan" << QStringList{"team"} << "Plan" << ""
                                             << "" << "";
    // %C3%A9 is the two UTF-8 bytes of one letter, so bytes must be decoded before text. The line
    // feed from %0A is kept in a body, while refusedBeforeStarting expects one in a subject to
    // stop the sending.
    QTest::newRow("percent-decoded") << "mailto:ann@example.org?subject=Caf%C3%A9%20plan&body=a%0Ab"
                                     << QStringList{"ann@example.org"} << QString::fromUtf8("Café plan") << "" << ""
                                     << "a\nb";
    QTest::newRow("several recipients") << "mailto:a@example.org,b@example.org"
                                        << QStringList{"a@example.org", "b@example.org"} << "" << "" << "" << "";
    QTest::newRow("first of a repeated field") << "mailto:a@example.org?subject=one&subject=two"
                                               << QStringList{"a@example.org"} << "one" << "" << "" << "";
}

void TestEmail::mailto() {
    QFETCH(QString, url);
    QFETCH(QStringList, to);
    QFETCH(QString, subject);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);
    QFETCH(QString, body);
    QEmail mail;
    mail.ParseMailtoUrl(url);
    QCOMPARE(mail.to, to);
    QCOMPARE(mail.subject, subject);
    QCOMPARE(mail.cc, cc);
    QCOMPARE(mail.bcc, bcc);
    QCOMPARE(mail.body, body);
}

void TestEmail::refusedBeforeStarting_data() {
    QTest::addColumn<QString>("url");
    // With its leading dashes the launcher would take this recipient for an option.
    QTest::newRow("option as recipient") << "mailto:--utf8?subject=x";
    // Decoded, %0A would end the subject and start a Bcc line of its own.
    QTest::newRow("line feed in subject") << "mailto:a@example.org?subject=a%0ABcc:%20evil@example.org";
    QTest::newRow("carriage return in recipient") << "mailto:a%0D@example.org?subject=x";
    QTest::newRow("option as copy") << "mailto:a@example.org?cc=-x";
}

void TestEmail::refusedBeforeStarting() {
    QFETCH(QString, url);
    // The stub would report success, so a false result can only come from the checks made before
    // the launch; the absent args file confirms that nothing was started.
    Stub(0);
    QEmail mail;
    mail.ParseMailtoUrl(url);
    QVERIFY(!mail.SendViaDesktopMail());
    QVERIFY(!mail.errorText.isEmpty());
    QVERIFY(!QFile::exists(dir_.Path("args")));
}

void TestEmail::launcherArguments() {
    Stub(0);
    const QString file = dir_.Path(QString::fromUtf8("Plan für alle.pdf"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    QEmail mail;
    mail.ParseMailtoUrl("mailto:ann@example.org,bob@example.org?cc=cy@example.org&body=Two%20words");
    QVERIFY(mail.SendDocument(file));
    // The address gives no subject, so the file name without ".pdf" serves as one. The comparison
    // is exact in order too: options first, then each recipient as an argument of its own.
    QCOMPARE(Recorded(), (QStringList{"--subject", QString::fromUtf8("Plan für alle"), "--body", "Two words", "--cc",
                                      "cy@example.org", "--attach", file, "ann@example.org", "bob@example.org"}));
}

void TestEmail::exitCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("sent");
    QTest::newRow("0") << 0 << true;
    for (int code = 1; code <= 5; ++code)
        QTest::newRow(qPrintable(QString::number(code))) << code << false;
}

void TestEmail::exitCodes() {
    QFETCH(int, code);
    QFETCH(bool, sent);
    Stub(code);
    QEmail mail;
    mail.to = QStringList{"ann@example.org"};
    QCOMPARE(mail.SendViaDesktopMail(), sent);
    // The error text must be empty exactly when the mail counts as sent: code 0 leaves none, codes
    // 1 to 5 each set one.
    QCOMPARE(mail.errorText.isEmpty(), sent);
}

void TestEmail::missingLauncher() {
    QFile::remove(dir_.Path("bin/xdg-email"));
    // Only the emptied scratch folder is searched now, so an xdg-email installed on the machine
    // cannot be found instead.
    qputenv("PATH", dir_.Path("bin").toUtf8());
    QEmail mail;
    mail.to = QStringList{"ann@example.org"};
    QVERIFY(!mail.SendViaDesktopMail());
    QVERIFY(mail.errorText.contains("xdg-email was not found"));
    qputenv("PATH", dir_.Path("bin").toUtf8() + ":" + path_);
}

// Together the rows fix the rule at three characters or more with an @ that is not the first;
// "ab@" passes, so nothing is required after the @.
void TestEmail::sendRule_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("sendable");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two characters") << "a@" << false;
    QTest::newRow("@ first") << "@ab" << false;
    QTest::newRow("no @") << "abc" << false;
    QTest::newRow("shortest") << "a@b" << true;
    QTest::newRow("@ last") << "ab@" << true;
    QTest::newRow("address") << "ann@example.org" << true;
}

void TestEmail::sendRule() {
    QFETCH(QString, to);
    QFETCH(bool, sendable);
    QCOMPARE(QEmailDlg::IsSendable(to), sendable);
    // Typing the recipient switches Send as the rule says.
    QEmailDlg dialog;
    auto* line = dialog.findChild<QLineEdit*>("le_to");
    QPushButton* send = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Send")
            send = b;
    QVERIFY(line && send);
    line->clear();
    // Send is switched on first so that switching it off is a real change. In the "empty" row no
    // key follows the Delete, and the deletion alone has to disable the button.
    QTest::keyClicks(line, "x@y");
    QVERIFY(send->isEnabled());
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, to);
    QCOMPARE(send->isEnabled(), sendable);
}

// Without a mail server the dialog says so when it opens and offers no Send, so a message that
// cannot go never closes the dialog with what was typed; a server set offers Send again.
void TestEmail::noServerSaidBeforeSend() {
    QEmailDlg dialog;
    dialog.SetServerMissing(true);
    auto* notice = dialog.findChild<QLabel*>("lb_notice");
    auto* line = dialog.findChild<QLineEdit*>("le_to");
    QPushButton* send = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Send")
            send = b;
    QVERIFY(notice && line && send);
    // The dialog is never shown, so isVisible() would be false for every child; isHidden() tells
    // whether the label itself was hidden.
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->text(), QString("No mail server is set in the e-mail settings."));
    line->clear();
    // This address satisfies the Send rule, so only the missing server can keep the button
    // disabled.
    QTest::keyClicks(line, "ann@example.org");
    QVERIFY(!send->isEnabled());
    dialog.SetServerMissing(false);
    QVERIFY(notice->isHidden());
    // Nothing is typed again: the address still in the field must count as soon as a server is
    // set.
    QVERIFY(send->isEnabled());
}

QTEST_MAIN(TestEmail)
#include "tst_email.moc"
