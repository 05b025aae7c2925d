#include "app/theme/deferredicon.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSharedPointer>
#include <QSvgRenderer>

#include <private/qguiapplication_p.h>
#include <private/qicon_p.h>

#include "app/theme/iconpicturecache.h"
#include "app/theme/lateiconengine.h"

#include <algorithm>

namespace ThemeManagerUtils {

namespace {

// Draws an icon of SVG files itself, each picture once at the size, mode and state asked: QIcon's
// SVG engine parses every file as it is added (a tool button's icon has three to five) and again
// for each picture it draws. Each file is parsed here when a picture of it is first drawn, and the
// parse is kept for the other sizes; the pictures drawn are kept between runs in the program's
// picture cache, from which a later start takes them without parsing the files. The pictures are
// those of QIcon's SVG engine: the last readable file of the mode and state, else of the normal
// mode in that state, else of the mode in the other state, else of the normal mode in it,
// rendered at its own aspect ratio into the size; a mode drawn from a normal file gets the
// style's generated picture of that mode. An icon with a file of another kind, and anything else
// asked of the icon (a pixmap added, streaming, the engine's key), hands the files to a real icon
// when first used, in the order added, and the icon answers as that one from then on.
class DeferredIconEngine final : public LateIconEngine {
public:
    DeferredIconEngine() = default;
    DeferredIconEngine(const DeferredIconEngine& other) = default;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        if (Own()) {
            QSize size = rect.size();
            if (painter->device())
                size *= painter->device()->devicePixelRatioF();
            painter->drawPixmap(rect, pixmap(size, mode, state));
        } else {
            LateIconEngine::paint(painter, rect, mode, state);
        }
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (Own()) {
            const QPixmap picture = pixmap(size, mode, state);
            return picture.isNull() ? QSize() : picture.size();
        }
        return LateIconEngine::actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (Own())
            return Picture(size, mode, state);
        return LateIconEngine::pixmap(size, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (Made()) {
            LateIconEngine::addFile(fileName, size, mode, state);
            return;
        }
        files_.append({fileName, size, mode, state});
        svgOnly_ = svgOnly_ && IsSvg(fileName);
        pictures_.clear();
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    // QIcon's SVG engine has neither sizes nor a name for an icon of files.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override {
        return Own() ? QList<QSize>() : LateIconEngine::availableSizes(mode, state);
    }
    QString iconName() const override { return Own() ? QString() : LateIconEngine::iconName(); }
    // The null test, the scaled pixmaps of high-density screens and the rest. QIcon tests for null
    // each time it detaches (every file added to a shared icon): until the icon is made that
    // answer comes from the files' existence, as the real engine keeps only the files it can read.
    void virtual_hook(int id, void* data) override {
        if (!Made()) {
            if (id == QIconEngine::IsNullHook) {
                *static_cast<bool*>(data) = std::none_of(files_.cbegin(), files_.cend(),
                                                         [](const File& file) { return Exists(file); });
                return;
            }
            if (svgOnly_) {
                QIconEngine::virtual_hook(id, data);
                return;
            }
        }
        LateIconEngine::virtual_hook(id, data);
    }

private:
    struct File {
        QString path;
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        // Whether the file exists, once asked: -1 not yet known. The copies a detaching icon
        // makes keep the answer, and the digest of its bytes once taken (digestKnown as exists).
        mutable signed char exists = -1;
        mutable signed char digestKnown = -1;
        mutable quint64 digest = 0;
    };

    // Each file is looked up once per engine, and a compiled-in one once per process: an icon is
    // tested for null each time a copy of it detaches, so an icon of five files would otherwise
    // look its files up again for every file added to it.
    static bool Exists(const File& file) {
        if (file.exists < 0)
            file.exists = ResourceExists(file.path) ? 1 : 0;
        return file.exists > 0;
    }

    // Whether this engine draws the icon itself: until it is made, for an icon of SVG files only.
    bool Own() const { return !Made() && svgOnly_; }

    static bool IsSvg(const QString& path) {
        return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    }

    // The parse of the file, made on first use; null for a file that is missing or not an SVG
    // picture, which QIcon's engine would not have kept.
    QSvgRenderer* Parsed(const QString& path) const {
        auto it = parsed_.find(path);
        if (it == parsed_.end()) {
            auto renderer = QSharedPointer<QSvgRenderer>::create(path);
            it = parsed_.insert(path, renderer->isValid() ? renderer : QSharedPointer<QSvgRenderer>());
        }
        return it->data();
    }

    // The file's key in the program's picture cache, from the digest of its bytes (looked up
    // once per engine); false for a file whose bytes cannot be read.
    static bool CacheKey(const File& file,
                         const QSize& size,
                         QIcon::Mode mode,
                         QIcon::State state,
                         QByteArray* key) {
        if (file.digestKnown < 0)
            file.digestKnown = IconPictureCache::ContentDigest(file.path, &file.digest) ? 1 : 0;
        if (!file.digestKnown)
            return false;
        *key = IconPictureCache::Key(file.path, file.digest, size, mode, state, qGuiApp->devicePixelRatio());
        return true;
    }

    // Whether the picture just drawn from the file may be kept under a key of the digest taken
    // before: the file draws from its bytes alone, and a file on disk still has those bytes.
    static bool MayKeep(const File& file) {
        QFile svg(file.path);
        if (!svg.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = svg.readAll();
        if (!IconPictureCache::DrawnFromBytesAlone(bytes))
            return false;
        return file.path.startsWith(QLatin1Char(':')) ||
               IconPictureCache::Digest(bytes.constData(), bytes.size()) == file.digest;
    }

    // The file's picture rendered at its own aspect ratio into the size; null when that is empty.
    static QImage Rendered(QSvgRenderer* renderer, const QSize& size) {
        QSize pictureSize = renderer->defaultSize();
        if (!pictureSize.isNull())
            pictureSize.scale(size, Qt::KeepAspectRatio);
        if (pictureSize.isEmpty())
            return QImage();
        QImage image(pictureSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(0x00000000);
        QPainter painter(&image);
        renderer->render(&painter);
        painter.end();
        return image;
    }

    // The picture of the last readable file of the first of the modes and states tried that has
    // one, with the mode of that file; null when there is none or its picture is empty. The
    // style's picture of another mode is made from it afterwards, so the cache holds only the
    // files' own pictures. On the GUI thread a picture the cache kept from the same bytes stands
    // for parsing and rendering the file (only readable files' pictures are kept); elsewhere each
    // picture is drawn.
    QImage FilePicture(const QSize& size, QIcon::Mode mode, QIcon::State state, QIcon::Mode* fileMode) const {
        IconPictureCache* cache = IconPictureCache::Program();
        const QIcon::State other = state == QIcon::Off ? QIcon::On : QIcon::Off;
        const std::pair<QIcon::Mode, QIcon::State> order[] = {
            {mode, state}, {QIcon::Normal, state}, {mode, other}, {QIcon::Normal, other}};
        for (const auto& [tryMode, tryState] : order) {
            for (auto it = files_.crbegin(); it != files_.crend(); ++it) {
                if (it->mode != tryMode || it->state != tryState)
                    continue;
                QByteArray key;
                if (cache && CacheKey(*it, size, mode, state, &key)) {
                    const QImage kept = cache->Find(key);
                    if (!kept.isNull()) {
                        *fileMode = tryMode;
                        return kept;
                    }
                }
                if (QSvgRenderer* renderer = Parsed(it->path)) {
                    *fileMode = tryMode;
                    const QImage image = Rendered(renderer, size);
                    if (!image.isNull() && !key.isEmpty() && MayKeep(*it))
                        cache->Insert(key, image);
                    return image;
                }
            }
        }
        return QImage();
    }

    QPixmap Picture(const QSize& size, QIcon::Mode mode, QIcon::State state) const {
        const quint64 key = (quint64(uint(size.width())) << 40) |
                            (quint64(uint(size.height()) & 0xffffff) << 16) | (uint(mode) << 4) | uint(state);
        const auto known = pictures_.constFind(key);
        if (known != pictures_.constEnd())
            return *known;
        // The file of the mode itself, else one of the normal mode, whose picture the style then
        // turns into the mode's.
        QIcon::Mode fileMode = mode;
        const QImage image = FilePicture(size, mode, state, &fileMode);
        if (image.isNull())
            return QPixmap();
        QPixmap picture = QPixmap::fromImage(image);
        if (fileMode != mode && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QPixmap generated =
                QGuiApplicationPrivate::instance()->applyQIconStyleHelper(mode, picture);
            if (!generated.isNull())
                picture = generated;
        }
        if (!picture.isNull())
            pictures_.insert(key, picture);
        return picture;
    }

    // The real icon, from the kept files in the order added.
    void Make(QIcon& icon) const override {
        for (const File& file : qAsConst(files_))
            icon.addFile(file.path, file.size, file.mode, file.state);
        files_.clear();
        parsed_.clear();
        pictures_.clear();
    }

    mutable QList<File> files_;
    mutable QHash<QString, QSharedPointer<QSvgRenderer>> parsed_;
    mutable QHash<quint64, QPixmap> pictures_;
    bool svgOnly_ = true;
};

}  // namespace

bool ResourceExists(const QString& path) {
    // A file of the program's resources stays for the rest of the process once it is there; one
    // that is not there yet may come with resources registered later, and a file on disk may come
    // or go: those are looked up each time.
    if (!path.startsWith(QLatin1Char(':')))
        return QFile::exists(path);
    static QMutex lock;
    static QSet<QString> present;
    {
        QMutexLocker locker(&lock);
        if (present.contains(path))
            return true;
    }
    if (!QFile::exists(path))
        return false;
    QMutexLocker locker(&lock);
    present.insert(path);
    return true;
}

void AddIconFileDeferred(QIcon& icon, const QString& path, const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (path.isEmpty())
        return;
    QIconPrivate* d = icon.data_ptr();
    if (!d) {
        auto* engine = new DeferredIconEngine;
        engine->addFile(path, size, mode, state);
        icon = QIcon(engine);
        return;
    }
    // QIcon::addFile would ask the engine whether it is null first, which a kept file that does
    // not exist would answer yes to, and then start a real engine: the deferred one is given the
    // file itself (after a copy of its own, as QIcon detaches). When it is made, it replays the
    // additions through QIcon::addFile, null tests included.
    if (dynamic_cast<DeferredIconEngine*>(d->engine)) {
        if (d->ref.loadRelaxed() != 1)
            icon = QIcon(d->engine->clone());
        icon.data_ptr()->engine->addFile(path, size, mode, state);
        return;
    }
    icon.addFile(path, size, mode, state);
}

}  // namespace ThemeManagerUtils
