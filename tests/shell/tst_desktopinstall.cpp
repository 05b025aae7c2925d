// The install of the desktop integration: `cmake --install` into a private prefix, the files it
// lays down, the desktop entry checked by the desktop's own validator, and the program made the
// default for PDF files through xdg-mime with the prefix as the only data folder.
#include <sys/stat.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exit code starts as -1, so a result that was never filled in cannot pass for success.
struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects both output streams. Arguments go as a list without a
// shell, so paths with blanks need no quoting.
Result Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Result result;
    // Covers a program that did not start as well as one that ran over ten minutes: both give -1
    // with empty output.
    if (!process.waitForFinished(600000))
        return result;
    // A crashed process has no meaningful exit code, so it is mapped to -1 as well.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A file that cannot be opened reads as empty, so the tests notice it when the first expected line
// is not found.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// initTestCase() makes one install that the other slots only read, so they do not depend on each
// other. If it fails, Qt Test does not run them.
class TestDesktopInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void desktopEntry();
    void validates();
    void defaultForPdf();

private:
    // Holds the prefix and the private home and configuration folders of defaultForPdf(); the
    // folder is removed with all of them when the test object goes.
    QTemporaryDir m_dir;
    QString m_prefix;
};

void TestDesktopInstall::initTestCase() {
    m_prefix = m_dir.filePath(QStringLiteral("prefix"));
    // Both names in capitals are string literals supplied by the build. The prefix given here
    // replaces the configured one, so the install stays inside the temporary folder.
    const Result install = Run(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(PARDEEL_BINARY_DIR),
                                                               QStringLiteral("--prefix"), m_prefix});
    QVERIFY2(install.exitCode == 0, install.err.constData());
}

void TestDesktopInstall::installedFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("program") << "bin/pardeel" << true;
    QTest::newRow("thumbnailer") << "bin/pardeel-thumbnailer" << true;
    QTest::newRow("desktop entry") << "share/applications/pardeel.desktop" << false;
    QTest::newRow("thumbnailer entry") << "share/thumbnailers/pardeel.thumbnailer" << false;
    QTest::newRow("service menu: open") << "share/kio/servicemenus/pardeel-open.desktop" << false;
    QTest::newRow("service menu: combine") << "share/kio/servicemenus/pardeel-combine.desktop" << false;
    QTest::newRow("icon") << "share/icons/hicolor/scalable/apps/pardeel.svg" << false;
}

void TestDesktopInstall::installedFiles() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(m_prefix + QLatin1Char('/') + path);
    QVERIFY2(info.isFile(), qPrintable(path));
    // Compared in both directions: the programs must be executable, and the data files must not
    // be.
    QCOMPARE(info.isExecutable(), executable);
    QVERIFY(info.size() > 0);
}

void TestDesktopInstall::desktopEntry() {
    const QString text = QString::fromUtf8(Read(m_prefix + QStringLiteral("/share/applications/pardeel.desktop")));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The lines are compared whole, so a type added, dropped or moved in the desktop entry needs
    // the same change here.
    QVERIFY(lines.contains(QStringLiteral("MimeType=application/pdf;application/oxps;application/vnd.ms-xpsdocument;image/tiff;")));
    QVERIFY(lines.contains(QStringLiteral("Exec=pardeel %F")));
    QVERIFY(lines.contains(QStringLiteral("Actions=open;combine;")));
    QVERIFY(lines.contains(QStringLiteral("Exec=pardeel --open %F")));
    QVERIFY(lines.contains(QStringLiteral("Exec=pardeel --combine %F")));
    // The action names are the context menu's labels without "&", with their translations.
    QVERIFY(lines.contains(QStringLiteral("Name=Open With Pardeel 5")));
    QVERIFY(lines.contains(QString::fromUtf8("Name[de]=Öffne mit Pardeel 5")));
    QVERIFY(lines.contains(QString::fromUtf8("Name[zh]=打开方式 Pardeel 5")));
    QVERIFY(lines.contains(QStringLiteral("Name=Combine Files in Pardeel 5")));
    QVERIFY(lines.contains(QStringLiteral("Name[de]=Dateien kombinieren in Pardeel 5")));
    // Counts the translated names in the entire entry, 23 in all. Adding or removing one
    // translation changes the sum, even when the lines checked above stay the same.
    QCOMPARE(text.count(QStringLiteral("Name[")), 17 + 6);
    // The "&" marks an access key in a Windows menu and would be shown as plain text here.
    QVERIFY(!text.contains(QLatin1Char('&')));
    // Paths reach the program through field codes only.
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Exec=")))
            QVERIFY2(!line.contains(QLatin1String("sh ")) && !line.contains(QLatin1Char('\'')), qPrintable(line));

    const QString service = QString::fromUtf8(Read(m_prefix + QStringLiteral("/share/kio/servicemenus/pardeel-combine.desktop")));
    QVERIFY(service.contains(QStringLiteral("Type=Service")));
    // JPEG and PNG are offered for combining only: the service menu lists them, while the MimeType
    // line checked above does not.
    QVERIFY(service.contains(QStringLiteral("image/jpeg;image/png;")));
    QVERIFY(service.contains(QStringLiteral("Exec=pardeel --combine %F")));
}

void TestDesktopInstall::validates() {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    const Result result = Run(validator, {m_prefix + QStringLiteral("/share/applications/pardeel.desktop")});
    // Any output counts as a failure, so a mere warning from the validator fails the test even
    // with exit code 0.
    QVERIFY2(result.exitCode == 0 && result.out.isEmpty() && result.err.isEmpty(),
             (result.out + result.err).constData());
}

// Makes the program the default for PDF and asks for the default again, both through xdg-mime. The
// two calls must share one environment, or the query would look in other folders than those the
// setting was written to.
void TestDesktopInstall::defaultForPdf() {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        QSKIP("xdg-mime (xdg-utils) is not installed");
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    // A private set of defaults: the prefix is the only data folder and the configuration
    // folders are empty, so another viewer installed (or made the default) on the machine does
    // not answer the query. The installed program is on PATH, since xdg-mime passes over a
    // default whose program it cannot find.
    const QString configDirs = m_dir.filePath(QStringLiteral("xdg-config-dirs"));
    QVERIFY(QDir().mkpath(configDirs));
    // Starts out empty instead of copying the system's environment, so the variables of the
    // running desktop session do not reach xdg-mime; only those set below do.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), m_prefix + QStringLiteral("/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configDirs);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // Lets xdg-mime find the installed pardeel.desktop under share/applications of the prefix.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_prefix + QStringLiteral("/share"));
    const Result set = Run(xdgMime, {QStringLiteral("default"), QStringLiteral("pardeel.desktop"),
                                     QStringLiteral("application/pdf")}, env);
    QVERIFY2(set.exitCode == 0, set.err.constData());
    const Result query = Run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")}, env);
    QVERIFY2(query.exitCode == 0, query.err.constData());
    // The answer comes with a line end, which trimmed() removes before the comparison.
    QCOMPARE(query.out.trimmed(), QByteArray("pardeel.desktop"));
}

QTEST_GUILESS_MAIN(TestDesktopInstall)
#include "tst_desktopinstall.moc"
