// Links and Launch actions against a stub desktop opener that records its arguments.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "tabs/linkopener.h"
#include "tests/support/openerstub.h"

class TestLinkOpener : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A stub xdg-open first on PATH writes each call's arguments to a file.
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile stub(bin + QStringLiteral("/xdg-open"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The script appends one line per argument, so an address split in two would show up as
        // two lines. arg() fills in the record path at %1 and leaves printf's %s alone.
        stub.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                       .arg(RecordPath())
                       .toUtf8());
        stub.close();
        // Without the execute permission the PATH search would pass over the stub and could reach
        // the desktop's real opener.
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Put in front of the old PATH, so the stub is found first while the shell tools stay
        // reachable.
        qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
        // A stored "do not ask again" would silence the question and upset the counts below, so
        // the tests begin without that key.
        GlobalSettings::Instance()->Remove(QStringLiteral("Show_warning_when_opening_links"));
    }

    // Enum values travel as int, a type Qt Test can store without further registration. DIR stands
    // for the temporary folder, whose name is known only at run time; links() fills it in. An
    // empty `opened` means that the stub must not be called.
    void links_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<int>("questions");
        using O = LinkOpener::Outcome;
        using A = LinkOpener::Answer;
        // The space in the address has to reach the opener as %20.
        QTest::newRow("https yes") << "https://example.org/a b" << false << int(A::Yes) << int(O::Opened)
                                   << "https://example.org/a%20b" << 1;
        QTest::newRow("http no") << "http://example.org/" << false << int(A::No) << int(O::Declined) << "" << 1;
        QTest::newRow("mailto") << "mailto:someone@example.org" << false << int(A::Yes) << int(O::Opened)
                                << "mailto:someone@example.org" << 1;
        // The refused rows answer Yes and expect 0 questions, so the refusal comes from the
        // address or the file and not from the user.
        QTest::newRow("javascript refused") << "javascript:alert(1)" << false << int(A::Yes) << int(O::Refused)
                                            << "" << 0;
        QTest::newRow("smb refused") << "smb://host/share" << false << int(A::Yes) << int(O::Refused) << "" << 0;
        QTest::newRow("option-like refused") << "--help" << false << int(A::Yes) << int(O::Refused) << "" << 0;
        QTest::newRow("empty") << "" << false << int(A::Yes) << int(O::Empty) << "" << 0;
        QTest::newRow("launch beside document") << "notes.txt" << true << int(A::Yes) << int(O::Opened)
                                                << "DIR/docs/notes.txt" << 1;
        QTest::newRow("launch declined") << "notes.txt" << true << int(A::No) << int(O::Declined) << "" << 1;
        // This file gets no execute permission from the test, so its name has to be enough for the
        // refusal.
        QTest::newRow("launch script refused") << "run.sh" << true << int(A::Yes) << int(O::Refused) << "" << 0;
        QTest::newRow("launch executable refused") << "tool" << true << int(A::Yes) << int(O::Refused) << "" << 0;
        QTest::newRow("launch desktop entry refused") << "x.desktop" << true << int(A::Yes) << int(O::Refused)
                                                      << "" << 0;
        // The row is not flagged as a file, yet a file address must lead to a question and arrive
        // at the opener as a plain path.
        QTest::newRow("file url asks with path") << "file://DIR/docs/notes.txt" << false << int(A::Yes)
                                                 << int(O::Opened) << "DIR/docs/notes.txt" << 1;
    }
    void links() {
        QFETCH(QString, url);
        QFETCH(bool, isFile);
        QFETCH(int, answer);
        QFETCH(int, outcome);
        QFETCH(QString, opened);
        QFETCH(int, questions);
        const QString docs = dir_.filePath(QStringLiteral("docs"));
        QDir().mkpath(docs);
        for (const char* name : {"notes.txt", "run.sh", "tool", "x.desktop"}) {
            QFile file(docs + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The literal is split because a hex escape takes in as many hex digits as follow:
            // written as one piece, the E of ELF would be read as part of the number.
            file.write(QByteArray(name) == "tool" ? "\x7f" "ELF" : "text");
        }
        QFile::setPermissions(docs + QStringLiteral("/tool"), QFile::ReadOwner | QFile::ExeOwner);
        // The stub only appends, so lines from the row before would otherwise count as this row's.
        QFile::remove(RecordPath());
        url.replace(QStringLiteral("DIR"), dir_.path());
        opened.replace(QStringLiteral("DIR"), dir_.path());

        QWidget parent;
        LinkOpener opener(&parent);
        opener.SetDocumentPath(docs + QStringLiteral("/doc.pdf"));
        int asked = 0;
        QString question;
        opener.SetAsker([&](const QString& text, bool) {
            ++asked;
            question = text;
            return LinkOpener::Answer(answer);
        });
        // The text is dropped here; messages to the user are checked in
        // openerSaysWhenNoProgramIsSet().
        opener.SetNotifier([](const QString&) {});
        QCOMPARE(int(opener.OpenURL(url, isFile)), outcome);
        QCOMPARE(asked, questions);
        // The question has to show the full resolved path, not the bare name from the document, so
        // that the user sees which file is meant.
        if (isFile && questions)
            QVERIFY(question.endsWith(docs + QStringLiteral("/notes.txt")));
        // The stub runs as a separate process and writes its record some time after OpenURL()
        // returns, so the record is polled. When nothing is expected the check passes at once,
        // hence the pause and the second look below.
        QTRY_COMPARE_WITH_TIMEOUT(Recorded(), opened.isEmpty() ? QStringList() : QStringList{opened}, 60000);
        // Give a stray call time to show up before the next row.
        QTest::qWait(opened.isEmpty() ? 200 : 0);
        QCOMPARE(Recorded(), opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    void dontAskAgainCoversWebLinksOnly() {
        QWidget parent;
        LinkOpener opener(&parent);
        opener.SetDocumentPath(dir_.filePath(QStringLiteral("docs/doc.pdf")));
        int asked = 0;
        // `offer` says whether the question includes the "do not ask again" choice. Taking it
        // wherever it is offered lets the counter show which links stay silent afterwards: the
        // first web link asks (1), the second does not (still 1), and the file asks again (2).
        opener.SetAsker([&](const QString&, bool offer) {
            ++asked;
            return offer ? LinkOpener::Answer::YesDontAskAgain : LinkOpener::Answer::Yes;
        });
        // Reports success without starting anything, so only the questions are under test.
        opener.SetLauncher([](const QString&) { return true; });
        QCOMPARE(opener.OpenURL(QStringLiteral("https://example.org/"), false), LinkOpener::Outcome::Opened);
        QCOMPARE(opener.OpenURL(QStringLiteral("https://example.org/2"), false), LinkOpener::Outcome::Opened);
        QCOMPARE(asked, 1);
        // Files still ask, and a new opener reads the stored choice.
        QCOMPARE(opener.OpenURL(QStringLiteral("notes.txt"), true), LinkOpener::Outcome::Opened);
        QCOMPARE(asked, 2);
        LinkOpener later(&parent);
        QVERIFY(!later.AsksForWebLinks());
        // The choice was stored in the global settings; left there, it would keep later tests from
        // being asked.
        GlobalSettings::Instance()->Remove(QStringLiteral("Show_warning_when_opening_links"));
    }

    // A script's address the user agreed to a moment ago opens without a second question; other
    // kinds of address are still refused.
    void addressAskedAlreadyOpensWithoutQuestion() {
        QWidget parent;
        LinkOpener opener(&parent);
        int asked = 0;
        QStringList launched;
        // The asker answers No, so a question put by mistake would show up as Declined.
        opener.SetAsker([&](const QString&, bool) {
            ++asked;
            return LinkOpener::Answer::No;
        });
        opener.SetLauncher([&](const QString& target) {
            launched << target;
            return true;
        });
        // The third argument says that the user has already agreed. With it the first address
        // opens with no question, but the unknown kind is still refused. The last call leaves it
        // out, so it asks once and is declined, which makes `asked` 1 and keeps that address out
        // of `launched`.
        QCOMPARE(opener.OpenURL(QStringLiteral("https://example.org/a"), false, true), LinkOpener::Outcome::Opened);
        QCOMPARE(opener.OpenURL(QStringLiteral("x-unknown:run"), false, true), LinkOpener::Outcome::Refused);
        QCOMPARE(opener.OpenURL(QStringLiteral("https://example.org/b"), false), LinkOpener::Outcome::Declined);
        QCOMPARE(asked, 1);
        QCOMPARE(launched, QStringList{QStringLiteral("https://example.org/a")});
    }

    // A link goes to the desktop's opener; when the opener finds no program for the address's
    // kind or the file's type the user is told so, naming it, and an opener that hands the link
    // on says nothing. The target reaches the opener as its one argument.
    void openerSaysWhenNoProgramIsSet_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("told");
        // Exit status 3 is the case in which the user must be told; 0 and 1 must stay silent. The
        // mail row exits with 3 and prints nothing, so the status alone has to be enough.
        const QByteArray none("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        // The semicolon would end a command in a shell, so its arrival in one piece shows that the
        // address is passed as an argument and not as command text.
        QTest::newRow("web link, no browser") << "https://example.org/a;b" << false << none
                                              << "https://example.org/a;b" << "\"https://example.org/a;b\"";
        QTest::newRow("mail link, no mail program") << "mailto:someone@example.org" << false << QByteArray("exit 3\n")
                                                    << "mailto:someone@example.org" << "\"mailto:someone@example.org\"";
        // For a file the message names just the file, while the opener still gets the full path.
        QTest::newRow("launched file, no program") << "notes.txt" << true << none << "DIR/docs/notes.txt"
                                                   << "\"notes.txt\"";
        QTest::newRow("handed on") << "https://example.org/" << false << QByteArray("exit 0\n")
                                   << "https://example.org/" << "";
        QTest::newRow("the application's own end") << "notes.txt" << true << QByteArray("exit 1\n")
                                                   << "DIR/docs/notes.txt" << "";
    }
    void openerSaysWhenNoProgramIsSet() {
        QFETCH(QString, url);
        QFETCH(bool, isFile);
        QFETCH(QByteArray, script);
        QFETCH(QString, target);
        QFETCH(QString, told);
        QWidget parent;
        // Declared outside the block below, so the results can be checked after the stub and the
        // opener are gone.
        QStringList messages;
        QStringList asked;
        {
            OpenerStub stub(script);
            QVERIFY(stub.IsValid());
            LinkOpener opener(&parent);
            opener.SetDocumentPath(dir_.filePath(QStringLiteral("docs/doc.pdf")));
            opener.SetAsker([](const QString&, bool) { return LinkOpener::Answer::Yes; });
            opener.SetNotifier([&](const QString& text) { messages << text; });
            // Opened means that the opener was started. Its exit status comes later and does not
            // change this result, which is why the rows ending in 1 and 3 expect Opened too.
            QCOMPARE(opener.OpenURL(url, isFile), LinkOpener::Outcome::Opened);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stub.AskedPath()), 60000);
            // The processes are children of the application object. Once none is left, the exit
            // has been handled and a message, if there is one, has been delivered; checking sooner
            // could take a late message for silence.
            QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
            asked = stub.Asked();
        }
        // replace() changes a string in place, so it works on a copy of `target`.
        QCOMPARE(asked, (QStringList{QStringLiteral("1"), QString(target).replace(QStringLiteral("DIR"), dir_.path())}));
        if (told.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QStringLiteral("No program is set to open ")) && messages[0].contains(told),
                     qPrintable(messages[0]));
        }
    }

    // An answer that comes after the tab's opener has gone reaches nobody.
    void lateAnswerAfterTheOpenerHasGone() {
        const QString go = dir_.filePath(QStringLiteral("go"));
        // The script waits until the file `go` exists and then exits with 3, the status that would
        // normally bring a message. This lets the test choose when the answer arrives.
        OpenerStub stub("while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done\nexit 3\n");
        QVERIFY(stub.IsValid());
        int told = 0;
        {
            // The block destroys the opener and its parent while the script is still waiting.
            // `told` lives outside it, so the counter can still be read afterwards.
            QWidget parent;
            LinkOpener opener(&parent);
            opener.SetAsker([](const QString&, bool) { return LinkOpener::Answer::Yes; });
            opener.SetNotifier([&](const QString&) { ++told; });
            QCOMPARE(opener.OpenURL(QStringLiteral("https://example.org/"), false), LinkOpener::Outcome::Opened);
        }
        // Creating the file lets the script finish. Its process belongs to the application and not
        // to the opener, so it can outlive the block, and its end is waited for before the counter
        // is checked.
        QFile(go).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess*>().isEmpty(), 60000);
        QCOMPARE(told, 0);
    }

    void launchPathResolution() {
        QWidget parent;
        LinkOpener opener(&parent);
        opener.SetDocumentPath(dir_.filePath(QStringLiteral("docs/doc.pdf")));
        // notes.txt was put beside the document by links() and resolves there. The second name has
        // no match in that folder and is expected to be read from the root, so "etc/hostname-none"
        // gains a leading slash.
        QCOMPARE(opener.ResolveLaunchPath(QStringLiteral("notes.txt")), dir_.filePath(QStringLiteral("docs/notes.txt")));
        QCOMPARE(opener.ResolveLaunchPath(QStringLiteral("etc/hostname-none")), QStringLiteral("/etc/hostname-none"));
    }

private:
    QString RecordPath() const { return dir_.filePath(QStringLiteral("opened.txt")); }
    // A missing record file means that the stub has not been called and gives an empty list. Each
    // line ends in a newline, so "a\n" splits into "a" and an empty piece, which is skipped.
    QStringList Recorded() const {
        QFile file(RecordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Deleted together with the test object. It holds the stub's bin folder, the docs folder and
    // the record file.
    QTemporaryDir dir_;
};

QTEST_MAIN(TestLinkOpener)
#include "tst_linkopener.moc"
