#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/system/paths.h"
#include "platform/system/tempfolder.h"
#include "platform/system/username.h"

namespace {

struct stat Lstat(const QString& path) {
    struct stat st = {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

bool IsPrivateDir(const QString& path) {
    const struct stat st = Lstat(path);
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

class TestPlatformSystem : public QObject {
    Q_OBJECT
private:
    QTemporaryDir tmp_;

private slots:
    void initTestCase() {
        // The private temporary folder is made below TMPDIR; point it at a folder of the test,
        // and plant a link where the folder would go, as another user could in a shared /tmp.
        QVERIFY(tmp_.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(QDir(tmp_.path()).mkdir(QStringLiteral("elsewhere")));
        const QString planted = tmp_.filePath(QStringLiteral("pardeel-%1").arg(getuid()));
        QVERIFY(QFile::link(tmp_.filePath(QStringLiteral("elsewhere")), planted));
    }

    void userName() {
        const struct passwd* pw = getpwuid(getuid());
        QVERIFY(pw);
        QCOMPARE(GetWindowsUserName(), QString::fromLocal8Bit(pw->pw_name));
        QVERIFY(!GetWindowsUserName().isEmpty());
    }

    void ensurePrivateFolder() {
        QTemporaryDir dir;
        // Created fresh with mode 0700.
        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        QVERIFY(EnsurePrivateFolder(fresh));
        QVERIFY(IsPrivateDir(fresh));
        QVERIFY(EnsurePrivateFolder(fresh));
        // An own folder that others could enter is tightened.
        const QString open = dir.filePath(QStringLiteral("open"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("open")));
        chmod(QFile::encodeName(open).constData(), 0777);
        QVERIFY(EnsurePrivateFolder(open));
        QVERIFY(IsPrivateDir(open));
        // A link, even to a private folder of ours, is not used.
        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(fresh, link));
        QVERIFY(!EnsurePrivateFolder(link));
        // Nor is a plain file, nor a folder in a missing parent.
        const QString file = dir.filePath(QStringLiteral("file"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(!EnsurePrivateFolder(file));
        QVERIFY(!EnsurePrivateFolder(dir.filePath(QStringLiteral("no/such"))));
        QVERIFY(!EnsurePrivateFolder(QString()));
        // A folder of another user is refused (the test can only set that up as root).
        if (geteuid() == 0) {
            const QString foreign = dir.filePath(QStringLiteral("foreign"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("foreign")));
            chmod(QFile::encodeName(foreign).constData(), 0700);
            QCOMPARE(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
            QVERIFY(!EnsurePrivateFolder(foreign));
        }
    }

    void tempFolderAvoidsPlantedLink() {
        const QString folder = PrivateTempFolder();
        QVERIFY(!folder.isEmpty());
        const QString planted = tmp_.filePath(QStringLiteral("pardeel-%1").arg(getuid()));
        QVERIFY(folder != planted);
        QVERIFY(folder.startsWith(planted + QLatin1Char('-')));
        QVERIFY(IsPrivateDir(folder));
        QCOMPARE(PrivateTempFolder(), folder);
        QCOMPARE(PrivateTempFilePath(QStringLiteral("jxv_selected_files.bin")),
                 folder + QStringLiteral("/jxv_selected_files.bin"));
        QVERIFY(QDir(tmp_.filePath(QStringLiteral("elsewhere"))).isEmpty());
        // Without a runtime folder the sockets go to the private temporary folder.
        QCOMPARE(PrivateRuntimeFolder(), folder);
    }

    void paths() {
        QCOMPARE(ToDisplayPath(QStringLiteral("/home/u/a b/c.pdf")), QStringLiteral("/home/u/a b/c.pdf"));
        QCOMPARE(FromDisplayPath(QStringLiteral("/home/u/c.pdf")), QStringLiteral("/home/u/c.pdf"));
        // A backslash is an ordinary character of a file name here, never a separator.
        QCOMPARE(ToDisplayPath(QStringLiteral("/tmp/a\\b.pdf")), QStringLiteral("/tmp/a\\b.pdf"));
        QCOMPARE(FromDisplayPath(QStringLiteral("/tmp/a\\b.pdf")), QStringLiteral("/tmp/a\\b.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformSystem)
#include "tst_platform_system.moc"
