/*
 * Exercises the file helpers on real files: taking names from paths, finding unused names,
 * locating user folders, copying the start of a document, and removing files. Most tests work in a
 * QTemporaryDir, which deletes its contents when the test returns. The copy made by
 * SaveDocumentRevision lands in the private temporary folder instead, so that test removes it
 * itself. Tests that depend on existing files create them first, mostly through Touch().
 */
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/util/files.h"
#include "platform/system/tempfolder.h"

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void fileNameFromPath_data();
    void fileNameFromPath();
    void makeUniqueFilePath_data();
    void makeUniqueFilePath();
    void userFoldersAreCreated();
    void documentsFolderExistsOrIsHome();
    void saveDocumentRevision_data();
    void saveDocumentRevision();
    void saveDocumentRevisionFailures();
    void fileExistsAndRemove();

private:
    // Leaves an empty file behind, closed by the QFile destructor. A failed QVERIFY here returns
    // only from this helper; the calling test carries on, though it is marked as failed.
    static void Touch(const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
};

// Slash and backslash both separate, and the last one of either kind decides:
// "/mnt/share\docs\a.pdf" gives "a.pdf". A path that ends in a separator has an empty name.
void TestFiles::fileNameFromPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("slashes") << "/home/ann/report.pdf"
                             << "report.pdf";
    QTest::newRow("backslashes") << "C:\\Users\\ann\\report.pdf"
                                 << "report.pdf";
    QTest::newRow("backslash after slash") << "/mnt/share\\docs\\a.pdf"
                                           << "a.pdf";
    QTest::newRow("slash after backslash") << "C:\\Users/ann/b.pdf"
                                           << "b.pdf";
    QTest::newRow("bare name") << "c.pdf"
                               << "c.pdf";
    QTest::newRow("trailing separator") << "/home/ann/"
                                        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFiles::fileNameFromPath() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FileNameFromPath(path), name);
}

// A name is taken if either the plain file or its "_1" variant exists with the same suffix. In the
// last row page.png blocks "page", page (1).png blocks "page (1)" and page (2)_1.png blocks "page
// (2)", which leaves "page (3)".
void TestFiles::makeUniqueFilePath_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << "page";
    QTest::newRow("other suffix does not count") << QStringList{"page.jpg"} << "page";
    QTest::newRow("base taken") << QStringList{"page.png"} << "page (1)";
    QTest::newRow("numbered first file taken") << QStringList{"page_1.png"} << "page (1)";
    QTest::newRow("several taken") << QStringList{"page.png", "page (1).png", "page (2)_1.png"} << "page (3)";
}

void TestFiles::makeUniqueFilePath() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : existing)
        Touch(dir.filePath(name));
    // The suffix takes part in the search but is not in the result; the caller has to append it.
    QCOMPARE(MakeUniqueFilePath(dir.filePath(QStringLiteral("page")), QStringLiteral(".png")),
             dir.filePath(expected));
}

void TestFiles::userFoldersAreCreated() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Removed first, so that the isDir() checks below prove the calls themselves create the
    // folders.
    QDir(data + QStringLiteral("/Pardeel")).removeRecursively();

    const QString stamps = StampsFolder();
    // The path ends in a slash, so a file name can be appended directly.
    QCOMPARE(stamps, data + QStringLiteral("/Pardeel/stamps/"));
    QVERIFY(QFileInfo(stamps).isDir());
    const QString initials = InitialsFolder();
    QCOMPARE(initials, data + QStringLiteral("/Pardeel/initials/"));
    QVERIFY(QFileInfo(initials).isDir());
    // A second call finds the folders in place.
    QCOMPARE(StampsFolder(), stamps);
}

// Export and save dialogs suggest files in this folder: it is the home folder until the
// documents folder is made.
void TestFiles::documentsFolderExistsOrIsHome() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    // qgetenv() returns an empty array both for an unset and for an empty variable, so this is
    // needed to restore the right state.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // On Linux, QStandardPaths looks for the documents folder through the user's configuration and
    // home folders, so both are pointed at the temporary one.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    const QString without = DocumentsFolder();
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    const QString with = DocumentsFolder();
    // The environment is restored before the results are compared, because a failing QCOMPARE
    // returns at once and would leave later tests with the temporary home.
    qputenv("HOME", oldHome);
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(without, home.path());
    QCOMPARE(with, home.path() + QStringLiteral("/Documents"));
}

// The length counts bytes from the start of the file. More than the file holds copies all 10000
// bytes, and 0 gives an empty copy rather than a failure.
void TestFiles::saveDocumentRevision_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("copied");

    QTest::newRow("prefix") << 5000 << 5000;
    QTest::newRow("exact piece size") << 4096 << 4096;
    QTest::newRow("whole file") << 10000 << 10000;
    QTest::newRow("beyond the end copies the whole file") << 1000000000 << 10000;
    QTest::newRow("nothing") << 0 << 0;
}

void TestFiles::saveDocumentRevision() {
    QFETCH(int, length);
    QFETCH(int, copied);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray content;
    // The alphabet repeats every 26 bytes, and 4096 is not a multiple of 26, so a 4096-byte piece
    // that was skipped or written twice would change the content.
    for (int i = 0; i < 10000; ++i)
        content.append(char('a' + i % 26));
    // A name of its own: the private temporary folder is shared by every run of this user.
    const QString stem = QStringLiteral("signed.") + QFileInfo(dir.path()).fileName();
    const QString source = dir.filePath(stem + QStringLiteral(".pdf"));
    {
        // The inner block closes the file, so its bytes are on disk before the copy is made.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    const QString target = SaveDocumentRevision(source, length, 2);
    QCOMPARE(target, PrivateTempFolder() + QLatin1Char('/') + stem + QStringLiteral("-Reviewed-2.pdf"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), content.left(copied));
    // Windows refuses to delete an open file, so the copy is closed before it is removed.
    saved.close();
    QVERIFY(QFile::remove(target));
}

// Failure is reported as an empty path, both for a missing source and for a negative length.
void TestFiles::saveDocumentRevisionFailures() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(SaveDocumentRevision(dir.filePath(QStringLiteral("missing.pdf")), 100, 1), QString());
    const QString source = dir.filePath(QStringLiteral("a.pdf"));
    Touch(source);
    QCOMPARE(SaveDocumentRevision(source, -1, 1), QString());
}

void TestFiles::fileExistsAndRemove() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    QVERIFY(!FileExists(path));
    // Removing a file that does not exist counts as failure.
    QVERIFY(!RemoveFile(path));
    Touch(path);
    QVERIFY(FileExists(path));
    QVERIFY(RemoveFile(path));
    QVERIFY(!FileExists(path));
}

// Nothing here needs a window, so the tests run without a GUI application or a display.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
