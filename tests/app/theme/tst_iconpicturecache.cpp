#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "app/theme/deferredicon.h"
#include "app/theme/iconmakers.h"
#include "app/theme/iconpicturecache.h"

using namespace ThemeManagerUtils;

Q_DECLARE_METATYPE(QIcon::Mode)
Q_DECLARE_METATYPE(QIcon::State)

namespace {

struct IconFile {
    QString path;
    QIcon::Mode mode;
    QIcon::State state;
};
using IconFiles = QList<IconFile>;

// The files of a tool button's icon as the action makers add them.
IconFiles ActionFiles(const QString& name, const QString& active, bool dark) {
    IconFiles files{{":/toolbar/icons/disabled/" + name + ".svg", QIcon::Disabled, QIcon::Off}};
    if (!active.isEmpty()) {
        files.append({":/toolbar/icons/normal/" + active + ".svg", QIcon::Active, QIcon::Off});
        files.append({":/toolbar/icons/normal/" + active + ".svg", QIcon::Normal, QIcon::On});
    }
    files.append({QString(":/toolbar/icons/") + (dark ? "dark/" : "normal/") + name + ".svg", QIcon::Normal,
                  QIcon::Off});
    return files;
}

// A fresh deferred icon of the files: nothing drawn or parsed yet.
QIcon Deferred(const IconFiles& files) {
    QIcon icon;
    for (const IconFile& file : files)
        AddIconFileDeferred(icon, file.path, QSize(), file.mode, file.state);
    return icon;
}

// The icon QIcon's own engine makes of the files.
QIcon Plain(const IconFiles& files) {
    QIcon icon;
    for (const IconFile& file : files)
        icon.addFile(file.path, QSize(), file.mode, file.state);
    return icon;
}

// The icon's picture asked for at the size, and painted into a square of that width on an image
// of pixel ratio 2.
QList<QImage> Drawn(const QIcon& icon, const QSize& size, QIcon::Mode mode, QIcon::State state) {
    QImage painted(2 * size.width() + 4, 2 * size.width() + 4, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        icon.paint(&painter, QRect(1, 1, size.width(), size.width()), Qt::AlignCenter, mode, state);
    }
    return {icon.pixmap(size, mode, state).toImage(), painted};
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray Square(const char* colour) {
    return QByteArray(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
               "<rect width=\"16\" height=\"16\" fill=\"") +
           colour + "\"/></svg>";
}

}  // namespace

Q_DECLARE_METATYPE(IconFiles)

namespace {

QString ProgramFile() {
    return IconPictureCache::Program()->FilePath();
}

// Starts as a new run would: the program's pictures forgotten, its file read again.
IconPictureCache* NewRun() {
    IconPictureCache::ForgetProgram();
    return IconPictureCache::Program();
}

}  // namespace

class TestIconPictureCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        EnsureIconResources();
        QVERIFY(IconPictureCache::Program());
        QVERIFY(!ProgramFile().isEmpty());
    }
    void init() {
        IconPictureCache::ForgetProgram();
        QFile::remove(ProgramFile());
    }

    // A picture taken from the file written by an earlier run is the one drawn without it, for
    // files of every mode, the style's pictures of modes without a file of their own, and sizes
    // of another aspect than the files'.
    void keptPicturesAreAsDrawn_data() {
        QTest::addColumn<IconFiles>("files");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QIcon::Mode>("mode");
        QTest::addColumn<QIcon::State>("state");
        const std::pair<const char*, IconFiles> icons[] = {
            {"zoom-in", ActionFiles("zoom-in", QString(), false)},
            {"cloud dark", ActionFiles("draw-comment-cloud", "draw-comment-cloud-color", true)},
            {"tab pages", {{":/tab/tab/normal/pages.svg", QIcon::Normal, QIcon::Off}}}};
        const std::pair<const char*, QIcon::Mode> modes[] = {{"normal", QIcon::Normal},
                                                             {"disabled", QIcon::Disabled},
                                                             {"active", QIcon::Active},
                                                             {"selected", QIcon::Selected}};
        for (const auto& [name, files] : icons)
            for (const QSize& size : {QSize(16, 16), QSize(48, 36)})
                for (const auto& [modeName, mode] : modes)
                    for (const QIcon::State state : {QIcon::Off, QIcon::On})
                        QTest::addRow("%s %dx%d %s %s", name, size.width(), size.height(), modeName,
                                      state == QIcon::On ? "on" : "off")
                            << files << size << mode << state;
    }
    void keptPicturesAreAsDrawn() {
        QFETCH(IconFiles, files);
        QFETCH(QSize, size);
        QFETCH(QIcon::Mode, mode);
        QFETCH(QIcon::State, state);
        const QList<QImage> plain = Drawn(Plain(files), size, mode, state);
        QVERIFY(!plain.first().isNull());
        QCOMPARE(Drawn(Deferred(files), size, mode, state), plain);
        QVERIFY(IconPictureCache::Program()->Write());
        IconPictureCache* cache = NewRun();
        QCOMPARE(Drawn(Deferred(files), size, mode, state), plain);
        // Every picture came from the file (the one asked for, and the ones painted at twice the
        // size): none was drawn anew.
        QVERIFY(cache->Found() >= 2);
        QVERIFY(!cache->Unwritten());
    }

    // A damaged or outdated file costs its pictures, never a wrong one or a crash; the next write
    // replaces it with a sound one.
    void damagedFilesAreMisses_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("found");
        for (const char* whole : {"missing", "empty", "truncated", "header only", "bytes added",
                                  "other format", "other build", "more records", "record size", "garbage"})
            QTest::newRow(whole) << QString(whole) << 0;
        for (const char* one : {"pixel changed", "key changed", "svg file changed"})
            QTest::newRow(one) << QString(one) << 2;
    }
    void damagedFilesAreMisses() {
        QFETCH(QString, damage);
        QFETCH(int, found);
        QTemporaryDir dir;
        const QString square = dir.filePath("square.svg");
        WriteFile(square, Square("#ff0000"));
        const IconFiles zoom = ActionFiles("zoom-in", QString(), false);
        const IconFiles disk{{square, QIcon::Normal, QIcon::Off}};
        auto draw = [&] {
            return QList<QImage>{Deferred(zoom).pixmap(24).toImage(),
                                 Deferred(zoom).pixmap(24, QIcon::Disabled).toImage(),
                                 Deferred(disk).pixmap(16).toImage()};
        };
        draw();
        QVERIFY(IconPictureCache::Program()->Write());
        IconPictureCache::ForgetProgram();

        QFile file(ProgramFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(bytes.size() > 32 + 3 * (24 + 16 * 16 * 4));
        // The header: magic, format, count, size, build; then the first record's key length and
        // width, and its key.
        if (damage == "missing")
            QVERIFY(QFile::remove(ProgramFile()));
        else if (damage == "empty")
            bytes.clear();
        else if (damage == "truncated")
            bytes.chop(bytes.size() / 2);
        else if (damage == "header only")
            bytes.truncate(32);
        else if (damage == "bytes added")
            bytes.append("\0\0\0\0\0\0\0\0", 8);
        else if (damage == "other format")
            bytes[8] = char(bytes[8] + 1);
        else if (damage == "other build")
            bytes[24] = char(bytes[24] ^ 0x10);
        else if (damage == "more records")
            bytes[12] = char(bytes[12] + 1);
        else if (damage == "record size")
            bytes[32 + 4] = char(bytes[32 + 4] + 1);
        else if (damage == "garbage")
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919) >> 3);
        else if (damage == "pixel changed")
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
        else if (damage == "key changed")
            bytes[32 + 24 + 40] = char(bytes[32 + 24 + 40] ^ 0x01);
        else if (damage == "svg file changed")
            WriteFile(square, Square("#0000ff"));
        if (damage != "missing")
            WriteFile(ProgramFile(), bytes);

        const QList<QImage> expected = {Plain(zoom).pixmap(24).toImage(),
                                        Plain(zoom).pixmap(24, QIcon::Disabled).toImage(),
                                        QIcon(square).pixmap(16).toImage()};
        IconPictureCache* cache = IconPictureCache::Program();
        QCOMPARE(draw(), expected);
        QCOMPARE(cache->Found(), found);
        QVERIFY(cache->Write());
        cache = NewRun();
        QCOMPARE(draw(), expected);
        QCOMPARE(cache->Found(), 3);
    }

    // Pictures of files with text or images depend on more than the file's bytes: drawn each time.
    void picturesOfTextAreNotKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath("text.svg");
        WriteFile(path,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                  "<text x=\"1\" y=\"12\" font-size=\"12\">A</text></svg>");
        const IconFiles files{{path, QIcon::Normal, QIcon::Off}};
        const QImage plain = Plain(files).pixmap(16).toImage();
        QCOMPARE(Deferred(files).pixmap(16).toImage(), plain);
        QVERIFY(IconPictureCache::Program()->Write());
        IconPictureCache* cache = NewRun();
        QCOMPARE(Deferred(files).pixmap(16).toImage(), plain);
        QCOMPARE(cache->Found(), 0);
        QVERIFY(!IconPictureCache::DrawnFromBytesAlone("<svg><svg:image href=\"a.png\"/></svg>"));
        QVERIFY(IconPictureCache::DrawnFromBytesAlone(Square("#000000")));
    }

    // The file holds at most its bound, the pictures of the last run first; a picture no run
    // used for kMaxAge writes is left out.
    void fileIsBounded() {
        QTemporaryDir dir;
        const QString path = dir.filePath("pictures");
        auto key = [](int i) {
            return IconPictureCache::Key(QString(":/p%1.svg").arg(i), 1, QSize(512, 512), QIcon::Normal,
                                         QIcon::Off, 1.0);
        };
        auto picture = [](int i) {
            QImage image(IconPictureCache::kMaxSide, IconPictureCache::kMaxSide,
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(qRgba(i, 0, 0, 255));
            return image;
        };
        const int count = int(IconPictureCache::kMaxFileBytes /
                              (4 * IconPictureCache::kMaxSide * IconPictureCache::kMaxSide)) +
                          2;
        {
            IconPictureCache cache(path);
            for (int i = 0; i < count; ++i)
                cache.Insert(key(i), picture(i));
            QVERIFY(cache.Write());
        }
        QVERIFY(QFileInfo(path).size() <= IconPictureCache::kMaxFileBytes);
        {
            IconPictureCache cache(path);
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                const QImage found = cache.Find(key(i));
                if (!found.isNull()) {
                    QCOMPARE(found, picture(i));
                    ++kept;
                }
            }
            QVERIFY(kept >= count - 3 && kept < count);
        }

        QFile::remove(path);
        {
            IconPictureCache cache(path);
            cache.Insert(key(0), picture(0));
            QVERIFY(cache.Write());
        }
        for (quint32 run = 1; run <= IconPictureCache::kMaxAge + 1; ++run) {
            {
                IconPictureCache cache(path);
                cache.Insert(key(1), picture(1));
                QVERIFY(cache.Write());
            }
            IconPictureCache cache(path);
            QCOMPARE(cache.Find(key(0)).isNull(), run > IconPictureCache::kMaxAge);
            QVERIFY(!cache.Find(key(1)).isNull());
        }
        // Pictures of other kinds or sizes are not kept.
        IconPictureCache cache(path);
        cache.Insert(key(2), picture(2).convertToFormat(QImage::Format_ARGB32));
        cache.Insert(key(3), QImage(IconPictureCache::kMaxSide + 1, 1, QImage::Format_ARGB32_Premultiplied));
        QVERIFY(cache.Find(key(2)).isNull() && cache.Find(key(3)).isNull());
    }

    // New pictures reach the program's file by themselves, a while after they were drawn.
    void programFileIsWrittenLater() {
        QVERIFY(!QFile::exists(ProgramFile()));
        QVERIFY(!Deferred(ActionFiles("zoom-out", QString(), false)).pixmap(24).isNull());
        QVERIFY(IconPictureCache::Program()->Unwritten());
        // Written to a temporary file and renamed: once there, it is whole.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ProgramFile()), 30000);
        IconPictureCache* cache = NewRun();
        QVERIFY(!Deferred(ActionFiles("zoom-out", QString(), false)).pixmap(24).isNull());
        QCOMPARE(cache->Found(), 1);
    }
};

QTEST_MAIN(TestIconPictureCache)
#include "tst_iconpicturecache.moc"
