// An icon engine standing for a real icon that is made when the icon is first used.
#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QPixmap>

#include <private/qicon_p.h>

namespace ThemeManagerUtils {

// Answers as the engine of the real icon, which Make gives the first time the icon is drawn or
// asked about. Additions go through that icon, which detaches from its copies as QIcon does; an
// icon that came out null answers so.
class LateIconEngine : public QIconEngine {
public:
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
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        Engine();
        icon_.addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        Engine();
        icon_.addFile(fileName, size, mode, state);
    }
    QString key() const override {
        QIconEngine* engine = Engine();
        return engine ? engine->key() : QIconEngine::key();
    }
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
    void virtual_hook(int id, void* data) override {
        if (QIconEngine* engine = Engine())
            engine->virtual_hook(id, data);
        else if (id == QIconEngine::IsNullHook)
            *static_cast<bool*>(data) = true;
        else
            QIconEngine::virtual_hook(id, data);
    }

protected:
    LateIconEngine() = default;
    LateIconEngine(const LateIconEngine& other)
        : QIconEngine(other), icon_(other.icon_), made_(other.made_) {}

    // Makes the real icon in `icon`; called once, on first use.
    virtual void Make(QIcon& icon) const = 0;

    bool Made() const { return made_; }

    // The real icon's engine, made on first use.
    QIconEngine* Engine() const {
        if (!made_) {
            made_ = true;
            Make(icon_);
        }
        QIconPrivate* d = icon_.data_ptr();
        return d ? d->engine : nullptr;
    }

private:
    mutable QIcon icon_;
    mutable bool made_ = false;
};

}  // namespace ThemeManagerUtils
