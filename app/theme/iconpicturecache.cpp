#include "app/theme/iconpicturecache.h"

#include <link.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QResource>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVector>
#include <QWaitCondition>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The file: a header, then one record per picture, each 8-byte aligned: its header, the key,
// padding, then the pixels, rows of 32-bit premultiplied ARGB without gaps, and padding. Numbers
// are in the machine's order; the environment digest tells another machine's file apart.
constexpr char kIconPictureMagic[8] = {'P', 'd', 'l', 'I', 'c', 'o', 'n', 'P'};
// Raised whenever the layout or the way the pictures are drawn changes.
constexpr quint32 kIconPictureFormat = 1;
constexpr quint32 kIconPictureMaxKeyBytes = 4096;
// Larger SVG files are drawn each time.
constexpr qint64 kIconPictureMaxSvgBytes = 4 << 20;
// How long after a new picture the program's file is written: the pictures of a start come in
// a burst, and the file is written once after it, off the first paint.
constexpr int kIconPictureWriteDelayMs = 3000;

struct IconPictureFileHeader {
    char magic[8];
    quint32 format;
    quint32 count;
    quint64 size;
    quint64 environment;
};
static_assert(sizeof(IconPictureFileHeader) == 32, "file header layout");

struct IconPictureRecordHeader {
    quint32 keyBytes;
    quint32 width;
    quint32 height;
    quint32 age;
    quint64 digest;
};
static_assert(sizeof(IconPictureRecordHeader) == 24, "record header layout");

constexpr qsizetype PadTo8(qsizetype bytes) {
    return (bytes + 7) & ~qsizetype(7);
}

qsizetype KeyOffset() {
    return qsizetype(sizeof(IconPictureRecordHeader));
}

qsizetype PixelOffset(quint32 keyBytes) {
    return KeyOffset() + PadTo8(keyBytes);
}

qsizetype RecordLength(quint32 keyBytes, quint32 width, quint32 height) {
    return PixelOffset(keyBytes) + PadTo8(qsizetype(width) * height * 4);
}

quint64 RecordDigest(const char* key, quint32 keyBytes, const char* pixels, quint32 width, quint32 height) {
    const quint64 seed = IconPictureCache::Digest(key, keyBytes, (quint64(width) << 32) | height);
    return IconPictureCache::Digest(pixels, qsizetype(width) * height * 4, seed);
}

// The file of the program or library loaded at `address`: empty for the program itself, null
// when the address is in none. Searched through the loaded segments, which is cheap; dladdr would
// search the symbol tables as well.
QByteArray LoadedFileOf(const void* address) {
    struct Search {
        quintptr address;
        bool found = false;
        QByteArray name;
    } search{quintptr(address)};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const quintptr start = quintptr(info->dlpi_addr + segment.p_vaddr);
                if (segment.p_type == PT_LOAD && search->address >= start &&
                    search->address - start < quintptr(segment.p_memsz)) {
                    search->found = true;
                    search->name = QByteArray(info->dlpi_name ? info->dlpi_name : "");
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found ? search.name : QByteArray();
}

// What the pictures depend on besides their keys: the format, the Qt release, and the build of
// the program's code and of the libraries that parse and draw the files (each file's size and
// time). Zero when one of those files cannot be told: then no file is read or written.
quint64 EnvironmentDigest() {
    static const quint64 digest = [] {
        QByteArray text =
            QByteArray::number(kIconPictureFormat) + ' ' + qVersion() + ' ' + QSysInfo::buildAbi().toLatin1();
        // Objects of this code, of the SVG library and of the GUI library; the program itself
        // has no name among the loaded files, its file is the application's.
        const void* addresses[] = {&kIconPictureMagic, &QSvgRenderer::staticMetaObject,
                                   &QGuiApplication::staticMetaObject};
        for (const void* address : addresses) {
            QByteArray path = LoadedFileOf(address);
            if (path.isNull())
                return quint64(0);
            if (path.isEmpty())
                path = QFile::encodeName(QCoreApplication::applicationFilePath());
            struct stat status;
            if (path.isEmpty() || ::stat(path.constData(), &status) != 0)
                return quint64(0);
            text += '|' + path + ' ' + QByteArray::number(qint64(status.st_size)) + ' ' +
                    QByteArray::number(qint64(status.st_mtim.tv_sec)) + ' ' +
                    QByteArray::number(qint64(status.st_mtim.tv_nsec));
        }
        return IconPictureCache::Digest(text.constData(), text.size()) | 1u;
    }();
    return digest;
}

// The image of a record of the file, or a null image when it fails its check.
QImage RecordPicture(const QByteArray& file, qsizetype offset) {
    IconPictureRecordHeader header;
    std::memcpy(&header, file.constData() + offset, sizeof(header));
    const char* key = file.constData() + offset + KeyOffset();
    const char* pixels = file.constData() + offset + PixelOffset(header.keyBytes);
    if (RecordDigest(key, header.keyBytes, pixels, header.width, header.height) != header.digest)
        return QImage();
    QImage picture(int(header.width), int(header.height), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return QImage();
    const qsizetype rowBytes = qsizetype(header.width) * 4;
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), pixels + y * rowBytes, size_t(rowBytes));
    return picture;
}

bool Keepable(const QImage& picture) {
    return picture.format() == QImage::Format_ARGB32_Premultiplied && picture.width() > 0 &&
           picture.height() > 0 && picture.width() <= IconPictureCache::kMaxSide &&
           picture.height() <= IconPictureCache::kMaxSide && picture.devicePixelRatio() == 1.0;
}

// Writes of cache files, one at a time and the newest snapshot last: the program's timed writes
// run on a pool thread, and the one at quit must not be overtaken by an older one still queued.
QMutex iconPictureWriteLock;
QWaitCondition iconPictureWritesDone;
int iconPictureWritesPending = 0;
quint64 iconPictureSnapshotsTaken = 0;
quint64 iconPictureNewestWritten = 0;

}  // namespace

struct IconPictureCache::Snapshot {
    struct Item {
        QByteArray key;
        // A picture of this run, else the record at `offset` of the file read.
        QImage picture;
        qsizetype offset = -1;
        quint32 age = 0;
    };
    QString path;
    QByteArray file;
    QVector<Item> items;
    quint64 sequence = 0;
    // Taken on the GUI thread: it asks the application for the program's file.
    quint64 environment = 0;
};

// Owns the program's cache and writes it a while after new pictures come in, and at quit.
class IconPictureCacheScheduler : public QObject {
public:
    IconPictureCacheScheduler(QCoreApplication* app, const QString& path)
        : QObject(app), cache(std::make_unique<IconPictureCache>(path)) {
        timer.setSingleShot(true);
        timer.setInterval(kIconPictureWriteDelayMs);
        connect(&timer, &QTimer::timeout, this, &IconPictureCacheScheduler::WriteLater);
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            timer.stop();
            if (cache->Unwritten())
                cache->Write();
        });
    }

    void PictureAdded() {
        if (!timer.isActive())
            timer.start();
    }

    void WriteLater() {
        if (!cache->Unwritten())
            return;
        {
            QMutexLocker locker(&iconPictureWriteLock);
            ++iconPictureWritesPending;
        }
        auto snapshot = std::make_shared<IconPictureCache::Snapshot>(cache->TakeSnapshot());
        QThreadPool::globalInstance()->start([snapshot] {
            IconPictureCache::WriteSnapshot(*snapshot);
            QMutexLocker locker(&iconPictureWriteLock);
            --iconPictureWritesPending;
            iconPictureWritesDone.wakeAll();
        });
    }

    std::unique_ptr<IconPictureCache> cache;
    QTimer timer;
};

namespace {

QPointer<IconPictureCacheScheduler>& ProgramScheduler() {
    static QPointer<IconPictureCacheScheduler> scheduler;
    return scheduler;
}

}  // namespace

IconPictureCache::IconPictureCache(const QString& filePath) : filePath_(filePath) {}

IconPictureCache::~IconPictureCache() = default;

IconPictureCache* IconPictureCache::Program() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    QPointer<IconPictureCacheScheduler>& scheduler = ProgramScheduler();
    if (!scheduler) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        scheduler = new IconPictureCacheScheduler(
            app, folder.isEmpty() ? QString() : folder + QStringLiteral("/icon-pictures"));
    }
    return scheduler->cache.get();
}

void IconPictureCache::ForgetProgram() {
    delete ProgramScheduler().data();
    QMutexLocker locker(&iconPictureWriteLock);
    while (iconPictureWritesPending > 0)
        iconPictureWritesDone.wait(&iconPictureWriteLock);
}

QByteArray IconPictureCache::Key(const QString& path,
                                 quint64 content,
                                 const QSize& size,
                                 QIcon::Mode mode,
                                 QIcon::State state,
                                 qreal ratio) {
    struct Fixed {
        quint64 content;
        qint32 width;
        qint32 height;
        quint32 modeAndState;
        quint32 reserved;
        double ratio;
    } fixed = {content, size.width(), size.height(), (quint32(mode) << 8) | quint32(state), 0, double(ratio)};
    static_assert(sizeof(Fixed) == 32, "key layout");
    const qsizetype pathBytes = qsizetype(path.size()) * qsizetype(sizeof(QChar));
    QByteArray key(int(sizeof(Fixed) + pathBytes), Qt::Uninitialized);
    std::memcpy(key.data(), &fixed, sizeof(Fixed));
    std::memcpy(key.data() + sizeof(Fixed), path.constData(), size_t(pathBytes));
    return key;
}

bool IconPictureCache::ContentDigest(const QString& path, quint64* digest) {
    if (path.startsWith(QLatin1Char(':'))) {
        static QMutex lock;
        static QHash<QString, quint64> known;
        {
            QMutexLocker locker(&lock);
            const auto it = known.constFind(path);
            if (it != known.constEnd()) {
                *digest = *it;
                return true;
            }
        }
        // The bytes as stored: compressed ones are told apart by the compression, which makes
        // the same stored bytes the same file.
        const QResource resource(path);
        if (!resource.isValid() || !resource.data() || resource.size() > kIconPictureMaxSvgBytes)
            return false;
        *digest = Digest(resource.data(), qsizetype(resource.size()),
                         0x100u + quint64(int(resource.compressionAlgorithm())));
        QMutexLocker locker(&lock);
        known.insert(path, *digest);
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kIconPictureMaxSvgBytes)
        return false;
    const QByteArray bytes = file.read(kIconPictureMaxSvgBytes + 1);
    if (bytes.size() > kIconPictureMaxSvgBytes)
        return false;
    *digest = Digest(bytes.constData(), bytes.size());
    return true;
}

bool IconPictureCache::DrawnFromBytesAlone(const QByteArray& svg) {
    // Element names with or without a namespace prefix; an attribute or text that merely
    // contains the words makes a file that is drawn each time, which is only slower.
    for (const char* word : {"<text", ":text", "<image", ":image"}) {
        if (svg.contains(word))
            return false;
    }
    return true;
}

quint64 IconPictureCache::Digest(const void* data, qsizetype size, quint64 seed) {
    constexpr quint64 k1 = 0x87c37b91114253d5ull;
    constexpr quint64 k2 = 0x4cf5ad432745937full;
    auto rotate = [](quint64 value, int bits) { return (value << bits) | (value >> (64 - bits)); };
    auto mix = [&](quint64 word) { return rotate(word * k1, 31) * k2; };
    const auto* bytes = static_cast<const uchar*>(data);
    quint64 hash = seed ^ (quint64(size) * 0x9e3779b97f4a7c15ull);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, bytes + at, 8);
        hash ^= mix(word);
        hash = rotate(hash, 27) * 5 + 0x52dce729;
    }
    if (at < size) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, size_t(size - at));
        hash ^= mix(word);
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

void IconPictureCache::Load() {
    loaded_ = true;
    if (filePath_.isEmpty())
        return;
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    if (size < qint64(sizeof(IconPictureFileHeader)) || size > kMaxFileBytes)
        return;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return;
    IconPictureFileHeader header;
    std::memcpy(&header, bytes.constData(), sizeof(header));
    if (std::memcmp(header.magic, kIconPictureMagic, sizeof(header.magic)) != 0 ||
        header.format != kIconPictureFormat || header.size != quint64(size) ||
        header.count > quint32(kMaxPictures) || header.environment != EnvironmentDigest() ||
        !header.environment)
        return;
    // The records are only found here; each is checked against its digest when it is used. A
    // record that does not fit, or a file that does not end with its last record, leaves the
    // whole file unused.
    QHash<QByteArray, Record> records;
    records.reserve(int(header.count));
    qsizetype at = qsizetype(sizeof(header));
    for (quint32 i = 0; i < header.count; ++i) {
        IconPictureRecordHeader record;
        if (size - at < qsizetype(sizeof(record)))
            return;
        std::memcpy(&record, bytes.constData() + at, sizeof(record));
        if (record.keyBytes == 0 || record.keyBytes > kIconPictureMaxKeyBytes || record.width == 0 ||
            record.width > quint32(kMaxSide) || record.height == 0 || record.height > quint32(kMaxSide))
            return;
        const qsizetype length = RecordLength(record.keyBytes, record.width, record.height);
        if (length > size - at)
            return;
        const QByteArray key =
            QByteArray::fromRawData(bytes.constData() + at + KeyOffset(), int(record.keyBytes));
        if (records.contains(key))
            return;
        Record& kept = records[key];
        kept.offset = at;
        kept.age = record.age;
        at += length;
    }
    if (at != size)
        return;
    // The keys point into the bytes read, which the cache keeps unchanged from here on.
    file_ = bytes;
    records_ = std::move(records);
}

QImage IconPictureCache::Find(const QByteArray& key) {
    if (!loaded_)
        Load();
    const auto it = records_.find(key);
    if (it == records_.end())
        return QImage();
    if (it->picture.isNull()) {
        const QImage picture = RecordPicture(file_, it->offset);
        if (picture.isNull()) {
            records_.erase(it);
            return QImage();
        }
        it->picture = picture;
        it->offset = -1;
    }
    it->used = true;
    ++found_;
    return it->picture;
}

void IconPictureCache::Insert(const QByteArray& key, const QImage& picture) {
    if (!loaded_)
        Load();
    if (key.isEmpty() || key.size() > int(kIconPictureMaxKeyBytes) || !Keepable(picture))
        return;
    Record& record = records_[key];
    record.offset = -1;
    record.picture = picture;
    record.age = 0;
    record.used = true;
    unwritten_ = true;
    const QPointer<IconPictureCacheScheduler>& scheduler = ProgramScheduler();
    if (scheduler && scheduler->cache.get() == this)
        scheduler->PictureAdded();
}

IconPictureCache::Snapshot IconPictureCache::TakeSnapshot() {
    Snapshot snapshot;
    snapshot.path = filePath_;
    snapshot.file = file_;
    QVector<Snapshot::Item> unused;
    for (auto it = records_.cbegin(); it != records_.cend(); ++it) {
        if (it->used) {
            snapshot.items.append({it.key(), it->picture, -1, 0});
        } else if (it->age < kMaxAge) {
            unused.append({it.key(), QImage(), it->offset, it->age + 1});
        }
    }
    std::stable_sort(unused.begin(), unused.end(),
                     [](const Snapshot::Item& a, const Snapshot::Item& b) { return a.age < b.age; });
    snapshot.items += unused;
    // The file's bound: the pictures of this run first, then the most recently used others.
    qsizetype total = qsizetype(sizeof(IconPictureFileHeader));
    int keep = 0;
    for (const Snapshot::Item& item : qAsConst(snapshot.items)) {
        quint32 width, height;
        if (!item.picture.isNull()) {
            width = quint32(item.picture.width());
            height = quint32(item.picture.height());
        } else {
            IconPictureRecordHeader header;
            std::memcpy(&header, file_.constData() + item.offset, sizeof(header));
            width = header.width;
            height = header.height;
        }
        total += RecordLength(quint32(item.key.size()), width, height);
        if (total > kMaxFileBytes || keep == kMaxPictures)
            break;
        ++keep;
    }
    snapshot.items.resize(keep);
    snapshot.environment = EnvironmentDigest();
    {
        QMutexLocker locker(&iconPictureWriteLock);
        snapshot.sequence = ++iconPictureSnapshotsTaken;
    }
    unwritten_ = false;
    return snapshot;
}

bool IconPictureCache::WriteSnapshot(const Snapshot& snapshot) {
    if (snapshot.path.isEmpty() || !snapshot.environment)
        return false;
    qsizetype total = qsizetype(sizeof(IconPictureFileHeader));
    QVector<IconPictureRecordHeader> headers;
    headers.reserve(snapshot.items.size());
    for (const Snapshot::Item& item : snapshot.items) {
        IconPictureRecordHeader header;
        if (!item.picture.isNull()) {
            header.keyBytes = quint32(item.key.size());
            header.width = quint32(item.picture.width());
            header.height = quint32(item.picture.height());
            header.digest = 0;
        } else {
            std::memcpy(&header, snapshot.file.constData() + item.offset, sizeof(header));
        }
        header.age = item.age;
        total += RecordLength(header.keyBytes, header.width, header.height);
        headers.append(header);
    }
    QByteArray bytes(int(total), '\0');
    char* out = bytes.data();
    IconPictureFileHeader fileHeader;
    std::memcpy(fileHeader.magic, kIconPictureMagic, sizeof(fileHeader.magic));
    fileHeader.format = kIconPictureFormat;
    fileHeader.count = quint32(snapshot.items.size());
    fileHeader.size = quint64(total);
    fileHeader.environment = snapshot.environment;
    std::memcpy(out, &fileHeader, sizeof(fileHeader));
    qsizetype at = qsizetype(sizeof(fileHeader));
    for (int i = 0; i < snapshot.items.size(); ++i) {
        const Snapshot::Item& item = snapshot.items.at(i);
        IconPictureRecordHeader& header = headers[i];
        char* record = out + at;
        std::memcpy(record + KeyOffset(), item.key.constData(), header.keyBytes);
        char* pixels = record + PixelOffset(header.keyBytes);
        const qsizetype rowBytes = qsizetype(header.width) * 4;
        if (!item.picture.isNull()) {
            for (int y = 0; y < int(header.height); ++y)
                std::memcpy(pixels + y * rowBytes, item.picture.constScanLine(y), size_t(rowBytes));
            header.digest =
                RecordDigest(item.key.constData(), header.keyBytes, pixels, header.width, header.height);
        } else {
            std::memcpy(pixels, snapshot.file.constData() + item.offset + PixelOffset(header.keyBytes),
                        size_t(rowBytes * header.height));
        }
        std::memcpy(record, &header, sizeof(header));
        at += RecordLength(header.keyBytes, header.width, header.height);
    }

    QMutexLocker locker(&iconPictureWriteLock);
    if (snapshot.sequence && snapshot.sequence < iconPictureNewestWritten)
        return false;
    if (!QDir().mkpath(QFileInfo(snapshot.path).absolutePath()))
        return false;
    QSaveFile file(snapshot.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    iconPictureNewestWritten = std::max(iconPictureNewestWritten, snapshot.sequence);
    return true;
}

bool IconPictureCache::Write() {
    if (!loaded_)
        Load();
    return WriteSnapshot(TakeSnapshot());
}
