// Pictures of icon files as drawn, kept between runs in one file of the program's cache folder.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// A start draws each tool bar, tab and menu icon from its SVG file, which means parsing the file
// and rendering it. The pictures drawn are kept here by a key of everything they depend on (the
// file's path and a digest of its bytes, the size in device pixels, the mode and state asked and
// the screen's pixel ratio) and written to one file, so that a later start takes them from there.
// The file also records the build of the program and of the libraries that draw the pictures: a
// new build reads none of an older one's pictures. Every picture in the file carries a digest of
// its key and pixels, checked when it is used; a file that is missing, cut short, of another
// build or otherwise damaged, and a picture that fails its check, are misses, drawn anew.
class IconPictureCache {
public:
    // A cache kept in the file at `filePath`, read at the first Find or Insert.
    explicit IconPictureCache(const QString& filePath);
    ~IconPictureCache();
    IconPictureCache(const IconPictureCache&) = delete;
    IconPictureCache& operator=(const IconPictureCache&) = delete;

    // The program's cache, in its cache folder, on the GUI thread only (null elsewhere or before
    // there is a GUI application). A few seconds after a new picture comes in, the file is
    // written on a pool thread; pictures still unwritten when the application quits are written
    // then.
    static IconPictureCache* Program();
    // Waits for the program cache's writes and forgets it, unwritten pictures too; the next
    // Program() reads its file again.
    static void ForgetProgram();

    // The key of the picture of `path`, whose bytes have the digest `content`, at `size` in
    // device pixels for the mode and state asked, on screens of the pixel ratio `ratio`.
    static QByteArray Key(const QString& path,
                          quint64 content,
                          const QSize& size,
                          QIcon::Mode mode,
                          QIcon::State state,
                          qreal ratio);
    // The digest of the bytes of a file, or of a file of the program's resources as they are
    // stored; false when it cannot be read or is too large to keep pictures of. A resource's
    // digest is remembered for the process, as its bytes cannot change.
    static bool ContentDigest(const QString& path, quint64* digest);
    // Whether a picture of the SVG bytes depends on nothing but them: a picture with text
    // depends on the fonts installed, one with images on other files or image readers.
    static bool DrawnFromBytesAlone(const QByteArray& svg);
    // A 64-bit digest of the bytes, for keys and checks (not for secrets).
    static quint64 Digest(const void* data, qsizetype size, quint64 seed = 0);

    // The picture kept for the key, or a null image.
    QImage Find(const QByteArray& key);
    // Keeps the picture (32-bit premultiplied, at most kMaxSide pixels a side) for the key.
    void Insert(const QByteArray& key, const QImage& picture);
    // Writes the file now (the pictures used or made in this run first, then the others the file
    // had that were used recently, up to the file's bound), through a temporary file renamed
    // over it. False when it could not be written.
    bool Write();
    // Whether pictures came in since the file was last written.
    bool Unwritten() const { return unwritten_; }
    // How many pictures Find has found.
    int Found() const { return found_; }

    QString FilePath() const { return filePath_; }

    static constexpr int kMaxSide = 512;
    static constexpr qint64 kMaxFileBytes = 8 << 20;
    static constexpr int kMaxPictures = 4096;
    // Pictures not used in this many written runs are left out of the file.
    static constexpr quint32 kMaxAge = 8;

    struct Snapshot;

private:
    // A picture of the file not used yet (`offset` of its record in the file) or one used or
    // made in this run (`picture`); `age` counts the written runs that did not use it.
    struct Record {
        qsizetype offset = -1;
        QImage picture;
        quint32 age = 0;
        bool used = false;
    };

    void Load();
    Snapshot TakeSnapshot();
    static bool WriteSnapshot(const Snapshot& snapshot);

    QString filePath_;
    bool loaded_ = false;
    bool unwritten_ = false;
    int found_ = 0;
    // The file as read; pictures not yet used point into it.
    QByteArray file_;
    QHash<QByteArray, Record> records_;

    friend class IconPictureCacheScheduler;
};
