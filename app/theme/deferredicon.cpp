#include "app/theme/deferredicon.h"

#include <QFile>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPixmap>

#include <private/qicon_p.h>

#include <algorithm>

namespace ThemeManagerUtils {

namespace {

class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine() = default;
    DeferredIconEngine(const DeferredIconEngine& other)
        : QIconEngine(other), files_(other.files_), icon_(other.icon_), made_(other.made_) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        if (QIconEngine* engine = Engine())
            engine->paint(painter, rect, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QIconEngine* engine = Engine();
        return engine ? engine->actualSize(size, mode, state) : QSize();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QIconEngine* engine = Engine();
        return engine ? engine->pixmap(size, mode, state) : QPixmap();
    }
    // Once made, additions go through the icon, which detaches from its copies as QIcon does.
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        Engine();
        icon_.addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (made_)
            icon_.addFile(fileName, size, mode, state);
        else
            files_.append({fileName, size, mode, state});
    }
    QString key() const override {
        QIconEngine* engine = Engine();
        return engine ? engine->key() : QIconEngine::key();
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    bool read(QDataStream& in) override {
        QIconEngine* engine = Engine();
        return engine && engine->read(in);
    }
    bool write(QDataStream& out) const override {
        QIconEngine* engine = Engine();
        return engine && engine->write(out);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override {
        QIconEngine* engine = Engine();
        return engine ? engine->availableSizes(mode, state) : QList<QSize>();
    }
    QString iconName() const override {
        QIconEngine* engine = Engine();
        return engine ? engine->iconName() : QString();
    }
    // The null test, the scaled pixmaps of high-density screens and the rest. QIcon tests for null
    // each time it detaches (every file added to a shared icon): until the icon is made that
    // answer comes from the files' existence, as the real engine keeps only the files it can read.
    void virtual_hook(int id, void* data) override {
        if (id == QIconEngine::IsNullHook && !made_) {
            *static_cast<bool*>(data) = std::none_of(files_.cbegin(), files_.cend(),
                                                     [](const File& file) { return QFile::exists(file.path); });
            return;
        }
        if (QIconEngine* engine = Engine())
            engine->virtual_hook(id, data);
        else
            QIconEngine::virtual_hook(id, data);
    }

private:
    struct File {
        QString path;
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
    };

    // The real icon's engine, made from the kept files on first use.
    QIconEngine* Engine() const {
        if (!made_) {
            made_ = true;
            for (const File& file : qAsConst(files_))
                icon_.addFile(file.path, file.size, file.mode, file.state);
            files_.clear();
        }
        QIconPrivate* d = icon_.data_ptr();
        return d ? d->engine : nullptr;
    }

    mutable QList<File> files_;
    mutable QIcon icon_;
    mutable bool made_ = false;
};

}  // namespace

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
