#include "app/theme/standardiconcache.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QStyleOption>
#include <QWidget>

#include <private/qicon_p.h>

namespace {

// The close picture of the common style (the tab bar's close buttons, dialogs' Close), from its own
// files at the sizes it gives them. The base style would first search the desktop's icon theme
// for it, which reads the theme's whole index file while the first window is painted.
bool MakeStyleCloseIcon(QIcon& icon) {
    static const QString folder = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    if (!QFile::exists(folder + QStringLiteral("standardbutton-close-16.png")))
        return false;
    for (const int size : {16, 32, 128})
        icon.addFile(folder + QStringLiteral("standardbutton-close-%1.png").arg(size), QSize(size, size));
    return true;
}

// Stands for the base style's standard icon until the icon is first used; from then on it
// answers as that icon.
class StandardIconEngine final : public QIconEngine {
public:
    StandardIconEngine(const QProxyStyle* style, QStyle::StandardPixmap id, Qt::LayoutDirection direction)
        : style_(const_cast<QProxyStyle*>(style)), id_(id), direction_(direction) {}
    StandardIconEngine(const StandardIconEngine& other)
        : QIconEngine(other),
          style_(other.style_),
          id_(other.id_),
          direction_(other.direction_),
          icon_(other.icon_),
          made_(other.made_) {}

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
    QIconEngine* clone() const override { return new StandardIconEngine(*this); }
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
        QIconEngine* engine = Engine();
        if (engine)
            engine->virtual_hook(id, data);
        else if (id == QIconEngine::IsNullHook)
            *static_cast<bool*>(data) = true;
        else
            QIconEngine::virtual_hook(id, data);
    }

private:
    // The base style's icon, made on first use with an option of the kept direction; if the
    // style has gone by then, the application's style makes it.
    QIconEngine* Engine() const {
        if (!made_) {
            made_ = true;
            QStyleOption option;
            option.direction = direction_;
            if (id_ != QStyle::SP_DialogCloseButton || !MakeStyleCloseIcon(icon_)) {
                if (style_)
                    icon_ = style_->baseStyle()->standardIcon(id_, &option, nullptr);
                else if (QApplication::style())
                    icon_ = QApplication::style()->standardIcon(id_, &option, nullptr);
            }
        }
        QIconPrivate* d = icon_.data_ptr();
        return d ? d->engine : nullptr;
    }

    QPointer<QProxyStyle> style_;
    QStyle::StandardPixmap id_;
    Qt::LayoutDirection direction_;
    mutable QIcon icon_;
    mutable bool made_ = false;
};

}  // namespace

QIcon StandardIconCache::Icon(const QProxyStyle* style,
                              QStyle::StandardPixmap id,
                              const QStyleOption* option,
                              const QWidget* widget) const {
    Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    if (option)
        direction = option->direction;
    else if (widget)
        direction = widget->layoutDirection();
    const quint64 key = (quint64(uint(id)) << 1) | (direction == Qt::RightToLeft ? 1u : 0u);
    auto it = icons_.constFind(key);
    if (it != icons_.constEnd())
        return *it;
    const QIcon icon(new StandardIconEngine(style, id, direction));
    icons_.insert(key, icon);
    return icon;
}
