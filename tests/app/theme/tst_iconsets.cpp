/*
 * Checks the program's icon sets and the icons built from them. One group of tests takes fixed
 * name lists and tests that each set has a drawable file for every name it should have, collecting
 * the failures so that one run reports them all. The other group builds icons with the makers
 * under a chosen theme and pack, and compares their pictures, sizes and keys with those of plain
 * QIcon objects made from the same files. The theme manager is shared state: it is reset before
 * each test, and a test that depends on a variant or pack initializes it before making icons.
 */
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

#include "app/fonts/fontpickers.h"
#include "app/theme/deferredicon.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"

using namespace ThemeManagerUtils;

namespace {

// The names the program asks for, set by set.
const char kToolbarNames[] = R"(acrobat, acrobat-color, add-open-files, add-stamp, AddBookmark,
align-horizontal-center, align-horizontal-left, align-horizontal-right, align-vertical-bottom, align-vertical-center,
align-vertical-top, annotation, application-menu, apply-redaction, archive-insert, area, area-comment, attachment,
bookmark-edit, bookmark-new, bookmark-remove, bookmark-set-pos, bookmarks, button, callout, cancel, cancel_bw, checkbox,
Collapse, collapse-all, combobox, configure, create-new-layer, crop, delete-all, delete-selected, DeleteBookmark,
dictionary, distance, distance-comment, document-delete-pages, document-export, document-import, document-javascript,
document-new, document-new-from-files, document-new-insert, document-open, document-optimized-as, document-preview,
document-print, document-print-direct, document-reload, document-rotate, document-save, document-save-as,
document-settings, draw-arrow, draw-brush, draw-comment-arrow, draw-comment-arrow-color, draw-comment-brush,
draw-comment-brush-color, draw-comment-cloud, draw-comment-cloud-color, draw-comment-ellipse,
draw-comment-ellipse-color, draw-comment-line, draw-comment-line-color, draw-comment-pencil, draw-comment-pencil-color,
draw-comment-polygon, draw-comment-polygon-color, draw-comment-rectangle, draw-comment-rectangle-color, draw-ellipse,
draw-ellipse-color, draw-line, draw-line-color, draw-pencil, draw-rectangle, draw-rectangle-color, draw-star,
draw-text, edit-copy, edit-cut, edit-delete, edit-form, edit-form-color, edit-image, edit-paste, edit-path, edit-redo,
edit-select, edit-select-all, edit-text, edit-undo, Expand, expand-all, folder-new, format-text-strikethrough,
format-text-strikethrough-comment, format-text-underline, format-text-underline-comment, formated-text, go-bottom,
go-down, go-next, go-previous, go-top, go-up, grid, hand, help, hide-all, highlight, highlight-color, highlight-text,
highlight-text-comment, insert-annotation, insert-image, insert-link, insert-text, insert-text-frame,
insert-text-frame-comment, JSConsole, Label-Arrow-Up, Label-Arrow-Up-color, Label-Attachment, Label-Attachment-color,
Label-Check-Mark, Label-Check-Mark-color, Label-Circle, Label-Circle-color, Label-Comment, Label-Comment-color,
Label-Cross, Label-Cross-color, Label-Graph, Label-Graph-color, Label-Help, Label-Help-color, Label-InsertText,
Label-InsertText-color, Label-Key, Label-Key-color, Label-NP, Label-NP-color, Label-P, Label-P-color, Label-Paper-Clip,
Label-Paper-Clip-color, Label-Right-Arrow, Label-Right-Arrow-color, Label-Right-Pointer, Label-Right-Pointer-color,
Label-Star, Label-Star-color, Label-Tag, Label-Tag-color, Label-Text-Note, Label-Text-Note-color, Label-Up-Left-Arrow,
Label-Up-Left-Arrow-color, listbox, mail-reply-all, manage-header-add, manage-header-edit, manage-header-remove,
mark-for-redaction, object-order-back, object-order-front, object-order-lower, object-order-raise, ocr, page-action,
page-background, page-header-footer, page-layout, page-multiple, page-properties, page-simple, page-watermark,
perimeter, perimeter-comment, radiobutton, redo, remove, reset-layers-by-default, rotate-left, rotate-right, scanner,
search, search-and-redact, select-text, SetBookmark, SettingsBookmark, show-all, snap-to-grid, sort-layers-by-alphabet,
take-snapshot, text-field, tool-Initials, Trash, trash-empty, undo, view-barcode, view-barcode-add, view-barcode-qr,
view-certificate, view-certificate-sign, view-list-icons, zoom-fit-best, zoom-fit-width, zoom-in, zoom-original,
zoom-out)";

// Names of the toolbar set for which toolbarSet asks no dark file. The coloured labels are not
// listed, since IsLabelColor exempts them by their pattern. A name added here changes the count of
// dark files that the test expects.
const char kNotDark[] = "draw-ellipse-color, draw-line-color, draw-rectangle-color, edit-form-color, remove";
// The same kind of exemption for disabled files: 26 names, again without the coloured labels. A
// name may stand in both lists, as "remove" and "edit-form-color" do, because the two are looked
// up separately.
const char kNotDisabled[] = R"(acrobat, acrobat-color, area-comment, distance-comment, draw-star, edit-delete,
format-text-strikethrough-comment, format-text-underline-comment, help, highlight-color, highlight-text-comment,
insert-text-frame-comment, remove, view-certificate, draw-comment-arrow-color, draw-comment-brush-color,
draw-comment-cloud-color, draw-comment-ellipse-color, draw-comment-line-color, draw-comment-pencil-color,
draw-comment-polygon-color, draw-comment-rectangle-color, draw-ellipse-color, draw-line-color, draw-rectangle-color,
edit-form-color)";

// 130 names. The plain "Label-" names belong to this set too but are left out here: officeSet
// appends them from the toolbar list. "edit-delete" is absent, and officeFallbackForMissingName
// relies on that.
const char kOfficeNames[] =
    R"(about, add-open-files, add-stamp, align-horizontal-center, align-horizontal-left,
align-horizontal-right, align-vertical-bottom, align-vertical-center, align-vertical-top, application-menu,
apply-redaction, archive-insert, area, area-comment, attachment, button, callout, cancel, cancel_bw, checkbox, combobox,
configure, crop, dictionary, distance, distance-comment, Document-Add_24, document-delete-pages, document-export,
document-import, document-javascript, document-new, document-new-from-files, document-new-insert, document-open,
document-optimized-as, document-print, document-print-direct, document-reload, document-rotate, document-save,
document-save-as, document-settings, draw-comment-arrow, draw-comment-brush, draw-comment-cloud, draw-comment-ellipse,
draw-comment-line, draw-comment-pencil, draw-comment-polygon, draw-comment-rectangle, draw-ellipse, draw-line,
draw-pencil, draw-rectangle, draw-text, edit-copy, edit-cut, edit-form, edit-image, edit-paste, edit-path, edit-select,
edit-select-all, Folder-Add_24, folder-new, format-text-strikethrough, format-text-strikethrough-comment,
format-text-underline, format-text-underline-comment, formated-text, go-bottom, go-down, go-next, go-previous, go-top,
go-up, grid, hand, highlight, insert-annotation, insert-image, insert-link, insert-text, insert-text-frame, JSConsole,
listbox, mail-reply-all, manage-header-add, manage-header-edit, manage-header-remove, mark-for-redaction,
object-order-back, object-order-front, object-order-lower, object-order-raise, ocr, page-action, page-background,
page-header-footer, page-layout, page-multiple, page-properties, page-simple, page-watermark, perimeter,
perimeter-comment, radiobutton, redo, rotate-left, rotate-right, scanner, search, search-and-redact, select-text,
settings, snap-to-grid, take-snapshot, text-field, tool-Initials, trash-empty, undo, view-barcode,
view-certificate-sign, view-list-icons, zoom-fit-best, zoom-fit-width, zoom-in, zoom-original, zoom-out)";

// Names of the office set that need only their SVG file. For the rest officeSet also wants a 16
// pixel PNG.
const char kOfficeNoPng[] = R"(about, add-open-files, archive-insert, area-comment, callout, cancel_bw,
distance-comment, Document-Add_24, draw-comment-cloud, draw-comment-polygon, Folder-Add_24, folder-new,
format-text-strikethrough-comment, format-text-underline-comment, manage-header-add, manage-header-edit,
manage-header-remove, perimeter-comment, trash-empty)";

// "sign" is wanted only in the standard tab folders; smallSets skips it for the office tabs, and
// tabIconByPack expects no picture for it there.
const char kTabNames[] =
    "attachment, bookmarks, find, layers, object_inspector, pages, sign, view-certificate, view-sidetree";
const char kTreeNames[] = "view-catalog, view-certificate, view-image, view-link, view-text";
const char kFormatNames[] =
    R"(format-justify-center, format-justify-fill, format-justify-left, format-justify-right,
format-text-bold, format-text-italic, format-text-strikethrough, format-text-underline)";

// Splits a list at its commas. The raw strings break lines after a comma, so a piece can begin
// with a newline: "AddBookmark,\nalign-horizontal-center" gives "AddBookmark" and
// "\nalign-horizontal-center", and simplified() strips the newline. Without that the name would go
// into a path with the newline in it. Empty pieces, as after a trailing comma, are dropped;
// duplicates are kept and counted.
QStringList Names(const char* text) {
    QStringList names;
    for (QString n : QString::fromLatin1(text).split(QLatin1Char(','))) {
        n = n.simplified();
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

// Matches "Label-Star-color" but neither "Label-Star" nor "draw-line-color". The coloured labels
// need only a normal file, so toolbarSet leaves them out of its dark and disabled checks.
bool IsLabelColor(const QString& n) {
    return n.startsWith("Label-") && n.endsWith("-color");
}

// A file of the set draws a picture with something visible in it.
bool Drawable(const QString& path, const QSize& size = QSize(32, 32)) {
    if (!QFile::exists(path))
        return false;
    const QImage image = QIcon(path).pixmap(size).toImage();
    if (image.isNull())
        return false;
    // A file that loads but paints nothing gives an image that is not null and fully transparent,
    // so the null test alone would let it pass. The bounds come from the image and not from the
    // size asked for, because at a device pixel ratio above 1 the pixmap has more pixels than
    // that.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// A 16 x 16 SVG square of one colour.
void WriteSquare(const QString& path, const char* colour) {
    // The file is closed, and so flushed, when this object goes out of scope at the end of the
    // function; callers can draw from the path as soon as the call returns.
    QFile file(path);
    // QVERIFY returns from this helper only. On failure the test is marked as failed, but the
    // calling test function runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                          "<rect width=\"16\" height=\"16\" fill=\"") + colour + "\"/></svg>");
}

// The icon MakeActionIcon gives, made with QIcon::addFile from the same files in the same order.
QIcon PlainActionIcon(const QString& name, const QString& activeName, bool dark) {
    // Nothing here looks at whether a file exists: addFile passes over a missing one. For "remove"
    // in the dark variant that leaves no picture for the normal mode, which the icon under test
    // has to match.
    QIcon icon;
    icon.addFile(":/toolbar/icons/disabled/" + name + ".svg", QSize(), QIcon::Disabled, QIcon::Off);
    if (!activeName.isEmpty()) {
        icon.addFile(":/toolbar/icons/normal/" + activeName + ".svg", QSize(), QIcon::Active, QIcon::Off);
        icon.addFile(":/toolbar/icons/normal/" + activeName + ".svg", QSize(), QIcon::Normal, QIcon::On);
    }
    icon.addFile(QString(":/toolbar/icons/") + (dark ? "dark/" : "normal/") + name + ".svg", QSize(),
                 QIcon::Normal, QIcon::Off);
    return icon;
}

// A tool bar of a few actions (plain, disabled, checked with a picture of its own, one without a
// dark picture) and a tab bar of side-panel tabs, with the icons `made` gives, as drawn.
QImage DrawnBars(const std::function<QIcon(const QString&, const QString&)>& made,
                 int iconSize,
                 bool rightToLeft) {
    // The window lives on the stack and owns the layout and both bars, so each call starts with
    // new widgets and leaves none behind. Layout, texts and window size are the same in each call
    // with equal arguments; the icons from `made` are then the only thing that can make two images
    // differ.
    QWidget window;
    window.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QToolBar(&window);
    bar->setIconSize(QSize(iconSize, iconSize));
    const std::pair<const char*, const char*> actions[] = {{"zoom-in", ""},
                                                           {"edit-undo", ""},
                                                           {"draw-comment-cloud", "draw-comment-cloud-color"},
                                                           {"remove", ""}};
    for (const auto& [name, active] : actions) {
        QAction* action = bar->addAction(made(name, active), name);
        // A disabled action makes the tool bar ask its icon for the Disabled mode, so that picture
        // is part of the comparison as well.
        if (QLatin1String(name) == QLatin1String("edit-undo"))
            action->setEnabled(false);
        // True only for a non-empty second name. A checked button is drawn in the On state, where
        // the file added for Normal and On is used.
        if (*active) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    layout->addWidget(bar);
    auto* tabs = new QTabBar(&window);
    tabs->setIconSize(QSize(iconSize, iconSize));
    // The "tab:" prefix tells `made` that a tab icon is wanted and not an action icon; the callers
    // strip it with mid(4), so "tab:pages" becomes "pages". The first tab added becomes the
    // current one, which gives the image a selected, an ordinary and, with the call below, a
    // disabled tab.
    for (const char* name : {"pages", "bookmarks", "layers"})
        tabs->addTab(made(QString("tab:") + name, QString()), name);
    tabs->setTabEnabled(2, false);
    layout->addWidget(tabs);
    window.resize(420, 120);
    window.show();
    // Handles the events posted by showing the window before its picture is taken.
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

}  // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name. The tests share no members, so any one of them can be run alone.
class TestIconSets : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row. The reset keeps a variant or
    // pack chosen by one test from reaching the next.
    void init() {
        ThemeManager::ResetForTesting();
        EnsureIconResources();
    }

    // Guards the lists themselves, since the other tests can only check names that were read. If a
    // comma were lost between "crop" and "delete-all", the two would become the single name "crop
    // delete-all" and the count would fall to 216. The other set tests build on these totals: 19
    // coloured labels, and 130 office names before the plain labels are added.
    void listsHaveTheirSizes() {
        QCOMPARE(Names(kToolbarNames).size(), 217);
        QCOMPARE(Names(kToolbarNames).filter(QRegularExpression("^Label-.*-color$")).size(), 19);
        QCOMPARE(Names(kOfficeNames).size(), 149 - 19);
    }

    void toolbarSet() {
        // The lists are held in variables because the sets are built from a begin and an end
        // iterator, and both must come from the same list. Two separate calls of Names would give
        // iterators into two different lists.
        const QStringList notDarkList = Names(kNotDark), notDisabledList = Names(kNotDisabled);
        const QSet<QString> notDark(notDarkList.begin(), notDarkList.end());
        const QSet<QString> notDisabled(notDisabledList.begin(), notDisabledList.end());
        QStringList missing;
        int dark = 0, disabled = 0;
        for (const QString& n : Names(kToolbarNames)) {
            if (!Drawable(":/toolbar/icons/normal/" + n + ".svg"))
                missing << "normal/" + n;
            if (!IsLabelColor(n) && !notDark.contains(n)) {
                ++dark;
                if (!Drawable(":/toolbar/icons/dark/" + n + ".svg"))
                    missing << "dark/" + n;
            }
            if (!IsLabelColor(n) && !notDisabled.contains(n)) {
                ++disabled;
                if (!Drawable(":/toolbar/icons/disabled/" + n + ".svg"))
                    missing << "disabled/" + n;
            }
        }
        QCOMPARE(missing, QStringList());
        // 24 is the 19 coloured labels plus the 5 names of kNotDark. The count also catches a
        // misspelt exemption: a name in kNotDark that matches no toolbar name would exempt
        // nothing, and `dark` would be 194 and not 193.
        QCOMPARE(dark, 217 - 24);
        // 45 is the 19 coloured labels plus the 26 names of kNotDisabled, which leaves 172
        // disabled files to be drawn.
        QCOMPARE(disabled, 217 - 45);
    }

    void officeSet() {
        QStringList names = Names(kOfficeNames);
        for (const QString& n : Names(kToolbarNames))
            if (n.startsWith("Label-") && !n.endsWith("-color"))
                names << n;
        // 130 listed names and the 19 plain labels, one for each coloured label.
        QCOMPARE(names.size(), 149);
        const QStringList noPng = Names(kOfficeNoPng);
        QStringList missing;
        for (const QString& n : names) {
            if (!Drawable(":office/icons-v6/normal/" + n + ".svg"))
                missing << n + ".svg";
            // The PNG is asked for at 16 x 16, the size its folder is named for, and not at
            // Drawable's default of 32 x 32.
            if (!noPng.contains(n) && !Drawable(":office/icons-v6/normal/16/" + n + ".png", QSize(16, 16)))
                missing << n + ".png";
        }
        QCOMPARE(missing, QStringList());
    }

    void smallSets() {
        QStringList missing;
        for (const QString& n : Names(kTabNames)) {
            for (const char* v : {"dark", "normal"})
                if (!Drawable(QString(":/tab/tab/%1/%2.svg").arg(v, n)))
                    missing << QString("tab %1 %2").arg(v, n);
            // The standard tab folders must have all nine names, the office folder all but "sign".
            if (n != "sign" && !Drawable(":/office_tab/icons-v6/tab/" + n + ".svg"))
                missing << "office tab " + n;
        }
        for (const QString& n : Names(kTreeNames))
            for (const char* v : {"dark", "normal"})
                if (!Drawable(QString(":/tab/treeview/%1/%2.svg").arg(v, n)))
                    missing << QString("tree %1 %2").arg(v, n);
        for (const QString& n : Names(kFormatNames))
            for (const char* v : {"dark", "normal"})
                if (!Drawable(QString(":/icons/format-text/%1/%2.svg").arg(v, n)))
                    missing << QString("format %1 %2").arg(v, n);
        QCOMPARE(missing, QStringList());
    }

    void everyActionIconDraws_data() {
        QTest::addColumn<int>("pack");
        QTest::newRow("standard") << 0;
        QTest::newRow("office") << 1;
    }
    void everyActionIconDraws() {
        QFETCH(int, pack);
        // `pack` is 0 for the standard icons and 1 for the office icons, as in the other tests. It
        // has to be set before the first MakeActionIcon call of the test.
        ThemeManager::Initialize(false, pack);
        QStringList empty;
        for (const QString& n : Names(kToolbarNames)) {
            // The "-color" pictures serve as the second picture of an action, as in
            // MakeActionIcon("draw-line", "draw-line-color"), and are not asked for here as
            // actions of their own.
            if (n.endsWith("-color"))
                continue;
            const Icon icon = MakeActionIcon(n);
            // Under the office pack some toolbar names, such as "edit-delete", have no file in the
            // office set. They must still draw, by way of the toolbar set or the fallback.
            if (icon.Normal().pixmap(24).isNull())
                empty << n;
        }
        QCOMPARE(empty, QStringList());
    }

    // Icon files are read when the icon is first drawn: a file written after its icon was made
    // draws, as the picture QIcon makes from that file.
    void filesAreReadWhenFirstDrawn() {
        QTemporaryDir dir;
        const QString path = dir.filePath("late.svg");
        // The order is the point of the test: the icon is made while the file does not exist yet.
        // An icon that read its file here would find nothing, and the picture below would be null.
        const Icon icon = MakeIconFromFile(path);
        WriteSquare(path, "#0000ff");
        const QImage drawn = icon.Normal().pixmap(16).toImage();
        QVERIFY(!drawn.isNull());
        // The square fills the whole picture, so (8, 8) lies inside it at a pixel ratio of 1,
        // where the image is 16 pixels wide, and also at 2, where it is 32.
        QCOMPARE(drawn.pixelColor(8, 8), QColor(Qt::blue));
        QCOMPARE(drawn, QIcon(path).pixmap(16).toImage());
    }

    // A deferred icon answers as the QIcon made by the same additions: a copy keeps the files added
    // to it alone, a missing file is passed over, and an icon of missing files only is null.
    void deferredIconsAnswerAsQIcon() {
        QTemporaryDir dir;
        const QString red = dir.filePath("red.svg"), blue = dir.filePath("blue.svg"), missing = dir.filePath("no.svg");
        WriteSquare(red, "#ff0000");
        WriteSquare(blue, "#0000ff");
        QIcon first, plainFirst;
        // The missing file is offered for the Disabled mode. Had it been recorded all the same,
        // the disabled picture would come out empty; passed over, it leaves that mode to be
        // derived from the red square, as QIcon does.
        AddIconFileDeferred(first, missing, QSize(), QIcon::Disabled, QIcon::Off);
        plainFirst.addFile(missing, QSize(), QIcon::Disabled, QIcon::Off);
        AddIconFileDeferred(first, red, QSize(), QIcon::Normal, QIcon::Off);
        plainFirst.addFile(red, QSize(), QIcon::Normal, QIcon::Off);
        // Copies of a QIcon share their data until one is changed. The blue file is added after
        // the copy, so the addition has to separate the two first; otherwise `first` would turn
        // blue in the Active mode as well.
        QIcon copy = first, plainCopy = plainFirst;
        AddIconFileDeferred(copy, blue, QSize(), QIcon::Active, QIcon::Off);
        plainCopy.addFile(blue, QSize(), QIcon::Active, QIcon::Off);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const QIcon::State state : {QIcon::Off, QIcon::On})
                for (const int size : {16, 24}) {
                    QCOMPARE(first.pixmap(size, mode, state).toImage(), plainFirst.pixmap(size, mode, state).toImage());
                    QCOMPARE(copy.pixmap(size, mode, state).toImage(), plainCopy.pixmap(size, mode, state).toImage());
                    QCOMPARE(first.actualSize(QSize(size, size), mode, state),
                             plainFirst.actualSize(QSize(size, size), mode, state));
                }
        // The loops above only show that both kinds of icon agree. These two lines fix the
        // colours: `first` has no Active file and falls back to its red Normal one, while `copy`
        // uses the blue file it was given.
        QCOMPARE(first.pixmap(16, QIcon::Active).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(copy.pixmap(16, QIcon::Active).toImage().pixelColor(8, 8), QColor(Qt::blue));
        QIcon none;
        AddIconFileDeferred(none, missing, QSize(), QIcon::Normal, QIcon::Off);
        QVERIFY(none.isNull());
        QVERIFY(QIcon(missing).isNull());
        QIcon empty;
        // An empty path is treated like a missing file and leaves the icon null.
        AddIconFileDeferred(empty, QString(), QSize(), QIcon::Normal, QIcon::Off);
        QVERIFY(empty.isNull());
    }

    // The tool bar and the tab bar look as with QIcon's own engine for the same files: every
    // mode and state drawn, at the tool bar sizes of the settings, in both variants and both
    // directions (ctest runs this once more at twice the scale).
    void barsLookAsWithQIcon_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<bool>("rightToLeft");
        // Six rows, two variants at three sizes; the right-to-left row after them makes seven.
        for (const bool dark : {false, true})
            for (const int size : {16, 24, 32})
                QTest::addRow("%s %d", dark ? "dark" : "normal", size) << dark << size << false;
        QTest::newRow("normal 24 right to left") << false << 24 << true;
    }
    void barsLookAsWithQIcon() {
        QFETCH(bool, dark);
        QFETCH(int, iconSize);
        QFETCH(bool, rightToLeft);
        ThemeManager::Initialize(dark, 0);
        // The application's palette is shared by all tests, so it is kept here and put back once
        // both images are taken.
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(QPalette(QColor(0x35, 0x35, 0x35)));
        const QImage ours = DrawnBars(
            [&](const QString& name, const QString& active) {
                // The lambda returns a QIcon by value, so the result stays valid after the local
                // Icon it was taken from is gone.
                if (name.startsWith("tab:")) {
                    const Icon icon = MakeTabIcon(name.mid(4));
                    return dark ? icon.Dark() : icon.Normal();
                }
                const Icon icon = MakeActionIcon(name, active);
                return dark ? icon.Dark() : icon.Normal();
            },
            iconSize, rightToLeft);
        // Empties the shared pixmap cache between the two drawings, so that the plain bars cannot
        // be given a picture cached while ours were drawn.
        QPixmapCache::clear();
        const QImage plain = DrawnBars(
            [&](const QString& name, const QString& active) {
                if (name.startsWith("tab:"))
                    return QIcon(QString(":/tab/tab/") + (dark ? "dark/" : "normal/") + name.mid(4) + ".svg");
                return PlainActionIcon(name, active, dark);
            },
            iconSize, rightToLeft);
        // Stands before the first check on purpose: a failing QVERIFY or QCOMPARE returns at once,
        // and the dark palette would stay set for the tests that follow.
        QApplication::setPalette(before);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours, plain);
        // Each picture also at the sizes and pixel ratios asked directly.
        const Icon icon = MakeColorActionIcon("draw-comment-cloud");
        // Names the coloured picture outright, whereas MakeColorActionIcon is given only
        // "draw-comment-cloud" and has to arrive at the same files.
        const QIcon plainIcon = PlainActionIcon("draw-comment-cloud", "draw-comment-cloud-color", dark);
        const QIcon& made = dark ? icon.Dark() : icon.Normal();
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                // A box taller than wide, such as 16 x 24 or 32 x 48, so that the fitting of a
                // picture into an area of another shape is compared too.
                const QSize size(iconSize, iconSize * 3 / 2);
                QCOMPARE(made.actualSize(size, mode, state), plainIcon.actualSize(size, mode, state));
                QCOMPARE(made.pixmap(size, mode, state).toImage(),
                         plainIcon.pixmap(size, mode, state).toImage());
                // 64 pixels at ratio 2 make an area of 32 x 32 units. At icon size 32 the
                // rectangle painted below starts at 2 and runs past the edge, where both images
                // are clipped alike.
                QImage drawn(64, 64, QImage::Format_ARGB32_Premultiplied), plainDrawn = drawn;
                for (QImage* image : {&drawn, &plainDrawn}) {
                    image->setDevicePixelRatio(2);
                    // A new QImage has undefined contents. Without the fill, pixels that no
                    // painter touches could differ between the two images and fail the comparison
                    // by chance.
                    image->fill(Qt::transparent);
                }
                {
                    // Each painter has a block of its own because only one may be active on an
                    // image at a time; its destructor ends it before the next one begins and
                    // before the images are compared.
                    QPainter painter(&drawn);
                    painter.drawPixmap(0, 0, made.pixmap(iconSize, mode, state));
                }
                {
                    QPainter painter(&drawn);
                    // Painted over the pixmap drawn just before, so one comparison covers both
                    // ways of drawing: by a pixmap asked for beforehand, and by the icon itself at
                    // the ratio of the device.
                    made.paint(&painter, QRect(2, 2, iconSize, iconSize), Qt::AlignCenter, mode, state);
                }
                {
                    QPainter painter(&plainDrawn);
                    painter.drawPixmap(0, 0, plainIcon.pixmap(iconSize, mode, state));
                }
                {
                    QPainter painter(&plainDrawn);
                    plainIcon.paint(&painter, QRect(2, 2, iconSize, iconSize), Qt::AlignCenter, mode, state);
                }
                QCOMPARE(drawn, plainDrawn);
            }
    }

    void darkVariantDiffersFromNormal() {
        const Icon icon = MakeToolbarIcon("zoom-in");
        const QImage dark = icon.Dark().pixmap(24).toImage();
        const QImage normal = icon.Normal().pixmap(24).toImage();
        QVERIFY(!dark.isNull() && !normal.isNull());
        QVERIFY(dark != normal);
        // The dark variant of "remove" does not exist: the icon has no picture there.
        QVERIFY(MakeActionIcon("remove").Dark().pixmap(24).isNull());
    }

    void officeExclusionsUseToolbarSet() {
        ThemeManager::Initialize(false, 1);
        QVERIFY(IsOfficeExcludedName("bookmarks"));
        // The lookup is case-sensitive: only the exact name "bookmarks" is excluded.
        QVERIFY(!IsOfficeExcludedName("Bookmarks"));
        ThemeManager::ResetForTesting();
        ThemeManager::Initialize(false, 0);
        // Taken under the standard pack, for comparison with the key under the office pack. A key
        // is derived from the paths, sizes, modes and states of the files, so equal keys show that
        // the same toolbar files were chosen under both packs.
        const uint standardKey = MakeActionIcon("bookmarks").Key();
        ThemeManager::ResetForTesting();
        ThemeManager::Initialize(false, 1);
        QCOMPARE(MakeActionIcon("bookmarks").Key(), standardKey);
        // An office icon uses the same pictures in both variants.
        const Icon office = MakeActionIcon("zoom-in");
        QCOMPARE(office.Dark().pixmap(28).toImage(), office.Normal().pixmap(28).toImage());
        // The same name gives a different key here, because "zoom-in" is not excluded and its
        // files come from the office set.
        QVERIFY(office.Key() != MakeToolbarIcon("zoom-in").Key());
    }

    void officeFallbackForMissingName() {
        ThemeManager::Initialize(false, 1);
        // Has to be set up before the call that logs. QtTest matches the text exactly, with the
        // quotes and the space before the comma, and fails the test if the message never comes, so
        // this also checks that the fallback was really taken.
        QTest::ignoreMessage(QtDebugMsg, "failed to load icon: \"edit-delete\" , trying to use fallback!");
        const Icon icon = MakeActionIcon("edit-delete");
        QVERIFY(!icon.Normal().pixmap(24).isNull());
        QVERIFY(!icon.Dark().pixmap(24).isNull());
    }

    void keys() {
        ThemeManager::Initialize(false, 0);
        // The one-argument colour maker must give the same files, in the same order, as naming the
        // "-color" picture by hand.
        QCOMPARE(MakeActionIcon("draw-line", "draw-line-color").Key(),
                 MakeColorActionIcon("draw-line").Key());
        QVERIFY(MakeActionIcon("draw-line").Key() != MakeColorActionIcon("draw-line").Key());
        QString key;
        QIcon icon;
        AddIconFile(key, icon, ":/x.svg", QSize(), QIcon::Disabled, QIcon::Off);
        // The key is the path followed by width, height, mode and state, with nothing between
        // them. QSize() is -1 by -1, Disabled is 1 and Off is 1, hence "-1", "-1", "1", "1". The
        // file need not exist, since the key depends on the arguments alone.
        QCOMPARE(key, QString(":/x.svg-1-111"));
        // Normal is 0 and Off is 1, so the text ends in "01". The icon's key is the hash of that
        // text with seed 0, which makes it repeatable.
        QCOMPARE(MakeIconFromFile(":/x.svg").Key(), qHash(QString(":/x.svg-1-101"), 0));
        // AddIconFile appends to the key, so it must be emptied before a new sequence is checked.
        key.clear();
        AddIconFile(key, icon, ":/y.svg", QSize(28, 1200), QIcon::Selected, QIcon::On);
        // The largest and the smallest int, to show that sizes are written in full with their
        // sign. The smallest is written as a subtraction because 2147483648 does not fit an int
        // literal.
        AddIconFile(key, icon, ":/z.svg", QSize(2147483647, -2147483647 - 1), QIcon::Active, QIcon::Off);
        // Two files run together: 28, 1200, Selected as 3 and On as 0 give "28120030", and the
        // second path follows at once; its text ends in "21" for Active and Off.
        QCOMPARE(key, QString(":/y.svg28120030:/z.svg2147483647-214748364821"));
    }

    void colorActionStates() {
        ThemeManager::Initialize(true, 0);
        const Icon icon = MakeColorActionIcon("draw-comment-cloud");
        const QImage activeColour =
            QIcon(":/toolbar/icons/normal/draw-comment-cloud-color.svg").pixmap(24).toImage();
        // The coloured picture comes from the normal folder even in the dark variant. It shows in
        // the Active mode and in the On state; only the resting picture, checked last, differs.
        QCOMPARE(icon.Dark().pixmap(24, QIcon::Active, QIcon::Off).toImage(), activeColour);
        QCOMPARE(icon.Normal().pixmap(24, QIcon::Normal, QIcon::On).toImage(), activeColour);
        QVERIFY(icon.Dark().pixmap(24, QIcon::Normal, QIcon::Off).toImage() != activeColour);
    }

    void tabIconByPack() {
        ThemeManager::Initialize(false, 1);
        // The office tab set has no "sign", and the icon stays empty there with no picture taken
        // from the standard tabs; "pages" shows that the set itself is in use.
        QVERIFY(MakeTabIcon("sign").Normal().pixmap(24).isNull());
        QVERIFY(!MakeTabIcon("pages").Normal().pixmap(24).isNull());
    }

    // Every picture the program names by its resource path is in the resources: the literal
    // paths and style sheet addresses of the sources, and the font pickers' composed names.
    void referencedPicturesExist() {
        const QString root = QString::fromLocal8Bit(PARDEEL_SOURCE_DIR);
        QStringList folders;
        // Only the folders directly below the root are taken, and then searched in depth. The
        // tests are skipped because they name pictures that need not exist, such as ":/x.svg".
        for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (folder != QLatin1String("tests") && folder != QLatin1String("build") && !folder.startsWith('.'))
                folders << root + '/' + folder;
        // Group 1 is a quoted literal that begins with ":/" and ends in a picture extension; group
        // 2 is the address inside url(...), whatever its extension. A path put together from
        // pieces, such as ":/toolbar/icons/dark/" and a name, has no extension in the literal and
        // is not matched.
        const QRegularExpression literal(QStringLiteral("\"(:/[^\"]+\\.(?:png|svg|jpg|ico))\"|url\\((:/[^)]+)\\)"));
        QStringList missing;
        int seen = 0;
        for (const QString& folder : folders) {
            QDirIterator it(folder, {"*.cpp", "*.h", "*.def", "*.qss"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(file.readAll());
                auto match = literal.globalMatch(text);
                while (match.hasNext()) {
                    const auto m = match.next();
                    // Just one of the two groups takes part in a match; the other one is empty.
                    const QString path = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                    // Resources of the About box and of the file manager's menu live in their own libraries.
                    if (path.startsWith(QLatin1String(":/icons/app-icon/pardeel.svg")) ||
                        path.startsWith(QLatin1String(":/shell/")))
                        continue;
                    // Counted after the exceptions above, so `seen` holds only paths that were
                    // really looked up.
                    ++seen;
                    if (!QFile::exists(path))
                        missing << path + QStringLiteral(" (") + QDir(root).relativeFilePath(file.fileName()) + ')';
                }
            }
        }
        for (bool large : {false, true})
            for (bool dark : {false, true})
                for (const QString& path : {FontFamilyDelegate::TrueTypeIconPath(large, dark),
                                            FontFamilyDelegate::PdfIconPath(large, dark)}) {
                    // The four combinations and two pickers add 8 to the count, whatever the
                    // search of the sources found.
                    ++seen;
                    if (!QFile::exists(path))
                        missing << path + QStringLiteral(" (font pickers)");
                }
        // Keeps the test from passing on an empty search: with a wrong root nothing would be
        // missing because nothing was read. As 8 paths come from the font pickers, at least 13
        // must have been found in the sources.
        QVERIFY(seen > 20);
        // A path named several times in one file is reported once; named in two files it is
        // reported for each, because the file's name is part of the entry.
        missing.removeDuplicates();
        QCOMPARE(missing, QStringList());
    }
};

// Supplies a main() that creates the QApplication before any test runs; the widgets and pixmaps
// used above cannot exist without it. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestIconSets)
#include "tst_iconsets.moc"
