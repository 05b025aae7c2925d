/*
 * Builds the dark and normal variants of an icon from file names, and beside them a text naming
 * the files added, whose hash becomes the icon's key. Most makers run inside Remembered, which
 * returns an earlier icon for the same request, icon pack and theme manager. Files go in through
 * AddIconFile, which registers the resources first and extends the text. The text's exact layout
 * matters: a change in the order or form of its parts changes the resulting keys.
 */
#include "app/theme/iconmakers.h"

#include <QDebug>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QThread>
#include <QCoreApplication>

#include "app/theme/deferredicon.h"
#include "app/theme/thememanager.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares the resource function where it is
// used, and that function is a global one.
static void InitIconResources() {
    Q_INIT_RESOURCE(themeicons);
}

namespace ThemeManagerUtils {

namespace {

// Without a theme manager the standard pack, 0, is used.
int CurrentIconPack() {
    const auto manager = ThemeManager::Instance();
    return manager ? manager->GetIconPack() : 0;
}

// The seed is given as 0 rather than taken from the per-process seed of QHash, so that equal texts
// give equal keys from one run to the next.
Icon Finish(const QIcon& dark, const QIcon& normal, const QString& cacheKey) {
    return Icon(dark, normal, qHash(cacheKey, 0));
}

// Every maker builds its icon through this: an icon asked for again (the same name in a menu,
// a toolbar and each document tab's panels) is the one made the first time, so that each SVG
// file is parsed once per process. Icons are made on the program's main thread; any other
// thread makes its own.
template <typename Make>
Icon Remembered(const QString& what, Make make) {
    const QCoreApplication* app = QCoreApplication::instance();
    // The map below has no lock; this test keeps it to the main thread. Before the application
    // object exists nothing is remembered either.
    if (!app || QThread::currentThread() != app->thread())
        return make();
    // A static of a template function: each maker passes a lambda of its own type and so has its
    // own map and its own madeUnder. After a theme change a map is emptied when its maker is next
    // called, not at once.
    static QHash<QString, Icon> made;
    // The icons belong to the theme they were made under: a new theme makes them anew.
    static QWeakPointer<ThemeManager> madeUnder;
    const QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    // The weak pointer does not keep the old manager alive. Once that one is gone it yields null,
    // so a new manager is told apart even if it lands at the same address.
    if (madeUnder.toStrongRef() != theme) {
        made.clear();
        madeUnder = theme;
    }
    // The pack is part of the key, as in "1|tab|layers": switching packs leaves the other pack's
    // icons in the map, and switching back finds them again.
    const QString key = QString::number(CurrentIconPack()) + QLatin1Char('|') + what;
    const auto it = made.constFind(key);
    if (it != made.constEnd())
        return it.value();
    Icon icon = make();
    made.insert(key, icon);
    return icon;
}

// Appends the decimal text of the number, as QString::number writes it, without a string of its
// own for each number: every file added to an icon at start-up adds four numbers to its key.
void AppendNumber(QString& text, int number) {
    // Room for a sign and the ten digits of a 32-bit int, filled from the end backwards.
    char digits[12];
    char* end = digits + sizeof(digits);
    char* first = end;
    // Negating as unsigned avoids overflow for the smallest int: -2147483648 gives the magnitude
    // 2147483648.
    unsigned magnitude = number < 0 ? 0u - unsigned(number) : unsigned(number);
    // The body runs at least once, so zero is written as "0".
    do {
        *--first = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0)
        *--first = '-';
    text += QLatin1String(first, int(end - first));
}

// The part of an icon's key that one added file makes.
void AppendIconKey(QString& cacheKey, const QString& path, const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // The parts follow each other without separators. A 28 by 28 file for Normal and Off adds its
    // path and "282801"; a default QSize, which is -1 by -1, adds "-1-101".
    cacheKey += path;
    AppendNumber(cacheKey, size.width());
    AppendNumber(cacheKey, size.height());
    AppendNumber(cacheKey, int(mode));
    AppendNumber(cacheKey, int(state));
}

}  // namespace

void EnsureIconResources() {
    // The static's initializer runs once, also when several threads arrive together; later calls
    // only pass the check.
    static const bool done = [] {
        InitIconResources();
        return true;
    }();
    Q_UNUSED(done);
}

// The match is exact and case-sensitive. MakeActionIcon asks this before it tries the office set.
bool IsOfficeExcludedName(const QString& name) {
    static const QSet<QString> excluded = {QStringLiteral("create-new-layer"),
                                           QStringLiteral("delete-all"),
                                           QStringLiteral("delete-selected"),
                                           QStringLiteral("hide-all"),
                                           QStringLiteral("reset-layers-by-default"),
                                           QStringLiteral("show-all"),
                                           QStringLiteral("sort-layers-by-alphabet"),
                                           QStringLiteral("AddBookmark"),
                                           QStringLiteral("bookmark-edit"),
                                           QStringLiteral("bookmark-new"),
                                           QStringLiteral("bookmark-remove"),
                                           QStringLiteral("bookmark-set-pos"),
                                           QStringLiteral("bookmarks"),
                                           QStringLiteral("DeleteBookmark"),
                                           QStringLiteral("SetBookmark"),
                                           QStringLiteral("SettingsBookmark"),
                                           QStringLiteral("expand-all"),
                                           QStringLiteral("collapse-all")};
    return excluded.contains(name);
}

void AddIconFile(QString& cacheKey,
                 QIcon& icon,
                 const QString& path,
                 const QSize& size,
                 QIcon::Mode mode,
                 QIcon::State state) {
    // Must come first: an icon that already has another engine reads the file during the next
    // call.
    EnsureIconResources();
    AddIconFileDeferred(icon, path, size, mode, state);
    // Done whether or not the file can be read, so the key depends on what was asked for, not on
    // what was found.
    AppendIconKey(cacheKey, path, size, mode, state);
}

Icon MakeThemedIcon(const QString& prefix,
                    const QString& name,
                    const QSize& size,
                    QIcon::Mode mode,
                    QIcon::State state) {
    // Everything that affects the result has to be in this text; a parameter left out would make
    // two different requests share one icon.
    return Remembered(QStringLiteral("themed|%1|%2|%3x%4|%5|%6").arg(prefix, name).arg(size.width()).arg(size.height()).arg(int(mode)).arg(int(state)), [&] {
        QString key;
        QIcon dark, normal;
        // With the prefix ":/toolbar/icons/" and the name "print" this is
        // ":/toolbar/icons/dark/print.svg".
        AddIconFile(key, dark, prefix + QStringLiteral("dark/") + name + QStringLiteral(".svg"), size, mode,
                    state);
        AddIconFile(key, normal, prefix + QStringLiteral("normal/") + name + QStringLiteral(".svg"), size, mode,
                    state);
        return Finish(dark, normal, key);
    });
}

Icon MakeToolbarIcon(const QString& name) {
    return MakeThemedIcon(QStringLiteral(":/toolbar/icons/"), name);
}

Icon MakeTreeViewIcon(const QString& name) {
    return MakeThemedIcon(QStringLiteral(":/tab/treeview/"), name);
}

Icon MakeFormatTextIcon(const QString& name) {
    return MakeThemedIcon(QStringLiteral(":/icons/format-text/"), name);
}

// Not remembered: each call builds a new icon. One file serves as both variants and enters the key
// once.
Icon MakeIconFromFile(const QString& path) {
    QString key;
    QIcon icon;
    AddIconFile(key, icon, path, QSize(), QIcon::Normal, QIcon::Off);
    return Finish(icon, icon, key);
}

Icon MakeTabIcon(const QString& name) {
    return Remembered(QStringLiteral("tab|") + name, [&] {
        QString key;
        QIcon dark, normal;
        // The office set has one file per tab, yet it is added to both variants, so its part
        // stands in the key twice.
        if (CurrentIconPack() == 1) {
            const QString path = QStringLiteral(":/office_tab/icons-v6/tab/") + name + QStringLiteral(".svg");
            AddIconFile(key, dark, path, QSize(), QIcon::Normal, QIcon::Off);
            AddIconFile(key, normal, path, QSize(), QIcon::Normal, QIcon::Off);
        } else {
            AddIconFile(key, dark, QStringLiteral(":/tab/tab/dark/") + name + QStringLiteral(".svg"), QSize(),
                        QIcon::Normal, QIcon::Off);
            AddIconFile(key, normal, QStringLiteral(":/tab/tab/normal/") + name + QStringLiteral(".svg"), QSize(),
                        QIcon::Normal, QIcon::Off);
        }
        return Finish(dark, normal, key);
    });
}

Icon MakeActionIcon(const QString& name, const QString& activeName) {
    // The active name belongs to the request, since one action name may be used with different
    // active pictures.
    return Remembered(QStringLiteral("action|") + name + QLatin1Char('|') + activeName, [&] {
        QString key;
        QIcon dark, normal;
        if (CurrentIconPack() == 1 && !IsOfficeExcludedName(name)) {
            // The office set has one picture for both themes: the dark variant is made and shared.
            const QString svg = QStringLiteral(":office/icons-v6/normal/") + name + QStringLiteral(".svg");
            const QString png = QStringLiteral(":office/icons-v6/normal/16/") + name + QStringLiteral(".png");
            AddIconFile(key, dark, svg, QSize(28, 28), QIcon::Normal, QIcon::Off);
            // Asking for a pixmap makes the deferred icon read its file now, which is the only way
            // to learn here whether the office picture exists. A null pixmap leads on to the
            // standard set below.
            if (dark.pixmap(64, QIcon::Normal, QIcon::Off).isNull()) {
                qDebug() << "failed to load icon:" << name << ", trying to use fallback!";
                // Only the icon is emptied. The key text keeps the office file's part, so a
                // fallback icon has a different key text from the same action under the standard
                // pack.
                dark = QIcon();
            } else {
                // An SVG file stands for every size: the 56-pixel entry is the same file.
                AppendIconKey(key, svg, QSize(56, 56), QIcon::Normal, QIcon::Off);
                // Loaded once and shared by the six mode and state pairs. If it is missing, the
                // SVG alone serves the icon, while the six parts still enter the key.
                const QPixmap small(png);
                const std::pair<QIcon::Mode, QIcon::State> pngStates[] = {
                    {QIcon::Normal, QIcon::Off}, {QIcon::Normal, QIcon::On},    {QIcon::Active, QIcon::On},
                    {QIcon::Active, QIcon::Off}, {QIcon::Selected, QIcon::Off}, {QIcon::Selected, QIcon::On}};
                for (const auto& [mode, state] : pngStates) {
                    if (!small.isNull())
                        dark.addPixmap(small, mode, state);
                    AppendIconKey(key, png, QSize(16, 16), mode, state);
                }
                // One icon stands for both variants, so its text is counted twice, once for each.
                key += key;
                return Finish(dark, dark, key);
            }
        }

        // The disabled and active pictures are the same in both variants: added once and shared.
        QIcon shared;
        // Kept apart from key because it is appended after the parts of the variants' own files.
        QString sharedKey;
        AddIconFile(sharedKey, shared, QStringLiteral(":/toolbar/icons/disabled/") + name + QStringLiteral(".svg"),
                    QSize(), QIcon::Disabled, QIcon::Off);
        if (!activeName.isEmpty()) {
            const QString active = QStringLiteral(":/toolbar/icons/normal/") + activeName + QStringLiteral(".svg");
            AddIconFile(sharedKey, shared, active, QSize(), QIcon::Active, QIcon::Off);
            // The active picture also serves as the Normal picture of a checked action. Without an
            // active name neither entry is added.
            AddIconFile(sharedKey, shared, active, QSize(), QIcon::Normal, QIcon::On);
        }
        // Both variants start as copies of the shared icon and then get their own Normal and Off
        // file, which leaves the other copy unchanged.
        dark = shared;
        normal = shared;
        AddIconFile(key, dark, QStringLiteral(":/toolbar/icons/dark/") + name + QStringLiteral(".svg"), QSize(),
                    QIcon::Normal, QIcon::Off);
        AddIconFile(key, normal, QStringLiteral(":/toolbar/icons/normal/") + name + QStringLiteral(".svg"),
                    QSize(), QIcon::Normal, QIcon::Off);
        // Once for each variant holding the shared files: the text reads dark, normal, shared,
        // shared.
        key += sharedKey;
        key += sharedKey;
        return Finish(dark, normal, key);
    });
}

// For "pen" the active and checked picture is "pen-color" from the normal folder.
Icon MakeColorActionIcon(const QString& name) {
    return MakeActionIcon(name, name + QStringLiteral("-color"));
}

}  // namespace ThemeManagerUtils
