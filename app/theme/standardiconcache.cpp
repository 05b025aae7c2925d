#include "app/theme/standardiconcache.h"

#include <QApplication>
#include <QFile>
#include <QStyleOption>
#include <QWidget>

#include "app/theme/lateiconengine.h"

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
class StandardIconEngine final : public ThemeManagerUtils::LateIconEngine {
public:
    StandardIconEngine(const QProxyStyle* style, QStyle::StandardPixmap id, Qt::LayoutDirection direction)
        : style_(const_cast<QProxyStyle*>(style)), id_(id), direction_(direction) {}
    QIconEngine* clone() const override { return new StandardIconEngine(*this); }

private:
    // The base style's icon, made with an option of the kept direction; if the style has gone by
    // then, the application's style makes it.
    void Make(QIcon& icon) const override {
        if (id_ == QStyle::SP_DialogCloseButton && MakeStyleCloseIcon(icon))
            return;
        QStyleOption option;
        option.direction = direction_;
        if (style_)
            icon = style_->baseStyle()->standardIcon(id_, &option, nullptr);
        else if (QApplication::style())
            icon = QApplication::style()->standardIcon(id_, &option, nullptr);
    }

    QPointer<QProxyStyle> style_;
    QStyle::StandardPixmap id_;
    Qt::LayoutDirection direction_;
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
