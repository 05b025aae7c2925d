// Asking the desktop which program opens a file: the answer of xdg-mime (a stand-in on PATH, so
// the test does not depend on the machine's desktop), none set, and no tool to ask.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/system/defaultapp.h"

// Runs DefaultApp::ProgramFor against a shell script named xdg-mime in a temporary bin folder that
// stands first on PATH. Each data row writes the script anew with its own output and exit status;
// the script also saves its arguments, which the test compares with the expected query. Qt Test
// calls initTestCase first, which must set PATH before a lookup, and cleanupTestCase last, which
// puts the old value back.
class TestDefaultApp : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QByteArray path_;

    // An xdg-mime that prints output and ends with status, and records its arguments.
    void FakeTool(const QByteArray& output, int status) {
        const QString tool = dir_.filePath("bin/xdg-mime");
        QDir().mkpath(dir_.filePath("bin"));
        QFile f(tool);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The shell's printf repeats its format for each argument, so the args file gets one
        // argument per line and an argument split in two would show as an extra line.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(dir_.filePath("args")) + "\"\n");
        // Without the echo the output is wholly empty, not a lone newline.
        if (!output.isEmpty())
            f.write("echo '" + output + "'\n");
        f.write("exit " + QByteArray::number(status) + "\n");
        f.close();
        // A newly written file has no execute bit, and the script cannot be started without one.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.filePath("bin")) + ":/bin:/usr/bin");
    }
    void cleanupTestCase() { qputenv("PATH", path_); }

    void answers_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::newRow("set") << QByteArray("libreoffice-calc.desktop") << 0 << int(DefaultApp::Answer::Set);
        QTest::newRow("none set") << QByteArray() << 0 << int(DefaultApp::Answer::NoneSet);
        QTest::newRow("none set, status 4") << QByteArray() << 4 << int(DefaultApp::Answer::NoneSet);
        QTest::newRow("tool fails") << QByteArray() << 1 << int(DefaultApp::Answer::Unknown);
    }
    void answers() {
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(int, answer);
        FakeTool(output, status);
        // A shell would split this name at the spaces and the semicolon.
        const QString file = dir_.filePath("table; rm -rf x.csv");
        QString desktop;
        QCOMPARE(int(DefaultApp::ProgramFor(file, &desktop)), answer);
        QCOMPARE(desktop, QString::fromLatin1(output));
        // The type is asked as one argument.
        QFile args(dir_.filePath("args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("query\ndefault\n") + DefaultApp::MimeTypeOf(file).toLatin1() + "\n");
    }

    void noToolIsUnknown() {
        QFile::remove(dir_.filePath("bin/xdg-mime"));
        // The system folders are left out too, so an installed xdg-mime cannot answer instead.
        qputenv("PATH", QFile::encodeName(dir_.filePath("bin")));
        QCOMPARE(DefaultApp::ProgramFor(dir_.filePath("a.csv")), DefaultApp::Answer::Unknown);
        qputenv("PATH", QFile::encodeName(dir_.filePath("bin")) + ":/bin:/usr/bin");
    }

    void messageSaysWhy() {
        const QString text = DefaultApp::NoProgramText(dir_.filePath("report.csv"));
        QVERIFY2(text.contains("no program is set") && text.contains("text/csv") && text.contains("report.csv"),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestDefaultApp)
#include "tst_defaultapp.moc"
